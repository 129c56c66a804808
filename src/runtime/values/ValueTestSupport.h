#pragma once
// Helpers shared by the value tests: values of every kind, arrays built by hand and a
// capture of the runtime error reporter.
#include <string>
#include <vector>

#include "runtime/memory/GCOwnerStack.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/RuntimeHooks.h"

namespace valuetest {

inline std::vector<std::string>& Errors() {
  static std::vector<std::string> errors;
  return errors;
}
inline void CaptureError(const char* text) { Errors().emplace_back(text); }

// Installs the capture for the scope of a test.
class CErrorCapture {
 public:
  CErrorCapture() {
    Errors().clear();
    Runtime_SetErrorReporter(CaptureError);
  }
  ~CErrorCapture() { Runtime_SetErrorReporter(nullptr); }
  CErrorCapture(const CErrorCapture&) = delete;
  CErrorCapture& operator=(const CErrorCapture&) = delete;
  const std::vector<std::string>& Messages() const { return Errors(); }
  std::string Last() const { return Errors().empty() ? std::string() : Errors().back(); }
  void Clear() { Errors().clear(); }
};

inline RValue Make(uint32_t kind, uint64_t bits) {
  RValue v;
  v.m_bits = bits;
  v.m_flags = 0;
  v.m_kind = kind;
  return v;
}
inline RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}
inline RValue Bool(double d) {
  RValue v = Real(d);
  v.m_kind = VALUE_BOOL;
  return v;
}
inline RValue Int32(int32_t i) {
  RValue v = Make(VALUE_INT32, 0);
  v.m_i32 = i;
  return v;
}
inline RValue Int64(int64_t i) {
  RValue v = Make(VALUE_INT64, 0);
  v.m_i64 = i;
  return v;
}
inline RValue Ref(uint32_t type, int32_t index) {
  return Make(VALUE_REF, (static_cast<uint64_t>(type) << 32) | static_cast<uint32_t>(index));
}
inline RValue Ptr(void* p) {
  RValue v = Make(VALUE_PTR, 0);
  v.m_ptr = p;
  return v;
}
inline RValue Object(ZQObjectBase* o) {
  RValue v = Make(VALUE_OBJECT, 0);
  v.m_pObj = o;
  return v;
}
inline RValue Array(RefArray* a) {
  RValue v = Make(VALUE_ARRAY, 0);
  v.m_pArray = a;
  return v;
}
inline RValue Undefined() { return Make(VALUE_UNDEFINED, 0); }
inline RValue Unset() { return Make(VALUE_UNSET, 0); }

// String values over constant text; their records are kept until ReleaseTexts().
inline std::vector<RefString*>& TextRecords() {
  static std::vector<RefString*> records;
  return records;
}
inline RValue Text(const char* text) {
  RValue v = Make(VALUE_STRING, 0);
  SetConstStringValue(&v, text);
  TextRecords().push_back(v.m_pString);
  return v;
}
inline void ReleaseTexts() {
  for (RefString* r : TextRecords()) RefString_Release(r);
  TextRecords().clear();
}

// Calls a conversion on a temporary value.
template <typename F>
auto Of(F fn, RValue v) {
  return fn(&v);
}

inline void ArrayPush(RefArray* a, const RValue& v) {
  a->m_pElements = static_cast<RValue*>(MemRealloc(a->m_pElements, sizeof(RValue) * (a->m_length + 1), __FILE__, __LINE__));
  GCOwnerScope scope(a->m_pCollector);
  RValue_CopyConstruct(&a->m_pElements[a->m_length++], &v);
}

}  // namespace valuetest
