// Ready-made effects: private particle types reconfigured on every call, placed in two private
// systems (below and above the instances) or in a layer's own effect system.
#include <cmath>

#include "layers/Layers.h"
#include "layers/Particles.h"
#include "library/math/Random.h"

namespace {

// The total is six slots for kind 0, 24 for the eight kinds with a type per size, three for kind 3
// and one each for kinds 10 and 11. TypeFor's arithmetic depends on this layout, so the two must
// change together.
constexpr int kEffectTypes = 35;
int32_t g_below = -1, g_above = -1;
int32_t g_types[kEffectTypes];
bool g_typesMade = false;

// Any size other than 0 and 2, negative ones too, becomes index 1, so the result always fits the
// three-entry tables.
int SizeIndex(int32_t size) { return size == 0 ? 0 : (size == 2 ? 2 : 1); }

// Slots: kind 0 two per size; kinds 1, 2 and 4-9 three each; kind 3 three reserved; 10 and 11 one.
int32_t TypeFor(int32_t kind, int size, int which = 0) {
  if (kind == 0) return g_types[size * 2 + which];
  if (kind == 3) return g_types[30];
  if (kind == 10) return g_types[33];
  if (kind == 11) return g_types[34];
  const int group = kind <= 2 ? kind - 1 : kind - 2;  // 1,2 -> 0,1; 4..9 -> 2..7
  // Living particles read their type again on every step, so with a type per size a small effect
  // keeps its growth while a large one of the same kind is configured. Kind 5 at size index 1:
  // group 3, slot 6 + 9 + 1 = 16.
  return g_types[6 + group * 3 + size];
}

int32_t L(float n, float f) { return Particle_Truncate(std::nearbyint(n / f)); }

// The middle value is the mean of the ends, which turns the two halves of StepLook's fade into one
// straight line: 0.6 and 0 give 0.6, 0.3, 0.
void Alpha2(CParticleType* t, float p, float q) {
  t->alpha1 = p;
  t->alpha2 = (p + q) / 2;
  t->alpha3 = q;
}
void RandomOrientation(CParticleType* t) {
  t->angMin = 0, t->angMax = 360, t->angIncr = 0, t->angWiggle = 0, t->angRelative = false;
}
void RandomDirection(CParticleType* t) { t->dirMin = 0, t->dirMax = 360, t->dirIncr = 0, t->dirWiggle = 0; }
// Width and height share their bounds, and Particle_Spawn uses one random number for both, so a
// particle keeps its proportions.
void Size(CParticleType* t, float min, float max, float incr) {
  t->sizeXMin = t->sizeYMin = min;
  t->sizeXMax = t->sizeYMax = max;
  t->sizeXIncr = t->sizeYIncr = incr;
  t->sizeXWiggle = t->sizeYWiggle = 0;
}
void Life(CParticleType* t, int32_t min, int32_t max) { t->lifeMin = min, t->lifeMax = max; }
void Shape(CParticleType* t, int32_t shape) { t->shape = shape, t->sprite = -1; }

// The colour passed here replaces the one the type gives at birth. Later steps leave it alone
// unless the type's colourMode is 1 or 2.
void Emit(int32_t system, float x, float y, int32_t type, int32_t count, int32_t colour) {
  ParticleSystem_CreateParticles(system, x, y, type, count, true, colour);
}

// Rain and snow: `count` particles spread over the room's width (and a fifth more), just above it.
void AcrossTheRoom(int32_t system, int32_t type, int count, float roomWidth, float xOffset, int32_t colour) {
  // One call per particle, because a single call puts its whole count at one point.
  for (int k = 0; k < count; ++k) {
    const float px = roomWidth * static_cast<float>(Random_Real(1) * 1.2) + xOffset;
    const float py = static_cast<float>(Random_Real(20)) - 30;
    Emit(system, px, py, type, 1, colour);
  }
}

// Twenty pieces fly outwards and slow down around one growing core of colour 0. The core lives as
// long as the longest-lived piece: 15 steps against 10 to 15 at size index 0 and f = 1.
void Explosion(int32_t system, float x, float y, int s, int32_t colour, float f) {
  static const float kPieceSize[3][2] = {{0.1f, 0.05f}, {0.3f, 0.1f}, {0.4f, 0.2f}};
  static const float kPieceSpeed[3][2] = {{2, -0.1f}, {4, -0.18f}, {7, -0.2f}};
  static const int kPieceLife[3][2] = {{10, 15}, {12, 17}, {15, 20}};
  static const float kCore[3][2] = {{0.1f, 0.1f}, {0.3f, 0.2f}, {0.4f, 0.4f}};
  CParticleType* pieces = ParticleType_Get(TypeFor(0, s, 0));
  CParticleType* core = ParticleType_Get(TypeFor(0, s, 1));
  Shape(pieces, 10);
  RandomOrientation(pieces);
  Size(pieces, kPieceSize[s][0], kPieceSize[s][0], kPieceSize[s][1] * f);
  pieces->speedMin = pieces->speedMax = kPieceSpeed[s][0] * f;
  pieces->speedIncr = kPieceSpeed[s][1] * f;
  Life(pieces, L(static_cast<float>(kPieceLife[s][0]), f), L(static_cast<float>(kPieceLife[s][1]), f));
  RandomDirection(pieces);
  Alpha2(pieces, 0.6f, 0);
  Shape(core, 10);
  RandomOrientation(core);
  Size(core, kCore[s][0], kCore[s][0], kCore[s][1] * f);
  Life(core, L(static_cast<float>(kPieceLife[s][1]), f), L(static_cast<float>(kPieceLife[s][1]), f));
  Alpha2(core, 0.8f, 0);
  Emit(system, x, y, TypeFor(0, s, 0), 20, colour);
  Emit(system, x, y, TypeFor(0, s, 1), 1, 0);
}

}  // namespace

