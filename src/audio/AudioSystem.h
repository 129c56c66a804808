#pragma once
// The runner's audio interface: what the runner core, the built-ins and the chunk pass ask of
// the audio engine. Switched off (-noaudio) every call returns its neutral value without
// touching the engine. Main thread only.
#include <cstdint>
#include <vector>

void Audio_SetDisabled(bool disabled);
bool Audio_IsDisabled();
// The sounds' lengths (seconds, by sound index; 0 unknown) that the sound records give, kept
// while audio is off. Audio_SoundLength answers from them then, and from the engine otherwise.
void Audio_KeepLengthsWhileOff(std::vector<float> lengths);
double Audio_SoundLength(int32_t id);
// The reference test of the play built-ins: with audio off, a sound of the data file passes
// (the game plays on silently) and an index that names no sound still fails.
bool Audio_NamesASound(int32_t id);

// What a script asks for when it plays a sound.
struct AudioPlayParams {
  int32_t kind;  // 0 plain, 1 at a position, 2 on an emitter
  int32_t sound;
  double priority;
  bool loop;
  double gain;
  double offset;  // seconds; -1 the sound's own start position
  double pitch;
  uint32_t listenerMask;
  float x, y, z;
  float falloffRef, falloffMax, falloffFactor;
  int32_t emitter;
};
void Audio_PlayParamsInit(AudioPlayParams* params);
// The new voice id, or -1.
int32_t Audio_PlaySound(const AudioPlayParams& params);

// Life, in the runner's order: Audio_Init, Audio_PrepareGame, Audio_PostSystemStatus, then
// Audio_Update once per tick, Audio_StopAll at game end and Audio_Quit at shut-down.
void Audio_Init();
bool Audio_IsInitialised();
// debug_event("ResourceCounts"): the emitter records, the last one's index and the table size.
int32_t Audio_CountEmitters(int32_t* maxIndex, int32_t* length);
void Audio_PrepareSounds();
void Audio_PrepareGame();
void Audio_PostSystemStatus();
void Audio_Update();
// Each time the runner updates its active instance lists: the stream passes, when they run
// on the main thread because no decode thread could be made.
void Audio_PollStreams();
void Audio_StopAll(bool immediate = true);
void Audio_Quit();
// "available" or "unavailable", the status the start of the run posts.
const char* Audio_SystemStatus();

// The output device the next Audio_Init opens (null: SDL audio). Tests and tools hand in
// their own device here.
struct ALCdevice_struct;
using AudioDeviceFactory = ALCdevice_struct* (*)();
void Audio_SetDeviceFactory(AudioDeviceFactory factory);
// The runner's output choices: SDL audio (the default), the null device (mixes at the
// real-time rate, plays nothing), the null device pulled one game frame per Audio_PullFrame
// with no thread of its own (the fixed clock), or a WAV file pulled the same way, so a run's
// sound lines up with its frames whatever the clock does. A pulled output is the audio clock
// too: every audio time (fades, track positions) counts the frames pulled.
enum class AudioOutput { kSystem, kNull, kPulledNull, kWavFile };
// The run's clock is the fixed one: audio-group loads end on frames the frame count sets.
void Audio_SetFixedClock(bool fixed);
void Audio_SelectOutput(AudioOutput output, const char* wavPath);
// Each frame at `framesPerSecond`: the WAV output's share of samples (fractions carried).
void Audio_PullFrame(double framesPerSecond);
// The error number of the first write the WAV output lost since the last call, else 0.
int Audio_TakeWavLoss();

bool Audio_Exists(int32_t id);
const char* Audio_GetName(int32_t id);  // "<undefined>" when there is no name
int32_t Audio_FindSoundByName(const char* name);
void Audio_StopSound(int32_t id);
void Audio_Pause(int32_t id);
void Audio_Resume(int32_t id);
bool Audio_IsPaused(int32_t id);
void Audio_SetTrackPosition(int32_t id, double seconds);

// The debug audio view's copy of every library source: a block of `*count` records that the
// caller frees with FreeHeldBlock (null with a count of 0 when there are none or audio is off).
struct AudioSourceInfo;
AudioSourceInfo* Audio_GetSourceSnapshot(int32_t* count);
// Frees the block a holder points to, when it is not empty, and empties the holder.
void FreeHeldBlock(AudioSourceInfo** holder);

// Emitters, buses and effects for the runner core, the structs and the built-ins. With audio
// off each gives its neutral value (-1, false, nothing, an empty list, 0) and the engine is
// never touched. The emitter operations report "Audio emitter with index %d does not
// exist!\n" for an emitter the engine does not hold.
int32_t Audio_EmitterCreate();
bool Audio_EmitterExists(int32_t emitter);
void Audio_EmitterFree(int32_t emitter);
void Audio_EmitterSetGain(int32_t emitter, float gain);
void Audio_EmitterSetPitch(int32_t emitter, float pitch);
void Audio_EmitterSetPosition(int32_t emitter, float x, float y, float z);
// The engine's bus id, -1 when none was made.
int32_t Audio_BusCreate();
void Audio_BusClearEmitters(int32_t bus);
void Audio_BusFree(int32_t bus);
// The bus's emitters, in the engine's order.
std::vector<int32_t> Audio_BusGetEmitters(int32_t bus);
// Parameter 0 is bypass (set: any non-zero value is on), 1 is gain.
float Audio_BusGetParam(int32_t bus, int32_t which);
void Audio_BusSetParam(int32_t bus, int32_t which, float value);
// The engine's effect id, -1 when none was made.
int32_t Audio_EffectCreate(int32_t kind, const double* params, int32_t count);
double Audio_DbToLin(double db);

// The work of audio_group_load: reads "audiogroup%d.dat" from the game bundle and loads the
// group's sounds; true when the load started.
bool Audio_GroupLoad(int32_t group);

// The audio built-ins (the "Sound.." group of the registration pass).
void InitSoundFunctions();
void InitEmitterFunctions();
