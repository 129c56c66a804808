// The island in the running game: its members and buffers from a small model and from the
// bundled one, its collision shapes, the sea level by the clock, the footprint queue, the land
// types and a missing model.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "os/Timing.h"
#include "testing/MesaDrivers.h"
#include "script/FunctionTable.h"
#include "script/ScriptException.h"

namespace Island_test {

using containers_testing::S;
using kfl::Value;

std::filesystem::path DataDir() { return std::filesystem::path(KF_GAME_DATA).parent_path(); }

// A model file of the game's "islands" folder for one test, removed after it.
class ModelFile {
 public:
  ModelFile(const std::string& name, const std::string& text)
      : m_path(DataDir() / "islands" / (name + ".obj")) {
    std::ofstream(m_path, std::ios::binary) << text;
  }
  ~ModelFile() { std::filesystem::remove(m_path); }

 private:
  std::filesystem::path m_path;
};

// The bundled model's lowest height and its face corners as triangles, read plainly.
struct ObjFacts {
  double min_y = 1e300;
  long corners = 0;
  std::vector<std::array<double, 3>> positions;
};
ObjFacts ReadObj(const std::filesystem::path& path) {
  ObjFacts facts;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "v") {
      std::array<double, 3> p{};
      words >> p[0] >> p[1] >> p[2];
      facts.positions.push_back(p);
      facts.min_y = std::min(facts.min_y, p[1]);
    } else if (first == "f") {
      long n = 0;
      for (std::string c; words >> c;) ++n;
      if (n >= 3) facts.corners += (n - 2) * 3;
    }
  }
  return facts;
}

// The recording double's two methods: each call as its name and its arguments shown.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
template <const char* kName>
void Record(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  std::string call = kName;
  for (int i = 0; i < argc; ++i) call += " " + time_testing::GameStructs::Show(kfl::Value(kfl::Ref(&args[i])));
  Calls().push_back(call);
  RValue_SetUndefined(&result);
}
constexpr char kAddMesh[] = "add_mesh";
constexpr char kAddTriangle[] = "add_triangle";

class Island : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(game.game.Loaded()); }

  Value IslandSprite() const { return kfl::asset::spr_island; }
  Value New(const std::string& name, std::vector<Value> more = {}) {
    std::vector<Value> args = {S(name.c_str()), IslandSprite()};
    for (Value& v : more) args.push_back(v);
    return game.s.New("Island", args);
  }
  // new Island(...) that must end in a script error: its text.
  std::string NewError(const std::string& name) {
    std::vector<Value> args = {game.s.Global("Island"), S(name.c_str()), IslandSprite()};
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value out;
    try {
      CallBuiltinByIndex(nullptr, nullptr, out.raw(), static_cast<int>(p.size()), Function_FindBuiltin("@@NewKFLObject@@"),
                         p.data());
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      return e.IsErrorStruct() ? e.MemberText("message") : time_testing::GameStructs::Show(Value(kfl::Ref(e.Value())));
    }
    return "(no error)";
  }
  Value M(const Value& o, const char* name) { return game.s.Member(o, name); }
  double R(const Value& o, const char* name) { return kfl::real(M(o, name)); }
  std::string Show(const Value& v) { return time_testing::GameStructs::Show(v); }
  Value Builtin(const char* name, std::vector<Value> args = {}) { return game.s.Builtin(name, std::move(args)); }
  // The vertices of a vertex buffer as floats, 9 of them (position, normal, uv) per vertex.
  std::vector<std::array<float, 9>> Vertices(const Value& vb) {
    std::vector<std::array<float, 9>> out;
    const Value b = Builtin("buffer_create_from_vertex_buffer", {vb, 1.0, 1.0});
    const int size = kfl::to_int(Builtin("buffer_get_size", {b}));
    for (int at = 0; at + 36 <= size; at += 36) {
      std::array<float, 9> v{};
      for (int k = 0; k < 9; ++k) v[k] = float(kfl::real(Builtin("buffer_peek", {b, double(at + 4 * k), 8.0})));  // f32
      out.push_back(v);
    }
    Builtin("buffer_delete", {b});
    return out;
  }

  time_testing::StructGame game{KF_GAME_DATA};
};

