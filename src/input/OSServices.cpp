/*
 * Keeps the GUI layer's settings and the pause state in file-wide variables, and asks the system
 * anew at each call for DPI, locale and network. The GUI size is worked out on demand, so it
 * follows a resized surface or window by itself. A pause passes through two flags: a request waits
 * until the per-frame PauseEvent_Update turns it into a paused frame.
 */
#include "input/OSServices.h"

#include <SDL.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "graphics/Graphics.h"
#include "graphics/surface/Surface.h"
#include "script/Console.h"

namespace {

GUISettings g_gui;
bool g_guiEventsRunning = false;
void (*g_guiUpdate)() = nullptr;
bool g_pauseRequested = false;
bool g_paused = false;
// Handed out by pointer, so the next call of the same function overwrites the text.
char g_language[16];
char g_region[16];

// "en_GB.UTF-8" from the locale variables in their order of precedence; "C" without one.
const char* LocaleName() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "C";
}

}  // namespace

GUISettings& GUI_Settings() { return g_gui; }
void GUI_ResetSettings() {
  g_gui = GUISettings{};
  g_guiEventsRunning = false;
}
void GUI_SetDrawingEvents(bool running) { g_guiEventsRunning = running; }
void GUI_SetTransformUpdater(void (*update)()) { g_guiUpdate = update; }

void PauseEvent_Request() { g_pauseRequested = true; }

// A request is used up here, so it pauses one frame and the next update takes the else branch. A
// request made during the paused frame is seen first and extends the pause.
void PauseEvent_Update() {
  if (g_pauseRequested) {
    OutputConsole_Printf("Pause event has been registered for this frame\n");
    g_paused = true;
    g_pauseRequested = false;
  } else if (g_paused) {
    OutputConsole_Printf("Pause event has been unregistered\n");
    g_paused = false;
  }
}

bool PauseEvent_IsPaused() { return g_paused; }

// SDL knows the screen's DPI once its video layer runs; 96 otherwise.
float Display_GetDpiX() {
  float h = 0;
  return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayDPI(0, nullptr, &h, nullptr) == 0 && h > 0 ? h : 96.0f;
}
float Display_GetDpiY() {
  float v = 0;
  return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayDPI(0, nullptr, nullptr, &v) == 0 && v > 0 ? v : 96.0f;
}

const char* OS_GetLanguageCode() {
  const char* name = LocaleName();
  size_t n = std::strcspn(name, "_.@");
  if (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) name = "en", n = 2;
  if (n > sizeof g_language - 1) n = sizeof g_language - 1;
  std::memcpy(g_language, name, n);
  g_language[n] = '\0';
  return g_language;
}

const char* OS_GetRegionCode() {
  const char* name = LocaleName();
  const char* underscore = std::strchr(name, '_');
  // In "en_GB.UTF-8" the count starts after the underscore and stops at the dot, giving "GB";
  // without an underscore the region is empty.
  size_t n = underscore ? std::strcspn(underscore + 1, ".@") : 0;
  if (n > sizeof g_region - 1) n = sizeof g_region - 1;
  if (underscore) std::memcpy(g_region, underscore + 1, n);
  g_region[n] = '\0';
  return g_region;
}

bool Net_IsInternetConnected() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool connected = false;
  // An entry may have no address, so ifa_addr is tested before its family is read. A hit ends the
  // loop instead of returning, so that the list is still freed.
  for (ifaddrs* a = list; a && !connected; a = a->ifa_next)
    connected = a->ifa_addr && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK) &&
                (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6);
  freeifaddrs(list);
  return connected;
}

namespace {

// The GUI layer's size along one axis: its own, else the window's when maximised or
// without an application surface, else the application surface's; divided by the scale.
int32_t GuiExtent(int32_t own, float scale, bool horizontal) {
  int32_t size = own;
  if (size < 0) {
    const int32_t app = Surface_GetApplicationSurface();
    if (g_gui.maximise || !Surface_Exists(app)) {
      int w = 0, h = 0;
      Graphics_GetRenderSize(&w, &h);
      size = horizontal ? w : h;
    } else {
      size = horizontal ? Surface_GetWidth(app) : Surface_GetHeight(app);
    }
  }
  // A scale of 0 counts as 1 to avoid dividing by zero. The cast drops the fraction: 1280 at scale
  // 1.5 gives 853.
  if (scale == 0) scale = 1;
  return static_cast<int32_t>(static_cast<float>(size) / scale);
}

}  // namespace

int32_t GUI_GetWidth() { return GuiExtent(g_gui.width, g_gui.xScale, true); }
int32_t GUI_GetHeight() { return GuiExtent(g_gui.height, g_gui.yScale, false); }

void GUI_RebuildWhileDrawing() {
  if (g_guiEventsRunning && g_guiUpdate) g_guiUpdate();
}

namespace {
const char* g_configName = "Default";
}
// Only the pointer is kept, so the caller's string has to outlive its use as the name.
void OS_SetConfigName(const char* name) { g_configName = name ? name : "Default"; }
const char* OS_GetConfigName() { return g_configName; }
