/*
 * Holds the audio emitters, the one listener and the falloff model in a single static State, and
 * passes bus and effect calls on to the current bus graph. An emitter is a slot in a table,
 * addressed by index; freeing it clears its active flag, and a later create takes the slot again.
 * A playing voice joins through AudioEmitter_AttachVoice. Falloff, gain, pitch and mask changes
 * then reach its source at once, while position and velocity wait for AudioEmitter_Tick, which
 * also drops ended voices.
 */
#include "audio/AudioEmitter.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/al/AudioLib.h"
#include "audio/al/BusGraph.h"
#include "os/Mutex.h"

namespace {

constexpr float kDefaultRef = 100.0f;
constexpr float kDefaultMax = 100000.0f;

// Voices are kept by id: a voice record can be reused by another play while the emitter
// still lists it, and an id cannot be mistaken for the new voice.
class CAudioEmitter final : public IBusEmitter {
 public:
  AudioVector position, velocity;
  bool active = false;
  float falloffRef = kDefaultRef;
  float falloffMax = kDefaultMax;
  float falloffFactor = 1.0f;
  float gain = 1.0f;
  float pitch = 1.0f;
  int32_t listenerMask = 1;
  std::vector<int32_t> voices;  // 0 for a removed voice
  // Not owned. The graph sets it through EmitterStoreBus, and the bus in turn lists this emitter
  // by address.
  MixBus* bus = nullptr;

