#pragma once
// What the script dialogs run on: GTK 3 where a display exists, SDL message boxes where
// GTK is missing, nothing without a display (every dialog "cannot be created"), or a
// scripted host that tests install. Main thread only.
#include <cstdint>
#include <string>

enum DialogKind : int32_t {
  eDialog_InputQuery = 0,
  eDialog_Question = 1,
  eDialog_Message = 2,
  eDialog_Login = 3,
};

// Results of the modal calls.
constexpr int kDialogCannotCreate = -1;

struct DialogFileRequest {
  bool save;
  const char* filter;  // descriptions and patterns, each followed by "|"
  const char* defaultExtension;  // save dialog only; may be empty
  const char* fileName;  // pre-filled name
  const char* initialDir;
  const char* title;
};

struct DialogHost {
  // 1 for OK, 0 for Cancel. *text holds the default on entry and the entry on OK.
  int (*inputQuery)(const char* caption, const char* prompt, std::string* text);
  // 1 for Yes, 0 for No.
  int (*question)(const char* caption, const char* prompt);
  // 1 once dismissed.
  int (*message)(const char* caption, const char* text);
  // Opens the modeless dialog of a request; false when it cannot be made. The answer comes
  // later through Dialog_AnswerAsync (possibly before this returns).
  bool (*openAsync)(DialogKind kind, const char* text1, const char* text2, const char* text3);
  // 1 with *path set when a file was chosen, 0 when cancelled.
  int (*fileDialog)(const DialogFileRequest& request, std::string* path);
  // Optional. Runs the host's pending events so a modeless dialog stays live while the
  // game runs; its answer arrives from in here.
  void (*pump)();
  // Optional. Takes down the modeless dialog on screen without an answer (its request was
  // freed, e.g. at shut-down).
  void (*closeAsync)();
};

// Null restores the host chosen from the display.
void Dialog_SetHost(const DialogHost* host);
const DialogHost& Dialog_Host();
