/*
 * Gives each texture a small integer index into a slot array and resolves indexes and TPE
 * addresses to entries. The creation functions that have a device texture pass it through Finish,
 * which takes a slot from Texture_AllocEntry and links both sides: the entry points at the
 * texture, and textureId points back at the slot. Lookups go through Texture_Get, which asks
 * Texture_EnsureLoaded for the page and, failing that, lends the entry another page's texture as a
 * placeholder. The placeholder flag therefore decides ownership everywhere: a borrowed texture is
 * neither released nor reported as the entry's own.
 */
#include "graphics/texture/TextureTable.h"

#include "graphics/GraphicsDevice.h"
#include "graphics/GraphicsLog.h"
#include "graphics/image/Bitmap32.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/texture/TextureLoadManager.h"
#include "runtime/values/RValue.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {
// Entries never move: the slot array holds them by pointer. The array itself outlives every
// static: a process ended by exit() (an unhandled script error) still frees fonts' textures.
std::vector<std::unique_ptr<TextureEntry>>& g_slots = *new std::vector<std::unique_ptr<TextureEntry>>;
// TPEs registered one at a time; blocks of records are kept in g_tpeRanges instead, so a large
// block costs one item rather than one per record.
std::unordered_set<const TPE*> g_knownTPEs;
struct TPERange {
  const TPE* first;
  size_t count;
};
std::vector<TPERange> g_tpeRanges;
std::vector<EmbeddedImage> g_embedded;
// Points into g_embedded, so it is valid only until that vector is next assigned.
const EmbeddedImage* g_fallbackImage = nullptr;
SpritePageLookup g_spritePage = nullptr;
bool g_surfaceDepth = true;

// Both indexes need -1 because 0 is a real page and a real group; a pageNumber left at 0 would
// also stop Texture_Free from giving the slot back.
void ClearEntry(TextureEntry& e) {
  e = TextureEntry{};
  e.pageNumber = -1;
  e.groupIndex = -1;
}

bool Valid(int index) { return index >= 0 && index < static_cast<int>(g_slots.size()); }

// Called with the textureId that Finish stored in the device texture. Entries showing a
// placeholder are skipped, since the change does not concern a texture of their own.
void OnResidency(int textureId, bool resident) {
  TextureEntry* e = Texture_GetEntry(textureId);
  if (!e || !e->texture || e->placeholder) return;
  if (resident)
    Texture_LogUnpacked(textureId, e->width, e->height);
  else
    Texture_LogFlushed(textureId, e->width, e->height);
  Texture_UpdateGroupStatus(textureId);
}

// The common tail of the creation operations.
int Finish(DeviceTexture* t, int width, int height) {
  // Tested before a slot is taken, so a failed creation leaves the table as it was.
  if (!t) return -1;
  const int index = Texture_AllocEntry();
  TextureEntry& e = *g_slots[static_cast<size_t>(index)];
  t->textureId = index;
  // Texture_AllocEntry does not mark the slot; until this is set, another allocation would hand
  // out the same index.
  e.inUse = true;
  e.placeholder = false;
  e.width = static_cast<int16_t>(width);
  e.height = static_cast<int16_t>(height);
  // Texel sizes come from the device texture, which may be larger than the image. A 300 wide image
  // on a 512 wide texture gets texelWidth 1/512. The floor of 1 avoids a division by zero.
  const int dw = t->width > 0 ? t->width : 1, dh = t->height > 0 ? t->height : 1;
  e.texelWidth = 1.0f / static_cast<float>(dw);
  e.texelHeight = 1.0f / static_cast<float>(dh);
  e.deviceWidth = static_cast<int16_t>(dw);
  e.deviceHeight = static_cast<int16_t>(dh);
  e.texture = t;
  return index;
}

int FromImageData(const void* data, size_t length, bool scale, bool borrow) {
  DeviceTextureInfo info;
  DeviceTexture* t = Texture_CreateFromImageData(data, length, &info, scale, borrow);
  return t ? Finish(t, info.width, info.height) : -1;
}

// Releases what the entry owns; the slot stays.
void ReleaseEntryTexture(TextureEntry& e) {
  // A borrowed texture belongs to the entry it came from, so here only the pointer is dropped.
  if (e.texture && !e.placeholder) Texture_Release(e.texture);
  e.texture = nullptr;
  e.placeholder = false;
}

