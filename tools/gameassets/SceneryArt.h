#pragma once
// Sprite stacks of the level's blocks drawn by rule: one frame per height layer, frame 0 the top,
// each layer the slice of the block's collision shape at its height, so the stacked model and
// the shape agree.
#include <string>

#include "gameassets/Raster.h"

namespace Art {

// "stack_<look>_<block type>", frame `k` of `n` at w x h: the looks "cliff" (stone, grass on top),
// "dock" (planks running east-west on posts), "planks" (planks running north-south) and "stairs"
// (plank steps down the slope); the block types those of the block manager: 9 a cube, 1, 2, 8,
// 10, 11, 17 and 35 wedges. Returns false for another kind.
bool Stack_Draw(const std::string& kind, int w, int h, int k, int n, uint32_t seed, CImage& out);

// Whether the block of `type` holds the point (u, v, z) of its cell, each -0.5 to 0.5 (u east,
// v south, z up); false for a type that is not a block's.
bool Stack_Holds(int type, float u, float v, float z);

}  // namespace Art
