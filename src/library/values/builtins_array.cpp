// The array built-ins: element access (with the pre and post forms of compiled increments),
// 2D access, whole-array operations, higher-order calls, set operations and sorting.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "library/LibraryBuiltins.h"
#include "library/ds/Sort.h"
#include "library/math/Random.h"
#include "library/values/ArrayOps.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/Compare.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/ScriptTypes.h"

namespace {

// ---------------------------------------------------------------- small value helpers

void CopyResult(RValue& r, const RValue* v) {
  // The old value goes first, so v must not be r itself, nor lie inside something that only r
  // keeps alive; it would be gone before the copy is taken.
  RValue_Destroy(&r);
  RValue_CopyConstruct(&r, v);
}

// result becomes a new empty array owned by the current array owner.
RValue* NewArray(RValue& r) {
  RValue_Destroy(&r);
  // The record goes straight into r with no second value holding it, so r is what keeps the new
  // array alive from here on.
  RefArray* a = RefArray_Create();
  a->m_pOwner = g_pCurrentArrayOwner;
  r.m_pArray = a;
  r.m_flags = 0;
  r.m_kind = VALUE_ARRAY;
  return &r;
}
void Append(RValue* arrayValue, const RValue* v) {
  // The index one past the last element makes the write grow the array by one. The value must hold
  // an array that is not null, because its length is read here.
  RefArray_SetElement(arrayValue, v, nullptr, arrayValue->m_pArray->m_length);
}

// Follows a pointer to a variable once, as compiled code passes arrays by reference.
RValue* Follow(RValue* v) {
  // Only one level is followed, and a null pointer comes back as it is, so callers must still test
  // the kind of what they get.
  if (RValue_GetKind(v) == VALUE_PTR && v->m_ptr) return static_cast<RValue*>(v->m_ptr);
  return v;
}

// A null array counts as writable here; callers deal with null on their own.
bool Immutable(const RefArray* a) { return a && (a->m_flags & RefArray::kFlagImmutable); }

// The pending flag tells whether the last write hit a bad position. Taking it clears only the
// flag: the index and length stay in g_ArrayIndexError, where callers read them for their message
// afterwards.
void ClearIndexError() { g_ArrayIndexError.m_pending = false; }
bool TakeIndexError() {
  bool pending = g_ArrayIndexError.m_pending;
  g_ArrayIndexError.m_pending = false;
  return pending;
}

// Sets the current array owner for a scope.
class OwnerScope {
 public:
  // The destructor puts the earlier owner back on each way out, early returns included, so scopes
  // may nest.
  explicit OwnerScope(ZQObjectBase* owner) : m_saved(g_pCurrentArrayOwner) { g_pCurrentArrayOwner = owner; }
  ~OwnerScope() { g_pCurrentArrayOwner = m_saved; }
  OwnerScope(const OwnerScope&) = delete;
  OwnerScope& operator=(const OwnerScope&) = delete;

