// The drawing operations of sprites: frame selection, culling against the view frustum and
// the textured quads of the frame's page entry (or texture) into the vertex batch.
#include <algorithm>
#include <cmath>

#include "drawing/nineslice/CNineSliceData.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/fonts/Font.h"
#include "drawing/skeleton/SkeletonSprite.h"
#include "drawing/sprites/SpriteProfile.h"
#include "graphics/Graphics.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/texture/TextureDraw.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/Primitives2D.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

namespace {

// Used where angles go to the page entry and texture calls, which are given radians. The
// nine-slice, skeletal and vector branches hand the angle on in degrees, so it must not be
// converted before the branch is chosen.
constexpr float kDegToRad = 3.1415927f / 180.0f;
// One switch for all sprites. While it is false, IsVisible passes everything before reading any
// matrix.
bool g_culling = true;

// Drops the top byte, so a quad's opacity comes from the separate alpha argument: 0xFF0000FF
// becomes 0x0000FF.
uint32_t Colour(uint32_t colour) { return colour & 0xFFFFFFu; }

// Whether a sphere at (x, y, draw depth) can reach the view.
bool IsVisible(float x, float y, float radius) {
  if (!g_culling) return true;
  Matrix world;
  Graphics_GetMatrix(kMatrixWorld, &world);
  // The radius grows with the longest of the three vectors of the world matrix, so uneven scaling
  // cannot make the sphere too small. With a uniform world scale of 2, a radius of 10 is tested as
  // 20.
  float longest = 0;
  for (int c = 0; c < 3; ++c) {
    const float ax = world.m[c], ay = world.m[4 + c], az = world.m[8 + c];
    longest = std::max(longest, std::sqrt(ax * ax + ay * ay + az * az));
  }
  const float r = radius * longest;
  const Vec3 p = Matrix_TransformPoint(world, {x, y, Draw_GetDepth()});
  const FrustumPlane* planes = Graphics_GetViewFrustum();
  // Without a frustum nothing can be ruled out, so the sprite counts as visible.
  if (!planes) return true;
  // One plane with the whole sphere behind it is enough to cull. With r = 4, a signed distance of
  // -3 still passes and -5 does not. A sphere near a corner may pass without being seen, which
  // costs a quad but loses no sprite.
  for (int i = 0; i < 6; ++i)
    if (planes[i].a * p.x + planes[i].b * p.y + planes[i].c * p.z + planes[i].d < -r) return false;
  return true;
}

}  // namespace

void Sprite_SetCulling(bool on) { g_culling = on; }
bool Sprite_GetCulling() { return g_culling; }

// On false, *frame is left unwritten, so callers must return before using it. They round subimg
// themselves, by floor or toward zero, and checkSequence refuses negative values for sprites with
// a sequence.
bool CSprite::PickFrame(double subimg, bool checkSequence, int32_t* frame) const {
  if (m_frameCount <= 0) return false;
  if (checkSequence && HasSequence() && subimg < 0) return false;
  // NaN and infinity fall back to frame 0, because fmod would yield NaN and converting that to an
  // integer is undefined.
  if (!std::isfinite(subimg)) subimg = 0;
  // fmod keeps the sign of subimg, so negatives are lifted by the count: with 4 frames, -1 gives 3
  // and 5 gives 1. The clamp catches rounding, as -1e-20 + 4 comes out as exactly 4.
  double f = std::fmod(subimg, double(m_frameCount));
  if (f < 0) f += m_frameCount;
  *frame = std::clamp(int32_t(f), 0, m_frameCount - 1);
  return true;
}

// True means the caller must stop. It is asked only after a frame has been picked, so a sprite
// without frames raises no error.
bool CSprite::RefuseNineSlice() const {
  if (!NineSliceOn()) return false;
  ReportRuntimeError("This function can't be used to draw sprites that have nine-slice drawing enabled");
  return true;
}

// The code tells which drawing path failed. An empty code leaves out the brackets, and the message
// goes to the console without raising a script error.
void CSprite::Report(const char* code) const {
  if (*code)
    DebugConsolePrintf("Error attempting to draw sprite (%s) %s\n", code, m_name.c_str());
  else
    DebugConsolePrintf("Error attempting to draw sprite %s\n", m_name.c_str());
}

