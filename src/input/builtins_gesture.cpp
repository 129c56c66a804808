// The gesture settings' built-ins: each sets or reads one field of the recogniser's settings.
#include <cstdint>

#include "input/Gestures.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"

namespace {

GestureSettings& Settings() { return Gestures_Settings(); }

double SecondsOf(int64_t micros) { return static_cast<double>(micros) / 1000000.0; }

void SetTime(int64_t* field, RValue* args) { *field = static_cast<int64_t>(ArgGetReal(args, 0) * 1000000.0); }

#define GESTURE_TIME(setter, getter, field)                                                                            \
  void setter(RValue&, CInstance*, CInstance*, int, RValue* args) { SetTime(&Settings().field, args); }                \
  void getter(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(r, SecondsOf(Settings().field)); }
#define GESTURE_FLOAT(setter, getter, field)                                                                           \
  void setter(RValue&, CInstance*, CInstance*, int, RValue* args) { Settings().field = ArgGetFloat(args, 0); }         \
  void getter(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultReal(r, Settings().field); }

GESTURE_TIME(F_DragTime, F_GetDragTime, dragTime)
GESTURE_FLOAT(F_DragDistance, F_GetDragDistance, dragDistance)
GESTURE_FLOAT(F_FlickSpeed, F_GetFlickSpeed, flickSpeed)
GESTURE_TIME(F_DoubleTapTime, F_GetDoubleTapTime, doubleTapTime)
GESTURE_FLOAT(F_DoubleTapDistance, F_GetDoubleTapDistance, doubleTapDistance)
GESTURE_FLOAT(F_PinchDistance, F_GetPinchDistance, pinchDistance)
GESTURE_FLOAT(F_PinchAngleTowards, F_GetPinchAngleTowards, pinchAngleTowards)
GESTURE_FLOAT(F_PinchAngleAway, F_GetPinchAngleAway, pinchAngleAway)
GESTURE_TIME(F_RotateTime, F_GetRotateTime, rotateTime)
GESTURE_FLOAT(F_RotateAngle, F_GetRotateAngle, rotateAngle)
void F_TapCount(RValue&, CInstance*, CInstance*, int, RValue* args) { Settings().tapCount = ArgGetBool(args, 0); }
void F_GetTapCount(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_ResultReal(r, Settings().tapCount ? 1 : 0);
}

}  // namespace

void InitGestureFunctions() {
  struct Entry {
    const char* name;
    TRoutine fn;
    int argc;
  };
  static const Entry entries[] = {
      {"gesture_drag_time", F_DragTime, 1},
      {"gesture_drag_distance", F_DragDistance, 1},
      {"gesture_flick_speed", F_FlickSpeed, 1},
      {"gesture_double_tap_time", F_DoubleTapTime, 1},
      {"gesture_double_tap_distance", F_DoubleTapDistance, 1},
      {"gesture_pinch_distance", F_PinchDistance, 1},
      {"gesture_pinch_angle_towards", F_PinchAngleTowards, 1},
      {"gesture_pinch_angle_away", F_PinchAngleAway, 1},
      {"gesture_rotate_time", F_RotateTime, 1},
      {"gesture_rotate_angle", F_RotateAngle, 1},
      {"gesture_tap_count", F_TapCount, 1},
      {"gesture_get_drag_time", F_GetDragTime, 0},
      {"gesture_get_drag_distance", F_GetDragDistance, 0},
      {"gesture_get_flick_speed", F_GetFlickSpeed, 0},
      {"gesture_get_double_tap_time", F_GetDoubleTapTime, 0},
      {"gesture_get_double_tap_distance", F_GetDoubleTapDistance, 0},
      {"gesture_get_pinch_distance", F_GetPinchDistance, 0},
      {"gesture_get_pinch_angle_towards", F_GetPinchAngleTowards, 0},
      {"gesture_get_pinch_angle_away", F_GetPinchAngleAway, 0},
      {"gesture_get_rotate_time", F_GetRotateTime, 0},
      {"gesture_get_rotate_angle", F_GetRotateAngle, 0},
      {"gesture_get_tap_count", F_GetTapCount, 0},
  };
  for (const Entry& e : entries) Function_Add(e.name, e.fn, e.argc);
}
