// The awake player on the game's own data in the island room, frame by frame under the fixed
// clock with the WAV device: walking, facing and the camera's aim, the cannon and the HUD cursor
// as the substates change, jumps off each ground, the roll after a shot, and land and water with
// the breath running out. The input flags are held as a test sets them (the input manager's own
// step held back); the calls a test counts are noted where the player makes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"

namespace obj_player_move_test {

// One call the player made: what, and its arguments.
struct Call {
  std::string what;
  std::vector<kfl::Value> args;
};
std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}
void Note(const char* what, int argc, RValue** argv) {
  Call c{what, {}};
  for (int i = 0; i < argc; ++i) c.args.push_back(kfl::Value(kfl::Ref(argv[i])));
  Calls().push_back(std::move(c));
}

}  // namespace obj_player_move_test

#define T_MOVE_NOTE(name)                                   \
  KFL_FN(kfl_Script_t_move_note_##name) {                   \
    kfl::Frame f(code, self, other, result);                \
    obj_player_move_test::Note(#name, argc, argv);          \
    return f.ret();                                         \
  }
T_MOVE_NOTE(update)
T_MOVE_NOTE(add_move)
T_MOVE_NOTE(jump)
T_MOVE_NOTE(burst)
T_MOVE_NOTE(stretch)
T_MOVE_NOTE(squish)
T_MOVE_NOTE(rotate)
#undef T_MOVE_NOTE

namespace obj_player_move_test {

using entity_room::EntityRoom;
using entity_room::kGrass;
using entity_room::kSand;
using entity_room::kSea;
using entity_room::kShallows;
using entity_room::kStripHeight;
using entity_room::Method;
using entity_room::S;
using entity_room::Show;
using entity_room::Sounds;
using entity_room::Strip;
using entity_room::StripX;
using kfl::Value;
namespace asset = kfl::asset;

class PlayerMove : public EntityRoom {
 protected:
  void SetUp() override {
    EntityRoom::SetUp();
    Calls().clear();
    // the effects' audio group loads in the background after the boot
    for (int i = 0; i < 300 && !kfl::truthy(s.Builtin("audio_group_is_loaded", {1.0})); ++i) ASSERT_TRUE(g.Game().Step(1));
    s.Builtin("audio_stop_all");
    input = g.Global("input");
    real_input_step = s.Member(input, "step");
    s.SetMember(input, "step", Method(kfl_Script_t_entity_hold_predraw));
    Hold();
    // the breath full and hidden, whatever an earlier player left
    g.Call("gui", "disable_scene_element", {S("scene_hud"), S("bubbles")});
    // no effect an earlier test left: one ending on its own would change the counts of splashes
    s.Builtin("instance_destroy", {double(asset::obj_fx)});
    controller_testing::Lines().clear();
  }
  void TearDown() override {
    Hold();
    s.SetMember(input, "step", real_input_step);
    s.Call(g.Of("stats", "hp"), "set_vincible");
    EntityRoom::TearDown();
    s.Builtin("audio_stop_all");
  }
  // The flags the movable step reads, as the input manager would leave them.
  void Hold(double mx = 0, double my = 0, bool jump = false) {
    s.Call(s.Member(input, "move_vector"), "set_components", {mx, my});
    s.SetMember(input, "move_direction", s.Call(s.Member(input, "move_vector"), "get_angle"));
    s.SetMember(input, "jump", Value(jump));
    s.SetMember(input, "fire_press", Value(false));
    s.SetMember(input, "fire_release", Value(false));
    s.SetMember(input, "interact", Value(false));
    s.SetMember(input, "interact_held", Value(false));
    s.SetMember(input, "change_ammo", 0.0);
    s.SetMember(input, "number_key", -1.0);
  }
  // An awake player standing on a strip (or `lift` above it), its bedroll taken away so nothing
  // near it can be interacted with.
  double Awake(Strip strip, double lift = 0, double y = 300) {
    player = Make(asset::obj_player, StripX(strip) + 200, y, kStripHeight[strip] + lift);
    s.Builtin("instance_destroy", {asset::obj_bedroll});
    State("default");
    return player;
  }
  void State(const char* name) { s.Call(Get(player, "states"), "set_state", {S(name)}); }
  void Frames(int n) { ASSERT_TRUE(g.Game().Step(n)); }
  std::string Machine(const char* machine) { return Show(Of(player, machine, "state_name")); }
  std::string Substate() { return Show(Of(player, "states", "substate_name")); }
  // A method of one of the player's components (or of the component's component) replaced by a
  // noting function.
  void Replace(const Value& component, const char* method, ScriptFunction note) {
    s.SetMember(component, method, Method(note));
  }
  std::vector<Call> Noted(const char* what) {
    std::vector<Call> out;
    for (const Call& c : Calls())
      if (c.what == what) out.push_back(c);
    return out;
  }
  // The player put at a place, its mover told so that it starts there at rest.
  void Place(double x, double y, double z) {
    Set(player, "x", x);
    Set(player, "y", y);
    Set(player, "z", z);
    s.Call(Of(player, "mover", "prev_position"), "set_components", {x, y, z});
    s.Call(Get(player, "mover"), "stop");
  }
  Value Scene() { return s.Member(s.Member(g.Global("gui"), "scenes"), "scene_hud"); }
  bool Hidden(const char* element) {
    return kfl::truthy(s.Call(s.Member(Scene(), "disabled_gui_elements"), "exists", {S(element)}));
  }
  Value Bubbles() { return g.Call("gui", "get_scene_element", {S("scene_hud"), S("bubbles"), Value(true)}); }
  double Hp() { return kfl::real(s.Call(g.Of("stats", "hp"), "get")); }
  double Friction(const char* which) { return kfl::real(s.Call(Of(player, "mover", which), "get")); }
  std::vector<int> JumpSounds() {
    std::vector<int> out;
    for (const entity_room::Sound& p : Sounds())
      if (p.sound >= asset::snd_jump_middle && p.sound <= asset::snd_jump_low) out.push_back(p.sound);
    return out;
  }
  int Heard(int sound) {
    int n = 0;
    for (const entity_room::Sound& p : Sounds()) n += p.sound == sound;
    return n;
  }

  // As a shot enters the roll: a push back, then the state.
  void Shot(double push = 0.45, double direction = 180) {
    s.Call(Get(player, "mover"), "add_force", {push, direction});
    State("roll");
  }
  int Entered() { return controller_testing::Count("DEBUG obj_player: Entered roll state"); }
  // The health a hit of type 2 takes.
  double Hit() {
    const double before = Hp();
    s.Call(controller_testing::BootedGame::Instance(Pointer(player)), "actor_take_damage_type", {2.0});
    return before - Hp();
  }

  Value input, real_input_step;
  double player = -4;
};

// ---------------------------------------------------------------- walking

TEST_F(PlayerMove, TheWalkIsRelativeToTheCameraAndTheFacingFollowsTheCursor) {
  Awake(kSand);
  Frames(10);
  Replace(Get(player, "mover"), "add_move", kfl_Script_t_move_note_add_move);
  for (const char* part : {"body", "legs", "arm_r", "arm_l"}) Replace(Get(player, part), "update", kfl_Script_t_move_note_update);
  const double x = Num(player, "x"), y = Num(player, "y");
  struct Case {
    double mx, my;    // the movement input
    double dx, dy;    // the cursor from the player
    double strength;  // what the mover is given
    double facing;    // full precision
    double snapped;   // what the body parts are given
  } cases[] = {
      {0, 0, 100, -37, 0, 20.30291, 16},
      {1, 0, -50, 50, 1, 225, 224},
      {1, 1, 0, -100, 1.41421, 90, 96},
      {0, -1, -100, -8, 1, 175.42608, 176},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facing);
    Calls().clear();
    Hold(c.mx, c.my);
    s.Call(g.Global("cursor"), "set_world_position", {x + c.dx, y + c.dy, 0.0});
    // the body parts animate before the facing is turned: they show it from the next step on
    Frames(1);
    Calls().clear();
    Frames(1);
    EXPECT_EQ(Num(player, "x"), x);
    EXPECT_EQ(Num(player, "y"), y);
    const std::vector<Call> moves = Noted("add_move");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_NEAR(kfl::real(moves[0].args[0]), c.strength, 1e-5);
    EXPECT_NEAR(kfl::real(moves[0].args[1]),
                kfl::real(s.Member(input, "move_direction")) + kfl::real(s.Member(g.Global("camera"), "forward")), 1e-9);
    EXPECT_NEAR(Num(player, "direction"), c.facing, 2e-3);
    EXPECT_EQ(Num(player, "direction"), kfl::real(s.Builtin("point_direction", {x, y, x + c.dx, y + c.dy})));
    const std::vector<Call> updates = Noted("update");
    ASSERT_EQ(updates.size(), 4u);
    for (const Call& u : updates) {
      EXPECT_FALSE(kfl::truthy(u.args[0])) << "the mover is not moving";
      EXPECT_EQ(kfl::real(u.args[1]), c.snapped);
    }
    // the camera aims a fifth of the way to the cursor
    const Value aim = s.Member(s.Member(g.Global("camera"), "target"), "position");
    EXPECT_NEAR(kfl::real(s.Member(aim, "x")), x + 0.2 * c.dx, 1e-9);
    EXPECT_NEAR(kfl::real(s.Member(aim, "y")), y + 0.2 * c.dy, 1e-9);
  }
}

TEST_F(PlayerMove, TheSubstatesPutTheCannonAndTheCursorAwayAndBack) {
  Awake(kSand);
  g.Call("gui", "enable_scene_element", {S("scene_hud"), S("cursor")});
  s.Call(Get(player, "cannon_states"), "set_state", {S("disabled")});
  Frames(1);
  // the first step of "default" chose "movable", whose enter readied the cannon
  EXPECT_EQ(Substate(), "movable");
  EXPECT_EQ(Machine("cannon_states"), "default");
  EXPECT_FALSE(Hidden("cursor"));
  // holding an interaction: the camera on the pirate, the cursor hidden, the cannon away
  s.Call(Get(player, "states"), "set_state_ext", {S("default"), S("interacting")});
  const Value target = s.Member(g.Global("camera"), "target");
  EXPECT_EQ(kfl::real(s.Member(target, "instance")), player);
  EXPECT_TRUE(Hidden("cursor"));
  EXPECT_EQ(Machine("cannon_states"), "disabled");
  // nothing is held: the next step returns to "movable", the cursor shows, the aim is set anew
  Frames(1);
  EXPECT_EQ(Substate(), "movable");
  EXPECT_FALSE(Hidden("cursor"));
  EXPECT_EQ(kfl::real(s.Member(target, "instance")), -4);
  EXPECT_EQ(Machine("cannon_states"), "default");
  // leaving "default" for another state leaves "movable" too
  State("sleep");
  EXPECT_EQ(Machine("cannon_states"), "disabled");
}

// ---------------------------------------------------------------- jumping

TEST_F(PlayerMove, AJumpRaisesDustOnlyOffSandAndGrassOnTheGround) {
  struct Case {
    Strip strip;
    double lift;          // above the ground: in the air
    double strength;      // the mover's jump strength
    bool jumps;           // the mover's jump is asked
    bool effects;         // dust, stretch and sound
    bool sounds_playing;  // the three jump sounds already playing
  } cases[] = {
      {kSand, 0, 3, true, true, false},     {kGrass, 0, 3, true, true, false}, {kSand, 0, 3, true, true, true},
      {kShallows, 0, 3, false, false, false}, {kSea, 0, 3, false, false, false}, {kSand, 40, 3, false, false, false},
      {kSand, 0, 0, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.strip) + " lift " + std::to_string(c.lift) + " strength " + std::to_string(c.strength) +
                 (c.sounds_playing ? " playing" : ""));
    Awake(c.strip, c.lift);
    Frames(c.lift > 0 ? 1 : 4);
    Calls().clear();
    Sounds().clear();
    s.SetMember(Get(player, "mover"), "jump_strength", c.strength);
    if (!c.jumps) Replace(Get(player, "mover"), "jump", kfl_Script_t_move_note_jump);
    Replace(Get(player, "pe_dust"), "burst_sparticles", kfl_Script_t_move_note_burst);
    Replace(Get(player, "scaler"), "stretch", kfl_Script_t_move_note_stretch);
    if (c.sounds_playing)
      for (int sound : {asset::snd_jump_middle, asset::snd_jump_high, asset::snd_jump_low})
        s.Builtin("audio_play_sound", {double(sound), 1.0, Value(true)});
    Hold(0, 0, true);
    Frames(1);
    Hold();
    EXPECT_TRUE(Noted("jump").empty()) << "the mover's jump is not asked";
    const Value v = Of(player, "mover", "move_velocity");
    if (c.jumps && !c.effects) {
      EXPECT_EQ(kfl::real(s.Member(v, "z")), 0) << "no vertical speed";
    }
    const std::vector<Call> bursts = Noted("burst");
    EXPECT_EQ(Noted("stretch").size(), c.effects ? 1u : 0u);
    if (c.effects) {
      ASSERT_EQ(bursts.size(), 1u);
      EXPECT_TRUE(kfl::eq(bursts[0].args[0], Get(player, "pt_dust")));
      EXPECT_EQ(kfl::real(bursts[0].args[1]), 8);
      EXPECT_GT(Num(player, "z"), kStripHeight[c.strip]) << "off the ground";
    } else {
      EXPECT_TRUE(bursts.empty());
    }
    const std::vector<int> heard = JumpSounds();
    EXPECT_EQ(heard.size(), c.effects && !c.sounds_playing ? 1u : 0u);
    s.Builtin("audio_stop_all");
    s.Builtin("instance_destroy", {player});
  }
}

