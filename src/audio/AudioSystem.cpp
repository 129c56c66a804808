#include "audio/AudioSystem.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioChunks.h"
#include "audio/AudioEmitter.h"
#include "audio/AudioEngine.h"
#include "audio/BufferSound.h"
#include "audio/OggAudio.h"
#include "audio/al/AudioClock.h"
#include "audio/al/AudioLib.h"
#include "audio/al/Device.h"
#include "library/AsyncRequests.h"
#include "library/file/LoadSave.h"
#include "runtime/memory/MemoryManager.h"
#include "script/RuntimeError.h"

namespace {
bool g_disabled = false;
bool g_initialised = false;
AudioDeviceFactory g_factory = nullptr;

constexpr int32_t kSubtypeSaveLoad = 72;
constexpr int32_t kSubtypeSystem = 75;
constexpr int32_t kSubtypePlaybackEnded = 80;

void PostEndedEvents() {
  if (ZQAL_GetEndedCount() == 0) return;
  std::vector<AudioEndedEvent> ended;
  ZQAL_TakeEndedEvents(ended);
  for (const AudioEndedEvent& e : ended) {
    const AsyncMapPair pairs[3] = {{"sound_id", double(e.voiceId), nullptr},
                                   {"asset_id", double(e.soundId), nullptr},
                                   {"was_stopped", e.wasStopped ? 1.0 : 0.0, nullptr}};
    Async_PostMapEvent(AsyncMap_CreateFromPairs(3, pairs), kSubtypePlaybackEnded);
  }
}

void PostLoadedGroups() {
  for (int32_t group = ZQAL_PopLoadedGroup(); group != -1; group = ZQAL_PopLoadedGroup()) {
    const AsyncMapPair pairs[2] = {{"type", 0.0, "audiogroup_load"}, {"group_id", double(group), nullptr}};
    Async_PostMapEvent(AsyncMap_CreateFromPairs(2, pairs), kSubtypeSaveLoad);
  }
}
}  // namespace

void Audio_SetDisabled(bool disabled) {
  g_disabled = disabled;
  AudioEngine_SetDisabled(disabled);
}
bool Audio_IsDisabled() { return g_disabled; }

namespace {
std::vector<float> g_offLengths;
}  // namespace
void Audio_KeepLengthsWhileOff(std::vector<float> lengths) { g_offLengths = std::move(lengths); }
double Audio_SoundLength(int32_t id) {
  if (!g_disabled) return ZQAL_SoundLength(id);
  return id >= 0 && size_t(id) < g_offLengths.size() && g_offLengths[size_t(id)] > 0 ? g_offLengths[size_t(id)] : -1.0;
}
void Audio_SetDeviceFactory(AudioDeviceFactory factory) { g_factory = factory; }

namespace {
std::string g_wavPath;
// The pulled output while it is the device: the WAV file or the unpaced null device.
ALCdevice_struct* g_pulled = nullptr;
void (*g_pull)(ALCdevice_struct* device, int32_t frames) = nullptr;
double g_pullCarry = 0;
std::atomic<int64_t> g_pulledFrames{0};

ALCdevice_struct* CreateNullOutput() { return new ALCdevice_null(); }
ALCdevice_struct* CreatePulledWav() {
  g_pulled = new ALCdevice_wav(g_wavPath.c_str(), AL_FORMAT_STEREO16, 48000, false);
  g_pull = [](ALCdevice_struct* d, int32_t frames) { static_cast<ALCdevice_wav*>(d)->Pull(frames); };
  return g_pulled;
}
ALCdevice_struct* CreatePulledNull() {
  g_pulled = new ALCdevice_null(false);
  g_pull = [](ALCdevice_struct* d, int32_t frames) { static_cast<ALCdevice_null*>(d)->Pull(frames); };
  return g_pulled;
}
// The audio clock of a pulled output: the frames pulled so far, in nanoseconds.
int64_t PulledClock() {
  const int32_t rate = g_pulled && g_pulled->frequency > 0 ? g_pulled->frequency : 48000;
  return 1 + g_pulledFrames.load(std::memory_order_acquire) * 1000000000LL / rate;
}
}  // namespace

void Audio_SelectOutput(AudioOutput output, const char* wavPath) {
  g_wavPath = wavPath ? wavPath : "";
  switch (output) {
    case AudioOutput::kSystem: g_factory = nullptr; break;
    case AudioOutput::kNull: g_factory = CreateNullOutput; break;
    case AudioOutput::kPulledNull: g_factory = CreatePulledNull; break;
    case AudioOutput::kWavFile: g_factory = CreatePulledWav; break;
  }
}

