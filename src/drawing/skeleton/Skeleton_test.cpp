// The skeletal runtime on its own: reading, world transforms, timelines, the animation state,
// bounds and clipping.
#include "drawing/skeleton/Skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The two regions use different notations on purpose of coverage: "red" gives xy and size apart,
// "green" a single bounds entry of x, y, width, height. Each takes an 8 x 8 half of the 16 x 8
// page, so green's u runs from 8/16 = 0.5 to 1.
const char* kAtlas =
    "page.png\n"
    "size: 16,8\n"
    "format: RGBA8888\n"
    "filter: Nearest,Nearest\n"
    "repeat: none\n"
    "red\n"
    "  rotate: false\n"
    "  xy: 0, 0\n"
    "  size: 8, 8\n"
    "  orig: 8, 8\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "green\n"
    "  bounds: 8, 0, 8, 8\n";

// The tests rely on this rig's numbers and on its file order. The mesh is weighted: each vertex
// starts with its bone count, then bone index, x, y and weight for each bone. "2, 1, 10, 0, 0.5,
// 2, 0, 0, 0.5" is thus a vertex held half by bone 1 (arm) at (10, 0) and half by bone 2 (hand) at
// (0, 0), so reordering the bones would move it.
const char* kSkeleton = R"({
 "skeleton": {"width": 20, "height": 20},
 "bones": [
  {"name": "root"},
  {"name": "arm", "parent": "root", "length": 10, "x": 10, "rotation": 90},
  {"name": "hand", "parent": "arm", "x": 10}
 ],
 "slots": [
  {"name": "body", "bone": "root", "attachment": "red"},
  {"name": "tip", "bone": "hand", "attachment": "green", "color": "ff000080", "blend": "additive"},
  {"name": "hit", "bone": "root", "attachment": "box"},
  {"name": "mesh", "bone": "root"}
 ],
 "skins": [
  {"name": "default", "attachments": {
    "body": {"red": {"width": 8, "height": 8}},
    "tip": {"green": {"width": 8, "height": 8}, "alt": {"path": "red", "width": 8, "height": 8}},
    "hit": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-5, -5, 5, -5, 5, 5, -5, 5]}},
    "mesh": {"m": {"type": "mesh", "path": "red", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2],
                   "vertices": [1, 0, 0, 0, 1, 2, 1, 10, 0, 0.5, 2, 0, 0, 0.5, 1, 2, 0, 10, 1]}}
  }},
  {"name": "blue", "attachments": {"body": {"red": {"path": "green", "width": 8, "height": 8}}}}
 ],
 "events": {"step": {"int": 3, "string": "thud"}},
 "animations": {
  "wave": {
   "bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]},
             "root": {"translate": [{"time": 0, "x": 0, "y": 0, "curve": "stepped"}, {"time": 1, "x": 10, "y": 0}]}},
   "slots": {"tip": {"attachment": [{"time": 0.5, "name": "alt"}],
                     "color": [{"time": 0, "color": "ffffffff"}, {"time": 1, "color": "00000000"}]}},
   "events": [{"time": 0.25, "name": "step"}, {"time": 0.75, "name": "step", "int": 7}]
  },
  "still": {"bones": {"arm": {"rotate": [{"time": 0, "angle": -90}]}}}
 }
})";

// The data read, and a skeleton with an animation state over it.
struct Loaded {
  // All pointers start null because a failed read leaves the skeleton and both state objects
  // unmade; the destructor then passes those nulls on, so the dispose functions have to accept
  // null.
  spAtlas* atlas = nullptr;
  spSkeletonJson* json = nullptr;
  spSkeletonData* data = nullptr;
  spSkeleton* skeleton = nullptr;
  spAnimationStateData* stateData = nullptr;
  spAnimationState* state = nullptr;
  // Disposes in the exact reverse of the order in which Load creates, so nothing outlives the
  // object it was made from.
  ~Loaded() {
    spAnimationState_dispose(state);
    spAnimationStateData_dispose(stateData);
    spSkeleton_dispose(skeleton);
    spSkeletonData_dispose(data);
    spSkeletonJson_dispose(json);
    spAtlas_dispose(atlas);
  }
};

