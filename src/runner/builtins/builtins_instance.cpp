// Instance and collision built-ins: shape and place tests over targets (numbers, refs and
// arrays of them), their list forms, finding and counting, copy, change, destruction,
// activation and the pure geometry tests.
#include <algorithm>
#include <cmath>
#include <vector>

#include "library/ds/CDS_List.h"
#include "layers/LayerBuiltins.h"
#include "library/ds/DS_Registry.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/collision/Collision.h"
#include "runner/events/EventDispatch.h"
#include "runner/builtins/GameBuiltins.h"
#include "runner/loop/GameStep.h"
#include "runner/ManagedRollback.h"
#include "runner/rooms/RoomLists.h"
#include "runner/loop/RunCommands.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/Compare.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefTypes.h"
#include "script/RuntimeError.h"

namespace {

constexpr int32_t kNoone = -4;
constexpr int32_t kTargetSelf = -1, kTargetOther = -2, kTargetAll = -3;
constexpr const char* kShapeHandleMessage = "Collision test";

bool IsInstance(const CInstance* i) { return i && i->m_kind == OBJECT_KIND_INSTANCE; }

void SetInstanceRef(RValue* v, int32_t id) { RValue_SetRef(v, kRefInstance, id); }

void ResultInstance(RValue& r, const CInstance* i) {
  if (i) RValue_ResultRef(r, kRefInstance, i->m_id);
  else RValue_ResultReal(r, kNoone);
}

// One thing a test runs against: an instance target or a tilemap handle.
struct Target {
  bool tilemap;
  int32_t value;  // the target, or the tilemap element id
};

uint32_t RefType(const RValue* v) { return uint32_t(v->m_bits >> 32); }

// The `obj` argument as targets in order; a ref of a foreign type is reported under `name`
// and then used as a plain target.
void CollectTargets(const RValue* v, const char* name, std::vector<Target>& out, bool inArray = false) {
  const uint32_t kind = RValue_GetKind(v);
  if (kind == VALUE_ARRAY && !inArray) {
    const RefArray* a = v->m_pArray;
    for (int32_t k = 0; a && k < a->Length(); ++k) CollectTargets(a->At(k), name, out, true);
    return;
  }
  if (kind == VALUE_REF) {
    const uint32_t type = RefType(v);
    if (type == kRefBackground) {
      out.push_back({true, int32_t(v->m_bits & 0xFFFFFFFFu)});
      return;
    }
    if (type != kRefObject && type != kRefInstance)
      ReportRuntimeError("%s being called with handle that isn't a tilemap, instance or object %d\n", name, int32_t(type));
    out.push_back({false, int32_t(v->m_bits & 0xFFFFFFFFu)});
    return;
  }
  out.push_back({false, ArgGetInt32(v, 0)});
}

// The shape the running built-in tests, for the tilemaps among its targets.
struct TileShape {
  enum Kind { None, Point, Rect, Ellipse, Line, Place } kind = None;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // a point, two corners, or where `self` is placed
  CInstance* self = nullptr;
};
TileShape g_tileShape;

struct TileShapeScope {
  explicit TileShapeScope(const TileShape& shape) : saved(g_tileShape) { g_tileShape = shape; }
  ~TileShapeScope() { g_tileShape = saved; }
  TileShapeScope(const TileShapeScope&) = delete;
  TileShapeScope& operator=(const TileShapeScope&) = delete;
  TileShape saved;
};

// The caller's bounding box as it would be at (x, y); the caller is left as it was.
void BoxAt(CInstance* i, float x, float y, float box[4]) {
  const float ox = i->m_x, oy = i->m_y;
  const float saved[4] = {i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom};
  const uint32_t flags = i->m_instFlags & (kInstBBoxDirty | kInstPreciseBox);
  i->m_x = x;
  i->m_y = y;
  Compute_BoundingBox(i, false);
  box[0] = i->m_bboxLeft, box[1] = i->m_bboxTop, box[2] = i->m_bboxRight, box[3] = i->m_bboxBottom;
  i->m_x = ox;
  i->m_y = oy;
  i->m_instFlags = (i->m_instFlags & ~(kInstBBoxDirty | kInstPreciseBox)) | flags;
  i->m_bboxLeft = saved[0], i->m_bboxTop = saved[1], i->m_bboxRight = saved[2], i->m_bboxBottom = saved[3];
}

bool TilemapHit(int32_t element, int32_t) {
  const TileShape& s = g_tileShape;
  switch (s.kind) {
    case TileShape::Point: return Tilemap_PointPlace(s.x1, s.y1, element);
    case TileShape::Rect: return Tilemap_CollisionRect(s.x1, s.y1, s.x2, s.y2, element);
    case TileShape::Ellipse: return Tilemap_CollisionEllipse(s.x1, s.y1, s.x2, s.y2, element);
    case TileShape::Line: return Tilemap_CollisionLine(s.x1, s.y1, s.x2, s.y2, element);
    case TileShape::Place: {
      if (!s.self || !s.self->HasSpriteOrMask()) return false;
      float box[4];
      BoxAt(s.self, s.x1, s.y1, box);
      return Tilemap_InstancePlace(box[0], box[1], box[2], box[3], element);
    }
    default: return false;
  }
}


void ResultTilemap(RValue& r, int32_t element) { RValue_ResultRef(r, kRefBackground, element); }

// A single-result test over the targets: the first hit.
template <class Worker>
void FirstHit(RValue& r, const RValue* obj, const char* name, Worker&& worker) {
  std::vector<Target> targets;
  CollectTargets(obj, name, targets);
  for (const Target& t : targets) {
    if (t.tilemap) {
      if (TilemapHit(t.value, -1)) return ResultTilemap(r, t.value);
      continue;
    }
    if (CInstance* hit = worker(t.value, -1)) return ResultInstance(r, hit);
  }
  RValue_ResultReal(r, kNoone);
}

// The list forms: every hit into the caller's list, ordered by distance from (rx, ry) when
// asked; the result is the number of hits.
template <class Worker>
void ListHits(RValue& r, const RValue* args, int listArg, bool ordered, float rx, float ry, Worker&& worker) {
  int32_t length = 0;
  void* const* slots = DsList_GetPool(&length);
  const int32_t index = ArgGetRef(args, listArg, kDsRefList, length, slots, false);
  CDS_List* dest = index >= 0 ? DsList_Get(index) : nullptr;
  if (!dest) return;
  RValue_ResultReal(r, kNoone);
  // Hits go to a temporary list first: the order is only known once all are in.
  const int32_t temp = DsList_Create();
  struct TempGuard {
    int32_t index;
    ~TempGuard() { DsList_Destroy(index); }
  } guard{temp};
  worker(temp);
  CDS_List* hits = DsList_Get(temp);
  struct Hit {
    RValue value;
    float distance;
  };
  std::vector<Hit> found;
  for (int32_t k = 0; k < hits->Size(); ++k) {
    const RValue* v = hits->GetItem(k);
    float d = 0;
    if (RefType(v) == kRefInstance) {
      if (const CInstance* i = Instance_FindById(int32_t(v->m_bits & 0xFFFFFFFFu))) {
        const float dx = i->m_x - rx, dy = i->m_y - ry;
        d = dx * dx + dy * dy;
      }
    }
    found.push_back({*v, d});
  }
  if (ordered)
    std::stable_sort(found.begin(), found.end(), [](const Hit& a, const Hit& b) { return a.distance < b.distance; });
  DsMutexScope lock;
  for (const Hit& h : found) dest->Add(&h.value);
  RValue_ResultReal(r, double(found.size()));
}

// Runs `worker(target, list)` for every target of `obj` into the list.
template <class Worker>
auto ForTargets(const RValue* obj, const char* name, Worker&& worker) {
  return [obj, name, worker](int32_t list) {
    std::vector<Target> targets;
    CollectTargets(obj, name, targets);
    for (const Target& t : targets) {
      if (t.tilemap) {
        if (TilemapHit(t.value, list)) {
          RValue v;
          RValue_SetRef(&v, kRefBackground, t.value);
          DsMutexScope lock;
          DsList_Get(list)->Add(&v);
        }
        continue;
      }
      worker(t.value, list);
    }
  };
}

// ---------------------------------------------------------------- collision_*

void F_CollisionPoint(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float x = ArgGetFloat(a, 0), y = ArgGetFloat(a, 1);
  const bool prec = ArgGetBool(a, 3), notme = ArgGetBool(a, 4);
  TileShapeScope shape({TileShape::Point, x, y});
  FirstHit(r, &a[2], "collision_point",
           [&](int32_t t, int32_t list) { return Query_CollisionPoint(self, x, y, t, prec, notme, list); });
}

void F_CollisionPointList(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float x = ArgGetFloat(a, 0), y = ArgGetFloat(a, 1);
  const bool prec = ArgGetBool(a, 3), notme = ArgGetBool(a, 4);
  TileShapeScope shape({TileShape::Point, x, y});
  ListHits(r, a, 5, ArgGetBool(a, 6), x, y,
           ForTargets(&a[2], "collision_point_list", [=](int32_t t, int32_t list) {
             Query_CollisionPoint(self, x, y, t, prec, notme, list);
           }));
}

using RectQuery = CInstance* (*)(CInstance*, float, float, float, float, int32_t, bool, bool, int32_t);

TileShape::Kind KindOf(RectQuery q) {
  if (q == Query_CollisionEllipse) return TileShape::Ellipse;
  if (q == Query_CollisionLine) return TileShape::Line;
  return TileShape::Rect;
}

void RectShape(RValue& r, CInstance* self, RValue* a, RectQuery q, const char* name) {
  const float x1 = ArgGetFloat(a, 0), y1 = ArgGetFloat(a, 1), x2 = ArgGetFloat(a, 2), y2 = ArgGetFloat(a, 3);
  const bool prec = ArgGetBool(a, 5), notme = ArgGetBool(a, 6);
  TileShapeScope shape({KindOf(q), x1, y1, x2, y2});
  FirstHit(r, &a[4], name, [&](int32_t t, int32_t list) { return q(self, x1, y1, x2, y2, t, prec, notme, list); });
}

void RectShapeList(RValue& r, CInstance* self, RValue* a, RectQuery q, const char* name, bool fromStart) {
  const float x1 = ArgGetFloat(a, 0), y1 = ArgGetFloat(a, 1), x2 = ArgGetFloat(a, 2), y2 = ArgGetFloat(a, 3);
  const bool prec = ArgGetBool(a, 5), notme = ArgGetBool(a, 6);
  const float rx = fromStart ? x1 : (x1 + x2) / 2, ry = fromStart ? y1 : (y1 + y2) / 2;
  TileShapeScope shape({KindOf(q), x1, y1, x2, y2});
  ListHits(r, a, 7, ArgGetBool(a, 8), rx, ry,
           ForTargets(&a[4], name, [=](int32_t t, int32_t list) { q(self, x1, y1, x2, y2, t, prec, notme, list); }));
}

void F_CollisionRectangle(RValue& r, CInstance* s, CInstance*, int, RValue* a) {
  RectShape(r, s, a, Query_CollisionRectangle, "collision_rectangle");
}
void F_CollisionRectangleList(RValue& r, CInstance* s, CInstance*, int, RValue* a) {
  RectShapeList(r, s, a, Query_CollisionRectangle, "collision_rectangle_list", false);
}
void F_CollisionEllipse(RValue& r, CInstance* s, CInstance*, int, RValue* a) {
  RectShape(r, s, a, Query_CollisionEllipse, kShapeHandleMessage);
}
void F_CollisionEllipseList(RValue& r, CInstance* s, CInstance*, int, RValue* a) {
  RectShapeList(r, s, a, Query_CollisionEllipse, kShapeHandleMessage, false);
}
void F_CollisionLine(RValue& r, CInstance* s, CInstance*, int, RValue* a) {
  RectShape(r, s, a, Query_CollisionLine, "collision_line");
}
void F_CollisionLineList(RValue& r, CInstance* s, CInstance*, int, RValue* a) {
  RectShapeList(r, s, a, Query_CollisionLine, "collision_line_list", true);
}

// A circle is the ellipse over its bounding square.
void F_CollisionCircle(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float x = ArgGetFloat(a, 0), y = ArgGetFloat(a, 1), rad = ArgGetFloat(a, 2);
  const bool prec = ArgGetBool(a, 4), notme = ArgGetBool(a, 5);
  TileShapeScope shape({TileShape::Ellipse, x - rad, y - rad, x + rad, y + rad});
  FirstHit(r, &a[3], kShapeHandleMessage, [&](int32_t t, int32_t list) {
    return Query_CollisionEllipse(self, x - rad, y - rad, x + rad, y + rad, t, prec, notme, list);
  });
}

void F_CollisionCircleList(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float x = ArgGetFloat(a, 0), y = ArgGetFloat(a, 1), rad = ArgGetFloat(a, 2);
  const bool prec = ArgGetBool(a, 4), notme = ArgGetBool(a, 5);
  TileShapeScope shape({TileShape::Ellipse, x - rad, y - rad, x + rad, y + rad});
  ListHits(r, a, 6, ArgGetBool(a, 7), x, y,
           ForTargets(&a[3], kShapeHandleMessage, [=](int32_t t, int32_t list) {
             Query_CollisionEllipse(self, x - rad, y - rad, x + rad, y + rad, t, prec, notme, list);
           }));
}

// ---------------------------------------------------------------- place and position

// -1 and -2 name the caller and the other instance.
int32_t SelfOtherId(int32_t t, CInstance* self, CInstance* other) {
  if (t == kTargetSelf && IsInstance(self)) return self->m_id;
  if (t == kTargetOther && IsInstance(other)) return other->m_id;
  return t;
}

bool IsPlainNumber(const RValue* v) {
  const uint32_t k = RValue_GetKind(v);
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

void F_InstancePlace(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float x = ArgGetFloat(a, 0), y = ArgGetFloat(a, 1);
  if (!IsInstance(self)) return RValue_ResultReal(r, kNoone);
  TileShapeScope shape({TileShape::Place, x, y, 0, 0, self});
  FirstHit(r, &a[2], kShapeHandleMessage,
           [&](int32_t t, int32_t list) { return self->InstancePlace(x, y, t, list); });
}

void F_InstancePlaceList(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float x = ArgGetFloat(a, 0), y = ArgGetFloat(a, 1);
  if (!IsInstance(self)) return ReportNeedsInstance(self);
  TileShapeScope shape({TileShape::Place, x, y, 0, 0, self});
  ListHits(r, a, 3, ArgGetBool(a, 4), x, y,
           ForTargets(&a[2], "instance_place_list",
                      [=](int32_t t, int32_t list) { self->InstancePlace(x, y, t, list); }));
}

void F_InstancePosition(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const float x = ArgGetFloat(a, 0), y = ArgGetFloat(a, 1);
  TileShapeScope shape({TileShape::Point, x, y});
  FirstHit(r, &a[2], "instance_position",
           [&](int32_t t, int32_t list) { return Query_InstancePosition(x, y, t, list); });
}

void F_InstancePositionList(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  const float x = ArgGetFloat(a, 0), y = ArgGetFloat(a, 1);
  const bool ordered = argc > 4 && ArgGetBool(a, 4);
  TileShapeScope shape({TileShape::Point, x, y});
  ListHits(r, a, 3, ordered, x, y,
           ForTargets(&a[2], "instance_position_list",
                      [=](int32_t t, int32_t list) { Query_InstancePosition(x, y, t, list); }));
}

// Whether the place test at (x, y) finds anything of `obj`.
bool PlaceHits(CInstance* self, CInstance* other, float x, float y, const RValue* obj) {
  if (IsPlainNumber(obj)) {
    const int32_t t = SelfOtherId(ArgGetInt32(obj, 0), self, other);
    return self->PlaceMeeting(x, y, t);
  }
  RValue r;
  RValue_SetUndefined(&r);
  TileShapeScope shape({TileShape::Place, x, y, 0, 0, self});
  FirstHit(r, obj, kShapeHandleMessage, [&](int32_t t, int32_t list) { return self->InstancePlace(x, y, t, list); });
  return RValue_GetKind(&r) == VALUE_REF;
}

void F_PlaceMeeting(RValue& r, CInstance* self, CInstance* other, int, RValue* a) {
  const float x = ArgGetFloat(a, 0), y = ArgGetFloat(a, 1);
  RValue_ResultBool(r, IsInstance(self) && PlaceHits(self, other, x, y, &a[2]));
}

void F_PlaceEmpty(RValue& r, CInstance* self, CInstance* other, int argc, RValue* a) {
  const float x = ArgGetFloat(a, 0), y = ArgGetFloat(a, 1);
  if (!IsInstance(self)) return RValue_ResultBool(r, true);
  if (argc >= 3) return RValue_ResultBool(r, !PlaceHits(self, other, x, y, &a[2]));
  RValue_ResultBool(r, self->PlaceEmpty(x, y, kTargetAll));
}

void F_PlaceFree(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float x = ArgGetFloat(a, 0), y = ArgGetFloat(a, 1);
  RValue_ResultBool(r, !IsInstance(self) || self->PlaceFree(x, y));
}

bool OffSnap(float v, float snap) { return snap > 0 && std::fabs(v - snap * std::nearbyint(v / snap)) >= 0.001f; }

void F_PlaceSnapped(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float h = ArgGetFloat(a, 0), v = ArgGetFloat(a, 1);
  if (!IsInstance(self)) return RValue_ResultBool(r, false);
  RValue_ResultBool(r, !OffSnap(self->m_x, h) && !OffSnap(self->m_y, v));
}

void F_PositionMeeting(RValue& r, CInstance* self, CInstance* other, int, RValue* a) {
  const float x = ArgGetFloat(a, 0), y = ArgGetFloat(a, 1);
  if (IsPlainNumber(&a[2])) {
    const int32_t t = SelfOtherId(ArgGetInt32(a, 2), self, other);
    return RValue_ResultBool(r, Query_CollisionPoint(self, x, y, t, true, false, -1) != nullptr);
  }
  RValue hit;
  RValue_SetUndefined(&hit);
  TileShapeScope shape({TileShape::Point, x, y});
  FirstHit(hit, &a[2], "position_meeting",
           [&](int32_t t, int32_t list) { return Query_CollisionPoint(self, x, y, t, true, false, list); });
  RValue_ResultBool(r, RValue_GetKind(&hit) == VALUE_REF);
}

void F_PositionEmpty(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_ResultBool(r, !Query_PositionOccupied(ArgGetFloat(a, 0), ArgGetFloat(a, 1), kTargetAll));
}

void F_PositionDestroy(RValue&, CInstance*, CInstance*, int, RValue* a) {
  Instance_DestroyAtPosition(ArgGetFloat(a, 0), ArgGetFloat(a, 1));
}

void F_PositionChange(RValue&, CInstance*, CInstance*, int, RValue* a) {
  Instance_ChangeAtPosition(ArgGetFloat(a, 0), ArgGetFloat(a, 1), ArgGetInt32(a, 2), ArgGetBool(a, 3));
}

// ---------------------------------------------------------------- distances

// The gap between two ranges, 0 where they overlap.
double Gap(double lo1, double hi1, double lo2, double hi2) {
  if (hi1 < lo2) return lo2 - hi1;
  if (hi2 < lo1) return lo1 - hi2;
  return 0;
}

void F_DistanceToPoint(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const double x = ArgGetFloat(a, 0), y = ArgGetFloat(a, 1);
  if (!IsInstance(self)) return ReportNeedsInstance(self);
  self->ComputeBoundingBox();
  const double dx = Gap(x, x, self->m_bboxLeft, self->m_bboxRight);
  const double dy = Gap(y, y, self->m_bboxTop, self->m_bboxBottom);
  RValue_ResultReal(r, std::sqrt(dx * dx + dy * dy));
}

// Every live instance of a target, in iteration order (a snapshot: callers may change lists).
std::vector<CInstance*> LiveInstances(int32_t target, CInstance* self, CInstance* other) {
  std::vector<CInstance*> out;
  if (target == kTargetSelf || target == kTargetOther) {
    CInstance* i = target == kTargetSelf ? self : other;
    if (IsInstance(i) && i->IsAlive()) out.push_back(i);
    return out;
  }
  CRoomInstanceLists* room = Room_Current();
  if (target == kTargetAll) {
    for (CInstance* i = room ? room->m_active.m_pFirst : nullptr; i; i = i->m_pNextInstance)
      if (i->IsAlive()) out.push_back(i);
  } else if (target >= 100000) {
    if (CInstance* i = Instance_FindById(target); i && i->IsAlive()) out.push_back(i);
  } else {
    // As instance_number counts them, so that instance_find(obj, instance_number(obj) - 1)
    // also finds an instance created this step.
    Query_VisitInstancesOf(
        target, [](void* list, CInstance* i) { return static_cast<std::vector<CInstance*>*>(list)->push_back(i), true; },
        &out);
  }
  return out;
}

void F_DistanceToObject(RValue& r, CInstance* self, CInstance* other, int, RValue* a) {
  const int32_t target = ArgGetInt32(a, 0);
  if (!IsInstance(self)) return ReportNeedsInstance(self);
  double best = 1000000;
  self->ComputeBoundingBox();
  for (CInstance* i : LiveInstances(target, self, other)) {
    if (i == self) continue;
    i->ComputeBoundingBox();
    const double dx = Gap(self->m_bboxLeft, self->m_bboxRight, i->m_bboxLeft, i->m_bboxRight);
    const double dy = Gap(self->m_bboxTop, self->m_bboxBottom, i->m_bboxTop, i->m_bboxBottom);
    best = std::min(best, std::sqrt(dx * dx + dy * dy));
  }
  RValue_ResultReal(r, best);
}

// ---------------------------------------------------------------- finding and counting

void F_InstanceFind(RValue& r, CInstance* self, CInstance* other, int, RValue* a) {
  const int32_t target = ArgGetInt32(a, 0), n = ArgGetInt32(a, 1);
  const std::vector<CInstance*> all = LiveInstances(target, self, other);
  ResultInstance(r, n >= 0 && size_t(n) < all.size() ? all[size_t(n)] : nullptr);
}

void F_InstanceExists(RValue& r, CInstance* self, CInstance* other, int, RValue* a) {
  const uint32_t kind = RValue_GetKind(&a[0]);
  if (kind == VALUE_UNDEFINED || kind == VALUE_ARRAY) return RValue_ResultBool(r, false);
  if (kind == VALUE_REF && RefType(&a[0]) != kRefInstance && RefType(&a[0]) != kRefObject)
    return RValue_ResultBool(r, false);
  const int32_t target = kind == VALUE_REF ? int32_t(a[0].m_bits & 0xFFFFFFFFu) : ArgGetInt32(a, 0);
  RValue_ResultBool(r, Instance_ExistsFromScript(self, other, target) > 0);
}

void F_InstanceNumber(RValue& r, CInstance* self, CInstance* other, int, RValue* a) {
  const int32_t target = ArgGetInt32(a, 0);
  if (target == kTargetSelf || target == kTargetOther)
    return RValue_ResultReal(r, double(LiveInstances(target, self, other).size()));
  RValue_ResultReal(r, Query_InstanceCount(target));
}

void F_InstanceNearest(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  ResultInstance(r, Query_InstanceNearest(ArgGetFloat(a, 0), ArgGetFloat(a, 1), ArgGetInt32(a, 2)));
}

void F_InstanceFurthest(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  ResultInstance(r, Query_InstanceFurthest(ArgGetFloat(a, 0), ArgGetFloat(a, 1), ArgGetInt32(a, 2)));
}

void F_InstanceIdGet(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const int32_t n = ArgGetInt32(a, 0);
  const std::vector<CInstance*> all = LiveInstances(kTargetAll, nullptr, nullptr);
  ResultInstance(r, n >= 0 && size_t(n) < all.size() ? all[size_t(n)] : nullptr);
}

// ---------------------------------------------------------------- copy and change

void F_InstanceCopy(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const bool perf = ArgGetBool(a, 0);
  if (!Room_Current()) return RValue_ResultReal(r, -1);
  if (!IsInstance(self)) {
    ReportRuntimeError("instance_copy : source is not an instance");
    return;
  }
  CInstance* copy = Instance_Create(self->m_x, self->m_y, self->m_objectIndex);
  const int32_t id = copy->m_id;
  copy->CopyFrom(self, false);
  copy->m_id = id;
  copy->m_instFlags = (copy->m_instFlags & ~(kInstLayerManaged | kInstCreated | kInstDestroying)) | kInstCreationPending;
  copy->MarkBBoxDirty();
  if (perf) {
    Event_Perform(copy, copy, EVENT_PRECREATE, 0);
    Event_Perform(copy, copy, EVENT_CREATE, 0);
    copy->m_instFlags |= kInstCreated;
  }
  ResultInstance(r, copy);
  // Reported once the copy is made: a caught report leaves it in the room.
  ManagedChangeGuard_ReportCreate(self->m_objectIndex);
}

void F_InstanceChange(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  const int32_t before = IsInstance(self) ? self->m_objectIndex : -1;
  Instance_Change(self, ArgGetInt32(a, 0), ArgGetBool(a, 1));
  // Reported once the object is changed: a caught report leaves it changed.
  if (before >= 0) ManagedChangeGuard_ReportChange(before);
}

void F_InstanceDestroy(RValue&, CInstance* self, CInstance* other, int argc, RValue* a) {
  const int32_t target = argc >= 1 ? ArgGetInt32(a, 0) : kTargetSelf;
  const bool events = argc >= 2 ? ArgGetBool(a, 1) : true;
  Instance_DestroyTarget(self, other, target, events);
}

// ---------------------------------------------------------------- activation

// The active list's live instances, and while wakings are pending the deactivated list's.
std::vector<CInstance*> ActiveSnapshot() {
  std::vector<CInstance*> out;
  CRoomInstanceLists* room = Room_Current();
  if (!room) return out;
  for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNextInstance)
    if (i->IsAlive()) out.push_back(i);
  if (!room->m_pendingActivation.empty())
    for (CInstance* i = room->m_deactivated.m_pFirst; i; i = i->m_pNextInstance)
      if (i->IsAlive()) out.push_back(i);
  return out;
}

bool Sleeping(const CInstance* i) { return (i->m_instFlags & kInstDeadMask) == kInstDeactivated; }

std::vector<CInstance*> DeactivatedSnapshot() {
  std::vector<CInstance*> out;
  CRoomInstanceLists* room = Room_Current();
  if (!room) return out;
  if (!room->m_pendingActivation.empty())
    for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNextInstance)
      if (Sleeping(i)) out.push_back(i);
  for (CInstance* i = room->m_deactivated.m_pFirst; i; i = i->m_pNextInstance)
    if (Sleeping(i)) out.push_back(i);
  return out;
}

