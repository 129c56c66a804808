/*
 * Tests how an instance behaves inside a small world of two objects: creation, motion, bounding
 * box, sprite, alarms, timelines, object change, activation, destruction and copying. A test
 * builds the Objects fixture, makes instances through it and then reads their fields, the room
 * lists and the object lists. Several operations change the instance at once but move it between
 * lists only at w.UpdateLists(), so the checks before and after that call differ on purpose. Flags
 * are often cleared by hand first, to prove that the next call sets them.
 */
#include "runner/instances/CInstance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runner/instances/ObjectsWorldTestSupport.h"
#include "runtime/values/RValue.h"

using objtest::World;

namespace {

// The objects are described between Prepare and Load, so a further object belongs before the Load
// call. Object 1 uses different numbers for depth, sprite and mask, so a mix-up of those fields
// shows.
struct Objects : World {
  // 0 plain, 1 solid and persistent with depth 5, sprite 2 and mask 9.
  Objects() {
    EXPECT_TRUE(Prepare());
    Object(0, "obj_plain");
    ObjectRecord& s = Object(1, "obj_solid");
    s.solid = true;
    s.persistent = true;
    s.visible = true;
    s.depth = 5;
    s.sprite = 2;
    s.mask = 9;
    Load();
  }
};

// Sprites 0 to 3 exist. Any other index, such as -1, counts as no sprite.
bool SpriteExists(int32_t sprite) { return sprite >= 0 && sprite < 4; }
int32_t FrameCount(int32_t sprite) { return sprite * 2; }  // sprite 2: four frames
// The test passes the address of this table to Instance_SetSpriteQuery, so it lives at namespace
// scope rather than inside the test.
const InstanceSpriteQuery kSprites{SpriteExists, FrameCount};

}  // namespace

TEST(Instance, ConstructionTakesTheObjectAndDefaults) {
  Objects w;
  CInstance* i = w.Make(1, 10, 20);
  EXPECT_EQ(i->m_kind, OBJECT_KIND_INSTANCE);
  EXPECT_EQ(i->m_id, 100001);
  // Ids count up from 100001 in creation order, which makes this second instance 100002.
  EXPECT_EQ(w.Make(0)->m_id, 100002);
  EXPECT_EQ(Instance_FindById(100001), i);
  EXPECT_EQ(Instance_FindById(-5), nullptr);
  EXPECT_EQ(Instance_FindById(123), nullptr);
  EXPECT_EQ(i->m_pObject, Object_Find(1));
  EXPECT_EQ(i->m_depth, 5);
  EXPECT_EQ(i->m_maskIndex, 9);
  EXPECT_EQ(i->m_spriteIndex, 2);
  // Masking with the expected bits leaves other flags out of the comparison, so they may change
  // without breaking the test.
  EXPECT_EQ(i->m_instFlags & (kInstSolid | kInstPersistent | kInstVisible | kInstPlainTransform | kInstBBoxDirty),
            kInstSolid | kInstPersistent | kInstVisible | kInstPlainTransform | kInstBBoxDirty);
  EXPECT_EQ(i->m_xstart, 10);
  EXPECT_EQ(i->m_yprevious, 20);
  EXPECT_EQ(i->m_gravityDirection, 270);
  for (int a = 0; a < kAlarmCount; ++a) EXPECT_EQ(i->GetAlarm(a), -1);

  CInstance* none = w.Make(42);  // no such object
  // An unknown object index is kept as given, but no class is attached.
  EXPECT_EQ(none->m_pObject, nullptr);
  EXPECT_EQ(none->m_objectIndex, 42);
  CInstance* minus = w.Make(-1);  // -1 is stored as 0
  EXPECT_EQ(minus->m_objectIndex, 0);
  EXPECT_EQ(minus->m_pObject, Object_Find(0));
}

