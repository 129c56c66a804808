// The script file "Colour": a colour as four channels with its BGR and ABGR numbers
// (ColourParent and its two child constructors), and the ABGR number's own functions. The packed
// members follow the channels only through the methods, never through a write to a channel.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_ColourParent);
KFL_DECLARE(kfl_Script_scr_make_colour_abgr);
KFL_DECLARE(kfl_Script_scr_colour_get_alpha);

KFL_FILE(Colour)

// ---------------------------------------------------------------- ColourParent

// set_rgba(r, g, b, a): no clamp, no conversion
KFL_METHOD(ColourParent, Colour, set_rgba, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref r = a[0];
  kfl::Ref g = a[1];
  kfl::Ref b = a[2];
  kfl::Ref a_ = a[3];
  f["r"_v] = r;
  f["g"_v] = g;
  f["b"_v] = b;
  f["a"_v] = a_;
  f["is_norm"_v] = false;
  f.call_on(self, "make_abgr"_v);
  f.call_on(self, "make_bgr"_v);
  return f.ret_self();
}

// set_rgb(r, g, b)
KFL_METHOD(ColourParent, Colour, set_rgb, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref r = a[0];
  kfl::Ref g = a[1];
  kfl::Ref b = a[2];
  f["r"_v] = r;
  f["g"_v] = g;
  f["b"_v] = b;
  f["is_norm"_v] = false;
  f.call_on(self, "make_abgr"_v);
  f.call_on(self, "make_bgr"_v);
  return f.ret_self();
}

// make_bgr(): the channels truncated; out-of-range channels are not masked
KFL_METHOD(ColourParent, Colour, make_bgr, 3) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::truthy(f["is_norm"_v])) {
    f["bgr"_v] =
          f.builtin("make_colour_rgb"_b, f.builtin("int64"_b, f["r"_v]), f.builtin("int64"_b, f["g"_v]),
                    f.builtin("int64"_b, f["b"_v]));
  } else {
    f["bgr"_v] =
                f.builtin("make_colour_rgb"_b, f.builtin("int64"_b, f["r"_v] * 255.0),
                          f.builtin("int64"_b, f["g"_v] * 255.0),
                          f.builtin("int64"_b, f["b"_v] * 255.0));
  }
  return f.ret();
}

// make_abgr()
KFL_METHOD(ColourParent, Colour, make_abgr, 4) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::truthy(f["is_norm"_v])) {
    f["abgr"_v] =
                f.script(kfl_Script_scr_make_colour_abgr, f["a"_v] * 255.0, f["b"_v],
                         f["g"_v], f["r"_v]);
  } else {
    f["abgr"_v] =
                f.script(kfl_Script_scr_make_colour_abgr, f["a"_v] * 255.0, f["b"_v] * 255.0,
                         f["g"_v] * 255.0, f["r"_v] * 255.0);
  }
  return f.ret();
}

// set_hsv(hue, saturation, value): bgr is set already, so only abgr is rebuilt
KFL_METHOD(ColourParent, Colour, set_hsv, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref hue = a[0];
  kfl::Ref saturation = a[1];
  kfl::Ref value = a[2];
  f["bgr"_v] = f.builtin("make_colour_hsv"_b, hue, saturation, value);
  f["r"_v] = f.builtin("colour_get_red"_b, f["bgr"_v]);
  f["g"_v] = f.builtin("colour_get_green"_b, f["bgr"_v]);
  f["b"_v] = f.builtin("colour_get_blue"_b, f["bgr"_v]);
  f["is_norm"_v] = false;
  f.call_on(self, "make_abgr"_v);
  return f.ret_self();
}

// set_alpha(alpha)
KFL_METHOD(ColourParent, Colour, set_alpha, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::eq(a[0], f["a"_v])) return f.ret();
  f["a"_v] = a[0];
  f.call_on(self, "make_abgr"_v);
  f.call_on(self, "make_bgr"_v);
  return f.ret();
}

