// Script properties of curves, channels and points.
#include <cstdint>

#include "animation/AnimCurve.h"
#include "animation/SequencePropertyArgs.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/ValueGet.h"
#include "runtime/objects/ZQObject.h"
#include "script/RuntimeError.h"

namespace {

// Exposes the fields of curves, channels and points as script properties. Each class has a table
// of getter and setter pairs, which its bind function hands to SetupNativeClass along with a
// shared prototype slot. Accessors check their arguments, recover the native object with Self,
// then read a field or call the matching setter function. Array properties are replaced as a
// whole: CheckObjectArray validates the entries into a temporary buffer, the replace call consumes
// it, and the setter frees it.
ZQObjectBase* g_curvePrototype = nullptr;
ZQObjectBase* g_channelPrototype = nullptr;
ZQObjectBase* g_pointPrototype = nullptr;

// The pointer is first taken as ZQObjectBase and only then cast down, so the compiler applies any
// base offset. The kind is not tested, so an accessor must run only on an object of the class
// whose table lists it.
template <class T>
T* Self(CInstance* self) {
  return static_cast<T*>(reinterpret_cast<ZQObjectBase*>(self));
}

// Checks every element before anything changes; fills `out` (memory manager) on success.
template <class T>
bool CheckObjectArray(const RValue* value, int32_t kind, const char* message, T*** out, int32_t* count) {
  *out = nullptr;
  *count = 0;
  // A value that is not an array, or has no array behind it, fails without a report from here.
  if (RValue_GetKind(value) != VALUE_ARRAY || !value->m_pArray) return false;
  const RefArray* a = value->m_pArray;
  for (int32_t i = 0; i < a->m_length; ++i) {
    // The first bad entry ends the check, and its zero-based position goes into the message: a
    // wrong second element is reported as entry 1. Nothing has been allocated yet, so the caller
    // has nothing to free.
    const RValue* e = a->At(i);
    if (RValue_GetKind(e) != VALUE_OBJECT || !e->m_pObj || e->m_pObj->m_kind != kind) {
      ReportRuntimeError(message, i);
      return false;
    }
  }
  *count = a->m_length;
  // An empty array still succeeds, leaving the buffer null and the count 0, so the setter goes on
  // to replace the list with an empty one.
  if (a->m_length > 0) {
    *out = static_cast<T**>(MemAlloc(sizeof(T*) * static_cast<size_t>(a->m_length), __FILE__, __LINE__, true));
    // These casts rely on the loop above having checked every kind. Only pointers are copied; the
    // objects themselves are not duplicated.
    for (int32_t i = 0; i < a->m_length; ++i) (*out)[i] = static_cast<T*>(a->At(i)->m_pObj);
  }
  return true;
}

// ---------------------------------------------------------------- AnimationCurve

RValue* Curve_GetName(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  // Getters pass 0 to this check and setters pass 1. When it fails, result is handed back as it
  // came in.
  if (!SequenceProperty_CheckPlain(argc, args, 0)) return result;
  const char* name = Self<CAnimCurve>(self)->m_name;
  // A null name reads as an empty string, so scripts do not see a missing name as a different
  // type.
  RValue_SetString(result, name ? name : "");
  return result;
}

RValue* Curve_SetName(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  // args[0] is read only once the check has passed.
  if (SequenceProperty_CheckPlain(argc, args, 1)) AnimCurve_SetName(Self<CAnimCurve>(self), ValueGetString(args[0]));
  return result;
}

RValue* Curve_GetChannels(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  CAnimCurve* curve = Self<CAnimCurve>(self);
  // The cast reinterprets the whole pointer array instead of converting each element, so it holds
  // only while ZQObjectBase sits at the very start of CAnimCurveChannel.
  SequenceProperty_GetList(result, argc, args, reinterpret_cast<ZQObjectBase* const*>(curve->m_pChannels),
                           curve->m_channelCount);
  return result;
}

RValue* Curve_SetChannels(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckWholeWrite(argc, args, "channels")) return result;
  CAnimCurveChannel** channels;
  int32_t count;
  // One bad entry leaves the curve's current channels untouched, because the replace call is
  // reached only after the full array has passed.
  if (!CheckObjectArray(args[0], kObjectKindCurveChannel,
                        "Entry %d in array passed to channels property is not an animation curve channel", &channels,
                        &count))
    return result;
  // The buffer is freed right after this call, so AnimCurve_ReplaceChannels must not hold on to
  // the array pointer itself.
  AnimCurve_ReplaceChannels(Self<CAnimCurve>(self), channels, count);
  MemFree(channels);
  return result;
}

// ---------------------------------------------------------------- AnimationCurveChannel

RValue* Channel_GetName(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckPlain(argc, args, 0)) return result;
  const char* name = Self<CAnimCurveChannel>(self)->m_name;
  RValue_SetString(result, name ? name : "");
  return result;
}

