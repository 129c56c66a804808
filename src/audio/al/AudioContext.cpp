/*
 * Keeps the state behind an OpenAL-style interface: a current context with its listener and linked
 * lists of sources and buffers, named by integer ids. A call loads the current context, does
 * nothing if there is none, and takes the context lock before it looks up an id and changes the
 * record, because the device thread works on the same records. Sound data is attached by pointer,
 * not copied. Deleted sources wait in a free list for reuse, while deleted buffers are detached
 * from their sources and freed. Failures go to one global error value that alGetError reads and
 * clears.
 */
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "audio/al/AudioBuffer.h"
#include "audio/al/AudioClock.h"
#include "audio/al/AudioLib.h"
#include "audio/al/AudioObjects.h"
#include "audio/al/PlaybackEndTracker.h"
#include "os/Mutex.h"
#include "runtime/memory/MemoryManager.h"

namespace {
// Atomic because it is loaded before any lock is held: the lock itself lies inside the context.
std::atomic<AudioContext*> g_current{nullptr};
std::atomic<int32_t> g_error{AL_NO_ERROR};

AudioSource* FindSource(AudioContext* c, int32_t id) {
  for (AudioSource* s = c->sourceHead; s; s = s->next)
    if (s->id == id) return s;
  return nullptr;
}

SoundBuffer* FindBuffer(AudioContext* c, int32_t id) {
  if (id == 0) return nullptr;
  for (SoundBuffer* b = c->bufferHead; b; b = b->next)
    if (b->id == id) return b;
  return nullptr;
}

// Clears the whole record first, so only defaults other than zero are listed; position, minGain,
// the queue and the flags start at zero.
void InitSource(AudioSource* s, int32_t id) {
  std::memset(s, 0, sizeof *s);
  s->playMask = 1;
  s->id = id;
  s->state = AL_INITIAL;
  s->pitch = 1.0f;
  s->appliedGain = 1.0f;
  s->gain = 1.0f;
  s->maxGain = 1.0f;
  s->coneInnerAngle = 360.0f;
  s->coneOuterAngle = 360.0f;
  s->referenceDistance = 1.0f;
  s->maxDistance = FLT_MAX;
  s->rolloffFactor = 1.0f;
  s->distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
  s->dopplerFactor = 1.0f;
  s->sourceType = AL_UNDETERMINED;
}

// Float to int32 without undefined behaviour for NaN or out-of-range values.
int32_t TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

// Frames for an offset or loop point, clamped to [0, limit].
uint32_t FramesClamped(double frames, uint32_t limit) {
  // Written as a negation so that NaN gives 0 as well as negative values do.
  if (!(frames > 0)) return 0;
  // Compared before the cast, since converting a double too large for uint32_t is undefined.
  if (frames >= double(limit)) return limit;
  return uint32_t(frames);
}

// Sample data is freed only if the buffer was marked as owning it; otherwise it belongs to the
// caller. Owned data must come from AllocAlignedBlock, as FreeAlignedBlock reads the address
// stored in front of it.
void FreeBufferRecord(SoundBuffer* b) {
  if (b->flags & kBufferOwnsData) FreeAlignedBlock(const_cast<void*>(b->data));
  MemFree(b->name);
  MemFree(b);
}

// A record without a neighbour is the head or the tail, so the context's own pointer moves
// instead.
void UnlinkSource(AudioContext* c, AudioSource* s) {
  if (s->prev) s->prev->next = s->next;
  else c->sourceHead = s->next;
  if (s->next) s->next->prev = s->prev;
  else c->sourceTail = s->prev;
  s->next = s->prev = nullptr;
}

// Takes `b` out of the queue it is in and off any source that reads it, so that neither
// the API nor the device thread reaches it after it is freed. Returns the id of a source
// that was playing it and so stops, or 0.
int32_t DetachBuffer(AudioContext* c, SoundBuffer* b) {
  int32_t ended = 0;
  if (AudioSource* s = b->queueOwner) {
    int32_t index = 0;
    for (SoundBuffer* q = s->queueHead; q && q != b; q = q->queueNext) ++index;
    // Processed buffers are the first ones in the queue. With A, B, C queued and 2 processed,
    // removing B (index 1) leaves 1 processed, while removing C (index 2) leaves 2.
    if (index < s->buffersProcessed) --s->buffersProcessed;
    if (b->queuePrev) b->queuePrev->queueNext = b->queueNext;
    else s->queueHead = b->queueNext;
    if (b->queueNext) b->queueNext->queuePrev = b->queuePrev;
    else s->queueTail = b->queuePrev;
    --s->buffersQueued;
    if (s->buffersProcessed > s->buffersQueued) s->buffersProcessed = s->buffersQueued;
    b->queueNext = b->queuePrev = nullptr;
    b->queueOwner = nullptr;
  }
  // Every source is checked, not just the queue's owner: a buffer set through AL_BUFFER has no
  // owner and may be current on several sources.
  for (AudioSource* s = c->sourceHead; s; s = s->next) {
    if (s->currentBuffer != b) continue;
    s->currentBuffer = nullptr;
    s->readPosition = 0;
    s->fraction = 0;
    // A source that was stopped or had not started keeps its state and is not reported.
    if (s->state == AL_PLAYING || s->state == AL_PAUSED) {
      s->state = AL_STOPPED;
      ended = s->id;
    }
  }
  return ended;
}

// Runs `body` on the source with the context lock held. A missing context or an unknown id is
// passed over in silence, with no error recorded.
template <typename F>
void WithSource(int32_t id, F&& body) {
  AudioContext* c = g_current.load();
  if (!c) return;
  MutexLock hold(c->lock);
  if (AudioSource* s = FindSource(c, id)) body(c, s);
}
}  // namespace

