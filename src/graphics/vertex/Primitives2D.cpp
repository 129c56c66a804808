#include "graphics/vertex/Primitives2D.h"

#include "graphics/surface/RenderTarget.h"
#include "graphics/vertex/VertexBatch.h"
#include "script/RuntimeError.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kOffset = 1.0f;  // the primitive offset added to shape vertices

uint32_t g_colour = 0xFF000000u;
uint32_t g_startColour = 0xFF000000u;  // the colour word a game starts with
uint32_t g_alpha = 255;
float g_depth = 0.0f;

int g_precision = 24;
float g_cos[65], g_sin[65];

bool g_cornerIds = false;
float g_whiteAlpha = 1.0f;
uint32_t g_whitePlain[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
uint32_t g_whiteCorners[4] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
uint32_t g_quadResult[4];

PrimitiveIndexLookup g_lookupIndex = nullptr;
PrimitiveEntryLookup g_lookupEntry = nullptr;

struct PrimitiveVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
struct Primitive {
  int kind = 0;
  DeviceTexture* texture = nullptr;
  bool hasEntry = false;
  PrimitiveTextureEntry entry = {};
  int count = 0;
  PrimitiveVertex vertices[kPrimitiveMaxVertices];
};
Primitive g_prim;

// Clamped to 0..1 (a NaN counts as 1), times 255, truncated.
uint32_t ComponentToByte(float f) {
  f = std::fmax(std::fmin(f, 1.0f), 0.0f);
  return static_cast<uint32_t>(f * 255.0f);
}

uint32_t WithAlpha(uint32_t colour, uint32_t alphaByte) { return (alphaByte << 24) | (colour & 0xFFFFFFu); }
uint32_t WithDrawAlpha(uint32_t colour) { return WithAlpha(colour, g_alpha); }

DeviceTexture* White() { return Texture_GetWhite(); }

VertexPlain* Plain(int kind, int count) {
  return static_cast<VertexPlain*>(VertexBuilder_Alloc(kind, White(), kVertexPlain, count));
}
VertexTextured* Textured(int kind, int count) {
  return static_cast<VertexTextured*>(VertexBuilder_Alloc(kind, White(), kVertexTextured, count));
}
void Put(VertexPlain* v, float x, float y, uint32_t colour) { *v = {x, y, g_depth, colour}; }
void Put(VertexTextured* v, float x, float y, uint32_t colour) { *v = {0.0f, 0.0f, colour, x, y, g_depth}; }

void BuildCircleTable() {
  for (int k = 0; k <= g_precision; ++k) {
    const double a = 2.0 * kPi * k / g_precision;
    g_cos[k] = static_cast<float>(std::cos(a));
    g_sin[k] = static_cast<float>(std::sin(a));
  }
  // The last entry closes the circle exactly.
  g_cos[g_precision] = g_cos[0];
  g_sin[g_precision] = g_sin[0];
}
// Start-up draws before anything resets the drawing state: the table is built with the process.
[[maybe_unused]] const bool g_circleTableBuilt = (BuildCircleTable(), true);

// Texture coordinates given by the caller are mapped into the page entry's rectangle.
void AddPrimitiveVertex(float x, float y, float u, float v, uint32_t colour, bool textured) {
  if (g_prim.count > kPrimitiveMaxVertices - 1) return;
  if (textured && g_prim.hasEntry) {
    const PrimitiveTextureEntry& e = g_prim.entry;
    u = e.pageWidth != 0.0f ? (e.cropWidth * u + e.x) / e.pageWidth : 0.0f;
    v = e.pageHeight != 0.0f ? (e.cropHeight * v + e.y) / e.pageHeight : 0.0f;
  }
  g_prim.vertices[g_prim.count++] = {x, y, g_depth, colour, u, v};
}

}  // namespace

void Draw_SetColour(uint32_t colour) { g_colour = WithAlpha(colour, g_alpha); }
uint32_t Draw_GetColour() { return g_colour; }
void Draw_SetColourWord(uint32_t word) {
  g_colour = word;
  g_alpha = word >> 24;
}
void Draw_SetStartColour(uint32_t word) {
  g_startColour = word;
  Draw_SetColourWord(word);
}
uint32_t Draw_GetStartColour() { return g_startColour; }

