/*
 * Records from capture devices as 16 kHz mono 16-bit sound through the alcCapture functions.
 * ZQAL_GetRecorderCount must run first, because the info and start calls index the list of names
 * that it fills. Starting a device returns a different number, its slot in the recorder table, and
 * this is what the stop, available-bytes and read calls take. Stopping empties a slot without
 * erasing it, so the other recorders keep their numbers.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/BufferSound.h"
#include "audio/al/AudioLib.h"
#include "audio/al/Device.h"

namespace {
constexpr int32_t kCaptureRate = 16000;
// 32000 samples at 16000 a second ask for a capture buffer of two seconds.
constexpr int32_t kCaptureSamples = 32000;

struct Recorder {
  int32_t sampleRate = 0;
  int32_t format = 0;
  bool recording = false;
  std::string name;
  ALCdevice_struct* device = nullptr;
};

struct Recorders {
  std::vector<std::unique_ptr<Recorder>> table;
  std::vector<std::string> names;  // the capture devices, in list order
  std::string firstName;           // the first name of the last list read
};

Recorders& R() {
  static Recorders recorders;
  return recorders;
}

// Gives null both for an index out of range and for an emptied slot, so callers need a single
// test.
Recorder* RecorderAt(int32_t index) {
  auto& table = R().table;
  return index >= 0 && index < int32_t(table.size()) ? table[size_t(index)].get() : nullptr;
}

// The slot must hold a recorder, as its device is read at once. Resetting through the reference
// leaves a null gap in the table.
void Close(std::unique_ptr<Recorder>& slot) {
  alcCaptureStop(slot->device);
  alcCaptureCloseDevice(slot->device);
  slot.reset();
}
}  // namespace

int32_t ZQAL_GetRecorderCount() {
  Recorders& r = R();
  const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  const char* first = list ? list : "";
  if (r.firstName != first) {
    r.firstName = first;
    r.names.clear();
    // The list is a run of terminated names closed by an empty one: "Mic\0Line\0\0" gives two
    // names, each step skipping a name and its terminator.
    for (const char* n = first; *n; n += std::strlen(n) + 1) r.names.emplace_back(n);
  }
  return int32_t(r.names.size());
}

int32_t ZQAL_GetRecorderInfo(int32_t device, const char** name) {
  const auto& names = R().names;
  if (device < 0 || device >= int32_t(names.size())) {
    std::printf("audio_get_recorder_info: device %d not available\n", device);
    return 1;
  }
  if (names[size_t(device)].empty()) {
    std::printf("audio_get_recorder_info: device %d no longer attached\n", device);
    return 1;
  }
  // The pointer is borrowed from the list and dies when the names are read again or cleared.
  if (name) *name = names[size_t(device)].c_str();
  return 0;
}

int32_t ZQAL_StartRecording(int32_t device) {
  Recorders& r = R();
  if (device < 0 || device >= int32_t(r.names.size())) {
    std::printf("audio_start_recording: device %d out of range\n", device);
    return -1;
  }
  const std::string& name = r.names[size_t(device)];
  if (name.empty()) {
    std::printf("audio_start_recording: device %d not available\n", device);
    return -1;
  }
  Recorder* recorder = nullptr;
  for (auto& slot : r.table)
    if (slot && slot->name == name) recorder = slot.get();
  if (!recorder) {
    // A gap is used before the table grows: with slots A, null, C the new recorder gets 1, with A,
    // C it gets 2.
    size_t index = r.table.size();
    for (size_t i = 0; i < r.table.size(); ++i)
      if (!r.table[i]) {
        index = i;
        break;
      }
    const bool appended = index == r.table.size();
    if (appended) r.table.emplace_back();
    auto fresh = std::make_unique<Recorder>();
    fresh->device = alcCaptureOpenDevice(name.c_str(), kCaptureRate, AL_FORMAT_MONO16, kCaptureSamples);
    ZQAL_CheckError("alcCaptureOpenDevice");
    if (!fresh->device) {
      // Only a slot appended for this attempt is taken back; a reused gap is still null.
      if (appended) r.table.pop_back();
      std::printf("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
      return -1;
    }
    fresh->sampleRate = kCaptureRate;
    fresh->format = AL_FORMAT_MONO16;
    fresh->name = name;
    recorder = fresh.get();
    r.table[index] = std::move(fresh);
  } else if (recorder->recording) {
    std::printf("audio_start_recording: device %d already recording\n", device);
    return -1;
  }
  alcCaptureStart(recorder->device);
  ZQAL_CheckError("alcCaptureStart");
  recorder->recording = true;
  for (size_t i = 0; i < r.table.size(); ++i)
    if (r.table[i].get() == recorder) return int32_t(i);
  std::printf("audio_start_recording: error finding recording device\n");
  return -1;
}

int32_t ZQAL_StopRecording(int32_t index) {
  Recorder* recorder = RecorderAt(index);
  if (!recorder || !recorder->recording) {
    std::printf("audio_stop_recording : recorder %d is not currently recording\n", index);
    return -1;
  }
  Close(R().table[size_t(index)]);
  return 0;
}

int32_t ZQAL_RecorderAvailableBytes(int32_t index) {
  Recorder* recorder = RecorderAt(index);
  if (!recorder || !recorder->recording) return 0;
  int32_t samples = 0;
  alcGetIntegerv(recorder->device, ALC_CAPTURE_SAMPLES, 1, &samples);
  // Two bytes per mono 16-bit sample: 100 samples waiting give 200.
  return samples > 0 ? 2 * samples : 0;
}

void ZQAL_RecorderRead(int32_t index, void* destination, int32_t bytes) {
  Recorder* recorder = RecorderAt(index);
  if (!recorder || !destination || bytes < 2) return;
  // An odd last byte is dropped: 7 bytes read 3 samples.
  alcCaptureSamples(recorder->device, destination, bytes / 2);
}

int32_t ZQAL_RecordingCount() {
  int32_t n = 0;
  for (auto& slot : R().table)
    if (slot && slot->recording) ++n;
  return n;
}

void ZQAL_StopAllRecorders() {
  for (auto& slot : R().table)
    if (slot) Close(slot);
  R().table.clear();
  R().names.clear();
  // Must go with the names: if it stayed, the next count would see the same first name, skip the
  // parse and report no devices.
  R().firstName.clear();
}
