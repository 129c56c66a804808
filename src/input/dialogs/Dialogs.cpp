/*
 * Carries script dialogs to the current host and their answers back. Modal calls ask the host and
 * return its result at once. Asynchronous ones become requests in g_pending, of which the front
 * one is noted in g_state and opened; its answer comes in through Dialog_AnswerAsync and is stored
 * in the request. The request's callback later turns that into a map for the script, leaves the
 * queue and opens the next dialog. File choosers also record the chosen path and allow it in the
 * file layer. The shared state has no lock, so calls must stay on one thread.
 */
#include "input/dialogs/Dialogs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "library/AsyncRequests.h"
#include "library/file/LoadSave.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"
#include "script/ScriptCall.h"

namespace {

// The dialog on screen.
struct InputQueryState {
  int32_t requestId = -1;
  DialogKind kind = eDialog_InputQuery;
  // True from just before an asynchronous dialog is opened until it is answered or its request is
  // freed. Answers and pumping are ignored while it is false, so a second answer to the same
  // dialog has no effect.
  bool isAsync = false;
};
InputQueryState g_state;

struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
  DIALOG_REQ_CONTEXT(AsyncProcessFn process) : HTTP_REQ_CONTEXT(nullptr, 0, process, nullptr, nullptr, false) {}
  ~DIALOG_REQ_CONTEXT() override;
  // The queue holds a plain pointer to the request and the destructor acts on its id, so a copy
  // would take the original's entry out of the queue.
  DIALOG_REQ_CONTEXT(const DIALOG_REQ_CONTEXT&) = delete;
  DIALOG_REQ_CONTEXT& operator=(const DIALOG_REQ_CONTEXT&) = delete;
  // The request's own copies: its dialog may open long after the caller's strings are gone.
  std::string text1, text2, text3;
  DialogKind kind = eDialog_InputQuery;
};

// Oldest at the front: the front's dialog is the one on screen.
std::deque<DIALOG_REQ_CONTEXT*> g_pending;

// Paths chosen for opening and for saving, the newest first.
std::vector<std::string> g_readable, g_writable;

// Does nothing for an id that is not queued, so the destructor may call it again after Deliver has
// already removed the request.
void RemovePending(int32_t id) {
  auto it = std::find_if(g_pending.begin(), g_pending.end(), [id](DIALOG_REQ_CONTEXT* r) { return r->m_id == id; });
  if (it != g_pending.end()) g_pending.erase(it);
}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
  // Freed without delivery (shut-down): it must not stay queued.
  RemovePending(m_id);
  // A request still waiting behind another has no dialog, so the one on screen is left alone. The
  // state is reset before the host closes the dialog, so an answer sent during the closing is
  // dropped.
  if (g_state.isAsync && g_state.requestId == m_id) {
    g_state = InputQueryState();
    if (const auto close = Dialog_Host().closeAsync) close();
  }
}

void Log(const char* what) { DiagnosticConsole.Output("%s dialog cannot be created (no display)\n", what); }

const char* KindName(DialogKind kind) {
  switch (kind) {
    case eDialog_Question: return "Question";
    case eDialog_Message: return "Message";
    case eDialog_Login: return "Login";
    default: return "Input query";
  }
}

