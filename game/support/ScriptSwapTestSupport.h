#pragma once
// A compiled script called f.script in the place of another while a ScriptSwap lives (a test's
// recorder in the place of a script that drops what it is handed). The stand-in it found is put
// back at the end, so swaps of one script nest when they end in reverse order. Main thread only.
#include "game/support/kfl.h"

namespace kfl {
// A test's stand-in for a compiled script: while one is set, f.script(fn, ...) runs `with` in fn's
// place (a call through a global or a method value still runs fn). Answers the stand-in it
// replaces (nullptr for none); a nullptr or fn itself puts fn back. The game sets none: its
// calls pay one test of an empty table. Defined in kfl.cpp; declared here alone, where only
// tests see it.
ScriptFunction Script_Replace(ScriptFunction fn, ScriptFunction with);
}  // namespace kfl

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
