/*
 * Declares a C-style interface in which integer ids name sources and buffers and integer codes
 * name what to set or read. A caller makes a context for a device current, generates ids, fills a
 * buffer, attaches it to a source or queues it there, and then plays the source. Results come back
 * through out pointers, and failures are found by asking for the error word afterwards.
 */
#pragma once
// Our audio library: one current context with its listener, sources and
// sound buffers. Every call works on the current context under its lock; failures set
// the library-wide error word read by alGetError.
#include <cstdint>

// Only pointers to these types appear below, so callers need not see their layout.
struct AudioContext;
struct ALCdevice_struct;
struct MixBus;

// Parameter, state, format and error codes.
enum : int32_t {
  AL_NO_ERROR = 0,
  AL_INVALID_NAME = 0xA001,
  AL_INVALID_ENUM = 0xA002,
  AL_INVALID_VALUE = 0xA003,

  AL_SOURCE_RELATIVE = 0x202,
  AL_CONE_INNER_ANGLE = 0x1001,
  AL_CONE_OUTER_ANGLE = 0x1002,
  AL_PITCH = 0x1003,
  AL_POSITION = 0x1004,
  AL_DIRECTION = 0x1005,
  AL_VELOCITY = 0x1006,
  AL_LOOPING = 0x1007,
  AL_BUFFER = 0x1009,
  AL_GAIN = 0x100A,
  AL_MIN_GAIN = 0x100D,
  AL_MAX_GAIN = 0x100E,
  AL_ORIENTATION = 0x100F,
  AL_SOURCE_STATE = 0x1010,
  AL_INITIAL = 0x1011,
  AL_PLAYING = 0x1012,
  AL_PAUSED = 0x1013,
  AL_STOPPED = 0x1014,
  AL_BUFFERS_QUEUED = 0x1015,
  AL_BUFFERS_PROCESSED = 0x1016,
  // The two loop codes go to SetSourceBufferLoopPoint.
  LOOP_START_SECONDS = 0x1018,
  LOOP_END_SECONDS = 0x1019,
  AL_REFERENCE_DISTANCE = 0x1020,
  AL_ROLLOFF_FACTOR = 0x1021,
  AL_CONE_OUTER_GAIN = 0x1022,
  AL_MAX_DISTANCE = 0x1023,
  AL_SEC_OFFSET = 0x1024,
  AL_SAMPLE_OFFSET = 0x1025,
  AL_BYTE_OFFSET = 0x1026,
  AL_SOURCE_TYPE = 0x1027,
  AL_UNDETERMINED = 0x1030,
  AL_DOPPLER_FACTOR = 0xC000,
  AL_DISTANCE_MODEL = 0xD000,
  AL_INVERSE_DISTANCE = 0xD001,
  AL_INVERSE_DISTANCE_CLAMPED = 0xD002,
  AL_LINEAR_DISTANCE = 0xD003,
  AL_LINEAR_DISTANCE_CLAMPED = 0xD004,
  AL_EXPONENT_DISTANCE = 0xD005,
  AL_EXPONENT_DISTANCE_CLAMPED = 0xD006,
  INVERSE_DISTANCE_CLAMPED_FADE = 0xD007,
  EXPONENT_DISTANCE_CLAMPED_FADE = 0xD008,
  DIRECT_MIX = 0xE000,

  AL_FREQUENCY = 0x2001,
  AL_BITS = 0x2002,
  AL_CHANNELS = 0x2003,
  AL_SIZE = 0x2004,

