// Building a room asset's layers and elements from the room data's layer list. Names and
// tilemap cells point into the loaded data; everything read is checked against its size.
#include <cstdlib>
#include <cstring>

#include "datafile/Format.h"
#include "layers/Layers.h"
#include "runtime/values/ValueGet.h"

using namespace DataFile;

namespace {

// Bounds-checked view of the game data, which it neither owns nor copies, so the buffer must
// outlive it. The value readers answer zero for a position that does not fit. A caller that has to
// tell bad data from a real zero calls Fits first, as the record readers below do.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  // Subtracting from the size instead of adding to the position keeps a huge length from wrapping
  // round. With 100 bytes of data, 4 bytes fit at 96 but not at 97.
  bool Fits(size_t at, uint64_t bytes) const { return at <= m_size && bytes <= m_size - at; }
  uint32_t U32(size_t at) const {
    uint32_t v = 0;
    // memcpy lets a word sit at an unaligned position; the bytes are taken in the machine's own
    // order.
    if (Fits(at, 4)) std::memcpy(&v, m_data + at, 4);
    return v;
  }
  int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  float F32(size_t at) const {
    float f = 0;
    if (Fits(at, 4)) std::memcpy(&f, m_data + at, 4);
    return f;
  }
  bool Bool(size_t at) const { return U32(at) != 0; }
  // The NUL-terminated text at `offset`; null for 0 or text that runs off the data.
  const char* Text(uint32_t offset) const {
    if (offset == 0 || offset >= m_size) return nullptr;
    // The search stops at the end of the data, so a returned text can go to strlen or strstr
    // without running past the buffer.
    const void* nul = std::memchr(m_data + offset, 0, m_size - offset);
    return nul ? reinterpret_cast<const char*>(m_data + offset) : nullptr;
  }
  // Does no check of its own; the range has to be tested with Fits before the pointer is read
  // through.
  const uint8_t* At(size_t at) const { return m_data + at; }

 private:
  const uint8_t* m_data;
  size_t m_size;
};

