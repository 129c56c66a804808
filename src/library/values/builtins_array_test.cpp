#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/values/ArrayOps.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/Compare.h"
#include "runtime/values/Conversions.h"
#include "script/ScriptCall.h"

using namespace valuetest;

namespace {

std::vector<double> g_calls;  // first argument of each callback call

RValue* AddFn(CInstance*, CInstance*, RValue* r, int argc, RValue** a) {
  g_calls.push_back(argc > 1 ? RValueToReal(a[1]) : 0);
  RValue_SetReal(r, RValueToReal(a[0]) + RValueToReal(a[1]));
  return r;
}
RValue* IsEven(CInstance*, CInstance*, RValue* r, int, RValue** a) {
  g_calls.push_back(RValueToReal(a[0]));
  RValue_SetReal(r, static_cast<int>(RValueToReal(a[0])) % 2 == 0 ? 1 : 0);
  return r;
}
RValue* Twice(CInstance*, CInstance*, RValue* r, int, RValue** a) {
  g_calls.push_back(RValueToReal(a[0]));
  RValue_SetReal(r, RValueToReal(a[0]) * 2);
  return r;
}
RValue* Descending(CInstance*, CInstance*, RValue* r, int, RValue** a) {
  RValue_SetReal(r, RValueToReal(a[1]) - RValueToReal(a[0]));
  return r;
}
RValue* Half(CInstance*, CInstance*, RValue* r, int, RValue**) {
  RValue_SetReal(r, 0.5);
  return r;
}
uint32_t g_seed = 1;
RValue* RandomOrder(CInstance*, CInstance*, RValue* r, int, RValue**) {
  g_seed = g_seed * 1103515245u + 12345u;
  RValue_SetReal(r, static_cast<double>(static_cast<int>((g_seed >> 16) % 3) - 1));
  return r;
}
int g_throwAfter = 0;
RValue* ThrowingOrder(CInstance*, CInstance*, RValue* r, int, RValue** a) {
  if (--g_throwAfter <= 0) throw std::runtime_error("comparator failed");
  RValue_SetReal(r, RValueToReal(a[0]) - RValueToReal(a[1]));
  return r;
}

class ArrayBuiltins : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    static const bool registered = [] {
      return true;
    }();
    (void)registered;
    BuiltinTest::SetUp();
    g_calls.clear();
  }
  void TearDown() override {
    for (RValue& v : m_held) RValue_Destroy(&v);
    m_held.clear();
    BuiltinTest::TearDown();
  }
  // A new array of numbers, kept alive for the test.
  RValue A(std::initializer_list<double> values) {
    RefArray* a = RefArray_Create();
    for (double d : values) ArrayPush(a, Real(d));
    RValue v = Array(a);
    m_held.emplace_back();
    RValue_CopyConstruct(&m_held.back(), &v);
    return v;
  }
  RValue Fn(ScriptFunction f) {
    m_held.emplace_back();
    RValue_SetUndefined(&m_held.back());
    MakeMethodValue(&m_held.back(), f, nullptr);
    return m_held.back();
  }
  static std::vector<double> Nums(const RValue& v) {
    std::vector<double> out;
    if (RValue_GetKind(&v) != VALUE_ARRAY || !v.m_pArray) return {-999};
    for (int32_t i = 0; i < v.m_pArray->Length(); ++i) {
      const RValue* e = v.m_pArray->At(i);
      out.push_back(RValue_GetKind(e) == VALUE_ARRAY ? -1000 : RValueToReal(e));
    }
    return out;
  }
  std::deque<RValue> m_held;
};

using V = std::vector<double>;

