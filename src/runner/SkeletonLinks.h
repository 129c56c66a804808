#pragma once
// The runner's links to skeletal sprites.
#include <cstdint>

class CInstance;
class CSkeletonInstance;

// Installs the skeleton host and registers the skeleton built-ins.
void Runner_InstallSkeletons();
// The event_data map of the animation event being performed, -1 outside one.
int32_t Skeleton_EventData();
// The skeleton an instance collides with (its own skeletal sprite), or null.
CSkeletonInstance* Instance_CollisionSkeleton(CInstance* i);
// That skeleton posed with the instance's frame, position, scales and angle.
CSkeletonInstance* Instance_PoseSkeleton(CInstance* i);
// The box of the skeleton's bounding polygons in room coordinates; false without any.
bool Instance_SkeletonBox(CInstance* i, float out[4]);
// A posed skeleton against another instance: its skeleton's edges, its precise mask, or its box.
bool Instance_SkeletonCollide(CSkeletonInstance* k, CInstance* other);
