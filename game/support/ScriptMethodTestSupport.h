#pragma once
// A compiled script found by the name its code carries ("kfl_Script_<name>"), as its function or
// as a method value: how a test hands the game one of its stand-ins, or one of the game's
// scripts, as a function.
#include <string_view>

#include "game/support/kfl.h"
#include "script/ScriptCall.h"

namespace script_method {

// Null when no compiled script has that name.
inline ScriptFunction Function(std::string_view name) {
  ScriptFunction found = nullptr;
  for (kfl::Code* c = kfl::Code_First(); c; c = c->next)
    if (name == c->name()) found = c->script;
  return found;
}

// With no self; undefined when no compiled script has that name.
inline kfl::Value Of(std::string_view name) {
  kfl::Value out;
  if (ScriptFunction function = Function(name)) MakeMethodValue(out.raw(), function, nullptr);
  return out;
}

}  // namespace script_method
