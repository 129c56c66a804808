/*
 * Checks the generator at three levels: raw words against fixed sequences, the C++ draw functions
 * derived from them, and the built-ins and direct calls that scripts reach. The expected values
 * depend on how many draws came before, so adding, removing or reordering a call between a seeding
 * and its checks shifts everything after it. The generator is shared by the whole process, so the
 * plain tests save and restore its state themselves, while the built-in tests leave that to their
 * fixture.
 */
#include "library/math/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/math/MathDirect.h"

using namespace valuetest;

namespace {

// Outputs worked out from the generator's definition (seeding by the congruence from the
// seed, then the WELL512a steps), independently of this code.
const uint32_t kSeed0[] = {0xcf0c5fec, 0xe6e40fce, 0x4d8d590e, 0xee447205,
                           0x8ca676e8, 0x53ea9f82, 0x77e5a50e, 0xa138bb3d};
const uint32_t kSeedAllOnes[] = {0x012963b2, 0xd56008e0, 0xa3ed13c4, 0xc68d1b96};
const uint32_t kSeed12345At18[] = {0x43e78af1, 0xfac4b81d, 0xca995d5c};  // outputs 18 to 20

// Puts the generator back as it was before each test, and clears the read-only flag, which would
// otherwise make later seedings in the process report errors.
class RandomBuiltins : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    Random_SaveState(&m_saved);
  }
  void TearDown() override {
    g_RandomSeedReadOnly = false;
    Random_RestoreState(&m_saved);
    BuiltinTest::TearDown();
  }
  RandomState m_saved;
};

TEST(Random, GoldenSequences) {
  RandomState saved;
  Random_SaveState(&saved);
  EXPECT_EQ(Random_SetSeed(0), 0u);
  for (uint32_t expected : kSeed0) EXPECT_EQ(Random_Next(), expected);
  Random_SetSeed(0xFFFFFFFFu);
  for (uint32_t expected : kSeedAllOnes) EXPECT_EQ(Random_Next(), expected);
  Random_SetSeed(12345);
  // Skips 17 outputs, so the compared ones come after the index has gone once round the 16 words.
  for (int i = 0; i < 17; ++i) Random_Next();
  for (uint32_t expected : kSeed12345At18) EXPECT_EQ(Random_Next(), expected);
  EXPECT_EQ(Random_GetSeed(), 12345u);
  Random_RestoreState(&saved);
}

TEST(Random, SeededWordsAndDerivedDraws) {
  RandomState saved;
  Random_SaveState(&saved);
  Random_SetSeed(0);
  RandomState s;
  Random_SaveState(&s);
  EXPECT_EQ(s.state[0], 38u);  // (0 * 214013 + 2531011) >> 16
  EXPECT_EQ(s.state[1], 162u);
  EXPECT_EQ(s.state[2], 567u);
  EXPECT_EQ(s.index, 0u);
  for (uint32_t w : s.state) EXPECT_LT(w, 65536u);

  // The draws from here on use the outputs in order: one each for the two reals and the 32-bit
  // integer, then two for the 64-bit one, with output 3 as the low half and output 4 as the high
  // half.
  EXPECT_EQ(Random_Real(1.0), kSeed0[0] / 4294967296.0);
  EXPECT_EQ(Random_Real(10.0), kSeed0[1] / 4294967296.0 * 10.0);
  EXPECT_EQ(Random_IRandom(-7), static_cast<int32_t>(kSeed0[2] % 7));
  uint64_t v = ((static_cast<uint64_t>(kSeed0[4]) << 32) | kSeed0[3]) & 0x7FFFFFFFFFFFFFFFull;
  EXPECT_EQ(Random_Int64Below(-1000), -static_cast<int64_t>(v % 1000));
  EXPECT_EQ(Random_Int64Below(0), 0);
  EXPECT_EQ(Random_IRandom(0), 0);
  Random_RestoreState(&saved);
}

TEST(Random, SaveAndRestoreReplayTheSequence) {
  RandomState saved;
  Random_SaveState(&saved);
  Random_SetSeed(99);
  Random_Next();
  RandomState mid;
  Random_SaveState(&mid);
  std::vector<uint32_t> first;
  for (int i = 0; i < 40; ++i) first.push_back(Random_Next());  // wraps the index twice
  // Another seed disturbs the words, the index and the stored seed, so the checks below pass only
  // if the restore brings back all three.
  Random_SetSeed(7);
  Random_RestoreState(&mid);
  EXPECT_EQ(Random_GetSeed(), 99u);
  for (uint32_t expected : first) EXPECT_EQ(Random_Next(), expected);
  Random_RestoreState(&saved);
}

