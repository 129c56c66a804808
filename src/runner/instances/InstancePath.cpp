// Instances following path assets: starting, the per-step advance with the end actions, and
// placement of the instance by the path's origin, scale and orientation.
#include <cmath>

#include "animation/Path.h"
#include "library/math/MathDirect.h"
#include "runner/instances/CInstance.h"

namespace {

}  // namespace

// Moves an instance along a path using the state in its path timeline: StartPath fills that state
// in, and AdvancePath turns it into a new position on each call. The path position runs from 0 to
// 1 over the length. It is mapped into the room by taking the offset from the path's first point,
// turning and scaling it, and adding the stored origin. A pathIndex of -1 marks that no path is
// followed.
void CInstance::StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction) {
  InstancePathTimeline* p = PathTimeline();
  p->pathIndex = path;
  if (path < 0) return;
  const CPath* asset = Path_Find(path);
  // The negated comparison also rejects a NaN length; AdvancePath divides by the length, so it
  // repeats this test.
  if (!asset || !(asset->GetLength() > 0)) {
    p->pathIndex = -1;
    return;
  }
  p->pathSpeed = speed;
  SetPathPosition(speed >= 0 ? 0.0f : 1.0f);
  SetPathPositionPrevious(p->pathPosition);
  p->pathScale = scale;
  if (scale < 0) {
    p->pathIndex = -1;
    return;
  }
  p->pathOrientation = orientation;
  p->pathEndAction = endAction;
  if (relative) {
    // The origin stands for the path's first point even when running backwards: from x 40 with
    // speed -10 on a 100 pixel line, the first step lands on 130.
    SetPathOrigin(m_x, m_y);
  } else {
    const PathPoint at = asset->GetPosition(speed < 0 ? 1.0f : 0.0f);
    SetPosition(at.x, at.y);
    const PathPoint first = asset->GetPosition(0);
    SetPathOrigin(first.x, first.y);
  }
}

bool CInstance::AdvancePath() {
  InstancePathTimeline* p = m_pPathTimeline;
  if (!p) return false;
  const CPath* path = Path_Find(p->pathIndex);
  if (!path || !(path->GetLength() > 0)) return false;
  const float length = path->GetLength();
  const float v = path->GetSpeed(p->pathPosition);
  // A scale of 0 would divide by zero: the instance does not move along the path, so it
  // reaches no end either.
  const bool moving = p->pathScale != 0;
  // Dividing by the scale keeps the speed in room pixels: speed 50, point speed 100, scale 2 and
  // length 100 give 0.25, so a lap takes four steps.
  if (moving) SetPathPosition(p->pathPosition + p->pathSpeed * (v / (100 * p->pathScale)) / length);
  const float theta = p->pathOrientation * kMathPiF / 180.0f;
  const float c = std::cos(theta), s = std::sin(theta);
  bool ended = false;
  const float pos = p->pathPosition;
  // Ends are found by exact equality, so this relies on SetPathPosition landing on 0 or 1 when a
  // step overshoots.
  if (moving && (pos == 0 || pos == 1)) {
    ended = p->pathSpeed != 0;
    const bool atStart = pos < 0 || (pos == 0 && p->pathSpeed < 0);
    const bool atEnd = pos > 1 || (pos == 1 && p->pathSpeed > 0);
    switch (p->pathEndAction) {
      case 0:
        if (atStart) p->pathPosition = 0;
        if (atEnd) p->pathPosition = 1;
        // The local path pointer stays in use, so the instance is still placed on the end point
        // below.
        p->pathIndex = -1;
        break;
      case 1:
        if (atStart) p->pathPosition += 1;
        if (atEnd) p->pathPosition -= 1;
        break;
      case 2: {
        const PathPoint a = path->GetPosition(0), b = path->GetPosition(1);
        const float dx = b.x - a.x, dy = b.y - a.y;
        // The turned and scaled gap between both ends moves the origin, so the next lap begins
        // where this one stopped: 10 becomes 210 for a 100 pixel line at scale 2.
        const float ox = (c * dx + s * dy) * p->pathScale, oy = (c * dy - s * dx) * p->pathScale;
        if (atStart) {
          p->pathOriginX -= ox, p->pathOriginY -= oy;
          p->pathPosition += 1;
        }
        if (atEnd) {
          p->pathOriginX += ox, p->pathOriginY += oy;
          p->pathPosition -= 1;
        }
        break;
      }
      case 3:
        if (atStart) {
          p->pathPosition = -p->pathPosition;
          p->pathSpeed = std::fabs(p->pathSpeed);
        }
        if (atEnd) {
          // Mirrors the position around 1; exactly 1 stays 1, and the next step runs back.
          p->pathPosition = 2 - p->pathPosition;
          p->pathSpeed = -std::fabs(p->pathSpeed);
        }
        break;
      default:
        p->pathPosition = 1;
        p->pathIndex = -1;
        break;
    }
  }
  const PathPoint at = path->GetPosition(p->pathPosition), first = path->GetPosition(0);
  const float px = at.x - first.x, py = at.y - first.y;
  // With y pointing down, orientation 90 turns the offset (10, 0) into (0, -10).
  const float tx = (c * px + s * py) * p->pathScale + p->pathOriginX;
  const float ty = (c * py - s * px) * p->pathScale + p->pathOriginY;
  // Must run before SetPosition, while m_x and m_y still hold the old place. The displacement goes
  // through the speed setters so that the direction follows the path; the speed is then cleared
  // below.
  if (m_hspeed != tx - m_x) SetHspeed(tx - m_x);
  if (m_vspeed != ty - m_y) SetVspeed(ty - m_y);
  if (m_speed != 0) {
    m_speed = 0;
    UpdateComponentsFromDirection();
  }
  SetPosition(tx, ty);
  return ended;
}
