#pragma once
// Step planners that move an instance toward a goal: straight steps that stop at obstacles,
// and potential-field steps that fan out around the goal direction; their path forms walk
// the plan, record it in a path and put the instance back. Main thread only.
#include <cstdint>

class CInstance;

// Free for the instance at (x, y): against `object` (-3 with checkAll: every instance; -3
// without: solid ones).
bool Motion_FreeAt(CInstance* instance, float x, float y, int32_t object, bool checkAll);
float Motion_PointDirection(float x1, float y1, float x2, float y2);
bool Motion_LinearStep(CInstance* instance, float gx, float gy, float stepSize, int32_t object, bool checkAll);
bool Motion_LinearPath(CInstance* instance, int32_t path, float gx, float gy, float stepSize, int32_t object,
                       bool checkAll);
bool Motion_PotentialStep(CInstance* instance, float gx, float gy, float stepSize, int32_t object, bool checkAll);
bool Motion_PotentialPath(CInstance* instance, int32_t path, float gx, float gy, float stepSize, float factor,
                          int32_t object, bool checkAll);
void Motion_PotentialSettings(float maxTurn, float turnStep, float ahead, bool onSpot);
bool Motion_PotentialTryDirection(float direction, CInstance* instance, float stepSize, int32_t object, bool checkAll);

struct MotionPotentialSettings {
  float maxTurn, turnStep, ahead;
  bool onSpot;
};
MotionPotentialSettings Motion_GetPotentialSettings();
