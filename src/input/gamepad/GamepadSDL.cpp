// The game-pad back ends over SDL: game controllers in slots 0 to 3 (read through SDL's own
// controller layout), every other joystick raw in slots 4 and up, turned into the standard
// layout by our mappings.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "input/gamepad/Gamepad.h"
#include "input/gamepad/GamepadMapping.h"
#include "input/IO.h"
#include "os/HostWindow.h"
#include "script/Console.h"
#include "script/ScriptCall.h"

namespace {

constexpr int32_t kControllerSlots = 4;
// One pad and one slot for each: with raw reading on, these take slots 4 to 11.
constexpr int32_t kRawPads = 8;
constexpr int32_t kControllerButtons = 16, kControllerAxes = 4;
// Starting sizes only. RawPoll resizes a pad to its device or to the mapped layout before storing
// values.
constexpr int32_t kRawPadButtons = 128, kRawPadAxes = 40;
// What the raw read takes of a device at most; more is never read.
constexpr int32_t kRawLimit = 256;

// The slot owns its open handle. A null controller means the slot is empty, and the id counts only
// while the controller is set.
struct ControllerSlot {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID id = -1;
};

// Owns the open joystick but borrows the pad. A copy shares both pointers, so whoever copies an
// entry must clear them in the one left behind, or the joystick gets closed while still in use.
struct RawDevice {
  SDL_Joystick* joystick = nullptr;
  SDL_JoystickID id = -1;
  uint8_t guid[16] = {};
  std::string name;
  CGamepad* pad = nullptr;
};

struct BackEnd {
  bool loaded = false;
  bool warned = false;
  bool ownSubsystem = false;
  bool noRaw = false;
  // True lets the controller slots work. False leaves them empty, and RawCandidate still keeps
  // game controllers out of the raw list.
  bool gated = true;
  bool initialised = false;
  ControllerSlot controllers[kControllerSlots];
  // Both pad arrays only borrow: GamepadSlots points at the same objects, and Gamepad_Shutdown
  // deletes them through it.
  CGamepad* controllerPads[kControllerSlots] = {};
  CGamepad* rawPads[kRawPads] = {};
  std::vector<CGamepad*> freePads;  // top at the back
  std::vector<RawDevice> raw;
  std::vector<SDL_JoystickID> seen;  // the device list at the last change
};
BackEnd g;

bool ControllersOn() { return g.loaded && g.gated; }

bool WindowActive() {
  HostWindow* window = IO_GetWindow();
  // With no window the program counts as active, so pads are still polled.
  return !window || HostWindow_IsActive(window);
}

const char* ControllerDescription(SDL_JoystickType type) {
  switch (type) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return "XInput STANDARD GAMEPAD";
    case SDL_JOYSTICK_TYPE_WHEEL: return "XInput WHEEL";
    case SDL_JOYSTICK_TYPE_ARCADE_STICK: return "XInput ARCADE STICK";
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK: return "XInput FLIGHT STICK";
    case SDL_JOYSTICK_TYPE_DANCE_PAD: return "XInput DANCE PAD";
    case SDL_JOYSTICK_TYPE_GUITAR: return "XInput GUITAR";
    case SDL_JOYSTICK_TYPE_DRUM_KIT: return "XInput DRUM KIT";
    case SDL_JOYSTICK_TYPE_ARCADE_PAD: return "XInput ARCADE PAD";
    default: return "XInput device";
  }
}

bool InControllerSlot(SDL_JoystickID id) {
  for (const ControllerSlot& s : g.controllers)
    if (s.controller && s.id == id) return true;
  return false;
}

// The result points into g.raw and holds only until that vector changes.
RawDevice* FindRaw(SDL_JoystickID id) {
  for (RawDevice& d : g.raw)
    if (d.id == id) return &d;
  return nullptr;
}

// Each side has its own divisor so that both ends are reached exactly: -32768 gives -1 and 32767
// gives 1.
float AxisFraction(Sint16 v) { return v < 0 ? v / 32768.0f : v / 32767.0f; }

void CloseController(ControllerSlot& s) {
  if (s.controller) SDL_GameControllerClose(s.controller);
  s = ControllerSlot{};
}

