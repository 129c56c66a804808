// Tilemap element built-ins and the tile data word: index in the low 19 bits, mirror, flip and
// rotate in bits 28 to 30.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

#include "layers/LayerArgs.h"
#include "layers/LayerBuiltins.h"
#include "layers/Layers.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/Console.h"

namespace {

// The low 19 bits hold indices up to 524287. kKeepBits is the exact complement, so it preserves
// bits 19 to 27 and 31 as well as the three transform bits.
constexpr uint32_t kIndexBits = 0x7FFFFu;
constexpr uint32_t kKeepBits = 0xFFF80000u;
// 2^28 cells of 4 bytes each come to 1 GiB.
constexpr int64_t kMaxCells = int64_t(1) << 28;

// Null until a lookup is installed; until then Layer_GetTileset fails for each index.
LayerTilesetLookup g_tilesetLookup = nullptr;
// The default covers all 19 index bits, so it changes no index. LayerTilemap_ResetGlobalMask must
// restore the same value.
uint32_t g_globalTileMask = 0x7FFFFFFFu;

// Callers have to test for null, which also covers an id belonging to another kind of element.
LayerTilemapElement* FindTilemap(const RValue* a) {
  return LayerArgs_Element<LayerTilemapElement>(a, kLayerElementTilemap);
}

// The index a cell really shows, after the map's own mask and the global one. With a map mask of
// 0xFFFFFFFE, data 0x10000003 gives 2: the mirror bit falls outside the index and bit 0 is masked
// off.
uint32_t EffectiveIndex(const LayerTilemapElement* t, uint32_t data) {
  return data & uint32_t(t->m_mask) & g_globalTileMask & kIndexBits;
}

// ---------------------------------------------------------------- Creation, lookup and destruction.

void F_LayerTilemapCreate(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  // The failure value is stored first, so each early return below hands back a handle of -1.
  RValue_ResultRef(r, kRefBackground, -1);
  if (!LayerArgs_CountIs("layer_tilemap_create", argc, 6)) return;
  CLayerRoom* room = Layer_GetTargetRoom();
  CLayer* layer = LayerArgs_Layer(room, a, 0);
  if (!layer) {
    ReportRuntimeError("layer_tilemap_create() - could not find specified layer in current room\n");
    return;
  }
  // The arguments are read before an element is taken from the pool, so only the failed cell
  // allocation has to give one back.
  const int32_t tileset = ArgGetInt32(a, 3);
  const float x = ArgGetFloat(a, 1), y = ArgGetFloat(a, 2);
  const int32_t width = ArgGetInt32(a, 4), height = ArgGetInt32(a, 5);
  auto* t = static_cast<LayerTilemapElement*>(ElementPool_Alloc(kLayerElementTilemap));
  t->m_tileset = tileset;
  t->m_x = x;
  t->m_y = y;
  // A side below 1 makes a 0 by 0 grid, so a hostile size never reaches the allocator.
  if (width > 0 && height > 0) {
    // The product is formed in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass the
    // limit. Both an oversized product and a failed allocation leave m_pCells null, which relies
    // on the pool handing out elements with no cells. The trailing parentheses zero the array, so
    // each cell starts as the empty tile.
    if (int64_t(width) * height <= kMaxCells)
      t->m_pCells = new (std::nothrow) uint32_t[size_t(width) * size_t(height)]();
    if (!t->m_pCells) {
      // The element is not on a layer yet, so returning it to the pool is all the undoing needed.
      ElementPool_Free(t);
      ReportRuntimeError("layer_tilemap_create() - a tilemap of %d by %d cells is too large", width, height);
      return;
    }
    // The sizes are stored only once the cells exist, because the bounds checks in the cell
    // built-ins trust them to match the array.
    t->m_width = width;
    t->m_height = height;
  }
  LayerArgs_Place(room, layer, t);
  RValue_ResultRef(r, kRefBackground, t->m_id);
}

void F_LayerTilemapDestroy(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  // The result is -1 whether or not an element was destroyed.
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("layer_tilemap_destroy", argc, 1)) return;
  LayerArgs_DestroyElement(ArgGetInt32(a, 0));
}

