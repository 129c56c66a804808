// The overlay's "Log" window: the debug console's output and a command line with history
// and name completion.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "animation/AssetLookup.h"
#include "input/overlay/DebugOverlay.h"
#include "input/overlay/DebugOverlayInternal.h"
#include "runtime/values/Conversions.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/ScriptException.h"
#include "script/Variables.h"

namespace {

// Keeps the latest console output, about this many bytes of it, and runs the commands typed
// beneath it. DebugConsole_LogHook appends text under a mutex and KFLogWindow::Draw shows it. An
// entered line is split by DebugConsole_Tokenize, added to the history, echoed and passed to
// DebugConsole_Execute, whose result is printed to the console. While the user types, the input
// callback fills a list of matching names; Draw shows it as a popup, and a pick is written into
// the line by a later callback.
constexpr size_t kLogLimit = 10240;
// Appends arrive from any thread that writes to the console; drawing reads on the main thread.
std::mutex g_logMutex;
// Guarded by g_logMutex together with g_logStart. Bytes before g_logStart are already dropped and
// merely wait to be erased.
std::string g_log;

// One history entry: the command line as entered.
struct LogText {
  LogText* next = nullptr;
  LogText* prev = nullptr;
  std::string label;
};
// Entries are not removed, so a window's m_cursor may point into the list for as long as it likes.
// A repeated command gets an entry of its own.
LogText* g_historyHead = nullptr;  // oldest
LogText* g_historyTail = nullptr;  // newest
int32_t g_historyCount = 0;

// The kept log is g_log from g_logStart on: dropping its head moves the start, and the dropped
// bytes are given back only once there are more of them than the limit, so an append costs in
// proportion to its own text, never to the log.
size_t g_logStart = 0;

bool LineEnd(char c) { return c == '\r' || c == '\n'; }

// Where the kept log starts once `excess` bytes must go: the first line start beyond them found
// within `window` bytes (a two-character end counts once), else the first character boundary at
// or after the excess.
size_t CutBeyond(const std::string& s, size_t from, size_t excess, size_t window) {
  // The first byte that may stay. With "ab\r\ncd" and an excess of 1 the search finds the '\r' at
  // 2 and returns 4, the start of "cd"; an excess of 3 falls between the pair and gives 4 as well.
  size_t i = from + excess;
  // A pair's second half right at the excess: its line starts after it.
  if (i < s.size() && i > from && LineEnd(s[i]) && LineEnd(s[i - 1]) && s[i] != s[i - 1]) return i + 1;
  // The bound keeps a very long line from making the search run through the whole log.
  const size_t end = std::min(s.size(), i + window);
  for (; i < end; ++i) {
    if (!LineEnd(s[i])) continue;
    const char other = s[i] == '\r' ? '\n' : '\r';
    return i + 1 < s.size() && s[i + 1] == other ? i + 2 : i + 1;
  }
  // Bytes of the form 10xxxxxx continue a UTF-8 character: with a three-byte character at 9 to 11,
  // a cut at 10 moves on to 12.
  size_t cut = from + excess;
  while (cut < s.size() && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) ++cut;  // not inside a character
  return cut;
}

// An asset name becomes a reference to that asset.
bool AssetRef(const char* name, RValue* out) {
  int32_t kind = -1;
  const int32_t index = FindAssetByName(name, &kind);
  // On failure `out` is untouched, so the caller can go on to read the text in another way.
  if (index < 0) return false;
  RValue_SetRef(out, kAssetRefTypeBase + uint32_t(kind), index);
  return true;
}

// Each text of an error struct's "stacktrace" array, one per line.
std::string StackTraceLines(const RValue* error) {
  std::string lines;
  // A value that is not an object with such an array gives an empty text rather than an error,
  // since a script may throw anything.
  if (!error || RValue_GetKind(error) != VALUE_OBJECT || !error->m_pObj) return lines;
  const RValue* trace = error->m_pObj->FindSlotByName("stacktrace");
  if (!trace || RValue_GetKind(trace) != VALUE_ARRAY || !trace->m_pArray) return lines;
  const RefArray* a = trace->m_pArray;
  for (int32_t i = 0; i < a->Length(); ++i) {
    const RValue& v = a->m_pElements[i];
    // Elements that are not strings are passed over.
    if (RValue_GetKind(&v) == VALUE_STRING && v.m_pString) {
      lines += v.m_pString->Text();
      lines += "\n";
    }
  }
  return lines;
}

// Must not be called with g_logMutex held: the console's output comes back through
// DebugConsole_LogHook, which takes that mutex.
void Print(const char* format, const char* text) { OutputConsole_Printf(format, text); }

void AppendCandidate(std::vector<const char*>& out, const char* name, const char* word) {
  // Matches the word anywhere in the name, with case. The pointer is kept, not the text, so a name
  // must outlive the candidate list.
  if (name && std::strstr(name, word)) out.push_back(name);
}

class KFLogWindow final : public KFDebugWindowBase {
 public:
  KFLogWindow() : KFDebugWindowBase("Log", kOverlayOpenBit | kOverlayLogBit) { m_input[0] = 0; }
  void Draw() override;
  int Callback(ImGuiInputTextCallbackData* data);