// The atlas is always kAtlas, so a text passed in can only name the regions "red" and "green". The
// result itself is never null; a failed read shows as null data, with the reason left in
// json->error.
std::unique_ptr<Loaded> Load(const char* skeleton = kSkeleton) {
  auto l = std::make_unique<Loaded>();
  l->atlas = spAtlas_create(kAtlas, int(std::strlen(kAtlas)), "", nullptr);
  l->json = spSkeletonJson_create(l->atlas);
  l->data = spSkeletonJson_readSkeletonData(l->json, skeleton);
  // A skeleton and its animation state are made over the data, so there is nothing to build them
  // from after a failed read.
  if (l->data) {
    l->skeleton = spSkeleton_create(l->data);
    l->stateData = spAnimationStateData_create(l->data);
    l->state = spAnimationState_create(l->stateData);
  }
  return l;
}

// The y-down switch is global to the runtime, not part of a skeleton. TearDown puts it back to 0
// after each test, even one that changed it midway, so the setting doesn't leak into other tests.
struct SkeletonRuntime : ::testing::Test {
  void SetUp() override { spBone_setYDown(1); }
  void TearDown() override { spBone_setYDown(0); }
};

TEST_F(SkeletonRuntime, ReadsAtlasAndSkeleton) {
  auto l = Load();
  // An assertion rather than an expectation: the lines below dereference the data, and the
  // reader's message is printed if it is null.
  ASSERT_NE(l->data, nullptr) << l->json->error;
  ASSERT_EQ(l->atlas->pages.size(), 1u);
  EXPECT_EQ(l->atlas->pages[0]->width, 16);
  const spAtlasRegion* green = spAtlas_findRegion(l->atlas, "green");
  ASSERT_NE(green, nullptr);
  EXPECT_FLOAT_EQ(green->u, 0.5f);
  EXPECT_FLOAT_EQ(green->u2, 1.0f);
  EXPECT_EQ(l->data->bones.size(), 3u);
  EXPECT_EQ(l->data->slots[1]->blendMode, SP_BLEND_MODE_ADDITIVE);
  // The last byte of "ff000080" is the alpha: 0x80 is 128, so 128 / 255, about 0.502.
  EXPECT_NEAR(l->data->slots[1]->color.a, 128 / 255.0f, 1e-6);
  ASSERT_NE(l->data->defaultSkin, nullptr);
  EXPECT_EQ(l->data->skins.size(), 2u);
  ASSERT_EQ(l->data->animations.size(), 2u);
  EXPECT_EQ(l->data->animations[0]->name, "wave");  // file order
  EXPECT_FLOAT_EQ(l->data->animations[0]->duration, 1.0f);
  EXPECT_EQ(spSkeletonData_findEvent(l->data, "step")->intValue, 3);
}

// Each text is broken in one place and must give null data plus a message. The mesh case names the
// existing region "red" so that the read gets as far as its triangles, where index 5 exceeds the
// single vertex its two uvs describe.
TEST_F(SkeletonRuntime, BadInputGivesAnError) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"{", "Invalid skeleton JSON"},
      {"[]", "not a JSON object"},
      {R"({"bones": []})", "no bones"},
      {R"({"bones": [{"name": "a", "parent": "zz"}]})", "parent bone not found: zz"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "q"}]})", "slot bone not found: q"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
          "skins": {"default": {"s": {"x": {"path": "nowhere"}}}}})", "region not found in atlas: nowhere"},
      {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
          "skins": {"default": {"s": {"m": {"type": "mesh", "path": "red", "uvs": [0, 0], "triangles": [5]}}}}})",
       "bad triangle index"},
      {R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"a": {"rotate": [{"time": 1}, {"time": 0}]}}}}})",
       "out of time order"},
  };
  for (const auto& c : cases) {
    auto l = Load(c.text);
    EXPECT_EQ(l->data, nullptr) << c.text;
    // Looks for a part of the message only, so its wording around that part may change freely.
    EXPECT_NE(l->json->error.find(c.error), std::string::npos) << l->json->error;
  }
  // An empty atlas text gives null, not an atlas without pages.
  EXPECT_EQ(spAtlas_create("", 0, "", nullptr), nullptr);
}

