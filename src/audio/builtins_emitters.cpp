// The emitter, listener, master-gain, listener-mask and falloff built-ins. A missing emitter is
// a runtime error the script can catch; listener indices other than 0 are ignored quietly.
#include <vector>

#include "audio/AudioEmitter.h"
#include "audio/AudioStructs.h"
#include "audio/AudioSystem.h"
#include "library/ds/CDS_Map.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// Create, free and exists do not ask this; they go straight to the Audio_ calls, which have to
// cope with disabled audio themselves.
bool Off() { return Audio_IsDisabled(); }

// Drops whatever the result slot held, then clears the 64-bit payload before writing the 32-bit
// one, so no half of an earlier value is left behind. The old value must be destroyed while its
// kind is still in place, which is why the kind is written last.
void ResultInt(RValue& r, int32_t v) {
  RValue_Destroy(&r);
  r.m_i64 = 0;
  r.m_i32 = v;
  r.m_flags = 0;
  r.m_kind = VALUE_INT32;
}

void Missing(int32_t index) { ReportRuntimeError("Audio emitter with index %d does not exist!\n", index); }

// Turns one return code into a script error; any other code is dropped without a message. The
// index is passed along just for the message text.
void Check(int32_t code, int32_t index) {
  if (code == kEmitterMissing) Missing(index);
}

void F_EmitterCreate(RValue& r, CInstance*, CInstance*, int, RValue*) { ResultInt(r, Audio_EmitterCreate()); }

void F_EmitterFree(RValue&, CInstance*, CInstance*, int, RValue* args) { Audio_EmitterFree(ArgGetInt32(args, 0)); }

void F_EmitterExists(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultBool(r, Audio_EmitterExists(ArgGetInt32(args, 0)));
}

// The library setter is a template argument, so position and velocity share this body: argument 0
// is the emitter, 1 to 3 are x, y and z. The index is kept in a local because the error message
// needs it after the call.
template <int32_t (*Set)(int32_t, float, float, float)>
void F_EmitterVector(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (Off()) return;
  const int32_t e = ArgGetInt32(args, 0);
  Check(Set(e, ArgGetFloat(args, 1), ArgGetFloat(args, 2), ArgGetFloat(args, 3)), e);
}

template <int32_t (*Set)(int32_t, float)>
void F_EmitterScalar(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (Off()) return;
  const int32_t e = ArgGetInt32(args, 0);
  Check(Set(e, ArgGetFloat(args, 1)), e);
}

void F_EmitterFalloff(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (Off()) return;
  const int32_t e = ArgGetInt32(args, 0);
  Check(ZQAL_EmitterSetFalloff(e, ArgGetFloat(args, 1), ArgGetFloat(args, 2), ArgGetFloat(args, 3)), e);
}

void F_EmitterSetMask(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (Off()) return;
  const int32_t e = ArgGetInt32(args, 0);
  // Read as unsigned so that a mask using bit 31 gets through: 2147483648 does not fit an int32_t,
  // but the cast keeps its bits and passes -2147483648.
  Check(ZQAL_EmitterSetListenerMask(e, int32_t(ArgGetUint32(args, 1))), e);
}

// One component of the position or velocity; 0 when missing.
template <int32_t (*Get)(int32_t, AudioVector&), int kComponent>
void F_EmitterComponent(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  // With audio off nothing writes to v, so the answer is AudioVector's own initial value; the
  // getters rely on that being zero.
  AudioVector v;
  if (!Off()) {
    const int32_t e = ArgGetInt32(args, 0);
    Check(Get(e, v), e);
  }
  RValue_ResultReal(r, kComponent == 0 ? v.x : kComponent == 1 ? v.y : v.z);
}

// kOff is the answer while audio is off: 0 for gain, 1 for pitch. It is an int converted below
// because C++ before C++20 takes no float as a template argument.
template <int32_t (*Get)(int32_t, float&), int kOff>
void F_EmitterGetScalar(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  float value = float(kOff);
  if (!Off()) {
    const int32_t e = ArgGetInt32(args, 0);
    Check(Get(e, value), e);
  }
  RValue_ResultReal(r, value);
}

