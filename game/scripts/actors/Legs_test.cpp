// Running legs: the direction sprites found by name in order (a missing one stops the search at
// it), the sector of a direction with the literal's boundaries, the mirrored set flipped from
// 90 to 270, the run cycle's bounce at frames 3 and 8 and its decay, and drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/actors/FigureTestSupport.h"

namespace legs_test {

using containers_testing::S;
using figure_testing::Lookups;
using figure_testing::SpriteDraws;
using kfl::Value;

// Builds leg structs through the figure fixture, drives them with update and draw, and checks
// their members plus two recorded lists, sprite name lookups and draw calls. Two helpers give the
// two kinds of legs: Player has eight directions, while Skeleton passes a fourth argument of true
// and has four sprites plus a flip. Both use run speed 0.3 and bounce 8, so the numbers expected
// in the tests follow from those arguments.
class LegsTest : public figure_testing::Figures {
 protected:
  Value Player() { return New("Legs", {S("spr_pl_run_"), 0.3, 8.0}); }
  Value Skeleton() { return New("Legs", {S("spr_sk_run_"), 0.3, 8.0, true}); }
};

TEST_F(LegsTest, EightSpritesAreFoundByNameInOrder) {
  Value legs = Player();
  EXPECT_EQ(Show(Member(legs, "num_directions")), "8");
  EXPECT_EQ(Show(Member(legs, "leg_bounce")), "8");
  EXPECT_EQ(Show(Member(legs, "leg_bounce_max")), "8");
  EXPECT_EQ(Show(Member(legs, "run_animation_speed")), "0.3");
  EXPECT_EQ(Show(Member(legs, "is_mirrored")), "false");
  EXPECT_EQ(kfl::to_int(Member(legs, "sprite")), RunSprite("spr_pl_run_e"));
  // The order matters as well as the names, because a position in this list is also the index into
  // run_sprites_array that the loop below compares.
  EXPECT_EQ(Lookups(), (std::vector<std::string>{"spr_pl_run_e", "spr_pl_run_ne", "spr_pl_run_n", "spr_pl_run_nw",
                                                 "spr_pl_run_w", "spr_pl_run_sw", "spr_pl_run_s", "spr_pl_run_se"}));
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(kfl::to_int(kfl::at(Member(legs, "run_sprites_array"), i)), RunSprite(Lookups()[i]));
  Value mirrored = Skeleton();
  EXPECT_EQ(Show(Member(mirrored, "num_directions")), "4");
  EXPECT_EQ(R(Builtin("array_length", {Member(mirrored, "run_sprites_array")})), 4);
  // West, north-west and south-west are absent since flipped sprites stand in for them, so
  // south-east moves up from index 7 to index 3.
  const char* four[] = {"spr_sk_run_e", "spr_sk_run_ne", "spr_sk_run_n", "spr_sk_run_se"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(kfl::to_int(kfl::at(Member(mirrored, "run_sprites_array"), i)), RunSprite(four[i])) << i;
  // The defaults: speed 1, bounce 5, not mirrored.
  Value plain = New("Legs", {S("spr_pl_run_")});
  EXPECT_EQ(Show(Member(plain, "run_animation_speed")), "1");
  EXPECT_EQ(Show(Member(plain, "leg_bounce")), "5");
  EXPECT_EQ(Show(Member(plain, "leg_bounce_lerp")), "0.3");
  EXPECT_EQ(Error(plain, "update", {true, 0.0}), "(no error)");
}

TEST_F(LegsTest, UnknownPrefixStopsAtTheFirstName) {
  EXPECT_EQ(NewError("Legs", {S("spr_nobody_")}), "ERROR Legs: Sprite with name does not exist; spr_nobody_e");
  EXPECT_EQ(Lookups(), (std::vector<std::string>{"spr_nobody_e"}));
}

class LegsMissingSouthWest : public LegsTest {
 protected:
  // The name has to be marked as missing before any legs are made, because the lookups happen
  // while Legs is being constructed.
  LegsMissingSouthWest() { missing_ = "spr_pl_run_sw"; }
};

TEST_F(LegsMissingSouthWest, ConstructorThrowsAtTheMissingNameAndLooksNoFurther) {
  EXPECT_EQ(NewError("Legs", {S("spr_pl_run_"), 0.3, 8.0}), "ERROR Legs: Sprite with name does not exist; spr_pl_run_sw");
  EXPECT_EQ(Lookups(), (std::vector<std::string>{"spr_pl_run_e", "spr_pl_run_ne", "spr_pl_run_n", "spr_pl_run_nw",
                                                 "spr_pl_run_w", "spr_pl_run_sw"}));
  // The mirrored set needs no south-west sprite.
  EXPECT_EQ(Show(Member(Skeleton(), "num_directions")), "4");
}

TEST_F(LegsTest, DirectionPicksItsSectorAndMirroredLegsFlip) {
  // Sectors are 45 degrees wide and own their upper edge: 45 is still e and 46 is ne, while 0
  // joins the first sector and 360 the last. The mirrored rows fit the same sector number taken
  // modulo 4: 181 lies in sector 4 and gives e, 271 lies in sector 6 and gives n. The flip
  // includes both 90 and 270.
  struct Case {
    bool mirrored;
    double direction;
    const char* suffix;
    double right_left;
  } cases[] = {
      {false, 0, "e", 1},    {false, 45, "e", 1},  {false, 46, "ne", 1},   {false, 90, "ne", 1}, {false, 135, "n", 1},
      {false, 135.1, "nw", 1}, {false, 225.5, "sw", 1}, {false, 300, "s", 1}, {false, 360, "se", 1},
      {true, 0, "e", 1},     {true, 89, "ne", 1},  {true, 90, "ne", -1},   {true, 180, "se", -1}, {true, 181, "e", -1},
      {true, 270, "ne", -1}, {true, 271, "n", 1},  {true, 360, "se", 1},
  };
  for (const Case& k : cases) {
    // Fresh legs for each row, since right_left outlives an update and would carry over from the
    // row before.
    Value legs = k.mirrored ? Skeleton() : Player();
    Call(legs, "update", {true, k.direction});
    const std::string name = std::string(k.mirrored ? "spr_sk_run_" : "spr_pl_run_") + k.suffix;
    EXPECT_EQ(kfl::to_int(Member(legs, "sprite")), RunSprite(name)) << k.mirrored << " " << k.direction;
    EXPECT_EQ(R(Member(legs, "right_left")), k.right_left) << k.mirrored << " " << k.direction;
    // Standing keeps the flip but still turns the sprite.
    Call(legs, "update", {false, 0.0});
    // Direction 0 would give 1 if the legs were running, so the rows with -1 prove that a standing
    // update leaves the flip alone.
    EXPECT_EQ(R(Member(legs, "right_left")), k.right_left) << k.mirrored << " " << k.direction;
    EXPECT_EQ(kfl::to_int(Member(legs, "sprite")), RunSprite(std::string(k.mirrored ? "spr_sk_run_e" : "spr_pl_run_e")));
  }
}

TEST_F(LegsTest, RunCycleBouncesAtFramesThreeAndEightAndDecays) {
  Value legs = Player();
  double bounce = 8;
  for (int i = 1; i <= 10; ++i) {
    Call(legs, "update", {true, 0.0});
    bounce *= 0.7;
    EXPECT_NEAR(R(Member(legs, "leg_bounce")), bounce, 1e-12) << i;
  }
  // Ten additions of 0.3 in doubles end just below 3, so frame 3 is not reached yet and the loop
  // above saw nothing but decay. The eleventh update reaches 3.3, which restores the bounce to 8
  // and decays it in the same call: 8 x 0.7 = 5.6.
  EXPECT_EQ(R(Member(legs, "image_index")), 2.9999999999999996);
  Call(legs, "update", {true, 0.0});
  EXPECT_DOUBLE_EQ(R(Member(legs, "image_index")), 3.3);
  EXPECT_DOUBLE_EQ(R(Member(legs, "leg_bounce")), 5.6);
  Call(legs, "update", {false, 0.0});
  // Standing rewinds the cycle to frame 0, yet the bounce goes on decaying: 5.6 x 0.7 = 3.92.
  EXPECT_EQ(R(Member(legs, "image_index")), 0);
  EXPECT_DOUBLE_EQ(R(Member(legs, "leg_bounce")), 3.92);
  // Frames 3 and 8 of every ten: with speed 1 the jumps come at updates 3, 8, 13 and 18.
  Value fast = New("Legs", {S("spr_pl_run_"), 1.0, 4.0});
  // New legs start with a full bounce, so without this the first update would give 4 x 0.7 = 2.8
  // and count as a jump. One update after a real jump the value is already 1.96, so each jump is
  // counted once.
  SetMember(fast, "leg_bounce", 0.0);
  std::vector<int> jumps;
  for (int i = 1; i <= 20; ++i) {
    Call(fast, "update", {true, 0.0});
    if (std::abs(R(Member(fast, "leg_bounce")) - 2.8) < 1e-12) jumps.push_back(i);
  }
  EXPECT_EQ(jumps, (std::vector<int>{3, 8, 13, 18}));
}

TEST_F(LegsTest, DrawIsNeverRotatedAndMirrorsByRightLeftAlone) {
  Value legs = Skeleton();
  Call(legs, "update", {true, 180.0});
  SpriteDraws().clear();
  Call(legs, "draw", {5.0, 6.0, -2.0, 3.0, 255.0, 0.5});
  Call(legs, "draw", {5.0, 6.0});
  ASSERT_EQ(SpriteDraws().size(), 2u);
  const double spr = RunSprite("spr_sk_run_se");
  // The legs face 180, so right_left is -1. The passed scale of -2 is drawn as -2, where a plain
  // product with right_left would give 2: the caller's sign has no say. The 0.3 is the image index
  // after one running update, and the 0 after the scales is the rotation.
  EXPECT_EQ(SpriteDraws()[0], (std::vector<double>{spr, 0.3, 5, 6, -2, 3, 0, 255, 0.5}));
  EXPECT_EQ(SpriteDraws()[1], (std::vector<double>{spr, 0.3, 5, 6, -1, 1, 0, 16777215, 1}));
}

}  // namespace legs_test
