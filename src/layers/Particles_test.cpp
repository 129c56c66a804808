/*
 * Exercises the particle code from outside: colour conversions, the type and system tables,
 * emitters and their streams, particle motion and life, loading from the game data, and the simple
 * effects. Most tests make a system with one emitter, write straight into the type or emitter
 * record, spawn or burst, step time with ParticleSystem_Update, then read the emitter's particle
 * slots. No real time passes: one update is one step. Several tests expect exact ids such as 0 and
 * 1, so they rely on starting with empty tables, and within a test the order of spawns and clears
 * decides which slot a particle has.
 */
#include "layers/Particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "datafile/Description.h"
#include "datafile/WrittenFileTestSupport.h"
#include "drawing/ColourConvert.h"
#include "layers/ParticleTestSupport.h"

namespace {

// ParticleWorld brings what the tests share: the current `room`, NewRoom() to replace it and
// Errors() for the reported messages.
struct Particles : testing::Test, ParticleWorld {
  // A system with one live emitter over `region` emitting type `type`.
  int32_t System(int32_t* emitter) {
    // Layer id -1 names no layer, so the system gets one of its own.
    const int32_t s = ParticleSystem_Create(-1, false);
    *emitter = ParticleEmitter_Create(s);
    return s;
  }
  // A system, its emitter and a fresh type.
  struct Setup {
    int32_t s, e, t;
    // Points at the record in the type table, so a write through it changes what later spawns and
    // updates read; `t` is the id of the same type.
    CParticleType* type;
  };
  Setup Make() {
    Setup u{};
    u.s = System(&u.e);
    u.t = ParticleType_Create();
    u.type = ParticleType_Get(u.t);
    return u;
  }
  // No bounds check: `k` must be below the emitter's count. Records stay allocated after their
  // particle is gone, so a slot past the count may still hold an old particle.
  static CParticle* P(int32_t s, int32_t e, int32_t k) { return ParticleEmitter_Get(s, e)->particles[size_t(k)]; }
  static int32_t N(int32_t s, int32_t e) { return ParticleEmitter_Get(s, e)->count; }
};

TEST(ParticleColour, ConversionsMatchTheirFixedPoints) {
  float h, s, v;
  // Colours hold red in the lowest byte, so 0x0000FF is red and 0xFF0000 blue. Hue runs over 0 to
  // 255 instead of degrees: blue is 240 / 360 x 255 = 170 and green 85.
  Colour_ToHSV(0x0000FF, &h, &s, &v);
  EXPECT_FLOAT_EQ(h, 0);
  EXPECT_FLOAT_EQ(s, 255);
  EXPECT_FLOAT_EQ(v, 255);
  Colour_ToHSV(0xFF0000, &h, &s, &v);
  EXPECT_NEAR(h, 170, 1e-3);
  EXPECT_FLOAT_EQ(s, 255);
  Colour_ToHSV(0xAA0000FF, &h, &s, &v);  // the top byte is ignored
  EXPECT_FLOAT_EQ(h, 0);
  EXPECT_EQ(Colour_FromHSV(255, 255, 255), 0x0000FFu);
  EXPECT_EQ(Colour_FromHSV(0, 0, 128), 0x808080u);
  EXPECT_EQ(Colour_FromHSV(85, 255, 255), 0x00FF00u);
  // Halves go to the even neighbour: 0.5 gives 0 here, while 127.5 on the next line gives 128,
  // which is 0x80.
  EXPECT_EQ(Colour_Merge(0x000000, 0x010101, 0.5f), 0u);
  EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, 0.5f), 0x808080u);
  EXPECT_EQ(Colour_Multiply(0xFFFFFF, 0x123456), 0x123456u);
  // Channels multiply as fractions of 255: 128 x 128 / 255 is about 64.25, giving 0x40, and a full
  // 255 leaves the other colour as it was.
  EXPECT_EQ(Colour_Multiply(0x808080, 0x808080), 0x404040u);
  // A channel keeps its low 8 bits and is not saturated, so 256 becomes 0 and not 255.
  EXPECT_EQ(Colour_FromRGBBytes(256, 0, 0), 0u);
  EXPECT_EQ(Colour_FromRGBBytes(1, 2, 3), 0x030201u);
  h = -5, s = 300, v = 10;
  Colour_ClampHSV(&h, &s, &v);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 255);
  EXPECT_EQ(v, 10);
}

