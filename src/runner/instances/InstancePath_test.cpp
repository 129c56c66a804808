// Instances following paths: starting, the end actions and placement.
#include <gtest/gtest.h>

#include <cmath>

#include "animation/Path.h"
#include "runner/collision/CollisionWorldTestSupport.h"

namespace {

struct Following : ::testing::Test, coltest::World {
  Following() {
    Obj(0, "walker", -1);
    Load();
    Path_ResetTable();
    std::vector<PathLoadEntry> e(2);
    e[0] = {true, "line", 0, false, 4, {{0, 0, 100}, {100, 0, 100}}};
    e[1] = {true, "dot", 0, false, 4, {{5, 5, 100}}};
    Path_Load(e);
  }
  ~Following() { Path_ResetTable(); }
  // Steps until the path reports an end (at most `limit` steps); the number of ends seen.
  static int Run(CInstance* i, int steps) {
    int ends = 0;
    for (int k = 0; k < steps; ++k) ends += i->AdvancePath() ? 1 : 0;
    return ends;
  }
};

TEST_F(Following, StopEndsOnTheLastPointOnce) {
  CInstance* i = Make(0, 300, 300);
  i->StartPath(0, 30, 1, 0, false, 0);
  EXPECT_EQ(i->m_x, 0);  // absolute: moved to the first point
  EXPECT_EQ(Run(i, 3), 0);
  EXPECT_NEAR(i->m_x, 90, 1e-3);
  EXPECT_EQ(Run(i, 5), 1);
  EXPECT_EQ(i->m_x, 100);
  EXPECT_EQ(i->GetPathIndex(), -1);
  EXPECT_EQ(i->m_speed, 0);
  EXPECT_EQ(i->m_hspeed, 0);
  EXPECT_EQ(i->m_direction, 0);  // the direction of the last step
}

TEST_F(Following, EndActionsAtTheEnds) {
  CInstance* restart = Make(0, 0, 0);
  restart->StartPath(0, 50, 1, 0, true, 1);
  EXPECT_EQ(Run(restart, 2), 1);
  EXPECT_EQ(restart->m_pPathTimeline->pathPosition, 0);  // jumped back from 1
  EXPECT_EQ(restart->m_x, 0);

  CInstance* cont = Make(0, 10, 10);
  cont->StartPath(0, 50, 2, 0, true, 2);  // each lap moves the origin 200 pixels
  EXPECT_EQ(Run(cont, 4), 1);
  EXPECT_FLOAT_EQ(cont->m_pPathTimeline->pathOriginX, 210);
  EXPECT_FLOAT_EQ(cont->m_x, 210);
  EXPECT_EQ(Run(cont, 4), 1);
  EXPECT_FLOAT_EQ(cont->m_x, 410);

  CInstance* rev = Make(0, 0, 0);
  rev->StartPath(0, 50, 1, 0, true, 3);
  EXPECT_EQ(Run(rev, 2), 1);
  EXPECT_EQ(rev->m_pPathTimeline->pathPosition, 1);  // stays on the end, runs back
  EXPECT_EQ(rev->m_pPathTimeline->pathSpeed, -50);
  Run(rev, 1);
  EXPECT_FLOAT_EQ(rev->m_x, 50);
}

TEST_F(Following, StartRules) {
  CInstance* i = Make(0, 40, 40);
  i->StartPath(1, 10, 1, 0, false, 0);  // length 0
  EXPECT_EQ(i->GetPathIndex(), -1);
  i->StartPath(7, 10, 1, 0, false, 0);  // no such path
  EXPECT_EQ(i->GetPathIndex(), -1);
  i->StartPath(0, 10, -1, 0, false, 0);  // negative scale
  EXPECT_EQ(i->GetPathIndex(), -1);
  // Backwards and relative: the first point maps to the instance, the walk starts at 1.
  i->StartPath(0, -10, 1, 0, true, 0);
  EXPECT_EQ(i->m_pPathTimeline->pathPosition, 1);
  Run(i, 1);
  EXPECT_FLOAT_EQ(i->m_x, 130);
  // Orientation 90 turns the path upwards.
  CInstance* up = Make(0, 0, 0);
  up->StartPath(0, 10, 1, 90, true, 0);
  Run(up, 1);
  EXPECT_NEAR(up->m_x, 0, 1e-4);
  EXPECT_NEAR(up->m_y, -10, 1e-4);
}

TEST_F(Following, AScaleOfZeroDoesNotMove) {
  CInstance* i = Make(0, 20, 20);
  i->StartPath(0, 10, 0, 0, true, 0);
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(i->AdvancePath());
  EXPECT_FALSE(std::isnan(i->m_x));
  EXPECT_FALSE(std::isnan(i->m_y));
  EXPECT_EQ(i->m_x, 20);
}

}  // namespace
