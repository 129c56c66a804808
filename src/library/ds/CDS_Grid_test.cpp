/*
 * Checks the grid through its public calls: the tests fill small grids with numbers or strings
 * that show where a cell went, then compare cells, kinds, console lines and runtime errors. Most
 * grids live on the stack; the CSV tests get theirs from the registry by the index the parser
 * returns. The path resolver, the log hook and DsChecksOn are shared by the whole process, so the
 * tests that change them set them back before they end. The file tests write real files to the
 * temporary directory and remove them.
 */
#include "library/ds/CDS_Grid.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "library/ds/DsTestSupport.h"
#include "script/Console.h"

namespace {
using namespace dstest;

class GridTest : public DsTest {
 protected:
  // The grid index 0 matters only to the console line written for a cell outside the grid.
  static void Put(CDS_Grid& g, int x, int y, RValue v) { g.SetCell(DS_GRID_SET, 0, x, y, &v); }
  // Reads the number without a look at the kind, and needs a cell inside the grid, since Cell
  // gives null outside.
  static double At(const CDS_Grid& g, int x, int y) { return g.Cell(x, y)->m_real; }
};

TEST_F(GridTest, NewCellsAreZeroAndResizeKeepsTheOverlap) {
  // The cells become 1, 11, 21 in the first row and 2, 12, 22 in the second. Because a cell's
  // element depends on the width, the resize to 2 by 3 has to move cells and not just keep the
  // storage: cell (0, 1) goes from element 3 to element 2.
  CDS_Grid g(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(g.Cell(x, y)->m_kind, VALUE_REAL);
      Put(g, x, y, Real(10 * x + y + 1));
    }
  g.Resize(2, 3);
  EXPECT_EQ(At(g, 0, 0), 1);
  EXPECT_EQ(At(g, 1, 0), 11);
  EXPECT_EQ(At(g, 0, 1), 2);
  EXPECT_EQ(At(g, 1, 1), 12);
  EXPECT_EQ(At(g, 0, 2), 0);
  EXPECT_EQ(At(g, 1, 2), 0);
  EXPECT_EQ(g.Cell(2, 0), nullptr);
  // A side of zero leaves no cell storage, yet the other side is remembered, so the height alone
  // does not tell whether there are cells.
  CDS_Grid empty(0, 5);
  EXPECT_FALSE(empty.HasCells());
  EXPECT_EQ(empty.Height(), 5);
  RValue v = Real(1);
  empty.ApplyRegion(DS_GRID_SET, 0, 0, 9, 9, &v);  // nothing to visit
}

TEST_F(GridTest, CellOperations) {
  CDS_Grid g(2, 2);
  Put(g, 0, 0, Str("cd"));
  RValue ab = Str("ab"), five = Real(5), two = Real(2);
  g.SetCell(DS_GRID_ADD, 0, 0, 0, &ab);
  EXPECT_EQ(TextOf(g.Cell(0, 0)), "cdab");
  g.SetCell(DS_GRID_MULTIPLY, 0, 0, 0, &two);
  EXPECT_EQ(TextOf(g.Cell(0, 0)), "cdab");
  // Text and number do not join: adding 5 to "cdab" replaces the text with 5, while the
  // multiplication above left the text alone.
  g.SetCell(DS_GRID_ADD, 0, 0, 0, &five);
  EXPECT_EQ(At(g, 0, 0), 5);
  RValue i3 = Int32(3);
  g.SetCell(DS_GRID_ADD, 0, 0, 0, &i3);
  EXPECT_EQ(At(g, 0, 0), 8);
  g.SetCell(DS_GRID_MULTIPLY, 0, 0, 0, &two);
  EXPECT_EQ(At(g, 0, 0), 16);
  g.SetCell(9, 0, 0, 0, &two);  // unknown operation
  EXPECT_EQ(At(g, 0, 0), 16);
  // Column 2 is just past the end of a grid of width 2. The 4 is only the index to be named in the
  // message.
  g.SetCell(DS_GRID_SET, 4, 2, 0, &two);
  ASSERT_EQ(ConsoleLines().size(), 1u);
  EXPECT_EQ(ConsoleLines()[0], "Grid 4, index out of bounds writing [2,0] - size is [2,2]\n");
}

TEST_F(GridTest, DiskOfRadiusOneIsAPlus) {
  CDS_Grid g(5, 5);
  RValue one = Real(1);
  // Cells at a distance of exactly the radius belong to the disk. From (2, 2) the four direct
  // neighbours are at distance 1, and the diagonal ones at about 1.41 stay out.
  g.ApplyDisk(DS_GRID_SET, 2, 2, 1, &one);
  std::set<std::pair<int, int>> hit;
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y)
      if (At(g, x, y) == 1) hit.insert({x, y});
  EXPECT_EQ(hit, (std::set<std::pair<int, int>>{{2, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}}));
  RValueHolder r;
  g.DiskSum(r.Get(), 2, 2, 1);
  EXPECT_EQ(r->m_real, 5);
  // The negative radius reaches no cell at all; had it set the whole grid to 1, the mean below
  // would be 2.
  g.ApplyDisk(DS_GRID_SET, 0, 0, -1e300, &one);  // huge and negative radii stay in bounds
  g.ApplyDisk(DS_GRID_ADD, 2, 2, 1e300, &one);
  // The plus of five cells went from 1 to 2 and the other twenty from 0 to 1, so the mean is 30 /
  // 25 = 1.2.
  g.DiskMean(r.Get(), 2, 2, 1e300);
  EXPECT_NEAR(r->m_real, (5 * 2 + 20 * 1) / 25.0, 1e-12);
}