// Null becomes an empty string, so the result is never null. The copy comes from new[] and must be
// released with delete[].
char* CopyText(const char* text) {
  if (!text) text = "";
  const size_t n = std::strlen(text) + 1;
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

// The top byte is the alpha and the low three bytes are the blend colour: 0x80112233 gives blend
// 0x112233 and alpha 128/255, about 0.502.
void SplitColour(uint32_t word, uint32_t& blend, float& alpha) {
  blend = word & 0xFFFFFF;
  alpha = static_cast<float>(word >> 24) / 255.0f;
}

// True for a parameter without readable text or whose text contains an image file extension in
// lower case. Both passes of ReadEffect use this same test, so a texture parameter neither adds to
// the count nor starts an entry.
bool SkippedParam(const Reader& r, size_t at) {
  const uint32_t value = r.U32(at + Layer::kParamOffValue);
  if (value == 0) return true;
  const char* text = r.Text(value);
  return !text || std::strstr(text, ".png") || std::strstr(text, ".jpg");
}

// Appends one record's value to an entry. The entry's type, fixed by its first record, decides
// between an array of text pointers and an array of floats, while this record's own kind decides
// how the text is parsed. A colour adds four floats, other kinds one.
void AppendValues(LayerEffectParam& param, const Reader& r, size_t at) {
  const int32_t kind = r.I32(at + Layer::kParamOffType);
  const char* text = r.Text(r.U32(at + Layer::kParamOffValue));
  const int32_t n = kind == 1 ? 4 : 1;
  const size_t width = param.type == 4 ? sizeof(char*) : 4;
  // The array grows with realloc, so it has to stay in malloc memory even though the texts in it
  // come from new[]. When realloc fails the old block and count remain valid, and this value is
  // dropped.
  void* grown = std::realloc(param.values, size_t(param.count + n) * width);
  if (!grown) return;
  param.values = grown;
  if (param.type == 4) {
    // A string entry only takes texts; a number under its name becomes its text.
    static_cast<char**>(param.values)[param.count] = CopyText(text);
    // One text is stored even where a colour record made room for four slots; the next realloc
    // sizes the block from the count again.
    param.count += 1;
    return;
  }
  float* out = static_cast<float*>(param.values) + param.count;
  if (kind == 1) {
    for (int k = 0; k < 4; ++k) out[k] = 0;  // text without '#': zero
    if (text && text[0] == '#') {
      char hex[17] = "0x";
      // The limit of 14 characters plus the "0x" prefix and the terminator exactly fills the 17
      // bytes.
      std::strncat(hex, text + 1, sizeof(hex) - 3);
      const auto v = static_cast<uint32_t>(std::strtoull(hex, nullptr, 16));
      // The lowest byte comes out first: "#FF0000FF" yields 1, 0, 0, 1.
      for (int k = 0; k < 4; ++k) out[k] = static_cast<float>((v >> (8 * k)) & 0xFF) / 255.0f;
    }
  } else if (kind == 0) {
    RValue arg;
    // The text goes through the runtime's own value conversion, so a number here is read by the
    // same rules as ValueGetFloat applies to a string value.
    RValue_SetString(&arg, text ? text : "");
    out[0] = ValueGetFloat(&arg);
    RValue_Destroy(&arg);
  } else {
    out[0] = 0;
    for (int k = 1; k < n; ++k) out[k] = 0;
  }
  param.count += n;
}

// The parameters of one name become one entry. A name that comes back after another name
// joins the entry that already has it rather than running past the array. The info hangs on
// the layer from the start, so an error raised by a value conversion loses nothing.
void ReadEffect(const Reader& r, size_t record, int32_t paramCount, CLayer* layer) {
  // Works in two passes: the first sizes the entry array, the second starts entries and appends
  // values. Names are compared by their offset in the data, not by their characters, so equal text
  // stored at two offsets makes two entries.
  auto* info = layer->m_pEffectInfo = new LayerEffectInfo();
  info->typeName = CopyText(r.Text(r.U32(record + Layer::kOffEffectType)));
  const size_t first = record + Layer::kHeaderSize;
  int32_t count = 0;
  for (int32_t p = 0; p < paramCount; ++p) {
    const size_t at = first + size_t(p) * Layer::kParamSize;
    if (SkippedParam(r, at)) continue;
    const uint32_t name = r.U32(at + Layer::kParamOffName);
    bool seen = false;
    for (int32_t q = 0; q < p && !seen; ++q) seen = r.U32(first + size_t(q) * Layer::kParamSize + Layer::kParamOffName) == name;
    if (!seen) ++count;
  }
  info->params = count > 0 ? new LayerEffectParam[size_t(count)] : nullptr;
  std::vector<uint32_t> names;  // name offset of each started entry
  for (int32_t p = 0; p < paramCount; ++p) {
    const size_t at = first + size_t(p) * Layer::kParamSize;
    if (SkippedParam(r, at)) continue;
    const uint32_t name = r.U32(at + Layer::kParamOffName);
    size_t entry = 0;
    while (entry < names.size() && names[entry] != name) ++entry;
    if (entry == names.size()) {
      // Keeps the number of started entries within the array allocated above; a new name beyond it
      // is passed over.
      if (names.size() >= size_t(count)) continue;
      names.push_back(name);
      // Raised as each entry starts, so if a later conversion raises an error the count covers
      // just the entries begun so far.
      info->paramCount = static_cast<int32_t>(names.size());
      LayerEffectParam& param = info->params[entry];
      param.name = CopyText(r.Text(name));
      // The first record of a name fixes the entry's type: kind 2 makes a text entry (4), and the
      // rest make float entries (1).
      param.type = r.I32(at + Layer::kParamOffType) == 2 ? 4 : 1;
    }
    AppendValues(info->params[entry], r, at);
  }
  // The default for an effect attached to a layer. ReadTypeData clears it for a layer whose own
  // type is effect, so it has to run after this.
  info->affectsSingleLayer = true;
}

// Stores the pointer, not a copy, so the text must be a literal or otherwise outlive the caller's
// use of it. The error pointer may be null.
bool Fail(const char** error, const char* text) {
  if (error) *error = text;
  return false;
}

// Ids ascend in read order. Unlike LayerArgs_Place, this does not start the element, since the
// room is only being described here.
void AddElement(CLayerRoom* room, CLayer* layer, LayerElement* e) {
  e->m_id = LayerManager_NextElementId();
  LayerManager_InsertElement(room, layer, e, false);
}

// Reads the records of one asset list; false when the list does not fit.
template <class Fn>
bool ReadList(const Reader& r, uint32_t list, size_t recordSize, Fn&& fn) {
  // Offset 0 stands for an empty list and succeeds. Otherwise a count is followed by that many
  // record offsets: a list at 100 with two records has its offsets at 104 and 108. Records handled
  // before a bad offset stay on the layer.
  if (list == 0) return true;
  if (!r.Fits(list, 4)) return false;
  const uint32_t n = r.U32(list);
  if (!r.Fits(list + 4, uint64_t(n) * 4)) return false;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t at = r.U32(list + 4 + size_t(k) * 4);
    if (!r.Fits(at, recordSize)) return false;
    fn(static_cast<size_t>(at));
  }
  return true;
}

