// The collision tree of instance boxes, the box-dirty and candidate lists, and the frame's
// collision pass with its solid response.
#include <cmath>
#include <vector>

#include "drawing/sprites/CSprite.h"
#include "runner/collision/Collision.h"
#include "runner/collision/RTree.h"
#include "runner/events/EventDispatch.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/loop/StageProfile.h"
#include "runner/rooms/RoomLists.h"

namespace {

using InstanceTree = RTree<CInstance*, 6, 2>;

constexpr uint32_t kDefaultExclusion = 0x108003;  // destroyed, deactivated, in the tree, deferred

InstanceTree* g_tree = nullptr;
CollisionLink g_dirty;       // sentinel of the box-dirty list
CollisionLink g_candidates;  // sentinel of the collision-candidate list
bool g_allInTree = false;
uint32_t g_exclusion = kDefaultExclusion;
bool g_rollbackRunning = false;
// Stamped on each candidate once its search is done, so the rest of the same pass can tell which
// instances were already handled.
int32_t g_passNumber = 0;
struct CollisionPair {
  CInstance* a;
  CInstance* b;
};
std::vector<CollisionPair> g_pairs;
int32_t g_treeHits = 0, g_collisions = 0;

InstanceTree& Tree() {
  if (!g_tree) g_tree = new InstanceTree();
  return *g_tree;
}

// Leaves the link pointing at itself with a null list, which is how the rest of the code tells
// that an instance is on no list. A caller walking the list must read next beforehand.
void Unhook(CollisionLink& l) {
  l.prev->next = l.next;
  l.next->prev = l.prev;
  l.next = l.prev = &l;
  l.list = nullptr;
}

// A link already on a list is moved, not added twice, so an instance appears at most once per
// list. Entries go in at the head, behind a walk that has already started.
void PushHead(CollisionLink& head, CollisionLink& l, CInstance* owner) {
  if (l.list) Unhook(l);
  l.owner = owner;
  l.list = &head;
  l.next = head.next;
  l.prev = &head;
  head.next->prev = &l;
  head.next = &l;
}

void Empty(CollisionLink& head) {
  while (head.next != &head) Unhook(*head.next);
}

// Orders the corners, since a flipped instance can have its left beyond its right: 10 and -6
// become -6 to 10. A NaN fails the comparison and still ends up in min or max, where
// RTree_UpdateInstance looks for it.
RTreeRect RectOf(float l, float t, float r, float b) {
  return RTreeRect{{l < r ? l : r, t < b ? t : b}, {l < r ? r : l, t < b ? b : t}};
}
RTreeRect RectOf(const CInstance* i) { return RectOf(i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom); }

// The object must be allowed in at all; after that one reason is enough: the option for all
// instances, a flag of the object, or solidity. RTree_Rebuild passes false to leave the option out
// when it fills the dirty list.
bool MemberRule(const CInstance* i, bool allClause) {
  const CObjectClass* o = i->m_pObject;
  if (!o || !(o->m_flags & kObjectMayEnterTree)) return false;
  if (g_rollbackRunning && (i->m_instFlags & kInstManaged)) return false;
  return (allClause && g_allInTree) || (o->m_flags & (kObjectKeepInTree | kObjectCollides)) ||
         (i->m_instFlags & kInstSolid);
}

// The path position goes back together with the coordinates; otherwise the AdvancePath in Respond
// would start from a point further along than the instance stands.
void MoveBack(CInstance* i) {
  i->SetPosition(i->m_xprevious, i->m_yprevious);
  if (InstancePathTimeline* p = i->m_pPathTimeline) i->SetPathPosition(p->pathPositionPrevious);
}

// Asks in both directions, because either of the two may be the candidate that finds the other.
bool HasCollisionEvent(const CInstance* e, const CInstance* v) {
  return (e->m_pObject && e->m_pObject->GetEvent(EVENT_COLLISION, v->m_objectIndex)) ||
         (v->m_pObject && v->m_pObject->GetEvent(EVENT_COLLISION, e->m_objectIndex));
}

// The solid response around both Collision events.
void Respond(CInstance* a, CInstance* b) {
  // Read before the events run, since their code may change the flags; the second half must match
  // the move back done here.
  const bool solid = ((a->m_instFlags | b->m_instFlags) & kInstSolid) != 0;
  if (solid) {
    MoveBack(a);
    MoveBack(b);
  }
  Event_Perform(a, b, EVENT_COLLISION, b->m_objectIndex);
  Event_Perform(b, a, EVENT_COLLISION, a->m_objectIndex);
  if (!solid) return;
  // Speeds and paths are applied again because the handlers may have changed them. If the pair
  // still collides after that, both return to their previous positions.
  a->AdvancePath();
  b->AdvancePath();
  a->SetPosition(a->m_x + a->m_hspeed, a->m_y + a->m_vspeed);
  b->SetPosition(b->m_x + b->m_hspeed, b->m_y + b->m_vspeed);
  if (Collision_Instance(a, b, true)) {
    MoveBack(a);
    MoveBack(b);
  }
}

void ProcessPair(CInstance* a, CInstance* b) {
  // The pair was gathered from tree rectangles, and events of earlier pairs may have moved or
  // deactivated either instance since, so both conditions are tested now.
  if (!Collision_Instance(a, b, false)) return;
  if ((a->m_instFlags | b->m_instFlags) & kInstDeactivated) return;
  ++g_collisions;
  // The pass took b off the candidate list. Putting it back keeps a resting contact checked next
  // frame, even when nothing moves.
  b->AddCollisionCandidate();
  Respond(a, b);
}

// Managed objects of a rollback game are not in the tree: their pairs come from the table.
void ProcessManagedPairs() {
  const int32_t count = ObjectLists_ColPairCount();
  const int64_t* keys = ObjectLists_ColPairs();
  for (int32_t k = 0; k < count; ++k) {
    // A key packs two object indices, the low one in the lower 32 bits: 0x0000000200000001 gives
    // lo 1 and hi 2. Pairs with no managed object are skipped, as the tree already serves them.
    CObjectClass* lo = Object_Find(int32_t(keys[k] & 0xFFFFFFFF));
    CObjectClass* hi = Object_Find(int32_t(keys[k] >> 32));
    if (!lo || !hi || !((lo->m_flags | hi->m_flags) & kObjectManaged)) continue;
    for (auto* p = lo->m_instances.First(); p; p = p->next)
      for (auto* q = hi->m_instances.First(); q; q = q->next) {
        CInstance* a = p->element;
        CInstance* b = q->element;
        if (a && b && a->IsAlive() && b->IsAlive() && Collision_Instance(a, b, true)) Respond(a, b);
      }
  }
}

}  // namespace