void Wake(CInstance* i) {
  if (CRoomInstanceLists* room = Room_Current()) room->AddPendingActivation(i);
  i->SetDeactivated(false);
}

void Sleep(CInstance* i) {
  if (CRoomInstanceLists* room = Room_Current()) room->AddPendingActivation(i);
  i->SetDeactivated(true);
}

bool NotGone(const CInstance* i) { return !(i->m_instFlags & (kInstDestroyed | kInstDestroyDeferred)); }

struct Region {
  float left, top, right, bottom;
  bool inside;
  bool Outside(float l, float t, float r, float b) const {
    return t > bottom || top > b || l > right || left > r;
  }
};

Region ReadRegion(const RValue* a) {
  const float l = ArgGetFloat(a, 0), t = ArgGetFloat(a, 1);
  return {l, t, l + ArgGetFloat(a, 2), t + ArgGetFloat(a, 3), ArgGetBool(a, 4)};
}

void F_InstanceDeactivateAll(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  const bool notme = ArgGetBool(a, 0);
  for (CInstance* i : ActiveSnapshot()) Sleep(i);
  if (notme && IsInstance(self) && NotGone(self)) Wake(self);
}

void F_InstanceDeactivateObject(RValue&, CInstance* self, CInstance* other, int, RValue* a) {
  for (CInstance* i : LiveInstances(ArgGetInt32(a, 0), self, other)) Sleep(i);
}

