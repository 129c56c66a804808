#pragma once
// The animation curves as the data file's loader reads them; the runner hands them to
// AnimCurve_Load.
#include <cstdint>
#include <vector>

// ACRV: the animation curves, in chunk order (curve i gets id i). A zero offset in the
// curve list gives a record that is not present.
struct AnimCurvePointRecord {
  float x, y, beforeX, beforeY, afterX, afterY;
};
struct AnimCurveChannelRecord {
  const char* name = nullptr;
  int32_t type = 0;
  int32_t iterations = 16;
  std::vector<AnimCurvePointRecord> points;
};
struct AnimCurveRecord {
  bool present = true;
  const char* name = nullptr;
  std::vector<AnimCurveChannelRecord> channels;
};
