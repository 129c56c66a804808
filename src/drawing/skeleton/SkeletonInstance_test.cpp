// Skeleton instances without a device: frames and time, stepping across the loop and back,
// animation switches with and without mixes, events reaching the instance, copies, skins,
// attachments, slots, bones and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "drawing/skeleton/SkeletonSkin.h"
#include "drawing/skeleton/SkeletonTestSupport.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "runtime/values/RefString.h"
#include "runtime/RuntimeHooks.h"
#include "script/RuntimeError.h"
#include "testing/TempFolder.h"

namespace {

// Exercises skeleton instances on a small test rig through a host made of recording callbacks. The
// fixture installs the host and a console capture before each test and removes them afterwards;
// the callbacks write into function statics, which the tests then compare. Most tests follow one
// pattern: call Update with a frame, then read track time, bone position, events or bounds. In the
// rig "lift" lasts one second and raises the arm by 10, and "wave" lasts two seconds, so the
// expected numbers can be worked out by hand.
struct Events {
  std::vector<int32_t> subtypes;
  std::vector<std::string> names;
  // Serves as both game speed and frame rate, so a test can change the two together.
  double speed = 30;
};
Events& Seen() {
  static Events e;
  return e;
}
std::string& Console() {
  static std::string s;
  return s;
}

class SkeletonInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The statics outlive a test, so leftovers from the one before must go first.
    Seen() = Events{};
    Console().clear();
    Runtime_SetDiagnosticOutput([](const char* t) { Console() += t; });
    SkeletonHost host;
    host.gameSpeed = [] { return Seen().speed; };
    host.frameRate = [] { return Seen().speed; };
    host.performEvent = [](CInstance*, int32_t subtype) { Seen().subtypes.push_back(subtype); };
    host.setEventData = [](int32_t map) {
      // The listener sends -1 once an event is over; only real maps are recorded.
      if (map < 0) return;
      CDS_Map* m = DsMap_Get(map);
      RValue k;
      RValue_ConstructString(&k, "name");
      const DsMapEntry* e = m ? m->Find(&k) : nullptr;
      RValue_Destroy(&k);
      // The name is copied now because the map is destroyed as soon as the event is over. A map
      // without a name would show up as "?".
      Seen().names.push_back(e && e->m_value.m_pString ? e->m_value.m_pString->m_text : "?");
    };
    Skeleton_SetHost(host);
    rig_ = skeletontest::Rig(-1);
    ASSERT_TRUE(rig_->IsValid()) << CSkeletonSprite::LastError();
  }
  // The drawing instance, host and console output are global, so they are reset for the tests that
  // follow.
  void TearDown() override {
    Draw_SetDrawingInstance(nullptr);
    Skeleton_SetHost(SkeletonHost{});
    Runtime_SetDiagnosticOutput(nullptr);
  }
  // The local height, not the world one, so the placement passed to Update does not affect it.
  float ArmY(const CSkeletonInstance& s) { return spSkeleton_findBone(s.m_skeleton, "arm")->y; }

  std::unique_ptr<CSkeletonSprite> rig_;
};

