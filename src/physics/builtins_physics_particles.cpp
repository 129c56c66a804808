/*
 * Makes a room's particle system callable from scripts: the handlers find the current world, turn
 * script arguments into plain numbers and pass them to that world's CPhysicsParticleSystem. A
 * macro near the top of each handler ends the call with a runtime error when there is no world, so
 * the code after it can use w and ps without further checks. Nothing is stored here; the
 * particles, the parameters and the group being defined stay in the particle system between calls.
 * Building a group therefore takes several calls: begin, a shape, then end, which returns the id
 * that the group queries take. InitPhysicsParticleFunctions enters the handlers in the function
 * table under their script names.
 */
#include <vector>

#include "drawing/sprites/CSprite.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/ds/CDS_List.h"
#include "library/ds/DS_Registry.h"
#include "physics/ParticleBuiltins.h"
#include "physics/ParticleDraw.h"
#include "physics/ParticleSystem.h"
#include "physics/PhysicsBuiltins.h"
#include "physics/PhysicsWorld.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// Radians per degree: a script angle of 90 becomes about 1.5708. Only the extended sprite drawer
// multiplies by it; the group angles are passed on and returned without it.
constexpr float kParticleDegrees = 3.14159265358979323846f / 180.0f;

// The current room's world, or null after "<name>() The current room does not have a physics
// world representation" (result -1 for built-ins that return a value).
CPhysicsWorld* ParticleWorld(const char* name, RValue* result = nullptr) {
  // Looked up again on every call and not cached, because the room's slot can be empty or hold
  // another world by the next call.
  CPhysicsWorld* w = Physics_CurrentWorld();
  if (!w) {
    ReportRuntimeError("%s() The current room does not have a physics world representation", name);
    // Handlers without a return value leave out the pointer, so their result keeps whatever the
    // caller had put in it.
    if (result) RValue_SetReal(result, -1);
  }
  return w;
}

// The buffer of argument i, or null after "Illegal Buffer Index".
IBuffer* ParticleBuffer(const RValue* args, int i) {
  // The index is read from the script's argument i, which differs between the data built-ins: 0
  // for all particles, 1 for one particle or a group.
  IBuffer* b = Buffer_Get(ArgGetInt32(args, i));
  if (!b) ReportRuntimeErrorText("Illegal Buffer Index");
  return b;
}

// Declares w and ps in the calling function and contains a bare return, so it must stand once, as
// a statement of its own, in the body of a void function. Under an unbraced if, only the first of
// its statements would be conditional.
#define PARTICLES(name) \
  CPhysicsWorld* w = ParticleWorld(name);  \
  if (!w) return;                         \
  CPhysicsParticleSystem& ps = w->Particles()
// The same, but it also needs a parameter called result, which holds -1 when the function returns
// early for want of a world.
#define PARTICLES_RESULT(name)                   \
  CPhysicsWorld* w = ParticleWorld(name, &result); \
  if (!w) return;                                \
  CPhysicsParticleSystem& ps = w->Particles()

