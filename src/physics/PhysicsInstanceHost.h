#pragma once
// What physics reads and writes of the runner's instances and their objects, whose classes
// live above physics: the runner installs it with the room host. Physics holds an instance
// only as an opaque pointer (its bodies' user data). Main thread only.
#include <cstdint>

class CInstance;
class CPhysicsObject;

struct PhysicsVertex {
  float x, y;
};

// The physics properties an object gives its instances' bodies, as the data file holds them.
struct PhysicsObjectShape {
  bool usesPhysics = false;
  bool sensor = false;
  bool awake = true;
  bool kinematic = false;
  int32_t shapeKind = 0;
  int32_t collisionGroup = 0;
  float density = 0, restitution = 0, linearDamping = 0, angularDamping = 0, friction = 0.2f;
  int32_t vertexCount = 0;
  const PhysicsVertex* vertices = nullptr;
};

// Where an instance stands: position, image angle (degrees) and image scales.
struct PhysicsPlacement {
  float x = 0, y = 0, imageAngle = 0, xscale = 1, yscale = 1;
};

struct PhysicsInstanceHost {
  // The instance's own physics object slot (owned; null without physics).
  CPhysicsObject** (*physicsObject)(CInstance* instance) = nullptr;
  PhysicsPlacement (*placement)(const CInstance* instance) = nullptr;
  // Writes the position and image angle as they are, no setter run.
  void (*setPlacement)(CInstance* instance, float x, float y, float imageAngle) = nullptr;
  int32_t (*id)(const CInstance* instance) = nullptr;
  int32_t (*objectIndex)(const CInstance* instance) = nullptr;
  // The object's name, null without an object or name.
  const char* (*objectName)(const CInstance* instance) = nullptr;
  // The object's physics properties; false without an object.
  bool (*objectShape)(const CInstance* instance, PhysicsObjectShape* out) = nullptr;
  // Destroyed now (the flag the frame's step tests) and destroyed or about to be.
  bool (*destroyedFlag)(const CInstance* instance) = nullptr;
  bool (*destroyed)(const CInstance* instance) = nullptr;
  // The next instance of the room's active list, null at its end.
  CInstance* (*nextActive)(const CInstance* instance) = nullptr;
  bool (*onPath)(const CInstance* instance) = nullptr;
};
void Physics_SetInstanceHost(const PhysicsInstanceHost& host);
const PhysicsInstanceHost& Physics_InstanceHost();
// The instance's physics object slot through the host.
inline CPhysicsObject*& Physics_ObjectOf(CInstance* instance) {
  return *Physics_InstanceHost().physicsObject(instance);
}
