// What the OpenGL device knows of its targets' contents, and what a draw or clear need not
// send because of it.
//
// Sections, in order:
//   rectangles                          the content rectangles and their arithmetic
//   what the targets hold               where a draw lands, what a clear or draw need not send
#include "graphics/gl/GLContent.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "graphics/gl/GLCodes.h"
#include "graphics/gl/GLDevice.h"
#include "graphics/gl/GLStateCache.h"
#include "graphics/gl/GLTargets.h"
#include "graphics/shader/Shader.h"

// ---------------------------------------------------------------- rectangles

GpuRect GLContent_Intersect(const GpuRect& a, const GpuRect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}
GpuRect GLContent_Union(const GpuRect& a, const GpuRect& b) {
  if (a.width <= 0 || a.height <= 0) return b;
  if (b.width <= 0 || b.height <= 0) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.x + a.width, b.x + b.width) - x0, std::max(a.y + a.height, b.y + b.height) - y0};
}

int64_t GLContent_Area(const GpuRect& r) { return int64_t(std::max(r.width, 0)) * std::max(r.height, 0); }

void GLContent_Add(GLTexture* t, GpuRect r) {
  if (r.width <= 0 || r.height <= 0) return;
  constexpr int kNear = 8;
  for (int i = 0; i < t->contentRects;) {
    const GpuRect& c = t->content[i];
    if (GLContent_Area(GLContent_Intersect({c.x - kNear, c.y - kNear, c.width + 2 * kNear, c.height + 2 * kNear}, r)) > 0) {
      r = GLContent_Union(r, c);
      t->content[i] = t->content[--t->contentRects];
      i = 0;
    } else {
      ++i;
    }
  }
  if (t->contentRects == GLTexture::kContentRects) {
    int best = 0;
    for (int i = 1; i < t->contentRects; ++i)
      if (GLContent_Area(GLContent_Union(r, t->content[i])) - GLContent_Area(t->content[i]) < GLContent_Area(GLContent_Union(r, t->content[best])) - GLContent_Area(t->content[best]))
        best = i;
    r = GLContent_Union(r, t->content[best]);
    t->content[best] = t->content[--t->contentRects];
    GLContent_Add(t, r);
    return;
  }
  t->content[t->contentRects++] = r;
}

// ---------------------------------------------------------------- what the targets hold

namespace {

using gl_codes::BlendFactor;

GpuRect Whole(const GLTexture* t) { return {0, 0, t->width, t->height}; }

uint64_t ClearKey(float depth) {
  return Shader_Hash(Shader_Hash(kShaderHashStart, "clear", 5), &depth, sizeof depth) | 1u;
}

// Whether a flat draw's depth test passes on a depth buffer holding one known value.
bool PassesEverywhere(const GLPlaced& placed, const GpuDrawState& state, const GLTexture* d) {
  if (!placed.flatKey || !d->depthKnown) return false;
  const float z = placed.flatZ, v = d->depthValue;
  const int f = state.depthFunc;
  return f == 8 || ((f == 2 || f == 4) && z < v - 1e-5f) || ((f == 5 || f == 7) && z > v + 1e-5f);
}

}  // namespace

// What a vertex stage's depth is computed by: the one plain placing statement when it is the
// stage's (so that programs differing only in their uniforms agree), else the whole text.
uint64_t GLContent_PlacingHash(const std::string& vs) {
  std::string code;
  for (char c : vs)
    if (!std::isspace(static_cast<unsigned char>(c))) code += c;
  static const std::string kPlain = "gl_Position=kf_Matrices[4]*vec4(in_Position,1.0);";
  const size_t at = code.find(kPlain);
  const bool plain = Shader_VertexStagePlacesAsGiven(vs.c_str()) && at != std::string::npos &&
                     code.find("gl_Position", at + 1) == std::string::npos;
  return plain ? Shader_Hash(kShaderHashStart, kPlain.data(), kPlain.size())
               : Shader_Hash(kShaderHashStart, vs.data(), vs.size());
}

bool GLContent_MayDiscard(const std::string& fs) {
  return fs.find("discard") != std::string::npos || fs.find("gl_FragDepth") != std::string::npos;
}
bool GLContent_ReadsFragCoord(const std::string& fs) {
  return fs.find("gl_FragCoord") != std::string::npos;
}

