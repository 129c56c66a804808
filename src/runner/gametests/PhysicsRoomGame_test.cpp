// A physics room of a game written by kfdata: the room owns a world with the room's gravity and
// scale, the motion stage steps it, and no collision pass runs there.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "drawing/sprites/CSprite.h"
#include "physics/PhysicsWorld.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/instances/CInstance.h"
#include "runner/rooms/RoomLists.h"
#include "script/CompiledCode.h"

namespace PhysicsRoomGame_test {

namespace {

// Owned by the room's Box2D world, so the pointer is only good while that room lives;
// Faller_EndStep reads through it whenever it is not null.
b2Body* g_body = nullptr;
std::vector<float> g_y;
std::vector<std::string> g_log;

void Faller_Create(CInstance*, CInstance*) {
  CPhysicsWorld* w = Room_Current() ? Room_Current()->m_pPhysicsWorld : nullptr;
  if (!w) return;
  float gx = 0, gy = 0;
  w->GetGravity(&gx, &gy);
  // std::to_string prints a float with six decimals, so a scale of 0.05 is logged as 0.050000, the
  // form the test compares with.
  g_log.push_back("world " + std::to_string(gx) + " " + std::to_string(gy) + " " + std::to_string(w->Scale()) + " " +
                  std::to_string(w->UpdateSpeed()));
  b2BodyDef bd;
  bd.type = b2_dynamicBody;
  g_body = w->World().CreateBody(&bd);
  b2CircleShape shape;
  shape.m_radius = 0.5f;
  b2FixtureDef fd;
  fd.shape = &shape;
  fd.density = 1.0f;
  // CreateFixture copies the definition and clones the shape: the filter has to be set before it,
  // and the shape may then live on the stack.
  w->SetObjectFilter(fd, 0, 0);
  g_body->CreateFixture(&fd);
}
// Runs after the frame's physics step, so the first sample already holds one step of falling, not
// the start height.
void Faller_EndStep(CInstance*, CInstance*) {
  if (g_body) g_y.push_back(g_body->GetPosition().y);
}
void Faller_Collision(CInstance*, CInstance*) { g_log.push_back("collision pass ran"); }

CCompiledRegistration g_r1("kfl_PhysRoom_Create", Faller_Create);
CCompiledRegistration g_r2("kfl_PhysRoom_EndStep", Faller_EndStep);
CCompiledRegistration g_r3("kfl_PhysRoom_Collision", Faller_Collision);

std::string WriteGame() {
  using namespace DataFile;
  GameData g;
  g.header.formatVersion = 17;
  g.header.majorVersion = 2;
  g.header.gameName = "physroom";
  g.header.gameSpeed = 60.0f;
  ObjectDef faller;
  faller.name = "obj_faller";
  faller.sprite = 0;
  faller.visible = false;
  // The code names must match the registered ones above. The collision event's subtype 1 is
  // obj_block's index in g.objects.
  faller.events = {{Objt::kEventCreate, 0, "kfl_PhysRoom_Create"},
                   {Objt::kEventStep, 2, "kfl_PhysRoom_EndStep"},
                   {Objt::kEventCollision, 1, "kfl_PhysRoom_Collision"}};
  ObjectDef block;
  block.name = "obj_block";
  block.sprite = 0;
  block.visible = false;
  g.objects = {faller, block};
  RoomDef room;
  room.name = "rm_physics";
  room.physicsWorld = true;
  room.gravityX = 0.0f;
  room.gravityY = 20.0f;
  room.pixelsToMetres = 0.05f;
  room.instances.resize(2);
  room.instances[0].object = 0;
  room.instances[1].object = 1;
  room.instances[1].x = 4;  // overlapping boxes: a collision pass would raise the event
  g.rooms = {room};
  g.header.roomOrder = {0};
  return gametest::WriteGameFile(g, gametest::TempGamePath("physroom"));
}

TEST(PhysicsRoomGame, BodiesFallAtTheRoomsGravityAndNoCollisionPassRuns) {
  auto* box = new CSprite();
  box->m_width = box->m_height = 16;
  // The box spans 0 to 15, so with the instances 4 apart both cover x from 4 to 15.
  box->m_bboxRight = box->m_bboxBottom = 15;
  box->m_frameCount = 1;
  box->m_collisionKind = SPRITE_COLLIDE_BBOX;
  Sprite_Add(box);
  const std::string game = WriteGame();
  g_log.clear();
  g_y.clear();
  g_body = nullptr;
  EXPECT_EQ(gametest::RunRunner({"-game", game, "-frames", "30"}), 0);
  g_body = nullptr;  // freed with the room's world
  // Comparing the whole log proves three things at once: Create ran once, it found a world with
  // the room's values, and the collision handler added no line.
  ASSERT_EQ(g_log, std::vector<std::string>{"world 0.000000 20.000000 0.050000 60"});
  // Without a minimum, an empty g_y would let the loop below pass with nothing checked.
  ASSERT_GE(g_y.size(), 20u);
  // One 1/60 s step per frame; semi-implicit Euler: y_k = g dt^2 k (k + 1) / 2.
  const double dt = 1.0 / 60.0;
  // Samples count from 1: y_1 = 20 / 3600 = 0.0056 and y_30 = 465 * 20 / 3600 = 2.583. A missed or
  // doubled step shifts the values well past the 1e-3 tolerance.
  for (size_t k = 1; k <= g_y.size(); ++k)
    EXPECT_NEAR(g_y[k - 1], 20.0 * dt * dt * double(k * (k + 1)) / 2.0, 1e-3) << k;
  Sprite_Reset();
  std::filesystem::remove(game);
}

}  // namespace

}  // namespace PhysicsRoomGame_test
