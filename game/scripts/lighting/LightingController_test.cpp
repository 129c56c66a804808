// The day-night lighting controller in the running game, with the game camera started on a
// 1920 x 1080 display: the colour keys blended by the time of day, the refused lights, the
// timed lights leaving in the frame they expire, static and object lights painted into the
// light surface (read back), the uniforms the grading draw uploads, and clear and cleanup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/scripts/drawing/DrawingTestSupport.h"
#include "game/scripts/lighting/LightingTestSupport.h"

namespace LightingController_test {

using kfl::Value;
using lighting_testing::Lighting;
using lighting_testing::SpriteDraws;

// The level controller's keys: r, g, b, con, sat, brt, popstr, popthres.
constexpr double kKeys[12][8] = {
    {30, 120, 225, 0.6, 1, -0.2, 0.8, 0.65},   {30, 120, 225, 0.6, 1, -0.2, 0.85, 0.65},
    {40, 125, 215, 0.65, 0.9, -0.2, 0.7, 0.65}, {40, 125, 215, 0.7, 0.9, -0.2, 0.7, 0.7},
    {80, 80, 185, 0.8, 0.6, -0.15, 0.2, 0.8},   {128, 128, 128, 1, 1, 0.03, 0.04, 1},
    {128, 128, 128, 1.2, 0.85, 0.02, 0, 1},     {128, 128, 128, 1, 1, 0, 0, 1},
    {145, 120, 90, 1.1, 0.75, 0, 0, 1},         {145, 120, 90, 1.1, 0.75, 0, 0, 1},
    {150, 60, 190, 1.25, 0.7, -0.05, -0.5, 0.6}, {80, 80, 185, 0.8, 0.6, -0.15, 0.2, 0.8},
};

class LitLevel : public Lighting {
 protected:
  static void SetUpTestSuite() {
    StartGame({"-displaysize", "1920x1080"});
    time_testing::GameStructs& g = run->s;
    const Value camera = g.New("Camera");
    g.SetGlobal("camera", camera);
    g.Builtin("window_set_fullscreen", {true});
    g.Call(camera, "room_start");
    g.Call(camera, "level_start");
    ASSERT_TRUE(run->game.Step(3));
  }
  void SetUp() override {
    Lighting::SetUp();
    // The game keeps its controller in a global: the collector's root while frames run.
    s().SetGlobal("lighting", s().New("LightingController"));
  }
  void TearDown() override {
    s().Call(L(), "cleanup");
    s().SetGlobal("lighting", Value());
    Lighting::TearDown();
  }
  Value L() { return s().Global("lighting"); }
  Value Call(const char* method, std::vector<Value> args = {}) { return s().Call(L(), method, std::move(args)); }
  std::string Error(const char* method, std::vector<Value> args = {}) { return s().Error(L(), method, std::move(args)); }
  Value Camera() { return s().Global("camera"); }
  double CamX() { return R(M(Camera(), "position"), "x"); }
  double CamY() { return R(M(Camera(), "position"), "y"); }
  std::pair<double, double> Screen(double x, double y, double z) {
    const Value p = s().Call(Camera(), "world_to_screen", {x, y, z});
    return {R(p, "x"), R(p, "y")};
  }
  Value Light(std::vector<Value> args = {}) { return s().New("Light2D", std::move(args)); }
  Value Timed(double colour, double ttl) {
    return s().New("Light2DTimed", {1.0, 0.5, colour, Value(), Value(), false, Value(), ttl});
  }
  void AddKeys(int n = 12) {
    for (int k = 0; k < n; ++k) {
      std::vector<Value> args;
      for (double v : kKeys[k]) args.push_back(v);
      Call("add_key_time", args);
    }
  }
  std::vector<double> Array(const char* member) {
    const Value a = M(L(), member);
    std::vector<double> out;
    for (int i = 0; i < kfl::to_int(B("array_length", {a})); ++i) out.push_back(kfl::real(kfl::at(a, i)));
    return out;
  }

  // The light surface read back: its red channel, row by row.
  struct LightPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> red;
    int At(double x, double y) const {
      const int xi = int(std::floor(x)), yi = int(std::floor(y));
      return xi < 0 || yi < 0 || xi >= width || yi >= height ? -1 : red[size_t(yi) * size_t(width) + size_t(xi)];
    }
  };
  LightPicture ReadLights() {
    LightPicture out;
    const Value surface = M(L(), "lights_surface");
    out.width = kfl::to_int(B("surface_get_width", {surface}));
    out.height = kfl::to_int(B("surface_get_height", {surface}));
    const std::vector<uint8_t> bytes = drawing_testing::SurfaceBytes(s(), surface);
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) out.red.push_back(bytes[i]);
    return out;
  }
};

