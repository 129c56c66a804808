// Skeleton bounds and collision tests; skins, attachments, slots and bones.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "drawing/sprites/CSprite.h"
#include "drawing/skeleton/SkeletonSkin.h"
#include "drawing/skeleton/SkeletonSprite.h"
#include "drawing/skeleton/Skeleton.h"
#include "graphics/texture/TextureTable.h"
#include "library/ds/CDS_List.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "runtime/values/Conversions.h"
#include "runtime/values/RValue.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

namespace {

// Pi rounded to float and widened again, about 0.00000009 above the double value. GetBoneState and
// SetBoneState both turn with it, so turning a position there and back cancels out.
constexpr double kPiF = double(3.14159265358979323846f);

// A number key of the map, when present.
bool ReadNumber(CDS_Map* map, const char* key, float* out) {
  // Leaves *out alone when the key is absent, so callers load it with the current value first.
  // Call it with the data structure lock held, as the entry belongs to the map.
  RValue k;
  RValue_ConstructString(&k, key);
  const DsMapEntry* e = map->Find(&k);
  RValue_Destroy(&k);
  if (!e) return false;
  *out = float(RValueToReal(&e->m_value));
  return true;
}

void PutReal(CDS_Map* map, const char* key, double value) { map->AddString(key, value, nullptr); }
void PutString(CDS_Map* map, const char* key, const std::string& text) { map->AddString(key, 0, text.c_str()); }

}  // namespace

// ---------------------------------------------------------------- bounds

void CSkeletonInstance::UpdateBounds() {
  // Recomputes the polygons from the current pose and turns them about the skeleton's position by
  // m_lastAngle degrees. The polygons are changed in place, so the library update has to come
  // first every time, or the turns would add up.
  if (!m_skeleton || !m_bounds) return;
  spSkeleton_updateWorldTransform(m_skeleton);
  spSkeletonBounds_update(m_bounds, m_skeleton, 1);
  if (m_bounds->count == 0) return;
  // The sign is negative: at 90 degrees c is 0 and s is -1, so a vertex at offset (10, 0) moves to
  // (0, -10).
  const double t = -double(m_lastAngle) * kPiF / 180.0;
  const double c = std::cos(t), s = std::sin(t);
  const double px = m_skeleton->x, py = m_skeleton->y;
  bool first = true;
  for (auto& poly : m_bounds->polygons)
    for (size_t i = 0; i + 1 < poly.size(); i += 2) {
      const double dx = poly[i] - px, dy = poly[i + 1] - py;
      const float x = float(dx * c - dy * s + px), y = float(dx * s + dy * c + py);
      poly[i] = x, poly[i + 1] = y;
      // The first vertex replaces the box of the unturned polygons. Merging with it would leave
      // the box too large.
      if (first) {
        m_bounds->minX = m_bounds->maxX = x, m_bounds->minY = m_bounds->maxY = y;
        first = false;
      } else {
        m_bounds->minX = std::min(m_bounds->minX, x), m_bounds->maxX = std::max(m_bounds->maxX, x);
        m_bounds->minY = std::min(m_bounds->minY, y), m_bounds->maxY = std::max(m_bounds->maxY, y);
      }
    }
}

// Poses the instance with the given values through Update, then reads the box as it stands. It
// fills left, top, right, bottom, and leaves out untouched when there are no bounding boxes.
bool CSkeletonInstance::GetBoundingBox(float out[4], float frame, float x, float y, float xscale, float yscale,
                                       float angle, const CSprite* sprite) {
  Update(frame, x, y, xscale, yscale, angle, nullptr, sprite);
  if (!m_bounds || m_bounds->count == 0) return false;
  out[0] = m_bounds->minX, out[1] = m_bounds->minY, out[2] = m_bounds->maxX, out[3] = m_bounds->maxY;
  return true;
}

// Uses the present pose and refreshes the bounds itself. The outputs are written only on true.
bool CSkeletonInstance::GetMinMax(float* minX, float* minY, float* maxX, float* maxY) {
  UpdateBounds();
  if (!m_bounds || m_bounds->count == 0) return false;
  *minX = m_bounds->minX, *minY = m_bounds->minY, *maxX = m_bounds->maxX, *maxY = m_bounds->maxY;
  return true;
}

