// Window, display and timing built-ins: the stored settings, the stubs and the rules of
// their own, headless (no window).
#include "drawing/DrawBuiltinsTestSupport.h"
#include "graphics/BuiltinCallTestSupport.h"
#include "graphics/display/DisplayModes.h"
#include "os/Timing.h"

using builtin_test::Call;

namespace {

class WindowBuiltins : public ::testing::Test {
 protected:
  // Runs before each test, because Call finds the built-ins by name and they have to be registered
  // first.
  void SetUp() override {
    RegisterGraphicsOnce();
  }
};

TEST_F(WindowBuiltins, TimingSettings) {
  EXPECT_EQ(Call("display_get_timing_method")[0], 1);
  // 2 is not a valid method, so the setter ignores it and the default of 1 must survive.
  Call("display_set_timing_method", {2});
  EXPECT_EQ(Call("display_get_timing_method")[0], 1);
  Call("display_set_timing_method", {0});
  EXPECT_EQ(Call("display_get_timing_method")[0], 0);
  // The method is a process-wide variable, so it is put back to 1 for tests that run later. The
  // sleep margin is saved and restored for the same reason.
  Call("display_set_timing_method", {1});
  const int margin = Timing_GetSleepMargin();
  // A negative margin has to come back unchanged, which shows that nothing clamps it on the way.
  Call("display_set_sleep_margin", {-3});
  EXPECT_EQ(Call("display_get_sleep_margin")[0], -3);
  Timing_SetSleepMargin(margin);
}

TEST_F(WindowBuiltins, StubsAndStoredValues) {
  const struct {
    const char* name;
    int argc;
    std::vector<double> want;  // empty: undefined
  } stubs[] = {
      {"window_set_visible", 1, {}},        {"window_set_stayontop", 1, {}},  {"window_default", 0, {}},
      {"window_get_stayontop", 0, {0}},     {"window_get_sizeable", 0, {0}}, {"window_get_visible", 0, {1}},
      {"display_set_ui_visibility", 1, {0}}, {"display_get_orientation", 0, {0}},
  };
  for (const auto& s : stubs) {
    std::vector<builtin_test::Arg> args(static_cast<size_t>(s.argc), builtin_test::Arg(1));
    EXPECT_EQ(Call(s.name, args), s.want) << s.name;
  }
  Call("window_set_cursor", {5});
  EXPECT_EQ(Call("window_get_cursor")[0], 5);
  Call("window_set_cursor", {0});
  Call("window_set_colour", {0x123456});
  // Set under one spelling and read under the other, which checks that both share a value and that
  // the forced top byte is removed.
  EXPECT_EQ(Call("window_get_color")[0], 0x123456);
  Call("window_set_caption", {"Hello"});
  std::string caption;
  Call("window_get_caption", {}, &caption);
  EXPECT_EQ(caption, "Hello");
  // Every monitor gives eight numbers; a rectangle far off any monitor overlaps none.
  const std::vector<double> rects = Call("window_get_visible_rects", {-100000, -100000, -99990, -99990});
  // An assertion that stops the test, since the loop below reads whole groups of eight. An empty
  // list passes.
  ASSERT_EQ(rects.size() % 8, 0u);
  for (size_t i = 0; i < rects.size(); i += 8)
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(rects[i + k], 0);
}

}  // namespace
