/*
 * Creates, finds, changes and destroys Box2D joints, pairing each one made here with a record in a
 * table keyed by id. The creators check their values and bodies, fill a Box2D definition and pass
 * it to AddJoint, which issues the id and links record and joint in both directions. Every way of
 * destroying a joint here has to remove the record too, and a gear has to go before the joints it
 * couples. GetValue and SetValue reach a joint's properties by number and convert lengths by the
 * world's scale. Input that Box2D would assert on is reported and refused beforehand.
 */
#include "physics/PhysicsJoint.h"

#include "physics/Box2D.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "physics/PhysicsObject.h"
#include "physics/PhysicsShapeChecks.h"
#include "physics/PhysicsWorld.h"
#include "script/RuntimeError.h"

namespace {

constexpr float kJointPi = 3.1415927f;
// Must stay a power of two, because BucketOf uses the size minus one as a bit mask.
constexpr int32_t kJointBuckets = 512;

// The table: bucket id & 511, new records at the tail of their bucket.
std::vector<CPhysicsJoint*> g_jointBuckets[kJointBuckets];
// Raised before use, so the first joint gets id 1, and the counter is not set back when joints go.
// It is shared by the worlds, so an id names one joint across them.
int32_t g_lastJointId = 0;

// Ids 5 and 517 share bucket 5. The unsigned cast gives a negative id a valid bucket too: -1 lands
// in 511, where the search simply finds no match.
std::vector<CPhysicsJoint*>& BucketOf(int32_t id) { return g_jointBuckets[uint32_t(id) & (kJointBuckets - 1)]; }

// Box2D does not simulate sleeping bodies, so a new joint or a changed motor would have no effect
// until something else woke them.
void WakeJointBodies(b2Body* a, b2Body* b) {
  a->SetAwake(true);
  b->SetAwake(true);
}

// Stops at the first bad value, so one call gives at most one report however many values are bad.
bool JointValuesFinite(std::initializer_list<float> values) {
  for (float v : values)
    if (!PhysicsShape_IsFinite(v)) {
      Physics_ReportAssert(L"b2IsValid(value)");
      return false;
    }
  return true;
}

// Preconditions every creator shares: two different bodies of this world, finite values.
bool CanJoin(b2World& world, b2Body* a, b2Body* b) {
  if (!a || !b || a->GetWorld() != &world || b->GetWorld() != &world) {
    ReportRuntimeErrorText("The joined bodies do not belong to the current room's physics world");
    return false;
  }
  if (a == b) {
    Physics_ReportAssert(L"def->bodyA != def->bodyB");
    return false;
  }
  // Box2D locks the world while it steps and does not allow joints to be created then.
  if (world.IsLocked()) {
    Physics_ReportAssert(L"IsLocked() == false");
    return false;
  }
  // Last on purpose: a refused pair is left asleep. Creators likewise run their value checks
  // before CanJoin.
  WakeJointBodies(a, b);
  return true;
}

// A distance joint's spring: rigid at its length without a frequency, else soft between the
// widest limits (Box2D holds a joint rigid whenever its two limits meet).
void SetDistanceSpring(b2DistanceJoint* j, float length, float frequency, float dampingRatio) {
  float stiffness = 0.0f, damping = 0.0f;
  // The stiffness is worked out from the frequency and the masses the two bodies have now, so a
  // later change of mass is not followed until the spring is set again.
  if (frequency > 0.0f) b2LinearStiffness(stiffness, damping, frequency, dampingRatio, j->GetBodyA(), j->GetBodyB());
  j->SetStiffness(stiffness);
  j->SetDamping(damping);
  const float lo = frequency > 0.0f ? 0.0f : length, hi = frequency > 0.0f ? FLT_MAX : length;
  // Each limit is clamped against the other: move the one that makes room first.
  if (lo > j->GetMaxLength()) {
    // Growing a rigid joint from 2 to 5: the maximum is 2, so it must rise to 5 first, or the new
    // minimum would be clamped to 2. Shrinking from 2 to 1 takes the other branch, where the
    // minimum drops before the maximum.
    j->SetMaxLength(hi);
    j->SetMinLength(lo);
  } else {
    j->SetMinLength(lo);
    j->SetMaxLength(hi);
  }
  j->SetLength(length);
}

// For wheel and weld records only: whatever is not a wheel is cast to a weld joint. A wheel's
// spring acts along a line and depends on mass, a weld's resists turning and depends on rotational
// inertia.
void SetWheelOrWeldSpring(CPhysicsJoint& r) {
  float stiffness = 0.0f, damping = 0.0f;
  b2Joint* j = r.m_joint;
  if (r.m_type == CPhysicsJoint::kWheel) {
    b2LinearStiffness(stiffness, damping, r.m_frequency, r.m_dampingRatio, j->GetBodyA(), j->GetBodyB());
    static_cast<b2WheelJoint*>(j)->SetStiffness(stiffness);
    static_cast<b2WheelJoint*>(j)->SetDamping(damping);
  } else {
    b2AngularStiffness(stiffness, damping, r.m_frequency, r.m_dampingRatio, j->GetBodyA(), j->GetBodyB());
    static_cast<b2WeldJoint*>(j)->SetStiffness(stiffness);
    static_cast<b2WeldJoint*>(j)->SetDamping(damping);
  }
}

// Turns a failed AddJoint into the -1 that the creators return.
int32_t JointIdOf(const CPhysicsJoint* j) { return j ? j->m_id : -1; }

// Removes the record from the table and frees it; the Box2D joint is the caller's.
void UnlistJoint(CPhysicsJoint* j) {
  std::vector<CPhysicsJoint*>& bucket = BucketOf(j->m_id);
  for (auto it = bucket.begin(); it != bucket.end(); ++it)
    if (*it == j) {
      bucket.erase(it);
      break;
    }
  // Frees the record, so callers must have read the Box2D joint pointer out of it, or be done with
  // it, before they call.
  delete j;
}

// Destroys the record together with its Box2D joint, and first the gears that depend on it. The
// caller makes sure that the world is not locked.
void DestroyRecord(CPhysicsJoint* j) {
  b2World& world = j->m_world->World();
  // A gear keeps pointers to the joints it couples: it goes before either of them.
  if (j->m_type == CPhysicsJoint::kRevolute || j->m_type == CPhysicsJoint::kPrismatic) {
    // Gathered first and destroyed after the walk, since destroying a gear would free the list
    // node the loop stands on.
    std::vector<CPhysicsJoint*> gears;
    for (b2Joint* g = world.GetJointList(); g; g = g->GetNext()) {
      if (g->GetType() != e_gearJoint) continue;
      auto* gear = static_cast<b2GearJoint*>(g);
      if (gear->GetJoint1() == j->m_joint || gear->GetJoint2() == j->m_joint)
        if (CPhysicsJoint* r = Physics_FindJointRecord(g)) gears.push_back(r);
    }
    // The recursion ends after one level, because a gear is neither revolute nor prismatic.
    for (CPhysicsJoint* r : gears) DestroyRecord(r);
  }
  // Saved because UnlistJoint frees j.
  b2Joint* joint = j->m_joint;
  UnlistJoint(j);
  world.DestroyJoint(joint);
}

}  // namespace

