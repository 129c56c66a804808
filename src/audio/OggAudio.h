#pragma once
// Ogg Vorbis sounds: whole decodes and the stream channels that feed a voice's source from
// the stream threads. Main thread only, except what the stream threads do inside.
#include <cstdint>

struct CSoundAsset;
struct CAudioVoice;

constexpr int32_t kOggThreads = 4;
void ZQAL_OggInit(int32_t threadCount, int32_t sourceCount);
void ZQAL_OggShutdown();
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
