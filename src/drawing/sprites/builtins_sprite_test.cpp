// The sprite box, mask and origin built-ins.
#include "animation/Sequence.h"
#include "animation/SequenceKeysTestSupport.h"
#include "drawing/nineslice/CNineSliceData.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/fonts/Font.h"
#include "drawing/fonts/FontBuiltins.h"
#include "drawing/sprites/SpriteBuiltins.h"
#include "graphics/image/Bitmap32.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/BuiltinCallTestSupport.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefString.h"
#include "runtime/objects/ZQObject.h"
#include "runtime/RuntimeHooks.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// A function-level static, so the capture-free lambda passed to the refresher hook can reach it.
// It holds the index of each sprite whose box was refreshed, in call order.
std::vector<int32_t>& Refreshed() {
  static std::vector<int32_t> r;
  return r;
}

// Shared setup for the sprite tests: built-ins are registered for the whole run, while the refresh
// hook and the sprite list are set up and cleared around each test.
class SpriteBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs before every test, but a static initialiser runs once per process, so the
    // built-ins are registered a single time.
    static const bool registered = [] {
      Builtins_Register_SpriteBoxes();
      Builtins_Register_SpriteAssets();
      Builtins_Register_FontAssets();
      return true;
    }();
    (void)registered;
    // The list outlives a test, so leftovers from the one before would upset the exact
    // comparisons.
    Refreshed().clear();
    Sprite_SetBBoxRefresher([](int32_t s) { Refreshed().push_back(s); });
  }
  void TearDown() override {
    // The hook is taken out before the sprites go, so the reset runs without it.
    Sprite_SetBBoxRefresher(nullptr);
    Sprite_Reset();
  }
  static double Call(const char* name, std::vector<double> args) {
    const std::vector<double> r = builtin_test::Call(name, std::vector<builtin_test::Arg>(args.begin(), args.end()));
    // -2 marks a call that gave no number back. It differs from -1, which the built-ins themselves
    // return for a missing sprite.
    return r.empty() ? -2 : r[0];
  }
};

TEST_F(SpriteBuiltins, BoxesMasksAndOffsets) {
  auto* s = new CSprite();
  s->m_width = 32, s->m_height = 8, s->m_frameCount = 1;
  s->m_bitmaps.push_back(std::make_unique<CBitmap32>(32, 8, 0));  // opaque
  s->MakeFrameTPEs();
  const int32_t index = Sprite_Add(s);
  const double sp = index;
  // Manual box clamped to the frame; a rectangle shape means bounding-box collisions.
  Call("sprite_collision_mask", {sp, 0, 2, -5, 1, 100, 6, 1, 0});
  // The frame is 32 x 8, so left -5 is clamped to 0 and right 100 to 31, while bottom 6 already
  // lies within 0..7 and stays.
  EXPECT_EQ(Call("sprite_get_bbox_left", {sp}), 0);
  EXPECT_EQ(Call("sprite_get_bbox_right", {sp}), 31);
  EXPECT_EQ(Call("sprite_get_bbox_bottom", {sp}), 6);
  EXPECT_EQ(Call("sprite_get_bbox_mode", {sp}), 2);
  EXPECT_EQ(s->m_collisionKind, SPRITE_COLLIDE_BBOX);
  // With bounding-box collisions there are no per-pixel bits, so frame 0 has no mask to hand out.
  EXPECT_EQ(s->GetMaskBits(0), nullptr);
  Call("sprite_set_bbox", {sp, 2, 3, 4, 5});
  EXPECT_EQ(Call("sprite_get_bbox_top", {sp}), 3);
  // Mode 1 takes the whole frame again: the right edge goes from the 4 set above back to 32 - 1 =
  // 31.
  Call("sprite_set_bbox_mode", {sp, 1});
  EXPECT_EQ(Call("sprite_get_bbox_right", {sp}), 31);
  Call("sprite_set_offset", {sp, 16, 4});
  EXPECT_EQ(s->m_xOrigin, 16);
  EXPECT_EQ(s->m_boundingRadius, 17);  // ceil(sqrt(16 * 16 + 4 * 4))
  // One entry for each of the four calls that changed the sprite: the mask, the box, the box mode
  // and the offset. The getters in between add none.
  EXPECT_EQ(Refreshed(), (std::vector<int32_t>{index, index, index, index}));
  // Missing sprites: -1 and nothing refreshed.
  EXPECT_EQ(Call("sprite_get_bbox_left", {7}), -1);
  EXPECT_EQ(Call("sprite_get_bbox_mode", {-1}), -1);
  Call("sprite_set_offset", {7, 1, 1});
  EXPECT_EQ(Refreshed().size(), 4u);
}

