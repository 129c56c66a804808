// The text form of values (the `string` built-in), with the guards against containers that
// hold themselves and against nesting deeper than a text form can follow.
#include <pthread.h>

#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/values/ArrayAccess.h"
#include "runtime/values/ConversionUtil.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/RuntimeHooks.h"
#include "runtime/objects/ZQObject.h"

namespace {

constexpr const char* kTag = "Files/Code/Code_Main";

// Process-wide text-form state (main thread only).
int g_depth = 0;     // nested RValueToString calls
int g_nesting = 0;   // containers whose contents are being printed
const void** g_visited = nullptr;  // address-ordered
int g_visitedCount = 0;
int g_visitedCapacity = 0;
int64_t g_growths = 0;  // buffers grown, for the tests of the growth rule

int DefaultFunctionCaller(ZQObjectBase* self, RValue* result, const RValue* function) {
  auto* ref = static_cast<CScriptRef*>(function->m_pObj);
  if (ref->m_pFunction) {
    auto* instance = reinterpret_cast<CInstance*>(self);
    ref->m_pFunction(instance, instance, result, 0, nullptr);
  }
  return 0;
}
TextFormFunctionCaller g_functionCaller = DefaultFunctionCaller;

int VisitedLowerBound(const void* p) {
  int lo = 0, hi = g_visitedCount;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (g_visited[mid] < p)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

bool IsVisited(const void* p) {
  int i = VisitedLowerBound(p);
  return i < g_visitedCount && g_visited[i] == p;
}

void VisitedAdd(const void* p) {
  if (g_visitedCount == g_visitedCapacity) {
    int capacity = g_visitedCapacity == 0 ? 10 : g_visitedCapacity + g_visitedCapacity / 2;
    g_visited = static_cast<const void**>(MemRealloc(g_visited, sizeof(void*) * static_cast<size_t>(capacity), kTag, __LINE__));
    g_visitedCapacity = capacity;
  }
  int i = VisitedLowerBound(p);
  std::memmove(g_visited + i + 1, g_visited + i, sizeof(void*) * static_cast<size_t>(g_visitedCount - i));
  g_visited[i] = p;
  ++g_visitedCount;
}

void VisitedRemove(const void* p) {
  int i = VisitedLowerBound(p);
  if (i >= g_visitedCount || g_visited[i] != p) {
    Runtime_Diagnostic("This should not happen\n");
    return;
  }
  std::memmove(g_visited + i, g_visited + i + 1, sizeof(void*) * static_cast<size_t>(g_visitedCount - i - 1));
  --g_visitedCount;
}

// Depth and visited bookkeeping undone on every exit: the reporter may throw.
class DepthScope {
 public:
  DepthScope() {
    if (g_depth++ == 0) g_visitedCount = 0;
  }
  ~DepthScope() { --g_depth; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
};

class VisitScope {
 public:
  explicit VisitScope(const void* container) : m_container(container) {
    VisitedAdd(container);
    ++g_nesting;
  }
  ~VisitScope() {
    --g_nesting;
    VisitedRemove(m_container);
  }
  VisitScope(const VisitScope&) = delete;
  VisitScope& operator=(const VisitScope&) = delete;

 private:
  const void* m_container;
};

struct Out {
  size_t* cursor;
  char** buffer;
  size_t* capacity;

  // Every piece grows the buffer at least twofold: an array of a million short pieces
  // ("null", ",") then costs a few dozen copies, not one of the whole text per piece.
  void Put(const char* text, size_t n) {
    size_t needed = *cursor + n + 1;
    if (needed > *capacity || !*buffer) {
      size_t grown = *capacity * 2 > needed + 1 ? *capacity * 2 : needed + 1;
      *buffer = static_cast<char*>(MemRealloc(*buffer, grown, kTag, __LINE__));
      *capacity = grown;
      ++g_growths;
    }
    std::memcpy(*buffer + *cursor, text, n);
    *cursor += n;
    (*buffer)[*cursor] = '\0';
  }
  void Text(const char* text) { Put(text, std::strlen(text)); }
};

void AppendReal(Out& out, double d) {
  if (std::isnan(d)) {
    out.Text("NaN");
    return;
  }
  if (std::isinf(d)) {
    out.Text(d < 0 ? "-inf" : "inf");
    return;
  }
  char text[400];  // "%.2f" of the largest double is 313 characters
  int64_t whole = TruncToInt64(d);
  if (static_cast<double>(whole) == d)
    std::snprintf(text, sizeof text, "%" PRId64, whole);
  else
    std::snprintf(text, sizeof text, "%.2f", d);
  out.Text(text);
}

// Containers whose contents may be printed at once: deeper ones print as a marker. Arrays
// nest without using the machine's stack (below); a struct's toString, a property's getter and
// what they print take a call per level, so they also stop where the thread's stack runs short.
constexpr int kMaxNesting = 10000;
constexpr ptrdiff_t kStackReserve = 256 * 1024;
constexpr const char* kTooDeep = "\"Warning: nesting too deep\"";
constexpr const char* kRecursiveArray = "\"Warning: recursive array found\"";

// The lowest address of this thread's stack, asked once per thread; null when unknown.
const char* StackLowest() {
  thread_local const char* lowest = [] {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return static_cast<const char*>(nullptr);
    void* base = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &base, &size) == 0;
    pthread_attr_destroy(&attr);
    return known ? static_cast<const char*>(base) : nullptr;
  }();
  return lowest;
}

// Whether one more container may be printed through a call: the frame address, not a local's,
// which an address sanitizer may keep elsewhere.
bool RoomForACall() {
  const char* lowest = StackLowest();
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  return g_nesting < kMaxNesting && (!lowest || here - lowest > kStackReserve);
}

void AppendObject(Out& out, ZQObjectBase* object);

// Every kind but arrays, which the printer below opens.
void AppendScalar(Out& out, const RValue* value) {
  char text[64];
  switch (RValue_GetKind(value)) {
    case VALUE_REAL:
      AppendReal(out, value->m_real);
      break;
    case VALUE_STRING: {
      const char* s = value->m_pString ? value->m_pString->m_text : nullptr;
      if (g_nesting > 0) {
        out.Text("\"");
        if (s) out.Text(s);
        out.Text("\"");
      } else if (s) {
        out.Text(s);
      }
      break;
    }
    case VALUE_PTR:
      if (!value->m_ptr) {
        out.Text("null");
      } else {
        std::snprintf(text, sizeof text, "%016" PRIX64, value->m_bits);
        out.Text(text);
      }
      break;
    case VALUE_UNDEFINED:
      out.Text("undefined");
      break;
    case VALUE_OBJECT:
      AppendObject(out, value->m_pObj);
      break;
    case VALUE_INT32:
      std::snprintf(text, sizeof text, "%d", value->m_i32);
      out.Text(text);
      break;
    case VALUE_INT64:
      std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value->m_i64));
      out.Text(text);
      break;
    case VALUE_BOOL:
      out.Text(value->m_real == 0.0 ? "0" : "1");
      break;
    case VALUE_REF:
      std::snprintf(text, sizeof text, "ref %s %d", RefTypeName(static_cast<uint32_t>(value->m_bits >> 32)),
                    value->m_i32);
      out.Text(text);
      break;
    case VALUE_UNSET:
      Runtime_ReportError("STRING argument is unset");
      break;
    default:
      break;
  }
}