TEST_F(GridTest, StatisticsAndSearches) {
  CDS_Grid g(3, 1);
  // Equal numbers of different kinds: the kind of the result tells which of the two cells was
  // taken.
  Put(g, 0, 0, Int32(3));
  Put(g, 1, 0, Real(3));
  RValueHolder r;
  g.RegionMax(r.Get(), 0, 0, 1, 0);
  EXPECT_EQ(r->m_kind, VALUE_INT32);  // first of equal extremes in scan order

  Put(g, 0, 0, Real(1));
  Put(g, 1, 0, Str("a"));
  Put(g, 2, 0, Real(3));
  // The mean leaves text out of both the sum and the count: (1 + 3) / 2 = 2, with no error
  // reported.
  g.RegionMean(r.Get(), 0, 0, 2, 0);
  EXPECT_EQ(r->m_real, 2);
  EXPECT_TRUE(ErrorsSeen().empty());
  // The corners are given in reverse, and the region still covers all three cells, including the
  // text that the sum cannot take.
  g.RegionSum(r.Get(), 2, 0, 0, 0);
  EXPECT_FALSE(ErrorsSeen().empty());  // "a" is no number

  g.RegionMax(r.Get(), 0, 0, 2, 0);
  ASSERT_EQ(ConsoleLines().size(), 1u);
  EXPECT_EQ(ConsoleLines()[0], "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
  // With the checks off, the same mix of text and numbers adds no second warning.
  DsChecksOn = 0;
  g.RegionMin(r.Get(), 0, 0, 2, 0);
  EXPECT_EQ(ConsoleLines().size(), 1u);
  DsChecksOn = 1;

  RValue three = Real(3), a = Str("a"), nine = Real(9);
  g.ValueX(r.Get(), 0, 0, 2, 0, &three);
  EXPECT_EQ(r->m_real, 2);
  g.ValueY(r.Get(), 0, 0, 2, 0, &a);
  EXPECT_EQ(r->m_real, 0);
  g.ValueExists(r.Get(), 0, 0, 2, 0, &nine);
  EXPECT_EQ(r->m_real, 0);
  g.ValueDiskExists(r.Get(), 1, 0, 1, &three);
  EXPECT_EQ(r->m_real, 1);
  // Half a cell around (1, 0) takes in only that cell, which holds "a", so the 3 next to it is not
  // found and the answer is -1.
  g.ValueDiskX(r.Get(), 1, 0, 0.5, &three);
  EXPECT_EQ(r->m_real, -1);

  RValueHolder untouched;
  RValue_SetReal(untouched.Get(), 42);
  g.RegionMax(untouched.Get(), 10, 10, 20, 20);  // no cells: left as it was
  EXPECT_EQ(untouched->m_real, 42);
}

TEST_F(GridTest, OverlappingCopyWithinOneGrid) {
  CDS_Grid g(4, 1);
  for (int x = 0; x < 3; ++x) Put(g, x, 0, Real(x + 1));
  // The row 1 2 3 0 must become 1 1 2 3. A plain copy from left to right would read cells it had
  // just written and give 1 1 1 1; the copy to the left further down has the same trap for the
  // opposite direction.
  g.ApplyGridRegion(DS_GRID_SET, &g, 0, 0, 2, 0, 1, 0);
  EXPECT_EQ(At(g, 0, 0), 1);
  EXPECT_EQ(At(g, 1, 0), 1);
  EXPECT_EQ(At(g, 2, 0), 2);
  EXPECT_EQ(At(g, 3, 0), 3);
  // And to the left.
  g.ApplyGridRegion(DS_GRID_SET, &g, 1, 0, 3, 0, 0, 0);
  EXPECT_EQ(At(g, 0, 0), 1);
  EXPECT_EQ(At(g, 1, 0), 2);
  EXPECT_EQ(At(g, 2, 0), 3);
  // Onto itself with add: each cell doubles.
  g.ApplyGridRegion(DS_GRID_ADD, &g, 0, 0, 3, 0, 0, 0);
  EXPECT_EQ(At(g, 2, 0), 6);
  Put(g, 0, 0, Str("s"));
  // Source and destination are the same cell, so the text must survive being stored over itself.
  g.ApplyGridRegion(DS_GRID_SET, &g, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(TextOf(g.Cell(0, 0)), "s");
}

TEST_F(GridTest, RegionCopyIsClippedToTheDestination) {
  CDS_Grid big(10, 10), small(10, 3);
  RValue one = Real(1);
  big.ApplyRegion(DS_GRID_SET, 0, 0, 9, 9, &one);
  // Three source cells land on columns 5 to 7 of row 0. The two grids differ in height, so the
  // source's limits cannot stand in for the destination's.
  small.ApplyGridRegion(DS_GRID_SET, &big, 0, 0, 2, 0, 5, 0);
  int set = 0;
  for (int x = 0; x < 10; ++x)
    for (int y = 0; y < 3; ++y)
      if (At(small, x, y) == 1) {
        ++set;
        EXPECT_EQ(y, 0);
        EXPECT_GE(x, 5);
      }
  EXPECT_EQ(set, 3);
  CDS_Grid g(3, 3);
  // Source cell (2, 1) lands on (0, 0) and the source reaches far enough to fill the whole grid.
  g.ApplyGridRegion(DS_GRID_SET, &big, 0, 0, 9, 9, -2, -1);  // negative target drops the edge
  // Only the addition of target and offset is at stake here: column 1 would already go past the
  // largest int32_t.
  g.ApplyGridRegion(DS_GRID_SET, &big, 0, 0, 9, 9, 2147483647, 0);
  // The region's left edge equals the target column, so the shift is zero and source cell (2, 2)
  // lands on (2, 2), although the region is wider than an int32_t can count.
  g.ApplyGridRegion(DS_GRID_SET, &big, -2147483647, 0, 2147483647, 9, -2147483647, 0);
  EXPECT_EQ(At(g, 2, 2), 1);
}

TEST_F(GridTest, ShuffleAndRowSort) {
  CDS_Grid one(1, 1);
  Put(one, 0, 0, Real(7));
  one.Shuffle();
  EXPECT_EQ(At(one, 0, 0), 7);

  CDS_Grid g(2, 4);
  const double keys[] = {3, 1, 4, 2};
  for (int y = 0; y < 4; ++y) {
    Put(g, 0, y, Real(y));  // row identity
    Put(g, 1, y, Real(keys[y]));
  }
  // Columns outside the grid sort nothing, so the first row keeps its identity 0.
  g.Sort(-1, 1);
  g.Sort(2, 1);
  EXPECT_EQ(At(g, 0, 0), 0);
  // Keys 3, 1, 4, 2 put the rows in the order 1, 3, 0, 2; column 0 shows that the other cells
  // travelled with their key.
  g.Sort(1, 1);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(At(g, 1, y), y + 1);
  EXPECT_EQ(At(g, 0, 0), 1);  // whole rows moved
  g.Sort(1, -1);
  EXPECT_EQ(At(g, 1, 0), 4);
  EXPECT_EQ(At(g, 0, 0), 2);

  // The order is random, so only the sum of 16 can be checked: no cell is lost or doubled.
  g.Shuffle();
  double sum = 0;
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 4; ++y) sum += At(g, x, y);
  EXPECT_EQ(sum, 0 + 1 + 2 + 3 + 1 + 2 + 3 + 4);
}

TEST_F(GridTest, CsvRowsQuotesAndBlankLines) {
  // Rows end here in CR LF, LF, a lone CR and the end of the text. The blank line makes no row,
  // and the line break inside quotes belongs to its field, which leaves four rows.
  const char text[] = "a,\"b,c\",d\r\n\r\n\"say \"\"hi\"\"\",x\n\"two\nlines\"\rlast";
  const int32_t index = CSV_TextToGrid(text, sizeof text - 1);
  CDS_Grid* g = DsGrid_Get(index);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Width(), 3);
  EXPECT_EQ(g->Height(), 4);
  EXPECT_EQ(TextOf(g->Cell(1, 0)), "b,c");
  EXPECT_EQ(TextOf(g->Cell(2, 0)), "d");
  EXPECT_EQ(TextOf(g->Cell(0, 1)), "say \"hi\"");
  EXPECT_EQ(TextOf(g->Cell(1, 1)), "x");
  EXPECT_EQ(TextOf(g->Cell(0, 2)), "two\nlines");
  EXPECT_EQ(TextOf(g->Cell(0, 3)), "last");
  EXPECT_EQ(g->Cell(2, 1)->m_kind, VALUE_REAL);  // short rows leave cells alone
}

