#pragma once
// The runner's links to skeletal sprites.
#include <cstdint>
#include <memory>

class CInstance;
class CSkeletonInstance;

// Installs the skeleton host and registers the skeleton built-ins.
void Runner_InstallSkeletons();
// The event_data map of the animation event being performed, -1 outside one.
int32_t Skeleton_EventData();
// The skeleton an instance collides with: its skeletal collision mask's (a second skeleton
// the instance keeps), else its own skeletal sprite's; or null. Held while scripts may run.
CSkeletonInstance* Instance_CollisionSkeleton(CInstance* i);
std::shared_ptr<CSkeletonInstance> Instance_HoldCollisionSkeleton(CInstance* i);
// That skeleton posed with the instance's frame, position, scales and angle.
CSkeletonInstance* Instance_PoseSkeleton(CInstance* i);
// The box of the skeleton's bounding polygons in room coordinates; false without any.
bool Instance_SkeletonBox(CInstance* i, float out[4]);
// A posed skeleton against another instance: its skeleton's edges, its precise mask, or its box.
bool Instance_SkeletonCollide(CSkeletonInstance* k, CInstance* other);
