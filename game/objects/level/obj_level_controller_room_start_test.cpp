// The level controller's Room Start in the game as built. With the controller alone in the level
// room: the probes on a small world of squares (a table of worlds whose regions start on and off
// the probes' heights), the two empty batches and the loaded pipeline, the opening transition and
// the trees' "time". With the island's own placements: the baked scenery, the props' lines, the
// cache file and a second start over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/objects/controllers/ControllerRunTestSupport.h"
#include "game/testing/GameFile.h"
#include "graphics/shader/Shader.h"
#include "os/Timing.h"
#include "runner/datafile/DataFile.h"
#include "script/ScriptCall.h"
#include "testing/TestPhases.h"

namespace obj_level_controller_room_start_test {

using controller_testing::BootedGame;
using controller_testing::Count;
using controller_testing::Lines;
using controller_testing::LogFromStart;
using controller_testing::SaveArea;
using kfl::Value;
namespace asset = kfl::asset;

std::string Show(const Value& v) { return BootedGame::Show(v); }
Value S(const char* text) { return containers_testing::S(text); }

const char* const kCache = "islands/island2-0910.cm";
const char* const kDigest = "islands/island2-0910.cm.digest";
const char* const kModel = "islands/island2.obj";

// The game booted and taken to the level room; `alone` clears the room's placements first, so
// the controller is its only instance. Sound effects are off as the title's START leaves them.
struct LevelRun {
  // `cached`: a damaged cache file (its bytes in Placeholder()) stands in the save area before
  // the start, which replaces it.
  // A start with the island's placements boots the game with the tests' own objects, so that the
  // island room's probe reads it (rm_island_test.cpp).
  // `model`: the island's model in the save area, where it stands in for the game's own.
  LevelRun(bool alone, bool cached, const std::string& model = "")
      : area(Cached(cached, model)), game(*area, {}, alone ? std::string(KF_GAME_BOOT_DATA) : game_file::LevelData()) {
    EXPECT_TRUE(game.Game().Loaded());
    game.S().Builtin("variable_instance_set", {game.Global("sound_controller"), S("is_sfx_disabled"), true});
    if (alone) {
      game.S().Builtin("room_instance_clear", {double(asset::rm_island)});
      game.S().Builtin("room_instance_add",
                       {double(asset::rm_island), 0.0, 0.0, asset::obj_level_controller});
    } else {
      WithoutActors();
    }
    Start();
  }
  // The placed actors (the player and the static actors) have no events of their own yet: their
  // records leave the room's copy, the others keep their layers and pre-create code. The parrots
  // go with the player: a parrot's Create looks for the player it goes after and raises its
  // error without one.
  static void WithoutActors() {
    std::vector<RoomInstanceRecord>& placed = DataFile_MutableGame().rooms[size_t(asset::rm_island)].instances;
    placed.erase(std::remove_if(placed.begin(), placed.end(),
                                [](const RoomInstanceRecord& r) {
                                  return r.object == asset::obj_player || r.object == asset::obj_parrot ||
                                         r.object == asset::obj_shopkeeper || r.object == asset::obj_pot;
                                }),
                 placed.end());
  }
  // The room's player has no events of its own yet: it goes before a frame is drawn.
  void RemovePlayers() { game.S().Builtin("instance_destroy", {asset::obj_player}); }
  ZQObjectBase* Controller() {
    const std::vector<ZQObjectBase*> list = game.Game().Instances("obj_level_controller");
    return list.size() == 1 ? list[0] : nullptr;
  }
  Value Member(const char* name) { return game.InstanceMember("obj_level_controller", name); }
  bool SoundEffectsOff() {
    return kfl::truthy(game.S().Builtin("variable_instance_get", {game.Global("sound_controller"), S("is_sfx_disabled")}));
  }
  // The Room Start event once more, with the controller as self.
  void RoomStart() { game.S().Builtin("event_perform", {7.0, 4.0}, Controller()); }
  // Layer 0 of the grid a row at a time: H blocked, S soft only, . free.
  std::vector<std::string> Grid(const Value& mp, int cols, int rows) {
    std::vector<std::string> out;
    for (int j = 0; j < rows; ++j) {
      std::string row;
      for (int i = 0; i < cols; ++i) {
        const bool hard = kfl::truthy(game.S().Call(mp, "cell_is_obstacle", {double(i), double(j), 0.0, false}));
        const bool soft = kfl::truthy(game.S().Call(mp, "cell_is_obstacle", {double(i), double(j), 0.0, true}));
        row += hard ? 'H' : (soft ? 'S' : '.');
      }
      out.push_back(row);
    }
    return out;
  }

  static std::string Placeholder() { return std::string("ColMesh v4\0placeholder", 22); }
  static std::unique_ptr<SaveArea> Cached(bool cached, const std::string& model) {
    auto a = std::make_unique<SaveArea>();
    std::filesystem::create_directories(a->File("islands"));
    if (cached) a->Write(kCache, Placeholder());
    if (!model.empty()) a->Write(kModel, model);
    return a;
  }
  // The level room once more: its Create and its Room Start.
  void Start() {
    Lines().clear();
    game.S().Builtin("room_goto", {double(asset::rm_island)});
    EXPECT_TRUE(game.Game().Step(1));
    RemovePlayers();
  }

