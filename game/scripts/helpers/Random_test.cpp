// The random choice helpers on the seeded generator: which values can come out exactly, and
// how often over many draws within wide bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/scripts/helpers/HelperTestSupport.h"

namespace Random_test {

using helpers_testing::Helpers;
using kfl::Value;

constexpr int kDraws = 10000;

class Random : public Helpers {
 protected:
  void SetUp() override {
    Helpers::SetUp();
    Builtin("random_set_seed", {12345.0});
  }
  // How many of kDraws calls answered each text.
  std::map<std::string, int> Counts(const char* fn, std::vector<Value> args) {
    std::map<std::string, int> counts;
    for (int i = 0; i < kDraws; ++i) ++counts[FnShow(fn, args)];
    return counts;
  }
  double Real(const Value& v) { return v.raw()->m_real; }
};

TEST_F(Random, WeightedChoiceShapesAndFrequencies) {
  auto three_in_four = Counts("scr_random_weighted", {10.0, 1.0, 20.0, 3.0});
  EXPECT_EQ(three_in_four.size(), 2u);
  EXPECT_GT(three_in_four["20"], 7000);
  EXPECT_LT(three_in_four["20"], 8000);
  EXPECT_EQ(Counts("scr_random_weighted", {10.0, 0.0, 20.0, 0.0}), (std::map<std::string, int>{{"20", kDraws}}));
  EXPECT_EQ(Counts("scr_random_weighted", {10.0, 5.0}), (std::map<std::string, int>{{"10", kDraws}}));
  // The unpaired fifth argument is never chosen; a weight of 0 in the middle never either.
  auto unpaired = Counts("scr_random_weighted", {1.0, 1.0, 2.0, 0.0, 99.0});
  EXPECT_EQ(unpaired, (std::map<std::string, int>{{"1", kDraws}}));
  auto even = Counts("scr_random_weighted", {1.0, 2.0, 2.0, 2.0, 3.0, 2.0});
  EXPECT_EQ(even.size(), 3u);
  for (const auto& [value, n] : even) EXPECT_GT(n, 2800) << value;
}

TEST_F(Random, PercentChanceCountsWholeDrawsOutOfAHundred) {
  EXPECT_EQ(Counts("scr_percent_chance", {0.0}), (std::map<std::string, int>{{"false", kDraws}}));
  EXPECT_EQ(Counts("scr_percent_chance", {100.0}), (std::map<std::string, int>{{"true", kDraws}}));
  struct Band {
    double percent;
    int low, high;
  };
  for (const Band& b : {Band{1, 40, 180}, Band{25, 2200, 2800}, Band{50.5, 4800, 5400}, Band{99, 9820, 9960}}) {
    auto counts = Counts("scr_percent_chance", {b.percent});
    EXPECT_GT(counts["true"], b.low) << b.percent;
    EXPECT_LT(counts["true"], b.high) << b.percent;
  }
}

TEST_F(Random, ColourOffsetKeepsTheHueAndDrawsInItsWindow) {
  const Value colour = Builtin("make_colour_hsv", {100.0, 250.0, 100.0});
  const double hue = Real(Builtin("colour_get_hue", {colour}));
  double s_low = 255, s_high = 0, v_low = 255, v_high = 0;
  for (int i = 0; i < kDraws; ++i) {
    const Value out = Fn("scr_colour_random_offset", {colour});
    EXPECT_NEAR(Real(Builtin("colour_get_hue", {out})), hue, 1.5);  // 8-bit channels: within rounding
    const double s = Real(Builtin("colour_get_saturation", {out}));
    const double v = Real(Builtin("colour_get_value", {out}));
    s_low = std::min(s_low, s), s_high = std::max(s_high, s);
    v_low = std::min(v_low, v), v_high = std::max(v_high, v);
  }
  // Saturation 250 shifts its window down to end at 255; value 100 keeps it centred. The
  // colour's 8-bit channels round the drawn numbers by a step or two.
  EXPECT_GE(s_low, 232);
  EXPECT_LE(s_low, 238);
  EXPECT_GE(s_high, 252);
  EXPECT_GE(v_low, 88);
  EXPECT_LE(v_low, 93);
  EXPECT_GE(v_high, 107);
  EXPECT_LE(v_high, 112);
  // An offset of 0 gives the colour rebuilt from its own hue, saturation and value.
  const Value rebuilt = Builtin("make_colour_hsv", {Builtin("colour_get_hue", {colour}),
                                                    Builtin("colour_get_saturation", {colour}),
                                                    Builtin("colour_get_value", {colour})});
  EXPECT_EQ(Real(Fn("scr_colour_random_offset", {colour, 0.0})), Real(rebuilt));
}

}  // namespace Random_test
