#include "game/support/FastRays.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kfl::fast {

namespace {

struct V3 {
  double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(V3 a) { return std::sqrt(dot(a, a)); }
double coordinate(V3 a, int k) { return k == 0 ? a.x : (k == 1 ? a.y : a.z); }

// Numbers below this keep every product of the cast's arithmetic finite.
constexpr double kTriangleLimit = 1.0e15;
// Where a hit can lie along a ray the boxes hold for (a bound on its coordinates' size).
constexpr double kHitLimit = 1.0e7;
// Thinner triangles (twice their area against their longest edge squared) have no box: the
// solve for their widened corners would lose too much to rounding.
constexpr double kThinnest = 1.0e-4;

// The float nearest v on the side of `towards` (an infinity) or v itself when exact.
float outward(double v, float towards) {
  const float f = float(v);
  if (towards < 0.0f ? double(f) <= v : double(f) >= v) return f;
  return std::nextafter(f, towards);
}

}  // namespace

void widen(const double* box, float* out) {
  for (int k = 0; k < 3; ++k) {
    out[k] = outward(box[k], -HUGE_VALF);
    out[3 + k] = outward(box[3 + k], HUGE_VALF);
  }
}

bool triangle_reach(const double* t, double epsilon, double* box) {
  if (!(epsilon >= 0.0) || !std::isfinite(epsilon)) return false;
  for (int k = 0; k < 12; ++k)
    if (!(std::fabs(t[k]) < kTriangleLimit)) return false;
  const V3 c[3] = {{t[0], t[1], t[2]}, {t[3], t[4], t[5]}, {t[6], t[7], t[8]}};
  const V3 n{t[9], t[10], t[11]};
  const double nn = length(n);
  double longest = 0.0, size = 0.0;
  V3 m[3];  // the edge tests' gradients: n . (b x (P - c)) = (n x b) . (P - c)
  for (int k = 0; k < 3; ++k) {
    const V3 b = c[(k + 1) % 3] - c[k];
    longest = std::max(longest, length(b));
    m[k] = cross(n, b);
    for (int j = 0; j < 3; ++j) size = std::max(size, std::fabs(coordinate(c[k], j)));
  }
  // The third corner's edge test: the same for every corner; positive when n turns with them.
  const double g = dot(m[0], c[2] - c[0]);
  if (!(nn > 0.0) || !(g > kThinnest * nn * longest * longest)) return false;
  // The epsilon with room for the edge tests' rounding at a point within the hit limit.
  const double e = epsilon + 1.0e-12 * nn * longest * (size + kHitLimit + 1.0);
  // The widened triangle's corners in the plane: corner k moved to where edge tests k - 1 and
  // k are both -e (the solve of m[k-1] . u = -e, m[k] . u = -e, n . u = 0, whose determinant
  // is |n|^2 g).
  const double det = nn * nn * g;
  double reach = 0.0;
  V3 corner[3];
  for (int k = 0; k < 3; ++k) {
    const V3& before = m[(k + 2) % 3];
    const V3& after = m[k];
    const V3 one = cross(after, n), other = cross(n, before);
    const V3 base = c[k] - n * (dot(n, c[k] - c[0]) / (nn * nn));
    corner[k] = base + (one + other) * (-e / det);
    // The move's rounding is within a few units in the last place of its terms' size.
    reach = std::max(reach, (length(one) + length(other)) * (e / det));
  }
  // Off the plane by the rounding of the hit point, and the rounding of this solve.
  const double pad = 1.0e-13 * (size + kHitLimit + 1.0) + 1.0e-8 * (1.0 + size + reach);
  for (int j = 0; j < 3; ++j) {
    const double a = coordinate(corner[0], j), b = coordinate(corner[1], j), d = coordinate(corner[2], j);
    box[j] = std::min({a, b, d}) - pad;
    box[3 + j] = std::max({a, b, d}) + pad;
  }
  for (int k = 0; k < 6; ++k)
    if (!std::isfinite(box[k])) return false;
  return true;
}

bool ray_reach(const double* r, double epsilon, double* box) {
  if (!(epsilon >= 0.0) || !std::isfinite(epsilon)) return false;
  double size = 0.0;
  for (int k = 0; k < 6; ++k) {
    if (!(std::fabs(r[k]) <= kRayReachLimit)) return false;
    size = std::max(size, std::fabs(r[k]));
  }
  const double beyond = epsilon * 1.001 + 1.0e-15;
  const double pad = 1.0e-12 * (1.0 + size);
  for (int k = 0; k < 3; ++k) {
    const double d = std::fabs(r[3 + k] - r[k]);
    box[k] = std::min(r[k], r[3 + k]) - beyond * d - pad;
    box[3 + k] = std::max(r[k], r[3 + k]) + beyond * d + pad;
  }
  return true;
}

void RegionRays::restart() {
  for (Slot& s : m_slots) s.array = nullptr;
  m_indexed = false;  // its storage stays: a walk may still be reading a column
  m_stamp = g_WatchedArrayChanges.load(std::memory_order_relaxed);
  m_epsilon = g_CompareEpsilon;
}

void RegionRays::grow(size_t n) {
  m_slots.resize(n);
  m_triangles.resize(n);
}

void RegionRays::fill(int32_t p, RefArray* array) {
  Slot& s = m_slots[size_t(p)];
  double* v = m_triangles[size_t(p)].v;
  s.array = array;
  s.numbers = s.bounded = false;
  s.mesh = nullptr;
  if (array->m_length < 12) return;
  array->m_flags |= RefArray::kFlagWatched;
  const RValue* e = array->m_pElements;
  uint32_t kinds = 0;
  for (int k = 0; k < 12; ++k) {
    kinds |= e[k].m_kind & kKindMask;
    v[k] = e[k].m_real;
  }
  if (array->m_length >= 13 && (e[12].m_kind & kKindMask) == VALUE_OBJECT) s.mesh = e[12].m_pObj;
  s.numbers = kinds == VALUE_REAL;
  s.bounded = s.numbers && triangle_reach(v, m_epsilon, s.reach);
}

int RegionRays::column(double v, int axis) const {
  const double c = (v - m_area[axis]) * m_scale[axis];
  if (!(c > 0.0)) return 0;
  if (c >= double(m_side)) return m_side - 1;
  return int(c);
}

void RegionRays::index(const CDS_List* list) {
  const int32_t n = list->Size();
  if (m_slots.size() < size_t(n)) grow(size_t(n));
  m_items.assign(list->m_pItems, list->m_pItems + n);
  m_indexed = true;
  m_allTriangles = false;
  m_meshes.clear();
  std::vector<double> widths;
  for (int32_t p = 0; p < n; ++p) {
    const RValue* item = list->GetItem(p);
    if (item->m_kind != VALUE_ARRAY || !item->m_pArray) return;
    const Slot& s = at(p, item->m_pArray);
    if (!s.numbers || !s.mesh) return;
    if (s.bounded) widths.push_back(std::max(s.reach[3] - s.reach[0], s.reach[4] - s.reach[1]));
  }
  // The grid covers the boxes of ordinary size: a far wider one (a sea under the whole world)
  // would leave every other box in one column. Any area answers the same, since a box or a reach
  // beyond it counts in the columns at its edge.
  double area[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  if (!widths.empty()) {
    std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
    const double ordinary = 4.0 * widths[widths.size() / 2];
    for (int32_t p = 0; p < n; ++p) {
      const Slot& s = m_slots[size_t(p)];
      if (!s.bounded || std::max(s.reach[3] - s.reach[0], s.reach[4] - s.reach[1]) > ordinary) continue;
      for (int k = 0; k < 2; ++k) {
        area[k] = std::min(area[k], s.reach[k]);
        area[2 + k] = std::max(area[2 + k], s.reach[3 + k]);
      }
    }
  }
  // About one column per item, up to 16 by 16.
  m_side = std::clamp(int(std::sqrt(double(n))), 1, 16);
  for (int k = 0; k < 4; ++k) m_area[k] = std::isfinite(area[k]) ? area[k] : 0.0;
  for (int k = 0; k < 2; ++k) {
    const double width = area[2 + k] - area[k];
    m_scale[k] = width > 0.0 && std::isfinite(width) ? m_side / width : 0.0;
  }
  m_columns.assign(size_t(m_side) * size_t(m_side), {});
  for (int32_t p = n - 1; p >= 0; --p) {
    const Slot& s = m_slots[size_t(p)];
    auto known = std::find_if(m_meshes.begin(), m_meshes.end(), [&](const auto& m) { return m.first == s.mesh; });
    if (known == m_meshes.end())
      known = m_meshes.emplace(m_meshes.end(), s.mesh, p);
    else
      known->second = p;
    Candidate c{p, uint32_t(known - m_meshes.begin()), {}};
    if (!s.bounded) {
      for (int k = 0; k < 3; ++k) {
        c.reach[k] = -HUGE_VALF;
        c.reach[3 + k] = HUGE_VALF;
      }
      for (std::vector<Candidate>& column : m_columns) column.push_back(c);
      continue;
    }
    widen(s.reach, c.reach);
    const int x0 = column(s.reach[0], 0), x1 = column(s.reach[3], 0);
    const int y0 = column(s.reach[1], 1), y1 = column(s.reach[4], 1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) m_columns[size_t(y) * size_t(m_side) + size_t(x)].push_back(c);
  }
  m_allTriangles = true;
}

const std::vector<RegionRays::Candidate>* RegionRays::candidates(const CDS_List* list, const double* reach) {
  check();
  const int32_t n = list->Size();
  bool same = m_indexed && m_items.size() == size_t(n);
  // The items' images compared whole first: a ray per probe asks again over an unchanged list.
  if (same && n > 0 && std::memcmp(m_items.data(), list->m_pItems, sizeof(RValue) * size_t(n)) != 0) {
    for (int32_t p = 0; same && p < n; ++p) {
      const RValue* item = list->GetItem(p);
      same = item->m_kind == m_items[size_t(p)].m_kind && item->m_i64 == m_items[size_t(p)].m_i64;
    }
    // Only the flags words differ: the images are taken again.
    if (same) m_items.assign(list->m_pItems, list->m_pItems + n);
  }
  if (!same) index(list);
  if (!m_allTriangles) return nullptr;
  const int x = column(reach[0], 0), y = column(reach[1], 1);
  if (column(reach[3], 0) != x || column(reach[4], 1) != y) return nullptr;
  return &m_columns[size_t(y) * size_t(m_side) + size_t(x)];
}

}  // namespace kfl::fast