// Steps one skeleton forwards, over the loop and back. The order of updates matters, since each
// step is measured from the frame before and the loop case needs a known direction.
TEST_F(SkeletonInstanceTest, FramesBecomeTimeAtTheSpriteRate) {
  CSkeletonInstance s(rig_.get());
  ASSERT_NE(s.m_skeleton, nullptr);
  EXPECT_EQ(s.GetAnimationName(0), "lift");  // the first animation, looping
  EXPECT_TRUE(s.IsLooping(0));
  EXPECT_FLOAT_EQ(s.GetTrackFrameCount(nullptr, 0), 30);
  EXPECT_TRUE(s.Update(15, 0, 0, 1, 1, 0, nullptr, nullptr));
  // Frame 15 of 30 is half of the one second, so half of the rise of 10.
  EXPECT_NEAR(ArmY(s), 5, 1e-4);
  EXPECT_NEAR(s.GetFrame(0), 15, 1e-3);
  // The same values again: no new pose.
  EXPECT_FALSE(s.Update(15, 0, 0, 1, 1, 0, nullptr, nullptr));
  // From 29 on to 1 keeps going forwards: two frames across the loop.
  s.Update(29, 0, 0, 1, 1, 0, nullptr, nullptr);
  // The difference of 28 is more than half of 30 and the last step went forwards, so time advances
  // to frame 31, which reads as 1.
  s.Update(1, 0, 0, 1, 1, 0, nullptr, nullptr);
  EXPECT_NEAR(s.GetFrame(0), 1, 1e-3);
  EXPECT_NEAR(ArmY(s), 10.0f / 30, 1e-3);
  // Back from 10 to 5 rewinds by five frames, even right after a forward step.
  s.Update(10, 0, 0, 1, 1, 0, nullptr, nullptr);
  // Track time is past one second by now, so the rewind is checked against the value before it
  // rather than an absolute one.
  const float before = spAnimationState_getCurrent(s.m_state, 0)->trackTime;
  s.Update(5, 0, 0, 1, 1, 0, nullptr, nullptr);
  EXPECT_NEAR(spAnimationState_getCurrent(s.m_state, 0)->trackTime, before - 5.0f / 30, 1e-4);
  EXPECT_NEAR(ArmY(s), 10.0f * 5 / 30, 1e-3);
  // A sprite with its own speed counts its frames at that rate.
  CSprite sprite;
  sprite.m_playbackSpeed = 60;
  // One second at 60 per second. The null sprite on the next line asks for a track that was never
  // started.
  EXPECT_FLOAT_EQ(s.GetTrackFrameCount(&sprite, 0), 60);
  EXPECT_FLOAT_EQ(s.GetTrackFrameCount(nullptr, 1), 0);
  EXPECT_EQ(s.GetAnimationFrames("wave"), 60);
  EXPECT_FLOAT_EQ(s.GetAnimationDuration("wave"), 2);
  EXPECT_EQ(s.GetAnimationFrames("nope"), 0);
  EXPECT_NE(Console().find("WARNING: Could not find animation \"nope\"\n"), std::string::npos);
}

// Stepping from 10 to 2 takes 8/30 seconds off a track that stands at 0.05, which would be
// negative. A looping track would wrap to its end, but this one has to stop at 0.
TEST_F(SkeletonInstanceTest, NonLoopingRewindStopsAtTheStart) {
  CSkeletonInstance s(rig_.get());
  s.SetAnimation("lift", false, nullptr);
  s.Update(3, 0, 0, 1, 1, 0, nullptr, nullptr);
  s.Update(10, 0, 0, 1, 1, 0, nullptr, nullptr);
  spAnimationState_getCurrent(s.m_state, 0)->trackTime = 0.05f;
  s.Update(2, 0, 0, 1, 1, 0, nullptr, nullptr);
  EXPECT_FLOAT_EQ(spAnimationState_getCurrent(s.m_state, 0)->trackTime, 0);
  EXPECT_FALSE(s.IsFinished(0));
  s.SetFrame(0, 29);
  // Track time is set directly because SetFrame wraps its argument within the animation's length;
  // equal to the duration counts as finished.
  spAnimationState_getCurrent(s.m_state, 0)->trackTime = 1;
  EXPECT_TRUE(s.IsFinished(0));
}

// Shows both meanings of the result: false when the frame count starts over, true when a mix lets
// it continue.
TEST_F(SkeletonInstanceTest, SwitchesResetWithoutAMixAndContinueWithOne) {
  CSkeletonInstance s(rig_.get());
  s.Update(12, 0, 0, 1, 1, 0, nullptr, nullptr);
  EXPECT_FALSE(s.SetAnimation("wave", true, nullptr));
  EXPECT_FLOAT_EQ(s.m_lastFrame, 0);
  EXPECT_TRUE(s.m_reset);
  s.Update(12, 0, 0, 1, 1, 0, nullptr, nullptr);
  // The mix is set for this direction, from wave to lift, which is the switch made next.
  s.SetMix("wave", "lift", 0.5f);
  EXPECT_TRUE(s.SetAnimation("lift", true, nullptr));
  EXPECT_FLOAT_EQ(s.m_lastFrame, 12);
  // An unknown name also gives false, but leaves the playing animation alone.
  EXPECT_FALSE(s.SetAnimation("missing", true, nullptr));
  EXPECT_EQ(s.GetAnimationName(0), "lift");
  EXPECT_FALSE(s.SetAnimationExt("wave", 2, true, nullptr));  // other tracks answer false
  EXPECT_EQ(s.GetAnimationName(2), "wave");
  s.ClearTrack(2);
  // A cleared track and a negative number both answer with an empty name.
  EXPECT_EQ(s.GetAnimationName(2), "");
  EXPECT_EQ(s.GetAnimationName(-1), "");
}

