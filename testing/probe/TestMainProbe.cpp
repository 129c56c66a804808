// A program over the shared test main for its own tests (testing/TestMain_test.cpp), which run
// it with filters: two suites, a disabled test beside a running one, a suite wholly disabled and
// a death test. No ctest entry runs it.
#include <gtest/gtest.h>

#include <cstdlib>

TEST(Probe, Runs) { SUCCEED(); }
TEST(Probe, DISABLED_Waits) { FAIL() << "a disabled test ran"; }
TEST(ProbeLater, Runs) { SUCCEED(); }
TEST(DISABLED_Resting, Sleeps) { FAIL() << "a disabled suite ran"; }
TEST(ProbeDeathTest, ExitsInAChild) { EXPECT_EXIT(std::exit(3), testing::ExitedWithCode(3), ""); }