 private:
  ZQObjectBase* m_saved;
};

// Writes one element in place; false (with the index error filled) on a bad position.
bool WriteElement(RValue* arrayValue, int32_t index, const RValue* value, ZQObjectBase* self) {
  // True here means that nothing is left to report, not that the element was written. Returning
  // false would make the caller add an index message with numbers from some earlier failure.
  if (Immutable(arrayValue->m_pArray)) {
    ReportRuntimeError("Unable to write to immutable array");
    return true;
  }
  // A flag left over from an earlier access would otherwise be taken for a failure of this write.
  ClearIndexError();
  RefArray_SetElement(arrayValue, value, self, index);
  return !TakeIndexError();
}

// Reads one element into result; false with the index error filled.
bool ReadElement(RValue& result, RValue* arrayValue, int32_t index, ZQObjectBase* self, bool forWrite) {
  // Success is judged by the return value, not by the flag, which is lowered again afterwards so
  // that it cannot leak into a later access. The index and length remain for the caller's message.
  ClearIndexError();
  bool ok = GetPropertyValue(&result, arrayValue, self, index, forWrite, false);
  g_pSlotHolder = nullptr;
  g_ArrayIndexError.m_pending = false;
  return ok;
}

// ---------------------------------------------------------------- element access

void F_ArrayGet(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue* a = Follow(&args[0]);
  if (RValue_GetKind(a) != VALUE_ARRAY) {
    ReportRuntimeError("array_get :: argument 0 is not an array %d(%08x)", static_cast<int>(a->m_kind), a->m_kind);
    return;
  }
  if (!a->m_pArray) {
    ReportRuntimeError("array_get :: takes 2 arguments");
    return;
  }
  int32_t index = ArgGetInt32(args, 1);
  // args holds argc values, so the optional third one is looked at only when it was passed.
  bool forWrite = argc > 2 && ArgGetBool(args, 2);
  if (!ReadElement(r, a, index, Script_AsObject(self), forWrite))
    ReportRuntimeError("array_get :: Index [%d] out of range [%d]", g_ArrayIndexError.m_index, g_ArrayIndexError.m_length);
}

// Plain leaves the result alone, Pre returns the value just written and Post the value that was
// there before. The 2D messages are looked up by these numbers, so the order here and in that
// table must agree.
enum class SetForm { Plain, Pre, Post };

void ArraySetCommon(RValue& r, CInstance* self, int argc, RValue* args, SetForm form) {
  RValue* a = Follow(&args[0]);
  const char* name = form == SetForm::Plain ? "array_set" : form == SetForm::Pre ? "array_set_pre" : "array_set_post";
  if (form == SetForm::Post) {
    // Not tested for kind: the read reports a value that is not an array.
    int32_t index = ArgGetInt32(args, 1);
    // The old value has to be read before the write replaces it: with 5 stored and 6 passed, the
    // result is 5. A failed read ends the call with nothing written.
    if (!ReadElement(r, a, index, Script_AsObject(self), false)) {
      ReportRuntimeError("array_set_post :: variable Index [%d] out of range [%d]", g_ArrayIndexError.m_index,
                         g_ArrayIndexError.m_length);
      return;
    }
    // Post skipped the kind test that the other forms make at the start, so it is made here,
    // before the write uses the array.
    if (RValue_GetKind(a) != VALUE_ARRAY || !a->m_pArray) return;
    if (!WriteElement(a, index, &args[2], Script_AsObject(self)))
      ReportRuntimeError("array_set_post :: variable Index [%d] out of range [%d]", g_ArrayIndexError.m_index,
                         g_ArrayIndexError.m_length);
    return;
  }
  if (RValue_GetKind(a) != VALUE_ARRAY) {
    ReportRuntimeError("%s :: argument 0 is not an array", name);
    return;
  }
  if (argc != 3 || !a->m_pArray) {
    ReportRuntimeError("%s :: takes 3 arguments", name);
    return;
  }
  int32_t index = ArgGetInt32(args, 1);
  if (!WriteElement(a, index, &args[2], Script_AsObject(self))) {
    ReportRuntimeError("%s :: variable Index [%d] out of range [%d]", name, g_ArrayIndexError.m_index,
                       g_ArrayIndexError.m_length);
    return;
  }
  // Copied from the argument and not read back from the array, and reached only when the write
  // gave no index error.
  if (form == SetForm::Pre) CopyResult(r, &args[2]);
}

void F_ArraySet(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  ArraySetCommon(r, self, argc, args, SetForm::Plain);
}
void F_ArraySetPre(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  ArraySetCommon(r, self, argc, args, SetForm::Pre);
}
void F_ArraySetPost(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  ArraySetCommon(r, self, argc, args, SetForm::Post);
}

// The row's place for writing (grown, made an array when it is not one), or null.
RValue* FetchRowForWrite(RValue* outer, int32_t row, ZQObjectBase* self) {
  if (row < 0 || Immutable(outer->m_pArray)) return nullptr;
  // While the row is fetched, and perhaps created, the outer array's owner is the current one; the
  // caller's owner returns when the function ends.
  OwnerScope owner(outer->m_pArray->m_pOwner);
  RValueHolder place;
  ClearIndexError();
  // Asks for the place of the element and not for its value, so a good answer is of the pointer
  // kind.
  bool ok = GetPropertyValue(place.Get(), outer, self, row, true, true);
  g_pSlotHolder = nullptr;
  g_ArrayIndexError.m_pending = false;
  if (!ok || RValue_GetKind(place.Get()) != VALUE_PTR) return nullptr;
  // The slot belongs to the outer array and is only borrowed, so it must be used before that array
  // is resized.
  RValue* slot = static_cast<RValue*>(place->m_ptr);
  // The holder would otherwise end its life still containing the borrowed pointer.
  RValue_SetUndefined(place.Get());
  return RValue_GetKind(slot) == VALUE_ARRAY && slot->m_pArray ? slot : nullptr;
}

// The messages one form of the 2D write can give. The last is a format that takes the bad index
// and the length, in that order; the others are printed as they are.
struct Set2DNames {
  const char* count;
  const char* notArray;
  const char* noRow;
  const char* index;
};

void ArraySet2DCommon(RValue& r, CInstance* self, int argc, RValue* args, SetForm form) {
  // Indexed by SetForm: plain, pre, post. A new form needs its row at the same place.
  static const Set2DNames kNames[] = {
      {"array_set_2d :: takes 4 arguments", "array_set_2d :: argument 0 is not an array",
       "array_set_2D :: first referenced entry is not an array", "array_set_2d :: variable Index [%d] out of range [%d]"},
      {"array_set_2d_pre :: takes 4 arguments", "array_set_2d_pre :: argument 0 is not an array",
       "array_set_2D_pre :: first referenced entry is not an array",
       "array_set_2d_pre :: variable Index [%d] out of range [%d]"},
      {"array_set_2d_post :: takes 4 arguments", "array_set_2d_post :: argument 0 is not an array",
       "array_set_2D_post :: first referenced entry is not an array",
       "array_set_2d_post :: variable Index [%d] out of range [%d]"},
  };
  const Set2DNames& n = kNames[static_cast<int>(form)];
  if (argc != 4 && form == SetForm::Plain) {
    ReportRuntimeError("%s", n.count);
    return;
  }
  int32_t column = ArgGetInt32(args, 2);
  int32_t row = ArgGetInt32(args, 1);
  RValue* a = Follow(&args[0]);
  if (RValue_GetKind(a) != VALUE_ARRAY) {
    ReportRuntimeError("%s", n.notArray);
    return;
  }
  if (!a->m_pArray) {
    if (form != SetForm::Plain) ReportRuntimeError("%s", n.count);
    return;
  }
  if (argc != 4) {
    ReportRuntimeError("%s", n.count);
    return;
  }
  RValue* rowValue = FetchRowForWrite(a, row, Script_AsObject(self));
  if (!rowValue) {
    ReportRuntimeError("%s", n.noRow);
    return;
  }
  bool failed = false;
  if (form == SetForm::Post) {
    RValueHolder rowHold;
    RValue_CopyConstruct(rowHold.Get(), rowValue);  // keeps the row alive if the read runs code
    // A failed read does not stop the write: both are tried, and one message at the end covers a
    // failure of either.
    failed = !ReadElement(r, rowHold.Get(), column, Script_AsObject(self), false);
    if (!WriteElement(rowHold.Get(), column, &args[3], Script_AsObject(self))) failed = true;
  } else if (!WriteElement(rowValue, column, &args[3], Script_AsObject(self))) {
    failed = true;
  } else if (form == SetForm::Pre) {
    CopyResult(r, &args[3]);
  }
  if (failed) ReportRuntimeError(n.index, g_ArrayIndexError.m_index, g_ArrayIndexError.m_length);
}

void F_ArraySet2D(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  ArraySet2DCommon(r, self, argc, args, SetForm::Plain);
}
void F_ArraySet2DPre(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  ArraySet2DCommon(r, self, argc, args, SetForm::Pre);
}
void F_ArraySet2DPost(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  ArraySet2DCommon(r, self, argc, args, SetForm::Post);
}

void F_ArrayGet2D(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue* a = Follow(&args[0]);
  if (RValue_GetKind(a) != VALUE_ARRAY) {
    ReportRuntimeError("array_get_2D :: argument 0 is not an array");
    return;
  }
  if (argc != 3 || !a->m_pArray) {
    ReportRuntimeError("array_get_2D :: takes 3 arguments");
    return;
  }
  int32_t row = ArgGetInt32(args, 1);
  int32_t column = ArgGetInt32(args, 2);
  // The row is held as a value of its own, so the second read does not depend on the outer array
  // still containing it.
  RValueHolder rowValue;
  bool ok;
  {
    // The owner is switched only for fetching the row; the column is read under the caller's owner
    // again.
    OwnerScope owner(a->m_pArray->m_pOwner);
    ok = ReadElement(*rowValue.Get(), a, row, Script_AsObject(self), false);
  }
  if (!ok) {
    ReportRuntimeError("array_get_2d :: variable Index [%d] out of range [%d]", g_ArrayIndexError.m_index,
                       g_ArrayIndexError.m_length);
    return;
  }
  if (RValue_GetKind(rowValue.Get()) != VALUE_ARRAY || !rowValue->m_pArray) {
    ReportRuntimeError("array_get_2D :: first referenced entry is not an array");
    return;
  }
  if (!ReadElement(r, rowValue.Get(), column, Script_AsObject(self), false))
    ReportRuntimeError("array_get_2d :: variable Index [%d] out of range [%d]", g_ArrayIndexError.m_index,
                       g_ArrayIndexError.m_length);
}

void F_ArrayLength2D(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  // Zero is set first, so each early return below, for a missing argument, a wrong kind or a row
  // that does not exist, answers 0 without a message.
  RValue_ResultReal(r, 0);
  if (argc < 2) return;
  RValue* a = Follow(&args[0]);
  if (RValue_GetKind(a) != VALUE_ARRAY || !a->m_pArray) return;
  int32_t row = ArgGetInt32(args, 1);
  const RValue* e = Array_ElementForRead(a, row);
  if (e && RValue_GetKind(e) == VALUE_ARRAY && e->m_pArray) RValue_ResultReal(r, e->m_pArray->m_length);
}

void F_ArrayHeight2D(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  // Counts the rows, which is simply the length of the outer array. Anything but exactly one array
  // argument gives 0.
  RValue_ResultReal(r, 0);
  if (argc != 1) return;
  RValue* a = Follow(&args[0]);
  if (RValue_GetKind(a) == VALUE_ARRAY && a->m_pArray) RValue_ResultReal(r, a->m_pArray->m_length);
}

void F_ArraySetOwner(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // The argument carries an object's address as an integer. Unlike OwnerScope this restores
  // nothing: the owner stays current until something else sets it.
  g_pCurrentArrayOwner = reinterpret_cast<ZQObjectBase*>(static_cast<intptr_t>(ArgGetInt64(args, 0)));
}

// ---------------------------------------------------------------- whole arrays

const char* Name() {
  // Lets the shared helpers report under the name of the built-in that was called, with a neutral
  // word when no name is known.
  const char* n = ArgGet_CurrentName();
  return n ? n : "array";
}

// Arguments past the count are never read.
bool NeedArgs(int argc, int needed) {
  // Built-ins registered with -1 get whatever number of arguments the script wrote, so this must
  // come before the first access to args.
  if (argc >= needed) return true;
  ReportRuntimeError("%s :: takes at least %d arguments", Name(), needed);
  return false;
}

// A walk over an array as start, number of steps and direction. At is meant for k from 0 to count
// - 1: start 4, count 3 and step -1 give 4, 3, 2.
struct Range {
  int32_t start;
  int32_t count;
  int32_t step;
  int32_t At(int32_t k) const { return start + k * step; }
};

// Turns the optional offset at args[at] and the count after it into a range whose positions all
// lie inside the array. Missing arguments mean the whole array, front to back. An empty array
// gives a count of 0.
Range MakeRange(int32_t length, int argc, RValue* args, int at) {
  // The arithmetic is done in doubles, so infinite or huge arguments are brought within the length
  // before anything is cast to an integer.
  double L = length;
  double o = argc > at ? ArgGetReal(args, at) : 0.0;
  double l = argc > at + 1 ? ArgGetReal(args, at + 1) : L;
  // With length 5, an offset of -2 becomes 3, -9 becomes 0 and 8 becomes 5, one past the end. NaN
  // ends up as 0 on the next line.
  double s = o >= 0 ? std::min(o, L) : std::max(o + L, 0.0);
  if (std::isnan(s)) s = 0;
  s = std::trunc(s);
  Range r{static_cast<int32_t>(s), 0, 1};
  double n;
  // Written as a negation so that a NaN count takes this branch, stays NaN through the minimum and
  // becomes 0 below.
  if (!(l < 0)) {
    n = std::min(l, L - s);
  } else {
    // Walking down from s there are s + 1 positions including 0: offset 3 and count -9 give four
    // steps, 3, 2, 1, 0.
    n = std::min(-l, s + 1);
    r.step = -1;
  }
  if (std::isnan(n) || n < 0) n = 0;
  r.count = static_cast<int32_t>(std::trunc(n));
  // A backward walk that starts one past the end spends its first step on a place that does not
  // exist. Length 3, offset 5 and count -2 give start 3 and two steps, which become start 2 and
  // one step.
  if (r.step < 0 && r.start == length && r.count > 0) {
    r.start = length - 1;
    --r.count;
  }
  return r;
}

// Element k of the traversal if it still exists (a callback may have shortened the array).
const RValue* Visit(const RefArray* a, const Range& range, int32_t k) {
  // The range was computed before the callbacks ran, so the position is checked against the
  // present length. Callers end the walk at the first null.
  int32_t p = range.At(k);
  return p >= 0 && p < a->m_length ? a->At(p) : nullptr;
}

// One script callback with its context; the result is kept for the caller to read.
struct Callback {
  // Bundles the two context instances with the function to call. Use it only after GetCallback has
  // returned true, since function is not tested again here.
  CInstance* self;
  CInstance* other;
  const RValue* function;

