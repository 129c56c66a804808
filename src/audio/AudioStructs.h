#pragma once
// Script structs over the bus graph: "AudioBus" for a bus, one effect class per effect kind.
// Main thread only. When the collector frees them on its thread, the native buses and
// effects they own are queued and released by the next audio tick on the main thread.
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/objects/ZQObject.h"

constexpr int32_t kObjectKindAudioBus = 26;
constexpr int32_t kObjectKindAudioEffect = 27;
constexpr int32_t kAudioBusSlots = 8;
constexpr int32_t kAudioEffectKinds = 12;
constexpr int32_t kAudioEffectEq = 10;  // the equaliser: its members are its bands, not parameters
inline constexpr const char* kAudioEqBandNames[8] = {"locut", "loshelf", "eq1", "eq2", "eq3", "eq4", "hishelf", "hicut"};

struct EffectParamDesc {
  const char* name;
  float minimum;
  float maximum;
  float defaultValue;
  bool integer;
};

class AudioEffectStruct : public ZQObjectBase {
 public:
  AudioEffectStruct(int32_t kind, int32_t paramCount);
  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;
  void Free() override;
  void ThreadFree(GCReleaseList* list) override;

  int32_t CreateInstance();
  void SetParam(int32_t index, float value);
  void ReleaseInstance(int32_t id);
  const EffectParamDesc* GetParamTable() const;
  int32_t ParamCount() const { return int32_t(m_params.size()); }

  int32_t m_effectKind;
  std::vector<double> m_params;
  std::vector<int32_t> m_instances;
  AudioEffectStruct* m_bands[8] = {};  // the EQ's sub-effects

 private:
  void Store(int32_t index, double value);
};

class AudioBusStruct : public ZQObjectBase {
 public:
  explicit AudioBusStruct(int32_t busId);
  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;
  void Free() override;
  void ThreadFree(GCReleaseList* list) override;

  int32_t GetBusId() const { return m_busId; }
  void SetEffect(int32_t slot, AudioEffectStruct* effect);

  int32_t m_busId;
  AudioEffectStruct* m_slots[kAudioBusSlots] = {};
};

// The parameters of an effect kind (0 to 11), bypass first.
std::span<const EffectParamDesc> AudioEffect_Params(int32_t kind);
// The members scripts read and write (builtins_audio_structs.cpp): of an effect kind, of a bus.
std::span<const NativeClassMethod> AudioEffect_Members(int32_t kind);
std::span<const NativeClassMethod> AudioBus_Members();
// Null for a kind outside 0 to 11; settings may be null.
AudioEffectStruct* AudioEffectStruct_CreateByKind(int32_t kind, ZQObjectBase* settings);
void AudioBus_CreateMain();
AudioBusStruct* AudioBus_GetMain();
AudioBusStruct* AudioBus_Create();
AudioBusStruct* AudioBus_FindById(int32_t id);
// Releases what the collector thread queued; the audio tick runs it.
void AudioStructs_ReleaseQueued();
// Engine shut-down: the buses of scripts' structs are gone, and a later graph reuses their ids,
// so the structs stop naming any bus. The main bus struct stays (bus 0 is in every graph).
void AudioStructs_EngineStopped();
// Tests, before the collector shuts down: forgets the main bus, the registry and the prototypes.
void AudioStructs_Reset();
