// Device and OS built-ins: locale, configuration, machine and adapter facts, network state,
// pause and focus, timer, DPI and the GUI layer, the application-surface switches, the
// clipboard and the platform settings that do nothing here.
#include <SDL.h>

#include <initializer_list>
#include <string>

#include "graphics/GraphicsDevice.h"
#include "graphics/display/Display.h"
#include "graphics/display/DisplayModes.h"
#include "graphics/display/ViewMapping.h"
#include "input/OSServices.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "os/MachineId.h"
#include "os/Timing.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// Destroys the old value first, so r must already be initialised. The pointer is stored as it is,
// and nothing here takes ownership of what it points to.
void SetPointer(RValue& r, void* p) {
  RValue_Destroy(&r);
  r.m_ptr = p;
  r.m_flags = 0;
  r.m_kind = VALUE_PTR;
}

void F_OsGetLanguage(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_SetString(&r, OS_GetLanguageCode()); }
void F_OsGetRegion(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_SetString(&r, OS_GetRegionCode()); }
void F_OsGetConfig(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_SetString(&r, OS_GetConfigName()); }

// v is made undefined first because SetPointer destroys what it finds there. Afterwards only the
// string key needs destroying; v holds a bare pointer.
void AddPointer(CDS_Map* map, const char* key, void* p) {
  RValue k, v;
  RValue_SetString(&k, key);
  RValue_SetUndefined(&v);
  SetPointer(v, p);
  map->Set(&k, &v);
  RValue_Destroy(&k);
}

// The adapter facts come from the OpenGL renderer; ids and memory sizes are not known there.
void F_OsGetInfo(RValue& r, CInstance*, CInstance*, int, RValue*) {
  int32_t index = -1;
  {
    // Held while the map is created and filled, so that code taking the same lock can't see it
    // half filled or remove it between the two steps.
    DsMutexScope lock;
    index = DsMap_CreateFromPairs(0);
    if (CDS_Map* map = DsMap_Get(index)) {
      IGraphicsDevice* device = Display_GetDevice();
      // Without a device the description is an empty string, so the key exists either way.
      map->AddString("video_adapter_description", 0, device ? device->RendererName() : "");
      for (const char* key : {"video_adapter_vendorid", "video_adapter_deviceid", "video_adapter_subsysid",
                              "video_adapter_revision", "video_adapter_dedicatedvideomemory",
                              "video_adapter_dedicatedsystemmemory", "video_adapter_sharedsystemmemory"})
        map->AddString(key, 0, nullptr);
      // The device goes in under this key whatever renderer made it. The context and swap chain
      // keys are present too but hold null pointers, so a script that looks them up finds a
      // pointer value.
      AddPointer(map, "video_d3d11_device", device);
      AddPointer(map, "video_d3d11_context", nullptr);
      AddPointer(map, "video_d3d11_swapchain", nullptr);
      const std::string udid = Host_MachineId();
      // Without a machine id the key is left out rather than left empty. A longer id is cut to
      // 2047 bytes.
      if (!udid.empty()) map->AddString("udid", 0, udid.substr(0, 2047).c_str());
      // With a null string the entry is the number: 1 here, 0 for the adapter facts above.
      map->AddString("is64bit", 1, nullptr);
    }
  }
  RValue_ResultReal(r, index);
}

void F_OsIsNetworkConnected(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  // Written before the arguments are looked at, so the error path below also answers a bool,
  // false.
  RValue_ResultBool(r, false);
  // The argument is optional and counts as 1 when missing. Modes 0 to 3 are accepted and all lead
  // to the same check; 4 reports an error and returns.
  const int32_t mode = argc > 0 ? ArgGetInt32(args, 0) : 1;
  if (mode < 0 || mode > 3) {
    ReportRuntimeError("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n", mode);
    return;
  }
  RValue_ResultBool(r, Net_IsInternetConnected());
}

void F_OsIsPaused(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(r, PauseEvent_IsPaused()); }
void F_WindowHasFocus(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_ResultReal(r, Window_GetSharedBlock().windowActive ? 1 : 0);
}
void F_GetTimer(RValue& r, CInstance*, CInstance*, int, RValue*) {
  // A double holds whole numbers exactly up to 2^53; a larger clock value would be rounded.
  RValue_ResultReal(r, static_cast<double>(GameClock_Now()));
}
// Fixed answers, shared by several registered names that have nothing to query here. They ignore
// their arguments.
void F_One(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(r, 1); }
void F_Zero(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(r, 0); }
void F_MinusOne(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(r, -1); }
void F_Localhost(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_SetString(&r, "localhost"); }
void F_EmptyString(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_SetString(&r, ""); }