void F_EmitterGetMask(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  // An emitter's mask reads 1 while audio is off, whereas F_GetDefaultMask answers 0 in the same
  // state. Scripts can see the difference, so keep the two apart.
  int32_t mask = 1;
  if (!Off()) {
    const int32_t e = ArgGetInt32(args, 0);
    Check(ZQAL_EmitterGetListenerMask(e, mask), e);
  }
  ResultInt(r, mask);
}

void F_FalloffSetModel(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (!Off()) ZQAL_SetFalloffModel(ArgGetInt32(args, 0));
}

// The listener setters write the record; the tick hands it to the library.
enum ListenerField { kPosition, kVelocity, kOrientation };

// Shared by both families of listener setters. first is the position in args of the first
// coordinate: 0 when the script gives no listener index, 1 when it does. Orientation takes six
// floats from there, look-at before up, so with first = 1 it reads arguments 1 to 6.
template <ListenerField kField>
void WriteListener(int32_t index, const RValue* args, int first) {
  if (Off() || index != 0) return;
  CAudioListener& l = Audio_Listener();
  auto vec = [&](int i) { return AudioVector{ArgGetFloat(args, i), ArgGetFloat(args, i + 1), ArgGetFloat(args, i + 2)}; };
  if (kField == kPosition) l.position = vec(first);
  if (kField == kVelocity) l.velocity = vec(first);
  if (kField == kOrientation) {
    l.lookAt = vec(first);
    l.up = vec(first + 3);
  }
  // Without this flag the new values would sit in the record unnoticed; the tick clears it once it
  // has passed them on.
  l.changed = true;
}

// The listener index is fixed at 0 here, so the coordinates start at argument 0.
template <ListenerField kField>
void F_ListenerZero(RValue&, CInstance*, CInstance*, int, RValue* args) {
  WriteListener<kField>(0, args, 0);
}

// Argument 0 is the listener index, which moves the coordinates up by one.
template <ListenerField kField>
void F_ListenerSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
  WriteListener<kField>(ArgGetInt32(args, 0), args, 1);
}

void F_ListenerGetData(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  float d[12];
  // Off() has to stay on the left: the short circuit keeps the library from being called while
  // audio is disabled. Any non-zero code gives -1 in place of a map index.
  if (Off() || ZQAL_ListenerGetData(ArgGetInt32(args, 0), d) != 0) {
    ResultInt(r, -1);
    return;
  }
  // Each entry is a key, a number and a string, with a null string marking a numeric entry. The
  // leading 12 must equal the number of entries. d is laid out as position, velocity, look-at and
  // up, three floats each, so up_x is d[9]. Each call makes a new map, and nothing here frees it.
  ResultInt(r, DsMap_CreateFromPairs(12, "x", double(d[0]), nullptr, "y", double(d[1]), nullptr, "z", double(d[2]), nullptr,
                                     "vx", double(d[3]), nullptr, "vy", double(d[4]), nullptr, "vz", double(d[5]), nullptr,
                                     "lookat_x", double(d[6]), nullptr, "lookat_y", double(d[7]), nullptr, "lookat_z",
                                     double(d[8]), nullptr, "up_x", double(d[9]), nullptr, "up_y", double(d[10]), nullptr,
                                     "up_z", double(d[11]), nullptr));
}

void F_GetListenerInfo(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const char* name = nullptr;
  int32_t mask = 0, index = 0;
  if (Off() || ZQAL_ListenerGetInfo(ArgGetInt32(args, 0), name, mask, index) != 0) {
    RValue_ResultReal(r, -1);
    return;
  }
  // Here "name" uses the string place and its 0.0 is a filler. The integers are converted to
  // double because the number place takes a double.
  RValue_ResultReal(r, DsMap_CreateFromPairs(3, "name", 0.0, name, "mask", double(mask), nullptr, "index", double(index), nullptr));
}

void F_GetListenerCount(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(r, Off() ? 0 : ZQAL_ListenerCount()); }

// The short form has no listener argument and addresses listener 0; F_SetMasterGain passes on
// whatever index the script gives.
void F_MasterGain(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (!Off()) ZQAL_SetMasterGain(0, ArgGetFloat(args, 0));
}

void F_SetMasterGain(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (!Off()) ZQAL_SetMasterGain(ArgGetInt32(args, 0), ArgGetFloat(args, 1));
}

