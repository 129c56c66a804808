#include "input/dialogs/ErrorDialog.h"

#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include "input/EventNames.h"
#include "input/IO.h"
#include "library/MiscBuiltins.h"
#include "os/HostWindow.h"
#include "script/Console.h"
#include "script/RuntimeError.h"

ErrorDialogRecord g_ErrorDialogRecord = {nullptr, false};

namespace {
ErrorDialogBackend g_backend;

int SdlShowBox(const char* caption, const char* text, bool canIgnore) {
  if (!Host_HasDisplay()) return -1;
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return -1;
  SDL_MessageBoxButtonData buttons[4];
  int count = 0;
  buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kErrorDialogAbort, "Abort"};
  if (canIgnore) buttons[count++] = {0, kErrorDialogIgnore, "Ignore"};
  buttons[count++] = {0, kErrorDialogCopy, "Copy"};
  buttons[count++] = {0, kErrorDialogClear, "Clear"};
  SDL_MessageBoxData data = {};
  data.flags = SDL_MESSAGEBOX_ERROR;
  data.title = caption;
  data.message = text;
  data.numbuttons = count;
  data.buttons = buttons;
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return -1;
  return pressed < 0 ? 0 : pressed;  // closed without a button: shown again
}

void SdlSetClipboard(const char* text) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetClipboardText(text);
}

void SdlSleep(int ms) { SDL_Delay(static_cast<Uint32>(ms)); }

// Without a debugger attached SIGTRAP would end the process, so the break is only raised
// under a tracer.
void TrapUnderDebugger() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("TracerPid:", 0) == 0) {
      if (std::strtol(line.c_str() + 10, nullptr, 10) != 0) std::raise(SIGTRAP);
      return;
    }
}

bool ReporterDialog(const char* text, bool ignoreAllowed) {
  g_ErrorDialogRecord.text = text;
  g_ErrorDialogRecord.canIgnore = ignoreAllowed;
  const int answer = ShowErrorDialog();
  g_ErrorDialogRecord = {nullptr, false};
  return answer != 0;
}
}  // namespace

int ShowErrorDialog() {
  auto showBox = g_backend.showBox ? g_backend.showBox : SdlShowBox;
  auto setClipboard = g_backend.setClipboard ? g_backend.setClipboard : SdlSetClipboard;
  auto pump = g_backend.pumpMessages ? g_backend.pumpMessages : HostWindow_PumpEvents;
  auto sleepMs = g_backend.sleepMs ? g_backend.sleepMs : SdlSleep;
  if (Debug_Switches().breakOnError) (g_backend.debugBreak ? g_backend.debugBreak : TrapUnderDebugger)();
  for (int i = 0; i < 2; ++i) {
    sleepMs(100);
    pump();
  }
  // The box shows a copy: Clear empties it without touching the reporter's text.
  std::string shown = g_ErrorDialogRecord.text ? g_ErrorDialogRecord.text : "";
  bool present = g_ErrorDialogRecord.text != nullptr;
  for (;;) {
    const int pressed = showBox("Code Error", shown.c_str(), g_ErrorDialogRecord.canIgnore);
    switch (pressed) {
      case -1:
        DiagnosticConsole.Output("Code Error dialog cannot be created (no display); answering Abort\n");
        return 1;
      case kErrorDialogAbort:
        return 1;
      case kErrorDialogIgnore:
        if (g_ErrorDialogRecord.canIgnore) return 0;
        break;
      case kErrorDialogCopy:
        if (present) setClipboard(shown.c_str());
        break;
      case kErrorDialogClear:
        present = false;
        shown.assign(1, ' ');
        break;
      default:
        break;  // closing or Escape is ignored: the box comes back
    }
  }
}

void ErrorDialog_Install() {
  // The reporter's other services stay: only the dialog is ours.
  ErrorHost host = Error_GetHost();
  host.showDialog = ReporterDialog;
  host.eventName = EventNames_MouseOrOther;
  // Key-ups of keys released while the dialog was up went to the dialog.
  host.clearInput = IO_Clear;
  Error_SetHost(host);
}

void ErrorDialog_SetBackend(const ErrorDialogBackend& backend) { g_backend = backend; }