CPhysicsJoint* Physics_FindJoint(int32_t id) {
  for (CPhysicsJoint* j : BucketOf(id))
    if (j->m_id == id) return j;
  return nullptr;
}

// Goes from a Box2D joint back to its record through the user data and confirms that the table
// lists that same record. The result is null for a null joint and for one without user data.
CPhysicsJoint* Physics_FindJointRecord(const b2Joint* joint) {
  // Each Box2D joint made here carries its record.
  auto* j = joint ? reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer) : nullptr;
  return j && Physics_FindJoint(j->m_id) == j ? j : nullptr;
}

bool Physics_DeleteJoint(int32_t id) {
  CPhysicsJoint* j = Physics_FindJoint(id);
  if (!j) return false;
  // Box2D cannot destroy joints while it steps, so a delete from inside a step is refused and the
  // joint stays as it was.
  if (j->m_world->World().IsLocked()) {
    Physics_ReportAssert(L"IsLocked() == false");
    return false;
  }
  DestroyRecord(j);
  return true;
}

void Physics_DeleteWorldJoints(CPhysicsWorld* world) {
  // Gears first, so that no gear outlives a joint it couples.
  for (int pass = 0; pass < 2; ++pass)
    for (auto& bucket : g_jointBuckets)
      for (size_t i = bucket.size(); i-- > 0;) {
        // The walk runs backwards because UnlistJoint erases the current entry; the entries still
        // to visit keep their index.
        CPhysicsJoint* j = bucket[i];
        // The table holds joints of several worlds, so the owner is compared. Pass 0 takes the
        // gears and pass 1 whatever is left.
        if (j->m_world != world || (pass == 0 && j->m_type != CPhysicsJoint::kGear)) continue;
        // Must come before UnlistJoint, which frees the record that m_joint is read from.
        world->World().DestroyJoint(j->m_joint);
        UnlistJoint(j);
      }
}

