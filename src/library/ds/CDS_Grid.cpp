/*
 * Stores a two-dimensional grid of script values in one row-major block and runs the bulk
 * operations on it: fill, add, multiply, copy, search, statistics, shuffle and sort. Writes go
 * through DsGrid_CellOp, apart from resizing, filling, shuffling and sorting, which store or move
 * values directly. Area queries combine a walker, ForRect or ForDisk, with a visitor that gathers
 * the answer. Before a value that needs it is stored, the grid's proxy must exist, because the
 * store and the garbage collector's marking both receive it. The width and height must always
 * match the block, since releasing and marking count cells from them.
 */
#include "library/ds/CDS_Grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "library/ds/DS_GCProxy.h"
#include "library/ds/DS_Registry.h"
#include "library/ds/Sort.h"
#include "runtime/values/ValueGet.h"
#include "runtime/values/Compare.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"

namespace {

// The kind is masked before the comparison, so extra bits in m_kind do not hide a real. Other
// kinds go through the general conversion.
double ToDouble(const RValue* v) {
  if ((v->m_kind & kKindMask) == VALUE_REAL) return v->m_real;
  return RValueToReal(v);
}

bool IsString(const RValue* v) { return (v->m_kind & kKindMask) == VALUE_STRING; }

// A string value may carry a null pointer, which reads as empty text.
const char* TextOf(const RValue* v) { return v->m_pString ? v->m_pString->Text() : ""; }

// Clipped rectangle; empty when lo > hi.
struct Rect {
  // Both ends are inclusive.
  int32_t x0, y0, x1, y1;
};
Rect ClipRect(int32_t width, int32_t height, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // The corners may come in any order. In a grid 10 wide, 12 and 7 give columns 7 to 9, while 12
  // and 15 give 12 to 9, which is empty and makes the loops run zero times.
  return {std::max(0, std::min(x1, x2)), std::max(0, std::min(y1, y2)), std::min(width - 1, std::max(x1, x2)),
          std::min(height - 1, std::max(y1, y2))};
}

// Visits the cells of an area in scan order (x outer, y inner) until visit returns false.
template <class Visit>
void ForRect(const CDS_Grid& g, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit visit) {
  if (!g.HasCells()) return;
  const Rect r = ClipRect(g.Width(), g.Height(), x1, y1, x2, y2);
  // The clipping keeps every index inside the grid, so visitors receive a non-null cell and need
  // no check of their own.
  for (int32_t x = r.x0; x <= r.x1; ++x)
    for (int32_t y = r.y0; y <= r.y1; ++y)
      if (!visit(x, y, g.Cell(x, y))) return;
}

template <class Visit>
void ForDisk(const CDS_Grid& g, double cx, double cy, double r, Visit visit) {
  // The clamps below would turn a NaN bound into the grid's edge and scan cells that can never
  // pass the distance test.
  if (!g.HasCells() || std::isnan(cx) || std::isnan(cy) || std::isnan(r)) return;
  // Clamped as doubles before the casts further down, so a huge centre or radius cannot overflow
  // int32_t.
  const double lx = std::max(0.0, std::floor(cx - r)), hx = std::min(g.Width() - 1.0, std::ceil(cx + r));
  const double ly = std::max(0.0, std::floor(cy - r)), hy = std::min(g.Height() - 1.0, std::ceil(cy + r));
  if (!(lx <= hx) || !(ly <= hy)) return;
  const double r2 = r * r;
  for (auto i = static_cast<int32_t>(lx); i <= static_cast<int32_t>(hx); ++i)
    for (auto j = static_cast<int32_t>(ly); j <= static_cast<int32_t>(hy); ++j) {
      const double dx = i - cx, dy = j - cy;
      // Squared distances avoid the square root, and cells exactly on the edge count. Around (2,
      // 2) with radius 1 the centre and its four direct neighbours are visited, but (1, 1) has a
      // squared distance of 2 and is left out.
      if (dx * dx + dy * dy <= r2 && !visit(i, j, g.Cell(i, j))) return;
    }
}

// Maximum (sign 1) or minimum (sign -1) over an area; reports mixed strings and numbers.
template <class ForArea>
void Extreme(RValue* result, int sign, const char* warning, ForArea forArea) {
  // Points into the grid during the scan, so visitors must not change cells. It stays null for an
  // empty area, and result is then left untouched.
  const RValue* best = nullptr;
  bool mixed = false;
  forArea([&](int32_t, int32_t, const RValue* cell) {
    if (!best) {
      best = cell;
      return true;
    }
    if (IsString(best) != IsString(cell)) mixed = true;
    const int c = CompareValues(best, cell, DsPrecision, false);
    // For a maximum, a negative c means best is the smaller one; for a minimum the sign turns the
    // test round. On a tie the cell visited first stays. The not-comparable code is no ordering
    // and must be excluded before the multiplication.
    if (c != COMPARE_NOT_COMPARABLE && c * sign < 0) best = cell;
    return true;
  });
  if (best) {
    // A raw copy that owns no reference, so it is not destroyed. Only RValue_Assign gives result
    // its own hold on the value.
    RValue plain = *best;
    RValue_Assign(result, &plain);
  }
  if (mixed && DsChecksOn) DsConsole_Print("%s", warning);
}

const char* const kMaxWarning = "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n";
const char* const kMinWarning = "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n";
const char* const kDiskMinWarning =
    "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n";

template <class ForArea>
void MeanOf(RValue* result, ForArea forArea) {
  double sum = 0;
  int64_t n = 0;
  forArea([&](int32_t, int32_t, const RValue* cell) {
    // Only cells whose kind is exactly VALUE_REAL count, in the sum and in the divisor: 2, "a" and
    // 4 give a mean of 3.
    if (cell->m_kind == VALUE_REAL) {
      sum += cell->m_real;
      ++n;
    }
    return true;
  });
  RValue_Destroy(result);
  // With no numeric cell the mean is 0, which also avoids dividing by zero.
  RValue_SetReal(result, n ? sum / static_cast<double>(n) : 0.0);
}

// What: 0 exists, 1 x, 2 y.
template <class ForArea>
void Search(RValue* result, int what, const RValue* value, ForArea forArea) {
  // -1 marks no match and is also what the x and y searches return then.
  int32_t fx = -1, fy = -1;
  forArea([&](int32_t x, int32_t y, const RValue* cell) {
    if (CompareValues(cell, value, DsPrecision, false) != 0) return true;
    fx = x;
    fy = y;
    // Returning false ends the walk, so the first match in scan order wins: the lowest x, then the
    // lowest y.
    return false;
  });
  RValue_Destroy(result);
  if (what == 0)
    RValue_SetReal(result, fx >= 0 ? 1.0 : 0.0);
  else
    RValue_SetReal(result, what == 1 ? fx : fy);
}

// Passed through the sort's untyped context pointer. It lives on the stack of CDS_Grid::Sort, so
// it is valid only during that sort.
struct RowSort {
  const CDS_Grid* m_grid;
  int32_t m_column;
  int m_direction;
};
int CompareRows(void* context, int32_t a, int32_t b) {
  auto* s = static_cast<RowSort*>(context);
  return Ds_CompareValues(s->m_grid->Cell(s->m_column, a), s->m_grid->Cell(s->m_column, b), s->m_direction);
}

}  // namespace

