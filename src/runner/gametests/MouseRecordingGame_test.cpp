// A counted run has no window: mouse input fed to it, and the same input played back from
// its recording, still raises the mouse events of the instance under the cursor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "drawing/sprites/CSprite.h"
#include "input/IO.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/instances/CInstance.h"
#include "script/CompiledCode.h"

namespace mouserecordinggame_test {
namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 8;

std::vector<std::string> g_log;
bool g_recordRun = false;
int g_step = 0;

void Log(const char* what) { g_log.push_back(std::to_string(g_step) + " " + what); }

void M_RoomCode(CInstance*, CInstance*) {
  g_step = 0;
  RValue r = g_recordRun ? gametest::Call("velq_record_input_playback", {gametest::Real(1 | 4)})
                         : gametest::Call("velq_input_playback", {gametest::Text("mouse_run.rec")});
  RValue_Destroy(&r);
}

void M_Step(CInstance*, CInstance*) {
  ++g_step;
  if (!g_recordRun) return;
  // Input for the next frame: a press over the instance, a release, then a click within one frame.
  IO_OnMouseMove(45, 45);
  if (g_step == 2) IO_OnMouseButtonDown(1, 45, 45);
  if (g_step == 4) IO_OnMouseButtonUp(1, 45, 45);
  if (g_step == 5) {
    IO_OnMouseButtonDown(1, 45, 45);
    IO_OnMouseButtonUp(1, 45, 45);
  }
  if (g_step == kFrames) {
    RValue r = gametest::Call("velq_save_input_playback", {gametest::Text("mouse_run.rec")});
    RValue_Destroy(&r);
  }
}

void M_LeftPressed(CInstance*, CInstance*) { Log("left pressed"); }
void M_GlobalLeftPressed(CInstance*, CInstance*) { Log("global left pressed"); }
void M_LeftReleased(CInstance*, CInstance*) { Log("left released"); }

CCompiledRegistration g_r1("kfl_MouseRec_RoomCode", M_RoomCode);
CCompiledRegistration g_r2("kfl_MouseRec_Step", M_Step);
CCompiledRegistration g_r3("kfl_MouseRec_LeftPressed", M_LeftPressed);
CCompiledRegistration g_r4("kfl_MouseRec_GlobalLeftPressed", M_GlobalLeftPressed);
CCompiledRegistration g_r5("kfl_MouseRec_LeftReleased", M_LeftReleased);

std::string WriteGame() {
  using namespace DataFile;
  GameData g;
  g.header.formatVersion = 17;
  g.header.majorVersion = 2;
  g.header.gameName = "mouserec";
  ObjectDef button;
  button.name = "obj_button";
  button.sprite = 0;
  button.events = {{Objt::kEventStep, 0, "kfl_MouseRec_Step"},
                   {Objt::kEventMouse, 4, "kfl_MouseRec_LeftPressed"},
                   {Objt::kEventMouse, 53, "kfl_MouseRec_GlobalLeftPressed"},
                   {Objt::kEventMouse, 7, "kfl_MouseRec_LeftReleased"}};
  g.objects = {button};
  RoomDef room;
  room.name = "rm";
  room.creationCode = "kfl_MouseRec_RoomCode";
  room.instances.resize(1);
  room.instances[0].object = 0;
  room.instances[0].x = 40;
  room.instances[0].y = 40;
  g.rooms = {room};
  g.header.roomOrder = {0};
  return gametest::WriteGameFile(g, gametest::TempGamePath("mouserec"));
}

// The runner frees the sprites when a run ends: each run gets the 16 x 16 box again.
std::vector<std::string> RunCounted(const std::string& game) {
  auto* box = new CSprite();
  box->m_width = box->m_height = 16;
  box->m_bboxRight = box->m_bboxBottom = 15;
  box->m_frameCount = 1;
  box->m_collisionKind = SPRITE_COLLIDE_BBOX;
  Sprite_Add(box);
  g_log.clear();
  EXPECT_EQ(gametest::RunRunner({"-game", game, "-frames", std::to_string(kFrames)}), 0);
  return g_log;
}

TEST(MouseRecordingGame, RecordedMouseInputRaisesMouseEventsInACountedRun) {
  const fs::path dir = fs::temp_directory_path() / ("kf_mouserec_" + std::to_string(getpid()));
  fs::create_directories(dir);
  ::setenv("KILNFORGE_SAVE_DIR", dir.c_str(), 1);
  const std::string game = WriteGame();

  g_recordRun = true;
  const std::vector<std::string> fed = RunCounted(game);
  g_recordRun = false;
  const std::vector<std::string> played = RunCounted(game);
  ::unsetenv("KILNFORGE_SAVE_DIR");

  // Mouse events come before the Step event, so they carry the previous step's count.
  const std::vector<std::string> want = {"2 left pressed", "2 global left pressed", "4 left released",
                                         "5 left released"};
  EXPECT_EQ(fed, want);
  EXPECT_EQ(played, want);
  Sprite_Reset();
  fs::remove(game);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mouserecordinggame_test
