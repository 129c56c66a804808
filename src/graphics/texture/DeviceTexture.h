#pragma once
// Device textures: the records the drawing code holds, each with its resource on the
// current device (made on first use, and again after a device loss). A record keeps what
// it is made from (a pixel copy or an encoded image blob) so it can be uploaded again.
// Main thread only: creation of device objects from another thread is refused.
#include <cstddef>
#include <cstdint>

struct GpuTexture;
struct DecodeAhead;

enum DeviceTextureCreateFlags : unsigned {
  kTextureCreateRenderTarget = 2u,
  kTextureCreateDepthBuffer = 4u,
  kTextureCreateWantsMips = 0x20u,
  kTextureCreateKept = 0x40u,
};

enum DeviceTextureFlags : unsigned {
  kTextureNoScale = 0x2u,      // decode the blob without the global texture scale
  kTextureWantsMips = 0x10u,
  kTextureResident = 0x80u,    // device objects exist
  kTextureKept = 0x100u,       // not released by a flush of everything not kept
  kTextureHasDepth = 0x200u,   // render target with its own depth buffer
};

struct DeviceTexture {
  int index = -1;
  unsigned flags = 0;        // DeviceTextureFlags
  unsigned createFlags = 0;  // kTextureCreate*
  int mipLevels = 1;         // levels of the device texture as made
  int mipLimit = 0;          // extra levels allowed, 0 for no limit
  int width = 0;
  int height = 0;
  int format = 6;
  int textureId = -1;        // texture table index, -1 for none
  GpuTexture* gpu = nullptr;
  uint8_t* pixels = nullptr;  // pixel copy: width x height x bytes per pixel, or null
  const uint8_t* blob = nullptr;
  size_t blobLength = 0;
  bool ownsBlob = false;
  bool mipCapable = false;
  bool mipsGenerated = false;
  DecodeAhead* ahead = nullptr;  // the blob's pixels decoded on a worker for the next upload
};

// What image-data creation found out.
struct DeviceTextureInfo {
  int width = 0, height = 0, bitsPerPixel = 0, format = 0;
};

// Null for a bad size or format, or when the device refuses it. Sizes of plain textures
// are clamped to the device's largest; a zero side gives a record without pixels.
DeviceTexture* DeviceTexture_Create(int width, int height, int mipLimit, unsigned createFlags, int format);
// A texture holding a copy of `pixels` (in `format`, rows packed).
DeviceTexture* DeviceTexture_CreateFromPixels(const void* pixels, size_t length, int width, int height,
                                              DeviceTextureInfo* info, int format);
// A texture decoded from an image blob at upload time ("RAW ", PNG, GIF, JPEG, qoif, qoz2).
// The blob is copied unless `borrow` (it lives as long as the game data). Null for an
// unknown magic. `scale`: decode with the global texture scale.
DeviceTexture* Texture_CreateFromImageData(const void* blob, size_t length, DeviceTextureInfo* info, bool scale,
                                           bool borrow = false);
// Frees the texture for good: refused (runtime error) while it is a bound surface.
void Texture_Release(DeviceTexture* texture);
// Makes sure the record has its resource on the current device. False without a device.
bool Texture_EnsureDeviceResource(DeviceTexture* texture);
// Makes the device objects current: mip mode 0 no mips, 1 mips when the format can, 2 mips
// when the texture wants them, -1 whatever exists. `pixels` (w x h RGBA8) replace decoding
// the blob when given.
bool Texture_EnsureDevice(DeviceTexture* texture, bool resolve, int mipMode, const void* pixels, int w, int h);
void Texture_Prefetch(DeviceTexture* texture);
// Decodes a PNG blob's pixels on a worker for the texture's next upload, which then takes them
// instead of decoding (the same pixels), also after a flush. Nothing for another kind of
// texture or one already asked for. An upload before the worker is done decodes as
// before and the worker's pixels are dropped; a decode that failed leaves the upload to
// decode, and report, as before.
void Texture_DecodeAhead(DeviceTexture* texture);
// Where the texture's decode ahead stands.
enum class DecodeAheadState { None, Running, Ready, Failed };
DecodeAheadState Texture_GetDecodeAhead(const DeviceTexture* texture);
// Decodes ahead whose worker has not reported yet, of every texture (released ones too).
int Texture_DecodeAheadsRunning();
// Whether pixels decoded ahead wait for the texture's upload.
inline bool Texture_IsDecodedAhead(const DeviceTexture* texture) {
  return Texture_GetDecodeAhead(texture) == DecodeAheadState::Ready;
}
void Texture_PrefetchRegion(DeviceTexture* texture, const void* pixels, int w, int h);
// Releases the device objects; the record, its pixels and blob stay for a later upload.
void Texture_ReleaseDevice(DeviceTexture* texture);
// Forgets the texture in the batch, the target stack and the stages, then releases it.
void Texture_Unbind(DeviceTexture* texture);
// Flushes every texture whose kept flag is clear (or every one with `all`).
void Texture_UnbindAll(bool all);
// Copies a rectangle of the pixel copy to the device texture.
bool Texture_UploadRect(DeviceTexture* texture, int x, int y, int w, int h);
// Device loss and shut-down: every record lets go of its device resource.
void DeviceTexture_ReleaseAllResources();
int DeviceTexture_Count();
// The texture table hears of residency changes (texture id) through this hook.
using TextureResidencyHook = void (*)(int textureId, bool resident);
void DeviceTexture_SetResidencyHook(TextureResidencyHook hook);

namespace Graphics {
// Copies RGBA8 pixels (top row first) into a rectangle of the texture and its pixel copy.
// Refuses a format other than RGBA8 or too little data, with a console line.
bool CopySurface(DeviceTexture* texture, int x, int y, int width, int height, const void* pixels, size_t bytes,
                 int format);
// Copies a w x h image to the top-left of the texture, repeating its last column and row
// once past its edges so that filtering does not pull in unset texels.
bool CopySurface(DeviceTexture* texture, int width, int height, const void* pixels, size_t bytes, int format);
}  // namespace Graphics

// Sampler stages 0..7. A stage without a texture samples the white texture.
void Texture_SetStage(int stage, DeviceTexture* texture);
DeviceTexture* Texture_GetStage(int stage);
// Binds a stage; refused with a console line while the texture is the current target.
void Texture_BindStage(int stage, DeviceTexture* texture, bool force);
// Binds the eight stages' textures afresh (frame start).
void Texture_BindStages();
// Removes the texture from every stage that holds it.
void Texture_UnbindFromStages(DeviceTexture* texture);

// The number of mip levels a w x h texture gets with a mip limit (0 = none).
int Texture_MipLevelCount(int width, int height, int mipLimit);
// One mip level from the previous (RGBA8): the rounded-down mean of each 2 x 2 block, or of
// 2 neighbours when a side is 1.
void Texture_HalveLevel(const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh);
