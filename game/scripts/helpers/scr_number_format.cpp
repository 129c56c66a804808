// The script file "scr_number_format": a whole number with separators between digit groups.
#include "game/support/kfl.h"

KFL_FILE(scr_number_format)

// scr_number_format(number, separator = ",", group = 2): group is one less than the block length
KFL_SCRIPT(scr_number_format, scr_number_format) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& number = a[0];
  kfl::Value& separator = a[1];
  kfl::Value& group = a[2];
  a.default_to(1, ","_s);
  a.default_to(2, 2);
  kfl::Value text = f.builtin("string"_b, f.builtin("round"_b, number));
  kfl::Value out = ""_s;
  kfl::Value count = 0;
  for (kfl::Value i = f.builtin("string_length"_b, text); kfl::ge(i, 1.0); --i) {
    out = f.builtin("string_char_at"_b, text, i) + out;
    // No separator between a minus sign and the first digit.
    if (kfl::eq(count, group) && kfl::gt(i, 1.0) &&
              !(kfl::eq(i, 2.0) && kfl::eq(f.builtin("string_char_at"_b, text, 1), "-"_s))) {
      count = 0;
      out = separator + out;
    } else {
      ++count;
    }
  }
  return f.ret(out);
}
