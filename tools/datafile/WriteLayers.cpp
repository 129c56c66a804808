// A room's layer list: each layer record with its effect parameters and its type data.
#include <algorithm>
#include <unordered_set>

#include "datafile/Format.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"

namespace DataFile {

namespace {

void WriteBool(CChunk& c, bool v) { c.U32(v ? 1 : 0); }

// "count, count offsets", the records right after; an empty list is offset 0 at `at`.
template <typename T, typename F>
void WriteAssetList(CChunk& c, size_t at, const std::vector<T>& items, F&& entry) {
  // Leaves the word at `at` untouched, so the caller must already have zeroed it.
  if (items.empty()) return;
  c.PatchOffset(at, c.Size());
  c.U32(uint32_t(items.size()));
  const size_t table = c.Table(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    c.PatchOffset(table + 4 * i, c.Size());
    entry(items[i]);
  }
}

// The words that sprite, sequence and particle system records share.
template <class Def>
void WritePlacement(CChunk& c, const Def& a) {
  // Works on both definition types because their fields have the same names. Callers append what
  // is specific to their kind.
  c.StringRef(a.name);
  c.I32(a.index);
  c.I32(a.x);
  c.I32(a.y);
  c.F32(a.xscale);
  c.F32(a.yscale);
  c.U32(a.colour);
}

// Sprites and sequences share this whole record; particle systems add just a rotation to the
// placement.
void WriteAsset(CChunk& c, const LayerAssetDef& a) {
  WritePlacement(c, a);
  c.F32(a.speed);
  c.I32(a.speedType);
  c.F32(a.frame);
  c.F32(a.rotation);
}

// Writes the common header, the effect parameters and then the data for the layer's type. The id
// comes in separately because l.id may be 0, and room serves the error messages alone.
void WriteLayer(CChunk& c, const LayerDef& l, int32_t id, const RoomDef& room, const std::vector<uint32_t>& ids) {
  if (l.name.empty()) c.U32(0);
  else c.StringRef(l.name);
  c.I32(id);
  c.I32(l.type);
  c.I32(l.depth);
  c.F32(l.x);
  c.F32(l.y);
  c.F32(l.hspeed);
  c.F32(l.vspeed);
  WriteBool(c, l.visible);
  WriteBool(c, l.effectEnabled);
  if (l.effectType.empty()) c.U32(0);
  else c.StringRef(l.effectType);
  // Parameters are stored inline with no offset table, so the type data begins wherever the last
  // parameter ends.
  c.I32(int32_t(l.params.size()));
  for (const LayerEffectParamDef& p : l.params) {
    c.I32(p.kind);
    c.StringRef(p.name);
    c.StringRef(p.value);
  }
  switch (l.type) {
    case Layer::kTypeBackground:
      WriteBool(c, l.bgVisible);
      WriteBool(c, l.bgForeground);
      c.I32(l.bgSprite);
      WriteBool(c, l.htiled);
      WriteBool(c, l.vtiled);
      WriteBool(c, l.stretch);
      c.U32(l.bgColour);
      c.F32(l.bgImageIndex);
      c.F32(l.bgImageSpeed);
      c.I32(l.bgSpeedType);
      break;
    case Layer::kTypeInstances:
      c.I32(int32_t(l.instances.size()));
      // The layer holds indices into ids, while the file stores the ids themselves. With ids
      // 100001 and 100005, index 1 writes 100005.
      for (int32_t k : l.instances) {
        if (k < 0 || size_t(k) >= ids.size())
          throw CWriteError("room \"" + room.name + "\": layer \"" + l.name + "\" names instance " + std::to_string(k) +
                            " of " + std::to_string(ids.size()));
        c.U32(ids[size_t(k)]);
      }
      break;
    case Layer::kTypeAssets: {
      // Reserves four zeroed offset words, for tiles, sprites, sequences and particles in that
      // order. Each list patches its own word, and an empty one leaves it zero.
      const size_t lists = c.Size();
      c.Zeros(4 * 4);
      WriteAssetList(c, lists, l.tiles, [&](const LayerTileDef& t) {
        // The two closing zeros are fixed words that hold their place between the height and the
        // scale.
        for (int32_t w : {t.x, t.y, t.sprite, t.left, t.top, t.width, t.height, 0, 0}) c.I32(w);
        c.F32(t.xscale);
        c.F32(t.yscale);
        c.U32(t.colour);
      });
      WriteAssetList(c, lists + 4, l.sprites, [&](const LayerAssetDef& a) { WriteAsset(c, a); });
      WriteAssetList(c, lists + 8, l.sequences, [&](const LayerAssetDef& a) { WriteAsset(c, a); });
      WriteAssetList(c, lists + 12, l.particles, [&](const LayerParticleDef& p) {
        WritePlacement(c, p);
        c.F32(p.rotation);
      });
      break;
    }
    case Layer::kTypeTilemap:
      // The signs are checked first, since a negative size would wrap to a huge size_t. A 20 x 15
      // map needs exactly 300 cells.
      if (l.tilemapWidth < 0 || l.tilemapHeight < 0 ||
          l.cells.size() != size_t(l.tilemapWidth) * size_t(l.tilemapHeight))
        throw CWriteError("room \"" + room.name + "\": tilemap layer \"" + l.name + "\" needs width x height cells");
      c.I32(l.tileset);
      c.I32(l.tilemapWidth);
      c.I32(l.tilemapHeight);
      for (uint32_t cell : l.cells) c.U32(cell);
      break;
    // Other layer types consist of the header and parameters alone.
    default:
      break;
  }
}

}  // namespace

// Runs over the layers twice: first to collect the explicit ids, then to write. Returns where the
// list starts in the chunk, so the caller can point to it.
size_t DataFile_WriteRoomLayers(CChunk& c, const RoomDef& room, const std::vector<uint32_t>& ids) {
  std::unordered_set<int32_t> used;
  int32_t highest = 0;
  for (const LayerDef& l : room.layers) {
    // Id 0 means that none was chosen, so it may occur many times.
    if (l.id == 0) continue;
    if (!used.insert(l.id).second)
      throw CWriteError("room \"" + room.name + "\": layer id " + std::to_string(l.id) + " is used twice");
    highest = std::max(highest, l.id);
  }
  const size_t list = c.Size();
  c.U32(uint32_t(room.layers.size()));
  const size_t table = c.Table(room.layers.size());
  for (size_t k = 0; k < room.layers.size(); ++k) {
    c.PatchOffset(table + 4 * k, c.Size());
    const LayerDef& l = room.layers[k];
    // New ids count up from the highest explicit one, so they can't collide with it or with those
    // below: ids 0, 7, 0 come out as 8, 7, 9.
    WriteLayer(c, l, l.id != 0 ? l.id : ++highest, room, ids);
  }
  return list;
}

}  // namespace DataFile
