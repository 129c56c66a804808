// The engine side of the spatial built-ins: instances of a target at a point, in a rectangle,
// on a line or in an ellipse, at another position of the caller, nearest and furthest, the
// instance count, and the movement commands built on the place tests.
#include <cfloat>
#include <cmath>
#include <vector>

#include "drawing/sprites/CSprite.h"
#include "library/ds/CDS_List.h"
#include "library/ds/DS_Registry.h"
#include "library/math/MathDirect.h"
#include "runner/collision/Collision.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "script/Console.h"
#include "script/RuntimeError.h"

namespace {

// Answers spatial questions about a target, which is an object index, an instance id from 100000
// up, or -3 for all instances, and builds movement commands on the answers. Rectangle and line
// queries and FindAt ask Query_PrepareTarget whether to search the collision tree or walk instance
// lists, while point and ellipse queries walk directly. Hits pass to a Finder, which keeps the
// first or appends each to a list. Tests at another position shift the caller with TrialPosition,
// and bouncing, contact and outside moves reach them through IsFreeAt. Tree searches share one hit
// buffer, so none may start while another's hits are being read.
constexpr int32_t kTargetAll = -3;
constexpr int32_t kFirstInstanceId = 100000;

// On failure the place tests return their "nothing there" answer: null or false for hits, true for
// empty or free.
bool IsInstance(const CInstance* self) {
  if (self && self->m_kind == OBJECT_KIND_INSTANCE) return true;
  ReportRuntimeError("current self is not an instance");
  return false;
}

void AppendToList(int32_t list, const CInstance* i) {
  DsMutexScope lock;
  CDS_List* l = DsList_Get(list);
  // An unknown list drops the hit silently.
  if (!l) return;
  RValue v;
  // The reference kind fills the upper 32 bits and the id the lower: id 100005 gives
  // 0x04000001000186A5.
  v.m_bits = (uint64_t(kRefInstance) << 32) | uint32_t(i->m_id);
  v.m_flags = 0;
  v.m_kind = VALUE_REF;
  l->Add(&v);
}

// A tree hit against the target.
bool MatchesTarget(const CInstance* hit, int32_t target) {
  if (!hit->IsAlive()) return false;
  if (target == kTargetAll) return true;
  if (target >= kFirstInstanceId) return hit->m_id == target;
  if (target < 0) {
    DiagnosticConsole_Printf("not sure if this should happen\n");
    return false;
  }
  // IsA accepts descendants, so a child object's instance matches its parent as target.
  return hit->m_pObject && hit->m_pObject->IsA(target);
}

// Every alive instance of the target in list order until `fn` returns false.
template <class Fn>
void WalkTarget(int32_t target, Fn&& fn) {
  CRoomInstanceLists* room = Room_Current();
  if (target == kTargetAll) {
    if (!room) return;
    for (CInstance* i = room->m_active.m_pFirst; i;) {
      // The successor is read before the call, so the walk can go on even if fn unlinks this
      // instance.
      CInstance* next = i->m_pNextInstance;
      if (i->IsAlive() && !fn(i)) return;
      i = next;
    }
  } else if (target >= kFirstInstanceId) {
    CInstance* i = Instance_FindById(target);
    if (i && i->IsAlive()) fn(i);
  } else if (CObjectClass* c = Object_Find(target)) {
    for (auto* n = c->m_instancesRecursive.First(); n;) {
      auto* next = n->next;
      if (n->element && n->element->IsAlive() && !fn(n->element)) return;
      n = next;
    }
  }
}

// The first hit (or every hit into the list) of a shape test over the target.
struct Finder {
  // Null for queries without a caller; it is then only compared with hits.
  CInstance* self;
  bool notMe;
  int32_t list;
  int32_t target;
  CInstance* result = nullptr;
  // Takes a hit; false when the search should stop.
  bool Take(CInstance* i) {
    // Collecting into a list never stops the search, so each hit is appended; without one the
    // first hit ends it.
    if (list >= 0) {
      AppendToList(list, i);
      return true;
    }
    result = i;
    return false;
  }
  // With a list the answer is null even when hits were found; they are only in the list.
  CInstance* Answer() const { return list >= 0 ? nullptr : result; }
};

template <class Test>
CInstance* WalkFind(Finder& f, Test&& test) {
  WalkTarget(f.target, [&](CInstance* i) {
    if (f.notMe && i == f.self) return true;
    // True means "go on": a miss continues, and a hit leaves the choice to Take.
    return !test(i) || f.Take(i);
  });
  return f.Answer();
}

// Saves and restores the caller's position, box and box flags around a test elsewhere.
class TrialPosition {
 public:
  TrialPosition(CInstance* i, float x, float y) : m_i(i) {
    m_x = i->m_x, m_y = i->m_y;
    m_box = {i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom};
    // Only these two flags are saved, and the destructor puts back just them, so other flags
    // changed during the trial survive.
    m_flags = i->m_instFlags & (kInstBBoxDirty | kInstPreciseBox);
    // Written directly rather than through SetPosition, since the move is temporary and the
    // destructor undoes it.
    i->m_x = x, i->m_y = y;
    Compute_BoundingBox(i, false);
  }
  ~TrialPosition() {
    m_i->m_x = m_x, m_i->m_y = m_y;
    m_i->m_bboxLeft = m_box.left, m_i->m_bboxTop = m_box.top;
    m_i->m_bboxRight = m_box.right, m_i->m_bboxBottom = m_box.bottom;
    m_i->m_instFlags = (m_i->m_instFlags & ~(kInstBBoxDirty | kInstPreciseBox)) | m_flags;
  }
  // A copy would restore the same instance a second time, perhaps after it had really moved.
  TrialPosition(const TrialPosition&) = delete;
  TrialPosition& operator=(const TrialPosition&) = delete;

