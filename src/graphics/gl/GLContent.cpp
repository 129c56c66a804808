#include "graphics/gl/GLContent.h"

#include <algorithm>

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
