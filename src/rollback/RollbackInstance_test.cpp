// The instance record of rollback data: its layout, its round trip and the settling of
// instance references.
#include <gtest/gtest.h>

#include <random>

#include "rollback/RollbackDeserializer.h"
#include "rollback/RollbackSerializer.h"
#include "rollback/RollbackWorldTestSupport.h"
#include "runner/instances/CObjectClass.h"
#include "runtime/values/ValueTestSupport.h"

using rollbacktest::Bytes;
using rollbacktest::Hex;
using rollbacktest::ReadBuffer;
using rollbacktest::World;
using valuetest::Object;
using valuetest::Real;

namespace RollbackInstance_test {

// Writes one instance with a writer of its own and returns the bytes up to the write position; a
// growing buffer may have room beyond it.
Bytes Record(CInstance* instance, const std::vector<CInstance*>& saved = {}) {
  Buffer_Standard buffer(0, eBuffer_Grow, 1);
  RollbackSerializer writer(saved);
  EXPECT_TRUE(writer.WriteInstance(&buffer, instance));
  return Bytes(buffer.Data(), buffer.Data() + buffer.m_position);
}

// Reads one record and settles its references at once, so instances they name must already exist.
// Settling also runs after a refused read. With setObject false the instance keeps its own object.
bool Load(const Bytes& bytes, CInstance* instance, bool setObject = true) {
  ReadBuffer buffer(bytes);
  RollbackDeserializer reader;
  const bool ok = reader.ReadInstance(buffer.Get(), instance, setObject);
  reader.ResolvePendingInstances();
  return ok;
}

// Every field of the record set to a value of its own.
void Fill(CInstance* i) {
  i->m_instFlags |= kInstTimelineRunning;
  i->m_spriteIndex = 3;
  i->m_spriteSeqPos = 1.5f;
  i->m_spriteSeqPrevPos = 1.25f;
  i->m_spriteSeqSpeed = -1;
  i->m_imageIndex = 2;
  i->m_imageSpeed = 0.5f;
  i->m_imageXscale = 2;
  i->m_imageYscale = -3;
  i->m_imageAngle = 45;
  i->m_imageAlpha = 0.75f;
  i->m_imageBlend = 0x123456;
  i->m_maskIndex = 4;
  i->m_depth = -10;
  i->m_x = 10.5f;
  i->m_y = -20.25f;
  i->m_xstart = 1;
  i->m_ystart = 2;
  i->m_xprevious = 3;
  i->m_yprevious = 4;
  i->m_direction = 90;
  i->m_speed = 5;
  i->m_friction = 0.1f;
  i->m_gravityDirection = 180;
  i->m_gravity = 0.2f;
  i->m_hspeed = 6;
  i->m_vspeed = -7;
  i->m_bboxLeft = 11;
  i->m_bboxRight = 12;
  i->m_bboxTop = 13;
  i->m_bboxBottom = 14;
  // Gives -1, 2, 5 and so on, so two alarms that changed places would show.
  for (int a = 0; a < kAlarmCount; ++a) i->m_alarms[a] = a * 3 - 1;
  // PathTimeline() makes the block when the instance has none, and with it the record grows from
  // 194 to 246 bytes.
  InstancePathTimeline* pt = i->PathTimeline();
  pt->pathIndex = 2;
  pt->pathPosition = 0.5f;
  pt->pathPositionPrevious = 0.25f;
  pt->pathSpeed = 3;
  pt->pathScale = 1.5f;
  pt->pathOrientation = 30;
  pt->pathEndAction = 2;
  pt->pathOriginX = 7;
  pt->pathOriginY = 8;
  pt->timelineIndex = 1;
  pt->timelinePrevious = 4;
  pt->timelinePosition = 5;
  pt->timelineSpeed = 2;
  i->m_unnamed16 = 5;
  i->m_lastFrameCount = 6;
}

}  // namespace RollbackInstance_test

using RollbackInstance_test::Fill;
using RollbackInstance_test::Load;
using RollbackInstance_test::Record;

