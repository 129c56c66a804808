/*
 * Turns script values, passed as an argument array and a zero-based index, into C++ types and
 * reports a runtime error when the kind does not fit. The converters switch on the kind; objects
 * and accepted strings first become a temporary number, which the same converter then reads once
 * more. The ArgGet functions apply the index, and the ValueGet functions treat a single value as
 * an array of one. Error texts take the function name from g_ArgGetCurrentName, which has to be
 * set before arguments are read. If reporting returns, numeric failures yield a fallback such as 0
 * or -1, so callers still need a plausible path for it.
 */
#include "runtime/ArgGet.h"

#include <cstring>

#include "runtime/values/ConversionUtil.h"
#include "runtime/values/Conversions.h"
#include "runtime/values/JSNumber.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefTypes.h"
#include "runtime/RuntimeHooks.h"
#include "runtime/memory/StringArena.h"
#include "runtime/values/ValueGet.h"
#include "runtime/objects/ZQObject.h"

// Borrowed pointer: nothing here copies or frees the text, so it has to stay valid while arguments
// are read. Null is allowed and prints as <unknown>.
const char* g_ArgGetCurrentName = nullptr;

namespace {

// Null until ArgGet_SetMethodMaker is called; until then ArgGetFunction returns script indices
// unconverted.
ArgMethodMaker g_methodMaker = nullptr;


const char* Name() { return g_ArgGetCurrentName ? g_ArgGetCurrentName : "<unknown>"; }

// Counts arguments from 1 in the message, so index 0 is shown as argument 1.
void ReportType(const RValue* a, int i, const char* expecting) {
  Runtime_ReportError("%s argument %d incorrect type (%s) expecting a %s", Name(), i + 1, KindName(a), expecting);
}

// Looks at the first character alone: "5abc" passes and is left to the conversion, while " 5",
// "-5", ".5" and the empty string fail.
bool IsDigitFirstString(const RValue* a) {
  if (RValue_GetKind(a) != VALUE_STRING || !a->m_pString || !a->m_pString->m_text) return false;
  char c = a->m_pString->m_text[0];
  return c >= '0' && c <= '9';
}

// Objects and digit-first strings: converted into a temporary, then read again.
class CNumberTemp {
 public:
  // Starts from a real 0.0 so that the conversion writes over a defined value and not over
  // uninitialised memory.
  CNumberTemp(const RValue* a, bool preferInt64) {
    RValue_SetReal(&m_v, 0.0);
    JS_ToNumber(&m_v, a, preferInt64);
  }
  // Releases whatever the conversion produced. Copying is deleted because two copies would release
  // the same value twice.
  ~CNumberTemp() { RValue_Destroy(&m_v); }
  CNumberTemp(const CNumberTemp&) = delete;
  CNumberTemp& operator=(const CNumberTemp&) = delete;
  const RValue* Get() const { return &m_v; }
  // The temporary must not loop back into the conversion.
  bool Usable() const { return RValue_GetKind(&m_v) != VALUE_OBJECT && RValue_GetKind(&m_v) != VALUE_STRING; }

