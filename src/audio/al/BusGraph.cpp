/*
 * Routes audio through a process-wide graph of buses. For each block the mixer, holding the
 * bus-graph lock, calls PrepareBlock to size the buffers, lets sources mix into their buses, then
 * calls MixGraph to run the effect chains and sum everything through the main bus into the output.
 * The other methods edit the graph, and changes to buses, slots and emitter lists take the same
 * lock, so they fall between blocks. Effects are shared between an id table and the slots, so each
 * side can let go on its own.
 */
#include "audio/al/BusGraph.h"

#include <algorithm>
#include <atomic>

#include "audio/al/AudioLib.h"
#include "audio/al/AudioObjects.h"
#include "audio/al/effects/Effects.h"
#include "os/Mutex.h"

namespace {
std::atomic<BusGraph*> g_graph{nullptr};

// Works in place on the bus buffer: filled slots run in index order, each on the previous one's
// output, and the gain stage comes last.
void RunChain(MixBus* bus, int32_t channels, int32_t frames) {
  float* data = bus->buffer.Data();
  for (auto& slot : bus->slots)
    if (slot) slot->Process(data, channels, frames);
  bus->gainStage.Process(data, channels, frames);
}

// Sums without clamping, so two buses at 0.75 give 1.5. Both buffers must hold channels times
// frames floats; a buffer without storage is skipped.
void AddInto(AudioBuffer& dst, const AudioBuffer& src, int32_t channels, int32_t frames) {
  float* d = dst.Data();
  const float* s = src.Data();
  if (!d || !s) return;
  size_t n = size_t(channels) * size_t(frames);
  for (size_t i = 0; i < n; ++i) d[i] += s[i];
}
}  // namespace

Mutex* BusGraph_Lock() {
  // A local static is set up once even when threads race to the first call. The mutex is never
  // destroyed here, so it outlives every graph.
  static Mutex* lock = [] {
    Mutex* m = nullptr;
    Mutex_Create(&m, "BusGraphMutex");
    return m;
  }();
  return lock;
}

// nextBusId_ is declared before main_ and so is already 0 here; the main bus gets id 0 and created
// buses count from 1.
BusGraph::BusGraph() : main_(std::make_unique<MixBus>(nextBusId_++)) {}

BusGraph::~BusGraph() {
  MutexLock hold(BusGraph_Lock());
  // Sources must not keep pointers into a graph that is gone.
  for (MixBus* b : buses_) {
    Sources_ReplaceBus(b, nullptr);
    delete b;
  }
  // main_ is freed only after this body ends, so its sources must be detached here, while the
  // pointer can still be compared.
  Sources_ReplaceBus(main_.get(), nullptr);
  buses_.clear();
}

int32_t BusGraph::CreateBus() {
  MutexLock hold(BusGraph_Lock());
  MixBus* bus = new MixBus(nextBusId_++);
  buses_.push_back(bus);
  return bus->id;
}

void BusGraph::DestroyBus(MixBus* bus) {
  MutexLock hold(BusGraph_Lock());
  // Only compares pointers, so a bus already destroyed is ignored without being read. The main bus
  // isn't in this list and can't be destroyed this way.
  auto it = std::find(buses_.begin(), buses_.end(), bus);
  if (it == buses_.end()) return;
  // A copy, so that the loop doesn't depend on the bus's own list while emitter code is being
  // called.
  std::vector<IBusEmitter*> emitters = bus->emitters;
  for (IBusEmitter* e : emitters) {
    if (!e) continue;
    EmitterSetBus(e, main_.get());
  }
  // Sources whose voice has left the emitter may still point here.
  Sources_ReplaceBus(bus, main_.get());
  buses_.erase(it);
  delete bus;
}

MixBus* BusGraph::FindBus(int32_t id) {
  if (main_->id == id) return main_.get();
  MutexLock hold(BusGraph_Lock());
  for (MixBus* b : buses_)
    if (b->id == id) return b;
  // The lock ends with this call, so a returned pointer is good only until that bus is destroyed.
  return nullptr;
}

int32_t BusGraph::CreateEffect(int32_t kind, const double* params, int32_t count) {
  std::shared_ptr<AudioEffect> effect = MakeEffect(kind, params, count);
  if (!effect) return -1;
  int32_t id = effect->Id();
  effects_[id] = std::move(effect);
  return id;
}

// Drops just the table's reference; a slot that holds the effect keeps it running.
void BusGraph::DestroyEffect(int32_t id) { effects_.erase(id); }

std::shared_ptr<AudioEffect> BusGraph::GetEffect(int32_t id) {
  auto it = effects_.find(id);
  return it == effects_.end() ? nullptr : it->second;
}

bool BusGraph::LinkEqBand(int32_t eqId, int32_t band, int32_t bandId) {
  // The temporary shared_ptr ends with this statement; the effects_ entry is what keeps the raw
  // pointer valid. A missing id or another kind of effect gives null.
  auto* eq = dynamic_cast<EQEffect*>(GetEffect(eqId).get());
  std::shared_ptr<AudioEffect> effect = GetEffect(bandId);
  if (!eq || !effect || band < 0 || band > 7) return false;
  MutexLock hold(BusGraph_Lock());
  eq->SetBand(band, effect);
  return true;
}

