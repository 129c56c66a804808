// The message, question, text-query, login and file-dialog built-ins.
#include <string>

#include "input/dialogs/Dialogs.h"
#include "input/IO.h"
#include "input/KeyboardBuiltins.h"
#include "runtime/ArgGet.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "script/Console.h"
#include "script/Debugger.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// Title of the message, question and query dialogs; the login and file dialogs take their texts
// from the script instead.
std::string g_caption;
// Newer data files without the debug flag tell a connected debugger about dialogs and errors.
bool g_tellDebugger = false;

// While a debugger is connected, its service thread answers it during a modal dialog.
class DebuggerServiceDuringDialog {
 public:
  // The connection is sampled once and kept in on_, so the destructor stops the thread exactly
  // when this constructor started it, even if the debugger connects or leaves while the dialog is
  // open.
  explicit DebuggerServiceDuringDialog(bool announce) : on_(Debug_IsConnected()) {
    if (!on_) return;
    if (announce && g_tellDebugger) Debug_QueueMessage(1, "Show modal dialog");
    Debug_StartThread();
  }
  ~DebuggerServiceDuringDialog() {
    if (on_) Debug_StopThread();
  }
  // A copy would stop the same thread a second time.
  DebuggerServiceDuringDialog(const DebuggerServiceDuringDialog&) = delete;
  DebuggerServiceDuringDialog& operator=(const DebuggerServiceDuringDialog&) = delete;

 private:
  bool on_;
};

// What the player is shown: any value's text form.
std::string TextOf(const RValue* args, int i) {
  // The string is built from the form's length, not from a terminator. It is a copy, so it
  // outlives the local form.
  CTextForm form;
  form.Append(&args[i]);
  return std::string(form.Text(), form.Length());
}

// The text is converted before the service starts, and the inner block ends the service as soon as
// the dialog closes, before IO_Clear runs. The other modal built-ins keep the same order.
void F_ShowMessage(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const std::string text = TextOf(args, 0);
  {
    DebuggerServiceDuringDialog service(true);
    ShowMessageModal(g_caption.c_str(), text.c_str());
  }
  IO_Clear();
}

void F_ShowQuestion(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const std::string text = TextOf(args, 0);
  int answer;
  {
    DebuggerServiceDuringDialog service(true);
    answer = ShowQuestionModal(g_caption.c_str(), text.c_str());
  }
  IO_Clear();
  // Only an answer of exactly 1 counts as yes; any other value gives false.
  RValue_ResultBool(result, answer == 1);
}

// The entry, or false when cancelled.
bool Query(RValue* args, std::string* entry) {
  // InputQueryModal may hand back a buffer, which is copied into entry and released here with
  // MemFree. When it stays null, entry keeps what the caller put in it. This dialog is not
  // announced to the debugger, though the service thread still runs.
  char* answer = nullptr;
  const std::string message = TextOf(args, 0), defaultText = TextOf(args, 1);
  bool ok;
  {
    DebuggerServiceDuringDialog service(false);
    ok = InputQueryModal(g_caption.c_str(), message.c_str(), defaultText.c_str(), &answer);
  }
  IO_Clear();
  if (answer) {
    entry->assign(answer);
    MemFree(answer);
  }
  return ok;
}

void F_GetInteger(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::string entry;
  // On cancel the result is not written, so it stays as the caller set it up.
  if (Query(args, &entry)) RValue_ResultReal(result, Dialog_TextValue(entry.c_str()));
}

void F_GetString(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::string entry;
  // The return value is not needed: entry starts empty, so a query that hands back no text yields
  // an empty string.
  Query(args, &entry);
  RValue_Destroy(&result);
  RValue_ConstructString(&result, entry.c_str());
}

void F_ShowMessageAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The temporary from TextOf lives until the end of the full expression, so its characters stay
  // valid for the whole call. The returned id goes to the script as the request's handle.
  const int32_t id = QueueAsyncDialogRequest(eDialog_Message, g_caption.c_str(), TextOf(args, 0).c_str(), nullptr);
  IO_Clear();
  RValue_ResultReal(result, id);
}

