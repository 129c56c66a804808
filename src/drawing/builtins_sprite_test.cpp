// The sprite box, mask and origin built-ins.
#include "drawing/CSprite.h"
#include "drawing/SpriteBuiltins.h"
#include "graphics/Bitmap32.h"
#include "graphics/BuiltinCallTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The refresher hook is a lambda without captures, so it can reach its list only through a static.
// The list outlives a test, which is why SetUp clears it.
std::vector<int32_t>& Refreshed() {
  static std::vector<int32_t> r;
  return r;
}

class SpriteBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static initialiser runs once per process, so later tests reuse the functions registered
    // by the first.
    static const bool registered = [] {
      Builtins_Register_SpriteBoxes();
      Builtins_Register_SpriteAssets();
      return true;
    }();
    (void)registered;
    Refreshed().clear();
    Sprite_SetBBoxRefresher([](int32_t s) { Refreshed().push_back(s); });
  }
  void TearDown() override {
    // The hook goes first, so nothing that Sprite_Reset does can add to the list.
    Sprite_SetBBoxRefresher(nullptr);
    Sprite_Reset();
  }
  // Gives -2 when the built-in returned no value, which keeps that case apart from the -1 meaning
  // a missing sprite.
  static double Call(const char* name, std::vector<double> args) {
    const std::vector<double> r = builtin_test::Call(name, std::vector<builtin_test::Arg>(args.begin(), args.end()));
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
  // The frame is 32 wide, so columns run from 0 to 31: left -5 becomes 0 and right 100 becomes 31.
  // Bottom 6 already lies within rows 0 to 7 and stays.
  EXPECT_EQ(Call("sprite_get_bbox_left", {sp}), 0);
  EXPECT_EQ(Call("sprite_get_bbox_right", {sp}), 31);
  EXPECT_EQ(Call("sprite_get_bbox_bottom", {sp}), 6);
  EXPECT_EQ(Call("sprite_get_bbox_mode", {sp}), 2);
  EXPECT_EQ(s->m_collisionKind, SPRITE_COLLIDE_BBOX);
  EXPECT_EQ(s->GetMaskBits(0), nullptr);
  Call("sprite_set_bbox", {sp, 2, 3, 4, 5});
  EXPECT_EQ(Call("sprite_get_bbox_top", {sp}), 3);
  Call("sprite_set_bbox_mode", {sp, 1});
  // Mode 1 replaces the manual right edge of 4 with one computed from the opaque bitmap, which
  // fills the frame.
  EXPECT_EQ(Call("sprite_get_bbox_right", {sp}), 31);
  Call("sprite_set_offset", {sp, 16, 4});
  EXPECT_EQ(s->m_xOrigin, 16);
  // The sum is 272 and its root about 16.49, so rounding up gives 17.
  EXPECT_EQ(s->m_boundingRadius, 17);  // ceil(sqrt(16 * 16 + 4 * 4))
  // One entry for each of the four changing calls so far: collision mask, box, box mode and
  // offset. The getters add none.
  EXPECT_EQ(Refreshed(), (std::vector<int32_t>{index, index, index, index}));
  // Missing sprites: -1 and nothing refreshed.
  EXPECT_EQ(Call("sprite_get_bbox_left", {7}), -1);
  EXPECT_EQ(Call("sprite_get_bbox_mode", {-1}), -1);
  Call("sprite_set_offset", {7, 1, 1});
  EXPECT_EQ(Refreshed().size(), 4u);
}

TEST_F(SpriteBuiltins, AssetGettersAndSpeed) {
  auto* s = new CSprite();
  s->m_width = 24, s->m_height = 10, s->m_frameCount = 3, s->m_xOrigin = 5, s->m_yOrigin = 6;
  const double sp = Sprite_Add(s);
  EXPECT_EQ(Call("sprite_exists", {sp}), 1);
  // This is the one sprite added, so the next index is free and serves as the missing sprite
  // below.
  EXPECT_EQ(Call("sprite_exists", {sp + 1}), 0);
  std::string name;
  builtin_test::Call("sprite_get_name", {sp + 1}, &name);
  EXPECT_EQ(name, "<undefined>");
  // The test sets neither speed nor type, so 30 and 0 are the values a sprite starts with.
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
  Call("sprite_set_speed", {sp, 12.5, 1});
  // 12.5 is exact in a float, so the trip through the float field allows an equality check.
  EXPECT_EQ(Call("sprite_get_speed", {sp}), 12.5);
  EXPECT_EQ(Call("sprite_get_speed_type", {sp}), 1);
}

}  // namespace