 private:
  RValue m_v;
};

// Shared by the real and float readers, which differ in the expected-type text and in whether
// strings like "-3" count as numbers.
double GetReal(const RValue* a, int i, bool acceptNegativeText, const char* expecting) {
  switch (RValue_GetKind(a)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return a->m_real;
    case VALUE_INT32:
    case VALUE_REF:
      // For a reference this is the index in the low half; its type tag is ignored.
      return a->m_i32;
    case VALUE_INT64:
      return static_cast<double>(a->m_i64);
    case VALUE_STRING: {
      bool accepted = IsDigitFirstString(a);
      if (!accepted && acceptNegativeText && a->m_pString && a->m_pString->m_text) {
        const char* t = a->m_pString->m_text;
        // t[1] is read only after t[0] matched '-', so an empty string ends the test at its
        // terminator. "-3" is accepted; "-x" and "-.5" are not.
        accepted = t[0] == '-' && t[1] >= '0' && t[1] <= '9';
      }
      if (!accepted) break;
      [[fallthrough]];
    }
    case VALUE_OBJECT: {
      CNumberTemp n(a, false);
      // Recurses at most once, because Usable rejects the two kinds that lead here. An unusable
      // temporary gives 0.0 without a report.
      return n.Usable() ? GetReal(n.Get(), i, acceptNegativeText, expecting) : 0.0;
    }
    default:
      break;
  }
  ReportType(a, i, expecting);
  return 0.0;
}

// Low 32 bits of a 64-bit truncation (out-of-range values give the lowest int64).
int32_t GetInt32(const RValue* a, int i) {
  switch (RValue_GetKind(a)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // Going through int64 makes large values wrap instead of saturating at the int32 limits:
      // 4294967297.0 gives 1.
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(TruncToInt64(a->m_real))));
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
      // One expression serves three kinds, since the low half holds the int32, the reference index
      // or the lower part of an int64. The int64 5000000000 becomes 705032704.
      return static_cast<int32_t>(static_cast<uint32_t>(a->m_bits));
    case VALUE_STRING:
      if (!IsDigitFirstString(a)) break;
      [[fallthrough]];
    case VALUE_OBJECT: {
      CNumberTemp n(a, false);
      return n.Usable() ? GetInt32(n.Get(), i) : 0;
    }
    default:
      break;
  }
  ReportType(a, i, "Number (ZQGI32)");
  return 0;
}

uint32_t GetUint32(const RValue* a, int i) {
  switch (RValue_GetKind(a)) {
    case VALUE_REAL:
    case VALUE_BOOL: {
      double d = a->m_real;
      // Negatives take the 32-bit path, so -1.0 becomes 4294967295. Other values take the 64-bit
      // path, because 3000000000.0 fits uint32 but not int32.
      if (d < 0) return static_cast<uint32_t>(TruncToInt32(d));
      return static_cast<uint32_t>(static_cast<uint64_t>(TruncToInt64(d)));
    }
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
      return static_cast<uint32_t>(a->m_bits);
    case VALUE_STRING:
      if (!IsDigitFirstString(a)) break;
      [[fallthrough]];
    case VALUE_OBJECT: {
      CNumberTemp n(a, false);
      return n.Usable() ? GetUint32(n.Get(), i) : 0;
    }
    default:
      break;
  }
  ReportType(a, i, "Number (ZQGU32)");
  return 0;
}

int64_t GetInt64(const RValue* a, int i) {
  switch (RValue_GetKind(a)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return TruncToInt64(a->m_real);
    case VALUE_INT32:
    case VALUE_REF:
      return a->m_i32;
    case VALUE_INT64:
      return a->m_i64;
    case VALUE_STRING:
      if (!IsDigitFirstString(a)) break;
      [[fallthrough]];
    case VALUE_OBJECT: {
      // Asks for an int64 result, unlike the other converters, because a double cannot hold every
      // integer above 2^53; 9007199254740993 would be rounded.
      CNumberTemp n(a, true);
      return n.Usable() ? GetInt64(n.Get(), i) : 0;
    }
    default:
      break;
  }
  ReportType(a, i, "Number");
  return 0;
}

int32_t RefIndex(const RValue* args, int i, uint32_t type, bool quiet) {
  const RValue* a = args + i;
  // Plain numbers carry no type and are accepted as an index for whichever type is wanted. The
  // quiet flag does not reach ArgGetInt32, so a value that is no number is still reported.
  if (RValue_GetKind(a) != VALUE_REF) return ArgGetInt32(args, i);
  // A reference keeps its type in the upper 32 bits and its index in the lower 32. A type mismatch
  // returns -1, not the foreign index.
  uint32_t code = static_cast<uint32_t>(a->m_bits >> 32);
  if (code == type) return a->m_i32;
  if (!quiet)
    Runtime_ReportError("%s argument %d incorrect type (%s) expecting a %s", Name(), i + 1, RefTypeName(code),
                        RefTypeName(type));
  return -1;
}

void ReportInvalidRef(int i, uint32_t type) {
  Runtime_ReportError("%s argument %d invalid reference to (%s)", Name(), i + 1, RefTypeName(type));
}

}  // namespace