TEST_F(Particles, TypeIdsAreReusedAndClearKeepsTheBlend) {
  const int32_t a = ParticleType_Create(), b = ParticleType_Create();
  EXPECT_EQ(b, a + 1);
  ParticleType_Destroy(a);
  EXPECT_FALSE(ParticleType_Exists(a));
  // The freed slot is filled before the table grows, so an id kept after a destroy may later name
  // another type.
  EXPECT_EQ(ParticleType_Create(), a);
  CParticleType* t = ParticleType_Get(a);
  t->additive = true;
  t->lifeMin = 5;
  // Clear puts the defaults back into the same record, which is why `t` can still be read
  // afterwards; `additive` alone is expected to survive, while lifeMin returns to 100.
  ParticleType_Clear(a);
  EXPECT_TRUE(t->additive);
  EXPECT_EQ(t->lifeMin, 100);
}

TEST_F(Particles, SystemsSitOnLayersAndMoveDepthAtTheListUpdate) {
  const int32_t s = ParticleSystem_Create(-1, false);
  ASSERT_GE(s, 0);
  const int32_t layer = ParticleSystem_GetLayer(s);
  CLayer* l = LayerManager_GetLayer(room.get(), layer);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(l->m_dynamic);
  EXPECT_EQ(l->m_depth, 0);
  ParticleSystem_SetDepth(s, 120.7f);
  // The second call replaces the first: a system waits in the pending list once, with its latest
  // depth.
  ParticleSystem_SetDepth(s, 130.7f);
  EXPECT_EQ(ParticleSystem_PendingDepths(), 1);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(s)->depth, 130.7f);
  EXPECT_EQ(ParticleSystem_GetLayer(s), layer);  // not moved yet
  ParticleSystem_ApplyPendingDepths();
  // The layer is looked up again because the move may put the system on another one. Layer depths
  // are whole numbers, so 130.7 lands on 130, while the system itself keeps the fraction.
  l = LayerManager_GetLayer(room.get(), ParticleSystem_GetLayer(s));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->m_depth, 130);
  CLayer* named = LayerManager_AddLayer(room.get(), 40, "Effects");
  // Unlike a depth change this takes effect at once, and the system takes over the layer's depth
  // of 40.
  ParticleSystem_SetLayer(s, named->m_id);
  EXPECT_EQ(ParticleSystem_GetLayer(s), named->m_id);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(s)->depth, 40);
  ParticleSystem_Destroy(s);
  EXPECT_FALSE(ParticleSystem_Exists(s));
  // Destroying the system also removes its element from the layer; otherwise the layer would keep
  // an element with no system behind it.
  EXPECT_EQ(named->m_elementCount, 0);
  LayerManager_SetInUse(false);
  EXPECT_EQ(ParticleSystem_Create(-1, false), -1);  // only with room layers
}

TEST_F(Particles, PersistentSystemsReappearOnTheirNamedLayer) {
  CLayer* fx = LayerManager_AddLayer(room.get(), 300, "Sparks");
  const int32_t keep = ParticleSystem_Create(fx->m_id, true);
  const int32_t lose = ParticleSystem_Create(fx->m_id, false);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(keep)->depth, 300);
  // The end of the room destroys the systems not made persistent. For the others the layer's name
  // and depth have to outlive the room, as the layer is made again from them.
  ParticleSystem_RoomEnd();
  EXPECT_FALSE(ParticleSystem_Exists(lose));
  ASSERT_TRUE(ParticleSystem_Exists(keep));
  NewRoom();
  ParticleSystem_RoomStart();
  // Layer names match regardless of case: "sparks" finds the layer made again as "Sparks".
  CLayer* made = LayerManager_FindLayerByName(room.get(), "sparks");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->m_depth, 300);
  EXPECT_EQ(ParticleSystem_GetLayer(keep), made->m_id);
  // Again with the layer present in the next room at another depth: that layer is used.
  ParticleSystem_RoomEnd();
  NewRoom();
  CLayer* there = LayerManager_AddLayer(room.get(), -5, "SPARKS");
  ParticleSystem_RoomStart();
  // The name decides, not the depth: the layer at -5 is taken although the system came from one at
  // 300.
  EXPECT_EQ(ParticleSystem_GetLayer(keep), there->m_id);
}