// The rate is 60 here, so the event keys of "lift" at 0.25 and 0.75 seconds become frames 15 and
// 45.
TEST_F(SkeletonInstanceTest, EventFramesAndEventsReachTheDrawingInstance) {
  Seen().speed = 60;
  CSkeletonInstance s(rig_.get());
  std::vector<float> frames;
  ASSERT_TRUE(s.GetEventFrames("lift", "hit", &frames));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_FLOAT_EQ(frames[0], 15);
  EXPECT_FLOAT_EQ(frames[1], 45);
  EXPECT_FALSE(s.GetEventFrames("wave", "hit", &frames));
  EXPECT_NE(Console().find("WARNING: Could not find any events in animation \"wave\"\n"), std::string::npos);
  EXPECT_FALSE(s.GetEventFrames("lift", "boom", &frames));
  EXPECT_NE(Console().find("WARNING: Could not find event with name \"boom\" in animation \"lift\"\n"),
            std::string::npos);

  // Events fire only while an instance is being drawn; Animation Update runs every time.
  auto* self = reinterpret_cast<CInstance*>(&s);
  s.Update(10, 0, 0, 1, 1, 0, self, nullptr);  // 10 of 60 frames: no key yet
  Draw_SetDrawingInstance(self);
  // Going from 10 to 20 passes the key at 15.
  s.Update(20, 0, 0, 1, 1, 0, self, nullptr);
  s.Update(20, 0, 0, 1, 1, 0, self, nullptr);
  // One 58 for the first update, then 59 and 58 for the second: animation events fire while
  // posing, before Animation Update. The third repeats the frame and still gets its 58, but no
  // second 59.
  EXPECT_EQ(Seen().subtypes, (std::vector<int32_t>{58, 59, 58, 58}));
  EXPECT_EQ(Seen().names, (std::vector<std::string>{"hit"}));
}

// The source is given one setting of each sort, so that a part left out of the copy shows up.
TEST_F(SkeletonInstanceTest, CopiesKeepAnimationSkinAttachmentsAndMixes) {
  CSkeletonInstance s(rig_.get());
  s.SetAnimation("wave", true, nullptr);
  s.SetSkin("swap");
  s.SetMix("wave", "lift", 0.25f);
  const float white[4] = {1, 1, 1, 1};
  ASSERT_TRUE(s.CreateAttachment("patch", "page", -1, 4, 4, 0, 0, 1, 1, 0, 0, 1, 1, 0, white, false));
  s.SetAttachment("tip", "patch", false);
  s.Update(30, 5, 6, 1, 1, 0, nullptr, nullptr);
  CSkeletonInstance copy(nullptr);
  copy.CopyConstruct(&s);
  EXPECT_EQ(copy.GetAnimationName(0), "wave");
  EXPECT_EQ(copy.GetSkinName(), "swap");
  // Holds only if the copy made its custom attachment before setting its slots, since the name
  // exists nowhere in the rig's own data.
  EXPECT_EQ(copy.GetAttachment("tip"), "patch");
  // Each instance frees its own custom attachments, so the two must not share one.
  EXPECT_NE(copy.m_custom[0].attachment, s.m_custom[0].attachment);
  EXPECT_FLOAT_EQ(spAnimationStateData_getMix(copy.m_stateData, spSkeletonData_findAnimation(copy.m_data, "wave"),
                                              spSkeletonData_findAnimation(copy.m_data, "lift")),
                  0.25f);
  // The copy starts at the negated x while it is built; this checks that the source's 5 is what
  // remains.
  EXPECT_FLOAT_EQ(copy.m_skeleton->x, 5);
}