// Newly attached game controllers take free user indices; departed ones leave theirs.
void ClaimControllers() {
  // Departures come first so that a freed slot can be filled in the same pass. The pad must be
  // disconnected here: XInput_CheckDevices skips connected pads, so a newcomer would otherwise
  // keep the old description.
  for (int32_t u = 0; u < kControllerSlots; ++u) {
    ControllerSlot& s = g.controllers[u];
    if (!s.controller || SDL_GameControllerGetAttached(s.controller)) continue;
    CloseController(s);
    if (g.controllerPads[u]->IsConnected()) g.controllerPads[u]->SetDescription("");
    g.controllerPads[u]->SetConnected(false);
  }
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (!SDL_IsGameController(i)) continue;
    // A device index can shift when another joystick is unplugged; the instance id stays with the
    // device while it is attached, so the slots remember that.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (InControllerSlot(id)) continue;
    for (int32_t u = 0; u < kControllerSlots; ++u) {
      ControllerSlot& s = g.controllers[u];
      if (s.controller) continue;
      s.controller = SDL_GameControllerOpen(i);
      if (s.controller) s.id = id;
      // Stops at the first empty slot even if the open failed. The slot then stays empty, and the
      // device gets another try at the next device change.
      break;
    }
  }
}

void XInput_CheckDevices() {
  if (!ControllersOn()) return;
  ClaimControllers();
  for (int32_t u = 0; u < kControllerSlots; ++u) {
    CGamepad* pad = g.controllerPads[u];
    ControllerSlot& s = g.controllers[u];
    if (!s.controller) {
      if (pad->IsConnected()) pad->SetDescription("");
      pad->SetConnected(false);
      continue;
    }
    if (pad->IsConnected()) continue;
    pad->SetConnected(true);
    pad->SetDescription(ControllerDescription(SDL_JoystickGetType(SDL_GameControllerGetJoystick(s.controller))));
  }
}

// The caller must have checked that freePads is not empty. The GUID goes in first because the
// pad's mapping depends on it; a device without a mapping is described by its own name.
void BindRawPad(RawDevice& d) {
  d.pad = g.freePads.back();
  g.freePads.pop_back();
  d.pad->SetGUID(d.guid);
  const GamepadMapping* m = d.pad->GetMapping();
  d.pad->SetDescription(m && m->name ? m->name : d.name.c_str());
}

// A joystick the raw back end should read: not one a controller slot holds or can hold.
bool RawCandidate(int index, int32_t freeControllerSlots) {
  if (InControllerSlot(SDL_JoystickGetDeviceInstanceID(index))) return false;
  // With controllers on and all four slots full, a fifth controller is read raw. While a slot is
  // free, or with controllers off, it is left out.
  if (SDL_IsGameController(index) && (!ControllersOn() || freeControllerSlots > 0)) return false;
  return true;
}

// Builds the new list from the current devices, then releases what was not carried over. The
// controller slots must be settled first, since they decide which joysticks are left for raw
// reading.
void RawDeviceChange() {
  int32_t freeControllerSlots = 0;
  for (const ControllerSlot& s : g.controllers) freeControllerSlots += s.controller ? 0 : 1;
  std::vector<RawDevice> fresh;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (!RawCandidate(i, freeControllerSlots)) continue;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (RawDevice* old = FindRaw(id)) {
      // A known device keeps its joystick and pad, so it also keeps its slot number. Clearing the
      // old entry tells the loop below to pass it by.
      fresh.push_back(*old);
      old->joystick = nullptr;
      old->pad = nullptr;
      continue;
    }
    // A device beyond the eighth gets no pad and is never read.
    if (g.freePads.empty()) continue;
    RawDevice d;
    d.joystick = SDL_JoystickOpen(i);
    if (!d.joystick) continue;
    d.id = id;
    const SDL_JoystickGUID guid = SDL_JoystickGetGUID(d.joystick);
    std::memcpy(d.guid, guid.data, sizeof d.guid);
    // Bytes 2 and 3 hold a checksum of the name; mapping rows keep them zero.
    d.guid[2] = d.guid[3] = 0;
    const char* name = SDL_JoystickName(d.joystick);
    d.name = name ? name : "";
    BindRawPad(d);
    fresh.push_back(std::move(d));
  }
  // What still holds a pointer was unplugged or has moved to a controller slot. SDL counts the
  // opens of a joystick, so closing the raw handle does not disturb a controller opened on the
  // same device.
  for (RawDevice& old : g.raw) {
    if (!old.joystick && !old.pad) continue;
    if (old.pad) {
      old.pad->SetConnected(false);
      old.pad->SetDescription("");
      g.freePads.push_back(old.pad);
    }
    if (old.joystick) SDL_JoystickClose(old.joystick);
  }
  g.raw = std::move(fresh);
}

