// The session handle and the two local backends, driven by a small fake game.
#include "rollback/RollbackBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rollback/SessionListener.h"

namespace RollbackBackend_test {

// A game whose whole state is one 32-bit number that each frame adds the inputs to. With
// `noise` the replay of a frame adds one more: it is not deterministic.
struct FakeGame : SessionListener {
  RollbackSession* session = nullptr;
  int32_t value = 0;
  bool noise = false;
  // Set only around the listener's AdvanceFrame, so RunFrame can tell a replay from a live frame.
  bool replaying = false;
  int32_t players = 2, inputSize = 1;
  std::vector<int32_t> events;
  std::vector<std::vector<uint8_t>> inputsSeen;  // per frame run, every player's bytes
  std::vector<std::string> logged;
  int32_t compared = 0, freed = 0;

  // One frame of the game, used for the live run and the replay alike: fetch the inputs, apply
  // them, advance the session.
  void RunFrame() {
    std::vector<uint8_t> bytes(size_t(players * inputSize));
    // Starts at -1 so that the check for 0 proves the backend wrote it.
    int32_t flags = -1;
    EXPECT_EQ(RollbackSession_SynchronizeInput(session, bytes.data(), int32_t(bytes.size()), &flags), kRollbackOk);
    EXPECT_EQ(flags, 0);
    inputsSeen.push_back(bytes);
    for (uint8_t b : bytes) value += b;
    if (noise && replaying) value += 1;
    RollbackSession_AdvanceFrame(session);
  }
  // Uses malloc because FreeBuffer releases the blocks with free. At least one byte is requested,
  // since malloc(0) may return null.
  static uint8_t* Copy(const void* p, size_t n) {
    auto* b = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    std::memcpy(b, p, n);
    return b;
  }
  // Hands out a fresh copy, as the session keeps it and returns it later through FreeBuffer. There
  // are no ids to save.
  bool SaveState(uint8_t** state, int32_t* size, uint8_t** ids, int32_t* idsSize) override {
    *state = Copy(&value, 4);
    *size = 4;
    *ids = nullptr;
    *idsSize = 0;
    return true;
  }
  bool CompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
  bool LoadState(const uint8_t* state, int32_t, const uint8_t*, int32_t) override {
    std::memcpy(&value, state, 4);
    return true;
  }
  bool DecompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
  bool LogState(const char* name, const uint8_t*, int32_t) override {
    logged.push_back(name);
    return false;
  }
  // Counts the call, then returns false through the comma operator.
  bool CompareStates(const uint8_t*, int32_t, const uint8_t*, int32_t) override { return ++compared, false; }
  uint8_t* AllocateBuffer(int32_t size) override { return static_cast<uint8_t*>(std::malloc(size_t(size))); }
  void FreeBuffer(uint8_t* block) override {
    ++freed;
    std::free(block);
  }
  // Called by the sync test from inside its own AdvanceFrame. RunFrame then enters the session
  // again, and that inner call returns early.
  bool AdvanceFrame() override {
    replaying = true;
    RunFrame();
    replaying = false;
    return true;
  }
  bool OnEvent(const SessionEvent& e) override {
    events.push_back(e.code);
    return true;
  }
  bool PlayersReady() override { return true; }
};

struct RollbackBackends : ::testing::Test {
  FakeGame game;  // outlives the session, whose backend gives its blocks back to it
  RollbackSession session;
  RollbackBackends() {
    RollbackSession_Init(&session);
    game.session = &session;
  }
  void StartSyncTest(int32_t players, bool manual = false, bool prefs = false) {
    // RunFrame sizes its buffer from game.players, so this must match the count the backend gets.
    // The input size of 1 matches the game's default.
    game.players = players;
    RollbackSession_StartSyncTest(&session, &game, "game", players, 1, manual, prefs);
  }
  // One live frame: the local input, then the frame.
  void LiveFrame(uint8_t local) {
    // The first Idle makes the session run; without it the input below would be refused, and that
    // result is not checked here.
    RollbackSession_Idle(&session);
    RollbackSession_AddLocalInput(&session, 0, &local, 1);
    game.RunFrame();
  }
};

}  // namespace RollbackBackend_test