 private:
  CInstance* m_i;
  float m_x, m_y;
  CollisionBox m_box;
  uint32_t m_flags;
};

// Every tree hit of a search, collected before any test runs: a test may bring a box up to
// date, which moves tree entries and must not happen inside the search. Queries do not nest.
template <class Search>
const std::vector<CInstance*>& TreeHits(Search&& search) {
  // Reused by each search of the same template instance; the returned reference holds only until
  // the next such call clears it.
  static std::vector<CInstance*> hits;
  hits.clear();
  search(
      [](CInstance* hit, void* out) {
        static_cast<std::vector<CInstance*>*>(out)->push_back(hit);
        return true;
      },
      static_cast<void*>(&hits));
  return hits;
}

// Tree hits of the caller's (trial) box that pass `accept`, into the finder.
template <class Accept>
void SearchAtBox(Finder& f, Accept&& accept) {
  const CInstance* s = f.self;
  // The box is read when the search runs, so the TrialPosition must already be in place.
  // Overlapping boxes are only candidates; accept makes the real decision.
  for (CInstance* hit : TreeHits([&](RTreeVisit visit, void* out) {
         RTree_Search(s->m_bboxLeft, s->m_bboxTop, s->m_bboxRight, s->m_bboxBottom, visit, out);
       }))
    if (accept(hit) && !f.Take(hit)) return;
}

// Any instance of the target colliding with the caller at (x, y), by tree or by list walk.
CInstance* FindAt(CInstance* self, float x, float y, int32_t target, int32_t list, bool skipSameId) {
  CObjectClass* object = nullptr;
  const int32_t how = Query_PrepareTarget(target, &object);
  Finder f{self, false, list, target};
  if (how < 0) return nullptr;
  if (how == 1) {
    // Both updates must come before the trial: the tree needs current boxes, and the trial would
    // otherwise save and later restore a stale box of the caller.
    RTree_ProcessDirtyBoxes();
    self->ComputeBoundingBox();
    TrialPosition trial(self, x, y);
    SearchAtBox(f, [&](CInstance* hit) {
      if (hit == self || (skipSameId && hit->m_id == self->m_id)) return false;
      return MatchesTarget(hit, target) && Collision_Instance(hit, self, false);
    });
    return f.Answer();
  }
  // No tree update is needed here, as this branch reads only the instance lists.
  TrialPosition trial(self, x, y);
  WalkTarget(target, [&](CInstance* i) {
    if (i == self || (skipSameId && i->m_id == self->m_id)) return true;
    return !Collision_Instance(i, self, true) || f.Take(i);
  });
  return f.Answer();
}

// With all set, any other instance blocks; otherwise only solid ones do.
bool IsFreeAt(CInstance* self, float x, float y, bool all) { return all ? self->PlaceEmpty(x, y, kTargetAll) : self->PlaceFree(x, y); }

}  // namespace

