// The player's pictures on the OpenGL device, headless, in the island room: the body surface its
// Pre-Draw fills (the parts in their order, the cannon at the right hand along the facing, the
// ball alone in a roll), the sleeping frame standing at the player, the outlined model and its
// white and red flashes, its silhouette behind a wall, and what its Draw End leaves to the
// drawing after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "game/objects/entities/SurfacePicturesTestSupport.h"

namespace obj_player_pictures_test {

using entity_room::EntityRoom;
using entity_room::S;
using kfl::Value;
namespace asset = kfl::asset;

using pictures::Image;

// The drawn pixels' count, bounding box and centre.
struct Extent {
  int count = 0, x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  double sx = 0, sy = 0;
  void Add(int x, int y) {
    ++count, sx += x, sy += y;
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  int Width() const { return count ? x1 - x0 + 1 : 0; }
  int Height() const { return count ? y1 - y0 + 1 : 0; }
  double Cx() const { return sx / std::max(1, count) + 0.5; }
  double Cy() const { return sy / std::max(1, count) + 0.5; }
};
Extent Where(const Image& p, const std::function<bool(int, int)>& where) {
  Extent e;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (where(x, y)) e.Add(x, y);
  return e;
}

// The heal's red, as the model draw gives it.
constexpr int kRed[] = {192, 63, 58};

class PlayerPictures : public EntityRoom {
 protected:
  static void SetUpTestSuite() { StartGame({"-realgraphics"}); }
  void TearDown() override {
    s.Call(g.Of("stats", "hp"), "set_vincible");
    EntityRoom::TearDown();
  }

  Image Read(const Value& surface) { return surface_pictures::Read(surface); }
  Image Draw(int w, int h, const std::function<void()>& draw, const std::vector<double>& from = {},
               const std::vector<double>& at = {}) {
    return surface_pictures::Draw(s, w, h, draw, from, at);
  }
  // The player from the front (from -y), 64 x 64, its feet 8 pixels above the bottom row.
  Image Front(const std::function<void()>& draw) {
    return Draw(64, 64, draw, {px, py - 500, pz + 24}, {px, py, pz + 24});
  }
  void Event(double type, double number) { s.Builtin("event_perform", {type, number}, Pointer(player)); }
  void CallDraw() { s.Call(entity_room::BootedGame::Instance(Pointer(player)), "draw"); }

  // An awake player standing on the sand, its model placed by a Step.
  void MakeAwake() {
    MakeAsleep();
    State("surprised");
    s.Builtin("instance_destroy", {Get(player, "speech_bubble")});
    State("default");
    ASSERT_TRUE(g.Game().Step(1));
  }
  void MakeAsleep() {
    player = Make(asset::obj_player, px, py, pz);
    ASSERT_TRUE(g.Game().Step(1));
  }
  void State(const char* name) { s.Call(Get(player, "states"), "set_state", {S(name)}); }
  // The body surface as the Pre-Draw leaves it, the parts as the test posed them (a Step's
  // walking would move the arms and turn the player to the cursor).
  Image BodySurface() {
    Event(8, 76);
    return Read(s.Member(Get(player, "zmodel"), "surface"));
  }