void F_InstanceDeactivateRegion(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  const Region g = ReadRegion(a);
  const bool notme = ArgGetBool(a, 5);
  for (CInstance* i : ActiveSnapshot()) {
    i->ComputeBoundingBox();
    if (g.Outside(i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom) != g.inside) Sleep(i);
  }
  if (notme && IsInstance(self) && (self->m_instFlags & kInstDeactivated) && NotGone(self)) Wake(self);
}

void F_InstanceActivateAll(RValue&, CInstance*, CInstance*, int, RValue*) {
  for (CInstance* i : DeactivatedSnapshot()) Wake(i);
}

void F_InstanceActivateObject(RValue&, CInstance* self, CInstance* other, int, RValue* a) {
  Instance_ActivateTarget(self, other, ArgGetInt32(a, 0));
}

void F_InstanceActivateRegion(RValue&, CInstance*, CInstance*, int, RValue* a) {
  const Region g = ReadRegion(a);
  for (CInstance* i : DeactivatedSnapshot()) {
    bool outside;
    if (i->HasSpriteOrMask()) {
      i->ComputeBoundingBox();
      outside = g.Outside(i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom);
    } else {
      outside = i->m_y > g.bottom || g.top > i->m_y || i->m_x > g.right || i->m_x < g.left;
    }
    if (outside != g.inside) Wake(i);
  }
}