void F_ShowQuestionAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int32_t id = QueueAsyncDialogRequest(eDialog_Question, g_caption.c_str(), TextOf(args, 0).c_str(), nullptr);
  IO_Clear();
  RValue_ResultReal(result, id);
}

// Serves both get_integer_async and get_string_async, which queue the same kind of request.
void F_GetQueryAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, QueueAsyncDialogRequest(eDialog_InputQuery, g_caption.c_str(), TextOf(args, 0).c_str(),
                                                    TextOf(args, 1).c_str()));
}

// Both texts come from the script: the first goes where the other requests pass g_caption, the
// second where they pass the message.
void F_GetLoginAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result,
                    QueueAsyncDialogRequest(eDialog_Login, TextOf(args, 0).c_str(), TextOf(args, 1).c_str(), nullptr));
}

using FileDialogFn = bool (*)(const char*, const char*, const char*, const char*, std::string*);

// One body for four built-ins. Ext must agree with the registered argument count: with it, args 2
// and 3 are read as directory and title; without it only two arguments exist, and the dialog gets
// null for both.
template <FileDialogFn Dialog, bool Ext>
void F_FileName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const std::string filter = ArgGetString(args, 0);
  const std::string name = ArgGetString(args, 1);
  std::string dir, title;
  if (Ext) {
    dir = ArgGetString(args, 2);
    title = ArgGetString(args, 3);
  }
  std::string path;
  // The bool is not looked at: path starts empty, so a dialog that writes nothing gives the script
  // an empty string.
  Dialog(filter.c_str(), name.c_str(), Ext ? dir.c_str() : nullptr, Ext ? title.c_str() : nullptr, &path);
  IO_Clear();
  RValue_Destroy(&result);
  RValue_ConstructString(&result, path.c_str());
}

// The debugger hears of the error even when the report throws into a script's try.
struct ShowErrorNotice {
  // A destructor runs on a normal return and during unwinding alike, so the message is queued
  // after the report in both cases.
  ~ShowErrorNotice() {
    if (g_tellDebugger) Debug_QueueMessage(1, "Show error");
  }
};

void F_ShowError(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const std::string text = TextOf(args, 0);
  (void)ArgGetBool(args, 1);
  ShowErrorNotice notice;
  ReportRuntimeErrorText(text.c_str());
}

void F_ShowInfo(RValue&, CInstance*, CInstance*, int, RValue*) { OutputConsole_Printf("show_info(str) not supported\n"); }

void F_LoadInfo(RValue& result, CInstance*, CInstance*, int, RValue*) {
  OutputConsole_Printf("load_info(str) not supported\n");
  RValue_ResultReal(result, 0);
}

}  // namespace

// The caption is copied into g_caption, so the caller's buffer need not outlive the call. The
// number given with a function must cover the highest argument it reads: the _ext file dialogs
// read args[3] and so are registered with 4.
void RegisterDialogFunctions(const char* caption, bool tellDebugger) {
  g_caption = caption ? caption : "Made with Kilnforge";  // older data files have no display name
  g_tellDebugger = tellDebugger;
  Function_Add("show_message", F_ShowMessage, 1);
  Function_Add("show_question", F_ShowQuestion, 1);
  Function_Add("show_message_async", F_ShowMessageAsync, 1);
  Function_Add("show_question_async", F_ShowQuestionAsync, 1);
  Function_Add("show_error", F_ShowError, 2);
  Function_Add("show_info", F_ShowInfo, 0);
  Function_Add("load_info", F_LoadInfo, 1);
  Function_Add("get_integer", F_GetInteger, 2);
  Function_Add("get_integer_async", F_GetQueryAsync, 2);
  Function_Add("get_string", F_GetString, 2);
  Function_Add("get_string_async", F_GetQueryAsync, 2);
  Function_Add("get_login_async", F_GetLoginAsync, 2);
  Function_Add("get_open_filename", F_FileName<GetOpenFileNameDialog, false>, 2);
  Function_Add("get_save_filename", F_FileName<GetSaveFileNameDialog, false>, 2);
  Function_Add("get_open_filename_ext", F_FileName<GetOpenFileNameDialog, true>, 4);
  Function_Add("get_save_filename_ext", F_FileName<GetSaveFileNameDialog, true>, 4);
}
