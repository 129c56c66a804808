/*
 * Keeps the program's table of backgrounds and answers lookups by index and by name.
 * Background_SetTable fills three parallel vectors that the other functions read, and each later
 * call replaces the whole table. The layer code gets tileset sizes through a callback, which works
 * only after Background_InstallTilesetLookup has run.
 */
#include "layers/Background.h"

#include "graphics/texture/TextureDraw.h"
#include "layers/LayerBuiltins.h"

namespace {
std::vector<CBackground*> g_backgrounds;
std::vector<std::string> g_names;
std::vector<bool> g_named;

// Leaves out untouched when the index has no background. The frame table is lent, not copied, so
// it is valid only while the background lives.
bool TilesetInfo(int32_t index, LayerTilesetInfo* out) {
  const CBackground* b = Background_Get(index);
  if (!b) return false;
  out->tileWidth = b->tileWidth;
  out->tileHeight = b->tileHeight;
  out->tileCount = b->tileCount;
  out->hasImage = b->tpe != nullptr;
  out->framesPerTile = b->framesPerTile;
  out->frameTable = b->frameTable ? reinterpret_cast<const int32_t*>(b->frameTable) : nullptr;
  return true;
}
}  // namespace

bool CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                           float angle, uint32_t colour, float alpha) const {
  if (!tpe) return false;
  // Takes the angle in degrees and passes radians: 90 becomes about 1.5708.
  return TPE_DrawPart(tpe, left, top, w, h, x, y, xscale, yscale, angle * 3.1415927f / 180.0f, colour, alpha);
}

uint32_t CBackground::ImageCell(uint32_t index, int32_t frame) const {
  if (!frameTable) return index;
  const int32_t frames = framesPerTile;
  if (frames <= 0 || tileCount <= 0 || index >= uint32_t(tileCount)) return 0;
  // The table holds a run of frames for each tile. The double modulo wraps negative frames too:
  // with 4 frames, tile 2 at frame -1 gives 3, so entry 2 * 4 + 3 = 11.
  return frameTable[size_t(index) * size_t(frames) + size_t(((frame % frames) + frames) % frames)];
}

// Takes ownership of the pointers and deletes the old ones first, so the new table must not reuse
// any of them. Null entries are allowed and keep their index; names are padded or cut to the
// table's length.
void Background_SetTable(std::vector<CBackground*> table, std::vector<std::string> names) {
  Background_FreeAll();
  g_named.assign(table.size(), false);
  for (size_t i = 0; i < table.size(); ++i) g_named[i] = table[i] != nullptr;
  names.resize(table.size());
  g_backgrounds = std::move(table);
  g_names = std::move(names);
}

// The pointer is good until the next Background_SetTable or Background_FreeAll.
CBackground* Background_Get(int32_t index) {
  if (index < 0 || size_t(index) >= g_backgrounds.size()) return nullptr;
  return g_backgrounds[size_t(index)];
}
bool Background_Exists(int32_t index) { return Background_Get(index) != nullptr; }
int32_t Background_Count() { return int32_t(g_backgrounds.size()); }

// Null slots are skipped even if they have a name, and among duplicates the lowest index wins.
int32_t Background_FindByName(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_names.size(); ++i)
    if (g_named[i] && g_names[i] == name) return int32_t(i);
  return -1;
}

const char* Background_GetName(int32_t index) {
  if (!Background_Exists(index)) return "<undefined>";
  return g_names[size_t(index)].c_str();
}

void Background_FreeAll() {
  for (CBackground* b : g_backgrounds) delete b;
  g_backgrounds.clear();
  g_names.clear();
  g_named.clear();
}

void Background_InstallTilesetLookup() { Layer_SetTilesetLookup(TilesetInfo); }
