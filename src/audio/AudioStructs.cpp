#include "audio/AudioStructs.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "audio/AudioEmitter.h"
#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "runtime/ArrayAccess.h"
#include "runtime/Conversions.h"
#include "runtime/GCOwnerStack.h"
#include "runtime/GarbageCollector.h"
#include "runtime/RValue.h"
#include "script/RuntimeError.h"
#include "script/VariableNames.h"

namespace {

constexpr float kMaxF = FLT_MAX;
constexpr int32_t kEqKind = 10;
constexpr int32_t kKindCount = 12;

const EffectParamDesc kBitcrusher[] = {{"bypass", 0, 1, 0, true}, {"gain", 0, kMaxF, 1, false}, {"factor", 1, 100, 20, true},
                                       {"resolution", 2, 16, 8, true}, {"mix", 0, 1, 0.8f, false}};
const EffectParamDesc kDelay[] = {{"bypass", 0, 1, 0, true}, {"time", 0, 5, 0.2f, false}, {"feedback", 0, 1, 0.5f, false},
                                  {"mix", 0, 1, 0.35f, false}};
const EffectParamDesc kGain[] = {{"bypass", 0, 1, 0, true}, {"gain", 0, kMaxF, 0.5f, false}};
const EffectParamDesc kHpf[] = {{"bypass", 0, 1, 0, true}, {"cutoff", 10, 20000, 1500, false}, {"q", 1, 100, 1.5f, false}};
const EffectParamDesc kLpf[] = {{"bypass", 0, 1, 0, true}, {"cutoff", 10, 20000, 500, false}, {"q", 1, 100, 1.5f, false}};
const EffectParamDesc kReverb[] = {{"bypass", 0, 1, 0, true}, {"size", 0, 1, 0.7f, false}, {"damp", 0, 1, 0.1f, false},
                                   {"mix", 0, 1, 0.35f, false}};
const EffectParamDesc kTremolo[] = {{"bypass", 0, 1, 0, true}, {"rate", 0, 20, 5, false}, {"intensity", 0, 1, 1, false},
                                    {"offset", 0, 1, 0, false}, {"shape", 0, 4, 0, true}};
const EffectParamDesc kPeak[] = {{"bypass", 0, 1, 0, true}, {"freq", 10, 20000, 1500, false}, {"q", 1, 100, 1, false},
                                 {"gain", 0.000001f, kMaxF, 0.01f, false}};
const EffectParamDesc kHiShelf[] = {{"bypass", 0, 1, 0, true}, {"freq", 10, 20000, 5000, false}, {"q", 1, 100, 1, false},
                                    {"gain", 0.000001f, kMaxF, 0.01f, false}};
const EffectParamDesc kLoShelf[] = {{"bypass", 0, 1, 0, true}, {"freq", 10, 20000, 500, false}, {"q", 1, 100, 1, false},
                                    {"gain", 0.000001f, kMaxF, 0.01f, false}};
const EffectParamDesc kEq[] = {{"bypass", 0, 1, 0, true}};
const EffectParamDesc kCompressor[] = {{"bypass", 0, 1, 0, true},        {"ingain", 0, kMaxF, 1, false},
                                       {"threshold", 0.001f, 1, 0.125f, false}, {"ratio", 1, kMaxF, 4, false},
                                       {"attack", 0.001f, 0.1f, 0.05f, false},  {"release", 0.01f, 1, 0.25f, false},
                                       {"outgain", 0, kMaxF, 1, false}};

struct KindInfo {
  const char* className;
  const char* prototypeName;
  const EffectParamDesc* params;
  int32_t paramCount;
};

#define KF_KIND(cls, table) {cls, cls "Prototype", table, int32_t(sizeof(table) / sizeof(table[0]))}
const KindInfo kKinds[kKindCount] = {
    KF_KIND("BitcrusherEffect", kBitcrusher), KF_KIND("DelayEffect", kDelay),     KF_KIND("GainEffect", kGain),
    KF_KIND("HPF2Effect", kHpf),              KF_KIND("LPF2Effect", kLpf),        KF_KIND("Reverb1Effect", kReverb),
    KF_KIND("TremoloEffect", kTremolo),       KF_KIND("PeakEQEffect", kPeak),     KF_KIND("HiShelfEffect", kHiShelf),
    KF_KIND("LoShelfEffect", kLoShelf),       KF_KIND("EQEffect", kEq),           KF_KIND("CompressorEffect", kCompressor)};
#undef KF_KIND

const char* const kBandNames[8] = {"locut", "loshelf", "eq1", "eq2", "eq3", "eq4", "hishelf", "hicut"};
const int32_t kBandKinds[8] = {3, 9, 7, 7, 7, 7, 8, 4};

bool HasFrequencyRule(int32_t kind) { return kind == 3 || kind == 4 || kind == 7 || kind == 8 || kind == 9; }

struct Globals {
  ZQObjectBase* effectPrototypes[kKindCount] = {};
  ZQObjectBase* busPrototype = nullptr;
  AudioBusStruct* mainBus = nullptr;
  std::unordered_map<int32_t, AudioBusStruct*> registry;
  // Natives of structs the collector freed on its own thread.
  std::mutex queueLock;  // also guards the registry, which the collector thread edits
  std::vector<int32_t> queuedBuses;
  std::vector<int32_t> queuedEffects;
};

Globals& G() {
  static Globals g;
  return g;
}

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
  if (argc <= 0 || !args || !args[valueArgs]) return INT32_MIN;
  return int32_t(uint32_t(args[valueArgs]->m_i64 & 0xFFFFFFFF));
}

