#pragma once
// The runner's side of a rollback session: the session state of the whole run, and the
// listener that the backend calls to save, load and replay frames and to report session
// events, which it turns into console lines, state changes and the Rollback Event that scripts
// read through rollback_event_id and rollback_event_param. Main thread only.
#include <cstdint>
#include <map>
#include <string>

#include "library/math/Random.h"
#include "rollback/SessionListener.h"
#include "runtime/values/RValue.h"

struct RollbackSession;
struct CLayer;

struct PlayerPrefsRecord {
  uint32_t size = 0;
  uint8_t valid = 0;
  uint8_t data[803] = {};
};

struct RollbackPlayerInfo {
  std::string name;
  std::string avatarUrl;
  int32_t avatarSprite = -1;
  std::string status;
  bool guest = false;
  std::string userId;
};

enum RollbackMode : int32_t { kRollbackSinglePlayer = 0, kRollbackSyncTest = 1, kRollbackMultiplayer = 2, kRollbackNoGame = 3 };

struct RollbackSessionState {
  bool needPlayers = true;
  bool startEventSent = false;
  bool created = false;
  bool ended = false;
  bool assigned = false;
  bool running = false;
  bool lateJoined = false;
  int32_t numPlayers = 0;
  std::map<int32_t, int32_t> playerObjects;  // player -> instance id, -1 while none
  std::map<int32_t, RollbackPlayerInfo> playerInfo;
  int32_t localPlayer = -1;
  int32_t frameDelay = -1;
  int32_t extraLatency = 0;
  int32_t randomSeed = 0;
  int32_t playerObject = -1;
  std::string playerLayer;
  int32_t mode = kRollbackNoGame;
  bool displayEvents = true;
  bool randomInput = true;
  bool manualStart = false;
  bool lateJoinAllowed = false;
  bool usePlayerPrefs = false;
  PlayerPrefsRecord localPrefs;
  std::map<int32_t, PlayerPrefsRecord> playerPrefs;
  bool rerunRequested = false;
  int64_t currentFrame = 0;
  int64_t eventId = 0;
  RValue eventParam = {};  // a struct kept alive by the state, or undefined
  RandomState gameRandomState = {};
};

RollbackSessionState& Rollback_State();
// Replaces event_param (undefined lets the last struct go).
void Rollback_SetEventParam(const RValue& param);
// The session handle of the running game, or null.
RollbackSession* Rollback_Session();
void Rollback_SetSession(RollbackSession* session);
// Microseconds before which the frame driver runs no game frame (session event 1005).
int64_t Rollback_ResumeTime();
void Rollback_SetResumeTime(int64_t micros);

// Rollback is active from creating or joining a game until leaving it: managed instances stay
// out of the collision tree and writes into them are checked.
void Rollback_SetActive(bool on);
bool Rollback_Active();
// A sync test also defers destroying managed instances to the confirmed frame.
void Rollback_SetDestroyDeferred(bool on);
bool Rollback_DestroyDeferred();

SessionListener* Rollback_GetListener();
// What the listener's AdvanceFrame runs: one game frame of a replay (the frame driver's).
void Rollback_SetListenerFrameRunner(bool (*advanceFrame)());
void Rollback_EndGame();
void Rollback_SetPlayerStatus(int32_t player, const char* status);

// Makes the object of a player who joined on that layer; the frame driver installs it.
using RollbackPlayerObjectMaker = void (*)(CLayer* layer, int32_t player);
void Rollback_SetPlayerObjectMaker(RollbackPlayerObjectMaker maker);
// The current room's layer for player objects (player_layer, else "Instances"); null after
// reporting when there is none.
CLayer* Rollback_FindPlayerLayer();

// A preferences record read back as the value it was written from.
void PlayerPrefs_ToValue(const PlayerPrefsRecord& record, RValue* out);
