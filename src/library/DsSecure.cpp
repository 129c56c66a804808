/*
 * Stores a map as text, an 80-character digest followed by the base64 of its JSON, and reads that
 * form back. Saving to a file or a buffer goes through DsSecure_Build; loading from either goes
 * through DsSecure_Parse, which compares the digest with one derived anew before it decodes
 * anything. The digest comes from the machine id, so a form loads only where the same id is
 * reported. JSON, machine id and file access are supplied by functions set beforehand.
 */
#include "library/DsSecure.h"

#include <cstdio>
#include <cstring>

#include "library/BufferTable.h"
#include "library/Digest.h"
#include "library/IBuffer.h"
#include "runtime/MemoryManager.h"
#include "runtime/RValue.h"

namespace {

DsJsonEncode g_encode = nullptr;
DsJsonDecode g_decode = nullptr;
DsMachineId g_machineId = nullptr;
DsSaveWrite g_write = nullptr;
DsSaveRead g_read = nullptr;

// Five groups of 16 hex digits, each made of one word from either of two SHA-1 results.
constexpr size_t kKeyLength = 80;
// Character position that picks the insertion point, and the two one-byte constants.
constexpr size_t kPickPosition = 11;
constexpr unsigned kOddMask = 0x5Du;
constexpr unsigned kEvenMask = 0xA3u;

const char* MachineId() {
  const char* id = g_machineId ? g_machineId() : nullptr;
  // Never empty, because DsSecure_DeriveKey divides by the length of the id.
  return id && *id ? id : "kf-machine-unknown";
}

void Sha1(const char* text, size_t length, uint32_t words[5]) {
  SHA1Context ctx;
  SHA1Reset(&ctx);
  SHA1Input(&ctx, reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(length));
  SHA1Result(&ctx);
  for (int i = 0; i < 5; ++i) words[i] = ctx.intermediateHash[i];
}

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard base64 with padding, terminated; out holds (n + 2) / 3 * 4 + 1 bytes.
void Encode64(const uint8_t* in, size_t n, char* out) {
  size_t o = 0;
  for (size_t i = 0; i < n; i += 3) {
    // Missing bytes at the end count as zero and their characters become '='. The single byte 0x41
    // gives the sextets 16 and 16, so "QQ==".
    const uint32_t b = static_cast<uint32_t>(in[i]) << 16 | (i + 1 < n ? in[i + 1] << 8 : 0) | (i + 2 < n ? in[i + 2] : 0);
    out[o++] = kAlphabet[b >> 18 & 63];
    out[o++] = kAlphabet[b >> 12 & 63];
    out[o++] = i + 1 < n ? kAlphabet[b >> 6 & 63] : '=';
    out[o++] = i + 2 < n ? kAlphabet[b & 63] : '=';
  }
  out[o] = 0;
}

int Sextet(uint8_t c) {
  // Zero is excluded first, since strchr would find the terminator of the alphabet and return 64
  // as if it were a digit.
  const char* p = c ? std::strchr(kAlphabet, c) : nullptr;
  return p ? static_cast<int>(p - kAlphabet) : -1;
}

// Decodes up to the first character outside the alphabet; out holds n * 3 / 4 + 4 bytes.
size_t Decode64(const uint8_t* in, size_t n, uint8_t* out) {
  size_t o = 0;
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < n; ++i) {
    const int v = Sextet(in[i]);
    if (v < 0) break;
    // Bits already written out stay above the pending ones and are dropped by the cast below. For
    // "QQ" the accumulator is 1040 with 12 bits; shifted right by 4 it gives 65, and '=' ends the
    // loop.
    acc = acc << 6 | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[o++] = static_cast<uint8_t>(acc >> bits);
    }
  }
  return o;
}

}  // namespace

void DsSecure_SetJson(DsJsonEncode encode, DsJsonDecode decode) {
  g_encode = encode;
  g_decode = decode;
}
void DsSecure_SetMachineId(DsMachineId provider) { g_machineId = provider; }
void DsSecure_SetFiles(DsSaveWrite write, DsSaveRead read) {
  g_write = write;
  g_read = read;
}

