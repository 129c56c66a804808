// Vector sprite frames into the vertex batch: display items by depth, clip items through the
// stencil buffer, fills and lines with an optional anti-alias fringe.
#include <algorithm>
#include <cmath>
#include <vector>

#include "datafile/Format.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "drawing/vectorsprite/VectorSprite.h"
#include "graphics/Graphics.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/shader/Shader.h"
#include "graphics/state/RenderState.h"
#include "graphics/texture/TextureDraw.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/vertex/VertexBatch.h"
#include "script/ScriptCall.h"

namespace {

namespace V = DataFile::Vect;

// Pixels per stored unit: 20 units make one pixel, so a vertex stored at 320 lies 16 pixels from
// the shape's zero point at scale 1.
constexpr float kUnit = 0.05f;
// One slot for each value a 16-bit index can take, so an index read from a mesh cannot reach past
// the scratch tables.
constexpr size_t kScratch = 65536;
// Upper limit on the vertices of one allocation. Dividing it by 6 or 3 keeps quads and triangles
// whole: at most 2730 quads (16380 vertices) or 5461 triangles (16383 vertices).
constexpr int kMaxBatch = 16384;
// Stencil and write values in device numbering.
constexpr uint32_t kCmpAlways = 8, kCmpEqual = 3;
constexpr uint32_t kOpKeep = 1, kOpIncr = 7, kOpDecr = 8;

// Shared scratch tables: shapes are drawn one at a time on the main thread.
VectorPoint g_pos[kScratch], g_aaPos[kScratch];
VectorPoint g_uv[kScratch], g_aaUV[kScratch];

// Row-vector transform of a point at z 0: the translation sits in m[12] and m[13], and the z and w
// results are dropped.
VectorPoint Apply(const Matrix& m, float x, float y) {
  return {x * m.m[0] + y * m.m[4] + m.m[12], x * m.m[1] + y * m.m[5] + m.m[13]};
}

// Rounds toward minus infinity, where plain division would round toward zero: -1 gives -1, -256
// gives -1 and -257 gives -2. This matters when a colour multiplier is negative.
int32_t FloorDiv256(int32_t v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }
uint32_t Clamp8(int32_t v) { return uint32_t(std::clamp(v, 0, 255)); }

// Scales each channel by the draw colour, then by the item's multiplier, then adds the offset.
// Both products are divided by 256, so full white under a 255 draw colour and a multiplier of 256
// comes out as 254, not 255.
uint32_t SolidColour(uint32_t c, const uint32_t draw[4], const int32_t mul[4], const int32_t add[4]) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const int32_t ci = int32_t((c >> (8 * i)) & 0xFF);
    // The clamp comes last, after the addition, so an intermediate value may leave 0-255 but the
    // stored byte cannot spill into the next channel.
    out |= Clamp8(FloorDiv256(FloorDiv256(ci * int32_t(draw[i])) * mul[i]) + add[i]) << (8 * i);
  }
  return out;
}

// The vertex colour that tints a texture. The fill's own colour comes from the texels, so there is
// one division fewer than for solids: 256 * 255 / 256 stays 255.
uint32_t TexturedColour(const uint32_t draw[4], const int32_t mul[4], const int32_t add[4]) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) out |= Clamp8(FloorDiv256(mul[i] * int32_t(draw[i])) + add[i]) << (8 * i);
  return out;
}

// One fill or line part of a mesh, ready to be written.
struct Part {
  // The pointers borrow the mesh's tables, so a Part must not outlive the mesh it was built from.
  const std::vector<VectorPoint>* points;
  size_t count;  // points used
  const std::vector<uint16_t>* triangles;
  const std::vector<uint16_t>* edges;
  const std::vector<VectorPoint>* offsets;
};

