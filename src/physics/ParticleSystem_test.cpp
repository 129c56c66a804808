#include "physics/ParticleSystem.h"

#include <gtest/gtest.h>

#include "physics/Box2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "library/IBuffer.h"
#include "physics/PhysicsWorld.h"
#include "runtime/ValueTestUtil.h"
#include "script/RuntimeError.h"

namespace ParticleSystem_test {

// 10 room units per metre; particles of radius 0.1 m (1 room unit).
class Particles : public ::testing::Test {
 protected:
  void SetUp() override {
    valuetest::Errors().clear();
    RuntimeError_SetSink(valuetest::CaptureError);
    ps.SetRadius(0.1f);
  }
  void TearDown() override { RuntimeError_SetSink(nullptr); }

  // A static box whose top edge is at y = top metres.
  void Ground(float top, float halfWidth = 20.0f) {
    b2BodyDef def;
    def.position.Set(0.0f, top + 1.0f);
    b2Body* body = world.World().CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(halfWidth, 1.0f);
    body->CreateFixture(&box, 0.0f);
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) world.Step(60.0f);
  }
  int32_t Box(float x, float y, float hw, float hh, uint32_t flags = 0, uint32_t groupFlags = 0) {
    ps.BeginParticleGroup(flags, groupFlags, x, y, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 7);
    ps.SetParticleGroupBox(hw, hh);
    return ps.EndParticleGroup();
  }
  float MinPairDistance() const {
    float best = 1e9f;
    for (int32_t i = 0; i < ps.Count(); ++i)
      for (int32_t j = i + 1; j < ps.Count(); ++j) best = std::min(best, b2Distance(ps.Positions()[i], ps.Positions()[j]));
    return best;
  }

  CPhysicsWorld world{0.1f, 60};
  CPhysicsParticleSystem& ps = world.Particles();
};

TEST_F(Particles, APileFallsRestsOnTheGroundAndSpreads) {
  Ground(0.8f);  // 8 room units down
  const int32_t g = Box(0, 0, 5, 5);  // 1 m square of particles at the origin
  const int32_t count = ps.Count();
  ASSERT_GT(count, 30);
  const float width0 = 1.0f;
  Run(300);
  ASSERT_EQ(ps.Count(), count);
  float minX = 1e9f, maxX = -1e9f, maxY = -1e9f, maxSpeed = 0;
  for (int32_t i = 0; i < count; ++i) {
    minX = std::min(minX, ps.Positions()[i].x);
    maxX = std::max(maxX, ps.Positions()[i].x);
    maxY = std::max(maxY, ps.Positions()[i].y);
    maxSpeed = std::max(maxSpeed, ps.Velocities()[i].Length());
  }
  EXPECT_LE(maxY, 0.8f - 0.05f) << "a particle sank into the ground";
  EXPECT_GT(maxY, 0.6f) << "the pile never reached the ground";
  EXPECT_LT(maxSpeed, 1.0f) << "the pile does not come to rest";
  EXPECT_GT(maxX - minX, width0 * 1.5f) << "the pile does not spread";
  EXPECT_GT(MinPairDistance(), 0.05f) << "particles collapse onto each other";
  EXPECT_EQ(ps.GroupCount(g), count);
}

TEST_F(Particles, FlagsChangeTheMotion) {
  Ground(5.0f);
  const int32_t wall = ps.CreateParticle(kParticleWall, 0, 0, 0, 0, 0, 1, 1);
  const int32_t water = ps.CreateParticle(kParticleWater, 10, 0, 0, 0, 0, 1, 1);
  // A rigid block keeps its shape while it falls and lands.
  const int32_t rigid = Box(-100, 0, 4, 4, 0, kGroupRigid);
  const ParticleGroup* g = ps.Group(rigid);
  ASSERT_NE(g, nullptr);
  const float before = b2Distance(ps.Positions()[g->first], ps.Positions()[g->last - 1]);
  Run(120);
  EXPECT_EQ(ps.Positions()[wall].x, 0.0f);
  EXPECT_EQ(ps.Positions()[wall].y, 0.0f);
  EXPECT_GT(ps.Positions()[water].y, 4.0f);
  g = ps.Group(rigid);
  EXPECT_NEAR(b2Distance(ps.Positions()[g->first], ps.Positions()[g->last - 1]), before, 0.02f);
  EXPECT_GT(ps.GroupY(rigid), 30.0f) << "the group's transform follows its fall";
  float lowest = 0;
  for (int32_t i = g->first; i < g->last; ++i) lowest = std::max(lowest, ps.Positions()[i].y);
  EXPECT_LE(lowest, 5.0f) << "the rigid block went into the ground";
  EXPECT_GT(lowest, 4.8f);

  // Powder feels no pressure: a crowded powder cluster spreads less in one step than water.
  auto spreadOf = [&](uint32_t flags) {
    CPhysicsWorld w(1.0f, 60);
    w.SetGravity(0, 0);
    CPhysicsParticleSystem& p = w.Particles();
    p.SetRadius(0.5f);
    for (int k = 0; k < 25; ++k) p.CreateParticle(flags, float(k % 5) * 0.6f, float(k / 5) * 0.6f, 0, 0, 0, 1, 0);
    w.Step(60.0f);
    float s = 0;
    for (int32_t k = 0; k < p.Count(); ++k) s += p.Velocities()[k].Length();
    return s;
  };
  EXPECT_GT(spreadOf(kParticleWater), spreadOf(kParticlePowder));
}

