#pragma once
// A world's ray cast over its triangles in place: each triangle's twelve numbers (three corners,
// the normal) packed beside a region's list with the box its cast can hit in, so that a ray
// whose stretch lies wholly outside that box is known to miss without the cast's arithmetic,
// and a triangle that may be hit is cast from the packed numbers instead of its array.
//
// The boxes bound the mesh's own cast (ColmeshMesh.cast_ray): a hit has t within the script
// epsilon of 0 to 1 along the ray, and each of its three edge tests n . (b x (P - corner))
// at least minus that epsilon. Those edge tests are linear in P and blind to moves along n, so
// their hits lie in a prism along n round the triangle widened by the epsilon; the hit point
// also lies in the plane through the first corner normal to n (up to rounding). The box is
// that prism's cross-section in the plane, widened for the rounding of the cast's arithmetic.
// A triangle the bound does not hold for (its normal facing against its corners' turn, too
// thin, huge or not finite numbers) has no box and is always cast.
#include <cstdint>
#include <utility>
#include <vector>

#include "library/ds/CDS_List.h"
#include "runtime/values/Compare.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"

namespace kfl::fast {

// The rays the boxes hold for: every coordinate finite and within this of 0.
inline constexpr double kRayReachLimit = 1.0e6;

// The box a hit on the triangle (twelve numbers) can lie in under `epsilon`; false when none
// is known.
bool triangle_reach(const double* triangle12, double epsilon, double* box6);
// The box a hit along the ray (x1, y1, z1, x2, y2, z2) can lie in under `epsilon`: its stretch
// for t from -epsilon to 1 + epsilon; false for a ray the triangles' boxes do not hold for.
bool ray_reach(const double* ray6, double epsilon, double* box6);
// A box in floats holding the box: each smallest coordinate rounded down, each largest up.
void widen(const double* box6, float* out6);
// Whether two boxes (smallest corner, then largest) share a point.
inline bool boxes_meet(const double* a, const double* b) {
  for (int k = 0; k < 3; ++k)
    if (a[k] > b[3 + k] || b[k] > a[3 + k]) return false;
  return true;
}

// The packed triangles of a list, one slot per item, filled when first asked for: a slot holds
// while it was filled from the array now asked for, no watched array has changed and the
// epsilon is the same (an array is watched from its filling on). For a list whose items are all
// triangles (arrays of twelve reals and an object), the items are also kept by the columns
// (x, y) their boxes reach, so that a ray within one column is walked over that column's items.
class RegionRays final : public CDS_ListAside {
 public:
  struct Slot {
    const RefArray* array = nullptr;  // the array it was filled from
    bool numbers = false;             // the first twelve elements are reals, in `triangle`
    bool bounded = false;             // `reach` holds
    ZQObjectBase* mesh = nullptr;     // element 12 when there are 13 and it is an object
    double reach[6] = {};
  };
  // The slot of item p, an array.
  const Slot& at(int32_t p, RefArray* array) {
    check();
    if (size_t(p) >= m_slots.size()) grow(size_t(p) + 1);
    Slot& s = m_slots[size_t(p)];
    if (s.array != array) fill(p, array);
    return s;
  }
  const double* triangle(int32_t p) const { return m_triangles[size_t(p)].v; }

  // An item of a column, with what a ray tests first packed on the lines the walk reads: its
  // slot's reach widened to floats (everywhere for an item without one), so that a ray whose
  // reach it misses is known to miss the item's reach too, and its mesh's place in meshes().
  struct Candidate {
    int32_t p;
    uint32_t mesh;
    float reach[6];
    // False only when the item's own reach misses `box` as well.
    bool meets(const double* box) const {
      for (int k = 0; k < 3; ++k)
        if (double(reach[k]) > box[3 + k] || box[k] > double(reach[3 + k])) return false;
      return true;
    }
  };

  // The items of `list` whose box meets a ray's reach, highest position first, when the list
  // holds triangles only and the reach lies within one column; else null. The answer holds
  // until the list or a watched array changes.
  const std::vector<Candidate>* candidates(const CDS_List* list, const double* reach);
  // With candidates: each mesh of the list's items and its item of lowest position.
  const std::vector<std::pair<ZQObjectBase*, int32_t>>& meshes() const { return m_meshes; }

 private:
  struct Numbers {
    double v[12];
  };
  void check() {
    if (m_stamp != g_WatchedArrayChanges.load(std::memory_order_relaxed) || m_epsilon != g_CompareEpsilon) restart();
  }
  void restart();
  void grow(size_t n);
  void fill(int32_t p, RefArray* array);
  void index(const CDS_List* list);
  int column(double v, int axis) const;
  std::vector<Slot> m_slots;
  std::vector<Numbers> m_triangles;
  uint64_t m_stamp = 0;
  double m_epsilon = 0.0;
  // The column index: made for the items in m_items (their kinds and values), in a grid of
  // m_side x m_side columns over m_area (x, y from, x, y to); an item without a box is in every
  // column. A list with other items than triangles is kept as such, with no columns.
  bool m_indexed = false;
  bool m_allTriangles = false;
  std::vector<RValue> m_items;  // the items' images, as the index saw them
  std::vector<std::pair<ZQObjectBase*, int32_t>> m_meshes;
  std::vector<std::vector<Candidate>> m_columns;
  double m_area[4] = {};
  double m_scale[2] = {};
  int m_side = 0;
};

}  // namespace kfl::fast
