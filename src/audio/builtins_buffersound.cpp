// The buffer-sound, play-queue and recording built-ins, and the runner's side of their
// events. Every argument is tested before the engine sees it; each byte buffer's in-use count
// rises while audio reads its bytes, so that buffer_delete refuses it meanwhile.
#include <algorithm>
#include <cstdio>

#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "audio/BufferSound.h"
#include "library/AsyncRequests.h"
#include "library/LibraryConsole.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

constexpr int32_t kSubtypeRecording = 73;
constexpr int32_t kSubtypeQueue = 74;
constexpr int32_t kMinRate = 8000;
constexpr int32_t kMaxRate = 48000;

bool Off() { return Audio_IsDisabled(); }

// The old value is destroyed first, since callers set a default and then overwrite it. The whole
// 64-bit field is zeroed before the 32-bit write so that no stale upper half remains.
void ResultInt(RValue& r, int32_t v) {
  RValue_Destroy(&r);
  r.m_i64 = 0;
  r.m_i32 = v;
  r.m_flags = 0;
  r.m_kind = VALUE_INT32;
}

void ResultSoundRef(RValue& r, int32_t index) { RValue_ResultRef(r, kRefSound, index); }

// Takes back one count added by Buffer_AddPendingLoad. An id whose buffer no longer exists is
// passed over.
void Release(int32_t bufferId) {
  if (IBuffer* b = Buffer_Get(bufferId)) Buffer_ReleasePendingLoad(b);
}

bool BadFormat(int32_t format) { return format != eBuffer_U8 && format != eBuffer_S16; }
bool BadRate(int32_t rate) { return rate < kMinRate || rate > kMaxRate; }
// The cast turns a negative number into a huge one, so a single comparison refuses -1 as well as 3
// and leaves 0, 1 and 2.
bool BadChannels(int32_t channels) { return uint32_t(channels) >= 3; }
// Call it only after BadFormat has passed: whatever is not eBuffer_U8 comes out as 2.
int32_t EngineFormat(int32_t format) { return format == eBuffer_U8 ? 1 : 2; }

// The tests both buffer built-ins share, in their order; the message of the first that fails
// (the "queue" wording differs only in the length message), or null.
const char* RegionFault(const char* name, const IBuffer* b, int32_t index, int32_t format, int32_t rate,
                        int32_t offset, int32_t length, int32_t channels, bool queue, char* text, size_t size) {
  // The null test has to stay first because the later branches read through b. The rest of the
  // order is visible to scripts: with several faults, only the first is reported.
  if (!b) {
    std::snprintf(text, size, "%s: invalid buffer id: %d\n", name, index);
  } else if (b->m_kind == eBuffer_Grow) {
    std::snprintf(text, size, "%s: unsupported buffer type (buffer_grow)\n", name);
  } else if (b->m_usedSize == 0) {
    std::snprintf(text, size, "%s: buffer with index %d is empty\n", name, index);
  } else if (!queue && BadFormat(format)) {
    std::snprintf(text, size, "%s: unsupported format (use buffer_u8 or buffer_s16)\n", name);
  } else if (!queue && BadRate(rate)) {
    std::snprintf(text, size, "%s: unsupported sample rate (use a value between 8kHz and 48kHz)\n", name);
  } else if (offset < 0) {
    std::snprintf(text, size, "%s: offset cannot be a negative value\n", name);
  } else if (int64_t(b->m_usedSize) < int64_t(offset) + int64_t(length)) {
    // The sum is taken in 64 bits, so a large offset plus a length cannot wrap to a negative
    // number and pass. With 100 bytes used, offset 51 and length 50 make 101 and fail, while 50
    // and 50 just fit. A negative length can get past this test and is caught by the last one.
    std::snprintf(text, size, queue ? "%s: not enough data in buffer to queue sound with offset %d and length %d"
                                    : "%s: not enough data in buffer to create sound with offset %d length %d",
                  name, offset, length);
  } else if (!queue && BadChannels(channels)) {
    std::snprintf(text, size, "%s: channels should be audio_mono, audio_stereo, or audio_3d", name);
  } else if (length <= 0) {
    std::snprintf(text, size, "%s: length must be greater than zero", name);
  } else {
    return nullptr;
  }
  return text;
}

