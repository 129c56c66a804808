// Reading the atlas text and the JSON skeleton (format: tools/kfdata/README.md).
#include <json-c/json.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "drawing/skeleton/Skeleton.h"

namespace {

// Process-wide hooks that give an atlas page its texture and take it away again. Both may stay
// null: pages are then parsed and freed without any texture work.
spAtlasPageHook g_createTexture = nullptr;
void (*g_disposeTexture)(spAtlasPage*) = nullptr;
thread_local std::string g_atlasError;  // atlases are also read on workers

// An all-blank string has no first character to find and would give a bad range for substr, so it
// is answered with an empty string first.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Up to four comma-separated integers.
int Ints(const std::string& v, int out[4]) {
  // Returns how many parts were found; entries of out past that count keep the caller's values. A
  // part that is not a number reads as 0, so "true" gives a count of 1 and out[0] = 0, while "12,
  // 7" gives a count of 2.
  int n = 0;
  std::stringstream ss(v);
  std::string part;
  while (n < 4 && std::getline(ss, part, ',')) out[n++] = std::atoi(Trim(part).c_str());
  return n;
}

}  // namespace

// The hooks are plain globals without a lock, so they need to be in place before the first atlas
// is created, above all when workers read atlases too.
void spAtlas_setTextureHooks(spAtlasPageHook create, void (*dispose)(spAtlasPage*)) {
  g_createTexture = create;
  g_disposeTexture = dispose;
}

// The message is kept per thread, so ask on the thread that called spAtlas_create. The pointer is
// good only until that thread's message next changes, and the text is empty after a successful
// read.
const char* spAtlas_lastError() { return g_atlasError.c_str(); }

// For atlases built by hand: CreateAttachment fills in one page and one region itself, and no
// texture hook runs.
spAtlas* spAtlas_createEmpty() { return new spAtlas(); }

