// The text-and-sprite rows, the sprite-text-sprite rows, the lists of pairs and the aligned and
// centred texts, drawn in the running game on the OpenGL device and read back: a font whose
// glyphs are solid 4 x 12 blocks (a text of ten is 40 x 12 and shows its whole box), sprites of
// one colour each, so every part's box is found by its colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/drawing/DrawingTestSupport.h"
#include "testing/MesaDrivers.h"

namespace scr_draw_text_with_sprite_test {

using drawing_testing::DrawingGame;
using drawing_testing::Picture;
using kfl::Value;
using Box = pictures::Box;

constexpr double kWhite = 16777215, kGreen = 65280, kRed = 255, kBlue = 16711680, kOutline = 1381653;
constexpr const char* kText40 = "AAAAAAAAAA";  // 40 x 12 in the block font

std::string Show(const pictures::Box& b) { return drawing_testing::ShowBox(b); }
Value S(const char* text) { return containers_testing::S(text); }

// The game on the OpenGL device with the block font set and the draw state known.
struct TextSpriteRows : ::testing::Test {
  DrawingGame run{{"-realgraphics"}};
  time_testing::GameStructs& s = run.s;
  void SetUp() override {
    ASSERT_TRUE(run.game.Loaded());
    s.Builtin("draw_set_font", {drawing_testing::BlockFont(s)});
    ASSERT_EQ(kfl::real(s.Builtin("string_width", {S(" ")})), 4);
    ASSERT_EQ(kfl::real(s.Builtin("string_width", {S(kText40)})), 40);
    ASSERT_EQ(kfl::real(s.Builtin("string_height", {S(kText40)})), 12);
  }
  void Align(double h, double v) {
    s.Builtin("draw_set_halign", {h});
    s.Builtin("draw_set_valign", {v});
  }
};

TEST_F(TextSpriteRows, TextAndSpriteInOneRowByTheAlignmentInForce) {
  const Value small = drawing_testing::SolidSprite(s, 8, 8, kGreen, 4, 4);  // its origin plays no part
  const Value tall = drawing_testing::SolidSprite(s, 20, 20, kGreen);
  struct Case {
    const char* function;
    bool tall;
    double halign, valign, xscale;
    const char* text;  // boxes in the picture, drawn at (100, 40)
    const char* sprite;
  } cases[] = {
      {"scr_draw_text_with_sprite", false, 0, 0, 1, "(100,40)-(140,52)", "(144,42)-(152,50)"},
      {"scr_draw_text_with_sprite", true, 0, 0, 1, "(100,44)-(140,56)", "(144,40)-(164,60)"},
      {"scr_draw_text_with_sprite", false, 1, 0, 1, "(74,40)-(114,52)", "(118,42)-(126,50)"},
      {"scr_draw_text_with_sprite", false, 2, 0, 1, "(60,40)-(100,52)", "(104,42)-(112,50)"},
      {"scr_draw_text_with_sprite", false, 0, 0, 2, "(100,40)-(180,52)", "(188,42)-(204,50)"},
      {"scr_draw_text_with_sprite", false, 0, 1, 1, "(100,34)-(140,46)", "(144,38)-(152,46)"},
      {"scr_draw_text_with_sprite", false, 0, 2, 1, "(100,28)-(140,40)", "(144,32)-(152,40)"},
      {"scr_draw_sprite_with_text", false, 0, 0, 1, "(112,40)-(152,52)", "(100,42)-(108,50)"},
      {"scr_draw_sprite_with_text", true, 0, 0, 1, "(124,40)-(164,52)", "(100,36)-(120,56)"},
      {"scr_draw_sprite_with_text", false, 1, 0, 1, "(86,40)-(126,52)", "(74,42)-(82,50)"},
      {"scr_draw_sprite_with_text", false, 2, 0, 1, "(60,40)-(100,52)", "(48,42)-(56,50)"},
      {"scr_draw_sprite_with_text", false, 0, 0, 2, "(124,40)-(204,52)", "(100,42)-(116,50)"},
      {"scr_draw_sprite_with_text", false, 0, 1, 1, "(112,34)-(152,46)", "(100,38)-(108,46)"},
      {"scr_draw_sprite_with_text", false, 2, 2, 1, "(60,28)-(100,40)", "(48,32)-(56,40)"},
  };
  Picture picture(s, 224, 72);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " halign " + std::to_string(c.halign) + " valign " +
                 std::to_string(c.valign) + " xscale " + std::to_string(c.xscale));
    Align(c.halign, c.valign);
    // halign and valign left out: the alignment in force places the row and its text alike.
    picture.Draw([&] {
      run.Run(c.function, {c.tall ? tall : small, S(kText40), 100.0, 40.0, 0.0, c.xscale, 1.0});
    });
    EXPECT_EQ(Show(picture.BoxOf(kWhite)), c.text);
    EXPECT_EQ(Show(picture.BoxOf(kGreen)), c.sprite);
    EXPECT_EQ(picture.Count(kGreen), c.tall ? 400 : 64 * c.xscale);
    EXPECT_EQ(kfl::real(s.Builtin("draw_get_colour")), kWhite);
    EXPECT_EQ(kfl::real(s.Builtin("draw_get_alpha")), 1);
  }
  // The one colour tints the sprite and colours the text, and stays in force with the alpha.
  Align(0, 0);
  const Value white = drawing_testing::SolidSprite(s, 8, 8, kWhite);
  picture.Draw([&] { run.Run("scr_draw_text_with_sprite", {white, S(kText40), 10.0, 10.0, 0.0, 1.0, 1.0, kRed}); });
  EXPECT_EQ(picture.Count(kRed), 480 + 64);
  EXPECT_EQ(picture.Count(kWhite), 0);
  picture.Draw([&] {
    run.Run("scr_draw_sprite_with_text", {white, S(kText40), 10.0, 10.0, Value(), Value(), Value(), kBlue, 0.5});
  });
  EXPECT_EQ(kfl::real(s.Builtin("draw_get_colour")), kBlue);
  EXPECT_NEAR(kfl::real(s.Builtin("draw_get_alpha")), 0.5, 0.003);
}