// ---------------------------------------------------------------- colour keys

TEST_F(LitLevel, KeysBlendByTimeOfDay) {
  AddKeys();
  EXPECT_EQ(R(L(), "number_colours"), 12);
  const Value k0 = kfl::at(M(L(), "colours"), 0);
  EXPECT_EQ(kfl::real(B("struct_names_count", {k0})), 8);
  EXPECT_DOUBLE_EQ(R(k0, "r"), 30.0 / 255);
  EXPECT_DOUBLE_EQ(R(k0, "g"), 120.0 / 255);
  EXPECT_DOUBLE_EQ(R(k0, "b"), 225.0 / 255);
  EXPECT_EQ(R(k0, "popstr"), 0.8);
  struct Case {
    double t;
    int i, j;
    double amount;
  };
  const Case cases[] = {{0.55, 6, 7, 0.6}, {0.95, 11, 0, 0.4}, {0.5, 6, 7, 0},     {0, 0, 1, 0},
                        {1, 11, 0, 1},     {0.25, 3, 4, 0},    {0.999, 11, 0, 0.988}, {0.1, 1, 2, 0.2}};
  for (const Case& c : cases) {
    Call("update_time_of_day", {c.t});
    const std::vector<double> colour = Array("colour_mix"), grading = Array("con_sat_brt_mix");
    ASSERT_EQ(colour.size(), 3u) << c.t;
    ASSERT_EQ(grading.size(), 5u) << c.t;
    auto lerp = [&](int m) { return kKeys[c.i][m] + (kKeys[c.j][m] - kKeys[c.i][m]) * c.amount; };
    for (int m = 0; m < 3; ++m) EXPECT_NEAR(colour[size_t(m)], lerp(m) / 255, 1e-9) << c.t << " channel " << m;
    for (int m = 0; m < 5; ++m) EXPECT_NEAR(grading[size_t(m)], lerp(m + 3), 1e-9) << c.t << " value " << m;
  }
  // 0 and 1 give key 0 exactly, 0.5 key 6.
  for (double t : {0.0, 1.0, 0.5}) {
    Call("update_time_of_day", {t});
    const int k = t == 0.5 ? 6 : 0;
    EXPECT_EQ(Array("con_sat_brt_mix"), (std::vector<double>{kKeys[k][3], kKeys[k][4], kKeys[k][5], kKeys[k][6], kKeys[k][7]}))
        << t;
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LitLevel, OneKeyOrNone) {
  // No key: the blend divides by nothing (a runtime error, fatal in the game).
  Call("update_time_of_day", {0.5});
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("unable to mod by 0"), std::string::npos) << errors.front();
  errors.clear();

  // One key (with a member left out: undefined) gives its own values at every time.
  Call("add_key_time", {51.0, 102.0, 153.0, 1.5, 0.5, 0.1, 0.3});
  EXPECT_TRUE(kfl::is_undefined(M(kfl::at(M(L(), "colours"), 0), "popthres")));
  EXPECT_EQ(R(L(), "number_colours"), 1);
  Call("clear");
  Call("add_key_time", {51.0, 102.0, 153.0, 1.5, 0.5, 0.1, 0.3, 0.9});
  for (double t : {0.0, 0.3, 0.5, 0.99, 1.0}) {
    Call("update_time_of_day", {t});
    const std::vector<double> colour = Array("colour_mix");
    ASSERT_EQ(colour.size(), 3u);
    EXPECT_DOUBLE_EQ(colour[0], 0.2) << t;
    EXPECT_DOUBLE_EQ(colour[1], 0.4) << t;
    EXPECT_DOUBLE_EQ(colour[2], 0.6) << t;
    EXPECT_EQ(Array("con_sat_brt_mix"), (std::vector<double>{1.5, 0.5, 0.1, 0.3, 0.9})) << t;
  }
  // After clear the keys are gone again.
  Call("clear");
  EXPECT_TRUE(errors.empty()) << errors.front();
  Call("update_time_of_day", {0.5});
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("unable to mod by 0"), std::string::npos) << errors.front();
}

// ---------------------------------------------------------------- refused lights

