#pragma once
// The walk a value's record is written in: a record may be read back, and a script's array may
// hold itself or nest a million deep, so the arrays open are kept in a list, not on the machine
// stack, and those that cannot be written are handed over to be marked instead.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"

// Hands every value of the record in order: a non-array to scalar(value); an array to
// array(length), then its elements; an array inside itself or inside maxNesting arrays to
// refused(why), with why "recursive array found" or "nesting too deep", and not its elements.
// Each format passes the nesting its reader takes, so what is written reads back; that bound is
// small, so an array is looked for among the open ones directly.
template <class Scalar, class Array, class Refused>
void WalkValueRecord(const RValue* value, size_t maxNesting, Scalar&& scalar, Array&& array, Refused&& refused) {
  struct Open {
    const RefArray* array;
    int32_t next;  // the element handed next
  };
  std::vector<Open> open;
  const auto inside = [&open](const RefArray* a) {
    return std::any_of(open.begin(), open.end(), [a](const Open& o) { return o.array == a; });
  };
  const RValue* next = value;
  for (;;) {
    if (RValue_GetKind(next) != VALUE_ARRAY) {
      scalar(next);
    } else if (const RefArray* a = next->m_pArray; a && inside(a)) {
      refused("recursive array found");
    } else if (open.size() >= maxNesting) {
      refused("nesting too deep");
    } else {
      const int32_t length = a ? a->m_length : 0;
      array(length);
      if (length > 0) {
        open.push_back({a, 0});
      }
    }
    // The next element of the innermost array not finished, closing those that are.
    while (!open.empty() && open.back().next == open.back().array->m_length) {
      open.pop_back();
    }
    if (open.empty()) return;
    next = open.back().array->At(open.back().next++);
  }
}
