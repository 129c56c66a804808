/*
 * Calls the struct and clone built-ins by their script names and compares the results, and the
 * last reported error, with fixed expectations. Values made for a test are kept in m_held until
 * TearDown destroys them, while g_seen gathers what the struct_foreach callback receives. The
 * steps within a test build on one another, so the expected counts depend on the sets and removes
 * before them.
 */
#include <gtest/gtest.h>

#include "library/LibraryTestSupport.h"
#include "library/values/StructBuiltins.h"
#include "runtime/values/Conversions.h"
#include "runtime/objects/ZQObject.h"
#include "script/ScriptCall.h"

using namespace valuetest;

namespace {

std::vector<std::string> g_seen;
// Counts a visit only when it comes with two arguments and a string first, so a wrong callback
// signature shows up as missing entries in g_seen.
RValue* Record(CInstance*, CInstance*, RValue* r, int argc, RValue** a) {
  if (argc == 2 && RValue_GetKind(a[0]) == VALUE_STRING) g_seen.push_back(a[0]->m_pString->Text());
  return r;
}

class StructBuiltins : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    static const bool registered = [] {
      return true;
    }();
    (void)registered;
    BuiltinTest::SetUp();
    // g_seen is a global that outlives the fixture, so names from an earlier test would spoil the
    // count.
    g_seen.clear();
  }
  void TearDown() override {
    for (RValue& v : m_held) RValue_Destroy(&v);
    m_held.clear();
    BuiltinTest::TearDown();
  }
  RValue NewStruct() {
    m_held.emplace_back();
    RValue_SetUndefined(&m_held.back());
    RValue_CreateStruct(&m_held.back());
    return m_held.back();
  }
  RValue Hold(const RValue& v) {
    m_held.emplace_back();
    RValue_CopyConstruct(&m_held.back(), &v);
    return v;
  }
  // A deque keeps references to its elements valid when more are added at the end, which a vector
  // would not.
  std::deque<RValue> m_held;
};

TEST_F(StructBuiltins, SetGetNamesAndRemove) {
  RValue s = NewStruct();
  Call("struct_set", {s, Text("a"), Real(1)});
  Call("variable_struct_set", {s, Text("b"), Real(2)});
  Call("struct_set", {s, Text("c"), Real(3)});
  EXPECT_EQ(Num("struct_get", {s, Text("b")}), 2);
  EXPECT_EQ(RValue_GetKind(&Call("struct_get", {s, Text("zz_missing")})), VALUE_UNDEFINED);
  EXPECT_EQ(Num("struct_names_count", {s}), 3);
  EXPECT_EQ(Num("struct_exists", {s, Text("c")}), 1);
  EXPECT_EQ(Texts(Call("struct_get_names", {s})).size(), 3u);
  double hash = Num("variable_get_hash", {Text("b")});
  EXPECT_EQ(Num("struct_get_from_hash", {s, Real(hash)}), 2);
  EXPECT_EQ(Num("variable_get_hash", {Text("@@Dispose@@")}), -1);
  // The post form answers the old value, 1, and leaves 9 in place; the pre form below answers the
  // value it has just stored, 8.
  EXPECT_EQ(Num("variable_struct_set_post", {s, Text("a"), Real(9)}), 1);
  EXPECT_EQ(Num("variable_struct_set_pre", {s, Text("a"), Real(8)}), 8);
  Call("struct_remove", {s, Text("a")});
  EXPECT_EQ(Num("struct_names_count", {s}), 2);
  EXPECT_EQ(Num("struct_exists", {s, Text("a")}), 0);
  Call("struct_set", {s, Text(""), Real(5)});
  EXPECT_EQ(m_errors.Last(), "variable_struct_set: illegal to use empty names");
  // The empty name is reported as an error, yet the value is still stored and readable.
  EXPECT_EQ(Num("struct_get", {s, Text("")}), 5);
  Call("struct_set", {s, Text("@@x"), Real(5)});
  EXPECT_EQ(m_errors.Last(), "illegal to use internal names (names that start with @@)");
  EXPECT_EQ(Num("struct_names_count", {Real(123456)}), -1);
  MakeMethodValue(&m_held.emplace_back(), Record, nullptr);
  Call("struct_foreach", {s, m_held.back()});
  // The four visits are b, c, the empty name and @@x: a was removed, and both names that raised
  // errors were stored.
  EXPECT_EQ(g_seen.size(), 4u);
  Call("struct_foreach", {Real(1), m_held.back()});
  EXPECT_EQ(m_errors.Last(), "struct_foreach :: argument 0 should be of type struct");
}

TEST_F(StructBuiltins, ClonesCloseCyclesAndRespectDepth) {
  RefArray* a = RefArray_Create();
  RValue av = Hold(Array(a));
  ArrayPush(a, Real(1));
  ArrayPush(a, av);  // the array holds itself
  const RValue& c = Call("variable_clone", {av});
  ASSERT_EQ(RValue_GetKind(&c), VALUE_ARRAY);
  EXPECT_NE(c.m_pArray, a);
  ASSERT_EQ(c.m_pArray->Length(), 2);
  // The copy's second element must point to the copy, not to the source array, or the clone would
  // still be tied to the original.
  EXPECT_EQ(c.m_pArray->At(1)->m_pArray, c.m_pArray);

  RValue s = NewStruct();
  RValue inner = NewStruct();
  Call("struct_set", {s, Text("inner"), inner});
  Call("struct_set", {s, Text("self"), s});
  // Depth 0 copies nothing and hands back the same object; depth 1 copies the outer struct but
  // shares inner.
  EXPECT_EQ(Call("variable_clone", {s, Real(0)}).m_pObj, s.m_pObj);
  const RValue& shallow = Call("variable_clone", {s, Real(1)});
  ASSERT_EQ(RValue_GetKind(&shallow), VALUE_OBJECT);
  EXPECT_NE(shallow.m_pObj, s.m_pObj);
  const RValue& sharedInner = Call("struct_get", {shallow, Text("inner")});
  EXPECT_EQ(sharedInner.m_pObj, inner.m_pObj);
  const RValue& deep = Call("variable_clone", {s});
  EXPECT_NE(Call("struct_get", {deep, Text("inner")}).m_pObj, inner.m_pObj);
  EXPECT_EQ(Call("struct_get", {deep, Text("self")}).m_pObj, deep.m_pObj);
}

}  // namespace
