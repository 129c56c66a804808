#pragma once
// The one pseudo-random generator of the runner: WELL512a over sixteen 32-bit words,
// seeded by a linear congruence. Main thread only; no lock.
#include <cstdint>

struct RandomState {
  uint32_t state[16];
  uint32_t index;  // the current word, 0 to 15
  uint32_t seed;   // the last seed given to Random_SetSeed
};

// Set while frames are re-simulated with a fixed state; seeding then reports an error.
extern bool g_RandomSeedReadOnly;

// Refills the words from the seed and returns it.
uint32_t Random_SetSeed(uint32_t seed);
uint32_t Random_GetSeed();
uint32_t Random_Next();
// Uniform in [0, x).
double Random_Real(double x);
// 0 to abs(n) - 1; 0 when n is 0.
int32_t Random_IRandom(int32_t n);
// Magnitude below abs(n), with the sign of n; 0 when n is 0.
int64_t Random_Int64Below(int64_t n);
// 0 to magnitude - 1 from two draws (the full 63-bit draw when magnitude is 0).
uint64_t Random_BelowMagnitude(uint64_t magnitude);
void Random_SaveState(RandomState* record);
void Random_RestoreState(const RandomState* record);
// The seed that randomize makes from the clock (the generator is not touched); in a recorded
// or played-back run, the recording's seed.
uint32_t Random_ClockSeed();
// A recorded run fixes what randomize gives; off, the clock decides again.
void Random_SetRecordedSeed(bool on, uint32_t seed);