// Takes degrees and returns false when the page entry or texture call fails, leaving the report to
// the caller, which knows its own code.
bool CSprite::DrawFrameExt(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                           uint32_t colour, float alpha, float ox, float oy) const {
  if (NineSliceOn()) {
    // Stretched drawing passes no origin: (x, y) is then the top-left corner.
    const bool ignoreOrigin = ox == 0 && oy == 0;
    // The nine-slice gets a target size in pixels instead of scales: a width of 4 at xscale 4 is
    // passed as 16.
    m_nineSlice->Draw(x, y, float(m_width) * xscale, float(m_height) * yscale, angle, colour, alpha, frame, this,
                      ignoreOrigin);
    return true;
  }
  // The page entry comes first, and the frame's own texture is used only when there is none.
  if (TPE* tpe = GetTPE(frame))
    return TPE_DrawExt(tpe, ox, oy, x, y, xscale, yscale, angle * kDegToRad, Colour(colour), alpha);
  return Texture_DrawStretchedExt(FrameTexture(frame), ox, oy, x, y, xscale, yscale, angle * kDegToRad,
                                  Colour(colour), alpha);
}

// Skeletal sprites pose and draw their skeleton (nothing without valid skeleton data).
bool CSprite::DrawSkeletal(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                           float alpha) {
  // The result says whether the sprite is skeletal, not whether anything was drawn, so callers
  // never fall through to the bitmap path.
  if (m_kind != SPRITE_SKELETAL) return false;
  // Held: scripts run while the skeleton is posed may replace or delete this sprite.
  if (const std::shared_ptr<CSkeletonSprite> keep = m_skeleton; keep && keep->IsValid())
    keep->Draw(frame, x, y, xscale, yscale, angle, colour, alpha);
  // The sprite itself may be gone by now, so neither this method nor its callers may touch members
  // after a true result.
  return true;
}

// Nine-slice stretching has a renderer of its own; until it exists such sprites draw
// nothing here rather than something wrong.
void CSprite::Draw(float subimg, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) {
  const CSpriteProfileSection profile(kProfileSpriteDraw);
  // Comes before the frame is picked because a skeleton takes the unrounded subimg.
  if (DrawSkeletal(subimg, x, y, xscale, yscale, angle, colour, alpha)) return;
  int32_t frame;
  // Floor sends -0.5 to -1, which is the last frame, or nothing at all if the sprite has a
  // sequence.
  if (!Drawable() || !PickFrame(std::floor(double(subimg)), true, &frame)) return;
  // The sphere is centred on (x, y), the point the sprite turns about, so the angle does not
  // matter. Mirrored sprites have negative scales, hence fabs: scales of -3 and 1 triple the
  // radius.
  if (!IsVisible(x, y, float(m_boundingRadius) * std::max(std::fabs(xscale), std::fabs(yscale)))) return;
  if (m_kind == SPRITE_VECTOR)
    return DrawVectorFrame(frame, float(m_xOrigin), float(m_yOrigin), x, y, xscale, yscale, angle, colour, alpha);
  if (!DrawFrameExt(frame, x, y, xscale, yscale, angle, colour, alpha, float(m_xOrigin), float(m_yOrigin)))
    Report("");
}

void CSprite::DrawSimple(float subimg, float x, float y) {
  const CSpriteProfileSection profile(kProfileSpriteDrawSimple);
  if (DrawSkeletal(subimg, x, y, 1, 1, 0, 0xFFFFFFu, Draw_GetAlpha())) return;
  int32_t frame;
  // Tested on the raw value, since truncation turns -0.5 into 0 and PickFrame could no longer see
  // that it was negative.
  if (subimg < 0 && HasSequence()) return;
  if (!Drawable() || !PickFrame(std::trunc(double(subimg)), false, &frame)) return;
  if (!IsVisible(x, y, float(m_boundingRadius))) return;
  if (m_kind == SPRITE_VECTOR)
    return DrawVectorFrame(frame, float(m_xOrigin), float(m_yOrigin), x, y, 1, 1, 0, 0xFFFFFFu, 1);
  if (NineSliceOn()) {
    // The final false keeps the sprite's origin in effect, unlike the stretched case in
    // DrawFrameExt.
    m_nineSlice->Draw(x, y, float(m_width), float(m_height), 0, 0xFFFFFFu, Draw_GetAlpha(), frame, this, false);
    return;
  }
  // The simple calls take no origin, so it is subtracted here: x = 20 with an origin of 2 places
  // the left edge at 18.
  const float dx = x - float(m_xOrigin), dy = y - float(m_yOrigin);
  if (TPE* tpe = GetTPE(frame)) {
    if (!TPE_DrawSimple(tpe, dx, dy)) Report("7");
  } else if (!Texture_DrawSimple(FrameTexture(frame), dx, dy)) {
    Report("6");
  }
}

