// The rollback built-ins and variables: creating games, what they refuse, reading before the
// game runs, preferences and the API address.
#include "rollback/RollbackBuiltins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "library/file/FileBuiltins.h"
#include "rollback/RollbackBackend.h"
#include "rollback/RollbackDriver.h"
#include "rollback/RollbackInput.h"
#include "rollback/RollbackSession.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "runtime/values/Conversions.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/ValueTestSupport.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"
#include "script/Variables.h"

namespace RollbackBuiltins_test {

// Rollback state is global, so this world puts in a default state when it starts and again when it
// ends. Without that, a game created in one test would make the next rollback_create_game be
// refused. Object 0, obj_player, is managed, so instances from Make(0) count as managed unless a
// test clears the flag.
class BuiltinWorld : public objtest::World {
 public:
  BuiltinWorld() {
    EXPECT_TRUE(Prepare());
    Object(0, "obj_player").managed = true;
    Load();
    InitRollbackFunctions();
    InitRollbackVariables();
    Rollback_State() = RollbackSessionState{};
  }
  ~BuiltinWorld() {
    // Either condition alone calls for a reset: a refused multiplayer game and rollback_join_game
    // leave `created` set with no session behind it. The reset comes before the state is
    // overwritten, as the overwrite would clear `created`.
    if (Rollback_Session() || Rollback_State().created) Rollback_ResetSession();
    Rollback_State() = RollbackSessionState{};
    RollbackInput_Free();
    for (RValue& v : m_results) RValue_Destroy(&v);
  }
  // The built-in's result, kept until the world ends; its console text into `out` when given.
  RValue& Call(const char* name, std::vector<RValue> args = {}, std::string* out = nullptr, CInstance* self = nullptr) {
    // Without `out`, the console text goes to the test's own output and is not checked.
    if (out) testing::internal::CaptureStdout();
    RValue& result = m_results.emplace_back(gametest::CallAs(self, name, std::move(args)));
    if (out) *out = testing::internal::GetCapturedStdout();
    return result;
  }
  RValue& Variable(const char* name) {
    RValue& v = m_results.emplace_back();
    RValue_SetUndefined(&v);
    EXPECT_TRUE(GetBuiltinVariable(nullptr, FindBuiltinVariable(name), 0, &v)) << name;
    return v;
  }
  const std::vector<std::string>& Errors() { return Harness().Errors(); }

 private:
  // A deque rather than a vector, because adding at the end leaves references to earlier elements
  // valid. A test may hold a result returned by Call or Variable while it makes further calls.
  std::deque<RValue> m_results;
};

std::string Member(const RValue& s, const char* name) {
  const RValue* v = RValue_GetKind(&s) == VALUE_OBJECT ? s.m_pObj->FindSlotByName(name) : nullptr;
  if (!v) return "<none>";
  if (RValue_GetKind(v) == VALUE_STRING) return v->m_pString ? v->m_pString->m_text : "";
  return std::to_string(RValueToReal(v));
}

}  // namespace RollbackBuiltins_test

using RollbackBuiltins_test::BuiltinWorld;
using RollbackBuiltins_test::Member;

