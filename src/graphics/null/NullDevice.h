#pragma once
// Hooks of the null device for tests; the device is made by NullDevice_Create.
#include <cstdint>

class IGraphicsDevice;

// Gives the device a pretend output whose vertical-blank waits take `vblankWaitMicros`.
void NullDevice_SetOutput(IGraphicsDevice* device, bool hasOutput, int64_t vblankWaitMicros);
// The next loss check reports a lost device.
void NullDevice_SimulateLoss(IGraphicsDevice* device);
// Live device textures (the back buffer is not one); -1 for another kind of device.
int NullDevice_TextureCount(IGraphicsDevice* device);