TEST_F(ArrayBuiltins, GetAndSetWithTheirMessages) {
  RValue a = A({1, 2});
  Call("array_set", {a, Real(5), Real(9)});
  EXPECT_EQ(Nums(a), (V{1, 2, 0, 0, 0, 9}));
  RValue b = A({1, 2});
  Call("array_set", {b, Real(-1), Real(9)});
  EXPECT_EQ(m_errors.Last(), "array_set :: variable Index [-1] out of range [2]");
  EXPECT_EQ(Nums(b), (V{1, 2}));
  EXPECT_EQ(Num("array_get", {b, Real(1)}), 2);
  EXPECT_EQ(Num("array_get", {b, Real(2)}), 0);
  EXPECT_EQ(m_errors.Last(), "array_get :: Index [2] out of range [2]");
  Call("array_get", {Real(5), Real(0)});
  EXPECT_EQ(m_errors.Last(), "array_get :: argument 0 is not an array 0(00000000)");
  Call("array_set_post", {b, Real(2), Real(7)});
  EXPECT_EQ(m_errors.Last(), "array_set_post :: variable Index [2] out of range [2]");
  EXPECT_EQ(b.m_pArray->Length(), 2);
  EXPECT_EQ(Num("array_set_pre", {b, Real(0), Real(7)}), 7);
  RValue c = A({3});
  EXPECT_EQ(Num("array_set_post", {c, Real(0), Real(7)}), 3);
  EXPECT_EQ(Nums(c), (V{7}));
  // Through a pointer to the variable: every holder sees the change.
  RValue variable = c;
  Call("array_set", {Ptr(&variable), Real(0), Real(11)});
  EXPECT_EQ(Nums(c), (V{11}));
}

TEST_F(ArrayBuiltins, TwoDimensionalAccess) {
  RValue a = A({});
  Call("array_set_2D", {a, Real(3), Real(1), Real(8)});
  ASSERT_EQ(a.m_pArray->Length(), 4);
  EXPECT_EQ(Nums(*a.m_pArray->At(3)), (V{0, 8}));
  RValue b = A({5});
  Call("array_set_2D", {b, Real(0), Real(0), Real(4)});
  EXPECT_EQ(Nums(*b.m_pArray->At(0)), (V{4}));
  RValue rows = A({0});
  RValue row = A({1, 2});
  Call("array_set", {rows, Real(0), row});
  Call("array_get_2D", {rows, Real(0), Real(5)});
  EXPECT_EQ(m_errors.Last(), "array_get_2d :: variable Index [5] out of range [2]");
  EXPECT_EQ(Num("array_get_2D", {rows, Real(0), Real(1)}), 2);
  Call("array_set_2D", {rows, Real(-1), Real(0), Real(1)});
  EXPECT_EQ(m_errors.Last(), "array_set_2D :: first referenced entry is not an array");
  Call("array_set_2D", {Real(1), Real(0), Real(0), Real(1)});
  EXPECT_EQ(m_errors.Last(), "array_set_2d :: argument 0 is not an array");
  EXPECT_EQ(Num("array_set_2D_post", {rows, Real(0), Real(0), Real(6)}), 1);
  EXPECT_EQ(Num("array_set_2D_pre", {rows, Real(0), Real(0), Real(3)}), 3);
  EXPECT_EQ(Num("array_length_2d", {rows, Real(0)}), 2);
  EXPECT_EQ(Num("array_length_2d", {rows, Real(7)}), 0);
  EXPECT_EQ(Num("array_height_2d", {rows}), 1);
}

TEST_F(ArrayBuiltins, DirectAccessForCompiledCode) {
  RValue a = A({4});
  RValueHolder out;
  Array_GetDirect(out.Get(), &a, 0, false);
  EXPECT_EQ(RValueToReal(out.Get()), 4);
  RValue n = Real(1);
  Array_GetDirect(out.Get(), &n, 0, false);
  EXPECT_EQ(RValue_GetKind(out.Get()), VALUE_UNDEFINED);
  EXPECT_TRUE(m_errors.Messages().empty());
  RValue v = Real(2);
  Array_SetDirect(&a, 2, &v);
  EXPECT_EQ(Nums(a), (V{4, 0, 2}));
  Array_SetDirect(&a, -3, &v);
  EXPECT_EQ(m_errors.Last(), "array_set :: variable Index [-3] out of range [3]");
  a.m_pArray->m_flags |= RefArray::kFlagImmutable;
  Array_SetDirect(&a, 0, &v);
  EXPECT_EQ(m_errors.Last(), "Unable to write to immutable array");
  EXPECT_EQ(Nums(a), (V{4, 0, 2}));
}

