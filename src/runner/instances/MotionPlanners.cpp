/*
 * Moves an instance toward a goal one step at a time, testing for free space through Motion_FreeAt
 * before it moves. The linear form goes straight or stays put, while the potential form tries
 * headings further and further from the goal direction, within the limits held in g_settings. The
 * path forms run the same step helpers on the real instance in a loop, record the positions in a
 * path and rely on SavedPlace to undo the movement on return. Since g_settings is shared, a change
 * to it affects all later potential steps.
 */
#include "runner/instances/MotionPlanners.h"

#include <cmath>

#include "animation/Path.h"
#include "library/math/MathDirect.h"
#include "runner/instances/CInstance.h"

namespace {

MotionPotentialSettings g_settings{30, 10, 3, true};

float Distance(const CInstance* i, float x, float y) {
  const float dx = x - i->m_x, dy = y - i->m_y;
  return std::sqrt(dx * dx + dy * dy);
}

// One straight step: moves when the target is free; true when the goal was within the step.
bool LinearStepOnce(CInstance* i, float gx, float gy, float stepSize, int32_t object, bool checkAll) {
  const float d = Distance(i, gx, gy);
  const bool reaches = stepSize >= d;
  // From (0, 0) to (30, 40) with a step of 5, d is 50 and the target is (3, 4). A goal within the
  // step is used as is, which avoids overshooting it.
  const float tx = reaches ? gx : i->m_x + (gx - i->m_x) * stepSize / d;
  const float ty = reaches ? gy : i->m_y + (gy - i->m_y) * stepSize / d;
  if (Motion_FreeAt(i, tx, ty, object, checkAll)) {
    // The direction is taken from the old position, so it has to be set before the move.
    i->SetDirection(Motion_PointDirection(i->m_x, i->m_y, tx, ty));
    i->SetPosition(tx, ty);
  }
  return reaches;
}

// Within one step: to the goal when it is free. Else the fan of directions, then the turn on
// the spot. True when the goal was within the step.
bool PotentialStepOnce(CInstance* i, float gx, float gy, float stepSize, int32_t object, bool checkAll) {
  if (stepSize >= Distance(i, gx, gy)) {
    if (Motion_FreeAt(i, gx, gy, object, checkAll)) {
      i->SetDirection(Motion_PointDirection(i->m_x, i->m_y, gx, gy));
      i->SetPosition(gx, gy);
    }
    return true;
  }
  const float g = Motion_PointDirection(i->m_x, i->m_y, gx, gy);
  // Offset 0 tries the goal direction itself, then each round tries both sides, so the smallest
  // detour wins. Facing 0 with the goal at 180 and a turn limit of 30, the first heading that
  // passes the turn test is 180 - 150 = 30.
  for (float offset = 0; offset < 180; offset += g_settings.turnStep) {
    if (Motion_PotentialTryDirection(g - offset, i, stepSize, object, checkAll) ||
        Motion_PotentialTryDirection(g + offset, i, stepSize, object, checkAll))
      return false;
  }
  // Turning on the spot brings other headings within the turn limit for the next call.
  if (g_settings.onSpot) i->SetDirection(i->m_direction + g_settings.maxTurn);
  return false;
}

// Puts the instance back where the path form found it.
class SavedPlace {
 public:
  explicit SavedPlace(CInstance* i) : m_i(i), m_x(i->m_x), m_y(i->m_y), m_direction(i->m_direction) {}
  // Runs on every return from a path form, failures included. Only position and direction are
  // restored.
  ~SavedPlace() {
    m_i->SetPosition(m_x, m_y);
    m_i->SetDirection(m_direction);
  }
  SavedPlace(const SavedPlace&) = delete;
  SavedPlace& operator=(const SavedPlace&) = delete;

 private:
  CInstance* m_i;
  float m_x, m_y, m_direction;
};

void StartPlan(CPath* p, const CInstance* i) {
  p->Clear();
  p->SetKind(0);
  p->SetClosed(false);
  p->AddPoint(i->m_x, i->m_y, 100);
}

}  // namespace

bool Motion_FreeAt(CInstance* i, float x, float y, int32_t object, bool checkAll) {
  if (object != -3) return !i->PlaceMeeting(x, y, object);
  return checkAll ? i->PlaceEmpty(x, y, -3) : i->PlaceFree(x, y);
}

float Motion_PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  // y grows downward, so a positive dy is 270. Identical points give 0.
  if (dx == 0) return dy > 0 ? 270.0f : dy < 0 ? 90.0f : 0.0f;
  const float a = std::atan2(dy, dx) * 180.0f / kMathPiF;
  // atan2 counts clockwise here because y points down, so the angle is mirrored: a target at (+1,
  // +1) gives a = 45 and a result of 315.
  return a <= 0 ? -a : 360.0f - a;
}

