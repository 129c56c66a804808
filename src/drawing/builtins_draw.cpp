// Drawing state, colour arithmetic, shapes and script-built primitives.
#include "animation/Path.h"
#include "drawing/ColourConvert.h"
#include "drawing/DrawBuiltins.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/display/ViewMapping.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

#include <algorithm>
#include <cmath>

namespace {

// The script built-ins and the Draw_ accessors near the end of the file share these four values,
// so a change made through either route is seen by the other.
bool g_drawEvent = true;
bool g_vectorAA = false;
// Stays within 0 to 1, because both writers pass the level through Clamp01 first.
float g_vectorAALevel = 1.0f;
bool g_skeletonBlend = false;  // slot blend modes are honoured only once switched on

void SetReal(RValue& result, double v) { RValue_SetReal(&result, v); }
// Colours are read as signed 32-bit integers and reinterpreted, so -1 arrives as 0xFFFFFFFF and
// later right shifts bring in zeros rather than copies of the sign.
uint32_t Col(const RValue* args, int i) { return static_cast<uint32_t>(ArgGetInt32(args, i)); }
float F(const RValue* args, int i) { return ArgGetFloat(args, i); }
bool Flag(const RValue* args, int i) { return ArgGetBool(args, i); }
// A few outline flags are numbers, true above 0.
bool Positive(const RValue* args, int i) { return ArgGetReal(args, i) > 0.0; }
// Limits the value while it is still a double and narrows afterwards: 2 gives 1.0f and -1 gives
// 0.0f.
float Clamp01(double a) { return static_cast<float>(std::clamp(a, 0.0, 1.0)); }

// The common handler signature. The two instances and the argument count are left unnamed, so a
// body cannot tell how many arguments it was given and relies on the count in kEntries. A handler
// that never writes result leaves it as the caller set it.
#define BUILTIN(name) void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, int, [[maybe_unused]] RValue* args)

// Red sits in the low byte, green in the next and blue in the third, so 0x123456 has red 0x56,
// green 0x34 and blue 0x12. The mask drops whatever lies above the channel.
BUILTIN(F_ColourRed) { SetReal(result, Col(args, 0) & 0xFF); }
BUILTIN(F_ColourGreen) { SetReal(result, (Col(args, 0) >> 8) & 0xFF); }
BUILTIN(F_ColourBlue) { SetReal(result, (Col(args, 0) >> 16) & 0xFF); }
// The values keep their fractions, in single precision.
template <int Which>
BUILTIN(F_ColourHSV) {
  // Each instantiation computes all three components and returns one. Which must be 0, 1 or 2, for
  // hue, saturation or value.
  float hsv[3];
  Colour_ToHSV(Col(args, 0), &hsv[0], &hsv[1], &hsv[2]);
  SetReal(result, hsv[Which]);
}
BUILTIN(F_MakeRGB) {
  // Unmasked on purpose: out-of-range channels spill into the next one, as scripts expect.
  const uint32_t r = static_cast<uint32_t>(ArgGetInt32(args, 0));
  const uint32_t g = static_cast<uint32_t>(ArgGetInt32(args, 1));
  const uint32_t b = static_cast<uint32_t>(ArgGetInt32(args, 2));
  // The channels are added, not ORed, so an excess carries: a red of 300 gives 0x12C, which reads
  // back as red 44 and green 1. The sum wraps in unsigned arithmetic and is then taken as signed,
  // so a result with the top bit set reaches the script as a negative number.
  SetReal(result, static_cast<int32_t>(r + (g << 8) + (b << 16)));
}
BUILTIN(F_MakeHSV) {
  float h = ArgGetFloat(args, 0), sat = ArgGetFloat(args, 1), v = ArgGetFloat(args, 2);
  // Limits the three components before converting, so a hue of 300 acts as 255, the far end of the
  // scale, which is red again.
  Colour_ClampHSV(&h, &sat, &v);
  SetReal(result, Colour_FromHSV(h, sat, v));
}
// The amount goes through unclamped. 0 returns the first colour, and 0.5 between black and white
// gives 0x808080.
BUILTIN(F_MergeColour) { SetReal(result, Colour_Merge(Col(args, 0), Col(args, 1), ArgGetFloat(args, 2))); }

// Replaces the low 24 bits and keeps the alpha byte of the current draw colour, so that choosing a
// colour does not alter the opacity. Any bits the script passes above the blue byte are dropped.
BUILTIN(F_SetColour) { Draw_SetColour((Draw_GetColour() & 0xFF000000u) | (Col(args, 0) & 0xFFFFFFu)); }
BUILTIN(F_GetColour) { SetReal(result, Draw_GetColour() & 0xFFFFFFu); }
BUILTIN(F_SetAlpha) { Draw_SetAlpha(Clamp01(ArgGetReal(args, 0))); }
BUILTIN(F_GetAlpha) { SetReal(result, ((Draw_GetColour() >> 24) & 0xFF) / 255.0); }
BUILTIN(F_SetPrecision) { Draw_SetCirclePrecision(ArgGetInt32(args, 0)); }
BUILTIN(F_GetPrecision) { SetReal(result, Draw_GetCirclePrecision()); }
BUILTIN(F_CornerIds) { Draw_SetCornerIds(Flag(args, 0)); }
BUILTIN(F_EnableDrawEvent) { g_drawEvent = Flag(args, 0); }
BUILTIN(F_EnableVectorAA) { g_vectorAA = Flag(args, 0); }
BUILTIN(F_SetVectorAALevel) { g_vectorAALevel = Clamp01(ArgGetReal(args, 0)); }
BUILTIN(F_GetVectorAALevel) { SetReal(result, g_vectorAALevel); }
// The result is -1 whichever way the flag goes, not the earlier setting. Scripts read the state
// through F_GetSkeletonBlend.
BUILTIN(F_EnableSkeletonBlend) {
  g_skeletonBlend = Flag(args, 0);
  SetReal(result, -1);
}
BUILTIN(F_GetSkeletonBlend) { SetReal(result, g_skeletonBlend ? 1 : 0); }

// Forces full opacity whatever the top byte of the argument holds. F_ClearAlpha instead takes the
// opacity as a separate value limited to 0 to 1.
BUILTIN(F_Clear) { Draw_Clear(Col(args, 0) | 0xFF000000u); }
BUILTIN(F_ClearAlpha) { Draw_ClearAlpha(Col(args, 0), Clamp01(ArgGetReal(args, 1))); }

BUILTIN(F_Point) { Draw_Point(F(args, 0), F(args, 1)); }
BUILTIN(F_PointColour) { Draw_PointColour(F(args, 0), F(args, 1), Col(args, 2)); }
BUILTIN(F_Line) { Draw_Line(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
BUILTIN(F_LineColour) {
  Draw_LineColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Col(args, 4), Col(args, 5));
}
BUILTIN(F_LineWidth) { Draw_LineWidth(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_LineWidthColour) {
  Draw_LineWidthColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), Col(args, 5), Col(args, 6));
}
BUILTIN(F_Rectangle) { Draw_Rectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Flag(args, 4)); }
BUILTIN(F_RectangleColour) {
  Draw_RectangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Col(args, 4), Col(args, 5), Col(args, 6),
                       Col(args, 7), Flag(args, 8));
}
// The plain forms pass a fixed corner size of 10 by 10. The Ext forms read it from arguments 4 and
// 5, which moves the arguments after it up by two.
BUILTIN(F_RoundRect) { Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10, Flag(args, 4)); }
BUILTIN(F_RoundRectColour) {
  Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10, Col(args, 4), Col(args, 5),
                       Flag(args, 6));
}
// The outline flag is tested as a number above 0 here, so 0.3 selects the outline, while the
// coloured form below reads its flag as a boolean.
BUILTIN(F_RoundRectExt) {
  Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Positive(args, 6));
}
BUILTIN(F_RoundRectColourExt) {
  Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Col(args, 6),
                       Col(args, 7), Flag(args, 8));
}
BUILTIN(F_Circle) { Draw_Circle(F(args, 0), F(args, 1), F(args, 2), Flag(args, 3)); }
BUILTIN(F_CircleColour) {
  Draw_CircleColour(F(args, 0), F(args, 1), F(args, 2), Col(args, 3), Col(args, 4), Flag(args, 5));
}
BUILTIN(F_Ellipse) { Draw_Ellipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Flag(args, 4)); }
BUILTIN(F_EllipseColour) {
  Draw_EllipseTwoColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Col(args, 4), Col(args, 5), Flag(args, 6));
}
// Draw_EmitQuad receives three corners here, from argument pairs 0-1, 2-3 and 4-5, followed by the
// outline flag.
BUILTIN(F_Triangle) {
  Draw_EmitQuad(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Positive(args, 6));
}
BUILTIN(F_TriangleColour) {
  Draw_EmitQuadColoured(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Col(args, 6),
                        Col(args, 7), Col(args, 8), Flag(args, 9));
}
BUILTIN(F_Arrow) { Draw_Arrow(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_Button) { Draw_Button(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Flag(args, 4)); }
// The script supplies only the two end colours. The middle one is their even blend, so black and
// white give 0x808080 at the halfway point. The order handed on is back, minimum, middle, maximum.
BUILTIN(F_HealthBar) {
  const uint32_t minC = Col(args, 6), maxC = Col(args, 7);
  Draw_HealthBar(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), Col(args, 5), minC,
                 Colour_Merge(minC, maxC, 0.5f), maxC, ArgGetInt32(args, 8), Flag(args, 9), Flag(args, 10));
}

