// The debug overlay drawn through the headless OpenGL device, its console fed key and text
// events, debug references and the console's log limit.
#include <imgui.h>
#include <imgui_internal.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "graphics/vertex/BatchTestSupport.h"
#include "input/overlay/DebugOverlay.h"
#include "input/IO.h"
#include "library/MiscBuiltins.h"
#include "library/file/LoadSave.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"
#include "script/ScriptException.h"
#include "script/VariableNames.h"
#include "script/Variables.h"
#include "testing/TempFolder.h"

namespace {

// A stand-in for script_execute that keeps what it was given.
std::vector<uint32_t> g_argKinds;
std::vector<double> g_argReals;
bool g_throw = false;
void FakeScriptExecute(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  g_argKinds.clear();
  g_argReals.clear();
  for (int i = 0; i < argc; ++i) {
    g_argKinds.push_back(RValue_GetKind(args + i));
    g_argReals.push_back(RValue_GetKind(args + i) == VALUE_REAL || RValue_GetKind(args + i) == VALUE_BOOL ? args[i].m_real : 0);
  }
  if (g_throw) {
    RValue error;
    const auto copy = [](const char* t) {
      auto* p = static_cast<char*>(MemAlloc(std::strlen(t) + 1, __FILE__, __LINE__, false));
      std::memcpy(p, t, std::strlen(t) + 1);
      return p;
    };
    char* trace[2] = {copy("kfl_Script_probe (line 3)"), copy("kfl_Object_o_Step_0 (line 1)")};
    Exception_MakeValue(&error, "probe failed", "probe failed", "probe", 3, trace, 2);
    const ZQKFLException e(&error);
    RValue_Destroy(&error);
    throw e;
  }
  RValue_SetString(&r, "done");
}
void ProbeBuiltin(RValue&, CInstance*, CInstance*, int, RValue*) {}

class DebugOverlayTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    IO_Init(nullptr, nullptr, nullptr);
    IO_Update();
    DebugOverlay_State() = DebugOverlayState{0, 0, 1.0f, 0.8f};
    DebugOverlay_ClearViews();
    DebugConsole_ClearLog();
  }
  void TearDown() override {
    DebugOverlay_ClearViews();
    DebugOverlay_State() = DebugOverlayState{0, 0, 1.0f, 0.8f};
    IO_Shutdown();
    BatchTest::TearDown();
  }
  void StartOverlay(const char* layout) {
    Start(kBlack);
    DebugOverlay_Init();
    ImGui::GetIO().IniFilename = nullptr;  // never write a layout file from tests
    ImGui::LoadIniSettingsFromMemory(layout);
  }
  void Frame() {
    InFrame([] {});
  }
  // One frame with `during` run between its begin and its end, while Dear ImGui builds it.
  template <class F>
  void InFrame(F during) {
    IO_Update();
    DebugOverlay_BeginFrame();
    during();
    DebugOverlay_EndFrame();
  }
  // The console window filling the target, its input line focused.
  void OpenConsole() {
    StartOverlay("[Window][console]\nPos=0,0\nSize=64,48\n");
    DebugOverlay_State().flags = 0x40000004u;
    Frame();
    Frame();
  }
  void Press(int vk) {
    IO_OnKeyDown(vk, 0, false);
    Frame();
    IO_OnKeyUp(vk, 0);
    Frame();
  }
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) IO_OnChar(*c);
    Frame();
  }
  static std::string LogText() {
    static char log[12000];
    DebugConsole_CopyLog(log, sizeof log);
    return log;
  }
  // Pixels of [x1, x2] x [y1, y2] that are not the black background.
  static int Drawn(const std::vector<uint8_t>& px, int x1, int y1, int x2, int y2) {
    return (x2 - x1 + 1) * (y2 - y1 + 1) - CountIn(px, x1, y1, x2, y2, kBlack);
  }
  static ZQObjectBase* NewStruct() { return ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false); }
  static constexpr uint32_t kBlack = 0xFF000000u;
};

