/*
 * Connects a rollback backend to the running game. The backend calls one listener object, which
 * saves, loads, packs and compares states, advances frames, and turns numbered session events into
 * changes of a single global session state, console lines and a script event. That state is shared
 * by the whole runner through Rollback_State(), and the switches for active rollback and deferred
 * destruction live beside it. Game info has to arrive before the running event in a networked
 * game, because it sets the player numbers and allocates the input that the start relies on.
 */
#include "rollback/RollbackSession.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "drawing/sprites/CSprite.h"
#include "layers/Layers.h"
#include "library/buffer/IBuffer.h"
#include "rollback/RollbackBackend.h"
#include "rollback/RollbackDeserializer.h"
#include "rollback/RollbackDiff.h"
#include "rollback/RollbackFrameState.h"
#include "rollback/RollbackInput.h"
#include "os/Timing.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/collision/Collision.h"
#include "runner/events/EventDispatch.h"
#include "runner/loop/MainLoop.h"
#include "runner/ManagedRollback.h"
#include "runner/rooms/RoomLists.h"
#include "runner/loop/RunCommands.h"
#include "runner/builtins/GameBuiltins.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

namespace {

// One session at a time: the listener callbacks and the public functions below all work on this
// one object.
RollbackSessionState g_sessionState;
RollbackSession* g_session = nullptr;
int64_t g_resumeTime = 0;
bool g_rollbackActive = false;
bool g_destroyDeferred = false;
// Null until the runner installs it; a joining player then gets no object.
RollbackPlayerObjectMaker g_playerObjectMaker = nullptr;

// A block handed to a backend: the backend gives it back through FreeBuffer.
uint8_t* NewStateBlock(const uint8_t* bytes, size_t size) {
  // Uses malloc because FreeBuffer releases with std::free. An empty block still takes one byte,
  // since malloc(0) may return null and would look like a failed allocation. Without source bytes
  // the content is left uninitialised for the caller to fill.
  auto* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (block && bytes && size) std::memcpy(block, bytes, size);
  return block;
}

}  // namespace

// The state keeps the struct alive until the next one.
void Rollback_SetEventParam(const RValue& param) {
  RValue& held = g_sessionState.eventParam;
  // The old struct has to be unrooted while the held value still points at it; after the
  // assignment its pointer is gone and the root could not be removed any more.
  if (RValue_GetKind(&held) == VALUE_OBJECT && held.m_pObj) GC_RemoveRoot(held.m_pObj);
  held = param;
  if (RValue_GetKind(&held) == VALUE_OBJECT && held.m_pObj) GC_AddRoot(held.m_pObj);
}

namespace {

// The event display: a hook that shows nothing on this platform.
void ShowOnEventDisplay(const char*, ...) {}

// Just changes flags. The session pointer stays set and rollback stays active, so a caller that
// wants more, like event 1012, must do it itself.
void EndSession() {
  g_sessionState.ended = true;
  g_sessionState.running = false;
}

// Starts play. A player object of -1 means the player has no instance yet; OnDisconnected relies
// on this to know there is nothing to destroy. A late joiner keeps the slot it already has.
void OnRunning() {
  RollbackSessionState& s = g_sessionState;
  OutputConsole.Output("Game is running! You are player %u.\n", static_cast<uint32_t>(s.localPlayer));
  if (!s.lateJoined) s.playerObjects[s.localPlayer] = -1;
  // In a sync test every player is played on this machine, so all slots are reset and not just the
  // local one.
  if (s.mode == kRollbackSyncTest)
    for (int32_t p = 0; p < s.numPlayers; ++p) s.playerObjects[p] = -1;
  // These two modes allocate their input here; in the others OnGameInfo does it when the player
  // count arrives.
  if (s.mode == kRollbackSinglePlayer || s.mode == kRollbackSyncTest) RollbackInput_Allocate(s.numPlayers);
  s.running = true;
  Run_SetRollbackFrame(s.currentFrame);
  // A late joiner enters a game already under way, so it must not go back to the starting seed or
  // reset animation frames as the players present at the start do.
  if (s.lateJoined) return;
  Random_SetSeed(static_cast<uint32_t>(s.randomSeed));
  if (CRoomInstanceLists* room = Room_Current())
    for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNextInstance)
      if ((i->m_instFlags & kInstManaged) && !(i->m_instFlags & (kInstDestroyed | kInstDestroyDeferred)))
        i->m_imageIndex = 0;
}

