#pragma once
// Array writes with copy-on-write, growth and immutability, and the general read and write
// of a member slot or element that honours property objects. Main thread only.
#include <cstdint>

#include "runtime/objects/ZQObject.h"

struct RValue;
struct RefArray;

// The array index that means "no index": the whole variable.
constexpr int32_t kNoArrayIndex = static_cast<int32_t>(0x80000000u);

// Filled by operations that meet a bad index; the variable access and the interpreter
// read it and produce the message.
struct ArrayIndexError {
  bool m_pending;
  int32_t m_index;
  int32_t m_length;  // 0 when the value was not an array
};
extern ArrayIndexError g_ArrayIndexError;

// The object whose variable is being read or written (maintained by the variable access);
// null stands for the global object where it is reported to the collector.
extern ZQObjectBase* g_pVariableHolder;
// The collector object of the array whose element slot GetPropertyValue last handed out
// for writing, or null. The caller pushes it on the owner stack while writing through the
// slot, then pops it and clears it.
extern ZQObjectBase* g_pSlotHolder;

// New array owned by owner holding plain copies of source[first .. first+count-1]
// (count 0x7FFFFFFF: the whole source). With copy-on-write on the copy starts with count 1
// and the source's count falls by one. Null for a null source.
RefArray* RefArray_CreateCopy(RefArray* source, ZQObjectBase* owner, int32_t first, int32_t count);

// Prepares the array in a variable for writing element index; the element's address, or
// null for a negative index. Compiled code's a[i] = v.
RValue* ArrayWriteCopyOnWrite(RValue* value, int32_t index);

// target[index] = value (index kNoArrayIndex: target = value) for the runtime, the
// interpreter and the built-ins.
void ArraySetValue(RValue* target, const RValue* value, ZQObjectBase* self, int32_t index);

// Writes element index of an existing array without copy-on-write or claiming.
void RefArray_SetElement(RValue* arrayValue, const RValue* value, ZQObjectBase* self, int32_t index);
// An empty array's first `count` elements from `values`, as RefArray_SetElement sets them from
// the last to the first (the first write grows it; the rest land in its fresh elements).
void RefArray_SetNewElements(RValue* arrayValue, const RValue* values, ZQObjectBase* self, int32_t count);

// Assigns into a slot; a slot holding a property object runs its setter instead.
void RValue_AssignThroughProperty(RValue* slot, const RValue* value, ZQObjectBase* self, int32_t index);

// Reads container[index] (the whole container for kNoArrayIndex) into result; with
// forWrite set hands out the element's slot as a pointer value instead. False on a bad
// index (g_ArrayIndexError filled, result real 0).
bool GetPropertyValue(RValue* result, RValue* container, ZQObjectBase* self, int32_t index, bool forWrite, bool grow);

// The getter of a property object read as an element or member, and its owner (null when it
// has none); null when the property reads as nothing: no slots, a member of the standard
// prototype, or no getter ("Unable to get property" reported).
ScriptFunction PropertyObject_Getter(ZQObjectBase* property, ZQObjectBase** owner);

// Address of element index of an array value, or null.
RValue* Array_ElementForRead(const RValue* value, int32_t index);

// A built-in's result replaced by a new array of n reals (0), owned by the current array
// owner; returns its elements.
RValue* RValue_ResultRealArray(RValue& result, int32_t n);
