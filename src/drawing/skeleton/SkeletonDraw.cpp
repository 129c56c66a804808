// Skeleton drawing: a posed skeleton's regions and meshes into the vertex batch, the bounds
// outlines, and the drawing workers of the built-ins.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "drawing/skeleton/SkeletonSprite.h"
#include "drawing/skeleton/Skeleton.h"
#include "graphics/shader/Shader.h"
#include "graphics/state/RenderState.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/vertex/VertexBatch.h"
#include "library/ds/CDS_List.h"
#include "library/ds/DS_Registry.h"
#include "script/ScriptCall.h"

namespace {

// Pi is rounded to float first and then widened, so angle sums carry the float's rounding error
// even though they run in double.
constexpr double kPiF = double(3.14159265358979323846f);
// Two triangles, 0-1-2 and 2-3-0, share the diagonal between corners 0 and 2, so a region's four
// corners become six indices.
constexpr unsigned short kQuad[6] = {0, 1, 2, 2, 3, 0};

// World vertices of one attachment at a time; grows only.
std::vector<float>& Scratch(size_t pairs) {
  // One buffer serves all callers, so a returned pointer holds good only until the next call,
  // which may overwrite or reallocate it. Old contents are not cleared.
  static std::vector<float> v;
  if (v.size() < pairs * 2) {
    // Capacity is rounded up to a power of two in pairs: a request for 5 pairs gives n = 8 and a
    // vector of 16 floats.
    size_t n = 1;
    while (n < pairs) n <<= 1;
    v.resize(n * 2);
  }
  return v;
}

// Remembers the tint last sent and the shader it was sent to, across calls, so equal tints cost
// neither a flush nor an upload. A uniform of -1 means there is no shader or it lacks the uniform,
// and tinting is then skipped.
struct TintCache {
  const Shader* shader = nullptr;
  int uniform = -1;
  float last[4] = {0, 0, 0, 0};
} g_tint;

// Returns -1 when the region, its page or the page's renderer object is missing, which the caller
// treats as nothing to draw. A texture page entry, when present, takes precedence over the page's
// own texture.
int32_t PageTexture(const spAtlasRegion* region) {
  if (!region || !region->page || !region->page->rendererObject) return -1;
  const auto* r = static_cast<const SkeletonPageTexture*>(region->page->rendererObject);
  return r->tpe ? r->tpe->texture : r->texture;
}

// Modes not listed, normal blending among them, take the default pair, so src and dst are set for
// any input.
void BlendFactors(int mode, uint32_t* src, uint32_t* dst) {
  switch (mode) {
    case SP_BLEND_MODE_ADDITIVE: *src = 5, *dst = 2; break;
    case SP_BLEND_MODE_MULTIPLY: *src = 9, *dst = 6; break;
    case SP_BLEND_MODE_SCREEN: *src = 2, *dst = 4; break;
    default: *src = 5, *dst = 6; break;
  }
}

// Expects 0 to 1 and truncates, so 0.5 gives 127. The mask keeps the low eight bits and does not
// saturate: 1.1 gives 280, which becomes 24.
uint32_t Channel(float v) { return uint32_t(int32_t(v * 255.0f)) & 0xFF; }

// A temporary skeleton posed at the game speed and drawn; the animation set as the time and
// collision workers set it.
void SetTemporaryAnimation(CSkeletonInstance& s, const char* animation) { s.SetAnimation(animation, true, nullptr); }

// A null skin means the data's default skin, if it has one. When that skin is already set the
// slots are left alone; otherwise they return to the setup pose so that their attachments are
// looked up in the new skin.
void SetTemporarySkin(CSkeletonInstance& s, const char* skin) {
  s.DropCustomSkin();
  const spSkeletonData* d = s.m_data;
  const char* name = skin ? skin : d && d->defaultSkin ? d->defaultSkin->name.c_str() : nullptr;
  if (!name || !s.m_skeleton) return;
  if (s.m_skeleton->skin && s.m_skeleton->skin->name == name) return;
  spSkeleton_setSkinByName(s.m_skeleton, name);
  spSkeleton_setSlotsToSetupPose(s.m_skeleton);
}

double GameRate() { return Skeleton_SpriteRate(nullptr); }

}  // namespace

