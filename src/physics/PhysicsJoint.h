#pragma once
// Joints between two bodies, kept in one table for every world under ids from 1 that are never
// reused. Scripts read and change a joint's values by kind (anchors, reactions, motor, limits,
// lengths, springs) through its record.
#include <cstdint>

class b2Joint;
class CPhysicsWorld;

class CPhysicsJoint {
 public:
  // The joint types by Box2D's numbering; a rope is a limited distance joint underneath.
  enum Type : int32_t {
    kRevolute = 1, kPrismatic = 2, kDistance = 3, kPulley = 4, kGear = 6, kWheel = 7, kWeld = 8,
    kFriction = 9, kRope = 10,
  };

  CPhysicsWorld* m_world;
  b2Joint* m_joint;
  int32_t m_id;
  int32_t m_type;
  // The spring of distance, wheel and weld joints as scripts set it; Box2D keeps stiffness.
  float m_frequency = 0.0f;
  float m_dampingRatio = 0.0f;

  // Revolute, prismatic and wheel joints only; wakes both bodies.
  void EnableMotor(bool flag);
  // A kind that does not apply to the joint's type reads 0 and ignores writes.
  float GetValue(int32_t kind) const;
  void SetValue(int32_t kind, float value);
};

CPhysicsJoint* Physics_FindJoint(int32_t id);
CPhysicsJoint* Physics_FindJointRecord(const b2Joint* joint);
// Removes the record and destroys the joint in its own world (gears on it first); false when
// no joint has that id.
bool Physics_DeleteJoint(int32_t id);
// Every joint of the world leaves the table (a world being destroyed).
void Physics_DeleteWorldJoints(CPhysicsWorld* world);
// The ids handed out so far (the next joint gets this plus 1).
int32_t Physics_LastJointId();
