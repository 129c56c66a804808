#pragma once
// The script dialogs: the modal text query and question, the asynchronous query, question,
// message and login (requests on the asynchronous list, Other event 63, one on screen at a
// time, oldest first) and the open and save file dialogs. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "input/dialogs/DialogHost.h"

constexpr int32_t kDialogEventSubtype = 63;
// Bytes of the answer buffer, terminator included, and the UTF-16 units read from a field.
constexpr size_t kDialogTextBytes = 8194;
constexpr size_t kDialogFieldUnits = 4097;

// On OK: frees *answer (when set), stores a StringDup copy of the entry, true. On Cancel:
// false, *answer unchanged. A dialog that cannot be created counts as confirmed with the
// default text.
bool InputQueryModal(const char* caption, const char* prompt, const char* defaultText, char** answer);
// 1 for Yes, 0 for No; 1 when the dialog cannot be created.
int ShowQuestionModal(const char* caption, const char* prompt);
// Shows a message box; false when it cannot be created (one line is logged).
bool ShowMessageModal(const char* caption, const char* text);

// Texts by kind: query (caption, prompt, default), question and message (caption, prompt),
// login (user name, password). Returns the request id.
int32_t QueueAsyncDialogRequest(DialogKind kind, const char* text1, const char* text2, const char* text3);
// The answer of the asynchronous dialog on screen (its OK or Cancel); nothing when none is.
void Dialog_AnswerAsync(bool ok, const char* text, const char* password);
// Once per frame and while the main loop waits: lets a modeless dialog take input.
void Dialog_Pump();
// Id of the request whose dialog is on screen, -1 when none.
int32_t Dialog_AsyncOnScreen();
int32_t Dialog_PendingCount();

// The chosen path, or false when cancelled or on error. The working directory is kept.
bool GetOpenFileNameDialog(const char* filter, const char* fileName, const char* initialDir, const char* title,
                           std::string* path);
bool GetSaveFileNameDialog(const char* filter, const char* fileName, const char* initialDir, const char* title,
                           std::string* path);
// The save dialog's default extension: after the first "." that follows the first "|", up
// to the next "|"; empty without one.
std::string FileDialog_DefaultExtension(const char* filter);

// Cuts UTF-8 text to at most `units` UTF-16 units and `bytes` bytes, on a whole character.
std::string Dialog_CutText(const char* text, size_t units, size_t bytes);
// The leading decimal number of a text; 0 when it has none.
double Dialog_TextValue(const char* text);

// Paths the player chose, newest first, for the file layer (they only grow).
const std::vector<std::string>& Dialog_ChosenReadable();
const std::vector<std::string>& Dialog_ChosenWritable();

// The dialog built-ins of the interaction group; `caption` (the game's display name, null
// for "Made with Kilnforge") is copied and titles every dialog. `tellDebugger`: the data
// file is newer than major version 1 and its debug flag is clear, so a connected debugger
// hears of modal dialogs and errors.
void RegisterDialogFunctions(const char* caption, bool tellDebugger = false);
