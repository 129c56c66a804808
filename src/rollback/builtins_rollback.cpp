/*
 * Script-facing functions and variables of the rollback module, nearly all working on the one
 * state record that S() returns. Settings are stored there first; create_game then picks a mode
 * from its arguments and starts a local session, and the later calls act on that session if there
 * is one. Most settings are refused once `created` is set, while frame delay, latency and random
 * input may change at any time and are passed on to a live session. Reading input or player info
 * needs `running`. Rollback_Install hands the two registration functions to the runner.
 */
#include "rollback/RollbackBuiltins.h"

#include <cstring>
#include <string>

#include "drawing/sprites/CSprite.h"
#include "drawing/sprites/SpriteAvatar.h"
#include "library/buffer/IBuffer.h"
#include "library/file/FileBuiltins.h"
#include "library/math/Random.h"
#include "rollback/RollbackBackend.h"
#include "rollback/RollbackDriver.h"
#include "rollback/RollbackInput.h"
#include "rollback/RollbackSerializer.h"
#include "rollback/RollbackSession.h"
#include "runner/ManagedRollback.h"
#include "runner/collision/Collision.h"
#include "runner/instances/CInstance.h"
#include "runner/loop/GameStep.h"
#include "runtime/ArgGet.h"
#include "runtime/values/Conversions.h"
#include "runtime/objects/ZQObject.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/Variables.h"

