// The level controller in the game as built: the boot room's services, then the level room.
// Its Create's end state (globals, members, HUD, layers, collision world, states), the two
// particle registries and the three makers, the breath callbacks, the first frames' Step, the
// lit window at four times of day, and the teardown: Room End, Clean Up and Destroy leave
// nothing behind, so restarts begin alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/objects/controllers/ControllerRunTestSupport.h"
#include "game/testing/Pictures.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/vertex/VertexBuffer.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "script/ScriptCall.h"
#include "testing/TestPhases.h"
#include "testing/MesaDrivers.h"

namespace obj_level_controller_test {

using controller_testing::BootedGame;
using controller_testing::Count;
using controller_testing::LogFromStart;
using controller_testing::SaveArea;
using kfl::Value;
namespace asset = kfl::asset;

std::string Show(const Value& v) { return BootedGame::Show(v); }
Value S(const char* text) { return containers_testing::S(text); }

// The names of a struct's members, as a set.
std::set<std::string> Names(BootedGame& g, const Value& s) {
  std::set<std::string> names;
  const Value list = g.S().Builtin("variable_struct_get_names", {s});
  const int n = static_cast<int>(kfl::real(g.S().Builtin("array_length", {list})));
  for (int i = 0; i < n; ++i) names.insert(Show(g.S().Builtin("array_get", {list, double(i)})));
  return names;
}

// What the test's callbacks saw: "<what> <argument>".
std::vector<std::string>& Seen() {
  static std::vector<std::string> seen;
  return seen;
}
// A player's actor_take_damage_type(type): the type noted.
KFL_FN(kfl_Script_t_level_take_damage) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Seen().push_back(Show(Value(a[0])));
  return f.ret();
}

// A system's step(), noted.
KFL_FN(kfl_Script_t_level_system_step) {
  kfl::Frame f(code, self, other, result);
  Seen().push_back("step");
  return f.ret();
}

// The opening's end here: the level enters "cutscene" without a timeline.
KFL_FN(kfl_Script_t_level_opening_done) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.global("level_states"_v), "set_state"_v, "cutscene"_s);
  return f.ret();
}

Value Method(ScriptFunction function) {
  Value out;
  MakeMethodValue(out.raw(), function, nullptr);
  return out;
}

// The game booted, then taken to the level room for one frame: one run for the whole suite
// (a level start is the slow part), the tests in their order.
class Level : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Start(true); }
  void SetUp() override { kf_testing::RequireTheStepBefore(); }
  // With a damaged cache file the start builds the world and writes it over; without, it reads
  // the shared one.
  static void Start(bool damaged_cache) {
    area = new SaveArea;
    if (damaged_cache) {
      std::filesystem::create_directories(area->File("islands"));
      area->Write("islands/island2-0910.cm", std::string("ColMesh v4\0placeholder", 22));
    } else {
      area->AddLevelCache();
    }
    log = new LogFromStart;
    game = new BootedGame(*area);
    ASSERT_TRUE(game->Game().Loaded());
    // The level room with its controller alone: the room's actors and spawners have no events
    // of their own yet (a static actor's Step places the model its child's Create makes).
    game->S().Builtin("room_instance_clear", {double(asset::rm_island)});
    game->S().Builtin("room_instance_add", {double(asset::rm_island), 0.0, 0.0, asset::obj_level_controller});
    game->S().Builtin("room_goto", {double(asset::rm_island)});
    ASSERT_TRUE(game->Game().Step(1));
    RemovePlayers();
    // The opening's end would play the intro (the level's states' own tests), whose skeleton
    // is an enemy this room does not have the base of: the opening ends in "cutscene" alone
    game->S().SetMember(game->S().Member(game->Global("gui"), "transition"), "func_transition_after",
                        Method(kfl_Script_t_level_opening_done));
  }
  static void TearDownTestSuite() {
    delete game;
    delete log;
    delete area;
    game = nullptr;
  }
  // The room's player has no events of its own yet, so none of the members that the lighting
  // reads of a lit instance: it goes before a frame is drawn.
  static void RemovePlayers() { game->S().Builtin("instance_destroy", {asset::obj_player}); }
  Value Member(const char* name) { return g.InstanceMember("obj_level_controller", name); }
  ZQObjectBase* Controller() {
    const std::vector<ZQObjectBase*> list = g.Game().Instances("obj_level_controller");
    return list.size() == 1 ? list[0] : nullptr;
  }
  // A local function of the Create, run with the controller as self.
  Value Local(const char* name, std::vector<Value> args) {
    std::vector<RValue> raw;
    for (Value& v : args) {
      raw.push_back(*v.raw());
      RValue_SetUndefined(v.raw());
    }
    const std::string full = std::string("kfl_Script_") + name + "_kfl_Object_obj_level_controller_Create_0";
    CHeldValue out = g.Game().Call(full.c_str(), raw, Controller());
    return Value::Adopt(*out.Get());
  }
  Value Type(const char* name) { return g.Call("spart_controller", "get_parttype", {S(name)}); }
  double Real(const Value& object, const char* member) { return kfl::real(g.S().Member(object, member)); }
  double Elem(const Value& object, const char* member, int i) {
    return kfl::real(g.S().Builtin("array_get", {g.S().Member(object, member), double(i)}));
  }

  static SaveArea* area;
  static LogFromStart* log;
  static BootedGame* game;
  BootedGame& g = *game;
};
SaveArea* Level::area = nullptr;
LogFromStart* Level::log = nullptr;
BootedGame* Level::game = nullptr;

