#pragma once
// The game group's built-ins, kept by the files that implement them; builtins_game.cpp
// registers them in the group's order.
#include <cstdint>

#include "script/FunctionTable.h"

struct GameBuiltin {
  const char* name;
  TRoutine function;
  int32_t argCount;  // -1: any number
};

struct GameBuiltinTable {
  const GameBuiltin* entries;
  int32_t count;
};

GameBuiltinTable GameBuiltins_Instance();  // builtins_instance.cpp
GameBuiltinTable GameBuiltins_Motion();    // builtins_motion.cpp

// Wraps the registered kfl_release_mode so that it also switches the vertex writers (adds it
// when none is registered yet).
void Runner_ChainReleaseMode();

// Entries of compiled scripts.
void Instance_ActivateTarget(CInstance* self, CInstance* other, int32_t target);
void Instance_DestroyFromScript(CInstance* self, CInstance* other, int argc, RValue** args);
int32_t Instance_ExistsFromScript(CInstance* self, CInstance* other, int32_t target);
void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool executeEvent);
