#pragma once
// Pictures read back from the OpenGL device for the figures' tests: a surface's RGBA bytes, and
// a drawing made into a clear surface of its own, optionally under an orthographic camera.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "game/scripts/drawing/DrawingHarness.h"
#include "game/scripts/time/GameStructs.h"

namespace surface_pictures {

using kfl::Value;

// A picture read back: RGBA bytes row by row from the top.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> p;
  const uint8_t* At(int x, int y) const { return &p[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
  int Alpha(int x, int y) const { return At(x, y)[3]; }
  bool Is(int x, int y, int r, int g, int b, int tolerance = 2) const {
    const uint8_t* c = At(x, y);
    return std::abs(c[0] - r) <= tolerance && std::abs(c[1] - g) <= tolerance && std::abs(c[2] - b) <= tolerance;
  }
  bool Same(const Picture& o, int x, int y) const { return std::equal(At(x, y), At(x, y) + 4, o.At(x, y)); }
  int Drawn() const {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += Alpha(x, y) > 0;
    return n;
  }
};

// The surface's pixels as the device holds them.
inline Picture Read(time_testing::GameStructs& s, const Value& surface) {
  Picture out;
  out.w = kfl::to_int(s.Builtin("surface_get_width", {surface}));
  out.h = kfl::to_int(s.Builtin("surface_get_height", {surface}));
  out.p = drawing_testing::SurfaceBytes(s, surface);
  return out;
}

// `draw` into a clear surface of w x h; with `from`, under an orthographic camera there, one
// unit a pixel, looking at `at` with +z up (or +y up when it looks straight down).
inline Picture Draw(time_testing::GameStructs& s, int w, int h, const std::function<void()>& draw,
                    const std::vector<double>& from = {}, const std::vector<double>& at = {}) {
  const Value surface = s.Builtin("surface_create", {double(w), double(h)});
  s.Builtin("surface_set_target", {surface});
  s.Builtin("gpu_set_tex_filter", {false});
  s.Builtin("gpu_set_fog", {false, 0.0, 0.0, 0.0});
  s.Builtin("draw_clear_alpha", {0.0, 0.0});
  if (!from.empty()) {
    const bool down = from[0] == at[0] && from[1] == at[1];
    s.Builtin("matrix_set", {0.0, s.Builtin("matrix_build_lookat", {from[0], from[1], from[2], at[0], at[1], at[2], 0.0,
                                                                     down ? 1.0 : 0.0, down ? 0.0 : 1.0})});
    s.Builtin("matrix_set", {1.0, s.Builtin("matrix_build_projection_ortho", {double(w), double(h), 1.0, 10000.0})});
  }
  draw();
  s.Builtin("surface_reset_target");
  Picture out = Read(s, surface);
  s.Builtin("surface_free", {surface});
  return out;
}

}  // namespace surface_pictures