// Puts the standard inputs first and then the device's controls that no entry binds, in device
// order. A pad with 12 buttons, 10 of them bound, ends up with 17 + 2 = 19 buttons. Hats feed the
// mapping but are not passed on themselves.
void ApplyMapping(CGamepad* pad, const float* axes, int32_t axisCount, const float* buttons, int32_t buttonCount,
                  const int32_t* hats, int32_t hatCount) {
  const GamepadMapping* m = pad->GetMapping();
  uint8_t boundButtons[kRawLimit], boundAxes[kRawLimit];
  MarkMappedButtons(m, boundButtons, buttonCount);
  MarkMappedAxes(m, boundAxes, axisCount);
  // Room for the worst case, in which nothing is bound: 16 inputs from A to D-pad right plus back,
  // then every raw button. This relies on the counts staying within kRawLimit.
  float outButtons[17 + kRawLimit];
  float outAxes[4 + kRawLimit];
  int32_t nb = 0, na = 0;
  for (int32_t i = 0; i <= kMapDpRight; ++i)
    outButtons[nb++] = getMappedPadValueForMappingInput(m, i, axes, axisCount, buttons, buttonCount, hats, hatCount);
  // kMapBack is the last entry of the enum, behind the stick axes, so the loop misses it. Back
  // therefore becomes button 16, and unbound buttons start at 17.
  outButtons[nb++] = getMappedPadValueForMappingInput(m, kMapBack, axes, axisCount, buttons, buttonCount, hats, hatCount);
  for (int32_t i = 0; i < buttonCount; ++i)
    if (!boundButtons[i]) outButtons[nb++] = buttons[i];
  for (int32_t input : {kMapLeftX, kMapLeftY, kMapRightX, kMapRightY})
    outAxes[na++] = getMappedPadValueForMappingInput(m, input, axes, axisCount, buttons, buttonCount, hats, hatCount);
  for (int32_t i = 0; i < axisCount; ++i)
    if (!boundAxes[i]) outAxes[na++] = axes[i];
  // SetValues gets bare pointers without counts, so the pad must have its new size first.
  pad->Resize(nb, na);
  pad->SetValues(outButtons, outAxes);
}

void RawPoll() {
  for (RawDevice& d : g.raw) {
    if (!d.pad || !d.joystick) continue;
    // Only marks the pad as disconnected. The entry keeps its pad and handle until RawDeviceChange
    // finds the device gone from SDL's list.
    if (!SDL_JoystickGetAttached(d.joystick)) {
      d.pad->SetConnected(false);
      DebugConsolePrintf("Lost device -> %s - %08x\n", d.name.c_str(), 0u);
      continue;
    }
    // SDL reports a failed count as a negative number, which becomes 0 here. The upper limit keeps
    // the loops below within their arrays.
    const int32_t nb = std::clamp(SDL_JoystickNumButtons(d.joystick), 0, kRawLimit);
    const int32_t na = std::clamp(SDL_JoystickNumAxes(d.joystick), 0, kRawLimit);
    const int32_t nh = std::clamp(SDL_JoystickNumHats(d.joystick), 0, kRawLimit);
    float buttons[kRawLimit], axes[kRawLimit];
    int32_t hats[kRawLimit];
    for (int32_t i = 0; i < nb; ++i) buttons[i] = SDL_JoystickGetButton(d.joystick, i) ? 1.0f : 0.0f;
    for (int32_t i = 0; i < na; ++i) axes[i] = AxisFraction(SDL_JoystickGetAxis(d.joystick, i));
    // SDL's hat bits are ours: 1 up, 2 right, 4 down, 8 left.
    for (int32_t i = 0; i < nh; ++i) hats[i] = SDL_JoystickGetHat(d.joystick, i) & 15;
    if (d.pad->GetMapping()) {
      ApplyMapping(d.pad, axes, na, buttons, nb, hats, nh);
    } else {
      d.pad->Resize(nb, na, nh);
      d.pad->SetValues(buttons, axes, hats);
    }
    d.pad->SetConnected(true);
  }
}

