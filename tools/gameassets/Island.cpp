/*
 * Builds a square island as a grid of corner heights and derives its other products from that one
 * grid, so mesh, ground picture and props agree with each other. The constructor fills the heights
 * from the parameters and a seed; Height interpolates between corners, and the later steps ask it
 * or the corners directly. Place sets cliffs, docks, paths and fixed props before it scatters the
 * random ones, because each stage has to avoid what already stands. Map draws over the result of
 * Texture, adding the cells marked by Probe and the props its caller hands in. The same parameters
 * and rules give the same island and props on each run.
 */
#include "gameassets/Island.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "gameassets/Models.h"

namespace Art {

// Rounding comes first, so the bands meet at halves: -0.5 becomes -0, which still passes r >= 0
// and is sand, and 14.5 becomes 14 and is sand too. This relies on the default floating-point
// rounding mode.
Land Land_OfHeight(float z) {
  // The game rounds halves to even; a height on a half never matters here but is kept alike.
  const float r = std::nearbyint(z);
  if (r >= 15) return Land::Grass;
  if (r >= 0) return Land::Sand;
  if (r <= -27) return Land::Sea;
  return Land::Shallows;
}

// Matches the exact lower-case name. On an unknown name it returns false and leaves `out` as it
// was, so the caller must test the result before using it.
bool Land_Parse(const std::string& name, Land& out) {
  static const std::pair<const char*, Land> kNames[] = {
      {"sea", Land::Sea}, {"shallows", Land::Shallows}, {"sand", Land::Sand}, {"grass", Land::Grass}};
  for (const auto& [n, l] : kNames)
    if (name == n) return out = l, true;
  return false;
}

// Same contract as Land_Parse: `out` is written only when the name is found.
bool Side_Parse(const std::string& name, Side& out) {
  static const std::pair<const char*, Side> kNames[] = {
      {"north", Side::North}, {"south", Side::South}, {"west", Side::West}, {"east", Side::East}};
  for (const auto& [n, s] : kNames)
    if (name == n) return out = s, true;
  return false;
}

namespace {

// Gives the same scrambled value for the same seed and lattice point, with no stored table. The
// arithmetic is unsigned on purpose, as it must wrap at 32 bits; signed overflow would be
// undefined.
uint32_t Hash(uint32_t seed, int x, int y) {
  uint32_t h = seed * 0x9E3779B1u ^ uint32_t(x) * 0x85EBCA77u ^ uint32_t(y) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  return h ^ (h >> 15);
}

// A cell step towards a side.
void Step(Side s, int& di, int& dj) {
  di = s == Side::West ? -1 : s == Side::East ? 1 : 0;
  dj = s == Side::North ? -1 : s == Side::South ? 1 : 0;
}

// `row(y)` for every y below n, the rows shared out over a few threads (pictures of the
// whole island are the data build's biggest cost).
template <typename F>
void EachRow(int n, F&& row) {
  // hardware_concurrency may return 0 when the count is unknown; the clamp then still leaves one
  // worker.
  const int k = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  std::vector<std::thread> threads;
  for (int w = 0; w < k; ++w)
    threads.emplace_back([&, w] {
      // Worker w takes every k-th row, so with n = 10 and k = 4 worker 1 does rows 1, 5 and 9.
      // `row` therefore runs on several threads at once and may write only to its own row; an
      // exception leaving it would end the program.
      for (int y = w; y < n; y += k) row(y);
    });
  // The threads hold references to `row` and `n`, so they must all finish before this function
  // returns.
  for (std::thread& t : threads) t.join();
}

// Blends each channel from a to b and rounds to nearest: 100 towards 200 at t = 0.25 gives 125.
// The clamp lets callers pass an unbounded ramp. The alphas of a and b are ignored and the result
// is opaque.
Colour Mix(Colour a, Colour b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  auto m = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(float(x) + (float(y) - float(x)) * t)); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), 255};
}

}  // namespace