void Skeleton_DrawBoundsLine(float x1, float y1, float x2, float y2) { Draw_Line(x1, y1, x2, y2); }

// Draws the enclosing rectangle, then each polygon. Polygons are flat x, y lists, and the modulo
// closes them: with 4 points, the last edge runs from point 3 to point 0.
void Skeleton_DrawBounds(const spSkeletonBounds* b) {
  if (!b) return;
  Skeleton_DrawBoundsLine(b->minX, b->minY, b->minX, b->maxY);
  Skeleton_DrawBoundsLine(b->minX, b->maxY, b->maxX, b->maxY);
  Skeleton_DrawBoundsLine(b->maxX, b->maxY, b->maxX, b->minY);
  Skeleton_DrawBoundsLine(b->maxX, b->minY, b->minX, b->minY);
  for (const auto& p : b->polygons) {
    const size_t n = p.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      Skeleton_DrawBoundsLine(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]);
    }
  }
}

// Draws the slots in draw order, later ones on top. World transforms must be up to date already,
// as nothing here poses the bones. The angle, in degrees, turns the finished vertices about the
// pivot.
void CSkeletonSprite::RenderSkeleton(spSkeleton* skeleton, uint32_t colour, float alpha, float angle, float pivotX,
                                     float pivotY) {
  RenderStateManager& rs = RenderStates();
  const bool blendModes = Draw_GetSkeletonBlendModes();
  uint32_t saved[4] = {};
  static constexpr int kStates[4] = {6, 7, 34, 35};
  // The four states are read only when the loop below is going to change them, and are put back
  // after the last slot.
  if (blendModes)
    for (int i = 0; i < 4; ++i) saved[i] = rs.GetRenderState(kStates[i]);
  // Red is the low byte, then green, then blue; the top byte is ignored because alpha has its own
  // parameter. 0xFF8040 gives red 64/255, green 128/255 and blue 1.
  const float dr = float(colour & 0xFF) / 255.0f, dg = float((colour >> 8) & 0xFF) / 255.0f;
  const float db = float((colour >> 16) & 0xFF) / 255.0f;
  bool forceUpload = false;
  const Shader* shader = Shader_GetCurrent();
  // A new shader has its own uniform index and has not received the cached tint, so the first
  // tinted slot must upload even if its values equal the cached ones.
  if (shader != g_tint.shader) {
    g_tint.shader = shader;
    g_tint.uniform = shader ? Shader_GetUniformIndex(shader, "kf_SpineTintBlackColour") : -1;
    forceUpload = true;
  }
  // The negated angle turns counter-clockwise on a y-down screen: 90 gives c = 0 and s = -1, so a
  // vertex 10 to the right of the pivot lands 10 above it.
  const double theta = -double(angle) * kPiF / 180.0;
  const float c = float(std::cos(theta)), s = float(std::sin(theta));
  const float depth = Draw_GetDepth();

  for (spSlot* slot : skeleton->drawOrder) {
    spAttachment* att = slot->attachment;
    // An empty slot can still be the one that closes a clipping range, so the clipper has to hear
    // of it before the slot is skipped.
    if (!att) {
      if (m_clipper) spSkeletonClipping_clipEnd(m_clipper, slot);
      continue;
    }
    if (blendModes) {
      uint32_t src, dst;
      BlendFactors(slot->data->blendMode, &src, &dst);
      rs.SetRenderState(6, src), rs.SetRenderState(34, src);
      rs.SetRenderState(7, dst), rs.SetRenderState(35, dst);
    }
    spColor ac;
    if (att->type == SP_ATTACHMENT_REGION) ac = static_cast<spRegionAttachment*>(att)->color;
    else if (att->type == SP_ATTACHMENT_MESH) ac = static_cast<spMeshAttachment*>(att)->color;
    const spColor& k = skeleton->color;
    const spColor& sc = slot->color;
    // Skeleton, slot, attachment and draw colours multiply per channel, and are then packed with
    // red in the low byte and alpha in the top one.
    const uint32_t vr = Channel(k.r * sc.r * ac.r * dr), vg = Channel(k.g * sc.g * ac.g * dg);
    const uint32_t vb = Channel(k.b * sc.b * ac.b * db), va = Channel(k.a * sc.a * ac.a * alpha);
    const uint32_t vertexColour = vr | vg << 8 | vb << 16 | va << 24;
    if (g_tint.shader && g_tint.uniform != -1) {
      const spColor dark = slot->hasDarkColor ? slot->darkColor : spColor{0, 0, 0, 0};
      const float tint[4] = {dr * dark.r, dg * dark.g, db * dark.b, alpha};
      if (forceUpload || std::memcmp(tint, g_tint.last, sizeof tint) != 0) {
        // Vertices already batched belong to the old tint, so they must be flushed before the
        // uniform changes. Comparing first keeps slots of equal tint in one batch.
        VertexBuilder_Flush();
        std::memcpy(g_tint.last, tint, sizeof tint);
        Shader_SetUniformFArray(g_tint.uniform, 4, tint);
        forceUpload = false;
      }
    }
    const float* world = nullptr;
    const float* uvs = nullptr;
    const unsigned short* indices = nullptr;
    int vertexFloats = 0, indexCount = 0;
    int32_t texture = -1;
    if (att->type == SP_ATTACHMENT_REGION) {
      auto* r = static_cast<spRegionAttachment*>(att);
      std::vector<float>& v = Scratch(4);
      spRegionAttachment_computeWorldVertices(r, slot->bone, v.data(), 0, 2);
      world = v.data(), uvs = r->uvs, indices = kQuad, vertexFloats = 8, indexCount = 6;
      texture = PageTexture(r->region);
    } else if (att->type == SP_ATTACHMENT_MESH) {
      auto* m = static_cast<spMeshAttachment*>(att);
      // worldVerticesLength counts floats, not points: 10 floats are 5 points, and the extra pair
      // makes the request 6.
      std::vector<float>& v = Scratch(size_t(m->worldVerticesLength / 2 + 1));
      spVertexAttachment_computeWorldVertices(m, slot, 0, m->worldVerticesLength, v.data(), 0, 2);
      world = v.data(), uvs = m->uvs.data(), indices = m->triangles.data();
      vertexFloats = m->worldVerticesLength, indexCount = int(m->triangles.size());
      texture = PageTexture(m->region);
    } else if (att->type == SP_ATTACHMENT_CLIPPING) {
      // The clipper is created at the first clipping attachment and kept in the sprite for later
      // draws. The attachment itself draws nothing, and the continue skips the clipEnd below.
      if (!m_clipper) m_clipper = spSkeletonClipping_create();
      spSkeletonClipping_clipStart(m_clipper, slot, static_cast<spClippingAttachment*>(att));
      continue;
    }
    // Clipping yields new vertices, UVs and triangles, so all pointers and counts switch together
    // to the clipper's own arrays. A shape cut away entirely leaves no indices and is dropped by
    // the test below.
    if (world && m_clipper && spSkeletonClipping_isClipping(m_clipper)) {
      spSkeletonClipping_clipTriangles(m_clipper, world, vertexFloats, indices, indexCount, uvs, 2);
      world = m_clipper->clippedVertices.data(), uvs = m_clipper->clippedUVs.data();
      indices = m_clipper->clippedTriangles.data();
      vertexFloats = int(m_clipper->clippedVertices.size()), indexCount = int(m_clipper->clippedTriangles.size());
    }
    const TextureEntry* tex = texture >= 0 ? Texture_Get(texture, false, false, false, true) : nullptr;
    if (world && vertexFloats > 0 && indexCount > 0 && tex && tex->texture) {
      // The batch gets one vertex per index rather than an index list, so a quad takes 6 vertices
      // from its 4 corners.
      auto* out = static_cast<VertexTextured*>(
          VertexBuilder_Alloc(kPrimTriangleList, tex->texture, kVertexTextured, indexCount));
      if (out) {
        for (int i = 0; i < indexCount; ++i) {
          const int at = indices[i];
          float X = 0, Y = 0, u = 0, v = 0;
          // An index past the vertex data keeps the zeros, so the allocated count is still filled.
          // With 8 floats the last valid index is 3, since 2 * 3 + 1 = 7.
          if (2 * at + 1 < vertexFloats) X = world[2 * at], Y = world[2 * at + 1], u = uvs[2 * at], v = uvs[2 * at + 1];
          const float dx = X - pivotX, dy = Y - pivotY;
          out[i] = {u, v, vertexColour, dx * c - dy * s + pivotX, dx * s + dy * c + pivotY, depth};
        }
      }
    }
    // This runs after the slot is drawn, so the slot that ends a clipping range is itself still
    // clipped.
    if (m_clipper) spSkeletonClipping_clipEnd(m_clipper, slot);
  }
  // Ends a range whose end slot did not turn up in the draw order; the clipper outlives this call,
  // and the range would otherwise carry over into the next skeleton.
  if (m_clipper) spSkeletonClipping_clipEnd2(m_clipper);
  if (blendModes)
    for (int i = 0; i < 4; ++i) rs.SetRenderState(kStates[i], saved[i]);
}

void CSkeletonSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                           float alpha) {
  CInstance* self = Draw_GetDrawingInstance();
  // Held: the Animation Update event may change the instance's sprite while it is drawn.
  if (const std::shared_ptr<CSkeletonInstance> si = Skeleton_HoldForInstance(self)) {
    // The y direction is a global runtime setting, so each drawing entry point sets it before
    // posing.
    spBone_setYDown(1);
    // An instance without a skeleton draws nothing; the fallback below is only for a missing
    // instance.
    if (!si->m_skeleton) return;
    si->Update(frame, x, y, xscale, yscale, angle, self, nullptr);
    RenderSkeleton(si->m_skeleton, colour, alpha, angle, si->m_skeleton->x, si->m_skeleton->y);
    if (si->m_drawCollision) Skeleton_DrawBounds(si->m_bounds);
    return;
  }
  DrawSkeleton(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
}

// With an instance, the animation and skin set here stay on it after the draw. Without one, a
// temporary instance of this sprite is built and dropped at the end.
void CSkeletonSprite::DrawSkeleton(const char* animation, const char* skin, float frame, float x, float y,
                                   float xscale, float yscale, float angle, uint32_t colour, float alpha,
                                   CInstance* instance) {
  spBone_setYDown(1);
  std::shared_ptr<CSkeletonInstance> si = Skeleton_HoldForInstance(instance);
  if (!si) si = std::make_shared<CSkeletonInstance>(this);
  const spAnimation* before = si->m_currentAnimation;
  if (animation) {
    // Setting is skipped when the name already matches, so repeated draws do not set the same
    // animation again.
    if (si->GetAnimationName(0) != animation) si->SetAnimation(animation, true, nullptr);
  } else {
    si->SetAnimation(nullptr, true, nullptr);
  }
  if (skin) {
    if (si->GetSkinName() != skin) si->SetSkin(skin);
  } else {
    si->SetSkin(nullptr);
  }
  // Compares animation pointers from before and after the change, and must come before Update so
  // that the flag is in place when it runs.
  if (si->m_currentAnimation != before) si->m_reset = true;
  si->Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
  if (si->m_skeleton) RenderSkeleton(si->m_skeleton, colour, alpha, angle, si->m_skeleton->x, si->m_skeleton->y);
}

// Poses a temporary instance at a time rather than a frame, by turning the time into a whole frame
// number first.
void CSkeletonSprite::DrawSkeletonTime(const char* animation, const char* skin, float time, float x, float y,
                                       float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  spBone_setYDown(1);
  CSkeletonInstance si(this);
  if (!si.m_skeleton) return;
  SetTemporaryAnimation(si, animation);
  SetTemporarySkin(si, skin);
  const spTrackEntry* t0 = spAnimationState_getCurrent(si.m_state, 0);
  const double speed = 1.0 / GameRate();
  const double n = t0 && t0->animation ? double(t0->animation->duration) * speed : 0;
  const double duration = si.m_currentAnimation ? double(si.m_currentAnimation->duration) : 0;
  // Scales the time to frames and rounds to the nearest. If GameRate gives 1/60 and the animation
  // lasts 2, n is 120, and a time of 0.5 becomes frame 30. A duration of zero gives frame 0 and
  // avoids the division.
  const float frame = duration > 0 ? float(std::floor(double(time) / duration * n + 0.5)) : 0;
  // Pose gets the same rate the frame number was computed with, so the two must change together.
  si.Pose(frame, x, y, xscale, yscale, angle, GameRate());
  RenderSkeleton(si.m_skeleton, colour, alpha, angle, si.m_skeleton->x, si.m_skeleton->y);
}

// Draws only the bounds outlines, from a temporary instance posed at the given sprite's rate.
void CSkeletonSprite::DrawSkeletonCollision(const char* animation, float frame, float x, float y, float xscale,
                                            float yscale, float angle, const CSprite* sprite) {
  spBone_setYDown(1);
  CSkeletonInstance si(this);
  if (!si.m_skeleton) return;
  SetTemporaryAnimation(si, animation);
  si.Pose(frame, x, y, xscale, yscale, angle, Skeleton_SpriteRate(sprite));
  Skeleton_DrawBounds(si.m_bounds);
}

// Works on a copy, so the source keeps its own animation, skin and pose. The source must not be
// null, as it is dereferenced below.
void CSkeletonSprite::DrawSkeletonInstance(CSkeletonInstance* source, const char* animation, const char* skin,
                                           float frame, float x, float y, float xscale, float yscale, float angle,
                                           uint32_t colour, float alpha) {
  spBone_setYDown(1);
  CSkeletonInstance copy(nullptr);
  copy.CopyConstruct(source);
  copy.SetAnimation(animation, true, nullptr);
  SetTemporarySkin(copy, skin);
  if (copy.m_skeleton && skin && copy.m_skeleton->skin && copy.m_skeleton->skin->name != skin)
    spSkeleton_setSlotsToSetupPose(copy.m_skeleton);  // an unknown name still resets the slots
  copy.Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
  // The source's current attachments are carried over after Update, so they override what the
  // copy's animation and skin chose.
  if (source->m_skeleton)
    for (const auto& slot : source->m_skeleton->slots) {
      const char* name = slot->attachment ? slot->attachment->name.c_str() : nullptr;
      if (!copy.m_skeleton) {
        DebugConsolePrintf("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                           name ? name : "", slot->data->name.c_str());
        continue;
      }
      if (!copy.m_skeleton->skin) {
        DebugConsolePrintf("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                           name ? name : "", slot->data->name.c_str());
        continue;
      }
      // Slots are matched by name, and one the copy lacks is skipped.
      spSlot* mine = spSkeleton_findSlot(copy.m_skeleton, slot->data->name.c_str());
      if (!mine) continue;
      // A slot empty in the source is emptied in the copy too. An attachment the copy does not
      // have is passed over, leaving the one from the pose.
      if (!name) mine->attachment = nullptr;
      else if (copy.AttachmentExists(nullptr, name, true)) copy.SetAttachment(slot->data->name.c_str(), name, true);
    }
  if (copy.m_skeleton) RenderSkeleton(copy.m_skeleton, colour, alpha, angle, copy.m_skeleton->x, copy.m_skeleton->y);
}

// Poses the instance and lists the names of the slots under the point (px, py), topmost first. The
// list is cleared before the checks, so an instance without a skeleton leaves it empty.
void CSkeletonSprite::FindSlotsAtPoint(CInstance* self, CSkeletonInstance* si, float frame, float x, float y,
                                       float xscale, float yscale, float angle, float px, float py, int32_t list) {
  if (CDS_List* l = DsList_Get(list)) l->Clear();
  spBone_setYDown(1);
  if (!si || !si->m_skeleton) return;
  si->Update(frame, x, y, xscale, yscale, angle, self, nullptr);
  spSkeleton_updateWorldTransform(si->m_skeleton);
  // The sign tells on which side of the edge a to b the point lies: for a (0,0), b (10,0) and
  // point (5,3) it is 0 * 5 - 10 * 3 = -30. A point exactly on the edge gives 0, which fails the
  // strict tests below.
  auto cross = [&](float ax, float ay, float bx, float by) { return (by - ay) * (px - ax) - (bx - ax) * (py - ay); };
  std::vector<std::string> hits;
  for (spSlot* slot : si->m_skeleton->drawOrder) {
    const spAttachment* a = slot->attachment;
    if (!a) continue;
    bool hit = false;
    if (a->type == SP_ATTACHMENT_REGION) {
      float v[8];
      spRegionAttachment_computeWorldVertices(static_cast<const spRegionAttachment*>(a), slot->bone, v, 0, 2);
      hit = true;
      // The point must lie on the negative side of all four edges; the first edge that fails ends
      // the loop.
      for (int i = 0; i < 4 && hit; ++i) {
        const int j = (i + 1) % 4;
        hit = cross(v[2 * i], v[2 * i + 1], v[2 * j], v[2 * j + 1]) < 0;
      }
    } else if (a->type == SP_ATTACHMENT_BOUNDING_BOX || a->type == SP_ATTACHMENT_MESH) {
      const auto* va = static_cast<const spVertexAttachment*>(a);
      std::vector<float> v(size_t(std::max(va->worldVerticesLength, 0)));
      spVertexAttachment_computeWorldVertices(va, slot, 0, va->worldVerticesLength, v.data(), 0, 2);
      const size_t n = v.size() / 2;
      if (a->type == SP_ATTACHMENT_BOUNDING_BOX) {
        // An outline without points cannot be hit. Bounding boxes are tested for the positive
        // side, the opposite sign to regions and meshes.
        hit = n > 0;
        for (size_t i = 0; i < n && hit; ++i) {
          const size_t j = (i + 1) % n;
          hit = cross(v[2 * i], v[2 * i + 1], v[2 * j], v[2 * j + 1]) > 0;
        }
      } else {
        const auto& tri = static_cast<const spMeshAttachment*>(a)->triangles;
        // One triangle containing the point is enough. Triangles that index past the vertices are
        // skipped, and a trailing incomplete triple is not read.
        for (size_t t = 0; t + 2 < tri.size() && !hit; t += 3) {
          const size_t i0 = tri[t], i1 = tri[t + 1], i2 = tri[t + 2];
          if (std::max({i0, i1, i2}) >= n) continue;
          hit = cross(v[2 * i0], v[2 * i0 + 1], v[2 * i1], v[2 * i1 + 1]) < 0 &&
                cross(v[2 * i1], v[2 * i1 + 1], v[2 * i2], v[2 * i2 + 1]) < 0 &&
                cross(v[2 * i2], v[2 * i2 + 1], v[2 * i0], v[2 * i0 + 1]) < 0;
        }
      }
    }
    if (hit) hits.push_back(slot->data->name);
  }
  // Hits were gathered in draw order, back to front, so walking them backwards puts the topmost
  // first: hits A then C are listed as C, A.
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) Skeleton_AddStringToList(list, *it);
}
