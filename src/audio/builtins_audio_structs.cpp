// The members of the audio structs as scripts read and write them: each effect kind's type,
// bypass and parameters (the equaliser's bands instead), and a bus's bypass, gain and effect
// slots. Writes go through the structs' setters, which clamp and reach the live effects.
#include <climits>
#include <span>
#include <vector>

#include "audio/AudioStructs.h"
#include "audio/AudioSystem.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "script/RuntimeError.h"

namespace {

// Stores an object pointer as the result, with null becoming undefined. It issues no write
// barrier, so a caller that stores into an array element must do that itself, as Bus_GetEffects
// does.
void ResultObject(RValue* r, ZQObjectBase* object) {
  RValue_Destroy(r);
  if (!object) {
    RValue_SetUndefined(r);
    return;
  }
  r->m_pObj = object;
  r->m_flags = 0;
  r->m_kind = VALUE_OBJECT;
}

// The element index of a member access; INT_MIN for the whole member.
int32_t AccessIndex(int argc, RValue** args, int valueArgs) {
  // valueArgs is the number of arguments before the index: 0 for a getter and 1 for a setter,
  // whose args[0] is the new value. A null entry there means the whole member was named.
  if (argc <= 0 || !args || !args[valueArgs]) return INT32_MIN;
  // The low 32 bits of the payload are taken without conversion, so 0xFFFFFFFF becomes index -1.
  return int32_t(uint32_t(args[valueArgs]->m_i64 & 0xFFFFFFFF));
}

double ToReal(const RValue* v) { return RValue_GetKind(v) == VALUE_REAL ? v->m_real : RValueToReal(v); }

// An unchecked downcast: a member function has to be listed only in the table of the struct type
// it names as T.
template <class T>
T* Self(CInstance* self) {
  return static_cast<T*>(reinterpret_cast<ZQObjectBase*>(self));
}

// ---------------------------------------------------------------- Effect members

RValue* Effect_GetType(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  RValue_Destroy(result);
  result->m_i64 = 0;
  result->m_i32 = Self<AudioEffectStruct>(self)->m_effectKind;
  result->m_flags = 0;
  result->m_kind = VALUE_INT32;
  return result;
}

RValue* Effect_GetBypass(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  RValue_Destroy(result);
  // Parameter 0 is the bypass switch for every kind, with any nonzero value meaning on.
  RValue_ResultBool(*result, Self<AudioEffectStruct>(self)->m_params[0] != 0.0);
  return result;
}

RValue* Effect_SetBypass(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  // Written through SetParam and not into m_params, so that the live effects follow. Without a
  // value argument nothing changes.
  if (argc > 0 && args && args[0]) Self<AudioEffectStruct>(self)->SetParam(0, RValueToBool(args[0]) ? 1.0f : 0.0f);
  return result;
}

template <int N>
RValue* Effect_GetParam(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  const AudioEffectStruct* e = Self<AudioEffectStruct>(self);
  RValue_Destroy(result);
  // An index past this kind's parameter count reads as 0 and never touches m_params.
  RValue_SetReal(result, N < e->ParamCount() ? e->m_params[N] : 0.0);
  return result;
}

template <int N>
RValue* Effect_SetParamMember(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (argc > 0 && args && args[0]) Self<AudioEffectStruct>(self)->SetParam(N, float(ToReal(args[0])));
  return result;
}

template <int N>
RValue* Effect_GetBand(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  // A band without an object reads as undefined.
  ResultObject(result, Self<AudioEffectStruct>(self)->m_bands[N]);
  return result;
}

using Getter = ScriptFunction;
// Entry 0 is null because bypass has its own pair of functions. It keeps the index equal to the
// parameter number, so params[i] goes with entry i, up to 6.
const Getter kParamGetters[7] = {nullptr, Effect_GetParam<1>, Effect_GetParam<2>, Effect_GetParam<3>,
                                 Effect_GetParam<4>, Effect_GetParam<5>, Effect_GetParam<6>};
const Getter kParamSetters[7] = {nullptr, Effect_SetParamMember<1>, Effect_SetParamMember<2>, Effect_SetParamMember<3>,
                                 Effect_SetParamMember<4>, Effect_SetParamMember<5>, Effect_SetParamMember<6>};
const Getter kBandGetters[8] = {Effect_GetBand<0>, Effect_GetBand<1>, Effect_GetBand<2>, Effect_GetBand<3>,
                                Effect_GetBand<4>, Effect_GetBand<5>, Effect_GetBand<6>, Effect_GetBand<7>};

// ---------------------------------------------------------------- Bus members

RValue* Bus_GetBypass(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  // Bypass and gain are read from the bus by its id, as parameters 0 and 1, not from a copy in the
  // struct.
  const float value = Audio_BusGetParam(Self<AudioBusStruct>(self)->GetBusId(), 0);
  RValue_Destroy(result);
  RValue_ResultBool(*result, value != 0.0f);
  return result;
}

RValue* Bus_SetBypass(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (argc > 0 && args && args[0])
    Audio_BusSetParam(Self<AudioBusStruct>(self)->GetBusId(), 0, RValueToBool(args[0]) ? 1.0f : 0.0f);
  return result;
}

RValue* Bus_GetGain(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  const float value = Audio_BusGetParam(Self<AudioBusStruct>(self)->GetBusId(), 1);
  RValue_Destroy(result);
  RValue_SetReal(result, value);
  return result;
}

RValue* Bus_SetGain(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (argc > 0 && args && args[0]) Audio_BusSetParam(Self<AudioBusStruct>(self)->GetBusId(), 1, float(ToReal(args[0])));
  return result;
}

constexpr char kBadIndex[] = "Invalid index %d for array of size %d.";

RValue* Bus_GetEffects(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  AudioBusStruct* bus = Self<AudioBusStruct>(self);
  const int32_t index = AccessIndex(argc, args, 0);
  if (index == INT32_MIN) {
    // Reading the whole member fills an array with the current effects. Changing an element of
    // that array does not go through SetEffect, so it leaves the bus as it is.
    RValue* out = RValue_ResultRealArray(*result, kAudioBusSlots);
    ZQObjectBase* owner = result->m_pArray ? result->m_pArray->m_pCollector : nullptr;
    for (int i = 0; i < kAudioBusSlots; ++i) {
      ResultObject(&out[i], bus->m_slots[i]);
      // ResultObject wrote the pointer straight into the array, so the collector has to be told
      // that the array now refers to this effect.
      if (owner && bus->m_slots[i]) GC_WriteBarrier(owner, bus->m_slots[i]);
    }
    return result;
  }
  if (index >= kAudioBusSlots) {
    ReportRuntimeError(kBadIndex, index, kAudioBusSlots);
    return result;
  }
  // A negative index reads as undefined without an error, while one at or past the slot count is
  // reported above.
  ResultObject(result, index < 0 ? nullptr : bus->m_slots[index]);
  return result;
}

RValue* Bus_SetEffects(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  AudioBusStruct* bus = Self<AudioBusStruct>(self);
  // args[0] holds the value being assigned, so the index is the argument after it.
  const int32_t index = AccessIndex(argc, args, 1);
  if (index == INT32_MIN) {
    ReportRuntimeError("Cannot overwrite Struct.AudioBus.effects - access elements by index.");
    return result;
  }
  if (index >= kAudioBusSlots) {
    ReportRuntimeError(kBadIndex, index, kAudioBusSlots);
    return result;
  }
  const RValue* value = args[0];
  const uint32_t kind = RValue_GetKind(value);
  // The tests run in this order so that m_pObj is read only for an object, and the cast below is
  // reached only for an audio effect.
  if (kind == VALUE_OBJECT && value->m_pObj && value->m_pObj->m_kind == kObjectKindAudioEffect) {
    if (index >= 0) bus->SetEffect(index, static_cast<AudioEffectStruct*>(value->m_pObj));
  } else if (kind == VALUE_UNDEFINED) {
    // Assigning undefined empties the slot. A negative index is ignored here, as it is for an
    // effect.
    if (index >= 0) bus->SetEffect(index, nullptr);
  } else {
    ReportRuntimeError("Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined.");
  }
  return result;
}

// Has static storage, so the span returned by AudioBus_Members stays valid.
const NativeClassMethod kBusMembers[] = {
    {"bypass", Bus_GetBypass, Bus_SetBypass},
    {"gain", Bus_GetGain, Bus_SetGain},
    {"effects", Bus_GetEffects, Bus_SetEffects},
};

}  // namespace

