// The session listener: what each session event does, prints and delivers as the Rollback Event.
#include "rollback/RollbackSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rollback/RollbackBackend.h"
#include "rollback/RollbackInput.h"
#include "os/Timing.h"
#include "runner/instances/CObjectClass.h"
#include "runner/loop/GameStep.h"
#include "runner/loop/MainLoop.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "runtime/ArgGet.h"
#include "runtime/objects/ZQObject.h"
#include "runtime/values/ValueTestSupport.h"
#include "runner/ManagedRollback.h"

namespace RollbackSession_test {

// Logs the Rollback Event with the code it sees.
void OnRollbackEvent(CInstance* self, CInstance*) {
  // The entry ends in the receiving instance's id, so a test can tell both which code was current
  // and who got the event.
  objtest::Log().push_back("rollback:" + std::to_string(Rollback_State().eventId) + ":" + std::to_string(self->m_id));
}
OBJTEST_EVENT(ss_destroy)

class ListenerWorld : public objtest::World {
 public:
  // Handlers are registered by name before Prepare, then the object and its event bindings are set
  // between Prepare and Load. The session state is cleared last, so a test begins with default
  // fields and no session handle whatever ran before it.
  ListenerWorld() {
    Event("ss_rollback", OnRollbackEvent);
    Event("ss_destroy", ss_destroy);
    EXPECT_TRUE(Prepare());
    Object(0, "obj_player").managed = true;
    On(0, 7, 78, "ss_rollback");
    On(0, 1, 0, "ss_destroy");
    Load();
    Rollback_State() = RollbackSessionState{};
    Rollback_SetSession(nullptr);
  }
  // The undefined value goes in through Rollback_SetEventParam while the state still holds the
  // last event's struct. Overwriting the state first would lose the reference that this call lets
  // go.
  ~ListenerWorld() {
    RValue none;
    RValue_SetUndefined(&none);
    Rollback_SetEventParam(none);
    Rollback_State() = RollbackSessionState{};
    Rollback_SetResumeTime(0);  // a time-sync event's wait must not hold the next test's frames
    RollbackInput_Free();
  }
  // Delivers the event; the console text it printed.
  static std::string Send(const SessionEvent& e) {
    testing::internal::CaptureStdout();
    // Expecting true here means that unknown codes must count as handled too, as 4242 does in the
    // table below.
    EXPECT_TRUE(Rollback_GetListener()->OnEvent(e));
    return testing::internal::GetCapturedStdout();
  }
  // The meaning of a and b depends on the code: count and total for 1001, the timeout in a for
  // 1006, the recipient in a for 1013 (-1 is everyone), the player total and start frame for 1009.
  // Text too long for the event's array is cut to fit, and bytes is left for the caller to set.
  static SessionEvent Ev(int32_t code, int32_t player = 0, int32_t a = 0, int32_t b = 0, const char* text = "") {
    SessionEvent e;
    e.code = code;
    e.player = player;
    e.a = a;
    e.b = b;
    std::snprintf(e.text, sizeof e.text, "%s", text);
    return e;
  }
  // Gives null when the parameter is not a struct or has no such member. The pointer leads into
  // the current event's struct, so read it before another event replaces that struct.
  static RValue* Param(const char* name) {
    const RValue& p = Rollback_State().eventParam;
    return p.m_kind == VALUE_OBJECT && p.m_pObj ? p.m_pObj->FindSlotByName(name) : nullptr;
  }
  static double ParamReal(const char* name) {
    RValue* v = Param(name);
    // A missing member reads as -12345, which no test expects, so the comparison fails instead of
    // dereferencing null. Only members holding reals can be read this way.
    return v ? v->m_real : -12345;
  }
  const std::vector<std::string>& Errors() { return Harness().Errors(); }
};

}  // namespace RollbackSession_test

using RollbackSession_test::ListenerWorld;

