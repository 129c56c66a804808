// The script file "scr_number_format": a whole number with separators between digit groups.
#include "game/support/kfl.h"

KFL_FILE(scr_number_format)

// scr_number_format(number, separator = ",", group = 2): group is one less than the block length
KFL_SCRIPT(scr_number_format, scr_number_format) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  KFL_L a.default_to(1, ","_s);
  KFL_L a.default_to(2, 2);
  KFL_L kfl::Value text = f.builtin("string"_b, f.builtin("round"_b, a[0]));
  KFL_L kfl::Value out = ""_s;
  KFL_L kfl::Value count = 0;
  KFL_L for (kfl::Value i = f.builtin("string_length"_b, text); kfl::ge(i, 1.0); --i) {
    KFL_L out = f.builtin("string_char_at"_b, text, i) + out;
    // No separator between a minus sign and the first digit.
    KFL_L if (kfl::eq(count, a[2]) && kfl::gt(i, 1.0) &&
              !(kfl::eq(i, 2.0) && kfl::eq(f.builtin("string_char_at"_b, text, 1), "-"_s))) {
      KFL_L count = 0;
      KFL_L out = a[1] + out;
    } else {
      KFL_L ++count;
    }
  }
  KFL_L return f.ret(out);
}