// Refreshes the bounds first, so the count fits the pose of the moment. Indices for
// GetBoundsPolygon run from 0 to one below it.
int32_t CSkeletonInstance::GetNumBounds() {
  UpdateBounds();
  return m_bounds ? m_bounds->count : 0;
}

// Names and polygons are parallel lists under one index. The count is in vertices, half the number
// of floats: a box of 8 floats gives 4. Pass null for vertices to get just the name and the count.
bool CSkeletonInstance::GetBoundsPolygon(int32_t index, std::string* name, int32_t* count,
                                         std::vector<float>* vertices) {
  UpdateBounds();
  if (!m_bounds || index < 0 || index >= m_bounds->count) return false;
  *name = m_bounds->boundingBoxes[size_t(index)]->name;
  const auto& p = m_bounds->polygons[size_t(index)];
  *count = int32_t(p.size() / 2);
  if (vertices) *vertices = p;
  return true;
}

// Like the other collision tests, this uses the bounds as last computed; being const, it does not
// refresh them. Without bounds nothing is hit.
bool CSkeletonInstance::CollidePoint(float px, float py) const {
  return m_bounds && spSkeletonBounds_containsPoint(m_bounds, px, py);
}

bool CSkeletonInstance::CollideLine(float x1, float y1, float x2, float y2) const {
  return m_bounds && spSkeletonBounds_intersectsSegment(m_bounds, x1, y1, x2, y2);
}

// Tries one diagonal and the four sides as segments, and stops at the first that meets a polygon.
bool CSkeletonInstance::CollideRectangle(float x1, float y1, float x2, float y2) const {
  return CollideLine(x1, y1, x2, y2) || CollideLine(x1, y1, x2, y1) || CollideLine(x2, y1, x2, y2) ||
         CollideLine(x2, y2, x1, y2) || CollideLine(x1, y2, x1, y1);
}

// Tests every edge of the other skeleton's polygons against this one's. Both must have bounds from
// their current pose.
bool CSkeletonInstance::CollideSkeleton(const CSkeletonInstance* other) const {
  if (!m_bounds || !other->m_bounds) return false;
  for (const auto& p : other->m_bounds->polygons) {
    const size_t n = p.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      // Wraps round for the closing edge: with 4 vertices, i = 3 pairs with 0. An empty polygon
      // never gets here, so n is not 0.
      const size_t j = (i + 1) % n;
      if (CollideLine(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1])) return true;
    }
  }
  return false;
}

// Walks the whole pixels where the ellipse's rectangle and the bounds overlap, and reports a hit
// at the first pixel that lies in the ellipse, in the skeleton's box and in a polygon. The cost
// grows with the area of the overlap.
bool CSkeletonInstance::CollideEllipse(float left, float top, float right, float bottom, float x, float y,
                                       float xscale, float yscale, float angle) const {
  if (!m_bounds || m_bounds->count == 0 || !m_skeleton) return false;
  const float cx = (left + right) / 2, cy = (top + bottom) / 2;
  const float rx = (right - left) / 2, ry = (bottom - top) / 2;
  const float l = std::max(left, m_bounds->minX), t = std::max(top, m_bounds->minY);
  const float r = std::min(right, m_bounds->maxX), b = std::min(bottom, m_bounds->maxY);
  const float w = m_bounds->maxX - m_bounds->minX, h = m_bounds->maxY - m_bounds->minY;
  const bool plain = xscale == 1 && yscale == 1 && std::fabs(angle) < 0.0001f;
  const float phi = -angle * 3.14159265f / 180.0f;
  const float sn = std::sin(phi), cs = std::cos(phi);
  for (int32_t px = int32_t(l); px <= int32_t(r); ++px)
    for (int32_t py = int32_t(t); py <= int32_t(b); ++py) {
      // Distance from the centre in units of the radius. For a rectangle 0 to 10 by 0 to 20, pixel
      // (8, 16) gives 0.6 and 0.6, a sum of 0.72, and is kept; (9, 18) gives 0.8 and 0.8, a sum of
      // 1.28, and is passed over. A zero radius counts as no distance, which avoids the division.
      const float ex = rx != 0 ? (float(px) - cx) / rx : 0, ey = ry != 0 ? (float(py) - cy) / ry : 0;
      if (ex * ex + ey * ey > 1) continue;
      float u, v;
      // u and v are the pixel's place within a box as large as the bounds. With no scaling or
      // turning a subtraction is enough; otherwise the offset from (x, y) is turned and divided by
      // the scale first.
      if (plain) {
        u = float(px - int32_t(m_bounds->minX - 0.5f)), v = float(py - int32_t(m_bounds->minY - 0.5f));
      } else {
        const float dx = float(px) - x, dy = float(py) - y;
        u = std::floor((dy * sn + dx * cs) / xscale + (m_skeleton->x - m_bounds->minX));
        v = std::floor((dy * cs - dx * sn) / yscale + (m_skeleton->y - m_bounds->minY));
      }
      if (u < 0 || u >= w || v < 0 || v >= h) continue;
      // The polygon test is the dearest step, so it comes after the cheaper rejections.
      if (spSkeletonBounds_containsPoint(m_bounds, float(px), float(py))) return true;
    }
  return false;
}