void F_DpiX(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(r, Display_GetDpiX()); }
void F_DpiY(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(r, Display_GetDpiY()); }
void F_GuiWidth(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(r, GUI_GetWidth()); }
void F_GuiHeight(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(r, GUI_GetHeight()); }

// Sets a fixed GUI size and clears what an earlier maximise left behind: the flag, the offsets and
// the scales. The rebuild comes last, once all fields agree.
void F_SetGuiSize(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  GUISettings& g = GUI_Settings();
  g.width = ArgGetInt32(args, 0);
  g.height = ArgGetInt32(args, 1);
  g.maximise = false;
  g.xOffset = g.yOffset = kGuiNoOffset;
  g.xScale = g.yScale = 1;
  GUI_RebuildWhileDrawing();
  RValue_ResultReal(r, 0);
}

// Takes up to four arguments: x scale, y scale, x offset, y offset. All settings are reset first,
// so an argument left out means its default and not the value of an earlier call. A width and
// height of -1 replace any fixed size set before.
void F_SetGuiMaximise(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  GUISettings& g = GUI_Settings();
  g.maximise = true;
  g.xOffset = g.yOffset = kGuiNoOffset;
  g.xScale = g.yScale = 1;
  g.width = g.height = -1;
  // Exactly two arguments of -1 ask for the defaults and leave the scales at 1. With (2, 2) both
  // scales become 2, and with three or more arguments a -1 is taken as a scale like any other
  // number.
  const bool defaults = argc == 2 && ArgGetFloat(args, 0) == -1 && ArgGetFloat(args, 1) == -1;
  if (!defaults) {
    if (argc > 0) g.xScale = ArgGetFloat(args, 0);
    if (argc > 1) g.yScale = ArgGetFloat(args, 1);
    if (argc > 2) g.xOffset = ArgGetFloat(args, 2);
    if (argc > 3) g.yOffset = ArgGetFloat(args, 3);
  }
  GUI_RebuildWhileDrawing();
}

// A number counts as true above 0.5, so 0.5 itself switches the surface off and 0.6 switches it
// on.
void F_AppSurfaceEnable(RValue&, CInstance*, CInstance*, int, RValue* args) {
  Graphics_SetAppSurfaceEnabled(ArgGetReal(args, 0) > 0.5);
}
void F_AppSurfaceIsEnabled(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_ResultReal(r, Graphics_GetAppSurfaceEnabled() ? 1 : 0);
}
// A separate switch from enabling the surface: it sets whether the surface is drawn automatically,
// with the same 0.5 threshold.
void F_AppSurfaceDrawEnable(RValue&, CInstance*, CInstance*, int, RValue* args) {
  Graphics_SetAppSurfaceAutoDraw(ArgGetReal(args, 0) > 0.5);
}
// Answers an array of four edges in the order left, top, right, bottom; the last two are
// positions, not a width and height.
void F_AppGetPosition(RValue& r, CInstance*, CInstance*, int, RValue*) {
  const AppSurfaceRect rect = Graphics_GetAppSurfaceDrawRect();
  RValue* e = RValue_ResultRealArray(r, 4);
  RValue_SetReal(&e[0], rect.left);
  RValue_SetReal(&e[1], rect.top);
  RValue_SetReal(&e[2], rect.right);
  RValue_SetReal(&e[3], rect.bottom);
}


// Hands the script a bare pointer. The display keeps the window, so the value is no use once the
// window is gone.
void F_WindowHandle(RValue& r, CInstance*, CInstance*, int, RValue*) {
  SetPointer(r, Display_GetWindow());
}
void F_WindowDevice(RValue& r, CInstance*, CInstance*, int, RValue*) { SetPointer(r, Display_GetDevice()); }