// Applies one operation to one cell. Adding joins two strings and sums two numbers; if either side
// is an object, or only one is a string, the value replaces the cell, so 5 plus "x" leaves "x".
// Multiplying leaves the cell alone when either side is a string. An unknown operation does
// nothing. The caller must have created the proxy if the value needs one.
void DsGrid_CellOp(DS_GCProxy* proxy, int operation, RValue* cell, const RValue* value) {
  switch (operation) {
    case DS_GRID_SET:
      DsValue_Store(proxy, cell, value);
      return;
    case DS_GRID_ADD: {
      const bool cs = IsString(cell), vs = IsString(value);
      if (cs && vs) {
        // Joined in full: a long text is not cut.
        const char* a = TextOf(cell);
        const char* b = TextOf(value);
        const size_t la = std::strlen(a), lb = std::strlen(b);
        // Joined in a separate buffer because a points into the string the cell still holds, and b
        // may be the same string when a cell is added to itself.
        auto* joined = static_cast<char*>(KF_ALLOC_PLAIN(la + lb + 1));
        std::memcpy(joined, a, la);
        // The extra byte copies the terminating zero of b.
        std::memcpy(joined + la, b, lb + 1);
        RValue_SetString(cell, joined);
        MemFree(joined);
        return;
      }
      const uint32_t ck = cell->m_kind & kKindMask, vk = value->m_kind & kKindMask;
      if (ck == VALUE_OBJECT || vk == VALUE_OBJECT || cs != vs) {
        DsValue_Store(proxy, cell, value);
        return;
      }
      // Computed before the cell is destroyed, because value may be that same cell when a grid is
      // applied to itself.
      const double sum = ToDouble(cell) + ToDouble(value);
      RValue_Destroy(cell);
      RValue_SetReal(cell, sum);
      return;
    }
    case DS_GRID_MULTIPLY: {
      if (IsString(cell) || IsString(value)) return;
      const double product = ToDouble(cell) * ToDouble(value);
      RValue_Destroy(cell);
      RValue_SetReal(cell, product);
      return;
    }
    default:
      return;
  }
}