// ---------------------------------------------------------------- move_and_collide

// Collects what the caller moved to (x, y) touches first, as an instance ref or tilemap handle.
struct Toucher {
  CInstance* self;
  std::vector<Target> targets;
  bool At(float x, float y, RValue* hit) {
    for (const Target& t : targets) {
      if (t.tilemap) {
        TileShapeScope shape({TileShape::Place, x, y, 0, 0, self});
        if (TilemapHit(t.value, -1)) return RValue_SetRef(hit, kRefBackground, t.value), true;
      } else if (CInstance* i = self->InstancePlace(x, y, t.value, -1)) {
        return SetInstanceRef(hit, i->m_id), true;
      }
    }
    return false;
  }
};

// The array of what was touched, each once, in the order first touched.
class TouchedList {
 public:
  explicit TouchedList(RValue& r) : m_r(r) {
    RefArray* a = RefArray_Create();
    a->m_pOwner = g_pCurrentArrayOwner;
    RValue_Destroy(&r);
    r.m_pArray = a;
    r.m_flags = 0;
    r.m_kind = VALUE_ARRAY;
  }
  void Add(const RValue& v) {
    for (const RValue& seen : m_seen)
      if (seen.m_bits == v.m_bits) return;
    m_seen.push_back(v);
    RefArray_SetElement(&m_r, &v, nullptr, int32_t(m_seen.size() - 1));
  }