// Sums octaves of smoothed lattice noise and divides by the sum of the weights, so the result
// stays within 0 to 1 whatever the number of octaves. With no octaves it returns 0.
float TilingNoise(uint32_t seed, float x, float y, int period, int octaves) {
  float sum = 0, weight = 1, total = 0;
  // The period doubles along with the coordinates, so each octave repeats over the same distance
  // in the caller's units. A period of 4 becomes 8 lattice steps in the second octave, which still
  // span 4 units of the original x.
  for (int o = 0; o < octaves; ++o, x *= 2, y *= 2, period *= 2, weight *= 0.5f) {
    const int p = std::max(1, period);
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    float fx = x - float(xi), fy = y - float(yi);
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto at = [&](int i, int j) {
      // The double modulo brings negative lattice points into range: with p = 4, i = -1 gives -1,
      // then 3. Dropping 8 bits leaves 24, which a float holds exactly, so the value stays below
      // 1.
      return float(Hash(seed + uint32_t(o) * 101u, ((i % p) + p) % p, ((j % p) + p) % p) >> 8) / 16777216.0f;
    };
    const float a = at(xi, yi), b = at(xi + 1, yi), c = at(xi, yi + 1), d = at(xi + 1, yi + 1);
    const float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
    sum += (top + (bottom - top) * fy) * weight;
    total += weight;
  }
  return total > 0 ? sum / total : 0;
}

CImage Footprint(int w, int h, int k) {
  CImage img(w, h);
  const float fw = float(w), fh = float(h);
  // A sole over the print's own point, its arch cut from the inner side: left and right feet
  // by turns, every other pair with the heel pressed shorter.
  const float heel = (k / 2) % 2 ? 0.36f : 0.46f;
  // The centre and radius move together, so the top stays at 0.04 of the height and only the heel
  // end shifts: a heel of 0.46 ends at 0.96, one of 0.36 at 0.86.
  img.Ellipse(fw * 0.5f, fh * (0.5f - (0.46f - heel) / 2), fw * 0.3f, fh * (0.46f + heel) / 2, {255, 255, 255, 255});
  const float inner = k % 2 ? fw * 0.86f : fw * 0.14f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float dx = (float(x) + 0.5f - inner) / (fw * 0.22f), dy = (float(y) + 0.5f - fh * 0.6f) / (fh * 0.16f);
      // Writes transparent pixels over the sole, so the ellipse must be drawn first.
      if (dx * dx + dy * dy < 1) img.Set(x, y, {0, 0, 0, 0});
    }
  return img;
}

// Computes the height of every grid corner once. The size must be at least 1, as the clamp of the
// cell needs its lower bound not to exceed its upper one.
CIsland::CIsland(const IslandParams& params) : m_p(params) {
  m_p.cell = std::clamp(m_p.cell, 1, m_p.size);
  // Whole cells only: size 100 with cell 16 gives 6 cells, and points past 96 take the height of
  // the border through the clamp in Height. There is one more corner than cells along each side.
  m_n = std::max(2, m_p.size / m_p.cell);
  const int n = m_n + 1;
  const float c = float(m_p.cell);
  m_heights.resize(size_t(n) * size_t(n));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const float x = float(i) * c, y = float(j) * c;
      float z = -28;
      bool raised = false;
      // The corner range includes i1 and j1, so the flat cells run from i0 to i1 - 1 and from j0
      // to j1 - 1. The slope falls in the ring of cells just outside, which is where Place puts
      // the cliffs.
      for (const Plateau& p : m_p.plateaus)
        raised = raised || (i >= p.cells.i0 && i <= p.cells.i1 && j >= p.cells.j0 && j <= p.cells.j1);
      // Border corners keep the sea bed's -28 unless a plateau covers them, so the wobble can't
      // push a beach up to the edge of the map.
      const bool edge = i == 0 || j == 0 || i == n - 1 || j == n - 1;
      if (raised) {
        z = m_p.plateauHeight;
      } else if (!edge) {
        const float wobble = (FractalNoise(m_p.seed, x / 300, y / 300, 3) - 0.5f) * 2 * m_p.wobble;
        const float s = std::hypot((x - m_p.centreX) / m_p.radiusX, (y - m_p.centreY) / m_p.radiusY) + wobble;
        const float beyond = (s - 1) * std::min(m_p.radiusX, m_p.radiusY);
        // Level sand inside the outline, then a straight fall to -28 across the shelf. With radii
        // 400 and 300, s = 1.1 and a shelf of 100, `beyond` is 30 and z is -8.4.
        z = beyond <= 0 ? 0 : -28 * std::min(1.0f, beyond / std::max(1.0f, m_p.shelf));
      }
      m_heights[size_t(j) * size_t(n) + size_t(i)] = z;
    }
}