// The copy comes from MemAlloc because Complete and Hand release such buffers with MemFree. The
// extra byte holds the terminating zero.
char* MemCopy(const std::string& text) {
  char* copy = static_cast<char*>(MemAlloc(text.size() + 1, __FILE__, __LINE__, false));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

struct Completion {
  int32_t status;
  int32_t nameLength;  // login only: -1 for the other kinds
  // Belongs to this struct until Complete passes it to the request and sets it to null.
  char* text;
};

void Complete(HTTP_REQ_CONTEXT* r, void* user) {
  Completion* c = static_cast<Completion*>(user);
  if (r->m_pData) MemFree(r->m_pData);
  r->m_pData = reinterpret_cast<uint8_t*>(c->text);
  c->text = nullptr;  // the request owns it now
  // Measured before the separator is overwritten below; afterwards strlen would stop at the end of
  // a login's name and lose the password.
  const int32_t size = static_cast<int32_t>(std::strlen(reinterpret_cast<char*>(r->m_pData))) + 1;
  r->m_dataCapacity = size;
  r->m_state = eAsync_Finished;
  if (c->nameLength < 0) {
    r->m_httpStatus = c->status;
    r->m_bytesReceived = size;
    return;
  }
  // For "ann#pw" the name length is 3: the "#" becomes a zero, giving "ann", zero, "pw", zero.
  // Capacity is 7, bytes received 3 and the status 4. With an empty name the "#" stays and the
  // status is 0.
  const int32_t n = c->nameLength;
  r->m_bytesReceived = n;
  r->m_httpStatus = n;
  if (n != 0) {
    r->m_pData[n] = 0;  // the separator
    r->m_httpStatus = n + 1;
  }
}

void Hand(int32_t id, int32_t status, int32_t nameLength, const std::string& text) {
  Completion c{status, nameLength, MemCopy(text)};
  Async_WithRequest(id, Complete, &c);
  // Complete did not run, so the copy still belongs here and must be released.
  if (c.text) MemFree(c.text);  // no such request
}

void CompleteDialogRequest(int32_t id, int32_t status, const std::string& text) { Hand(id, status, -1, text); }
void CompleteLoginRequest(int32_t id, int32_t nameLength, const std::string& block) {
  Hand(id, 0, nameLength, block);
}

void ShowNextAsyncDialog();
void AnswerOnScreen(bool ok, const char* text, const char* password, bool shown);

// Copies up to the first zero but never beyond the given length or the buffer's capacity; a
// request without a buffer gives an empty string.
std::string Answer(const HTTP_REQ_CONTEXT* r, size_t length) {
  const char* data = reinterpret_cast<const char*>(r->m_pData);
  if (!data) return std::string();
  return std::string(data, strnlen(data, std::min(length, static_cast<size_t>(std::max(r->m_dataCapacity, 0)))));
}

// The last step shared by the callbacks. The request must leave the queue before the next dialog
// is shown, or ShowNextAsyncDialog would find it at the front and open it again.
int32_t Deliver(HTTP_REQ_CONTEXT* r, int32_t* mapIndex, int32_t count, const AsyncMapPair* pairs) {
  *mapIndex = AsyncMap_CreateFromPairs(count, pairs);
  RemovePending(r->m_id);
  ShowNextAsyncDialog();
  return kDialogEventSubtype;
}

// Serves questions as well as queries. The byte count includes the terminating zero, at which
// Answer stops.
int32_t input_query_callback(HTTP_REQ_CONTEXT* r, void*, int32_t* mapIndex) {
  const std::string text = Answer(r, static_cast<size_t>(std::max(r->m_bytesReceived, 0)));
  const AsyncMapPair pairs[] = {{"id", static_cast<double>(r->m_id), nullptr},
                                {"status", static_cast<double>(r->m_httpStatus), nullptr},
                                {"result", 0, text.c_str()},
                                {"value", Dialog_TextValue(text.c_str()), nullptr}};
  return Deliver(r, mapIndex, 4, pairs);
}

int32_t message_dialog_callback(HTTP_REQ_CONTEXT* r, void*, int32_t* mapIndex) {
  const AsyncMapPair pairs[] = {{"id", static_cast<double>(r->m_id), nullptr},
                                {"status", static_cast<double>(r->m_httpStatus), nullptr}};
  return Deliver(r, mapIndex, 2, pairs);
}

int32_t login_dialog_callback(HTTP_REQ_CONTEXT* r, void*, int32_t* mapIndex) {
  const int32_t n = std::max(r->m_bytesReceived, 0);
  const std::string name = Answer(r, static_cast<size_t>(n));
  std::string password;
  // The password starts one byte after the name, past the separator. For "ann" and "pw" n is 3 and
  // the capacity 7, so at most 3 bytes from offset 4 are read. A cancelled login has capacity 1,
  // fails the test and leaves the password empty.
  if (n + 1 < r->m_dataCapacity && r->m_pData) {
    const char* p = reinterpret_cast<const char*>(r->m_pData) + n + 1;
    password.assign(p, strnlen(p, static_cast<size_t>(r->m_dataCapacity - n - 1)));
  }
  const AsyncMapPair pairs[] = {{"id", static_cast<double>(r->m_id), nullptr},
                                {"status", static_cast<double>(r->m_httpStatus), nullptr},
                                {"username", 0, name.c_str()},
                                {"password", 0, password.c_str()}};
  return Deliver(r, mapIndex, 4, pairs);
}

// Opens the dialog of the oldest request, or does nothing when the queue is empty. The request
// stays at the front until its callback has run.
void ShowNextAsyncDialog() {
  if (g_pending.empty()) return;
  DIALOG_REQ_CONTEXT* r = g_pending.front();
  // The state is filled before openAsync is called, because a blocking host answers inside that
  // call and AnswerOnScreen drops answers while isAsync is false.
  g_state.requestId = r->m_id;
  g_state.kind = r->kind;
  g_state.isAsync = true;
  const DialogHost& host = Dialog_Host();
  // Cut to the text buffer less one byte for the terminating zero. SIZE_MAX leaves the number of
  // units unlimited.
  std::string defaultText = Dialog_CutText(r->text3.c_str(), SIZE_MAX, kDialogTextBytes - 1);
  if (r->kind == eDialog_Login) {
    // A login has no caption or prompt of its own: text1 and text2 are the pre-filled name and
    // password, so they get the same limit as a default text.
    const std::string name = Dialog_CutText(r->text1.c_str(), SIZE_MAX, kDialogTextBytes - 1);
    const std::string password = Dialog_CutText(r->text2.c_str(), SIZE_MAX, kDialogTextBytes - 1);
    if (host.openAsync(r->kind, name.c_str(), password.c_str(), nullptr)) return;
  } else if (host.openAsync(r->kind, r->text1.c_str(), r->text2.c_str(), defaultText.c_str())) {
    return;
  }
  // Cannot be created: answered as cancelled, so the script still hears back.
  Log(KindName(r->kind));
  AnswerOnScreen(false, "", nullptr, false);
}

}  // namespace