TEST_F(TextSpriteRows, ABadAlignmentThrowsItsOwnTextAndDrawsNothing) {
  const Value sprite = drawing_testing::SolidSprite(s, 8, 8, kGreen);
  struct Case {
    const char* function;
    Value halign, valign;
    const char* error;
  } cases[] = {
      {"scr_draw_text_with_sprite", 3.0, 0.0, "ERROR scr_draw_text_with_sprite: Invalid halign constant: 3"},
      {"scr_draw_text_with_sprite", 0.0, -1.0, "ERROR scr_draw_text_with_sprite: Invalid valign constant: -1"},
      {"scr_draw_text_with_sprite", 3.0, -1.0, "ERROR scr_draw_text_with_sprite: Invalid halign constant: 3"},
      {"scr_draw_text_with_sprite", 0.5, 0.0, "ERROR scr_draw_text_with_sprite: Invalid halign constant: 0.50"},
      {"scr_draw_sprite_with_text", 5.0, 0.0, "ERROR scr_draw_sprite_with_text: Invalid halign constant: 5"},
      {"scr_draw_sprite_with_text", 1.0, 7.0, "ERROR scr_draw_sprite_with_text: Invalid valign constant: 7"},
      {"scr_draw_sprite_with_text", S("left"), 0.0, "ERROR scr_draw_sprite_with_text: Invalid halign constant: left"},
  };
  Picture picture(s, 160, 48);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    s.Builtin("draw_set_colour", {kRed});
    std::string error;
    picture.Draw([&] {
      error = run.Error(c.function,
                        {sprite, S(kText40), 10.0, 10.0, 0.0, 1.0, 1.0, kWhite, 1.0, c.halign, c.valign});
    });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(picture.Drawn(), 0);
    EXPECT_EQ(kfl::real(s.Builtin("draw_get_colour")), kRed);  // not even the colour was set
  }
}