struct RangeCase {
  std::vector<RValue> range;
  V expected;
};

TEST_F(ArrayBuiltins, RangesWithNegativeOffsetsAndLengths) {
  std::vector<RangeCase> cases = {
      {{Real(-2)}, {4, 5}},         {{Real(1), Real(-1)}, {2}},   {{Real(4), Real(-10)}, {5, 4, 3, 2, 1}},
      {{Real(9), Real(2)}, {}},     {{Real(5), Real(-2)}, {5}},   {{Real(2.9)}, {3, 4, 5}},
  };
  for (auto& c : cases) {
    std::vector<RValue> args = {A({1, 2, 3, 4, 5}), Fn(Twice)};
    args.insert(args.end(), c.range.begin(), c.range.end());
    g_calls.clear();
    CallV("array_foreach", args);
    EXPECT_EQ(g_calls, c.expected);
  }
  RValue a = A({1, 2, 3, 4, 5});
  Call("array_delete", {a, Real(3), Real(-2)});
  EXPECT_EQ(Nums(a), (V{1, 2, 5}));
  RValue b = A({1, 2, 3});
  Call("array_delete", {b, Real(1), Real(99)});
  EXPECT_EQ(Nums(b), (V{1}));
}

TEST_F(ArrayBuiltins, InsertPushPopAndCopy) {
  RValue a = A({1, 2});
  Call("array_insert", {a, Real(5), Real(9)});
  EXPECT_EQ(Nums(a), (V{1, 2, 0, 0, 0, 9}));
  RValue b = A({1, 2, 3});
  Call("array_insert", {b, Real(-1), Real(7), Real(8)});
  EXPECT_EQ(Nums(b), (V{1, 2, 7, 8, 3}));
  RValue c = A({1});
  Call("array_insert", {c, Real(-9), Real(6)});
  EXPECT_EQ(Nums(c), (V{6, 1}));
  Call("array_push", {c, Real(3), Real(4)});
  EXPECT_EQ(Nums(c), (V{6, 1, 3, 4}));
  EXPECT_EQ(Num("array_pop", {c}), 4);
  EXPECT_EQ(Num("array_shift", {c}), 6);
  EXPECT_EQ(Nums(c), (V{1, 3}));
  RValue empty = A({});
  EXPECT_EQ(RValue_GetKind(&Call("array_pop", {empty})), VALUE_UNDEFINED);
  EXPECT_EQ(RValue_GetKind(&Call("array_first", {empty})), VALUE_UNDEFINED);
  RValue d = A({});
  RValue s = A({1, 2, 3, 4});
  Call("array_copy", {d, Real(0), s, Real(3), Real(-3)});
  EXPECT_EQ(Nums(d), (V{4, 3, 2}));
  RValue e = A({0, 0, 0});
  Call("array_copy", {e, Real(-1), s, Real(0), Real(2)});
  EXPECT_EQ(Nums(e), (V{0, 0, 1, 2}));
  Call("array_resize", {e, Real(1)});
  EXPECT_EQ(Nums(e), (V{0}));
  RValue frozen = A({1});
  frozen.m_pArray->m_flags |= RefArray::kFlagImmutable;
  Call("array_push", {frozen, Real(2)});
  EXPECT_EQ(Nums(frozen), (V{1}));
  EXPECT_FALSE(m_errors.Messages().empty());
}

// A copy within one array reads the old values, short (no allocation) or long.
TEST_F(ArrayBuiltins, CopyWithinOneArrayReadsTheOldValuesAtAnyLength) {
  for (int n : {3, 16, 17, 40}) {
    RValue a = A({});
    V want{0};
    for (int i = 0; i < n; ++i) {
      Call("array_push", {a, Real(i)});
      want.push_back(i);
    }
    Call("array_copy", {a, Real(1), a, Real(0), Real(n)});
    EXPECT_EQ(Nums(a), want) << n;
  }
}

