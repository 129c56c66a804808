// Body parts of a composed figure: the frame picked by facing (the literal's product, not a
// whole frame), the sizes and texture of the sprite or none, drawing mirrored by right_left
// alone, and the bobbing part's rock on current_time and its settling when its owner stops.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/scripts/actors/FigureTestSupport.h"

namespace bodypart_test {

using figure_testing::SpriteDraws;
using kfl::Value;

class BodyPartTest : public figure_testing::Figures {};

TEST_F(BodyPartTest, FacingPicksTheFrameByTheLiteral) {
  struct Case {
    // The index is direction times 0.02222222222, slightly under 1/45, so 45 gives 0.9999999999
    // rather than 1. 360 gives 7.9999999992 because the method does not wrap back to frame 0.
    double direction, index;
  } cases[] = {{0, 0}, {45, 0.9999999999}, {90, 1.9999999998}, {200, 4.444444444}, {360, 7.9999999992}};
  // The bobbing part inherits find_image_index but has an update of its own, so both paths to the
  // index are run for each constructor.
  for (const char* ctor : {"BodyPart", "BodyPartBobbing"}) {
    Value part = New(ctor, {double(kBody)});
    for (const Case& k : cases) {
      Call(part, "find_image_index", {k.direction});
      // This comparison allows only a few units in the last place, so a frame rounded to 1 would
      // fail against 0.9999999999.
      EXPECT_DOUBLE_EQ(R(Member(part, "image_index")), k.index) << ctor << " " << k.direction;
      // The facing is moved on by 45 so that the index left by the direct call cannot pass for the
      // one update must write.
      Call(part, "update", {false, k.direction + 45});
      EXPECT_DOUBLE_EQ(R(Member(part, "image_index")), (k.direction + 45) * 0.02222222222) << ctor;
    }
    // With no arguments the direction defaults to 0, which must replace the index of about 9 left
    // by the last case, 360 + 45.
    Call(part, "update");
    EXPECT_DOUBLE_EQ(R(Member(part, "image_index")), 0) << ctor;
  }
}

TEST_F(BodyPartTest, SpriteMetricsAreTakenOnceOrZeroWithoutASprite) {
  Value part = New("BodyPart", {double(kBody), 15.0});
  EXPECT_EQ(Show(Member(part, "sprite")), std::to_string(kBody));
  EXPECT_EQ(Show(Member(part, "image_angle")), "15");
  EXPECT_EQ(Show(Member(part, "num_imgs")), "8");
  EXPECT_EQ(Show(Member(part, "sprite_w")), "12");
  EXPECT_EQ(Show(Member(part, "sprite_h")), "10");
  EXPECT_EQ(Show(Member(part, "sprite_xoff")), "4");
  EXPECT_EQ(Show(Member(part, "sprite_yoff")), "6");
  // The constructor sets image_index to 0 before it asks for the texture, so the texture is frame
  // 0's and later facings do not refresh it.
  EXPECT_TRUE(kfl::eq(Member(part, "texture"), Builtin("sprite_get_texture", {double(kBody), 0.0})));
  EXPECT_EQ(Show(Member(part, "right_left")), "1");
  struct Case {
    // An id with no sprite behind it, 99, is still stored as given; only the values derived from
    // it fall back. An explicit undefined counts as a missing argument and takes the default -1.
    std::vector<Value> args;
    const char* sprite;
  } none[] = {{{}, "-1"}, {{99.0}, "99"}, {{kfl::undefined(), 5.0}, "-1"}};
  for (const Case& k : none) {
    Value empty = New("BodyPart", k.args);
    EXPECT_EQ(Show(Member(empty, "sprite")), k.sprite);
    for (const char* m : {"num_imgs", "sprite_w", "sprite_h", "sprite_xoff", "sprite_yoff"})
      EXPECT_EQ(Show(Member(empty, m)), "0") << m << " " << k.sprite;
    EXPECT_EQ(Show(Member(empty, "texture")), "-1") << k.sprite;
  }
}

TEST_F(BodyPartTest, DrawMirrorsByRightLeftAloneAndRotatesByTheAngle) {
  struct Case {
    // drawn is |xscale| x right_left: -2 with 1 gives 2, and -2 with -1 gives -2.
    double xscale, right_left, drawn;
  } cases[] = {{-2, 1, 2}, {-2, -1, -2}, {2, -1, -2}, {0.5, 1, 0.5}};
  for (const char* ctor : {"BodyPart", "BodyPartBobbing"}) {
    Value part = New(ctor, {double(kBody)});
    // The angle is set on the member because the second constructor argument is an angle only for
    // the plain part.
    SetMember(part, "image_angle", 12.0);
    Call(part, "find_image_index", {90.0});
    for (const Case& k : cases) {
      SpriteDraws().clear();
      SetMember(part, "right_left", k.right_left);
      Call(part, "draw", {10.0, 20.0, k.xscale, 3.0, 255.0, 0.5});
      ASSERT_EQ(SpriteDraws().size(), 1u);
      // The recorded order is that of draw_sprite_ext: sprite, frame, x, y, xscale, yscale, angle,
      // colour, alpha. The frame reaches it unrounded.
      EXPECT_EQ(SpriteDraws()[0], (std::vector<double>{double(kBody), 1.9999999998, 10, 20, k.drawn, 3, 12, 255, 0.5}))
          << ctor << " " << k.xscale << " " << k.right_left;
    }
    SpriteDraws().clear();
    SetMember(part, "right_left", 1.0);
    Call(part, "draw", {1.0, 2.0});
    EXPECT_EQ(SpriteDraws()[0], (std::vector<double>{double(kBody), 1.9999999998, 1, 2, 1, 1, 12, 16777215, 1})) << ctor;
  }
}

TEST_F(BodyPartTest, BobbingRocksWithTheClockAndSettlesWhenStopped) {
  Value part = New("BodyPartBobbing", {double(kBody), 0.75});
  EXPECT_EQ(Show(Member(part, "bobbing_angle_range")), "10");
  EXPECT_EQ(Show(Member(part, "image_angle")), "0");
  Call(part, "update", {true, 90.0});  // current_time 0
  EXPECT_DOUBLE_EQ(R(Member(part, "image_angle")), 0);
  EXPECT_DOUBLE_EQ(R(Member(part, "image_index")), 1.9999999998);
  struct Case {
    int frames;  // on from the last
    // Clock time since the start, at 60 frames a second: 6 frames make 100 ms, 3 more make 150. At
    // 100 ms the angle is 10 x sin(1), about 8.41.
    double ms;
  } at[] = {{6, 100}, {3, 150}, {21, 500}, {30, 1000}};
  for (const Case& k : at) {
    Frame(k.frames);
    Call(part, "update", {true, 0.0});
    EXPECT_NEAR(R(Member(part, "image_angle")), 10 * std::sin(k.ms * 0.01), 1e-9) << k.ms;
  }
  // Each stopped update takes a tenth off the angle, so 10 goes to 9, 8.1 and 7.29. The decay
  // counts calls, not milliseconds.
  SetMember(part, "image_angle", 10.0);
  const double settle[] = {9, 8.1, 7.29};
  for (double want : settle) {
    Frame();
    Call(part, "update", {false, 0.0});
    EXPECT_NEAR(R(Member(part, "image_angle")), want, 1e-12);
  }
  // The third argument sets the range; the plain part ignores moving.
  Value wide = New("BodyPartBobbing", {double(kBody), kfl::undefined(), 30.0});
  // The table's 60 frames and the three settling ones come before these. The rock follows the
  // shared clock, so a part made just now starts in mid-swing.
  Frame(9);  // 72 frames: 1200 ms
  Call(wide, "update", {true, 0.0});
  EXPECT_NEAR(R(Member(wide, "image_angle")), 30 * std::sin(1200 * 0.01), 1e-9);
  Value plain = New("BodyPart", {double(kBody), 5.0});
  Call(plain, "update", {true, 0.0});
  EXPECT_EQ(Show(Member(plain, "image_angle")), "5");
  // The bobbing part's statics have the plain part's as their prototype: one draw for both.
  EXPECT_TRUE(kfl::eq(Member(wide, "draw"), Member(plain, "draw")));
  EXPECT_FALSE(kfl::eq(Member(wide, "update"), Member(plain, "update")));
}

TEST_F(BodyPartTest, RotatedPartTurnsLikeABoardAndDrawsFrameZero) {
  Value part = New("BodyPartRotated", {double(kBody), 12.0});
  // The constructor's 1 is full width unmirrored, which differs from the -0.5 that an update
  // facing 0 gives.
  EXPECT_EQ(Show(Member(part, "rotated_xscale")), "1") << "never updated";
  EXPECT_EQ(Show(Member(part, "num_imgs")), "8");
  struct Case {
    // The scale comes from cos(angle + 90), with its size raised to at least 0.5 and its sign
    // kept. Angle 10 gives about -0.17, hence -0.5; 300 gives 0.866. At 0 and 180 the cosine is
    // about zero, which takes the negative side.
    double angle, scale;
  } cases[] = {{0, -0.5}, {180, -0.5}, {90, -1}, {270, 1}, {45, -0.70710677}, {300, 0.8660254}, {10, -0.5}};
  for (const Case& k : cases) {
    Call(part, "update", {true, k.angle});
    EXPECT_NEAR(R(Member(part, "rotated_xscale")), k.scale, 1e-6) << k.angle;
    EXPECT_EQ(Show(Member(part, "image_index")), "0") << k.angle;
    EXPECT_EQ(Show(Member(part, "image_angle")), "12") << k.angle;
  }
  Call(part, "update");
  EXPECT_EQ(Show(Member(part, "rotated_xscale")), "-0.5");
  SpriteDraws().clear();
  // A frame other than 0 is planted so that the 0 in the recorded draws can only come from draw
  // itself.
  SetMember(part, "image_index", 3.0);
  // Set by hand, apart from any facing: the first draw then gives |-2| x -0.75 = -1.5, and the
  // default xscale of 1 leaves -0.75.
  SetMember(part, "rotated_xscale", -0.75);
  Call(part, "draw", {10.0, 20.0, -2.0, 3.0, 255.0, 0.5});
  Call(part, "draw", {1.0, 2.0});
  ASSERT_EQ(SpriteDraws().size(), 2u);
  EXPECT_EQ(SpriteDraws()[0], (std::vector<double>{double(kBody), 0, 10, 20, -1.5, 3, 12, 255, 0.5}));
  EXPECT_EQ(SpriteDraws()[1], (std::vector<double>{double(kBody), 0, 1, 2, -0.75, 1, 12, 16777215, 1}));
  // its statics lead to the plain part's: find_image_index is inherited
  Value plain = New("BodyPart", {double(kBody)});
  EXPECT_TRUE(kfl::eq(Member(part, "find_image_index"), Member(plain, "find_image_index")));
  EXPECT_FALSE(kfl::eq(Member(part, "draw"), Member(plain, "draw")));
}

}  // namespace bodypart_test
