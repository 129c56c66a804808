// The audio engine. Sections, in order:
//   State                           audio groups, the engine's state, sources
//   Group loading and voice upkeep  group states, gains, pitch, the voice pool, a sound's length
//   Faders
//   Engine state                    the clock, switches, start-up and shutdown, the tick, ended voices
//   Sounds and groups               sounds added and freed, audio groups loaded and unloaded
//   Voices                          playing and stopping voices
//   Voice and sound queries         state, names, gain, pitch, track position, loops, listener masks
//   Read-outs for the debug view
#include "audio/AudioEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <system_error>
#include <thread>
#include <atomic>

#include "audio/AudioEmitter.h"
#include "audio/AudioStructs.h"
#include "audio/BufferSound.h"
#include "audio/OggAudio.h"
#include "audio/al/AudioClock.h"
#include "audio/al/AudioLib.h"
#include "audio/al/AudioObjects.h"
#include "audio/al/BusGraph.h"
#include "audio/al/Device.h"
#include "audio/al/PlaybackEndTracker.h"
#include "os/Mutex.h"

namespace {

// ---------------------------------------------------------------- State

constexpr int32_t kDefaultSources = 128;
// ZQAL_SetPitch clamps to this range. The lower bound is about 1/256, so the range reaches roughly
// eight octaves below and above normal pitch.
constexpr float kMinPitch = 0.0039f;
constexpr float kMaxPitch = 256.0f;
// Given to a voice that is fading out, so that AllocVoice picks it before voices of ordinary
// priority when it has to take one over.
constexpr float kStoppingPriority = -1e9f;
// Last value of a voice's `stopping` field: 0 is not stopping, 1 to 3 are steps Audio_Tick walks
// through, and 4 waits for the Ogg channel. The tick leaves a voice at 4 alone.
constexpr int32_t kStoppingForChannel = 4;

// Indexed by the group state constants below, so both lists must keep the same order.
const char* const kGroupStateText[4] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};
enum : int32_t { kGroupUnloaded = 0, kGroupLoading = 1, kGroupLoaded = 2, kGroupUnloading = 3 };

// One loadable set of sounds. Its state runs Unloaded, Loading, Loaded, Unloading and back to
// Unloaded. While Loading, a thread fills in the sounds' buffers and reports through the two
// atomics; the state itself is changed by the callers of SetState, not by the thread.
struct CAudioGroup {
  int32_t state = kGroupUnloaded;
  int32_t index = 0;
  int32_t soundCount = 0;
  int32_t loadedCount = 0;  // the loader's own
  std::atomic<int32_t> progress{0};
  bool threadStarted = false;
  // The loader's last write. UpdateGroups polls it to end a load that has no due tick.
  std::atomic<bool> done{false};
  std::vector<uint8_t> image;  // the group file the group's sounds point into
  std::string name;
  std::thread loader;
  std::vector<int32_t> sounds;  // sound-table indices, in table order
  AudioFader gain;
  // -1 means the load ends as soon as `done` is seen instead.
  int64_t dueTick = -1;  // on the fixed clock, the tick that ends the load

  CAudioGroup() = default;
  CAudioGroup(const CAudioGroup&) = delete;
  CAudioGroup& operator=(const CAudioGroup&) = delete;
  // A process that ends without the engine's shutdown (a benchmark, a test's static game) still
  // waits for its loader instead of aborting.
  ~CAudioGroup() { Join(); }
  void SetState(int32_t next);
  void Join() {
    if (loader.joinable()) loader.join();
  }
};

// State shared by the functions in this file, reached through E(). Sounds, voices and groups are
// held by unique_ptr, so pointers to them stay valid when the vectors grow.
struct Engine {
  bool disabled = false;
  bool running = false;
  bool firstTick = true;
  bool fixedClock = false;
  // Advanced by Audio_Tick only while the engine is running and not disabled. Fixed-clock loads
  // are measured against it.
  int64_t ticks = 0;
  void (*loaderHook)() = nullptr;
  AudioEngineClock clock = AudioClock_Now;
  std::vector<std::unique_ptr<CSoundAsset>> assets;
  // Owns the records. `voices` lists the same records in the same order as plain pointers, and
  // both are cleared together in FreeVoices.
  std::vector<std::unique_ptr<CAudioVoice>> voiceRecords;
  std::vector<CAudioVoice*> voices;
  std::vector<int32_t> sources;
  int32_t sourceCount = kDefaultSources;
  // Only counts up, so a reused record gets a new id and an old id does not reach the new sound.
  // Ids from kSoundIdVoice upwards are taken as voices, lower ones as sounds.
  int32_t nextVoiceId = kSoundIdVoice + 1;
  std::vector<std::unique_ptr<CAudioGroup>> groups;
  // Groups that reached Loaded, pushed by SetState and handed out oldest first by
  // ZQAL_PopLoadedGroup.
  std::deque<int32_t> loadedGroups;
  std::deque<int32_t> dueLoads;  // fixed-clock loads in the order they started
  std::deque<std::vector<uint8_t>> images;  // images of unloaded groups, freed by the next update

  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  // A process that ends without the engine's shutdown stops the device's mixing thread before
  // the groups' images, which its sources read from, are freed.
  ~Engine() {
    // Audio_Shutdown clears `running`, so the device is not closed a second time after a regular
    // shutdown.
    if (running) CloseAudio();
  }
};

// Built on first use, so the engine can be reached from other static initialisers whatever their
// order.
Engine& E() {
  static Engine engine;
  return engine;
}

// The OpenAL name of the voice's source, or 0 when the pool has no such slot, as after
// DeleteSourcePool. Callers treat 0 as no source.
int32_t SourceOf(const CAudioVoice* v) {
  const Engine& e = E();
  return v->sourceIndex >= 0 && v->sourceIndex < int32_t(e.sources.size()) ? e.sources[size_t(v->sourceIndex)] : 0;
}

// Answers AL_INITIAL for a voice without a source, which the callers read as neither playing nor
// paused.
int32_t SourceState(const CAudioVoice* v) {
  int32_t state = AL_INITIAL;
  if (int32_t s = SourceOf(v)) alGetSourcei(s, AL_SOURCE_STATE, &state);
  return state;
}

// Paused counts as live, so a paused voice is not mistaken for a finished one and reused.
bool SourceLive(const CAudioVoice* v) {
  int32_t state = SourceState(v);
  return state == AL_PLAYING || state == AL_PAUSED;
}

// Ids are split into ranges in rising order: table sounds from 0, then buffer sounds, queues,
// streams and, last, voices. ZQAL_GetSound relies on the same split.
bool IsQueueId(int32_t id) { return id >= kSoundIdQueue && id < kSoundIdStream; }

int32_t QueuedBuffers(const CAudioVoice* v) {
  int32_t queued = 0;
  if (int32_t s = SourceOf(v)) alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
  return queued;
}

// A streamed voice counts without a look at its source, because its end is decided by its Ogg
// channel. For the others a paused source still counts, so ZQAL_IsPlaying stays true during a
// pause.
bool Audible(const CAudioVoice* v) { return v->inUse && !v->stopping && (v->streamed || SourceLive(v)); }

// Null for an index outside the table, which includes -1 and every index while no group has been
// added.
CAudioGroup* GroupAt(int32_t group) {
  Engine& e = E();
  return group >= 0 && group < int32_t(e.groups.size()) ? e.groups[size_t(group)].get() : nullptr;
}

// An unknown group answers 1, which leaves the product in AudioEngine_EffectiveGain unchanged.
float GroupGain(int32_t group) {
  const CAudioGroup* g = GroupAt(group);
  return g ? g->gain.current : 1.0f;
}

// ---------------------------------------------------------------- Group loading and voice upkeep

void CAudioGroup::SetState(int32_t next) {
  // Setting the current state again does nothing, so a group is not queued as loaded twice for one
  // load.
  if (next == state) return;
  state = next;
  std::printf("Audio group %d -> %s\n", index, kGroupStateText[next]);
  if (next == kGroupLoaded) {
    // The loader must be finished before anyone may treat the group as loaded. After `done` was
    // seen this returns almost at once; for a fixed-clock load it can block until the thread is
    // through.
    Join();
    E().loadedGroups.push_back(index);
  }
}