  void Call(RValue* result, int argc, const RValue* const* values) const {
    // Three slots are enough for the largest call, the one of array_reduce; argc must not exceed
    // that.
    RValueHolder copies[3];
    RValue* argv[3];
    for (int i = 0; i < argc; ++i) {
      RValue_CopyConstruct(copies[i].Get(), values[i]);  // held: the call may drop the element
      argv[i] = copies[i].Get();
    }
    // The result starts as undefined, so a function that returns nothing does not leave an earlier
    // value behind.
    RValue_Destroy(result);
    RValue_SetUndefined(result);
    CallMethodValue(self, other, result, argc, function, argv);
  }
  bool Test(const RValue* element, int32_t position) const {
    // Passes the element and its position in the array, not the step of the walk, so a backward
    // walk sees falling numbers.
    RValue pos;
    RValue_SetReal(&pos, position);
    const RValue* values[2] = {element, &pos};
    RValueHolder result;
    Call(result.Get(), 2, values);
    return RValueToBool(result.Get());
  }
};

bool GetCallback(Callback* cb, RValue* args, int i, CInstance* self, CInstance* other) {
  cb->self = self;
  cb->other = other;
  cb->function = ArgGetFunction(args, i, self, other);
  // Null means there is nothing to call; callers then return at once and add no message of their
  // own.
  return cb->function != nullptr;
}

// Equality as the searching and distinct-value built-ins use it: two reals closer than the epsilon
// are the same.
bool Same(const RValue* a, const RValue* b) { return CompareValues(a, b, g_CompareEpsilon, false) == 0; }

void F_ArrayCreate(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) return;
  int32_t size = ArgGetInt32(args, 0);
  // The empty array is in place before the size is looked at, so zero or a negative size returns
  // an array of length 0.
  NewArray(r)->m_pArray->m_flags |= RefArray::kFlagFresh;
  if (size <= 0) return;
  RValue zero;
  RValue_SetReal(&zero, 0);
  const RValue* fill = argc > 1 ? &args[1] : &zero;
  // Writing the last element first brings the array to its full size at once; the loop then fills
  // downward without growing it again. Size 4 writes 3, then 2, 1, 0.
  RefArray_SetElement(&r, fill, nullptr, size - 1);  // one growth
  for (int32_t i = size - 2; i >= 0; --i) RefArray_SetElement(&r, fill, nullptr, i);
}

void F_ArrayCreateExt(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (!NeedArgs(argc, 2)) return;
  int32_t size = ArgGetInt32(args, 0);
  // Made before the function is checked, so a second argument that cannot be called still leaves
  // an empty array as the result.
  NewArray(r);
  Callback cb;
  if (!GetCallback(&cb, args, 1, self, other)) return;
  // A second hold on the new array for as long as script code runs between the writes.
  RValueHolder arrayHold;
  RValue_CopyConstruct(arrayHold.Get(), &r);
  // The order is visible to the script: size 3 calls the function with 2, then 1, then 0. The
  // first write brings the array to its final length.
  for (int32_t p = size - 1; p >= 0; --p) {
    RValue pos;
    RValue_SetReal(&pos, p);
    const RValue* values[1] = {&pos};
    RValueHolder value;
    cb.Call(value.Get(), 1, values);
    RefArray_SetElement(&r, value.Get(), nullptr, p);
  }
}

void F_ArrayLength(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue* a = Follow(&args[0]);
  // A value that is not an array leaves the result as it was, without a message; a null array
  // counts as empty.
  if (RValue_GetKind(a) == VALUE_ARRAY) RValue_ResultReal(r, a->m_pArray ? a->m_pArray->m_length : 0);
}

// Nested arrays compared at once, as for the text form; deeper pairs are reported and unequal.
constexpr size_t kMaxCompareNesting = 10000;

// Pairs of nested arrays taken as equal once their comparison begins: a pair met again (an
// array holding itself, or shared below) is equal unless the first comparison finds otherwise,
// which ends the whole one.
struct PairHash {
  // The factor makes the two halves unequal, so a pair and the same pair swapped do not simply
  // fall on one hash.
  size_t operator()(const std::pair<const RefArray*, const RefArray*>& p) const {
    return std::hash<const void*>()(p.first) ^ (std::hash<const void*>()(p.second) * 31);
  }
};
using ComparedPairs = std::unordered_set<std::pair<const RefArray*, const RefArray*>, PairHash>;