// Here e.player is the local player's number, e.a the number of players, and e.b the frame to join
// at, or negative for a fresh start. With e.b = 240 the game counts as late joined and begins at
// frame 240; with -1 it begins at 0.
void OnGameInfo(const SessionEvent& e, ZQObjectBase* param) {
  RollbackSessionState& s = g_sessionState;
  OutputConsole.Output("Server says you are player %d of total %d players.\n", e.player, e.a);
  Random_SetSeed(static_cast<uint32_t>(s.randomSeed));
  param->AddInt("player_id", e.player, 0);
  param->AddInt("num_players", e.a, 0);
  s.currentFrame = 0;
  if (e.b >= 0) {
    s.lateJoined = true;
    s.currentFrame = e.b;
  }
  s.localPlayer = e.player;
  s.numPlayers = e.a;
  s.assigned = true;
  // The delay, latency and preferences have been waiting in the state and are passed to the
  // session now that the player numbers are known.
  RollbackSession_SetFrameDelay(g_session, s.frameDelay);
  RollbackSession_SetExtraLatency(g_session, s.extraLatency);
  if (s.usePlayerPrefs && s.localPrefs.valid)
    RollbackSession_SetPlayerPrefs(g_session, s.localPrefs.data, static_cast<int32_t>(s.localPrefs.size));
  // Must follow the assignment of numPlayers, which decides how much input is allocated.
  RollbackInput_Allocate(s.numPlayers);
}

// Erasing the entry also takes the player out of the check in PlayersReady, so a player who left
// no longer holds up the start. The player info is kept, which is why the status can still be set
// afterwards.
void OnDisconnected(int32_t player) {
  auto found = g_sessionState.playerObjects.find(player);
  if (found != g_sessionState.playerObjects.end()) {
    if (found->second != -1) Instance_DestroyTarget(nullptr, nullptr, found->second, true);
    g_sessionState.playerObjects.erase(found);
  }
  Rollback_SetPlayerStatus(player, "DISCONNECTED");
}

void OnPlayerPrefs(const SessionEvent& e, ZQObjectBase* param) {
  PlayerPrefsRecord record;
  // Bounds the size to the record before anything is copied: -5 becomes 0, and a size above
  // kRollbackPrefsMaxBytes is cut to it. A size of 0 still gives a valid record, whose value reads
  // as undefined.
  const int32_t size = e.a < 0 ? 0 : e.a > kRollbackPrefsMaxBytes ? kRollbackPrefsMaxBytes : e.a;
  record.size = static_cast<uint32_t>(size);
  record.valid = 1;
  if (e.bytes && size > 0) std::memcpy(record.data, e.bytes, size_t(size));
  g_sessionState.playerPrefs[e.player] = record;
  OutputConsole.Output("Preferences set for player %d.\n", e.player);
  RValue prefs;
  PlayerPrefs_ToValue(record, &prefs);
  param->AddValue("preferences", &prefs, 0);
  RValue_Destroy(&prefs);
  param->AddInt("player_id", e.player, 0);
}

void OnPlayerJoined(int32_t player) {
  OutputConsole.Output("Player %d joined the game.\n", player);
  CLayer* layer = Rollback_FindPlayerLayer();
  // The layer is looked up first, so a missing layer is reported even when no maker is installed.
  if (layer && g_playerObjectMaker) g_playerObjectMaker(layer, player);
}

