// The players of a rollback game: their info structs and preference records, the local
// sessions a created game starts, and the address of the rollback service.
#include <cstring>
#include <string>

#include "drawing/sprites/CSprite.h"
#include "drawing/sprites/SpriteAvatar.h"
#include "library/buffer/IBuffer.h"
#include "library/file/FileBuiltins.h"
#include "rollback/RollbackBackend.h"
#include "rollback/RollbackBuiltins.h"
#include "rollback/RollbackDriver.h"
#include "rollback/RollbackInput.h"
#include "rollback/RollbackSerializer.h"
#include "rollback/RollbackSession.h"
#include "runner/loop/GameStep.h"
#include "runtime/objects/ZQObject.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

namespace {

// Never resolves: there is no online service on this platform, and a script that reads the
// address must not reach some real host by accident.
std::string g_apiHost = "rollback.kilnforge.invalid";

// Members made here are plain script members.
constexpr uint32_t kMemberFlags = kRVEnumerable | kRVConfigurable | kRVWritable;

void AddPlayerMembers(ZQObjectBase* o, const RollbackPlayerInfo* info, int32_t player) {
  if (info) {
    o->AddString("player_name", info->name.c_str(), kMemberFlags);
    o->AddString("player_avatar_url", info->avatarUrl.c_str(), kMemberFlags);
    o->AddInt("player_avatar_sprite", info->avatarSprite, kMemberFlags);
    o->AddString("player_type", info->guest ? "Guest" : "User", kMemberFlags);
    o->AddString("player_user_id", info->userId.c_str(), kMemberFlags);
    return;
  }
  if (Rollback_State().numPlayers == 1 || Rollback_State().mode == kRollbackSyncTest) {
    o->AddString("player_name", ("local player " + std::to_string(player)).c_str(), kMemberFlags);
  } else {
    ReportRuntimeError("Failed to get user info for player_id %d.", player);
  }
  // Nothing is known of such a player: no address, no sprite, no account.
  o->AddString("player_avatar_url", "", kMemberFlags);
  o->AddInt("player_avatar_sprite", -1, kMemberFlags);
  o->AddString("player_type", "User", kMemberFlags);
  o->AddString("player_user_id", "", kMemberFlags);
}

// The preferences of every player of a local session.
bool HandPrefsToSession(RollbackSession* session, int32_t player, bool forPlayer) {
  const PlayerPrefsRecord& p = Rollback_State().localPrefs;
  const int32_t size = static_cast<int32_t>(p.size);
  const int32_t r = forPlayer ? RollbackSession_SetPlayerPrefsFor(session, p.data, size, player)
                              : RollbackSession_SetPlayerPrefs(session, p.data, size);
  if (r != 0) ReportRuntimeError("rollback_create_game failed to set the default player preferences.");
  return r == 0;
}

}  // namespace

void Rollback_StartLocalSession(bool syncTest) {
  RollbackSessionState& s = Rollback_State();
  auto* session = new RollbackSession;
  RollbackSession_Init(session);
  Rollback_SetSession(session);
  SessionListener* listener = Rollback_GetListener();
  if (syncTest) {
    RollbackSession_StartSyncTest(session, listener, "kilnforge", s.numPlayers, RollbackInput_InputSize(),
                                  s.manualStart, s.usePlayerPrefs);
    RollbackSession_SetRandomInput(session, s.randomInput);
  } else {
    RollbackSession_StartSinglePlayer(session, listener, s.manualStart, s.usePlayerPrefs);
  }
  Step_SetDriver(Rollback_StepFrame);
  // Only the sync test replays frames, so only there must a destroyed instance wait.
  if (syncTest) Rollback_SetDestroyDeferred(true);
  s.localPlayer = 0;
  const int32_t players = syncTest ? s.numPlayers : 1;
  for (int32_t i = 0; i < players; ++i) {
    Rollback_AddLocalPlayerInfo(i, i != 0);
    RollbackPlayer record;
    record.type = i == 0 ? 0 : 1;
    record.number = i + 1;
    int32_t handle = 0;
    RollbackSession_AddPlayer(session, record, &handle);
    if (s.usePlayerPrefs) HandPrefsToSession(session, i, syncTest);
  }
}

void Rollback_NewStruct(RValue* out) { RValue_CreateStruct(out); }

void Rollback_GetPlayerInfo(int32_t player, RValue* out) {
  RValue_Destroy(out);
  ZQObjectBase* o = RValue_CreateStruct(out);
  if (player < 0 || player >= Rollback_State().numPlayers) {
    ReportRuntimeError("Info player_id %d is out of range.", player);
    return;
  }
  auto found = Rollback_State().playerInfo.find(player);
  AddPlayerMembers(o, found == Rollback_State().playerInfo.end() ? nullptr : &found->second, player);
}

void Rollback_AddLocalPlayerInfo(int32_t player, bool guest) {
  RollbackPlayerInfo& info = Rollback_State().playerInfo[player];
  info.name = "player " + std::to_string(player);
  info.avatarUrl.clear();
  info.userId.clear();
  info.status = "JOINED";
  info.guest = guest;
  info.avatarSprite = Sprite_New();
  Sprite_SetDefaultAvatarImage(info.avatarSprite);
}

PlayerPrefsRecord PlayerPrefs_FromValue(const RValue& value) {
  PlayerPrefsRecord record;
  Buffer_Standard buffer(0, eBuffer_Grow, 1);
  RollbackSerializer writer;
  writer.WriteValue(&buffer, nullptr, &value);
  const int32_t size = buffer.m_position > 0 ? buffer.m_position : 0;
  record.size = static_cast<uint32_t>(size);
  // Too long for the record: kept invalid with its true size, so a session refuses it as too
  // large instead of taking a cut-off value.
  if (size_t(size) > sizeof record.data) return record;
  record.valid = 1;
  if (size > 0) std::memcpy(record.data, buffer.Data(), size_t(size));
  return record;
}

std::string Rollback_GetLaunchParameter(const char* name) {
  const size_t length = std::strlen(name);
  for (int k = 1; k < Parameter_Count(); ++k) {
    const char* p = Parameter_Get(k);
    const char* equals = std::strchr(p, '=');
    if (std::strncmp(p, name, length) == 0 && equals) return equals + 1;
  }
  return "";
}

void Rollback_TakeApiHostFromLaunch() {
  const std::string apiEnv = Rollback_GetLaunchParameter("api_env");
  if (!apiEnv.empty()) g_apiHost = apiEnv;
}

std::string Rollback_ApiServer() {
  const std::string apiEnv = Rollback_GetLaunchParameter("api_env");
  return "https://" + (apiEnv.empty() ? g_apiHost : apiEnv);
}
