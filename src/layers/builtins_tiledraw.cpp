// Tiles drawn by scripts (draw_tile, draw_tilemap) and the tile-set queries.
#include <algorithm>
#include <string>
#include <vector>

#include "graphics/vertex/Primitives2D.h"
#include "graphics/texture/TextureTable.h"
#include "layers/Background.h"
#include "layers/LayerArgs.h"
#include "runtime/ArgGet.h"
#include "layers/LayerBuiltins.h"
#include "layers/Layers.h"
#include "layers/TileDraw.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"
#include "script/Console.h"
#include "script/ScriptCall.h"

namespace {

// The low 19 bits of the tile data hold the tile index, so the highest index is 524287.
constexpr uint32_t kIndexBits = 0x7FFFFu;
constexpr uint32_t kMemberFlags = 7;
// Null until Layer_SetSelfDepthLookup is called; ScriptDrawDepth then skips the lookup and uses
// Draw_GetDepth.
LayerSelfDepth g_selfDepth = nullptr;

// Forced depth first, then self's when it is an instance, else the depth being drawn at.
float ScriptDrawDepth(const CInstance* self) {
  float depth = 0;
  // The lookup returns whether it found a depth and writes it through the pointer. A missing self,
  // a missing lookup or a false result all end at Draw_GetDepth.
  if (Layer_IsDrawDepthForced())
    depth = Layer_ForcedDrawDepth();
  else if (!self || !g_selfDepth || !g_selfDepth(self, &depth))
    depth = Draw_GetDepth();
  // The limit applies to all three sources: a depth of -20000 is drawn at -16000.
  return std::clamp(depth, -16000.0f, 16000.0f);
}

void F_DrawTile(RValue& r, CInstance* self, CInstance*, int argc, RValue* a) {
  // Set before any check, and not touched again, so the script gets -1 whether or not the tile is
  // drawn.
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("draw_tile", argc, 5)) return;
  const CBackground* set = Background_Get(ArgGetInt32(a, 0));
  if (!set) {
    OutputConsole_Printf("draw_tile() - couldn't find specified tilemap\n");
    return;
  }
  const uint32_t data = uint32_t(ArgGetInt32(a, 1));
  // Both sides are widened to 64 bits so that a negative count is not turned into a huge unsigned
  // one. With a count of 0 even index 0 is refused.
  if (int64_t(data & kIndexBits) >= int64_t(set->tileCount)) {
    OutputConsole_Printf("draw_tile() - tile index outside tile set count\n");
    return;
  }
  const int32_t frame = ArgGetInt32(a, 2);
  const float x = ArgGetFloat(a, 3), y = ArgGetFloat(a, 4);
  // The whole data word is passed on, not just the masked index, so the bits above the index reach
  // the drawing code.
  Layer_DrawTile(*set, data, frame, x, y, ScriptDrawDepth(self));
}

void F_DrawTilemap(RValue& r, CInstance* self, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("draw_tilemap", argc, 3)) return;
  const LayerTilemapElement* map = LayerArgs_Element<LayerTilemapElement>(a, kLayerElementTilemap);
  if (!map) {
    OutputConsole_Printf("draw_tilemap() - couldn't find specified tilemap\n");
    return;
  }
  // The element exists but has no cells. This goes to ReportRuntimeError, while a tilemap that
  // isn't found only prints to the console.
  if (!map->m_pCells) {
    ReportRuntimeError("draw_tilemap() - tilemap element corrupted");
    return;
  }
  const float x = ArgGetFloat(a, 1), y = ArgGetFloat(a, 2);
  Layer_DrawTilemap(*map, x, y, ScriptDrawDepth(self), nullptr);
}

void F_TilesetGetName(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("tileset_get_name", argc, 1)) return;
  // r already holds the -1 that a wrong argument count returns, so it is released before a string
  // is built in its place.
  RValue_Destroy(&r);
  RValue_ConstructString(&r, Background_GetName(ArgGetInt32(a, 0)));
}

// A member holding an array of reals.
void AddReals(ZQObjectBase* o, const char* name, const std::vector<double>& values) {
  RValue v;
  RValue_SetUndefined(&v);
  LayerArgs_ResultArray(v, values);
  o->AddValue(name, &v, kMemberFlags);
  // Released only after AddValue has read it; the undefined start gives LayerArgs_ResultArray a
  // valid value to replace.
  RValue_Destroy(&v);
}

