// The actor component files in the level: each of the twelve files' globals bound in its
// order and callable or constructible, and one frame of an actor's mover with and without a
// collider.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"

// Checks the actor script files twice over: by walking each file's list of bound globals, and by
// running its two movement scripts on a placed instance. For movement, a fixture gives one
// instance a mover and keeps an identically pushed twin, so the expected position is computed by
// the twin rather than written in as numbers. A scripted collider records the arguments it
// receives and shifts the answer by 1 in x, which shows whether its reply reached the instance.
// The fixture swaps and restores level globals, so its teardown must run after each test.
struct kfl_globals_InteractionHandler;
struct kfl_globals_scr_handle_interactions;
struct kfl_globals_scr_create_speech_bubble;
struct kfl_globals_ActorSoundManager;
struct kfl_globals_BodyPart;
struct kfl_globals_BodyPartRotated;
struct kfl_globals_Attack;
struct kfl_globals_Mover;
struct kfl_globals_HealthConfig;
struct kfl_globals_scr_player_heal;
struct kfl_globals_scr_bury_init;
struct kfl_globals_scr_prop_actor_movable_move;

KFL_DECLARE(kfl_Script_scr_prop_actor_movable_move);
KFL_DECLARE(kfl_Script_scr_prop_actor_movable_move_collider);
KFL_DECLARE(kfl_Script_Vector3);

