/*
 * Ties the runner's instances to Box2D bodies: it builds a body from an object's shape data, runs
 * a world's frame and gives scripts the phy_* values. Instances are reached through the function
 * tables of the two hosts, and a body's user data leads back to its instance. World scale converts
 * room units to metres, and angles change between degrees and radians at the same border. A frame
 * keeps a fixed order of paths, clean-up, step, copy-back and collision events, so that event
 * handlers see instances already at their new places.
 */
#include "physics/PhysicsInstance.h"

#include "physics/Box2D.h"

#include <cmath>

#include "physics/PhysicsBuiltins.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsInstanceHost.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsShapeChecks.h"
#include "physics/PhysicsWorld.h"
#include "runtime/values/Conversions.h"
#include "runtime/values/RValue.h"
#include "script/Console.h"
#include "script/Profiler.h"
#include "script/RuntimeError.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr uint32_t kProfilePhysicsWorldUpdate = 6;

// The result goes straight into %s of error messages, so a missing name is replaced rather than
// returned as null.
const char* NameOf(const CInstance* instance) {
  const char* name = Physics_InstanceHost().objectName(instance);
  return name ? name : "<undefined>";
}

// Null for a body whose user data was left at zero. Callers also compare the object's Body() with
// the body they came from, so a body the instance does not own is passed over.
CInstance* InstanceOf(b2Body* body) { return reinterpret_cast<CInstance*>(body->GetUserData().pointer); }

// The object's shape, scaled by the instance's image scale; false (reported) when it has none.
bool ShapeFromObject(const PhysicsObjectShape& o, const CInstance* instance, float k, CPhysicsFixture& f,
                     float* offsetX, float* offsetY) {
  const PhysicsPlacement at = Physics_InstanceHost().placement(instance);
  const float sx = at.xscale, sy = at.yscale;
  const PhysicsVertex* v = o.vertices;
  if (o.shapeKind == kPhysicsShapeCircle) {
    // A circle is stored as two vertices: the centre in v[0] and the radius in v[1].x.
    if (o.vertexCount < 2 || !v) {
      ReportRuntimeError("Corrupt shape data for %s\n", NameOf(instance));
      return false;
    }
    // The signed scales are compared: 2 and 2.00005 pass, while -1 and 1 differ by 2 and are
    // refused.
    if (std::fabs(sx - sy) >= 0.0001f) {
      ReportRuntimeError("Image scale for physics object using circle collision should not vary across axes: %s\n",
                         NameOf(instance));
      return false;
    }
    // At 0.1 metres per unit, a radius of 16 with image scale 2 becomes 3.2 m. The offsets below
    // carry no k: they stay in room units, as the copy-back in PhysicsWorldUpdate expects.
    f.SetCircleShape(std::fabs(k * v[1].x * sx));  // a mirrored instance keeps its circle
    *offsetX = -v[0].x * sx;
    *offsetY = -v[0].y * sx;
    return true;
  }
  f.SetPolygonShape();
  // Mirroring on one axis turns a clockwise outline anticlockwise, which AddPoint refuses, so the
  // vertices are then read from the last to the first. Mirroring on both axes is a half turn and
  // keeps the order.
  const bool reverse = sx * sy < 0.0f;
  for (int32_t i = 0; i < o.vertexCount; ++i) {
    const PhysicsVertex& p = v[reverse ? o.vertexCount - 1 - i : i];
    f.AddPoint(k * p.x * sx, k * p.y * sy);
  }
  *offsetX = *offsetY = 0.0f;
  return true;
}

}  // namespace

// Works through a temporary definition that is created, filled, bound and deleted within this
// call. Binding copies it, and the delete also runs when the shape was refused, so no entry stays
// in the table.
void SetupInstancePhysicsShape(CInstance* instance) {
  PhysicsObjectShape shape;
  // The host is asked only for a real instance; o stays null otherwise, and one test below covers
  // both cases.
  const bool hasObject = instance && Physics_InstanceHost().objectShape(instance, &shape);
  const PhysicsObjectShape* o = hasObject ? &shape : nullptr;
  CPhysicsWorld* world = Physics_CurrentWorld();
  const PhysicsRoomHost& host = Physics_RoomHost();
  // Having no physics here is normal, so this returns silently. Without a hasSprite function the
  // instance counts as having a sprite.
  if (!o || !o->usesPhysics || !world || (host.hasSprite && !host.hasSprite(instance))) return;
  if (o->vertexCount <= 0 || !o->vertices) {
    OutputConsole_Printf("Physics data with no vertices found, ignoring\n");
    return;
  }
  CPhysicsFixture* f = CPhysicsFixture::Create();
  float ox = 0.0f, oy = 0.0f;
  if (ShapeFromObject(*o, instance, world->Scale(), *f, &ox, &oy)) {
    f->m_linearDamping = o->linearDamping;
    f->m_angularDamping = o->angularDamping;
    f->m_def.isSensor = o->sensor;
    // Box2D keeps the group as a signed 16-bit number: shapes sharing a positive group collide,
    // those sharing a negative one do not, and zero leaves it to the category masks.
    f->m_def.filter.groupIndex = int16_t(o->collisionGroup);
    f->m_def.density = o->density;
    f->m_def.restitution = o->restitution;
    // Box2D mixes two frictions as the square root of their product, which a negative value could
    // turn into NaN.
    f->m_def.friction = o->friction < 0.0f ? 0.0f : o->friction;
    f->m_awake = o->awake;
    if (o->kinematic) f->m_kinematic = true;
    world->BindFixture(*f, instance, ox, oy, true);
  }
  CPhysicsFixture::Delete(f->m_id);
}