GLPlaced GLKnownContent::Place(int topology, const GpuVertexElement* elements, int elementCount, int stride,
                               const void* vertices, int count, GpuBuiltinShader shader, const GpuDrawState& state) const {
  const GpuRect& view = targets_.Viewport();
  GLPlaced out;
  GLTexture* targets[4];
  int n = 0;
  targets_.Written(targets, &n);
  const float* m = state.worldViewProjection;
  const bool affine = m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1;
  bool flat = affine && m[2] == 0 && m[6] == 0;
  bool wanted = drawing_.output.reachStage >= 0 || drawing_.output.noAlpha;
  for (int i = 0; i < n; ++i) wanted = wanted || targets[i]->contentKnown;
  const GLTexture* depth = targets_.DepthTarget();
  wanted = wanted || (flat && depth && depth->depthKnown && state.depthEnable && state.depthWrite);
  wanted = wanted || (flat && depth && depth->depthBehind && state.depthEnable);
  const GLProgramNote* note = drawing_.Note();
  if (!wanted || count > kPlacedMost || (drawing_.user && (!note || !note->placesAsGiven)) || view.width < 1 ||
      view.height < 1)
    return out;
  const GpuVertexElement *position = nullptr, *uv = nullptr;
  for (int i = 0; i < elementCount; ++i) {
    const GpuVertexElement& e = elements[i];
    if (e.usage == 1 && e.semanticIndex == 0 && (e.type == 2 || e.type == 3) && !position) position = &e;
    if (e.usage == 4 && e.semanticIndex == 0 && e.type == 2 && !uv) uv = &e;
  }
  if (!position || int(position->offset) + 4 * position->type > stride) return out;
  if (uv && int(uv->offset) + 8 > stride) uv = nullptr;
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  uint32_t zBits = 0;
  std::vector<double>& sx = placedScratch_;
  sx.assign(size_t(count) * 4, 0.0);
  for (int i = 0; i < count; ++i) {
    float p[3] = {0, 0, 0}, t[2] = {0, 0};
    std::memcpy(p, bytes + size_t(i) * size_t(stride) + position->offset, size_t(position->type) * 4);
    if (uv) std::memcpy(t, bytes + size_t(i) * size_t(stride) + uv->offset, sizeof t);
    double clip[4];
    for (int j = 0; j < 4; ++j) clip[j] = double(p[0]) * m[j] + double(p[1]) * m[4 + j] + double(p[2]) * m[8 + j] + m[12 + j];
    if (!(clip[3] > 1e-6) || !std::isfinite(clip[0]) || !std::isfinite(clip[1])) return out;
    const double x = view.x + (clip[0] / clip[3] + 1) * 0.5 * view.width;
    const double y = view.y + (1 - clip[1] / clip[3]) * 0.5 * view.height;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    uint32_t bits;
    std::memcpy(&bits, &p[2], sizeof bits);
    if (i == 0) zBits = bits;
    flat = flat && bits == zBits;
    sx[size_t(i) * 4] = x, sx[size_t(i) * 4 + 1] = y, sx[size_t(i) * 4 + 2] = t[0], sx[size_t(i) * 4 + 3] = t[1];
  }
  const GpuRect reach = {int(std::floor(std::max(x0, -1e6))) - 2, int(std::floor(std::max(y0, -1e6))) - 2,
                         int(std::ceil(std::min(x1, 1e6) - std::max(x0, -1e6))) + 5,
                         int(std::ceil(std::min(y1, 1e6) - std::max(y0, -1e6))) + 5};
  out.screen = GLContent_Intersect(reach, view);
  if (flat) {
    float z;
    std::memcpy(&z, &zBits, sizeof z);
    out.flatZ = z * m[10] + m[14];
    const uint64_t base = note ? note->vertexHash : 0x100u + unsigned(shader);
    uint64_t key = Shader_Hash(kShaderHashStart, &base, sizeof base);
    key = Shader_Hash(Shader_Hash(Shader_Hash(key, &zBits, 4), &m[10], 4), &m[14], 4);
    if (out.flatZ >= 0 && out.flatZ <= 1) out.flatKey = key | 1u;
  }
  if (!affine) return out;
  // Two triangles over the corners of a rectangle, split along one diagonal.
  const bool list = topology == kGpuTriangleList && count == 6, strip = topology == kGpuTriangleStrip && count == 4;
  if (list || strip) {
    int corner[6];
    bool corners = true;
    for (int i = 0; i < count && corners; ++i) {
      const double x = sx[size_t(i) * 4], y = sx[size_t(i) * 4 + 1];
      corners = (x == x0 || x == x1) && (y == y0 || y == y1);
      corner[i] = (x == x1 ? 1 : 0) + (y == y1 ? 2 : 0);
    }
    const auto missing = [&](const int* c) {
      if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) return -1;
      return 6 - c[0] - c[1] - c[2];
    };
    int a = -1, b = -1;
    if (corners && list) a = missing(corner), b = missing(corner + 3);
    if (corners && strip) a = corner[0], b = corner[3];
    const bool split = a >= 0 && b >= 0 && (a ^ b) == 3 && (!strip || missing(corner) >= 0);
    // The depth buffer's every pixel: the colour targets of its size (pixels beyond a smaller
    // one's are never drawn).
    const GLTexture* whole = depth;
    for (int i = 0; i < n && whole; ++i)
      if (targets[i]->width != whole->width || targets[i]->height != whole->height) whole = nullptr;
    out.coversTarget = split && whole && view.x == 0 && view.y == 0 && view.width == whole->width &&
                       view.height == whole->height && x0 <= 0 && y0 <= 0 && x1 >= whole->width &&
                       y1 >= whole->height;
  }
  if (!uv) return out;
  out.uvInside = true;
  for (size_t i = 0; i < size_t(count) && out.uvInside; ++i)
    out.uvInside = sx[i * 4 + 2] >= 0 && sx[i * 4 + 2] <= 1 && sx[i * 4 + 3] >= 0 && sx[i * 4 + 3] <= 1;
  // Texture coordinates that follow the screen axis by axis, fitted through the extremes.
  const auto fit = [&](int axis, double* slope, double* at) {
    size_t lo = 0, hi = 0;
    for (size_t i = 0; i < size_t(count); ++i) {
      if (sx[i * 4 + axis] < sx[lo * 4 + axis]) lo = i;
      if (sx[i * 4 + axis] > sx[hi * 4 + axis]) hi = i;
    }
    const double span = sx[hi * 4 + axis] - sx[lo * 4 + axis];
    if (!(span > 0.5)) return;
    const double k = (sx[hi * 4 + axis + 2] - sx[lo * 4 + axis + 2]) / span, c = sx[lo * 4 + axis + 2] - k * sx[lo * 4 + axis];
    for (size_t i = 0; i < size_t(count); ++i)
      if (!(std::fabs(sx[i * 4 + axis + 2] - (k * sx[i * 4 + axis] + c)) <= 1e-5)) return;
    if (k != 0 && std::isfinite(k) && std::isfinite(c)) *slope = k, *at = c;
  };
  fit(0, &out.ua, &out.ub);
  fit(1, &out.va, &out.vb);
  return out;
}