// The callbacks the backend drives the game through. Each block handed out here comes from
// NewStateBlock and belongs to the backend until it returns it through FreeBuffer.
class KFSessionListener final : public SessionListener {
 public:
  bool SaveState(uint8_t** state, int32_t* size, uint8_t** ids, int32_t* idsSize) override {
    std::vector<uint8_t> blob, list;
    // On failure the four outputs are left untouched, so the backend must go by the return value.
    if (!RollbackState_Save(&blob, &list)) return false;
    *state = NewStateBlock(blob.data(), blob.size());
    *size = static_cast<int32_t>(blob.size());
    *ids = NewStateBlock(list.data(), list.size());
    *idsSize = static_cast<int32_t>(list.size());
    return true;
  }
  bool CompressState(const uint8_t* data, int32_t size, uint8_t** out, int32_t* outSize) override {
    return Transform(data, size, out, outSize, true);
  }
  bool LoadState(const uint8_t* state, int32_t size, const uint8_t* ids, int32_t idsSize) override {
    return RollbackState_Load(state, size, ids, idsSize);
  }
  bool DecompressState(const uint8_t* data, int32_t size, uint8_t** out, int32_t* outSize) override {
    return Transform(data, size, out, outSize, false);
  }
  bool LogState(const char*, const uint8_t* state, int32_t size) override {
    RollbackState_Log(state, size);
    return false;
  }
  // Returns true whatever the comparison finds; differences are handled inside Rollback_DiffStates
  // and are not signalled to the backend.
  bool CompareStates(const uint8_t* saved, int32_t savedSize, const uint8_t* replayed, int32_t replayedSize) override {
    Rollback_DiffStates(saved, savedSize, replayed, replayedSize);
    return true;
  }
  uint8_t* AllocateBuffer(int32_t size) override { return NewStateBlock(nullptr, size_t(size > 0 ? size : 0)); }
  void FreeBuffer(uint8_t* block) override { std::free(block); }
  // Without an installed frame runner this reports that no frame was advanced.
  bool AdvanceFrame() override { return g_advanceFrame ? g_advanceFrame() : false; }
  bool OnEvent(const SessionEvent& event) override;
  bool PlayersReady() override;

  static inline bool (*g_advanceFrame)() = nullptr;

 private:
  // Shared by compression and decompression. Empty input or an empty result counts as failure, and
  // the outputs are then not written.
  static bool Transform(const uint8_t* data, int32_t size, uint8_t** out, int32_t* outSize, bool compress) {
    if (!data || size <= 0) return false;
    Buffer_Standard buffer(size, eBuffer_Fixed, 1);
    std::memcpy(buffer.Data(), data, size_t(size));
    // The memcpy bypasses the buffer's own write functions, so the used size has to be set by
    // hand; Decompress is given no length and has just the buffer to go by.
    buffer.m_usedSize = size;
    int32_t made = 0;
    uint8_t* result = compress ? buffer.Compress(0, size, &made) : buffer.Decompress(&made);
    const bool ok = result && made > 0;
    if (ok) {
      *out = NewStateBlock(result, size_t(made));
      *outSize = made;
    }
    // The result comes from the engine's allocator, while the backend's blocks are released with
    // std::free. That is why the bytes are copied into a new block and the original is given back
    // here.
    if (result) MemFree(result);
    return ok;
  }
};

