// The fixture definition built-ins: the definition table seen from scripts.
#include "physics/PhysicsBuiltins.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsShapeChecks.h"
#include "physics/PhysicsWorld.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// Lets scripts build fixture definitions by id: one call creates a definition, the setters change
// it and a delete drops it. FixtureSetter looks up the definition named by argument 0 and hands it
// to the small function given as its template argument, so those functions read their own values
// from argument 1 on. An unknown id is reported and nothing is changed. Sizes and points are
// multiplied by the current world's scale, so the calls that take them also need a room with a
// physics world.
CPhysicsFixture* FixtureArg(RValue* args) {
  CPhysicsFixture* f = CPhysicsFixture::Find(ArgGetInt32(args, 0));
  if (!f) ReportRuntimeErrorText("The physics fixture does not exist");
  return f;
}

// The scale of the current room's world, after reporting a missing world.
bool WorldScale(float* scale) {
  // On failure *scale stays untouched, so a caller may use it only after a true return.
  const CPhysicsWorld* w = Physics_CurrentWorld();
  if (!w) {
    ReportRuntimeErrorText("The current room does not have a physics world representation");
    return false;
  }
  *scale = w->Scale();
  return true;
}

void F_FixtureCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetReal(&result, CPhysicsFixture::Create()->m_id);
}

// The setter is a template argument, so each one becomes a function of its own with the built-in
// signature and the table needs no extra data to pick it.
template <void (*Apply)(CPhysicsFixture&, RValue*)>
void FixtureSetter(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPhysicsFixture* f = FixtureArg(args)) Apply(*f, args);
}

// One way: the call has no flag to read, and no setter here turns it back to false.
void SetKinematic(CPhysicsFixture& f, RValue*) { f.m_kinematic = true; }
void SetAwake(CPhysicsFixture& f, RValue* a) { f.m_awake = ArgGetBool(a, 1); }
void SetDensity(CPhysicsFixture& f, RValue* a) {
  const float d = ArgGetFloat(a, 1);
  // The negated comparison also catches NaN, for which d >= 0.0f is false; a plain d < 0.0f would
  // let it through.
  if (!(d >= 0.0f) || !PhysicsShape_IsFinite(d)) {
    // Box2D takes a negative mass as a fault; the fixture keeps its density.
    ReportRuntimeErrorText(kBadDensity);
    return;
  }
  f.m_def.density = d;
}
void SetRestitution(CPhysicsFixture& f, RValue* a) { f.m_def.restitution = ArgGetFloat(a, 1); }
void SetFriction(CPhysicsFixture& f, RValue* a) {
  const float v = ArgGetFloat(a, 1);
  // A negative friction is stored as 0 without a message, so -0.5 becomes 0.
  f.m_def.friction = v < 0.0f ? 0.0f : v;
}
// Box2D keeps the group index in 16 bits. Fixtures sharing a non-zero group ignore their category
// masks: a positive group makes them collide, a negative one keeps them apart.
void SetGroup(CPhysicsFixture& f, RValue* a) { f.m_def.filter.groupIndex = int16_t(ArgGetInt32(a, 1)); }
void SetSensor(CPhysicsFixture& f, RValue* a) { f.m_def.isSensor = ArgGetBool(a, 1); }
void SetLinearDamping(CPhysicsFixture& f, RValue* a) { f.m_linearDamping = ArgGetFloat(a, 1); }
void SetAngularDamping(CPhysicsFixture& f, RValue* a) { f.m_angularDamping = ArgGetFloat(a, 1); }
void SetCircle(CPhysicsFixture& f, RValue* a) {
  float k = 0;
  // With a scale of 0.1 a radius of 32 room units becomes 3.2 in the world.
  if (WorldScale(&k)) f.SetCircleShape(ArgGetFloat(a, 1) * k);
}
void SetBox(CPhysicsFixture& f, RValue* a) {
  float k = 0;
  if (WorldScale(&k)) f.SetBoxShape(ArgGetFloat(a, 1) * k, ArgGetFloat(a, 2) * k);
}
void SetEdge(CPhysicsFixture& f, RValue* a) {
  float k = 0;
  if (WorldScale(&k))
    f.SetEdgeShape(ArgGetFloat(a, 1) * k, ArgGetFloat(a, 2) * k, ArgGetFloat(a, 3) * k, ArgGetFloat(a, 4) * k);
}
// Needs no world, because the lengths only arrive later, through AddPoint.
void SetPolygon(CPhysicsFixture& f, RValue*) { f.SetPolygonShape(); }
void SetChain(CPhysicsFixture& f, RValue* a) { f.SetChainShape(ArgGetBool(a, 1)); }
void AddPoint(CPhysicsFixture& f, RValue* a) {
  float k = 0;
  if (!WorldScale(&k)) return;
  // A false return covers every reason for refusing the point, hence the one message listing all
  // the conditions.
  if (!f.AddPoint(ArgGetFloat(a, 1) * k, ArgGetFloat(a, 2) * k))
    ReportRuntimeErrorText(
        "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

void F_FixtureDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CPhysicsFixture::Delete(ArgGetInt32(args, 0));
}

}  // namespace

// The last number must cover the highest argument index a function reads, since the functions
// ignore the count they are passed: the edge setter reads up to index 4, so it is entered with 5.
void InitPhysicsFixtureFunctions() {
  Function_Add("physics_fixture_create", F_FixtureCreate, 0);
  Function_Add("physics_fixture_set_kinematic", FixtureSetter<SetKinematic>, 1);
  Function_Add("physics_fixture_set_awake", FixtureSetter<SetAwake>, 2);
  Function_Add("physics_fixture_set_density", FixtureSetter<SetDensity>, 2);
  Function_Add("physics_fixture_set_restitution", FixtureSetter<SetRestitution>, 2);
  Function_Add("physics_fixture_set_friction", FixtureSetter<SetFriction>, 2);
  Function_Add("physics_fixture_set_collision_group", FixtureSetter<SetGroup>, 2);
  Function_Add("physics_fixture_set_sensor", FixtureSetter<SetSensor>, 2);
  Function_Add("physics_fixture_set_linear_damping", FixtureSetter<SetLinearDamping>, 2);
  Function_Add("physics_fixture_set_angular_damping", FixtureSetter<SetAngularDamping>, 2);
  Function_Add("physics_fixture_set_circle_shape", FixtureSetter<SetCircle>, 2);
  Function_Add("physics_fixture_set_box_shape", FixtureSetter<SetBox>, 3);
  Function_Add("physics_fixture_set_edge_shape", FixtureSetter<SetEdge>, 5);
  Function_Add("physics_fixture_set_polygon_shape", FixtureSetter<SetPolygon>, 1);
  Function_Add("physics_fixture_set_chain_shape", FixtureSetter<SetChain>, 2);
  Function_Add("physics_fixture_add_point", FixtureSetter<AddPoint>, 3);
}

void InitPhysicsFixtureDeleteFunction() { Function_Add("physics_fixture_delete", F_FixtureDelete, 1); }
