// Time-source built-ins: each reads its arguments and calls one service of TimeSource.h.
#include <cstdint>

#include "animation/AnimationBuiltins.h"
#include "animation/TimeSource.h"
#include "runtime/ArgGet.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// Exposes time sources and delayed calls to scripts by reading the arguments and passing them to
// the timer services. Creating and reconfiguring share one layout of optional arguments, and the
// control calls take just an id. The simple getters go through SetRealOrUndefined, where -1 from a
// service means no value: the result is then left untouched, so undefined comes from the state it
// had on entry. Registration initialises the service before it adds the names.
void SetRealOrUndefined(RValue& result, double value) {
  if (value != -1) RValue_SetReal(&result, value);
}

// The initial values are the defaults for omitted arguments. The arguments pointer refers into the
// caller's argument list and is not a copy, so the struct must not outlive the call.
struct CreateOptions {
  const RValue* arguments = nullptr;
  int64_t repetitions = 1;
  int32_t expiry = kTimeSourceExpireAfter;
};

// Arguments 5 to 7 of time_source_create and time_source_reconfigure.
CreateOptions ReadOptions(int argc, RValue* args) {
  // Each option is tested by its own position: with six arguments, the list and the repetitions
  // are read and expiry keeps its default.
  CreateOptions o;
  if (argc >= 5) o.arguments = &args[4];
  if (argc >= 6) o.repetitions = ArgGetInt64(args, 5);
  if (argc >= 7) o.expiry = ArgGetInt32(args, 6);
  return o;
}

// Answers -1 until a source has been created, so a wrong argument count also returns -1.
void F_TimeSourceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1);
  int32_t parent = 0, units = 0;
  double period = 0;
  // These three are read before the count is checked, but only if they exist. A call with three
  // arguments therefore converts all of them and is then refused for lacking the callback.
  if (argc >= 3) {
    parent = ArgGetInt32(args, 0);
    period = ArgGetReal(args, 1);
    units = ArgGetInt32(args, 2);
  }
  if (argc < 4 || argc > 7) {
    ReportRuntimeError("time_source_create: 4-7 arguments are required");
    return;
  }
  CreateOptions o = ReadOptions(argc, args);
  // The callback is passed as the address of the raw value, without conversion here.
  RValue_SetReal(&result, TimeSource_Create(parent, period, units, &args[3], o.arguments, o.repetitions, o.expiry));
}

// Same layout as creation, with the id of an existing source in place of the parent. Left-out
// options are passed as defaults, not as the current settings: with four arguments the source
// receives 1 repetition even if it had more.
void F_TimeSourceReconfigure(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  int32_t id = 0, units = 0;
  double period = 0;
  if (argc >= 3) {
    id = ArgGetInt32(args, 0);
    period = ArgGetReal(args, 1);
    units = ArgGetInt32(args, 2);
  }
  if (argc < 4 || argc > 7) {
    ReportRuntimeError("time_source_reconfigure: 4-7 arguments are required");
    return;
  }
  CreateOptions o = ReadOptions(argc, args);
  TimeSource_Reconfigure(id, period, units, &args[3], o.arguments, o.repetitions, o.expiry);
}

void F_TimeSourceDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) return;
  const int32_t id = ArgGetInt32(args, 0);
  // The whole tree goes only if a second argument is present and true; with one argument the plain
  // destroy is used.
  if (argc > 1 && ArgGetBool(args, 1))
    TimeSource_DestroyTree(id);
  else
    TimeSource_Destroy(id);
}

// This and the next four handlers do not look at argc; they rely on being registered with a count
// of 1.
void F_TimeSourceStart(RValue&, CInstance*, CInstance*, int, RValue* args) { TimeSource_Start(ArgGetInt32(args, 0)); }
void F_TimeSourceStop(RValue&, CInstance*, CInstance*, int, RValue* args) { TimeSource_Stop(ArgGetInt32(args, 0)); }
void F_TimeSourcePause(RValue&, CInstance*, CInstance*, int, RValue* args) { TimeSource_Pause(ArgGetInt32(args, 0)); }
void F_TimeSourceResume(RValue&, CInstance*, CInstance*, int, RValue* args) {
  TimeSource_Resume(ArgGetInt32(args, 0));
}
void F_TimeSourceReset(RValue&, CInstance*, CInstance*, int, RValue* args) { TimeSource_Reset(ArgGetInt32(args, 0)); }

