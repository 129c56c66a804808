// The texture prefetch and the texture check as the boot, title and level objects call them:
// pages asked for after a flush, the warning for a page that is not ready, the pointer form
// through its page, and the values that are no usable texture.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/scripts/models/ModelTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "graphics/texture/TextureLoadManager.h"

namespace texture_prefetch_test {

using kfl::Value;

// What the doubles saw: the pages asked about and prefetched, the flushes, and the page that
// answers not ready.
struct Seen {
  std::vector<double> asked, fetched;
  int flushes = 0;
  // Neither a page index nor the -99 recorded for an argument that is not a real, so until a test
  // sets it every page answers ready.
  double notReady = -100;
};
// One record for the whole process, since the doubles are plain functions with no fixture to
// reach. It outlives a test, so it has to be reset.
Seen& seen() {
  static Seen s;
  return s;
}
void ReadyDouble(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // A texture pointer passed on unmapped would be recorded as -99 and fail the page comparisons.
  seen().asked.push_back(args[0].m_kind == VALUE_REAL ? args[0].m_real : -99);
  RValue_SetReal(&result, args[0].m_real == seen().notReady ? 0.0 : 1.0);
}
void PrefetchRecorder(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  seen().fetched.push_back(args[0].m_kind == VALUE_REAL ? args[0].m_real : -99);
  RValue_SetReal(&result, 0.0);
}
// Fills in no result, unlike the two doubles above, so it is handed to the recorder as the second
// argument and not the third.
void FlushCounter(int, RValue*) { ++seen().flushes; }

// Gives each test a group of three fresh pages and a one-page group "Default". Flushes are always
// counted; the two page built-ins are replaced only once a test calls Double().
class TexturePrefetch : public model_testing::Models {
 protected:
  void SetUp() override {
    Models::SetUp();
    seen() = Seen{};
    std::vector<uint8_t> px(4 * 4 * 4, 0xFF);
    for (int i = 0; i < 3; ++i) pages_.push_back(Texture_AddFromPixels(4, 4, px.data(), px.size(), 6));
    TextureGroup three;
    three.name = "tg_three";
    three.pages = pages_;
    TextureGroup_Add(three);
    TextureGroup fallback;
    fallback.name = "Default";
    // The page of the first texture entry, which is also where the pointer test expects frame 0 of
    // sprite 0 to lie.
    fallback.pages = {double_page()};
    TextureGroup_Add(fallback);
    flushes_.emplace("draw_texture_flush", FlushCounter);
  }
  void TearDown() override {
    doubles_.clear();
    flushes_.reset();
    TextureGroup_Clear();
    Models::TearDown();
  }
  int32_t double_page() const { return tpes_[0].texture; }
  void Double() {
    doubles_.push_back(std::make_unique<builtin_recorder::BuiltinRecorder>("texture_is_ready", nullptr, ReadyDouble));
    doubles_.push_back(std::make_unique<builtin_recorder::BuiltinRecorder>("texture_prefetch", nullptr, PrefetchRecorder));
  }
  size_t Warnings() {
    return LinesStarting("WARN scr_texture_prefetch: Texture was not ready and could not be pre-fetched").size();
  }
  std::vector<int32_t> pages_;
  std::optional<builtin_recorder::BuiltinRecorder> flushes_;
  std::vector<std::unique_ptr<builtin_recorder::BuiltinRecorder>> doubles_;
};

TEST_F(TexturePrefetch, AGroupPrefetchesItsReadyPagesAndWarnsForTheOthers) {
  Double();
  // The middle page is refused, so the third one being fetched shows that the loop goes on after a
  // failure.
  seen().notReady = pages_[1];
  EXPECT_EQ(Show(Script("scr_texture_prefetch", {containers_testing::S("tg_three")})), "undefined");
  EXPECT_EQ(seen().flushes, 1);
  EXPECT_EQ(seen().asked, (std::vector<double>{double(pages_[0]), double(pages_[1]), double(pages_[2])}));
  EXPECT_EQ(seen().fetched, (std::vector<double>{double(pages_[0]), double(pages_[2])}));
  EXPECT_EQ(Warnings(), 1u);

  // Also puts notReady back to -100; the doubles stay installed.
  seen() = Seen{};
  Script("scr_texture_prefetch");
  EXPECT_EQ(seen().fetched, (std::vector<double>{double(double_page())})) << "no argument: the group Default";
  seen() = Seen{};
  // An unknown name is still a string, so it takes the group branch: the flush happens, no page is
  // asked about and nothing is thrown.
  Script("scr_texture_prefetch", {containers_testing::S("no_such_group")});
  EXPECT_EQ(seen().flushes, 1);
  EXPECT_TRUE(seen().asked.empty());
}

TEST_F(TexturePrefetch, APointerIsPrefetchedAsItsPageAndANumberIsRefused) {
  Double();
  Script("scr_texture_prefetch", {Builtin("sprite_get_texture", {0.0, 0.0})});
  EXPECT_EQ(seen().asked, (std::vector<double>{double(double_page())}));
  EXPECT_EQ(seen().fetched, (std::vector<double>{double(double_page())}));
  seen() = Seen{};
  // A plain number is neither a string nor a pointer, so even a value that could be a page id is
  // refused.
  EXPECT_EQ(ScriptError("scr_texture_prefetch", {3.0}),
            "ERROR scr_texture_prefetch: Must provide either the name of a texture group or a texture pointer");
  EXPECT_EQ(seen().flushes, 1) << "the flush comes first";
  EXPECT_TRUE(seen().asked.empty());
}

// Without Double() the real readiness check runs right after the flush, so all three pages of the
// group end in the warning branch.
TEST_F(TexturePrefetch, WithTheRealBuiltinsEveryFlushedPageWarns) {
  Script("scr_texture_prefetch", {containers_testing::S("tg_three")});
  EXPECT_EQ(seen().flushes, 1);
  EXPECT_EQ(Warnings(), 3u);
}

// The kind of value matters as well as its size: ptr(0) is invalid, while the number 0 is a usable
// texture.
TEST_F(TexturePrefetch, InvalidTextureValues) {
  struct Case {
    const char* what;
    Value tex;
    bool invalid;
  } cases[] = {
      {"-1", Value(-1.0), true},
      {"-5", Value(-5.0), true},
      {"pointer_null", Builtin("ptr", {0.0}), true},
      {"pointer_invalid", Builtin("ptr", {-1.0}), true},
      {"undefined", kfl::undefined(), true},
      {"0", Value(0.0), false},
      {"3", Value(3.0), false},
      {"a sprite's texture", Builtin("sprite_get_texture", {0.0, 0.0}), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Show(Script("scr_is_invalid_texture", {c.tex})), c.invalid ? "true" : "false") << c.what;
}

}  // namespace texture_prefetch_test
