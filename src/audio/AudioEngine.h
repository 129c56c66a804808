#pragma once
// The audio engine: sound records named by id, the voices that play them on the library's
// sources, the per-frame tick, start-up and shut-down. Main thread only; failures print a
// line and return a neutral value, nothing is thrown.
#include <cstdint>
#include <string>
#include <vector>

// Id ranges of the one sound id space.
enum : int32_t {
  kSoundIdBufferSound = 100000,
  kSoundIdQueue = 200000,
  kSoundIdStream = 300000,
  kSoundIdVoice = 400000,
};

// A gain that ramps from a start value to a target over a time span of the engine clock.
struct AudioFader {
  float current = 1.0f;
  float start = 1.0f;
  float target = 1.0f;
  float delta = 0.0f;
  int64_t startTime = 0;
  int64_t endTime = 0;
  float inverseDuration = 0.0f;

  explicit AudioFader(float value = 1.0f) : current(value), start(value), target(value) {}
  void Set(float value, int32_t milliseconds, int64_t now);
  void Update(int64_t now);
};

struct CSoundAsset {
  std::string name;
  AudioFader gain;
  float pitch = 1.0f;
  double loopStart = 0.0;
  double loopEnd = 0.0;
  const uint8_t* data = nullptr;  // u32 byte count, then the bytes; null until the group loads
  int32_t indexInGroup = -1;
  int32_t buffer = -1;  // library buffer; -1 never made, 0 none
  bool streamedFromFile = false;
  bool compressed = false;
  bool decompressOnLoad = false;
  bool unplayable = false;  // kept in its slot, but its data can never be found
  std::string filePath;
  float length = -1.0f;
  float startPosition = 0.0f;
  int32_t audioGroup = 0;
  // Ogg sounds: read from the stream when first needed (0 until then).
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int64_t totalSamples = 0;
  // Buffer sounds: the byte buffer read. Play queues: the queue's own format and voice.
  int32_t sourceBuffer = -1;
  bool isQueue = false;
  int32_t queueFormat = 0;
  int32_t queueChannels = 0;
  bool queueEvents = false;
  struct CAudioVoice* queueVoice = nullptr;

  bool IsOgg() const { return streamedFromFile || compressed; }
};

struct CAudioVoice {
  bool inUse = false;
  int32_t stopping = 0;
  bool streamed = false;
  bool wasStopped = false;
  int32_t sourceIndex = -1;
  int32_t voiceId = 0;
  int32_t soundId = -1;
  float priority = 0.0f;
  bool loop = false;
  AudioFader gain;
  float offset = -1.0f;
  float pitch = 1.0f;
  int32_t listenerMask = 1;
  double loopStart = 0.0;
  double loopEnd = 0.0;
  int32_t emitter = -1;  // the emitter it plays on
};

// What a play call asks for (Audio_PlaySound fills it from the script's arguments).
struct AudioPlayRequest {
  int32_t kind = 0;  // 0 plain, 1 at a position, 2 on an emitter
  float x = 0, y = 0, z = 0;
  float falloffRef = 0.0f, falloffMax = 1.0f, falloffFactor = 1.0f;
  int32_t soundId = -1;
  int32_t emitter = -1;
  float priority = 0.0f;
  bool loop = false;
  float gain = 1.0f;
  float offset = -1.0f;
  float pitch = 1.0f;
  int32_t listenerMask = 1;
};

// One data-file sound entry.
struct AudioSoundEntry {
  const char* name;
  const char* path;  // streamed sounds: the resolved file; null otherwise
  uint32_t kind;
  float gain;
  int32_t group;
  int32_t indexInGroup;
  bool missing;  // a streamed sound whose file is not there
  float length;  // seconds, from the record; 0 when it gives none
};

struct AudioEndedEvent {
  int32_t voiceId;
  int32_t soundId;
  bool wasStopped;
};

// The engine's clock (nanoseconds, monotonic); tests put in their own.
using AudioEngineClock = int64_t (*)();
void AudioEngine_SetClock(AudioEngineClock clock);
int64_t AudioEngine_Now();
void AudioEngine_SetDisabled(bool disabled);
// On the fixed clock a group load ends on the tick after it started, whatever its loader
// thread does (that tick waits for it): every run loads its groups on the same frames.
void AudioEngine_SetFixedClock(bool fixed);

// Life.
bool Audio_InitAL();
void Audio_Shutdown();
void Audio_Tick();
bool AudioEngine_IsRunning();
// The count becomes max(2, count) rounded as the engine rounds it; at most kMaxSources.
constexpr int32_t kMaxSources = 4096;
void ZQAL_SetChannelCount(int32_t count);
int32_t ZQAL_GetChannelCount();
int32_t ZQAL_GetEndedCount();
void ZQAL_TakeEndedEvents(std::vector<AudioEndedEvent>& out);
int32_t ZQAL_CheckError(const char* context);