TEST_F(Particles, ViscousTensileAndColourMixingParticles) {
  world.SetGravity(0, 0);
  struct Case {
    uint32_t flags;
    bool viscous, mixing, pulls;
  };
  const Case cases[] = {{kParticleWater, false, false, false},
                        {kParticleViscous, true, false, false},
                        {kParticleColourMixing, false, true, false},
                        {kParticleTensile, false, false, true}};
  for (const Case& c : cases) {
    CPhysicsWorld w(0.1f, 60);
    w.SetGravity(0, 0);
    CPhysicsParticleSystem& p = w.Particles();
    p.SetRadius(0.1f);
    // Side by side, 1.5 room units apart, sliding past each other.
    p.CreateParticle(c.flags, 0, 0, 0, 10, 0x0000FF, 1, 0);
    p.CreateParticle(c.flags, 1.5f, 0, 0, -10, 0xFF0000, 1, 0);
    w.Step(60.0f);
    const float shear = p.Velocities()[0].y - p.Velocities()[1].y;
    if (c.viscous)
      EXPECT_LT(shear, 1.9f) << c.flags;
    else
      EXPECT_FLOAT_EQ(shear, 2.0f) << c.flags;
    const uint32_t red = p.Colours()[0] & 0xFF;
    EXPECT_EQ(red != 0xFF, c.mixing) << c.flags;
    EXPECT_EQ(p.Velocities()[0].x > 0.0f, c.pulls) << c.flags;
  }
}

TEST_F(Particles, GroupIdsStartAtZeroAndAreReused) {
  EXPECT_EQ(Box(0, 0, 2, 2), 0);
  EXPECT_EQ(Box(50, 0, 2, 2), 1);
  EXPECT_EQ(ps.GroupTableCapacity(), 3);
  ps.DeleteParticleGroup(0);
  EXPECT_EQ(ps.GroupCount(0), 0);
  EXPECT_EQ(Box(0, 0, 2, 2), 0);
  const int32_t n0 = ps.GroupCount(0), n1 = ps.GroupCount(1);
  ps.JoinParticleGroups(0, 1);
  EXPECT_EQ(ps.Group(1), nullptr);
  EXPECT_EQ(ps.GroupCount(0), n0 + n1);
  EXPECT_EQ(Box(0, 0, 2, 2), 1);
  // Capacities 0, 1, 3, 6, 10: the fourth group grows the table to 6.
  EXPECT_EQ(Box(0, 0, 2, 2), 2);
  EXPECT_EQ(Box(0, 0, 2, 2), 3);
  EXPECT_EQ(ps.GroupTableCapacity(), 6);
  // Out-of-range and empty ids read 0 and are ignored.
  ps.JoinParticleGroups(0, 9);
  ps.DeleteParticleGroup(-1);
  EXPECT_EQ(ps.GroupCount(9), 0);
  EXPECT_EQ(ps.GroupMass(9), 0.0f);
  EXPECT_EQ(ps.GroupAngle(9), 0.0f);
}

TEST_F(Particles, AGroupEmptiedByDeletesLeavesItsSlot) {
  const int32_t g = Box(0, 0, 2, 2);
  ps.DeleteParticlesInCircle(0, 0, 100);
  Run(1);
  EXPECT_EQ(ps.Count(), 0);
  EXPECT_EQ(ps.Group(g), nullptr);
  EXPECT_EQ(Box(0, 0, 2, 2), g);
  EXPECT_EQ(ps.EndParticleGroup(), 1) << "the shape stays for the next group";
}

