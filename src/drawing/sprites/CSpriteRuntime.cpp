// Sprites made while the game runs: image files split into strips of frames, one-frame
// sprites from bitmaps (surfaces read back), and frames appended from surfaces.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstring>
#include <strings.h>
#include <memory>
#include <vector>

#include "drawing/sprites/CSprite.h"
#include "drawing/skeleton/SkeletonSprite.h"
#include "drawing/sprites/SpriteBuiltins.h"
#include "drawing/skeleton/Skeleton.h"
#include "graphics/image/Bitmap.h"
#include "graphics/image/Bitmap32.h"
#include "graphics/image/ImageDecode.h"
#include "graphics/texture/TextureTable.h"
#include "library/file/LoadSave.h"
#include "runtime/memory/MemoryManager.h"
#include "script/ScriptCall.h"

namespace {

// A 32-bit TBitmap holding a copy of width x height RGBA pixels, or null.
std::unique_ptr<TBitmap> BitmapFromPixels(const uint8_t* rgba, int32_t width, int32_t height) {
  // A null pointer or an empty size yields null, which LoadStrip then turns into a sprite with no
  // frames.
  if (!rgba || width <= 0 || height <= 0) return nullptr;
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(kBitmapFormat32);
  bitmap->SetWidth(width);
  bitmap->SetHeight(height);
  // Asking for row 0 first shows whether the bitmap has pixel storage; if not, the half-built
  // bitmap is freed on return.
  uint8_t* first = bitmap->GetScanLine(0, nullptr, nullptr);
  if (!first) return nullptr;
  for (int32_t row = 0; row < height; ++row) {
    uint8_t* dst = nullptr;
    bitmap->GetScanLine(row, &dst, nullptr);
    // The source rows are tightly packed, four bytes a pixel, so row 2 of a 100-pixel-wide image
    // starts at byte 800. Offsets are computed in size_t so that large images do not overflow 32
    // bits.
    std::memcpy(dst, rgba + size_t(row) * size_t(width) * 4, size_t(width) * 4);
  }
  bitmap->ReleaseScanLine(first);
  return bitmap;
}

// Hands its block to MemFree when the scope ends, so the early returns of the loaders need no
// cleanup of their own. It must not be copied, as both copies would free the same block.
struct MemBlock {
  void* p;
  ~MemBlock() { MemFree(p); }
};

// Looks in the save area before the bundle, so a saved file hides a bundled one of the same name.
// On success `path` holds the place where the file was found; on failure its contents mean
// nothing.
bool FindFile(const char* name, char* path, size_t capacity) {
  if (LoadSave_SavePath(path, capacity, name) == 0 && *path && LoadSave_Exists(path)) return true;
  return LoadSave_BundlePath(path, capacity, name) == 0 && *path && LoadSave_Exists(path);
}

}  // namespace

// Takes the plain name and resolves it itself, unlike LoadFromFile, which expects a path already
// resolved. The kind changes to vector only once the data has been read.
bool CSprite::LoadVectorFile(const char* name, int32_t xOrigin, int32_t yOrigin) {
  char path[1024];
  if (!name || !FindFile(name, path, sizeof path)) return false;
  int32_t size = 0;
  MemBlock data{LoadSave_ReadWholeFile(path, &size)};
  if (!data.p || size <= 0 || !LoadVectorData(static_cast<const uint8_t*>(data.p), size_t(size), xOrigin, yOrigin))
    return false;
  m_kind = SPRITE_VECTOR;
  return true;
}

void CSprite::LoadStrip(const TBitmap* image, bool removeBackground, bool smooth, int32_t frames, int conversion) {
  Clear();
  m_transparent = removeBackground;
  m_smooth = smooth;
  // A count of zero or less becomes one frame, which also keeps the width division below from
  // dividing by zero. A 96-pixel strip cut into 5 frames gives a width of 19 and leaves column 95
  // unused.
  m_frameCount = frames <= 0 ? 1 : frames;
  if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0) {
    DebugConsolePrintf("CSprite::LoadStrip :: Unable to load sprite data\n");
    m_frameCount = 0;
    return;
  }
  const CBitmap32 whole(image, removeBackground, smooth, conversion == 1 ? 1 : 0);
  // Integer division: columns past frames x frame width belong to no frame.
  m_width = std::max(whole.GetWidth() / m_frameCount, 1);
  m_height = whole.GetHeight();
  m_bitmaps.clear();
  for (int32_t i = 0; i < m_frameCount; ++i)
    m_bitmaps.push_back(std::make_unique<CBitmap32>(whole, i * m_width, 0, m_width, m_height));
}

