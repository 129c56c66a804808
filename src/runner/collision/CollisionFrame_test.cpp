// A game written by kfdata run frame by frame: a path follower raises End of Path once, and two
// instances in contact raise their Collision event once each frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "drawing/sprites/CSprite.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/instances/CInstance.h"
#include "runner/Runner.h"
#include "script/CompiledCode.h"

namespace CollisionFrame_test {

namespace fs = std::filesystem;

namespace {

// The registered events are plain functions with no context pointer, so they report through this
// one list, which the test compares in order.
std::vector<std::string> g_log;

// Path 0 at speed 40: the path is 100 long, so the walker reaches 40, then 80, and passes the end
// in its third frame.
void W_Create(CInstance* self, CInstance*) { self->StartPath(0, 40, 1, 0, false, 0); }
void W_EndOfPath(CInstance* self, CInstance*) { g_log.push_back("end of path at " + std::to_string(int(self->m_x))); }
void A_Collision(CInstance*, CInstance* other) { g_log.push_back("hit " + std::to_string(other->m_objectIndex)); }

CCompiledRegistration g_r1("kfl_ColFrame_w_Create", W_Create);
CCompiledRegistration g_r2("kfl_ColFrame_w_EndOfPath", W_EndOfPath);
CCompiledRegistration g_r3("kfl_ColFrame_a_Collision", A_Collision);

std::string WriteGame() {
  using namespace DataFile;
  GameData g;
  g.header.formatVersion = 17;
  g.header.majorVersion = 2;
  g.header.gameName = "colframe";
  ObjectDef walker;
  walker.name = "obj_walker";
  walker.events = {{Objt::kEventCreate, 0, "kfl_ColFrame_w_Create"}, {Objt::kEventOther, 8, "kfl_ColFrame_w_EndOfPath"}};
  ObjectDef a;
  a.name = "obj_a";
  a.sprite = 0;
  // The number of a collision event is the index of the other object, so 2 means obj_b, third in
  // g.objects. Reordering that list breaks this number and the object indices of the room's
  // instances.
  a.events = {{Objt::kEventCollision, 2, "kfl_ColFrame_a_Collision"}};
  ObjectDef b;
  b.name = "obj_b";
  b.sprite = 0;
  g.objects = {walker, a, b};
  PathDef line;
  line.name = "path_line";
  line.points = {{0, 0, 100}, {100, 0, 100}};
  g.paths = {line};
  RoomDef room;
  room.name = "rm";
  room.instances.resize(3);
  room.instances[0].object = 0;
  room.instances[1].object = 1;
  room.instances[1].x = 50;
  room.instances[2].object = 2;
  // With boxes 16 pixels wide, 50 to 66 and 58 to 74 overlap by 8, and nothing here moves either
  // instance.
  room.instances[2].x = 58;
  g.rooms = {room};
  g.header.roomOrder = {0};
  return gametest::WriteGameFile(g, gametest::TempGamePath("colframe"));
}

TEST(CollisionFrames, EndOfPathOnceAndCollisionsEveryFrame) {
  auto* box = new CSprite();
  box->m_width = box->m_height = 16;
  box->m_bboxRight = box->m_bboxBottom = 15;
  box->m_frameCount = 1;
  box->m_collisionKind = SPRITE_COLLIDE_BBOX;
  // Has to be registered before the run: WriteGame puts no sprite in the file, yet both objects
  // name sprite 0.
  Sprite_Add(box);
  const std::string game = WriteGame();
  g_log.clear();
  EXPECT_EQ(gametest::RunRunner({"-game", game, "-frames", "6"}), 0);
  std::vector<std::string> want;
  for (int frame = 0; frame < 6; ++frame) {
    // obj_b has no event of its own, so a contact logs one line a frame, not two.
    want.push_back("hit 2");
    if (frame == 2) want.insert(want.end() - 1, "end of path at 100");  // motion comes before collisions
  }
  EXPECT_EQ(g_log, want);
  Sprite_Reset();
  fs::remove(game);
}

}  // namespace

}  // namespace CollisionFrame_test