// How texture coordinates come from shape-space positions.
struct UVMap {
  // Selects the vertex format as well as the coordinates: when false, Emit writes plain vertices
  // and ignores every other member.
  bool textured = false;
  DeviceTexture* texture = nullptr;
  bool constant = false;  // every vertex at (cu, cv)
  float cu = 0, cv = 0;
  Matrix m{};  // shape space to texture space (row vectors)
  // Applied after the matrix, to squeeze coordinates into an entry's rectangle on a shared page.
  // The defaults leave them unchanged.
  float su = 1, sv = 1, ou = 0, ov = 0;  // then u * su + ou, v * sv + ov
  VectorPoint At(float x, float y) const {
    if (constant) return {cu, cv};
    const VectorPoint p = Apply(m, x, y);
    return {p.x * su + ou, p.y * sv + ov};
  }
};

struct PageEntry {
  DeviceTexture* texture;
  // In texels of the page, like the page size below; callers divide one by the other to get
  // texture coordinates.
  float x, y, w, h;  // entry rectangle
  float tw, th;      // page size
};

// Finds the page rectangle of one of the sprite's frames. On false, *out is left untouched, so
// callers must not read it.
bool EntryOf(const CSprite& s, int32_t index, PageEntry* out) {
  if (index < 0 || size_t(index) >= s.m_frames.size() || !s.m_frames[size_t(index)]) return false;
  const TPE* t = s.m_frames[size_t(index)];
  const TextureEntry* e = Texture_Get(t->texture, false, false, false, true);
  // Rejecting empty pages here lets callers divide by tw and th without a check of their own.
  if (!e || !e->texture || e->width <= 0 || e->height <= 0) return false;
  *out = {e->texture, float(t->x), float(t->y), float(t->width), float(t->height), float(e->width), float(e->height)};
  return true;
}

// Writes the fringe quads, then the triangles; returns the triangles written.
int32_t Emit(const Part& part, const Matrix& combined, float aaWidth, bool antiAlias, const UVMap& uv,
             uint32_t fill, uint32_t fringe, bool aaOk) {
  // Precondition: part.count is at most kScratch. DrawVectorShape refuses larger fills and cuts
  // the count for lines before calling.
  const float z = Draw_GetDepth();
  const std::vector<VectorPoint>& pts = *part.points;
  // Each point is transformed once and then shared by all the edges and triangles that index it.
  // Texture coordinates are taken from the shape-space point, not from the transformed one.
  for (size_t k = 0; k < part.count; ++k) {
    g_pos[k] = Apply(combined, pts[k].x, pts[k].y);
    if (uv.textured) g_uv[k] = uv.At(pts[k].x, pts[k].y);
  }
  size_t edges = 0;
  if (antiAlias && aaOk) {
    const size_t n = std::min(part.offsets->size(), kScratch);
    for (size_t k = 0; k < n && k < part.count; ++k) {
      const VectorPoint o = (*part.offsets)[k];
      // An offset is a direction, so it goes through the linear part of the matrix without the
      // translation. aaWidth is in shape units, which is why the texture coordinate below can move
      // by the same offset before its own mapping.
      const float ox = o.x * combined.m[0] + o.y * combined.m[4], oy = o.x * combined.m[1] + o.y * combined.m[5];
      g_aaPos[k] = {g_pos[k].x + aaWidth * ox, g_pos[k].y + aaWidth * oy};
      if (uv.textured) g_aaUV[k] = uv.At(pts[k].x + aaWidth * o.x, pts[k].y + aaWidth * o.y);
    }
    edges = part.edges->size() / 2;
  }
  int32_t written = 0;
  const int vertexKind = uv.textured ? kVertexTextured : kVertexPlain;
  auto put = [&](void* base, int i, const VectorPoint& p, const VectorPoint& t, uint32_t colour) {
    if (uv.textured)
      static_cast<VertexTextured*>(base)[i] = {t.x, t.y, colour, p.x, p.y, z};
    else
      static_cast<VertexPlain*>(base)[i] = {p.x, p.y, z, colour};
  };
  const VectorPoint none{0, 0};
  // Each edge a-b becomes a quad of two triangles, (a, b, a') and (a', b, b'), where the primed
  // points are the displaced ones. Inner corners carry the fill colour and outer corners the
  // fringe colour, so interpolation fades the edge outward.
  for (size_t first = 0; first < edges;) {
    const size_t n = std::min<size_t>(edges - first, kMaxBatch / 6);
    void* v = VertexBuilder_Alloc(kPrimTriangleList, uv.texture, vertexKind, int(n * 6));
    for (size_t q = 0; q < n; ++q) {
      const size_t a = (*part.edges)[2 * (first + q)], b = (*part.edges)[2 * (first + q) + 1];
      const int o = int(q * 6);
      put(v, o + 0, g_pos[a], uv.textured ? g_uv[a] : none, fill);
      put(v, o + 1, g_pos[b], uv.textured ? g_uv[b] : none, fill);
      put(v, o + 2, g_aaPos[a], uv.textured ? g_aaUV[a] : none, fringe);
      put(v, o + 3, g_aaPos[a], uv.textured ? g_aaUV[a] : none, fringe);
      put(v, o + 4, g_pos[b], uv.textured ? g_uv[b] : none, fill);
      put(v, o + 5, g_aaPos[b], uv.textured ? g_aaUV[b] : none, fringe);
    }
    written += int32_t(n * 2);
    first += n;
  }
  // The division drops an incomplete last triangle.
  const size_t triangles = part.triangles->size() / 3;
  for (size_t first = 0; first < triangles;) {
    const size_t n = std::min<size_t>(triangles - first, kMaxBatch / 3);
    void* v = VertexBuilder_Alloc(kPrimTriangleList, uv.texture, vertexKind, int(n * 3));
    for (size_t t = 0; t < n * 3; ++t) {
      const size_t k = (*part.triangles)[first * 3 + t];
      put(v, int(t), g_pos[k], uv.textured ? g_uv[k] : none, fill);
    }
    written += int32_t(n);
    first += n;
  }
  return written;
}

