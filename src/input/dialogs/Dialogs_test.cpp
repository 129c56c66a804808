#include "input/dialogs/Dialogs.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "input/IO.h"
#include "library/AsyncRequests.h"
#include "library/file/LoadSave.h"
#include "library/LibraryTestSupport.h"
#include "script/Console.h"

namespace {

using valuetest::Real;
using valuetest::Text;

// ---------------------------------------------------------------- the scripted host: modal answers are queued by the test, modeless dialogs recorded

struct Opened {
  DialogKind kind;
  std::string text1, text2, text3;
};
struct Modal {
  int result;
  std::string text;
};
std::deque<Modal> g_answers;
std::vector<Opened> g_opened;
std::vector<std::string> g_prompts;
struct FileAsk {
  bool save;
  std::string extension, fileName, initialDir, title;
};
std::vector<FileAsk> g_fileRequests;
bool g_canCreate = true;

Modal NextAnswer() {
  if (!g_canCreate || g_answers.empty()) return {kDialogCannotCreate, ""};
  Modal m = g_answers.front();
  g_answers.pop_front();
  return m;
}

int ScriptQuery(const char* caption, const char* prompt, std::string* text) {
  g_prompts.push_back(std::string(caption) + "|" + prompt + "|" + *text);
  const Modal m = NextAnswer();
  if (m.result == 1) *text = m.text;
  return m.result;
}
int ScriptQuestion(const char* caption, const char* prompt) {
  g_prompts.push_back(std::string(caption) + "|" + prompt);
  return NextAnswer().result;
}
bool ScriptOpen(DialogKind kind, const char* t1, const char* t2, const char* t3) {
  if (!g_canCreate) return false;
  g_opened.push_back({kind, t1 ? t1 : "", t2 ? t2 : "", t3 ? t3 : ""});
  return true;
}
int ScriptFile(const DialogFileRequest& request, std::string* path) {
  g_fileRequests.push_back({request.save, request.defaultExtension, request.fileName, request.initialDir, request.title});
  if (chdir("/") != 0) return kDialogCannotCreate;  // a dialog that wanders off
  const Modal m = NextAnswer();
  if (m.result == 1) *path = m.text;
  return m.result;
}
constexpr DialogHost kScripted{ScriptQuery, ScriptQuestion, ScriptQuestion, ScriptOpen, ScriptFile};

// ---------------------------------------------------------------- maps and events of the asynchronous pass

struct Value {
  double real;
  std::string text;
  bool isText;
};
using Map = std::map<std::string, Value>;
std::vector<Map> g_maps;
std::vector<Map> g_events;

int32_t CreateMap(int32_t count, const AsyncMapPair* pairs) {
  Map m;
  for (int32_t i = 0; i < count; ++i)
    m[pairs[i].key] = pairs[i].text ? Value{0, pairs[i].text, true} : Value{pairs[i].real, "", false};
  g_maps.push_back(m);
  return static_cast<int32_t>(g_maps.size() - 1);
}
constexpr AsyncMapHooks kMaps{CreateMap, [](int32_t m) { return m >= 0; }, [](int32_t) {}, nullptr, nullptr};

std::vector<std::string>* g_lines = nullptr;

class Dialogs : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    static const bool registered = [] {
      RegisterDialogFunctions("Small Game");
      return true;
    }();
    (void)registered;
    g_answers.clear();
    g_opened.clear();
    g_prompts.clear();
    g_fileRequests.clear();
    g_maps.clear();
    g_events.clear();
    g_canCreate = true;
    Dialog_SetHost(&kScripted);
    Async_FreeAll();  // every event fired here must be a dialog's
    Async_SetMapHooks(&kMaps);
    Async_SetEventFire([](int32_t subtype) {
      EXPECT_EQ(subtype, kDialogEventSubtype);
      g_events.push_back(g_maps.at(static_cast<size_t>(Async_GetLoadMap())));
    });
    g_lines = &m_lines;
    Console_SetLogHook([](const char* text) { g_lines->push_back(text); });
  }
  void TearDown() override {
    Console_SetLogHook(nullptr);
    Async_FreeAll();
    Async_SetEventFire(nullptr);
    Async_SetMapHooks(nullptr);
    Dialog_SetHost(nullptr);
    BuiltinTest::TearDown();
  }
  int32_t Id(const char* name, std::initializer_list<RValue> args) { return static_cast<int32_t>(Num(name, args)); }
  std::vector<std::string> m_lines;
};

