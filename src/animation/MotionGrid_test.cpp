// Motion-planning grids: marking, the route search and its path, ds_grid conversions.
#include "animation/MotionGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "animation/Path.h"
#include "library/ds/CDS_Grid.h"
#include "library/ds/DS_Registry.h"
#include "runtime/values/RValue.h"
#include "script/RuntimeError.h"

namespace {

// Held in a function so that the error sink, a lambda that captures nothing, can reach the list.
std::vector<std::string>& Errors() {
  static std::vector<std::string> e;
  return e;
}

// Each test starts with one path and a free grid of 10 by 10 cells at the origin. Cells are 32
// wide and high, so the centre of cell k lies at 32 * k + 16: 16, 48, 80 and so on.
struct Grids : ::testing::Test {
  Grids() {
    Errors().clear();
    RuntimeError_SetSink([](const char* m) { Errors().push_back(m); });
    Path_ResetTable();
    path = Path_Add();
    grid = MPGrid_Create(0, 0, 10, 10, 32, 32);
  }
  ~Grids() override {
    MPGrid_FreeAll();
    Path_ResetTable();
    // The sink goes last, so a message raised while the tables are emptied still lands in the
    // list.
    RuntimeError_SetSink(nullptr);
  }
  // Reads the control points, not the polyline made from them, and drops the speed. The path must
  // exist, since the pointer is used unchecked. Exact float comparison works because the
  // coordinates in these tests are small whole numbers.
  std::vector<std::pair<float, float>> Points() const {
    std::vector<std::pair<float, float>> out;
    const CPath* p = Path_Find(path);
    for (int32_t k = 0; k < p->GetPointCount(); ++k) out.push_back({p->GetPoint(k).x, p->GetPoint(k).y});
    return out;
  }
  // Catches any working value a search might leave in the cells. The bounds are those of the
  // fixture's grid, so it does not fit grids of other sizes.
  bool OnlyFreeOrBlocked() const {
    for (int32_t i = 0; i < 10; ++i)
      for (int32_t j = 0; j < 10; ++j)
        if (int32_t c = MPGrid_GetCell(grid, i, j); c != 0 && c != -1) return false;
    return true;
  }
  using Pts = std::vector<std::pair<float, float>>;
  int32_t path = -1, grid = -1;
};

}  // namespace

TEST_F(Grids, RoutesRunThroughCellCentresAndPreferTheLeftNeighbourOnTheWayBack) {
  struct Case {
    int32_t sx, sy, gx, gy;
    bool diagonals;
    Pts points;
  };
  // The ends of a route are the given points themselves; only the cells between them give centres.
  // In the third case the way back from (80, 80) goes left to (48, 80) and (16, 80) before it goes
  // up, so the finished route runs down column 0 first.
  const Case cases[] = {
      {16, 16, 16, 80, false, {{16, 16}, {16, 48}, {16, 80}}},
      {16, 16, 80, 80, true, {{16, 16}, {48, 48}, {80, 80}}},
      {16, 16, 80, 80, false, {{16, 16}, {16, 48}, {16, 80}, {48, 80}, {80, 80}}},
      {5, 6, 20, 30, false, {{5, 6}, {20, 30}}},  // one cell: start and goal only
      {-20, 16, 16, 48, false, {{-20, 16}, {16, 48}}},  // less than a cell before the edge: column 0
  };
  for (const Case& c : cases) {
    // All cases write to the same path, so a success must replace the points of the case before.
    EXPECT_TRUE(MPGrid_Path(grid, path, c.sx, c.sy, c.gx, c.gy, c.diagonals));
    EXPECT_EQ(Points(), c.points) << c.gx << "," << c.gy << " diag " << c.diagonals;
    EXPECT_TRUE(OnlyFreeOrBlocked());
    // A new CPath is closed by default, so the search has to open it.
    EXPECT_FALSE(Path_Find(path)->IsClosed());
  }
}