TEST_F(TextSpriteRows, SpriteTextAndTheSpriteMirrored) {
  const Value sprite = drawing_testing::SolidSprite(s, 16, 16, kWhite);
  struct Case {
    double x, halign, valign, xscale;
    const char* left;  // boxes of the red left sprite, the blue text, the green mirrored sprite
    const char* text;
    const char* right;
  } cases[] = {
      {100, 0, 0, 1, "(100,48)-(116,64)", "(120,50)-(160,62)", "(164,48)-(180,64)"},
      {100, 1, 0, 1, "(60,48)-(76,64)", "(80,50)-(120,62)", "(124,48)-(140,64)"},
      {100, 2, 0, 1, "(20,48)-(36,64)", "(40,50)-(80,62)", "(84,48)-(100,64)"},
      {100, 0, 1, 1, "(100,52)-(116,68)", "(120,44)-(160,56)", "(164,52)-(180,68)"},
      {100, 0, 2, 1, "(100,48)-(116,64)", "(120,38)-(160,50)", "(164,48)-(180,64)"},
      {10, 0, 0, 2, "(10,48)-(42,64)", "(50,50)-(130,62)", "(138,48)-(170,64)"},
  };
  Picture picture(s, 200, 80);
  for (const Case& c : cases) {
    SCOPED_TRACE("halign " + std::to_string(c.halign) + " valign " + std::to_string(c.valign) + " xscale " +
                 std::to_string(c.xscale));
    Align(c.halign, c.valign);
    picture.Draw([&] {
      run.Run("scr_draw_sprite_with_text_double",
              {sprite, S(kText40), c.x, 50.0, 0.0, c.xscale, 1.0, kBlue, kRed, kGreen});
    });
    EXPECT_EQ(Show(picture.BoxOf(kRed)), c.left);
    EXPECT_EQ(Show(picture.BoxOf(kBlue)), c.text);
    EXPECT_EQ(Show(picture.BoxOf(kGreen)), c.right);
    EXPECT_EQ(picture.Count(kGreen), 256 * c.xscale);
  }
  // Any other halign: all three at x, the mirrored sprite reaching left of it, no error.
  Align(0, 0);
  picture.Draw([&] {
    run.Run("scr_draw_sprite_with_text_double",
            {sprite, S(kText40), 100.0, 50.0, 0.0, 1.0, 1.0, kBlue, kRed, kGreen, 1.0, 5.0});
  });
  EXPECT_EQ(Show(picture.BoxOf(kGreen)), "(84,48)-(100,64)");
  EXPECT_EQ(Show(picture.BoxOf(kBlue)), "(100,50)-(140,62)");
  // The side colours default to the text colour.
  picture.Draw([&] { run.Run("scr_draw_sprite_with_text_double", {sprite, S(kText40), 100.0, 50.0, 0.0, 1.0, 1.0, kRed}); });
  EXPECT_EQ(picture.Count(kRed), 256 * 2 + 480);
  // A bad valign: its text, nothing drawn.
  std::string error;
  picture.Draw([&] {
    error = run.Error("scr_draw_sprite_with_text_double",
                      {sprite, S(kText40), 100.0, 50.0, 0.0, 1.0, 1.0, kBlue, kRed, kGreen, 1.0, 0.0, 3.0});
  });
  EXPECT_EQ(error, "ERROR scr_draw_sprite_with_text_double: Invalid valign constant: 3");
  EXPECT_EQ(picture.Drawn(), 0);
}