  std::unique_ptr<SaveArea> area;
  LogFromStart log;
  BootedGame game;
};

// ---------------------------------------------------------------- the controller alone

// The renderer's model_add_static as the test sees it: "<batch> <model>" noted, then the real one.
KFL_FN(kfl_Script_t_room_start_add_static) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("array_push"_b, f.global("t_added"_v),
                  kfl::Value(a[1]) + " "_s + f.builtin("string"_b, f.builtin("ptr"_b, a[0])));
  f.call(f.builtin("method"_b, f.self_value(), f.global("t_real_add_static"_v)), a[0], a[1]);
  return f.ret();
}

class RoomStartAlone : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run = new LevelRun(true, true); }
  void SetUp() override { kf_testing::RequireTheStepBefore(); }
  static void TearDownTestSuite() {
    delete run;
    run = nullptr;
  }
  static LevelRun* run;
  LevelRun& r = *run;
  BootedGame& g = run->game;
};
LevelRun* RoomStartAlone::run = nullptr;

// First, while the frames are still the opening's own.
TEST_F(RoomStartAlone, TheOpeningSwitchesSoundOnAndPlaysTheIntroOnlyWhenTransitionFourEnds) {
  const Value transition = g.Of("gui", "transition");
  EXPECT_EQ(Show(g.S().Member(transition, "transition_type")), "4");
  EXPECT_EQ(Show(g.Of("gui", "state")), "4");
  int frames = 0;
  while (kfl::real(g.S().Member(transition, "transition_state")) != 0 && frames < 200) {
    // Room Start and every frame of the transition: effects still off, no state entered
    EXPECT_TRUE(r.SoundEffectsOff()) << "frame " << frames;
    EXPECT_TRUE(kfl::is_undefined(g.Of("level_states", "state_name"))) << "frame " << frames;
    ASSERT_TRUE(g.Game().Step(1));
    ++frames;
  }
  // The radius grows by 0.03 from 0 to 1.1, then the next update calls back and goes idle
  EXPECT_EQ(frames, 38);
  EXPECT_FALSE(r.SoundEffectsOff());
  EXPECT_EQ(Show(g.Of("level_states", "state_name")), "cutscene");
}

TEST_F(RoomStartAlone, ARoomWithoutSceneryMakesBothBatchesEmptyAndLoadsThePipeline) {
  const Value renderer = g.Global("renderer");
  EXPECT_TRUE(kfl::truthy(g.S().Member(renderer, "is_loaded")));
  const Value batches = g.S().Member(renderer, "renderbuffers");
  ASSERT_EQ(kfl::real(g.S().Builtin("array_length", {batches})), 2);
  const Value scene = r.Member("rbuff_scene"), trees = r.Member("rbuff_trees");
  std::set<std::string> held;
  for (int i = 0; i < 2; ++i) {
    const Value b = g.S().Builtin("array_get", {batches, double(i)});
    held.insert(kfl::eq(b, scene) ? "scene" : (kfl::eq(b, trees) ? "trees" : "other"));
    EXPECT_EQ(kfl::real(g.S().Builtin("vertex_get_number", {g.S().Member(b, "vertex_buffer")})), 0);
    EXPECT_EQ(Show(g.S().Member(b, "buffer")), "-1") << "the bytes went into the frozen buffer";
  }
  EXPECT_EQ(held, (std::set<std::string>{"scene", "trees"}));
  EXPECT_EQ(kfl::real(g.S().Member(scene, "shader")), asset::sh_world);
  EXPECT_TRUE(kfl::is_undefined(g.S().Member(scene, "uniform_function")));
  EXPECT_EQ(kfl::real(g.S().Member(trees, "shader")), asset::sh_trees);
  EXPECT_TRUE(kfl::truthy(g.S().Builtin("is_method", {g.S().Member(trees, "uniform_function")})));
  for (const std::string& l : Lines()) EXPECT_EQ(l.find("Adding zmodel"), std::string::npos) << l;
}

TEST_F(RoomStartAlone, ABatchMadeAfterTheStartIsRefused) {
  EXPECT_EQ(g.S().Error(g.Global("renderer"), "render_buffer_create", {S("buffer_late"), S("texgroup_level")}),
            "ERROR in Renderer.render_buffer_create: The pipeline is already loaded, you cannot create a new RenderBuffer!");
}

TEST_F(RoomStartAlone, TheTreesTimeIsTheClockTimesSixTenThousandthsEachDraw) {
  Shader* shader = Shader_Get(asset::sh_trees);
  ASSERT_NE(shader, nullptr);
  const int uniform = Shader_GetUniformIndex(shader, "time");
  ASSERT_GE(uniform, 0);
  for (int frames : {1, 30}) {
    ASSERT_TRUE(g.Game().Step(frames));
    g.S().Builtin("shader_set", {double(asset::sh_trees)});
    g.S().Call(r.Member("rbuff_trees"), "uniform_function");
    g.S().Builtin("shader_reset");
    const uint8_t* p = Shader_PeekUniform(shader, uniform, nullptr);
    ASSERT_NE(p, nullptr);
    float time = 0;
    std::memcpy(&time, p, sizeof time);
    const double now = double(GameClock_Now() / 1000);
    ASSERT_GT(now, 0);
    EXPECT_FLOAT_EQ(time, float(now * 0.0006)) << "after " << frames << " more frames";
  }
}

