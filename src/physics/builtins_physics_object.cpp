// The built-ins on instances' physics objects: binding, forces, mass, fixture properties and
// the overlap test.
#include "physics/Box2D.h"

#include "physics/PhysicsBuiltins.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsInstanceHost.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsShapeChecks.h"
#include "physics/PhysicsWorld.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// Gives scripts the calls that bind and remove fixtures, push bodies, set mass, read or change
// fixture properties and test overlaps. Binding and removing act on the target instances visited
// by ForEachTarget; the force, mass and property calls act on the calling instance, found by
// CallerObject; the overlap test uses both. Force and mass calls check their numbers before they
// touch the body, so a refused call leaves it as it was. Points are scaled into world units, while
// force and impulse vectors are not.
constexpr float kPi = 3.1415927f;
constexpr const char* kNoBindWorld = "Cannot bind a fixture if no physics world exists for the current room";
constexpr const char* kNoObject = "The instance does not have an associated physics representation";
constexpr const char* kNoWorld = "The current room does not have a physics world representation";

// The host takes a plain function and a context pointer, so a lambda with captures cannot be
// passed directly: the captureless one casts the context back to the visitor and calls it. The
// visitor lives in the caller's frame, so the host must not keep the pointer after it returns.
// With no host function nothing is visited and callers keep their preset results.
template <typename Visit>
void ForEachTarget(CInstance* self, CInstance* other, int32_t target, Visit visit) {
  const PhysicsRoomHost& host = Physics_RoomHost();
  if (!host.forEachTarget) return;
  host.forEachTarget(
      self, other, target, [](CInstance* i, void* context) { (*static_cast<Visit*>(context))(i); }, &visit);
}

// The caller's physics object and the world, after the messages of the force built-ins.
CPhysicsObject* CallerObject(CInstance* self, bool needWorld, CPhysicsWorld** world) {
  CPhysicsObject* o = self ? Physics_ObjectOf(self) : nullptr;
  if (!o) {
    ReportRuntimeErrorText(kNoObject);
    return nullptr;
  }
  *world = Physics_CurrentWorld();
  // With needWorld false the world may come back null beside a valid object, so such callers must
  // test it before use.
  if (needWorld && !*world) {
    ReportRuntimeErrorText(kNoWorld);
    return nullptr;
  }
  return o;
}

// Reads from argument 0 and stops at the first bad one, leaving the rest of out unset; use out
// only after a true return. The index in the message counts from 0.
bool AllFinite(RValue* args, int count, float* out) {
  for (int i = 0; i < count; ++i) {
    out[i] = ArgGetFloat(args, i);
    if (!PhysicsShape_IsFinite(out[i])) {
      ReportRuntimeError("Argument %d of the physics call is not a number", i);
      return false;
    }
  }
  return true;
}

// Box2D adds force / mass and torque / inertia to a body's speed unchecked; past a speed a step
// can resolve, the sums would overflow into values that are not numbers.
bool PushFits(const b2Body* b, float fx, float fy, float torque) {
  // Box2D gives static and kinematic bodies no mass and does not move them by forces, so they pass
  // before the division.
  if (b->GetType() != b2_dynamicBody) return true;
  const float mass = b->GetMass();
  // For an impulse the quotient is a change of speed, for a force an acceleration; both are held
  // to the same range. A force of 100 on a mass of 2 is tested as 50.
  bool fits = PhysicsShape_InRange(fx / mass) && PhysicsShape_InRange(fy / mass);
  if (fits && torque != 0.0f && !b->IsFixedRotation()) {
    const b2Vec2 c = b->GetLocalCenter();
    // GetInertia is taken about the body's origin, but torque acts on the inertia about the centre
    // of mass, so the offset's share is subtracted. With inertia 10, mass 2 and centre (1, 1) that
    // leaves 10 - 2 * 2 = 6, and a torque of 12 is tested as 2. The result must be above zero
    // before it can divide.
    const float central = b->GetInertia() - mass * b2Dot(c, c);
    fits = central > 0.0f && PhysicsShape_InRange(torque / central);
  }
  if (!fits) ReportRuntimeErrorText("The force, impulse or torque is too large for the mass of the physics body");
  return fits;
}

