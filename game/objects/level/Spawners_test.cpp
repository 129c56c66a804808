// The night's spawners in the level: damage and death, the portal's tint and closing, the eggs'
// wobble, the enemies the spawners release, their timing and places, and the spawn controller's
// placement, caps and asking, its bounded search and its Destroy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/objects/enemies/EnemyRoomTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "game/support/ScriptMethodTestSupport.h"
#include "script/FunctionTable.h"

// The spawners' stand-in request: records who was asked for how many, grants nothing
KFL_FN(kfl_Script_t_spawner_asked) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value me = f.self_value();
  f.builtin("array_push"_b, f.builtin("variable_global_get"_b, "t_asked"_s),
            f.builtin("variable_instance_get"_b, me, "id"_s), a[0]);
  return f.ret(0.0);
}

namespace spawners_test {

using kfl::Value;

// `choose` answering a fixed value while a test needs one
double& Chosen() {
  static double value = 0;
  return value;
}
void ChooseFixed(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(result, Chosen()); }
void ChooseFirst(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, kfl::real(Value(kfl::Ref(&args[0]))));
}
// `choose` replaced while a test runs.
struct Choosing {
  explicit Choosing(TRoutine with) : standIn("choose", nullptr, with) {}
  builtin_recorder::BuiltinRecorder standIn;
};

}  // namespace spawners_test

