/*
 * Turns the current input state into events on the instances of an IInputEventWorld. Three entry
 * points cover keyboard, legacy joysticks and mouse; the runner's world lists and performs, while
 * the order of the events is fixed here. Send is the common path: it takes a new dispatch number
 * and visits the listed instances, optionally those under the cursor. HandleMouse refreshes the
 * room position that these cursor tests read. Joystick presence and the count of joystick events
 * are cached at file scope until Joystick_Reset, so a game that lists no such events never causes
 * a query.
 */
#include "input/InputEvents.h"

#include <SDL.h>

#include <initializer_list>

#include "input/IO.h"
#include "script/Profiler.h"

namespace {

int32_t g_mouseRoomX = 0, g_mouseRoomY = 0;

// Legacy joysticks: bit 0 and 1 present, bit 16 presence must be probed again.
constexpr uint32_t kProbeNeeded = 1u << 16;
uint32_t g_joyPresence = kProbeNeeded;
int g_joyEventsUsed = -1;  // -1 not yet counted
JoystickQuery g_joyQuery = nullptr;
SDL_Joystick* g_joysticks[2] = {};
// Whether the query started SDL's joystick layer; the game-pad layer may have started it, and
// keeps using it after this one shuts down.
bool g_ownJoystickLayer = false;

// Opens the joystick on first use and keeps the handle for later frames. Returns false with `out`
// untouched when the id is outside 0 to 1, the layer does not start or no device opens.
bool SdlJoystickQuery(int id, JoystickPosition* out) {
  if (id < 0 || id > 1) return false;
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
    g_ownJoystickLayer = true;
  }
  SDL_Joystick*& j = g_joysticks[id];
  // A handle to an unplugged device is dropped first, so that the code below can open whatever now
  // has this index.
  if (j && !SDL_JoystickGetAttached(j)) {
    SDL_JoystickClose(j);
    j = nullptr;
  }
  if (!j) {
    if (id >= SDL_NumJoysticks()) return false;
    j = SDL_JoystickOpen(id);
    if (!j) return false;
  }
  SDL_JoystickUpdate();
  // The multimedia joystick's axes run 0 to 65535 with the centre at 32767.
  auto axis = [&](int a) {
    // SDL's -32768 to 32767 is shifted to 0 to 65535, so an axis at 0 reads 32768. An axis the
    // device lacks reads as centred and raises no direction event.
    return a < SDL_JoystickNumAxes(j) ? static_cast<uint32_t>(SDL_JoystickGetAxis(j, a) + 32768) : 32767u;
  };
  out->x = axis(0);
  out->y = axis(1);
  out->buttons = 0;
  const int buttons = SDL_JoystickNumButtons(j);
  for (int b = 0; b < buttons && b < 32; ++b)
    if (SDL_JoystickGetButton(j, b)) out->buttons |= 1u << b;
  return true;
}

JoystickQuery Query() { return g_joyQuery ? g_joyQuery : SdlJoystickQuery; }

void Probe() {
  JoystickPosition p;
  // Clears the two presence bits alone; kProbeNeeded is the caller's to clear.
  g_joyPresence &= ~3u;
  for (int id = 0; id < 2; ++id)
    if (Query()(id, &p)) g_joyPresence |= 1u << id;
}

// One dispatch: every listed instance that the dispatch may see, under the cursor when
// `atCursor`.
struct Dispatch {
  IInputEventWorld* world;
  int64_t counter;
  int32_t type, subtype;
  bool atCursor;
};

void Send(IInputEventWorld& world, int32_t type, int32_t subtype, bool atCursor = false) {
  Dispatch dispatch{&world, world.NewDispatch(), type, subtype, atCursor};
  world.ForEachListed(
      type, subtype,
      [](void* user, void* instance) {
        auto& d = *static_cast<Dispatch*>(user);
        IInputEventWorld& w = *d.world;
        // An instance created during this dispatch carries a stamp above its number and is
        // skipped; an equal or lower stamp is served.
        if (w.IsPassedOver(instance) || w.Stamp(instance) > d.counter) return;
        if (d.atCursor && !w.ContainsPoint(instance, g_mouseRoomX, g_mouseRoomY)) return;
        w.Perform(instance, d.type, d.subtype);
      },
      &dispatch);
}