void Bind(RValue& result, CInstance* self, CInstance* other, RValue* args, float ox, float oy) {
  RValue_SetReal(&result, -1);
  CPhysicsFixture* f = CPhysicsFixture::Find(ArgGetInt32(args, 0));
  if (!f) {
    ReportRuntimeErrorText("The physics fixture does not exist");
    return;
  }
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) {
    ReportRuntimeErrorText(kNoBindWorld);
    return;
  }
  int32_t id = -1;
  // Each target overwrites id, so the script gets the last one's id, or -1 when no instance was
  // visited. The offset is passed on without scaling here.
  ForEachTarget(self, other, ArgGetInt32(args, 1), [&](CInstance* i) { id = world->BindFixture(*f, i, ox, oy, false); });
  RValue_SetReal(&result, id);
}

void F_FixtureBind(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  Bind(result, self, other, args, 0.0f, 0.0f);
}
void F_FixtureBindExt(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  Bind(result, self, other, args, ArgGetFloat(args, 2), ArgGetFloat(args, 3));
}

void F_RemoveFixture(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  RValue_SetReal(&result, -1);
  if (!Physics_CurrentWorld()) {
    ReportRuntimeErrorText(kNoBindWorld);
    return;
  }
  // The target comes first and the fixture id second, the reverse of the bind calls.
  const int32_t id = ArgGetInt32(args, 1);
  double r = -1;
  ForEachTarget(self, other, ArgGetInt32(args, 0), [&](CInstance* i) {
    // Targets without a physics object leave r alone. Among the others the last one decides: 1 if
    // it removed the fixture, 0 if not, and -1 remains when there was none.
    if (CPhysicsObject* p = Physics_ObjectOf(i)) r = p->RemoveFixture(id) ? 1 : 0;
  });
  RValue_SetReal(&result, r);
}

// Force or impulse at a point: (x, y, vector x, vector y), points in room units.
template <bool Impulse, bool Local>
void F_Apply(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  CPhysicsWorld* world = nullptr;
  CPhysicsObject* o = CallerObject(self, true, &world);
  float v[4];
  // The order matters: the object must be known before its body is used, and v must be filled
  // before PushFits reads it.
  if (!o || !AllFinite(args, 4, v) || !PushFits(o->Body(), v[2], v[3], 0.0f)) return;
  // Only the point is scaled: at 0.1, the point (200, 100) becomes (20, 10) while the vector stays
  // as given.
  const float k = world->Scale();
  if (Impulse)
    o->ApplyImpulse(v[0] * k, v[1] * k, v[2], v[3], Local);
  else
    o->ApplyForce(v[0] * k, v[1] * k, v[2], v[3], Local);
}

void F_ApplyAngularImpulse(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  CPhysicsWorld* world = nullptr;
  CPhysicsObject* o = CallerObject(self, true, &world);
  float v = 0;
  if (o && AllFinite(args, 1, &v) && PushFits(o->Body(), 0.0f, 0.0f, v)) o->ApplyAngularImpulse(v);
}

void F_ApplyTorque(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  CPhysicsWorld* world = nullptr;
  // Torque works without a current world, unlike the angular impulse, so world may be null and is
  // not used below.
  CPhysicsObject* o = CallerObject(self, false, &world);
  float v = 0;
  if (o && AllFinite(args, 1, &v) && PushFits(o->Body(), 0.0f, 0.0f, v)) o->ApplyTorque(v);
}

void F_MassProperties(RValue&, CInstance* self, CInstance*, int, RValue* args) {
  CPhysicsWorld* world = nullptr;
  CPhysicsObject* o = CallerObject(self, true, &world);
  float v[4];
  if (!o || !AllFinite(args, 4, v)) return;
  const float k = world->Scale();
  // Only the middle two arguments, the centre's coordinates, are lengths in room units; the first
  // and last go through unscaled.
  o->SetMassProperties(v[0], v[1] * k, v[2] * k, v[3]);
}

// Used as a template argument, so one body serves three built-ins that each keep the plain table
// signature.
enum FixtureProperty { kDensity, kFriction, kRestitution };

