// Window, display and frame-timing built-ins.
#include "drawing/DrawBuiltins.h"
#include "graphics/display/Display.h"
#include "graphics/display/DisplayModes.h"
#include "graphics/display/ViewMapping.h"
#include "os/Timing.h"
#include "runtime/ArgGet.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "script/FunctionTable.h"

#include <SDL.h>

#include <cmath>

namespace {

// Holds the last accepted timing method, 0 or 1. The script getter and Display_GetTimingMethod
// both read this one variable, so they cannot disagree.
int g_timingMethod = 1;

int32_t I(const RValue* args, int i) { return ArgGetInt32(args, i); }
bool WindowActive() { return Window_GetSharedBlock().windowActive != 0; }

// Gives the handlers one signature so they fit in kEntries. The argument count is left unnamed,
// which means a handler reads args by fixed index and cannot notice a short call. The count in its
// kEntries row must therefore cover the highest index it reads: F_SetRectangle reads args 0 to 3
// and is listed with 4.
#define BUILTIN(name) \
  void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, int, [[maybe_unused]] RValue* args)

// Shared by getters with a fixed answer and by setters that ignore their argument yet still return
// a number.
BUILTIN(Builtin_ReturnZero) { RValue_ResultReal(result, 0); }
// Leaves result untouched, so the caller sees whatever it held before the call. Builtin_ReturnZero
// is the one to use when a script expects a number.
BUILTIN(NoOp) {}

BUILTIN(F_DisplayWidth) { RValue_ResultReal(result, Display_GetWidth()); }
BUILTIN(F_DisplayHeight) { RValue_ResultReal(result, Display_GetHeight()); }
// Rounds to the nearest whole number, so a rate of 59.94 is reported as 60 and not cut to 59.
BUILTIN(F_DisplayFrequency) { RValue_ResultReal(result, std::lround(Display_GetRefreshRate())); }
BUILTIN(F_DisplayReset) {
  // Only the low byte of the argument counts: 8 stays 8, while 256 becomes 0. The result is then
  // tested against the bit mask of supported levels. With a mask of 6, level 4 passes and level 8
  // falls back to 0.
  const unsigned level = static_cast<uint8_t>(I(args, 0));
  // A level the device cannot do turns anti-aliasing off rather than failing the reset.
  Display_SetMultisample((level & Display_GetMultisampleMask()) != 0 ? static_cast<int>(level) : 0);
  Display_SetVSync(ArgGetBool(args, 1));
  // Comes last, so the multisample and vsync settings are already in place when the countdown
  // starts.
  Display_SetResetCountdown(1);
}
// Reads the pointer in desktop coordinates through SDL, unlike F_MouseX, which asks the window.
// SDL fills both coordinates in one call, and the one not wanted is dropped.
BUILTIN(F_DisplayMouseX) {
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  RValue_ResultReal(result, x);
}
BUILTIN(F_DisplayMouseY) {
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  RValue_ResultReal(result, y);
}
BUILTIN(F_DisplayMouseSet) {
  // Does nothing while the window is inactive, so a script cannot move the pointer while the user
  // works in another program.
  if (WindowActive()) SDL_WarpMouseGlobal(I(args, 0), I(args, 1));
}
BUILTIN(F_SetTimingMethod) {
  const int method = I(args, 0);
  // Any other value is dropped silently and the previous method stays in force, both here and in
  // the display code.
  if (method != 0 && method != 1) return;
  g_timingMethod = method;
  Display_SetTimingMethod(method == 1);
}
BUILTIN(F_GetTimingMethod) { RValue_ResultReal(result, g_timingMethod); }
BUILTIN(F_SetSleepMargin) { Timing_SetSleepMargin(I(args, 0)); }
BUILTIN(F_GetSleepMargin) { RValue_ResultReal(result, Timing_GetSleepMargin()); }