void Draw_SetAlpha(float alpha) {
  g_alpha = ComponentToByte(alpha);
  g_colour = WithAlpha(g_colour, g_alpha);
}
float Draw_GetAlpha() { return static_cast<float>(g_alpha) / 255.0f; }

uint32_t Colour_FromRGB(int red, int green, int blue) {
  return (static_cast<uint32_t>(red) & 0xFF) | ((static_cast<uint32_t>(green) & 0xFF) << 8) |
         ((static_cast<uint32_t>(blue) & 0xFF) << 16);
}

void Draw_SetDepth(float depth) {
  g_depth = std::isnan(depth) ? 0.0f : std::clamp(depth, -16000.0f, 16000.0f);
}
float Draw_GetDepth() { return g_depth; }

void Draw_ResetState() {
  g_colour = g_startColour = 0xFF000000u;
  g_alpha = 255;
  g_depth = 0.0f;
  g_cornerIds = false;
  Draw_InitCircleTable();
}

void Draw_InitCircleTable() {
  g_precision = 24;
  BuildCircleTable();
}

void Draw_SetCirclePrecision(int n) {
  if (n < 4) n = 4;
  else if (n > 64) n = 64;
  else n &= ~3;
  g_precision = n;
  BuildCircleTable();
}
int Draw_GetCirclePrecision() { return g_precision; }

const uint32_t* Draw_QuadColours(uint32_t colour, float alpha) {
  const float scaled = alpha * 255.0f;
  const uint32_t b = scaled >= 256.0f ? 255u : (scaled > 0.0f ? static_cast<uint32_t>(scaled) : 0u);
  if ((colour & 0xFFFFFFu) == 0xFFFFFFu) {
    if (std::fabs(alpha - g_whiteAlpha) > 0.0001f) {
      g_whiteAlpha = alpha;
      const uint32_t w = (b << 24) | 0xFFFFFFu;
      const uint32_t c = w & ~0x10001u;
      for (uint32_t& word : g_whitePlain) word = w;
      g_whiteCorners[0] = c;
      g_whiteCorners[1] = c | 1u;
      g_whiteCorners[2] = c | 0x10000u;
      g_whiteCorners[3] = w;
    }
    return g_cornerIds ? g_whiteCorners : g_whitePlain;
  }
  const uint32_t w = (b << 24) | (colour & 0xFFFFFFu);
  if (g_cornerIds) {
    const uint32_t c = w & ~0x10001u;
    g_quadResult[0] = c;
    g_quadResult[1] = c + 1u;
    g_quadResult[2] = c + 0x10000u;
    g_quadResult[3] = w | 0x10001u;
  } else {
    for (uint32_t& word : g_quadResult) word = w;
  }
  return g_quadResult;
}

void Draw_SetCornerIds(bool on) { g_cornerIds = on; }
bool Draw_GetCornerIds() { return g_cornerIds; }

void Draw_Clear(uint32_t colourWord) {
  VertexBuilder_Flush();
  Graphics_Clear(colourWord, 1.0f, 7);
}

void Draw_ClearAlpha(uint32_t colour, float alpha) { Draw_Clear(WithAlpha(colour, ComponentToByte(alpha))); }

void Draw_Point(float x, float y) { Put(Plain(kPrimPointList, 1), x + kOffset, y + kOffset, g_colour); }

void Draw_PointColour(float x, float y, uint32_t colour) {
  Put(Plain(kPrimPointList, 1), x + kOffset, y + kOffset, WithDrawAlpha(colour));
}

void Draw_Line(float x1, float y1, float x2, float y2) {
  VertexPlain* v = Plain(kPrimLineList, 2);
  Put(v, x1 + kOffset, y1 + kOffset, g_colour);
  Put(v + 1, x2 + kOffset, y2 + kOffset, g_colour);
}