// Body of the loader thread, also called directly when no thread could be started. It creates the
// buffers of the group's sounds one by one; streamed and compressed sounds return early from
// ZQAL_LoadSoundData but still count towards the progress.
void LoadGroupSounds(CAudioGroup* g, void (*hook)()) {
  if (hook) hook();
  for (int32_t id : g->sounds) {
    ZQAL_LoadSoundData(ZQAL_GetSound(id), g->index);
    ++g->loadedCount;
    // Whole percent, rounded down: 3 of 8 sounds give 300 / 8 = 37. The max keeps an empty group
    // from dividing by zero.
    g->progress.store(g->loadedCount * 100 / std::max(g->soundCount, 1));
  }
  // Stored last, so whoever reads true also sees the buffers written before it.
  g->done.store(true);
}

// Moves groups on once per tick: finishes unloads that have gone silent, finishes loads, then
// advances the gain faders.
void UpdateGroups() {
  Engine& e = E();
  const int64_t now = AudioEngine_Now();
  // Starts at 1 because group 0 counts as loaded from the outset and is neither loaded nor
  // unloaded here.
  for (size_t i = 1; i < e.groups.size(); ++i) {
    CAudioGroup& g = *e.groups[i];
    // The image may go only when no voice and no sync group reads from it any more. Until then the
    // group stays in Unloading and is tried again on the next tick.
    if (g.state == kGroupUnloading && ZQAL_GroupIsSilent(g.index) && !ZQAL_SyncGroupsUseAudioGroup(g.index)) {
      for (int32_t id : g.sounds) {
        // Buffers and data pointers are dropped while the image still exists, so no sound is left
        // pointing into freed memory.
        ZQAL_FreeSoundBuffer(ZQAL_GetSound(id));
        if (CSoundAsset* sound = ZQAL_GetSound(id)) sound->data = nullptr;  // the image goes next
      }
      // The move hands over the heap block without copying it. The block lives on in `images`
      // until ZQAL_PopLoadedGroup clears that queue.
      e.images.push_back(std::move(g.image));
      g.image.clear();
      g.SetState(kGroupUnloaded);
    } else if (g.state == kGroupLoading && g.dueTick < 0 && g.done.load()) {
      // Only loads without a due tick end here, at whatever tick the thread happens to be done.
      g.SetState(kGroupLoaded);
    }
  }
  // The frame count ends these loads: the tick waits for the loader.
  while (!e.dueLoads.empty() && e.groups[size_t(e.dueLoads.front())]->dueTick <= e.ticks) {
    // Loads are queued in start order and each is due one tick after its start, so due ticks never
    // fall along the queue and looking at the front is enough.
    CAudioGroup& g = *e.groups[size_t(e.dueLoads.front())];
    e.dueLoads.pop_front();
    g.dueTick = -1;
    if (g.state == kGroupLoading) g.SetState(kGroupLoaded);
  }
  // Includes group 0, whose gain can be faded like any other.
  for (auto& g : e.groups) g->gain.Update(now);
}

// Every loader is joined before the first group is destroyed, because a running loader holds a
// pointer to its group and reads the image.
void FreeAllGroups() {
  Engine& e = E();
  for (auto& g : e.groups) g->Join();  // a quit while loading waits for the loader
  e.groups.clear();
  e.loadedGroups.clear();
  e.dueLoads.clear();
  e.images.clear();
}

float EffectivePitch(const CAudioVoice* v) { return AudioEngine_EffectivePitch(v); }

// Sends the whole product of gains to the source. It has to be called again after any one factor
// changes.
void ApplyGain(CAudioVoice* v) {
  if (int32_t s = SourceOf(v)) alSourcef(s, AL_GAIN, AudioEngine_EffectiveGain(v));
}

// A streamed voice loops inside its Ogg channel, which has the same index as its source. Other
// voices loop by points set on the source itself.
void ApplyLoopStart(CAudioVoice* v) {
  if (v->streamed)
    ZQAL_OggSetLoopStart(v->sourceIndex, v->loopStart);
  else
    SetSourceBufferLoopPoint(SourceOf(v), LOOP_START_SECONDS, float(v->loopStart));
}

void ApplyPitch(CAudioVoice* v) {
  if (int32_t s = SourceOf(v)) alSourcef(s, AL_PITCH, EffectivePitch(v));
}

template <typename F>
void ForVoicesOfSound(int32_t soundId, F&& f) {
  // Also visits voices that are stopping; callers that must leave those alone test `stopping`
  // themselves. Stopping or freeing a voice in the callback is fine, since records stay in the
  // list.
  for (CAudioVoice* v : E().voices)
    if (v->inUse && v->soundId == soundId) f(v);
}

// A voice id names its voice; a sound id every voice of the sound.
template <typename F>
void ForTarget(int32_t id, F&& f) {
  if (id >= kSoundIdVoice) {
    // A voice that is already stopping is not found here, so a voice id does nothing for it.
    if (CAudioVoice* v = Audio_GetVoice(id)) f(v);
    return;
  }
  ForVoicesOfSound(id, f);
}

// Gives the record back for reuse. It stays in the list with its source index, sound id and voice
// id, so readers must test `inUse` before trusting those.
void FreeVoice(CAudioVoice* v) {
  v->inUse = false;
  v->stopping = 0;
  v->wasStopped = false;
  ZQAL_CollectProcessedBuffers(v, v->soundId, true);
  // Detaches the buffer, since OpenAL refuses to delete a buffer that a source still holds.
  if (int32_t s = SourceOf(v)) alSourcei(s, AL_BUFFER, 0);
}

// A soft stop silences the voice at once and leaves the real stop to Audio_Tick. A hard stop ends
// the source now; a streamed voice then still waits for its channel, any other is free on return.
void StopVoice(CAudioVoice* v, bool hard) {
  const bool queue = IsQueueId(v->soundId);
  // A queue's voice is let through even when not in use, because it can hold queued buffers before
  // it is ever started.
  if (E().disabled || (!v->inUse && !queue)) return;
  const int32_t source = SourceOf(v);
  if (hard) {
    // A voice that was soft-stopped first has already been reported to the tracker, so it is not
    // reported again. Queues are left out, just as ZQAL_Play does not track them.
    if (!v->stopping && !queue) TrackStopped(source);
    v->wasStopped = true;
    if (v->streamed) {
      // The voice stays taken until its channel has gone idle (the Ogg update frees it).
      ZQAL_OggStop(v->sourceIndex);
      alSourceStop(source);
      v->stopping = kStoppingForChannel;
      return;
    }
    alSourceStop(source);
    if (int32_t code = alGetError()) std::printf("Error stopping sound %d error code %d\n", v->soundId, code);
    FreeVoice(v);
    return;
  }
  // A second soft stop must not set the steps back to 1, or repeated calls would keep the voice
  // from ever ending.
  if (v->stopping) return;
  // Following ticks take it on: the first sets 2, the second sets 3 and calls the hard stop. The
  // source keeps running at gain 0 in between.
  v->stopping = 1;
  v->gain.Set(0.0f, 0, AudioEngine_Now());
  // A new sound that finds the pool full takes this voice first.
  v->priority = kStoppingPriority;
  ApplyGain(v);
  if (!queue) TrackStopped(source);
}

