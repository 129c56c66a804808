// Bones, slots, skins, attachments' world vertices, bounds and clipping.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "drawing/skeleton/Skeleton.h"

namespace {

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
// One setting for the whole program: it is read whenever a root bone is transformed, so a change
// shows on every skeleton at its next update.
int g_yDown = 0;

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

}  // namespace

void spColor_setFromFloats(spColor* c, float r, float g, float b, float a) {
  c->r = Clamp01(r), c->g = Clamp01(g), c->b = Clamp01(b), c->a = Clamp01(a);
}

// ---------------------------------------------------------------- attachments

void spRegionAttachment_setUVs(spRegionAttachment* a, float u, float v, float u2, float v2, bool rotate) {
  // Corners in the order of the offsets: bottom-left, top-left, top-right, bottom-right.
  float* uv = a->uvs;
  if (rotate) {
    // The region lies turned by a quarter in the atlas page, so each corner takes the texture
    // corner of its neighbour: bottom-left reads (u2, v2) and top-left (u, v2).
    // spMeshAttachment_updateUVs uses the same turn, and the two have to agree.
    uv[2] = u, uv[3] = v2, uv[4] = u, uv[5] = v, uv[6] = u2, uv[7] = v, uv[0] = u2, uv[1] = v2;
  } else {
    // v grows downwards in the image, so the bottom corners take v2.
    uv[0] = u, uv[1] = v2, uv[2] = u, uv[3] = v, uv[4] = u2, uv[5] = v, uv[6] = u2, uv[7] = v2;
  }
}

// Works out the four corners in the bone's space and stores them in `offset`, the only geometry
// spRegionAttachment_computeWorldVertices reads. It has to run again after a change to the size,
// scale, rotation, position or region.
void spRegionAttachment_updateOffset(spRegionAttachment* a) {
  float rw = a->width, rh = a->height, ow = a->width, oh = a->height, ox = 0, oy = 0;
  if (const spAtlasRegion* r = a->region) {
    rw = float(r->width), rh = float(r->height);
    // The original size is that of the image before its empty border was trimmed; where none is
    // recorded the region counts as untrimmed.
    ow = float(r->originalWidth > 0 ? r->originalWidth : r->width);
    oh = float(r->originalHeight > 0 ? r->originalHeight : r->height);
    ox = float(r->offsetX), oy = float(r->offsetY);
  }
  // World units per original pixel. A zero original size gives scale 0 and collapses the quad
  // instead of dividing by zero.
  const float sx = ow > 0 ? a->width / ow * a->scaleX : 0, sy = oh > 0 ? a->height / oh * a->scaleY : 0;
  // Places the trimmed part within the full image, centred on the attachment. For width 100,
  // original width 50, region width 30, offsetX 10 and scale 1, sx is 2, lx is -50 + 20 = -30 and
  // lx2 is -30 + 60 = 30.
  const float lx = -a->width / 2 * a->scaleX + ox * sx, ly = -a->height / 2 * a->scaleY + oy * sy;
  const float lx2 = lx + rw * sx, ly2 = ly + rh * sy;
  const float c = std::cos(a->rotation * kDegRad), s = std::sin(a->rotation * kDegRad);
  auto put = [&](int i, float px, float py) {
    // Turns the corner about the attachment's own centre first and only then moves it by x and y,
    // so the position is not rotated.
    a->offset[i] = px * c - py * s + a->x;
    a->offset[i + 1] = px * s + py * c + a->y;
  };
  // The corner order must match spRegionAttachment_setUVs, or the texture would appear turned or
  // mirrored.
  put(0, lx, ly), put(2, lx, ly2), put(4, lx2, ly2), put(6, lx2, ly);
}

void spRegionAttachment_computeWorldVertices(const spRegionAttachment* a, const spBone* bone, float* out, int offset,
                                             int stride) {
  // `offset` and `stride` count floats, so positions can go straight into interleaved vertices; a
  // stride of 2 packs them tightly. The bone's world transform must be up to date.
  for (int i = 0; i < 4; ++i) {
    const float ox = a->offset[2 * i], oy = a->offset[2 * i + 1];
    out[offset] = ox * bone->a + oy * bone->b + bone->worldX;
    out[offset + 1] = ox * bone->c + oy * bone->d + bone->worldY;
    offset += stride;
  }
}