// A path as a strip of about length / 4 points in the draw colour, moved to start at (x, y)
// unless absolute. Drawn as lines so that a primitive the script is building stays intact.
BUILTIN(F_DrawPath) {
  // The id comes from the script and may name no path, so the lookup has to be tested before
  // anything is read from it.
  const CPath* path = Path_Find(ArgGetInt32(args, 0));
  if (!path) {
    ReportRuntimeError("Trying to drawn non-existing path.");
    return;
  }
  const bool absolute = ArgGetBool(args, 3);
  // The offset carries the path's first point onto (x, y): a path starting at (100, 100) drawn at
  // (4, 40) gets dx = -96 and dy = -60. An absolute path keeps a zero offset and ignores arguments
  // 1 and 2.
  float dx = 0, dy = 0;
  if (!absolute) {
    const PathPoint start = path->GetPosition(0);
    dx = F(args, 1) - start.x, dy = F(args, 2) - start.y;
  }
  // Under the default rounding mode halves go to the even number: length 40 gives 10 and length 10
  // gives 2. A length of 2 or less gives 0, and nothing is drawn.
  const int k = static_cast<int>(std::nearbyint(path->GetLength() * 0.25));
  if (k <= 0) return;
  // This counts points, including the start, so the loop draws count - 1 segments. For an open
  // path of length 40 the step is 0.1 and nine segments run from t = 0 to t = 0.9. An open path
  // with k = 1 has a single point and draws no line.
  const int count = path->IsClosed() ? k + 1 : k;
  const float step = 1.0f / static_cast<float>(count);
  PathPoint prev = path->GetPosition(0);
  float t = 0;
  for (int j = 1; j < count; ++j) {
    t += step;
    const PathPoint p = path->GetPosition(t);
    Draw_Line(prev.x + dx, prev.y + dy, p.x + dx, p.y + dy);
    prev = p;
  }
}