// Goes through the whole pixels shared by the sprite's rectangle and the bounds, maps each back
// into the sprite's frame, and needs both a set mask bit there and a polygon around the pixel.
bool CSkeletonInstance::CollideSpriteMask(const CSprite* sprite, const float rect[4], int32_t frame, float sx,
                                          float sy, float sxscale, float syscale, float sangle) const {
  if (!sprite || sprite->m_frameCount <= 0 || !m_bounds || m_bounds->count == 0) return false;
  // May be null, and then the whole frame counts as solid.
  const uint8_t* mask = sprite->GetMaskBits(frame);
  const int32_t l = int32_t(std::max(rect[0], m_bounds->minX)), t = int32_t(std::max(rect[1], m_bounds->minY));
  const int32_t r = int32_t(std::min(rect[2], m_bounds->maxX)), b = int32_t(std::min(rect[3], m_bounds->maxY));
  const float psi = -sangle * 0.017453292f;
  const float sn = std::sin(psi), cs = std::cos(psi);
  for (int32_t x = l; x <= r; ++x)
    for (int32_t y = t; y <= b; ++y) {
      const float dx = float(x) - sx, dy = float(y) - sy;
      // Undoes the sprite's placement: turn back, divide by the scale, add the origin. With scale
      // 2, angle 0 and origin (8, 8), a pixel 10 to the right of the sprite's position gives
      // column 10 / 2 + 8 = 13 and row 8. At angle 90 sn is -1, so the pixel 10 above the position
      // lands in that column instead.
      const int32_t col = int32_t((dy * sn + dx * cs) / sxscale + float(sprite->m_xOrigin));
      const int32_t row = int32_t((dy * cs - dx * sn) / syscale + float(sprite->m_yOrigin));
      if (col < 0 || row < 0 || col >= sprite->m_width || row >= sprite->m_height) continue;
      if (mask && !sprite->MaskBitAt(col, row, mask)) continue;
      if (spSkeletonBounds_containsPoint(m_bounds, float(x), float(y))) return true;
    }
  return false;
}

// ---------------------------------------------------------------- skins

void Skeleton_DisposeCustomAtlas(spAtlas* atlas) {
  // For the atlases that CreateAttachment builds, whose pages each own a SkeletonPageTexture. The
  // cast matters because rendererObject has no type of its own to delete by.
  if (!atlas) return;
  for (auto& p : atlas->pages) {
    delete static_cast<SkeletonPageTexture*>(p->rendererObject);  // borrowed: the texture stays
    // Cleared because spAtlas_dispose still runs the dispose hook on this page, which would
    // otherwise be handed a freed pointer.
    p->rendererObject = nullptr;
  }
  spAtlas_dispose(atlas);
}