// Parses the text line by line, then creates the page textures, then works out the texture
// coordinates. Returns null and sets the error text on failure. On success the caller owns the
// atlas and gives it back through spAtlas_dispose.
spAtlas* spAtlas_create(const char* text, int length, const char* dir, void* rendererObject) {
  // Cleared up front so that a message from an earlier failed read on this thread is not taken for
  // this one.
  g_atlasError.clear();
  if (!text || length <= 0) {
    g_atlasError = "empty atlas";
    return nullptr;
  }
  // Held by a unique_ptr until the end, so the early returns below free whatever pages and regions
  // were already read.
  auto atlas = std::make_unique<spAtlas>();
  atlas->rendererObject = rendererObject;
  std::stringstream in(std::string(text, size_t(length)));
  std::string line;
  spAtlasPage* page = nullptr;
  spAtlasRegion* region = nullptr;
  // Says how to take the next line without a colon: as a page name when true, as a region name
  // otherwise. It starts true because the text opens with a page.
  bool newPage = true;
  std::vector<spAtlasPage*> made;
  while (std::getline(in, line)) {
    const std::string t = Trim(line);
    // A blank line ends the page. Dropping region as well keeps the key lines that follow the next
    // page name from being written into the last region of the page before.
    if (t.empty()) {
      newPage = true;
      region = nullptr;
      continue;
    }
    // The colon alone tells the two kinds of line apart: "head.png" is a name, "size: 64,32" is a
    // key with its value.
    const size_t colon = t.find(':');
    if (colon == std::string::npos) {
      if (newPage) {
        auto p = std::make_unique<spAtlasPage>();
        p->name = t;
        p->atlas = atlas.get();
        // The raw pointer is taken before the move; the page stays at the same address on the heap
        // however much the vector grows.
        page = p.get();
        atlas->pages.push_back(std::move(p));
        made.push_back(page);
        newPage = false;
      } else {
        if (!page) break;
        auto r = std::make_unique<spAtlasRegion>();
        r->name = t;
        r->page = page;
        region = r.get();
        atlas->regions.push_back(std::move(r));
      }
      continue;
    }
    // A key line needs a page to belong to. This fails before the create hook has run, so there is
    // no texture to give back.
    if (!page) {
      g_atlasError = "atlas text does not start with a page name";
      return nullptr;
    }
    // Numbers are read from every value up front, and n tells the branches below whether enough of
    // them were there. A key with too few is ignored.
    const std::string key = Trim(t.substr(0, colon)), value = Trim(t.substr(colon + 1));
    int v[4] = {0, 0, 0, 0};
    const int n = Ints(value, v);
    // Keys ahead of the first region name describe the page. Just the size is used; it is the
    // divisor for the texture coordinates.
    if (!region) {
      if (key == "size" && n >= 2) page->width = v[0], page->height = v[1];
      continue;
    }
    // Two spellings of the same facts are accepted: "xy" with "size", or "bounds" for all four,
    // and likewise "offset" with "orig", or "offsets". Unknown keys are passed over.
    if (key == "xy" && n >= 2) region->x = v[0], region->y = v[1];
    else if (key == "size" && n >= 2) region->width = v[0], region->height = v[1];
    else if (key == "bounds" && n >= 4) region->x = v[0], region->y = v[1], region->width = v[2], region->height = v[3];
    else if (key == "orig" && n >= 2) region->originalWidth = v[0], region->originalHeight = v[1];
    else if (key == "offset" && n >= 2) region->offsetX = v[0], region->offsetY = v[1];
    else if (key == "offsets" && n >= 4)
      region->offsetX = v[0], region->offsetY = v[1], region->originalWidth = v[2], region->originalHeight = v[3];
    else if (key == "rotate") region->rotate = value == "true" || value == "90";
    else if (key == "index") region->index = v[0];
  }
  if (atlas->pages.empty()) {
    g_atlasError = "atlas text has no pages";
    return nullptr;
  }
  const std::string directory = dir ? dir : "";
  // Textures are made only once the whole text has been read, so a hook sees pages with their size
  // filled in. The directory is put in front of the page name as it is, so it must end with its
  // own separator.
  for (spAtlasPage* p : made)
    if (g_createTexture) g_createTexture(p, (directory + p->name).c_str());
  for (auto& r : atlas->regions) {
    // A region without trimming data counts as untrimmed: its full size is its packed size.
    if (r->originalWidth <= 0) r->originalWidth = r->width;
    if (r->originalHeight <= 0) r->originalHeight = r->height;
    // The lower limit of 1 avoids a division by zero for a page without a size.
    const float w = float(std::max(r->page->width, 1)), h = float(std::max(r->page->height, 1));
    // A rotated region lies on its side in the page, so its extents there are swapped. With x =
    // 10, y = 0, width 30, height 20 and rotate set on a 100 by 100 page, pw is 20 and ph is 30,
    // which gives u 0.1 to 0.3 and v 0 to 0.3.
    const int pw = r->rotate ? r->height : r->width, ph = r->rotate ? r->width : r->height;
    r->u = float(r->x) / w, r->v = float(r->y) / h;
    r->u2 = float(r->x + pw) / w, r->v2 = float(r->y + ph) / h;
  }
  return atlas.release();
}

// The hook runs on each page while the page still exists; the pages and regions go afterwards.
// Attachments keep plain pointers to regions, so they must not be used once their atlas is gone.
void spAtlas_dispose(spAtlas* atlas) {
  if (!atlas) return;
  for (auto& p : atlas->pages)
    if (g_disposeTexture) g_disposeTexture(p.get());
  delete atlas;
}

// A linear search by exact name; with duplicate names the first one in the text wins. The result
// belongs to the atlas.
spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name) {
  if (!atlas || !name) return nullptr;
  for (const auto& r : atlas->regions)
    if (r->name == name) return r.get();
  return nullptr;
}

// ---------------------------------------------------------------- attachment loader

spAtlasAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas) {
  // The loader borrows the atlas. CreateAttachment disposes the loader straight after use and
  // keeps the atlas.
  auto* l = new spAtlasAttachmentLoader();
  l->atlas = atlas;
  return l;
}
void spAttachmentLoader_dispose(spAtlasAttachmentLoader* loader) { delete loader; }

// Makes region attachments only, and returns null for other types or when path names no region.
// The size comes from the untrimmed region. The corner offsets are not computed here, so the
// caller sets position, scale and rotation and then calls spRegionAttachment_updateOffset. The
// skin is ignored.
spAttachment* spAttachmentLoader_createAttachment(spAtlasAttachmentLoader* loader, spSkin*, spAttachmentType type,
                                                  const char* name, const char* path) {
  if (type != SP_ATTACHMENT_REGION) return nullptr;
  spAtlasRegion* r = spAtlas_findRegion(loader->atlas, path);
  if (!r) return nullptr;
  auto* a = new spRegionAttachment();
  a->name = name;
  a->path = path;
  a->region = r;
  a->width = float(r->originalWidth), a->height = float(r->originalHeight);
  spRegionAttachment_setUVs(a, r->u, r->v, r->u2, r->v2, r->rotate);
  return a;
}