// Loads the source through Texture_EnsureLoaded rather than Texture_Get, so a missing fallback
// cannot look for a fallback of its own. A source that is itself a placeholder is refused, which
// keeps every loan one step from its owner. The entry itself is refused too: marked as a
// placeholder, its own texture would never be released.
bool Borrow(TextureEntry* e, int from, bool countPending, bool useGroups) {
  if (from < 0 || !Texture_EnsureLoaded(from, countPending, true, false, useGroups)) return false;
  TextureEntry* src = Texture_GetEntry(from);
  if (!src || src->placeholder || !src->texture || src == e) return false;
  e->texture = src->texture;
  e->placeholder = true;
  return true;
}
}  // namespace

int Texture_AllocEntry() {
  DeviceTexture_SetResidencyHook(OnResidency);
  // The lowest free slot wins, so an index can name a different texture after a free. Page entries
  // stay in use when freed and are never picked here.
  for (size_t i = 0; i < g_slots.size(); ++i)
    if (!g_slots[i]->inUse) {
      ClearEntry(*g_slots[i]);
      return static_cast<int>(i);
    }
  g_slots.push_back(std::make_unique<TextureEntry>());
  ClearEntry(*g_slots.back());
  return static_cast<int>(g_slots.size()) - 1;
}

int Texture_AddFromPageData(const void* data, size_t length, uint32_t flags) {
  if (data && length > 0) return FromImageData(data, length, (flags & 1u) != 0, true);
  // A page without data still takes an entry, so it has an index like the others. It has no
  // texture, and its 1 by 1 size with texel size 1 makes the used width and height come out as 1.
  const int index = Texture_AllocEntry();
  TextureEntry& e = *g_slots[static_cast<size_t>(index)];
  e.inUse = true;
  e.width = e.height = e.deviceWidth = e.deviceHeight = 1;
  e.texelWidth = e.texelHeight = 1.0f;
  return index;
}

int Texture_AddFromPixels(int width, int height, const void* pixels, size_t length, int format) {
  if (width < 1 || height < 1 || !pixels) return -1;
  const size_t need = static_cast<size_t>(width) * static_cast<size_t>(height) *
                      static_cast<size_t>(GpuFormat_BytesPerPixel(format));
  // Raw pixels must match the size exactly: 16 by 16 at 4 bytes per pixel is 1024 bytes. Any other
  // length is read as an encoded image, whose own size then replaces the width and height
  // arguments.
  if (length != need) return FromImageData(pixels, length, true, false);
  DeviceTextureInfo info;
  return Finish(DeviceTexture_CreateFromPixels(pixels, length, width, height, &info, format), width, height);
}

int Texture_AddFromBitmap(const CBitmap32* bitmap) {
  if (!bitmap || !bitmap->IsValid()) return -1;
  const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
  return Texture_AddFromPixels(w, h, bitmap->GetBits(nullptr), static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 6);
}

int Texture_AddFromImageData(const void* data, size_t length) { return FromImageData(data, length, true, false); }

int Texture_AddFromAlpha(int width, int height, const uint8_t* alpha) {
  if (width < 1 || height < 1 || !alpha) return -1;
  std::vector<uint32_t> image(static_cast<size_t>(width) * static_cast<size_t>(height));
  // White with the coverage in the top byte: alpha 0x80 gives 0x80FFFFFF.
  for (size_t i = 0; i < image.size(); ++i) image[i] = 0x00FFFFFFu | (static_cast<uint32_t>(alpha[i]) << 24);
  const int index = Finish(DeviceTexture_Create(width, height, 0, 0, 6), width, height);
  if (index < 0) return -1;
  TextureEntry* e = Texture_Get(index, false, true, true, true);
  // Copying into a placeholder would overwrite the texture of the page that lent it. On either
  // failure the new slot is freed again before -1 is returned.
  if (!e || e->placeholder ||
      !Graphics::CopySurface(e->texture, width, height, image.data(), image.size() * 4, 6)) {
    Texture_Free(index);
    return -1;
  }
  return index;
}

void Texture_SetSurfaceDepth(bool on) { g_surfaceDepth = on; }
bool Texture_GetSurfaceDepth() { return g_surfaceDepth; }

