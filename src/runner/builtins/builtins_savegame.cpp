// game_save, game_save_buffer, game_load, game_load_buffer.
#include "library/buffer/BufferTable.h"
#include "runner/saves/SaveGame.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"

namespace {

void F_GameSave(RValue&, CInstance*, CInstance*, int, RValue* args) { GameSave_ToFile(ArgGetString(args, 0)); }

// The buffer is resolved first, and a null one gives false without GameSave_ToBuffer being called.
void F_GameSaveBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  IBuffer* buffer = Buffer_Get(ArgGetInt32(args, 0));
  RValue_ResultBool(result, buffer != nullptr && GameSave_ToBuffer(buffer));
}

// Only queues the file; this built-in sets no result, so a script learns nothing here about
// whether the load works.
void F_GameLoad(RValue&, CInstance*, CInstance*, int, RValue* args) { GameLoad_QueueFile(ArgGetString(args, 0)); }

// Passes the buffer's index on without resolving it. The result tells whether the request was
// queued.
void F_GameLoadBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultBool(result, GameLoad_QueueBuffer(ArgGetInt32(args, 0)));
}

}  // namespace

void Runner_RegisterSaveGameFunctions() {
  Function_Add("game_save", F_GameSave, 1);
  Function_Add("game_save_buffer", F_GameSaveBuffer, 1);
  Function_Add("game_load", F_GameLoad, 1);
  Function_Add("game_load_buffer", F_GameLoadBuffer, 1);
}