TEST_F(Dialogs, AsyncBoxesOpenOneAtATimeAndDeliverInCallOrder) {
  const int32_t first = Id("show_message_async", {Text("one")});
  const int32_t second = Id("show_message_async", {Real(2)});
  EXPECT_NE(first, second);
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0].text1, "Small Game");
  EXPECT_EQ(g_opened[0].text2, "one");
  ProcessHttpEvents();
  EXPECT_TRUE(g_events.empty());  // not answered yet

  Dialog_AnswerAsync(true, "OK", nullptr);
  EXPECT_EQ(g_opened.size(), 1u);  // the next opens only on delivery
  ProcessHttpEvents();
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0]["id"].real, first);
  EXPECT_EQ(g_events[0]["status"].real, 1);
  ASSERT_EQ(g_opened.size(), 2u);
  EXPECT_EQ(g_opened[1].text2, "2");
  EXPECT_EQ(Dialog_AsyncOnScreen(), second);

  Dialog_AnswerAsync(true, "OK", nullptr);
  Dialog_AnswerAsync(true, "OK", nullptr);  // a second press answers nothing
  ProcessHttpEvents();
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[1]["id"].real, second);
  EXPECT_EQ(Dialog_PendingCount(), 0);
  EXPECT_EQ(Async_CountRecords(), 0);
}

TEST_F(Dialogs, AsyncQueryAndQuestionMaps) {
  struct Case {
    const char* builtin;
    bool ok;
    const char* entry;
    const char* result;
    double value, status;
  } cases[] = {
      {"get_string_async", true, "12abc", "12abc", 12, 1},
      {"get_integer_async", true, "", "", 0, 1},
      {"get_string_async", false, "ignored", "", 0, 0},
      {"show_question_async", true, nullptr, "1", 1, 1},
      {"show_question_async", false, nullptr, "", 0, 0},
  };
  for (const Case& c : cases) {
    g_events.clear();
    const int32_t id = Id(c.builtin, {Text("Prompt"), Text("def")});
    Dialog_AnswerAsync(c.ok, c.entry, nullptr);
    ProcessHttpEvents();
    ASSERT_EQ(g_events.size(), 1u) << c.builtin;
    Map& m = g_events[0];
    EXPECT_EQ(m["id"].real, id);
    EXPECT_EQ(m["result"].text, c.result) << c.builtin;
    EXPECT_TRUE(m["result"].isText);
    EXPECT_EQ(m["value"].real, c.value) << c.builtin;
    EXPECT_EQ(m["status"].real, c.status) << c.builtin;
  }
  EXPECT_EQ(g_opened[0].text3, "def");  // the query's default text
}

TEST_F(Dialogs, LoginMapsNameAndPassword) {
  struct Case {
    bool ok;
    const char* name;
    const char* password;
    double status;
    const char* wantName;
    const char* wantPassword;
  } cases[] = {
      {true, "abc", "", 4, "abc", ""},
      {true, "", "secret", 0, "", "secret"},
      {true, "ab#c", "p#w", 5, "ab#c", "p#w"},
      {false, "abc", "pw", 0, "", ""},
  };
  for (const Case& c : cases) {
    g_events.clear();
    Id("get_login_async", {Text("user"), Text("pass")});
    EXPECT_EQ(g_opened.back().text1, "user");
    EXPECT_EQ(g_opened.back().text2, "pass");
    Dialog_AnswerAsync(c.ok, c.name, c.password);
    ProcessHttpEvents();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0]["status"].real, c.status) << c.name;
    EXPECT_EQ(g_events[0]["username"].text, c.wantName);
    EXPECT_EQ(g_events[0]["password"].text, c.wantPassword);
  }
}