int32_t LengthOf(const RefArray* a) { return a ? a->m_length : 0; }

// The pairs being compared are kept in a list, not on the machine stack, so a million nested
// is reported as deep as ten thousand and one. Flat arrays make neither the list nor the set.
int RefArray_Compare(const RefArray* a, const RefArray* b) {
  struct Open {
    const RefArray* a;
    const RefArray* b;
    int32_t next;  // the element compared next
  };
  // Any nonzero result means unequal. Lengths are compared before a pair is opened, here and for
  // nested pairs, so one index is valid on both sides.
  if (LengthOf(a) != LengthOf(b)) return 1;
  std::vector<Open> outer;  // the pairs around the current one, innermost last
  std::optional<ComparedPairs> compared;
  Open at{a, b, 0};
  for (;;) {
    // The elements of the current pair, until a nested pair not met before opens.
    const int32_t length = at.a == at.b ? 0 : LengthOf(at.a);
    // For a pair returned to, this is the element after the nested pair that interrupted it; for a
    // new pair it is 0.
    int32_t i = at.next;
    const RefArray* x = nullptr;
    const RefArray* y = nullptr;
    for (; i < length; ++i) {
      const RValue* u = at.a->At(i);
      const RValue* v = at.b->At(i);
      // Only two arrays open a nested comparison. An array against another kind goes to
      // CompareValues like any plain pair of values.
      if (RValue_GetKind(u) != VALUE_ARRAY || RValue_GetKind(v) != VALUE_ARRAY) {
        const int c = CompareValues(u, v, g_CompareEpsilon, false);
        if (c != 0) return c;
        continue;
      }
      x = u->m_pArray;
      y = v->m_pArray;
      if (x == y) continue;
      if (LengthOf(x) != LengthOf(y)) return 1;
      if (!compared) compared.emplace();
      // A pair already in the set is passed over as equal and the loop goes on. That is what ends
      // the comparison of two arrays that each hold themselves.
      if (compared->insert({x, y}).second) break;
    }
    if (i < length) {
      // The outer pairs plus the current one are open at this point, so with ten thousand open the
      // next level is refused and the arrays count as unequal.
      if (outer.size() + 1 >= kMaxCompareNesting) {
        ReportRuntimeError("array_equals :: nesting too deep");
        return 1;
      }
      // Saved with i + 1, so on return the comparison continues after the nested pair and does not
      // open it again.
      outer.push_back({at.a, at.b, i + 1});
      at = {x, y, 0};
      continue;
    }
    // The current pair has no difference left. With no pair around it the whole comparison is
    // equal; otherwise the innermost outer pair resumes.
    if (outer.empty()) return 0;
    at = outer.back();
    outer.pop_back();
  }
}

void F_ArrayEquals(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  // Set before the checks, so a wrong argument count or an argument that is no array answers
  // false.
  RValue_ResultBool(r, false);
  if (argc != 2) {
    ReportRuntimeError("array_equals :: takes 2 arguments");
    return;
  }
  RefArray* a = ArgGetArray(args, 0, false);
  if (!a) return;
  RefArray* b = ArgGetArray(args, 1, false);
  if (!b) return;
  RValue_ResultBool(r, RefArray_Compare(a, b) == 0);
}

void F_ArrayFirst(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RefArray* a = ArgGetArray(args, 0, false);
  // An empty array leaves the result untouched and gives no message; array_last does the same.
  if (a && a->m_length > 0) CopyResult(r, a->At(0));
}
void F_ArrayLast(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RefArray* a = ArgGetArray(args, 0, false);
  if (a && a->m_length > 0) CopyResult(r, a->At(a->m_length - 1));
}

// The array argument as a value for element writes (the record is the one given).
RValue AsValue(RefArray* a) {
  // This wrapper takes no hold of its own on the array, so it must not be destroyed as a value.
  // Code that needs the array to outlive script calls makes a counted copy of it, as the keep
  // holders do.
  RValue v;
  v.m_pArray = a;
  v.m_flags = 0;
  v.m_kind = VALUE_ARRAY;
  return v;
}

void F_ArrayPush(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
  if (!NeedArgs(argc, 1)) return;
  // True is passed by the built-ins that change the array in place, false by those that only read
  // it.
  RefArray* a = ArgGetArray(args, 0, true);
  if (!a) return;
  int32_t k = argc - 1;
  if (k <= 0) return;
  OwnerScope owner(a->m_pOwner);
  RValue v = AsValue(a);
  int32_t L = a->m_length;
  // The last argument is written first so that the array grows once: two values pushed onto length
  // 3 go to 4, then 3. L is read before the loop because the first write already changes the
  // length.
  for (int32_t i = k - 1; i >= 0; --i) ArraySetValue(&v, &args[1 + i], Script_AsObject(self), L + i);
}

// Removes count elements from position first, moving the rest down.
void RemoveRange(RefArray* a, int32_t first, int32_t count) {
  // The range must lie inside the array; callers get it from MakeRange or have tested that the
  // array is not empty.
  if (count <= 0) return;
  for (int32_t i = first; i < first + count; ++i) {
    RValue_Destroy(a->At(i));
    RValue_SetUndefined(a->At(i));
  }
  // The elements move as raw bytes, so no reference count changes: each one still has one owner,
  // now at a lower place.
  std::memmove(static_cast<void*>(a->At(first)), a->At(first + count),
               sizeof(RValue) * static_cast<size_t>(a->m_length - first - count));
  // The moved elements also remain at their old places as stale copies. Clearing the last count
  // places keeps Array_SetLength from releasing them a second time. With length 5, removing two
  // from 1 moves 3 and 4 down to 1 and 2, clears 3 and 4 and leaves length 3.
  std::memset(static_cast<void*>(a->At(a->m_length - count)), 0, sizeof(RValue) * static_cast<size_t>(count));
  Array_SetLength(a, a->m_length - count);
}

void F_ArrayPop(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RefArray* a = ArgGetArray(args, 0, true);
  if (!a || a->m_length == 0) return;
  // The value is copied out before the removal releases the element.
  CopyResult(r, a->At(a->m_length - 1));
  RemoveRange(a, a->m_length - 1, 1);
}
void F_ArrayShift(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RefArray* a = ArgGetArray(args, 0, true);
  if (!a || a->m_length == 0) return;
  CopyResult(r, a->At(0));
  // Everything behind the first element moves down one place, so a shift costs time in proportion
  // to the length, unlike a pop.
  RemoveRange(a, 0, 1);
}

void F_ArrayInsert(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
  if (argc < 3) {
    ReportRuntimeError("array_insert :: takes at least 3 arguments, got %d", argc);
    return;
  }
  RefArray* a = ArgGetArray(args, 0, true);
  if (!a) return;
  int32_t i = ArgGetInt32(args, 1);
  int32_t L = a->m_length;
  // Negative positions count from the end and stop at the front: with length 4, -1 becomes 3, so
  // the values go before the last element, and -9 becomes 0.
  if (i < -L) i = -L;
  if (i < 0) i += L;
  int32_t k = argc - 2;
  // Added in 64 bits, since a large index plus the number of values could overflow the 32-bit
  // length.
  if (static_cast<int64_t>(std::max(i, L)) + k > INT32_MAX - 1) {
    ReportRuntimeError("array_insert :: index %d out of range", i);
    return;
  }
  // An index past the end leaves a gap that reads as real 0: one value at index 5 of a two-element
  // array gives length 6, with zeros at 2 to 4.
  int32_t newLength = std::max(L, i) + k;
  Array_SetLength(a, newLength);
  if (i < L) {
    std::memmove(static_cast<void*>(a->At(i + k)), a->At(i), sizeof(RValue) * static_cast<size_t>(L - i));
    // The opened places still hold the bytes of elements that now live k places higher. They are
    // cleared so that the writes below do not release those elements.
    std::memset(static_cast<void*>(a->At(i)), 0, sizeof(RValue) * static_cast<size_t>(k));
  }
  OwnerScope owner(a->m_pOwner);
  RValue v = AsValue(a);
  for (int32_t j = k - 1; j >= 0; --j) ArraySetValue(&v, &args[2 + j], Script_AsObject(self), i + j);
}

