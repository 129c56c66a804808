// Drawing particle systems, and the built-in shape images ("pt_shape_pixel" ... "pt_shape_snow")
// drawn here at start-up as 64 x 64 white images with the shape in their alpha.
#include <cmath>
#include <vector>

#include "drawing/sprites/CSprite.h"
#include "graphics/display/Display.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/state/RenderState.h"
#include "graphics/texture/TextureDraw.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/VertexBatch.h"
#include "layers/Layers.h"
#include "drawing/ColourConvert.h"
#include "layers/Particles.h"

namespace {

// Tied to the initialiser below, the cases of ShapeAlpha and the names in
// Particle_BindShapeImages. If it grows alone, the added texture ids start at 0, which counts as
// already made.
constexpr int kShapeCount = 14;
// The centre 32 in ShapeAlpha, the half size 32 in ShapeQuad and the origin given to TPE_DrawExt
// are written out, so a new size must change them too.
constexpr int kShapeSize = 64;
constexpr float kPi = 3.1415927f;

// Texture id of each generated shape, -1 while it has not been made.
int32_t g_shapeTextures[kShapeCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// Images found in the game data, preferred over the generated textures; null where there is none.
TPE* g_shapeImages[kShapeCount] = {};
// Kept apart from the images because a null image is also a valid outcome of the search.
bool g_imagesBound = false;  // bound on the first drawing after the game data is read

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
// 1 inside radius `r`, falling to 0 over `soft` pixels.
float Edge(float d, float r, float soft) { return Clamp01((r - d) / soft + 0.5f); }
// A cheap repeatable value noise in [0, 1).
float Hash(int x, int y) {
  // Unsigned arithmetic, so negative coordinates and overflow wrap in a defined way.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // Sixteen bits over 65536: the largest result is 65535/65536, just under 1.
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
}
// Blends the hashes of the four surrounding lattice points by distance. At x = 2.25 on a lattice
// row, points 2 and 3 weigh 0.75 and 0.25. floor, unlike a plain cast, keeps the fractions in [0,
// 1) below zero too.
float Noise(float x, float y) {
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
  const float a = Hash(ix, iy), b = Hash(ix + 1, iy), c = Hash(ix, iy + 1), d = Hash(ix + 1, iy + 1);
  return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

// Coverage of pixel (x, y) of shape `s`; (dx, dy) is the offset from the centre.
float ShapeAlpha(int s, int x, int y) {
  // Measured at pixel centres: the middle lies between pixels 31 and 32, which get -0.5 and 0.5,
  // so the shapes come out symmetric.
  const float dx = static_cast<float>(x) + 0.5f - 32.0f, dy = static_cast<float>(y) + 0.5f - 32.0f;
  const float d = std::sqrt(dx * dx + dy * dy);
  const float a = std::atan2(dy, dx);
  switch (s) {
    case 0: return (x >= 31 && x <= 32 && y >= 31 && y <= 32) ? 1.0f : 0.0f;  // pixel
    // Full up to 29.25, half at 30 and gone at 30.75.
    case 1: return Edge(d, 30, 1.5f);                                        // disk
    case 2: return (x >= 2 && x < 62 && y >= 2 && y < 62) ? 1.0f : 0.0f;     // square
    case 3: return (std::fabs(dy) < 2.0f && std::fabs(dx) < 31.0f) ? 1.0f : 0.0f;  // line
    case 4: {                                                                // star, five points
      // k peaks five times round the circle, first straight up, since rows run downward. The
      // outline swings between radius 12 and 30, and squaring k narrows the points.
      const float k = std::cos(5.0f * (a + kPi / 2)) * 0.5f + 0.5f;
      return Edge(d, 12.0f + 18.0f * k * k, 1.5f);
    }
    // Distance from a circle of radius 28 makes the band: solid within 1.5 pixels of it, gone at
    // 2.5.
    case 5: return Edge(std::fabs(d - 28.0f), 2.0f, 1.0f);                   // circle
    case 6: return Clamp01(std::exp(-(d - 24.0f) * (d - 24.0f) / 18.0f));    // ring
    case 7: return Clamp01(1.0f - d / 31.0f) * Edge(d, 30, 1.5f);            // sphere
    case 8: return Clamp01(std::pow(Clamp01(1.0f - d / 31.0f), 3.0f) * 1.2f);  // flare
    case 9: {                                                                 // spark
      // The cosine has four peaks per turn, along the axes, and the high power thins them to rays.
      const float rays = std::pow(std::fabs(std::cos(2.0f * a)), 40.0f);
      return Clamp01((rays + std::exp(-d * d / 20.0f)) * Clamp01(1.0f - d / 31.0f));
    }
    case 10: {                                                                // explosion
      // Dividing by 6 makes noise patches about six pixels wide; cloud and smoke use other widths,
      // and offsets that take them to another part of the noise.
      const float n = Noise(static_cast<float>(x) / 6.0f, static_cast<float>(y) / 6.0f);
      return Clamp01((1.0f - d / 30.0f) * (0.6f + 0.8f * n));
    }
    case 11: {                                                                // cloud
      const float n = Noise(static_cast<float>(x) / 10.0f + 7, static_cast<float>(y) / 10.0f + 3);
      return Clamp01((1.0f - d / 31.0f) * (0.3f + 0.9f * n));
    }
    case 12: {                                                                // smoke
      const float n = Noise(static_cast<float>(x) / 5.0f + 11, static_cast<float>(y) / 5.0f + 5);
      return Clamp01(std::exp(-d * d / 300.0f) * (0.4f + 0.6f * n));
    }
    case 13: {                                                                // snow, six arms
      // Six peaks per turn, the first pointing right; a small disk fills the middle where the arms
      // meet.
      const float arm = std::pow(std::fabs(std::cos(3.0f * a)), 30.0f);
      return Clamp01((arm * Edge(d, 29, 1.5f)) + Edge(d, 5, 1.5f));
    }
    default: return 0;
  }
}

// Can be called repeatedly: shapes that have a texture are passed over, so a call makes only what
// is lacking.
void MakeShapes() {
  std::vector<uint8_t> pixels(kShapeSize * kShapeSize * 4);
  for (int s = 0; s < kShapeCount; ++s) {
    if (g_shapeTextures[s] >= 0) continue;
    for (int y = 0; y < kShapeSize; ++y)
      for (int x = 0; x < kShapeSize; ++x) {
        uint8_t* p = &pixels[static_cast<size_t>((y * kShapeSize + x) * 4)];
        // The colour stays white even where alpha is 0, so the tint alone decides the drawn
        // colour.
        p[0] = p[1] = p[2] = 255;
        // The conversion to a byte relies on ShapeAlpha staying within 0 to 1, which is why its
        // cases clamp.
        p[3] = static_cast<uint8_t>(std::lround(ShapeAlpha(s, x, y) * 255.0f));
      }
    g_shapeTextures[s] = Texture_AddFromPixels(kShapeSize, kShapeSize, pixels.data(), pixels.size(), 6);
  }
}

// Keeps the four blend factors and puts them back when additive drawing turned them over.
class BlendGuard {
 public:
  // The factors are read up front even if nothing additive follows; they are written back only
  // after a switch.
  BlendGuard() {
    for (int k = 0; k < 4; ++k) m_saved[k] = RenderStates().GetRenderState(kStates[k]);
  }
  ~BlendGuard() { Restore(); }
  BlendGuard(const BlendGuard&) = delete;
  BlendGuard& operator=(const BlendGuard&) = delete;
  // Touches the render state only when the mode changes, so a run of particles of one kind sets it
  // once.
  void Set(bool additive) {
    if (additive && !m_additive) {
      Graphics_SetBlendMode(1);
      m_additive = true;
    } else if (!additive && m_additive) {
      Restore();
    }
  }

 private:
  // Without a switch this does nothing, so the destructor can run after Set(false) and on every
  // early return of DrawRange.
  void Restore() {
    if (!m_additive) return;
    for (int k = 0; k < 4; ++k) RenderStates().SetRenderState(kStates[k], m_saved[k]);
    m_additive = false;
  }
  static constexpr int kStates[4] = {kRsSrcBlend, kRsDestBlend, kRsSrcBlendAlpha, kRsDestBlendAlpha};
  uint32_t m_saved[4] = {};
  bool m_additive = false;
};

// Swaps the world matrix for the length of a scope. Guards nest: the inner one puts back what the
// outer one had set.
class WorldGuard {
 public:
  // False leaves the matrix alone, both here and in the destructor; true draws with the identity.
  explicit WorldGuard(bool active) : m_active(active) {
    if (!active) return;
    Graphics_GetMatrix(kMatrixWorld, &m_saved);
    Matrix identity;
    Matrix_Identity(&identity);
    Graphics_SetMatrix(kMatrixWorld, identity);
  }
  explicit WorldGuard(const Matrix& world) : m_active(true) {
    Graphics_GetMatrix(kMatrixWorld, &m_saved);
    Graphics_SetMatrix(kMatrixWorld, world);
  }
  ~WorldGuard() {
    if (m_active) Graphics_SetMatrix(kMatrixWorld, m_saved);
  }
  WorldGuard(const WorldGuard&) = delete;
  WorldGuard& operator=(const WorldGuard&) = delete;
  const Matrix& Saved() const { return m_saved; }

 private:
  bool m_active;
  Matrix m_saved{};
};

// Two triangles centred on (x, y), with the angle in degrees. Nothing is drawn when the batch
// gives no room for the six vertices.
void ShapeQuad(DeviceTexture* texture, float x, float y, float sx, float sy, float angle, uint32_t colour,
               float alpha) {
  auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, texture, kVertexTextured, 6));
  if (!v) return;
  // Only the centre is cut to whole pixels, toward zero (10.7 becomes 10); the scaled corners keep
  // their fractions.
  const float cx = std::trunc(x), cy = std::trunc(y);
  const float hx = 32.0f * sx, hy = 32.0f * sy;
  const float offsets[6][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {hx, hy}, {-hx, hy}, {-hx, -hy}};
  const float uvs[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
  const uint32_t* c = Draw_QuadColours(colour, alpha);
  // Spreads the four corner colours, in order from the top left round to the bottom left, over the
  // six vertices in the order of `offsets`.
  const uint32_t corner[6] = {c[0], c[1], c[2], c[2], c[3], c[0]};
  const bool rotate = std::fabs(angle) >= 0.0001f;
  const float r = angle * kPi / 180.0f, cs = std::cos(r), sn = std::sin(r);
  const float depth = Draw_GetDepth();
  for (int k = 0; k < 6; ++k) {
    const float dx = offsets[k][0], dy = offsets[k][1];
    v[k].u = uvs[k][0];
    v[k].v = uvs[k][1];
    v[k].colour = corner[k];
    // Positive angles turn counter-clockwise with y running down: at 90 degrees the offset (32, 0)
    // becomes (0, -32), straight up.
    v[k].x = rotate ? cx + cs * dx + sn * dy : cx + dx;
    v[k].y = rotate ? cy - sn * dx + cs * dy : cy + dy;
    v[k].z = depth;
  }
}

// What one particle type draws with; consecutive particles mostly share their type.
struct TypeLook {
  int32_t id = -2;
  const CParticleType* type = nullptr;
  CSprite* sprite = nullptr;
  TPE* image = nullptr;
  DeviceTexture* texture = nullptr;
  bool stop = false;  // the emitter's drawing ends at a particle of this type
};

// Picks the source in a fixed order: an existing sprite, then the game data's image, then the
// generated texture. The two ways to fail differ: an unknown type leaves `type` null and only its
// particles are skipped, while `stop` ends the emitter's drawing.
void Look(int32_t id, TypeLook* look) {
  *look = TypeLook();
  look->id = id;
  const CParticleType* t = ParticleType_Get(id);
  look->type = t;
  if (!t) return;
  if (Sprite_Exists(t->sprite)) {
    look->sprite = Sprite_Get(t->sprite);
    look->stop = look->sprite->m_frameCount <= 0;
    return;
  }
  if (t->shape < 0 || t->shape >= kShapeCount) {
    look->stop = true;
    return;
  }
  if (!g_imagesBound) Particle_BindShapeImages();
  look->image = g_shapeImages[t->shape];
  if (look->image) return;
  // Covers a start without a device and shapes freed since.
  if (g_shapeTextures[t->shape] < 0) MakeShapes();
  look->texture = Texture_GetDeviceTexture(g_shapeTextures[t->shape]);
  look->stop = !look->texture;
}

void DrawRange(const CParticleSystem* s, const CParticleEmitter* e, uint32_t colour, float alpha) {
  // Particles of a global-space system already hold room positions; others are relative to the
  // system.
  const float ox = s->globalSpace ? 0.0f : s->x, oy = s->globalSpace ? 0.0f : s->y;
  BlendGuard blend;
  TypeLook look;
  const int32_t n = e->count;
  for (int32_t k = 0; k < n; ++k) {
    // Three particles are visited as 0, 1, 2 with oldToNew and as 2, 1, 0 without it.
    const CParticle* p = e->particles[static_cast<size_t>(s->oldToNew ? k : n - 1 - k)];
    // Ends the whole emitter, not just this particle, and keeps the division by life below from
    // meeting zero.
    if (p->life <= 0) return;
    if (p->type != look.id) Look(p->type, &look);
    const CParticleType* t = look.type;
    if (!t) continue;
    if (look.stop) return;
    const float aw = Particle_Wiggle(static_cast<float>(Particle_WigglePhase(p->age, p->seed, 2, 16)) * 0.25f);
    const float sw = Particle_Wiggle(static_cast<float>(Particle_WigglePhase(p->age, p->seed, 1, 16)) * 0.25f);
    const float angle = p->orientation + (t->angRelative ? p->direction : 0.0f) + aw * t->angWiggle;
    // The wiggle is added before scaling: size 1, wiggle -0.2 and scale 2 give 1.6. Both axes
    // share the factor `sw`.
    const float sx = (p->sizeX + sw * t->sizeXWiggle) * t->xscale;
    const float sy = (p->sizeY + sw * t->sizeYWiggle) * t->yscale;
    blend.Set(t->additive);
    const uint32_t c = Colour_Multiply(static_cast<uint32_t>(s->colour),
                                       Colour_Multiply(static_cast<uint32_t>(p->colour), colour));
    const float a = s->alpha * p->alpha * alpha;
    const float x = ox + p->x, y = oy + p->y;
    if (look.sprite) {
      int64_t frame = p->imageIndex;
      // Stretched, the animation spans the particle's life: 10 frames at age 15 of 60 give frame
      // 2. Otherwise it moves one frame per unit of age. The product is 64-bit, so a long life
      // cannot overflow it.
      if (t->animate) frame += t->stretch ? int64_t{look.sprite->m_frameCount} * p->age / p->life : p->age;
      look.sprite->Draw(static_cast<float>(frame), x, y, sx, sy, angle, c, a);
    } else if (look.image) {
      // This call gets radians; the sprite and ShapeQuad are handed degrees.
      TPE_DrawExt(look.image, 32, 32, x, y, sx, sy, angle * 0.017453292f, c, a);
    } else {
      ShapeQuad(look.texture, x, y, sx, sy, angle, c, a);
    }
  }
}

}  // namespace

void ParticleSystem_SetMatrix(int32_t id, const float matrix[16]) {
  if (CParticleSystem* s = ParticleSystem_Get(id))
    for (int k = 0; k < 16; ++k) s->matrix[k] = matrix[k];
}

// Does not look at automaticDraw, so an explicit call draws a system whose layer element is
// skipped.
void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha) {
  const CParticleSystem* s = ParticleSystem_Get(id);
  if (!s) return;
  // A global-space system ignores the world matrix in force, including the one
  // ParticleSystem_DrawElement has just set.
  WorldGuard world(s->globalSpace);
  for (const CParticleEmitter* e : s->emitters)
    if (e->enabled) DrawRange(s, e, colour, alpha);
}

