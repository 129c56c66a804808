/*
 * Keeps the control points of paths and turns them into a polyline with running distances, which
 * position lookups then read. Edits change the points first and rebuild the whole polyline
 * afterwards, so a lookup never computes a curve itself. Straight paths use the control points as
 * they are; smooth ones are cut into quadratic curves and subdivided. The paths live in a global
 * table of slots addressed by index. Deleting empties a slot without moving the others, and new
 * paths go at the end, so indices stay stable until the table is loaded afresh or cleared.
 */
#include "animation/Path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "script/RuntimeError.h"

namespace {

// Speed is averaged with the position, so it blends along a smooth curve too.
PathPoint Mid(const PathPoint& a, const PathPoint& b) {
  return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.speed + b.speed) * 0.5f};
}

// A null path marks an empty slot. The path is held by pointer, so a CPath keeps its address when
// the table grows and the slots move.
struct PathSlot {
  std::unique_ptr<CPath> path;
  std::string name;
  bool hasName = false;
};
std::vector<PathSlot> g_paths;

// The index is a new slot's position, so generated names differ among themselves. The buffer holds
// the prefix and the digits of any 32-bit index.
std::string NewName(int32_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "__newpath%d", index);
  return buf;
}

}  // namespace

// ---------------------------------------------------------------- points

int32_t CPath::AddPoint(float x, float y, float speed) {
  InsertPoint(GetPointCount(), x, y, speed);
  return GetPointCount() - 1;
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
  // An index equal to the count is allowed and appends; AddPoint relies on that.
  if (index < 0 || index > GetPointCount()) return;
  if (m_points.capacity() < m_points.size() + 1) m_points.reserve(m_points.size() + 6);
  m_points.insert(m_points.begin() + index, PathPoint{x, y, speed});
  // Each insert rebuilds everything, so adding n points one by one costs quadratic work. Load sets
  // them all with a single rebuild.
  ComputeInternal();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index >= GetPointCount()) return;
  m_points[size_t(index)] = {x, y, speed};
  ComputeInternal();
}

void CPath::DeletePoint(int32_t index) {
  if (index < 0 || index >= GetPointCount()) return;
  m_points.erase(m_points.begin() + index);
  ComputeInternal();
}

// Kind, closing and precision survive; only the points and what was made from them go.
void CPath::Clear() {
  m_points.clear();
  m_points.shrink_to_fit();
  m_internal.clear();
  m_internal.shrink_to_fit();
  m_length = 0;
}

// Takes the points alone; this path's kind, closing and precision stay. The copy is needed because
// a vector must not insert a range of its own elements.
void CPath::Append(const CPath* other) {
  if (!other || other->m_points.empty()) return;
  const std::vector<PathPoint> add = other->m_points;  // the other may be this path
  m_points.insert(m_points.end(), add.begin(), add.end());
  ComputeInternal();
}

void CPath::Assign(const CPath* source) {
  if (!source || source == this) return;
  m_kind = source->m_kind;
  m_closed = source->m_closed;
  m_precision = source->m_precision;
  m_points = source->m_points;
  ComputeInternal();
}

void CPath::Shift(float dx, float dy) {
  for (PathPoint& p : m_points) p.x += dx, p.y += dy;
  ComputeInternal();
}

// The centre of the bounding box, not the average of the points: x values 0, 10 and 100 give 50.
// Curves play no part, only control points.
PathPoint CPath::GetCentre() const {
  float minX = 1e8f, maxX = -1e8f, minY = 1e8f, maxY = -1e8f;
  for (const PathPoint& p : m_points) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  if (m_points.empty()) return {0, 0, 0};
  return {(minX + maxX) * 0.5f, (minY + maxY) * 0.5f, 0};
}

// Moves the centre to the origin, negates y and moves back. The loop leaves the polyline stale, so
// the last Shift is needed for its rebuild even when the centre is the origin. With y values 0 and
// 10 the centre is 5, and 0 becomes -5, then 5, then 10.
void CPath::Flip() {
  const PathPoint c = GetCentre();
  Shift(-c.x, -c.y);
  for (PathPoint& p : m_points) p.y = -p.y;
  Shift(c.x, c.y);
}

void CPath::Mirror() {
  const PathPoint c = GetCentre();
  Shift(-c.x, -c.y);
  for (PathPoint& p : m_points) p.x = -p.x;
  Shift(c.x, c.y);
}