// ---------------------------------------------------------------- JSON skeleton

namespace {

// Thrown from any depth of Reader and caught in spSkeletonJson_readSkeletonData, which copies the
// text into the reader's error field.
struct ReadError {
  std::string text;
};

// Gives null for a missing key, for a JSON null and for a parent that is null or no object, so
// lookups can be chained without checks. The reference is borrowed from the tree and must not be
// put.
json_object* Get(json_object* o, const char* key) {
  json_object* v = nullptr;
  return o && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v) ? v : nullptr;
}
// Integers are accepted as well, since "x": 5 and "x": 5.0 parse to different types. A number
// written as a string falls back to the default.
float Num(json_object* o, const char* key, float def) {
  json_object* v = Get(o, key);
  return v && (json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int))
             ? float(json_object_get_double(v))
             : def;
}
// A fractional number is cut towards zero: 2.9 reads as 2.
int Int(json_object* o, const char* key, int def) {
  json_object* v = Get(o, key);
  return v && (json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int))
             ? json_object_get_int(v)
             : def;
}
// Returns a copy, so the result does not depend on the JSON tree. A value of another type gives
// the default.
std::string Str(json_object* o, const char* key, const char* def = "") {
  json_object* v = Get(o, key);
  return v && json_object_is_type(v, json_type_string) ? json_object_get_string(v) : def;
}
bool IsArray(json_object* o) { return o && json_object_is_type(o, json_type_array); }
bool IsObject(json_object* o) { return o && json_object_is_type(o, json_type_object); }

// "rrggbbaa" (or "rrggbb"), hex.
spColor Colour(const std::string& hex, spColor def) {
  // Any other length, the empty string of a missing key included, gives the default. "ff8000"
  // becomes 1, 0.502, 0 with alpha 1; "ff800000" is the same colour with alpha 0. A pair that is
  // not hex reads as 0.
  if (hex.size() != 8 && hex.size() != 6) return def;
  auto ch = [&](size_t i) { return float(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)) / 255.0f; };
  return {ch(0), ch(2), ch(4), hex.size() == 8 ? ch(6) : 1.0f};
}

// Gives an empty list for a missing or non-array value. Every element yields one entry, with 0 for
// a null, so positions match the JSON array; ReadVertices relies on that.
std::vector<float> Floats(json_object* arr, float scale = 1) {
  std::vector<float> v;
  if (!IsArray(arr)) return v;
  const size_t n = json_object_array_length(arr);
  v.reserve(n);
  for (size_t i = 0; i < n; ++i) v.push_back(float(json_object_get_double(json_object_array_get_idx(arr, i))) * scale);
  return v;
}

// Fills one spSkeletonData from one JSON tree. Read runs the sections in turn, each helper appends
// finished objects to data_, and a fault anywhere throws ReadError, which abandons the whole read.
// The objects refer to each other by plain pointers or indices, which hold because each sits in
// its own allocation.
class Reader {
 public:
  Reader(spSkeletonJson* j, spSkeletonData* d) : json_(j), data_(d) {}

  void Read(json_object* root) {
    if (!IsObject(root)) throw ReadError{"the skeleton is not a JSON object"};
    if (json_object* sk = Get(root, "skeleton")) data_->width = Num(sk, "width", 0), data_->height = Num(sk, "height", 0);
    // The order matters. Slots look up bones, skins look up slots and check bone indices, and
    // animations look up bones, slots and events, each in what data_ already holds.
    ReadBones(Get(root, "bones"));
    ReadSlots(Get(root, "slots"));
    ReadSkins(Get(root, "skins"));
    ReadEvents(Get(root, "events"));
    ReadAnimations(Get(root, "animations"));
  }

