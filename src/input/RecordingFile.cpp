/*
 * Turns input frames and the header before them into fixed-size byte records and back. One field
 * list serves both directions, which keeps the encoder and the decoder in the same order. Header
 * numbers are written low byte first on any host, while frame fields are copied as they lie in
 * memory. Reading the header leaves the file at its first frame, from where blocks of kIOFrameSize
 * bytes can be decoded one after another.
 */
#include "input/RecordingFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

constexpr uint8_t kMagic[8] = {'K', 'F', 'I', 'N', 'P', 'U', 'T', 0x1A};

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v = 0;
  // The cast comes before the shift, because a byte promoted to int and shifted by 24 could reach
  // the sign bit.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}
// Stores the bits of the double, low word first: 60.0 is 0x404E000000000000, so the first word is
// 0 and the second 0x404E0000.
void PutF64(uint8_t* p, double d) {
  uint64_t v;
  std::memcpy(&v, &d, sizeof v);
  PutU32(p, static_cast<uint32_t>(v));
  PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}
double GetF64(const uint8_t* p) {
  const uint64_t v = ReadU32(p) | (static_cast<uint64_t>(ReadU32(p + 4)) << 32);
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

// The recorded part of the input state, in its order; a frame record starts with these
// bytes back to back.
template <class State, class Field>
void ForEachRecordedField(State& s, Field&& field) {
  // State is const InputState when encoding and plain InputState when decoding. Order and sizes
  // here are the file layout: the sizes must add up to kIORawFrameSize, or the pads land in the
  // wrong place and the record no longer fits kIOFrameSize.
  field(&s.lastChar, sizeof s.lastChar);
  field(s.keyboardString, sizeof s.keyboardString);
  field(&s.lastKey, sizeof s.lastKey);
  field(&s.currentKey, sizeof s.currentKey);
  field(s.keyDown, sizeof s.keyDown);
  field(s.keyReleased, sizeof s.keyReleased);
  field(s.keyPressed, sizeof s.keyPressed);
  field(s.mouseLastButton, sizeof s.mouseLastButton);
  field(s.mouseButton, sizeof s.mouseButton);
  field(s.mouseDown, sizeof s.mouseDown);
  field(s.mouseReleased, sizeof s.mouseReleased);
  field(s.mousePressed, sizeof s.mousePressed);
  field(s.wheelUp, sizeof s.wheelUp);
  field(s.wheelDown, sizeof s.wheelDown);
  field(s.cursorScreenPos, sizeof s.cursorScreenPos);
  field(&s.mouseWindowX, sizeof s.mouseWindowX);
  field(&s.mouseWindowY, sizeof s.mouseWindowY);
}

template <class Pad, class Field>
void ForEachPadField(Pad& pad, Field&& field) {
  // 64 bytes of buttons and 16 of axes; with the four lead bytes that makes the 84 of
  // kIOPadFrameSize.
  field(pad.buttons, sizeof pad.buttons);
  field(pad.axes, sizeof pad.axes);
}

}  // namespace

void IORecording_EncodeHeader(const IORecordingHeader& header, uint8_t out[kIORecordingHeaderSize]) {
  std::memset(out, 0, kIORecordingHeaderSize);
  std::memcpy(out, kMagic, sizeof kMagic);
  PutU32(out + 8, kIORecordingVersion);
  PutU32(out + 12, static_cast<uint32_t>(kIOFrameSize));
  PutF64(out + 16, header.gameSpeed);
  PutU32(out + 24, header.randomSeed);
  PutU32(out + 28, header.fixedClock ? 1u : 0u);
}