TEST_F(SkeletonInstanceTest, CustomAttachmentsCreateReplaceAndDestroy) {
  CSkeletonInstance s(rig_.get());
  std::vector<std::string> errors;
  // The lambda captures nothing, so it reaches the local vector through a static pointer.
  static std::vector<std::string>* sink = &errors;
  RuntimeError_SetSink([](const char* t) { sink->emplace_back(t); });
  const float white[4] = {1, 1, 1, 1};
  ASSERT_TRUE(s.CreateAttachment("patch", "page", -1, 4, 4, 0, 0, 1, 1, 0, 0, 1, 1, 0, white, false));
  s.SetAttachment("tip", "patch", true);
  const spAttachment* first = spSkeleton_findSlot(s.m_skeleton, "tip")->attachment;
  // The last argument is the permission to replace. Without it a used name fails with one runtime
  // error and the old attachment stays.
  EXPECT_FALSE(s.CreateAttachment("patch", "page", -1, 4, 4, 0, 0, 1, 1, 0, 0, 1, 1, 0, white, false));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Custom attachment with name 'patch' already exists"), std::string::npos);
  ASSERT_TRUE(s.CreateAttachment("patch", "page", -1, 6, 6, 0, 0, 1, 1, 0, 0, 1, 1, 0, white, true));
  const spAttachment* second = spSkeleton_findSlot(s.m_skeleton, "tip")->attachment;
  // The slot showed the replaced attachment and must now point to the new one, not to the freed
  // one.
  EXPECT_NE(second, first);
  EXPECT_EQ(second->name, "patch");
  EXPECT_STREQ(s.AttachmentExists(nullptr, "patch", true), "patch");
  EXPECT_TRUE(s.DestroyAttachment("patch"));
  // Destroying an attachment empties the slot that showed it; destroying it once more simply
  // answers false.
  EXPECT_EQ(s.GetAttachment("tip"), "");
  EXPECT_FALSE(s.DestroyAttachment("patch"));
  // An attachment that only another skin holds.
  s.SetAttachment("tip", "other", false);
  EXPECT_EQ(s.GetAttachment("tip"), "other");
  s.SetAttachment("tip", nullptr, false);
  EXPECT_EQ(s.GetAttachment("tip"), "");
  // The sink writes into a local vector, so it must be removed before the test returns.
  RuntimeError_SetSink(nullptr);
}

TEST_F(SkeletonInstanceTest, SlotColoursAndBoneStates) {
  CSkeletonInstance s(rig_.get());
  EXPECT_EQ(s.GetSlotColour("body"), 0xFFFFFFFFu);
  // An unknown slot answers opaque white and an alpha of 1 rather than failing.
  EXPECT_EQ(s.GetSlotColour("nothing"), 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(s.GetSlotAlpha("nothing"), 1);
  s.SetSlotColour("body", 0x0080FF);
  s.SetSlotAlpha("body", 2);
  // The colour call changed the lower three bytes and left the alpha byte at FF; the alpha of 2
  // was clamped to 1.
  EXPECT_EQ(s.GetSlotColour("body"), 0xFF0080FFu);
  EXPECT_FLOAT_EQ(s.GetSlotAlpha("body"), 1);

  s.Update(0, 100, 100, 1, 1, 0, nullptr, nullptr);
  s.UpdateBounds();
  const int32_t map = DsMap_Create();
  ASSERT_TRUE(s.GetBoneState(0, "arm", map));
  const auto real = [&](const char* key) {
    RValue k;
    RValue_ConstructString(&k, key);
    const DsMapEntry* e = DsMap_Get(map)->Find(&k);
    RValue_Destroy(&k);
    // The value -999 marks a missing key, so it cannot be confused with a real result of 0.
    return e ? e->m_value.m_real : -999;
  };
  // The arm sits 12 to the right of its parent, and the skeleton stands at 100.
  EXPECT_DOUBLE_EQ(real("worldX"), 112);
  EXPECT_DOUBLE_EQ(real("worldY"), 100);
  // Only the angle: the position stays.
  DsMap_Get(map)->Clear();
  DsMap_Get(map)->AddString("angle", 45, nullptr);
  ASSERT_TRUE(s.SetBoneState(0, "arm", map));
  const spBone* arm = spSkeleton_findBone(s.m_skeleton, "arm");
  EXPECT_FLOAT_EQ(arm->rotation, 45);
  EXPECT_FLOAT_EQ(arm->x, 12);
  // A new world position moves the local one through the parent.
  DsMap_Get(map)->Clear();
  DsMap_Get(map)->AddString("worldX", 90, nullptr);
  DsMap_Get(map)->AddString("worldY", 100, nullptr);
  ASSERT_TRUE(s.SetBoneState(0, "arm", map));
  // World 90 with the parent at 100 is -10 locally.
  EXPECT_NEAR(arm->x, -10, 1e-4);
  EXPECT_FALSE(s.GetBoneState(0, "nobody", map));
  // No map has this number, which has to give false rather than a crash.
  EXPECT_FALSE(s.GetBoneData("arm", map + 1000));
  ASSERT_TRUE(s.GetBoneData("arm", map));
  // Bone data comes from the setup pose, so it still says 12 after the instance's own arm was
  // moved to -10.
  EXPECT_DOUBLE_EQ(real("x"), 12);
  DsMap_Destroy(map);
}

TEST_F(SkeletonInstanceTest, BoundsTurnWithTheAngleAndAnswerTheTests) {
  CSkeletonInstance s(rig_.get());
  s.Update(0, 50, 50, 2, 1, 90, nullptr, nullptr);  // 20 wide, 10 high, turned: 10 wide, 20 high
  float minX, minY, maxX, maxY;
  ASSERT_TRUE(s.GetMinMax(&minX, &minY, &maxX, &maxY));
  EXPECT_NEAR(maxX - minX, 10, 1e-3);
  EXPECT_NEAR(maxY - minY, 20, 1e-3);
  EXPECT_EQ(s.GetNumBounds(), 1);
  std::string name;
  int32_t count = 0;
  std::vector<float> v;
  ASSERT_TRUE(s.GetBoundsPolygon(0, &name, &count, &v));
  EXPECT_EQ(name, "box");
  EXPECT_EQ(count, 4);
  EXPECT_FALSE(s.GetBoundsPolygon(1, &name, &count, &v));
  // The turned box reaches 8 units up or down but not 8 to the side, so these two points would
  // swap results if the angle were ignored.
  EXPECT_TRUE(s.CollidePoint(50, 58));
  EXPECT_FALSE(s.CollidePoint(58, 50));
  EXPECT_TRUE(s.CollideLine(0, 50, 100, 50));
  EXPECT_FALSE(s.CollideRectangle(48, 48, 52, 52));  // inside, touching no edge
  EXPECT_TRUE(s.CollideRectangle(40, 40, 60, 45));
  EXPECT_TRUE(s.CollideEllipse(40, 40, 60, 60, 50, 50, 2, 1, 90));
  EXPECT_FALSE(s.CollideEllipse(80, 80, 90, 90, 50, 50, 2, 1, 90));
  CSkeletonInstance other(rig_.get());
  other.Update(0, 58, 50, 1, 1, 0, nullptr, nullptr);
  // At x 58 the other box, 10 wide and not turned, overlaps this one; at 90 they are well apart.
  EXPECT_TRUE(s.CollideSkeleton(&other));
  other.Update(0, 90, 50, 1, 1, 0, nullptr, nullptr);
  EXPECT_FALSE(s.CollideSkeleton(&other));
}

}  // namespace

