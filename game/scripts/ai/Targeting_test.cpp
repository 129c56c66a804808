// An enemy's targets and its decision pass in the shared level (fixed clock): inert instances
// of obj_moveable stand for the player, of obj_kraken_arm (its child) for dropped weapons; a
// struct with `velocity_2d_norm` stands for an instance's mover, and t_ai_los_check for the
// ray test against the room's collision mesh. The instances a test makes go at its end.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/ScriptMethodTestSupport.h"

namespace Targeting_test {

using kfl::Value;

constexpr double kInf = std::numeric_limits<double>::infinity();
using kfl::enums::TargetIntention::ATTACK, kfl::enums::TargetIntention::EVADE, kfl::enums::TargetIntention::MOVE_TO,
    kfl::enums::TargetIntention::FOLLOW, kfl::enums::TargetIntention::NONE;
using kfl::enums::TargetRangeStatus::TOO_CLOSE, kfl::enums::TargetRangeStatus::IN_RANGE,
    kfl::enums::TargetRangeStatus::OUT_OF_SIGHT;
// These two get shorter names of their own, as a using declaration cannot rename. They stay
// doubles because the script's numbers are read as doubles and compared with them.
constexpr double IN_SIGHT = kfl::enums::TargetRangeStatus::OUT_OF_RANGE_IN_SIGHT;
constexpr double NO_LOS = kfl::enums::TargetRangeStatus::OUT_OF_RANGE_NO_LOS;

// What the line-of-sight stand-in answers, and how often it was asked.
struct LosCheck {
  // A clear line is the default, so a test that installs the check without setting an answer sees
  // nothing blocked.
  bool answer = true;
  int calls = 0;
};
LosCheck& Los() {
  static LosCheck los;
  return los;
}

}  // namespace Targeting_test

// t_ai_los_check(x, y, z, lx, ly, lz): the stand-in ray test
KFL_FN(kfl_Script_t_ai_los_check) {
  kfl::Frame f(code, self, other, result);
  // The count goes up before the answer is given and the coordinates are ignored, so `calls` tells
  // exactly how often the targeting asked and did not use its cached answer.
  ++Targeting_test::Los().calls;
  return f.ret(Targeting_test::Los().answer);
}

// t_ai_first_visited(object, one, another): which of the two a `with` over the object meets first
KFL_FN(kfl_Script_t_ai_first_visited) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The loop stops at the first of the two ids, so the result follows the engine's own iteration
  // order and not the order of the arguments. When neither is met the function gives -4, which the
  // caller's assertion on `near` catches.
  for (kfl::With w(f, a[0]); w.next();) {
    kfl::Value id = f["id"_v];
    if (kfl::eq(id, a[1]) || kfl::eq(id, a[2])) return f.ret(id);
  }
  return f.ret(-4.0);
}

namespace Targeting_test {

// The fixture makes inert instances in the room, builds the script structs through `s`, and calls
// their methods as the game would. Structs that live only in C++ variables are fine between
// frames; a test that runs frames while it still needs one puts it into a script global first.
class Targeting : public entity_room::EntityRoom {
 protected:
  // The base sets up the room first, since the asset lookups go through the running game. The
  // line-of-sight answer and count are reset here because they would otherwise carry over from the
  // test before.
  void SetUp() override {
    EntityRoom::SetUp();
    moveable = Object("obj_moveable");
    weapon = Object("obj_kraken_arm");
    Los() = LosCheck{};
  }
  double Object(const char* name) { return kfl::real(s.Builtin("asset_get_index", {S(name)})); }
  static Value S(const char* text) { return containers_testing::S(text); }
  static std::string Show(const Value& v) { return time_testing::GameStructs::Show(v); }
  double Num(const Value& v) { return kfl::real(v); }
  // An inert instance at (x, y) with the height z the targets read.
  double Make(double x, double y, double z = 0, double object = -1) {
    // A negative `object`, the default, selects obj_moveable. The id also goes into `made`, and
    // `z` is set as an instance variable after creation because the create call takes only x, y
    // and a depth.
    const double id = Num(s.Builtin("instance_create_depth", {x, y, 0.0, object < 0 ? moveable : object}));
    made.push_back(id);
    s.Builtin("variable_instance_set", {id, S("z"), z});
    return id;
  }
  // Writes the coordinates straight into the instance, so the next query sees them without a frame
  // being run.
  void Move(double id, double x, double y) {
    s.Builtin("variable_instance_set", {id, S("x"), x});
    s.Builtin("variable_instance_set", {id, S("y"), y});
  }
  // Instances made between frames join the room's iteration at the next frame.
  void Settle() { ASSERT_TRUE(g.Game().Step(1)); }
  Value Field(const Value& v, const char* name) { return s.Member(v, name); }
  double FieldNum(const Value& v, const char* name) { return Num(Field(v, name)); }
  // Runs the method only for what it prints and drops its result; the tests compare the whole
  // text, so one extra log line makes them fail.
  std::string Printed(const Value& object, const char* method, std::vector<Value> args) {
    testing::internal::CaptureStdout();
    s.Call(object, method, std::move(args));
    return testing::internal::GetCapturedStdout();
  }
  // The arguments of a decision pass are the enemy's x, y and z, its sight range, whether it is
  // armed, and its largest and smallest attack range. Those after the sight range may be left out,
  // and an unarmed enemy then counts as having an infinite range.
  Value Pass(const Value& t, std::vector<Value> args) { return s.Call(t, "determine_intention", std::move(args)); }
  // Valid only for a target that is in the queue. For an absent one the builtin gives undefined,
  // which is why the check that a target has left calls the builtin directly.
  double Priority(const Value& t, const Value& target) {
    return Num(s.Builtin("ds_priority_find_priority", {Field(t, "targets"), target}));
  }
  double Size(const Value& t) { return Num(s.Builtin("ds_priority_size", {Field(t, "targets")})); }
  // Compares identity, not contents: two vectors with equal components are different here. Both
  // values must hold objects, since the object pointer is read without looking at the kind.
  static bool Same(const Value& a, const Value& b) { return a.raw()->m_pObj == b.raw()->m_pObj; }
  // A test function as a method value.
  static Value Stand_in(const char* name) {
    // A name that is not found fails the test here, with the name in the message, and not later as
    // a puzzling error from a call on undefined.
    Value out = script_method::Of(name);
    EXPECT_FALSE(kfl::is_undefined(out)) << name;
    return out;
  }
  double FirstVisited(double object, double one, double another) {
    // The function is hung on an empty struct because the helper calls it as a member of an
    // object.
    Value probe = s.Builtin("json_parse", {S("{}")});
    s.SetMember(probe, "first", Stand_in("kfl_Script_t_ai_first_visited"));
    return s.Real(probe, "first", {object, one, another});
  }

