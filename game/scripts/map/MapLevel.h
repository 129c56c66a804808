#pragma once
// The map in the shared level: no room of the game holds a map controller, so a test makes it
// there, its nodes going on the layer "Instances" (the island's "instances": layer names match
// whatever their case). The node object wears a 16 x 16 box mask centred on its origin while a
// test runs (the game gives the node none, so every node would fall outside the ellipse); the
// nodes and the controllers go at the test's end.
#include <string>

#include "game/objects/entities/EntityRoom.h"

namespace map_level {

using kfl::Value;
namespace asset = kfl::asset;

// The nodes' mask, a sprite of the tests' own in the level's data.
inline const char* const kMask = "spr_t_map_node_mask";
inline const game_file::InLevel kOwn({}, [](DataFile::GameData& g) { game_file::AddBoxSprite(g, kMask, 16); });

class MapLevel : public entity_room::EntityRoom {
 protected:
  void SetUp() override {
    EntityRoom::SetUp();
    s.Builtin("object_set_mask", {double(asset::obj_map_node), s.Builtin("asset_get_index", {entity_room::S(kMask)})});
  }
  void TearDown() override {
    s.Builtin("instance_destroy", {double(asset::obj_map_node)});
    s.Builtin("instance_destroy", {double(asset::obj_map_controller)});
    s.Builtin("object_set_mask", {double(asset::obj_map_node), -1.0});
    EntityRoom::TearDown();
  }
};

}  // namespace map_level