namespace {

// "<dir>/hero.json" with "<dir>/hero.atlas" beside it; the page image is missing.
TEST_F(SkeletonInstanceTest, SpritesLoadFromASkeletonFileAndItsAtlas) {
  const kftest::TempFolder dir("kf_skeleton");
  const std::string base = dir.Path() + "/hero";
  // An assertion inside a lambda leaves only the lambda, so a failed open would be reported while
  // the test itself carries on.
  auto write = [](const std::string& path, const char* text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
  };
  write(base + ".atlas", skeletontest::Atlas());
  write(base + ".json", skeletontest::Json());
  CSprite sprite;
  // The extension is matched without regard to case; the files are named from the base name.
  ASSERT_TRUE(sprite.LoadFromFile((base + ".JSON").c_str(), 1, 0, false, false, 0, 0, 0));
  EXPECT_EQ(sprite.m_kind, SPRITE_SKELETAL);
  EXPECT_EQ(sprite.m_frameCount, INT32_MAX);
  // Measured on the setup pose: body -4..4 and tip 8..16 across, both 8 high; the box is no picture.
  EXPECT_EQ(sprite.m_width, 20);
  EXPECT_EQ(sprite.m_height, 8);
  ASSERT_NE(sprite.m_skeleton, nullptr);
  EXPECT_EQ(sprite.m_skeleton->GetAtlasPageTexture(0), -1);  // no page image: regions draw nothing
  EXPECT_NE(Console().find("First region name: red, x: 0, y: 0\n"), std::string::npos);
  EXPECT_NE(Console().find("First page name: rig.png, size: 16, 8\n"), std::string::npos);
  EXPECT_NE(Console().find("Default skin name: default\n"), std::string::npos);
  // A missing pair reads nothing and prints nothing.
  Console().clear();
  // A new sprite, so nothing from the successful load can hide a failure here.
  CSprite missing;
  EXPECT_FALSE(missing.LoadFromFile((dir.Path() + "/nobody.json").c_str(), 1, 0, false, false, 0, 0, 0));
  EXPECT_EQ(Console(), "");
  // A skeleton the reader refuses prints its error.
  write(base + ".json", "{\"bones\": []}");
  // The atlas written earlier is still in place, so it is the skeleton text alone that fails.
  EXPECT_FALSE(missing.LoadFromFile((base + ".json").c_str(), 1, 0, false, false, 0, 0, 0));
  EXPECT_NE(Console().find("Error: the skeleton has no bones\n"), std::string::npos);
}

}  // namespace