// The probes on worlds of 16-unit squares over a 5 x 4-cell grid whose island is 70 wide (the
// fifth column partly outside) and 64 high. Cell (0, 0) has only a square 20 below the ground,
// cell (2, 1) a second one 10 below; cell (3, 3) a prop blocked before the start; one more
// square far away sets the world's height range, and so its regions' origin.
TEST_F(RoomStartAlone, TheProbesBlockSoftenOrFreeEachCell) {
  struct Case {
    const char* what;
    double far_z;  // the far square's height: origin_z is the mean of its and -20
  } cases[] = {
      {"regions off both probes' starts (origin 10)", 40},
      {"the first probe starting on a region boundary (origin 1)", 22},
      {"the second probe starting on a region boundary (origin -1)", 18},
  };
  const Value real_island_w = g.Of("island", "width"), real_island_h = g.Of("island", "height");
  const Value real_mp = g.Global("mp_controller"), real_mesh = g.Global("room_colmesh");
  const Value real_renderer = g.Global("renderer"), real_cache = g.Global("colmesh_cache_loaded");
  const Value scene = r.Member("rbuff_scene"), trees = r.Member("rbuff_trees");
  for (const Case& c : cases) {
    const Value mesh = g.S().New("Colmesh");
    auto square = [&](double x0, double y0, double z) {
      for (const std::vector<double>& t : {std::vector<double>{x0, y0, z, x0 + 16, y0, z, x0 + 16, y0 + 16, z},
                                           std::vector<double>{x0, y0, z, x0 + 16, y0 + 16, z, x0, y0 + 16, z}}) {
        Value tri = g.S().Builtin("array_create", {9.0, 0.0});
        for (int k = 0; k < 9; ++k) g.S().Builtin("array_set", {tri, double(k), t[size_t(k)]});
        g.S().Call(mesh, "add_triangle", {tri});
      }
    };
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) square(i * 16.0, j * 16.0, i == 0 && j == 0 ? -20.0 : 0.0);
    square(32, 16, -10);
    square(300, 300, c.far_z);
    g.S().Call(mesh, "subdivide", {100.0});
    ASSERT_EQ(kfl::real(g.S().Member(mesh, "origin_z")), (c.far_z - 20) / 2) << c.what;
    const Value mp = g.S().New("MPController", {16.0, 80.0, 64.0});
    g.S().Call(mp, "add_obstacle_at_cell", {3.0, 3.0, 0.0, false});
    g.S().SetMember(g.Global("island"), "width", 70.0);
    g.S().SetMember(g.Global("island"), "height", 64.0);
    g.S().SetGlobal("mp_controller", mp);
    g.S().SetGlobal("room_colmesh", mesh);
    g.S().SetGlobal("renderer", g.S().New("Renderer", {2.0, false, false}));
    g.S().SetGlobal("colmesh_cache_loaded", true);
    r.RoomStart();
    EXPECT_EQ(r.Grid(mp, 5, 4), (std::vector<std::string>{"HS.SH", "SSSSH", "...SH", "...HH"})) << c.what;
    g.S().Call(g.Global("renderer"), "cleanup");
    g.S().Call(mesh, "clear");
    g.S().Call(mesh, "destroy");
    g.S().Call(mp, "cleanup");
  }
  g.S().SetMember(g.Global("island"), "width", real_island_w);
  g.S().SetMember(g.Global("island"), "height", real_island_h);
  g.S().SetGlobal("mp_controller", real_mp);
  g.S().SetGlobal("room_colmesh", real_mesh);
  g.S().SetGlobal("renderer", real_renderer);
  g.S().SetGlobal("colmesh_cache_loaded", real_cache);
  g.SetInstanceMember("obj_level_controller", "rbuff_scene", scene);
  g.SetInstanceMember("obj_level_controller", "rbuff_trees", trees);
}

