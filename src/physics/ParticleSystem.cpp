#include "physics/ParticleSystem.h"

#include "physics/Box2D.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "library/buffer/IBuffer.h"
#include "physics/PhysicsShapeChecks.h"
#include "physics/PhysicsWorld.h"
#include "script/RuntimeError.h"

namespace {

constexpr float kPsPi = 3.14159265358979323846f;
// Pair weights: 1 at the same point, 0 a diameter apart. Above this weight (closer than the
// fill stride) particles are pushed apart; every contact adds pressure.
constexpr float kPsRepulseWeight = 0.25f;
constexpr float kPsRelax = 0.2f;          // share of an overlap removed per step
constexpr float kPsPressure = 0.05f;      // pressure per weight above the rest weight
constexpr float kPsRestWeight = 1.0f;     // weight of a particle in a settled fluid
constexpr float kPsViscosity = 0.25f;
constexpr float kPsTension = 0.02f;
// Bonds undo this share of their stretch (spring) or distortion (elastic) per step at strength 1.
// A pair's two particles each take its share, so half the stretch is the most a step undoes.
constexpr float kPsSpringStrength = 0.25f;
constexpr float kPsElasticStrength = 0.25f;
constexpr float kPsMaxSpringShare = 0.5f;
// Bonds are solved this many times a step, each on the velocities the last left, so that a
// bonded group carries its own weight; each round also takes this share of the motion that
// stretches or distorts them, so that a struck group settles back instead of ringing.
constexpr int kPsBondIterations = 4;
constexpr float kPsBondDamping = 0.05f;
constexpr int64_t kPsMaxLattice = int64_t(1) << 24;  // lattice points a group fill may test
// However the script sets the count and radius, memory and time stay bounded: a system is full
// at this many particles, and a particle keeps this many contacts with later ones, found among
// this many neighbours of a cell (a packed fluid has about 6), so that a pile in one place
// cannot grow them quadratically.
constexpr int32_t kPsMaxParticles = 1 << 18;
constexpr int32_t kPsMaxContactsEach = 16;
constexpr uint32_t kPsMaxScanEach = 64;

uint32_t ScriptColour(int32_t colour, float alpha) {
  const uint32_t c = uint32_t(colour);
  return Particle_PackColour(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(int32_t(alpha * 255.0f)));
}

// The points b2PolygonShape::Set takes without tripping its assertions (their hull, into v);
// Box2D's text is reported when there are none.
bool PolygonAcceptable(b2Vec2* v, int32_t* count) {
  if (*count < 3 || *count > b2_maxPolygonVertices) {
    Physics_ReportAssert(L"3 <= count && count <= 8");
    return false;
  }
  b2Vec2 hull[b2_maxPolygonVertices];
  const int32_t n = PhysicsShape_Hull(v, *count, hull);
  if (n < 3) {
    Physics_ReportAssert(L"false");
    return false;
  }
  std::copy(hull, hull + n, v);
  *count = n;
  return true;
}

// The grid cell of a coordinate (in cell units), kept inside int range for far or broken values.
inline int32_t CellOf(float v) {
  constexpr float kLimit = float(1 << 30);
  if (!(v > -kLimit)) return -(1 << 30);
  if (!(v < kLimit)) return 1 << 30;
  return int32_t(std::floor(v));
}

// Cell hash of the neighbour grid.
inline uint32_t CellHash(int32_t cx, int32_t cy, uint32_t mask) {
  return (uint32_t(cx) * 73856093u ^ uint32_t(cy) * 19349663u) & mask;
}

}  // namespace

CPhysicsParticleSystem& CPhysicsWorld::Particles() {
  if (!m_particles) m_particles = std::make_unique<CPhysicsParticleSystem>(*this);
  return *m_particles;
}

CPhysicsParticleSystem::CPhysicsParticleSystem(CPhysicsWorld& world) : m_world(world) {}
CPhysicsParticleSystem::~CPhysicsParticleSystem() = default;

float CPhysicsParticleSystem::ToMetres(float v) const { return v * m_world.Scale(); }
float CPhysicsParticleSystem::ToRoom(float v) const { return v / m_world.Scale(); }

void CPhysicsParticleSystem::SetRadius(float metres) {
  // A zero or negative radius would make the grid and the fill lattice degenerate.
  m_radius = metres > 1e-6f ? metres : 1e-6f;
}

int32_t CPhysicsParticleSystem::Append(uint32_t flags, b2Vec2 p, b2Vec2 v, uint32_t colour, int32_t category,
                                int32_t group) {
  if ((m_maxCount > 0 && Count() >= m_maxCount) || Count() >= kPsMaxParticles) return -1;
  m_flags.push_back(flags);
  m_pos.push_back(p);
  m_vel.push_back(v);
  m_colour.push_back(colour);
  m_category.push_back(category);
  m_group.push_back(group);
  if (flags & kParticleZombie) m_anyZombie = true;
  return Count() - 1;
}

int32_t CPhysicsParticleSystem::CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int32_t colour,
                                        float alpha, int32_t category) {
  return Append(flags, b2Vec2(ToMetres(x), ToMetres(y)), b2Vec2(ToMetres(vx), ToMetres(vy)),
                ScriptColour(colour, alpha), category, -1);
}

void CPhysicsParticleSystem::DeleteParticle(int32_t index) {
  if (index < 0 || index >= Count()) return;
  m_flags[size_t(index)] |= kParticleZombie;
  m_anyZombie = true;
}

void CPhysicsParticleSystem::DestroyInShape(const b2Shape& shape, const b2Transform& xf) {
  for (size_t i = 0; i < m_flags.size(); ++i)
    if (shape.TestPoint(xf, m_pos[i])) {
      m_flags[i] |= kParticleZombie;
      m_anyZombie = true;
    }
}

