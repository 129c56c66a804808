#pragma once
// A compiled script as a method value, found by the name its code carries ("kfl_Script_<name>"):
// how a test hands the game one of its stand-ins, or one of the game's scripts, as a function.
#include <string_view>

#include "game/support/kfl.h"
#include "script/ScriptCall.h"

namespace script_method {

// Undefined when no compiled script has that name.
inline kfl::Value Of(std::string_view name) {
  kfl::Value out;
  for (kfl::Code* c = kfl::Code_First(); c; c = c->next)
    if (name == c->name()) MakeMethodValue(out.raw(), c->script, nullptr);
  return out;
}

}  // namespace script_method
