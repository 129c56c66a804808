#pragma once
// The layer, tilemap and tile element built-ins, and what they need of the tile sets.
#include <cstdint>

// What a tile set tells the tilemap built-ins; the background assets supply it.
struct LayerTilesetInfo {
  int32_t tileWidth = 0, tileHeight = 0, tileCount = 0;
  bool hasImage = true;               // a tile set without a drawable image touches nothing
  int32_t framesPerTile = 1;
  const int32_t* frameTable = nullptr;  // tileCount x framesPerTile shown tiles; null: a tile shows itself
};
// Fills `out` and answers true when `index` names a tile set. Unset: no tile set exists.
using LayerTilesetLookup = bool (*)(int32_t index, LayerTilesetInfo* out);
void Layer_SetTilesetLookup(LayerTilesetLookup lookup);
bool Layer_GetTileset(int32_t index, LayerTilesetInfo* out);

// The process-wide tile mask every tilemap's words are masked with; back to 0x7FFFFFFF
// whenever a room's layers are built.
uint32_t Layer_GlobalTileMask();
void LayerTilemap_ResetGlobalMask();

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
// Self's depth when self is an instance (false otherwise): what scripts' tile drawing draws at.
using LayerSelfDepth = bool (*)(const CInstance* self, float* depth);
void Layer_SetSelfDepthLookup(LayerSelfDepth lookup);
// An image index brought into a sprite's frames (as given without frames); the sprites supply it.
using LayerSpriteFrameWrap = float (*)(int32_t sprite, float index);
void Layer_SetSpriteFrameWrap(LayerSpriteFrameWrap wrap);

// Tilemap hit tests of the collision built-ins: `handle` is the tilemap element id in the target
// room. Without a tile set they report the routine's message and touch nothing. Tiles count by
// their cell rectangles.
bool Tilemap_PointPlace(float x, float y, int32_t handle);
bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, int32_t handle);
bool Tilemap_CollisionEllipse(float x1, float y1, float x2, float y2, int32_t handle);
bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, int32_t handle);
// An instance's bounding box placed where it is asked to be.
bool Tilemap_InstancePlace(float left, float top, float right, float bottom, int32_t handle);

void RegisterLayerFunctions();
void RegisterTilemapFunctions();
void RegisterElementFunctions();
void RegisterTileFunctions();
// Tests: target room, forced depth and global mask back to their start values.
void LayerBuiltins_ResetForTests();