// ---------------------------------------------------------------- the lists

void CInstance::MarkCollisionDirty() {
  // Queues the box for the next RTree_ProcessDirtyBoxes instead of updating the tree at once, so
  // several moves in one frame cost one update.
  if ((m_pObject && (m_pObject->m_flags & (kObjectKeepInTree | kObjectCollides))) || (m_instFlags & kInstSolid))
    PushHead(g_dirty, m_dirtyLink, this);
  AddCollisionCandidate();
}

void CInstance::AddCollisionCandidate() {
  if (m_pObject && (m_pObject->m_flags & kObjectCollides)) PushHead(g_candidates, m_candidateLink, this);
}

// ---------------------------------------------------------------- the tree

bool RTree_IsMember(const CInstance* instance) { return MemberRule(instance, true); }

// The old box must be the one the entry was stored under, as it guides the removal. An instance
// that fails the membership rule is left untouched here; RTree_LeaveIfNotMember takes such entries
// out.
void RTree_UpdateInstance(CInstance* i, const CollisionBox& old) {
  if (!i->IsAlive() && !(i->m_instFlags & kInstInCollisionTree)) return;
  if (!MemberRule(i, true)) return;
  InstanceTree& tree = Tree();
  if (i->m_instFlags & kInstInCollisionTree) tree.Remove(RectOf(old.left, old.top, old.right, old.bottom), i);
  // Cleared before the NaN test, so an instance turned away there is correctly marked as outside
  // the tree.
  i->m_instFlags &= ~kInstInCollisionTree;
  // A box with a NaN in it overlaps nothing and would spoil the covers of its nodes.
  const RTreeRect r = RectOf(i);
  if (std::isnan(r.min[0]) || std::isnan(r.min[1]) || std::isnan(r.max[0]) || std::isnan(r.max[1])) return;
  tree.Insert(r, i);
  i->m_instFlags |= kInstInCollisionTree;
}

