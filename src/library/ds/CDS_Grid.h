#pragma once
// Two-dimensional array of values behind ds_grid_*: cell (x, y) is element x + y * width.
// Multi-cell operations scan column by column (x outer, y inner).
#include <cstdint>

struct RValue;
class DS_GCProxy;

enum DsGridOp : int { DS_GRID_SET = 1, DS_GRID_ADD = 2, DS_GRID_MULTIPLY = 3 };

// Applies a cell operation (1 set, 2 add, 3 multiply, other: nothing).
void DsGrid_CellOp(DS_GCProxy* proxy, int operation, RValue* cell, const RValue* value);

class CDS_Grid {
 public:
  CDS_Grid(int32_t width, int32_t height);
  ~CDS_Grid();
  CDS_Grid(const CDS_Grid&) = delete;
  CDS_Grid& operator=(const CDS_Grid&) = delete;

  void SetSize(int32_t width, int32_t height);
  void Resize(int32_t width, int32_t height);
  void Assign(const CDS_Grid* source);
  void ClearTo(const RValue* value);
  // The cell, or null outside the grid.
  RValue* Cell(int32_t x, int32_t y) const;
  // The operation on one of this grid's cells; a grid that comes to hold its first struct or
  // array gets the handle through which the collector marks what it holds.
  void ApplyToCell(int operation, RValue* cell, const RValue* value);
  // Outside the grid: the console line naming gridIndex, nothing changed.
  void SetCell(int operation, int32_t gridIndex, int32_t x, int32_t y, const RValue* value);
  void ApplyRegion(int operation, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
  void ApplyDisk(int operation, double x, double y, double r, const RValue* value);
  // Cells of source's rectangle onto this grid at (x, y); source may be this grid.
  void ApplyGridRegion(int operation, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t x, int32_t y);

  // Statistics write *result; max and min leave it alone for an area without cells.
  void RegionMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void RegionMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void DiskMax(RValue* result, double x, double y, double r) const;
  void DiskMin(RValue* result, double x, double y, double r) const;
  void RegionMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void DiskMean(RValue* result, double x, double y, double r) const;
  void RegionSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void DiskSum(RValue* result, double x, double y, double r) const;
  void ValueExists(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
  void ValueX(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
  void ValueY(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
  void ValueDiskExists(RValue* result, double x, double y, double r, const RValue* value) const;
  void ValueDiskX(RValue* result, double x, double y, double r, const RValue* value) const;
  void ValueDiskY(RValue* result, double x, double y, double r, const RValue* value) const;

  void Shuffle();
  // Sorts the rows by the cells of one column; direction +1 ascending, -1 descending.
  void Sort(int32_t column, int direction);
  // Releases and frees the cells and detaches the proxy (before deletion).
  void Free();
  // Text form: a new memory-manager hex text; reading is refused (false, nothing changed)
  // for a version outside the accepted range, counts that the text cannot hold, or an array
  // nested deeper than the writer writes.
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);
  void MarkValues() const;

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  bool HasCells() const { return m_pCells != nullptr; }

  RValue* m_pCells = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;
  DS_GCProxy* m_pProxy = nullptr;

 private:
  void ReleaseCells();
};

// Reads a CSV file into a new grid of strings; its index or -1.
int32_t CSV_ToGrid(const char* fileName);
// The file task's lookup (save area, then game directory): a memory-manager text of the
// path to read, or null when the file is in neither. Default: the name as given.
using CsvPathResolver = char* (*)(const char* fileName);
void CSV_SetPathResolver(CsvPathResolver resolver);
// Parses CSV text into a new grid; its index (-1 on failure).
int32_t CSV_TextToGrid(const char* text, int64_t length);