void F_ArrayDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  RefArray* a = ArgGetArray(args, 0, true);
  if (!a) return;
  if (argc < 3) {
    ReportRuntimeError("array_delete :: takes 3 arguments.");
    return;
  }
  Range range = MakeRange(a->m_length, argc, args, 1);
  if (range.count <= 0) return;
  // For removal only the block matters, not the direction. A backward range of two from 3 covers 3
  // and 2, so its lowest position is 3 - 2 + 1 = 2.
  int32_t low = range.step > 0 ? range.start : range.start - range.count + 1;
  RemoveRange(a, low, range.count);
}

void F_ArrayResize(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (!NeedArgs(argc, 2)) return;
  RefArray* a = ArgGetArray(args, 0, true);
  if (!a) return;
  // A negative size empties the array, as Array_SetLength raises it to 0.
  Array_SetLength(a, ArgGetInt32(args, 1));
}

void F_ArrayCopy(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
  if (argc != 5) {
    ReportRuntimeError("array_copy :: takes 5 arguments");
    return;
  }
  RefArray* d = ArgGetArray(args, 0, true);
  if (!d) return;
  double t = ArgGetReal(args, 1);
  RefArray* s = ArgGetArray(args, 2, false);
  if (!s) return;
  Range range = MakeRange(s->m_length, 5, args, 3);
  if (range.count <= 0) return;
  double D = d->m_length;
  // The destination is kept as a double like the range: on length 4, -1 becomes 3 and -9 becomes
  // 0. A position past the end is allowed and grows the array.
  if (t <= -D) t = -D;
  if (t < 0) t += D;
  // The negated form also catches a NaN position, which would pass an ordinary greater-than test,
  // and so guards the cast to an integer below.
  if (!(t + range.count < INT32_MAX)) {
    ReportRuntimeError("array_copy :: destination index out of range");
    return;
  }
  // The source elements are taken first so that a copy within one array reads the old values;
  // the game copies small arrays hundreds of times a frame, which take no allocation here.
  constexpr int32_t kInline = 16;
  RValueHolder inlineValues[kInline];
  std::vector<RValueHolder> heapValues;
  RValueHolder* values = inlineValues;
  // Up to sixteen elements use the holders on the machine stack; more get a heap block, and values
  // points at whichever is in use.
  if (range.count > kInline) {
    heapValues = std::vector<RValueHolder>(static_cast<size_t>(range.count));
    values = heapValues.data();
  }
  for (int32_t k = 0; k < range.count; ++k) RValue_CopyConstruct(values[k].Get(), s->At(range.At(k)));
  RValue v = AsValue(d);
  // From the last element down, so that the destination grows once. A backward source range
  // arrives in walking order: source positions 3 and 2 go to t and t + 1.
  for (int32_t k = range.count - 1; k >= 0; --k)
    RefArray_SetElement(&v, values[k].Get(), Script_AsObject(self), static_cast<int32_t>(std::trunc(t + k)));
}

// ---------------------------------------------------------------- sorting

struct SortContext {
  int mode;  // 0 ascending, 1 descending, 2 script comparator
  Callback cb;
};