void F_CreateBufferSound(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The failure result is set before anything else, so every early return below leaves a valid
  // sound reference with index -1.
  ResultSoundRef(result, -1);
  if (Off()) return;
  const int32_t index = ArgGetInt32(args, 0);
  const int32_t format = ArgGetInt32(args, 1);
  const int32_t rate = ArgGetInt32(args, 2);
  const int32_t offset = ArgGetInt32(args, 3);
  const int32_t length = ArgGetInt32(args, 4);
  const int32_t channels = ArgGetInt32(args, 5);
  IBuffer* b = Buffer_Get(index);
  char text[160];
  if (const char* fault = RegionFault("audio_create_buffer_sound", b, index, format, rate, offset, length, channels,
                                      false, text, sizeof text)) {
    ReportRuntimeErrorText(fault);
    return;
  }
  // The buffer's id goes to the engine along with the data, so that freeing the sound can tell
  // which buffer to release.
  const int32_t id = Audio_CreateBufferSound(b->Data(), index, EngineFormat(format), rate, offset, length, channels);
  // The count rises only when a sound was made. Raised on failure, nothing would ever lower it and
  // the buffer could not be deleted.
  if (id != -1) Buffer_AddPendingLoad(b);
  ResultSoundRef(result, id);
}

void F_FreeBufferSound(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultBool(result, false);
  if (Off()) return;
  // The engine answers with the id of the buffer the sound was made from, or -1 if there is no
  // such sound. A second free therefore leaves the count alone.
  const int32_t bufferId = ZQAL_FreeBufferSound(ArgGetInt32(args, 0));
  if (bufferId == -1) return;
  Release(bufferId);
  RValue_ResultBool(result, true);
}

void F_CreatePlayQueue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  ResultInt(result, -1);
  if (Off()) return;
  const int32_t format = ArgGetInt32(args, 0);
  const int32_t rate = ArgGetInt32(args, 1);
  const int32_t channels = ArgGetInt32(args, 2);
  // Here channels are tested first, then rate, then format, whereas RegionFault takes format, rate
  // and channels. Scripts see the order through the message they get.
  if (BadChannels(channels)) {
    ReportRuntimeErrorText("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
    return;
  }
  if (BadRate(rate)) {
    ReportRuntimeErrorText(
        "audio_create_play_queue: unsupported sample rate (use a value between 8kHz and 48kHz)\n");
    return;
  }
  if (BadFormat(format)) {
    ReportRuntimeErrorText("audio_create_play_queue: unsupported format (use buffer_u8 or buffer_s16)");
    return;
  }
  ResultInt(result, ZQAL_CreatePlayQueue(EngineFormat(format), rate, channels, true));
}

void F_QueueSound(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  ResultInt(result, -1);
  if (Off()) return;
  const int32_t queue = ArgGetInt32(args, 0);
  const int32_t index = ArgGetInt32(args, 1);
  const int32_t offset = ArgGetInt32(args, 2);
  const int32_t length = ArgGetInt32(args, 3);
  IBuffer* b = Buffer_Get(index);
  char text[160];
  // The zeros stand for format, rate and channels, which RegionFault skips when its queue flag is
  // true: those were fixed when the queue was created.
  if (const char* fault =
          RegionFault("audio_queue_sound", b, index, 0, 0, offset, length, 0, true, text, sizeof text)) {
    ReportRuntimeErrorText(fault);
    return;
  }
  const int32_t voice = ZQAL_QueueBufferSound(queue, b->Data(), index, offset, length);
  // An unknown queue id gives -1, and then no count may be taken, as no event would give it back.
  if (voice != -1) Buffer_AddPendingLoad(b);
  ResultInt(result, voice);
}

void F_FreePlayQueue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultBool(result, false);
  if (Off()) return;
  const bool freed = ZQAL_FreePlayQueue(ArgGetInt32(args, 0));
  // Posting here rather than at the next update lowers the counts within this call, so the script
  // can delete its buffers straight away.
  Audio_PostQueueEvents();
  RValue_ResultBool(result, freed);
}

void F_StartRecording(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  ResultInt(result, -1);
  if (Off()) return;
  // Takes a device index and answers with a recorder number. The two can differ: device 1 started
  // first becomes recorder 0.
  ResultInt(result, ZQAL_StartRecording(ArgGetInt32(args, 0)));
}

void F_StopRecording(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  ResultInt(result, -1);
  if (Off()) return;
  // Expects the recorder number that starting returned, not the device index.
  ResultInt(result, ZQAL_StopRecording(ArgGetInt32(args, 0)));
}

void F_GetRecorderCount(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // The default here is 0, as a count has no use for -1.
  ResultInt(result, 0);
  if (Off()) return;
  ResultInt(result, ZQAL_GetRecorderCount());
}