 private:
  // Keeps the rule that a bone comes after its parent: the parent is searched among the bones read
  // so far, so a child listed too early is an error. Exactly one bone, at index 0, has no parent.
  void ReadBones(json_object* bones) {
    if (!IsArray(bones) || json_object_array_length(bones) == 0) throw ReadError{"the skeleton has no bones"};
    const float s = json_->scale;
    for (size_t i = 0; i < json_object_array_length(bones); ++i) {
      json_object* b = json_object_array_get_idx(bones, i);
      auto bd = std::make_unique<spBoneData>();
      // Every pass either appends a bone or throws, so the index always equals the position in
      // data_->bones.
      bd->index = int(i);
      bd->name = Str(b, "name");
      if (bd->name.empty()) throw ReadError{"a bone has no name"};
      const std::string parent = Str(b, "parent");
      if (!parent.empty()) {
        bd->parent = spSkeletonData_findBone(data_, parent.c_str());
        if (!bd->parent) throw ReadError{"parent bone not found: " + parent};
      } else if (i > 0) {
        throw ReadError{"only the first bone may be without parent: " + bd->name};
      }
      // Lengths and positions take the reader's scale; angles, scale factors and shear have no
      // unit of length and are left alone.
      bd->length = Num(b, "length", 0) * s;
      bd->x = Num(b, "x", 0) * s, bd->y = Num(b, "y", 0) * s;
      bd->rotation = Num(b, "rotation", 0);
      bd->scaleX = Num(b, "scaleX", 1), bd->scaleY = Num(b, "scaleY", 1);
      bd->shearX = Num(b, "shearX", 0), bd->shearY = Num(b, "shearY", 0);
      data_->bones.push_back(std::move(bd));
    }
  }

  // Slots are optional, but a value that is no array is an error. The array position becomes the
  // slot index that skins and timelines use.
  void ReadSlots(json_object* slots) {
    if (!slots) return;
    if (!IsArray(slots)) throw ReadError{"\"slots\" is not an array"};
    for (size_t i = 0; i < json_object_array_length(slots); ++i) {
      json_object* o = json_object_array_get_idx(slots, i);
      auto sd = std::make_unique<spSlotData>();
      sd->index = int(i);
      sd->name = Str(o, "name");
      const std::string bone = Str(o, "bone");
      sd->boneData = spSkeletonData_findBone(data_, bone.c_str());
      if (!sd->boneData) throw ReadError{"slot bone not found: " + bone};
      sd->color = Colour(Str(o, "color"), spColor{});
      const std::string dark = Str(o, "dark");
      // The presence of "dark" switches on the second colour. If its text is malformed the slot
      // still has a dark colour, with all channels 0.
      if (!dark.empty()) sd->hasDarkColor = true, sd->darkColor = Colour(dark, spColor{0, 0, 0, 0});
      // Kept as a name, since the skins that hold the attachments are read later.
      sd->attachmentName = Str(o, "attachment");
      // A blend name that is not one of the three tested below counts as normal.
      const std::string blend = Str(o, "blend", "normal");
      sd->blendMode = blend == "additive" ? SP_BLEND_MODE_ADDITIVE
                      : blend == "multiply" ? SP_BLEND_MODE_MULTIPLY
                      : blend == "screen"   ? SP_BLEND_MODE_SCREEN
                                            : SP_BLEND_MODE_NORMAL;
      data_->slots.push_back(std::move(sd));
    }
  }

  // For places where a slot must exist. It turns a failed lookup into an error that names the
  // slot.
  int SlotIndex(const char* name) {
    const spSlotData* s = spSkeletonData_findSlot(data_, name);
    if (!s) throw ReadError{std::string("slot not found: ") + name};
    return s->index;
  }

  // A skins array of {"name", "attachments"} or an object of name to attachments.
  void ReadSkins(json_object* skins) {
    // Missing skins are fine. In the object form the key is the skin's name.
    if (!skins) return;
    if (IsArray(skins)) {
      for (size_t i = 0; i < json_object_array_length(skins); ++i) {
        json_object* o = json_object_array_get_idx(skins, i);
        ReadSkin(Str(o, "name"), Get(o, "attachments"));
      }
    } else if (IsObject(skins)) {
      // The json-c macro declares its variables ahead of the loop it opens, so it needs the braces
      // of this branch around it.
      json_object_object_foreach(skins, name, body) ReadSkin(name, body);
    }
    // Clipping attachments gave their end slot by name, and the names are resolved here in one go.
    // An unknown name is no error, unlike in SlotIndex, and leaves endSlot null. The attachments
    // are still alive because the skins hold them.
    for (auto& clip : pendingEnds_) {
      clip.first->endSlot = spSkeletonData_findSlot(data_, clip.second.c_str());
    }
  }