// Points outside the grid are pulled to its border, so callers may ask about neighbours beyond the
// edge without a bounds test.
float CIsland::Height(float x, float y) const {
  const float c = float(m_p.cell);
  const float fx = std::clamp(x / c, 0.0f, float(m_n)), fy = std::clamp(y / c, 0.0f, float(m_n));
  // A point on the far border belongs to the last cell with a fraction of 1; without the min it
  // would read corners past the grid.
  const int i = std::min(int(fx), m_n - 1), j = std::min(int(fy), m_n - 1);
  const float tx = fx - float(i), ty = fy - float(j);
  // The model's two triangles, split along (i + 1, j) to (i, j + 1).
  if (tx + ty <= 1)
    return Corner(i, j) + (Corner(i + 1, j) - Corner(i, j)) * tx + (Corner(i, j + 1) - Corner(i, j)) * ty;
  // The far triangle is measured back from its own corner. At tx = 0.75 and ty = 0.5 the weights
  // are 0.25 for (i, j + 1), 0.5 for (i + 1, j) and 0.25 for (i + 1, j + 1). Both formulas agree
  // on the diagonal, so there is no step between them.
  return Corner(i + 1, j + 1) + (Corner(i, j + 1) - Corner(i + 1, j + 1)) * (1 - tx) +
         (Corner(i + 1, j) - Corner(i + 1, j + 1)) * (1 - ty);
}

// Exact comparison works because level ground is assigned constants by the constructor, not
// computed. Cells outside the grid count as not flat, and Place relies on that as its bounds test.
bool CIsland::Flat(int i, int j) const {
  if (i < 0 || j < 0 || i >= m_n || j >= m_n) return false;
  const float z = Corner(i, j);
  return Corner(i + 1, j) == z && Corner(i, j + 1) == z && Corner(i + 1, j + 1) == z;
}

// True when the point lies strictly nearer than `width` to a segment of some path. A path with
// fewer than two points has no segments and never matches.
bool CIsland::OnPath(float x, float y, float width) const {
  for (const GroundPath& path : m_p.paths)
    for (size_t k = 1; k < path.points.size(); ++k) {
      const auto [ax, ay] = path.points[k - 1];
      const auto [bx, by] = path.points[k];
      // A cheap rejection by the segment's widened box, since Texture asks this for each sand
      // pixel.
      if (x < std::min(ax, bx) - width || x > std::max(ax, bx) + width || y < std::min(ay, by) - width ||
          y > std::max(ay, by) + width)
        continue;
      const float dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
      // Projects the point on the segment and holds it between the ends. Two equal points give a
      // zero length, and t = 0 then measures the distance to that point.
      const float t = l2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / l2, 0.0f, 1.0f) : 0;
      if (std::hypot(x - ax - dx * t, y - ay - dy * t) < width) return true;
    }
  return false;
}

// Writes the height grid as a mesh with one shared vertex per corner, so neighbouring faces share
// normals and shade smoothly.
std::string CIsland::Obj() const {
  CObjWriter obj;
  const int n = m_n + 1;
  const float step = float(m_p.cell);
  // File x is world x, file z world y, file y the height; vt v runs bottom-up (the game flips it).
  auto corner = [&](int i, int j) {
    // Maps the sea bed at -28 to 0 and the beach at 0 to 1, in the scale the header text states.
    // The slopes below are divided by 28 too, so the normals fit the scaled heights.
    const float h = (Corner(i, j) + 28) / 28;
    const float dx = (Corner(std::min(i + 1, n - 1), j) - Corner(std::max(i - 1, 0), j)) / 28 / (2 * step);
    const float dz = (Corner(i, std::min(j + 1, n - 1)) - Corner(i, std::max(j - 1, 0))) / 28 / (2 * step);
    const float l = std::sqrt(dx * dx + 1 + dz * dz);
    return obj.Add({float(i) * step, h, float(j) * step}, float(i) / float(m_n), 1 - float(j) / float(m_n),
                   {-dx / l, 1 / l, -dz / l});
  };
  std::vector<CObjWriter::Corner> corners;
  corners.reserve(size_t(n) * size_t(n));
  // The vertices go in row by row, the order that the index in `at` expects.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) corners.push_back(corner(i, j));
  auto at = [&](int i, int j) { return corners[size_t(j) * size_t(n) + size_t(i)]; };
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      // Counter-clockwise seen from above (+y): (i, j), (i, j + 1), (i + 1, j), ...
      obj.Face(at(i, j), at(i, j + 1), at(i + 1, j));
      // Shares the diagonal from (i + 1, j) to (i, j + 1). Height must split cells the same way,
      // or props would float above the mesh or sink into it.
      obj.Face(at(i + 1, j), at(i, j + 1), at(i + 1, j + 1));
    }
  return obj.Text("island: y is the height, (y * 28 - 28) in the world");
}

