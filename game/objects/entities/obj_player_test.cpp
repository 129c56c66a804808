// The player's Create in the island room on the game's own data: its machines and their states,
// the cannon (the shipped model, the three ammunition kinds), the bedroll beside it, the
// components' arguments as a table, the shared health and its hurts; and a player created before
// the controllers it reads exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "script/ScriptException.h"

namespace obj_player_test {

using entity_room::EntityRoom;
using entity_room::S;
using entity_room::Show;
using entity_room::Sounds;
using kfl::Value;
namespace asset = kfl::asset;

class Player : public EntityRoom {
 protected:
  double MakePlayer(double x = 200, double y = 300, double z = 4) { return Make(asset::obj_player, x, y, z); }
  // A member reached through dots from the instance: "weapon.zmodel.filename".
  Value Path(double id, const std::string& path) {
    size_t at = path.find('.');
    Value v = Get(id, path.substr(0, at).c_str());
    while (at != std::string::npos) {
      const size_t next = path.find('.', at + 1);
      v = s.Member(v, path.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1).c_str());
      at = next;
    }
    return v;
  }
  Value Ammo(double id, int object) { return s.Builtin("struct_get", {Of(id, "weapon", "ammo"), kfl::ObjectRef(object)}); }
};

TEST_F(Player, AFreshPlayerSleepsWithItsCannonIdleOnLand) {
  const double id = MakePlayer();
  EXPECT_EQ(Show(Path(id, "states.state_name")), "sleep");
  EXPECT_EQ(Show(Path(id, "cannon_states.state_name")), "default");
  EXPECT_EQ(Show(Path(id, "land_states.state_name")), "land");
  // every state and substate of the three machines
  const auto names = [&](const char* machine, const char* table) {
    std::set<std::string> out;
    const Value list = s.Builtin("variable_struct_get_names", {Of(id, machine, table)});
    for (int i = 0; i < kfl::to_int(s.Builtin("array_length", {list})); ++i) out.insert(Show(kfl::at(list, i)));
    return out;
  };
  EXPECT_EQ(names("states", "states"), (std::set<std::string>{"default", "dead", "roll", "sleep", "surprised"}));
  EXPECT_EQ(names("states", "substates"), (std::set<std::string>{"movable", "interacting"}));
  EXPECT_EQ(names("cannon_states", "states"), (std::set<std::string>{"default", "disabled", "charge"}));
  EXPECT_EQ(names("cannon_states", "substates"), (std::set<std::string>{"overheat"}));
  EXPECT_EQ(names("land_states", "states"), (std::set<std::string>{"land", "water"}));
  // the cannon machine has no step yet, so its sources stay stopped
  ASSERT_TRUE(g.Game().Step(3));
  EXPECT_EQ(Show(Path(id, "states.state_name")), "sleep");
}

TEST_F(Player, TheCannonCarriesRegularBallsWithoutEndAndNoBombsOrBeachBalls) {
  const double id = MakePlayer();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(kfl::eq(s.Call(Get(id, "weapon"), "get_ammo_equipped"), asset::obj_cannonball_regular));
  struct Kind {
    int object;
    double value, maximum;
    bool unlocked, equipped;
    int sprite;
  } kinds[] = {{asset::obj_cannonball_regular, inf, inf, true, true, asset::spr_hud_ammo_regular},
               {asset::obj_cannonball_bomb, 0, 99, false, false, asset::spr_hud_ammo_bomb},
               {asset::obj_cannonball_beachball, 0, 99, false, false, asset::spr_hud_ammo_beachball}};
  const Value queue = s.Member(Of(id, "weapon", "ammo_available"), "array");
  ASSERT_EQ(kfl::to_int(s.Builtin("array_length", {queue})), 3);
  for (int i = 0; i < 3; ++i) {
    const Kind& k = kinds[i];
    SCOPED_TRACE(k.object);
    const Value entry = Ammo(id, k.object);
    EXPECT_TRUE(kfl::eq(s.Member(kfl::at(queue, i), "type"), kfl::ObjectRef(k.object))) << "added in this order";
    EXPECT_EQ(kfl::real(s.Member(entry, "value")), k.value);
    EXPECT_EQ(kfl::real(s.Member(entry, "maximum")), k.maximum);
    EXPECT_EQ(kfl::truthy(s.Member(entry, "is_unlocked")), k.unlocked);
    EXPECT_EQ(kfl::truthy(s.Member(entry, "is_equipped")), k.equipped);
    EXPECT_EQ(kfl::to_int(s.Member(entry, "equipped_sprite")), k.sprite);
  }
  // the shipped model, read through the constructed name and textured with the cannon's sprite
  EXPECT_EQ(Show(Path(id, "weapon.zmodel.filename")), "weapons/cannon.obj");
  EXPECT_EQ(kfl::to_int(Path(id, "weapon.zmodel.sprite")), asset::spr_cannon_texture);
  EXPECT_TRUE(kfl::truthy(s.Builtin("vertex_get_number", {Path(id, "weapon.zmodel.vertex_buffer")})));
  EXPECT_GE(controller_testing::Count("INFO scr_construct_filename: Constructed file name: weapons/cannon.obj"), 1);
  EXPECT_EQ(kfl::real(Path(id, "weapon.knockback")), 3);
  EXPECT_TRUE(kfl::eq(Path(id, "weapon.sound_attack"), asset::snd_cannon_shot));
}