// The back-buffer pixel under a room position of the view being drawn.
bool PixelAt(RValue& result, const RValue* args) {
  const double rx = ArgGetReal(args, 0), ry = ArgGetReal(args, 1);
  // These rounded values are used directly when no view is being drawn. With a view, the
  // conversion below starts from the unrounded position instead.
  double wx = std::round(rx), wy = std::round(ry);
  const DrawInstanceAccess& access = Draw_GetInstanceAccess();
  // The currentView hook is optional. If it is absent, -1 stands for no view and the position is
  // taken as window coordinates.
  const int32_t view = access.currentView ? access.currentView() : -1;
  if (view >= 0) View_RoomToWindow(view, rx, ry, &wx, &wy);
  int format = 0;
  // Rounding down with floor keeps positions just left of or above the window outside it: -0.5
  // becomes -1, where a plain cast would give pixel 0. The one-pixel buffer returned belongs to
  // this function.
  uint8_t* px = Graphics_GrabScreen(static_cast<int>(std::floor(wx)), static_cast<int>(std::floor(wy)), 1, 1, &format);
  if (!px) return false;
  const bool ok = Surface_PixelToValue(px, format, &result) > 0;
  // The buffer is freed only after the conversion has read it, and ok holds the outcome, so both a
  // good and a failed conversion pass through here.
  MemFree(px);
  return ok;
}
// Keeps the whole pixel value, alpha included. If no buffer could be grabbed, result is left
// untouched.
BUILTIN(F_GetPixelExt) { PixelAt(result, args); }
// Cuts the value down to its colour in place, and only after a successful read, since otherwise
// result holds no pixel to convert.
BUILTIN(F_GetPixel) {
  if (PixelAt(result, args)) Surface_ValueToColour(&result);
}