// set_bgr(bgr)
KFL_METHOD(ColourParent, Colour, set_bgr, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["r"_v] = f.builtin("colour_get_red"_b, a[0]);
  f["g"_v] = f.builtin("colour_get_green"_b, a[0]);
  f["b"_v] = f.builtin("colour_get_blue"_b, a[0]);
  f["bgr"_v] = a[0];
  f["is_norm"_v] = false;
  f.call_on(self, "make_abgr"_v);
  return f.ret();
}

// set_abgr(abgr): nothing repacked
KFL_METHOD(ColourParent, Colour, set_abgr, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["r"_v] = f.builtin("colour_get_red"_b, a[0]);
  f["g"_v] = f.builtin("colour_get_green"_b, a[0]);
  f["b"_v] = f.builtin("colour_get_blue"_b, a[0]);
  kfl::Value bgr(a[0]);
  bgr &= 0xFFFFFF;
  f["bgr"_v] = bgr;
  f["a"_v] = f.script(kfl_Script_scr_colour_get_alpha, a[0]);
  f["abgr"_v] = a[0];
  f["is_norm"_v] = false;
  return f.ret();
}

// normalize(): the channels to 0..1 by a constant just below 1/255; alpha and the packed numbers stay
KFL_METHOD(ColourParent, Colour, normalize, 9) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::truthy(f["is_norm"_v])) {
    f["r"_v] *= 0.00392156862;
    f["g"_v] *= 0.00392156862;
    f["b"_v] *= 0.00392156862;
    f["is_norm"_v] = true;
  }
  return f.ret_self();
}

// is_normalized()
KFL_METHOD(ColourParent, Colour, is_normalized, 10) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["is_norm"_v]);
}

// unnormalize(): nothing repacked
KFL_METHOD(ColourParent, Colour, unnormalize, 11) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f["is_norm"_v])) {
    f["r"_v] *= 255.0;
    f["g"_v] *= 255.0;
    f["b"_v] *= 255.0;
    f["is_norm"_v] = false;
  }
  return f.ret_self();
}

// draw_set()
KFL_METHOD(ColourParent, Colour, draw_set, 12) {
  kfl::Frame f(code, self, other, result);
  f.builtin("draw_set_colour"_b, f.builtin("int64"_b, f["bgr"_v]));
  f.builtin("draw_set_alpha"_b, f["a"_v]);
  return f.ret();
}

// get()
KFL_METHOD(ColourParent, Colour, get, 13) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["bgr"_v]);
}

// get_alpha()
KFL_METHOD(ColourParent, Colour, get_alpha, 14) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["a"_v]);
}

// get_rgba_array(): a new array on every call
KFL_METHOD(ColourParent, Colour, get_rgba_array, 15) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.array(f["r"_v], f["g"_v], f["b"_v], f["a"_v]));
}

// get_rgb_array()
KFL_METHOD(ColourParent, Colour, get_rgb_array, 16) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.array(f["r"_v], f["g"_v], f["b"_v]));
}

// add(colour): any struct or instance with r, g and b
KFL_METHOD(ColourParent, Colour, add, 17) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.call_on(self, "add_components"_v, f.get(a[0], "r"_v), f.get(a[0], "g"_v), f.get(a[0], "b"_v)));
}

// add_components(r, g, b): clamped to 0..255 in either state
KFL_METHOD(ColourParent, Colour, add_components, 18) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref r = a[0];
  kfl::Ref g = a[1];
  kfl::Ref b = a[2];
  f["r"_v] += r;
  f["g"_v] += g;
  f["b"_v] += b;
  f.call_on(self, "clamp_rgb"_v);
  f.call_on(self, "make_bgr"_v);
  f.call_on(self, "make_abgr"_v);
  return f.ret_self();
}

// clamp_rgb()
KFL_METHOD(ColourParent, Colour, clamp_rgb, 19) {
  kfl::Frame f(code, self, other, result);
  f["r"_v] = f.builtin("clamp"_b, f["r"_v], 0.0, 255.0);
  f["g"_v] = f.builtin("clamp"_b, f["g"_v], 0.0, 255.0);
  f["b"_v] = f.builtin("clamp"_b, f["b"_v], 0.0, 255.0);
  return f.ret();
}

