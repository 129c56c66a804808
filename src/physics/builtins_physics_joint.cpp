// The joint built-ins: the nine creators over two instances' bodies, and the joint's motor,
// values and deletion by id. Positions and lengths arrive in room units, angles in degrees.
#include "physics/Box2D.h"

#include <cstdio>

#include "physics/PhysicsBuiltins.h"
#include "physics/PhysicsInstanceHost.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// Turns script calls into joints between two instances' bodies, and drives or deletes a joint by
// its id. Eight of the nine creators go through Creator, which presets the result to -1, finds
// both bodies in the current world and calls a lambda that converts the arguments and asks the
// world for the joint. The gear creator does these steps itself, as it also has to look up two
// existing joints. The calls that work on a joint find it again from the id in argument 0.
constexpr float kJointDegrees = 3.1415927f / 180.0f;
constexpr const char* kNoJointWorld = "The current room does not have a physics world representation";
constexpr const char* kNoJoint = "A joint does not exist";

// The two joined bodies and their world, after the creators' messages.
struct JointBodies {
  // Filled in by FindBodies, perhaps only partly when it fails, so use the fields only after it
  // has returned true; then all three are set.
  CPhysicsWorld* world = nullptr;
  b2Body* a = nullptr;
  b2Body* b = nullptr;
};

// A host without a findInstance function counts as not finding the instance, so the caller gets
// the same message and a null either way. Each failed lookup reports once, which is why the
// callers return without a message of their own.
CInstance* FindJointInstance(RValue* args, int i, CInstance* self, CInstance* other) {
  const PhysicsRoomHost& host = Physics_RoomHost();
  const int32_t id = ArgGetInt32(args, i);
  CInstance* found = host.findInstance ? host.findInstance(id, self, other) : nullptr;
  if (!found) {
    char text[256];
    std::snprintf(text, sizeof text, "Unable to find instance: %d", id);
    ReportRuntimeErrorText(text);
  }
  return found;
}

// The instance's body in the current world (a body left in another room's world counts as none).
b2Body* BodyIn(CInstance* instance, const CPhysicsWorld* world) {
  const CPhysicsObject* o = Physics_ObjectOf(instance);
  // Box2D can only join bodies of one world, so the object's world must be the current one. A null
  // world gives a null body, which lets callers ask before they test the world.
  return o && world && o->World() == world ? o->Body() : nullptr;
}

// The instances are looked up before the world, so a missing instance is the error reported even
// in a room without physics. The search stops at the first failure, which gives one message per
// call.
bool FindBodies(const char* name, CInstance* self, CInstance* other, RValue* args, JointBodies* out) {
  CInstance* first = FindJointInstance(args, 0, self, other);
  if (!first) return false;
  CInstance* second = FindJointInstance(args, 1, self, other);
  if (!second) return false;
  out->world = Physics_CurrentWorld();
  out->a = BodyIn(first, out->world);
  out->b = BodyIn(second, out->world);
  // Without a world both bodies are null, so this one test catches both failures and the inner
  // branch only picks the message.
  if (!out->a || !out->b) {
    if (out->world)
      ReportRuntimeError("%s: An instance does not have an associated physics representation", name);
    else
      ReportRuntimeErrorText(kNoJointWorld);
    return false;
  }
  return true;
}

float JointF(RValue* args, int i) { return ArgGetFloat(args, i); }
// Reads two neighbouring arguments as a point in room units: (100, 50) with a scale of 0.1 gives
// (10, 5).
b2Vec2 JointXY(RValue* args, int i, float k) { return b2Vec2(JointF(args, i) * k, JointF(args, i + 1) * k); }
// An axis is a direction, not a length, so the room scale is left out.
b2Vec2 JointAxis(RValue* args, int i) { return b2Vec2(JointF(args, i), JointF(args, i + 1)); }

// The creators: a preset -1, the shared lookups, then the world's creator.
template <typename Create>
void Creator(RValue& result, const char* name, CInstance* self, CInstance* other, RValue* args, Create create) {
  // Set before the lookups so that each early return leaves the script with -1 instead of a joint
  // id.
  RValue_SetReal(&result, -1);
  JointBodies j;
  if (!FindBodies(name, self, other, args, &j)) return;
  // The world can be dereferenced here: BodyIn returns a body only for a non-null world, and
  // FindBodies succeeds only with both bodies.
  RValue_SetReal(&result, create(*j.world, j.a, j.b, j.world->Scale()));
}