TEST(RollbackListener, EventsPrintTheirLinesAndDeliverTheirParameters) {
  ListenerWorld w;
  CInstance* i = w.Make(0);
  const std::string delivered = "rollback:%:" + std::to_string(i->m_id);
  auto deliveredAs = [&](int code) {
    std::string s = delivered;
    s.replace(s.find('%'), 1, std::to_string(code));
    // One managed instance exists, so the log must hold exactly one entry: code 1000 turns the
    // pattern into "rollback:1000:" and the instance's id.
    return std::vector<std::string>{s};
  };
  // An empty console text means the event must print nothing, and members lists just the
  // parameters to check, not the whole struct. Progress 1 of 4 prints 25%, while 2 of 4 is
  // delivered without a line.
  const struct {
    SessionEvent event;
    const char* console;
    std::vector<std::pair<const char*, double>> members;
  } cases[] = {
      {ListenerWorld::Ev(1000, 2), "Connected to player 2.\n", {{"player_id", 2}}},
      {ListenerWorld::Ev(1001, 2, 1, 4), "Synchronizing with player 2, progress: 25%\n",
       {{"player_id", 2}, {"count", 1}, {"total", 4}}},
      {ListenerWorld::Ev(1001, 2, 2, 4), "", {{"count", 2}}},
      {ListenerWorld::Ev(1001, 2, 1, 0), "", {{"total", 0}}},  // no division by zero
      {ListenerWorld::Ev(1002, 3), "Synchronized with player 3.\n", {{"player_id", 3}}},
      {ListenerWorld::Ev(1006, 1, 500), "Connection to player 1 interrupted, timeout: 500\n", {{"timeout", 500}}},
      {ListenerWorld::Ev(1007, 1), "Connection to player 1 resumed.\n", {{"player_id", 1}}},
      {ListenerWorld::Ev(1008), "Game is full!\n", {}},
      {ListenerWorld::Ev(1010), "Client version unsupported\n", {}},
      {ListenerWorld::Ev(1011, 0, 0, 0, "v9"), "Unsupported protocol version. Error: v9\n", {}},
      {ListenerWorld::Ev(1013, 1, -1, 0, "hi"), "Received chat message from player 1 to everyone: \"hi\".\n",
       {{"from", 1}, {"to", -1}}},
      {ListenerWorld::Ev(1013, 1, 0, 0, "yo"), "Received chat message from player 1 to 0: \"yo\".\n", {{"to", 0}}},
      {ListenerWorld::Ev(1015), "Latency too high, not allowed to join game.\n", {}},
      {ListenerWorld::Ev(4242), "", {}},  // unknown: still delivered
  };
  for (const auto& c : cases) {
    objtest::Log().clear();
    // Set again for each case, because ending events in the table, such as 1008, clear it.
    Rollback_State().running = true;
    EXPECT_EQ(ListenerWorld::Send(c.event), c.console) << c.event.code;
    EXPECT_EQ(objtest::Log(), deliveredAs(c.event.code)) << c.event.code;
    EXPECT_EQ(Rollback_State().eventId, c.event.code);
    for (const auto& [name, value] : c.members) EXPECT_EQ(ListenerWorld::ParamReal(name), value) << c.event.code << name;
  }
  // The last case replaced the chat parameters, so the message is sent again to check its text,
  // which ParamReal cannot read.
  ListenerWorld::Send(ListenerWorld::Ev(1013, 1, 0, 0, "yo"));
  ASSERT_NE(ListenerWorld::Param("message"), nullptr);
  EXPECT_EQ(std::string(ArgGetString(ListenerWorld::Param("message"), 0)), "yo");
  // The ending events end the game.
  for (int code : {1008, 1010, 1011, 1012, 1015}) {
    // Both flags start opposite to the expected result, so each code has to end the game by itself
    // and cannot pass on what the previous one left.
    Rollback_State().running = true;
    Rollback_State().ended = false;
    ListenerWorld::Send(ListenerWorld::Ev(code));
    EXPECT_TRUE(Rollback_State().ended) << code;
    EXPECT_FALSE(Rollback_State().running) << code;
  }
}

// Events handled on a stack left full of an array's bits: each event's struct is made in a
// value of its own, and the array whose bits lay there keeps its count and its owner.
TEST(RollbackListener, AnEventLeavesTheArrayWhoseBitsTheStackHeldAlone) {
  ListenerWorld w;
  w.Make(0);
  valuetest::CStackBait bait;
  ASSERT_NE(bait.Array(), nullptr) << "no page for the bait array";
  SessionListener* listener = Rollback_GetListener();
  for (int code : {1000, 1001, 1013, 4242}) {
    for (int phase : {0, 1}) {
      bait.Reset();
      Rollback_State().running = true;
      const SessionEvent e = ListenerWorld::Ev(code, 1, 1, 2, "hi");
      testing::internal::CaptureStdout();
      // The event is built and the capture started beforehand, since a call made between FillStack
      // and OnEvent could overwrite the bits laid on the stack.
      valuetest::FillStack(bait, phase);  // where the listener's frame will lie
      const bool handled = listener->OnEvent(e);
      testing::internal::GetCapturedStdout();
      EXPECT_TRUE(handled) << code;
      // Releasing the stale bits as if they were a held value would lower this count, and treating
      // them as the destination of a store could give the array an owner.
      EXPECT_EQ(bait.Array()->m_refCount, 1) << code << " phase " << phase;
      EXPECT_EQ(bait.Array()->m_pOwner, nullptr) << code << " phase " << phase;
      EXPECT_EQ(RValue_GetKind(&Rollback_State().eventParam), uint32_t(VALUE_OBJECT)) << code;
    }
  }
  EXPECT_TRUE(w.Errors().empty());
}