template <FixtureProperty P>
void F_GetProperty(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  CPhysicsWorld* world = nullptr;
  CPhysicsObject* o = CallerObject(self, false, &world);
  if (!o) {
    RValue_SetReal(&result, -1);
    return;
  }
  const b2Fixture* f = o->FindFixture(ArgGetInt32(args, 0));
  // A caller without a physics object reads -1, an unknown fixture id 0. Reading takes a single
  // fixture, whereas setting changes every fixture listed under the id.
  const float v = !f ? 0.0f : P == kDensity ? f->GetDensity() : P == kFriction ? f->GetFriction() : f->GetRestitution();
  RValue_SetReal(&result, v);
}

template <FixtureProperty P>
void F_SetProperty(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  CPhysicsWorld* world = nullptr;
  CPhysicsObject* o = CallerObject(self, false, &world);
  if (!o) return;
  RValue_SetReal(&result, 0);
  const std::vector<b2Fixture*>* fixtures = o->FindFixtures(ArgGetInt32(args, 0));
  const float v = ArgGetFloat(args, 1);
  if (!fixtures) return;
  // All fixtures are checked before the first is changed, so a refused density never leaves only
  // some of them updated.
  if (P == kDensity) {
    // The new mass must be one Box2D can centre the inertia of.
    for (b2Fixture* f : *fixtures)
      if (!PhysicsShape_CheckDensity(*f->GetShape(), v)) return;
  }
  for (b2Fixture* f : *fixtures) switch (P) {
      case kDensity: f->SetDensity(v); break;
      case kFriction: f->SetFriction(v < 0.0f ? 0.0f : v); break;
      case kRestitution: f->SetRestitution(v); break;
    }
  // SetDensity in Box2D does not update the body's mass, so it is recomputed here, once after all
  // the changes. The front fixture's body is enough, as fixtures bound under one id belong to the
  // caller's body.
  if (P == kDensity) fixtures->front()->GetBody()->ResetMassData();
}

void F_TestOverlap(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  RValue_SetReal(&result, 0);
  CPhysicsWorld* world = nullptr;
  CPhysicsObject* o = CallerObject(self, false, &world);
  if (!o) return;
  if (!world) {
    ReportRuntimeErrorText(kNoWorld);
    return;
  }
  float v[3];
  if (!AllFinite(args, 3, v)) return;
  int32_t target = ArgGetInt32(args, 3);
  // A target of -1 means the caller, so it is replaced by the caller's own id before the visit.
  if (target == -1) target = Physics_InstanceHost().id(self);
  const float k = world->Scale();
  bool hit = false;
  ForEachTarget(self, other, target, [&](CInstance* i) {
    // Once one target hits, the remaining visits skip the test. The angle goes from degrees to
    // radians.
    hit = hit || o->TestOverlap(Physics_ObjectOf(i), v[0] * k, v[1] * k, v[2] * kPi / 180.0f);
  });
  RValue_SetReal(&result, hit ? 1 : 0);
}

}  // namespace

void InitPhysicsBindFunctions() {
  Function_Add("physics_fixture_bind", F_FixtureBind, 2);
  Function_Add("physics_fixture_bind_ext", F_FixtureBindExt, 4);
}

// The template flags are impulse first, then local, so <false, true> is a force in the body's own
// frame.
void InitPhysicsForceFunctions() {
  Function_Add("physics_apply_force", F_Apply<false, false>, 4);
  Function_Add("physics_apply_impulse", F_Apply<true, false>, 4);
  Function_Add("physics_apply_angular_impulse", F_ApplyAngularImpulse, 1);
  Function_Add("physics_apply_local_force", F_Apply<false, true>, 4);
  Function_Add("physics_apply_local_impulse", F_Apply<true, true>, 4);
  Function_Add("physics_apply_torque", F_ApplyTorque, 1);
  Function_Add("physics_mass_properties", F_MassProperties, 4);
}

void InitPhysicsPropertyFunctions() {
  Function_Add("physics_test_overlap", F_TestOverlap, 4);
  Function_Add("physics_remove_fixture", F_RemoveFixture, 2);
  Function_Add("physics_get_friction", F_GetProperty<kFriction>, 1);
  Function_Add("physics_get_density", F_GetProperty<kDensity>, 1);
  Function_Add("physics_get_restitution", F_GetProperty<kRestitution>, 1);
  Function_Add("physics_set_friction", F_SetProperty<kFriction>, 2);
  Function_Add("physics_set_density", F_SetProperty<kDensity>, 2);
  Function_Add("physics_set_restitution", F_SetProperty<kRestitution>, 2);
}
