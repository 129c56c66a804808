// The script file "Trail": a ribbon behind a moving point, fed one position a step, drawn
// from the newest position back as a triangle strip that tapers and fades out.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_FILE(Trail)

// update(x, y): the points move back one place (the oldest drops off once the list is full)
// and the new head goes in front; the arrays themselves move, so only the head is made anew
KFL_METHOD(Trail, Trail, update, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value k = f.builtin("min"_b, f.builtin("array_length"_b, f["points"_v]), f["max_len"_v]);
  for (kfl::Value i = k; kfl::ge(i, 1.0); --i) {
    f.set_direct(self, "points"_v, kfl::to_int(i), f.get_elem(self, "points"_v, kfl::to_int(i - 1.0)));
  }
  f.set_direct(self, "points"_v, 0, f.array(a[0], a[1]));
  return f.ret();
}

// draw(ox = 0, oy = 0, colour = c_white, alpha = 1): one pair of vertices for every point but
// the last, which only gives the one before it its direction
KFL_METHOD(Trail, Trail, draw, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& ox = a[0];
  kfl::Value& oy = a[1];
  kfl::Value& colour = a[2];
  kfl::Value& alpha_ = a[3];
  a.default_to(0, 0.0);
  a.default_to(1, 0.0);
  a.default_to(2, 16777215.0);
  a.default_to(3, 1.0);
  kfl::Value m = f.builtin("array_length"_b, f["points"_v]) - 1.0;
  alpha_ = alpha_ * f["base_alpha"_v];
  f.builtin("draw_primitive_begin"_b, kfl::enums::pr_trianglestrip);
  kfl::Value d = 0.0;
  for (kfl::Value i = 0.0; kfl::lt(i, m); ++i) {
    kfl::Value p = f.get_elem(self, "points"_v, kfl::to_int(i));
    kfl::Value q = f.get_elem(self, "points"_v, kfl::to_int(i + 1.0));
    if (kfl::ne(kfl::at(p, 0), kfl::at(q, 0)) || kfl::ne(kfl::at(p, 1), kfl::at(q, 1))) {
      d = f.builtin("point_direction"_b, kfl::at(p, 0), kfl::at(p, 1), kfl::at(q, 0), kfl::at(q, 1));
    }
    kfl::Value w = f["width"_v] * 0.25 -
                         (i + 1.0) / m * f["width"_v] * 0.25 * f["is_slim"_v];
    kfl::Value dx = f.builtin("lengthdir_x"_b, w, d + 90.0);
    kfl::Value dy = f.builtin("lengthdir_y"_b, w, d + 90.0);
    kfl::Value alpha = (m - 2.0 * i) / (m * 0.125) * alpha_;
    f.builtin("draw_vertex_colour"_b, kfl::at(p, 0) + dx - ox, kfl::at(p, 1) + dy - oy, colour, alpha);
    f.builtin("draw_vertex_colour"_b, kfl::at(p, 0) - dx - ox, kfl::at(p, 1) - dy - oy, colour, alpha);
  }
  f.builtin("draw_primitive_end"_b);
  return f.ret();
}

// Trail(width, max_len = 16, base_alpha = 0.25, is_slim = true): at most max_len + 1 points
KFL_CONSTRUCTOR(Trail, Trail) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& width = a[0];
  kfl::Value& max_len = a[1];
  kfl::Value& base_alpha = a[2];
  kfl::Value& is_slim = a[3];
  a.default_to(1, 16.0);
  a.default_to(2, 0.25);
  a.default_to(3, true);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["width"_v] = width;
  f["max_len"_v] = max_len;
  f["base_alpha"_v] = base_alpha;
  f["is_slim"_v] = is_slim;
  f["points"_v] = f.array();
  return f.ret();
}
