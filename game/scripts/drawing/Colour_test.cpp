// The colour structs and the ABGR numbers in the running game: the members after each chain
// of method calls, what the reading methods answer, the draw state draw_set leaves, and the
// runtime's own error for a missing channel.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/scripts/drawing/DrawingTestSupport.h"

namespace Colour_test {

using drawing_testing::DrawingGame;
using kfl::Value;

// r, g, b, a, bgr, abgr, is_norm
std::string State(DrawingGame& run, const Value& c) {
  // One line in a fixed order, so a whole struct is compared with a single string; the separator
  // is left out before the first member.
  std::string out;
  for (const char* m : {"r", "g", "b", "a", "bgr", "abgr", "is_norm"})
    out += (out.empty() ? "" : " ") + run.Show(run.s.Member(c, m));
  return out;
}

TEST(ColourStructs, MembersAfterEachChainOfCalls) {
  DrawingGame run;
  ASSERT_TRUE(run.game.Loaded());
  // One method call on the struct; its answer is dropped, as only the members left behind count
  // here.
  struct Step {
    const char* method;
    std::vector<Value> args;
  };
  // The steps run in order on a struct of its own, and want is the State after the last of them.
  struct Case {
    const char* constructor;
    std::vector<Value> args;
    std::vector<Step> steps;
    const char* want;
  };
  // The packed numbers can be worked out by hand. Alpha 0.5 gives 127.5, cut to 127, and 127 *
  // 16777216 + 16777215 = 2147483647. After normalize and an add of zeros, green and blue scale
  // back to 254.9999995 and are cut to 254, while red enters abgr uncut; bgr cuts all three,
  // giving 254 * 65793 = 16711422. Rows where bgr and the channels disagree, such as set_rgba
  // followed by clamp_rgb, pin that some methods do not repack.
  const Case cases[] = {
      {"ColourParent", {}, {}, "255 255 255 1 16777215 4294967295 false"},
      {"ColourAlpha", {}, {}, "255 255 255 1 16777215 4294967295 false"},
      {"ColourAlpha", {255.0}, {}, "255 0 0 1 255 4278190335 false"},
      {"ColourAlpha", {16777215.0, 0.5}, {}, "255 255 255 0.5 16777215 2147483647 false"},  // alpha 127.5 truncated
      {"ColourAlpha", {Value(), Value()}, {}, "255 255 255 1 16777215 4294967295 false"},
      {"ColourRGBA", {}, {}, "255 255 255 1 16777215 4294967295 false"},
      {"ColourRGBA", {300.0, 0.0, 0.0, 1.0}, {}, "300 0 0 1 300 4278190380 false"},  // no clamp: red 44, green 1
      {"ColourRGBA", {200.0, 0.0, 0.0, 1.0}, {{"add_components", {100.0, 0.0, 0.0}}}, "255 0 0 1 255 4278190335 false"},
      {"ColourRGBA", {10.0, 20.0, 30.0, 1.0}, {{"add_components", {-20.0, 0.0, 0.0}}}, "0 20 30 1 1971200 4280161280 false"},
      // Halves: the channels truncated into bgr; red added unconverted into abgr.
      {"ColourAlpha", {}, {{"multiply", {Value()}}}, "127.5 127.5 127.5 1 8355711 4286545791.5 false"},
      {"ColourAlpha", {}, {{"normalize", {}}}, "0.9999999981 0.9999999981 0.9999999981 1 16777215 4294967295 true"},
      {"ColourAlpha", {}, {{"normalize", {}}, {"normalize", {}}}, "0.9999999981 0.9999999981 0.9999999981 1 16777215 4294967295 true"},
      {"ColourAlpha", {}, {{"normalize", {}}, {"add_components", {0.0, 0.0, 0.0}}},
       "0.9999999981 0.9999999981 0.9999999981 1 16711422 4294901503 true"},  // abgr 4294901502.9999995155
      {"ColourAlpha", {}, {{"normalize", {}}, {"unnormalize", {}}}, "254.9999995155 254.9999995155 254.9999995155 1 16777215 4294967295 false"},
      {"ColourAlpha", {}, {{"unnormalize", {}}}, "255 255 255 1 16777215 4294967295 false"},
      {"ColourAlpha", {}, {{"set_abgr", {4278190335.0}}}, "255 0 0 0.9999999981 255 4278190335 false"},
      {"ColourAlpha", {}, {{"normalize", {}}, {"set_abgr", {2164260863.0}}}, "255 255 255 0.50196078336 16777215 2164260863 false"},
      {"ColourAlpha", {}, {{"set_hsv", {85.0, 255.0, 255.0}}}, "0 255 0 1 65280 4278255360 false"},
      {"ColourAlpha", {}, {{"set_rgb", {1.0, 2.0, 3.0}}}, "1 2 3 1 197121 4278387201 false"},
      {"ColourAlpha", {}, {{"set_rgba", {1.0, 2.0, 3.0, 0.0}}}, "1 2 3 0 197121 197121 false"},
      {"ColourAlpha", {}, {{"set_bgr", {65280.0}}}, "0 255 0 1 65280 4278255360 false"},
      {"ColourAlpha", {}, {{"set_alpha", {0.0}}}, "255 255 255 0 16777215 16777215 false"},
      {"ColourAlpha", {}, {{"set_rgba", {300.0, 0.0, 0.0, 1.0}}, {"clamp_rgb", {}}}, "255 0 0 1 300 4278190380 false"},
      {"ColourAlpha", {}, {{"clamp_rgb_norm", {}}}, "1 1 1 1 16777215 4294967295 false"},
  };
  for (const Case& c : cases) {
    Value colour = run.s.New(c.constructor, c.args);
    std::string what = c.constructor;
    for (const Step& s : c.steps) {
      std::vector<Value> args = s.args;
      // multiply needs a struct, so the undefined in its table row is swapped for a colour with
      // channels of 0.5; 255 then becomes 127.5.
      if (std::string(s.method) == "multiply") args = {run.s.New("ColourRGBA", {0.5, 0.5, 0.5, 1.0})};
      run.s.Call(colour, s.method, args);
      // Names the chain in a failure, for example "ColourAlpha.normalize.set_abgr".
      what += std::string(".") + s.method;
    }
    EXPECT_EQ(State(run, colour), c.want) << what;
  }
}

TEST(ColourStructs, ReadingMethodsDrawSetAndAdd) {
  DrawingGame run;
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  Value c = s.New("ColourRGBA", {10.0, 20.0, 30.0, 0.25});
  // 30 * 65536 + 20 * 256 + 10 = 1971210: blue is the high byte and red the low one.
  EXPECT_EQ(run.Show(s.Call(c, "get")), "1971210");
  EXPECT_EQ(run.Show(s.Call(c, "get_alpha")), "0.25");
  EXPECT_EQ(run.Show(s.Call(c, "is_normalized")), "false");
  EXPECT_EQ(run.Show(s.Call(c, "get_rgba_array")), "[10,20,30,0.25]");
  Value first = s.Call(c, "get_rgb_array");
  Value second = s.Call(c, "get_rgb_array");
  EXPECT_EQ(run.Show(first), "[10,20,30]");
  // Equal contents but separate arrays, so changing one answer does not reach the other. Both are
  // held at once, so the second cannot reuse the address of the first.
  EXPECT_NE(first.raw()->m_pArray, second.raw()->m_pArray);
  Value n = s.New("ColourAlpha");
  // The chained call works only because normalize returns its struct. The boolean is read through
  // its real field, where true is 1.0.
  EXPECT_EQ(s.Call(s.Call(n, "normalize"), "is_normalized").raw()->m_real, 1.0);  // answers the struct itself

  // add takes any value with r, g and b: another colour, or an instance.
  Value sum = s.Call(c, "add", {s.New("ColourRGBA", {1.0, 2.0, 250.0})});
  // add changes c itself and returns it; no new colour is made.
  EXPECT_EQ(sum.raw()->m_pObj, c.raw()->m_pObj);
  // Blue 30 + 250 = 280 is clamped to 255. Alpha 0.25 * 255 = 63.75 is cut to 63, so abgr is 63 *
  // 16777216 + 16717323 = 1073681931.
  EXPECT_EQ(State(run, c), "11 22 255 0.25 16717323 1073681931 false");

  // Colour and alpha first get values that differ from those of c, so the answers below can only
  // come from draw_set.
  s.Builtin("draw_set_colour", {0.0});
  s.Builtin("draw_set_alpha", {1.0});
  s.Call(c, "draw_set");
  EXPECT_EQ(run.Show(s.Builtin("draw_get_colour")), "16717323");
  // The alpha may come back rounded, so one step of 1/255 is allowed.
  EXPECT_NEAR(kfl::real(s.Builtin("draw_get_alpha")), 0.25, 1.0 / 255);
}

TEST(ColourNumbers, PackedFunctionsAndTheirErrors) {
  DrawingGame run;
  ASSERT_TRUE(run.game.Loaded());
  struct Case {
    const char* function;
    std::vector<Value> args;
    const char* want;
  };
  // Alpha byte 128 and red 255. The product is taken in double, as 128 * 16777216 does not fit a
  // 32-bit int.
  const double half = 128.0 * 16777216 + 255;
  // With 127.9, -0.5 and 1.9 the parts become 127, 0 and 1, so the result is 127 * 16777216 + 256
  // = 2130706688. A red of 127.5 stays as it is, since red is added without conversion. For -1 the
  // shift gives -1 again, and its low byte is 255. scr_colour_has_alpha compares the whole number
  // with 16777215, so a colour with an alpha byte of 0 answers false.
  const Case cases[] = {
      {"scr_make_colour_abgr", {255.0, 255.0, 255.0, 255.0}, "4294967295"},
      {"scr_make_colour_abgr", {0.0, 0.0, 0.0, 255.0}, "255"},
      {"scr_make_colour_abgr", {255.0, 0.0, 0.0, 0.0}, "4278190080"},
      {"scr_make_colour_abgr", {128.0, 0.0, 0.0, 255.0}, "2147483903"},
      {"scr_make_colour_abgr", {0.0, 0.0, 256.0, 0.0}, "65536"},  // not masked: a blue of 1
      {"scr_make_colour_abgr", {0.0, 0.0, 0.0, 127.5}, "127.5"},
      {"scr_make_colour_abgr", {127.9, -0.5, 1.9, 0.0}, "2130706688"},  // truncated toward zero
      {"scr_colour_get_alpha", {4294967295.0}, "0.9999999981"},
      {"scr_colour_get_alpha", {16777215.0}, "0"},
      {"scr_colour_get_alpha", {half}, "0.50196078336"},
      {"scr_colour_get_alpha", {-1.0}, "0.9999999981"},  // the shift keeps the sign
      {"scr_colour_has_alpha", {16777215.0}, "false"},
      {"scr_colour_has_alpha", {16777216.0}, "true"},
      {"scr_colour_has_alpha", {16777215.000001}, "false"},  // within the comparison epsilon
      {"scr_colour_has_alpha", {0.0}, "false"},
      {"scr_colour_has_alpha", {Value()}, "false"},
  };
  for (const Case& c : cases) {
    std::string what = c.function;
    // The arguments go into the label, since several rows share a function and the name alone
    // would not tell them apart.
    for (const Value& a : c.args) what += " " + run.Show(a);
    EXPECT_EQ(run.Show(run.Run(c.function, c.args)), c.want) << what;
  }
  // The kind is checked because a real and an integer of the same size could print alike; the
  // other three parts are converted anyway, so the type of red decides.
  EXPECT_EQ(run.Run("scr_make_colour_abgr", {1.0, 1.0, 1.0, kfl::int64(1)}).kind(), VALUE_INT64);  // integer red: an integer

  // Without arguments the first conversion to int64, that of alpha, already fails.
  EXPECT_EQ(run.Error("scr_make_colour_abgr"), "I64 argument is undefined");
  EXPECT_EQ(run.Error("scr_colour_get_alpha"), "I64 argument is undefined");
  // Here alpha, blue and green convert, and the failure comes only when the undefined red is added
  // to the integer sum; the message is the same.
  EXPECT_EQ(run.Error("scr_make_colour_abgr", {1.0, 1.0, 1.0}), "I64 argument is undefined");  // the addition of a missing red
  Value c = run.s.New("ColourAlpha");
  // The undefined blue is stored first and fails in make_abgr, so the channels are already
  // overwritten when the error comes. Only the presence of an error is pinned, not its text.
  EXPECT_NE(run.s.Error(c, "set_rgb", {1.0, 2.0}), "(no error)");  // a missing blue reaches the repacking
}

}  // namespace Colour_test