// A settings member: along the prototype chain, or the object's own only.
const RValue* SettingsMember(ZQObjectBase* o, const char* name, bool ownOnly) {
  const int32_t id = Code_Variable_FindMember(name);
  if (id < 0 || !o) return nullptr;
  const RValue* v = ownOnly ? o->FindSlot(id) : o->FindMemberInChain(id);
  return v && RValue_GetKind(v) != VALUE_UNSET ? v : nullptr;
}

double ToReal(const RValue* v) { return RValue_GetKind(v) == VALUE_REAL ? v->m_real : RValueToReal(v); }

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
  RValue_ResultBool(*result, Self<AudioEffectStruct>(self)->m_params[0] != 0.0);
  return result;
}

RValue* Effect_SetBypass(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  if (argc > 0 && args && args[0]) Self<AudioEffectStruct>(self)->SetParam(0, RValueToBool(args[0]) ? 1.0f : 0.0f);
  return result;
}

template <int N>
RValue* Effect_GetParam(CInstance* self, CInstance*, RValue* result, int, RValue**) {
  const AudioEffectStruct* e = Self<AudioEffectStruct>(self);
  RValue_Destroy(result);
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
  ResultObject(result, Self<AudioEffectStruct>(self)->m_bands[N]);
  return result;
}

using Getter = ScriptFunction;
const Getter kParamGetters[7] = {nullptr, Effect_GetParam<1>, Effect_GetParam<2>, Effect_GetParam<3>,
                                 Effect_GetParam<4>, Effect_GetParam<5>, Effect_GetParam<6>};
const Getter kParamSetters[7] = {nullptr, Effect_SetParamMember<1>, Effect_SetParamMember<2>, Effect_SetParamMember<3>,
                                 Effect_SetParamMember<4>, Effect_SetParamMember<5>, Effect_SetParamMember<6>};
const Getter kBandGetters[8] = {Effect_GetBand<0>, Effect_GetBand<1>, Effect_GetBand<2>, Effect_GetBand<3>,
                                Effect_GetBand<4>, Effect_GetBand<5>, Effect_GetBand<6>, Effect_GetBand<7>};