TEST(RollbackInstance, RecordsAre194BytesOr246WithAPathAndTimeline) {
  World w;
  CInstance* i = w.Make(0);
  const Bytes plain = Record(i);
  EXPECT_EQ(plain.size(), 194u);
  // The member count is the last four bytes when there are no variables, after the path block if
  // there is one.
  EXPECT_EQ(Hex(Bytes(plain.end() - 4, plain.end())), "00 00 00 00");  // no members
  // The call alone is enough: a block with nothing set in it is written too, for 52 bytes more.
  i->PathTimeline();
  EXPECT_EQ(Record(i).size(), 246u);
  // Layer and collision-tree bits are the runner's: not saved.
  i->m_instFlags |= kInstLayerManaged | kInstInCollisionTree;
  const Bytes flagged = Record(i);
  EXPECT_EQ(flagged[1] & 0x04, 0);
  EXPECT_EQ(flagged[1] & 0x80, 0);
}

TEST(RollbackInstance, ARestoredInstanceEqualsTheSavedOneFieldByField) {
  World w;
  CInstance* saved = w.Make(1, 5, 5);
  Fill(saved);
  // A box marked out of date is recomputed before writing, and this test wants the values 11 to 14
  // that Fill gave it.
  saved->m_instFlags &= ~kInstBBoxDirty;
  World::Set(saved, "hp", Real(30));
  World::Set(saved, "tag", valuetest::Text("crab"));
  const Bytes bytes = Record(saved);

  // Made with object 0 while the record names object 1, so the two checks after the load show that
  // the object changed, both index and pointer.
  CInstance* restored = w.Make(0);
  ASSERT_TRUE(Load(bytes, restored));
  EXPECT_EQ(restored->m_objectIndex, 1);
  EXPECT_EQ(restored->m_pObject, Object_Find(1));
  EXPECT_EQ(restored->m_instFlags & ~kInstBBoxDirty, saved->m_instFlags & ~kInstBBoxDirty);
  // Written again, the restored instance gives the same record: every field came back. (Its
  // new object marked the box out of date; this test world computes no boxes.)
  restored->m_instFlags &= ~kInstBBoxDirty;
  // Comparing the records covers each saved field without a list of them here, which would have to
  // grow with the record.
  EXPECT_EQ(Hex(Record(restored)), Hex(bytes));
  EXPECT_EQ(World::Get(restored, "hp")->m_real, 30);
  EXPECT_STREQ(World::Get(restored, "tag")->m_pString->Text(), "crab");
}

TEST(RollbackInstance, ReadingFollowsTheObjectAndTheRecordAsTheRulesSay) {
  World w;
  // Persistent in the record, not in its object; visible and solid come from the object.
  CInstance* saved = w.Make(0);
  saved->m_instFlags = (saved->m_instFlags | kInstPersistent) & ~(kInstVisible | kInstSolid);
  saved->m_depth = 99;
  const Bytes bytes = Record(saved);
  CInstance* target = w.Make(0);
  target->m_instFlags |= kInstLayerManaged;
  // Read with set-object on, and the flag set by hand on the target must still be there
  // afterwards.
  ASSERT_TRUE(Load(bytes, target));
  EXPECT_TRUE(target->m_instFlags & kInstPersistent);
  EXPECT_TRUE(target->m_instFlags & kInstLayerManaged);  // layer membership unchanged
  // So is tree membership: a tree entry whose flag went would outlive its instance.
  CInstance* inTree = w.Make(0);
  inTree->m_instFlags |= kInstInCollisionTree;
  ASSERT_TRUE(Load(bytes, inTree, false));
  EXPECT_TRUE(inTree->m_instFlags & kInstInCollisionTree);
  // The flag was set by hand with no entry in the tree behind it, so it is taken off again before
  // the instance is let go.
  inTree->m_instFlags &= ~kInstInCollisionTree;
  EXPECT_EQ(target->m_depth, 99);

  CInstance* solidSaved = w.Make(1);
  // Both flags are off in the record, so finding them on after the load means that they came from
  // object 1.
  solidSaved->m_instFlags &= ~(kInstVisible | kInstSolid);
  CInstance* other = w.Make(0);
  ASSERT_TRUE(Load(Record(solidSaved), other));
  EXPECT_TRUE(other->m_instFlags & kInstSolid);
  EXPECT_TRUE(other->m_instFlags & kInstVisible);

  // Without set-object the object stays; a record without a path leaves the path alone.
  CInstance* keeps = w.Make(1);
  keeps->PathTimeline()->pathIndex = 4;
  // The record of a new instance has no path block, so the index 4 set above must stay as it is.
  ASSERT_TRUE(Load(Record(w.Make(0)), keeps, false));
  EXPECT_EQ(keeps->m_objectIndex, 1);
  ASSERT_NE(keeps->FindPathTimeline(), nullptr);
  EXPECT_EQ(keeps->FindPathTimeline()->pathIndex, 4);
}