// Tests all instances before firing anything, so no event can alter a later instance's test. Bits
// 0 and 1 of the state hold inside (1) or outside (2), bits 2 and 3 which of them changed. From
// outside to inside, old 2 and now 1 give 1 | 3 << 2 = 13, which matches mask 0x5 for enter. Going
// back gives 2 | 12 = 14, which matches 0xA for leave. Without a move the upper bits are 0 and
// neither fires.
void MouseEnterLeave(IInputEventWorld& world) {
  struct Test {
    IInputEventWorld* world;
    int64_t counter;
  } test{&world, world.NewDispatch()};
  auto visit = [](void* user, void* instance) {
    auto& t = *static_cast<Test*>(user);
    IInputEventWorld& w = *t.world;
    // The test is >= here, unlike in Send: a second visit would find old equal to now and wipe the
    // change bits.
    if (w.IsPassedOver(instance) || w.Stamp(instance) >= t.counter) return;
    w.SetStamp(instance, t.counter);  // an instance listed twice is tested once
    const uint16_t old = w.MouseState(instance);
    const uint16_t now = w.ContainsPoint(instance, g_mouseRoomX, g_mouseRoomY) ? 1 : 2;
    w.SetMouseState(instance, static_cast<uint16_t>(now | (((old & 3u) ^ now) << 2)));
  };
  world.ForEachListed(kEventMouse, 10, visit, &test);
  world.ForEachListed(kEventMouse, 11, visit, &test);
  struct Fire {
    IInputEventWorld* world;
    int64_t counter;
    int32_t subtype;
    uint16_t mask;
  };
  for (Fire fire : {Fire{&world, 0, 10, 0x5}, Fire{&world, 0, 11, 0xA}}) {
    // Taken per subtype, so instances made by enter events miss the enter pass but can be visited
    // in the leave pass.
    fire.counter = world.NewDispatch();
    world.ForEachListed(
        kEventMouse, fire.subtype,
        [](void* user, void* instance) {
          auto& f = *static_cast<Fire*>(user);
          IInputEventWorld& w = *f.world;
          if (w.IsPassedOver(instance) || w.Stamp(instance) > f.counter) return;
          if ((w.MouseState(instance) & f.mask) == f.mask) w.Perform(instance, kEventMouse, f.subtype);
        },
        &fire);
  }
}

// The press frame counts as held too, so a press raises both kinds of event in one frame.
bool Held(int b) { return IO_MouseButtonDown(b, 0) || IO_MouseButtonPressed(b, 0); }

void MousePressed(IInputEventWorld& world) {
  for (int b = 1; b <= 3; ++b) {
    if (!IO_MouseButtonPressed(b, 0)) continue;
    // Button 1 gives 4 under the cursor, then 12 and 53 for every listed instance wherever the
    // cursor is.
    Send(world, kEventMouse, b + 3, true);
    Send(world, kEventMouse, 12);
    Send(world, kEventMouse, b + 52);
  }
}

void MouseHeld(IInputEventWorld& world) {
  bool any = false;
  for (int b = 1; b <= 3; ++b) {
    if (!Held(b)) continue;
    any = true;
    Send(world, kEventMouse, b - 1, true);
    Send(world, kEventMouse, b + 49);
  }
  if (!any) Send(world, kEventMouse, 3, true);
}

}  // namespace

void Joystick_SetQuery(JoystickQuery query) { g_joyQuery = query; }

void Joystick_Reset() {
  g_joyPresence = kProbeNeeded;
  g_joyEventsUsed = -1;
}

void Joystick_Shutdown() {
  for (SDL_Joystick*& j : g_joysticks)
    if (j) {
      SDL_JoystickClose(j);
      j = nullptr;
    }
  // The handles are closed above, before the layer they belong to stops.
  if (g_ownJoystickLayer) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  g_ownJoystickLayer = false;
  Joystick_Reset();
}