TEST(RollbackBuiltins, CreateGameOfTwoStartsASyncTestWithTwoPlayers) {
  BuiltinWorld w;
  CInstance* unmanaged = w.Make(0);
  // The instance comes from a managed object, so the flag is cleared by hand to bring out the
  // warning expected below.
  unmanaged->m_instFlags &= ~kInstManaged;
  std::string out;
  // With the second argument left out, two players get the sync test, the same as {2, 1} in the
  // next test.
  w.Call("rollback_create_game", {valuetest::Real(2)}, &out, unmanaged);
  EXPECT_EQ(out,
            "Warning: Function rollback_create_game is called from an unmanaged instance.\n"
            "Starting in local synctest mode, all events will fire twice.\n");
  // A reference to the global state, so the checks further down see what the later calls change.
  const RollbackSessionState& s = Rollback_State();
  EXPECT_EQ(s.mode, kRollbackSyncTest);
  EXPECT_TRUE(s.created);
  EXPECT_NE(Rollback_Session(), nullptr);
  EXPECT_EQ(s.localPlayer, 0);
  ASSERT_EQ(s.playerInfo.size(), 2u);
  EXPECT_EQ(s.playerInfo.at(0).name, "player 0");
  EXPECT_FALSE(s.playerInfo.at(0).guest);
  EXPECT_EQ(s.playerInfo.at(1).name, "player 1");
  EXPECT_TRUE(s.playerInfo.at(1).guest);
  EXPECT_EQ(s.playerInfo.at(1).status, "JOINED");
  EXPECT_TRUE(g_RandomSeedReadOnly);
  EXPECT_TRUE(w.Errors().empty());

  // Settings after creation are refused; the same player object is not.
  w.Call("rollback_use_manual_start");
  EXPECT_FALSE(s.manualStart);
  // The call adds nothing to the error list, so the comparison below finds just the one message
  // from rollback_use_manual_start.
  w.Call("rollback_define_player", {valuetest::Real(-1)});
  EXPECT_EQ(w.Errors(), std::vector<std::string>{"rollback_use_manual_start must be called before rollback_create_game "
                                                 "and rollback_join_game."});
  // Cleared so that the size check after the second create counts just that call's error.
  w.Harness().ClearErrors();
  // A second game while this one exists would free the session under its own frame.
  w.Call("rollback_create_game", {valuetest::Real(2)});
  EXPECT_EQ(w.Errors().size(), 1u);

  // Leaving marks the game as ended; the reset, with its console line, follows in the next
  // Rollback_StepFrame.
  w.Call("rollback_leave_game");
  EXPECT_TRUE(s.ended);
  testing::internal::CaptureStdout();
  Rollback_StepFrame();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Resetting the game state\n");
  EXPECT_EQ(Rollback_Session(), nullptr);
  EXPECT_EQ(s.mode, kRollbackNoGame);
  EXPECT_FALSE(s.created);
  // Creating a game sets this global flag. It is put back by hand so that the next test starts
  // with it clear.
  g_RandomSeedReadOnly = false;
}

TEST(RollbackBuiltins, CreateGameModesJoinAndRefusals) {
  // Every way in makes rollback active; only the sync test, which replays frames, defers
  // destroying managed instances.
  struct Case {
    const char* function;
    std::vector<double> args;
    int32_t mode;
    // `session` is whether Rollback_Session() exists after the call, `deferred` what
    // Rollback_DestroyDeferred() must return.
    bool session, deferred;
    // An empty `error` means that the call must report no error at all.
    std::string console, error;
  };
  const std::string syncTest = "Starting in local synctest mode, all events will fire twice.\n";
  // A mode does not imply a session: {2, 0} sets the multiplayer mode, reports an error and has
  // none. A count of 5 is reported as out of range, yet the call goes on and starts the sync test.
  // Joining leaves the mode at no game.
  const Case cases[] = {
      {"rollback_create_game", {1, 0}, kRollbackSinglePlayer, true, false, "Starting in single player mode.\n", ""},
      {"rollback_create_game", {2, 0}, kRollbackMultiplayer, false, false, "",
       "Multiplayer rollback is only supported in the veltrix target."},
      {"rollback_create_game", {2, 1}, kRollbackSyncTest, true, true, syncTest, ""},
      {"rollback_create_game", {5}, kRollbackSyncTest, true, true, syncTest,
       "rollback_create_game, number of players set to 5 but must be in the range 1 to 4."},
      {"rollback_join_game", {2, 1}, kRollbackNoGame, false, false,
       "Warning: You can only join multiplayer games in the veltrix target.\n", ""},
  };
  for (const Case& c : cases) {
    // A new world for each case, since a game that is still there makes the next create fail.
    BuiltinWorld w;
    std::vector<RValue> args;
    for (double d : c.args) args.push_back(valuetest::Real(d));
    std::string out;
    const RValue& result = w.Call(c.function, args, &out);
    const std::string what = std::string(c.function) + " " + std::to_string(c.args[0]);
    EXPECT_EQ(Rollback_State().mode, c.mode) << what;
    EXPECT_EQ(Rollback_Session() != nullptr, c.session) << what;
    // `created` is set in the refused cases too, so it cannot stand in for a check of the session
    // pointer.
    EXPECT_TRUE(Rollback_State().created) << what;
    EXPECT_TRUE(Rollback_Active()) << what;
    EXPECT_EQ(Rollback_DestroyDeferred(), c.deferred) << what;
    EXPECT_TRUE(g_RandomSeedReadOnly) << what;
    EXPECT_EQ(out, c.console) << what;
    EXPECT_EQ(w.Errors(), c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error}) << what;
    if (std::string(c.function) == "rollback_join_game") {
      EXPECT_EQ(RValue_GetKind(&result), VALUE_BOOL) << what;
      EXPECT_FALSE(RValueToBool(&result)) << what;
    }
    w.Call("rollback_leave_game");
    // The game stops being active at once, without a Rollback_StepFrame in between.
    EXPECT_FALSE(Rollback_Active()) << what;
    g_RandomSeedReadOnly = false;
  }
}

