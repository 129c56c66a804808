// Instances whose sprite is skeletal: their box comes from the skeleton's bounding polygons
// (turned with the instance), the instance and shape tests use those polygons, and the
// skeleton follows the sprite's data when the sprite is replaced or deleted; a skeletal
// collision mask collides through a second skeleton of its own.
#include <gtest/gtest.h>

#include "drawing/DrawBuiltins.h"
#include "drawing/skeleton/SkeletonTestSupport.h"
#include "runner/collision/CollisionWorldTestSupport.h"
#include "runner/links/SkeletonLinks.h"

using coltest::AddSprite;

namespace {

struct SkeletonCollision : ::testing::Test, coltest::World {
  SkeletonCollision() {
    auto* s = new CSprite();
    s->m_name = "spr_rig";
    s->m_kind = SPRITE_SKELETAL;
    s->m_frameCount = INT32_MAX;
    s->m_collisionKind = SPRITE_COLLIDE_PRECISE;
    s->m_skeleton = std::shared_ptr<CSkeletonSprite>(skeletontest::Rig(-1).release());
    rig = Sprite_Add(s);
    box = AddSprite(4, 4);
    half = AddSprite(16, 16, SPRITE_COLLIDE_PRECISE, 0, 0, [](int32_t x, int32_t) { return x >= 12; });
    Obj(0, "rig", rig);
    Obj(1, "box", box);
    Obj(2, "half", half);
    Load();
    DrawInstanceAccess access;
    access.instance = [](CInstance* self, int32_t* sprite, SpriteInstanceDraw* d) {
      *sprite = self->m_spriteIndex;
      *d = {self->m_x, self->m_y, self->m_imageXscale, self->m_imageYscale, self->m_imageAngle, self->m_imageBlend,
            self->m_imageAlpha, self->m_imageIndex};
      return true;
    };
    Draw_SetInstanceAccess(access);
  }
  ~SkeletonCollision() override {
    Reset();
    Skeleton_ForgetAllInstances();
    Draw_SetInstanceAccess(DrawInstanceAccess{});
  }
  int32_t rig, box, half;
};

TEST_F(SkeletonCollision, TheBoxComesFromTheTurnedPolygons) {
  CInstance* i = Make(0, 50, 50);
  i->SetImageXscale(2);  // the 10 x 10 box polygon becomes 20 wide
  i->SetImageAngle(90);
  i->ComputeBoundingBox();
  EXPECT_NEAR(i->m_bboxRight - i->m_bboxLeft, 10, 1e-3);
  EXPECT_NEAR(i->m_bboxBottom - i->m_bboxTop, 20, 1e-3);
  ASSERT_NE(Instance_CollisionSkeleton(i), nullptr);
  EXPECT_EQ(i->GetFrameCount(), 30);  // the first animation's second at 30 frames per second
}

TEST_F(SkeletonCollision, ShapesAndInstancesMeetThePolygons) {
  CInstance* i = Make(0, 50, 50);
  EXPECT_TRUE(i->CollidePoint(52, 48, true));
  EXPECT_FALSE(i->CollidePoint(56, 50, true));
  EXPECT_TRUE(i->CollideLine(40, 50, 60, 50, true));
  EXPECT_FALSE(i->CollideRectangle(48, 48, 52, 52, true));  // wholly inside, no edge crossed
  EXPECT_TRUE(i->CollideRectangle(40, 40, 52, 52, true));
  EXPECT_TRUE(i->CollideEllipse(44, 44, 56, 56, true));
  // A box instance across the polygon's edge, and one inside it.
  CInstance* across = Make(1, 53, 49);
  EXPECT_TRUE(Collision_Instance(i, across, true));
  EXPECT_TRUE(Collision_Instance(across, i, true));
  CInstance* inside = Make(1, 48, 48);
  EXPECT_FALSE(Collision_Instance(i, inside, true));
  // A precise mask: only its right quarter is solid.
  CInstance* masked = Make(2, 44, 42);  // solid from x 56: beyond the polygon
  EXPECT_FALSE(Collision_Instance(i, masked, true));
  CInstance* near = Make(2, 40, 42);  // solid from x 52
  EXPECT_TRUE(Collision_Instance(i, near, true));
  // Two skeletons whose polygons cross.
  CInstance* other = Make(0, 58, 50);
  EXPECT_TRUE(Collision_Instance(i, other, true));
  CInstance* far = Make(0, 90, 50);
  EXPECT_FALSE(Collision_Instance(i, far, true));
}

}  // namespace

namespace {

TEST_F(SkeletonCollision, ACopiedInstanceCopiesItsSkeleton) {
  CInstance* a = Make(0, 50, 50);
  CSkeletonInstance* source = Instance_CollisionSkeleton(a);
  ASSERT_NE(source, nullptr);
  source->SetAnimation("wave", true, nullptr);
  source->SetSkin("swap");
  CInstance* b = Make(1, 0, 0);
  b->CopyFrom(a, false);
  CSkeletonInstance* copy = Instance_CollisionSkeleton(b);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, source);
  EXPECT_EQ(copy->GetAnimationName(0), "wave");
  EXPECT_EQ(copy->GetSkinName(), "swap");
}

}  // namespace