void CPhysicsParticleSystem::DeleteParticlesInCircle(float x, float y, float radius) {
  b2CircleShape circle;
  circle.m_radius = ToMetres(radius);
  DestroyInShape(circle, b2Transform(b2Vec2(ToMetres(x), ToMetres(y)), b2Rot(0)));
}

void CPhysicsParticleSystem::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
  const float hw = ToMetres(halfWidth), hh = ToMetres(halfHeight);
  if (!(hw > 0.0f) || !(hh > 0.0f)) return;  // an empty box holds nothing
  b2PolygonShape box;
  box.SetAsBox(hw, hh);
  DestroyInShape(box, b2Transform(b2Vec2(ToMetres(x), ToMetres(y)), b2Rot(0)));
}

void CPhysicsParticleSystem::DeleteParticlesInPolygon(const float* xy, int32_t count) {
  b2Vec2 v[b2_maxPolygonVertices];
  int32_t n = std::min<int32_t>(count, b2_maxPolygonVertices);
  for (int32_t i = 0; i < n; ++i) v[i] = b2Vec2(ToMetres(xy[2 * i]), ToMetres(xy[2 * i + 1]));
  // A shape Box2D cannot build deletes nothing (its fallback box would delete particles the
  // script never named).
  if (!PolygonAcceptable(v, &n)) return;
  b2PolygonShape polygon;
  polygon.Set(v, n);
  DestroyInShape(polygon, b2Transform(b2Vec2(0, 0), b2Rot(0)));
}

void CPhysicsParticleSystem::SetParticleFlags(int32_t index, uint32_t flags) {
  if (index < 0 || index >= Count()) return;
  m_flags[size_t(index)] = flags;
  if (flags & kParticleZombie) m_anyZombie = true;
}

void CPhysicsParticleSystem::SetParticleFlagsByCategory(int32_t category, uint32_t flags) {
  for (size_t i = 0; i < m_flags.size(); ++i)
    if (category == 0 || m_category[i] == category) m_flags[i] = flags;
  if (flags & kParticleZombie) m_anyZombie = true;
}

// Groups.

void CPhysicsParticleSystem::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle,
                                         float vx, float vy, float angularVelocity, int32_t colour, float alpha,
                                         float strength, int32_t category) {
  m_def.flags = flags;
  m_def.groupFlags = groupFlags;
  m_def.position = b2Vec2(ToMetres(x), ToMetres(y));
  m_def.angle = -angle * kPsPi / 180.0f;
  m_def.linearVelocity = b2Vec2(ToMetres(vx), ToMetres(vy));
  m_def.angularVelocity = angularVelocity * kPsPi / 180.0f;
  m_def.colour = ScriptColour(colour, alpha);
  m_def.strength = strength;
  m_def.destroyAutomatically = true;
  m_def.category = category;
}

void CPhysicsParticleSystem::SetParticleGroupCircle(float radius) {
  auto circle = std::make_unique<b2CircleShape>();
  circle->m_radius = std::fabs(ToMetres(radius));
  m_shape = std::move(circle);
}

void CPhysicsParticleSystem::SetParticleGroupBox(float halfWidth, float halfHeight) {
  if (halfWidth == 0.0f) halfWidth = 1.0f;
  if (halfHeight == 0.0f) halfHeight = 1.0f;
  auto box = std::make_unique<b2PolygonShape>();
  // SetAsBox takes signed extents without complaint; a box is the same either way.
  box->SetAsBox(std::fabs(ToMetres(halfWidth)), std::fabs(ToMetres(halfHeight)));
  m_shape = std::move(box);
}

void CPhysicsParticleSystem::SetParticleGroupPolygon() {
  auto polygon = std::make_unique<b2PolygonShape>();
  polygon->m_count = 0;
  m_shape = std::move(polygon);
}

void CPhysicsParticleSystem::AddParticleGroupPoint(float x, float y) {
  if (!m_shape || m_shape->GetType() != b2Shape::e_polygon) return;
  auto* polygon = static_cast<b2PolygonShape*>(m_shape.get());
  if (polygon->m_count >= b2_maxPolygonVertices) return;
  polygon->m_vertices[polygon->m_count++] = b2Vec2(ToMetres(x), ToMetres(y));
}

int32_t CPhysicsParticleSystem::TakeGroupSlot() {
  for (size_t i = 0; i < m_table.size(); ++i)
    if (!m_table[i]) return int32_t(i);
  const size_t old = m_table.size();
  m_table.resize((old * 3 + 3) / 2);
  return int32_t(old);
}

