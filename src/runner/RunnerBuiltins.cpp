// The game group's built-ins of the runner core.
#include "runner/CRoom.h"
#include "runner/CommandLine.h"
#include "runner/GameStep.h"
#include "runner/Runner.h"
#include "runner/RunCommands.h"
#include "runtime/ArgGet.h"
#include "runtime/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

void F_RoomGoto(RValue&, CInstance*, CInstance*, int, RValue* args) {
  Room_Goto(ArgGetInt32(args, 0));
}

void F_RoomGotoNext(RValue&, CInstance*, CInstance*, int, RValue*) { Room_GotoNext(); }
void F_RoomGotoPrevious(RValue&, CInstance*, CInstance*, int, RValue*) { Room_GotoPrevious(); }
void F_RoomRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Room_Goto(Room_CurrentIndex()); }
void F_GameRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Game_Restart(); }

void F_GameEnd(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc > 0) Runner_SetExitCode(ArgGetInt32(args, 0));
  Game_RunEndCode();
}

}  // namespace

void Runner_RegisterGameFunctions() {
  Function_Add("room_goto", F_RoomGoto, 1);
  Function_Add("game_end", F_GameEnd, -1);
  Function_Add("room_goto_next", F_RoomGotoNext, 0);
  Function_Add("room_goto_previous", F_RoomGotoPrevious, 0);
  Function_Add("room_restart", F_RoomRestart, 0);
  Function_Add("game_restart", F_GameRestart, 0);
}
