/*
 * Records the input state frame by frame into a buffer and plays such a recording back into the
 * same state. StartRecording writes a header with the random generator's state, RecordFrame
 * appends one record per frame, and SaveRecording fills in the frame count, compresses and writes
 * the file. LoadPlayback reverses this and restores the generator, StartPlayback arms the replay,
 * and PlaybackFrame overwrites the input state until the data runs out. VisitFrame defines the
 * record's layout for both directions. InputRecorder_Update drives whichever mode is on.
 */
#include "input/InputRecorder.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "input/IO.h"
#include "library/AsyncRequests.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/ds/CDS_Map.h"
#include "library/file/LoadSave.h"
#include "library/math/Random.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"

namespace {

InputRecorder g_recorder;

constexpr int32_t kGrowBuffer = 1;
constexpr int32_t kSystemEvent = 75;
// Four position and button fields, two wheel flags and three flags for each of five buttons. This
// must agree with what VisitFrame visits, because PlaybackFrame uses it to tell whether a whole
// record is left.
constexpr int32_t kValuesPerDevice = 21;
// Last and current key, three flags per key and the three forced any-key flags.
constexpr int32_t kKeyboardValues = 2 + 3 * kIOKeyCount + 3;
// The end test keeps this many bytes clear of the data's end.
constexpr int32_t kEndMargin = 16;

int32_t RecordedDevices(int32_t flags) {
  // The all-mice flag wins when both mouse flags are set.
  if (flags & kRecordAllMice) return kIOMouseDevices;
  return (flags & kRecordMouse) ? 1 : 0;
}

// Counts values, not bytes; each takes 4 bytes in the recording.
int32_t FrameValues(int32_t flags) {
  return RecordedDevices(flags) * kValuesPerDevice + ((flags & kRecordKeyboard) ? kKeyboardValues : 0);
}

// One frame record's fields in their order; `field` sees each as uint8_t& or int32_t&.
template <typename Field>
void VisitFrame(InputState& s, int32_t flags, Field&& field) {
  // The order of these calls is the file format: moving, adding or dropping a field makes existing
  // recordings read wrongly unless kInputRecordingVersion changes as well.
  const int32_t devices = RecordedDevices(flags);
  for (int d = 0; d < devices; ++d) {
    field(s.deviceX[d]);
    field(s.deviceY[d]);
    field(s.mouseLastButton[d]);
    field(s.mouseButton[d]);
    for (int b = 0; b < kIOMouseButtons; ++b) {
      field(s.mouseDown[d][b]);
      field(s.mouseReleased[d][b]);
      field(s.mousePressed[d][b]);
    }
    field(s.wheelUp[d]);
    field(s.wheelDown[d]);
  }
  if (flags & kRecordKeyboard) {
    field(s.lastKey);
    field(s.currentKey);
    for (int k = 0; k < kIOKeyCount; ++k) {
      field(s.keyDown[k]);
      field(s.keyReleased[k]);
      field(s.keyPressed[k]);
    }
    field(s.anyKeyPressedForced);
    field(s.anyKeyReleasedForced);
    field(s.anyKeyDownForced);
  }
}

void PutInt(std::vector<uint8_t>& out, uint32_t v) {
  // Lowest byte first whatever the host's order: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Bounds-checked little-endian reads over the decompressed recording.
struct Reader {
  const uint8_t* data;
  int32_t size;
  int32_t pos;
  bool Int(uint32_t* v) {
    // Comparing the remaining size avoids the overflow that pos + 4 could have. On failure neither
    // the position nor the output changes.
    if (pos < 0 || size - pos < 4) return false;
    *v = static_cast<uint32_t>(data[pos]) | static_cast<uint32_t>(data[pos + 1]) << 8 |
         static_cast<uint32_t>(data[pos + 2]) << 16 | static_cast<uint32_t>(data[pos + 3]) << 24;
    pos += 4;
    return true;
  }
  bool Text(std::string* out) {
    // The terminator must lie within the data, so an unterminated text fails instead of reading
    // past the end.
    const void* end = pos < size ? std::memchr(data + pos, 0, static_cast<size_t>(size - pos)) : nullptr;
    if (!end) return false;
    const int32_t n = static_cast<int32_t>(static_cast<const uint8_t*>(end) - (data + pos));
    out->assign(reinterpret_cast<const char*>(data + pos), static_cast<size_t>(n));
    pos += n + 1;
    return true;
  }
};

void WriteBytes(IBuffer* b, const std::vector<uint8_t>& bytes) {
  b->WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()), 1);
}

// Takes the index by reference and leaves it at -1, so a second call does nothing.
void FreeBuffer(int32_t& index) {
  if (index >= 0 && Buffer_Get(index)) Buffer_Free(index);
  index = -1;
}

