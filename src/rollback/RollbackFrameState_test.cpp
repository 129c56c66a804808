// The frame state: its layout, what a load does to the room's managed instances, and blobs
// that are refused whole.
#include "rollback/RollbackFrameState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "library/math/Random.h"
#include "rollback/RollbackInput.h"
#include "rollback/RollbackSession.h"
#include "rollback/RollbackWorldTestSupport.h"
#include "runner/ManagedRollback.h"
#include "runner/instances/CObjectClass.h"
#include "runner/loop/RunCommands.h"
#include "runtime/values/ValueTestSupport.h"

namespace RollbackFrameState_test {

// Each handler logs its own name and the instance's id, the text that Name() builds for the
// expected entries.
OBJTEST_EVENT(fs_destroy)
OBJTEST_EVENT(fs_cleanup)


// Objects 0 "obj_player" (managed) and 1 "obj_scenery" (not), each logging Destroy and Clean Up.
class StateWorld : public objtest::World {
 public:
  StateWorld() {
    Event("fs_destroy", fs_destroy);
    Event("fs_cleanup", fs_cleanup);
    EXPECT_TRUE(Prepare());
    Object(0, "obj_player").managed = true;
    Object(1, "obj_scenery");
    for (int32_t o : {0, 1}) {
      On(o, 1, 0, "fs_destroy");
      On(o, 12, 0, "fs_cleanup");
    }
    Load();
    // The inputs and the frame counters are global and outlive a world, so each test starts with
    // fresh records for two players and frame 0, and the destructor clears them again.
    RollbackInput_Free();
    RollbackInput_UseDefaultIfEmpty();
    RollbackInput_Allocate(2);
    Rollback_State().currentFrame = 0;
    Run_SetRollbackFrame(0);
  }
  ~StateWorld() {
    RollbackInput_Free();
    Rollback_State().currentFrame = 0;
    Run_SetRollbackFrame(0);
    valuetest::ReleaseTexts();
  }
  struct State {
    rollbacktest::Bytes blob, ids;
  };
  static State Save() {
    State s;
    EXPECT_TRUE(RollbackState_Save(&s.blob, &s.ids));
    return s;
  }
  static bool LoadState(const State& s, bool withIds = true) {
    // Without ids the pointer is null, which selects the load that makes the instances anew; the
    // size passed beside it is then not read.
    return RollbackState_Load(s.blob.data(), int32_t(s.blob.size()), withIds ? s.ids.data() : nullptr,
                              int32_t(s.ids.size()));
  }
  const std::vector<std::string>& Errors() { return Harness().Errors(); }
  static void Set(ZQObjectBase* o, const char* name, const RValue& v) { o->AddValue(name, &v, 0); }
  // Looks the variable up at the time of the call, so a check after a load sees the slot as it is
  // then.
  static RValue* Get(ZQObjectBase* o, const char* name) { return o->FindSlotByName(name); }
  // The managed instances alive in the room, in order.
  std::vector<CInstance*> Managed() { return Rollback_SavedInstances(); }
};

std::string Name(const char* event, const CInstance* i) { return std::string(event) + ":" + std::to_string(i->m_id); }

}  // namespace RollbackFrameState_test

using RollbackFrameState_test::Name;
using RollbackFrameState_test::StateWorld;

TEST(RollbackFrameState, AnEmptyRoomSavesTheHeaderTheInputsAndTheRandomState) {
  StateWorld w;
  w.Make(1);  // not managed: not saved
  // Needs more than 32 bits, so the check of the first eight bytes shows that the frame is saved
  // at full width and low byte first.
  Rollback_State().currentFrame = 0x0102030405;
  const StateWorld::State s = StateWorld::Save();
  const int32_t inputs = RollbackInput_PreviousRecords().Size();
  EXPECT_GT(inputs, 0);
  // Frame, room index, record count, inputs and random state, with no bytes between them. The
  // count at offset 12 must be zero, as must the id list's.
  EXPECT_EQ(s.blob.size(), size_t(8 + 4 + 4 + inputs + 72));
  EXPECT_EQ(rollbacktest::Hex(rollbacktest::Bytes(s.blob.begin(), s.blob.begin() + 8)), "05 04 03 02 01 00 00 00");
  EXPECT_EQ(rollbacktest::Hex(rollbacktest::Bytes(s.blob.begin() + 12, s.blob.begin() + 16)), "00 00 00 00");
  EXPECT_EQ(s.ids, (rollbacktest::Bytes{0, 0, 0, 0}));
}