void F_GetMasterGain(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, Off() ? 0.0 : ZQAL_GetMasterGain(ArgGetInt32(args, 0)));
}

void F_GetDefaultMask(RValue& r, CInstance*, CInstance*, int, RValue*) { ResultInt(r, Off() ? 0 : Audio_GetDefaultListenerMask()); }

void F_SetDefaultMask(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (!Off()) Audio_SetDefaultListenerMask(int32_t(ArgGetUint32(args, 0)));
}

// ---------------------------------------------------------------- Buses and effects

void ResultObject(RValue& r, ZQObjectBase* object) {
  // A null object becomes a null value rather than undefined, so a script can tell "no bus" from a
  // call that set no result. The pointer is stored as it is; no reference is counted here.
  RValue_Destroy(&r);
  if (!object) {
    r.m_pObj = nullptr;
    r.m_flags = 0;
    r.m_kind = VALUE_NULL;
    return;
  }
  r.m_pObj = object;
  r.m_flags = 0;
  r.m_kind = VALUE_OBJECT;
}

// An AudioBus struct argument; a type error and null for anything else.
AudioBusStruct* BusArg(const RValue* args, int i) {
  ZQObjectBase* o = ArgGetStruct(args, i);
  // The kind test is what makes the static_cast valid. Messages count arguments from 1, so a wrong
  // struct in args[1] is reported as argument 2.
  if (o && o->m_kind == kObjectKindAudioBus) return static_cast<AudioBusStruct*>(o);
  if (o) ReportRuntimeError("%s argument %d incorrect type (struct) expecting a Struct.AudioBus", ArgGet_CurrentName(), i + 1);
  return nullptr;
}

void F_EmitterBus(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (Off()) return;
  const int32_t e = ArgGetInt32(args, 0);
  AudioBusStruct* bus = BusArg(args, 1);
  // A bad bus argument ends the call before the emitter is looked up, so a script that gets both
  // wrong hears about the bus alone.
  if (!bus) return;
  Check(ZQAL_EmitterSetBus(e, bus->GetBusId()), e);
}

void F_EmitterGetBus(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t id = 0;
  if (!Off()) {
    const int32_t e = ArgGetInt32(args, 0);
    if (ZQAL_EmitterGetBus(e, id) == kEmitterMissing) {
      id = 0;
      Missing(e);
    }
  }
  // Id 0 is the main bus and also the value left when audio is off or the emitter is missing; all
  // three give null. Other ids go through the struct registry, which may also find nothing.
  ResultObject(r, id == 0 ? nullptr : AudioBus_FindById(id));
}

void F_BusCreate(RValue& r, CInstance*, CInstance*, int, RValue*) { ResultObject(r, Off() ? nullptr : AudioBus_Create()); }

void F_BusGetEmitters(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  // Audio off and a wrong argument both leave bus null, and the script still gets an array, an
  // empty one. With n = 0 the loop never touches out.
  AudioBusStruct* bus = Off() ? nullptr : BusArg(args, 0);
  const std::vector<int32_t> list = bus ? Audio_BusGetEmitters(bus->GetBusId()) : std::vector<int32_t>{};
  const int32_t n = int32_t(list.size());
  RValue* out = RValue_ResultRealArray(r, n);
  for (int32_t i = 0; i < n; ++i) RValue_SetReal(&out[i], list[size_t(i)]);
}

void F_BusClearEmitters(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (Off()) return;
  if (AudioBusStruct* bus = BusArg(args, 0)) Audio_BusClearEmitters(bus->GetBusId());
}

void F_EffectCreate(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  // This function is registered with a variable argument count, so it must check argc before
  // touching args[0]. The check precedes Off(), so the error appears with audio off too, and r is
  // left as the caller set it.
  if (argc < 1) {
    ReportRuntimeError("audio_effect_create requires at least 1 argument");
    return;
  }
  if (Off()) {
    ResultObject(r, nullptr);
    return;
  }
  const int32_t kind = ArgGetInt32(args, 0);
  // An explicit undefined counts as no settings, so it never reaches ArgGetStruct.
  ZQObjectBase* settings = argc >= 2 && RValue_GetKind(args + 1) != VALUE_UNDEFINED ? ArgGetStruct(args, 1) : nullptr;
  ResultObject(r, AudioEffectStruct_CreateByKind(kind, settings));
}

}  // namespace

