// The keyboard and mouse built-ins over the input state, the direct key built-ins over the
// system, and the virtual-key built-ins.
#include <SDL.h>

#include <cmath>

#include "graphics/display/ViewMapping.h"
#include "input/Gestures.h"
#include "input/IO.h"
#include "input/KeyboardBuiltins.h"
#include "input/KeyboardHost.h"
#include "input/VirtualKeys.h"
#include "os/HostWindow.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

constexpr int32_t kNumLockKey = 144;

// ---------------------------------------------------------------- the system's side, over SDL

bool SdlNumLock() { return (SDL_GetModState() & KMOD_NUM) != 0; }

bool SdlKeyDown(int32_t vk) {
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  if (!keys) return false;
  const bool numLock = SdlNumLock();
  for (int sc = 0; sc < count; ++sc)
    if (keys[sc] && HostWindow_VirtualKeyOf(sc, numLock) == vk) return true;
  return false;
}

// The event goes to our window's queue, so it comes back through the feeders.
void SdlInject(int32_t vk, bool down) {
  HostWindow* window = IO_GetWindow();
  SDL_Window* native = window ? static_cast<SDL_Window*>(HostWindow_GetNative(window)) : nullptr;
  if (!native) return;
  const bool numLock = SdlNumLock();
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    if (HostWindow_VirtualKeyOf(sc, numLock) != vk) continue;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(native);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(sc);
    e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc));
    e.key.keysym.mod = static_cast<Uint16>(SDL_GetModState());
    SDL_PushEvent(&e);
    if (vk == kNumLockKey && down) SDL_SetModState(static_cast<SDL_Keymod>(SDL_GetModState() ^ KMOD_NUM));
    return;
  }
}

KeyboardHost g_host;
bool HostKeyDown(int32_t vk) { return (g_host.keyDown ? g_host.keyDown : SdlKeyDown)(vk); }
bool HostNumLock() { return (g_host.numLock ? g_host.numLock : SdlNumLock)(); }
void HostInject(int32_t vk, bool down) { (g_host.inject ? g_host.inject : SdlInject)(vk, down); }
void Pump() { (g_host.pump ? g_host.pump : HostWindow_PumpEvents)(); }

bool g_dbClickEnabled = false;

void ResultFlag(RValue& r, bool b) { RValue_ResultReal(r, b ? 1 : 0); }

// ---------------------------------------------------------------- keyboard

// 0 no key held, 1 any key, 2..255 that key.
template <bool (*Test)(int32_t)>
bool KeyQuery(int32_t k) {
  if (k == 0 || k == 1) {
    bool any = false;
    for (int32_t i = 0; i < kIOKeyCount && !any; ++i) any = Test(i);
    return k == 1 ? any : !any;
  }
  return k >= 2 && k < kIOKeyCount && Test(k);
}

void F_KeyboardCheck(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  ResultFlag(r, KeyQuery<IO_KeyDown>(ArgGetInt32(args, 0)));
}
void F_KeyboardCheckPressed(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  ResultFlag(r, KeyQuery<IO_KeyPressed>(ArgGetInt32(args, 0)));
}
void F_KeyboardCheckReleased(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  ResultFlag(r, KeyQuery<IO_KeyReleased>(ArgGetInt32(args, 0)));
}

void F_KeyboardCheckDirect(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t k = ArgGetInt32(args, 0);
  bool down = false;
  if (k == 1) {
    for (int32_t vk = 8; vk <= 254 && !down; ++vk) down = HostKeyDown(vk);
  } else {
    down = HostKeyDown(k);
  }
  ResultFlag(r, down);
}

void F_KeyboardClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int32_t k = ArgGetInt32(args, 0);
  Pump();
  IO_ClearKey(k);
}

void F_KeyboardSetMap(RValue&, CInstance*, CInstance*, int, RValue* args) {
  IO_SetKeyMap(ArgGetInt32(args, 0), ArgGetInt32(args, 1));
}
void F_KeyboardGetMap(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, IO_MapKey(ArgGetInt32(args, 0)));
}
void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int, RValue*) {
  for (int32_t k = 0; k < kIOKeyCount; ++k) IO_SetKeyMap(k, k);
}