 private:
  void Refresh(ImGuiInputTextCallbackData* data);
  static int WordStart(const ImGuiInputTextCallbackData* data);

  bool m_scrollToBottom = true;
  bool m_reclaimFocus = true;
  char m_input[1024];
  bool m_popupScroll = false;
  bool m_popupOpen = false;
  // Index of the picked candidate, or -1. The pick is made in Draw but carried out in the
  // callback, because Dear ImGui works on its own copy of the text while the field is active.
  int32_t m_chosen = -1;
  int32_t m_highlighted = -1;
  // Length of the word the candidates were last built for, which spares a new search on each
  // frame.
  int32_t m_lastWordLength = -1;
  std::vector<const char*> m_candidates;
  // The history entry now shown; null when not browsing, so that the next arrow key starts at the
  // newest.
  LogText* m_cursor = nullptr;
  ImVec2 m_popupPos, m_popupSize;
};

int KFLogWindow::WordStart(const ImGuiInputTextCallbackData* data) {
  int i = data->CursorPos - 1;
  for (; i >= 0; --i)
    if (std::isspace(static_cast<unsigned char>(data->Buf[i]))) return i;
  return 0;
}

void KFLogWindow::Refresh(ImGuiInputTextCallbackData* data) {
  const int start = WordStart(data);
  const std::string word(data->Buf + start, size_t(data->CursorPos - start));
  // Under two characters nearly all names would match, so the list is left as it was.
  if (word.size() < 2) return;
  if (int32_t(word.size()) == m_lastWordLength) return;
  m_lastWordLength = int32_t(word.size());
  m_candidates.clear();
  const char* w = word.c_str();
  for (int32_t i = 0; i < Function_Count(); ++i) {
    const char* name = Function_Entry(i)->name;
    // Names with '@' in first or second place are not offered. The test of name[0] keeps an empty
    // name from being read past its end.
    if (!name || name[0] == '@' || (name[0] && name[1] == '@')) continue;
    AppendCandidate(m_candidates, name, w);
  }
  for (int32_t i = 0; i < Variable_BuiltinCount(); ++i) AppendCandidate(m_candidates, GetBuiltinVariableName(i), w);
  if (auto objectName = DebugOverlay_Hooks().objectName)
    for (int32_t i = 0; const char* name = objectName(i); ++i) AppendCandidate(m_candidates, name, w);
  if (auto dataString = DebugOverlay_Hooks().dataString) {
    for (int32_t i = 0; const char* s = dataString(i); ++i) {
      // Strings holding a blank, a line end or '@' are not offered.
      if (std::strpbrk(s, " \r\n@") || !std::strstr(s, w)) continue;
      // Data strings may repeat a function, variable or object name, or each other, so only new
      // ones are added.
      if (std::none_of(m_candidates.begin(), m_candidates.end(), [&](const char* c) { return !std::strcmp(c, s); }))
        m_candidates.push_back(s);
    }
  }
  const size_t len = word.size();
  // Names that begin with the word come first, then shorter ones, then byte order. For "dra",
  // "draw_self" precedes "draw_text_ext", and "withdraw" follows both although it is the shortest.
  std::stable_sort(m_candidates.begin(), m_candidates.end(), [&](const char* a, const char* b) {
    const bool pa = !std::strncmp(a, w, len), pb = !std::strncmp(b, w, len);
    if (pa != pb) return pa;
    const size_t la = std::strlen(a), lb = std::strlen(b);
    if (la != lb) return la < lb;
    return std::strcmp(a, b) < 0;
  });
  if (!m_candidates.empty()) {
    m_popupOpen = true;
    m_highlighted = 0;
    m_reclaimFocus = true;
  }
}

int KFLogWindow::Callback(ImGuiInputTextCallbackData* data) {
  switch (data->EventFlag) {
    case ImGuiInputTextFlags_CallbackCompletion:
      Refresh(data);
      break;
    case ImGuiInputTextFlags_CallbackHistory: {
      const bool up = data->EventKey == ImGuiKey_UpArrow;
      // While the popup is open the arrow keys move through the candidates instead of the history.
      if (m_popupOpen) {
        const int32_t n = int32_t(m_candidates.size());
        if (n == 0) break;
        // Wraps at both ends: with three candidates, up from 0 goes to 2 and down from 2 goes to
        // 0.
        m_highlighted = up ? (m_highlighted <= 0 ? n - 1 : m_highlighted - 1) : (m_highlighted + 1 >= n ? 0 : m_highlighted + 1);
        // Tells Draw to bring the new highlight into view, once.
        m_popupScroll = true;
        break;
      }
      // The first press of either arrow shows the newest entry; further presses step from there
      // and wrap at the ends.
      if (!m_cursor)
        m_cursor = g_historyTail;
      else if (up)
        m_cursor = m_cursor->prev ? m_cursor->prev : g_historyTail;
      else
        m_cursor = m_cursor->next ? m_cursor->next : g_historyHead;
      // Still null when the history is empty, and then the typed text is kept.
      if (m_cursor) {
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, m_cursor->label.c_str());
      }
      break;
    }
    // Runs on each frame the field is active: it keeps the open popup in step with the typed word,
    // or carries out a pick.
    case ImGuiInputTextFlags_CallbackAlways:
      if (!m_popupOpen) break;
      if (m_chosen < 0) {
        Refresh(data);
      } else {
        // A pick beyond the list is dropped, but the popup closes in either case.
        if (m_chosen < int32_t(m_candidates.size())) {
          const int start = WordStart(data);
          data->DeleteChars(start, data->CursorPos - start);
          data->InsertChars(start, m_candidates[size_t(m_chosen)]);
        }
        m_popupOpen = false;
        m_chosen = m_highlighted = -1;
      }
      break;
    default:
      break;
  }
  return 0;
}

