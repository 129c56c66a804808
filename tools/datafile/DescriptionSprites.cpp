// The "sprites" part of a description: one object per sprite slot (null leaves a hole). Frames
// name page entries of "textures.entries" by index; masks are rows of '#' (solid) and '.'.
#include "datafile/DescriptionReader.h"
#include "datafile/Format.h"

#include <algorithm>
#include <array>

namespace DataFile {

// One sequence record (DescriptionSequences.cpp).
SequenceDef Description_ReadSequence(json_object* sequence, const std::string& file, const std::string& path);

namespace {

// Sprite reads one slot and hands the nested parts to Mask, Vector and Bytes, each with the path
// of its own element so that an error points at the exact row or number.
class CSpriteReader : public CJsonReader {
 public:
  using CJsonReader::CJsonReader;

  // Each element is limited to 0..255 before the cast, so no value is cut.
  void Bytes(Json* o, const std::string& path, const char* key, std::vector<uint8_t>& out) const {
    List(o, path, key, out, [&](Json* e, const std::string& p) { return uint8_t(Integer(e, p, 0, 255)); });
  }

  // Rows of '#' and '.' into a one-bit mask of w x h.
  std::vector<uint8_t> Mask(Json* rows, const std::string& path, int32_t w, int32_t h) const {
    if (Array(rows, path) != size_t(h)) Fail(path, "a mask needs one row per pixel row");
    // Each row is padded to whole bytes: a width of 10 gives (10 + 7) / 8 = 2 bytes, a width of 8
    // gives 1.
    const size_t stride = size_t(w + 7) / 8;
    // All bits start clear, so a '.' needs no write below.
    std::vector<uint8_t> bits(stride * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y) {
      Json* row = json_object_array_get_idx(rows, size_t(y));
      const std::string p = path + "[" + std::to_string(y) + "]";
      // The exact length is required because the loop below reads w characters from the row. A
      // null row fails the type test.
      if (!json_object_is_type(row, json_type_string) || json_object_get_string_len(row) != w)
        Fail(p, "expected a row of " + std::to_string(w) + " '#' or '.'");
      const char* text = json_object_get_string(row);
      for (int32_t x = 0; x < w; ++x) {
        if (text[x] != '#' && text[x] != '.') Fail(p, "expected '#' or '.'");
        // The leftmost pixel is the highest bit of its byte. For x = 10 that is byte 1 of the row
        // and 0x80 >> 2 = 0x20.
        if (text[x] == '#') bits[size_t(y) * stride + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      }
    }
    return bits;
  }

  // The order of reads matters: the size comes before the default box and the masks, and
  // "vector_version" before "vector", because the later steps use the earlier values.
  SpriteDef Sprite(Json* e, const std::string& p) const {
    SpriteDef s;
    // A null entry returns before any key is asked for, so a hole needs no name.
    if (json_object_is_type(e, json_type_null)) {
      s.present = false;
      return s;
    }
    Object(e, p, {"name", "width", "height", "bbox", "transparent", "smooth", "preload", "bbox_mode", "collision_kind",
                "origin", "old_layout", "version", "kind", "playback_speed", "playback_speed_type", "frames", "masks",
                "vector_version", "vector_data", "vector", "skeleton_version", "skeleton", "atlas", "skeleton_pages", "sequence", "nine_slice"});
    Text(e, p, "name", s.name);
    if (s.name.empty()) Fail(p + ".name", "the name is empty");
    Int(e, p, "width", s.width);
    Int(e, p, "height", s.height);
    // Keeps both sides within 0..65535 before Mask uses them to size its buffer.
    if (s.width < 0 || s.height < 0 || s.width > 65535 || s.height > 65535) Fail(p, "frame size out of range");
    // The default box covers the whole frame with inclusive edges: 16 x 8 gives right 15 and
    // bottom 7. It is set first so that "bbox" can replace it.
    s.bboxRight = s.width - 1, s.bboxBottom = s.height - 1;
    std::vector<int32_t> box, origin;
    IntList(e, p, "bbox", box);
    // Asking for the key as well as the size separates a missing "bbox", which keeps the default,
    // from an empty or short list, which is an error.
    if (Get(e, "bbox") && box.size() != 4) Fail(p + ".bbox", "expected [left, top, right, bottom]");
    if (box.size() == 4) s.bboxLeft = box[0], s.bboxTop = box[1], s.bboxRight = box[2], s.bboxBottom = box[3];
    IntList(e, p, "origin", origin);
    if (Get(e, "origin") && origin.size() != 2) Fail(p + ".origin", "expected [x, y]");
    if (origin.size() == 2) s.xOrigin = origin[0], s.yOrigin = origin[1];
    Bool(e, p, "transparent", s.transparent);
    Bool(e, p, "smooth", s.smooth);
    Bool(e, p, "preload", s.preload);
    Int(e, p, "bbox_mode", s.bboxMode);
    Int(e, p, "collision_kind", s.collisionKind);
    // The key is the reverse of the field: without "old_layout" the sprite is extended.
    bool old = false;
    Bool(e, p, "old_layout", old);
    s.extended = !old;
    Int(e, p, "version", s.version);
    Int(e, p, "kind", s.kind);
    Float(e, p, "playback_speed", s.playbackSpeed);
    Int(e, p, "playback_speed_type", s.playbackSpeedType);
    IntList(e, p, "frames", s.frames);
    // Each mask is checked against the sprite's own width and height, not against its bounding
    // box.
    List(e, p, "masks", s.masks, [&](Json* m, const std::string& q) { return Mask(m, q, s.width, s.height); });
    Int(e, p, "vector_version", s.vectorVersion);
    Bytes(e, p, "vector_data", s.vectorData);
    if (Json* v = Get(e, "vector")) {
      if (Get(e, "vector_data")) Fail(p + ".vector", "give either \"vector\" or \"vector_data\"");
      s.hasVector = true;
      // The version is passed along because the vector data keeps a copy of its own.
      s.vector = Vector(v, p + ".vector", s.vectorVersion);
    }
    Int(e, p, "skeleton_version", s.skeletonVersion);
    Text(e, p, "skeleton", s.skeletonText);
    Text(e, p, "atlas", s.atlasText);
    List(e, p, "skeleton_pages", s.skeletonPages, [&](Json* v, const std::string& q) {
      std::vector<int32_t> size;
      if (!json_object_is_type(v, json_type_array) || json_object_array_length(v) != 2) Fail(q, "expected [width, height]");
      for (size_t k = 0; k < 2; ++k)
        size.push_back(int32_t(Integer(json_object_array_get_idx(v, k), q, 0, 65535)));
      return std::pair<uint32_t, uint32_t>{uint32_t(size[0]), uint32_t(size[1])};
    });
    // The path is extended with ".sequence", so an error inside the record still names the sprite
    // that holds it.
    if (Json* q = Get(e, "sequence"); q && json_object_is_type(q, json_type_object)) {
      s.hasSequenceRecord = true;
      s.sequenceRecord = Description_ReadSequence(q, m_file, p + ".sequence");
    } else {
      // Also reached when the key is missing. A value that is neither an object nor a list of
      // bytes is left for Bytes to judge.
      Bytes(e, p, "sequence", s.sequence);
    }
    if (Json* n = Get(e, "nine_slice")) {
      const std::string q = p + ".nine_slice";
      Object(n, q, {"left", "top", "right", "bottom", "enabled", "tile_modes"});
      // The flag records that the key was given, even if the object is empty; edges not named in
      // it keep their defaults.
      s.hasNineSlice = true;
      Int(n, q, "left", s.nineSlice.left);
      Int(n, q, "top", s.nineSlice.top);
      Int(n, q, "right", s.nineSlice.right);
      Int(n, q, "bottom", s.nineSlice.bottom);
      Bool(n, q, "enabled", s.nineSlice.enabled);
      std::vector<int32_t> modes;
      IntList(n, q, "tile_modes", modes);
      // This check keeps k within 0..4 in the loop below. A shorter list changes only the first
      // modes.
      if (modes.size() > 5) Fail(q + ".tile_modes", "at most five tile modes");
      for (size_t k = 0; k < modes.size(); ++k) s.nineSlice.tileModes[k] = modes[k];
    }
    return s;
  }

  // Bounds in stored units: x min, x max, y min, y max.
  using Box = std::array<float, 4>;
  // Widens the box just enough to take in one point; the order of the four values is the one given
  // for Box.
  static void Grow(Box& b, float x, float y) {
    b = {std::min(b[0], x), std::max(b[1], x), std::min(b[2], y), std::max(b[3], y)};
  }
  // The box starts inside out, so the first point given to Grow becomes both its minimum and its
  // maximum. lowest() is needed because min() of a float is the smallest positive normal value,
  // which would be wrong for negative coordinates.
  static constexpr Box kEmpty = {std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                                 std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()};
  // A box that no point has reached still has its minimum above its maximum. It becomes four
  // zeros, so the huge start values do not reach the stored bounds.
  static Box OrZero(const Box& b) { return b[0] > b[1] ? Box{} : b; }

  // One solid-filled shape: {"colour", "triangles": [[x1, y1, x2, y2, x3, y3], ...]} in pixels.
  VectorItemDef VectorShape(Json* o, const std::string& p, int32_t id) const {
    Object(o, p, {"colour", "triangles"});
    VectorFillDef fill;
    fill.type = Vect::kFillSolid;
    Colour(o, p, "colour", fill.colour);
    VectorMeshDef mesh;
    // The subshape built below holds a single fill, so the mesh refers to index 0.
    mesh.fillStyle = 0;
    Box box = kEmpty;
    Each(o, p, "triangles", [&](Json* t, const std::string& q) {
      if (Array(t, q) != 6) Fail(q, "expected [x1, y1, x2, y2, x3, y3]");
      // Vertices are stored as x, y pairs, so half the size is the vertex count. Indices are
      // 16-bit: 21845 triangles make 65535 vertices with a last index of 65534, and one more
      // triangle is refused.
      if (mesh.vertices.size() / 2 + 3 > 65535) Fail(q, "too many triangles in one shape");
      for (size_t k = 0; k < 6; k += 2) {
        const float x = float(Number(json_object_array_get_idx(t, k), At(q, k))) * kStoredPerPixel;
        const float y = float(Number(json_object_array_get_idx(t, k + 1), At(q, k + 1))) * kStoredPerPixel;
        // The index is taken before the vertex is added, so it names the vertex about to be
        // stored. Corners are not shared: the second triangle uses 3, 4 and 5 even where it
        // touches the first.
        mesh.triangles.push_back(uint16_t(mesh.vertices.size() / 2));
        mesh.vertices.insert(mesh.vertices.end(), {x, y});
        Grow(box, x, y);
      }
    });
    VectorItemDef item;
    item.type = Vect::kItemShape;
    item.id = id;
    item.bounds = OrZero(box);
    item.subshapes.push_back({{fill}, {}, {mesh}});
    return item;
  }

  // {"shapes": [...], "frames": [[{"shape", "x", "y"}, ...], ...]}: each frame places shapes,
  // later ones above, moved by whole pixels or fractions.
  VectorSpriteDef Vector(Json* o, const std::string& p, uint32_t version) const {
    // Shapes are read first, whatever their order in the JSON, because the frames refer to them by
    // index and use their bounds.
    Object(o, p, {"shapes", "frames"});
    VectorSpriteDef v;
    v.version = version;
    Each(o, p, "shapes", [&](Json* e, const std::string& q) {
      // The id is the list size before the push, so it equals the position of the shape in
      // v.items.
      v.items.push_back(VectorShape(e, q, int32_t(v.items.size())));
    });
    Box all = kEmpty;
    Each(o, p, "frames", [&](Json* f, const std::string& q) {
      VectorFrameDef frame;
      Box framed = kEmpty;
      const size_t n = Array(f, q);
      for (size_t i = 0; i < n; ++i) {
        Json* e = json_object_array_get_idx(f, i);
        const std::string r = At(q, i);
        Object(e, r, {"shape", "x", "y"});
        VectorDisplayDef d;
        // The upper limit is the last shape. Without shapes it is -1, so no index can pass and the
        // lookup of the bounds below stays in range.
        d.item = int32_t(Integer(Required(e, r, "shape"), Join(r, "shape"), 0, int64_t(v.items.size()) - 1));
        // Depths start at 1 and rise with the position in the frame, which puts later shapes above
        // earlier ones.
        d.depth = int32_t(i) + 1;
        float x = 0, y = 0;
        Float(e, r, "x", x);
        Float(e, r, "y", y);
        // Elements 2 and 5 carry the shift in x and y, in stored units: x = 3 pixels becomes 60.
        d.matrix[2] = x * kStoredPerPixel, d.matrix[5] = y * kStoredPerPixel;
        const Box& b = v.items[size_t(d.item)].bounds;
        // Both x bounds move by the x shift and both y bounds by the y shift. A shape of {0, 200,
        // 0, 100} moved by 3 and 1 pixels gets {60, 260, 20, 120}.
        d.bounds = {b[0] + d.matrix[2], b[1] + d.matrix[2], b[2] + d.matrix[5], b[3] + d.matrix[5]};
        // Two opposite corners are enough to take in the whole rectangle.
        Grow(framed, d.bounds[0], d.bounds[2]);
        Grow(framed, d.bounds[1], d.bounds[3]);
        frame.items.push_back(d);
      }
      frame.bounds = OrZero(framed);
      // An empty frame is left out, since its all-zero box would pull the bounds of the whole
      // sprite to the origin.
      if (!frame.items.empty()) Grow(all, frame.bounds[0], frame.bounds[2]), Grow(all, frame.bounds[1], frame.bounds[3]);
      v.frames.push_back(std::move(frame));
    });
    v.bounds = OrZero(all);
    return v;
  }

  static constexpr float kStoredPerPixel = 20.0f;  // shape data counts twentieths of a pixel
};

}  // namespace

// Appends one slot per element, null included, so the position in the list is the sprite index
// when game.sprites starts out empty.
void Description_ReadSprites(json_object* sprites, const std::string& file, GameData& game) {
  CSpriteReader r(file);
  const size_t n = r.Array(sprites, "sprites");
  for (size_t i = 0; i < n; ++i)
    game.sprites.push_back(r.Sprite(json_object_array_get_idx(sprites, i), "sprites[" + std::to_string(i) + "]"));
}

}  // namespace DataFile