TEST(Instance, MotionSettersKeepDirectionSpeedAndComponentsConsistent) {
  Objects w;
  CInstance* i = w.Make(0);
  i->SetHspeed(3);
  i->SetVspeed(-4);
  // Components 3 and -4 give the length 5. Vertical speed grows downwards while angles turn
  // anticlockwise, so -4 points up and the direction is 53.13 degrees rather than 306.87.
  EXPECT_FLOAT_EQ(i->m_speed, 5);
  EXPECT_NEAR(i->m_direction, 53.13, 0.01);

  struct Case {
    float direction, speed;
    float wantDirection, wantH, wantV;
  };
  // In the first row -90 becomes 270. The components are then 5 * cos(270) = 0 and -5 * sin(270) =
  // 5, which is straight down. The exact comparisons below rely on the snap to whole numbers.
  const Case cases[] = {
      {-90, 5, 270, 0, 5},     // negative directions wrap
      {90, 2, 90, 0, -2},      // exactly, through the snap
      {450, 1, 90, 0, -1},     // beyond a turn
      {180, 3, 180, -3, 0},
      {-720, 4, 0, 4, 0},
  };
  for (const Case& c : cases) {
    // The speed is set first so that the direction setter has a length to split into components.
    i->SetSpeed(c.speed);
    i->SetDirection(c.direction);
    EXPECT_EQ(i->m_direction, c.wantDirection) << c.direction;
    EXPECT_EQ(i->m_hspeed, c.wantH) << c.direction;
    EXPECT_EQ(i->m_vspeed, c.wantV) << c.direction;
  }

  // Straight down and up without a horizontal part.
  i->SetHspeed(0);
  // The last table row left a horizontal speed of 4, so that part is zeroed before this call. With
  // only a vertical part the angle must be exactly 270 or 90.
  i->SetVspeed(2);
  EXPECT_EQ(i->m_direction, 270);
  i->SetVspeed(-2);
  EXPECT_EQ(i->m_direction, 90);
  // A speed within 0.0001 of an integer snaps.
  i->SetHspeed(0.00005f);
  // The length of (0.00005, 3.00004) is about 3.00004, close enough to 3 to become exactly 3.
  i->SetVspeed(3.00004f);
  EXPECT_EQ(i->m_speed, 3);
}

TEST(Instance, FrictionStopsAndGravityPulls) {
  Objects w;
  CInstance* i = w.Make(0);
  i->SetDirection(0);
  i->SetSpeed(1);
  i->m_friction = 3;  // more than the speed: stops, never reverses
  i->ApplyFrictionAndGravity();
  EXPECT_EQ(i->m_speed, 0);
  EXPECT_EQ(i->m_hspeed, 0);
  i->m_friction = 0.5f;
  i->SetSpeed(2);
  i->ApplyFrictionAndGravity();
  EXPECT_FLOAT_EQ(i->m_speed, 1.5f);
  // Friction and speed are zeroed so that gravity alone accounts for the result. Two calls add 1
  // downwards each, which gives a vertical speed of 2.
  i->m_friction = 0;
  i->SetSpeed(0);
  i->m_gravity = 1;  // towards 270: down
  i->ApplyFrictionAndGravity();
  i->ApplyFrictionAndGravity();
  EXPECT_EQ(i->m_vspeed, 2);
  EXPECT_EQ(i->m_direction, 270);
  // Adds 2 to the right to the existing 2 downwards. Equal parts right and down give 315 degrees.
  i->AddMotion(0, 2);
  EXPECT_EQ(i->m_hspeed, 2);
  EXPECT_NEAR(i->m_direction, 315, 1e-3);
}