// Turns about the centre of the bounding box. An offset of (1, 0) turned by 90 becomes (0, -1),
// which is counter-clockwise where y grows downward.
void CPath::Rotate(float degrees) {
  const PathPoint c = GetCentre();
  Shift(-c.x, -c.y);
  const float r = degrees * 3.1415927f / 180.0f;
  const float cs = std::cos(r), sn = std::sin(r);
  for (PathPoint& p : m_points) {
    // Both old coordinates are saved, since p.x is overwritten before p.y is worked out.
    const float x = p.x, y = p.y;
    p.x = cs * x + sn * y;
    p.y = cs * y - sn * x;
  }
  Shift(c.x, c.y);
}

void CPath::Scale(float sx, float sy) {
  const PathPoint c = GetCentre();
  Shift(-c.x, -c.y);
  for (PathPoint& p : m_points) p.x *= sx, p.y *= sy;
  Shift(c.x, c.y);
}

void CPath::Reverse() {
  if (m_points.size() < 2) return;
  std::reverse(m_points.begin(), m_points.end());
  ComputeInternal();
}

void CPath::SetClosed(bool closed) {
  m_closed = closed;
  ComputeInternal();
}

void CPath::SetKind(int32_t kind) {
  // Every value but 1 becomes 0, a straight path.
  m_kind = uint32_t(kind) == 1 ? 1 : 0;
  ComputeInternal();
}

void CPath::SetPrecision(int32_t precision) {
  m_precision = std::clamp(precision, 0, 8);
  ComputeInternal();
}

void CPath::Load(int32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points) {
  m_kind = kind;
  m_closed = closed;
  m_precision = precision;
  m_points = std::move(points);
  ComputeInternal();
}

PathPoint CPath::GetPoint(int32_t index) const {
  if (index < 0 || index >= GetPointCount()) return {0, 0, 1};
  return m_points[size_t(index)];
}

// ---------------------------------------------------------------- the polyline

void CPath::ComputeInternal() {
  if (m_kind == 1) {
    ComputeSmooth();
  } else {
    m_internal.clear();
    for (const PathPoint& p : m_points) Append(p);
    if (m_closed && !m_points.empty()) Append(m_points[0]);
  }
  m_length = 0;
  // An empty polyline has length 0 and no first element to write to.
  if (m_internal.empty()) return;
  m_internal[0].distance = 0;
  for (size_t i = 1; i < m_internal.size(); ++i) {
    const float dx = m_internal[i].p.x - m_internal[i - 1].p.x, dy = m_internal[i].p.y - m_internal[i - 1].p.y;
    // Distances add up from the start and never fall, which the segment search in GetPosition
    // depends on.
    m_length += std::sqrt(dx * dx + dy * dy);
    m_internal[i].distance = m_length;
  }
}

void CPath::ComputeSmooth() {
  m_internal.clear();
  const int32_t n = GetPointCount();
  if (n == 0) return;
  if (!m_closed) Append(m_points[0]);
  // A closed path has one curve per control point, wrapping round by the modulo. An open one has n
  // - 2, so with two points the loop does not run and a straight line remains.
  const int32_t last = m_closed ? n - 1 : n - 3;
  // The file's precision is kept as read; the subdivision never goes deeper than a script
  // may set, so a hostile value cannot make millions of points.
  const int32_t depth = std::clamp(m_precision, 0, 8);
  for (int32_t i = 0; i <= last; ++i) {
    const PathPoint& a = m_points[size_t(i % n)];
    const PathPoint& b = m_points[size_t((i + 1) % n)];
    const PathPoint& c = m_points[size_t((i + 2) % n)];
    // Each curve runs from the midpoint before b to the midpoint after it, with b as control
    // point. Neighbours share a midpoint, so the pieces join smoothly.
    SubdivideCurve(depth, Mid(a, b), b, Mid(b, c));
  }
  if (m_closed) {
    // Closing repeats the first curve point, not a control point. At depth 0 there are none, and
    // the path stays empty.
    if (!m_internal.empty()) Append(m_internal[0].p);
  } else {
    Append(m_points[size_t(n - 1)]);
  }
}

// Splits the curve at its middle point m. The first half is handled by recursion, then m is added,
// then the loop goes on with the second half, so points come out in travel order. The ends s and e
// are never added. Depth d gives at most 2^d - 1 points, 255 at depth 8.
void CPath::SubdivideCurve(int32_t depth, PathPoint s, PathPoint c, PathPoint e) {
  while (depth > 0) {
    const PathPoint m{(s.x + c.x + c.x + e.x) * 0.25f, (s.y + c.y + c.y + e.y) * 0.25f,
                      (s.speed + c.speed + c.speed + e.speed) * 0.25f};
    // A half is refined only while the control point is more than 4 units from that half's end (16
    // is the square).
    if ((c.x - s.x) * (c.x - s.x) + (c.y - s.y) * (c.y - s.y) > 16) SubdivideCurve(depth - 1, s, Mid(s, c), m);
    Append(m);
    if ((c.x - e.x) * (c.x - e.x) + (c.y - e.y) * (c.y - e.y) <= 16) return;
    s = m;
    c = Mid(c, e);
    --depth;
  }
}

