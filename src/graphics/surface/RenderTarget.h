#pragma once
// The device render-target stack (9 levels of four colour slots and a depth owner), the
// two special textures (white, and the screen target every frame draws into), clearing
// and the copy of the screen target to the back buffer before present.
#include <cstdint>

struct DeviceTexture;

constexpr int kRenderTargetLevels = 9;

// Copies the top level to the next; false when the top is level 8.
bool RenderTarget_Push();
// Flushes the batch, lowers the top unless it is level 0, applies. Always true.
bool RenderTarget_Pop();
// Flushes the batch; stores the texture in a slot 0..3 of the top level (slot 0 also makes
// it the depth owner) and applies. False for another slot.
bool RenderTarget_Set(int slot, DeviceTexture* texture);
void RenderTarget_Apply();
// The top level's index, and what it holds.
int RenderTarget_GetTop();
DeviceTexture* RenderTarget_Get(int slot);
DeviceTexture* RenderTarget_GetDepthOwner();
// Whether a colour slot of any level from 0 to the top holds the texture.
bool RenderTarget_HoldsColour(const DeviceTexture* texture);
// Forgets a released texture in every level.
void RenderTarget_Forget(DeviceTexture* texture);
// Back to level 0 with nothing bound (device start-up and loss).
void RenderTarget_Reset();

// The viewport (also the scissor rectangle), in target pixels from the top-left.
void GR_D3D_SetViewport(int x, int y, int width, int height);
void GR_D3D_GetViewport(int* x, int* y, int* width, int* height);

// Clears the bound targets. Flags: 1 colour, 2 depth and stencil, 4 stencil. A viewport
// covering the target clears all of it (depth to 1.0, stencil 0); a smaller one clears
// only the viewport's pixels (depth to `depth`).
void Graphics_Clear(uint32_t colour, float depth, int flags);
int Graphics_GetClearCount();

void Texture_CreateWhite();
void Texture_CreateScreenTarget();
void Texture_CreateDefaults();
void Texture_FreeDefaults();
void Texture_RecreateScreenTarget();
DeviceTexture* Texture_GetWhite();
DeviceTexture* Texture_GetScreenTarget();

// The back-buffer texture every frame draws into by default: the screen target.
inline void BackBuffer_Create() { Texture_CreateScreenTarget(); }
void BackBuffer_Release();
inline void BackBuffer_Recreate() { Texture_RecreateScreenTarget(); }

// Draws the screen target over the back buffer; the target stack, matrices and device
// states are as they were afterwards, the viewport covers the swap chain.
bool Graphics_BlitScreenTarget();