  // The JSON nests slot name, then attachment name, then body. An unknown slot fails the read,
  // while an attachment of a kind that ReadAttachment answers with null is left out.
  void ReadSkin(const std::string& name, json_object* attachments) {
    auto skin = std::make_unique<spSkin>();
    skin->name = name;
    if (IsObject(attachments)) {
      json_object_object_foreach(attachments, slotName, map) {
        const int slot = SlotIndex(slotName);
        if (!IsObject(map)) continue;
        json_object_object_foreach(map, attName, body) {
          std::shared_ptr<spAttachment> a = ReadAttachment(attName, body);
          if (a) spSkin_setAttachment(skin.get(), slot, attName, std::move(a));
        }
      }
    }
    // The skin does not move when its unique_ptr does, so the pointer taken here stays good.
    if (name == "default") data_->defaultSkin = skin.get();
    data_->skins.push_back(std::move(skin));
  }

  // verticesLength counts coordinates, two per vertex. A list of just that length holds plain x, y
  // pairs; any other length is taken as weighted. For one vertex, "5, 6" is plain, and "1, 0, 5,
  // 6, 1" means one bone, index 0, at 5, 6 with weight 1.
  void ReadVertices(json_object* o, spVertexAttachment* a, size_t verticesLength) {
    const std::vector<float> v = Floats(Get(o, "vertices"));
    a->worldVerticesLength = int(verticesLength);
    if (v.size() == verticesLength) {
      a->vertices = v;
      for (float& f : a->vertices) f *= json_->scale;
      return;
    }
    // Weighted: bone count, then bone index, x, y, weight per bone.
    for (size_t i = 0; i < v.size();) {
      const int n = int(v[i++]);
      // Checked before the inner loop reads, as the count comes from the file and could otherwise
      // lead past the end of the list.
      if (n < 0 || i + size_t(n) * 4 > v.size()) throw ReadError{"bad weighted vertices in " + a->name};
      a->bones.push_back(n);
      for (int k = 0; k < n; ++k, i += 4) {
        const int bone = int(v[i]);
        if (bone < 0 || size_t(bone) >= data_->bones.size()) throw ReadError{"bad vertex bone in " + a->name};
        a->bones.push_back(bone);
        // Each bone of a vertex adds x, y and weight to vertices. Only the position is scaled; a
        // scaled weight would change the blend.
        a->vertices.push_back(v[i + 1] * json_->scale);
        a->vertices.push_back(v[i + 2] * json_->scale);
        a->vertices.push_back(v[i + 3]);
      }
    }
    // Counts the vertices by hopping from one bone count to the next. With bones {2, 0, 1, 1, 0} i
    // goes 0, 3, 5, so there are 2 vertices and verticesLength must be 4.
    size_t count = 0;
    for (size_t i = 0; i < a->bones.size(); i += size_t(a->bones[i]) + 1) ++count;
    if (count * 2 != verticesLength) throw ReadError{"vertex count does not match in " + a->name};
  }

