// A background element: its sprite tiled or stretched over the visible rectangle, or, without
// a sprite, its blend colour over the whole target.
#include <cmath>

#include "drawing/nineslice/CNineSliceData.h"
#include "drawing/sprites/CSprite.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/shader/Shader.h"
#include "graphics/state/RenderState.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/vertex/VertexBatch.h"
#include "layers/Layers.h"
#include "layers/TileDraw.h"
#include "script/RuntimeError.h"

namespace {

uint32_t FillColour(uint32_t blend, float alpha) {
  const float a = alpha * 255.0f;
  const uint32_t byte = !(a > 0) ? 0u : a >= 256.0f ? 255u : uint32_t(a);
  return (blend & 0xFFFFFFu) | (byte << 24);
}

// Two triangles over clip space at z 1 under identity matrices; with a shader set they are
// textured over the white pixel so that its sampler has something to read.
void FillTarget(uint32_t colour) {
  Matrix saved[3];
  Matrix identity;
  Matrix_Identity(&identity);
  for (int kind : {kMatrixWorld, kMatrixView, kMatrixProjection}) {
    Graphics_GetMatrix(kind, &saved[kind]);
    Graphics_SetMatrix(kind, identity);
  }
  RenderStateManager& states = RenderStates();
  states.PushStates();
  states.SetRenderState(kRsCullMode, 0);
  states.SetRenderState(kRsFogEnable, 0);
  const float x[6] = {-1, 1, -1, -1, 1, 1}, y[6] = {1, 1, -1, -1, 1, -1};
  if (Shader_GetCurrent()) {
    if (auto* v = static_cast<VertexTextured*>(
            VertexBuilder_Alloc(kPrimTriangleList, Texture_GetWhite(), kVertexTextured, 6)))
      for (int k = 0; k < 6; ++k) v[k] = {(x[k] + 1) * 0.5f, (1 - y[k]) * 0.5f, colour, x[k], y[k], 1};
  } else if (auto* p = static_cast<VertexPlain*>(
                 VertexBuilder_Alloc(kPrimTriangleList, Texture_GetWhite(), kVertexPlain, 6))) {
    for (int k = 0; k < 6; ++k) p[k] = {x[k], y[k], 1, colour};
  }
  VertexBuilder_Flush();
  for (int kind : {kMatrixWorld, kMatrixView, kMatrixProjection}) Graphics_SetMatrix(kind, saved[kind]);
  states.PopStates(false);
}

}  // namespace

void Layer_DrawBackground(const TileClip& r, const CLayer& layer, const LayerBackgroundElement& e,
                          const int32_t* roomSize) {
  const LayerBackgroundData* b = e.m_pBackground;
  if (!b || !b->visible) return;
  CSprite* sprite = Sprite_Get(b->sprite);
  if (!sprite) {
    FillTarget(FillColour(b->blend, b->alpha));
    return;
  }
  float xs = b->xscale, ys = b->yscale;
  if (b->stretch && roomSize && sprite->m_width > 0 && sprite->m_height > 0) {
    xs = float(roomSize[0]) / float(sprite->m_width);
    ys = float(roomSize[1]) / float(sprite->m_height);
  }
  if (sprite->m_nineSlice && sprite->m_nineSlice->enabled)
    ReportRuntimeError("Background can't draw sprites that have nine-slice drawing enabled\n");
  // Drawn from its top-left corner and as a plain image (the report above stands for the
  // nine-slice refusal); both come back afterwards, also when drawing throws.
  struct Plain {
    CSprite* s;
    int32_t ox, oy;
    CNineSliceData* slices;
    explicit Plain(CSprite* sprite)
        : s(sprite), ox(sprite->m_xOrigin), oy(sprite->m_yOrigin), slices(sprite->m_nineSlice) {
      s->m_xOrigin = s->m_yOrigin = 0;
      s->m_nineSlice = nullptr;
    }
    ~Plain() {
      s->m_xOrigin = ox;
      s->m_yOrigin = oy;
      s->m_nineSlice = slices;
    }
    Plain(const Plain&) = delete;
    Plain& operator=(const Plain&) = delete;
  } plain(sprite);
  sprite->DrawTiled(int32_t(std::trunc(b->imageIndex)), layer.m_x, layer.m_y, xs, ys, b->htiled, b->vtiled, r.left,
                    r.top, r.right - r.left, r.bottom - r.top, b->blend, b->alpha);
}