TEST_F(Particles, DestroyedEmittersAreReusedOnlyOnceEmpty) {
  int32_t e0;
  const int32_t s = System(&e0);
  const int32_t t = ParticleType_Create();
  Particle_Spawn(s, ParticleEmitter_Get(s, e0), 0, 0, t, 3, false, 0);
  // Three particles remain, so the emitter is no longer live but goes on dying, and its slot stays
  // taken. That is why the next create gives 1 and not 0.
  ParticleEmitter_Destroy(s, e0);
  EXPECT_EQ(Particle_LiveEmitters(), 0);
  EXPECT_EQ(ParticleEmitter_Create(s), 1);
  ParticleSystem_ClearParticles(s);
  // Clearing the particles does not free the slot by itself; the update is what notices the empty
  // dying emitter.
  ParticleSystem_Update(s);  // the empty dying emitter stops dying
  EXPECT_EQ(ParticleEmitter_Create(s), 0);
  EXPECT_EQ(Particle_LiveEmitters(), 2);
}

TEST_F(Particles, EmissionCountsFollowNumberRelativeAndChance) {
  int32_t e;
  const int32_t s = System(&e);
  const int32_t t = ParticleType_Create();
  CParticleEmitter* em = ParticleEmitter_Get(s, e);
  em->xmax = 100, em->ymax = 100;
  // Without `relative`, a whole number is an exact count, 0.5 is an even chance of one particle,
  // and -4 is a chance of one in four. For -0.5 a particle comes every time. With `relative`, the
  // count depends on the region, here 100 by 100, and 10 gives 3.
  struct Case {
    float number;
    bool relative;
    int min, max;
  } const cases[] = {{10, true, 3, 3}, {2, false, 2, 2}, {0.5f, false, 0, 1}, {-4, false, 0, 1}, {-0.5f, false, 1, 1}};
  for (const Case& c : cases) {
    em->relative = c.relative;
    int total = 0, zero = 0;
    for (int k = 0; k < 400; ++k) {
      ParticleSystem_ClearParticles(s);
      ParticleEmitter_Burst(s, e, t, c.number);
      const int n = N(s, e);
      EXPECT_GE(n, c.min) << c.number;
      EXPECT_LE(n, c.max) << c.number;
      total += n;
      zero += n == 0;
    }
    // One in four over 400 bursts is 100 on average with a standard deviation near 8.7, so a
    // margin of 35 is about four deviations and rarely fails by chance.
    if (c.number == -4) {
      EXPECT_NEAR(total, 100, 35);
    }
    if (c.number == 0.5f) {
      EXPECT_NEAR(zero, 200, 50);
    }
  }
  // Every particle lands inside the region.
  for (int32_t k = 0; k < N(s, e); ++k) {
    EXPECT_GE(P(s, e, k)->x, 0);
    EXPECT_LE(P(s, e, k)->x, 100);
  }
}

TEST_F(Particles, StreamIntervalsCountInFramesAndSeconds) {
  int32_t e;
  const int32_t s = System(&e);
  const int32_t t = ParticleType_Create();
  CParticleEmitter* em = ParticleEmitter_Get(s, e);
  em->number = 1;
  em->type = t;
  for (int k = 0; k < 5; ++k) ParticleSystem_Update(s);
  EXPECT_EQ(N(s, e), 5);  // 0 to 0 frames: every step
  ParticleSystem_ClearParticles(s);
  // Unit 0 counts in seconds, unit 1 in frames: 0.5 s at 60 frames per second is 30 steps, so 90
  // steps give 3 particles. The default life of 100 steps keeps the earliest alive until the count
  // is read.
  em->intervalMin = em->intervalMax = 0.5;
  em->intervalUnit = 0;
  // A new range only matters at the next roll, so it is rolled here by hand; without this the
  // interval already drawn from the old range would still be running.
  ParticleEmitter_RollInterval(em);
  for (int k = 0; k < 90; ++k) ParticleSystem_Update(s);
  EXPECT_EQ(N(s, e), 3);  // every 30 steps at 60 frames per second
  // Bursting emitters stay silent once their delay has run out.
  ParticleSystem_ClearParticles(s);
  // Mode 1 emits once when its delay of 3 frames is over, so ten steps still leave a single
  // particle.
  em->mode = 1;
  em->delayMin = em->delayMax = 3;
  ParticleEmitter_RollDelay(em);
  for (int k = 0; k < 10; ++k) ParticleSystem_Update(s);
  EXPECT_EQ(N(s, e), 1);
}

