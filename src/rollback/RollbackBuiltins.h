#pragma once
// The script face of rollback: the rollback_* built-ins and the six read-only variables
// (builtins_rollback.cpp), and the player information and preference records they share with
// the frame driver and the session listener (RollbackPlayers.cpp). Main thread only.
#include <cstdint>
#include <string>

struct RValue;
struct PlayerPrefsRecord;

// The twenty built-ins, in their registration order; also hands the listener the frame
// driver's game frame and player-object maker.
void InitRollbackFunctions();
// The six variables, getters only, in their registration order.
void InitRollbackVariables();
// Hands the two to the runner, which registers them where its built-in groups have them.
void Rollback_Install();

// A new empty plain struct into `out`.
void Rollback_NewStruct(RValue* out);
// The info struct of a player (player_name, player_avatar_url, ...).
void Rollback_GetPlayerInfo(int32_t player, RValue* out);
// A "JOINED" entry named "player <n>" with the default avatar.
void Rollback_AddLocalPlayerInfo(int32_t player, bool guest);
// The value in the rollback value format; a value whose form is longer than the record holds
// gives an invalid, empty record.
PlayerPrefsRecord PlayerPrefs_FromValue(const RValue& value);

// The text after the first "=" of the first command-line parameter (from the second on) that
// starts with `name` and holds "="; empty when there is none.
std::string Rollback_GetLaunchParameter(const char* name);
// A created game's API host: the launch parameter api_env when given (kept for later games).
void Rollback_TakeApiHostFromLaunch();
// Starts the created game's session on this machine: a sync test of every player, or a
// single player; each player gets its local info and, when used, the default preferences.
void Rollback_StartLocalSession(bool syncTest);
// "https://" and the API host.
std::string Rollback_ApiServer();
