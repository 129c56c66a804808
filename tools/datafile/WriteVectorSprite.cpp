// The shape data of a vector sprite, in the layout CSprite::LoadVectorData reads.
#include <cstring>

#include "datafile/Format.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"

namespace DataFile {

namespace {

namespace V = Vect;

// A growing byte buffer for the shape data. Numbers are copied in the byte order of the machine
// that runs this.
class Words {
 public:
  void U32(uint32_t v) {
    const size_t at = m_out.size();
    m_out.resize(at + 4);
    std::memcpy(&m_out[at], &v, 4);
  }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Bytes(const std::vector<uint8_t>& b) { m_out.insert(m_out.end(), b.begin(), b.end()); }
  // Fills with zeros to a multiple of 4 counted from the start of the buffer: 5 bytes become 8,
  // and 8 stay 8.
  void Pad() { m_out.resize((m_out.size() + 3) & ~size_t(3), 0); }
  template <size_t N>
  void Floats(const std::array<float, N>& f) {
    for (float v : f) F32(v);
  }
  std::vector<uint8_t>& Out() { return m_out; }

 private:
  std::vector<uint8_t> m_out;
};

// Takes x and y alternating. An odd list is refused, since the point count written beforehand is
// half its size, rounded down.
void Points(Words& w, const std::vector<float>& p, const char* what) {
  if (p.size() % 2) throw CWriteError(std::string("a vector mesh has an odd number of ") + what + " coordinates");
  for (float f : p) w.F32(f);
}
// Each 16-bit index is widened to a full 32-bit word in the output.
void Shorts(Words& w, const std::vector<uint16_t>& v) {
  for (uint16_t x : v) w.U32(x);
}

// Writes all counts first and then the arrays in the same order. Counts are in whole elements, not
// numbers: six vertex floats count as 3 points, six triangle indices as 2 triangles. The version
// tests on the counts and on the arrays must stay the same, or a reader loses its place.
void Mesh(Words& w, uint32_t version, const VectorMeshDef& m) {
  // The divisions below round down, so a leftover index would be written without being counted.
  // Points checks the coordinate and offset lists in the same way.
  if (m.triangles.size() % 3 || m.lineTriangles.size() % 3 || m.pairs.size() % 2 || m.aaEdges.size() % 2 ||
      m.lineAAEdges.size() % 2)
    throw CWriteError("a vector mesh has an incomplete triangle, pair or edge");
  w.I32(m.kept);
  w.I32(m.fillStyle);
  w.I32(m.lineStyle);
  for (size_t n : {m.vertices.size() / 2, m.pairs.size() / 2, m.triangles.size() / 3, m.lineVertices.size() / 2,
                   m.lineTriangles.size() / 3})
    w.U32(uint32_t(n));
  if (version >= V::kAAFillVersion) w.U32(uint32_t(m.aaEdges.size() / 2)), w.U32(uint32_t(m.aaOffsets.size() / 2));
  if (version >= V::kAALineVersion)
    w.U32(uint32_t(m.lineAAEdges.size() / 2)), w.U32(uint32_t(m.lineAAOffsets.size() / 2));
  Points(w, m.vertices, "vertex");
  Shorts(w, m.pairs);
  Shorts(w, m.triangles);
  Points(w, m.lineVertices, "line vertex");
  Shorts(w, m.lineTriangles);
  if (version >= V::kAAFillVersion) Shorts(w, m.aaEdges), Points(w, m.aaOffsets, "offset");
  if (version >= V::kAALineVersion) Shorts(w, m.lineAAEdges), Points(w, m.lineAAOffsets, "line offset");
}

// The type word decides what follows; a type not listed here writes that word alone.
void Fill(Words& w, uint32_t version, const VectorFillDef& f) {
  w.I32(f.type);
  switch (f.type) {
    case V::kFillSolid:
      w.U32(f.colour);
      break;
    case V::kFillGradient:
      w.I32(f.gradientKind);
      if (version >= V::kFrameIndexVersion) w.I32(f.frameIndex);
      w.Floats(f.matrix);
      w.U32(uint32_t(f.stops.size()));
      for (const auto& [ratio, colour] : f.stops) w.U32(ratio), w.U32(colour);
      break;
    case V::kFillBitmap:
      w.I32(f.fillKind);
      w.I32(f.bitmapId);
      w.Floats(f.matrix);
      break;
    default:
      break;
  }
}

// Shapes and bitmaps have a body; an item of another type consists of its type and id.
void Item(Words& w, uint32_t version, const VectorItemDef& item) {
  w.I32(item.type);
  w.I32(item.id);
  if (item.type == V::kItemShape) {
    w.Floats(item.bounds);
    w.U32(uint32_t(item.subshapes.size()));
    for (const VectorSubshapeDef& s : item.subshapes) {
      // The three counts lead, so fills, line colours and meshes can follow without separators.
      w.U32(uint32_t(s.fills.size()));
      w.U32(uint32_t(s.lineColours.size()));
      w.U32(uint32_t(s.meshes.size()));
      for (const VectorFillDef& f : s.fills) Fill(w, version, f);
      for (uint32_t c : s.lineColours) w.U32(c);
      for (const VectorMeshDef& m : s.meshes) Mesh(w, version, m);
    }
  } else if (item.type == V::kItemBitmap) {
    w.I32(item.bitmapKind);
    w.I32(item.width);
    w.I32(item.height);
    // From this version on a frame index replaces the pixel blocks. Before it, the sizes of all
    // blocks come first, then their bytes back to back, padded once after the last.
    if (version >= V::kFrameIndexVersion) {
      w.I32(item.frameIndex);
    } else {
      for (const auto& b : item.blocks) w.U32(uint32_t(b.size()));
      for (const auto& b : item.blocks) w.Bytes(b);
      w.Pad();
    }
  }
}

}  // namespace

// Lays out the JPEG tables, the items, the frames and then the masks. `def.version` picks the
// fields inside items, fills and meshes, so it must match the version the sprite record states.
std::vector<uint8_t> DataFile_EncodeVectorSprite(const VectorSpriteDef& def) {
  Words w;
  // Data without the word can't tell its version, so only the default one may be written that way.
  if (!def.versionWord && def.version != V::kDefaultVersion)
    throw CWriteError("vector data without a version word is version 4");
  if (def.versionWord) {
    // The flag shares a word with the table length and marks that a version word follows.
    w.U32(V::kLengthFlag | uint32_t(def.jpegTables.size()));
    w.U32(def.version);
  } else {
    w.U32(uint32_t(def.jpegTables.size()));
  }
  w.Bytes(def.jpegTables);
  w.Pad();
  w.U32(uint32_t(def.items.size()));
  for (const VectorItemDef& item : def.items) Item(w, def.version, item);
  w.I32(def.kept);
  w.I32(int32_t(def.frames.size()));
  // Bounds in the order x min, x max, y min, y max.
  w.Floats(def.bounds);
  // Mask count and size go before the frames, while the mask bytes come after them.
  w.I32(int32_t(def.masks.size()));
  w.I32(def.maskWidth);
  w.I32(def.maskHeight);
  for (const VectorFrameDef& f : def.frames) {
    w.I32(int32_t(f.items.size()));
    w.Floats(f.bounds);
    for (const VectorDisplayDef& d : f.items) {
      // Each displayed item is 4 words, two colours of 4 words, its bounds and its matrix.
      for (int32_t v : {d.drawn, d.item, d.depth, d.clipDepth}) w.I32(v);
      // Stored channel order: 2, 1, 0, 3.
      for (const auto* c : {&d.mul, &d.add})
        for (int k : {2, 1, 0, 3}) w.I32((*c)[size_t(k)]);
      w.Floats(d.bounds);
      w.Floats(d.matrix);
    }
  }
  for (const auto& m : def.masks) {
    // The length leaves out the padding: a 5-byte mask writes 5, its bytes and 3 zeros.
    w.U32(uint32_t(m.size()));
    w.Bytes(m);
    w.Pad();
  }
  // Out returns a reference, so without the move the whole buffer would be copied. `w` is not used
  // afterwards.
  return std::move(w.Out());
}

}  // namespace DataFile