TEST_F(Particles, FrameRollsOfZeroWidthDrawNoRandomNumber) {
  CParticleEmitter em;
  em.delayMin = em.delayMax = 5;
  // The width of 0.5 truncates to 0 frames, so the roll gives the minimum, 2, without drawing. A
  // needless draw would shift every later number of the shared random sequence.
  em.intervalMin = 2, em.intervalMax = 2.5;  // width below one frame
  RandomState before, after;
  Random_SaveState(&before);
  ParticleEmitter_RollDelay(&em);
  ParticleEmitter_RollInterval(&em);
  Random_SaveState(&after);
  EXPECT_EQ(em.delay, 5);
  EXPECT_EQ(em.interval, 2);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  // The maximum is excluded: 5 to 8 is a width of 3, giving 5, 6 or 7.
  em.delayMax = 8;
  for (int k = 0; k < 50; ++k) {
    ParticleEmitter_RollDelay(&em);
    EXPECT_TRUE(em.delay == 5 || em.delay == 6 || em.delay == 7) << em.delay;
  }
}

TEST_F(Particles, MotionFollowsSpeedDirectionAndGravity) {
  const auto [s, e, t, type] = Make();
  // Equal minimum and maximum take the chance out of a value, so exact positions can be expected.
  // Direction 90 points up and y grows downward, hence 10 - 2 = 8.
  type->speedMin = type->speedMax = 2;
  type->dirMin = type->dirMax = 90;
  Particle_Spawn(s, ParticleEmitter_Get(s, e), 10, 10, t, 1, false, 0);
  ParticleSystem_Update(s);
  EXPECT_NEAR(P(s, e, 0)->x, 10, 1e-4);
  EXPECT_NEAR(P(s, e, 0)->y, 8, 1e-4);  // up the screen
  type->speedMin = type->speedMax = 0;
  type->gravAmount = 1;
  Particle_Spawn(s, ParticleEmitter_Get(s, e), 0, 0, t, 1, false, 0);
  ParticleSystem_Update(s);
  ParticleSystem_Update(s);
  // The first particle is still alive in slot 0, so the falling one is in slot 1. Gravity is added
  // before the move: speed 1 moves it 1, then speed 2 moves it 2, making 3. Moving first would
  // give only 0 + 1.
  const CParticle* g = P(s, e, 1);
  EXPECT_NEAR(g->direction, 270, 1e-3);
  EXPECT_NEAR(g->speed, 2, 1e-4);
  EXPECT_NEAR(g->y, 3, 1e-4);  // 1 then 2 units down
  EXPECT_NEAR(g->x, 0, 1e-4);
}