TEST_F(Island, ASmallModelWithTheDefaultSeaFloor) {
  ModelFile file("t_small", "v -1 2 -3\nv 0 0 0\nv 2 0 0\nf 1 2 3\n");
  Value island = New("t_small");
  EXPECT_EQ(Show(M(island, "seafloor_level")), "-28");
  EXPECT_EQ(Show(M(island, "shallowsfloor_level")), "-14");
  EXPECT_EQ(Show(M(island, "sea_level")), "0");
  EXPECT_EQ(Show(M(island, "island_obj_filename")), "islands/t_small.obj");
  EXPECT_EQ(R(island, "width"), 2048);
  EXPECT_EQ(R(island, "height"), 2048);
  // The collision matrix: z scaled by 28, then moved down by 28.
  const Value p = Builtin("matrix_transform_vertex", {M(island, "matrix"), 5.0, 6.0, 2.0});
  EXPECT_NEAR(kfl::real(kfl::at(p, 0)), 5, 1e-9);
  EXPECT_NEAR(kfl::real(kfl::at(p, 1)), 6, 1e-9);
  EXPECT_NEAR(kfl::real(kfl::at(p, 2)), 28, 1e-9);
  // Model and sea floor measured together: the model's y becomes z, 0.1 below the collision
  // mesh; its z becomes y.
  EXPECT_EQ(kfl::real(Builtin("vertex_get_number", {M(island, "vbuff_island")})), 3 + 6);
  const double want_min[] = {-1, -3, -28.1}, want_max[] = {2048, 2048, 27.9};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(kfl::real(kfl::at(M(island, "island_bbox_min"), k)), want_min[k], 1e-4) << k;
    EXPECT_NEAR(kfl::real(kfl::at(M(island, "island_bbox_max"), k)), want_max[k], 1e-4) << k;
  }
  EXPECT_EQ(kfl::real(Builtin("vertex_get_number", {M(island, "vbuff_sea_ext")})), 6);
  EXPECT_EQ(Show(M(island, "footprint_surface")), "-1");
  EXPECT_EQ(Show(M(island, "footprints")), "[]");
  // Before any predraw there is no footprint surface: another surface stays.
  const Value other_surface = Builtin("surface_create", {8.0, 8.0});
  game.s.Call(island, "cleanup");
  EXPECT_TRUE(kfl::truthy(Builtin("surface_exists", {other_surface})));
  Builtin("surface_free", {other_surface});
}

TEST_F(Island, TheOuterSeaSpansFourTimesTheIslandBelowTheSeaFloor) {
  // Frozen buffers cannot be read back: the island is built with the freeze held off.
  ModelFile file("t_outer", "v 1 2 3\nv 0 0 0\nv 2 0 0\nf 1 2 3\n");
  Value island = [&] {
    const auto none = [](RValue&, CInstance*, CInstance*, int, RValue*) {};
    const builtin_recorder::BuiltinRecorder held("vertex_freeze", nullptr, none);
    return New("t_outer");
  }();
  std::vector<std::array<float, 9>> sea;
  try {
    sea = Vertices(M(island, "vbuff_sea_ext"));
  } catch (const ZQKFLException& e) {
    Exception_FinishCatch();
    FAIL() << e.MemberText("message");
  }
  ASSERT_EQ(sea.size(), 6u);
  float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
  for (const auto& v : sea) {
    for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
    EXPECT_FLOAT_EQ(v[2], -29);
  }
  EXPECT_FLOAT_EQ(lo[0], -2048);
  EXPECT_FLOAT_EQ(lo[1], -2048);
  EXPECT_FLOAT_EQ(hi[0], 3 * 2048);
  EXPECT_FLOAT_EQ(hi[1], 3 * 2048);
  game.s.Call(island, "cleanup");
}