void F_JointDistanceCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  Creator(result, "physics_joint_distance_create", self, other, args,
          [&](CPhysicsWorld& w, b2Body* a, b2Body* b, float k) {
            return w.CreateDistanceJoint(a, b, JointXY(args, 2, k), JointXY(args, 4, k), ArgGetBool(args, 6));
          });
}

void F_JointRopeCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  Creator(result, "physics_rope_distance_create", self, other, args,
          [&](CPhysicsWorld& w, b2Body* a, b2Body* b, float k) {
            // Argument 6 is a length and is scaled like the two anchor points before it.
            return w.CreateRopeJoint(a, b, JointXY(args, 2, k), JointXY(args, 4, k), JointF(args, 6) * k,
                                     ArgGetBool(args, 7));
          });
}

void F_JointRevoluteCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  Creator(result, "physics_joint_revolute_create", self, other, args,
          [&](CPhysicsWorld& w, b2Body* a, b2Body* b, float k) {
            // The two angles go from degrees to radians with their sign kept, so 90 becomes about
            // 1.5708. Arguments 7 and 8 are passed on without the room scale.
            return w.CreateRevoluteJoint(a, b, JointXY(args, 2, k), JointF(args, 4) * kJointDegrees,
                                         JointF(args, 5) * kJointDegrees, ArgGetBool(args, 6), JointF(args, 7),
                                         JointF(args, 8), ArgGetBool(args, 9), ArgGetBool(args, 10));
          });
}

void F_JointPrismaticCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  Creator(result, "physics_joint_prismatic_create", self, other, args,
          [&](CPhysicsWorld& w, b2Body* a, b2Body* b, float k) {
            // Arguments 6 and 7 are lengths here and take the room scale, where the revolute joint
            // has angles in that role. The axis and arguments 9 and 10 are passed unscaled.
            return w.CreatePrismaticJoint(a, b, JointXY(args, 2, k), JointAxis(args, 4), JointF(args, 6) * k,
                                          JointF(args, 7) * k, ArgGetBool(args, 8), JointF(args, 9), JointF(args, 10),
                                          ArgGetBool(args, 11), ArgGetBool(args, 12));
          });
}

void F_JointPulleyCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  Creator(result, "physics_joint_pulley_create", self, other, args,
          [&](CPhysicsWorld& w, b2Body* a, b2Body* b, float k) {
            // Four points fill arguments 2 to 9, all scaled; argument 10 is a plain factor and is
            // not.
            return w.CreatePulleyJoint(a, b, JointXY(args, 2, k), JointXY(args, 4, k), JointXY(args, 6, k),
                                       JointXY(args, 8, k), JointF(args, 10), ArgGetBool(args, 11));
          });
}

void F_JointWheelCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  Creator(result, "physics_joint_wheel_create", self, other, args,
          [&](CPhysicsWorld& w, b2Body* a, b2Body* b, float k) {
            return w.CreateWheelJoint(a, b, JointXY(args, 2, k), JointAxis(args, 4), ArgGetBool(args, 6),
                                      JointF(args, 7), JointF(args, 8), JointF(args, 9), JointF(args, 10), ArgGetBool(args, 11));
          });
}

void F_JointGearCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  RValue_SetReal(&result, -1);
  CInstance* first = FindJointInstance(args, 0, self, other);
  // The second instance is looked up only if the first was found, so a call never reports both as
  // missing.
  CInstance* second = first ? FindJointInstance(args, 1, self, other) : nullptr;
  if (!second) return;
  CPhysicsWorld* world = Physics_CurrentWorld();
  b2Body* a = BodyIn(first, world);
  b2Body* b = BodyIn(second, world);
  if (!a || !b) {
    ReportRuntimeErrorText(world ? "physics_joint_gear_create: An instance does not have an associated physics "
                                   "representation"
                                 : kNoJointWorld);
    return;
  }
  CPhysicsJoint* jointA = Physics_FindJoint(ArgGetInt32(args, 2));
  CPhysicsJoint* jointB = Physics_FindJoint(ArgGetInt32(args, 3));
  // Checked after the bodies, so a body problem is reported first. One message covers either joint
  // or both.
  if (!jointA || !jointB) {
    ReportRuntimeErrorText(kNoJoint);
    return;
  }
  // Both bodies were found, so the world is not null here. The Box2D joints inside the two
  // wrappers are what the new gear joint links, and its last argument takes no scale.
  RValue_SetReal(&result, world->CreateGearJoint(a, b, jointA->m_joint, jointB->m_joint, JointF(args, 4)));
}