// ---------------------------------------------------------------- targets

int32_t Query_PrepareTarget(int32_t target, CObjectClass** object) {
  *object = nullptr;
  // Returns 1 to search the tree, 2 to walk lists, and -1 when there is nothing to find. An id
  // needs just one lookup, so the tree would gain nothing.
  if (target >= kFirstInstanceId) return 2;
  if (target == kTargetAll) {
    // The first query over all instances enters them into the tree; later ones find the mark set
    // and skip this work.
    if (!RTree_AllInTree()) {
      RTree_SetAllInTree(true);
      for (int32_t k = 0; k < Object_Count(); ++k) {
        CObjectClass* c = Object_Find(k);
        if (!c) continue;
        c->m_flags |= kObjectKeepInTree;
        // The object's own list is enough, because the outer loop visits descendants too; the
        // recursive list would repeat instances.
        for (auto* n = c->m_instances.First(); n; n = n->next) {
          CInstance* i = n->element;
          if (!i || (i->m_instFlags & RTree_ExclusionMask()) || !Instance_CollisionSprite(i)) continue;
          i->ComputeBoundingBox();
          // Updating the box may already have entered the instance, so the flag is checked again
          // to avoid a second entry.
          if (!(i->m_instFlags & kInstInCollisionTree)) RTree_UpdateInstance(i, {i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom});
        }
      }
    }
    return 1;
  }
  CObjectClass* c = target >= 0 ? Object_Find(target) : nullptr;
  *object = c;
  if (!c) return -1;
  const int32_t count = c->m_instancesRecursive.Count();
  if (count == 0) return -1;
  // With fewer instances than the tree has levels, walking the list is the cheaper way, and the
  // object is not marked for the tree.
  if (count < RTree_RootLevel()) return 2;
  if ((c->m_flags & (kObjectKeepInTree | kObjectCollides)) || RTree_AllInTree()) return 1;
  // The mark is kept per object, so descendants need it as well: their instances are in the
  // recursive list entered below. A tree rebuild can clear the marks, after which the next query
  // enters them again.
  for (int32_t k = 0; k < Object_Count(); ++k)
    if (CObjectClass* d = Object_Find(k); d && d->IsA(target)) d->m_flags |= kObjectKeepInTree;
  for (auto* n = c->m_instancesRecursive.First(); n; n = n->next) {
    CInstance* i = n->element;
    if (!i || (i->m_instFlags & RTree_ExclusionMask())) continue;
    i->ComputeBoundingBox();
    if (!(i->m_instFlags & kInstInCollisionTree)) RTree_UpdateInstance(i, {i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom});
  }
  return 1;
}

// ---------------------------------------------------------------- shapes

CInstance* Query_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe, int32_t list) {
  Finder f{self, notMe, list, target};
  return WalkFind(f, [&](CInstance* i) { return i->CollidePoint(x, y, precise); });
}

