// A filter run over a layer: in single-layer mode the layer draws into a transparent
// temporary surface that the filter then composites (premultiplied) onto the target; in
// all-layers mode the filter reads what the target holds so far and replaces it.
#include <vector>

#include "graphics/GraphicsDevice.h"
#include "graphics/display/Display.h"
#include "graphics/shader/Effects.h"
#include "graphics/shader/Shader.h"
#include "graphics/state/RenderState.h"
#include "graphics/surface/Surface.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/vertex/VertexBatch.h"
#include "os/Timing.h"
#include "runtime/values/Conversions.h"
#include "runtime/values/RefArray.h"

// The hooks may be null, and each is tested before its call: without inDrawEvent drawing counts as
// allowed, without cameraOffset the offset is 0, and without spriteTexture sampler parameters are
// skipped.
const EffectsHooks& Effects_Hooks();

namespace {

// Indices into m_builtin, so the order must be the one in which that array is filled.
enum Builtin { kVTime, kPTime, kSurfaceDimensions, kSurfaceTexelSize, kCamOffset, kPreMultiplyAlpha };

bool InDrawEvent() { return !Effects_Hooks().inDrawEvent || Effects_Hooks().inDrawEvent(); }

// The bound target's size, the back buffer's without one.
void TargetSize(int32_t target, int* w, int* h) {
  // With neither a target nor a device, the sizes stay as the caller set them, which is why
  // callers start from 0.
  if (target >= 0) {
    *w = Surface_GetWidth(target);
    *h = Surface_GetHeight(target);
  } else if (IGraphicsDevice* d = Display_GetDevice()) {
    *w = d->BackBufferWidth();
    *h = d->BackBufferHeight();
  }
}

// A size of 256 gives 0.00390625; zero or less gives 0, so no infinity reaches the shader.
float Inverse(int size) { return size > 0 ? 1.0f / float(size) : 0.0f; }

// A negative index stands for a uniform the shader doesn't have. The setter takes an array of four
// but stores only the count given, here two floats.
void SetF(int uniform, float a, float b) {
  if (uniform < 0) return;
  const float v[4] = {a, b, 0, 0};
  Shader_SetUniformF(uniform, 2, v);
}

void SetF1(int uniform, float a) {
  if (uniform < 0) return;
  const float v[4] = {a, 0, 0, 0};
  Shader_SetUniformF(uniform, 1, v);
}

void SetIdentity() {
  Matrix id;
  Matrix_Identity(&id);
  Graphics_SetMatrix(kMatrixWorld, id);
  Graphics_SetMatrix(kMatrixView, id);
  Graphics_SetMatrix(kMatrixProjection, id);
}

// A quad covering clip space under identity matrices.
void DrawFullTarget(int32_t surface, int w, int h) {
  // The quad starts at the corner (-1, 1) and is scaled to span 2 in each direction: a width of
  // 640 gives 640 * 2 / 640 = 2, ending at x = 1, and the negative height scale runs down to y =
  // -1. The flush draws it at once, while the caller's shader, states and target still hold.
  Surface_DrawExt(surface, -1, 1, 2.0f / float(w), -2.0f / float(h), 0, 0xFFFFFF, 1);
  VertexBuilder_Flush();
}

}  // namespace

// A negative start time marks a filter that hasn't stepped yet. Later steps take the difference
// from the start instead of adding up frame times, so rounding doesn't build up.
void FilterHost::Step() {
  const int64_t now = Timing_GetTime();
  if (m_startTime < 0)
    m_startTime = now;
  else
    m_elapsed = now - m_startTime;
}

// Redirects the layer into a temporary surface in single-layer mode. An early return leaves
// m_tempSurface alone, and LayerEnd takes a negative value there as all-layers mode.
void FilterHost::LayerBegin() {
  if (!InDrawEvent()) return;
  const RValue* single = FindSlotByName(kEffectSingleLayerMember);
  if (!single || !RValueToBool(single)) return;
  int w = 0, h = 0;
  TargetSize(Surface_GetTarget(), &w, &h);
  if (w <= 0 || h <= 0) return;
  const int32_t surface = Effects_GetTempSurface(w, h);
  if (surface < 0) return;
  Graphics_GetMatrix(kMatrixWorld, &m_savedWorld);
  Graphics_GetMatrix(kMatrixView, &m_savedView);
  // Our surfaces keep the back buffer's row order, so the layer draws into the temporary
  // surface through the unchanged projection (no y flip).
  Graphics_GetMatrix(kMatrixProjection, &m_savedProjection);
  if (!Surface_PushTarget(0, surface)) {
    Effects_ReleaseTempSurface(surface);
    return;
  }
  // Set only once the target is on the stack: LayerEnd and AbandonLayer read a surface here as the
  // sign that there is a target and a set of states to pop.
  m_tempSurface = surface;
  Draw_ClearAlpha(0, 0);
  // The matrices were read before the target changed and are set again now, so the layer draws
  // with the ones it had.
  Graphics_SetMatrix(kMatrixWorld, m_savedWorld);
  Graphics_SetViewProjection(m_savedView, m_savedProjection);
  RenderStateManager& rs = RenderStates();
  rs.PushStates();
  // Only a layer with this one blend pair and no separate alpha is changed; any other blend stays
  // as the layer set it. Colours keep their factors and alpha gets its own, so that the surface's
  // alpha suits the compositing in LayerEnd.
  if (rs.GetRenderState(kRsSepAlphaEnable) == 0 && rs.GetRenderState(kRsSrcBlend) == 5 &&
      rs.GetRenderState(kRsDestBlend) == 6) {
    rs.SetRenderState(kRsSepAlphaEnable, 1);
    rs.SetRenderState(kRsSrcBlendAlpha, 8);
    rs.SetRenderState(kRsDestBlendAlpha, 2);
  }
}

