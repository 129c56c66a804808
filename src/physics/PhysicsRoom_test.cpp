// Physics rooms of small written games, run through the runner's real frame: bodies made from
// the objects' physics settings, the copy-back, Collision events, the phy_* variables and the
// teardown of bodies when instances go, change or leave the room.
#include <gtest/gtest.h>

#include "physics/Box2D.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "drawing/sprites/CSprite.h"
#include "physics/ParticleSystem.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsInstance.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/instances/CInstance.h"
#include "runner/loop/GameStep.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/values/ValueTestSupport.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/Variables.h"

namespace physicsroom_test {

// Each object's events call these, when set.
enum Hook { kCreate, kStep, kEndStep, kCollide, kHooks };
using HookFn = std::function<void(CInstance* self, CInstance* other)>;
// Indexed by hook row, then by event. The functions mostly capture a test's locals by reference,
// so they must be emptied before those locals are used again by a later game; SetUp and TearDown
// both do so.
std::array<std::array<HookFn, kHooks>, 4> g_hooks;
int g_frame = 0;  // the frame being run, from 1, counted by the first Step event of each frame
// The runner's frame number at the last count. It starts at -1 so that the first Step event of a
// game is counted as a new frame.
int64_t g_lastFrame = -1;

// The body of every registered test event. Row and event are template arguments because a
// registration takes a plain function and has no place for context. Create events at the start of
// the first room see g_frame 0, as the count moves on in Step.
template <int O, Hook H>
void Run(CInstance* self, CInstance* other) {
  // Several instances step in one frame, so the count goes up only when the runner's own frame
  // number has changed. It is done before the hook is called, so the first instance to step
  // already sees the new number.
  if (H == kStep && Game_FrameCount() != g_lastFrame) {
    g_lastFrame = Game_FrameCount();
    ++g_frame;
  }
  if (g_hooks[O][H]) g_hooks[O][H](self, other);
}
// Registers four events for one row under names such as kfl_PhysObj2_Step. PhysicsBox and the
// collision tests build the same strings for their event lists, so the spelling has to agree in
// all of them.
#define PHYS_OBJECT_EVENTS(O)                                                    \
  CCompiledRegistration g_c##O("kfl_PhysObj" #O "_Create", Run<O, kCreate>);     \
  CCompiledRegistration g_s##O("kfl_PhysObj" #O "_Step", Run<O, kStep>);         \
  CCompiledRegistration g_e##O("kfl_PhysObj" #O "_EndStep", Run<O, kEndStep>);   \
  CCompiledRegistration g_k##O("kfl_PhysObj" #O "_Collision", Run<O, kCollide>);
// One set for each of the four rows of g_hooks; another object with hooks needs a longer array as
// well as another line here.
PHYS_OBJECT_EVENTS(0)
PHYS_OBJECT_EVENTS(1)
PHYS_OBJECT_EVENTS(2)
PHYS_OBJECT_EVENTS(3)

RValue Num(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}

// Calls a built-in by its script name with the instance as both self and other. The number of
// arguments is passed on as given, without comparing it to the registered count, and the values in
// this function's own vector are destroyed after the call. An unknown name fails the test and
// yields undefined.
RValue CallAs(CInstance* self, const char* name, std::vector<RValue> args) {
  TRoutine fn = nullptr;
  const char* found = nullptr;
  int32_t argc = 0;
  Function_GetInfo(Function_FindBuiltin(name), &found, &fn, &argc);
  EXPECT_NE(fn, nullptr) << name;
  RValue result;
  RValue_SetUndefined(&result);
  if (fn) fn(result, self, self, int(args.size()), args.data());
  for (RValue& a : args) RValue_Destroy(&a);
  return result;
}

// Reads a variable that is expected to be readable. A result that is not a real comes back as NaN,
// so an isnan check also covers undefined. A read that should be refused has to call
// Physics_GetVariable directly, as this helper would report a failure.
double Get(CInstance* self, PhysicsVariable v, int32_t index = 0) {
  RValue out;
  RValue_SetUndefined(&out);
  EXPECT_TRUE(Physics_GetVariable(v, self, index, &out));
  return RValue_GetKind(&out) == VALUE_REAL ? out.m_real : std::numeric_limits<double>::quiet_NaN();
}
// Hands back whether the value was accepted and asserts nothing, so tests can use it for refusals
// too.
bool Set(CInstance* self, PhysicsVariable v, double value) {
  RValue in = Num(value);
  return Physics_SetVariable(v, self, &in);
}

// A box object of w x h pixels with its origin at the top left.
DataFile::ObjectDef PhysicsBox(const char* name, float w, float h, float density, int index) {
  DataFile::ObjectDef o;
  o.name = name;
  o.sprite = 0;
  o.visible = false;
  o.usesPhysics = true;
  // Shape 1 goes with a list of corners. The circle test overrides it with 0 and two vertices, the
  // centre and a point on the rim.
  o.shape = 1;
  // Density also decides the body's type: with 0, as for the ground in the collision tests, the
  // body comes out static.
  o.density = density;
  o.restitution = 0;
  o.linearDamping = 0;
  o.angularDamping = 0;
  o.vertices = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  // The index picks the row of g_hooks and not the object's place in the game; the tests keep the
  // two equal so that hook row and object number can be read as one.
  const std::string prefix = "kfl_PhysObj" + std::to_string(index);
  // Subtype 0 is Step and 2 is End Step. Collision events are added by the tests that want them,
  // since their subtype is the index of the other object.
  o.events = {{DataFile::Objt::kEventCreate, 0, prefix + "_Create"},
              {DataFile::Objt::kEventStep, 0, prefix + "_Step"},
              {DataFile::Objt::kEventStep, 2, prefix + "_EndStep"}};
  return o;
}

// scaleY stands before scaleX, so a fourth value alone stretches one axis: {0, 200, 40, 2.0f} is
// twice as tall and no wider, which the circle test uses as its uneven scale.
struct Placed {
  int object;
  int x, y;
  float scaleY = 1, scaleX = 1;
};

// Object 0..n-1 as given; room 0 a physics room (gravity, scale 0.1) with the placed
// instances; room 1 a plain room.
std::string WriteGame(std::vector<DataFile::ObjectDef> objects, std::vector<Placed> placed, float gravityY,
                      const char* stem, std::vector<DataFile::PathDef> paths = {}, bool keepRoom = false) {
  using namespace DataFile;
  GameData g;
  g.header.formatVersion = 17;
  g.header.majorVersion = 2;
  g.header.gameName = stem;
  // The time step of 1/60 s in the expected falls, and the factor 60 between speeds per second and
  // per frame, come from this.
  g.header.gameSpeed = 60.0f;
  g.objects = std::move(objects);
  g.paths = std::move(paths);
  RoomDef room;
  room.name = "rm_physics";
  room.physicsWorld = true;
  room.gravityX = 0.0f;
  room.gravityY = gravityY;
  // 10 pixels to the metre: a 16 pixel box is 1.6 m wide, and a gravity of 10 m/s^2 is 100
  // pixels/s^2.
  room.pixelsToMetres = 0.1f;
  room.persistent = keepRoom;
  room.width = room.height = 1000;
  for (const Placed& p : placed) {
    Instance r;
    r.object = p.object;
    r.x = p.x;
    r.y = p.y;
    r.scaleY = p.scaleY;
    r.scaleX = p.scaleX;
    room.instances.push_back(r);
  }
  RoomDef plain;
  plain.name = "rm_plain";
  // The order matters to the scripts: room_goto with 1 leaves for the room without a physics
  // world, and with 0 comes back.
  g.rooms = {room, plain};
  g.header.roomOrder = {0, 1};
  return gametest::WriteGameFile(g, gametest::TempGamePath(stem));
}

class PhysicsRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    // Becomes sprite 0, the one PhysicsBox names. It is handed to the sprite table and not deleted
    // here; TearDown resets that table.
    auto* box = new CSprite();
    box->m_width = box->m_height = 16;
    // The box edges are inclusive, so 0 to 15 covers the 16 pixels of the width.
    box->m_bboxRight = box->m_bboxBottom = 15;
    box->m_frameCount = 1;
    box->m_collisionKind = SPRITE_COLLIDE_BBOX;
    Sprite_Add(box);
    for (auto& o : g_hooks)
      for (auto& h : o) h = nullptr;
    g_frame = 0;
    g_lastFrame = -1;
    valuetest::Errors().clear();
  }
  // The hooks go first, as they refer to locals of a test body that has already returned. The game
  // file is removed here and not at the end of RunGame, so it goes after a failed assertion as
  // well.
  void TearDown() override {
    for (auto& o : g_hooks)
      for (auto& h : o) h = nullptr;
    Sprite_Reset();
    if (!m_game.empty()) std::filesystem::remove(m_game);
  }
  // Plays the whole game before it returns, with runtime errors collected in Errors() for that
  // time only. By then the room and its bodies are no longer there to look at, so tests check them
  // inside events or copy out what they need. A test that never calls this leaves m_game empty,
  // and TearDown then removes nothing.
  void RunGame(const std::string& game, int frames) {
    m_game = game;
    RuntimeError_SetSink(valuetest::CaptureError);
    EXPECT_EQ(gametest::RunRunner({"-game", game, "-frames", std::to_string(frames)}), 0);
    RuntimeError_SetSink(nullptr);
  }
  // Null in a room without physics as well as without a room; several hooks use that to tell the
  // plain room from the physics one.
  static CPhysicsWorld* World() { return Room_Current() ? Room_Current()->m_pPhysicsWorld : nullptr; }
  static std::vector<std::string>& Errors() { return valuetest::Errors(); }
  std::string m_game;
};

