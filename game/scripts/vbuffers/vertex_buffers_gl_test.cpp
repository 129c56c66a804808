// A sprite model drawn in the running game through the OpenGL device: seen from in front and to
// one side through a perspective camera, the frame read back shows it standing upright in 3D.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "game/scripts/drawing/DrawingTestSupport.h"

namespace vertex_buffers_gl_test {

using drawing_testing::DrawingGame;
using kfl::Value;

constexpr int kSize = 48;

struct Point {
  double x, y;
};

// A point times a 4 x 4 matrix of the runner (row vector on the left, translation at 12-14).
std::array<double, 4> Times(const std::array<double, 4>& p, const Value& m) {
  std::array<double, 4> out{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[c] += p[r] * kfl::real(kfl::at(m, r * 4 + c));
  return out;
}

// Signed distance of q from the edge a -> b, positive on its left.
double Side(Point a, Point b, Point q) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return (dx * (q.y - a.y) - dy * (q.x - a.x)) / std::hypot(dx, dy);
}

TEST(VertexBufferCreateSprite, StandsUprightInAPerspectiveFrame) {
  DrawingGame run({"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  s.Builtin("vertex_format_begin");
  for (const char* e : {"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_texcoord",
                        "vertex_format_add_colour"})
    s.Builtin(e);
  s.SetGlobal("render_vertex_format", s.Builtin("vertex_format_end"));

  // An opaque white 16 x 16 sprite with its origin at the bottom middle, so the model spans
  // x -8..8, y -16..0 in the plane z = 0.
  const Value paper = s.Builtin("surface_create", {16.0, 16.0});
  s.Builtin("surface_set_target", {paper});
  s.Builtin("draw_clear_alpha", {16777215.0, 1.0});
  s.Builtin("surface_reset_target");
  const Value sprite = s.Builtin("sprite_create_from_surface", {paper, 0.0, 0.0, 16.0, 16.0, false, false, 8.0, 16.0});
  s.Builtin("surface_free", {paper});
  const Value model = run.Run("vertex_buffer_create_sprite", {sprite, 0.0, 255.0, 1.0});  // red

  // The eye in front of the sprite, off to its right and above it, looking at its middle.
  const Value view = s.Builtin("matrix_build_lookat", {14.0, 4.0, -24.0, 0.0, -8.0, 0.0, 0.0, 1.0, 0.0});
  const Value projection = s.Builtin("matrix_build_projection_perspective_fov", {60.0, 1.0, 1.0, 100.0});
  const Value frame = s.Builtin("surface_create", {double(kSize), double(kSize)});
  s.Builtin("surface_set_target", {frame});
  s.Builtin("draw_clear_alpha", {0.0, 1.0});
  s.Builtin("matrix_set", {0.0, view});
  s.Builtin("matrix_set", {1.0, projection});
  s.Builtin("vertex_submit", {model, 4.0, s.Builtin("sprite_get_texture", {sprite, 0.0})});
  s.Builtin("surface_reset_target");

  // The corners on screen, computed here: the surface's top row is the view's top.
  const std::array<std::array<double, 2>, 4> corners{{{-8, 0}, {8, 0}, {8, -16}, {-8, -16}}};
  std::vector<Point> quad;
  for (const auto& c : corners) {
    const std::array<double, 4> clip = Times(Times({c[0], c[1], 0, 1}, view), projection);
    quad.push_back({(clip[0] / clip[3] + 1) * 0.5 * kSize, (1 - clip[1] / clip[3]) * 0.5 * kSize});
  }
  // Upright in perspective: the edge nearer the eye (x = 8) stands taller than the far one.
  const double near_height = quad[1].y - quad[2].y, far_height = quad[0].y - quad[3].y;
  ASSERT_GT(std::fabs(near_height), std::fabs(far_height) + 4);

  // Every pixel whose centre lies more than a pixel inside the quad is red, every pixel more
  // than a pixel outside it is the black background.
  const double winding = Side(quad[0], quad[1], quad[2]) > 0 ? 1 : -1;
  int red = 0, wrong = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const Point q{x + 0.5, y + 0.5};
      double inside = 1e9;
      for (int i = 0; i < 4; ++i) inside = std::min(inside, winding * Side(quad[i], quad[(i + 1) % 4], q));
      const auto pixel = static_cast<uint32_t>(kfl::real(s.Builtin("surface_getpixel_ext", {frame, double(x), double(y)})));
      red += pixel == 0xFF0000FFu;
      if ((inside > 1.0 && pixel != 0xFF0000FFu) || (inside < -1.0 && pixel != 0xFF000000u)) {
        if (wrong++ == 0) ADD_FAILURE() << "first wrong pixel (" << x << ", " << y << "): " << std::hex << pixel;
      }
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(red, 100);
  s.Builtin("surface_free", {frame});
  s.Builtin("vertex_delete_buffer", {model});
  s.Builtin("sprite_delete", {sprite});
}

}  // namespace vertex_buffers_gl_test