bool Motion_LinearStep(CInstance* i, float gx, float gy, float stepSize, int32_t object, bool checkAll) {
  if (i->m_x == gx && i->m_y == gy) return true;
  return LinearStepOnce(i, gx, gy, stepSize, object, checkAll);
}

bool Motion_LinearPath(CInstance* i, int32_t path, float gx, float gy, float stepSize, int32_t object,
                       bool checkAll) {
  CPath* p = Path_Find(path);
  // Written as a negation so that a NaN step is refused along with zero and negative ones.
  if (!p || !(stepSize > 0)) return false;
  SavedPlace saved(i);
  StartPlan(p, i);
  for (;;) {
    if (i->m_x == gx && i->m_y == gy) break;
    const float x = i->m_x, y = i->m_y;
    if (LinearStepOnce(i, gx, gy, stepSize, object, checkAll)) break;
    // A blocked step would repeat unchanged forever, so standing still ends the plan. The points
    // recorded so far stay in the path.
    if (i->m_x == x && i->m_y == y) return false;
    p->AddPoint(i->m_x, i->m_y, 100);
  }
  p->AddPoint(gx, gy, 100);
  return true;
}

bool Motion_PotentialTryDirection(float dir, CInstance* i, float stepSize, int32_t object, bool checkAll) {
  float d = dir, own = i->m_direction;
  // Bounded normalisation: a huge angle is not worth an endless loop.
  if (!std::isfinite(d) || !std::isfinite(own)) return false;
  d = std::fmod(d, 360.0f);
  // Zero becomes 360 here and returns to 0 on the next line; -10 becomes 350.
  if (d <= 0) d += 360;
  if (d >= 360) d -= 360;
  own = std::fmod(own, 360.0f);
  if (own < 0) own += 360;
  float diff = std::fabs(own - d);
  // Takes the shorter way round: own 350 and d 10 differ by 340, which becomes 20.
  if (diff > 180) diff = 360 - diff;
  if (diff > g_settings.maxTurn) return false;
  const float r = dir * kMathPiF / 180.0f, c = std::cos(r), s = std::sin(r);
  // Probes further out first: with ahead 3 and a step of 4 it tests 12 units away, then the
  // landing point at 4. Nothing between these points is tested.
  if (!Motion_FreeAt(i, i->m_x + c * stepSize * g_settings.ahead, i->m_y - s * stepSize * g_settings.ahead, object,
                     checkAll))
    return false;
  const float x = i->m_x + c * stepSize, y = i->m_y - s * stepSize;
  if (!Motion_FreeAt(i, x, y, object, checkAll)) return false;
  i->SetDirection(dir);
  i->SetPosition(x, y);
  return true;
}

bool Motion_PotentialStep(CInstance* i, float gx, float gy, float stepSize, int32_t object, bool checkAll) {
  if (i->m_x == gx && i->m_y == gy) return true;
  return PotentialStepOnce(i, gx, gy, stepSize, object, checkAll);
}

bool Motion_PotentialPath(CInstance* i, int32_t path, float gx, float gy, float stepSize, float factor,
                          int32_t object, bool checkAll) {
  CPath* p = Path_Find(path);
  if (!p || factor < 1 || !(stepSize > 0)) return false;
  const float limit = Distance(i, gx, gy) * factor;
  // Also catches a NaN factor, which passes the comparison with 1 above.
  if (!std::isfinite(limit)) return false;
  SavedPlace saved(i);
  StartPlan(p, i);
  float previous = 0;
  int32_t stuck = 0;
  for (;;) {
    if (i->m_x == gx && i->m_y == gy) break;
    if (PotentialStepOnce(i, gx, gy, stepSize, object, checkAll)) break;
    p->AddPoint(i->m_x, i->m_y, 100);
    const float length = p->GetLength();
    if (length > limit) return false;
    // An unchanged length means the step only turned or did nothing. More than 100 of these in a
    // row abandon the plan.
    if (length == previous) {
      if (++stuck > 100) return false;
    } else {
      stuck = 0;
    }
    previous = length;
  }
  p->AddPoint(gx, gy, 100);
  return true;
}

void Motion_PotentialSettings(float maxTurn, float turnStep, float ahead, bool onSpot) {
  // The lower bound of 1 on turnStep keeps the fan loop finite, and fmax replaces a NaN argument
  // with 1.
  g_settings = {std::fmax(maxTurn, 1.0f), std::fmax(turnStep, 1.0f), std::fmax(ahead, 1.0f), onSpot};
}

MotionPotentialSettings Motion_GetPotentialSettings() { return g_settings; }