// Finds a record for a new sound in this order: the queue's own voice, a free or finished one, a
// new one while the pool has sources left, and last the one with the lowest priority below the
// request. Null when none of these exists.
CAudioVoice* AllocVoice(int32_t soundId, const CSoundAsset* sound, float priority) {
  Engine& e = E();
  if (e.disabled) return nullptr;
  if (IsQueueId(soundId)) {
    if (CAudioVoice* v = ZQAL_FindQueueVoice(soundId)) {
      // The voice found may be one that AudioEngine_PrepareQueueVoice set up with buffers already
      // queued. Returning it keeps those buffers with their queue.
      if (!v->inUse || !ZQAL_GetSound(v->soundId) || !SourceLive(v)) return v;
      std::printf("Warning: Can only play one instance of each audio queue.\n");
      return nullptr;
    }
  }
  for (CAudioVoice* v : e.voices) {
    // Skipped even when not in use: its source still holds buffers that belong to a queue.
    if (IsQueueId(v->soundId) && QueuedBuffers(v) > 0) continue;
    if (!v->inUse) return v;
    // A streamed voice's source state does not tell whether its channel has finished, so it is not
    // reclaimed here.
    if (v->streamed) continue;
    int32_t state = SourceState(v);
    // A voice whose sound ran out by itself can still be marked in use. It is freed here, when a
    // record is wanted.
    if (state == AL_STOPPED || state == AL_INITIAL) {
      FreeVoice(v);
      return v;
    }
  }
  if (int32_t(e.voices.size()) < e.sourceCount) {
    auto record = std::make_unique<CAudioVoice>();
    // Voice n is tied to source n for the life of the record, so the list may not outgrow the
    // source pool.
    record->sourceIndex = int32_t(e.voices.size());
    e.voices.push_back(record.get());
    e.voiceRecords.push_back(std::move(record));
    return e.voices.back();
  }
  CAudioVoice* candidate = nullptr;
  for (CAudioVoice* v : e.voices) {
    // Stopping a streamed voice leaves its channel winding down, so only another Ogg sound may
    // take its place.
    if (v->streamed && !sound->IsOgg()) continue;
    // Strictly lower: a request of priority 5 facing voices of 5, 3 and 1 takes the one with 1,
    // and facing only 5s it takes none, so equal priority does not cut a sound off.
    if (v->priority < priority && (!candidate || v->priority < candidate->priority)) candidate = v;
  }
  if (candidate) StopVoice(candidate, true);
  return candidate;
}

// `sourceCount` is also the limit AllocVoice grows the voice list to, so it is set together with
// the sources.
void CreateSourcePool(int32_t count) {
  Engine& e = E();
  e.sourceCount = count;
  e.sources.assign(size_t(count), 0);
  alGenSources(count, e.sources.data());
  if (int32_t code = alGetError()) std::printf("OpenAL error: %d (%s)\n", code, "Generating AL sources");
}

void DeleteSourcePool() {
  Engine& e = E();
  if (e.sources.empty()) return;
  // Detached first, so that the buffers can be deleted afterwards.
  for (int32_t s : e.sources) alSourcei(s, AL_BUFFER, 0);
  alDeleteSources(int32_t(e.sources.size()), e.sources.data());
  if (int32_t code = alGetError()) std::printf("OpenAL error: %d (%s)\n", code, "Deleting AL sources");
  e.sources.clear();
}

// The buffer sounds are told before the records are destroyed. Pointers from AudioEngine_Voices
// are dead after this.
void FreeVoices() {
  Engine& e = E();
  BufferSounds_ForgetVoices();
  e.voices.clear();
  e.voiceRecords.clear();
}

// Length in seconds, or -1 when it cannot be known yet. A result is kept in the sound, so the file
// or buffer is asked only once.
double ComputeLength(CSoundAsset* s) {
  if (s->length > 0) return s->length;
  if (s->IsOgg()) {
    // A sample rate of 0 means the stream's header has not been read.
    if (s->sampleRate == 0) ZQAL_ReadOggInfo(s);
    return s->sampleRate > 0 ? s->length : -1.0;
  }
  if (s->buffer <= 0) return -1.0;
  int32_t size = 0, channels = 0, bits = 0, frequency = 0;
  alGetBufferi(s->buffer, AL_SIZE, &size);
  alGetBufferi(s->buffer, AL_CHANNELS, &channels);
  alGetBufferi(s->buffer, AL_BITS, &bits);
  alGetBufferi(s->buffer, AL_FREQUENCY, &frequency);
  // Less than 8 bits would make the bytes per sample below 0 and divide by zero.
  if (alGetError() != AL_NO_ERROR || channels <= 0 || bits < 8 || frequency <= 0) return -1.0;
  // Bytes over channels, bytes per sample and rate: 176400 bytes of 16-bit stereo at 44100 Hz are
  // 176400 / 2 / 2 / 44100 = 1 second.
  s->length = float(double(size) / channels / (bits / 8) / frequency);
  return s->length;
}

// Cuts at the last dot only: "music.intro.ogg" becomes "music.intro". A null name gives an empty
// string.
std::string CutExtension(const char* name) {
  std::string text = name ? name : "";
  size_t dot = text.rfind('.');
  if (dot != std::string::npos) text.resize(dot);
  return text;
}

}  // namespace

// ---------------------------------------------------------------- Faders

void AudioFader::Set(float value, int32_t milliseconds, int64_t now) {
  target = value;
  // No duration means a jump: the value is current at once, and with endTime equal to now a later
  // Update keeps it at the target.
  if (milliseconds <= 0) {
    current = value;
    start = value;
    delta = 0.0f;
    startTime = endTime = now;
    inverseDuration = 0.0f;
    return;
  }
  // Starts from the value reached so far, so a new fade set in the middle of another continues
  // without a step.
  start = current;
  delta = target - current;
  startTime = now;
  // The clock counts nanoseconds, so 250 ms become 250000000. The widening comes before the
  // product, which would overflow 32 bits from about 2.1 seconds on.
  const int64_t span = int64_t(milliseconds) * 1000000;
  endTime = now + span;
  inverseDuration = float(1.0 / double(span));
}

void AudioFader::Update(int64_t now) {
  if (now < endTime) {
    // A fade from 1 to 0 over 100 ms, read after 25 ms, gives t = 0.25 and 1 + (-1) * 0.25 = 0.75.
    float t = std::clamp(float(now - startTime) * inverseDuration, 0.0f, 1.0f);
    current = start + delta * t;
  } else {
    current = target;  // exact at the end, whatever the rounding of the ramp
  }
}

// ---------------------------------------------------------------- Engine state

void AudioEngine_SetClock(AudioEngineClock clock) { E().clock = clock ? clock : AudioClock_Now; }
// Nanoseconds from the clock in use. Code that sets or updates a fader passes this time, so a
// replaced clock drives every fade.
int64_t AudioEngine_Now() { return E().clock(); }
void AudioEngine_SetDisabled(bool disabled) { E().disabled = disabled; }
void AudioEngine_SetFixedClock(bool fixed) { E().fixedClock = fixed; }
// Handed to the loader when a load starts; a change does not affect a load already under way.
void AudioEngine_SetLoaderHook(void (*hook)()) { E().loaderHook = hook; }
bool AudioEngine_IsRunning() { return E().running; }
const std::vector<CAudioVoice*>& AudioEngine_Voices() { return E().voices; }
int32_t AudioEngine_SourceId(int32_t sourceIndex) {
  const Engine& e = E();
  return sourceIndex >= 0 && sourceIndex < int32_t(e.sources.size()) ? e.sources[size_t(sourceIndex)] : 0;
}

// Voice, sound, group and emitter gains multiplied: 0.5 * 0.8 * 1 * 0.5 = 0.2. A part that is
// missing counts as 1.
float AudioEngine_EffectiveGain(const CAudioVoice* v) {
  const CSoundAsset* s = ZQAL_GetSound(v->soundId);
  return v->gain.current * (s ? s->gain.current : 1.0f) * GroupGain(s ? s->audioGroup : -1) * AudioEmitter_Gain(v);
}

// Sound, voice and emitter pitch multiplied, in the same way as the gain.
float AudioEngine_EffectivePitch(const CAudioVoice* v) {
  const CSoundAsset* s = ZQAL_GetSound(v->soundId);
  return (s ? s->pitch : 1.0f) * v->pitch * AudioEmitter_Pitch(v);
}

int32_t ZQAL_CheckError(const char* context) {
  // Reading the error also clears it, so the next check reports only what went wrong after this
  // one.
  int32_t code = alGetError();
  if (code != AL_NO_ERROR) {
    if (context)
      std::printf("OpenAL error: %d (%s)\n", code, context);
    else
      std::printf("OpenAL error: %d\n", code);
  }
  return code;
}