// Passes -1 as the texture handle for an untextured primitive. The vertices follow in later calls,
// and F_PrimitiveEnd closes the sequence.
BUILTIN(F_PrimitiveBegin) { Draw_PrimitiveBegin(ArgGetInt32(args, 0), -1); }
BUILTIN(F_PrimitiveBeginTexture) {
  // The engine reports "Illegal texture supplied." for values it cannot use.
  Draw_PrimitiveBegin(ArgGetInt32(args, 0), Texture_ArgHandle(args, 1));
}
BUILTIN(F_Vertex) { Draw_PrimitiveVertex(F(args, 0), F(args, 1)); }
// Opacity is its own argument, limited to 0 to 1, so it does not come from the colour's top byte.
BUILTIN(F_VertexColour) {
  Draw_PrimitiveVertexColour(F(args, 0), F(args, 1), Col(args, 2), Clamp01(ArgGetReal(args, 3)));
}
BUILTIN(F_VertexTexture) { Draw_PrimitiveVertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
BUILTIN(F_VertexTextureColour) {
  Draw_PrimitiveVertexTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Col(args, 4),
                                    Clamp01(ArgGetReal(args, 5)));
}
BUILTIN(F_PrimitiveEnd) { Draw_PrimitiveEnd(); }

#undef BUILTIN

// Every `_colour` name has its `_color` twin bound to the same function.
const BuiltinEntry kEntries[] = {
    {"colour_get_red", F_ColourRed, 1},
    {"color_get_red", F_ColourRed, 1},
    {"colour_get_green", F_ColourGreen, 1},
    {"color_get_green", F_ColourGreen, 1},
    {"colour_get_blue", F_ColourBlue, 1},
    {"color_get_blue", F_ColourBlue, 1},
    {"colour_get_hue", F_ColourHSV<0>, 1},
    {"color_get_hue", F_ColourHSV<0>, 1},
    {"colour_get_saturation", F_ColourHSV<1>, 1},
    {"color_get_saturation", F_ColourHSV<1>, 1},
    {"colour_get_value", F_ColourHSV<2>, 1},
    {"color_get_value", F_ColourHSV<2>, 1},
    {"make_colour_rgb", F_MakeRGB, 3},
    {"make_color_rgb", F_MakeRGB, 3},
    {"make_colour_hsv", F_MakeHSV, 3},
    {"make_color_hsv", F_MakeHSV, 3},
    {"merge_colour", F_MergeColour, 3},
    {"merge_color", F_MergeColour, 3},
    {"draw_set_colour", F_SetColour, 1},
    {"draw_set_color", F_SetColour, 1},
    {"draw_get_colour", F_GetColour, 0},
    {"draw_get_color", F_GetColour, 0},
    {"draw_set_alpha", F_SetAlpha, 1},
    {"draw_get_alpha", F_GetAlpha, 0},
    {"draw_set_circle_precision", F_SetPrecision, 1},
    {"draw_get_circle_precision", F_GetPrecision, 0},
    {"shader_enable_corner_id", F_CornerIds, 1},
    {"draw_enable_drawevent", F_EnableDrawEvent, 1},
    {"draw_enable_swf_aa", F_EnableVectorAA, 1},
    {"draw_set_swf_aa_level", F_SetVectorAALevel, 1},
    {"draw_get_swf_aa_level", F_GetVectorAALevel, 0},
    {"draw_enable_skeleton_blendmodes", F_EnableSkeletonBlend, 1},
    {"draw_get_enable_skeleton_blendmodes", F_GetSkeletonBlend, 0},
    {"draw_clear", F_Clear, 1},
    {"draw_clear_alpha", F_ClearAlpha, 2},
    {"draw_point", F_Point, 2},
    {"draw_point_colour", F_PointColour, 3},
    {"draw_point_color", F_PointColour, 3},
    {"draw_line", F_Line, 4},
    {"draw_line_colour", F_LineColour, 6},
    {"draw_line_color", F_LineColour, 6},
    {"draw_line_width", F_LineWidth, 5},
    {"draw_line_width_colour", F_LineWidthColour, 7},
    {"draw_line_width_color", F_LineWidthColour, 7},
    {"draw_rectangle", F_Rectangle, 5},
    {"draw_rectangle_colour", F_RectangleColour, 9},
    {"draw_rectangle_color", F_RectangleColour, 9},
    {"draw_roundrect", F_RoundRect, 5},
    {"draw_roundrect_colour", F_RoundRectColour, 7},
    {"draw_roundrect_color", F_RoundRectColour, 7},
    {"draw_roundrect_ext", F_RoundRectExt, 7},
    {"draw_roundrect_colour_ext", F_RoundRectColourExt, 9},
    {"draw_roundrect_color_ext", F_RoundRectColourExt, 9},
    {"draw_circle", F_Circle, 4},
    {"draw_circle_colour", F_CircleColour, 6},
    {"draw_circle_color", F_CircleColour, 6},
    {"draw_ellipse", F_Ellipse, 5},
    {"draw_ellipse_colour", F_EllipseColour, 7},
    {"draw_ellipse_color", F_EllipseColour, 7},
    {"draw_triangle", F_Triangle, 7},
    {"draw_triangle_colour", F_TriangleColour, 10},
    {"draw_triangle_color", F_TriangleColour, 10},
    {"draw_arrow", F_Arrow, 5},
    {"draw_button", F_Button, 5},
    {"draw_healthbar", F_HealthBar, 11},
    {"draw_primitive_begin", F_PrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_PrimitiveBeginTexture, 2},
    {"draw_vertex", F_Vertex, 2},
    {"draw_vertex_colour", F_VertexColour, 4},
    {"draw_vertex_color", F_VertexColour, 4},
    {"draw_vertex_texture", F_VertexTexture, 4},
    {"draw_vertex_texture_colour", F_VertexTextureColour, 6},
    {"draw_vertex_texture_color", F_VertexTextureColour, 6},
    {"draw_primitive_end", F_PrimitiveEnd, 0},
    {"draw_path", F_DrawPath, 4},
    {"draw_getpixel", F_GetPixel, 2},
    {"draw_getpixel_ext", F_GetPixelExt, 2},
};

}  // namespace