// The clipboard is the display server's: without SDL's video layer there is none.
void F_ClipboardHasText(RValue& r, CInstance*, CInstance*, int, RValue*) {
  // The video check comes first and stops the expression, so SDL's clipboard is not asked before
  // its video layer runs.
  RValue_ResultReal(r, SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText() ? 1 : 0);
}
void F_ClipboardGetText(RValue& r, CInstance*, CInstance*, int, RValue*) {
  char* text = SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText() ? SDL_GetClipboardText() : nullptr;
  // SDL allocates the text and expects it back through SDL_free. The destructor does that on
  // leaving the function, after the result has been set from it; with no text it frees null, which
  // does nothing.
  struct Free {
    char* p;
    ~Free() { SDL_free(p); }
  } owned{text};
  RValue_SetString(&r, text ? text : "");
}
void F_ClipboardSetText(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const char* text = ArgGetString(args, 0);
  // A null text or a missing video layer makes the call do nothing, without an error.
  if (text && SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetClipboardText(text);
}

// The argument is fetched and dropped, so the call goes through the usual argument reader but
// changes no setting. The two orientation functions below work the same way and also answer 0.
void F_PowersaveEnable(RValue&, CInstance*, CInstance*, int, RValue* args) { ArgGetBool(args, 0); }
void F_SetOrientationLock(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  ArgGetBool(args, 0);
  ArgGetBool(args, 1);
  RValue_ResultReal(r, 0);
}
void F_LockOrientation(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  ArgGetInt32(args, 0);
  RValue_ResultReal(r, 0);
}

}  // namespace

// Ties script names to the functions above; the last argument is the argument count kept in the
// table. Several names can share one function, as the two spellings of maximise do, so changing a
// function changes every name tied to it.
void Builtins_Register_OS() {
  Function_Add("Zoqo_GetTimer", F_GetTimer, 0);
  // Answers -1 while the CPU details below answer 0; scripts can tell the two apart, so the
  // constants are not interchangeable.
  Function_Add("Zoqo_GetDevice", F_MinusOne, 0);
  Function_Add("Zoqo_GetCPUDetails", F_Zero, 0);
  Function_Add("Zoqo_GetConfig", F_OsGetConfig, 0);
  Function_Add("get_timer", F_GetTimer, 0);
  Function_Add("os_get_config", F_OsGetConfig, 0);
  Function_Add("os_get_info", F_OsGetInfo, 0);
  Function_Add("os_get_language", F_OsGetLanguage, 0);
  Function_Add("os_get_region", F_OsGetRegion, 0);
  Function_Add("code_is_compiled", F_One, 0);
  Function_Add("url_get_domain", F_Localhost, 1);
  Function_Add("display_get_dpi_x", F_DpiX, 0);
  Function_Add("display_get_dpi_y", F_DpiY, 0);
  Function_Add("display_get_gui_width", F_GuiWidth, 0);
  Function_Add("display_get_gui_height", F_GuiHeight, 0);
  Function_Add("display_set_gui_size", F_SetGuiSize, 2);
  Function_Add("display_set_gui_maximise", F_SetGuiMaximise, 2);
  Function_Add("display_set_gui_maximize", F_SetGuiMaximise, 2);
  // Tilt sensors and the keypad always read 0: level, and closed.
  for (const char* tilt : {"Zoqo_GetTiltX", "Zoqo_GetTiltY", "Zoqo_GetTiltZ", "device_get_tilt_x", "device_get_tilt_y",
                           "device_get_tilt_z", "Zoqo_IsKeypadOpen", "device_is_keypad_open"})
    Function_Add(tilt, F_Zero, 0);
  Function_Add("os_is_paused", F_OsIsPaused, 0);
  Function_Add("window_has_focus", F_WindowHasFocus, 0);
  // Registered with a count of 0 although the function reads one optional argument, which is why
  // it checks argc itself.
  Function_Add("os_is_network_connected", F_OsIsNetworkConnected, 0);
  Function_Add("os_powersave_enable", F_PowersaveEnable, 1);
  Function_Add("os_set_orientation_lock", F_SetOrientationLock, 2);
  Function_Add("os_lock_orientation", F_LockOrientation, 1);
  // kfl_release_mode belongs to the data structures' group (it rebinds their grid access).
  Function_Add("application_surface_draw_enable", F_AppSurfaceDrawEnable, 1);
  Function_Add("application_surface_enable", F_AppSurfaceEnable, 1);
  Function_Add("application_surface_is_enabled", F_AppSurfaceIsEnabled, 0);
  Function_Add("application_get_position", F_AppGetPosition, 0);
  Function_Add("extension_stubfunc_string", F_EmptyString, 0);
}

// The misc group's window and clipboard names.
void Builtins_Register_WindowClipboard() {
  // These two answer pointer values; the clipboard names below deal in numbers and strings.
  Function_Add("window_handle", F_WindowHandle, 0);
  Function_Add("window_device", F_WindowDevice, 0);
  Function_Add("clipboard_has_text", F_ClipboardHasText, 0);
  Function_Add("clipboard_get_text", F_ClipboardGetText, 0);
  Function_Add("clipboard_set_text", F_ClipboardSetText, 1);
}
