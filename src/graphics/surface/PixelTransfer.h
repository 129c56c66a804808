#pragma once
// Direct device operations of the surface, screen-shot and buffer built-ins: the scissor,
// format support, copying a texture rectangle into the current target, reading pixels
// back and writing them in, and PNG files of 32-bit pixels. Main thread only.
#include <cstdint>

struct DeviceTexture;

void GR_D3D_SetScissor(int x, int y, int width, int height);
bool Graphics_CheckFormatSupport(int format);

// Draws the source rectangle at (x, y) of the current render target, which covers `dest`.
void Graphics_CopyTextureRegion(DeviceTexture* dest, int x, int y, DeviceTexture* source, int sourceX, int sourceY,
                                int width, int height);

// A block (MemFree it) of width x height pixels at the texture's bytes per pixel, top row
// first; parts of the rectangle outside the texture are zero. Null when none of it lies on
// the texture or the texture has no device resource.
uint8_t* Texture_ReadPixels(DeviceTexture* texture, int x, int y, int width, int height, int* formatOut);
uint8_t* Texture_ReadPixelsRect(DeviceTexture* texture, int x, int y, int width, int height);
// The same from the screen target every frame draws into.
uint8_t* Graphics_GrabScreen(int x, int y, int width, int height, int* formatOut);
// Writes a block laid out as Texture_ReadPixels gives it; only the part on the texture.
void Texture_WritePixels(const void* pixels, DeviceTexture* texture, int x, int y, int width, int height);

// width x height x 4 bytes, rows top first, to the save-area file of `path`. 1 on success.
int write_png_file(const char* path, const uint8_t* pixels, int width, int height);
// The same to a plain file path, outside the save area (the runner's own files). 1 on success.
int write_png_path(const char* path, const uint8_t* pixels, int width, int height);