// Opens the device and builds what playing needs: bus graph, sources, Ogg channels and listener.
// False when disabled, without a device, and also when already running.
bool Audio_InitAL() {
  Engine& e = E();
  if (e.disabled || e.running) return false;
  if (!OpenAudio(nullptr, nullptr)) {
    std::printf("Audio_Init: no output device\n");
    return false;
  }
  ZQAL_CheckError("Initialising AL");
  if (!BusGraph_Current()) BusGraph_Create();
  CreateSourcePool(kDefaultSources);
  // One channel per source, because a streamed voice uses its source index as its channel number.
  ZQAL_OggInit(kOggThreads, e.sourceCount);
  alDistanceModel(AL_INVERSE_DISTANCE);
  alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
  const float orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
  alListenerfv(AL_ORIENTATION, orientation);
  // The listener record is set to the same values OpenAL was just given, looking along +Z with +Y
  // up. These differ from the struct's own defaults.
  CAudioListener& listener = Audio_Listener();
  listener.position = {0.0f, 0.0f, 0.0f};
  listener.lookAt = {0.0f, 0.0f, 1.0f};
  listener.up = {0.0f, 1.0f, 0.0f};
  ZQAL_CheckError("Audio_Init");
  e.firstTick = true;
  e.running = true;
  return true;
}

// Safe order matters here: playing stops first, then decoders, sources and buffers go, then the
// device, and only then the memory they read from. The part outside the `running` block also
// cleans up an engine that never got a device.
void Audio_Shutdown() {
  Engine& e = E();
  AudioEmitter_Reset();
  AudioStructs_EngineStopped();
  if (e.running) {
    ZQAL_StopAll(true);
    // Sources and buffers go while the context that holds them still exists.
    ZQAL_OggShutdown();
    // A loader may still be creating buffers, so it is waited for before buffers are deleted.
    for (auto& g : e.groups) g->Join();
    DeleteSourcePool();
    for (auto& s : e.assets)
      if (s->buffer > 0 && alIsBuffer(s->buffer)) alDeleteBuffers(1, &s->buffer);
    BufferSounds_FreeAll();
    // Drops any error left by the clean-up, so that it is not reported later.
    alGetError();
    CloseAudio();
    // The device is closed first, since its mixing uses the buses the sources are routed to.
    BusGraph_Destroy();
  }
  ZQAL_StopAllRecorders();  // recorders need no output device: they may exist without one
  // Repeated calls that follow find empty tables and do nothing more, so the frees below also
  // serve the path without a device.
  e.assets.clear();
  BufferSounds_FreeAll();
  ZQAL_OggFreeStreams();
  FreeVoices();
  FreeAllGroups();
  e.sourceCount = kDefaultSources;
  e.running = false;
  FlushTracker();
  // End records still waiting are taken and thrown away, so a later start does not report voices
  // of this run.
  std::vector<AudioEndRecord> drop;
  TakeEnded(drop);
}

void ZQAL_SetChannelCount(int32_t n) {
  Engine& e = E();
  // One source and one voice record per channel: a hostile count must not exhaust memory.
  int32_t m = std::clamp(n, 2, kMaxSources);
  int32_t count = m + m % 4;
  // An unchanged count returns before anything is stopped, so asking for the present size does not
  // interrupt playback.
  if (count == e.sourceCount) return;
  std::printf("Audio setting channel count to %d\n", count);
  if (!e.running) {
    e.sourceCount = count;
    return;
  }
  // Changing the size rebuilds the pool: every voice is stopped hard and all records are dropped,
  // so earlier voice ids are no longer found. The tracker is flushed because it was given the old
  // source names.
  ZQAL_StopAll(true);
  ZQAL_OggShutdown();
  DeleteSourcePool();
  FreeVoices();
  FlushTracker();
  CreateSourcePool(count);
  ZQAL_OggInit(kOggThreads, count);
}

int32_t ZQAL_GetChannelCount() { return E().sourceCount; }

// One frame of upkeep, in an order that matters: ended voices are collected, groups and faders
// advance, then each voice's gain is sent with the fresh values.
void Audio_Tick() {
  Engine& e = E();
  if (e.disabled || !e.running) return;
  CollectEnded();
  const int64_t now = AudioEngine_Now();
  AudioClock_SetFrameStamp(now);
  if (e.firstTick) {
    // Seeds the mix time when nothing has been mixed yet, so it does not start out at zero.
    if (AudioClock_LastMixTime() == 0) AudioClock_SetLastMixTime(now);
    e.firstTick = false;
  }
  // Counted before UpdateGroups: a fixed-clock load started when the count is 10 is due at 11 and
  // ends in the very next tick.
  ++e.ticks;
  UpdateGroups();
  ZQAL_ApplyListener();
  ZQAL_CheckError("Audio_Tick Start");
  ZQAL_OggUpdate();
  // Sound faders advance before the voice loop, which multiplies their current values into each
  // source's gain.
  for (auto& s : e.assets) s->gain.Update(now);
  BufferSounds_UpdateGains(now);
  for (CAudioVoice* v : e.voices) {
    if (v->stopping) {
      // Takes a soft-stopped voice one step per tick. The hard stop at step 2 frees it, or sets
      // kStoppingForChannel when it is streamed.
      if (v->stopping == 1) {
        v->stopping = 2;
      } else if (v->stopping == 2) {
        v->stopping = 3;
        StopVoice(v, true);
      } else if (v->stopping != kStoppingForChannel) {
        // Step 3 survives to a later tick only if the hard stop returned without acting; the voice
        // is then simply released from stopping.
        v->stopping = 0;
      }
      continue;
    }
    if (!v->inUse) continue;
    v->gain.Update(now);
    // Sent every tick, not just during a fade, because the sound, group and emitter factors can
    // change too.
    if (v->inUse && !v->stopping) ApplyGain(v);
  }
  AudioEmitter_Tick(false);
  BufferSounds_CollectQueues();
  AudioStructs_ReleaseQueued();
  ZQAL_CheckError("Audio_Tick End");
}

int32_t ZQAL_GetEndedCount() { return E().disabled ? 0 : EndedCount(); }

void ZQAL_TakeEndedEvents(std::vector<AudioEndedEvent>& out) {
  std::vector<AudioEndRecord> records;
  TakeEnded(records);
  // Appends to `out` without clearing it. Each record is handed over once, since taking them
  // empties the tracker's list.
  for (const AudioEndRecord& r : records) out.push_back({r.voiceId, r.soundId, r.wasStopped});
}

// ---------------------------------------------------------------- Sounds and groups

void ZQAL_AddSound(const AudioSoundEntry& entry) {
  auto s = std::make_unique<CSoundAsset>();
  s->name = CutExtension(entry.name);
  s->gain = AudioFader(entry.gain);
  s->audioGroup = entry.group;
  s->indexInGroup = entry.indexInGroup;
  // Below 100, kind 0 is a plain in-memory sound and anything else is streamed and compressed.
  // From 100 on, 100 is streamed and compressed, 102 compressed in memory and 103 decompressed
  // when loaded; other values set none of the flags.
  if (entry.kind < 100) {
    s->streamedFromFile = s->compressed = entry.kind != 0;
  } else {
    s->streamedFromFile = entry.kind == 100;
    s->compressed = entry.kind == 100 || entry.kind == 102;
    s->decompressOnLoad = entry.kind == 103;
  }
  if (entry.path) s->filePath = entry.path;
  // Without a given length the field stays as it is, and ComputeLength works it out on demand.
  if (entry.length > 0) s->length = entry.length;
  s->unplayable = entry.missing;
  if (CAudioGroup* g = GroupAt(entry.group)) {
    // The index the sound is about to get: it must be read before the push_back below. When the
    // group does not exist yet, ZQAL_AssignGroupSounds fills the list later.
    g->sounds.push_back(int32_t(E().assets.size()));
    ++g->soundCount;
  }
  E().assets.push_back(std::move(s));
}

void ZQAL_SetSoundData(int32_t group, int32_t indexInGroup, const uint8_t* data) {
  for (auto& s : E().assets)
    if (s->audioGroup == group && s->indexInGroup == indexInGroup) {
      // Only the pointer is kept, so the memory must outlive the sound's use of it. For a group's
      // sounds that memory is the group's image.
      s->data = data;
      return;
    }
}

