// Game-pad slots and values.
#include "input/gamepad/Gamepad.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "input/gamepad/GamepadMapping.h"
#include "library/AsyncRequests.h"
#include "script/Console.h"
#include "script/ScriptCall.h"

// Array of GamepadSlotCount pointers; a null entry is an empty slot, so readers check the pointer
// as well as the index.
CGamepad** GamepadSlots = nullptr;
int32_t GamepadSlotCount = 0;

namespace {

// The trailing () zeroes the new array, so added entries start as 0 or null: growing 4 slots to 12
// keeps the first four and leaves eight empty. A count of 0 frees the array and leaves null. For
// the slot table only the pointers move; the pads are neither copied nor deleted.
template <typename T>
void Realloc(T*& array, int32_t oldCount, int32_t newCount) {
  T* fresh = newCount > 0 ? new T[static_cast<size_t>(newCount)]() : nullptr;
  if (array && fresh) std::copy_n(array, std::min(oldCount, newCount), fresh);
  delete[] array;
  array = fresh;
}

template <typename T>
void Zero(T* array, int32_t count) {
  if (array) std::fill_n(array, count, T{});
}

// Gives -1 for a pad that is not in the table.
int32_t SlotOf(const CGamepad* pad) {
  for (int32_t i = 0; i < GamepadSlotCount; ++i)
    if (GamepadSlots[i] == pad) return i;
  return -1;
}

void PostPadEvent(bool discovered, int32_t slot) {
  // Each pair carries either a text or a number: with a null text the number is the value.
  const AsyncMapPair pairs[2] = {{"event_type", 0.0, discovered ? "gamepad discovered" : "gamepad lost"},
                                 {"pad_index", static_cast<double>(slot), nullptr}};
  Async_PostMapEvent(AsyncMap_CreateFromPairs(2, pairs), kGamepadSystemEvent);
}

}  // namespace

// The counts and pointers already have their zero defaults here, so Resize sees a change and
// allocates whatever is not zero.
CGamepad::CGamepad(int32_t buttons, int32_t axes) { Resize(std::max(buttons, 0), std::max(axes, 0), 0); }

CGamepad::~CGamepad() {
  delete[] buttonsPrev;
  delete[] buttonsCur;
  delete[] axesCur;
  delete[] axesPrev;
  delete[] hatsCur;
  delete[] hatsPrev;
  delete[] guid;
  DropOwnedMapping();
  for (int32_t i = 0; i < optionCount; ++i) {
    delete[] options[i].name;
    RValue_Destroy(&options[i].value);
  }
  delete[] options;
}

// An event is posted only when the state changes, so polling a lost pad again and again reports it
// once. The pad should already be in the table when this is called, since its slot is looked up
// for the event's pad_index.
void CGamepad::SetConnected(bool on) {
  if (on != connected) {
    connected = on;
    PostPadEvent(on, SlotOf(this));
  }
  if (on) return;
  // Also on every failed poll, so a lost pad never shows stale values.
  Zero(buttonsCur, buttonCount);
  Zero(buttonsPrev, buttonCount);
  Zero(axesCur, axisCount);
  Zero(axesPrev, axisCount);
  Zero(hatsCur, hatCount);
  Zero(hatsPrev, hatCount);
  // The options keep their names, so FindOption still finds them; only the values go back to
  // undefined.
  for (int32_t i = 0; i < optionCount; ++i) {
    RValue_Destroy(&options[i].value);
    RValue_SetUndefined(&options[i].value);
    options[i].changed = false;
  }
}

void CGamepad::SetDescription(const char* text) {
  if (!text || std::strcmp(text, description) == 0) return;
  // Cuts a longer text to 511 characters plus the terminator.
  std::snprintf(description, sizeof description, "%s", text);
}

// A mapping is either borrowed from the database or parsed by TestMapping and owned by the pad.
// Only the owned kind is deleted, but the pointer is cleared in both cases.
void CGamepad::DropOwnedMapping() {
  if (ownsMapping) delete mapping;
  ownsMapping = false;
  mapping = nullptr;
}