// `start` and `count` are in floats, two per vertex, and `start` should be even. Without a bone
// list the vertices are plain x, y pairs in the slot's bone; otherwise each is a weighted sum over
// several bones.
void spVertexAttachment_computeWorldVertices(const spVertexAttachment* a, const spSlot* slot, int start, int count,
                                             float* out, int offset, int stride) {
  const int end = std::min(start + count, a->worldVerticesLength);
  if (a->bones.empty()) {
    const spBone* b = slot->bone;
    for (int v = start; v + 1 < end && size_t(v + 1) < a->vertices.size(); v += 2, offset += stride) {
      const float vx = a->vertices[size_t(v)], vy = a->vertices[size_t(v) + 1];
      out[offset] = vx * b->a + vy * b->b + b->worldX;
      out[offset + 1] = vx * b->c + vy * b->d + b->worldY;
    }
    return;
  }
  // Weighted: walk the packed records up to the first vertex asked for.
  const auto& bones = slot->bone->skeleton->bones;
  // `bones` holds a count followed by that many bone indices for each vertex, and `vertices` holds
  // x, y, weight for each influence. With bones {2, 0, 3, 1, 5}, the first vertex follows bones 0
  // and 3 and the second bone 5. The records vary in length, so a start of 2 is reached by
  // stepping over the first: at becomes 3 and vi 2.
  size_t at = 0, vi = 0;
  for (int v = 0; v < start; v += 2) {
    const int n = a->bones[at];
    at += size_t(n) + 1, vi += size_t(n);
  }
  for (int v = start; v + 1 < end; v += 2, offset += stride) {
    float wx = 0, wy = 0;
    const int n = at < a->bones.size() ? a->bones[at++] : 0;
    for (int k = 0; k < n && at < a->bones.size() && 3 * vi + 2 < a->vertices.size(); ++k, ++at, ++vi) {
      const size_t bi = size_t(a->bones[at]);
      // An index outside the skeleton adds nothing, but the loop header still steps past its
      // weight, so the following influences stay matched.
      if (bi >= bones.size()) continue;
      const spBone* b = bones[bi].get();
      const float vx = a->vertices[3 * vi], vy = a->vertices[3 * vi + 1], w = a->vertices[3 * vi + 2];
      // Each influence has its own x and y, given in the space of its bone. The weights are used
      // as they come, without being scaled to a sum of 1.
      wx += (vx * b->a + vy * b->b + b->worldX) * w;
      wy += (vx * b->c + vy * b->d + b->worldY) * w;
    }
    out[offset] = wx, out[offset + 1] = wy;
  }
}

void spMeshAttachment_updateUVs(spMeshAttachment* a) {
  a->uvs.resize(a->regionUVs.size());
  // Without a region the mapping is the unit square, so the mesh's own UVs pass through unchanged.
  float u = 0, v = 0, w = 1, h = 1;
  bool rotate = false;
  if (a->region) u = a->region->u, v = a->region->v, w = a->region->u2 - u, h = a->region->v2 - v, rotate = a->region->rotate;
  for (size_t i = 0; i + 1 < a->uvs.size(); i += 2) {
    const float ru = a->regionUVs[i], rv = a->regionUVs[i + 1];
    if (rotate) {
      // For a region spanning u 0.2 to 0.4 and v 0.5 to 0.9, the mesh point (0.25, 0.5) becomes u
      // = 0.2 + 0.5 * 0.2 = 0.3 and v = 0.5 + 0.75 * 0.4 = 0.8.
      a->uvs[i] = u + rv * w, a->uvs[i + 1] = v + (1 - ru) * h;
    } else {
      a->uvs[i] = u + ru * w, a->uvs[i + 1] = v + rv * h;
    }
  }
}

void spAttachment_dispose(spAttachment* a) { delete a; }

// ---------------------------------------------------------------- skins

spSkin* spSkin_create(const char* name) {
  auto* s = new spSkin();
  s->name = name ? name : "";
  return s;
}
void spSkin_dispose(spSkin* skin) { delete skin; }

void spSkin_setAttachment(spSkin* skin, int slotIndex, const char* name, std::shared_ptr<spAttachment> a) {
  // Slot and name together are the key, so a second attachment under the same pair replaces the
  // first rather than being hidden behind it.
  for (auto& e : skin->entries)
    if (e.slotIndex == slotIndex && e.name == name) {
      e.attachment = std::move(a);
      return;
    }
  skin->entries.push_back({slotIndex, name, std::move(a)});
}

