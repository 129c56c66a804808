// Motion-planning grids and their breadth-first route search.
#include "animation/MotionGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "animation/Path.h"
#include "library/ds/CDS_Grid.h"
#include "library/ds/DS_Registry.h"
#include "runtime/values/Conversions.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ScriptObject.h"
#include "script/RuntimeError.h"

namespace {

// The largest grid we agree to make: 64 M cells (256 MB of cells).
constexpr int64_t kMaxCells = int64_t(1) << 26;

// A grid's index is its place in this list. Destroying a grid leaves a null, so the other indices
// stay valid, and MPGrid_Create fills the lowest null first.
std::vector<std::unique_ptr<CGrid>> g_grids;

// The shared search queue: a ring of cell indices whose capacity is a power of two; full
// when one place is left.
struct SearchQueue {
  std::vector<int32_t> cells;
  int32_t capacity = -1, head = 0, tail = 0, count = 0;

  // Doubles the ring and unrolls it, so the oldest cell lands at 0. On first use head and tail are
  // both 0, so nothing is copied. A ring of 4096 holds 4095 cells, because head equal to tail has
  // to mean empty.
  void Grow() {
    const int32_t newCapacity = capacity < 0 ? 4096 : capacity * 2;
    std::vector<int32_t> grown(size_t(newCapacity), 0);
    int32_t moved = 0;
    for (int32_t k = head; k != tail; k = (k + 1) & (capacity - 1)) grown[size_t(moved++)] = cells[size_t(k)];
    cells.swap(grown);
    capacity = newCapacity, head = 0, tail = moved;
  }
  void Push(int32_t cell) {
    // Grows before the write that would make tail meet head. The mask wraps the index and works
    // only because the capacity is a power of two.
    if (capacity < 0 || ((tail + 1) & (capacity - 1)) == head) Grow();
    cells[size_t(tail)] = cell;
    tail = (tail + 1) & (capacity - 1);
    ++count;
  }
  // Does not check for an empty queue; the search loop tests count first.
  int32_t Take() {
    const int32_t cell = cells[size_t(head)];
    head = (head + 1) & (capacity - 1);
    --count;
    return cell;
  }
};
// One queue serves all grids and keeps its memory between searches, so only one search can run at
// a time.
SearchQueue g_queue;

// A quotient truncated toward zero; outside the 32-bit range it is the smallest integer.
int32_t Truncate(float q) {
  // Written as a negated range test so that NaN, which fails both comparisons, also ends up here.
  // Converting such a value to an integer would be undefined.
  if (!(q >= -2147483648.0f && q < 2147483648.0f)) return INT_MIN;
  return int32_t(q);
}

}  // namespace

// Cells are stored column by column: cell (i, j) is at j + i * v, so a step of v moves one column
// and a step of 1 one row. Cells start free at 0, and -1 is blocked. The cell sizes are later used
// as divisors and must not be 0, which MPGrid_Create ensures.
CGrid::CGrid(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth, int32_t cellHeight)
    : m_left(left),
      m_top(top),
      m_cellWidth(cellWidth),
      m_cellHeight(cellHeight),
      m_h(h),
      m_v(v),
      m_cells(size_t(h) * size_t(v), 0),
      m_cellCount(h * v) {}

void CGrid::ClearAll() { std::fill(m_cells.begin(), m_cells.end(), 0); }

// Outside the grid reads as -1, the same value as a blocked cell.
int32_t CGrid::Get(int32_t i, int32_t j) const {
  if (i < 0 || i >= m_h || j < 0 || j >= m_v) return -1;
  return m_cells[size_t(j) + size_t(i) * size_t(m_v)];
}

void CGrid::Set(int32_t i, int32_t j, int32_t value) {
  if (i < 0 || i >= m_h || j < 0 || j >= m_v) return;
  m_cells[size_t(j) + size_t(i) * size_t(m_v)] = value;
}

// Corners may come in any order and both ends are included: with left 0 and cells 32 wide, x from
// 40 to 100 covers columns 1 to 3. The sums are done in 64 bits so that far coordinates cannot
// overflow when the origin is subtracted.
void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  const int64_t c0 = std::max<int64_t>(0, (int64_t(std::min(x1, x2)) - m_left) / m_cellWidth);
  const int64_t c1 = std::min<int64_t>(m_h - 1, (int64_t(std::max(x1, x2)) - m_left) / m_cellWidth);
  const int64_t r0 = std::max<int64_t>(0, (int64_t(std::min(y1, y2)) - m_top) / m_cellHeight);
  const int64_t r1 = std::min<int64_t>(m_v - 1, (int64_t(std::max(y1, y2)) - m_top) / m_cellHeight);
  for (int64_t i = c0; i <= c1; ++i)
    for (int64_t j = r0; j <= r1; ++j) m_cells[size_t(j + i * m_v)] = value;
}