TEST_F(GridTest, CsvFileThroughThePathHook) {
  const std::string path = ::testing::TempDir() + "ds_grid_test_" + std::to_string(::getpid()) + ".csv";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("1,2\n3,4,5\n", f);
  std::fclose(f);
  CSV_SetPathResolver(nullptr);  // the file hooks of an earlier test may still be installed
  const int32_t index = CSV_ToGrid(path.c_str());
  ASSERT_GE(index, 0);
  // The first row sets the width, so the 5 in the second row is dropped.
  EXPECT_EQ(DsGrid_Get(index)->Width(), 2);
  EXPECT_EQ(TextOf(DsGrid_Get(index)->Cell(1, 1)), "4");
  EXPECT_EQ(CSV_ToGrid((path + ".missing").c_str()), -1);
  // Static, because a lambda without captures, the only kind that turns into a plain function
  // pointer, cannot reach a local variable.
  static std::string s_path;
  s_path = path;
  CSV_SetPathResolver([](const char*) -> char* { return MemStrDup(s_path.c_str()); });
  EXPECT_GE(CSV_ToGrid("anything.csv"), 0);
  CSV_SetPathResolver([](const char*) -> char* { return nullptr; });
  EXPECT_EQ(CSV_ToGrid("anything.csv"), -1);
  CSV_SetPathResolver(nullptr);
  std::remove(path.c_str());
}

