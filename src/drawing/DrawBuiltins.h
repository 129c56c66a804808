#pragma once
// Registration of the drawing built-ins (state, colours, shapes, primitives; sprite,
// surface and text drawing), and the switches they keep for the rest of the runner.

#include <cstddef>
#include <cstdint>

// One table row of a registration: name, function and argument count (-1: any).
class CInstance;
struct RValue;
struct BuiltinEntry {
  const char* name;
  void (*fn)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
  int argc;
};
void Builtins_AddAll(const BuiltinEntry* entries, size_t count);
// Makes the result a new array of `count` reals.
void Builtins_ResultReals(RValue& result, const double* values, int count);

// All of the groups below, in their fixed order.
void RegisterGraphicsFunctions();  // builtins_draw.cpp

void Builtins_Register_Draw();        // builtins_draw.cpp
void Builtins_Register_DrawSprite();  // builtins_drawsprite.cpp

// While off, the frame skips drawing the room and presenting.
bool Draw_GetDrawEventEnabled();
void Draw_SetDrawEventEnabled(bool on);
bool Draw_GetVectorAAEnabled();
float Draw_GetVectorAALevel();
void Draw_SetVectorAA(bool enabled, float level);  // the level clamped to 0..1
bool Draw_GetSkeletonBlendModes();
void Draw_EnableSkeletonBlendModes(bool on);

// What the sprite drawing built-ins need of instances and rooms; the runner installs it.
class CInstance;
struct SpriteInstanceDraw;
struct DrawInstanceAccess {
  // Self's sprite_index and what the instance drawing reads; false when self is no instance.
  bool (*instance)(CInstance* self, int32_t* sprite, SpriteInstanceDraw* draw) = nullptr;
  // The current room's size; false while there is no room.
  bool (*roomSize)(int32_t* width, int32_t* height) = nullptr;
  // The view being drawn, -1 for none.
  int32_t (*currentView)() = nullptr;
};
void Draw_SetInstanceAccess(const DrawInstanceAccess& access);
const DrawInstanceAccess& Draw_GetInstanceAccess();

// The instance a sprite is being drawn for (null: none); skeletal drawing reads it.
CInstance* Draw_GetDrawingInstance();
void Draw_SetDrawingInstance(CInstance* instance);

struct RValue;
void Builtins_Register_Surface();  // builtins_surface.cpp
// Newer data files with a clear debug byte: surface_create/free/resize print a line each.
void Builtins_SetSurfaceLog(bool on);
// The depth-buffer switch for new surfaces (on at start).
bool Surface_GetDepthBuffers();
// One pixel block of `format` as a script value (a number, or an array of four); -1 and
// nothing set for a format without a conversion.
int Surface_PixelToValue(const uint8_t* pixel, int format, RValue* result);
// A pixel value cut to its colour: a number's low 24 bits, an array's first three.
void Surface_ValueToColour(RValue* value);

void Builtins_Register_Window();  // builtins_window.cpp
// 0: frames paced by sleeping; 1: by vertical blanks where the display allows (default).
int Display_GetTimingMethod();

// Entries that compiled scripts call directly, as the built-ins of the same names.
int32_t Direct_colour_get_red(int32_t colour);
int32_t Direct_colour_get_green(int32_t colour);
int32_t Direct_colour_get_blue(int32_t colour);
int32_t Direct_make_colour_rgb(int32_t red, int32_t green, int32_t blue);
void Direct_draw_set_font(int32_t font);
void Direct_draw_set_halign(int32_t align);
void Direct_draw_set_valign(int32_t align);
void Direct_draw_sprite(CInstance* self, int32_t sprite, float sub, float x, float y);
void Direct_draw_sprite_ext(CInstance* self, int32_t sprite, float sub, float x, float y, float xscale, float yscale,
                            float angle, uint32_t colour, float alpha);
void Direct_draw_sprite_part(CInstance* self, int32_t sprite, float sub, float left, float top, float width,
                             float height, float x, float y);
bool Direct_surface_set_target(int32_t id);
