/*
 * Drives the input playback built-ins the way a script would and checks three things: the live
 * input state, the console lines and the bytes of the saved file. The fixture starts input anew
 * for each test, catches the console output and can unpack or forge recordings on disk. The usual
 * path is to start a recording, feed events, let IO_Update take the frame, save, and then play the
 * file back or look into it. Events fed between two IO_Update calls belong to the later one. The
 * last test covers the raw files named to IO_Init instead.
 */
#include "input/InputRecorder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "input/IO.h"
#include "input/ServiceBuiltins.h"
#include "library/AsyncRequests.h"
#include "library/LibraryTestSupport.h"
#include "library/buffer/IBuffer.h"
#include "library/file/FileTestSupport.h"
#include "library/math/Random.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"

namespace InputRecorder_test {

namespace {

using valuetest::Real;
using valuetest::Text;

// The console hook is a plain function without a context argument, so the running fixture's list
// is reached through this pointer, set in SetUp before the hook is installed.
std::vector<std::string>* g_lines = nullptr;
void RecordLine(const char* text) { g_lines->push_back(text); }

// Bytes ahead of the name: 88. The frame count at 80 and the flags at 84 are the last two values
// of this block, and a recording without a name has two more bytes before its first frame.
constexpr int32_t kHeaderBytes = 4 + 8 + 64 + 12;

// One frame's view of the state, cut down to what Feed touches. The defaulted comparison lets
// whole runs be compared as vectors.
struct Snapshot {
  int32_t x, y, lastKey, currentKey;
  uint8_t keyDown, keyPressed, keyReleased, mouseDown, mousePressed, wheelUp;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take() {
  const InputState& s = IO_State();
  return {s.deviceX[0], s.deviceY[0], s.lastKey, s.currentKey, s.keyDown[65], s.keyPressed[65], s.keyReleased[65],
          s.mouseDown[0][0], s.mousePressed[0][0], s.wheelUp[0]};
}

// What the player does in frame f of the scripted run.
void Feed(int f) {
  if (f == 1) IO_OnKeyDown(65, 0, false);
  if (f == 3) IO_OnKeyUp(65, 0);
  if (f == 2) IO_OnMouseButtonDown(1, 10, 20);
  if (f == 4) IO_OnMouseButtonUp(1, 12, 22);
  if (f == 2) IO_OnWheelUp();
  // The position differs in each frame, so a replay that slips by one frame shows up in the
  // comparison.
  IO_OnMouseMove(5 * f, 7 * f);
}

class InputRecording : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // A static local is initialised once per process, so the built-ins are registered a single
    // time while input is started again for each test.
    static const bool registered = [] {
      Builtins_Register_Services();
      return true;
    }();
    (void)registered;
    g_lines = &m_lines;
    Console_SetLogHook(RecordLine);
    IO_Init(nullptr, "", "");
  }
  void TearDown() override {
    // Input is shut down while the hook still works. The hook must be gone before the fixture is
    // destroyed, because m_lines goes with it.
    IO_Shutdown();
    Async_FreeAll();
    Console_SetLogHook(nullptr);
    BuiltinTest::TearDown();
  }
  bool Logged(const std::string& line) const {
    for (const std::string& l : m_lines)
      if (l.find(line) != std::string::npos) return true;
    return false;
  }
  std::string SavePath(const char* name) const {
    char path[4096];
    LoadSave_SavePath(path, sizeof path, name);
    return path;
  }
  // The saved recording, decompressed.
  std::string Unpacked(const char* name) const {
    std::string packed = filetest::GameFolders::Read(SavePath(name));
    Buffer_Standard b(packed.data(), static_cast<int32_t>(packed.size()), 0, 1, false);
    // The used size is set by hand, since the bytes reach the buffer through its constructor and
    // not through writes. The unpacked block is copied by length, as it holds zero bytes, and then
    // released with MemFree.
    b.m_usedSize = static_cast<int32_t>(packed.size());
    int32_t n = 0;
    uint8_t* bytes = b.Decompress(&n);
    std::string out(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    MemFree(bytes);
    return out;
  }
  static void WritePacked(const std::string& path, const std::string& bytes) {
    // The buffer takes a writable pointer and the argument is const, hence the copy. Packing the
    // bytes like a real recording lets altered contents get past decompression.
    std::string copy = bytes;
    Buffer_Standard b(copy.data(), static_cast<int32_t>(copy.size()), 0, 1, false);
    b.m_usedSize = static_cast<int32_t>(copy.size());
    int32_t n = 0;
    uint8_t* packed = b.Compress(0, b.m_usedSize, &n);
    filetest::GameFolders::Write(path, std::string(reinterpret_cast<const char*>(packed), static_cast<size_t>(n)));
    MemFree(packed);
  }
  static int32_t IntAt(const std::string& s, size_t at) {
    int32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
  }

  filetest::GameFolders m_folders;
  std::vector<std::string> m_lines;
};

TEST_F(InputRecording, ARecordedRunReplaysFrameByFrameWithItsRandomNumbers) {
  Random_SetSeed(1234);
  Call("velq_record_input_playback", {Real(kRecordMouse | kRecordKeyboard)});
  // The first number drawn after recording starts. The file has to carry the generator's state
  // from that moment, so playback must yield this number again.
  const uint32_t draw = Random_Next();
  std::vector<Snapshot> recorded;
  for (int f = 0; f < 6; ++f) {
    Feed(f);
    IO_Update();
    recorded.push_back(Take());
  }
  Call("velq_save_input_playback", {Text("runs/rec.dat")});
  EXPECT_EQ(InputRecorder_Get().recordBuffer, -1);
  EXPECT_FALSE(InputRecorder_Get().recording);

  const std::string bytes = Unpacked("runs/rec.dat");
  // Each frame is 21 mouse and 773 keyboard values of four bytes: 88 + 2 + 6 * 794 * 4 = 19146
  // bytes.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kHeaderBytes + 2 + 6 * (21 + 773) * 4));
  EXPECT_EQ(IntAt(bytes, 0), 20817);
  EXPECT_EQ(IntAt(bytes, 80), 6);  // frame count
  EXPECT_EQ(IntAt(bytes, 84), kRecordMouse | kRecordKeyboard);
  EXPECT_EQ(bytes.substr(88, 2), std::string("\x04\0", 2));  // no name

  // Input starts afresh and the generator gets another seed, so neither leftover state nor the old
  // seed can produce the matches below.
  IO_Shutdown();
  IO_Init(nullptr, "", "");
  Random_SetSeed(99);
  Call("velq_input_playback", {Text("runs/rec.dat")});
  EXPECT_TRUE(Logged("Found input playback of 6 frames"));
  EXPECT_EQ(Random_Next(), draw);
  EXPECT_TRUE(InputRecorder_Get().playing);
  std::vector<Snapshot> played;
  for (int f = 0; f < 6; ++f) {
    IO_Update();  // no window input at all
    played.push_back(Take());
  }
  EXPECT_EQ(played, recorded);
  // Equal runs prove little if nothing happened in them, so this confirms that the key press of
  // frame 1 and the button and wheel of frame 2 were caught.
  EXPECT_TRUE(recorded[1].keyPressed && recorded[2].mousePressed && recorded[2].wheelUp);

  // The frame after the last one ends playback and posts its event once.
  const int32_t before = Async_CountRecords();
  IO_Update();
  IO_Update();
  EXPECT_FALSE(InputRecorder_Get().playing);
  EXPECT_EQ(Async_CountRecords(), before + 1);
  EXPECT_TRUE(Logged("Ending playback as we have reached the end of the buffer"));
}

TEST_F(InputRecording, FlagsChooseWhatEachFrameHolds) {
  // The all-devices row expects 210 values, ten times 21, and not 231: that flag replaces the
  // single mouse instead of adding to it. Its three frames make 90 + 3 * 210 * 4 = 2610 bytes,
  // while flags 0 leaves just the 90 before the frames.
  struct Case {
    int32_t flags;
    int32_t valuesPerFrame;
  } cases[] = {{0, 0}, {kRecordMouse, 21}, {kRecordMouse | kRecordAllMice, 210}, {kRecordKeyboard, 773}};
  for (const Case& c : cases) {
    InputRecorder_Get().Reset();
    Call("velq_record_input_playback", {Real(c.flags)});
    for (int f = 0; f < 3; ++f) IO_Update();
    Call("velq_save_input_playback", {Text("flags.dat")});
    EXPECT_EQ(Unpacked("flags.dat").size(), static_cast<size_t>(kHeaderBytes + 2 + 3 * c.valuesPerFrame * 4))
        << c.flags;
  }
  // Flags 0: empty frames, so playback ends at the first played frame.
  InputRecorder_Get().Reset();
  Call("velq_record_input_playback", {Real(0)});
  IO_Update();
  Call("velq_save_input_playback", {Text("empty.dat")});
  Call("velq_input_playback", {Text("empty.dat")});
  IO_Update();
  EXPECT_FALSE(InputRecorder_Get().playing);
}

TEST_F(InputRecording, KeyboardOnlyPlaybackLeavesTheMouseToTheDevice) {
  IO_Update();  // the first update takes the current state as the pending one
  Call("velq_record_input_playback", {Real(kRecordKeyboard)});
  IO_OnKeyDown(65, 0, false);
  IO_Update();
  IO_Update();
  Call("velq_save_input_playback", {Text("keys.dat")});
  IO_Shutdown();
  IO_Init(nullptr, "", "");
  IO_Update();
  Call("velq_input_playback", {Text("keys.dat")});
  // The played frame holds keyboard values alone, so this live move has to come through while the
  // recording presses key 65 without a key event.
  IO_OnMouseMove(40, 50);
  IO_Update();
  EXPECT_EQ(IO_State().deviceX[0], 40);
  EXPECT_EQ(IO_State().deviceY[0], 50);
  EXPECT_TRUE(IO_KeyDown(65));
  EXPECT_TRUE(IO_KeyPressed(65));
}

TEST_F(InputRecording, RecordingsThatCannotBeReadDoNotStartPlayback) {
  // A good recording first, so a failed load cannot fall back on it.
  Call("velq_record_input_playback", {Real(kRecordKeyboard)});
  IO_OnKeyDown(65, 0, false);
  IO_Update();
  Call("velq_save_input_playback", {Text("good.dat")});
  std::string old = Unpacked("good.dat");
  // The version is the first four bytes, low byte first: 0x5150 is 20816. The rest stays intact,
  // so the version is the sole reason to refuse. The explicit length keeps the zero bytes, at
  // which a plain literal would end.
  old.replace(0, 4, std::string("\x50\x51\0\0", 4));  // 20816
  WritePacked(SavePath("old.dat"), old);
  filetest::GameFolders::Write(SavePath("junk.dat"), "not a recording");
  // The right version, 0x5151 or 20817, but 8 bytes where the header needs 88.
  WritePacked(SavePath("short.dat"), std::string("\x51\x51\0\0\1\0\0\0", 8));

  struct Case {
    const char* file;
    const char* message;
  } cases[] = {{"old.dat", "Version mismatch in input playback 20816 to 20817"},
               {"missing.dat", "Unable to load file unable to playback input missing.dat"},
               {"junk.dat", "Unable to decompress input playback junk.dat"},
               {"short.dat", "Unable to read input playback header short.dat"}};
  for (const Case& c : cases) {
    // A good playback is running before each bad file, so the test also shows that a failed load
    // ends what was playing.
    Call("velq_input_playback", {Text("good.dat")});
    ASSERT_TRUE(InputRecorder_Get().playing);
    m_lines.clear();
    // Seeding twice with the same value peeks at the next number without using it up. It comes
    // after good.dat is loaded, since that load sets the generator itself.
    Random_SetSeed(5);
    const uint32_t next = Random_Next();
    Random_SetSeed(5);
    Call("velq_input_playback", {Text(c.file)});
    EXPECT_TRUE(Logged(c.message)) << c.file;
    EXPECT_FALSE(InputRecorder_Get().playing) << c.file;
    EXPECT_EQ(Random_Next(), next) << c.file;  // the generator is left alone
    // The one frame of good.dat holds key 65 down, so if it were still playing, this update would
    // press the key again after the clearing.
    IO_ClearKeyboard();
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(65)) << c.file;
  }
}

TEST_F(InputRecording, RefusalsLeaveTheRecorderAsItWas) {
  Call("velq_record_input_playback", {Real(kRecordKeyboard)});
  Call("velq_record_input_playback", {Real(kRecordMouse)});
  EXPECT_TRUE(Logged("Input already recording, can't record"));
  EXPECT_EQ(InputRecorder_Get().flags, kRecordKeyboard);
  Call("velq_input_playback", {Text("nothing.dat")});
  EXPECT_TRUE(Logged("Input already recording, can't playback"));
  Call("velq_save_input_playback", {Text("a.dat")});
  // The first save gave up the record buffer, so a second one has nothing to write.
  Call("velq_save_input_playback", {Text("b.dat")});
  EXPECT_TRUE(Logged("Unable to find RecordBuffer, can't save recording"));
  Call("velq_input_playback", {Text("a.dat")});
  Call("velq_record_input_playback", {Real(0)});
  EXPECT_TRUE(Logged("Input already playing back, can't record"));
  EXPECT_FALSE(InputRecorder_Get().recording);
}

TEST_F(InputRecording, ARecordingThatCannotBeWrittenIsKept) {
  Call("velq_record_input_playback", {Real(kRecordKeyboard)});
  IO_Update();
  // The folder makes the write fail. The buffer must survive that, so that the script can save
  // under another name and still get its one frame.
  std::filesystem::create_directories(SavePath("taken.dat"));  // a folder where the file should go
  Call("velq_save_input_playback", {Text("taken.dat")});
  EXPECT_TRUE(Logged("Unable to save input recording taken.dat"));
  EXPECT_NE(InputRecorder_Get().recordBuffer, -1);
  Call("velq_save_input_playback", {Text("other.dat")});
  EXPECT_EQ(InputRecorder_Get().recordBuffer, -1);
  EXPECT_EQ(IntAt(Unpacked("other.dat"), 80), 1);
}

TEST_F(InputRecording, RawFilesHoldWholeFramesAndPlaybackWins) {
  const std::string raw = m_folders.root + "/raw.bin";
  IO_Shutdown();
  IO_Init(nullptr, raw.c_str(), "");
  for (int f = 0; f < 3; ++f) {
    Feed(f);
    IO_Update();
  }
  IO_Shutdown();
  EXPECT_EQ(filetest::GameFolders::Read(raw).size(), kIORecordingHeaderSize + 3 * kIOFrameSize);
  // Naming the same file for both must not truncate the recording being played.
  IO_Init(nullptr, raw.c_str(), raw.c_str());
  IO_Update();
  IO_Update();
  // The first update plays frame 0 at x 0, the second plays frame 1, where Feed moved to 5 * 1.
  EXPECT_EQ(IO_State().deviceX[0], 5);
  IO_Shutdown();
  EXPECT_EQ(filetest::GameFolders::Read(raw).size(), kIORecordingHeaderSize + 3 * kIOFrameSize);
  // TearDown shuts input down again, so it is started once more to keep the calls paired.
  IO_Init(nullptr, "", "");
}

}  // namespace

}  // namespace InputRecorder_test