bool GLKnownContent::BlendsNothing(const GLPlaced& placed, const GpuDrawState& state, bool alphaOnly) const {
  const auto keeps = [](int factor) { return factor == 2 || factor == 4 || factor == 6; };
  const bool source = !alphaOnly || state.srcBlend == 1 || state.srcBlend == 5 || state.srcBlend == 11;
  if (!state.blendEnable || !source || !keeps(state.destBlend) || (alphaOnly && state.destBlend == 4) ||
      !keeps(state.destBlendAlpha) || state.stencilEnable)
    return false;
  if (!state.depthEnable || !state.depthWrite) return true;
  const GLTexture* d = targets_.DepthTarget();
  return !d || (d->depthKnown && placed.flatKey && placed.flatKey == d->depthKey);
}

bool GLKnownContent::ScissorToContent(const GLPlaced& placed, const GpuDrawState& state) {
  const GpuRect& view = targets_.Viewport();
  scissors_.clear();
  if (!GLDevice_Switches().scissoringToContent || !drawing_.user) return false;
  if (drawing_.output.noAlpha && placed.uvInside && BlendsNothing(placed, state, true)) return true;
  const int stage = drawing_.output.reachStage;
  if (stage < 0 || placed.ua == 0 || placed.va == 0) return false;
  const GLTexture* t = drawing_.stages[stage];
  GLTexture* targets[4];
  int n = 0;
  targets_.Written(targets, &n);
  const float* k = t ? t->contentColour : nullptr;
  if (!t || !t->contentKnown || k[0] != 0 || k[1] != 0 || k[2] != 0 || k[3] != 0 || t->levels != 1 || t->samples ||
      n != 1 || targets[0] == t || targets_.DepthOwner() == t || !BlendsNothing(placed, state, false))
    return false;
  const GpuSamplerState& sampler = state.samplers[stage];
  if (sampler.mipFilter == 2) return false;
  // Texel k is sampled only from coordinates within a texel of it, and wraps round the edge.
  const auto span = [](int from, int size, int texels, float reach, bool wraps, double slope, double at, int lo,
                       int length, int* outFrom, int* outSize) {
    if (wraps && (from <= 1 || from + size >= texels - 1)) {
      *outFrom = lo, *outSize = length;
      return;
    }
    const double u0 = (from - 1.0) / texels - reach, u1 = (from + size + 1.0) / texels + reach;
    double s0 = (u0 - at) / slope, s1 = (u1 - at) / slope;
    if (s0 > s1) std::swap(s0, s1);
    s0 = std::max(std::floor(s0) - 2, double(lo));
    s1 = std::min(std::ceil(s1) + 2, double(lo + length));
    *outFrom = int(s0);
    *outSize = std::max(0, int(s1) - int(s0));
  };
  for (int i = 0; i < t->contentRects; ++i) {
    const GpuRect& c = t->content[i];
    GpuRect r;
    span(c.x, c.width, t->width, drawing_.output.du, sampler.addressU == 0, placed.ua, placed.ub, view.x,
         view.width, &r.x, &r.width);
    span(c.y, c.height, t->height, drawing_.output.dv, sampler.addressV == 0, placed.va, placed.vb, view.y,
         view.height, &r.y, &r.height);
    r = GLContent_Intersect(r, view);
    if (GLContent_Area(r) > 0) scissors_.push_back(r);
  }
  // Overlapping scissors become one, so that no pixel is drawn twice.
  for (size_t i = 0; i < scissors_.size();) {
    size_t j = i + 1;
    while (j < scissors_.size() && GLContent_Area(GLContent_Intersect(scissors_[i], scissors_[j])) == 0) ++j;
    if (j < scissors_.size()) {
      scissors_[i] = GLContent_Union(scissors_[i], scissors_[j]);
      scissors_.erase(scissors_.begin() + std::ptrdiff_t(j));
      i = 0;
    } else {
      ++i;
    }
  }
  // The whole view: drawn as it comes.
  return !(scissors_.size() == 1 && GLStateCache::SameRect(scissors_[0], view));
}