void KFLogWindow::Draw() {
  ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
  bool windowFocused = false;
  const bool shown = ImGui::Begin("console", &m_open);
  if (shown) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Height of the separator and the input line. Passed as a negative height, it makes the
    // scrolling area end that far above the window's bottom.
    const float reserve = style.ItemSpacing.y + ImGui::GetFrameHeightWithSpacing();
    ImGui::BeginChild("scrolling", ImVec2(0, -reserve), false);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 1));
    {
      // The lock has a block of its own because a command run further down prints to the log and
      // would otherwise wait for this same thread.
      std::lock_guard<std::mutex> lock(g_logMutex);
      ImGui::TextUnformatted(g_log.data() + g_logStart, g_log.data() + g_log.size());
    }
    if (m_scrollToBottom) {
      // Scrolls to the current position, which is the end of the text just written.
      ImGui::SetScrollHereY(1.0f);
      m_scrollToBottom = false;
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
    ImGui::Separator();
    if (ImGui::IsWindowAppearing() || m_reclaimFocus) {
      // Acts on the next widget, so it has to stand before InputText.
      ImGui::SetKeyboardFocusHere();
      m_reclaimFocus = false;
    }
    // A negative width leaves that much room on the right for the two buttons.
    ImGui::PushItemWidth(-12 * style.ItemSpacing.x);
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCompletion |
                                ImGuiInputTextFlags_CallbackHistory | ImGuiInputTextFlags_CallbackAlways;
    if (m_popupOpen) flags |= ImGuiInputTextFlags_AlwaysOverwrite;
    const auto callback = [](ImGuiInputTextCallbackData* d) {
      return static_cast<KFLogWindow*>(d->UserData)->Callback(d);
    };
    if (ImGui::InputText("##Console", m_input, sizeof m_input, flags, callback, this)) {
      // Enter with the popup open picks the highlighted name; running the line takes another Enter
      // once the popup has closed.
      if (m_popupOpen) {
        m_chosen = m_highlighted;
      } else {
        m_scrollToBottom = true;
        // Copied first, because splitting writes zero bytes into m_input, while the history and
        // the echo need the whole line.
        std::string line = m_input;
        int argc = 0;
        char** argv = nullptr;
        DebugConsole_Tokenize(m_input, int32_t(std::strlen(m_input)), &argc, &argv);
        // A blank line is neither stored nor run.
        if (argc > 0) {
          auto* entry = new LogText{nullptr, g_historyTail, line};
          if (g_historyTail) g_historyTail->next = entry;
          else g_historyHead = entry;
          g_historyTail = entry;
          ++g_historyCount;
          // Echoed before it runs, so that its output follows it in the log.
          Print(">%s\n", line.c_str());
          DebugConsole_Execute(argc, argv, false);
        }
        // Frees the array alone; the tokens lie inside m_input, which is therefore emptied only
        // after the command has run.
        std::free(argv);
        m_input[0] = 0;
        m_reclaimFocus = true;
        m_cursor = nullptr;
        m_popupOpen = false;
        m_highlighted = -1;
      }
    }
    // Gives the focus back to the input line, since a pick made by mouse needs its callback to
    // run.
    if (m_chosen >= 0) ImGui::SetKeyboardFocusHere(-1);
    // The item rectangle still belongs to the input line here; the next widget would replace it.
    // The popup hangs from its lower edge.
    m_popupPos = ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y);
    m_popupSize = ImVec2(ImGui::GetItemRectSize().x - 60, 4 * ImGui::GetFrameHeightWithSpacing());
    // Keeps the typing focus on the input line when nothing else in the window is in use. The
    // frame of a mouse click is left out, so that the click can reach its target.
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ImGui::IsAnyItemActive() &&
        !ImGui::IsMouseClicked(0)) {
      if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
        m_popupOpen = false;
        m_chosen = m_highlighted = -1;
        m_input[0] = 0;
      }
      ImGui::SetKeyboardFocusHere(-1);
    }
    ImGui::PopItemWidth();
    ImGui::SameLine();
    if (ImGui::Button("Clear")) DebugConsole_ClearLog();
    ImGui::SameLine();
    if (ImGui::Button("Copy")) ImGui::LogToClipboard();
  }
  StoreCollapsedState();
  // Asked before End, while this is still the current window; the popup's closing below depends on
  // it.
  windowFocused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootWindow);
  ImGui::End();
  if (m_popupOpen && shown) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::SetNextWindowPos(m_popupPos);
    ImGui::SetNextWindowSize(m_popupSize);
    ImGui::Begin("input_popup", nullptr, ImGuiWindowFlags(0xC0907));
    // Keeps the tab key from moving the focus into the list.
    ImGui::PushAllowKeyboardFocus(false);
    for (int32_t i = 0; i < int32_t(m_candidates.size()); ++i) {
      const bool lit = i == m_highlighted;
      if (lit) ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(1, 0, 0, 1));
      // Function, variable and object names are not checked against each other, so two rows may
      // have the same text and need the index to tell them apart.
      ImGui::PushID(i);
      // A click takes effect in the next frame, when the input line's callback sees the index.
      if (ImGui::Selectable(m_candidates[size_t(i)], lit)) m_chosen = i;
      ImGui::PopID();
      if (lit && m_popupScroll) {
        ImGui::SetScrollHereY(0.5f);
        m_popupScroll = false;
      }
      if (lit) ImGui::PopStyleColor();
    }
    ImGui::PopAllowKeyboardFocus();
    const bool popupFocused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootWindow);
    ImGui::End();
    ImGui::PopStyleVar();
    // The popup closes once the focus is in neither window, as after a click elsewhere.
    if (!windowFocused && !popupFocused) m_popupOpen = false;
  }
}

}  // namespace