// The words that sprite, sequence and particle system records share.
template <class E>
void ReadPlacement(const Reader& r, size_t at, E* e) {
  // The name points into the game data and is null when absent. Positions are stored as whole
  // numbers, scales as floats.
  e->m_name = r.Text(r.U32(at + Layer::kAssetOffName));
  e->m_x = static_cast<float>(r.I32(at + Layer::kAssetOffX));
  e->m_y = static_cast<float>(r.I32(at + Layer::kAssetOffY));
  e->m_xscale = r.F32(at + Layer::kAssetOffXscale);
  e->m_yscale = r.F32(at + Layer::kAssetOffYscale);
  SplitColour(r.U32(at + Layer::kAssetOffColour), e->m_blend, e->m_alpha);
}

// The data begins with four list offsets: tiles, sprites, sequences and particle systems. They are
// read in that order, which also sets the element ids, and the first list that does not fit stops
// the ones after it.
bool ReadAssets(const Reader& r, CLayerRoom* room, CLayer* layer, size_t data) {
  if (!r.Fits(data, 16)) return false;
  const bool tiles = ReadList(r, r.U32(data), Layer::kTileSize, [&](size_t at) {
    auto* t = static_cast<LayerTileElement*>(ElementPool_Alloc(kLayerElementTile));
    t->m_visible = true;
    t->m_sprite = r.I32(at + Layer::kTileOffSprite);
    t->m_x = static_cast<float>(r.I32(at + Layer::kTileOffX));
    t->m_y = static_cast<float>(r.I32(at + Layer::kTileOffY));
    t->m_left = r.I32(at + Layer::kTileOffLeft);
    t->m_top = r.I32(at + Layer::kTileOffTop);
    t->m_width = r.I32(at + Layer::kTileOffWidth);
    t->m_height = r.I32(at + Layer::kTileOffHeight);
    t->m_xscale = r.F32(at + Layer::kTileOffXscale);
    t->m_yscale = r.F32(at + Layer::kTileOffYscale);
    SplitColour(r.U32(at + Layer::kTileOffColour), t->m_blend, t->m_alpha);
    AddElement(room, layer, t);
  });
  const bool sprites = tiles && ReadList(r, r.U32(data + 4), Layer::kAssetSize, [&](size_t at) {
    auto* s = static_cast<LayerSpriteElement*>(ElementPool_Alloc(kLayerElementSprite));
    ReadPlacement(r, at, s);
    s->m_sprite = r.I32(at + Layer::kAssetOffIndex);
    s->m_imageSpeed = r.F32(at + Layer::kAssetOffSpeed);
    s->m_speedType = r.I32(at + Layer::kAssetOffSpeedType);
    // Both the shown image and the playback position start at the stored frame.
    s->m_imageIndex = s->m_headPosition = r.F32(at + Layer::kAssetOffFrame);
    s->m_angle = r.F32(at + Layer::kAssetOffRotation);
    AddElement(room, layer, s);
  });
  const bool sequences = sprites && ReadList(r, r.U32(data + 8), Layer::kAssetSize, [&](size_t at) {
    auto* s = static_cast<LayerSequenceElement*>(ElementPool_Alloc(kLayerElementSequence));
    ReadPlacement(r, at, s);
    s->m_sequence = r.I32(at + Layer::kAssetOffIndex);
    s->m_speedScale = r.F32(at + Layer::kAssetOffSpeed);
    s->m_speedType = r.I32(at + Layer::kAssetOffSpeedType);
    s->m_headPosition = r.F32(at + Layer::kAssetOffFrame);
    s->m_angle = r.F32(at + Layer::kAssetOffRotation);
    AddElement(room, layer, s);
  });
  // Particle records have their own size and rotation offset but share the leading placement
  // words, so ReadPlacement serves them too.
  return sequences && ReadList(r, r.U32(data + 12), Layer::kParticleSize, [&](size_t at) {
    auto* p = static_cast<LayerParticleSystemElement*>(ElementPool_Alloc(kLayerElementParticleSystem));
    ReadPlacement(r, at, p);
    p->m_resource = r.I32(at + Layer::kAssetOffIndex);
    p->m_angle = r.F32(at + Layer::kParticleOffRotation);
    AddElement(room, layer, p);
  });
}