// Turns a sound's data into an OpenAL buffer if it needs one. It does nothing without data, for a
// sound of another group, or when a buffer already exists, so calling it again is harmless.
void ZQAL_LoadSoundData(CSoundAsset* s, int32_t group) {
  Engine& e = E();
  if (e.disabled || !s || !s->data) return;
  // Without any groups every sound is put in group 0, which counts as loaded.
  if (e.groups.empty())
    s->audioGroup = 0;
  else if (s->audioGroup != group)
    return;
  if (s->buffer > 0) return;
  if (s->decompressOnLoad) {
    s->buffer = DecompressOgg(s);
    return;
  }
  if (s->streamedFromFile || s->compressed) return;  // decoded by the stream channels
  uint32_t size = 0;
  // The data starts with a 4-byte size that does not count itself, followed by the WAV image.
  // memcpy reads it from an address that may not be aligned.
  std::memcpy(&size, s->data, 4);
  // Clears an older error, so that the check below judges only this buffer.
  alGetError();
  // A size above INT32_MAX would turn negative in the cast, so it gives no buffer instead.
  int32_t buffer = size <= uint32_t(INT32_MAX) ? CreateBufferFromWavImage(s->data + 4, int32_t(size)) : 0;
  s->buffer = alGetError() == AL_NO_ERROR && buffer > 0 ? buffer : 0;
}

void ZQAL_LoadAllSounds() {
  ZQAL_AssignGroupSounds();
  // Passes group 0, so sounds of the other groups are skipped and wait for their own load.
  for (auto& s : E().assets) ZQAL_LoadSoundData(s.get(), 0);
}

int32_t ZQAL_AddGroup(const char* name) {
  Engine& e = E();
  auto g = std::make_unique<CAudioGroup>();
  g->name = name ? name : "";
  // The index equals the position in the table, which holds because groups are only ever appended
  // or all cleared.
  g->index = int32_t(e.groups.size());
  e.groups.push_back(std::move(g));
  return int32_t(e.groups.size()) - 1;
}

// Rebuilds every list from the sound table instead of adding to it, so sounds already counted by
// ZQAL_AddSound are not entered twice.
void ZQAL_AssignGroupSounds() {
  Engine& e = E();
  for (auto& g : e.groups) {
    g->sounds.clear();
    g->soundCount = 0;
  }
  for (size_t i = 0; i < e.assets.size(); ++i)
    if (CAudioGroup* g = GroupAt(e.assets[i]->audioGroup)) {
      g->sounds.push_back(int32_t(i));
      ++g->soundCount;
    }
}

int32_t ZQAL_GroupCount() { return int32_t(E().groups.size()); }

const char* ZQAL_GroupName(int32_t group) {
  const CAudioGroup* g = GroupAt(group);
  return g ? g->name.c_str() : nullptr;
}

bool ZQAL_GroupIsLoaded(int32_t group) {
  // Group 0 is always loaded, even before any group has been added.
  if (group == 0) return true;
  const CAudioGroup* g = GroupAt(group);
  return g && g->state == kGroupLoaded;
}

bool ZQAL_GroupIsLoading(int32_t group) {
  const CAudioGroup* g = group > 0 ? GroupAt(group) : nullptr;
  return g && g->state == kGroupLoading;
}

int32_t ZQAL_GroupProgress(int32_t group) {
  if (group == 0 || ZQAL_GroupIsLoaded(group)) return 100;
  // A fixed-clock load shows no progress of its thread: runs stay alike.
  const CAudioGroup* g = ZQAL_GroupIsLoading(group) ? GroupAt(group) : nullptr;
  return g && g->dueTick < 0 ? g->progress.load() : 0;
}

// Group 0, a group without sounds and one in any state but Unloaded are refused.
bool ZQAL_GroupCanLoad(int32_t group) {
  const CAudioGroup* g = group > 0 ? GroupAt(group) : nullptr;
  return g && g->soundCount > 0 && g->state == kGroupUnloaded;
}

// Starts the load and returns; UpdateGroups reports the end. A refusal returns before the move, so
// the caller then still has its image.
bool ZQAL_GroupStartLoad(int32_t group, std::vector<uint8_t>&& image) {
  if (!ZQAL_GroupCanLoad(group)) return false;
  CAudioGroup& g = *GroupAt(group);
  g.image = std::move(image);  // the heap block moves with it: the sounds' pointers stay good
  g.SetState(kGroupLoading);
  g.loadedCount = 0;
  g.progress.store(0);
  // Assigning to a std::thread that is still joinable ends the program, so an earlier loader is
  // joined first. Only then may `done` be reset, or that loader could set it again.
  g.Join();
  g.done.store(false);
  Engine& e = E();
  g.dueTick = e.fixedClock ? e.ticks + 1 : -1;
  if (e.fixedClock) e.dueLoads.push_back(group);
  try {
    g.loader = std::thread(LoadGroupSounds, &g, e.loaderHook);
    g.threadStarted = true;
  } catch (const std::system_error& error) {
    std::printf("%s\n", error.what());
    g.threadStarted = false;
    // No thread to be had: the sounds are loaded right here. The group still stays in Loading
    // until the next UpdateGroups, so callers see the same sequence.
    LoadGroupSounds(&g, e.loaderHook);
  }
  return true;
}

// Only begins the unload. The voices get a soft stop that takes several ticks, and UpdateGroups
// frees buffers and image once the group is silent.
bool ZQAL_GroupUnload(int32_t group) {
  CAudioGroup* g = group > 0 ? GroupAt(group) : nullptr;
  if (!g || g->state != kGroupLoaded) return false;
  g->SetState(kGroupUnloading);
  ZQAL_StopGroupSounds(group);
  // Sync-group tracks decode straight from the group's image on their own threads.
  ZQAL_SyncGroupsDropAudioGroup(group);
  return true;
}

void ZQAL_SetGroupGain(int32_t group, float gain, int32_t milliseconds) {
  if (CAudioGroup* g = GroupAt(group)) g->gain.Set(std::max(gain, 0.0f), std::max(milliseconds, 0), AudioEngine_Now());
}

float ZQAL_GetGroupGain(int32_t group) {
  const CAudioGroup* g = GroupAt(group);
  return g ? g->gain.current : 1.0f;
}

std::vector<int32_t> ZQAL_GroupSounds(int32_t group) {
  const CAudioGroup* g = GroupAt(group);
  return g ? g->sounds : std::vector<int32_t>{};
}

int32_t ZQAL_PopLoadedGroup() {
  Engine& e = E();
  e.images.clear();  // drained with the loaded-group queue, once per frame
  // -1 ends a drain loop; otherwise each call gives one group, in the order they finished loading.
  if (e.loadedGroups.empty()) return -1;
  int32_t g = e.loadedGroups.front();
  e.loadedGroups.pop_front();
  return g;
}

void ZQAL_StopGroupSounds(int32_t group) {
  for (CAudioVoice* v : E().voices) {
    const CSoundAsset* s = v->inUse ? ZQAL_GetSound(v->soundId) : nullptr;
    if (s && s->audioGroup == group) StopVoice(v, false);
  }
}

// A voice that is fading out still counts, because it stays in use until FreeVoice. That keeps the
// image in place until the last read.
bool ZQAL_GroupIsSilent(int32_t group) {
  for (CAudioVoice* v : E().voices) {
    const CSoundAsset* s = v->inUse ? ZQAL_GetSound(v->soundId) : nullptr;
    if (s && s->audioGroup == group) return false;
  }
  return true;
}

void ZQAL_FreeSoundBuffer(CSoundAsset* asset) {
  if (!asset) return;
  if (asset->buffer > 0 && alIsBuffer(asset->buffer)) alDeleteBuffers(1, &asset->buffer);
  // Any value not above 0 means no buffer, so ZQAL_LoadSoundData can create a new one later.
  asset->buffer = -1;
}

int32_t ZQAL_SoundCount() { return int32_t(E().assets.size()); }

// The one lookup for every kind of sound, by id range. Voice ids and negative ids give null, as
// does a table index past the end.
CSoundAsset* ZQAL_GetSound(int32_t id) {
  const Engine& e = E();
  if (id >= kSoundIdStream && id < kSoundIdVoice) return ZQAL_GetStream(id);
  if (id >= kSoundIdBufferSound && id < kSoundIdQueue) return ZQAL_GetBufferSound(id);
  if (id >= kSoundIdQueue && id < kSoundIdStream) return ZQAL_GetQueue(id);
  if (id < 0) return nullptr;
  return id < int32_t(e.assets.size()) ? e.assets[size_t(id)].get() : nullptr;
}

