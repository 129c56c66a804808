#pragma once
// The current room with its instance lists and the runtime room table: entering a room of the
// loaded game (its instances made from the room's records with their Pre-Create, pre-create
// code, Create and creation code, then the room's creation code, then Room Start), leaving it
// (Room End, persistent instances carried to the next room, persistent rooms kept), and the
// frame's stages on it through the event passes. Main thread only.
#include <cstdint>
#include <vector>

#include "runner/loop/GameStep.h"

class CInstance;
class CRoomInstanceLists;

// -1 when no room is current.
int32_t Room_CurrentIndex();
int32_t Room_InstanceCount();  // active instances

// Enters room `index` as the current room; `startingGame` also sends Game Start. False when
// the room does not exist. When its instances' creation (and its creation code) added at
// least kRoomStartCollectObjects managed objects, everything is collected before its Room
// Start events.
bool Room_Start(int32_t index, bool startingGame = false);
constexpr int kRoomStartCollectObjects = 65536;
// Leaves the current room and enters `index`.
bool Room_Switch(int32_t index);
// Leaves the current room; no room is current afterwards. `endingGame` also sends Game End and
// the persistent instances' Clean Up, and frees every runtime room and carried instance.
void Room_End(bool endingGame = false);
// How many times a room was left: what is kept for one room's life compares it.
uint64_t Room_Ends();
// The first room of the room order, or -1.
int32_t Room_First();
bool Room_Exists(int32_t index);
const char* Room_GetName(int32_t index);
// Index of the first room of that name, or -1.
int32_t Room_FindByName(const char* name);
// The room after / before `index` in the room order, or -1.
int32_t Room_Next(int32_t index);
int32_t Room_Previous(int32_t index);
// Rooms made at run time (RoomAdd.cpp), named "__newroom<index>". Room_Add: an empty room of
// 640 x 480 at speed 30; Room_Duplicate: a copy with its own instance records (-1 when the
// source does not exist); Room_Assign: room `index` replaced by a copy of `source` (its own
// name kept; false unless both exist). A room being played keeps its runtime copy.
int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t index, int32_t source);
// The built-ins over them: room_add, room_duplicate, room_assign.
void Runner_RegisterRuntimeRoomFunctions();
// Points the physics built-ins at the current room's world and the game's collision pairs.
void Runner_InstallPhysics();
// Persistent instances waiting for the next room; freeing them drops their layer names too.
int32_t Room_CarriedCount();
void Room_FreeCarried();
// True when the runtime copy of room `index` exists (a persistent room that was left).
bool Room_HasRuntimeCopy(int32_t index);

// Saved games: the runtime room table (a slot is null when that room has no runtime copy).
int32_t Room_RuntimeRoomCount();
// One slot per room of the game at least, before the first room starts.
void Room_SizeRuntimeTable();
CRoomInstanceLists* Room_RuntimeRoom(int32_t index);
// Frees every runtime room, carried instance and instance without events and empties the
// object lists: no room is current afterwards.
void Room_FreeRunningGame();
// Shut-down: forgets the layers built from the game data, which the next game must not reuse.
void Room_FreeAssetLayers();
// `rooms` (owned from now on) becomes the emptied runtime room table, with slot `current`
// as the current room.
void Room_InstallRuntimeRooms(std::vector<CRoomInstanceLists*> rooms, int32_t current);

// Advances an instance's image index by its speed (scaled by its sprite's playback speed in
// the newer format) and sends Animation End when it wraps; true when it wrapped.
bool Instance_AdvanceImage(CInstance* i, bool newFormat, double gameSpeed);

// Room, instance, pre-create and game-end code run through code objects made at link time
// (one per code index they use), so byte code runs there too.
struct LoadedGameData;
void Room_PrepareCodeTable(const LoadedGameData& game);
void Room_RunCode(int32_t codeIndex, CInstance* self, CInstance* other);

// One stage of the frame on the current room (Game_DefaultStageRunner calls it).
void Room_RunStage(GameStage stage);
