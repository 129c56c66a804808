#pragma once
// Game-pad mappings: the text form (one device per line, keyed by GUID), the database of
// known devices and the read of one standard input through a mapping.
#include <cstdint>

constexpr int32_t kMappingEntryCount = 29;
// Standard inputs by index (the key names of the mapping text).
enum GamepadStandardInput : int32_t {
  kMapA = 0, kMapB, kMapX, kMapY, kMapLeftShoulder, kMapRightShoulder, kMapLeftTrigger, kMapRightTrigger,
  kMapGuide, kMapStart, kMapLeftStick, kMapRightStick, kMapDpUp, kMapDpDown, kMapDpLeft, kMapDpRight,
  kMapLeftX, kMapLeftXPos, kMapLeftXNeg, kMapLeftY, kMapLeftYPos, kMapLeftYNeg,
  kMapRightX, kMapRightXPos, kMapRightXNeg, kMapRightY, kMapRightYPos, kMapRightYNeg, kMapBack
};

constexpr int32_t kPlatformWindows = 0, kPlatformMac = 1, kPlatformAndroid = 4, kPlatformLinux = 6;
// Ours: rows for other platforms are kept but never found.
constexpr int32_t kRunningPlatform = kPlatformLinux;

struct MappingEntry {
  int32_t type = 0;  // 0 unbound, 1 axis, 2 button, 3 hat
  int32_t index = -1;
  int32_t hatMask = -1;
  int32_t flags = 0;  // 1 "+" half, 2 "-" half, 4 inverted
};

struct GamepadMapping {
  GamepadMapping* next = nullptr;
  char* guid = nullptr;
  char* name = nullptr;
  int32_t platform = kRunningPlatform;
  bool inDatabase = false;
  MappingEntry entries[kMappingEntryCount];

  GamepadMapping() = default;
  GamepadMapping(const GamepadMapping&) = delete;
  GamepadMapping& operator=(const GamepadMapping&) = delete;
  ~GamepadMapping();
  // A new text (delete[] it).
  char* ToString() const;
};

// Adds every line with a GUID and a name; the number added.
int32_t ParseGamepadMappings(const char* buffer, int64_t length);
// One line; a new record outside the database, or null.
GamepadMapping* ParseGamepadMapping(const char* text);
void AddGamepadMapping(GamepadMapping* record);
// Save area first, then the bundle; the number added.
int32_t LoadGamepadMappingsFromFile(const char* fileName);
const GamepadMapping* FindGamepadMapping(const uint8_t guid[16]);
// The newest record, for walking the database through `next`.
const GamepadMapping* GamepadMappings_Head();
// Built-in rows, "gamecontrollerdb.txt", "SDL_GAMECONTROLLERCONFIG", then the game-controller back end.
void GamepadMappings_Init();
// Empties the database (tests and shut-down).
void GamepadMappings_Clear();
// The built-in rows as one text.
const char* GamepadMappings_BuiltinText();

float getMappedPadValueForMappingInput(const GamepadMapping* mapping, int32_t input, const float* axes, int32_t axisCount,
                                       const float* buttons, int32_t buttonCount, const int32_t* hats, int32_t hatCount);
void MarkMappedAxes(const GamepadMapping* mapping, uint8_t* marks, int32_t length);
void MarkMappedButtons(const GamepadMapping* mapping, uint8_t* marks, int32_t length);