// The member table of a kind: type, bypass, then its parameters (or the EQ's bands).
const std::vector<NativeClassMethod>& MemberTable(int32_t kind) {
  static std::vector<NativeClassMethod> tables[kKindCount];
  std::vector<NativeClassMethod>& t = tables[kind];
  if (t.empty()) {
    t.push_back({"type", Effect_GetType, nullptr});
    t.push_back({"bypass", Effect_GetBypass, Effect_SetBypass});
    if (kind == kEqKind) {
      for (int i = 0; i < 8; ++i) t.push_back({kBandNames[i], kBandGetters[i], nullptr});
    } else {
      for (int i = 1; i < kKinds[kind].paramCount; ++i) t.push_back({kKinds[kind].params[i].name, kParamGetters[i], kParamSetters[i]});
    }
  }
  return t;
}

// ---------------------------------------------------------------- Bus members

RValue* Bus_GetBypass(CInstance* self, CInstance*, RValue* result, int, RValue**) {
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
    RValue* out = RValue_ResultRealArray(*result, kAudioBusSlots);
    ZQObjectBase* owner = result->m_pArray ? result->m_pArray->m_pCollector : nullptr;
    for (int i = 0; i < kAudioBusSlots; ++i) {
      ResultObject(&out[i], bus->m_slots[i]);
      if (owner && bus->m_slots[i]) GC_WriteBarrier(owner, bus->m_slots[i]);
    }
    return result;
  }
  if (index >= kAudioBusSlots) {
    ReportRuntimeError(kBadIndex, index, kAudioBusSlots);
    return result;
  }
  ResultObject(result, index < 0 ? nullptr : bus->m_slots[index]);
  return result;
}

RValue* Bus_SetEffects(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
  AudioBusStruct* bus = Self<AudioBusStruct>(self);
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
  if (kind == VALUE_OBJECT && value->m_pObj && value->m_pObj->m_kind == kObjectKindAudioEffect) {
    if (index >= 0) bus->SetEffect(index, static_cast<AudioEffectStruct*>(value->m_pObj));
  } else if (kind == VALUE_UNDEFINED) {
    if (index >= 0) bus->SetEffect(index, nullptr);
  } else {
    ReportRuntimeError("Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined.");
  }
  return result;
}

const NativeClassMethod kBusMembers[] = {
    {"bypass", Bus_GetBypass, Bus_SetBypass},
    {"gain", Bus_GetGain, Bus_SetGain},
    {"effects", Bus_GetEffects, Bus_SetEffects},
};

float FrequencyLimit() { return std::min(20000.0f, float(ZQAL_GetOutputSampleRate()) / 2.0f); }

void QueueOrRelease(std::vector<int32_t>& queue, const std::vector<int32_t>& ids, bool onCollectorThread,
                    void (*release)(int32_t)) {
  if (onCollectorThread) {
    std::lock_guard<std::mutex> hold(G().queueLock);
    queue.insert(queue.end(), ids.begin(), ids.end());
    return;
  }
  for (int32_t id : ids) release(id);
}

void FreeBus(int32_t id) { Audio_BusFree(id); }

}  // namespace

// ---------------------------------------------------------------- Effect structs

AudioEffectStruct::AudioEffectStruct(int32_t kind, int32_t paramCount)
    : ZQObjectBase(0, VALUE_UNSET), m_effectKind(kind), m_params(size_t(paramCount), 0.0) {
  RegisterWithCollector();
  m_kind = kObjectKindAudioEffect;
  const std::vector<NativeClassMethod>& members = MemberTable(kind);
  SetupNativeClass(&G().effectPrototypes[kind], kKinds[kind].className, kKinds[kind].prototypeName, members.data(),
                   int(members.size()));
}

bool AudioEffectStruct::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  for (AudioEffectStruct* band : m_bands)
    if (band) GC_MarkStackPush(band, false);
  return true;
}

void AudioEffectStruct::Free() {
  QueueOrRelease(G().queuedEffects, m_instances, false, ZQAL_EffectFree);
  m_instances.clear();
  ZQObjectBase::Free();
}