// Returns the longest start of a UTF-8 text that fits both limits, units counting as UTF-16 and
// bytes as stored, without splitting a character. Null gives an empty string.
std::string Dialog_CutText(const char* text, size_t units, size_t bytes) {
  if (!text) return std::string();
  const size_t length = std::strlen(text);
  size_t i = 0, used = 0;
  while (i < length) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length of the sequence; a stray continuation byte counts as a
    // character of one byte. A sequence cut off by the end of the text is shortened below, so i
    // cannot pass the end.
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    n = std::min(n, length - i);
    const size_t u = n == 4 ? 2 : 1;  // characters beyond the first plane take a pair
    // With a limit of 2 units, "a" followed by an emoji stops here: "a" has used 1, the emoji
    // needs 2 more, and 3 exceeds the limit, so "a" is returned.
    if (used + u > units || i + n > bytes) break;
    used += u;
    i += n;
  }
  return std::string(text, i);
}

// Reads a decimal number at the start of the text and ignores what follows, so "12abc" gives 12
// and "abc" gives 0. Just the part checked here reaches strtod, which would otherwise also accept
// hexadecimal or "inf".
double Dialog_TextValue(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p == '.') ++p;
  while (*p >= '0' && *p <= '9') ++p;
  // At least one digit is needed: "", "-" and "." give 0, while "5." and ".5" pass.
  if (p == digits || (p == digits + 1 && *digits == '.')) return 0;
  if (*p == 'e' || *p == 'E') {
    // The exponent is taken only when a digit follows it; "2e" and "2e+" are read as 2.
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') ++e;
      p = e;
    }
  }
  return std::strtod(std::string(start, p).c_str(), nullptr);
}

