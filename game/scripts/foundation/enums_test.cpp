// The enum values the compiled code inlines, under the script comparison: the idle state is told
// apart from the state names it shares a variable with, and the death type is a plain number.
#include <gtest/gtest.h>

#include <string>

#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"
#include "runtime/values/RValue.h"
#include "script/LanguageRuntime.h"
#include "testing/ScriptTestSupport.h"

namespace enums_test {

kfl::Value Text(const char* t) {
  kfl::Value v;
  RValue_ConstructString(v.raw(), t);
  return v;
}

class Enums : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLanguageFunctions();
    h.SetErrorsThrow(true);
  }
  CScriptHarness h;
};

TEST_F(Enums, IdleIsNeitherNameAndEqualsOnlyItself) {
  const kfl::Value idle(kfl::enums::eState::idle);
  for (const char* name : {"bonked", "eat", "idle", "", "0"}) {
    SCOPED_TRACE(name);
    const bool numeric_text = std::string(name) == "0";
    EXPECT_EQ(kfl::eq(idle, Text(name)), numeric_text) << "only a text that reads as its number";
    EXPECT_EQ(kfl::ne(Text(name), idle), !numeric_text);
  }
  EXPECT_TRUE(kfl::eq(idle, kfl::Value(kfl::enums::eState::idle)));
  EXPECT_EQ(kfl::real(kfl::Value(kfl::enums::eDeathType::chunks)), 0);
}

}  // namespace enums_test