TEST_F(Island, APositiveSeaFloorScalesByItsAbsoluteValue) {
  ModelFile file("t_pos", "v 1 2 3\nv 0 0 0\nv 2 0 0\nf 1 2 3\n");
  Value island = New("t_pos", {Value(10.0)});
  const Value p = Builtin("matrix_transform_vertex", {M(island, "matrix"), 0.0, 0.0, 2.0});
  EXPECT_NEAR(kfl::real(kfl::at(p, 2)), 30, 1e-9);
  EXPECT_EQ(Show(M(island, "shallowsfloor_level")), "5");
  game.s.Call(island, "cleanup");
}

TEST_F(Island, TheBundledIslandAndItsCollision) {
  const ObjFacts facts = ReadObj(DataDir() / "islands" / "island2.obj");
  ASSERT_GT(facts.corners, 0);
  Value island = New("island2");
  EXPECT_EQ(R(island, "width"), 2048);
  EXPECT_EQ(R(island, "height"), 2048);
  EXPECT_EQ(kfl::real(Builtin("vertex_get_number", {M(island, "vbuff_island")})), facts.corners + 6);
  EXPECT_NEAR(kfl::real(kfl::at(M(island, "island_bbox_min"), 2)), std::min(28 * facts.min_y - 28.1, -28.0), 1e-4);

  // In a real collision world: rays straight down find the model at 28y - 28 and the sea
  // floor, wound both ways, at -28 on either half.
  Value world = game.s.New("Colmesh");
  game.s.Call(island, "add_to_colmesh", {world});
  game.s.Call(world, "subdivide", {128.0});
  auto down = [&](double x, double y) {
    const Value hit = game.s.Call(world, "cast_ray_ext", {x, y, 200.0, x, y, -200.0});
    return kfl::truthy(M(hit, "is_hit")) ? R(hit, "z") : 999.0;
  };
  // The start lies on the grid edge between (1216, 992) and (1216, 1024): the file's surface
  // there is the mean of their heights, whichever way the cells are split.
  auto file_height = [&](double x, double z) {
    for (const auto& p : facts.positions)
      if (p[0] == x && p[2] == z) return p[1];
    ADD_FAILURE() << "no vertex at " << x << ", " << z;
    return 0.0;
  };
  const double height = (file_height(1216, 992) + file_height(1216, 1024)) / 2;
  EXPECT_NEAR(down(1216, 1008), 28 * height - 28, 1e-3);

  // Character capsules dropped from above land there, and on the sea floor's two halves (each
  // triangle wound its own way) at -28.
  auto drop = [&](double x, double y) {
    Value col = game.s.New("ColmeshColliderCapsule", {x, y, 60.0});
    double at[3] = {x, y, 60.0};
    for (int frame = 0; frame < 60; ++frame) {
      const Value v = game.s.Call(col, "get_avoid_position", {world, at[0], at[1], at[2] - 4});
      at[0] = R(v, "x"), at[1] = R(v, "y"), at[2] = R(v, "z");
    }
    return at[2];
  };
  EXPECT_NEAR(drop(1216, 1008), 28 * height - 28, 0.05) << "the start";
  EXPECT_NEAR(drop(40, 2000), -28, 1e-3) << "the sea floor's upper-left half";
  EXPECT_NEAR(drop(2000, 40), -28, 1e-3) << "the sea floor's lower-right half";
  game.s.Call(island, "cleanup");
}