// Scales effects tuned for 30 steps a second. Speed 60 at 60 fps gives 30 / 60 = 0.5; speed 60 at
// 40 fps has a ratio of 1.5, so the real rate counts and the result is 30 / 40 = 0.75. Without a
// room, or with either rate at 30 or below, it is 1.
float SimpleEffect_SpeedFactor() {
  const ParticleHooks& h = Particle_Hooks();
  if (!h.hasRoom || !h.hasRoom()) return 1;
  const double a = h.gameSpeed ? h.gameSpeed() : 30, b = h.fps ? h.fps() : 30;
  if (a > 30 && b > 30) return static_cast<float>(a / b < 1.2 ? 30 / a : 30 / b);
  return 1;
}

// Can be called repeatedly: a system that no longer exists is made again with its depth, while the
// types are made once, guarded by the flag.
void SimpleEffect_Init() {
  const bool layers = LayerManager_InUse();
  if (!ParticleSystem_Exists(g_below)) {
    g_below = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(g_below, layers ? 50.0f : 100000.0f);
  }
  if (!ParticleSystem_Exists(g_above)) {
    g_above = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(g_above, layers ? -15000.0f : -100000.0f);
  }
  if (!g_typesMade) {
    for (int32_t& t : g_types) t = ParticleType_Create();
    g_typesMade = true;
  }
}

// Does not create anything, so the id is -1 until SimpleEffect_Init has run.
int32_t SimpleEffect_System(bool above) { return above ? g_above : g_below; }

// Effects placed in a caller's own system are not touched.
void SimpleEffect_Clear() {
  ParticleSystem_ClearParticles(g_below);
  ParticleSystem_ClearParticles(g_above);
}

// Only forgets the ids and destroys nothing; the next SimpleEffect_Init makes new systems and
// types.
void SimpleEffect_ResetForTests() {
  g_typesMade = false;
  g_below = g_above = -1;
}

