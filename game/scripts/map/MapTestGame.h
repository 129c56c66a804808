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
    DataFile::SpriteDef mask;
    mask.name = "spr_t_map_node_mask";
    mask.width = mask.height = 16;
    mask.bboxRight = mask.bboxBottom = 15;
    mask.xOrigin = mask.yOrigin = 8;
    mask.collisionKind = 0;
    g.objects.at(kfl::asset::obj_map_node).mask = game_file::AddSprite(g, mask, {{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0}});
    if (then) then(g);
  };
  return game_file::ScriptRoom(room);
}

}  // namespace map_testing
