// Motion built-ins: direct motion, contact, outside and bounce moves, wrapping, random
// placement, paths, and motion planning over straight lines, potential fields and grids.
#include <cmath>

#include "animation/MotionGrid.h"
#include "animation/Path.h"
#include "drawing/sprites/CSprite.h"
#include "graphics/vertex/Primitives2D.h"
#include "library/math/Random.h"
#include "runner/builtins/GameBuiltins.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/collision/Collision.h"
#include "runner/instances/MotionPlanners.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/RuntimeError.h"

namespace {

// Target meaning every instance. The forms without an object argument pass it to the planners, and
// scripts may pass the same number to F_MpGridAddInstances.
constexpr int32_t kTargetAll = -3;

// The caller as an instance, or null after the report.
CInstance* Self(CInstance* self) {
  // The kind test matters as well as the null test, because a caller can be an object of another
  // kind that merely arrives through a CInstance pointer. Handlers test the result and do nothing
  // further on null, since the report has been made here.
  if (self && self->m_kind == OBJECT_KIND_INSTANCE) return self;
  ReportNeedsInstance(self);
  return nullptr;
}

void F_MotionSet(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  // Arguments are converted before the caller is checked, so a conversion problem surfaces ahead
  // of the missing-instance report. The other handlers that use Self keep this order.
  const float dir = ArgGetFloat(a, 0), speed = ArgGetFloat(a, 1);
  if (CInstance* i = Self(self)) {
    i->SetDirection(dir);
    i->SetSpeed(speed);
  }
}

void F_MotionAdd(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  const float dir = ArgGetFloat(a, 0), speed = ArgGetFloat(a, 1);
  if (CInstance* i = Self(self)) i->AddMotion(dir, speed);
}

void F_MoveTowardsPoint(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  const float x = ArgGetFloat(a, 0), y = ArgGetFloat(a, 1), speed = ArgGetFloat(a, 2);
  if (CInstance* i = Self(self)) i->MoveTowardsPoint(x, y, speed);
}

void F_MoveSnap(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  const float h = ArgGetFloat(a, 0), v = ArgGetFloat(a, 1);
  if (CInstance* i = Self(self)) i->MoveSnap(h, v);
}

// One body serves two script names: the template flag is fixed in the table, false for the _solid
// name and true for the _all name, and is handed on as the last argument. F_MoveOutside and
// F_MoveBounce follow the same pattern.
template <bool All>
void F_MoveContact(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  const float dir = ArgGetFloat(a, 0), max = ArgGetFloat(a, 1);
  if (CInstance* i = Self(self)) i->MoveContact(dir, max, All);
}

template <bool All>
void F_MoveOutside(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  const float dir = ArgGetFloat(a, 0), max = ArgGetFloat(a, 1);
  if (CInstance* i = Self(self)) i->MoveOutside(dir, max, All);
}

template <bool All>
void F_MoveBounce(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  const bool advanced = ArgGetBool(a, 0);
  if (CInstance* i = Self(self)) i->MoveBounce(advanced, All);
}

void F_MoveWrap(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  const bool hor = ArgGetBool(a, 0), vert = ArgGetBool(a, 1);
  const float margin = ArgGetFloat(a, 2);
  CRoomInstanceLists* room = Room_Current();
  // Self runs before the room test, so a wrong caller is reported even when there is no current
  // room.
  CInstance* i = Self(self);
  if (!room || !i) return;
  // Moves v by one period, the room size plus a margin on both sides. With size 100 and margin 10,
  // -15 becomes 105 and 115 becomes -5, while -10 and 110 themselves stay put. Only one period is
  // applied per call, so -200 becomes -80 and needs further calls to come back in.
  const auto wrap = [margin](float v, float size) {
    if (v < -margin) v += size + 2 * margin;
    if (v > size + margin) v -= size + 2 * margin;
    return v;
  };
  const float x = hor ? wrap(i->m_x, float(room->m_width)) : i->m_x;
  const float y = vert ? wrap(i->m_y, float(room->m_height)) : i->m_y;
  // An instance that did not wrap is left alone, so SetPosition runs only for a real change.
  if (x != i->m_x || y != i->m_y) i->SetPosition(x, y);
}

void F_MoveRandom(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  const float hsnap = ArgGetFloat(a, 0), vsnap = ArgGetFloat(a, 1);
  CRoomInstanceLists* room = Room_Current();
  CInstance* i = Self(self);
  if (!room || !i) return;
  float x0 = 0, x1 = float(room->m_width), y0 = 0, y1 = float(room->m_height);
  // With a shape to measure, the range is narrowed so that the bounding box, not just the origin,
  // fits in the room. For an origin at 50, a box from 42 to 58 and a room 640 wide, x runs from 8
  // to 632. Without one, the origin may land anywhere in the room.
  if (i->HasSpriteOrMask()) {
    // Must come before the m_bbox fields are read, or the range would rest on an outdated box.
    i->ComputeBoundingBox();
    x0 = std::nearbyint(i->m_x - i->m_bboxLeft);
    x1 = std::nearbyint(float(room->m_width) + i->m_x - i->m_bboxRight);
    y0 = std::nearbyint(i->m_y - i->m_bboxTop);
    y1 = std::nearbyint(float(room->m_height) + i->m_y - i->m_bboxBottom);
  }
  // Ranges beyond 32 bits are cut to it; an empty range keeps its minimum.
  const auto span = [](float lo, float hi) { return int32_t(std::fmin(std::fabs(hi - lo), 2147483520.0f)); };
  // Gives up after 100 tries and leaves the instance where it was. Each try draws x and then y, so
  // changing the order or number of draws changes where a given random sequence places things.
  for (int k = 0; k < 100; ++k) {
    float x = x0 + float(Random_IRandom(span(x0, x1)));
    float y = y0 + float(Random_IRandom(span(y0, y1)));
    // Snaps downwards to a multiple of the step: 37 with a step of 16 gives 32. A step of zero or
    // less turns snapping off and also avoids the division. The free test comes afterwards, so it
    // checks the snapped place.
    if (hsnap > 0) x = hsnap * std::floor(x / hsnap);
    if (vsnap > 0) y = vsnap * std::floor(y / vsnap);
    if (i->PlaceFree(x, y)) {
      i->SetPosition(x, y);
      return;
    }
  }
}

void F_PathStart(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  const int32_t path = ArgGetInt32(a, 0);
  const float speed = ArgGetFloat(a, 1);
  const int32_t end = ArgGetInt32(a, 2);
  const bool absolute = ArgGetBool(a, 3);
  // Scripts say whether the path is absolute, while StartPath takes the opposite flag, hence the
  // negation.
  if (CInstance* i = Self(self)) i->StartPath(path, speed, 1, 0, !absolute, end);
}

void F_PathEnd(RValue&, CInstance* self, CInstance*, int, RValue*) {
  if (CInstance* i = Self(self)) i->SetPathIndex(-1);
}

// ---------------------------------------------------------------- step planners

// The planners answer as reals.
void ResultTruth(RValue& r, bool b) { RValue_ResultReal(r, b ? 1 : 0); }

// Reads the path from argument 0, so it suits only built-ins that take the path first.
bool PathChecked(const RValue* a) {
  if (Path_Exists(ArgGetInt32(a, 0))) return true;
  ReportRuntimeError("Trying to assign to a non-existing path.");
  return false;
}

// The step forms: (x, y, step, all-or-object).
template <bool Potential, bool Object>
void F_MpStep(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  const float x = ArgGetFloat(a, 0), y = ArgGetFloat(a, 1), step = ArgGetFloat(a, 2);
  const int32_t obj = Object ? ArgGetInt32(a, 3) : kTargetAll;
  // The object forms have no flag argument; slot 3 holds the object instead, and the flag is fixed
  // to true.
  const bool all = Object ? true : ArgGetBool(a, 3);
  // Written before the caller check so that a wrong caller still yields 0. F_MpPath does the same.
  ResultTruth(r, false);
  CInstance* i = Self(self);
  if (!i) return;
  ResultTruth(r, Potential ? Motion_PotentialStep(i, x, y, step, obj, all) : Motion_LinearStep(i, x, y, step, obj, all));
}

// The path forms: (path, x, y, step [, factor], all-or-object).
template <bool Potential, bool Object>
void F_MpPath(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  if (!PathChecked(a)) return;
  const int32_t path = ArgGetInt32(a, 0);
  const float x = ArgGetFloat(a, 1), y = ArgGetFloat(a, 2), step = ArgGetFloat(a, 3);
  const float factor = Potential ? ArgGetFloat(a, 4) : 0;
  // The potential forms carry an extra factor in slot 4, which pushes the final argument from slot
  // 4 to slot 5. The table's counts of 5 and 6 match this.
  const int last = Potential ? 5 : 4;
  const int32_t obj = Object ? ArgGetInt32(a, last) : kTargetAll;
  const bool all = Object ? true : ArgGetBool(a, last);
  ResultTruth(r, false);
  CInstance* i = Self(self);
  if (!i) return;
  ResultTruth(r, Potential ? Motion_PotentialPath(i, path, x, y, step, factor, obj, all)
                                 : Motion_LinearPath(i, path, x, y, step, obj, all));
}

void F_MpPotentialSettings(RValue&, CInstance*, CInstance*, int, RValue* a) {
  Motion_PotentialSettings(ArgGetFloat(a, 0), ArgGetFloat(a, 1), ArgGetFloat(a, 2), ArgGetBool(a, 3));
}

// ---------------------------------------------------------------- grids

void F_MpGridCreate(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // The returned number is the handle that the other grid built-ins take as a script argument.
  RValue_ResultReal(r, MPGrid_Create(ArgGetInt32(a, 0), ArgGetInt32(a, 1), ArgGetInt32(a, 2), ArgGetInt32(a, 3),
                                     ArgGetInt32(a, 4), ArgGetInt32(a, 5)));
}
void F_MpGridDestroy(RValue&, CInstance*, CInstance*, int, RValue* a) { MPGrid_Destroy(ArgGetInt32(a, 0)); }
void F_MpGridClearAll(RValue&, CInstance*, CInstance*, int, RValue* a) { MPGrid_ClearAll(ArgGetInt32(a, 0)); }
void F_MpGridClearCell(RValue&, CInstance*, CInstance*, int, RValue* a) {
  MPGrid_ClearCell(ArgGetInt32(a, 0), ArgGetInt32(a, 1), ArgGetInt32(a, 2));
}
void F_MpGridAddCell(RValue&, CInstance*, CInstance*, int, RValue* a) {
  MPGrid_AddCell(ArgGetInt32(a, 0), ArgGetInt32(a, 1), ArgGetInt32(a, 2));
}
void F_MpGridGetCell(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_ResultReal(r, MPGrid_GetCell(ArgGetInt32(a, 0), ArgGetInt32(a, 1), ArgGetInt32(a, 2)));
}
void F_MpGridClearRectangle(RValue&, CInstance*, CInstance*, int, RValue* a) {
  MPGrid_ClearRectangle(ArgGetInt32(a, 0), ArgGetInt32(a, 1), ArgGetInt32(a, 2), ArgGetInt32(a, 3), ArgGetInt32(a, 4));
}
void F_MpGridAddRectangle(RValue&, CInstance*, CInstance*, int, RValue* a) {
  MPGrid_AddRectangle(ArgGetInt32(a, 0), ArgGetInt32(a, 1), ArgGetInt32(a, 2), ArgGetInt32(a, 3), ArgGetInt32(a, 4));
}

// Callback for CGrid::AddBox. The context must be the CInstance passed alongside it, since the
// cast is unchecked.
bool CellHit(void* context, float x1, float y1, float x2, float y2) {
  return static_cast<CInstance*>(context)->CollideRectangle(x1, y1, x2, y2, true);
}

// Every cell the instance covers; by box unless precise masks (or rotated boxes) decide.
void AddInstance(CGrid* grid, CInstance* i, bool precise) {
  i->ComputeBoundingBox();
  bool boxRule = false;
  if (!precise) {
    const CSprite* sprite = Sprite_Get(i->m_spriteIndex);
    // The box rule is dropped only when the sprite exists, its collision kind is rotated and no
    // mask sprite replaces it. A precise request never uses the box rule.
    boxRule = Sprite_Get(i->m_maskIndex) || !sprite || sprite->m_collisionKind != SPRITE_COLLIDE_ROTATED;
  }
  grid->AddBox(i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom, Collision_Compatibility(), boxRule,
               CellHit, i);
}

void F_MpGridAddInstances(RValue&, CInstance* self, CInstance* other, int, RValue* a) {
  CGrid* grid = MPGrid_Get(ArgGetInt32(a, 0));
  const int32_t obj = ArgGetInt32(a, 1);
  const bool precise = ArgGetBool(a, 2);
  if (!grid) return;
  // Here -1 names the caller and -2 the other instance. Neither goes through Self, so a null, dead
  // or non-instance target is skipped without a report.
  if (obj == -1 || obj == -2) {
    CInstance* i = obj == -1 ? self : other;
    if (i && i->m_kind == OBJECT_KIND_INSTANCE && i->IsAlive()) AddInstance(grid, i, precise);
    return;
  }
  CRoomInstanceLists* room = Room_Current();
  for (CInstance* i = room ? room->m_active.m_pFirst : nullptr; i; i = i->m_pNextInstance) {
    if (!i->IsAlive()) continue;
    // Numbers from 100000 up are instance ids and lower ones are object indexes: 100007 is
    // compared with m_id, while 12 is tested through IsA. An instance without an object never
    // matches an index.
    const bool match = obj == kTargetAll || (obj >= 100000 ? i->m_id == obj : i->m_pObject && i->m_pObject->IsA(obj));
    if (match) AddInstance(grid, i, precise);
  }
}

void F_MpGridPath(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // The grid is argument 0 and the path argument 1, so PathChecked cannot be used here.
  if (!Path_Exists(ArgGetInt32(a, 1))) {
    ReportRuntimeError("Trying to assign to a non-existing path.");
    return;
  }
  RValue_ResultBool(r, MPGrid_Path(ArgGetInt32(a, 0), ArgGetInt32(a, 1), ArgGetInt32(a, 2), ArgGetInt32(a, 3),
                                   ArgGetInt32(a, 4), ArgGetInt32(a, 5), ArgGetBool(a, 6)));
}

void F_MpGridDraw(RValue&, CInstance*, CInstance*, int, RValue* a) {
  const CGrid* g = MPGrid_Get(ArgGetInt32(a, 0));
  if (!g) return;
  for (int32_t i = 0; i < g->m_h; ++i) {
    for (int32_t j = 0; j < g->m_v; ++j) {
      // Negative cells get one colour, and zero or above the other.
      const uint32_t c = g->Get(i, j) < 0 ? 0x0000FFu : 0x008000u;
      // Converted to float before multiplying, so large grids cannot overflow an integer. With
      // left 10 and cell width 32, column 2 spans 74 to 106.
      const float x = float(g->m_left) + float(i) * float(g->m_cellWidth);
      const float y = float(g->m_top) + float(j) * float(g->m_cellHeight);
      Draw_RectangleColour(x, y, x + float(g->m_cellWidth), y + float(g->m_cellHeight), c, c, c, c, false);
    }
  }
}

void F_MpGridToDsGrid(RValue&, CInstance*, CInstance*, int, RValue* a) {
  MPGrid_ToDsGrid(ArgGetInt32(a, 0), ArgGetInt32(a, 1));
}

// Script name, handler and argument count. Handlers ignore the count they are called with and
// index the arguments directly, so each number here must cover the highest slot its handler reads.
constexpr GameBuiltin kBuiltins[] = {
    {"move_random", F_MoveRandom, 2},
    {"move_snap", F_MoveSnap, 2},
    {"move_towards_point", F_MoveTowardsPoint, 3},
    {"move_contact_solid", F_MoveContact<false>, 2},
    {"move_contact_all", F_MoveContact<true>, 2},
    {"move_outside_solid", F_MoveOutside<false>, 2},
    {"move_outside_all", F_MoveOutside<true>, 2},
    {"move_bounce_solid", F_MoveBounce<false>, 1},
    {"move_bounce_all", F_MoveBounce<true>, 1},
    {"move_wrap", F_MoveWrap, 3},
    {"motion_set", F_MotionSet, 2},
    {"motion_add", F_MotionAdd, 2},
    {"path_start", F_PathStart, 4},
    {"path_end", F_PathEnd, 0},
    {"mp_linear_step", F_MpStep<false, false>, 4},
    {"mp_linear_path", F_MpPath<false, false>, 5},
    {"mp_linear_step_object", F_MpStep<false, true>, 4},
    {"mp_linear_path_object", F_MpPath<false, true>, 5},
    {"mp_potential_settings", F_MpPotentialSettings, 4},
    {"mp_potential_step", F_MpStep<true, false>, 4},
    {"mp_potential_path", F_MpPath<true, false>, 6},
    {"mp_potential_step_object", F_MpStep<true, true>, 4},
    {"mp_potential_path_object", F_MpPath<true, true>, 6},
    {"mp_grid_create", F_MpGridCreate, 6},
    {"mp_grid_destroy", F_MpGridDestroy, 1},
    {"mp_grid_clear_all", F_MpGridClearAll, 1},
    {"mp_grid_clear_cell", F_MpGridClearCell, 3},
    {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5},
    {"mp_grid_add_cell", F_MpGridAddCell, 3},
    {"mp_grid_get_cell", F_MpGridGetCell, 3},
    {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5},
    {"mp_grid_add_instances", F_MpGridAddInstances, 3},
    {"mp_grid_path", F_MpGridPath, 7},
    {"mp_grid_draw", F_MpGridDraw, 1},
    {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 1},
};

}  // namespace

// The table has static storage, so the returned pointer stays valid, and the length follows the
// array when entries are added.
GameBuiltinTable GameBuiltins_Motion() { return {kBuiltins, int32_t(std::size(kBuiltins))}; }
