// Rain in the running game: the defaults, starting and stopping, the world matrix its draw
// leaves, a clean-up that may run twice, and the streaks it draws inside its region only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/lighting/LightingTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/values/ArrayAccess.h"
#include "script/Variables.h"

namespace RainController_test {

using kfl::Value;
using lighting_testing::Lighting;

using Rain = Lighting;

TEST_F(Rain, DefaultsStartAndStop) {
  const Value rain = s().New("RainController");
  EXPECT_EQ(R(rain, "particles_per_step"), 50);
  EXPECT_TRUE(kfl::truthy(M(rain, "is_raining")));
  EXPECT_EQ(Show(M(rain, "matrix")), Show(B("matrix_build", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0})));
  EXPECT_FALSE(kfl::truthy(s().Call(rain, "start")));
  EXPECT_TRUE(kfl::truthy(s().Call(rain, "stop")));
  EXPECT_FALSE(kfl::truthy(s().Call(rain, "stop")));
  EXPECT_TRUE(kfl::truthy(s().Call(rain, "start")));

  // Not raining from the start: the plane at its height, nothing streamed until start.
  const Value dry = s().New("RainController", {0.0, 0.0, 12.0, 100.0, 100.0, 5.0, false});
  s().SetGlobal("t_rain", rain);  // both kept from the collector while frames run
  s().SetGlobal("t_dry", dry);
  EXPECT_FALSE(kfl::truthy(M(dry, "is_raining")));
  EXPECT_EQ(kfl::real(kfl::at(M(dry, "matrix"), 14)), 12);
  Step(5);
  EXPECT_EQ(kfl::real(B("part_particles_count", {M(dry, "ps_rain")})), 0);
  // 50 drops a step, none of them old enough to die yet.
  EXPECT_EQ(kfl::real(B("part_particles_count", {M(rain, "ps_rain")})), 250);
  EXPECT_TRUE(kfl::truthy(s().Call(dry, "start")));
  Step(5);
  EXPECT_GT(kfl::real(B("part_particles_count", {M(dry, "ps_rain")})), 0);

  // Clean-up destroys the system and both types under the handles they had, and forgets them;
  // a second call destroys nothing.
  for (const Value& r : {rain, dry}) {
    const Value system = M(r, "ps_rain"), streak = M(r, "pt_rain"), puddle = M(r, "pt_puddle");
    ASSERT_TRUE(kfl::truthy(B("part_system_exists", {system})));
    ASSERT_TRUE(kfl::truthy(B("part_type_exists", {streak})) && kfl::truthy(B("part_type_exists", {puddle})));
    s().Call(r, "cleanup");
    EXPECT_FALSE(kfl::truthy(B("part_system_exists", {system})));
    EXPECT_FALSE(kfl::truthy(B("part_type_exists", {streak})));
    EXPECT_FALSE(kfl::truthy(B("part_type_exists", {puddle})));
    for (const char* handle : {"ps_rain", "pe_rain", "pt_rain", "pt_puddle"}) EXPECT_EQ(R(r, handle), -1) << handle;
  }
  const Value other = s().New("RainController", {0.0, 0.0, 0.0, 10.0, 10.0, 1.0, false});
  s().Call(rain, "cleanup");
  EXPECT_TRUE(kfl::truthy(B("part_system_exists", {M(other, "ps_rain")}))) << "a handle given again to another controller";
  s().Call(other, "cleanup");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The emitter regions asked for while a recorder stands in for part_emitter_region.
std::vector<std::vector<double>>& Regions() {
  static std::vector<std::vector<double>> regions;
  return regions;
}

TEST_F(Rain, WithoutArgumentsItCoversTheRoomAtHeightZero) {
  Regions().clear();
  Value rain;
  {
    const auto hold = [](RValue&, CInstance*, CInstance*, int argc, RValue* args) {
      std::vector<double> r;
      for (int i = 2; i < argc; ++i) r.push_back(kfl::real(kfl::Ref(&args[i])));
      Regions().push_back(r);
    };
    const builtin_recorder::BuiltinRecorder held("part_emitter_region", nullptr, hold);
    rain = s().New("RainController");
  }
  auto room = [](const char* name) {
    RValue v;
    GetBuiltinVariable(nullptr, FindBuiltinVariable(name), kNoArrayIndex, &v);
    return kfl::real(kfl::Ref(&v));
  };
  ASSERT_GT(room("room_width"), 0);
  ASSERT_EQ(Regions().size(), 1u);
  EXPECT_EQ(Regions()[0], (std::vector<double>{0, room("room_width"), 0, room("room_height"), 0, 0}));
  EXPECT_EQ(kfl::real(kfl::at(M(rain, "matrix"), 14)), 0);
  s().Call(rain, "cleanup");
}

TEST_F(Rain, DrawsPaleStreaksInsideItsRegionAndResetsTheWorldMatrix) {
  // A region 40..120 x 40..120 in a 160 x 160 picture; drops fall 20-30 degrees off vertical,
  // so a margin of one drop's travel (life up to 100 steps at 6.5) is kept clear only above
  // and to the left. There a drop emitted in the last step is drawn where it was emitted, its
  // streak (a line 6.2 long at size 0.1) reaching 3.1 back up its path: up to 2.9 above the
  // region and 1.6 to its left, so rows from 37 and columns from 38 may be lit, whichever drops
  // the random numbers the test finds give.
  const Value rain = s().New("RainController", {40.0, 40.0, 0.0, 120.0, 120.0, 50.0, true});
  s().SetGlobal("t_rain", rain);  // kept from the collector while frames run
  Step(30);
  drawing_testing::Picture picture(s(), 160, 160);
  picture.Draw([&] {
    B("matrix_set", {0.0, B("matrix_build_lookat", {80.0, 80.0, 50.0, 80.0, 80.0, 0.0, 0.0, -1.0, 0.0})});
    B("matrix_set", {1.0, B("matrix_build_projection_ortho", {160.0, 160.0, 1.0, 100.0})});
    s().Call(rain, "draw");
  });
  EXPECT_EQ(Show(B("matrix_get", {2.0})), Show(B("matrix_build_identity")));
  int inside = 0, outside = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 160; ++x) {
      const uint32_t c = picture.At(x, y);
      if (!c) continue;
      // Pale: grey, every channel the same within a step.
      const int r = int(c & 0xFF), g = int(c >> 8 & 0xFF), b = int(c >> 16 & 0xFF);
      EXPECT_LE(std::abs(r - g) + std::abs(g - b), 2) << x << "," << y;
      if (x >= 40 && y >= 40) ++inside;
      else if (x < 38 || y < 37) ++outside;
    }
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);
  s().Call(rain, "cleanup");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace RainController_test