// ---------------------------------------------------------------- roll

TEST_F(PlayerMove, RollSixteenStepsUnhurtableOnAStrongerFrictionThenOnTheFeet) {
  struct Case {
    double base;      // the ground friction's base
    double absolute;  // its absolute maximum
  } cases[] = {{0.7, 0.99}, {0.3, 0.99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    Awake(kSand);
    Frames(3);
    const Value friction = s.New("StatBuffable", {c.base, std::min(c.base * 2, 0.99), std::max(c.base * 0.5, 0.01), c.absolute});
    s.SetMember(Get(player, "mover"), "friction_ground", friction);
    controller_testing::Lines().clear();
    Shot();
    EXPECT_EQ(Machine("states"), "roll");
    const double buffed = std::min(2.2 * c.base, c.absolute);
    for (int step = 0; step < 15; ++step) {
      Frames(1);
      ASSERT_EQ(Machine("states"), "roll") << step;
      EXPECT_NEAR(Friction("friction_ground"), buffed, 1e-9);
    }
    EXPECT_EQ(Hit(), 0) << "no damage while rolling";
    EXPECT_EQ(kfl::real(s.Call(Get(player, "hp"), "get_invincibility_type")), 3);
    Frames(1);
    EXPECT_EQ(Machine("states"), "default");
    EXPECT_EQ(Friction("friction_ground"), c.base);
    EXPECT_EQ(Entered(), 1);
    EXPECT_EQ(kfl::real(s.Call(Get(player, "hp"), "get_invincibility_type")), 0);
    s.Builtin("instance_destroy", {player});
  }
}

TEST_F(PlayerMove, RollAnEarlierHitsInvincibilityEndsWithTheRoll) {
  Awake(kSand);
  Frames(3);
  ASSERT_GT(Hit(), 0);
  ASSERT_EQ(Hit(), 0) << "the hit's own invincibility";
  Shot();
  Frames(16);
  ASSERT_EQ(Machine("states"), "default");
  EXPECT_GT(Hit(), 0) << "hurtable at once after the roll";
}

TEST_F(PlayerMove, RollASecondShotAddsNoSecondBuffAndABuffedFrictionIsResetAfter) {
  Awake(kSand);
  Frames(3);
  const double base = Friction("friction_ground");
  // already buffed before the roll: no second buff, reset after all the same
  s.Call(Of(player, "mover", "friction_ground"), "buff_apply", {-0.2});
  const double pre = Friction("friction_ground");
  ASSERT_NE(pre, base);
  Shot();
  EXPECT_EQ(Friction("friction_ground"), pre);
  Frames(8);
  // a second shot within the roll: the machine is in the state already, so nothing is entered
  // again and the count goes on
  Shot();
  EXPECT_EQ(Entered(), 1);
  EXPECT_EQ(Friction("friction_ground"), pre);
  EXPECT_EQ(kfl::real(Of(player, "states", "state_duration")), 8);
  Frames(7);
  EXPECT_EQ(Machine("states"), "roll");
  Frames(1);
  EXPECT_EQ(Machine("states"), "default");
  EXPECT_EQ(Friction("friction_ground"), base);
}

TEST_F(PlayerMove, RollTheBallTurnsAtLeastTwoAStepUntilThePushIsGone) {
  Awake(kSand);
  Frames(3);
  Shot();
  Replace(Get(player, "zmodel_roll"), "rotate_vector", kfl_Script_t_move_note_rotate);
  Replace(Get(player, "pe_dust"), "burst_sparticles", kfl_Script_t_move_note_burst);
  struct Case {
    double fx, fy, fz;  // the push when the step runs
    double rx, ry;      // what the ball turns by
  } cases[] = {{0.5, 0, 0, 2, 0},   {0.3, -0.4, 0, 1.2, -1.6}, {3, 4, 0, 3, 4},
               {0, 0, 0, 0, 0},     {0, 0, 1, 0, 0},           {1.2, 0, 1.6, 1.2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fx) + "," + std::to_string(c.fy) + "," + std::to_string(c.fz));
    Calls().clear();
    s.Call(Of(player, "mover", "force_velocity"), "set_components", {c.fx, c.fy, c.fz});
    Frames(1);
    const std::vector<Call> turns = Noted("rotate");
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_NEAR(kfl::real(turns[0].args[0]), c.rx, 1e-6);
    EXPECT_NEAR(kfl::real(turns[0].args[1]), c.ry, 1e-6);
    const std::vector<Call> bursts = Noted("burst");
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_TRUE(kfl::eq(bursts[0].args[0], Get(player, "pt_dust_small_grow")));
    EXPECT_EQ(kfl::real(bursts[0].args[1]), 2);
  }
}