CInstance* Query_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                                  bool notMe, int32_t list) {
  Finder f{self, notMe, list, target};
  return WalkFind(f, [&](CInstance* i) { return i->CollideEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Query_InstancePosition(float x, float y, int32_t target, int32_t list) {
  // There is no caller to leave out, and the point test is always precise.
  Finder f{nullptr, false, list, target};
  return WalkFind(f, [&](CInstance* i) { return i->CollidePoint(x, y, true); });
}

bool Query_PositionOccupied(float x, float y, int32_t target) { return Query_InstancePosition(x, y, target, -1) != nullptr; }

namespace {

// The rectangle and line queries: the tree when the target allows, else the lists.
template <class Test, class Search>
CInstance* TreeOrWalk(Finder& f, Test&& test, Search&& search) {
  if (!Room_Current()) return nullptr;
  CObjectClass* object = nullptr;
  const int32_t how = Query_PrepareTarget(f.target, &object);
  if (how < 0) return nullptr;
  if (how == 2) return WalkFind(f, test);
  // An instance that moved would otherwise be searched for at its old box.
  RTree_ProcessDirtyBoxes();
  for (CInstance* hit : TreeHits(search)) {
    // These cheap filters run before the shape test, since the tree holds instances of other
    // objects too.
    if (!MatchesTarget(hit, f.target) || (f.notMe && hit == f.self)) continue;
    if (test(hit) && !f.Take(hit)) break;
  }
  return f.Answer();
}

}  // namespace

CInstance* Query_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                                    bool notMe, int32_t list) {
  Finder f{self, notMe, list, target};
  return TreeOrWalk(
      f, [&](CInstance* i) { return i->CollideRectangle(x1, y1, x2, y2, precise); },
      [&](RTreeVisit visit, void* ctx) { RTree_Search(x1, y1, x2, y2, visit, ctx); });
}

CInstance* Query_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                               bool notMe, int32_t list) {
  Finder f{self, notMe, list, target};
  return TreeOrWalk(
      f, [&](CInstance* i) { return i->CollideLine(x1, y1, x2, y2, precise); },
      [&](RTreeVisit visit, void* ctx) { RTree_SearchLine(x1, y1, x2, y2, visit, ctx); });
}

// ---------------------------------------------------------------- nearest, furthest, count

namespace {

// The first instance of the target whose squared distance from (x, y) beats all before it. An
// object's instances are those instance_number counts, the ones made this step among them.
template <class Better>
CInstance* Extreme(float x, float y, int32_t target, float start, Better&& better) {
  // Instance ids find nothing here, unlike in the collision queries.
  if (target >= kFirstInstanceId) return nullptr;
  struct Search {
    float x, y, bestD;
    Better& better;
    CInstance* best = nullptr;
    bool Take(CInstance* i) {
      const float dx = i->m_x - x, dy = i->m_y - y, d = dx * dx + dy * dy;
      // Both comparisons passed in are strict, so on a tie the earlier instance stays. Squared
      // distances order the same way as real ones and save the root.
      if (better(d, bestD)) best = i, bestD = d;
      return true;
    }
  } search{x, y, start, better};
  // For -3 only the active list is searched; an object target also covers instances still waiting
  // to become active.
  if (target == kTargetAll) {
    WalkTarget(target, [&](CInstance* i) { return search.Take(i); });
  } else {
    // The visitor is a plain function pointer, so the lambda captures nothing and gets its state
    // through user.
    Query_VisitInstancesOf(
        target, [](void* user, CInstance* i) { return static_cast<Search*>(user)->Take(i); }, &search);
  }
  return search.best;
}

}  // namespace

CInstance* Query_InstanceNearest(float x, float y, int32_t target) {
  return Extreme(x, y, target, FLT_MAX, [](float d, float best) { return d < best; });
}

CInstance* Query_InstanceFurthest(float x, float y, int32_t target) {
  // Starting at -1 lets an instance exactly at (x, y) win, since its distance of 0 is still
  // greater.
  return Extreme(x, y, target, -1, [](float d, float best) { return d > best; });
}

// Visits the recursive list, then instances waiting for an object change, then those waiting for
// creation, until visit returns false. The next node is read after the call, unlike in WalkTarget,
// so a visitor must not unlink the instance it is given.
void Query_VisitInstancesOf(int32_t object, bool (*visit)(void* user, CInstance* instance), void* user) {
  CRoomInstanceLists* room = Room_Current();
  CObjectClass* c = object >= 0 ? Object_Find(object) : nullptr;
  if (!room || !c) return;
  for (auto* node = c->m_instancesRecursive.First(); node; node = node->next) {
    CInstance* i = node->element;
    // Instances with a pending change are left to the next loop, which judges them by their
    // present m_pObject; without this test one could be visited twice.
    if (i && i->IsAlive() && !(i->m_instFlags & kInstObjectChangePending) && !visit(user, i)) return;
  }
  for (int32_t k = 0; k < Instance_ObjectChangeCount(); ++k) {
    CInstance* i = Instance_ObjectChangeAt(k);
    if (i->IsAlive() && i->m_pObject && i->m_pObject->IsA(object) && !visit(user, i)) return;
  }
  for (size_t k = 0; k < room->m_pendingActivation.size(); ++k) {
    CInstance* i = room->m_pendingActivation[k];
    // The pending list is filtered by flag, so an entry that is there without being newly created
    // is not visited.
    if (i->IsAlive() && (i->m_instFlags & kInstCreationPending) && i->m_pObject && i->m_pObject->IsA(object) &&
        !visit(user, i))
      return;
  }
}

int32_t Query_InstanceCount(int32_t target) {
  CRoomInstanceLists* room = Room_Current();
  if (!room) return 0;
  int32_t n = 0;
  if (target == kTargetAll) {
    for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNextInstance) n += i->IsAlive() ? 1 : 0;
    return n;
  }
  if (target >= kFirstInstanceId) {
    const CInstance* i = Instance_FindById(target);
    return i && i->IsAlive() ? 1 : 0;
  }
  // The comma operator counts first and then returns true, so the visit never stops early.
  Query_VisitInstancesOf(target, [](void* count, CInstance*) { return ++*static_cast<int32_t*>(count), true; }, &n);
  return n;
}