// Each code fills the parameter struct and breaks, and the script event is raised once at the end.
// Codes 1003 and 1005 return early and raise none. An unknown code still raises the event, with an
// empty struct.
bool KFSessionListener::OnEvent(const SessionEvent& e) {
  RollbackSessionState& s = g_sessionState;
  RValue param;
  ZQObjectBase* p = RValue_CreateStruct(&param);
  switch (e.code) {
    case 1000:
      s.playerObjects[e.player] = -1;
      OutputConsole.Output("Connected to player %d.\n", e.player);
      p->AddInt("player_id", e.player, 0);
      break;
    case 1001:
      // Printed for the first step only, so 100 / e.b is that step's share: with a total of 5 it
      // shows 20%. The zero test guards the division.
      if (e.a == 1 && e.b != 0)
        OutputConsole.Output("Synchronizing with player %d, progress: %d%%\n", e.player, 100 / e.b);
      p->AddInt("player_id", e.player, 0);
      p->AddInt("count", e.a, 0);
      p->AddInt("total", e.b, 0);
      break;
    case 1002:
      OutputConsole.Output("Synchronized with player %d.\n", e.player);
      p->AddInt("player_id", e.player, 0);
      break;
    case 1003:
      OnRunning();
      return true;
    case 1004:
      // Runs before the script event, so by the time handlers see the disconnect the player's
      // entry is gone and the status already says DISCONNECTED.
      OnDisconnected(e.player);
      OutputConsole.Output("Disconnected from player %u.\n", static_cast<uint32_t>(e.player));
      p->AddInt("player_id", e.player, 0);
      break;
    case 1005: {
      const double fps = FrameTimer_GetFps(Game_SpeedTimer());
      // Turns a lead in frames into microseconds: 3 frames at 60 fps give 3000000 / 60 = 50000, so
      // the resume time lies 50 ms ahead of now.
      const int32_t ahead = static_cast<int32_t>(static_cast<uint32_t>(e.a) * 1000000u);
      g_resumeTime = static_cast<int64_t>(static_cast<double>(Timing_GetTime()) + ahead / fps);
      return true;
    }
    case 1006:
      Rollback_SetPlayerStatus(e.player, "INTERRUPTED");
      OutputConsole.Output("Connection to player %u interrupted, timeout: %d\n", static_cast<uint32_t>(e.player), e.a);
      p->AddInt("player_id", e.player, 0);
      p->AddInt("timeout", e.a, 0);
      break;
    case 1007:
      Rollback_SetPlayerStatus(e.player, "RESUMED");
      OutputConsole.Output("Connection to player %u resumed.\n", static_cast<uint32_t>(e.player));
      p->AddInt("player_id", e.player, 0);
      break;
    case 1008:
      EndSession();
      OutputConsole.Output("Game is full!\n");
      break;
    case 1009:
      OnGameInfo(e, p);
      break;
    case 1010:
      EndSession();
      OutputConsole.Output("Client version unsupported\n");
      break;
    case 1011:
      EndSession();
      if (s.displayEvents) ShowOnEventDisplay("%s", e.text);
      OutputConsole.Output("Unsupported protocol version. Error: %s\n", e.text);
      break;
    case 1012:
      // The one ending event that also switches rollback off; the others here just mark the
      // session as ended.
      Rollback_SetActive(false);
      EndSession();
      if (s.displayEvents) ShowOnEventDisplay("%s", e.text);
      OutputConsole.Output("The game has ended. Error: %s\n", e.text);
      break;
    case 1013:
      if (e.a == -1)
        OutputConsole.Output("Received chat message from player %d to everyone: \"%s\".\n", e.player, e.text);
      else
        OutputConsole.Output("Received chat message from player %d to %d: \"%s\".\n", e.player, e.a, e.text);
      if (s.displayEvents) ShowOnEventDisplay("%s", e.text);
      p->AddString("message", e.text, 0);
      p->AddInt("from", e.player, 0);
      p->AddInt("to", e.a, 0);
      break;
    case 1014:
      OnPlayerPrefs(e, p);
      break;
    case 1015:
      EndSession();
      OutputConsole.Output("Latency too high, not allowed to join game.\n");
      break;
    case 1016:
      OnPlayerJoined(e.player);
      break;
    default:
      break;
  }
  // The id and the parameter must be in place before the event is performed, as they are what
  // handlers can look up. Storing the parameter also roots its struct while script code runs.
  s.eventId = e.code;
  Rollback_SetEventParam(param);
  Event_PerformAll(EVENT_OTHER, 78);
  return true;
}