// A CSV file that is a FIFO or a device is refused with one line naming it, never waited on; a
// link to a regular file loads.
TEST_F(GridTest, CsvFileThatIsNotARegularFileIsRefusedWithOneLine) {
  const std::string dir = ::testing::TempDir() + "ds_grid_special_" + std::to_string(::getpid());
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  const std::string real = dir + "/real.csv";
  std::FILE* f = std::fopen(real.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("1,2\n", f);
  std::fclose(f);
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so the
  // refusal has to happen without such an open.
  ASSERT_EQ(::mkfifo((dir + "/fifo.csv").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir + "/device.csv").c_str()), 0);
  ASSERT_EQ(::symlink(real.c_str(), (dir + "/linked.csv").c_str()), 0);
  CSV_SetPathResolver(nullptr);
  static std::vector<std::string> lines;
  Console_SetLogHook([](const char* line) { lines.push_back(line); });
  const struct {
    const char* name;
    bool loads;
  } cases[] = {{"fifo.csv", false}, {"device.csv", false}, {"linked.csv", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    const std::string path = dir + "/" + c.name;
    const int32_t index = CSV_ToGrid(path.c_str());
    EXPECT_EQ(index >= 0, c.loads);
    if (c.loads) {
      EXPECT_EQ(TextOf(DsGrid_Get(index)->Cell(1, 0)), "2");
      // The streamed part is evaluated only when the check fails, so front() is not called on an
      // empty vector.
      EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{"WARN Could not read file '" + path + "': it is not a regular file\n"});
    }
  }
  Console_SetLogHook(nullptr);
  // The directory has to be empty before rmdir can remove it.
  for (const char* name : {"fifo.csv", "device.csv", "linked.csv", "real.csv"}) std::remove((dir + "/" + name).c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