// kEntries is private to this file and is published here. Its length is computed from the array,
// so a new row needs no other change.
void Builtins_Register_Draw() {
  Builtins_AddAll(kEntries, sizeof kEntries / sizeof kEntries[0]);
}

// The count in a row must cover the highest argument index its handler reads. F_HealthBar, for
// instance, reads index 10 and is registered with 11.
void Builtins_AddAll(const BuiltinEntry* entries, size_t count) {
  for (size_t i = 0; i < count; ++i) Function_Add(entries[i].name, entries[i].fn, entries[i].argc);
}

void RegisterGraphicsFunctions() {
  Builtins_Register_Draw();
  Builtins_Register_DrawSprite();
  Builtins_Register_Surface();
  Builtins_Register_Window();
}

bool Draw_GetDrawEventEnabled() { return g_drawEvent; }
void Draw_SetDrawEventEnabled(bool on) { g_drawEvent = on; }
bool Draw_GetVectorAAEnabled() { return g_vectorAA; }
float Draw_GetVectorAALevel() { return g_vectorAALevel; }
// Sets switch and level together. The level is limited here as well, which keeps the stored value
// in range for callers that bypass the script built-in.
void Draw_SetVectorAA(bool enabled, float level) { g_vectorAA = enabled, g_vectorAALevel = Clamp01(level); }
bool Draw_GetSkeletonBlendModes() { return g_skeletonBlend; }
void Draw_EnableSkeletonBlendModes(bool on) { g_skeletonBlend = on; }

// The Direct_ functions do the same arithmetic as the built-ins on plain integers, without going
// through RValue.
int32_t Direct_colour_get_red(int32_t colour) { return colour & 0xFF; }
// The shift is on a signed value, but the mask discards the copied sign bits: -1 gives 255.
int32_t Direct_colour_get_green(int32_t colour) { return (colour >> 8) & 0xFF; }
int32_t Direct_colour_get_blue(int32_t colour) { return (colour >> 16) & 0xFF; }
int32_t Direct_make_colour_rgb(int32_t red, int32_t green, int32_t blue) {
  // Shifts as unsigned so that large channels wrap instead of overflowing a signed integer. As in
  // F_MakeRGB nothing is masked, and (1, 2, 3) gives 0x030201.
  return static_cast<int32_t>(static_cast<uint32_t>(red) + (static_cast<uint32_t>(green) << 8) +
                              (static_cast<uint32_t>(blue) << 16));
}
