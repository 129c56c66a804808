#pragma once
// What the device and OS built-ins know of the machine, the window and the GUI layer: the
// GUI-layer settings the room drawing reads, the pause event, DPI, locale codes and the
// network state. Main thread only.
#include <cstdint>

// The GUI layer: width/height -1 follow the application surface or the window; an offset
// of 2^31 means none was given and the layer is centred.
constexpr float kGuiNoOffset = 2147483648.0f;
struct GUISettings {
  int32_t width = -1, height = -1;
  float xOffset = kGuiNoOffset, yOffset = kGuiNoOffset;
  float xScale = 1, yScale = 1;
  bool maximise = false;
};
GUISettings& GUI_Settings();
// A new game: default settings, and the GUI draw events not running.
void GUI_ResetSettings();
// The room drawing marks the GUI draw events and installs the rebuild of its GUI transform;
// the setters rebuild it at once only while those events run.
void GUI_SetDrawingEvents(bool running);
void GUI_SetTransformUpdater(void (*update)());
int32_t GUI_GetWidth();
int32_t GUI_GetHeight();
void GUI_RebuildWhileDrawing();

// The window lost the activation to no window of ours: the next frame is paused.
void PauseEvent_Request();
// Once per frame after the input update.
void PauseEvent_Update();
bool PauseEvent_IsPaused();

float Display_GetDpiX();
float Display_GetDpiY();
// ISO 639 language ("en") and ISO 3166 region ("GB") of the user's locale.
const char* OS_GetLanguageCode();
const char* OS_GetRegionCode();
// The configuration name of the game header (set at load).
void OS_SetConfigName(const char* name);
const char* OS_GetConfigName();
// Some interface other than loopback is up and has an address.
bool Net_IsInternetConnected();

void Builtins_Register_OS();          // builtins_os.cpp
void Builtins_Register_WindowClipboard();  // builtins_os.cpp, in the misc group
void Builtins_Register_PlatformNames();  // builtins_platform.cpp
void Builtins_Register_LiveTiles();      // builtins_platform.cpp