void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
  VertexPlain* v = Plain(kPrimLineList, 2);
  Put(v, x1 + kOffset, y1 + kOffset, WithDrawAlpha(colour1));
  Put(v + 1, x2 + kOffset, y2 + kOffset, WithDrawAlpha(colour2));
}

void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1,
                          uint32_t colour2) {
  const float length = std::hypot(x2 - x1, y2 - y1);
  if (!(length > 0.0f)) return;
  x1 += kOffset, y1 += kOffset, x2 += kOffset, y2 += kOffset;
  const float h = width / 2.0f;
  const float ox = (y2 - y1) * h / length, oy = (x2 - x1) * h / length;
  VertexPlain* v = Plain(kPrimTriangleFan, 4);
  Put(v, x1 - ox, y1 + oy, colour1);
  Put(v + 1, x2 - ox, y2 + oy, colour2);
  Put(v + 2, x2 + ox, y2 - oy, colour2);
  Put(v + 3, x1 + ox, y1 - oy, colour1);
}

void Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
  Draw_LineWidthColour(x1, y1, x2, y2, width, g_colour, g_colour);
}

void Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
  const float length = std::hypot(x2 - x1, y2 - y1);
  if (!(length > 0.0f)) return;
  const float s = std::min(length, size);
  const float dx = (x2 - x1) * s / length, dy = (y2 - y1) * s / length;
  Draw_Line(x1, y1, x2, y2);
  VertexTextured* v = Textured(kPrimTriangleList, 3);
  Put(v, x2 - dx - dy / 3 + kOffset, y2 - dy + dx / 3 + kOffset, g_colour);
  Put(v + 1, x2 + kOffset, y2 + kOffset, g_colour);
  Put(v + 2, x2 - dx + dy / 3 + kOffset, y2 - dy - dx / 3 + kOffset, g_colour);
}

void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
  Draw_RectangleColour(x1, y1, x2, y2, g_colour, g_colour, g_colour, g_colour, outline);
}

void Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                          uint32_t c4, bool outline) {
  x2 += kOffset;
  y2 += kOffset;
  float left = x1, right = x2;
  if (x2 < x1) std::swap(left, right);
  const float top = std::min(y1, y2);
  float b = std::max(y1, y2);
  // An edge on a whole number would leave its pixel row or column out.
  if (right == std::floor(right)) right += 0.01f;
  if (b == std::floor(b)) b += 0.01f;
  c1 = WithDrawAlpha(c1), c2 = WithDrawAlpha(c2), c3 = WithDrawAlpha(c3), c4 = WithDrawAlpha(c4);
  VertexTextured* v = Textured(outline ? kPrimLineStrip : kPrimTriangleFan, 5);
  Put(v, left, top, c1);
  Put(v + 1, right, top, c2);
  Put(v + 2, right, b, c3);
  Put(v + 3, left, b, c4);
  Put(v + 4, left, top, c1);
  if (!outline) return;
  VertexPlain* p = Plain(kPrimPointList, 4);
  Put(p, left, top, c1);
  Put(p + 1, right, top, c2);
  Put(p + 2, right, b, c3);
  Put(p + 3, left, b, c4);
}

void Draw_EmitQuadColoured(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                           uint32_t c3, bool outline) {
  // Corner colours come without alpha (draw_triangle_colour): the triangle takes the draw alpha.
  c1 = WithDrawAlpha(c1), c2 = WithDrawAlpha(c2), c3 = WithDrawAlpha(c3);
  VertexPlain* v = Plain(outline ? kPrimLineStrip : kPrimTriangleList, outline ? 4 : 3);
  Put(v, x1 + kOffset, y1 + kOffset, c1);
  Put(v + 1, x2 + kOffset, y2 + kOffset, c2);
  Put(v + 2, x3 + kOffset, y3 + kOffset, c3);
  if (outline) Put(v + 3, x1 + kOffset, y1 + kOffset, c1);
}

void Draw_EmitQuad(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  Draw_EmitQuadColoured(x1, y1, x2, y2, x3, y3, g_colour, g_colour, g_colour, outline);
}

