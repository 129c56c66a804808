#pragma once
// The default avatar of a player without a picture: a filled circle on a 64 x 64 image.
#include <cstdint>

// Gives the sprite one 64 x 64 image holding a filled circle of radius 32 centred at (32, 32)
// in the current drawing colour. The index, or -1 when the sprite does not exist or the image
// cannot be drawn.
int32_t Sprite_SetDefaultAvatarImage(int32_t index);