void Physics_FreeInstanceObject(CInstance* instance) {
  if (!instance) return;
  // A reference to the host's slot, so that clearing it below changes the instance itself and not
  // a local copy.
  CPhysicsObject*& slot = Physics_ObjectOf(instance);
  CPhysicsObject* object = slot;
  if (!object) return;
  // Cleared before the delete, so that a lookup made during the teardown finds no half-destroyed
  // object.
  slot = nullptr;
  delete object;
}

// The old body goes first. If the setup then returns early, for instance without a world, the
// instance is left with no physics object.
void Physics_RebuildInstanceBody(CInstance* instance) {
  Physics_FreeInstanceObject(instance);
  SetupInstancePhysicsShape(instance);
}

void PhysicsWorldUpdate(CPhysicsWorld* world, int32_t targetFps, bool anyPathActive) {
  const ProfilerStageScope section(kProfilePhysicsWorldUpdate);
  // The step length comes from targetFps, so a rate of zero or less cannot be stepped.
  if (!world || targetFps <= 0) return;
  const PhysicsRoomHost& host = Physics_RoomHost();
  const PhysicsInstanceHost& ih = Physics_InstanceHost();
  const float scale = world->Scale();
  if (anyPathActive && host.firstActive && host.advancePath) {
    for (CInstance* i = host.firstActive(); i;) {
      // Taken before the host's path code runs, so the walk does not depend on the links of i
      // afterwards.
      CInstance* next = ih.nextActive(i);
      if (ih.onPath(i)) {
        host.advancePath(i);
        CPhysicsObject* o = *ih.physicsObject(i);
        // Dynamic bodies are left to the solver; static and kinematic ones follow the path. A body
        // of another world is skipped because scale belongs to this one.
        if (o && o->World() == world && o->Body()->GetType() != b2_dynamicBody) {
          const PhysicsPlacement at = ih.placement(i);
          o->SetPosition(at.x * scale, at.y * scale);
        }
      }
      i = next;
    }
  }
  // Tested after the paths, so bodies moved by a path keep following it while the simulation is
  // paused.
  if (world->Paused()) return;

  b2World& w = world->World();
  for (b2Body* b = w.GetBodyList(); b;) {
    // Freeing the instance's object below takes b out of the world, so its successor is read
    // first.
    b2Body* next = b->GetNext();
    CInstance* i = InstanceOf(b);
    CPhysicsObject* o = i ? *ih.physicsObject(i) : nullptr;
    if (o && o->Body() == b) {
      // Both happen before the step: a destroyed instance must not collide once more, and the
      // previous position has to be the one from before the move.
      if (ih.destroyedFlag(i))
        Physics_FreeInstanceObject(i);
      else
        o->RecordPrevious();
    }
    b = next;
  }

  world->Step(float(targetFps));

  for (b2Body* b = w.GetBodyList(); b; b = b->GetNext()) {
    CInstance* i = InstanceOf(b);
    const CPhysicsObject* o = i ? *ih.physicsObject(i) : nullptr;
    if (!o || o->Body() != b) continue;
    const b2Vec2& p = b->GetPosition();
    const float angle = b->GetAngle();
    float ox = o->OffsetX(), oy = o->OffsetY();
    if (ox != 0.0f || oy != 0.0f) {
      const float c = std::cos(angle), s = std::sin(angle);
      // The offset turns with the body: (10, 0) at 90 degrees becomes (0, 10). The new x goes into
      // rx first because the y line still needs the old ox.
      const float rx = ox * c - oy * s;
      oy = ox * s + oy * c;
      ox = rx;
    }
    // Image angles run opposite to body angles, hence the minus sign: a quarter turn of the body
    // gives -90 degrees.
    const float x = p.x / scale + ox, y = p.y / scale + oy, imageAngle = -angle * 180.0f / kPi;
    if (host.place) {
      host.place(i, x, y, imageAngle);
    } else {
      ih.setPlacement(i, x, y, imageAngle);
    }
  }

  // Events run after Step has returned, when Box2D no longer holds the world locked, so handlers
  // may create and destroy bodies.
  while (PhysicsContact* c = world->PopContact()) {
    if (!c->fixtureA || !c->fixtureB) continue;
    CInstance* a = InstanceOf(c->fixtureA->GetBody());
    CInstance* b = InstanceOf(c->fixtureB->GetBody());
    // Set only around the two calls, so that the world knows which contact the running events
    // belong to.
    world->SetCurrentContact(c);
    if (a && b && !ih.destroyed(a) && !ih.destroyed(b) && host.collision) {
      host.collision(a, b);
      host.collision(b, a);
    }
    world->SetCurrentContact(nullptr);
  }
}

