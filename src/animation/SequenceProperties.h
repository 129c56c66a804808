#pragma once
// The shared rules of the sequence classes' script properties: the element-index argument
// (INT32_MIN for a plain access), list-valued reads and whole-list writes.
#include <cstdint>

class ZQObjectBase;
struct RValue;

constexpr int32_t kPropertyPlainAccess = INT32_MIN;

// The element index of a getter (`valueArgs` 0) or setter (1) call.
int32_t SequenceProperty_Index(int argc, RValue** args, int valueArgs);
// True for a plain access; otherwise reports "trying to index a property which is not an array".
bool SequenceProperty_CheckPlain(int argc, RValue** args, int valueArgs);
// A list getter: a new array of object values, or the one element of an indexed read
// (out of range: "Trying to access entry %d in an array with %d elements").
void SequenceProperty_GetList(RValue* result, int argc, RValue** args, ZQObjectBase* const* items, int32_t count);
// A list setter given an element index: "Can't currently set an individual element of the
// <word> property". True when the write may go on.
bool SequenceProperty_CheckWholeWrite(int argc, RValue** args, const char* word);
