#pragma once
// The tests a process runs after those of its filter: an entry whose group of suites needs an
// order (cmake/kf_test_entries.cmake) names the later ones with --kf_then=<filter>, each run in
// the same process after the one before (testing/test_main.cpp). A fixture that keeps something
// for the suites still to come of its process asks here about those of later filters.
#include <string>

namespace kf_testing {

// Whether a filter still to come names the suite (its patterns are "Suite.*" or "Suite.Test").
bool ComesLater(const std::string& suite);
// Whether a filter is still to come after the one running.
bool MoreToCome();

// For the SetUp of a suite that is one run taken in steps (each test going on from where the one
// written before it left the game): unless that test has passed in this process, the running
// test fails at once, with one line naming it.
void RequireTheStepBefore();

}  // namespace kf_testing