// Toggled on and the key not being held.
void F_KeyboardGetNumlock(RValue& r, CInstance*, CInstance*, int, RValue*) {
  ResultFlag(r, HostNumLock() && !HostKeyDown(kNumLockKey));
}
void F_KeyboardSetNumlock(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const bool on = ArgGetBool(args, 0);
  if (HostNumLock() == on) return;
  HostInject(kNumLockKey, true);
  HostInject(kNumLockKey, false);
}
void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int, RValue* args) { HostInject(ArgGetInt32(args, 0), true); }
void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int, RValue* args) {
  HostInject(ArgGetInt32(args, 0), false);
}

void F_Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

// ---------------------------------------------------------------- mouse

template <bool (*Test)(int32_t, int32_t)>
bool ButtonQuery(int32_t d, int32_t b) {
  if (d < 0 || d >= kIOMouseDevices) return false;
  if (b == 0 || b == -1) {
    bool any = false;
    for (int32_t i = 1; i <= kIOMouseButtons && !any; ++i) any = Test(i, d);
    return b == -1 ? any : !any;
  }
  return b >= 1 && b <= kIOMouseButtons && Test(b, d);
}

template <bool (*Test)(int32_t, int32_t)>
void F_MouseButton(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  ResultFlag(r, ButtonQuery<Test>(0, ArgGetInt32(args, 0)));
}
template <bool (*Test)(int32_t, int32_t)>
void F_DeviceMouseButton(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const int32_t d = ArgGetInt32(args, 0);
  ResultFlag(r, ButtonQuery<Test>(d, ArgGetInt32(args, 1)));
}

void F_MouseWheelUp(RValue& r, CInstance*, CInstance*, int, RValue*) { ResultFlag(r, IO_WheelUp(0)); }
void F_MouseWheelDown(RValue& r, CInstance*, CInstance*, int, RValue*) { ResultFlag(r, IO_WheelDown(0)); }

void F_MouseClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int32_t b = ArgGetInt32(args, 0);
  Pump();
  if (b == -1) {
    for (int32_t i = 1; i <= kIOMouseButtons; ++i) IO_ClearMouseButton(i, 0);
  } else {
    IO_ClearMouseButton(b, 0);
  }
}

void F_IoClear(RValue&, CInstance*, CInstance*, int, RValue*) {
  Pump();
  IO_Clear();
}

bool DeviceArg(RValue* args, int32_t* d) {
  *d = ArgGetInt32(args, 0);
  return *d >= 0 && *d < kIOMouseDevices;
}

void F_DeviceMouseX(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t d = 0;
  RValue_ResultReal(r, DeviceArg(args, &d) ? Mouse_GetRoomX(d) : 0);
}
void F_DeviceMouseY(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t d = 0;
  RValue_ResultReal(r, DeviceArg(args, &d) ? Mouse_GetRoomY(d) : 0);
}
void F_DeviceMouseRawX(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t d = 0;
  RValue_ResultReal(r, DeviceArg(args, &d) ? IO_State().deviceX[d] : 0);
}
void F_DeviceMouseRawY(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t d = 0;
  RValue_ResultReal(r, DeviceArg(args, &d) ? IO_State().deviceY[d] : 0);
}

template <bool kY>
void F_DeviceMouseToGui(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  int32_t d = 0;
  if (!DeviceArg(args, &d)) return;
  const float* m = GUI_GetWindowToGuiMatrix();
  const float x = static_cast<float>(IO_State().deviceX[d]), y = static_cast<float>(IO_State().deviceY[d]);
  const float v = kY ? x * m[1] + y * m[5] + m[13] : x * m[0] + y * m[4] + m[12];
  RValue_ResultReal(r, std::floor(v));
}

void F_DeviceMouseDbclickEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc > 0) g_dbClickEnabled = ArgGetBool(args, 0);
}

// ---------------------------------------------------------------- virtual keys

void F_VirtualKeyAdd(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, VirtualKey_Add(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2),
                                      ArgGetInt32(args, 3), ArgGetInt32(args, 4)));
}

VirtualKey* HandleArg(RValue* args) {
  VirtualKey* k = VirtualKey_Get(ArgGetInt32(args, 0) - 1);
  if (!k) ReportRuntimeError("Illegal virtual key handle");
  return k;
}
void F_VirtualKeyDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (VirtualKey* k = HandleArg(args)) k->flags = 0;
}
void F_VirtualKeyShow(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (VirtualKey* k = HandleArg(args)) k->flags |= kVirtualKeyVisible;
}
void F_VirtualKeyHide(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (VirtualKey* k = HandleArg(args)) k->flags &= static_cast<uint16_t>(~kVirtualKeyVisible);
}

}  // namespace

