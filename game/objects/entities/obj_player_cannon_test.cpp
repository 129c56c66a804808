// The player's cannon and its death in the island room on the game's own data, frame by frame
// under the fixed clock with the charge sound's real length: the input flags are held as a test
// sets them (the input manager's own step held back), and the push, the shakes, the clicks and
// the level's game over are noted where the cannon calls them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"

namespace obj_player_cannon_test {

// One call the cannon or the death made: what, and its arguments as numbers.
struct Call {
  std::string what;
  std::vector<double> args;
};
std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}
void Note(const char* what, int argc, RValue** argv) {
  Call c{what, {}};
  for (int i = 0; i < argc; ++i) c.args.push_back(kfl::real(kfl::Ref(argv[i])));
  Calls().push_back(std::move(c));
}
// The sounds started without a position, by index.
std::vector<int>& Played() {
  static std::vector<int> played;
  return played;
}
void KeepPlayed(int argc, RValue* args) {
  if (argc >= 1) Played().push_back(kfl::to_int(kfl::Ref(&args[0])));
}

}  // namespace obj_player_cannon_test

// The mover's push, the camera's shake, the cursor's click, the level's game over: noted.
KFL_FN(kfl_Script_t_cannon_note_force) {
  kfl::Frame f(code, self, other, result);
  obj_player_cannon_test::Note("force", argc, argv);
  return f.ret();
}
KFL_FN(kfl_Script_t_cannon_note_shake) {
  kfl::Frame f(code, self, other, result);
  obj_player_cannon_test::Note("shake", argc, argv);
  return f.ret();
}
KFL_FN(kfl_Script_t_cannon_note_click) {
  kfl::Frame f(code, self, other, result);
  obj_player_cannon_test::Note("click", argc, argv);
  return f.ret();
}
KFL_FN(kfl_Script_t_cannon_note_gameover) {
  kfl::Frame f(code, self, other, result);
  obj_player_cannon_test::Note("gameover", 0, argv);
  return f.ret();
}

