#pragma once
// A compiled script called f.script in the place of another while a ScriptSwap lives (a test's
// recorder in the place of a script that drops what it is handed). The stand-in it found is put
// back at the end, so swaps of one script nest when they end in reverse order. Main thread only.
#include "game/support/kfl.h"

namespace script_swap {

class ScriptSwap {
 public:
  ScriptSwap(ScriptFunction real, ScriptFunction with) : m_real(real), m_before(kfl::Script_Replace(real, with)) {}
  ~ScriptSwap() { kfl::Script_Replace(m_real, m_before); }
  ScriptSwap(const ScriptSwap&) = delete;
  ScriptSwap& operator=(const ScriptSwap&) = delete;

 private:
  ScriptFunction m_real;
  ScriptFunction m_before;
};

}  // namespace script_swap