TEST(RollbackInstance, AnOutOfDateBoxIsRecomputedBeforeWriting) {
  World w;
  // Gives each instance the same box, 1, 2, 3, 4, whatever its position, so the expected numbers
  // are known.
  Instance_SetBBoxComputer([](CInstance* i) {
    i->m_bboxLeft = 1;
    i->m_bboxTop = 2;
    i->m_bboxRight = 3;
    i->m_bboxBottom = 4;
  });
  CInstance* i = w.Make(0);
  // The stale box: written as it stands, left and right would both come back as -50 and not as 1
  // and 3.
  i->m_bboxLeft = i->m_bboxRight = -50;
  i->MarkBBoxDirty();
  const Bytes bytes = Record(i);
  CInstance* back = w.Make(0);
  ASSERT_TRUE(Load(bytes, back));
  EXPECT_EQ(back->m_bboxLeft, 1);
  EXPECT_EQ(back->m_bboxRight, 3);
  EXPECT_EQ(back->m_bboxTop, 2);
  EXPECT_EQ(back->m_bboxBottom, 4);
}

TEST(RollbackInstance, VariablesThatNameInstancesSettleAfterTheLastRecord) {
  World w;
  CInstance* self = w.Make(0);
  CInstance* later = w.Make(1);
  CInstance* gone = w.Make(1);
  World::Set(self, "me", Object(self));
  World::Set(self, "friend", Object(later));
  World::Set(self, "lost", Object(gone));
  World::Set(self, "list", valuetest::Array(w.Array({})));
  // Pushed into the array already stored on `self`, so the record holds a reference inside a
  // container as well as direct ones.
  valuetest::ArrayPush(World::Get(self, "list")->m_pArray, Object(later));
  const Bytes bytes = Record(self);
  // While reading, `later` and `gone` are not there; `later` is back before the settling.
  Instance_RemoveFromIdMap(later);
  Instance_RemoveFromIdMap(gone);
  // Another instance than `self`, which still exists: a reference to the saved instance itself
  // must come back as the one being read into.
  CInstance* target = w.Make(0);
  World::Set(target, "kept", Real(8));
  ReadBuffer buffer(bytes);
  RollbackDeserializer reader;
  ASSERT_TRUE(reader.ReadInstance(buffer.Get(), target, true));
  // A name not found yet reads as null and waits in the reader until the settling.
  EXPECT_EQ(World::Get(target, "friend")->m_pObj, nullptr);
  // The order is the point here: `later` returns before the settling and is found, `gone` returns
  // after it and stays null.
  Instance_AddToIdMap(later);
  reader.ResolvePendingInstances();
  Instance_AddToIdMap(gone);

  EXPECT_EQ(World::Get(target, "me")->m_pObj, target);
  EXPECT_EQ(World::Get(target, "friend")->m_pObj, later);
  EXPECT_EQ(World::Get(target, "list")->m_pArray->At(0)->m_pObj, later);
  EXPECT_EQ(World::Get(target, "lost")->m_pObj, nullptr);
  EXPECT_EQ(World::Get(target, "kept")->m_real, 8);  // not in the record: survives
  // One error for the one lost reference; the variable and the array element that name `later`
  // settle without a message.
  ASSERT_EQ(w.Errors().size(), 1u);
  EXPECT_EQ(w.Errors()[0], "Couldn't find instance " + std::to_string(gone->m_id) +
                               " of object 1 (obj_b) referenced in rollback data.");
}

