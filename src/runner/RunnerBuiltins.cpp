// The game group's built-ins of the runner core.
#include "runner/CRoom.h"
#include "runner/CommandLine.h"
#include "runner/GameStep.h"
#include "runner/Runner.h"
#include "runtime/ArgGet.h"
#include "runtime/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

void F_RoomGoto(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int32_t room = ArgGetInt32(args, 0);
  if (!Room_Exists(room)) {
    ReportRuntimeError("room_goto :: room index %d does not exist", room);
    return;
  }
  Game_SetPendingRoom(room);
}

void F_GameEnd(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc > 0) Runner_SetExitCode(ArgGetInt32(args, 0));
  Game_SetPendingRoom(-100);
}

}  // namespace

void Runner_RegisterGameFunctions() {
  Function_Add("room_goto", F_RoomGoto, 1);
  Function_Add("game_end", F_GameEnd, -1);
}