KFDebugWindowBase* DebugOverlay_CreateLogWindow() { return new KFLogWindow(); }

int32_t DebugConsole_HistoryCount() { return g_historyCount; }

void DebugConsole_LogHook(const char* text) {
  if (!text) return;
  std::lock_guard<std::mutex> lock(g_logMutex);
  const size_t length = std::strlen(text);
  g_log.append(text, length);
  const size_t kept = g_log.size() - g_logStart;
  // With 10340 bytes kept at least 100 must go. The search window is the length of this append
  // plus 2, for a line end lying across its edge.
  if (kept > kLogLimit) g_logStart = CutBeyond(g_log, g_logStart, kept - kLogLimit, length + 2);
  // Erasing moves the whole remainder, so it waits until more than 10240 dropped bytes have
  // gathered.
  if (g_logStart > kLogLimit) {
    g_log.erase(0, g_logStart);
    g_logStart = 0;
  }
}

void DebugConsole_CopyLog(char* out, int32_t capacity) {
  if (!out || capacity <= 0) return;
  std::lock_guard<std::mutex> lock(g_logMutex);
  // Copies from the oldest kept byte, so a small buffer loses the newest text. One byte is held
  // back for the closing zero.
  const size_t n = std::min(g_log.size() - g_logStart, size_t(capacity - 1));
  std::memcpy(out, g_log.data() + g_logStart, n);
  out[n] = 0;
}