TEST_F(SkeletonRuntime, WorldTransformsFollowTheYDownRule) {
  auto l = Load();
  spSkeleton* s = l->skeleton;
  // The skeleton's position is added to the root's, so the arm, 10 to the right of the root, lands
  // on (110, 50).
  s->x = 100, s->y = 50;
  spSkeleton_updateWorldTransform(s);
  const spBone* arm = spSkeleton_findBone(s, "arm");
  const spBone* hand = spSkeleton_findBone(s, "hand");
  EXPECT_FLOAT_EQ(arm->worldX, 110);
  EXPECT_FLOAT_EQ(arm->worldY, 50);
  // Rotated 90 degrees: the arm points up the screen.
  EXPECT_NEAR(hand->worldX, 110, 1e-4);
  // The hand lies 10 along the arm, which is turned by 90 degrees; with y down that is 50 - 10 =
  // 40.
  EXPECT_NEAR(hand->worldY, 40, 1e-4);
  // The rotation is read from the world transform, where the y flip turns the arm's own +90 into
  // -90.
  EXPECT_NEAR(spBone_getWorldRotationX(arm), -90, 1e-4);
  EXPECT_NEAR(spBone_getWorldScaleX(arm), 1, 1e-5);
  float lx, ly;
  // The way back: the hand's world position is 10 along the arm's own x axis and 0 off it.
  spBone_worldToLocal(arm, 110, 40, &lx, &ly);
  EXPECT_NEAR(lx, 10, 1e-4);
  EXPECT_NEAR(ly, 0, 1e-4);
  // Scale doubles the distances.
  s->scaleX = s->scaleY = 2;
  // New scales reach the bones only through this update. Scaling works from the skeleton's
  // position, so the arm is now at (120, 50) and the hand at (120, 50 - 20).
  spSkeleton_updateWorldTransform(s);
  EXPECT_NEAR(hand->worldY, 30, 1e-4);
  // Region corners around the hand (8 x 8, scale 2): bottom-left first, then top-left.
  float v[8];
  const spSlot* tip = spSkeleton_findSlot(s, "tip");
  // Writes four x, y pairs from offset 0 with a stride of 2. The region is 16 x 16 around the hand
  // at (120, 30), so its least x is 120 - 8 = 112 and its greatest y is 30 + 8 = 38.
  spRegionAttachment_computeWorldVertices(static_cast<spRegionAttachment*>(tip->attachment), tip->bone, v, 0, 2);
  EXPECT_NEAR(std::fmin(std::fmin(v[0], v[2]), std::fmin(v[4], v[6])), 112, 1e-3);
  EXPECT_NEAR(std::fmax(std::fmax(v[1], v[3]), std::fmax(v[5], v[7])), 38, 1e-3);
  // The switch is read while transforms are computed, so the same skeleton turns over at its next
  // update: 50 + 20 = 70.
  spBone_setYDown(0);
  spSkeleton_updateWorldTransform(s);
  EXPECT_NEAR(hand->worldY, 70, 1e-4);
}