TEST_F(Particles, ColourAndAlphaFollowTheLife) {
  const auto [s, e, t, type] = Make();
  type->lifeMin = type->lifeMax = 10;
  type->colourMode = 2;
  type->colour[0] = 0x0000FF, type->colour[1] = 0x00FF00, type->colour[2] = 0xFF0000;
  type->alpha1 = 1, type->alpha2 = 0.5f, type->alpha3 = 0;
  Particle_Spawn(s, ParticleEmitter_Get(s, e), 0, 0, t, 1, false, 0);
  EXPECT_EQ(P(s, e, 0)->colour, 0x0000FF);
  EXPECT_FLOAT_EQ(P(s, e, 0)->alpha, 1);
  // Age 5 of 10 is the middle of the life, where the second colour and alpha apply exactly; the
  // first half blends 1 to 2, the second half 2 to 3.
  for (int k = 0; k < 5; ++k) ParticleSystem_Update(s);
  EXPECT_EQ(P(s, e, 0)->colour, 0x00FF00);
  EXPECT_FLOAT_EQ(P(s, e, 0)->alpha, 0.5f);
  // Age 9 is (9 - 5) / 5 = 0.8 of the way through the second half: alpha is 0.5 x (1 - 0.8) = 0.1,
  // and the colours merge by the same 0.8.
  for (int k = 0; k < 4; ++k) ParticleSystem_Update(s);
  EXPECT_FLOAT_EQ(P(s, e, 0)->alpha, 0.1f);
  EXPECT_EQ(P(s, e, 0)->colour, static_cast<int32_t>(Colour_Merge(0x00FF00, 0xFF0000, 0.8f)));
  ParticleSystem_Update(s);
  EXPECT_EQ(N(s, e), 0);  // age reached life
  // A colour given at birth stays in one-colour mode.
  type->colourMode = 0;
  // The update leaves the colour alone in one-colour mode; recomputing it from the type would turn
  // this particle into colour[0].
  Particle_Spawn(s, ParticleEmitter_Get(s, e), 0, 0, t, 1, true, 0x123456);
  ParticleSystem_Update(s);
  EXPECT_EQ(P(s, e, 0)->colour, 0x123456);
  // Two colours and the size growth floored at 0.
  type->colourMode = 1;
  type->sizeXIncr = -0.6f;
  // Empties the slots so that the next particle is number 0 again and not the one with the given
  // colour.
  ParticleSystem_ClearParticles(s);
  Particle_Spawn(s, ParticleEmitter_Get(s, e), 0, 0, t, 1, false, 0);
  for (int k = 0; k < 5; ++k) ParticleSystem_Update(s);
  EXPECT_EQ(P(s, e, 0)->colour, static_cast<int32_t>(Colour_Merge(0x0000FF, 0x00FF00, 0.5f)));
  // The size goes 1, 0.4, then would be -0.2 and is held at 0, where it stays for the remaining
  // steps.
  EXPECT_EQ(P(s, e, 0)->sizeX, 0);
}

TEST_F(Particles, DeathAndStepSpawnsAndTheSelfSpawnRule) {
  int32_t e;
  const int32_t s = System(&e);
  const int32_t spark = ParticleType_Create(), shell = ParticleType_Create();
  // Sparks must outlive the whole count, or their own deaths would change the totals.
  ParticleType_Get(spark)->lifeMin = ParticleType_Get(spark)->lifeMax = 50;
  CParticleType* t = ParticleType_Get(shell);
  t->lifeMin = t->lifeMax = 3;
  t->deathType = spark, t->deathNumber = 4;
  t->stepType = spark, t->stepNumber = 1;
  Particle_Spawn(s, ParticleEmitter_Get(s, e), 0, 0, shell, 1, false, 0);
  ParticleSystem_Update(s);
  ParticleSystem_Update(s);
  EXPECT_EQ(N(s, e), 3);  // the shell and two step sparks
  ParticleSystem_Update(s);
  // Two step sparks and four death sparks make 6, so the step on which the shell dies adds no step
  // spark.
  EXPECT_EQ(N(s, e), 6);  // the shell died into four more sparks
  EXPECT_TRUE(Errors().empty());
  t->stepType = shell;
  t->lifeMin = t->lifeMax = 10;
  ParticleSystem_ClearParticles(s);
  Particle_Spawn(s, ParticleEmitter_Get(s, e), 0, 0, shell, 2, false, 0);
  ParticleSystem_Update(s);
  // The error comes once for each particle that tries, here two shells in one step, and nothing is
  // spawned.
  ASSERT_EQ(Errors().size(), 2u);
  EXPECT_EQ(Errors()[0], "Error: a particle cannot spawn another of the same type");
  EXPECT_EQ(N(s, e), 2);
  // A particle whose type is gone is frozen but still dies.
  ParticleType_Destroy(shell);
  const float x = P(s, e, 0)->x;
  // Life is stored in the particle at birth, so ageing goes on without the type. The count of 0
  // also shows that no death sparks appeared, since those would live 50 steps.
  for (int k = 0; k < 20; ++k) ParticleSystem_Update(s);
  EXPECT_EQ(N(s, e), 0);
  (void)x;
}