// ---------------------------------------------------------------- at another position

CInstance* CInstance::InstancePlace(float x, float y, int32_t target, int32_t list) {
  if (!IsInstance(this)) return nullptr;
  return FindAt(this, x, y, target, list, false);
}

bool CInstance::PlaceMeeting(float x, float y, int32_t target) {
  if (!IsInstance(this)) return false;
  return FindAt(this, x, y, target, -1, false) != nullptr;
}

bool CInstance::PlaceEmpty(float x, float y, int32_t target) {
  if (!Room_Current()) return true;
  if (!IsInstance(this)) return true;
  // Unlike PlaceMeeting, this also skips hits that carry the caller's id, not just the caller
  // itself.
  return FindAt(this, x, y, target, -1, true) == nullptr;
}

bool CInstance::PlaceFree(float x, float y) {
  if (!IsInstance(this)) return true;
  // Searches the tree as it stands, without Query_PrepareTarget, so a solid is found only if it
  // has an entry there. As in FindAt, boxes are updated before the trial begins.
  RTree_ProcessDirtyBoxes();
  ComputeBoundingBox();
  TrialPosition trial(this, x, y);
  Finder f{this, false, -1, kTargetAll};
  SearchAtBox(f, [&](CInstance* hit) {
    return hit->IsAlive() && (hit->m_instFlags & kInstSolid) && hit->m_id != m_id && Collision_Instance(hit, this, false);
  });
  return f.result == nullptr;
}

// ---------------------------------------------------------------- movement

