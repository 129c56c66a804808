#pragma once
// Registration of the drawing built-ins (state, colours, shapes, primitives; sprite,
// surface and text drawing), and the switches they keep for the rest of the runner.

#include <cstdint>

// All of the groups below, in their fixed order.
void RegisterGraphicsFunctions();  // builtins_draw.cpp

void Builtins_Register_Draw();        // builtins_draw.cpp
void Builtins_Register_DrawSprite();  // builtins_drawsprite.cpp

// While off, the frame skips drawing the room and presenting.
bool Draw_GetDrawEventEnabled();
bool Draw_GetVectorAAEnabled();
float Draw_GetVectorAALevel();
bool Draw_GetSkeletonBlendModes();

// Colour conversions shared by the built-ins: hue, saturation and value on a 0..255 scale.
void Colour_ToHSV(uint32_t colour, double* hue, double* saturation, double* value);

