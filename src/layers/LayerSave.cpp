/*
 * Turns a layer into a flat run of fields and builds a layer from such a run again. Writing puts
 * the layer's own fields first, then four counted groups: backgrounds, tilemaps, sprites and
 * tiles. Reading happens in two stages: LayerManager_ReadLayerRecord fills a SavedLayer and checks
 * sizes against the bytes left, and LayerManager_ReadLayer then makes the layer and its elements
 * from the pools. The fields carry no tags, so the writer and the record reader must keep the same
 * order and widths.
 */
#include "layers/LayerSave.h"

#include <cstring>
#include <set>

#include "layers/LayerEffects.h"
#include "library/file/SaveRecords.h"
#include "runtime/values/RValue.h"

namespace {

// Element names read from saves live here for the rest of the run: elements never own names.
const char* KeptName(const std::string& name) {
  // Set nodes do not move when others are inserted, so the returned pointers stay valid. Equal
  // names share one string.
  static std::set<std::string> names;
  return names.insert(name).first->c_str();
}

// Allocates with new[] because the layer owns its name and FreeText in Layers.cpp releases it with
// delete[]. The extra byte holds the terminator.
char* OwnedText(const std::string& text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// The script index a slot holds, or -1 for a method, a struct or nothing.
int32_t ScriptIndex(const RValue* v) {
  // Reals are cut toward zero, so 6.0 gives 6 and -0.5 gives 0, in line with how HasScript judges
  // an index. An effect instance is an object and is therefore saved as -1.
  switch (RValue_GetKind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return static_cast<int32_t>(v->m_real);
    case VALUE_INT32: return v->m_i32;
    case VALUE_INT64: return static_cast<int32_t>(v->m_i64);
    case VALUE_REF: return static_cast<int32_t>(v->m_i64 & 0xFFFFFFFF);
    default: return -1;
  }
}

template <class T, class Fn>
void WriteElements(SaveWriter& out, const CLayer* layer, int32_t type, Fn&& write) {
  // Counts in a first pass because the reader needs the number ahead of the elements. Elements of
  // types that have no WriteElements call, such as sequences, are left out of the record.
  int32_t n = 0;
  for (const LayerElement* e = layer->m_pFirstElement; e; e = e->m_pNext) n += e->m_type == type;
  out.S32(n);
  for (const LayerElement* e = layer->m_pFirstElement; e; e = e->m_pNext)
    if (e->m_type == type) write(*static_cast<const T*>(e));
}

void InsertElement(CLayerRoom* room, CLayer* layer, LayerElement* e, bool currentRoom) {
  // The id must be set before insertion, which uses it as the key in the room's element map.
  // Initialising comes last, when the element is already on its layer.
  e->m_id = LayerManager_NextElementId();
  LayerManager_InsertElement(room, layer, e, false);
  if (currentRoom) LayerManager_InitNewElement(room, layer, e);
}

}  // namespace

// A field added, dropped or moved here needs the same change in LayerManager_ReadLayerRecord and
// in the minimum sizes it passes to Count.
void LayerManager_WriteLayer(SaveWriter& out, const CLayer* layer) {
  out.S32(layer->m_id);
  out.Str(layer->m_pName ? layer->m_pName : "");
  out.S32(layer->m_depth);
  out.F32(layer->m_x);
  out.F32(layer->m_y);
  out.F32(layer->m_hspeed);
  out.F32(layer->m_vspeed);
  out.Bool(layer->m_visible);
  out.Bool(layer->m_dynamic);
  out.S32(ScriptIndex(&layer->m_beginScript));
  out.S32(ScriptIndex(&layer->m_endScript));
  out.S32(ScriptIndex(&layer->m_effect));
  out.S32(layer->m_shader);
  WriteElements<LayerBackgroundElement>(out, layer, kLayerElementBackground, [&](const LayerBackgroundElement& e) {
    // An element without data is written with default values, so the group keeps its thirteen
    // fields per entry.
    const LayerBackgroundData d = e.m_pBackground ? *e.m_pBackground : LayerBackgroundData{};
    out.Bool(d.visible);
    out.Bool(d.foreground);
    out.S32(d.sprite);
    out.Bool(d.htiled);
    out.Bool(d.vtiled);
    out.F32(d.xscale);
    out.F32(d.yscale);
    out.Bool(d.stretch);
    out.S32(static_cast<int32_t>(d.blend));
    out.F32(d.alpha);
    out.F32(d.imageIndex);
    out.F32(d.imageSpeed);
    out.S32(d.speedType);
  });
  WriteElements<LayerTilemapElement>(out, layer, kLayerElementTilemap, [&](const LayerTilemapElement& e) {
    out.S32(e.m_tileset);
    out.Str(e.m_name ? e.m_name : "");
    out.F32(e.m_x);
    out.F32(e.m_y);
    // Without usable cells the size is written as 0 by 0, which tells the reader that no cell
    // words follow. A 3 by 2 map writes 3, 2, the frame, six words and then the mask.
    const bool cells = e.m_pCells && e.m_width > 0 && e.m_height > 0;
    out.S32(cells ? e.m_width : 0);
    out.S32(cells ? e.m_height : 0);
    out.F32(e.m_frame);
    if (cells)
      for (size_t i = 0, n = size_t(e.m_width) * size_t(e.m_height); i < n; ++i) out.U32(e.m_pCells[i]);
    out.U32(static_cast<uint32_t>(e.m_mask));
  });
  // The current image index is not among these fields, so a loaded sprite keeps the element's
  // default for it.
  WriteElements<LayerSpriteElement>(out, layer, kLayerElementSprite, [&](const LayerSpriteElement& e) {
    out.S32(e.m_sprite);
    out.F32(e.m_imageSpeed);
    out.S32(e.m_speedType);
    out.F32(e.m_xscale);
    out.F32(e.m_yscale);
    out.F32(e.m_angle);
    out.U32(e.m_blend);
    out.F32(e.m_alpha);
    out.F32(e.m_x);
    out.F32(e.m_y);
  });
  WriteElements<LayerTileElement>(out, layer, kLayerElementTile, [&](const LayerTileElement& e) {
    out.Bool(e.m_visible);
    out.S32(e.m_sprite);
    out.F32(e.m_x);
    out.F32(e.m_y);
    out.S32(e.m_width);
    out.S32(e.m_height);
    out.F32(e.m_xscale);
    out.F32(e.m_yscale);
    out.F32(0);  // tiles have no rotation of their own
    out.U32(e.m_blend);
    out.F32(e.m_alpha);
    out.S32(e.m_left);
    out.S32(e.m_top);
  });
}

// On failure the staged record may be partly filled and should be dropped; no room has been
// touched by then.
bool LayerManager_ReadLayerRecord(SaveReader& in, SavedLayer* s) {
  s->id = in.S32();
  s->name = in.Str();
  s->depth = in.S32();
  s->x = in.F32();
  s->y = in.F32();
  s->hspeed = in.F32();
  s->vspeed = in.F32();
  s->visible = in.Bool();
  s->dynamic = in.Bool();
  s->beginScript = in.S32();
  s->endScript = in.S32();
  s->effect = in.S32();
  s->shader = in.S32();
  // Minimum record sizes bound the counts by the bytes that are left.
  s->backgrounds.resize(size_t(in.Count(13 * 4)));
  // The 13 * 4 above is one 4-byte word for each of the thirteen fields read here, flags included.
  for (LayerBackgroundData& d : s->backgrounds) {
    d.visible = in.Bool();
    d.foreground = in.Bool();
    d.sprite = in.S32();
    d.htiled = in.Bool();
    d.vtiled = in.Bool();
    d.xscale = in.F32();
    d.yscale = in.F32();
    d.stretch = in.Bool();
    d.blend = static_cast<uint32_t>(in.S32());
    d.alpha = in.F32();
    d.imageIndex = in.F32();
    d.imageSpeed = in.F32();
    d.speedType = in.S32();
  }
  // A tilemap takes at least 29 bytes: seven 4-byte fields plus one byte for the shortest name.
  // Its cells are checked separately once the size is known.
  s->tilemaps.resize(size_t(in.Count(1 + 7 * 4)));
  for (SavedTilemap& t : s->tilemaps) {
    t.tileset = in.S32();
    t.name = in.Str();
    t.x = in.F32();
    t.y = in.F32();
    t.width = in.S32();
    t.height = in.S32();
    t.frame = in.F32();
    // The product is formed in 64 bits. Two sides of 0x7FFFFFFF give about 4.6e18, which still
    // fits, where a 32-bit product would overflow.
    const int64_t cells = int64_t(t.width) * t.height;
    // A cell is four bytes, so a 3 by 2 map needs 24 bytes to be left. The test comes before the
    // resize, so a false size cannot cause a huge allocation.
    if (!in.Ok() || t.width < 0 || t.height < 0 || cells > in.Remaining() / 4) {
      // Failing the reader as well as returning false lets a caller that looks at the reader see
      // the refusal too.
      in.Fail();
      return false;
    }
    t.cells.resize(size_t(cells));
    for (uint32_t& c : t.cells) c = in.U32();
    t.mask = in.U32();
  }
  // Ten 4-byte fields make up a sprite.
  s->sprites.resize(size_t(in.Count(10 * 4)));
  for (LayerSpriteElement& e : s->sprites) {
    e.m_sprite = in.S32();
    e.m_imageSpeed = in.F32();
    e.m_speedType = in.S32();
    e.m_xscale = in.F32();
    e.m_yscale = in.F32();
    e.m_angle = in.F32();
    e.m_blend = in.U32();
    e.m_alpha = in.F32();
    e.m_x = in.F32();
    e.m_y = in.F32();
  }
  s->tiles.resize(size_t(in.Count(13 * 4)));
  for (LayerTileElement& e : s->tiles) {
    e.m_visible = in.Bool();
    e.m_sprite = in.S32();
    e.m_x = in.F32();
    e.m_y = in.F32();
    e.m_width = in.S32();
    e.m_height = in.S32();
    e.m_xscale = in.F32();
    e.m_yscale = in.F32();
    // Skips the rotation word that the writer fills with 0; without this read the blend and what
    // follows would be off by four bytes.
    in.F32();
    e.m_blend = in.U32();
    e.m_alpha = in.F32();
    e.m_left = in.S32();
    e.m_top = in.S32();
  }
  return in.Ok();
}

// The layer keeps its saved id, while its elements draw new ones through InsertElement.
CLayer* LayerManager_ReadLayer(CLayerRoom* room, const SavedLayer& s, bool currentRoom) {
  if (!room) return nullptr;
  CLayer* layer = LayerPool_AllocLayer();
  layer->m_id = s.id;
  layer->m_pName = OwnedText(s.name);
  layer->m_depth = s.depth;
  layer->m_x = s.x;
  layer->m_y = s.y;
  layer->m_hspeed = s.hspeed;
  layer->m_vspeed = s.vspeed;
  layer->m_visible = s.visible;
  layer->m_dynamic = s.dynamic;
  RValue v;
  // A saved -1 passes through the setter as the number -1, which HasBeginScript reports as no
  // script.
  RValue_SetReal(&v, s.beginScript);
  layer->SetBeginScript(&v);
  RValue_SetReal(&v, s.endScript);
  layer->SetEndScript(&v);
  v.m_i32 = s.effect;
  v.m_flags = 0;
  v.m_kind = VALUE_INT32;
  Layer_SetEffect(layer, &v);
  layer->m_shader = s.shader;
  // Linking needs the id and depth set above, as it sorts by depth and maps by id. It precedes the
  // elements, which are initialised against a layer already in the room.
  LayerManager_LinkLayer(room, layer);
  for (const LayerBackgroundData& d : s.backgrounds) {
    auto* e = static_cast<LayerBackgroundElement*>(ElementPool_Alloc(kLayerElementBackground));
    // The element owns this copy; ResetElement deletes it when the element returns to the pool.
    e->m_pBackground = new LayerBackgroundData(d);
    InsertElement(room, layer, e, currentRoom);
  }
  for (const SavedTilemap& t : s.tilemaps) {
    auto* e = static_cast<LayerTilemapElement*>(ElementPool_Alloc(kLayerElementTilemap));
    e->m_tileset = t.tileset;
    e->m_name = KeptName(t.name);
    e->m_x = t.x;
    e->m_y = t.y;
    e->m_frame = t.frame;
    // With no cells the element keeps its default size and pointer. Otherwise the array comes from
    // new[], to match the delete[] in ResetElement and LayerTilemap_Resize.
    if (!t.cells.empty()) {
      e->m_pCells = new uint32_t[t.cells.size()];
      std::memcpy(e->m_pCells, t.cells.data(), t.cells.size() * sizeof(uint32_t));
      e->m_width = t.width;
      e->m_height = t.height;
    }
    e->m_mask = static_cast<int32_t>(t.mask);
    InsertElement(room, layer, e, currentRoom);
  }
  // Fields are copied one by one because assigning the whole staged element would also overwrite
  // the id, links and layer of the pooled one.
  for (const LayerSpriteElement& from : s.sprites) {
    auto* e = static_cast<LayerSpriteElement*>(ElementPool_Alloc(kLayerElementSprite));
    e->m_sprite = from.m_sprite;
    e->m_imageSpeed = from.m_imageSpeed;
    e->m_speedType = from.m_speedType;
    e->m_xscale = from.m_xscale;
    e->m_yscale = from.m_yscale;
    e->m_angle = from.m_angle;
    e->m_blend = from.m_blend;
    e->m_alpha = from.m_alpha;
    e->m_x = from.m_x;
    e->m_y = from.m_y;
    InsertElement(room, layer, e, currentRoom);
  }
  for (const LayerTileElement& from : s.tiles) {
    auto* e = static_cast<LayerTileElement*>(ElementPool_Alloc(kLayerElementTile));
    e->m_visible = from.m_visible;
    e->m_sprite = from.m_sprite;
    e->m_x = from.m_x;
    e->m_y = from.m_y;
    e->m_width = from.m_width;
    e->m_height = from.m_height;
    e->m_xscale = from.m_xscale;
    e->m_yscale = from.m_yscale;
    e->m_blend = from.m_blend;
    e->m_alpha = from.m_alpha;
    e->m_left = from.m_left;
    e->m_top = from.m_top;
    InsertElement(room, layer, e, currentRoom);
  }
  return layer;
}
