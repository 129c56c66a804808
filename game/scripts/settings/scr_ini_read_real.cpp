// The script file "scr_ini_read_real": one number of the open INI file read or written with a
// default, a lower and an upper bound. The caller opens and closes the file.
#include "game/support/kfl.h"

KFL_FILE(scr_ini_read_real)

// scr_ini_read_real(section, key, default, lower = undefined, upper = undefined): a missing
// key gives the default as passed, unbounded; so does a stored "nan" or "inf", which no bound
// would turn into a setting the player chose
KFL_SCRIPT(scr_ini_read_real, scr_ini_read_real) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref section = a[0];
  kfl::Ref key = a[1];
  kfl::Ref default_ = a[2];
  kfl::Ref lower = a[3];
  kfl::Ref upper = a[4];
  if (kfl::truthy(f.builtin("ini_section_exists"_b, section)) && kfl::truthy(f.builtin("ini_key_exists"_b, section, key))) {
    kfl::Value value = f.builtin("ini_read_real"_b, section, key, default_);
    if (kfl::truthy(f.builtin("is_nan"_b, value)) || kfl::truthy(f.builtin("is_infinity"_b, value))) {
      f.builtin("show_debug_message"_b,
                f.builtin("string"_b, "WARN scr_ini_read_real: Key '{1}' of section '{0}' is not a finite number. Using default value."_s,
                          section, key));
      return f.ret(kfl::Value(default_));
    }
    if (!kfl::is_undefined(lower)) value = f.builtin("max"_b, lower, value);
    if (!kfl::is_undefined(upper)) value = f.builtin("min"_b, upper, value);
    return f.ret(value);
  }
  f.builtin("show_debug_message"_b,
            f.builtin("string"_b, "WARN scr_ini_read_real: Section '{0}' or key '{1}' not found. Using default value."_s,
                      section, key));
  return f.ret(kfl::Value(default_));
}

// scr_ini_read_int(section, key, default, lower = undefined, upper = undefined): rounded, then
// bounded by the rounded bounds; a missing key's default too
KFL_SCRIPT(scr_ini_read_int, scr_ini_read_real) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& section = a[0];
  kfl::Value& key = a[1];
  kfl::Value& default_ = a[2];
  kfl::Value& lower = a[3];
  kfl::Value& upper = a[4];
  kfl::Value value = f.script(kfl_Script_scr_ini_read_real, section, key, default_, lower, upper);
  value = f.builtin("round"_b, value);
  if (!kfl::is_undefined(lower)) {
    lower = f.builtin("round"_b, lower);
    value = f.builtin("max"_b, lower, value);
  }
  if (!kfl::is_undefined(upper)) {
    upper = f.builtin("round"_b, upper);
    value = f.builtin("min"_b, upper, value);
  }
  return f.ret(value);
}

// scr_ini_write_real(section, key, value = undefined, default = undefined, lower = undefined,
// upper = undefined): the value, or else the default, bounded; only a real is written
KFL_SCRIPT(scr_ini_write_real, scr_ini_read_real) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref section = a[0];
  kfl::Ref key = a[1];
  kfl::Ref value = a[2];
  kfl::Ref default_ = a[3];
  kfl::Ref lower = a[4];
  kfl::Ref upper = a[5];
  if (kfl::is_undefined(value) && kfl::is_undefined(default_)) {
    kfl::throw_value("Both value and default value cannot be undefined"_s);
  }
  kfl::Value v = kfl::is_undefined(value) ? kfl::Value(default_) : kfl::Value(value);
  if (!kfl::is_undefined(lower)) v = f.builtin("max"_b, lower, v);
  if (!kfl::is_undefined(upper)) v = f.builtin("min"_b, upper, v);
  if (!kfl::truthy(f.builtin("is_real"_b, v))) {
    kfl::throw_value("The resolved value is not a real number"_s);
  }
  f.builtin("ini_write_real"_b, section, key, v);
  return f.ret();
}

// scr_ini_write_int(section, key, value = undefined, default = undefined, lower = undefined,
// upper = undefined): value and default rounded, the bounds passed on as they are
KFL_SCRIPT(scr_ini_write_int, scr_ini_read_real) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& section = a[0];
  kfl::Value& key = a[1];
  kfl::Value& value = a[2];
  kfl::Value& default_ = a[3];
  kfl::Value& lower = a[4];
  kfl::Value& upper = a[5];
  if (!kfl::is_undefined(value)) value = f.builtin("round"_b, value);
  if (!kfl::is_undefined(default_)) default_ = f.builtin("round"_b, default_);
  f.script(kfl_Script_scr_ini_write_real, section, key, value, default_, lower, upper);
  return f.ret();
}