PathPoint CPath::GetPosition(float t) const {
  if (m_internal.empty()) return {0, 0, 100};
  if (m_internal.size() == 1 || m_length == 0) return m_internal[0].p;
  t = std::clamp(t, 0.0f, 1.0f);
  if (t == 0) return m_internal[0].p;
  if (t == 1) return m_internal.back().p;
  // The fraction is of length, not of point count. On an open path of two 100-unit segments, t =
  // 0.25 gives d = 50, halfway along the first.
  const float d = m_length * t;
  size_t i = 0;
  while (i + 2 < m_internal.size() && d >= m_internal[i + 1].distance) ++i;
  const InternalPoint& a = m_internal[i];
  const InternalPoint& b = m_internal[i + 1];
  const float span = b.distance - a.distance;
  // Repeated points make segments of length zero, which must not be divided by.
  if (span == 0) return a.p;
  const float f = (d - a.distance) / span;
  return {a.p.x + (b.p.x - a.p.x) * f, a.p.y + (b.p.y - a.p.y) * f, a.p.speed + (b.p.speed - a.p.speed) * f};
}

// ---------------------------------------------------------------- the table

bool Path_Load(const std::vector<PathLoadEntry>& entries) {
  Path_FreeAll();
  g_paths.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const PathLoadEntry& e = entries[i];
    // The slot stays empty but keeps its place, so later indices still match their entries.
    if (!e.present) continue;
    PathSlot& slot = g_paths[i];
    slot.path = std::make_unique<CPath>();
    slot.path->Load(e.kind, e.closed, e.precision, e.points);
    slot.hasName = e.name != nullptr;
    slot.name = e.name ? e.name : "";
  }
  return true;
}

int32_t Path_Add() {
  const int32_t index = int32_t(g_paths.size());
  g_paths.emplace_back();
  g_paths.back().path = std::make_unique<CPath>();
  g_paths.back().name = NewName(index);
  g_paths.back().hasName = true;
  return index;
}

// The copy gets a generated name, not the source's.
int32_t Path_Duplicate(int32_t index) {
  const CPath* source = Path_Find(index);
  if (!source) return -1;
  const int32_t n = Path_Add();
  g_paths[size_t(n)].path->Assign(Path_Find(index));
  return n;
}

bool Path_Assign(int32_t target, int32_t source) {
  const CPath* s = Path_Find(source);
  // This comes before the self check, so a missing path assigned to itself fails without a
  // message.
  if (!s || target < 0 || target >= Path_GetCount()) return false;
  if (target == source) {
    ReportRuntimeError("ERROR: Can not assign a path to itself!");
    return false;
  }
  PathSlot& slot = g_paths[size_t(target)];
  // Only the path is made; a slot without a name stays without one.
  if (!slot.path) slot.path = std::make_unique<CPath>();
  slot.path->Assign(s);
  return true;
}

bool Path_Delete(int32_t index) {
  if (!Path_Find(index)) return false;
  g_paths[size_t(index)] = PathSlot{};
  return true;
}

CPath* Path_Find(int32_t index) {
  return index >= 0 && size_t(index) < g_paths.size() ? g_paths[size_t(index)].path.get() : nullptr;
}
bool Path_Exists(int32_t index) { return Path_Find(index) != nullptr; }

// Case matters, and the lowest index wins when names repeat.
int32_t Path_FindByName(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_paths.size(); ++i)
    if (g_paths[i].path && g_paths[i].hasName && g_paths[i].name == name) return int32_t(i);
  return -1;
}

// The pointer leads into the slot's string, so use it before the table changes.
const char* Path_GetName(int32_t index) {
  if (!Path_Find(index) || !g_paths[size_t(index)].hasName) return "<undefined>";
  return g_paths[size_t(index)].name.c_str();
}

int32_t Path_GetCount() { return int32_t(g_paths.size()); }

int32_t Path_Count() {
  int32_t n = 0;
  for (const PathSlot& s : g_paths) n += s.path ? 1 : 0;
  return n;
}

void Path_FreeAll() { g_paths.clear(); }
void Path_ResetTable() {
  g_paths.clear();
  g_paths.shrink_to_fit();
}