void DebugConsole_ClearLog() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  // Swapping with an empty string gives the memory back, which clear() need not do.
  std::string().swap(g_log);
  g_logStart = 0;
}

int DebugConsole_Tokenize(char* line, int32_t length, int* argc, char*** argv) {
  *argc = 0;
  *argv = nullptr;
  // The cast matters: isspace is undefined for a negative char, such as a byte of a UTF-8
  // character.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::vector<std::pair<int32_t, int32_t>> tokens;
  int32_t i = 0;
  while (i < length && line[i]) {
    while (i < length && line[i] && blank(line[i])) ++i;
    if (i >= length || !line[i]) break;
    const int32_t start = i;
    bool quoted = false;
    // A quote toggles the state, so blanks between quotes do not end the token; an unclosed quote
    // runs to the end of the line.
    while (i < length && line[i] && (quoted || !blank(line[i]))) {
      if (line[i] == '"') quoted = !quoted;
      ++i;
    }
    // Positions are collected first and the zero bytes written afterwards, as the scan takes a
    // zero for the end of the line.
    tokens.emplace_back(start, i);
  }
  if (tokens.empty()) return 0;
  auto** list = static_cast<char**>(std::malloc(sizeof(char*) * tokens.size()));
  if (!list) return 0;
  for (size_t t = 0; t < tokens.size(); ++t) {
    auto [s, e] = tokens[t];
    // A token that reaches `length` is not closed here, since that byte is outside the given
    // range; the line's own terminator has to end it.
    if (e < length) line[e] = 0;
    // Quotes are removed only when they enclose the whole token: "a b" in quotes becomes a b,
    // while x="a b" keeps its quotes.
    if (e - s >= 2 && line[s] == '"' && line[e - 1] == '"') {
      line[e - 1] = 0;
      ++s;
    }
    list[t] = line + s;
  }
  *argc = int(tokens.size());
  *argv = list;
  return *argc;
}

