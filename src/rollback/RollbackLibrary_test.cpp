// The rollback library: the checksum, the environment switches and log, the frame keeper's
// ring and the assertion that ends the process.
#include "rollback/RollbackLibrary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "rollback/SessionListener.h"

namespace RollbackLibrary_test {

// Saves a one-byte state holding the frame it was saved in; counts what it frees.
struct CountingListener : SessionListener {
  // SaveState stamps this number into the block, so a test sets it before each save to tell the
  // blocks apart later.
  int32_t frame = 0;
  int32_t loaded = -1;
  std::vector<int32_t> freed;  // the first byte of every freed block
  bool SaveState(uint8_t** state, int32_t* size, uint8_t** ids, int32_t* idsSize) override {
    *state = static_cast<uint8_t*>(std::malloc(1));
    **state = static_cast<uint8_t>(frame);
    *size = 1;
    *ids = nullptr;
    *idsSize = 0;
    return true;
  }
  bool CompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
  // The loaded byte is the frame number stamped at save time, so it proves which slot's block the
  // keeper handed over.
  bool LoadState(const uint8_t* state, int32_t, const uint8_t*, int32_t) override {
    loaded = *state;
    return true;
  }
  bool DecompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
  bool LogState(const char*, const uint8_t*, int32_t) override { return false; }
  bool CompareStates(const uint8_t*, int32_t, const uint8_t*, int32_t) override { return false; }
  uint8_t* AllocateBuffer(int32_t size) override { return static_cast<uint8_t*>(std::malloc(size_t(size))); }
  // The byte has to be read before the block is freed. Blocks come from malloc in SaveState, so
  // free is their match.
  void FreeBuffer(uint8_t* block) override {
    freed.push_back(*block);
    std::free(block);
  }
  bool AdvanceFrame() override { return true; }
  bool OnEvent(const SessionEvent&) override { return true; }
  bool PlayersReady() override { return true; }
};

// Saves frames 0 to `last` through the keeper.
void SaveUpTo(Sync* sync, CountingListener* listener, int32_t last) {
  // IncrementFrame moves to the next frame and saves it in the same call, so the listener needs
  // the coming number beforehand. With `last` 21 there is one direct save and 21 increments, 22
  // saves in all.
  listener->frame = 0;
  sync->SaveCurrentFrame();
  while (sync->FrameCount() < last) {
    listener->frame = sync->FrameCount() + 1;
    sync->IncrementFrame();
  }
}

// "<seconds>.<milliseconds> : " and then the message.
bool Prefixed(const std::string& line, const std::string& message) {
  // The line must be longer than the message, so a line without a prefix fails. For "12.345 :
  // shown 2\n" the tail is compared as text and the leading "12.345 : " goes to the pattern.
  return line.size() > message.size() && line.compare(line.size() - message.size(), message.size(), message) == 0 &&
         std::regex_match(line.substr(0, line.size() - message.size()), std::regex("[0-9]+\\.[0-9]{3} : "));
}

uint32_t Sum(const std::vector<uint8_t>& bytes) {
  return Rollback_Checksum(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Sets or unsets a variable for one scope.
class Env {
 public:
  // Only the pointer is kept, so the name must outlive the object; the callers pass literals. A
  // null value makes sure the variable is absent, whatever the shell had set.
  Env(const char* name, const char* value) : m_name(name) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  // The variable is removed, not put back to what it was before the scope.
  ~Env() { unsetenv(m_name); }
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

 private:
  const char* m_name;
};

}  // namespace RollbackLibrary_test

using RollbackLibrary_test::CountingListener;
using RollbackLibrary_test::Env;
using RollbackLibrary_test::Prefixed;
using RollbackLibrary_test::SaveUpTo;
using RollbackLibrary_test::Sum;

// No bytes and two zero bytes give the same sum, so the checksum alone does not tell them apart.
TEST(RollbackLibrary, ChecksumsOfKnownInputs) {
  const struct {
    std::vector<uint8_t> bytes;
    uint32_t sum;
  } cases[] = {
      {{}, 0xFFFFFFFFu},
      {{'a', 'b', 'c'}, 0xC52562C4u},
      {{0, 0}, 0xFFFFFFFFu},
      {{0x01}, 0x00000001u},  // the odd byte is added unfolded and the sums wrap
  };
  for (const auto& c : cases) EXPECT_EQ(Sum(c.bytes), c.sum) << c.bytes.size() << " bytes";
  // Past one block of 360 words the sums fold between blocks: every byte still counts.
  std::vector<uint8_t> long_(2000, 0x5A);
  // 2000 bytes are 1000 words, in blocks of 360, 360 and 280. Byte 1500 lies in word 750, in the
  // third block, so the change has to show after two folds.
  const uint32_t before = Sum(long_);
  long_[1500] ^= 1;
  EXPECT_NE(Sum(long_), before);
}

TEST(RollbackLibrary, EnvironmentSwitches) {
  const struct {
    const char* value;
    bool on;
  } cases[] = {{nullptr, false}, {"", false}, {"1", true}, {"0", false}, {"12abc", true},
               {"TRUE", true},   {"true", true}, {"yes", false}, {"-3", true}};
  // Each pass has its own Env, so a value never leaks into the next case.
  for (const auto& c : cases) {
    Env env("kf_rollback_test_flag", c.value);
    EXPECT_EQ(Rollback_EnvFlag("kf_rollback_test_flag"), c.on) << (c.value ? c.value : "(unset)");
  }
}

TEST(RollbackLibrary, TheLogIsOffUnlessAskedAndGoesToStandardOutputOrItsFile) {
  {
    Env log("ggpo_log", nullptr);
    // The log decides once whether it is on and keeps that decision, so each block restarts it
    // after setting its variables; otherwise the previous answer would still hold.
    RollbackLog_Restart();
    testing::internal::CaptureStdout();
    RollbackLog("hidden %d\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  {
    Env log("ggpo_log", "TRUE"), file("ggpo_log_file", "yes");  // "yes" is no switch
    RollbackLog_Restart();
    testing::internal::CaptureStdout();
    RollbackLog("shown %d\n", 2);
    EXPECT_TRUE(Prefixed(testing::internal::GetCapturedStdout(), "shown 2\n"));
  }
  {
    Env log("ggpo_log", "1"), file("ggpo_log_file", "1");
    const std::filesystem::path before = std::filesystem::current_path();
    // The process id in the name keeps test processes running side by side out of each other's
    // directory.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kf_rblog_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The log opens its file by a bare name, so the working directory decides where it lands.
    std::filesystem::current_path(dir);
    RollbackLog_Restart();
    testing::internal::CaptureStdout();
    RollbackLog("filed %d\n", 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    RollbackLog_Restart();  // closes the file
    std::ifstream in(dir / ("log-" + std::to_string(getpid()) + ".log"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(Prefixed(text.str(), "filed 3\n")) << text.str();
    // The working directory is put back before the temporary one is removed, so the process is not
    // left standing in a deleted directory.
    std::filesystem::current_path(before);
    std::filesystem::remove_all(dir);
  }
  // The variables are gone by now, so the next use of the log in this process decides afresh from
  // a clean environment.
  RollbackLog_Restart();
}

TEST(RollbackLibrary, TheRingReusesASlotAfter22FramesGivingItsBlocksBackFirst) {
  CountingListener listener;
  {
    // The inner scope ends the keeper while the listener still lives, because the keeper gives its
    // blocks back through the listener as it is destroyed.
    Sync sync;
    SyncConfig config;
    config.listener = &listener;
    config.predictionFrames = 8;
    sync.Init(config);
    // Frames 0 to 21 fill the 22 slots exactly once, so nothing has had to be freed yet.
    SaveUpTo(&sync, &listener, 21);
    EXPECT_TRUE(listener.freed.empty());
    // 22 modulo 22 is 0, so this save lands in the slot of frame 0.
    listener.frame = 22;
    sync.IncrementFrame();
    EXPECT_EQ(listener.freed, std::vector<int32_t>{0});  // frame 0's block, before frame 22 is saved
    EXPECT_EQ(sync.GetLastSavedFrame().frame, 22);
    EXPECT_EQ(sync.GetLastSavedFrame().checksum, static_cast<int32_t>(Rollback_Checksum(std::vector<uint8_t>{22}.data(), 1)));
    // Slot 5 still holds frame 5, as only slot 0 was reused. Loading also sets the frame count
    // back to 5.
    sync.LoadFrame(5);
    EXPECT_EQ(listener.loaded, 5);
    EXPECT_EQ(sync.FrameCount(), 5);
    // Cleared so that the count below covers only what the destructor frees.
    listener.freed.clear();
  }
  EXPECT_EQ(listener.freed.size(), 22u);  // the keeper's end gives back every slot's block
}

TEST(RollbackLibraryDeathTest, FailedAssertionsEndTheProcessWithAFailingCode) {
  // This style runs the test binary anew for each death test, so the child does not inherit a
  // half-used process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 27 modulo 22 is 5, so the slot asked for frame 5 holds frame 27 and the frame comparison
  // fails. The pattern is matched against standard error.
  EXPECT_EXIT(
      {
        CountingListener listener;
        Sync sync;
        SyncConfig config;
        config.listener = &listener;
        sync.Init(config);
        SaveUpTo(&sync, &listener, 27);
        sync.LoadFrame(5);  // overwritten by frame 27
      },
      testing::ExitedWithCode(kRollbackAssertExitCode), "Assertion: state->frame == frame @ .*RollbackLibrary.cpp:[0-9]+ \\(pid:[0-9]+\\)");
  // Each record size the assertions refuse, with the text each is known by.
  const struct {
    int32_t size;
    const char* text;
  } sizes[] = {
      {0, "Assertion: new_size @ "},
      {31, "Assertion: new_size <= GAMEINPUT_MAX_BYTES \\* GAMEINPUT_MAX_PLAYERS @ "},
  };
  // 0 and 31 lie just outside the accepted range of 1 to 30.
  for (const auto& c : sizes) {
    EXPECT_EXIT(
        {
          GameInput input;
          input.Init(nullptr, c.size);
        },
        testing::ExitedWithCode(kRollbackAssertExitCode), c.text)
        << c.size;
  }
  // An unused slot has frame number 0 by default, so asking for frame 0 agrees with the slot's
  // number; only the check for a held state can refuse it.
  EXPECT_EXIT(
      {
        CountingListener listener;
        Sync sync;
        SyncConfig config;
        config.listener = &listener;
        sync.Init(config);
        sync.LoadFrame(0);  // frame 0 was never saved: its slot holds no state
      },
      testing::ExitedWithCode(kRollbackAssertExitCode), "Assertion: state->state && state->state_size @ .*RollbackLibrary.cpp");
}

TEST(RollbackLibrary, GameInputKeepsItsBytesAndSize) {
  GameInput input;
  const uint8_t bytes[3] = {1, 2, 3};
  // A stale byte beyond the new size shows that Init clears the rest of the record as well as
  // copying three bytes.
  input.bits[10] = 9;
  input.Init(bytes, 3);
  EXPECT_EQ(input.size, 3);
  EXPECT_EQ(input.frame, -1);
  EXPECT_EQ(input.bits[2], 3);
  EXPECT_EQ(input.bits[10], 0);
}