// The pixels are copied into a bitmap first, so the caller keeps ownership of `rgba` and may free
// it as soon as this returns.
bool CSprite::SetFromPixels(const uint8_t* rgba, int32_t width, int32_t height, int32_t frames,
                            int32_t collisionKind, bool removeBackground, bool smooth, int32_t xOrigin,
                            int32_t yOrigin, int conversion) {
  const std::unique_ptr<TBitmap> image = BitmapFromPixels(rgba, width, height);
  LoadStrip(image.get(), removeBackground, smooth, frames, conversion);
  // These settings come after LoadStrip because it starts with Clear.
  m_bboxMode = SPRITE_BBOX_AUTO;
  m_preload = true;
  m_collisionKind = collisionKind;
  m_xOrigin = xOrigin, m_yOrigin = yOrigin;
  // SetFromBitmap and AddFromSurface end with the same four steps in the same order; keep the
  // three in line.
  CreateTextures();
  MakeFrameTPEs();
  ComputeBBox();
  BuildAlphaMasks();
  return true;
}

// The frame count, collision kind, background and origin arguments apply to images only; a
// skeleton that loads returns before they are used. A file that cannot be read or decoded leaves
// the sprite as it was, because nothing is cleared until there are pixels.
bool CSprite::LoadFromFile(const char* fullPath, int32_t frames, int32_t collisionKind, bool removeBackground,
                           bool smooth, int32_t xOrigin, int32_t yOrigin, int conversion) {
  if (LoadSkeletonFile(fullPath)) return true;
  int32_t size = 0;
  MemBlock data{LoadSave_ReadWholeFile(fullPath, &size)};
  return data.p && size > 0 &&
         LoadFromImageData(data.p, size_t(size), frames, collisionKind, removeBackground, smooth, xOrigin, yOrigin,
                           conversion);
}

// A ".json" path is first tried as a skeleton with its atlas beside it; one that does not
// read or is not valid is dropped and the caller tries the file as an image.
bool CSprite::LoadSkeletonFile(const char* path) {
  const size_t n = path ? std::strlen(path) : 0;
  // The length test comes first so that the suffix pointer cannot fall before the start of the
  // string. A null path counts as length 0 and stops here too.
  if (n < 5 || strcasecmp(path + n - 5, ".json") != 0) return false;
  auto skeleton = std::make_shared<CSkeletonSprite>();
  if (!skeleton->LoadFromFile(path, -1) || !skeleton->IsValid()) return false;
  SetSkeleton(std::move(skeleton));
  return true;
}

// Needs a skeleton whose data has loaded, since the declared size is read from it without a check.
void CSprite::SetSkeleton(std::shared_ptr<CSkeletonSprite> skeleton) {
  m_skeleton = std::move(skeleton);
  m_kind = SPRITE_SKELETAL;
  // No bitmaps stand behind this count, so it cannot serve as a number of stored frames.
  m_frameCount = INT32_MAX;
  // The declared size until the pose is measured.
  m_width = std::max(1, int32_t(m_skeleton->m_data->width));
  m_height = std::max(1, int32_t(m_skeleton->m_data->height));
  GetSkeletonSize();
}

namespace {

// Grows [lo, hi] over the world vertices of the region and mesh attachments the pose shows;
// false when it shows none.
bool MeasurePose(spSkeleton* skeleton, float lo[2], float hi[2]) {
  // The vertex functions below read the bones' world transforms, so these must be brought up to
  // date first.
  spSkeleton_updateWorldTransform(skeleton);
  std::vector<float> v;
  bool any = false;
  for (const auto& slot : skeleton->slots) {
    const spAttachment* a = slot->attachment;
    if (!a) continue;
    if (a->type == SP_ATTACHMENT_REGION) {
      // A region is a quad: four corners of x and y make eight floats.
      v.resize(8);
      spRegionAttachment_computeWorldVertices(static_cast<const spRegionAttachment*>(a), slot->bone, v.data(), 0, 2);
    } else if (a->type == SP_ATTACHMENT_MESH) {
      const auto* m = static_cast<const spMeshAttachment*>(a);
      // The length counts floats, not vertices. A negative one would become a huge size_t, hence
      // the floor of zero.
      v.resize(size_t(std::max(m->worldVerticesLength, 0)));
      spVertexAttachment_computeWorldVertices(m, slot.get(), 0, m->worldVerticesLength, v.data(), 0, 2);
    } else {
      // Other attachment types, such as bounding boxes and clipping areas, draw nothing and so do
      // not add to the size.
      continue;
    }
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
      lo[0] = std::min(lo[0], v[i]), hi[0] = std::max(hi[0], v[i]);
      lo[1] = std::min(lo[1], v[i + 1]), hi[1] = std::max(hi[1], v[i + 1]);
      any = true;
    }
  }
  return any;
}

}  // namespace