// clamp_rgb_norm()
KFL_METHOD(ColourParent, Colour, clamp_rgb_norm, 20) {
  kfl::Frame f(code, self, other, result);
  f["r"_v] = f.builtin("clamp"_b, f["r"_v], 0.0, 1.0);
  f["g"_v] = f.builtin("clamp"_b, f["g"_v], 0.0, 1.0);
  f["b"_v] = f.builtin("clamp"_b, f["b"_v], 0.0, 1.0);
  return f.ret();
}

// multiply(colour): channel by channel, clamped to 0..255
KFL_METHOD(ColourParent, Colour, multiply, 21) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["r"_v] *= f.get(a[0], "r"_v);
  f["g"_v] *= f.get(a[0], "g"_v);
  f["b"_v] *= f.get(a[0], "b"_v);
  f.call_on(self, "clamp_rgb"_v);
  f.call_on(self, "make_bgr"_v);
  f.call_on(self, "make_abgr"_v);
  return f.ret_self();
}

// ColourParent(): opaque white
KFL_CONSTRUCTOR(ColourParent, Colour) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["r"_v] = 255.0;
  f["g"_v] = 255.0;
  f["b"_v] = 255.0;
  f["a"_v] = 1.0;
  f["bgr"_v] = 16777215.0;
  f["abgr"_v] = 4294967295.0;
  f["is_norm"_v] = false;
  return f.ret();
}

// ---------------------------------------------------------------- ColourAlpha

// ColourAlpha(bgr = 16777215, alpha = 1)
KFL_CONSTRUCTOR(ColourAlpha, Colour) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 16777215.0);
  a.default_to(1, 1.0);
  f.script(kfl_Script_ColourParent);
  f.inherit();
  f.bind_methods();
  f.call_on(self, "set_bgr"_v, a[0]);
  f.call_on(self, "set_alpha"_v, a[1]);
  return f.ret();
}

// ---------------------------------------------------------------- ColourRGBA

// ColourRGBA(r = 255, g = 255, b = 255, a = 1)
KFL_CONSTRUCTOR(ColourRGBA, Colour) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& r = a[0];
  kfl::Value& g = a[1];
  kfl::Value& b = a[2];
  kfl::Value& a_ = a[3];
  a.default_to(0, 255.0);
  a.default_to(1, 255.0);
  a.default_to(2, 255.0);
  a.default_to(3, 1.0);
  f.script(kfl_Script_ColourParent);
  f.inherit();
  f.bind_methods();
  f.call_on(self, "set_rgba"_v, r, g, b, a_);
  return f.ret();
}

// ---------------------------------------------------------------- ABGR numbers

// v >> n on a 64-bit integer value, keeping the sign.
static kfl::Value Colour_shift_right(kfl::Ref v, int n) { return kfl::int64(v.raw()->m_i64 >> n); }

// scr_make_colour_abgr(alpha, blue, green, red): no channel masked; red is added unconverted,
// so a real red gives a real number
KFL_SCRIPT(scr_make_colour_abgr, Colour) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref alpha_ = a[0];
  kfl::Ref blue_ = a[1];
  kfl::Ref green_ = a[2];
  kfl::Ref red = a[3];
  kfl::Value alpha = f.builtin("int64"_b, alpha_);
  kfl::Value blue = f.builtin("int64"_b, blue_);
  kfl::Value green = f.builtin("int64"_b, green_);
  return f.ret(((alpha * kfl::int64(256) + blue) * kfl::int64(256) + green) * kfl::int64(256) + red);
}

// scr_colour_get_alpha(colour): the alpha byte by a constant just below 1/255, so 255 gives 0.9999999981
KFL_SCRIPT(scr_colour_get_alpha, Colour) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value alpha = Colour_shift_right(f.builtin("int64"_b, a[0]), 24);
  alpha &= 255;
  return f.ret(alpha * 0.00392156862);
}

// scr_colour_has_alpha(colour)
KFL_SCRIPT(scr_colour_has_alpha, Colour) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(kfl::gt(a[0], 16777215.0));
}