void F_GetRecorderInfo(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  ResultInt(result, -1);
  if (Off()) return;
  const int32_t device = ArgGetInt32(args, 0);
  const char* name = nullptr;
  if (ZQAL_GetRecorderInfo(device, &name) != 0) return;
  // A pair with a text becomes a string entry, one with a null text a number. Format, rate and
  // channels are constants, the same for every device.
  const AsyncMapPair pairs[5] = {{"name", 0.0, name},
                                 {"index", double(device), nullptr},
                                 {"data_format", double(eBuffer_S16), nullptr},
                                 {"sample_rate", 16000.0, nullptr},
                                 {"channels", 0.0, nullptr}};
  // The map passes to the script, which has to destroy it.
  ResultInt(result, AsyncMap_CreateFromPairs(5, pairs));
}

}  // namespace

// Turns the engine's finished-buffer records into script events. Taking them moves the batch into
// a local list, and each buffer is released before its event is posted, so a handler may delete or
// queue the buffer again at once.
void Audio_PostQueueEvents() {
  if (Off() || ZQAL_GetQueueEventCount() == 0) return;
  std::vector<AudioQueueEvent> events;
  ZQAL_TakeQueueEvents(events);
  for (const AudioQueueEvent& e : events) {
    Release(e.bufferId);
    const AsyncMapPair pairs[3] = {{"queue_id", double(e.queueId), nullptr},
                                   {"buffer_id", double(e.bufferId), nullptr},
                                   {"queue_shutdown", e.shutdown ? 1.0 : 0.0, nullptr}};
    Async_PostMapEvent(AsyncMap_CreateFromPairs(3, pairs), kSubtypeQueue);
  }
}

// Lowers the counts that audio still holds on buffers. Queues go first, and their buffers come
// back as queue events for Audio_PostQueueEvents to release; the second loop covers the sounds
// left in the table. The entries themselves stay there, so a second call would lower their counts
// twice.
void Audio_ReleaseBufferSounds() {
  if (Off()) return;
  BufferSoundTables& t = BufferSound_Tables();
  // A queue's id is its slot plus kSoundIdQueue, and freed slots are null.
  for (size_t i = 0; i < t.queues.size(); ++i)
    if (t.queues[i]) ZQAL_FreePlayQueue(kSoundIdQueue + int32_t(i));
  for (auto& s : t.sounds)
    if (s) Release(s->sourceBuffer);
}

// Gathers what each recorder captured since the last pass into a new buffer and posts it as one
// event.
void Audio_PostRecordings() {
  // No recorder recording, no samples: the device list is not walked every frame for nothing.
  if (Off() || ZQAL_RecordingCount() == 0) return;
  const int32_t count = ZQAL_GetRecorderCount();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t bytes = ZQAL_RecorderAvailableBytes(i);
    // A recorder with nothing new produces neither a buffer nor an event.
    if (bytes <= 0) continue;
    const int32_t index = Buffer_Create(bytes, eBuffer_Fast, 0);
    IBuffer* b = Buffer_Get(index);
    if (!b) continue;
    ZQAL_RecorderRead(i, b->Data(), bytes);
    // The samples were written straight through Data(), which does not move the used size, so it
    // is set by hand. Left out, the script would find an empty buffer.
    b->m_usedSize = std::min(bytes, b->m_size);
    const AsyncMapPair pairs[3] = {{"buffer_id", double(index), nullptr},
                                   {"channel_index", double(i), nullptr},
                                   {"data_len", double(bytes), nullptr}};
    // The buffer's index goes with the event, which deletes the buffer once delivered; a handler
    // must copy what it wants to keep.
    Async_PostMapBufferEvent(AsyncMap_CreateFromPairs(3, pairs), index, kSubtypeRecording);
  }
}

// The numbers must match what the functions read, as none looks at its argument count:
// F_CreateBufferSound reads args 0 to 5, hence 6.
void InitBufferSoundFunctions() {
  Function_Add("audio_create_buffer_sound", F_CreateBufferSound, 6);
  Function_Add("audio_free_buffer_sound", F_FreeBufferSound, 1);
  Function_Add("audio_create_play_queue", F_CreatePlayQueue, 3);
  Function_Add("audio_free_play_queue", F_FreePlayQueue, 1);
  Function_Add("audio_queue_sound", F_QueueSound, 4);
  Function_Add("audio_start_recording", F_StartRecording, 1);
  Function_Add("audio_stop_recording", F_StopRecording, 1);
  Function_Add("audio_get_recorder_count", F_GetRecorderCount, 0);
  Function_Add("audio_get_recorder_info", F_GetRecorderInfo, 1);
}
