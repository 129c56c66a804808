#include "library/ds/SecureMap.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "library/buffer/BufferFiles.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/Digest.h"
#include "library/buffer/IBuffer.h"
#include "library/json/Json.h"
#include "os/MachineId.h"
#include "runtime/values/Base64.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"

namespace {

constexpr int kKeyLength = 80;
// Where the insertion position is read from, and the two masks of the inserted number.
constexpr size_t kSelectorPosition = 13;
constexpr unsigned kOddMask = 0x5B;
constexpr unsigned kEvenMask = 0xA6;

MachineIdSource g_source = nullptr;

std::string SystemMachineId() {
  std::string id = Host_MachineId();
  return id.empty() ? "kilnforge-machine" : id;  // no identifier on this system
}

std::string MachineId() {
  if (g_source) {
    const char* id = g_source();
    if (id && *id) return id;
  }
  return SystemMachineId();
}

void Sha1(const std::string& text, uint32_t out[5]) {
  SHA1Context ctx;
  SHA1Reset(&ctx);
  SHA1Input(&ctx, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
  SHA1Result(&ctx);
  for (int i = 0; i < 5; ++i) out[i] = ctx.intermediateHash[i];
}

std::string Base64(const uint8_t* data, size_t length) {
  std::string out((length + 2) / 3 * 4 + 1, '\0');
  Base64_Encode(data, length, out.data(), static_cast<int>(out.size()));
  out.resize(out.size() - 1);
  return out;
}

// Decodes up to the first character outside the alphabet.
std::string Unbase64(const uint8_t* text, size_t length) {
  const std::string encoded(reinterpret_cast<const char*>(text), length);  // zero-terminated
  std::string out(static_cast<size_t>(Base64_DecodedSize(encoded.c_str())), '\0');
  out.resize(static_cast<size_t>(Base64_Decode(encoded.c_str(), out.data(), static_cast<int>(out.size()), false)));
  return out;
}

}  // namespace

char* DsSecure_DeriveKey() {
  const std::string id = MachineId();
  const size_t length = id.size();
  const size_t position = static_cast<unsigned char>(id[kSelectorPosition % length]) % length;
  const unsigned code = static_cast<unsigned char>(id[position]) ^ (position % 2 ? kOddMask : kEvenMask);
  char number[8];
  std::snprintf(number, sizeof number, "%03u", code);
  char positionText[16];
  std::snprintf(positionText, sizeof positionText, "%06zu", position);
  uint32_t a[5], b[5];
  Sha1(id.substr(0, position) + number + id.substr(position), a);
  Sha1(positionText, b);
  char* key = static_cast<char*>(MemAlloc(kKeyLength + 1, __FILE__, __LINE__, true));
  for (int i = 0; i < 5; ++i) std::snprintf(key + i * 16, 17, "%08x%08x", a[i], b[i]);
  return key;
}

bool DsSecure_CheckDigest(const char* text) {
  if (!text) return false;
  char* key = DsSecure_DeriveKey();
  bool same = true;
  for (int group = 0; group < 5; ++group) same = same && std::memcmp(key + group * 16, text + group * 16, 16) == 0;
  MemFree(key);
  return same;
}

char* DsSecure_MakeForm(int32_t map, int32_t* length) {
  char* json = nullptr;
  if (!Json_EncodeDsMapText(map, &json) || !json) {
    if (json) MemFree(json);
    json = MemStrDup("{ }");
  }
  char* key = DsSecure_DeriveKey();
  const std::string form =
      std::string(key, kKeyLength) + Base64(reinterpret_cast<const uint8_t*>(json), std::strlen(json) + 1);
  MemFree(key);
  MemFree(json);
  char* out = static_cast<char*>(MemAlloc(form.size() + 1, __FILE__, __LINE__, false));
  std::memcpy(out, form.c_str(), form.size() + 1);
  *length = static_cast<int32_t>(form.size());
  return out;
}

int32_t DsSecure_ReadForm(const uint8_t* bytes, int32_t length) {
  if (!bytes || length < kKeyLength) return -2;
  if (!DsSecure_CheckDigest(reinterpret_cast<const char*>(bytes))) return -2;
  const std::string json = Unbase64(bytes + kKeyLength, static_cast<size_t>(length - kKeyLength));
  return Json_DecodeIntoDsMap(json.c_str(), -1);  // stops at the encoded terminator
}

double DsSecure_SaveFile(int32_t map, const char* fileName) {
  int32_t length = 0;
  char* form = DsSecure_MakeForm(map, &length);
  if (fileName) BufferFile_WriteSave(fileName, form, length);
  MemFree(form);
  return 0;
}

double DsSecure_SaveBuffer(int32_t map, int32_t buffer) {
  int32_t length = 0;
  char* form = DsSecure_MakeForm(map, &length);
  RValueHolder text;
  RValue_SetString(text.Get(), form);
  MemFree(form);
  return Buffer_WriteByIndex(buffer, eBuffer_Text, text.Get());
}

int32_t DsSecure_LoadFile(const char* fileName) {
  if (!fileName) return -2;
  int32_t size = 0;
  uint8_t* data = BufferFile_ReadSave(fileName, &size);
  if (!data) return -2;
  const int32_t map = DsSecure_ReadForm(data, size);
  MemFree(data);
  return map;
}

int32_t DsSecure_LoadBuffer(int32_t buffer) {
  IBuffer* b = Buffer_Get(buffer);
  if (!b) return -2;
  const int32_t start = b->m_position;
  if (start < 0 || start >= b->m_size) return -2;
  return DsSecure_ReadForm(b->Data() + start, b->m_size - start);
}

void DsSecure_SetMachineIdSource(MachineIdSource source) { g_source = source; }