void ControllerPoll() {
  // The order is this back end's button layout, and the table in Gamepad_TranslateButtonCode
  // points into it, so the two must change together. Places 10 and 11 have no SDL button and are
  // filled from the triggers.
  static constexpr SDL_GameControllerButton kButtons[kControllerButtons] = {
      SDL_CONTROLLER_BUTTON_DPAD_UP,    SDL_CONTROLLER_BUTTON_DPAD_DOWN,    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
      SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_START,        SDL_CONTROLLER_BUTTON_BACK,
      SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK,   SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
      SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_INVALID,   SDL_CONTROLLER_BUTTON_INVALID,
      SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,            SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y};
  for (int32_t u = 0; u < kControllerSlots; ++u) {
    CGamepad* pad = g.controllerPads[u];
    ControllerSlot& s = g.controllers[u];
    if (!pad->IsConnected()) continue;
    // Closing the controller empties the slot, so ClaimControllers can give it to another device
    // later.
    if (!s.controller || !SDL_GameControllerGetAttached(s.controller)) {
      pad->SetDescription("");
      pad->SetConnected(false);
      CloseController(s);
      continue;
    }
    float buttons[kControllerButtons];
    for (int32_t i = 0; i < kControllerButtons; ++i)
      buttons[i] = kButtons[i] != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(s.controller, kButtons[i]);
    // Triggers as the byte of the classic pads: 0 to 255/256.
    auto trigger = [&](SDL_GameControllerAxis a) {
      // Whole steps as in a byte: 32767 gives 255 / 256, about 0.996, and 16384 gives 127 / 256.
      // Negative readings count as released.
      const int v = std::max<int>(SDL_GameControllerGetAxis(s.controller, a), 0);
      return static_cast<float>(v * 255 / 32767) / 256.0f;
    };
    buttons[10] = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    buttons[11] = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    // Sticks with y positive upwards.
    auto axis = [&](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(s.controller, a) / 32768.0f; };
    const float axes[kControllerAxes] = {axis(SDL_CONTROLLER_AXIS_LEFTX), std::min(-axis(SDL_CONTROLLER_AXIS_LEFTY), 1.0f),
                                         axis(SDL_CONTROLLER_AXIS_RIGHTX),
                                         std::min(-axis(SDL_CONTROLLER_AXIS_RIGHTY), 1.0f)};
    pad->SetValues(buttons, axes);
    // The strength runs out after 250 ms and is renewed by each poll, so a motor stops by itself
    // soon after polling ends, for instance behind another window. A strength of 0.5 is sent as
    // 32767.
    SDL_GameControllerRumble(s.controller, static_cast<Uint16>(pad->VibrationLeft() * 65535.0f),
                             static_cast<Uint16>(pad->VibrationRight() * 65535.0f), 250);
  }
}

std::vector<SDL_JoystickID> CurrentDevices() {
  std::vector<SDL_JoystickID> ids;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) ids.push_back(SDL_JoystickGetDeviceInstanceID(i));
  return ids;
}

}  // namespace

// Can be called again at no cost once it has succeeded; after a failure, the next call tries
// again.
bool XInput_Load() {
  if (g.loaded) return true;
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
    g.ownSubsystem = true;
  }
  // Pads are polled every frame; their events would only pile up in the window's queue.
  SDL_JoystickEventState(SDL_IGNORE);
  SDL_GameControllerEventState(SDL_IGNORE);
  g.loaded = true;
  return true;
}

bool XInput_IsLoaded() { return g.loaded; }

void XInput_WarnMissing() {
  if (g.loaded || g.warned) return;
  g.warned = true;
  OutputConsole_Printf("!!!!! %s not found. Gamepad support disabled\n", "SDL game controller support");
}

