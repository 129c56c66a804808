// The parrot through the running game, drawn for an instance that holds its members: the wing
// beat's phase and easing, the shapes and their colours on a white picture, and the draw state
// it leaves.
#include <gtest/gtest.h>

#include "game/scripts/drawing/DrawingTestSupport.h"

namespace scr_draw_parrot_test {

using drawing_testing::DrawingGame;
using drawing_testing::Picture;
using kfl::Value;

struct Parrot {
  explicit Parrot(DrawingGame& run) : run(run) {
    const Value object = run.s.Builtin("asset_get_index", {containers_testing::S("obj_moveable")});
    id = run.s.Builtin("instance_create_depth", {0.0, 0.0, 0.0, object});
    instance = run.s.Builtin("@@GetInstance@@", {id}).raw()->m_pObj;
    for (const char* name : {"x", "y", "z", "dir", "size", "flap", "fly_rot", "vx", "vy", "vz1", "vz2"}) Set(name, 0);
    Set("image_alpha", 1);
  }
  void Set(const char* name, double value) {
    run.s.Builtin("variable_instance_set", {id, containers_testing::S(name), value});
  }
  double Get(const char* name) {
    return kfl::real(run.s.Builtin("variable_instance_get", {id, containers_testing::S(name)}));
  }
  void Draw() { run.game.Call("kfl_Script_scr_draw_parrot", {}, instance); }
  // Flying left to right gliding, the wings settled: side (0, -1), wing joints 18 px above and
  // below the body, the tips at (100, 68) and (100, 140).
  void Settled(double alpha) {
    Set("x", 100), Set("y", 100), Set("size", 20), Set("image_alpha", alpha);
    Set("vx", 0), Set("vy", -18), Set("vz1", 3), Set("vz2", -4);
  }

  DrawingGame& run;
  Value id;
  ZQObjectBase* instance = nullptr;
};

TEST(Parrot, TheWingBeatAdvancesAndEasesPerCall) {
  DrawingGame run;
  ASSERT_TRUE(run.game.Loaded());
  Parrot parrot(run);
  parrot.Set("size", 20);
  struct Case {
    double flap, before, after;
  } cases[] = {
      {1, 358, 4}, {0.5, 10, 14}, {0, 10, 12}, {2, 0, 6},
      {-1, 0, -2},  // the remainder keeps the dividend's sign
  };
  for (const Case& c : cases) {
    parrot.Set("flap", c.flap);
    parrot.Set("fly_rot", c.before);
    parrot.Draw();
    EXPECT_DOUBLE_EQ(parrot.Get("fly_rot"), c.after) << c.flap;
  }
  // Gliding from rest: each member closes 2.5 % of the way to its target.
  for (const char* name : {"vx", "vy", "vz1", "vz2"}) parrot.Set(name, 0);
  parrot.Set("flap", 0);
  parrot.Draw();
  EXPECT_NEAR(parrot.Get("vx"), 0, 1e-12);
  EXPECT_DOUBLE_EQ(parrot.Get("vy"), -18 * 0.025);
  EXPECT_DOUBLE_EQ(parrot.Get("vz1"), 3 * 0.025);
  EXPECT_DOUBLE_EQ(parrot.Get("vz2"), -4 * 0.025);
  // Beating at phase 0 (354 + 6): the joints aim 0.9 size up, the span 1 - 0.2 cos 30; 7.5 %.
  for (const char* name : {"vx", "vy", "vz1", "vz2"}) parrot.Set(name, 0);
  parrot.Set("flap", 1);
  parrot.Set("fly_rot", 354);
  parrot.Draw();
  EXPECT_NEAR(parrot.Get("vz1"), 20 * 0.9 * 0.075, 1e-6);
  EXPECT_NEAR(parrot.Get("vy"), -20 * 0.85 * (1 - 0.2 * 0.8660254037844386) * 0.075, 1e-6);
}

TEST(Parrot, ShapesInTheirColoursAtTheInstancesAlpha) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  Parrot parrot(run);
  Picture p(s, 200, 200, 16777215);
  struct Case {
    double alpha;
    uint32_t beak, body, tip, band;
  } cases[] = {
      {1, 0x000000, 0x0000FF, 0xFF0000, 0x0000FF},
      // Half transparent over white; the band over the body counts twice.
      {0.5, 0x808080, 0x8080FF, 0xFF8080, 0x4040FF},
  };
  for (const Case& c : cases) {
    parrot.Settled(c.alpha);
    s.Builtin("draw_set_alpha", {0.25});
    s.Builtin("draw_set_colour", {255.0});
    p.Draw([&] { parrot.Draw(); });
    auto near = [&](int x, int y, uint32_t want) {
      const uint32_t got = p.Colour(x, y);
      for (int shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 3)
            << x << "," << y << " alpha " << c.alpha << " got " << std::hex << got;
    };
    near(125, 100, c.beak);  // ahead of the body
    near(85, 102, c.body);   // the body beside the band
    near(100, 62, c.tip);    // the left tip beyond the band's end
    near(100, 146, c.tip);   // the right tip
    near(100, 108, c.band);  // the band over the body
    EXPECT_EQ(p.Colour(100, 40), 0xFFFFFFu);
    EXPECT_EQ(p.Colour(135, 100), 0xFFFFFFu);
    EXPECT_NEAR(kfl::real(s.Builtin("draw_get_alpha")), 0.25, 0.01);
    EXPECT_EQ(kfl::real(s.Builtin("draw_get_colour")), 65535);
  }
  // Size 0: nothing shows, and the phase still moves.
  Parrot none(run);
  p.Draw([&] { none.Draw(); });
  EXPECT_EQ(p.Marks(), "none");
  EXPECT_EQ(none.Get("fly_rot"), 2);
}

}  // namespace scr_draw_parrot_test
