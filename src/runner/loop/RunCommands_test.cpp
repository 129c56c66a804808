/*
 * Tests instance destruction, the refusal of a room change during game end, and the debugger
 * message a restart queues. The fixture's two objects have events that write to a shared log, so
 * the order of events is compared as a list of strings. The pending room, game header and debugger
 * outlive a test, so the tests that touch them put them back.
 */
#include "runner/loop/RunCommands.h"

#include "runner/instances/ObjectsWorldTestSupport.h"
#include "script/Debugger.h"
#include "script/DebuggerInternal.h"

using namespace objtest;

namespace {

OBJTEST_EVENT(rc_destroy)
OBJTEST_EVENT(rc_cleanup)
// Destroys itself again from inside its Destroy event.
void rc_destroy_again(CInstance* self, CInstance*) {
  Log().push_back("destroy_again:" + std::to_string(self->m_id));
  Instance_Destroy(self);
}

// Object 0 only logs its events; object 1 calls Instance_Destroy again from its Destroy event,
// which exercises the kInstDestroying guard.
struct Commands : ::testing::Test, World {
  Commands() {
    Event("rc_destroy", rc_destroy);
    Event("rc_cleanup", rc_cleanup);
    Event("rc_destroy_again", rc_destroy_again);
    EXPECT_TRUE(Prepare());
    Object(0, "obj_a");
    On(0, EVENT_DESTROY, 0, "rc_destroy");
    On(0, EVENT_CLEANUP, 0, "rc_cleanup");
    Object(1, "obj_b");
    On(1, EVENT_DESTROY, 0, "rc_destroy_again");
    On(1, EVENT_CLEANUP, 0, "rc_cleanup");
    Load();
  }
};

}  // namespace

TEST_F(Commands, DestroyRunsDestroyThenCleanUpOnceAndTheListUpdateRemovesIt) {
  CInstance* a = Make(0);
  CInstance* b = Make(1);
  const std::string ida = std::to_string(a->m_id), idb = std::to_string(b->m_id);
  // The counter runs on across tests, so only the difference is checked: four calls, one of them
  // nested, must count two instances.
  const int32_t before = Instance_DestroyedCount();
  Instance_Destroy(a);
  Instance_Destroy(a);  // already begun: nothing
  Instance_Destroy(b);
  EXPECT_EQ(Log(), (std::vector<std::string>{"rc_destroy:" + ida, "rc_cleanup:" + ida,
                                             "destroy_again:" + idb, "rc_cleanup:" + idb}));
  EXPECT_EQ(Instance_DestroyedCount() - before, 2);
  EXPECT_TRUE(a->m_instFlags & kInstDestroyed);
  EXPECT_EQ(Room().m_active.m_count, 2);  // still listed until the housekeeping pass
  Room().RemoveDestroyedInstances();
  EXPECT_EQ(Room().m_active.m_count, 0);
}

TEST_F(Commands, RoomChangeDuringGameEndIsRefused) {
  Game_SetPendingRoom(-100);
  Room_Goto(0);
  EXPECT_EQ(Game_PendingRoom(), -100);
  // Lifts the end request, so the restart is tested with nothing pending.
  Game_SetPendingRoom(-1);
  Game_Restart();
  EXPECT_EQ(Game_PendingRoom(), -200);
  Game_SetPendingRoom(-1);
}

// A restart asked for by the game tells a connected debugger, unless the data is older or the
// game was built without debugging.
TEST(GameRestart, QueuesTheDebuggerMessageUnderTheNewerRulesWithDebuggingOn) {
  ASSERT_TRUE(Debug_CreateServer("127.0.0.1", 0, false, false));
  Debug_SetNewerDataFormat(true);
  struct Case {
    uint32_t majorVersion;
    uint8_t debugDisabled;
    bool told;
  };
  // The second and third cases each break one of the two conditions: old data, then debugging
  // disabled.
  const Case cases[] = {{2, 0, true}, {1, 0, false}, {2, 1, false}};
  GameHeaderRecord& header = DataFile_MutableGame().header;
  const GameHeaderRecord saved = header;
  for (const Case& c : cases) {
    // Packs both fields into one number: version 2 with debugging disabled shows as 21.
    SCOPED_TRACE(c.majorVersion * 10 + c.debugDisabled);
    // Emptied for each case, so the size checked below counts this restart alone.
    debugger::S().messages.clear();
    header.majorVersion = c.majorVersion;
    header.debugDisabled = c.debugDisabled;
    Game_Restart();
    EXPECT_EQ(Game_PendingRoom(), -200);
    ASSERT_EQ(debugger::S().messages.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_EQ(debugger::S().messages[0].kind, 2);
      EXPECT_EQ(debugger::S().messages[0].text, "Game restarted");
    }
    Game_SetPendingRoom(-1);
  }
  header = saved;
  Debug_DestroyServer();
}