 private:
  RValue& m_r;
  std::vector<RValue> m_seen;
};

bool Given(int argc, const RValue* a, int i) { return argc > i && RValue_GetKind(&a[i]) != VALUE_UNDEFINED; }

void F_MoveAndCollide(RValue& r, CInstance* self, CInstance* other, int argc, RValue* a) {
  if (!IsInstance(self)) {
    ReportRuntimeError("Error:: move_and_collide::current self is not an instance");
    return;
  }
  const float dx = ArgGetFloat(a, 0), dy = ArgGetFloat(a, 1);
  TouchedList touched(r);
  const int32_t iterations = Given(argc, a, 3) ? ArgGetInt32(a, 3) : 4;
  float xoff = 0, yoff = 0, maxX = -1, maxY = -1;
  if (argc >= 6) {
    if (Given(argc, a, 4)) xoff = ArgGetFloat(a, 4);
    if (Given(argc, a, 5)) yoff = ArgGetFloat(a, 5);
  }
  if (argc >= 8) {
    if (Given(argc, a, 6)) maxX = ArgGetFloat(a, 6);
    if (Given(argc, a, 7)) maxY = ArgGetFloat(a, 7);
  }
  Toucher touch{self, {}};
  if (IsPlainNumber(&a[2])) {
    const int32_t t = SelfOtherId(ArgGetInt32(a, 2), self, other);
    if (t == kNoone) return;
    touch.targets.push_back({false, t});
  } else {
    CollectTargets(&a[2], kShapeHandleMessage, touch.targets);
  }
  RValue hit;
  if (touch.At(self->m_x, self->m_y, &hit)) return;
  if (std::fabs(dx) < g_CompareEpsilon && std::fabs(dy) < g_CompareEpsilon) return;
  if (iterations <= 0) return;

  const float x0 = self->m_x, y0 = self->m_y;
  const auto clamp = [&](float& x, float& y) {
    if (maxX >= 0) x = std::clamp(x, x0 - maxX, x0 + maxX);
    if (maxY >= 0) y = std::clamp(y, y0 - maxY, y0 + maxY);
  };
  bool slide = xoff != 0 || yoff != 0;
  float sx = 0, sy = 0;
  if (slide) {
    const float l = std::sqrt(xoff * xoff + yoff * yoff);
    sx = xoff / l, sy = yoff / l;
  }
  const float length = std::sqrt(dx * dx + dy * dy);
  const float ux = dx / length, uy = dy / length, step = length / float(iterations);
  float remaining = length;
  constexpr float kHalfRoot2 = 0.70710677f;
  // Moves there when free; otherwise notes what blocks it.
  const auto tryAt = [&](float x, float y) {
    clamp(x, y);
    RValue blocker;
    if (touch.At(x, y, &blocker)) {
      touched.Add(blocker);
      return false;
    }
    self->SetPosition(x, y);
    return true;
  };
  for (int32_t j = 0; j < iterations; ++j) {
    if (remaining <= 0) break;
    const float len = std::min(step, remaining);
    if (tryAt(self->m_x + ux * len, self->m_y + uy * len)) {
      remaining -= len;
      continue;
    }
    const int32_t attempts = iterations - j;
    bool moved = false;
    for (int32_t k = 1; k < attempts && !moved; ++k) {
      const float fk = float(k), x = self->m_x, y = self->m_y;
      if (slide) {
        moved = tryAt(x + (fk * sx + ux) * kHalfRoot2 * len, y + (fk * sy + uy) * kHalfRoot2 * len);
      } else {
        moved = tryAt(x + (ux + fk * uy) * kHalfRoot2 * len, y + (uy - fk * ux) * kHalfRoot2 * len) ||
                tryAt(x + (ux - fk * uy) * kHalfRoot2 * len, y + (fk * ux + uy) * kHalfRoot2 * len);
      }
      if (moved) remaining -= fk * len;
    }
    if (!moved) return;
  }
}

