#pragma once
// The frame's keyboard, legacy joystick and mouse events, raised from the current input
// state. The runner supplies the world the events go to; this layer knows only the order.
// Main thread only.
#include <cstdint>

constexpr int32_t kEventKeyboard = 5;
constexpr int32_t kEventMouse = 6;
constexpr int32_t kEventKeyPress = 9;
constexpr int32_t kEventKeyRelease = 10;

// What the dispatch needs of the runner. Instances are opaque. A dispatch visits every
// instance of every object class listed for (type, subtype), in list order; instances the
// visitor creates are visited too, and the stamp rule passes them over.
class IInputEventWorld {
 public:
  using Visitor = void (*)(void* user, void* instance);
  virtual ~IInputEventWorld() = default;
  // The global dispatch counter's value, then increased.
  virtual int64_t NewDispatch() = 0;
  virtual int32_t ListedCount(int32_t type, int32_t subtype) = 0;
  virtual void ForEachListed(int32_t type, int32_t subtype, Visitor visit, void* user) = 0;
  // Being destroyed or deactivated.
  virtual bool IsPassedOver(void* instance) = 0;
  virtual int64_t Stamp(void* instance) = 0;
  virtual void SetStamp(void* instance, int64_t stamp) = 0;
  virtual uint16_t MouseState(void* instance) = 0;
  virtual void SetMouseState(void* instance, uint16_t state) = 0;
  // The instance as self and other.
  virtual void Perform(void* instance, int32_t type, int32_t subtype) = 0;
  // The point in the instance's collision shape, precise.
  virtual bool ContainsPoint(void* instance, int32_t x, int32_t y) = 0;
  // Device 0's window position in room coordinates.
  virtual void MouseRoomPosition(int32_t windowX, int32_t windowY, int32_t* x, int32_t* y) = 0;
  virtual bool WindowVisible() = 0;
  // Data file major format version 1 or lower: held buttons before pressed ones.
  virtual bool OldInputOrder() = 0;
  // -nodirectinput turns the legacy joysticks off.
  virtual bool JoysticksOff() = 0;
  // Before the mouse events of a frame: the gesture recognisers.
  virtual void RunGestures() {}
  // What the gestures need to keep instances across frames: ids, the instance of an id
  // (null when gone) and whether its object class handles (type, subtype).
  virtual int32_t InstanceId(void* /*instance*/) { return -1; }
  virtual void* FindInstance(int32_t /*id*/) { return nullptr; }
  virtual bool HasEvent(void* /*instance*/, int32_t /*type*/, int32_t /*subtype*/) { return false; }
};

// The legacy joysticks: position query of joystick 0 or 1; axes 0 to 65535.
struct JoystickPosition {
  uint32_t x, y;
  uint32_t buttons;  // bit n - 1: button n
};
using JoystickQuery = bool (*)(int id, JoystickPosition* out);
// Null restores the host's joysticks.
void Joystick_SetQuery(JoystickQuery query);

void DispatchKeyboardEvents(IInputEventWorld& world);
void HandleJoystickEvents(IInputEventWorld& world);
void HandleMouse(IInputEventWorld& world);
// Device changes: probes the joysticks again once the game is known to use them.
void Joystick_Probe();
// A new game: presence unknown, use of joystick events not yet counted.
void Joystick_Reset();
// Closes the joysticks opened for the events (input shut-down).
void Joystick_Shutdown();

// The mouse position of the frame in room coordinates.
int32_t HandleMouse_RoomX();
int32_t HandleMouse_RoomY();