// Copies the named skins, in the order given, into a new one. Unknown names are logged and passed
// over, so the result may be empty. The skin is only made here; SetCustomSkin puts it on the
// skeleton.
CSkeletonSkin* CSkeletonInstance::CreateSkin(const char* name, const std::vector<std::string>& skins) {
  spSkin* skin = spSkin_create(name);
  for (const std::string& n : skins) {
    const spSkin* from = m_data ? spSkeletonData_findSkin(m_data, n.c_str()) : nullptr;
    if (!from) {
      DebugConsolePrintf("Skin %s not found in skeleton\n", n.c_str());
      continue;
    }
    spSkin_copySkin(skin, from);
  }
  auto* made = new CSkeletonSkin(skin, true);
  made->m_owner = m_owner;
  return made;
}

// The skeleton lets go of the skin before the use is dropped, so it never points at a skin on
// which this instance holds no use.
void CSkeletonInstance::DropCustomSkin() {
  if (!m_customSkin) return;
  if (m_skeleton) spSkeleton_setSkin(m_skeleton, nullptr);
  m_customSkin->DropUse();
  m_customSkin = nullptr;
}

// Does nothing when the skin is already on. This also matters for the use count: the old skin's
// use is dropped before the new one's is added, which must not happen to one and the same skin.
void CSkeletonInstance::SetCustomSkin(CSkeletonSkin* skin) {
  if (!m_skeleton || !skin || skin->m_skin == m_skeleton->skin) return;
  DropCustomSkin();
  m_customSkin = skin;
  skin->AddUse();
  spSkeleton_setSkin(m_skeleton, skin->m_skin);
  // The slots still show attachments of the former skin; going back to the setup pose makes them
  // look theirs up in the new one.
  spSkeleton_setSlotsToSetupPose(m_skeleton);
}

// Puts on a skin of the skeleton data by name; null asks for the default skin, and nothing is set
// when there is none. A custom skin is given up in every case.
void CSkeletonInstance::SetSkin(const char* name) {
  DropCustomSkin();
  if (!m_skeleton) return;
  if (!name) {
    if (!m_data->defaultSkin) return;
    name = m_data->defaultSkin->name.c_str();
  }
  // Asking for the current skin again leaves the slots as they are, with any attachments set by
  // hand. After a custom skin was dropped the skeleton has no skin, so the named one is then set.
  if (m_skeleton->skin && m_skeleton->skin->name == name) return;
  spSkeleton_setSkinByName(m_skeleton, name);
  spSkeleton_setSlotsToSetupPose(m_skeleton);
}

std::string CSkeletonInstance::GetSkinName() const {
  return m_skeleton && m_skeleton->skin ? m_skeleton->skin->name : "";
}

// ---------------------------------------------------------------- attachments

spAttachment* CSkeletonInstance::FindCustom(const char* name) const {
  // Names are unique in this list, because CreateAttachment refuses or replaces a name already in
  // use.
  for (const auto& c : m_custom)
    if (c.attachment->name == name) return c.attachment;
  return nullptr;
}