void CGamepad::SetGUID(const uint8_t bytes[16]) {
  DropOwnedMapping();
  delete[] guid;
  guid = new char[33];
  // Sixteen bytes make 32 hex digits. Each step writes two digits and a terminator that the next
  // step overwrites, so the last one lands in guid[32].
  for (int i = 0; i < 16; ++i) std::snprintf(guid + 2 * i, 3, "%02x", bytes[i]);
  // The result is borrowed from the database, so ownsMapping stays false and the database must
  // outlive the pad's use of it.
  mapping = FindGamepadMapping(bytes);
  if (!mapping) {
    // The joystick layer puts the driver's version in bytes 12 and 13; the built-in rows leave
    // it out, so any version of a known pad finds its row.
    uint8_t versionless[16];
    std::memcpy(versionless, bytes, sizeof versionless);
    std::memset(versionless + 12, 0, 4);
    mapping = FindGamepadMapping(versionless);
  }
  if (!mapping) OutputConsole_Printf("No gamepad mapping found for GUID %s\n", guid);
}

void CGamepad::Resize(int32_t buttons, int32_t axes) { Resize(buttons, axes, hatCount); }

// The current and previous arrays of a kind always get the same length, which SetValues and the
// reads rely on. A count is updated after both reallocations, because they need the old one to
// know how much to copy.
void CGamepad::Resize(int32_t buttons, int32_t axes, int32_t hats) {
  buttons = std::max(buttons, 0);
  axes = std::max(axes, 0);
  hats = std::max(hats, 0);
  if (buttons != buttonCount) {
    Realloc(buttonsCur, buttonCount, buttons);
    Realloc(buttonsPrev, buttonCount, buttons);
    buttonCount = buttons;
  }
  if (axes != axisCount) {
    Realloc(axesCur, axisCount, axes);
    Realloc(axesPrev, axisCount, axes);
    axisCount = axes;
  }
  if (hats != hatCount) {
    Realloc(hatsCur, hatCount, hats);
    Realloc(hatsPrev, hatCount, hats);
    hatCount = hats;
  }
}

// Moves the current values to the previous ones before storing new ones, so it should run once per
// frame: a second call with the same values would make a fresh press look held. A null array
// leaves the current values as they are; a given one must hold at least as many values as the pad
// has.
void CGamepad::SetValues(const float* buttons, const float* axes) {
  std::copy_n(buttonsCur, buttonCount, buttonsPrev);
  std::copy_n(axesCur, axisCount, axesPrev);
  std::copy_n(hatsCur, hatCount, hatsPrev);
  if (buttons) std::copy_n(buttons, buttonCount, buttonsCur);
  if (axes) std::copy_n(axes, axisCount, axesCur);
}

void CGamepad::SetValues(const float* buttons, const float* axes, const int32_t* hats) {
  // This call also saves the hats as previous, so it must come before the new hats are stored.
  SetValues(buttons, axes);
  if (hats) std::copy_n(hats, hatCount, hatsCur);
}

float CGamepad::GetAxisValue(int32_t code) const {
  if (code < 0) return 0.0f;
  // With bit 12 set, this read takes a button in place of an axis and applies no dead zone.
  if (code & kGamepadAxisAsButton) {
    const int32_t index = code & ~kGamepadAxisAsButton;
    return index < buttonCount ? buttonsCur[index] : 0.0f;
  }
  const float sign = (code & kGamepadNegate) ? -1.0f : 1.0f;
  const int32_t index = code & ~kGamepadNegate;
  if (index >= axisCount) return 0.0f;
  const float v = axesCur[index];
  const float d = axisDeadzone;
  float result = v;
  // What lies outside the dead zone is stretched back to the full range: with a dead zone of 0.2,
  // -0.6 becomes -(0.6 - 0.2) / 0.8 = -0.5, and 1 stays 1. A dead zone of 1 or more is handled
  // before the division, which would otherwise divide by zero at 1.
  if (d > 0.0f) {
    const float a = std::fabs(v);
    if (d > a)
      result = 0.0f;
    else if (d >= 1.0f)
      result = v >= 0.0f ? 1.0f : -1.0f;
    else
      result = (v >= 0.0f ? 1.0f : -1.0f) * (a - d) / (1.0f - d);
  }
  return result * sign;
}