// ---------------------------------------------------------------- land and water

TEST_F(PlayerMove, ShallowsKeepTheLandAndTheSeaPutsTheCannonAwayHalvesTheFrictionAndCountsTheBreath) {
  Awake(kSand);
  Frames(3);
  const Value breath = s.Member(Bubbles(), "stat");
  const double full = kfl::real(s.Call(breath, "get"));
  ASSERT_TRUE(Hidden("bubbles"));
  struct Case {
    Strip strip;
    const char* land;
    const char* cannon;
    double water_friction;
    bool bubbles;
  } cases[] = {{kShallows, "land", "default", 1, false},
               {kSea, "water", "disabled", 0.5, true},
               {kSand, "land", "default", 1, false},
               {kSea, "water", "disabled", 0.5, true},
               {kShallows, "land", "default", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strip);
    Place(StripX(c.strip) + 200, 300, kStripHeight[c.strip]);
    Frames(1);
    EXPECT_EQ(Machine("land_states"), c.land);
    EXPECT_EQ(Machine("cannon_states"), c.cannon);
    EXPECT_EQ(Friction("friction_water"), c.water_friction);
    EXPECT_EQ(Hidden("bubbles"), !c.bubbles);
    if (c.bubbles) {
      Frames(100);
      EXPECT_EQ(kfl::real(s.Call(breath, "get")), full - 1) << "one bubble gone";
    } else {
      EXPECT_EQ(kfl::real(s.Call(breath, "get")), full) << "refilled at once";
    }
  }
}

