#pragma once
// Instance bounding boxes and collision tests, the collision tree with its per-frame
// collision pass, and the spatial queries over instances. Main thread only; queries do not
// nest.
#include <cstdint>

class CInstance;
class CSprite;

// ---------------------------------------------------------------- Bounds and tests (Collision.cpp).
// The collision compatibility option: integer, inclusive boxes and touching boxes collide.
void Collision_SetCompatibility(bool on);
bool Collision_Compatibility();
// Installs the box computer and the sprite facts the instances read.
void Collision_Install();
// The sprite the instance collides with: its mask when set, else its sprite; null for none.
CSprite* Instance_CollisionSprite(const CInstance* instance);
void Compute_BoundingBox(CInstance* instance, bool updateTree);
bool Collision_Instance(CInstance* a, CInstance* b, bool updateBoxes);
// Oriented rectangles as four corners, x then y.
bool OrientedRect_Overlaps(const float a[8], const float b[8]);
bool OrientedRect_ContainsPoint(const float r[8], float x, float y);
bool OrientedRect_OverlapsLine(const float r[8], float x1, float y1, float x2, float y2);
bool OrientedRect_OverlapsEllipse(const float r[8], float cx, float cy, float rx, float ry);

// ---------------------------------------------------------------- The collision tree and the collision pass (CollisionTree.cpp).
struct CollisionBox {
  float left, top, right, bottom;
};
void RTree_UpdateInstance(CInstance* instance, const CollisionBox& oldBox);
void RTree_RemoveInstance(CInstance* instance);
void RTree_AddInstance(CInstance* instance);
void RTree_Reset();
void RTree_Rebuild(bool forgetOnDemand);
void RTree_SetManagedExcluded(bool on);
void RTree_ProcessDirtyBoxes();
// Drops the instance's tree entry when it no longer belongs there (its object or solidity
// changed); the lists keep it.
void RTree_LeaveIfNotMember(CInstance* instance);
// Whether the membership rule puts the instance in the tree.
bool RTree_IsMember(const CInstance* instance);
// Instances whose rectangle overlaps the query (touching counts); `visit` returns false to
// stop. Makes the tree when missing. The number of hits.
using RTreeVisit = bool (*)(CInstance* instance, void* context);
int32_t RTree_Search(float left, float top, float right, float bottom, RTreeVisit visit, void* context);
// Instances whose rectangle the line from (x1, y1) to (x2, y2) may cross.
int32_t RTree_SearchLine(float x1, float y1, float x2, float y2, RTreeVisit visit, void* context);
int32_t RTree_RootLevel();  // 0 for a leaf root or no tree
int32_t RTree_EntryCount();
bool RTree_AllInTree();
void RTree_SetAllInTree(bool on);
uint32_t RTree_ExclusionMask();
// The per-frame collision pass.
void HandleCollision();
int32_t Collision_PassNumber();

// ---------------------------------------------------------------- Queries (InstanceQueries.cpp). A list index >= 0 gets every hit appended and the
// operation returns null.
CInstance* Query_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe, int32_t list);
CInstance* Query_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                                    bool notMe, int32_t list);
CInstance* Query_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                               bool notMe, int32_t list);
CInstance* Query_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                                  bool notMe, int32_t list);
CInstance* Query_InstancePosition(float x, float y, int32_t target, int32_t list);
bool Query_PositionOccupied(float x, float y, int32_t target);
CInstance* Query_InstanceNearest(float x, float y, int32_t target);
CInstance* Query_InstanceFurthest(float x, float y, int32_t target);
int32_t Query_InstanceCount(int32_t target);
// Visits the live instances of an object and its descendants as instance_number counts them
// and instance_find numbers them: the object's list, instances changing into it, then those
// created this step and not active yet. Stops when visit answers false.
void Query_VisitInstancesOf(int32_t object, bool (*visit)(void* user, CInstance* instance), void* user);
class CObjectClass;
// -1 nothing to find, 1 search the collision tree, 2 walk the lists.
int32_t Query_PrepareTarget(int32_t target, CObjectClass** object);
