#pragma once
// The figures' pictures through the one picture reader (game/testing/Pictures.h): a surface read
// back whole, and a drawing made into a clear surface of its own, optionally under an
// orthographic camera.
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/testing/Pictures.h"

namespace surface_pictures {

using kfl::Value;
using pictures::Image;

// The surface's pixels as the device holds them, which must be there.
inline Image Read(const Value& surface) {
  Image out = pictures::Surface(kfl::to_int(surface));
  EXPECT_TRUE(out.Whole()) << "surface " << kfl::to_int(surface);
  return out;
}

// Whether a pixel was drawn at all (its alpha above 0), for Image::Count and BoxOf.
inline bool Drawn(const uint8_t* p) { return p[3] > 0; }

// `draw` into a clear surface of w x h; with `from`, under an orthographic camera there, one
// unit a pixel, looking at `at` with +z up (or +y up when it looks straight down).
inline Image Draw(time_testing::GameStructs& s, int w, int h, const std::function<void()>& draw,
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
  Image out = Read(surface);
  s.Builtin("surface_free", {surface});
  return out;
}

}  // namespace surface_pictures