void F_LayerTilemapExists(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  // A layer that cannot be found is logged, while a layer that merely lacks the tilemap gives a
  // silent 0.
  RValue_ResultReal(r, 0);
  if (!LayerArgs_CountIs("layer_tilemap_exists", argc, 2)) return;
  CLayer* layer = LayerArgs_Layer(Layer_GetTargetRoom(), a, 0);
  if (!layer) {
    OutputConsole_Printf("layer_tilemap_exists() - specified tilemap not found\n");
    return;
  }
  if (LayerArgs_LayerHolds(layer, ArgGetInt32(a, 1), kLayerElementTilemap)) RValue_ResultReal(r, 1);
}

void F_LayerTilemapGetId(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultRef(r, kRefBackground, -1);
  if (!LayerArgs_CountIs("layer_tilemap_get_id", argc, 1)) return;
  CLayer* layer = LayerArgs_Layer(Layer_GetTargetRoom(), a, 0);
  if (!layer) {
    OutputConsole_Printf("layer_tilemap_get_id() - specified tilemap not found\n");
    return;
  }
  // The walk runs from the tail towards the head, so on a layer with several tilemaps the one
  // nearest the end of the list is returned.
  for (LayerElement* e = layer->m_pLastElement; e; e = e->m_pPrev)
    if (e->m_type == kLayerElementTilemap) return RValue_ResultRef(r, kRefBackground, e->m_id);
}

// ---------------------------------------------------------------- Field getters and setters: silent when the element is missing.

enum class Field { Tileset, X, Y, Width, Height };

// One setter body serves five built-ins. The order of Field indexes the name tables here and in
// the getter, and also the getter's values array, so they must be changed together.
template <Field F>
void F_TilemapSetField(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  static constexpr const char* kNames[] = {"tilemap_tileset", "tilemap_x", "tilemap_y", "tilemap_set_width",
                                           "tilemap_set_height"};
  // Setters return -1 on success as well; a script cannot tell from the result whether the element
  // was found.
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs(kNames[int(F)], argc, 2)) return;
  LayerTilemapElement* t = FindTilemap(a);
  if (!t) return;
  if constexpr (F == Field::Tileset) t->m_tileset = ArgGetInt32(a, 1);
  if constexpr (F == Field::X) t->m_x = ArgGetFloat(a, 1);
  if constexpr (F == Field::Y) t->m_y = ArgGetFloat(a, 1);
  if constexpr (F == Field::Width || F == Field::Height) {
    // The side not being set keeps its present size. For the limit a side below 1 counts as 1, so
    // -5 by 10 is measured as 10 cells, and a huge width is refused even while the height is 0.
    const int32_t w = F == Field::Width ? ArgGetInt32(a, 1) : t->m_width;
    const int32_t h = F == Field::Height ? ArgGetInt32(a, 1) : t->m_height;
    // A hostile size must not take the runner down with a failed allocation.
    if (int64_t(w > 1 ? w : 1) * int64_t(h > 1 ? h : 1) > kMaxCells) {
      ReportRuntimeError("%s() - a tilemap of %d by %d cells is too large", kNames[int(F)], w, h);
      return;
    }
    LayerTilemap_Resize(t, w, h);
  }
}

template <Field F>
void F_TilemapGetField(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  static constexpr const char* kNames[] = {"tilemap_get_tileset", "tilemap_get_x", "tilemap_get_y",
                                           "tilemap_get_width", "tilemap_get_height"};
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs(kNames[int(F)], argc, 1)) return;
  LayerTilemapElement* t = FindTilemap(a);
  if (!t) return;
  // All five values are gathered and one is picked by the Field order. Since -1 also stands for a
  // missing element, a map placed at x -1 reads the same as no map.
  const double values[] = {double(t->m_tileset), t->m_x, t->m_y, double(t->m_width), double(t->m_height)};
  RValue_ResultReal(r, values[int(F)]);
}