void CGrid::AddBox(float left, float top, float right, float bottom, bool rounding, bool boxRule, CellTest test,
                   void* context) {
  // Without rounding the box shrinks by a hair on each side, so an edge lying exactly on a cell
  // border does not claim the next cell. With left 0 and cells 32 wide, a right edge of 64 gives
  // column 1 instead of 2.
  const float e = rounding ? 0.0f : 0.0001f;
  const int32_t c0 = std::max(0, Truncate((e + left - float(m_left)) / float(m_cellWidth)));
  const int32_t c1 = std::min(Truncate((right - e - float(m_left)) / float(m_cellWidth)), m_h - 1);
  const int32_t r0 = std::max(0, Truncate((e + top - float(m_top)) / float(m_cellHeight)));
  const int32_t r1 = std::min(Truncate((bottom - e - float(m_top)) / float(m_cellHeight)), m_v - 1);
  for (int32_t i = c0; i <= c1; ++i) {
    for (int32_t j = r0; j <= r1; ++j) {
      int32_t& cell = m_cells[size_t(j) + size_t(i) * size_t(m_v)];
      // Under the box rule each cell the box touches is blocked without calling the test.
      if (boxRule) {
        cell = -1;
        continue;
      }
      // A blocked cell cannot become more blocked, so the test is spared.
      if (cell < 0) continue;
      const float x = float(m_left + i * m_cellWidth), y = float(m_top + j * m_cellHeight);
      // The test gets inclusive corners: a 32 wide cell starting at 32 is tested as 32 to 63, so
      // neighbours do not overlap.
      if (test(context, x, y, x + float(m_cellWidth) - 1, y + float(m_cellHeight) - 1)) cell = -1;
    }
  }
}

