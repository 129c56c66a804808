// The settings helpers in the running game, over the real INI built-ins on a file of a
// throw-away save area: defaults, bounds and their order, the warning line, the numbers as
// written, and the refused values, which leave the file as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/settings/SaveAreaRunTestSupport.h"

namespace scr_ini_read_real_test {

using kfl::Value;
using settings_testing::Str;

// The options policy SaveAreaRun asks for when it starts the suite's game: an empty list, so the
// run gets no extra runner options.
struct NoOptions {
  static std::vector<std::string> Get(const std::filesystem::path&) { return {}; }
};

// One game run serves the whole suite, but each test writes its own save.ini. The scripts act on
// whichever INI file is open, so script calls belong between Open() and Close().
class SettingsIni : public settings_testing::SaveAreaRun<NoOptions> {
 protected:
  // The temporary stream is destroyed at the end of its statement, so the text is flushed to disk
  // before ini_open looks for the file. It also truncates, so nothing of an earlier test's file
  // remains.
  void Open(const std::string& text) {
    std::ofstream(SaveArea() / "save.ini", std::ios::binary) << text;
    S().Builtin("ini_open", {Str("save.ini")});
  }
  void Close() { S().Builtin("ini_close"); }
  // Raw bytes, so line endings and quoting count in the comparisons. The tests call it only after
  // Close().
  std::string File() { return ReadFile(SaveArea() / "save.ini"); }
};

// Also expected from scr_ini_read_int, which reads through scr_ini_read_real and so logs under
// that name.
const char* const kWarnX = "WARN scr_ini_read_real: Section 'settings' or key 'x' not found. Using default value.";

TEST_F(SettingsIni, ReadersTakeTheDefaultOrTheStoredNumberWithinBounds) {
  Open("[settings]\na=1.7\nb=-2\nc=2.4\nd=abc\nn=nan\ni=-inf\nj=INF\n");
  const Value u = kfl::undefined();
  struct Case {
    const char* script;
    const char* section;
    const char* key;
    Value fallback, lower, upper;
    const char* shown;
    const char* logged;  // nullptr: nothing
  };
  // For a missing x with default 3 and bounds 0 to 1, the real reader returns 3 at once, while the
  // int reader takes that 3, rounds it and bounds it to 1. With the bounds crossed, a = 1.7 is
  // first raised to 5, then cut to 2.
  const Case cases[] = {
      {"scr_ini_read_real", "settings", "x", 3.0, 0.0, 1.0, "3", kWarnX},  // the default as given
      {"scr_ini_read_int", "settings", "x", 3.0, 0.0, 1.0, "1", kWarnX},   // rounded and bounded
      {"scr_ini_read_real", "settings", "x", u, 0.0, 1.0, "undefined", kWarnX},
      {"scr_ini_read_real", "settings", "x", Str("text"), u, u, "text", kWarnX},
      {"scr_ini_read_real", "other", "a", 0.5, u, u, "0.5",
       "WARN scr_ini_read_real: Section 'other' or key 'a' not found. Using default value."},
      {"scr_ini_read_real", "settings", "a", 0.0, 0.0, 1.0, "1", nullptr},
      {"scr_ini_read_int", "settings", "a", 0.0, 0.0, 1.0, "1", nullptr},
      {"scr_ini_read_real", "settings", "a", 0.0, u, u, "1.7", nullptr},
      {"scr_ini_read_real", "settings", "b", 0.0, 0.0, 1.0, "0", nullptr},
      {"scr_ini_read_int", "settings", "c", 0.0, 0.6, 5.0, "2", nullptr},  // the lower bound rounds to 1
      {"scr_ini_read_real", "settings", "c", 0.0, 0.6, 5.0, "2.4", nullptr},
      {"scr_ini_read_real", "settings", "d", 0.0, 0.5, 1.0, "0.5", nullptr},  // text reads as 0
      {"scr_ini_read_real", "settings", "a", 0.0, 5.0, 2.0, "2", nullptr},     // the upper bound last
      // Not a finite number: the default, unbounded, and a line naming the key.
      {"scr_ini_read_real", "settings", "n", 0.8, 0.0, 1.0, "0.8",
       "WARN scr_ini_read_real: Key 'n' of section 'settings' is not a finite number. Using default value."},
      {"scr_ini_read_int", "settings", "i", 3.0, 0.0, 5.0, "3",
       "WARN scr_ini_read_real: Key 'i' of section 'settings' is not a finite number. Using default value."},
      {"scr_ini_read_real", "settings", "j", 0.5, u, u, "0.5",
       "WARN scr_ini_read_real: Key 'j' of section 'settings' is not a finite number. Using default value."},
  };
  for (const Case& c : cases) {
    Value got;
    // Logged() empties the log before the call, so the list holds this case's lines alone; the
    // result leaves the lambda through got.
    const std::vector<std::string> lines = Logged([&] {
      got = Script(c.script, {Str(c.section), Str(c.key), c.fallback, c.lower, c.upper});
    });
    const std::string what = std::string(c.script) + " " + c.key;
    EXPECT_EQ(Show(got), c.shown) << what;
    // Whole lists are compared, so an extra or repeated warning fails as well as a missing one.
    EXPECT_EQ(lines, c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{}) << what;
  }
  Close();
  EXPECT_EQ(File(), "[settings]\na=1.7\nb=-2\nc=2.4\nd=abc\nn=nan\ni=-inf\nj=INF\n");  // the readers never write
}

TEST_F(SettingsIni, WritersStoreTheBoundedValueOrTheDefault) {
  Open("");
  const Value u = kfl::undefined();
  struct Case {
    const char* script;
    const char* key;
    Value value, fallback, lower, upper;
  };
  // In "high" the value 7 wins over the default 0.5 and is cut to 1. In "unrounded_bound" the
  // value rounds to 3, then the bound 2.5 applies as passed, so even the int writer can store a
  // fraction.
  const Case cases[] = {
      {"scr_ini_write_real", "on", true, u, 0.0, 1.0},    // the tie gives the real bound
      {"scr_ini_write_real", "off", false, u, 0.0, 1.0},
      {"scr_ini_write_real", "fallback", u, 0.25, u, u},
      {"scr_ini_write_real", "high", 7.0, 0.5, 0.0, 1.0},
      {"scr_ini_write_int", "whole", 7.6, u, u, u},
      {"scr_ini_write_int", "unrounded_bound", 3.0, u, u, 2.5},
  };
  // The order of the rows matters: the file text expected below lists the keys in reverse order of
  // writing.
  for (const Case& c : cases) Script(c.script, {Str("settings"), Str(c.key), c.value, c.fallback, c.lower, c.upper});
  // Read while the file is still open: 7.6 was rounded to 8 before it was stored, and the value is
  // visible before Close().
  EXPECT_EQ(Show(Script("scr_ini_read_real", {Str("settings"), Str("whole"), 0.0})), "8");
  Close();
  // The engine's own layout (quoted numbers, the newest key first); the numbers as written.
  EXPECT_EQ(File(),
            "[settings]\r\nunrounded_bound=\"2.500000\"\r\nwhole=\"8.000000\"\r\nhigh=\"1.000000\"\r\n"
            "fallback=\"0.250000\"\r\noff=\"0.000000\"\r\non=\"1.000000\"\r\n");
}

TEST_F(SettingsIni, RefusedValuesThrowAndLeaveTheFileAsItWas) {
  // Plain newlines and an unquoted number, unlike the layout the engine writes, so a rewrite would
  // show even if the value stayed the same.
  const std::string before = "[settings]\nkept=1\n";
  Open(before);
  const Value u = kfl::undefined();
  struct Case {
    const char* script;
    Value value, fallback, lower, upper;
    const char* thrown;
  };
  // Bounds alone don't stand in for a missing value. The int writer skips rounding undefined
  // arguments, so its error comes from the real writer it calls. Here true has no bounds to turn
  // it into a real, unlike "on" in the test above.
  const Case cases[] = {
      {"scr_ini_write_real", u, u, 0.0, 1.0, "Both value and default value cannot be undefined"},
      {"scr_ini_write_int", u, u, u, u, "Both value and default value cannot be undefined"},
      {"scr_ini_write_real", Str("loud"), u, u, u, "The resolved value is not a real number"},
      {"scr_ini_write_real", true, u, u, u, "The resolved value is not a real number"},
      {"scr_ini_write_real", kfl::int64(3), u, u, u, "The resolved value is not a real number"},
  };
  // The key already exists, so a write that slipped through would replace its 1.
  for (const Case& c : cases)
    EXPECT_EQ(Thrown(c.script, {Str("settings"), Str("kept"), c.value, c.fallback, c.lower, c.upper}), c.thrown)
        << c.thrown;
  Close();
  EXPECT_EQ(File(), before);
}

}  // namespace scr_ini_read_real_test