// Changes device state that outlives the shape; DrawVectorFrame saves both modes first and puts
// them back at the end.
void SetAddressing(uint32_t mode) {
  RenderStates().SetSamplerState(0, kSsAddressU, mode);
  RenderStates().SetSamplerState(0, kSsAddressV, mode);
}

}  // namespace

int32_t CSprite::DrawVectorShape(const VectorItem& shape, const Matrix& combined, float aaWidth, bool antiAlias,
                                 bool texturedSolids, const Matrix& textureMatrix, const uint32_t drawColour[4],
                                 const uint32_t fringeColour[4], const VectorDisplayItem& item, int32_t solidTexture,
                                 float solidU, float solidV) const {
  if (shape.type != V::kItemShape) return 0;
  int32_t written = 0;
  // Stays null unless the caller asked for textured solids, and then solids and lines use the
  // plain vertex format.
  DeviceTexture* solidDevice = texturedSolids && solidTexture >= 0 ? Texture_GetDeviceTexture(solidTexture) : nullptr;
  // Under a shader, solids sample the first frame's top-left texel.
  UVMap solidUV;
  solidUV.textured = true, solidUV.texture = solidDevice, solidUV.constant = true;
  solidUV.cu = solidU, solidUV.cv = solidV;
  for (const VectorSubshape& sub : shape.subshapes) {
    for (const VectorMesh& mesh : sub.meshes) {
      // Fill part.
      if (mesh.fillStyle >= 0 && !mesh.triangles.empty() && size_t(mesh.fillStyle) < sub.fillStyles.size() &&
          mesh.fillOk) {
        const VectorFillStyle& f = sub.fillStyles[size_t(mesh.fillStyle)];
        // Two ways to fail: clearing draw skips this fill but still draws the mesh's line, while
        // endSubshape also abandons that line and the remaining meshes of the subshape. Later
        // subshapes are drawn either way.
        bool draw = f.type != 0, endSubshape = false;
        if (mesh.vertices.size() > kScratch) {
          DebugConsolePrintf("SWF subshape has too many verts!!");
          draw = false;
        } else if (antiAlias && mesh.aaOffsets.size() > kScratch) {
          DebugConsolePrintf("SWF subshape has too many aa verts!!");
          draw = false;
        }
        UVMap uv;
        uint32_t fill = 0, fringe = 0;
        if (draw && f.type == V::kFillSolid) {
          fill = SolidColour(f.colour, drawColour, item.mul, item.add);
          // The fringe has its own addition. Its draw alpha is 0, so its alpha is whatever
          // fringeAdd supplies.
          fringe = SolidColour(f.colour, fringeColour, item.mul, item.fringeAdd);
          if (solidDevice) uv = solidUV;
        } else if (draw) {
          fill = TexturedColour(drawColour, item.mul, item.add);
          fringe = TexturedColour(fringeColour, item.mul, item.fringeAdd);
          uv.textured = true;
          if (f.type == V::kFillGradient) {
            // The fill matrix takes shape space to gradient space, and textureMatrix then takes
            // that to the 0-1 square of the ramp.
            Matrix_Multiply(&uv.m, f.matrix, textureMatrix);
            PageEntry e;
            if (f.frameIndex >= 0) {
              if (!EntryOf(*this, f.frameIndex, &e)) {
                endSubshape = true;
              } else {
                uv.texture = e.texture;
                // Spans one texel less than the entry so that u = 1 still lands in its last
                // column: an entry 4 wide at x 0 on a page 16 wide maps 1 to 3/16, the start of
                // texel 3.
                uv.su = (e.w - 1) / e.tw, uv.ou = e.x / e.tw;
                uv.sv = (e.h - 1) / e.th, uv.ov = e.y / e.th;
              }
            } else {
              uv.texture = f.rampTexture >= 0 ? Texture_GetDeviceTexture(f.rampTexture) : nullptr;
              draw = uv.texture != nullptr;
            }
            // Mode 1 clamps, so positions outside the gradient square take the edge colour of a
            // standalone ramp instead of starting it again.
            SetAddressing(1);
          } else if (f.type == V::kFillBitmap) {
            const VectorItem* bitmap =
                f.bitmapIndex >= 0 && size_t(f.bitmapIndex) < m_vector->items.size() ? &m_vector->items[size_t(f.bitmapIndex)]
                                                                                       : nullptr;
            // This matrix yields bitmap pixels, not a 0-1 range, so textureMatrix is left out and
            // the scales below divide by the bitmap's size.
            uv.m = f.matrix;
            PageEntry e;
            if (!bitmap || bitmap->type != V::kItemBitmap) {
              draw = false;
            } else if (bitmap->frameIndex >= 0) {
              if (!EntryOf(*this, bitmap->frameIndex, &e) || bitmap->width <= 0 || bitmap->height <= 0) {
                endSubshape = true;
              } else {
                uv.texture = e.texture;
                // Goes from bitmap pixels to page texels to page coordinates, so the entry may
                // differ in size from the bitmap. With a bitmap 2 wide in an entry 4 wide at x 4
                // on a page 16 wide, su is 0.125 and ou 0.25, so pixel 1 starts at 0.375, which is
                // texel 6.
                uv.su = e.w / float(bitmap->width) / e.tw, uv.ou = e.x / e.tw;
                uv.sv = e.h / float(bitmap->height) / e.th, uv.ov = e.y / e.th;
              }
            } else {
              uv.texture = bitmap->texture >= 0 ? Texture_GetDeviceTexture(bitmap->texture) : nullptr;
              draw = uv.texture != nullptr;
              if (draw) uv.su = 1.0f / float(bitmap->width), uv.sv = 1.0f / float(bitmap->height);
            }
            // Bit 1 of the kind plays no part here: kinds 0 and 2 repeat the bitmap, 1 and 3 clamp
            // it.
            SetAddressing((f.fillKind & ~2) != 0 ? 1 : 0);
          }
        }
        if (endSubshape) break;
        if (draw) {
          const Part part{&mesh.vertices, mesh.vertices.size(), &mesh.triangles, &mesh.aaEdges, &mesh.aaOffsets};
          written += Emit(part, combined, aaWidth, antiAlias, uv, fill, fringe, mesh.fillAAOk);
        }
      }
      // Line part, always in the solid line colour.
      if (mesh.lineStyle >= 0 && !mesh.lineTriangles.empty() && size_t(mesh.lineStyle) < sub.lineColours.size() &&
          mesh.lineOk) {
        const uint32_t c = sub.lineColours[size_t(mesh.lineStyle)];
        UVMap uv;
        if (solidDevice) uv = solidUV;
        // Cutting the count at kScratch loses nothing that can be drawn, because a 16-bit index
        // cannot name a later point.
        const Part part{&mesh.lineVertices, std::min(mesh.lineVertices.size(), kScratch), &mesh.lineTriangles,
                        &mesh.lineAAEdges, &mesh.lineAAOffsets};
        written += Emit(part, combined, aaWidth, antiAlias, uv, SolidColour(c, drawColour, item.mul, item.add),
                        SolidColour(c, fringeColour, item.mul, item.fringeAdd), mesh.lineAAOk);
      }
    }
  }
  return written;
}

