#pragma once
// The game of the map's tests: the game in a room of its own (game_file::ScriptRoom), its node
// object wearing a 16 x 16 box mask whose origin is its centre (the game gives the node none).
#include <utility>

#include "datafile/GameData.h"
#include "game/generated/asset_ids.h"
#include "game/testing/GameFile.h"

namespace map_testing {

inline DataFile::GameData MapTestGame(game_file::ScriptRoomGame room) {
  room.finish = [then = std::move(room.finish)](DataFile::GameData& g) {
    g.objects.at(kfl::asset::obj_map_node).mask = game_file::AddBoxSprite(g, "spr_t_map_node_mask", 16);
    if (then) then(g);
  };
  return game_file::ScriptRoom(room);
}

}  // namespace map_testing