void F_ParticleCreate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  PARTICLES_RESULT("physics_particle_create");
  // Position and velocity style values go through unscaled. Apart from the radius built-ins and
  // the two drawers, which use w->Scale(), no handler here deals with the world scale, so a
  // conversion added here would be applied on top of what the particle system does.
  RValue_SetReal(&result, ps.CreateParticle(ArgGetUint32(args, 0), ArgGetFloat(args, 1), ArgGetFloat(args, 2),
                                            ArgGetFloat(args, 3), ArgGetFloat(args, 4), ArgGetInt32(args, 5),
                                            ArgGetFloat(args, 6), ArgGetInt32(args, 7)));
}
void F_ParticleDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  PARTICLES("physics_particle_delete");
  ps.DeleteParticle(ArgGetInt32(args, 0));
}
void F_ParticleDeleteCircle(RValue&, CInstance*, CInstance*, int, RValue* args) {
  PARTICLES("physics_particle_delete_region_circle");
  ps.DeleteParticlesInCircle(ArgGetFloat(args, 0), ArgGetFloat(args, 1), ArgGetFloat(args, 2));
}
void F_ParticleDeleteBox(RValue&, CInstance*, CInstance*, int, RValue* args) {
  PARTICLES("physics_particle_delete_region_box");
  ps.DeleteParticlesInBox(ArgGetFloat(args, 0), ArgGetFloat(args, 1), ArgGetFloat(args, 2), ArgGetFloat(args, 3));
}
void F_ParticleDeletePoly(RValue&, CInstance*, CInstance*, int, RValue* args) {
  PARTICLES("physics_particle_delete_region_poly");
  // The polygon comes as the index of a list holding x, y, x, y and so on. The world is checked
  // first, so a call with neither a world nor a list gives one message, about the world.
  const CDS_List* list = DsList_Get(ArgGetInt32(args, 0));
  if (!list) {
    ReportRuntimeErrorText("Data structure with index does not exist.");
    return;
  }
  // Integer division drops an unpaired last value: 9 items give 4 corners, and the loop below
  // reads items 0 to 7.
  const int32_t pairs = list->Size() / 2;
  // An empty list or a single value is not an error; the call just deletes nothing, and the
  // particle system is never handed a polygon without corners.
  if (pairs == 0) return;
  // Widened to size_t before doubling, so the multiplication is not done in 32 bits. The vector
  // only has to live until the delete call returns from this function.
  std::vector<float> xy(size_t(pairs) * 2);
  // Each list item is treated as an argument array of length one, which is why the index is 0.
  // List values thus get the same conversion to float as direct arguments.
  for (int32_t i = 0; i < pairs * 2; ++i) xy[size_t(i)] = ArgGetFloat(list->GetItem(i), 0);
  // The second argument counts corners, not floats: 4 for a buffer of 8 values.
  ps.DeleteParticlesInPolygon(xy.data(), pairs);
}
void F_ParticleSetFlags(RValue&, CInstance*, CInstance*, int, RValue* args) {
  PARTICLES("physics_particle_set_flags");
  ps.SetParticleFlags(ArgGetInt32(args, 0), ArgGetUint32(args, 1));
}
void F_ParticleSetCategoryFlags(RValue&, CInstance*, CInstance*, int, RValue* args) {
  PARTICLES("physics_particle_set_category_flags");
  // Argument 0 is a category here, not a particle index, so one call can reach a whole set of
  // particles.
  ps.SetParticleFlagsByCategory(ArgGetInt32(args, 0), ArgGetUint32(args, 1));
}

void F_ParticleDraw(RValue&, CInstance*, CInstance*, int, RValue* args) {
  PARTICLES("physics_particles_draw");
  // The sprite is resolved before anything is drawn; if Sprite_Get gives null, the call draws
  // nothing and adds no message of its own.
  CSprite* sprite = Sprite_Get(ArgGetRef(args, 2, kRefSprite, Sprite_Count(), nullptr, true));
  // The scale is handed over because the drawer has only the particle system, not the world, to
  // work from.
  if (sprite) Particles_DrawSprites(ps, w->Scale(), ArgGetUint32(args, 0), ArgGetInt32(args, 1), *sprite, ArgGetInt32(args, 3));
}
void F_ParticleDrawExt(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Uses the same name in its message as the plain drawer, so the error text alone does not tell
  // which of the two was called.
  PARTICLES("physics_particles_draw");
  CSprite* sprite = Sprite_Get(ArgGetRef(args, 2, kRefSprite, Sprite_Count(), nullptr, true));
  // Only argument 6 is changed on the way, from degrees to radians; the drawer expects radians,
  // the script gives degrees.
  if (sprite)
    Particles_DrawSpritesExt(ps, w->Scale(), ArgGetUint32(args, 0), ArgGetInt32(args, 1), *sprite,
                             ArgGetInt32(args, 3), ArgGetFloat(args, 4), ArgGetFloat(args, 5),
                             ArgGetFloat(args, 6) * kParticleDegrees, ArgGetInt32(args, 7), ArgGetFloat(args, 8));
}

