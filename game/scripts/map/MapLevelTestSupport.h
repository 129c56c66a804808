#pragma once
// The map in the shared level: no room of the game holds a map controller, so a test makes it
// there, its nodes going on the layer "Instances" (the island's "instances": layer names match
// whatever their case), each with the game's own node sprite as its mask; the nodes and the
// controllers go at the test's end.
#include <string>

#include "game/objects/entities/EntityRoomTestSupport.h"

namespace map_level {

using kfl::Value;
namespace asset = kfl::asset;

class MapLevel : public entity_room::EntityRoom {
 protected:
  void TearDown() override {
    s.Builtin("instance_destroy", {double(asset::obj_map_node)});
    s.Builtin("instance_destroy", {double(asset::obj_map_controller)});
    EntityRoom::TearDown();
  }
};

}  // namespace map_level
