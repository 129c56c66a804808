#pragma once
// The -record and -playback file: a header that says how the run was made (game speed,
// random seed, clock), then one record per frame of the input state and the first pads.
// Shared with the tool that writes recordings from text, so it needs nothing but IO.h.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "input/IO.h"

constexpr uint32_t kIORecordingVersion = 1;
constexpr size_t kIORecordingHeaderSize = 32;
constexpr int kIOPadSlots = 4;
constexpr int kIOPadButtons = 16;
constexpr int kIOPadAxes = 4;
// connected, three bytes kept 0, then the button and axis values as float32.
constexpr size_t kIOPadFrameSize = 4 + 4 * (kIOPadButtons + kIOPadAxes);
constexpr size_t kIOFrameSize = kIORawFrameSize + kIOPadSlots * kIOPadFrameSize;

struct IORecordingHeader {
  double gameSpeed = 60;  // frames per second of the recorded run
  uint32_t randomSeed = 0;  // what randomise() gave and gives again
  bool fixedClock = false;
};

struct IOPadFrame {
  uint8_t connected = 0;
  float buttons[kIOPadButtons] = {};
  float axes[kIOPadAxes] = {};
};

void IORecording_EncodeHeader(const IORecordingHeader& header, uint8_t out[kIORecordingHeaderSize]);
// Reads the header of an open file and checks that whole frames follow; leaves the file at
// the first frame. Empty on success, else why the file cannot be played, in a few words.
std::string IORecording_ReadHeader(std::FILE* file, IORecordingHeader* header, long* frames);
// The same for a named file (it is only read).
std::string IORecording_CheckFile(const char* path, IORecordingHeader* header, long* frames);

// Clears what lasts one frame (pressed, released, the wheel), as every input update first does.
void IOState_ClearFrameFlags(InputState& state);
// One typed UTF-16 unit into a keyboard text of `length` code points, as a window's character
// makes it: a backspace takes the last one away, other control characters add nothing, the two
// halves of a character beyond the BMP make one (`high` keeps a first half until its second),
// and a full text restarts with only the newest.
void IOText_AddUnit(uint32_t text[kIOTextCapacity + 1], int32_t& length, uint16_t& high, int32_t unit);

void IORecording_EncodeFrame(const InputState& state, const IOPadFrame pads[kIOPadSlots], uint8_t out[kIOFrameSize]);
// Fills the recorded fields of `state` (and what follows from them) and the pads.
void IORecording_DecodeFrame(const uint8_t in[kIOFrameSize], InputState& state, IOPadFrame pads[kIOPadSlots]);