// Shared by all button reads. Both outputs are zeroed first, so they are defined even when it
// returns false. A plain code is a button index; with bit 12 the rest names an axis, and this and
// last frame's axis values are converted the same way so edges work on sticks too.
bool CGamepad::ButtonPair(int32_t code, float* cur, float* prev) const {
  *cur = *prev = 0.0f;
  if (code < 0) return false;
  if (!(code & kGamepadAxisAsButton)) {
    if (code >= buttonCount) return false;
    *cur = buttonsCur[code];
    *prev = buttonsPrev[code];
    return true;
  }
  int32_t index = code & ~(kGamepadAxisAsButton | 16384);
  // Bit 13 selects the negative half, returned as a positive size: with a dead zone of 0.2, -0.7
  // reads 0.7 and -0.1 reads 0.
  const bool negative = (index & kGamepadNegativeHalf) != 0;
  index &= ~kGamepadNegativeHalf;
  if (index >= axisCount) return false;
  const float d = axisDeadzone;
  auto asButton = [&](float v) {
    if (negative) return v < -d ? std::fabs(v) : 0.0f;
    return v > -d ? v : 0.0f;
  };
  *cur = asButton(axesCur[index]);
  *prev = asButton(axesPrev[index]);
  return true;
}

bool CGamepad::ButtonCheck(int32_t code) const {
  float cur, prev;
  return ButtonPair(code, &cur, &prev) && cur >= buttonThreshold;
}

// True only in the frame that crosses the threshold: at 0.5, a change from 0.3 to 0.5 is a press,
// while 0.5 to 0.9 is not.
bool CGamepad::ButtonCheckPressed(int32_t code) const {
  float cur, prev;
  return ButtonPair(code, &cur, &prev) && cur >= buttonThreshold && prev < buttonThreshold;
}

bool CGamepad::ButtonCheckReleased(int32_t code) const {
  float cur, prev;
  return ButtonPair(code, &cur, &prev) && cur < buttonThreshold && prev >= buttonThreshold;
}

float CGamepad::GetButtonValue(int32_t code) const {
  float cur, prev;
  return ButtonPair(code, &cur, &prev) ? cur : 0.0f;
}

int32_t CGamepad::GetHatValue(int32_t index) const { return index >= 0 && index < hatCount ? hatsCur[index] : 0; }

char* CGamepad::GetMappingString() const { return mapping ? mapping->ToString() : nullptr; }

// The pad owns the parsed mapping. The old one is dropped first, so a null or unparsable text
// leaves the pad without a mapping.
void CGamepad::TestMapping(const char* text) {
  DropOwnedMapping();
  GamepadMapping* parsed = text ? ParseGamepadMapping(text) : nullptr;
  mapping = parsed;
  ownsMapping = parsed != nullptr;
}

void CGamepad::RemoveMapping() { DropOwnedMapping(); }

// Names match without regard to case. The pointer leads into the pad's own options array.
GamepadOption* CGamepad::FindOption(const char* name) {
  if (!name) return nullptr;
  for (int32_t i = 0; i < optionCount; ++i)
    if (strcasecmp(options[i].name, name) == 0) return &options[i];
  return nullptr;
}

bool CGamepad::SetOption(const char* name, const RValue& value) {
  GamepadOption* option = FindOption(name);
  if (!option) return false;
  RValue_Copy(&option->value, &value);
  // Set even when the new value equals the old one.
  option->changed = true;
  return true;
}

void CGamepad::SetVibration(float left, float right) {
  // NaN is turned into 0 first, because clamp's comparisons are all false for it and would let it
  // through.
  vibrationLeft = std::clamp(std::isnan(left) ? 0.0f : left, 0.0f, 1.0f);
  vibrationRight = std::clamp(std::isnan(right) ? 0.0f : right, 0.0f, 1.0f);
}

void Gamepad_SetSlotCount(int32_t n) {
  DebugConsolePrintf("Attempting to set gamepadcount to %d\n", n);
  n = std::max(n, 0);
  if (n == GamepadSlotCount) return;
  Realloc(GamepadSlots, GamepadSlotCount, n);
  GamepadSlotCount = n;
}

CGamepad* Gamepad_Slot(int32_t slot) {
  return slot >= 0 && slot < GamepadSlotCount ? GamepadSlots[slot] : nullptr;
}

void Gamepad_AnnounceConnected() {
  for (int32_t i = 0; i < GamepadSlotCount; ++i)
    if (GamepadSlots[i] && GamepadSlots[i]->IsConnected()) PostPadEvent(true, i);
}