// The arrays whose elements are being printed, innermost last, for every text form under way
// (a toString's own sits above its caller's); kept between calls, so printing allocates nothing
// once they have grown.
struct OpenArray {
  const RefArray* array;
  int32_t next;  // the element printed next
  bool held;     // the array is a getter's result, the last of g_held
};
std::vector<OpenArray> g_open;
std::vector<RValue> g_held;

// One value's text form with the arrays it holds printed from the list of open ones instead of a
// call per level: an array nested a million deep prints as one ten deep does. Every exit, a
// throwing reporter's included, closes the ones it opened.
class ValuePrinter {
 public:
  explicit ValuePrinter(Out& out) : m_out(out), m_base(g_open.size()) {}
  ~ValuePrinter() {
    while (g_open.size() > m_base) Close();
  }
  ValuePrinter(const ValuePrinter&) = delete;
  ValuePrinter& operator=(const ValuePrinter&) = delete;

  void Print(const RValue* value) {
    Value(value);
    while (g_open.size() > m_base) {
      const size_t top = g_open.size() - 1;
      const RefArray* array = g_open[top].array;
      // The elements of the innermost array, until one opens another.
      while (g_open.size() == top + 1 && g_open[top].next < array->m_length) {
        const int32_t i = g_open[top].next++;
        if (i > 0) m_out.Text(",");
        Element(array->At(i), i);
      }
      if (g_open.size() == top + 1) {
        m_out.Text(" ]");
        Close();
      }
    }
  }