void CSprite::DrawVectorItem(const VectorDisplayItem& item, const Matrix& frameMatrix, const Matrix& textureMatrix,
                             const uint32_t drawColour[4], const uint32_t fringeColour[4], bool antiAlias) const {
  Matrix combined;
  // With row vectors the left matrix acts first: the item's placement, then the frame's origin,
  // scale, rotation and position.
  Matrix_Multiply(&combined, item.matrix, frameMatrix);
  float aaWidth = 1;
  if (antiAlias) {
    Matrix wvp, m;
    Graphics_GetMatrix(kMatrixWorldViewProjection, &wvp);
    Matrix_Multiply(&m, combined, wvp);
    const float z = Draw_GetDepth();
    int vx, vy, vw, vh;
    Graphics_GetViewport(&vx, &vy, &vw, &vh);
    // Projects the origin and one stored unit along each axis to measure how large a unit appears
    // on screen.
    const Vec3 o = Matrix_TransformPoint(m, {0, 0, z});
    const Vec3 ux = Matrix_TransformPoint(m, {1, 0, z});
    const Vec3 uy = Matrix_TransformPoint(m, {0, 1, z});
    const float ax = (ux.x - o.x) * float(vw), ay = (ux.y - o.y) * float(vh);
    const float bx = (uy.x - o.x) * float(vw), by = (uy.y - o.y) * float(vh);
    // Pixels per stored unit along the longer axis; the 0.5 is there because the projected range
    // -1 to 1 covers the whole viewport.
    const float q = 0.5f * std::max(std::hypot(ax, ay), std::hypot(bx, by));
    // The inverse makes the fringe one pixel wide at level 1, whatever the scale. At scale 4 a
    // unit is 0.2 pixels, so the width is 5 units; level 0.5 halves that. A transform that
    // collapses to nothing falls back to 1 rather than dividing by zero.
    aaWidth = (q > 0 ? 1.0f / q : 1.0f) * Draw_GetVectorAALevel();
  }
  int32_t solidTexture = -1;
  float su = 0, sv = 0;
  if (!m_frames.empty() && m_frames[0]) {
    const TPE* t = m_frames[0];
    const TextureEntry* e = Texture_Get(t->texture, false, false, false, true);
    if (e && e->texture && e->width > 0 && e->height > 0)
      solidTexture = t->texture, su = float(t->x) / float(e->width), sv = float(t->y) / float(e->height);
  }
  // The stored item number is range-checked here, before it indexes the list.
  if (!item.drawn || item.item < 0 || size_t(item.item) >= m_vector->items.size()) return;
  DrawVectorShape(m_vector->items[size_t(item.item)], combined, aaWidth, antiAlias,
                  solidTexture >= 0 && Shader_GetCurrent() != nullptr, textureMatrix, drawColour, fringeColour, item,
                  solidTexture, su, sv);
}

