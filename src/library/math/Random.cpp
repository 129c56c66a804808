/*
 * Keeps one process-wide generator, g_random, which the draw functions here all advance through
 * Random_Next. Seeding replaces the whole state; saving and restoring copy it, index and seed
 * included, so a sequence can be replayed. The number and order of draws therefore decide each
 * later result.
 */
#include "library/math/Random.h"

#include <cstring>

#include "os/Timing.h"

namespace {

constexpr RandomState SeededState(uint32_t seed) {
  RandomState s{};
  uint32_t x = seed;
  for (int i = 0; i < 16; ++i) {
    // The shifted value feeds the next step, so each word stays below 65536: seed 0 gives 38, then
    // 162.
    x = (x * 214013u + 2531011u) >> 16;
    s.state[i] = x;
  }
  s.index = 0;
  s.seed = seed;
  return s;
}

// Filled from seed 0 before any code runs, so an unseeded game draws the same sequence.
constinit RandomState g_random = SeededState(0);
bool g_hasRecordedSeed = false;
uint32_t g_recordedSeed = 0;

}  // namespace

bool g_RandomSeedReadOnly = false;

uint32_t Random_SetSeed(uint32_t seed) {
  g_random = SeededState(seed);
  return seed;
}

uint32_t Random_GetSeed() { return g_random.seed; }

uint32_t Random_Next() {
  uint32_t* w = g_random.state;
  uint32_t i = g_random.index;
  uint32_t a = w[i];
  uint32_t c = w[(i + 13) & 15];
  uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = w[(i + 9) & 15];
  c ^= c >> 11;
  a = w[i] = b ^ c;
  uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
  // Steps the index back one, from 0 to 15; a draw rewrites both the old and the new current word.
  i = (i + 15) & 15;
  a = w[i];
  w[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  g_random.index = i;
  return w[i];
}

double Random_Real(double x) {
  double r = static_cast<double>(Random_Next()) * (1.0 / 4294967296.0);
  return x == 1.0 ? r : r * x;
}

int32_t Random_IRandom(int32_t n) {
  // Negating as unsigned gives 2147483648 for INT32_MIN without overflow.
  uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  // Drawn before the zero test, so n of 0 still uses up one draw; Random_Int64Below(0) uses none.
  uint32_t v = Random_Next();
  return magnitude == 0 ? 0 : static_cast<int32_t>(v % magnitude);
}

uint64_t Random_BelowMagnitude(uint64_t magnitude) {
  // Separate statements fix the order: low word first, then high.
  uint64_t lo = Random_Next();
  uint64_t hi = Random_Next();
  uint64_t v = ((hi << 32) | lo) & 0x7FFFFFFFFFFFFFFFull;
  return magnitude == 0 ? v : v % magnitude;
}

int64_t Random_Int64Below(int64_t n) {
  if (n == 0) return 0;
  uint64_t magnitude = n < 0 ? 0ull - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  auto r = static_cast<int64_t>(Random_BelowMagnitude(magnitude));  // below 2^63
  return n < 0 ? -r : r;
}

void Random_SaveState(RandomState* record) { std::memcpy(record, &g_random, sizeof g_random); }
void Random_RestoreState(const RandomState* record) { std::memcpy(&g_random, record, sizeof g_random); }

void Random_SetRecordedSeed(bool on, uint32_t seed) {
  g_hasRecordedSeed = on;
  g_recordedSeed = seed;
}

uint32_t Random_ClockSeed() {
  if (g_hasRecordedSeed) return g_recordedSeed;
  auto t = static_cast<uint64_t>(Timing_GetTime() + Timing_GetStartCounter());
  auto high = static_cast<uint32_t>(t >> 32);
  auto low = static_cast<uint32_t>(t);
  return (high + low) ^ (static_cast<uint32_t>(t >> 16) & 0xFFFFu) ^ (low << 16);
}