void DebugConsole_Execute(int argc, char** argv, bool quiet) {
  if (argc <= 0) return;
  int32_t index = -1;
  // A name is looked up as a built-in function, then as a script, then as a built-in variable.
  if (!Code_Function_Find(argv[0], &index)) {
    const int32_t s = Script_FindByName(argv[0]);
    // Script indices are offset by 100000 to tell them from built-in functions: script 3 is
    // 100003.
    index = s >= 0 ? 100000 + s : -1;
  }
  if (index < 0) {
    const int32_t v = FindBuiltinVariable(argv[0]);
    if (v < 0) {
      Print("ERROR : unknown command \"%s\"\n", argv[0]);
      return;
    }
    // A variable is read and printed; further tokens on the line are ignored.
    RValueHolder value;
    GetBuiltinVariable(reinterpret_cast<CInstance*>(g_pGlobal), v, 0, value.Get());
    CTextForm text;
    text.Append(value.Get());
    if (!quiet) Print("%s\n", text.Text());
    return;
  }
  // Functions and scripts alike are run through script_execute, which takes the callee's index as
  // its first argument.
  const int32_t exec = Function_FindBuiltin("script_execute");
  if (exec < 0) return;
  std::vector<RValue> args(static_cast<size_t>(argc));
  // Set before anything is stored, so that an empty token is passed as undefined and each slot can
  // be destroyed whatever happens.
  for (RValue& a : args) RValue_SetUndefined(&a);
  struct Release {
    std::vector<RValue>& v;
    // Releases the arguments on each way out of the function, exceptions included.
    ~Release() {
      for (RValue& a : v) RValue_Destroy(&a);
    }
  } release{args};
  RValue_SetReal(&args[0], index);
  for (int i = 1; i < argc; ++i) {
    const char* t = argv[i];
    double number = 0;
    if (!t || !*t) continue;
    // The order of these tests decides the type: an asset's name wins over true, false and
    // numbers, and what matches nothing is passed as a string.
    if (!std::strcmp(t, "global")) {
      args[size_t(i)].m_pObj = g_pGlobal;
      args[size_t(i)].m_flags = 0;
      args[size_t(i)].m_kind = VALUE_OBJECT;
    } else if (AssetRef(t, &args[size_t(i)])) {
    } else if (!std::strcmp(t, "true") || !std::strcmp(t, "false")) {
      RValue_ResultBool(args[size_t(i)], t[0] == 't');
    } else if (String_ParseNumber(t, &number)) {
      RValue_SetReal(&args[size_t(i)], number);
    } else {
      RValue_SetString(&args[size_t(i)], t);
    }
  }
  RValueHolder result;
  std::string out;
  try {
    Function_Entry(exec)->function(*result.Get(), reinterpret_cast<CInstance*>(g_pGlobal),
                                   reinterpret_cast<CInstance*>(g_pGlobal), argc, args.data());
    CTextForm text;
    text.Append(result.Get());
    out = text.Text();
  } catch (const ZQKFLException& e) {
    // A script error becomes ordinary output, with its message and then the stack trace where the
    // thrown value has one.
    out = "ERROR : ";
    out += e.MemberText("message");
    out += "\n";
    out += StackTraceLines(e.Value());
  } catch (...) {
    // Nothing may escape from here: the call comes from the middle of the window's Draw, and its
    // End calls would be skipped.
    out = "ERROR : unhandled exception";
  }
  // `quiet` also hides the errors caught above, though not the unknown command message.
  if (!quiet) Print("%s\n", out.c_str());
}