TEST_F(Player, ItLaysOutOneBedrollBesideItselfAtItsHeight) {
  const int before = Count(asset::obj_bedroll);
  const double id = MakePlayer(300, 200, 7);
  ASSERT_EQ(Count(asset::obj_bedroll), before + 1);
  const Value bedroll = s.Builtin("instance_find", {double(asset::obj_bedroll), double(before)});
  EXPECT_EQ(kfl::real(s.Builtin("variable_instance_get", {bedroll, S("x")})), 300 - 34);
  EXPECT_EQ(kfl::real(s.Builtin("variable_instance_get", {bedroll, S("y")})), 200 + 12);
  // its own Create lifts it by a hair, against flicker with the ground
  EXPECT_NEAR(kfl::real(s.Builtin("variable_instance_get", {bedroll, S("z")})), Num(id, "z"), 0.01);
  EXPECT_EQ(Num(id, "z"), 7);
}

TEST_F(Player, TheComponentsTakeTheirArguments) {
  const double id = MakePlayer(120, 140, 4);
  struct Field {
    const char* path;
    std::string shown;
  } fields[] = {
      {"mover.mass", "1.2"},
      {"mover.jump_strength", "3"},
      {"mover.acceleration", "0.33"},
      {"mover.deceleration", "0.85"},
      {"mover.friction_air", "0.85"},
      {"mover.friction_ground.value", "0.7"},
      {"mover.move_velocity_max_xy", "1"},
      {"mover.velocity_max_xy", "10"},
      {"mover.velocity_max_z", "5"},
      {"old_position.x", "120"},
      {"old_position.y", "140"},
      {"old_position.z", "4"},
      {"collider.radius", "8"},
      {"collider.height", "16"},
      {"collider.precision", "3"},
      {"collider.mask", "3"},
      {"body.bobbing_angle_range", "10"},
      {"legs.run_animation_speed", "0.3"},
      {"legs.leg_bounce_max", "8"},
      {"arm_r.arm_length", "4"},
      {"arm_r.is_right_arm", "true"},
      {"arm_l.arm_length", "6"},
      {"arm_l.is_right_arm", "false"},
      {"zmodel.width", "34"},
      {"zmodel.height", "32"},
      {"zmodel_roll.radius", "7"},
      {"cannon_position.x", "120"},
      {"cannon_position.z", "4"},
  };
  for (const Field& f : fields) EXPECT_EQ(Show(Path(id, f.path)), f.shown) << f.path;
  EXPECT_EQ(kfl::to_int(Path(id, "body.sprite")), asset::spr_player) << "the object's own sprite";
  EXPECT_EQ(kfl::to_int(Path(id, "arm_r.zmodel.col.bgr")), 51 + 256 * 49 + 65536 * 45);
  EXPECT_EQ(kfl::to_int(Path(id, "zmodel_roll.sprite")), asset::spr_rollball);
  EXPECT_TRUE(kfl::eq(Get(id, "pt_dust"), g.Call("spart_controller", "get_parttype", {S("dust")})));
  EXPECT_TRUE(kfl::eq(Get(id, "pt_dust_small_grow"), g.Call("spart_controller", "get_parttype", {S("dust_small_grow")})));
  EXPECT_TRUE(kfl::eq(Path(id, "pe_dust.part_system"), Get(id, "ps_entity")));
  EXPECT_EQ(Show(Path(id, "pe_dust.is_dynamic")), "false");
  for (const char* uniform : {"outline_u_tsize", "outline_u_colour", "outline_u_tsize_solid"})
    EXPECT_GE(Num(id, uniform), 0) << uniform;
}