namespace spawners_in_level {

using kfl::Value;
using entity_room::S;
using entity_room::Show;
namespace asset = kfl::asset;

// The spawners in the level: the grid and the enemies are the level's, and the enemies a spawner
// releases are the game's own (skeletons, giant crabs, demons). A spawner stands at height 0 (the
// prop's own), so the collision world is a flat floor there. A spawner's Destroy frees its grid
// cell, which the level had blocked: the grid and the other services are put back after it.
class SpawnersInLevel : public enemy_room::EnemyRoom {
 protected:
  void SetUp() override {
    EnemyRoom::SetUp();
    const Value floor = s.New("Colmesh");
    s.Call(floor, "add_triangle", {s.Builtin("json_parse", {S("[-512, -512, 0, 640, -512, 0, 640, 640, 0]")})});
    s.Call(floor, "add_triangle", {s.Builtin("json_parse", {S("[-512, -512, 0, 640, 640, 0, -512, 640, 0]")})});
    s.SetGlobal("room_colmesh", floor);
    services.Keep(g);
  }
  void TearDown() override {
    // the released enemies go as the room's reset takes them (no Destroy: nothing dropped)
    for (double id : All(asset::obj_enemy_parent)) s.Builtin("instance_destroy", {id, false});
    s.Builtin("instance_destroy", {double(asset::obj_spawner_parent)});
    EnemyRoom::TearDown();
    services.Restore(g);
  }
  double Spawner(int object, double x, double y) { return Make(object, x, y, 0); }
  Value Call(double id, const char* method, std::vector<Value> args = {}) {
    return s.Call(s.Builtin("@@GetInstance@@", {id}), method, std::move(args));
  }
  double Ask(double spawner, double num) { return kfl::real(Call(spawner, "try_spawn_enemies", {num})); }
  // Each instance of `object` that arrived since `seen`: at a corner x ± w, y ± h of the spawner,
  // at its height, as it arrives (the enemy's own AI moves it later).
  void ExpectNewAtCorners(int object, std::vector<double>& seen, double spawner, double w, double h) {
    for (double e : All(object)) {
      if (std::find(seen.begin(), seen.end(), e) != seen.end()) continue;
      seen.push_back(e);
      EXPECT_EQ(std::fabs(Num(e, "x") - Num(spawner, "x")), w) << e;
      EXPECT_EQ(std::fabs(Num(e, "y") - Num(spawner, "y")), h) << e;
      EXPECT_NEAR(Num(e, "z"), Num(spawner, "z"), 1e-6) << e;  // its feet on the floor
    }
  }
  // The frames after which the count of `object` rose, over `frames` frames, each newcomer
  // placed as ExpectNewAtCorners says.
  std::vector<int> Arrivals(int object, int frames, double spawner, double w, double h) {
    std::vector<int> at;
    std::vector<double> seen = All(object);
    for (int i = 1; i <= frames; ++i) {
      EXPECT_TRUE(g.Game().Step(1));
      for (int now = Count(object), before = int(seen.size()); before < now; ++before) at.push_back(i);
      ExpectNewAtCorners(object, seen, spawner, w, h);
    }
    return at;
  }
  double Hp(double id) { return s.Real(Get(id, "hp"), "get"); }
  entity_room::KeptServices services;
};

TEST_F(SpawnersInLevel, AGraveReleasesFourSkeletons30FramesApartThenCoolsDownFor240) {
  const double grave = Spawner(asset::obj_spawner_grave, 112, 112);
  EXPECT_EQ(Ask(grave, 10), 4.0);
  EXPECT_EQ(Count(asset::obj_skeleton), 0);
  // the grave's 24 × 32 sprite: one width plus one and one height plus one away, at its height
  EXPECT_EQ(Arrivals(asset::obj_skeleton, 130, grave, 25, 33), (std::vector<int>{30, 60, 90, 120}));
  EXPECT_EQ(Ask(grave, 10), 0.0);
  // the cool-down ends 240 frames after the request: 130 stepped
  ASSERT_TRUE(g.Game().Step(109));
  EXPECT_EQ(Ask(grave, 1), 0.0);
  ASSERT_TRUE(g.Game().Step(1));
  EXPECT_EQ(Ask(grave, 1), 1.0);
  EXPECT_EQ(Count(asset::obj_skeleton), 5) << "one granted alone comes at once";
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(SpawnersInLevel, OneAtATimeComesInTheSameStep) {
  const double grave = Spawner(asset::obj_spawner_grave, 112, 112);
  Set(grave, "max_spawn_enemies_at_once", 1.0);
  EXPECT_EQ(Ask(grave, 5), 1.0);
  EXPECT_EQ(Count(asset::obj_skeleton), 1);
  const double eggs = Spawner(asset::obj_spawner_eggs, 208, 208);
  EXPECT_EQ(Ask(eggs, 10), 1.0);
  EXPECT_EQ(Count(asset::obj_crab_large), 1);
  std::vector<double> seen;
  ExpectNewAtCorners(asset::obj_crab_large, seen, eggs, 33, 25);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(SpawnersInLevel, AGraveDestroyedWithReleasesPendingReleasesNothing) {
  const double grave = Spawner(asset::obj_spawner_grave, 112, 112);
  EXPECT_EQ(Ask(grave, 4), 4.0);
  ASSERT_TRUE(g.Game().Step(31));
  ASSERT_EQ(Count(asset::obj_skeleton), 1);
  s.Builtin("instance_destroy", {grave});
  std::vector<int> later;
  for (int i = 1; i <= 120; ++i) {
    ASSERT_TRUE(g.Game().Step(1));
    if (Count(asset::obj_skeleton) > 1) later.push_back(i);
  }
  EXPECT_EQ(later, std::vector<int>{});
}

TEST_F(SpawnersInLevel, APortalSendsItsDemonsAfter15FramesInItsColour) {
  const double portal = Spawner(asset::obj_spawner_portal, 112, 112);
  EXPECT_EQ(Ask(portal, 3), 1.0);
  EXPECT_EQ(Count(asset::obj_demon), 0) << "never in the same step";
  EXPECT_EQ(Arrivals(asset::obj_demon, 40, portal, 49, 49), std::vector<int>{15});
  ASSERT_EQ(Count(asset::obj_demon), 1);
  EXPECT_EQ(Num(All(asset::obj_demon)[0], "pt_colour"), Num(portal, "portal_colour"));
  EXPECT_EQ(Ask(portal, 3), 0.0);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(SpawnersInLevel, AGiantCrabsClawWearsASpawnerDown) {
  const double grave = Spawner(asset::obj_spawner_grave, 112, 112);
  const double crab = Make(asset::obj_crab_large, 144, 112, 0);  // the claw's owner
  const Value claw = s.New("Attack", {0.0, 0.0, 1.0, asset::snd_spawner_hit, 64.0});
  s.SetGlobal("t_claw", claw);
  ASSERT_TRUE(g.Game().Step(1));  // in the collision tree from its first step
  s.Call(claw, "attack_melee", {Get(crab, "x"), Get(crab, "y"), 0.0, crab, 180.0});
  EXPECT_LT(Hp(grave), 2.0);
}

// The spawners themselves in the level: damage and death, the portal's tint and closing, the eggs'
// wobble, on cells the grid has free.
class Spawners : public SpawnersInLevel {
 protected:
  Value Instance(double id) { return s.Builtin("@@GetInstance@@", {id}); }
  // A spawner as the wave makes it: on "instances", its height preset.
  double Spawner(int object, double x, double y, const char* settings = R"({"z": 0})") {
    return Place(object, x, y, "instances", settings);
  }
  std::string StateName(double id) { return Show(s.Member(Get(id, "states"), "state_name")); }
  bool CellBlocked(double x, double y) {
    return kfl::truthy(s.Call(g.Global("mp_controller"), "position_is_obstacle", {x, y, 0.0, false}));
  }
  bool InWorld(const Value& shape) {
    return kfl::real(s.Builtin("ds_list_find_index", {s.Member(s.Global("room_colmesh"), "shape_list"), shape})) >= 0;
  }
  // Frames stepped until `done`, at most `limit`: the number stepped, -1 if never.
  template <class Done>
  int StepUntil(Done done, int limit) {
    for (int i = 1; i <= limit; ++i) {
      EXPECT_TRUE(g.Game().Step());
      if (done()) return i;
    }
    return -1;
  }
  // The error a built-in called from `caller`'s code (or the global object's) ends in.
  std::string ErrorOf(const char* builtin, std::vector<Value> args, double caller = -1) {
    return s.BuiltinError(builtin, std::move(args), caller);
  }
};

TEST_F(Spawners, DamageByTypeAndTheBoxFromTheSprite) {
  struct Hit {
    double type, hp_after;
    const char* state;
  };
  for (const Hit& hit : {Hit{0, 0, "dead"}, Hit{1, 1, "undefined"}, Hit{2, 2, "undefined"}}) {
    const double grave = Spawner(asset::obj_spawner_grave, 112, 112);
    Call(grave, "actor_take_damage_type", {hit.type});
    EXPECT_EQ(Hp(grave), hit.hp_after) << hit.type;
    EXPECT_EQ(StateName(grave), hit.state) << hit.type;
    s.Builtin("instance_destroy", {grave});
  }
  struct Box {
    int object;
    const char* settings;
    double half_x, half_z;
  };
  // sprite_height as the static actor stands, 1.34 high: the grave 24 × 32 (42.88 + 2), the
  // eggs 32 × 24 (32.16 + 2), the footprint's 8 × 8 under both floors, 10 and 32
  for (const Box& box : {Box{asset::obj_spawner_grave, R"({"z": 0})", 12, 44.88},
                         Box{asset::obj_spawner_eggs, R"({"z": 0})", 16, 34.16},
                         Box{asset::obj_spawner_grave, R"({"z": 16, "sprite_index": 20})", 10, 32}}) {
    const double spawner = Spawner(box.object, 113.6, 111.2, box.settings);
    const Value shape = Get(spawner, "colmesh_shape");
    EXPECT_DOUBLE_EQ(1 / kfl::real(s.Member(shape, "lx")), box.half_x) << box.settings;
    EXPECT_DOUBLE_EQ(1 / kfl::real(s.Member(shape, "ly")), 4) << box.settings;
    EXPECT_NEAR(1 / kfl::real(s.Member(shape, "lz")), box.half_z, 1e-4) << box.settings;
    const Value m = s.Member(shape, "M");
    EXPECT_EQ(kfl::real(s.Builtin("array_get", {m, 12.0})), std::round(Num(spawner, "x"))) << box.settings;
    EXPECT_EQ(kfl::real(s.Builtin("array_get", {m, 13.0})), std::round(Num(spawner, "y"))) << box.settings;
    EXPECT_EQ(kfl::real(s.Builtin("array_get", {m, 14.0})), std::round(Num(spawner, "z") - 2)) << box.settings;
    s.Builtin("instance_destroy", {spawner});
  }
}

TEST_F(Spawners, AKilledSpawnerShrinksAwayThenFreesItsCellAndBox) {
  const double grave = Spawner(asset::obj_spawner_grave, 112, 112);
  const Value shape = Get(grave, "colmesh_shape");
  const double x = Num(grave, "x"), y = Num(grave, "y");
  ASSERT_TRUE(CellBlocked(x, y));
  ASSERT_TRUE(InWorld(shape));
  Call(grave, "actor_take_damage_type", {0.0});
  ASSERT_TRUE(g.Game().Step());
  ASSERT_TRUE(Exists(grave)) << "the shrink takes its time";
  EXPECT_GT(StepUntil([&] { return !Exists(grave); }, 300), 1);
  EXPECT_FALSE(Exists(grave));
  EXPECT_FALSE(CellBlocked(x, y));
  EXPECT_FALSE(InWorld(shape));
}

TEST_F(Spawners, APortalIsTinted) {
  const double portal = Spawner(asset::obj_spawner_portal, 112, 112);
  EXPECT_EQ(Num(portal, "image_blend"), 5801950.0);
  EXPECT_EQ(Num(portal, "portal_colour"), 8.0);
}

TEST_F(Spawners, APortalOpensLoopsAndClosesFromItsFirstFrame) {
  const double portal = Spawner(asset::obj_spawner_portal, 112, 112);
  const double x = Num(portal, "x"), y = Num(portal, "y");
  StepUntil([&] { return Num(portal, "sprite_index") == asset::spr_portal_loop; }, 120);
  ASSERT_EQ(Num(portal, "sprite_index"), asset::spr_portal_loop);
  Call(portal, "actor_take_damage_type", {0.0});
  EXPECT_EQ(Num(portal, "sprite_index"), asset::spr_portal_close);
  EXPECT_EQ(Num(portal, "image_index"), 0.0);
  const Value shape = Get(portal, "colmesh_shape");
  const int frames = StepUntil(
      [&] {
        if (!Exists(portal)) return true;
        EXPECT_TRUE(CellBlocked(x, y));
        EXPECT_TRUE(InWorld(shape));
        return false;
      },
      120);
  EXPECT_GT(frames, 5) << "the closing animation plays first";
  EXPECT_FALSE(CellBlocked(x, y));
  EXPECT_FALSE(InWorld(shape));
}

TEST_F(Spawners, APortalRefusesAColourOrASpriteOutsideItsTables) {
  spawners_test::Chosen() = 3;
  std::string error;
  {
    spawners_test::Choosing fixed(spawners_test::ChooseFixed);
    error = ErrorOf("instance_create_layer", {112.0, 112.0, S("instances"), double(asset::obj_spawner_portal)});
  }
  EXPECT_NE(error.find("ERROR obj_portal.create: Invalid colour: 3"), std::string::npos) << error;
  // the half-made portal goes with its Destroy, its cell and box with it
  s.Builtin("instance_destroy", {double(asset::obj_spawner_portal)});
  EXPECT_EQ(Count(asset::obj_spawner_portal), 0);
  EXPECT_FALSE(CellBlocked(112, 112));

  const double portal = Spawner(asset::obj_spawner_portal, 208, 208);
  Set(portal, "sprite_index", double(asset::spr_eggs));
  const std::string sprite = ErrorOf("event_perform", {7.0, 7.0}, portal);
  EXPECT_NE(sprite.find("ERROR obj_spawner_portal.animation_end: Invalid sprite found: " +
                        Show(s.Builtin("string", {Get(portal, "sprite_index")}))),
            std::string::npos)
      << sprite;
}

TEST_F(Spawners, EggsWobbleOneStepAfterCreationThenEvery30Frames) {
  const double eggs = Spawner(asset::obj_spawner_eggs, 112, 112);
  const Value subimg = s.Member(Get(eggs, "zmodel"), "subimg");
  std::vector<int> squashes;
  for (int i = 1; i <= 62; ++i) {
    ASSERT_TRUE(g.Game().Step());
    if (kfl::real(s.Builtin("alarm_get", {1.0}, Instance(eggs).raw()->m_pObj)) == 30) squashes.push_back(i);
  }
  EXPECT_EQ(squashes, (std::vector<int>{1, 31, 61}));
  EXPECT_EQ(Show(s.Member(Get(eggs, "zmodel"), "subimg")), Show(subimg)) << "the still model keeps its frame";
}

TEST_F(Spawners, TheEggsAndTheGraveHaveTheirSprites) {
  EXPECT_EQ(kfl::real(s.Builtin("object_get_sprite", {double(asset::obj_spawner_eggs)})), asset::spr_eggs);
  EXPECT_EQ(kfl::real(s.Builtin("object_get_sprite", {double(asset::obj_spawner_grave)})), asset::spr_grave);
}


// The spawn controller in the level: its placements on the level's own grid (the island's free
// and blocked cells), its caps and asking with the real spawners and the game's own skeletons,
// its bounded search and its Destroy. The test's spawners stand on cells of a block the grid
// has free, where their Create blocks and their Destroy frees exactly their own cell.
class SpawnController : public SpawnersInLevel {
 protected:
  struct Cell {
    int c, r;
  };
  void SetUp() override {
    SpawnersInLevel::SetUp();
    s.SetGlobal("t_asked", s.Builtin("array_create", {0.0}));
    // a floor under the whole grid, at the spawners' height
    const double w = Size("x") * kCell, h = Size("y") * kCell;
    const Value floor = s.New("Colmesh");
    s.Call(floor, "add_triangle", {entity_room::Reals(s, {0, 0, 0, w, 0, 0, w, h, 0})});
    s.Call(floor, "add_triangle", {entity_room::Reals(s, {0, 0, 0, w, h, 0, 0, h, 0})});
    s.SetGlobal("room_colmesh", floor);
  }
  void TearDown() override {
    Clear();
    if (!kept.empty()) Unblock();
    if (!std::isnan(elapsed)) s.SetMember(g.Global("clock"), "elapsed_time", elapsed);
    SpawnersInLevel::TearDown();
    for (int dc = -kHalf; dc <= kHalf; ++dc)
      for (int dr = -kHalf; dr <= kHalf; ++dr)
        EXPECT_FALSE(Blocked(Block().c + dc, Block().r + dr)) << "a cell left blocked for the suites after";
  }
  static constexpr double kCell = 16;
  static constexpr int kHalf = 5;
  Value Grid() { return s.Global("mp_controller"); }
  double Size(const char* axis) { return kfl::real(s.Member(s.Member(Grid(), "grid_size"), axis)); }
  bool Blocked(int c, int r, bool soft = true) {
    return kfl::truthy(s.Call(Grid(), "cell_is_obstacle", {double(c), double(r), 0.0, soft}));
  }
  // The middle of a block of 11 x 11 cells the level's grid has free, found once a process (the
  // level's grid is the same at every start).
  Cell Block() {
    static Cell found{-1, -1};
    if (found.c >= 0) return found;
    const int cols = int(Size("x")), rows = int(Size("y"));
    for (int r = kHalf; r + kHalf < rows && found.c < 0; r += kHalf)
      for (int c = kHalf; c + kHalf < cols && found.c < 0; c += kHalf) {
        bool free = true;
        for (int dc = -kHalf; dc <= kHalf && free; ++dc)
          for (int dr = -kHalf; dr <= kHalf && free; ++dr) free = !Blocked(c + dc, r + dr);
        if (free) found = {c, r};
      }
    EXPECT_GE(found.c, 0) << "no free block of cells in the level";
    return found;
  }
  // The corner of the block's cell `dc`, `dr` cells from its middle.
  double X(int dc) { return (Block().c + dc) * kCell; }
  double Y(int dr) { return (Block().r + dr) * kCell; }

  double Controller() { return Make(asset::obj_spawn_controller, 0, 0, 0); }
  // A controller whose spawners keep 20 apart (300 is the island's), the spawners of its
  // Create's own step gone (the first of them a grave).
  double Stepper() {
    const double c = Controller();
    if (Count(asset::obj_spawner_parent) > 0) {
      EXPECT_EQ(Num(Nth(asset::obj_spawner_parent, 0), "object_index"), asset::obj_spawner_grave);
    }
    Released();
    s.Builtin("instance_destroy", {double(asset::obj_spawner_parent)});
    Set(c, "closest_spawn_distance", 20.0);
    return c;
  }
  // A grave on the block's cell `dc` cells right of its middle that records its requests
  // instead of releasing.
  double Recording(int dc) {
    const double id = Spawner(asset::obj_spawner_grave, X(dc), Y(-kHalf));
    const Value asked = script_method::Of("kfl_Script_t_spawner_asked");
    Set(id, "try_spawn_enemies", s.Builtin("method", {id, asked}));
    return id;
  }
  // The game's own skeletons of the wave, in a row on the block.
  void Enemies(int n) {
    for (int i = 0; i < n; ++i) Make(asset::obj_skeleton, X(-kHalf) + 8 * (i % 8), Y(kHalf - i / 8), 0);
  }
  double Nth(int object, int i) { return kfl::real(s.Builtin("instance_find", {double(object), double(i)})); }
  std::vector<double> Asked() {
    std::vector<double> out;
    const Value a = s.Global("t_asked");
    for (int i = 0; i < kfl::real(s.Builtin("array_length", {a})); ++i)
      out.push_back(kfl::real(s.Builtin("array_get", {a, double(i)})));
    return out;
  }
  // The enemies the spawners released (the eggs' crabs come at once) go without their Destroy.
  void Released() {
    for (double id : All(asset::obj_enemy_parent)) s.Builtin("instance_destroy", {id, false});
  }
  void Clear() {
    Released();
    s.Builtin("instance_destroy", {double(asset::obj_spawn_controller)});
    s.Builtin("instance_destroy", {double(asset::obj_spawner_parent)});
  }
  // Every cell of the level's grid blocked through the grid's own rectangle, each cell's state
  // kept to be put back (Unblock, at the test's end at the latest).
  void BlockAll() {
    const int cols = int(Size("x")), rows = int(Size("y"));
    kept.assign(size_t(cols * rows), 0);
    for (int c = 0; c < cols; ++c)
      for (int r = 0; r < rows; ++r) kept[size_t(c * rows + r)] = char(Blocked(c, r, false) ? 2 : Blocked(c, r) ? 1 : 0);
    s.Call(Grid(), "add_rectangle", {cols * kCell / 2, rows * kCell / 2, 0.0, cols * kCell, rows * kCell});
  }
  void Unblock() {
    const int cols = int(Size("x")), rows = int(Size("y"));
    for (int c = 0; c < cols; ++c)
      for (int r = 0; r < rows; ++r) {
        const char was = kept[size_t(c * rows + r)];
        if (was == 2) continue;
        s.Call(Grid(), "remove_obstacle_at_cell", {double(c), double(r), 0.0});
        if (was == 1) s.Call(Grid(), "add_soft_obstacle_at_cell", {double(c), double(r), 0.0});
      }
    for (int c = 0; c < cols; ++c)
      for (int r = 0; r < rows; ++r)
        ASSERT_EQ(kept[size_t(c * rows + r)], char(Blocked(c, r, false) ? 2 : Blocked(c, r) ? 1 : 0)) << c << ", " << r;
    kept.clear();
  }
  std::vector<char> kept;  // per cell: 0 free, 1 soft only, 2 hard
  // The level's clock at the start of `hour` (ten seconds an hour) until the test's end.
  void Hour(double hour) {
    const Value clock = g.Global("clock");
    if (std::isnan(elapsed)) elapsed = kfl::real(s.Member(clock, "elapsed_time"));
    s.SetMember(clock, "elapsed_time", hour * 10);
  }
  double elapsed = std::nan("");
};

TEST_F(SpawnController, AStepMakesOneOrTwoSpawnersAndTheFirstIsAGrave) {
  std::set<double> made;
  for (int seed = 0; seed < 12; ++seed) {
    s.Builtin("random_set_seed", {double(seed)});
    const double c = Stepper();
    Call(c, "try_spawn_enemies");
    made.insert(Count(asset::obj_spawner_parent));
    EXPECT_EQ(Num(Nth(asset::obj_spawner_parent, 0), "object_index"), asset::obj_spawner_grave) << seed;
    Clear();
  }
  EXPECT_EQ(made, (std::set<double>{1, 2}));
}

TEST_F(SpawnController, WithSpawnersAliveAtMostOneMoreAndNoneAtFour) {
  std::set<double> added;
  for (int seed = 0; seed < 12; ++seed) {
    s.Builtin("random_set_seed", {double(seed)});
    const double c = Stepper();
    Recording(0);
    Call(c, "try_spawn_enemies");
    added.insert(Count(asset::obj_spawner_parent) - 1);
    Clear();
  }
  EXPECT_EQ(added, (std::set<double>{0, 1}));
  const double c = Stepper();
  for (int dc : {-4, -2, 0, 2}) Recording(dc);
  Call(c, "try_spawn_enemies");
  EXPECT_EQ(Count(asset::obj_spawner_parent), 4);
}

// With a grave standing, each new spawner is a portal, a grave or eggs at 1 : 3 : 1, over many
// seeds of one step each (no night played).
TEST_F(SpawnController, NewSpawnersAfterTheFirstGraveArePortalsGravesAndEggsOneToThreeToOne) {
  std::map<double, int> chosen;
  int made = 0;
  for (int seed = 0; seed < 150; ++seed) {
    s.Builtin("random_set_seed", {double(seed)});
    const double c = Stepper();
    const double standing = Recording(0);
    Call(c, "try_spawn_enemies");
    for (double id : All(asset::obj_spawner_parent)) {
      if (id == standing) continue;
      ++chosen[Num(id, "object_index")];
      ++made;
    }
    Clear();
  }
  ASSERT_GT(made, 50);
  const double portals = chosen[asset::obj_spawner_portal] / double(made);
  const double graves = chosen[asset::obj_spawner_grave] / double(made);
  const double eggs = chosen[asset::obj_spawner_eggs] / double(made);
  EXPECT_EQ(chosen.size(), 3u);
  EXPECT_NEAR(portals, 0.2, 0.1) << made;
  EXPECT_NEAR(graves, 0.6, 0.12) << made;
  EXPECT_NEAR(eggs, 0.2, 0.1) << made;
}

TEST_F(SpawnController, FullWavesAskNobodyAndTheRestIsSharedOut) {
  for (int dc : {-4, -2, 0, 2}) Recording(dc);
  Enemies(15);
  Controller();
  EXPECT_EQ(Asked(), std::vector<double>{}) << "15 enemies and 4 spawners end the step at once";
  s.Builtin("instance_destroy", {double(asset::obj_spawn_controller)});
  for (int i = 0; i < 3; ++i) s.Builtin("instance_destroy", {Nth(asset::obj_skeleton, 0), false});
  const double c = Controller();  // its Create's own step asks too
  s.SetGlobal("t_asked", s.Builtin("array_create", {0.0}));
  Call(c, "try_spawn_enemies", {10.0});
  const std::vector<double> asked = Asked();
  ASSERT_FALSE(asked.empty());
  std::set<double> who;
  for (size_t i = 0; i + 1 < asked.size(); i += 2) {
    EXPECT_EQ(asked[i + 1], 3.0) << "num 10 with 12 alive asks each for 3";
    EXPECT_TRUE(who.insert(asked[i]).second) << "a spawner drawn twice is asked once";
  }
}

TEST_F(SpawnController, NoStepCloseToSunriseAndTheDebugText) {
  Hour(10);
  ASSERT_EQ(Count(asset::obj_enemy_parent), 0);
  const double c = Controller();
  EXPECT_EQ(Count(asset::obj_spawner_parent), 0);
  EXPECT_EQ(Show(Call(c, "get_debug_text")),
            "\nEnemy num: 0/15\nSpawners num: 0\nWave enemy kills: 0\nEnemy spawn fails: 0\nSpawner create fails: 0");
}

TEST_F(SpawnController, ASearchWithNoCellToUseEndsAfter32Failures) {
  BlockAll();
  const double c = Controller();
  EXPECT_EQ(Count(asset::obj_spawner_parent), 0);
  EXPECT_EQ(Num(c, "wave_spawner_create_fails_count"), 32.0);
  Call(c, "try_spawn_enemies");
  EXPECT_EQ(Num(c, "wave_spawner_create_fails_count"), 64.0) << "each step ends after its own 32";
  Unblock();
}

TEST_F(SpawnController, ASpawnerNearThePlayerStandsOnAFreeCellOfTheRoom) {
  Make(asset::obj_player, X(0) + kCell / 2, Y(0) + kCell / 2, 0);
  const double c = Stepper();
  {
    spawners_test::Choosing first(spawners_test::ChooseFirst);  // one spawner, placed by the near-player point
    Call(c, "try_spawn_enemies");
  }
  ASSERT_EQ(Count(asset::obj_spawner_parent), 1);
  const double spawner = Nth(asset::obj_spawner_parent, 0);
  const double x = Num(spawner, "x"), y = Num(spawner, "y");
  EXPECT_EQ(std::fmod(x, kCell), 0.0) << x;
  EXPECT_EQ(std::fmod(y, kCell), 0.0) << y;
  EXPECT_GE(std::hypot(x + kCell / 2 - X(0) - kCell / 2, y + kCell / 2 - Y(0) - kCell / 2), 20.0);
  // in the free block around the player: a cell the search found two cells from the point,
  // itself within a cell of the player's
  EXPECT_LE(std::fabs(x / kCell - Block().c), 3) << x;
  EXPECT_LE(std::fabs(y / kCell - Block().r), 3) << y;
}

TEST_F(SpawnController, ItsDestroySendsEnemiesAwayAndKillsSpawnersDeactivatedOrNot) {
  Enemies(3);
  const std::vector<double> enemies = All(asset::obj_skeleton);
  ASSERT_EQ(enemies.size(), 3u);
  const double grave = Recording(-4), other = Recording(4);
  const double c = Controller();
  s.Builtin("instance_deactivate_object", {enemies[0]});
  s.Builtin("instance_deactivate_object", {other});
  ASSERT_TRUE(g.Game().Step(1));
  ASSERT_EQ(Count(asset::obj_skeleton), 2);
  s.Builtin("instance_destroy", {c});
  ASSERT_TRUE(g.Game().Step(1));  // the activations take effect
  for (double e : enemies) EXPECT_EQ(Show(s.Member(Get(e, "states"), "state_name")), "disappearing") << e;
  EXPECT_EQ(Show(s.Member(Get(grave, "states"), "state_name")), "dead");
  EXPECT_EQ(Show(s.Member(Get(other, "states"), "state_name")), "dead");
  EXPECT_EQ(Count(asset::obj_skeleton), 3) << "active again, and not killed";
}

}  // namespace spawners_in_level