// Searches with the instance's present box, so call it before that box is recomputed.
void RTree_LeaveIfNotMember(CInstance* i) {
  if (!(i->m_instFlags & kInstInCollisionTree) || MemberRule(i, true)) return;
  if (g_tree) g_tree->Remove(RectOf(i), i);
  i->m_instFlags &= ~kInstInCollisionTree;
}

void RTree_RemoveInstance(CInstance* i) {
  if (i->m_instFlags & kInstInCollisionTree) {
    if (g_tree) g_tree->Remove(RectOf(i), i);
    i->m_instFlags &= ~kInstInCollisionTree;
  }
  // Both lists reach the instance through a raw owner pointer, so a freed instance must be off
  // them or the next walk would read dead memory.
  if (i->m_dirtyLink.list) Unhook(i->m_dirtyLink);
  if (i->m_candidateLink.list) Unhook(i->m_candidateLink);
}

void RTree_AddInstance(CInstance* i) {
  // HandleCollision skips the candidates while there is no tree, so adding an instance makes sure
  // one exists.
  Tree();
  i->m_instFlags |= kInstBBoxDirty;
  Compute_BoundingBox(i, true);
  i->AddCollisionCandidate();
}

// Unlike RTree_Rebuild, this visits no instances, so their in-tree flags stay as they are.
void RTree_Reset() {
  delete g_tree;
  g_tree = new InstanceTree();
  Empty(g_dirty);
  Empty(g_candidates);
}

void RTree_Rebuild(bool forgetOnDemand) {
  delete g_tree;
  g_tree = new InstanceTree();
  // Has to come before the walk below, because MemberRule reads this flag to choose which
  // instances are queued.
  if (forgetOnDemand)
    for (int32_t k = 0; k < Object_Count(); ++k)
      if (CObjectClass* c = Object_Find(k)) c->m_flags &= ~kObjectKeepInTree;
  CRoomInstanceLists* room = Room_Current();
  if (!room) return;
  for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNextInstance) {
    // The new tree is empty, so a flag kept from the old one would make RTree_UpdateInstance
    // remove an entry that is not there. Deactivated instances are cleared below for the same
    // reason.
    i->m_instFlags &= ~kInstInCollisionTree;
    i->m_instFlags |= kInstBBoxDirty;
    if (MemberRule(i, false)) {
      PushHead(g_dirty, i->m_dirtyLink, i);
      i->AddCollisionCandidate();
    }
    if (!(i->m_instFlags & g_exclusion) && i->m_pObject && (i->m_pObject->m_flags & kObjectMayEnterTree))
      Compute_BoundingBox(i, true);
  }
  for (CInstance* i = room->m_deactivated.m_pFirst; i; i = i->m_pNextInstance) i->m_instFlags &= ~kInstInCollisionTree;
}

void RTree_SetManagedExcluded(bool on) {
  // Set before the rebuild, whose membership test reads it.
  g_rollbackRunning = on;
  if (on) g_exclusion |= kInstManaged; else g_exclusion &= ~kInstManaged;
  RTree_Rebuild(true);
}

void RTree_ProcessDirtyBoxes() {
  for (CollisionLink* l = g_dirty.next; l != &g_dirty;) {
    // Saved first, because Unhook makes the link point at itself and the walk would not end.
    CollisionLink* next = l->next;
    CInstance* i = l->owner;
    if (i->IsAlive()) {
      i->m_instFlags |= kInstBBoxDirty;
      Compute_BoundingBox(i, true);
    }
    Unhook(*l);
    l = next;
  }
}

