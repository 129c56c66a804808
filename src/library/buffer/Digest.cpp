/*
 * Computes MD5, SHA-1 and CRC-32 over data that may arrive in pieces. Both digests gather partial
 * blocks in a 64-byte buffer in the caller's context and fold each full block into the running
 * state; finishing pads the tail and appends the length in bits. The calls must run in order:
 * MD5Init, MD5Update, MD5Final, or SHA1Reset, SHA1Input, SHA1Result. The CRC functions hold no
 * context and pass a register value along instead.
 */
#include "library/buffer/Digest.h"

#include <cstring>

#include "runtime/containers/Hash.h"

namespace {

// n must be 1 to 31, since 0 would shift right by 32, which is undefined. Rotl(0x80000001, 1)
// gives 3.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// ---------------------------------------------------------------- MD5 (RFC 1321)

inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

constexpr uint32_t kMD5T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kMD5S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                           5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                           4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                           6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

void MD5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    // The four values shift one place each step; a still holds its old value when the new b is
    // summed, so t must save d before it is overwritten.
    const uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kMD5T[i] + x[g], kMD5S[i]);
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// ---------------------------------------------------------------- SHA-1 (FIPS 180-1)

void SHA1ProcessMessageBlock(SHA1Context* ctx) {
  constexpr uint32_t K[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    const uint8_t* p = ctx->messageBlock + 4 * t;
    w[t] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
  }
  for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = ctx->intermediateHash[0], b = ctx->intermediateHash[1], c = ctx->intermediateHash[2],
           d = ctx->intermediateHash[3], e = ctx->intermediateHash[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f;
    if (t < 20)
      f = (b & c) | (~b & d);
    else if (t < 40)
      f = b ^ c ^ d;
    else if (t < 60)
      f = (b & c) | (b & d) | (c & d);
    else
      f = b ^ c ^ d;
    const uint32_t temp = Rotl(a, 5) + f + e + w[t] + K[t / 20];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = temp;
  }
  ctx->intermediateHash[0] += a;
  ctx->intermediateHash[1] += b;
  ctx->intermediateHash[2] += c;
  ctx->intermediateHash[3] += d;
  ctx->intermediateHash[4] += e;
  ctx->messageBlockIndex = 0;
}

// The index is at most 63 on entry, because SHA1Input empties a full block at once. After the 0x80
// byte, 8 bytes must stay free for the length: 55 message bytes bring the index to 56 and fit in
// one block, while 56 bring it to 57, so that block is zero-filled and processed and the length
// goes into a second.
void SHA1PadMessage(SHA1Context* ctx) {
  ctx->messageBlock[ctx->messageBlockIndex++] = 0x80;
  if (ctx->messageBlockIndex > 56) {
    while (ctx->messageBlockIndex < 64) ctx->messageBlock[ctx->messageBlockIndex++] = 0;
    SHA1ProcessMessageBlock(ctx);
  }
  while (ctx->messageBlockIndex < 56) ctx->messageBlock[ctx->messageBlockIndex++] = 0;
  for (int i = 0; i < 4; ++i) {
    ctx->messageBlock[56 + i] = uint8_t(ctx->lengthHigh >> (24 - 8 * i));
    ctx->messageBlock[60 + i] = uint8_t(ctx->lengthLow >> (24 - 8 * i));
  }
  SHA1ProcessMessageBlock(ctx);
}

}  // namespace

void MD5Init(MD5Context* ctx) {
  ctx->count[0] = ctx->count[1] = 0;
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
}

void MD5Update(MD5Context* ctx, const uint8_t* bytes, uint32_t length) {
  uint32_t index = (ctx->count[0] >> 3) & 0x3F;
  const uint32_t bits = length << 3;
  // A sum smaller than its addend means the low word wrapped. The top 3 bits lost by length << 3
  // are added to the high word next: a length of 0x20000000 adds 0 here and 1 there.
  if ((ctx->count[0] += bits) < bits) ++ctx->count[1];
  ctx->count[1] += length >> 29;
  const uint32_t partLen = 64 - index;
  uint32_t i = 0;
  // With 60 bytes waiting and 10 arriving, 4 complete the block and the other 6 start the next one
  // at index 0.
  if (length >= partLen) {
    std::memcpy(ctx->buffer + index, bytes, partLen);
    MD5Transform(ctx->state, ctx->buffer);
    for (i = partLen; i + 63 < length; i += 64) MD5Transform(ctx->state, bytes + i);
    index = 0;
  }
  if (length > i) std::memcpy(ctx->buffer + index, bytes + i, length - i);
}