// Returns a plain pointer without a share in the attachment, so it is valid only while a skin or
// another owner still holds it. A null skin or name is simply not found.
spAttachment* spSkin_getAttachment(const spSkin* skin, int slotIndex, const char* name) {
  if (!skin || !name) return nullptr;
  for (const auto& e : skin->entries)
    if (e.slotIndex == slotIndex && e.name == name) return e.attachment.get();
  return nullptr;
}

// Attachments are never changed after loading, so a copy shares them.
void spSkin_copySkin(spSkin* to, const spSkin* from) {
  // This merges: entries of `to` with the same slot and name are replaced, and its others stay.
  for (const auto& e : from->entries) spSkin_setAttachment(to, e.slotIndex, e.name.c_str(), e.attachment);
}

// ---------------------------------------------------------------- data lookups

namespace {
template <typename T>
T* FindByName(const std::vector<std::unique_ptr<T>>& v, const char* name) {
  if (!name) return nullptr;
  // A linear search by exact name; the first match wins.
  for (const auto& p : v)
    if (p->name == name) return p.get();
  return nullptr;
}
}  // namespace

void spSkeletonData_dispose(spSkeletonData* data) { delete data; }
spBoneData* spSkeletonData_findBone(const spSkeletonData* d, const char* n) { return FindByName(d->bones, n); }
spSlotData* spSkeletonData_findSlot(const spSkeletonData* d, const char* n) { return FindByName(d->slots, n); }
spSkin* spSkeletonData_findSkin(const spSkeletonData* d, const char* n) { return FindByName(d->skins, n); }
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* d, const char* n) {
  return FindByName(d->animations, n);
}
spEventData* spSkeletonData_findEvent(const spSkeletonData* d, const char* n) { return FindByName(d->events, n); }

// ---------------------------------------------------------------- bones

void spBone_setYDown(int yDown) { g_yDown = yDown; }
int spBone_isYDown() { return g_yDown; }

// Resets the local values only. The world transform keeps its old values until it is updated.
void spBone_setToSetupPose(spBone* b) {
  const spBoneData* d = b->data;
  b->x = d->x, b->y = d->y, b->rotation = d->rotation, b->scaleX = d->scaleX, b->scaleY = d->scaleY;
  b->shearX = d->shearX, b->shearY = d->shearY;
}

void spBone_updateWorldTransform(spBone* b) {
  b->appliedRotation = b->rotation;
  // The two axes get separate angles, which is what makes shear possible; with no shear they stand
  // 90 degrees apart. A rotation of 90 at scale 1 gives a = 0, b = -1, c = 1, d = 0, taking (1, 0)
  // to (0, 1).
  const float rx = (b->rotation + b->shearX) * kDegRad, ry = (b->rotation + 90 + b->shearY) * kDegRad;
  const float la = std::cos(rx) * b->scaleX, lb = std::cos(ry) * b->scaleY;
  const float lc = std::sin(rx) * b->scaleX, ld = std::sin(ry) * b->scaleY;
  const spBone* p = b->parent;
  if (!p) {
    const spSkeleton* s = b->skeleton;
    // The skeleton's scale, position and y flip enter only at a root and reach the other bones
    // through their parents. With y down, scaleY 1, a skeleton y of 200 and a bone y of 10, worldY
    // is 190.
    const float sx = s->scaleX, sy = g_yDown ? -s->scaleY : s->scaleY;
    b->a = la * sx, b->b = lb * sx, b->c = lc * sy, b->d = ld * sy;
    b->worldX = b->x * sx + s->x;
    b->worldY = b->y * sy + s->y;
    return;
  }
  // The parent's matrix times the local one, so the parent must have been updated before this
  // bone.
  b->worldX = p->a * b->x + p->b * b->y + p->worldX;
  b->worldY = p->c * b->x + p->d * b->y + p->worldY;
  b->a = p->a * la + p->b * lc, b->b = p->a * lb + p->b * ld;
  b->c = p->c * la + p->d * lc, b->d = p->c * lb + p->d * ld;
}

