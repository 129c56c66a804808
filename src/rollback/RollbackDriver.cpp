/*
 * Plays a rollback game inside the runner's frame loop. Rollback_StepFrame is the entry for a
 * runner frame: it lets the session idle, takes input, plays the game part on the game's random
 * state, then draws on the runner's. Once the game runs, the local input goes to the session
 * first, and Rollback_AdvanceFrame then plays a frame from the synchronized input of the players.
 * The functions share the single state behind Rollback_State() and the runner's pending room,
 * which decides whether a frame ends in a room change. A game that ends inside a frame is only
 * marked; the next step tears it down.
 */
#include "rollback/RollbackDriver.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "layers/Layers.h"
#include "library/math/Random.h"
#include "rollback/RollbackBackend.h"
#include "rollback/RollbackFrameState.h"
#include "rollback/RollbackInput.h"
#include "rollback/RollbackSession.h"
#include "os/Timing.h"
#include "physics/PhysicsInstance.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/events/EventDispatch.h"
#include "runner/loop/GameStep.h"
#include "runner/loop/MainLoop.h"
#include "runner/ManagedRollback.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/objects/ObjectMaps.h"
#include "runtime/objects/ZQObject.h"
#include "script/Console.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/VariableNames.h"

namespace {

RollbackSessionState& S() { return Rollback_State(); }

constexpr uint32_t kMemberFlags = kRVEnumerable | kRVConfigurable | kRVWritable;

// Raised for its scope; lowered on every exit, also when a script error passes through.
class ManagedChangeScope {
 public:
  explicit ManagedChangeScope(const char* reason) { ManagedChangeGuard_Raise(reason); }
  ~ManagedChangeScope() { ManagedChangeGuard_Lower(); }
  // Not copyable, because the copy's destructor would lower the guard a second time.
  ManagedChangeScope(const ManagedChangeScope&) = delete;
  ManagedChangeScope& operator=(const ManagedChangeScope&) = delete;
};

// The game's random state installed, seeding refused, for the scope's game part; the runner's
// own installed for what the game must not see. Whatever leaves the scope, the runner ends on
// its own state with the game's kept.
class GameRandomScope {
 public:
  // The runner's state has to be saved before EnterGame overwrites the installed one; otherwise it
  // would be lost.
  GameRandomScope() {
    Random_SaveState(&m_runner);
    EnterGame();
  }
  ~GameRandomScope() {
    // During drawing the runner's state is already installed. Leaving again there, for instance
    // when a script error passes through, would store the runner's state as the game's.
    if (m_inGame) LeaveGame();
  }
  GameRandomScope(const GameRandomScope&) = delete;
  GameRandomScope& operator=(const GameRandomScope&) = delete;
  void EnterGame() {
    Random_RestoreState(&S().gameRandomState);
    g_RandomSeedReadOnly = true;
    m_inGame = true;
  }
  void LeaveGame() {
    g_RandomSeedReadOnly = false;
    // Saved before the runner's state is put back, so the game's sequence goes on from its last
    // number at the next EnterGame.
    Random_SaveState(&S().gameRandomState);
    Random_RestoreState(&m_runner);
    m_inGame = false;
  }
  // Drawing ran on the runner's state: that state goes on from there.
  void KeepRunnerState() { Random_SaveState(&m_runner); }

 private:
  RandomState m_runner = {};
  bool m_inGame = false;
};

void DeliverStartEvent(bool firstStart, bool lateJoin) {
  RollbackSessionState& s = S();
  RValue param;
  ZQObjectBase* p = RValue_CreateStruct(&param);
  p->AddInt("num_players", s.numPlayers, 0);
  p->AddInt("player_id", s.localPlayer, 0);
  p->AddBool("first_start", firstStart, 0);
  p->AddBool("late_join", lateJoin, 0);
  s.eventId = 0;
  // The parameter is set before the event is performed, so the handlers can read it while they
  // run.
  Rollback_SetEventParam(param);
  Event_PerformAll(EVENT_OTHER, 77);
}

void RunningFrame(RollbackSession* session) {
  RollbackSessionState& s = S();
  if (!s.startEventSent) {
    // Marked before delivery, so the first start is sent once per game even if a handler fails or
    // asks for another room.
    s.startEventSent = true;
    DeliverStartEvent(true, s.lateJoined);
    // When a handler asks for another room, this frame stops without making players or sending
    // input. needPlayers stays set, so a later frame does that work.
    if (Game_PendingRoom() != -1) return;
  }
  if (s.needPlayers) {
    s.needPlayers = false;
    Rollback_CheckPersistentReferences();
    // A late joiner still gets the reference check but makes no player objects here.
    if (!s.lateJoined) Rollback_CreatePlayerObjects();
  }
  // Without a local player there is no input to add, yet the frame is still played from the
  // synchronized input.
  if (s.localPlayer == -1) {
    Rollback_AdvanceFrame();
    return;
  }
  InputBytes& local = RollbackInput_GatherLocal();
  // Zero means the session took the input. On any other result no game frame is played in this
  // step.
  if (RollbackSession_AddLocalInput(session, s.localPlayer, local.data.data(), local.Size()) == 0)
    Rollback_AdvanceFrame();
}

// ---------------------------------------------------------------- the persistent-reference check

struct ReferenceWalk {
  // Ids of the saved instances. A reference to an id outside this set gets the warning.
  std::unordered_set<int32_t> known;
  // Arrays and structs already walked, by address. It ends cycles, and since it is kept for the
  // whole check, data shared by two instances is reported once, under the variable that reached it
  // first.
  std::unordered_set<const void*> visited;
  const CInstance* examined = nullptr;