// ---------------------------------------------------------------- geometry

bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
  const float ex = x2 - x1, ey = y2 - y1, fx = x3 - x1, fy = y3 - y1, wx = px - x1, wy = py - y1;
  const float ee = ex * ex + ey * ey, ef = ex * fx + ey * fy, ff = fx * fx + fy * fy;
  const float pa = wx * ex + wy * ey, pb = wx * fx + wy * fy;
  const float inv = 1 / (ee * ff - ef * ef);
  const float s = (ee * pb - pa * ef) * inv, t = (pa * ff - pb * ef) * inv;
  return s >= 0 && t >= 0 && s + t < 1;
}

void F_PointInCircle(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const float dx = ArgGetFloat(a, 0) - ArgGetFloat(a, 2), dy = ArgGetFloat(a, 1) - ArgGetFloat(a, 3);
  RValue_ResultReal(r, std::sqrt(dx * dx + dy * dy) <= ArgGetFloat(a, 4) ? 1 : 0);
}

void F_PointInRectangle(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const float px = ArgGetFloat(a, 0), py = ArgGetFloat(a, 1);
  const bool in = ArgGetFloat(a, 2) <= px && px <= ArgGetFloat(a, 4) && ArgGetFloat(a, 3) <= py && py <= ArgGetFloat(a, 5);
  RValue_ResultReal(r, in ? 1 : 0);
}