void MD5Final(MD5Context* ctx) {
  uint8_t bits[8];
  // Taken before padding, since the MD5Update calls below also advance count.
  for (int i = 0; i < 4; ++i) {
    bits[i] = uint8_t(ctx->count[0] >> (8 * i));
    bits[4 + i] = uint8_t(ctx->count[1] >> (8 * i));
  }
  static const uint8_t kPadding[64] = {0x80};
  const uint32_t index = (ctx->count[0] >> 3) & 0x3F;
  // Brings the total to 56 modulo 64 with at least the 0x80 byte: index 55 gives 1, and index 56
  // gives 64, the whole of kPadding.
  const uint32_t padLen = index < 56 ? 56 - index : 120 - index;
  MD5Update(ctx, kPadding, padLen);
  MD5Update(ctx, bits, 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) ctx->digest[4 * i + j] = uint8_t(ctx->state[i] >> (8 * j));
}

void SHA1Reset(SHA1Context* ctx) {
  ctx->lengthLow = ctx->lengthHigh = 0;
  ctx->messageBlockIndex = 0;
  ctx->intermediateHash[0] = 0x67452301;
  ctx->intermediateHash[1] = 0xEFCDAB89;
  ctx->intermediateHash[2] = 0x98BADCFE;
  ctx->intermediateHash[3] = 0x10325476;
  ctx->intermediateHash[4] = 0xC3D2E1F0;
  ctx->computed = 0;
  ctx->corrupted = 0;
}

void SHA1Input(SHA1Context* ctx, const uint8_t* bytes, uint32_t length) {
  if (length == 0) return;
  // Adding bytes after SHA1Result marks the context as corrupted, and SHA1Result then returns
  // false until SHA1Reset. An empty input has already returned and changes nothing.
  if (ctx->computed || ctx->corrupted) {
    ctx->corrupted = 1;
    return;
  }
  for (uint32_t i = 0; i < length && !ctx->corrupted; ++i) {
    ctx->messageBlock[ctx->messageBlockIndex++] = bytes[i];
    ctx->lengthLow += 8;
    if (ctx->lengthLow == 0 && ++ctx->lengthHigh == 0) ctx->corrupted = 1;  // past 2^64 bits
    if (ctx->messageBlockIndex == 64) SHA1ProcessMessageBlock(ctx);
  }
}

bool SHA1Result(SHA1Context* ctx) {
  if (ctx->corrupted) return false;
  // Padding would alter the hash again, so a repeated call skips it and leaves intermediateHash,
  // where the digest stays, as it was.
  if (!ctx->computed) {
    SHA1PadMessage(ctx);
    std::memset(ctx->messageBlock, 0, sizeof ctx->messageBlock);  // the message is not kept
    ctx->lengthLow = ctx->lengthHigh = 0;
    ctx->computed = 1;
  }
  return true;
}

// The table is built at compile time; kept so that start-up code can call it as before.
void CRC32_InitTable() {}

uint32_t CRC32_Update(uint32_t reg, const void* bytes, int32_t length) {
  // A negative length must not reach the cast, where it would become a huge size.
  return length > 0 ? Hash_Crc32Update(reg, bytes, static_cast<size_t>(length)) : reg;
}

// No inversion follows here, so the result can be passed to CRC32_Update to continue; empty input
// returns 0xFFFFFFFF.
uint32_t CRC32_Calc(const void* bytes, int32_t length) { return CRC32_Update(0xFFFFFFFFu, bytes, length); }

uint32_t CRC32_CalcString(const char* text) {
  if (!text) return 0xFFFFFFFFu;
  return CRC32_Update(0xFFFFFFFFu, text, static_cast<int32_t>(std::strlen(text)));
}