// ---------------------------------------------------------------- Voices

CAudioVoice* Audio_GetVoice(int32_t voiceId) {
  // A stopping voice is not found, so its id goes dead the moment a soft stop begins, some ticks
  // before the record is free.
  for (CAudioVoice* v : E().voices)
    if (v->inUse && !v->stopping && v->voiceId == voiceId) return v;
  return nullptr;
}

namespace {
CAudioVoice* PrepareVoice(const AudioPlayRequest& r, CSoundAsset* sound, AudioEmitterPlay& at);
}  // namespace

// Checks the request, lets PrepareVoice take and set up a voice, starts it in the way its sound
// needs and returns the voice id, or -1 on any failure.
int32_t ZQAL_Play(const AudioPlayRequest& r) {
  Engine& e = E();
  if (e.disabled || !e.running) return -1;
  CSoundAsset* sound = ZQAL_GetSound(r.soundId);
  if (!sound) {
    std::printf("Error: No sound found for asset index %d\n", r.soundId);
    return -1;
  }
  if (!ZQAL_GroupIsLoaded(sound->audioGroup)) {
    std::printf("Error: Audio group for %s (%d) is not loaded\n", sound->name.c_str(), sound->audioGroup);
    return -1;
  }
  if (r.kind == 2 && !ZQAL_EmitterExists(r.emitter)) {
    // A freed emitter keeps its record: inside the table it is only inactive.
    if (r.emitter >= 0 && r.emitter < ZQAL_GetEmitterCount(nullptr, nullptr))
      std::printf("Error: Emitter %d is inactive\n", r.emitter);
    else
      std::printf("Error: No emitter found for index %d\n", r.emitter);
    return -1;
  }
  // Refused before a voice is taken, so that it cuts no other sound off.
  if (sound->unplayable) {
    std::printf("Error: Streamed sound %s has no file\n", sound->name.c_str());
    return -1;
  }
  // Holds the request's own position and falloff. For kind 2 the emitter's values replace them in
  // PrepareVoice.
  AudioEmitterPlay at{{r.x, r.y, r.z}, {}, r.falloffRef, r.falloffMax, r.falloffFactor, nullptr};
  CAudioVoice* v = PrepareVoice(r, sound, at);
  if (!v) return -1;
  const int32_t source = SourceOf(v);
  bool started = false;
  if (sound->isQueue) {
    SetContextPlayMask(v->listenerMask);
    alSourcePlay(source);
    started = true;
  } else if (sound->IsOgg()) {
    started = ZQAL_OggPlaySound(sound, v) >= 0;
  } else if (sound->buffer > 0) {
    // Gives the buffer the name that ZQAL_GetSourceInfo reads back for the debug view.
    SetBufferName(sound->buffer, sound->name.c_str());
    alSourcePlay(source);
    started = true;
  }
  if (!started) return -1;
  v->wasStopped = false;
  // Marked as streamed and in use only after the start has succeeded; from here on the tick and
  // the queries see it as playing.
  v->streamed = sound->IsOgg();
  v->inUse = true;
  ZQAL_CheckError("After playing sound");
  if (!sound->isQueue) TrackPlay(source, v->voiceId, v->soundId);
  return v->voiceId;
}

// Sets up a queue's voice without starting it, so that it has a source to hold buffers. A later
// ZQAL_Play of the same queue gets this voice back through AllocVoice.
CAudioVoice* AudioEngine_PrepareQueueVoice(int32_t queueId) {
  CSoundAsset* queue = ZQAL_GetSound(queueId);
  if (!queue || !queue->isQueue || !E().running) return nullptr;
  AudioPlayRequest r;
  r.soundId = queueId;
  r.priority = 10.0f;
  AudioEmitterPlay at{{}, {}, r.falloffRef, r.falloffMax, r.falloffFactor, nullptr};
  return PrepareVoice(r, queue, at);
}

CAudioVoice* ZQAL_FindQueueVoice(int32_t queueId) {
  // `inUse` is not tested on purpose: a prepared queue voice is not in use yet and must still be
  // found.
  for (CAudioVoice* v : E().voices)
    if (!v->stopping && v->soundId == queueId) return v;
  return nullptr;
}

namespace {
// Takes a voice for the request and sets it and its source up, without starting it.
CAudioVoice* PrepareVoice(const AudioPlayRequest& r, CSoundAsset* sound, AudioEmitterPlay& at) {
  Engine& e = E();
  CAudioVoice* v = AllocVoice(r.soundId, sound, r.priority);
  if (!v) return nullptr;
  ZQAL_CheckError("Before playing sound");
  const int64_t now = AudioEngine_Now();
  // A streamed voice taken over from another sound arrives here marked as waiting for its channel;
  // this clears the mark.
  v->stopping = 0;
  v->voiceId = e.nextVoiceId++;
  v->soundId = r.soundId;
  v->priority = r.priority;
  // Queues do not loop, whatever the request says.
  v->loop = r.loop && !sound->isQueue;
  v->gain = AudioFader(r.gain);
  // Start and end at now make a finished fade, so the tick leaves the gain at the requested value.
  v->gain.startTime = v->gain.endTime = now;
  v->offset = r.offset;
  v->pitch = r.pitch;
  v->listenerMask = r.listenerMask;
  v->loopStart = sound->loopStart;
  v->loopEnd = sound->loopEnd;
  v->emitter = -1;
  // Must come before the gain and pitch below, because their products ask for the voice's emitter.
  if (r.kind == 2) AudioEmitter_AttachVoice(r.emitter, v, at);

  const int32_t source = SourceOf(v);
  if (sound->IsOgg()) {
    // Looping is left to the Ogg channel; with the source looping as well, it would repeat its own
    // short buffers.
    alSourcei(source, AL_LOOPING, 0);
  } else if (!sound->isQueue) {
    alSourcei(source, AL_BUFFER, sound->buffer > 0 ? sound->buffer : 0);
    // An offset of -1 means none was given, and the sound's own start position applies.
    alSourcef(source, AL_SEC_OFFSET, v->offset == -1.0f ? sound->startPosition : v->offset);
    alSourcei(source, AL_LOOPING, r.loop ? 1 : 0);
    SetSourceBufferLoopPoint(source, LOOP_START_SECONDS, float(v->loopStart));
    SetSourceBufferLoopPoint(source, LOOP_END_SECONDS, float(v->loopEnd));
  }
  alSourcef(source, AL_GAIN, AudioEngine_EffectiveGain(v));
  alSourcef(source, AL_PITCH, EffectivePitch(v));
  // The emitter's bus if it has one, else the main bus.
  if (BusGraph* graph = BusGraph_Current()) SetSourceBus(source, at.bus ? at.bus : graph->MainBus());
  SetContextPlayMask(v->listenerMask);
  if (r.kind == 0) {
    alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
    // Kind 0 has no position: placed at the origin relative to the listener, it moves along with
    // it and gets no distance falloff.
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  } else {
    alSourcef(source, AL_MAX_DISTANCE, at.falloffMax);
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSource3f(source, AL_POSITION, at.position.x, at.position.y, at.position.z);
    alSource3f(source, AL_VELOCITY, at.velocity.x, at.velocity.y, at.velocity.z);
    alSourcef(source, AL_REFERENCE_DISTANCE, at.falloffRef);
    alSourcef(source, AL_ROLLOFF_FACTOR, at.falloffFactor);
    const int32_t model = ZQAL_GetFalloffConstant();
    // An unknown falloff model answers -1, and the source then keeps the model it has.
    if (model >= 0) alSourcei(source, AL_DISTANCE_MODEL, model);
  }
  return v;
}
}  // namespace

void ZQAL_Stop(int32_t id) {
  if (E().disabled) return;
  // A voice id stops that voice, a sound id every voice of the sound, both softly.
  ForTarget(id, [](CAudioVoice* v) { StopVoice(v, false); });
}

