#pragma once
// The physics built-ins act on the current room's world; the runner tells them where it is.
#include <cstdint>

class CPhysicsWorld;

struct PhysicsRoomHost {
  bool (*hasRoom)() = nullptr;
  // The current room's world slot (the room owns the world), null when there is no room.
  CPhysicsWorld** (*worldSlot)() = nullptr;
  // Physics steps per second for a new world: the game speed or the room's speed.
  int32_t (*updateSpeed)() = nullptr;
};
void Physics_SetRoomHost(const PhysicsRoomHost& host);
// The current room's world, or null.
CPhysicsWorld* Physics_CurrentWorld();

void InitPhysicsWorldFunctions();