TEST_F(Level, CreateBuildsTheLevelOnTheGamesOwnData) {
  ASSERT_NE(Controller(), nullptr);
  EXPECT_EQ(Count("INFO scr_construct_filename: Constructed file name: islands/island2-0910.cm"), 1);
  EXPECT_EQ(Show(Member("cm_filename")), "islands/island2-0910.cm");
  EXPECT_EQ(Show(Member("wave_number")), "1");
  // The Create's -1 is replaced in the same frame by the Room Start's two batches
  for (const char* batch : {"rbuff_scene", "rbuff_trees"})
    EXPECT_TRUE(kfl::truthy(g.S().Builtin("is_struct", {Member(batch)}))) << batch;
  EXPECT_EQ(Show(g.Global("colmesh_cache_loaded")), "false");
  for (const char* method : {"try_spawn_x", "get_debug_text", "try_start_wave"})
    EXPECT_TRUE(kfl::truthy(g.S().Builtin("is_method", {Member(method)}))) << method;

  // The collision world: the island mesh and the sea floor, filed in regions of 100
  const Value colmesh = g.Global("room_colmesh");
  EXPECT_EQ(Real(colmesh, "region_size"), 100);
  const Value sea = g.Call("room_colmesh", "cast_ray_ext", {8.0, 8.0, 100.0, 8.0, 8.0, -100.0});
  ASSERT_TRUE(kfl::truthy(g.S().Member(sea, "is_hit"))) << "the sea floor";
  EXPECT_NEAR(Real(sea, "z"), Real(g.Global("island"), "seafloor_level"), 1e-6);
  const Value land = g.Call("room_colmesh", "cast_ray_ext", {1216.0, 1008.0, 500.0, 1216.0, 1008.0, -100.0});
  ASSERT_TRUE(kfl::truthy(g.S().Member(land, "is_hit"))) << "the island under the start";
  EXPECT_GT(Real(land, "z"), Real(g.Global("island"), "seafloor_level"));

  // The states: all eight, none entered
  const Value states = g.Global("level_states");
  EXPECT_EQ(Names(g, g.S().Member(states, "states")),
            (std::set<std::string>{"running", "cutscene", "gameover", "paused"}));
  EXPECT_EQ(Names(g, g.S().Member(states, "substates")), (std::set<std::string>{"sunrise", "sunset", "day", "night"}));
  EXPECT_TRUE(kfl::is_undefined(g.S().Member(states, "state_name")));
  EXPECT_TRUE(kfl::is_undefined(g.S().Member(states, "substate_name")));

  // The X-mark timer is made but never started
  const Value ts = Member("ts_create_x");
  EXPECT_TRUE(kfl::truthy(g.S().Builtin("time_source_exists", {ts})));
  // Its period is 240 frames: 300 frames later a started one would have fired
  ASSERT_TRUE(g.Game().Step(300));
  EXPECT_EQ(Show(g.S().Builtin("time_source_get_reps_completed", {ts})), "0") << "it never fired";

  // The HUD
  EXPECT_EQ(Show(g.Call("gui", "get_active_scene_name")), "scene_hud");
  const Value scene = g.S().Member(g.Of("gui", "scenes"), "scene_hud");
  for (const char* e : {"hearts", "coins", "ammo", "kills", "clock", "notifications"})
    EXPECT_FALSE(kfl::truthy(g.S().Call(scene, "is_gui_element_disabled", {S(e)}))) << e;
  for (const char* e : {"bubbles", "cursor"})
    EXPECT_TRUE(kfl::truthy(g.S().Call(scene, "is_gui_element_disabled", {S(e)}))) << e;
  const Value ammo = g.S().Call(scene, "get_gui_element", {S("ammo")});
  EXPECT_TRUE(std::isinf(kfl::real(g.S().Call(g.S().Member(ammo, "stat"), "get"))));
  EXPECT_TRUE(kfl::eq(g.S().Call(scene, "get_gui_element", {S("clock")}), g.Global("clock")));
  EXPECT_TRUE(kfl::eq(g.S().Call(scene, "get_gui_element", {S("cursor"), true}), g.Global("cursor")));
  EXPECT_TRUE(kfl::eq(g.S().Member(g.S().Call(scene, "get_gui_element", {S("hearts")}), "stat"), g.Of("stats", "hp")));

  // The layers
  struct Layer {
    const char* name;
    double depth;
  } layers[] = {{"instances", 0}, {"instances_0", 0}, {"instances_1", 16}, {"instances_2", 32}, {"instances_3", 48}};
  for (const Layer& l : layers)
    EXPECT_EQ(kfl::real(g.S().Builtin("layer_get_depth", {g.S().Builtin("layer_get_id", {S(l.name)})})), l.depth)
        << l.name;
  EXPECT_FALSE(kfl::truthy(g.S().Builtin("layer_get_visible", {g.S().Builtin("layer_get_id", {S("bg_island")})})));
  for (const char* l : {"instances", "meta"})
    EXPECT_TRUE(kfl::truthy(g.S().Builtin("layer_get_visible", {g.S().Builtin("layer_get_id", {S(l)})}))) << l;
}