// Colours each pixel by the height under its centre, with noise choosing the shade within a band.
CImage CIsland::Texture(int pixels) const {
  CImage image(pixels, pixels);
  const auto sea = Palette("sea"), sand = Palette("sand"), grass = Palette("grass"), stone = Palette("stone");
  const Colour wet = Colour_Shade(sand[1], -0.25f), path = Mix(sand[0], Palette("wood")[1], 0.35f);
  const float scale = float(m_p.size) / float(pixels);
  // Rows run in parallel: the palettes are only read, and each call writes only the pixels of row
  // y.
  EachRow(pixels, [&](int y) {
    for (int x = 0; x < pixels; ++x) {
      const float wx = (float(x) + 0.5f) * scale, wy = (float(y) + 0.5f) * scale;
      const float z = Height(wx, wy);
      const float grain = TilingNoise(m_p.seed + 5, wx / 6, wy / 6, std::max(1, m_p.size / 6), 2);
      Colour c;
      if (z >= 14.5f) {
        c = grass[grain < 0.35f ? 0 : grain < 0.7f ? 1 : 2];
      } else if (z > 0.5f) {
        c = stone[grain < 0.5f ? 0 : 1];  // the cliffs
      } else if (z >= -0.5f) {
        // The grain varies the path's half-width between 10 and 14, which gives it a ragged edge.
        c = OnPath(wx, wy, 10 + 4 * grain) ? path : sand[grain < 0.3f ? 0 : grain < 0.75f ? 1 : 2];
      } else if (z > -8) {
        c = Mix(wet, sand[1], (z + 8) / 16);  // where the tide runs
      } else {
        // The sea bed: from wet sand to the deep as it falls.
        c = Mix(Mix(wet, sea[1], 0.4f), sea[0], (-z - 8) / 20);
        c = Colour_Shade(c, (grain - 0.5f) * 0.1f);
      }
      image.Set(x, y, c);
    }
  });
  return image;
}

