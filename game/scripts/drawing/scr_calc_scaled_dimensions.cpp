// The script file "scr_calc_scaled_dimensions": the camera's projection size for a scale, and
// the window size near a fraction of the display, found by a bounded random walk over even
// sizes rated by a score (lower is better).
#include <limits>

#include "game/support/kfl.h"

KFL_FILE(scr_calc_scaled_dimensions)

// scr_calc_scaled_dimensions(base_width, base_height, scale = 1, allow_equal = false,
// min_width = 0, max_width = infinity, min_height = 0, max_height = infinity): the height always
// follows the width, so the height bounds bound nothing; a pull-in goes to 4 below the base
KFL_SCRIPT(scr_calc_scaled_dimensions, scr_calc_scaled_dimensions) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& base_width = a[0];
  kfl::Value& base_height = a[1];
  kfl::Value& scale = a[2];
  kfl::Value& allow_equal = a[3];
  kfl::Value& min_width = a[4];
  kfl::Value& max_width = a[5];
  a.default_to(2, 1.0);
  a.default_to(3, false);
  a.default_to(4, 0.0);
  a.default_to(5, std::numeric_limits<double>::infinity());
  a.default_to(6, 0.0);
  a.default_to(7, std::numeric_limits<double>::infinity());
  kfl::Value aspect = base_width / base_height;
  kfl::Value width = f.builtin("clamp"_b, f.builtin("ceil"_b, base_width * scale), min_width, max_width);
  kfl::Value odd(width);
  odd &= 1;
  if (kfl::truthy(odd)) width -= 1.0;
  kfl::Value height = f.builtin("floor"_b, width / aspect);
  if (kfl::lt(scale, 1.0) && (kfl::gt(height, base_height) || (!kfl::truthy(allow_equal) && kfl::eq(height, base_height)))) {
    height = base_height - 4.0;
    width = f.builtin("floor"_b, height * aspect);
  }
  if (kfl::gt(width, base_width) || (kfl::lt(scale, 1.0) && !kfl::truthy(allow_equal) && kfl::eq(width, base_width))) {
    width = base_width - 4.0;
    height = f.builtin("floor"_b, width / aspect);
  }
  return f.ret(f.array(width, height));
}

// function(w, h, base_w, base_h, scale, aspect, tol) of scr_calc_ideal_dimensions: the
// fractional terms only with a tolerance
KFL_ANON(scr_calc_ideal_dimensions, scr_calc_scaled_dimensions, score, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref w = a[0];
  kfl::Ref h = a[1];
  kfl::Ref base_w = a[2];
  kfl::Ref base_h = a[3];
  kfl::Ref scale = a[4];
  kfl::Ref aspect = a[5];
  kfl::Ref tol = a[6];
  kfl::Value s = f.builtin("abs"_b, w / h - aspect) * 100.0;
  kfl::Value odd_w(w);
  odd_w &= 1;
  if (kfl::truthy(odd_w)) s += 10.0;
  kfl::Value odd_h(h);
  odd_h &= 1;
  if (kfl::truthy(odd_h)) s += 10.0;
  if (!kfl::is_undefined(tol)) {
    if (kfl::gt(f.builtin("frac"_b, w), tol)) s += 20.0;
    if (kfl::gt(f.builtin("frac"_b, h), tol)) s += 20.0;
  }
  s += f.builtin("abs"_b, base_w * scale - w) * 8.0;
  s += f.builtin("abs"_b, base_h * scale - h) * 8.0;
  s += f.builtin("abs"_b, scale - base_w / w) * 25.0;
  return f.ret(s);
}