// Inserts a three-digit number into the machine id, hashes the result and the insertion point
// separately, and interleaves both hashes. For the id "abc", position 11 % 3 is 'c' (99), so the
// insertion point is 99 % 3 = 0; 'a' (0x61) ^ 0xA3 is 194, and the hashed texts are "194abc" and
// "000000". Any change here makes forms saved earlier unreadable.
char* DsSecure_DeriveKey() {
  const char* id = MachineId();
  const size_t length = std::strlen(id);
  const size_t insert = static_cast<unsigned char>(id[kPickPosition % length]) % length;
  const unsigned number = static_cast<unsigned char>(id[insert]) ^ (insert & 1 ? kOddMask : kEvenMask);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03u", number);
  const size_t textLength = length + std::strlen(digits);
  char* text = static_cast<char*>(KF_ALLOC(textLength + 1));
  std::memcpy(text, id, insert);
  std::memcpy(text + insert, digits, std::strlen(digits));
  std::memcpy(text + insert + std::strlen(digits), id + insert, length - insert);
  uint32_t a[5], b[5];
  Sha1(text, textLength, a);
  MemFree(text);
  char position[16];
  std::snprintf(position, sizeof position, "%06u", static_cast<unsigned>(insert));
  Sha1(position, std::strlen(position), b);
  char* key = static_cast<char*>(KF_ALLOC(kKeyLength + 1));
  // The size 17 includes a terminator, which the next group overwrites; the last one lands at
  // key[80], hence the extra byte allocated.
  for (int i = 0; i < 5; ++i) std::snprintf(key + i * 16, 17, "%08x%08x", a[i], b[i]);
  return key;
}

bool DsSecure_CheckDigest(const char* key80) {
  char* key = DsSecure_DeriveKey();
  bool same = key80 != nullptr;
  for (int group = 0; same && group < 5; ++group) same = std::memcmp(key80 + group * 16, key + group * 16, 16) == 0;
  MemFree(key);
  return same;
}

char* DsSecure_Build(int32_t map) {
  char* json = g_encode ? g_encode(map) : nullptr;
  // Without any JSON an empty object is stored, so the form keeps its normal shape.
  const char* text = json ? json : "{ }";
  // Decode64 adds no terminator, so the zero encoded here is what ends the text given to the
  // decoder on loading.
  const size_t n = std::strlen(text) + 1;  // the terminator travels with the text
  char* key = DsSecure_DeriveKey();
  // The text "{ }" with its zero is 4 bytes, so two base64 groups: 80 + 8 + 1 = 89.
  char* form = static_cast<char*>(KF_ALLOC(kKeyLength + (n + 2) / 3 * 4 + 1));
  std::memcpy(form, key, kKeyLength);
  Encode64(reinterpret_cast<const uint8_t*>(text), n, form + kKeyLength);
  MemFree(key);
  MemFree(json);
  return form;
}

int32_t DsSecure_Parse(const uint8_t* bytes, size_t length) {
  // Checked first because the copy below takes a full 80 bytes.
  if (!bytes || length < kKeyLength) return kDsSecureNoMap;
  char key[kKeyLength + 1];
  std::memcpy(key, bytes, kKeyLength);
  key[kKeyLength] = 0;
  if (!DsSecure_CheckDigest(key)) return kDsSecureNoMap;
  const size_t rest = length - kKeyLength;
  auto* decoded = static_cast<uint8_t*>(KF_ALLOC(rest * 3 / 4 + 4));
  Decode64(bytes + kKeyLength, rest, decoded);
  const int32_t map = g_decode ? g_decode(reinterpret_cast<const char*>(decoded)) : -1;
  MemFree(decoded);
  return map;
}

bool DsSecure_SaveFile(int32_t map, const char* name) {
  if (!g_write || !name) return false;
  char* form = DsSecure_Build(map);
  const bool ok = g_write(name, form, std::strlen(form));
  MemFree(form);
  return ok;
}

int32_t DsSecure_SaveBuffer(int32_t map, int32_t buffer) {
  char* form = DsSecure_Build(map);
  RValue text;
  RValue_ConstructString(&text, form);
  MemFree(form);
  const int32_t written = Buffer_WriteByIndex(buffer, 13, &text);
  RValue_Destroy(&text);
  return written;
}

int32_t DsSecure_LoadFile(const char* name) {
  uint8_t* bytes = nullptr;
  size_t length = 0;
  // Only the path after a successful read frees `bytes`, so a reader that returns false must not
  // leave an allocation behind.
  if (!g_read || !name || !g_read(name, &bytes, &length)) return kDsSecureNoMap;
  const int32_t map = DsSecure_Parse(bytes, length);
  MemFree(bytes);
  return map;
}

int32_t DsSecure_LoadBuffer(int32_t buffer) {
  IBuffer* b = Buffer_Get(buffer);
  if (!b || b->m_size <= 0) return kDsSecureNoMap;
  const int64_t start = b->m_position >= 0 && b->m_position < b->m_size ? b->m_position : 0;
  const size_t length = static_cast<size_t>(b->m_size - start);
  auto* bytes = static_cast<uint8_t*>(KF_ALLOC(length + 1));
  const int32_t got = b->ReadBytes(bytes, static_cast<int32_t>(length), 1);
  // A failed read is passed on as length 0, which DsSecure_Parse refuses as too short.
  const int32_t map = DsSecure_Parse(bytes, got > 0 ? static_cast<size_t>(got) : 0);
  MemFree(bytes);
  return map;
}