 private:
  void Value(const RValue* value) {
    if (RValue_GetKind(value) == VALUE_ARRAY)
      Open(value->m_pArray, false);
    else
      AppendScalar(m_out, value);
  }

  // An element holding a property object reads through the getter, with the element index.
  void Element(const RValue* element, int32_t index) {
    if (element->m_kind != VALUE_OBJECT || !element->m_pObj || element->m_pObj->m_kind != OBJECT_KIND_PROPERTY) {
      Value(element);
      return;
    }
    ZQObjectBase* owner = nullptr;
    const ScriptFunction getter = PropertyObject_Getter(element->m_pObj, &owner);
    if (!getter) return;
    if (!RoomForACall()) {
      m_out.Text(kTooDeep);
      return;
    }
    RValueHolder result;
    PropertyObject_Call(getter, owner, index, nullptr, result.Get());
    if (RValue_GetKind(result.Get()) != VALUE_ARRAY) {
      AppendScalar(m_out, result.Get());
      return;
    }
    // The result lives until its elements are printed.
    g_held.push_back(*result.Get());
    RValue_SetUndefined(result.Get());
    Open(g_held.back().m_pArray, true);
  }

  void Open(const RefArray* array, bool held) {
    const char* instead = !array || IsVisited(array) ? kRecursiveArray : g_nesting >= kMaxNesting ? kTooDeep : nullptr;
    if (instead) {
      m_out.Text(instead);
      if (held) ReleaseHeld();
      return;
    }
    g_open.push_back({array, 0, held});
    VisitedAdd(array);
    ++g_nesting;
    m_out.Text("[ ");
  }

  static void Close() {
    const OpenArray open = g_open.back();
    g_open.pop_back();
    --g_nesting;
    VisitedRemove(open.array);
    if (open.held) ReleaseHeld();
  }

  static void ReleaseHeld() {
    RValue_Destroy(&g_held.back());
    g_held.pop_back();
  }

  Out& m_out;
  const size_t m_base;  // the open arrays of the text forms under way around this one
};

void AppendValue(Out& out, const RValue* value) {
  if (RValue_GetKind(value) != VALUE_ARRAY) {
    AppendScalar(out, value);
    return;
  }
  ValuePrinter printer(out);
  printer.Print(value);
}

// "toString" of the object itself, else of the nearest prototype that has one.
bool FindToString(ZQObjectBase* object, RValue* found) {
  int guard = 0;
  for (ZQObjectBase* o = object; o && guard < 256; o = o->m_pPrototype, ++guard) {
    if (o->m_getOwnProperty) {
      o->m_getOwnProperty(o, found, "toString");
      if (found->m_kind != VALUE_UNSET) return true;
    } else if (const RValue* slot = o->FindSlotByName("toString")) {
      if (slot->m_kind != VALUE_UNSET) {
        *found = *slot;  // read only, no reference taken
        return true;
      }
    }
  }
  return false;
}