using RollbackBackend_test::FakeGame;
using RollbackBackend_test::RollbackBackends;

TEST(RollbackSessionHandle, WithoutABackendEveryOperationAnswersNoSession) {
  RollbackSession s;
  RollbackSession_Init(&s);
  uint8_t bytes[4] = {};
  int32_t handle = 0, flags = 0;
  // Covers a handle without a backend and, in the last entry, a null handle. ConfirmedFrame is
  // checked apart because it answers -1.
  const int32_t answers[] = {
      RollbackSession_Idle(&s),
      RollbackSession_AddPlayer(&s, {0, 1}, &handle),
      RollbackSession_AddLocalInput(&s, 0, bytes, 1),
      RollbackSession_SynchronizeInput(&s, bytes, 4, &flags),
      RollbackSession_AdvanceFrame(&s),
      RollbackSession_SetFrameDelay(&s, 2),
      RollbackSession_SetExtraLatency(&s, 2),
      RollbackSession_SetPlayerPrefs(&s, bytes, 1),
      RollbackSession_SetPlayerPrefsFor(&s, bytes, 1, 0),
      RollbackSession_SyncOnFrame(&s, 0),
      RollbackSession_SetRandomInput(&s, true),
      RollbackSession_StartGame(&s),
      RollbackSession_Idle(nullptr),
  };
  for (int32_t a : answers) EXPECT_EQ(a, kRollbackNoSession);
  EXPECT_EQ(RollbackSession_ConfirmedFrame(&s), -1);
}

TEST_F(RollbackBackends, StartingASecondBackendEndsTheFirst) {
  StartSyncTest(2);
  LiveFrame(0);  // the sync test now keeps saved frames
  // Only the difference counts, since blocks may already have been freed during the frame above.
  const int32_t freedBefore = game.freed;
  RollbackSession_StartSinglePlayer(&session, &game, false, false);
  EXPECT_GT(game.freed, freedBefore);  // the sync test's keeper gave its blocks back
  EXPECT_EQ(RollbackSession_ConfirmedFrame(&session), -1);  // a new single-player backend
}

TEST_F(RollbackBackends, SinglePlayerRunsFromTheFirstIdleAndCombinesInput) {
  RollbackSession_StartSinglePlayer(&session, &game, false, false);
  int32_t handle = -1;
  // The braces hold type and number: number 2 is refused, while type 0 with number 1 is accepted.
  EXPECT_EQ(RollbackSession_AddPlayer(&session, {1, 2}, &handle), kRollbackPlayerOutOfRange);
  EXPECT_EQ(RollbackSession_AddPlayer(&session, {0, 1}, &handle), kRollbackOk);
  EXPECT_EQ(handle, 0);
  const uint8_t a = 0x01, b = 0x04;
  // Input before the first Idle is refused and not kept, so it plays no part in the 0x05 below.
  EXPECT_EQ(RollbackSession_AddLocalInput(&session, 0, &a, 1), kRollbackNotRunning);
  EXPECT_EQ(RollbackSession_Idle(&session), kRollbackOk);
  EXPECT_EQ(RollbackSession_Idle(&session), kRollbackOk);
  EXPECT_EQ(game.events, std::vector<int32_t>{1003});  // once
  EXPECT_EQ(RollbackSession_AddLocalInput(&session, 0, &a, 1), kRollbackOk);
  EXPECT_EQ(RollbackSession_AddLocalInput(&session, 0, &b, 1), kRollbackOk);
  uint8_t out = 0;
  EXPECT_EQ(RollbackSession_SynchronizeInput(&session, &out, 1, nullptr), kRollbackOk);
  // 0x01 | 0x04: both inputs of the frame are in the one record.
  EXPECT_EQ(out, 0x05);
  // Synchronizing alone confirms nothing; the frame counts once it has been advanced.
  EXPECT_EQ(RollbackSession_ConfirmedFrame(&session), -1);
  RollbackSession_AdvanceFrame(&session);
  EXPECT_EQ(RollbackSession_ConfirmedFrame(&session), 0);
  RollbackSession_SynchronizeInput(&session, &out, 1, nullptr);
  EXPECT_EQ(out, 0);  // the frame's input is used up
  EXPECT_EQ(RollbackSession_SetRandomInput(&session, true), kRollbackUnsupported);
  EXPECT_EQ(RollbackSession_SyncOnFrame(&session, 0), kRollbackOk);
  // A record holds 30 bytes.
  const std::vector<uint8_t> big(31, 1);
  EXPECT_EQ(RollbackSession_AddLocalInput(&session, 0, big.data(), 31), kRollbackInvalidRequest);
}