// SetSize starts by releasing the old cells, so m_pCells must already be null at this point.
CDS_Grid::CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }

CDS_Grid::~CDS_Grid() { Free(); }

// Cells lie row by row: in a grid 5 wide, (2, 3) is at index 3 * 5 + 2 = 17. The index is computed
// in 64 bits so that a large grid cannot overflow it. Outside the grid the result is null.
RValue* CDS_Grid::Cell(int32_t x, int32_t y) const {
  if (!m_pCells || x < 0 || y < 0 || x >= m_width || y >= m_height) return nullptr;
  return &m_pCells[static_cast<int64_t>(y) * m_width + x];
}

// Destroys the values but keeps the block, which the caller frees. It must run while m_width and
// m_height still describe that block.
void CDS_Grid::ReleaseCells() {
  if (!m_pCells) return;
  const int64_t n = static_cast<int64_t>(m_width) * m_height;
  for (int64_t i = 0; i < n; ++i) RValue_Destroy(&m_pCells[i]);
}

// Discards the old contents. The release has to come before the new size is stored. A width or
// height of zero or less is kept as given, but the grid then has no cells.
void CDS_Grid::SetSize(int32_t width, int32_t height) {
  ReleaseCells();
  MemFree(m_pCells);
  m_pCells = nullptr;
  m_width = width;
  m_height = height;
  if (width <= 0 || height <= 0) return;
  // Zero bytes are real 0.
  m_pCells = static_cast<RValue*>(KF_ALLOC(sizeof(RValue) * static_cast<size_t>(width) * static_cast<size_t>(height)));
}

// Keeps each value at its coordinates, though its index moves: going from width 3 to 5, cell (1,
// 1) moves from index 4 to 6. Values beyond the new size are dropped, and added cells stay 0.
void CDS_Grid::Resize(int32_t width, int32_t height) {
  RValue* old = m_pCells;
  const int32_t ow = m_width, oh = m_height;
  m_pCells = width > 0 && height > 0
                 ? static_cast<RValue*>(KF_ALLOC(sizeof(RValue) * static_cast<size_t>(width) * static_cast<size_t>(height)))
                 : nullptr;
  m_width = width;
  m_height = height;
  if (!old) return;
  // The shared part is stored in the new block before the old values are destroyed, so a value
  // kept by both is not released in between.
  if (m_pCells) {
    const int32_t w = std::min(ow, width), h = std::min(oh, height);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        DsValue_StoreNew(m_pProxy, &m_pCells[static_cast<int64_t>(y) * width + x], &old[static_cast<int64_t>(y) * ow + x]);
  }
  const int64_t n = static_cast<int64_t>(ow) * oh;
  for (int64_t i = 0; i < n; ++i) RValue_Destroy(&old[i]);
  MemFree(old);
}