void AudioEffectStruct::ThreadFree(GCReleaseList* list) {
  QueueOrRelease(G().queuedEffects, m_instances, true, ZQAL_EffectFree);
  m_instances.clear();
  ZQObjectBase::ThreadFree(list);
}

const EffectParamDesc* AudioEffectStruct::GetParamTable() const { return kKinds[m_effectKind].params; }

void AudioEffectStruct::Store(int32_t index, double value) {
  m_params[size_t(index)] = value;
  for (int32_t id : m_instances) ZQAL_EffectSetParam(id, index, float(value));
}

void AudioEffectStruct::SetParam(int32_t index, float x) {
  if (index < 0 || index >= ParamCount()) return;
  if (index == 1 && HasFrequencyRule(m_effectKind)) {
    const float limit = FrequencyLimit();
    if (x > limit) x = limit;
    if (!(x > 10.0f)) x = 10.0f;
    Store(index, x);
    return;
  }
  const EffectParamDesc& d = GetParamTable()[index];
  if (x > d.maximum) x = d.maximum;
  if (!(x > d.minimum)) x = d.minimum;
  Store(index, d.integer ? std::floor(double(x)) : double(x));
}

int32_t AudioEffectStruct::CreateInstance() {
  const int32_t id = Audio_EffectCreate(m_effectKind, m_params.data(), ParamCount());
  if (id < 0) return id;
  m_instances.push_back(id);
  if (m_effectKind == kEqKind)
    for (int32_t i = 0; i < 8; ++i)
      if (m_bands[i]) ZQAL_EffectSetSubEffect(id, i, m_bands[i]->CreateInstance());
  return id;
}

void AudioEffectStruct::ReleaseInstance(int32_t id) {
  auto it = std::find(m_instances.begin(), m_instances.end(), id);
  if (it == m_instances.end()) return;
  m_instances.erase(it);
  ZQAL_EffectFree(id);
}

namespace {


AudioEffectStruct* CreateEq(ZQObjectBase* settings) {
  auto* eq = new AudioEffectStruct(kEqKind, 1);
  const RValue* bypass = SettingsMember(settings, "bypass", false);
  eq->SetParam(0, bypass ? float(RValueToReal(bypass)) : 0.0f);
  const bool none = settings == nullptr;
  // Start values of bands given no struct: {frequency, gain, gain without settings, q}; gain < 0 keeps it.
  const double starts[8][3] = {{10, -1, -1},  {200, 1, Audio_DbToLin(12)}, {500, 1, Audio_DbToLin(-24)}, {1000, 1, 1},
                               {2000, 1, 1}, {3000, 1, 1},         {5000, 1, Audio_DbToLin(18)},  {20000, -1, -1}};
  for (int32_t i = 0; i < 8; ++i) {
    const RValue* given = SettingsMember(settings, kBandNames[i], true);
    ZQObjectBase* bandSettings = given && RValue_GetKind(given) == VALUE_OBJECT ? given->m_pObj : nullptr;
    AudioEffectStruct* band = AudioEffectStruct_CreateByKind(kBandKinds[i], bandSettings);
    if (!bandSettings) {
      band->SetParam(1, float(starts[i][0]));
      if (i == 0 || i == 7)
        band->SetParam(2, 1.0f);  // q of the cut filters
      else
        band->SetParam(3, float(none ? starts[i][2] : starts[i][1]));
    }
    eq->m_bands[i] = band;
    GC_WriteBarrier(eq, band);
  }
  return eq;
}

}  // namespace

AudioEffectStruct* AudioEffectStruct_CreateByKind(int32_t kind, ZQObjectBase* settings) {
  if (kind < 0 || kind >= kKindCount) return nullptr;
  if (kind == kEqKind) return CreateEq(settings);
  const KindInfo& info = kKinds[kind];
  auto* effect = new AudioEffectStruct(kind, info.paramCount);
  for (int32_t i = 0; i < info.paramCount; ++i) {
    double value = info.params[i].defaultValue;
    if (const RValue* v = SettingsMember(settings, info.params[i].name, false)) value = RValueToReal(v);
    effect->SetParam(i, float(value));
  }
  return effect;
}