TEST(RollbackBuiltins, ReadingBeforeTheGameRunsAndTheVariables) {
  BuiltinWorld w;
  EXPECT_EQ(w.Variable("rollback_confirmed_frame").m_i64, -1);
  EXPECT_EQ(w.Variable("rollback_current_frame").m_i64, 0);
  EXPECT_EQ(RValue_GetKind(&w.Variable("rollback_event_param")), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(w.Variable("rollback_game_running").m_real, 0.0);
  EXPECT_EQ(std::string(w.Variable("rollback_api_server").m_pString->m_text), "https://rollback.kilnforge.invalid");
  const char* params[] = {"marrowkeel", "api_env=staging.example", "-game"};
  Parameter_Set(3, params);
  EXPECT_EQ(std::string(w.Variable("rollback_api_server").m_pString->m_text), "https://staging.example");
  // The parameters are cleared so that a later test does not find api_env.
  Parameter_Set(0, nullptr);

  // Called with no instance and no arguments, yet the message is about the game not running. That
  // check comes before the search for player_id.
  w.Call("rollback_get_input");
  w.Call("rollback_get_info");
  EXPECT_EQ(w.Errors(),
            (std::vector<std::string>{
                "Do not read player input before the game has started. Call to rollback_get_input().",
                "Do not read player info before the game has started. Call to rollback_get_info()."}));
  w.Harness().ClearErrors();

  // Running: an instance without player_id reads player 0's input, after the message.
  w.Call("rollback_create_game", {valuetest::Real(1), valuetest::Real(0)});
  // No frame is stepped in this test, so the running flag and the input storage are set up by
  // hand. The world's destructor frees the input.
  Rollback_State().running = true;
  RollbackInput_Allocate(1);
  CInstance* i = w.Make(0);
  const RValue& input = w.Call("rollback_get_input", {}, nullptr, i);
  EXPECT_EQ(w.Errors(), std::vector<std::string>{"Could not find player_id on this instance, you need to pass it in "
                                                 "to rollback_get_input()."});
  EXPECT_EQ(Member(input, "right"), "0.000000");
  const RValue& info = w.Call("rollback_get_info", {valuetest::Real(0)});
  EXPECT_EQ(Member(info, "player_name"), "player 0");
  EXPECT_EQ(Member(info, "player_type"), "User");
  EXPECT_EQ(Member(info, "player_user_id"), "");
  w.Harness().ClearErrors();
  // The game has one player, so index 3 is out of range and the call reports it.
  w.Call("rollback_get_info", {valuetest::Real(3)});
  EXPECT_EQ(w.Errors(), std::vector<std::string>{"Info player_id 3 is out of range."});
  g_RandomSeedReadOnly = false;
}

TEST(RollbackBuiltins, PlayerPreferencesReachThePlayerThroughTheSession) {
  BuiltinWorld w;
  RValue prefs;
  ZQObjectBase* p = RValue_CreateStruct(&prefs);
  p->AddReal("volume", 7, 0);
  // Preferences given before the game exists wait in localPrefs; creating the game then passes
  // them to player 0, as the second console line shows.
  w.Call("rollback_use_player_prefs", {prefs});
  EXPECT_TRUE(Rollback_State().localPrefs.valid);
  std::string out;
  w.Call("rollback_create_game", {valuetest::Real(1), valuetest::Real(0)}, &out);
  EXPECT_EQ(out, "Starting in single player mode.\nPreferences set for player 0.\n");
  EXPECT_EQ(Member(w.Call("rollback_get_player_prefs", {valuetest::Real(0)}), "volume"), "7.000000");
  // Asking for a player the game does not have gives undefined and reports no error.
  EXPECT_EQ(RValue_GetKind(&w.Call("rollback_get_player_prefs", {valuetest::Real(1)})), uint32_t(VALUE_UNDEFINED));
  EXPECT_TRUE(w.Errors().empty());
  g_RandomSeedReadOnly = false;
}

TEST(RollbackBuiltins, PreferencesTooLongForTheRecordAreNotCutShort) {
  BuiltinWorld w;
  RValue big;
  ZQObjectBase* p = RValue_CreateStruct(&big);
  p->AddString("text", std::string(900, 'x').c_str(), 0);
  const PlayerPrefsRecord record = PlayerPrefs_FromValue(big);
  EXPECT_FALSE(record.valid);
  // The record is invalid but still tells a size. The text alone has 900 characters, so the size
  // must be above 803.
  EXPECT_GT(record.size, 803u);
  // The session refuses it as too large.
  w.Call("rollback_use_player_prefs");
  w.Call("rollback_create_game", {valuetest::Real(1), valuetest::Real(0)});
  w.Call("rollback_set_player_prefs", {big});
  EXPECT_EQ(w.Errors(), std::vector<std::string>{"rollback_set_player_prefs failed to set the preferences."});
  g_RandomSeedReadOnly = false;
}

TEST(RollbackBuiltins, PersistentInstancesWarnOfReferencesOutsideTheRoomOncePerOccurrence) {
  BuiltinWorld w;
  CInstance* keeper = w.Make(0);
  CInstance* inRoom = w.Make(0);
  keeper->m_instFlags |= kInstPersistent;
  RValue near, far;
  RValue_SetRef(&near, 0x04000001, inRoom->m_id);
  // No instance in this world has the id 123456, while `near` names one that exists.
  RValue_SetRef(&far, 0x04000001, 123456);
  keeper->AddValue("friend", &near, 0);
  keeper->AddValue("stranger", &far, 0);
  // An array holding the stranger and itself: walked once.
  RValue list;
  list.m_pArray = RefArray_Create();
  list.m_flags = 0;
  list.m_kind = VALUE_ARRAY;
  RefArray_SetLength(list.m_pArray, 2);
  RValue_Copy(list.m_pArray->At(0), &far);
  // The array now holds itself, so a walk that did not remember visited arrays would not end.
  RValue_Copy(list.m_pArray->At(1), &list);
  keeper->AddValue("crowd", &list, 0);
  // This drops the local reference; the array lives on through the member "crowd" and through its
  // own second element.
  RValue_Destroy(&list);
  testing::internal::CaptureStdout();
  Rollback_CheckPersistentReferences();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string tail = "' does not exist in the current room. Likely caused by creating the object in a different "
                           "room. This reference will be replaced with 'undefined' in Rollback state.\n";
  EXPECT_EQ(out.find("'friend"), std::string::npos) << out;
  EXPECT_NE(out.find("Warning! Object referenced in variable 'stranger" + tail), std::string::npos) << out;
  EXPECT_NE(out.find("Warning! Object referenced in variable 'crowd" + tail), std::string::npos) << out;
  // Two lines in all: one for "stranger" and one for the same reference inside "crowd". The
  // array's reference to itself adds none.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
  // Without the persistent flag nothing is examined.
  keeper->m_instFlags &= ~kInstPersistent;
  testing::internal::CaptureStdout();
  Rollback_CheckPersistentReferences();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  RValue* inner = keeper->FindSlotByName("crowd")->m_pArray->At(1);  // the cycle broken, so the array can go
  RValue_Destroy(inner);
  // The slot must not keep a pointer to the released reference, as it would be released again when
  // the array goes.
  RValue_SetUndefined(inner);
}