int32_t RTree_Search(float left, float top, float right, float bottom, RTreeVisit visit, void* context) {
  return Tree().Search(RectOf(left, top, right, bottom), [&](CInstance* i) { return visit(i, context); });
}

int32_t RTree_SearchLine(float x1, float y1, float x2, float y2, RTreeVisit visit, void* context) {
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const float ylo = std::fmin(y1, y2), yhi = std::fmax(y1, y2);
  // Rectangles reach one past their right and bottom edges. The line's y is taken where it enters
  // and leaves the rectangle's x range. From (0, 0) to (100, 100) against 60..75 by 0..15, those
  // are 60 and 75, both past 16, so it is rejected although the bounds overlap.
  auto crosses = [&](const RTreeRect& r) {
    const float l = r.min[0], t = r.min[1], rr = r.max[0], b = r.max[1];
    if (x1 >= rr + 1 || x2 < l || ylo >= b + 1 || yhi < t) return false;
    float ya = y1, yb = y2;
    // A vertical line has no slope; its two end points serve as they are.
    if (x2 != x1) {
      const float k = (y2 - y1) / (x2 - x1);
      if (x1 < l) ya = y1 + (l - x1) * k;
      if (x2 > rr) yb = y1 + (rr - x1) * k;
    }
    return !((ya < t && yb < t) || (ya >= b + 1 && yb >= b + 1));
  };
  return Tree().SearchWhere(crosses, [&](CInstance* i) { return visit(i, context); });
}

int32_t RTree_RootLevel() { return g_tree ? g_tree->RootLevel() : 0; }
int32_t RTree_EntryCount() { return g_tree ? g_tree->Count() : 0; }
bool RTree_AllInTree() { return g_allInTree; }
void RTree_SetAllInTree(bool on) { g_allInTree = on; }
uint32_t RTree_ExclusionMask() { return g_exclusion; }
int32_t Collision_PassNumber() { return g_passNumber; }

// ---------------------------------------------------------------- the pass

void HandleCollision() {
  const ProfilerStageScope section(kProfileHandleCollision);
  g_pairs.clear();
  std::vector<CInstance*> keep;
  // Boxes come first, so that the searches below see where instances stand after this frame's
  // motion.
  if (g_tree) RTree_ProcessDirtyBoxes();
  for (CollisionLink* l = g_tree ? g_candidates.next : &g_candidates; l != &g_candidates;) {
    CollisionLink* next = l->next;
    CInstance* e = l->owner;
    if (!e->IsAlive()) {
      Unhook(*l);
      l = next;
      continue;
    }
    g_treeHits += g_tree->Search(RectOf(e), [&](CInstance* v) {
      // A stamped v has already searched and recorded this pair itself. With a before b, a adds
      // {a, b} and is stamped; b then finds a and skips it, so the pair's events run once.
      if (v != e && v->m_collisionStamp != g_passNumber && HasCollisionEvent(e, v)) g_pairs.push_back({e, v});
      return true;
    });
    Unhook(*l);
    const CSprite* s = Instance_CollisionSprite(e);
    // An animated precise instance can start or stop touching without moving, so it stays a
    // candidate for the next pass.
    if ((e->m_instFlags & kInstPreciseBox) && s && s->m_frameCount > 1) keep.push_back(e);
    e->m_collisionStamp = g_passNumber;
    l = next;
  }
  ++g_passNumber;
  g_treeHits = g_collisions = 0;
  Empty(g_candidates);
  // Relinked before any event runs, so an instance removed by a handler is unhooked in the usual
  // way.
  for (CInstance* i : keep) PushHead(g_candidates, i->m_candidateLink, i);
  // Only this pass appends pairs, so the array stays put while events run.
  for (size_t k = 0; k < g_pairs.size(); ++k) ProcessPair(g_pairs[k].a, g_pairs[k].b);
  if (g_rollbackRunning && ObjectLists_ColPairCount() > 0) ProcessManagedPairs();
}
