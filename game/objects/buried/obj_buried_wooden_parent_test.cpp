// The wooden containers in the level: the frame each keeps, the ammunition kind, the crate's two
// sprites and the jar's breaking sounds; beside its real player, the cannonballs against the luck
// over thousands of seeded breaks, the loot before the debris, what goes when there is nobody
// armed to take the loot and a kind no one knows (its Create stops half way, and the test ends
// the half-made jar); and the level's end, which gives nothing (a row of the level's one end,
// LevelEndTestSupport.h).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/objects/buried/BuriedLevelTestSupport.h"
#include "game/objects/props/LevelEndTestSupport.h"
#include "game/objects/props/RecordedBuiltinsTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "script/FunctionTable.h"

// The player's making of a container, for a test that reads its error
KFL_FN(kfl_Script_t_treasure_make_crate) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("instance_create_layer"_b, 64.0, 64.0, "instances"_s, kfl::asset::obj_jar));
}

namespace obj_buried_wooden_parent_test {

using entity_room::S;
using kfl::Value;
using treasure_room::Function;
namespace asset = kfl::asset;

TRoutine& RealChoose() {
  static TRoutine real = nullptr;
  return real;
}
// The choice of the kind picks a name no kind has; every other choice is the real one.
void ChooseNoKind(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (argc > 0 && kfl::eq(Value(kfl::Ref(&args[0])), S("collectible_bomb"))) {
    Value v = S("collectible_rock");
    result = *v.raw();
    RValue_SetUndefined(v.raw());
    return;
  }
  RealChoose()(result, self, other, argc, args);
}

// The weapon's cannonballs of one kind, and of both.
double Ammo(time_testing::GameStructs& s, const Value& weapon, int kind) {
  return kfl::real(s.Call(weapon, "get_ammo_amount", {kfl::ObjectRef(kind)}));
}
double Balls(time_testing::GameStructs& s, const Value& weapon) {
  return Ammo(s, weapon, asset::obj_cannonball_bomb) + Ammo(s, weapon, asset::obj_cannonball_beachball);
}

// The containers, broken beside the level's player, which takes their loot.
class CrateInLevel : public treasure_room::TreasureLevel {
 protected:
  // A free cell of the level's grid (its land), which a container made and taken away leaves free.
  static constexpr double kFreeX = 480, kFreeY = 464;
  double MakeCrate(int object = asset::obj_crate, double x = 64, double y = 64) {
    return Placed(kfl::real(s.Builtin("instance_create_layer", {x, y, S("instances_0"), double(object)})));
  }
  bool Break(double id) { return kfl::truthy(Call(id, "actor_take_damage_type", {0.0, 0.0})); }
  double Ammo(double player, int kind) { return obj_buried_wooden_parent_test::Ammo(s, Get(player, "weapon"), kind); }
  double Balls(double player) { return obj_buried_wooden_parent_test::Balls(s, Get(player, "weapon")); }
  // The weapon's room for both kinds, far past what many breaks give.
  void Roomy(double player) {
    for (int kind : {asset::obj_cannonball_bomb, asset::obj_cannonball_beachball})
      s.Call(Get(player, "weapon"), "add_ammo_type", {kfl::ObjectRef(kind), 0.0, 1e9});
  }
  void SetLuck(double luck) { buried_room::SetLuck(s, luck); }
  static constexpr int kStep = 60;  // frames a second on the fixed clock
  // The "general" particle system's emitter lists, entries in all.
  double GeneralLists() {
    const Value general = s.Call(g.Global("spart_controller"), "get_system", {S("general")});
    double n = 0;
    for (const char* list : {"active_emitter_list", "step_emitter_list", "death_emitter_list"})
      n += kfl::real(s.Builtin("array_length", {s.Member(general, list)}));
    return n;
  }
  double Shapes() { return kfl::real(s.Builtin("ds_list_size", {s.Member(g.Global("room_colmesh"), "shape_list")})); }
  // Whether the grid cell holding the position is blocked, hard.
  bool Blocked(const std::vector<Value>& at) {
    const Value grid = g.Global("mp_controller");
    const Value cell = s.Call(grid, "world_position_to_cell", {at[0], at[1], at[2], false});
    return kfl::truthy(s.Call(grid, "cell_is_obstacle", {s.Member(cell, "x"), s.Member(cell, "y"), s.Member(cell, "z"), false}));
  }
};

// Each goes without its Destroy, out of all its Create joined; the frames are the crates' alone.
TEST_F(CrateInLevel, EachKeepsOneRandomFrameAndItsKindForLife) {
  Quiet();
  s.Builtin("random_set_seed", {5.0});
  std::map<double, int> frames;
  std::map<int, int> kinds;
  const int crates = 400;
  for (int i = 0; i < crates; ++i) {
    const double id = MakeCrate(asset::obj_crate, kFreeX, kFreeY);
    const double frame = Num(id, "image_index");
    ++frames[frame];
    const int kind = kfl::to_int(Get(id, "cannonball_type"));
    ++kinds[kind];
    const char* type = kind == asset::obj_cannonball_bomb ? "collectible_bomb" : "collectible_beachball";
    EXPECT_TRUE(kfl::eq(Get(id, "pt_collectible"), s.Call(s.Global("spart_controller"), "get_parttype", {S(type)})));
    if (i < 3) {  // it rises and stands, its frame and its model's the same throughout
      for (int n = 0; n < 120; ++n) {
        ASSERT_TRUE(Steps(1));
        ASSERT_EQ(std::floor(Num(id, "image_index")), frame);  // the sprite's own speed runs within it
        ASSERT_EQ(kfl::real(s.Member(Get(id, "zmodel"), "subimg")), frame);
      }
      EXPECT_EQ(StateName(id), "undefined");
    }
    Unmake(id);
  }
  const double n = Num(MakeCrate(asset::obj_crate, kFreeX, kFreeY), "image_number");
  EXPECT_EQ(double(frames.size()), n);
  for (const auto& [frame, count] : frames) {
    EXPECT_EQ(frame, std::floor(frame));
    EXPECT_NEAR(count / double(crates), 1 / n, 0.08) << frame;
  }
  EXPECT_EQ(kinds.size(), 2u);
  EXPECT_NEAR(kinds[asset::obj_cannonball_bomb] / double(crates), 0.5, 0.07);
}

TEST_F(CrateInLevel, TheLootReachesThePlayerBeforeTheDebrisWhoeverBreaksIt) {
  const double player = Player(20, 110);
  SetLuck(16);  // never empty
  const double id = MakeCrate(asset::obj_crate, 96, 32);
  ASSERT_TRUE(Steps(120));
  const int kind = kfl::to_int(Get(id, "cannonball_type"));
  std::vector<std::string> calls;
  {
    const recorded_builtins::Recording order(s, {"audio_play_sound_at", "instance_create_layer"});
    EXPECT_TRUE(Break(id));  // a hit that is no one's
    calls = recorded_builtins::Calls();
  }
  EXPECT_FALSE(Exists(id));
  EXPECT_GE(Ammo(player, kind), 1);
  EXPECT_EQ(Balls(player), Ammo(player, kind));
  ASSERT_GE(calls.size(), 2u);
  // the pickup sound at the player comes first; every creation after it is the crate's debris
  const std::string at = " " + Show(Get(player, "x")) + " " + Show(Get(player, "y")) + " " + Show(Get(player, "z"));
  EXPECT_EQ(calls[0], "audio_play_sound_at " + Show(asset::snd_pickup) + at + " 150 500 1 false 1");
  std::vector<std::string> rest(calls.begin() + 1, calls.end());
  int made = 0;
  for (const std::string& c : rest) made += c.rfind("instance_create_layer", 0) == 0;
  EXPECT_GE(made, 5);
  EXPECT_TRUE(Playing(asset::snd_pickup));
}

TEST_F(CrateInLevel, WithNobodyArmedTheCannonballsAreLostAndTheCrateStillBreaks) {
  struct Case {
    const char* who;
    bool player, armed;
  };
  const Case cases[] = {{"nobody", false, false}, {"an unarmed player", true, false}};
  SetLuck(16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    const double player = c.player ? Player(20, 20) : -4;
    const double id = MakeCrate();
    ASSERT_TRUE(Steps(120));
    const double debris = Count(asset::obj_prop_passive_movable);
    // Unarmed for the break only (its step reads the weapon); meanwhile the weapon is parked in a
    // global, since a value held only here is no root for the collector's thread.
    const Value weapon = c.player ? Get(player, "weapon") : Value();
    s.SetGlobal("t_parked_weapon", weapon);
    if (c.player && !c.armed) Set(player, "weapon", Value());
    EXPECT_TRUE(Break(id));
    if (c.player) Set(player, "weapon", weapon);
    s.SetGlobal("t_parked_weapon", Value());
    EXPECT_FALSE(Exists(id));
    EXPECT_GT(Count(asset::obj_prop_passive_movable), debris);
    EXPECT_FALSE(Playing(asset::snd_pickup));
    EXPECT_EQ(Registered(), 0);
    EXPECT_EQ(Faults(), std::vector<std::string>{});
    if (c.player) s.Builtin("instance_destroy", {player});
  }
}

// The jars come up together (the frames theirs alone) and are broken in turn.
TEST_F(CrateInLevel, ACrateWearsOneOfItsTwoSpritesAndAJarBreaksWithItsOwnSounds) {
  Quiet();
  s.Builtin("random_set_seed", {146.0});
  std::map<double, int> sprites;
  for (int i = 0; i < 600; ++i) {
    const double id = MakeCrate(asset::obj_crate, kFreeX, kFreeY);
    ++sprites[Num(id, "sprite_index")];
    Unmake(id);
  }
  ASSERT_EQ(sprites.size(), 2u);
  EXPECT_NEAR(sprites[asset::spr_crate_a] / 600.0, 0.5, 0.07);
  EXPECT_NEAR(sprites[asset::spr_crate_b] / 600.0, 0.5, 0.07);

  const int jar_sounds[] = {asset::snd_jar_high, asset::snd_jar_middle, asset::snd_jar_low};
  std::set<int> heard;
  std::vector<double> jars;
  for (int i = 0; i < 30; ++i) jars.push_back(MakeCrate(asset::obj_jar, kFreeX - 16 + 32 * (i % 6), kFreeY - 16 + 16 * (i / 6)));
  ASSERT_TRUE(Steps(100));
  for (double id : jars) {
    EXPECT_EQ(Num(id, "sprite_index"), asset::spr_jar);
    EXPECT_EQ(StateName(id), "undefined");
    s.Builtin("audio_stop_all", {});
    EXPECT_TRUE(Break(id));
    int playing = 0;
    for (int sound : jar_sounds)
      if (Playing(sound)) ++playing, heard.insert(sound);
    EXPECT_EQ(playing, 1);
    EXPECT_FALSE(Playing(asset::snd_buried_break));
  }
  EXPECT_EQ(heard.size(), 3u);
}

// Thousands of breaks in a process of their own, which they would hold up past the others'.
class CrateLuck : public CrateInLevel {};

TEST_F(CrateLuck, TheCannonballsFollowTheLuck) {
  struct Case {
    double luck;
    int breaks;
    double empty;  // the share that gives nothing
    double band;
  };
  const Case cases[] = {{0, 3000, 0.16, 0.02}, {10, 1000, 0.06, 0.02}, {16, 1000, 0, 0}};
  const double player = Player(10, 10);
  Roomy(player);
  const double lists = GeneralLists();
  s.Builtin("random_set_seed", {181.0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.luck);
    SetLuck(c.luck);
    std::map<double, int> seen;
    for (int i = 0; i < c.breaks; ++i) {
      const double before = Balls(player);
      s.Builtin("instance_destroy", {MakeCrate()});
      ++seen[Balls(player) - before];
      for (int piece : {asset::obj_prop_passive_movable, asset::obj_breakable_chunk})  // its debris and chunks
        s.Builtin("instance_destroy", {double(piece), false});
      if (i % 100 == 99) {
        ASSERT_TRUE(Steps(1));  // what the breaks destroyed is freed, as in play
      }
    }
    EXPECT_NEAR(seen[0] / double(c.breaks), c.empty, c.band);
    EXPECT_EQ(seen.rbegin()->first, 5);  // a full crate now and then, never more
    EXPECT_GE(seen.begin()->first, 0);
    if (c.luck == 0) {
      // 1 or 2 from most; 4 or 5 from the luckiest few in a hundred
      EXPECT_NEAR((seen[1] + seen[2]) / double(c.breaks), 0.80, 0.025);
      EXPECT_NEAR((seen[4] + seen[5]) / double(c.breaks), 0.04, 0.012);
      EXPECT_EQ(seen.count(3), 0u);
    }
  }
  EXPECT_EQ(FaultsWithoutDestroy(), std::vector<std::string>{});
  // Each crate's emitter, retired at its Destroy, stays listed in the "general" system until
  // its particles' time is up, and every frame walks the list: thousands left made the tests
  // after this one about thirty times slower. Their time runs out within seconds of play.
  for (int n = 0; GeneralLists() > lists && n < 20 * kStep; ++n) ASSERT_TRUE(Steps(1));
  EXPECT_LE(GeneralLists(), lists);
}

// A kind no one knows stops the container's Create with its text, half way: registered, on the
// grid, its box in the collision world and its emitter listed, with no model and no kind. Its
// Destroy would read what it never made, so the test ends it by its Clean Up and takes it out
// of what the Create joined, and shows the level as it found it.
TEST_F(CrateInLevel, AKindNoOneKnowsStopsItsCreateWithItsText) {
  const double player = Player(20, 20);
  Set(player, "t_make", Function(kfl_Script_t_treasure_make_crate));
  const double jars = Count(asset::obj_jar), shapes = Shapes(), lists = GeneralLists(), registered = Registered();
  const int sources = TimeSources();
  std::string error;
  {
    const builtin_recorder::BuiltinRecorder choosing("choose", nullptr, ChooseNoKind);
    RealChoose() = choosing.Real();
    error = s.Error(Instance(player), "t_make");
  }
  EXPECT_NE(error.find("ERROR obj_buried_wooden_parent.create: Invalid pojectile type found: collectible_rock"),
            std::string::npos)
      << error;
  ASSERT_EQ(Count(asset::obj_jar), jars + 1);
  const double jar = All(asset::obj_jar).back();
  const std::vector<Value> at = {Get(jar, "x"), Get(jar, "y"), Get(jar, "z")};
  EXPECT_TRUE(Blocked(at));
  EXPECT_EQ(Registered(), registered + 1);
  EXPECT_EQ(Shapes(), shapes + 1);
  EXPECT_GT(GeneralLists(), lists);
  s.Call(g.Global("buried_controller"), "remove", {jar});
  s.Call(g.Global("mp_controller"), "remove_obstacle_at_position", {at[0], at[1], at[2]});
  s.Call(Get(jar, "pe_general"), "retire");
  s.Builtin("instance_destroy", {jar, false});
  for (int n = 0; GeneralLists() > lists && n < 20 * kStep; ++n) ASSERT_TRUE(Steps(1));
  EXPECT_EQ(Count(asset::obj_jar), jars);
  EXPECT_FALSE(Blocked(at));
  EXPECT_EQ(Shapes(), shapes);
  EXPECT_LE(GeneralLists(), lists);
  EXPECT_EQ(Registered(), registered);
  EXPECT_EQ(TimeSources(), sources);
}

// The containers' own faults, but for the prop base's line on a Clean Up without Destroy (the
// level's room end logs its own).
std::vector<std::string> ContainersFaults(const std::vector<std::string>& lines) {
  std::vector<std::string> faults = buried_room::FaultsWithoutDestroy(lines);
  std::erase_if(faults, [](const std::string& line) {
    for (const char* own : {"obj_buried", "obj_crate", "obj_jar", "obj_prop", "scr_loot", "scr_entity_weapon"})
      if (line.find(own) != std::string::npos) return false;
    return true;
  });
  return faults;
}

// The level's end runs a crate's Clean Up, not its Destroy (a row of LevelEnd's): the weapon it
// would fill (parked in a global, since the player goes with the room) gets nothing; the luck of
// an item manager of the row's own (the level's parked meanwhile) would fill it.
const level_end::EndingLevel::Add kCrateAtTheEnd(
    {"a crate",
     [](level_end::EndingLevel& l) {
       const double player = l.Make(asset::obj_player, l.kX - 96, l.kY, "instances", R"({"z": 4})");
       l.s.Builtin("instance_destroy", {asset::obj_bedroll});
       l.s.Call(l.Get(player, "states"), "set_state", {S("default")});
       l.s.SetGlobal("t_end_item_manager", l.s.Global("item_manager"));
       l.s.SetGlobal("item_manager", l.s.New("ItemManager"));
       buried_room::SetLuck(l.s, 16);
       l.s.Builtin("instance_create_layer", {l.kX - 64, l.kY + 96, S("instances_0"), double(asset::obj_crate)});
       ASSERT_TRUE(l.Step(10));
       l.s.SetGlobal("t_parked_weapon", l.Get(player, "weapon"));
     },
     [](level_end::EndingLevel& l) {
       l.s.SetGlobal("t_end_balls", Balls(l.s, l.s.Global("t_parked_weapon")));
       EXPECT_EQ(ContainersFaults(l.Lines()), std::vector<std::string>{});
     },
     [](level_end::EndingLevel& l) {
       EXPECT_EQ(Balls(l.s, l.s.Global("t_parked_weapon")), kfl::real(l.s.Global("t_end_balls")));
       EXPECT_EQ(ContainersFaults(l.Lines()), std::vector<std::string>{});
       l.s.SetGlobal("item_manager", l.s.Global("t_end_item_manager"));
       for (const char* name : {"t_end_item_manager", "t_parked_weapon", "t_end_balls"}) l.s.SetGlobal(name, Value());
     }});

}  // namespace obj_buried_wooden_parent_test


