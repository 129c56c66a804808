// The speech bubble in the level, on the sand strip: its countdown on the game's clock, the sizes
// of its three kinds of content, the refresh its scripts make, its errors, its owner, what it
// frees, and the surface it renders, read back in the level's picture process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/objects/props/PropLevelTestSupport.h"
#include "game/testing/Pictures.h"

namespace obj_speech_bubble_test {

namespace asset = kfl::asset;
using prop_level::S;
using kfl::Value;

template <class Room>
class Bubbles : public Room {
 protected:
  using Room::Room;
  using Room::s;
  using Room::Get;
  using Room::Set;
  using Room::kX;
  using Room::kY;

  // A bubble as the bubble scripts make one, with its settings before its Create.
  double Make(double owner, const std::string& content, double ttl) {
    const std::string settings = "{\"owner\": " + std::to_string(owner) + ", \"content\": " + content +
                                 ", \"time_to_live\": " + std::to_string(ttl) +
                                 ", \"content_colour\": 65280, \"bg_colour\": 255}";
    return Room::Make(asset::obj_speech_bubble, kX + 40, kY + 40, "instances", settings.c_str());
  }
  double Countdown(double owner, double ttl) {
    const std::string settings = "{\"owner\": " + std::to_string(owner) + ", \"time_to_live\": " + std::to_string(ttl) +
                                 ", \"content_colour\": 65280, \"bg_colour\": 255}";
    return Room::Make(asset::obj_speech_bubble, kX + 40, kY + 40, "instances", settings.c_str());
  }
  // Any instance with a height will do.
  double Owner() {
    const double owner = Room::Make(asset::obj_speech_bubble, kX, kY);
    Set(owner, "z", Value(0.0));
    return owner;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(Frame());
  }
  bool Shrinking(double bubble) { return kfl::truthy(s.Call(Get(bubble, "scaler"), "is_disappearing")); }
  double Remaining(double bubble) {
    return kfl::real(s.Builtin("time_source_get_time_remaining", {Get(bubble, "ts_disappear")}));
  }
  virtual bool Frame() = 0;
};

class Bubble : public Bubbles<prop_level::PropLevel> {
 protected:
  bool Frame() override { return Step(); }
};

// The shrink starts on the first frame at or after the whole seconds of its time to live, a
// countdown's as a text's: its ring run down, the empty bubble shrinks out.
TEST_F(Bubble, TheCountdownStartsTheShrinkOnTheGamesClock) {
  struct Case {
    bool countdown;
    double ttl;
    int frames;  // -1: never
  };
  const Case cases[] = {{false, 0, 60}, {false, 2.5, 180}, {false, -1, -1}, {true, 1, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ttl) + (c.countdown ? " countdown" : " text"));
    const double bubble = c.countdown ? Countdown(Owner(), c.ttl) : Make(Owner(), "\"hi\"", c.ttl);
    if (c.frames < 0) {
      EXPECT_EQ(Num(bubble, "ts_disappear"), -1);
      EXPECT_EQ(Num(bubble, "time_to_live"), -1);
      Steps(200);
      EXPECT_FALSE(Shrinking(bubble));
      EXPECT_TRUE(kfl::truthy(s.Call(Value(bubble), "is_speech_bubble_appeared")));
      continue;
    }
    Steps(c.frames - 2);
    EXPECT_FALSE(Shrinking(bubble));
    Steps(3);
    ASSERT_TRUE(Exists(bubble));
    EXPECT_TRUE(Shrinking(bubble));
    Steps(60);  // shrunk away: the Step destroys it
    EXPECT_FALSE(Exists(bubble));
  }
}

TEST_F(Bubble, APauseOfTheGamesTimersHoldsTheCountdown) {
  const double bubble = Make(Owner(), "\"hi\"", 1);
  Steps(20);
  const double left = Remaining(bubble);
  EXPECT_NEAR(left, 1 - 20.0 / 60, 0.02);
  s.Builtin("time_source_pause", {1.0});
  Steps(120);
  EXPECT_EQ(Remaining(bubble), left);
  EXPECT_FALSE(Shrinking(bubble));
  s.Builtin("time_source_resume", {1.0});
  Steps(45);
  EXPECT_TRUE(Shrinking(bubble));
}

