#pragma once
// The layer, tilemap and tile element built-ins, and what they need of the tile sets.
#include <cstdint>

// What a tile set tells the tilemap built-ins; the background assets supply it.
struct LayerTilesetInfo {
  int32_t tileWidth = 0, tileHeight = 0, tileCount = 0;
};
// Fills `out` and answers true when `index` names a tile set. Unset: no tile set exists.
using LayerTilesetLookup = bool (*)(int32_t index, LayerTilesetInfo* out);
void Layer_SetTilesetLookup(LayerTilesetLookup lookup);
bool Layer_GetTileset(int32_t index, LayerTilesetInfo* out);

// The process-wide tile mask every tilemap's words are masked with.
uint32_t Layer_GlobalTileMask();

// Forced draw depth of all layers (layer_force_draw_depth).
bool Layer_IsDrawDepthForced();
float Layer_ForcedDrawDepth();

// What the instance built-ins of layers need of the runner's instances and objects.
class CInstance;
struct LayerInstanceOps {
  bool (*isA)(const CInstance* instance, int32_t objectIndex);  // its object or a descendant
  // Flips the deactivated flag and queues the instance for the next active-list update.
  void (*setDeactivated)(CInstance* instance, bool deactivated);
};
void Layer_SetInstanceOps(const LayerInstanceOps* ops);

void RegisterLayerFunctions();
void RegisterTilemapFunctions();
void RegisterElementFunctions();
// Tests: target room, forced depth and global mask back to their start values.
void LayerBuiltins_ResetForTests();