  double moveable = -1, weapon = -1;
};

// ---------------------------------------------------------------- the targets

TEST_F(Targeting, ATargetObjectFindsTheNearestWithinItsLimit) {
  // Constructing the target does not search. Until a search succeeds it holds -4 and answers with
  // neutral values: infinite distances, which no finite limit admits, direction -1, which is no
  // angle, and an undefined position.
  Value fresh = s.New("TargetObject", {weapon});
  EXPECT_EQ(Show(Field(fresh, "instance")), "-4");
  EXPECT_EQ(Show(s.Call(fresh, "is_valid_target")), "false");
  EXPECT_EQ(s.Real(fresh, "get_target_distance_2d", {0.0, 0.0}), kInf);
  EXPECT_EQ(s.Real(fresh, "get_target_distance_3d", {0.0, 0.0, 0.0}), kInf);
  EXPECT_EQ(s.Real(fresh, "get_target_direction", {0.0, 0.0}), -1);
  EXPECT_EQ(Show(s.Call(fresh, "get_target_position")), "undefined");
  EXPECT_EQ(Show(s.Call(fresh, "get_target_info")), "Object, obj_kraken_arm");

  const double a = Make(0, 40, 30, weapon);  // 50 away in space
  const double b = Make(-30, 0, 40, weapon);  // as far
  const double far = Make(300, 0, 0, weapon);
  Settle();
  // Of the two at the same distance, the one the object's iteration meets first.
  const double near = FirstVisited(weapon, a, b);
  // The order between equals is measured and not assumed, so the test does not depend on how the
  // engine orders instances. `tie` is the one that must turn up once `near` is excluded or
  // destroyed.
  const double tie = near == a ? b : a;
  ASSERT_TRUE(near == a || near == b);
  // The last argument false means the target may not be chased out of sight. The search still
  // returns an instance 50 away under a limit of 10, so the sight check is left to the decision
  // pass.
  Value blind = s.New("TargetObject", {weapon, false, false, false});  // limited to sight: the limit is ignored
  s.Call(blind, "find_closest_target_instance", {0.0, 0.0, 0.0, 10.0});
  EXPECT_EQ(FieldNum(blind, "instance"), near);
  s.Call(blind, "find_closest_target_instance", {0.0, 0.0, 0.0, 0.0, near});  // near excluded
  EXPECT_EQ(FieldNum(blind, "instance"), tie);
  Value seeing = s.New("TargetObject", {weapon});
  // The limit is inclusive and measured in space: 50 finds an instance at sqrt(40² + 30²) = 50,
  // while 49 further down finds none.
  s.Call(seeing, "find_closest_target_instance", {0.0, 0.0, 0.0, 50.0});  // exactly at the limit
  EXPECT_EQ(FieldNum(seeing, "instance"), near);
  EXPECT_EQ(s.Real(seeing, "get_target_distance_3d", {0.0, 0.0, 0.0}), 50);
  EXPECT_EQ(s.Real(seeing, "get_target_distance_2d", {0.0, 0.0}), near == a ? 40 : 30);
  // Angles run counterclockwise with y pointing down the screen, so from the origin (0, 40) lies
  // at 270 and (-30, 0) at 180.
  EXPECT_EQ(s.Real(seeing, "get_target_direction", {0.0, 0.0}), near == a ? 270 : 180);
  Value at = s.Call(seeing, "get_target_position");
  EXPECT_EQ(Show(s.Call(at, "to_array")), near == a ? "[0,40,30]" : "[-30,0,40]");
  // A failed search does more than log: it clears the instance found earlier back to -4, so the
  // target does not go on pointing at one that is out of reach.
  EXPECT_EQ(Printed(seeing, "find_closest_target_instance", {0.0, 0.0, 0.0, 49.0}),
            "WARN TargetObject.find_closest_target_instance: Could not find a target object of type obj_kraken_arm\n");
  EXPECT_EQ(FieldNum(seeing, "instance"), -4);
  s.Builtin("instance_destroy", {near});
  s.SetGlobal("t_seeing", seeing);  // kept from the collector while the frame runs
  Settle();
  s.SetGlobal("t_seeing", Value());
  // Without a limit the nearest one left wins: `tie` at 50 comes before `far` at 300.
  s.Call(seeing, "find_closest_target_instance", {0.0, 0.0, 0.0});
  EXPECT_EQ(FieldNum(seeing, "instance"), tie);  // the next search tries again

  // The draw is random, so the test asks only that the result is one of the two still living.
  // Twenty draws make it likely that a pick of the destroyed instance would show; they do not
  // prove that both get picked.
  for (int i = 0; i < 20; ++i) {
    s.Call(seeing, "pick_random_target_instance");
    const double picked = FieldNum(seeing, "instance");
    EXPECT_TRUE(picked == tie || picked == far) << picked;
  }
  // With no instance of the object in the room there is nothing to draw, and the target stays at
  // -4 without an error.
  Value none = s.New("TargetObject", {Object("obj_kraken")});
  s.Call(none, "pick_random_target_instance");
  EXPECT_EQ(FieldNum(none, "instance"), -4);
}

TEST_F(Targeting, ATargetInstanceNamesItsObjectAndReadsTheInstance) {
  const double a = Make(30, 40, 12);
  const double gone = Make(0, 0);
  s.Builtin("instance_destroy", {gone});
  Settle();
  // The name is settled when the target is made. An instance gives its object's name and an object
  // index gives its own, while -4 and a destroyed instance both give "unknown" and raise no error.
  struct Case {
    Value made_of;
    const char* name;
  } cases[] = {{Value(a), "obj_moveable"}, {Value(-4.0), "unknown"}, {Value(gone), "unknown"},
               {Value(moveable), "obj_moveable"}};
  for (const Case& c : cases) {
    Value t = s.New("TargetInstance", {c.made_of});
    EXPECT_EQ(Show(Field(t, "object_type_name")), c.name) << Show(c.made_of);
  }
  // Made from the object, its queries act on the object's first instance.
  Value of_object = s.New("TargetInstance", {moveable});
  EXPECT_EQ(s.Real(of_object, "get_target_distance_2d", {0.0, 0.0}), 50);
  // A target whose instance is gone answers just like a TargetObject that has found nothing, so a
  // caller needs one check for both kinds.
  Value gone_target = s.New("TargetInstance", {gone});
  EXPECT_EQ(Show(s.Call(gone_target, "is_valid_target")), "false");
  EXPECT_EQ(s.Real(gone_target, "get_target_distance_2d", {0.0, 0.0}), kInf);
  EXPECT_EQ(s.Real(gone_target, "get_target_distance_3d", {0.0, 0.0, 0.0}), kInf);
  EXPECT_EQ(s.Real(gone_target, "get_target_direction", {0.0, 0.0}), -1);
  EXPECT_EQ(Show(s.Call(gone_target, "get_target_position")), "undefined");

  Value t = s.New("TargetInstance", {a});
  EXPECT_EQ(Show(s.Call(t, "get_target_info")), "Instance, obj_moveable");
  // Measured from directly below the instance, so the 12 is height alone; this shows that z takes
  // part in the distance.
  EXPECT_EQ(s.Real(t, "get_target_distance_3d", {30.0, 40.0, 0.0}), 12);
  EXPECT_EQ(Show(s.Call(s.Call(t, "get_target_position"), "to_array")), "[30,40,12]");
  EXPECT_EQ(Show(s.Builtin("instanceof", {s.Call(t, "get_target_position")})), "Vector3");
  // The velocity is the mover's unit vector of the last movement.
  Value mover = s.Builtin("json_parse", {S("{}")});
  Value heading = s.New("Vector2", {0.6, -0.8});
  s.SetMember(mover, "velocity_2d_norm", heading);
  s.Builtin("variable_instance_set", {a, S("mover"), mover});
  // The mover's own vector comes back, not a copy, so it must be treated as read-only by whoever
  // asks for it.
  EXPECT_TRUE(Same(s.Call(t, "get_target_velocity"), heading));
  EXPECT_EQ(Show(s.Call(t, "get_debug_text")),
            "\nTarget: Instance, obj_moveable\nIs valid: TRUE\nIs temporary: FALSE\nIs enemy: TRUE\n"
            "Can target out of sight: TRUE");
  // The flags are printed as they were given: booleans become TRUE or FALSE, but a 2 stays "2" and
  // is not turned into a truth value.
  Value temp = s.New("TargetInstance", {gone, true, false, 2.0});
  EXPECT_EQ(Show(s.Call(temp, "get_debug_text")),
            "\nTarget: Instance, unknown\nIs valid: FALSE\nIs temporary: TRUE\nIs enemy: FALSE\n"
            "Can target out of sight: 2");
}

TEST_F(Targeting, APositionIsItsOwnVectorWithOneSharedVelocity) {
  // Only coordinates are given, so the checks that follow pin the defaults: temporary, not an
  // enemy, chased out of sight too, and with MOVE_TO as its intention.
  Value p = s.New("TargetPosition", {30.0, 40.0, 12.0});
  EXPECT_EQ(Show(Field(p, "is_temporary")), "true");
  EXPECT_EQ(Show(Field(p, "is_enemy")), "false");
  EXPECT_EQ(Show(Field(p, "can_target_out_of_sight")), "true");
  EXPECT_EQ(FieldNum(p, "target_intention"), MOVE_TO);
  EXPECT_EQ(Show(s.Call(p, "is_valid_target")), "true");
  EXPECT_EQ(s.Real(p, "get_target_distance_2d", {0.0, 0.0}), 50);
  EXPECT_EQ(s.Real(p, "get_target_distance_3d", {30.0, 40.0, 0.0}), 12);
  EXPECT_EQ(s.Real(p, "get_target_direction", {30.0, 0.0}), 270);
  const std::string shown = Show(s.Call(Field(p, "position"), "to_string", {true}));
  EXPECT_EQ(Show(s.Call(p, "get_target_info")), "Position, " + shown);
  // The position itself: moving it moves the target.
  Value at = s.Call(p, "get_target_position");
  EXPECT_TRUE(Same(at, Field(p, "position")));
  // With x set to 0 the point is (0, 40), so the distance from the origin drops from 50 to 40. No
  // other copy of the coordinates has to be kept in step.
  s.SetMember(at, "x", 0.0);
  EXPECT_EQ(s.Real(p, "get_target_distance_2d", {0.0, 0.0}), 40);
  Value q = s.New("TargetPosition", {1.0, 2.0, 3.0, false, false});
  EXPECT_EQ(Show(Field(q, "is_temporary")), "false");
  EXPECT_EQ(Show(Field(q, "can_target_out_of_sight")), "false");
  // Both positions return the very same zero vector. Writing to it would give a velocity to the
  // other position as well.
  Value v = s.Call(p, "get_target_velocity");
  EXPECT_TRUE(Same(v, s.Call(q, "get_target_velocity")));
  EXPECT_EQ(Show(s.Builtin("instanceof", {v})), "Vector2");
  EXPECT_EQ(Show(s.Call(v, "to_array")), "[0,0]");
}

TEST_F(Targeting, StaticIntentionAndTheAbstractTexts) {
  const double a = Make(0, 0);
  // An intention counts as fixed when it is neither left out, undefined nor NONE. The last row
  // shows that a plain number will do: 4 is the value the debug text calls "interact".
  struct Case {
    std::vector<Value> args;
    bool fixed;
  } cases[] = {{{a}, false}, {{a, false, true, true, kfl::undefined()}, false}, {{a, false, true, true, ATTACK}, true},
               {{a, false, true, true, FOLLOW}, true}, {{a, false, true, true, NONE}, false},
               {{a, false, true, true, 4.0}, true}};
  for (const Case& c : cases) {
    Value t = s.New("TargetInstance", c.args);
    EXPECT_EQ(kfl::truthy(s.Call(t, "has_static_intention")), c.fixed) << Show(c.args.back());
  }
  EXPECT_TRUE(kfl::truthy(s.Call(s.New("TargetPosition", {0.0, 0.0, 0.0}), "has_static_intention")));
  EXPECT_TRUE(kfl::truthy(s.Call(s.New("TargetObject", {weapon, true, false, true, ATTACK}), "has_static_intention")));

  Value abstract = s.New("AbstractTarget", {false, true, true});
  EXPECT_EQ(FieldNum(abstract, "target_intention"), NONE);
  const char* tail = ": This method needs to be implemented in all AbstractTarget child classes";
  // `named` is the method the error mentions, which can differ from the one called. The distance
  // and direction getters end in a calculate_ method, and get_debug_text stops at get_target_info;
  // those are the ones a child type has to supply.
  struct Abstract {
    const char* method;
    std::vector<Value> args;
    const char* named;
  } abstracts[] = {{"is_valid_target", {}, "is_valid_target"},
                   {"get_target_position", {}, "get_target_position"},
                   {"get_target_velocity", {}, "get_target_velocity"},
                   {"get_target_distance_3d", {0.0, 0.0, 0.0}, "calculate_target_distance_3d"},
                   {"get_target_distance_2d", {0.0, 0.0}, "calculate_target_distance_2d"},
                   {"get_target_direction", {0.0, 0.0}, "calculate_target_direction"},
                   {"get_target_info", {}, "get_target_info"},
                   {"get_debug_text", {}, "get_target_info"}};
  for (const Abstract& m : abstracts)
    EXPECT_EQ(s.Error(abstract, m.method, m.args), std::string("ERROR ") + m.named + tail) << m.method;
}

// ---------------------------------------------------------------- the decision pass

// Both tables of the rules, each row once with no fixed intention and once with FOLLOW fixed:
// the fixed intention wins everywhere while the range status follows the rows.
TEST_F(Targeting, TheRulesOfBothTables) {
  const double enemy_at = Make(0, 0);
  // `is_enemy` chooses the table. For an enemy the result depends on being armed and on both
  // ranges. Anything else is only moved to, even at distance 5 with a range of 10, and is lost
  // once beyond sight if it may not be chased there.
  struct Row {
    bool is_enemy, out_of_sight_ok, armed;
    // The rounding differs by limit. The distance is rounded down against the largest range and
    // against the sight range, which is itself rounded up: 101.7 gives 101, within ceil(100.2) =
    // 101. For the smallest range both sides are rounded up: 1.2 gives 2, not below 2, and 0.9
    // gives 1, which is. The largest range is not rounded: 1.2 gives 1, still beyond 0.5.
    double range_max, range_min, sight, distance;
    // NONE and -1 differ: NONE is a returned number, with the target kept, while -1 stands for
    // undefined, returned when the target was given up in that pass.
    double status, intention;  // intention -1: none (undefined)
  } rows[] = {
      {true, true, true, 2, 0, 100, 2.9, IN_RANGE, ATTACK},               // 2.9 rounds down to 2
      {true, true, false, 2, 0, 100, 2.9, IN_RANGE, EVADE},
      {true, false, true, 1, 0, 100.2, 101.7, IN_SIGHT, MOVE_TO},         // 101 <= ceil 100.2
      {true, false, true, 1, 0, 100.2, 102.1, OUT_OF_SIGHT, NONE},
      {true, true, true, 0.5, 2, 100, 1.2, IN_SIGHT, FOLLOW},             // ceil 2 is not below 2
      {true, true, true, 0.5, 2, 100, 0.9, TOO_CLOSE, EVADE},             // ceil 1 is
      {true, true, false, 0.5, 2, 100, 0.9, IN_RANGE, EVADE},             // unarmed: never too close
      {true, true, true, 10, 0, 100, 50, IN_SIGHT, MOVE_TO},
      {true, true, true, 10, 2, 100, 50, IN_SIGHT, FOLLOW},
      {true, true, false, 10, 0, 100, 50, IN_SIGHT, EVADE},
      {true, false, false, 10, 0, 100, 500, OUT_OF_SIGHT, NONE},
      {false, true, true, 10, 0, 100, 5, IN_SIGHT, MOVE_TO},              // within range: still moved to
      {false, false, true, 10, 0, 100, 100.5, IN_SIGHT, MOVE_TO},
      {false, false, true, 10, 0, 100, 101, NONE, -1},                    // lost
  };
  for (const Row& r : rows) {
    for (bool fixed : {false, true}) {
      Move(enemy_at, r.distance, 0);
      // A new Targeting for every row and variant keeps one row's target, last known position and
      // look direction out of the next.
      Value t = s.New("Targeting");
      Value target = s.New("TargetInstance", {enemy_at, false, r.is_enemy, r.out_of_sight_ok,
                                              fixed ? Value(FOLLOW) : kfl::undefined()});
      s.Call(t, "set_target", {target});
      // A fixed intention is returned even where the row would give NONE or undefined. In the last
      // row the pass answers FOLLOW although it has just dropped the target, so the return value
      // alone does not tell that a target is held.
      const double expect = fixed ? FOLLOW : r.intention;
      Value got = Pass(t, {0.0, 0.0, 0.0, r.sight, r.armed, r.range_max, r.range_min});
      const std::string row = "row at " + std::to_string(r.distance) + (fixed ? " fixed" : "");
      EXPECT_EQ(Show(got), expect < 0 ? "undefined" : Show(Value(expect))) << row;
      EXPECT_EQ(Show(Field(t, "intention")), Show(got)) << row;
      EXPECT_EQ(FieldNum(t, "target_range_status"), r.status) << row;
      // The intention's NONE is compared with the range status here and in later tests, so these
      // checks rely on both enums using the same value for it. In the lost row the last known
      // position stays at its initial zeros, because a lost target is not read.
      if (r.status == NONE) {
        EXPECT_EQ(FieldNum(t, "look_dir"), -1) << row;
        EXPECT_EQ(Show(Field(t, "target")), "undefined") << row;
        EXPECT_EQ(Show(s.Call(Field(t, "last_known_position"), "to_array")), "[0,0,0]") << row;
      } else {
        // The enemy looks from the origin along positive x, which is direction 0.
        EXPECT_EQ(FieldNum(t, "look_dir"), 0) << row;
        EXPECT_TRUE(Same(Field(t, "target"), target)) << row;
        // Instance coordinates are single precision.
        EXPECT_NEAR(FieldNum(Field(t, "last_known_position"), "x"), r.distance, 1e-5) << row;
      }
      s.Call(t, "cleanup");
    }
  }
}

TEST_F(Targeting, DefaultsAndAnEmptyQueue) {
  const double a = Make(30, 40, 5);
  Value t = s.New("Targeting");
  EXPECT_EQ(Show(s.Call(t, "has_target")), "false");
  // An empty queue gives the number NONE, unlike a target lost during the pass, which gives
  // undefined.
  EXPECT_EQ(s.Real(t, "determine_intention", {0.0, 0.0, 0.0, 10.0}), NONE);
  Value target = s.New("TargetInstance", {a});
  s.Call(t, "set_target", {target});
  EXPECT_EQ(Show(s.Call(t, "has_target")), "true");
  // Unarmed, the range is infinite: in range, so evade.
  EXPECT_EQ(s.Real(t, "determine_intention", {0.0, 0.0, 0.0, 10.0, kfl::undefined()}), EVADE);
  EXPECT_EQ(FieldNum(t, "target_range_status"), IN_RANGE);
  EXPECT_EQ(Show(s.Call(s.Call(t, "get_targeting_position"), "to_array")), "[30,40,5]");
  // This is the live vector, not a snapshot: later passes write into it, and whoever holds it sees
  // them.
  Value last = s.Call(t, "get_last_known_position");
  EXPECT_TRUE(Same(last, Field(t, "last_known_position")));
  EXPECT_EQ(Show(s.Call(last, "to_array")), "[30,40,5]");
  // atan2 gives 53.13 degrees for (30, 40); with y pointing down that becomes 360 - 53.13 =
  // 306.87.
  EXPECT_NEAR(s.Real(t, "get_look_direction"), 360 - std::atan2(40, 30) * 180 / M_PI, 1e-4);

  // The queue is emptied behind the current target's back. The next pass drops the target,
  // direction and status, but keeps the last known position so that it can still be used.
  s.Builtin("ds_priority_clear", {Field(t, "targets")});
  EXPECT_EQ(s.Real(t, "determine_intention", {0.0, 0.0, 0.0, 10.0}), NONE);
  EXPECT_EQ(FieldNum(t, "look_dir"), -1);
  EXPECT_EQ(FieldNum(t, "target_range_status"), NONE);
  EXPECT_EQ(Show(Field(t, "target")), "undefined");
  EXPECT_EQ(Show(s.Call(last, "to_array")), "[30,40,5]");
  EXPECT_EQ(Show(s.Call(t, "get_debug_text")), "\nNum available targets: 0\nLook dir: -1\nNo active target");
  s.Call(t, "cleanup");
}

TEST_F(Targeting, TheQueueChoosesByPriorityThenByAge) {
  const double a = Make(5, 0), b = Make(50, 0);
  Value ta = s.New("TargetInstance", {a});
  Value tb = s.New("TargetInstance", {b});
  Value t = s.New("Targeting");
  s.Call(t, "add_priority_target", {ta});  // an empty queue: priority 1
  EXPECT_EQ(Priority(t, ta), 1);
  s.Call(t, "add_target", {tb});
  EXPECT_EQ(Priority(t, tb), 1);
  Pass(t, {0.0, 0.0, 0.0, 100.0, true, 10.0, 0.0});
  EXPECT_TRUE(Same(Field(t, "target"), ta));  // the first added of equal priorities

  s.Call(t, "set_target", {tb});  // replaces every candidate
  EXPECT_EQ(Size(t), 1);
  // The new target goes one above the candidate at 1, so it gets 2 and wins although it was added
  // later.
  s.Call(t, "add_priority_target", {ta});
  EXPECT_EQ(Priority(t, ta), 2);
  Pass(t, {0.0, 0.0, 0.0, 100.0, true, 10.0, 0.0});
  EXPECT_TRUE(Same(Field(t, "target"), ta));
  // An explicit priority overrides age and order: 7 beats the 2 of `ta`, and the farther target is
  // chosen.
  s.Call(t, "add_target", {tb, 7.0});
  Pass(t, {0.0, 0.0, 0.0, 100.0, true, 10.0, 0.0});
  EXPECT_TRUE(Same(Field(t, "target"), tb));
  s.Call(t, "cleanup");
}

TEST_F(Targeting, ReachedAndLostTargetsLeaveOrSink) {
  const double near = Make(5, 0), far = Make(500, 0);
  Value t = s.New("Targeting");
  Value player = s.New("TargetInstance", {far});
  // The player sits at priority 1, is far beyond sight and may be chased there, so it is never
  // lost in this test and is the candidate the others fall back to.
  s.Call(t, "set_target", {player});
  // A temporary enemy reached by an armed enemy leaves the queue: attack.
  Value reached = s.New("TargetInstance", {near, true, true});
  s.Call(t, "add_priority_target", {reached});
  // The answer is ATTACK even though target, status and direction are already cleared when the
  // call returns. The caller has to act on the returned value, not on the fields.
  EXPECT_EQ(Pass(t, {0.0, 0.0, 0.0, 100.0, true, 10.0, 0.0}).raw()->m_real, ATTACK);
  EXPECT_EQ(Size(t), 1);
  EXPECT_EQ(Show(Field(t, "target")), "undefined");
  EXPECT_EQ(FieldNum(t, "target_range_status"), NONE);
  EXPECT_EQ(FieldNum(t, "look_dir"), -1);
  // A lost non-enemy that is not temporary sinks by one and is chosen again while it leads.
  Value lost = s.New("TargetInstance", {far, false, false, false});
  // From 3 the lost target drops to 2 and then to 1. It leads the player's 1 during the first two
  // passes, so the player gets its turn only in the third.
  s.Call(t, "add_target", {lost, 3.0});
  EXPECT_EQ(Show(Pass(t, {0.0, 0.0, 0.0, 100.0, true, 10.0, 0.0})), "undefined");
  EXPECT_EQ(Priority(t, lost), 2);
  EXPECT_EQ(Size(t), 2);
  Pass(t, {0.0, 0.0, 0.0, 100.0, true, 10.0, 0.0});
  EXPECT_EQ(Priority(t, lost), 1);
  // Tied with the player now, which was added first.
  Pass(t, {0.0, 0.0, 0.0, 100.0, true, 10.0, 0.0});
  EXPECT_TRUE(Same(Field(t, "target"), player));
  // A lost temporary one leaves.
  Value gone = s.New("TargetInstance", {far, true, false, false});
  s.Call(t, "add_target", {gone, 9.0});
  Pass(t, {0.0, 0.0, 0.0, 100.0, true, 10.0, 0.0});
  EXPECT_EQ(Size(t), 2);
  EXPECT_EQ(Show(s.Builtin("ds_priority_find_priority", {Field(t, "targets"), gone})), "undefined");
  s.Call(t, "cleanup");
}

// A disarmed enemy goes for the nearest dropped weapon; another enemy collects it between two
// passes: the chase ends without an error and the enemy goes back to the player.
TEST_F(Targeting, AWeaponCollectedUnderWayIsDroppedOverRealFrames) {
  const double player = Make(200, 0);
  const double dropped = Make(50, 0, 0, weapon);
  Settle();
  Value t = s.New("Targeting");
  // The global keeps the struct alive over the frames run below, where the collector may work.
  s.SetGlobal("t_ai_targeting", t);
  s.Call(t, "set_target", {s.New("TargetInstance", {player, false, true, false})});
  s.Call(t, "add_priority_target", {s.New("TargetObject", {weapon, true, false})});
  ASSERT_TRUE(g.Game().Step(1));
  // The pass itself makes the TargetObject search, so its instance is filled in only now: the
  // weapon at 50 is within the sight of 300 and the enemy moves to it.
  EXPECT_EQ(s.Real(t, "determine_intention", {0.0, 0.0, 0.0, 300.0, false, 1.0, 0.0}), MOVE_TO);
  EXPECT_EQ(FieldNum(Field(t, "target"), "instance"), dropped);
  EXPECT_EQ(Show(s.Call(Field(t, "last_known_position"), "to_array")), "[50,0,0]");

  s.Builtin("instance_destroy", {dropped});
  ASSERT_TRUE(g.Game().Step(3));
  testing::internal::CaptureStdout();
  // One pass judges one candidate. The vanished weapon uses up this one and leaves the queue,
  // being temporary; the player, though in sight at 200, is taken up only by a later pass.
  Value gave = s.Call(t, "determine_intention", {0.0, 0.0, 0.0, 300.0, false, 1.0, 0.0});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARN TargetObject.find_closest_target_instance: Could not find a target object of type obj_kraken_arm\n");
  EXPECT_EQ(Show(gave), "undefined");
  EXPECT_EQ(Size(t), 1);
  EXPECT_EQ(Show(Field(t, "target")), "undefined");
  EXPECT_EQ(Show(s.Call(Field(t, "last_known_position"), "to_array")), "[50,0,0]");

  // With the current target out of the queue, a new priority target goes above every candidate.
  Value again = s.New("TargetObject", {weapon, true, false});
  s.SetGlobal("t_ai_again", again);
  s.Call(t, "add_priority_target", {again});
  EXPECT_EQ(Priority(t, again), 2);
  // Taken out by hand so that the player leads again; otherwise the next pass would search for a
  // weapon once more.
  s.Builtin("ds_priority_delete_value", {Field(t, "targets"), again});
  ASSERT_TRUE(g.Game().Step(1));
  EXPECT_EQ(s.Real(t, "determine_intention", {0.0, 0.0, 0.0, 300.0, false, 1.0, 0.0}), EVADE);
  EXPECT_EQ(FieldNum(Field(t, "target"), "instance"), player);
  EXPECT_EQ(FieldNum(t, "target_range_status"), IN_SIGHT);

  // The player's own instance briefly gone is no error either: a lasting target sinks by one
  // and is kept, and is chased again once it is back.
  Value chased = Field(t, "target");
  s.SetGlobal("t_ai_chased", chased);
  s.Builtin("instance_deactivate_object", {player});
  EXPECT_EQ(Show(s.Call(t, "determine_intention", {0.0, 0.0, 0.0, 300.0})), "undefined");
  EXPECT_EQ(Size(t), 1);
  EXPECT_EQ(Priority(t, chased), 0);
  EXPECT_EQ(Show(Field(t, "target")), "undefined");
  s.Builtin("instance_activate_object", {player});
  // Finding the player again does not restore the point it lost: the priority stays at 0, and the
  // next loss takes it to -1. There is no floor at zero.
  EXPECT_EQ(s.Real(t, "determine_intention", {0.0, 0.0, 0.0, 300.0, false, 1.0, 0.0}), EVADE);
  EXPECT_EQ(FieldNum(Field(t, "target"), "instance"), player);
  s.Builtin("instance_destroy", {player});
  ASSERT_TRUE(g.Game().Step(1));
  EXPECT_EQ(Show(s.Call(t, "determine_intention", {0.0, 0.0, 0.0, 300.0})), "undefined");
  EXPECT_EQ(Size(t), 1);
  EXPECT_EQ(Priority(t, chased), -1);
  // A new priority target goes above the one kept.
  s.Call(t, "add_priority_target", {again});
  EXPECT_EQ(Priority(t, again), 0);
  s.Call(t, "cleanup");
}

// ---------------------------------------------------------------- line of sight and debug text

TEST_F(Targeting, AClearLineIsBelievedFor150Frames) {
  const double far = Make(50, 0);
  Value t = s.New("Targeting");
  s.SetGlobal("t_ai_targeting", t);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Show(s.Call(t, "has_los", {0.0, 0.0, 0.0})), "true");
  s.Call(t, "set_target", {s.New("TargetInstance", {far})});
  EXPECT_EQ(s.Real(t, "determine_intention", {0.0, 0.0, 0.0, 100.0, true, 10.0, 0.0}), MOVE_TO);
  EXPECT_EQ(FieldNum(t, "target_range_status"), IN_SIGHT);  // no check set

