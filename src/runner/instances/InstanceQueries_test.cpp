// Queries over instances and the movement commands built on the place tests.
#include <gtest/gtest.h>

#include "library/ds/CDS_List.h"
#include "library/ds/DS_Registry.h"
#include "runner/collision/CollisionWorldTestSupport.h"
#include "runtime/values/RValue.h"

using coltest::AddSprite;

namespace {

struct Queries : ::testing::Test, coltest::World {
  // 0 parent, 1 child of 0, 2 solid wall, 3 mover, 4 other.
  Queries() {
    const int32_t box = AddSprite(16, 16);
    Obj(0, "parent", box);
    Obj(1, "child", box, false, 0);
    Obj(2, "wall", box, true);
    Obj(3, "mover", AddSprite(8, 8));
    Obj(4, "other", box);
    Load();
  }
};

TEST_F(Queries, RectangleAndLineFindTheSameByTreeAndByListWalk) {
  std::vector<CInstance*> made;
  for (int k = 0; k < 40; ++k) made.push_back(Make(k % 2 == 0 ? 4 : 2, float(k * 20), float((k * 37) % 300)));
  CInstance* kid = Make(1, 500, 500);
  // A few instances: fewer than the tree is high, so the object's list is walked.
  EXPECT_EQ(Query_CollisionRectangle(nullptr, 490, 490, 520, 520, 0, false, false, -1), kid);
  EXPECT_EQ(Query_CollisionRectangle(nullptr, 0, 0, 10, 10, 0, false, false, -1), nullptr);
  // Every instance at once: the first query over all puts them in the tree.
  EXPECT_FALSE(RTree_AllInTree());
  EXPECT_NE(Query_CollisionLine(nullptr, 0, 0, 800, 800, -3, false, false, -1), nullptr);
  EXPECT_TRUE(RTree_AllInTree());
  for (CInstance* i : made) {
    const float x = i->m_x + 4, y = i->m_y + 4;
    CInstance* tree = Query_CollisionRectangle(nullptr, x, y, x + 2, y + 2, -3, false, false, -1);
    bool walked = false;
    for (CInstance* j : made) walked = walked || j->CollideRectangle(x, y, x + 2, y + 2, false);
    EXPECT_EQ(tree != nullptr, walked);
    EXPECT_NE(Query_CollisionLine(nullptr, x - 30, y, x + 30, y + 1, -3, false, false, -1), nullptr);
  }
  // Lists get every hit; "not me" skips the caller.
  const int32_t list = DsList_Create();
  EXPECT_EQ(Query_CollisionRectangle(made[0], -100, -100, 2000, 2000, 4, false, true, list), nullptr);
  EXPECT_EQ(DsList_Get(list)->Size(), 19);
  const RValue* first = DsList_Get(list)->GetItem(0);
  EXPECT_EQ(first->m_kind & kKindMask, uint32_t(VALUE_REF));
  EXPECT_EQ(first->m_bits >> 32, 0x04000001u);
  DsList_Destroy(list);
}

TEST_F(Queries, PlaceMeetingRestoresPositionAndBox) {
  CInstance* wall = Make(2, 100, 100);
  CInstance* mover = Make(3, 10, 10);
  mover->SetImageXscale(2);
  mover->ComputeBoundingBox();
  const float box[4] = {mover->m_bboxLeft, mover->m_bboxTop, mover->m_bboxRight, mover->m_bboxBottom};
  EXPECT_TRUE(mover->PlaceMeeting(95, 100, 2));
  EXPECT_TRUE(mover->PlaceMeeting(95, 100, wall->m_id));
  EXPECT_FALSE(mover->PlaceMeeting(95, 100, 4));
  EXPECT_FALSE(mover->PlaceFree(95, 100));
  EXPECT_TRUE(mover->PlaceFree(50, 50));
  EXPECT_FALSE(mover->PlaceEmpty(95, 100, -3));
  EXPECT_EQ(mover->InstancePlace(95, 100, -3, -1), wall);
  EXPECT_EQ(mover->m_x, 10);
  EXPECT_EQ(mover->m_y, 10);
  const float after[4] = {mover->m_bboxLeft, mover->m_bboxTop, mover->m_bboxRight, mover->m_bboxBottom};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(after[k], box[k]) << k;
  EXPECT_FALSE(mover->m_instFlags & kInstBBoxDirty);
}

TEST_F(Queries, PointPositionNearestFurthestAndCounts) {
  CInstance* p = Make(0, 0, 0);
  CInstance* c1 = Make(1, 100, 0);
  CInstance* c2 = Make(1, 50, 0);
  Make(4, 300, 300);
  EXPECT_EQ(Query_CollisionPoint(nullptr, 105, 5, 0, true, false, -1), c1);
  EXPECT_EQ(Query_InstancePosition(55, 5, 1, -1), c2);
  EXPECT_TRUE(Query_PositionOccupied(5, 5, 0));
  EXPECT_FALSE(Query_PositionOccupied(5, 5, 4));
  EXPECT_EQ(Query_CollisionEllipse(nullptr, 40, -10, 70, 20, 0, false, false, -1), c2);
  EXPECT_EQ(Query_InstanceNearest(60, 0, 0), c2);
  EXPECT_EQ(Query_InstanceFurthest(60, 0, 0), p);
  EXPECT_EQ(Query_InstanceNearest(60, 0, c1->m_id), nullptr);  // ids find nothing
  EXPECT_EQ(Query_InstanceCount(0), 3);                         // the parent counts its children
  EXPECT_EQ(Query_InstanceCount(1), 2);
  EXPECT_EQ(Query_InstanceCount(-3), 4);
  EXPECT_EQ(Query_InstanceCount(p->m_id), 1);
  EXPECT_EQ(Query_InstanceCount(77), 0);
  c1->m_instFlags |= kInstDestroyed;
  EXPECT_EQ(Query_InstanceCount(0), 2);
  EXPECT_EQ(Query_CollisionPoint(nullptr, 105, 5, 0, true, false, -1), nullptr);
  // Made but not yet active: counted through the pending list, and found by the nearest and
  // furthest queries as instance_number counts it.
  CInstance* pending = Instance_Create(58, 0, 1);
  EXPECT_EQ(Query_InstanceCount(0), 3);
  EXPECT_EQ(Query_InstanceNearest(60, 0, 0), pending);
  EXPECT_EQ(Query_InstanceNearest(60, 0, 1), pending);
  pending->m_x = 1000;
  EXPECT_EQ(Query_InstanceFurthest(60, 0, 1), pending);
}

TEST_F(Queries, MovementCommands) {
  Make(2, 100, 0);  // wall over x 100..116
  CInstance* m = Make(3, 0, 4);
  m->MoveContact(0, 0, false);
  EXPECT_NEAR(m->m_x, 92, 1e-3);  // stops touching the wall
  m->SetPosition(0, 4);
  m->MoveContact(0, 30, false);
  EXPECT_NEAR(m->m_x, 30, 1e-3);
  m->SetPosition(0, 4);
  m->MoveContact(180, 0, false);
  EXPECT_NEAR(m->m_x, -1000, 1e-2);  // nothing in the way: 1000 steps at most

  m->SetPosition(104, 4);
  m->MoveOutside(90, 0, false);
  EXPECT_NEAR(m->m_y, -8, 1e-3);  // the first free position above the wall (touching)
  EXPECT_EQ(m->m_x, 104);

  m->SetPosition(40, 40);
  m->SetDirection(30);
  m->SetSpeed(4);
  m->MoveBounce(true, false);
  EXPECT_FLOAT_EQ(m->m_direction, 30);  // touching nothing: no change
  m->MoveBounce(false, true);
  EXPECT_FLOAT_EQ(m->m_direction, 30);

  m->SetPosition(88, 4);
  m->SetSpeed(0);
  m->SetHspeed(6);
  m->MoveBounce(false, false);
  EXPECT_EQ(m->m_hspeed, -6);

  m->SetPosition(37, 9);
  m->MoveSnap(16, 0);
  EXPECT_EQ(m->m_x, 32);
  EXPECT_EQ(m->m_y, 9);
  m->MoveTowardsPoint(42, 9, 3);
  EXPECT_FLOAT_EQ(m->m_hspeed, 3);
  EXPECT_FLOAT_EQ(m->m_vspeed, 0);
}

}  // namespace

namespace {

TEST_F(Queries, OnDemandMembershipIsForgottenByARebuild) {
  for (int k = 0; k < 30; ++k) Make(4, float(k * 20), 0);
  CInstance* probe = Make(4, 100, 100);
  EXPECT_FALSE(probe->m_instFlags & kInstInCollisionTree);
  EXPECT_EQ(Query_CollisionRectangle(nullptr, 95, 95, 110, 110, 4, false, false, -1), probe);
  EXPECT_TRUE(Object_Find(4)->m_flags & kObjectKeepInTree);  // the query put the object in the tree
  EXPECT_TRUE(probe->m_instFlags & kInstInCollisionTree);
  RTree_Rebuild(true);
  EXPECT_FALSE(Object_Find(4)->m_flags & kObjectKeepInTree);
  EXPECT_FALSE(probe->m_instFlags & kInstInCollisionTree);
  EXPECT_EQ(RTree_EntryCount(), 0);
  EXPECT_EQ(Query_CollisionRectangle(nullptr, 95, 95, 110, 110, 4, false, false, -1), probe);
}

}  // namespace