  // The variable is the nearest named member: array elements pass on the array's own id, while a
  // struct's members use theirs. A stale reference in element 2 of an array called list is
  // reported as 'list'.
  void Value(const RValue* v, int32_t variable) {
    switch (RValue_GetKind(v)) {
      case VALUE_ARRAY: {
        const RefArray* a = v->m_pArray;
        if (!a || !visited.insert(a).second) return;
        for (int32_t k = 0; k < a->Length(); ++k) Value(a->At(k), variable);
        return;
      }
      case VALUE_OBJECT: {
        const ZQObjectBase* o = v->m_pObj;
        // Instances are not entered from a value. Those that need checking are walked by
        // Rollback_CheckPersistentReferences itself.
        if (!o || o->m_kind == OBJECT_KIND_INSTANCE || o == examined || !visited.insert(o).second) return;
        Members(o);
        return;
      }
      case VALUE_REF:
        // The instance id is the low 32 bits of the value: bits 0x00000001000186A1 give 0x186A1,
        // which is 100001. The check only warns and leaves the value as it is.
        if (!known.count(static_cast<int32_t>(static_cast<uint32_t>(v->m_bits)))) {
          const char* name = Code_Variable_GetName(variable);
          OutputConsole.Output(
              "Warning! Object referenced in variable '%s' does not exist in the current room. Likely caused by "
              "creating the object in a different room. This reference will be replaced with 'undefined' in "
              "Rollback state.\n",
              name ? name : "");
        }
        return;
      default:
        return;
    }
  }
  void Members(const ZQObjectBase* o) {
    if (!o->m_pMembers) return;
    std::vector<std::pair<int32_t, const RValue*>> slots;  // the walk may not change the map, but be safe
    o->m_pMembers->ForEach([&](const CMemberMap::Element& e) { slots.emplace_back(e.key, e.value); });
    for (const auto& [id, value] : slots)
      if (value && RValue_GetKind(value) != VALUE_UNSET) Value(value, id);
  }
};

}  // namespace

void Rollback_StepFrame() {
  RollbackSessionState& s = S();
  // Tested before anything else, so an ended game plays no further frame. The reset also removes
  // this function as the step driver.
  if (s.ended) {
    Rollback_ResetSession();
    return;
  }
  RollbackSession* session = Rollback_Session();
  if (!session) return;
  // Opened before the session idles, so game code run from there on draws from the game's random
  // numbers.
  GameRandomScope random;
  Frame_Begin();
  RollbackSession_Idle(session);
  bool waiting = false;
  // Zero means no wait. While a wait lasts, input, update and drawing are skipped, but the session
  // still idles and garbage is still collected.
  if (Rollback_ResumeTime() > 0) {
    if (Timing_GetTime() < Rollback_ResumeTime())
      waiting = true;
    else
      Rollback_SetResumeTime(0);
  }
  if (!waiting) {
    Frame_RunInput();
    if (!s.running) {
      // Before the start the update runs without the session, so a change to managed objects would
      // be in no synchronized frame.
      const ManagedChangeScope guard("Managed object can't be changed before the game has started");
      Game_Update();
    } else {
      RunningFrame(session);
    }
    // Random numbers used while drawing must not move the game's sequence, or a replayed frame,
    // which is not drawn, would get different ones.
    random.LeaveGame();
    {
      const ManagedChangeScope guard("Managed object can't be changed during the draw event");
      Frame_DrawAndScroll();
    }
    // Must come before EnterGame. Without it the scope would end on the runner's state from before
    // the drawing, and the next frame would draw the same numbers again.
    random.KeepRunnerState();
    random.EnterGame();
  }
  Frame_CollectGarbage();
}