TEST(RollbackListener, RunningSetsUpThePlayersWithoutARollbackEvent) {
  ListenerWorld w;
  CInstance* i = w.Make(0);
  i->m_imageIndex = 3;
  RollbackSessionState& s = Rollback_State();
  s.mode = kRollbackSyncTest;
  s.numPlayers = 2;
  s.localPlayer = 0;
  s.currentFrame = 9;
  // A leftover code that must survive: 1003 is not delivered to scripts, so it must not change the
  // event id either.
  s.eventId = 1000;
  objtest::Log().clear();
  EXPECT_EQ(ListenerWorld::Send(ListenerWorld::Ev(1003)), "Game is running! You are player 0.\n");
  EXPECT_TRUE(objtest::Log().empty());
  EXPECT_EQ(s.eventId, 1000);
  // Two players give the keys 0 and 1, each at -1 because no object has been made yet.
  EXPECT_EQ(s.playerObjects, (std::map<int32_t, int32_t>{{0, -1}, {1, -1}}));
  EXPECT_TRUE(s.running);
  // The running event hands the state's current frame to the runner, so the test puts the runner's
  // frame back to 0 afterwards.
  EXPECT_EQ(Run_RollbackFrame(), 9);
  EXPECT_EQ(i->m_imageIndex, 0);
  Run_SetRollbackFrame(0);
}

TEST(RollbackListener, TimeSyncAndGameInfoChangeTheSession) {
  ListenerWorld w;
  w.Make(0);
  FrameTimer saved = Game_SpeedTimer();
  FrameTimer_SetRate(Game_SpeedTimer(), 60);
  // The listener reads the clock itself, so its reading lies between before and after. Waiting 3
  // frames at 60 per second is 3 * 1000000 / 60 = 50000 microseconds.
  const int64_t before = Timing_GetTime();
  objtest::Log().clear();
  ListenerWorld::Send(ListenerWorld::Ev(1005, 0, 3));
  const int64_t after = Timing_GetTime();
  EXPECT_GE(Rollback_ResumeTime(), before + 50000);
  EXPECT_LE(Rollback_ResumeTime(), after + 50000);
  EXPECT_TRUE(objtest::Log().empty());  // no Rollback Event
  Game_SpeedTimer() = saved;

  RollbackSessionState& s = Rollback_State();
  // A start frame of -1 means joining from the beginning: currentFrame stays 0. With 120, the
  // player counts as late and the frame is taken over.
  EXPECT_EQ(ListenerWorld::Send(ListenerWorld::Ev(1009, 1, 2, -1)), "Server says you are player 1 of total 2 players.\n");
  EXPECT_FALSE(s.lateJoined);
  EXPECT_EQ(s.currentFrame, 0);
  EXPECT_TRUE(s.assigned);
  EXPECT_EQ(s.localPlayer, 1);
  EXPECT_EQ(s.numPlayers, 2);
  EXPECT_EQ(ListenerWorld::ParamReal("num_players"), 2);
  ListenerWorld::Send(ListenerWorld::Ev(1009, 1, 2, 120));
  EXPECT_TRUE(s.lateJoined);
  EXPECT_EQ(s.currentFrame, 120);
}

TEST(RollbackListener, DisconnectsPreferencesAndJoins) {
  ListenerWorld w;
  CInstance* p = w.Make(0);
  RollbackSessionState& s = Rollback_State();
  s.playerObjects[1] = p->m_id;
  s.playerInfo[1].status = "JOINED";
  s.playerInfo[3].status = "JOINED";
  objtest::Log().clear();
  EXPECT_EQ(ListenerWorld::Send(ListenerWorld::Ev(1004, 1)), "Disconnected from player 1.\n");
  EXPECT_EQ(objtest::Log().front(), "ss_destroy:" + std::to_string(p->m_id));  // with its Destroy event
  // The entry is erased, not set to -1, which stands for a player who is present but has no
  // object.
  EXPECT_EQ(s.playerObjects.count(1), 0u);
  EXPECT_EQ(s.playerInfo[1].status, "DISCONNECTED");
  // A player without an object: nothing destroyed, the status still set.
  ListenerWorld::Send(ListenerWorld::Ev(1004, 3));
  EXPECT_EQ(s.playerInfo[3].status, "DISCONNECTED");
  EXPECT_EQ(ListenerWorld::ParamReal("player_id"), 3);

  const uint8_t first[1] = {1};
  SessionEvent prefs = ListenerWorld::Ev(1014, 2, 1);
  // For preferences a is the byte count and bytes points at the data, so the array must live until
  // Send returns. The second record is longer, which shows that size and contents are both
  // replaced.
  prefs.bytes = first;
  EXPECT_EQ(ListenerWorld::Send(prefs), "Preferences set for player 2.\n");
  const uint8_t second[2] = {7, 7};
  prefs.a = 2;
  prefs.bytes = second;
  ListenerWorld::Send(prefs);
  EXPECT_EQ(s.playerPrefs[2].size, 2u);  // replaced
  EXPECT_EQ(s.playerPrefs[2].data[0], 7);
  EXPECT_TRUE(s.playerPrefs[2].valid);

  w.Make(0);  // the first one is gone: this one receives the event
  w.Harness().ClearErrors();
  objtest::Log().clear();
  EXPECT_EQ(ListenerWorld::Send(ListenerWorld::Ev(1016, 4)), "Player 4 joined the game.\n");
  // This world adds no "Instances" layer and player_layer is empty, so the lookup for the joining
  // player's object finds nothing and reports it.
  EXPECT_EQ(w.Errors(), std::vector<std::string>{"Could not get the layer to create players. You should pass layer "
                                                 "name to the rollback_define_player function or create Instances "
                                                 "layer."});
  EXPECT_EQ(objtest::Log().size(), 1u);  // still delivered
}