// Every type and system the level's users ask for by name, and the engine types by key.
TEST_F(Level, BothParticleRegistriesHoldExactlyTheirTypesAndSystems) {
  const std::set<std::string> types = {
      "smoke_fire_shrink", "smoke_fire_grow", "smoke_debris_shrink", "smoke_debris_grow", "smoke_debris_shrink_alt",
      "smoke_debris_grow_alt", "dust", "dust_small", "dust_small_grow", "flames", "flames_small", "z",
      "scorch_marks", "smoke_explosion_shrink", "smoke_explosion_grow", "debris", "bone", "sparkle", "heart",
      "collectible_bomb", "collectible_beachball", "coin", "ground_chunks", "water_ripple", "confetti_red",
      "confetti_blue", "confetti_orange", "confetti_gold"};
  ASSERT_EQ(types.size(), 28u);
  EXPECT_EQ(Names(g, g.Of("spart_controller", "parttype_map")), types);
  EXPECT_EQ(Names(g, g.Of("spart_controller", "system_map")),
            (std::set<std::string>{"fire", "explosion", "general", "confetti"}));
  // What the enemies, projectiles and collectibles name
  for (const char* used : {"ground_chunks", "bone", "sparkle", "coin", "collectible_bomb", "collectible_beachball",
                           "flames_small", "smoke_fire_grow", "scorch_marks", "smoke_explosion_grow", "debris",
                           "confetti_red", "confetti_gold", "confetti_orange", "confetti_blue"})
    EXPECT_FALSE(kfl::is_undefined(Type(used))) << used;

  for (int key = 1; key <= 8; ++key)
    EXPECT_TRUE(kfl::truthy(g.S().Builtin("part_type_exists", {g.Call("part_controller", "get_part_type", {double(key)})})))
        << key;
  const Value ground = g.Call("part_controller", "get_part_system", {1.0});
  EXPECT_EQ(Show(g.S().Member(ground, "name")), "ground");
  for (double key : {2.0, 3.0}) EXPECT_TRUE(kfl::eq(g.Call("part_controller", "get_part_system", {key}), ground));
  EXPECT_EQ(Names(g, g.Of("part_controller", "ps_map")), (std::set<std::string>{"1", "2", "3"}));

  // Secondary particles: the bomb pickup trails small flames, pickups burst into five
  // sparkles, each growing smoke or dust ends in one of its shrinking twin
  const Value bomb = Type("collectible_bomb");
  EXPECT_TRUE(kfl::eq(g.S().Member(bomb, "step_type"), Type("flames_small")));
  EXPECT_EQ(Real(bomb, "step_number"), 24);
  for (const char* pickup : {"collectible_bomb", "collectible_beachball", "coin"}) {
    EXPECT_TRUE(kfl::eq(g.S().Member(Type(pickup), "death_type"), Type("sparkle"))) << pickup;
    EXPECT_EQ(Real(Type(pickup), "death_number"), 5) << pickup;
  }
  struct Twin {
    const char* grow;
    const char* shrink;
  } twins[] = {{"smoke_fire_grow", "smoke_fire_shrink"},
               {"smoke_debris_grow", "smoke_debris_shrink"},
               {"smoke_debris_grow_alt", "smoke_debris_shrink_alt"},
               {"dust_small_grow", "dust_small"},
               {"smoke_explosion_grow", "smoke_explosion_shrink"}};
  for (const Twin& t : twins) {
    EXPECT_TRUE(kfl::eq(g.S().Member(Type(t.grow), "death_type"), Type(t.shrink))) << t.grow;
    EXPECT_EQ(Real(Type(t.grow), "death_number"), 1) << t.grow;
  }
  for (const char* plain : {"smoke_fire_shrink", "dust", "flames", "debris", "heart", "confetti_red"})
    EXPECT_EQ(Real(Type(plain), "death_number"), 0) << plain;
  EXPECT_TRUE(kfl::truthy(g.S().Member(Type("water_ripple"), "mesh_enabled")));
}