TEST_F(SpriteBuiltins, AssetGettersAndSpeed) {
  auto* s = new CSprite();
  // No bitmaps are added, because the getters below answer from these fields alone.
  s->m_width = 24, s->m_height = 10, s->m_frameCount = 3, s->m_xOrigin = 5, s->m_yOrigin = 6;
  const double sp = Sprite_Add(s);
  EXPECT_EQ(Call("sprite_exists", {sp}), 1);
  // Only one sprite has been added, so the next index is free and stands for a missing sprite
  // throughout this test.
  EXPECT_EQ(Call("sprite_exists", {sp + 1}), 0);
  std::string name;
  // Text results come back through the extra pointer, not in the list of numbers.
  builtin_test::Call("sprite_get_name", {sp + 1}, &name);
  EXPECT_EQ(name, "<undefined>");
  // Each getter is asked twice: the existing sprite must give `value` and the free index must give
  // -1. The test sets no speed, so 30 and type 0 are what a new sprite starts with.
  struct Case {
    const char* fn;
    double value;
  } cases[] = {{"sprite_get_number", 3}, {"sprite_get_width", 24}, {"sprite_get_height", 10},
               {"sprite_get_xoffset", 5}, {"sprite_get_yoffset", 6}, {"sprite_get_speed", 30},
               {"sprite_get_speed_type", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.fn, {sp}), c.value) << c.fn;
    EXPECT_EQ(Call(c.fn, {sp + 1}), -1) << c.fn;
  }
  // One call sets both the speed and its type, and the fraction in 12.5 must survive.
  Call("sprite_set_speed", {sp, 12.5, 1});
  EXPECT_EQ(Call("sprite_get_speed", {sp}), 12.5);
  EXPECT_EQ(Call("sprite_get_speed_type", {sp}), 1);
  // Deleting gives 1 the first time and -1 once the sprite is gone.
  EXPECT_EQ(Call("sprite_delete", {sp}), 1);
  EXPECT_EQ(Call("sprite_exists", {sp}), 0);
  EXPECT_EQ(Call("sprite_delete", {sp}), -1);
}

// Static for the same reason as Refreshed(): the error sink is a lambda without captures.
std::vector<std::string>& FontErrors() {
  static std::vector<std::string> e;
  return e;
}