int32_t Physics_LastJointId() { return g_lastJointId; }

// The single place where ids are issued and records enter the table. Returns null without using up
// an id when the world is locked.
CPhysicsJoint* CPhysicsWorld::AddJoint(b2JointDef& def, int32_t type) {
  if (m_world->IsLocked()) {
    Physics_ReportAssert(L"IsLocked() == false");
    return nullptr;
  }
  // The record comes before the joint because the definition must already carry its address when
  // CreateJoint copies the user data; m_joint is filled in right after.
  auto* j = new CPhysicsJoint{this, nullptr, ++g_lastJointId, type};
  def.userData.pointer = reinterpret_cast<uintptr_t>(j);
  j->m_joint = m_world->CreateJoint(&def);
  BucketOf(j->m_id).push_back(j);
  return j;
}

// Ids are unique across worlds, so it makes no difference which world is asked.
bool CPhysicsWorld::DeleteJoint(int32_t id) { return Physics_DeleteJoint(id); }

// Box2D destroys a body's joints and fixtures along with it, so whatever points to them from
// outside has to be dropped first: the joint records, then the remembered contacts.
void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
  b2Body* body = object->Body();
  // Each joint leaves the table before Box2D frees it with the body.
  for (b2JointEdge* e = body->GetJointList(); e;) {
    CPhysicsJoint* j = Physics_FindJointRecord(e->joint);
    if (!j) {
      // A joint without a record is left for Box2D to remove together with the body.
      e = e->next;
      continue;
    }
    DestroyRecord(j);
    e = body->GetJointList();  // a gear may have taken other edges with it
  }
  // Must run while the fixtures still exist; DestroyBody frees them.
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) ForgetFixtureContacts(f);
  m_world->DestroyBody(body);
}

int32_t CPhysicsWorld::CreateDistanceJoint(b2Body* a, b2Body* b, const b2Vec2& anchorA, const b2Vec2& anchorB,
                                           bool collide) {
  // The value check stands first, so a NaN anchor is refused before CanJoin wakes the bodies.
  if (!JointValuesFinite({anchorA.x, anchorA.y, anchorB.x, anchorB.y}) || !CanJoin(*m_world, a, b)) return -1;
  b2DistanceJointDef def;
  // Takes world anchors and uses their present distance as the length: anchors at (0, 0) and (3,
  // 4) give 5. The joint starts rigid, as no frequency is set yet.
  def.Initialize(a, b, anchorA, anchorB);
  def.collideConnected = collide;
  return JointIdOf(AddJoint(def, CPhysicsJoint::kDistance));
}

int32_t CPhysicsWorld::CreateRopeJoint(b2Body* a, b2Body* b, const b2Vec2& anchorA, const b2Vec2& anchorB,
                                       float maxLength, bool collide) {
  if (!JointValuesFinite({anchorA.x, anchorA.y, anchorB.x, anchorB.y, maxLength}) || !CanJoin(*m_world, a, b))
    return -1;
  // A distance joint with only its upper limit and no spring holds like a rope.
  b2DistanceJointDef def;
  // Filled in by hand, because Initialize would fix the length at the present distance between the
  // anchors instead of leaving slack up to maxLength.
  def.bodyA = a;
  def.bodyB = b;
  def.localAnchorA = a->GetLocalPoint(anchorA);
  def.localAnchorB = b->GetLocalPoint(anchorB);
  def.minLength = 0.0f;
  def.maxLength = maxLength;
  def.length = maxLength;
  def.collideConnected = collide;
  return JointIdOf(AddJoint(def, CPhysicsJoint::kRope));
}