float spBone_getWorldRotationX(const spBone* b) { return std::atan2(b->c, b->a) / kDegRad; }
// This is the angle of the y axis, not the bone's rotation: an unturned bone gives 90, or -90 with
// y down.
float spBone_getWorldRotationY(const spBone* b) { return std::atan2(b->d, b->b) / kDegRad; }
// The length of the transformed x axis, so it is never negative and does not show mirroring.
float spBone_getWorldScaleX(const spBone* b) { return std::sqrt(b->a * b->a + b->c * b->c); }
float spBone_getWorldScaleY(const spBone* b) { return std::sqrt(b->b * b->b + b->d * b->d); }

void spBone_worldToLocal(const spBone* b, float worldX, float worldY, float* localX, float* localY) {
  // The determinant is 0 when the bone is flattened, for example by a scale of 0. No inverse
  // exists then, and the result is (0, 0).
  const float det = b->a * b->d - b->b * b->c;
  if (det == 0) {
    *localX = 0, *localY = 0;
    return;
  }
  // With a = 2, d = 4, b = c = 0 and the bone at (10, 20), the point (14, 28) is 4 and 8 away; det
  // is 8, which gives local (2, 2).
  const float x = worldX - b->worldX, y = worldY - b->worldY;
  *localX = (x * b->d - y * b->b) / det;
  *localY = (y * b->a - x * b->c) / det;
}

// ---------------------------------------------------------------- slots and skeletons

void spSlot_setAttachment(spSlot* slot, spAttachment* a) { slot->attachment = a; }

void spSlot_setToSetupPose(spSlot* slot) {
  slot->color = slot->data->color;
  slot->hasDarkColor = slot->data->hasDarkColor;
  slot->darkColor = slot->data->darkColor;
  // Cleared first, so a slot without a setup attachment ends up empty rather than keeping what an
  // animation showed.
  slot->attachment = nullptr;
  if (!slot->data->attachmentName.empty()) {
    const spSkeleton* s = slot->bone->skeleton;
    slot->attachment = spSkeleton_getAttachmentForSlotIndex(s, slot->data->index, slot->data->attachmentName.c_str());
  }
}

// Builds an instance over shared data. Bones and slots keep pointers into `data`, so it must
// outlive the skeleton. Data without bones is refused, since the root is bones[0]. World
// transforms are not computed here; spSkeleton_updateWorldTransform must run before vertices are
// asked for.
spSkeleton* spSkeleton_create(spSkeletonData* data) {
  if (!data || data->bones.empty()) return nullptr;
  auto* s = new spSkeleton();
  s->data = data;
  for (const auto& bd : data->bones) {
    auto b = std::make_unique<spBone>();
    b->data = bd.get();
    b->skeleton = s;
    // Looks the parent up among the bones already made, so the data must list every parent before
    // its children.
    if (bd->parent) b->parent = s->bones[size_t(bd->parent->index)].get();
    spBone_setToSetupPose(b.get());
    s->bones.push_back(std::move(b));
  }
  s->root = s->bones[0].get();
  for (const auto& sd : data->slots) {
    auto slot = std::make_unique<spSlot>();
    slot->data = sd.get();
    slot->bone = s->bones[size_t(sd->boneData->index)].get();
    // The draw order holds plain pointers. They stay valid while `slots` grows because each slot
    // is allocated on its own.
    s->drawOrder.push_back(slot.get());
    s->slots.push_back(std::move(slot));
  }
  spSkeleton_setSlotsToSetupPose(s);
  return s;
}

void spSkeleton_dispose(spSkeleton* s) { delete s; }

void spSkeleton_updateWorldTransform(spSkeleton* s) {
  for (auto& b : s->bones) spBone_updateWorldTransform(b.get());  // parents come before children
}

void spSkeleton_setBonesToSetupPose(spSkeleton* s) {
  for (auto& b : s->bones) spBone_setToSetupPose(b.get());
}

void spSkeleton_setSlotsToSetupPose(spSkeleton* s) {
  // The draw order is part of the setup pose too, and goes back to the order of the slots.
  s->drawOrder.clear();
  for (auto& slot : s->slots) {
    s->drawOrder.push_back(slot.get());
    spSlot_setToSetupPose(slot.get());
  }
}

spBone* spSkeleton_findBone(const spSkeleton* s, const char* name) {
  if (!name) return nullptr;
  for (const auto& b : s->bones)
    if (b->data->name == name) return b.get();
  return nullptr;
}