void F_JointWeldCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  Creator(result, "physics_joint_weld_create", self, other, args,
          [&](CPhysicsWorld& w, b2Body* a, b2Body* b, float k) {
            // The angle changes sign on its way to radians, unlike the revolute joint's angles: 90
            // becomes about -1.5708.
            return w.CreateWeldJoint(a, b, JointXY(args, 2, k), -JointF(args, 4) * kJointDegrees, JointF(args, 5),
                                     JointF(args, 6), ArgGetBool(args, 7));
          });
}

void F_JointFrictionCreate(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  Creator(result, "physics_joint_friction_create", self, other, args,
          [&](CPhysicsWorld& w, b2Body* a, b2Body* b, float k) {
            return w.CreateFrictionJoint(a, b, JointXY(args, 2, k), JointF(args, 4), JointF(args, 5),
                                         ArgGetBool(args, 6));
          });
}

// Reports an unknown id itself and returns null, so callers only have to skip their work.
CPhysicsJoint* JointArg(RValue* args) {
  CPhysicsJoint* j = Physics_FindJoint(ArgGetInt32(args, 0));
  if (!j) ReportRuntimeErrorText(kNoJoint);
  return j;
}

void F_JointEnableMotor(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CPhysicsJoint* j = JointArg(args)) j->EnableMotor(ArgGetBool(args, 1));
}

void F_JointGetValue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // An unknown joint reads as 0, not as the -1 that the creators use for failure.
  RValue_SetReal(&result, 0);
  if (CPhysicsJoint* j = JointArg(args)) RValue_SetReal(&result, j->GetValue(ArgGetInt32(args, 1)));
}

void F_JointSetValue(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // The value is passed on as given: neither the room scale nor the degree conversion is applied
  // here, whichever field argument 1 selects.
  if (CPhysicsJoint* j = JointArg(args)) j->SetValue(ArgGetInt32(args, 1), JointF(args, 2));
}

void F_JointDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (!Physics_CurrentWorld()) {
    ReportRuntimeErrorText(kNoJointWorld);
    return;
  }
  // Does not go through JointArg, so this function prints no message for an unknown id; only a
  // missing world is reported here.
  Physics_DeleteJoint(ArgGetInt32(args, 0));
}

}  // namespace

// Each count is one more than the highest index its function reads, flags included: the revolute
// creator reads up to index 10, hence 11. Reading a further argument means raising the count too.
void InitPhysicsJointFunctions() {
  Function_Add("physics_joint_distance_create", F_JointDistanceCreate, 7);
  Function_Add("physics_joint_rope_create", F_JointRopeCreate, 8);
  Function_Add("physics_joint_revolute_create", F_JointRevoluteCreate, 11);
  Function_Add("physics_joint_prismatic_create", F_JointPrismaticCreate, 13);
  Function_Add("physics_joint_pulley_create", F_JointPulleyCreate, 12);
  Function_Add("physics_joint_wheel_create", F_JointWheelCreate, 12);
  Function_Add("physics_joint_gear_create", F_JointGearCreate, 5);
  Function_Add("physics_joint_weld_create", F_JointWeldCreate, 8);
  Function_Add("physics_joint_friction_create", F_JointFrictionCreate, 7);
  Function_Add("physics_joint_enable_motor", F_JointEnableMotor, 2);
  Function_Add("physics_joint_get_value", F_JointGetValue, 2);
  Function_Add("physics_joint_set_value", F_JointSetValue, 3);
  Function_Add("physics_joint_delete", F_JointDelete, 1);
}