  AL_FORMAT_MONO8 = 0x1100,
  AL_FORMAT_MONO16 = 0x1101,
  AL_FORMAT_STEREO8 = 0x1102,
  AL_FORMAT_STEREO16 = 0x1103,
  AL_FORMAT_QUAD8 = 0x1204,
  AL_FORMAT_QUAD16 = 0x1205,
  AL_FORMAT_QUAD32 = 0x1206,
  // Having a code here does not make a format loadable: FormatChannels gives 6 for
  // AL_FORMAT_51CHN16, yet alBufferData refuses it with AL_INVALID_ENUM.
  AL_FORMAT_51CHN8 = 0x120A,
  AL_FORMAT_51CHN16 = 0x120B,
  AL_FORMAT_51CHN32 = 0x120C,
  AL_FORMAT_61CHN8 = 0x120D,
  AL_FORMAT_61CHN16 = 0x120E,
  AL_FORMAT_61CHN32 = 0x120F,
  AL_FORMAT_71CHN8 = 0x1210,
  AL_FORMAT_71CHN16 = 0x1211,
  AL_FORMAT_71CHN32 = 0x1212,
  AL_FORMAT_QUAD8_LOKI = 0x10004,
  AL_FORMAT_QUAD16_LOKI = 0x10005,
  AL_FORMAT_MONO_FLOAT32 = 0x10010,
  AL_FORMAT_STEREO_FLOAT32 = 0x10011,
  AL_FORMAT_MONO_DOUBLE = 0x10012,
  AL_FORMAT_STEREO_DOUBLE = 0x10013,

  ALC_CAPTURE_DEVICE_SPECIFIER = 0x310,
  ALC_CAPTURE_SAMPLES = 0x312,
  // Same number as AL_DIRECTION, so the two cannot be case labels in one switch.
  ALC_DEVICE_SPECIFIER = 0x1005,
};

// Both give 0 for an unknown format. FormatBytes counts one channel's sample, so a frame is the
// product of the two: 8 * 4 = 32 bytes for AL_FORMAT_71CHN32.
int FormatChannels(int32_t format);
int FormatBytes(int32_t format);

// Context and listener.
AudioContext* alcCreateContext(ALCdevice_struct* device);
bool alcMakeContextCurrent(AudioContext* context);
AudioContext* alcGetCurrentContext();
ALCdevice_struct* alcGetContextsDevice(AudioContext* context);
void alcDestroyContext(AudioContext* context);
void alDistanceModel(int32_t model);
void alListener3f(int32_t param, float x, float y, float z);
void alListenerf(int32_t param, float value);
void alListenerfv(int32_t param, const float* values);
void SetContextPlayMask(int32_t mask);
// Reading resets the word to AL_NO_ERROR. A successful call does not, so read it once before the
// call whose outcome matters.
int32_t alGetError();

// Sources.
void alGenSources(int32_t count, int32_t* ids);
// The record is kept and reused: a later alGenSources can return the same id with its old pitch
// and state, so set what you depend on.
void alDeleteSources(int32_t count, const int32_t* ids);
void alSourcePlay(int32_t id);
void alSourcePause(int32_t id);
// Keeps the read position; attaching a buffer again is what rewinds.
void alSourceStop(int32_t id);
// A refused value leaves the old one in place. Setters ignore unknown ids silently, whereas
// getters report AL_INVALID_NAME.
void alSourcef(int32_t id, int32_t param, float value);
void alSource3f(int32_t id, int32_t param, float x, float y, float z);
void alSourcei(int32_t id, int32_t param, int32_t value);
void alGetSourcef(int32_t id, int32_t param, float* out);
void alGetSourcei(int32_t id, int32_t param, int32_t* out);
void alSourceQueueBuffers(int32_t id, int32_t count, const int32_t* ids);
// Asking for more buffers than have been processed is an error and removes none.
void alSourceUnqueueBuffers(int32_t id, int32_t count, int32_t* ids);
void SetSourcePlayMask(int32_t id, int32_t mask);
void SetSourceBus(int32_t id, MixBus* bus);
// The point is stored in the source's current buffer, so sources sharing that buffer share its
// loop.
void SetSourceBufferLoopPoint(int32_t id, int32_t param, float seconds);

// Buffers. Buffer data is the caller's and is not copied unless the buffer owns it.
void alGenBuffers(int32_t count, int32_t* ids);
void alDeleteBuffers(int32_t count, const int32_t* ids);
void alBufferData(int32_t id, int32_t format, const void* data, int32_t size, int32_t frequency);
void alGetBufferi(int32_t id, int32_t param, int32_t* out);
bool alIsBuffer(int32_t id);
void SetBufferOwnsData(int32_t id);
void SetBufferName(int32_t id, const char* text);
int32_t CreateBufferFromPcm(const void* data, int32_t size, int32_t channels, int32_t bits, int32_t frequency);
// Returns 0 on refusal. The buffer points into the image, which must therefore outlive it.
int32_t CreateBufferFromWavImage(const void* image, int32_t size);