TEST_F(ArrayBuiltins, HigherOrderCalls) {
  EXPECT_EQ(Num("array_reduce", {A({1, 2, 3}), Fn(AddFn)}), 6);
  EXPECT_EQ(g_calls.size(), 2u);
  g_calls.clear();
  EXPECT_EQ(Num("array_reduce", {A({}), Fn(AddFn), Real(10)}), 10);
  EXPECT_TRUE(g_calls.empty());
  Call("array_reduce", {A({}), Fn(AddFn)});
  EXPECT_EQ(m_errors.Last(), "array_reduce :: called with both empty array and no initial value");
  RValue a = A({1, 2, 3, 4});
  EXPECT_EQ(Num("array_filter_ext", {a, Fn(IsEven)}), 2);
  EXPECT_EQ(Nums(a), (V{2, 4, 3, 4}));
  EXPECT_EQ(Nums(Call("array_filter", {A({1, 2, 3, 4}), Fn(IsEven)})), (V{2, 4}));
  EXPECT_EQ(Nums(Call("array_map", {A({1, 2}), Fn(Twice)})), (V{2, 4}));
  RValue m = A({1, 2});
  EXPECT_EQ(Num("array_map_ext", {m, Fn(Twice)}), 2);
  EXPECT_EQ(Nums(m), (V{2, 4}));
  g_calls.clear();
  EXPECT_EQ(Num("array_any", {A({1, 2, 3}), Fn(IsEven)}), 1);
  EXPECT_EQ(g_calls, (V{1, 2}));
  EXPECT_EQ(Num("array_all", {A({2, 3, 4}), Fn(IsEven)}), 0);
  EXPECT_EQ(Num("array_find_index", {A({1, 3, 4}), Fn(IsEven)}), 2);
  EXPECT_EQ(Nums(Call("array_copy_while", {A({2, 4, 5, 6}), Fn(IsEven)})), (V{2, 4}));
  g_calls.clear();
  Call("array_create_ext", {Real(3), Fn(Twice)});
  EXPECT_EQ(g_calls, (V{2, 1, 0}));
}

TEST_F(ArrayBuiltins, SearchSetsAndEquality) {
  EXPECT_EQ(Num("array_contains_ext", {A({5}), A({})}), 1);
  EXPECT_EQ(Num("array_contains_ext", {A({1, 1}), A({1}), Bool(1)}), 0);
  EXPECT_EQ(Num("array_contains_ext", {A({1, 2}), A({2, 1}), Bool(1)}), 1);
  EXPECT_EQ(Num("array_get_index", {A({1, 2, 3}), Real(3)}), 2);
  EXPECT_EQ(Num("array_contains", {A({1, 2, 3}), Real(1), Real(1)}), 0);
  EXPECT_EQ(Nums(Call("array_union", {A({1, 2}), A({2, 3, 1})})), (V{1, 2, 3}));
  EXPECT_EQ(Nums(Call("array_intersection", {A({3, 1, 3, 2}), A({1, 3}), A({3, 1, 5})})), (V{3, 1}));
  EXPECT_EQ(Nums(Call("array_unique", {A({2, 1, 2, 1.000001})})), (V{2, 1}));
  RValue u = A({1, 1, 2});
  EXPECT_EQ(Num("array_unique_ext", {u}), 2);
  EXPECT_EQ(Nums(u), (V{1, 2, 2}));
  EXPECT_EQ(Nums(Call("array_concat", {A({1}), A({2, 3})})), (V{1, 2, 3}));
  Call("array_concat", {A({1})});
  EXPECT_EQ(m_errors.Last(), "array_concat :: needs at least 2 arguments to operate on");
  RValue nested1 = A({1, 0});
  RValue nested2 = A({1, 0});
  Call("array_set", {nested1, Real(1), A({2, 3})});
  Call("array_set", {nested2, Real(1), A({2, 3})});
  EXPECT_EQ(Num("array_equals", {nested1, nested2}), 1);
  EXPECT_EQ(Num("array_equals", {A({1}), A({1, 2})}), 0);
  EXPECT_EQ(Num("array_equals", {A({0.1 + 0.2}), A({0.3})}), 1);
  RValue r = A({1, 2, 3, 4, 5});
  EXPECT_EQ(Num("array_reverse_ext", {r, Real(1), Real(3)}), 3);
  EXPECT_EQ(Nums(r), (V{1, 4, 3, 2, 5}));
  EXPECT_EQ(Nums(Call("array_reverse", {A({1, 2, 3})})), (V{3, 2, 1}));
}

