#pragma once
// Path assets: control points joined by straight lines or a smooth curve, open or closed,
// with the internal polyline they make and lookups by fraction of its length; and the path
// table, filled from the game data file and grown at run time. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

struct PathPoint {
  float x, y, speed;
};

class CPath {
 public:
  int32_t AddPoint(float x, float y, float speed);
  void InsertPoint(int32_t index, float x, float y, float speed);
  void ChangePoint(int32_t index, float x, float y, float speed);
  void DeletePoint(int32_t index);
  void Clear();
  void Append(const CPath* other);
  void Assign(const CPath* source);
  void Shift(float dx, float dy);
  PathPoint GetCentre() const;  // speed unused
  void Flip();
  void Mirror();
  void Rotate(float degrees);
  void Scale(float sx, float sy);
  void Reverse();
  void SetClosed(bool closed);
  void SetKind(int32_t kind);
  void SetPrecision(int32_t precision);
  // Replaces everything at once (the data file's entries; the precision is kept as read).
  void Load(int32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points);

  bool IsClosed() const { return m_closed; }
  int32_t GetKind() const { return m_kind; }
  int32_t GetPrecision() const { return m_precision; }
  int32_t GetPointCount() const { return int32_t(m_points.size()); }
  float GetLength() const { return m_length; }
  PathPoint GetPoint(int32_t index) const;
  PathPoint GetPosition(float t) const;
  float GetX(float t) const { return GetPosition(t).x; }
  float GetY(float t) const { return GetPosition(t).y; }
  float GetSpeed(float t) const { return GetPosition(t).speed; }
  int32_t GetInternalCount() const { return int32_t(m_internal.size()); }
  PathPoint GetInternal(int32_t i) const { return m_internal[size_t(i)].p; }

 private:
  struct InternalPoint {
    PathPoint p;
    float distance;
  };
  void ComputeInternal();
  void ComputeSmooth();
  void SubdivideCurve(int32_t depth, PathPoint s, PathPoint c, PathPoint e);
  void Append(PathPoint p) { m_internal.push_back({p, 0}); }

  std::vector<PathPoint> m_points;
  std::vector<InternalPoint> m_internal;
  int32_t m_kind = 0;
  bool m_closed = true;
  int32_t m_precision = 4;
  float m_length = 0;
};

// ---------------------------------------------------------------- The path table.
struct PathLoadEntry {
  bool present;
  const char* name;  // null: no name
  int32_t kind;
  bool closed;
  int32_t precision;
  std::vector<PathPoint> points;
};
// Empties the table and fills it, slot i from entry i.
bool Path_Load(const std::vector<PathLoadEntry>& entries);
int32_t Path_Add();
int32_t Path_Duplicate(int32_t index);
bool Path_Assign(int32_t target, int32_t source);
bool Path_Delete(int32_t index);
CPath* Path_Find(int32_t index);
bool Path_Exists(int32_t index);
int32_t Path_FindByName(const char* name);
const char* Path_GetName(int32_t index);
int32_t Path_GetCount();  // slots
int32_t Path_Count();     // paths that exist
void Path_FreeAll();
void Path_ResetTable();