void Joystick_Probe() {
  // While the use is not yet counted (-1) nothing happens here; the first HandleJoystickEvents
  // probes anyway.
  if (g_joyEventsUsed == 1) Probe();
}

int32_t HandleMouse_RoomX() { return g_mouseRoomX; }
int32_t HandleMouse_RoomY() { return g_mouseRoomY; }

void DispatchKeyboardEvents(IInputEventWorld& world) {
  const InputState& s = IO_State();
  // A forced press implies a key down, just as a real press does in the loop.
  bool anyDown = s.anyKeyDownForced || s.anyKeyPressedForced;
  bool anyPressed = s.anyKeyPressedForced;
  bool anyReleased = s.anyKeyReleasedForced;
  for (int k = 8; k < kIOKeyCount; ++k) {
    if (s.keyDown[k] || s.keyPressed[k]) {
      Send(world, kEventKeyboard, k);
      anyDown = true;
      if (s.keyPressed[k]) {
        Send(world, kEventKeyPress, k);
        anyPressed = true;
      }
    }
    if (s.keyReleased[k]) {
      Send(world, kEventKeyRelease, k);
      anyReleased = true;
    }
  }
  Send(world, kEventKeyboard, anyDown ? 1 : 0);
  Send(world, kEventKeyPress, anyPressed ? 1 : 0);
  Send(world, kEventKeyRelease, anyReleased ? 1 : 0);
}

void HandleJoystickEvents(IInputEventWorld& world) {
  if (world.JoysticksOff()) return;
  if (g_joyEventsUsed < 0) {
    int32_t count = 0;
    for (int32_t s = 16; s <= 43; ++s)
      if (s != 20 && s != 29 && s != 30 && s != 35) count += world.ListedCount(kEventMouse, s);
    g_joyEventsUsed = count > 0 ? 1 : 0;
  }
  if (g_joyEventsUsed == 0) return;
  if (g_joyPresence & kProbeNeeded) {
    g_joyPresence &= ~kProbeNeeded;
    Probe();
  }
  if ((g_joyPresence & 3u) == 0) return;
  for (int id = 0; id < 2; ++id) {
    if (!(g_joyPresence & (1u << id))) continue;
    JoystickPosition p;
    // A joystick that stops answering is skipped for the frame but keeps its presence bit until
    // the next probe.
    if (!Query()(id, &p)) continue;
    const int32_t base = id == 0 ? 16 : 31;
    // Both limits are exclusive: 20000 and 44000 themselves still count as centred.
    if (p.x < 20000) Send(world, kEventMouse, base);
    if (p.x > 44000) Send(world, kEventMouse, base + 1);
    if (p.y < 20000) Send(world, kEventMouse, base + 2);
    if (p.y > 44000) Send(world, kEventMouse, base + 3);
    for (int n = 1; n <= 8; ++n)
      if (p.buttons & (1u << (n - 1))) Send(world, kEventMouse, base + 4 + n);
  }
}

void HandleMouse(IInputEventWorld& world) {
  if (!world.WindowVisible()) return;
  constexpr uint32_t kProfileHandleMouse = 9;  // the profiler's "HandleMouse" stage
  const ProfilerStageScope section(kProfileHandleMouse);
  world.RunGestures();
  const InputState& s = IO_State();
  // Must come before any dispatch, since the cursor tests read these two globals.
  world.MouseRoomPosition(s.deviceX[0], s.deviceY[0], &g_mouseRoomX, &g_mouseRoomY);
  if (world.OldInputOrder()) {
    MouseHeld(world);
    MousePressed(world);
  } else {
    MousePressed(world);
    MouseHeld(world);
  }
  for (int b = 1; b <= 3; ++b) {
    if (!IO_MouseButtonReleased(b, 0)) continue;
    Send(world, kEventMouse, b + 6, true);
    Send(world, kEventMouse, 13);
    Send(world, kEventMouse, b + 55);
  }
  MouseEnterLeave(world);
  if (IO_WheelUp(0)) Send(world, kEventMouse, 60);
  if (IO_WheelDown(0)) Send(world, kEventMouse, 61);
}
