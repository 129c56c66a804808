// The game group's built-ins of the runner core.
#include "runner/CInstance.h"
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
// Restarting is a jump to the room that is already current, so it takes the same path as
// room_goto.
void F_RoomRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Room_Goto(Room_CurrentIndex()); }
void F_GameRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Game_Restart(); }

// The exit code is set before the end code runs. Called without an argument, game_end leaves
// whatever code was set earlier.
void F_GameEnd(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc > 0) Runner_SetExitCode(ArgGetInt32(args, 0));
  Game_RunEndCode();
}

constexpr uint32_t kRefInstance = 0x04000001;

// The optional fifth argument: a struct, or none after the error.
ZQObjectBase* VariablesArgument(int argc, RValue* args) {
  // A missing fifth argument is no error; the instance is then created with no variables struct.
  if (argc < 5) return nullptr;
  // An instance is an object value too, so the kind of the object has to be checked as well;
  // instances and null object pointers fall through to the error.
  if (RValue_GetKind(&args[4]) == VALUE_OBJECT && args[4].m_pObj && args[4].m_pObj->m_kind != OBJECT_KIND_INSTANCE)
    return args[4].m_pObj;
  ReportRuntimeError("argument 5 needs to be a struct");
  return nullptr;
}

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The result is preset to a reference with id -1, which remains when there are too few arguments
  // or no instance comes back.
  RValue_ResultRef(result, kRefInstance, -1);
  if (argc < 4) return;
  // The script passes x, y, depth, object; the creation call takes the object first, hence args 3,
  // 0, 1, 2.
  ZQObjectBase* variables = VariablesArgument(argc, args);
  CInstance* i = Instance_CreateDepth(ArgGetInt32(args, 3), ArgGetFloat(args, 0), ArgGetFloat(args, 1),
                                      ArgGetFloat(args, 2), nullptr, variables);
  if (i) RValue_ResultRef(result, kRefInstance, i->m_id);
}

void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The "no instance" result here is id -4, not the -1 of instance_create_depth.
  RValue_ResultRef(result, kRefInstance, -4);
  if (argc < 4) return;
  ZQObjectBase* variables = VariablesArgument(argc, args);
  const float x = ArgGetFloat(args, 0), y = ArgGetFloat(args, 1);
  const int32_t object = ArgGetInt32(args, 3);
  // The layer argument's kind picks the lookup: a string is a layer name, anything else is read as
  // a numeric layer id.
  CInstance* i = RValue_GetKind(&args[2]) == VALUE_STRING
                     ? Instance_CreateOnLayerName(object, x, y, ArgGetString(args, 2), nullptr, variables)
                     : Instance_CreateOnLayerId(object, x, y, ArgGetInt32(args, 2), nullptr, variables);
  if (i) RValue_ResultRef(result, kRefInstance, i->m_id);
}

}  // namespace

void Runner_RegisterGameFunctions() {
  Function_Add("instance_create_depth", F_InstanceCreateDepth, 4);
  Function_Add("instance_create_layer", F_InstanceCreateLayer, 4);
  Function_Add("room_goto", F_RoomGoto, 1);
  Function_Add("game_end", F_GameEnd, -1);
  Function_Add("room_goto_next", F_RoomGotoNext, 0);
  Function_Add("room_goto_previous", F_RoomGotoPrevious, 0);
  Function_Add("room_restart", F_RoomRestart, 0);
  Function_Add("game_restart", F_GameRestart, 0);
}