  MixBus* EmitterBus() const override { return bus; }
  void EmitterStoreBus(MixBus* b) override { bus = b; }
  // Counts list entries, removed ones included, so a caller walking the range must expect a source
  // of 0 from EmitterVoiceSource.
  int32_t EmitterVoiceCount() const override { return int32_t(voices.size()); }
  int32_t EmitterVoiceSource(int32_t i) const override;
};

struct State {
  // Held by pointer so that an emitter keeps its address when the table grows: the buses' lists
  // store that address.
  std::vector<std::unique_ptr<CAudioEmitter>> emitters;
  CAudioListener listener;
  int32_t defaultMask = 1;
  int32_t falloffModel = 0;
};

State& S() {
  static State state;
  return state;
}

// A voice in use that is not stopping, by id.
CAudioVoice* LiveVoice(int32_t id) { return id ? Audio_GetVoice(id) : nullptr; }

// The index is not checked and must be below EmitterVoiceCount. A removed, finished or stopping
// voice gives 0, as does one without a source.
int32_t CAudioEmitter::EmitterVoiceSource(int32_t i) const {
  const CAudioVoice* v = LiveVoice(voices[size_t(i)]);
  return v ? AudioEngine_SourceId(v->sourceIndex) : 0;
}

// Index -1 stands for no emitter and gives null without a message; other indices outside the table
// print a warning. A freed slot gives null silently, so callers need only test the pointer.
CAudioEmitter* Audio_GetEmitter(int32_t index) {
  State& s = S();
  if (index == -1) return nullptr;
  if (index < 0 || index >= int32_t(s.emitters.size())) {
    std::printf("Warning: Invalid audio emitter index (%d)\n", index);
    return nullptr;
  }
  CAudioEmitter* e = s.emitters[size_t(index)].get();
  return e->active ? e : nullptr;
}

// Runs f(voice, source) for each voice of the emitter that is in use, not stopping and has a source.
template <typename F>
void ForSourcedVoices(CAudioEmitter* e, F&& f) {
  for (int32_t id : e->voices) {
    CAudioVoice* v = LiveVoice(id);
    if (!v) continue;
    if (int32_t source = AudioEngine_SourceId(v->sourceIndex)) f(v, source);
  }
}

void AttachToMain(CAudioEmitter* e) {
  if (BusGraph* g = BusGraph_Current()) g->AttachEmitterToMain(e);
}

MixBus* FindBus(int32_t id) {
  BusGraph* g = BusGraph_Current();
  return g ? g->FindBus(id) : nullptr;
}

// The model number is the index into the table: 3 gives AL_LINEAR_DISTANCE. Model 0 maps to the
// constant 0, which turns distance attenuation off in OpenAL, so an unknown model has to be told
// apart by -1.
int32_t ModelConstant(int32_t model) {
  static const int32_t kConstants[9] = {0,
                                        AL_INVERSE_DISTANCE,
                                        AL_INVERSE_DISTANCE_CLAMPED,
                                        AL_LINEAR_DISTANCE,
                                        AL_LINEAR_DISTANCE_CLAMPED,
                                        AL_EXPONENT_DISTANCE,
                                        AL_EXPONENT_DISTANCE_CLAMPED,
                                        INVERSE_DISTANCE_CLAMPED_FADE,
                                        EXPONENT_DISTANCE_CLAMPED_FADE};
  return model >= 0 && model <= 8 ? kConstants[model] : -1;
}

// Runs f on an active emitter and returns 0. Otherwise f is not called, so the getters built on
// this leave their out parameter untouched when they return kEmitterMissing.
template <typename F>
int32_t WithEmitter(int32_t index, F&& f) {
  CAudioEmitter* e = Audio_GetEmitter(index);
  if (!e) return kEmitterMissing;
  f(e);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- Emitters

int32_t ZQAL_EmitterCreate() {
  State& s = S();
  // Takes the lowest free slot: with 0 and 2 active and 1 freed, the new emitter gets index 1. The
  // table grows only when every slot is active.
  int32_t index = 0;
  while (index < int32_t(s.emitters.size()) && s.emitters[size_t(index)]->active) ++index;
  if (index == int32_t(s.emitters.size())) s.emitters.push_back(std::make_unique<CAudioEmitter>());
  CAudioEmitter* e = s.emitters[size_t(index)].get();
  // The reset below writes into the same object, so the address the graph knows stays good. It
  // also empties the voice list, and the bus pointer would be lost if it were not saved here.
  MixBus* bus = e->bus;
  *e = CAudioEmitter();
  e->bus = bus;  // the graph still lists it under this bus until it moves
  e->listenerMask = s.defaultMask;
  AttachToMain(e);
  e->active = true;
  return index;
}

bool ZQAL_EmitterExists(int32_t index) {
  const State& s = S();
  return index >= 0 && index < int32_t(s.emitters.size()) && s.emitters[size_t(index)]->active;
}

// The count is of table slots, freed ones included, so it bounds the indices and does not tell how
// many emitters are active. With an empty table lastIndex becomes -1.
int32_t ZQAL_GetEmitterCount(int32_t* lastIndex, int32_t* tableSize) {
  const State& s = S();
  const int32_t count = int32_t(s.emitters.size());
  if (lastIndex) *lastIndex = count - 1;
  if (tableSize) *tableSize = int32_t(s.emitters.capacity());
  return count;
}

int32_t ZQAL_EmitterFree(int32_t index) {
  return WithEmitter(index, [](CAudioEmitter* e) {
    // The ids are collected first so that no voice is stopped during the walk over the emitter's
    // list.
    std::vector<int32_t> ids;
    ForSourcedVoices(e, [&](CAudioVoice* v, int32_t) { ids.push_back(v->voiceId); });
    for (int32_t id : ids) ZQAL_Stop(id);
    // Back to the main bus before the slot is marked free, so that a freed emitter is not left
    // listed under a bus it used. The slot itself stays, which keeps the other indices valid.
    AttachToMain(e);
    e->active = false;
  });
}

// Only stored; the sources receive it at the next AudioEmitter_Tick.
int32_t ZQAL_EmitterSetPosition(int32_t index, float x, float y, float z) {
  return WithEmitter(index, [&](CAudioEmitter* e) { e->position = {x, y, z}; });
}

int32_t ZQAL_EmitterSetVelocity(int32_t index, float x, float y, float z) {
  return WithEmitter(index, [&](CAudioEmitter* e) { e->velocity = {x, y, z}; });
}

int32_t ZQAL_EmitterSetFalloff(int32_t index, float reference, float maximum, float factor) {
  return WithEmitter(index, [&](CAudioEmitter* e) {
    e->falloffRef = reference;
    e->falloffMax = maximum;
    e->falloffFactor = factor;
    // Voices already playing are updated here. Later ones get the stored values from
    // AudioEmitter_AttachVoice.
    ForSourcedVoices(e, [&](CAudioVoice*, int32_t source) {
      alSourcef(source, AL_REFERENCE_DISTANCE, reference);
      alSourcef(source, AL_MAX_DISTANCE, maximum);
      alSourcef(source, AL_ROLLOFF_FACTOR, factor);
    });
  });
}

int32_t ZQAL_EmitterSetGain(int32_t index, float gain) {
  return WithEmitter(index, [&](CAudioEmitter* e) {
    // Negative gains become 0, and so does NaN, since std::max keeps its first argument when the
    // comparison fails. The store comes before the loop, so AudioEmitter_Gain already gives the
    // new value while the sources are updated.
    e->gain = std::max(0.0f, gain);
    ForSourcedVoices(e, [](CAudioVoice* v, int32_t source) { alSourcef(source, AL_GAIN, AudioEngine_EffectiveGain(v)); });
  });
}

int32_t ZQAL_EmitterSetPitch(int32_t index, float pitch) {
  return WithEmitter(index, [&](CAudioEmitter* e) {
    e->pitch = std::max(0.0f, pitch);
    ForSourcedVoices(e, [](CAudioVoice* v, int32_t source) { alSourcef(source, AL_PITCH, AudioEngine_EffectivePitch(v)); });
  });
}

int32_t ZQAL_EmitterSetListenerMask(int32_t index, int32_t mask) {
  return WithEmitter(index, [&](CAudioEmitter* e) {
    e->listenerMask = mask;
    ForSourcedVoices(e, [&](CAudioVoice* v, int32_t source) {
      // Written to the voice record as well as the source, so that the two agree.
      v->listenerMask = mask;
      SetSourcePlayMask(source, mask);
    });
  });
}

int32_t ZQAL_EmitterGetPosition(int32_t index, AudioVector& out) {
  return WithEmitter(index, [&](CAudioEmitter* e) { out = e->position; });
}
int32_t ZQAL_EmitterGetVelocity(int32_t index, AudioVector& out) {
  return WithEmitter(index, [&](CAudioEmitter* e) { out = e->velocity; });
}
int32_t ZQAL_EmitterGetGain(int32_t index, float& out) {
  return WithEmitter(index, [&](CAudioEmitter* e) { out = e->gain; });
}
int32_t ZQAL_EmitterGetPitch(int32_t index, float& out) {
  return WithEmitter(index, [&](CAudioEmitter* e) { out = e->pitch; });
}
int32_t ZQAL_EmitterGetListenerMask(int32_t index, int32_t& out) {
  return WithEmitter(index, [&](CAudioEmitter* e) { out = e->listenerMask; });
}
int32_t ZQAL_EmitterGetBus(int32_t index, int32_t& outId) {
  // An emitter without a bus reports 0, the same id that ZQAL_BusFree refuses to free.
  return WithEmitter(index, [&](CAudioEmitter* e) { outId = e->bus ? e->bus->id : 0; });
}

int32_t ZQAL_EmitterSetBus(int32_t index, int32_t busId) {
  CAudioEmitter* e = Audio_GetEmitter(index);
  MixBus* bus = FindBus(busId);
  // A bus can only be found through a current graph, so the graph pointer needs no test of its own
  // below.
  if (!e || !bus) return kEmitterMissing;
  BusGraph_Current()->AttachEmitter(e, bus);
  return 0;
}

// Adds the voice to the emitter, records the emitter's index in it and fills `out` with the
// settings to start the source with. On false neither the voice nor `out` has been changed.
bool AudioEmitter_AttachVoice(int32_t index, CAudioVoice* voice, AudioEmitterPlay& out) {
  CAudioEmitter* e = Audio_GetEmitter(index);
  if (!e) return false;
  // Reuses the first entry whose voice is gone: in {5, 0, 9} with 5 live, the new id replaces the
  // 0. This keeps the list from growing with every play.
  auto slot = std::find_if(e->voices.begin(), e->voices.end(), [](int32_t id) { return !LiveVoice(id); });
  if (slot != e->voices.end())
    *slot = voice->voiceId;
  else
    e->voices.push_back(voice->voiceId);
  voice->emitter = index;
  out = {e->position, e->velocity, e->falloffRef, e->falloffMax, e->falloffFactor, e->bus};
  return true;
}

float AudioEmitter_Gain(const CAudioVoice* v) {
  const State& s = S();
  // A voice without an emitter carries -1 and gets the neutral factor 1.
  if (v->emitter < 0 || v->emitter >= int32_t(s.emitters.size())) return 1.0f;
  return s.emitters[size_t(v->emitter)]->gain;
}

float AudioEmitter_Pitch(const CAudioVoice* v) {
  const State& s = S();
  if (v->emitter < 0 || v->emitter >= int32_t(s.emitters.size())) return 1.0f;
  return s.emitters[size_t(v->emitter)]->pitch;
}

void AudioEmitter_Tick(bool haveOutput) {
  for (auto& e : S().emitters) {
    if (!e->active) continue;
    for (int32_t& id : e->voices) {
      CAudioVoice* v = LiveVoice(id);
      if (!v || v->emitter < 0) {
        // Cleared in place and not erased, since the loop is walking this list;
        // AudioEmitter_AttachVoice fills the entry again.
        id = 0;
        continue;
      }
      const int32_t source = AudioEngine_SourceId(v->sourceIndex);
      // A voice without a source keeps this value, so unless it is streamed it counts as ended
      // below.
      int32_t state = AL_INITIAL;
      if (source) alGetSourcei(source, AL_SOURCE_STATE, &state);
      // Streamed voices are left out because a source also stops when its buffer queue runs dry,
      // which does not mean that the sound is over.
      if (!v->streamed && state != AL_PLAYING && state != AL_PAUSED) {
        // Its sound ended: the voice goes back to the pool and leaves the list.
        v->inUse = false;
        v->stopping = 0;
        v->wasStopped = false;
        v->emitter = -1;
        id = 0;
        continue;
      }
      if (source) {
        // Reading the error clears it, so the check after the two calls does not report a failure
        // from before them.
        alGetError();
        alSource3f(source, AL_POSITION, e->position.x, e->position.y, e->position.z);
        alSource3f(source, AL_VELOCITY, e->velocity.x, e->velocity.y, e->velocity.z);
        if (const int32_t error = alGetError(); error != AL_NO_ERROR)
          std::printf("Error updating audio emitter %d\n", error);
      }
    }
  }
  if (haveOutput) ZQAL_ApplyListener();
}

void AudioEmitter_Reset() {
  State& s = S();
  // A destroyed bus hands its emitters to the main bus, so each emitter's bus is still live.
  if (BusGraph_Current()) {
    // The emitters are about to be destroyed, and a bus that still listed one would hold a
    // dangling pointer. The graph's lock is held while the lists are edited.
    MutexLock hold(BusGraph_Lock());
    for (auto& e : s.emitters)
      if (MixBus* b = e->bus) b->emitters.erase(std::remove(b->emitters.begin(), b->emitters.end(), e.get()), b->emitters.end());
  }
  // Also puts the listener, the default mask and the falloff model back to their defaults. No
  // OpenAL call is made here.
  s = State();
}

int32_t Audio_GetDefaultListenerMask() { return S().defaultMask; }
void Audio_SetDefaultListenerMask(int32_t mask) { S().defaultMask = mask; }

// ---------------------------------------------------------------- The listener

CAudioListener& Audio_Listener() { return S().listener; }

int32_t ZQAL_ListenerCount() { return 1; }

// Fills four vectors of three floats: position in 0 to 2, velocity in 3 to 5, lookAt in 6 to 8 and
// up in 9 to 11. An index other than 0 returns 1 and writes nothing.
int32_t ZQAL_ListenerGetData(int32_t index, float out[12]) {
  if (index != 0) return 1;
  const CAudioListener& l = S().listener;
  const AudioVector* parts[4] = {&l.position, &l.velocity, &l.lookAt, &l.up};
  for (int i = 0; i < 4; ++i) {
    out[i * 3] = parts[i]->x;
    out[i * 3 + 1] = parts[i]->y;
    out[i * 3 + 2] = parts[i]->z;
  }
  return 0;
}

int32_t ZQAL_ListenerGetInfo(int32_t index, const char*& name, int32_t& mask, int32_t& outIndex) {
  if (index != 0) return 1;
  name = "default";
  mask = 1 << index;
  outIndex = index;
  return 0;
}

float ZQAL_GetMasterGain(int32_t index) { return index == 0 ? S().listener.gain : 0.0f; }

void ZQAL_SetMasterGain(int32_t index, float gain) {
  if (index != 0) return;
  CAudioListener& l = S().listener;
  l.gain = std::max(0.0f, gain);
  // Gain is sent at once, unlike position, velocity and orientation, which ZQAL_ApplyListener
  // sends.
  alListenerf(AL_GAIN, l.gain);
}

void ZQAL_ApplyListener() {
  CAudioListener& l = S().listener;
  alListener3f(AL_POSITION, l.position.x, l.position.y, l.position.z);
  if (int32_t code = alGetError()) std::printf("Error setting listener position %d\n", code);
  alListener3f(AL_VELOCITY, l.velocity.x, l.velocity.y, l.velocity.z);
  if (int32_t code = alGetError()) std::printf("Error setting listener velocity %d\n", code);
  // OpenAL takes the orientation as one array of six floats, the forward vector first and then up.
  const float orientation[6] = {l.lookAt.x, l.lookAt.y, l.lookAt.z, l.up.x, l.up.y, l.up.z};
  alListenerfv(AL_ORIENTATION, orientation);
  if (int32_t code = alGetError()) std::printf("Error setting listener orientation %d\n", code);
  l.changed = false;
}

// ---------------------------------------------------------------- Falloff

void ZQAL_SetFalloffModel(int32_t model) {
  S().falloffModel = model;
  const int32_t constant = ModelConstant(model);
  if (constant < 0) {
    std::printf("Attempting to set audio falloff to unknown model\n");
    return;
  }
  alDistanceModel(constant);
}

int32_t ZQAL_GetFalloffModel() { return S().falloffModel; }

// Looks up the model last given to ZQAL_SetFalloffModel; a number outside 0 to 8 gives -1 and a
// message.
int32_t ZQAL_GetFalloffConstant() {
  const int32_t constant = ModelConstant(S().falloffModel);
  if (constant < 0) std::printf("Audio falloff is an unknown model\n");
  return constant;
}

// ---------------------------------------------------------------- Buses

int32_t ZQAL_BusCreate() {
  BusGraph* g = BusGraph_Current();
  return g ? g->CreateBus() : -1;
}

void ZQAL_BusFree(int32_t id) {
  if (id == 0) return;
  if (MixBus* bus = FindBus(id)) BusGraph_Current()->DestroyBus(bus);
}

void ZQAL_BusClearEmitters(int32_t id) {
  MixBus* bus = FindBus(id);
  // Emitters on the main bus are already where this would move them.
  if (!bus || bus == BusGraph_Current()->MainBus()) return;
  // Walks the emitter table and not the bus's own list, because attaching an emitter elsewhere
  // changes that list.
  for (auto& e : S().emitters)
    if (e->active && e->bus == bus) AttachToMain(e.get());
}

int32_t ZQAL_BusGetEmitterCount(int32_t id) {
  MixBus* bus = FindBus(id);
  return bus ? int32_t(bus->emitters.size()) : 0;
}

// Writes table indices of active emitters, at most `capacity` of them, and returns how many. Use
// that number and not ZQAL_BusGetEmitterCount, which also counts freed emitters still attached to
// the bus.
int32_t ZQAL_BusGetEmitters(int32_t id, int32_t* out, int32_t capacity) {
  MixBus* bus = FindBus(id);
  if (!bus) return 0;
  const State& s = S();
  int32_t n = 0;
  for (int32_t i = 0; i < int32_t(s.emitters.size()) && n < capacity; ++i)
    if (s.emitters[size_t(i)]->active && s.emitters[size_t(i)]->bus == bus) out[n++] = i;
  return n;
}

// `which` 0 selects bypass, given as 0 or 1; any other value selects the gain. An unknown bus
// returns 1 and leaves `out` alone.
int32_t ZQAL_BusGetValue(int32_t id, int32_t which, float& out) {
  MixBus* bus = FindBus(id);
  if (!bus) return 1;
  BusGraph* g = BusGraph_Current();
  out = which == 0 ? float(g->GetBusBypass(bus) != 0) : g->GetBusGain(bus);
  return 0;
}

void ZQAL_BusSetValue(int32_t id, int32_t which, float value) {
  MixBus* bus = FindBus(id);
  if (!bus) return;
  BusGraph* g = BusGraph_Current();
  if (which == 0)
    g->SetBusBypass(bus, value != 0.0f);
  else
    g->SetBusGain(bus, value);
}

void ZQAL_BusSetEffect(int32_t busId, int32_t slot, int32_t effectId) {
  MixBus* bus = FindBus(busId);
  if (!bus) return;
  // An unknown effect id leaves the slot as it was; emptying a slot is the work of
  // ZQAL_BusTakeEffect.
  if (auto effect = BusGraph_Current()->GetEffect(effectId)) BusGraph_Current()->SetBusSlot(bus, slot, std::move(effect));
}

int32_t ZQAL_BusTakeEffect(int32_t busId, int32_t slot) {
  MixBus* bus = FindBus(busId);
  if (!bus) return -1;
  BusGraph* g = BusGraph_Current();
  // This reference keeps the effect alive after the slot lets go of it, so its id can still be
  // read. An empty slot gives -1.
  std::shared_ptr<AudioEffect> effect = g->GetBusSlot(bus, slot);
  g->SetBusSlot(bus, slot, nullptr);
  return effect ? effect->Id() : -1;
}

int32_t ZQAL_EffectCreate(int32_t kind, const double* params, int32_t count) {
  BusGraph* g = BusGraph_Current();
  return g ? g->CreateEffect(kind, params, count) : -1;
}

void ZQAL_EffectFree(int32_t id) {
  if (BusGraph* g = BusGraph_Current()) g->DestroyEffect(id);
}

void ZQAL_EffectSetParam(int32_t id, int32_t index, float value) {
  BusGraph* g = BusGraph_Current();
  // With no graph or an unknown id the pointer is null and the call does nothing. Otherwise the
  // shared pointer holds the effect for the length of the call.
  if (auto effect = g ? g->GetEffect(id) : nullptr) effect->SetParam(index, value);
}

void ZQAL_EffectSetSubEffect(int32_t eqId, int32_t band, int32_t bandId) {
  if (BusGraph* g = BusGraph_Current()) g->LinkEqBand(eqId, band, bandId);
}