// One instance of each baked kind (two trees) on the island's land: the models reach their
// batches pass by pass, trees, bushes, the flag's pole, the grass, the passive props.
TEST_F(RoomStartAlone, TheModelsGoIntoTheBatchesInPassOrder) {
  struct Made {
    int object;
    double x, y;
    const char* model;  // the member baked
  } made[] = {{asset::obj_rock_1, 1100, 900, "zmodel"}, {asset::obj_grass_area, 1150, 950, nullptr},
              {asset::obj_flag, 1300, 900, "zmodel_flagpole"}, {asset::obj_bush, 1250, 950, "zmodel"},
              {asset::obj_tree, 1100, 1100, "zmodel"}, {asset::obj_tree, 1300, 1100, "zmodel"}};
  const Value real_mp = g.Global("mp_controller"), real_renderer = g.Global("renderer");
  const Value real_cache = g.Global("colmesh_cache_loaded");
  const Value scene = r.Member("rbuff_scene"), trees = r.Member("rbuff_trees");
  g.S().SetGlobal("colmesh_cache_loaded", true);
  g.S().SetGlobal("mp_controller", g.S().New("MPController", {16.0}));
  const Value renderer = g.S().New("Renderer", {2.0, false, false});
  g.S().SetGlobal("renderer", renderer);
  g.S().SetGlobal("t_real_add_static", g.S().Member(renderer, "model_add_static"));
  Value spy;
  MakeMethodValue(spy.raw(), kfl_Script_t_room_start_add_static, nullptr);
  g.S().SetMember(renderer, "model_add_static", spy);
  g.S().SetGlobal("t_added", g.S().Builtin("array_create", {0.0}));
  std::map<std::string, std::string> owner;  // the model's pointer: its maker's object
  std::vector<double> flags;
  for (const Made& m : made) {
    const double id = kfl::real(g.S().Builtin("instance_create_layer", {m.x, m.y, S("instances_0"), double(m.object)}));
    if (m.object == asset::obj_flag) flags.push_back(id);
    if (!m.model) continue;
    const Value model = g.S().Builtin("variable_instance_get", {id, S(m.model)});
    owner[Show(g.S().Builtin("string", {g.S().Builtin("ptr", {model})}))] =
        Show(g.S().Builtin("object_get_name", {double(m.object)}));
  }
  r.RoomStart();
  std::vector<std::string> order;
  const Value added = g.Global("t_added");
  for (int i = 0; i < int(kfl::real(g.S().Builtin("array_length", {added}))); ++i) {
    const std::string line = Show(g.S().Builtin("array_get", {added, double(i)}));
    const size_t blank = line.find(' ');
    const std::string who = owner.count(line.substr(blank + 1)) ? owner[line.substr(blank + 1)] : "grass";
    const std::string entry = line.substr(0, blank) + " " + who;
    if (order.empty() || order.back() != entry) order.push_back(entry);
  }
  // The grass area's models depend on the land under its random spots: present or not, between
  // the flag and the rock
  std::vector<std::string> passes = {"buffer_trees obj_tree", "buffer_trees obj_bush", "buffer_scene obj_flag",
                                     "buffer_scene grass", "buffer_scene obj_rock_1"};
  if (std::find(order.begin(), order.end(), "buffer_scene grass") == order.end()) passes.erase(passes.begin() + 3);
  EXPECT_EQ(order, passes);
  for (double id : flags) EXPECT_TRUE(kfl::truthy(g.S().Builtin("instance_exists", {id}))) << "the flag stays";
  for (const char* gone : {"obj_tree", "obj_bush", "obj_grass_area", "obj_prop_passive"})
    EXPECT_EQ(g.Game().Instances(gone).size(), 0u) << gone;
  for (double id : flags) g.S().Builtin("instance_destroy", {id});
  g.S().Call(renderer, "cleanup");
  g.S().Call(g.Global("mp_controller"), "cleanup");
  g.S().SetGlobal("mp_controller", real_mp);
  g.S().SetGlobal("renderer", real_renderer);
  g.S().SetGlobal("colmesh_cache_loaded", real_cache);
  g.SetInstanceMember("obj_level_controller", "rbuff_scene", scene);
  g.SetInstanceMember("obj_level_controller", "rbuff_trees", trees);
}

// ---------------------------------------------------------------- the island's placements

// The placements of the level room as the data build makes them: object names by instance.
struct Placements {
  std::map<std::string, int> count;  // by object
  std::map<std::string, std::string> parent;
  Placements() {
    DataFile::GameData g = game_file::Data(false);
    for (const auto& o : g.objects)
      if (o.present && o.parent >= 0) parent[o.name] = g.objects[size_t(o.parent)].name;
    for (const auto& room : g.rooms)
      if (room.present && room.name == "rm_island")
        for (const auto& i : room.instances) ++count[g.objects[size_t(i.object)].name];
  }
  bool Under(std::string object, const std::string& ancestor) const {
    for (; !object.empty(); object = parent.count(object) ? parent.at(object) : "")
      if (object == ancestor) return true;
    return false;
  }
};

class RoomStartIsland : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    placements = new Placements;
    run = new LevelRun(false, false);
  }
  static void TearDownTestSuite() {
    delete run;
    delete placements;
    run = nullptr;
    placements = nullptr;
  }
  // The objects of the passive props the start bakes with their debug line, and how many.
  std::map<std::string, int> Expected() {
    const Placements& p = *placements;
    std::map<std::string, int> expected;
    for (const auto& [object, n] : p.count)
      if (p.Under(object, "obj_prop_passive") && !p.Under(object, "obj_tree") && !p.Under(object, "obj_bush") &&
          !p.Under(object, "obj_grass_area"))
        expected[object] = n;
    // Each shack makes its five parts in its Create, beside those the layout places
    for (const char* part : {"obj_shack_roof", "obj_shack_door", "obj_shack_poles", "obj_shack_floor", "obj_shack_rug"})
      expected[part] += p.count.at("obj_shack");
    return expected;
  }
  // The objects the start's lines name, and how many times.
  static std::map<std::string, int> Said() {
    std::map<std::string, int> said;
    const std::string prefix = "Adding zmodel to render queue for ";
    for (const std::string& l : Lines())
      if (l.rfind(prefix, 0) == 0) ++said[l.substr(prefix.size(), l.find(", ") - prefix.size())];
    return said;
  }
  static LevelRun* run;
  static Placements* placements;
  LevelRun& r = *run;
  BootedGame& g = run->game;
};
LevelRun* RoomStartIsland::run = nullptr;
Placements* RoomStartIsland::placements = nullptr;

