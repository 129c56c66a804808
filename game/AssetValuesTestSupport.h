#pragma once
// Arguments for and answers of the built-ins the asset tests call on a running game.
#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/values/RValue.h"
#include "testing/GameRun.h"

namespace asset_testing {

inline RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}
inline RValue Text(const char* s) {
  RValue v;
  RValue_ConstructString(&v, s);  // v holds nothing yet: a set would release what it happened to hold
  return v;
}
// A built-in's answer as a number; -12345 for one that is no number.
inline double Number(CGameRun& game, const char* builtin, std::vector<RValue> args) {
  CHeldValue v = game.Builtin(builtin, std::move(args));
  switch (RValue_GetKind(v.Get())) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->m_real;
    case VALUE_INT32: return static_cast<int32_t>(v->m_bits);
    case VALUE_INT64: return static_cast<double>(static_cast<int64_t>(v->m_bits));
    case VALUE_REF: return static_cast<int32_t>(v->m_bits);  // the index in the low word
    default: return -12345;
  }
}

}  // namespace asset_testing
