// animcurve_* built-ins: each reads its arguments and calls into AnimCurve.h.
#include <cstring>

#include "animation/AnimCurve.h"
#include "animation/AnimationBuiltins.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {


// Gives scripts functions to look up, evaluate, create and destroy animation curves, and to make
// new channels and points. Handlers that take arguments check the count, turn a script value into
// a native pointer, then write the answer into result. Those that can fail store a fallback first,
// so a bare return leaves -1, or 0 for evaluation. Objects are accepted by kind, a null pointer
// counting as no match, while other values are resolved through the curve table.
// Builtins_Register_AnimCurves ties the script names to the handlers.
bool IsObjectOfKind(const RValue* v, int32_t kind) {
  return RValue_GetKind(v) == VALUE_OBJECT && v->m_pObj && v->m_pObj->m_kind == kind;
}

// The old value is released before its fields are overwritten, since writing over them directly
// would lose whatever it held. The pointer is stored with no null test, so callers must rule out
// null first.
void SetObject(RValue& result, ZQObjectBase* object) {
  RValue_Destroy(&result);
  result.m_pObj = object;
  result.m_flags = 0;
  result.m_kind = VALUE_OBJECT;
}

// A curve struct, or a curve reference or index into the table; null when none.
CAnimCurve* ArgGetAnimCurve(RValue* args, int i) {
  // A curve object is used directly, without asking whether the table lists it. animcurve_destroy
  // and animcurve_exists make that extra test themselves.
  if (IsObjectOfKind(&args[i], kObjectKindAnimCurve)) return static_cast<CAnimCurve*>(args[i].m_pObj);
  // Other objects, null ones included, stop here so they are not read as a reference or index.
  if (RValue_GetKind(&args[i]) == VALUE_OBJECT) return nullptr;
  return AnimCurveTable_Get(ArgGetRefChecked(args, i, kRefAnimCurve, AnimCurveTable_Exists, true));
}

// Case-sensitive linear search that skips empty slots and unnamed channels. With duplicate names
// the lowest index wins: for "x", "y", "y", looking up "y" gives 1. No match gives -1.
int32_t FindChannel(const CAnimCurve* curve, const char* name) {
  for (int32_t i = 0; i < curve->m_channelCount; ++i) {
    const CAnimCurveChannel* c = curve->m_pChannels[i];
    if (c && c->m_name && std::strcmp(c->m_name, name) == 0) return i;
  }
  return -1;
}

void F_AnimcurveGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1);
  if (argc != 1) {
    ReportRuntimeError("animcurve_get() - requires a curve ID");
    return;
  }
  CAnimCurve* curve = ArgGetAnimCurve(args, 0);
  if (!curve) {
    ReportRuntimeError("animcurve_get() - specified curve not valid");
    return;
  }
  SetObject(result, curve);
}

void F_AnimcurveGetChannel(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1);
  if (argc != 2) {
    ReportRuntimeError("animcurve_get_channel() - wrong number of arguments");
    return;
  }
  CAnimCurve* curve;
  // Objects are sorted out here rather than in ArgGetAnimCurve, so a wrong or null object gets its
  // own message. Other values are read as a plain table index.
  if (RValue_GetKind(&args[0]) == VALUE_OBJECT) {
    if (!IsObjectOfKind(&args[0], kObjectKindAnimCurve)) {
      ReportRuntimeError("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
      return;
    }
    curve = static_cast<CAnimCurve*>(args[0].m_pObj);
  } else {
    curve = AnimCurveTable_Get(ArgGetInt32(args, 0));
    if (!curve) return;
  }
  if (RValue_GetKind(&args[1]) == VALUE_STRING) {
    int32_t found = FindChannel(curve, ArgGetString(args, 1));
    // An unknown name is not an error: result keeps the -1 set at the top. A found slot cannot be
    // null, because FindChannel skips null channels.
    if (found >= 0) SetObject(result, curve->m_pChannels[found]);
    return;
  }
  int32_t index = ArgGetInt32(args, 1);
  // With 3 channels, indices 0 to 2 pass, while -1 and 3 are reported.
  if (index < 0 || index >= curve->m_channelCount) {
    ReportRuntimeError("animcurve_get_channel() - specified channel index out of range");
    return;
  }
  // A slot inside the range can still be empty, and SetObject needs a real object.
  if (!curve->m_pChannels[index]) {
    ReportRuntimeError("animcurve_get_channel() - specified channel is invalid");
    return;
  }
  SetObject(result, curve->m_pChannels[index]);
}