// Undoes LayerBegin without running the filter. Resetting m_tempSurface makes a second call, or
// one without an open layer, do nothing.
void FilterHost::AbandonLayer() noexcept {
  if (m_tempSurface < 0) return;
  RenderStates().PopStates(true);
  Surface_PopTarget();
  Graphics_SetMatrix(kMatrixWorld, m_savedWorld);
  Graphics_SetViewProjection(m_savedView, m_savedProjection);
  Effects_ReleaseTempSurface(m_tempSurface);
  m_tempSurface = -1;
}

// Runs the filter over a quad that covers the target. In single-layer mode the layer's surface is
// blended onto the target; in all-layers mode the target is filtered into a copy, which is then
// drawn back. Shader, states, depth and matrices are put back at the end.
void FilterHost::LayerEnd() {
  if (!InDrawEvent()) return;
  RenderStateManager& rs = RenderStates();
  // The mode follows from what LayerBegin did, not from the member, whose value may have changed
  // while the layer was drawn.
  const bool single = m_tempSurface >= 0;
  const int32_t layerSurface = m_tempSurface;
  if (single) {
    m_tempSurface = -1;  // off the stacks from here on, whatever happens next
    // Back onto the layer's own target before reading its size.
    VertexBuilder_Flush();
    // The flush comes before this because batched quads still belong to the temporary surface and
    // the layer's states.
    rs.PopStates(true);
    Surface_PopTarget();
    Graphics_SetMatrix(kMatrixWorld, m_savedWorld);
    Graphics_SetViewProjection(m_savedView, m_savedProjection);
  }
  const int32_t target = Surface_GetTarget();
  // All-layers mode reads the target as a surface, so it can't run on the back buffer;
  // single-layer mode can, as it only draws there.
  if (target < 0 && !single) return;
  int w = 0, h = 0;
  TargetSize(target, &w, &h);
  const int32_t source = single ? layerSurface : target;
  int32_t copy = -1;
  if (!single) {
    // The filter can't sample the surface it is drawing into, so its result goes into a second one
    // first.
    copy = Effects_GetTempSurface(w, h);
    if (copy < 0) return;
  }
  Shader* remembered = Shader_GetPending();
  rs.PushStates();
  Matrix world, view, projection;
  Graphics_GetMatrix(kMatrixWorld, &world);
  Graphics_GetMatrix(kMatrixView, &view);
  Graphics_GetMatrix(kMatrixProjection, &projection);
  const float depth = Draw_GetDepth();
  float camX = 0, camY = 0;
  if (Effects_Hooks().cameraOffset) Effects_Hooks().cameraOffset(&camX, &camY);
  const bool pushed = !single && Surface_PushTarget(0, copy);
  Shader_SetPending(m_pShader);
  // The uniform setters write to the current shader, so the filter has to be applied before any of
  // them is called.
  Shader_Apply();
  rs.SetRenderState(kRsZTestEnable, 0);
  rs.SetRenderState(kRsZWriteEnable, 0);
  // Without blending, the filter's output replaces what is there, alpha included. Single-layer
  // mode turns it on again before drawing.
  rs.SetRenderState(kRsBlendEnable, 0);
  rs.SetRenderState(kRsColourWriteEnable, 0xF);
  rs.SetRenderState(kRsCullMode, 0);
  SetIdentity();
  // The elapsed time is in microseconds, so 2500000 gives 2.5. The division is done in double and
  // only the result is narrowed.
  const float seconds = float(double(m_elapsed) / 1000000.0);
  SetF1(m_builtin[kVTime], seconds);
  SetF1(m_builtin[kPTime], seconds);
  SetF(m_builtin[kSurfaceDimensions], float(w), float(h));
  SetF(m_builtin[kSurfaceTexelSize], Inverse(w), Inverse(h));
  SetF(m_builtin[kCamOffset], camX, camY);
  // The filter shaders divide the colour by alpha and multiply it back when this is set, since a
  // layer surface holds premultiplied colours. The target's colours are used as they are.
  SetF1(m_builtin[kPreMultiplyAlpha], single ? 1.0f : 0.0f);
  const size_t n = m_pInfo ? m_pInfo->params.size() : 0;
  for (size_t i = 0; i < n && i < m_paramHandle.size(); ++i) {
    const EffectParam& p = m_pInfo->params[i];
    // Values are read by name at every run, so a change to a member shows the next time. A
    // parameter without a value leaves its uniform as it was.
    const RValue* v = FindSlotByName(p.name.c_str());
    if (!v || RValue_GetKind(v) == VALUE_UNSET) continue;
    const bool integer = p.type == kEffectParamInt || p.type == kEffectParamBool;
    if (p.type == kEffectParamSampler) {
      int64_t texture = -1;
      int sw = 0, sh = 0;
      const int32_t sprite = RValueToInt32(v);
      if (!Effects_Hooks().spriteTexture || !Effects_Hooks().spriteTexture(sprite, &texture, &sw, &sh)) continue;
      DeviceTexture* t = nullptr;
      const int stage = m_paramHandle[i];
      if (stage < 0 || stage >= kSamplerStageCount) continue;
      // Quads batched so far must be drawn before the stage gets another texture.
      VertexBuilder_Flush();
      // A texture of -1 binds nothing; one that isn't found leaves the stage as it was.
      if (texture == -1 || Shader_LookupTexture(texture, &t)) Texture_SetStage(stage, t);
      SetF(m_paramDimensions[i], float(sw), float(sh));
      SetF(m_paramTexelSize[i], Inverse(sw), Inverse(sh));
      const uint32_t address = p.repeat ? 0 : 1, filter = p.filter ? 1 : 0;
      rs.SetSamplerState(stage, kSsAddressU, address);
      rs.SetSamplerState(stage, kSsAddressV, address);
      rs.SetSamplerState(stage, kSsMinFilter, filter);
      rs.SetSamplerState(stage, kSsMagFilter, filter);
      continue;
    }
    // A negative handle means that the shader has no uniform for this parameter.
    if (m_paramHandle[i] < 0) continue;
    if (RValue_GetKind(v) == VALUE_ARRAY) {
      const RefArray* a = v->m_pArray;
      const int32_t length = a ? a->m_length : 0;
      if (length <= 0) continue;
      if (integer) {
        // Elements are converted by the declared type, whatever kind each one holds. An array
        // larger than the uniform raises a runtime error in the setter and is not stored.
        std::vector<int32_t> values(static_cast<size_t>(length));
        for (int32_t k = 0; k < length; ++k) values[size_t(k)] = RValueToInt32(a->At(k));
        Shader_SetUniformIArray(m_paramHandle[i], length, values.data());
      } else {
        std::vector<float> values(static_cast<size_t>(length));
        for (int32_t k = 0; k < length; ++k) values[size_t(k)] = float(RValueToReal(a->At(k)));
        Shader_SetUniformFArray(m_paramHandle[i], length, values.data());
      }
    } else if (integer) {
      const int32_t one[4] = {RValueToInt32(v), 0, 0, 0};
      Shader_SetUniformI(m_paramHandle[i], 1, one);
    } else {
      SetF1(m_paramHandle[i], float(RValueToReal(v)));
    }
  }
  if (single) {
    // The filter's output is premultiplied, so it needs other blend factors than the layer's own
    // drawing.
    rs.SetRenderState(kRsBlendEnable, 1);
    rs.SetRenderState(kRsSepAlphaEnable, 0);
    rs.SetRenderState(kRsSrcBlend, 2);
    rs.SetRenderState(kRsDestBlend, 6);
  }
  Draw_SetDepth(0);
  DrawFullTarget(source, w, h);
  if (single) {
    Effects_ReleaseTempSurface(layerSurface);
  } else {
    if (pushed) Surface_PopTarget();
    // The target has changed, so the matrices are set again, and the shader is cleared so that the
    // copy goes over unfiltered. Blending is still off, so it replaces the target's content.
    SetIdentity();
    Shader_SetPending(nullptr);
    Shader_Apply();
    DrawFullTarget(copy, w, h);
    Effects_ReleaseTempSurface(copy);
  }
  // DrawFullTarget has flushed, so nothing still batched can be drawn with the states and shader
  // restored here.
  rs.PopStates(true);
  Shader_SetPending(remembered);
  Shader_Apply();
  Draw_SetDepth(depth);
  Graphics_SetMatrix(kMatrixWorld, world);
  Graphics_SetViewProjection(view, projection);
}