int CompareForSort(void* context, const void* pa, const void* pb) {
  auto* ctx = static_cast<SortContext*>(context);
  const auto* a = static_cast<const RValue*>(pa);
  const auto* b = static_cast<const RValue*>(pb);
  if (ctx->mode != 2) {
    int c = CompareValues(a, b, g_CompareEpsilon, false);
    if (c == COMPARE_NOT_COMPARABLE) return ctx->mode == 0 ? -1 : 1;
    return ctx->mode == 0 ? c : -c;
  }
  // A script comparator gets just the two elements. Its answer is turned into an integer and only
  // the sign is used.
  const RValue* values[2] = {a, b};
  RValueHolder result;
  ctx->cb.Call(result.Get(), 2, values);
  int32_t c = RValueToInt32(result.Get());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void F_ArraySort(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (!NeedArgs(argc, 2)) return;
  RefArray* a = ArgGetArray(args, 0, true);
  if (!a) return;
  SortContext ctx{};
  uint32_t kind = RValue_GetKind(&args[1]);
  // A boolean picks the built-in order, true for ascending and false for descending. Any other
  // kind must be something that can be called.
  if (kind == VALUE_BOOL) {
    ctx.mode = ArgGetBool(args, 1) ? 0 : 1;
  } else {
    ctx.mode = 2;
    if (!GetCallback(&ctx.cb, args, 1, self, other)) return;
  }
  int32_t n = a->m_length;
  if (n < 2) return;
  // Sorted in a private copy: a comparator may change or drop the array meanwhile.
  std::vector<RValueHolder> copy(static_cast<size_t>(n));
  // Two lists with different jobs: copy owns the values and is never reordered, while block holds
  // plain duplicates of the records that the sort may move about freely.
  std::vector<RValue> block(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    RValue_CopyConstruct(copy[static_cast<size_t>(i)].Get(), a->At(i));
    block[static_cast<size_t>(i)] = *copy[static_cast<size_t>(i)].Get();
  }
  RValueHolder keep;  // the array stays alive through the comparator's calls
  RValue av = AsValue(a);
  RValue_CopyConstruct(keep.Get(), &av);
  Sort_Elements(block.data(), block.size(), sizeof(RValue), CompareForSort, &ctx);
  // If the comparator shortened the array from 5 to 3 elements, only the first three sorted values
  // are written back; elements it added stay behind the sorted ones.
  int32_t limit = std::min(n, a->m_length);
  GCOwnerScope scope(a->m_pCollector);
  for (int32_t i = 0; i < limit; ++i) RValue_Assign(a->At(i), &block[static_cast<size_t>(i)]);
}

void Shuffle(RValue* base, int32_t n) {
  // Eight random swaps per element, 80 for ten elements. The counter is 64 bits wide because eight
  // times a large length does not fit in 32. The records are exchanged whole, so nothing is copied
  // or released.
  for (int64_t swaps = 8LL * n; swaps > 0; --swaps) {
    int32_t i = Random_IRandom(n);
    int32_t j = Random_IRandom(n);
    std::swap(base[i], base[j]);
  }
}

void F_ArrayShuffleExt(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (!NeedArgs(argc, 1)) return;
  RefArray* a = ArgGetArray(args, 0, true);
  if (!a) return;
  Range range = MakeRange(a->m_length, argc, args, 1);
  if (range.count <= 1) return;
  int32_t low = range.step > 0 ? range.start : range.start - range.count + 1;
  Shuffle(a->At(low), range.count);
}

void F_ArrayShuffle(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (!NeedArgs(argc, 1)) return;
  RefArray* a = ArgGetArray(args, 0, false);
  if (!a) return;
  Range range = MakeRange(a->m_length, argc, args, 1);
  NewArray(r);
  if (range.count <= 0) return;
  int32_t low = range.step > 0 ? range.start : range.start - range.count + 1;
  // The source stays as it is: the range is copied in its original order, highest place first so
  // that the result grows once, and only the copy is shuffled.
  RefArray_SetElement(&r, a->At(low + range.count - 1), nullptr, range.count - 1);
  for (int32_t k = range.count - 2; k >= 0; --k) RefArray_SetElement(&r, a->At(low + k), nullptr, k);
  Shuffle(r.m_pArray->At(0), range.count);
}

void F_ArrayReverseExt(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(r, 0);
  if (!NeedArgs(argc, 1)) return;
  RefArray* a = ArgGetArray(args, 0, true);
  if (!a) return;
  Range range = MakeRange(a->m_length, argc, args, 1);
  // Swaps the outermost pair of the walk and works inward: of five elements 0 and 4 change places,
  // then 1 and 3, and the middle one stays. Elements outside the range keep theirs.
  for (int32_t k = 0; k < range.count / 2; ++k) std::swap(*a->At(range.At(k)), *a->At(range.At(range.count - 1 - k)));
  RValue_ResultReal(r, range.count);
}

void F_ArrayReverse(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (!NeedArgs(argc, 1)) return;
  RefArray* a = ArgGetArray(args, 0, false);
  if (!a) return;
  Range range = MakeRange(a->m_length, argc, args, 1);
  NewArray(r);
  // The first write goes to the last place and sizes the result. A backward range is reversed too,
  // so its elements come out in their original order.
  for (int32_t k = 0; k < range.count; ++k) RefArray_SetElement(&r, a->At(range.At(k)), nullptr, range.count - 1 - k);
}

// ---------------------------------------------------------------- search

void F_ArrayContains(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultBool(r, false);
  if (!NeedArgs(argc, 2)) return;
  RefArray* a = ArgGetArray(args, 0, false);
  if (!a) return;
  // The range follows the value, as arguments 2 and 3. It only narrows where to look; the
  // direction does not change the answer.
  Range range = MakeRange(a->m_length, argc, args, 2);
  for (int32_t k = 0; k < range.count; ++k)
    if (Same(a->At(range.At(k)), &args[1])) {
      RValue_ResultBool(r, true);
      return;
    }
}

void F_ArrayContainsExt(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultBool(r, false);
  if (!NeedArgs(argc, 2)) return;
  RefArray* a = ArgGetArray(args, 0, false);
  if (!a) return;
  RefArray* values = ArgGetArray(args, 1, false);
  if (!values) return;
  bool requireAll = argc > 2 && ArgGetBool(args, 2);
  // With nothing to look for the answer is true, whether one match or all were asked for, and even
  // for an empty array.
  if (values->m_length == 0) {
    RValue_ResultBool(r, true);
    return;
  }
  Range range = MakeRange(a->m_length, argc, args, 3);
  int32_t matched = 0;
  for (int32_t k = 0; k < range.count; ++k) {
    const RValue* e = a->At(range.At(k));
    bool any = false;
    for (int32_t j = 0; j < values->m_length && !any; ++j) any = Same(e, values->At(j));
    if (!any) continue;
    if (!requireAll) {
      RValue_ResultBool(r, true);
      return;
    }
    ++matched;
  }
  if (requireAll) RValue_ResultBool(r, matched == values->m_length);
}

void F_ArrayGetIndex(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_ResultReal(r, -1);
  if (!NeedArgs(argc, 2)) return;
  RefArray* a = ArgGetArray(args, 0, false);
  if (!a) return;
  Range range = MakeRange(a->m_length, argc, args, 2);
  for (int32_t k = 0; k < range.count; ++k)
    if (Same(a->At(range.At(k)), &args[1])) {
      // Returns the position in the array and not the step, so a backward range finds the last
      // match: for 1 in [1, 2, 1] with offset -1 and count -3 the answer is 2.
      RValue_ResultReal(r, range.At(k));
      return;
    }
}

// ---------------------------------------------------------------- higher-order

enum class Walk { FindIndex, ForEach, Any, All, Filter, FilterExt, Map, MapExt, CopyWhile };

// One loop serves nine built-ins. Arguments are the array, the function and an optional range;
// walk decides how the function's answer is used and what the result is. The range is fixed at the
// start, so elements added by a callback are not visited.
void HigherOrder(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args, Walk walk) {
  // These are the answers when nothing is found, the range is empty or an argument is bad; "all"
  // is true for no elements. The kinds not listed set nothing here.
  switch (walk) {
    case Walk::FindIndex: RValue_ResultReal(r, -1); break;
    case Walk::Any: RValue_ResultBool(r, false); break;
    case Walk::All: RValue_ResultBool(r, true); break;
    case Walk::FilterExt:
    case Walk::MapExt: RValue_ResultReal(r, 0); break;
    default: break;
  }
  if (!NeedArgs(argc, 2)) return;
  bool inPlace = walk == Walk::FilterExt || walk == Walk::MapExt;
  RefArray* a = ArgGetArray(args, 0, inPlace);
  if (!a) return;
  Callback cb;
  if (!GetCallback(&cb, args, 1, self, other)) return;
  Range range = MakeRange(a->m_length, argc, args, 2);
  bool makesArray = walk == Walk::Filter || walk == Walk::Map || walk == Walk::CopyWhile;
  // Made only once the array and the function are known to be good, so a bad argument leaves the
  // result without a new array.
  if (makesArray) NewArray(r);
  RValueHolder keep;  // the array stays alive through the calls
  RValue av = AsValue(a);
  RValue_CopyConstruct(keep.Get(), &av);
  int32_t written = 0;
  for (int32_t k = 0; k < range.count; ++k) {
    // Fetched anew on each step, because a callback may have moved or shortened the array's
    // storage.
    const RValue* e = Visit(a, range, k);
    if (!e) break;
    int32_t p = range.At(k);
    switch (walk) {
      case Walk::FindIndex:
        if (cb.Test(e, p)) {
          RValue_ResultReal(r, p);
          return;
        }
        break;
      // The function's answer is ignored, so a callback cannot end this walk by returning false.
      case Walk::ForEach: cb.Test(e, p); break;
      case Walk::Any:
        if (cb.Test(e, p)) {
          RValue_ResultBool(r, true);
          return;
        }
        break;
      case Walk::All:
        if (!cb.Test(e, p)) {
          RValue_ResultBool(r, false);
          return;
        }
        break;
      case Walk::Filter: {
        // The callback may overwrite or remove the element, so a held copy is both tested and
        // kept. The other two filtering kinds do the same.
        RValueHolder element;
        RValue_CopyConstruct(element.Get(), e);
        if (cb.Test(element.Get(), p)) Append(&r, element.Get());
        break;
      }
      case Walk::FilterExt: {
        RValueHolder element;
        RValue_CopyConstruct(element.Get(), e);
        if (cb.Test(element.Get(), p)) {
          // Kept elements are packed into the first places of the walk, which never run ahead of
          // the element being read. Keeping the even numbers of [1, 2, 3, 4] leaves [2, 4, 3, 4]
          // and returns 2: the length does not change, and the result tells how many are valid.
          int32_t to = range.At(written++);
          if (to >= 0 && to < a->m_length) RefArray_SetElement(&av, element.Get(), Script_AsObject(self), to);
        }
        break;
      }
      case Walk::Map:
      case Walk::MapExt: {
        RValue pos;
        RValue_SetReal(&pos, p);
        const RValue* values[2] = {e, &pos};
        RValueHolder result;
        cb.Call(result.Get(), 2, values);
        // The new array takes each answer at its end. The in-place form writes it back to the
        // element's own position, but only if that still exists after the call.
        if (walk == Walk::Map)
          Append(&r, result.Get());
        else if (p < a->m_length)
          RefArray_SetElement(&av, result.Get(), Script_AsObject(self), p);
        break;
      }
      case Walk::CopyWhile: {
        RValueHolder element;
        RValue_CopyConstruct(element.Get(), e);
        // The first false answer ends the walk, and the result keeps the elements accepted before
        // it.
        if (!cb.Test(element.Get(), p)) return;
        Append(&r, element.Get());
        break;
      }
    }
  }
  if (walk == Walk::FilterExt) RValue_ResultReal(r, written);
  if (walk == Walk::MapExt) RValue_ResultReal(r, range.count);
}

// Makes the nine entry points, which differ only in the Walk value they pass on.
#define KF_WALK(fn, kind)                                                     \
  void fn(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args) { \
    HigherOrder(r, self, other, argc, args, Walk::kind);                      \
  }
KF_WALK(F_ArrayFindIndex, FindIndex)
KF_WALK(F_ArrayForeach, ForEach)
KF_WALK(F_ArrayAny, Any)
KF_WALK(F_ArrayAll, All)
KF_WALK(F_ArrayFilter, Filter)
KF_WALK(F_ArrayFilterExt, FilterExt)
KF_WALK(F_ArrayMap, Map)
KF_WALK(F_ArrayMapExt, MapExt)
KF_WALK(F_ArrayCopyWhile, CopyWhile)
#undef KF_WALK

void F_ArrayReduce(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (!NeedArgs(argc, 2)) return;
  RefArray* a = ArgGetArray(args, 0, false);
  if (!a) return;
  Callback cb;
  if (!GetCallback(&cb, args, 1, self, other)) return;
  // The range begins after the initial value, as arguments 3 and 4, so without an initial value
  // the whole array is used.
  Range range = MakeRange(a->m_length, argc, args, 3);
  RValueHolder acc;
  int32_t k = 0;
  // Whether a start value exists depends on the number of arguments, so an undefined that is
  // passed explicitly counts as one.
  if (argc >= 3) {
    RValue_CopyConstruct(acc.Get(), &args[2]);
  } else {
    if (range.count <= 0) {
      ReportRuntimeError("array_reduce :: called with both empty array and no initial value");
      return;
    }
    // The first element becomes the start value and is not passed to the function again: summing
    // [1, 2, 3] begins with 1 and makes two calls, giving 3 and then 6.
    RValue_CopyConstruct(acc.Get(), a->At(range.start));
    k = 1;
  }
  // Keeps the array alive while script code runs, as in HigherOrder.
  RValueHolder keep;
  RValue av = AsValue(a);
  RValue_CopyConstruct(keep.Get(), &av);
  for (; k < range.count; ++k) {
    const RValue* e = Visit(a, range, k);
    if (!e) break;
    RValue pos;
    RValue_SetReal(&pos, range.At(k));
    const RValue* values[3] = {acc.Get(), e, &pos};
    RValueHolder next;
    cb.Call(next.Get(), 3, values);
    // The answer goes into a separate holder first, since the old accumulated value is one of the
    // arguments of the call that produces it.
    RValue_Assign(acc.Get(), next.Get());
  }
  CopyResult(r, acc.Get());
}

// ---------------------------------------------------------------- distinct values

// Values seen so far: same hash key and equal by the comparison epsilon.
class DistinctSet {
 public:
  // Index of the recorded value equal to v, or -1.
  int32_t Find(const RValue* v) const {
    // The hash narrows the search to a few candidates and the comparison then decides, so values
    // that share a hash by accident stay apart.
    auto span = m_byHash.equal_range(RValueToHash(v));
    for (auto it = span.first; it != span.second; ++it)
      if (Same(m_values[static_cast<size_t>(it->second)], v)) return it->second;
    return -1;
  }
  int32_t Add(const RValue* v) {
    // Numbers are handed out from 0 in the order of adding. The intersection relies on this to
    // keep a list of its own in step.
    int32_t index = static_cast<int32_t>(m_values.size());
    // Only the address is stored, so the value must stay where it is for as long as the set is
    // used.
    m_values.push_back(v);
    m_byHash.emplace(RValueToHash(v), index);
    return index;
  }

 private:
  std::vector<const RValue*> m_values;  // elements of arrays held for the call
  std::unordered_multimap<uint32_t, int32_t> m_byHash;
};

void F_ArrayConcat(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) {
    ReportRuntimeError("array_concat :: needs at least 2 arguments to operate on");
    return;
  }
  NewArray(r);
  for (int i = 0; i < argc; ++i) {
    RefArray* a = ArgGetArray(args, i, false);
    // An argument that is no array stops the work, and the result keeps what was appended up to
    // then. The first argument is treated like the others.
    if (!a) return;
    for (int32_t p = 0; p < a->m_length; ++p) Append(&r, a->At(p));
  }
}

