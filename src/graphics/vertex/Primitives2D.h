#pragma once
// 2D primitive drawing: the draw colour and alpha, the circle precision, the shape
// routines that write into the vertex batch, and the vertex list that scripts build with
// the primitive built-ins. Untextured shapes use the white texture. Main thread only.
#include <cstdint>

struct DeviceTexture;

// Draw state. The colour word keeps the alpha byte in bits 24-31 (opaque black at start).
void Draw_SetColour(uint32_t colour);
uint32_t Draw_GetColour();
// The whole word, alpha byte included (the game options' start colour).
void Draw_SetColourWord(uint32_t word);
// The colour word a game starts with (white under the newer rules, or the options' word),
// also made the current colour; the text state's reset puts it back.
void Draw_SetStartColour(uint32_t word);
uint32_t Draw_GetStartColour();
void Draw_SetAlpha(float alpha);
float Draw_GetAlpha();
uint32_t Colour_FromRGB(int red, int green, int blue);
// The z of every 2D vertex, clamped to +-16000.
void Draw_SetDepth(float depth);
float Draw_GetDepth();
// Back to the start-up state: black (the start colour too), opaque, depth 0, precision 24,
// no corner ids.
void Draw_ResetState();

void Draw_InitCircleTable();
void Draw_SetCirclePrecision(int n);
int Draw_GetCirclePrecision();

// Four corner colour words of a textured quad (top-left, top-right, bottom-right,
// bottom-left). The array is overwritten by the next call.
const uint32_t* Draw_QuadColours(uint32_t colour, float alpha);
void Draw_SetCornerIds(bool on);
bool Draw_GetCornerIds();

// Flush the batch and clear colour, depth (1.0) and stencil (0).
void Draw_Clear(uint32_t colourWord);
void Draw_ClearAlpha(uint32_t colour, float alpha);

void Draw_Point(float x, float y);
void Draw_PointColour(float x, float y, uint32_t colour);
void Draw_Line(float x1, float y1, float x2, float y2);
void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
void Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1,
                          uint32_t colour2);
void Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
// Corner colours top-left, top-right, bottom-right, bottom-left.
void Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                          uint32_t c4, bool outline);
// Triangles.
void Draw_EmitQuad(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
// draw_triangle_colour: the corner colours at the current draw alpha.
void Draw_EmitQuadColoured(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                           uint32_t c3, bool outline);
void Draw_Circle(float x, float y, float r, bool outline);
void Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline);
void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void Draw_EllipseTwoColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
// Colour words as given (alpha included).
void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
                          bool outline);
void Draw_RoundRectCore(float left, float top, float right, float bottom, float rx, float ry, uint32_t centre,
                        uint32_t edge, bool outline);
void Draw_Button(float x1, float y1, float x2, float y2, bool up);
void Draw_HealthBar(float x1, float y1, float x2, float y2, float amount, uint32_t backColour, uint32_t minColour,
                    uint32_t midColour, uint32_t maxColour, int direction, bool showBack, bool showBorder);

// Per channel a x (1 - amount) + b x amount in single precision, rounded to nearest with halves
// to even and cut to its low 8 bits (an amount outside 0..1 wraps). Bits 24-31 are 0.
uint32_t Colour_Merge(uint32_t a, uint32_t b, float amount);

// How a primitive's texture value is looked up (the texture table sets these): a resident
// texture index gives its device texture; a page-entry value its page and rectangle.
struct PrimitiveTextureEntry {
  DeviceTexture* page;
  float x, y;                // entry position on the page
  float cropWidth, cropHeight;
  float pageWidth, pageHeight;
};
using PrimitiveIndexLookup = bool (*)(int64_t value, DeviceTexture** texture);
using PrimitiveEntryLookup = bool (*)(int64_t value, PrimitiveTextureEntry* entry);
void Draw_SetPrimitiveTextureLookup(PrimitiveIndexLookup index, PrimitiveEntryLookup entry);

constexpr int kPrimitiveMaxVertices = 1001;
// `texture`: -1 for none, a texture index, or a page-entry value.
void Draw_PrimitiveBegin(int kind, int64_t texture);
void Draw_PrimitiveVertex(float x, float y);
void Draw_PrimitiveVertexColour(float x, float y, uint32_t colour, float alpha);
void Draw_PrimitiveVertexTexture(float x, float y, float u, float v);
void Draw_PrimitiveVertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
void Draw_PrimitiveEnd();
int Draw_PrimitiveVertexCount();