spSlot* spSkeleton_findSlot(const spSkeleton* s, const char* name) {
  if (!name) return nullptr;
  for (const auto& slot : s->slots)
    if (slot->data->name == name) return slot.get();
  return nullptr;
}

void spSkeleton_setSkin(spSkeleton* s, spSkin* skin) {
  // Setting the same skin again does nothing, so it does not bring back attachments changed since.
  if (skin == s->skin) return;
  if (skin) {
    if (s->skin) {
      // Slots that showed the old skin's attachment get the new skin's of that name.
      for (auto& e : s->skin->entries) {
        // A slot showing something else, or nothing, is left alone, and so is one whose name the
        // new skin lacks: it keeps the old skin's attachment.
        spSlot* slot = s->slots[size_t(e.slotIndex)].get();
        if (slot->attachment == e.attachment.get())
          if (spAttachment* a = spSkin_getAttachment(skin, e.slotIndex, e.name.c_str())) slot->attachment = a;
      }
    } else {
      // With no earlier skin there is nothing to match against, so the setup attachment names are
      // looked up in the new skin. This replaces what those slots were showing.
      for (auto& slot : s->slots)
        if (!slot->data->attachmentName.empty())
          if (spAttachment* a = spSkin_getAttachment(skin, slot->data->index, slot->data->attachmentName.c_str()))
            slot->attachment = a;
    }
  }
  // A null skin only changes later lookups; the slots keep their present attachments.
  s->skin = skin;
}

int spSkeleton_setSkinByName(spSkeleton* s, const char* name) {
  spSkin* skin = spSkeletonData_findSkin(s->data, name);
  // An unknown name returns 0 and keeps the current skin.
  if (!skin) return 0;
  spSkeleton_setSkin(s, skin);
  return 1;
}

spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* s, int slotIndex, const char* name) {
  // The active skin goes first, so it can override single attachments and leave the rest to the
  // default skin.
  if (spAttachment* a = spSkin_getAttachment(s->skin, slotIndex, name)) return a;
  if (s->data->defaultSkin && s->data->defaultSkin != s->skin)
    return spSkin_getAttachment(s->data->defaultSkin, slotIndex, name);
  return nullptr;
}

// ---------------------------------------------------------------- bounds

spSkeletonBounds* spSkeletonBounds_create() { return new spSkeletonBounds(); }
void spSkeletonBounds_dispose(spSkeletonBounds* b) { delete b; }

// Takes a snapshot of the world polygons for the hit tests, which never refresh it. Update the
// world transforms first, and call this again after each pose change.
void spSkeletonBounds_update(spSkeletonBounds* b, const spSkeleton* s, int updateAabb) {
  b->boundingBoxes.clear();
  b->polygons.clear();
  for (const auto& slot : s->slots) {
    if (!slot->attachment || slot->attachment->type != SP_ATTACHMENT_BOUNDING_BOX) continue;
    auto* box = static_cast<spBoundingBoxAttachment*>(slot->attachment);
    std::vector<float> poly(size_t(std::max(box->worldVerticesLength, 0)));
    spVertexAttachment_computeWorldVertices(box, slot.get(), 0, box->worldVerticesLength, poly.data(), 0, 2);
    // The two vectors run in parallel: the hit tests find polygon i and return box i, so both must
    // be pushed together.
    b->boundingBoxes.push_back(box);
    b->polygons.push_back(std::move(poly));
  }
  b->count = int(b->polygons.size());
  // Without the flag the previous minimum and maximum stay, even though the polygons are new.
  if (!updateAabb) return;
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  for (const auto& p : b->polygons)
    for (size_t i = 0; i + 1 < p.size(); i += 2) {
      minX = std::min(minX, p[i]), maxX = std::max(maxX, p[i]);
      minY = std::min(minY, p[i + 1]), maxY = std::max(maxY, p[i + 1]);
    }
  // With no boxes the starting values of 1e30 would remain, so the bounds become zero instead.
  if (b->count == 0) minX = minY = maxX = maxY = 0;
  b->minX = minX, b->minY = minY, b->maxX = maxX, b->maxY = maxY;
}

