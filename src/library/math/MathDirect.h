#pragma once
// Math and random calls that compiled scripts make directly, without the built-in table.
// Each behaves exactly as its built-in; the geometry ones compute in single precision.
#include <cmath>
#include <cstdint>

struct RValue;

constexpr double kMathPi = 3.141592653589793;
constexpr float kMathPiF = 3.1415927f;

inline double Math_Abs(double x) { return std::fabs(x); }
// matrix_transform_vertex's point form (w of 1): x, y, z through the 4 x 4 matrix m, in single
// precision; the built-in and the compiled code's in-place form share it.
inline void Math_TransformVertex(const float* m, float x, float y, float z, double* out) {
  out[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
  out[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
  out[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
}

// NaN counts as negative.
inline double Math_Sign(double x) {
  if (x > 0) return 1.0;
  if (x == 0) return 0.0;
  return -1.0;
}

inline double Math_Cos(double x) { return std::cos(x); }
inline double Math_DegToRad(double x) { return x * kMathPi / 180.0; }

// Values just past a whole number (fraction below 0.0001 in magnitude) snap to it.
inline float Math_SnapWhole(float v) {
  float whole = std::trunc(v);
  return std::fabs(v - whole) < 0.0001f ? whole : v;
}

inline float Math_LengthdirX(float length, float direction) {
  return Math_SnapWhole(length * std::cos(direction * kMathPiF / 180.0f));
}

inline float Math_LengthdirY(float length, float direction) {
  return Math_SnapWhole(-length * std::sin(direction * kMathPiF / 180.0f));
}

// Degrees from the first point to the second in [0, 360), y pointing down the screen.
inline float Math_PointDirection(float x1, float y1, float x2, float y2) {
  float dx = x2 - x1;
  float dy = y2 - y1;
  if (dx != 0.0f || std::isnan(dx)) {
    float a = std::atan2(dy, dx) * 180.0f / kMathPiF;
    return a <= 0.0f ? -a : 360.0f - a;
  }
  if (dy > 0.0f) return 270.0f;
  if (dy < 0.0f) return 90.0f;
  return 0.0f;
}

inline float Math_AngleDifference(float a, float b) {
  return std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f;
}

// The argument (any kind, copied) with the smallest / largest number; result real 0 when
// there are none. `result` must hold nothing that needs releasing, unless it is one of the
// arguments (x = max(x, 5)): that one is read first and then released.
RValue* Math_MinDirect(RValue* result, int count, RValue** args);
RValue* Math_MaxDirect(RValue* result, int count, RValue** args);

// Random draws of the process-wide generator (Random.h).
double Math_RandomDirect(double x);
double Math_RandomRangeDirect(double a, double b);
double Math_IRandomDirect(double n);
double Math_IRandomRangeDirect(double a, double b);
RValue* Math_ChooseDirect(RValue* result, int count, RValue** args);