  Value check = Stand_in("kfl_Script_t_ai_los_check");
  // Setting the check creates the timer but does not ask anything; a cached status of -1 means not
  // known yet.
  s.Call(t, "set_los_check", {check});
  Value ts = Field(t, "ts_los_reset");
  EXPECT_EQ(Show(s.Builtin("time_source_exists", {ts})), "true");
  EXPECT_EQ(Los().calls, 0);  // the timer waits for the first check
  EXPECT_EQ(FieldNum(t, "cached_los_status"), -1);

  // After a blocked line every call asks again.
  Los().answer = false;
  for (int i = 0; i < 3; ++i) Pass(t, {0.0, 0.0, 0.0, 100.0, true, 10.0, 0.0});
  EXPECT_EQ(Los().calls, 3);
  EXPECT_EQ(FieldNum(t, "target_range_status"), NO_LOS);
  // A clear one is believed until the timer, started by the first check, clears the cache.
  Los().answer = true;
  // The 150 frames count from the first check, not from the moment the line became clear. The
  // clear answer is cached at frame 10 and dropped at frame 150, so it is believed for 140 frames
  // here.
  ASSERT_TRUE(g.Game().Step(10));
  EXPECT_EQ(Show(s.Call(t, "has_los", {0.0, 0.0, 0.0})), "true");
  EXPECT_EQ(Los().calls, 4);
  Los().answer = false;
  ASSERT_TRUE(g.Game().Step(139));  // 149 frames since the first check
  EXPECT_EQ(Show(s.Call(t, "has_los", {0.0, 0.0, 0.0})), "true");  // the cached answer
  EXPECT_EQ(Los().calls, 4);
  ASSERT_TRUE(g.Game().Step(1));
  EXPECT_EQ(FieldNum(t, "cached_los_status"), -1);
  EXPECT_EQ(Show(s.Call(t, "has_los", {0.0, 0.0, 0.0})), "false");
  EXPECT_EQ(Los().calls, 5);
  Los().answer = true;
  EXPECT_EQ(Show(s.Call(t, "has_los", {0.0, 0.0, 0.0})), "true");
  EXPECT_EQ(Los().calls, 6);
  // The cache is cleared after 150 and 300 of these 310 frames, and each clearing costs one new
  // question, so the count goes from 6 to 8.
  for (int frames = 0; frames < 310; ++frames) {
    ASSERT_TRUE(g.Game().Step(1));
    s.Call(t, "has_los", {0.0, 0.0, 0.0});
  }
  EXPECT_EQ(Los().calls, 8);  // once per 150 frames while the line stays clear
  // reset_target and set_target leave the cache as it is.
  s.Call(t, "reset_target");
  EXPECT_EQ(FieldNum(t, "cached_los_status"), 1);