TEST(RollbackInstance, ObjectsSharedByTwoRecordsOfAFrameStayShared) {
  World w;
  CInstance* a = w.Make(0);
  CInstance* b = w.Make(0);
  ZQObjectBase* shared = w.Struct();
  World::Set(a, "s", Object(shared));
  World::Set(b, "s", Object(shared));
  Buffer_Standard buffer(0, eBuffer_Grow, 1);
  // One writer serves both records, so the second can refer to the struct that the first has
  // already written. A writer for each would lose the sharing.
  RollbackSerializer writer({a, b});
  ASSERT_TRUE(writer.WriteInstance(&buffer, a));
  ASSERT_TRUE(writer.WriteInstance(&buffer, b));
  const Bytes bytes(buffer.Data(), buffer.Data() + buffer.m_position);

  CInstance* a2 = w.Make(0);
  CInstance* b2 = w.Make(0);
  ReadBuffer in(bytes);
  // One reader for both records too, for the same reason, with the ids of the two instances it
  // will fill.
  RollbackDeserializer reader({a2->m_id, b2->m_id});
  ASSERT_TRUE(reader.ReadInstance(in.Get(), a2, true));
  ASSERT_TRUE(reader.ReadInstance(in.Get(), b2, true));
  reader.ResolvePendingInstances();
  EXPECT_EQ(World::Get(a2, "s")->m_pObj, World::Get(b2, "s")->m_pObj);
  // The two share a new struct and not the one that was saved, so a later change to the original
  // does not reach the restored data.
  EXPECT_NE(World::Get(a2, "s")->m_pObj, shared);
}

TEST(RollbackInstance, ATruncatedOrCorruptRecordChangesNothing) {
  World w;
  CInstance* saved = w.Make(1);
  Fill(saved);
  World::Set(saved, "hp", Real(30));
  // Adds a reference that has to wait for the settling, so the cuts below also cover a reader
  // stopped with one pending.
  World::Set(saved, "friend", Object(w.Make(0)));
  const Bytes bytes = Record(saved);
  CInstance* target = w.Make(0);
  World::Set(target, "hp", Real(1));
  const Bytes before = Record(target);
  // Tries each shorter length, from no bytes to one byte short, so the cut falls inside every
  // field once.
  for (size_t n = 0; n < bytes.size(); ++n) {
    ReadBuffer buffer(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
    RollbackDeserializer reader;
    EXPECT_FALSE(reader.ReadInstance(buffer.Get(), target, true)) << n;
    // After a refusal the settling must not write into the target either, which the comparison
    // below checks.
    reader.ResolvePendingInstances();
    ASSERT_EQ(Hex(Record(target)), Hex(before)) << "cut at " << n;
  }
  // Flipped bytes: the record reads or is refused, without a fault.
  std::mt19937 random(114);
  for (int round = 0; round < 2000; ++round) {
    Bytes flipped = bytes;
    flipped[random() % flipped.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    // A new instance for each round: a flipped record may still read well and leave odd values,
    // and `target` has to stay untouched for the last check.
    CInstance* scratch = w.Make(0);
    Load(flipped, scratch, round % 2 == 0);
  }
  // A negative member count.
  Bytes bad = bytes;
  // The saved instance has a path block, so its count stands at 242, right before the variables.
  // Four bytes of 0xff make it -1.
  const size_t count = 246 - 4;
  bad[count] = bad[count + 1] = bad[count + 2] = bad[count + 3] = 0xff;
  EXPECT_FALSE(Load(bad, target));
  EXPECT_EQ(w.Errors().back(), "Negative count -1 in rollback data (malformed input?).");
  EXPECT_EQ(Hex(Record(target)), Hex(before));
}

TEST(RollbackInstance, AnErrorThrownWhileReadingLeavesTheInstanceAsItWas) {
  World w;
  CInstance* saved = w.Make(1);
  // These fields come before the variables in the record, so the error at `v` is raised late; an
  // unchanged target shows that none of them was put in place early.
  Fill(saved);
  World::Set(saved, "v", valuetest::Make(VALUE_VEC3, 0));  // written as a bare kind word, reported on reading
  const Bytes bytes = Record(saved);
  CInstance* target = w.Make(0);
  const Bytes before = Record(target);
  w.Harness().SetErrorsThrow(true);
  ReadBuffer buffer(bytes);
  RollbackDeserializer reader;
  EXPECT_ANY_THROW(reader.ReadInstance(buffer.Get(), target, true));
  // Turned off before the records are compared, so that from here errors are reported without a
  // throw.
  w.Harness().SetErrorsThrow(false);
  // The read position is back at the start of the record, as if nothing had been read.
  EXPECT_EQ(buffer->m_position, 0);
  EXPECT_EQ(Hex(Record(target)), Hex(before));
  EXPECT_FALSE(reader.ReadInstance(buffer.Get(), target, true));  // the reader of a refused buffer is done
}