template <bool Width>
void F_TilemapGetTileSize(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  const char* name = Width ? "tilemap_get_tile_width" : "tilemap_get_tile_height";
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs(name, argc, 1)) return;
  LayerTilemapElement* t = FindTilemap(a);
  if (!t) return;
  LayerTilesetInfo set;
  // Tile sizes belong to the set, not to the map, so a map whose tileset index finds no set is a
  // runtime error here, while a missing element stays silent.
  if (!Layer_GetTileset(t->m_tileset, &set)) {
    ReportRuntimeError("%s() - could not find tileset for this map", name);
    return;
  }
  RValue_ResultReal(r, Width ? set.tileWidth : set.tileHeight);
}

void F_TilemapGetFrame(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("tilemap_get_frame", argc, 1)) return;
  if (LayerTilemapElement* t = FindTilemap(a)) return RValue_ResultReal(r, t->m_frame);
  OutputConsole_Printf("tilemap_get_frame() - couldn't find specified tilemap\n");
}

void F_TilemapSetMask(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("tilemap_set_mask", argc, 2)) return;
  if (LayerTilemapElement* t = FindTilemap(a)) {
    // The bits are kept in a signed field: 0xFFFFFFFE is stored as -2, and tilemap_get_mask
    // converts back to unsigned to return 4294967294.
    t->m_mask = int32_t(ArgGetUint32(a, 1));
    return;
  }
  OutputConsole_Printf("tilemap_set_mask() - couldn't find specified tilemap\n");
}

void F_TilemapGetMask(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("tilemap_get_mask", argc, 1)) return;
  if (LayerTilemapElement* t = FindTilemap(a)) return RValue_ResultReal(r, double(uint32_t(t->m_mask)));
  OutputConsole_Printf("tilemap_get_mask() - couldn't find specified tilemap\n");
}

void F_TilemapSetGlobalMask(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("tilemap_set_global_mask", argc, 1)) return;
  // This affects the index checks of each tilemap at once, because EffectiveIndex combines it with
  // the map's own mask.
  g_globalTileMask = ArgGetUint32(a, 0);
}

void F_TilemapGetGlobalMask(RValue& r, CInstance*, CInstance*, int, RValue*) {
  // Returned as unsigned, so a mask with bit 31 set still reads as a positive number.
  RValue_ResultReal(r, double(g_globalTileMask));
}

// ---------------------------------------------------------------- Cells.

void F_TilemapGet(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("tilemap_get", argc, 3)) return;
  LayerTilemapElement* t = FindTilemap(a);
  if (!t) {
    OutputConsole_Printf("tilemap_get() - couldn't find specified tilemap\n");
    return;
  }
  // A 0 by 0 map has no cell array, and reading from it is reported as a runtime error, whereas
  // tilemap_set only logs that case.
  if (!t->m_pCells) {
    ReportRuntimeError("tilemap_get() - tilemap element corrupted");
    return;
  }
  const int32_t cx = ArgGetInt32(a, 1), cy = ArgGetInt32(a, 2);
  // A position outside the grid is not an error; the script gets -1 without any message.
  if (cx < 0 || cx >= t->m_width || cy < 0 || cy >= t->m_height) return;
  // Cells lie row by row: in a map 2 cells wide, cell (1, 1) is entry 3. The word is returned
  // unsigned, so stored data never collides with the -1 of a failed call.
  RValue_ResultReal(r, double(t->m_pCells[size_t(cx) + size_t(cy) * size_t(t->m_width)]));
}