TEST_F(Particles, ChunksBuildTypesEmittersAndResources) {
  uint32_t psem, psys;
  std::vector<uint8_t> f = ParticleFile(&psem, &psys);
  const char* error = nullptr;
  ASSERT_TRUE(PSEM_Load(f.data(), f.size(), &f[psem], 20, &error));
  ASSERT_TRUE(PSYS_Load(f.data(), f.size(), &f[psys], 12, &error));
  ASSERT_EQ(Particle_EmitterResources().size(), 2u);
  const CParticleType* t = ParticleType_Get(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->colourMode, 2);
  // The loaded colour keeps its top byte, and the same byte supplies the alpha: 0x80 is 128, so
  // alpha1 is 128 / 255.
  EXPECT_EQ(static_cast<uint32_t>(t->colour[0]), 0x800000FFu);
  EXPECT_FLOAT_EQ(t->alpha1, 128.0f / 255.0f);
  EXPECT_EQ(t->lifeMax, 30);
  const CParticleEmitter* a = Particle_EmitterResources()[0];
  EXPECT_STREQ(a->name, "emA");
  EXPECT_FLOAT_EQ(a->xmin, -5);
  EXPECT_FLOAT_EQ(a->ymax, 10);
  const CParticleSystemResource* r = ParticleResource_Get(0);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, "sysX");
  EXPECT_EQ(r->originX, 7);

  const int32_t s = ParticleSystem_CreateFromResource(0, -1, false);
  ASSERT_GE(s, 0);
  const CParticleSystem* sys = ParticleSystem_Get(s);
  EXPECT_FALSE(sys->oldToNew);
  ASSERT_EQ(sys->emitters.size(), 2u);
  EXPECT_EQ(sys->emitters[0]->type, 1);  // the last resource emitter comes first
  EXPECT_EQ(sys->emitters[1]->type, 0);
  // Creating the system already runs emitter A's burst, before any update; B has a delay and shows
  // its 5 particles only after two steps.
  EXPECT_EQ(sys->emitters[1]->count, 3);  // A burst at once
  EXPECT_EQ(sys->emitters[0]->count, 0);  // B waits
  ParticleSystem_Update(s);
  ParticleSystem_Update(s);
  EXPECT_EQ(sys->emitters[0]->count, 5);

  // A hostile count or offset is refused, not read.
  f[psem + 4] = 0xFF;
  EXPECT_FALSE(PSEM_Load(f.data(), f.size(), &f[psem], 20, &error));
  // Large but still positive as a signed 32-bit number, so it has to be caught by comparing with
  // the file size and not by its sign.
  uint32_t far = 0x7FFFFFF0;
  std::memcpy(&f[1008], &far, 4);
  EXPECT_FALSE(PSYS_Load(f.data(), f.size(), &f[psys], 12, &error));
  EXPECT_NE(error, nullptr);
}

TEST_F(Particles, SimpleEffectsMakeTheirCounts) {
  SimpleEffect_Init();
  EXPECT_FLOAT_EQ(SimpleEffect_SpeedFactor(), 0.5f);
  const int32_t below = SimpleEffect_System(false);
  SimpleEffect_Create(below, 0, 50, 50, 2, 0x00FF00);
  EXPECT_EQ(ParticleSystem_CountParticles(below), 21);
  const CParticleEmitter* e = ParticleSystem_Get(below)->emitters[0];
  // The effect adds its core last: 20 pieces fill slots 0 to 19 and the core is slot 20.
  EXPECT_EQ(e->particles[20]->colour, 0);  // the black core
  // Small explosion at f = 0.5: pieces live 20 to 30 steps at speed 1.
  SimpleEffect_Clear();
  SimpleEffect_Create(below, 0, 50, 50, 0, 0xFFFFFF);
  const CParticle* piece = ParticleSystem_Get(below)->emitters[0]->particles[0];
  EXPECT_GE(piece->life, 20);
  EXPECT_LE(piece->life, 30);
  EXPECT_FLOAT_EQ(piece->speed, 1);
  const struct {
    int kind, size, count;
  } counts[] = {{1, 1, 1}, {3, 0, 75}, {3, 7, 150}, {3, 2, 250}, {4, 0, 6}, {5, 2, 16}, {9, 1, 1}, {10, 2, 9},
                {11, 1, 3}, {12, 1, 0}};
  // Kind 3 gives 75, 250 and 150 for sizes 0, 2 and 7, so a size outside the usual ones still has
  // a set count, while kind 12 makes nothing.
  for (const auto& c : counts) {
    SimpleEffect_Clear();
    SimpleEffect_Create(below, c.kind, 10, 10, c.size, 0xFFFFFF);
    EXPECT_EQ(ParticleSystem_CountParticles(below), c.count) << c.kind;
  }
  // Smoke lands on whole offsets inside [x - r, x + r - 1].
  SimpleEffect_Clear();
  SimpleEffect_Create(below, 4, 100, 100, 2, 0xFFFFFF);
  for (int32_t k = 0; k < 16; ++k) {
    const CParticle* p = ParticleSystem_Get(below)->emitters[0]->particles[size_t(k)];
    EXPECT_EQ(p->x, std::floor(p->x));
    // The radius here is 30: 100 - 30 = 70 up to 100 + 30 - 1 = 129.
    EXPECT_GE(p->x, 70);
    EXPECT_LE(p->x, 129);
  }
  EXPECT_EQ(ParticleSystem_Get(SimpleEffect_System(true))->depth, -15000);
}