namespace {

// Indexed by which - kPhyCollisionX, so the order must follow the enum; kPhyNormalX gives index 2.
constexpr const char* kContactNames[] = {"phy_collision_x", "phy_collision_y", "phy_col_normal_x",
                                         "phy_col_normal_y"};

bool OutReal(RValue* out, double v) {
  RValue_SetReal(out, v);
  return true;
}

// Frames per second of the per-step speeds.
float StepRate() {
  const PhysicsRoomHost& host = Physics_RoomHost();
  const int32_t fps = host.updateSpeed ? host.updateSpeed() : 0;
  // The fallback of 1 avoids a division by zero and makes a per-step speed equal to the per-second
  // one.
  return fps > 0 ? float(fps) : 1.0f;
}

bool GetContactValue(PhysicsVariable which, const CPhysicsWorld& world, const CInstance* self, int32_t index,
                     RValue* out) {
  float x = 0.0f, y = 0.0f;
  const bool found = which <= kPhyCollisionY ? world.GetCollisionPoint(self, index, &x, &y)
                                             : world.GetCollisionNormal(self, index, &x, &y);
  // An index without a contact point is a successful read of undefined, not an error.
  if (!found) {
    RValue_SetUndefined(out);
    return true;
  }
  return OutReal(out, (which == kPhyCollisionX || which == kPhyNormalX) ? x : y);
}

}  // namespace

bool Physics_GetVariable(PhysicsVariable which, CInstance* self, int32_t index, RValue* out) {
  if (!self) return false;
  // Relies on the enum order: the variables that take an index stand at its end, from
  // kPhyCollisionX on.
  if (which >= kPhyCollisionX && index < 0) {
    ReportRuntimeError("Invalid index passed to %s %d", kContactNames[which - kPhyCollisionX], index);
    return false;
  }
  CPhysicsWorld* world = Physics_CurrentWorld();
  const CPhysicsObject* o = Physics_ObjectOf(self);
  // Contact values are answered before the test for a physics object, so they depend on the world
  // alone; without one the count is 0.
  if (which == kPhyCollisionPoints) return OutReal(out, world ? world->GetCollisionPointCount(self) : 0);
  if (which >= kPhyCollisionX && world) return GetContactValue(which, *world, self, index, out);
  if (!world || !o) {
    RValue_SetUndefined(out);
    return true;
  }
  const b2Body* b = o->Body();
  const float k = world->Scale();
  const b2Vec2& v = b->GetLinearVelocity();
  switch (which) {
    // Given in the body's own sense, without the sign change that the image angle gets.
    case kPhyRotation: return OutReal(out, b->GetAngle() * 180.0f / kPi);
    case kPhyPositionX: return OutReal(out, b->GetPosition().x / k);
    case kPhyPositionY: return OutReal(out, b->GetPosition().y / k);
    case kPhyAngularVelocity: return OutReal(out, b->GetAngularVelocity() * 180.0f / kPi);
    case kPhyLinearVelocityX: return OutReal(out, v.x / k);
    case kPhyLinearVelocityY: return OutReal(out, v.y / k);
    // Velocity is per second, speed per step: 6 m/s at scale 0.1 is 60 units per second, or 1 per
    // step at 60 steps.
    case kPhySpeedX: return OutReal(out, v.x / k / StepRate());
    case kPhySpeedY: return OutReal(out, v.y / k / StepRate());
    case kPhySpeed: return OutReal(out, v.Length() / k / StepRate());
    case kPhyAngularDamping: return OutReal(out, b->GetAngularDamping());
    case kPhyLinearDamping: return OutReal(out, b->GetLinearDamping());
    case kPhyBullet: return OutReal(out, b->IsBullet() ? 1 : 0);
    case kPhyFixedRotation: return OutReal(out, b->IsFixedRotation() ? 1 : 0);
    case kPhyActive: return OutReal(out, b->IsEnabled() ? 1 : 0);
    case kPhyMass: return OutReal(out, b->GetMass());
    case kPhyInertia: return OutReal(out, b->GetInertia());
    case kPhyComX: return OutReal(out, b->GetWorldCenter().x / k);
    case kPhyComY: return OutReal(out, b->GetWorldCenter().y / k);
    case kPhyDynamic: return OutReal(out, b->GetType() == b2_dynamicBody ? 1 : 0);
    case kPhyKinematic: return OutReal(out, b->GetType() == b2_kinematicBody ? 1 : 0);
    case kPhySleeping: return OutReal(out, b->IsAwake() ? 0 : 1);
    case kPhyPositionXPrevious: return OutReal(out, o->PreviousX() / k);
    case kPhyPositionYPrevious: return OutReal(out, o->PreviousY() / k);
    default: RValue_SetUndefined(out); return true;
  }
}

