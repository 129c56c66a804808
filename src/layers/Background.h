#pragma once
// Background resources: images that, in data of the version-2 rules, describe tile sets
// (tile size, separators, columns, animation frames per tile). The table is filled from the
// game data's BGND chunk and lives until Background_FreeAll. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

struct TPE;

struct CBackground {
  int32_t width = 0, height = 0;  // the page entry's uncropped size
  bool transparent = false, smooth = false, preload = false;
  TPE* tpe = nullptr;  // inside the game data
  int32_t tileWidth = 0, tileHeight = 0, tileHSep = 0, tileVSep = 0, tileColumns = 0, framesPerTile = 0,
          tileCount = 0, extra = -1;
  int64_t frameLength = 0;              // microseconds
  const uint32_t* frameTable = nullptr;  // tileCount x framesPerTile image cells, in the game data

  // Draws a rectangle of the image (angle in degrees); false without an image.
  bool DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale, float angle,
                uint32_t colour, float alpha) const;
  // The image cell of tile `index` at animation frame `frame` (wrapped into the frames); 0 draws nothing.
  uint32_t ImageCell(uint32_t index, int32_t frame) const;
};

// Takes ownership; slots may be null. Replaces the whole table.
void Background_SetTable(std::vector<CBackground*> table, std::vector<std::string> names);
CBackground* Background_Get(int32_t index);
bool Background_Exists(int32_t index);
int32_t Background_Count();
int32_t Background_FindByName(const char* name);
const char* Background_GetName(int32_t index);  // "<undefined>" for a missing one
void Background_FreeAll();
// Points the tilemap built-ins' tile-set queries at this table.
void Background_InstallTilesetLookup();
