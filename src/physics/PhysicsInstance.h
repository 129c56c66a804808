#pragma once
// What the runner calls on an instance's physics: its set-up from its object, its teardown,
// the per-frame update of a room's world and the phy_* variables.
#include <cstdint>

class CInstance;
class CPhysicsWorld;
struct RValue;

// Binds the object's physics shape when its object uses physics, it has a sprite and the
// current room has a world.
void SetupInstancePhysicsShape(CInstance* instance);
// Tears the instance's physics object down (its body leaves its world), frees and detaches it.
void Physics_FreeInstanceObject(CInstance* instance);
// The body made again in the current room's world (object change, joining a room).
void Physics_RebuildInstanceBody(CInstance* instance);

// One frame of the world: paths, bookkeeping, sub-steps, position copy-back, Collision events.
void PhysicsWorldUpdate(CPhysicsWorld* world, int32_t targetFps, bool anyPathActive);

enum PhysicsVariable : int32_t {
  kPhyRotation, kPhyPositionX, kPhyPositionY, kPhyAngularVelocity, kPhyLinearVelocityX, kPhyLinearVelocityY,
  kPhySpeedX, kPhySpeedY, kPhyAngularDamping, kPhyLinearDamping, kPhyBullet, kPhyFixedRotation, kPhyActive,
  kPhyMass, kPhyInertia, kPhyComX, kPhyComY, kPhySpeed, kPhyDynamic, kPhyKinematic, kPhySleeping,
  kPhyPositionXPrevious, kPhyPositionYPrevious, kPhyCollisionPoints, kPhyCollisionX, kPhyCollisionY,
  kPhyNormalX, kPhyNormalY,
};
// Built-in variable access; false when the variable cannot give or take the value.
bool Physics_GetVariable(PhysicsVariable which, CInstance* self, int32_t index, RValue* out);
bool Physics_SetVariable(PhysicsVariable which, CInstance* self, const RValue* value);