int32_t CPhysicsWorld::CreateRevoluteJoint(b2Body* a, b2Body* b, const b2Vec2& anchor, float lower, float upper,
                                           bool enableLimit, float maxMotorTorque, float motorSpeed, bool enableMotor,
                                           bool collide) {
  if (!JointValuesFinite({anchor.x, anchor.y, lower, upper, maxMotorTorque, motorSpeed})) return -1;
  // Tested even when the limit is off, since SetValue can switch it on later with these bounds.
  // Equal bounds are allowed.
  if (!(lower <= upper)) {
    Physics_ReportAssert(L"lower <= upper");
    return -1;
  }
  if (!CanJoin(*m_world, a, b)) return -1;
  b2RevoluteJointDef def;
  def.Initialize(a, b, anchor);
  // Set after Initialize, which fills in the bodies, local anchors and reference angle. The limits
  // are in radians here, while scripts read and write them in degrees through GetValue and
  // SetValue.
  def.lowerAngle = lower;
  def.upperAngle = upper;
  def.enableLimit = enableLimit;
  def.maxMotorTorque = maxMotorTorque;
  def.motorSpeed = motorSpeed;
  def.enableMotor = enableMotor;
  def.collideConnected = collide;
  return JointIdOf(AddJoint(def, CPhysicsJoint::kRevolute));
}

int32_t CPhysicsWorld::CreatePrismaticJoint(b2Body* a, b2Body* b, const b2Vec2& anchor, const b2Vec2& axis,
                                            float lower, float upper, bool enableLimit, float maxMotorForce,
                                            float motorSpeed, bool enableMotor, bool collide) {
  if (!JointValuesFinite({anchor.x, anchor.y, axis.x, axis.y, lower, upper, maxMotorForce, motorSpeed})) return -1;
  // The same rule as for revolute limits, but these bounds are distances along the axis.
  if (!(lower <= upper)) {
    Physics_ReportAssert(L"lower <= upper");
    return -1;
  }
  if (!CanJoin(*m_world, a, b)) return -1;
  b2PrismaticJointDef def;
  // The axis is a direction in world space, which Initialize turns into body a's own frame, so it
  // follows that body as it rotates.
  def.Initialize(a, b, anchor, axis);
  def.lowerTranslation = lower;
  def.upperTranslation = upper;
  def.enableLimit = enableLimit;
  def.maxMotorForce = maxMotorForce;
  def.motorSpeed = motorSpeed;
  def.enableMotor = enableMotor;
  def.collideConnected = collide;
  return JointIdOf(AddJoint(def, CPhysicsJoint::kPrismatic));
}

int32_t CPhysicsWorld::CreatePulleyJoint(b2Body* a, b2Body* b, const b2Vec2& groundA, const b2Vec2& groundB,
                                         const b2Vec2& localAnchorA, const b2Vec2& localAnchorB, float ratio,
                                         bool collide) {
  if (!JointValuesFinite({groundA.x, groundA.y, groundB.x, groundB.y, localAnchorA.x, localAnchorA.y, localAnchorB.x,
               localAnchorB.y, ratio}))
    return -1;
  // Box2D holds lengthA + ratio * lengthB constant: with ratio 2, side A pays out 2 m for each
  // metre side B takes in. A ratio at or near zero would cut the two sides apart.
  if (!(ratio > b2_epsilon)) {
    Physics_ReportAssert(L"ratio > b2_epsilon");
    return -1;
  }
  if (!CanJoin(*m_world, a, b)) return -1;
  b2PulleyJointDef def;
  // Initialize expects world anchors, so the local ones are converted with each body's present
  // position and angle.
  def.Initialize(a, b, groundA, groundB, a->GetWorldPoint(localAnchorA), b->GetWorldPoint(localAnchorB), ratio);
  def.collideConnected = collide;
  return JointIdOf(AddJoint(def, CPhysicsJoint::kPulley));
}

int32_t CPhysicsWorld::CreateWheelJoint(b2Body* a, b2Body* b, const b2Vec2& anchor, const b2Vec2& axis,
                                        bool enableMotor, float maxMotorTorque, float motorSpeed, float frequency,
                                        float dampingRatio, bool collide) {
  if (!JointValuesFinite({anchor.x, anchor.y, axis.x, axis.y, maxMotorTorque, motorSpeed, frequency, dampingRatio}) ||
      !CanJoin(*m_world, a, b))
    return -1;
  b2WheelJointDef def;
  def.Initialize(a, b, anchor, axis);
  def.enableMotor = enableMotor;
  def.maxMotorTorque = maxMotorTorque;
  def.motorSpeed = motorSpeed;
  // Box2D stores stiffness and damping, not a frequency, so they are computed here from the
  // bodies' present masses.
  b2LinearStiffness(def.stiffness, def.damping, frequency, dampingRatio, a, b);
  def.collideConnected = collide;
  CPhysicsJoint* j = AddJoint(def, CPhysicsJoint::kWheel);
  if (j) {
    // Kept in the record because Box2D cannot give the two back; GetValue returns them and
    // SetValue needs both to work the spring out again.
    j->m_frequency = frequency;
    j->m_dampingRatio = dampingRatio;
  }
  return JointIdOf(j);
}