namespace obj_player_cannon_test {

using entity_room::EntityRoom;
using entity_room::Method;
using entity_room::S;
using entity_room::Show;
using kfl::Value;
namespace asset = kfl::asset;

class Cannon : public EntityRoom {
 protected:
  void SetUp() override {
    EntityRoom::SetUp();
    Calls().clear();
    Played().clear();
    plays_.emplace("audio_play_sound", KeepPlayed);
    input = g.Global("input");
    real_input_step = s.Member(input, "step");
    s.SetMember(input, "step", Method(kfl_Script_t_entity_hold_predraw));
    camera = g.Global("camera");
    real_shake = s.Member(camera, "shake_start");
    s.SetMember(camera, "shake_start", Method(kfl_Script_t_cannon_note_shake));
    cursor = g.Global("cursor");
    real_click = s.Member(cursor, "click");
    s.SetMember(cursor, "click", Method(kfl_Script_t_cannon_note_click));
    // the charge limit is the length of a loaded sound
    s.Builtin("audio_group_load", {1.0});
    for (int i = 0; i < 120 && !kfl::truthy(s.Builtin("audio_group_is_loaded", {1.0})); ++i) ASSERT_TRUE(g.Game().Step(1));
    ASSERT_EQ(kfl::real(s.Builtin("audio_sound_length", {double(asset::snd_cannon_charge)})), 1.5);
    Hold(false, false);
    player = Make(asset::obj_player, 200, 300, 4);
    // awake and standing, facing along +x
    Wake();
    s.SetMember(Get(player, "mover"), "add_force", Method(kfl_Script_t_cannon_note_force));
  }
  void TearDown() override {
    Hold(false, false);
    s.SetMember(input, "step", real_input_step);
    s.SetMember(camera, "shake_start", real_shake);
    s.SetMember(cursor, "click", real_click);
    plays_.reset();
    s.Builtin("instance_destroy", {double(asset::obj_cannonball_regular)});
    s.Builtin("instance_destroy", {double(asset::obj_prop_passive_movable)});
    EntityRoom::TearDown();
  }
  // Awake, facing along +x towards the cursor: the first step of "default" chooses "movable", whose enter readies
  // the cannon, so a press counts from the frame after.
  void Wake() {
    s.Call(Get(player, "states"), "set_state", {S("default")});
    // the facing follows the cursor, set far along +x
    s.Call(cursor, "set_world_position", {Num(player, "x") + 1000, Num(player, "y"), 0.0});
    Set(player, "direction", 0.0);
    Frames(1);
    ASSERT_EQ(Show(Of(player, "states", "substate_name")), "movable");
  }
  void Hold(bool press, bool release, double change = 0, double key = -1) {
    s.SetMember(input, "fire_press", Value(press));
    s.SetMember(input, "fire_release", Value(release));
    s.SetMember(input, "change_ammo", change);
    s.SetMember(input, "number_key", key);
  }
  void Frames(int n) { ASSERT_TRUE(g.Game().Step(n)); }
  // A press, `held` frames with the button down, then the frame of the release.
  void Shot(int held) {
    Hold(true, false);
    Frames(1);
    Hold(false, false);
    Frames(held - 1);
    Hold(false, true);
    Frames(1);
    Hold(false, false);
  }
  std::string Machine(const char* machine) { return Show(s.Member(Get(player, machine), "state_name")); }
  std::string Substate() { return Show(s.Member(Get(player, "cannon_states"), "substate_name")); }
  std::vector<Call> Noted(const char* what) {
    std::vector<Call> out;
    for (const Call& c : Calls())
      if (c.what == what) out.push_back(c);
    return out;
  }
  int Heard(int sound) {
    int n = 0;
    for (int p : Played()) n += p == sound;
    return n;
  }
  Value Weapon() { return Get(player, "weapon"); }
  Value Regular() {
    return s.Builtin("struct_get", {s.Member(Weapon(), "ammo"), asset::obj_cannonball_regular});
  }
  double Modifier(const char* name) {
    return kfl::real(s.Call(s.Member(g.Of("item_manager", "modifiers"), name), "get"));
  }
  bool Spinning() { return kfl::truthy(s.Member(s.Member(cursor, "spinner"), "is_playing")); }