void F_TilemapSet(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultBool(r, false);
  if (argc != 4) {
    ReportRuntimeError("tilemap_set() - wrong number of arguments\n");
    return;
  }
  LayerTilemapElement* t = FindTilemap(a);
  if (!t) {
    OutputConsole_Printf("tilemap_set() - couldn't find specified tilemap\n");
    return;
  }
  if (!t->m_pCells) {
    OutputConsole_Printf("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    return;
  }
  const int32_t cx = ArgGetInt32(a, 2), cy = ArgGetInt32(a, 3);
  if (cx < 0 || cx >= t->m_width || cy < 0 || cy >= t->m_height) return;
  LayerTilesetInfo set;
  // A map without a usable tileset still accepts data; the index is then not checked at all.
  const bool hasSet = Layer_GetTileset(t->m_tileset, &set);
  const uint32_t data = uint32_t(ArgGetInt32(a, 1));
  // The masked index is what gets tested. In a set of three tiles index 3 is refused, yet a map
  // mask of 0xFFFFFFFE turns it into 2 and lets it through.
  if (hasSet && int64_t(EffectiveIndex(t, data)) >= int64_t(set.tileCount)) {
    OutputConsole_Printf("tilemap_set() - tile index outside tile set size\n");
    return;
  }
  // The unmasked word is stored, so a later change of mask can bring hidden bits back.
  t->m_pCells[size_t(cx) + size_t(cy) * size_t(t->m_width)] = data;
  RValue_ResultBool(r, true);
}

void F_TilemapClear(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("tilemap_clear", argc, 2)) return;
  LayerTilemapElement* t = FindTilemap(a);
  if (!t) return;
  if (!t->m_pCells) {
    ReportRuntimeError("tilemap_clear() - tilemap element corrupted");
    return;
  }
  // The same word goes into each cell without a check against the tile set. The result stays -1 on
  // success too.
  const uint32_t data = uint32_t(ArgGetInt32(a, 1));
  std::fill_n(t->m_pCells, size_t(t->m_width) * size_t(t->m_height), data);
}

// The cell under a room position; the built-ins differ only in what they do with it.
enum class AtPixel { Get, Set, CellX, CellY };

// Four built-ins share the steps from room position to cell. The order of AtPixel indexes kNames,
// and K also decides the argument count, the failure value and whether error texts end in a
// newline.
template <AtPixel K>
void F_TilemapAtPixel(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  static constexpr const char* kNames[] = {"tilemap_get_at_pixel", "tilemap_set_at_pixel",
                                           "tilemap_get_cell_x_at_pixel", "tilemap_get_cell_y_at_pixel"};
  const char* name = kNames[int(K)];
  const char* tail = K == AtPixel::Set ? "\n" : "";
  if (K == AtPixel::Set)
    RValue_ResultBool(r, false);
  else
    RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs(name, argc, K == AtPixel::Set ? 4 : 3)) return;
  LayerTilemapElement* t = FindTilemap(a);
  if (!t) {
    OutputConsole_Printf("%s() - couldn't find specified tilemap\n", name);
    return;
  }
  if (!t->m_pCells) {
    ReportRuntimeError("%s() - tilemap element corrupted%s", name, tail);
    return;
  }
  LayerTilesetInfo set;
  // Sizes of zero or less are turned away here because the cell calculation below divides by them.
  if (!Layer_GetTileset(t->m_tileset, &set) || set.tileWidth <= 0 || set.tileHeight <= 0) {
    ReportRuntimeError("%s() - could not find tileset for this map%s", name, tail);
    return;
  }
  // When setting, the tile data sits at argument 1 and pushes the position to 2 and 3; the other
  // three have the position at 1 and 2.
  const int xi = K == AtPixel::Set ? 2 : 1;
  // The map's origin in the room is its own offset plus that of its layer; an element without a
  // layer uses its own offset alone.
  const float ox = t->m_x + (t->m_pLayer ? t->m_pLayer->m_x : 0.0f);
  const float oy = t->m_y + (t->m_pLayer ? t->m_pLayer->m_y : 0.0f);
  // The multiplication is done in 64 bits before the conversion to float, so large maps do not
  // overflow an int.
  const float w = float(int64_t(set.tileWidth) * t->m_width), h = float(int64_t(set.tileHeight) * t->m_height);
  const float dx = ArgGetFloat(a, xi) - ox, dy = ArgGetFloat(a, xi + 1) - oy;
  // Written as a negated test so that NaN, which fails every comparison, also returns here instead
  // of reaching the integer conversion.
  if (!(dx >= 0 && dx < w && dy >= 0 && dy < h)) return;
  // With tiles 4 pixels wide, an offset of 9.5 gives 0.25 * 9.5 = 2.375 and so column 2.
  int32_t cx = int32_t(std::floor((1.0f / float(set.tileWidth)) * dx));
  int32_t cy = int32_t(std::floor((1.0f / float(set.tileHeight)) * dy));
  if (K == AtPixel::CellX) return RValue_ResultReal(r, cx);
  if (K == AtPixel::CellY) return RValue_ResultReal(r, cy);
  // Multiplying by a rounded reciprocal can lift a position just inside the far edge to the next
  // whole number; the clamp keeps the array index within the grid.
  cx = cx < 0 ? 0 : (cx >= t->m_width ? t->m_width - 1 : cx);
  cy = cy < 0 ? 0 : (cy >= t->m_height ? t->m_height - 1 : cy);
  uint32_t& cell = t->m_pCells[size_t(cx) + size_t(cy) * size_t(t->m_width)];
  if (K == AtPixel::Get) return RValue_ResultReal(r, double(cell));
  const uint32_t data = uint32_t(ArgGetInt32(a, 1));
  // A tileset is required by this point, so the index is always checked here, unlike in
  // tilemap_set.
  if (int64_t(EffectiveIndex(t, data)) >= int64_t(set.tileCount)) {
    OutputConsole_Printf("tilemap_set_at_pixel() - tile index outside tile set count\n");
    return;
  }
  cell = data;
  RValue_ResultBool(r, true);
}