void CDS_Grid::Assign(const CDS_Grid* source) {
  // Assigning a grid to itself must stop here, since SetSize would wipe the source before it is
  // read.
  if (!source || source == this) return;
  SetSize(source->m_width, source->m_height);
  // A source with a proxy may hold values that need one, so this grid gets its own before the
  // first store.
  if (source->m_pProxy && !m_pProxy) DsProxy_Ensure(&m_pProxy, DS_KIND_GRID, this);
  if (!m_pCells || !source->m_pCells) return;
  const int64_t n = static_cast<int64_t>(m_width) * m_height;
  for (int64_t i = 0; i < n; ++i) DsValue_Store(m_pProxy, &m_pCells[i], &source->m_pCells[i]);
}

void CDS_Grid::ClearTo(const RValue* value) {
  if (!m_pCells) return;
  // The proxy has to exist before the loop, which hands m_pProxy to every store.
  if (DsValue_NeedsProxy(value)) DsProxy_Ensure(&m_pProxy, DS_KIND_GRID, this);
  const int64_t n = static_cast<int64_t>(m_width) * m_height;
  for (int64_t i = 0; i < n; ++i) DsValue_Store(m_pProxy, &m_pCells[i], value);
}

// gridIndex serves only the message. A write outside the grid is reported and otherwise ignored.
void CDS_Grid::SetCell(int operation, int32_t gridIndex, int32_t x, int32_t y, const RValue* value) {
  RValue* cell = Cell(x, y);
  if (!cell) {
    DsConsole_Print("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y, m_width,
                    m_height);
    return;
  }
  ApplyToCell(operation, cell, value);
}

void CDS_Grid::ApplyToCell(int operation, RValue* cell, const RValue* value) {
  if (DsValue_NeedsProxy(value)) DsProxy_Ensure(&m_pProxy, DS_KIND_GRID, this);
  DsGrid_CellOp(m_pProxy, operation, cell, value);
}

void CDS_Grid::ApplyRegion(int operation, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) {
  if (DsValue_NeedsProxy(value)) DsProxy_Ensure(&m_pProxy, DS_KIND_GRID, this);
  ForRect(*this, x1, y1, x2, y2, [&](int32_t, int32_t, RValue* cell) {
    // m_pProxy is read through the captured this for each cell, after the call above may have
    // created it.
    DsGrid_CellOp(m_pProxy, operation, cell, value);
    return true;
  });
}

void CDS_Grid::ApplyDisk(int operation, double x, double y, double r, const RValue* value) {
  if (DsValue_NeedsProxy(value)) DsProxy_Ensure(&m_pProxy, DS_KIND_GRID, this);
  ForDisk(*this, x, y, r, [&](int32_t, int32_t, RValue* cell) {
    DsGrid_CellOp(m_pProxy, operation, cell, value);
    return true;
  });
}