void CSprite::DrawVectorFrame(int32_t frame, float xOrigin, float yOrigin, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour, float alpha) const {
  // Returns before any render state is read or changed, and keeps the frame modulo below from
  // dividing by zero.
  if (!m_vector || m_vector->items.empty() || m_vector->frames.empty()) return;
  RenderStateManager& rs = RenderStates();
  const uint32_t addressU = rs.GetSamplerState(0, kSsAddressU), addressV = rs.GetSamplerState(0, kSsAddressV);
  const int saved[] = {kRsStencilRef, kRsStencilEnable, kRsStencilFunc, kRsStencilPass, kRsColourWriteEnable,
                       kRsZWriteEnable};
  uint32_t values[6];
  for (int i = 0; i < 6; ++i) values[i] = rs.GetRenderState(saved[i]);
  // Kept apart from the saved array because insideMasks needs these two values again in the middle
  // of the frame, after a mask has switched the writes off.
  const uint32_t colourWrites = rs.GetRenderState(kRsColourWriteEnable), depthWrites = rs.GetRenderState(kRsZWriteEnable);

  const float a = alpha * 255.0f;
  // Clamped while still a float, since converting a negative or oversized float to an integer is
  // undefined: alpha 1.5 gives 255 and -1 gives 0.
  const uint32_t alphaByte = a > 255.0f ? 255u : a < 0.0f ? 0u : uint32_t(a);
  const uint32_t draw[4] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, alphaByte};
  // Same colour with zero alpha, so the outer edge of the fringe fades out unless an item's
  // fringeAdd raises it.
  const uint32_t fringe[4] = {draw[0], draw[1], draw[2], 0};

  // Origin in stored units, scale to pixels, rotate, place.
  const float rad = angle * 0.017453292f, c = std::cos(rad), s = std::sin(rad);
  const float sx = xscale * kUnit, sy = yscale * kUnit;
  const float tx = -xOrigin / kUnit, ty = -yOrigin / kUnit;
  Matrix fm;
  Matrix_Identity(&fm);
  fm.m[0] = sx * c, fm.m[1] = -sx * s;
  fm.m[4] = sy * s, fm.m[5] = sy * c;
  // The origin, carried through scale and rotation, then the position. With origin 16, scale 2,
  // angle 0 and x 100 this is -320 * 0.1 + 100 = 68, so a vertex at 320 lands on 32 + 68 = 100.
  fm.m[12] = tx * sx * c + ty * sy * s + x;
  fm.m[13] = -tx * sx * s + ty * sy * c + y;
  Matrix texture;
  Matrix_Identity(&texture);
  // Maps gradient space to the ramp: -16384 becomes 0, 0 becomes 0.5 and 16384 becomes 1.
  texture.m[0] = texture.m[5] = 1.0f / 32768.0f;
  texture.m[12] = texture.m[13] = 0.5f;

  const int32_t count = int32_t(m_vector->frames.size());
  int32_t f = frame % count;
  // The remainder keeps the sign of frame, so negative frames need the shift: -1 of 4 frames
  // becomes 3.
  if (f < 0) f += count;
  const VectorFrame& vf = m_vector->frames[size_t(f)];
  // The pointers refer to items of the current frame and mean nothing after this call, hence the
  // clear before use.
  static std::vector<const VectorDisplayItem*> masks;  // kept between frames: no allocation once grown
  masks.clear();
  masks.reserve(vf.items.size());
  // Masks write the stencil alone; what they cover is then drawn where the count matches.
  auto stencilOnly = [&](uint32_t op) {
    rs.SetRenderState(kRsStencilFunc, kCmpAlways);
    rs.SetRenderState(kRsStencilPass, op);
    rs.SetRenderState(kRsColourWriteEnable, 0);
    rs.SetRenderState(kRsZWriteEnable, 0);
  };
  auto insideMasks = [&]() {
    // Each active mask adds one to the pixels it covers, so only pixels inside all of them hold
    // the full count. Under two masks, a pixel covered by one holds 1 and fails the test against
    // 2.
    rs.SetRenderState(kRsStencilRef, uint32_t(masks.size()));
    rs.SetRenderState(kRsStencilFunc, kCmpEqual);
    rs.SetRenderState(kRsStencilPass, kOpKeep);
    rs.SetRenderState(kRsColourWriteEnable, colourWrites);
    rs.SetRenderState(kRsZWriteEnable, depthWrites);
  };
  auto removeMask = [&](const VectorDisplayItem* mask) {
    // Drawing the same geometry with the opposite operation takes the mask's count out again. The
    // matrices and the lack of a fringe must match the pass that added it, or counts would be left
    // behind.
    stencilOnly(kOpDecr);
    DrawVectorItem(*mask, fm, texture, draw, fringe, false);
  };
  const bool antiAlias = Draw_GetVectorAAEnabled();
  for (const VectorDisplayItem& item : vf.items) {
    // Retires masks whose clip depth lies below this item, which relies on items arriving in
    // ascending depth. All are checked, since an outer mask may end before an inner one, and going
    // backward keeps the remaining indices valid after an erase.
    for (size_t k = masks.size(); k-- > 0;) {
      if (masks[k]->clipDepth >= item.depth) continue;
      removeMask(masks[k]);
      masks.erase(masks.begin() + std::ptrdiff_t(k));
      // Must follow the erase, because the reference value is taken from the number of masks left.
      insideMasks();
    }
    const bool isMask = item.clipDepth > 0;
    if (isMask) {
      // Added to the list before it is drawn, so that the insideMasks call after the draw already
      // counts it.
      masks.push_back(&item);
      rs.SetRenderState(kRsStencilEnable, 1);
      stencilOnly(kOpIncr);
    }
    if (masks.empty()) rs.SetRenderState(kRsStencilEnable, 0);
    // Masks go without a fringe: the stencil counts covered pixels whatever their alpha, so a
    // fringe would widen the clip area.
    DrawVectorItem(item, fm, texture, draw, fringe, antiAlias && !isMask);
    if (isMask) insideMasks();
  }
  // Masks that reach the end of the frame are still in the stencil buffer; removing them brings
  // the counts back for the next drawing.
  while (!masks.empty()) {
    removeMask(masks.back());
    masks.pop_back();
  }
  rs.SetSamplerState(0, kSsAddressU, addressU);
  rs.SetSamplerState(0, kSsAddressV, addressV);
  for (int i = 0; i < 6; ++i) rs.SetRenderState(saved[i], values[i]);
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                              float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                              float alpha) const {
  if (xscale == 0 || yscale == 0) return;
  const float w = std::fabs(xscale) * float(m_width), h = std::fabs(yscale) * float(m_height);
  if (!(w > 0) || !(h > 0)) return;
  // Distance from a tile's left edge to its origin. A mirrored tile extends the other way, so its
  // width is added: width 10, origin 2 and scale -1 give 8, and the tile again covers 0 to 10.
  const float ox = float(m_xOrigin) * xscale + (xscale < 0 ? w : 0);
  const float oy = float(m_yOrigin) * yscale + (yscale < 0 ? h : 0);
  const float left = tileH ? areaLeft : 0, top = tileV ? areaTop : 0;
  // Brings v into 0 up to span. fmod keeps the sign of v, so a negative needs the second step: -3
  // with span 10 goes to -3, then 7.
  auto wrap = [](float v, float span) { return v < 0 || v >= span ? std::fmod(std::fmod(v, span) + span, span) : v; };
  const float c = wrap(x - left - ox, w), d = wrap(y - top - oy, h);
  // Along a tiled axis the first copy starts at the area's edge or up to one tile before it, which
  // is why the counts below add one: an area 100 wide with tiles of 10 takes 11 columns.
  const float firstX = ox + left + (c > 0 ? c - w : c), firstY = oy + top + (d > 0 ? d - h : d);
  // Bounded by the area: a huge area against a tiny tile would otherwise never end.
  const double cols = tileH ? std::ceil(double(areaWidth) / w) + 1 : 1;
  const double rows = tileV ? std::ceil(double(areaHeight) / h) + 1 : 1;
  // The comparisons are written so that NaN also returns, and the limit is tested in double,
  // before the counts are converted to integers.
  if (!(cols >= 1) || !(rows >= 1) || cols * rows > kMaxTiledCopies) return;
  for (int32_t r = 0; r < int32_t(rows); ++r)
    for (int32_t k = 0; k < int32_t(cols); ++k)
      DrawVectorFrame(frame, float(m_xOrigin), float(m_yOrigin), firstX + float(k) * w, firstY + float(r) * h,
                      xscale, yscale, 0, colour, alpha);
}
