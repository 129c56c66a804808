#pragma once
// Ogg Vorbis sounds: whole decodes and the stream channels that feed a voice's source from
// the stream threads. Main thread only, except what the stream threads do inside.
#include <cstdint>

struct CSoundAsset;
struct CAudioVoice;

constexpr int32_t kOggThreads = 4;
void ZQAL_OggInit(int32_t threadCount, int32_t sourceCount);
void ZQAL_OggShutdown();
void ZQAL_OggFreeStreams();  // at engine shut-down, once no channel plays them
// The channel index serving the voice, or -1.
int32_t ZQAL_OggPlaySound(CSoundAsset* sound, CAudioVoice* voice);
void ZQAL_OggPause(int32_t sourceIndex);
void ZQAL_OggResume(int32_t sourceIndex);
void ZQAL_OggStop(int32_t sourceIndex);
void ZQAL_OggSetPosition(int32_t sourceIndex, double seconds);
double ZQAL_OggGetPosition(int32_t sourceIndex);  // seconds; 0 while nothing plays
void ZQAL_OggSetLoopStart(int32_t sourceIndex, double seconds);
void ZQAL_OggSetLoopEnd(int32_t sourceIndex, double seconds);
void ZQAL_OggSetLoop(int32_t sourceIndex, bool loop);
bool ZQAL_OggIsBusy(int32_t sourceIndex);
// The per-frame work of the main thread: errors printed, finished voices freed, streams
// destroyed, and in polling mode the passes themselves.
void ZQAL_OggUpdate();
void ZQAL_ReadOggInfo(CSoundAsset* sound);
int32_t DecompressOgg(CSoundAsset* sound);  // a library buffer, or 0
const char* Ogg_ResultName(int32_t code);

// Streams made at run time (ids from kSoundIdStream).
int32_t ZQAL_CreateStream(const char* path);
int32_t ZQAL_DestroyStream(int32_t id);
CSoundAsset* ZQAL_GetStream(int32_t id);

// Tests: passes run on the main thread from ZQAL_OggUpdate, as when no thread can be made.
void ZQAL_OggSetPolling(bool polling);
bool ZQAL_OggIsPolling();

// Sync groups: Ogg tracks decoded in lockstep by the group's own thread and mixed into one
// 16-bit stream on the group's own source.
int32_t ZQAL_SyncGroupCreate(bool loop);
int32_t ZQAL_SyncGroupAdd(int32_t group, int32_t soundId);  // the track index, or -1
void ZQAL_SyncGroupStart(int32_t group);
void ZQAL_SyncGroupStop(int32_t group);
void ZQAL_SyncGroupPause(int32_t group);
void ZQAL_SyncGroupResume(int32_t group);
double ZQAL_SyncGroupGetPosition(int32_t group);  // seconds, or -1
bool ZQAL_SyncGroupIsPlaying(int32_t group);
bool ZQAL_SyncGroupIsPaused(int32_t group);
void ZQAL_SyncGroupDestroy(int32_t group);
int32_t ZQAL_SyncGroupGetRate(int32_t group);
int32_t ZQAL_SyncGroupGetChannels(int32_t group);
void ZQAL_SetDebugSyncGroup(int32_t group);
int32_t ZQAL_SyncGroupSource(int32_t group);  // the group's library source, 0 for none
// Audio-group unloading: every track of a sound of the audio group is closed by its group's
// thread (which alone reads its decoder) and loses the sound; the other tracks play on.
void ZQAL_SyncGroupsDropAudioGroup(int32_t audioGroup);
// True while a track still holds a sound of the audio group: its data must stay.
bool ZQAL_SyncGroupsUseAudioGroup(int32_t audioGroup);
// Tests: one pass of the group's work on the calling thread, when its thread is not running.
void ZQAL_SyncGroupsSetManual(bool manual);
void ZQAL_SyncGroupPass(int32_t group);

// The sync-group debug view's read-out of the group chosen with ZQAL_SetDebugSyncGroup.
struct SyncGroupDebugTrack {
  int32_t index;
  const char* name;  // "NULL" without a sound
  int32_t channels;
  int32_t rate;
  int64_t total;  // samples of the decoder while the source has played, else 0
  int64_t length;
  bool silent;  // its sound's gain is 0
};
struct SyncGroupDebugInfo {
  int32_t groupCount;
  int32_t index;
  int32_t sourceState;  // 0 initial, 1 playing, 2 paused, 3 stopped
  int64_t position;
  int32_t queued;
  int32_t restarts;
  float progress;  // through the current buffer
  int32_t trackCount;
};
// 0, or 1 when the chosen index names no group (the group count is filled even then).
int32_t ZQAL_SyncGroupDebugInfo(SyncGroupDebugInfo* out, SyncGroupDebugTrack* tracks, int32_t capacity);
int32_t ZQAL_SyncGroupDebugTrackCount();
