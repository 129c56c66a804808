/*
 * Turns the selected particles of a system into textured quads, two triangles each, in the 2D
 * vertex batch. Both public calls go through DrawParticleQuads, which resolves the sprite frame
 * and its texture page, works out the corner offsets once and then adds each particle's position
 * to them. Selection runs twice, first to count and then to write, so flags and categories must
 * not change in between.
 */
#include "physics/ParticleDraw.h"

#include <algorithm>
#include <cmath>

#include "drawing/sprites/CSprite.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/vertex/VertexBatch.h"
#include "physics/ParticleSystem.h"

namespace {

// At most this many particles' vertices are reserved at once by the plain drawing.
constexpr int32_t kParticleDrawChunk = 16380 / 6;

struct ParticleQuadStyle {
  bool ext = false;
  float xscale = 1, yscale = 1, angle = 0;
  uint32_t colour = 0;
};

bool Selected(uint32_t flags, int32_t own, uint32_t typeFlags, int32_t category) {
  return (flags == 0 || (flags & typeFlags) != 0) && (category == 0 || category == own);
}

void DrawParticleQuads(const CPhysicsParticleSystem& ps, float scale, uint32_t typeFlags, int32_t category,
                       CSprite& sprite, int32_t subimage, const ParticleQuadStyle& style) {
  const int32_t frames = sprite.m_frameCount;
  if (frames <= 0 || sprite.m_frames.empty()) return;
  // The remainder keeps the sign of `subimage`: with four frames -1 stays -1 and becomes 3 below,
  // and 5 gives 1.
  int32_t frame = subimage % frames;
  if (frame < 0) frame += frames;
  // The frame count and the list of frames are separate fields, so the index is checked against
  // the list too.
  if (size_t(frame) >= sprite.m_frames.size()) return;
  TPE* tpe = sprite.m_frames[size_t(frame)];
  if (!tpe) return;
  const TextureEntry* page = Texture_Get(tpe->texture, false, false, false, true);
  if (!page || !page->texture) return;
  // Written into the frame's own entry, so the width of 1 remains after this call.
  if (tpe->cropWidth == 0) tpe->cropWidth = 1;
  if (tpe->cropHeight == 0) tpe->cropHeight = 1;

  const int32_t n = ps.Count();
  const uint32_t* flags = ps.Flags();
  const int32_t* categories = ps.Categories();
  int32_t selected = 0;
  for (int32_t i = 0; i < n; ++i) selected += Selected(flags[i], categories[i], typeFlags, category);
  if (selected == 0) return;

  // The quad's corners about the particle: top-left, top-right, bottom-right, bottom-left.
  float left = float(tpe->cropX - sprite.m_xOrigin), top = float(tpe->cropY - sprite.m_yOrigin);
  float right = left + float(tpe->cropWidth), bottom = top + float(tpe->cropHeight);
  // Offsets are already relative to the origin, so scaling keeps that point on the particle. A
  // width of 4 with origin 2 spans -2 to 2, and -4 to 4 at scale 2.
  if (style.ext) left *= style.xscale, right *= style.xscale, top *= style.yscale, bottom *= style.yscale;
  float cx[4] = {left, right, right, left}, cy[4] = {top, top, bottom, bottom};
  if (style.ext && std::fabs(style.angle) >= 0.001f) {
    const float c = std::cos(style.angle), s = std::sin(style.angle);
    for (int k = 0; k < 4; ++k) {
      const float dx = cx[k], dy = cy[k];
      // A quarter turn takes the offset (1, 0) to (0, -1), which is upwards where y grows
      // downwards.
      cx[k] = dx * c + dy * s;
      cy[k] = -dx * s + dy * c;
    }
  }
  const float u0 = float(tpe->x) * page->texelWidth, u1 = float(tpe->x + tpe->width) * page->texelWidth;
  const float v0 = float(tpe->y) * page->texelHeight, v1 = float(tpe->y + tpe->height) * page->texelHeight;
  const float cu[4] = {u0, u1, u1, u0}, cv[4] = {v0, v0, v1, v1};
  // Two triangles that share the diagonal from top-left to bottom-right.
  constexpr int kCorner[6] = {0, 1, 2, 2, 3, 0};
  const float depth = Draw_GetDepth();
  const b2Vec2* pos = ps.Positions();
  const uint32_t* colours = ps.Colours();
  // Positions are in metres and `scale` is metres per room unit: at 0.5, 5 metres become 10 room
  // units. It must not be 0.
  const float inv = 1.0f / scale;

  int32_t i = 0;
  while (selected > 0) {
    // Plain drawing of 3000 particles reserves 2730 and then 270; the extended form reserves the
    // full number at once.
    const int32_t chunk = style.ext ? selected : std::min(selected, kParticleDrawChunk);
    auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, page->texture, kVertexTextured, chunk * 6));
    if (!v) return;
    selected -= chunk;
    // `i` carries on from the previous chunk and passes over unselected particles, while `done`
    // counts those written. The earlier count is what keeps `i` inside the arrays.
    for (int32_t done = 0; done < chunk; ++i) {
      if (!Selected(flags[i], categories[i], typeFlags, category)) continue;
      const float px = pos[i].x * inv, py = pos[i].y * inv;
      const uint32_t colour = style.ext ? style.colour : colours[i];
      for (int k : kCorner) *v++ = VertexTextured{cu[k], cv[k], colour, px + cx[k], py + cy[k], depth};
      ++done;
    }
  }
}

}  // namespace

void Particles_DrawSprites(const CPhysicsParticleSystem& particles, float scale, uint32_t typeFlags, int32_t category,
                           CSprite& sprite, int32_t subimage) {
  DrawParticleQuads(particles, scale, typeFlags, category, sprite, subimage, ParticleQuadStyle{});
}

void Particles_DrawSpritesExt(const CPhysicsParticleSystem& particles, float scale, uint32_t typeFlags, int32_t category,
                              CSprite& sprite, int32_t subimage, float xscale, float yscale, float angle,
                              int32_t colour, float alpha) {
  // The fraction is cut off, so an alpha of 0.5 gives 127; values outside 0 to 1 end at 0 or 255.
  const int32_t a = std::clamp(int32_t(alpha * 255.0f), 0, 255);
  // Alpha replaces the top byte of the colour: 0xFFFFFF with 127 becomes 0x7FFFFFFF.
  const uint32_t word = (uint32_t(colour) & 0xFFFFFFu) | uint32_t(a) << 24;
  DrawParticleQuads(particles, scale, typeFlags, category, sprite, subimage,
                    ParticleQuadStyle{true, xscale, yscale, angle, word});
}