void F_ParticleCount(RValue& result, CInstance*, CInstance*, int, RValue*) {
  PARTICLES_RESULT("physics_particle_count");
  RValue_SetReal(&result, ps.Count());
}
// The data built-ins return -1 in every case.
void WriteData(CPhysicsParticleSystem& ps, const RValue* args, int bufferArg, uint32_t fields, int32_t first, int32_t end) {
  // The range is half open: first is written, end is not. With a bad buffer index ParticleBuffer
  // has already reported the error, and nothing is written.
  if (IBuffer* b = ParticleBuffer(args, bufferArg)) ps.WriteParticleData(*b, fields, first, end);
}
void F_ParticleGetData(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // Set before the world check, since PARTICLES does not touch the result. Without this line an
  // early return would leave the caller's old value in place.
  RValue_SetReal(&result, -1);
  PARTICLES("physics_particle_data");
  // Covers every particle: with 40 of them the range is 0 to 40, so the last one written is 39.
  WriteData(ps, args, 0, ArgGetUint32(args, 1), 0, ps.Count());
}
void F_ParticleGetDataParticle(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetReal(&result, -1);
  PARTICLES("physics_particle_get_data_particle");
  const int32_t index = ArgGetInt32(args, 0);
  // A range of one: index 1 gives 1 to 2. The index is not checked against the count here but
  // passed on as it is.
  WriteData(ps, args, 1, ArgGetUint32(args, 2), index, index + 1);
}

void F_GroupBegin(RValue&, CInstance*, CInstance*, int, RValue* args) {
  PARTICLES("physics_particle_group_begin");
  // Starts the definition that the shape calls and F_GroupEnd work on. Arguments 2 and 3 are the
  // position, 4 is the angle in degrees and 11 the category, as the group test shows with 100, 50,
  // 90 and 3.
  ps.BeginParticleGroup(ArgGetUint32(args, 0), ArgGetUint32(args, 1), ArgGetFloat(args, 2), ArgGetFloat(args, 3),
                        ArgGetFloat(args, 4), ArgGetFloat(args, 5), ArgGetFloat(args, 6), ArgGetFloat(args, 7),
                        ArgGetInt32(args, 8), ArgGetFloat(args, 9), ArgGetFloat(args, 10), ArgGetInt32(args, 11));
}
void F_GroupCircle(RValue&, CInstance*, CInstance*, int, RValue* args) {
  PARTICLES("physics_particle_group_circle");
  ps.SetParticleGroupCircle(ArgGetFloat(args, 0));
}
void F_GroupBox(RValue&, CInstance*, CInstance*, int, RValue* args) {
  PARTICLES("physics_particle_group_box");
  ps.SetParticleGroupBox(ArgGetFloat(args, 0), ArgGetFloat(args, 1));
}
void F_GroupPolygon(RValue&, CInstance*, CInstance*, int, RValue*) {
  PARTICLES("physics_particle_group_polygon");
  // Only chooses the shape; the corners arrive through F_GroupAddPoint, one point per call.
  ps.SetParticleGroupPolygon();
}
void F_GroupAddPoint(RValue&, CInstance*, CInstance*, int, RValue* args) {
  PARTICLES("physics_particle_group_add_point");
  ps.AddParticleGroupPoint(ArgGetFloat(args, 0), ArgGetFloat(args, 1));
}
void F_GroupEnd(RValue& result, CInstance*, CInstance*, int, RValue*) {
  PARTICLES_RESULT("physics_particle_group_end");
  // The id returned here is what the join, delete, flag and query built-ins expect. Ids are reused
  // once a group is joined into another or deleted, so a script must not keep an old one.
  RValue_SetReal(&result, ps.EndParticleGroup());
}
void F_GroupJoin(RValue&, CInstance*, CInstance*, int, RValue* args) {
  PARTICLES("physics_particle_group_join");
  ps.JoinParticleGroups(ArgGetInt32(args, 0), ArgGetInt32(args, 1));
}
void F_GroupDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  PARTICLES("physics_particle_group_delete");
  ps.DeleteParticleGroup(ArgGetInt32(args, 0));
}
void F_GroupGetData(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetReal(&result, -1);
  PARTICLES("physics_particle_group_get_data");
  // A missing group gives null and no message from this handler; the script sees the usual -1.
  const ParticleGroup* g = ps.Group(ArgGetInt32(args, 0));
  // Looked up before the group is tested, so a bad buffer is reported even when the group does not
  // exist either.
  IBuffer* b = ParticleBuffer(args, 1);
  // g->last goes in as the end of the half-open range and so stands one past the group's final
  // particle. Adding 1 here would write a particle from outside the group.
  if (g && b) ps.WriteParticleData(*b, ArgGetUint32(args, 2), g->first, g->last);
}
void F_SetGroupFlags(RValue&, CInstance*, CInstance*, int, RValue* args) {
  PARTICLES("physics_particle_set_group_flags");
  ps.SetGroupFlags(ArgGetInt32(args, 0), ArgGetUint32(args, 1));
}

