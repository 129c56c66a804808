#pragma once
// Saved games: the whole running game (game globals, global variables, cameras, every runtime
// room with its views, layers and instances, the input state) written to a byte buffer, and
// a queued load that the next frame step applies. A load reads and checks the whole save
// before it changes anything. Main thread only.
#include <cstdint>

class IBuffer;

constexpr int32_t kSaveGameVersion = 852;

// Writes the game at the buffer's position; false when a write failed (a full buffer).
bool GameSave_ToBuffer(IBuffer* buffer);
// Writes the game to `name` in the save area; false when it could not be written.
bool GameSave_ToFile(const char* name);
// Queues the file (save area first, then the bundle) for the next frame step.
void GameLoad_QueueFile(const char* name);
// Queues buffer `index` of the buffer table; false when nothing was queued.
bool GameLoad_QueueBuffer(int32_t index);
bool GameLoad_IsQueued();
// Applies a queued load (the frame step, once delta_time is measured); true when a load was applied
// completely.
bool GameLoad_ProcessQueued();
// Reads the save at the buffer's position and applies it at once; false (nothing changed)
// when it is not a complete save of this game. Only between frames: a load replaces every
// instance, so no event may be running.
bool GameLoad_FromBuffer(IBuffer* buffer);
// Forgets a queued load (game end).
void GameLoad_ClearQueue();

// The camera list of the save, written and read by the camera module. `read` stages the
// list (null: refused, the load stops with nothing changed); `apply` puts a staged list in
// place and `discard` frees one. The defaults write an empty list and skip a list on read.
struct SaveGameCameraRecords {
  void (*write)(IBuffer* buffer);
  void* (*read)(IBuffer* buffer);
  void (*apply)(void* staged);
  void (*discard)(void* staged);
};
void SaveGame_SetCameraRecords(const SaveGameCameraRecords* records);  // null: the defaults

// The built-ins game_save, game_save_buffer, game_load, game_load_buffer.
void Runner_RegisterSaveGameFunctions();