TEST_F(PlayerMove, ALandingRaisesDustOnLandAndSplashesInTheSea) {
  for (Strip strip : {kSand, kSea}) {
    SCOPED_TRACE(strip);
    Awake(strip, 30);
    Frames(1);
    Calls().clear();
    Sounds().clear();
    Replace(Get(player, "pe_dust"), "burst_sparticles", kfl_Script_t_move_note_burst);
    Replace(Get(player, "scaler"), "squish", kfl_Script_t_move_note_squish);
    const int splashes = Count(asset::obj_fx);
    int frames = 0;
    for (; frames < 60 && Calls().empty() && Count(asset::obj_fx) == splashes; ++frames) Frames(1);
    ASSERT_LT(frames, 60) << "landed";
    if (strip == kSand) {
      EXPECT_EQ(Noted("squish").size(), 1u);
      const std::vector<Call> bursts = Noted("burst");
      ASSERT_EQ(bursts.size(), 1u);
      EXPECT_TRUE(kfl::eq(bursts[0].args[0], Get(player, "pt_dust")));
      EXPECT_EQ(kfl::real(bursts[0].args[1]), 14);
      EXPECT_EQ(Count(asset::obj_fx), splashes);
      EXPECT_EQ(Heard(asset::snd_splash), 0);
    } else {
      EXPECT_TRUE(Calls().empty()) << "no dust, no squish";
      ASSERT_EQ(Count(asset::obj_fx), splashes + 1);
      const Value fx = s.Builtin("instance_find", {double(asset::obj_fx), double(splashes)});
      EXPECT_EQ(kfl::to_int(s.Builtin("variable_instance_get", {fx, S("sprite_index")})), asset::spr_splash);
      EXPECT_EQ(kfl::real(s.Builtin("variable_instance_get", {fx, S("z")})), 0);
      ASSERT_EQ(Heard(asset::snd_splash), 1);
      for (const entity_room::Sound& p : Sounds())
        if (p.sound == asset::snd_splash) {
          EXPECT_EQ(p.x, Num(player, "x"));
          EXPECT_EQ(p.z, 0);
        }
      EXPECT_TRUE(kfl::truthy(s.Builtin("instance_exists", {player}))) << "the player swims";
    }
    s.Builtin("instance_destroy", {double(asset::obj_fx)});
    s.Builtin("instance_destroy", {player});
  }
}