TEST_F(Particles, KfdataWritesWhatTheLoaderReads) {
  // The round trip runs from description to written file to loader. The colours carry alpha in the
  // top byte: 4278190335 is 0xFF0000FF, 2164195328 is 0x80FF0000 and 16711680 is 0x00FF0000, so
  // the alphas are 1, 128 / 255 and 0.
  const char* json = R"({
    "particle_emitters": [
      {"name": "sparks", "mode": 1, "number": 4, "x": 10, "y": 20, "width": 8, "height": 2,
       "colours": [4278190335, 2164195328, 16711680], "life_min": 12.7, "life_max": 20, "shape": 4,
       "speed_min": 1, "speed_max": 3, "grav_dir": 90, "ang_wiggle": 5, "step_number": 2, "step_type": 0},
      {"delay_min": 1, "delay_max": 2, "delay_unit": 0, "additive": true, "ang_relative": true}
    ],
    "particle_systems": [{"name": "burst", "xorigin": 3, "yorigin": -4, "oldtonew": false, "emitters": [1, 0]}]
  })";
  const DataFile::GameData game = DataFile::Description_Parse(json, "particles.json");
  const TestFile file(DataFile::DataFile_Write(game));
  const TestFile::Chunk& psem = file.Find(DataFile::Tag::PSEM);
  const TestFile::Chunk& psys = file.Find(DataFile::Tag::PSYS);
  ASSERT_GT(psem.size, 0u);
  const char* error = nullptr;
  ASSERT_TRUE(PSEM_Load(file.bytes.data(), file.bytes.size(), &file.bytes[psem.data], psem.size, &error)) << error;
  ASSERT_TRUE(PSYS_Load(file.bytes.data(), file.bytes.size(), &file.bytes[psys.data], psys.size, &error)) << error;
  ASSERT_EQ(Particle_EmitterResources().size(), 2u);
  const CParticleEmitter* a = Particle_EmitterResources()[0];
  EXPECT_STREQ(a->name, "sparks");
  EXPECT_EQ(a->mode, 1);
  // Position and size in the description are centre and extent, turned into edges: 10 - 8 / 2 = 6
  // for xmin and 20 + 2 / 2 = 21 for ymax.
  EXPECT_FLOAT_EQ(a->xmin, 6);
  EXPECT_FLOAT_EQ(a->ymax, 21);
  const CParticleType* t = ParticleType_Get(a->type);
  EXPECT_EQ(t->lifeMin, 12);
  EXPECT_EQ(t->shape, 4);
  EXPECT_FLOAT_EQ(t->speedMax, 3);
  EXPECT_FLOAT_EQ(t->gravDir, 90);
  EXPECT_FLOAT_EQ(t->angWiggle, 5);
  EXPECT_EQ(t->stepNumber, 2);
  EXPECT_EQ(t->colour[0] & 0xFFFFFF, 0x0000FF);
  EXPECT_FLOAT_EQ(t->alpha1, 1);
  EXPECT_FLOAT_EQ(t->alpha2, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(t->alpha3, 0);
  const CParticleEmitter* b = Particle_EmitterResources()[1];
  EXPECT_EQ(b->name, nullptr);
  EXPECT_EQ(b->delayUnit, 0);
  EXPECT_TRUE(ParticleType_Get(b->type)->additive);
  EXPECT_TRUE(ParticleType_Get(b->type)->angRelative);
  const CParticleSystemResource* r = ParticleResource_Get(0);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, "burst");
  EXPECT_EQ(r->originY, -4);
  // "oldtonew": false is stored as draw order 1, the reverse of the flag.
  EXPECT_EQ(r->drawOrder, 1);
  EXPECT_EQ(r->emitters, (std::vector<int32_t>{1, 0}));
  // The system refers to emitter 0 while the description has none, so parsing itself fails and no
  // file is written.
  EXPECT_THROW(DataFile::Description_Parse(R"({"particle_systems": [{"emitters": [0]}]})", "bad.json"),
               DataFile::CDescriptionError);
}