void Keyboard_SetHost(const KeyboardHost& host) { g_host = host; }

bool DeviceMouse_DoubleClickEnabled() { return g_dbClickEnabled; }

void RegisterInteractionFunctions(int32_t majorVersion) {
  Function_Add("keyboard_get_numlock", F_KeyboardGetNumlock, 0);
  Function_Add("keyboard_set_numlock", F_KeyboardSetNumlock, 1);
  Function_Add("keyboard_key_press", F_KeyboardKeyPress, 1);
  Function_Add("keyboard_key_release", F_KeyboardKeyRelease, 1);
  Function_Add("keyboard_set_map", F_KeyboardSetMap, 2);
  Function_Add("keyboard_get_map", F_KeyboardGetMap, 1);
  Function_Add("keyboard_unset_map", F_KeyboardUnsetMap, 0);
  Function_Add("keyboard_check", F_KeyboardCheck, 1);
  Function_Add("keyboard_check_pressed", F_KeyboardCheckPressed, 1);
  Function_Add("keyboard_check_released", F_KeyboardCheckReleased, 1);
  Function_Add("keyboard_check_direct", F_KeyboardCheckDirect, 1);
  Function_Add("mouse_check_button", F_MouseButton<IO_MouseButtonDown>, 1);
  Function_Add("mouse_check_button_pressed", F_MouseButton<IO_MouseButtonPressed>, 1);
  Function_Add("mouse_check_button_released", F_MouseButton<IO_MouseButtonReleased>, 1);
  Function_Add("mouse_wheel_up", F_MouseWheelUp, 0);
  Function_Add("mouse_wheel_down", F_MouseWheelDown, 0);
  if (majorVersion > 1) {
    Function_Add("keyboard_virtual_show", F_Nothing, 4);
    Function_Add("keyboard_virtual_hide", F_Nothing, 0);
    Function_Add("keyboard_virtual_status", F_Nothing, 0);
    Function_Add("keyboard_virtual_height", F_Nothing, 0);
  }
  Function_Add("keyboard_clear", F_KeyboardClear, 1);
  Function_Add("mouse_clear", F_MouseClear, 1);
  Function_Add("io_clear", F_IoClear, 0);
  Function_Add("device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0);
  Function_Add("browser_input_capture", F_Nothing, 1);
  if (majorVersion > 1) InitGestureFunctions();
}

void Builtins_Register_DeviceMouse() {
  struct Pair {
    const char* name;
    const char* alias;
    TRoutine fn;
    int argc;
  };
  static const Pair pairs[] = {
      {"virtual_key_add", "Zoqo_AddVirtualKey", F_VirtualKeyAdd, 5},
      {"virtual_key_delete", "Zoqo_DeleteVirtualKey", F_VirtualKeyDelete, 1},
      {"virtual_key_show", "Zoqo_ShowVirtualKey", F_VirtualKeyShow, 1},
      {"virtual_key_hide", "Zoqo_HideVirtualKey", F_VirtualKeyHide, 1},
      {"device_mouse_check_button", "Zoqo_MouseCheckButton", F_DeviceMouseButton<IO_MouseButtonDown>, 2},
      {"device_mouse_check_button_pressed", "Zoqo_MouseCheckButtonPressed", F_DeviceMouseButton<IO_MouseButtonPressed>, 2},
      {"device_mouse_check_button_released", "Zoqo_MouseCheckButtonReleased", F_DeviceMouseButton<IO_MouseButtonReleased>, 2},
      {"device_mouse_x", "Zoqo_MouseX", F_DeviceMouseX, 1},
      {"device_mouse_y", "Zoqo_MouseY", F_DeviceMouseY, 1},
      {"device_mouse_raw_x", "Zoqo_MouseXRaw", F_DeviceMouseRawX, 1},
      {"device_mouse_raw_y", "Zoqo_MouseYRaw", F_DeviceMouseRawY, 1},
  };
  for (const Pair& p : pairs) {
    Function_Add(p.name, p.fn, p.argc);
    Function_Add(p.alias, p.fn, p.argc);
  }
  Function_Add("device_mouse_x_to_gui", F_DeviceMouseToGui<false>, 1);
  Function_Add("device_mouse_y_to_gui", F_DeviceMouseToGui<true>, 1);
}