void CSprite::DrawInstance(const SpriteInstanceDraw& i) {
  const CSpriteProfileSection profile(kProfileSpriteDraw);
  if (DrawSkeletal(i.imageIndex, i.x, i.y, i.xscale, i.yscale, i.angle, i.blend, i.alpha)) return;
  int32_t frame;
  // Truncates and skips the sequence check, so an image index of -1 wraps to the last frame even
  // for a sprite with a sequence.
  if (!Drawable() || !PickFrame(std::trunc(double(i.imageIndex)), false, &frame)) return;
  if (!IsVisible(i.x, i.y, float(m_boundingRadius) * std::max(std::fabs(i.xscale), std::fabs(i.yscale)))) return;
  if (m_kind == SPRITE_VECTOR)
    return DrawVectorFrame(frame, float(m_xOrigin), float(m_yOrigin), i.x, i.y, i.xscale, i.yscale, i.angle, i.blend,
                           i.alpha);
  if (!DrawFrameExt(frame, i.x, i.y, i.xscale, i.yscale, i.angle, i.blend, i.alpha, float(m_xOrigin),
                    float(m_yOrigin)))
    Report(GetTPE(frame) ? "3" : "4");
}

// Only the position and image index of the record reach the drawing calls. Scale, angle, blend and
// alpha are ignored in favour of an unscaled, white draw.
void CSprite::DrawInstanceSimple(const SpriteInstanceDraw& i) {
  const CSpriteProfileSection profile(kProfileSpriteDrawSimple);
  if (DrawSkeletal(i.imageIndex, i.x, i.y, 1, 1, 0, 0xFFFFFFu, Draw_GetAlpha())) return;
  int32_t frame;
  if (!Drawable() || !PickFrame(std::trunc(double(i.imageIndex)), false, &frame)) return;
  if (!IsVisible(i.x, i.y, float(m_boundingRadius))) return;
  if (m_kind == SPRITE_VECTOR)
    return DrawVectorFrame(frame, float(m_xOrigin), float(m_yOrigin), i.x, i.y, 1, 1, 0, 0xFFFFFFu, 1);
  if (NineSliceOn()) {
    m_nineSlice->Draw(i.x, i.y, float(m_width), float(m_height), 0, 0xFFFFFFu, Draw_GetAlpha(), frame, this, false);
    return;
  }
  const float dx = i.x - float(m_xOrigin), dy = i.y - float(m_yOrigin);
  if (TPE* tpe = GetTPE(frame)) {
    if (!TPE_DrawSimple(tpe, dx, dy)) Report("9");
  } else if (!Texture_DrawSimple(FrameTexture(frame), dx, dy)) {
    Report("8");
  }
}

void CSprite::DrawGeneral(int32_t subimg, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                          uint32_t c4, float alpha) {
  int32_t frame;
  if (m_kind != SPRITE_BITMAP || !PickFrame(subimg, true, &frame)) return;
  const float th = angle * kDegToRad, f = width * xscale, g = height * yscale;
  // The centre is half the scaled size, turned by the angle with y pointing down. For f = 16, g =
  // 4 and 90 degrees it lies at (x + 2, y - 8), since the long side goes up.
  const float cx = x + (f * std::cos(th) + g * std::sin(th)) / 2, cy = y + (g * std::cos(th) - f * std::sin(th)) / 2;
  // Half the diagonal encloses the rectangle at any angle, so a 3 x 4 area needs 2.5. The sprite's
  // own bounding radius would not fit, as the area is chosen by the caller.
  if (!IsVisible(cx, cy, std::sqrt(f * f + g * g) / 2)) return;
  // Follows the culling, so a nine-slice sprite outside the view raises no error.
  if (RefuseNineSlice()) return;
  const uint32_t a = Colour(c1), b = Colour(c2), c = Colour(c3), d = Colour(c4);
  if (TPE* tpe = GetTPE(frame)) {
    if (!TPE_DrawGeneral(tpe, left, top, width, height, x, y, xscale, yscale, th, a, b, c, d, alpha)) Report("14");
  } else if (!Texture_DrawGeneral(FrameTexture(frame), left, top, width, height, x, y, xscale, yscale, th, a, b, c,
                                  d, alpha)) {
    Report("15");
  }
}