TEST_F(Island, TheCollisionShapesInTheirOrder) {
  ModelFile file("t_colmesh", "v -1 2 -3\nv 0 0 0\nv 2 0 0\nf 1 2 3\n");
  Value island = New("t_colmesh");
  for (auto [name, routine] : {std::pair{"t_island_add_mesh", &Record<kAddMesh>},
                               std::pair{"t_island_add_triangle", &Record<kAddTriangle>}}) {
    if (Function_FindBuiltin(name) >= 0)
      Function_Replace(name, routine);
    else
      Function_Add(name, routine, -1);
  }
  Calls().clear();
  Value double_ = game.s.New("Colmesh");
  for (auto [member, builtin] : {std::pair{"add_mesh", "t_island_add_mesh"}, std::pair{"add_triangle", "t_island_add_triangle"}})
    game.s.SetMember(double_, member,
                     Builtin("method", {Value(), Value(double(Function_FindBuiltin(builtin)))}));
  game.s.Call(island, "add_to_colmesh", {double_});
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[0], "add_mesh islands/t_colmesh.obj " + Show(M(island, "matrix")));
  EXPECT_EQ(Calls()[1], "add_triangle [0,0,-28,2048,0,-28,0,2048,-28]");
  EXPECT_EQ(Calls()[2], "add_triangle [0,2048,-28,2048,2048,-28,2048,0,-28]");

  // In a real world, the sea floor under a small model: a ray down on either half, each
  // wound its own way, stops at -28.
  Value world = game.s.New("Colmesh");
  game.s.Call(island, "add_to_colmesh", {world});
  game.s.Call(world, "subdivide", {128.0});
  for (auto [x, y] : {std::pair{4.0, 2040.0}, std::pair{2040.0, 4.0}, std::pair{1000.0, 1000.0}}) {
    const Value hit = game.s.Call(world, "cast_ray_ext", {x, y, 200.0, x, y, -200.0});
    EXPECT_TRUE(kfl::truthy(M(hit, "is_hit"))) << x << ", " << y;
    EXPECT_NEAR(R(hit, "z"), -28, 1e-3) << x << ", " << y;
  }
  game.s.Call(island, "cleanup");
}

TEST_F(Island, TheSeaLevelFollowsTheClock) {
  ModelFile file("t_sea", "v 1 2 3\nv 0 0 0\nv 2 0 0\nf 1 2 3\n");
  Value island = New("t_sea");
  GameClock_SetFixed(true);
  struct Unfix {
    ~Unfix() { GameClock_SetFixed(false); }
  } unfix;
  const struct {
    int frames;
    double level;
  } cases[] = {{0, -8 + 2.5 * (1 + std::sqrt(0.5))}, {135, -3}, {540, -8}, {405, -8 + 2.5 * (1 + std::sqrt(0.5))}};
  for (const auto& c : cases) {
    for (int i = 0; i < c.frames; ++i) GameClock_AdvanceFrame(60);
    game.s.Call(island, "draw");
    EXPECT_NEAR(R(island, "sea_level"), c.level, 1e-9) << c.frames;
  }
  EXPECT_EQ(Show(Builtin("shader_current")), "-1");
  game.s.Call(island, "cleanup");
}

TEST_F(Island, FootprintsSnapQueueAndAreDrawnOnce) {
  ModelFile file("t_feet", "v 1 2 3\nv 0 0 0\nv 2 0 0\nf 1 2 3\n");
  Value island = New("t_feet");
  game.s.Call(island, "add_footprint", {10.0, 20.0});
  for (double angle : {23.0, 8.0, 24.0, 360.0, -10.0}) game.s.Call(island, "add_footprint", {1.0, 2.0, angle});
  EXPECT_EQ(Show(M(island, "footprints")), "[10,20,0,1,2,16,1,2,0,1,2,32,1,2,352,1,2,-16]");
  game.s.Call(island, "predraw");
  EXPECT_EQ(Show(M(island, "footprints")), "[]");
  const Value surface = M(island, "footprint_surface");
  EXPECT_TRUE(kfl::truthy(Builtin("surface_exists", {surface})));
  EXPECT_EQ(kfl::real(Builtin("surface_get_width", {surface})), 2048);
  EXPECT_EQ(kfl::real(Builtin("surface_get_height", {surface})), 2048);
  // An empty queue keeps its array and the surface.
  const Value queue = M(island, "footprints");
  game.s.Call(island, "predraw");
  EXPECT_EQ(M(island, "footprints").raw()->m_pObj, queue.raw()->m_pObj);
  EXPECT_EQ(kfl::real(M(island, "footprint_surface")), kfl::real(surface));
  EXPECT_TRUE(kfl::truthy(Builtin("is_ptr", {M(island, "footprint_texture")})));
  game.s.Call(island, "cleanup");
  EXPECT_FALSE(kfl::truthy(Builtin("surface_exists", {surface})));
}

