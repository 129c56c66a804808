/*
 * Returns the caller's result pointer without writing the value behind it.
 */
#include "game/support/kfl.h"

RValue* kfl_Script_raw(CInstance* self, CInstance* other, RValue* result, int argc, RValue** argv) {
  return result;
}