// Sprite fonts live beside the sprites they are made from.
TEST_F(SpriteBuiltins, FontsFromSpritesAndTheirRefusals) {
  FontErrors().clear();
  RuntimeError_SetSink([](const char* m) { FontErrors().push_back(m); });
  auto* s = new CSprite();
  s->m_width = 8, s->m_height = 8, s->m_frameCount = 10;
  // Ten frames for ten characters. With 48 as the first character they cover '0' (48) to '9' (57).
  for (int i = 0; i < 10; ++i) s->m_bitmaps.push_back(std::make_unique<CBitmap32>(8, 8, 0));
  s->MakeFrameTPEs();
  const double sp = Sprite_Add(s);
  const double missingSprite = sp + 1;

  // The result is a font reference; its index is what the other calls take.
  RValue args[4];
  for (int i = 0; i < 4; ++i) RValue_SetReal(&args[i], std::vector<double>{sp, 48, 0, 1}[size_t(i)]);
  RValue ref;
  RValue_SetUndefined(&ref);
  // Called through the function table to keep the raw RValue, since Call() would reduce the result
  // to a double and the reference bits are checked next.
  Function_Entry(Function_FindBuiltin("font_add_sprite"))->function(ref, nullptr, nullptr, 4, args);
  ASSERT_EQ(RValue_GetKind(&ref), uint32_t(VALUE_REF));
  // A reference packs two halves into 64 bits: the upper 32 tell what it refers to and the lower
  // 32 are the index.
  EXPECT_EQ(ref.m_bits >> 32, 0x01000007u);
  const double font = int32_t(ref.m_bits & 0xFFFFFFFF);
  ASSERT_GE(font, 0);
  EXPECT_EQ(Call("font_exists", {font}), 1);
  const CFontKF* made = Font_Find(int32_t(font));
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->GetGlyph('0') && made->GetGlyph('9'));
  // ':' is 58, one past the last of the ten frames, so it must have no glyph.
  EXPECT_FALSE(made->GetGlyph(':'));
  EXPECT_TRUE(FontErrors().empty());

  // The rows run in order and share one font. The first font_delete removes it, and the two rows
  // after that depend on it being gone. The -2 in the first row is Call()'s mark for no number.
  struct Case {
    const char* fn;
    std::vector<double> args;
    double result;
    std::vector<std::string> errors;
  } cases[] = {
      {"font_add_sprite", {missingSprite, 48, 0, 1}, -2, {"Trying to create font from non-existing sprite."}},
      {"font_replace_sprite", {font, missingSprite, 48, 0, 1}, 0, {"Trying to replace font from non-existing sprite."}},
      {"font_get_first", {font + 40}, -1, {}},
      {"font_get_size", {font + 40}, 0, {}},
      {"font_delete", {font}, 1, {}},
      {"font_delete", {font}, 0, {"Trying to delete non-existing font."}},
      {"font_replace_sprite", {font, sp, 65, 0, 1}, 0, {"Trying to replace non-existing font."}},
  };
  for (const Case& c : cases) {
    FontErrors().clear();
    EXPECT_EQ(Call(c.fn, c.args), c.result) << c.fn;
    // Rows with an empty error list check only the result.
    if (!c.errors.empty()) {
      EXPECT_EQ(FontErrors(), c.errors) << c.fn;
    }
  }
  // The refused font_replace_sprite must not have brought the deleted font back.
  EXPECT_FALSE(Font_Find(int32_t(font)));
  // Starts with other text, so an empty name afterwards proves that the call wrote one.
  std::string face = "unset";
  builtin_test::Call("font_get_fontname", {font + 40}, &face);
  EXPECT_EQ(face, "");
  // TearDown looks after sprites and the refresher only, so the error sink and the fonts are put
  // back here.
  RuntimeError_SetSink(nullptr);
  Font_FreeAll();
}

// A 4 x 4 sprite of one frame of that kind; its index.
double AddOfKind(int32_t kind) {
  auto* s = new CSprite();
  s->m_kind = kind;
  s->m_width = 4, s->m_height = 4, s->m_frameCount = 1;
  s->m_bitmaps.push_back(std::make_unique<CBitmap32>(4, 4, 0));
  s->MakeFrameTPEs();
  return double(Sprite_Add(s));
}