// Creates the elements for one layer type. False means that the data does not fit or that tile
// cells are misaligned; an unknown type succeeds without elements.
bool ReadTypeData(const Reader& r, CLayerRoom* room, CLayer* layer, int32_t type, size_t data) {
  switch (type) {
    case Layer::kTypeBackground: {
      if (!r.Fits(data, Layer::kBgSize)) return false;
      auto* e = static_cast<LayerBackgroundElement*>(ElementPool_Alloc(kLayerElementBackground));
      auto* bg = e->m_pBackground = new LayerBackgroundData();
      bg->visible = r.Bool(data + Layer::kBgOffVisible);
      bg->foreground = r.Bool(data + Layer::kBgOffForeground);
      bg->sprite = r.I32(data + Layer::kBgOffSprite);
      bg->htiled = r.Bool(data + Layer::kBgOffHtiled);
      bg->vtiled = r.Bool(data + Layer::kBgOffVtiled);
      bg->stretch = r.Bool(data + Layer::kBgOffStretch);
      SplitColour(r.U32(data + Layer::kBgOffColour), bg->blend, bg->alpha);
      bg->imageIndex = r.F32(data + Layer::kBgOffImageIndex);
      bg->imageSpeed = r.F32(data + Layer::kBgOffImageSpeed);
      bg->speedType = r.I32(data + Layer::kBgOffSpeedType);
      // Shares the layer's name pointer into the game data, so it is not the element's to free.
      e->m_name = layer->m_pName;
      AddElement(room, layer, e);
      return true;
    }
    case Layer::kTypeInstances: {
      if (!r.Fits(data, 4)) return false;
      const int32_t n = r.I32(data);
      if (n <= 0) return true;
      if (!r.Fits(data + 4, uint64_t(n) * 4)) return false;
      for (int32_t k = 0; k < n; ++k) {
        auto* e = static_cast<LayerInstanceElement*>(ElementPool_Alloc(kLayerElementInstance));
        // Only the id is recorded; the instance pointer is not set here.
        e->m_instanceId = r.I32(data + 4 + size_t(k) * 4);
        AddElement(room, layer, e);
      }
      return true;
    }
    case Layer::kTypeAssets: return ReadAssets(r, room, layer, data);
    case Layer::kTypeTilemap: {
      if (!r.Fits(data, 12)) return false;
      const int32_t tileset = r.I32(data), w = r.I32(data + 4), h = r.I32(data + 8);
      // Tested before the size, so a map without a tile set is accepted whatever its dimensions
      // say, and the layer stays empty.
      if (tileset < 0) return true;
      // Negative sizes go first because the cast would turn them into huge ones. The 64-bit
      // product cannot overflow for two non-negative 32-bit sizes, whereas 65536 by 65536 cells
      // would wrap to 0 in 32 bits.
      if (w < 0 || h < 0 || !r.Fits(data + 12, uint64_t(w) * uint64_t(h) * 4)) return false;
      if (reinterpret_cast<uintptr_t>(r.At(data + 12)) % alignof(uint32_t) != 0 && w > 0 && h > 0)
        return false;  // cells are read in place
      auto* e = static_cast<LayerTilemapElement*>(ElementPool_Alloc(kLayerElementTilemap));
      e->m_tileset = tileset;
      e->m_width = w;
      e->m_height = h;
      // The map uses the cells inside the loaded buffer, so that buffer must outlive the element.
      // A map with no cells gets null.
      e->m_pCells = w > 0 && h > 0 ? reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(r.At(data + 12))) : nullptr;
      e->m_name = layer->m_pName;
      AddElement(room, layer, e);
      return true;
    }
    case Layer::kTypeEffect:
      if (layer->m_pEffectInfo) layer->m_pEffectInfo->affectsSingleLayer = false;
      return true;
    default: return true;
  }
}

}  // namespace