TEST_F(TextSpriteRows, ListsOfTextsWithTheirSprites) {
  const Value green = drawing_testing::SolidSprite(s, 8, 8, kGreen);
  const Value red = drawing_testing::SolidSprite(s, 8, 8, kRed);
  const Value blue = drawing_testing::SolidSprite(s, 8, 8, kBlue);
  Picture picture(s, 160, 64);
  Align(0, 0);
  // Rows one unscaled line of the first text apart at yscale 2; each sprite one space after its
  // own text (sprites 4 down: centred on the line at twice the height difference).
  picture.Draw([&] {
    run.Run("scr_draw_text_with_sprite_array", {s.Builtin("@@NewKFLArray@@", {green, red, blue}),
                                                s.Builtin("@@NewKFLArray@@", {S(kText40), S("AAAAA"), S("AA")}),
                                                20.0, 0.0, 0.0, 1.0, 2.0});
  });
  EXPECT_EQ(Show(picture.BoxOf(kGreen)), "(64,4)-(72,20)");
  EXPECT_EQ(Show(picture.BoxOf(kRed)), "(44,16)-(52,32)");
  EXPECT_EQ(Show(picture.BoxOf(kBlue)), "(32,28)-(40,44)");
  // The texts, 24 high, start at 0, 12 and 24: each later outline crosses the row above.
  EXPECT_EQ(picture.At(55, 0), kWhite);
  EXPECT_EQ(picture.At(55, 23), kWhite);
  EXPECT_EQ(picture.At(55, 24), kOutline);
  EXPECT_EQ(picture.At(35, 11), kOutline);
  EXPECT_EQ(picture.At(35, 12), kWhite);
  EXPECT_EQ(picture.At(35, 27), kWhite);
  EXPECT_EQ(picture.At(24, 23), kOutline);
  EXPECT_EQ(picture.At(24, 24), kWhite);
  EXPECT_EQ(picture.At(24, 47), kWhite);
  EXPECT_EQ(picture.At(24, 48), kOutline);
  // Centred: text, space and sprite together on x.
  Align(1, 0);
  const Value wide = drawing_testing::SolidSprite(s, 16, 16, kGreen);
  picture.Draw([&] {
    run.Run("scr_draw_text_with_sprite_array",
            {s.Builtin("@@NewKFLArray@@", {wide}), s.Builtin("@@NewKFLArray@@", {S(kText40)}), 100.0, 20.0});
  });
  EXPECT_EQ(Show(picture.BoxOf(kWhite)), "(70,20)-(110,32)");
  EXPECT_EQ(Show(picture.BoxOf(kGreen)), "(114,18)-(130,34)");

  const std::string length =
      "ERROR scr_draw_text_with_sprite_array: The sprites and texts arrays must be the same length and have at least "
      "one item!";
  struct Bad {
    std::vector<Value> args;
    std::string error;
  } bad[] = {
      {{s.Builtin("@@NewKFLArray@@", {green, red}), s.Builtin("@@NewKFLArray@@", {S("A"), S("A"), S("A")})}, length},
      {{s.Builtin("@@NewKFLArray@@"), s.Builtin("@@NewKFLArray@@")}, length},
      {{s.Builtin("@@NewKFLArray@@", {green}), s.Builtin("@@NewKFLArray@@", {S("A")}), 0.0, 0.0, 0.0, 1.0, 1.0,
        kWhite, 1.0, 3.0},
       "ERROR scr_draw_text_with_sprite_array: Invalid halign constant: 3"},
      {{s.Builtin("@@NewKFLArray@@", {green}), s.Builtin("@@NewKFLArray@@", {S("A")}), 0.0, 0.0, 0.0, 1.0, 1.0,
        kWhite, 1.0, 0.0, 4.0},
       "ERROR scr_draw_text_with_sprite_array: Invalid valign constant: 4"},
  };
  for (Bad& b : bad) {
    SCOPED_TRACE(b.error);
    std::string error;
    picture.Draw([&] { error = run.Error("scr_draw_text_with_sprite_array", b.args); });
    EXPECT_EQ(error, b.error);
    EXPECT_EQ(picture.Drawn(), 0);
  }
}