bool Rollback_AdvanceFrame() {
  RollbackSessionState& s = S();
  RollbackSession* session = Rollback_Session();
  InputBytes& synced = RollbackInput_SyncedRecords();
  int32_t disconnected = 0;
  // A nonzero result means there is no input to play with, so the frame is given up before
  // anything has changed.
  if (RollbackSession_SynchronizeInput(session, synced.data.data(), synced.Size(), &disconnected) != 0) return false;
  RollbackInput_Advance();
  Game_Update();
  // The frame in which the game ended is not counted, and the session is not advanced.
  if (s.ended) return false;
  if (s.rerunRequested) {
    OutputConsole.Output("sync_on_frame called from user, so rerun frame: %d.\n", static_cast<int32_t>(s.currentFrame));
    s.rerunRequested = false;
    // The frame will be played again and can ask for its room again, so the request from this pass
    // is dropped. The frame counter has not moved yet.
    Game_SetPendingRoom(-1);
    return false;
  }
  if (Game_PendingRoom() != -1) {
    // A room change goes ahead only if the session can synchronize on this very frame. On failure
    // the request is dropped and the counter stays, as for a rerun.
    if (RollbackSession_SyncOnFrame(session, 1) != 0) {
      OutputConsole.Output("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n",
                           static_cast<long>(s.currentFrame), Game_PendingRoom());
      Game_SetPendingRoom(-1);
      return false;
    }
    OutputConsole.Output("Success sync_on_frame: %ld, change room to %d.\n", static_cast<long>(s.currentFrame),
                         Game_PendingRoom());
  }
  // Counted before the room change: a change asked for in frame 10 is carried out with the counter
  // at 11, and that is what code in the new room reads.
  s.currentFrame += 1;
  Run_SetRollbackFrame(s.currentFrame);
  Run_SetConfirmedFrame(RollbackSession_ConfirmedFrame(session));
  if (Game_PendingRoom() != -1) {
    if (Game_HandleRoomChange()) return false;
    // The order matters: references are checked against the new room before players are added, and
    // the start event comes last so that the new player objects receive it.
    Rollback_CheckPersistentReferences();
    Rollback_CreatePlayerObjects();
    DeliverStartEvent(false, false);
  }
  // Reached only by a frame that was played to its end. Each early return above leaves the session
  // where it was.
  RollbackSession_AdvanceFrame(session);
  return true;
}

void Rollback_ResetSession() {
  RollbackSessionState& s = S();
  OutputConsole.Output("Resetting the game state\n");
  delete Rollback_Session();  // the handle owns its backend
  Rollback_SetSession(nullptr);
  // Set rather than cleared, because the next game has to make its player objects anew.
  s.needPlayers = true;
  s.startEventSent = s.created = s.ended = s.assigned = s.running = s.lateJoined = false;
  s.numPlayers = 0;
  // Only the objects made for players are forgotten. The object defined for players,
  // s.playerObject, is left as it is here.
  s.playerObjects.clear();
  s.playerInfo.clear();
  s.localPlayer = -1;
  s.randomSeed = 0;
  s.mode = kRollbackNoGame;
  s.currentFrame = 0;
  s.eventId = 0;
  RValue none;
  RValue_SetUndefined(&none);
  // Replaced by undefined, so the ended game's last event data can't be read in the next one.
  Rollback_SetEventParam(none);
  s.usePlayerPrefs = false;
  s.localPrefs = PlayerPrefsRecord{};
  s.playerPrefs.clear();
  // A wait the ended session asked for would stall the next game.
  Rollback_SetResumeTime(0);
  Step_SetDriver(nullptr);
  // Deferral ends with the session, and managed instances go back into the collision tree
  // even when the game ended by a session event that left them out.
  Rollback_SetActive(false);
  Rollback_SetDestroyDeferred(false);
  RollbackInput_Reset();
}

