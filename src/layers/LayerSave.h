#pragma once
// The saved-game layer record: one layer with its background, tilemap, sprite and tile
// elements. Reading fills a staged copy that touches nothing of the game; applying it makes
// the layer in a room.
#include <cstdint>
#include <string>
#include <vector>

#include "layers/Layers.h"

class SaveWriter;
class SaveReader;

struct SavedTilemap {
  int32_t tileset = -1;
  std::string name;
  float x = 0, y = 0;
  int32_t width = 0, height = 0;
  float frame = 0;
  std::vector<uint32_t> cells;
  uint32_t mask = 0x7FFFFFFF;
};

struct SavedLayer {
  int32_t id = -1;
  std::string name;
  int32_t depth = 0;
  float x = 0, y = 0, hspeed = 0, vspeed = 0;
  bool visible = true, dynamic = false;
  int32_t beginScript = -1, endScript = -1, effect = -1, shader = -1;
  std::vector<LayerBackgroundData> backgrounds;
  std::vector<SavedTilemap> tilemaps;
  std::vector<LayerSpriteElement> sprites;  // only the saved fields are meaningful
  std::vector<LayerTileElement> tiles;
};

void LayerManager_WriteLayer(SaveWriter& out, const CLayer* layer);
// Reads one record into `staged`; false (reader failed) when it is cut short or malformed.
bool LayerManager_ReadLayerRecord(SaveReader& in, SavedLayer* staged);
// Makes the staged layer in `room` (linked by depth, after layers of equal depth); its
// elements get new element ids and, in the current room, are initialised. With a null room
// nothing is made. Returns the layer, or null.
CLayer* LayerManager_ReadLayer(CLayerRoom* room, const SavedLayer& staged, bool currentRoom);