// Measures a temporary instance and so leaves existing ones alone. If the initial pose shows
// nothing, the skins are tried in order and the first that shows something decides the size, even
// if a later one is larger.
void CSprite::GetSkeletonSize() {
  if (!m_skeleton || !m_skeleton->m_data) return;
  CSkeletonInstance probe(m_skeleton.get());  // sets itself up from the sprite's data
  spSkeleton* s = probe.m_skeleton;
  if (!s) return;
  // The bounds start inside out so that the first vertex sets both ends. A pose that shows nothing
  // leaves them so, ready for the next skin.
  float lo[2] = {FLT_MAX, FLT_MAX}, hi[2] = {-FLT_MAX, -FLT_MAX};
  bool shown = MeasurePose(s, lo, hi);
  for (size_t i = 0; !shown && i < m_skeleton->m_data->skins.size(); ++i) {
    spSkeleton_setSkin(s, m_skeleton->m_data->skins[i].get());
    shown = MeasurePose(s, lo, hi);
  }
  // With nothing to measure, the declared size set by SetSkeleton stays.
  if (!shown) return;
  // Adding a half before truncation rounds to the nearest pixel: an extent of 63.7 becomes 64.
  m_width = int32_t(hi[0] - lo[0] + 0.5f);
  m_height = int32_t(hi[1] - lo[1] + 0.5f);
}

bool CSprite::LoadFromImageData(const void* data, size_t length, int32_t frames, int32_t collisionKind,
                                bool removeBackground, bool smooth, int32_t xOrigin, int32_t yOrigin,
                                int conversion) {
  int width = 0, height = 0;
  // The format is told from the bytes and not from the file name, so a PNG named ".json" still
  // loads.
  const ImageBlobKind kind = ImageBlob_GetKind(data, length);
  if (kind == ImageBlobKind::PNG) {
    const uint8_t* pixels = static_cast<const uint8_t*>(PNG_DecodeMemory(data, length, &width, &height, false));
    const bool ok = pixels && SetFromPixels(pixels, width, height, frames, collisionKind, removeBackground, smooth,
                                            xOrigin, yOrigin, conversion);
    // PNG pixels are released through the reader and not through MemFree, and only after
    // SetFromPixels has copied them. This runs after a failed decode as well.
    PNG_FreeReader();
    return ok;
  }
  void* pixels = nullptr;
  if (kind == ImageBlobKind::GIF)
    pixels = ReadGIF(data, length, &width, &height, false);
  else if (kind == ImageBlobKind::JPEG)
    pixels = ReadJPEG(data, length, &width, &height);
  else
    return false;
  // Frees the decoded pixels after the return expression below has finished copying them.
  MemBlock decoded{pixels};
  return pixels && SetFromPixels(static_cast<const uint8_t*>(pixels), width, height, frames, collisionKind,
                                 removeBackground, smooth, xOrigin, yOrigin, conversion);
}

void CSprite::SetFromBitmap(const TBitmap* bitmap, int32_t collisionKind, bool transparent, bool smooth,
                            bool preload, int32_t xOrigin, int32_t yOrigin, int conversion) {
  // The name and index are carried across Clear so that the sprite keeps its identity in the
  // table.
  std::string name = m_name;
  const int32_t index = m_index;
  Clear();
  m_name = std::move(name);
  m_index = index;
  // A null bitmap leaves a cleared sprite, whereas AddFromSurface returns on null without changing
  // anything.
  if (!bitmap) return;
  m_frameCount = 1;
  m_width = bitmap->GetWidth(), m_height = bitmap->GetHeight();
  m_bboxMode = SPRITE_BBOX_AUTO;
  m_transparent = transparent, m_smooth = smooth, m_preload = preload;
  m_collisionKind = collisionKind;
  m_xOrigin = xOrigin, m_yOrigin = yOrigin;
  m_bitmaps.push_back(std::make_unique<CBitmap32>(bitmap, transparent, smooth, conversion == 1 ? 1 : 0));
  CreateTextures();
  MakeFrameTPEs();
  ComputeBBox();
  BuildAlphaMasks();
}