int32_t CPhysicsParticleSystem::EndParticleGroup() {
  if (!m_shape) return -1;  // no shape to fill
  if (m_shape->GetType() == b2Shape::e_polygon) {
    auto* polygon = static_cast<b2PolygonShape*>(m_shape.get());
    b2Vec2 v[b2_maxPolygonVertices];
    int32_t n = polygon->m_count;
    std::copy(polygon->m_vertices, polygon->m_vertices + n, v);
    if (PolygonAcceptable(v, &n))
      polygon->Set(v, n);
    else
      polygon->SetAsBox(1.0f, 1.0f);  // Box2D's own fallback
  }

  const int32_t slot = TakeGroupSlot();
  auto group = std::make_unique<ParticleGroup>();
  group->groupFlags = m_def.groupFlags;
  group->strength = m_def.strength;
  group->destroyAutomatically = m_def.destroyAutomatically;
  group->category = m_def.category;
  group->xf = b2Transform(m_def.position, b2Rot(m_def.angle));
  group->first = group->last = Count();

  // Fill the shape on a lattice of the fill stride in its own frame.
  const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
  b2AABB box;
  m_shape->ComputeAABB(&box, identity, 0);
  const float stride = Stride();
  // Integer steps, so a far or huge shape cannot stall the float walk; the lattice is bounded
  // so such a shape cannot exhaust memory either.
  const float fx0 = std::floor(box.lowerBound.x / stride), fy0 = std::floor(box.lowerBound.y / stride);
  const float spanX = (box.upperBound.x / stride) - fx0, spanY = (box.upperBound.y / stride) - fy0;
  const bool bonded = (m_def.flags & (kParticleSpring | kParticleElastic)) != 0;
  std::vector<int64_t> cells;  // lattice cell of each new particle, for its bonds
  int64_t nx = 0;
  if (std::isfinite(spanX) && std::isfinite(spanY) && spanX * spanY <= float(kPsMaxLattice)) {
    nx = int64_t(std::ceil(spanX));
    const int64_t ny = int64_t(std::ceil(spanY));
    for (int64_t iy = 0; iy < ny; ++iy)
      for (int64_t ix = 0; ix < nx; ++ix) {
        const b2Vec2 local((fx0 + float(ix)) * stride, (fy0 + float(iy)) * stride);
        if (local.x >= box.upperBound.x || local.y >= box.upperBound.y) continue;
        if (!m_shape->TestPoint(identity, local)) continue;
        const b2Vec2 p = b2Mul(group->xf, local);
        const b2Vec2 v = m_def.linearVelocity + b2Cross(m_def.angularVelocity, p - m_def.position);
        if (Append(m_def.flags, p, v, m_def.colour, m_def.category, slot) < 0) {
          iy = ny, ix = nx;
          continue;
        }
        if (bonded) cells.push_back(iy * nx + ix);
      }
  }
  group->last = Count();
  if (bonded) BondGroup(group->first, cells, nx, m_def.strength);
  m_table[size_t(slot)] = std::move(group);
  return slot;
}

