/*
 * Builds the effect and bus objects that scripts hold and ties them to the engine's numbered
 * effects and buses. An effect struct keeps the parameter values and the ids of the engine
 * instances made from it; a change is brought into range, stored and passed on to those instances.
 * Putting an effect into a bus slot makes a new instance, and replacing it releases the old one.
 * Structs freed on the collector thread put their ids in queues, which AudioStructs_ReleaseQueued
 * empties later. One lock guards these queues and the registry of buses.
 */
#include "audio/AudioStructs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "audio/AudioEmitter.h"
#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GCOwnerStack.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "script/VariableNames.h"

namespace {

// Stands for "no upper limit" in the tables; an infinite value is still brought down to it.
constexpr float kMaxF = FLT_MAX;

// Each row gives name, minimum, maximum, default and whether the value is a whole number. A row's
// position is the parameter index used by SetParam and by the engine, so rows must not be
// reordered; bypass is index 0 in each table.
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
// The bands are effects of their own, so the equaliser itself has just the bypass switch.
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

// The table must be passed as an array, since sizeof on a pointer would give a wrong count, and
// the class name as a literal, since "Prototype" is pasted on to it.
#define KF_KIND(cls, table) {cls, cls "Prototype", table, int32_t(sizeof(table) / sizeof(table[0]))}
// The position in this array is the effect kind. kBandKinds and HasFrequencyRule use the same
// numbers, so a new entry in the middle would shift them.
const KindInfo kKinds[kAudioEffectKinds] = {
    KF_KIND("BitcrusherEffect", kBitcrusher), KF_KIND("DelayEffect", kDelay),     KF_KIND("GainEffect", kGain),
    KF_KIND("HPF2Effect", kHpf),              KF_KIND("LPF2Effect", kLpf),        KF_KIND("Reverb1Effect", kReverb),
    KF_KIND("TremoloEffect", kTremolo),       KF_KIND("PeakEQEffect", kPeak),     KF_KIND("HiShelfEffect", kHiShelf),
    KF_KIND("LoShelfEffect", kLoShelf),       KF_KIND("EQEffect", kEq),           KF_KIND("CompressorEffect", kCompressor)};
#undef KF_KIND

// The kind of each equaliser band, from low to high: HPF2, LoShelf, four PeakEQ, HiShelf, LPF2.
const int32_t kBandKinds[8] = {3, 9, 7, 7, 7, 7, 8, 4};

// True for the kinds whose parameter 1 is a frequency: the two cut filters, the peak and the two
// shelves.
bool HasFrequencyRule(int32_t kind) { return kind == 3 || kind == 4 || kind == 7 || kind == 8 || kind == 9; }

// State shared by the structs. The prototype pointers are filled in through SetupNativeClass, so
// objects of one kind share a prototype.
struct Globals {
  ZQObjectBase* effectPrototypes[kAudioEffectKinds] = {};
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

// A settings member: along the prototype chain, or the object's own only.
const RValue* SettingsMember(ZQObjectBase* o, const char* name, bool ownOnly) {
  const int32_t id = Code_Variable_FindMember(name);
  // A name with no variable id cannot be a member of an object, so it counts as absent, as does a
  // member that is there but unset. Callers then fall back to the default.
  if (id < 0 || !o) return nullptr;
  const RValue* v = ownOnly ? o->FindSlot(id) : o->FindMemberInChain(id);
  return v && RValue_GetKind(v) != VALUE_UNSET ? v : nullptr;
}

// A filter cannot work above half the output rate: 48000 Hz gives the fixed 20000, 22050 Hz gives
// 11025.
float FrequencyLimit() { return std::min(20000.0f, float(ZQAL_GetOutputSampleRate()) / 2.0f); }

void QueueOrRelease(std::vector<int32_t>& queue, const std::vector<int32_t>& ids, bool onCollectorThread,
                    void (*release)(int32_t)) {
  // Engine effects and buses must not be freed from the collector thread, so there the ids are
  // only noted down under the lock. Otherwise they are released right away.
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
  // The parameters start at 0, which some tables do not allow (q is at least 1), so whoever
  // creates the struct has to run SetParam over each index before using it.
  RegisterWithCollector();
  m_kind = kObjectKindAudioEffect;
  const std::span<const NativeClassMethod> members = AudioEffect_Members(kind);
  SetupNativeClass(&G().effectPrototypes[kind], kKinds[kind].className, kKinds[kind].prototypeName, members.data(),
                   int(members.size()));
}

bool AudioEffectStruct::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  // The bands are held in a plain array the collector does not know about. Without this push they
  // could be freed while the equaliser still points to them.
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
  // The ids are queued before the list is cleared, so they survive the struct and can be released
  // on the main thread.
  QueueOrRelease(G().queuedEffects, m_instances, true, ZQAL_EffectFree);
  m_instances.clear();
  ZQObjectBase::ThreadFree(list);
}

const EffectParamDesc* AudioEffectStruct::GetParamTable() const { return kKinds[m_effectKind].params; }

std::span<const EffectParamDesc> AudioEffect_Params(int32_t kind) { return {kKinds[kind].params, size_t(kKinds[kind].paramCount)}; }

// Takes a value already in range. The struct keeps the double, while running instances get it as a
// float.
void AudioEffectStruct::Store(int32_t index, double value) {
  m_params[size_t(index)] = value;
  for (int32_t id : m_instances) ZQAL_EffectSetParam(id, index, float(value));
}

void AudioEffectStruct::SetParam(int32_t index, float x) {
  if (index < 0 || index >= ParamCount()) return;
  if (index == 1 && HasFrequencyRule(m_effectKind)) {
    const float limit = FrequencyLimit();
    if (x > limit) x = limit;
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up at
    // the minimum.
    if (!(x > 10.0f)) x = 10.0f;
    Store(index, x);
    return;
  }
  const EffectParamDesc& d = GetParamTable()[index];
  if (x > d.maximum) x = d.maximum;
  if (!(x > d.minimum)) x = d.minimum;
  // Rounding down comes after clamping: a factor of 7.9 becomes 7. The limits of the whole-number
  // parameters are whole themselves, so the result stays in range.
  Store(index, d.integer ? std::floor(double(x)) : double(x));
}

// Each call makes another engine effect from the current values, so one struct can sit in several
// slots. A negative id means failure and is returned without being recorded.
int32_t AudioEffectStruct::CreateInstance() {
  const int32_t id = Audio_EffectCreate(m_effectKind, m_params.data(), ParamCount());
  if (id < 0) return id;
  m_instances.push_back(id);
  // An equaliser instance needs its own instance of each band, linked under the band's index; the
  // band structs record those ids themselves.
  if (m_effectKind == kAudioEffectEq)
    for (int32_t i = 0; i < 8; ++i)
      if (m_bands[i]) ZQAL_EffectSetSubEffect(id, i, m_bands[i]->CreateInstance());
  return id;
}

// An id that this struct did not make, or has already released, is ignored, so it cannot be freed
// twice through here.
void AudioEffectStruct::ReleaseInstance(int32_t id) {
  auto it = std::find(m_instances.begin(), m_instances.end(), id);
  if (it == m_instances.end()) return;
  m_instances.erase(it);
  ZQAL_EffectFree(id);
}

namespace {


AudioEffectStruct* CreateEq(ZQObjectBase* settings) {
  auto* eq = new AudioEffectStruct(kAudioEffectEq, 1);
  const RValue* bypass = SettingsMember(settings, "bypass", false);
  eq->SetParam(0, bypass ? float(RValueToReal(bypass)) : 0.0f);
  const bool none = settings == nullptr;
  // Start values of bands given no struct: {frequency, gain, gain without settings, q}; gain < 0 keeps it.
  const double starts[8][3] = {{10, -1, -1},  {200, 1, Audio_DbToLin(12)}, {500, 1, Audio_DbToLin(-24)}, {1000, 1, 1},
                               {2000, 1, 1}, {3000, 1, 1},         {5000, 1, Audio_DbToLin(18)},  {20000, -1, -1}};
  for (int32_t i = 0; i < 8; ++i) {
    // Bands are looked up on the settings object itself, while bypass above may also come from its
    // prototype chain. A band value that is not an object counts as not given.
    const RValue* given = SettingsMember(settings, kAudioEqBandNames[i], true);
    ZQObjectBase* bandSettings = given && RValue_GetKind(given) == VALUE_OBJECT ? given->m_pObj : nullptr;
    AudioEffectStruct* band = AudioEffectStruct_CreateByKind(kBandKinds[i], bandSettings);
    // The band was created with its table defaults, which are now replaced. With no settings at
    // all the 200 Hz shelf gets +12 dB, a gain of about 3.98; with settings that just leave this
    // band out it gets 1, which is flat.
    if (!bandSettings) {
      band->SetParam(1, float(starts[i][0]));
      if (i == 0 || i == 7)
        band->SetParam(2, 1.0f);  // q of the cut filters
      else
        band->SetParam(3, float(none ? starts[i][2] : starts[i][1]));
    }
    eq->m_bands[i] = band;
    // The equaliser is already registered with the collector, which has to be told of the
    // reference just stored.
    GC_WriteBarrier(eq, band);
  }
  return eq;
}

}  // namespace

// Gives null for an unknown kind. Null settings are allowed and leave the defaults; given values
// go through SetParam, so a delay time of 9 becomes 5.
AudioEffectStruct* AudioEffectStruct_CreateByKind(int32_t kind, ZQObjectBase* settings) {
  if (kind < 0 || kind >= kAudioEffectKinds) return nullptr;
  if (kind == kAudioEffectEq) return CreateEq(settings);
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
  // Wraps an engine bus that already exists under this id; none is created here.
  RegisterWithCollector();
  m_kind = kObjectKindAudioBus;
  const std::span<const NativeClassMethod> members = AudioBus_Members();
  SetupNativeClass(&G().busPrototype, "AudioBus", "AudioBusPrototype", members.data(), int(members.size()));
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
    // The entry goes before the engine bus does, so AudioBus_FindById cannot return this struct
    // once its bus is gone.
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
  // Takes the same lock again, which is not recursive: the block above has to end first, or this
  // thread would wait for itself.
  QueueOrRelease(G().queuedBuses, {m_busId}, true, FreeBus);
  ZQObjectBase::ThreadFree(list);
}

void AudioBusStruct::SetEffect(int32_t slot, AudioEffectStruct* effect) {
  if (slot < 0 || slot >= kAudioBusSlots) return;
  // The old instance is taken out of the slot before it is released, so the bus does not hold a
  // freed effect. It is released through the struct that made it, which also drops the id from its
  // list.
  const int32_t old = ZQAL_BusTakeEffect(m_busId, slot);
  if (old >= 0 && m_slots[slot]) m_slots[slot]->ReleaseInstance(old);
  m_slots[slot] = effect;
  // A null effect just empties the slot.
  if (!effect) return;
  GC_WriteBarrier(this, effect);
  ZQAL_BusSetEffect(m_busId, slot, effect->CreateInstance());
}

void AudioBus_CreateMain() {
  Globals& g = G();
  if (g.mainBus) return;
  g.mainBus = new AudioBusStruct(0);
  // The root keeps the main bus alive even when no script refers to it.
  GC_AddRoot(g.mainBus);
}

// Creates the main bus on first request while the engine runs; before that the result can be null.
AudioBusStruct* AudioBus_GetMain() {
  if (!G().mainBus && AudioEngine_IsRunning()) AudioBus_CreateMain();
  return G().mainBus;
}

AudioBusStruct* AudioBus_Create() {
  const int32_t id = Audio_BusCreate();
  if (id < 0) return nullptr;
  auto* bus = new AudioBusStruct(id);
  // The lock is needed because the collector thread may be erasing another bus from the registry
  // at this moment.
  std::lock_guard<std::mutex> hold(G().queueLock);
  G().registry[id] = bus;
  return bus;
}

// Finds buses made by AudioBus_Create. The main bus is not entered in the registry and is reached
// through AudioBus_GetMain.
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
    // The queues are swapped out under the lock and worked off without it, so the collector thread
    // does not wait while the engine frees things.
    buses.swap(g.queuedBuses);
    effects.swap(g.queuedEffects);
  }
  for (int32_t id : buses) FreeBus(id);
  for (int32_t id : effects) ZQAL_EffectFree(id);
}

void AudioStructs_EngineStopped() {
  Globals& g = G();
  std::lock_guard<std::mutex> hold(g.queueLock);
  // Scripts may still hold these structs, so they are marked with -1 instead of keeping the number
  // of a bus that is gone. Queued ids are dropped, since their engine objects went with the
  // engine.
  for (auto& [id, bus] : g.registry) bus->m_busId = -1;
  g.registry.clear();
  g.queuedBuses.clear();
  g.queuedEffects.clear();
}

void AudioStructs_Reset() {
  Globals& g = G();
  // The root has to be removed while the pointer is still known.
  if (g.mainBus) GC_RemoveRoot(g.mainBus);
  g.mainBus = nullptr;
  g.busPrototype = nullptr;
  for (ZQObjectBase*& p : g.effectPrototypes) p = nullptr;
  std::lock_guard<std::mutex> hold(g.queueLock);
  g.registry.clear();
  g.queuedBuses.clear();
  g.queuedEffects.clear();
}