TEST_F(PlayerMove, StayingInTheSeaDrownsOncePerPopUntilThePlayerLeaves) {
  Awake(kSea);
  std::vector<int> hurt;
  double hp = Hp();
  for (int frame = 1; frame <= 500; ++frame) {
    Frames(1);
    if (Hp() < hp) hurt.push_back(frame);
    hp = Hp();
  }
  ASSERT_EQ(hurt.size(), 2u);
  EXPECT_EQ(hurt[1] - hurt[0], 90) << "one hit a pop period";
  EXPECT_EQ(hurt[0], 360) << "the fourth pop, counted from the frame the sea is entered, empties the breath";
  EXPECT_TRUE(kfl::truthy(s.Call(s.Member(Bubbles(), "stat"), "is_min")));
  // ashore: the breath is full at once and the hurt stops
  Place(StripX(kSand) + 200, 300, kStripHeight[kSand]);
  Frames(1);
  EXPECT_TRUE(kfl::truthy(s.Call(s.Member(Bubbles(), "stat"), "is_max")));
  const double ashore = Hp();
  Frames(200);
  EXPECT_EQ(Hp(), ashore);
}


// ---------------------------------------------------------------- out of the world

TEST_F(PlayerMove, AFallBelowTheWorldEndsBackOnTheLastSafeGroundWithinFifteenFrames) {
  struct Case {
    const char* state;
    bool back;
  } cases[] = {{"default", true}, {"dead", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Awake(kSand);
    Frames(20);
    const Value safe = Get(player, "old_position");
    const double sx = kfl::real(s.Member(safe, "x")), sy = kfl::real(s.Member(safe, "y"));
    const double sz = kfl::real(s.Member(safe, "z"));
    ASSERT_EQ(sx, Num(player, "x")) << "the standing place is saved";
    ASSERT_GE(sz, 0);
    State(c.state);
    // off the edge of the world, far below it
    Place(2000, 300, -150);
    int frames = 0;
    for (; frames < 30 && Num(player, "z") < -100; ++frames) Frames(1);
    if (c.back) {
      ASSERT_LE(frames, 15);
      // put back before the frame's move; the mover measures that move from where the player
      // fell, so it goes on at the mover's top speed, away from the fall
      EXPECT_EQ(Num(player, "x"), sx - 10);
      EXPECT_EQ(Num(player, "y"), sy);
      EXPECT_NEAR(Num(player, "z"), sz + 5, 1e-6);
      EXPECT_EQ(Machine("land_states"), "land");
      EXPECT_EQ(Machine("cannon_states"), "default") << "out of the water";
      EXPECT_TRUE(Hidden("bubbles"));
      Frames(40);
      EXPECT_NEAR(Num(player, "z"), sz, 0.01) << "standing on the sand again";
      // the slide fades by the air's friction at most: 10 / (1 - 0.85) in all
      EXPECT_LT(Num(player, "x"), sx);
      EXPECT_GT(Num(player, "x"), sx - 10 / (1 - 0.85));
      EXPECT_EQ(kfl::real(Get(player, "land_type")), 1);
    } else {
      EXPECT_EQ(frames, 30) << "a dead player is left where it falls";
      EXPECT_LT(Num(player, "z"), -100);
    }
    s.Builtin("instance_destroy", {player});
    s.Builtin("instance_destroy", {double(asset::obj_prop_passive_movable)});
  }
}

// The room after a test whose player died: the game over's closing transition, its scene and
// its paused time sources are undone, so the next test (or suite) finds the level running.
TEST_F(PlayerMove, AfterAGameOverTheRoomIsPutBackAndTheBreathCountsAgain) {
  const Value gui = g.Global("gui");
  // the level's opening transition over first (the game over's own would be refused)
  for (int i = 0; i < 300 && kfl::real(s.Member(s.Member(gui, "transition"), "transition_state")) != 0; ++i) Frames(1);
  Awake(kSand);
  State("dead");
  auto scene = [&] { return Show(s.Member(s.Member(gui, "active_scene"), "scene_name")); };
  for (int i = 0; i < 300 && scene() != "scene_gameover"; ++i) Frames(1);
  ASSERT_EQ(scene(), "scene_gameover");
  ASSERT_EQ(Show(s.Member(g.Global("level_states"), "state_name")), "gameover");
  // the pieces the death threw about go with their own Destroy, as they would in a test's end
  s.Builtin("instance_destroy", {player});
  s.Builtin("instance_destroy", {double(asset::obj_prop_passive_movable)});
  entity_room::SharedRoom::Get().Settle();
  EXPECT_NE(Show(s.Member(g.Global("level_states"), "state_name")), "gameover");
  EXPECT_EQ(scene(), "scene_hud");
  Awake(kSea);
  Frames(1);
  const double full = kfl::real(s.Call(s.Member(Bubbles(), "stat"), "get"));
  Frames(100);
  EXPECT_EQ(kfl::real(s.Call(s.Member(Bubbles(), "stat"), "get")), full - 1) << "one bubble gone";
}

}  // namespace obj_player_move_test