// Both built-ins give 0 for bitmap sprites and for missing ones, and -1 for vector and skeletal
// sprites. A missing sprite is also reported on the console.
TEST_F(SpriteBuiltins, PrefetchAndFlushByKind) {
  std::string console;
  // The lambda can't capture the local string, so it writes through this static pointer. It is
  // assigned on a separate line because a static initialiser would run only once.
  static std::string* sink = nullptr;
  sink = &console;
  Runtime_SetDiagnosticOutput([](const char* t) { *sink += t; });
  const double bitmap = AddOfKind(SPRITE_BITMAP), vector = AddOfKind(SPRITE_VECTOR),
               skeletal = AddOfKind(SPRITE_SKELETAL);
  const double missing = skeletal + 1;
  for (const char* fn : {"sprite_flush", "sprite_prefetch"}) {
    EXPECT_EQ(Call(fn, {missing}), 0) << fn;
    EXPECT_EQ(Call(fn, {vector}), -1) << fn;
    EXPECT_EQ(Call(fn, {bitmap}), 0) << fn;
    EXPECT_EQ(Call(fn, {skeletal}), -1) << fn;
  }
  // Searched for, not compared whole, because the loop leaves the output of several calls in the
  // same text.
  EXPECT_NE(console.find("sprite_flush: Sprite id " + std::to_string(int(missing)) + " not found\n"),
            std::string::npos);
  console.clear();
  // A missing sprite inside the list is reported and passed over, and the call still gives 0. The
  // two valid entries print nothing, so the text can be compared exactly.
  EXPECT_EQ(builtin_test::Call("sprite_prefetch_multi", {std::vector<double>{bitmap, missing, bitmap}}),
            std::vector<double>{0});
  EXPECT_EQ(console, "sprite_prefetch_multi: Sprite id " + std::to_string(int(missing)) + " not found\n");
  // A vector sprite ends the call with -1, so the missing sprite after it is not reached.
  EXPECT_EQ(builtin_test::Call("sprite_flush_multi", {std::vector<double>{bitmap, vector, missing}}),
            std::vector<double>{-1});
  EXPECT_EQ(console.find("not found", console.find("vector sprites")), std::string::npos);  // stopped there
  // A plain number in place of an array gives -1.
  EXPECT_EQ(Call("sprite_flush_multi", {5}), -1);
  // `sink` points at a local string, so the output must be unhooked before the test returns.
  Runtime_SetDiagnosticOutput(nullptr);
}

std::vector<std::string>& DuplicateErrors() {
  static std::vector<std::string> e;
  return e;
}

TEST_F(SpriteBuiltins, DuplicateRefusesVectorAndSkeletalSprites) {
  // A negative index means the name is not in the function table yet, so the registration is
  // skipped if it was already done.
  if (Function_FindBuiltin("sprite_duplicate") < 0) Builtins_Register_SpriteRuntime();
  RuntimeError_SetSink([](const char* m) { DuplicateErrors().push_back(m); });
  const double bitmap = AddOfKind(SPRITE_BITMAP), vector = AddOfKind(SPRITE_VECTOR),
               skeletal = AddOfKind(SPRITE_SKELETAL);
  // `copied` tells whether a new sprite is expected, and a null `error` means that nothing may be
  // reported. The last row is a missing sprite, which gives -1 in silence.
  struct Case {
    double sprite;
    bool copied;
    const char* error;
  } cases[] = {
      {bitmap, true, nullptr},
      {vector, false, "sprite_duplicate: not supported for vector sprites"},
      {skeletal, false, "sprite_duplicate: not supported for skeleton based sprites"},
      {skeletal + 10, false, nullptr},
  };
  for (const Case& c : cases) {
    DuplicateErrors().clear();
    RValue arg, result;
    RValue_SetReal(&arg, c.sprite);
    // Set to undefined first, so a refusal that leaves the result alone can be told from one that
    // writes a number.
    RValue_SetUndefined(&result);
    Function_Entry(Function_FindBuiltin("sprite_duplicate"))->function(result, nullptr, nullptr, 1, &arg);
    if (c.error) {
      EXPECT_EQ(RValue_GetKind(&result), uint32_t(VALUE_UNDEFINED)) << c.sprite;  // left as it was
    } else {
      EXPECT_EQ(RValue_GetKind(&result), uint32_t(VALUE_REAL)) << c.sprite;
      if (c.copied)
        EXPECT_TRUE(Sprite_Exists(int32_t(result.m_real))) << c.sprite;
      else
        EXPECT_EQ(result.m_real, -1) << c.sprite;
    }
    // The whole list is compared, so an unexpected extra error fails the row too.
    EXPECT_EQ(DuplicateErrors(), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{}) << c.sprite;
  }
  RuntimeError_SetSink(nullptr);
}

}  // namespace