TEST_F(Player, ItsHealthIsTheRunsOwnAndItsCannonballsNeverHurtIt) {
  const Value shared = g.Of("stats", "hp");
  s.Call(shared, "set", {3.0});
  const double id = MakePlayer();
  EXPECT_TRUE(kfl::eq(Get(id, "hp"), shared));
  EXPECT_EQ(kfl::real(s.Call(Get(id, "hp"), "get")), 3) << "made at 3 of 5";
  struct Hit {
    double type;
    double after;
    size_t sounds;
  } hits[] = {{1, 5, 0}, {2, 4, 1}, {0, 4, 1}};
  const Value instance = controller_testing::BootedGame::Instance(Pointer(id));
  for (const Hit& h : hits) {
    SCOPED_TRACE(h.type);
    g.Call("stats", "reset");
    Sounds().clear();
    s.Call(instance, "actor_take_damage_type", {h.type});
    EXPECT_EQ(kfl::real(s.Call(shared, "get")), h.after);
    ASSERT_EQ(Sounds().size(), h.sounds);
    if (h.sounds) {
      EXPECT_TRUE(std::set<int>({12, 2, 0}).count(Sounds()[0].sound)) << Sounds()[0].sound;
    }
  }
}

// scr_player_heal heals every player through its own heal: the run's shared health and a second
// player's own, both at 2 of 5, fill, each with a heal sound where its player stands, and their
// heal windows close after 30 frames.
TEST_F(Player, ScrPlayerHealFillsEveryPlayer) {
  const Value shared = g.Of("stats", "hp");
  s.Call(shared, "set", {2.0});
  const double first = MakePlayer(200, 300), second = MakePlayer(260, 300);
  Set(second, "hp", s.New("HealthConfig", {2.0, 5.0}));
  const Value hps[] = {Get(first, "hp"), Get(second, "hp")};
  ASSERT_TRUE(kfl::eq(hps[0], shared));
  ASSERT_FALSE(kfl::eq(hps[1], shared));
  Sounds().clear();
  g.Game().Call("kfl_Script_scr_player_heal");
  for (const Value& hp : hps) {
    EXPECT_EQ(kfl::real(s.Call(hp, "get")), 5);
    EXPECT_EQ(Show(s.Call(hp, "get_invincibility_type")), "1");
  }
  const std::set<int> heals = {asset::snd_heal_warm, asset::snd_heal_bell, asset::snd_heal_sparkle};
  std::vector<double> where;
  for (const entity_room::Sound& played : Sounds())
    if (heals.count(played.sound)) where.push_back(played.x);
  std::sort(where.begin(), where.end());
  EXPECT_EQ(where, (std::vector<double>{200, 260}));
  ASSERT_TRUE(g.Game().Step(30));
  for (const Value& hp : hps) EXPECT_EQ(Show(s.Call(hp, "get_invincibility_type")), "0");
}