// Floods outwards from the start, numbering each reached cell with its distance, then walks back
// from the goal along falling numbers to build the path. A false result leaves the path as it was.
// If start and goal share a cell, the path is just the two given points.
bool CGrid::ComputePath(int32_t pathIndex, int32_t sx, int32_t sy, int32_t gx, int32_t gy, bool diagonals) {
  CPath* path = Path_Find(pathIndex);
  if (!path) return false;
  const int64_t si = (int64_t(sx) - m_left) / m_cellWidth, sj = (int64_t(sy) - m_top) / m_cellHeight;
  const int64_t gi = (int64_t(gx) - m_left) / m_cellWidth, gj = (int64_t(gy) - m_top) / m_cellHeight;
  if (si < 0 || si >= m_h || sj < 0 || sj >= m_v || gi < 0 || gi >= m_h || gj < 0 || gj >= m_v) return false;
  const int32_t v = m_v;
  const int32_t start = int32_t(sj + si * v), goal = int32_t(gj + gi * v);
  int32_t* cells = m_cells.data();
  if (cells[start] == -1 || cells[goal] == -1) return false;

  // Distances start at 1 because 0 marks a free cell that has not been reached.
  cells[start] = 1;
  g_queue.head = g_queue.tail = g_queue.count = 0;
  g_queue.Push(start);
  bool found = false;
  while (g_queue.count > 0) {
    const int32_t L = g_queue.Take();
    if (L == goal) {
      found = true;
      break;
    }
    const int32_t c = L / v, r = L % v, next = cells[L] + 1;
    // All eight flags are worked out before any neighbour is numbered. A diagonal needs both cells
    // beside it to be 0, so numbering the straight neighbours first would rule out the diagonals.
    const bool left = c > 0 && cells[L - v] == 0;
    const bool right = c < m_h - 1 && cells[L + v] == 0;
    const bool up = r > 0 && cells[L - 1] == 0;
    const bool down = r < v - 1 && cells[L + 1] == 0;
    const bool upLeft = diagonals && up && left && cells[L - v - 1] == 0;
    const bool upRight = diagonals && up && right && cells[L + v - 1] == 0;
    const bool downLeft = diagonals && down && left && cells[L - v + 1] == 0;
    const bool downRight = diagonals && down && right && cells[L + v + 1] == 0;
    const auto reach = [&](bool ok, int32_t cell) {
      if (!ok) return;
      // Numbered when queued, not when taken, so a cell enters the queue only once.
      cells[cell] = next;
      g_queue.Push(cell);
    };
    reach(left, L - v);
    reach(right, L + v);
    reach(up, L - 1);
    reach(down, L + 1);
    reach(downLeft, L - v + 1);
    reach(upLeft, L - v - 1);
    reach(downRight, L + v + 1);
    reach(upRight, L + v - 1);
  }

  if (found) {
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    path->AddPoint(float(gx), float(gy), 100);
    int32_t L = goal;
    while (L != start) {
      const int32_t c = L / v, r = L % v, want = cells[L] - 1;
      // The check on want matters next to the start, whose number 1 would give 0 and match any
      // free cell.
      const auto fits = [&](bool inside, int32_t cell) { return inside && want > 0 && cells[cell] == want; };
      const bool hasL = c > 0, hasR = c < m_h - 1, hasU = r > 0, hasD = r < v - 1;
      int32_t step = -1;
      // Straight steps are tried before diagonal ones. A goal numbered 4 is followed through cells
      // numbered 3 and 2 to the start at 1.
      if (fits(hasL, L - v)) step = L - v;
      else if (fits(hasR, L + v)) step = L + v;
      else if (fits(hasU, L - 1)) step = L - 1;
      else if (fits(hasD, L + 1)) step = L + 1;
      else if (diagonals) {
        // Here a numbered cell counts as open and only -1 refuses, so the walk back does not cut
        // the corner of a blocked cell.
        const auto open = [&](bool inside, int32_t cell) { return inside && cells[cell] != -1; };
        if (fits(hasD && hasL, L - v + 1) && open(hasD, L + 1) && open(hasL, L - v)) step = L - v + 1;
        else if (fits(hasD && hasR, L + v + 1) && open(hasD, L + 1) && open(hasR, L + v)) step = L + v + 1;
        else if (fits(hasU && hasL, L - v - 1) && open(hasU, L - 1) && open(hasL, L - v)) step = L - v - 1;
        else if (fits(hasU && hasR, L + v - 1) && open(hasU, L - 1) && open(hasR, L + v)) step = L + v - 1;
      }
      if (step < 0) break;  // cannot happen for a reached goal; never loop
      L = step;
      // Leaves before adding the centre of the start cell, because the exact start position is
      // added after the loop.
      if (L == start) break;
      const float ci = float(L / v), cj = float(L % v);
      // Points in between lie at cell centres: column 2 of 32 wide cells with left 0 gives 64 + 16
      // = 80.
      path->AddPoint(float(m_left) + ci * float(m_cellWidth) + float(m_cellWidth) * 0.5f,
                     float(m_top) + cj * float(m_cellHeight) + float(m_cellHeight) * 0.5f, 100);
    }
    path->AddPoint(float(sx), float(sy), 100);
    // The points were added from the goal backwards.
    path->Reverse();
  }
  // Wipes the distances whether or not a route was found, so the next search sees only free and
  // blocked cells again.
  for (int32_t& cell : m_cells)
    if (cell > 0) cell = 0;
  return found;
}

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth, int32_t cellHeight) {
  if (cellWidth <= 0 || cellHeight <= 0) {
    ReportRuntimeError("mp_grid_create() - cell width and height must be 1 or more (%d x %d given)", cellWidth,
                       cellHeight);
    return -1;
  }
  // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass. A count of 0 is
  // allowed and makes an empty grid.
  if (h < 0 || v < 0 || int64_t(h) * int64_t(v) > kMaxCells) {
    ReportRuntimeError("mp_grid_create() - invalid number of cells (%d x %d)", h, v);
    return -1;
  }
  auto grid = std::make_unique<CGrid>(left, top, h, v, cellWidth, cellHeight);
  for (size_t k = 0; k < g_grids.size(); ++k) {
    if (!g_grids[k]) {
      g_grids[k] = std::move(grid);
      return int32_t(k);
    }
  }
  g_grids.push_back(std::move(grid));
  return int32_t(g_grids.size() - 1);
}

CGrid* MPGrid_Get(int32_t index) {
  if (index < 0 || size_t(index) >= g_grids.size()) return nullptr;
  return g_grids[size_t(index)].get();
}

void MPGrid_Destroy(int32_t index) {
  if (MPGrid_Get(index)) g_grids[size_t(index)].reset();
}