  double player = -4;
  const double px = 100, py = 300, pz = 4;
};

TEST_F(PlayerPictures, TheBodySurfaceLayersLegsArmsCannonAndTorsoWithTheCannonAtTheHand) {
  MakeAwake();
  const Value hand = s.Member(Get(player, "arm_r"), "hand_position");
  s.Call(hand, "set_components", {0.0, 0.0, 24.0});
  // the shoulders apart (the walking moves them; here they stay where they are put)
  s.Call(s.Member(Get(player, "arm_l"), "shoulder_position"), "set_components", {-13.0, 0.0, 8.0});
  s.Call(s.Member(Get(player, "arm_r"), "shoulder_position"), "set_components", {13.0, 0.0, 8.0});
  const Image full = BodySurface();
  ASSERT_EQ(full.width, 34);
  ASSERT_EQ(full.height, 32);
  // each part alone, given what the Pre-Draw gives it, in the order it draws them
  const Value d = Get(player, "direction");
  struct Part {
    const char* name;
    std::vector<Value> args;
  } parts[] = {{"legs", {17.0, 32.0}},
               {"arm_l", {17.0, 0.0, 0.0}},
               {"arm_r", {17.0, 0.0, 0.0}},
               {"weapon", {17.0, 0.0, 24.0, d}},
               {"body", {17.0, 32.0}}};
  std::vector<Image> alone;
  for (const Part& part : parts) alone.push_back(Draw(34, 32, [&] { s.Call(Get(player, part.name), "draw", part.args); }));
  // where one part draws, its pixel; where the arms alone draw, the right arm's over the left's;
  // nothing where no part draws. (Where the torso's picture meets the cannon's solid the depth
  // test decides: a frame leaves it on for the Pre-Draw.)
  std::vector<int> shown(alone.size(), 0);
  int mismatched = 0, stray = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 34; ++x) {
      std::vector<int> at;
      for (int i = 0; i < int(alone.size()); ++i)
        if (alone[size_t(i)].Alpha(x, y) > 0) at.push_back(i);
      if (at.empty()) {
        stray += full.Alpha(x, y) > 0;
        continue;
      }
      const int top = at.back();
      if (at.size() == 1 || (at.front() >= 1 && top <= 2)) {
        shown[size_t(top)] += 1;
        if (alone[size_t(top)].Alpha(x, y) == 255) mismatched += !full.Same(alone[size_t(top)], x, y);
      }
    }
  EXPECT_EQ(mismatched, 0);
  EXPECT_EQ(stray, 0) << "nothing but the parts";
  for (size_t i = 0; i < alone.size(); ++i) {
    const Extent pe = Where(alone[i], [&](int x, int y) { return alone[i].Alpha(x, y) > 0; });
    EXPECT_GE(shown[i], 3) << parts[i].name << " shows " << pe.count << " " << pe.x0 << ".." << pe.x1 << " " << pe.y0 << ".." << pe.y1;
  }