GLbitfield GLKnownContent::ClearNeeded(GLbitfield mask, const float rgba[4], float depth, int stencil, const GpuRect* area) const {
  GLTexture* targets[4];
  int n = 0;
  targets_.Written(targets, &n);
  GLTexture* d = targets_.DepthTarget();
  if (!GLDevice_Switches().scissoringToContent || area) return mask;
  bool colourHeld = rgba != nullptr;
  for (int i = 0; i < n; ++i)
    colourHeld = colourHeld && targets[i]->contentKnown && targets[i]->contentRects == 0 &&
                 std::memcmp(rgba, targets[i]->contentColour, sizeof targets[i]->contentColour) == 0;
  if (colourHeld) mask &= ~GLbitfield(GL_COLOR_BUFFER_BIT);
  if (d && d->depthKnown && d->depthKey == ClearKey(depth)) mask &= ~GLbitfield(GL_DEPTH_BUFFER_BIT);
  if (d && d->stencilKnown && d->stencilValue == stencil) mask &= ~GLbitfield(GL_STENCIL_BUFFER_BIT);
  return mask;
}

bool GLKnownContent::KeepsDepthClearBack(GLbitfield mask, const GpuRect* area) const {
  const GLTexture* d = targets_.DepthTarget();
  return GLDevice_Switches().scissoringToContent && !area && (mask & GL_DEPTH_BUFFER_BIT) && d && d->cell < 0 && !d->msDepthStencil;
}


bool GLKnownContent::DepthTestBehind(const GpuDrawState& state, const GLPlaced& placed, bool scissored) {
  GLTexture* d = targets_.DepthTarget();
  if (!state.depthEnable || !d || !d->depthBehind) return false;
  if (PassesEverywhere(placed, state, d)) {
    if (!state.depthWrite) {
      glState_.SetCap(kCapDepth, false);
      return true;
    }
    if (placed.coversTarget && !scissored && EveryFragment(state)) {
      d->depthBehind = false;
      glState_.SetDepthFunc(GL_ALWAYS);
      return true;
    }
  }
  targets_.CatchUpDepth(d);
  return false;
}