// Goes through the whole start order for both backends: Idle stays silent, StartGame is refused
// until preferences are set, and the next Idle after it sends 1003.
TEST_F(RollbackBackends, ManualStartAndPreferencesHoldTheStart) {
  const struct {
    bool sync;
  } kinds[] = {{false}, {true}};
  for (const auto& kind : kinds) {
    game.events.clear();
    if (kind.sync) StartSyncTest(2, true, true);
    else RollbackSession_StartSinglePlayer(&session, &game, true, true);
    RollbackSession_Idle(&session);
    EXPECT_TRUE(game.events.empty());
    EXPECT_EQ(RollbackSession_StartGame(&session), kRollbackInvalidRequest);  // no preferences yet
    const std::vector<uint8_t> prefs(801, 7);
    // 801 bytes is one over the limit and 800 is just allowed. The refused call sends no event, so
    // a single 1014 follows.
    EXPECT_EQ(RollbackSession_SetPlayerPrefs(&session, prefs.data(), 801), kRollbackPrefsTooLarge);
    EXPECT_EQ(RollbackSession_SetPlayerPrefs(&session, prefs.data(), 800), kRollbackOk);
    EXPECT_EQ(game.events, std::vector<int32_t>{1014});
    EXPECT_EQ(RollbackSession_StartGame(&session), kRollbackOk);
    RollbackSession_Idle(&session);
    EXPECT_EQ(game.events, (std::vector<int32_t>{1014, 1003}));
    EXPECT_EQ(RollbackSession_SetPlayerPrefs(&session, prefs.data(), 10), kRollbackInvalidRequest);  // running
    // The sync test takes preferences per player and refuses them because it is running; the
    // single player inherits the unsupported answer.
    EXPECT_EQ(RollbackSession_SetPlayerPrefsFor(&session, prefs.data(), 10, 1),
              kind.sync ? kRollbackInvalidRequest : kRollbackUnsupported);
  }
  // Without preferences in use they are refused.
  RollbackSession_StartSinglePlayer(&session, &game, false, false);
  // A null pointer with size 0 would pass the size checks, so the refusal comes from preferences
  // not being in use.
  EXPECT_EQ(RollbackSession_SetPlayerPrefs(&session, nullptr, 0), kRollbackInvalidRequest);
}

TEST_F(RollbackBackends, SyncTestPlayersAndItsConfirmedFrame) {
  StartSyncTest(3);
  int32_t handle = -1;
  // Numbers 0 and 4 lie just outside the range 1 to 3.
  EXPECT_EQ(RollbackSession_AddPlayer(&session, {0, 0}, &handle), kRollbackPlayerOutOfRange);
  EXPECT_EQ(RollbackSession_AddPlayer(&session, {1, 4}, &handle), kRollbackPlayerOutOfRange);
  EXPECT_EQ(RollbackSession_AddPlayer(&session, {1, 3}, &handle), kRollbackOk);
  EXPECT_EQ(handle, 2);
  // No frame has run, so 0 - 1 is raised to 0.
  EXPECT_EQ(RollbackSession_ConfirmedFrame(&session), 0);
  LiveFrame(0);
  LiveFrame(0);
  // Two frames give a count of 2, and the last completed one is 1.
  EXPECT_EQ(RollbackSession_ConfirmedFrame(&session), 1);
  // The input of every player must fit where it goes.
  uint8_t small[2];
  // Three players of one byte each need 3 bytes, so a room of 2 is refused.
  EXPECT_EQ(RollbackSession_SynchronizeInput(&session, small, 2, nullptr), kRollbackInvalidRequest);
}

