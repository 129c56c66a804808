/*
 * Calls the OS, window, clipboard and other platforms' built-ins by name and checks their results,
 * errors and console output. The fixture registers the names once, then resets the error list and
 * GUI settings for every test and sends console lines into a vector of its own. Display calls run
 * without a window: the GUI size follows a render size set by hand, and the clipboard must behave
 * as if it were absent.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "input/OSServices.h"
#include "library/LibraryTestSupport.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "script/Console.h"

namespace builtins_os_test {

namespace {

using valuetest::Real;
using valuetest::Text;

// Points at the running test's m_lines. The console hook is a plain function and can't carry the
// fixture with it.
std::vector<std::string>* g_lines = nullptr;
void RecordLine(const char* text) { g_lines->push_back(text); }

// Captures console lines for one test at a time, through g_lines.
class OSBuiltins : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    static const bool registered = [] {
      Builtins_Register_OS();
      Builtins_Register_WindowClipboard();
      Builtins_Register_PlatformNames();
      Builtins_Register_LiveTiles();
      return true;
    }();
    (void)registered;
    valuetest::Errors().clear();
    // GUI settings are global, so a size set by one test would otherwise carry over into the next.
    GUI_ResetSettings();
    // Set before the hook is installed, because RecordLine uses the pointer without checking it.
    g_lines = &m_lines;
    Console_SetLogHook(RecordLine);
  }
  void TearDown() override {
    // The hook goes before the fixture does; a line logged later would be written into a destroyed
    // vector.
    Console_SetLogHook(nullptr);
    BuiltinTest::TearDown();
  }
  std::vector<std::string> m_lines;
};

TEST_F(OSBuiltins, OtherPlatformsNamesAnswerTheirFixedValues) {
  // An argc of -1 is the value registered for names that take a varying number of arguments.
  struct Case {
    const char* name;
    int32_t argc;
    double result;
    const char* line;  // console line each call writes, or null
  } cases[] = {
      {"switch_get_operation_mode", 0, -1, nullptr},
      {"xboxone_fire_event", -1, -1, nullptr},
      {"psn_unlock_trophy", 2, -1, nullptr},
      {"uwp_was_terminated", 0, -1, nullptr},
      {"velq_start_movie_recording", 4, -1, nullptr},
      {"push_local_notification", 4, 0, nullptr},
      {"achievement_login_status", 0, 0, nullptr},
      {"winphone_tile_cycle_images", -1, 0, nullptr},
      {"os_check_permission", 1, 0, nullptr},
      {"Zoqo_GetCPUDetails", 0, 0, nullptr},
      {"win8_secondarytile_pin", 8, 0, "Windows8 functionality not supported\n"},
      {"uwp_livetile_tile_clear", 0, 0, "Windows UWP functionality not supported\n"},
  };
  for (const Case& c : cases) {
    m_lines.clear();
    const int32_t index = Function_FindBuiltin(c.name);
    ASSERT_GE(index, 0) << c.name;
    EXPECT_EQ(Function_Entry(index)->argCount, c.argc) << c.name;
    // Every name gets the same two arguments whatever its registered count, so the fixed answer
    // must not depend on them.
    EXPECT_EQ(Num(c.name, {Real(1), Text("x")}), c.result) << c.name;
    EXPECT_EQ(m_lines.size(), c.line ? 1u : 0u) << c.name;
    // The size check above does not end the test, so an empty list has to be ruled out before
    // reading its first line.
    if (c.line && !m_lines.empty()) {
      EXPECT_EQ(m_lines[0], c.line);
    }
  }
  EXPECT_EQ(Str("extension_stubfunc_string", {}), "");
  EXPECT_TRUE(valuetest::Errors().empty());
}

TEST_F(OSBuiltins, NetworkConnectedIsABoolAndRefusesOtherModes) {
  // Whether the machine is online is not known here, so only the kind of the result is checked.
  const RValue& none = Call("os_is_network_connected", {});
  EXPECT_EQ(RValue_GetKind(&none), VALUE_BOOL);
  // 4 is the first mode past the accepted 0 to 3.
  const RValue& bad = Call("os_is_network_connected", {Real(4)});
  EXPECT_EQ(RValue_GetKind(&bad), VALUE_BOOL);
  EXPECT_EQ(bad.m_real, 0);
  ASSERT_FALSE(valuetest::Errors().empty());
  EXPECT_EQ(valuetest::Errors().back(), "os_is_network_connected called with unsupported attempt_connection parameter (4)\n");
}

TEST_F(OSBuiltins, GuiLayerSize) {
  // A maximised GUI takes its size from this, divided by the scale.
  Graphics_SetRenderSize(1280, 720);
  Call("display_set_gui_size", {Real(640), Real(360)});
  EXPECT_EQ(Num("display_get_gui_width", {}), 640);
  EXPECT_EQ(Num("display_get_gui_height", {}), 360);
  // 1280 / 2 = 640 and 720 / 2 = 360, the same numbers as the fixed size above but reached through
  // the scale.
  Call("display_set_gui_maximise", {Real(2), Real(2)});
  EXPECT_EQ(Num("display_get_gui_width", {}), 640);
  EXPECT_EQ(Num("display_get_gui_height", {}), 360);
  // The pair -1, -1 restores a scale of 1 and so the full 1280.
  Call("display_set_gui_maximise", {Real(-1), Real(-1)});
  EXPECT_EQ(Num("display_get_gui_width", {}), 1280);
  Call("display_set_gui_maximize", {Real(0)});  // one argument: x scale only, 0 counts as 1
  EXPECT_EQ(Num("display_get_gui_width", {}), 1280);
  EXPECT_EQ(GUI_Settings().yScale, 1);
}

TEST_F(OSBuiltins, PauseLastsOneFrameAfterARequest) {
  EXPECT_EQ(Num("os_is_paused", {}), 0);
  PauseEvent_Request();
  PauseEvent_Request();  // several requests count once
  // The request takes effect at this update and ends at the next. The third update finds nothing
  // to do and must log nothing, which the two recorded lines confirm.
  PauseEvent_Update();
  EXPECT_EQ(Num("os_is_paused", {}), 1);
  PauseEvent_Update();
  EXPECT_EQ(Num("os_is_paused", {}), 0);
  PauseEvent_Update();
  EXPECT_EQ(m_lines, (std::vector<std::string>{"Pause event has been registered for this frame\n",
                                               "Pause event has been unregistered\n"}));
}

TEST_F(OSBuiltins, LocaleInfoAndClipboardWithoutADisplay) {
  const char* saved = std::getenv("LANG");
  // Copied at once, since changing the environment can invalidate the pointer getenv gave.
  const std::string previous = saved ? saved : "";
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::setenv("LANG", "en_GB.UTF-8", 1);
  // "en_GB.UTF-8" splits at the underscore into language and region, and the encoding after the
  // dot is dropped.
  EXPECT_EQ(Str("os_get_language", {}), "en");
  EXPECT_EQ(Str("os_get_region", {}), "GB");
  ::setenv("LANG", "C", 1);
  // The "C" locale names no language: the language falls back to "en" and the region is empty.
  EXPECT_EQ(Str("os_get_language", {}), "en");
  EXPECT_EQ(Str("os_get_region", {}), "");
  if (saved) {
    ::setenv("LANG", previous.c_str(), 1);
  } else {
    ::unsetenv("LANG");
  }

  const int32_t map = static_cast<int32_t>(Num("os_get_info", {}));
  {
    // Held for as long as the map and its entry are in use.
    DsMutexScope lock;
    CDS_Map* m = DsMap_Get(map);
    ASSERT_NE(m, nullptr);
    RValueHolder key;
    RValue_SetString(key.Get(), "is64bit");
    const DsMapEntry* e = m->Find(key.Get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_value.m_real, 1);
  }
  EXPECT_EQ(Num("clipboard_has_text", {}), 0);
  EXPECT_EQ(Str("clipboard_get_text", {}), "");
  Call("clipboard_set_text", {Text("lost")});  // no clipboard: nothing happens
  EXPECT_EQ(Num("code_is_compiled", {}), 1);
  EXPECT_EQ(Str("url_get_domain", {Real(0)}), "localhost");
}

}  // namespace

}  // namespace builtins_os_test