int Texture_CreateBlank(int width, int height, bool renderTarget, int extraFlags, int format) {
  unsigned flags = 0;
  if (renderTarget) {
    // The depth setting is read at creation, so changing it later leaves existing targets alone.
    // extraFlags are moved up past the low three bits, so 1 becomes 8; without renderTarget they
    // are ignored.
    flags = kTextureCreateRenderTarget | (g_surfaceDepth ? kTextureCreateDepthBuffer : 0u) |
            (static_cast<unsigned>(extraFlags) << 3);
  }
  return Finish(DeviceTexture_Create(width, height, 0, flags, format), width, height);
}

int Texture_AddFromDeviceTexture(DeviceTexture* t, int width, int height) {
  if (!t || width < 1 || height < 1) return -1;
  // Finish measures by the device texture; the lines after it replace that with the caller's size,
  // so the used width and height come out as 1 whatever the texture's real size.
  const int index = Finish(t, width, height);
  TextureEntry& e = *g_slots[static_cast<size_t>(index)];
  e.deviceWidth = static_cast<int16_t>(width);
  e.deviceHeight = static_cast<int16_t>(height);
  e.texelWidth = 1.0f / static_cast<float>(width);
  e.texelHeight = 1.0f / static_cast<float>(height);
  return index;
}

int Texture_Count() { return static_cast<int>(g_slots.size()); }

TextureEntry* Texture_GetEntry(int index) {
  if (!Valid(index) || !g_slots[static_cast<size_t>(index)]->inUse) return nullptr;
  return g_slots[static_cast<size_t>(index)].get();
}

TextureEntry* Texture_Get(int index, bool countPending, bool force, bool synchronous, bool useGroups) {
  TextureEntry* e = Texture_GetEntry(index);
  if (!e) return nullptr;
  if (Texture_EnsureLoaded(index, countPending, force, synchronous, useGroups)) return e;
  // Loading failed although the entry has a texture of its own: it is logged and returned as it
  // is, because borrowing would overwrite the only pointer to that texture.
  if (e->texture && !e->placeholder) {
    Graphics_Log("State error for texture %d\n", index);
    return e;
  }
  const int sprite = TextureLoadManager::FallbackSprite();
  if (sprite >= 0 && g_spritePage && Borrow(e, g_spritePage(sprite), true, false)) return e;
  if (g_fallbackImage && g_fallbackImage->tpe && Borrow(e, g_fallbackImage->tpe->texture, false, false)) return e;
  return nullptr;
}

DeviceTexture* Texture_GetDeviceTexture(int index) {
  TextureEntry* e = Texture_Get(index, false, false, false, true);
  return e && !e->placeholder ? e->texture : nullptr;
}

void Texture_SetPriority(int index, int) { Texture_Get(index, false, false, false, true); }

void Texture_Touch(int index) {
  if (Texture_EnsureLoaded(index, false, false, false, true)) Texture_Get(index, false, true, false, true);
}

// The fraction of the device texture that the image covers: 300 texels on a 512 wide texture give
// about 0.586. Without an entry the answer is 1, the whole width.
float Texture_GetUsedWidth(int64_t handle) {
  const int index = Texture_HandleToIndex(handle, nullptr);
  TextureEntry* e = index >= 0 ? Texture_Get(index, false, false, false, true) : nullptr;
  return e ? static_cast<float>(e->width) * e->texelWidth : 1.0f;
}

float Texture_GetUsedHeight(int64_t handle) {
  const int index = Texture_HandleToIndex(handle, nullptr);
  TextureEntry* e = index >= 0 ? Texture_Get(index, false, false, false, true) : nullptr;
  return e ? static_cast<float>(e->height) * e->texelHeight : 1.0f;
}

// Run-time entries give their slot back. Page entries stay in use without a texture, so the
// indexes held in TPE records remain valid and the page can be loaded again.
void Texture_Free(int index) {
  if (!Valid(index)) return;
  TextureEntry& e = *g_slots[static_cast<size_t>(index)];
  ReleaseEntryTexture(e);
  if (TextureGroup* g = TextureGroup_Get(e.groupIndex)) g->loaded = false;
  if (e.pageNumber == -1) e.inUse = false;
}

void Texture_FreeAll() {
  for (size_t i = 0; i < g_slots.size(); ++i) Texture_Free(static_cast<int>(i));
  g_slots.clear();
}

// Unlike Texture_FreeAll, this drops the entries without releasing their device textures. Indexes
// and TextureEntry pointers obtained earlier are void afterwards.
void Texture_ClearTable() { g_slots.clear(); }

void Texture_UpdateGroupStatus(int index) {
  TextureEntry* e = Texture_GetEntry(index);
  if (e) TextureGroup_UpdateStatus(e->groupIndex);
}