void F_TimeSourceGetPeriod(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SetRealOrUndefined(result, TimeSource_GetPeriod(ArgGetInt32(args, 0)));
}
void F_TimeSourceGetRepsCompleted(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The value -1 is exact in a double, so the marker survives the cast and is still recognised.
  SetRealOrUndefined(result, static_cast<double>(TimeSource_GetRepsCompleted(ArgGetInt32(args, 0))));
}
void F_TimeSourceGetRepsRemaining(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SetRealOrUndefined(result, static_cast<double>(TimeSource_GetRepsRemaining(ArgGetInt32(args, 0))));
}
void F_TimeSourceGetUnits(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SetRealOrUndefined(result, TimeSource_GetUnits(ArgGetInt32(args, 0)));
}
void F_TimeSourceGetTimeRemaining(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SetRealOrUndefined(result, TimeSource_GetTimeRemaining(ArgGetInt32(args, 0)));
}
void F_TimeSourceGetState(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SetRealOrUndefined(result, TimeSource_GetState(ArgGetInt32(args, 0)));
}
void F_TimeSourceGetParent(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  SetRealOrUndefined(result, TimeSource_GetParent(ArgGetInt32(args, 0)));
}

void F_TimeSourceGetChildren(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const cOwningArrayDelete<CConfigurableTimeSource*>* children = TimeSource_GetChildren(ArgGetInt32(args, 0));
  // No list leaves result untouched, while an existing list without entries gives an empty array,
  // so a script can tell the two apart.
  if (!children) return;
  RefArray* array = RefArray_Create();
  const int64_t n = children->Length();
  if (n > 0) {
    auto* elements =
        static_cast<RValue*>(MemAlloc(sizeof(RValue) * static_cast<size_t>(n), __FILE__, __LINE__, true));
    // The array holds ids, not objects: children with ids 5 and 9 give [5, 9]. The elements are
    // filled before the array receives its pointer and length.
    for (int64_t i = 0; i < n; ++i) RValue_SetReal(&elements[i], (*children)[i]->GetId());
    array->m_pElements = elements;
    array->m_length = static_cast<int32_t>(n);
  }
  result.m_pArray = array;
  result.m_flags = 0;
  result.m_kind = VALUE_ARRAY;
}

void F_TimeSourceExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const bool exists = TimeSource_Exists(ArgGetInt32(args, 0));
  // A boolean is stored as a real 1.0 or 0.0, and only the kind marks it as boolean.
  result.m_real = exists ? 1.0 : 0.0;
  result.m_flags = 0;
  result.m_kind = VALUE_BOOL;
}

// Registered under two names, one for each direction, so a single conversion serves both.
void F_TimeBpmConvert(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetReal(&result, Time_BpmConvert(ArgGetReal(args, 0)));
}

void F_CallLater(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1);
  // Fewer than three arguments name no timer: refuse rather than read past the list.
  if (argc < 3) {
    ReportRuntimeError("call_later: 3 or 4 arguments are required");
    return;
  }
  const double period = ArgGetReal(args, 0);
  const int32_t units = ArgGetInt32(args, 1);
  // The fourth argument is optional and defaults to a single call.
  const bool loop = argc > 3 ? ArgGetBool(args, 3) : false;
  // The callback sits at args[2], before the optional loop flag, and is passed by address like the
  // one of time_source_create.
  RValue_SetReal(&result, TimeSource_CreateCallLater(period, units, &args[2], loop));
}

void F_CallCancel(RValue&, CInstance*, CInstance*, int, RValue* args) { TimeSource_CancelCallLater(ArgGetInt32(args, 0)); }

}  // namespace

// The four entries with a count of -1 take a varying number of arguments, and their handlers test
// argc themselves. The others have a fixed count of 1 and read args[0] directly.
void Builtins_Register_TimeSources() {
  TimeSource_Init();
  Function_Add("time_source_create", F_TimeSourceCreate, -1);
  Function_Add("time_source_destroy", F_TimeSourceDestroy, -1);
  Function_Add("time_source_start", F_TimeSourceStart, 1);
  Function_Add("time_source_stop", F_TimeSourceStop, 1);
  Function_Add("time_source_pause", F_TimeSourcePause, 1);
  Function_Add("time_source_resume", F_TimeSourceResume, 1);
  Function_Add("time_source_reset", F_TimeSourceReset, 1);
  Function_Add("time_source_reconfigure", F_TimeSourceReconfigure, -1);
  Function_Add("time_source_get_period", F_TimeSourceGetPeriod, 1);
  Function_Add("time_source_get_reps_completed", F_TimeSourceGetRepsCompleted, 1);
  Function_Add("time_source_get_reps_remaining", F_TimeSourceGetRepsRemaining, 1);
  Function_Add("time_source_get_units", F_TimeSourceGetUnits, 1);
  Function_Add("time_source_get_time_remaining", F_TimeSourceGetTimeRemaining, 1);
  Function_Add("time_source_get_state", F_TimeSourceGetState, 1);
  Function_Add("time_source_get_parent", F_TimeSourceGetParent, 1);
  Function_Add("time_source_get_children", F_TimeSourceGetChildren, 1);
  Function_Add("time_source_exists", F_TimeSourceExists, 1);
  Function_Add("time_seconds_to_bpm", F_TimeBpmConvert, 1);
  Function_Add("time_bpm_to_seconds", F_TimeBpmConvert, 1);
  Function_Add("call_later", F_CallLater, -1);
  Function_Add("call_cancel", F_CallCancel, 1);
}