// The value is converted to what Box2D would receive and checked before the body is touched, so a
// refused write changes nothing.
bool Physics_SetVariable(PhysicsVariable which, CInstance* self, const RValue* value) {
  if (!self) return false;
  CPhysicsObject* o = Physics_ObjectOf(self);
  if (!o) {
    ReportRuntimeError(
        "Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
        NameOf(self));
    return false;
  }
  const PhysicsRoomHost& host = Physics_RoomHost();
  if (host.hasRoom && !host.hasRoom()) return false;
  CPhysicsWorld* world = Physics_CurrentWorld();
  // Without a world, writes to these variables are reported while the others fail quietly.
  const bool moves = which == kPhyPositionX || which == kPhyPositionY || which == kPhyLinearVelocityX ||
                     which == kPhyLinearVelocityY || which == kPhySpeedX || which == kPhySpeedY;
  if (!world) {
    if (moves) ReportRuntimeErrorText("Can not set any physics properties as physics has not been in this room.");
    return false;
  }
  const double d = RValueToReal(value);
  const float f = float(d);
  b2Body* b = o->Body();
  const float k = world->Scale();
  // Checked as Box2D gets it: metres, radians, per second.
  float converted = f;
  switch (which) {
    case kPhyRotation: converted = f * kPi / 180.0f; break;
    case kPhyAngularVelocity: converted = f * kPi / 180.0f; break;
    case kPhyPositionX:
    case kPhyPositionY:
    case kPhyLinearVelocityX:
    case kPhyLinearVelocityY: converted = f * k; break;
    case kPhySpeedX:
    // The inverse of the getter: 2 units per step at scale 0.1 and 60 steps per second become 12
    // m/s.
    case kPhySpeedY: converted = f * k * StepRate(); break;
    default: break;
  }
  if (!std::isfinite(f) || !PhysicsShape_InRange(converted)) {
    ReportRuntimeError(
        "Can not set the physics property for object \"%s\" to a value that is not a number or out of range.",
        NameOf(self));
    return false;
  }
  // Position and velocity are set as pairs, so the axis that is not written is passed back with
  // its current value.
  const b2Vec2 p = b->GetPosition(), v = b->GetLinearVelocity();
  switch (which) {
    // Takes degrees; the radians in converted served the range check.
    case kPhyRotation: o->SetAngle(f); return true;
    case kPhyPositionX: o->SetPosition(converted, p.y); return true;
    case kPhyPositionY: o->SetPosition(p.x, converted); return true;
    case kPhyAngularVelocity: o->SetAngularVelocity(f); return true;
    case kPhyLinearVelocityX:
    case kPhySpeedX: o->SetLinearVelocity(converted, v.y); return true;
    case kPhyLinearVelocityY:
    case kPhySpeedY: o->SetLinearVelocity(v.x, converted); return true;
    case kPhyAngularDamping:
    case kPhyLinearDamping:
      if (f < 0.0f) {  // the solver divides by 1 + dt * damping
        ReportRuntimeError("A damping of the physics object \"%s\" can not be negative.", NameOf(self));
        return false;
      }
      if (which == kPhyLinearDamping)
        b->SetLinearDamping(f);
      else
        b->SetAngularDamping(f);
      return true;
    case kPhyBullet: b->SetBullet(d > 0.5); return true;
    case kPhyFixedRotation: b->SetFixedRotation(d > 0.5); return true;
    case kPhyActive: b->SetEnabled(d > 0.5); return true;
    // Variables that can only be read, such as the mass, end here and are refused without a
    // message.
    default: return false;
  }
}
