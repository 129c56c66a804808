// The actor props in the level: damage, healing and their sounds (every positional sound recorded
// on its way to the engine), the static actor's height and model placement, the movable actor's
// components, splash and clean-up (through the level's end: obj_prop_parent_test.cpp), and the
// debug text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/objects/props/PropLevelTestSupport.h"
#include "game/objects/props/RecordedSoundsTestSupport.h"
#include "script/FunctionTable.h"

// Builds actors in a running level, calls the methods their Create events bound to them, and
// compares instance variables, component structs, recorded sounds and the log with expected
// values. The Actors template puts its helpers on top of whichever level fixture it is given, and
// ActorProps applies it to the prop level. A test may swap an actor's health or add states after
// Create, because the actor's methods look up "hp", "sounds" and "states" afresh on each call.
// Recorded sounds pile up in one shared list, so a test clears it just before the call it
// measures.
KFL_DECLARE(kfl_Script_scr_entity_particle_init);
KFL_DECLARE(kfl_Script_scr_entity_particle_retire);

namespace obj_prop_actor_test {

using kfl::Value;
using entity_room::S;
namespace asset = kfl::asset;

using recorded_sounds::SoundsAt;

// What the tests give an actor and read of it, on the level fixture given.
template <class Room>
class Actors : public Room {
 protected:
  using Room::s;
  using Room::Get;
  using Room::Set;
  using Room::Show;
  // The recording starts once the level is up, and TearDown ends it before the level goes, so its
  // lifetime lies inside the level's.
  void SetUp() override {
    Room::SetUp();
    sounds = std::make_unique<recorded_sounds::SoundsAtRecording>();
  }
  void TearDown() override {
    sounds.reset();
    Room::TearDown();
  }