void ZQAL_StopVoiceHard(CAudioVoice* v) { StopVoice(v, true); }

// Frees the record only; it does not stop the source, so that must have happened already.
void AudioEngine_ReleaseVoice(CAudioVoice* v) { FreeVoice(v); }

void ZQAL_StopAll(bool hard) {
  // A queue's voice holds its buffers before it is started too: a hard stop hands them back.
  for (CAudioVoice* v : E().voices)
    if (v->inUse || (hard && IsQueueId(v->soundId))) StopVoice(v, hard);
}

namespace {
// A streamed voice is paused through its channel, others through the source, and only while
// playing.
void PauseVoice(CAudioVoice* v) {
  if (!v->inUse || !ZQAL_GetSound(v->soundId)) return;
  if (v->streamed) {
    ZQAL_OggPause(v->sourceIndex);
    return;
  }
  if (SourceState(v) != AL_PLAYING) return;
  alSourcePause(SourceOf(v));
  if (int32_t code = alGetError()) std::printf("Error pausing sound %d error code %d\n", v->soundId, code);
}

void ResumeVoice(CAudioVoice* v) {
  if (v->inUse && v->streamed) {
    ZQAL_OggResume(v->sourceIndex);
    return;
  }
  // Only a paused source is resumed: alSourcePlay on one that is already playing would start it
  // again from the beginning.
  if (!v->inUse || SourceState(v) != AL_PAUSED) return;
  SetContextPlayMask(v->listenerMask);
  alSourcePlay(SourceOf(v));
  if (int32_t code = alGetError()) std::printf("Error resuming sound %d error code %d\n", v->soundId, code);
}
}  // namespace

void ZQAL_Pause(int32_t id) { ForTarget(id, PauseVoice); }
void ZQAL_Resume(int32_t id) { ForTarget(id, ResumeVoice); }
void ZQAL_PauseAll() {
  for (CAudioVoice* v : E().voices) PauseVoice(v);
}
void ZQAL_ResumeAll() {
  for (CAudioVoice* v : E().voices) ResumeVoice(v);
}

// ---------------------------------------------------------------- Voice and sound queries

bool ZQAL_IsPlaying(int32_t id) {
  if (id >= kSoundIdVoice) {
    CAudioVoice* v = Audio_GetVoice(id);
    return v && Audible(v);
  }
  bool any = false;
  ForVoicesOfSound(id, [&](CAudioVoice* v) { any = any || Audible(v); });
  return any;
}

bool ZQAL_IsPaused(int32_t id) {
  bool any = false;
  auto test = [&](CAudioVoice* v) { any = any || SourceState(v) == AL_PAUSED; };
  if (id >= kSoundIdVoice) {
    // Searches by itself instead of through Audio_GetVoice, so a paused voice that is being
    // stopped is still seen.
    for (CAudioVoice* v : E().voices)
      if (v->inUse && v->voiceId == id) test(v);
    return any;
  }
  ForVoicesOfSound(id, test);
  return any;
}

bool ZQAL_Exists(int32_t id) {
  if (E().disabled) return false;
  // A voice exists while it plays or is paused; a sound exists as soon as its id is known, loaded
  // or not.
  if (id >= kSoundIdVoice) return ZQAL_IsPlaying(id);
  return ZQAL_GetSound(id) != nullptr;
}

int32_t ZQAL_GetSoundType(int32_t id) {
  const CSoundAsset* s = id < kSoundIdVoice ? ZQAL_GetSound(id) : nullptr;
  // 1 for a sound streamed from a file, 0 for any other, -1 for a voice id or an unknown sound.
  return s ? (s->streamedFromFile ? 1 : 0) : -1;
}

namespace {
// The sound a sound id or a voice id plays.
CSoundAsset* SoundOf(int32_t id) {
  if (id < kSoundIdVoice) return ZQAL_GetSound(id);
  // Includes voices that are stopping, so their name, group and length can still be read during
  // the fade.
  for (CAudioVoice* v : E().voices)
    if (v->inUse && v->voiceId == id) return ZQAL_GetSound(v->soundId);
  return nullptr;
}
}  // namespace

int32_t ZQAL_GetSoundGroup(int32_t id) {
  const CSoundAsset* s = SoundOf(id);
  return s ? s->audioGroup : -1;
}

const char* ZQAL_GetName(int32_t id) {
  if (id >= 0 && id < kSoundIdBufferSound) {
    const CSoundAsset* s = ZQAL_GetSound(id);
    return s ? s->name.c_str() : nullptr;
  }
  // Buffer sounds, queues and streams, whose ids lie between the table sounds and the voices, have
  // no name to give.
  if (id < kSoundIdVoice) return nullptr;
  const CSoundAsset* s = SoundOf(id);
  return s ? s->name.c_str() : nullptr;
}

int32_t ZQAL_FindSoundByName(const char* name) {
  if (!name) return -1;
  const Engine& e = E();
  // Runs from the last sound to the first, so of two with the same name the later one is found.
  // The test before the decrement keeps the unsigned index from wrapping on an empty table.
  for (size_t i = e.assets.size(); i-- > 0;)
    if (e.assets[i]->name == name) return int32_t(i);
  return -1;
}

void ZQAL_SetGain(int32_t id, float gain, int32_t ms) {
  if (E().disabled) return;
  gain = std::max(gain, 0.0f);
  const int64_t now = AudioEngine_Now();
  if (id >= kSoundIdVoice) {
    CAudioVoice* v = Audio_GetVoice(id);
    if (!v) return;
    v->gain.Set(gain, ms, now);
    // A jump is heard at once; a fade is left to the tick, which updates the fader and sends the
    // gain.
    if (ms <= 0) ApplyGain(v);
    return;
  }
  CSoundAsset* s = ZQAL_GetSound(id);
  if (!s) return;
  s->gain.Set(gain, ms, now);
  if (ms <= 0)
    ForVoicesOfSound(id, [](CAudioVoice* v) {
      if (!v->stopping) ApplyGain(v);
    });
}

namespace {
// A value of the voice a voice id names, or of the sound a sound id names; `fallback` for none.
template <typename T, typename FromVoice, typename FromSound>
T VoiceOrSound(int32_t id, T fallback, FromVoice fromVoice, FromSound fromSound) {
  // Voice ids go through Audio_GetVoice, so a stopping voice gives the fallback.
  if (id >= kSoundIdVoice) {
    const CAudioVoice* v = Audio_GetVoice(id);
    return v ? fromVoice(*v) : fallback;
  }
  const CSoundAsset* s = ZQAL_GetSound(id);
  return s ? fromSound(*s) : fallback;
}
}  // namespace

// The voice's or sound's own gain at this point of a fade, not the product with the other factors.
float ZQAL_GetGain(int32_t id) {
  return VoiceOrSound(
      id, 0.0f, [](const CAudioVoice& v) { return v.gain.current; }, [](const CSoundAsset& s) { return s.gain.current; });
}

void ZQAL_SetPitch(int32_t id, float pitch) {
  if (E().disabled) return;
  pitch = std::clamp(pitch, kMinPitch, kMaxPitch);
  if (id >= kSoundIdVoice) {
    if (CAudioVoice* v = Audio_GetVoice(id)) {
      v->pitch = pitch;
      ApplyPitch(v);
    }
    return;
  }
  CSoundAsset* s = ZQAL_GetSound(id);
  if (!s) return;
  // Kept apart from the voices' own pitch, so a voice at 2 of a sound set to 0.5 plays at 1. Later
  // voices of the sound are affected too.
  s->pitch = pitch;
  ForVoicesOfSound(id, [](CAudioVoice* v) {
    if (!v->stopping) ApplyPitch(v);
  });
}

float ZQAL_GetPitch(int32_t id) {
  return VoiceOrSound(
      id, 1.0f, [](const CAudioVoice& v) { return v.pitch; }, [](const CSoundAsset& s) { return s.pitch; });
}