// The last number is the argument count. Apart from audio_effect_create, the functions index args
// without looking at argc, so the count must cover the highest index read: audio_emitter_position
// reads args[0] to args[3] and registers 4.
void InitEmitterFunctions() {
  Function_Add("audio_emitter_create", F_EmitterCreate, 0);
  Function_Add("audio_emitter_free", F_EmitterFree, 1);
  Function_Add("audio_emitter_exists", F_EmitterExists, 1);
  Function_Add("audio_emitter_position", F_EmitterVector<ZQAL_EmitterSetPosition>, 4);
  Function_Add("audio_emitter_velocity", F_EmitterVector<ZQAL_EmitterSetVelocity>, 4);
  Function_Add("audio_emitter_falloff", F_EmitterFalloff, 4);
  Function_Add("audio_emitter_gain", F_EmitterScalar<ZQAL_EmitterSetGain>, 2);
  Function_Add("audio_emitter_pitch", F_EmitterScalar<ZQAL_EmitterSetPitch>, 2);
  Function_Add("audio_emitter_set_listener_mask", F_EmitterSetMask, 2);
  Function_Add("audio_emitter_get_x", F_EmitterComponent<ZQAL_EmitterGetPosition, 0>, 1);
  Function_Add("audio_emitter_get_y", F_EmitterComponent<ZQAL_EmitterGetPosition, 1>, 1);
  Function_Add("audio_emitter_get_z", F_EmitterComponent<ZQAL_EmitterGetPosition, 2>, 1);
  Function_Add("audio_emitter_get_vx", F_EmitterComponent<ZQAL_EmitterGetVelocity, 0>, 1);
  Function_Add("audio_emitter_get_vy", F_EmitterComponent<ZQAL_EmitterGetVelocity, 1>, 1);
  Function_Add("audio_emitter_get_vz", F_EmitterComponent<ZQAL_EmitterGetVelocity, 2>, 1);
  Function_Add("audio_emitter_get_gain", F_EmitterGetScalar<ZQAL_EmitterGetGain, 0>, 1);
  Function_Add("audio_emitter_get_pitch", F_EmitterGetScalar<ZQAL_EmitterGetPitch, 1>, 1);
  Function_Add("audio_emitter_get_listener_mask", F_EmitterGetMask, 1);
  Function_Add("audio_emitter_bus", F_EmitterBus, 2);
  Function_Add("audio_emitter_get_bus", F_EmitterGetBus, 1);
  Function_Add("audio_falloff_set_model", F_FalloffSetModel, 1);
  Function_Add("audio_listener_position", F_ListenerZero<kPosition>, 3);
  Function_Add("audio_listener_set_position", F_ListenerSet<kPosition>, 4);
  Function_Add("audio_listener_velocity", F_ListenerZero<kVelocity>, 3);
  Function_Add("audio_listener_set_velocity", F_ListenerSet<kVelocity>, 4);
  // Two vectors make six arguments; the form with a listener index takes seven.
  Function_Add("audio_listener_orientation", F_ListenerZero<kOrientation>, 6);
  Function_Add("audio_listener_set_orientation", F_ListenerSet<kOrientation>, 7);
  Function_Add("audio_listener_get_data", F_ListenerGetData, 1);
  Function_Add("audio_get_listener_info", F_GetListenerInfo, 1);
  Function_Add("audio_get_listener_count", F_GetListenerCount, 0);
  Function_Add("audio_master_gain", F_MasterGain, 1);
  Function_Add("audio_set_master_gain", F_SetMasterGain, 2);
  Function_Add("audio_get_master_gain", F_GetMasterGain, 1);
  Function_Add("audio_get_listener_mask", F_GetDefaultMask, 0);
  Function_Add("audio_set_listener_mask", F_SetDefaultMask, 1);
  Function_Add("audio_bus_create", F_BusCreate, 0);
  Function_Add("audio_bus_get_emitters", F_BusGetEmitters, 1);
  Function_Add("audio_bus_clear_emitters", F_BusClearEmitters, 1);
  Function_Add("audio_effect_create", F_EffectCreate, -1);
}