namespace actor_files_test {

using entity_room::S;
using kfl::Value;
namespace asset = kfl::asset;

// The collider of the test's own: it notes what it was asked and answers its position 1 to the
// side; its trigger callbacks are counted.
KFL_FN(kfl_Script_t_col_avoid) {
  kfl::Frame f(code, self, other, result);
  kfl::Value args = f.builtin("array_create"_b, 0.0);
  for (int i = 0; i < argc; ++i) f.builtin("array_push"_b, args, kfl::Ref(argv[i]));
  f["asked"_v] = args;
  return f.ret(f.make(kfl_Script_Vector3_code, kfl::Value(kfl::Ref(argv[1])) + 1.0, kfl::Ref(argv[2]),
                      kfl::Ref(argv[3])));
}
// Needs "runs" to exist on the collider already, since it adds to the old value; Collider() starts
// it at 0.
KFL_FN(kfl_Script_t_col_funcs) {
  kfl::Frame f(code, self, other, result);
  f["runs"_v] = f["runs"_v] + 1.0;
  return f.ret();
}

class ActorFilesInLevel : public entity_room::PlacingRoom {
 protected:
  // The level's collision world, which a test may swap for a struct of its own, kept where the
  // collector sees it and put back.
  void SetUp() override {
    PlacingRoom::SetUp();
    s.SetGlobal("t_room_colmesh", s.Global("room_colmesh"));
  }
  void TearDown() override {
    // The level's own value goes back before the saving global is cleared; the other way round
    // would leave the room with an undefined collision world.
    s.SetGlobal("room_colmesh", s.Global("t_room_colmesh"));
    s.SetGlobal("t_room_colmesh", Value());
    s.SetGlobal("t_twin", Value());
    PlacingRoom::TearDown();
  }
  template <class File>
  std::vector<std::string> Globals() {
    std::vector<std::string> names;
    // Follows the list in binding order, so comparing the returned vector catches a missing, extra
    // or reordered global. The check inside also requires that the live global still holds the
    // function its entry names.
    for (const kfl::GlobalEntry* e = kfl::global_list<File>.first; e; e = e->next) {
      names.push_back(e->name.name());
      EXPECT_TRUE(kfl::is_method_of(s.Global(e->name.name()), e->function)) << e->name.name();
    }
    return names;
  }
  Value Run(ScriptFunction fn, double id, std::vector<Value> args) {
    std::vector<RValue*> p;
    // These pointers refer into args, which is held by value and not resized, so they stay valid
    // through the call.
    for (Value& v : args) p.push_back(v.raw());
    auto* me = reinterpret_cast<CInstance*>(Pointer(id));
    Value out;
    // The instance serves as both self and other, and argc is the real argument count, so an empty
    // list exercises the script's defaults.
    fn(me, me, out.raw(), static_cast<int>(p.size()), p.data());
    return out;
  }
  // An instance with a pushed mover, and the same mover's twin to compare with.
  double Moving(Value& twin) {
    const double id = Place(asset::obj_prop_passive_movable, 40, 50, "instances", R"({"z": 6})");
    // Both movers are created from the same instance and get the same force, so they start in
    // equal states. The script advances the first; the second stays untouched until the test asks
    // it for the expected position.
    Value mover = s.New("Mover", {}, Pointer(id));
    twin = s.New("Mover", {}, Pointer(id));
    for (const Value& m : {mover, twin}) s.Call(m, "add_force", {1.0, 30.0, 0.5});
    Set(id, "mover", mover);
    s.SetGlobal("t_twin", twin);
    return id;
  }
  Value Collider(bool on_ground) {
    Value collider = s.Builtin("json_parse", {S(R"({"runs": 0})")});
    s.SetMember(collider, "is_on_ground", on_ground);
    Value method;
    MakeMethodValue(method.raw(), kfl_Script_t_col_avoid, nullptr);
    // Binding to the collider makes it self inside the callback. Without that, the records would
    // not be written where the test looks for them.
    s.SetMember(collider, "get_avoid_position", s.Builtin("method", {collider, method}));
    MakeMethodValue(method.raw(), kfl_Script_t_col_funcs, nullptr);
    s.SetMember(collider, "execute_col_func", s.Builtin("method", {collider, method}));
    return collider;
  }
  double R(const Value& v, const char* m) { return kfl::real(s.Member(v, m)); }
};

TEST_F(ActorFilesInLevel, EachFileBindsItsGlobalsInOrderAndTheyAreCallable) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(Globals<kfl_globals_InteractionHandler>(),
            (Names{"InteractionHandlerDefault", "InteractionHandler", "Interaction", "InteractionHold"}));
  EXPECT_EQ(Globals<kfl_globals_scr_handle_interactions>(), (Names{"scr_handle_interactions"}));
  EXPECT_EQ(Globals<kfl_globals_scr_create_speech_bubble>(),
            (Names{"scr_create_speech_bubble", "scr_destroy_owner_speech_bubble", "scr_create_speech_bubble_countdown",
                   "scr_speech_bubble_exists"}));
  EXPECT_EQ(Globals<kfl_globals_ActorSoundManager>(), (Names{"ActorSoundManager"}));
  EXPECT_EQ(Globals<kfl_globals_BodyPart>(), (Names{"BodyPart"}));
  EXPECT_EQ(Globals<kfl_globals_BodyPartRotated>(), (Names{"BodyPartRotated"}));
  EXPECT_EQ(Globals<kfl_globals_Attack>(), (Names{"Attack", "AttackProjectileCircle"}));
  EXPECT_EQ(Globals<kfl_globals_Mover>(), (Names{"Mover", "MoverFlyer"}));
  EXPECT_EQ(Globals<kfl_globals_HealthConfig>(), (Names{"HealthConfigDefault", "HealthConfig"}));
  EXPECT_EQ(Globals<kfl_globals_scr_player_heal>(), (Names{"scr_player_heal"}));
  EXPECT_EQ(Globals<kfl_globals_scr_bury_init>(), (Names{"scr_bury_init"}));
  EXPECT_EQ(Globals<kfl_globals_scr_prop_actor_movable_move>(),
            (Names{"scr_prop_actor_movable_move", "scr_prop_actor_movable_move_collider"}));
  // the constructors make structs of their name; the scripts are method values
  const double id = Place(asset::obj_prop_passive_movable, 10, 10, "instances", R"({"z": 0})");
  // Arguments are given only where the constructor is called with some; all are created from the
  // placed instance, which gives a mover a creator to take its position from.
  struct Made {
    const char* ctor;
    std::vector<Value> args;
  } made[] = {{"InteractionHandlerDefault", {}},
              {"InteractionHandler", {}},
              {"Interaction", {S("open")}},
              {"InteractionHold", {S("dig"), 1.0}},
              {"ActorSoundManager", {}},
              {"BodyPart", {}},
              {"BodyPartRotated", {}},
              {"Attack", {}},
              {"AttackProjectileCircle", {}},
              {"Mover", {}},
              {"MoverFlyer", {1.0, 0.0, 0.7}},
              {"HealthConfigDefault", {}},
              {"HealthConfig", {5.0, 5.0}}};
  for (const Made& m : made) {
    SCOPED_TRACE(m.ctor);
    EXPECT_EQ(s.Show(s.Builtin("instanceof", {s.New(m.ctor, m.args, Pointer(id))})), m.ctor);
  }
  for (const char* script : {"scr_handle_interactions", "scr_create_speech_bubble", "scr_destroy_owner_speech_bubble",
                             "scr_create_speech_bubble_countdown", "scr_speech_bubble_exists", "scr_player_heal",
                             "scr_bury_init", "scr_prop_actor_movable_move", "scr_prop_actor_movable_move_collider"})
    EXPECT_TRUE(kfl::truthy(s.Builtin("is_method", {s.Global(script)}))) << script;
}