TEST_F(Dialogs, WithoutADisplayAsyncRequestsStillComplete) {
  g_canCreate = false;
  Id("get_string_async", {Text("a"), Text("b")});
  Id("show_question_async", {Text("q")});
  Id("get_login_async", {Text("u"), Text("p")});
  for (int pass = 0; pass < 3; ++pass) ProcessHttpEvents();
  ASSERT_EQ(g_events.size(), 3u);
  for (Map& m : g_events) EXPECT_EQ(m["status"].real, 0);
  EXPECT_EQ(Dialog_PendingCount(), 0);
  ASSERT_EQ(m_lines.size(), 3u);
  EXPECT_EQ(m_lines[0], "Input query dialog cannot be created (no display)\n");
}

TEST_F(Dialogs, ModalQueriesAndQuestions) {
  g_answers = {{1, "12ab"}, {1, "abc"}, {0, "x"}};
  EXPECT_EQ(Num("get_integer", {Text("How many?"), Real(5)}), 12);
  EXPECT_EQ(g_prompts[0], "Small Game|How many?|5");
  EXPECT_EQ(Num("get_integer", {Text("p"), Text("")}), 0);
  EXPECT_EQ(RValue_GetKind(&Call("get_integer", {Text("p"), Text("")})), VALUE_UNDEFINED);

  g_answers = {{0, ""}, {1, "typed"}};
  EXPECT_EQ(Str("get_string", {Text("p"), Text("def")}), "");
  EXPECT_EQ(Str("get_string", {Text("p"), Text("def")}), "typed");

  g_answers = {{1, ""}, {0, ""}};
  const RValue& yes = Call("show_question", {Text("Sure?")});
  EXPECT_EQ(RValue_GetKind(&yes), VALUE_BOOL);
  EXPECT_EQ(yes.m_real, 1);
  EXPECT_EQ(Call("show_question", {Text("Sure?")}).m_real, 0);

  g_answers = {{1, ""}};
  Call("show_message", {Real(12.5)});
  EXPECT_EQ(g_prompts.back(), "Small Game|12.50");  // the value's text form

  // Cannot be created: counted as answered, with the default text and Yes.
  g_canCreate = false;
  m_lines.clear();
  EXPECT_EQ(Str("get_string", {Text("p"), Text("def")}), "def");
  EXPECT_EQ(Call("show_question", {Text("q")}).m_real, 1);
  EXPECT_EQ(m_lines.size(), 2u);
  EXPECT_TRUE(valuetest::Errors().empty());
}

TEST_F(Dialogs, ShowErrorReportsItsTextAsGivenAndTheInfoCallsSayTheyAreUnsupported) {
  Call("show_error", {Text("100%d sure"), Real(1)});
  ASSERT_EQ(valuetest::Errors().size(), 1u);
  EXPECT_NE(valuetest::Errors()[0].find("100%d sure"), std::string::npos);
  m_lines.clear();
  Call("show_info", {});
  EXPECT_EQ(Call("load_info", {Text("x")}).m_real, 0);
  EXPECT_EQ(m_lines, (std::vector<std::string>{"show_info(str) not supported\n", "load_info(str) not supported\n"}));
}

TEST_F(Dialogs, KeysHeldBeforeAModalDialogReadAsReleased) {
  IO_Init(nullptr, nullptr, nullptr);
  IO_Update();
  IO_OnKeyDown(65, 0, false);
  IO_Update();
  ASSERT_TRUE(IO_KeyDown(65));
  g_answers = {{1, ""}};
  Call("show_message", {Text("hi")});
  EXPECT_FALSE(IO_KeyDown(65));
  IO_Shutdown();
}