// Makes one object for each player in the map and overwrites the ids stored there, so after a room
// change they name the new room's objects. Without a player layer none are made.
void Rollback_CreatePlayerObjects() {
  RollbackSessionState& s = S();
  OutputConsole.Output("Creating %d player objects in room.\n", static_cast<int32_t>(s.playerObjects.size()));
  CLayer* layer = Rollback_FindPlayerLayer();
  if (!layer) return;
  std::vector<int32_t> players;  // creation may run scripts that touch the map
  for (const auto& [player, id] : s.playerObjects) players.push_back(player);
  for (int32_t player : players) Rollback_CreatePlayerObject(layer, player);
  // The new players are in the room for what follows in this frame (the Rollback Start event).
  if (CRoomInstanceLists* room = Room_Current()) room->UpdateActiveLists();
}

void Rollback_CreatePlayerObject(CLayer* layer, int32_t player) {
  RollbackSessionState& s = S();
  OutputConsole.Output("Creating player object for player %d.\n", player);
  // -1 means that no player object was defined. This is allowed: the game then makes its own, so
  // only a hint is printed.
  if (s.playerObject == -1) {
    OutputConsole.Output(
        "If player objects are created manually, make sure they are managed or multiplayer may not work "
        "correctly.\n");
    return;
  }
  if (!Object_Exists(s.playerObject)) {
    OutputConsole.Output("Could not find the provided player object: %d.\n", s.playerObject);
    return;
  }
  CRoomInstanceLists* room = Room_Current();
  if (!room || !layer) return;
  CInstance* i = Instance_Create(0, 0, s.playerObject);
  SetupInstancePhysicsShape(i);
  i->m_depth = static_cast<float>(layer->m_depth);
  LayerManager_AddInstanceToLayer(room->Layers(), layer, i);
  if (!(i->m_instFlags & kInstManaged))
    ReportRuntimeError("Player objects must be managed when running multiplayer games.");
  // Recorded before the creation events run, so code called from them already finds the new id.
  s.playerObjects[player] = i->m_id;

  auto info = s.playerInfo.find(player);
  const RollbackPlayerInfo* entry = info == s.playerInfo.end() ? nullptr : &info->second;
  if (entry) {
    i->AddString("player_name", entry->name.c_str(), kMemberFlags);
  } else if (s.numPlayers == 1 || s.mode == kRollbackSyncTest) {
    // Only a lone player or a sync test may lack an entry; player 0 is then named "local player
    // 0". In other games a missing entry is reported as an error.
    i->AddString("player_name", ("local player " + std::to_string(player)).c_str(), kMemberFlags);
  } else {
    ReportRuntimeError("Failed to get user info for player_id %d.", player);
  }
  i->AddInt("player_id", player, kMemberFlags);
  i->AddBool("player_local", player == s.localPlayer, kMemberFlags);
  // A player without an entry has no address, sprite or account.
  i->AddString("player_avatar_url", entry ? entry->avatarUrl.c_str() : "", kMemberFlags);
  i->AddInt("player_avatar_sprite", entry ? entry->avatarSprite : -1, kMemberFlags);
  // Without an entry the condition is false, so the type is "User".
  i->AddString("player_type", entry && entry->guest ? "Guest" : "User", kMemberFlags);
  i->AddString("player_user_id", entry ? entry->userId.c_str() : "", kMemberFlags);
  RValue prefs;
  // Stays undefined for a player who has no preferences record, so the member exists either way.
  RValue_SetUndefined(&prefs);
  auto record = s.playerPrefs.find(player);
  if (record != s.playerPrefs.end()) PlayerPrefs_ToValue(record->second, &prefs);
  i->AddValue("player_prefs", &prefs, kMemberFlags);
  RValue_Destroy(&prefs);

  // Both events run after the members above are set, so their code can read player_id and the
  // rest. The created flag follows only when both are done.
  Event_Perform(i, i, EVENT_PRECREATE, 0);
  Event_Perform(i, i, EVENT_CREATE, 0);
  i->m_instFlags |= kInstCreated;
}

void Rollback_CheckPersistentReferences() {
  const std::vector<CInstance*> saved = Rollback_SavedInstances();
  ReferenceWalk walk;
  // All ids are gathered before the first walk, since an instance may refer to one that comes
  // later in the list.
  for (const CInstance* i : saved) walk.known.insert(i->m_id);
  for (const CInstance* i : saved) {
    if (!(i->m_instFlags & kInstPersistent)) continue;
    walk.examined = i;
    walk.Members(i);
  }
}

void Rollback_InstallDriverHooks() {
  // The listener gets the same function that plays a normal frame, so a replayed frame takes the
  // same path.
  Rollback_SetListenerFrameRunner(Rollback_AdvanceFrame);
  Rollback_SetPlayerObjectMaker(Rollback_CreatePlayerObject);
}