const char* ArgGet_CurrentName() { return Name(); }
void ArgGet_SetMethodMaker(ArgMethodMaker maker) { g_methodMaker = maker; }

double ArgGetRealOther(const RValue* args, int i) { return GetReal(args + i, i, false, "Number (ZQGR)"); }

float ArgGetFloat(const RValue* args, int i) {
  const RValue* a = args + i;
  // Shortcut for the common kind. The slower path accepts negative text such as "-2.5", which
  // ArgGetRealOther refuses.
  if (RValue_GetKind(a) == VALUE_REAL) return static_cast<float>(a->m_real);
  return static_cast<float>(GetReal(a, i, true, "Number (ZQGF)"));
}

int32_t ArgGetInt32(const RValue* args, int i) { return GetInt32(args + i, i); }
uint32_t ArgGetUint32(const RValue* args, int i) { return GetUint32(args + i, i); }
int64_t ArgGetInt64(const RValue* args, int i) { return GetInt64(args + i, i); }

bool ArgGetBool(const RValue* args, int i) {
  const RValue* a = args + i;
  // Numbers are compared and not just tested for nonzero: 0.5 and -1 are false, 0.6 is true. A
  // bool is true for any nonzero value. Strings and arrays report an error and give false.
  switch (RValue_GetKind(a)) {
    case VALUE_REAL:
      return a->m_real > 0.5;
    case VALUE_BOOL:
      return a->m_real != 0.0;
    case VALUE_INT32:
    case VALUE_REF:
      return a->m_i32 > 0;
    case VALUE_INT64:
      return a->m_i64 > 0;
    case VALUE_PTR:
    case VALUE_OBJECT:
      return a->m_ptr != nullptr;
    case VALUE_UNDEFINED:
      return false;
    default:
      ReportType(a, i, "Boolean (ZQGB)");
      return false;
  }
}

const char* ArgGetStringOther(const RValue* args, int i) {
  const RValue* a = args + i;
  switch (RValue_GetKind(a)) {
    case VALUE_STRING:
      return a->m_pString ? a->m_pString->Text() : g_EmptyText;
    case VALUE_REAL:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: {
      CTextForm text(16);
      text.Append(a);
      // The formatted text belongs to a local that ends with this block, so it is copied into the
      // arena before its pointer is returned.
      return StringArena_CopyText(text.Text(), text.Length());
    }
    default:
      ReportType(a, i, "String (ZQGS)");
      return g_EmptyText;
  }
}

void* ArgGetPtr(const RValue* args, int i) {
  const RValue* a = args + i;
  if (RValue_GetKind(a) == VALUE_PTR) return a->m_ptr;
  ReportType(a, i, "Pointer");
  return nullptr;
}

int64_t ArgGetPtrOrInt(const RValue* args, int i) {
  const RValue* a = args + i;
  switch (RValue_GetKind(a)) {
    case VALUE_REAL:
      return TruncToInt64(a->m_real);
    case VALUE_PTR:
    case VALUE_INT64:
      // Pointers and int64 share the same 64 bits. The 32-bit kinds are read separately so that
      // the sign is extended.
      return a->m_i64;
    case VALUE_INT32:
    case VALUE_REF:
      return a->m_i32;
    default:
      ReportType(a, i, "Number or Pointer");
      return -1;
  }
}

// Passing refuseImmutable also announces a write: the array is then marked as changed. The refusal
// comes first, so a rejected immutable array is not marked. Readers pass false and skip both
// steps.
RefArray* ArgGetArray(const RValue* args, int i, bool refuseImmutable) {
  const RValue* a = args + i;
  if (RValue_GetKind(a) != VALUE_ARRAY) {
    Runtime_ReportError("%s :: argument %d is not an array", Name(), i);
    return nullptr;
  }
  RefArray* array = a->m_pArray;
  if (refuseImmutable && array && (array->m_flags & RefArray::kFlagImmutable)) {
    Runtime_ReportError("%s :: argument %d cannot be an immutable array", Name(), i);
    return nullptr;
  }
  if (refuseImmutable) RefArray_NoteChange(array);  // asked for to be written in place
  return array;
}

