#include "script/FunctionTable.h"

#include <gtest/gtest.h>

namespace FunctionTable_test {

namespace {
void Nop(RValue&, CInstance*, CInstance*, int, RValue*) {}
void Other(RValue&, CInstance*, CInstance*, int, RValue*) {}
}  // namespace

TEST(FunctionTable, IndicesStayValidAsTheTableGrows) {
  Function_FreeTable();
  static char names[1200][16];
  for (int i = 0; i < 1200; ++i) {
    std::snprintf(names[i], sizeof names[i], "fn_%d", i);
    Function_Add(names[i], Nop, i % 3 - 1);
  }
  ASSERT_EQ(Function_Count(), 1200);
  EXPECT_EQ(Function_FindBuiltin("fn_0"), 0);
  EXPECT_EQ(Function_FindBuiltin("fn_1199"), 1199);
  EXPECT_EQ(Function_FindBuiltin("fn_1200"), -1);
  EXPECT_EQ(Function_FindBuiltin(""), -1);
  EXPECT_EQ(Function_FindBuiltin(nullptr), -1);

  // A second registration under one name adds an entry; lookups and replacement find the first.
  Function_Add("fn_5", Other, 2);
  EXPECT_EQ(Function_FindBuiltin("fn_5"), 5);
  Function_Replace("fn_5", Other);
  const char* name = nullptr;
  TRoutine fn = nullptr;
  int32_t argc = 0;
  Function_GetInfo(5, &name, &fn, &argc);
  EXPECT_STREQ(name, "fn_5");
  EXPECT_EQ(fn, &Other);
  EXPECT_EQ(argc, 5 % 3 - 1);
  Function_GetInfo(99999, &name, &fn, &argc);  // out of range: outputs untouched
  EXPECT_STREQ(name, "fn_5");
  EXPECT_EQ(Function_Entry(-1), nullptr);
  // A name met before its built-in is registered keeps its index once the built-in comes
  const int32_t missing = Function_AddMissing("fn_late");
  EXPECT_EQ(Function_FindBuiltin("fn_late"), missing);
  Function_Add("fn_late", Other, 1);
  EXPECT_EQ(Function_FindBuiltin("fn_late"), missing);
  EXPECT_FALSE(Function_IsMissing(missing));
  // Prefixes and case are other names
  for (const char* other : {"fn_", "fn_11999", "FN_1", "fn_1 "}) EXPECT_EQ(Function_FindBuiltin(other), -1) << other;
  EXPECT_EQ(Function_FindBuiltin("fn_12"), 12);
  Function_FreeTable();
  EXPECT_EQ(Function_Count(), 0);
  EXPECT_EQ(Function_FindBuiltin("fn_0"), -1);
}

}  // namespace FunctionTable_test
