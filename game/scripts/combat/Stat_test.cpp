// The bounded number: its defaults, and the clamp of construction and of set.
#include <gtest/gtest.h>

#include <limits>

#include "game/scripts/containers/ContainerHarness.h"

namespace Stat_test {

using kfl::Value;

class Stat : public containers_testing::Containers {
 protected:
  void SetUp() override {
    h.AddGlobalScriptEntry("kfl_GlobalScript_Stat");
    Containers::SetUp();
  }
};

TEST_F(Stat, DefaultsAndTheClamp) {
  Value plain = New("Stat");
  EXPECT_EQ(Show(Call(plain, "get")), "0");
  EXPECT_EQ(Show(Member(plain, "maximum")), "0");
  EXPECT_EQ(Show(Member(plain, "minimum")), "0");
  EXPECT_EQ(kfl::real(Member(plain, "absolute_maximum")), std::numeric_limits<double>::infinity());

  Value days = New("Stat", {0.0, 9999.0});
  Call(days, "set", {12000.0});
  EXPECT_EQ(Show(Call(days, "get")), "9999");
  Call(days, "set", {-3.0});
  EXPECT_EQ(Show(Call(days, "get")), "0");

  Value seven = New("Stat", {7.0});  // the maximum is the value
  EXPECT_EQ(Show(Member(seven, "maximum")), "7");
  Value over = New("Stat", {12.0, 10.0, 2.0});  // clamped at construction, and started there
  EXPECT_EQ(Show(Call(over, "get")), "10");
  EXPECT_EQ(Show(Member(over, "start_value")), "10");
  Value crossed = New("Stat", {5.0, 1.0, 3.0});  // a minimum above the maximum gives the maximum
  EXPECT_EQ(Show(Call(crossed, "get")), "1");
}

}  // namespace Stat_test
