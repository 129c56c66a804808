#pragma once
// The records behind the library's ids. Only the library, its mixer and tests look inside.
#include <cstdint>

struct Mutex;
struct MixBus;
struct ALCdevice_struct;

struct SoundBuffer {
  SoundBuffer* next;
  SoundBuffer* prev;
  SoundBuffer* queueNext;
  SoundBuffer* queuePrev;
  struct AudioSource* queueOwner;  // the one source whose queue holds this buffer
  const void* data;
  int32_t size;
  int32_t format;
  int32_t format2;
  int32_t frequency;
  int32_t size2;
  int32_t frameBytes;
  uint32_t loopStart;
  uint32_t loopEnd;
  uint32_t frameCount;
  int32_t flags;  // bit 0: owns data
  int32_t id;
  char* name;
};

enum : int32_t { kBufferOwnsData = 1 };

struct AudioSource {
  AudioSource* next;
  AudioSource* prev;
  SoundBuffer* queueHead;
  SoundBuffer* queueTail;
  int32_t buffersQueued;
  int32_t buffersProcessed;
  int32_t playMask;
  int32_t id;
  int32_t state;
  bool restart;
  bool direct;
  float previousGains[9];
  int64_t playStamp;
  int32_t startOffset;
  float pitch;
  float appliedGain;
  float gain;
  float coneOuterGain;
  float minGain;
  float maxGain;
  float coneInnerAngle;
  float coneOuterAngle;
  float referenceDistance;
  float maxDistance;
  float rolloffFactor;
  float position[3];
  float velocity[3];
  float direction[3];
  bool relative;
  bool looping;
  int32_t distanceModel;
  uint32_t readPosition;  // frames into the current buffer
  uint32_t fraction;      // 1/16384 frame
  float dopplerFactor;
  SoundBuffer* currentBuffer;
  int32_t sourceType;
  float dopplerPitch;
  MixBus* bus;
};

struct AudioContext {
  int32_t lastError;
  int32_t distanceModel;
  float listenerPosition[3];
  float listenerVelocity[3];
  float listenerUp[3];
  float listenerAt[3];
  float listenerGain;
  float dopplerFactor;
  float dopplerVelocity;
  float speedOfSound;
  int32_t playMask;
  Mutex* lock;
  AudioSource* sourceHead;
  AudioSource* sourceTail;
  int32_t nextSourceId;
  AudioSource* freeSources;
  SoundBuffer* bufferHead;
  SoundBuffer* bufferTail;
  int32_t nextBufferId;
  ALCdevice_struct* device;
};

// Library-internal helpers.
void AudioLib_SetError(AudioContext* context, int32_t code);
// Gives every source of the current context that mixes into `from` the bus `to`
// (a bus being destroyed must leave no source pointing at it).
void Sources_ReplaceBus(MixBus* from, MixBus* to);