TEST_F(Bubble, EachKindOfContentHasItsSize) {
  struct Case {
    std::string content;
    double type, w, h;
  };
  const double sprite = asset::spr_speech_tail;  // 8 x 8
  const Case cases[] = {{"", 2, 24, 24}, {std::to_string(sprite), 1, 16, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const double bubble = c.content.empty() ? Countdown(Owner(), 1) : Make(Owner(), c.content, 1);
    EXPECT_EQ(Num(bubble, "content_type"), c.type);
    EXPECT_EQ(Num(bubble, "content_w"), c.w);
    EXPECT_EQ(Num(bubble, "content_h"), c.h);
    EXPECT_EQ(Num(bubble, "content_hw"), c.w / 2);
    EXPECT_EQ(Num(bubble, "sb_h"), c.h + 8);  // the tail below
  }
  const double text = Make(Owner(), "\"hello\"", 1);
  EXPECT_EQ(Num(text, "content_type"), 0);
  EXPECT_EQ(Num(text, "content_w"), kfl::real(s.Builtin("string_width", {S("hello")})) + 8);
  EXPECT_EQ(Num(text, "content_h"), kfl::real(s.Builtin("string_height", {S("hello")})) + 8);
  EXPECT_FLOAT_EQ(Num(text, "image_yscale"), 1.34f);
  EXPECT_GE(Num(text, "zfight"), 0.101);
  EXPECT_LE(Num(text, "zfight"), 0.11);
}

// The scripts' refresh: new content squashes and restarts the countdown, the same content only
// restarts it; the sizes follow the content.
TEST_F(Bubble, ARefreshRestartsTheCountdownAndSquashesOnlyForNewContent) {
  const double owner = Owner();
  const auto create = [&](const Value& content, double ttl) {
    return kfl::real(s.Script("scr_create_speech_bubble", {content, owner, ttl}));
  };
  const double made = create(S("hi"), 2);
  Steps(40);  // grown in
  ASSERT_TRUE(kfl::truthy(s.Call(Value(made), "is_speech_bubble_appeared")));
  Steps(20);
  EXPECT_LT(Remaining(made), 2 - 0.3);
  const double yscale = Num(made, "image_yscale");
  EXPECT_EQ(create(S("hi"), 3), made);
  EXPECT_EQ(Remaining(made), 3);
  Steps(1);
  EXPECT_EQ(Num(made, "image_yscale"), yscale) << "the same content: no squash";
  EXPECT_EQ(create(kfl::undefined(), 2), made);
  EXPECT_EQ(Remaining(made), 2);
  EXPECT_EQ(Num(made, "content_w"), 24);
  Steps(1);
  EXPECT_NE(Num(made, "image_yscale"), yscale) << "new content squashes";
}

// Content that is no text, no sprite and not undefined; a content type out of the three. (The
// game's sprites run past 42, so a number beyond them stands for a bad value.) The bubble whose
// Create stopped stays half made, with no size and no countdown: the test destroys it, before a
// frame could step it.
TEST_F(Bubble, BadContentAndABadContentTypeAreErrors) {
  const double owner = Owner();
  const std::vector<double> before = All(asset::obj_speech_bubble);
  const std::string error = s.BuiltinError(
      "instance_create_layer",
      {kX + 40, kY + 40, S("instances"), double(asset::obj_speech_bubble), s.Builtin("json_parse", {S("{\"content\": 4242}")})},
      owner);
  EXPECT_NE(error.find("ERROR obj_speed_bubble: Invalid content provided: 4242"), std::string::npos) << error;
  const std::vector<double> after = All(asset::obj_speech_bubble);
  ASSERT_EQ(after.size(), before.size() + 1) << "the half-made bubble stays";
  double half = -1;
  for (double id : after)
    if (std::find(before.begin(), before.end(), id) == before.end()) half = id;
  EXPECT_EQ(Num(half, "content"), 4242);
  EXPECT_EQ(Num(half, "sb_h"), 0) << "its size was never worked out";
  s.Builtin("instance_destroy", {half});
  EXPECT_FALSE(Exists(half));
  EXPECT_EQ(Errors(), std::vector<std::string>{}) << "its Destroy and Clean Up find what they read";
  const double bubble = Make(Owner(), "\"hi\"", 1);
  Set(bubble, "content_type", 7.0);
  EXPECT_NE(s.BuiltinError("event_perform", {8.0, 76.0}, bubble).find("ERROR obj_speed_bubble: Invalid content type provided: 7"),
            std::string::npos);
  s.Builtin("surface_reset_target");  // the error left the bubble's surface as the target
  Set(bubble, "content_type", 0.0);
}

TEST_F(Bubble, ItFollowsItsOwnerAndStaysWhenTheOwnerGoes) {
  const double owner = Owner();
  Set(owner, "z", Value(10.0));
  const double bubble = Make(owner, "\"hi\"", -1);
  Set(bubble, "relative_y", Value(1.0));
  Set(bubble, "relative_z", Value(32.0));
  Set(owner, "speech_bubble", Value(bubble));
  s.Builtin("variable_instance_set", {owner, S("x"), kX + 70});
  Steps(1);
  EXPECT_EQ(Num(bubble, "x"), kX + 70);
  EXPECT_EQ(Num(bubble, "y"), kY + 1);
  EXPECT_EQ(Num(bubble, "z"), 42);
  EXPECT_EQ(Show(s.Call(Value(bubble), "get_debug_text")), "\nOwner: obj_speech_bubble\nContent type: text\nContent: hi");
  s.Builtin("instance_destroy", {owner});
  Steps(2);
  EXPECT_TRUE(Exists(bubble));
  EXPECT_EQ(Num(bubble, "x"), kX + 70);

  // its Destroy clears a living owner's bubble; its Clean Up frees its countdown and surface
  const double other = Owner();
  const double second = Countdown(other, 1);
  Set(other, "speech_bubble", Value(second));
  Steps(1);
  const Value source = Get(second, "ts_disappear"), surface = Get(second, "surface");
  ASSERT_TRUE(kfl::truthy(s.Builtin("surface_exists", {surface})));
  ASSERT_TRUE(kfl::truthy(s.Builtin("time_source_exists", {source})));
  const std::string text = Show(s.Call(Value(second), "get_debug_text"));
  EXPECT_EQ(text.rfind("\nOwner: obj_speech_bubble\nContent type: countdown\nContent: 0.98", 0), 0u) << text;
  s.Builtin("instance_destroy", {second});
  EXPECT_EQ(Num(other, "speech_bubble"), -4);
  EXPECT_FALSE(kfl::truthy(s.Builtin("time_source_exists", {source})));
  EXPECT_FALSE(kfl::truthy(s.Builtin("surface_exists", {surface})));
}

// Sent away: no more countdown, and the bubble shrinks out over the Scaler's half second, a
// countdown half full as a text.
TEST_F(Bubble, DisappearingInstantlyEndsTheCountdown) {
  for (const bool countdown : {false, true}) {
    SCOPED_TRACE(countdown ? "countdown" : "text");
    const double bubble = countdown ? Countdown(Owner(), 1) : Make(Owner(), "\"hi\"", 1);
    Steps(30);
    const double full = Num(bubble, "image_yscale");
    s.Call(Value(bubble), "speech_bubble_disappear_instantly");
    EXPECT_EQ(Num(bubble, "time_to_live"), -1);
    EXPECT_TRUE(Shrinking(bubble));
    const std::string text = Show(s.Call(Value(bubble), "get_debug_text"));
    EXPECT_NE(text.find(countdown ? "\nContent type: countdown\nContent: " : "\nContent type: text\nContent: hi"),
              std::string::npos)
        << text;
    Steps(10);
    ASSERT_TRUE(Exists(bubble));
    EXPECT_TRUE(Shrinking(bubble));
    EXPECT_GT(Num(bubble, "image_yscale"), 0);
    EXPECT_LT(Num(bubble, "image_yscale"), full);
    Steps(30);
    EXPECT_FALSE(Exists(bubble));
  }
}

// Pictures: the bubble's own surface after a frame drawn in the level, read back. The frames the
// test only waits through run with the draw events off (a drawn frame of the level costs a tenth
// of a second and more under the sanitizers): the bubble steps and its countdown runs as ever,
// and the last frame draws everything. The level's start skips the boot room's end, which turns
// the boot's mipmapping off on the way to the title: it is off here, as in play.
class BubblePicture : public Bubbles<prop_level::PropLevel> {
 protected:
  static void SetUpTestSuite() { StartGame({"-realgraphics"}); }
  void SetUp() override {
    Bubbles::SetUp();
    mip = {s.Builtin("gpu_get_tex_mip_enable"), s.Builtin("gpu_get_tex_mip_filter"), s.Builtin("gpu_get_tex_mip_bias")};
    Mip({Value(0.0), Value(0.0), Value(0.0)});
  }
  void TearDown() override {
    Draws(true);
    Mip(mip);
    Bubbles::TearDown();
  }
  bool Frame() override { return Step(); }
  void Draws(bool on) { s.Builtin("draw_enable_drawevent", {on}); }
  void Mip(const std::vector<Value>& state) {
    s.Builtin("gpu_set_tex_mip_enable", {state[0]});
    s.Builtin("gpu_set_tex_mip_filter", {state[1]});
    s.Builtin("gpu_set_tex_mip_bias", {state[2]});
  }
  // n frames, the last one drawn.
  void Drawn(int n) {
    Draws(false);
    Steps(n - 1);
    Draws(true);
    Steps(1);
  }
  pictures::Image Surface(double bubble) { return pictures::Surface(kfl::to_int(Get(bubble, "surface"))); }
  // An opaque pixel of the content's colour (65280, green).
  static bool Green(const uint8_t* c) { return c[0] == 0 && c[1] == 0xFF && c[2] == 0 && c[3] == 0xFF; }
  std::vector<Value> mip;  // the level's mipmapping as the test found it (plain numbers)
};

TEST_F(BubblePicture, ATextBubbleShowsItsBodyTailAndTextAndLeavesTheAlignmentCentred) {
  const double bubble = Make(Owner(), "\"hi\"", -1);
  Drawn(40);
  const pictures::Image p = Surface(bubble);
  ASSERT_EQ(p.width, int(Num(bubble, "content_w")));
  ASSERT_EQ(p.height, int(Num(bubble, "sb_h")));
  const int w = p.width, h = p.height, bodyH = int(Num(bubble, "content_h"));
  // the body's and the tail's parchment (e8d8a8) in the background colour, red: its red alone
  EXPECT_TRUE(p.Is(3, 3, 0xE8, 0, 0) && p.Alpha(3, 3) == 255) << "the body in its background colour";
  EXPECT_TRUE(p.Is(w / 2, bodyH, 0xE8, 0, 0) && p.Alpha(w / 2, bodyH) == 255) << "the tail under the body's middle";
  EXPECT_EQ(p.Alpha(w / 2, bodyH + 2), 255) << "the tail's tip";
  EXPECT_EQ(p.Alpha(0, h - 1), 0) << "beside the tail: clear";
  EXPECT_GT(p.Count(Green), 10) << "the text in its colour";
  // the frame's later draws set their own alignment: the bubble's Pre-Draw once more, after them
  s.Builtin("draw_set_halign", {0.0});
  s.Builtin("draw_set_valign", {0.0});
  s.Builtin("event_perform", {8.0, 76.0}, Pointer(bubble));
  EXPECT_EQ(kfl::real(s.Builtin("draw_get_halign")), 1);
  EXPECT_EQ(kfl::real(s.Builtin("draw_get_valign")), 1);
}

TEST_F(BubblePicture, AHalfRunCountdownFillsHalfItsRing) {
  const double bubble = Countdown(Owner(), 2);
  Drawn(60);
  const pictures::Image p = Surface(bubble);
  ASSERT_EQ(p.width, 24);
  int left = 0, right = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < p.width; ++x)
      if (Green(p.At(x, y)) && x != 11) (x < 11 ? left : right) += 1;
  // from the top anticlockwise: the half left of the centre column is filled, the right is not
  EXPECT_GT(left, 60);
  EXPECT_LT(right, 4);
}

// A half-run countdown sent away, as a hold let go sends it: its ring draws nothing while the
// bubble, still drawn, shrinks out.
TEST_F(BubblePicture, ACountdownSentAwayShrinksOutWithAnEmptyRing) {
  const double bubble = Countdown(Owner(), 2);
  Drawn(60);
  ASSERT_GT(Surface(bubble).Count(Green), 60) << "half its ring";
  s.Call(Value(bubble), "speech_bubble_disappear_instantly");
  Drawn(10);
  ASSERT_TRUE(Exists(bubble));
  const pictures::Image p = Surface(bubble);
  EXPECT_EQ(p.Count(Green), 0) << "the ring";
  EXPECT_TRUE(p.Is(3, 3, 0xE8, 0, 0) && p.Alpha(3, 3) == 255) << "the body";
  EXPECT_TRUE(Shrinking(bubble));
}

}  // namespace obj_speech_bubble_test