TEST_F(ActorFilesInLevel, TheColliderMoveTakesTheGroundFlagAndRunsTriggersOnlyWhenAsked) {
  // Replaces the level's collision world with an empty struct for this test; TearDown restores it.
  s.SetGlobal("room_colmesh", s.Builtin("json_parse", {S("{}")}));
  for (bool on_ground : {false, true}) {
    SCOPED_TRACE(on_ground);
    Value twin;
    // A new instance and collider per pass, so "runs" starts from 0 and the position from (40, 50,
    // 6) both times.
    const double id = Moving(twin);
    const Value collider = Collider(on_ground);
    Set(id, "collider", collider);
    Run(kfl_Script_scr_prop_actor_movable_move_collider, id, {});
    // The twin receives the collider's flag, so a script that ignored the flag would disagree with
    // it in one of the passes, given that the flag changes the step.
    const Value p = s.Call(twin, "get_moved_position", {40.0, 50.0, 6.0, on_ground});
    const Value asked = s.Member(collider, "asked");
    // Fatal on failure, because the reads below index up to 4.
    ASSERT_EQ(kfl::real(s.Builtin("array_length", {asked})), 5);
    // The collider must be asked about the position the mover proposes, before its own shift. If
    // the twin gives x 41.5, this entry is 41.5 and the instance ends at 42.5.
    EXPECT_EQ(kfl::real(kfl::at(asked, 1)), R(p, "x"));
    EXPECT_EQ(kfl::real(kfl::at(asked, 2)), R(p, "y"));
    EXPECT_EQ(kfl::real(kfl::at(asked, 3)), R(p, "z"));
    EXPECT_FALSE(kfl::truthy(kfl::at(asked, 4))) << "no queued transforms by default";
    // the instance keeps its built-in position in single precision
    EXPECT_EQ(Num(id, "x"), double(float(R(p, "x") + 1)));
    EXPECT_EQ(Num(id, "y"), double(float(R(p, "y"))));
    // Compared without the float rounding used for x and y, as z is an ordinary variable that
    // keeps double precision.
    EXPECT_EQ(Num(id, "z"), R(p, "z"));
    EXPECT_EQ(R(collider, "runs"), 0) << "run_col_funcs false";
    // A second move on the same instance with both options on: the counter goes from 0 to 1, and
    // the last recorded argument turns true.
    Run(kfl_Script_scr_prop_actor_movable_move_collider, id, {true, true});
    EXPECT_EQ(R(collider, "runs"), 1);
    EXPECT_TRUE(kfl::truthy(kfl::at(s.Member(collider, "asked"), 4)));
  }
  // the two flags step differently: the mover saw the collider's flag
  Value air, ground;
  const double a = Moving(air), g = Moving(ground);
  Set(a, "collider", Collider(false));
  Set(g, "collider", Collider(true));
  // Start, force and frame count are equal for both instances, so only the ground flag can make
  // their x differ.
  for (int i = 0; i < 3; ++i) {
    Run(kfl_Script_scr_prop_actor_movable_move_collider, a, {});
    Run(kfl_Script_scr_prop_actor_movable_move_collider, g, {});
  }
  EXPECT_NE(Num(a, "x"), Num(g, "x"));
}

TEST_F(ActorFilesInLevel, ThePlainMoveWritesTheMoversPositionUnchanged) {
  struct Case {
    std::vector<Value> args;
    bool on_ground;
  } cases[] = {{{}, true}, {{false}, false}, {{true}, true}};
  // The empty argument list paired with true pins the default: called without a flag, the script
  // must move as if on the ground.
  for (const Case& c : cases) {
    Value twin;
    const double id = Moving(twin);
    Run(kfl_Script_scr_prop_actor_movable_move, id, c.args);
    const Value p = s.Call(twin, "get_moved_position", {40.0, 50.0, 6.0, c.on_ground});
    // No shift of 1 here, unlike the collider test: the mover's position is written as it is,
    // apart from single-precision rounding.
    EXPECT_EQ(Num(id, "x"), double(float(R(p, "x")))) << c.on_ground;
    EXPECT_EQ(Num(id, "y"), double(float(R(p, "y"))));
    EXPECT_EQ(Num(id, "z"), R(p, "z"));
  }
}

}  // namespace actor_files_test
