/*
 * Checks the type, method and weak reference built-ins by calling them under their script names
 * and comparing values, object identity and the last reported error. Two test functions are
 * registered once per process so that method and is_instanceof have known indices to work with.
 * Values live in m_held until TearDown, which also empties the method cache so that no cached
 * object passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "library/LibraryTestSupport.h"
#include "library/values/MethodValues.h"
#include "runtime/values/Conversions.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"
#include "script/ScriptCall.h"

using namespace valuetest;

namespace {

double g_sum = 0;
// Joins the arguments as decimal digits, so the result shows their order as well as their number:
// 2, 3 gives 23 and 3, 2 gives 32.
RValue* SumArgs(CInstance*, CInstance*, RValue* r, int argc, RValue** a) {
  g_sum = 0;
  for (int i = 0; i < argc; ++i) g_sum = g_sum * 10 + RValueToReal(a[i]);
  RValue_SetReal(r, g_sum);
  return r;
}
void NativeNop(RValue&, CInstance*, CInstance*, int, RValue*) {}

class TypeBuiltins : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    // The static initialiser runs once, on the first SetUp, so later tests do not add the names
    // again.
    static const bool registered = [] {
      Function_Add("types_test_native", NativeNop, 0);
      Function_Add("Vector2", NativeNop, 0);  // stands for a constructor
      return true;
    }();
    (void)registered;
    BuiltinTest::SetUp();
  }
  void TearDown() override {
    // Comes first, so the cached methods are no longer roots when the held values and the base
    // fixture are taken down.
    MethodCache_Forget();
    for (RValue& v : m_held) RValue_Destroy(&v);
    m_held.clear();
    BuiltinTest::TearDown();
  }
  RValue Hold(const RValue& v) {
    m_held.emplace_back();
    RValue_CopyConstruct(&m_held.back(), &v);
    return v;
  }
  RValue NewStruct() {
    m_held.emplace_back();
    RValue_SetUndefined(&m_held.back());
    RValue_CreateStruct(&m_held.back());
    return m_held.back();
  }
  // Tests also index this from the end, so the order in which values are held matters.
  std::deque<RValue> m_held;
};

struct KindCase {
  const char* name;
  RValue value;
  bool expected;
};

TEST_F(TypeBuiltins, KindTests) {
  RValue s = NewStruct();
  RValue weak = Hold(Call("weak_ref_create", {s}));
  const double nan = std::nan("");
  // The cases worth noting: an int32 is numeric but not real, a reference is numeric, numeric text
  // is not, and a weak reference counts as a struct.
  std::vector<KindCase> cases = {
      {"is_real", Int32(1), false},       {"is_numeric", Int32(1), true},     {"is_numeric", Bool(1), true},
      {"is_numeric", Ref(0x02000001, 3), true}, {"is_numeric", Text("12"), false}, {"is_handle", Ref(0x02000001, 3), true},
      {"is_struct", s, true},             {"is_struct", weak, true},          {"is_nan", Text("abc"), true},
      {"is_nan", Text("12"), false},      {"is_nan", Undefined(), true},      {"is_nan", Real(nan), true},
      {"is_nan", Real(1), false},         {"is_infinity", Real(-std::numeric_limits<double>::infinity()), true},
      {"is_bool", Bool(0), true},         {"is_int64", Int64(4), true},       {"is_string", Text("x"), true},
      {"is_undefined", Undefined(), true}, {"is_array", Real(0), false},
  };
  for (const auto& c : cases) EXPECT_EQ(Num(c.name, {c.value}) != 0, c.expected) << c.name;
}

TEST_F(TypeBuiltins, TypeofAndInstanceof) {
  EXPECT_EQ(Str("typeof", {Int64(3)}), "int64");
  EXPECT_EQ(Str("typeof", {Real(3)}), "number");
  RValue m = Hold(Call("method", {Undefined(), Real(Function_FindBuiltin("types_test_native"))}));
  EXPECT_EQ(Str("typeof", {m}), "method");
  Call("typeof", {Unset()});
  EXPECT_EQ(m_errors.Last(), "typeof : argument is unset");
  RValue s = NewStruct();
  ZQObjectBase* proto = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
  // Set with the prefix on purpose: instanceof must show the bare name, and is_instanceof must
  // match it with the built-in's bare "Vector2".
  ZQObjectBase::SetClassName(proto, "kfl_Script_Vector2");
  ZQObjectBase::SetPrototype(s.m_pObj, proto);
  EXPECT_EQ(Str("instanceof", {s}), "Vector2");
  EXPECT_EQ(RValue_GetKind(&Call("instanceof", {Real(1)})), VALUE_UNDEFINED);
  Call("instanceof", {s, s});
  EXPECT_EQ(m_errors.Last(), "too many arguments to instanceof");
  EXPECT_EQ(Str("instanceof", {m}), "function");
  RValue child = NewStruct();
  // child's direct prototype is s, which has no matching name of its own, so the match comes one
  // link further on.
  ZQObjectBase::SetPrototype(child.m_pObj, s.m_pObj);  // the chain passes through Vector2's prototype
  EXPECT_EQ(Num("is_instanceof", {child, Real(Function_FindBuiltin("Vector2"))}), 1);
  EXPECT_EQ(Num("is_instanceof", {child, Real(Function_FindBuiltin("types_test_native"))}), 0);
  EXPECT_EQ(Num("is_instanceof", {Real(1), Real(Function_FindBuiltin("Vector2"))}), 0);
}

TEST_F(TypeBuiltins, MethodsAndTheirCache) {
  int32_t native = Function_FindBuiltin("types_test_native");
  const RValue& a = Call("method", {Undefined(), Real(native)});
  const RValue& b = Call("method", {Undefined(), Real(native)});
  ASSERT_EQ(RValue_GetKind(&a), VALUE_OBJECT);
  // Identity, not just equal behaviour, is expected here: the second call must come from the
  // cache.
  EXPECT_EQ(a.m_pObj, b.m_pObj);
  // Two registered names share NativeNop, so the entry pointer cannot tell them apart; the
  // expected index relies on the stored callee.
  EXPECT_EQ(Num("method_get_index", {a}), native);
  EXPECT_EQ(RValue_GetKind(&Call("method_get_self", {a})), VALUE_UNDEFINED);
  RValue s = NewStruct();
  const RValue& c = Call("method", {s, Real(native)});
  const RValue& d = Call("method", {s, Real(native)});
  // Binding to a struct bypasses the cache, so even the same arguments give two objects.
  EXPECT_NE(c.m_pObj, d.m_pObj);
  const RValue& self = Call("method_get_self", {c});
  EXPECT_EQ(self.m_pObj, s.m_pObj);
  EXPECT_EQ(RValue_GetKind(&Call("method_get_index", {Real(3)})), VALUE_UNDEFINED);

  RValue sum;
  RValue_SetUndefined(&sum);
  MakeMethodValue(&sum, SumArgs, nullptr);
  Hold(sum);
  // Only the local value is released; the copy held in m_held is the one called below.
  RValue_Destroy(&sum);
  RefArray* arr = RefArray_Create();
  for (double v : {1.0, 2.0, 3.0}) ArrayPush(arr, Real(v));
  RValue av = Hold(Array(arr));
  // av was held last, so the method sits one place before it. Offset 1 skips the first item and
  // passes 2, 3.
  EXPECT_EQ(Num("method_call", {m_held[m_held.size() - 2], av, Real(1)}), 23);
  // Offset -1 starts at the last item and length -2 walks back over two, passing 3, 2.
  EXPECT_EQ(Num("method_call", {m_held[m_held.size() - 2], av, Real(-1), Real(-2)}), 32);
  Call("method_call", {m_held[m_held.size() - 2], Real(1)});
  EXPECT_EQ(m_errors.Last(), "method_call : argument 1 must be an array");
}

TEST_F(TypeBuiltins, WeakReferences) {
  RValue s = NewStruct();
  RValue w = Hold(Call("weak_ref_create", {s}));
  EXPECT_EQ(Num("weak_ref_alive", {w}), 1);
  Call("weak_ref_create", {Real(1)});
  EXPECT_EQ(m_errors.Last(), "invalid argument passed to weak_ref_create");
  RefArray* arr = RefArray_Create();
  ArrayPush(arr, w);
  RValue av = Hold(Array(arr));
  EXPECT_EQ(Num("weak_ref_any_alive", {av}), 1);
  ArrayPush(arr, Real(2));
  // The live reference comes first, yet the number after it makes the whole answer undefined.
  EXPECT_EQ(RValue_GetKind(&Call("weak_ref_any_alive", {av})), VALUE_UNDEFINED);
  static_cast<CWeakRef*>(w.m_pObj)->m_pTarget = nullptr;  // as the collector leaves it
  EXPECT_EQ(Num("weak_ref_alive", {w}), 0);
  // Offset 0 and length 1 keep the number out of the range, so the single dead reference gives
  // false, not undefined.
  EXPECT_EQ(Num("weak_ref_any_alive", {av, Real(0), Real(1)}), 0);
}

}  // namespace