  // the cannon's grip at the right hand, its barrel along the facing: 0 to the right (where the
  // hand reaches when facing 0), 180 to the left, 90 at the viewer, shortened (the hand out to
  // the left then, clear of the torso)
  struct Aim {
    double direction, hand_x, side;
  } aims[] = {{0, 0, 1}, {180, 0, -1}, {90, -8, 0}, {0, 4, 1}, {180, -4, -1}};
  for (const Aim& aim : aims) {
    SCOPED_TRACE(std::to_string(aim.direction) + " " + std::to_string(aim.hand_x));
    s.Call(hand, "set_components", {aim.hand_x, 0.0, 24.0});
    Set(player, "direction", Value(aim.direction));
    const Image with = BodySurface();
    const Image cannon = Draw(34, 32, [&] { s.Call(Get(player, "weapon"), "draw", {17.0 + aim.hand_x, 0.0, 24.0, aim.direction}); });
    const Extent e = Where(cannon, [&](int x, int y) { return cannon.Alpha(x, y) > 0; });
    const Extent on = Where(with, [&](int x, int y) { return cannon.Alpha(x, y) == 255 && with.Same(cannon, x, y); });
    EXPECT_GE(on.count, aim.side == 0 ? 6 : 20) << "the cannon is in the body surface (end-on a small disc)";
    EXPECT_LE(e.y0, 24) << "the grip at the hand's height";
    EXPECT_GE(e.y1, 24);
    const double grip = 17 + aim.hand_x;
    // the barrel reaches further to the side it points to than the breech to the other
    const double ahead = aim.side < 0 ? grip - e.x0 : e.x1 + 1 - grip, behind = aim.side < 0 ? e.x1 + 1 - grip : grip - e.x0;
    if (aim.side == 0) {
      EXPECT_NEAR(e.Cx(), grip, 1);
      EXPECT_LE(e.Width(), 11);
    } else {
      EXPECT_GT(ahead, behind + 4);
      EXPECT_GE(e.Width(), 13);
      EXPECT_GT(e.Width(), e.Height() + 4) << "lying along the facing";
      EXPECT_GT(e.x0, 0) << "short of the surface's edges";
      EXPECT_LT(e.x1, 33);
    }
  }
}

TEST_F(PlayerPictures, InARollTheBodySurfaceHoldsOnlyTheBallAt17And23) {
  MakeAwake();
  State("roll");
  const Image ball = BodySurface();
  const Extent e = Where(ball, [&](int x, int y) { return ball.Alpha(x, y) > 0; });
  EXPECT_NEAR(e.Cx(), 17, 0.75);
  EXPECT_NEAR(e.Cy(), 23, 0.75);
  EXPECT_NEAR(e.Width(), 14, 1);
  EXPECT_NEAR(e.Height(), 14, 1);
  EXPECT_GE(e.count, 130) << "a filled disc of radius 7";
  const Extent outside = Where(ball, [&](int x, int y) { return ball.Alpha(x, y) > 0 && std::hypot(x + 0.5 - 17, y + 0.5 - 23) > 8; });
  EXPECT_EQ(outside.count, 0) << "no legs, arms, cannon or torso";
}

TEST_F(PlayerPictures, AsleepTheDrawShowsTheSleepingFrameStandingAtThePlayer) {
  MakeAsleep();
  ASSERT_EQ(kfl::to_int(Get(player, "sprite_index")), asset::spr_player_sleeping);
  // the frames flat, their origin (17, 32) at (32, 56)
  std::vector<Image> frames;
  const int n = kfl::to_int(s.Builtin("sprite_get_number", {double(asset::spr_player_sleeping)}));
  ASSERT_GE(n, 2);
  for (int i = 0; i < n; ++i)
    frames.push_back(Draw(64, 64, [&] { s.Builtin("draw_sprite", {double(asset::spr_player_sleeping), double(i), 32.0, 56.0}); }));
  const Image front = Front([&] { CallDraw(); });
  const double yscale = Num(player, "image_yscale");
  const Extent e = Where(front, [&](int x, int y) { return front.Alpha(x, y) > 0; });
  const Extent flat = Where(frames[0], [&](int x, int y) { return frames[0].Alpha(x, y) > 0; });
  // as wide as the frame, as tall as the frame times the y scale, its feet on the player's height
  EXPECT_EQ(e.Width(), flat.Width());
  EXPECT_NEAR(e.Height(), flat.Height() * yscale, 1);
  EXPECT_EQ(e.y1, 55);
  EXPECT_NEAR(e.Cx(), flat.Cx(), 1);
  // row by row the frame's own pixels, seen from the front: frame 0 and no other
  auto agreement = [&](const Image& frame, bool mirrored) {
    int same = 0, total = 0;
    for (int y = e.y0; y <= e.y1; ++y)
      for (int x = 0; x < 64; ++x) {
        const int fy = 55 - int(std::floor((55 - y) / yscale)), fx = mirrored ? 63 - x : x;
        const bool a = front.Alpha(x, y) > 0, b = frame.Alpha(fx, fy) > 0;
        total += a || b;
        same += a && b;
      }
    return double(same) / std::max(1, total);
  };
  const bool mirrored = agreement(frames[0], true) > agreement(frames[0], false);
  EXPECT_GE(agreement(frames[0], mirrored), 0.85);
  for (int i = 1; i < n; ++i)
    EXPECT_LE(agreement(frames[size_t(i)], mirrored), agreement(frames[0], mirrored)) << i;
  EXPECT_LT(agreement(frames[1], mirrored), agreement(frames[0], mirrored)) << "the next frame differs";
  // from above it is an edge: it stands
  const Image above = Draw(64, 64, [&] { CallDraw(); }, {px, py, pz + 500}, {px, py, pz});
  EXPECT_LE(Where(above, [&](int x, int y) { return above.Alpha(x, y) > 0; }).Height(), 2);
}

TEST_F(PlayerPictures, AwakeTheModelIsOutlinedAndFlashesWhiteAfterAHitAndRedAfterAHeal) {
  MakeAwake();
  ASSERT_TRUE(g.Game().Step(1));
  const Value hp = Get(player, "hp");
  auto front = [&](double type) {
    s.SetMember(hp, "invincible_type", type);
    return Front([&] { CallDraw(); });
  };
  const Image outlined = front(0), manual = front(3), white = front(2), red = front(1);
  ASSERT_GE(outlined.Count(surface_pictures::Drawn), 300);
  // one shape in all four, vincible and manual alike
  int shape = 0, same = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      shape += (outlined.Alpha(x, y) > 0) != (white.Alpha(x, y) > 0) || (outlined.Alpha(x, y) > 0) != (red.Alpha(x, y) > 0);
      same += !manual.Same(outlined, x, y);
    }
  EXPECT_EQ(shape, 0);
  EXPECT_EQ(same, 0) << "manual is drawn as vincible";
  // the flashes fill the inside with their colour alone, the same texels in both, and keep the
  // outline's dark rim, which the vincible picture has too
  auto count = [&](const Image& p, const std::function<bool(int, int)>& what) {
    return Where(p, [&](int x, int y) { return p.Alpha(x, y) == 255 && what(x, y); }).count;
  };
  const int whites = count(white, [&](int x, int y) { return white.Is(x, y, 255, 255, 255, 0); });
  const int reds = count(red, [&](int x, int y) { return red.Is(x, y, kRed[0], kRed[1], kRed[2], 2); });
  EXPECT_GE(whites, 100);
  EXPECT_NEAR(reds, whites, 4);
  EXPECT_EQ(count(outlined, [&](int x, int y) { return outlined.Is(x, y, 255, 255, 255, 0); }), 0) << "no flash";
  const int edge = Where(white, [&](int x, int y) { return white.Alpha(x, y) > 0 && !white.Is(x, y, 255, 255, 255, 0); }).count;
  EXPECT_GE(edge, 40) << "the rim about the white";
  // (the filtered texture blends each fill into the rim a little differently)
  EXPECT_NEAR(Where(red, [&](int x, int y) { return red.Alpha(x, y) > 0 && !red.Is(x, y, kRed[0], kRed[1], kRed[2], 2); }).count, edge, edge * 0.1)
      << "the same rim about the red";
  // a type the health never has: nothing, and no error
  const size_t lines = controller_testing::Lines().size();
  for (double type : {4.0, -1.0}) EXPECT_EQ(front(type).Count(surface_pictures::Drawn), 0) << type;
  for (size_t i = lines; i < controller_testing::Lines().size(); ++i)
    EXPECT_EQ(controller_testing::Lines()[i].find("ERROR"), std::string::npos) << controller_testing::Lines()[i];
}

