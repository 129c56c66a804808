#pragma once
// Profiler sections of the sprite code, opened only while profiling runs and closed on every
// way out.
#include <cstdint>

#include "script/Profiler.h"

constexpr uint32_t kProfilePreciseCollision = 3;
constexpr uint32_t kProfileSpriteDraw = 15;
constexpr uint32_t kProfileSpriteDrawSimple = 16;

using CSpriteProfileSection = ProfilerStageScope;