TEST_F(Particles, ShapesFillAtTheParticleRadius) {
  const float stride = 0.75f * 0.2f;
  // Box (0, 5): half width 1 and half height 5 room units.
  ps.BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
  ps.SetParticleGroupBox(0, 5);
  int32_t g = ps.EndParticleGroup();
  for (int32_t i = ps.Group(g)->first; i < ps.Group(g)->last; ++i) {
    EXPECT_LE(std::fabs(ps.Positions()[i].x), 0.1f + 1e-5f);
    EXPECT_LE(std::fabs(ps.Positions()[i].y), 0.5f + 1e-5f);
  }
  ps.SetParticleGroupCircle(-10);  // radius 1 m
  g = ps.EndParticleGroup();
  const int32_t circle = ps.GroupCount(g);
  EXPECT_NEAR(float(circle) * stride * stride, 3.14159f, 0.3f);
  for (int32_t i = ps.Group(g)->first; i < ps.Group(g)->last; ++i) EXPECT_LE(ps.Positions()[i].Length(), 1.0f + 1e-5f);
  // A turned triangle at (100, 0) room units: every particle inside it.
  ps.BeginParticleGroup(0, 0, 100, 0, 90, 0, 0, 0, 0, 1, 1, 0);
  ps.SetParticleGroupPolygon();
  ps.AddParticleGroupPoint(0, 0);
  ps.AddParticleGroupPoint(20, 0);
  ps.AddParticleGroupPoint(0, 20);
  g = ps.EndParticleGroup();
  EXPECT_NEAR(float(ps.GroupCount(g)) * stride * stride, 2.0f, 0.5f);  // edge points count too
  EXPECT_NEAR(ps.GroupAngle(g), -90.0f, 1e-3f);
  // The triangle, grown by a hair for points on its edges.
  b2PolygonShape tri;
  const b2Vec2 v[3] = {{-0.001f, -0.001f}, {2.002f, -0.001f}, {-0.001f, 2.002f}};
  tri.Set(v, 3);
  const b2Transform xf(b2Vec2(10, 0), b2Rot(-1.5707963f));
  for (int32_t i = ps.Group(g)->first; i < ps.Group(g)->last; ++i) EXPECT_TRUE(tri.TestPoint(xf, ps.Positions()[i]));
  EXPECT_TRUE(valuetest::Errors().empty());
}

TEST_F(Particles, PolygonsOfFewerThanThreePointsAreReported) {
  ps.BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
  ps.SetParticleGroupPolygon();
  ps.AddParticleGroupPoint(0, 0);
  ps.AddParticleGroupPoint(10, 0);
  const int32_t g = ps.EndParticleGroup();
  ASSERT_EQ(valuetest::Errors().size(), 1u);
  EXPECT_EQ(valuetest::Errors()[0], "3 <= count && count <= 8 ");
  // Box2D's fallback: a 2 x 2 metre box.
  EXPECT_NEAR(float(ps.GroupCount(g)) * 0.15f * 0.15f, 4.0f, 0.5f);

  // Collinear points make no hull; a region of two points deletes nothing.
  valuetest::Errors().clear();
  ps.SetParticleGroupPolygon();
  for (float x : {0.0f, 10.0f, 20.0f}) ps.AddParticleGroupPoint(x, x);
  ps.EndParticleGroup();
  const int32_t count = ps.Count();
  const float two[4] = {-100, -100, 100, 100};
  ps.DeleteParticlesInPolygon(two, 2);
  Run(1);
  EXPECT_EQ(ps.Count(), count);
  ASSERT_EQ(valuetest::Errors().size(), 2u);
  EXPECT_EQ(valuetest::Errors()[0], "false ");
  EXPECT_EQ(valuetest::Errors()[1], "3 <= count && count <= 8 ");
  // No shape at all: no group.
  CPhysicsWorld other(0.1f, 60);
  EXPECT_EQ(other.Particles().EndParticleGroup(), -1);
}

TEST_F(Particles, OutlandishValuesNeitherHangNorBreakTheStep) {
  ps.BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
  ps.SetParticleGroupCircle(1e12f);
  const int32_t g = ps.EndParticleGroup();
  EXPECT_EQ(ps.GroupCount(g), 0);
  ps.CreateParticle(0, 1e30f, -1e30f, 0, 0, 0, 1, 0);
  ps.CreateParticle(0, std::nanf(""), 0, 0, 0, 0, 1, 0);
  ps.CreateParticle(0, 0, 0, 0, 0, 0, 1, 0);
  Ground(0.5f);
  Run(2);
  EXPECT_EQ(ps.Count(), 3);
}