TEST_F(PlayerPictures, AfterTheDrawEndAQuadComesOutAsWithoutThePlayer) {
  MakeAwake();
  ASSERT_TRUE(g.Game().Step(1));
  // the player's Draw and Draw End (or nothing), then a white square beside the player
  auto scene = [&](bool player_drawn) {
    return Front([&] {
      const Value was = s.Builtin("gpu_get_ztestenable");
      s.Builtin("gpu_set_ztestenable", {true});
      if (player_drawn) {
        Event(8, 0);
        Event(8, 73);
      }
      s.Builtin("matrix_set", {2.0, s.Builtin("matrix_build", {px + 22, py - 30, pz + 40, 90.0, 0.0, 0.0, 1.0, 1.0, 1.0})});
      s.Builtin("draw_rectangle_colour", {0.0, 0.0, 8.0, 8.0, 16777215.0, 16777215.0, 16777215.0, 16777215.0, false});
      s.Builtin("matrix_set", {2.0, s.Builtin("matrix_build_identity")});
      s.Builtin("gpu_set_ztestenable", {was});  // as the test found it, for the tests after
    });
  };
  const Image with = scene(true), without = scene(false);
  const Extent square = Where(without, [&](int x, int y) { return without.Alpha(x, y) > 0; });
  ASSERT_GE(square.count, 60);
  const Extent differ = Where(without, [&](int x, int y) { return without.Alpha(x, y) > 0 && !with.Same(without, x, y); });
  EXPECT_EQ(differ.count, 0);
  EXPECT_EQ(kfl::real(s.Builtin("gpu_get_zfunc")), 4);
  EXPECT_EQ(kfl::real(s.Builtin("shader_current")), -1);
}

