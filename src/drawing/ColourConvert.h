#pragma once
// Colour words are 0xBBGGRR; hue, saturation and value run 0..255 (hue 255 is 360 degrees).
// Bits 24-31 of the inputs are ignored and are 0 in the results. Single precision throughout.
#include <cstdint>

#include "graphics/vertex/Primitives2D.h"  // Colour_Merge, which the 2D primitives share

void Colour_ToHSV(uint32_t colour, float* hue, float* saturation, float* value);
void Colour_ClampHSV(float* hue, float* saturation, float* value);
uint32_t Colour_FromHSV(float hue, float saturation, float value);
uint32_t Colour_Multiply(uint32_t a, uint32_t b);
uint32_t Colour_FromRGBBytes(int32_t red, int32_t green, int32_t blue);