// The member table of a kind: type, bypass, then its parameters (or the EQ's bands).
std::span<const NativeClassMethod> AudioEffect_Members(int32_t kind) {
  // Each kind's table is built on first request and then kept. The returned span points into the
  // vector, so a table must not grow once handed out. The kind is used as an index unchecked and
  // has to be from 0 to kAudioEffectKinds - 1.
  static std::vector<NativeClassMethod> tables[kAudioEffectKinds];
  std::vector<NativeClassMethod>& t = tables[kind];
  // Type and bypass are added for every kind, so an empty table can only mean it has not been
  // built.
  if (t.empty()) {
    t.push_back({"type", Effect_GetType, nullptr});
    t.push_back({"bypass", Effect_GetBypass, Effect_SetBypass});
    if (kind == kAudioEffectEq) {
      // The bands have no setter: a script changes a band's own members but cannot replace the
      // band.
      for (int i = 0; i < 8; ++i) t.push_back({kAudioEqBandNames[i], kBandGetters[i], nullptr});
    } else {
      const std::span<const EffectParamDesc> params = AudioEffect_Params(kind);
      // Starts at 1 because parameter 0 is the bypass added above. The function tables have 7
      // entries, so a kind can have at most 6 further parameters.
      for (size_t i = 1; i < params.size(); ++i) t.push_back({params[i].name, kParamGetters[i], kParamSetters[i]});
    }
  }
  return t;
}

std::span<const NativeClassMethod> AudioBus_Members() { return kBusMembers; }