TEST_F(PlayerPictures, BehindAWallTheHiddenPartShowsInTheSilhouetteTintAndNothingElseChanges) {
  MakeAwake();
  ASSERT_TRUE(g.Game().Step(1));
  // a green wall between the camera and the player, over the player's left half, drawn as the
  // render queue draws scenery: through the world shader (the shadow under the player leaves its
  // own shader set, so what draws next sets one)
  const int wall_rgb[] = {40, 160, 90};
  auto wall = [&] {
    s.Builtin("shader_set", {asset::sh_world});
    s.Builtin("matrix_set", {2.0, s.Builtin("matrix_build", {px, py - 20, pz + 24, 90.0, 0.0, 0.0, 1.0, 1.0, 1.0})});
    const double c = wall_rgb[0] + wall_rgb[1] * 256.0 + wall_rgb[2] * 65536.0;
    s.Builtin("draw_rectangle_colour", {0.0, -40.0, 40.0, 40.0, c, c, c, c, false});
    s.Builtin("matrix_set", {2.0, s.Builtin("matrix_build_identity")});
    s.Builtin("shader_reset");
  };
  auto depth = [&](const std::function<void()>& draw) {
    return Front([&] {
      const Value was = s.Builtin("gpu_get_ztestenable");
      s.Builtin("gpu_set_ztestenable", {true});
      draw();
      s.Builtin("gpu_set_ztestenable", {was});  // as the test found it, for the tests after
    });
  };
  const Image alone = depth([&] { wall(); }), own = depth([&] { Event(8, 0); });
  // the silhouette's shape: the model through shader 2 with no depth test
  const Image shape = Front([&] {
    s.Builtin("shader_set", {asset::sh_silhouette});
    s.Call(Get(player, "zmodel"), "draw");
    s.Builtin("shader_reset");
  });
  // the silhouette shader's flat see-through tint, laid over the wall
  const double tint[] = {0.30, 0.36, 0.66, 0.7};
  int over[3];
  for (int i = 0; i < 3; ++i) over[i] = int(std::lround((tint[i] * tint[3] + wall_rgb[i] / 255.0 * (1 - tint[3])) * 255));
  // the wall in the room's drawing before the player's Draw or after it; the Draw End after both
  for (bool wall_first : {true, false}) {
    SCOPED_TRACE(wall_first ? "the wall first" : "the player first");
    const Image scene = depth([&] {
      if (wall_first) wall();
      Event(8, 0);
      if (!wall_first) wall();
      Event(8, 73);
    });
    int hidden = 0, tinted = 0, wall_kept = 0, wall_changed = 0, shown = 0, own_kept = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        if (alone.Alpha(x, y) == 0) {
          // beside the wall: the player as it draws itself, the shadow under it included
          shown += own.Alpha(x, y) == 255;
          own_kept += scene.Same(own, x, y);
        } else if (shape.Alpha(x, y) > 0) {
          ++hidden;
          tinted += scene.Is(x, y, over[0], over[1], over[2], 2);
        } else {
          wall_kept += scene.Same(alone, x, y);
          wall_changed += !scene.Same(alone, x, y);
        }
      }
    ASSERT_EQ(alone.Is(8, 32, wall_rgb[0], wall_rgb[1], wall_rgb[2], 2), true) << "the wall as drawn alone";
    EXPECT_GE(hidden, 100) << "the wall hides part of the player";
    EXPECT_GE(shown, 100) << "part of the player beside the wall";
    EXPECT_EQ(tinted, hidden) << "the hidden part in the tint";
    EXPECT_EQ(wall_changed, 0) << "the wall elsewhere as it was";
    EXPECT_GE(wall_kept, 1000);
    EXPECT_EQ(own_kept, 64 * 64 - Where(alone, [&](int x, int y) { return alone.Alpha(x, y) > 0; }).count)
        << "the visible part in its own colours";
  }
  EXPECT_EQ(kfl::real(s.Builtin("gpu_get_zfunc")), 4);
  EXPECT_EQ(kfl::real(s.Builtin("shader_current")), -1);
}

}  // namespace obj_player_pictures_test