void ZQAL_SetTrackPosition(int32_t id, double seconds) {
  if (E().disabled) return;
  // Negative positions become the start.
  seconds = std::max(seconds, 0.0);
  if (id >= kSoundIdQueue && id < kSoundIdStream) {
    std::printf("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  if (id >= kSoundIdVoice) {
    CAudioVoice* v = Audio_GetVoice(id);
    if (v && v->streamed) {
      ZQAL_OggSetPosition(v->sourceIndex, seconds);
      return;
    }
    if (!v || !SourceLive(v)) return;
    alSourcef(SourceOf(v), AL_SEC_OFFSET, float(seconds));
    ZQAL_CheckError("Set track position failed");
    return;
  }
  CSoundAsset* s = ZQAL_GetSound(id);
  // For a sound this sets where later plays begin; running voices are not moved. A position at or
  // past the end is ignored, and so is any position while the length is unknown, since -1 is below
  // all of them.
  if (s && seconds < ComputeLength(s)) s->startPosition = float(seconds);
}

double ZQAL_GetTrackPosition(int32_t id) {
  if (id >= kSoundIdVoice) {
    CAudioVoice* v = Audio_GetVoice(id);
    if (!v) return 0.0;
    if (v->streamed) return ZQAL_OggGetPosition(v->sourceIndex);
    float at = 0.0f;
    alGetSourcef(SourceOf(v), AL_SEC_OFFSET, &at);
    return at;
  }
  const CSoundAsset* s = ZQAL_GetSound(id);
  return s ? s->startPosition : 0.0;
}

double ZQAL_SoundLength(int32_t id) {
  CSoundAsset* s = SoundOf(id);
  return s ? ComputeLength(s) : -1.0;
}

void ZQAL_SetLoopStart(int32_t id, double seconds) {
  if (E().disabled) return;
  if (id >= kSoundIdVoice) {
    CAudioVoice* v = Audio_GetVoice(id);
    if (!v) return;
    // A loop end of 0 means none is set, so the sound's length is the limit. With a loop end of 8,
    // a start of 12 becomes 8.
    double limit = v->loopEnd > 0 ? v->loopEnd : ZQAL_SoundLength(v->soundId);
    v->loopStart = std::min(std::max(seconds, 0.0), limit);
    ApplyLoopStart(v);
    return;
  }
  CSoundAsset* s = ZQAL_GetSound(id);
  if (!s) return;
  double length = ComputeLength(s);
  s->loopStart = std::min(std::max(seconds, 0.0), s->loopEnd > 0 ? s->loopEnd : length);
  ForVoicesOfSound(id, [&](CAudioVoice* v) {
    if (v->stopping) return;
    // Each voice may have its own loop end, so the limit is worked out per voice, not taken from
    // the sound.
    double limit = v->loopEnd > 0 ? v->loopEnd : length;
    v->loopStart = std::min(std::max(seconds, 0.0), limit);
    ApplyLoopStart(v);
  });
}

namespace {
void VoiceLoopEnd(CAudioVoice* v, double seconds) {
  if (!v->inUse || v->stopping) return;
  // Zero or less removes the loop end; anything else is kept between the loop start and the
  // length. With a start of 2 and a length of 10, 1 gives 2, 15 gives 10 and -3 gives 0.
  double floor = seconds <= 0 ? 0.0 : v->loopStart;
  v->loopEnd = std::min(ZQAL_SoundLength(v->soundId), std::max(seconds, floor));
  if (v->streamed)
    ZQAL_OggSetLoopEnd(v->sourceIndex, v->loopEnd);
  else
    SetSourceBufferLoopPoint(SourceOf(v), LOOP_END_SECONDS, float(v->loopEnd));
}
}  // namespace

void ZQAL_SetLoopEnd(int32_t id, double seconds) {
  if (E().disabled) return;
  if (id >= kSoundIdVoice) {
    if (CAudioVoice* v = Audio_GetVoice(id)) VoiceLoopEnd(v, seconds);
    return;
  }
  CSoundAsset* s = ZQAL_GetSound(id);
  if (!s) return;
  double length = ComputeLength(s);
  s->loopEnd = seconds <= 0 ? 0.0 : std::min(std::max(seconds, s->loopStart), length);
  ForVoicesOfSound(id, [&](CAudioVoice* v) { VoiceLoopEnd(v, seconds); });
}

double ZQAL_GetLoopStart(int32_t id) {
  return VoiceOrSound(
      id, 0.0, [](const CAudioVoice& v) { return v.loopStart; }, [](const CSoundAsset& s) { return s.loopStart; });
}

double ZQAL_GetLoopEnd(int32_t id) {
  return VoiceOrSound(
      id, 0.0, [](const CAudioVoice& v) { return v.loopEnd; }, [](const CSoundAsset& s) { return s.loopEnd; });
}

void ZQAL_SetLoop(int32_t id, bool loop) {
  // Looping belongs to a voice: a sound id is ignored here.
  if (E().disabled || id < kSoundIdVoice) return;
  CAudioVoice* v = Audio_GetVoice(id);
  if (!v) return;
  v->loop = loop;
  if (v->streamed)
    ZQAL_OggSetLoop(v->sourceIndex, loop);
  else
    alSourcei(SourceOf(v), AL_LOOPING, loop ? 1 : 0);
}

bool ZQAL_GetLoop(int32_t id) {
  const CAudioVoice* v = id >= kSoundIdVoice ? Audio_GetVoice(id) : nullptr;
  return v && v->loop;
}

int32_t ZQAL_GetVoiceListenerMask(int32_t id) {
  const CAudioVoice* v = id >= kSoundIdVoice ? Audio_GetVoice(id) : nullptr;
  // Answers 1 when there is no such voice.
  return v ? v->listenerMask : 1;
}

void ZQAL_SetVoiceListenerMask(int32_t id, int32_t mask) {
  CAudioVoice* v = id >= kSoundIdVoice ? Audio_GetVoice(id) : nullptr;
  if (!v) return;
  v->listenerMask = mask;
  SetSourcePlayMask(SourceOf(v), mask);
}

// ---------------------------------------------------------------- Read-outs for the debug view

int32_t ZQAL_GetSourceCount() {
  AudioContext* c = alcGetCurrentContext();
  if (!c || !c->device) return 0;
  // The list is shared with the mixing side, so the context's lock is held for the whole walk.
  MutexLock hold(c->lock);
  int32_t n = 0;
  for (AudioSource* s = c->sourceHead; s; s = s->next) ++n;
  return n;
}

// Fills up to `capacity` entries in list order. Returns 0 on success and 1 without an output, in
// which case `out` is left untouched.
int32_t ZQAL_GetSourceInfo(AudioSourceInfo* out, int32_t capacity) {
  AudioContext* c = alcGetCurrentContext();
  if (!c || !c->device) return 1;
  MutexLock hold(c->lock);
  int32_t i = 0;
  for (AudioSource* s = c->sourceHead; s && i < capacity; s = s->next, ++i) {
    const SoundBuffer* b = s->currentBuffer;
    AudioSourceInfo& r = out[i];
    r.sourceId = s->id;
    r.bufferId = b ? b->id : -1;
    r.bufferName = b && b->name ? b->name : "none";
    r.buffersProcessed = s->buffersProcessed;
    r.buffersQueued = s->buffersQueued;
    // Scaled to 16 bits, so a gain of 0.5 reads 32767.
    r.gain = int32_t(s->gain * 65535.0f);
    r.sampleOffset = int32_t(s->readPosition);
    // How far through the buffer playback is: frame 11025 of 44100 gives 0.25. No buffer or an
    // empty one gives 0.
    r.fraction = b && b->frameCount ? float(s->readPosition) / float(b->frameCount) : 0.0f;
    // Renumbered for the view: 1 playing, 2 paused, 3 stopped, 0 for anything else.
    r.state = s->state == AL_PLAYING ? 1 : s->state == AL_PAUSED ? 2 : s->state == AL_STOPPED ? 3 : 0;
  }
  return 0;
}

int32_t ZQAL_GetOutputSampleRate() {
  AudioContext* c = alcGetCurrentContext();
  // Without an open device this answers 48000, and ZQAL_GetOutputChannels answers 2, so callers
  // get usable numbers either way.
  return c && c->device ? c->device->frequency : 48000;
}

int32_t ZQAL_GetOutputChannels() {
  AudioContext* c = alcGetCurrentContext();
  return c && c->device ? c->device->channelCount : 2;
}
