/*
 * Chooses which set of functions shows the dialogs and supplies the two fallbacks, one that
 * refuses everything and one built on SDL message boxes. Dialog_Host decides anew on each call: an
 * installed host wins, then a missing display selects the refusing set, then GTK is tried and SDL
 * is what remains.
 */
#include "input/dialogs/DialogHost.h"

#include <SDL.h>

#include "input/dialogs/DialogHostGtk.h"
#include "input/dialogs/Dialogs.h"
#include "os/HostWindow.h"

namespace {

// ---------------------------------------------------------------- no display: nothing can be shown

int NoQuery(const char*, const char*, std::string*) { return kDialogCannotCreate; }
int NoQuestion(const char*, const char*) { return kDialogCannotCreate; }
int NoMessage(const char*, const char*) { return kDialogCannotCreate; }
bool NoOpen(DialogKind, const char*, const char*, const char*) { return false; }
int NoFile(const DialogFileRequest&, std::string*) { return kDialogCannotCreate; }

// ---------------------------------------------------------------- SDL message boxes: messages and questions only, and those block

bool SdlReady() {
  // The display is checked first, so SDL's video part is not started where there is none.
  if (!Host_HasDisplay()) return false;
  return SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

int SdlQuestion(const char* caption, const char* prompt) {
  if (!SdlReady()) return kDialogCannotCreate;
  // No Escape binding: Escape on the question does nothing.
  const SDL_MessageBoxButtonData buttons[] = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"}, {0, 0, "No"}};
  SDL_MessageBoxData data = {};
  data.flags = SDL_MESSAGEBOX_INFORMATION;
  data.title = caption;
  data.message = prompt;
  data.numbuttons = 2;
  data.buttons = buttons;
  for (;;) {
    int pressed = -1;
    // Closing the box leaves the loop running; a button or a failure of SDL ends it.
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return kDialogCannotCreate;
    if (pressed == 0 || pressed == 1) return pressed;  // closing the box asks again
  }
}

int SdlMessage(const char* caption, const char* text) {
  if (!SdlReady()) return kDialogCannotCreate;
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, nullptr) == 0 ? 1 : kDialogCannotCreate;
}

// Not modeless: it blocks until the box is answered and delivers the answer before it returns, so
// the caller must have recorded its request beforehand. Queries and logins keep
// kDialogCannotCreate and give false.
bool SdlOpen(DialogKind kind, const char* caption, const char* prompt, const char*) {
  int answer = kDialogCannotCreate;
  if (kind == eDialog_Question) answer = SdlQuestion(caption, prompt);
  if (kind == eDialog_Message) answer = SdlMessage(caption, prompt);
  if (answer == kDialogCannotCreate) return false;
  Dialog_AnswerAsync(answer == 1, kind == eDialog_Message ? "OK" : "", nullptr);
  return true;
}

// pump and closeAsync are not listed in either table and so are null; callers test them before
// use.
constexpr DialogHost kNoDisplay{NoQuery, NoQuestion, NoMessage, NoOpen, NoFile};
constexpr DialogHost kSdl{NoQuery, SdlQuestion, SdlMessage, SdlOpen, NoFile};

const DialogHost* g_override = nullptr;
DialogHost g_installed;

}  // namespace

void Dialog_SetHost(const DialogHost* host) {
  // Copied, so the caller's struct need not outlive the call.
  if (host) g_installed = *host;
  g_override = host ? &g_installed : nullptr;
}

const DialogHost& Dialog_Host() {
  if (g_override) return *g_override;
  if (!Host_HasDisplay()) return kNoDisplay;
  const DialogHost* gtk = DialogHost_Gtk();
  return gtk ? *gtk : kSdl;
}