  // Builds the attachment for one skin entry, or throws. Region and mesh attachments point into
  // the reader's atlas, so that atlas has to outlive the skeleton data.
  std::shared_ptr<spAttachment> ReadAttachment(const std::string& name, json_object* o) {
    const std::string type = Str(o, "type", "region");
    // The region name is "path", failing that "name", failing that the key in the skin. An entry
    // "head" with "name": "head2" is thus looked up as head2 but stays known as head. The inner
    // string lives until the end of the statement, long enough for its c_str().
    const std::string path = Str(o, "path", Str(o, "name", name.c_str()).c_str());
    const float s = json_->scale;
    if (type == "region") {
      auto a = std::make_shared<spRegionAttachment>();
      a->name = name, a->path = path;
      a->region = spAtlas_findRegion(json_->atlas, path.c_str());
      // One missing region fails the whole skeleton. The same happens when the reader has no
      // atlas, since the lookup then finds nothing.
      if (!a->region) throw ReadError{"region not found in atlas: " + path};
      a->x = Num(o, "x", 0) * s, a->y = Num(o, "y", 0) * s;
      a->scaleX = Num(o, "scaleX", 1), a->scaleY = Num(o, "scaleY", 1), a->rotation = Num(o, "rotation", 0);
      a->width = Num(o, "width", 32) * s, a->height = Num(o, "height", 32) * s;
      a->color = Colour(Str(o, "color"), spColor{});
      spRegionAttachment_setUVs(a.get(), a->region->u, a->region->v, a->region->u2, a->region->v2, a->region->rotate);
      // Comes last because the corner offsets are computed from the position, scale, rotation and
      // size set above.
      spRegionAttachment_updateOffset(a.get());
      return a;
    }
    if (type == "mesh") {
      auto a = std::make_shared<spMeshAttachment>();
      a->name = name, a->path = path;
      a->region = spAtlas_findRegion(json_->atlas, path.c_str());
      if (!a->region) throw ReadError{"region not found in atlas: " + path};
      a->color = Colour(Str(o, "color"), spColor{});
      a->regionUVs = Floats(Get(o, "uvs"));
      for (float t : Floats(Get(o, "triangles"))) {
        // Every vertex has two texture coordinates, so index t needs 2t below their number. With 8
        // coordinates the indices 0 to 3 pass, and 4 is refused because 8 >= 8.
        if (t < 0 || size_t(t) * 2 >= a->regionUVs.size()) throw ReadError{"bad triangle index in " + name};
        a->triangles.push_back(static_cast<unsigned short>(t));
      }
      // Needs the texture coordinates read first, since their number says how many vertices to
      // expect.
      ReadVertices(o, a.get(), a->regionUVs.size());
      // The file counts hull vertices, the field counts coordinates: 4 becomes 8.
      a->hullLength = Int(o, "hull", 0) * 2;
      spMeshAttachment_updateUVs(a.get());
      return a;
    }
    if (type == "boundingbox") {
      auto a = std::make_shared<spBoundingBoxAttachment>();
      a->name = name;
      // A negative count is raised to 0 before the conversion to size_t, where it would turn into
      // a huge number.
      ReadVertices(o, a.get(), size_t(std::max(Int(o, "vertexCount", 0), 0)) * 2);
      return a;
    }
    if (type == "clipping") {
      auto a = std::make_shared<spClippingAttachment>();
      a->name = name;
      ReadVertices(o, a.get(), size_t(std::max(Int(o, "vertexCount", 0), 0)) * 2);
      const std::string end = Str(o, "end");
      // Remembered for ReadSkins, which fills in endSlot after the last skin.
      if (!end.empty()) pendingEnds_.push_back({a.get(), end});
      return a;
    }
    if (type == "point") {
      auto a = std::make_shared<spPointAttachment>();
      a->name = name;
      a->x = Num(o, "x", 0) * s, a->y = Num(o, "y", 0) * s, a->rotation = Num(o, "rotation", 0);
      return a;
    }
    return nullptr;  // kinds we do not draw
  }

  void ReadEvents(json_object* events) {
    if (!IsObject(events)) return;
    json_object_object_foreach(events, name, body) {
      auto e = std::make_unique<spEventData>();
      e->name = name;
      // These values are the defaults for event keys in the animations that leave them out.
      e->intValue = Int(body, "int", 0);
      e->floatValue = Num(body, "float", 0);
      e->stringValue = Str(body, "string");
      data_->events.push_back(std::move(e));
    }
  }

  // Leaves the curve as it was when there is no "curve" or its text is not "stepped". The four
  // Bezier numbers come either as one array or as "curve" with "c2" to "c4": "curve": 0.25, "c3":
  // 0.75 gives 0.25, 0, 0.75, 1.
  static void ReadCurve(json_object* key, spCurve* c) {
    json_object* curve = Get(key, "curve");
    if (!curve) return;
    if (json_object_is_type(curve, json_type_string)) {
      if (std::strcmp(json_object_get_string(curve), "stepped") == 0) c->type = SP_CURVE_STEPPED;
      return;
    }
    if (IsArray(curve) && json_object_array_length(curve) >= 4) {
      const std::vector<float> v = Floats(curve);
      *c = {SP_CURVE_BEZIER, v[0], v[1], v[2], v[3]};
    } else if (json_object_is_type(curve, json_type_double) || json_object_is_type(curve, json_type_int)) {
      *c = {SP_CURVE_BEZIER, float(json_object_get_double(curve)), Num(key, "c2", 0), Num(key, "c3", 1),
            Num(key, "c4", 1)};
    }
  }