TEST(RollbackFrameState, ARoundTripGivesTheSameBytes) {
  StateWorld w;
  CInstance* a = w.Make(0, 10, 20);
  CInstance* b = w.Make(0, 30, 40);
  StateWorld::Set(a, "hp", valuetest::Real(3));
  StateWorld::Set(b, "tag", valuetest::Text("crab"));
  Random_SetSeed(77);
  RollbackInput_PreviousRecords().data[0] = 0x5A;
  const StateWorld::State first = StateWorld::Save();

  // Changes each saved part in turn: a built-in field, a number, a text that turns into a number,
  // the generator and an input byte. A part the load missed would show up in the second blob.
  a->m_x = 500;
  StateWorld::Set(a, "hp", valuetest::Real(0));
  StateWorld::Set(b, "tag", valuetest::Real(1));
  Random_Next();
  RollbackInput_PreviousRecords().data[0] = 0;
  ASSERT_TRUE(StateWorld::LoadState(first));
  const StateWorld::State second = StateWorld::Save();
  EXPECT_EQ(rollbacktest::Hex(second.blob), rollbacktest::Hex(first.blob));
  EXPECT_EQ(second.ids, first.ids);
  // Read through the old pointer: the id was found in the room, so the load wrote into the same
  // instance instead of making another.
  EXPECT_EQ(a->m_x, 10);
  // Restoring a listed instance runs neither Destroy nor Clean Up.
  EXPECT_TRUE(objtest::Log().empty());
}

TEST(RollbackFrameState, ALoadDestroysNewerManagedInstancesWithoutDestroyAndMakesMissingOnesAgain) {
  StateWorld w;
  CInstance* kept = w.Make(0, 1, 1);
  CInstance* lost = w.Make(0, 2, 2);
  StateWorld::Set(lost, "hp", valuetest::Real(9));
  CInstance* scenery = w.Make(1);
  Rollback_State().currentFrame = 5;
  const StateWorld::State at5 = StateWorld::Save();

  // Later frames: one saved instance goes, a managed one is made, another is destroyed in a
  // frame the load does not undo.
  Instance_Destroy(lost);
  // Takes `lost` out of the room, so its saved id matches no present instance and the load has to
  // make it again.
  w.Room().RemoveDestroyedInstances();
  CInstance* newer = w.Make(0, 3, 3);
  CInstance* gone = w.Make(0, 4, 4);
  CInstance* unlisted = Instance_Create(5, 5, 0);  // made this frame: not in the room's list yet
  // Marked by hand as destroyed in frame 4. As 4 is not after the loaded frame 5, the load must
  // leave the mark alone.
  gone->m_instFlags |= kInstDestroyDeferred;
  gone->m_deferredDestroyFrame = 4;
  // Drops what destroying `lost` logged, so the entries checked below come from the load.
  objtest::Log().clear();

  ASSERT_TRUE(StateWorld::LoadState(at5));
  // `newer` comes first because the load goes through the room's list before the instances waiting
  // for activation. `gone` has no entry, since it is skipped.
  EXPECT_EQ(objtest::Log(), (std::vector<std::string>{Name("fs_cleanup", newer), Name("fs_cleanup", unlisted)}));
  EXPECT_TRUE(newer->m_instFlags & kInstDestroyed);  // without its Destroy event
  EXPECT_TRUE(unlisted->m_instFlags & kInstDestroyed);
  EXPECT_TRUE(gone->m_instFlags & kInstDestroyDeferred);  // destroyed at or before frame 5: stays so
  EXPECT_FALSE(gone->m_instFlags & kInstDestroyed);
  EXPECT_FALSE(scenery->m_instFlags & kInstDestroyed);
  const std::vector<CInstance*> managed = w.Managed();
  ASSERT_EQ(managed.size(), 2u);
  // The same pointer, restored in place, while the second entry is a new instance in the old one's
  // position.
  EXPECT_EQ(managed[0], kept);
  CInstance* remade = managed[1];
  // The load creates it with an index that names no object, so 0 must have come from the record.
  EXPECT_EQ(remade->m_objectIndex, 0);
  EXPECT_EQ(remade->m_x, 2);
  EXPECT_EQ(StateWorld::Get(remade, "hp")->m_real, 9);
  // The load has to set the run loop's frame as well as the session's.
  EXPECT_EQ(Run_RollbackFrame(), 5);
  // Also proves the order: with the remade instance ahead of `kept`, the records would be swapped.
  EXPECT_EQ(rollbacktest::Hex(StateWorld::Save().blob), rollbacktest::Hex(at5.blob));
}

