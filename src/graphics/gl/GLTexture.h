#pragma once
// The OpenGL device's record of a texture or render target: the GL objects it holds beside its
// texture and what the device knows of its contents. Private to the device's files.
#include <cstdint>

#include "graphics/texture/GpuTexture.h"

struct GLTexture : GpuTexture {
  unsigned depthStencil = 0;  // GL renderbuffer name; 0 without a depth buffer
  // Whether the renderbuffer has its storage: the device gives it storage when depth or stencil
  // is first tested, cleared or copied, so that a target drawn without either never has the
  // driver fill a depth buffer of its size.
  bool depthStored = false;
  // A multisampled target draws into these renderbuffers (colour, and depth when it has a
  // depth buffer); `texture` and `depthStencil` receive their resolve.
  unsigned msColour = 0, msDepthStencil = 0;
  int samples = 0;
  bool unresolved = false;
  // A small target that draws into a cell of the device's cell atlas (-1: none). Its texture
  // stays what is sampled and read: `cellAhead` while the cell holds newer pixels, `cellStale`
  // while the texture does.
  int cell = -1;
  bool cellAhead = false, cellStale = false;
  // GL framebuffers that draw into this texture alone, kept attached: without and with its
  // depth buffer (0 until first drawn into that way).
  unsigned fbo[2] = {};
  // What the device knows of the contents: every texel outside the `contentRects` rectangles of
  // `content` holds the colour of the last whole clear, `contentColour`; the depth buffer holds
  // one value everywhere (`depthKey`: what wrote it, a clear or a flat draw), the stencil buffer
  // `stencilValue`.
  static constexpr int kContentRects = 8;
  bool contentKnown = false;
  GpuRect content[kContentRects] = {};
  int contentRects = 0;
  float contentColour[4] = {};
  bool depthKnown = false, stencilKnown = false;
  // The depth buffer itself is behind: its known value was never written into it (a clear kept
  // back until a draw or read needs it).
  bool depthBehind = false;
  // Likewise a whole stencil clear (of `stencilValue`) made before the depth buffer was stored.
  bool stencilBehind = false;
  uint64_t depthKey = 0;
  float depthValue = 0;
  int stencilValue = 0;
};

// The device's own record of a texture it made.
inline GLTexture* GL_Own(GpuTexture* t) { return static_cast<GLTexture*>(t); }
inline const GLTexture* GL_Own(const GpuTexture* t) { return static_cast<const GLTexture*>(t); }