void CSprite::DrawPart(int32_t subimg, float left, float top, float width, float height, float x, float y,
                       float xscale, float yscale, uint32_t colour, float alpha) {
  int32_t frame;
  // (x, y) is used as given: the origin is not applied, and IsVisible is not asked.
  if (m_kind != SPRITE_BITMAP || !PickFrame(subimg, true, &frame)) return;
  if (RefuseNineSlice()) return;
  if (TPE* tpe = GetTPE(frame)) {
    if (!TPE_DrawPart(tpe, left, top, width, height, x, y, xscale, yscale, 0, Colour(colour), alpha)) Report("12");
  } else if (!Texture_DrawPart(FrameTexture(frame), left, top, width, height, x, y, xscale, yscale, 0,
                               Colour(colour), alpha)) {
    Report("13");
  }
}

// Only bitmap sprites have a frame array to draw through four corners.
void CSprite::DrawPos(int32_t subimg, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                      float y4, uint32_t colour, float alpha) {
  int32_t frame;
  if (m_kind != SPRITE_BITMAP || !PickFrame(subimg, true, &frame)) return;
  if (RefuseNineSlice()) return;
  // Four-corner drawing works from page entries only. A frame without one is skipped with no
  // message.
  TPE* tpe = GetTPE(frame);
  if (tpe && !TPE_DrawPos(tpe, x1, y1, x2, y2, x3, y3, x4, y4, Colour(colour), alpha)) Report("5");
}

void CSprite::DrawStretched(int32_t subimg, float x, float y, float width, float height, uint32_t colour,
                            float alpha) {
  int32_t frame;
  // Must precede the divisions below, which need a sprite size above 0.
  if (width <= 0 || height <= 0 || m_width <= 0 || m_height <= 0) return;
  if (!Drawable() || !PickFrame(subimg, true, &frame)) return;
  const float xs = width / float(m_width), ys = height / float(m_height);
  if (m_kind == SPRITE_VECTOR) return DrawVectorFrame(frame, 0, 0, x, y, xs, ys, 0, colour, alpha);
  // The zero origin makes (x, y) the top-left corner, and also tells DrawFrameExt to have a
  // nine-slice ignore its origin.
  if (!DrawFrameExt(frame, x, y, xs, ys, 0, colour, alpha, 0, 0)) Report(GetTPE(frame) ? "10" : "11");
}

void CSprite::DrawTiled(int32_t subimg, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                        float alpha) {
  int32_t frame;
  if (!Drawable() || !PickFrame(subimg, true, &frame)) return;
  if (m_kind == SPRITE_VECTOR)
    return DrawVectorTiled(frame, x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop, areaWidth, areaHeight,
                           colour, alpha);
  // Placed after the vector branch, so the refusal concerns only sprites tiled from page entries
  // or textures.
  if (RefuseNineSlice()) return;
  const float ox = float(m_xOrigin), oy = float(m_yOrigin);
  // The area bounds are handed only to the texture call; the page entry call takes none.
  if (TPE* tpe = GetTPE(frame)) {
    if (!TPE_DrawTiled(tpe, ox, oy, x, y, xscale, yscale, tileH, tileV, Colour(colour), alpha)) Report("16");
  } else if (!Texture_DrawTiled(FrameTexture(frame), ox, oy, x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop,
                                areaWidth, areaHeight, Colour(colour), alpha)) {
    Report("17");
  }
}

void Sprite_Install() {
  // Resolves a sprite index to the texture of its frame 0, preferring the page entry, with -1 for
  // an index that has no sprite.
  Texture_SetSpritePageLookup([](int sprite) {
    const CSprite* s = Sprite_Get(sprite);
    if (!s) return -1;
    if (const TPE* tpe = s->GetTPE(0)) return int(tpe->texture);
    return s->FrameTexture(0);
  });
  Sprite_InstallAsyncLoads();
  // Sprite fonts draw each glyph as its frame, by the sprite's origin.
  Font_SetSpriteFrameDraw([](int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale,
                             float angle, uint32_t colour, float alpha) {
    // The sprite is looked up again for each glyph, so a font whose sprite no longer exists draws
    // nothing instead of using a stale pointer.
    if (CSprite* s = Sprite_Get(sprite)) s->Draw(float(frame), x, y, xscale, yscale, angle, colour, alpha);
  });
}