TEST_F(Island, LandTypesByTheRoundedHeight) {
  ModelFile file("t_land", "v 1 2 3\nv 0 0 0\nv 2 0 0\nf 1 2 3\n");
  Value island = New("t_land");
  const struct {
    double z;
    const char* name;
  } cases[] = {{15, "grass"},     {14.5, "sand"},     {15.5, "grass"}, {0, "sand"}, {-0.5, "sand"},
               {-0.6, "shallows"}, {-26.5, "shallows"}, {-26.6, "sea"},  {-27, "sea"}};
  for (const auto& c : cases) {
    const Value type = game.s.Call(island, "get_land_type", {5.0, 6.0, c.z});
    EXPECT_EQ(Show(game.s.Call(island, "get_land_string", {type})), c.name) << c.z;
  }
  EXPECT_EQ(Show(game.s.Call(island, "get_land_type", {5.0, 6.0})), "1");
  EXPECT_EQ(Show(game.s.Call(island, "is_water", {0.0, 0.0, -0.5})), "false");
  EXPECT_EQ(Show(game.s.Call(island, "is_water", {0.0, 0.0, -1.5})), "true");
  EXPECT_EQ(Show(game.s.Call(island, "is_water", {0.0, 0.0})), "false");
  // Every sample counts as sand; a rectangle without samples answers the first type, grass.
  EXPECT_EQ(Show(game.s.Call(island, "get_land_type_area", {0.0, 0.0, 17.0, 9.0})), "1");
  EXPECT_EQ(Show(game.s.Call(island, "get_land_type_area", {0.0, 0.0, 0.0, 100.0})), "0");
  EXPECT_EQ(Show(game.s.Call(island, "get_land_string", {kfl::enums::LandType::SEA})), "sea");
  EXPECT_EQ(Show(game.s.Call(island, "get_land_string", {kfl::int64(kfl::enums::LandType::SHALLOWS)})), "shallows");
  EXPECT_EQ(game.s.Error(island, "get_land_string", {4.0}), "ERROR island.get_land_string: Invalid land type provided");
  // The debug lines.
  EXPECT_EQ(Show(game.s.Call(island, "get_debug_text")),
            "\nIsland file: islands/t_land.obj\nShallows level: -14\nSea level: 0\nSea floor level: -28");
  game.s.Call(island, "cleanup");
}

TEST_F(Island, BindingsAndAMissingModel) {
  EXPECT_TRUE(kfl::truthy(Builtin("is_method", {game.s.Global("Island")})) ||
              kfl::truthy(Builtin("is_callable", {game.s.Global("Island")})));
  EXPECT_TRUE(kfl::truthy(Builtin("is_callable", {game.s.Global("IslandGenerator")})));
  EXPECT_EQ(NewError("t_none"), "ERROR scr_validate_filename: File with name does not exist: islands/t_none.obj");
}

// On the OpenGL device: the footprints drawn by one predraw are still on the surface two frames
// later, each where it was queued, and nothing else is.
TEST(IslandFootprints, StayOnTheSurface) {
  time_testing::StructGame run(KF_GAME_DATA, {"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  ModelFile file("t_prints", "v 1 2 3\nv 0 0 0\nv 2 0 0\nf 1 2 3\n");
  Value island = s.New("Island", {S("t_prints"), kfl::asset::spr_island});
  s.SetGlobal("t_island", island);
  s.Call(island, "add_footprint", {100.0, 200.0, 23.0});
  s.Call(island, "add_footprint", {300.0, 50.0});
  s.Call(island, "predraw");
  ASSERT_TRUE(run.game.Step(2));
  s.Call(island, "predraw");
  const Value surface = s.Member(island, "footprint_surface");
  auto alpha = [&](double x, double y) {
    return int64_t(kfl::real(s.Builtin("surface_getpixel_ext", {surface, x, y}))) >> 24 & 0xFF;
  };
  EXPECT_GT(alpha(100, 200), 0);
  EXPECT_GT(alpha(300, 50), 0);
  for (auto [x, y] : {std::pair{0.0, 0.0}, std::pair{200.0, 200.0}, std::pair{100.0, 100.0}, std::pair{2047.0, 2047.0}})
    EXPECT_EQ(alpha(x, y), 0) << x << ", " << y;
  s.Call(island, "cleanup");
}

}  // namespace Island_test