// ---------------------------------------------------------------- Bus structs

AudioBusStruct::AudioBusStruct(int32_t busId) : ZQObjectBase(0, VALUE_UNSET), m_busId(busId) {
  RegisterWithCollector();
  m_kind = kObjectKindAudioBus;
  SetupNativeClass(&G().busPrototype, "AudioBus", "AudioBusPrototype", kBusMembers, 3);
}

bool AudioBusStruct::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  for (AudioEffectStruct* e : m_slots)
    if (e) GC_MarkStackPush(e, false);
  return true;
}

void AudioBusStruct::Free() {
  {
    std::lock_guard<std::mutex> hold(G().queueLock);
    G().registry.erase(m_busId);
  }
  FreeBus(m_busId);
  ZQObjectBase::Free();
}

void AudioBusStruct::ThreadFree(GCReleaseList* list) {
  // The engine's buses belong to the main thread: the next audio tick removes this one.
  {
    std::lock_guard<std::mutex> hold(G().queueLock);
    G().registry.erase(m_busId);
  }
  QueueOrRelease(G().queuedBuses, {m_busId}, true, FreeBus);
  ZQObjectBase::ThreadFree(list);
}

void AudioBusStruct::SetEffect(int32_t slot, AudioEffectStruct* effect) {
  if (slot < 0 || slot >= kAudioBusSlots) return;
  const int32_t old = ZQAL_BusTakeEffect(m_busId, slot);
  if (old >= 0 && m_slots[slot]) m_slots[slot]->ReleaseInstance(old);
  m_slots[slot] = effect;
  if (!effect) return;
  GC_WriteBarrier(this, effect);
  ZQAL_BusSetEffect(m_busId, slot, effect->CreateInstance());
}

void AudioBus_CreateMain() {
  Globals& g = G();
  if (g.mainBus) return;
  g.mainBus = new AudioBusStruct(0);
  GC_AddRoot(g.mainBus);
}

AudioBusStruct* AudioBus_GetMain() {
  if (!G().mainBus && AudioEngine_IsRunning()) AudioBus_CreateMain();
  return G().mainBus;
}

AudioBusStruct* AudioBus_Create() {
  const int32_t id = Audio_BusCreate();
  if (id < 0) return nullptr;
  auto* bus = new AudioBusStruct(id);
  std::lock_guard<std::mutex> hold(G().queueLock);
  G().registry[id] = bus;
  return bus;
}

AudioBusStruct* AudioBus_FindById(int32_t id) {
  std::lock_guard<std::mutex> hold(G().queueLock);
  auto it = G().registry.find(id);
  return it == G().registry.end() ? nullptr : it->second;
}

void AudioStructs_ReleaseQueued() {
  Globals& g = G();
  std::vector<int32_t> buses, effects;
  {
    std::lock_guard<std::mutex> hold(g.queueLock);
    buses.swap(g.queuedBuses);
    effects.swap(g.queuedEffects);
  }
  for (int32_t id : buses) FreeBus(id);
  for (int32_t id : effects) ZQAL_EffectFree(id);
}

void AudioStructs_EngineStopped() {
  Globals& g = G();
  std::lock_guard<std::mutex> hold(g.queueLock);
  for (auto& [id, bus] : g.registry) bus->m_busId = -1;
  g.registry.clear();
  g.queuedBuses.clear();
  g.queuedEffects.clear();
}

void AudioStructs_Reset() {
  Globals& g = G();
  if (g.mainBus) GC_RemoveRoot(g.mainBus);
  g.mainBus = nullptr;
  g.busPrototype = nullptr;
  for (ZQObjectBase*& p : g.effectPrototypes) p = nullptr;
  std::lock_guard<std::mutex> hold(g.queueLock);
  g.registry.clear();
  g.queuedBuses.clear();
  g.queuedEffects.clear();
}
