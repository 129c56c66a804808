#pragma once
// Device textures: the records the drawing code holds, each with its resource on the
// current device (made again on demand after a device loss).
#include <cstddef>
#include <cstdint>

struct GpuTexture;

enum DeviceTextureCreateFlags : unsigned {
  kTextureCreateRenderTarget = 2u,
  kTextureCreateDepthBuffer = 4u,
};

struct DeviceTexture {
  int index = -1;
  unsigned flags = 0;        // bit 4 mipmapped, bit 7 resident, bit 8 kept when unbinding
  unsigned createFlags = 0;  // kTextureCreate*
  int mipLevels = 1;
  int width = 0;
  int height = 0;
  int format = 6;
  GpuTexture* gpu = nullptr;
};

enum DeviceTextureFlags : unsigned { kTextureResident = 1u << 7 };

// Null for a bad size or format, or when the device refuses it.
DeviceTexture* DeviceTexture_Create(int width, int height, int mipLimit, unsigned createFlags, int format);
void Texture_Release(DeviceTexture* texture);
// Makes sure the record has its resource on the current device (content is lost after a
// device loss). False without a device.
bool Texture_EnsureDeviceResource(DeviceTexture* texture);
// Device loss and shut-down: every record lets go of its device resource.
void DeviceTexture_ReleaseAllResources();
int DeviceTexture_Count();

namespace Graphics {
// Copies RGBA8 pixels (top row first) into a rectangle of the texture. Refuses a format
// other than RGBA8 or too little data, with a console line.
bool CopySurface(DeviceTexture* texture, int x, int y, int width, int height, const void* pixels, size_t bytes,
                 int format);
}  // namespace Graphics

// Sampler stages 0..7. A stage without a texture samples the white texture.
void Texture_SetStage(int stage, DeviceTexture* texture);
DeviceTexture* Texture_GetStage(int stage);
// Binds the eight stages' textures afresh (frame start).
void Texture_BindStages();
// Removes the texture from every stage that holds it.
void Texture_UnbindFromStages(DeviceTexture* texture);