int32_t CPhysicsWorld::CreateGearJoint(b2Body* a, b2Body* b, b2Joint* jointA, b2Joint* jointB, float ratio) {
  // True for a listed revolute or prismatic joint, the two types a Box2D gear can couple. A null
  // joint has no record and gives false.
  const auto turnsOrSlides = [](b2Joint* j) {
    const CPhysicsJoint* r = Physics_FindJointRecord(j);
    return r && (r->m_type == CPhysicsJoint::kRevolute || r->m_type == CPhysicsJoint::kPrismatic);
  };
  if (!turnsOrSlides(jointA) || !turnsOrSlides(jointB)) return -1;
  // The test above has shown that both records exist, so they can be read without a null check
  // here.
  if (Physics_FindJointRecord(jointA)->m_world != this || Physics_FindJointRecord(jointB)->m_world != this) {
    ReportRuntimeErrorText("A joint does not exist");
    return -1;
  }
  if (!JointValuesFinite({ratio}) || !CanJoin(*m_world, a, b)) return -1;
  b2GearJointDef def;
  def.bodyA = a;
  def.bodyB = b;
  // The gear keeps these two pointers for its whole life, which is why DestroyRecord and
  // Physics_DeleteWorldJoints remove gears first.
  def.joint1 = jointA;
  def.joint2 = jointB;
  def.ratio = ratio;
  def.collideConnected = false;
  return JointIdOf(AddJoint(def, CPhysicsJoint::kGear));
}

int32_t CPhysicsWorld::CreateWeldJoint(b2Body* a, b2Body* b, const b2Vec2& anchor, float referenceAngle,
                                       float frequency, float dampingRatio, bool collide) {
  if (!JointValuesFinite({anchor.x, anchor.y, referenceAngle, frequency, dampingRatio}) || !CanJoin(*m_world, a, b))
    return -1;
  b2WeldJointDef def;
  def.Initialize(a, b, anchor);
  // Must follow Initialize, which sets the reference angle from the present angles of the bodies
  // and would overwrite this one.
  def.referenceAngle = referenceAngle;
  // The angular version, since a weld's softness is about turning; it depends on the bodies'
  // rotational inertia.
  b2AngularStiffness(def.stiffness, def.damping, frequency, dampingRatio, a, b);
  def.collideConnected = collide;
  CPhysicsJoint* j = AddJoint(def, CPhysicsJoint::kWeld);
  if (j) {
    j->m_frequency = frequency;
    j->m_dampingRatio = dampingRatio;
  }
  return JointIdOf(j);
}

int32_t CPhysicsWorld::CreateFrictionJoint(b2Body* a, b2Body* b, const b2Vec2& anchor, float maxForce,
                                           float maxTorque, bool collide) {
  if (!JointValuesFinite({anchor.x, anchor.y, maxForce, maxTorque})) return -1;
  // Zero is allowed and means no resistance; a negative limit would trip Box2D's own assertion.
  if (!(maxForce >= 0.0f)) {
    Physics_ReportAssert(L"b2IsValid(force) && force >= 0.0f");
    return -1;
  }
  if (!(maxTorque >= 0.0f)) {
    Physics_ReportAssert(L"b2IsValid(torque) && torque >= 0.0f");
    return -1;
  }
  if (!CanJoin(*m_world, a, b)) return -1;
  b2FrictionJointDef def;
  def.Initialize(a, b, anchor);
  def.maxForce = maxForce;
  def.maxTorque = maxTorque;
  def.collideConnected = collide;
  return JointIdOf(AddJoint(def, CPhysicsJoint::kFriction));
}

