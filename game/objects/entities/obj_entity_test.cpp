// The actor base in the island room: bare actors given a mover and a capsule walk over strips of
// sand, shallows, sea and grass for 60 frames of the fixed clock, and what their land poll leaves
// is read back (footprints queued on the island, positional sounds, the water emitter, the land
// machine); the order of the Step's parts, Destroy and Clean Up with the time sources counted,
// and the debug text.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"

namespace obj_entity_test {

// What the test's callbacks saw, one line each.
std::vector<std::string>& Notes() {
  static std::vector<std::string> notes;
  return notes;
}
// The actor whose land type the notes show.
double& Noted() {
  static double id = -4;
  return id;
}

}  // namespace obj_entity_test

// Nothing: the island's pre-draw and draw held back, a land machine's water without a splash.
KFL_FN(kfl_Script_t_entity_hold_predraw) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}
// A state's function: the state's name and the noted actor's land type at that moment.
KFL_FN(kfl_Script_t_entity_note_state) {
  kfl::Frame f(code, self, other, result);
  kfl::Value land = f.builtin("variable_instance_get"_b, obj_entity_test::Noted(), "land_type"_s);
  obj_entity_test::Notes().push_back(std::string(kfl::text(f.builtin("string"_b, f["name"_v]))) + " " +
                                     kfl::text(f.builtin("string"_b, land)));
  return f.ret();
}
// A trigger shape's callback.
KFL_FN(kfl_Script_t_entity_note_trigger) {
  kfl::Frame f(code, self, other, result);
  obj_entity_test::Notes().push_back("trigger");
  return f.ret();
}
// A weapon's clean-up.
KFL_FN(kfl_Script_t_entity_note_cleanup) {
  kfl::Frame f(code, self, other, result);
  obj_entity_test::Notes().push_back("weapon cleanup");
  return f.ret();
}

