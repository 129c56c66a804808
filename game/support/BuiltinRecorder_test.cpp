// The built-in recorder on a built-in of the test's own: what each swap sees, what reaches the
// real routine, and what is in the table once the swaps end.
#include <gtest/gtest.h>

#include <vector>

#include "game/support/BuiltinRecorderTestSupport.h"

namespace BuiltinRecorder_test {

using builtin_recorder::BuiltinRecorder;
using kfl::Value;

// The fixture registers Echo under this name, and each test swaps the entry through recorders and
// calls whatever the table then holds. Echo logs the calls that get through to it, so a test can
// compare what a recorder saw with what went on. The table entry and the log outlive a single
// test: SetUp empties the log, and the end of each recorder puts the entry back.
constexpr const char* kName = "t_recorder_echo";

// The arguments' first of every call that reached the real routine; it answers argc.
std::vector<double>& Reached() {
  static std::vector<double> reached;
  return reached;
}
void Echo(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // -1 stands for a call without arguments, where there is no args[0] to read.
  Reached().push_back(argc > 0 ? kfl::real(kfl::Ref(&args[0])) : -1);
  RValue_SetReal(&result, argc);
}

class BuiltinRecorders : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the first test to run in the process adds the entry; later ones find it.
    if (Function_FindBuiltin(kName) < 0) Function_Add(kName, Echo, -1);
    Reached().clear();
  }
  static TRoutine InTable() { return Function_Entry(Function_FindBuiltin(kName))->function; }
  static double Call(std::vector<Value> args) {
    std::vector<RValue> raw;
    for (Value& v : args) raw.push_back(*v.raw());
    Value result;
    // The entry is looked up at each call, so the call enters through the newest swap still alive.
    InTable()(*result.raw(), nullptr, nullptr, static_cast<int>(raw.size()), raw.data());
    return kfl::real(result);
  }
  static std::vector<std::vector<double>> Seen(const BuiltinRecorder& r) {
    std::vector<std::vector<double>> out;
    for (const BuiltinRecorder::Arguments& call : r.Calls()) {
      out.emplace_back();
      for (const Value& v : call) out.back().push_back(kfl::real(v));
    }
    return out;
  }
};

TEST_F(BuiltinRecorders, SwapRecordsPassesOnAndRestores) {
  {
    BuiltinRecorder r(kName);
    EXPECT_NE(InTable(), &Echo);
    EXPECT_EQ(r.Real(), &Echo);
    EXPECT_EQ(Call({1.0, 2.0}), 2);
    EXPECT_EQ(Call({}), 0);
    EXPECT_EQ(Seen(r), (std::vector<std::vector<double>>{{1, 2}, {}}));
    r.Clear();
    EXPECT_TRUE(r.Calls().empty());
  }
  EXPECT_EQ(InTable(), &Echo);
  Call({3.0});
  // Clear emptied the recorder's calls, not this log: 1, then -1 for the empty call, then 3 made
  // after the swap ended.
  EXPECT_EQ(Reached(), (std::vector<double>{1, -1, 3}));
}

TEST_F(BuiltinRecorders, NestedSwapsOfOneNameEachRecordAndUnwind) {
  BuiltinRecorder outer(kName);
  const TRoutine outerRoutine = InTable();
  {
    BuiltinRecorder inner(kName);
    EXPECT_EQ(inner.Real(), outerRoutine);
    Call({1.0});
    EXPECT_EQ(Seen(inner), (std::vector<std::vector<double>>{{1}}));
  }
  EXPECT_EQ(InTable(), outerRoutine);
  Call({2.0});
  // The inner recorder's real routine is the outer's, so 1 passed through both, while 2 came after
  // the inner one ended.
  EXPECT_EQ(Seen(outer), (std::vector<std::vector<double>>{{1}, {2}}));
  EXPECT_EQ(Reached(), (std::vector<double>{1, 2}));
}

TEST_F(BuiltinRecorders, LookSeesFirstAndAnAnswerStandsIn) {
  std::vector<double> looked;
  BuiltinRecorder look(kName, [&](int, RValue* args) {
    looked.push_back(kfl::real(kfl::Ref(&args[0])));
    EXPECT_TRUE(Reached().empty());  // before the real routine
  });
  const auto seven = [](RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 7); };
  // Declared last, this swap is in front of look and is also destroyed first, which the restoring
  // order needs.
  BuiltinRecorder answer(kName, {}, seven);
  EXPECT_EQ(Call({5.0}), 7);
  EXPECT_TRUE(looked.empty());  // the answer did not pass the call on
  EXPECT_EQ(Seen(answer), (std::vector<std::vector<double>>{{5}}));
  EXPECT_TRUE(Reached().empty());
}

TEST_F(BuiltinRecorders, LookRunsBeforeTheRealRoutine) {
  std::vector<double> looked;
  {
    BuiltinRecorder look(kName, [&](int, RValue* args) {
      // Holds for the first call only, since Echo logs right after the look returns.
      EXPECT_TRUE(Reached().empty());
      looked.push_back(kfl::real(kfl::Ref(&args[0])));
    });
    EXPECT_EQ(Call({4.0, 0.0, 0.0}), 3);
  }
  EXPECT_EQ(looked, (std::vector<double>{4}));
  EXPECT_EQ(Reached(), (std::vector<double>{4}));
}

}  // namespace BuiltinRecorder_test