  // Tests hold actors as numeric ids; this turns one into an instance value, whose object pointer
  // RunOn and the mover test need. The id must still belong to a live instance.
  Value Instance(double id) { return s.Builtin("@@GetInstance@@", {id}); }
  // A script run by the instance.
  void RunOn(double id, ScriptFunction script) {
    Value out;
    auto* self = reinterpret_cast<CInstance*>(Instance(id).raw()->m_pObj);
    script(self, self, out.raw(), 0, nullptr);
  }
  Value Call(double id, const char* method, std::vector<Value> args = {}) {
    return s.Call(Instance(id), method, std::move(args));
  }
  // A static actor with a sprite model, so that its Step can place it.
  double MakeStatic(double x, double y, const char* layer = "instances", const char* settings = nullptr) {
    // Make needs "this->" because the base class depends on the template parameter and no
    // using-declaration above brings the name in. The model is set after Create, so it must be
    // there before the first Step, which calls its "set" without a check.
    const double id = this->Make(asset::obj_prop_actor_static, x, y, layer, settings);
    Set(id, "zmodel", s.New("ZModelBufferSprite", {asset::spr_bush, 0.0}));
    return id;
  }
  // The health of `points` hit points that a descendant would give, with a sound for being
  // damaged and one for being killed, and the state "dead".
  void MakeMortal(double id, double points, bool sounds = true) {
    // Replaces the default health from Create. Group 1 is the one actor_take_damage_type asks for
    // after a damaging hit and group 2 after a fatal one. The parameter "sounds" hides the
    // fixture's recording of the same name here.
    Set(id, "hp", s.New("HealthConfig", {points, points}));
    if (sounds) {
      s.Call(Get(id, "sounds"), "set_sounds", {1.0, asset::snd_heal_bell});
      s.Call(Get(id, "sounds"), "set_sounds", {2.0, asset::snd_splash});
    }
    // A fatal hit calls set_state("dead"), and the base actor's Create adds no such state, so it
    // has to be added before the hit.
    s.Call(Get(id, "states"), "add_state", {S("dead")});
  }
  // Reads the speed rather than the scale: a squish shows here at once, while image_xscale changes
  // only when End Step copies the scaler's value.
  double SquashSpeed(double id) { return kfl::real(s.Member(Get(id, "scaler"), "xscalespd")); }
  std::string StateName(double id, const char* machine = "states") {
    return Show(s.Member(Get(id, machine), "state_name"));
  }
  double Hp(double id) { return s.Real(Get(id, "hp"), "get"); }
  // An element of a matrix held in a struct member.
  double At(const Value& matrix, int i) { return kfl::real(s.Builtin("array_get", {matrix, double(i)})); }
  // Errors and warnings logged (the engine logs lines of its own).
  std::vector<std::string> Faults() {
    std::vector<std::string> out = this->LinesWith("ERROR");
    for (const std::string& l : this->LinesWith("WARN")) out.push_back(l);
    return out;
  }
  std::unique_ptr<recorded_sounds::SoundsAtRecording> sounds;
};

// The level's sound switch, "heart" type and "entity" system.
class ActorProps : public Actors<prop_level::PropLevel> {};

TEST_F(ActorProps, DamageDoesWhatTheHealthAnswers) {
  const double plain = Make(asset::obj_prop_actor, kX + 10, kY + 20);
  // The default health answers neither damaged nor fatal even with a bonus of 10, so the method
  // falls through to false with no squash, state change or sound.
  EXPECT_FALSE(kfl::truthy(Call(plain, "actor_take_damage_type", {0.0, 10.0})));
  EXPECT_FALSE(kfl::truthy(Call(plain, "can_actor_be_healed")));
  EXPECT_EQ(SquashSpeed(plain), 0);
  EXPECT_EQ(StateName(plain), "undefined");
  EXPECT_TRUE(SoundsAt().empty());

  struct Case {
    const char* what;
    std::vector<Value> hit;
    bool sounds;
    double hp_after;
    bool squashed, dead;
    std::vector<std::vector<double>> played;
  };
  const double heal_1 = asset::snd_heal_bell, splash = asset::snd_splash, x = kX + 10, y = kY + 20;
  // Each actor starts with 3 hit points, and type 0 takes 1 of its own. A bonus of 0, a missing
  // one and an undefined one all leave 2, since the method defaults its second argument to 0; a
  // bonus of 1 leaves 1. A bonus of 2 makes exactly 3 and is already fatal, and a bonus of 5
  // overshoots but the health still reads 0. The rows without a sound group keep the same outcome
  // and play nothing.
  const Case cases[] = {
      {"damaged", {0.0, 0.0}, true, 2, true, false, {{heal_1, x, y, 7}}},
      {"one argument: no bonus", {0.0}, true, 2, true, false, {{heal_1, x, y, 7}}},
      {"bonus undefined", {0.0, Value()}, true, 2, true, false, {{heal_1, x, y, 7}}},
      {"bonus added", {0.0, 1.0}, true, 1, true, false, {{heal_1, x, y, 7}}},
      {"fatal", {0.0, 5.0}, true, 0, false, true, {{splash, x, y, 7}}},
      {"damaged, no group", {0.0, 0.0}, false, 2, true, false, {}},
      {"fatal, no group", {0.0, 2.0}, false, 0, false, true, {}},
  };
  for (const Case& c : cases) {
    const double id = Make(asset::obj_prop_actor, x, y, "instances", R"({"z": 7})");
    MakeMortal(id, 3, c.sounds);
    EXPECT_FALSE(kfl::truthy(Call(id, "can_actor_be_healed"))) << c.what << ": at full health";
    SoundsAt().clear();
    EXPECT_TRUE(kfl::truthy(Call(id, "actor_take_damage_type", c.hit))) << c.what;
    EXPECT_EQ(Hp(id), c.hp_after) << c.what;
    EXPECT_EQ(SquashSpeed(id) != 0, c.squashed) << c.what;
    EXPECT_EQ(StateName(id), c.dead ? "dead" : "undefined") << c.what;
    EXPECT_EQ(SoundsAt(), c.played) << c.what;
    s.Builtin("instance_destroy", {id});
  }
  // what a missing group gives, and what refuses it
  const double lone = Make(asset::obj_prop_actor, kX, kY);
  const Value none = s.Call(Get(lone, "sounds"), "get_sound", {1.0});
  // This -4 is what reaches audio_exists in the rows without a group; its false answer keeps
  // scr_play_sound_at from being called.
  EXPECT_EQ(kfl::real(none), -4);
  EXPECT_FALSE(kfl::truthy(s.Builtin("audio_exists", {none})));
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(ActorProps, HealingPlaysOneOfThreeSoundsAndBurstsHeartsOverAnEntity) {
  const std::set<double> healing = {asset::snd_heal_warm, asset::snd_heal_bell, asset::snd_heal_sparkle};
  const Value heart = s.Call(s.Global("spart_controller"), "get_parttype", {S("heart")});
  ASSERT_TRUE(kfl::truthy(s.Builtin("is_struct", {heart})));
  std::set<double> counts, sounds;
  // The sound and the heart count are random, so one round proves little. The closing checks need
  // all three sounds to turn up in 24 rounds and both counts in the 12 rounds that have an
  // emitter. Odd rounds have no "pe_entity" and cover the branch that skips the burst.
  for (int i = 0; i < 24; ++i) {
    const double id = Make(asset::obj_prop_actor, kX + 30 + i, kY + 40, "instances", R"({"z": 12})");
    MakeMortal(id, 3);
    const bool entity = i % 2 == 0;
    Value emitter;
    if (entity) {  // its emitters as an entity's Create makes them
      RunOn(id, kfl_Script_scr_entity_particle_init);
      emitter = Get(id, "pe_entity");
    }
    // at full health nothing happens
    SoundsAt().clear();
    Call(id, "heal", {1.0});
    EXPECT_TRUE(SoundsAt().empty());
    // Type 0 takes 1 and the bonus 1 more, leaving 1 of 3, so healing by 1 must end at 2. The list
    // is cleared again afterwards because this hit plays a sound too.
    Call(id, "actor_take_damage_type", {0.0, 1.0});
    s.Call(Get(id, "hp"), "set_vincible");
    ASSERT_TRUE(kfl::truthy(Call(id, "can_actor_be_healed")));
    SoundsAt().clear();
    Call(id, "heal", {1.0});
    EXPECT_EQ(Hp(id), 2);
    ASSERT_EQ(SoundsAt().size(), 1u);
    EXPECT_EQ(healing.count(SoundsAt()[0][0]), 1u) << SoundsAt()[0][0];
    EXPECT_EQ(std::vector<double>(SoundsAt()[0].begin() + 1, SoundsAt()[0].end()), (std::vector<double>{kX + 30 + i, kY + 40, 12}));
    sounds.insert(SoundsAt()[0][0]);
    if (entity) {
      // Compares object pointers, so the burst must have used the controller's own "heart" struct
      // and not an equal copy.
      EXPECT_EQ(s.Member(emitter, "part_type").raw()->m_pObj, heart.raw()->m_pObj);
      const Value end = s.Member(emitter, "end_mat");
      // Elements 12 to 14 of the matrix are its translation. The actor stands at z 12 and heal
      // lifts the emitter by 28, which gives 40.
      EXPECT_EQ(std::vector<double>({At(end, 12), At(end, 13), At(end, 14)}), (std::vector<double>{kX + 30 + i, kY + 40, 40}));
      // Multiplying life_span by 99999 and rounding recovers the number of hearts in the burst,
      // the 5 or 6 drawn by irandom_range.
      counts.insert(std::round(kfl::real(s.Member(emitter, "life_span")) * 99999));
      RunOn(id, kfl_Script_scr_entity_particle_retire);  // as an entity's Clean Up does
    }
  }
  EXPECT_EQ(counts, (std::set<double>{5, 6}));
  EXPECT_EQ(sounds, healing);
  // the default health is never healed
  const double plain = Make(asset::obj_prop_actor, kX, kY);
  SoundsAt().clear();
  Call(plain, "heal", {1.0});
  EXPECT_TRUE(SoundsAt().empty());
}

TEST_F(ActorProps, AStaticActorStandsUprightAtItsLayersHeight) {
  struct Case {
    const char* layer;
    const char* settings;
    double z;
  };
  // The numbered layers give 16 per step, so "instances_3" stands at 48, and they override a z
  // from the settings: 3 becomes 0 on "instances_0". On "meta" the placed 7 survives. The first
  // row also sets image_yscale to 1, which Create overwrites with 1.34.
  const Case cases[] = {
      {"instances_3", R"({"image_yscale": 1, "z": 3})", 48},
      {"instances_0", R"({"z": 3})", 0},
      {"instances_1", nullptr, 16},
      {"instances_2", nullptr, 32},
      {"meta", R"({"z": 7})", 7},
      {"instances", nullptr, 0},
  };
  for (const Case& c : cases) {
    const double id = Make(asset::obj_prop_actor_static, kX, kY, c.layer, c.settings);
    EXPECT_EQ(Num(id, "z"), c.z) << c.layer;
    EXPECT_FLOAT_EQ(Num(id, "image_yscale"), 1.34f) << c.layer;
    // Holds only because Create sets image_yscale before the inherited event builds the scaler
    // from it; in the reverse order the base would be the placed scale, and the upright look would
    // be lost.
    EXPECT_FLOAT_EQ(kfl::real(s.Member(Get(id, "scaler"), "baseyscale")), 1.34f) << c.layer;
    EXPECT_EQ(kfl::real(s.Member(Get(id, "scaler"), "basexscale")), 1) << c.layer;
    EXPECT_TRUE(kfl::truthy(Get(id, "is_obstacle"))) << c.layer;
    s.Builtin("instance_destroy", {id});
  }
}

TEST_F(ActorProps, AStaticActorsModelShowsThePreviousFramesSquash) {
  const double id = MakeStatic(kX + 40, kY + 50, "instances_1");
  Set(id, "image_angle", 30.0);
  Set(id, "yrotation", 10.0);
  Call(id, "actor_take_damage_type", {0.0});  // the default health: no squash
  s.Call(Get(id, "scaler"), "squish");
  const Value reference = Kept(s.New("ZModelBufferSprite", {asset::spr_bush, 0.0}));
  for (int frame = 0; frame < 6; ++frame) {
    // Read before the frame runs: Step places the model with these values, and End Step then
    // changes them.
    const double xs = Num(id, "image_xscale"), ys = Num(id, "image_yscale");
    // The check after this that the scale moved keeps the test meaningful, since with an unchanged
    // scale the model would match whichever order the events ran in.
    ASSERT_TRUE(Step());
    // the squash moved the scale in End Step; the model still has the one before
    EXPECT_NE(Num(id, "image_xscale"), xs) << frame;
    // The arguments follow the order in the static actor's Step: position, the three rotations,
    // the three scales. The height 16 comes from "instances_1", while 90 and the last 1 are the x
    // rotation and z scale the instance has without being told.
    s.Call(reference, "set", {kX + 40, kY + 50, 16.0, 90.0, 10.0, 30.0, xs, ys, 1.0});
    const Value want = s.Member(reference, "matrix");
    const Value got = s.Member(Get(id, "zmodel"), "matrix");
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(At(got, i), At(want, i), 1e-9) << frame << ", element " << i;
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(ActorProps, AMovableActorHasItsComponents) {
  struct Case {
    const char* settings;
    double radius;
  };
  // The settings take effect between the variable definitions, which set 4, and Create, which
  // builds the shadow. A radius of 9 must therefore reach the shadow's matrix as well as the
  // variable.
  for (const Case& c : {Case{nullptr, 4}, Case{R"({"shadow_radius": 9})", 9}}) {
    const double id = Make(asset::obj_prop_actor_movable, kX + 20, kY + 30, "instances", c.settings);
    EXPECT_EQ(Num(id, "shadow_radius"), c.radius);
    // the shadow's volume: its axes the radius, the radius and the height 64 long
    const Value matrix = s.Member(Get(id, "shadow"), "matrix");
    // The length of each of the first three matrix rows is the scale along that axis. Rounding to
    // six decimals removes floating-point noise, and sorting makes it irrelevant which row is the
    // height: radius 9 gives 9, 9, 64.
    std::vector<double> axes;
    for (int row = 0; row < 3; ++row)
      axes.push_back(std::round(std::hypot(At(matrix, row * 4), At(matrix, row * 4 + 1), At(matrix, row * 4 + 2)) * 1e6) / 1e6);
    std::sort(axes.begin(), axes.end());
    EXPECT_EQ(axes, (std::vector<double>{c.radius, c.radius, 64}));
    // -4 is noone, the value Clean Up compares with before it calls the mover's cleanup.
    EXPECT_EQ(Num(id, "mover"), -4);
    EXPECT_EQ(Num(id, "land_type"), 1);
    EXPECT_EQ(Num(id, "speed"), 0);
    EXPECT_FLOAT_EQ(Num(id, "image_yscale"), 1.34f);
    EXPECT_FLOAT_EQ(kfl::real(s.Member(Get(id, "scaler"), "baseyscale")), 1.34f);
    EXPECT_EQ(Show(s.Builtin("instanceof", {Get(id, "states")})), "FiniteStateMachineTimed");
    EXPECT_TRUE(kfl::truthy(s.Call(Get(id, "states"), "state_exists", {S("default")})));
    EXPECT_EQ(Show(s.Builtin("instanceof", {Get(id, "land_states")})), "FiniteStateMachineBasic");
    EXPECT_EQ(StateName(id, "land_states"), "land");
    EXPECT_TRUE(kfl::truthy(s.Call(Get(id, "land_states"), "state_exists", {S("water")})));
    EXPECT_EQ(Show(s.Builtin("instanceof", {Get(id, "hp")})), "HealthConfigDefault");
    EXPECT_EQ(Show(s.Builtin("instanceof", {Get(id, "interaction_handler")})), "InteractionHandlerDefault");
  }
}

TEST_F(ActorProps, WaterSplashesAndDestroysAMovableActorWithinTheCall) {
  const double id = Make(asset::obj_prop_actor_movable, kX + 40, kY + 50, "instances", R"({"z": 30})");
  const double fx_before = kfl::real(s.Builtin("instance_number", {double(asset::obj_fx)}));
  // Entering the state runs the splash at once, and the splash destroys the instance, so the actor
  // is gone before any Step. It stood at z 30, yet the sound and the effect are expected at 0, the
  // water's surface.
  s.Call(Get(id, "land_states"), "set_state", {S("water")});
  EXPECT_FALSE(Exists(id));
  EXPECT_EQ(SoundsAt(), (std::vector<std::vector<double>>{{double(asset::snd_splash), kX + 40, kY + 50, 0}}));
  ASSERT_EQ(kfl::real(s.Builtin("instance_number", {double(asset::obj_fx)})), fx_before + 1);
  // instance_find counts from zero, so the number of effects that existed before is the index of
  // the one just added.
  const double fx = kfl::real(s.Builtin("instance_find", {double(asset::obj_fx), fx_before}));
  EXPECT_EQ(Num(fx, "sprite_index"), asset::spr_splash);
  EXPECT_EQ(Num(fx, "x"), kX + 40);
  // the effect's Create lifts it just off the plane of any other made at the point
  EXPECT_GE(Num(fx, "y"), kY + 50.001 - 1e-5);
  EXPECT_LE(Num(fx, "y"), kY + 50.01 + 1e-5);
  EXPECT_EQ(Num(fx, "z"), 0);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(ActorProps, MovableActorsAreCleanedUpWithOrWithoutAMover) {
  const double bare = Make(asset::obj_prop_actor_movable, kX, kY);
  const double moved = Make(asset::obj_prop_actor_movable, kX, kY);
  // The two actors take the two branches of Clean Up: "bare" keeps noone and skips the mover,
  // "moved" has its cleanup called. The mover is constructed with its instance passed as context.
  Set(moved, "mover", s.New("Mover", {}, Instance(moved).raw()->m_pObj));
  ASSERT_TRUE(Step());
  s.Builtin("instance_destroy", {bare});
  s.Builtin("instance_destroy", {moved});
  // One more frame runs after the destruction, so that errors from anything still referring to the
  // two actors would be in the log when it is read.
  ASSERT_TRUE(Step());
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(ActorProps, TheDebugTextListsPositionHandlerStatesAndHealth) {
  // The movable actor replaces "states" after the inherited Create has bound get_debug_text, so
  // this also shows that the method reads the current machine.
  for (int object : {asset::obj_prop_actor, asset::obj_prop_actor_movable}) {
    const double id = Make(object, kX + 10, kY + 20);
    MakeMortal(id, 3);
    const std::string text = Show(Call(id, "get_debug_text"));
    const std::string position = Show(s.Call(s.New("Vector3", {kX + 10, kY + 20, 0.0}), "to_string", {1.0}));
    // The expected text is put together from the components' own answers, so the test fixes the
    // order of the parts and leaves most of the wording to them.
    const std::string want = "\nPosition: " + position + Show(s.Call(Get(id, "interaction_handler"), "get_debug_text")) +
                             Show(s.Call(Get(id, "states"), "get_debug_text")) +
                             Show(s.Call(Get(id, "hp"), "get_debug_text"));
    EXPECT_EQ(text, want) << object;
    EXPECT_EQ(text.rfind("\nPosition: ", 0), 0u) << object;
    EXPECT_NE(text.find("\nCurrent state: "), std::string::npos) << object;
  }
}

TEST_F(ActorProps, TheDefaultInteractionHandlerOffersNothing) {
  const double id = Make(asset::obj_prop_actor, kX, kY);
  const Value handler = Get(id, "interaction_handler");
  EXPECT_EQ(s.Error(handler, "add_interaction", {S("open"), true, S("OPEN")}),
            "ERROR InteractionHandlerDefault.add_interaction: Default interaction handler cannot have any interactions");
  // The answer is the same with no arguments and with four, so callers need not check which kind
  // of handler an actor has.
  EXPECT_EQ(Show(s.Call(handler, "resolve_interaction", {})), "6");
  EXPECT_EQ(Show(s.Call(handler, "resolve_interaction", {51.0, 0.0, true, true})), "6");
  EXPECT_EQ(Show(s.Call(handler, "get_interaction_text")), "undefined");
  EXPECT_EQ(Show(s.Call(handler, "get_interaction_time_remaining")), "undefined");
  EXPECT_EQ(Show(s.Call(handler, "get_debug_text")), "");
  EXPECT_EQ(Show(s.Call(handler, "step")), "undefined");
  // the methods live on the constructor's statics, in their order; the handler has no members
  EXPECT_EQ(kfl::real(s.Builtin("struct_names_count", {handler})), 0);
}

}  // namespace obj_prop_actor_test