TEST_F(RoomStartIsland, TheBakedSceneryIsGoneAndEachPassivePropSaysSoOnce) {
  const Placements& p = *placements;
  ASSERT_GT(p.count.at("obj_tree"), 0);
  ASSERT_GT(p.count.at("obj_flag"), 0);
  for (const char* gone : {"obj_tree", "obj_bush", "obj_grass_area", "obj_prop_passive"})
    EXPECT_EQ(g.Game().Instances(gone).size(), 0u) << gone;
  EXPECT_EQ(g.Game().Instances("obj_flag").size(), size_t(p.count.at("obj_flag")));
  // One line per passive prop that is not a tree, bush or grass area, by its own object
  const std::map<std::string, int> said = Said(), expected = Expected();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(said, expected);
  EXPECT_EQ(said.count("obj_prop_passive"), 0u);
  // The flag's pole and the rest are in the scene batch, the trees and bushes in theirs
  const Value scene = r.Member("rbuff_scene"), trees = r.Member("rbuff_trees");
  EXPECT_GT(kfl::real(g.S().Builtin("vertex_get_number", {g.S().Member(scene, "vertex_buffer")})), 0);
  EXPECT_GT(kfl::real(g.S().Builtin("vertex_get_number", {g.S().Member(trees, "vertex_buffer")})), 0);
  EXPECT_TRUE(kfl::truthy(g.S().Member(g.Global("renderer"), "is_loaded")));
}

// The shack and its parts are baked with the scenery (their instances go): each says so once.
TEST_F(RoomStartIsland, OneHutItsPartsMadeOnlyByTheShack) {
  const Placements& p = *placements;
  ASSERT_EQ(p.count.at("obj_shack"), 1);
  const std::map<std::string, int> said = Said();
  for (const char* part : {"obj_shack", "obj_shack_roof", "obj_shack_door", "obj_shack_poles", "obj_shack_floor",
                           "obj_shack_rug"}) {
    if (std::strcmp(part, "obj_shack") != 0) {
      EXPECT_EQ(p.count.count(part), 0u) << part << ": the room places none";
    }
    EXPECT_EQ(said.count(part) ? said.at(part) : 0, 1) << part;
  }
}