  Value input, camera, cursor, real_input_step, real_shake, real_click;
  double player = -4;
  std::optional<builtin_recorder::BuiltinRecorder> plays_;
};

TEST_F(Cannon, ReleasingFiresOneBallAtTheMuzzleAndRollsThePirateBack) {
  const double completion_each_frame = 1.0 / 60 / 5;
  struct Case {
    int held;
  } cases[] = {{30}, {1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    s.Call(s.Member(Weapon(), "cooldown"), "force_done");
    Wake();
    Calls().clear();
    const int before = Count(asset::obj_cannonball_regular);
    Shot(c.held);
    ASSERT_EQ(Count(asset::obj_cannonball_regular), before + 1);
    const Value ball = s.Builtin("instance_find", {double(asset::obj_cannonball_regular), double(before)});
    const Value hand = Of(player, "arm_r", "hand_position");
    const double cx = Num(player, "x") + kfl::real(s.Member(hand, "x")) + 16;
    const double cy = Num(player, "y") + kfl::real(s.Member(hand, "y"));
    // the instance's start is kept in single precision
    EXPECT_FLOAT_EQ(kfl::real(s.Builtin("variable_instance_get", {ball, S("xstart")})), cx);
    EXPECT_FLOAT_EQ(kfl::real(s.Builtin("variable_instance_get", {ball, S("ystart")})), cy);
    EXPECT_NEAR(kfl::real(s.Member(Get(player, "cannon_position"), "x")), cx, 1e-9);
    EXPECT_EQ(kfl::real(s.Member(Regular(), "value")), std::numeric_limits<double>::infinity());
    // the push: the completion of the held frames scales it, never below 0.45
    const std::vector<Call> force = Noted("force");
    ASSERT_EQ(force.size(), 1u);
    // the ball's own 5, the weapon's and the item modifier's added by the shot
    const double knockback = kfl::real(s.Builtin("variable_instance_get", {ball, S("knockback")}));
    EXPECT_EQ(knockback, 5 + kfl::real(s.Member(Weapon(), "knockback")) + Modifier("enemy_knockback"));
    const double completion = c.held * completion_each_frame;
    EXPECT_NEAR(force[0].args[0], std::max((knockback + Modifier("roll_inc")) * completion, 0.45), 1e-9);
    if (c.held == 1) {
      EXPECT_EQ(force[0].args[0], 0.45);
    }
    EXPECT_NEAR(force[0].args[1],
                kfl::real(s.Builtin("variable_instance_get", {ball, S("direction")})) + 180, 1e-9);
    // the flash, one click, the firing shake
    const Value fx = s.Builtin("instance_find", {double(asset::obj_fx), 0.0});
    EXPECT_EQ(kfl::to_int(s.Builtin("variable_instance_get", {fx, S("sprite_index")})), asset::spr_muzzle_flash);
    EXPECT_EQ(Noted("click").size(), 1u);
    const std::vector<Call> shake = Noted("shake");
    ASSERT_EQ(shake.size(), 1u);
    EXPECT_EQ(shake[0].args, (std::vector<double>{18, 4, 0.3}));
    EXPECT_EQ(Machine("states"), "roll");
    EXPECT_EQ(Machine("cannon_states"), "default");
    EXPECT_FALSE(Spinning());
    EXPECT_FALSE(kfl::truthy(s.Builtin("audio_is_playing", {double(asset::snd_cannon_charge)})));
    // it flies from the muzzle
    const double x0 = kfl::real(s.Builtin("variable_instance_get", {ball, S("x")}));
    Frames(1);
    EXPECT_NE(kfl::real(s.Builtin("variable_instance_get", {ball, S("x")})), x0);
  }
}

TEST_F(Cannon, RefusalsFireNothing) {
  // an empty kind equipped: the refusal sound, and the cannon stays idle
  s.Call(Weapon(), "set_ammo_equipped", {asset::obj_cannonball_bomb, 1.0});
  Hold(true, false);
  Frames(1);
  Hold(false, false);
  Frames(1);
  EXPECT_EQ(Heard(asset::snd_refuse), 1);
  EXPECT_EQ(Machine("cannon_states"), "default");
  // a release while the weapon cools down: no ball, no push, idle again
  s.Call(Weapon(), "set_ammo_equipped", {asset::obj_cannonball_regular, 0.0});
  const int before = Count(asset::obj_cannonball_regular);
  Hold(true, false);
  Frames(1);
  EXPECT_EQ(Machine("cannon_states"), "charge");
  s.Call(Weapon(), "set_cooldown");
  Hold(false, true);
  Frames(1);
  Hold(false, false);
  EXPECT_EQ(Count(asset::obj_cannonball_regular), before);
  EXPECT_TRUE(Noted("force").empty());
  EXPECT_EQ(Machine("cannon_states"), "default");
  EXPECT_EQ(Machine("states"), "default");
  // a switch refused (only the regular kind is unlocked): nothing changes, nothing sounds
  Played().clear();
  const Value hud = g.Call("gui", "get_scene_element", {S("scene_hud"), S("ammo")});
  const std::string sprite = Show(s.Member(hud, "sprite"));
  for (double change : {1.0, -1.0}) {
    Hold(false, false, change);
    Frames(1);
  }
  Hold(false, false, 0, 2);
  Frames(1);
  Hold(false, false);
  EXPECT_TRUE(kfl::eq(s.Call(Weapon(), "get_ammo_equipped"), asset::obj_cannonball_regular));
  EXPECT_EQ(Show(s.Member(hud, "sprite")), sprite);
  EXPECT_TRUE(Played().empty());
}

TEST_F(Cannon, HeldTooLongItSmokesShakesAndBlowsUpInThePiratesHands) {
  const double hp = kfl::real(s.Call(Get(player, "hp"), "get"));
  const int before = Count(asset::obj_cannonball_regular);
  Hold(true, false);
  Frames(1);
  Hold(false, false);
  ASSERT_TRUE(Spinning());
  // the frame counts of the state's source: the overheat from frame 54 of the charge
  int frame = 0;
  for (; frame < 100 && Machine("cannon_states") == "charge" && Substate() != "overheat"; ++frame) Frames(1);
  EXPECT_EQ(Substate(), "overheat");
  const Value smoke = Get(player, "pe_weapon_smoke");
  EXPECT_TRUE(kfl::truthy(s.Member(smoke, "is_dynamic")));
  Frames(20);
  const std::vector<Call> shakes = Noted("shake");
  ASSERT_GE(shakes.size(), 20u);
  for (size_t i = 1; i < shakes.size(); ++i) EXPECT_NEAR(shakes[i].args[0], std::min(double(i) * 0.01666666666, 10.0), 1e-12);
  // a pause of the game's running sources, as the level pauses, halts the counts; the completion goes on counting
  const double paused_at = kfl::real(s.Call(Get(player, "cannon_charge_timer"), "get_completion_norm"));
  std::vector<Value> paused;
  {
    // the list is no root of the collector: it goes before the frames
    const Value children = s.Builtin("time_source_get_children", {1.0});
    for (int i = 0; i < kfl::to_int(s.Builtin("array_length", {children})); ++i) {
      const Value child = kfl::at(children, i);
      if (kfl::real(s.Builtin("time_source_get_state", {child})) != 1) continue;
      s.Builtin("time_source_pause", {child});
      paused.push_back(child);
    }
  }
  Frames(30);
  for (const Value& child : paused) s.Builtin("time_source_resume", {child});
  EXPECT_EQ(Noted("shake").size(), shakes.size()) << "no step ran in the pause";
  EXPECT_NEAR(kfl::real(s.Call(Get(player, "cannon_charge_timer"), "get_completion_norm")), paused_at + 30.0 / 300, 1e-9);
  // at the limit: the explosion hurts the player, no ball, nothing spent
  for (int i = 0; i < 40 && Machine("cannon_states") == "charge"; ++i) Frames(1);
  EXPECT_EQ(Machine("cannon_states"), "default");
  EXPECT_EQ(Count(asset::obj_cannonball_regular), before);
  EXPECT_EQ(kfl::real(s.Member(Regular(), "value")), std::numeric_limits<double>::infinity());
  EXPECT_EQ(kfl::real(s.Call(Get(player, "hp"), "get")), hp - 1) << "hurt by the explosion";
  EXPECT_FALSE(Spinning());
  EXPECT_FALSE(kfl::truthy(s.Builtin("audio_is_playing", {double(asset::snd_cannon_charge)})));
  EXPECT_EQ(Show(s.Member(Get(player, "cannon_states"), "substate_name")), "undefined");
}

TEST_F(Cannon, SwitchingSetsTheHudToTheNewKind) {
  for (int object : {asset::obj_cannonball_bomb, asset::obj_cannonball_beachball}) {
    const Value info = s.Builtin("struct_get", {s.Member(Weapon(), "ammo"), kfl::ObjectRef(object)});
    s.Call(info, "set", {5.0});
    s.SetMember(info, "is_unlocked", Value(true));
  }
  const Value hud = g.Call("gui", "get_scene_element", {S("scene_hud"), S("ammo")});
  struct Case {
    double change, key;
    int equipped;
  } cases[] = {{1, -1, asset::obj_cannonball_bomb},
               {-1, -1, asset::obj_cannonball_regular},
               {0, 2, asset::obj_cannonball_bomb},
               {-1, -1, asset::obj_cannonball_regular},
               {-1, -1, asset::obj_cannonball_beachball}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.equipped);
    Played().clear();
    Hold(false, false, c.change, c.key);
    Frames(1);
    Hold(false, false);
    EXPECT_TRUE(kfl::eq(s.Call(Weapon(), "get_ammo_equipped"), kfl::ObjectRef(c.equipped)));
    const Value info = s.Call(Weapon(), "get_ammo_equipped_info");
    EXPECT_TRUE(kfl::eq(s.Member(hud, "sprite"), s.Member(info, "equipped_sprite")));
    EXPECT_TRUE(kfl::eq(s.Member(hud, "stat"), info));
    EXPECT_EQ(Played(), std::vector<int>{asset::snd_ammo_switch});
  }
}

TEST_F(Cannon, AFatalHitScattersThePirateInFivePiecesAndEndsTheRun) {
  const Value gameover = s.Builtin("struct_get", {s.Member(g.Global("level_states"), "states"), S("gameover")});
  const Value real_enter = s.Member(gameover, "func_enter");
  // a global keeps the real method alive over the frames: a value held only here is no root
  s.SetGlobal("t_real_gameover_enter", real_enter);
  s.SetMember(gameover, "func_enter", Method(kfl_Script_t_cannon_note_gameover));
  // the death comes in the middle of a charge
  Hold(true, false);
  Frames(1);
  Hold(false, false);
  Frames(2);
  ASSERT_EQ(Machine("cannon_states"), "charge");
  const int pieces = Count(asset::obj_prop_passive_movable);
  const int balls = Count(asset::obj_cannonball_regular);
  s.Call(g.Of("stats", "hp"), "set", {1.0});
  Played().clear();
  entity_room::Sounds().clear();
  const Value instance = controller_testing::BootedGame::Instance(Pointer(player));
  s.Call(instance, "actor_take_damage_type", {2.0});
  EXPECT_EQ(Machine("states"), "dead");
  ASSERT_EQ(Count(asset::obj_prop_passive_movable), pieces + 5);
  const int sprites[] = {asset::spr_player_piece_head, asset::spr_player_piece_torso, asset::spr_player_piece_boot,
                         asset::spr_player_arm, asset::spr_player_arm};
  const double directions[] = {0, 0, 0, 0, 180};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const Value piece = s.Builtin("instance_find", {double(asset::obj_prop_passive_movable), double(pieces + i)});
    EXPECT_EQ(kfl::to_int(s.Builtin("variable_instance_get", {piece, S("sprite_index")})), sprites[i]);
    EXPECT_FALSE(kfl::truthy(s.Builtin("variable_instance_exists", {piece, S("pe_smoke")}))) << "no smoke";
    EXPECT_EQ(kfl::real(s.Builtin("variable_instance_get", {piece, S("direction")})), directions[i]);
  }
  EXPECT_FALSE(kfl::truthy(Get(player, "visible")));
  EXPECT_TRUE(kfl::truthy(s.Builtin("instance_exists", {player})));
  EXPECT_EQ(Machine("cannon_states"), "disabled");
  EXPECT_FALSE(Spinning());
  EXPECT_EQ(Show(s.Member(g.Global("level_states"), "state_name")), "gameover");
  EXPECT_EQ(Noted("gameover").size(), 1u);
  EXPECT_TRUE(Played().empty());
  EXPECT_TRUE(entity_room::Sounds().empty());
  // the charge ended without a shot, and the cannon no longer answers the button
  Hold(false, true);
  Frames(1);
  Hold(true, false);
  Frames(2);
  EXPECT_EQ(Count(asset::obj_cannonball_regular), balls);
  EXPECT_EQ(Machine("cannon_states"), "disabled");
  // a second fatal hit adds nothing
  s.Call(instance, "actor_take_damage_type", {2.0});
  EXPECT_EQ(Count(asset::obj_prop_passive_movable), pieces + 5);
  EXPECT_EQ(Noted("gameover").size(), 1u);
  s.SetMember(gameover, "func_enter", real_enter);
  s.SetGlobal("t_real_gameover_enter", Value());
}

}  // namespace obj_player_cannon_test
