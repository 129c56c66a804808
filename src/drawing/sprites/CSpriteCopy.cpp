// Copying and combining bitmap sprites. Sprites read from the game data hold no pixels of
// their own: their frames are read back from the texture pages first.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "drawing/nineslice/CNineSliceData.h"
#include "drawing/sprites/CSprite.h"
#include "graphics/image/Bitmap32.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/surface/Surface.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "runtime/memory/MemoryManager.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

namespace {

// Float to int as the hardware does it: out of range gives INT32_MIN.
int32_t ToInt(float f) {
  if (!(f > -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
  return int32_t(f);
}

// New textures holding the pixels of each of the source's textures (-1 where one is not
// resident), in the same order and format.
std::vector<int32_t> CopyTextures(const CSprite* source) {
  std::vector<int32_t> out;
  for (const int32_t t : source->m_textures) {
    int32_t copy = -1;
    const TextureEntry* e =
        t >= 0 && Texture_EnsureLoaded(t, false, false, true, true) ? Texture_Get(t, false, false, false, true) : nullptr;
    if (e && e->texture && !e->placeholder && e->width > 0 && e->height > 0) {
      uint8_t* px = Texture_ReadPixelsRect(e->texture, 0, 0, e->width, e->height);
      // Four bytes per pixel: an 8 x 4 page passes 128 bytes. The block read back belongs to this
      // function and is released with MemFree once the new texture has been made.
      if (px) copy = Texture_AddFromPixels(e->width, e->height, px, size_t(e->width) * size_t(e->height) * 4,
                                           e->texture->format);
      MemFree(px);
    }
    out.push_back(copy);
  }
  return out;
}

// Copies of the source's page entries, each moved to the copy of its texture; a page that is
// not one of the source's own textures gets -1 and the console line `message`.
void AppendMappedTPEs(CSprite* dst, const CSprite* source, const std::vector<int32_t>& copies, float ax, float ay,
                      const char* message) {
  for (const TPE* from : source->m_frames) {
    // A null entry becomes a zeroed one, so the new list keeps one entry per source frame. Its
    // texture field is then 0, which could match a real texture, hence the extra test of `from`
    // below.
    TPE t = from ? *from : TPE{};
    // Only the drawn size and offset are scaled; x, y, width and height still address the same
    // pixels, because the copied texture has the layout of the old one. With `ax` 2, a `cropWidth`
    // of 4 becomes 8. Fractions are cut off.
    if (ax != 1 || ay != 1) {
      t.cropWidth = int16_t(float(t.cropWidth) * ax), t.cropX = int16_t(float(t.cropX) * ax);
      t.cropHeight = int16_t(float(t.cropHeight) * ay), t.cropY = int16_t(float(t.cropY) * ay);
    }
    auto it = std::find(source->m_textures.begin(), source->m_textures.end(), int32_t(t.texture));
    if (from && it != source->m_textures.end()) {
      // This may itself be -1, when the texture was listed but could not be copied; no console
      // line is printed in that case.
      t.texture = int16_t(copies[size_t(it - source->m_textures.begin())]);
    } else {
      DebugConsolePrintf(message, source->m_index);
      t.texture = -1;
    }
    // `m_ownedTPEs` holds the entry and `m_frames` points at it. Each entry is allocated
    // separately, so growth of either vector leaves the pointers valid.
    dst->m_ownedTPEs.push_back(std::make_unique<TPE>(t));
    dst->m_frames.push_back(dst->m_ownedTPEs.back().get());
    TPE_Register(dst->m_ownedTPEs.back().get());
  }
  dst->m_ownsTPEs = true;
}

// Frames over textures of their own without pixels: sprites loaded asynchronously.
bool PagesWithoutBitmaps(const CSprite* s) { return s->m_ownsTPEs && !s->m_frames.empty() && s->m_bitmaps.empty(); }

}  // namespace

// Builds one frame at its drawn size from the stored page rectangle, and returns a new bitmap that
// the caller must delete. Null means a non-bitmap sprite, a frame out of range, an unavailable
// page, a format other than 6, or an empty rectangle.
CBitmap32* CSprite::GenerateBitmapDataForFrame(int32_t frame) const {
  if (m_kind != SPRITE_BITMAP || frame < 0 || frame >= m_frameCount) return nullptr;
  const TPE* tpe = GetTPE(frame);
  if (!tpe) return nullptr;
  if (!Texture_EnsureLoaded(tpe->texture, false, false, true, true)) return nullptr;
  const TextureEntry* entry = Texture_Get(tpe->texture, false, false, false, true);
  if (!entry || !entry->texture) return nullptr;
  if (entry->texture->format != 6) {
    ReportRuntimeError("GenerateBitmapDataForFrame() - can't use texture with format %s, must be %s",
                       Surface_FormatName(entry->texture->format), "surface_rgba8unorm");
    return nullptr;
  }
  const int w = tpe->width, h = tpe->height, cw = tpe->cropWidth, ch = tpe->cropHeight;
  if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0) return nullptr;
  // Frees the pixels read back on every later return, including the early ones.
  struct Block {
    uint8_t* p;
    ~Block() { MemFree(p); }
  } read{Texture_ReadPixelsRect(entry->texture, tpe->x, tpe->y, w, h)};
  if (!read.p) return nullptr;
  // Ratio of drawn to stored size. An entry stored as 4 x 4 and drawn as 8 x 8 gives 2 on both
  // axes, and a `frameWidth` of 4 then makes the bitmap 8 wide.
  const float sx = float(cw) / float(w), sy = float(ch) / float(h);
  // The maximum keeps the bitmap at least as large as the drawn rectangle, even where ToInt rounds
  // down or yields INT32_MIN.
  const int32_t W = std::max(ToInt(float(tpe->frameWidth) * sx), cw);
  const int32_t H = std::max(ToInt(float(tpe->frameHeight) * sy), ch);
  auto* bitmap = new CBitmap32(W, H, 0);
  int32_t bytes = 0;
  uint32_t* dst = bitmap->GetBits(&bytes);
  if (!dst || bitmap->GetWidth() != W || bitmap->GetHeight() != H) {
    delete bitmap;
    return nullptr;
  }
  // Whatever the rectangle does not cover stays fully transparent.
  std::fill(dst, dst + size_t(W) * size_t(H), 0u);
  int32_t dx = ToInt(float(tpe->cropX) * sx), dy = ToInt(float(tpe->cropY) * sy);
  // Shifts the rectangle back inside the bitmap. As W >= cw and H >= ch, it fits after this, and
  // the writes below need no bounds check.
  if (dx + cw > W) dx = W - cw;
  if (dy + ch > H) dy = H - ch;
  dx = std::max(dx, 0), dy = std::max(dy, 0);
  const uint32_t* src = reinterpret_cast<const uint32_t*>(read.p);
  // Without scaling, whole rows can be copied; source rows are `w` pixels apart and destination
  // rows `W`.
  if (cw == w && ch == h) {
    for (int i = 0; i < ch; ++i) std::memcpy(dst + size_t(dy + i) * size_t(W) + size_t(dx), src + size_t(i) * size_t(w), size_t(cw) * 4);
  } else {
    // Nearest-pixel sampling. `fx` and `fy` carry what was lost when the offset was cut to an
    // integer, and `ix` and `iy` are source pixels per destination pixel. At scale 2 the step is
    // 0.5, so destination row 7 reads source row 3. The clamp keeps rounding from leaving the
    // block.
    const float fy = float(tpe->cropY) * sy - float(dy), fx = float(tpe->cropX) * sx - float(dx);
    const float iy = sy > 0 ? 1.0f / sy : 1.0f, ix = sx > 0 ? 1.0f / sx : 1.0f;
    for (int i = 0; i < ch; ++i) {
      const int row = std::clamp(int(fy + float(i) * iy), 0, h - 1);
      for (int j = 0; j < cw; ++j) {
        const int col = std::clamp(int(fx + float(j) * ix), 0, w - 1);
        dst[size_t(dy + i) * size_t(W) + size_t(dx + j)] = src[size_t(row) * size_t(w) + size_t(col)];
      }
    }
  }
  return bitmap;
}

// Replaces all bitmaps with ones read from the pages. It stops at the first frame that cannot be
// read and returns false, so callers have to test the result before relying on one bitmap per
// frame.
bool CSprite::GenerateBitmapData() {
  if (m_kind != SPRITE_BITMAP) return false;
  m_bitmaps.clear();
  for (int32_t i = 0; i < m_frameCount; ++i) {
    CBitmap32* b = GenerateBitmapDataForFrame(i);
    if (!b) return false;
    m_bitmaps.emplace_back(b);
  }
  return true;
}

void CSprite::Assign(const CSprite* source) {
  // Self-assignment has to be caught before Clear(), which runs on this sprite while the source is
  // still to be read.
  if (!source || source == this || source->m_kind != SPRITE_BITMAP) return;
  Clear();
  // The name, index and `m_fromGameData` are not copied. Sprite_Duplicate and Sprite_Assign set
  // the first two afterwards, and the last one would make AddFromSprite refuse the copy.
  m_width = source->m_width, m_height = source->m_height;
  m_bboxLeft = source->m_bboxLeft, m_bboxTop = source->m_bboxTop;
  m_bboxRight = source->m_bboxRight, m_bboxBottom = source->m_bboxBottom;
  m_transparent = source->m_transparent, m_smooth = source->m_smooth, m_preload = source->m_preload;
  m_bboxMode = source->m_bboxMode, m_collisionKind = source->m_collisionKind;
  m_xOrigin = source->m_xOrigin, m_yOrigin = source->m_yOrigin;
  m_frameCount = source->m_frameCount, m_boundingRadius = source->m_boundingRadius;
  m_separateMasks = source->m_separateMasks;
  if (PagesWithoutBitmaps(source)) {
    FreeTextures();
    // The textures must be copied first, since the new page entries are mapped onto them.
    m_textures = CopyTextures(source);
    AppendMappedTPEs(this, source, m_textures, 1, 1, "CSprite::Assign() Error duplicating TPE data for sprite %d\n");
  } else {
    // Page entries in the game data are shared, not copied.
    if (!source->m_ownsTPEs) m_frames = source->m_frames;
    for (const auto& b : source->m_bitmaps) m_bitmaps.push_back(b ? std::make_unique<CBitmap32>(*b) : nullptr);
    CreateTextures();
    // Skipped when the game-data entries were taken over above, so that those stay in use.
    if (source->m_frames.empty() || source->m_ownsTPEs) MakeFrameTPEs();
  }
  BuildAlphaMasks();
  if (source->m_nineSlice) {
    auto* ns = new CNineSliceData();
    const CNineSliceData& from = *source->m_nineSlice;
    ns->left = from.left, ns->top = from.top, ns->right = from.right, ns->bottom = from.bottom;
    ns->enabled = from.enabled;
    std::copy(std::begin(from.tileModes), std::end(from.tileModes), ns->tileModes);
    ns->changed = true;
    Sprite_SetNineSlice(this, ns);
  }
}

void CSprite::AddFromSprite(const CSprite* source) {
  if (!source || source == this) return;
  // An empty sprite takes the source's size, so both scale factors below come out as 1 unless the
  // size is zero.
  if (m_frameCount <= 0) m_width = source->m_width, m_height = source->m_height;
  if (m_fromGameData || (!m_frames.empty() && !m_ownsTPEs)) {
    ReportRuntimeError(
        "sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically");
    return;
  }
  if (m_bitmaps.empty()) {
    // Frames over textures of their own without pixels: the source's pages are copied and
    // its frames scaled to this sprite's size.
    const float ax = source->m_width ? float(m_width) / float(source->m_width) : 1.0f;
    const float ay = source->m_height ? float(m_height) / float(source->m_height) : 1.0f;
    const std::vector<int32_t> copies = CopyTextures(source);
    m_textures.insert(m_textures.end(), copies.begin(), copies.end());
    AppendMappedTPEs(this, source, copies, ax, ay, "CSprite::AddFromSprite() Error duplicating TPE data for sprite %d\n");
    // Taken before the count changes: an empty sprite has no box worth merging, so it takes the
    // source's scaled box alone. Otherwise the result is the union of both boxes.
    const bool had = m_frameCount > 0;
    m_frameCount = int32_t(m_frames.size());
    const float l = source->m_bboxLeft * ax, t = source->m_bboxTop * ay;
    const float r = source->m_bboxRight * ax, b = source->m_bboxBottom * ay;
    m_bboxLeft = had ? std::min(m_bboxLeft, l) : l, m_bboxTop = had ? std::min(m_bboxTop, t) : t;
    m_bboxRight = had ? std::max(m_bboxRight, r) : r, m_bboxBottom = had ? std::max(m_bboxBottom, b) : b;
    BuildAlphaMasks();
    return;
  }
  // Makes the list exactly `m_frameCount` long, so the first appended bitmap gets the index of the
  // first new frame.
  m_bitmaps.resize(size_t(std::max(m_frameCount, 0)));
  for (int32_t j = 0; j < source->m_frameCount; ++j) {
    const CBitmap32* own = size_t(j) < source->m_bitmaps.size() ? source->m_bitmaps[size_t(j)].get() : nullptr;
    // The source's own bitmap is copied if it has one; otherwise the frame is read from its page.
    // A frame that yields neither is still pushed as null, keeping bitmaps and frame numbers in
    // step.
    std::unique_ptr<CBitmap32> b(own ? new CBitmap32(*own) : source->GenerateBitmapDataForFrame(j));
    if (b && (b->GetWidth() != m_width || b->GetHeight() != m_height)) b->Resize(m_width, m_height);
    m_bitmaps.push_back(std::move(b));
  }
  m_frameCount += source->m_frameCount;
  // Textures are made from the bitmaps and page entries refer to textures, so this order matters.
  CreateTextures();
  MakeFrameTPEs();
  ComputeBBox();
  BuildAlphaMasks();
}

void CSprite::SetAlphaFromSprite(const CSprite* source) {
  // Rejecting a source without frames also protects the modulo below from dividing by zero.
  if (!source || source->m_frameCount <= 0) return;
  if (!m_frames.empty() && !m_ownsTPEs) {
    ReportRuntimeError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    return;
  }
  if (!source->m_frames.empty() && !source->m_ownsTPEs) {
    ReportRuntimeError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    return;
  }
  if (m_bitmaps.empty() || source->m_bitmaps.empty()) return;
  const size_t count = size_t(source->m_frameCount);
  for (size_t i = 0; i < m_bitmaps.size(); ++i) {
    // Source frames repeat when there are fewer of them: with 3 source frames, frame 3 takes its
    // alpha from frame 0.
    const size_t j = i % count;
    if (m_bitmaps[i] && j < source->m_bitmaps.size()) m_bitmaps[i]->SetAlphaFrom(source->m_bitmaps[j].get());
  }
  CreateTextures();
  MakeFrameTPEs();
}

int32_t Sprite_Duplicate(int32_t index) {
  const CSprite* source = Sprite_Get(index);
  if (!source) return -1;
  const int32_t copyIndex = Sprite_New();
  CSprite* copy = Sprite_Get(copyIndex);
  // Saved because Assign() clears the sprite; the generated name and the index are put back at the
  // end.
  const std::string name = copy->m_name;
  copy->Assign(source);
  // No bitmaps after Assign() means a game-data or page-only source. Its pixels are then read back
  // so that the copy can be edited and merged into.
  if (copy->m_bitmaps.empty() && copy->GenerateBitmapData()) {
    std::vector<TPE> saved;
    // Copied by value, because the entries behind `m_frames` are about to be replaced.
    for (const TPE* t : copy->m_frames) saved.push_back(t ? *t : TPE{});
    // Shared pointers are dropped before the sprite is marked as the owner of its entries.
    if (!copy->m_ownsTPEs) copy->m_frames.clear();
    copy->m_ownsTPEs = true;
    copy->CreateTextures();
    copy->MakeFrameTPEs();
    // Frames stored at a reduced resolution keep their drawn size.
    for (size_t i = 0; i < copy->m_frames.size() && i < saved.size(); ++i) {
      TPE* t = copy->m_frames[i];
      const int scale = saved[i].width > 0 ? saved[i].cropWidth / saved[i].width : 1;
      t->cropWidth = int16_t(t->cropWidth * scale), t->cropHeight = int16_t(t->cropHeight * scale);
      t->frameWidth = t->cropWidth, t->frameHeight = t->cropHeight;
    }
    copy->BuildAlphaMasks();
  }
  copy->m_index = copyIndex;
  copy->m_name = name;
  return copyIndex;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
  if (source < 0 || source >= Sprite_Count()) return false;
  if (!Sprite_Get(source) && (destination < 0 || destination >= Sprite_Count())) return false;
  if (destination < 0 || destination >= Sprite_Count()) return false;
  CSprite* dst = Sprite_Get(destination);
  // A valid but empty slot gets a fresh sprite. A slot that already has a sprite keeps its object,
  // so pointers to it survive the assignment.
  if (!dst) {
    dst = new CSprite();
    Sprite_Set(destination, dst);
  }
  // An existing name is kept; an unnamed sprite in slot 7 becomes "__newsprite7".
  const std::string name = dst->m_name.empty() ? "__newsprite" + std::to_string(destination) : dst->m_name;
  dst->Assign(Sprite_Get(source));
  dst->m_index = destination;
  dst->m_name = name;
  return true;
}
