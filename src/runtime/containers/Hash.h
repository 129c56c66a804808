#pragma once
// Hash functions of the runtime's lookup tables. The maps clear bit 31 of these results;
// callers that hash for their own tables take the full 32 bits.
#include <cstddef>
#include <cstdint>

// Reflected CRC-32 (polynomial 0xEDB88320) continued from `reg`, without a final inversion.
uint32_t Hash_Crc32Update(uint32_t reg, const void* data, size_t length);
// From the initial value 0xFFFFFFFF.
inline uint32_t Hash_Crc32(const void* data, size_t length) { return Hash_Crc32Update(0xFFFFFFFFu, data, length); }

// MurmurHash3 in its 32-bit x86 form, over the given bytes with the given seed.
uint32_t Hash_Murmur3(const void* data, size_t length, uint32_t seed);

// MurmurHash3 (x86, 32-bit, seed 0) of a zero-terminated text without the terminator.
// A null text hashes as "".
uint32_t Hash_CString(const char* text);

// 1 - key * 0x61C8864F, i.e. key * 0x9E3779B1 + 1: one-to-one on 32 bits.
inline uint32_t Hash_Int(int32_t key) {
  return 1u - static_cast<uint32_t>(key) * 0x61C8864Fu;
}

inline uint32_t Hash_Int64(int64_t key) {
  return static_cast<uint32_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C55ull) >> 32) + 1u;
}

inline uint32_t Hash_PointerShift(const void* p) {
  // The low address bits are mostly alignment and carry little.
  const int64_t shifted = static_cast<int64_t>(reinterpret_cast<intptr_t>(p)) >> 6;
  return static_cast<uint32_t>(static_cast<uint64_t>(shifted) * 7u + 1u);
}

inline bool Hash_IntEqual(int32_t a, int32_t b) { return a == b; }
inline bool Hash_PtrEqual(const void* a, const void* b) { return a == b; }