// Joint types without a motor ignore the call, and their bodies are not woken.
void CPhysicsJoint::EnableMotor(bool flag) {
  if (m_type != kRevolute && m_type != kPrismatic && m_type != kWheel) return;
  WakeJointBodies(m_joint->GetBodyA(), m_joint->GetBodyB());
  if (m_type == kRevolute) static_cast<b2RevoluteJoint*>(m_joint)->EnableMotor(flag);
  if (m_type == kPrismatic) static_cast<b2PrismaticJoint*>(m_joint)->EnableMotor(flag);
  if (m_type == kWheel) static_cast<b2WheelJoint*>(m_joint)->EnableMotor(flag);
}

// Reads one property by number. A joint type that lacks the property gives 0, as does an unknown
// kind, so a caller cannot tell those from a real zero.
float CPhysicsJoint::GetValue(int32_t kind) const {
  const float scale = m_world->Scale();
  // Box2D keeps impulses per step; multiplying by the inverse step turns them into forces and
  // torques.
  const float invStep = m_world->InverseStep();
  auto* rev = m_type == kRevolute ? static_cast<b2RevoluteJoint*>(m_joint) : nullptr;
  auto* pri = m_type == kPrismatic ? static_cast<b2PrismaticJoint*>(m_joint) : nullptr;
  auto* whl = m_type == kWheel ? static_cast<b2WheelJoint*>(m_joint) : nullptr;
  // A rope is a b2DistanceJoint as well, so the two share this pointer. Where only one of them is
  // meant, the cases below test m_type instead of dst.
  auto* dst = m_type == kDistance || m_type == kRope ? static_cast<b2DistanceJoint*>(m_joint) : nullptr;
  auto* pul = m_type == kPulley ? static_cast<b2PulleyJoint*>(m_joint) : nullptr;
  auto* fri = m_type == kFriction ? static_cast<b2FrictionJoint*>(m_joint) : nullptr;
  const bool sprung = m_type == kDistance || m_type == kWheel || m_type == kWeld;
  switch (kind) {
    // Anchors come back in room units: 32 m at scale 0.1 reads as 320.
    case 0: return m_joint->GetAnchorA().x / scale;
    case 1: return m_joint->GetAnchorA().y / scale;
    case 2: return m_joint->GetAnchorB().x / scale;
    case 3: return m_joint->GetAnchorB().y / scale;
    case 4: return m_joint->GetReactionForce(invStep).x;
    case 5: return m_joint->GetReactionForce(invStep).y;
    case 6: return m_joint->GetReactionTorque(invStep);
    case 7: return rev ? rev->GetMotorSpeed() : pri ? pri->GetMotorSpeed() : whl ? whl->GetMotorSpeed() : 0.0f;
    case 8:
      // In radians, as Box2D holds it, while the limits of kinds 19 and 20 are in degrees.
      return rev                 ? rev->GetJointAngle()
             : m_type == kWeld   ? static_cast<b2WeldJoint*>(m_joint)->GetReferenceAngle()
                                 : 0.0f;
    case 9: return rev ? rev->GetMotorTorque(invStep) : whl ? whl->GetMotorTorque(invStep) : 0.0f;
    case 10: return rev ? rev->GetMaxMotorTorque() : whl ? whl->GetMaxMotorTorque() : 0.0f;
    case 11: return pri ? pri->GetJointTranslation() / scale : whl ? whl->GetJointTranslation() / scale : 0.0f;
    case 12: return pri ? pri->GetJointSpeed() : whl ? whl->GetJointAngularSpeed() : 0.0f;
    case 13: return pri ? pri->GetMotorForce(invStep) : 0.0f;
    case 14: return pri ? pri->GetMaxMotorForce() : 0.0f;
    case 15:
      // For a distance joint this is the length it is set to; for a pulley it is the present
      // length of the rope on side A, with side B under kind 16.
      return m_type == kDistance ? dst->GetLength() / scale : pul ? pul->GetLengthA() / scale : 0.0f;
    case 16: return pul ? pul->GetLengthB() / scale : 0.0f;
    // Read from the record, because the Box2D joint holds only the derived stiffness and damping.
    case 17: return sprung ? m_dampingRatio : 0.0f;
    case 18: return sprung ? m_frequency : 0.0f;
    case 19: return rev ? rev->GetLowerLimit() * 180.0f / kJointPi : 0.0f;
    case 20: return rev ? rev->GetUpperLimit() * 180.0f / kJointPi : 0.0f;
    case 21: return rev && rev->IsLimitEnabled() ? 1.0f : 0.0f;
    case 22: return m_type == kRope ? dst->GetMaxLength() / scale : 0.0f;
    case 23: return fri ? fri->GetMaxTorque() : 0.0f;
    case 24: return fri ? fri->GetMaxForce() : 0.0f;
    default: return 0.0f;
  }
}