  // A second check replaces the first one's timer.
  s.Call(t, "set_los_check", {check});
  EXPECT_EQ(Show(s.Builtin("time_source_exists", {ts})), "false");
  // The field has to be read again, since it now names the new timer; the old handle is no longer
  // valid.
  ts = Field(t, "ts_los_reset");
  EXPECT_EQ(Show(s.Builtin("time_source_exists", {ts})), "true");

  // The queue's handle is read before cleanup so that its release can be checked afterwards.
  // Cleanup frees both the queue and the timer, and the debug text can still be asked for.
  Value queue = Field(t, "targets");
  s.Call(t, "cleanup");
  EXPECT_EQ(Show(s.Builtin("ds_exists", {queue, 6.0})), "false");
  EXPECT_EQ(Show(s.Builtin("time_source_exists", {ts})), "false");
  EXPECT_EQ(Show(s.Call(t, "get_debug_text")), "\nNum available targets: 0\nLook dir: -1\nNo active target");
  // This runs longer than one 150-frame period, so a timer that had survived cleanup would fire
  // here.
  ASSERT_TRUE(g.Game().Step(200));
}

TEST_F(Targeting, TheDebugText) {
  const double a = Make(30, 40);
  Value t = s.New("Targeting");
  Value target = s.New("TargetInstance", {a, false, true, false});
  s.Call(t, "set_target", {target});
  s.Call(t, "add_target", {s.New("TargetPosition", {1.0, 2.0, 3.0})});
  // set_target makes the target current at once, so its text already appears before any pass,
  // while the status, intention and line of sight are still unknown.
  EXPECT_EQ(Show(s.Call(t, "get_debug_text")),
            "\nNum available targets: 2\nLook dir: -1" + Show(s.Call(target, "get_debug_text")) +
                "\nTarget range status: unknown\nTarget intention: unknown\nLOS status: unknown");
  Pass(t, {0.0, 0.0, 0.0, 100.0, true, 10.0, 0.0});
  EXPECT_EQ(Show(s.Call(t, "get_debug_text")),
            "\nNum available targets: 2\nLook dir: 307" + Show(s.Call(target, "get_debug_text")) +
                "\nTarget range status: out of range in sight\nTarget intention: move to\nLOS status: unknown");
  struct Word {
    const char* field;
    double value;
    const char* line;
  } words[] = {{"target_range_status", 0, "Target range status: too close"},
               {"target_range_status", 3, "Target range status: out of range, in sight, no LOS"},
               {"target_range_status", 4, "Target range status: out of sight"},
               {"target_range_status", 1, "Target range status: in range"},
               {"intention", 1, "Target intention: evade"},
               {"intention", 3, "Target intention: follow"},
               {"intention", 4, "Target intention: interact"},
               {"intention", 0, "Target intention: attack"},
               {"cached_los_status", 0, "LOS status: no LOS"},
               {"cached_los_status", 1, "LOS status: has LOS"}};
  for (const Word& w : words) {
    // The fields are written directly, so the wording is tested without arranging a scene for each
    // state.
    s.SetMember(t, w.field, w.value);
    const std::string text = Show(s.Call(t, "get_debug_text"));
    // A following line break is required so that the whole line matches and not just its
    // beginning. The line-of-sight entry ends the text and has none; the field's first letter, c,
    // tells it apart.
    EXPECT_NE(text.find(std::string("\n") + w.line + (w.field[0] == 'c' ? "" : "\n")), std::string::npos) << text;
  }
  s.SetMember(t, "cached_los_status", true);  // a check's true is 1
  EXPECT_NE(Show(s.Call(t, "get_debug_text")).find("LOS status: has LOS"), std::string::npos);
  struct Bad {
    const char* field;
    Value value;
    const char* error;
  } bad[] = {{"target_range_status", Value(6.0), "ERROR Targeting.get_debug_text: Invalid target range status: 6"},
             {"target_range_status", Value(1.5), "ERROR Targeting.get_debug_text: Invalid target range status: 1.50"},
             {"intention", kfl::undefined(), "ERROR Targeting.get_debug_text: Invalid target intention: undefined"},
             {"cached_los_status", Value(2.0), "ERROR Targeting.get_debug_text: Invalid target LOS status: 2"}};
  for (const Bad& b : bad) {
    // All three fields are set to valid values first, so the error can come only from the one
    // broken next and nothing is left over from the row before.
    s.SetMember(t, "target_range_status", 1.0);
    s.SetMember(t, "intention", 2.0);
    s.SetMember(t, "cached_los_status", -1.0);
    s.SetMember(t, b.field, b.value);
    EXPECT_EQ(s.Error(t, "get_debug_text"), b.error);
  }
  s.Call(t, "cleanup");
}

}  // namespace Targeting_test