TEST(RollbackFrameState, WithoutAnIdListEveryManagedInstanceIsMadeAgain) {
  StateWorld w;
  CInstance* a = w.Make(0, 7, 8);
  const StateWorld::State s = StateWorld::Save();
  ASSERT_TRUE(StateWorld::LoadState(s, false));
  const std::vector<CInstance*> managed = w.Managed();
  ASSERT_EQ(managed.size(), 1u);
  // With no id list there is nothing to match against, so even an instance still in the room is
  // replaced by one with a new id.
  EXPECT_NE(managed[0]->m_id, a->m_id);
  EXPECT_EQ(managed[0]->m_x, 7);
  EXPECT_TRUE(objtest::Log().empty());  // removed without events
}

TEST(RollbackFrameState, ABlobThatIsNotAWholeStateIsRefusedAndChangesNothing) {
  StateWorld w;
  CInstance* a = w.Make(0, 10, 10);
  w.Make(0, 20, 20);
  const StateWorld::State good = StateWorld::Save();
  // Moves the room away from the saved state, so a refused load that applied a part of it would be
  // noticed: x back at 10, `newer` gone or the generator changed.
  a->m_x = 99;
  CInstance* newer = w.Make(0, 30, 30);
  Random_SetSeed(3);
  RandomState before;
  Random_SaveState(&before);

  auto truncated = [&](size_t cut) {
    StateWorld::State s = good;
    s.blob.resize(s.blob.size() - cut);
    return s;
  };
  StateWorld::State badCount = good;
  // The low byte of the count turns 2 records into 127, while the id list still names 2, so the
  // comparison of counts refuses it before a record is read.
  badCount.blob[12] = 0x7F;
  StateWorld::State negative = good;
  // The high byte of the count: 0x80000002 is negative as an int32.
  negative.blob[15] = 0x80;
  StateWorld::State longer = good;
  longer.blob.push_back(0);
  StateWorld::State badIds = good;
  // Leaves 11 bytes where a count of 2 needs 4 + 4 * 2 = 12.
  badIds.ids.pop_back();
  StateWorld::State fewerIds = good;
  // A well-formed list of one id, so it passes the length check and fails against the blob's two
  // records.
  fewerIds.ids = {1, 0, 0, 0, fewerIds.ids[4], fewerIds.ids[5], fewerIds.ids[6], fewerIds.ids[7]};
  // The index follows the 16 words, 8 bytes before the end.
  auto randomIndex = [&](uint32_t index) {
    StateWorld::State s = good;
    for (int k = 0; k < 4; ++k) s.blob[s.blob.size() - 8 + size_t(k)] = uint8_t(index >> (8 * k));
    return s;
  };
  StateWorld::State corruptRecord = good;
  corruptRecord.blob[16 + 190] = 0xFF;  // the first record's member count
  corruptRecord.blob[16 + 191] = 0x7F;
  const std::string refused = "Cannot load the rollback state: ";
  const std::string ends = refused + "it does not end with the players' inputs and the random state its records leave room for.";
  const std::string counts = refused + "its id list and its records count different instances.";
  const struct {
    const char* what;
    StateWorld::State state;
    std::string error;  // empty: the record reader's own
  } cases[] = {
      {"header only", truncated(good.blob.size() - 10), refused + "it is shorter than its 16-byte header."},
      {"cut in the records", truncated(100), ""},
      {"cut in the random state", truncated(1), ends},
      {"a huge record count", badCount, counts},
      {"a negative record count", negative, refused + "its instance count is negative."},
      {"a byte too many", longer, ends},
      {"a short id list", badIds, refused + "its instance id list is not a count followed by that many ids."},
      {"an id list of another count", fewerIds, counts},
      {"a corrupt record", corruptRecord, ""},
      {"a random index of 16", randomIndex(16), refused + "its random state's index is not one of its 16 words."},
      {"a random index of 2^32 - 1", randomIndex(0xFFFFFFFFu),
       refused + "its random state's index is not one of its 16 words."},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so the first error is the one this load reported.
    w.Harness().ClearErrors();
    EXPECT_FALSE(StateWorld::LoadState(c.state)) << c.what;
    ASSERT_FALSE(w.Errors().empty()) << c.what;
    if (!c.error.empty()) {
      EXPECT_EQ(w.Errors().front(), c.error) << c.what;
    }
    EXPECT_EQ(a->m_x, 99) << c.what;
    EXPECT_FALSE(newer->m_instFlags & kInstDestroyed) << c.what;
    // The two saved instances and `newer`, none removed or added by the refused load.
    EXPECT_EQ(w.Managed().size(), 3u) << c.what;
    RandomState now;
    Random_SaveState(&now);
    EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0) << c.what;
  }
  w.Harness().ClearErrors();
  // The unchanged blob still loads after the refusals, so they came from the edits and left
  // nothing behind that blocks a load.
  EXPECT_TRUE(StateWorld::LoadState(good));
  EXPECT_EQ(a->m_x, 10);
  // The last word is a valid index, and the call after the load uses it.
  ASSERT_TRUE(StateWorld::LoadState(randomIndex(15)));
  Random_Next();
  RandomState after;
  Random_SaveState(&after);
  EXPECT_LT(after.index, 16u);
}