// ---------------------------------------------------------------- The tile data word.

double Signed(uint32_t word) { return double(int32_t(word)); }

// Clears the index but keeps the rest of the word: 0x10000002 becomes 0x10000000, an empty tile
// that is still mirrored. Signed makes a word with bit 31 set come back negative.
void F_TileSetEmpty(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("tile_set_empty", argc, 1)) return;
  RValue_ResultReal(r, Signed(uint32_t(ArgGetInt32(a, 0)) & kKeepBits));
}

void F_TileSetIndex(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs("tile_set_index", argc, 2)) return;
  const uint32_t data = uint32_t(ArgGetInt32(a, 0));
  // The old index is cleared before the new one is merged in: 0x10000002 with index 1 gives
  // 0x10000001.
  RValue_ResultReal(r, Signed((data & kKeepBits) | uint32_t(ArgGetInt32(a, 1))));
}

template <int Bit>
void F_TileSetBit(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  static constexpr const char* kName = Bit == 28 ? "tile_set_mirror" : Bit == 29 ? "tile_set_flip" : "tile_set_rotate";
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs(kName, argc, 2)) return;
  const float on = ArgGetFloat(a, 1);
  uint32_t data = uint32_t(ArgGetInt32(a, 0));
  // The switch is on only above 0.5; exactly 0.5 clears the bit. Turning bit 30 on for tile 2
  // gives 0x40000002, or 1073741826.
  data = on > 0.5f ? data | (1u << Bit) : data & ~(1u << Bit);
  RValue_ResultReal(r, Signed(data));
}

// Bit -1 is the empty test, 0 the index.
template <int Bit>
void F_TileGet(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  static constexpr const char* kName = Bit == -1  ? "tilemap_tile_get_empty"
                                       : Bit == 0 ? "tilemap_tile_get_index"
                                       : Bit == 28 ? "tilemap_tile_get_mirror"
                                       : Bit == 29 ? "tilemap_tile_get_flip"
                                                   : "tilemap_tile_get_rotate";
  RValue_ResultReal(r, -1);
  if (!LayerArgs_CountIs(kName, argc, 1)) return;
  const uint32_t data = uint32_t(ArgGetInt32(a, 0));
  // The choice has to be made at compile time, because a shift by -1 must not be instantiated. A
  // word counts as empty when its index is 0, whatever its transform bits, and no masks are
  // applied here.
  if constexpr (Bit == -1) RValue_ResultReal(r, (data & kIndexBits) == 0 ? 1 : 0);
  else if constexpr (Bit == 0) RValue_ResultReal(r, data & kIndexBits);
  else RValue_ResultReal(r, (data >> Bit) & 1u);
}

