#pragma once
// What the game's fuzz targets share: a game folder with a save area of its own under the
// temporary folder (removed at the process's end), the language's functions and the built-in
// variables registered, and built-ins called by name with the harness's global object as self.
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/support/kfl.h"
#include "library/file/LoadSave.h"
#include "os/FileSystem.h"
#include "runner/builtins/BuiltinVariables.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/ScriptCall.h"
#include "script/ScriptException.h"
#include "script/Variables.h"
#include "testing/ScriptTestSupport.h"
#include "testing/TempFolder.h"

namespace fuzzgame {

inline std::string& Folder() {
  static std::string folder;
  return folder;
}

// The folder named after `name`, its save area "<folder>/save" (made), the game "game".
inline void StartGame(const char* name) {
  Folder() = kftest::MakeTempFolder(name);
  std::atexit([] { Directory_DeleteTree(Folder().c_str()); });
  ::setenv("KILNFORGE_SAVE_DIR", (Folder() + "/save").c_str(), 1);
  Directory_CreateTree((Folder() + "/save").c_str());
  LoadSave_SetGameDirectory(Folder().c_str());
  LoadSave_SetProgramDirectory("");
  LoadSave_SetGame("game", false, false);
  RegisterLanguageFunctions();
  RegisterScriptExceptionFunctions();
  if (FindBuiltinVariable("current_time") < 0) RegisterBuiltinVariables();
}

// A string of the bytes, a NUL among them included.
inline kfl::Value Text(const std::string& text) {
  kfl::Value v;
  RValue_SetStringBytes(v.raw(), text.data(), text.size());
  return v;
}

inline kfl::Value Builtin(CScriptHarness& h, const char* name, std::vector<kfl::Value> args = {}) {
  std::vector<RValue*> p;
  for (kfl::Value& v : args) p.push_back(v.raw());
  kfl::Value out;
  CallBuiltinByIndex(h.GlobalInstance(), h.GlobalInstance(), out.raw(), static_cast<int>(p.size()),
                     Function_FindBuiltin(name), p.data());
  return out;
}

}  // namespace fuzzgame