TEST_F(Particles, RegionDeletesRemoveExactlyTheParticlesInside) {
  world.SetGravity(0, 0);
  // A 21 x 21 grid, 2 room units apart, centred on the origin, category = its index.
  for (int y = -10; y <= 10; ++y)
    for (int x = -10; x <= 10; ++x) ps.CreateParticle(0, float(2 * x), float(2 * y), 0, 0, 0, 1, 1000 + (y + 10) * 21 + x + 10);
  auto inside = [](float x, float y) {
    if ((x - 10) * (x - 10) + y * y < 25.0f) return true;                    // circle (10, 0) r 5
    if (std::fabs(x + 10) < 3.0f && std::fabs(y - 10) < 3.0f) return true;  // box (-10, 10) 3 x 3
    return x > -19.0f && y > -19.0f && x + y < -13.0f;                      // triangle
  };
  ps.DeleteParticlesInCircle(10, 0, 5);
  ps.DeleteParticlesInBox(-10, 10, 3, 3);
  const float tri[6] = {-19, -19, 5, -19, -19, 5};
  ps.DeleteParticlesInPolygon(tri, 3);
  const int32_t marked = ps.Count();
  Run(1);
  int32_t expected = 0;
  std::vector<int32_t> kept;
  for (int y = -10; y <= 10; ++y)
    for (int x = -10; x <= 10; ++x)
      if (!inside(float(2 * x), float(2 * y))) kept.push_back(1000 + (y + 10) * 21 + x + 10), ++expected;
  ASSERT_EQ(ps.Count(), expected);
  EXPECT_LT(ps.Count(), marked);
  EXPECT_EQ(std::vector<int32_t>(ps.Categories(), ps.Categories() + ps.Count()), kept);
}

TEST_F(Particles, FlagsByIndexAndCategory) {
  ps.CreateParticle(0, 0, 0, 0, 0, 0, 1, 3);
  ps.CreateParticle(0, 50, 0, 0, 0, 0, 1, 4);
  ps.SetParticleFlags(5, kParticleWall);  // ignored
  ps.SetParticleFlagsByCategory(4, kParticleViscous);
  EXPECT_EQ(ps.Flags()[0], 0u);
  EXPECT_EQ(ps.Flags()[1], uint32_t(kParticleViscous));
  ps.SetParticleFlagsByCategory(0, kParticlePowder);
  EXPECT_EQ(ps.Flags()[0], uint32_t(kParticlePowder));
  ps.SetParticleFlags(0, kParticleZombie);
  ps.DeleteParticle(-1);
  Run(1);
  ASSERT_EQ(ps.Count(), 1);
  EXPECT_EQ(ps.Categories()[0], 4);
  // A full system refuses new particles.
  ps.SetMaxCount(1);
  EXPECT_EQ(ps.CreateParticle(0, 0, 0, 0, 0, 0, 1, 0), -1);
}

TEST_F(Particles, ParticleDataHasTheChosenFieldsAndKeepsThePosition) {
  ps.CreateParticle(kParticleViscous, 10, 20, 30, 40, 0x332211, 1.0f, 9);
  ps.CreateParticle(0, -10, -20, 0, 0, 0x0000FF, 0.5f, -2);
  IBuffer grow(4, eBuffer_Grow, 1);
  grow.m_position = 1;
  ASSERT_TRUE(ps.WriteParticleData(grow, 2 | 16, 0, 2));
  EXPECT_EQ(grow.m_position, 1);
  EXPECT_EQ(grow.m_usedSize, 1 + 24);
  float f[3];
  int32_t i;
  std::memcpy(f, grow.Data() + 1, 8);
  std::memcpy(&i, grow.Data() + 9, 4);
  EXPECT_FLOAT_EQ(f[0], 10.0f);
  EXPECT_FLOAT_EQ(f[1], 20.0f);
  EXPECT_EQ(i, 9);

  IBuffer all(64, eBuffer_Fixed, 1);
  ASSERT_TRUE(ps.WriteParticleData(all, 1 | 2 | 4 | 8 | 16, 1, 2));
  uint32_t flags, colour;
  std::memcpy(&flags, all.Data(), 4);
  std::memcpy(f, all.Data() + 12, 8);
  std::memcpy(&colour, all.Data() + 20, 4);
  std::memcpy(&i, all.Data() + 24, 4);
  EXPECT_EQ(flags, 0u);
  EXPECT_FLOAT_EQ(f[0], 0.0f);
  EXPECT_EQ(colour, 0x7FFF0000u) << "alpha, red, green, blue from the top byte";
  EXPECT_EQ(i, -2);
  EXPECT_EQ(all.m_usedSize, 28);

  // Too small, or a bad range: refused, nothing written.
  IBuffer small(20, eBuffer_Fixed, 1);
  EXPECT_FALSE(ps.WriteParticleData(small, 2 | 16, 0, 2));
  EXPECT_EQ(small.m_usedSize, 0);
  EXPECT_FALSE(ps.WriteParticleData(all, 2, 2, 2));
  EXPECT_FALSE(ps.WriteParticleData(all, 2, 1, 0));
}

}  // namespace ParticleSystem_test
