#pragma once
// Calling built-ins from tests: every group registered once, results kept until the
// fixture ends, both error reporters captured.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "library/LibraryBuiltins.h"
#include "runtime/ArgGet.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/StringArena.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/ValueTestSupport.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace libtest {

// Walkers of values past their nesting limit: the limit, and an array holding an array... depth
// arrays in all around the number innermost. Nothing holds them; a collection takes them.
constexpr int kNestingLimit = 10000;
inline RefArray* NestedArrays(int depth, double innermost = 7) {
  RefArray* inner = RefArray_Create();
  valuetest::ArrayPush(inner, valuetest::Real(innermost));
  for (int i = 1; i < depth; ++i) {
    RefArray* outer = RefArray_Create();
    valuetest::ArrayPush(outer, valuetest::Array(inner));
    inner = outer;
  }
  return inner;
}
// The nesting a data structure's text and a saved game hold: their readers take 64 arrays
// nested, and their writers put undefined in place of an array inside 64.
constexpr int kRecordNesting = 64;
// That what came back of NestedArrays(depth) written as a record is the same, or the arrays to
// the record's nesting around undefined, where the writer cut it.
inline void ExpectNestedOrCut(const RValue* back, int depth) {
  int arrays = 0;
  while (RValue_GetKind(back) == VALUE_ARRAY && back->m_pArray && back->m_pArray->Length() == 1) {
    back = back->m_pArray->At(0);
    ++arrays;
  }
  EXPECT_EQ(arrays, std::min(depth, kRecordNesting));
  if (depth <= kRecordNesting) {
    ASSERT_EQ(RValue_GetKind(back), uint32_t(VALUE_REAL));
    EXPECT_EQ(back->m_real, 7);
  } else {
    EXPECT_EQ(RValue_GetKind(back), uint32_t(VALUE_UNDEFINED));
  }
}
// An array whose elements are the numbers first, then the array itself.
inline RefArray* HoldingItself(std::initializer_list<double> first = {}) {
  RefArray* a = RefArray_Create();
  for (double d : first) valuetest::ArrayPush(a, valuetest::Real(d));
  valuetest::ArrayPush(a, valuetest::Array(a));
  return a;
}

inline void RegisterAll() {
  static const bool registered = [] {
    Builtins_Register_Strings();
    Builtins_Register_Math();
    Builtins_Register_Random();
    Builtins_Register_Dates();
    Builtins_Register_Arrays();
    Builtins_Register_Types();
    Builtins_Register_Misc(2);
    return true;
  }();
  (void)registered;
}

class BuiltinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAll();
    RuntimeError_SetSink(valuetest::CaptureError);
  }
  void TearDown() override {
    for (RValue& v : m_results) RValue_Destroy(&v);
    m_results.clear();
    RuntimeError_SetSink(nullptr);
    StringArena_Shutdown();
    GC_Shutdown();
    valuetest::ReleaseTexts();
  }

  // The result of name(args...), kept alive until the test ends.
  const RValue& Call(const char* name, std::initializer_list<RValue> args) {
    std::vector<RValue> a(args);
    return CallV(name, a);
  }
  const RValue& CallV(const char* name, std::vector<RValue>& a) {
    int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    m_results.emplace_back();
    RValue& result = m_results.back();
    RValue_SetUndefined(&result);
    if (index < 0) return result;
    const BuiltinFunctionEntry* entry = Function_Entry(index);
    const char* previous = ArgGet_SetCurrentName(name);
    entry->function(result, nullptr, nullptr, static_cast<int>(a.size()), a.data());
    ArgGet_SetCurrentName(previous);
    return result;
  }
  double Num(const char* name, std::initializer_list<RValue> args) {
    const RValue& r = Call(name, args);
    EXPECT_TRUE(RValue_GetKind(&r) == VALUE_REAL || RValue_GetKind(&r) == VALUE_BOOL) << name;
    return r.m_real;
  }
  std::string Str(const char* name, std::initializer_list<RValue> args) {
    const RValue& r = Call(name, args);
    EXPECT_EQ(RValue_GetKind(&r), VALUE_STRING) << name;
    return RValue_GetKind(&r) == VALUE_STRING && r.m_pString ? r.m_pString->Text() : "<not a string>";
  }
  // Elements of an array result as texts (strings as they are, others "<kind>").
  static std::vector<std::string> Texts(const RValue& r) {
    std::vector<std::string> out;
    if (RValue_GetKind(&r) != VALUE_ARRAY || !r.m_pArray) return out;
    for (int32_t i = 0; i < r.m_pArray->Length(); ++i) {
      const RValue* e = r.m_pArray->At(i);
      out.push_back(RValue_GetKind(e) == VALUE_STRING ? e->m_pString->Text() : std::string("<") + KindName(e) + ">");
    }
    return out;
  }

  valuetest::CErrorCapture m_errors;
  std::deque<RValue> m_results;  // references stay valid as it grows
};

}  // namespace libtest
