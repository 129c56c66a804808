#pragma once
// What the OpenGL device knows of a target's colour: the rectangles outside which it holds the
// colour of its last whole clear, and the rectangle arithmetic they need.
#include <cstdint>

#include "graphics/gl/GLTexture.h"

GpuRect GLContent_Intersect(const GpuRect& a, const GpuRect& b);
// The smallest rectangle holding both (either alone when the other is empty).
GpuRect GLContent_Union(const GpuRect& a, const GpuRect& b);
int64_t GLContent_Area(const GpuRect& r);
// Adds a rectangle to those outside which a texture holds its clear colour: merged with every
// one it overlaps or nears, or, all being taken, with the one it grows least.
void GLContent_Add(GLTexture* t, GpuRect r);