void F_PointInTriangle(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  float v[8];
  for (int k = 0; k < 8; ++k) v[k] = ArgGetFloat(a, k);
  RValue_ResultReal(r, PointInTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]) ? 1 : 0);
}

struct Box {
  float l, t, r, b;
  bool Has(float x, float y) const { return l <= x && x <= r && t <= y && y <= b; }
};

Box ReadBox(const RValue* a, int first) {
  const float x1 = ArgGetFloat(a, first), y1 = ArgGetFloat(a, first + 1);
  const float x2 = ArgGetFloat(a, first + 2), y2 = ArgGetFloat(a, first + 3);
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

void F_RectangleInRectangle(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const Box s = ReadBox(a, 0), d = ReadBox(a, 4);
  const bool all = d.Has(s.l, s.t) && d.Has(s.r, s.t) && d.Has(s.l, s.b) && d.Has(s.r, s.b);
  // Two axis-aligned boxes overlap (edges included) exactly when both ranges meet.
  const bool overlap = s.l <= d.r && d.l <= s.r && s.t <= d.b && d.t <= s.b;
  RValue_ResultReal(r, all ? 1 : overlap ? 2 : 0);
}

void F_RectangleInCircle(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const float sx1 = ArgGetFloat(a, 0), sy1 = ArgGetFloat(a, 1), sx2 = ArgGetFloat(a, 2), sy2 = ArgGetFloat(a, 3);
  const float cx = ArgGetFloat(a, 4), cy = ArgGetFloat(a, 5), rad = ArgGetFloat(a, 6);
  const float nx = std::min(sx2, std::max(sx1, cx)) - cx, ny = std::min(sy2, std::max(sy1, cy)) - cy;
  const float r2 = rad * rad;
  if (nx * nx + ny * ny > r2) return RValue_ResultReal(r, 0);
  const auto within = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r2; };
  const bool all = within(sx1, sy1) && within(sx2, sy1) && within(sx1, sy2) && within(sx2, sy2);
  RValue_ResultReal(r, all ? 1 : 2);
}

void Project(const float* pts, int n, float ax, float ay, float& lo, float& hi) {
  lo = hi = pts[0] * ax + pts[1] * ay;
  for (int k = 1; k < n; ++k) {
    const float p = pts[2 * k] * ax + pts[2 * k + 1] * ay;
    lo = std::min(lo, p), hi = std::max(hi, p);
  }
}