// On success the old *answer is released and replaced, so it must be null or come from the same
// allocator. Cancelling returns false and leaves it alone. When no dialog can be created, the
// default text becomes the answer and the result is true.
bool InputQueryModal(const char* caption, const char* prompt, const char* defaultText, char** answer) {
  std::string text = Dialog_CutText(defaultText, SIZE_MAX, kDialogTextBytes - 1);
  const int result = Dialog_Host().inputQuery(caption ? caption : "", prompt ? prompt : "", &text);
  if (result == 0) return false;
  if (result == kDialogCannotCreate) Log("Input query");
  else text = Dialog_CutText(text.c_str(), kDialogFieldUnits, kDialogTextBytes - 1);
  // The new text already has its own storage, so defaultText may point into the old answer that is
  // freed here.
  if (*answer) MemFree(*answer);
  *answer = StringDup(text.c_str());
  return true;
}

int ShowQuestionModal(const char* caption, const char* prompt) {
  const int result = Dialog_Host().question(caption ? caption : "", prompt ? prompt : "");
  if (result == kDialogCannotCreate) {
    Log("Question");
    // Without a dialog the question counts as answered with Yes.
    return 1;
  }
  DiagnosticConsole.Output(result == 1 ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
  return result == 1 ? 1 : 0;
}

// False means that the message could not be shown at all.
bool ShowMessageModal(const char* caption, const char* text) {
  if (Dialog_Host().message(caption ? caption : "", text ? text : "") != kDialogCannotCreate) return true;
  Log("Message");
  return false;
}

int32_t QueueAsyncDialogRequest(DialogKind kind, const char* text1, const char* text2, const char* text3) {
  // Indexed by kind, so the order follows DialogKind and kind must lie between 0 and 3. Questions
  // share the callback of queries.
  static constexpr AsyncProcessFn kCallbacks[] = {input_query_callback, input_query_callback, message_dialog_callback,
                                                  login_dialog_callback};
  auto* r = new DIALOG_REQ_CONTEXT(kCallbacks[kind]);
  r->text1 = text1 ? text1 : "";
  r->text2 = text2 ? text2 : "";
  r->text3 = text3 ? text3 : "";
  r->kind = kind;
  const int32_t id = r->m_id;
  g_pending.push_back(r);
  // A size of 1 means that the queue was empty, so this dialog opens now. Otherwise an earlier
  // request still holds the front, perhaps answered but not yet delivered, and its delivery opens
  // the next one.
  if (g_pending.size() == 1) ShowNextAsyncDialog();
  return id;
}

void Dialog_AnswerAsync(bool ok, const char* text, const char* password) { AnswerOnScreen(ok, text, password, true); }

namespace {
// `shown` is false for a dialog that could not be made: nothing was finished on screen.
void AnswerOnScreen(bool ok, const char* text, const char* password, bool shown) {
  // An answer without an open asynchronous dialog is dropped.
  if (!g_state.isAsync) return;
  // The state is copied and the dialog marked as answered before the request is completed, so
  // nothing that follows can answer it twice.
  const InputQueryState state = g_state;
  g_state.isAsync = false;
  switch (state.kind) {
    case eDialog_InputQuery:
      // The entry is cut to the field's limits. A cancelled query stores an empty text, not the
      // default it was shown with.
      if (ok) CompleteDialogRequest(state.requestId, 1, Dialog_CutText(text, kDialogFieldUnits, kDialogTextBytes - 1));
      else CompleteDialogRequest(state.requestId, 0, "");
      break;
    case eDialog_Question:
      // Yes is stored as "1", so the script's map has the result "1" and the value 1; No gives an
      // empty result and 0.
      CompleteDialogRequest(state.requestId, ok ? 1 : 0, ok ? "1" : "");
      if (shown) DiagnosticConsole.Output(ok ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
      break;
    case eDialog_Message:
      CompleteDialogRequest(state.requestId, ok ? 1 : 0, ok ? "OK" : "");
      break;
    case eDialog_Login: {
      if (!ok) {
        // Name length 0 with an empty block leaves the script with status 0 and two empty strings.
        CompleteLoginRequest(state.requestId, 0, "");
        break;
      }
      // Name, "#", password and terminator must fit the buffer: the password gives way
      // first, then the name, each on a whole character.
      std::string name = Dialog_CutText(text, kDialogFieldUnits, kDialogTextBytes - 2);
      // The name is at most kDialogTextBytes - 2 long, so this subtraction cannot wrap below zero.
      // Name, "#", password and zero together take at most kDialogTextBytes.
      const std::string pass = Dialog_CutText(password, kDialogFieldUnits, kDialogTextBytes - 2 - name.size());
      // The name's length in bytes goes along and marks the separator, so a "#" inside the name or
      // password does no harm.
      CompleteLoginRequest(state.requestId, static_cast<int32_t>(name.size()), name + "#" + pass);
      break;
    }
  }
}
}  // namespace

void Dialog_Pump() {
  // Only a modeless dialog needs the host's events; without one the host is not even started.
  if (!g_state.isAsync) return;
  // The host may deliver the answer inside this call, so the dialog can be gone when it returns.
  // Hosts without a pump are skipped.
  if (const auto pump = Dialog_Host().pump) pump();
}

int32_t Dialog_AsyncOnScreen() { return g_state.isAsync ? g_state.requestId : -1; }
// Also counts a request that has been answered but not yet delivered.
int32_t Dialog_PendingCount() { return static_cast<int32_t>(g_pending.size()); }

// Takes the text between the first dot of the patterns and the next "|": "Text|*.txt|All|*.*|"
// gives "txt". Without a "|" or a dot behind it the result is empty.
std::string FileDialog_DefaultExtension(const char* filter) {
  if (!filter) return std::string();
  const char* bar = std::strchr(filter, '|');
  if (!bar) return std::string();
  // Starts after the first "|", so a dot in the description is not taken for the extension.
  const char* dot = std::strchr(bar + 1, '.');
  if (!dot) return std::string();
  const char* end = std::strchr(dot + 1, '|');
  return end ? std::string(dot + 1, end) : std::string(dot + 1);
}

namespace {
bool RunFileDialog(bool save, const char* filter, const char* fileName, const char* initialDir, const char* title,
                   std::string* path) {
  // The dialog may change the working directory; the game's file layer relies on it.
  char* saved = getcwd(nullptr, 0);
  // Kept in a local string because the request stores bare pointers, which must stay valid until
  // the host returns.
  const std::string extension = save ? FileDialog_DefaultExtension(filter) : std::string();
  const DialogFileRequest request{save, filter ? filter : "", extension.c_str(), fileName ? fileName : "",
                                  initialDir ? initialDir : "", title ? title : ""};
  std::string chosen;
  const int result = Dialog_Host().fileDialog(request, &chosen);
  // Null when the working directory could not be read; then there is nothing to restore. getcwd
  // allocated the buffer itself, hence std::free rather than MemFree.
  if (saved) {
    if (chdir(saved) != 0) DiagnosticConsole.Output("File dialog: cannot restore the working directory\n");
    std::free(saved);
  }
  if (result == kDialogCannotCreate) Log(save ? "Save file" : "Open file");
  // Cancelling, a missing dialog and an empty path all end here, before *path, the list or the
  // file layer is touched.
  if (result != 1 || chosen.empty()) return false;
  std::vector<std::string>& list = save ? g_writable : g_readable;
  // Goes in at the front, and a path chosen twice is listed twice.
  list.insert(list.begin(), chosen);
  // The file layer opens exactly this path, wherever it lies.
  LoadSave_AllowPath(save ? LOADSAVE_SAVE : LOADSAVE_BUNDLE, chosen.c_str(), false);
  *path = chosen;
  return true;
}
}  // namespace

bool GetOpenFileNameDialog(const char* filter, const char* fileName, const char* initialDir, const char* title,
                           std::string* path) {
  return RunFileDialog(false, filter, fileName, initialDir, title, path);
}
bool GetSaveFileNameDialog(const char* filter, const char* fileName, const char* initialDir, const char* title,
                           std::string* path) {
  return RunFileDialog(true, filter, fileName, initialDir, title, path);
}

// Refers to the live list: a later choice inserts at its front, which shifts the entries and
// invalidates references to them.
const std::vector<std::string>& Dialog_ChosenReadable() { return g_readable; }
const std::vector<std::string>& Dialog_ChosenWritable() { return g_writable; }