namespace obj_entity_test {

using entity_room::EntityRoom;
using entity_room::Method;
using entity_room::S;
using entity_room::Show;
using entity_room::Sounds;
using entity_room::Strip;
using kfl::Value;
namespace asset = kfl::asset;

class Entity : public EntityRoom {
 protected:
  void SetUp() override {
    EntityRoom::SetUp();
    Notes().clear();
    s.SetMember(g.Global("island"), "draw", Method(kfl_Script_t_entity_hold_predraw));
    s.SetMember(g.Global("island"), "sea_level", 0.0);
  }
  // `frames` frames, the actor pushed along +x before each when it walks; its position after
  // each frame.
  std::vector<std::vector<double>> Run(double id, int frames, bool walks) {
    std::vector<std::vector<double>> after;
    for (int i = 0; i < frames; ++i) {
      if (walks) s.Call(Get(id, "mover"), "add_move", {0.3, 0.0});
      EXPECT_TRUE(g.Game().Step(1));
      after.push_back({Num(id, "x"), Num(id, "y"), Num(id, "z")});
    }
    return after;
  }
  double Reps(double id) { return kfl::real(s.Builtin("time_source_get_reps_completed", {Get(id, "ts_entity_land_type")})); }
  std::string LandState(double id) { return Show(Of(id, "land_states", "state_name")); }
  // The water state's splash (which ends the actor) replaced, as a child replaces it.
  void NoSplash(double id) {
    s.Call(Get(id, "land_states"), "set_state_enter", {S("water"), Method(kfl_Script_t_entity_hold_predraw)});
  }
};

TEST_F(Entity, WalkingOnSandLeavesAFootprintAndAStepSoundEveryTenFrames) {
  const double id = Walker(50, 400, entity_room::kSand);
  const std::vector<std::vector<double>> after = Run(id, 60, true);
  EXPECT_EQ(Reps(id), 6);
  // The poll of frame 10 sees where frame 9's Step left the actor.
  const std::vector<std::vector<double>> prints = Footprints();
  ASSERT_EQ(prints.size(), 6u);
  ASSERT_EQ(Sounds().size(), 6u);
  for (size_t k = 0; k < 6; ++k) {
    const std::vector<double>& at = after[10 * k + 8];
    EXPECT_EQ(prints[k], (std::vector<double>{at[0], at[1], 0})) << k;
    EXPECT_TRUE(std::set<int>({14, 15, 16}).count(Sounds()[k].sound)) << Sounds()[k].sound;
    EXPECT_EQ((std::vector<double>{Sounds()[k].x, Sounds()[k].y, Sounds()[k].z}), at) << k;
  }
  EXPECT_GT(after.back()[0], 100) << "it walked";
  EXPECT_EQ(Num(id, "land_type"), 1);
  EXPECT_EQ(LandState(id), "land");
}

TEST_F(Entity, AnActorStandingInvisibleOrAirborneLeavesNothingWhileThePollRuns) {
  struct Case {
    const char* what;
    bool walks, visible;
    double lift;  // above the sand
  } cases[] = {{"standing still", false, true, 0}, {"invisible", true, false, 0}, {"airborne", true, true, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sounds().clear();
    const double id = Walker(50, 200, entity_room::kSand, c.lift);
    Set(id, "visible", c.visible);
    Run(id, 60, c.walks);
    EXPECT_EQ(Reps(id), 6);
    EXPECT_TRUE(Footprints().empty());
    EXPECT_TRUE(Sounds().empty());
    EXPECT_EQ(Show(Of(id, "collider", "is_on_ground")), c.lift > 0 ? "false" : "true");
    s.Builtin("instance_destroy", {id});
  }
}

TEST_F(Entity, OverShallowsAndSeaTheActorRipplesAtTheSurfaceAndSplashes) {
  struct Case {
    Strip strip;
    double sea_level;
    const char* land_type;
    const char* state;
  } cases[] = {{entity_room::kShallows, 0, "3", "land"}, {entity_room::kSea, 0, "2", "water"},
               {entity_room::kShallows, 2.5, "3", "land"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state + std::string(" at sea level ") + std::to_string(c.sea_level));
    Sounds().clear();
    s.SetMember(g.Global("island"), "sea_level", c.sea_level);
    const double id = Walker(entity_room::StripX(c.strip) + 50, 600, c.strip);
    NoSplash(id);
    const std::vector<std::vector<double>> after = Run(id, 60, true);
    EXPECT_EQ(Show(Get(id, "land_type")), c.land_type);
    EXPECT_EQ(LandState(id), c.state);
    EXPECT_TRUE(Footprints().empty());
    ASSERT_EQ(Sounds().size(), 6u);
    for (const entity_room::Sound& sound : Sounds())
      EXPECT_TRUE(std::set<int>({6, 48, 54}).count(sound.sound)) << sound.sound;
    // The last burst: two ripples where the actor stood at the last poll, on the surface.
    const Value pe = Get(id, "pe_water");
    const Value region = s.Member(pe, "start_mat");
    EXPECT_EQ(kfl::real(kfl::at(region, 12)), after[58][0]);
    EXPECT_EQ(kfl::real(kfl::at(region, 13)), after[58][1]);
    EXPECT_DOUBLE_EQ(kfl::real(kfl::at(region, 14)), c.sea_level + 1.1);
    EXPECT_TRUE(kfl::eq(s.Member(pe, "part_type"), g.Call("spart_controller", "get_parttype", {S("water_ripple")})));
    EXPECT_DOUBLE_EQ(kfl::real(s.Member(pe, "life_span")) * 99999, 2);
    s.Builtin("instance_destroy", {id});
  }
}

// The fixed clock set back to 0 in the middle of the run (as tests that need current_time 0
// do, whatever suites ran before them): the next frame lasts one frame and the level's clock
// goes on from where it was, never back before its start.
TEST_F(Entity, TheFixedClockSetBackToZeroLeavesTheLevelsClockGoingOn) {
  // the HUD shown, as a running level has it: its clock counts the frames
  const Value gui = g.Global("gui"), shown = s.Member(gui, "state");
  s.SetMember(gui, "state", 3.0);
  ASSERT_TRUE(g.Game().Step(30));
  const double before = kfl::real(g.Of("clock", "elapsed_time"));
  EXPECT_GT(before, 0.4);
  ClockFromZero();
  ASSERT_TRUE(g.Game().Step(1));
  EXPECT_EQ(Game_DeltaTime(), 16667);
  EXPECT_NEAR(kfl::real(g.Of("clock", "elapsed_time")) - before, 0.016667, 1e-9);
  s.SetMember(gui, "state", shown);
}

TEST_F(Entity, ASecondActorReusesTheEntitySystem) {
  const double first = Walker(50, 100, entity_room::kSand);
  const Value system = g.Call("spart_controller", "get_system", {S("entity")});
  ASSERT_TRUE(kfl::truthy(s.Builtin("is_struct", {system})));
  const double second = Walker(80, 100, entity_room::kSand);
  EXPECT_TRUE(kfl::eq(Get(first, "ps_entity"), system));
  EXPECT_TRUE(kfl::eq(Get(second, "ps_entity"), system));
  EXPECT_TRUE(kfl::eq(g.Call("spart_controller", "get_system", {S("entity")}), system));
  EXPECT_FALSE(kfl::eq(Get(first, "pe_water"), Get(second, "pe_water"))) << "each its own emitters";
}

TEST_F(Entity, StepRunsTheMachinesThenTheMoveWithItsTriggersThenTheGround) {
  // An actor standing in the sea, its land still sand from its Create; a trigger around it.
  const double x = entity_room::StripX(entity_room::kSea) + 50, y = 300;
  const double id = Walker(x, y, entity_room::kSea);
  Noted() = id;
  const Value note = Method(kfl_Script_t_entity_note_state);
  s.Call(Get(id, "states"), "set_state_step", {S("default"), note});
  s.Call(Get(id, "states"), "set_state", {S("default")});
  s.Call(Get(id, "land_states"), "set_state_step", {S("land"), note});
  s.Call(Get(id, "land_states"), "set_state_enter", {S("water"), note});
  const Value world = g.Global("room_colmesh");
  const Value trigger = s.Call(world, "add_shape", {s.New("ColmeshSphere", {x, y, entity_room::kStripHeight[entity_room::kSea] + 8, 16.0}),
                                                    false, false, true, false, kfl::undefined(),
                                                    Method(kfl_Script_t_entity_note_trigger)});
  ASSERT_TRUE(g.Game().Step(1));
  EXPECT_EQ(Notes(), (std::vector<std::string>{"default 1", "land 1", "trigger", "water 2"}));
  Notes().clear();
  ASSERT_TRUE(g.Game().Step(1));
  EXPECT_EQ(Notes(), (std::vector<std::string>{"default 2", "trigger"})) << "water stays: nothing enters again";
  s.Call(world, "remove_shape", {trigger});
}

TEST_F(Entity, DestroyStopsThePollAndCleanUpReleasesItTheWeaponAndTheCollider) {
  const int before = TimeSources();
  const double id = Walker(50, 500, entity_room::kSand);
  const Value weapon = s.Builtin("json_parse", {S("{}")});
  s.SetMember(weapon, "cleanup", Method(kfl_Script_t_entity_note_cleanup));
  Set(id, "weapon", weapon);
  s.Call(Get(id, "collider"), "start_polling_for_z_ground", {g.Global("room_colmesh")});
  EXPECT_EQ(TimeSources(), before + 2) << "the land poll and the collider's ground poll";
  Run(id, 15, true);
  const Value ts = Get(id, "ts_entity_land_type");
  EXPECT_EQ(kfl::real(s.Builtin("time_source_get_state", {ts})), 1) << "active";

  // The Destroy event alone: the poll stops at once and keeps its count
  s.Builtin("event_perform", {1.0, 0.0}, Pointer(id));
  EXPECT_EQ(kfl::real(s.Builtin("time_source_get_state", {ts})), 3) << "stopped";
  Run(id, 15, true);
  EXPECT_EQ(Reps(id), 1);
  EXPECT_TRUE(Notes().empty());

  s.Builtin("instance_destroy", {id});
  EXPECT_FALSE(kfl::truthy(s.Builtin("time_source_exists", {ts})));
  EXPECT_EQ(Notes(), std::vector<std::string>{"weapon cleanup"});
  EXPECT_EQ(TimeSources(), before);
}

TEST_F(Entity, TheDebugTextListsWhatTheActorHas) {
  const double id = Walker(50, 700, entity_room::kSand);
  Set(id, "direction", 44.6);
  auto text = [&](const char* method, const Value& owner) { return Show(s.Call(owner, method)); };
  const Value instance = controller_testing::BootedGame::Instance(Pointer(id));
  const Value at = s.New("Vector3", {Num(id, "x"), Num(id, "y"), Num(id, "z")});
  const std::string head = "\nPosition: " + Show(s.Call(at, "to_string", {true})) +
                           "\nLand type: sand\nDirection: 45";
  const std::string parts =
      text("get_debug_text", Get(id, "hp")) + text("get_debug_text", Get(id, "states")) + text("get_debug_text", Get(id, "mover"));
  // with its collider, then without
  EXPECT_EQ(text("get_debug_text", instance), head + parts + text("get_debug_text", Get(id, "collider")));
  const Value collider = Get(id, "collider");
  Set(id, "collider", kfl::undefined());
  EXPECT_EQ(text("get_debug_text", instance), head + parts);
  // a land type outside the four
  Set(id, "land_type", 7.0);
  EXPECT_EQ(s.Error(instance, "get_debug_text"), "ERROR island.get_land_string: Invalid land type provided");
  Set(id, "collider", collider);
  Set(id, "land_type", 1.0);
}

}  // namespace obj_entity_test
