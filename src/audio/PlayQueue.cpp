/*
 * Plays chunks of raw sample data back to back by queueing each as a library buffer on one voice's
 * source. Every chunk becomes a buffer sound that lives until its buffer has been played; the
 * collecting pass then unqueues the buffer, frees the sound and, if the queue asked for events,
 * records one. Queues, buffer sounds and pending events share the tables of BufferSound_Tables,
 * and an id is a slot number plus a base. A queue gets its voice with the first chunk and a new
 * one whenever the old voice is stopping or was taken by another sound.
 */
#include <cstdio>

#include "audio/AudioEngine.h"
#include "audio/BufferSound.h"
#include "audio/al/AudioLib.h"

namespace {
// The queue's voice while it still belongs to the queue: a released voice that another sound
// took since is not the queue's any more.
CAudioVoice* QueueVoice(CSoundAsset* q, int32_t queueId) {
  CAudioVoice* v = q->queueVoice;
  return v && v->soundId == queueId ? v : nullptr;
}

// Finds the buffer sound that owns a library buffer by linear search, or gives -1. The id is the
// base plus the slot, so slot 3 gives kSoundIdBufferSound + 3.
int32_t FindBufferSoundOf(int32_t buffer) {
  auto& sounds = BufferSound_Tables().sounds;
  for (size_t i = 0; i < sounds.size(); ++i)
    if (sounds[i] && sounds[i]->buffer == buffer) return kSoundIdBufferSound + int32_t(i);
  return -1;
}
}  // namespace

CSoundAsset* ZQAL_GetQueue(int32_t id) {
  auto& table = BufferSound_Tables().queues;
  // The subtraction is done in 64 bits so that a very negative id cannot overflow. A freed queue
  // leaves an empty slot, which also gives null.
  const int64_t slot = int64_t(id) - kSoundIdQueue;
  return slot >= 0 && slot < int64_t(table.size()) ? table[size_t(slot)].get() : nullptr;
}

int32_t ZQAL_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels, bool events) {
  auto& table = BufferSound_Tables().queues;
  const size_t slot = BufferSound_TakeSlot(table);
  CSoundAsset* q = table[slot].get();
  q->isQueue = true;
  q->buffer = -1;
  q->channels = 1;
  q->sampleRate = rate;
  q->queueFormat = format;
  // The caller's channel count is kept here, apart from channels, and describes the chunks queued
  // later.
  q->queueChannels = channels;
  q->queueEvents = events;
  const int32_t id = kSoundIdQueue + int32_t(slot);
  std::printf("create queue %d\n", id);
  return id;
}

int32_t ZQAL_QueueBufferSound(int32_t queueId, const uint8_t* data, int32_t bufferId, int32_t offset, int32_t length) {
  CSoundAsset* q = ZQAL_GetQueue(queueId);
  if (!q) {
    std::printf("audio_queue_buffer_sound: Invalid queue id: %d\n", queueId);
    return -1;
  }
  // The sound is made before a voice is sought, so bad input costs no voice.
  const int32_t sound = Audio_CreateBufferSound(data, bufferId, q->queueFormat, q->sampleRate, offset, length,
                                                q->queueChannels);
  if (sound == -1) {
    std::printf("audio_queue_buffer_sound: Invalid buffer sound id: %d\n", sound);
    return -1;
  }
  CAudioVoice* v = QueueVoice(q, queueId);
  // A stopping voice is not given more data; the chunk goes to a newly prepared voice instead.
  if (!v || v->stopping) {
    v = AudioEngine_PrepareQueueVoice(queueId);
    if (!v) {
      ZQAL_FreeBufferSound(sound);  // nothing would ever free it
      std::printf("audio_queue_buffer_sound: Failed to find free voice\n");
      return -1;
    }
    q = ZQAL_GetQueue(queueId);  // still there: preparing a voice frees no queue
    q->queueVoice = v;
  }
  const int32_t source = AudioEngine_SourceId(v->sourceIndex);
  const int32_t buffer = ZQAL_GetBufferSound(sound)->buffer;
  alSourceQueueBuffers(source, 1, &buffer);
  ZQAL_CheckError("audio_queue_buffer_sound (queueing buffer)");
  // A looping source never reports its buffers as processed, so with looping on no chunk would be
  // collected.
  alSourcei(source, AL_LOOPING, 0);
  return v->voiceId;
}

void ZQAL_CollectProcessedBuffers(CAudioVoice* v, int32_t queueId, bool shutdown) {
  if (!v) return;
  const int32_t source = AudioEngine_SourceId(v->sourceIndex);
  if (!source) return;
  int32_t processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  for (int32_t i = 0; i < processed; ++i) {
    int32_t buffer = 0;
    // The buffer must leave the source before its sound is freed, as the library refuses to delete
    // a buffer that is still queued.
    alSourceUnqueueBuffers(source, 1, &buffer);
    if (alGetError() != AL_NO_ERROR) break;
    const int32_t sound = FindBufferSoundOf(buffer);
    const int32_t bufferId = sound == -1 ? -1 : ZQAL_FreeBufferSound(sound);
    // The queue is looked up by the sound the voice plays now. If that is no longer a queue, the
    // buffers are still freed but no event is recorded.
    const CSoundAsset* q = ZQAL_GetQueue(v->soundId);
    if (q && q->queueEvents) BufferSound_Tables().events.push_back({queueId, bufferId, shutdown});
  }
}

bool ZQAL_FreePlayQueue(int32_t id) {
  CSoundAsset* q = ZQAL_GetQueue(id);
  if (!q) return false;
  if (CAudioVoice* v = QueueVoice(q, id)) {
    const int32_t source = AudioEngine_SourceId(v->sourceIndex);
    alSourcePlay(source);  // stopped after playing, every queued buffer counts as processed
    alSourceStop(source);
    ZQAL_CollectProcessedBuffers(v, id, true);
    ZQAL_StopVoiceHard(v);
  }
  // The slot is emptied last, because collecting looks the queue up to decide whether to record
  // the shutdown events.
  BufferSound_Tables().queues[size_t(id - kSoundIdQueue)].reset();
  return true;
}

void BufferSounds_CollectQueues() {
  auto& table = BufferSound_Tables().queues;
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i]) continue;
    const int32_t id = kSoundIdQueue + int32_t(i);
    // A queue without a voice passes null here, which the collector ignores.
    ZQAL_CollectProcessedBuffers(ZQAL_FindQueueVoice(id), id, false);
  }
}

void BufferSounds_ForgetVoices() {
  // With the pointer cleared, the next chunk prepares a new voice instead of reading a stale one.
  for (auto& q : BufferSound_Tables().queues)
    if (q) q->queueVoice = nullptr;
}

int32_t ZQAL_GetQueueEventCount() { return int32_t(BufferSound_Tables().events.size()); }

void ZQAL_TakeQueueEvents(std::vector<AudioQueueEvent>& out) {
  auto& events = BufferSound_Tables().events;
  // Appends to what the caller already holds, then clears the list so that each event is handed
  // out once.
  out.insert(out.end(), events.begin(), events.end());
  events.clear();
}