void ParticleSystem_DrawElement(const LayerParticleSystemElement* element) {
  const CParticleSystem* s = element ? ParticleSystem_Get(element->m_system) : nullptr;
  if (!s || !s->automaticDraw) return;
  Matrix t, sc, r, m;
  Matrix_Identity(&t);
  // The system's position is moved to the origin so scale and rotation pivot on it, then added
  // back with the element's. With the system at x 100, scale 2, no angle and the element at 10, a
  // particle at 105 becomes 5, then 10, then 120.
  t.m[12] = -s->x;
  t.m[13] = -s->y;
  Matrix_Identity(&sc);
  sc.m[0] = element->m_xscale;
  sc.m[5] = element->m_yscale;
  Matrix_BuildRotationZ(&r, s->angle + element->m_angle);
  Matrix_Multiply(&m, t, sc);
  // Output and input are the same matrix here and in the world product, so Matrix_Multiply has to
  // allow that.
  Matrix_Multiply(&m, m, r);
  m.m[12] += element->m_x + s->x;
  m.m[13] += element->m_y + s->y;
  Matrix world;
  Graphics_GetMatrix(kMatrixWorld, &world);
  // The element's transform applies first, then the world matrix already in force.
  Matrix_Multiply(&world, m, world);
  WorldGuard guard(world);
  // Stores the element's own transform, without the world matrix.
  ParticleSystem_SetMatrix(element->m_system, m.m);
  ParticleSystem_Draw(element->m_system, element->m_blend, element->m_alpha);
}

