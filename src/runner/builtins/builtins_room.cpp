// Rooms made by scripts: the built-ins read their arguments and call RoomAdd.cpp.
#include "runner/rooms/CRoom.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// Returns the new room as a plain number, not as a room reference.
void F_RoomAdd(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(r, Room_Add()); }

// The index is not checked here; whatever Room_Duplicate returns becomes the result.
void F_RoomDuplicate(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, Room_Duplicate(ArgGetInt32(args, 0)));
}

void F_RoomAssign(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const bool assigned = Room_Assign(ArgGetInt32(args, 0), ArgGetInt32(args, 1));
  // The result is set before the report, so it is already in place if reporting the failure does
  // not return.
  RValue_ResultBool(r, assigned);
  if (!assigned) ReportRuntimeError("Error assigning a room.");
}

}  // namespace

void Runner_RegisterRuntimeRoomFunctions() {
  Function_Add("room_add", F_RoomAdd, 0);
  Function_Add("room_duplicate", F_RoomDuplicate, 1);
  Function_Add("room_assign", F_RoomAssign, 2);
}
