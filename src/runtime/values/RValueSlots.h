#pragma once
// Room for N values that are set only as they are copied in. An array of values starts each one
// undefined; where every slot read is copied into first (a built-in's argument copies, a vertex
// write's row), those are as many stores again on a hot path. The slots hold shallow copies:
// nothing is released when they go.
#include <cstddef>
#include <new>

#include "runtime/values/RValue.h"

// Raw storage made a value: a bitwise copy of v, whose owner keeps its references, or undefined.
inline RValue* RValue_CopyInto(void* slot, const RValue& v) { return ::new (slot) RValue(v); }
inline RValue* RValue_UndefinedInto(void* slot) { return ::new (slot) RValue(); }

template <size_t N>
class RValueSlots {
 public:
  RValueSlots() {}  // NOLINT: provided, so that even `RValueSlots<N> s{};` leaves the bytes as they are
  RValueSlots(const RValueSlots&) = delete;
  RValueSlots& operator=(const RValueSlots&) = delete;

  RValue* Data() { return reinterpret_cast<RValue*>(m_bytes); }
  const RValue* Data() const { return reinterpret_cast<const RValue*>(m_bytes); }
  // Slot i made a bitwise copy of v, whose owner keeps its references.
  RValue* CopyIn(size_t i, const RValue& v) { return RValue_CopyInto(Data() + i, v); }

 private:
  alignas(RValue) unsigned char m_bytes[N * sizeof(RValue)];
};
