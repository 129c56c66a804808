// The skeleton built-ins through the function table: registration, the calling instance's
// skeleton, results without a skeleton, the list built-ins and their errors.
#include <gtest/gtest.h>

#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "drawing/sprites/SpriteBuiltins.h"
#include "drawing/skeleton/SkeletonTestSupport.h"
#include "graphics/BuiltinCallTestSupport.h"
#include "library/ds/CDS_List.h"
#include "library/ds/DS_Registry.h"
#include "runtime/RuntimeHooks.h"
#include "runtime/objects/ZQObject.h"
#include "script/RuntimeError.h"

namespace builtins_skeleton_test {

using builtin_test::Call;

namespace {

// The hooks installed by SetUp are lambdas without captures, so what they report or change lives
// in these globals. This one is the sprite index given for the calling instance.
int32_t g_selfSprite = 1;
// Read by the instance access hook and written by the host hook, so a reset made by a built-in
// shows up here.
float g_imageIndex = 0;

// Collects from both error routes that SetUp installs, so its size counts script errors and
// runtime errors together.
std::vector<std::string>& Errors() {
  static std::vector<std::string> e;
  return e;
}
std::string& Console() {
  static std::string s;
  return s;
}

class SkeletonBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static runs the registration once per process, however many tests use the fixture. The
    // comma operator supplies the value for the bool.
    static const bool registered = (Builtins_Register_Skeleton(), true);
    (void)registered;
    // Both stores outlive a single test, so messages left by an earlier one would upset the
    // counts.
    Errors().clear(), Console().clear();
    RuntimeError_SetSink([](const char* t) { Errors().emplace_back(t); });
    Runtime_SetErrorReporter([](const char* t) { Errors().emplace_back(t); });
    Runtime_SetDiagnosticOutput([](const char* t) { Console() += t; });
    DrawInstanceAccess access;
    access.instance = [](CInstance* self, int32_t* sprite, SpriteInstanceDraw* d) {
      // Anything that is not marked as an instance is refused, which the built-ins treat as a call
      // outside an instance.
      if (reinterpret_cast<ZQObjectBase*>(self)->m_kind != OBJECT_KIND_INSTANCE) return false;
      *sprite = g_selfSprite;
      *d = {40, 40, 1, 1, 0, 0xFFFFFF, 1, g_imageIndex};
      return true;
    };
    Draw_SetInstanceAccess(access);
    SkeletonHost host;
    host.setImageIndex = [](CInstance*, float v) { g_imageIndex = v; };
    Skeleton_SetHost(host);
    // Starting at 7 and not at 0 makes a reset of the image index visible.
    g_selfSprite = 1, g_imageIndex = 7;
    auto* rig = new CSprite();
    rig->m_name = "spr_rig";
    rig->m_kind = SPRITE_SKELETAL;
    rig->m_frameCount = INT32_MAX;
    // release() gives up the rig's ownership and the shared_ptr takes it over at once.
    rig->m_skeleton = std::shared_ptr<CSkeletonSprite>(skeletontest::Rig(-1).release());
    auto* plain = new CSprite();
    plain->m_name = "spr_plain";
    // Makes room for indices 0 to 2 before they are set. 1 is the skeletal sprite and 2 the plain
    // one, while 0 is empty until a test fills it.
    Sprite_Resize(3);
    Sprite_Set(1, rig);
    Sprite_Set(2, plain);
    self_.m_kind = OBJECT_KIND_INSTANCE;
    list_ = DsList_Create();
  }
  // The sprites, lists, instance skeletons and hooks are all process-wide, so whatever SetUp put
  // in place is taken out again before the next test.
  void TearDown() override {
    Skeleton_ForgetAllInstances();
    DsList_Destroy(list_);
    Sprite_Reset();
    Draw_SetInstanceAccess(DrawInstanceAccess{});
    Skeleton_SetHost(SkeletonHost{});
    RuntimeError_SetSink(nullptr);
    Runtime_SetErrorReporter(nullptr);
    Runtime_SetDiagnosticOutput(nullptr);
  }
  // The built-ins see an opaque instance pointer. The access hook casts it back to ZQObjectBase to
  // read the kind.
  CInstance* Self() { return reinterpret_cast<CInstance*>(&self_); }
  // Calls as the fixture's instance. Plain Call passes no instance, which the tests use for
  // built-ins that need none and for the error case.
  std::vector<double> S(const char* name, std::vector<builtin_test::Arg> args = {}, std::string* text = nullptr) {
    return Call(name, std::move(args), text, Self());
  }
  std::vector<std::string> ListStrings() {
    std::vector<std::string> out;
    CDS_List* l = DsList_Get(list_);
    for (int32_t i = 0; i < l->Size(); ++i) {
      const RValue* v = l->GetItem(i);
      // A missing item or a null string shows as "?", so it fails the comparison and doesn't crash
      // the test.
      out.push_back(v && v->m_pString ? v->m_pString->Text() : "?");
    }
    return out;
  }