namespace {

// Returns the shared record by reference, so an assignment through S() is seen by the driver and
// by every other function here.
RollbackSessionState& S() { return Rollback_State(); }

// An object value with a null pointer does not count as a struct, so callers may use m_pObj
// without a further check.
bool IsStruct(const RValue& v) { return RValue_GetKind(&v) == VALUE_OBJECT && v.m_pObj; }

// A setting made after the game was created: said, and not made.
bool RefusedAfterCreate(const char* name) {
  // `created` is set by both create_game and join_game, so either one closes these settings. A
  // true result means the error has been reported and the caller must return without changing
  // anything.
  if (!S().created) return false;
  ReportRuntimeError("%s must be called before rollback_create_game and rollback_join_game.", name);
  return true;
}

// The argument when given, else the calling instance's player_id; player 0 after the error.
int32_t PlayerOf(CInstance* self, int argc, RValue* args, const char* caller) {
  // An explicit argument wins, even when the calling instance has a player_id of its own.
  if (argc > 0) return ArgGetInt32(args, 0);
  // Only a real instance is searched; a call from a struct without an argument goes straight to
  // the error below.
  const RValue* id = self && self->m_kind == OBJECT_KIND_INSTANCE ? self->FindSlotByName("player_id") : nullptr;
  // A slot that exists but was not set counts as missing. The cast drops any fraction, so a
  // player_id of 1.9 gives player 1.
  if (id && RValue_GetKind(id) != VALUE_UNSET) return static_cast<int32_t>(RValueToReal(id));
  ReportRuntimeError("Could not find player_id on this instance, you need to pass it in to %s().", caller);
  return 0;
}

// ---------------------------------------------------------------- settings before the game

void F_UseManualStart(RValue&, CInstance*, CInstance*, int, RValue*) {
  if (!RefusedAfterCreate("rollback_use_manual_start")) S().manualStart = true;
}

void F_UseLateJoin(RValue&, CInstance*, CInstance*, int, RValue*) {
  if (!RefusedAfterCreate("rollback_use_late_join")) S().lateJoinAllowed = true;
}

// The argument is optional: without it preferences are switched on and the local record stays as
// it was.
void F_UsePlayerPrefs(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (RefusedAfterCreate("rollback_use_player_prefs")) return;
  S().usePlayerPrefs = true;
  if (argc > 0) S().localPrefs = PlayerPrefs_FromValue(args[0]);
}

// Anything but a struct is ignored without an error, and the earlier input definition stays.
void F_DefineInput(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (RefusedAfterCreate("rollback_define_input")) return;
  if (argc > 0 && IsStruct(args[0])) RollbackInput_Define(args[0].m_pObj);
}

// Needs both the index and a struct; with either missing the call does nothing.
void F_DefineMockInput(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (RefusedAfterCreate("rollback_define_mock_input")) return;
  if (argc > 1 && IsStruct(args[1]))
    RollbackInput_DefineMock(static_cast<uint32_t>(ArgGetInt32(args, 0)), args[1].m_pObj);
}

void F_DefinePlayer(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  const int32_t object = argc > 0 ? ArgGetInt32(args, 0) : -1;
  // After creation only a different object is an error. If object 5 was defined, calling again
  // with 5 passes and may still change the layer, so setup code that runs twice does not fail;
  // calling with 6 is refused.
  if (S().created && object != S().playerObject) {
    ReportRuntimeError("rollback_define_player must be called before rollback_create_game and rollback_join_game.");
    return;
  }
  // A layer that is missing or not a string keeps the one set earlier.
  if (argc > 1 && RValue_GetKind(&args[1]) == VALUE_STRING) S().playerLayer = ArgGetString(args, 1);
  S().playerObject = object;
}

// ---------------------------------------------------------------- settings that reach the session

void F_DefineInputFrameDelay(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // The value is stored even without a session, and a live session is told at once, so the call
  // works before and after creation. No argument means 0.
  S().frameDelay = argc > 0 ? ArgGetInt32(args, 0) : 0;
  if (Rollback_Session()) RollbackSession_SetFrameDelay(Rollback_Session(), S().frameDelay);
}

void F_DefineExtraNetworkLatency(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  S().extraLatency = argc > 0 ? ArgGetInt32(args, 0) : 0;
  if (Rollback_Session()) RollbackSession_SetExtraLatency(Rollback_Session(), S().extraLatency);
}

// Without an argument this switches random input off, unlike rollback_display_events, where no
// argument means on.
void F_UseRandomInput(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  S().randomInput = argc > 0 && ArgGetBool(args, 0);
  if (Rollback_Session()) RollbackSession_SetRandomInput(Rollback_Session(), S().randomInput);
}

void F_DisplayEvents(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  S().displayEvents = argc > 0 ? ArgGetBool(args, 0) : true;
}

// ---------------------------------------------------------------- game control

void F_CreateGame(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
  // This check comes before any state is touched, so a refused call leaves the running game and
  // its settings as they were.
  RollbackSessionState& s = S();
  // A second game while one runs would free the backend under the frame that is running it.
  if (Rollback_Session()) {
    ReportRuntimeError("rollback_create_game: a game already exists; leave it with rollback_leave_game first.");
    return;
  }
  Rollback_SetActive(true);
  // From here on the settings guarded by RefusedAfterCreate are closed. It is set before the
  // arguments are read, so it does not depend on the mode chosen below.
  s.created = true;
  g_RandomSeedReadOnly = true;
  if (self && self->m_kind == OBJECT_KIND_INSTANCE && !(self->m_instFlags & kInstManaged))
    OutputConsole.Output("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
  Rollback_TakeApiHostFromLaunch();
  s.numPlayers = argc > 0 ? ArgGetInt32(args, 0) : 0;
  if (s.numPlayers < 1 || s.numPlayers > 4)
    ReportRuntimeError("rollback_create_game, number of players set to %d but must be in the range 1 to 4.",
                       s.numPlayers);
  // The second argument chooses sync testing and defaults to true. For example (2) and (2, true)
  // give the sync test, (1, false) gives single player and (3, false) gives multiplayer.
  if (argc < 2 || ArgGetBool(args, 1))
    s.mode = kRollbackSyncTest;
  else
    s.mode = s.numPlayers == 1 ? kRollbackSinglePlayer : kRollbackMultiplayer;
  if (argc > 2) (void)ArgGetString(args, 2);
  // Must come before a session starts, so that a game which never called rollback_define_input
  // still has an input definition to run with.
  RollbackInput_UseDefaultIfEmpty();
  if (s.mode == kRollbackSyncTest) {
    OutputConsole.Output("Starting in local synctest mode, all events will fire twice.\n");
    Rollback_StartLocalSession(true);
  } else if (s.mode == kRollbackSinglePlayer) {
    OutputConsole.Output("Starting in single player mode.\n");
    Rollback_StartLocalSession(false);
  } else {
    ReportRuntimeError("Multiplayer rollback is only supported in the veltrix target.");
  }
}

// The result is false whatever happens. The state is still marked active and created, so settings
// made after a join attempt are refused just as after create_game.
void F_JoinGame(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_ResultBool(result, false);
  Rollback_SetActive(true);
  S().created = true;
  g_RandomSeedReadOnly = true;
  OutputConsole.Output("Warning: You can only join multiplayer games in the veltrix target.\n");
}

void F_StartGame(RValue&, CInstance*, CInstance*, int, RValue*) {
  // Does nothing without a session or once the game is running, so a repeated call does not start
  // it twice.
  if (Rollback_Session() && !S().running) RollbackSession_StartGame(Rollback_Session());
}

void F_LeaveGame(RValue&, CInstance*, CInstance*, int, RValue*) {
  // The active flag is cleared before the session is ended, so code run by Rollback_EndGame
  // already sees rollback as inactive.
  Rollback_SetActive(false);
  Rollback_EndGame();
}

void F_SyncOnFrame(RValue& result, CInstance*, CInstance*, int, RValue*) {
  bool ok = false;
  if (RollbackSession* session = Rollback_Session()) {
    // The session returns 0 for success, which becomes true for the script. The rerun request is
    // dropped after the call even when the sync fails; without a session it is left alone and the
    // result is false.
    ok = RollbackSession_SyncOnFrame(session, 0) == 0;
    S().rerunRequested = false;
  }
  RValue_ResultBool(result, ok);
}

void F_Chat(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // Only a multiplayer game that has not been assigned yet is refused; in the local modes the call
  // passes.
  if (S().mode == kRollbackMultiplayer && !S().assigned) {
    ReportRuntimeError(
        "Could not call rollback_chat before fully connected to the game. Try waiting for the rollback_game_info "
        "event.");
    return;
  }
  // Read as a session would; no session of this platform carries chat.
  if (argc > 0) (void)ArgGetString(args, 0);
  if (argc > 1) (void)ArgGetInt32(args, 1);
}

// ---------------------------------------------------------------- reading while the game runs

void F_GetInput(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  if (!S().running) {
    ReportRuntimeError("Do not read player input before the game has started. Call to rollback_get_input().");
    return;
  }
  const int32_t player = PlayerOf(self, argc, args, "rollback_get_input");
  // The session mode goes along as a flag, because the sync test is handled separately when the
  // input struct is built.
  RollbackInput_GetInputStruct(player, S().mode == kRollbackSyncTest, &result);
}

void F_GetInfo(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  if (!S().running) {
    ReportRuntimeError("Do not read player info before the game has started. Call to rollback_get_info().");
    return;
  }
  Rollback_GetPlayerInfo(PlayerOf(self, argc, args, "rollback_get_info"), &result);
}

void F_GetPlayerPrefs(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RollbackSessionState& s = S();
  if (!s.usePlayerPrefs)
    ReportRuntimeError("rollback_use_player_prefs must be called before rollback_get_player_prefs.");
  // Without an argument the local player's preferences are returned.
  const int32_t player = argc > 0 ? ArgGetInt32(args, 0) : s.localPlayer;
  const bool unassigned = s.mode == kRollbackMultiplayer && !s.assigned;
  // Before assignment rollback_set_player_prefs keeps the record in localPrefs only, so the local
  // player's own preferences must be read from there and not from the per-player map.
  if (unassigned && player == s.localPlayer && s.localPrefs.valid) {
    RValue_Destroy(&result);
    PlayerPrefs_ToValue(s.localPrefs, &result);
    return;
  }
  auto found = s.playerPrefs.find(player);
  // With no valid record for the player the result is left as it came in.
  if (found == s.playerPrefs.end() || !found->second.valid) return;
  // The old result is released before the new value is written over it, so nothing it held is
  // lost.
  RValue_Destroy(&result);
  PlayerPrefs_ToValue(found->second, &result);
}

void F_SetPlayerPrefs(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  RollbackSessionState& s = S();
  if (!s.usePlayerPrefs)
    ReportRuntimeError("rollback_use_player_prefs must be called before rollback_set_player_prefs.");
  // Preferences are fixed once the game runs; the return keeps both the local record and the
  // session unchanged.
  if (s.running) {
    ReportRuntimeError("rollback_set_player_prefs has to be called before rollback_start_game.");
    return;
  }
  // Stands in for a missing argument, so that both cases go through PlayerPrefs_FromValue.
  RValue undefined;
  RValue_SetUndefined(&undefined);
  const PlayerPrefsRecord record = PlayerPrefs_FromValue(argc > 0 ? args[0] : undefined);
  RollbackSession* session = Rollback_Session();
  // With no session, or no assignment yet in multiplayer, nothing can take the record, so it is
  // kept locally. Otherwise it goes to the session and localPrefs is not touched.
  if ((s.mode == kRollbackMultiplayer && !s.assigned) || !session) {
    s.localPrefs = record;
    return;
  }
  if (RollbackSession_SetPlayerPrefs(session, record.data, static_cast<int32_t>(record.size)) != 0)
    ReportRuntimeError("rollback_set_player_prefs failed to set the preferences.");
}

// ---------------------------------------------------------------- variables

bool OutInt64(RValue* out, int64_t value) {
  // Writes the fields directly and releases nothing, so `out` must not own a value when it comes
  // in.
  out->m_i64 = value;
  out->m_flags = 0;
  out->m_kind = VALUE_INT64;
  return true;
}
bool V_CurrentFrame(CInstance*, int32_t, RValue* out) { return OutInt64(out, S().currentFrame); }
bool V_ConfirmedFrame(CInstance*, int32_t, RValue* out) {
  return OutInt64(out, RollbackSession_ConfirmedFrame(Rollback_Session()));
}
bool V_EventId(CInstance*, int32_t, RValue* out) { return OutInt64(out, S().eventId); }
// Outside a rollback event (no struct yet): undefined.
bool V_EventParam(CInstance*, int32_t, RValue* out) {
  const RValue& param = S().eventParam;
  if (RValue_GetKind(&param) != VALUE_OBJECT || !param.m_pObj) {
    RValue_SetUndefined(out);
    return true;
  }
  // The flags are cleared after the copy, since the copy may bring over those of the stored value.
  RValue_Copy(out, &param);
  out->m_flags = 0;
  return true;
}
bool V_GameRunning(CInstance*, int32_t, RValue* out) {
  // A boolean value keeps its truth in the real field, as 1.0 or 0.0.
  out->m_real = S().running ? 1.0 : 0.0;
  out->m_flags = 0;
  out->m_kind = VALUE_BOOL;
  return true;
}
bool V_ApiServer(CInstance*, int32_t, RValue* out) {
  RValue_ConstructString(out, Rollback_ApiServer().c_str());
  return true;
}

}  // namespace

void InitRollbackFunctions() {
  Function_Add("rollback_use_manual_start", F_UseManualStart, 0);
  Function_Add("rollback_use_late_join", F_UseLateJoin, 0);
  Function_Add("rollback_chat", F_Chat, 2);
  Function_Add("rollback_use_player_prefs", F_UsePlayerPrefs, 1);
  Function_Add("rollback_set_player_prefs", F_SetPlayerPrefs, 1);
  Function_Add("rollback_get_player_prefs", F_GetPlayerPrefs, 1);
  Function_Add("rollback_define_player", F_DefinePlayer, 1);
  Function_Add("rollback_define_input", F_DefineInput, 1);
  Function_Add("rollback_define_mock_input", F_DefineMockInput, 1);
  Function_Add("rollback_define_input_frame_delay", F_DefineInputFrameDelay, 1);
  Function_Add("rollback_define_extra_network_latency", F_DefineExtraNetworkLatency, 1);
  Function_Add("rollback_create_game", F_CreateGame, 1);
  Function_Add("rollback_join_game", F_JoinGame, 1);
  Function_Add("rollback_start_game", F_StartGame, 1);
  Function_Add("rollback_leave_game", F_LeaveGame, 1);
  Function_Add("rollback_get_input", F_GetInput, 1);
  Function_Add("rollback_get_info", F_GetInfo, 1);
  Function_Add("rollback_use_random_input", F_UseRandomInput, 1);
  Function_Add("rollback_display_events", F_DisplayEvents, 1);
  Function_Add("rollback_sync_on_frame", F_SyncOnFrame, 1);
  // The driver hooks go in together with the functions; registering the variables alone does not
  // connect the driver.
  Rollback_InstallDriverHooks();
}

// Each variable gets a reader and a null second callback, so no way to write it is given here.
void InitRollbackVariables() {
  AddBuiltinVariable("rollback_current_frame", V_CurrentFrame, nullptr);
  AddBuiltinVariable("rollback_confirmed_frame", V_ConfirmedFrame, nullptr);
  AddBuiltinVariable("rollback_event_id", V_EventId, nullptr);
  AddBuiltinVariable("rollback_event_param", V_EventParam, nullptr);
  AddBuiltinVariable("rollback_game_running", V_GameRunning, nullptr);
  AddBuiltinVariable("rollback_api_server", V_ApiServer, nullptr);
}

// Registers nothing itself: the functions and variables appear when the runner calls the two
// callbacks.
void Rollback_Install() { Runner_SetMultiplayerModule(InitRollbackFunctions, InitRollbackVariables); }