TEST(RollbackListener, PlayersAreReadyWhenRunningOrWhenEveryPlayerHasAnAvatar) {
  ListenerWorld w;
  SessionListener* l = Rollback_GetListener();
  EXPECT_TRUE(l->PlayersReady());  // no players
  Rollback_State().playerObjects[0] = -1;
  EXPECT_FALSE(l->PlayersReady());  // no info
  Rollback_State().playerInfo[0].avatarSprite = -1;
  EXPECT_FALSE(l->PlayersReady());  // no sprite
  // Player 0 still has no sprite, so running alone is what makes the players ready.
  Rollback_State().running = true;
  EXPECT_TRUE(l->PlayersReady());
}

TEST(RollbackListener, TheHandleTakesTheListenersStartEvent) {
  ListenerWorld w;
  w.Make(0);
  RollbackSession session;
  RollbackSession_Init(&session);
  Rollback_SetSession(&session);
  Rollback_State().mode = kRollbackSinglePlayer;
  Rollback_State().numPlayers = 1;
  Rollback_State().localPlayer = 0;
  RollbackSession_StartSinglePlayer(&session, Rollback_GetListener(), false, false);
  testing::internal::CaptureStdout();
  // The capture covers Idle alone, so the running line has to come from there and not from the
  // start call.
  RollbackSession_Idle(&session);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Game is running! You are player 0.\n");
  EXPECT_TRUE(Rollback_State().running);
  // The session is a local that is destroyed before the fixture, whose destructor does not clear
  // the handle.
  Rollback_SetSession(nullptr);
}

TEST(RollbackStepDriver, DeltaTimeAdvancesUnderADriverThatStartsItsFrame) {
  GameClock_SetFixed(true);
  Step_SetDriver([] { Frame_Begin(); });
  // Starting from the present clock makes the first delta exactly one frame: 1000000 / 50 = 20000
  // microseconds. If Frame_Begin did not move the step start on, the second would read 40000.
  Game_SetLastStepStart(GameClock_Now());
  GameClock_AdvanceFrame(50);
  Game_Step();
  EXPECT_EQ(Game_DeltaTime(), 20000);
  GameClock_AdvanceFrame(50);
  Game_Step();
  EXPECT_EQ(Game_DeltaTime(), 20000);
  Step_SetDriver(nullptr);
  GameClock_SetFixed(false);
}

TEST(RollbackListener, CompressedStatesDecompressToTheSameBytes) {
  SessionListener* l = Rollback_GetListener();
  std::vector<uint8_t> state(300);
  // The repeating values 0 to 6 give the compressor something to shrink, which the size check
  // relies on.
  for (size_t k = 0; k < state.size(); ++k) state[k] = uint8_t(k % 7);
  uint8_t* packed = nullptr;
  int32_t packedSize = 0;
  ASSERT_TRUE(l->CompressState(state.data(), int32_t(state.size()), &packed, &packedSize));
  EXPECT_LT(packedSize, int32_t(state.size()));
  uint8_t* unpacked = nullptr;
  int32_t unpackedSize = 0;
  ASSERT_TRUE(l->DecompressState(packed, packedSize, &unpacked, &unpackedSize));
  EXPECT_EQ(std::vector<uint8_t>(unpacked, unpacked + unpackedSize), state);
  // Both buffers were allocated by the listener and go back through its own FreeBuffer. The
  // failing calls below reuse the pointers, and nothing is freed after them.
  l->FreeBuffer(packed);
  l->FreeBuffer(unpacked);
  EXPECT_FALSE(l->CompressState(nullptr, 0, &packed, &packedSize));
  const uint8_t junk[4] = {1, 2, 3, 4};
  EXPECT_FALSE(l->DecompressState(junk, 4, &unpacked, &unpackedSize));
}