int Audio_TakeWavLoss() { return WavOutput_TakeLostWrite(); }

void Audio_SetFixedClock(bool fixed) { AudioEngine_SetFixedClock(fixed); }

void Audio_PullFrame(double framesPerSecond) {
  if (!g_pulled || !g_initialised || framesPerSecond <= 0) return;
  const double due = g_pulled->frequency / framesPerSecond + g_pullCarry;
  const auto frames = static_cast<int32_t>(due);
  g_pullCarry = due - frames;
  // The clock moves first, so that what the next tick starts is mixed from its block's start.
  g_pulledFrames.fetch_add(frames, std::memory_order_acq_rel);
  g_pull(g_pulled, frames);
}

void Audio_Init() {
  if (g_disabled || g_initialised) return;
  g_pulled = nullptr;
  g_pullCarry = 0;
  g_pulledFrames = 0;
  SetOutputDeviceFactory(g_factory ? g_factory : CreateSdlOutputDevice);
  g_initialised = Audio_InitAL();
  // A WAV file that could not be made leaves the engine on its fallback device.
  AudioContext* context = alcGetCurrentContext();
  if (g_pulled && (!context || alcGetContextsDevice(context) != g_pulled)) g_pulled = nullptr;
  AudioClock_SetSource(g_pulled ? PulledClock : nullptr);
}
bool Audio_IsInitialised() { return g_initialised; }
namespace {
void CheckEmitter(int32_t code, int32_t emitter) {
  if (code == kEmitterMissing) ReportRuntimeError("Audio emitter with index %d does not exist!\n", emitter);
}
}  // namespace

int32_t Audio_EmitterCreate() { return g_disabled ? -1 : ZQAL_EmitterCreate(); }
bool Audio_EmitterExists(int32_t emitter) { return !g_disabled && ZQAL_EmitterExists(emitter); }
void Audio_EmitterFree(int32_t emitter) {
  if (!g_disabled) CheckEmitter(ZQAL_EmitterFree(emitter), emitter);
}
void Audio_EmitterSetGain(int32_t emitter, float gain) {
  if (!g_disabled) CheckEmitter(ZQAL_EmitterSetGain(emitter, gain), emitter);
}
void Audio_EmitterSetPitch(int32_t emitter, float pitch) {
  if (!g_disabled) CheckEmitter(ZQAL_EmitterSetPitch(emitter, pitch), emitter);
}
void Audio_EmitterSetPosition(int32_t emitter, float x, float y, float z) {
  if (!g_disabled) CheckEmitter(ZQAL_EmitterSetPosition(emitter, x, y, z), emitter);
}

int32_t Audio_BusCreate() { return g_disabled ? -1 : ZQAL_BusCreate(); }
void Audio_BusClearEmitters(int32_t bus) {
  if (!g_disabled) ZQAL_BusClearEmitters(bus);
}
void Audio_BusFree(int32_t bus) {
  if (!g_disabled) ZQAL_BusFree(bus);
}
std::vector<int32_t> Audio_BusGetEmitters(int32_t bus) {
  if (g_disabled) return {};
  std::vector<int32_t> list(size_t(std::max(ZQAL_BusGetEmitterCount(bus), 0)));
  list.resize(size_t(std::max(ZQAL_BusGetEmitters(bus, list.data(), int32_t(list.size())), 0)));
  return list;
}
float Audio_BusGetParam(int32_t bus, int32_t which) {
  float value = 0.0f;
  if (!g_disabled) ZQAL_BusGetValue(bus, which, value);
  return value;
}
void Audio_BusSetParam(int32_t bus, int32_t which, float value) {
  if (g_disabled) return;
  ZQAL_BusSetValue(bus, which, which == 0 ? (value != 0.0f ? 1.0f : 0.0f) : value);
}
int32_t Audio_EffectCreate(int32_t kind, const double* params, int32_t count) {
  return g_disabled ? -1 : ZQAL_EffectCreate(kind, params, count);
}
double Audio_DbToLin(double db) { return g_disabled ? 0.0 : std::pow(10.0, db / 20.0); }

int32_t Audio_CountEmitters(int32_t* maxIndex, int32_t* length) { return ZQAL_GetEmitterCount(maxIndex, length); }

void Audio_PrepareSounds() {
  if (g_disabled) return;
  ZQAL_LoadAllSounds();
}
void Audio_PrepareGame() { Audio_PrepareSounds(); }

void Audio_PostSystemStatus() {
  const AsyncMapPair pairs[2] = {{"event_type", 0.0, "audio_system_status"}, {"status", 0.0, Audio_SystemStatus()}};
  Async_PostMapEvent(AsyncMap_CreateFromPairs(2, pairs), kSubtypeSystem);
}