// A player counts as ready once the player info names an existing avatar sprite larger than 1 by
// 1. Missing info or a missing sprite keeps everyone waiting; with no players in the map the
// answer is true.
bool KFSessionListener::PlayersReady() {
  if (g_sessionState.running) return true;
  bool ready = true;
  for (const auto& [player, id] : g_sessionState.playerObjects) {
    auto info = g_sessionState.playerInfo.find(player);
    const CSprite* avatar = info == g_sessionState.playerInfo.end() ? nullptr : Sprite_Get(info->second.avatarSprite);
    if (!avatar || (avatar->m_width == 1 && avatar->m_height == 1)) ready = false;
  }
  return ready;
}

KFSessionListener g_sessionListener;

}  // namespace

RollbackSessionState& Rollback_State() { return g_sessionState; }
RollbackSession* Rollback_Session() { return g_session; }
void Rollback_SetSession(RollbackSession* session) { g_session = session; }
int64_t Rollback_ResumeTime() { return g_resumeTime; }
void Rollback_SetResumeTime(int64_t micros) { g_resumeTime = micros; }

// Three things switch together: the flag, the exclusion of managed instances from the collision
// tree, and write checking. Setting the flag alone would leave the other two out of step.
void Rollback_SetActive(bool on) {
  g_rollbackActive = on;
  RTree_SetManagedExcluded(on);
  ManagedChangeGuard_SetWriteChecking(on);
}
bool Rollback_Active() { return g_rollbackActive; }

void Rollback_SetDestroyDeferred(bool on) {
  g_destroyDeferred = on;
  // The lambda captures nothing, so it converts to a plain function pointer; it reads the global
  // at call time. Switching off removes the query altogether by passing null.
  bool (*defer)(CInstance*) = [](CInstance*) { return g_destroyDeferred; };
  Instance_SetDestroyDeferralQuery(on ? defer : nullptr);
}
bool Rollback_DestroyDeferred() { return g_destroyDeferred; }

SessionListener* Rollback_GetListener() { return &g_sessionListener; }
void Rollback_SetListenerFrameRunner(bool (*advanceFrame)()) { KFSessionListener::g_advanceFrame = advanceFrame; }

void Rollback_EndGame() { EndSession(); }

// An unknown player is ignored rather than added, and a null status is stored as an empty text.
void Rollback_SetPlayerStatus(int32_t player, const char* status) {
  auto found = g_sessionState.playerInfo.find(player);
  if (found != g_sessionState.playerInfo.end()) found->second.status = status ? status : "";
}

void Rollback_SetPlayerObjectMaker(RollbackPlayerObjectMaker maker) { g_playerObjectMaker = maker; }

// Falls back to the layer named "Instances" when none was chosen. Returns null after reporting the
// error if there is no room or no such layer, so callers have to test the result.
CLayer* Rollback_FindPlayerLayer() {
  CRoomInstanceLists* room = Room_Current();
  const char* name = g_sessionState.playerLayer.empty() ? "Instances" : g_sessionState.playerLayer.c_str();
  CLayer* layer = room ? LayerManager_FindLayerByName(room->Layers(), name) : nullptr;
  if (!layer)
    ReportRuntimeError(
        "Could not get the layer to create players. You should pass layer name to the rollback_define_player "
        "function or create Instances layer.");
  return layer;
}

void PlayerPrefs_ToValue(const PlayerPrefsRecord& record, RValue* out) {
  RValue_SetUndefined(out);
  // The size stored in the record is bounded again here, because a record may come from somewhere
  // other than OnPlayerPrefs.
  const int32_t size = static_cast<int32_t>(record.size > sizeof record.data ? sizeof record.data : record.size);
  if (size == 0) return;  // an empty record holds no value
  Buffer_Standard buffer(0, eBuffer_Grow, 1);
  buffer.WriteBytes(record.data, size, 1);
  // Writing moved the position to the end; without the rewind the reader would find no bytes.
  buffer.m_position = 0;
  RollbackDeserializer reader;
  // The result can be ignored: a refused read leaves its target as it was, and that was set to
  // undefined at the top. The caller owns the value and destroys it, as OnPlayerPrefs does.
  reader.ReadValue(&buffer, nullptr, nullptr, out);
}