TEST_F(TextSpriteRows, TextCentredMovesThePointByTheAlignmentInForce) {
  Picture picture(s, 200, 80);
  struct Case {
    double halign, valign, xscale;
    const char* box;
  } cases[] = {
      {1, 1, 1, "(60,38)-(100,50)"}, {0, 0, 1, "(140,50)-(180,62)"}, {2, 2, 1, "(60,26)-(100,38)"},
      {1, 0, 2, "(20,50)-(100,62)"}, {2, 0, 1, "(60,50)-(100,62)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("alignment " + std::to_string(c.halign) + "," + std::to_string(c.valign));
    Align(c.halign, c.valign);
    s.Builtin("draw_set_colour", {kRed});
    picture.Draw([&] { run.Run("scr_draw_text_centered", {100.0, 50.0, S(kText40), c.xscale}); });
    EXPECT_EQ(Show(picture.BoxOf(kWhite)), c.box);
    EXPECT_EQ(kfl::real(s.Builtin("draw_get_colour")), kRed);  // its own colour, the draw colour kept
  }
  Align(0, 0);
  picture.Draw([&] { run.Run("scr_draw_text_centered", {0.0, 0.0, S("A"), 1.0, 1.0, 0.0, kGreen, 1.0}); });
  EXPECT_EQ(Show(picture.BoxOf(kGreen)), "(4,0)-(8,12)");
}

TEST_F(TextSpriteRows, AlignedTextPairsMoveTheInstanceDown) {
  const double object = kfl::real(s.Builtin("asset_get_index", {S("obj_moveable")}));
  const double id = kfl::real(s.Builtin("instance_create_depth", {10.0, 20.0, 0.0, object}));
  RValue idv;
  RValue_SetReal(&idv, id);
  ZQObjectBase* self = run.game.Builtin("@@GetInstance@@", {idv})->m_pObj;
  Align(0, 0);
  s.Builtin("draw_set_colour", {kWhite});
  Picture picture(s, 80, 96);
  auto draw = [&](std::vector<const char*> texts) {
    std::vector<Value> items;
    for (const char* t : texts) items.push_back(S(t));
    Value array = s.Builtin("array_create", {0.0});
    for (Value& v : items) s.Builtin("array_push", {array, v});
    RValue arg;
    RValue_SetUndefined(&arg);
    RValue_CopyConstruct(&arg, array.raw());
    run.game.Call("kfl_Script_scr_draw_aligned_text", {arg}, self);
  };
  auto y = [&] { return kfl::real(s.Builtin("variable_instance_get", {id, S("y")})); };
  // Five texts: two lines, the fifth never drawn; the right texts end together at x + 20, the
  // widest being on the last line.
  picture.Draw([&] { draw({"A", "AA", "A", "AAAAA", "AAAAAAAAAAAAAAAAAAAA"}); });
  EXPECT_EQ(y(), 44);
  EXPECT_EQ(Show(picture.BoxOf(kWhite)), "(10,20)-(30,44)");
  EXPECT_EQ(picture.Count(kWhite), (4 + 8) * 12 + 20 * 12);
  EXPECT_EQ(picture.At(14, 25), 0u);  // between the first line's two texts
  EXPECT_EQ(picture.At(22, 25), kWhite);
  // Again without resetting y: the next list below the first.
  picture.Draw([&] { draw({"AA", "A"}); });
  EXPECT_EQ(y(), 56);
  EXPECT_EQ(Show(picture.BoxOf(kWhite)), "(10,44)-(18,56)");
  // Nothing, or one text alone: nothing drawn, y kept.
  picture.Draw([&] { draw({"A"}); });
  picture.Draw([&] { draw({}); });
  EXPECT_EQ(picture.Drawn(), 0);
  EXPECT_EQ(y(), 56);
}

TEST_F(TextSpriteRows, TextAnchorsMovedBetweenAlignmentFractions) {
  struct Case {
    std::vector<Value> args;
    const char* result;
  } cases[] = {
      {{S(kText40), 100.0, 50.0, 0.5, 0.5, 0.5, 0.5}, "[100,50]"},
      {{S(kText40), 100.0, 50.0, 0.0, 0.0, 1.0, 1.0}, "[140,62]"},
      {{S(kText40), 100.0, 50.0, 0.0, 0.0, 2.0, 0.0}, "[180,50]"},
      {{S(kText40), 100.0, 50.0, 1.0, 0.5, 0.5, 0.0}, "[80,44]"},
  };
  for (Case& c : cases) EXPECT_EQ(run.Show(run.Run("scr_translate_text_align", c.args)), c.result);
}

}  // namespace scr_draw_text_with_sprite_test