void CPhysicsParticleSystem::BondGroup(int32_t first, const std::vector<int64_t>& cells, int64_t columns,
                                       float strength) {
  const uint32_t flags = m_def.flags;
  // A share above these would overshoot the rest shape within one step; a bad strength holds nothing.
  const float s = std::isfinite(strength) ? std::max(0.0f, strength) : 0.0f;
  const float springShare = std::min(kPsMaxSpringShare, kPsSpringStrength * s);
  const float elasticShare = std::min(1.0f, kPsElasticStrength * s);
  auto at = [&](int64_t cell) -> int32_t {
    const auto it = std::lower_bound(cells.begin(), cells.end(), cell);
    return it != cells.end() && *it == cell ? first + int32_t(it - cells.begin()) : -1;
  };
  // The neighbour across a lattice step, or -1 (also off the row's ends).
  auto next = [&](size_t k, int64_t dx, int64_t dy) -> int32_t {
    const int64_t x = cells[k] % columns + dx;
    return x < 0 || x >= columns ? -1 : at(cells[k] + dy * columns + dx);
  };
  for (size_t k = 0; k < cells.size(); ++k) {
    const int32_t a = first + int32_t(k);
    if (flags & kParticleSpring) {
      // Side and both diagonal neighbours, so that the lattice also holds against shear.
      static constexpr int64_t kAhead[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
      for (const auto& d : kAhead) {
        const int32_t b = next(k, d[0], d[1]);
        if (b >= 0)
          m_pairs.push_back(ParticlePair{a, b, springShare, b2Distance(m_pos[size_t(a)], m_pos[size_t(b)])});
      }
    }
    if (flags & kParticleElastic) {
      // Each lattice square with three or four particles gives its triangles once: from the
      // first of its corners (low, right, up, diagonal) that holds a particle.
      auto triad = [&](int32_t i, int32_t j, int32_t l) {
        const b2Vec2 pi = m_pos[size_t(i)], pj = m_pos[size_t(j)], pl = m_pos[size_t(l)];
        const b2Vec2 mid = (1.0f / 3.0f) * (pi + pj + pl);
        m_triads.push_back(ParticleTriad{i, j, l, elasticShare, pi - mid, pj - mid, pl - mid});
      };
      static constexpr int64_t kCorner[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
      for (int own = 0; own < 3; ++own) {
        int32_t q[4];
        for (int n = 0; n < 4; ++n) q[n] = next(k, kCorner[n][0] - kCorner[own][0], kCorner[n][1] - kCorner[own][1]);
        bool lowest = true;
        for (int n = 0; n < own; ++n) lowest = lowest && q[n] < 0;
        if (!lowest) continue;
        const int present = (q[0] >= 0) + (q[1] >= 0) + (q[2] >= 0) + (q[3] >= 0);
        if (present == 4) {
          triad(q[0], q[1], q[3]);
          triad(q[0], q[3], q[2]);
        } else if (present == 3) {
          int32_t t[3], m = 0;
          for (int n = 0; n < 4; ++n)
            if (q[n] >= 0) t[m++] = q[n];
          triad(t[0], t[1], t[2]);
        }
      }
    }
  }
}

const ParticleGroup* CPhysicsParticleSystem::Group(int32_t id) const {
  return id >= 0 && size_t(id) < m_table.size() ? m_table[size_t(id)].get() : nullptr;
}

void CPhysicsParticleSystem::JoinParticleGroups(int32_t a, int32_t b) {
  ParticleGroup* ga = const_cast<ParticleGroup*>(Group(a));
  ParticleGroup* gb = const_cast<ParticleGroup*>(Group(b));
  if (!ga || !gb || a == b) return;
  // Bring b's particles right behind a's, keeping every other order.
  std::vector<int32_t> order;
  order.reserve(m_flags.size());
  for (int32_t i = 0; i < ga->last; ++i)
    if (m_group[size_t(i)] != b) order.push_back(i);
  for (int32_t i = gb->first; i < gb->last; ++i) order.push_back(i);
  for (int32_t i = ga->last; i < Count(); ++i)
    if (m_group[size_t(i)] != b) order.push_back(i);
  Permute(order);
  for (int32_t& g : m_group)
    if (g == b) g = a;
  ga->groupFlags |= gb->groupFlags;
  m_table[size_t(b)].reset();
  RecomputeRanges();
}

void CPhysicsParticleSystem::DeleteParticleGroup(int32_t id) {
  const ParticleGroup* g = Group(id);
  if (!g) return;
  for (int32_t i = g->first; i < g->last; ++i) {
    m_flags[size_t(i)] |= kParticleZombie;
    m_group[size_t(i)] = -1;
  }
  if (g->last > g->first) m_anyZombie = true;
  m_table[size_t(id)].reset();
}

void CPhysicsParticleSystem::Permute(const std::vector<int32_t>& order) {
  auto apply = [&](auto& array) {
    auto copy = array;
    for (size_t i = 0; i < order.size(); ++i) array[i] = copy[size_t(order[i])];
    array.resize(order.size());
  };
  apply(m_flags);
  apply(m_pos);
  apply(m_vel);
  apply(m_colour);
  apply(m_category);
  apply(m_group);
  std::vector<int32_t> newIndex(order.size(), -1);
  for (size_t i = 0; i < order.size(); ++i) newIndex[size_t(order[i])] = int32_t(i);
  RemapBonds(newIndex);
}

void CPhysicsParticleSystem::RemapBonds(const std::vector<int32_t>& newIndex) {
  auto to = [&](int32_t& i) { return (i = newIndex[size_t(i)]) >= 0; };
  // Every index is remapped, also after one that is gone.
  std::erase_if(m_pairs, [&](ParticlePair& p) { return (int(to(p.a)) & int(to(p.b))) == 0; });
  std::erase_if(m_triads, [&](ParticleTriad& t) { return (int(to(t.a)) & int(to(t.b)) & int(to(t.c))) == 0; });
}

void CPhysicsParticleSystem::RecomputeRanges() {
  for (auto& g : m_table)
    if (g) g->first = g->last = -1;
  for (int32_t i = 0; i < Count(); ++i) {
    const int32_t s = m_group[size_t(i)];
    if (s < 0 || !m_table[size_t(s)]) continue;
    ParticleGroup& g = *m_table[size_t(s)];
    if (g.first < 0) g.first = i;
    g.last = i + 1;
  }
  for (size_t s = 0; s < m_table.size(); ++s) {
    ParticleGroup* g = m_table[s].get();
    if (!g || g->first >= 0) continue;
    // An emptied group: removed when it asks for that, else an empty range at the end.
    if (g->destroyAutomatically)
      m_table[s].reset();
    else
      g->first = g->last = Count();
  }
}

void CPhysicsParticleSystem::SolveZombies() {
  if (!m_anyZombie) return;
  m_anyZombie = false;
  const bool bonds = !m_pairs.empty() || !m_triads.empty();
  std::vector<int32_t> newIndex(bonds ? m_flags.size() : 0, -1);
  size_t w = 0;
  for (size_t i = 0; i < m_flags.size(); ++i) {
    if (m_flags[i] & kParticleZombie) continue;
    if (bonds) newIndex[i] = int32_t(w);
    m_flags[w] = m_flags[i];
    m_pos[w] = m_pos[i];
    m_vel[w] = m_vel[i];
    m_colour[w] = m_colour[i];
    m_category[w] = m_category[i];
    m_group[w] = m_group[i];
    ++w;
  }
  m_flags.resize(w);
  m_pos.resize(w);
  m_vel.resize(w);
  m_colour.resize(w);
  m_category.resize(w);
  m_group.resize(w);
  if (bonds) RemapBonds(newIndex);
  RecomputeRanges();
}

int32_t CPhysicsParticleSystem::GroupCount(int32_t id) const {
  const ParticleGroup* g = Group(id);
  return g ? g->last - g->first : 0;
}

uint32_t CPhysicsParticleSystem::GroupFlags(int32_t id) const {
  const ParticleGroup* g = Group(id);
  return g ? g->groupFlags : 0;
}

void CPhysicsParticleSystem::SetGroupFlags(int32_t id, uint32_t flags) {
  if (ParticleGroup* g = const_cast<ParticleGroup*>(Group(id))) g->groupFlags = flags;
}

float CPhysicsParticleSystem::GroupX(int32_t id) const {
  const ParticleGroup* g = Group(id);
  return g ? ToRoom(g->xf.p.x) : 0.0f;
}
float CPhysicsParticleSystem::GroupY(int32_t id) const {
  const ParticleGroup* g = Group(id);
  return g ? ToRoom(g->xf.p.y) : 0.0f;
}
float CPhysicsParticleSystem::GroupAngle(int32_t id) const {
  const ParticleGroup* g = Group(id);
  return g ? g->xf.q.GetAngle() * 180.0f / kPsPi : 0.0f;
}

namespace {
// Mass-weighted sums over a group's particles (all particles weigh the same).
struct GroupMotion {
  float count = 0;
  b2Vec2 centre{0, 0}, velocity{0, 0};
  float spread = 0;    // sum of squared distances from the centre
  float angular = 0;   // sum of cross(r, v - mean v)
};
GroupMotion MeasureGroup(const ParticleGroup& g, const b2Vec2* pos, const b2Vec2* vel) {
  GroupMotion m;
  for (int32_t i = g.first; i < g.last; ++i) {
    m.centre += pos[i];
    m.velocity += vel[i];
  }
  m.count = float(g.last - g.first);
  if (m.count <= 0) return m;
  m.centre *= 1.0f / m.count;
  m.velocity *= 1.0f / m.count;
  for (int32_t i = g.first; i < g.last; ++i) {
    const b2Vec2 r = pos[i] - m.centre;
    m.spread += b2Dot(r, r);
    m.angular += b2Cross(r, vel[i] - m.velocity);
  }
  return m;
}
}  // namespace

float CPhysicsParticleSystem::GroupCentreX(int32_t id) const {
  const ParticleGroup* g = Group(id);
  return g ? ToRoom(MeasureGroup(*g, m_pos.data(), m_vel.data()).centre.x) : 0.0f;
}
float CPhysicsParticleSystem::GroupCentreY(int32_t id) const {
  const ParticleGroup* g = Group(id);
  return g ? ToRoom(MeasureGroup(*g, m_pos.data(), m_vel.data()).centre.y) : 0.0f;
}
float CPhysicsParticleSystem::GroupVelX(int32_t id) const {
  const ParticleGroup* g = Group(id);
  return g ? ToRoom(MeasureGroup(*g, m_pos.data(), m_vel.data()).velocity.x) : 0.0f;
}
float CPhysicsParticleSystem::GroupVelY(int32_t id) const {
  const ParticleGroup* g = Group(id);
  return g ? ToRoom(MeasureGroup(*g, m_pos.data(), m_vel.data()).velocity.y) : 0.0f;
}
float CPhysicsParticleSystem::GroupAngularVelocity(int32_t id) const {
  const ParticleGroup* g = Group(id);
  if (!g) return 0.0f;
  const GroupMotion m = MeasureGroup(*g, m_pos.data(), m_vel.data());
  return m.spread > 0 ? m.angular / m.spread * 180.0f / kPsPi : 0.0f;
}
float CPhysicsParticleSystem::GroupMass(int32_t id) const { return float(GroupCount(id)) * ParticleMass(); }
float CPhysicsParticleSystem::GroupInertia(int32_t id) const {
  const ParticleGroup* g = Group(id);
  if (!g) return 0.0f;
  return MeasureGroup(*g, m_pos.data(), m_vel.data()).spread * ParticleMass();
}

bool CPhysicsParticleSystem::WriteParticleData(IBuffer& buffer, uint32_t fields, int32_t first, int32_t end) const {
  if (!(first >= 0 && first < Count() && first <= end && end <= Count())) return false;
  const int32_t start = buffer.m_position;
  // A buffer that can neither grow nor wrap must hold every value, or nothing is written.
  if (buffer.m_kind != eBuffer_Grow && buffer.m_kind != eBuffer_Wrap) {
    const int64_t a = buffer.m_alignment, o = buffer.m_alignOffset;
    int64_t p = start;
    auto take = [&](int64_t bytes) { p = ((p + o + a - 1) & ~(a - 1)) - o + bytes; };
    for (int32_t i = first; i < end; ++i) {
      if (fields & 1) take(4);
      if (fields & 2) take(4), take(4);
      if (fields & 4) take(4), take(4);
      if (fields & 8) take(4);
      if (fields & 16) take(4);
    }
    if (buffer.m_kind == eBuffer_Fast ? p != start : p > buffer.m_size) return false;
  }
  RValue v;
  auto put = [&](int32_t type, double value) {
    RValue_SetReal(&v, value);
    buffer.Write(type, &v);
  };
  for (int32_t i = first; i < end; ++i) {
    const size_t k = size_t(i);
    if (fields & 1) put(eBuffer_U32, m_flags[k]);
    if (fields & 2) put(eBuffer_F32, ToRoom(m_pos[k].x)), put(eBuffer_F32, ToRoom(m_pos[k].y));
    if (fields & 4) put(eBuffer_F32, ToRoom(m_vel[k].x)), put(eBuffer_F32, ToRoom(m_vel[k].y));
    if (fields & 8) {
      const uint32_t c = m_colour[k];  // red low: written as alpha, red, green, blue from the top
      put(eBuffer_U32, (c & 0xFF000000u) | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu));
    }
    if (fields & 16) put(eBuffer_S32, m_category[k]);
  }
  buffer.Seek(eSeek_Start, start);
  return true;
}

// The step.

void CPhysicsParticleSystem::FindContacts() {
  const size_t n = m_flags.size();
  m_contacts.clear();
  m_weight.assign(n, 0.0f);
  const float diameter = 2.0f * m_radius, inv = 1.0f / diameter, d2 = diameter * diameter;
  uint32_t buckets = 16;
  while (buckets < 2 * n) buckets <<= 1;
  const uint32_t mask = buckets - 1;
  // Counting sort of the particles by the hash of their cell.
  m_cellX.resize(n);
  m_cellY.resize(n);
  m_bucketOf.resize(n);
  m_sorted.resize(n);
  m_bucketStart.assign(buckets + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    m_cellX[i] = CellOf(m_pos[i].x * inv);
    m_cellY[i] = CellOf(m_pos[i].y * inv);
    const uint32_t h = CellHash(m_cellX[i], m_cellY[i], mask);
    m_bucketOf[i] = h;
    ++m_bucketStart[h + 1];
  }
  for (uint32_t b = 0; b < buckets; ++b) m_bucketStart[b + 1] += m_bucketStart[b];
  // Each particle's bucket becomes its slot in the sorted list; a bucket keeps index order.
  for (size_t i = 0; i < n; ++i) {
    const uint32_t slot = m_bucketStart[m_bucketOf[i]]++;
    m_sorted[slot] = int32_t(i);
    m_bucketOf[i] = slot;
  }
  // The increments left each start at the next bucket's; shift them back.
  for (uint32_t b = buckets; b > 0; --b) m_bucketStart[b] = m_bucketStart[b - 1];
  m_bucketStart[0] = 0;

  // Each pair once: the particle's own cell (higher indices) and the four cells ahead of it.
  // Buckets may hold other cells' particles, so the cell is compared too.
  static constexpr int32_t kAhead[5][2] = {{0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (size_t i = 0; i < n; ++i) {
    const b2Vec2 p = m_pos[i];
    const int32_t gi = m_group[i];
    const bool rigidI = gi >= 0 && (m_table[size_t(gi)]->groupFlags & kGroupRigid);
    int32_t found = 0;
    for (int k = 0; k < 5 && found < kPsMaxContactsEach; ++k) {
      const int32_t cx = m_cellX[i] + kAhead[k][0], cy = m_cellY[i] + kAhead[k][1];
      const uint32_t h = CellHash(cx, cy, mask);
      // In its own bucket only the particles after it, and never more than a packed cell holds
      // many times over: a pile in one cell (or in the one cell a far or tiny grid clamps to) is
      // not scanned whole for each of its particles.
      const uint32_t first = k == 0 ? m_bucketOf[i] + 1 : m_bucketStart[h];
      const uint32_t end = std::min(m_bucketStart[h + 1], first + kPsMaxScanEach);
      for (uint32_t s = first; s < end && found < kPsMaxContactsEach; ++s) {
        const size_t j = size_t(m_sorted[s]);
        if (m_cellX[j] != cx || m_cellY[j] != cy) continue;
        const b2Vec2 d = m_pos[j] - p;
        const float dd = b2Dot(d, d);
        if (dd >= d2) continue;
        // Particles of one rigid group keep their shape by the group's motion alone.
        if (rigidI && m_group[j] == gi) continue;
        const float dist = std::sqrt(dd);
        const float w = 1.0f - dist * inv;
        const b2Vec2 nrm = dist > 1e-9f ? (1.0f / dist) * d : b2Vec2(1.0f, 0.0f);
        m_contacts.push_back(Contact{int32_t(i), int32_t(j), w, nrm});
        ++found;
        m_weight[i] += w;
        m_weight[j] += w;
      }
    }
  }
}

void CPhysicsParticleSystem::SolvePairs(float dt) {
  const float diameter = 2.0f * m_radius;
  const float velocityPerLength = 1.0f / dt;
  for (const Contact& c : m_contacts) {
    const size_t a = size_t(c.a), b = size_t(c.b);
    const uint32_t fa = m_flags[a], fb = m_flags[b];
    // Walls do not move: the other particle takes the whole change.
    const float ia = (fa & kParticleWall) ? 0.0f : 1.0f, ib = (fb & kParticleWall) ? 0.0f : 1.0f;
    const float share = ia + ib;
    if (share == 0.0f) continue;
    const b2Vec2 rel = m_vel[b] - m_vel[a];
    const float vn = b2Dot(rel, c.n);
    // Damping of the approach: all of it once particles overlap past the fill stride.
    const bool close = c.w > kPsRepulseWeight;
    float push = vn < 0.0f ? std::min(1.0f, m_damping * (close ? 1.0f : c.w)) * -vn : 0.0f;
    // Overlap below the fill stride is removed over a few steps.
    if (close) {
      const float target = kPsRelax * (c.w - kPsRepulseWeight) * diameter * velocityPerLength;
      if (vn + push < target) push = target - vn;
    }
    // Pressure: crowded particles push out (powder has none).
    if (!((fa | fb) & kParticlePowder)) {
      const float h = std::max(0.0f, m_weight[a] - kPsRestWeight) + std::max(0.0f, m_weight[b] - kPsRestWeight);
      push += kPsPressure * h * c.w * diameter * velocityPerLength;
    }
    // Tension holds tensile particles together where they are farther apart than at rest.
    if (((fa & fb) & kParticleTensile) && !close) push -= kPsTension * c.w * diameter * velocityPerLength;
    b2Vec2 dv = (push / share) * c.n;
    // Viscosity draws the two velocities together.
    if ((fa & fb) & kParticleViscous) dv -= (kPsViscosity * c.w / share) * rel;
    m_vel[a] -= ia * dv;
    m_vel[b] += ib * dv;
    if ((fa & fb) & kParticleColourMixing) {
      uint8_t* ca = reinterpret_cast<uint8_t*>(&m_colour[a]);
      uint8_t* cb = reinterpret_cast<uint8_t*>(&m_colour[b]);
      for (int k = 0; k < 4; ++k) {
        const int32_t d = (int32_t(cb[k]) - int32_t(ca[k])) / 8;
        ca[k] = uint8_t(ca[k] + d);
        cb[k] = uint8_t(cb[k] - d);
      }
    }
  }
}

// Bonds act on the velocities the step is about to move by, as pair contacts do; a wall keeps
// still and its partners take the whole change.
void CPhysicsParticleSystem::SolveBonds(float dt) {
  for (int round = 0; round < kPsBondIterations; ++round) SolveBondsOnce(dt);
}

void CPhysicsParticleSystem::SolveBondsOnce(float dt) {
  const float invDt = 1.0f / dt;
  auto mobile = [&](int32_t i) { return (m_flags[size_t(i)] & kParticleWall) ? 0.0f : 1.0f; };
  for (const ParticlePair& b : m_pairs) {
    const size_t a = size_t(b.a), c = size_t(b.b);
    const float ia = mobile(b.a), ic = mobile(b.b), share = ia + ic;
    if (share == 0.0f) continue;
    const b2Vec2 d = (m_pos[c] + dt * m_vel[c]) - (m_pos[a] + dt * m_vel[a]);
    const float length = d.Length();
    if (!(length > 1e-9f)) continue;
    const b2Vec2 n = (1.0f / length) * d;
    const float stretching = b2Dot(m_vel[c] - m_vel[a], n);
    const float change = 2.0f * b.strength * (invDt * (b.distance - length) - kPsBondDamping * stretching);
    const b2Vec2 dv = (change / share) * n;
    m_vel[a] -= ia * dv;
    m_vel[c] += ic * dv;
  }
  for (const ParticleTriad& t : m_triads) {
    const size_t a = size_t(t.a), b = size_t(t.b), c = size_t(t.c);
    b2Vec2 pa = m_pos[a] + dt * m_vel[a], pb = m_pos[b] + dt * m_vel[b], pc = m_pos[c] + dt * m_vel[c];
    const b2Vec2 mid = (1.0f / 3.0f) * (pa + pb + pc);
    pa -= mid, pb -= mid, pc -= mid;
    // The turn that best lays the rest shape over the present one.
    float s = b2Cross(t.pa, pa) + b2Cross(t.pb, pb) + b2Cross(t.pc, pc);
    float co = b2Dot(t.pa, pa) + b2Dot(t.pb, pb) + b2Dot(t.pc, pc);
    const float r2 = s * s + co * co;
    if (!(r2 > 1e-18f) || !std::isfinite(r2)) continue;
    const float inv = 1.0f / std::sqrt(r2);
    b2Rot r;
    r.s = s * inv;
    r.c = co * inv;
    // The triangle's own motion: its mean velocity and turn; what it does besides distorts it.
    const b2Vec2 va = m_vel[a], vb = m_vel[b], vc = m_vel[c];
    const b2Vec2 mean = (1.0f / 3.0f) * (va + vb + vc);
    const float spread = b2Dot(pa, pa) + b2Dot(pb, pb) + b2Dot(pc, pc);
    const float w = spread > 0.0f ? (b2Cross(pa, va - mean) + b2Cross(pb, vb - mean) + b2Cross(pc, vc - mean)) / spread : 0.0f;
    const float k = t.strength * invDt, damp = t.strength * kPsBondDamping;
    auto pull = [&](size_t i, int32_t index, b2Vec2 rest, b2Vec2 now) {
      if (mobile(index) == 0.0f) return;
      const b2Vec2 distorting = m_vel[i] - (mean + b2Cross(w, now));
      m_vel[i] += k * (b2Mul(r, rest) - now) - damp * distorting;
    };
    pull(a, t.a, t.pa, pa);
    pull(b, t.b, t.pb, pb);
    pull(c, t.c, t.pc, pc);
  }
}

namespace {
// Fixtures near the particles, gathered from the broad phase.
class FixtureGather : public b2QueryCallback {
 public:
  std::vector<b2Fixture*> found;
  bool ReportFixture(b2Fixture* f) override {
    if (!f->IsSensor()) found.push_back(f);
    return true;
  }
};
}  // namespace

void CPhysicsParticleSystem::SolveFixtures(float dt, bool rigidOnly) {
  const size_t n = m_flags.size();
  if (n == 0) return;
  b2AABB all;
  all.lowerBound = all.upperBound = m_pos[0];
  for (size_t i = 1; i < n; ++i) {
    all.lowerBound = b2Min(all.lowerBound, m_pos[i]);
    all.upperBound = b2Max(all.upperBound, m_pos[i]);
  }
  const float reach = m_radius;
  b2AABB query;
  // Widen by the radius and by the farthest a particle moves this step.
  float speed = 0;
  for (size_t i = 0; i < n; ++i) speed = std::max(speed, b2Dot(m_vel[i], m_vel[i]));
  const float margin = reach + std::sqrt(speed) * dt;
  query.lowerBound = all.lowerBound - b2Vec2(margin, margin);
  query.upperBound = all.upperBound + b2Vec2(margin, margin);
  FixtureGather gather;
  m_world.World().QueryAABB(&gather, query);
  if (gather.found.empty()) return;

  b2DistanceProxy point;
  const b2Vec2 origin(0, 0);
  point.Set(&origin, 1, 0.0f);
  const float mass = ParticleMass();
  for (b2Fixture* f : gather.found) {
    b2Body* body = f->GetBody();
    // Only dynamic bodies answer; the rounds that settle rigid groups push nothing more, since
    // their changes only refine the group motion the first pass already paid for.
    const bool pushes = body->GetType() == b2_dynamicBody && !rigidOnly;
    const b2Transform& xf = body->GetTransform();
    const b2Shape* shape = f->GetShape();
    for (int32_t child = 0; child < shape->GetChildCount(); ++child) {
      b2AABB box = f->GetAABB(child);
      box.lowerBound -= b2Vec2(margin, margin);
      box.upperBound += b2Vec2(margin, margin);
      b2DistanceProxy proxy;
      proxy.Set(shape, child);
      auto respond = [&](size_t i, bool inRigid) {
        const b2Vec2 p = m_pos[i];
        const b2Vec2 bodyVel = body->GetLinearVelocityFromWorldPoint(p);
        // Closest point of the shape to the particle centre.
        b2DistanceInput in;
        in.proxyA = point;
        in.proxyB = proxy;
        in.transformA = b2Transform(p, b2Rot(0));
        in.transformB = xf;
        in.useRadii = false;  // the shape's skin is taken off below, so a touching centre keeps its normal
        b2SimplexCache cache;
        cache.count = 0;
        b2DistanceOutput out;
        b2Distance(&out, &cache, &in);
        const float gap = out.distance - shape->m_radius;
        if (out.distance > 0.0f && gap < m_radius) {
          const b2Vec2 nrm = (1.0f / out.distance) * (p - out.pointB);
          const b2Vec2 rel = m_vel[i] - bodyVel;
          const float vn = b2Dot(rel, nrm);
          const float target = kPsRelax * (m_radius - gap) / dt;
          if (vn < target) {
            // Friction takes tangential speed in proportion to the normal change.
            b2Vec2 tangent = rel - vn * nrm;
            const float vt = tangent.Normalize();
            const float slow = std::min(vt, f->GetFriction() * (target - vn));
            m_vel[i] += (target - vn) * nrm - slow * tangent;
          }
          m_weight[i] += std::min(1.0f, 1.0f - gap / m_radius);
        }
        // A centre that would cross the surface this step stops just outside it.
        b2RayCastInput ray;
        ray.p1 = p;
        ray.p2 = p + dt * (m_vel[i] - bodyVel);
        ray.maxFraction = 1.0f;
        b2RayCastOutput hit;
        if (!(ray.p1 == ray.p2) && shape->RayCast(&hit, ray, xf, child)) {
          // Land on the surface keeping only the sliding part of the motion; the position
          // is set back so that this step's move ends there.
          const b2Vec2 at = ray.p1 + hit.fraction * (ray.p2 - ray.p1) + b2_linearSlop * hit.normal;
          // A rigid group's particle only asks for the velocity, which the group then shares.
          if (inRigid) {
            m_vel[i] = (1.0f / dt) * (at - p) + bodyVel;
            return;
          }
          b2Vec2 rel = m_vel[i] - bodyVel;
          rel -= b2Dot(rel, hit.normal) * hit.normal;
          m_vel[i] = rel + bodyVel;
          m_pos[i] = at - dt * m_vel[i];
        }
      };
      auto touch = [&](size_t i) {
        const b2Vec2 p = m_pos[i];
        if (p.x < box.lowerBound.x || p.x > box.upperBound.x || p.y < box.lowerBound.y || p.y > box.upperBound.y)
          return;
        if (m_flags[i] & kParticleWall) return;
        const int32_t gi = m_group[i];
        const bool inRigid = gi >= 0 && (m_table[size_t(gi)]->groupFlags & kGroupRigid);
        if (rigidOnly && !inRigid) return;
        const b2Vec2 before = m_vel[i];
        respond(i, inRigid);
        // The body takes the momentum the particle lost, where the particle met it.
        const b2Vec2 dv = m_vel[i] - before;
        if (pushes && (dv.x != 0.0f || dv.y != 0.0f)) body->ApplyLinearImpulse(-mass * dv, p, true);
      };
      // A small fixture looks in the grid cells under it; a large one goes through them all.
      const float inv = 0.5f / m_radius;
      const int64_t x0 = CellOf(box.lowerBound.x * inv), x1 = CellOf(box.upperBound.x * inv);
      const int64_t y0 = CellOf(box.lowerBound.y * inv), y1 = CellOf(box.upperBound.y * inv);
      if ((x1 - x0 + 1) * (y1 - y0 + 1) > int64_t(n)) {
        for (size_t i = 0; i < n; ++i) touch(i);
        continue;
      }
      const uint32_t mask = uint32_t(m_bucketStart.size() - 2);
      for (int64_t cy = y0; cy <= y1; ++cy)
        for (int64_t cx = x0; cx <= x1; ++cx) {
          const uint32_t h = CellHash(int32_t(cx), int32_t(cy), mask);
          for (uint32_t k = m_bucketStart[h], e = m_bucketStart[h + 1]; k < e; ++k) {
            const size_t i = size_t(m_sorted[k]);
            if (m_cellX[i] == cx && m_cellY[i] == cy) touch(i);
          }
        }
    }
  }
}

bool CPhysicsParticleSystem::SolveRigid(float dt, bool moveTransform) {
  bool any = false;
  for (auto& gp : m_table) {
    if (!gp || !(gp->groupFlags & kGroupRigid) || gp->last <= gp->first) continue;
    ParticleGroup& g = *gp;
    const GroupMotion m = MeasureGroup(g, m_pos.data(), m_vel.data());
    const float w = m.spread > 0 ? m.angular / m.spread : 0.0f;
    for (int32_t i = g.first; i < g.last; ++i)
      m_vel[size_t(i)] = m.velocity + b2Cross(w, m_pos[size_t(i)] - m.centre);
    any = true;
    if (!moveTransform) continue;
    // The transform follows the rigid motion about the centre.
    const b2Rot turn(w * dt);
    g.xf.q = b2Mul(turn, g.xf.q);
    g.xf.p = b2Mul(turn, g.xf.p - m.centre) + m.centre + dt * m.velocity;
  }
  return any;
}

void CPhysicsParticleSystem::Step(float dt) {
  SolveZombies();
  if (m_flags.empty() || !(dt > 0.0f)) return;
  const b2Vec2 g = (dt * m_gravityScale) * m_world.World().GetGravity();
  const size_t n = m_flags.size();
  for (size_t i = 0; i < n; ++i)
    if (!(m_flags[i] & kParticleWall)) m_vel[i] += g;
  FindContacts();
  SolvePairs(dt);
  SolveBonds(dt);
  // Rigid groups answer the fixtures as whole bodies: a few rounds of fixture contact and
  // projection onto the groups' rigid motion.
  const bool rigid = SolveRigid(dt, false);
  SolveFixtures(dt, false);
  if (rigid) {
    for (int round = 0; round < 3; ++round) {
      SolveRigid(dt, false);
      SolveFixtures(dt, true);
    }
    SolveRigid(dt, true);
  }
  for (size_t i = 0; i < n; ++i) {
    if (m_flags[i] & kParticleWall) {
      m_vel[i].SetZero();
      continue;
    }
    m_pos[i] += dt * m_vel[i];
  }
}
