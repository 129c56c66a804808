// The island room's instance overrides on the island's own placements, in the prop room's game
// with the test's level controller (no Room Start, so every placed instance stays): the values
// and kinds each carrier holds after its Create, the other instances of the same objects, and
// the carriers' cells on the path-finding grid.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/objects/props/PropRoom.h"

namespace rm_island_test {

using kfl::Value;
using prop_room::PropRoom;
using prop_room::S;

// A placed instance: its id, its object and the number of its override (-1 none).
struct Placed {
  double id;
  std::string object;
  int override_number;
};

std::vector<Placed>& Room() {
  static std::vector<Placed> room;
  return room;
}

class IslandRoom : public PropRoom {
 protected:
  // The data file in a folder of its own with the files the game reads beside it (the blocks'
  // models among them), under the working folder, where the game may read files.
  static std::filesystem::path& Folder() {
    static std::filesystem::path folder;
    return folder;
  }
  static void SetUpTestSuite() {
    namespace fs = std::filesystem;
    Folder() = fs::current_path() / ("kf_island_room_" + std::to_string(getpid()));
    fs::remove_all(Folder());
    fs::create_directories(Folder());
    const fs::path written = prop_room::WriteGame("island_room", {}, "rm_island", Kept());
    path() = (Folder() / "data.win").string();
    fs::rename(written, path());
    const fs::path beside = fs::path(KF_GAME_BOOT_DATA).parent_path();
    for (const char* file : {"wedge.obj", "wedge-flat.obj", "plane.obj", "water_ripple.obj", "islands", "weapons"})
      fs::copy(beside / file, Folder() / file, fs::copy_options::recursive);
    const DataFile::GameData g = game_file::Data(false);
    // The kept placements in the written room's order (layer by layer, after the controller):
    // the room is the written game's first, so its ids count up from the first instance id.
    Room().clear();
    for (const DataFile::RoomDef& r : g.rooms)
      if (r.present && r.name == "rm_island")
        for (const DataFile::LayerDef& l : r.layers)
          for (int32_t at : l.instances) {
            const DataFile::Instance& i = r.instances[size_t(at)];
            const std::string& object = g.objects[size_t(i.object)].name;
            if (!Kept().count(object)) continue;
            const std::string prefix = "kfl_RoomCC_rm_island_";
            const int n = i.preCreateCode.rfind(prefix, 0) == 0 ? std::stoi(i.preCreateCode.substr(prefix.size())) : -1;
            Room().push_back({100002.0 + double(Room().size()), object, n});
          }
  }
  // The objects that carry overrides in the island's layout; the others need the whole level.
  static const std::set<std::string>& Kept() {
    static const std::set<std::string> kept = {"obj_tree", "obj_skullpole", "obj_rock_3", "obj_dock_1x1_stairs_b",
                                               "obj_grass_area"};
    return kept;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(Folder()); }
  std::string Object(double id) { return Show(s.Builtin("object_get_name", {Get(id, "object_index")})); }
  std::string Kind(const Value& v) {
    if (kfl::truthy(s.Builtin("is_bool", {v}))) return "bool";
    if (kfl::truthy(s.Builtin("is_int64", {v}))) return "int64";
    if (kfl::truthy(s.Builtin("is_real", {v}))) return "real";
    return "other";
  }
  // The value and its kind, as "false bool".
  std::string Held(double id, const char* name) {
    const Value v = Get(id, name);
    return Show(v) + " " + Kind(v);
  }
};

TEST_F(IslandRoom, EachOverrideSetsItsCarriersVariablesOverTheObjectsOwn) {
  struct Row {
    std::vector<int> numbers;
    const char* variable;
    const char* held;
    const char* second;  // grass_radius of a grass area
  } rows[] = {
      {{0, 1, 2, 3, 5, 6, 7, 17, 18}, "is_obstacle", "false bool", nullptr},
      {{4, 8}, "block_type", "17 int64", nullptr},
      {{9, 15}, "grass_number", "12 real", "6 real"},
      {{10}, "grass_number", "10 real", "6 real"},
      {{11}, "grass_number", "60 real", "6 real"},
      {{12}, "grass_number", "50 real", "6 real"},
      {{13}, "grass_number", "12 real", "10 real"},
      {{14}, "grass_number", "20 real", "12 real"},
      {{16}, "grass_number", "22 real", "6 real"},
  };
  std::map<int, const Placed*> carrier;
  for (const Placed& p : Room())
    if (p.override_number >= 0) {
      EXPECT_EQ(carrier.count(p.override_number), 0u) << "override " << p.override_number << " twice";
      carrier[p.override_number] = &p;
    }
  ASSERT_EQ(carrier.size(), 19u);
  for (const Row& row : rows)
    for (int n : row.numbers) {
      const Placed& p = *carrier.at(n);
      ASSERT_TRUE(Exists(p.id)) << n;
      EXPECT_EQ(Object(p.id), p.object) << n;
      EXPECT_EQ(Held(p.id, row.variable), row.held) << "override " << n << " on " << p.object;
      if (row.second) {
        EXPECT_EQ(Held(p.id, "grass_radius"), row.second) << "override " << n;
      }
      if (n >= 9 && n <= 16) {
        EXPECT_EQ(p.object, "obj_grass_area") << n;
      }
    }
  // The instances without an override keep their objects' values
  int areas = 0;
  for (const Placed& p : Room()) {
    if (p.override_number >= 0) continue;
    if (p.object == "obj_grass_area") {
      ++areas;
      EXPECT_EQ(Held(p.id, "grass_number"), "50 real");
      EXPECT_EQ(Held(p.id, "grass_radius"), "6 real");
    }
    for (int n : {0, 5, 17})
      if (p.object == carrier.at(n)->object) {
        EXPECT_EQ(Held(p.id, "is_obstacle"), "true bool") << p.object;
      }
  }
  EXPECT_GT(areas, 0);
}

TEST_F(IslandRoom, APropOffTheGridLeavesItsCellFreeWhileAnotherOfItsObjectBlocks) {
  const Value mp = s.Global("mp_controller");
  auto blocked = [&](double id) {
    // On the ground layer: a carrier made before any layer exists snaps below it
    return kfl::truthy(s.Call(mp, "position_is_obstacle", {Get(id, "x"), Get(id, "y"), 0.0, false}));
  };
  std::map<std::string, int> free, blocking;
  for (const Placed& p : Room()) {
    const bool carrier = p.override_number >= 0 && p.override_number != 4 && p.override_number != 8 &&
                         p.override_number < 9;
    const bool carried = carrier || p.override_number == 17 || p.override_number == 18;
    if (carried) {
      EXPECT_FALSE(blocked(p.id)) << p.object << " with override " << p.override_number;
      ++free[p.object];
    } else if (p.override_number < 0 && (p.object == "obj_tree" || p.object == "obj_skullpole")) {
      EXPECT_TRUE(blocked(p.id)) << p.object << " " << p.id;
      ++blocking[p.object];
    }
  }
  EXPECT_EQ(free, (std::map<std::string, int>{{"obj_tree", 4}, {"obj_skullpole", 3}, {"obj_rock_3", 2}}));
  EXPECT_GT(blocking["obj_tree"], 0);
  EXPECT_GT(blocking["obj_skullpole"], 0);
}

}  // namespace rm_island_test
