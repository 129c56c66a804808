#pragma once
// Game-pad slots: each slot holds a pad with this and last frame's button, axis and hat
// values, its dead zone and threshold, vibration request, identity and mapping. The back
// ends fill the values once per frame; the built-ins read them by slot number.
#include <cstdint>

#include "runtime/values/RValue.h"

struct GamepadMapping;

// Input codes of the value reads.
constexpr int32_t kGamepadAxisAsButton = 4096;  // bit 12
constexpr int32_t kGamepadNegativeHalf = 8192;  // bit 13, with bit 12
constexpr int32_t kGamepadNegate = 32768;       // bit 15, axes
// Other subtype of the pad arrival and departure events.
constexpr int32_t kGamepadSystemEvent = 75;

struct GamepadOption {
  char* name;
  RValue value;
  bool changed;
};

class CGamepad {
 public:
  CGamepad(int32_t buttons, int32_t axes);
  ~CGamepad();
  CGamepad(const CGamepad&) = delete;
  CGamepad& operator=(const CGamepad&) = delete;

  void SetConnected(bool on);
  bool IsConnected() const { return connected; }
  void SetDescription(const char* text);
  const char* GetDescription() const { return description; }
  void SetGUID(const uint8_t guid[16]);
  const char* GetGUID() const { return guid; }
  void Resize(int32_t buttons, int32_t axes);
  void Resize(int32_t buttons, int32_t axes, int32_t hats);
  void SetValues(const float* buttons, const float* axes);
  void SetValues(const float* buttons, const float* axes, const int32_t* hats);

  float GetAxisValue(int32_t code) const;
  bool ButtonCheck(int32_t code) const;
  bool ButtonCheckPressed(int32_t code) const;
  bool ButtonCheckReleased(int32_t code) const;
  float GetButtonValue(int32_t code) const;
  int32_t GetHatValue(int32_t index) const;
  int32_t GetButtonCount() const { return connected ? buttonCount : 0; }
  int32_t GetAxisCount() const { return connected ? axisCount : 0; }
  int32_t GetHatCount() const { return connected ? hatCount : 0; }
  // This frame's values as the back end gave them (no dead zone), for input recordings.
  float RawButton(int32_t index) const { return index >= 0 && index < buttonCount ? buttonsCur[index] : 0.0f; }
  float RawAxis(int32_t index) const { return index >= 0 && index < axisCount ? axesCur[index] : 0.0f; }

  const GamepadMapping* GetMapping() const { return mapping; }
  // A new text (delete[] it), or null without a mapping.
  char* GetMappingString() const;
  void TestMapping(const char* text);
  void RemoveMapping();

  GamepadOption* FindOption(const char* name);
  bool SetOption(const char* name, const RValue& value);

  void SetVibration(float left, float right);
  float VibrationLeft() const { return vibrationLeft; }
  float VibrationRight() const { return vibrationRight; }

  float buttonThreshold = 0.5f;
  float axisDeadzone = 0.0f;

 private:
  // The current and previous value of a button read; false when the code reads nothing.
  bool ButtonPair(int32_t code, float* cur, float* prev) const;
  void DropOwnedMapping();

  bool connected = false;
  int32_t buttonCount = 0, axisCount = 0, hatCount = 0;
  float* buttonsPrev = nullptr;
  float* buttonsCur = nullptr;
  float* axesCur = nullptr;
  float* axesPrev = nullptr;
  int32_t* hatsCur = nullptr;
  int32_t* hatsPrev = nullptr;
  const GamepadMapping* mapping = nullptr;
  bool ownsMapping = false;
  char* guid = nullptr;
  float vibrationLeft = 0.0f, vibrationRight = 0.0f;
  char description[512] = {};
  GamepadOption* options = nullptr;
  int32_t optionCount = 0;
};

// The slot table.
extern CGamepad** GamepadSlots;
extern int32_t GamepadSlotCount;
void Gamepad_SetSlotCount(int32_t n);
// The pad of a slot, or null for a slot outside the table or an empty one.
CGamepad* Gamepad_Slot(int32_t slot);
// Posts "gamepad discovered" for every connected pad (game restart).
void Gamepad_AnnounceConnected();

// ---------------------------------------------------------------- back ends (SDL game controllers in slots 0 to 3, raw joysticks with our mappings after)
// Start-up: 4 slots, plus 8 raw-joystick slots unless `noRawJoysticks` (-nodirectinput).
// `controllersGated`: the game's feature mask lets game controllers be read.
void Gamepad_Init(bool noRawJoysticks, bool controllersGated);
// Loads the game-controller interface; false when it is not there.
bool XInput_Load();
bool XInput_IsLoaded();
void XInput_WarnMissing();
// Once per frame: device changes, then every pad read.
void Gamepad_Update();
// Device arrivals and departures.
void Gamepad_OnDeviceChange();
void Gamepad_Shutdown();
int32_t Gamepad_TranslateAxisCode(int32_t slot, int32_t code);
int32_t Gamepad_TranslateButtonCode(int32_t slot, int32_t code);

// Registration of the gamepad_* built-ins; also fills the mapping database.
void InitGamepadFunctions();