// Returns the props in placing order and throws if a dock or fixed prop doesn't fit the ground.
// Random props that find no room are left out without an error.
std::vector<Prop> CIsland::Place(const std::vector<FixedProp>& fixed, const std::vector<PropRule>& rules,
                                 const std::vector<Clear>& clear) const {
  std::vector<Prop> placed;
  const float c = float(m_p.cell);
  auto centre = [c](int k) { return float(k) * c + c / 2; };
  // Counts plateau heights above the beach. With a plateau height of 28 the sea bed rounds to -1,
  // which the clamp raises to 0.
  auto level = [&](float x, float y) {
    return std::clamp(int(std::lround(Height(x, y) / m_p.plateauHeight)), 0, 3);
  };
  std::vector<char> taken(size_t(m_n) * size_t(m_n), 0);  // cells that hold a block
  auto take = [&](int i, int j) {
    if (i >= 0 && j >= 0 && i < m_n && j < m_n) taken[size_t(j) * size_t(m_n) + size_t(i)] = 1;
  };
  auto block = [&](const std::string& object, int i, int j, char kind, int override) {
    // An empty name means no piece: nothing is placed and the cell isn't marked as taken.
    if (object.empty()) return;
    placed.push_back({object, centre(i), centre(j), 0, override, kind});
    take(i, j);
  };
  // The cliff round each plateau, stairs where the plateau names them.
  for (const Plateau& p : m_p.plateaus) {
    const CellRect& r = p.cells;
    struct Edge {
      Side side;
      int i, j, di, dj, length;
      const std::string& object;
    };
    // Each strip starts one cell outside the flat top. For i0 = 4, i1 = 7, j0 = 3 and j1 = 5 the
    // north row is j = 2 and the south row j = 5, three pieces each, while west is i = 3 and east
    // i = 7, two pieces each. The four corner cells are filled separately below.
    const Edge edges[] = {{Side::North, r.i0, r.j0 - 1, 1, 0, r.i1 - r.i0, m_p.cliffs.north},
                          {Side::South, r.i0, r.j1, 1, 0, r.i1 - r.i0, m_p.cliffs.south},
                          {Side::West, r.i0 - 1, r.j0, 0, 1, r.j1 - r.j0, m_p.cliffs.west},
                          {Side::East, r.i1, r.j0, 0, 1, r.j1 - r.j0, m_p.cliffs.east}};
    for (const Edge& e : edges)
      for (int k = 0; k < e.length; ++k) {
        const Stair* stair = nullptr;
        // `at` counts cells along the edge from its i0 or j0 end. If two stairs name the same
        // cell, the later one wins.
        for (const Stair& s : p.stairs)
          if (s.side == e.side && s.at == k) stair = &s;
        if (stair)
          block(stair->object, e.i + e.di * k, e.j + e.dj * k, 's', stair->override);
        else
          block(e.object, e.i + e.di * k, e.j + e.dj * k, 'c', -1);
      }
    for (const auto& [i, j] : {std::pair{r.i0 - 1, r.j0 - 1}, {r.i1, r.j0 - 1}, {r.i0 - 1, r.j1}, {r.i1, r.j1}})
      block(m_p.cliffs.corner, i, j, 'c', -1);
  }
  // Walks from the given point towards the dock's side to the shoreline, then lays planks over
  // water. The walk is capped at m_n steps because heights repeat beyond the border, so sand there
  // would otherwise never end.
  for (const Dock& d : m_p.docks) {
    int i = int(d.x / c), j = int(d.y / c), di = 0, dj = 0;
    Step(d.side, di, dj);
    const std::string where = "the dock from " + std::to_string(int(d.x)) + ", " + std::to_string(int(d.y));
    if (LandAt(centre(i), centre(j)) != Land::Sand) throw std::runtime_error(where + " does not start on the sand");
    // Out to the last cell of land, where the stair piece stands.
    for (int k = 0; k < m_n && LandAt(centre(i + di), centre(j + dj)) == Land::Sand; ++k) i += di, j += dj;
    block(d.stairs, i, j, 'd', -1);
    // Starts at 1 because the stair piece holds the shore cell. With that cell at i = 10, facing
    // east and length 3, planks stand at 11 and 12 and the end piece at 13; without an end piece,
    // 13 is a plank too.
    for (int k = 1; k <= d.length; ++k) {
      i += di, j += dj;
      if (i < 0 || j < 0 || i >= m_n || j >= m_n || Height(centre(i), centre(j)) >= -0.5f)
        throw std::runtime_error(where + " meets land or the edge at plank " + std::to_string(k));
      block(k == d.length && !d.end.empty() ? d.end : d.planks, i, j, 'd', -1);
    }
  }
  for (const GroundPath& path : m_p.paths)
    for (size_t k = 1; k < path.points.size(); ++k) {
      const auto [ax, ay] = path.points[k - 1];
      const auto [bx, by] = path.points[k];
      const float length = std::hypot(bx - ax, by - ay);
      // Later segments skip t = 0, as the joint may already hold a piece. The spacing restarts at
      // each bend: with `every` at 16, a first segment of 40 has pieces at 0, 16 and 32, and the
      // next begins 16 past the bend. The step of at least 1 keeps a zero spacing from looping
      // forever.
      for (float t = k == 1 ? 0 : path.every; t <= length; t += std::max(1.0f, path.every)) {
        const float x = std::round(ax + (bx - ax) * t / length), y = std::round(ay + (by - ay) * t / length);
        bool ok = LandAt(x, y) == Land::Sand && Flat(int(x / c), int(y / c));  // not where it crosses a stair
        for (const Clear& disc : clear) ok = ok && std::hypot(disc.x - x, disc.y - y) >= disc.radius;
        if (!ok) continue;
        placed.push_back({path.object, x, y, 0, -1, 'g'});
      }
    }
  for (const FixedProp& f : fixed) {
    // Fixed props are tested against the ground only, not against clear discs, taken cells or each
    // other; a misplaced one stops the build.
    if (LandAt(f.x, f.y) != f.land || !Flat(int(f.x / c), int(f.y / c)))
      throw std::runtime_error(f.object + " at " + std::to_string(int(f.x)) + ", " + std::to_string(int(f.y)) +
                               " does not stand on flat ground of its land");
    placed.push_back({f.object, f.x, f.y, level(f.x, f.y), f.override, 'f'});
  }
  // Marks where the random props begin; the spacing test below treats the two groups differently.
  const size_t blocks = placed.size();
  // One generator serves all the rules in turn, so changing a rule or its order moves the props of
  // the rules after it.
  uint32_t state = m_p.seed * 747796405u + 2891336453u;
  auto next = [&] {
    state = state * 747796405u + 2891336453u;
    uint32_t w = ((state >> ((state >> 28) + 4)) ^ state) * 277803737u;
    return float((w >> 22) ^ w) / 4294967296.0f;
  };
  auto shore = [&](int i, int j) {
    for (int dj = -2; dj <= 2; ++dj)
      for (int di = -2; di <= 2; ++di)
        if (Height(centre(i + di), centre(j + dj)) < -0.5f) return true;
    return false;
  };
  for (const PropRule& rule : rules) {
    int made = 0;
    // The cap makes a crowded rule end: a count of 5 gets at most 2000 tries and may yield fewer
    // props.
    for (int tries = 0; made < rule.count && tries < rule.count * 400; ++tries) {
      // Whole coordinates, as the room stores them, and the land tested there.
      const float x = std::round(next() * float(m_p.size)), y = std::round(next() * float(m_p.size));
      const int i = int(x / c), j = int(y / c);
      // Flat must come before the lookup in `taken`. Rounding can put x at the full size, whose
      // cell lies past the grid; Flat rejects it before the index is used.
      if (LandAt(x, y) != rule.land || !Flat(i, j) || taken[size_t(j) * size_t(m_n) + size_t(i)]) continue;
      if ((rule.shore && !shore(i, j)) || OnPath(x, y, 20)) continue;
      bool ok = true;
      for (const Clear& k : clear) ok = ok && std::hypot(k.x - x, k.y - y) >= k.radius;
      // `spacing` from its own kind, a little room from the rest.
      for (size_t q = 0; q < placed.size() && ok; ++q) {
        // The room is `spacing` to the same object, 20 to cliffs, docks and path pieces, and 32 to
        // fixed props and other random ones. Only the new prop's own rule decides the spacing.
        const float apart = placed[q].object == rule.object ? rule.spacing : q < blocks && placed[q].kind != 'f' ? 20 : 32;
        ok = std::hypot(placed[q].x - x, placed[q].y - y) >= apart;
      }
      if (!ok) continue;
      // Overrides go to props actually made, in order, so failed tries use none up. Props beyond
      // the list get -1.
      const int override = size_t(made) < rule.overrides.size() ? rule.overrides[size_t(made)] : -1;
      placed.push_back({rule.object, x, y, level(x, y), override, 'p'});
      ++made;
    }
  }
  return placed;
}