// The context may be null; then only the global value is set, which is the one alGetError returns.
void AudioLib_SetError(AudioContext* context, int32_t code) {
  if (context) context->lastError = code;
  g_error.store(code);
}

// Channels for a format code, 0 if unknown. Multiplied by FormatBytes it gives the size of a
// frame: 0x1103 has 2 channels of 2 bytes, so 4.
int FormatChannels(int32_t format) {
  switch (format) {
    case 0x1100: case 0x1101: case 0x10010: case 0x10012: return 1;
    case 0x1102: case 0x1103: case 0x10011: case 0x10013: return 2;
    case 0x1204: case 0x1205: case 0x1206: case 0x10004: case 0x10005: return 4;
    case 0x120A: case 0x120B: case 0x120C: return 6;
    case 0x120D: case 0x120E: case 0x120F: return 7;
    case 0x1210: case 0x1211: case 0x1212: return 8;
    default: return 0;
  }
}

int FormatBytes(int32_t format) {
  switch (format) {
    case 0x1100: case 0x1102: case 0x1204: case 0x120A: case 0x120D: case 0x1210: case 0x10004:
      return 1;
    case 0x1101: case 0x1103: case 0x1205: case 0x120B: case 0x120E: case 0x1211: case 0x10005:
      return 2;
    case 0x1206: case 0x120C: case 0x120F: case 0x1212: case 0x10010: case 0x10011:
      return 4;
    case 0x10012: case 0x10013:
      return 8;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- context and listener

AudioContext* alcCreateContext(ALCdevice_struct* device) {
  // Only the fields with defaults other than zero are set below; the list heads and the rest rely
  // on the allocation being zeroed.
  auto* c = static_cast<AudioContext*>(KF_ALLOC(sizeof(AudioContext)));
  if (!c) return nullptr;
  // Up is (0, 1, 0) and forward (0, 0, -1), OpenAL's default orientation.
  c->listenerUp[1] = 1.0f;
  c->listenerAt[2] = -1.0f;
  c->listenerGain = 1.0f;
  c->dopplerFactor = 1.0f;
  c->dopplerVelocity = 1.0f;
  c->speedOfSound = 343.3f;
  c->playMask = 1;
  // Ids start at 1 because 0 stands for no buffer.
  c->nextSourceId = 1;
  c->nextBufferId = 1;
  c->device = device;
  Mutex_Create(&c->lock, "AudioContext");
  return c;
}

// Only swaps the pointer: the previous context is neither stopped nor freed, and null turns the
// calls that need a context into no-ops.
bool alcMakeContextCurrent(AudioContext* context) {
  g_current.store(context);
  return true;
}

AudioContext* alcGetCurrentContext() { return g_current.load(); }

ALCdevice_struct* alcGetContextsDevice(AudioContext* context) { return context ? context->device : nullptr; }

// No other thread may still be inside a call on this context, since its lock and memory are
// released here.
void alcDestroyContext(AudioContext* context) {
  if (!context) return;
  AudioContext* expected = context;
  // Clears the current pointer only if it is this context, so destroying another one leaves the
  // current one in place. A failed exchange overwrites `expected`, hence the copy.
  g_current.compare_exchange_strong(expected, nullptr);
  // Sources and buffers still listed go with the context rather than leak.
  for (AudioSource* s = context->sourceHead; s;) {
    AudioSource* next = s->next;
    MemFree(s);
    s = next;
  }
  // Deleted sources are no longer in the main list, so the free list needs its own pass.
  for (AudioSource* s = context->freeSources; s;) {
    AudioSource* next = s->next;
    MemFree(s);
    s = next;
  }
  for (SoundBuffer* b = context->bufferHead; b;) {
    SoundBuffer* next = b->next;
    FreeBufferRecord(b);
    b = next;
  }
  Mutex_Destroy(context->lock);
  MemFree(context);
}

// Changes the context's model only; each source keeps the model of its own that alSourcei sets.
void alDistanceModel(int32_t model) {
  AudioContext* c = g_current.load();
  if (!c) return;
  MutexLock hold(c->lock);
  if (model == 0 || (model >= AL_INVERSE_DISTANCE && model <= EXPONENT_DISTANCE_CLAMPED_FADE))
    c->distanceModel = model;
  else
    AudioLib_SetError(c, AL_INVALID_VALUE);
}

void alListener3f(int32_t param, float x, float y, float z) {
  AudioContext* c = g_current.load();
  if (!c) return;
  MutexLock hold(c->lock);
  float* dst = param == AL_POSITION ? c->listenerPosition : param == AL_VELOCITY ? c->listenerVelocity : nullptr;
  if (!dst) {
    AudioLib_SetError(c, AL_INVALID_ENUM);
    return;
  }
  dst[0] = x;
  dst[1] = y;
  dst[2] = z;
}

void alListenerf(int32_t param, float value) {
  AudioContext* c = g_current.load();
  if (!c) return;
  MutexLock hold(c->lock);
  // The negated gain comparison in the next branch refuses NaN along with negative values.
  if (param != AL_GAIN) AudioLib_SetError(c, AL_INVALID_ENUM);
  else if (!(value >= 0.0f)) AudioLib_SetError(c, AL_INVALID_VALUE);
  else c->listenerGain = value;
}

void alListenerfv(int32_t param, const float* values) {
  AudioContext* c = g_current.load();
  if (!c) return;
  MutexLock hold(c->lock);
  if (!values) {
    AudioLib_SetError(c, AL_INVALID_VALUE);
    return;
  }
  switch (param) {
    case AL_POSITION: std::memcpy(c->listenerPosition, values, 3 * sizeof(float)); break;
    case AL_VELOCITY: std::memcpy(c->listenerVelocity, values, 3 * sizeof(float)); break;
    case AL_GAIN:
      if (values[0] >= 0.0f) c->listenerGain = values[0];
      else AudioLib_SetError(c, AL_INVALID_VALUE);
      break;
    // Takes six floats, the forward vector first and then the up vector.
    case AL_ORIENTATION:
      std::memcpy(c->listenerAt, values, 3 * sizeof(float));
      std::memcpy(c->listenerUp, values + 3, 3 * sizeof(float));
      break;
    default: AudioLib_SetError(c, AL_INVALID_ENUM); break;
  }
}

// Sources copy this mask when they are played, so those already playing keep the old one until
// SetSourcePlayMask or another play.
void SetContextPlayMask(int32_t mask) {
  AudioContext* c = g_current.load();
  if (!c) return;
  MutexLock hold(c->lock);
  c->playMask = mask;
}

// Reading and clearing is one atomic step, so an error raised by another thread in between is not
// wiped unseen.
int32_t alGetError() { return g_error.exchange(AL_NO_ERROR); }

// ---------------------------------------------------------------- sources

void alGenSources(int32_t count, int32_t* ids) {
  AudioContext* c = g_current.load();
  if (!c || count <= 0) return;
  MutexLock hold(c->lock);
  if (!ids) {
    AudioLib_SetError(c, AL_INVALID_VALUE);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    AudioSource* s = c->freeSources;
    if (s) {
      c->freeSources = s->next;  // a recycled record keeps its id and settings
    } else {
      s = static_cast<AudioSource*>(KF_ALLOC(sizeof(AudioSource)));
      // If memory runs out, the ids written so far stay valid and the remaining entries are left
      // untouched.
      if (!s) {
        AudioLib_SetError(c, AL_INVALID_VALUE);
        return;
      }
      InitSource(s, c->nextSourceId++);
    }
    s->next = nullptr;
    s->prev = c->sourceTail;
    if (c->sourceTail) c->sourceTail->next = s;
    else c->sourceHead = s;
    c->sourceTail = s;
    ids[i] = s->id;
  }
}

void alDeleteSources(int32_t count, const int32_t* ids) {
  AudioContext* c = g_current.load();
  if (!c || count <= 0 || !ids) return;
  MutexLock hold(c->lock);
  for (int32_t i = 0; i < count; ++i) {
    AudioSource* s = FindSource(c, ids[i]);
    if (!s) continue;
    UnlinkSource(c, s);
    // The record is kept with its id, and alGenSources hands it out again. It had to be unlinked
    // first, as `next` serves both lists.
    s->next = c->freeSources;
    c->freeSources = s;
  }
}

// Sets the restart mark whatever the state was, so playing a paused source takes the same path as
// playing a stopped one.
void alSourcePlay(int32_t id) {
  WithSource(id, [](AudioContext* c, AudioSource* s) {
    s->state = AL_PLAYING;
    s->playMask = c->playMask;
    s->playStamp = AudioClock_FrameStamp();
    s->restart = true;
    s->startOffset = 0;
  });
}

void alSourcePause(int32_t id) {
  WithSource(id, [](AudioContext*, AudioSource* s) { s->state = AL_PAUSED; });
}

void alSourceStop(int32_t id) {
  WithSource(id, [](AudioContext*, AudioSource* s) {
    // Counts the whole queue as processed, so that alSourceUnqueueBuffers can take back every
    // buffer after a stop.
    s->buffersProcessed = s->buffersQueued;
    s->state = AL_STOPPED;
  });
}

namespace {
// Without a current buffer the offset is dropped, not kept for later. Past the end it stops at the
// frame count: 1.5 s at 48000 Hz is frame 72000, which a buffer of 60000 frames cuts to 60000.
void SetOffset(AudioSource* s, double frames) {
  SoundBuffer* b = s->currentBuffer;
  if (!b) return;
  s->readPosition = FramesClamped(std::trunc(frames), b->frameCount);
}
}  // namespace

void alSourcef(int32_t id, int32_t param, float value) {
  WithSource(id, [&](AudioContext* c, AudioSource* s) {
    // NaN fails both comparisons and is refused too. A refused value leaves the field as it was.
    auto inRange = [&](float lo, float hi) {
      if (value >= lo && value <= hi) return true;
      AudioLib_SetError(c, AL_INVALID_VALUE);
      return false;
    };
    switch (param) {
      case AL_CONE_INNER_ANGLE: if (inRange(0, 360)) s->coneInnerAngle = value; break;
      case AL_CONE_OUTER_ANGLE: if (inRange(0, 360)) s->coneOuterAngle = value; break;
      // Zero is accepted but raised to 0.001, so the stored pitch stays above zero.
      case AL_PITCH: if (inRange(0, INFINITY)) s->pitch = value < 0.001f ? 0.001f : value; break;
      case AL_GAIN: if (inRange(0, INFINITY)) s->gain = value; break;
      case AL_MIN_GAIN: if (inRange(0, 1)) s->minGain = value; break;
      case AL_MAX_GAIN: if (inRange(0, 1)) s->maxGain = value; break;
      case AL_REFERENCE_DISTANCE: if (inRange(0, INFINITY)) s->referenceDistance = value; break;
      case AL_ROLLOFF_FACTOR: if (inRange(0, INFINITY)) s->rolloffFactor = value; break;
      case AL_CONE_OUTER_GAIN: if (inRange(0, 1)) s->coneOuterGain = value; break;
      case AL_MAX_DISTANCE: if (inRange(0, INFINITY)) s->maxDistance = value; break;
      case AL_SEC_OFFSET:
        if (inRange(0, INFINITY) && s->currentBuffer)
          SetOffset(s, double(float(s->currentBuffer->frequency) * value));
        break;
      case AL_SAMPLE_OFFSET: if (inRange(0, INFINITY)) SetOffset(s, double(value)); break;
      case AL_BYTE_OFFSET: inRange(0, INFINITY); break;  // accepted and ignored
      case AL_DOPPLER_FACTOR: if (inRange(0, 1)) s->dopplerFactor = value; break;
      default: AudioLib_SetError(c, AL_INVALID_ENUM); break;
    }
  });
}

void alSource3f(int32_t id, int32_t param, float x, float y, float z) {
  WithSource(id, [&](AudioContext* c, AudioSource* s) {
    float* dst = param == AL_POSITION ? s->position
               : param == AL_DIRECTION ? s->direction
               : param == AL_VELOCITY ? s->velocity : nullptr;
    if (!dst) {
      AudioLib_SetError(c, AL_INVALID_ENUM);
      return;
    }
    dst[0] = x;
    dst[1] = y;
    dst[2] = z;
  });
}

void alSourcei(int32_t id, int32_t param, int32_t value) {
  WithSource(id, [&](AudioContext* c, AudioSource* s) {
    switch (param) {
      case AL_SOURCE_RELATIVE:
      case AL_LOOPING:
        if (value != 0 && value != 1) {
          AudioLib_SetError(c, AL_INVALID_VALUE);
          return;
        }
        (param == AL_LOOPING ? s->looping : s->relative) = value == 1;
        break;
      case AL_BUFFER: {
        // A playing or paused source refuses a new buffer; it has to be stopped first.
        if (s->state != AL_STOPPED && s->state != AL_INITIAL) {
          AudioLib_SetError(c, AL_INVALID_VALUE);
          return;
        }
        // 0 and an unknown id both find nothing, so either one detaches the current buffer.
        SoundBuffer* b = FindBuffer(c, value);
        s->currentBuffer = b;
        s->readPosition = 0;
        if (!b) s->buffersProcessed = 0;
        break;
      }
      case AL_DISTANCE_MODEL: s->distanceModel = value; break;
      case DIRECT_MIX: s->direct = value != 0; break;
      default: AudioLib_SetError(c, AL_INVALID_ENUM); break;
    }
  });
}

namespace {
// Reads a source parameter as float; false for a code no getter knows.
bool ReadSourceParam(const AudioSource* s, int32_t param, bool integer, double* out) {
  // Values travel as double, which holds each int32 and float exactly, so one reader serves both
  // getters. The first group of codes answers either getter; the later ones depend on `integer`.
  const SoundBuffer* b = s->currentBuffer;
  // Offsets read as 0 unless the source is playing or paused, even if readPosition still holds a
  // place.
  bool live = s->state == AL_PLAYING || s->state == AL_PAUSED;
  switch (param) {
    case AL_CONE_INNER_ANGLE: *out = s->coneInnerAngle; return true;
    case AL_CONE_OUTER_ANGLE: *out = s->coneOuterAngle; return true;
    case AL_REFERENCE_DISTANCE: *out = s->referenceDistance; return true;
    case AL_ROLLOFF_FACTOR: *out = s->rolloffFactor; return true;
    case AL_MAX_DISTANCE: *out = s->maxDistance; return true;
    case AL_DOPPLER_FACTOR: *out = s->dopplerFactor; return true;
    case AL_BYTE_OFFSET: *out = 0; return true;
    case AL_SEC_OFFSET:
      *out = (live && b && b->frequency > 0) ? float(double(s->readPosition) / b->frequency) : 0.0;
      return true;
    case AL_SAMPLE_OFFSET: *out = live ? double(s->readPosition) : 0.0; return true;
    default: break;
  }
  if (!integer) {
    switch (param) {
      case AL_PITCH: *out = s->pitch; return true;
      // Returns appliedGain, not the gain that alSourcef stores, so a value just set need not be
      // read back.
      case AL_GAIN: *out = s->appliedGain; return true;
      case AL_MIN_GAIN: *out = s->minGain; return true;
      case AL_MAX_GAIN: *out = s->maxGain; return true;
      case AL_CONE_OUTER_GAIN: *out = s->coneOuterGain; return true;
      default: return false;
    }
  }
  switch (param) {
    case AL_SOURCE_RELATIVE: *out = s->relative ? 1 : 0; return true;
    case AL_LOOPING: *out = s->looping ? 1 : 0; return true;
    // Tells only whether a buffer is attached, 1 or 0, and not its id.
    case AL_BUFFER: *out = b ? 1 : 0; return true;
    case AL_SOURCE_STATE: *out = s->state; return true;
    case AL_BUFFERS_QUEUED: *out = s->buffersQueued; return true;
    case AL_BUFFERS_PROCESSED: *out = s->buffersProcessed; return true;
    case AL_SOURCE_TYPE: *out = s->sourceType; return true;
    case AL_DISTANCE_MODEL: *out = s->distanceModel; return true;
    default: return false;
  }
}

// Unlike WithSource, an unknown id is an error here. On any error `*out` is left unchanged, so
// callers should give it a value beforehand.
template <typename T>
void GetSourceParam(int32_t id, int32_t param, T* out) {
  AudioContext* c = g_current.load();
  if (!c) return;
  MutexLock hold(c->lock);
  if (!out) {
    AudioLib_SetError(c, AL_INVALID_VALUE);
    return;
  }
  AudioSource* s = FindSource(c, id);
  if (!s) {
    AudioLib_SetError(c, AL_INVALID_NAME);
    return;
  }
  double v = 0;
  if (!ReadSourceParam(s, param, std::is_integral_v<T>, &v)) {
    AudioLib_SetError(c, AL_INVALID_ENUM);
    return;
  }
  // The integer getter drops the fraction: an offset of 1.75 s reads as 1.
  if constexpr (std::is_integral_v<T>) *out = TruncToInt(v);
  else *out = float(v);
}
}  // namespace

void alGetSourcef(int32_t id, int32_t param, float* out) { GetSourceParam(id, param, out); }
void alGetSourcei(int32_t id, int32_t param, int32_t* out) { GetSourceParam(id, param, out); }

void alSourceQueueBuffers(int32_t id, int32_t count, const int32_t* ids) {
  if (count <= 0 || !ids) return;
  WithSource(id, [&](AudioContext* c, AudioSource* s) {
    for (int32_t i = 0; i < count; ++i) {
      SoundBuffer* b = FindBuffer(c, ids[i]);
      // Unknown ids are skipped without an error and the rest are still queued.
      if (!b) continue;
      if (b->queueOwner) {
        // The queue links live in the buffer: a second queue entry would corrupt both.
        AudioLib_SetError(c, AL_INVALID_VALUE);
        continue;
      }
      b->queueOwner = s;
      b->queueNext = nullptr;
      b->queuePrev = s->queueTail;
      if (s->queueTail) s->queueTail->queueNext = b;
      else s->queueHead = b;
      s->queueTail = b;
      ++s->buffersQueued;
    }
    // A source with no current buffer starts at the head of the queue; one that has a buffer keeps
    // its place.
    if (!s->currentBuffer) s->currentBuffer = s->queueHead;
  });
}

void alSourceUnqueueBuffers(int32_t id, int32_t count, int32_t* ids) {
  if (count <= 0) return;
  WithSource(id, [&](AudioContext* c, AudioSource* s) {
    // All or nothing: asking for 3 when 2 are processed removes none.
    if (!ids || count > s->buffersProcessed) {
      AudioLib_SetError(c, AL_INVALID_VALUE);
      return;
    }
    for (int32_t i = 0; i < count; ++i) {
      SoundBuffer* b = s->queueHead;
      if (!b) break;
      s->queueHead = b->queueNext;
      if (s->queueHead) s->queueHead->queuePrev = nullptr;
      else s->queueTail = nullptr;
      b->queueNext = b->queuePrev = nullptr;
      b->queueOwner = nullptr;
      ids[i] = b->id;
      // The caller may now refill or delete this buffer, so the source must not go on pointing at
      // it.
      if (s->currentBuffer == b) s->currentBuffer = nullptr;
      --s->buffersQueued;
      --s->buffersProcessed;
    }
  });
}

// Overrides the mask copied at the last play; the next alSourcePlay copies the context's mask
// again.
void SetSourcePlayMask(int32_t id, int32_t mask) {
  WithSource(id, [&](AudioContext*, AudioSource* s) { s->playMask = mask; });
}

void SetSourceBus(int32_t id, MixBus* bus) {
  WithSource(id, [&](AudioContext*, AudioSource* s) { s->bus = bus; });
}

void Sources_ReplaceBus(MixBus* from, MixBus* to) {
  AudioContext* c = g_current.load();
  // A null `from` is refused, or it would match every source that has no bus.
  if (!c || !from) return;
  MutexLock hold(c->lock);
  for (AudioSource* s = c->sourceHead; s; s = s->next)
    if (s->bus == from) s->bus = to;
  // Free records keep their settings, the bus included. Without this pass alGenSources could later
  // hand out a source that still points at the old bus.
  for (AudioSource* s = c->freeSources; s; s = s->next)
    if (s->bus == from) s->bus = to;
}

void SetSourceBufferLoopPoint(int32_t id, int32_t param, float seconds) {
  WithSource(id, [&](AudioContext* c, AudioSource* s) {
    if (param != LOOP_START_SECONDS && param != LOOP_END_SECONDS) {
      AudioLib_SetError(c, AL_INVALID_ENUM);
      return;
    }
    // Loop points are stored in the buffer, so the change reaches every source that plays it.
    SoundBuffer* b = s->currentBuffer;
    if (!b) return;
    int64_t f = TruncToInt(double(float(b->frequency) * seconds));
    if (param == LOOP_START_SECONDS) {
      int64_t limit = b->loopEnd != 0 ? b->loopEnd : b->frameCount;
      // The start stays at least one frame before the end: with the end at 48000, 2 s at 48000 Hz
      // asks for 96000 and gets 47999.
      limit = limit >= 2 ? limit - 1 : 0;
      int64_t start = std::min(limit, f);
      b->loopStart = uint32_t(start < 0 ? 0 : start);
    } else if (f == 0) {
      // An end of 0 means the end of the buffer.
      b->loopEnd = b->frameCount;
    } else {
      int64_t upper = b->frameCount;
      // Keeps the end after the start and inside the buffer: with loopStart 1000 and 48000 frames,
      // a request for 500 becomes 1001 and one for 96000 becomes 48000.
      int64_t end = std::min(upper, std::max(f, std::min(upper, int64_t(b->loopStart) + 1)));
      b->loopEnd = uint32_t(end < 0 ? 0 : end);
    }
  });
}

// ---------------------------------------------------------------- buffers

void alGenBuffers(int32_t count, int32_t* ids) {
  AudioContext* c = g_current.load();
  if (!c || count <= 0) return;
  MutexLock hold(c->lock);
  if (!ids) {
    AudioLib_SetError(c, AL_INVALID_VALUE);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    auto* b = static_cast<SoundBuffer*>(KF_ALLOC(sizeof(SoundBuffer)));
    if (!b) {
      AudioLib_SetError(c, AL_INVALID_VALUE);
      return;
    }
    // Buffer ids just count up, so unlike a source's id, that of a deleted buffer is not recycled
    // and finds nothing.
    b->id = c->nextBufferId++;
    b->prev = c->bufferTail;
    if (c->bufferTail) c->bufferTail->next = b;
    else c->bufferHead = b;
    c->bufferTail = b;
    ids[i] = b->id;
  }
}

void alDeleteBuffers(int32_t count, const int32_t* ids) {
  AudioContext* c = g_current.load();
  if (!c || count <= 0 || !ids) return;
  std::vector<int32_t> ended;
  {
    MutexLock hold(c->lock);
    for (int32_t i = 0; i < count; ++i) {
      SoundBuffer* b = FindBuffer(c, ids[i]);
      if (!b) continue;
      // Has to come before the record is unlinked and freed, while the queue and the sources can
      // still be cleared of it.
      if (int32_t stopped = DetachBuffer(c, b)) ended.push_back(stopped);
      if (b->prev) b->prev->next = b->next;
      else c->bufferHead = b->next;
      if (b->next) b->next->prev = b->prev;
      else c->bufferTail = b->prev;
      FreeBufferRecord(b);
    }
  }
  // The tracker's lock is never taken with the context lock.
  if (!ended.empty()) SourcesEnded(ended.data(), int32_t(ended.size()));
}

// Keeps the caller's pointer without copying, so the data must outlive its use by the buffer.
// Ownership passes only through SetBufferOwnsData.
void alBufferData(int32_t id, int32_t format, const void* data, int32_t size, int32_t frequency) {
  AudioContext* c = g_current.load();
  if (!c) return;
  MutexLock hold(c->lock);
  SoundBuffer* b = FindBuffer(c, id);
  if (!b || size <= 0 || !data) {
    AudioLib_SetError(c, AL_INVALID_VALUE);
    return;
  }
  // Narrower than the format tables: just the one- and two-channel codes listed here pass. All
  // have a frame size above zero, which the remainder below depends on.
  switch (format) {
    case 0x1100: case 0x1101: case 0x1102: case 0x1103:
    case 0x10010: case 0x10011: case 0x10012: case 0x10013:
      break;
    default:
      AudioLib_SetError(c, AL_INVALID_ENUM);
      return;
  }
  int32_t frameBytes = FormatBytes(format) * FormatChannels(format);
  // Only whole frames are taken: with 4-byte frames, 4096 bytes make 1024 frames and 4098 are
  // refused.
  if (size % frameBytes != 0) {
    AudioLib_SetError(c, AL_INVALID_VALUE);
    return;
  }
  b->data = data;
  b->size = b->size2 = size;
  b->format = b->format2 = format;
  b->frequency = frequency;
  b->frameBytes = frameBytes;
  b->frameCount = uint32_t(size / frameBytes);
  // New data loops as a whole, so loop points must be set after this call.
  b->loopStart = 0;
  b->loopEnd = b->frameCount;
}

void alGetBufferi(int32_t id, int32_t param, int32_t* out) {
  AudioContext* c = g_current.load();
  if (!c) return;
  MutexLock hold(c->lock);
  if (!out) {
    AudioLib_SetError(c, AL_INVALID_VALUE);
    return;
  }
  SoundBuffer* b = FindBuffer(c, id);
  if (!b) {
    AudioLib_SetError(c, AL_INVALID_NAME);
    return;
  }
  switch (param) {
    case AL_FREQUENCY: *out = b->frequency; break;
    // Derived from the format, so a 2-byte sample reads as 16.
    case AL_BITS: *out = FormatBytes(b->format) * 8; break;
    case AL_CHANNELS: *out = FormatChannels(b->format); break;
    case AL_SIZE: *out = b->size; break;
    default: AudioLib_SetError(c, AL_INVALID_ENUM); break;
  }
}

bool alIsBuffer(int32_t id) {
  AudioContext* c = g_current.load();
  if (!c || id == 0) return false;
  MutexLock hold(c->lock);
  return FindBuffer(c, id) != nullptr;
}

// Hands the attached data to the buffer, which frees it on deletion. Use it only for blocks from
// AllocAlignedBlock.
void SetBufferOwnsData(int32_t id) {
  AudioContext* c = g_current.load();
  if (!c) return;
  MutexLock hold(c->lock);
  if (SoundBuffer* b = FindBuffer(c, id)) b->flags |= kBufferOwnsData;
}

void SetBufferName(int32_t id, const char* text) {
  AudioContext* c = g_current.load();
  if (!c || id == 0) return;
  MutexLock hold(c->lock);
  SoundBuffer* b = FindBuffer(c, id);
  if (!b) return;
  // The buffer owns its name, so the old one is freed before it is replaced; a null text just
  // removes it.
  MemFree(b->name);
  b->name = text ? MemStrDup(text) : nullptr;
}