void CSprite::AddFromSurface(const TBitmap* bitmap, bool removeBackground, bool smooth, int conversion) {
  if (!bitmap) return;
  // The first frame sets the sprite's size and later ones are resized to it: a 64 x 64 surface
  // added to a 32 x 32 sprite becomes 32 x 32.
  if (m_frameCount <= 0) m_width = bitmap->GetWidth(), m_height = bitmap->GetHeight();
  auto frame = std::make_unique<CBitmap32>(bitmap, removeBackground, smooth, conversion == 1 ? 1 : 0);
  if (frame->GetWidth() != m_width || frame->GetHeight() != m_height) frame->Resize(m_width, m_height);
  // Makes the list match the frame count, so the new frame lands at the index that was the old
  // count. Frames without a bitmap get null entries.
  m_bitmaps.resize(size_t(std::max(m_frameCount, 0)));
  m_bitmaps.push_back(std::move(frame));
  m_frameCount = int32_t(m_bitmaps.size());
  // Page entries are rebuilt for all frames. The old ones must be unregistered before clear()
  // destroys them, and m_frames is emptied too because it holds plain pointers to entries.
  for (const auto& t : m_ownedTPEs) TPE_Unregister(t.get());
  m_ownedTPEs.clear();
  m_frames.clear();
  m_ownsTPEs = true;
  CreateTextures();
  MakeFrameTPEs();
  ComputeBBox();
  BuildAlphaMasks();
}

// Returns the new index, or -1 when the name is null, the file is not found or it does not load. A
// URL gets its index at once, before the download has arrived.
int32_t Sprite_Add(const char* name, int32_t frames, int32_t collisionKind, bool removeBackground, bool smooth,
                   int32_t xOrigin, int32_t yOrigin, bool placeholderOnFailure) {
  if (!name) return -1;
  if (Sprite_IsUrl(name)) {
    const int32_t index = Sprite_New(false);
    Sprite_AddFromUrl(index, name, frames, collisionKind, removeBackground, smooth, xOrigin, yOrigin,
                      placeholderOnFailure);
    return index;
  }
  char path[1024];
  if (!FindFile(name, path, sizeof path)) return -1;
  // The name stays out of the name map, so a failed load gives the slot back untouched.
  const int32_t index = Sprite_Count();
  // The table grows by one for the load and shrinks back if it fails, so a count of 5 goes to 6
  // and returns to 5.
  Sprite_Resize(index + 1);
  auto sprite = std::make_unique<CSprite>();
  const size_t n = std::strlen(name);
  const bool vector = n > 4 && strcasecmp(name + n - 4, ".zqs") == 0;
  // The vector loader is given the name because it searches for the file itself; the image loader
  // gets the path found above. Conversion is 1 exactly when the background is kept.
  if (vector ? !sprite->LoadVectorFile(name, xOrigin, yOrigin)
             : !sprite->LoadFromFile(path, frames, collisionKind, removeBackground, smooth, xOrigin, yOrigin,
                                     removeBackground ? 0 : 1)) {
    Sprite_Resize(index);
    return -1;
  }
  sprite->m_index = index;
  sprite->m_name = "__newsprite" + std::to_string(index);
  // The table takes over the sprite here, after its index and name are set.
  Sprite_Set(index, sprite.release(), false);
  return index;
}

// True means that a file was loaded in place. A URL returns false even though its download has
// been started.
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, int32_t collisionKind, bool removeBackground,
                    bool smooth, int32_t xOrigin, int32_t yOrigin) {
  if (!name || index < 0 || index >= Sprite_Count()) return false;
  const bool url = Sprite_IsUrl(name);
  char path[1024];
  // Checked before the slot is touched, so a missing file leaves the old sprite whole.
  if (!url && !FindFile(name, path, sizeof path)) return false;
  CSprite* sprite = Sprite_Get(index);
  if (!sprite) {
    sprite = new CSprite();
    sprite->m_name = "__newsprite" + std::to_string(index);
    Sprite_Set(index, sprite);
  }
  if (url) {
    // The download replaces the frames when it arrives; until then nothing changes.
    Sprite_AddFromUrl(index, name, frames, collisionKind, removeBackground, smooth, xOrigin, yOrigin);
    return false;
  }
  // Loading clears the sprite, so its name is copied out first and put back together with the
  // index, whether or not the load worked.
  const std::string keep = sprite->m_name;
  const bool ok = sprite->LoadFromFile(path, frames, collisionKind, removeBackground, smooth, xOrigin, yOrigin,
                                       removeBackground ? 0 : 1);
  sprite->m_index = index;
  sprite->m_name = keep;
  // Sprite_Add leaves its sprites out of the name map; from here on this one can be found by name.
  Sprite_EnterName(index);
  Sprite_RefreshBBoxes(index);
  return ok;
}
