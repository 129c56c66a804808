// The sync test's difference report of two frame states of one room.
#include "rollback/RollbackDiff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rollback/RollbackFrameState.h"
#include "rollback/RollbackInput.h"
#include "rollback/RollbackSession.h"
#include "rollback/RollbackWorldTestSupport.h"

namespace RollbackDiff_test {

// Every test gets a default session state and input storage for one player, so what an earlier
// test left in these globals can't leak in. The input storage is freed again with the fixture.
class DiffWorld : public rollbacktest::World {
 public:
  DiffWorld() {
    Rollback_State() = RollbackSessionState{};
    RollbackInput_UseDefaultIfEmpty();
    RollbackInput_Allocate(1);
  }
  ~DiffWorld() { RollbackInput_Free(); }
  // The managed flag is set by hand after creation. The tests below count on such an instance
  // being part of the saved state.
  CInstance* Managed(float x) {
    CInstance* i = Make(0, x, 0);
    i->m_instFlags |= kInstManaged;
    return i;
  }
  // The ids written beside the state are dropped, since the report takes only the state bytes. A
  // failed save marks the test as failed but still returns, so the lines after it run.
  static std::vector<uint8_t> Save() {
    std::vector<uint8_t> state, ids;
    EXPECT_TRUE(RollbackState_Save(&state, &ids));
    return state;
  }
  // Works by capturing stdout, where the report is printed. The first argument is the live side,
  // so its values come first in each line.
  static std::string Diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    testing::internal::CaptureStdout();
    Rollback_DiffStates(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()));
    return testing::internal::GetCapturedStdout();
  }
};

const std::string kHead = "============= Diff =============\n";
const std::string kFoot = "=========== End Diff ===========\n";

// The report between its first line and its footer, without the byte position line.
std::string Body(const std::string& report) {
  // The search starts after the header, so the newline found is the one that ends the position
  // line, and the body begins one past it. For identical states nothing lies between that line and
  // the footer, and the result is empty.
  const size_t start = report.find('\n', kHead.size()) + 1;
  return report.substr(start, report.size() - start - kFoot.size());
}

}  // namespace RollbackDiff_test

using RollbackDiff_test::Body;
using RollbackDiff_test::DiffWorld;

TEST(RollbackDiff, IdenticalStatesPrintTheHeaderThePositionAndTheFooter) {
  DiffWorld w;
  w.Managed(10);
  const std::vector<uint8_t> s = DiffWorld::Save();
  // With no differing byte the position reported is the full size of the state.
  EXPECT_EQ(DiffWorld::Diff(s, s), RollbackDiff_test::kHead + "Diff at byte position " + std::to_string(s.size()) +
                                       "\n" + RollbackDiff_test::kFoot);
}

TEST(RollbackDiff, FieldsAndVariablesThatDifferAreNamedWithBothValues) {
  DiffWorld w;
  CInstance* i = w.Managed(10);
  w.Managed(20);
  ZQObjectBase* shared = w.Struct();
  RValue sharedValue;
  sharedValue.m_pObj = shared;
  sharedValue.m_flags = 0;
  sharedValue.m_kind = VALUE_OBJECT;
  // This name is added again further down with 4. The second call replaces the value, which is why
  // the report shows one change from 3 to 4.
  shared->AddReal("hp", 3, 0);
  i->AddValue("first", &sharedValue, 0);
  i->AddValue("second", &sharedValue, 0);
  i->AddReal("speed", 1.0, 0);
  i->AddReal("fine", 0.1, 0);
  const std::vector<uint8_t> live = DiffWorld::Save();
  // Both 10 and 10.5 are exact in a float, so the printed text is certain.
  i->m_x += 0.5f;
  shared->AddReal("hp", 4, 0);
  i->AddReal("speed", 2.0, 0);
  i->AddReal("fine", 0.1 + 1e-12, 0);  // beyond a float's precision: the same
  const std::vector<uint8_t> replayed = DiffWorld::Save();
  const std::string report = DiffWorld::Diff(live, replayed);
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  ASSERT_EQ(report.rfind(RollbackDiff_test::kHead, 0), 0u) << report;
  // Each line once: the struct both variables hold is walked once.
  EXPECT_EQ(Body(report),
            "Instance 0 (obj_a) diff in i_x: 10.000000 10.500000\n"
            "Instance 0 (obj_a) diff in varMap.first.varMap.hp: 3.000000 4.000000\n"
            "Instance 0 (obj_a) diff in varMap.speed: 1.000000 2.000000\n")
      << report;
}

// One instance against two makes both the byte sizes and the instance counts differ, and each has
// its own line in the report.
TEST(RollbackDiff, DifferentSizesAndCountsAreReportedBeforeTheFields) {
  DiffWorld w;
  w.Managed(10);
  const std::vector<uint8_t> one = DiffWorld::Save();
  w.Managed(20);
  const std::vector<uint8_t> two = DiffWorld::Save();
  const std::string report = DiffWorld::Diff(one, two);
  EXPECT_NE(report.find("Diff at byte position 12\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Diff in state len: base: " + std::to_string(one.size()) + " rollback: " +
                        std::to_string(two.size()) + "\n"),
            std::string::npos);
  EXPECT_NE(report.find("Diff in number of instances: 1 != 2\n"), std::string::npos);
  // A blob cut short reads what it can and says so; the report goes on to its end.
  const std::vector<uint8_t> cut(two.begin(), two.begin() + 20);
  // Twenty bytes are too few to hold the instances, so reading the replayed side fails part way.
  const std::string shortReport = DiffWorld::Diff(two, cut);
  EXPECT_NE(shortReport.find("Couldn't deserialize rollback instances\n"), std::string::npos) << shortReport;
  // The report must still end with the footer, which shows that the failed read did not leave the
  // function early.
  EXPECT_EQ(shortReport.substr(shortReport.size() - RollbackDiff_test::kFoot.size()), RollbackDiff_test::kFoot);
}