// The group queries: one group argument, a real result.
#define GROUP_QUERY(fn, name, expr)                                  \
  void fn(RValue& result, CInstance*, CInstance*, int, RValue* args) { \
    PARTICLES_RESULT(name);                                          \
    const int32_t id = ArgGetInt32(args, 0);                         \
    RValue_SetReal(&result, double(expr));                           \
  }
// The last macro argument is pasted in after ps and id are declared, so it has to use exactly
// those names. The cast to double lets counts, flags and floats share one macro.
GROUP_QUERY(F_GroupCount, "physics_particle_group_count", ps.GroupCount(id))
GROUP_QUERY(F_GroupMass, "physics_particle_group_get_mass", ps.GroupMass(id))
GROUP_QUERY(F_GroupInertia, "physics_particle_group_get_inertia", ps.GroupInertia(id))
GROUP_QUERY(F_GroupCentreX, "physics_particle_group_get_centre_x", ps.GroupCentreX(id))
GROUP_QUERY(F_GroupCentreY, "physics_particle_group_get_centre_y", ps.GroupCentreY(id))
GROUP_QUERY(F_GroupVelX, "physics_particle_group_get_vel_x", ps.GroupVelX(id))
GROUP_QUERY(F_GroupVelY, "physics_particle_group_get_vel_y", ps.GroupVelY(id))
GROUP_QUERY(F_GroupAngVel, "physics_particle_group_get_ang_vel", ps.GroupAngularVelocity(id))
GROUP_QUERY(F_GroupX, "physics_particle_group_get_x", ps.GroupX(id))
GROUP_QUERY(F_GroupY, "physics_particle_group_get_y", ps.GroupY(id))
GROUP_QUERY(F_GroupAngle, "physics_particle_group_get_angle", ps.GroupAngle(id))
GROUP_QUERY(F_GetGroupFlags, "physics_particle_get_group_flags", ps.GroupFlags(id))

// The parameters: no argument and a real result, or one value to set.
#define PARAM_GET(fn, name, expr)                                \
  void fn(RValue& result, CInstance*, CInstance*, int, RValue*) { \
    PARTICLES_RESULT(name);                                      \
    RValue_SetReal(&result, double(expr));                       \
  }
#define PARAM_SET(fn, name, stmt)                                  \
  void fn(RValue&, CInstance*, CInstance*, int, RValue* args) { \
    PARTICLES(name);                                             \
    stmt;                                                        \
  }
PARAM_GET(F_GetMaxCount, "physics_particle_max_count", ps.MaxCount())
PARAM_GET(F_GetRadius, "physics_particle_radius", ps.Radius() / w->Scale())
PARAM_GET(F_GetDensity, "physics_particle_density", ps.Density())
PARAM_GET(F_GetDamping, "physics_particle_damping", ps.Damping())
PARAM_GET(F_GetGravityScale, "physics_particle_gravity_scale", ps.GravityScale())
PARAM_SET(F_SetMaxCount, "physics_particle_set_max_count", ps.SetMaxCount(ArgGetInt32(args, 0)))
PARAM_SET(F_SetRadius, "physics_particle_set_radius", ps.SetRadius(ArgGetFloat(args, 0) * w->Scale()))
PARAM_SET(F_SetDensity, "physics_particle_set_density", ps.SetDensity(ArgGetFloat(args, 0)))
PARAM_SET(F_SetDamping, "physics_particle_set_damping", ps.SetDamping(ArgGetFloat(args, 0)))
PARAM_SET(F_SetGravityScale, "physics_particle_set_gravity_scale", ps.SetGravityScale(ArgGetFloat(args, 0)))

}  // namespace