// Gives one mark per cell, indexed by row: 0 for open, 1 for a soft obstacle, 2 for blocked.
std::vector<char> CIsland::Probe() const {
  const float c = float(m_p.cell);
  std::vector<char> out(size_t(m_n) * size_t(m_n), 0);
  auto at = [&](int i, int j) -> char& { return out[size_t(j) * size_t(m_n) + size_t(i)]; };
  for (int i = 0; i < m_n; ++i)
    for (int j = 0; j < m_n; ++j) {
      // One surface over each point: a ray down from 1 for a cell, then from -1 for half again.
      const float h = Height(float(i) * c + c / 2, float(j) * c + c / 2);
      // With a cell of 20, a centre height of -28 or 28 is blocked, -10 is soft and 0 is open. A
      // blocked cell also softens its open neighbours; the test for 0 there keeps an earlier 2,
      // while a cell softened earlier can still become 2.
      if (h > 1 || h < 1 - c) {
        at(i, j) = 2;
        for (int dj = -1; dj <= 1; ++dj)
          for (int di = -1; di <= 1; ++di)
            if (i + di >= 0 && j + dj >= 0 && i + di < m_n && j + dj < m_n && at(i + di, j + dj) == 0) at(i + di, j + dj) = 1;
      } else if (h <= -1 && h >= -1 - 1.5f * c && at(i, j) == 0) {
        at(i, j) = 1;
      }
    }
  return out;
}