void F_ArrayUnion(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) {
    ReportRuntimeError("array_union :: needs at least 2 arguments to operate on");
    return;
  }
  NewArray(r);
  DistinctSet seen;
  for (int i = 0; i < argc; ++i) {
    RefArray* a = ArgGetArray(args, i, false);
    if (!a) return;
    for (int32_t p = 0; p < a->m_length; ++p)
      if (seen.Find(a->At(p)) < 0) {
        // The address points into the argument's array, which is not changed here; the copies go
        // to a separate result. Order follows the first appearance over all arguments.
        seen.Add(a->At(p));
        Append(&r, a->At(p));
      }
  }
}

void F_ArrayIntersection(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) {
    ReportRuntimeError("array_intersection :: needs at least 2 arguments to operate on");
    return;
  }
  NewArray(r);
  RefArray* first = ArgGetArray(args, 0, false);
  if (!first) return;
  // Per distinct value: the last argument up to which it was present in every one.
  DistinctSet seen;
  std::vector<int> lastPresent;
  // Starts with the second argument, whose values are the only candidates; the first array is used
  // at the end to choose and order the result.
  for (int i = 1; i < argc; ++i) {
    RefArray* a = ArgGetArray(args, i, false);
    if (!a) return;
    for (int32_t p = 0; p < a->m_length; ++p) {
      int32_t at = seen.Find(a->At(p));
      if (at < 0) {
        // A value missing from the second array cannot be common to all, so later arrays add
        // nothing new.
        if (i != 1) continue;
        seen.Add(a->At(p));
        lastPresent.push_back(1);
      } else if (lastPresent[static_cast<size_t>(at)] == i - 1) {
        // Moves up by one only if the value was present in the array just before. With three
        // arguments a value of the second starts at 1 and reaches 2 if the third has it too. A
        // repeat within one array changes nothing.
        lastPresent[static_cast<size_t>(at)] = i;
      }
    }
  }
  // Marks values already given out, so a value repeated in the first array appears once in the
  // result.
  std::vector<bool> taken(lastPresent.size(), false);
  for (int32_t p = 0; p < first->m_length; ++p) {
    int32_t at = seen.Find(first->At(p));
    if (at < 0 || lastPresent[static_cast<size_t>(at)] != argc - 1 || taken[static_cast<size_t>(at)]) continue;
    taken[static_cast<size_t>(at)] = true;
    Append(&r, first->At(p));
  }
}