TEST_F(PhysicsRoom, BodiesFallAtTheRoomsGravityAndTheirInstancesFollow) {
  std::vector<float> ys, bodyYs;
  float startY = 0;
  g_hooks[0][kCreate] = [&](CInstance* self, CInstance*) {
    ASSERT_NE(self->m_pPhysicsObject, nullptr);
    startY = self->m_y;
    EXPECT_EQ(Get(self, kPhyDynamic), 1);
    EXPECT_NEAR(Get(self, kPhyMass), 1.6 * 1.6 * 2.0, 1e-4);  // 16 px at 0.1 m each, density 2
    EXPECT_NEAR(Get(self, kPhyPositionY), 40.0, 1e-4);
    // The same through the game's built-in variable table.
    RValue v = Num(250);
    // Goes through the lookup by name, as a script's access would, so the table entry is tested
    // along with the conversion. Moving x does not disturb the fall measured below, since gravity
    // has no x part.
    EXPECT_TRUE(SetBuiltinVariable(self, FindBuiltinVariable("phy_position_x"), 0, &v));
    EXPECT_TRUE(GetBuiltinVariable(self, FindBuiltinVariable("phy_position_x"), 0, &v));
    EXPECT_NEAR(v.m_real, 250.0, 1e-4);
  };
  g_hooks[0][kEndStep] = [&](CInstance* self, CInstance*) {
    ys.push_back(self->m_y);
    bodyYs.push_back(float(Get(self, kPhyPositionY)));
    // The previous position is the one at the start of the update, so in End Step of frame k it
    // equals the y recorded in frame k - 1. Frame 1 has no record yet and is compared with the y
    // seen in Create.
    EXPECT_NEAR(Get(self, kPhyPositionYPrevious), ys.size() > 1 ? ys[ys.size() - 2] : startY, 1e-3);
  };
  RunGame(WriteGame({PhysicsBox("obj_box", 16, 16, 2, 0)}, {{0, 100, 40}}, 10.0f, "physfall"), 20);
  ASSERT_EQ(ys.size(), 20u);
  const double dt = 1.0 / 60.0;
  for (size_t k = 1; k <= ys.size(); ++k) {
    // Box2D adds gravity to the speed before it moves the body, so step k moves it k * g * dt^2
    // and the sum is g * dt^2 * k(k + 1) / 2. After 1 frame that is 0.028 pixels and after 20
    // frames 5.83; the smooth formula g * t^2 / 2 would give 5.56 there and fail.
    const double fallen = 10.0 * dt * dt * double(k * (k + 1)) / 2.0 / 0.1;  // pixels
    EXPECT_NEAR(ys[k - 1], 40.0 + fallen, 1e-3) << k;
    EXPECT_NEAR(bodyYs[k - 1], ys[k - 1], 1e-3) << k;
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(PhysicsRoom, VariablesReadAndWriteTheBody) {
  std::vector<std::string> log;
  g_hooks[0][kCreate] = [&](CInstance* self, CInstance*) {
    // 120 pixels per second is 12 m/s on the body and 2 pixels per frame; the three reads below
    // check the same speed in both units.
    EXPECT_TRUE(Set(self, kPhyLinearVelocityX, 120));  // pixels per second
    EXPECT_TRUE(Set(self, kPhyRotation, 30));
    EXPECT_TRUE(Set(self, kPhyAngularVelocity, 0));
    EXPECT_TRUE(Set(self, kPhyBullet, 1));
    EXPECT_TRUE(Set(self, kPhyFixedRotation, 1));
    EXPECT_TRUE(Set(self, kPhyLinearDamping, 0.5));
    EXPECT_NEAR(Get(self, kPhyLinearVelocityX), 120, 1e-4);
    EXPECT_NEAR(Get(self, kPhySpeedX), 2, 1e-5);  // per frame at 60 frames per second
    EXPECT_NEAR(Get(self, kPhySpeed), 2, 1e-5);
    EXPECT_NEAR(Get(self, kPhyRotation), 30, 1e-4);
    EXPECT_EQ(Get(self, kPhyBullet), 1);
    EXPECT_EQ(Get(self, kPhyFixedRotation), 1);
    EXPECT_EQ(Get(self, kPhyActive), 1);
    EXPECT_NEAR(Get(self, kPhyLinearDamping), 0.5, 1e-6);
    EXPECT_TRUE(Set(self, kPhyPositionX, 300));
    EXPECT_NEAR(Get(self, kPhyPositionX), 300, 1e-4);
    EXPECT_NEAR(Get(self, kPhyPositionY), 40, 1e-4);  // the other coordinate kept
    // Values Box2D cannot take are refused with a message.
    EXPECT_FALSE(Set(self, kPhyLinearDamping, -1));
    EXPECT_FALSE(Set(self, kPhyPositionX, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(Errors().size(), 2u);
    // Collision values outside an event.
    EXPECT_EQ(Get(self, kPhyCollisionPoints), 0);
    // Index 0 with no contact is a successful read without a number, whereas the negative index
    // below is refused with an error. The two cases are kept apart on purpose, so only the second
    // uses the direct call.
    EXPECT_TRUE(std::isnan(Get(self, kPhyCollisionX, 0)));
    RValue out;
    EXPECT_FALSE(Physics_GetVariable(kPhyNormalY, self, -1, &out));
    EXPECT_EQ(Errors().back(), "Invalid index passed to phy_col_normal_y -1");
  };
  g_hooks[1][kCreate] = [&](CInstance* self, CInstance*) {
    // The object has physics switched off, so there is no body: a read still succeeds and gives
    // NaN, while a write returns false and leaves the message compared at the end.
    EXPECT_EQ(self->m_pPhysicsObject, nullptr);
    EXPECT_TRUE(std::isnan(Get(self, kPhyPositionX)));
    EXPECT_FALSE(Set(self, kPhyPositionX, 3));
    log.push_back(Errors().back());
  };
  g_hooks[0][kEndStep] = [&](CInstance* self, CInstance*) {
    // Box2D damps by dividing the speed by 1 + dt * damping before it moves the body: 2 / (1 + 0.5
    // / 60) = 1.983, so the instance stands at 301.983 after the first frame. With gravity 0
    // nothing else moves it.
    if (g_frame == 1) { EXPECT_NEAR(self->m_x, 300 + 120.0 / 60.0 / (1 + 0.5 / 60.0), 1e-3); }
  };
  DataFile::ObjectDef plain = PhysicsBox("obj_plain", 16, 16, 1, 1);
  plain.usesPhysics = false;
  RunGame(WriteGame({PhysicsBox("obj_box", 16, 16, 1, 0), plain}, {{0, 100, 40}, {1, 0, 0}}, 0.0f, "physvars"), 2);
  EXPECT_EQ(log, std::vector<std::string>{"Can not set the physics property for object \"obj_plain\", as physics "
                                          "have not been enabled for this object."});
}

TEST_F(PhysicsRoom, BindExtPlacesTheShapeTurnedByTheImageAngle) {
  g_hooks[0][kCreate] = [&](CInstance* self, CInstance*) {
    // Has to be set before the bind, which takes the angle into account when it places the shape.
    self->SetImageAngle(90);
    const int32_t def = int32_t(CallAs(self, "physics_fixture_create", {}).m_real);
    CallAs(self, "physics_fixture_set_circle_shape", {Num(def), Num(5)});
    CallAs(self, "physics_fixture_set_density", {Num(def), Num(1)});
    // The object's own box made fixture 0; these are 1 and 2 on the same body.
    EXPECT_EQ(CallAs(self, "physics_fixture_bind_ext", {Num(def), Num(-1), Num(10), Num(0)}).m_real, 1);
    // The same definition bound a second time, without an offset; the first bind must not have
    // moved the shape it holds, or this circle would not sit at (0, 0).
    EXPECT_EQ(CallAs(self, "physics_fixture_bind", {Num(def), Num(-1)}).m_real, 2);
    CPhysicsObject* o = self->m_pPhysicsObject;
    ASSERT_NE(o, nullptr);
    const auto* circle = static_cast<const b2CircleShape*>(o->FindFixture(1)->GetShape());
    // The offset of 10 pixels to the right is 1 m. Turned by 90 degrees counterclockwise on a
    // screen whose y runs down, it points up, to (0, -1). The radius of 5 pixels becomes 0.5 m.
    EXPECT_NEAR(circle->m_p.x, 0.0f, 1e-6);
    EXPECT_NEAR(circle->m_p.y, -1.0f, 1e-6);
    EXPECT_NEAR(circle->m_radius, 0.5f, 1e-6);
    EXPECT_EQ(static_cast<const b2CircleShape*>(o->FindFixture(2)->GetShape())->m_p, b2Vec2(0, 0));
    // Fixture properties by id; an id the object lacks reads 0.
    EXPECT_EQ(CallAs(self, "physics_get_density", {Num(1)}).m_real, 1);
    // A negative friction is not kept: the read below gives 0, and no error is expected here.
    CallAs(self, "physics_set_friction", {Num(1), Num(-3)});
    EXPECT_EQ(CallAs(self, "physics_get_friction", {Num(1)}).m_real, 0);
    EXPECT_EQ(CallAs(self, "physics_get_restitution", {Num(7)}).m_real, 0);
    // The first call finds the fixture and gives 1; the second finds the id gone and gives 0,
    // without counting as an error.
    EXPECT_EQ(CallAs(self, "physics_remove_fixture", {Num(-1), Num(2)}).m_real, 1);
    EXPECT_EQ(CallAs(self, "physics_remove_fixture", {Num(-1), Num(2)}).m_real, 0);
    // Deleting the definition ends its use for new binds only. The id in def is stale from here
    // on, and binding with it returns -1 with a message.
    CallAs(self, "physics_fixture_delete", {Num(def)});
    EXPECT_EQ(CallAs(self, "physics_fixture_bind", {Num(def), Num(-1)}).m_real, -1);
    EXPECT_EQ(Errors().back(), "The physics fixture does not exist");
  };
  g_hooks[1][kCreate] = [&](CInstance* self, CInstance*) {
    // Another instance's fixture ids start again at 0.
    const int32_t def = int32_t(CallAs(self, "physics_fixture_create", {}).m_real);
    CallAs(self, "physics_fixture_set_box_shape", {Num(def), Num(4), Num(4)});
    EXPECT_EQ(CallAs(self, "physics_fixture_bind", {Num(def), Num(-1)}).m_real, 0);
    // CPhysicsObject::SetLinearVelocity turns a static body that is given a speed into a kinematic
    // one, which is what the next two lines see: type static first, then 60 pixels per second,
    // then kinematic.
    EXPECT_EQ(Get(self, kPhyDynamic), 0);  // density 0: static
    EXPECT_TRUE(Set(self, kPhyLinearVelocityX, 60));
    EXPECT_EQ(Get(self, kPhyKinematic), 1);
    CallAs(self, "physics_fixture_delete", {Num(def)});
  };
  DataFile::ObjectDef plain = PhysicsBox("obj_plain", 16, 16, 1, 1);
  // With physics off in the object, no body exists until the script binds a fixture. That bind
  // makes the body and so gets the first id, 0.
  plain.usesPhysics = false;
  RunGame(WriteGame({PhysicsBox("obj_box", 16, 16, 1, 0), plain}, {{0, 100, 40}, {1, 300, 40}}, 0.0f, "physbind"), 1);
}

TEST_F(PhysicsRoom, BadScriptInputIsAnErrorNeverAnAbort) {
  g_hooks[0][kCreate] = [&](CInstance* self, CInstance*) {
    // One definition serves the whole hook, with a new shape set over the old one for each case. A
    // refused bind must therefore leave it usable for the next.
    const double def = CallAs(self, "physics_fixture_create", {}).m_real;
    // Clears the messages first, so the count of 1 belongs to this bind alone: a refusal has to
    // report once, neither silently nor twice.
    const auto bindFails = [&](const char* what) {
      Errors().clear();
      EXPECT_EQ(CallAs(self, "physics_fixture_bind", {Num(def), Num(-1)}).m_real, -1) << what;
      EXPECT_EQ(Errors().size(), 1u) << what;
    };
    bindFails("no shape");
    EXPECT_EQ(Errors().back(), "No fixture shape data present for obj_box\n");
    CallAs(self, "physics_fixture_set_polygon_shape", {Num(def)});
    // Three points on the line y = 0 enclose no area, so no polygon can be made of them.
    for (int x : {0, 10, 20}) CallAs(self, "physics_fixture_add_point", {Num(def), Num(x), Num(0)});
    bindFails("collinear");
    CallAs(self, "physics_fixture_set_polygon_shape", {Num(def)});
    // Setting the polygon shape anew has dropped the three earlier points; otherwise this would be
    // a fourth and not the lone point the message complains about.
    CallAs(self, "physics_fixture_add_point", {Num(def), Num(0), Num(0)});
    bindFails("one point");
    EXPECT_EQ(Errors().back(), "Too few vertices in polygon shape fixture for obj_box");
    CallAs(self, "physics_fixture_set_box_shape", {Num(def), Num(0), Num(3)});
    bindFails("zero box");
    CallAs(self, "physics_fixture_set_chain_shape", {Num(def), Num(1)});
    CallAs(self, "physics_fixture_add_point", {Num(def), Num(0), Num(0)});
    // The same point twice makes a segment of length 0.
    CallAs(self, "physics_fixture_add_point", {Num(def), Num(0), Num(0)});
    bindFails("repeated chain points");
    Errors().clear();
    // Four calls, one message each: a negative density on the definition, the same on fixture 0 of
    // the body, a mass of 2 whose centre lies too far out for an inertia of 1 about the origin
    // (what is left about the centre falls below 0), and an infinite impulse.
    CallAs(self, "physics_fixture_set_density", {Num(def), Num(-1)});
    CallAs(self, "physics_set_density", {Num(0), Num(-1)});
    CallAs(self, "physics_mass_properties", {Num(2), Num(10), Num(0), Num(1)});
    CallAs(self, "physics_apply_impulse", {Num(0), Num(0), Num(std::numeric_limits<double>::infinity()), Num(0)});
    EXPECT_EQ(Errors().size(), 4u);
    CallAs(self, "physics_fixture_delete", {Num(def)});
  };
  g_hooks[1][kCreate] = [&](CInstance* self, CInstance*) {
    // The other object's hook has left its messages in the same list, so they are cleared before
    // the exact comparisons here.
    Errors().clear();
    CallAs(self, "physics_apply_torque", {Num(1)});
    CallAs(self, "physics_apply_force", {Num(0), Num(0), Num(1), Num(1)});
    // -1 means the instance has no body at all; an instance with a body that lacks the id reads 0,
    // as the bind test shows.
    EXPECT_EQ(CallAs(self, "physics_get_density", {Num(0)}).m_real, -1);
    EXPECT_EQ(Errors(), std::vector<std::string>(3, "The instance does not have an associated physics representation"));
    // A body made with a negative damping would fail Box2D's check.
    const double def = CallAs(self, "physics_fixture_create", {}).m_real;
    CallAs(self, "physics_fixture_set_box_shape", {Num(def), Num(3), Num(3)});
    // The definition accepts the damping without a message; it is the bind that refuses it, as the
    // damping would go into the new body. The total then goes from 3 to 4.
    CallAs(self, "physics_fixture_set_angular_damping", {Num(def), Num(-2)});
    EXPECT_EQ(CallAs(self, "physics_fixture_bind", {Num(def), Num(-1)}).m_real, -1);
    EXPECT_EQ(Errors().size(), 4u);
    CallAs(self, "physics_fixture_set_angular_damping", {Num(def), Num(0)});
    // Gets id 0, so the refused bind before it has neither used up an id nor left a body behind.
    EXPECT_EQ(CallAs(self, "physics_fixture_bind", {Num(def), Num(-1)}).m_real, 0);
    CallAs(self, "physics_fixture_delete", {Num(def)});
  };
  DataFile::ObjectDef plain = PhysicsBox("obj_plain", 16, 16, 1, 1);
  plain.usesPhysics = false;
  RunGame(WriteGame({PhysicsBox("obj_box", 16, 16, 1, 0), plain}, {{0, 100, 40}, {1, 300, 40}}, 10.0f, "physbad"), 3);
}

// Object 0 falls on object 1, a static ground; both have a Collision event with the other.
class PhysicsCollisions : public PhysicsRoom {
 protected:
  // The faller's lower edge starts at 20 + 16 = 36 and the ground's top is at 40, a gap of 4
  // pixels. Each Collision event carries the index of the other object as its subtype: 1 for the
  // faller, 0 for the ground.
  std::string Game(const char* stem) {
    DataFile::ObjectDef faller = PhysicsBox("obj_faller", 16, 16, 1, 0);
    DataFile::ObjectDef ground = PhysicsBox("obj_ground", 400, 16, 0, 1);
    faller.events.push_back({DataFile::Objt::kEventCollision, 1, "kfl_PhysObj0_Collision"});
    ground.events.push_back({DataFile::Objt::kEventCollision, 0, "kfl_PhysObj1_Collision"});
    return WriteGame({faller, ground}, {{0, 100, 20}, {1, 0, 40}}, 10.0f, stem);
  }
};

TEST_F(PhysicsCollisions, OnePairOfEventsPerFrameWithTheirContactPoints) {
  std::vector<std::string> events;
  // Builds a hook that logs the frame and who ran it, such as "17 faller". The log is captured by
  // reference and the name by value, since the name is a parameter and is gone once record
  // returns.
  const auto record = [&](const char* who) {
    return [&events, who](CInstance* self, CInstance* other) {
      const double n = Get(self, kPhyCollisionPoints);
      EXPECT_GE(n, 1) << who;
      // Both sides of the pair must see the same contact, so the count is read through other as
      // well while the event runs.
      EXPECT_EQ(Get(other, kPhyCollisionPoints), n);
      EXPECT_TRUE(std::isnan(Get(self, kPhyCollisionX, int32_t(n))));  // past the last point
      const double y = Get(self, kPhyCollisionY, 0);
      EXPECT_NEAR(y, 40, 1.0) << who;  // on the ground's top, in room units
      // The normal points from one fixture to the other, so its sign depends on which of them
      // Box2D puts first; only its size is checked.
      EXPECT_NEAR(std::fabs(Get(self, kPhyNormalY, 0)), 1.0, 1e-4);
      events.push_back(std::to_string(g_frame) + " " + who);
    };
  };
  g_hooks[0][kCollide] = record("faller");
  g_hooks[1][kCollide] = record("ground");
  // End Step is outside the collision events, so the count has to be back at 0 by then and must
  // not keep the last contact's points.
  g_hooks[0][kEndStep] = [&](CInstance* self, CInstance*) { EXPECT_EQ(Get(self, kPhyCollisionPoints), 0); };
  RunGame(Game("physhit"), 60);
  ASSERT_GE(events.size(), 4u);
  // The loop below walks in steps of two, which holds only if each contact frame logged both
  // sides.
  ASSERT_EQ(events.size() % 2, 0u);
  for (size_t i = 0; i + 1 < events.size(); i += 2) {
    // A pair in one frame, one event each, and no frame twice.
    EXPECT_EQ(events[i].substr(0, events[i].find(' ')), events[i + 1].substr(0, events[i + 1].find(' ')));
    EXPECT_NE(events[i], events[i + 1]);
    if (i >= 2) { EXPECT_NE(events[i].substr(0, events[i].find(' ')), events[i - 2].substr(0, events[i - 2].find(' '))); }
  }
  // 4 px (0.4 m) above the ground at 10 m/s^2: it lands after about 17 frames of 1/60 s.
  const int landed = std::stoi(events.front());
  // A fall of 0.4 m at 10 m/s^2 takes sqrt(0.08) = 0.283 s, or 17 frames. In steps it is 10 / 3600
  // * k(k + 1) / 2, which is 0.378 m for k = 16 and 0.425 m for k = 17; the range leaves room for
  // the shapes' thin skin and the order of events in a frame.
  EXPECT_GE(landed, 15);
  EXPECT_LE(landed, 18);
}

TEST_F(PhysicsCollisions, RemovingAFixtureOrDestroyingInsideAnEventIsSafe) {
  int fallerEvents = 0, groundEvents = 0;
  g_hooks[0][kCollide] = [&](CInstance* self, CInstance*) {
    ++fallerEvents;
    // Its only fixture goes: the rest of this contact's reads see no contact.
    EXPECT_EQ(CallAs(self, "physics_remove_fixture", {Num(-1), Num(0)}).m_real, 1);
    // RemoveFixture makes the world forget the fixture's contacts before Box2D frees it, so a read
    // later in the same event finds no points instead of a freed fixture.
    EXPECT_EQ(Get(self, kPhyCollisionPoints), 0);
  };
  g_hooks[1][kCollide] = [&](CInstance* self, CInstance*) {
    ++groundEvents;
    // Destroys one side of the pair from inside its own event, while the contact is still being
    // reported.
    CallAs(self, "instance_destroy", {});
  };
  // Starts at -1 so that a hook that never ran cannot pass for a count. Each frame overwrites it,
  // and the last one counts.
  int bodies = -1;
  g_hooks[0][kEndStep] = [&](CInstance*, CInstance*) {
    if (CPhysicsWorld* w = World()) bodies = w->World().GetBodyCount();
  };
  RunGame(Game("physdestroy"), 30);
  // Without a fixture the faller cannot touch anything again, so its one event is the last. Its
  // body remains, and it is the one body counted below.
  EXPECT_EQ(fallerEvents, 1);
  EXPECT_EQ(groundEvents, 1);  // the other half of the pair still ran
  EXPECT_EQ(bodies, 1);        // the destroyed ground's body went with the next update
}

TEST_F(PhysicsRoom, BodiesGoWithTheirInstancesObjectsAndRooms) {
  std::vector<std::string> log;
  DataFile::ObjectDef box = PhysicsBox("obj_box", 16, 16, 1, 0);
  DataFile::ObjectDef other = PhysicsBox("obj_other", 32, 32, 1, 1);
  DataFile::ObjectDef plain = PhysicsBox("obj_plain", 16, 16, 1, 2);
  plain.usesPhysics = false;
  DataFile::ObjectDef carried = PhysicsBox("obj_carried", 16, 16, 1, 3);
  carried.persistent = true;
  CInstance* change = nullptr;
  CInstance* toPlain = nullptr;
  CInstance* traveller = nullptr;
  // Object 0 is placed twice: the first Create fills change, and the second finds it set and fills
  // toPlain. The order of the two in the room does not matter, as they are alike.
  g_hooks[0][kCreate] = [&](CInstance* self, CInstance*) { (change ? toPlain : change) = self; };
  g_hooks[3][kCreate] = [&](CInstance* self, CInstance*) { traveller = self; };
  // The persistent object drives the test, because it is still there after the room changes while
  // the other two are not.
  g_hooks[3][kStep] = [&](CInstance* self, CInstance*) {
    CPhysicsWorld* w = World();
    if (!w) return;  // the plain room, which the change of room enters at once
    switch (g_frame) {
      case 2:
        // The last argument 0 leaves out the Create and Destroy events, so no hook runs for the
        // new objects. Three bodies before become two: the changed instance's new one and the
        // driver's.
        CallAs(change, "instance_change", {Num(1), Num(0)});
        CallAs(toPlain, "instance_change", {Num(2), Num(0)});
        log.push_back("bodies " + std::to_string(w->World().GetBodyCount()));
        ASSERT_NE(change->m_pPhysicsObject, nullptr);
        // Shows that the body was remade from the new object: 32 pixels are 3.2 m, and a polygon's
        // box in Box2D is wider by the skin radius on both sides. The old 16 pixel shape would
        // give 1.6 m.
        EXPECT_NEAR(change->m_pPhysicsObject->Body()->GetFixtureList()->GetAABB(0).upperBound.x -
                        change->m_pPhysicsObject->Body()->GetFixtureList()->GetAABB(0).lowerBound.x,
                    3.2f + 2 * b2_polygonRadius, 1e-3);
        EXPECT_EQ(toPlain->m_pPhysicsObject, nullptr);
        break;
      case 3:
        // Only destroyed here and counted in frame 4, since the body goes with the update in
        // between.
        CallAs(change, "instance_destroy", {});
        break;
      case 4:
        log.push_back("bodies " + std::to_string(w->World().GetBodyCount()));
        CallAs(self, "room_goto", {Num(1)});
        break;
      default: break;
    }
  };
  g_hooks[3][kEndStep] = [&](CInstance* self, CInstance*) {
    // The log gets one such line for each frame spent in the plain room, which is why at least
    // three entries are asked for and only the first of these is compared.
    if (!World()) log.push_back(self->m_pPhysicsObject ? "carried with a body" : "carried without a body");
  };
  RunGame(WriteGame({box, other, plain, carried}, {{0, 100, 40}, {0, 200, 40}, {3, 300, 40}}, 10.0f, "physgone"),
          8);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "bodies 2");  // the changed one remade, the plain one without
  EXPECT_EQ(log[1], "bodies 1");  // the destroyed one's body went with the update after it
  EXPECT_EQ(log[2], "carried without a body");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(PhysicsRoom, CirclesFromObjectsSitOnTheirCentreAndNeedEvenScales) {
  std::vector<std::string> log;
  g_hooks[0][kCreate] = [&](CInstance* self, CInstance*) {
    // Create still runs for an instance whose body was refused, so each of the three placed
    // instances leaves one entry in the log.
    if (!self->m_pPhysicsObject) {
      log.push_back("no body");
      return;
    }
    const b2Body* b = self->m_pPhysicsObject->Body();
    // The circle's centre (8, 8) from the origin, scaled, is the body's origin; the instance
    // keeps its place.
    const float s = self->m_imageXscale;
    // With scale 1 the centre is at (108, 48) pixels, or (10.8, 4.8) m. Mirrored, with scale -1,
    // it lies on the other side of the origin at (92, 32), or (9.2, 3.2) m, while the radius below
    // stays 0.8 m.
    EXPECT_NEAR(b->GetPosition().x, (100 + 8 * s) * 0.1f, 1e-5);
    EXPECT_NEAR(b->GetPosition().y, (40 + 8 * s) * 0.1f, 1e-5);
    EXPECT_NEAR(b->GetFixtureList()->GetShape()->m_radius, 0.8f, 1e-6);
    log.push_back("body");
  };
  g_hooks[0][kEndStep] = [&](CInstance* self, CInstance*) {
    if (self->m_pPhysicsObject && g_frame == 1) {
      // The body's origin is 8 pixels away from the instance's. If the copy-back left out that
      // offset, x would jump from 100 to 108 on the first frame.
      EXPECT_NEAR(self->m_x, 100, 1e-4);
    }
  };
  DataFile::ObjectDef ball = PhysicsBox("obj_ball", 16, 16, 1, 0);
  ball.shape = 0;
  // The second point is 8 pixels from the centre, which gives the radius of 0.8 m checked above.
  ball.vertices = {{8, 8}, {8, 0}};
  RunGame(WriteGame({ball}, {{0, 100, 40}, {0, 200, 40, 2.0f}, {0, 100, 40, -1.0f, -1.0f}}, 0.0f, "physball"), 1);
  // The mirrored one keeps its circle, of the same radius.
  EXPECT_EQ(log, (std::vector<std::string>{"body", "no body", "body"}));
  EXPECT_EQ(Errors(), std::vector<std::string>{
                          "Image scale for physics object using circle collision should not vary across axes: obj_ball\n"});
}

// A paused world moves the bodies of instances on paths, nothing else, and raises no events.
TEST_F(PhysicsRoom, APausedWorldMovesOnlyPathBodies) {
  std::vector<float> moverX, bodyX, fallerY;
  int collisions = 0;
  g_hooks[0][kCreate] = [&](CInstance* self, CInstance*) {
    // Paused in Create, before the first update, so the faller has no chance to move.
    CallAs(self, "physics_pause_enable", {Num(1)});
    // Path 0 at 4 pixels per frame; the last argument makes the path's points absolute, so it
    // starts at x = 100, where the instance stands.
    CallAs(self, "path_start", {Num(0), Num(4), Num(0), Num(1)});
  };
  g_hooks[0][kCollide] = [&](CInstance*, CInstance*) { ++collisions; };
  g_hooks[0][kEndStep] = [&](CInstance* self, CInstance*) {
    moverX.push_back(self->m_x);
    bodyX.push_back(float(Get(self, kPhyPositionX)));
  };
  g_hooks[1][kEndStep] = [&](CInstance* self, CInstance*) { fallerY.push_back(float(Get(self, kPhyPositionY))); };
  DataFile::ObjectDef mover = PhysicsBox("obj_mover", 16, 16, 0, 0);
  mover.events.push_back({DataFile::Objt::kEventCollision, 1, "kfl_PhysObj0_Collision"});
  DataFile::ObjectDef faller = PhysicsBox("obj_faller", 16, 16, 1, 1);
  DataFile::PathDef path;
  path.name = "pth_line";
  path.points = {{100, 40, 100}, {300, 40, 100}};
  // The faller starts overlapping the mover's path: touching would raise events if unpaused.
  RunGame(WriteGame({mover, faller}, {{0, 100, 40}, {1, 140, 40}}, 10.0f, "physpath", {path}), 6);
  ASSERT_EQ(moverX.size(), 6u);
  for (size_t k = 0; k < moverX.size(); ++k) {
    // The instance moves 4 pixels a frame, from 104 in the first to 124 in the sixth, and its body
    // has to be at the same place in each. The faller's body stays at 40 in spite of the gravity
    // of 10.
    EXPECT_NEAR(moverX[k], 100 + 4.0f * float(k + 1), 1e-3) << k;
    EXPECT_NEAR(bodyX[k], moverX[k], 1e-3) << k;
    EXPECT_NEAR(fallerY[k], 40, 1e-5) << k;
  }
  EXPECT_EQ(collisions, 0);
}

// A persistent physics room left and entered again: its kept instance gets its body anew, where
// the instance stands.
TEST_F(PhysicsRoom, AKeptRoomsInstancesGetTheirBodiesBackOnReturn) {
  CInstance* box = nullptr;
  std::vector<std::string> log;
  // Create runs once for the kept instance and not again when the room is entered anew, so this
  // pointer goes on naming the same instance.
  g_hooks[0][kCreate] = [&](CInstance* self, CInstance*) { box = self; };
  g_hooks[1][kStep] = [&](CInstance* self, CInstance*) {
    CPhysicsWorld* w = World();
    // Leaves in frame 3, returns in frame 5 and looks in frame 6. The tests on w make sure each
    // step is taken from the room it is meant for, and the driver is persistent so that it steps
    // in both.
    if (g_frame == 3 && w) CallAs(self, "room_goto", {Num(1)});
    if (g_frame == 5 && !w) CallAs(self, "room_goto", {Num(0)});
    if (g_frame == 6 && w) {
      // One body, the box's: the driver has physics switched off, so a second would mean that the
      // old body had survived beside the new one.
      log.push_back("bodies " + std::to_string(w->World().GetBodyCount()));
      ASSERT_NE(box->m_pPhysicsObject, nullptr);
      EXPECT_NEAR(Get(box, kPhyPositionY), box->m_y, 1e-3);
      // The instance keeps the height it had fallen to when the room was left. A body made at the
      // starting place instead would give 40 again.
      EXPECT_GT(box->m_y, 40.0f);  // it fell for a while, then again after the return
    }
  };
  DataFile::ObjectDef driver = PhysicsBox("obj_driver", 16, 16, 1, 1);
  driver.usesPhysics = false;
  driver.persistent = true;
  RunGame(WriteGame({PhysicsBox("obj_box", 16, 16, 1, 0), driver}, {{0, 100, 40}, {1, 0, 0}}, 10.0f, "physkept", {},
                    true),
          8);
  EXPECT_EQ(log, std::vector<std::string>{"bodies 1"});
}

}  // namespace physicsroom_test

namespace physicsroom_test {

TEST_F(PhysicsRoom, JointBuiltinsFindTheirInstancesConvertAndForgetJointsOfAnInstanceThatGoes) {
  double distance = -1, weld = -1;
  CInstance* first = nullptr;
  bool checked = false;
  g_hooks[0][kCreate] = [&](CInstance* self, CInstance*) { first = self; };
  g_hooks[1][kStep] = [&](CInstance* self, CInstance*) {
    if (g_frame == 1) {
      ASSERT_NE(first, nullptr);
      // An object index names its first instance; an id its instance; -1 the caller.
      distance = CallAs(self, "physics_joint_distance_create",
                        {Num(0), Num(self->m_id), Num(100), Num(100), Num(200), Num(100), Num(0)})
                     .m_real;
      EXPECT_GT(distance, 0);
      EXPECT_NEAR(CallAs(self, "physics_joint_get_value", {Num(distance), Num(0)}).m_real, 100, 1e-4);
      // Value 15 is the joint's length: the anchors at x = 100 and x = 200 lie 100 pixels apart,
      // and 50 written below reads back as 50, so both directions convert between pixels and
      // metres.
      EXPECT_NEAR(CallAs(self, "physics_joint_get_value", {Num(distance), Num(15)}).m_real, 100, 1e-3);
      CallAs(self, "physics_joint_set_value", {Num(distance), Num(15), Num(50)});
      EXPECT_NEAR(CallAs(self, "physics_joint_get_value", {Num(distance), Num(15)}).m_real, 50, 1e-4);
      weld = CallAs(self, "physics_joint_weld_create",
                    {Num(first->m_id), Num(-1), Num(150), Num(100), Num(90), Num(0), Num(0), Num(0)})
                 .m_real;
      // Joint ids follow on from each other, so the weld gets the next one after the distance
      // joint.
      EXPECT_EQ(weld, distance + 1);
      // The angle given in degrees comes back in radians with its sign turned: 90 becomes -pi / 2.
      EXPECT_NEAR(CallAs(self, "physics_joint_get_value", {Num(weld), Num(8)}).m_real, -M_PI / 2, 1e-5);
      const double rope = CallAs(self, "physics_joint_rope_create",
                                 {Num(0), Num(-1), Num(100), Num(100), Num(200), Num(100), Num(30), Num(0)})
                              .m_real;
      EXPECT_NEAR(CallAs(self, "physics_joint_get_value", {Num(rope), Num(22)}).m_real, 30, 1e-4);
      EXPECT_TRUE(Errors().empty());

      const double unknown = 123456;
      struct Case {
        const char* name;
        std::vector<double> args;
        std::string message;
      };
      // Each row is a call that has to fail with exactly the message beside it: the same body on
      // both ends, instances that do not exist or have no body, a ratio of 0, a lower limit of 30
      // above an upper one of 10, a negative force, and joint ids that were never given out.
      // Object 2 is the one without physics.
      const Case cases[] = {
          {"physics_joint_distance_create", {-1, -1, 0, 0, 10, 0, 0}, "def->bodyA != def->bodyB "},
          {"physics_joint_distance_create", {unknown, -1, 0, 0, 10, 0, 0}, "Unable to find instance: 123456"},
          {"physics_joint_distance_create", {-1, unknown, 0, 0, 10, 0, 0}, "Unable to find instance: 123456"},
          {"physics_joint_rope_create", {-1, 2, 0, 0, 10, 0, 5, 0},
           "physics_rope_distance_create: An instance does not have an associated physics representation"},
          {"physics_joint_friction_create", {2, -1, 0, 0, 1, 1, 0},
           "physics_joint_friction_create: An instance does not have an associated physics representation"},
          {"physics_joint_pulley_create", {0, -1, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0}, "ratio > b2_epsilon "},
          {"physics_joint_revolute_create", {0, -1, 150, 100, 30, 10, 1, 0, 0, 0, 0}, "lower <= upper "},
          {"physics_joint_friction_create", {0, -1, 150, 100, -1, 1, 0}, "b2IsValid(force) && force >= 0.0f "},
          {"physics_joint_gear_create", {0, -1, distance, 999999, 1}, "A joint does not exist"},
          {"physics_joint_get_value", {999999, 0}, "A joint does not exist"},
          {"physics_joint_enable_motor", {999999, 1}, "A joint does not exist"},
      };
      for (const Case& c : cases) {
        Errors().clear();
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(Num(d));
        const RValue r = CallAs(self, c.name, args);
        // The calls that make a joint report failure as -1; the others have no such result to
        // check.
        if (std::string(c.name).find("_create") != std::string::npos) {
          EXPECT_EQ(r.m_real, -1) << c.name;
        }
        // Compares the whole list, so a second message or a missing one fails as well.
        EXPECT_EQ(Errors(), std::vector<std::string>{c.message}) << c.name;
      }
      Errors().clear();
      CallAs(self, "physics_joint_delete", {Num(999999)});  // ignored without a word
      EXPECT_TRUE(Errors().empty());
      // The caller is one end of all three joints made above, so they have to go with it. It
      // cannot check that itself, so object 0 does so in the next frame.
      CallAs(self, "instance_destroy", {});
    }
  };
  g_hooks[0][kStep] = [&](CInstance* self, CInstance*) {
    if (g_frame != 2) return;
    // The destroyed instance's joints have left the table.
    Errors().clear();
    CallAs(self, "physics_joint_get_value", {Num(distance), Num(0)});
    CallAs(self, "physics_joint_get_value", {Num(weld), Num(0)});
    EXPECT_EQ(Errors(), (std::vector<std::string>{"A joint does not exist", "A joint does not exist"}));
    // Box2D destroys a body's joints along with it; this checks that the world agrees with the id
    // table, whose two entries were just found missing.
    EXPECT_EQ(World()->World().GetJointCount(), 0);
    checked = true;
  };
  DataFile::ObjectDef plain = PhysicsBox("obj_plain", 16, 16, 1, 2);
  plain.usesPhysics = false;
  RunGame(WriteGame({PhysicsBox("obj_a", 16, 16, 1, 0), PhysicsBox("obj_b", 16, 16, 1, 1), plain},
                    {{0, 100, 100}, {1, 200, 100}, {2, 0, 0}}, 0.0f, "physjoints"),
          3);
  // The checks in frame 2 sit in a hook; without this the test would pass if that hook never got
  // there.
  EXPECT_TRUE(checked);
}

}  // namespace physicsroom_test

namespace physicsroom_test {

// What the library would assert on is refused in its words, changes nothing, and play goes on:
// each case runs on an instance without a body, then 60 frames of the world follow.
TEST_F(PhysicsRoom, LibraryAssertionsAreRefusedFirstAndPlayGoesOn) {
  // One refusal to provoke: a name for the report, the script calls to make on a fresh target, and
  // the exact messages they must leave, in order. An empty list means the calls must be accepted.
  struct Case {
    const char* name;
    std::function<void(CInstance* driver, CInstance* t)> run;
    std::vector<std::string> errors;
  };
  // Makes a definition with the given shape setter, whose size arguments differ in number (one for
  // a circle, two for a box), and sets its density. Returns the id for bind.
  const auto def = [](CInstance* self, const char* shape, std::vector<double> size, double density) {
    const double d = CallAs(self, "physics_fixture_create", {}).m_real;
    std::vector<RValue> args{Num(d)};
    for (double s : size) args.push_back(Num(s));
    CallAs(self, shape, args);
    CallAs(self, "physics_fixture_set_density", {Num(d), Num(density)});
    return d;
  };
  // Binds to the target by its instance id, so the driver, which has no body, can act on any of
  // the targets. Gives the fixture id, or -1 when refused.
  const auto bind = [](CInstance* self, double d, CInstance* t, double ox = 0, double oy = 0) {
    return CallAs(self, "physics_fixture_bind_ext", {Num(d), Num(t->m_id), Num(ox), Num(oy)}).m_real;
  };
  const char* circle = "physics_fixture_set_circle_shape";
  const char* box = "physics_fixture_set_box_shape";
  // A 0.1 m circle 1414 m out, and one 424 m out beside a 10 m box.
  const Case cases[] = {
      // The inertia rule on both sides of its 1,000 radii, and never on a body without mass.
      {"a static body's circle 14,142 radii out",
       [&](CInstance* s, CInstance* t) {
         // The radius of 1 pixel is 0.1 m and the offset is 1,000 m along both axes: 1,414 m, or
         // 14,142 radii. It is accepted because density 0 gives a static body, which has no
         // inertia to compute.
         EXPECT_EQ(bind(s, def(s, circle, {1}, 0), t, 10000, 10000), 0);
         EXPECT_EQ(t->m_pPhysicsObject->Body()->GetType(), b2_staticBody);
       },
       {}},
      {"dynamic circles 500 and 990 radii out, then one 1,010 radii out on the same body",
       [&](CInstance* s, CInstance* t) {
         EXPECT_EQ(bind(s, def(s, circle, {1}, 1), t, 500, 0), 0);
         EXPECT_EQ(bind(s, def(s, circle, {1}, 1), t, 0, 990), 1);
         EXPECT_GT(t->m_pPhysicsObject->Body()->GetInertia(), 0.0f);
         // 500 and 990 radii were accepted and 1,010 is not, though the body already has mass. The
         // two earlier fixtures stay.
         EXPECT_EQ(bind(s, def(s, circle, {1}, 1), t, -1010, 0), -1);
       },
       {"m_I > 0.0f "}},
      {"far circle on a new body",
       [&](CInstance* s, CInstance* t) {
         EXPECT_EQ(bind(s, def(s, circle, {1}, 1), t, 10000, 10000), -1);
         // The body would have been made for this bind alone, so a refusal has to leave the
         // instance without one.
         EXPECT_EQ(t->m_pPhysicsObject, nullptr);
       },
       {"m_I > 0.0f "}},
      {"far circle on a body whose fixtures were removed",
       [&](CInstance* s, CInstance* t) {
         EXPECT_EQ(bind(s, def(s, box, {4, 4}, 1), t), 0);
         EXPECT_EQ(CallAs(s, "physics_remove_fixture", {Num(t->m_id), Num(0)}).m_real, 1);
         // The body exists but has no fixtures left, so the circle would be its only mass; the
         // rule has to hold here as on a new body.
         EXPECT_EQ(bind(s, def(s, circle, {1}, 1), t, 10000, 10000), -1);
       },
       {"m_I > 0.0f "}},
      {"small far circle beside a big box, which is then removed",
       [&](CInstance* s, CInstance* t) {
         EXPECT_EQ(bind(s, def(s, box, {50, 50}, 1), t), 0);
         // 3,000 pixels along both axes is 424 m, or 4,243 radii. The big box would hide the
         // problem for now, but once it is removed the circle would be alone on the body, so the
         // bind is refused straight away.
         EXPECT_EQ(bind(s, def(s, circle, {1}, 1), t, 3000, 3000), -1);
         EXPECT_EQ(CallAs(s, "physics_remove_fixture", {Num(t->m_id), Num(0)}).m_real, 1);
         // Gives 0 because the refused circle was never recorded under id 1.
         EXPECT_EQ(CallAs(s, "physics_remove_fixture", {Num(t->m_id), Num(1)}).m_real, 0);
       },
       {"m_I > 0.0f "}},
      {"small far circle of density 0 beside a big box, whose density then goes",
       [&](CInstance* s, CInstance* t) {
         EXPECT_EQ(bind(s, def(s, box, {50, 50}, 1), t), 0);
         // Refused even with density 0, because the box has made the body dynamic. Taking away the
         // box's density below then leaves no far circle behind.
         EXPECT_EQ(bind(s, def(s, circle, {1}, 0), t, 3000, 3000), -1);
         EXPECT_EQ(CallAs(t, "physics_set_density", {Num(0), Num(0)}).m_real, 0);
       },
       {"m_I > 0.0f "}},
      {"fixed rotation turned off over a small far circle",
       [&](CInstance* s, CInstance* t) {
         EXPECT_EQ(bind(s, def(s, box, {50, 50}, 1), t), 0);
         // With its rotation fixed a body's inertia is not used, so the circle might seem
         // harmless. It is refused all the same, as the last line turns rotation back on after the
         // box has gone.
         EXPECT_TRUE(Set(t, kPhyFixedRotation, 1));
         EXPECT_EQ(bind(s, def(s, circle, {1}, 1), t, 3000, 3000), -1);
         EXPECT_EQ(CallAs(s, "physics_remove_fixture", {Num(t->m_id), Num(0)}).m_real, 1);
         EXPECT_TRUE(Set(t, kPhyFixedRotation, 0));
       },
       {"m_I > 0.0f "}},
      {"a 1 mm box bound 1e5 m out, static and dynamic",
       [&](CInstance* s, CInstance* t) {
         // Half sizes of 0.005 pixels make a box of 1 mm. At 1e6 pixels, or 1e5 m, neighbouring
         // single precision numbers are about 8 mm apart, so its corners fall together and no area
         // is left.
         const double d = def(s, box, {0.005, 0.005}, 0);
         const CPhysicsFixture* f = CPhysicsFixture::Find(int32_t(d));
         // A copy by value, taken before the refused binds. Placing a shape must not alter the
         // definition, as later binds start from it again; vertices and centroid are compared with
         // this copy.
         const b2PolygonShape before = *static_cast<const b2PolygonShape*>(f->m_def.shape);
         EXPECT_EQ(bind(s, d, t, 1e6, 0), -1);
         CallAs(s, "physics_fixture_set_density", {Num(d), Num(1)});
         EXPECT_EQ(bind(s, d, t, 1e6, 0), -1);
         const auto* after = static_cast<const b2PolygonShape*>(f->m_def.shape);
         EXPECT_EQ(std::memcmp(before.m_vertices, after->m_vertices, sizeof before.m_vertices), 0);
         EXPECT_EQ(before.m_centroid, after->m_centroid);
         EXPECT_EQ(bind(s, d, t), 0);  // the definition is whole: bound in place it works
       },
       {"area > b2_epsilon ", "area > b2_epsilon "}},
      {"an image angle that overflows in radians",
       [&](CInstance* s, CInstance* t) {
         // Finite in degrees, but 3e38 times pi is beyond the 3.4e38 that single precision can
         // hold. The angle is set back below so that the target goes through the following frames
         // with an ordinary one.
         t->SetImageAngle(3e38f);
         EXPECT_EQ(bind(s, def(s, box, {4, 4}, 1), t), -1);
         t->SetImageAngle(0);
       },
       {"b2IsValid(bd->angle) "}},
      {"a scale infinite in single precision, then positions that overflow in metres",
       [&](CInstance* s, CInstance* t) {
         const double d = def(s, box, {4, 4}, 1);
         // 1e300 fits a double but is infinite as a float. It is refused, and the scale must still
         // be the room's 0.1 afterwards.
         CallAs(s, "physics_world_create", {Num(1e300)});
         EXPECT_FLOAT_EQ(World()->Scale(), 0.1f);
         const float x = t->m_x;
         // Finite in pixels, but 3e38 times the scale of 10 overflows. The world is shared with
         // the other cases, so the scale goes back to 0.1 and the x to its old value before the
         // last bind shows that the target still works.
         t->m_x = 3e38f;
         CallAs(s, "physics_world_create", {Num(10)});
         EXPECT_EQ(bind(s, d, t), -1);
         CallAs(s, "physics_world_create", {Num(0.1)});
         t->m_x = x;
         EXPECT_EQ(bind(s, d, t), 0);
       },
       {"The physics world scale must be finite and above 0", "bd->position.IsValid() "}},
  };
  const size_t count = std::size(cases);
  std::vector<CInstance*> targets;
  size_t ran = 0;
  // Targets are collected in the order they are created, and each case takes the next one, so that
  // what one case leaves on a body cannot affect another.
  g_hooks[1][kCreate] = [&](CInstance* self, CInstance*) { targets.push_back(self); };
  g_hooks[0][kStep] = [&](CInstance* self, CInstance*) {
    // Case n runs in frame 60 * n + 1. The frames in between let the world step with what the
    // calls left behind, where a bad body would make Box2D assert. The game runs for count * 60 +
    // 1 frames, so the last case gets its 60 as well.
    if ((g_frame - 1) % 60 != 0 || ran >= count) return;
    const Case& c = cases[ran];
    ASSERT_LT(ran, targets.size());
    Errors().clear();
    c.run(self, targets[ran]);
    EXPECT_EQ(Errors(), c.errors) << c.name;
    ++ran;
  };
  DataFile::ObjectDef driver = PhysicsBox("obj_driver", 16, 16, 1, 0);
  driver.usesPhysics = false;
  DataFile::ObjectDef plain = PhysicsBox("obj_plain", 16, 16, 1, 1);
  plain.usesPhysics = false;
  std::vector<Placed> placed{{0, 0, 0}};
  for (size_t i = 0; i < count; ++i) placed.push_back({1, 100 + 40 * int(i), 100});
  RunGame(WriteGame({driver, plain}, placed, 10.0f, "physrefuse"), int(count) * 60 + 1);
  // A hook that stopped early would otherwise pass without having run every case.
  EXPECT_EQ(ran, count);
}

}  // namespace physicsroom_test

namespace physicsroom_test {

int FixtureCount(const b2Body* b) {
  int n = 0;
  for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) ++n;
  return n;
}

// Chains stop bodies and particles from either side: two open chains of three points (one in
// each order) with a 0.5 m ball on the gravity's side of each, and a square loop with one
// ball inside and one on top. Object 0 owns the chains, object 1 the balls; their collision
// events give them categories that collide.
class PhysicsChains : public PhysicsRoom {
 protected:
  // Positions in pixels, where the ball's centre starts and where it should end.
  struct Ball {
    float x, y;
    float restY;  // where it should come to rest
  };
  // Plays one game with the chains and the given balls and checks where balls and particles end
  // up. The sign of gravity also decides on which side of the chains the particles have to stay.
  void RunChains(float gravity, std::vector<Ball> balls, float particleY, const char* stem) {
    std::vector<CInstance*> made;
    std::vector<double> chainIds;
    // Binds a chain to the caller and deletes the definition at once; the fixtures on the body do
    // not need it any more. The fixture ids are kept so that the count per chain can be checked.
    const auto chain = [&](CInstance* self, std::vector<std::array<double, 2>> points, bool loop) {
      const double d = CallAs(self, "physics_fixture_create", {}).m_real;
      CallAs(self, "physics_fixture_set_chain_shape", {Num(d), Num(loop ? 1 : 0)});
      for (const auto& p : points) CallAs(self, "physics_fixture_add_point", {Num(d), Num(p[0]), Num(p[1])});
      chainIds.push_back(CallAs(self, "physics_fixture_bind", {Num(d), Num(-1)}).m_real);
      CallAs(self, "physics_fixture_delete", {Num(d)});
    };
    g_hooks[0][kCreate] = [&](CInstance* self, CInstance*) {
      // The first two chains are the same shape with their points in opposite order, because an
      // edge that stopped things from one side only would let one of the two balls through.
      chain(self, {{100, 300}, {300, 300}, {500, 300}}, false);
      chain(self, {{1100, 300}, {900, 300}, {700, 300}}, false);
      chain(self, {{1300, 200}, {1500, 200}, {1500, 400}, {1300, 400}}, true);
      // The three chains are one body with a fixture id each, one edge per segment.
      EXPECT_EQ(chainIds, (std::vector<double>{0, 1, 2}));
      const CPhysicsObject* o = self->m_pPhysicsObject;
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->FindFixtures(0)->size(), 2u);
      EXPECT_EQ(o->FindFixtures(2)->size(), 4u);
      // An open chain of 3 points has 2 segments and the loop of 4 points has 4, as it is closed:
      // 2 + 2 + 4 = 8.
      EXPECT_EQ(FixtureCount(o->Body()), 8);  // so each segment is drawn once
      // One particle at each of the two open chains, on the side that gravity pulls from.
      for (float x : {200.0f, 800.0f})
        CallAs(self, "physics_particle_create", {Num(0), Num(x), Num(particleY), Num(0), Num(0), Num(0xFFFFFF),
                                                 Num(1), Num(0)});
    };
    g_hooks[1][kCreate] = [&](CInstance* self, CInstance*) {
      const double d = CallAs(self, "physics_fixture_create", {}).m_real;
      CallAs(self, "physics_fixture_set_circle_shape", {Num(d), Num(5)});
      CallAs(self, "physics_fixture_set_density", {Num(d), Num(1)});
      EXPECT_EQ(CallAs(self, "physics_fixture_bind", {Num(d), Num(-1)}).m_real, 0);
      CallAs(self, "physics_fixture_delete", {Num(d)});
      made.push_back(self);
    };
    DataFile::ObjectDef owner = PhysicsBox("obj_chains", 16, 16, 0, 0);
    // Physics is switched off in both objects so that the bodies hold just what the scripts bind,
    // without the objects' own boxes.
    owner.usesPhysics = false;
    owner.events.push_back({DataFile::Objt::kEventCollision, 1, "kfl_PhysObj0_Collision"});
    DataFile::ObjectDef ball = PhysicsBox("obj_ball", 16, 16, 1, 1);
    ball.usesPhysics = false;
    std::vector<Placed> placed{{0, 0, 0}};
    for (const Ball& b : balls) placed.push_back({1, int(b.x), int(b.y)});
    // What the last frame left, read while the room still exists.
    std::vector<float> restY(balls.size()), speedY(balls.size()), particleYs;
    g_hooks[1][kEndStep] = [&](CInstance* self, CInstance*) {
      // Finds the ball's index through the order of creation, which is the order of placement, so
      // that restY[i] belongs to balls[i]. Each frame overwrites the last, and the final frame's
      // values remain.
      for (size_t i = 0; i < made.size(); ++i)
        if (made[i] == self) {
          restY[i] = self->m_y;
          speedY[i] = float(Get(self, kPhyLinearVelocityY));
        }
    };
    g_hooks[0][kEndStep] = [&](CInstance*, CInstance*) {
      const CPhysicsParticleSystem& ps = World()->Particles();
      particleYs.clear();
      // Particle positions are in metres, so dividing by 0.1 gives pixels. The list is cleared
      // each frame to hold the last frame only.
      for (int32_t i = 0; i < ps.Count(); ++i) particleYs.push_back(ps.Positions()[i].y / 0.1f);
    };
    // 150 frames are 2.5 s. The longest fall, 95 pixels or 9.5 m inside the loop, takes 1.4 s,
    // which leaves time to come to rest.
    RunGame(WriteGame({owner, ball}, placed, gravity, stem), 150);
    ASSERT_EQ(made.size(), balls.size());
    for (size_t i = 0; i < balls.size(); ++i) {
      EXPECT_NEAR(restY[i], balls[i].restY, 1.5) << stem << " ball " << i;
      EXPECT_NEAR(speedY[i], 0, 1.0) << stem << " ball " << i;
    }
    ASSERT_EQ(particleYs.size(), 2u);
    // The chains lie at y = 300, so a particle on the far side has gone through. With gravity
    // downwards it must stay above, at a smaller y.
    for (float y : particleYs) EXPECT_TRUE(gravity > 0 ? y < 300 : y > 300) << stem << " particle at " << y;
    EXPECT_TRUE(Errors().empty());
  }
};

TEST_F(PhysicsChains, BallsRestOnChainsInEitherOrderAndInsideAndOnALoop) {
  // The radius is 5 pixels, so balls on the open chains rest at 300 - 5 = 295. In the loop from
  // 200 to 400 the inner ball rests at 395 and the one on top at 195.
  RunChains(10.0f, {{300, 250, 295}, {900, 250, 295}, {1400, 300, 395}, {1400, 150, 195}}, 280, "physchaindown");
}

TEST_F(PhysicsChains, WithGravityReversedBallsRestUnderTheChains) {
  // Now the balls are pressed against the underside: 300 + 5 = 305 for the open chains, and 200 +
  // 5 = 205 under the loop's upper edge.
  RunChains(-10.0f, {{300, 370, 305}, {900, 370, 305}, {1400, 300, 205}}, 330, "physchainup");
}

TEST_F(PhysicsRoom, RemovingAChainRemovesEverySegment) {
  g_hooks[0][kCreate] = [&](CInstance* self, CInstance*) {
    const double d = CallAs(self, "physics_fixture_create", {}).m_real;
    CallAs(self, "physics_fixture_set_chain_shape", {Num(d), Num(0)});
    // x % 200 gives 0, 100, 0, 100 for y, a zigzag of four points and so three segments. With the
    // object's own box the body has 4 fixtures.
    for (int x : {0, 100, 200, 300}) CallAs(self, "physics_fixture_add_point", {Num(d), Num(x), Num(x % 200)});
    EXPECT_EQ(CallAs(self, "physics_fixture_bind", {Num(d), Num(-1)}).m_real, 1);
    EXPECT_EQ(FixtureCount(self->m_pPhysicsObject->Body()), 4);
    EXPECT_NEAR(CallAs(self, "physics_get_friction", {Num(1)}).m_real, 0.2, 1e-6);
    CallAs(self, "physics_set_friction", {Num(1), Num(0.75)});
    // A single id stands for all three segments, so a setter that reached only the first fixture
    // would fail here on the others.
    for (b2Fixture* f : *self->m_pPhysicsObject->FindFixtures(1)) EXPECT_FLOAT_EQ(f->GetFriction(), 0.75f);
    // One call has to take all segments off the body. If only the first went, 3 fixtures would be
    // left and no id would lead to the rest.
    EXPECT_EQ(CallAs(self, "physics_remove_fixture", {Num(-1), Num(1)}).m_real, 1);
    EXPECT_EQ(FixtureCount(self->m_pPhysicsObject->Body()), 1);  // the object's own box
    CallAs(self, "physics_fixture_delete", {Num(d)});
  };
  RunGame(WriteGame({PhysicsBox("obj_box", 16, 16, 0, 0)}, {{0, 100, 40}}, 10.0f, "physchainremove"), 1);
  EXPECT_TRUE(Errors().empty());
}

}  // namespace physicsroom_test

namespace physicsroom_test {

// Every physics_* built-in and phy_* setter called with arguments drawn from a table of awkward
// values and of ids (live and stale), the world stepping between frames of calls: nothing may
// end the process. A seed that once failed is printed, and stays in the list.
TEST_F(PhysicsRoom, RandomCallsWithAwkwardArgumentsNeverAbort) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> awkward = {0,     -0.0, 1e-30, -1e-30, 1e30, -1e30, 3e38, -3e38,
                                       inf,   -inf, std::numeric_limits<double>::quiet_NaN()};
  const std::vector<double> ordinary = {1, 2, 5, 10, 50, 90, 0.5, -1, -2, 16};
  // Offsets (pixels) round the inertia rule's 1,000 radii and the library's own limit, for the
  // seeds that add them.
  const std::vector<double> far = {500, -990, 1010, 1190, -3000, 10000, 16000};
  // The runner registers the built-ins when it starts.
  std::vector<int32_t> builtins;
  const auto findBuiltins = [&] {
    for (int32_t i = 0; i < Function_Count(); ++i) {
      const char* name = nullptr;
      TRoutine fn = nullptr;
      int32_t argc = 0;
      Function_GetInfo(i, &name, &fn, &argc);
      if (name && fn && std::string(name).rfind("physics_", 0) == 0) builtins.push_back(i);
    }
  };
  const PhysicsVariable setters[] = {kPhyRotation,        kPhyPositionX,       kPhyPositionY,    kPhyAngularVelocity,
                                     kPhyLinearVelocityX, kPhyLinearVelocityY, kPhySpeedX,       kPhySpeedY,
                                     kPhyAngularDamping,  kPhyLinearDamping,   kPhyBullet,       kPhyFixedRotation,
                                     kPhyActive};
  // 9 and 13 once ended the process in Box2D's polygon hull; 21 draws far offsets too.
  for (const uint32_t seed : {1u, 2u, 3u, 9u, 13u, 21u}) {
    const bool wide = seed == 21u;
    builtins.clear();  // each game registers its table anew: its own indices, counted again
    // Written before the run and to stderr, which is not buffered, so the seed can be read even
    // when the process ends in the middle of a game.
    std::fprintf(stderr, "physics random calls, seed %u\n", seed);
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // A random index below n. n must not be 0, since n - 1 would wrap round to the largest size_t.
    const auto pick = [&rng](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
    std::vector<CInstance*> instances;
    // Starts with small numbers that are likely to be valid ids. Instance ids and the results of
    // calls are added, and since nothing is taken out again, ids of things deleted meanwhile stay
    // in use.
    std::vector<double> ids = {0, 1, 2, 3};  // results of earlier calls join them
    const auto value = [&]() {
      // Because wide is tested first, the other seeds draw no extra number here, and their
      // sequences of calls are the same as without the far offsets.
      if (wide && pick(4) == 0) return far[pick(far.size())];
      switch (pick(3)) {
        case 0: return awkward[pick(awkward.size())];
        case 1: return ordinary[pick(ordinary.size())];
        default: return ids[pick(ids.size())];
      }
    };
    int calls = 0;
    for (int o = 0; o < 2; ++o)
      g_hooks[o][kCreate] = [&](CInstance* self, CInstance*) {
        instances.push_back(self);
        ids.push_back(self->m_id);
      };
    // Object 1 has a single instance, so this runs once a frame and makes 40 calls with any of the
    // instances as the caller.
    g_hooks[1][kStep] = [&](CInstance*, CInstance*) {
      // Done in the first Step because the table is filled when the runner starts, after this hook
      // was set up.
      if (builtins.empty()) findBuiltins();
      ASSERT_EQ(builtins.size(), 98u);
      // What was refused never reached a body: every one moved by numbers.
      for (const b2Body* b = World()->World().GetBodyList(); b; b = b->GetNext()) {
        const b2Vec2 p = b->GetPosition(), v = b->GetLinearVelocity();
        // Runs before the new calls, so it sees the bodies after the world has stepped with what
        // the earlier frames' calls did. One infinite or NaN value that slipped through would show
        // here.
        ASSERT_TRUE(p.IsValid() && v.IsValid() && std::isfinite(b->GetAngle()) &&
                    std::isfinite(b->GetAngularVelocity()))
            << "frame " << g_frame;
      }
      // The count goes up in the loop header so that the setter branch, which leaves by continue,
      // is counted too.
      for (int k = 0; k < 40; ++k, ++calls) {
        CInstance* self = instances[pick(instances.size())];
        if (pick(5) == 0) {
          RValue v = Num(value());
          // The result is ignored: a refusal is as good as an acceptance here, as long as the
          // process goes on.
          Physics_SetVariable(setters[pick(std::size(setters))], self, &v);
          continue;
        }
        const char* name = nullptr;
        TRoutine fn = nullptr;
        int32_t argc = 0;
        Function_GetInfo(builtins[pick(builtins.size())], &name, &fn, &argc);
        // One more than needed, so that a built-in without arguments still gets a pointer to a
        // real element.
        std::vector<RValue> args(size_t(argc) + 1);
        for (int32_t a = 0; a < argc; ++a) RValue_SetReal(&args[size_t(a)], value());
        RValue result;
        RValue_SetUndefined(&result);
        fn(result, self, self, argc, args.data());
        // Results such as new fixture or joint ids join the pool, so later calls can reach what
        // earlier ones made. The limit of 200 keeps the pool from growing without end.
        if (RValue_GetKind(&result) == VALUE_REAL && std::isfinite(result.m_real) && ids.size() < 200)
          ids.push_back(result.m_real);
      }
      // Errors are expected in great number here and are not examined, so they are dropped after
      // each frame.
      Errors().clear();
    };
    DataFile::ObjectDef plain = PhysicsBox("obj_plain", 16, 16, 1, 1);
    plain.usesPhysics = false;
    RunGame(WriteGame({PhysicsBox("obj_box", 16, 16, 1, 0), plain},
                      {{0, 100, 40}, {0, 300, 40}, {0, 200, 200}, {1, 400, 100}}, 10.0f, "physrandom"),
            40);
    // 40 frames of 40 calls, 1600 in all; fewer would mean that the hook was cut short by a failed
    // assertion or did not run in each frame.
    EXPECT_EQ(calls, 40 * 40);
    // The hooks refer to locals of this pass of the loop, which end with it, so they are emptied
    // before the next seed sets its own.
    for (auto& o : g_hooks)
      for (auto& h : o) h = nullptr;
  }
}

}  // namespace physicsroom_test