TEST_F(LitLevel, RefusedLightsAreNotStored) {
  const Value plain = Light();
  const Value timed = Timed(255, 1);
  struct Case {
    const char* method;
    Value light;
    std::string error;
  };
  const std::string timed_text = "ERROR LightingController.add_light_timed: Invalid timed light provided: ";
  const std::string static_text = "ERROR LightingController.add_light_static: Invalid light provided: ";
  const Case cases[] = {
      {"add_light_timed", plain, timed_text + Show(B("string", {plain}))},
      {"add_light_timed", 5.0, timed_text + "5"},
      {"add_light_timed", S("Light2DTimed"), timed_text + "Light2DTimed"},
      {"add_light_timed", Value(), timed_text + "undefined"},
      {"add_light_static", 3.0, static_text + "3"},
      {"add_light_static", S("torch"), static_text + "torch"},
      {"add_light_static", Value(), static_text + "undefined"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Error(c.method, {c.light, 1.0, 2.0, 3.0}), c.error) << c.method;
  }
  EXPECT_EQ(R(L(), "lights_timed_num"), 0);
  EXPECT_EQ(R(L(), "lights_static_num"), 0);
  EXPECT_EQ(Show(M(L(), "lights_timed")), "[]");
  EXPECT_EQ(Show(M(L(), "lights_static")), "[]");
  EXPECT_FALSE(kfl::truthy(B("struct_exists", {plain, S("world_position")})));

  // Accepted: a timed light where a static one goes, and the timed one where it belongs.
  Call("add_light_static", {timed, 1.0, 2.0, 3.0});
  Call("add_light_timed", {timed, 4.0, 5.0, 6.0});
  EXPECT_EQ(R(L(), "lights_static_num"), 1);
  EXPECT_EQ(R(L(), "lights_timed_num"), 1);
  EXPECT_EQ(R(M(timed, "world_position"), "x"), 4);

  const std::string object_text = "ERROR LightingController.add_light_object: Provided object instance does not exist";
  for (const Value& object : {Value(-1.0), Value(100000.0), Value(-4.0)})
    EXPECT_EQ(Error("add_light_object", {object, plain}), object_text) << Show(object);
  EXPECT_EQ(kfl::real(B("ds_map_size", {M(L(), "lights_obj_map")})), 0);

  // A class given a second light: the warning once, the newer light kept.
  const Value demon = kfl::asset::obj_demon;
  const Value second = Light({2.0});
  Call("add_light_object", {demon, plain});
  EXPECT_TRUE(logged.empty());
  Call("add_light_object", {demon, second});
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "WARNING LightingController.add_light_object: Provided object was already a light source\n");
  EXPECT_TRUE(kfl::eq(B("ds_map_find_value", {M(L(), "lights_obj_map"), demon}), second));
  EXPECT_EQ(kfl::real(B("ds_map_size", {M(L(), "lights_obj_map")})), 1);
}

// ---------------------------------------------------------------- the light lists