BUILTIN(F_SetFullscreen) { Window_SetFullscreen(ArgGetBool(args, 0)); }
BUILTIN(F_GetFullscreen) { RValue_ResultReal(result, Window_GetFullscreen() ? 1 : 0); }
BUILTIN(F_SetShowBorder) { Window_SetShowBorder(ArgGetBool(args, 0)); }
BUILTIN(F_GetShowBorder) { RValue_ResultReal(result, Window_GetShowBorder() ? 1 : 0); }
BUILTIN(F_SetCaption) { Window_SetCaption(ArgGetString(args, 0)); }
BUILTIN(F_GetCaption) {
  // The old contents of result are released before the caption string is put in their place.
  RValue_Destroy(&result);
  RValue_SetString(&result, Window_GetCaption());
}
BUILTIN(F_SetCursor) { Window_SetCursor(I(args, 0)); }
BUILTIN(F_GetCursor) { RValue_ResultReal(result, Window_GetCursor()); }
// The stored colour has its top byte forced to 0xFF, and the getter masks that byte off again. A
// script that sets 0x123456 stores 0xFF123456 and reads back 0x123456.
BUILTIN(F_SetColour) { Window_SetColour(static_cast<uint32_t>(I(args, 0)) | 0xFF000000u); }
BUILTIN(F_GetColour) { RValue_ResultReal(result, Window_GetColour() & 0xFFFFFFu); }
BUILTIN(F_SetMinWidth) { Window_SetMinWidth(I(args, 0)); }
BUILTIN(F_SetMaxWidth) { Window_SetMaxWidth(I(args, 0)); }
BUILTIN(F_SetMinHeight) { Window_SetMinHeight(I(args, 0)); }
BUILTIN(F_SetMaxHeight) { Window_SetMaxHeight(I(args, 0)); }
BUILTIN(F_SetPosition) { Window_SetPosition(I(args, 0), I(args, 1)); }
BUILTIN(F_SetSize) { Window_SetSize(I(args, 0), I(args, 1)); }
BUILTIN(F_SetRectangle) { Window_SetRectangle(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }
BUILTIN(F_Center) { Window_Center(); }
BUILTIN(F_GetX) { RValue_ResultReal(result, Window_GetX()); }
BUILTIN(F_GetY) { RValue_ResultReal(result, Window_GetY()); }
// Width and height are those of the client area, so they leave out the border and title bar.
BUILTIN(F_GetWidth) { RValue_ResultReal(result, Window_GetClientWidth()); }
BUILTIN(F_GetHeight) { RValue_ResultReal(result, Window_GetClientHeight()); }
// Serves window_get_visible. It can be constant because window_set_visible is a NoOp.
BUILTIN(F_One) { RValue_ResultReal(result, 1); }
// Window_GetVisibleRects hands back a buffer through rects, and this function has to release it.
BUILTIN(F_VisibleRects) {
  double* rects = nullptr;
  const int count = Window_GetVisibleRects(ArgGetReal(args, 0), ArgGetReal(args, 1), ArgGetReal(args, 2),
                                           ArgGetReal(args, 3), &rects);
  // Each rectangle takes eight doubles, so a count of 2 yields 16 numbers. A zero or negative
  // count, or a null buffer, yields a length of 0.
  Builtins_ResultReals(result, rects, count > 0 && rects ? count * 8 : 0);
  // Must follow Builtins_ResultReals, which reads the numbers from this buffer. It depends on the
  // pointer alone, so a buffer that came with a count of 0 is released too.
  if (rects) MemFree(rects);
}
BUILTIN(F_MouseX) { RValue_ResultReal(result, Window_GetMouseX()); }
BUILTIN(F_MouseY) { RValue_ResultReal(result, Window_GetMouseY()); }
BUILTIN(F_MouseSet) {
  if (WindowActive()) Window_SetMousePosition(I(args, 0), I(args, 1));
}
BUILTIN(F_MouseSetLocked) { Window_SetMouseLocked(ArgGetBool(args, 0)); }
// Returns a boolean value, whereas the fullscreen and border getters return the real numbers 1 and
// 0.
BUILTIN(F_MouseGetLocked) { RValue_ResultBool(result, Window_GetMouseLocked()); }
BUILTIN(F_MouseDeltaX) { RValue_ResultReal(result, Window_GetMouseDeltaX()); }
BUILTIN(F_MouseDeltaY) { RValue_ResultReal(result, Window_GetMouseDeltaY()); }
BUILTIN(F_ViewMouseX) { RValue_ResultReal(result, View_GetWindowMouseX(I(args, 0))); }
BUILTIN(F_ViewMouseY) { RValue_ResultReal(result, View_GetWindowMouseY(I(args, 0))); }
BUILTIN(F_ViewsMouseX) { RValue_ResultReal(result, Mouse_GetRoomX(0)); }
BUILTIN(F_ViewsMouseY) { RValue_ResultReal(result, Mouse_GetRoomY(0)); }

#undef BUILTIN

// Each row holds the script name, the handler and the number of arguments. Both spellings of
// colour point at the same handlers, so they share one stored value. A handler may serve several
// names, so changing Builtin_ReturnZero or NoOp affects every row that lists it.
const BuiltinEntry kEntries[] = {
    {"display_get_width", F_DisplayWidth, 0},
    {"display_get_height", F_DisplayHeight, 0},
    {"display_get_frequency", F_DisplayFrequency, 0},
    {"display_get_orientation", Builtin_ReturnZero, 0},
    {"display_reset", F_DisplayReset, 2},
    {"display_mouse_get_x", F_DisplayMouseX, 0},
    {"display_mouse_get_y", F_DisplayMouseY, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"display_set_timing_method", F_SetTimingMethod, 1},
    {"display_get_timing_method", F_GetTimingMethod, 0},
    {"display_set_sleep_margin", F_SetSleepMargin, 1},
    {"display_get_sleep_margin", F_GetSleepMargin, 0},
    {"display_set_windows_alternate_sync", Builtin_ReturnZero, 1},
    {"display_set_ui_visibility", Builtin_ReturnZero, 1},
    {"window_set_fullscreen", F_SetFullscreen, 1},
    {"window_get_fullscreen", F_GetFullscreen, 0},
    {"window_set_showborder", F_SetShowBorder, 1},
    {"window_get_showborder", F_GetShowBorder, 0},
    {"window_set_caption", F_SetCaption, 1},
    {"window_get_caption", F_GetCaption, 0},
    {"window_set_cursor", F_SetCursor, 1},
    {"window_get_cursor", F_GetCursor, 0},
    {"window_set_colour", F_SetColour, 1},
    {"window_set_color", F_SetColour, 1},
    {"window_get_colour", F_GetColour, 0},
    {"window_get_color", F_GetColour, 0},
    {"window_set_min_width", F_SetMinWidth, 1},
    {"window_set_max_width", F_SetMaxWidth, 1},
    {"window_set_min_height", F_SetMinHeight, 1},
    {"window_set_max_height", F_SetMaxHeight, 1},
    {"window_set_position", F_SetPosition, 2},
    {"window_set_size", F_SetSize, 2},
    {"window_set_rectangle", F_SetRectangle, 4},
    {"window_center", F_Center, 0},
    {"window_get_x", F_GetX, 0},
    {"window_get_y", F_GetY, 0},
    {"window_get_width", F_GetWidth, 0},
    {"window_get_height", F_GetHeight, 0},
    {"window_get_visible", F_One, 0},
    {"window_get_visible_rects", F_VisibleRects, 4},
    {"window_mouse_get_x", F_MouseX, 0},
    {"window_mouse_get_y", F_MouseY, 0},
    {"window_mouse_set", F_MouseSet, 2},
    {"window_mouse_set_locked", F_MouseSetLocked, 1},
    {"window_mouse_get_locked", F_MouseGetLocked, 0},
    {"window_mouse_get_delta_x", F_MouseDeltaX, 0},
    {"window_mouse_get_delta_y", F_MouseDeltaY, 0},
    {"window_view_mouse_get_x", F_ViewMouseX, 1},
    {"window_view_mouse_get_y", F_ViewMouseY, 1},
    {"window_views_mouse_get_x", F_ViewsMouseX, 0},
    {"window_views_mouse_get_y", F_ViewsMouseY, 0},
    {"window_set_visible", NoOp, 1},
    {"window_set_showicons", NoOp, 1},
    {"window_set_stayontop", NoOp, 1},
    {"window_set_sizeable", NoOp, 1},
    {"window_get_showicons", Builtin_ReturnZero, 0},
    {"window_get_stayontop", Builtin_ReturnZero, 0},
    {"window_get_sizeable", Builtin_ReturnZero, 0},
    {"window_default", NoOp, 0},
    {"window_view_mouse_set", NoOp, 3},
    {"window_views_mouse_set", NoOp, 2},
};

}  // namespace

// Sits outside the unnamed namespace so that other source files can read the setting without going
// through a script call.
int Display_GetTimingMethod() { return g_timingMethod; }

void Builtins_Register_Window() {
  // The row count comes from the array itself, so a new built-in needs only its handler and a row
  // in kEntries.
  Builtins_AddAll(kEntries, sizeof kEntries / sizeof kEntries[0]);
}