bool spPolygon_containsPoint(const std::vector<float>& p, float x, float y) {
  const size_t n = p.size() / 2;
  bool inside = false;
  // Counts the edges crossed to the left of the point; an odd count means inside. For the square
  // from (0, 0) to (10, 10), the point (5, 5) passes only the edge at x = 0, while (15, 5) passes
  // two and is outside. j starts at the last vertex to close the outline.
  for (size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) {
    const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
    // One end is compared strictly and the other not, so a corner level with the point is not
    // counted twice. It also rules out horizontal edges, for which the division below would be by
    // zero.
    if ((yi < y && yj >= y) || (yj < y && yi >= y))
      if (xi + (y - yi) / (yj - yi) * (xj - xi) < x) inside = !inside;
  }
  return inside;
}

// Intersects the endless lines through the segment and each edge, then checks that the meeting
// point lies on both. Only the outline counts: a segment wholly inside the polygon gives false.
bool spPolygon_intersectsSegment(const std::vector<float>& p, float x1, float y1, float x2, float y2) {
  const size_t n = p.size() / 2;
  const float w12 = x1 - x2, h12 = y1 - y2, det1 = x1 * y2 - y1 * x2;
  for (size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) {
    const float x3 = p[2 * j], y3 = p[2 * j + 1], x4 = p[2 * i], y4 = p[2 * i + 1];
    const float det2 = x3 * y4 - y3 * x4, w34 = x3 - x4, h34 = y3 - y4;
    const float det3 = w12 * h34 - h12 * w34;
    // Parallel lines have no single meeting point, so an edge running along the segment does not
    // count as a hit.
    if (det3 == 0) continue;
    // For the segment (0, 0) to (10, 10) and an edge from (0, 10) to (10, 0), det1 is 0, det2 is
    // -100 and det3 is -200, which gives x = y = 5.
    const float x = (det1 * w34 - w12 * det2) / det3;
    const float y = (det1 * h34 - h12 * det2) / det3;
    const bool onA = ((x >= x3 && x <= x4) || (x >= x4 && x <= x3)) && ((y >= y3 && y <= y4) || (y >= y4 && y <= y3));
    const bool onB = ((x >= x1 && x <= x2) || (x >= x2 && x <= x1)) && ((y >= y1 && y <= y2) || (y >= y2 && y <= y1));
    if (onA && onB) return true;
  }
  return false;
}

spBoundingBoxAttachment* spSkeletonBounds_containsPoint(const spSkeletonBounds* b, float x, float y) {
  // Boxes are tried in slot order, not draw order, and the first hit is returned.
  for (size_t i = 0; i < b->polygons.size(); ++i)
    if (spPolygon_containsPoint(b->polygons[i], x, y)) return b->boundingBoxes[i];
  return nullptr;
}

spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(const spSkeletonBounds* b, float x1, float y1, float x2,
                                                            float y2) {
  for (size_t i = 0; i < b->polygons.size(); ++i)
    if (spPolygon_intersectsSegment(b->polygons[i], x1, y1, x2, y2)) return b->boundingBoxes[i];
  return nullptr;
}

// ---------------------------------------------------------------- clipping

spSkeletonClipping* spSkeletonClipping_create() { return new spSkeletonClipping(); }
void spSkeletonClipping_dispose(spSkeletonClipping* c) { delete c; }

void spSkeletonClipping_clipStart(spSkeletonClipping* c, const spSlot* slot, spClippingAttachment* clip) {
  // One clip runs at a time: a second start is ignored until the first has ended. Fewer than six
  // floats make no triangle, so such a clip never begins.
  if (c->clipAttachment || clip->worldVerticesLength < 6) return;
  c->clipAttachment = clip;
  c->polygon.assign(size_t(clip->worldVerticesLength), 0);
  spVertexAttachment_computeWorldVertices(clip, slot, 0, clip->worldVerticesLength, c->polygon.data(), 0, 2);
  // One winding for the inside test below.
  float area = 0;
  const size_t n = c->polygon.size() / 2;
  // Sums twice the signed area. The square (0, 0), (1, 0), (1, 1), (0, 1) gives 2, and the same
  // corners in reverse give -2.
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    area += c->polygon[2 * i] * c->polygon[2 * j + 1] - c->polygon[2 * j] * c->polygon[2 * i + 1];
  }
  if (area < 0)
    for (size_t i = 0; i < n / 2; ++i) {
      // Reverses the order of the points, moving x and y as a pair. clipTriangles takes a side
      // value of 0 or more as inside, which holds only for a positive area.
      std::swap(c->polygon[2 * i], c->polygon[2 * (n - 1 - i)]);
      std::swap(c->polygon[2 * i + 1], c->polygon[2 * (n - 1 - i) + 1]);
    }
}