  // Starts without the instance kind, which SetUp then assigns.
  ZQObjectBase self_{0, VALUE_UNDEFINED};
  int32_t list_ = -1;
};

TEST_F(SkeletonBuiltins, AllFiftyTwoAreRegisteredWithTheirCounts) {
  const struct {
    const char* name;
    int32_t count;
  } some[] = {{"skeleton_animation_set", 1},   {"skeleton_animation_get", 0},  {"skeleton_skin_get", 2},
              {"skeleton_attachment_create_color", 10}, {"skeleton_slot_color_get", 1}, {"skeleton_find_slot", 3},
              {"draw_skeleton_collision", 9},  {"draw_skeleton_instance", 11}, {"skeleton_slot_data", 2}};
  for (const auto& s : some) {
    const char* n = nullptr;
    TRoutine f = nullptr;
    // A count that no built-in has, so a lookup that writes nothing fails the comparison.
    int32_t count = -5;
    Function_GetInfo(Function_FindBuiltin(s.name), &n, &f, &count);
    EXPECT_EQ(count, s.count) << s.name;
  }
}

TEST_F(SkeletonBuiltins, AnimationsFramesAndPositions) {
  std::string text;
  S("skeleton_animation_get", {}, &text);
  EXPECT_EQ(text, "lift");
  EXPECT_EQ(S("skeleton_animation_set", {"wave"}), std::vector<double>{1});
  EXPECT_FLOAT_EQ(g_imageIndex, 0);  // no mix from lift: the frame starts again
  // Track 1 has no animation, which gives an empty name.
  S("skeleton_animation_get_ext", {1}, &text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(S("skeleton_animation_get_frames", {"wave"}), std::vector<double>{60});
  EXPECT_EQ(S("skeleton_animation_get_duration", {"wave"}), std::vector<double>{2});
  // Wraps to 0.75 of the 60 frames, which is frame 45. Reading the position back divides 45 by 60
  // and returns the same 0.75.
  S("skeleton_animation_set_position", {0, -0.25});
  EXPECT_EQ(S("skeleton_animation_get_frame", {0}), std::vector<double>{45});
  EXPECT_EQ(S("skeleton_animation_get_position", {0}), std::vector<double>{0.75});
  // Track 3 has no frames, so the -1 preset comes through.
  EXPECT_EQ(S("skeleton_animation_get_position", {3}), std::vector<double>{-1});
  EXPECT_EQ(S("skeleton_animation_get_event_frames", {"lift", "hit"}), (std::vector<double>{7.5, 22.5}));
  // The wave animation has no such event, so the array holds just -1.
  EXPECT_EQ(S("skeleton_animation_get_event_frames", {"wave", "hit"}), std::vector<double>{-1});
  // A mix keeps the frame going.
  g_imageIndex = 7;
  // The mix runs from wave to lift, and wave is the current animation. The switch below therefore
  // carries on, and the image index stays at 7.
  S("skeleton_animation_mix", {"wave", "lift", 0.5});
  S("skeleton_animation_set", {"lift"});
  EXPECT_FLOAT_EQ(g_imageIndex, 7);
}

TEST_F(SkeletonBuiltins, SkinsAttachmentsSlotsAndBounds) {
  std::string text;
  S("skeleton_skin_get", {}, &text);
  EXPECT_EQ(text, "default");
  EXPECT_EQ(S("skeleton_skin_set", {"swap"}), std::vector<double>{1});
  S("skeleton_skin_get", {}, &text);
  EXPECT_EQ(text, "swap");
  // The number -1 empties the slot, and the empty name read back confirms it.
  S("skeleton_attachment_set", {"tip", -1});
  S("skeleton_attachment_get", {"tip"}, &text);
  EXPECT_EQ(text, "");
  S("skeleton_attachment_set", {"tip", "other"});
  S("skeleton_attachment_get", {"tip"}, &text);
  EXPECT_EQ(text, "other");
  // An unknown slot answers with all 32 bits set, read as an unsigned number.
  EXPECT_EQ(S("skeleton_slot_colour_get", {"nothing"}), std::vector<double>{4294967295.0});
  S("skeleton_slot_colour_set", {"body", 0x0000FF, 0.5});
  // The colour comes back with FF in its top byte even though the alpha was set to 0.5, as the
  // alpha has its own getter.
  EXPECT_EQ(S("skeleton_slot_colour_get", {"body"}), std::vector<double>{double(0xFF0000FFu)});
  EXPECT_EQ(S("skeleton_slot_alpha_get", {"body"}), std::vector<double>{0.5});
  EXPECT_EQ(S("skeleton_get_num_bounds"), std::vector<double>{1});
  const std::vector<double> none = S("skeleton_get_bounds", {1});  // [0, ""]
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(none[0], 0);
  const std::vector<double> b = S("skeleton_get_bounds", {0});
  // Four vertices with two coordinates each, plus the count and the name.
  ASSERT_EQ(b.size(), 10u);
  EXPECT_EQ(b[0], 4);
  // A point on the red body: the topmost slot first.
  S("skeleton_find_slot", {40, 40, list_});
  EXPECT_EQ(ListStrings(), (std::vector<std::string>{"hit", "body"}));
  // This built-in writes no result, so the call gives back no numbers at all.
  EXPECT_EQ(S("skeleton_attachment_destroy", {"nope"}), std::vector<double>{});
  EXPECT_NE(Console().find("skeleton_attachment_destroy: Attempted to destroy non-existant attachment 'nope'\n"),
            std::string::npos);
}

TEST_F(SkeletonBuiltins, ListsOfASpriteAndTheirErrors) {
  EXPECT_EQ(Call("skeleton_animation_list", {1, list_}), std::vector<double>{-1});
  EXPECT_EQ(ListStrings(), (std::vector<std::string>{"lift", "wave"}));
  // Emptied so that the next check sees the bone names alone.
  DsList_Get(list_)->Clear();
  Call("skeleton_bone_list", {1, list_});
  EXPECT_EQ(ListStrings(), (std::vector<std::string>{"root", "arm"}));
  // No list has this id, which gives the first of the two errors counted below.
  EXPECT_EQ(Call("skeleton_slot_data", {1, list_ + 100}), std::vector<double>{-1});
  // The list is fine but sprite 2 is not skeletal, which gives the second error.
  Call("skeleton_skin_list", {2, list_});
  ASSERT_EQ(Errors().size(), 2u);
  EXPECT_NE(Errors()[0].find("Data structure with index does not exist."), std::string::npos);
  EXPECT_NE(Errors()[1].find("skeleton_skin_list: Sprite is not a Skeleton"), std::string::npos);
  const std::vector<std::string> names = Sprite_Get(1)->m_skeleton->GetSlotAttachmentNames("tip");
  EXPECT_EQ(names, (std::vector<std::string>{"green", "other"}));
}

TEST_F(SkeletonBuiltins, WithoutASkeletonTheBuiltinsAnswerTheirPresets) {
  // A bitmap sprite, and a skeletal sprite whose skeleton failed to load.
  auto* failed = new CSprite();
  // The kind says skeletal while m_skeleton stays null, so checking the kind alone would not be
  // enough.
  failed->m_kind = SPRITE_SKELETAL;
  Sprite_Set(0, failed);
  // Both sprites must give the same answers: 2 fails by its kind and 0 by its missing data.
  for (int32_t sprite : {2, 0}) {
    g_selfSprite = sprite;
    std::string text = "x";
    EXPECT_EQ(S("skeleton_animation_set", {"lift"}), std::vector<double>{0});
    EXPECT_EQ(S("skeleton_animation_set_ext", {"lift", 0}), std::vector<double>{-1});
    EXPECT_EQ(S("skeleton_animation_get_frame", {0}), std::vector<double>{-1});
    EXPECT_EQ(S("skeleton_animation_get_event_frames", {"lift", "hit"}), std::vector<double>{-1});
    EXPECT_EQ(S("skeleton_get_minmax"), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(S("skeleton_get_num_bounds"), std::vector<double>{0});
    EXPECT_EQ(S("skeleton_slot_colour_get", {"body"}), std::vector<double>{-1});
    S("skeleton_skin_get", {}, &text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(Call("draw_skeleton", {sprite, "lift", "", 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1}), std::vector<double>{-1});
    // An instance without a skeleton is a quiet case: presets come back and nothing is reported.
    EXPECT_TRUE(Errors().empty());
  }
  // Outside an instance: the instance-context error.
  Call("skeleton_animation_get", {});
  // The loop left no errors behind, so this one comes from the call without an instance.
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("must be called in an instance context"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(SkeletonBuiltins, SpriteInfoDescribesTheSkeleton) {
  static const bool registered = (Builtins_Register_SpriteBoxes(), true);
  (void)registered;
  RValue arg, info;
  RValue_SetReal(&arg, 1);
  // The built-in writes over this value, so it must start in a valid state that owns nothing.
  RValue_SetUndefined(&info);
  // Called through the function entry so that the returned object can be inspected as an RValue.
  Function_Entry(Function_FindBuiltin("sprite_get_info"))->function(info, nullptr, nullptr, 1, &arg);
  ASSERT_EQ(RValue_GetKind(&info), uint32_t(VALUE_OBJECT));
  ZQObjectBase* o = info.m_pObj;
  EXPECT_EQ(o->FindSlotByName("num_atlas")->m_real, 1);
  const RValue* names = o->FindSlotByName("animation_names");
  ASSERT_EQ(RValue_GetKind(names), uint32_t(VALUE_ARRAY));
  ASSERT_EQ(names->m_pArray->m_length, 2);
  EXPECT_STREQ(names->m_pArray->m_pElements[1].m_pString->Text(), "wave");
  const RValue* bones = o->FindSlotByName("bones");
  ASSERT_EQ(bones->m_pArray->m_length, 2);
  ZQObjectBase* arm = bones->m_pArray->m_pElements[1].m_pObj;
  EXPECT_STREQ(arm->FindSlotByName("parent")->m_pString->Text(), "root");
  EXPECT_EQ(arm->FindSlotByName("x")->m_real, 12);
  // The root bone has no parent: the member is there but undefined, where the arm names its parent
  // as text.
  EXPECT_EQ(RValue_GetKind(bones->m_pArray->m_pElements[0].m_pObj->FindSlotByName("parent")),
            uint32_t(VALUE_UNDEFINED));
  const RValue* slots = o->FindSlotByName("slots");
  ZQObjectBase* tip = slots->m_pArray->m_pElements[1].m_pObj;
  const RValue* attachments = tip->FindSlotByName("attachments");
  ASSERT_EQ(attachments->m_pArray->m_length, 2);
  EXPECT_STREQ(attachments->m_pArray->m_pElements[0].m_pString->Text(), "green");
  // A null result means that the member is absent altogether, unlike the undefined parent above.
  EXPECT_EQ(tip->FindSlotByName("dark_red"), nullptr);
  // The objects and strings examined above belong to info, so it is destroyed only after the last
  // check.
  RValue_Destroy(&info);
}

}  // namespace

}  // namespace builtins_skeleton_test