void MPGrid_ClearAll(int32_t index) {
  if (CGrid* g = MPGrid_Get(index)) g->ClearAll();
}
void MPGrid_AddCell(int32_t index, int32_t i, int32_t j) {
  if (CGrid* g = MPGrid_Get(index)) g->Set(i, j, -1);
}
void MPGrid_ClearCell(int32_t index, int32_t i, int32_t j) {
  if (CGrid* g = MPGrid_Get(index)) g->Set(i, j, 0);
}
int32_t MPGrid_GetCell(int32_t index, int32_t i, int32_t j) {
  CGrid* g = MPGrid_Get(index);
  return g ? g->Get(i, j) : -1;
}
void MPGrid_AddRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (CGrid* g = MPGrid_Get(index)) g->SetRectangle(x1, y1, x2, y2, -1);
}
void MPGrid_ClearRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (CGrid* g = MPGrid_Get(index)) g->SetRectangle(x1, y1, x2, y2, 0);
}
bool MPGrid_Path(int32_t index, int32_t path, int32_t sx, int32_t sy, int32_t gx, int32_t gy, bool diagonals) {
  CGrid* g = MPGrid_Get(index);
  return g && g->ComputePath(path, sx, sy, gx, gy, diagonals);
}

namespace {

// Both grids, of the same size; null after the report.
CGrid* MatchingGrids(int32_t index, int32_t dsGrid, const char* invalid, const char* sizes, CDS_Grid** ds) {
  // Reports a missing grid and a size mismatch with separate messages. Equal sizes let the callers
  // use one pair of coordinates in both grids.
  CGrid* g = MPGrid_Get(index);
  *ds = DsGrid_Get(dsGrid);
  if (!g || !*ds) {
    ReportRuntimeError("%s", invalid);
    return nullptr;
  }
  if (g->m_h != (*ds)->Width() || g->m_v != (*ds)->Height()) {
    ReportRuntimeError("%s", sizes);
    return nullptr;
  }
  return g;
}

}  // namespace

// Marks a cell blocked when the function returns true for its value, x and y; without a function,
// when its number is not 0. NaN counts as blocked too.
void MPGrid_FromDsGrid(int32_t dsGrid, int32_t index, const RValue* function) {
  CDS_Grid* ds = nullptr;
  CGrid* g = MatchingGrids(index, dsGrid, "ds_grid_to_mp_grid :: Invalid source or destination grid",
                           "ds_grid_to_mp_grid :: Error, grid sizes do not match", &ds);
  if (!g) return;
  const int32_t width = ds->Width(), height = ds->Height();
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      bool blocked;
      if (function) {
        const RValue* value = ds->Cell(x, y);
        // Stops the conversion here; cells already converted keep their new state.
        if (!value) return;
        RValueHolder cell, result;
        // Copied out first, so the pointer into the grid is no longer needed while the function
        // runs and may change that grid.
        RValue_Copy(cell.Get(), value);
        RValue args[3] = {*cell.Get(), {}, {}};
        RValue_SetReal(&args[1], x);
        RValue_SetReal(&args[2], y);
        CallFunctionValue(nullptr, nullptr, result.Get(), function, 3, args);
        blocked = RValueToBool(result.Get());
        // The test may have destroyed either grid.
        if (MPGrid_Get(index) != g || DsGrid_Get(dsGrid) != ds) return;
      } else {
        const double d = RValueToReal(ds->Cell(x, y));
        blocked = d != 0 || std::isnan(d);
      }
      g->Set(x, y, blocked ? -1 : 0);
    }
  }
}

// Writes each cell's number as a real, so blocked cells arrive as -1 and free ones as 0.
void MPGrid_ToDsGrid(int32_t index, int32_t dsGrid) {
  CDS_Grid* ds = nullptr;
  CGrid* g = MatchingGrids(index, dsGrid, "Invalid source or destination grid",
                           "Error, grid sizes do not match (mp_grid_to_ds_grid) ", &ds);
  if (!g) return;
  for (int32_t y = 0; y < g->m_v; ++y) {
    for (int32_t x = 0; x < g->m_h; ++x) {
      RValue v;
      RValue_SetReal(&v, g->Get(x, y));
      DsValue_Store(ds->m_pProxy, ds->Cell(x, y), &v);
    }
  }
}

// Counts the live grids. With live grids in slots 0 and 2 of four, the count is 2, the highest
// index 2 and the slots 4. With none, the highest index is -1. Either pointer may be null.
int32_t MPGrid_Count(int32_t* maxIndex, int32_t* slots) {
  int32_t count = 0, highest = -1;
  for (size_t k = 0; k < g_grids.size(); ++k) {
    if (!g_grids[k]) continue;
    ++count;
    highest = int32_t(k);
  }
  if (maxIndex) *maxIndex = highest;
  if (slots) *slots = int32_t(g_grids.size());
  return count;
}

// Drops the list itself too, so the next grid made gets index 0 again.
void MPGrid_FreeAll() {
  g_grids.clear();
  g_grids.shrink_to_fit();
}

void MPGrid_Install() { DsGrid_SetMpGridConverter(MPGrid_FromDsGrid); }