TEST_F(Grids, BlockedEndsAndCutCornersFailOrDetour) {
  ASSERT_TRUE(MPGrid_Path(grid, path, 16, 16, 16, 80, false));
  const Pts before = Points();
  // The goal (16, 80) lies in this cell: 16 / 32 is 0 and 80 / 32 is 2.
  MPGrid_AddCell(grid, 0, 2);
  EXPECT_FALSE(MPGrid_Path(grid, path, 16, 16, 16, 80, false));
  EXPECT_EQ(Points(), before);  // a failed search leaves the path alone
  EXPECT_FALSE(MPGrid_Path(grid, path, 16, 16, 9999, 16, false));
  MPGrid_ClearAll(grid);
  // A free diagonal between two blocked orthogonal cells is never taken.
  MPGrid_AddCell(grid, 1, 0);
  MPGrid_AddCell(grid, 0, 1);
  // The start sits in the grid's corner, so its only other neighbour is the goal cell (1, 1), and
  // no detour exists.
  EXPECT_FALSE(MPGrid_Path(grid, path, 16, 16, 48, 48, true));
  EXPECT_TRUE(OnlyFreeOrBlocked());
  // Walls that leave one gap: the route goes through it.
  MPGrid_ClearAll(grid);
  MPGrid_AddRectangle(grid, 100, 0, 64, 250);  // columns 2 and 3, rows 0 to 7
  ASSERT_TRUE(MPGrid_Path(grid, path, 16, 16, 200, 16, false));
  bool throughGap = false;
  // Rows 8 and 9 stay open. The shorter way uses row 8, and cell (2, 8) has its centre at 2 * 32 +
  // 16 = 80 and 8 * 32 + 16 = 272.
  for (auto [x, y] : Points()) throughGap = throughGap || (x == 80 && y == 272);
  EXPECT_TRUE(throughGap);
  EXPECT_FALSE(MPGrid_Path(grid, 1234, 16, 16, 200, 16, false));  // no such path
}

TEST_F(Grids, RectanglesClipAndCellsOutsideAreIgnored) {
  MPGrid_AddRectangle(grid, 70, 40, -50, 10);  // corners swapped, clipped at 0
  // The rectangle covers columns 0 to 2 (70 / 32 is 2) and rows 0 to 1 (40 / 32 is 1). The loops
  // go one column and one row further to show that nothing spills over.
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(MPGrid_GetCell(grid, i, j), (i <= 2 && j <= 1) ? -1 : 0) << i << j;
  MPGrid_ClearRectangle(grid, 0, 0, 40, 40);
  EXPECT_EQ(MPGrid_GetCell(grid, 1, 1), 0);
  EXPECT_EQ(MPGrid_GetCell(grid, 2, 1), -1);
  // Column 10 is one past the last. Unchecked, cell (10, 0) would be element 0 + 10 * 10 = 100 of
  // a 100-element vector.
  MPGrid_AddCell(grid, 10, 0);
  MPGrid_AddCell(grid, -1, 0);
  EXPECT_EQ(MPGrid_GetCell(grid, 10, 0), -1);  // outside reads -1
  EXPECT_EQ(MPGrid_GetCell(77, 0, 0), -1);
  MPGrid_ClearCell(77, 0, 0);  // no grid: nothing
}