ZQObjectBase* ArgGetStruct(const RValue* args, int i) {
  const RValue* a = args + i;
  // Instances are objects too, so they have to be excluded by their own kind; a null object
  // pointer is refused as well.
  if (a->m_kind == VALUE_OBJECT && a->m_pObj && a->m_pObj->m_kind != OBJECT_KIND_INSTANCE) return a->m_pObj;
  Runtime_ReportError("%s argument %d incorrect type (%s) needs to be a struct", Name(), i + 1, KindName(a));
  return nullptr;
}

const RValue* ArgGetFunction(const RValue* args, int i, CInstance* /*self*/, CInstance* /*other*/) {
  const RValue* a = args + i;
  if (!RValue_IsScriptFunction(a)) {
    Runtime_ReportError("%s :: argument %d is neither a method or a function", Name(), i);
    return nullptr;
  }
  bool byIndex = a->m_kind == VALUE_REAL || a->m_kind == VALUE_INT32 || a->m_kind == VALUE_INT64 ||
                 a->m_kind == VALUE_BOOL ||
                 (a->m_kind == VALUE_REF && static_cast<uint32_t>(a->m_bits >> 32) == kRefScript);
  // Method values, and indices when no maker is installed, return the caller's own argument.
  // Otherwise the result lives in the arena, so the caller must not free it in either case.
  if (!byIndex || !g_methodMaker) return a;
  // Over-allocated so that the value is aligned: the arena itself is byte-granular.
  auto raw = reinterpret_cast<uintptr_t>(StringArena_Alloc(sizeof(RValue) + 15));
  // Rounds up to the next multiple of 16: 1003 + 15 = 1018, masked to 1008. At most 15 bytes are
  // skipped, which the extra allocation covers.
  auto* method = reinterpret_cast<RValue*>((raw + 15) & ~static_cast<uintptr_t>(15));
  // Arena memory is raw, so it is made a valid value before the maker writes to it.
  RValue_SetUndefined(method);
  g_methodMaker(method, static_cast<double>(RValueToInt32(a)));
  return method;
}

int32_t ArgGetRef(const RValue* args, int i, uint32_t type, int32_t count, void* const* table, bool quiet) {
  int32_t index = RefIndex(args, i, type, quiet);
  // The range tests stand before table[index] so that a bad index never reaches the table. With
  // quiet set, count and table are ignored. The index is returned as read even after a report.
  if (!quiet && (index < 0 || index >= count || (table && !table[index]))) ReportInvalidRef(i, type);
  return index;
}

int32_t ArgGetRefChecked(const RValue* args, int i, uint32_t type, bool (*isValid)(int32_t index), bool quiet) {
  int32_t index = RefIndex(args, i, type, quiet);
  // A quiet caller gets no validity test at all, even when isValid is given, and has to check the
  // index itself.
  if (!quiet && isValid && !isValid(index)) ReportInvalidRef(i, type);
  return index;
}

void ReportNeedsInstance(CInstance* self) {
  // Valid only while ZQObjectBase lies at the start of CInstance. A null self is caught before the
  // kind is read.
  auto* object = reinterpret_cast<ZQObjectBase*>(self);
  if (!object || object->m_kind != OBJECT_KIND_INSTANCE)
    Runtime_ReportError("%s() must be called in an instance context", Name());
}

// One value converted as argument 1 would be.
double ValueGetRealOther(const RValue* value) { return ArgGetRealOther(value, 0); }
// An error raised through these wrappers says argument 1 of the current built-in, even if the
// value came from somewhere else.
float ValueGetFloat(const RValue* value) { return ArgGetFloat(value, 0); }
int32_t ValueGetInt32(const RValue* value) { return ArgGetInt32(value, 0); }
uint32_t ValueGetUint32(const RValue* value) { return ArgGetUint32(value, 0); }
bool ValueGetBool(const RValue* value) { return ArgGetBool(value, 0); }
const char* ValueGetString(const RValue* value) { return ArgGetString(value, 0); }
int32_t ValueGetRef(const RValue* value, uint32_t type, int32_t count, void* const* table, bool quiet) {
  return ArgGetRef(value, 0, type, count, table, quiet);
}