TEST_F(LitLevel, TimedLightsLeaveInTheFrameTheyExpire) {
  // P and C live on; A and B, next to each other, expire in the same frame.
  const double p = 1, a = 2, b = 3, c = 4, forever = 5;
  for (auto [colour, ttl] : {std::pair{p, 10.0}, std::pair{a, 0.05}, std::pair{b, 0.05}, std::pair{c, 10.0}})
    Call("add_light_timed", {Timed(colour, ttl), CamX(), CamY(), 0.0});
  // A timed light added as a static one is never asked whether its time is up.
  Call("add_light_static", {Timed(forever, 0.05), CamX(), CamY(), 0.0});
  auto colours = [&] {
    SpriteDraws draws;
    Call("predraw");
    std::vector<double> seen;
    for (const auto& d : draws.seen()) seen.push_back(d[7]);
    return seen;
  };
  EXPECT_EQ(colours(), (std::vector<double>{forever, p, a, b, c}));
  Step(3);  // 50 ms of the fixed clock: A and B are up
  EXPECT_EQ(colours(), (std::vector<double>{forever, p, c}));
  EXPECT_EQ(R(L(), "lights_timed_num"), 2);
  EXPECT_EQ(kfl::real(B("array_length", {M(L(), "lights_timed")})), 2);
  EXPECT_EQ(colours(), (std::vector<double>{forever, p, c}));

  // Half a second: drawn in each of the first 29 frames after it was made, gone in the 30th.
  Call("clear");
  Call("add_light_timed", {Timed(7, 0.5), CamX(), CamY(), 0.0});
  int drawn = 0;
  for (int frame = 1; frame <= 32; ++frame) {
    Step();
    if (colours() == std::vector<double>{7}) ++drawn;
  }
  EXPECT_EQ(drawn, 29);
  EXPECT_EQ(R(L(), "lights_timed_num"), 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LitLevel, StaticLightIsLitWhereTheCameraShowsIt) {
  const double wx = CamX() + 100, wy = CamY() + 60, wz = 0;
  Call("add_light_static", {Light({1.0, 1.0, 16777215.0, 0.0, 0.0, false, 20.0}), wx, wy, wz});
  Call("predraw");
  EXPECT_EQ(Show(B("surface_get_target")), "-1");  // the target popped
  const auto [sx, sy] = Screen(wx, wy, wz);
  const LightPicture lights = ReadLights();
  // The size of the application surface, which the camera made the window's.
  EXPECT_EQ(lights.width, 1920);
  EXPECT_EQ(lights.height, 1080);
  EXPECT_GT(lights.At(sx, sy), 128) << sx << ", " << sy;
  // Every lit pixel lies within the light's radius of that point.
  int lit = 0, stray = 0;
  for (int y = 0; y < lights.height; ++y)
    for (int x = 0; x < lights.width; ++x)
      if (lights.red[size_t(y) * size_t(lights.width) + size_t(x)] > 0) {
        ++lit;
        if (std::hypot(x + 0.5 - sx, y + 0.5 - sy) > 21.5) ++stray;
      }
  EXPECT_GT(lit, 200);
  EXPECT_EQ(stray, 0);
  EXPECT_EQ(lights.At(sx + 60, sy), 0);
  EXPECT_EQ(lights.At(5, 5), 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LitLevel, ObjectLightsAtEachInstance) {
  // A class that stands where it is put: a demon now walks through the actor base's Step.
  const Value node = kfl::asset::obj_map_node;
  const Value light = Light({1.0, 1.0, 16777215.0, 0.0, 0.0, false, 15.0});
  Call("add_light_object", {node, light});
  // A class without instances lights nothing.
  Call("add_light_object", {kfl::asset::obj_spawner_portal, Light({1.0, 1.0, 255.0})});
  struct Instance {
    double dx, dy, z, bx, by, alpha;
    double factor_x, factor_y;  // max(floor(base scale), 1)
  };
  const Instance instances[] = {{-300, 0, 0, 3, 3, 1, 3, 3}, {0, 0, 0, 0.5, 0.5, 1, 1, 1}, {300, 100, 10, 1.9, 2, 0.25, 1, 2}};
  // Not drawn: only the lights are looked at.
  for (const Instance& i : instances)
    Make("obj_map_node", CamX() + i.dx, CamY() + i.dy,
         {{"z", i.z}, {"scaler", s().New("Scaler", {i.bx, i.by})}, {"image_alpha", i.alpha}, {"visible", 0.0}});
  Step();

  // What each instance asks of the one light: its own place, scale and alpha (at a zoom of 2).
  {
    SpriteDraws draws;
    Call("predraw", {2.0});
    ASSERT_EQ(draws.seen().size(), 3u);
    const double convert = R(light, "radius_convert");
    for (const Instance& i : instances) {
      const auto [sx, sy] = Screen(CamX() + i.dx, CamY() + i.dy, i.z);
      const auto d = std::find_if(draws.seen().begin(), draws.seen().end(),
                                  [&](const SpriteDraws::Draw& e) { return std::abs(e[2] - sx) < 1e-6 && std::abs(e[3] - sy) < 1e-6; });
      ASSERT_NE(d, draws.seen().end()) << i.dx;
      EXPECT_DOUBLE_EQ((*d)[4], i.factor_x * 2 * convert) << i.dx;
      EXPECT_DOUBLE_EQ((*d)[5], i.factor_y * 2 * convert) << i.dx;
      EXPECT_DOUBLE_EQ((*d)[8], i.alpha) << i.dx;
    }
  }

  // The light surface at a zoom of 1: three spots, the first three times as wide as the
  // second, the third (1.9 floored to 1) as narrow and a quarter as bright.
  Call("predraw", {1.0});
  const LightPicture lights = ReadLights();
  const auto [ax, ay] = Screen(CamX() - 300, CamY(), 0);
  const auto [bx, by] = Screen(CamX(), CamY(), 0);
  const auto [cx, cy] = Screen(CamX() + 300, CamY() + 100, 10);
  EXPECT_GT(lights.At(ax, ay), 128);
  EXPECT_GT(lights.At(bx, by), 128);
  EXPECT_GT(lights.At(cx, cy), 0);
  EXPECT_NEAR(lights.At(cx, cy), lights.At(bx, by) / 4.0, 6);
  EXPECT_GT(lights.At(ax + 30, ay), 0);
  EXPECT_EQ(lights.At(bx + 30, by), 0);
  EXPECT_EQ(lights.At(cx + 22, cy), 0);
  int stray = 0;
  for (int y = 0; y < lights.height; ++y)
    for (int x = 0; x < lights.width; ++x)
      if (lights.red[size_t(y) * size_t(lights.width) + size_t(x)] > 0) {
        const double px = x + 0.5, py = y + 0.5;
        const bool near = std::hypot(px - ax, py - ay) < 46.5 || std::hypot(px - bx, py - by) < 16.5 ||
                          std::hypot(px - cx, py - cy) < 31.5;
        if (!near) ++stray;
      }
  EXPECT_EQ(stray, 0);

  // Without instances, no spot.
  for (double id : made) B("instance_destroy", {id});
  made.clear();
  Step();
  Call("predraw");
  const LightPicture dark = ReadLights();
  EXPECT_EQ(std::count_if(dark.red.begin(), dark.red.end(), [](uint8_t r) { return r > 0; }), 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// ---------------------------------------------------------------- drawing, clear, cleanup

TEST_F(LitLevel, DrawUploadsTheMixAndTheLightTexture) {
  // Before any blend the mix is -1, which the upload refuses.
  Call("predraw");
  Call("draw");
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("Illegal argument type"), std::string::npos) << errors.front();
  B("shader_reset");
  errors.clear();

  AddKeys();
  Call("update_time_of_day", {0.55});
  Call("predraw");
  EXPECT_TRUE(kfl::eq(M(L(), "lights_texture"), B("surface_get_texture", {M(L(), "lights_surface")})));
  Call("draw");
  EXPECT_EQ(Show(B("shader_current")), "-1");
  const std::vector<double> colour = Uniform("sh_grading", "u_col", 3);
  const std::vector<double> mix = Array("colour_mix");
  ASSERT_EQ(colour.size(), 3u);
  for (size_t m = 0; m < 3; ++m) EXPECT_FLOAT_EQ(float(colour[m]), float(mix[m])) << m;
  // Five floats, 16 bytes apart on the CPU side.
  const std::vector<double> grading = Uniform("sh_grading", "u_con_sat_brt", 17);
  const std::vector<double> want = Array("con_sat_brt_mix");
  ASSERT_EQ(grading.size(), 17u);
  for (size_t m = 0; m < 5; ++m) EXPECT_FLOAT_EQ(float(grading[m * 4]), float(want[m])) << m;
  EXPECT_GE(R(L(), "u_lights"), 0);
  EXPECT_GE(R(L(), "u_col"), 0);
  EXPECT_GE(R(L(), "u_con_sat_brt"), 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LitLevel, ClearForgetsAndCleanupDestroysOnce) {
  AddKeys(3);
  Call("add_light_static", {Light(), 0.0, 0.0, 0.0});
  Call("add_light_timed", {Timed(255, 5), 0.0, 0.0, 0.0});
  Call("add_light_object", {kfl::asset::obj_demon, Light()});
  Call("update_time_of_day", {0.2});
  Call("predraw");
  const Value surface = M(L(), "lights_surface");
  const Value texture = M(L(), "lights_texture");
  ASSERT_TRUE(kfl::truthy(B("surface_exists", {surface})));
  Call("clear");
  EXPECT_FALSE(kfl::truthy(B("surface_exists", {surface})));
  for (const char* list : {"lights_static", "lights_timed", "colours"}) EXPECT_EQ(Show(M(L(), list)), "[]") << list;
  for (const char* count : {"lights_static_num", "lights_timed_num", "number_colours"}) EXPECT_EQ(R(L(), count), 0) << count;
  EXPECT_EQ(kfl::real(B("ds_map_size", {M(L(), "lights_obj_map")})), 0);
  // Kept: the last mix, the texture and the surface's number.
  EXPECT_EQ(Array("colour_mix").size(), 3u);
  EXPECT_TRUE(kfl::eq(M(L(), "lights_texture"), texture));
  EXPECT_TRUE(kfl::eq(M(L(), "lights_surface"), surface));
  // The next predraw makes a new surface.
  Call("predraw");
  EXPECT_TRUE(kfl::truthy(B("surface_exists", {M(L(), "lights_surface")})));

  const Value map = M(L(), "lights_obj_map");
  Call("cleanup");
  EXPECT_FALSE(kfl::truthy(B("ds_exists", {map, 1.0})));
  EXPECT_FALSE(kfl::truthy(B("surface_exists", {M(L(), "lights_surface")})));
  // A second cleanup reaches no map, not even one that took the destroyed map's number since.
  const Value other = B("ds_map_create");
  B("ds_map_add", {other, S("k"), 1.0});
  Call("cleanup");
  EXPECT_TRUE(kfl::truthy(B("ds_exists", {other, 1.0})));
  EXPECT_EQ(kfl::real(B("ds_map_size", {other})), 1);
  B("ds_map_destroy", {other});
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace LightingController_test