TEST_F(Grids, BoxesMarkTheCellsTheyCover) {
  CGrid* g = MPGrid_Get(grid);
  // The far edge, 64 / 32, is exactly 2, so without the epsilon cell (2, 2) would be marked too.
  // The test may be null here because the box rule blocks covered cells without asking it.
  g->AddBox(32, 32, 64, 64, false, true, nullptr, nullptr);  // the epsilon keeps it to one cell
  EXPECT_EQ(MPGrid_GetCell(grid, 1, 1), -1);
  EXPECT_EQ(MPGrid_GetCell(grid, 2, 2), 0);
  g->AddBox(32, 32, 64, 64, true, true, nullptr, nullptr);  // rounding on: the edge cell too
  EXPECT_EQ(MPGrid_GetCell(grid, 2, 2), -1);
  g->ClearAll();
  g->AddBox(-10, -10, -5, -5, false, true, nullptr, nullptr);  // truncation still marks cell 0
  EXPECT_EQ(MPGrid_GetCell(grid, 0, 0), -1);
  g->ClearAll();
  // The per-cell test sees each cell's rectangle, right and bottom inclusive.
  std::vector<float> seen;
  // The box reaches columns 0 and 1 (40 / 32 is 1) in row 0, so two calls are expected. The
  // callback accepts only cells with x1 above 0, which leaves cell (0, 0) free.
  g->AddBox(0, 0, 40, 20, false, false,
            [](void* ctx, float x1, float y1, float x2, float y2) {
              auto* s = static_cast<std::vector<float>*>(ctx);
              s->insert(s->end(), {x1, y1, x2, y2});
              return x1 > 0;
            },
            &seen);
  EXPECT_EQ(seen, (std::vector<float>{0, 0, 31, 31, 32, 0, 63, 31}));
  EXPECT_EQ(MPGrid_GetCell(grid, 0, 0), 0);
  EXPECT_EQ(MPGrid_GetCell(grid, 1, 0), -1);
}

TEST_F(Grids, TableSlotsAndRefusedSizes) {
  const int32_t second = MPGrid_Create(0, 0, 2, 2, 8, 8);
  MPGrid_Destroy(grid);
  EXPECT_EQ(MPGrid_Create(0, 0, 1, 1, 1, 1), grid);  // first empty slot
  int32_t maxIndex = 0, slots = 0;
  // The refilled slot and the second grid make two; the destroyed one no longer counts.
  EXPECT_EQ(MPGrid_Count(&maxIndex, &slots), 2);
  EXPECT_EQ(maxIndex, second);
  EXPECT_EQ(slots, 2);
  Errors().clear();
  EXPECT_EQ(MPGrid_Create(0, 0, 10, 10, 0, 32), -1);
  EXPECT_EQ(MPGrid_Create(0, 0, -1, 10, 32, 32), -1);
  // This asks for 2^40 cells, a product that does not fit in 32 bits.
  EXPECT_EQ(MPGrid_Create(0, 0, 1 << 20, 1 << 20, 32, 32), -1);
  ASSERT_EQ(Errors().size(), 3u);
  EXPECT_NE(Errors()[0].find("mp_grid_create()"), std::string::npos);
  EXPECT_EQ(MPGrid_Count(nullptr, nullptr), 2);
}

TEST_F(Grids, DsGridConversionsCheckIndicesAndSizes) {
  const int32_t small = MPGrid_Create(0, 0, 3, 2, 8, 8);
  const int32_t ds = DsGrid_Create(3, 2);
  RValue one;
  RValue_SetReal(&one, 1);
  DsValue_Store(DsGrid_Get(ds)->m_pProxy, DsGrid_Get(ds)->Cell(2, 1), &one);
  // With a null function the cell holding 1 becomes blocked, while a cell never written stays
  // free.
  MPGrid_FromDsGrid(ds, small, nullptr);
  EXPECT_EQ(MPGrid_GetCell(small, 2, 1), -1);
  EXPECT_EQ(MPGrid_GetCell(small, 1, 1), 0);
  MPGrid_AddCell(small, 0, 0);
  MPGrid_ToDsGrid(small, ds);
  EXPECT_EQ(DsGrid_Get(ds)->Cell(0, 0)->m_real, -1.0);
  EXPECT_EQ(DsGrid_Get(ds)->Cell(1, 0)->m_real, 0.0);
  Errors().clear();
  // The ds_grid is 3 by 2 and the fixture's grid 10 by 10, so both directions must refuse.
  MPGrid_FromDsGrid(ds, grid, nullptr);
  MPGrid_ToDsGrid(grid, ds);
  MPGrid_ToDsGrid(99, ds);
  EXPECT_EQ(Errors(), (std::vector<std::string>{"ds_grid_to_mp_grid :: Error, grid sizes do not match",
                                                "Error, grid sizes do not match (mp_grid_to_ds_grid) ",
                                                "Invalid source or destination grid"}));
  // The fixture frees only motion grids and paths, so the ds_grid is released here.
  DsGrid_Destroy(ds);
}