void AppendObject(Out& out, ZQObjectBase* object) {
  if (!object) {
    out.Text("null");
    return;
  }
  if (IsVisited(object)) {
    out.Text("\"Warning: recursive struct found\"");
    return;
  }
  RValue method;
  RValue_SetUnset(&method);
  if (!FindToString(object, &method)) return;
  bool callable = RValue_GetKind(&method) == VALUE_OBJECT && method.m_pObj && method.m_pObj->m_kind == OBJECT_KIND_SCRIPTREF;
  if (!callable) return;
  if (!RoomForACall()) {
    out.Text(kTooDeep);
    return;
  }
  RValueHolder result;
  {
    VisitScope visit(object);
    g_functionCaller(object, result.Get(), &method);
  }
  if (RValue_GetKind(result.Get()) == VALUE_STRING && result->m_pString) out.Text(result->m_pString->Text());
}

}  // namespace

int64_t RValueToString_Growths() { return g_growths; }

void RValueToString_SetFunctionCaller(TextFormFunctionCaller caller) {
  g_functionCaller = caller ? caller : DefaultFunctionCaller;
}

void RValueToString(size_t* cursor, char** buffer, size_t* capacity, const RValue* value) {
  DepthScope depth;
  Out out{cursor, buffer, capacity};
  if (!*buffer || *capacity == 0) out.Put("", 0);  // a terminator even when nothing is added
  AppendValue(out, value);
}

void RValueToString_Member(size_t* cursor, char** buffer, size_t* capacity, const RValue* value,
                           const void* container) {
  DepthScope depth;
  Out out{cursor, buffer, capacity};
  if (!*buffer || *capacity == 0) out.Put("", 0);
  if (g_nesting > 0 && IsVisited(container)) {
    AppendValue(out, value);
    return;
  }
  VisitScope visit(container);
  AppendValue(out, value);
}

CTextForm::CTextForm(size_t initialCapacity) {
  if (initialCapacity > 0) {
    m_data = static_cast<char*>(MemAlloc(initialCapacity, kTag, __LINE__, false));
    m_data[0] = '\0';
    m_capacity = initialCapacity;
  }
}

CTextForm::~CTextForm() {
  if (m_data) MemFree(m_data);
}

const char* CTextForm::Text() const { return m_data ? m_data : g_EmptyText; }

void String_Repeat(RValue* target, const RValue* text) {
  int32_t count = RValueToInt32(target);
  const char* s = RValue_GetKind(text) == VALUE_STRING && text->m_pString ? text->m_pString->Text() : g_EmptyText;
  size_t length = std::strlen(s);
  size_t total = count > 0 ? length * static_cast<size_t>(count) : 0;
  if (total > 0x7FFFFFFEu) {
    Runtime_ReportError("String_Repeat :: result of %zu bytes is too long", total);
    total = 0;
  }
  char* built = static_cast<char*>(MemAlloc(total + 1, kTag, __LINE__, false));
  for (size_t done = 0; done < total; done += length) std::memcpy(built + done, s, length);
  built[total] = '\0';
  RValue_SetString(target, built);  // releases the number (and any old content)
  MemFree(built);
}

char* Itoa(int32_t number, char* out, int radix) {
  if (radix < 2 || radix > 36) {
    out[0] = '\0';
    return out;
  }
  char digits[34];
  int n = 0;
  bool negative = radix == 10 && number < 0;
  uint32_t u = negative ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
  do {
    uint32_t d = u % static_cast<uint32_t>(radix);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    u /= static_cast<uint32_t>(radix);
  } while (u);
  char* p = out;
  if (negative) *p++ = '-';
  while (n) *p++ = digits[--n];
  *p = '\0';
  return out;
}
