#pragma once
// The error dialog ("Code Error"): the error text with Abort, Ignore (when allowed), Copy
// and Clear. Over SDL message boxes where a display exists; without one the dialog cannot
// be created, which logs a line and answers Abort. Main thread only.

// Filled by the error reporter before the dialog is shown.
struct ErrorDialogRecord {
  const char* text;  // CR LF line breaks; null when absent (after Clear)
  bool canIgnore;
};
extern ErrorDialogRecord g_ErrorDialogRecord;

// Button ids of the dialog.
enum ErrorDialogButton : int {
  kErrorDialogAbort = 3,
  kErrorDialogIgnore = 4,
  kErrorDialogCopy = 1063,
  kErrorDialogClear = 1064,
};

// 1 when the player chose Abort, 0 for Ignore. Breaks into a debugger first when the
// break-on-error switch is set, then waits 100 ms and pumps the window messages, twice,
// before it opens.
int ShowErrorDialog();

// Installs the dialog as the error reporter's (RuntimeError.h), keeping its other services.
void ErrorDialog_Install();

// What the dialog runs on. showBox returns the pressed button id, or -1 when no dialog
// could be made; setClipboard puts plain text on the clipboard. Tests script these.
struct ErrorDialogBackend {
  int (*showBox)(const char* caption, const char* text, bool canIgnore) = nullptr;
  void (*setClipboard)(const char* text) = nullptr;
  void (*pumpMessages)() = nullptr;
  void (*sleepMs)(int ms) = nullptr;
  // The break that debug_event("BreakOnError") asks for before the dialog.
  void (*debugBreak)() = nullptr;
};
// Null members take the SDL defaults.
void ErrorDialog_SetBackend(const ErrorDialogBackend& backend);
