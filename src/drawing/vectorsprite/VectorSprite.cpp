/*
 * Turns a block of vector sprite data into drawable records and fills in the sprite's size, box,
 * origin and collision masks from it. LoadVectorData walks the block once from front to back
 * through a bounds-checked Reader, and the Read functions must consume words in exactly the stored
 * order. Shapes, meshes and fills become plain arrays, while bitmaps and gradients become
 * textures. Data that doesn't fit throws Refused, which LoadVectorData catches and turns into
 * false plus a text for VectorSprite_LastError. The sprite's own fields are assigned only after
 * the whole block has been read, and the masks are unpacked last because they need the final size
 * and collision kind.
 */
#include "drawing/vectorsprite/VectorSprite.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "datafile/Format.h"
#include "drawing/sprites/CSprite.h"
#include "graphics/image/ImageDecode.h"
#include "graphics/texture/TextureTable.h"
#include "library/buffer/Stream.h"
#include "runtime/memory/MemoryManager.h"

namespace {

namespace V = DataFile::Vect;

// Stored bounds are in twentieths of a pixel: 640 * 0.05 = 32. The timeline, frame and display
// item bounds are scaled on reading; shape bounds and points keep their stored units.
constexpr float kUnit = 0.05f;

// One text for all sprites. Each LoadVectorData clears it first, so it describes the latest load
// only.
std::string g_lastError;

// Thrown by Refuse and caught in LoadVectorData, so any reader, however deep, can give up without
// passing error codes back.
struct Refused {
  std::string why;
};

// The format attribute lets the compiler check the arguments against the text, and noreturn tells
// it that nothing after a call runs.
[[noreturn]] void Refuse(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Refuse(const char* fmt, ...) {
  // vsnprintf cuts a longer message to 255 characters.
  char text[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  throw Refused{text};
}

// Reads 32-bit words from the block and never past its end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  size_t Pos() const { return m_pos; }
  // Can't wrap below zero, because each step forward has passed Need first and m_pos stays at or
  // below m_size.
  size_t Left() const { return m_size - m_pos; }
  const uint8_t* Here() const { return m_data + m_pos; }
  void Need(size_t bytes, const char* what) {
    // Compared with what is left, not as m_pos + bytes, which could overflow for a huge length.
    if (bytes > Left()) Refuse("vector data is truncated in %s at byte %zu", what, m_pos);
  }
  uint32_t U32(const char* what) {
    Need(4, what);
    uint32_t v;
    // Copied byte by byte because the block need not be aligned for 32-bit reads.
    std::memcpy(&v, m_data + m_pos, 4);
    m_pos += 4;
    return v;
  }
  int32_t I32(const char* what) { return int32_t(U32(what)); }
  float F32(const char* what) {
    const uint32_t bits = U32(what);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  void Skip(size_t bytes, const char* what) {
    Need(bytes, what);
    m_pos += bytes;
  }
  // A count of elements of `words` words each that must fit in what is left.
  size_t Count(uint32_t n, size_t words, const char* what) {
    // The product is taken in 64 bits: 0x40000000 elements of one word would come to 0 bytes in 32
    // bits and pass. Callers check before they resize, so a false count can't ask for a huge
    // allocation. Nothing is consumed here.
    if (words && uint64_t(n) * words * 4 > Left())
      Refuse("vector data names %u %s, more than the %zu bytes left at byte %zu hold", n, what, Left(), m_pos);
    return n;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
size_t Pad4(size_t n) { return (n + 3) & ~size_t(3); }

// The stored 3 x 3 rows as a row-vector 4 x 4 matrix of their affine part.
Matrix ReadMatrix(Reader& r, const char* what) {
  float w[V::kMatrixWords];
  for (float& f : w) f = r.F32(what);
  Matrix m;
  Matrix_Identity(&m);
  // With row vectors the offset sits in the last row, so x becomes x * w[0] + y * w[1] + w[2]. The
  // third stored row is read to keep the position right but isn't used.
  m.m[0] = w[0], m.m[4] = w[1], m.m[12] = w[2];
  m.m[1] = w[3], m.m[5] = w[4], m.m[13] = w[5];
  return m;
}

void ReadPoints(Reader& r, uint32_t n, std::vector<VectorPoint>& out, const char* what) {
  out.resize(r.Count(n, 2, what));
  for (VectorPoint& p : out) p.x = r.F32(what), p.y = r.F32(what);
}

void ReadShorts(Reader& r, uint32_t n, size_t each, std::vector<uint16_t>& out, const char* what) {
  // `each` is the number of indices per element: 4 triangles with 3 each give 12 entries.
  out.resize(r.Count(n, each, what) * each);
  // Every index takes a full word in the block, and its low 16 bits are kept.
  for (uint16_t& v : out) v = uint16_t(r.U32(what));
}

void ReadMesh(Reader& r, uint32_t version, VectorMesh& m) {
  m.kept = r.I32("a mesh");
  m.fillStyle = r.I32("a mesh");
  m.lineStyle = r.I32("a mesh");
  // All the counts come before all the arrays. Declarators run from left to right, so the words
  // are taken in stored order, which arguments of a single call would not ensure.
  const uint32_t v = r.U32("a mesh"), p = r.U32("a mesh"), t = r.U32("a mesh");
  const uint32_t lv = r.U32("a mesh"), lt = r.U32("a mesh");
  // Older versions don't store these counts. They stay 0, so the reads below take nothing and the
  // anti-alias lists are empty.
  uint32_t e = 0, o = 0, le = 0, lo = 0;
  if (version >= V::kAAFillVersion) e = r.U32("a mesh"), o = r.U32("a mesh");
  if (version >= V::kAALineVersion) le = r.U32("a mesh"), lo = r.U32("a mesh");
  ReadPoints(r, v, m.vertices, "fill vertices");
  ReadShorts(r, p, 2, m.pairs, "pairs");
  ReadShorts(r, t, 3, m.triangles, "fill triangles");
  ReadPoints(r, lv, m.lineVertices, "line vertices");
  ReadShorts(r, lt, 3, m.lineTriangles, "line triangles");
  ReadShorts(r, e, 2, m.aaEdges, "anti-alias edges");
  ReadPoints(r, o, m.aaOffsets, "anti-alias offsets");
  ReadShorts(r, le, 2, m.lineAAEdges, "line anti-alias edges");
  ReadPoints(r, lo, m.lineAAOffsets, "line anti-alias offsets");
  // Indices beyond their tables make that part undrawable rather than read outside them.
  auto within = [](const std::vector<uint16_t>& ix, size_t n) {
    return std::all_of(ix.begin(), ix.end(), [n](uint16_t i) { return i < n; });
  };
  // A 16-bit index can reach 65536 vertices at most.
  const size_t lines = std::min<size_t>(m.lineVertices.size(), 65536);
  m.fillOk = within(m.triangles, m.vertices.size());
  // An edge index is used for both the vertices and their offsets, so the shorter table sets the
  // limit. An empty index list always passes.
  m.fillAAOk = within(m.aaEdges, std::min(m.vertices.size(), m.aaOffsets.size()));
  m.lineOk = within(m.lineTriangles, lines);
  m.lineAAOk = within(m.lineAAEdges, std::min(lines, m.lineAAOffsets.size()));
}

// Bakes a gradient into a texture: a strip of 256 x 1 for a linear one, a 64 x 64 disc for a
// radial one. Any other kind gets no texture.
void MakeRamp(VectorFillStyle& g) {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (g.gradientKind == V::kGradientLinear) {
    w = 256, h = 1;
    px.resize(256);
    for (int i = 0; i < 256; ++i) px[size_t(i)] = VectorGradient_ColourAt(g, i);
  } else if (g.gradientKind == V::kGradientRadial) {
    w = h = 64;
    px.resize(64 * 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        // The distance from pixel (31, 31) is scaled so that 31 pixels reach position 255. The
        // corner (63, 63) is about 45.25 away and gives 372, which VectorGradient_ColourAt clamps
        // to 255.
        const float d = std::sqrt(float((x - 31) * (x - 31) + (y - 31) * (y - 31)));
        px[size_t(y) * 64 + size_t(x)] = VectorGradient_ColourAt(g, int32_t(d / 31.0f * 255.0f));
      }
  } else {
    return;
  }
  g.rampTexture = Texture_AddFromPixels(w, h, px.data(), px.size() * 4, 6);
}

void ReadFill(Reader& r, uint32_t version, const std::vector<VectorItem>& earlier, VectorFillStyle& f) {
  const int32_t type = r.I32("a fill style");
  switch (type) {
    case V::kFillSolid:
      f.type = type;
      f.colour = r.U32("a solid fill");
      break;
    case V::kFillGradient: {
      f.type = type;
      f.gradientKind = r.I32("a gradient");
      // Blocks from before this version have no such word, and -1 stands in for it.
      f.frameIndex = version >= V::kFrameIndexVersion ? r.I32("a gradient") : -1;
      f.matrix = ReadMatrix(r, "a gradient");
      f.stops.resize(r.Count(r.U32("a gradient"), 2, "gradient stops"));
      for (VectorGradientStop& s : f.stops) s.ratio = uint8_t(r.U32("a gradient stop")), s.colour = r.U32("a gradient stop");
      MakeRamp(f);
      break;
    }
    case V::kFillBitmap:
      f.type = type;
      f.fillKind = r.I32("a bitmap fill");
      f.bitmapId = r.I32("a bitmap fill");
      f.matrix = ReadMatrix(r, "a bitmap fill");
      // `earlier` holds just the items read before this shape, so a bitmap is found only if it
      // comes first in the block. With equal ids the first one wins.
      for (size_t i = 0; i < earlier.size(); ++i)
        if (earlier[i].id == f.bitmapId) {
          f.bitmapIndex = int32_t(i);
          break;
        }
      break;
    default:
      // Nothing after the type word is consumed, which is why ReadShape asks for just one word per
      // fill style.
      break;  // a null style
  }
}

void ReadShape(Reader& r, uint32_t version, const std::vector<VectorItem>& earlier, VectorItem& item) {
  for (float& b : item.bounds) b = r.F32("a shape");
  // A subshape is at least its three counts.
  item.subshapes.resize(r.Count(r.U32("a shape"), 3, "subshapes"));
  for (VectorSubshape& s : item.subshapes) {
    const uint32_t fills = r.U32("a subshape"), lines = r.U32("a subshape"), meshes = r.U32("a subshape");
    s.fillStyles.resize(r.Count(fills, 1, "fill styles"));
    for (VectorFillStyle& f : s.fillStyles) ReadFill(r, version, earlier, f);
    s.lineColours.resize(r.Count(lines, 1, "line styles"));
    for (uint32_t& c : s.lineColours) c = r.U32("a line style");
    // Checked against the smallest mesh, one without the later anti-alias counts; the arrays are
    // checked again as they are read.
    s.meshes.resize(r.Count(meshes, V::kMeshBaseWords, "meshes"));
    for (VectorMesh& m : s.meshes) ReadMesh(r, version, m);
  }
}

void ReadDisplayItem(Reader& r, VectorDisplayItem& d) {
  r.Need(V::kDisplayItemWords * 4, "a display item");
  // Holds the words in front of the matrix, which ReadMatrix takes at the end.
  int32_t w[V::kDisplayItemWords - V::kMatrixWords];
  for (int32_t& v : w) v = r.I32("a display item");
  d.drawn = w[V::kDisplayDrawn], d.item = w[V::kDisplayItem];
  d.depth = w[V::kDisplayDepth], d.clipDepth = w[V::kDisplayClipDepth];
  const int32_t* mul = w + V::kDisplayMul;
  const int32_t* add = w + V::kDisplayAdd;
  // Channels 0 and 2 change places, the same swap that ConvertRaw makes for pixels.
  d.mul[0] = mul[2], d.mul[1] = mul[1], d.mul[2] = mul[0], d.mul[3] = mul[3];
  d.add[0] = add[2], d.add[1] = add[1], d.add[2] = add[0], d.add[3] = add[3];
  d.fringeAdd[0] = 0, d.fringeAdd[1] = add[1], d.fringeAdd[2] = add[0], d.fringeAdd[3] = add[3];
  for (int k = 0; k < 4; ++k) {
    float f;
    // The bounds are floats that were read as integers, so their bits are copied; a cast would
    // convert the number instead.
    std::memcpy(&f, &w[V::kDisplayBounds + size_t(k)], 4);
    d.bounds[k] = f * kUnit;
  }
  d.matrix = ReadMatrix(r, "a display item");
}

// BGRA (or palette) pixels to RGBA.
bool ConvertRaw(int32_t kind, int32_t w, int32_t h, const uint8_t* const blocks[3], const uint32_t sizes[3],
                std::vector<uint8_t>& out) {
  const size_t n = size_t(w) * size_t(h);
  // Starts as all zeros, so pixels skipped below stay fully transparent.
  out.assign(n * 4, 0);
  if (kind == V::kBitmapIndexed || kind == V::kBitmapIndexedAlpha) {
    // Index rows are padded to four bytes: at width 5 a row takes 8, and row 2 starts at byte 16.
    const size_t stride = Pad4(size_t(w));
    if (stride * size_t(h) > sizes[0]) return false;
    // The third block is the palette with four bytes per entry; an incomplete last entry is not
    // counted.
    const size_t entries = sizes[2] / 4;
    for (size_t y = 0; y < size_t(h); ++y)
      for (size_t x = 0; x < size_t(w); ++x) {
        const size_t index = blocks[0][y * stride + x];
        if (index >= entries) continue;  // outside the table: transparent
        const uint8_t* c = blocks[2] + index * 4;
        uint8_t* p = &out[(y * size_t(w) + x) * 4];
        p[0] = c[2], p[1] = c[1], p[2] = c[0], p[3] = c[3];
      }
    return true;
  }
  if (size_t(sizes[0]) / 4 < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* c = blocks[0] + i * 4;
    uint8_t* p = &out[i * 4];
    p[0] = c[2], p[1] = c[1], p[2] = c[0], p[3] = c[3];
  }
  return true;
}

// Decoded pixels the memory manager owns.
struct Decoded {
  void* pixels = nullptr;
  ~Decoded() {
    if (pixels) MemFree(pixels);
  }
};

}  // namespace

uint32_t VectorGradient_ColourAt(const VectorFillStyle& g, int32_t position) {
  if (g.stops.empty()) return 0;
  // Callers may pass positions outside 0..255, as the corners of a radial ramp do.
  const int32_t pos = std::clamp(position, 0, 255);
  if (pos < g.stops.front().ratio) return g.stops.front().colour;
  // Starts at 1 so that stops[i - 1] exists. With a single stop the search ends at once and that
  // stop's colour is used.
  size_t i = 1;
  while (i < g.stops.size() && g.stops[i].ratio < pos) ++i;
  if (i >= g.stops.size()) return g.stops.back().colour;
  const VectorGradientStop& a = g.stops[i - 1];
  const VectorGradientStop& b = g.stops[i];
  const int32_t span = int32_t(b.ratio) - int32_t(a.ratio);
  // The weight of the later stop, from 0 to 256. With stops at 0 and 255, position 128 gives 128 *
  // 256 / 255 = 128, and a channel going from 0 to 255 becomes 128 * 255 / 256 = 127. At position
  // 255 the weight is 256, so the last colour is met exactly. Two stops at one ratio would divide
  // by zero and use weight 0.
  const int32_t e = span == 0 ? 0 : ((pos - a.ratio) * 256) / span;
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    const int32_t c0 = int32_t((a.colour >> (8 * k)) & 0xFF), c1 = int32_t((b.colour >> (8 * k)) & 0xFF);
    const int32_t v = std::clamp((e * c1) / 256 + (c0 * (256 - e)) / 256, 0, 255);
    out |= uint32_t(v) << (8 * k);
  }
  return out;
}

const std::string& VectorSprite_LastError() { return g_lastError; }

// Textures live in a shared table and are given back by index; a negative index means that none
// was made.
VectorSpriteData::~VectorSpriteData() {
  for (VectorItem& item : items) {
    if (item.texture >= 0) Texture_Free(item.texture);
    for (VectorSubshape& s : item.subshapes)
      for (VectorFillStyle& f : s.fillStyles)
        if (f.rampTexture >= 0) Texture_Free(f.rampTexture);
  }
}

// Dropping the owner runs the destructor above, and does nothing if no vector data is held.
void CSprite::FreeVectorData() { m_vector.reset(); }

bool CSprite::LoadVectorBitmap(VectorItem& item, int32_t kind, int32_t width, int32_t height,
                               const uint8_t* const blocks[3], const uint32_t sizes[3], const uint8_t* jpegTables,
                               size_t jpegLength) {
  // Set first, so every failing path leaves an item without a texture.
  item.texture = -1;
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  Decoded decoded;
  switch (kind) {
    case V::kBitmapJPEGNoTables: {
      // These images share the JPEG tables stored once at the head of the block, so the tables are
      // put in front of the image data before decoding.
      std::vector<uint8_t> whole(jpegTables, jpegTables + jpegLength);
      whole.insert(whole.end(), blocks[0], blocks[0] + sizes[0]);
      decoded.pixels = ReadJPEG(whole.data(), whole.size(), &w, &h);
      break;
    }
    case V::kBitmapJPEG:
    case V::kBitmapJPEGAlpha:
      decoded.pixels = ReadJPEG(blocks[0], sizes[0], &w, &h);
      if (decoded.pixels && kind == V::kBitmapJPEGAlpha) {
        StreamScope source;
        // The stream gets the length word first and then the compressed bytes, and is rewound so
        // that decompression starts at the length.
        Stream_WriteInt32(source.Get(), int32_t(sizes[1]));
        Stream_Write(source.Get(), blocks[1], sizes[1]);
        Stream_Seek(source.Get(), 0, 0);
        CStream* alpha = ZDecompressStream(source.Get());
        if (alpha) {
          uint8_t* p = static_cast<uint8_t*>(decoded.pixels);
          // The alpha plane has one byte per pixel and may be shorter or longer than the image, so
          // the copy stops at the smaller of the two.
          const size_t n = std::min(size_t(w) * size_t(h), size_t(alpha->m_size));
          for (size_t i = 0; i < n; ++i) p[i * 4 + 3] = alpha->m_pData[i];
          Stream_Delete(alpha);
        }
      }
      break;
    case V::kBitmapPNG: {
      // The result isn't handed to Decoded. It is copied out before PNG_FreeReader, and the
      // pointer isn't used after that.
      const void* px = PNG_DecodeMemory(blocks[0], sizes[0], &w, &h, false);
      if (px && w > 0 && h > 0) {
        const auto* b = static_cast<const uint8_t*>(px);
        rgba.assign(b, b + size_t(w) * size_t(h) * 4);
      }
      PNG_FreeReader();
      break;
    }
    case V::kBitmapGIF:
      decoded.pixels = ReadGIF(blocks[0], sizes[0], &w, &h, false);
      break;
    case V::kBitmapIndexed:
    case V::kBitmapIndexedAlpha:
    case V::kBitmapBGRA:
    case V::kBitmapBGRA2:
    case V::kBitmapBGRA3:
      // Raw pixels carry no size of their own, so the stored width and height must be positive
      // here; the other kinds take theirs from the decoder.
      if (width <= 0 || height <= 0 || !ConvertRaw(kind, width, height, blocks, sizes, rgba)) return false;
      w = width, h = height;
      break;
    default:
      return false;
  }
  if (decoded.pixels && w > 0 && h > 0) {
    const auto* b = static_cast<const uint8_t*>(decoded.pixels);
    rgba.assign(b, b + size_t(w) * size_t(h) * 4);
  }
  if (rgba.empty() || w <= 0 || h <= 0) return false;
  item.texture = Texture_AddFromPixels(w, h, rgba.data(), rgba.size(), 6);
  // The decoded size replaces the one read from the item's header.
  item.width = w, item.height = h;
  return item.texture >= 0;
}

void CSprite::LoadVectorMasks(const uint8_t* const* masks, const uint32_t* lengths, int32_t count) {
  if (!m_masks.empty()) SetMasks({});
  // Only precise collisions use per-pixel bits; the old masks are already gone by then.
  if (m_collisionKind != SPRITE_COLLIDE_PRECISE || count <= 0) return;
  const int32_t w = std::max(m_width, 0), h = std::max(m_height, 0);
  std::vector<std::vector<uint8_t>> out;
  out.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    std::vector<uint8_t>& bits = out[size_t(i)];
    // Runs that end early leave the remaining pixels empty.
    bits.assign(MaskSize(), 0);
    const size_t total = size_t(w) * size_t(h);
    size_t pixel = 0;
    for (uint32_t k = 0; k < lengths[i] && pixel < total; ++k) {
      // One byte is one run: the low seven bits are its length less one and the top bit marks
      // solid pixels. 0x87 is 8 solid pixels and 0x07 is 8 empty ones. Runs carry on across row
      // ends, and the last is cut at the end of the mask.
      const uint8_t code = masks[i][k];
      const size_t end = std::min(total, pixel + (code & 0x7F) + 1);
      for (; pixel < end; ++pixel)
        if (code & 0x80) {
          const size_t y = pixel / size_t(w), x = pixel % size_t(w);
          // The leftmost pixel is the highest bit: x = 10 goes to byte 1 as 0x80 >> 2 = 0x20.
          bits[y * size_t(MaskStride()) + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
  }
  SetMasks(std::move(out));
}

bool CSprite::LoadVectorData(const uint8_t* block, size_t size, int32_t xOrigin, int32_t yOrigin) {
  g_lastError.clear();
  // The old data goes first, so a failed load leaves the sprite with no vector data at all.
  FreeVectorData();
  if (!block) {
    g_lastError = "vector data is missing";
    return false;
  }
  auto data = std::make_unique<VectorSpriteData>();
  std::vector<const uint8_t*> maskData;
  std::vector<uint32_t> maskLengths;
  int32_t frameCount = 0, maskWidth = 0, maskHeight = 0;
  try {
    Reader r(block, size);
    const uint32_t first = r.U32("the header");
    size_t jpegLength = 0;
    // With the flag set, the other bits are the table length and a version word follows. Without
    // it, the whole word is the length and the default version applies.
    if (first & V::kLengthFlag) {
      jpegLength = first & ~V::kLengthFlag;
      data->version = r.U32("the header");
    } else {
      jpegLength = first;
      data->version = V::kDefaultVersion;
    }
    const uint8_t* jpegTables = r.Here();
    r.Skip(Pad4(jpegLength), "the JPEG tables");
    const uint32_t version = data->version;
    // An item is at least its type and id.
    const size_t itemCount = r.Count(r.U32("the item count"), 2, "items");
    data->items.reserve(itemCount);
    for (size_t i = 0; i < itemCount; ++i) {
      VectorItem item;
      item.type = r.I32("an item");
      item.id = r.I32("an item");
      if (item.type == V::kItemShape) {
        ReadShape(r, version, data->items, item);
      } else if (item.type == V::kItemBitmap) {
        const int32_t kind = r.I32("a bitmap"), width = r.I32("a bitmap"), height = r.I32("a bitmap");
        item.bitmapKind = kind, item.width = width, item.height = height;
        // From this version on, a bitmap names a frame index and carries no pixels in the block.
        if (version >= V::kFrameIndexVersion) {
          item.frameIndex = r.I32("a bitmap");
        } else {
          uint32_t sizes[3];
          for (uint32_t& s : sizes) s = r.U32("a bitmap");
          // Added in 64 bits, since three 32-bit sizes could wrap round to a small sum.
          const uint64_t total = uint64_t(sizes[0]) + sizes[1] + sizes[2];
          if (total > r.Left()) Refuse("a bitmap of %llu bytes runs past the vector data", (unsigned long long)total);
          // The three parts lie back to back and only their total is padded: sizes 5, 3 and 2 make
          // 10 bytes, and 12 are skipped.
          const uint8_t* blocks[3] = {r.Here(), r.Here() + sizes[0], r.Here() + sizes[0] + sizes[1]};
          r.Skip(Pad4(size_t(total)), "a bitmap");
          // The result is not checked: a picture that can't be decoded leaves an item without a
          // texture, and the load goes on.
          LoadVectorBitmap(item, kind, width, height, blocks, sizes, jpegTables, jpegLength);
        }
      } else {
        item.type = 0;  // never drawn
      }
      // Added only once it is complete, so a shape sees the items before it and not itself.
      data->items.push_back(std::move(item));
    }
    data->kept = r.I32("the timeline");
    frameCount = r.I32("the timeline");
    for (float& b : data->bounds) b = r.F32("the timeline") * kUnit;
    const int32_t maskCount = r.I32("the timeline");
    maskWidth = r.I32("the timeline");
    maskHeight = r.I32("the timeline");
    // Must come before the casts to unsigned below, which would turn a negative count into a huge
    // one.
    if (frameCount < 0 || maskCount < 0) Refuse("vector data has %d frames and %d masks", frameCount, maskCount);
    if (maskCount > 0 && (maskWidth < 0 || maskHeight < 0 || maskWidth > 65535 || maskHeight > 65535))
      Refuse("vector data has masks of %d x %d pixels", maskWidth, maskHeight);
    // The smallest frame is five words: its item count and four bounds.
    data->frames.resize(r.Count(uint32_t(frameCount), 5, "frames"));
    for (VectorFrame& f : data->frames) {
      const int32_t n = r.I32("a frame");
      for (float& b : f.bounds) b = r.F32("a frame") * kUnit;
      f.items.resize(r.Count(uint32_t(std::max(n, 0)), V::kDisplayItemWords, "display items"));
      for (VectorDisplayItem& d : f.items) ReadDisplayItem(r, d);
    }
    r.Count(uint32_t(maskCount), 1, "masks");
    for (int32_t i = 0; i < maskCount; ++i) {
      const uint32_t length = r.U32("a mask");
      r.Need(Pad4(length), "a mask");
      // Only pointers into the block are kept. The runs are unpacked at the end, once the size and
      // the collision kind are known.
      maskData.push_back(r.Here());
      maskLengths.push_back(length);
      r.Skip(Pad4(length), "a mask");
    }
  } catch (const Refused& e) {
    g_lastError = e.why;
    return false;  // the partial records and their textures go with `data`
  }

  // Nothing can be refused from here on, so the sprite never ends up with half of a new block.
  m_vector = std::move(data);
  const VectorSpriteData& v = *m_vector;
  if (!maskData.empty()) {
    m_width = maskWidth, m_height = maskHeight;
    if (!m_fromGameData) m_collisionKind = SPRITE_COLLIDE_PRECISE;
  } else {
    // Bounds are ordered left, right, top, bottom, so 1 and 3 are the far edges.
    m_width = int32_t(v.bounds[1]), m_height = int32_t(v.bounds[3]);
    if (!m_fromGameData) m_collisionKind = SPRITE_COLLIDE_BBOX;
  }
  if (!m_fromGameData) m_bboxMode = SPRITE_BBOX_AUTO, m_preload = true;
  // A sprite from the game data keeps its own box and origin unless it has precise collisions.
  if (!m_fromGameData || m_collisionKind == SPRITE_COLLIDE_PRECISE) {
    m_bboxLeft = v.bounds[0], m_bboxTop = v.bounds[2], m_bboxRight = v.bounds[1], m_bboxBottom = v.bounds[3];
    m_xOrigin = xOrigin, m_yOrigin = yOrigin;
  }
  m_frameCount = frameCount;
  m_transparent = true;
  // The distance from the origin to the farthest corner of the box, with the fraction cut off: a
  // 32 x 8 box with its origin at (16, 4) gives 16.49 and so 16.
  float radius = 0;
  for (float cx : {m_bboxLeft, m_bboxRight})
    for (float cy : {m_bboxTop, m_bboxBottom})
      radius = std::max(radius, std::hypot(cx - float(m_xOrigin), cy - float(m_yOrigin)));
  m_boundingRadius = int32_t(radius);
  LoadVectorMasks(maskData.data(), maskLengths.data(), int32_t(maskData.size()));
  return true;
}
