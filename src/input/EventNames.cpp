/*
 * Turns the numbers of mouse, other and asynchronous events into text. EventNames_MouseOrOther
 * picks a lookup by type and puts a prefix before the name it gets back. Fixed names are string
 * literals, while names with a number in them are built in static buffers, so a caller must use or
 * copy a result before asking for another, and calls from two threads would overwrite each other.
 */
#include "input/EventNames.h"

#include <cstdio>

namespace {
char g_buffer[512];
// Kept apart from g_buffer, because a numbered name is itself an argument when g_buffer is
// written, and snprintf must not read from the buffer it fills.
char g_numbered[64];

const char* Numbered(const char* prefix, int32_t n) {
  std::snprintf(g_numbered, sizeof g_numbered, "%s%d", prefix, n);
  return g_numbered;
}
}  // namespace

const char* GetMouseEventName(int32_t s) {
  static const char* const kNames[] = {
      "Left Button",     "Right Button",   "Middle Button",   "No Button",   "Left Pressed", "Right Pressed",
      "Middle Pressed",  "Left Released",  "Right Released",  "Middle Released", "Mouse Enter", "Mouse Leave",
  };
  static const char* const kJoystick[] = {"Left", "Right", "Up", "Down"};
  static const char* const kGlobal[] = {
      "Glob Left Button",   "Glob Right Button",   "Glob Middle Button",   "Glob Left Pressed",   "Glob Right Pressed",
      "Glob Middle Pressed", "Glob Left Released", "Glob Right Released", "Glob Middle Released",
  };
  static char joystick[32];
  if (s >= 0 && s <= 11) return kNames[s];
  // Each joystick's directions start at its own base, 16 for the first and 31 for the second. So
  // 33 is 2 above its base and gives "Joystick 2 Up".
  if ((s >= 16 && s <= 19) || (s >= 31 && s <= 34)) {
    std::snprintf(joystick, sizeof joystick, "Joystick %d %s", s < 31 ? 1 : 2, kJoystick[(s < 31 ? s - 16 : s - 31)]);
    return joystick;
  }
  // Buttons count from 1, so the number subtracted is one below the first subtype: 38 - 35 = 3
  // gives "Joystick 2 Button 3".
  if ((s >= 21 && s <= 28) || (s >= 36 && s <= 43)) {
    std::snprintf(joystick, sizeof joystick, "Joystick %d Button %d", s < 36 ? 1 : 2, s < 36 ? s - 20 : s - 35);
    return joystick;
  }
  if (s >= 50 && s <= 58) return kGlobal[s - 50];
  if (s == 60) return "Mouse Wheel Up";
  if (s == 61) return "Mouse Wheel Down";
  return "<unknown>";
}

const char* GetOtherEventName(int32_t s) {
  static const char* const kNames[] = {
      "Outside Room", "Intersect Boundary", "Game Start",    "Game End",    "Room Start",
      "Room End",     "No More Lives",      "Animation End", "End Of Path", "No More Health",
  };
  if (s >= 0 && s <= 9) return kNames[s];
  if (s >= 10 && s <= 25) return Numbered("User Defined ", s - 10);
  if (s == 30) return "Close Button";
  if (s >= 40 && s <= 47) return Numbered("Outside View ", s - 40);
  if (s >= 50 && s <= 57) return Numbered("Boundary View ", s - 50);
  if (s == 58) return "Animation Update";
  return "<unknown>";
}

const char* GetAsyncEventName(int32_t s) {
  switch (s) {
    case 60: return "Image Loaded";
    case 61: return "Sound Loaded";
    case 62: return "HTTP";
    case 63: return "Dialog";
    case 67: return "Cloud";
    case 68: return "Networking";
    case 69: return "Steam";
    case 70: return "Social";
    case 71: return "Push";
    case 72: return "Save-Load";
    case 73: return "Audio Recording";
    case 74: return "Audio Playback";
    case 75: return "System Event";
    case 80: return "Audio Playback Ended";
    default: return "<unknown>";
  }
}

const char* EventNames_MouseOrOther(int32_t type, int32_t subtype) {
  if (type == 6) {
    std::snprintf(g_buffer, sizeof g_buffer, "%s%s", "Mouse Event for ", GetMouseEventName(subtype));
  } else if (type == 7) {
    // Asynchronous events share type 7 with the other events and are told apart by subtype alone,
    // from 60 up.
    if (subtype >= 60) std::snprintf(g_buffer, sizeof g_buffer, "Async Event: %s", GetAsyncEventName(subtype));
    else std::snprintf(g_buffer, sizeof g_buffer, "%s%s", "Other Event: ", GetOtherEventName(subtype));
  } else {
    return nullptr;
  }
  return g_buffer;
}