TEST(Instance, BoxesAreMarkedOutOfDateNotRecomputed) {
  Objects w;
  CInstance* i = w.Make(0, 5, 6);
  int computed = 0;
  // The computer is a lambda without captures, so it reaches the local counter through this static
  // pointer, which is set again on every run.
  static int* counter = nullptr;
  counter = &computed;
  Instance_SetBBoxComputer([](CInstance* inst) {
    ++*counter;
    inst->m_bboxLeft = inst->m_x;
  });
  // A new instance starts with the flag set, so it is cleared to show that moving to the same
  // place does not set it.
  i->m_instFlags &= ~kInstBBoxDirty;
  i->SetPosition(5, 6);  // the same place
  EXPECT_FALSE(i->m_instFlags & kInstBBoxDirty);
  i->SetPosition(7, 6);
  EXPECT_TRUE(i->m_instFlags & kInstBBoxDirty);
  EXPECT_EQ(computed, 0);
  // The first call runs the computer and the second finds the box up to date, so the counter stops
  // at 1.
  i->ComputeBoundingBox();
  i->ComputeBoundingBox();
  EXPECT_EQ(computed, 1);
  EXPECT_EQ(i->m_bboxLeft, 7);

  struct Setter {
    const char* what;
    void (*apply)(CInstance*);
  };
  const Setter setters[] = {
      {"angle", [](CInstance* x) { x->SetImageAngle(10); }},
      {"xscale", [](CInstance* x) { x->SetImageXscale(2); }},
      {"yscale", [](CInstance* x) { x->SetImageYscale(2); }},
      {"hspeed", [](CInstance* x) { x->SetHspeed(1); }},
      {"direction", [](CInstance* x) { x->SetDirection(45); }},
      {"mask", [](CInstance* x) { x->SetMaskIndex(3); }},
      {"sprite", [](CInstance* x) { x->SetSpriteIndex(1); }},
  };
  // The flag is cleared before each setter, so a setter cannot pass on the work of the one before
  // it. The name is printed when a row fails.
  for (const Setter& s : setters) {
    i->m_instFlags &= ~kInstBBoxDirty;
    s.apply(i);
    EXPECT_TRUE(i->m_instFlags & kInstBBoxDirty) << s.what;
  }
  // The table left an angle of 10 and scales of 2. The flag comes back once the angle is 0 and
  // both scales are 1, and an alpha of 0.5 clears it again.
  EXPECT_FALSE(i->m_instFlags & kInstPlainTransform);
  i->SetImageAngle(0);
  i->SetImageXscale(1);
  i->SetImageYscale(1);
  EXPECT_TRUE(i->m_instFlags & kInstPlainTransform);
  i->SetImageAlpha(0.5f);
  EXPECT_FALSE(i->m_instFlags & kInstPlainTransform);
}

TEST(Instance, SpriteChangeResetsAnImageIndexBeyondItsFrames) {
  Objects w;
  // The query has to be installed before the sprite changes below, as the frame counts come from
  // it.
  Instance_SetSpriteQuery(&kSprites);
  CInstance* i = w.Make(0);
  i->SetSpriteIndex(3);  // six frames
  i->m_imageIndex = 4.5f;
  EXPECT_EQ(i->GetFrameCount(), 6);
  i->SetSpriteIndex(2);  // four frames: 4 is beyond them
  EXPECT_EQ(i->m_imageIndex, 0);
  // 3.5 lies within the six frames of sprite 3, so the change from four frames to six keeps it,
  // fraction included.
  i->m_imageIndex = 3.5f;
  i->SetSpriteIndex(3);
  EXPECT_EQ(i->m_imageIndex, 3.5f);
  // Sprite -1 does not exist, so it has no frames and the image index falls back to 0.
  i->SetSpriteIndex(-1);
  EXPECT_EQ(i->GetFrameCount(), 0);
  EXPECT_EQ(i->m_imageIndex, 0);
}