// A second call shuts the first set down, so pads from before it must not be kept. Without SDL
// support the pads and slots still exist but stay disconnected.
void Gamepad_Init(bool noRawJoysticks, bool controllersGated) {
  if (g.initialised) Gamepad_Shutdown();
  XInput_Load();
  g.noRaw = noRawJoysticks;
  g.gated = controllersGated;
  g.initialised = true;
  for (CGamepad*& pad : g.controllerPads) pad = new CGamepad(kControllerButtons, kControllerAxes);
  const int32_t n = g.noRaw ? 0 : kRawPads;
  for (int32_t i = 0; i < n; ++i) g.rawPads[i] = new CGamepad(kRawPadButtons, kRawPadAxes);
  // Pushed in reverse because pads are taken from the back: the first raw device gets rawPads[0],
  // which is slot 4.
  for (int32_t i = n - 1; i >= 0; --i) g.freePads.push_back(g.rawPads[i]);
  Gamepad_SetSlotCount(n + kControllerSlots);
  for (int32_t u = 0; u < kControllerSlots; ++u) GamepadSlots[u] = g.controllerPads[u];
  for (int32_t i = 0; i < n; ++i) GamepadSlots[kControllerSlots + i] = g.rawPads[i];
  if (g.loaded) SDL_JoystickUpdate();
  // Remembering the list now keeps the first Gamepad_Update from treating the same devices as a
  // change.
  g.seen = g.loaded ? CurrentDevices() : std::vector<SDL_JoystickID>{};
  XInput_CheckDevices();
  if (!g.noRaw && g.loaded) RawDeviceChange();
}

void Gamepad_OnDeviceChange() {
  if (!g.initialised) return;
  XInput_CheckDevices();
  if (!g.noRaw && g.loaded) RawDeviceChange();
}

void Gamepad_Update() {
  if (!g.initialised || !g.loaded) return;
  // With joystick events ignored, SDL does not refresh the devices by itself, so both the device
  // list and the values depend on this call.
  SDL_JoystickUpdate();
  std::vector<SDL_JoystickID> now = CurrentDevices();
  // A device plugged in again gets a new instance id, so the lists differ even when the count is
  // the same. This runs before the window check, so changes are followed in the background too.
  if (now != g.seen) {
    g.seen = std::move(now);
    Gamepad_OnDeviceChange();
  }
  // Behind another window every pad keeps the values it had.
  if (!WindowActive()) return;
  if (!g.noRaw) RawPoll();
  if (ControllersOn()) ControllerPoll();
}

// Deleting through GamepadSlots covers both kinds of pad; the other pointers to them are only
// cleared. g.loaded stays set, so a later Gamepad_Init goes on with the same SDL subsystem.
void Gamepad_Shutdown() {
  for (int32_t i = 0; i < GamepadSlotCount; ++i) {
    delete GamepadSlots[i];
    GamepadSlots[i] = nullptr;
  }
  Gamepad_SetSlotCount(0);
  for (ControllerSlot& s : g.controllers) CloseController(s);
  for (RawDevice& d : g.raw)
    if (d.joystick) SDL_JoystickClose(d.joystick);
  g.raw.clear();
  g.freePads.clear();
  g.seen.clear();
  std::fill(std::begin(g.controllerPads), std::end(g.controllerPads), nullptr);
  std::fill(std::begin(g.rawPads), std::end(g.rawPads), nullptr);
  g.initialised = false;
}

// Codes below 32768 are already button indices. From 32769 on, sixteen codes name buttons: in a
// controller slot 32769 becomes 12, where ControllerPoll stores A, and in another slot it becomes
// 0. A code outside the sixteen gives 0 in a controller slot and is returned unchanged elsewhere.
int32_t Gamepad_TranslateButtonCode(int32_t slot, int32_t code) {
  if (code < 32768) return code;
  static constexpr int32_t kControllerCodes[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
  const int32_t k = code - 32769;
  if (slot >= 0 && slot < kControllerSlots) return k >= 0 && k < 16 ? kControllerCodes[k] : 0;
  return k >= 0 && k < 16 ? k : code;
}

// The four axis codes start at 32785, right after the sixteen button codes. In controller slots
// both y axes carry kGamepadNegate, because ControllerPoll stores y with its sign turned: 32786
// gives kGamepadNegate | 1 there and plain 1 in a raw slot.
int32_t Gamepad_TranslateAxisCode(int32_t slot, int32_t code) {
  if (code < 32768) return code;
  const int32_t k = code - 32785;
  if (slot >= 0 && slot < kControllerSlots) {
    static constexpr int32_t kControllerAxisCodes[4] = {0, kGamepadNegate | 1, 2, kGamepadNegate | 3};
    return k >= 0 && k < 4 ? kControllerAxisCodes[k] : 0;
  }
  return k >= 0 && k < 4 ? k : code;
}