// Takes the picture of one sprite frame straight from its texture page and hands it to
// CreateAttachment. It fails with a console message when the frame has no picture or no texture.
bool CSkeletonInstance::CreateAttachmentFromSprite(const char* name, const CSprite* sprite, int32_t frame,
                                                   float xOrigin, float yOrigin, float xscale, float yscale,
                                                   float angle, uint32_t colour, float alpha, bool replace) {
  if (sprite->m_frames.empty() || sprite->m_frameCount <= 0) {
    DebugConsolePrintf("ERROR: Sprite '%s' is not valid for use as an attachment\n", sprite->m_name.c_str());
    return false;
  }
  // Frame numbers past the end wrap round: frame 7 of 5 is frame 2.
  const TPE* tpe = sprite->m_frames[size_t(frame % int32_t(sprite->m_frames.size()))];
  const TextureEntry* tex = tpe ? Texture_Get(tpe->texture, false, false, false, true) : nullptr;
  if (!tpe || !tex) {
    DebugConsolePrintf("ERROR: Sprite '%s' is not valid for use as an attachment\n", sprite->m_name.c_str());
    return false;
  }
  // Page pixels times the size of one texel give texture coordinates. With a texel width of
  // 1/1024, x = 256 and width = 128 give 0.25 to 0.375.
  const float tw = tex->texelWidth, th = tex->texelHeight;
  const float left = float(tpe->x) * tw, top = float(tpe->y) * th;
  const float right = float(tpe->x + tpe->width) * tw, bottom = float(tpe->y + tpe->height) * th;
  // A cropped frame is only warned about. The attachment is then as large as the stored part, not
  // as the full frame.
  if (tpe->width != tpe->frameWidth || tpe->height != tpe->frameHeight)
    DebugConsolePrintf("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n",
                       sprite->m_name.c_str());
  // Red is in the lowest byte: 0xFF8040 means red 0x40, green 0x80, blue 0xFF. Alpha comes
  // separately.
  const float c[4] = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                      float((colour >> 16) & 0xFF) / 255.0f, alpha};
  // The origin is counted from the full frame, so the cropped margin is taken off: origin 16 with
  // a crop of 4 becomes 12.
  return CreateAttachment(name, sprite->m_name.c_str(), tpe->texture, tpe->width, tpe->height, left, top, right,
                          bottom, xOrigin - tpe->cropX, yOrigin - tpe->cropY, xscale, yscale, angle, c, replace);
}

// Gives every custom attachment an atlas of its own with one page and one region, so that it can
// be replaced or destroyed without touching the others. Fails only when the name is taken and
// replace is false.
bool CSkeletonInstance::CreateAttachment(const char* name, const char* pageName, int32_t texture, float width,
                                         float height, float left, float top, float right, float bottom, float x,
                                         float y, float xscale, float yscale, float angle, const float colour[4],
                                         bool replace) {
  // The size of the list stands for "no such name yet". The search comes before anything is
  // allocated, so the early return has nothing to free.
  size_t replaceAt = m_custom.size();
  for (size_t i = 0; i < m_custom.size(); ++i)
    if (m_custom[i].attachment->name == name) {
      if (!replace) {
        ReportRuntimeError("Custom attachment with name '%s' already exists", name);
        return false;
      }
      replaceAt = i;
      break;
    }
  spAtlas* atlas = spAtlas_createEmpty();
  auto page = std::make_unique<spAtlasPage>();
  page->name = pageName;
  page->atlas = atlas;
  // Owned by the page and freed in Skeleton_DisposeCustomAtlas; the texture itself is only
  // referred to by its number.
  page->rendererObject = new SkeletonPageTexture{nullptr, texture, true};
  if (const TextureEntry* e = Texture_GetEntry(texture)) page->width = e->width, page->height = e->height;
  auto region = std::make_unique<spAtlasRegion>();
  region->name = name;
  region->page = page.get();
  region->width = region->originalWidth = int(width);
  region->height = region->originalHeight = int(height);
  // The coordinates arrive finished, so the division by page size that spAtlas_create does is not
  // needed.
  region->u = left, region->v = top, region->u2 = right, region->v2 = bottom;
  region->index = 0;
  atlas->pages.push_back(std::move(page));
  atlas->regions.push_back(std::move(region));
  spAtlasAttachmentLoader* loader = spAtlasAttachmentLoader_create(atlas);
  // The region was just given this name and is looked up by it, so the result is not null. The
  // loader ignores the skin passed here.
  auto* a = static_cast<spRegionAttachment*>(spAttachmentLoader_createAttachment(
      loader, m_data && !m_data->skins.empty() ? m_data->skins[0].get() : nullptr, SP_ATTACHMENT_REGION, name, name));
  // Just the loader goes. The atlas is kept next to the attachment in m_custom, because the
  // attachment points at its region.
  spAttachmentLoader_dispose(loader);
  // The region holds whole numbers, so the exact size is put back here: a width of 31.5 was 31 in
  // the region. This has to precede updateOffset, which computes the corners from it.
  a->width = width, a->height = height;
  a->x = x, a->y = y, a->scaleX = xscale, a->scaleY = yscale, a->rotation = angle;
  a->color = {colour[0], colour[1], colour[2], colour[3]};
  spRegionAttachment_updateOffset(a);
  if (replaceAt < m_custom.size()) {
    SkeletonCustomAttachment& old = m_custom[replaceAt];
    // The slots are pointed at the new attachment before the old one is freed, or they would go on
    // drawing from freed memory.
    ReplaceInSlots(old.attachment, a);
    Skeleton_DisposeCustomAtlas(old.atlas);
    spAttachment_dispose(old.attachment);
    old = {a, atlas};
  } else {
    m_custom.push_back({a, atlas});
  }
  return true;
}

