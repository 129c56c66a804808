// Resource built-ins over the time-line table: making and deleting time lines, their names and
// the moments scripts add, clear and read back.
#include "library/values/MethodValues.h"
#include "runner/events/Timeline.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "runtime/objects/ScriptObject.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

namespace {


// Shared by the built-ins that take a time line. The exists, name and delete functions need the
// index itself; the others go through TimeLineArg to get the object.
int32_t TimeLineIndexArg(const RValue* args, int i, bool quiet) {
  return ArgGetRef(args, i, kRefTimeline, TimeLine_Count(), nullptr, quiet);
}
// Can return null, so each caller tests the pointer before using it.
CTimeLine* TimeLineArg(const RValue* args) { return TimeLine_Find(TimeLineIndexArg(args, 0, false)); }

void F_TimeLineExists(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, TimeLine_Exists(TimeLineIndexArg(args, 0, true)) ? 1 : 0);
}

void F_TimeLineGetName(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const char* name = TimeLine_GetName(TimeLineIndexArg(args, 0, true));
  RValue_Destroy(&r);
  RValue_SetString(&r, name);
}

void F_TimeLineAdd(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_ResultRef(r, kRefTimeline, TimeLine_Add());
}

void F_TimeLineDelete(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t index = TimeLineIndexArg(args, 0, false);
  if (TimeLine_Delete(index)) {
    RValue_ResultReal(r, 1);
    return;
  }
  // The result is written before the error is reported, because reporting may not return.
  RValue_ResultReal(r, 0);
  ReportRuntimeError("Trying to delete non-existing timeline.");
}

void F_TimeLineMomentClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // The second argument is the step, not a position in the list of moments.
  if (CTimeLine* t = TimeLineArg(args)) t->DeleteMoment(ArgGetInt32(args, 1));
}

void F_TimeLineClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CTimeLine* t = TimeLineArg(args)) t->Clear();
}

void F_TimeLineMomentAdd(RValue&, CInstance*, CInstance*, int, RValue*) {
  DebugConsolePrintf("timeline_moment_add :: deprecated function\n");
}

// A moment holds one action: a step that already has one keeps it.
void F_TimeLineMomentAddScript(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CTimeLine* t = TimeLineArg(args);
  if (!t) return;
  const int32_t step = ArgGetInt32(args, 1);
  // The script may be given as a callable value, whose function index is looked up, or as a plain
  // number, which is used as it is.
  const int32_t script = JS_IsCallable(&args[2]) ? Method_GetFunctionIndex(args[2].m_pObj) : ArgGetInt32(args, 2);
  // A negative FindMoment means the step is free. Adding one script at step 30 and then another at
  // step 30 keeps the first, without an error.
  if (t->FindMoment(step) < 0) t->InsertMoment(step, script);
}

void F_TimeLineSize(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CTimeLine* t = TimeLineArg(args);
  // An unknown time line gives -1, which scripts can tell apart from 0 for an empty one.
  RValue_ResultReal(r, t ? t->GetCount() : -1);
}

void F_TimeLineMaxMoment(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CTimeLine* t = TimeLineArg(args);
  // Reads the time of the last entry, index 2 when there are three moments. That is the highest
  // step as long as the moments are stored in ascending order.
  RValue_ResultReal(r, t ? t->GetTime(t->GetCount() - 1) : -1);
}

}  // namespace

void Builtins_Register_Timelines() {
  Function_Add("timeline_exists", F_TimeLineExists, 1);
  Function_Add("timeline_get_name", F_TimeLineGetName, 1);
  Function_Add("timeline_add", F_TimeLineAdd, 0);
  Function_Add("timeline_delete", F_TimeLineDelete, 1);
  Function_Add("timeline_moment_clear", F_TimeLineMomentClear, 2);
  Function_Add("timeline_clear", F_TimeLineClear, 1);
  Function_Add("timeline_moment_add", F_TimeLineMomentAdd, 3);
  Function_Add("timeline_moment_add_script", F_TimeLineMomentAddScript, 3);
  Function_Add("timeline_size", F_TimeLineSize, 1);
  Function_Add("timeline_max_moment", F_TimeLineMaxMoment, 1);
}
