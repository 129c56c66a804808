// The message, question, text-query, login and file-dialog built-ins.
#include <string>

#include "input/Dialogs.h"
#include "input/IO.h"
#include "input/KeyboardBuiltins.h"
#include "runtime/ArgGet.h"
#include "runtime/Conversions.h"
#include "runtime/MemoryManager.h"
#include "runtime/RValue.h"
#include "script/FunctionTable.h"

namespace {

std::string g_caption;

// What the player is shown: any value's text form.
std::string TextOf(const RValue* args, int i) {
  CTextForm form;
  form.Append(&args[i]);
  return std::string(form.Text(), form.Length());
}

void F_ShowMessage(RValue&, CInstance*, CInstance*, int, RValue* args) {
  ShowMessageModal(g_caption.c_str(), TextOf(args, 0).c_str());
  IO_Clear();
}

void F_ShowQuestion(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int answer = ShowQuestionModal(g_caption.c_str(), TextOf(args, 0).c_str());
  IO_Clear();
  RValue_ResultBool(result, answer == 1);
}

// The entry, or false when cancelled.
bool Query(RValue* args, std::string* entry) {
  char* answer = nullptr;
  const bool ok = InputQueryModal(g_caption.c_str(), TextOf(args, 0).c_str(), TextOf(args, 1).c_str(), &answer);
  IO_Clear();
  if (answer) {
    entry->assign(answer);
    MemFree(answer);
  }
  return ok;
}

void F_GetInteger(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::string entry;
  if (Query(args, &entry)) RValue_ResultReal(result, Dialog_TextValue(entry.c_str()));
}

void F_GetString(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::string entry;
  Query(args, &entry);
  RValue_Destroy(&result);
  RValue_ConstructString(&result, entry.c_str());
}

void F_ShowMessageAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int32_t id = QueueAsyncDialogRequest(eDialog_Message, g_caption.c_str(), TextOf(args, 0).c_str(), nullptr);
  IO_Clear();
  RValue_ResultReal(result, id);
}

void F_ShowQuestionAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int32_t id = QueueAsyncDialogRequest(eDialog_Question, g_caption.c_str(), TextOf(args, 0).c_str(), nullptr);
  IO_Clear();
  RValue_ResultReal(result, id);
}

void F_GetQueryAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result, QueueAsyncDialogRequest(eDialog_InputQuery, g_caption.c_str(), TextOf(args, 0).c_str(),
                                                    TextOf(args, 1).c_str()));
}

void F_GetLoginAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(result,
                    QueueAsyncDialogRequest(eDialog_Login, TextOf(args, 0).c_str(), TextOf(args, 1).c_str(), nullptr));
}

using FileDialogFn = bool (*)(const char*, const char*, const char*, const char*, std::string*);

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
  Dialog(filter.c_str(), name.c_str(), Ext ? dir.c_str() : nullptr, Ext ? title.c_str() : nullptr, &path);
  IO_Clear();
  RValue_Destroy(&result);
  RValue_ConstructString(&result, path.c_str());
}

}  // namespace

void RegisterDialogFunctions(const char* caption) {
  g_caption = caption ? caption : "";
  Function_Add("show_message", F_ShowMessage, 1);
  Function_Add("show_message_async", F_ShowMessageAsync, 1);
  Function_Add("show_question", F_ShowQuestion, 1);
  Function_Add("show_question_async", F_ShowQuestionAsync, 1);
  Function_Add("get_integer", F_GetInteger, 2);
  Function_Add("get_integer_async", F_GetQueryAsync, 2);
  Function_Add("get_string", F_GetString, 2);
  Function_Add("get_string_async", F_GetQueryAsync, 2);
  Function_Add("get_login_async", F_GetLoginAsync, 2);
  Function_Add("get_open_filename", F_FileName<GetOpenFileNameDialog, false>, 2);
  Function_Add("get_open_filename_ext", F_FileName<GetOpenFileNameDialog, true>, 4);
  Function_Add("get_save_filename", F_FileName<GetSaveFileNameDialog, false>, 2);
  Function_Add("get_save_filename_ext", F_FileName<GetSaveFileNameDialog, true>, 4);
}