void CDS_Grid::ApplyGridRegion(int operation, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t x, int32_t y) {
  // Source and target may be the same grid.
  if (!source || !source->m_pCells || !m_pCells) return;
  if (source->m_pProxy && !m_pProxy) DsProxy_Ensure(&m_pProxy, DS_KIND_GRID, this);
  // 64-bit arithmetic: coordinates come from scripts.
  int64_t sx0 = std::max(0, std::min(x1, x2)), sx1 = std::min(source->m_width - 1, std::max(x1, x2));
  int64_t sy0 = std::max(0, std::min(y1, y2)), sy1 = std::min(source->m_height - 1, std::max(y1, y2));
  const int64_t dx0 = std::max<int64_t>(0, x), dy0 = std::max<int64_t>(0, y);
  // Columns that would land left of the target are skipped in the source: with x = -2 and source
  // columns 0 to 4, the copy starts with column 2 at target column 0.
  if (x < 0) sx0 -= static_cast<int64_t>(x);
  if (y < 0) sy0 -= static_cast<int64_t>(y);
  // Cuts the right side to what fits: with a target 10 wide, dx0 = 8 and source columns 0 to 4,
  // sx1 becomes 1, and two columns go to 8 and 9.
  if (dx0 + (sx1 - sx0) > m_width - 1) sx1 = m_width - 1 - dx0 + sx0;
  if (dy0 + (sy1 - sy0) > m_height - 1) sy1 = m_height - 1 - dy0 + sy0;
  if (sx0 > sx1 || sy0 > sy1) return;
  // Against the direction of the shift, so an overlapping copy within one grid reads each
  // source cell before it is overwritten.
  const bool xDown = dx0 > sx0, yDown = dy0 > sy0;
  for (int64_t i = 0; i <= sx1 - sx0; ++i) {
    // Moving columns 0 to 3 one to the right within a grid copies 3 to 4 first, then 2 to 3, so no
    // column is read after it was changed.
    const int64_t sx = xDown ? sx1 - i : sx0 + i;
    for (int64_t j = 0; j <= sy1 - sy0; ++j) {
      const int64_t sy = yDown ? sy1 - j : sy0 + j;
      const int64_t tx = dx0 + sx - sx0, ty = dy0 + sy - sy0;
      // The range checks stand before the casts, so the narrowed indices fit in int32_t and Cell
      // cannot return null below.
      if (sx < 0 || sy < 0 || sx >= source->m_width || sy >= source->m_height) continue;
      if (tx < 0 || ty < 0 || tx >= m_width || ty >= m_height) continue;
      const RValue* from = source->Cell(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
      RValue* to = Cell(static_cast<int32_t>(tx), static_cast<int32_t>(ty));
      // from may be to: the value operations handle a value stored onto itself.
      DsGrid_CellOp(m_pProxy, operation, to, from);
    }
  }
}

// The lambda fixes the area and takes the visitor from Extreme, so one implementation serves
// rectangles and disks. The mean and search methods below work the same way.
void CDS_Grid::RegionMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Extreme(result, 1, kMaxWarning, [&](auto visit) { ForRect(*this, x1, y1, x2, y2, visit); });
}
void CDS_Grid::RegionMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Extreme(result, -1, kMinWarning, [&](auto visit) { ForRect(*this, x1, y1, x2, y2, visit); });
}
void CDS_Grid::DiskMax(RValue* result, double x, double y, double r) const {
  Extreme(result, 1, kMaxWarning, [&](auto visit) { ForDisk(*this, x, y, r, visit); });
}
void CDS_Grid::DiskMin(RValue* result, double x, double y, double r) const {
  Extreme(result, -1, kDiskMinWarning, [&](auto visit) { ForDisk(*this, x, y, r, visit); });
}
void CDS_Grid::RegionMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  MeanOf(result, [&](auto visit) { ForRect(*this, x1, y1, x2, y2, visit); });
}
void CDS_Grid::DiskMean(RValue* result, double x, double y, double r) const {
  MeanOf(result, [&](auto visit) { ForDisk(*this, x, y, r, visit); });
}

void CDS_Grid::RegionSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  double sum = 0;
  ForRect(*this, x1, y1, x2, y2, [&](int32_t, int32_t, const RValue* cell) {
    // ValueGetReal takes a non-const pointer, so it gets a raw copy and the grid's own cell is not
    // exposed. Each cell in the area passes through it, whatever its kind.
    RValue plain = *cell;
    sum += ValueGetReal(&plain);
    return true;
  });
  RValue_Destroy(result);
  RValue_SetReal(result, sum);
}

void CDS_Grid::DiskSum(RValue* result, double x, double y, double r) const {
  double sum = 0;
  ForDisk(*this, x, y, r, [&](int32_t, int32_t, const RValue* cell) {
    // Cells of any other kind are skipped, not converted.
    if (cell->m_kind == VALUE_REAL) sum += cell->m_real;
    return true;
  });
  RValue_Destroy(result);
  RValue_SetReal(result, sum);
}

