// The view-tiled picture through the running game: a sheet of twelve 512 px tiles made at run
// time, each tile's pixels telling its sub-image (red) and the source pixel (green across, blue
// down), so the picture shows which part of which tile landed where.
#include <gtest/gtest.h>

#include <cmath>

#include "game/scripts/drawing/DrawingTestSupport.h"

namespace scr_draw_sprite_part_view_test {

using drawing_testing::DrawingGame;
using drawing_testing::Picture;
using kfl::Value;

// Twelve sub-images, four to a row, 512 px square.
Value TileSheet(time_testing::GameStructs& s) {
  Value surface = s.Builtin("surface_create", {512.0, 512.0});
  Value sprite;
  for (int k = 0; k < 12; ++k) {
    const double red = 10 + 20 * k, across = 255 * 256, down = 255 * 65536;
    s.Builtin("surface_set_target", {surface});
    s.Builtin("draw_rectangle_colour",
              {0.0, 0.0, 512.0, 512.0, red, red + across, red + across + down, red + down, false});
    s.Builtin("surface_reset_target");
    if (k == 0)
      sprite = s.Builtin("sprite_create_from_surface", {surface, 0.0, 0.0, 512.0, 512.0, false, false, 0.0, 0.0});
    else
      s.Builtin("sprite_add_from_surface", {sprite, surface, 0.0, 0.0, 512.0, 512.0, false, false});
  }
  s.Builtin("surface_free", {surface});
  return sprite;
}

// Where a picture pixel came from: {sub-image, source x, source y}, or {-1} for the clear colour.
std::vector<int> Source(const Picture& p, int x, int y) {
  const uint32_t c = p.Colour(x, y);
  if (c == 0) return {-1};
  return {static_cast<int>(std::lround(((c & 0xFF) - 10) / 20.0)),
          static_cast<int>(std::lround(((c >> 8) & 0xFF) * 511 / 255.0)),
          static_cast<int>(std::lround((c >> 16) * 511 / 255.0))};
}

// The source pixels within 3 px (the colour steps are 2 px wide).
void ExpectFrom(const Picture& p, int x, int y, std::vector<int> want) {
  const std::vector<int> got = Source(p, x, y);
  ASSERT_EQ(got.size(), want.size()) << x << "," << y;
  EXPECT_EQ(got[0], want[0]) << x << "," << y;
  for (size_t i = 1; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 3) << x << "," << y;
}

TEST(SpritePartView, TheTilesUnderTheViewsCorners) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  const Value sheet = TileSheet(s);
  ASSERT_EQ(kfl::real(s.Builtin("sprite_get_number", {sheet})), 12);
  Picture p(s, 512, 512);
  struct Case {
    double view[4];
    std::vector<std::pair<std::pair<int, int>, std::vector<int>>> points;  // picture pixel, its source
  } cases[] = {
      // One draw: sub-image 0, rectangle (100, 50, 412, 462) at (0, 0), out to the tile's edges.
      {{100, 50, 400, 300}, {{{0, 0}, {0, 100, 50}}, {{411, 461}, {0, 511, 511}}, {{412, 0}, {-1}}, {{0, 462}, {-1}}}},
      // Two: sub-image 0 (400, 0, 112, 512) at (0, 0), then 1 (0, 0, 188, 512) at (112, 0).
      {{400, 0, 300, 200},
       {{{0, 0}, {0, 400, 0}}, {{111, 511}, {0, 511, 511}}, {{112, 0}, {1, 0, 0}}, {{299, 511}, {1, 187, 511}},
        {{300, 0}, {-1}}}},
      // Four, the bottom ones sub-images 5 (0, 0, 188, 138) at (112, 62) and 4 (400, 0, 112, 138)
      // at (0, 62).
      {{400, 450, 300, 200},
       {{{0, 0}, {0, 400, 450}}, {{111, 61}, {0, 511, 511}}, {{112, 0}, {1, 0, 450}}, {{299, 61}, {1, 187, 511}},
        {{112, 62}, {5, 0, 0}}, {{299, 199}, {5, 187, 137}}, {{0, 62}, {4, 400, 0}}, {{111, 199}, {4, 511, 137}},
        {{300, 199}, {-1}}, {{299, 200}, {-1}}}},
      // The right edge on a tile edge: the right part has width 0.
      {{212, 0, 300, 200}, {{{0, 0}, {0, 212, 0}}, {{299, 511}, {0, 511, 511}}, {{300, 0}, {-1}}}},
      // Left of and above the picture: the strip outside it stays empty.
      {{-20, -10, 300, 200}, {{{19, 9}, {-1}}, {{20, 10}, {0, 0, 0}}, {{299, 199}, {0, 279, 189}}}},
  };
  for (const Case& c : cases) {
    p.Draw([&] { run.Run("scr_draw_sprite_part_view", {sheet, c.view[0], c.view[1], c.view[2], c.view[3]}); });
    for (const auto& [at, from] : c.points) ExpectFrom(p, at.first, at.second, from);
  }
  s.Builtin("sprite_delete", {sheet});
}

TEST(SpritePartView, WhatIsNotPassedComesFromViewZerosCamera) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  const Value sheet = TileSheet(s);
  Value camera = s.Builtin("camera_create_view", {400.0, 450.0, 300.0, 200.0});
  const Value before = s.Builtin("view_get_camera", {0.0});
  s.Builtin("view_set_camera", {0.0, camera});
  Picture p(s, 512, 512);
  struct Case {
    std::vector<Value> args, same_as;
  } cases[] = {
      {{sheet}, {sheet, 400.0, 450.0, 300.0, 200.0}},
      {{sheet, 100.0}, {sheet, 100.0, 450.0, 300.0, 200.0}},
      {{sheet, 100.0, 0.0}, {sheet, 100.0, 0.0, 300.0, 200.0}},
      {{sheet, 100.0, 0.0, 100.0}, {sheet, 100.0, 0.0, 100.0, 200.0}},
  };
  // Called from an instance's code, as a draw event calls it (view_camera is read through self).
  const Value object = s.Builtin("asset_get_index", {containers_testing::S("obj_moveable")});
  const Value id = s.Builtin("instance_create_depth", {0.0, 0.0, 0.0, object});
  ZQObjectBase* instance = s.Builtin("@@GetInstance@@", {id}).raw()->m_pObj;
  auto draw = [&](const std::vector<Value>& args) {
    std::vector<RValue> raw(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      RValue_SetUndefined(&raw[i]);
      RValue_CopyConstruct(&raw[i], args[i].raw());
    }
    run.game.Call("kfl_Script_scr_draw_sprite_part_view", std::move(raw), instance);
  };
  for (const Case& c : cases) {
    p.Draw([&] { draw(c.same_as); });
    const std::vector<uint32_t> want = p.Pixels();
    p.Draw([&] { draw(c.args); });
    EXPECT_TRUE(p.Pixels() == want) << c.args.size() << " arguments";
  }
  ExpectFrom(p, 112, 62, {0, 212, 62});  // the last: from (100, 0) of sub-image 0
  s.Builtin("view_set_camera", {0.0, before});
  s.Builtin("camera_destroy", {camera});
  s.Builtin("sprite_delete", {sheet});
}

}  // namespace scr_draw_sprite_part_view_test