// The first start writes the cache. The world read from it against the world the start built:
// position for position the same entries at single precision (a trigger as its placeholder),
// and the same answers to the Room Start's probes, to rays down and across, and to nearest points.
TEST_F(RoomStartIsland, TheFirstStartWritesTheCacheWhoseWorldIsTheBuiltOneAndPrintsNoWorldLines) {
  const std::string bytes = r.area->Read(kCache);
  ASSERT_GT(bytes.size(), 11u);
  EXPECT_EQ(bytes.substr(0, 11), std::string("ColMesh v4\0", 11));
  const Value copy = g.S().New("Colmesh");
  EXPECT_TRUE(kfl::truthy(g.S().Call(copy, "load", {S(kCache)})));
  // The entries of a world's list that are triangles (arrays), and all of them
  auto count = [&](const Value& world) {
    const Value list = g.S().Member(world, "shape_list");
    const int n = int(kfl::real(g.S().Builtin("ds_list_size", {list})));
    int triangles = 0;
    for (int i = 0; i < n; ++i)
      triangles += kfl::truthy(g.S().Builtin("is_array", {g.S().Builtin("ds_list_find_value", {list, double(i)})}));
    return std::make_pair(triangles, n);
  };
  const auto loaded = count(copy), room = count(g.Global("room_colmesh"));
  EXPECT_EQ(loaded, room);
  EXPECT_GT(room.first, 1000) << "the island's triangles";
  EXPECT_GT(room.second, room.first) << "and the props' shapes";
  const Value built = g.Global("room_colmesh"), read = copy;
  const Value built_list = g.S().Member(built, "shape_list"), read_list = g.S().Member(read, "shape_list");
  const int n = int(kfl::real(g.S().Builtin("ds_list_size", {built_list})));
  ASSERT_EQ(kfl::real(g.S().Builtin("ds_list_size", {read_list})), n);
  auto single = [](const Value& v) { return double(float(kfl::real(v))); };
  const std::map<int, std::vector<const char*>> fields = {
      {1, {"x", "y", "z", "R"}},
      {2, {"x", "y", "z", "xup", "yup", "zup", "R", "H"}},
      {3, {"x", "y", "z", "xup", "yup", "zup", "R", "H"}},
      {4, {"x", "y", "z", "xup", "yup", "zup", "R", "r"}},
      {5, {"x", "y", "z", "halfX", "halfY", "halfZ"}}};
  int differing = 0, shapes = 0;
  for (int i = 0; i < n && differing < 5; ++i) {
    const Value a = g.S().Builtin("ds_list_find_value", {built_list, double(i)});
    const Value b = g.S().Builtin("ds_list_find_value", {read_list, double(i)});
    std::string why;
    if (a.kind() == VALUE_ARRAY) {
      if (b.kind() != VALUE_ARRAY) {
        why = "not a triangle";
      } else {
        for (int k = 0; k < 9; ++k)
          if (single(kfl::at(a, k)) != kfl::real(kfl::at(b, k))) why = "corner " + std::to_string(k);
        for (int k = 9; k < 12; ++k)
          if (std::fabs(kfl::real(kfl::at(a, k)) - kfl::real(kfl::at(b, k))) > 1e-5) why = "normal " + std::to_string(k);
        if (Show(g.S().Member(kfl::at(a, 12), "name")) != Show(g.S().Member(kfl::at(b, 12), "name"))) why = "mesh";
      }
    } else {
      ++shapes;
      const int type = int(kfl::real(g.S().Member(a, "type")));
      const int group = int(kfl::real(g.S().Member(a, "group")));
      const int type_read = b.kind() == VALUE_ARRAY ? -1 : int(kfl::real(g.S().Member(b, "type")));
      if ((group & 6) != 0 || type == 7) {
        if (type_read != 8) why = "not a placeholder";
      } else if (type_read != type || kfl::real(g.S().Member(b, "group")) != group) {
        why = "type or group";
      } else if (type == 6) {
        for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14})
          if (single(kfl::at(g.S().Member(a, "M"), k)) != kfl::real(kfl::at(g.S().Member(b, "M"), k))) why = "M";
      } else if (fields.count(type)) {
        for (const char* m : fields.at(type))
          if (single(g.S().Member(a, m)) != kfl::real(g.S().Member(b, m))) why = m;
      }
    }
    if (!why.empty()) ++differing;
    EXPECT_TRUE(why.empty()) << "entry " << i << ": " << why;
  }
  EXPECT_GT(shapes, 50) << "the props' shapes";
  EXPECT_EQ(Show(g.S().Member(read, "region_size")), Show(g.S().Member(built, "region_size")));
  // The queries, over every third cell of the grid and across the island
  int hits = 0;
  for (int i = 0; i < 128; i += 3)
    for (int j = 0; j < 128; j += 3) {
      const double px = i * 16 + 8, py = j * 16 + 8;
      for (const std::vector<double>& ray : {std::vector<double>{px, py, 1, px, py, -15}, std::vector<double>{px, py, -1, px, py, -24},
                                             std::vector<double>{px, py, 200, px + 37, py - 21, -60}}) {
        const std::vector<Value> args(ray.begin(), ray.end());
        const Value ha = g.S().Call(built, "cast_ray_ext", args), hb = g.S().Call(read, "cast_ray_ext", args);
        const bool hit = kfl::truthy(g.S().Member(ha, "is_hit"));
        ASSERT_EQ(kfl::truthy(g.S().Member(hb, "is_hit")), hit) << px << "," << py << " ray " << ray[5];
        EXPECT_EQ(kfl::truthy(g.S().Call(read, "is_ray_intersection", args)), hit);
        hits += hit;
        for (const char* c : {"x", "y", "z"})
          EXPECT_NEAR(kfl::real(g.S().Member(hb, c)), kfl::real(g.S().Member(ha, c)), 1e-3) << px << "," << py << " " << c;
      }
      if (i % 12 != 0 || j % 12 != 0) continue;
      // The answer is the method's one array (or false with nothing near): read before the next
      auto nearest = [&](const Value& world) {
        const Value p = g.S().Call(world, "get_nearest_point", {px, py, 4.0});
        std::vector<double> out;
        for (int k = 0; p.kind() == VALUE_ARRAY && k < 3; ++k) out.push_back(kfl::real(kfl::at(p, k)));
        return out;
      };
      const std::vector<double> na = nearest(built), nb = nearest(read);
      ASSERT_EQ(nb.size(), na.size()) << px << "," << py;
      for (size_t k = 0; k < na.size(); ++k) EXPECT_NEAR(nb[k], na[k], 1e-3) << px << "," << py << " nearest " << k;
    }
  EXPECT_GT(hits, 500);
    g.S().Call(copy, "clear");
  g.S().Call(copy, "destroy");
  for (const std::string& l : Lines()) {
    EXPECT_NE(l.rfind("Colmesh.", 0), 0u) << l;
    EXPECT_NE(l.rfind("INFO Colmesh.", 0), 0u) << l;
  }
}

// A start over a damaged cache file (a tag and no world): the file is replaced by the world the
// start built, and the next start reads it: the props add nothing, the file stays byte for byte,
// and the start is the same: every passive prop said once, the batches loaded, the grid filled.
class RoomStartIslandCached : public RoomStartIsland {
 protected:
  static void SetUpTestSuite() {
    placements = new Placements;
    run = new LevelRun(false, true);
  }
};

