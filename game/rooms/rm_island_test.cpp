// The island room's instance overrides on the island's own placements, in the level as the game
// starts it: a probe of the tests' own, the room's last placement, reads in its Create (after
// every other placement's, before the level controller's Room Start bakes the scenery away) the
// values and kinds each carrier holds after its Create, those of the other instances of the
// same objects, and whether the path-finding grid holds each one's cell. The start it reads is
// the first full start of the island in the process (the level controller's Room Start suites
// make one, obj_level_controller_room_start_test.cpp), or one of this suite's own.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/objects/controllers/ControllerRunTestSupport.h"
#include "game/support/kfl.h"
#include "game/testing/GameFile.h"
#include "runner/datafile/DataFile.h"

namespace rm_island_test {

// A placement of the objects that carry overrides, as the probe read it: its id, its object, the
// number of its override (-1 none), whether its instance stands and that instance's object, the
// carriers' variables with their kinds ("false bool"), and whether its cell on the grid's ground
// layer is blocked.
struct Placed {
  double id;
  std::string object;
  int override_number;
  bool exists = false;
  std::string instance_of;
  std::map<std::string, std::string> held;
  bool blocked = false;
};

std::vector<Placed>& Room() {
  static std::vector<Placed> room;
  return room;
}

// The objects that carry overrides in the island's layout.
const std::set<std::string>& Kept() {
  static const std::set<std::string> kept = {"obj_tree", "obj_skullpole", "obj_rock_3", "obj_dock_1x1_stairs_b",
                                             "obj_grass_area"};
  return kept;
}

// The probe, placed last on the island's instance layer.
const game_file::InLevel kOwn({game_file::TestObject{"obj_t_island_probe", ""}}, [](DataFile::GameData& g) {
  for (DataFile::RoomDef& r : g.rooms)
    if (r.present && r.name == "rm_island")
      for (DataFile::LayerDef& l : r.layers)
        if (l.name == "instances") {
          l.instances.push_back(int32_t(r.instances.size()));
          r.instances.emplace_back();
          r.instances.back().object = game_file::ObjectIndex(g, "obj_t_island_probe");
          return;
        }
});

std::string Kind(kfl::EventFrame& f, const kfl::Value& v) {
  if (kfl::truthy(f.builtin("is_bool"_b, v))) return "bool";
  if (kfl::truthy(f.builtin("is_int64"_b, v))) return "int64";
  if (kfl::truthy(f.builtin("is_real"_b, v))) return "real";
  return "other";
}
std::string Held(kfl::EventFrame& f, const kfl::Value& v) {
  return controller_testing::BootedGame::Show(v) + " " + Kind(f, v);
}

}  // namespace rm_island_test

// Create: every placement of the kept objects in the room's order, as it stands now
KFL_EVENT(kfl_Object_obj_t_island_probe_Create_0) {
  kfl::EventFrame f(code, self, other);
  using rm_island_test::Held;
  const LoadedGameData& game = DataFile_Game();
  const kfl::Value mp = f.global("mp_controller"_v);
  const std::string prefix = "kfl_RoomCC_rm_island_";
  std::vector<rm_island_test::Placed> room;
  for (const RoomInstanceRecord& r : game.rooms[size_t(kfl::asset::rm_island)].instances) {
    const std::string object = controller_testing::BootedGame::Show(f.builtin("object_get_name"_b, double(r.object)));
    if (!rm_island_test::Kept().count(object)) continue;
    const std::string cc = r.preCreateCode >= 0 ? game.code[size_t(r.preCreateCode)].name : "";
    rm_island_test::Placed p{double(r.id), object, cc.rfind(prefix, 0) == 0 ? std::stoi(cc.substr(prefix.size())) : -1};
    p.exists = kfl::truthy(f.builtin("instance_exists"_b, double(r.id)));
    if (p.exists) {
      const kfl::Value id = double(r.id);
      p.instance_of = controller_testing::BootedGame::Show(
          f.builtin("object_get_name"_b, f.builtin("variable_instance_get"_b, id, "object_index"_s)));
      p.held["is_obstacle"] = Held(f, f.builtin("variable_instance_get"_b, id, "is_obstacle"_s));
      p.held["block_type"] = Held(f, f.builtin("variable_instance_get"_b, id, "block_type"_s));
      p.held["grass_number"] = Held(f, f.builtin("variable_instance_get"_b, id, "grass_number"_s));
      p.held["grass_radius"] = Held(f, f.builtin("variable_instance_get"_b, id, "grass_radius"_s));
      // On the ground layer: a carrier made before any layer exists snaps below it
      p.blocked = kfl::truthy(f.call_on(mp, "position_is_obstacle"_v, f.builtin("variable_instance_get"_b, id, "x"_s),
                                        f.builtin("variable_instance_get"_b, id, "y"_s), 0.0, false));
    }
    room.push_back(p);
  }
  rm_island_test::Room() = room;
}

namespace rm_island_test {

class IslandRoom : public ::testing::Test {
 protected:
  // A start of the island of its own when none was read before in the process.
  static void SetUpTestSuite() {
    if (!Room().empty()) return;
    controller_testing::SaveArea area;
    controller_testing::LogFromStart log;
    controller_testing::BootedGame game(area, {}, game_file::LevelData());
    ASSERT_TRUE(game.Game().Loaded());
    game.S().Builtin("room_goto", {double(kfl::asset::rm_island)});
    ASSERT_TRUE(game.Game().Step(1));
  }
  static std::string Held(const Placed& p, const char* name) { return p.held.count(name) ? p.held.at(name) : ""; }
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
  ASSERT_FALSE(Room().empty()) << "the probe read the island";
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
      ASSERT_TRUE(p.exists) << n;
      EXPECT_EQ(p.instance_of, p.object) << n;
      EXPECT_EQ(Held(p, row.variable), row.held) << "override " << n << " on " << p.object;
      if (row.second) {
        EXPECT_EQ(Held(p, "grass_radius"), row.second) << "override " << n;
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
      EXPECT_EQ(Held(p, "grass_number"), "50 real");
      EXPECT_EQ(Held(p, "grass_radius"), "6 real");
    }
    for (int n : {0, 5, 17})
      if (p.object == carrier.at(n)->object) {
        EXPECT_EQ(Held(p, "is_obstacle"), "true bool") << p.object;
      }
  }
  EXPECT_GT(areas, 0);
}

TEST_F(IslandRoom, APropOffTheGridLeavesItsCellFreeWhileAnotherOfItsObjectBlocks) {
  ASSERT_FALSE(Room().empty()) << "the probe read the island";
  std::map<std::string, int> free, blocking;
  for (const Placed& p : Room()) {
    const bool carrier = p.override_number >= 0 && p.override_number != 4 && p.override_number != 8 &&
                         p.override_number < 9;
    const bool carried = carrier || p.override_number == 17 || p.override_number == 18;
    if (carried) {
      EXPECT_FALSE(p.blocked) << p.object << " with override " << p.override_number;
      ++free[p.object];
    } else if (p.override_number < 0 && (p.object == "obj_tree" || p.object == "obj_skullpole")) {
      EXPECT_TRUE(p.blocked) << p.object << " " << p.id;
      ++blocking[p.object];
    }
  }
  EXPECT_EQ(free, (std::map<std::string, int>{{"obj_tree", 4}, {"obj_skullpole", 3}, {"obj_rock_3", 2}}));
  EXPECT_GT(blocking["obj_tree"], 0);
  EXPECT_GT(blocking["obj_skullpole"], 0);
}

}  // namespace rm_island_test