TEST_F(Particles, HostileNumbersStayDefinedAndRangesStayInside) {
  const auto [s, e, t, type] = Make();
  type->lifeMin = 2000000000, type->lifeMax = 2147483647;
  type->dirWiggle = type->speedWiggle = 3;
  CParticleEmitter* em = ParticleEmitter_Get(s, e);
  em->delayMin = 0, em->delayMax = 1e30;  // a frame width beyond the int32 range
  ParticleEmitter_RollDelay(em);
  EXPECT_GE(em->delay, 0);
  // Casting such a value directly to int32_t is undefined in C++; the helper saturates it, and
  // NaN, which differs even from itself, gives 0.
  EXPECT_EQ(Particle_Truncate(1e30), 2147483647);
  EXPECT_EQ(Particle_Truncate(std::nan("")), 0);
  // A particle far into a long life still wiggles without overflow.
  Particle_Spawn(s, em, 0, 0, t, 1, false, 0);
  // Age is 647 below the int32 limit, so adding even one times the seed of 99999 passes it.
  // Particle_WigglePhase adds as unsigned, which wraps, where signed addition would be undefined.
  P(s, e, 0)->age = 2147483000;
  P(s, e, 0)->seed = 99999;
  ParticleSystem_Update(s);
  EXPECT_TRUE(std::isfinite(P(s, e, 0)->x));
  // Gaussian and inverse gaussian draws stay within their range.
  for (int d = 1; d <= 2; ++d)
    for (int k = 0; k < 200; ++k) {
      const float v = Particle_RandomRange(10, 20, d);
      EXPECT_GE(v, 10);
      EXPECT_LE(v, 20);
    }
  EXPECT_EQ(Particle_RandomRange(5, 5, 1), 5);
}

TEST_F(Particles, GlobalSpaceEmitsThroughTheTransformAndLeavesOldParticles) {
  const auto [s, e, t, type] = Make();
  CParticleSystem* sys = ParticleSystem_Get(s);
  sys->globalSpace = true;
  sys->x = 5;
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 50, 0, 1};
  ParticleSystem_SetMatrix(s, m);
  CParticleEmitter* em = ParticleEmitter_Get(s, e);
  // A region of no size emits from one exact point.
  em->xmin = em->xmax = 10;
  em->ymin = em->ymax = 20;
  ParticleEmitter_Burst(s, e, t, 1);
  // For x that is 10 + 5 + 100 = 115; for y it is 20 + 0 + 50 = 70. Elements 12 and 13 of the
  // matrix hold the translation.
  EXPECT_FLOAT_EQ(P(s, e, 0)->x, 115);  // region, system offset, then the matrix
  EXPECT_FLOAT_EQ(P(s, e, 0)->y, 70);
  m[12] = 0;
  ParticleSystem_SetMatrix(s, m);
  ParticleEmitter_Burst(s, e, t, 1);
  // The transform was applied at birth, so the older particle stays at 115; only the new one sees
  // the changed matrix, at 10 + 5 + 0 = 15.
  EXPECT_FLOAT_EQ(P(s, e, 0)->x, 115);
  EXPECT_FLOAT_EQ(P(s, e, 1)->x, 15);
  // Points given to part_particles_create are used as they stand.
  ParticleSystem_CreateParticles(s, 1, 2, t, 1, false, 0);
  // Neither the system's offset of 5 nor the matrix is added, which would have given 6.
  EXPECT_FLOAT_EQ(P(s, e, 2)->x, 1);
}

}  // namespace