TEST_F(RollbackBackends, SyncTestReplaysEveryFrameWithTheSameInputs) {
  StartSyncTest(2);
  testing::internal::CaptureStderr();
  for (int f = 0; f < 5; ++f) LiveFrame(uint8_t(f + 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // deterministic: nothing to say
  // The first frame is not replayed; every later one runs live and then replayed.
  ASSERT_EQ(game.inputsSeen.size(), 9u);
  // Entry 0 is the first frame; then come pairs of live run and replay: 1 and 2, 3 and 4, up to 7
  // and 8. For k = 3 the local input is 3 / 2 + 2 = 3, as given in the third frame.
  for (size_t k = 1; k < game.inputsSeen.size(); k += 2) {
    EXPECT_EQ(game.inputsSeen[k], game.inputsSeen[k + 1]) << "frame run " << k;
    EXPECT_EQ(game.inputsSeen[k][0], uint8_t(k / 2 + 2));  // player 0: the local input
  }
  EXPECT_TRUE(game.logged.empty());
}

TEST_F(RollbackBackends, SyncTestReportsTheFirstFrameThatDiffers) {
  // With one player there is no random input, so the noise alone makes the replay differ.
  StartSyncTest(1);
  game.noise = true;
  testing::internal::CaptureStderr();
  // This frame is not replayed and reports nothing, so the first message is about frame 2.
  LiveFrame(0);
  LiveFrame(0);
  const std::string err = testing::internal::GetCapturedStderr();
  // The replayed checksum comes first and the saved one second. The live value is 0 and the
  // replay's is 1, which in little-endian bytes is 01 00 00 00.
  EXPECT_EQ(err, "Checksum for frame 2 does not match saved (" +
                     std::to_string(int32_t(Rollback_Checksum(reinterpret_cast<const uint8_t*>("\x01\0\0\0"), 4))) +
                     " != " + std::to_string(int32_t(Rollback_Checksum(reinterpret_cast<const uint8_t*>("\0\0\0\0"), 4))) +
                     ")\n");
  EXPECT_EQ(game.logged, (std::vector<std::string>{"state-original.log", "state-rollback.log"}));
  EXPECT_EQ(game.compared, 1);
}

TEST_F(RollbackBackends, SyncTestRandomInputOfOtherPlayersChangesLiveAndNotInTheReplay) {
  StartSyncTest(2);
  // A fixed seed makes the random bytes the same on every run with a given C library.
  std::srand(1);
  for (int f = 0; f < 6; ++f) LiveFrame(9);
  bool changed = false;
  // Odd entries are live runs. Each is compared with its replay at k + 1 and with the next live
  // run at k + 2; the bound keeps k + 2 inside the list.
  for (size_t k = 1; k + 2 < game.inputsSeen.size(); k += 2) {
    EXPECT_EQ(game.inputsSeen[k], game.inputsSeen[k + 1]);
    changed = changed || game.inputsSeen[k][1] != game.inputsSeen[k + 2][1];
  }
  EXPECT_TRUE(changed);
  RollbackSession_SetRandomInput(&session, false);
  game.inputsSeen.clear();
  LiveFrame(9);
  // With random input off nothing fills player 1's record, and it was cleared when the last frame
  // advanced.
  EXPECT_EQ(game.inputsSeen[0][1], 0);
}

TEST_F(RollbackBackends, SyncOnFrameSkipsTheReplayOfTheNextFrame) {
  StartSyncTest(1);
  // Any replay would now differ and print a message, so an empty stderr shows that none took
  // place.
  game.noise = true;
  LiveFrame(0);
  // The count is 1 here, so m_syncFrame becomes 1 and the frame begun at 1 is skipped.
  RollbackSession_SyncOnFrame(&session, 0);  // a room change at this frame
  testing::internal::CaptureStderr();
  LiveFrame(0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // One run for each live frame; with a replay of the second there would be 3.
  EXPECT_EQ(game.inputsSeen.size(), 2u);  // not replayed
}