// Empties the slots that show the attachment before freeing it and its atlas. Returns false when
// no custom attachment has the name.
bool CSkeletonInstance::DestroyAttachment(const char* name) {
  for (size_t i = 0; i < m_custom.size(); ++i)
    if (m_custom[i].attachment->name == name) {
      ReplaceInSlots(m_custom[i].attachment, nullptr);
      Skeleton_DisposeCustomAtlas(m_custom[i].atlas);
      spAttachment_dispose(m_custom[i].attachment);
      m_custom.erase(m_custom.begin() + long(i));
      return true;
    }
  return false;
}

// Looks through all skins of the data for the given slot, then among the custom attachments, which
// belong to no slot. Returns the attachment's own name string, good as long as the attachment
// lives, or null.
const char* CSkeletonInstance::AttachmentExists(const char* slot, const char* name, bool customOnly) const {
  if (!customOnly && m_data) {
    const spSlotData* sd = slot ? spSkeletonData_findSlot(m_data, slot) : nullptr;
    const int index = sd ? sd->index : -1;
    for (const auto& skin : m_data->skins)
      if (spAttachment* a = spSkin_getAttachment(skin.get(), index, name)) return a->name.c_str();
  }
  if (spAttachment* a = FindCustom(name)) return a->name.c_str();
  return nullptr;
}

// Empty both for an empty slot and for one that does not exist.
std::string CSkeletonInstance::GetAttachment(const char* slot) const {
  const spSlot* s = m_skeleton ? spSkeleton_findSlot(m_skeleton, slot) : nullptr;
  return s && s->attachment ? s->attachment->name : "";
}