void PostPlaybackStopped() {
  const int32_t map = DsMap_CreateFromPairs(1, "type", 0.0, "ReplayPlaybackStopped");
  Async_PostMapEvent(map, kSystemEvent);
}

}  // namespace

InputRecorder& InputRecorder_Get() { return g_recorder; }

void InputRecorder::StartRecording(int32_t recordFlags) {
  if (playing) return OutputConsole_Printf("Input already playing back, can't record\n");
  if (recording) return OutputConsole_Printf("Input already recording, can't record\n");
  // A buffer is still set after a stop whose save failed; the unsaved recording is kept rather
  // than overwritten.
  if (recordBuffer != -1) return OutputConsole_Printf("Record buffer already set, can't record\n");
  recordBuffer = Buffer_Create(1024, kGrowBuffer, 1);
  recording = true;
  flags = recordFlags;
  frameCount = 0;
  RandomState random;
  // Playback restores this state, so that the game draws the same random numbers as when it was
  // recorded.
  Random_SaveState(&random);
  std::vector<uint8_t> header;
  PutInt(header, static_cast<uint32_t>(kInputRecordingVersion));
  PutInt(header, random.seed);
  PutInt(header, random.index);
  for (uint32_t word : random.state) PutInt(header, word);
  PutInt(header, static_cast<uint32_t>(headerReserved));
  // Remembers where the count goes. It is unknown now, so 0 holds the place until SaveRecording
  // overwrites it.
  frameCountPos = static_cast<int32_t>(header.size());
  PutInt(header, 0);
  PutInt(header, static_cast<uint32_t>(flags));
  // A recording without a name stores a single byte 4 as its text, and LoadPlayback takes that
  // over as the name.
  const std::string text = hasName ? name : std::string("\x04");
  header.insert(header.end(), text.begin(), text.end());
  header.push_back(0);
  WriteBytes(Buffer_Get(recordBuffer), header);
  framesDone = 0;
}

void InputRecorder::RecordFrame() {
  if (!recording) return OutputConsole_Printf("Not recording, can't record frame\n");
  IBuffer* b = recordBuffer >= 0 ? Buffer_Get(recordBuffer) : nullptr;
  if (!b) return OutputConsole_Printf("Unable to find RecordBuffer, can't record frame\n");
  ++frameCount;
  ++framesDone;
  std::vector<uint8_t> record;
  record.reserve(static_cast<size_t>(FrameValues(flags)) * 4);
  // Every field is widened to 4 bytes, so a key flag of one byte in the state takes four in the
  // record.
  VisitFrame(IO_State(), flags, [&](auto& v) { PutInt(record, static_cast<uint32_t>(static_cast<int32_t>(v))); });
  WriteBytes(b, record);
}

void InputRecorder::SaveRecording(const char* fileName) {
  // Recording ends here even if a later step fails; the buffer then stays set, and the save can be
  // tried again.
  recording = false;
  IBuffer* b = recordBuffer >= 0 ? Buffer_Get(recordBuffer) : nullptr;
  if (!b) return OutputConsole_Printf("Unable to find RecordBuffer, can't save recording\n");
  std::vector<uint8_t> count;
  PutInt(count, static_cast<uint32_t>(frameCount));
  // Patches the header's placeholder in place, leaving the rest of the recording as it is.
  if (frameCountPos >= 0 && frameCountPos + 4 <= b->m_usedSize) std::memcpy(b->Data() + frameCountPos, count.data(), 4);
  // Moves to the end so that m_position is the length to compress.
  b->Seek(eSeek_End, 0);
  int32_t size = 0;
  uint8_t* packed = b->Compress(0, b->m_position, &size);
  if (!packed || size == 0) {
    if (packed) MemFree(packed);
    return OutputConsole_Printf("Unable to Compress buffer\n");
  }
  const bool saved = LoadSave_WriteSaveFile(fileName, packed, size);
  MemFree(packed);
  // A recording that could not be written stays, so that it can be saved under another name.
  if (!saved) return OutputConsole_Printf("Unable to save input recording %s\n", fileName ? fileName : "");
  FreeBuffer(recordBuffer);
}

