// The 2D lights in the running game: their members and sprites by type, what one draw asks
// draw_sprite_ext for (size, rotation, flicker, alpha), the refused types and times to live,
// and a timed light's half second counted in fixed-clock frames.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/scripts/lighting/LightingTestSupport.h"

namespace Light2D_test {

using kfl::Value;
using lighting_testing::Lighting;
using lighting_testing::SpriteDraws;

class Light2DTest : public Lighting {
 protected:
  Value New(std::vector<Value> args = {}) { return s().New("Light2D", std::move(args)); }
  Value Timed(std::vector<Value> args) { return s().New("Light2DTimed", std::move(args)); }
  double SpriteWidth(double sprite) { return kfl::real(B("sprite_get_width", {kfl::SpriteRef(int32_t(sprite))})); }
  double SpriteHeight(double sprite) { return kfl::real(B("sprite_get_height", {kfl::SpriteRef(int32_t(sprite))})); }
};

TEST_F(Light2DTest, DefaultsAndMembers) {
  const Value l = New();
  EXPECT_EQ(M(l, "type").raw()->m_kind, VALUE_INT64);
  EXPECT_EQ(R(l, "type"), 1);
  EXPECT_EQ(R(l, "strength"), 0.25);
  EXPECT_EQ(R(l, "colour"), 16777215);
  EXPECT_EQ(R(l, "rotation"), 0);
  EXPECT_EQ(R(l, "rotation_speed"), 0);
  EXPECT_FALSE(kfl::truthy(M(l, "is_flickering")));
  EXPECT_FALSE(kfl::truthy(B("struct_exists", {l, S("flicker_scaler")})));
  EXPECT_FALSE(kfl::truthy(B("struct_exists", {l, S("world_position")})));
  EXPECT_EQ(Show(B("instanceof", {M(l, "screen_position")})), Show(S("Vector2")));
  EXPECT_EQ(R(M(l, "screen_position"), "x"), 0);
  EXPECT_EQ(R(M(l, "screen_position"), "y"), 0);
  EXPECT_EQ(kfl::to_int(M(l, "sprite")), kfl::asset::spr_light_glint);
  EXPECT_DOUBLE_EQ(R(l, "radius_convert") * SpriteWidth(kfl::asset::spr_light_glint), 30);
  // The radius itself is not kept.
  EXPECT_FALSE(kfl::truthy(B("struct_exists", {l, S("radius")})));

  // A flickering light starts its scaler in the flicker state (a new Scaler(1, 1) is appeared):
  // flicker() from there goes back and answers false.
  const Value f = New({Value(), Value(), Value(), Value(), Value(), true});
  const Value scaler = M(f, "flicker_scaler");
  ASSERT_FALSE(kfl::is_undefined(scaler));
  EXPECT_EQ(Show(B("instanceof", {scaler})), Show(S("Scaler")));
  EXPECT_FALSE(kfl::truthy(s().Call(scaler, "flicker")));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Light2DTest, SpriteByTypeAndRefusedTypes) {
  struct Case {
    Value type;
    int sprite;  // -1: refused
  };
  const Case cases[] = {{0.0, kfl::asset::spr_light_lighthouse}, {1.0, kfl::asset::spr_light_glint},
                        {2.0, kfl::asset::spr_light_soft},       {kfl::int64(0), kfl::asset::spr_light_lighthouse},
                        {kfl::int64(2), kfl::asset::spr_light_soft}, {3.0, -1},
                        {-1.0, -1},                                  {0.5, -1}};
  for (const Case& c : cases) {
    if (c.sprite < 0) {
      EXPECT_EQ(NewError("Light2D", {c.type}), "ERROR Light: Invalid type provided") << Show(c.type);
      // A bad type is reported before a bad time to live.
      EXPECT_EQ(NewError("Light2DTimed", {c.type, Value(), Value(), Value(), Value(), Value(), Value(), 0.0}),
                "ERROR Light: Invalid type provided")
          << Show(c.type);
      continue;
    }
    const Value l = New({c.type, Value(), Value(), Value(), Value(), Value(), 40.0});
    EXPECT_EQ(kfl::to_int(M(l, "sprite")), c.sprite) << Show(c.type);
    EXPECT_DOUBLE_EQ(R(l, "radius_convert") * SpriteWidth(c.sprite), 80) << Show(c.type);
  }
}

TEST_F(Light2DTest, WhatOneDrawAsksFor) {
  const double glint = kfl::asset::spr_light_glint;
  const double w = SpriteWidth(glint), h = SpriteHeight(glint);
  struct Case {
    const char* name;
    std::vector<Value> args;     // the constructor's
    std::vector<Value> factors;  // draw's
    double width, height, rotation, colour, alpha;
  };
  const Case cases[] = {
      {"defaults", {}, {}, 30, 30 * h / w, 0, 16777215, 0.25},
      {"factors", {}, {2.0, 3.0, 0.5}, 60, 90 * h / w, 0, 16777215, 0.125},
      {"undefined factors", {}, {Value(), Value(), Value()}, 30, 30 * h / w, 0, 16777215, 0.25},
      {"radius, strength, colour", {1.0, 0.8, 255.0, Value(), Value(), false, 50.0}, {1.0, 1.0, 0.5}, 100, 100 * h / w, 0,
       255, 0.4},
      {"turning", {1.0, 0.25, Value(), 30.0, 45.0}, {}, 30, 30 * h / w, 75, 16777215, 0.25},
      {"turning backwards past zero", {1.0, 0.25, Value(), 10.0, -400.0}, {}, 30, 30 * h / w, -30, 16777215, 0.25},
  };
  for (const Case& c : cases) {
    const Value l = New(c.args);
    s().Call(l, "set_screen_position", {12.5, -7.0});
    SpriteDraws draws;
    s().Call(l, "draw", c.factors);
    ASSERT_EQ(draws.seen().size(), 1u) << c.name;
    const SpriteDraws::Draw& d = draws.seen()[0];
    EXPECT_EQ(d[0], glint) << c.name;
    EXPECT_EQ(d[1], 0) << c.name;
    EXPECT_EQ(d[2], 12.5) << c.name;
    EXPECT_EQ(d[3], -7) << c.name;
    EXPECT_NEAR(d[4] * w, c.width, 1e-9) << c.name;
    EXPECT_NEAR(d[5] * h, c.height, 1e-9) << c.name;
    EXPECT_NEAR(d[6], c.rotation, 1e-9) << c.name;
    EXPECT_EQ(d[7], c.colour) << c.name;
    EXPECT_NEAR(d[8], c.alpha, 1e-12) << c.name;
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Light2DTest, RotationAndFlickerAdvanceOncePerDraw) {
  // 10 degrees a draw: back at 0 after 36 draws.
  const Value l = New({1.0, 0.25, Value(), 0.0, 10.0});
  {
    SpriteDraws draws;
    for (int i = 0; i < 36; ++i) s().Call(l, "draw");
    ASSERT_EQ(draws.seen().size(), 36u);
    for (int i = 0; i < 36; ++i) EXPECT_NEAR(draws.seen()[size_t(i)][6], std::fmod(10.0 * (i + 1), 360.0), 1e-9) << i;
  }
  EXPECT_EQ(R(l, "rotation"), 0);

  // A flickering light scales by its scaler after stepping it, once per draw: a twin scaler
  // stepped alongside gives the same scales. The flicker's push follows sin(current_time),
  // nothing at a game clock of 0: half a second of frames first, whatever ran before.
  Step(30);
  const Value f = New({1.0, 0.25, Value(), 0.0, 0.0, true});
  const Value twin = s().New("Scaler", {1.0, 1.0});
  s().Call(twin, "flicker");
  const double convert = R(f, "radius_convert");
  SpriteDraws draws;
  std::vector<double> want_x, want_y;
  for (int i = 0; i < 40; ++i) {
    s().Call(f, "draw", {2.0, 1.0});
    s().Call(twin, "step");
    want_x.push_back(2.0 * R(twin, "xscale") * convert);
    want_y.push_back(R(twin, "yscale") * convert);
  }
  ASSERT_EQ(draws.seen().size(), 40u);
  bool varied = false;
  for (size_t i = 0; i < 40; ++i) {
    EXPECT_DOUBLE_EQ(draws.seen()[i][4], want_x[i]) << i;
    EXPECT_DOUBLE_EQ(draws.seen()[i][5], want_y[i]) << i;
    varied = varied || draws.seen()[i][4] != draws.seen()[0][4] || draws.seen()[i][5] != draws.seen()[0][5];
  }
  EXPECT_TRUE(varied) << "the flicker never changed the size";
}

TEST_F(Light2DTest, WorldPositionIsOneVector) {
  const Value l = New();
  s().Call(l, "set_world_position", {1.0, 2.0, 3.0});
  const Value first = M(l, "world_position");
  EXPECT_EQ(Show(B("instanceof", {first})), Show(S("Vector3")));
  s().Call(l, "set_world_position", {4.0, 5.0, 6.0});
  const Value second = M(l, "world_position");
  EXPECT_TRUE(kfl::eq(first, second));
  EXPECT_EQ(R(second, "x"), 4);
  EXPECT_EQ(R(second, "y"), 5);
  EXPECT_EQ(R(second, "z"), 6);
}

TEST_F(Light2DTest, TimedLights) {
  const char* const kTtl = "ERROR Light2DTimed: Time to live is required and must be a real number greater than 0";
  const Value none;
  struct Case {
    const char* name;
    Value ttl;
  };
  const Case refused[] = {{"zero", 0.0},          {"negative", -1.0},      {"within the epsilon of 0", 0.000005},
                          {"a string", S("0.5")}, {"undefined", Value()},  {"a boolean", true},
                          {"a 64-bit integer", kfl::int64(1)}};
  for (const Case& c : refused)
    EXPECT_EQ(NewError("Light2DTimed", {none, none, none, none, none, none, none, c.ttl}), kTtl) << c.name;
  EXPECT_EQ(NewError("Light2DTimed"), kTtl);

  // Every Light2D member and method, with its own is_time_up.
  const Value t = Timed({2.0, 0.55, 969215.0, Value(), Value(), false, Value(), 0.5});
  EXPECT_EQ(Show(B("instanceof", {t})), Show(S("Light2DTimed")));
  EXPECT_EQ(kfl::to_int(M(t, "sprite")), kfl::asset::spr_light_soft);
  EXPECT_EQ(R(t, "strength"), 0.55);
  EXPECT_EQ(R(t, "colour"), 969215);
  EXPECT_EQ(R(M(t, "timer"), "duration"), 500);
  s().Call(t, "set_world_position", {1.0, 2.0, 3.0});
  EXPECT_EQ(R(M(t, "world_position"), "z"), 3);
  EXPECT_EQ(Show(B("struct_get_names", {B("static_get", {t})})), "[is_time_up]");
  // Sorted: the member table's order follows the name ids, which any new name in the program shifts.
  {
    const Value names = B("struct_get_names", {B("static_get", {New()})});
    B("array_sort", {names, true});
    EXPECT_EQ(Show(names), "[draw,set_screen_position,set_world_position]");
  }  // dropped before frames run, whose collector does not see test values

  // Half a second is 30 frames of the fixed clock, counted from construction. A global keeps
  // the light from the collector while frames run.
  s().SetGlobal("t_light", t);
  int frames = 0;
  while (!kfl::truthy(s().Call(t, "is_time_up")) && frames < 100) {
    Step();
    ++frames;
  }
  EXPECT_EQ(frames, 30);
  Step();
  EXPECT_TRUE(kfl::truthy(s().Call(t, "is_time_up")));
  s().SetGlobal("t_light", Value());
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace Light2D_test