void spSkeletonClipping_clipEnd(spSkeletonClipping* c, const spSlot* slot) {
  // Meant to be called for each slot, as the clip ends only at the slot its attachment names;
  // clipEnd2 ends it whatever the slot.
  if (c->clipAttachment && c->clipAttachment->endSlot == slot->data) spSkeletonClipping_clipEnd2(c);
}

void spSkeletonClipping_clipEnd2(spSkeletonClipping* c) {
  c->clipAttachment = nullptr;
  c->polygon.clear();
}

int spSkeletonClipping_isClipping(const spSkeletonClipping* c) { return c->clipAttachment != nullptr; }

void spSkeletonClipping_clipTriangles(spSkeletonClipping* c, const float* vertices, int verticesLength,
                                      const unsigned short* triangles, int trianglesLength, const float* uvs,
                                      int stride) {
  // The results are valid until the next call, which overwrites them. Positions and UVs come out
  // as tight pairs whatever the input stride.
  c->clippedVertices.clear(), c->clippedUVs.clear(), c->clippedTriangles.clear();
  struct P {
    float x, y, u, v;
  };
  // The polygon has to be convex, because a point is kept only if it lies on the inner side of
  // every edge. With no clip active there are no edges, and triangles pass through uncut.
  const std::vector<float>& poly = c->polygon;
  const size_t edges = poly.size() / 2;
  std::vector<P> in, out;
  for (int t = 0; t + 2 < trianglesLength; t += 3) {
    in.clear();
    bool bad = false;
    for (int k = 0; k < 3; ++k) {
      const int i = triangles[t + k];
      // A triangle with an index beyond the vertices is dropped whole, and the others go on.
      if (i * stride + 1 >= verticesLength) bad = true;
      if (bad) break;
      in.push_back({vertices[i * stride], vertices[i * stride + 1], uvs[2 * i], uvs[2 * i + 1]});
    }
    if (bad) continue;
    // Sutherland-Hodgman: keep what lies on the inner side of every edge.
    for (size_t e = 0; e < edges && !in.empty(); ++e) {
      const float ax = poly[2 * e], ay = poly[2 * e + 1];
      const float bx = poly[2 * ((e + 1) % edges)], by = poly[2 * ((e + 1) % edges) + 1];
      // A cross product: positive to the left of the edge from a to b, zero on its line.
      auto side = [&](const P& p) { return (bx - ax) * (p.y - ay) - (by - ay) * (p.x - ax); };
      out.clear();
      for (size_t i = 0; i < in.size(); ++i) {
        const P& p = in[i];
        const P& q = in[(i + 1) % in.size()];
        const float sp = side(p), sq = side(q);
        if (sp >= 0) out.push_back(p);
        if ((sp >= 0) != (sq >= 0)) {
          // The sides differ in sign here, so the divisor is not zero. With sp = 3 and sq = -1, f
          // is 0.75: the cut lies three quarters of the way from p to q, and the UVs are blended
          // by the same share to keep the texture in place.
          const float f = sp / (sp - sq);
          out.push_back({p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.u + (q.u - p.u) * f, p.v + (q.v - p.v) * f});
        }
      }
      in.swap(out);
    }
    // Less than a triangle is left, usually because it lay wholly outside the clip.
    if (in.size() < 3) continue;
    // Each input triangle adds its own vertices, shared with no other, and its indices count from
    // here.
    const auto base = static_cast<unsigned short>(c->clippedVertices.size() / 2);
    for (const P& p : in) {
      c->clippedVertices.push_back(p.x), c->clippedVertices.push_back(p.y);
      c->clippedUVs.push_back(p.u), c->clippedUVs.push_back(p.v);
    }
    // The cut shape is convex, so a fan from its first point covers it: five points give three
    // triangles.
    for (size_t i = 1; i + 1 < in.size(); ++i) {
      c->clippedTriangles.push_back(base);
      c->clippedTriangles.push_back(static_cast<unsigned short>(base + i));
      c->clippedTriangles.push_back(static_cast<unsigned short>(base + i + 1));
    }
  }
}