void F_AnimcurveGetChannelIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1);
  if (argc != 2) {
    ReportRuntimeError("animcurve_get_channel_index() - wrong number of arguments");
    return;
  }
  CAnimCurve* curve = ArgGetAnimCurve(args, 0);
  if (!curve) {
    ReportRuntimeError("animcurve_get_channel_index() - specified curve not valid");
    return;
  }
  if (RValue_GetKind(&args[1]) != VALUE_STRING) {
    ReportRuntimeError("animcurve_get_channel_index() - channel name must be a string");
    return;
  }
  // A name that is not found yields -1 with no error, the same number that the reported failures
  // leave behind.
  RValue_SetReal(&result, FindChannel(curve, ArgGetString(args, 1)));
}

void F_AnimcurveChannelEvaluate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, 0);
  if (argc != 2) {
    ReportRuntimeError("animcurvechannel_evaluate() - wrong number of arguments");
    return;
  }
  if (!IsObjectOfKind(&args[0], kObjectKindCurveChannel)) {
    ReportRuntimeError("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
    return;
  }
  float x = ArgGetFloat(args, 1);
  RValue_SetReal(&result, static_cast<CAnimCurveChannel*>(args[0].m_pObj)->Evaluate(x));
}

void F_AnimcurveCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetReal(&result, -1);
  CAnimCurve* curve = AnimCurveTable_Create();
  if (!curve) {
    ReportRuntimeError("animcurve_create() - could not create new curve");
    return;
  }
  SetObject(result, curve);
}

void F_AnimcurveDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1);
  if (argc != 1) ReportRuntimeError("animcurve_destroy() - requires a curve ID or object");
  if (argc < 1) return;
  CAnimCurve* curve = nullptr;
  if (RValue_GetKind(&args[0]) == VALUE_OBJECT) {
    if (IsObjectOfKind(&args[0], kObjectKindAnimCurve)) curve = static_cast<CAnimCurve*>(args[0].m_pObj);
  } else {
    curve = AnimCurveTable_Get(ArgGetRefChecked(args, 0, kRefAnimCurve, AnimCurveTable_Exists, true));
  }
  // The null test must come first. The table test then turns away a curve object that the table
  // does not hold, which the kind check alone would let through.
  if (!curve || !AnimCurveTable_Contains(curve)) {
    ReportRuntimeError("animcurve_destroy() - specified curve not valid");
    return;
  }
  // Curves flagged as coming from game data are refused, so only the others reach the destroy
  // call.
  if (curve->m_fromGameData) {
    ReportRuntimeError("animcurve_destroy() - can't delete a curve created in the IDE");
    return;
  }
  AnimCurveTable_Destroy(curve);
}

void F_AnimcurveExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1);
  if (argc != 1) {
    ReportRuntimeError("animcurve_exists() - requires an animcurve ID or struct");
    return;
  }
  bool exists;
  // An object of another kind, or a null one, answers 0 without an error. A curve object must also
  // be in the table to count as existing.
  if (RValue_GetKind(&args[0]) == VALUE_OBJECT)
    exists = IsObjectOfKind(&args[0], kObjectKindAnimCurve) &&
             AnimCurveTable_Contains(static_cast<CAnimCurve*>(args[0].m_pObj));
  else
    exists = AnimCurveTable_Exists(ArgGetRefChecked(args, 0, kRefAnimCurve, AnimCurveTable_Exists, true));
  RValue_SetReal(&result, exists ? 1 : 0);
}

void F_AnimcurveChannelNew(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // The channel starts outside any curve; a script attaches it by assigning an array to a curve's
  // channels property.
  SetObject(result, new CAnimCurveChannel());
}

void F_AnimcurvePointNew(RValue& result, CInstance*, CInstance*, int, RValue*) { SetObject(result, new CCurvePoint()); }

}  // namespace

// The last number is the argument count. Keep it in step with the argc test in the handler; the
// three entries with 0 ignore their arguments.
void Builtins_Register_AnimCurves() {
  Function_Add("animcurve_get", F_AnimcurveGet, 1);
  Function_Add("animcurve_get_channel", F_AnimcurveGetChannel, 2);
  Function_Add("animcurve_get_channel_index", F_AnimcurveGetChannelIndex, 2);
  Function_Add("animcurve_channel_evaluate", F_AnimcurveChannelEvaluate, 2);
  Function_Add("animcurve_create", F_AnimcurveCreate, 0);
  Function_Add("animcurve_destroy", F_AnimcurveDestroy, 1);
  Function_Add("animcurve_exists", F_AnimcurveExists, 1);
  Function_Add("animcurve_channel_new", F_AnimcurveChannelNew, 0);
  Function_Add("animcurve_point_new", F_AnimcurvePointNew, 0);
}