std::shared_ptr<AudioEffect> BusGraph::GetBusSlot(MixBus* bus, int32_t slot) {
  if (!bus || slot < 0 || slot > 7) return {};
  MutexLock hold(BusGraph_Lock());
  return bus->slots[slot];
}

void BusGraph::SetBusSlot(MixBus* bus, int32_t slot, std::shared_ptr<AudioEffect> effect) {
  if (!bus || slot < 0 || slot > 7) return;  // the given reference is simply released
  // Declared outside the locked block so that, if this was the last reference, the old effect is
  // destroyed after the lock is released and doesn't hold up mixing.
  std::shared_ptr<AudioEffect> old;
  {
    MutexLock hold(BusGraph_Lock());
    old = std::move(bus->slots[slot]);
    bus->slots[slot] = std::move(effect);
  }
}

int32_t BusGraph::GetBusBypass(MixBus* bus) { return bus ? bus->bypass : 0; }

void BusGraph::SetBusBypass(MixBus* bus, int32_t value) {
  if (!bus) return;
  MutexLock hold(BusGraph_Lock());
  // Only the value 1 turns the chain off; MixGraph treats any other value as active.
  bus->bypass = value;
}

float BusGraph::GetBusGain(MixBus* bus) {
  if (!bus) return 0.0f;
  MutexLock hold(BusGraph_Lock());
  return bus->gainStage.Gain();
}

void BusGraph::SetBusGain(MixBus* bus, float value) {
  if (!bus) return;
  MutexLock hold(BusGraph_Lock());
  bus->gainStage.SetGain(value);
}

void BusGraph::AttachEmitter(IBusEmitter* emitter, MixBus* bus) {
  if (!emitter || !bus || emitter->EmitterBus() == bus) return;
  MutexLock hold(BusGraph_Lock());
  // The old bus must be looked up before EmitterSetBus overwrites it. The emitter may be missing
  // from that bus's list, since its stored bus can be set without AttachEmitter.
  if (MixBus* from = emitter->EmitterBus()) {
    auto it = std::find(from->emitters.begin(), from->emitters.end(), emitter);
    if (it != from->emitters.end()) from->emitters.erase(it);
  }
  if (std::find(bus->emitters.begin(), bus->emitters.end(), emitter) == bus->emitters.end())
    bus->emitters.push_back(emitter);
  EmitterSetBus(emitter, bus);
}

void BusGraph::AttachEmitterToMain(IBusEmitter* emitter) { AttachEmitter(emitter, main_.get()); }

// Stores the bus in the emitter and passes it on to its current voices, but leaves the buses'
// emitter lists alone; AttachEmitter maintains those.
void BusGraph::EmitterSetBus(IBusEmitter* emitter, MixBus* bus) {
  if (!emitter) return;
  emitter->EmitterStoreBus(bus);
  int32_t n = emitter->EmitterVoiceCount();
  for (int32_t i = 0; i < n; ++i) {
    int32_t source = emitter->EmitterVoiceSource(i);
    if (source != 0) SetSourceBus(source, bus);
  }
}

void BusGraph::PrepareBlock(int32_t sourceChannels, int32_t channels, int32_t frames) {
  scratch_.Resize(sourceChannels, frames);
  main_->buffer.Resize(channels, frames);
  for (MixBus* b : buses_) b->buffer.Resize(channels, frames);
}

void BusGraph::MixGraph(AudioBuffer& out, int32_t channels, int32_t frames) {
  for (MixBus* b : buses_) {
    // A bus with no emitters or with bypass 1 skips effects and gain, yet its dry signal is still
    // summed: a 0.5 source on a bus with gain 0.5 then arrives at 0.5, not 0.25.
    if (b->bypass != 1 && !b->emitters.empty()) RunChain(b, channels, frames);
    AddInto(main_->buffer, b->buffer, channels, frames);
  }
  // Runs after every bus has been added, and doesn't depend on the main bus having emitters.
  if (main_->bypass != 1) RunChain(main_.get(), channels, frames);
  AddInto(out, main_->buffer, channels, frames);
}

BusGraph* BusGraph_Create() {
  BusGraph* g = g_graph.load();
  if (g) return g;
  g = new BusGraph();
  g_graph.store(g);
  return g;
}

BusGraph* BusGraph_Current() { return g_graph.load(); }

void BusGraph_Destroy() {
  // Clearing the pointer first makes BusGraph_Current return null before deletion starts, and lets
  // only one caller get the graph to delete.
  BusGraph* g = g_graph.exchange(nullptr);
  if (!g) return;
  // The destructor takes this lock again, so the mutex must allow nested locking by one thread.
  MutexLock hold(BusGraph_Lock());  // no block is being mixed while the graph goes
  delete g;
}