void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
  x1 += kOffset, y1 += kOffset, x2 += kOffset, y2 += kOffset;
  const float rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  const int n = g_precision;
  if (outline) {
    VertexPlain* v = Plain(kPrimLineStrip, n + 1);
    for (int k = 0; k <= n; ++k) Put(v + k, rx * g_cos[k] + cx, ry * g_sin[k] + cy, edge);
    return;
  }
  VertexPlain* v = Plain(kPrimTriangleList, n * 3);
  for (int k = 0; k < n; ++k) {
    Put(v + k * 3, cx, cy, centre);
    Put(v + k * 3 + 1, rx * g_cos[k] + cx, ry * g_sin[k] + cy, edge);
    Put(v + k * 3 + 2, rx * g_cos[k + 1] + cx, ry * g_sin[k + 1] + cy, edge);
  }
}

void Draw_Circle(float x, float y, float r, bool outline) {
  Draw_EllipseColour(x - r, y - r, x + r, y + r, g_colour, g_colour, outline);
}

void Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline) {
  Draw_EllipseColour(x - r, y - r, x + r, y + r, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
  Draw_EllipseColour(x1, y1, x2, y2, g_colour, g_colour, outline);
}

void Draw_EllipseTwoColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
  Draw_EllipseColour(x1, y1, x2, y2, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

namespace {
void RoundRectOrdered(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
                      bool outline) {
  const float left = std::min(x1, x2), top = std::min(y1, y2);
  float right = std::max(x1, x2), bottom = std::max(y1, y2);
  if (right == std::floor(right)) right += 0.01f;
  if (bottom == std::floor(bottom)) bottom += 0.01f;
  Draw_RoundRectCore(left, top, right, bottom, rx, ry, centre, edge, outline);
}
}  // namespace

void Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline) {
  RoundRectOrdered(x1, y1, x2, y2, rx, ry, g_colour, g_colour, outline);
}

void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
                          bool outline) {
  RoundRectOrdered(x1, y1, x2, y2, rx, ry, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

void Draw_RoundRectCore(float left, float top, float right, float bottom, float rx, float ry, uint32_t centre,
                        uint32_t edge, bool outline) {
  left += kOffset, top += kOffset, right += kOffset, bottom += kOffset;
  const float w = right - left, h = bottom - top;
  const float ew = std::min(w, rx), eh = std::min(h, ry);
  const float cx = (left + right) / 2, cy = (top + bottom) / 2;
  const float dx = (w - ew) / 2, dy = (h - eh) / 2;
  const int p = g_precision, q = p / 4;
  // Corner centres in the order the rim passes them: bottom-right, bottom-left, top-left, top-right.
  const float ccx[4] = {cx + dx, cx - dx, cx - dx, cx + dx};
  const float ccy[4] = {cy + dy, cy + dy, cy - dy, cy - dy};
  const int count = p + 6;
  VertexTextured* v = Textured(outline ? kPrimLineStrip : kPrimTriangleFan, count);
  VertexTextured* rim = v + 1;
  int n = 0;
  for (int corner = 0; corner < 4; ++corner)
    for (int k = corner * q; k <= (corner + 1) * q; ++k)
      Put(rim + n++, ccx[corner] + ew / 2 * g_cos[k], ccy[corner] + eh / 2 * g_sin[k], edge);
  rim[n] = rim[0];
  if (outline) v[0] = rim[0];
  else Put(v, cx, cy, centre);
}

void Draw_Button(float x1, float y1, float x2, float y2, bool up) {
  const uint32_t white = WithDrawAlpha(0xFFFFFFu), grey = WithDrawAlpha(0x808080u);
  VertexPlain* v = Plain(kPrimTriangleList, 6);
  Put(v, x1, y1, up ? white : grey);
  Put(v + 1, x2, y1, up ? white : grey);
  Put(v + 2, x1, y2, up ? white : grey);
  Put(v + 3, x1, y2, up ? grey : white);
  Put(v + 4, x2, y1, up ? grey : white);
  Put(v + 5, x2, y2, up ? grey : white);
  Draw_RectangleColour(x1 + 2, y1 + 2, x2 - 2, y2 - 2, g_colour, g_colour, g_colour, g_colour, false);
}

uint32_t Colour_Merge(uint32_t a, uint32_t b, float amount) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const auto ca = static_cast<float>((a >> shift) & 0xFFu), cb = static_cast<float>((b >> shift) & 0xFFu);
    const float c = ca * (1 - amount) + cb * amount;
    // Only the low 8 bits stay; the remainder keeps them without overflowing on a far amount.
    const float whole = std::isfinite(c) ? std::fmod(std::nearbyint(c), 256.0f) : 0.0f;
    out |= (static_cast<uint32_t>(static_cast<int32_t>(whole)) & 0xFFu) << shift;
  }
  return out;
}

