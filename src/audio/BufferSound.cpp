#include "audio/BufferSound.h"

#include <cstdio>
#include <memory>

#include "audio/AudioEngine.h"
#include "audio/al/AudioLib.h"

namespace {
void FreeRecord(std::unique_ptr<CSoundAsset>& slot) {
  if (slot && slot->buffer > 0 && alIsBuffer(slot->buffer)) alDeleteBuffers(1, &slot->buffer);
  slot.reset();
}
}  // namespace

BufferSoundTables& BufferSound_Tables() {
  static BufferSoundTables tables;
  return tables;
}

size_t BufferSound_TakeSlot(std::vector<std::unique_ptr<CSoundAsset>>& table) {
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i]) {
      table[i] = std::make_unique<CSoundAsset>();
      return i;
    }
  table.push_back(std::make_unique<CSoundAsset>());
  return table.size() - 1;
}

int32_t Audio_CreateBufferSound(const uint8_t* data, int32_t bufferId, int32_t format, int32_t rate, int32_t offset,
                                int32_t length, int32_t channels) {
  auto& table = BufferSound_Tables().sounds;
  const size_t slot = BufferSound_TakeSlot(table);
  CSoundAsset* s = table[slot].get();
  int32_t buffer = 0;
  alGenBuffers(1, &buffer);
  if (ZQAL_CheckError("Audio_CreateBufferSound(1)") != AL_NO_ERROR || buffer <= 0) {
    table[slot].reset();
    return -1;
  }
  int32_t alFormat = format == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  if (channels == 1) alFormat = format == 1 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
  alBufferData(buffer, alFormat, data ? data + offset : nullptr, length, rate);
  if (ZQAL_CheckError("Audio_CreateBufferSound(2)") != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    table[slot].reset();
    std::printf("audio_create_buffer_sound: can't create buffer from this data - please check the parameters\n");
    return -1;
  }
  s->buffer = buffer;
  s->channels = channels == 1 ? 2 : 1;
  s->sampleRate = rate;
  const int32_t bytesPerSample = format == 1 ? 1 : 2;
  const int32_t frames = length / (bytesPerSample * s->channels);
  s->length = float(double(frames) / double(rate));
  s->sourceBuffer = bufferId;
  return kSoundIdBufferSound + int32_t(slot);
}

CSoundAsset* ZQAL_GetBufferSound(int32_t id) {
  auto& table = BufferSound_Tables().sounds;
  const int64_t slot = int64_t(id) - kSoundIdBufferSound;
  return slot >= 0 && slot < int64_t(table.size()) ? table[size_t(slot)].get() : nullptr;
}

int32_t ZQAL_FreeBufferSound(int32_t id) {
  CSoundAsset* s = ZQAL_GetBufferSound(id);
  if (!s) return -1;
  for (CAudioVoice* v : AudioEngine_Voices())
    if (v->inUse && v->soundId == id) ZQAL_StopVoiceHard(v);
  const int32_t bufferId = s->sourceBuffer;
  FreeRecord(BufferSound_Tables().sounds[size_t(id - kSoundIdBufferSound)]);
  return bufferId;
}

void BufferSounds_UpdateGains(int64_t now) {
  BufferSoundTables& t = BufferSound_Tables();
  for (auto& s : t.sounds)
    if (s) s->gain.Update(now);
  for (auto& q : t.queues)
    if (q) q->gain.Update(now);
}

void BufferSounds_FreeAll() {
  BufferSoundTables& t = BufferSound_Tables();
  for (auto& s : t.sounds) FreeRecord(s);
  for (auto& q : t.queues) q.reset();
  t.sounds.clear();
  t.queues.clear();
}