bool GLKnownContent::BlendOffWhenOpaque(const GpuDrawState& state) {
  const GLProgramNote* note = drawing_.Note();
  if (!GLDevice_Switches().opaqueUnblended || !state.blendEnable || !note || !note->opaque) return false;
  const auto one = [](int code, bool alpha) {
    const GLenum f = BlendFactor(code, alpha);
    return f == GL_ONE || f == GL_SRC_ALPHA;
  };
  const auto zero = [](int code, bool alpha) {
    const GLenum f = BlendFactor(code, alpha);
    return f == GL_ZERO || f == GL_ONE_MINUS_SRC_ALPHA;
  };
  if (!one(state.srcBlend, false) || !zero(state.destBlend, false) || !one(state.srcBlendAlpha, true) ||
      !zero(state.destBlendAlpha, true))
    return false;
  GLTexture* targets[4];
  int n = 0;
  targets_.Written(targets, &n);
  for (int i = 0; i < n; ++i)
    if (targets[i]->format != kGpuFormatRGBA8) return false;
  glState_.SetCap(kCapBlend, false);
  return true;
}

bool GLKnownContent::EveryFragment(const GpuDrawState& state) const {
  const GLProgramNote* note = drawing_.Note();
  // The alpha test is the built-in pairs' own; a user program discards only where its text does.
  return (drawing_.user ? note && !note->mayDiscard : !state.alphaTestEnable) && !state.stencilEnable &&
         state.cullMode != 1 && state.cullMode != 2 && state.fillMode != 1 && state.fillMode != 2;
}


const GLTexture* GLKnownContent::HoldsColourOutsideContent(const float rgba[4]) const {
  GLTexture* targets[4];
  int n = 0;
  targets_.Written(targets, &n);
  if (!GLDevice_Switches().scissoringToContent || !rgba || n != 1) return nullptr;
  const GLTexture* t = targets[0];
  if (!t->contentKnown || t->contentRects == 0 || t->msColour ||
      std::memcmp(rgba, t->contentColour, sizeof t->contentColour) != 0)
    return nullptr;
  int64_t covered = 0;
  for (int i = 0; i < t->contentRects; ++i) covered += GLContent_Area(t->content[i]);
  return covered * 4 < GLContent_Area(Whole(t)) * 3 ? t : nullptr;
}

void GLKnownContent::NoteClear(GLbitfield mask, const float rgba[4], float depth, int stencil, const GpuRect* area) {
  GLTexture* targets[4];
  int n = 0;
  targets_.Written(targets, &n);
  for (int i = 0; i < n && (mask & GL_COLOR_BUFFER_BIT); ++i) {
    GLTexture* t = targets[i];
    const GpuRect inside = area ? GLContent_Intersect(*area, Whole(t)) : Whole(t);
    if (GLStateCache::SameRect(inside, Whole(t))) {
      t->contentKnown = rgba != nullptr;
      if (rgba) std::memcpy(t->contentColour, rgba, sizeof t->contentColour);
      t->contentRects = 0;
    } else if (!rgba || std::memcmp(rgba, t->contentColour, sizeof t->contentColour) != 0) {
      GLContent_Add(t, inside);
    }
  }
  GLTexture* d = targets_.DepthTarget();
  const bool whole = d && (!area || GLStateCache::SameRect(GLContent_Intersect(*area, Whole(d)), Whole(d)));
  if (d && (mask & GL_STENCIL_BUFFER_BIT)) {
    d->stencilKnown = whole || (d->stencilKnown && d->stencilValue == stencil);
    d->stencilValue = stencil;
  }
  if (!d || !(mask & GL_DEPTH_BUFFER_BIT)) return;
  const uint64_t key = ClearKey(depth);
  if (whole) {
    d->depthKnown = true;
    d->depthKey = key;
    d->depthValue = depth;
  } else {
    d->depthKnown = d->depthKnown && d->depthKey == key;
  }
}

void GLKnownContent::NoteDrawn(const GpuRect* bounds, int count, const GpuDrawState* state, const GLPlaced& placed) {
  GLTexture* targets[4];
  int n = 0;
  targets_.Written(targets, &n);
  for (int i = 0; i < n && (!state || (state->colourWriteMask & 15u)); ++i)
    for (int b = 0; b < (bounds ? count : 1) && targets[i]->contentKnown; ++b)
      GLContent_Add(targets[i], bounds ? GLContent_Intersect(bounds[b], Whole(targets[i])) : Whole(targets[i]));
  GLTexture* d = targets_.DepthTarget();
  if (d && state && state->stencilEnable) d->stencilKnown = false;
  if (!state || !state->depthEnable || !state->depthWrite || !d || !d->depthKnown) return;
  if (placed.flatKey && placed.flatKey == d->depthKey) return;  // it writes the depth there
  if (placed.coversTarget && EveryFragment(*state) && PassesEverywhere(placed, *state, d)) {
    d->depthKey = placed.flatKey;
    d->depthValue = placed.flatZ;
  } else {
    d->depthKnown = false;
  }
}
