#pragma once
// Calling a built-in by name from a test with numbers, texts and arrays of numbers, and
// reading back its numbers (an array's elements, or the one real) and text.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefString.h"
#include "script/FunctionTable.h"

class CInstance;

namespace builtin_test {

struct Arg {
  Arg(double d) : reals{d} {}                                             // NOLINT: plain numbers read better
  Arg(int i) : reals{double(i)} {}                                        // NOLINT
  Arg(const char* s) : text(s), isString(true) {}                         // NOLINT
  Arg(std::initializer_list<double> a) : reals(a), isArray(true) {}       // NOLINT
  Arg(std::vector<double> a) : reals(std::move(a)), isArray(true) {}      // NOLINT
  // A pointer value (kind 5) with that payload, as pointer_null is with 0.
  static Arg Pointer(intptr_t payload) {
    Arg a(static_cast<double>(payload));
    a.isPointer = true;
    return a;
  }
  std::vector<double> reals;
  std::string text;
  bool isArray = false, isString = false, isPointer = false;
};

// The result's numbers (none for undefined); a string result goes to `text` when given.
inline std::vector<double> Call(const char* name, std::vector<Arg> args = {}, std::string* text = nullptr,
                                CInstance* self = nullptr) {
  const int32_t index = Function_FindBuiltin(name);
  EXPECT_GE(index, 0) << name;
  const char* n = nullptr;
  TRoutine f = nullptr;
  int32_t count = 0;
  Function_GetInfo(index, &n, &f, &count);
  std::vector<RValue> a(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].isString) {
      RValue_SetString(&a[i], args[i].text.c_str());
    } else if (args[i].isPointer) {
      a[i].m_ptr = reinterpret_cast<void*>(static_cast<intptr_t>(args[i].reals[0]));
      a[i].m_flags = 0;
      a[i].m_kind = VALUE_PTR;
    } else if (!args[i].isArray) {
      RValue_SetReal(&a[i], args[i].reals[0]);
    } else {
      RefArray* array = RefArray_Create();
      const size_t len = args[i].reals.size();
      array->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * (len ? len : 1), __FILE__, __LINE__, false));
      for (size_t j = 0; j < len; ++j) RValue_SetReal(array->m_pElements + j, args[i].reals[j]);
      array->m_length = static_cast<int32_t>(len);
      a[i].m_pArray = array;
      a[i].m_flags = 0;
      a[i].m_kind = VALUE_ARRAY;
    }
  }
  RValue result;
  RValue_SetUndefined(&result);
  if (f) f(result, self, self, static_cast<int>(a.size()), a.data());
  std::vector<double> out;
  if (RValue_GetKind(&result) == VALUE_ARRAY)
    for (int i = 0; i < result.m_pArray->m_length; ++i) out.push_back(result.m_pArray->m_pElements[i].m_real);
  else if (RValue_GetKind(&result) == VALUE_REAL)
    out.push_back(result.m_real);
  if (RValue_GetKind(&result) == VALUE_STRING && text && result.m_pString) *text = result.m_pString->Text();
  RValue_Destroy(&result);
  for (RValue& v : a) RValue_Destroy(&v);
  return out;
}

}  // namespace builtin_test
