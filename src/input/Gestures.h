#pragma once
// The gesture recogniser: the touch devices (0 is the mouse; a finger is down while the
// device's button 1 is) become tap, double-tap, drag, flick, pinch and rotate events (event
// 13), sent to the instances under the gesture and to the global forms. Once per frame
// before the mouse events. Main thread only.
#include <cstdint>

class IInputEventWorld;

constexpr int32_t kEventGesture = 13;
constexpr int32_t kGestureGlobalOffset = 64;

struct GestureSettings {
  int64_t dragTime = 160000;  // microseconds
  float dragDistance = 0.1f;  // inches
  float flickSpeed = 2.0f;    // inches per second
  int64_t doubleTapTime = 100000;
  float doubleTapDistance = 0.1f;
  float pinchDistance = 0.1f;
  float pinchAngleTowards = 45;  // degrees
  float pinchAngleAway = 45;
  float pinchOppositionAngle = 45;
  int64_t rotateTime = 160000;
  float rotateAngle = 5;  // degrees
  bool tapCount = true;
};
GestureSettings& Gestures_Settings();

void ProcessGestures(IInputEventWorld& world);
// Destroys every gesture and track and frees the queued events with their maps; the next
// frame counts the gesture objects again (game end and a new game).
void Gestures_Shutdown();
// The clock the recogniser reads, in microseconds; null restores the runner's clock.
void Gestures_SetClock(int64_t (*clock)());
// The map of the gesture event being delivered (event_data), -1 outside one.
int32_t Gestures_GetEventData();
// Other senders of event_data (sequence messages) set it for the length of their dispatch.
void Gestures_SetEventData(int32_t map);
void InitGestureFunctions();