  // Keys of one timeline: each a {"time", values...}; `values` appends a key's values.
  template <typename Values>
  void ReadKeys(spTimeline* tl, json_object* keys, float* duration, Values values) {
    // Appends one time and one curve per key, so times and curves stay parallel, and the callback
    // must add the same number of values for each key.
    if (!IsArray(keys)) throw ReadError{"timeline keys are not an array"};
    // Below 0 so that a first key at time 0 passes. Equal times are allowed; going back is an
    // error.
    float last = -1;
    for (size_t i = 0; i < json_object_array_length(keys); ++i) {
      json_object* k = json_object_array_get_idx(keys, i);
      const float t = Num(k, "time", 0);
      if (t < last) throw ReadError{"timeline keys out of time order"};
      last = t;
      tl->times.push_back(t);
      values(k);
      spCurve c;
      ReadCurve(k, &c);
      tl->curves.push_back(c);
      *duration = std::max(*duration, t);
    }
  }

  // Numeric fields with their defaults, times `scale`.
  void ReadKeys(spTimeline* tl, json_object* keys, std::initializer_list<std::pair<const char*, float>> fields,
                float scale, float* duration) {
    // Stores the fields in the order listed, so key i starts at i times the number of fields. The
    // factor also applies to the defaults, which is why scale keys, with default 1, pass a factor
    // of 1.
    ReadKeys(tl, keys, duration, [&](json_object* k) {
      for (const auto& f : fields) tl->values.push_back(Num(k, f.first, f.second) * scale);
    });
  }

