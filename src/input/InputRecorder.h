#pragma once
// The input recorder behind the velq_*_input_playback built-ins: chosen parts of the input
// state go frame by frame into a growing buffer, saved zlib-compressed with the random
// generator's state, and are replayed later so that a run repeats. Main thread only.
#include <cstdint>
#include <string>

constexpr int32_t kInputRecordingVersion = 20817;
// Recording flags: one mouse device, all ten devices (wins over one), the keyboard.
constexpr int32_t kRecordMouse = 1;
constexpr int32_t kRecordAllMice = 2;
constexpr int32_t kRecordKeyboard = 4;

class InputRecorder {
 public:
  void StartRecording(int32_t flags);
  void SaveRecording(const char* fileName);
  // False when the file is missing or is not a recording of this version; nothing stays
  // loaded then, so a following StartPlayback refuses.
  bool LoadPlayback(const char* fileName);
  void StartPlayback();
  void RecordFrame();
  void PlaybackFrame();
  // Frees the buffers and returns to idle (shut-down and tests).
  void Reset();

  std::string name;
  bool hasName = false;
  int32_t headerReserved = 0;
  int32_t recordBuffer = -1;
  int32_t playBuffer = -1;
  int32_t frameCount = 0;
  int32_t frameCountPos = 0;
  int32_t dataSize = 0;
  int32_t flags = 0;
  int32_t framesDone = 0;
  bool playing = false;
  bool recording = false;
};

InputRecorder& InputRecorder_Get();
// IO_Update's step: records this frame, or replaces it with the next recorded one.
void InputRecorder_Update();
