#pragma once
// The running built-in's name, which argument errors report, and the maker of method values
// for script indices passed as callables. Set by the built-in call glue.

struct RValue;

// Returns the previous name so that the glue can restore it. Inline: every built-in call sets
// it twice.
extern const char* g_ArgGetCurrentName;
inline const char* ArgGet_SetCurrentName(const char* name) {
  const char* previous = g_ArgGetCurrentName;
  g_ArgGetCurrentName = name;
  return previous;
}
const char* ArgGet_CurrentName();

// Makes an unbound method value for a script index (the `method` built-in with an
// undefined context); installed by the built-in library. Without it ArgGetFunction hands
// back the argument itself.
using ArgMethodMaker = void (*)(RValue* out, double scriptIndex);
void ArgGet_SetMethodMaker(ArgMethodMaker maker);