TEST_F(RoomStartIslandCached, ADamagedCacheIsRebuiltAndTheNextStartReadsIt) {
  EXPECT_EQ(Show(g.Global("colmesh_cache_loaded")), "false");
  const std::string written = r.area->Read(kCache);
  ASSERT_NE(written, LevelRun::Placeholder());
  EXPECT_EQ(written.substr(0, 11), std::string("ColMesh v4\0", 11));
  EXPECT_EQ(Said(), Expected());
  const std::vector<std::string> grid = r.Grid(g.Global("mp_controller"), 128, 128);
  int free = 0;
  for (const std::string& row : grid) free += int(std::count(row.begin(), row.end(), '.'));
  EXPECT_GT(free, 1000) << "the island's land";
  EXPECT_LT(free, 128 * 128 / 2) << "the sea";
  // The world's entries: triangles, solid shapes, triggers, placeholders
  auto census = [&] {
    const Value list = g.S().Member(g.Global("room_colmesh"), "shape_list");
    std::vector<int> out(4);
    for (int i = 0; i < int(kfl::real(g.S().Builtin("ds_list_size", {list}))); ++i) {
      const Value e = g.S().Builtin("ds_list_find_value", {list, double(i)});
      if (e.kind() == VALUE_ARRAY) {
        ++out[0];
      } else if (kfl::real(g.S().Member(e, "type")) == 8) {
        ++out[3];
      } else {
        ++out[(int(kfl::real(g.S().Member(e, "group"))) & 6) != 0 ? 2 : 1];
      }
    }
    return out;
  };
  const std::vector<int> built = census();

  // The next start: the level room again
  Lines().clear();
  g.S().Builtin("room_goto", {double(asset::rm_island)});
  ASSERT_TRUE(g.Game().Step(1));
  r.RemovePlayers();
  EXPECT_EQ(Show(g.Global("colmesh_cache_loaded")), "true");
  EXPECT_EQ(r.area->Read(kCache), written);
  // The file's entries, its triggers as placeholders, and only the triggers added again
  EXPECT_EQ(census(), (std::vector<int>{built[0], built[1], built[2], built[3] + built[2]}));
  EXPECT_EQ(Said(), Expected());
  EXPECT_TRUE(kfl::truthy(g.S().Member(g.Global("renderer"), "is_loaded")));
  EXPECT_EQ(r.Grid(g.Global("mp_controller"), 128, 128), grid);
}

// ---------------------------------------------------------------- the cache and its island

// An island model of n by n squares over the island's 2048 units, as the game's is laid out (its
// y is the height): flat at `height`, one corner raised by `peak`.
std::string Model(int n, double height, double peak) {
  std::string v, faces;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const double y = height + (i == n / 2 && j == n / 2 ? peak : 0.0);
      v += "v " + std::to_string(i * 2048 / n) + " " + std::to_string(y) + " " + std::to_string(j * 2048 / n) + "\n";
      v += "vt " + std::to_string(double(i) / n) + " " + std::to_string(1.0 - double(j) / n) + "\nvn 0 1 0\n";
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 1, d = c + 1;
      for (const std::array<int, 3>& t : {std::array<int, 3>{a, c, b}, std::array<int, 3>{b, c, d}}) {
        faces += "f";
        for (int k : t) faces += " " + std::to_string(k) + "/" + std::to_string(k) + "/" + std::to_string(k);
        faces += "\n";
      }
    }
  return v + faces;
}

// A cache file from its parts: the tag, no meshes, the body (its two counts first).
std::string CacheFile(const std::string& body) {
  std::string out("ColMesh v4\0", 11);
  auto put = [&](uint64_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out += char((value >> (8 * k)) & 0xFF);
  };
  put(0, 4);
  put(body.size(), 8);
  return out + body;
}
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string F32(float v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// The level room with its controller alone, on a small island model of its own (a start builds
// its world in no time). The first start wrote the cache and its digest.
class LevelCacheOfItsIsland : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run = new LevelRun(true, false, Model(4, 0.5, 2.0)); }
  static void TearDownTestSuite() {
    delete run;
    run = nullptr;
  }
  // The lines of the start that say a cache was not used.
  static std::vector<std::string> Refusals() {
    std::vector<std::string> out;
    for (const std::string& l : Lines())
      if (l.rfind("WARN obj_level_controller: The collision cache islands/island2-0910.cm is built again: ", 0) == 0)
        out.push_back(l);
    return out;
  }
  // Room Start once more over `world`, as if the level had built it: it writes the world to the
  // cache with the digest of this island beside it.
  void SaveThroughRoomStart(const Value& world) {
    const Value real_mesh = g.Global("room_colmesh"), real_renderer = g.Global("renderer");
    const Value scene = r.Member("rbuff_scene"), trees = r.Member("rbuff_trees");
    g.S().SetGlobal("room_colmesh", world);
    g.S().SetGlobal("renderer", g.S().New("Renderer", {2.0, false, false}));
    g.S().SetGlobal("colmesh_cache_loaded", false);
    r.RoomStart();
    g.S().Call(g.Global("renderer"), "cleanup");
    g.S().SetGlobal("room_colmesh", real_mesh);
    g.S().SetGlobal("renderer", real_renderer);
    g.SetInstanceMember("obj_level_controller", "rbuff_scene", scene);
    g.SetInstanceMember("obj_level_controller", "rbuff_trees", trees);
  }
  static LevelRun* run;
  LevelRun& r = *run;
  BootedGame& g = run->game;
};
LevelRun* LevelCacheOfItsIsland::run = nullptr;