// The folder a death test's child shares with its parent: the child runs the test again from
// its start, and takes the parent's folder from the environment.
std::filesystem::path SharedFolder() {
  const char* given = std::getenv("KF_OVERLAY_TEST_FOLDER");
  const std::filesystem::path root =
      given ? std::filesystem::path(given) : std::filesystem::path(kftest::MakeTempFolder("kf_overlay"));
  ::setenv("KF_OVERLAY_TEST_FOLDER", root.c_str(), 1);
  return root;
}
void RemoveSharedFolder(const std::filesystem::path& root) {
  ::unsetenv("KF_OVERLAY_TEST_FOLDER");
  std::filesystem::remove_all(root);
}
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
std::string LayoutNow() { return ImGui::SaveIniSettingsToMemory(); }

// The overlay's layout is read from the save area when the overlay starts and written back there
// once a window moved; nothing is written in the working folder, and the next start reads what
// was written. In processes of their own: Dear ImGui reads a layout only when its context is made.
TEST_F(DebugOverlayTest, TheLayoutIsKeptInTheSaveAreaAndNothingInTheWorkingFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path root = SharedFolder();
  const std::filesystem::path work = root / "work", save = root / "save";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(save);
  if (!std::filesystem::exists(save / "debug_overlay.ini"))  // the children start with the parent's
    std::ofstream(save / "debug_overlay.ini") << "[Window][console]\nPos=3,4\nSize=50,40\n";
  const auto startIn = [this, &work, &save] {
    if (::chdir(work.c_str()) != 0) std::_Exit(2);
    ::setenv("KILNFORGE_SAVE_DIR", save.c_str(), 1);
    LoadSave_SetGame("game", false, false);
    Start(kBlack);
    DebugOverlay_Init();
  };
  EXPECT_EXIT(
      {
        startIn();
        if (LayoutNow().find("Pos=3,4") == std::string::npos) std::_Exit(3);
        ImGui::GetIO().IniSavingRate = 1e-6f;  // the next frame writes a changed layout
        DebugOverlay_State().flags = 0x40000004u;
        Frame();
        InFrame([] {  // as a drag of the window does
          ImGui::SetWindowPos("console", ImVec2(7, 8));
          ImGui::MarkIniSettingsDirty();
        });
        for (int i = 0; i < 3; ++i) Frame();
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
  const std::string kept = FileText(save / "debug_overlay.ini");
  EXPECT_NE(kept.find("[Window][console]\nPos=7,8\n"), std::string::npos) << kept;
  EXPECT_TRUE(std::filesystem::is_empty(work)) << "nothing in the working folder";
  EXPECT_EXIT(
      {
        startIn();
        std::_Exit(LayoutNow().find("[Window][console]\nPos=7,8\n") == std::string::npos ? 3 : 0);
      },
      testing::ExitedWithCode(0), "")
      << "the written layout is read back";
  RemoveSharedFolder(root);
}

// A layout file larger than the bound is not read, with one line; one of the bound's size is.
TEST_F(DebugOverlayTest, ALayoutLargerThanItsBoundIsLeftUnreadWithOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path root = SharedFolder();
  const std::filesystem::path save = root / "save", layout = save / "debug_overlay.ini", log = root / "child.log";
  std::filesystem::create_directories(save);
  const std::string unread = "WARN The debug overlay's layout '" + layout.string() + "' is not read: " +
                             std::to_string(kDebugOverlayLayoutMaxBytes + 1) + " bytes, more than " +
                             std::to_string(kDebugOverlayLayoutMaxBytes) + "\n";
  struct Case {
    int bytes;
    bool read;
  } cases[] = {{kDebugOverlayLayoutMaxBytes, true}, {kDebugOverlayLayoutMaxBytes + 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Many windows, as the slow layouts had, then blank lines to the size.
    std::string text = "[Window][console]\nPos=3,4\nSize=50,40\n";
    for (int i = 0; text.size() + 64 < static_cast<size_t>(c.bytes); ++i)
      text += "[Window][w" + std::to_string(i) + "]\nPos=1,2\nSize=3,4\n";
    text.resize(static_cast<size_t>(c.bytes), '\n');
    std::ofstream(layout, std::ios::binary) << text;
    std::filesystem::remove(log);
    EXPECT_EXIT(
        {
          Console_SetDebugOutputLog(log.c_str());
          ::setenv("KILNFORGE_SAVE_DIR", save.c_str(), 1);
          LoadSave_SetGame("game", false, false);
          Start(kBlack);
          DebugOverlay_Init();
          std::_Exit(LayoutNow().find("Pos=3,4") != std::string::npos ? 0 : 3);
        },
        testing::ExitedWithCode(c.read ? 0 : 3), "");
    const std::string said = FileText(log);
    size_t lines = 0;
    for (size_t at = said.find("The debug overlay's layout"); at != std::string::npos;
         at = said.find("The debug overlay's layout", at + 1))
      ++lines;
    EXPECT_EQ(lines, c.read ? 0u : 1u) << said;
    if (!c.read) {
      EXPECT_NE(said.find(unread), std::string::npos) << said;
    }
  }
  RemoveSharedFolder(root);
}

TEST_F(DebugOverlayTest, AnOpenViewWindowIsDrawnInItsRectangle) {
  StartOverlay("");
  DebugOverlay_AddView("Probe", true, 4, 22, 40, 24);
  DebugOverlay_AddText("hello", -1);
  EXPECT_EQ(DebugOverlay_State().flags & 0x40000100u, 0x40000100u);
  Frame();
  Frame();
  const auto px = Read();
  const int inside = Drawn(px, 4, 22, 43, 45);
  const int outside = Drawn(px, 0, 20, 63, 47) - inside;
  EXPECT_GT(inside, 40 * 24 / 2) << "the window's background covers its rectangle";
  EXPECT_LT(outside, 64 * 8) << "little is drawn beside it below the menu bar";
  // Closed overlay: nothing more is drawn.
  DebugOverlay_State().flags = 0;
  Graphics_Clear(kBlack, 1.0f, 7);
  Frame();
  EXPECT_EQ(CountIn(Read(), 0, 0, 63, 47, kBlack), 64 * 48);
}

TEST_F(DebugOverlayTest, TypingIntoTheConsoleRunsTheLineAndKeepsItInHistory) {
  OpenConsole();
  const int before = DebugConsole_HistoryCount();
  Type("nosuchcmd");
  Press(13);
  EXPECT_NE(LogText().find(">nosuchcmd\n"), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("ERROR : unknown command \"nosuchcmd\"\n"), std::string::npos) << LogText();
  EXPECT_EQ(DebugConsole_HistoryCount(), before + 1);
  // A blank line runs nothing and is not kept.
  Type("   ");
  Press(13);
  EXPECT_EQ(DebugConsole_HistoryCount(), before + 1);
}

TEST_F(DebugOverlayTest, WatchesShowUnableToEvaluateOnceTheirTargetIsGone) {
  StartOverlay("");
  ZQObjectBase* target = NewStruct();
  const int32_t id = Code_Variable_FindAlloc("watched_hp");
  RValue v;
  RValue_SetReal(&v, 42);
  ASSERT_TRUE(SetInstanceVariable(target, id, kDebugRefNoIndex, &v));
  const int32_t ref = DebugRef_Create("watched_hp", target, id, kDebugRefNoIndex);
  DebugOverlay_AddView("Watches", true, 0, 20, 64, 28);
  DebugOverlay_AddWatch(nullptr, ref);
  DebugOverlay_AddText(nullptr, ref);
  Frame();
  EXPECT_EQ(DebugRef_Text(ref), "42");
  GC_FreeObject(target);
  // The controls stay and keep drawing; what they show says the value is gone.
  Frame();
  EXPECT_EQ(DebugOverlay_LastSectionControlCount(), 2);
  EXPECT_EQ(DebugRef_Text(ref), "Unable to evaluate");
  EXPECT_FALSE(DebugRef_WriteIndex(ref, &v));
}

TEST_F(DebugOverlayTest, KeysReleasedBetweenFramesDoNotStayHeld) {
  StartOverlay("");
  DebugOverlay_State().flags = 0x40000004u;
  IO_OnKeyDown(16, 0, false);
  IO_OnKeyDown(65, 0, false);
  const auto held = [](bool down) {
    EXPECT_EQ(ImGui::GetIO().KeyShift, down);
    EXPECT_EQ(ImGui::GetIO().KeysDown[16], down);
    EXPECT_EQ(ImGui::GetIO().KeysDown[65], down);
  };
  Frame();
  InFrame([&] { held(true); });
  IO_OnKeyUp(65, 0);
  IO_OnKeyUp(16, 0);
  Frame();
  InFrame([&] { held(false); });
}

TEST_F(DebugOverlayTest, ScaleHalvesTheDisplayImGuiSees) {
  StartOverlay("");
  DebugOverlay_State().scale = 2.0f;
  DebugOverlay_State().flags = 0x40000004u;
  Frame();
  InFrame([] {
    EXPECT_EQ(ImGui::GetIO().DisplaySize.x, kW / 2.0f);
    EXPECT_EQ(ImGui::GetIO().DisplaySize.y, kH / 2.0f);
  });
  EXPECT_EQ(ImGui::GetIO().DisplayFramebufferScale.x, 2.0f);
}

TEST_F(DebugOverlayTest, ScaleTwoDrawsTheMenuBarTwiceAsTall) {
  StartOverlay("");
  DebugOverlay_State().flags = 0x40000000u;  // the overlay alone: its menu bar
  Frame();
  Frame();
  auto px = Read();
  EXPECT_GT(Drawn(px, 0, 0, 63, 15), 64 * 16 / 2);
  EXPECT_EQ(Drawn(px, 0, 25, 63, 47), 0);
  DebugOverlay_State().scale = 2.0f;
  Graphics_Clear(kBlack, 1.0f, 7);
  Frame();
  Frame();
  px = Read();
  EXPECT_GT(Drawn(px, 0, 25, 63, 35), 64 * 11 / 2);
}

TEST_F(DebugOverlayTest, ClosingAWindowKeepsTheOverlayOpen) {
  StartOverlay("[Window][console]\nPos=0,0\nSize=64,48\n");
  DebugOverlay_State().flags = 0x40000004u;
  Frame();
  InFrame([] { DebugOverlay_State().flags &= ~0x4u; });  // the window takes itself as closed this frame
  EXPECT_EQ(DebugOverlay_State().flags, 0x40000000u);
}

TEST_F(DebugOverlayTest, DebugTextAdvancesByItsGlyphsAndTabsToMultiplesOf64) {
  StartOverlay("");
  DebugDraw_Begin();
  EXPECT_EQ(DebugText_Width("abc", 100), 21);
  EXPECT_EQ(DebugText_DrawOutlined(10, 10, 0xFF000000u, 0xFFFFFFFFu, "%s", "abc"), 23);
  EXPECT_EQ(DebugText_Draw(64, 0, 1, 1, 0xFFFFFFFFu, "\tA", 10), 7);
  EXPECT_EQ(DebugText_Draw(65, 0, 1, 1, 0xFFFFFFFFu, "\tA", 10), 70);
  EXPECT_EQ(DebugText_Draw(0, 0, 1, 1, 0xFFFFFFFFu, "abc", 1), 7) << "the limit counts characters";
  EXPECT_EQ(DebugText_Draw(0, 0, 1, 1, 0xFFFFFFFFu, "\x01\x7f", 10), 0) << "characters without a glyph";
  DebugDraw_FilledRect(40, 30, 8, 6, 0xFF0000FFu);
  const auto px = Read();
  DebugDraw_End();
  EXPECT_GT(64 * 48 - CountIn(px, 0, 0, 63, 47, kBlack), 30);
  EXPECT_EQ(CountIn(px, 40, 30, 47, 35, 0xFF0000FFu), 48);
  EXPECT_EQ(DebugText_LineHeight(), 15.0f);
}

TEST_F(DebugOverlayTest, FpsWindowDrawsAfterItsStartUpFramesWithSections) {
  StartOverlay("[Window][###FPS]\nPos=0,0\nSize=64,48\n");
  DebugOverlay_State().flags = 0x40000002u;
  for (int i = 0; i < 8; ++i) {
    InFrame([] {
      DebugSection_Begin(0xFF0000FFu, "Update");
      DebugSection_End();
      DebugSection_Begin(0xFF00FFFFu, "Draw");
      DebugSection_End();
      DebugSection_End();  // nothing open but the root: closes it early, the end of frame does nothing more
      EXPECT_EQ(DebugSection_Count(), 3);
    });
  }
  EXPECT_STREQ(DebugSection_Records()[0].name, "Total");
  EXPECT_GE(DebugSection_Records()[0].end, DebugSection_Records()[0].start);
  const auto px = Read();
  EXPECT_GT(64 * 28 - CountIn(px, 0, 20, 63, 47, kBlack), 64 * 28 / 2);
}

TEST_F(DebugOverlayTest, AudioWindowPlotsTheMixedBlocksItIsGiven) {
  StartOverlay("[Window][Audio]\nPos=0,0\nSize=64,48\n");
  static int visits = 0;
  visits = 0;
  DebugOverlay_Hooks().visitMixBlocks = [](void (*visit)(const DebugMixBlock&, int, void*), void* user) {
    static const int16_t samples[8] = {0, 16384, -16384, 32767, 0, 0, 100, -100};
    ++visits;
    visit({samples, 4, 2, 2}, 0, user);
    visit({nullptr, 4, 2, 2}, 1, user);  // an empty record is skipped
  };
  DebugOverlay_State().flags = 0x40000010u;
  Frame();
  Frame();
  DebugOverlay_Hooks().visitMixBlocks = nullptr;
  EXPECT_EQ(visits, 2);
}

TEST_F(DebugOverlayTest, TabCompletesTheFirstWordFromTheBuiltinNames) {
  if (Function_FindBuiltin("debug_completion_probe") < 0) Function_Add("debug_completion_probe", ProbeBuiltin, -1);
  OpenConsole();
  Type("completion_pro");
  // Each step lets the focus settle: the popup takes it when it appears, the line takes it back.
  Press(9);  // Tab: the popup lists the one name
  Frame();
  Frame();
  Press(13);  // Enter picks the highlighted name; the next frame puts it in the line
  Frame();
  Frame();
  Press(13);
  EXPECT_NE(LogText().find(">debug_completion_probe\n"), std::string::npos) << LogText();
}

TEST_F(DebugOverlayTest, UpRecallsEnteredLinesNewestFirstAndWraps) {
  OpenConsole();
  Type("firstcmd");
  Press(13);
  Type("secondcmd");
  Press(13);
  DebugConsole_ClearLog();
  Press(38);  // newest
  Press(38);  // older
  Press(13);
  Press(38);  // the newest again: firstcmd, now re-entered
  Press(13);
  const std::string s = LogText();
  const size_t first = s.find(">firstcmd\n"), second = s.find(">firstcmd\n", first + 1);
  EXPECT_NE(first, std::string::npos) << s;
  EXPECT_NE(second, std::string::npos) << s;
  EXPECT_EQ(s.find(">secondcmd"), std::string::npos) << s;
}

TEST(DebugConsole, ExecuteTurnsTokensIntoValuesAndPrintsTheResultOrTheError) {
  if (Function_FindBuiltin("debug_console_probe") < 0) {
    Function_Add("debug_console_probe", ProbeBuiltin, -1);
    Function_Add("script_execute", FakeScriptExecute, -1);
  }
  DebugConsole_ClearLog();
  Console_SetLogHook(DebugConsole_LogHook);
  char line[] = "debug_console_probe 12 true global \"two words\"";
  int argc = 0;
  char** argv = nullptr;
  ASSERT_EQ(DebugConsole_Tokenize(line, int32_t(sizeof line - 1), &argc, &argv), 5);
  g_throw = false;
  DebugConsole_Execute(argc, argv, false);
  ASSERT_EQ(g_argKinds.size(), 5u);
  EXPECT_EQ(g_argKinds[0], uint32_t(VALUE_REAL));  // the function's index
  EXPECT_EQ(g_argReals[0], Function_FindBuiltin("debug_console_probe"));
  EXPECT_EQ(g_argKinds[1], uint32_t(VALUE_REAL));
  EXPECT_EQ(g_argReals[1], 12);
  EXPECT_EQ(g_argKinds[2], uint32_t(VALUE_BOOL));
  EXPECT_EQ(g_argReals[2], 1);
  EXPECT_EQ(g_argKinds[3], uint32_t(VALUE_OBJECT));
  EXPECT_EQ(g_argKinds[4], uint32_t(VALUE_STRING));
  g_throw = true;
  DebugConsole_Execute(argc, argv, false);
  g_throw = false;
  free(argv);
  char log[2048];
  DebugConsole_CopyLog(log, sizeof log);
  Console_SetLogHook(nullptr);
  const std::string s = log;
  EXPECT_NE(s.find("done\n"), std::string::npos) << s;
  EXPECT_NE(s.find("ERROR : probe failed\nkfl_Script_probe (line 3)\nkfl_Object_o_Step_0 (line 1)\n"), std::string::npos)
      << s;
}

TEST(DebugConsole, LogDropsWholeOldLinesPastItsLimit) {
  DebugConsole_ClearLog();
  const std::string line(99, 'x');
  for (int i = 0; i < 200; ++i) DebugConsole_LogHook((line + "\n").c_str());
  static char log[20000];
  DebugConsole_CopyLog(log, sizeof log);
  const std::string s = log;
  EXPECT_LE(s.size(), 10240u);
  EXPECT_EQ(s.size() % 100, 0u) << "only whole lines go";
  // One long line without a line end is cut at the limit, its newest part kept.
  DebugConsole_ClearLog();
  const std::string big = std::string(2000, 'x') + std::string(10240, 'y');
  DebugConsole_LogHook(big.c_str());
  DebugConsole_CopyLog(log, sizeof log);
  EXPECT_EQ(std::string(log), std::string(10240, 'y'));
  DebugConsole_ClearLog();
}

// Texts of the console's largest size with no line end, ASCII and multi-byte: the log stays
// within its limit after every append, and a cut never splits a character.
TEST(DebugConsole, ALogWithoutLineEndsStaysWithinItsLimitAndCutsAtACharacter) {
  static char log[20000];
  const std::string ascii(4095, 'z');
  std::string wide;  // two-, three- and four-byte characters
  while (wide.size() + 9 <= 4095) wide += "\u00e9\u20ac\U0001F41F";
  for (const std::string* text : std::vector<const std::string*>{&ascii, &wide}) {
    DebugConsole_ClearLog();
    for (int i = 0; i < 20000; ++i) {
      DebugConsole_LogHook(text->c_str());
      DebugConsole_CopyLog(log, sizeof log);
      const size_t size = std::strlen(log);
      ASSERT_LE(size, 10240u) << "append " << i;
      ASSERT_NE(static_cast<unsigned char>(log[0]) & 0xC0, 0x80) << "append " << i;
    }
    EXPECT_GE(std::strlen(log), 10240u - 3);
  }
  DebugConsole_ClearLog();
}

TEST(DebugConsoleThreaded, LinesFromAnotherThreadArriveWhole) {
  DebugConsole_ClearLog();
  std::thread writer([] {
    for (int i = 0; i < 2000; ++i) DebugConsole_LogHook("0123456789\n");
  });
  static char log[12000];
  for (int i = 0; i < 200; ++i) DebugConsole_CopyLog(log, sizeof log);
  writer.join();
  DebugConsole_CopyLog(log, sizeof log);
  const std::string s = log;
  EXPECT_LE(s.size(), 10240u);
  EXPECT_EQ(s.size() % 11, 0u) << "only whole lines are ever dropped";
  DebugConsole_ClearLog();
}

TEST(DebugConsole, TokenizerKeepsQuotedBlanksInOneArgument) {
  char line[] = "show_debug_message \"a b\"  12 ";
  int argc = 0;
  char** argv = nullptr;
  ASSERT_EQ(DebugConsole_Tokenize(line, int32_t(sizeof line - 1), &argc, &argv), 3);
  EXPECT_STREQ(argv[0], "show_debug_message");
  EXPECT_STREQ(argv[1], "a b");
  EXPECT_STREQ(argv[2], "12");
  free(argv);
  char blank[] = "   ";
  EXPECT_EQ(DebugConsole_Tokenize(blank, 3, &argc, &argv), 0);
  EXPECT_EQ(argv, nullptr);
}

TEST(DebugRef, ReadsTheTargetUntilItIsFreed) {
  ZQObjectBase* target = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  const int32_t id = Code_Variable_FindAlloc("debug_ref_probe");
  RValue v;
  RValue_SetReal(&v, 7);
  ASSERT_TRUE(SetInstanceVariable(target, id, kDebugRefNoIndex, &v));
  const int32_t ref = DebugRef_Create("debug_ref_probe", target, id, kDebugRefNoIndex);
  RValueHolder out;
  ASSERT_TRUE(DebugRef_ReadIndex(ref, out.Get()));
  EXPECT_EQ(out.Get()->m_real, 7);
  RValue_SetReal(&v, 9);
  EXPECT_TRUE(DebugRef_WriteIndex(ref, &v));
  ASSERT_TRUE(DebugRef_ReadIndex(ref, out.Get()));
  EXPECT_EQ(out.Get()->m_real, 9);
  GC_FreeObject(target);
  EXPECT_FALSE(DebugRef_ReadIndex(ref, out.Get()));
  EXPECT_FALSE(DebugRef_WriteIndex(ref, &v));
  EXPECT_STREQ(DebugRef_Name(ref), "debug_ref_probe");
}

TEST(DebugRef, ElementsFollowTheirBaseAndIndexReferences) {
  ZQObjectBase* target = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  const int32_t listId = Code_Variable_FindAlloc("debug_ref_list");
  const int32_t pickId = Code_Variable_FindAlloc("debug_ref_pick");
  RValue v;
  for (int i = 0; i < 3; ++i) {
    RValue_SetReal(&v, 10 + i);
    ASSERT_TRUE(SetInstanceVariable(target, listId, i, &v));
  }
  RValue_SetReal(&v, 2);
  ASSERT_TRUE(SetInstanceVariable(target, pickId, kDebugRefNoIndex, &v));
  const int32_t list = DebugRef_Create("debug_ref_list", target, listId, kDebugRefNoIndex);
  const int32_t pick = DebugRef_Create("debug_ref_pick", target, pickId, kDebugRefNoIndex);
  const int32_t second = DebugRef_CreateElement(list, 1);
  const int32_t picked = DebugRef_CreateElementByRef(list, pick);
  EXPECT_STREQ(DebugRef_Name(second), "debug_ref_list");
  RValueHolder out;
  ASSERT_TRUE(DebugRef_ReadIndex(second, out.Get()));
  EXPECT_EQ(out.Get()->m_real, 11);
  ASSERT_TRUE(DebugRef_ReadIndex(picked, out.Get()));
  EXPECT_EQ(out.Get()->m_real, 12);
  RValue_SetReal(&v, 99);
  EXPECT_TRUE(DebugRef_WriteIndex(picked, &v));
  ASSERT_TRUE(DebugRef_ReadIndex(picked, out.Get()));
  EXPECT_EQ(out.Get()->m_real, 99);
  // A base that is not an array cannot be evaluated.
  const int32_t bad = DebugRef_CreateElement(pick, 0);
  EXPECT_FALSE(DebugRef_ReadIndex(bad, out.Get()));
  GC_FreeObject(target);
  EXPECT_FALSE(DebugRef_ReadIndex(second, out.Get()));
  EXPECT_EQ(DebugRef_Text(picked), "Unable to evaluate");
}

TEST(DebugViews, ControlsWithoutAViewGoToTheDefaultViewAndSection) {
  DebugOverlay_ClearViews();
  DebugOverlay_State().flags = 0;
  ZQObjectBase* target = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  const int32_t ref = DebugRef_Create("x", target, Code_Variable_FindAlloc("x"), kDebugRefNoIndex);
  DebugOverlay_AddCheckBox(nullptr, ref);
  EXPECT_EQ(DebugOverlay_ViewCount(), 1);
  EXPECT_EQ(DebugOverlay_LastSectionControlCount(), 1);
  EXPECT_EQ(DebugOverlay_State().flags, 0x40000100u);
  // An invalid reference creates nothing.
  DebugOverlay_AddSlider(nullptr, -1, 0, 1);
  DebugOverlay_AddWatch(nullptr, DebugRef_Count());
  EXPECT_EQ(DebugOverlay_LastSectionControlCount(), 1);
  DBGSection* s = DebugOverlay_AddSection("A");
  EXPECT_EQ(DebugOverlay_LastSectionControlCount(), 0);
  DebugOverlay_AddDropDown(nullptr, ref, "low,mid:5,high");
  EXPECT_EQ(DebugOverlay_LastSectionControlCount(), 1);
  EXPECT_TRUE(DebugOverlay_DeleteSection(s));
  EXPECT_FALSE(DebugOverlay_DeleteSection(s));  // no longer in any view
  DBGView* v = DebugOverlay_AddView("V", true, -1, -1, 500, 400);
  EXPECT_EQ(DebugOverlay_ViewCount(), 2);
  EXPECT_TRUE(DebugOverlay_DeleteView(v));
  EXPECT_FALSE(DebugOverlay_DeleteView(v));
  EXPECT_EQ(DebugOverlay_ViewCount(), 1);
  DebugOverlay_ClearViews();
  DebugOverlay_State().flags = 0;
  GC_FreeObject(target);
}

}  // namespace
