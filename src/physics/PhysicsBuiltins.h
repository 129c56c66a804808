#pragma once
// The physics built-ins act on the current room's world; the runner tells them where it is and
// does for them what only it can do to an instance.
#include <cstdint>

class CInstance;
class CPhysicsWorld;

struct PhysicsRoomHost {
  bool (*hasRoom)() = nullptr;
  // The current room's world slot (the room owns the world), null when there is no room.
  CPhysicsWorld** (*worldSlot)() = nullptr;
  // Physics steps per second for a new world: the game speed or the room's speed.
  int32_t (*updateSpeed)() = nullptr;
  // The first instance of the current room's active list (null without a room).
  CInstance* (*firstActive)() = nullptr;
  // The instance's new position and image angle, as its own setters would make them.
  void (*place)(CInstance* instance, float x, float y, float imageAngle) = nullptr;
  // The Collision event of self with other (subtype the other's object index).
  void (*collision)(CInstance* self, CInstance* other) = nullptr;
  // One step along the instance's path, with End of Path when it ended.
  void (*advancePath)(CInstance* instance) = nullptr;
  bool (*hasSprite)(const CInstance* instance) = nullptr;
  // Each live instance of a target (self, other, all, an object, an id) in turn.
  void (*forEachTarget)(CInstance* self, CInstance* other, int32_t target, void (*visit)(CInstance*, void*),
                        void* context) = nullptr;
  // The instance a joint built-in names: -1 self, -2 other, below 100000 the first instance of
  // that object, else the instance with that id; null when none.
  CInstance* (*findInstance)(int32_t id, CInstance* self, CInstance* other) = nullptr;
};
void Physics_SetRoomHost(const PhysicsRoomHost& host);
const PhysicsRoomHost& Physics_RoomHost();
// The current room's world, or null.
CPhysicsWorld* Physics_CurrentWorld();

// Registers every physics built-in, in the order scripts' built-in indices expect; the
// groups below are its parts.
void InitPhysicsWorldFunctions();
void InitPhysicsFixtureFunctions();
void InitPhysicsFixtureDeleteFunction();
void InitPhysicsBindFunctions();
void InitPhysicsForceFunctions();
void InitPhysicsPropertyFunctions();
void InitPhysicsJointFunctions();