void SimpleEffect_Create(int32_t system, int32_t kind, float x, float y, int32_t size, int32_t colour) {
  SimpleEffect_Init();
  // Must come before TypeFor: kind 12 would give group 10 and slot 36 or more, past the end of
  // g_types.
  if (kind < 0 || kind > 11) return;
  const int s = SizeIndex(size);
  const float f = SimpleEffect_SpeedFactor();
  const int32_t id = TypeFor(kind, s);
  CParticleType* t = ParticleType_Get(id);
  if (!t) return;
  const ParticleHooks& h = Particle_Hooks();
  const bool room = h.hasRoom && h.hasRoom();
  const float roomW = room && h.roomWidth ? static_cast<float>(h.roomWidth()) : 0;
  const float roomH = room && h.roomHeight ? static_cast<float>(h.roomHeight()) : 0;
  switch (kind) {
    case 0: Explosion(system, x, y, s, colour, f); return;
    case 1:
    case 2: {
      static const float kIncr[2][3] = {{0.15f, 0.25f, 0.4f}, {0.2f, 0.35f, 0.6f}};
      static const int kLife[3][2] = {{10, 12}, {13, 15}, {18, 20}};
      Shape(t, 6);
      Alpha2(t, 1, 0);
      // Born with no size and grown by StepLook. Kind 1, size index 0, f = 1: a particle of life
      // 10 grows nine times by 0.15, to 1.35, and is removed on its tenth step.
      Size(t, 0, 0, kIncr[kind - 1][s] * f);
      if (kind == 2) t->xscale = 1, t->yscale = 0.5f;
      Life(t, L(static_cast<float>(kLife[s][0]), f), L(static_cast<float>(kLife[s][1]), f));
      Emit(system, x, y, id, 1, colour);
      return;
    }
    case 3: {
      static const float kSpeed[3] = {3, 6, 8};
      static const int kLife[3][2] = {{15, 25}, {20, 30}, {30, 40}};
      static const float kGravity[3] = {0.1f, 0.15f, 0.17f};
      static const int kCount[3] = {75, 150, 250};
      Shape(t, 8);
      Size(t, 0.1f, 0.2f, 0);
      RandomDirection(t);
      Alpha2(t, 1, 0.4f);
      // StepMotion subtracts the sine from y, so 270 degrees pulls down the screen.
      t->gravDir = 270;
      t->speedMin = 0.5f * f;
      t->speedMax = kSpeed[s] * f;
      Life(t, L(static_cast<float>(kLife[s][0]), f), L(static_cast<float>(kLife[s][1]), f));
      t->gravAmount = kGravity[s] * f;
      Emit(system, x, y, id, kCount[s], colour);
      return;
    }
    case 4:
    case 5: {
      static const float kSize[3][2] = {{0.2f, 0.4f}, {0.4f, 0.7f}, {0.4f, 1}};
      static const int kLife[3] = {25, 30, 50};
      static const float kSpeed[3][2] = {{3, 4}, {5, 6}, {6, 7}};
      static const int kCount[3] = {6, 11, 16};
      static const int kR[3] = {5, 15, 30};
      Shape(t, 10);
      // At f = 1 a particle born at 0.2 reaches zero after 20 steps; StepLook stops the size there
      // for the rest of its life.
      Size(t, kSize[s][0], kSize[s][1], -0.01f * f);
      Alpha2(t, 0.4f, 0);
      Life(t, L(static_cast<float>(kLife[s]), f), L(static_cast<float>(kLife[s]), f));
      if (kind == 5) {
        t->speedMin = kSpeed[s][0] * f;
        t->speedMax = kSpeed[s][1] * f;
        t->dirMin = t->dirMax = 90;
      }
      const int r = kR[s];
      for (int k = 0; k < kCount[s]; ++k) {
        // The y offset is drawn before the x offset; swapping them would change the picture for a
        // given seed. Subtracting r centres the square on the given point.
        const int j = Random_IRandom(2 * r), i = Random_IRandom(2 * r);
        Emit(system, x - static_cast<float>(r) + static_cast<float>(i), y - static_cast<float>(r) + static_cast<float>(j),
             id, 1, colour);
      }
      return;
    }
    case 6:
    case 7:
    case 8: {
      static const int kShapes[3] = {4, 9, 8};
      static const float kSize[3] = {0.4f, 0.75f, 1.2f};
      static const float kIncr[3] = {-0.02f, -0.03f, -0.04f};
      static const int kLife[3] = {20, 25, 30};
      Shape(t, kShapes[kind - 6]);
      RandomOrientation(t);
      // A maximum below the minimum works for sizes, because Particle_Spawn interpolates between
      // them: the result lies between 0.4 and 0.3. At f = 1 the shrinking uses up the starting
      // size over the life, as in 25 * 0.03 = 0.75.
      Size(t, kSize[s], (kind == 6 && s == 0) ? 0.3f : kSize[s], kIncr[s] * f);
      Life(t, L(static_cast<float>(kLife[s]), f), L(static_cast<float>(kLife[s]), f));
      Emit(system, x, y, id, 1, colour);
      return;
    }
    case 9: {
      static const float kSize[3] = {2, 4, 8};
      Shape(t, 10);
      Size(t, kSize[s], kSize[s], 0);
      t->xscale = 1, t->yscale = 0.5f;
      // Fades in and out again: at f = 1 the peak of 0.3 comes at age 50 of 100.
      t->alpha1 = 0, t->alpha2 = 0.3f, t->alpha3 = 0;
      Life(t, L(100, f), L(100, f));
      Emit(system, x, y, id, 1, colour);
      return;
    }
    case 10: {
      if (!room) return;
      static const int kCount[3] = {2, 5, 9};
      Shape(t, 3);
      Size(t, 0.2f, 0.3f, 0);
      t->angMin = t->angMax = 0, t->angRelative = true;
      t->speedMin = t->speedMax = 7 * f;
      t->dirMin = t->dirMax = 260;
      t->alpha1 = t->alpha2 = t->alpha3 = 0.4f;
      // Long enough to cross the room: a height of 480 at f = 1 gives 96 steps of 7 units, about
      // 670 along a nearly vertical path.
      Life(t, L(roomH * 0.2f, f), L(roomH * 0.2f, f));
      AcrossTheRoom(system, id, kCount[s], roomW, 0, colour);
      return;
    }
    case 11: {
      if (!room) return;
      static const int kCount[3] = {1, 3, 7};
      Shape(t, 13);
      Size(t, 0.1f, 0.25f, 0);
      t->alpha1 = t->alpha2 = t->alpha3 = 0.6f;
      RandomOrientation(t);
      t->speedMin = 2.5f * f, t->speedMax = 3 * f;
      t->dirMin = 240, t->dirMax = 300, t->dirWiggle = 20;
      t->lifeMin = Particle_Truncate(std::nearbyint(roomH * 0.5f / f));
      t->lifeMax = Particle_Truncate(std::nearbyint(static_cast<double>(roomH) * 0.5 / f));
      // The directions lean equally to both sides of straight down, so the band starts left of the
      // room: from -60 to 708 for a width of 640.
      AcrossTheRoom(system, id, kCount[s], roomW, -60, colour);
      return;
    }
    default: return;
  }
}