RValue* Channel_SetName(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1))
    AnimCurveChannel_SetName(Self<CAnimCurveChannel>(self), ValueGetString(args[0]));
  return result;
}

RValue* Channel_GetType(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 0)) RValue_SetReal(result, Self<CAnimCurveChannel>(self)->m_type);
  return result;
}

RValue* Channel_SetType(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  // The script number is converted to a 32-bit integer before it is passed on; no range is checked
  // at this point.
  if (SequenceProperty_CheckPlain(argc, args, 1))
    AnimCurveChannel_SetType(Self<CAnimCurveChannel>(self), RValueToInt32(args[0]));
  return result;
}

RValue* Channel_GetIterations(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 0))
    RValue_SetReal(result, Self<CAnimCurveChannel>(self)->m_iterations);
  return result;
}

RValue* Channel_SetIterations(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1))
    AnimCurveChannel_SetIterations(Self<CAnimCurveChannel>(self), RValueToInt32(args[0]));
  return result;
}

RValue* Channel_GetPoints(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  CAnimCurveChannel* channel = Self<CAnimCurveChannel>(self);
  // As with a curve's channels, the array cast needs ZQObjectBase at the start of CCurvePoint.
  SequenceProperty_GetList(result, argc, args, reinterpret_cast<ZQObjectBase* const*>(channel->m_pPoints),
                           channel->m_pointCount);
  return result;
}

RValue* Channel_SetPoints(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (!SequenceProperty_CheckWholeWrite(argc, args, "points")) return result;
  CCurvePoint** points;
  int32_t count;
  // On success the temporary buffer belongs to this function, which must free it after the replace
  // call has read it.
  if (!CheckObjectArray(args[0], kObjectKindCurvePoint, "Entry %d in array passed to points property is not a point",
                        &points, &count))
    return result;
  AnimCurveChannel_ReplacePoints(Self<CAnimCurveChannel>(self), points, count);
  MemFree(points);
  return result;
}

// ---------------------------------------------------------------- CurvePoint

RValue* Point_GetX(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 0)) RValue_SetReal(result, Self<CCurvePoint>(self)->m_x);
  return result;
}

RValue* Point_SetX(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1)) CurvePoint_SetX(Self<CCurvePoint>(self), RValueToReal(args[0]));
  return result;
}

RValue* Point_GetValue(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  // The script property "value" is stored in m_y, while "posx" is stored in m_x.
  if (SequenceProperty_CheckPlain(argc, args, 0)) RValue_SetReal(result, Self<CCurvePoint>(self)->m_y);
  return result;
}

RValue* Point_SetValue(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (SequenceProperty_CheckPlain(argc, args, 1)) CurvePoint_SetValue(Self<CCurvePoint>(self), RValueToReal(args[0]));
  return result;
}

// Each row holds the script name, getter and setter. The row count is passed by hand in the bind
// functions below, so adding a row here means raising that number too.
const NativeClassMethod kCurveProperties[] = {
    {"name", Curve_GetName, Curve_SetName},
    {"channels", Curve_GetChannels, Curve_SetChannels},
};
const NativeClassMethod kChannelProperties[] = {
    {"name", Channel_GetName, Channel_SetName},
    {"type", Channel_GetType, Channel_SetType},
    {"iterations", Channel_GetIterations, Channel_SetIterations},
    {"points", Channel_GetPoints, Channel_SetPoints},
};
const NativeClassMethod kPointProperties[] = {
    {"posx", Point_GetX, Point_SetX},
    {"value", Point_GetValue, Point_SetValue},
};

}  // namespace

// The slot is passed by address, so all curves share one prototype pointer. The 2 is the number of
// rows in kCurveProperties.
void AnimCurve_BindScriptClass(CAnimCurve* curve) {
  curve->SetupNativeClass(&g_curvePrototype, "AnimationCurve", "AnimationCurvePrototype", kCurveProperties, 2);
}

// The 4 must match the rows in kChannelProperties.
void AnimCurveChannel_BindScriptClass(CAnimCurveChannel* channel) {
  channel->SetupNativeClass(&g_channelPrototype, "AnimationCurveChannel", "AnimationCurveChannelPrototype",
                            kChannelProperties, 4);
}

void CurvePoint_BindScriptClass(CCurvePoint* point) {
  point->SetupNativeClass(&g_pointPrototype, "CurvePoint", "CurvePointPrototype", kPointProperties, 2);
}

// Clears the three shared slots without deleting what they pointed to. The next bind of each class
// then passes a null slot again instead of an old pointer.
void AnimCurve_ForgetPrototypes() {
  g_curvePrototype = g_channelPrototype = g_pointPrototype = nullptr;
}