CImage CIsland::Map(int pixels, const std::vector<Prop>& props, const std::vector<std::pair<float, float>>& points) const {
  CImage image = Texture(pixels);
  const float scale = float(pixels) / float(m_p.size), c = float(m_p.cell);
  const std::vector<char> probe = Probe();
  for (int y = 0; y < pixels; ++y)
    for (int x = 0; x < pixels; ++x) {
      // When cells don't divide the size evenly, the last pixels lie past the grid and take the
      // last cell's mark.
      const int i = std::min(m_n - 1, int(float(x) / scale / c)), j = std::min(m_n - 1, int(float(y) / scale / c));
      const char p = probe[size_t(j) * size_t(m_n) + size_t(i)];
      // Hatched, so that the ground still shows: blocked red, soft obstacles yellow.
      if (p == 2 && (x + y) % 4 == 0) image.Set(x, y, Mix(image.Get(x, y), {220, 30, 30, 255}, 0.7f));
      if (p == 1 && (x - y + 4096) % 6 == 0) image.Set(x, y, Mix(image.Get(x, y), {250, 220, 40, 255}, 0.6f));
    }
  // A colour per kind of prop, by its name.
  static const std::pair<const char*, Colour> kKinds[] = {
      {"obj_tree", {10, 70, 20, 255}},        {"obj_bush", {90, 200, 60, 255}},      {"obj_rock_barrier", {50, 50, 60, 255}},
      {"obj_rock", {150, 150, 160, 255}},     {"obj_cliff", {110, 70, 40, 255}},     {"obj_dock_1", {250, 230, 40, 255}},
      {"obj_dock_0", {250, 230, 40, 255}},    {"obj_dock", {150, 100, 50, 255}},     {"obj_shack", {240, 130, 30, 255}},
      {"obj_shopkeeper", {230, 40, 200, 255}}, {"obj_pot", {0, 0, 0, 255}},         {"obj_flag", {230, 20, 20, 255}},
      {"obj_torch", {255, 170, 0, 255}},      {"obj_lighthouse", {255, 255, 255, 255}}, {"obj_skullpole", {120, 40, 160, 255}},
      {"obj_groundpath", {200, 160, 110, 255}}, {"obj_grass_area", {180, 255, 60, 255}}};
  for (const Prop& p : props) {
    // Magenta marks an object whose name matches no entry.
    Colour k{255, 0, 255, 255};
    // The first matching prefix wins, so longer names must stand before shorter ones:
    // obj_rock_barrier would turn into obj_rock if the two were swapped.
    for (const auto& [name, colour] : kKinds)
      if (p.object.rfind(name, 0) == 0) {
        k = colour;
        break;
      }
    const float x = p.x * scale, y = p.y * scale, r = std::max(1.5f, c * scale * 0.35f);
    // The black disc is one pixel larger and drawn first, so it remains as an outline.
    image.Ellipse(x, y, r + 1, r + 1, {0, 0, 0, 255});
    image.Ellipse(x, y, r, r, k);
    // A cyan ring picks out props that carry an override.
    if (p.override >= 0)
      for (int a = 0; a < 32; ++a) {
        const float t = float(a) * 6.2831853f / 32;
        image.Set(int(x + std::cos(t) * (r + 3)), int(y + std::sin(t) * (r + 3)), {0, 255, 255, 255});
      }
  }
  for (const auto& [px, py] : points) {
    const int x = int(px * scale), y = int(py * scale);
    // Three white strokes go under one black stroke, so the cross shows on both light and dark
    // ground.
    for (int t = -1; t <= 1; ++t) {
      image.Line(x - 8, y - 8 + t, x + 8, y + 8 + t, {255, 255, 255, 255});
      image.Line(x - 8, y + 8 + t, x + 8, y - 8 + t, {255, 255, 255, 255});
    }
    image.Line(x - 8, y - 8, x + 8, y + 8, {0, 0, 0, 255});
    image.Line(x - 8, y + 8, x + 8, y - 8, {0, 0, 0, 255});
  }
  return image;
}

}  // namespace Art