namespace {

// Counts the uses of one skin shared by two skeletons: each SetCustomSkin adds one, and choosing
// another skin gives it back.
TEST_F(SkeletonInstanceTest, ASkinMadeOfTwoSkinsIsHeldWhileSkeletonsUseIt) {
  CSkeletonInstance a(rig_.get()), b(rig_.get());
  CSkeletonSkin* skin = a.CreateSkin("mixed", {"default", "swap", "absent"});
  // An unknown source skin is reported and left out, and the new skin is made from the others.
  EXPECT_NE(Console().find("Skin absent not found in skeleton\n"), std::string::npos);
  EXPECT_EQ(skin->m_kind, kObjectKindSkeletonSkin);
  a.SetCustomSkin(skin);
  b.SetCustomSkin(skin);
  EXPECT_EQ(skin->m_useCount, 2);
  EXPECT_EQ(a.GetSkinName(), "mixed");
  // Both sets: swap's body replaces default's, and default's box stays.
  a.SetAttachment("tip", "other", false);
  EXPECT_EQ(a.GetAttachment("tip"), "other");
  EXPECT_EQ(a.GetAttachment("hit"), "box");
  a.SetSkin("default");
  EXPECT_EQ(skin->m_useCount, 1);
  b.SetSkin(nullptr);
  EXPECT_EQ(skin->m_useCount, 0);
  // A null name selects the default skin, as it does when a skeleton is set up.
  EXPECT_EQ(b.GetSkinName(), "default");
}

// A script may keep a skin after its sprite was replaced and set it on a skeleton of other data.
TEST_F(SkeletonInstanceTest, ASkinOutlivesItsSpriteDataAndFitsASmallerSkeleton) {
  // The fixture's unique pointer becomes a shared one because m_owner shares ownership of the
  // sprite data.
  std::shared_ptr<CSkeletonSprite> old(rig_.release());
  auto maker = std::make_unique<CSkeletonInstance>(old.get());
  maker->m_owner = old;
  CSkeletonSkin* skin = maker->CreateSkin("kept", {"default"});
  maker.reset();
  // With both the maker and this pointer gone, the skin alone can still be keeping the data alive.
  old.reset();
  const spSkin* s = skin->m_skin;
  ASSERT_FALSE(s->entries.empty());
  for (const auto& e : s->entries)
    if (e.attachment->type == SP_ATTACHMENT_REGION) {
      const auto* r = static_cast<const spRegionAttachment*>(e.attachment.get());
      ASSERT_NE(r->region, nullptr);
      // Reading the region's name touches the atlas itself, which would be freed memory if the
      // skin did not hold it.
      EXPECT_FALSE(r->region->name.empty());  // the old atlas is still there
    }
  // One slot only: the kept skin's entries for slots 1 and 2 name nothing here.
  CSkeletonSprite small;
  ASSERT_TRUE(small.ReadTexts(R"({"bones": [{"name": "root"}], "slots": [{"name": "body", "bone": "root",
    "attachment": "red"}], "skins": [{"name": "default", "attachments": {"body": {"red": {"width": 4, "height": 4}}}}]})",
                              skeletontest::Atlas(), std::strlen(skeletontest::Atlas()), ""))
      << CSkeletonSprite::LastError();
  // Declared after the small sprite, so it is destroyed first, while the data it points to still
  // exists.
  CSkeletonInstance user(&small);
  user.SetCustomSkin(skin);
  EXPECT_EQ(user.GetSkinName(), "kept");
  user.SetSkin("default");
  EXPECT_EQ(user.GetSkinName(), "default");
  // Going back to the skeleton's own skin restores its attachment, so the foreign skin left
  // nothing behind in the slot.
  EXPECT_EQ(user.GetAttachment("body"), "red");
}

}  // namespace