TEST_F(SkeletonRuntime, WeightedMeshBlendsItsBones) {
  auto l = Load();
  spSkeleton* s = l->skeleton;
  spSlot* slot = spSkeleton_findSlot(s, "mesh");
  // The "mesh" slot has no attachment in the setup pose, so the test looks one up by slot index
  // and name and sets it by hand.
  slot->attachment = spSkeleton_getAttachmentForSlotIndex(s, slot->data->index, "m");
  ASSERT_NE(slot->attachment, nullptr);
  spSkeleton_updateWorldTransform(s);
  auto* mesh = static_cast<spMeshAttachment*>(slot->attachment);
  float v[6];
  // The length counts floats, not vertices: three vertices with x and y fill the six entries of v.
  spVertexAttachment_computeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, v, 0, 2);
  EXPECT_NEAR(v[0], 0, 1e-5);  // the root alone
  // Half on the arm's end (10 along the raised arm), half on the hand that sits there.
  EXPECT_NEAR(v[2], 10, 1e-4);
  EXPECT_NEAR(v[3], -10, 1e-4);
  // 10 along the hand's y axis, which the raised arm turns to point left.
  EXPECT_NEAR(v[4], 0, 1e-4);
  EXPECT_NEAR(v[5], -10, 1e-4);
  // The mesh's own u of 1 is mapped into its region, which ends at 8/16 of the page. The region
  // has the page's full height, so a v of 1 stays 1.
  EXPECT_FLOAT_EQ(mesh->uvs[2], 0.5f);  // region "red" is the page's left half
  EXPECT_FLOAT_EQ(mesh->uvs[5], 1);
}

TEST_F(SkeletonRuntime, TimelinesPoseLinearSteppedAttachmentAndColour) {
  auto l = Load();
  spSkeleton* s = l->skeleton;
  spAnimationState* st = l->state;
  spAnimationState_setAnimationByName(st, 0, "wave", 1);
  // Update only moves the time; apply writes the pose. The bones' local values are tested here, so
  // no world transform is needed.
  spAnimationState_update(st, 0.5f);
  spAnimationState_apply(st, s);
  const spBone* arm = spSkeleton_findBone(s, "arm");
  const spBone* root = spSkeleton_findBone(s, "root");
  const spSlot* tip = spSkeleton_findSlot(s, "tip");
  // Rotation keys are added to the setup pose: the arm's 90 plus half of the keyed 90.
  EXPECT_NEAR(arm->rotation, 90 + 45, 1e-4);
  EXPECT_FLOAT_EQ(root->x, 0);  // stepped: stays on the first key
  EXPECT_EQ(tip->attachment->name, "alt");
  EXPECT_NEAR(tip->color.r, 0.5f, 1e-5);
  spAnimationState_update(st, 0.75f);  // loops to 0.25
  spAnimationState_apply(st, s);
  EXPECT_NEAR(arm->rotation, 90 + 22.5f, 1e-3);
  // The track time has run on to 1.25; the animation time is that time wrapped to the one-second
  // length.
  EXPECT_NEAR(spTrackEntry_getAnimationTime(spAnimationState_getCurrent(st, 0)), 0.25f, 1e-5);
}

// The listener captures nothing, so it records through this function. The list lives on between
// tests and has to be cleared before use.
std::vector<std::string>& Fired() {
  static std::vector<std::string> v;
  return v;
}

TEST_F(SkeletonRuntime, EventsFireOnceInOrderAcrossTheLoop) {
  auto l = Load();
  spSkeleton* s = l->skeleton;
  spAnimationState* st = l->state;
  Fired().clear();
  st->listener = [](spAnimationState*, int type, spTrackEntry* e, spEvent* ev) {
    // The listener is called for other kinds of notice too; only keyed events are recorded, as
    // name, value, "@" and track.
    if (type == SP_ANIMATION_EVENT)
      Fired().push_back(ev->data->name + std::to_string(ev->intValue) + "@" + std::to_string(e->trackIndex));
  };
  spAnimationState_setAnimationByName(st, 0, "wave", 1);
  const float steps[] = {0.2f, 0.1f, 0.1f, 0.5f, 0.4f};  // 0.2, 0.3, 0.4, 0.9, 1.3
  // Running totals after each step: 0.3 passes the key at 0.25, 0.9 passes the one at 0.75, and
  // 1.3 wraps to 0.3 and passes 0.25 a second time.
  const size_t expected[] = {0, 1, 1, 2, 3};
  for (size_t i = 0; i < 5; ++i) {
    spAnimationState_update(st, steps[i]);
    spAnimationState_apply(st, s);
    EXPECT_EQ(Fired().size(), expected[i]) << i;
  }
  // The first key has no value of its own and takes the event's default of 3; the second overrides
  // it with 7.
  EXPECT_EQ(Fired()[0], "step3@0");
  EXPECT_EQ(Fired()[1], "step7@0");
  // Winding back fires nothing.
  spAnimationState_getCurrent(st, 0)->trackTime = 0.1f;
  spAnimationState_apply(st, s);
  EXPECT_EQ(Fired().size(), 3u);
}