TEST_F(RandomBuiltins, SeedBuiltins) {
  EXPECT_EQ(Num("random_set_seed", {Real(0)}), 0.0);
  EXPECT_EQ(Num("random_get_seed", {}), 0.0);
  EXPECT_EQ(Num("random", {Real(1)}), kSeed0[0] / 4294967296.0);
  // The seed is kept as 32 unsigned bits, so -1 reads back as 4294967295 and starts the all-ones
  // sequence.
  Call("random_set_seed", {Real(-1)});
  EXPECT_EQ(Num("random_get_seed", {}), 4294967295.0);
  EXPECT_EQ(Num("random", {Real(1)}), kSeedAllOnes[0] / 4294967296.0);

  double seed = Num("randomize", {});
  EXPECT_EQ(Num("random_get_seed", {}), seed);
  EXPECT_GE(seed, 0.0);
  EXPECT_EQ(Num("randomise", {}) >= 0, true);
  EXPECT_TRUE(m_errors.Messages().empty());

  g_RandomSeedReadOnly = true;
  Call("random_set_seed", {Real(5)});
  EXPECT_EQ(m_errors.Last(), "The random number seed is set to be read-only");
  EXPECT_EQ(Num("random_get_seed", {}), 5.0);  // seeded all the same
  m_errors.Clear();
  Call("randomize", {});
  EXPECT_EQ(m_errors.Messages().size(), 1u);
}

TEST_F(RandomBuiltins, RangesOfTheDraws) {
  Random_SetSeed(2024);
  // Sets collect the distinct results; comparing them with the full expected set shows both that
  // nothing falls outside the range and that each end is reached. The integer forms include both
  // ends and accept reversed bounds, and 2.9 counts as 2.
  std::set<double> irandomNegative, irandomRange, truncated;
  for (int i = 0; i < 400; ++i) {
    EXPECT_EQ(Num("irandom", {Real(0)}), 0.0);
    irandomNegative.insert(Num("irandom", {Real(-3)}));
    irandomRange.insert(Num("irandom_range", {Real(5), Real(2)}));
    truncated.insert(Num("irandom", {Real(2.9)}));
    double r = Num("random", {Real(-10)});
    // The unscaled draw is below 1, so -10 itself cannot come up, while 0 can.
    EXPECT_TRUE(r > -10 && r <= 0) << r;
    double rr = Num("random_range", {Real(8), Real(3)});
    EXPECT_TRUE(rr >= 3 && rr < 8) << rr;
  }
  EXPECT_EQ(irandomNegative, (std::set<double>{-3, -2, -1, 0}));
  EXPECT_EQ(irandomRange, (std::set<double>{2, 3, 4, 5}));
  EXPECT_EQ(truncated, (std::set<double>{0, 1, 2}));
  // Extremes of the 64-bit range neither overflow nor leave the range.
  double big = Num("irandom_range", {Int64(INT64_MIN), Int64(INT64_MAX)});
  EXPECT_TRUE(std::isfinite(big));
  EXPECT_LE(Num("irandom", {Int64(INT64_MIN)}), 0.0);
  EXPECT_GE(Num("irandom", {Int64(INT64_MAX)}), 0.0);
}

TEST_F(RandomBuiltins, ChooseAndRepeatability) {
  EXPECT_EQ(Num("choose", {}), 0.0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Str("choose", {Text("only")}), "only");
  // Mixes three kinds of draw, so a change in how many words one of them uses shows up in the
  // others as well.
  auto draw = [this] {
    std::vector<double> seq;
    for (int i = 0; i < 10; ++i) {
      seq.push_back(Num("random", {Real(100)}));
      seq.push_back(Num("irandom", {Real(50)}));
      seq.push_back(Num("choose", {Real(1), Real(2), Real(3)}));
    }
    return seq;
  };
  Call("random_set_seed", {Real(77)});
  std::vector<double> first = draw();
  Call("random_set_seed", {Real(77)});
  EXPECT_EQ(draw(), first);

  // Direct forms draw exactly as their built-ins.
  Random_SetSeed(5);
  // A braced list is evaluated left to right, so these draws happen in the order written and can
  // be matched one by one below.
  double viaBuiltin[3] = {Num("random", {Real(3)}), Num("random_range", {Real(1), Real(2)}),
                          Num("irandom_range", {Real(-4), Real(4)})};
  Random_SetSeed(5);
  EXPECT_EQ(Math_RandomDirect(3), viaBuiltin[0]);
  EXPECT_EQ(Math_RandomRangeDirect(1, 2), viaBuiltin[1]);
  EXPECT_EQ(Math_IRandomRangeDirect(-4, 4), viaBuiltin[2]);
  Random_SetSeed(5);
  double n = Num("irandom", {Real(9)});
  Random_SetSeed(5);
  EXPECT_EQ(Math_IRandomDirect(9), n);
  RValue a = Real(1), b = Real(2);
  RValue* args[] = {&a, &b};
  RValue out;
  Math_ChooseDirect(&out, 2, args);
  EXPECT_TRUE(out.m_real == 1 || out.m_real == 2);
  Math_ChooseDirect(&out, 0, args);
  EXPECT_EQ(out.m_real, 0.0);
}

}  // namespace