void TPE_Register(const TPE* tpe) {
  if (tpe) g_knownTPEs.insert(tpe);
}
// One call undoes any number of registrations of the same address. A TPE inside a registered range
// stays known.
void TPE_Unregister(const TPE* tpe) { g_knownTPEs.erase(tpe); }
void TPE_RegisterRange(const TPE* first, size_t count) {
  if (first && count) g_tpeRanges.push_back({first, count});
}
void TPE_UnregisterAll() {
  g_knownTPEs.clear();
  g_tpeRanges.clear();
}

bool TPE_IsKnown(const TPE* tpe) {
  if (!tpe) return false;
  if (g_knownTPEs.count(tpe)) return true;
  // The data file's records: 22-byte steps from the first, compared by address only.
  const uintptr_t p = reinterpret_cast<uintptr_t>(tpe);
  for (const TPERange& r : g_tpeRanges) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(r.first);
    // Accepts only the start of a record. With a range of 3 records at address 1000, 1022 is the
    // second record, 1030 is refused for its remainder of 8, and 1066 is past the end.
    if (p >= begin && p < begin + r.count * sizeof(TPE) && (p - begin) % sizeof(TPE) == 0) return true;
  }
  return false;
}

int Texture_HandleToIndex(int64_t handle, const TPE** tpe) {
  if (tpe) *tpe = nullptr;
  if (handle == -1) return -1;
  // Numbers below the slot count are always indexes, even when the slot is free, and are never
  // tried as addresses. With 10 slots, 3 is an index while 10 is looked up among the known TPEs.
  if (handle >= 0 && handle < static_cast<int64_t>(g_slots.size()))
    return Texture_GetEntry(static_cast<int>(handle)) ? static_cast<int>(handle) : -1;
  const TPE* p = reinterpret_cast<const TPE*>(static_cast<intptr_t>(handle));
  // The pointer is read only after this test; an arbitrary number from a script would otherwise be
  // dereferenced.
  if (!TPE_IsKnown(p)) return -1;
  if (tpe) *tpe = p;
  return Texture_GetEntry(p->texture) ? p->texture : -1;
}

void EmbeddedImage_SetTable(const EmbeddedImage* images, size_t count) {
  // Names and TPEs are copied as pointers, so what they point to must outlive the table. Assigning
  // may move the elements, hence the reset below; Texture_FindFallback has to run again
  // afterwards.
  g_embedded.assign(images, images + count);
  g_fallbackImage = nullptr;
}

const EmbeddedImage* EmbeddedImage_Find(const char* name, bool substring) {
  if (!name) return nullptr;
  for (const EmbeddedImage& e : g_embedded) {
    if (!e.name) continue;
    // With substring set, the argument is searched for inside the stored name, and the first match
    // in table order wins.
    if (substring ? std::strstr(e.name, name) != nullptr : std::strcmp(e.name, name) == 0) return &e;
  }
  return nullptr;
}

void Texture_FindFallback() { g_fallbackImage = EmbeddedImage_Find("fallbacktexture", true); }
const EmbeddedImage* Texture_GetFallbackImage() { return g_fallbackImage; }

void Texture_SetSpritePageLookup(SpritePageLookup lookup) { g_spritePage = lookup; }
SpritePageLookup Texture_GetSpritePageLookup() { return g_spritePage; }

void TPE_GetUVs(const TPE* tpe, double out[8]) {
  const double defaults[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  std::copy(defaults, defaults + 8, out);
  const TextureEntry* page = tpe ? Texture_GetEntry(tpe->texture) : nullptr;
  if (!page || page->width <= 0 || page->height <= 0) return;
  // Fractions are of the page's image size, not the device size. On a 1024 by 512 page, x 256 with
  // cropWidth 128 gives left 0.25 and right 0.375.
  const float iw = 1.0f / page->width, ih = 1.0f / page->height;
  out[0] = tpe->x * iw, out[1] = tpe->y * ih;
  out[2] = (tpe->x + tpe->cropWidth) * iw, out[3] = (tpe->y + tpe->cropHeight) * ih;
  out[4] = tpe->cropX, out[5] = tpe->cropY;
  out[6] = tpe->frameWidth ? float(tpe->width) / tpe->frameWidth : 1.0f;
  out[7] = tpe->frameHeight ? float(tpe->height) / tpe->frameHeight : 1.0f;
}