  // Turns each entry into an animation with a flat list of timelines. Bone timelines come first,
  // then slot timelines, then one for events. Names that match no bone, slot or event, and unknown
  // timeline kinds, are errors.
  void ReadAnimations(json_object* animations) {
    if (!IsObject(animations)) return;
    json_object_object_foreach(animations, name, body) {
      auto a = std::make_unique<spAnimation>();
      a->name = name;
      float duration = 0;
      json_object* boneTimelines = Get(body, "bones");
      if (IsObject(boneTimelines)) {
      json_object_object_foreach(boneTimelines, boneName, tls) {
        const spBoneData* bone = spSkeletonData_findBone(data_, boneName);
        if (!bone) throw ReadError{std::string("animation bone not found: ") + boneName};
        if (!IsObject(tls)) continue;
        json_object_object_foreach(tls, kind, keys) {
          const std::string k = kind;
          std::unique_ptr<spTimeline> tl;
          if (k == "rotate") {
            tl = spTimeline_create(SP_TIMELINE_ROTATE);
            ReadKeys(tl.get(), keys, {{"angle", 0}}, 1, &duration);
          } else if (k == "translate") {
            tl = spTimeline_create(SP_TIMELINE_TRANSLATE);
            // Translation is an offset in the same units as bone positions, so it takes the same
            // scale as in ReadBones.
            ReadKeys(tl.get(), keys, {{"x", 0}, {"y", 0}}, json_->scale, &duration);
          } else if (k == "scale") {
            tl = spTimeline_create(SP_TIMELINE_SCALE);
            ReadKeys(tl.get(), keys, {{"x", 1}, {"y", 1}}, 1, &duration);
          } else if (k == "shear") {
            tl = spTimeline_create(SP_TIMELINE_SHEAR);
            ReadKeys(tl.get(), keys, {{"x", 0}, {"y", 0}}, 1, &duration);
          } else {
            throw ReadError{"unknown bone timeline: " + k};
          }
          tl->target = bone->index;
          // A timeline without keys is dropped, so each timeline in the list has a first and a
          // last time.
          if (!tl->times.empty()) a->timelines.push_back(std::move(tl));
        }
      }
      }
      if (json_object* slots = Get(body, "slots"); IsObject(slots)) {
        json_object_object_foreach(slots, slotName, tls) {
          const int slot = SlotIndex(slotName);
          if (!IsObject(tls)) continue;
          json_object_object_foreach(tls, kind, keys) {
            const std::string k = kind;
            if (!IsArray(keys)) throw ReadError{"timeline keys are not an array"};
            if (k == "attachment") {
              auto tl = spTimeline_create(SP_TIMELINE_ATTACHMENT);
              tl->target = slot;
              // Attachment keys switch a name and have no curve, so this loop stands in for
              // ReadKeys and repeats its order check. A key without a name stores an empty string.
              for (size_t i = 0; i < json_object_array_length(keys); ++i) {
                json_object* key = json_object_array_get_idx(keys, i);
                const float t = Num(key, "time", 0);
                if (!tl->times.empty() && t < tl->times.back()) throw ReadError{"timeline keys out of time order"};
                tl->times.push_back(t);
                tl->names.push_back(Str(key, "name"));
                duration = std::max(duration, t);
              }
              if (!tl->times.empty()) a->timelines.push_back(std::move(tl));
            } else if (k == "color") {
              auto tl = spTimeline_create(SP_TIMELINE_COLOR);
              tl->target = slot;
              spTimeline* colours = tl.get();
              ReadKeys(colours, keys, &duration, [&](json_object* key) {
                // A key whose colour is missing or malformed still adds four values, which keeps
                // the values in step with the times.
                const spColor c = Colour(Str(key, "color"), spColor{});
                colours->values.insert(colours->values.end(), {c.r, c.g, c.b, c.a});
              });
              if (!tl->times.empty()) a->timelines.push_back(std::move(tl));
            } else {
              throw ReadError{"unknown slot timeline: " + k};
            }
          }
        }
      }
      if (json_object* events = Get(body, "events"); IsArray(events)) {
        auto tl = spTimeline_create(SP_TIMELINE_EVENT);
        for (size_t i = 0; i < json_object_array_length(events); ++i) {
          json_object* key = json_object_array_get_idx(events, i);
          const std::string en = Str(key, "name");
          const spEventData* ed = spSkeletonData_findEvent(data_, en.c_str());
          if (!ed) throw ReadError{"event not found: " + en};
          spEvent e;
          e.data = ed;
          e.time = Num(key, "time", 0);
          if (!tl->times.empty() && e.time < tl->times.back()) throw ReadError{"event keys out of time order"};
          // Each key carries its own copy of the values, taken from the event's defaults where the
          // key is silent, so nothing needs merging when the event fires.
          e.intValue = Int(key, "int", ed->intValue);
          e.floatValue = Num(key, "float", ed->floatValue);
          e.stringValue = Str(key, "string", ed->stringValue.c_str());
          tl->times.push_back(e.time);
          tl->eventKeys.push_back(e);
          duration = std::max(duration, e.time);
        }
        if (!tl->times.empty()) a->timelines.push_back(std::move(tl));
      }
      // The latest key time over all timelines: a rotation ending at 0.8 and an event at 1.2 give
      // 1.2.
      a->duration = duration;
      data_->animations.push_back(std::move(a));
    }
  }

  spSkeletonJson* json_;
  spSkeletonData* data_;
  // Clipping attachments waiting for their end slot, with its name.
  std::vector<std::pair<spClippingAttachment*, std::string>> pendingEnds_;
};

}  // namespace

// The atlas is borrowed. The scale is applied while reading, so set it before calling
// spSkeletonJson_readSkeletonData.
spSkeletonJson* spSkeletonJson_create(spAtlas* atlas) {
  auto* j = new spSkeletonJson();
  j->atlas = atlas;
  return j;
}
void spSkeletonJson_dispose(spSkeletonJson* json) { delete json; }

// Returns data that the caller owns, or null with the reason in json->error. A null text is parsed
// as an empty one, which is a parse error.
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* json, const char* text) {
  json->error.clear();
  json_tokener_error err = json_tokener_success;
  json_object* root = json_tokener_parse_verbose(text ? text : "", &err);
  if (!root) {
    json->error = std::string("Invalid skeleton JSON: ") + json_tokener_error_desc(err);
    return nullptr;
  }
  auto data = std::make_unique<spSkeletonData>();
  try {
    Reader(json, data.get()).Read(root);
  } catch (const ReadError& e) {
    json->error = e.text;
    // The tree is not owned by a smart pointer, so it is put on this path and on the normal one.
    // The half-filled data goes with its unique_ptr.
    json_object_put(root);
    return nullptr;
  }
  json_object_put(root);
  return data.release();
}