TEST(RollbackFrameState, TheLogShowsTheSummaryAndEveryByte32ToALine) {
  StateWorld w;
  w.Make(0, 1.5f, 2);
  const StateWorld::State s = StateWorld::Save();
  testing::internal::CaptureStdout();
  RollbackState_Log(s.blob.data(), int32_t(s.blob.size()));
  const std::string out = testing::internal::GetCapturedStdout();
  // The test world's room has index -1, which the header stores as it is. The coordinates show six
  // decimals because the 4 in %4f sets just a minimum width.
  EXPECT_NE(out.find("** state summary **\ncurrent frame: 0, current room: -1\nsize: " +
                     std::to_string(s.blob.size()) + " bytes\n\nnumber of instances: 1\n- obj_player, x: 1.500000, y: "
                     "2.000000\n\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("random state:\n"), std::string::npos);
  // Every byte, 32 to a line, between the rules.
  const size_t hex = out.rfind("\n\n") + 2;
  const std::string bytes = out.substr(hex, out.size() - hex - std::string("\n--------------------------\n").size());
  size_t lines = 0;
  for (char ch : bytes) lines += ch == '\n';
  // A break follows each full 32 bytes: 100 bytes give breaks after 32, 64 and 96, and 99 / 32 is
  // 3.
  EXPECT_EQ(lines, (s.blob.size() - 1) / 32);
  EXPECT_EQ(out.substr(0, 27), "--------------------------\n");
}

TEST(RollbackFrameState, AnErrorThrownWhileSummingUpLeavesNoDetachedInstanceInItsObject) {
  StateWorld w;
  w.Make(0, 1, 1);
  CInstance* b = w.Make(0, 2, 2);
  // Set on the second instance, so the first has been read whole when the error is thrown and both
  // have to be freed.
  StateWorld::Set(b, "v", valuetest::Make(VALUE_VEC3, 0));  // a bare kind word, reported on reading
  const StateWorld::State s = StateWorld::Save();
  // Reading a record adds the detached instance to its object's list, so this count would grow if
  // one were left behind.
  const int32_t listed = Object_Find(0)->m_instances.Count();
  w.Harness().SetErrorsThrow(true);
  testing::internal::CaptureStdout();
  EXPECT_ANY_THROW(Rollback_LogStateSummary(s.blob.data(), int32_t(s.blob.size())));
  // Ends the capture after the throw, so later output is not swallowed.
  testing::internal::GetCapturedStdout();
  w.Harness().SetErrorsThrow(false);
  EXPECT_EQ(Object_Find(0)->m_instances.Count(), listed);
}

TEST(RollbackFrameState, AnInstanceDestroyedAfterTheLoadedFrameComesBackAsItself) {
  StateWorld w;
  CInstance* a = w.Make(0, 6, 6);
  Rollback_State().currentFrame = 3;
  const StateWorld::State at3 = StateWorld::Save();
  Instance_SetDestroyDeferralQuery([](CInstance*) { return true; });
  // The destruction belongs to frame 4, after the saved frame 3, so the load has to undo it.
  Run_SetRollbackFrame(4);
  ASSERT_TRUE(Instance_DeferDestroy(a, true));
  const StateWorld::State waiting = StateWorld::Save();
  EXPECT_EQ(rollbacktest::Hex(rollbacktest::Bytes(waiting.blob.begin() + 12, waiting.blob.begin() + 16)),
            "00 00 00 00");  // not saved while it waits
  // Entries from the deferred destruction are dropped here, so the empty log at the end speaks for
  // the load alone.
  objtest::Log().clear();
  ASSERT_TRUE(StateWorld::LoadState(at3));
  // The id is listed, so the load cancels the waiting destruction and reads the record into the
  // same instance. Both the flag and the queue of waiting destructions must be clear.
  EXPECT_FALSE(a->m_instFlags & (kInstDestroyDeferred | kInstDestroyed));
  EXPECT_EQ(Instance_DeferredDestroyCount(), 0);
  EXPECT_EQ(w.Managed(), std::vector<CInstance*>{a});
  EXPECT_TRUE(objtest::Log().empty());
  // The query is global; left in place it would defer destructions in later tests too.
  Instance_SetDestroyDeferralQuery(nullptr);
}