// Writes one property by number, with the kinds GetValue uses. Kinds that can only be read, and
// kinds the joint's type lacks, are ignored silently; values out of range are reported and leave
// the joint unchanged.
void CPhysicsJoint::SetValue(int32_t kind, float value) {
  if (!PhysicsShape_IsFinite(value)) {
    Physics_ReportAssert(L"b2IsValid(value)");
    return;
  }
  const float scale = m_world->Scale();
  b2Body* a = m_joint->GetBodyA();
  b2Body* b = m_joint->GetBodyB();
  auto* rev = m_type == kRevolute ? static_cast<b2RevoluteJoint*>(m_joint) : nullptr;
  auto* pri = m_type == kPrismatic ? static_cast<b2PrismaticJoint*>(m_joint) : nullptr;
  auto* whl = m_type == kWheel ? static_cast<b2WheelJoint*>(m_joint) : nullptr;
  auto* dst = m_type == kDistance || m_type == kRope ? static_cast<b2DistanceJoint*>(m_joint) : nullptr;
  auto* fri = m_type == kFriction ? static_cast<b2FrictionJoint*>(m_joint) : nullptr;
  const bool sprung = m_type == kDistance || m_type == kWheel || m_type == kWeld;
  // Uses rev without a test, so call it only for a revolute joint. It compares in radians, after
  // the conversion from degrees.
  const auto setLimits = [&](float lower, float upper) {
    if (!(lower <= upper)) {
      Physics_ReportAssert(L"lower <= upper");
      return;
    }
    rev->SetLimits(lower, upper);
  };
  switch (kind) {
    case 7:
      if (!rev && !pri && !whl) return;
      WakeJointBodies(a, b);
      if (rev) rev->SetMotorSpeed(value);
      if (pri) pri->SetMotorSpeed(value);
      if (whl) whl->SetMotorSpeed(value);
      return;
    case 10:
      if (!rev && !whl) return;
      WakeJointBodies(a, b);
      if (rev) rev->SetMaxMotorTorque(value);
      if (whl) whl->SetMaxMotorTorque(value);
      return;
    case 14:
      if (!pri) return;
      WakeJointBodies(a, b);
      pri->SetMaxMotorForce(value);
      return;
    case 15:
      // The spring is set as a whole, because a rigid joint's two limits have to move along with
      // its length.
      if (m_type == kDistance) SetDistanceSpring(dst, value * scale, m_frequency, m_dampingRatio);
      return;
    case 17:
    case 18:
      // Ropes share the Box2D class of distance joints but have no spring here, so they are turned
      // away.
      if (!sprung) return;
      (kind == 17 ? m_dampingRatio : m_frequency) = value;
      // Stiffness and damping both depend on the frequency, so changing either value means working
      // out the pair again. Setting a distance joint's frequency to 0 makes it rigid at its
      // present length setting.
      if (m_type == kDistance)
        SetDistanceSpring(dst, dst->GetLength(), m_frequency, m_dampingRatio);
      else
        SetWheelOrWeldSpring(*this);
      return;
    case 19:
      // Each limit is checked against the other one as it stands. To move a range from 0..45 to
      // 90..120 degrees, set the upper limit first; 90 as the lower one would be refused against
      // 45.
      if (rev) setLimits(value * kJointPi / 180.0f, rev->GetUpperLimit());
      return;
    case 20:
      if (rev) setLimits(rev->GetLowerLimit(), value * kJointPi / 180.0f);
      return;
    case 21:
      if (rev) rev->EnableLimit(value > 0.5f);
      return;
    case 22:
      // The only limit a rope uses: its minimum stays as created, so the bodies may come closer
      // freely.
      if (m_type == kRope) dst->SetMaxLength(value * scale);
      return;
    case 23:
    case 24:
      if (!fri) return;
      // NaN was already refused at the top, so this catches negative values alone.
      if (!(value >= 0.0f)) {
        Physics_ReportAssert(kind == 23 ? L"b2IsValid(torque) && torque >= 0.0f"
                                        : L"b2IsValid(force) && force >= 0.0f");
        return;
      }
      if (kind == 23)
        fri->SetMaxTorque(value);
      else
        fri->SetMaxForce(value);
      return;
    default: return;
  }
}