// Searches the current skin first, then the other skins of the data, then the custom attachments;
// customOnly goes straight to the last. A null name empties the slot, and a name found nowhere
// leaves it unchanged.
void CSkeletonInstance::SetAttachment(const char* slot, const char* name, bool customOnly) {
  if (!m_skeleton) {
    DebugConsolePrintf("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                       name ? name : "", slot ? slot : "");
    return;
  }
  if (!m_skeleton->skin) {
    DebugConsolePrintf("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                       name ? name : "", slot ? slot : "");
    return;
  }
  spSlot* s = spSkeleton_findSlot(m_skeleton, slot);
  if (!s) return;
  if (!name) {
    spSlot_setAttachment(s, nullptr);
    return;
  }
  if (!customOnly) {
    if (spAttachment* a = spSkin_getAttachment(m_skeleton->skin, s->data->index, name)) {
      spSlot_setAttachment(s, a);
      return;
    }
    for (const auto& skin : m_data->skins) {
      // Already searched above. A custom skin is not in this list, so with one in use every skin
      // here is tried.
      if (skin.get() == m_skeleton->skin) continue;
      if (spAttachment* a = spSkin_getAttachment(skin.get(), s->data->index, name)) {
        spSlot_setAttachment(s, a);
        return;
      }
    }
  }
  if (spAttachment* a = FindCustom(name)) spSlot_setAttachment(s, a);
}

// Writes the field directly, for slots of this instance only. A null replacement empties them.
void CSkeletonInstance::ReplaceInSlots(const spAttachment* old, spAttachment* replacement) {
  if (!m_skeleton) return;
  for (auto& s : m_skeleton->slots)
    if (s->attachment == old) s->attachment = replacement;
}

// ---------------------------------------------------------------- slots

float CSkeletonInstance::GetSlotAlpha(const char* slot) const {
  // An unknown slot counts as fully opaque.
  const spSlot* s = m_skeleton ? spSkeleton_findSlot(m_skeleton, slot) : nullptr;
  return s ? s->color.a : 1;
}

uint32_t CSkeletonInstance::GetSlotColour(const char* slot) const {
  const spSlot* s = m_skeleton ? spSkeleton_findSlot(m_skeleton, slot) : nullptr;
  if (!s) return 0xFFFFFFFFu;
  // Clamped first, as a channel outside 0 to 1 would spill into its neighbours. The fraction is
  // cut off: red 1, green 0.5, blue 0 gives 0xFF007FFF.
  auto ch = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
  return 0xFF000000u | ch(s->color.b) << 16 | ch(s->color.g) << 8 | ch(s->color.r);
}

// Takes red from the lowest byte, as GetSlotColour returns it. The top byte is ignored and the
// slot keeps its alpha.
void CSkeletonInstance::SetSlotColour(const char* slot, uint32_t colour) {
  spSlot* s = m_skeleton ? spSkeleton_findSlot(m_skeleton, slot) : nullptr;
  if (s)
    spColor_setFromFloats(&s->color, float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                          float((colour >> 16) & 0xFF) / 255.0f, s->color.a);
}

void CSkeletonInstance::SetSlotAlpha(const char* slot, float alpha) {
  spSlot* s = m_skeleton ? spSkeleton_findSlot(m_skeleton, slot) : nullptr;
  if (s) spColor_setFromFloats(&s->color, s->color.r, s->color.g, s->color.b, alpha);
}

// Appends one new map per slot to the list, in the order the slots are stored. Nothing is made
// when the list does not exist.
void CSkeletonInstance::GetSlotData(int32_t list) const {
  if (!m_skeleton || !DsList_Get(list)) return;
  for (const auto& s : m_skeleton->slots) {
    // Each of the 3 entries is a key, a number and a text; the number is 0 here because the values
    // are texts.
    const int32_t map = DsMap_CreateFromPairs(3, "name", 0.0, s->data->name.c_str(), "bone", 0.0,
                                              s->bone->data->name.c_str(), "attachment", 0.0,
                                              s->attachment ? s->attachment->name.c_str() : "(none)");
    Skeleton_AddRealToList(list, map);
  }
}

// ---------------------------------------------------------------- bones

bool CSkeletonInstance::GetBoneData(const char* bone, int32_t mapIndex) const {
  // Reports the setup pose from the skeleton data, not the bone's present state, which
  // GetBoneState gives.
  const spBoneData* b = m_data ? spSkeletonData_findBone(m_data, bone) : nullptr;
  // Taken before the map is looked up and held to the end, so no other thread can remove the map
  // while it is being filled.
  const DsMutexScope lock;
  CDS_Map* map = DsMap_Get(mapIndex);
  if (!b || !map) return false;
  // Cleared only after both lookups succeeded, so a wrong bone name leaves the caller's map as it
  // was.
  map->Clear();
  PutReal(map, "length", b->length);
  PutReal(map, "x", b->x);
  PutReal(map, "y", b->y);
  PutReal(map, "angle", b->rotation);
  PutReal(map, "xscale", b->scaleX);
  PutReal(map, "yscale", b->scaleY);
  PutString(map, "parent", b->parent ? b->parent->name : "");
  return true;
}

// Changes the setup pose in the skeleton data; the skeleton's own bones are not touched here. Keys
// absent from the map keep their values, and "parent" is not read.
bool CSkeletonInstance::SetBoneData(const char* bone, int32_t mapIndex) {
  spBoneData* b = m_data ? spSkeletonData_findBone(m_data, bone) : nullptr;
  const DsMutexScope lock;
  CDS_Map* map = DsMap_Get(mapIndex);
  if (!b || !map) return false;
  ReadNumber(map, "length", &b->length);
  ReadNumber(map, "x", &b->x);
  ReadNumber(map, "y", &b->y);
  ReadNumber(map, "angle", &b->rotation);
  ReadNumber(map, "xscale", &b->scaleX);
  ReadNumber(map, "yscale", &b->scaleY);
  return true;
}

namespace {
// The bone's world position turned about the skeleton's position by -angle.
void TurnedWorld(const spBone* b, const spSkeleton* s, float angle, float* x, float* y) {
  // The same turn UpdateBounds gives the polygons, so bone positions and bounding boxes agree.
  const double t = -double(angle) * kPiF / 180.0;
  const double dx = b->worldX - s->x, dy = b->worldY - s->y;
  *x = float(std::cos(t) * dx - std::sin(t) * dy + s->x);
  *y = float(std::sin(t) * dx + std::cos(t) * dy + s->y);
}
}  // namespace

// Mixes two frames of reference: x, y, angle and scales are relative to the parent bone, and the
// world values include the image angle. The world values are those of the last world transform, as
// none is computed here.
bool CSkeletonInstance::GetBoneState(float imageAngle, const char* bone, int32_t mapIndex) const {
  const spBone* b = m_skeleton ? spSkeleton_findBone(m_skeleton, bone) : nullptr;
  const DsMutexScope lock;
  CDS_Map* map = DsMap_Get(mapIndex);
  if (!b || !map) return false;
  map->Clear();
  PutReal(map, "x", b->x);
  PutReal(map, "y", b->y);
  PutReal(map, "angle", b->rotation);
  PutReal(map, "xscale", b->scaleX);
  PutReal(map, "yscale", b->scaleY);
  float wx, wy;
  TurnedWorld(b, m_skeleton, imageAngle, &wx, &wy);
  PutReal(map, "worldX", wx);
  PutReal(map, "worldY", wy);
  PutReal(map, "worldAngleX", spBone_getWorldRotationX(b) - imageAngle);
  PutReal(map, "worldAngleY", spBone_getWorldRotationY(b) - imageAngle);
  PutReal(map, "worldScaleX", spBone_getWorldScaleX(b));
  PutReal(map, "worldScaleY", spBone_getWorldScaleY(b));
  PutReal(map, "appliedAngle", b->appliedRotation);
  // A root bone gets no "parent" key here, where GetBoneData stores an empty text.
  if (b->parent) PutString(map, "parent", b->parent->data->name);
  return true;
}

// Takes a map like the one GetBoneState fills and writes it to the bone. Angle and scales go in
// directly, while for the position either the world or the local keys count. The world transform
// is not recomputed here.
bool CSkeletonInstance::SetBoneState(float imageAngle, const char* bone, int32_t mapIndex) {
  spBone* b = m_skeleton ? spSkeleton_findBone(m_skeleton, bone) : nullptr;
  const DsMutexScope lock;
  CDS_Map* map = DsMap_Get(mapIndex);
  if (!b || !map) return false;
  ReadNumber(map, "angle", &b->rotation);
  ReadNumber(map, "xscale", &b->scaleX);
  ReadNumber(map, "yscale", &b->scaleY);
  float v, w;
  // Starts from the present turned position, so a map without world keys reads as "not moved".
  TurnedWorld(b, m_skeleton, imageAngle, &v, &w);
  ReadNumber(map, "worldX", &v);
  ReadNumber(map, "worldY", &w);
  const double phi = double(imageAngle) * kPiF / 180.0;
  const double sx = m_skeleton->x, sy = m_skeleton->y;
  // Turns by plus the angle, which undoes TurnedWorld and gives the position in the skeleton's own
  // space.
  const float X = float(std::cos(phi) * (v - sx) - std::sin(phi) * (w - sy) + sx);
  const float Y = float(std::sin(phi) * (v - sx) + std::cos(phi) * (w - sy) + sy);
  // World keys that still match the bone, within 0.01 for rounding, mean the caller did not move
  // it that way, so x and y are used. If x went from 5 to 9 and worldX is untouched, x becomes 9;
  // if worldX was changed by 3, the local keys are ignored.
  if (std::fabs(X - b->worldX) < 0.01f && std::fabs(Y - b->worldY) < 0.01f) {
    ReadNumber(map, "x", &b->x);
    ReadNumber(map, "y", &b->y);
  } else {
    // A bone's x and y are relative to its parent, so the world position is converted through the
    // parent's transform.
    spBone_worldToLocal(b->parent ? b->parent : b, X, Y, &b->x, &b->y);
  }
  return true;
}
