/*
 * Connects the physics code to the running room and offers the built-ins that create, tune, pause
 * and draw its world. Two host structs hold callbacks supplied from outside; through them
 * Physics_CurrentWorld reaches the room's world slot, which is the only route to the world used
 * here. Built-ins that change a setting check for a world, then check the value, and leave the
 * world as it was when either fails. InitPhysicsWorldFunctions is the entry point that registers
 * these functions and those of the other physics groups.
 */
#include "physics/ParticleBuiltins.h"
#include "physics/PhysicsAssert.h"
#include "physics/PhysicsBuiltins.h"
#include "physics/PhysicsInstanceHost.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsShapeChecks.h"
#include "physics/PhysicsWorld.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

PhysicsRoomHost g_roomHost;
PhysicsInstanceHost g_instanceHost;

// A callback that was never set counts as no room, so the built-ins report an error instead of
// calling through an empty host.
bool HasRoom() { return g_roomHost.hasRoom && g_roomHost.hasRoom(); }
// Gives the address of the room's pointer and not the world itself, because F_PhysicsWorldCreate
// has to store a new world there.
CPhysicsWorld** WorldSlot() { return g_roomHost.worldSlot ? g_roomHost.worldSlot() : nullptr; }

constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr int32_t kMaxUpdateSpeed = 10000;
constexpr int32_t kMaxIterations = 1000;

// The current room's world, after reporting a missing room or world.
CPhysicsWorld* RequireWorld() {
  // Tested before the world, so a missing room and a room without a world give different messages.
  if (!HasRoom()) {
    ReportRuntimeErrorText(kNoRoom);
    return nullptr;
  }
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) ReportRuntimeErrorText(kNoWorld);
  return world;
}

void F_PhysicsWorldCreate(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CPhysicsWorld** slot = HasRoom() ? WorldSlot() : nullptr;
  if (!slot) {
    ReportRuntimeErrorText(kNoRoom);
    return;
  }
  // With a scale of 0.1, 50 room units become 5. The test below is written as !(scale > 0) so that
  // NaN fails it as well as 0 and negatives; other code divides by the scale.
  const float scale = ArgGetFloat(args, 0);
  // Every position and length is multiplied by it.
  if (!PhysicsShape_IsFinite(scale) || !(scale > 0.0f)) {
    ReportRuntimeErrorText("The physics world scale must be finite and above 0");
    return;
  }
  // Without a callback for the room's speed, 60 steps a second are assumed.
  const int32_t speed = g_roomHost.updateSpeed ? g_roomHost.updateSpeed() : 60;
  // A second call changes the existing world in place, so pointers to it stay valid and its
  // contents are not thrown away.
  if (*slot) {
    (*slot)->SetScale(scale);
    (*slot)->SetUpdateSpeed(speed);
  } else {
    *slot = new CPhysicsWorld(scale, speed);
  }
}

void F_PhysicsWorldGravity(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CPhysicsWorld* w = RequireWorld();
  // Read before the null check, so the arguments are converted even when no world was found; the
  // world's message still comes first.
  const float gx = ArgGetFloat(args, 0), gy = ArgGetFloat(args, 1);
  if (!w) return;
  // Box2D adds it to every dynamic body's speed each step.
  if (!PhysicsShape_InRange(gx) || !PhysicsShape_InRange(gy)) {
    ReportRuntimeErrorText("The physics world gravity must be finite and at most 1e15 in each direction");
    return;
  }
  w->SetGravity(gx, gy);
}

// Each step of a frame runs in it, each iteration in every step: a limit keeps a frame finite.
void F_PhysicsWorldUpdateSpeed(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CPhysicsWorld* w = RequireWorld();
  const int32_t speed = ArgGetInt32(args, 0);
  if (!w) return;
  // The limit itself is allowed: 10000 passes, 10001 is refused and the old speed stays. Lower
  // values go to the world as given.
  if (speed > kMaxUpdateSpeed) {
    ReportRuntimeError("The physics update speed must be at most %d steps a second", kMaxUpdateSpeed);
    return;
  }
  w->SetUpdateSpeed(speed);
}

void F_PhysicsWorldUpdateIterations(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CPhysicsWorld* w = RequireWorld();
  const int32_t iterations = ArgGetInt32(args, 0);
  if (!w) return;
  if (iterations > kMaxIterations) {
    ReportRuntimeError("The physics iterations must be at most %d", kMaxIterations);
    return;
  }
  w->SetIterations(iterations);
}

void F_PhysicsPauseEnable(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // One message covers both a missing room and a missing world, unlike in RequireWorld.
  CPhysicsWorld* w = HasRoom() ? Physics_CurrentWorld() : nullptr;
  if (!w) {
    ReportRuntimeErrorText("physics_pause_enable() The current room does not have a physics world representation");
    return;
  }
  w->SetPaused(ArgGetBool(args, 0));
}

// The world for the debug drawers, after the message for a missing room or world.
CPhysicsWorld* DrawingWorld() {
  CPhysicsWorld* w = HasRoom() ? Physics_CurrentWorld() : nullptr;
  if (!w) ReportRuntimeErrorText(kNoWorld);
  return w;
}

void F_PhysicsWorldDrawDebug(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPhysicsWorld* w = DrawingWorld()) w->DrawDebug(ArgGetUint32(args, 0));
}

void F_PhysicsDrawDebug(RValue&, CInstance* self, CInstance*, int, RValue*) {
  CPhysicsWorld* w = DrawingWorld();
  // An instance without a physics object draws nothing and reports nothing. The factor turns world
  // lengths back into room units: 10 at a scale of 0.1.
  if (w && self && Physics_ObjectOf(self)) Physics_ObjectOf(self)->DrawDebug(1.0f / w->Scale());
}

}  // namespace

// The struct is copied, so later changes to the caller's own struct have no effect until it is set
// again.
void Physics_SetRoomHost(const PhysicsRoomHost& host) { g_roomHost = host; }
void Physics_SetInstanceHost(const PhysicsInstanceHost& host) { g_instanceHost = host; }
const PhysicsInstanceHost& Physics_InstanceHost() { return g_instanceHost; }
const PhysicsRoomHost& Physics_RoomHost() { return g_roomHost; }

// Null when there is no host, no slot or an empty slot. It neither reports an error nor asks
// HasRoom, so callers do both where they need to.
CPhysicsWorld* Physics_CurrentWorld() {
  CPhysicsWorld** slot = WorldSlot();
  return slot ? *slot : nullptr;
}

void InitPhysicsWorldFunctions() {
  // Done before any built-in is registered, so the handler is in place by the time a script can
  // reach the physics code.
  Physics_InitAssertHandler();
  Function_Add("physics_world_create", F_PhysicsWorldCreate, 1);
  Function_Add("physics_world_gravity", F_PhysicsWorldGravity, 2);
  Function_Add("physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1);
  Function_Add("physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1);
  Function_Add("physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1);
  Function_Add("physics_pause_enable", F_PhysicsPauseEnable, 1);
  InitPhysicsFixtureFunctions();
  InitPhysicsBindFunctions();
  InitPhysicsFixtureDeleteFunction();
  InitPhysicsForceFunctions();
  Function_Add("physics_draw_debug", F_PhysicsDrawDebug, 0);
  InitPhysicsPropertyFunctions();
  InitPhysicsJointFunctions();
  InitPhysicsParticleFunctions();
}
