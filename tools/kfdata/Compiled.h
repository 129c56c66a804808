#pragma once
// The game's compiled functions ("<kind> <name>" lines, kind script, constructor, body or
// event) bound into a description: every function gets a code index, in the list's order;
// every script and constructor a script entry named after it. Each name the description gives
// code by must be a compiled function of the right kind, and each compiled function must be
// named by the data: either fault throws CCompiledError naming the function.
#include <stdexcept>
#include <string>

#include "datafile/GameData.h"

class CCompiledError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void Compiled_Bind(DataFile::GameData& game, const std::string& listPath);
