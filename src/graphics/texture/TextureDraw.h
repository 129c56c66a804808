#pragma once
// Textured rectangles into the vertex batch: a Texture_ member draws from a whole texture
// table entry, a TPE_ member one page entry with its crop offsets. Angles are radians.
// Each returns false when the texture or entry is unusable. Main thread only.
#include <cstdint>

struct TPE;
struct DeviceTexture;

bool Texture_DrawSimple(int texture, float x, float y);
bool TPE_DrawSimple(TPE* tpe, float x, float y);
bool Texture_DrawStretchedExt(int texture, float originX, float originY, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour, float alpha);
bool TPE_DrawExt(TPE* tpe, float originX, float originY, float x, float y, float xscale, float yscale, float angle,
                 uint32_t colour, float alpha);
bool Texture_DrawPart(int texture, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, float angle, uint32_t colour, float alpha);
bool TPE_DrawPart(TPE* tpe, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, float angle, uint32_t colour, float alpha);
bool Texture_DrawGeneral(int texture, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha);
bool TPE_DrawGeneral(TPE* tpe, float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool TPE_DrawPos(TPE* tpe, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha);
// Tiled draws cover their area at most this many times: past it (a corrupt size or a
// vanishing scale) they draw nothing rather than never finish the frame.
constexpr double kMaxTiledCopies = 1e6;
bool Texture_DrawTiled(int texture, float originX, float originY, float x, float y, float xscale, float yscale,
                       bool tileH, bool tileV, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                       uint32_t colour, float alpha);
bool TPE_DrawTiled(TPE* tpe, float originX, float originY, float x, float y, float xscale, float yscale, bool tileH,
                   bool tileV, uint32_t colour, float alpha);

// Six triangle-list vertices in quad order (top-left, top-right, bottom-right, bottom-left
// corners given as x/y pairs) at the current draw depth.
void Draw_EmitQuadUV(DeviceTexture* texture, const float corners[8], float uLeft, float vTop, float uRight,
                     float vBottom, const uint32_t colours[4]);

// Whether drawing happens in a view whose camera is not 2D (tiled drawing then draws once).
using TextureDraw3DQuery = bool (*)();
void TextureDraw_Set3DViewQuery(TextureDraw3DQuery query);
// Points the primitive built-ins' texture lookups at the texture table.
void Texture_InstallPrimitiveLookup();
