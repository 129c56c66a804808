#pragma once
// The drawing scripts' test fixture: the game started (on the null devices, or drawing through
// OpenGL with -realgraphics), its global script functions called by name from the global
// object as scripts call them, and what came back shown as the container tests show values.
#include <string>
#include <vector>

#include "game/scripts/time/GameStructs.h"

namespace drawing_testing {

using kfl::Value;

struct DrawingGame : time_testing::StructGame {
  explicit DrawingGame(const std::vector<std::string>& options = {}) : StructGame(KF_GAME_DATA, options) {}

  Value Run(const char* function, std::vector<Value> args = {}) { return s.Call(Global(), function, std::move(args)); }
  // The same call, which must end in an error: its message.
  std::string Error(const char* function, std::vector<Value> args = {}) {
    return s.Error(Global(), function, std::move(args));
  }
  std::string Show(const Value& v) const { return time_testing::GameStructs::Show(v); }
  Value Global() { return s.Builtin("@@Global@@"); }
};

}  // namespace drawing_testing