void CInstance::MoveBounce(bool advanced, bool all) {
  if (!IsInstance(this)) return;
  bool collided = false;
  // An instance that already overlaps first goes back to its previous position, so the tests below
  // start from there.
  if (!IsFreeAt(this, m_x, m_y, all)) {
    SetPosition(m_xprevious, m_yprevious);
    collided = true;
  }
  if (advanced) {
    // Headings are tried in steps of 10 degrees from the rounded direction: 34 becomes 30.
    const float f = std::nearbyint(m_direction / 10) * 10;
    auto freeToward = [&](float a) {
      const float r = a * kMathPiF / 180.0f;
      return IsFreeAt(this, m_x + m_speed * std::cos(r), m_y - m_speed * std::sin(r), all);
    };
    float a1 = f, a2 = f;
    // At most 35 steps of 10 degrees, so the search stops after 350 degrees even when it is
    // blocked all round.
    for (int k = 0; k < 35; ++k) {
      a1 -= 10;
      if (freeToward(a1)) break;
      collided = true;
    }
    for (int k = 0; k < 35; ++k) {
      a2 += 10;
      if (freeToward(a2)) break;
      collided = true;
    }
    // Mirrors the heading on the surface between the two free angles. Heading 30 against a
    // vertical wall, free at -90 and 90, becomes 150. If both first neighbours were free and
    // nothing overlapped, the direction is kept.
    if (collided) SetDirection(a1 + a2 + 180 - f);
    return;
  }
  // All three tests run before any speed is flipped, so they judge the same intended move.
  const bool h = IsFreeAt(this, m_x + m_hspeed, m_y, all);
  const bool v = IsFreeAt(this, m_x, m_y + m_vspeed, all);
  const bool d = IsFreeAt(this, m_x + m_hspeed, m_y + m_vspeed, all);
  if (!h) {
    SetHspeed(-m_hspeed);
    if (!v) SetVspeed(-m_vspeed);
  } else if (v) {
    // Each axis is free alone but the diagonal is not: a corner is hit, and both speeds turn
    // round.
    if (!d) {
      SetHspeed(-m_hspeed);
      SetVspeed(-m_vspeed);
    }
  } else {
    SetVspeed(-m_vspeed);
  }
}

namespace {

// 0 or less (or not a number) means 1000 steps.
int32_t StepLimit(float maxDistance) {
  // The negated comparison catches NaN, and the cap keeps the conversion within int32_t. A
  // distance such as 0.4 rounds to 0 steps.
  return !(maxDistance > 0) ? 1000 : int32_t(std::nearbyint(std::fmin(maxDistance, 1e9f)));
}

}  // namespace

void CInstance::MoveContact(float direction, float maxDistance, bool all) {
  if (!IsInstance(this)) return;
  // One step is one pixel long; the sine is negated because y grows downwards.
  const float r = direction * kMathPiF / 180.0f, dx = std::cos(r), dy = -std::sin(r);
  if (!IsFreeAt(this, m_x, m_y, all)) return;
  for (int32_t k = StepLimit(maxDistance); k > 0; --k) {
    // Tests the next place before moving, so the instance ends on the last free one: 8 pixels wide
    // and moving right from 0, it stops at 92 before a wall at 100.
    if (!IsFreeAt(this, m_x + dx, m_y + dy, all)) return;
    SetPosition(m_x + dx, m_y + dy);
  }
}

void CInstance::MoveOutside(float direction, float maxDistance, bool all) {
  if (!IsInstance(this)) return;
  const float r = direction * kMathPiF / 180.0f, dx = std::cos(r), dy = -std::sin(r);
  if (IsFreeAt(this, m_x, m_y, all)) return;
  for (int32_t k = StepLimit(maxDistance); k > 0; --k) {
    // Moves first and tests afterwards, the reverse of MoveContact. If the limit runs out, the
    // instance stays where the last step left it.
    SetPosition(m_x + dx, m_y + dy);
    if (IsFreeAt(this, m_x, m_y, all)) return;
  }
}

void CInstance::MoveTowardsPoint(float x, float y, float speed) {
  // The offsets serve only to set the direction; SetSpeed then sets the length. From (32, 9)
  // towards (42, 9) at speed 3, hspeed is first 10, then 3.
  SetHspeed(x - m_x);
  SetVspeed(y - m_y);
  SetSpeed(speed);
}

void CInstance::MoveSnap(float h, float v) {
  if (!IsInstance(this)) return;
  // A grid size of 0 or less leaves that axis alone. With h 16, x 37 gives 2.3125, which rounds to
  // 2 and snaps to 32.
  const float x = h > 0 ? std::nearbyint(m_x / h) * h : m_x;
  const float y = v > 0 ? std::nearbyint(m_y / v) * v : m_y;
  SetPosition(x, y);
}
