#pragma once
// Motion-planning grids: equal cells laid over the room, marked free (0) or blocked (-1),
// and a breadth-first route search between two points that writes the route into a path.
// Grids live in a global table by index and survive room changes. Main thread only; the
// search queue is shared, so searches do not nest.
#include <cstdint>
#include <vector>

struct RValue;

class CGrid {
 public:
  CGrid(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth, int32_t cellHeight);
  virtual ~CGrid() = default;

  void ClearAll();
  // Cell (i, j) outside the grid: -1 on reads, writes ignored.
  int32_t Get(int32_t i, int32_t j) const;
  void Set(int32_t i, int32_t j, int32_t value);
  // Every cell the room rectangle covers (corners in any order), clipped to the grid.
  void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  // Marks the cells a box covers. With `boxRule` every covered cell is blocked; otherwise a
  // cell is blocked when `test` finds the instance in the cell's rectangle.
  using CellTest = bool (*)(void* context, float x1, float y1, float x2, float y2);
  void AddBox(float left, float top, float right, float bottom, bool rounding, bool boxRule, CellTest test,
              void* context);
  bool ComputePath(int32_t path, int32_t sx, int32_t sy, int32_t gx, int32_t gy, bool diagonals);

  int32_t m_left, m_top, m_cellWidth, m_cellHeight, m_h, m_v;
  std::vector<int32_t> m_cells;  // cell (i, j) at j + i * v
  int32_t m_cellCount;
};

// Refuses cell sizes below 1, negative cell counts and grids too large to hold, with a
// runtime error; the new index otherwise.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth, int32_t cellHeight);
CGrid* MPGrid_Get(int32_t index);  // null outside the table or for an empty slot
void MPGrid_Destroy(int32_t index);
void MPGrid_ClearAll(int32_t index);
void MPGrid_AddCell(int32_t index, int32_t i, int32_t j);
void MPGrid_ClearCell(int32_t index, int32_t i, int32_t j);
int32_t MPGrid_GetCell(int32_t index, int32_t i, int32_t j);
void MPGrid_AddRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_ClearRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
bool MPGrid_Path(int32_t index, int32_t path, int32_t sx, int32_t sy, int32_t gx, int32_t gy, bool diagonals);
// ds_grid conversions (the ds_grid first when filling from it, as ds_grid_to_mp_grid takes
// them); bad indices and size mismatches raise runtime errors.
void MPGrid_FromDsGrid(int32_t dsGrid, int32_t index, const RValue* function);
void MPGrid_ToDsGrid(int32_t index, int32_t dsGrid);
// Existing grids; *maxIndex the highest in use (-1 none), *slots the table length.
int32_t MPGrid_Count(int32_t* maxIndex, int32_t* slots);
void MPGrid_FreeAll();
// Hands ds_grid_to_mp_grid its conversion.
void MPGrid_Install();