bool InputRecorder::LoadPlayback(const char* fileName) {
  // Whatever was loaded before is gone: a failed load must not replay an older recording.
  FreeBuffer(playBuffer);
  dataSize = 0;
  playing = false;
  int32_t size = 0;
  // A file in the bundle takes precedence over one of the same name in the save area.
  uint8_t* file = LoadSave_ReadBundleFile(fileName, &size);
  if (!file) file = LoadSave_ReadSaveFile(fileName, &size);
  if (!file) {
    OutputConsole_Printf("Unable to load file unable to playback input %s\n", fileName ? fileName : "");
    return false;
  }
  Buffer_Standard packed(file, size, 0, 1, true);
  packed.m_usedSize = size;
  int32_t unpackedSize = 0;
  uint8_t* unpacked = packed.Decompress(&unpackedSize);
  if (!unpacked) {
    OutputConsole_Printf("Unable to decompress input playback %s\n", fileName ? fileName : "");
    return false;
  }
  Reader r{unpacked, unpackedSize, 0};
  uint32_t version = 0;
  // Data too short to hold a version ends here as well and is reported as version 0.
  if (!r.Int(&version) || static_cast<int32_t>(version) != kInputRecordingVersion) {
    OutputConsole_Printf("Version mismatch in input playback %d to %d\n", static_cast<int32_t>(version),
                         kInputRecordingVersion);
    MemFree(unpacked);
    return false;
  }
  RandomState random;
  uint32_t reserved = 0, count = 0, recordedFlags = 0;
  bool ok = r.Int(&random.seed) && r.Int(&random.index);
  for (uint32_t& word : random.state) ok = ok && r.Int(&word);
  std::string recordedName;
  ok = ok && r.Int(&reserved) && r.Int(&count) && r.Int(&recordedFlags) && r.Text(&recordedName);
  // Everything is read into locals first, so a bad header leaves the generator, the flags and the
  // name as they were.
  if (!ok || random.index > 15) {
    OutputConsole_Printf("Unable to read input playback header %s\n", fileName ? fileName : "");
    MemFree(unpacked);
    return false;
  }
  // Applied at load, not in StartPlayback: random numbers drawn between the two calls shift the
  // sequence the replay sees.
  Random_RestoreState(&random);
  frameCount = static_cast<int32_t>(count);
  flags = static_cast<int32_t>(recordedFlags);
  name = recordedName;
  hasName = true;
  // The buffer is built on the unpacked data, so unlike on the failure paths above it is not freed
  // here.
  playBuffer = Buffer_CreateFromData(unpacked, unpackedSize, true, 0, 1);
  IBuffer* b = Buffer_Get(playBuffer);
  // Skips the header; the first frame record starts right after the name's terminator.
  b->m_position = r.pos;
  dataSize = unpackedSize;
  framesDone = 0;
  OutputConsole_Printf("Found input playback of %d frames\n", frameCount);
  return true;
}

// Does not rewind. Once a playback has reached the end, the recording must be loaded again to be
// replayed.
void InputRecorder::StartPlayback() {
  if (playing) return OutputConsole_Printf("Input already playing back\n");
  if (recording) return OutputConsole_Printf("Input already recording, can't playback\n");
  if (playBuffer < 0 || !Buffer_Get(playBuffer))
    return OutputConsole_Printf("Unable to find PlayBuffer, can't playback\n");
  playing = true;
}

void InputRecorder::PlaybackFrame() {
  if (recording) return OutputConsole_Printf("Recording, can't playback frame\n");
  IBuffer* b = playBuffer >= 0 ? Buffer_Get(playBuffer) : nullptr;
  if (!b) return OutputConsole_Printf("Unable to find PlayBuffer, can't playback frame\n");
  // Uses the flags read from the recording, which decide the size and content of its records.
  const int32_t recordSize = FrameValues(flags) * 4;
  const int32_t end = dataSize < b->m_size ? dataSize : b->m_size;
  // A record cut short by the data's end is not played either.
  if (b->m_position >= dataSize - kEndMargin || end - b->m_position < recordSize) {
    OutputConsole_Printf("Ending playback as we have reached the end of the buffer %d\n", dataSize);
    playing = false;
    PostPlaybackStopped();
    return;
  }
  ++framesDone;
  Reader r{b->Data(), end, b->m_position};
  // The size check above guarantees a whole record, so these reads do not run out. The cast
  // narrows each value back to its field's own type.
  VisitFrame(IO_State(), flags, [&](auto& v) {
    uint32_t value = 0;
    r.Int(&value);
    v = static_cast<std::remove_reference_t<decltype(v)>>(static_cast<int32_t>(value));
  });
  b->m_position = r.pos;
  // The window position is not part of a record, so it is taken from device 0 to keep the two in
  // step.
  if (flags & (kRecordMouse | kRecordAllMice)) {
    IO_State().mouseWindowX = IO_State().deviceX[0];
    IO_State().mouseWindowY = IO_State().deviceY[0];
  }
}

void InputRecorder::Reset() {
  // Both buffers must go before the assignment below, which sets fresh members and would lose
  // their indices.
  FreeBuffer(recordBuffer);
  FreeBuffer(playBuffer);
  *this = InputRecorder{};
}

// Does one frame of work per call. The start methods refuse to run while the other mode is on, so
// at most one branch has work to do.
void InputRecorder_Update() {
  if (g_recorder.recording)
    g_recorder.RecordFrame();
  else if (g_recorder.playing)
    g_recorder.PlaybackFrame();
}
