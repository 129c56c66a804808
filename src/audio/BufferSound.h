#pragma once
// Sounds made at run time from raw PCM in the runner's byte buffers: buffer sounds (one
// library buffer each over the byte buffer's memory), play queues (a voice that plays buffer
// sounds one after another and reports each one it has finished), and recorders capturing
// 16-bit mono at 16000 Hz. Engine side first, then the runner's side. Main thread only;
// engine failures print a line and return a neutral value.
#include <cstdint>
#include <memory>
#include <vector>

struct CSoundAsset;
struct CAudioVoice;

// Sample format codes: 1 is 8-bit unsigned, anything else 16-bit signed. Channel codes: 1 is
// stereo, anything else mono.
int32_t Audio_CreateBufferSound(const uint8_t* data, int32_t bufferId, int32_t format, int32_t rate, int32_t offset,
                                int32_t length, int32_t channels);
// The byte buffer the sound was made from, or -1.
int32_t ZQAL_FreeBufferSound(int32_t id);
CSoundAsset* ZQAL_GetBufferSound(int32_t id);

struct AudioQueueEvent {
  int32_t queueId;
  int32_t bufferId;
  bool shutdown;
};

int32_t ZQAL_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels, bool events);
// The queue's voice id, or -1.
int32_t ZQAL_QueueBufferSound(int32_t queueId, const uint8_t* data, int32_t bufferId, int32_t offset, int32_t length);
bool ZQAL_FreePlayQueue(int32_t id);
CSoundAsset* ZQAL_GetQueue(int32_t id);
// Unqueues what the voice's source has finished, frees those buffer sounds and, for a queue
// with events, records one event each.
void ZQAL_CollectProcessedBuffers(CAudioVoice* voice, int32_t queueId, bool shutdown);
int32_t ZQAL_GetQueueEventCount();
void ZQAL_TakeQueueEvents(std::vector<AudioQueueEvent>& out);

// The engine's tick and shut-down.
void BufferSounds_UpdateGains(int64_t now);
void BufferSounds_CollectQueues();
void BufferSounds_FreeAll();
// The voice records are about to go: no queue may keep pointing at one.
void BufferSounds_ForgetVoices();

// Recorders, indexed by slot; capture devices by their index in the name table.
int32_t ZQAL_GetRecorderCount();
// 0 with the name (valid until the table is next rebuilt), or 1.
int32_t ZQAL_GetRecorderInfo(int32_t device, const char** name);
int32_t ZQAL_StartRecording(int32_t device);
int32_t ZQAL_StopRecording(int32_t recorder);
int32_t ZQAL_RecorderAvailableBytes(int32_t recorder);
void ZQAL_RecorderRead(int32_t recorder, void* destination, int32_t bytes);
int32_t ZQAL_RecordingCount();
void ZQAL_StopAllRecorders();

// Runner side: one subtype-74 event per finished queue buffer (the buffer's in-use count
// drops first), and one subtype-73 event per recorder with new samples.
void Audio_PostQueueEvents();
void Audio_PostRecordings();
// Before the engine shuts down: frees every queue (its buffers reported as shut down) and
// gives back the in-use counts of the buffer sounds the shut-down destroys.
void Audio_ReleaseBufferSounds();
void InitBufferSoundFunctions();

// Internal: the record tables (slot = id minus the range's base; an empty slot is reused).
struct BufferSoundTables {
  std::vector<std::unique_ptr<CSoundAsset>> sounds;
  std::vector<std::unique_ptr<CSoundAsset>> queues;
  std::vector<AudioQueueEvent> events;
};
BufferSoundTables& BufferSound_Tables();
// Puts a fresh record in the first empty slot, or a new one; its slot.
size_t BufferSound_TakeSlot(std::vector<std::unique_ptr<CSoundAsset>>& table);