// Each count repeats the one its function checks through LayerArgs_CountIs or by hand, so a
// changed signature has to be updated in both places.
const LayerBuiltinEntry kTilemapBuiltins[] = {
    {"layer_tilemap_create", F_LayerTilemapCreate, 6},
    {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1},
    {"layer_tilemap_exists", F_LayerTilemapExists, 2},
    {"layer_tilemap_get_id", F_LayerTilemapGetId, 1},
    {"tilemap_tileset", F_TilemapSetField<Field::Tileset>, 2},
    {"tilemap_x", F_TilemapSetField<Field::X>, 2},
    {"tilemap_y", F_TilemapSetField<Field::Y>, 2},
    {"tilemap_set_width", F_TilemapSetField<Field::Width>, 2},
    {"tilemap_set_height", F_TilemapSetField<Field::Height>, 2},
    {"tilemap_get_tileset", F_TilemapGetField<Field::Tileset>, 1},
    {"tilemap_get_width", F_TilemapGetField<Field::Width>, 1},
    {"tilemap_get_height", F_TilemapGetField<Field::Height>, 1},
    {"tilemap_get_x", F_TilemapGetField<Field::X>, 1},
    {"tilemap_get_y", F_TilemapGetField<Field::Y>, 1},
    {"tilemap_get_tile_width", F_TilemapGetTileSize<true>, 1},
    {"tilemap_get_tile_height", F_TilemapGetTileSize<false>, 1},
    {"tilemap_get_frame", F_TilemapGetFrame, 1},
    {"tilemap_set_mask", F_TilemapSetMask, 2},
    {"tilemap_get_mask", F_TilemapGetMask, 1},
    {"tilemap_set_global_mask", F_TilemapSetGlobalMask, 1},
    {"tilemap_get_global_mask", F_TilemapGetGlobalMask, 0},
    {"tilemap_get", F_TilemapGet, 3},
    {"tilemap_set", F_TilemapSet, 4},
    {"tilemap_get_at_pixel", F_TilemapAtPixel<AtPixel::Get>, 3},
    {"tilemap_set_at_pixel", F_TilemapAtPixel<AtPixel::Set>, 4},
    {"tilemap_get_cell_x_at_pixel", F_TilemapAtPixel<AtPixel::CellX>, 3},
    {"tilemap_get_cell_y_at_pixel", F_TilemapAtPixel<AtPixel::CellY>, 3},
    {"tilemap_clear", F_TilemapClear, 2},
    {"tile_set_empty", F_TileSetEmpty, 1},
    {"tile_set_index", F_TileSetIndex, 2},
    {"tile_set_mirror", F_TileSetBit<28>, 2},
    {"tile_set_flip", F_TileSetBit<29>, 2},
    {"tile_set_rotate", F_TileSetBit<30>, 2},
    {"tile_get_empty", F_TileGet<-1>, 1},
    {"tile_get_index", F_TileGet<0>, 1},
    {"tile_get_mirror", F_TileGet<28>, 1},
    {"tile_get_flip", F_TileGet<29>, 1},
    {"tile_get_rotate", F_TileGet<30>, 1},
};

}  // namespace

void Layer_SetTilesetLookup(LayerTilesetLookup lookup) { g_tilesetLookup = lookup; }
// With no lookup installed the answer is the same as for an unknown set, so callers need only one
// failure path. They may use out only after true.
bool Layer_GetTileset(int32_t index, LayerTilesetInfo* out) { return g_tilesetLookup && g_tilesetLookup(index, out); }
uint32_t Layer_GlobalTileMask() { return g_globalTileMask; }
void LayerTilemap_ResetGlobalMask() { g_globalTileMask = 0x7FFFFFFFu; }

void RegisterTilemapFunctions() {
  LayerArgs_Register(kTilemapBuiltins);
}
