#pragma once
// Buses: every source mixes into one; each bus runs up to eight effects and its gain stage
// and is summed into the main bus, whose own chain runs last.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "audio/al/AudioBuffer.h"
#include "audio/al/AudioEffect.h"

struct MixBus;
struct Mutex;

// What the bus graph needs of an emitter (the engine's emitters implement it).
class IBusEmitter {
 public:
  virtual ~IBusEmitter() = default;
  virtual MixBus* EmitterBus() const = 0;
  virtual void EmitterStoreBus(MixBus* bus) = 0;
  virtual int32_t EmitterVoiceCount() const = 0;
  // Source id of the voice at `index`; 0 for an empty entry.
  virtual int32_t EmitterVoiceSource(int32_t index) const = 0;
};

struct MixBus {
  explicit MixBus(int32_t busId) : id(busId) {}
  int32_t id;
  int32_t bypass = 0;
  GainEffect gainStage;
  std::shared_ptr<AudioEffect> slots[8];
  AudioBuffer buffer;
  std::vector<IBusEmitter*> emitters;
};

// The process-wide lock of the buses, slots, emitter arrays and bus buffers. Taken before
// the context lock, never after it.
Mutex* BusGraph_Lock();

class BusGraph {
 public:
  BusGraph();
  ~BusGraph();
  BusGraph(const BusGraph&) = delete;
  BusGraph& operator=(const BusGraph&) = delete;

  int32_t CreateBus();
  void DestroyBus(MixBus* bus);
  MixBus* FindBus(int32_t id);
  int32_t CreateEffect(int32_t kind, const double* params, int32_t count);  // -1 for an unknown kind
  void DestroyEffect(int32_t id);
  std::shared_ptr<AudioEffect> GetEffect(int32_t id);
  // Links band 0 to 7 of an EQ instance to another instance (not owned); false when either
  // id names nothing or the first is not an EQ.
  bool LinkEqBand(int32_t eqId, int32_t band, int32_t bandId);
  std::shared_ptr<AudioEffect> GetBusSlot(MixBus* bus, int32_t slot);
  void SetBusSlot(MixBus* bus, int32_t slot, std::shared_ptr<AudioEffect> effect);
  int32_t GetBusBypass(MixBus* bus);
  void SetBusBypass(MixBus* bus, int32_t value);
  float GetBusGain(MixBus* bus);
  void SetBusGain(MixBus* bus, float value);
  void AttachEmitter(IBusEmitter* emitter, MixBus* bus);
  void AttachEmitterToMain(IBusEmitter* emitter);
  void EmitterSetBus(IBusEmitter* emitter, MixBus* bus);

  // Called by the mixer with the bus-graph lock held.
  void PrepareBlock(int32_t sourceChannels, int32_t channels, int32_t frames);
  void MixGraph(AudioBuffer& out, int32_t channels, int32_t frames);

  MixBus* MainBus() { return main_.get(); }
  AudioBuffer& Scratch() { return scratch_; }
  int32_t BusCount() const { return int32_t(buses_.size()); }

 private:
  int32_t nextBusId_ = 0;
  std::unique_ptr<MixBus> main_;
  std::vector<MixBus*> buses_;
  AudioBuffer scratch_;
  std::unordered_map<int32_t, std::shared_ptr<AudioEffect>> effects_;
};

// The one graph of the process, made at audio start-up.
BusGraph* BusGraph_Create();
BusGraph* BusGraph_Current();
void BusGraph_Destroy();