// Walks the layer list: a count, then one offset per layer to a header followed by its effect
// parameters and its type's data. A missing or empty list succeeds with nothing built. On failure
// the layers linked so far stay in the room for the caller to clean up.
bool LayerManager_BuildRoomLayers(CLayerRoom* room, const uint8_t* data, size_t size, uint32_t listOffset,
                                  const char** error) {
  if (!room || !data || listOffset == 0) return true;
  const Reader r(data, size);
  if (!r.Fits(listOffset, 4)) return Fail(error, "layer list outside the data");
  const int32_t count = r.I32(listOffset);
  if (count <= 0) return true;
  if (!r.Fits(listOffset + 4, uint64_t(count) * 4)) return Fail(error, "layer list outside the data");
  // The pools must exist before the first layer or element is allocated.
  LayerManager_InitPools();
  for (int32_t k = 0; k < count; ++k) {
    const uint32_t at = r.U32(listOffset + 4 + size_t(k) * 4);
    if (!r.Fits(at, Layer::kHeaderSize)) return Fail(error, "layer record outside the data");
    const int32_t params = r.I32(at + Layer::kOffParamCount);
    // Checked before the layer is allocated, so a bad count leaves no unlinked layer behind.
    if (params < 0 || !r.Fits(at + Layer::kHeaderSize, uint64_t(params) * Layer::kParamSize))
      return Fail(error, "layer effect parameters outside the data");
    CLayer* layer = LayerPool_AllocLayer();
    // The cast only suits the field's type: the name lies in the game data and must be neither
    // written nor freed.
    layer->m_pName = const_cast<char*>(r.Text(r.U32(at + Layer::kOffName)));
    layer->m_id = r.I32(at + Layer::kOffId);
    layer->m_depth = r.I32(at + Layer::kOffDepth);
    layer->m_x = r.F32(at + Layer::kOffX);
    layer->m_y = r.F32(at + Layer::kOffY);
    layer->m_hspeed = r.F32(at + Layer::kOffHspeed);
    layer->m_vspeed = r.F32(at + Layer::kOffVspeed);
    layer->m_visible = r.Bool(at + Layer::kOffVisible);
    layer->m_effectsEnabled = layer->m_effectsEnabledRequested = r.Bool(at + Layer::kOffEffectEnabled);
    // Linked first: the room's clean-up then frees whatever follows, even after an error.
    LayerManager_LinkLayer(room, layer);
    // Keeps ids handed out later above those in the data: with 7 to 12 loaded, the next new id is
    // 13.
    LayerManager_RaiseDataLayerId(layer->m_id);
    if (r.U32(at + Layer::kOffEffectType) != 0) ReadEffect(r, at, params, layer);
    // The parameters are stepped over even when the layer has no effect type and ReadEffect did
    // not run.
    const size_t typeData = at + Layer::kHeaderSize + size_t(params) * Layer::kParamSize;
    if (!ReadTypeData(r, room, layer, r.I32(at + Layer::kOffType), typeData))
      return Fail(error, "layer data outside the data");
  }
  return true;
}