// A pair of arrays met again while they are compared (arrays holding themselves) is equal unless
// the rest differs; arrays compare to 10,000 nested and a pair deeper is reported and unequal.
TEST_F(ArrayBuiltins, EqualityOfArraysHoldingThemselvesOrNestedPastTheLimit) {
  using libtest::HoldingItself, libtest::kNestingLimit, libtest::NestedArrays;
  RefArray* twoCycle = RefArray_Create();  // [[ itself ]]
  RefArray* inner = RefArray_Create();
  ArrayPush(twoCycle, Array(inner));
  ArrayPush(inner, Array(twoCycle));
  struct Case {
    const char* what;
    RefArray* a;
    RefArray* b;
    bool equal;
    bool tooDeep;
  } cases[] = {
      {"each holds itself", HoldingItself(), HoldingItself(), true, false},
      {"each holds itself after other numbers", HoldingItself({1}), HoldingItself({2}), false, false},
      {"itself one and two levels down", HoldingItself(), twoCycle, true, false},
      {"at the limit", NestedArrays(kNestingLimit), NestedArrays(kNestingLimit), true, false},
      {"at the limit, innermost differs", NestedArrays(kNestingLimit, 7), NestedArrays(kNestingLimit, 8), false, false},
      {"one past the limit", NestedArrays(kNestingLimit + 1), NestedArrays(kNestingLimit + 1), false, true},
      {"a million deep", NestedArrays(1000000), NestedArrays(1000000), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_errors.Clear();
    EXPECT_EQ(Num("array_equals", {Array(c.a), Array(c.b)}), c.equal ? 1 : 0);
    EXPECT_EQ(m_errors.Last(), c.tooDeep ? "array_equals :: nesting too deep" : "");
    EXPECT_EQ(m_errors.Messages().size(), c.tooDeep ? 1u : 0u);
  }
}

TEST_F(ArrayBuiltins, SortOrdersAndComparators) {
  RValue a = A({3, 1, 2});
  Call("array_sort", {a, Bool(1)});
  EXPECT_EQ(Nums(a), (V{1, 2, 3}));
  Call("array_sort", {a, Bool(0)});
  EXPECT_EQ(Nums(a), (V{3, 2, 1}));
  RValue b = A({1, 5, 2, 4});
  Call("array_sort", {b, Fn(Descending)});
  EXPECT_EQ(Nums(b), (V{5, 4, 2, 1}));
  RValue c = A({2, 1});
  Call("array_sort", {c, Fn(Half)});  // 0.5 counts as equal
  EXPECT_EQ(Nums(c), (V{2, 1}));
  // Random answers: still a permutation of the input.
  RValue d = A({5, 3, 8, 1, 9, 2, 7, 4, 6, 0, 11, 10});
  Call("array_sort", {d, Fn(RandomOrder)});
  V sorted = Nums(d);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (V{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // A throwing comparator leaves the array as it was.
  RValue e = A({3, 2, 1, 5, 4});
  g_throwAfter = 4;
  EXPECT_THROW(Call("array_sort", {e, Fn(ThrowingOrder)}), std::runtime_error);
  EXPECT_EQ(Nums(e), (V{3, 2, 1, 5, 4}));
}

TEST_F(ArrayBuiltins, ShuffleKeepsTheElements) {
  RValue a = A({1, 2, 3, 4, 5, 6});
  Call("array_shuffle_ext", {a, Real(1), Real(3)});
  V v = Nums(a);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[4], 5);
  std::sort(v.begin(), v.end());
  EXPECT_EQ(v, (V{1, 2, 3, 4, 5, 6}));
  const RValue& s = Call("array_shuffle", {a, Real(-1), Real(-2)});
  V sv = Nums(s);
  std::sort(sv.begin(), sv.end());
  EXPECT_EQ(sv, (V{5, 6}));
  EXPECT_EQ(Nums(Call("array_create", {Real(3)})), (V{0, 0, 0}));
  EXPECT_EQ(Nums(Call("array_create", {Real(-2)})), V{});
}

}  // namespace