TEST_F(Level, TheMakersSizeByTheSpriteAndPassTheColourAsGiven) {
  // A sprite 32 wide: sizes 32, 32, -8 / 1.45, 0.175 and the clamp 4 to 32; flags left out
  const Value dial = asset::spr_clock_dial;
  ASSERT_EQ(kfl::real(g.S().Builtin("sprite_get_width", {dial})), 32);
  const Value pt = Local("create_collectible_parttype", {S("t_pickup"), dial, Type("sparkle")});
  const double sizes[] = {32, 32, -8 / 1.45, 0.175};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(Elem(pt, "sizes", i), sizes[i], 1e-9) << i;
  EXPECT_EQ(Elem(pt, "size_clamp", 0), 4);
  EXPECT_EQ(Elem(pt, "size_clamp", 1), 32);
  EXPECT_EQ(Elem(pt, "life", 0), 1.45);
  EXPECT_EQ(Elem(pt, "life", 1), 1.45);
  EXPECT_TRUE(kfl::eq(g.S().Member(pt, "death_type"), Type("sparkle")));
  EXPECT_TRUE(kfl::eq(Type("t_pickup"), pt)) << "registered under its name";
  // A sprite 1 wide keeps an eighth as the clamp's minimum (0.1 stays the floor below 0.8)
  const Value bar = asset::spr_bar;
  ASSERT_EQ(kfl::real(g.S().Builtin("sprite_get_width", {bar})), 1);
  const Value thin = Local("create_collectible_parttype", {S("t_thin"), bar, Type("sparkle"), true, true});
  EXPECT_EQ(Elem(thin, "size_clamp", 0), 0.125);
  EXPECT_EQ(Elem(thin, "size_clamp", 1), 1);

  // The confetti maker without a colour: set_colour meets undefined first and keeps no key
  const Value plain = Local("create_confetti_parttype", {S("t_confetti")});
  EXPECT_EQ(Real(plain, "colour_type"), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Elem(plain, "colour", i), 1) << i;
  const Value red = Type("confetti_red");
  EXPECT_EQ(Real(red, "colour_type"), 2);
  EXPECT_NEAR(Elem(red, "colour", 0), 0xC0 / 255.0, 1e-9);
  EXPECT_EQ(Elem(red, "colour", 3), 1);
  EXPECT_EQ(Elem(red, "colour", 7), 0);
  for (const char* t : {"t_pickup", "t_thin", "t_confetti"}) g.Call("spart_controller", "destroy_parttype", {S(t)});
}