void F_RectangleInTriangle(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const float sx1 = ArgGetFloat(a, 0), sy1 = ArgGetFloat(a, 1), sx2 = ArgGetFloat(a, 2), sy2 = ArgGetFloat(a, 3);
  float tri[6];
  for (int k = 0; k < 6; ++k) tri[k] = ArgGetFloat(a, 4 + k);
  const float rect[8] = {sx1, sy1, sx2, sy1, sx2, sy2, sx1, sy2};
  int inside = 0;
  for (int k = 0; k < 4; ++k)
    inside += PointInTriangle(rect[2 * k], rect[2 * k + 1], tri[0], tri[1], tri[2], tri[3], tri[4], tri[5]) ? 1 : 0;
  if (inside == 4) return RValue_ResultReal(r, 1);
  if (inside > 0) return RValue_ResultReal(r, 2);
  float axes[10] = {0, 1, 1, 0};
  for (int e = 0; e < 3; ++e) {
    const int n = (e + 1) % 3;
    axes[4 + 2 * e] = -(tri[2 * n + 1] - tri[2 * e + 1]);
    axes[5 + 2 * e] = tri[2 * n] - tri[2 * e];
  }
  for (int k = 0; k < 5; ++k) {
    float tmin, tmax, rmin, rmax;
    Project(tri, 3, axes[2 * k], axes[2 * k + 1], tmin, tmax);
    Project(rect, 4, axes[2 * k], axes[2 * k + 1], rmin, rmax);
    if (tmin >= rmax || rmin >= tmax) return RValue_ResultReal(r, 0);
  }
  RValue_ResultReal(r, 2);
}

constexpr GameBuiltin kBuiltins[] = {
    {"place_free", F_PlaceFree, 2},
    {"place_empty", F_PlaceEmpty, 2},
    {"place_meeting", F_PlaceMeeting, 3},
    {"place_snapped", F_PlaceSnapped, 2},
    {"distance_to_point", F_DistanceToPoint, 2},
    {"distance_to_object", F_DistanceToObject, 1},
    {"collision_point", F_CollisionPoint, 5},
    {"collision_point_list", F_CollisionPointList, 7},
    {"collision_rectangle", F_CollisionRectangle, 7},
    {"collision_rectangle_list", F_CollisionRectangleList, 9},
    {"collision_circle", F_CollisionCircle, 6},
    {"collision_circle_list", F_CollisionCircleList, 8},
    {"collision_ellipse", F_CollisionEllipse, 7},
    {"collision_ellipse_list", F_CollisionEllipseList, 9},
    {"collision_line", F_CollisionLine, 7},
    {"collision_line_list", F_CollisionLineList, 9},
    {"move_and_collide", F_MoveAndCollide, 5},
    {"instance_find", F_InstanceFind, 2},
    {"instance_exists", F_InstanceExists, 1},
    {"instance_number", F_InstanceNumber, 1},
    {"instance_position", F_InstancePosition, 3},
    {"instance_position_list", F_InstancePositionList, 4},
    {"instance_nearest", F_InstanceNearest, 3},
    {"instance_furthest", F_InstanceFurthest, 3},
    {"instance_place", F_InstancePlace, 3},
    {"instance_place_list", F_InstancePlaceList, 5},
    {"instance_copy", F_InstanceCopy, 1},
    {"instance_change", F_InstanceChange, 2},
    {"instance_destroy", F_InstanceDestroy, -1},
    {"position_empty", F_PositionEmpty, 2},
    {"position_meeting", F_PositionMeeting, 3},
    {"position_destroy", F_PositionDestroy, 2},
    {"position_change", F_PositionChange, 4},
    {"instance_id_get", F_InstanceIdGet, 1},
    {"instance_deactivate_all", F_InstanceDeactivateAll, 1},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6},
    {"instance_activate_all", F_InstanceActivateAll, 0},
    {"instance_activate_object", F_InstanceActivateObject, 1},
    {"instance_activate_region", F_InstanceActivateRegion, 5},
    {"point_in_rectangle", F_PointInRectangle, 6},
    {"point_in_triangle", F_PointInTriangle, 8},
    {"point_in_circle", F_PointInCircle, 5},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10},
    {"rectangle_in_circle", F_RectangleInCircle, 7},
};

}  // namespace

GameBuiltinTable GameBuiltins_Instance() { return {kBuiltins, int32_t(std::size(kBuiltins))}; }

void Instance_ActivateTarget(CInstance* self, CInstance* other, int32_t target) {
  if (target == kTargetSelf || target == kTargetOther) {
    CInstance* i = target == kTargetSelf ? self : other;
    if (IsInstance(i) && NotGone(i)) Wake(i);
    return;
  }
  if (target >= 100000) {
    CInstance* i = Instance_FindById(target);
    if (i && Sleeping(i)) Wake(i);
    return;
  }
  for (CInstance* i : DeactivatedSnapshot())
    if (target == kTargetAll || (i->m_pObject && i->m_pObject->IsA(target))) Wake(i);
}

int32_t Instance_ExistsFromScript(CInstance* self, CInstance* other, int32_t target) {
  return int32_t(LiveInstances(target, self, other).size());
}

void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool executeEvent) {
  for (CInstance* i : LiveInstances(target, self, other)) {
    if (i->m_instFlags & (kInstDestroyed | kInstDeactivated)) continue;
    if (ManagedChangeGuard_RefusesDestroy(i)) continue;
    if (Instance_DeferDestroy(i, executeEvent)) continue;
    if (executeEvent) {
      Instance_Destroy(i);
    } else {
      Event_Perform(i, i, EVENT_CLEANUP, 0);
      i->m_instFlags |= kInstDestroyed;
      Instance_CountRemoval(i);
    }
  }
}

void Instance_DestroyFromScript(CInstance* self, CInstance* other, int argc, RValue** args) {
  const int32_t target = argc >= 1 ? ArgGetInt32(args[0], 0) : kTargetSelf;
  const bool events = argc >= 2 ? ArgGetBool(args[1], 0) : true;
  Instance_DestroyTarget(self, other, target, events);
}