void Unique(RValue& r, int argc, RValue* args, bool inPlace, CInstance* self) {
  if (inPlace) RValue_ResultReal(r, 0);
  if (!NeedArgs(argc, 1)) return;
  RefArray* a = ArgGetArray(args, 0, inPlace);
  if (!a) return;
  Range range = MakeRange(a->m_length, argc, args, 1);
  DistinctSet seen;
  // Sized for the whole range in advance: the set stores addresses of these holders, and a list
  // that grew would move them.
  std::vector<RValueHolder> kept(static_cast<size_t>(range.count));
  int32_t n = 0;
  for (int32_t k = 0; k < range.count; ++k) {
    const RValue* e = a->At(range.At(k));
    if (seen.Find(e) >= 0) continue;
    // The first equal element in walking order is the one kept, so a backward range keeps the last
    // occurrence in the array.
    RValue_CopyConstruct(kept[static_cast<size_t>(n)].Get(), e);
    seen.Add(kept[static_cast<size_t>(n)].Get());
    ++n;
  }
  if (!inPlace) {
    NewArray(r);
    for (int32_t k = 0; k < n; ++k) Append(&r, kept[static_cast<size_t>(k)].Get());
    return;
  }
  RValue av = AsValue(a);
  // The distinct values are written over the first places of the walk and the rest is left alone.
  // [3, 3, 5] becomes [3, 5, 5] with the result 2. Working from held copies, the writes cannot
  // disturb values still to be placed.
  for (int32_t k = 0; k < n; ++k) RefArray_SetElement(&av, kept[static_cast<size_t>(k)].Get(), Script_AsObject(self), range.At(k));
  RValue_ResultReal(r, n);
}

void F_ArrayUnique(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) { Unique(r, argc, args, false, self); }
void F_ArrayUniqueExt(RValue& r, CInstance* self, CInstance*, int argc, RValue* args) {
  Unique(r, argc, args, true, self);
}

}  // namespace

RValue* Array_GetDirect(RValue* result, RValue* arrayValue, int32_t index, bool forWrite) {
  // Shares the read of the array_get built-in but passes no instance. A bad index is reported in
  // that built-in's words, while a value that is no array is answered silently.
  RValue* a = Follow(arrayValue);
  if (RValue_GetKind(a) != VALUE_ARRAY || !a->m_pArray) {
    RValue_Destroy(result);
    RValue_SetUndefined(result);
    return result;
  }
  if (!ReadElement(*result, a, index, nullptr, forWrite))
    ReportRuntimeError("array_get :: Index [%d] out of range [%d]", g_ArrayIndexError.m_index, g_ArrayIndexError.m_length);
  return result;
}

void Array_SetDirect(RValue* arrayValue, int32_t index, const RValue* value) {
  // Reports a wrong kind and a null array as two different errors, in the words of array_set, so
  // scripts see the same messages whichever way the write was compiled.
  RValue* a = Follow(arrayValue);
  if (RValue_GetKind(a) != VALUE_ARRAY) {
    ReportRuntimeError("array_set :: argument 0 is not an array");
    return;
  }
  if (!a->m_pArray) {
    ReportRuntimeError("array_set :: takes 3 arguments");
    return;
  }
  if (!WriteElement(a, index, value, nullptr))
    ReportRuntimeError("array_set :: variable Index [%d] out of range [%d]", g_ArrayIndexError.m_index,
                       g_ArrayIndexError.m_length);
}

void Array_SetLength(RefArray* a, int32_t length) {
  if (!a) return;
  int32_t n = std::max(length, 0);
  for (int32_t i = n; i < a->m_length; ++i) {
    // Released here before the record is resized, and marked undefined so that no reference is
    // left in the places being cut off. When the array grows the loop does nothing.
    RValue_Destroy(a->At(i));
    RValue_SetUndefined(a->At(i));
  }
  RefArray_SetLength(a, n);
}

// Ties each script name to its function and argument count. A count of -1 marks built-ins with
// optional or repeated arguments, and each of those tests argc itself before using the arguments.
// array_length and array_length_1d share one function.
void Builtins_Register_Arrays() {
  Function_Add("array_get", F_ArrayGet, 2);
  Function_Add("array_set", F_ArraySet, 3);
  Function_Add("array_set_pre", F_ArraySetPre, 3);
  Function_Add("array_set_post", F_ArraySetPost, 3);
  Function_Add("array_get_2D", F_ArrayGet2D, 3);
  Function_Add("array_set_2D", F_ArraySet2D, 4);
  Function_Add("array_set_2D_pre", F_ArraySet2DPre, 4);
  Function_Add("array_set_2D_post", F_ArraySet2DPost, 4);
  Function_Add("array_length_2d", F_ArrayLength2D, 2);
  Function_Add("array_height_2d", F_ArrayHeight2D, 1);
  Function_Add("@@array_set_owner@@", F_ArraySetOwner, 1);
  Function_Add("array_create", F_ArrayCreate, -1);
  Function_Add("array_create_ext", F_ArrayCreateExt, 2);
  Function_Add("array_length", F_ArrayLength, 1);
  Function_Add("array_length_1d", F_ArrayLength, 1);
  Function_Add("array_equals", F_ArrayEquals, 2);
  Function_Add("array_first", F_ArrayFirst, 1);
  Function_Add("array_last", F_ArrayLast, 1);
  Function_Add("array_push", F_ArrayPush, -1);
  Function_Add("array_pop", F_ArrayPop, 1);
  Function_Add("array_shift", F_ArrayShift, 1);
  Function_Add("array_insert", F_ArrayInsert, -1);
  Function_Add("array_delete", F_ArrayDelete, 3);
  Function_Add("array_resize", F_ArrayResize, 2);
  Function_Add("array_copy", F_ArrayCopy, 5);
  Function_Add("array_sort", F_ArraySort, 2);
  Function_Add("array_shuffle_ext", F_ArrayShuffleExt, -1);
  Function_Add("array_reverse_ext", F_ArrayReverseExt, -1);
  Function_Add("array_contains", F_ArrayContains, -1);
  Function_Add("array_contains_ext", F_ArrayContainsExt, -1);
  Function_Add("array_get_index", F_ArrayGetIndex, -1);
  Function_Add("array_find_index", F_ArrayFindIndex, -1);
  Function_Add("array_foreach", F_ArrayForeach, -1);
  Function_Add("array_any", F_ArrayAny, -1);
  Function_Add("array_all", F_ArrayAll, -1);
  Function_Add("array_filter", F_ArrayFilter, -1);
  Function_Add("array_filter_ext", F_ArrayFilterExt, -1);
  Function_Add("array_map", F_ArrayMap, -1);
  Function_Add("array_map_ext", F_ArrayMapExt, -1);
  Function_Add("array_reduce", F_ArrayReduce, -1);
  Function_Add("array_copy_while", F_ArrayCopyWhile, -1);
  Function_Add("array_concat", F_ArrayConcat, -1);
  Function_Add("array_union", F_ArrayUnion, -1);
  Function_Add("array_intersection", F_ArrayIntersection, -1);
  Function_Add("array_unique", F_ArrayUnique, -1);
  Function_Add("array_unique_ext", F_ArrayUniqueExt, -1);
  Function_Add("array_reverse", F_ArrayReverse, -1);
  Function_Add("array_shuffle", F_ArrayShuffle, -1);
}