TEST_F(Dialogs, TextsAreCutOnWholeCharacters) {
  std::string threeBytes;
  for (int i = 0; i < 4097; ++i) threeBytes += "\xE2\x82\xAC";
  std::string astral;
  for (int i = 0; i < 3000; ++i) astral += "\xF0\x9F\x98\x80";
  struct Case {
    std::string text;
    size_t bytes;
  } cases[] = {
      {std::string(9000, 'a'), 4097},  // the field's units
      {threeBytes, 2731 * 3},          // the buffer, ending on a whole character
      {astral, 2048 * 4},              // two units each
  };
  for (const Case& c : cases) {
    const std::string cut = Dialog_CutText(c.text.c_str(), kDialogFieldUnits, kDialogTextBytes - 1);
    EXPECT_EQ(cut.size(), c.bytes);
  }

  // A login whose block would pass the buffer: the password gives way.
  const std::string name = std::string(4000, 'n');
  Id("get_login_async", {Text(""), Text("")});
  Dialog_AnswerAsync(true, name.c_str(), threeBytes.c_str());
  ProcessHttpEvents();
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0]["username"].text, name);
  EXPECT_EQ(g_events[0]["password"].text.size(), 1397u * 3);  // 4000 + 1 + 4191 + 1 <= 8194
}

TEST_F(Dialogs, TextValueReadsTheLeadingNumber) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"12abc", 12}, {"abc", 0}, {"", 0}, {"-3.5e2x", -350}, {".", 0}, {"1e", 1}, {"inf", 0}, {"0x10", 0}};
  for (const auto& c : cases) EXPECT_EQ(Dialog_TextValue(c.text), c.value) << c.text;
}

TEST_F(Dialogs, FileDialogsKeepTheDirectoryAndTheChosenPaths) {
  const struct {
    const char* filter;
    const char* extension;
  } cases[] = {{"Text|*.txt|All|*.*|", "txt"}, {"Images|*.png", "png"}, {"*.png", ""}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(FileDialog_DefaultExtension(c.filter), c.extension) << c.filter;

  char* before = getcwd(nullptr, 0);
  g_answers = {{1, "/tmp/save.txt"}, {0, ""}, {1, "/tmp/open.txt"}};
  EXPECT_EQ(Str("get_save_filename", {Text("Text|*.txt|"), Text("save")}), "/tmp/save.txt");
  EXPECT_TRUE(g_fileRequests[0].save);
  EXPECT_EQ(g_fileRequests[0].extension, "txt");
  EXPECT_EQ(g_fileRequests[0].fileName, "save");
  EXPECT_EQ(Str("get_open_filename_ext", {Text(""), Text(""), Text("/tmp"), Text("Pick")}), "");
  EXPECT_EQ(g_fileRequests[1].initialDir, "/tmp");
  EXPECT_EQ(g_fileRequests[1].title, "Pick");
  EXPECT_EQ(Str("get_open_filename", {Text(""), Text("")}), "/tmp/open.txt");
  char* after = getcwd(nullptr, 0);
  EXPECT_STREQ(before, after);
  std::free(before);
  std::free(after);
  EXPECT_EQ(Dialog_ChosenWritable().front(), "/tmp/save.txt");
  EXPECT_EQ(Dialog_ChosenReadable().front(), "/tmp/open.txt");
  // Outside the game's folders, yet the file layer opens the chosen paths, each for its use.
  EXPECT_TRUE(LoadSave_IsAllowedPath(LOADSAVE_SAVE, "/tmp/save.txt"));
  EXPECT_TRUE(LoadSave_IsAllowedPath(LOADSAVE_BUNDLE, "/tmp/open.txt"));
  EXPECT_FALSE(LoadSave_IsAllowedPath(LOADSAVE_SAVE, "/tmp/open.txt"));
  LoadSave_ClearAllowLists();
}

}  // namespace