std::string IORecording_ReadHeader(std::FILE* file, IORecordingHeader* header, long* frames) {
  uint8_t bytes[kIORecordingHeaderSize];
  const size_t got = std::fread(bytes, 1, sizeof bytes, file);
  // The magic is judged before the length, so a short foreign file is called foreign, and only one
  // with the right first 8 bytes but fewer than 32 is called cut short.
  if (got < sizeof kMagic || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return "it is not an input recording";
  if (got < sizeof bytes) return "its header is cut short";
  const uint32_t version = ReadU32(bytes + 8);
  if (version != kIORecordingVersion)
    return "it is version " + std::to_string(version) + ", this runner plays version " +
           std::to_string(kIORecordingVersion);
  if (ReadU32(bytes + 12) != kIOFrameSize) return "its frame records are not " + std::to_string(kIOFrameSize) + " bytes";
  const double speed = GetF64(bytes + 16);
  if (!std::isfinite(speed) || speed <= 0 || speed > 10000) return "its game speed is not a number of frames per second";
  const uint32_t clock = ReadU32(bytes + 28);
  if (clock > 1) return "its clock mode " + std::to_string(clock) + " is unknown";
  const long start = std::ftell(file);
  if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) return "it cannot be read";
  const long end = std::ftell(file);
  if (end < start || std::fseek(file, start, SEEK_SET) != 0) return "it cannot be read";
  const long body = end - start;
  // Two whole frames and a few bytes more are reported as frame 3 cut short. An empty body passes
  // with 0 frames.
  if (body % static_cast<long>(kIOFrameSize) != 0)
    return "it is truncated: frame " + std::to_string(body / static_cast<long>(kIOFrameSize) + 1) + " is cut short";
  // Both results are optional and are written after the last check, so a refused file leaves them
  // untouched.
  if (header) *header = {speed, ReadU32(bytes + 24), clock == 1};
  if (frames) *frames = body / static_cast<long>(kIOFrameSize);
  return "";
}

std::string IORecording_CheckFile(const char* path, IORecordingHeader* header, long* frames) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return std::string("it cannot be opened: ") + std::strerror(errno);
  std::string why = IORecording_ReadHeader(f, header, frames);
  std::fclose(f);
  return why;
}

// The keyDown and mouseDown arrays are left alone, since a held key or button outlasts the frame.
void IOState_ClearFrameFlags(InputState& s) {
  std::memset(s.keyPressed, 0, sizeof s.keyPressed);
  std::memset(s.keyReleased, 0, sizeof s.keyReleased);
  std::memset(s.mousePressed, 0, sizeof s.mousePressed);
  std::memset(s.mouseReleased, 0, sizeof s.mouseReleased);
  std::memset(s.wheelUp, 0, sizeof s.wheelUp);
  std::memset(s.wheelDown, 0, sizeof s.wheelDown);
}

void IOText_AddUnit(uint32_t text[kIOTextCapacity + 1], int32_t& length, uint16_t& high, int32_t unit) {
  uint32_t ch = static_cast<uint32_t>(unit) & 0xFFFFu;
  if (ch >= 0xD800 && ch < 0xDC00) {
    high = static_cast<uint16_t>(ch);
    return;
  }
  if (ch >= 0xDC00 && ch < 0xE000) {
    if (!high) return;
    // The halves 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
    ch = 0x10000u + ((high - 0xD800u) << 10) + (ch - 0xDC00u);
  }
  high = 0;
  if (length >= kIOTextCapacity - 1) length = 0;
  if (ch == 8) {
    if (length > 0) --length;
  } else if (ch >= 32) {
    text[length++] = ch;
  }
  text[length] = 0;
}

void IORecording_EncodeFrame(const InputState& state, const IOPadFrame pads[kIOPadSlots], uint8_t out[kIOFrameSize]) {
  size_t at = 0;
  auto put = [&](const void* p, size_t n) {
    std::memcpy(out + at, p, n);
    at += n;
  };
  ForEachRecordedField(state, put);
  for (int i = 0; i < kIOPadSlots; ++i) {
    // Any non-zero connected becomes 1 and the padding is written as 0, so the lead bytes depend
    // on nothing else.
    const uint8_t lead[4] = {pads[i].connected ? uint8_t{1} : uint8_t{0}, 0, 0, 0};
    put(lead, sizeof lead);
    ForEachPadField(pads[i], put);
  }
}

void IORecording_DecodeFrame(const uint8_t in[kIOFrameSize], InputState& s, IOPadFrame pads[kIOPadSlots]) {
  size_t at = 0;
  auto get = [&](void* p, size_t n) {
    std::memcpy(p, in + at, n);
    at += n;
  };
  ForEachRecordedField(s, get);
  for (int i = 0; i < kIOPadSlots; ++i) {
    pads[i].connected = in[at] != 0;
    at += 4;
    ForEachPadField(pads[i], get);
  }
  // The text comes from a file and may lack its ending zero, without which the loop below would
  // run past the array. The length is not recorded, so it is counted again.
  s.keyboardString[kIOTextCapacity] = 0;
  int32_t length = 0;
  while (s.keyboardString[length]) ++length;
  s.keyboardStringLength = length;
  // Device positions are not in the record: device 0 takes the window position and the other
  // devices keep theirs.
  s.deviceX[0] = s.mouseWindowX;
  s.deviceY[0] = s.mouseWindowY;
}
