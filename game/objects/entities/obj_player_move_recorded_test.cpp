// The awake player driven by the window's input through the game's own input manager: one run
// records the keys and the mouse button (-record under -fixedclock with the WAV device), a second
// plays the recording back, and both write the same per-frame log of the player's position and
// machines. The run walks on the sand, jumps, fires a charged shot into a roll, wades into the
// sea and comes back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "input/IO.h"

namespace obj_player_move_recorded_test {

using controller_testing::BootedGame;
using entity_room::S;
using entity_room::Show;
using kfl::Value;
namespace asset = kfl::asset;

// What a frame of the run does on the window, counted from the player's waking.
struct Event {
  int frame;
  enum Kind { kKeyDown, kKeyUp, kButtonDown, kButtonUp } kind;
  int code;
};
constexpr int kRight = 39, kLeft = 37, kSpace = 32;
const Event kScript[] = {
    {5, Event::kKeyDown, kRight},   {25, Event::kKeyDown, kSpace},  {27, Event::kKeyUp, kSpace},
    {40, Event::kKeyUp, kRight},    {60, Event::kButtonDown, 1},    {90, Event::kButtonUp, 1},
    {130, Event::kKeyDown, kRight}, {250, Event::kKeyUp, kRight},   {280, Event::kKeyDown, kLeft},
    {420, Event::kKeyUp, kLeft},
};
constexpr int kFrames = 480;
// The beach: sand, a slope through the shallows, the sea floor.
constexpr double kSandZ = 4, kSeaZ = -28, kRampStart = 400, kRampEnd = 600, kSeaEnd = 1200;
// Frames before the player wakes: the room's start and the effects' audio group, loaded in the
// background, the same number in both runs.
constexpr int kWarmUp = 240;

void Send(const Event& e) {
  switch (e.kind) {
    case Event::kKeyDown:
      IO_OnKeyDown(e.code, 0, false);
      break;
    case Event::kKeyUp:
      IO_OnKeyUp(e.code, 0);
      break;
    case Event::kButtonDown:
      IO_OnMouseButtonDown(e.code, 0, 0);
      break;
    case Event::kButtonUp:
      IO_OnMouseButtonUp(e.code, 0, 0);
      break;
  }
}

// One run: its per-frame log, the balls it fired and the frames it spent rolling.
struct RunLog {
  std::vector<std::string> log;
  int balls = 0;
  int rolling = 0;
  bool swam = false;
};

RunLog Play(const std::string& recording, bool playback) {
  RunLog run;
  controller_testing::SaveArea area;
  area.AddLevelCache();  // the island's world is replaced by the beach below
  controller_testing::LogFromStart lines;
  BootedGame game(area, {playback ? "-playback" : "-record", recording});
  entity_room::TakeToIsland(game);
  time_testing::GameStructs& s = game.S();
  // the strips' ground replaced by a beach that slopes from the sand into the sea, so the
  // pirate can walk out again
  const Value world = s.New("Colmesh");
  const double beach[][3] = {{0, 0, kSandZ}, {kRampStart, 0, kSandZ}, {kRampEnd, 0, kSeaZ}, {kSeaEnd, 0, kSeaZ}};
  for (int i = 0; i < 3; ++i) {
    const double x0 = beach[i][0], z0 = beach[i][2], x1 = beach[i + 1][0], z1 = beach[i + 1][2], d = 800;
    s.Call(world, "add_triangle", {entity_room::Reals(s, {x0, 0, z0, x1, 0, z1, x1, d, z1})});
    s.Call(world, "add_triangle", {entity_room::Reals(s, {x0, 0, z0, x1, d, z1, x0, d, z0})});
  }
  s.Call(world, "subdivide", {100.0});
  s.SetGlobal("room_colmesh", world);
  EXPECT_TRUE(game.Game().Step(kWarmUp));
  EXPECT_TRUE(kfl::truthy(s.Builtin("audio_group_is_loaded", {1.0})));
  const double x0 = 330, y0 = 300;
  const Value settings = s.Builtin("json_parse", {S(("{\"z\": " + std::to_string(kSandZ) + "}").c_str())});
  const Value player = s.Builtin("instance_create_layer", {x0, y0, S("instances"), double(asset::obj_player), settings});
  s.Builtin("instance_destroy", {double(asset::obj_bedroll)});
  // the cursor far behind: the shot goes back along -x and the recoil pushes towards the sea
  s.Call(game.Global("cursor"), "set_world_position", {x0 - 1000, y0, 0.0});
  auto get = [&](const char* name) { return s.Builtin("variable_instance_get", {player, S(name)}); };
  s.Call(get("states"), "set_state", {S("default")});
  size_t next = 0;
  for (int frame = 1; frame <= kFrames; ++frame) {
    for (; !playback && next < std::size(kScript) && kScript[next].frame == frame; ++next) Send(kScript[next]);
    if (!game.Game().Step(1)) {
      ADD_FAILURE() << "frame " << frame;
      break;
    }
    char line[256];
    std::snprintf(line, sizeof line, "%d %.9g %.9g %.9g %s %s %s %s", frame, kfl::real(get("x")), kfl::real(get("y")),
                  kfl::real(get("z")), Show(s.Member(get("states"), "state_name")).c_str(),
                  Show(s.Member(get("states"), "substate_name")).c_str(),
                  Show(s.Member(get("land_states"), "state_name")).c_str(),
                  Show(s.Member(get("cannon_states"), "state_name")).c_str());
    run.log.push_back(line);
    run.rolling += Show(s.Member(get("states"), "state_name")) == "roll";
    run.swam = run.swam || Show(s.Member(get("land_states"), "state_name")) == "water";
  }
  run.balls = kfl::to_int(s.Builtin("instance_number", {double(asset::obj_cannonball_regular)}));
  s.Builtin("instance_destroy", {player});
  return run;
}

TEST(PlayerRecordedRun, WakeWalkJumpShootWadeAndBackPlayTheSameTwice) {
  const std::string recording =
      (std::filesystem::temp_directory_path() / ("kf_player_run_" + std::to_string(::getpid()) + ".rec")).string();
  const RunLog recorded = Play(recording, false);
  const RunLog played = Play(recording, true);
  std::filesystem::remove(recording);
  ASSERT_EQ(recorded.log.size(), size_t(kFrames));
  ASSERT_EQ(played.log.size(), recorded.log.size());
  for (size_t i = 0; i < recorded.log.size(); ++i) ASSERT_EQ(played.log[i], recorded.log[i]) << "frame " << i + 1;
  for (const RunLog* run : {&recorded, &played}) {
    EXPECT_EQ(run->balls, 1) << "one charged shot";
    // sixteen steps: the sixteenth, the shot's frame counted as the first, ends in "default"
    EXPECT_EQ(run->rolling, 15) << "one roll";
    EXPECT_TRUE(run->swam);
  }
}

}  // namespace obj_player_move_recorded_test