TEST_F(SkeletonRuntime, CrossfadeMixesThenDropsTheOldEntry) {
  auto l = Load();
  spSkeleton* s = l->skeleton;
  spAnimationStateData* sd = l->stateData;
  spAnimationState* st = l->state;
  // The mix belongs to the ordered pair from "wave" to "still"; the way back has none, which the
  // end of this test relies on.
  spAnimationStateData_setMixByName(sd, "wave", "still", 0.5f);
  EXPECT_FLOAT_EQ(spAnimationStateData_getMix(sd, l->data->animations[0].get(), l->data->animations[1].get()), 0.5f);
  spAnimationState_setAnimationByName(st, 0, "wave", 0);
  spAnimationState_apply(st, s);  // wave at 0: arm at 90
  spTrackEntry* e = spAnimationState_setAnimationByName(st, 0, "still", 1);
  ASSERT_NE(e->mixingFrom, nullptr);
  EXPECT_FLOAT_EQ(e->mixDuration, 0.5f);
  spAnimationState_update(st, 0.25f);
  spAnimationState_apply(st, s);
  // Halfway between wave at 0.25 (112.5) and still (0).
  EXPECT_NEAR(spSkeleton_findBone(s, "arm")->rotation, 112.5f / 2, 1e-3);
  spAnimationState_update(st, 0.3f);
  // The total of 0.55 s exceeds the 0.5 s mix, and the update alone already drops the old entry,
  // before apply runs.
  EXPECT_EQ(e->mixingFrom, nullptr);
  spAnimationState_apply(st, s);
  EXPECT_NEAR(spSkeleton_findBone(s, "arm")->rotation, 0, 1e-4);
  // Without a mix the old entry goes at once; clearing empties the track.
  e = spAnimationState_setAnimationByName(st, 0, "wave", 1);
  EXPECT_EQ(e->mixingFrom, nullptr);
  spAnimationState_clearTrack(st, 0);
  EXPECT_EQ(spAnimationState_getCurrent(st, 0), nullptr);
  EXPECT_EQ(spAnimationState_setAnimationByName(st, 0, "nothing", 1), nullptr);
}

TEST_F(SkeletonRuntime, SkinsSwapAttachmentsShownByTheOldSkin) {
  auto l = Load();
  spSkeleton* s = l->skeleton;
  spSkeleton_setSkinByName(s, "default");
  spSlot* body = spSkeleton_findSlot(s, "body");
  EXPECT_EQ(static_cast<spRegionAttachment*>(body->attachment)->path, "red");
  // An unknown name returns 0 and leaves the current skin in place.
  EXPECT_EQ(spSkeleton_setSkinByName(s, "missing"), 0);
  EXPECT_EQ(s->skin->name, "default");
  // The slot shows "red" from the old skin and the new one has an attachment of the same slot and
  // name, so it is exchanged; only the region path tells the two apart.
  spSkeleton_setSkinByName(s, "blue");
  EXPECT_EQ(static_cast<spRegionAttachment*>(body->attachment)->path, "green");
  spSkin* mixed = spSkin_create("mixed");
  spSkin_copySkin(mixed, l->data->defaultSkin);
  // Copying a skin shares its attachments, hence the equal pointers. Slot 1 is "tip".
  EXPECT_EQ(spSkin_getAttachment(mixed, 1, "alt"), spSkin_getAttachment(l->data->defaultSkin, 1, "alt"));
  spSkin_dispose(mixed);
}