TEST(Instance, AlarmsAndTheAliveRule) {
  Objects w;
  CInstance* i = w.Make(0);
  i->SetAlarm(11, 4);
  // Index 11 is the last that is accepted. Writes to 12 and -1 are ignored, and reading them gives
  // -1.
  i->SetAlarm(12, 4);
  i->SetAlarm(-1, 4);
  EXPECT_EQ(i->GetAlarm(11), 4);
  EXPECT_EQ(i->GetAlarm(12), -1);
  EXPECT_EQ(i->GetAlarm(-1), -1);

  struct Case {
    uint32_t flags;
    bool alive, destroyed;
  };
  // A deactivated instance is neither alive nor destroyed. A deferred destroy already counts as
  // destroyed, while an instance in the middle of being destroyed is still alive.
  const Case cases[] = {
      {0, true, false},
      {kInstDestroyed, false, true},
      {kInstDeactivated, false, false},
      {kInstDestroyDeferred, false, true},
      {kInstDestroying | kInstVisible | kInstTimelineRunning, true, false},
  };
  for (const Case& c : cases) {
    i->m_instFlags = c.flags;
    EXPECT_EQ(i->IsAlive(), c.alive) << std::hex << c.flags;
    EXPECT_EQ(i->IsDestroyed(), c.destroyed) << std::hex << c.flags;
  }
}

TEST(Instance, PathAndTimelineStateReadsDefaultsUntilMade) {
  Objects w;
  CInstance* i = w.Make(0);
  // The getters answer -1 without creating the state. The first setter creates it, and position
  // and speed then read 0 and 1.
  EXPECT_EQ(i->FindPathTimeline(), nullptr);
  EXPECT_EQ(i->GetTimelineIndex(), -1);
  EXPECT_EQ(i->GetTimelinePosition(), -1);
  EXPECT_EQ(i->GetTimelineSpeed(), -1);
  EXPECT_EQ(i->GetPathIndex(), -1);
  i->SetTimelineIndex(2);
  ASSERT_NE(i->FindPathTimeline(), nullptr);
  EXPECT_EQ(i->GetTimelinePosition(), 0);
  EXPECT_EQ(i->GetTimelineSpeed(), 1);
  EXPECT_EQ(i->FindPathTimeline()->pathScale, 0);
  // Path positions are clamped to the range 0 to 1, so 1.5 is stored as 1 and -2 as 0.
  i->SetPathPosition(1.5f);
  EXPECT_EQ(i->FindPathTimeline()->pathPosition, 1);
  i->SetPathPositionPrevious(-2);
  EXPECT_EQ(i->FindPathTimeline()->pathPositionPrevious, 0);
  i->SetTimelineRunning(true);
  i->SetTimelineLoop(true);
  EXPECT_EQ(i->m_instFlags & (kInstTimelineRunning | kInstTimelineLoop), kInstTimelineRunning | kInstTimelineLoop);
  i->SetTimelineRunning(false);
  EXPECT_FALSE(i->GetTimelineRunning());
}

TEST(Instance, QueuedObjectChangeMovesListsAtTheUpdate) {
  // The room format decides the depth: the new format keeps the instance's own -3, the other takes
  // 5 from object 1.
  for (bool newFormat : {true, false}) {
    Objects w;
    Room_SetNewFormat(newFormat);
    CInstance* i = w.Make(0);
    i->m_depth = -3;
    i->SetObject(1);
    i->SetObject(1);  // queued once
    EXPECT_EQ(Instance_ObjectChangeCount(), 1);
    EXPECT_TRUE(i->m_instFlags & kInstObjectChangePending);
    // Class, flags and depth change at once. Only the move between the object lists waits for the
    // update.
    EXPECT_EQ(i->m_pObject, Object_Find(1));
    EXPECT_TRUE(i->m_instFlags & kInstSolid);
    EXPECT_EQ(i->m_depth, newFormat ? -3 : 5) << newFormat;
    EXPECT_EQ(Object_Find(0)->m_instances.Count(), 1);  // lists move later
    EXPECT_EQ(Object_Find(1)->m_instances.Count(), 0);
    w.UpdateLists();
    EXPECT_EQ(Object_Find(0)->m_instances.Count(), 0);
    EXPECT_EQ(Object_Find(1)->m_instances.Count(), 1);
    EXPECT_FALSE(i->m_instFlags & kInstObjectChangePending);
    EXPECT_EQ(Instance_ObjectChangeCount(), 0);
  }
}