// A manager's rum and heart in a bottle reach every player: the run's shared health and a second
// player's own, both at 2 of 5, fill with the rum, and the heart at 5 of 5 gives each one more,
// filled.
TEST_F(Player, TheRumAndTheHeartInABottleReachEveryPlayer) {
  const Value shared = g.Of("stats", "hp"), maximum = s.Member(shared, "maximum");
  s.Call(shared, "set", {2.0});
  const double players[] = {MakePlayer(200, 300), MakePlayer(260, 300)};
  Set(players[1], "hp", s.New("HealthConfig", {2.0, 5.0}));
  auto shown = [&] {
    std::string out;
    for (double id : players) out += Show(s.Call(Get(id, "hp"), "get")) + "/" + Show(s.Call(Get(id, "hp"), "get_max")) + " ";
    return out;
  };
  const Value manager = s.New("ItemManager");
  s.SetGlobal("t_player_items", manager);
  EXPECT_EQ(shown(), "2/5 2/5 ");
  s.Call(manager, "add_inventory", {S("rum")});
  EXPECT_EQ(shown(), "5/5 5/5 ");
  s.Call(manager, "add_inventory", {S("heart in a bottle")});
  EXPECT_EQ(shown(), "6/6 6/6 ");
  s.SetMember(shared, "maximum", maximum);  // the run's health as the suite's later tests expect it
}

// scr_create_item puts one real shop item into the level, where it was asked, holding its item.
class CreatedItem : public EntityRoom {};

TEST_F(CreatedItem, ScrCreateItemPutsOneWhereItIsAskedHoldingItsItem) {
  const Value rum = s.Call(g.Global("item_manager"), "get_item", {S("rum")});
  const Value made_item = s.Script("scr_create_item", {100.0, 200.0, 5.0, rum});
  made.push_back(kfl::real(made_item));
  EXPECT_EQ(Show(s.Builtin("instance_number", {asset::obj_item})), "1");
  EXPECT_EQ(Show(s.Builtin("variable_instance_get", {made_item, S("z")})), "5");
  EXPECT_EQ(Show(s.Builtin("variable_instance_get", {made_item, S("x")})), "100");
  EXPECT_EQ(Show(s.Builtin("variable_instance_get", {made_item, S("y")})), "200");
  EXPECT_TRUE(s.Builtin("variable_instance_get", {made_item, S("item_id")}).raw()->m_pObj == rum.raw()->m_pObj);
}

// The player's Create run where the controllers it reads were never set: the runtime's own
// error, naming the first one missing, ends it at once. It runs on the quiet first room's inert
// boot instance, which has no events of its own: a half-made player would fail again in its own
// Clean Up when the test's game ends, where in play the first error has already ended the run.
class PlayerTooEarly : public ::testing::Test {
 protected:
  PlayerTooEarly() : run(KF_GAME_DATA, {"-fixedclock", "-nullaudio"}) {}
  // The Create's error, or "(no error)".
  std::string CreateError() {
    const std::vector<ZQObjectBase*> bare = run.game.Instances("obj_initialize_game");
    if (bare.size() != 1) return "no bare instance";
    Value object = double(asset::obj_player), create = 0.0, number = 0.0;
    RValue* args[] = {object.raw(), create.raw(), number.raw()};
    Value out;
    auto* self = reinterpret_cast<CInstance*>(bare[0]);
    try {
      CallBuiltinByIndex(self, self, out.raw(), 3, Function_FindBuiltin("event_perform_object"), args);
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      return e.IsErrorStruct() ? e.MemberText("message") : "a thrown value";
    }
    return "(no error)";
  }
  time_testing::StructGame run;
};

TEST_F(PlayerTooEarly, WithoutStatsOrTheParticleControllerTheCreateStopsOnTheMissingVariable) {
  ASSERT_TRUE(run.game.Loaded());
  const std::string tail = "not set before reading it.";
  struct Case {
    const char* set;  // a global set first
    const char* named;
  } cases[] = {{nullptr, "global.stats("}, {"stats", "global.spart_controller("}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    if (c.set) run.s.SetGlobal(c.set, run.s.Builtin("json_parse", {S("{}")}));
    const std::string error = CreateError();
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    ASSERT_GE(error.size(), tail.size());
    EXPECT_EQ(error.substr(error.size() - tail.size()), tail) << error;
  }
  EXPECT_EQ(run.game.Instances("obj_player").size(), 0u);
  EXPECT_EQ(run.game.Instances("obj_bedroll").size(), 0u) << "nothing of the Create ran";
}

}  // namespace obj_player_test