namespace {

// What sprite_replace, sprite_assign and sprite_delete leave behind: the instance's skeleton
// must follow the sprite's current data, never pose the data that was let go.
TEST_F(SkeletonCollision, TheSkeletonFollowsItsSpriteWhenTheDataChanges) {
  CInstance* i = Make(0, 50, 50);
  CSprite* sprite = Sprite_Get(rig);
  CSkeletonInstance* before = Instance_PoseSkeleton(i);
  ASSERT_NE(before, nullptr);
  const std::weak_ptr<CSkeletonSprite> old = sprite->m_skeleton;
  // Held across the change (as drawing holds it while scripts run): the old data lives on.
  std::shared_ptr<CSkeletonInstance> held = Skeleton_HoldForInstance(i);
  sprite->SetSkeleton(std::shared_ptr<CSkeletonSprite>(skeletontest::Rig(-1).release()));
  ASSERT_FALSE(old.expired());
  EXPECT_TRUE(held->Update(3, 10, 10, 1, 1, 0, nullptr, nullptr));
  // Every path of the instance now sees a skeleton of the new data.
  auto usesNewData = [&] {
    CSkeletonInstance* k = Skeleton_ForInstance(i);
    return k && k->m_data == sprite->m_skeleton->m_data;
  };
  Draw_SetDrawingInstance(i);
  sprite->Draw(2, 50, 50, 1, 1, 0, 0xFFFFFF, 1);
  Draw_SetDrawingInstance(nullptr);
  EXPECT_TRUE(usesNewData());
  i->SetPosition(51, 50);
  i->ComputeBoundingBox();
  EXPECT_TRUE(i->CollidePoint(53, 48, true));
  EXPECT_TRUE(usesNewData());
  EXPECT_NE(spSkeleton_findBone(Skeleton_ForInstance(i)->m_skeleton, "arm"), nullptr);
  held.reset();
  EXPECT_TRUE(old.expired());
  // Deleted: nothing is left to pose, and the last skeleton goes with the next look.
  const std::weak_ptr<CSkeletonSprite> replaced = sprite->m_skeleton;
  ASSERT_TRUE(Sprite_Delete(rig));
  EXPECT_FALSE(i->CollidePoint(53, 48, true));
  EXPECT_EQ(Skeleton_ForInstance(i), nullptr);
  EXPECT_TRUE(replaced.expired());
}

}  // namespace

namespace {

TEST_F(SkeletonCollision, ASkeletalMaskCollidesThroughASkeletonOfItsOwn) {
  CInstance* i = Make(1, 50, 50);  // a 4 x 4 box sprite, the rig as its mask
  i->SetMaskIndex(rig);
  i->ComputeBoundingBox();
  EXPECT_NEAR(i->m_bboxRight - i->m_bboxLeft, 10, 1e-3);  // the mask's polygon, not the box
  EXPECT_TRUE(i->CollidePoint(54, 46, true));
  EXPECT_FALSE(i->CollidePoint(57, 50, true));
  CSkeletonInstance* mask = Instance_CollisionSkeleton(i);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(Skeleton_ForInstance(i), nullptr);  // its own sprite is no skeleton
  EXPECT_TRUE(Collision_Instance(i, Make(0, 58, 50), true));
  // Back to the sprite's own box.
  i->SetMaskIndex(-1);
  EXPECT_EQ(Instance_CollisionSkeleton(i), nullptr);
  i->ComputeBoundingBox();
  EXPECT_LT(i->m_bboxRight - i->m_bboxLeft, 5);
}

}  // namespace

namespace {

// The pose follows the instance, so a skeleton marks its box even for a move to the same
// place; an image index keeps its place in an animation that changes length.
TEST_F(SkeletonCollision, ASkeletonKeepsTheBoxAndTheImageIndexInStep) {
  CInstance* rigged = Make(0, 50, 50);
  CInstance* plain = Make(1, 50, 50);
  for (CInstance* i : {rigged, plain}) {
    i->ComputeBoundingBox();
    i->SetPosition(50, 50);
    EXPECT_EQ((i->m_instFlags & kInstBBoxDirty) != 0, i == rigged);
  }
  ASSERT_NE(rigged->GetSkeleton(), nullptr);
  EXPECT_EQ(plain->GetSkeleton(), nullptr);
  rigged->m_imageIndex = 15;
  EXPECT_FLOAT_EQ(rigged->GetImageIndex(), 15);  // "lift": 30 frames
  rigged->GetSkeleton()->SetAnimation("wave", true, rigged);
  EXPECT_FLOAT_EQ(rigged->GetImageIndex(), 30);  // "wave": 60 frames, still half way
  EXPECT_FLOAT_EQ(rigged->GetImageIndex(), 30);
}

}  // namespace
