/*
 * Builds small object trees and checks how classes, event maps, per-event lists, collision pairs
 * and instance walks answer for them. Family fills records and handlers, and its Load call makes
 * the classes and lists that the tests then query through the Object_ and ObjectLists_ functions.
 * These tables are global state, so each test makes its own world first. Instances are added
 * through that world, and queued changes to them are applied by UpdateLists. The last test takes
 * the other road: it writes a data file, loads it and runs real step and alarm passes.
 */
#include "runner/instances/CObjectClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "datafile/GameData.h"
#include "runner/datafile/DataFile.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "script/CompiledCode.h"
#include "script/InstanceDirectory.h"

namespace CObjectClass_test {

using objtest::World;

namespace {

OBJTEST_EVENT(ev_parent_step)
OBJTEST_EVENT(ev_child_step)
OBJTEST_EVENT(ev_parent_draw)
OBJTEST_EVENT(ev_hit)
OBJTEST_EVENT(ev_alarm)

struct Family : World {
  // 0 parent, 1 hole, 2 child of 0, 3 grandchild of 0 (through 2), 4 unrelated, 5 its child.
  Family() {
    Event("ev_parent_step", ev_parent_step);
    Event("ev_child_step", ev_child_step);
    Event("ev_parent_draw", ev_parent_draw);
    Event("ev_hit", ev_hit);
    Event("ev_alarm", ev_alarm);
    EXPECT_TRUE(Prepare());
    ObjectRecord& p = Object(0, "obj_parent");
    p.solid = true;
    p.visible = true;
    p.depth = -7;
    p.sprite = int32_t(0x80000003u);  // top bit alone: cleared
    Object(2, "obj_child", 0);
    Object(3, "obj_grandchild", 2);
    Object(4, "obj_other");
    // The managed flag on this one object is what makes Object_AnyManaged true and gives the tests
    // a collision pair table to query.
    Object(5, "obj_other_child", 4).managed = true;
    On(0, EVENT_STEP, STEP_NORMAL, "ev_parent_step");
    On(0, EVENT_DRAW, 0, "ev_parent_draw");
    On(2, EVENT_STEP, STEP_NORMAL, "ev_child_step");
    // The subtype of a collision event is the index of the object being hit, here 0.
    On(4, EVENT_COLLISION, 0, "ev_hit");  // with the parent: covers 2 and 3
    On(4, EVENT_ALARM, 12, "ev_alarm");
    On(4, EVENT_ALARM, 13, "ev_alarm");  // beyond the listed alarm subtypes
    Load();
  }
};

std::vector<int32_t> ListOf(int32_t type, int32_t subtype) {
  // Starts at 0 and is set by the call; with a count of 0 the range is empty, so the vector is
  // empty too.
  int32_t n = 0;
  const int32_t* items = ObjectLists_Get(type, subtype, &n);
  return std::vector<int32_t>(items, items + n);
}

}  // namespace

TEST(ObjectClass, TableHolesNamesFlagsAndTheInternalObject) {
  Family f;
  // Six records, the hole at 1 included, plus the internal object appended at index 6.
  EXPECT_EQ(Object_Count(), 7);
  EXPECT_FALSE(Object_Exists(1));
  EXPECT_EQ(Object_Find(1), nullptr);
  EXPECT_STREQ(Object_GetName(1), "<undefined>");
  EXPECT_STREQ(Object_GetName(99), "<undefined>");
  EXPECT_EQ(Object_FindByName("obj_grandchild"), 3);
  EXPECT_EQ(Object_FindByName("obj_Grandchild"), -1);
  EXPECT_EQ(Object_InternalIndex(), 6);
  EXPECT_STREQ(Object_GetName(6), "__ZQInternalObject__6");
  // A new object goes at the end of the table, at the old count, and its default name carries that
  // index.
  EXPECT_EQ(Object_Add(), 7);
  EXPECT_STREQ(Object_GetName(7), "__ZQInternalObject__7");

  const CObjectClass* p = Object_Find(0);
  ASSERT_NE(p, nullptr);
  // Persistent is in the mask to show that it stays off. Solid and visible come from the record,
  // and the may-enter-tree bit from the initial flags 0x12: 0x1 | 0x2 | 0x10 = 0x13.
  EXPECT_EQ(p->m_flags & (kObjectSolid | kObjectVisible | kObjectPersistent | kObjectMayEnterTree),
            kObjectSolid | kObjectVisible | kObjectMayEnterTree);
  EXPECT_EQ(p->m_depth, -7);
  EXPECT_EQ(p->m_spriteIndex, 3);
  EXPECT_TRUE(Object_Find(5)->m_flags & kObjectManaged);
  EXPECT_TRUE(Object_AnyManaged());
  EXPECT_EQ(Object_Find(3)->m_pParent, Object_Find(2));
}

TEST(ObjectClass, ChildrenAnswerInheritedEventsButNotAsTheirOwn) {
  Family f;
  const CObjectClass* child = Object_Find(2);
  const CObjectClass* grandchild = Object_Find(3);
  const CObjectClass* parent = Object_Find(0);
  // The child's own Step wins over the parent's; Draw comes from the parent.
  EXPECT_EQ(child->GetEvent(EVENT_STEP, 0)->m_objectIndex, 2);
  // Compares pointers: an inherited entry is the ancestor's CEvent itself, not a copy, so its
  // m_objectIndex still names the defining object.
  EXPECT_EQ(child->GetEvent(EVENT_DRAW, 0), parent->GetEvent(EVENT_DRAW, 0));
  EXPECT_EQ(child->GetOwnEvent(EVENT_DRAW, 0), nullptr);
  EXPECT_TRUE(child->HasEvent(EVENT_DRAW, 0));
  // The nearer ancestor wins.
  EXPECT_EQ(grandchild->GetEvent(EVENT_STEP, 0), child->GetEvent(EVENT_STEP, 0));
  EXPECT_EQ(grandchild->GetOwnEvent(EVENT_STEP, 0), nullptr);
  EXPECT_EQ(parent->GetEvent(EVENT_STEP, 1), nullptr);

  EXPECT_TRUE(grandchild->InheritsFrom(0));
  EXPECT_TRUE(grandchild->InheritsFrom(2));
  EXPECT_FALSE(grandchild->InheritsFrom(3));  // not itself
  EXPECT_FALSE(parent->InheritsFrom(4));
}

TEST(ObjectClass, CollisionWithAParentCoversItsDescendants) {
  Family f;
  const CObjectClass* other = Object_Find(4);
  CEvent* hit = other->GetOwnEvent(EVENT_COLLISION, 0);
  ASSERT_NE(hit, nullptr);
  // Object 4 defined only the key for subtype 0, yet the keys for 2 and 3 lead to the same CEvent.
  // Object 4 does not descend from 0, so its own index finds nothing.
  EXPECT_EQ(other->GetEvent(EVENT_COLLISION, 2), hit);
  EXPECT_EQ(other->GetEvent(EVENT_COLLISION, 3), hit);
  EXPECT_EQ(other->GetEvent(EVENT_COLLISION, 4), nullptr);
  // The child of 4 inherits all of them.
  EXPECT_EQ(Object_Find(5)->GetEvent(EVENT_COLLISION, 3), hit);
  // Both sides take part in collision events; the managed object keeps a pair table.
  EXPECT_TRUE(Object_Find(4)->m_flags & kObjectCollides);
  EXPECT_TRUE(Object_Find(0)->m_flags & kObjectCollides);
  EXPECT_TRUE(ObjectLists_HasColPairTable());
  EXPECT_TRUE(ObjectLists_HasColPair(0, 4));
  // The order of the arguments does not matter: the larger index goes in the high half of the key,
  // so (4, 3) and (3, 4) are one pair.
  EXPECT_TRUE(ObjectLists_HasColPair(4, 3));
  // Neither object is named by the handler: 5 gets it from 4, and 2 is covered as a child of 0.
  EXPECT_TRUE(ObjectLists_HasColPair(5, 2));
  // Being related makes no pair; one side needs a collision handler that covers the other.
  EXPECT_FALSE(ObjectLists_HasColPair(0, 2));
  const int64_t* pairs = ObjectLists_ColPairs();
  std::set<int64_t> keys(pairs, pairs + ObjectLists_ColPairCount());
  EXPECT_EQ(keys.count((int64_t(4) << 32) | 0), 1u);
}

TEST(ObjectClass, PerEventListsHoldEveryAnsweringObjectInOrder) {
  Family f;
  EXPECT_EQ(ListOf(EVENT_STEP, 0), (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(ListOf(EVENT_DRAW, 0), (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(ListOf(EVENT_ALARM, 12), (std::vector<int32_t>{4, 5}));
  // Object 4 does have a handler for alarm 13, but the lists stop short of that subtype, so the
  // answer is empty although GetEvent could still find it.
  EXPECT_TRUE(ListOf(EVENT_ALARM, 13).empty());
  // Collision handlers get no per-event list; they are reached through the pairs instead.
  EXPECT_TRUE(ListOf(EVENT_COLLISION, 0).empty());
  EXPECT_TRUE(ListOf(EVENT_STEP, 1).empty());
  // A type past kEventTypeCount and a negative subtype must both give count 0, not an index
  // outside the lists.
  EXPECT_TRUE(ListOf(99, 0).empty());
  EXPECT_TRUE(ListOf(EVENT_STEP, -1).empty());

  // Clearing an event and rebuilding takes the object out of the list.
  CObjectClass* child = Object_Find(2);
  child->RemoveInheritedEvents();
  EXPECT_EQ(child->GetEvent(EVENT_DRAW, 0), nullptr);
  // The merge has to come before the build, since the build lists 2 under Draw only through the
  // inherited entry in its map.
  child->MergeAncestorEvents();
  EXPECT_NE(child->GetEvent(EVENT_DRAW, 0), nullptr);
  ObjectLists_Build();
  EXPECT_EQ(ListOf(EVENT_DRAW, 0), (std::vector<int32_t>{0, 2, 3}));
}

TEST(ObjectClass, RemovingAnObjectForgetsItsHandlersEverywhere) {
  Family f;
  Object_Remove(0);
  EXPECT_FALSE(Object_Exists(0));
  // The child is cut loose rather than left with a pointer to a deleted parent.
  EXPECT_EQ(Object_Find(2)->m_pParent, nullptr);
  EXPECT_EQ(Object_Find(2)->GetEvent(EVENT_DRAW, 0), nullptr);
  // The grandchild must lose the entry as well. The removed class owned that CEvent, so a pointer
  // left in any descendant's map would dangle.
  EXPECT_EQ(Object_Find(3)->GetEvent(EVENT_DRAW, 0), nullptr);
  // No ObjectLists_Build call stands here: the removal itself brings the lists up to date. Objects
  // 2 and 3 stay because the Step handler they answer with belongs to 2.
  EXPECT_EQ(ListOf(EVENT_STEP, 0), (std::vector<int32_t>{2, 3}));
}

TEST(ObjectClass, InstanceListsFollowTheParentChain) {
  Family f;
  CInstance* a = f.Make(3);
  CInstance* b = f.Make(2);
  CInstance* c = f.Make(0);
  CInstance* d = f.Make(4);
  EXPECT_EQ(Object_Find(3)->m_instances.Count(), 1);
  EXPECT_EQ(Object_Find(0)->m_instances.Count(), 1);
  // The recursive list of 0 holds a, b and c, while its exact list holds only c. The list of 2
  // holds a and b.
  EXPECT_EQ(Object_Find(0)->m_instancesRecursive.Count(), 3);
  EXPECT_EQ(Object_Find(2)->m_instancesRecursive.Count(), 2);
  EXPECT_EQ(Object_Find(4)->m_instancesRecursive.Count(), 1);
  // One call on the exact class takes the instance out of every ancestor's recursive list too, so
  // 0 drops from 3 to 2.
  Object_Find(3)->RemoveInstance(a);
  EXPECT_EQ(Object_Find(0)->m_instancesRecursive.Count(), 2);
  Object_Find(3)->AddInstance(a);
  (void)b, (void)c, (void)d;
}

namespace {
std::vector<int32_t> Walk(int32_t target, ZQObjectBase* self, ZQObjectBase* other, bool deactivated) {
  InstanceIterator it;
  std::vector<int32_t> ids;
  // Next returns the current candidate without moving, so Advance must follow each visit; the
  // first null ends the walk.
  for (it.Begin(target, self, other, deactivated); ZQObjectBase* o = it.Next(); it.Advance())
    ids.push_back(o->m_kind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o)->m_id : -5);
  return ids;
}
}  // namespace

TEST(ObjectClass, InstanceIteratorWalksTargets) {
  Family f;
  CInstance* a = f.Make(0);  // 100001
  CInstance* b = f.Make(3);  // 100002
  f.Make(4);                 // 100003
  CInstance* d = f.Make(2);  // 100004
  EXPECT_EQ(Walk(0, a, b, false), (std::vector<int32_t>{100001, 100002, 100004}));
  EXPECT_EQ(Walk(2, a, b, false), (std::vector<int32_t>{100002, 100004}));
  EXPECT_EQ(Walk(-3, a, b, false), (std::vector<int32_t>{100001, 100002, 100003, 100004}));
  EXPECT_EQ(Walk(-1, a, b, false), (std::vector<int32_t>{100001}));
  EXPECT_EQ(Walk(-2, a, b, false), (std::vector<int32_t>{100002}));
  EXPECT_EQ(Walk(100003, a, b, false), (std::vector<int32_t>{100003}));
  EXPECT_TRUE(Walk(100099, a, b, false).empty());
  EXPECT_TRUE(Walk(-4, a, b, false).empty());
  EXPECT_TRUE(Walk(1, a, b, false).empty());  // the hole

  // A queued object change shows up in the new object's walk; a creation-pending instance
  // too; deactivated ones only when asked.
  d->SetObject(4);
  CInstance* fresh = Instance_Create(0, 0, 5);  // 100005, creation pending
  // Three sources in turn: 100003 is already in the list of 4, 100004 is queued to change to it,
  // and 100005 is pending as an instance of its child 5.
  EXPECT_EQ(Walk(4, a, b, false), (std::vector<int32_t>{100003, 100004, 100005}));
  f.UpdateLists();  // activation first, then the object change
  // Now all three come from the recursive list of 4. The order differs because 100005 was added to
  // it before 100004.
  EXPECT_EQ(Walk(4, a, b, false), (std::vector<int32_t>{100003, 100005, 100004}));
  b->Deactivate();
  // Deactivation is applied here: b leaves the room's active list for the deactivated one, but its
  // class keeps it.
  f.UpdateLists();
  EXPECT_EQ(Walk(-3, a, b, false), (std::vector<int32_t>{100001, 100003, 100004, 100005}));
  // Still in its object's lists: the iterator does not filter by flags.
  EXPECT_EQ(Walk(3, a, b, false), (std::vector<int32_t>{100002}));
  EXPECT_EQ(f.Room().m_deactivated.m_count, 1);
  (void)fresh;

  // The script module sees the same through the directory.
  IInstanceDirectory* dir = Script_GetInstanceDirectory();
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(dir->FindInstance(100004), d);
  EXPECT_EQ(dir->InstanceObjectIndex(d), 4);
  EXPECT_TRUE(dir->ObjectIsA(3, 0));
  EXPECT_FALSE(dir->ObjectIsA(0, 3));
  EXPECT_STREQ(dir->ObjectName(5), "obj_other_child");
}

TEST(ObjectClass, LoadsFromAWrittenObjectChunk) {
  DataFile::GameData g;
  g.header.formatVersion = 17;
  DataFile::ObjectDef parent;
  parent.name = "obj_base";
  parent.solid = true;
  parent.events.push_back({EVENT_STEP, STEP_NORMAL, "ev_parent_step"});
  parent.events.push_back({EVENT_ALARM, 3, "ev_alarm"});
  DataFile::ObjectDef hole;
  hole.present = false;
  DataFile::ObjectDef child;
  child.name = "obj_derived";
  child.parent = 0;
  // The same key as the parent's alarm, with other code, so that the final log shows which handler
  // ran.
  child.events.push_back({EVENT_ALARM, 3, "ev_child_step"});
  g.objects = {parent, hole, child};
  const std::vector<uint8_t> bytes = DataFile::DataFile_Write(g);

  World w;
  // The code table follows the file's code names, as at a real load.
  w.Event("ev_parent_step", ev_parent_step);
  w.Event("ev_child_step", ev_child_step);
  w.Event("ev_alarm", ev_alarm);
  ASSERT_TRUE(w.Prepare());
  DataFile_ClearChunkLoaders();
  DataFile_SetImage(bytes.data(), bytes.size());
  // The game data is loaded only if the header loaded, as && stops at the first failure.
  ASSERT_TRUE(DataFile_LoadHeader() && LoadGameData()) << DataFile_LastError();
  const LoadedGameData& d = DataFile_Game();
  std::vector<CodeLoadEntry> code;
  for (const CodeRecord& c : d.code) code.push_back({c.name, c.byteCode, c.length});
  // Prepare has already made a code table; it is dropped before the one from the file takes its
  // place.
  Code_FreeTable();
  ASSERT_TRUE(Code_LoadTable(code.data(), int32_t(code.size())));
  Object_Init();
  ASSERT_TRUE(Object_Load(d));
  ObjectLists_Build();

  EXPECT_EQ(Object_Count(), 4);
  EXPECT_FALSE(Object_Exists(1));
  EXPECT_STREQ(Object_GetName(2), "obj_derived");
  EXPECT_STREQ(Object_GetName(3), "__ZQInternalObject__3");
  const CObjectClass* derived = Object_Find(2);
  ASSERT_NE(derived, nullptr);
  EXPECT_EQ(derived->m_pParent, Object_Find(0));
  EXPECT_NE(derived->GetEvent(EVENT_STEP, 0), nullptr);
  EXPECT_EQ(derived->GetOwnEvent(EVENT_STEP, 0), nullptr);
  EXPECT_EQ(ListOf(EVENT_STEP, 0), (std::vector<int32_t>{0, 2}));

  CInstance* i = w.Make(2);
  HandleStep(STEP_NORMAL);
  // An alarm set to 1 runs out in the very next HandleAlarm pass.
  i->SetAlarm(3, 1);
  HandleAlarm();
  // Step runs the handler inherited from obj_base, while alarm 3 runs the child's own, so ev_alarm
  // does not appear.
  EXPECT_EQ(objtest::Log(), (std::vector<std::string>{"ev_parent_step:" + std::to_string(i->m_id),
                                                      "ev_child_step:" + std::to_string(i->m_id)}));
  // The world is reset while the loaded data still exists, because the code table was filled from
  // that data's records.
  w.Reset();
  Game_FreeLoadedData();
}

}  // namespace CObjectClass_test
