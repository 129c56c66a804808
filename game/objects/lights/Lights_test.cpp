// The lights in the level: the 3D lights' variables, and the torch and the lighthouse with the
// level's lighting controller, its particle system "fire" and its two types, its path-finding
// grid and the strips' collision world.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "game/objects/props/RecordedBuiltinsTestSupport.h"

namespace lights_test {

using entity_room::S;
using kfl::Value;
namespace asset = kfl::asset;
using recorded_builtins::Recording;

class LightsInLevel : public entity_room::PlacingRoom {
 protected:
  // A torch adds its cylinder to the collision world only while no cached world was loaded; the
  // corner's cells free, the torches' the only obstacles there.
  void SetUp() override {
    PlacingRoom::SetUp();
    s.SetGlobal("colmesh_cache_loaded", false);
    FreeCorner(8);
  }
  std::string Show(const Value& v) { return entity_room::Show(v); }
  // The static lights registered so far, and the last one.
  int StaticLights() { return kfl::to_int(s.Member(s.Global("lighting"), "lights_static_num")); }
  Value LastLight() {
    const Value list = s.Member(s.Global("lighting"), "lights_static");
    return kfl::at(list, kfl::to_int(s.Builtin("array_length", {list})) - 1);
  }
  double L(const Value& light, const char* name) { return kfl::real(s.Member(light, name)); }
  std::vector<double> WorldPosition(const Value& light) {
    const Value p = s.Member(light, "world_position");
    return {L(p, "x"), L(p, "y"), L(p, "z")};
  }
  // A static light's type, strength, colour, rotation, rotation speed and world position
  // (height to single precision), and whether it flickers.
  void ExpectLight(const Value& light, std::vector<double> v, bool flickering) {
    int i = 0;
    for (const char* name : {"type", "strength", "colour", "rotation", "rotation_speed"}) EXPECT_EQ(L(light, name), v[i++]) << name;
    EXPECT_EQ(kfl::truthy(s.Member(light, "is_flickering")), flickering);
    const std::vector<double> at = WorldPosition(light);
    EXPECT_EQ(at[0], v[5]);
    EXPECT_EQ(at[1], v[6]);
    EXPECT_NEAR(at[2], v[7], 1e-5);
  }
  int Shapes() { return kfl::to_int(s.Builtin("ds_list_size", {s.Member(s.Global("room_colmesh"), "shape_list")})); }
  Value LastShape() {
    return s.Builtin("ds_list_find_value", {s.Member(s.Global("room_colmesh"), "shape_list"), double(Shapes() - 1)});
  }
  bool Blocked(double x, double y, double z) {
    return kfl::truthy(s.Call(s.Global("mp_controller"), "position_is_obstacle", {x, y, z, false}));
  }
  bool IsInt64(const Value& v) { return kfl::truthy(s.Builtin("is_int64", {v})); }
  // The centre and the x size of an emitter's region.
  std::vector<double> Region(const Value& emitter) {
    const Value m = s.Member(emitter, "end_mat");
    return {kfl::real(kfl::at(m, 12)), kfl::real(kfl::at(m, 13)), kfl::real(kfl::at(m, 14)), kfl::real(kfl::at(m, 0))};
  }
};

TEST_F(LightsInLevel, PointAndSpotLightsCarryTheValuesTheLightingReads) {
  struct Case {
    int object;
    std::vector<std::pair<const char*, double>> values;
    double type;
  };
  const Case cases[] = {
      {asset::obj_pointlight, {{"z", 16}, {"range", 128}}, 0},
      {asset::obj_spotlight, {{"z", 64}, {"range", 128}, {"cutoff_angle", 45}, {"angle", 0}, {"z_angle", 0}}, 1},
  };
  for (const Case& c : cases) {
    const double id = Place(c.object, 30, 40);
    for (const auto& [name, value] : c.values) EXPECT_EQ(Num(id, name), value) << c.object << " " << name;
    const Value colour = Get(id, "colour");
    EXPECT_TRUE(IsInt64(colour)) << c.object << ": a 64-bit integer";
    EXPECT_EQ(Show(colour), "4294967295") << c.object << ": white in all four bytes, not -1";
    EXPECT_TRUE(IsInt64(Get(id, "light_type"))) << c.object;
    EXPECT_EQ(Num(id, "light_type"), c.type) << c.object;
    EXPECT_EQ(Num(id, "x"), 30);
    EXPECT_TRUE(kfl::truthy(s.Builtin("object_is_ancestor", {double(c.object), double(asset::obj_light_parent)})));
  }
  EXPECT_EQ(Show(Get(Place(asset::obj_light_parent, 0, 0), "colour")), "4294967295");
}

TEST_F(LightsInLevel, TheThreeDLightingReadsPlacedLightsAsTheyStand) {
  Place(asset::obj_pointlight, 30, 40);
  Place(asset::obj_spotlight, 50, 60);
  Place(asset::obj_spotlight, 70, 80, "instances", R"({"z_angle": -90})");
  const Value lighting = s.New("LightingController3D");
  std::vector<std::string> calls;
  {
    Recording r(s, {"shader_set_uniform_f_array"});
    s.Call(lighting, "lighting_shader_set");
    calls = recorded_builtins::Calls();
  }
  s.Builtin("shader_reset");
  auto uploaded = [&](const char* uniform) {
    const std::string head = "shader_set_uniform_f_array " + Show(s.Member(s.Member(lighting, "lighting_uni"), uniform)) + " ";
    for (const std::string& c : calls)
      if (c.rfind(head, 0) == 0) return c.substr(head.size());
    return std::string("(none)");
  };
  auto array = [&](std::vector<Value> v) {
    Value out = s.Builtin("array_create", {double(v.size())});
    for (size_t i = 0; i < v.size(); ++i) s.Builtin("array_set", {out, double(i), v[i]});
    return Show(out);
  };
  // newest first: the downward spot, the spot along +x, the point light
  const Value white = s.New("ColourAlpha", {kfl::int64(4294967295)});
  const Value r = s.Member(white, "r"), g = s.Member(white, "g"), b = s.Member(white, "b");
  EXPECT_EQ(kfl::real(r), kfl::real(s.Member(s.New("ColourAlpha", {16777215.0}), "r"))) << "white";
  EXPECT_EQ(uploaded("light_color"), array({r, g, b, r, g, b, r, g, b}));
  EXPECT_EQ(uploaded("light_position"), array({70.0, 80.0, 64.0, 50.0, 60.0, 64.0, 30.0, 40.0, 16.0}));
  EXPECT_EQ(uploaded("light_range"), array({128.0, 128.0, 128.0}));
  EXPECT_EQ(uploaded("light_is_cone"), array({kfl::int64(1), kfl::int64(1), kfl::int64(0)}));
  const Value cone = s.Builtin("dcos", {45.0});
  EXPECT_NEAR(kfl::real(cone), 0.7071068, 1e-7);
  EXPECT_EQ(uploaded("light_cutoff"), array({cone, cone, s.Builtin("dcos", {360.0})}));
  const Value down = s.Builtin("dsin", {-90.0}), flat = s.Builtin("dcos", {-90.0});
  EXPECT_NEAR(kfl::real(flat), 0, 1e-12);
  EXPECT_EQ(uploaded("light_direction"),
            array({flat, s.Builtin("dsin", {0.0}) * flat, down, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
}

TEST_F(LightsInLevel, ATorchSnapsAndLightsItsTopWithFlamesBelowAndSmokeAbove) {
  const int lights = StaticLights(), shapes = Shapes();
  const double id = Place(asset::obj_torch, 37, 21, "instances", R"({"image_yscale": 3})");
  EXPECT_EQ(Num(id, "x"), 32);
  EXPECT_EQ(Num(id, "y"), 16);
  EXPECT_EQ(Num(id, "image_yscale"), double(1.34f)) << "the room's 3 overwritten";
  const double z0 = Num(id, "z");
  EXPECT_TRUE(z0 >= 0.001 && z0 <= 0.01) << z0;
  const double height = 24 * double(1.34f);
  EXPECT_NEAR(Num(id, "sprite_height"), 32.16, 1e-5);
  EXPECT_TRUE(Blocked(32, 16, 0));
  // its model: a frame of its sprite at the raised height
  const Value model = Get(id, "zmodel");
  EXPECT_EQ(Show(s.Builtin("instanceof", {model})), "ZModelBufferSprite");
  EXPECT_EQ(kfl::real(s.Member(model, "sprite")), asset::spr_torch);
  EXPECT_EQ(kfl::real(kfl::at(s.Member(model, "matrix"), 14)), z0);
  // the cylinder: radius 2, height 32, upright at the torch
  ASSERT_EQ(Shapes(), shapes + 1);
  const Value cylinder = LastShape();
  EXPECT_EQ(Show(s.Builtin("instanceof", {cylinder})), "ColmeshCylinder");
  EXPECT_EQ(L(cylinder, "R"), 2);
  EXPECT_EQ(L(cylinder, "H"), 32);
  // the light at the top
  ASSERT_EQ(StaticLights(), lights + 1);
  const Value light = LastLight();
  ExpectLight(light, {1, 0.35, 5801950, 0, 0, 32, 16, z0 + height}, true);
  const std::vector<double> at = WorldPosition(light);
  EXPECT_NEAR(at[2] - z0, 32.16, 1e-5);
  // smoke 16 above the top, 4 a step over 3 x 3; flames 4 below it and 7 towards -y, 64 a step
  const Value system = s.Call(s.Global("spart_controller"), "get_system", {S("fire")});
  struct Emitter {
    const char* emitter;
    const char* type_member;
    const char* type;
    double x, y, dz, size, shape, rate;
  };
  const Emitter emitters[] = {
      {"pe_smoke", "pt_smoke", "smoke_fire_grow", 32, 16, 48.16, 3, 3, 4},
      {"pe_fire", "pt_fire", "flames", 32, 9, 28.16, 1, 2, 64},
  };
  for (const Emitter& e : emitters) {
    const Value emitter = Get(id, e.emitter);
    EXPECT_EQ(Show(s.Builtin("instanceof", {emitter})), "SpartEmitter") << e.emitter;
    EXPECT_EQ(Show(Get(id, e.type_member)), Show(s.Call(s.Global("spart_controller"), "get_parttype", {S(e.type)})))
        << e.emitter;
    EXPECT_EQ(Show(s.Member(emitter, "part_type")), Show(Get(id, e.type_member))) << e.emitter;
    EXPECT_EQ(kfl::real(s.Member(emitter, "particles_per_step")), e.rate) << e.emitter;
    EXPECT_TRUE(kfl::truthy(s.Member(emitter, "is_dynamic"))) << e.emitter;
    EXPECT_EQ(kfl::real(s.Member(emitter, "shape")), e.shape) << e.emitter;
    EXPECT_EQ(kfl::real(s.Member(emitter, "distribution")), 1) << e.emitter;
    const std::vector<double> r = Region(emitter);
    EXPECT_EQ(r[0], e.x) << e.emitter;
    EXPECT_EQ(r[1], e.y) << e.emitter;
    EXPECT_NEAR(r[2] - z0, e.dz, 1e-5) << e.emitter;
    EXPECT_NEAR(r[3], e.size, 1e-9) << e.emitter;
    EXPECT_EQ(Show(s.Member(emitter, "part_system")), Show(system)) << e.emitter;
  }
  // the emitters stream on after the instance has gone
  const Value fire = Get(id, "pe_fire");
  s.Builtin("instance_destroy", {id});
  ASSERT_TRUE(g.Game().Step());
  EXPECT_EQ(kfl::real(s.Member(fire, "particles_per_step")), 64);
}

TEST_F(LightsInLevel, ATorchsGridCylinderAndFramesFollowItsPlacement) {
  // is_obstacle false: snapped all the same, no cell blocked
  const double free = Place(asset::obj_torch, 53, 21, "instances", R"({"is_obstacle": false})");
  EXPECT_EQ(Num(free, "x"), 48);
  EXPECT_FALSE(Blocked(48, 16, 0));
  // on "instances_1": the obstacle at the height before the layer's was added, the rest above
  const int shapes = Shapes();
  const double high = Place(asset::obj_torch, 85, 21, "instances_1");
  const double z = Num(high, "z");
  EXPECT_TRUE(z >= 16.001 && z <= 16.01) << z;
  EXPECT_TRUE(Blocked(80, 16, 0)) << "layer 0";
  EXPECT_FALSE(Blocked(80, 16, 16)) << "layer 1";
  EXPECT_EQ(kfl::real(s.Member(LastShape(), "z")), z);
  EXPECT_NEAR(WorldPosition(LastLight())[2], z + 32.16, 1e-5);
  EXPECT_EQ(Shapes(), shapes + 1);
  // a cached collision mesh: no cylinder, the light and the emitters as usual
  s.SetGlobal("colmesh_cache_loaded", true);
  const int lights = StaticLights();
  const double cached = Place(asset::obj_torch, 100, 100);
  EXPECT_EQ(Shapes(), shapes + 1);
  EXPECT_EQ(StaticLights(), lights + 1);
  EXPECT_TRUE(Blocked(96, 96, 0));
  EXPECT_EQ(Show(s.Builtin("instanceof", {Get(cached, "pe_fire")})), "SpartEmitter");
  s.SetGlobal("colmesh_cache_loaded", false);
  // torches of one sprite show random frames
  std::set<double> frames;
  for (int i = 0; i < 40; ++i) frames.insert(kfl::real(s.Member(Get(Place(asset::obj_torch, 8, 8), "zmodel"), "subimg")));
  EXPECT_EQ(frames, (std::set<double>{0, 1, 2, 3}));
}

TEST_F(LightsInLevel, TheLighthouseShowsFrameZeroAndTurnsItsLightHighUp) {
  const int lights = StaticLights(), shapes = Shapes();
  for (int i = 0; i < 12; ++i) {
    const double id = Place(asset::obj_lighthouse, 37, 21, "instances_0", R"({"image_yscale": 2})");
    EXPECT_EQ(Num(id, "x"), 37) << "not snapped";
    EXPECT_EQ(Num(id, "y"), 21);
    EXPECT_EQ(Num(id, "image_yscale"), double(1.34f));
    const Value model = Get(id, "zmodel");
    EXPECT_EQ(kfl::real(s.Member(model, "sprite")), asset::spr_lighthouse);
    EXPECT_EQ(kfl::real(s.Member(model, "subimg")), 0);
    ExpectLight(LastLight(), {0, 0.6, 65535, 0, 2, 37, 21, Num(id, "z") + 96 * double(1.34f) * 0.82}, false);
  }
  EXPECT_EQ(StaticLights(), lights + 12);
  EXPECT_EQ(Shapes(), shapes) << "no shape";
  EXPECT_FALSE(Blocked(32, 16, 0)) << "no grid cell";
}

}  // namespace lights_test
