#pragma once
// MD5, SHA-1 and the runner's CRC-32 (the usual table and register, without the final
// inversion). Contexts keep the reference layouts so that callers may hold them by value.
#include <cstdint>

struct MD5Context {
  uint32_t count[2];  // message length in bits, low word first
  uint32_t state[4];  // A, B, C, D
  uint8_t buffer[64];
  uint8_t digest[16];
};

void MD5Init(MD5Context* ctx);
void MD5Update(MD5Context* ctx, const uint8_t* bytes, uint32_t length);
void MD5Final(MD5Context* ctx);

struct SHA1Context {
  uint32_t intermediateHash[5];
  uint32_t lengthLow;  // message length in bits
  uint32_t lengthHigh;
  int16_t messageBlockIndex;
  uint8_t messageBlock[64];
  int32_t computed;
  int32_t corrupted;
};

void SHA1Reset(SHA1Context* ctx);
void SHA1Input(SHA1Context* ctx, const uint8_t* bytes, uint32_t length);
bool SHA1Result(SHA1Context* ctx);

void CRC32_InitTable();
// Register after the last byte, starting from 0xFFFFFFFF; not inverted.
uint32_t CRC32_Calc(const void* bytes, int32_t length);
uint32_t CRC32_CalcString(const char* text);
// Continues a register over more bytes (for ranges fed chunk by chunk).
uint32_t CRC32_Update(uint32_t reg, const void* bytes, int32_t length);