// Before any state of play exists (the opening's intro has entered the stand-in "cutscene",
// whose step does nothing), every frame steps the GPU particles and lights the world by the
// clock: keys 1, 4, 7 and 10 at the fractions 0, 0.25, 0.5 and 0.75 of the day.
TEST_F(Level, StepDrivesTheParticlesAndTheLightFromTheFirstFrame) {
  ASSERT_EQ(Show(g.S().Member(g.Global("level_states"), "state_name")), "cutscene");
  const Value general = g.Call("spart_controller", "get_system", {S("general")});
  const Value step = g.S().Member(general, "step");
  g.S().SetMember(general, "step", Method(kfl_Script_t_level_system_step));
  Seen().clear();
  ASSERT_TRUE(g.Game().Step(3));
  EXPECT_EQ(Seen(), (std::vector<std::string>{"step", "step", "step"}));
  g.S().SetMember(general, "step", step);

  struct Case {
    double fraction;
    double r, g, b;
  } cases[] = {{0, 30, 120, 225}, {0.25, 40, 125, 215}, {0.5, 128, 128, 128}, {0.75, 145, 120, 90}};
  for (const Case& c : cases) {
    // get_time_norm is the elapsed time over 240 s
    g.S().SetMember(g.Global("clock"), "elapsed_time", c.fraction * 240);
    ASSERT_TRUE(g.Game().Step(1));
    const Value mix = g.Of("lighting", "colour_mix");
    const double rgb[] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(kfl::real(g.S().Builtin("array_get", {mix, double(i)})) * 255, rgb[i], 0.5)
          << c.fraction << " channel " << i;
  }
}

TEST_F(Level, TheBreathCallbacksHurtEveryPlayerPopAndHide) {
  Seen().clear();
  Local("breath_take_damage", {});
  EXPECT_TRUE(Seen().empty()) << "no player, nothing";
  std::vector<std::string> expected;
  std::vector<double> players;
  for (int i = 0; i < 3; ++i)
    players.push_back(kfl::real(
        g.S().Builtin("instance_create_depth", {0.0, 0.0, 0.0, asset::obj_player})));
  for (double id : players)
    g.S().Builtin("variable_instance_set", {id, S("actor_take_damage_type"), Method(kfl_Script_t_level_take_damage)});
  Local("breath_take_damage", {});
  for (size_t i = 0; i < players.size(); ++i) expected.push_back("5");
  EXPECT_EQ(Seen(), expected);
  RemovePlayers();

  // Four pops are four plays of the pop sound, overlapping
  const Value sounds = g.Global("sound_controller");
  g.S().Builtin("variable_instance_set", {sounds, S("is_sfx_disabled"), false});
  g.S().Builtin("audio_group_load", {1.0});
  for (int i = 0; i < 600 && !kfl::truthy(g.S().Builtin("audio_group_is_loaded", {1.0})); ++i)
    ASSERT_TRUE(g.Game().Step(1));
  const Value pop = asset::snd_pop;
  const double before = kfl::real(g.S().Builtin("audio_play_sound", {pop, 1.0, false}));
  for (int i = 0; i < 4; ++i) Local("breath_pop", {});
  const double after = kfl::real(g.S().Builtin("audio_play_sound", {pop, 1.0, false}));
  EXPECT_EQ(after - before, 5) << "four voices between the two";
  g.S().Builtin("audio_stop_all");

  g.Call("gui", "enable_scene_element", {S("scene_hud"), S("bubbles")});
  const Value scene = g.S().Member(g.Of("gui", "scenes"), "scene_hud");
  ASSERT_FALSE(kfl::truthy(g.S().Call(scene, "is_gui_element_disabled", {S("bubbles")})));
  Local("breath_refilled", {});
  EXPECT_TRUE(kfl::truthy(g.S().Call(scene, "is_gui_element_disabled", {S("bubbles")})));
}