void Draw_HealthBar(float x1, float y1, float x2, float y2, float amount, uint32_t backColour, uint32_t minColour,
                    uint32_t midColour, uint32_t maxColour, int direction, bool showBack, bool showBorder) {
  if (showBack) {
    Draw_RectangleColour(x1, y1, x2, y2, backColour, backColour, backColour, backColour, false);
    if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
  }
  amount = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 100.0f);
  if (amount == 0.0f) return;
  const float f = amount / 100.0f;
  switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * f; break;
    case 2: y2 = y1 + (y2 - y1) * f; break;
    case 3: y1 = y2 - (y2 - y1) * f; break;
    default: x2 = x1 + (x2 - x1) * f; break;
  }
  const uint32_t c = amount > 50.0f ? Colour_Merge(midColour, maxColour, (amount - 50.0f) / 50.0f)
                                    : Colour_Merge(minColour, midColour, amount / 50.0f);
  Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, false);
  if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

void Draw_SetPrimitiveTextureLookup(PrimitiveIndexLookup index, PrimitiveEntryLookup entry) {
  g_lookupIndex = index;
  g_lookupEntry = entry;
}

void Draw_PrimitiveBegin(int kind, int64_t texture) {
  g_prim.kind = kind;
  g_prim.count = 0;
  g_prim.hasEntry = false;
  g_prim.texture = nullptr;
  DeviceTexture* resident = nullptr;
  if (texture >= 0 && g_lookupIndex && g_lookupIndex(texture, &resident)) {
    g_prim.texture = resident;
    return;
  }
  if (texture == -1) return;
  PrimitiveTextureEntry entry = {};
  if (texture < 16385 || !g_lookupEntry || !g_lookupEntry(texture, &entry)) {
    ReportRuntimeError("Illegal texture supplied.");
    return;
  }
  g_prim.hasEntry = true;
  g_prim.entry = entry;
  g_prim.texture = entry.page;
}

void Draw_PrimitiveVertex(float x, float y) { AddPrimitiveVertex(x, y, 0.0f, 0.0f, g_colour, false); }

void Draw_PrimitiveVertexColour(float x, float y, uint32_t colour, float alpha) {
  AddPrimitiveVertex(x, y, 0.0f, 0.0f, WithAlpha(colour, ComponentToByte(alpha)), false);
}

void Draw_PrimitiveVertexTexture(float x, float y, float u, float v) {
  AddPrimitiveVertex(x, y, u, v, g_colour, true);
}

void Draw_PrimitiveVertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
  AddPrimitiveVertex(x, y, u, v, WithAlpha(colour, ComponentToByte(alpha)), true);
}

void Draw_PrimitiveEnd() {
  const int n = g_prim.count;
  int primitives = 0;
  switch (g_prim.kind) {
    case 1: primitives = n; break;
    case 2: primitives = n / 2; break;
    case 3: primitives = n - 1; break;
    case 4: primitives = n / 3; break;
    case 5: case 6: primitives = n - 2; break;
    default: return;
  }
  if (primitives <= 0) return;
  auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(g_prim.kind, g_prim.texture, kVertexTextured, n));
  for (int i = 0; i < n; ++i) {
    const PrimitiveVertex& p = g_prim.vertices[i];
    v[i] = {p.u, p.v, p.colour, p.x, p.y, p.z};
  }
}

int Draw_PrimitiveVertexCount() { return g_prim.count; }