// Sounds of the data file and the audio groups.
void ZQAL_AddSound(const AudioSoundEntry& entry);
void ZQAL_SetSoundData(int32_t group, int32_t indexInGroup, const uint8_t* data);
void ZQAL_LoadSoundData(CSoundAsset* asset, int32_t group);
void ZQAL_LoadAllSounds();
int32_t ZQAL_AddGroup(const char* name);
int32_t ZQAL_GroupCount();
const char* ZQAL_GroupName(int32_t group);
bool ZQAL_GroupIsLoaded(int32_t group);
bool ZQAL_GroupIsLoading(int32_t group);
int32_t ZQAL_GroupProgress(int32_t group);  // percent
// Whether a load may start: a group above 0 with sounds, unloaded.
bool ZQAL_GroupCanLoad(int32_t group);
// Gives a group its file image (kept while it is loaded) and prepares its sounds on a loader
// thread; the group counts as loaded from the first tick after the loader has finished (on
// the fixed clock: from the first tick after the start, with progress 0 until then).
bool ZQAL_GroupStartLoad(int32_t group, std::vector<uint8_t>&& image);
// Soft-stops the group's voices; its buffers and image go in the first tick it is silent.
bool ZQAL_GroupUnload(int32_t group);
void ZQAL_AssignGroupSounds();
void ZQAL_SetGroupGain(int32_t group, float gain, int32_t milliseconds);
float ZQAL_GetGroupGain(int32_t group);
std::vector<int32_t> ZQAL_GroupSounds(int32_t group);
int32_t ZQAL_PopLoadedGroup();
// Soft-stops every voice in use whose sound belongs to the group.
void ZQAL_StopGroupSounds(int32_t group);
// False while any voice in use plays a sound of the group.
bool ZQAL_GroupIsSilent(int32_t group);
// Deletes the sound's library buffer, if it is one, and marks it never made (group unloading).
void ZQAL_FreeSoundBuffer(CSoundAsset* asset);
int32_t ZQAL_SoundCount();
CSoundAsset* ZQAL_GetSound(int32_t id);

// Voices.
int32_t ZQAL_Play(const AudioPlayRequest& request);
void ZQAL_Stop(int32_t id);
void ZQAL_StopAll(bool hard);
void ZQAL_Pause(int32_t id);
void ZQAL_Resume(int32_t id);
void ZQAL_PauseAll();
void ZQAL_ResumeAll();
bool ZQAL_IsPlaying(int32_t id);
bool ZQAL_IsPaused(int32_t id);
bool ZQAL_Exists(int32_t id);
int32_t ZQAL_GetSoundType(int32_t id);
int32_t ZQAL_GetSoundGroup(int32_t id);
const char* ZQAL_GetName(int32_t id);  // null when none
int32_t ZQAL_FindSoundByName(const char* name);
void ZQAL_SetGain(int32_t id, float gain, int32_t milliseconds);
float ZQAL_GetGain(int32_t id);
void ZQAL_SetPitch(int32_t id, float pitch);
float ZQAL_GetPitch(int32_t id);
void ZQAL_SetTrackPosition(int32_t id, double seconds);
double ZQAL_GetTrackPosition(int32_t id);
double ZQAL_SoundLength(int32_t id);
void ZQAL_SetLoopStart(int32_t id, double seconds);
void ZQAL_SetLoopEnd(int32_t id, double seconds);
double ZQAL_GetLoopStart(int32_t id);
double ZQAL_GetLoopEnd(int32_t id);
void ZQAL_SetLoop(int32_t id, bool loop);
bool ZQAL_GetLoop(int32_t id);
int32_t ZQAL_GetVoiceListenerMask(int32_t id);
void ZQAL_SetVoiceListenerMask(int32_t id, int32_t mask);

// Internal, and for tests.
// Runs on every group loader thread before it prepares its sounds (null: nothing); tests slow
// the loader with it.
void AudioEngine_SetLoaderHook(void (*hook)());
CAudioVoice* Audio_GetVoice(int32_t voiceId);
const std::vector<CAudioVoice*>& AudioEngine_Voices();
int32_t AudioEngine_SourceId(int32_t sourceIndex);
float AudioEngine_EffectiveGain(const CAudioVoice* voice);
float AudioEngine_EffectivePitch(const CAudioVoice* voice);
// Frees a voice whose stream channel has gone idle.
void AudioEngine_ReleaseVoice(CAudioVoice* voice);
void ZQAL_StopVoiceHard(CAudioVoice* voice);
// The first voice not stopping that plays the queue, or null.
CAudioVoice* ZQAL_FindQueueVoice(int32_t queueId);
// A voice for the queue (priority 10, a plain request), set up but not started; null when
// none is free.
CAudioVoice* AudioEngine_PrepareQueueVoice(int32_t queueId);

// One library source as the debug audio view shows it (40 bytes).
struct AudioSourceInfo {
  int32_t sourceId;
  int32_t bufferId;  // -1 without one
  const char* bufferName;  // "none" without a buffer or a name
  int32_t buffersProcessed;
  int32_t buffersQueued;
  int32_t gain;  // times 65535
  int32_t sampleOffset;
  float fraction;  // of the buffer's length; 0 without one
  int32_t state;   // 0 initial, 1 playing, 2 paused, 3 stopped
};
int32_t ZQAL_GetSourceCount();
// Fills one record per source, in list order, for at most `capacity`; 1 without a context.
int32_t ZQAL_GetSourceInfo(AudioSourceInfo* out, int32_t capacity);
int32_t ZQAL_GetOutputSampleRate();
int32_t ZQAL_GetOutputChannels();
