#pragma once
// The test data of the map's tests: every compiled script, the map files' global scripts, and
// the node object at its index in the game with a 16 x 16 box mask whose origin is its centre.
// Objects up to `objects` exist, only the node present; the caller adds its objects and rooms.
#include <string>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"
#include "game/testing/GameFile.h"

namespace map_testing {

inline DataFile::GameData MapTestGame(const char* stem, int objects) {
  using namespace DataFile;
  GameData g;
  g.header.formatVersion = 17;
  g.header.majorVersion = 2;
  g.header.gameName = stem;
  game_file::AddScripts(g);
  g.globalScripts = {"kfl_GlobalScript_Vectors", "kfl_GlobalScript_poisson_disk_sample", "kfl_GlobalScript_MapGenerator"};
  TexturePageDef page;  // external: no pixels needed
  page.width = page.height = 16;
  g.texturePages = {page};
  PageEntryDef entry;
  entry.width = entry.height = entry.cropWidth = entry.cropHeight = entry.frameWidth = entry.frameHeight = 16;
  g.pageEntries = {entry};
  SpriteDef mask;
  mask.name = "spr_map_node_mask";
  mask.width = mask.height = 16;
  mask.bboxRight = mask.bboxBottom = 15;
  mask.xOrigin = mask.yOrigin = 8;
  mask.collisionKind = 0;
  mask.frames = {0};
  g.sprites = {mask};
  g.objects.resize(objects);
  for (ObjectDef& o : g.objects) o.present = false;
  ObjectDef& node = g.objects[kfl::asset::obj_map_node];
  node.present = true;
  node.name = "obj_map_node";
  node.mask = 0;
  node.visible = false;
  return g;
}

}  // namespace map_testing
