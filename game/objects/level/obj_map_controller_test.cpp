// The map controller made in the shared level as a map room would hold it, on its layer
// "Instances" (MapLevelTestSupport.h), its nodes masked by the game's node sprite: its generator
// takes three quarters of the island's room and leaves only nodes touching its ellipse; and a run
// of a room of its own of 1024 x 768 holding one controller to its end, under the sanitizers'
// leak check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "game/generated/asset_ids.h"
#include "game/scripts/map/MapLevelTestSupport.h"
#include "game/testing/GameFile.h"
#include "runner/gametests/GameRunTestSupport.h"

namespace obj_map_controller_test {

using kfl::Value;

namespace {

// The map game: one room of 1024 x 768 whose layer "Instances" holds the game's controller.
std::string WriteMapRoomGame(const char* stem) {
  game_file::ScriptRoomGame room;
  room.placed = {"obj_map_controller"};
  room.width = 1024;
  room.height = 768;
  room.layer = "Instances";
  return game_file::Write(game_file::ScriptRoom(room), stem);
}

}  // namespace

class MapControllerInLevel : public map_level::MapLevel {};

TEST_F(MapControllerInLevel, TheIslandsRoomGivesAnOvalOfNodesOverThreeQuartersOfIt) {
  auto B = [&](const char* name, std::vector<Value> args = {}) { return s.Builtin(name, std::move(args)); };
  const Value controller = B("instance_create_layer", {0.0, 0.0, entity_room::S("Instances"), kfl::asset::obj_map_controller});
  ASSERT_TRUE(kfl::truthy(B("instance_exists", {controller})));
  const Value map = B("variable_instance_get", {controller, entity_room::S("map")});
  ASSERT_EQ(entity_room::Show(B("instanceof", {map})), "MapGenerator");
  // three quarters of the island's 2048 x 2048
  const double w = 1536, h = 1536;
  EXPECT_EQ(kfl::real(s.Member(map, "width")), w);
  EXPECT_EQ(kfl::real(s.Member(map, "height")), h);
  const Value nodes = s.Member(map, "nodes");
  const double made = kfl::real(B("array_length", {nodes}));
  ASSERT_GT(made, 40) << "the area holds many points";
  // Every living node's 16 x 16 box touches the ellipse inscribed in (0, 0)-(w, h); some made in
  // the corners are gone.
  double alive = 0;
  for (double i = 0; i < made; ++i) {
    const Value node = B("array_get", {nodes, i});
    if (!kfl::truthy(B("instance_exists", {node}))) continue;
    ++alive;
    const double x = kfl::real(B("variable_instance_get", {node, entity_room::S("x")}));
    const double y = kfl::real(B("variable_instance_get", {node, entity_room::S("y")}));
    const double cx = std::clamp(w / 2, x - 8, x + 8), cy = std::clamp(h / 2, y - 8, y + 8);
    EXPECT_LE(std::pow((cx - w / 2) / (w / 2), 2) + std::pow((cy - h / 2) / (h / 2), 2), 1.03)
        << "node at " << x << ", " << y;
  }
  EXPECT_GT(alive, 20);
  EXPECT_LT(alive, made) << "the corners' nodes are destroyed";
  EXPECT_EQ(kfl::real(B("instance_number", {kfl::asset::obj_map_node})), alive);
}

// A run of the room to the game's end: the room's end destroys the controller and its nodes and
// runs their Clean Up, with the leak check on.
TEST(obj_map_controller, EndingItsRoomIsClean) {
  const std::string file = WriteMapRoomGame("map_controller_end");
  const std::string recording = file + ".rec";
  // In a process of its own: a fork of this one would run, at its exit, the exit handlers of the
  // drivers earlier tests opened (the GL driver's queues join their threads), which the fork lacks.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        kfl::Code_ResetBound();  // this run binds the methods into its own statics
        dup2(STDERR_FILENO, STDOUT_FILENO);
        const int rc = gametest::RunRunner({"-game", file, "-frames", "3", "-noaudio", "-record", recording});
        std::filesystem::remove(recording);  // the files this process wrote
        std::filesystem::remove(file);
        std::exit(rc);
      },
      ::testing::ExitedWithCode(0), "");
  std::filesystem::remove(recording);
  std::filesystem::remove(file);
}

}  // namespace obj_map_controller_test