// What a level start holds: counts that must not grow from one start to the next.
struct Held {
  int lights, keys, vertex_buffers, surfaces, time_sources, ds, part_systems, meshes;
  bool operator==(const Held&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Held& h) {
  return o << h.lights << " lights, " << h.keys << " keys, " << h.vertex_buffers << " vertex buffers, " << h.surfaces
           << " surfaces, " << h.time_sources << " time sources, " << h.ds << " ds, " << h.part_systems << " systems, "
           << h.meshes << " collision meshes";
}

// The restarts on a run of their own: each start fills the grid, bakes and loads its batches.
// The world is the shared cache's: its making is the fixture's own suite's.
class LevelRestarts : public Level {
 protected:
  static void SetUpTestSuite() { Start(false); }
};

TEST_F(LevelRestarts, EachRestartBeginsCleanAtHourZero) {
  auto count = [&](const char* exists, std::vector<Value> more, int up_to) {
    int n = 0;
    for (int i = 0; i < up_to; ++i) {
      std::vector<Value> args = {double(i)};
      args.insert(args.end(), more.begin(), more.end());
      n += kfl::truthy(g.S().Builtin(exists, args));
    }
    return n;
  };
  auto held = [&] {
    Held h;
    h.lights = static_cast<int>(kfl::real(g.S().Builtin("ds_map_size", {g.Of("lighting", "lights_obj_map")})));
    h.keys = static_cast<int>(kfl::real(g.Of("lighting", "number_colours")));
    h.vertex_buffers = 0;
    for (int32_t i = 0; i < VertexBuffer_Count(); ++i) h.vertex_buffers += VertexBuffer_Get(kVertexBufferFirst + i) != nullptr;
    h.surfaces = count("surface_exists", {}, 256);
    h.time_sources = static_cast<int>(
        kfl::real(g.S().Builtin("array_length", {g.S().Builtin("time_source_get_children", {1.0})})));
    h.ds = 0;
    for (double type : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) h.ds += count("ds_exists", {type}, 512);
    h.part_systems = count("part_system_exists", {}, 64);
    h.meshes = static_cast<int>(kfl::real(g.S().Builtin("ds_map_size", {g.Global("ColMeshMeshMap")})));
    return h;
  };
  // 300 s of play, three nights, a wave later and the pause's scene active
  g.S().SetMember(g.Global("clock"), "elapsed_time", 300.0);
  g.CallOf("clock", "days", "set", {3.0});
  g.SetInstanceMember("obj_level_controller", "wave_number", 4.0);
  std::vector<Held> starts;
  for (int restart = 0; restart < 2; ++restart) {
    // What this start made, to see the room's end take it apart
    const Value old_timer = Member("ts_create_x");
    const Value old_hud = g.S().Member(g.Of("gui", "scenes"), "scene_hud");
    const Value old_island = g.Global("island");
    g.S().Builtin("room_restart");
    ASSERT_TRUE(g.Game().Step(1));
    RemovePlayers();
    ASSERT_TRUE(g.Game().Step(1));
    EXPECT_FALSE(kfl::truthy(g.S().Builtin("time_source_exists", {old_timer}))) << "Clean Up destroyed it";
    EXPECT_FALSE(kfl::eq(g.S().Member(g.Of("gui", "scenes"), "scene_hud"), old_hud)) << "added again";
    EXPECT_FALSE(kfl::eq(g.Global("island"), old_island));
    EXPECT_EQ(Show(Member("wave_number")), "1");
    EXPECT_EQ(Show(g.Call("clock", "get_time")), "0");
    EXPECT_LT(kfl::real(g.Of("clock", "elapsed_time")), 0.1);
    EXPECT_EQ(Show(g.Call("clock", "get_days")), "0");
    EXPECT_EQ(Show(g.Call("gui", "get_active_scene_name")), "scene_hud");
    starts.push_back(held());
    EXPECT_EQ(starts.back().lights, 4);
    EXPECT_EQ(starts.back().keys, 12);
  }
  EXPECT_EQ(starts[0], starts[1]);

  // The clock counts only while the HUD is the active scene (and no cutscene holds the GUI:
  // this suite's opening ends in one)
  g.Call("gui", "set_cinematic_state", {false});
  g.Call("gui", "set_scene_active", {S("scene_paused")});
  const double paused_at = kfl::real(g.Of("clock", "elapsed_time"));
  ASSERT_TRUE(g.Game().Step(30));
  EXPECT_EQ(kfl::real(g.Of("clock", "elapsed_time")), paused_at);
  g.Call("gui", "set_scene_active", {S("scene_hud")});
  ASSERT_TRUE(g.Game().Step(30));
  EXPECT_GT(kfl::real(g.Of("clock", "elapsed_time")), paused_at);
}

// Destroying the controller stops its running X-mark timer and destroys it.
TEST_F(Level, DestroyStopsTheTimerAndCleanUpDestroysIt) {
  const Value ts = Member("ts_create_x");
  g.S().Builtin("time_source_start", {ts});
  ASSERT_TRUE(g.Game().Step(1));
  g.S().Builtin("instance_destroy", {asset::obj_level_controller});
  EXPECT_FALSE(kfl::truthy(g.S().Builtin("time_source_exists", {ts})));
  EXPECT_TRUE(g.Game().Instances("obj_level_controller").empty());
}

// The lit frame as the window shows it on the OpenGL device, headless, in a 1280 x 720 window:
// the level room with its controller alone at noon, midnight, early morning and evening (dusk, as
// the sun goes down).
// Against noon's grey key the night keys darken the frame and tint it blue, the evening key warms
// it. Night reads as night: at midnight almost no pixel of the sea has a channel at 255, and the
// sea and the sand are darker than at dusk. The four frames of noon, dusk, midnight and sunrise
// go beside the data file. A run of its own: on the device the shared suite's restarts would take
// twice as long.
TEST(LevelPicture, TheWindowsMeanColourFollowsTheTimeOfDay) {
  SaveArea area;
  area.AddLevelCache();  // the lit frame, not the world's making
  BootedGame g(area, {"-realgraphics", "-displaysize", "1707x960"});
  ASSERT_TRUE(g.Game().Loaded());
  g.S().Builtin("room_instance_clear", {double(asset::rm_island)});
  g.S().Builtin("room_instance_add", {double(asset::rm_island), 0.0, 0.0, asset::obj_level_controller});
  g.S().Builtin("room_goto", {double(asset::rm_island)});
  ASSERT_TRUE(g.Game().Step(1));
  g.S().Builtin("instance_destroy", {asset::obj_player});
  ASSERT_TRUE(g.Game().Step(45));  // past the opening transition, which covers the screen
  const int w = int(kfl::real(g.S().Builtin("window_get_width")));
  const int h = int(kfl::real(g.S().Builtin("window_get_height")));
  ASSERT_EQ(w, 1280);
  ASSERT_EQ(h, 720);
  struct Mean {
    double r, g, b;
    double Luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
    double Share(double c) const { return c / (r + g + b); }
  };
  auto frame = [&](double fraction) {
    g.S().SetMember(g.Global("clock"), "elapsed_time", fraction * 240);
    EXPECT_TRUE(g.Game().Step(1));
    std::vector<uint8_t> shown = pictures::Screen(w, h).rgba;
    EXPECT_EQ(shown.size(), size_t(w) * size_t(h) * 4);
    return shown;
  };
  // The mean colour of the pixels `where` picks (all of them without it).
  auto mean = [](const std::vector<uint8_t>& shown, const std::vector<bool>* where = nullptr) {
    Mean m{0, 0, 0};
    double n = 0;
    for (size_t i = 0; i + 3 < shown.size(); i += 4)
      if (!where || (*where)[i / 4]) m.r += shown[i], m.g += shown[i + 1], m.b += shown[i + 2], ++n;
    n = std::max(1.0, n);
    return Mean{m.r / n, m.g / n, m.b / n};
  };
  const std::vector<uint8_t> noon_frame = frame(0.5), midnight_frame = frame(0), dusk_frame = frame(0.75),
                             sunrise_frame = frame(0.3);
  const Mean noon = mean(noon_frame), midnight = mean(midnight_frame), morning = mean(frame(0.25)),
             evening = mean(dusk_frame);
  ASSERT_GT(noon.Luma(), 20) << "the level is drawn";
  for (const auto& [what, m] : {std::pair{"midnight", midnight}, std::pair{"early morning", morning}}) {
    EXPECT_LT(m.Luma(), noon.Luma() * 0.8) << what;
    EXPECT_GT(m.Share(m.b), noon.Share(noon.b) + 0.05) << what;
  }
  EXPECT_GT(evening.Share(evening.r), noon.Share(noon.r) + 0.03) << "evening";
  EXPECT_LT(evening.Share(evening.b), noon.Share(noon.b) - 0.02) << "evening";
  // The sea (blue well above red) and the sand (red and green well above blue), told apart at noon.
  std::vector<bool> sea(size_t(w) * size_t(h)), sand(sea.size());
  size_t sea_n = 0, sea_clipped = 0;
  for (size_t i = 0; i < sea.size(); ++i) {
    const uint8_t* p = &noon_frame[i * 4];
    sea[i] = p[2] > p[0] + 40 && p[2] >= p[1];
    sand[i] = p[0] > p[2] + 40 && p[1] > p[2] + 20;
    if (!sea[i]) continue;
    ++sea_n;
    const uint8_t* q = &midnight_frame[i * 4];
    sea_clipped += q[0] == 255 || q[1] == 255 || q[2] == 255;
  }
  ASSERT_GT(sea_n, sea.size() / 10) << "the sea is in the picture";
  EXPECT_LT(double(sea_clipped), 0.001 * double(sea_n)) << "sea pixels with a channel at 255 at midnight";
  EXPECT_LT(mean(midnight_frame, &sea).Luma(), mean(dusk_frame, &sea).Luma()) << "the sea darker at midnight than at dusk";
  if (std::count(sand.begin(), sand.end(), true) > 0) {
    EXPECT_LT(mean(midnight_frame, &sand).Luma(), mean(dusk_frame, &sand).Luma()) << "and the sand";
  }
  const std::filesystem::path beside = std::filesystem::path(KF_CONTACT_SHEET).parent_path();
  for (const auto& [name, shown] : {std::pair{"noon", &noon_frame}, {"dusk", &dusk_frame}, {"midnight", &midnight_frame},
                                    {"sunrise", &sunrise_frame}}) {
    pictures::Image{w, h, *shown}.WritePng((beside / (std::string("day_cycle_") + name + ".png")).string());
  }
  std::cout << "mean colour: noon " << noon.r << " " << noon.g << " " << noon.b << ", midnight " << midnight.r << " "
            << midnight.g << " " << midnight.b << ", morning " << morning.r << " " << morning.g << " " << morning.b
            << ", evening " << evening.r << " " << evening.g << " " << evening.b << "; sea clipped at midnight "
            << sea_clipped << " of " << sea_n << "\n";
}

}  // namespace obj_level_controller_test
