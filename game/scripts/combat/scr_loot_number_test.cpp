// Loot counts over 10,000 seeded draws each: the bands with and without luck, the lowest count
// kept, a highest count of 0.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "game/scripts/containers/ContainerTestSupport.h"

namespace scr_loot_number_test {

using kfl::Value;

class Loot : public containers_testing::Containers {
 protected:
  void SetUp() override {
    h.AddGlobalScriptEntry("kfl_GlobalScript_scr_loot_number");
    Containers::SetUp();
  }
  // The distinct results of 10,000 draws after one seed.
  std::set<double> Draws(std::vector<Value> args) {
    Builtin("random_set_seed", {144.0});
    std::set<double> seen;
    for (int i = 0; i < 10000; ++i) {
      const double n = kfl::real(Call(GlobalValue(), "scr_loot_number", args));
      EXPECT_EQ(n, std::round(n));
      seen.insert(n);
    }
    return seen;
  }
};

TEST_F(Loot, BandsOfTheRoll) {
  const Value undefined;
  struct Case {
    const char* what;
    std::vector<Value> args;
    std::vector<std::pair<double, double>> ranges;  // every result lies in one, each range is met
  };
  const Case cases[] = {
      {"no luck and the defaults", {}, {{0, 0}, {10, 40}, {69, 99}}},
      {"undefined takes the defaults", {undefined, undefined, undefined}, {{0, 0}, {10, 40}, {69, 99}}},
      {"luck 100 always takes the top band", {0.0, 10.0, 100.0}, {{7, 10}}},
      {"a highest count of 0", {0.0, 0.0, 50.0}, {{0, 0}}},
      {"the lowest count holds", {3.0, 5.0, 0.0}, {{3, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::set<double> seen = Draws(c.args);
    for (double n : seen) {
      bool inside = false;
      for (const auto& [low, high] : c.ranges) inside = inside || (n >= low && n <= high);
      EXPECT_TRUE(inside) << n;
    }
    for (const auto& [low, high] : c.ranges) EXPECT_NE(seen.lower_bound(low), seen.upper_bound(high)) << low;
  }
  // nothing between the bands without luck, and both ends of the top band reached
  const std::set<double> plain = Draws({});
  EXPECT_TRUE(plain.count(0) && plain.count(10) && plain.count(40) && plain.count(69) && plain.count(99));
  EXPECT_EQ(Draws({3.0, 5.0, 0.0}).count(3), 1u);
}

}  // namespace scr_loot_number_test
