#pragma once
// Positional sound: emitters, the one listener, the falloff model and the routing of emitters
// to the bus graph's buses. Main thread only; missing emitters answer 1 and print nothing.
#include <cstdint>

struct CAudioVoice;
struct MixBus;

constexpr int32_t kEmitterMissing = 1;

struct AudioVector {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Emitters.
int32_t ZQAL_EmitterCreate();
bool ZQAL_EmitterExists(int32_t index);
// Records in the table, active or not (records are only deactivated until shut-down), the
// index of the last one (-1 when none) and the table's allocated length.
int32_t ZQAL_GetEmitterCount(int32_t* lastIndex, int32_t* tableSize);
int32_t ZQAL_EmitterFree(int32_t index);
int32_t ZQAL_EmitterSetPosition(int32_t index, float x, float y, float z);
int32_t ZQAL_EmitterSetVelocity(int32_t index, float x, float y, float z);
int32_t ZQAL_EmitterSetFalloff(int32_t index, float reference, float maximum, float factor);
int32_t ZQAL_EmitterSetGain(int32_t index, float gain);
int32_t ZQAL_EmitterSetPitch(int32_t index, float pitch);
int32_t ZQAL_EmitterSetListenerMask(int32_t index, int32_t mask);
int32_t ZQAL_EmitterGetPosition(int32_t index, AudioVector& out);
int32_t ZQAL_EmitterGetVelocity(int32_t index, AudioVector& out);
int32_t ZQAL_EmitterGetGain(int32_t index, float& out);
int32_t ZQAL_EmitterGetPitch(int32_t index, float& out);
int32_t ZQAL_EmitterGetListenerMask(int32_t index, int32_t& out);
int32_t ZQAL_EmitterGetBus(int32_t index, int32_t& outId);
int32_t ZQAL_EmitterSetBus(int32_t index, int32_t busId);

// What a voice played on an emitter takes from it; false when there is no such emitter.
struct AudioEmitterPlay {
  AudioVector position, velocity;
  float falloffRef, falloffMax, falloffFactor;
  MixBus* bus;
};
bool AudioEmitter_AttachVoice(int32_t index, CAudioVoice* voice, AudioEmitterPlay& out);
// Multipliers of the voice's emitter (1 without one).
float AudioEmitter_Gain(const CAudioVoice* voice);
float AudioEmitter_Pitch(const CAudioVoice* voice);
// The tick: moves each emitter's live voices and applies the listener.
void AudioEmitter_Tick(bool haveOutput);
// Engine shut-down and tests: every emitter goes, the listener and globals back to start.
void AudioEmitter_Reset();

// The default listener mask new emitters and voices take.
int32_t Audio_GetDefaultListenerMask();
void Audio_SetDefaultListenerMask(int32_t mask);

// The one listener.
struct CAudioListener {
  AudioVector position, velocity;
  AudioVector lookAt{0.0f, 0.0f, -1.0f};
  AudioVector up{0.0f, 0.0f, 1.0f};
  float gain = 1.0f;
  bool changed = true;
};
CAudioListener& Audio_Listener();
int32_t ZQAL_ListenerCount();
int32_t ZQAL_ListenerGetData(int32_t index, float out[12]);
int32_t ZQAL_ListenerGetInfo(int32_t index, const char*& name, int32_t& mask, int32_t& outIndex);
float ZQAL_GetMasterGain(int32_t index);
void ZQAL_SetMasterGain(int32_t index, float gain);
void ZQAL_ApplyListener();

// Falloff.
void ZQAL_SetFalloffModel(int32_t model);
int32_t ZQAL_GetFalloffModel();
int32_t ZQAL_GetFalloffConstant();  // -1 for an unknown model

// Buses over the bus graph.
int32_t ZQAL_BusCreate();
void ZQAL_BusFree(int32_t id);
void ZQAL_BusClearEmitters(int32_t id);
int32_t ZQAL_BusGetEmitterCount(int32_t id);
int32_t ZQAL_BusGetEmitters(int32_t id, int32_t* out, int32_t capacity);
int32_t ZQAL_BusGetValue(int32_t id, int32_t which, float& out);
void ZQAL_BusSetValue(int32_t id, int32_t which, float value);
void ZQAL_BusSetEffect(int32_t busId, int32_t slot, int32_t effectId);
int32_t ZQAL_BusTakeEffect(int32_t busId, int32_t slot);  // -1 when empty or no bus
int32_t ZQAL_EffectCreate(int32_t kind, const double* params, int32_t count);
void ZQAL_EffectFree(int32_t id);
void ZQAL_EffectSetParam(int32_t id, int32_t index, float value);
void ZQAL_EffectSetSubEffect(int32_t eqId, int32_t band, int32_t bandId);