// A start reads the cache only when it is this island's: the digest beside it is that of the
// island's model, its settings and the file's bytes, and the world read fits the island (its
// region size, its shapes at least the model's triangles and the sea floor's, its box about the
// island's). Any other file is said in one line naming why, built again and written over, and the
// next start reads what was written.
TEST_F(LevelCacheOfItsIsland, ACacheThatIsNotThisIslandsIsBuiltAgainAndWrittenOver) {
  const std::string good = r.area->Read(kCache), digest = r.area->Read(kDigest);
  ASSERT_EQ(good.rfind(std::string("ColMesh v4\0", 11), 0), 0u);
  ASSERT_EQ(digest.size(), 32u);
  r.Start();
  ASSERT_EQ(Show(g.Global("colmesh_cache_loaded")), "true") << "the start's own cache is read";
  EXPECT_TRUE(Refusals().empty());
  // A world the level never builds, with the digest of this island written beside it
  auto world = [&](double region, bool far_sphere) {
    const Value w = g.S().New("Colmesh");
    if (far_sphere) {
      g.S().Call(g.Global("island"), "add_to_colmesh", {w});
      g.S().Call(w, "add_shape", {g.S().New("ColmeshSphere", {1024.0, 1024.0, 5000.0, 10.0})});
    }
    g.S().Call(w, "subdivide", {region});
    SaveThroughRoomStart(w);
    g.S().Call(w, "clear");
    g.S().Call(w, "destroy");
  };
  // The body's first record is a triangle of the island's model: its first corner's x
  size_t at = 11;
  uint32_t meshes = 0;
  std::memcpy(&meshes, good.data() + at, 4);
  at += 4;
  for (uint32_t i = 0; i < meshes; ++i) at = good.find('\0', at) + 1 + 4;
  at += 8 + 8;
  ASSERT_EQ(good[at], '\0') << "a triangle's record";
  std::string flipped = good;
  flipped[at + 1 + 4 + 3] = char(flipped[at + 1 + 4 + 3] ^ 0x80);
  struct Case {
    const char* what;
    std::function<void()> lay;  // the files the start finds
    const char* reason;
  } cases[] = {
      {"an empty world and no digest",
       [&] {
         r.area->Write(kCache, CacheFile(U32(0) + U32(0) + U32(0)));
         std::filesystem::remove(r.area->File(kDigest));
       },
       "no digest of its island beside it"},
      // One sphere of radius 49 in regions of 1: about a million regions, never read
      {"a million regions beside this island's digest",
       [&] {
         r.area->Write(kCache, CacheFile(U32(1) + U32(0) + std::string(1, '\1') + U32(1) + F32(0) + F32(0) + F32(0) + F32(49) +
                                         U32(1) + F32(1) + F32(0) + F32(0) + F32(0) + std::string(8, '\0') + U32(0)));
         r.area->Write(kDigest, digest);
       },
       "it was not made from this island's model and settings, or was changed since"},
      {"one coordinate's sign flipped",
       [&] {
         r.area->Write(kCache, flipped);
         r.area->Write(kDigest, digest);
       },
       "it was not made from this island's model and settings, or was changed since"},
      {"another island's cache and digest",
       [&] {
         // The start on another model writes its own pair over this island's
         r.area->Write(kModel, Model(8, 1.0, 3.0));
         r.Start();
         EXPECT_EQ(Refusals().size(), 1u);
         EXPECT_NE(r.area->Read(kCache), good);
         r.area->Write(kModel, Model(4, 0.5, 2.0));
       },
       "it was not made from this island's model and settings, or was changed since"},
      {"an empty world with its digest", [&] { world(100, false); }, "it holds 0 shapes, fewer than the 34 triangles of the island's model and sea floor"},
      {"regions of 50 with its digest", [&] { world(50, false); }, "its region size is 50, not 100"},
      {"a shape far above the island with its digest", [&] { world(100, true); }, "does not fit the island's"},
  };
  for (const Case& c : cases) {
    c.lay();
    r.Start();
    EXPECT_EQ(Show(g.Global("colmesh_cache_loaded")), "false") << c.what;
    const std::vector<std::string> said = Refusals();
    ASSERT_EQ(said.size(), 1u) << c.what;
    EXPECT_NE(said[0].find(c.reason), std::string::npos) << c.what << ": " << said[0];
    EXPECT_EQ(r.area->Read(kCache), good) << c.what << ": written over";
    EXPECT_EQ(r.area->Read(kDigest), digest) << c.what;
    r.Start();
    EXPECT_EQ(Show(g.Global("colmesh_cache_loaded")), "true") << c.what << ": the next start reads it";
    EXPECT_TRUE(Refusals().empty()) << c.what;
  }
}

}  // namespace obj_level_controller_room_start_test