void CDS_Grid::ValueExists(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
  Search(result, 0, value, [&](auto visit) { ForRect(*this, x1, y1, x2, y2, visit); });
}
// Runs its own scan. ValueY walks in the same order and stops at the same cell, so the two answers
// belong together as long as the grid is unchanged between the calls.
void CDS_Grid::ValueX(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
  Search(result, 1, value, [&](auto visit) { ForRect(*this, x1, y1, x2, y2, visit); });
}
void CDS_Grid::ValueY(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
  Search(result, 2, value, [&](auto visit) { ForRect(*this, x1, y1, x2, y2, visit); });
}
void CDS_Grid::ValueDiskExists(RValue* result, double x, double y, double r, const RValue* value) const {
  Search(result, 0, value, [&](auto visit) { ForDisk(*this, x, y, r, visit); });
}
void CDS_Grid::ValueDiskX(RValue* result, double x, double y, double r, const RValue* value) const {
  Search(result, 1, value, [&](auto visit) { ForDisk(*this, x, y, r, visit); });
}
void CDS_Grid::ValueDiskY(RValue* result, double x, double y, double r, const RValue* value) const {
  Search(result, 2, value, [&](auto visit) { ForDisk(*this, x, y, r, visit); });
}

void CDS_Grid::Shuffle() {
  if (!m_pCells) return;
  // Eight exchanges per cell: a 4 by 3 grid gets 96 rounds.
  const int64_t rounds = static_cast<int64_t>(m_width) * m_height * 8;
  for (int64_t n = 0; n < rounds; ++n) {
    const int32_t xa = Ds_RandomBelow(m_width), xb = Ds_RandomBelow(m_width);
    const int32_t ya = Ds_RandomBelow(m_height), yb = Ds_RandomBelow(m_height);
    if (xa == xb && ya == yb) continue;
    RValue* a = Cell(xa, ya);
    RValue* b = Cell(xb, yb);
    const RValue t = *a;  // an exchange within the grid: references stay as they are
    *a = *b;
    *b = t;
  }
}

void CDS_Grid::Sort(int32_t column, int direction) {
  // Fewer than two rows have nothing to reorder.
  if (!m_pCells || column < 0 || column >= m_width || m_height < 2) return;
  auto* order = static_cast<int32_t*>(KF_ALLOC_PLAIN(sizeof(int32_t) * static_cast<size_t>(m_height)));
  // Row numbers are sorted instead of rows, so no cell moves while CompareRows reads the grid.
  for (int32_t i = 0; i < m_height; ++i) order[i] = i;
  RowSort context{this, column, direction < 0 ? -1 : 1};
  // Frees the index array on every way out, including an exception thrown during the sort.
  struct Guard {
    int32_t* p;
    ~Guard() { MemFree(p); }
  } guard{order};
  Sort_Indices(order, m_height, CompareRows, &context);
  // Whole rows move as raw bytes into fresh storage.
  const size_t rowBytes = sizeof(RValue) * static_cast<size_t>(m_width);
  auto* sorted = static_cast<RValue*>(KF_ALLOC_PLAIN(rowBytes * static_cast<size_t>(m_height)));
  // order[y] names the old row that ends up at y: with {2, 0, 1} the old row 2 comes first.
  for (int32_t y = 0; y < m_height; ++y)
    std::memcpy(sorted + static_cast<int64_t>(y) * m_width, m_pCells + static_cast<int64_t>(order[y]) * m_width, rowBytes);
  // The references moved with the bytes, so the old block is freed without destroying its values;
  // destroying them would release what the sorted rows still hold.
  MemFree(m_pCells);
  m_pCells = sorted;
}

// The null pointer makes a second call, such as the destructor's after an explicit Free, skip the
// cells. The proxy is detached after the values are released.
void CDS_Grid::Free() {
  ReleaseCells();
  MemFree(m_pCells);
  m_pCells = nullptr;
  DsProxy_Detach(&m_pProxy);
}

// Reports each cell to the garbage collector together with the proxy.
void CDS_Grid::MarkValues() const {
  if (!m_pCells) return;
  const int64_t n = static_cast<int64_t>(m_width) * m_height;
  for (int64_t i = 0; i < n; ++i) RValue_MarkForGC(&m_pCells[i], m_pProxy);
}
