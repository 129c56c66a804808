#pragma once
// Helpers shared by the value tests: values of every kind, arrays built by hand, a capture of
// the runtime error reporter and a stack left full of a live array's bits.
#include <sys/mman.h>

#include <cstdint>
#include <new>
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

// An array record held by a test, and the two 8-byte words that read as a value holding it:
// its address (the payload), then flags 0 and the array kind. A stack filled with them
// (FillStack) makes a value read there before it is set hold this array, and releasing that
// value counts the array down. The record lies where its address, read as a flags-and-kind
// word, is a real, so a value read at the other 8-byte phase releases nothing.
class CStackBait {
 public:
  CStackBait() {
    for (uintptr_t at : {uintptr_t{0x7e00} << 32, uintptr_t{0x6e00} << 32, uintptr_t{0x3e00} << 32}) {
      void* p = mmap(reinterpret_cast<void*>(at), kPage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
      if (p == MAP_FAILED) continue;
      if (p == reinterpret_cast<void*>(at)) {
        m_page = p;
        break;
      }
      munmap(p, kPage);  // an older kernel took the address as a hint only
    }
    if (!m_page) return;
    m_array = new (m_page) RefArray{};
    Reset();
  }
  ~CStackBait() {
    if (m_page) munmap(m_page, kPage);
  }
  CStackBait(const CStackBait&) = delete;
  CStackBait& operator=(const CStackBait&) = delete;

  RefArray* Array() const { return m_array; }
  // One holder again, and no owner.
  void Reset() {
    m_array->m_refCount = 1;
    m_array->m_pOwner = nullptr;
  }
  uint64_t Payload() const { return reinterpret_cast<uintptr_t>(m_array); }
  static constexpr uint64_t kKindWord = uint64_t{VALUE_ARRAY} << 32;

 private:
  static constexpr size_t kPage = 4096;
  void* m_page = nullptr;
  RefArray* m_array = nullptr;
};

// Writes the bait's two words over the 64 KiB of stack below this function's stack pointer,
// where the frames of the caller's next call will lie: the payload at addresses 16n + 8 * phase.
// The asm block writes them itself, so no frame or spill of the compiler's lies in between.
[[gnu::noinline]] inline void FillStack(const CStackBait& bait, int phase) {
  const uint64_t at0 = (phase & 1) ? CStackBait::kKindWord : bait.Payload();
  const uint64_t at8 = (phase & 1) ? bait.Payload() : CStackBait::kKindWord;
  asm volatile(
      "mov %%rsp, %%rax\n\t"
      "and $-16, %%rax\n\t"
      "lea -65536(%%rax), %%rcx\n"
      "1:\n\t"
      "sub $16, %%rax\n\t"
      "mov %0, (%%rax)\n\t"
      "mov %1, 8(%%rax)\n\t"
      "cmp %%rcx, %%rax\n\t"
      "ja 1b"
      :
      : "r"(at0), "r"(at8)
      : "rax", "rcx", "cc", "memory");
}

}  // namespace valuetest
