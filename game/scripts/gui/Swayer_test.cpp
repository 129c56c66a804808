// The swaying sprite in the running game on the fixed clock: its random members in their ranges,
// the rest angle only from a real, the angle held within its range over 1,000 frames, the top
// corners scaled by find_angle's arguments, and at angle 0 the plain sprite drawn through the
// OpenGL device.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "testing/MesaDrivers.h"

namespace Swayer_test {

using kfl::Value;
using containers_testing::S;
using time_testing::GameStructs;

constexpr double kDial = 28;  // a 32 x 32 sprite of the game

TEST(Swayer, MembersAngleRangeAndCorners) {
  time_testing::StructGame run(KF_GAME_DATA, {"-fixedclock"});
  ASSERT_TRUE(run.game.Loaded());
  GameStructs& s = run.s;
  auto real = [&](const Value& v, const char* member) { return kfl::real(s.Member(v, member)); };

  // The rest angle only from a real.
  struct Case {
    Value angle;
    double base;
  };
  const Case cases[] = {{10.0, 10}, {-4.5, -4.5}, {S("12"), 0}, {kfl::int64(12), 0}, {true, 0}, {Value(), 0}};
  for (const Case& c : cases) {
    Value w = s.New("Swayer", {kDial, Value(), c.angle});
    EXPECT_EQ(real(w, "baseangle"), c.base) << s.Show(c.angle);
    EXPECT_EQ(real(w, "curr_angle"), c.base) << s.Show(c.angle);
  }

  Value w = s.New("Swayer", {kDial, 0.0, 10.0});
  s.SetGlobal("t_swayer", w);  // kept from the collector while frames run
  EXPECT_GE(real(w, "anglespd"), 0.3);
  EXPECT_LE(real(w, "anglespd"), 0.4);
  const double delay = real(w, "time_delay"), range = real(w, "angle_range");
  EXPECT_EQ(delay, std::floor(delay));
  EXPECT_GE(delay, 0);
  EXPECT_LE(delay, 90000);
  EXPECT_TRUE(range == 7 || range == 8 || range == 9) << range;
  EXPECT_EQ(real(w, "width"), 32);
  EXPECT_EQ(real(w, "height"), 32);
  EXPECT_EQ(real(s.Member(w, "l_top"), "x") + real(s.Member(w, "r_top"), "y"), 0);
  EXPECT_EQ(real(s.Member(w, "sprite_topright"), "x"), 32);

  // Over 1,000 frames the angle stays within the rest angle plus or minus the range.
  double lowest = 1e9, highest = -1e9;
  for (int frame = 0; frame < 1000; ++frame) {
    ASSERT_TRUE(run.game.Step());
    const double angle = kfl::real(s.Call(w, "find_angle"));
    EXPECT_EQ(angle, real(w, "curr_angle"));
    lowest = std::min(lowest, angle);
    highest = std::max(highest, angle);
  }
  EXPECT_GE(lowest, 10 - range - 1e-9);
  EXPECT_LE(highest, 10 + range + 1e-9);
  EXPECT_LT(lowest, highest);  // it moves

  // find_angle(2, 1): the top corners' horizontal offsets doubled; the bottom ones stay.
  const Value bottom = s.Member(w, "l_bott");
  const double bx = real(bottom, "x"), by = real(bottom, "y");
  s.Call(w, "find_angle");
  const double x1 = real(s.Member(w, "r_top"), "x"), y1 = real(s.Member(w, "r_top"), "y");
  s.Call(w, "find_angle", {2.0, 1.0});
  EXPECT_NEAR(real(s.Member(w, "r_top"), "x"), 2 * x1, 1e-9);
  EXPECT_NEAR(real(s.Member(w, "r_top"), "y"), y1, 1e-9);
  EXPECT_EQ(real(s.Member(w, "l_bott"), "x"), bx);
  EXPECT_EQ(real(s.Member(w, "l_bott"), "y"), by);
  s.SetGlobal("t_swayer", Value());
}

// With no sway left the four corners are the sprite's own rectangle: the same pixels as
// draw_sprite; before any find_angle the top corners sit on the draw position.
TEST(SwayerDrawn, AtAngleZeroThePlainSprite) {
  time_testing::StructGame run(KF_GAME_DATA, {"-fixedclock", "-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  GameStructs& s = run.s;
  Value w = s.New("Swayer", {kDial, Value(), 0.0});
  time_testing::Canvas plain(s, 96), skewed(s, 96), pinched(s, 96);
  plain.Draw([&] { s.Builtin("draw_sprite", {kDial, 0.0, 48.0, 48.0}); });
  pinched.Draw([&] { s.Call(w, "draw_sprite_skewed", {0.0, 48.0, 48.0, 1.0}); });
  s.SetMember(w, "angle_range", 0.0);
  EXPECT_EQ(kfl::real(s.Call(w, "find_angle")), 0);
  skewed.Draw([&] { s.Call(w, "draw_sprite_skewed", {0.0, 48.0, 48.0, 1.0}); });
  int lit = 0, differ = 0, pinchedDiffer = 0;
  for (double y = 0; y < 96; y += 2)
    for (double x = 0; x < 96; x += 2) {
      const int64_t red = plain.Red(x, y);
      lit += red > 0x80;
      differ += std::abs(red - skewed.Red(x, y)) > 8;
      pinchedDiffer += std::abs(red - pinched.Red(x, y)) > 8;
    }
  EXPECT_GT(lit, 50);
  EXPECT_EQ(differ, 0);
  EXPECT_GT(pinchedDiffer, 20);
}

}  // namespace Swayer_test