void Audio_PollStreams() {
  if (!g_disabled && ZQAL_OggIsPolling()) ZQAL_OggUpdate();
}

void Audio_Update() {
  if (g_disabled) return;
  Audio_Tick();
  PostEndedEvents();
  Audio_PostQueueEvents();
  PostLoadedGroups();
  Audio_PostRecordings();
}

void Audio_StopAll(bool immediate) {
  if (g_disabled) return;
  ZQAL_StopAll(immediate);
}

void Audio_Quit() {
  if (g_disabled) return;
  Audio_ReleaseBufferSounds();
  Audio_Shutdown();
  Audio_PostQueueEvents();  // the queues' last buffers
  g_initialised = false;
  g_pulled = nullptr;
  AudioClock_SetSource(nullptr);
}

const char* Audio_SystemStatus() { return g_disabled ? "unavailable" : "available"; }

void Audio_PlayParamsInit(AudioPlayParams* p) {
  *p = AudioPlayParams{};
  p->sound = -1;
  p->gain = 1.0;
  p->offset = -1.0;
  p->pitch = 1.0;
  p->listenerMask = 1;
  p->falloffFactor = 1.0f;
  p->emitter = -1;
}

int32_t Audio_PlaySound(const AudioPlayParams& p) {
  if (g_disabled) return -1;
  AudioPlayRequest r;
  r.kind = p.kind;
  r.soundId = p.sound;
  r.priority = float(p.priority);
  r.loop = p.loop;
  r.gain = float(p.gain);
  r.offset = float(p.offset);
  r.pitch = float(p.pitch);
  r.listenerMask = int32_t(p.listenerMask);
  r.x = p.x;
  r.y = p.y;
  r.z = p.z;
  r.falloffRef = p.falloffRef;
  r.falloffMax = p.falloffMax;
  r.falloffFactor = p.falloffFactor;
  r.emitter = p.emitter;
  return ZQAL_Play(r);
}

bool Audio_Exists(int32_t id) { return !g_disabled && ZQAL_Exists(id); }
bool Audio_NamesASound(int32_t id) {
  if (!g_disabled) return ZQAL_Exists(id);
  return id >= 0 && size_t(id) < g_offLengths.size();  // a record of the data file, kept while off
}
const char* Audio_GetName(int32_t id) {
  const char* name = g_disabled ? nullptr : ZQAL_GetName(id);
  return name ? name : "<undefined>";
}
int32_t Audio_FindSoundByName(const char* name) { return g_disabled ? -1 : ZQAL_FindSoundByName(name); }
void Audio_StopSound(int32_t id) {
  if (!g_disabled) ZQAL_Stop(id);
}
void Audio_Pause(int32_t id) {
  if (!g_disabled) ZQAL_Pause(id);
}
void Audio_Resume(int32_t id) {
  if (!g_disabled) ZQAL_Resume(id);
}
bool Audio_IsPaused(int32_t id) { return !g_disabled && ZQAL_IsPaused(id); }
void Audio_SetTrackPosition(int32_t id, double seconds) {
  if (!g_disabled) ZQAL_SetTrackPosition(id, seconds);
}

AudioSourceInfo* Audio_GetSourceSnapshot(int32_t* count) {
  *count = 0;
  if (g_disabled) return nullptr;
  int32_t n = ZQAL_GetSourceCount();
  if (n <= 0) return nullptr;
  auto* records = static_cast<AudioSourceInfo*>(KF_ALLOC(sizeof(AudioSourceInfo) * size_t(n)));
  if (ZQAL_GetSourceInfo(records, n) != 0) {
    MemFree(records);
    return nullptr;
  }
  *count = n;  // sources come and go on the main thread only: the count still holds
  return records;
}

void FreeHeldBlock(AudioSourceInfo** holder) {
  if (holder && *holder) {
    MemFree(*holder);
    *holder = nullptr;
  }
}

bool Audio_GroupLoad(int32_t group) {
  if (g_disabled || group <= 0 || group >= ZQAL_GroupCount() || ZQAL_GroupIsLoaded(group)) return false;
  char name[128];
  std::snprintf(name, sizeof name, "audiogroup%d.dat", group);
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadBundleFile(name, &size);
  if (!bytes) {
    std::printf("Failed to load %s\n", name);
    return false;
  }
  std::vector<uint8_t> image(bytes, bytes + (size > 0 ? size : 0));
  MemFree(bytes);
  return Audio_LoadGroupImage(group, std::move(image), name);
}
