// What the OpenGL device last told GL to hold, so that a call that changes nothing is not sent.
#include "graphics/gl/GLStateCache.h"

#include <algorithm>

#include "graphics/gl/GLCodes.h"

using gl_codes::BlendFactor;
using gl_codes::CompareToGL;
using gl_codes::StencilOpToGL;

void GLStateCache::ApplyOutputStateNow(const GpuDrawState& s) {
  outputSerial_ = s.serial;
  SetCap(kCapBlend, s.blendEnable);
  // The call below reads the factors back from the shadow, so it relies on Update having stored
  // them there. The flag tells BlendFactor which factors are for alpha.
  if (Update(shadow_.blendFunc, {static_cast<GLint>(BlendFactor(s.srcBlend, false)),
                                 static_cast<GLint>(BlendFactor(s.destBlend, false)),
                                 static_cast<GLint>(BlendFactor(s.srcBlendAlpha, true)),
                                 static_cast<GLint>(BlendFactor(s.destBlendAlpha, true))}))
    gl_.glBlendFuncSeparate(static_cast<GLenum>(shadow_.blendFunc[0]), static_cast<GLenum>(shadow_.blendFunc[1]),
                            static_cast<GLenum>(shadow_.blendFunc[2]), static_cast<GLenum>(shadow_.blendFunc[3]));
  SetColourMask(s.colourWriteMask & 15u);
  SetCap(kCapDepth, s.depthEnable);
  SetDepthMask(s.depthWrite);
  SetDepthFunc(CompareToGL(s.depthFunc));
  SetCap(kCapStencil, s.stencilEnable);
  // The read mask is cut to eight bits before it is compared, so 0xFFFFFFFF and 0xFF count as the
  // same state and send nothing.
  if (Update(shadow_.stencilFunc, {static_cast<GLint>(CompareToGL(s.stencilFunc)), s.stencilRef,
                                   static_cast<GLint>(s.stencilReadMask & 0xFFu)}))
    gl_.glStencilFunc(CompareToGL(s.stencilFunc), s.stencilRef, s.stencilReadMask & 0xFFu);
  if (Update(shadow_.stencilOp, {static_cast<GLint>(StencilOpToGL(s.stencilFail)),
                                 static_cast<GLint>(StencilOpToGL(s.stencilDepthFail)),
                                 static_cast<GLint>(StencilOpToGL(s.stencilPass))}))
    gl_.glStencilOp(StencilOpToGL(s.stencilFail), StencilOpToGL(s.stencilDepthFail), StencilOpToGL(s.stencilPass));
  SetStencilMask(s.stencilWriteMask);
  // Fill modes 1 and 2 both draw lines; any other value fills.
  SetPolygonMode(s.fillMode == 1 || s.fillMode == 2 ? GL_LINE : GL_FILL);
  // Front faces are clockwise (glFrontFace at start-up), so mode 1 culls clockwise ones.
  const bool cull = s.cullMode == 1 || s.cullMode == 2;
  SetCap(kCapCull, cull);
  // With culling off the face is neither sent nor noted, so the shadow still tells what GL holds
  // when culling comes back on.
  if (cull && Update(shadow_.cullFace, static_cast<GLint>(s.cullMode == 1 ? GL_FRONT : GL_BACK)))
    gl_.glCullFace(static_cast<GLenum>(shadow_.cullFace));
  for (int i = 0; i < 8; ++i) ApplySampler(i, s.samplers[i]);
}

void GLStateCache::ApplySampler(int stage, const GpuSamplerState& s) {
  const GLuint id = samplers_[stage];
  if (!id) return;
  // Bound before the comparison below: the stage's binding and the object's parameters are
  // separate state, and unchanged parameters do not mean that the object is still bound.
  BindSampler(stage, id);
  // The whole struct is compared byte for byte, so one changed field sends all the parameters
  // again. Until a stage is marked known, its shadow is not trusted and everything is sent.
  if (shadow_.samplerKnown[stage] && std::memcmp(&shadow_.sampler[stage], &s, sizeof s) == 0) return;
  shadow_.samplerKnown[stage] = true;
  shadow_.sampler[stage] = s;
  GLenum minFilter;
  GLenum magFilter = s.magFilter == 1 ? GL_LINEAR : GL_NEAREST;
  const bool aniso = s.mipFilter == 2;
  // Mip filter 2 asks for anisotropic filtering and overrides the other two: even with minFilter
  // and magFilter at 0, both become linear.
  if (aniso) {
    minFilter = GL_LINEAR_MIPMAP_LINEAR;
    magFilter = GL_LINEAR;
  } else if (s.minFilter == 1) {
    // Each choice here is a mipmapped filter, mip filter 0 taking the nearest level. GL therefore
    // treats a texture as incomplete unless its levels are defined as far as its maximum level.
    minFilter = s.mipFilter == 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
  } else {
    minFilter = s.mipFilter == 1 ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
  }
  gl_.glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
  gl_.glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
  gl_.glSamplerParameteri(id, GL_TEXTURE_WRAP_S, s.addressU ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  gl_.glSamplerParameteri(id, GL_TEXTURE_WRAP_T, s.addressV ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  gl_.glSamplerParameterf(id, GL_TEXTURE_MIN_LOD, s.minLod);
  gl_.glSamplerParameterf(id, GL_TEXTURE_MAX_LOD, s.maxLod);
  gl_.glSamplerParameterf(id, GL_TEXTURE_LOD_BIAS, s.mipBias);
  if (driver_.maxAniso > 0.0f) {
    // The request is held between 1 and the driver's limit: with a limit of 8, 16 gives 8 and 0
    // gives 1. Without anisotropic filtering 1 is still sent, as the sampler object would
    // otherwise keep the value of an earlier state.
    const float a = aniso ? std::clamp(static_cast<float>(s.maxAniso), 1.0f, driver_.maxAniso) : 1.0f;
    gl_.glSamplerParameterf(id, GL_TEXTURE_MAX_ANISOTROPY, a);
  }
}