void Particle_CreateShapeTextures() {
  // Without a device nothing is made, and Look makes the textures at first use.
  if (Display_GetDevice()) MakeShapes();
}

void Particle_FreeShapeTextures() {
  for (int32_t& t : g_shapeTextures) {
    // The id may outlive its table entry, so the entry is checked before freeing.
    if (t >= 0 && Texture_GetEntry(t)) Texture_Free(t);
    t = -1;
  }
  // The images are only forgotten, as they belong to the game data's table; clearing the flag
  // makes the next drawing search again.
  for (TPE*& image : g_shapeImages) image = nullptr;
  g_imagesBound = false;
}

void Particle_BindShapeImages() {
  // The position in this list is the shape number, so the order must match the cases of
  // ShapeAlpha.
  static const char* const kNames[kShapeCount] = {
      "pt_shape_pixel",     "pt_shape_disk",  "pt_shape_square", "pt_shape_line",  "pt_shape_star",
      "pt_shape_circle",    "pt_shape_ring",  "pt_shape_sphere", "pt_shape_flare", "pt_shape_spark",
      "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke",  "pt_shape_snow"};
  for (int s = 0; s < kShapeCount; ++s) {
    const EmbeddedImage* image = EmbeddedImage_Find(kNames[s], true);
    // The drawing reads the entry only; the table keeps it const.
    g_shapeImages[s] = image ? const_cast<TPE*>(image->tpe) : nullptr;
  }
  // Set even when no name was found, so a game without these images is not searched again for each
  // new look.
  g_imagesBound = true;
}

// Gives -1 for a number out of range and for a shape not made yet; it never makes one.
int32_t Particle_ShapeTexture(int32_t shape) {
  return shape >= 0 && shape < kShapeCount ? g_shapeTextures[shape] : -1;
}