namespace {

// Calls the built-in through the function table and returns the raw result, which stays undefined
// for a missing sprite. The caller releases a returned struct with RValue_Destroy.
RValue SpriteInfo(double sprite) {
  RValue arg, result;
  RValue_SetReal(&arg, sprite);
  RValue_SetUndefined(&result);
  Function_Entry(Function_FindBuiltin("sprite_get_info"))->function(result, nullptr, nullptr, 1, &arg);
  return result;
}

TEST_F(SpriteBuiltins, InfoDescribesTheSpriteAndEachFrame) {
  auto* s = new CSprite();
  s->m_name = "spr_info";
  s->m_width = 6, s->m_height = 4, s->m_frameCount = 2, s->m_xOrigin = 3, s->m_yOrigin = 1;
  for (int i = 0; i < 2; ++i) s->m_bitmaps.push_back(std::make_unique<CBitmap32>(6, 4, 0));
  s->MakeFrameTPEs();
  s->m_collisionKind = SPRITE_COLLIDE_ROTATED;
  s->m_bboxRight = 5, s->m_bboxBottom = 3;
  const double sp = Sprite_Add(s);

  RValue info = SpriteInfo(sp);
  ASSERT_EQ(RValue_GetKind(&info), uint32_t(VALUE_OBJECT));
  ZQObjectBase* o = info.m_pObj;
  // A missing slot is recorded as a failure and read as -99, so the remaining fields are still
  // checked and no null pointer is followed.
  const auto real = [](ZQObjectBase* obj, const char* name) {
    const RValue* v = obj->FindSlotByName(name);
    EXPECT_TRUE(v) << name;
    return v ? v->m_real : -99.0;
  };
  const std::pair<const char*, double> fields[] = {
      {"width", 6},         {"height", 4},        {"xoffset", 3},      {"yoffset", 1},       {"type", 0},
      {"bbox_right", 5},    {"bbox_bottom", 3},   {"num_subimages", 2}, {"frame_speed", 1},  {"frame_type", -1},
      {"use_mask", 0},      {"rotated_bounds", 1}, {"transparent", 1},  {"preload", 1},       {"smooth", 0}};
  for (const auto& [name, want] : fields) EXPECT_EQ(real(o, name), want) << name;
  EXPECT_STREQ(o->FindSlotByName("name")->m_pString->Text(), "spr_info");
  // These slots exist even when the sprite has no nine-slice settings and no sequence; they hold
  // undefined.
  for (const char* name : {"nineslice", "messages", "frame_info"})
    EXPECT_EQ(RValue_GetKind(o->FindSlotByName(name)), uint32_t(VALUE_UNDEFINED)) << name;
  const RValue* frames = o->FindSlotByName("frames");
  ASSERT_EQ(RValue_GetKind(frames), uint32_t(VALUE_ARRAY));
  ASSERT_EQ(frames->m_pArray->m_length, 2);
  ZQObjectBase* second = frames->m_pArray->m_pElements[1].m_pObj;
  // Entry 1 of the frames array must describe the same texture page entry as frame 1 of the
  // sprite.
  const TPE* tpe = s->GetTPE(1);
  EXPECT_EQ(real(second, "w"), 6);
  EXPECT_EQ(real(second, "original_height"), 4);
  EXPECT_EQ(real(second, "texture"), tpe->texture);
  // `o`, `frames` and `second` all point into this struct and must not be used after it.
  RValue_Destroy(&info);

  // A sprite with nine-slice settings hands out that very object.
  auto* nine = new CNineSliceData();
  Sprite_SetNineSlice(s, nine);
  info = SpriteInfo(sp);
  const RValue* held = info.m_pObj->FindSlotByName("nineslice");
  ASSERT_EQ(RValue_GetKind(held), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(held->m_pObj, nine);
  // The struct still holds the nine-slice object, so it is released before the sprite gives that
  // object up.
  RValue_Destroy(&info);
  Sprite_SetNineSlice(s, nullptr);

  RValue missing = SpriteInfo(sp + 1);
  EXPECT_EQ(RValue_GetKind(&missing), uint32_t(VALUE_UNDEFINED));
}

// Member `name` of each struct of a list, as text (numbers written with %g).
std::vector<std::string> ListMember(ZQObjectBase* info, const char* list, const char* name) {
  const RValue* v = info->FindSlotByName(list);
  std::vector<std::string> out;
  // A missing list, or one that isn't an array, gives an empty result, so the comparison in the
  // test fails without a crash.
  if (!v || RValue_GetKind(v) != VALUE_ARRAY) return out;
  for (int32_t i = 0; i < v->m_pArray->m_length; ++i) {
    const RValue* m = v->m_pArray->m_pElements[i].m_pObj->FindSlotByName(name);
    char number[32];
    // %g drops trailing zeros, so 2.0 becomes "2". A missing member shows up as "-99".
    std::snprintf(number, sizeof number, "%g", m ? m->m_real : -99.0);
    out.emplace_back(m && RValue_GetKind(m) == VALUE_STRING ? m->m_pString->Text() : number);
  }
  return out;
}

TEST_F(SpriteBuiltins, InfoListsTheMessagesAndFramesOfTheSpritesSequence) {
  auto* s = new CSprite();
  s->m_width = s->m_height = 4, s->m_frameCount = 3;
  for (int i = 0; i < 3; ++i) s->m_bitmaps.push_back(std::make_unique<CBitmap32>(4, 4, 0));
  s->MakeFrameTPEs();
  const double sp = Sprite_Add(s);
  CSequence* seq = CSequenceManager::CreateSequence();
  s->m_pSequence = seq;

  // A message track without keyframes, no frame track: the number 0 and undefined.
  RValue info = SpriteInfo(sp);
  EXPECT_EQ(RValue_GetKind(info.m_pObj->FindSlotByName("messages")), uint32_t(VALUE_REAL));
  EXPECT_EQ(info.m_pObj->FindSlotByName("messages")->m_real, 0);
  EXPECT_EQ(RValue_GetKind(info.m_pObj->FindSlotByName("frame_info")), uint32_t(VALUE_UNDEFINED));
  RValue_Destroy(&info);

  // Two messages at frame 2, one at frame 5 (given out of order), and three frame keys.
  const auto addMessages = [&](float at, std::vector<const char*> texts) {
    // All the texts go into one key on channel 0, placed at time `at` with length 1.
    auto* key = new CMessageEventKey();
    key->m_channel = 0;
    key->SetEvents(texts.data(), int32_t(texts.size()));
    auto* map = new KeyframeChannelMap<CMessageEventKey*>(1);
    map->Insert(0, key);
    ASSERT_TRUE(seq->m_pMessageEvents->AddKeyframe(at, 1, false, false, map));
  };
  // Frame 5 is added before frame 2 to show that the list comes out in time order, not in the
  // order of adding.
  addMessages(5, {"boom"});
  addMessages(2, {"a", "bcd"});
  // The loop below puts keys at 0, 2 and 4, each 2 long, with image indices 2, 1 and 0, so an
  // index can't be mistaken for its position.
  auto* frames = new CSequenceSpriteFramesTrack();
  seq->AddTrackFront(frames);
  for (int i = 0; i < 3; ++i)
    SequenceTest_AddKeySpan(frames, float(i * 2), 2, false, [&](CSpriteFramesTrackKey* k) { k->m_imageIndex = 2 - i; });

  info = SpriteInfo(sp);
  ZQObjectBase* o = info.m_pObj;
  using Texts = std::vector<std::string>;
  // The key with two texts gives two entries, both at frame 2.
  EXPECT_EQ(ListMember(o, "messages", "frame"), (Texts{"2", "2", "5"}));
  EXPECT_EQ(ListMember(o, "messages", "message"), (Texts{"a", "bcd", "boom"}));
  EXPECT_EQ(ListMember(o, "frame_info", "frame"), (Texts{"0", "2", "4"}));
  EXPECT_EQ(ListMember(o, "frame_info", "duration"), (Texts{"2", "2", "2"}));
  EXPECT_EQ(ListMember(o, "frame_info", "image_index"), (Texts{"2", "1", "0"}));
  RValue_Destroy(&info);
  // Sequence_FreeAll frees the sequence, so the sprite drops its pointer first; otherwise TearDown
  // would reset a sprite that points at freed memory.
  s->m_pSequence = nullptr;
  Sequence_FreeAll();
}

}  // namespace
