#pragma once
// The texture table: one entry per texture page of the game data and per texture made at
// run time (sprites from files, surfaces, glyph caches). Sprite frames, font pages and tile
// sets name a rectangle on a page through a TPE. Slots are never removed; a freed run-time
// entry's slot is reused by the next creation. Main thread only.
#include <cstddef>
#include <cstdint>

struct DeviceTexture;
struct RValue;
class CBitmap32;

// A texture page entry: eleven 16-bit fields, used in place in the loaded game data.
struct TPE {
  int16_t x, y, width, height;               // stored rectangle on the page
  int16_t cropX, cropY, cropWidth, cropHeight;  // where it lies in the frame, drawn size
  int16_t frameWidth, frameHeight;            // the whole uncropped frame
  int16_t texture;                            // texture index of the page
};
static_assert(sizeof(TPE) == 22, "TPE records are 22 bytes in the data file");

struct TextureEntry {
  DeviceTexture* texture;  // may be borrowed (placeholder)
  int16_t width, height;
  float texelWidth, texelHeight;
  int16_t deviceWidth, deviceHeight;
  int32_t mipLevels;
  int32_t pageNumber;  // position in TXTR, -1 for run-time entries
  int32_t groupSlot;
  int32_t groupIndex;
  int32_t loadError;
  bool inUse;
  bool placeholder;
  bool internal;
};

int Texture_AllocEntry();
int Texture_AddFromPageData(const void* data, size_t length, uint32_t flags);
int Texture_AddFromPixels(int width, int height, const void* pixels, size_t length, int format);
int Texture_AddFromBitmap(const CBitmap32* bitmap);
int Texture_AddFromImageData(const void* data, size_t length);
int Texture_AddFromAlpha(int width, int height, const uint8_t* alpha);
int Texture_CreateBlank(int width, int height, bool renderTarget, int extraFlags, int format);
int Texture_AddFromDeviceTexture(DeviceTexture* texture, int width, int height);
// Whether new render-target entries get a depth buffer (the surface depth setting).
void Texture_SetSurfaceDepth(bool on);
bool Texture_GetSurfaceDepth();

int Texture_Count();
// The entry, loading or queueing its page as asked; a page that is not resident borrows a
// placeholder (fallback sprite, then the "fallbacktexture" image) or gives null.
TextureEntry* Texture_Get(int index, bool countPending, bool force, bool synchronous, bool useGroups);
// The entry without loading or placeholder; null out of range or not in use.
TextureEntry* Texture_GetEntry(int index);
// The drawable device texture, null when absent or a placeholder.
DeviceTexture* Texture_GetDeviceTexture(int index);
void Texture_SetPriority(int index, int priority);
void Texture_Touch(int index);
float Texture_GetUsedWidth(int64_t handle);
float Texture_GetUsedHeight(int64_t handle);

void Texture_Free(int index);
void Texture_FreeAll();
void Texture_ClearTable();
void Texture_UpdateGroupStatus(int index);

// Texture handles: -1, a texture index, or the address of a known TPE. Only TPE records
// registered here are ever read through a handle; any other number means none.
void TPE_Register(const TPE* tpe);
void TPE_Unregister(const TPE* tpe);
void TPE_RegisterRange(const TPE* first, size_t count);  // the game data's TPAG records
void TPE_UnregisterAll();
bool TPE_IsKnown(const TPE* tpe);
// The texture index a handle names, or -1; `tpe` receives the TPE when it is one.
int Texture_HandleToIndex(int64_t handle, const TPE** tpe);
// Argument i of a built-in as a texture handle, a number or a pointer (builtins_texture.cpp):
// a null pointer is no texture (-1), while the number 0 stays texture page 0.
int64_t Texture_ArgHandle(const RValue* args, int i);
inline int64_t TPE_Handle(const TPE* tpe) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(tpe)); }
// Where an entry lies on its page: left, top, right, bottom (page fractions), crop x and y,
// width and height over the frame's; [0, 0, 1, 1, 0, 0, 1, 1] without an entry or page.
void TPE_GetUVs(const TPE* tpe, double out[8]);

// Embedded images (EMBI) and the fallback texture.
struct EmbeddedImage {
  const char* name;
  const TPE* tpe;
};
void EmbeddedImage_SetTable(const EmbeddedImage* images, size_t count);
const EmbeddedImage* EmbeddedImage_Find(const char* name, bool substring);
void Texture_FindFallback();
const EmbeddedImage* Texture_GetFallbackImage();

// The fallback sprite's first page (sprite module): texture index, or -1 when the sprite
// does not exist.
using SpritePageLookup = int (*)(int sprite);
void Texture_SetSpritePageLookup(SpritePageLookup lookup);
SpritePageLookup Texture_GetSpritePageLookup();