// Called by InitPhysicsWorldFunctions after the other physics groups, and directly by the particle
// tests. The number in each entry is the argument count stored in the function table; it is
// separate from the indexes a handler reads, so changing a handler's arguments means looking at
// both places.
void InitPhysicsParticleFunctions() {
  Function_Add("physics_particle_create", F_ParticleCreate, 8);
  Function_Add("physics_particle_delete", F_ParticleDelete, 1);
  Function_Add("physics_particle_delete_region_circle", F_ParticleDeleteCircle, 3);
  Function_Add("physics_particle_delete_region_box", F_ParticleDeleteBox, 4);
  Function_Add("physics_particle_delete_region_poly", F_ParticleDeletePoly, 1);
  Function_Add("physics_particle_set_flags", F_ParticleSetFlags, 2);
  Function_Add("physics_particle_set_category_flags", F_ParticleSetCategoryFlags, 2);
  // A missing world is reported under the name physics_particles_draw for both drawers, not the
  // name registered here; the tests compare that text exactly.
  Function_Add("physics_particle_draw", F_ParticleDraw, 4);
  Function_Add("physics_particle_draw_ext", F_ParticleDrawExt, 9);
  Function_Add("physics_particle_count", F_ParticleCount, 0);
  Function_Add("physics_particle_get_data", F_ParticleGetData, 2);
  // Registered with 2 although it reads 3 arguments.
  Function_Add("physics_particle_get_data_particle", F_ParticleGetDataParticle, 2);
  Function_Add("physics_particle_group_begin", F_GroupBegin, 12);
  Function_Add("physics_particle_group_circle", F_GroupCircle, 2);
  Function_Add("physics_particle_group_box", F_GroupBox, 3);
  Function_Add("physics_particle_group_polygon", F_GroupPolygon, 1);
  Function_Add("physics_particle_group_add_point", F_GroupAddPoint, 3);
  Function_Add("physics_particle_group_end", F_GroupEnd, 0);
  Function_Add("physics_particle_group_join", F_GroupJoin, 2);
  Function_Add("physics_particle_group_delete", F_GroupDelete, 1);
  Function_Add("physics_particle_group_count", F_GroupCount, 1);
  Function_Add("physics_particle_group_get_data", F_GroupGetData, 3);
  Function_Add("physics_particle_group_get_mass", F_GroupMass, 1);
  Function_Add("physics_particle_group_get_inertia", F_GroupInertia, 1);
  Function_Add("physics_particle_group_get_centre_x", F_GroupCentreX, 1);
  Function_Add("physics_particle_group_get_centre_y", F_GroupCentreY, 1);
  Function_Add("physics_particle_group_get_vel_x", F_GroupVelX, 1);
  Function_Add("physics_particle_group_get_vel_y", F_GroupVelY, 1);
  Function_Add("physics_particle_group_get_ang_vel", F_GroupAngVel, 1);
  Function_Add("physics_particle_group_get_x", F_GroupX, 1);
  Function_Add("physics_particle_group_get_y", F_GroupY, 1);
  Function_Add("physics_particle_group_get_angle", F_GroupAngle, 1);
  Function_Add("physics_particle_set_group_flags", F_SetGroupFlags, 2);
  Function_Add("physics_particle_get_group_flags", F_GetGroupFlags, 1);
  // The five parameter getters leave out "get_" in their missing-world message, so this one
  // reports physics_particle_max_count.
  Function_Add("physics_particle_get_max_count", F_GetMaxCount, 0);
  // Divides the stored radius by the world scale: 0.1 stored in a world of scale 0.1 reads as 1
  // room unit.
  Function_Add("physics_particle_get_radius", F_GetRadius, 0);
  Function_Add("physics_particle_get_density", F_GetDensity, 0);
  Function_Add("physics_particle_get_damping", F_GetDamping, 0);
  Function_Add("physics_particle_get_gravity_scale", F_GetGravityScale, 0);
  Function_Add("physics_particle_set_max_count", F_SetMaxCount, 1);
  // The inverse of the getter: 1 room unit at scale 0.1 is stored as 0.1. It uses the scale at the
  // time of the call, so the world has to exist first.
  Function_Add("physics_particle_set_radius", F_SetRadius, 1);
  Function_Add("physics_particle_set_density", F_SetDensity, 1);
  Function_Add("physics_particle_set_damping", F_SetDamping, 1);
  Function_Add("physics_particle_set_gravity_scale", F_SetGravityScale, 1);
}