TEST_F(SkeletonRuntime, BoundsPointsAndSegments) {
  auto l = Load();
  spSkeleton* s = l->skeleton;
  s->x = 20, s->y = 20;
  spSkeleton_updateWorldTransform(s);
  spSkeletonBounds* b = spSkeletonBounds_create();
  // Bounds are taken from the bones' world transforms, so the update above has to come first. The
  // box of 5 to each side around (20, 20) then spans 15 to 25.
  spSkeletonBounds_update(b, s, 1);
  ASSERT_EQ(b->count, 1);
  EXPECT_FLOAT_EQ(b->minX, 15);
  EXPECT_FLOAT_EQ(b->maxY, 25);
  EXPECT_NE(spSkeletonBounds_containsPoint(b, 20, 20), nullptr);
  EXPECT_EQ(spSkeletonBounds_containsPoint(b, 26, 20), nullptr);
  EXPECT_NE(spSkeletonBounds_intersectsSegment(b, 0, 20, 40, 20), nullptr);
  // The segment test looks for crossed edges, so a segment that lies inside the box is missed; a
  // caller that wants those hits also has to test a point.
  EXPECT_EQ(spSkeletonBounds_intersectsSegment(b, 18, 18, 22, 22), nullptr);  // wholly inside
  EXPECT_EQ(spSkeletonBounds_intersectsSegment(b, 0, 0, 40, 0), nullptr);
  spSkeletonBounds_dispose(b);
}

TEST_F(SkeletonRuntime, ClippingCutsTrianglesToAConvexPolygon) {
  const char* text = R"({"bones": [{"name": "root"}], "slots": [{"name": "c", "bone": "root", "attachment": "clip"}],
    "skins": {"default": {"c": {"clip": {"type": "clipping", "end": "c", "vertexCount": 4,
                                         "vertices": [0, 0, 0, 10, 10, 10, 10, 0]}}}}})";
  auto l = Load(text);
  ASSERT_NE(l->data, nullptr) << l->json->error;
  spSkeleton* s = l->skeleton;
  spSkeleton_updateWorldTransform(s);
  spSlot* slot = s->slots[0].get();
  spSkeletonClipping* c = spSkeletonClipping_create();
  // The clip polygon is placed by the slot's bone, so the world transform must be up to date here.
  spSkeletonClipping_clipStart(c, slot, static_cast<spClippingAttachment*>(slot->attachment));
  ASSERT_TRUE(spSkeletonClipping_isClipping(c));
  // A triangle from (-10, 5) to (20, 5) across: y-down world, so the box is 0..10 by -10..0.
  const float verts[] = {-10, -5, 20, -5, 5, -20};
  const float uvs[] = {0, 0, 1, 0, 0.5f, 1};
  const unsigned short tri[] = {0, 1, 2};
  spSkeletonClipping_clipTriangles(c, verts, 6, tri, 3, uvs, 2);
  ASSERT_GE(c->clippedVertices.size(), 6u);
  for (size_t i = 0; i < c->clippedVertices.size(); i += 2) {
    EXPECT_GE(c->clippedVertices[i], -1e-4f);
    EXPECT_LE(c->clippedVertices[i], 10 + 1e-4f);
    EXPECT_LE(c->clippedVertices[i + 1], 1e-4f);
    EXPECT_GE(c->clippedVertices[i + 1], -10 - 1e-4f);
  }
  EXPECT_EQ(c->clippedTriangles.size() % 3, 0u);
  // A convex piece of n corners is cut into n - 2 triangles: four corners are 8 floats and give (8
  // / 2 - 2) * 3 = 6 indices.
  EXPECT_EQ(c->clippedTriangles.size(), (c->clippedVertices.size() / 2 - 2) * 3);
  // The attachment names "c", the slot it starts on, as its end, so passing that slot ends the
  // clip.
  spSkeletonClipping_clipEnd(c, slot);
  EXPECT_FALSE(spSkeletonClipping_isClipping(c));
  spSkeletonClipping_dispose(c);
}

}  // namespace
