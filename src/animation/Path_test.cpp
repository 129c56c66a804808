// Path polylines, lookups by fraction and the path table.
#include "animation/Path.h"

#include <gtest/gtest.h>

namespace {

// The setters are used rather than Load, so the precision is clamped to 0 to 8.
CPath Make(int32_t kind, bool closed, int32_t precision, std::initializer_list<PathPoint> points) {
  CPath p;
  p.SetKind(kind);
  p.SetClosed(closed);
  p.SetPrecision(precision);
  for (const PathPoint& q : points) p.AddPoint(q.x, q.y, q.speed);
  return p;
}

void ExpectInternal(const CPath& p, std::initializer_list<std::pair<float, float>> want) {
  // The count must match first, because GetInternal does not check its index. A failed ASSERT
  // leaves only this helper, not the calling test.
  ASSERT_EQ(p.GetInternalCount(), int32_t(want.size()));
  int32_t k = 0;
  for (const auto& [x, y] : want) {
    EXPECT_NEAR(p.GetInternal(k).x, x, 1e-4) << k;
    EXPECT_NEAR(p.GetInternal(k).y, y, 1e-4) << k;
    ++k;
  }
}

TEST(Path, StraightPathsClosedAndOpen) {
  CPath closed = Make(0, true, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}});
  ExpectInternal(closed, {{0, 0}, {100, 0}, {100, 100}, {0, 0}});
  // The sides are 100, 100 and the closing diagonal 141.42. Half the total is 170.71, which is
  // 70.71 down the second side.
  EXPECT_NEAR(closed.GetLength(), 341.42136f, 1e-3);
  PathPoint mid = closed.GetPosition(0.5f);
  EXPECT_NEAR(mid.x, 100, 1e-3);
  EXPECT_NEAR(mid.y, 70.71068f, 1e-3);

  CPath open = Make(0, false, 4, {{0, 0, 100}, {100, 0, 50}, {100, 100, 100}});
  EXPECT_FLOAT_EQ(open.GetLength(), 200);
  EXPECT_FLOAT_EQ(open.GetPosition(0.25f).x, 50);
  // Halfway along the first segment the speed is midway between 100 and 50.
  EXPECT_FLOAT_EQ(open.GetPosition(0.25f).speed, 75);
  EXPECT_FLOAT_EQ(open.GetPosition(1).y, 100);
  EXPECT_FLOAT_EQ(open.GetPosition(7).y, 100);  // clamped
  EXPECT_FLOAT_EQ(open.GetPosition(-1).x, 0);
}

TEST(Path, SmoothPathsSubdivideByPrecision) {
  ExpectInternal(Make(1, false, 4, {{0, 0, 100}, {10, 0, 100}}), {{0, 0}, {10, 0}});
  CPath p = Make(1, false, 0, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}});
  // Without subdivision only the two ends remain, and the corner leaves no trace.
  ExpectInternal(p, {{0, 0}, {100, 100}});
  p.SetPrecision(1);
  // The one curve runs from (50, 0) to (100, 50) around (100, 0). Its middle is (50 + 200 + 100) /
  // 4 = 87.5 and (0 + 0 + 50) / 4 = 12.5.
  ExpectInternal(p, {{0, 0}, {87.5f, 12.5f}, {100, 100}});
  p.SetPrecision(4);
  // Depth 4 allows 15 points plus the two ends, but parts near their control point stop early, so
  // only a lower bound is checked.
  EXPECT_GT(p.GetInternalCount(), 10);
  // A closed smooth path of precision 0 has nothing to close with.
  CPath none = Make(1, true, 0, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}});
  EXPECT_EQ(none.GetInternalCount(), 0);
  EXPECT_EQ(none.GetLength(), 0);
  EXPECT_FLOAT_EQ(none.GetPosition(0.5f).speed, 100);
}

TEST(Path, SettersAndPointEdits) {
  CPath p;
  EXPECT_TRUE(p.IsClosed());
  EXPECT_EQ(p.GetPrecision(), 4);
  EXPECT_FLOAT_EQ(p.GetPosition(0.3f).speed, 100);
  p.SetPrecision(12);
  EXPECT_EQ(p.GetPrecision(), 8);
  p.SetKind(5);
  EXPECT_EQ(p.GetKind(), 0);
  // Negative kinds fall back to 0 as well.
  p.SetKind(-1);
  EXPECT_EQ(p.GetKind(), 0);
  for (int i = 0; i < 5; ++i) p.AddPoint(float(i), 0, 100);
  p.Reverse();
  EXPECT_FLOAT_EQ(p.GetPoint(0).x, 4);
  EXPECT_FLOAT_EQ(p.GetPoint(2).x, 2);
  p.InsertPoint(9, 1, 1, 1);  // out of range: ignored
  p.DeletePoint(-1);
  EXPECT_EQ(p.GetPointCount(), 5);
  EXPECT_FLOAT_EQ(p.GetPoint(99).speed, 1);
  // Appending a path to itself must double it, reading the points before they are extended.
  p.Append(&p);
  EXPECT_EQ(p.GetPointCount(), 10);
}

TEST(Path, TableSlotsNamesAndAssignment) {
  Path_ResetTable();
  std::vector<PathLoadEntry> entries(3);
  entries[0] = {true, "walk", 0, false, 4, {{0, 0, 100}, {50, 0, 100}}};
  entries[1] = {false, nullptr, 0, false, 0, {}};
  entries[2] = {true, nullptr, 1, true, 99, {}};
  ASSERT_TRUE(Path_Load(entries));
  EXPECT_EQ(Path_GetCount(), 3);
  EXPECT_EQ(Path_Count(), 2);
  EXPECT_EQ(Path_FindByName("walk"), 0);
  EXPECT_STREQ(Path_GetName(1), "<undefined>");
  EXPECT_STREQ(Path_GetName(2), "<undefined>");
  EXPECT_EQ(Path_Find(2)->GetPrecision(), 99);  // kept as read
  const int32_t added = Path_Add();
  // Slot 1 is empty, yet the new path goes to the end.
  EXPECT_EQ(added, 3);
  EXPECT_STREQ(Path_GetName(3), "__newpath3");
  EXPECT_TRUE(Path_Assign(3, 0));
  EXPECT_FLOAT_EQ(Path_Find(3)->GetLength(), 50);
  EXPECT_TRUE(Path_Assign(1, 0));  // an empty slot gets a path
  // The assignment filled slot 1 in place, so the table still had four slots.
  EXPECT_EQ(Path_Duplicate(1), 4);
  EXPECT_EQ(Path_Duplicate(9), -1);
  EXPECT_TRUE(Path_Delete(0));
  EXPECT_FALSE(Path_Exists(0));
  EXPECT_FALSE(Path_Delete(0));
  // The slot freed by the delete is not used again either.
  EXPECT_EQ(Path_Add(), 5);
  // The table is global, so it is emptied for whatever test runs next.
  Path_ResetTable();
  EXPECT_EQ(Path_GetCount(), 0);
}

}  // namespace
