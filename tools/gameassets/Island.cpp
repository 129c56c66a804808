#include "gameassets/Island.h"

#include <algorithm>
#include <cmath>

#include "gameassets/Models.h"

namespace Art {

Land Land_OfHeight(float z) {
  if (z > 14.5f) return Land::Grass;
  if (z >= -0.5f) return Land::Sand;
  if (z < -26.5f) return Land::Sea;
  return Land::Shallows;
}

bool Land_Parse(const std::string& name, Land& out) {
  static const std::pair<const char*, Land> kNames[] = {
      {"sea", Land::Sea}, {"shallows", Land::Shallows}, {"sand", Land::Sand}, {"grass", Land::Grass}};
  for (const auto& [n, l] : kNames)
    if (name == n) return out = l, true;
  return false;
}

namespace {
// Height by distance from the centre in radii: a grass plateau, a beach, the shallows, the sea
// floor at -28.
float Profile(float d) {
  struct Knot {
    float d, z;
  };
  static const Knot kKnots[] = {{0, 24}, {0.6f, 22}, {0.72f, 8}, {0.85f, 2}, {0.95f, -14}, {1.15f, -20}, {1.3f, -28}};
  if (d <= 0) return kKnots[0].z;
  for (size_t i = 1; i < std::size(kKnots); ++i)
    if (d < kKnots[i].d) {
      const float t = (d - kKnots[i - 1].d) / (kKnots[i].d - kKnots[i - 1].d);
      return kKnots[i - 1].z + (kKnots[i].z - kKnots[i - 1].z) * t;
    }
  return -28;
}
}  // namespace

CIsland::CIsland(const IslandParams& params) : m_p(params) {
  m_p.cells = std::clamp(m_p.cells, 2, 512);
  const int n = m_p.cells + 1;
  m_heights.resize(size_t(n) * size_t(n));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const float x = float(i) * float(m_p.size) / float(m_p.cells), y = float(j) * float(m_p.size) / float(m_p.cells);
      // The coast wanders by a fifth of the radius.
      const float wobble = (FractalNoise(m_p.seed, x / 300, y / 300, 3) - 0.5f) * 0.4f;
      const float d = std::hypot(x - m_p.centreX, y - m_p.centreY) / m_p.radius + wobble;
      const bool edge = i == 0 || j == 0 || i == n - 1 || j == n - 1;
      m_heights[size_t(j) * size_t(n) + size_t(i)] = edge ? -28 : Profile(d);
    }
}

float CIsland::Height(float x, float y) const {
  const float step = float(m_p.size) / float(m_p.cells);
  const float fx = std::clamp(x / step, 0.0f, float(m_p.cells)), fy = std::clamp(y / step, 0.0f, float(m_p.cells));
  const int i = std::min(int(fx), m_p.cells - 1), j = std::min(int(fy), m_p.cells - 1);
  const float tx = fx - float(i), ty = fy - float(j);
  const float top = Corner(i, j) + (Corner(i + 1, j) - Corner(i, j)) * tx;
  const float bottom = Corner(i, j + 1) + (Corner(i + 1, j + 1) - Corner(i, j + 1)) * tx;
  return top + (bottom - top) * ty;
}

std::string CIsland::Obj() const {
  CObjWriter obj;
  const int n = m_p.cells + 1;
  const float step = float(m_p.size) / float(m_p.cells);
  // File x is world x, file z world y, file y the height; vt v runs bottom-up (the game flips it).
  auto corner = [&](int i, int j) {
    const float h = (Corner(i, j) + 28) / 28;
    const float dx = (Corner(std::min(i + 1, n - 1), j) - Corner(std::max(i - 1, 0), j)) / 28 / (2 * step);
    const float dz = (Corner(i, std::min(j + 1, n - 1)) - Corner(i, std::max(j - 1, 0))) / 28 / (2 * step);
    const float l = std::sqrt(dx * dx + 1 + dz * dz);
    return obj.Add({float(i) * step, h, float(j) * step}, float(i) / float(m_p.cells),
                   1 - float(j) / float(m_p.cells), {-dx / l, 1 / l, -dz / l});
  };
  std::vector<CObjWriter::Corner> corners;
  corners.reserve(size_t(n) * size_t(n));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) corners.push_back(corner(i, j));
  auto at = [&](int i, int j) { return corners[size_t(j) * size_t(n) + size_t(i)]; };
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      // Counter-clockwise seen from above (+y): (i, j), (i, j + 1), (i + 1, j), ...
      obj.Face(at(i, j), at(i, j + 1), at(i + 1, j));
      obj.Face(at(i + 1, j), at(i, j + 1), at(i + 1, j + 1));
    }
  return obj.Text("island: y is the height, (y * 28 - 28) in the world");
}

CImage CIsland::Texture(int pixels) const {
  CImage image(pixels, pixels);
  const auto sea = Palette("sea"), sand = Palette("sand"), grass = Palette("grass");
  const float scale = float(m_p.size) / float(pixels);
  for (int y = 0; y < pixels; ++y)
    for (int x = 0; x < pixels; ++x) {
      const float wx = (float(x) + 0.5f) * scale, wy = (float(y) + 0.5f) * scale;
      const float z = Height(wx, wy);
      const float grain = ValueNoise(m_p.seed + 5, wx / 6, wy / 6);
      Colour c;
      switch (Land_OfHeight(z)) {
        case Land::Grass: c = grass[grain < 0.35f ? 0 : grain < 0.8f ? 1 : 2]; break;
        case Land::Sand: c = sand[grain < 0.3f ? 0 : grain < 0.75f ? 1 : 2]; break;
        case Land::Shallows: c = sea[2]; break;
        case Land::Sea: c = sea[z < -27.5f ? 0 : 1]; break;
      }
      image.Set(x, y, c);
    }
  return image;
}

std::vector<Prop> CIsland::Place(const std::vector<PropRule>& rules) const {
  std::vector<Prop> placed;
  uint32_t state = m_p.seed * 747796405u + 2891336453u;
  auto next = [&] {
    state = state * 747796405u + 2891336453u;
    uint32_t w = ((state >> ((state >> 28) + 4)) ^ state) * 277803737u;
    return float((w >> 22) ^ w) / 4294967296.0f;
  };
  for (const PropRule& rule : rules) {
    int made = 0;
    for (int tries = 0; made < rule.count && tries < rule.count * 400; ++tries) {
      // Whole coordinates, as the room stores them, and the land tested there.
      const float x = std::round(next() * float(m_p.size)), y = std::round(next() * float(m_p.size));
      if (LandAt(x, y) != rule.land) continue;
      bool clear = true;
      for (const Prop& p : placed) clear = clear && std::hypot(p.x - x, p.y - y) >= rule.spacing;
      if (!clear) continue;
      placed.push_back({rule.object, x, y});
      ++made;
    }
  }
  return placed;
}

}  // namespace Art