TEST(Instance, ActivationGoesThroughThePendingList) {
  Objects w;
  CInstance* a = w.Make(0);
  CInstance* b = w.Make(0);
  EXPECT_EQ(w.Room().m_active.m_count, 2);
  a->Deactivate();
  EXPECT_TRUE(a->m_instFlags & kInstDeactivated);
  EXPECT_TRUE(w.Room().m_activeDirty);
  EXPECT_EQ(w.Room().m_pendingActivation.size(), 1u);
  w.UpdateLists();
  EXPECT_EQ(w.Room().m_active.m_count, 1);
  EXPECT_EQ(w.Room().m_active.m_pFirst, b);
  EXPECT_EQ(w.Room().m_deactivated.m_pFirst, a);
  a->m_instFlags &= ~kInstBBoxDirty;
  a->Activate();
  EXPECT_TRUE(a->m_instFlags & kInstBBoxDirty);
  // The instance already waits in the pending list from the Activate above, so going back and
  // forth adds no second entry.
  a->Deactivate();  // back before the update: still pending once
  a->Activate();
  EXPECT_EQ(w.Room().m_pendingActivation.size(), 1u);
  w.UpdateLists();
  EXPECT_EQ(w.Room().m_active.m_count, 2);
  EXPECT_EQ(w.Room().m_deactivated.m_count, 0);
  a->SetDeactivated(true);  // without the pending list
  EXPECT_TRUE(w.Room().m_pendingActivation.empty());
  EXPECT_TRUE(a->m_instFlags & kInstDeactivated);
}

TEST(Instance, DestroyedInstancesLeaveEveryList) {
  Objects w;
  CInstance* a = w.Make(1);
  CInstance* b = w.Make(1);
  // The queued object change is there on purpose: destroying the instance has to clear it from
  // that queue too, besides the room, object and id lookups.
  a->SetObject(0);
  a->m_instFlags |= kInstDestroyed;
  w.Room().RemoveDestroyedInstances();
  EXPECT_EQ(Instance_FindById(100001), nullptr);
  EXPECT_EQ(Instance_ObjectChangeCount(), 0);
  EXPECT_EQ(w.Room().m_active.m_count, 1);
  EXPECT_EQ(Object_Find(1)->m_instances.Count(), 1);
  EXPECT_EQ(Object_Find(1)->m_instances.First()->element, b);
  EXPECT_EQ(Instance_FindById(100002), b);
}

TEST(Instance, CopyHasMembersOfItsOwn) {
  Objects w;
  CInstance* a = w.Make(1, 3, 4);
  a->SetAlarm(2, 7);
  a->SetTimelineIndex(1);
  RValue v;
  v.m_kind = VALUE_REAL;
  v.m_flags = 0;
  v.m_real = 12;
  RValue_Copy(a->GetSlotById(150001), &v);
  CInstance* b = w.Make(0);
  // The id is kept and put back after the copy so that the two instances do not end up sharing
  // one.
  const int32_t ownId = b->m_id;
  b->CopyFrom(a, true);
  b->m_id = ownId;
  EXPECT_EQ(b->m_pObject, Object_Find(1));
  EXPECT_EQ(b->m_x, 3);
  EXPECT_EQ(b->GetAlarm(2), 7);
  EXPECT_EQ(b->GetTimelineIndex(), 1);
  ASSERT_NE(b->FindSlot(150001), nullptr);
  // The slots must be different storage. Writing 99 through the copy would otherwise change the 12
  // in the source.
  EXPECT_NE(b->FindSlot(150001), a->FindSlot(150001));
  b->FindSlot(150001)->m_real = 99;
  EXPECT_EQ(a->FindSlot(150001)->m_real, 12);
  // The copy was made from object 0 but has moved to the list of object 1, here without a call to
  // UpdateLists.
  EXPECT_EQ(Object_Find(1)->m_instances.Count(), 2);
  EXPECT_EQ(Object_Find(0)->m_instances.Count(), 0);
}