// Every tile whose animation is more than itself: its leading non-zero frames, by tile number.
void AddFrames(ZQObjectBase* o, const CBackground& b) {
  RValue v;
  RValue_SetUndefined(&v);
  // frames points into the struct held by v, so members must be added before v is destroyed at the
  // end.
  ZQObjectBase* frames = RValue_CreateStruct(&v);
  Struct_InitPlainObject(&v);
  const int32_t perTile = b.framesPerTile;
  // Without a frame table, or with no frames per tile, the loop never runs and "frames" is still
  // added, as an empty struct.
  for (int32_t t = 0; b.frameTable && perTile > 0 && t < b.tileCount; ++t) {
    // Rows lie end to end: with 4 frames per tile, tile 3 starts at entry 12. The product is taken
    // in size_t to avoid overflowing int32_t.
    const uint32_t* row = b.frameTable + size_t(t) * size_t(perTile);
    std::vector<double> shown;
    bool onlyItself = true;
    // Stops at the first zero, so a row of 5, 6, 0, 7 gives 5, 6.
    for (int32_t f = 0; f < perTile && row[f] != 0; ++f) {
      shown.push_back(double(row[f]));
      onlyItself = onlyItself && row[f] == uint32_t(t);
    }
    // For tile 5, a row of 5, 5, 0 is left out because it only shows itself, while 5, 6, 0 is
    // added under the name "5".
    if (!shown.empty() && !onlyItself) AddReals(frames, std::to_string(t).c_str(), shown);
  }
  o->AddValue("frames", &v, kMemberFlags);
  RValue_Destroy(&v);
}

void F_TilesetGetInfo(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  // No default is set here: on a wrong count or an unknown tile set, r stays as the caller passed
  // it.
  if (!LayerArgs_CountIs("tileset_get_info", argc, 1)) return;
  const CBackground* b = Background_Get(ArgGetInt32(a, 0));
  if (!b) return;
  ZQObjectBase* o = RValue_CreateStruct(&r);
  Struct_InitPlainObject(&r);
  o->AddInt("width", b->width, kMemberFlags);
  o->AddInt("height", b->height, kMemberFlags);
  // -1 tells the script that the tile set has no texture entry.
  o->AddInt("texture", b->tpe ? b->tpe->texture : -1, kMemberFlags);
  o->AddInt("tile_width", b->tileWidth, kMemberFlags);
  o->AddInt("tile_height", b->tileHeight, kMemberFlags);
  o->AddInt("tile_horizontal_separator", b->tileHSep, kMemberFlags);
  o->AddInt("tile_vertical_separator", b->tileVSep, kMemberFlags);
  o->AddInt("tile_columns", b->tileColumns, kMemberFlags);
  o->AddInt("tile_count", b->tileCount, kMemberFlags);
  o->AddInt("frame_count", b->framesPerTile, kMemberFlags);
  // frameLength is kept in thousandths of a millisecond: 50000 is reported as 50.
  o->AddReal("frame_length_ms", double(b->frameLength) / 1000.0, kMemberFlags);
  AddFrames(o, *b);
}

// The tile set of argument 0, or null after reporting it.
const CBackground* TextureTileset(const RValue* a) {
  const CBackground* b = Background_Get(ArgGetInt32(a, 0));
  if (!b) ReportRuntimeError("Trying to get texture from non-existing background.");
  return b;
}

void F_TilesetGetTexture(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (!LayerArgs_CountIs("tileset_get_texture", argc, 1)) return;
  const CBackground* b = TextureTileset(a);
  if (!b) return;
  RValue_Destroy(&r);
  // A tile set without a texture entry gives a pointer of value -1, not null. The fields are
  // written by hand, which is why r is destroyed first.
  r.m_ptr = b->tpe ? static_cast<void*>(b->tpe) : reinterpret_cast<void*>(intptr_t(-1));
  r.m_flags = 0;
  r.m_kind = VALUE_PTR;
}

void F_TilesetGetUvs(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  if (!LayerArgs_CountIs("tileset_get_uvs", argc, 1)) return;
  const CBackground* b = TextureTileset(a);
  if (!b) return;
  double uv[8];
  TPE_GetUVs(b->tpe, uv);
  // The script receives all eight values as one flat array, in the order TPE_GetUVs wrote them.
  LayerArgs_ResultArray(r, std::vector<double>(uv, uv + 8));
}

// Each entry gives the script name, the function and its argument count. The name and count are
// repeated in the function's own LayerArgs_CountIs call, so change both together.
const LayerBuiltinEntry kTileBuiltins[] = {
    {"draw_tile", F_DrawTile, 5},
    {"draw_tilemap", F_DrawTilemap, 3},
    {"tileset_get_name", F_TilesetGetName, 1},
    {"tileset_get_info", F_TilesetGetInfo, 1},
    {"tileset_get_texture", F_TilesetGetTexture, 1},
    {"tileset_get_uvs", F_TilesetGetUvs, 1},
};

}  // namespace

// Replaces any earlier lookup; passing null brings back the Draw_GetDepth fallback.
void Layer_SetSelfDepthLookup(LayerSelfDepth lookup) { g_selfDepth = lookup; }

void RegisterTileFunctions() { LayerArgs_Register(kTileBuiltins); }