// scr_calc_ideal_dimensions(width, height, scale = 1, min_width = 1, min_height = 1,
// max_width = infinity, max_height = infinity, aspect, max_iterations = 100, tolerance = 0.01).
// Every scoring applies the fractional penalty with the tolerance, so that the result is an
// even whole pair whatever the random draws.
KFL_SCRIPT(scr_calc_ideal_dimensions, scr_calc_scaled_dimensions) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 10);
  kfl::Value& width = a[0];
  kfl::Value& height = a[1];
  kfl::Value& scale = a[2];
  kfl::Value& min_width = a[3];
  kfl::Value& min_height = a[4];
  kfl::Value& max_width = a[5];
  kfl::Value& max_height = a[6];
  kfl::Value& aspect = a[7];
  kfl::Value& max_iterations = a[8];
  kfl::Value& tolerance = a[9];
  a.default_to(2, 1.0);
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, std::numeric_limits<double>::infinity());
  a.default_to(6, std::numeric_limits<double>::infinity());
  a.default_to(8, 100.0);
  a.default_to(9, 0.01);
  kfl::Value fullscreen = f.builtin("window_get_fullscreen"_b);
  if (kfl::is_undefined(aspect) && kfl::is_undefined(width) && kfl::is_undefined(height)) {
    width = kfl::truthy(fullscreen) ? f.builtin("display_get_width"_b) : f.builtin("window_get_width"_b);
    height = kfl::truthy(fullscreen) ? f.builtin("display_get_height"_b) : f.builtin("window_get_height"_b);
  } else if (!kfl::is_undefined(width) && !kfl::is_undefined(aspect)) {
    height = width / aspect;
  } else if (!kfl::is_undefined(height) && !kfl::is_undefined(aspect)) {
    width = height * aspect;
  }
  if (kfl::is_undefined(aspect) && !kfl::is_undefined(width) && !kfl::is_undefined(height)) {
    aspect = width / height;
  }
  kfl::Value score = f.local_function(scr_calc_ideal_dimensions_score);
  kfl::Value w = width * scale;
  kfl::Value h = w / aspect;
  kfl::Value i = 0.0;
  kfl::Value best = f.call(score, w, h, width, height, scale, aspect, tolerance);
  kfl::Value found = f.array(w, h);
  kfl::Value step = 2.0;
  while (kfl::lt(i, max_iterations) && kfl::gt(best, 10.0)) {
    w = f.builtin("floor"_b, w);
    h = f.builtin("floor"_b, h);
    kfl::Value odd_w(w);
    odd_w &= 1;
    if (kfl::truthy(odd_w)) w -= 1.0;
    kfl::Value odd_h(h);
    odd_h &= 1;
    if (kfl::truthy(odd_h)) h -= 1.0;
    w = f.builtin("clamp"_b, w, min_width, max_width);
    h = f.builtin("clamp"_b, h, min_height, max_height);
    kfl::Value wr = (w - min_width) / (max_width - min_width);
    kfl::Value hr = (h - min_height) / (max_height - min_height);
    kfl::Value too_wide = kfl::gt(w / h - aspect, tolerance) && kfl::gt(w, step);
    kfl::Value too_tall = kfl::gt(aspect - w / h, tolerance) && kfl::gt(h, step);
    if (kfl::truthy(too_wide)) {
      if (kfl::gt(wr, hr)) {
        w -= step;
        h = w / aspect;
      } else {
        h += step;
        w = h * aspect;
      }
    } else if (kfl::truthy(too_tall)) {
      if (kfl::gt(hr, wr)) {
        h -= step;
        w = h * aspect;
      } else {
        w += step;
        h = w / aspect;
      }
    }
    // ruling 25.3: the iterations apply the fractional penalty too
    kfl::Value s = f.call(score, w, h, width, height, scale, aspect, tolerance);
    if (kfl::lt(s, best)) {
      best = s;
      found = f.array(w, h);
    }
    kfl::Value p = wr / (wr + hr);
    if (kfl::lt(f.builtin("random"_b, 1.0) - p, -f.builtin("math_get_epsilon"_b))) {
      if (kfl::lt(f.builtin("random"_b, 1.0) - wr, -f.builtin("math_get_epsilon"_b))) {
        w -= step;
      } else {
        w += step;
      }
      h = w / aspect;
    } else {
      if (kfl::lt(f.builtin("random"_b, 1.0) - hr, -f.builtin("math_get_epsilon"_b))) {
        h -= step;
      } else {
        h += step;
      }
      w = h * aspect;
    }
    // ruling 25.3: the iterations apply the fractional penalty too
    s = f.call(score, w, h, width, height, scale, aspect, tolerance);
    if (kfl::lt(s, best)) {
      best = s;
      found = f.array(w, h);
    }
    i += 1.0;
  }
  return f.ret(found);
}
