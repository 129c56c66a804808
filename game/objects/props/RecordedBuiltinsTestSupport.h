#pragma once
// Built-ins recorded for a test: while a Recording lives, each named built-in's calls are kept as
// its name and its arguments shown, then the real routine runs; a buffer frozen meanwhile is
// read back just before its freeze (a frozen buffer cannot be read).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"

namespace recorded_builtins {

using kfl::Value;

inline std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
// The bytes of every buffer frozen while recording, read just before the freeze.
inline std::vector<std::vector<uint8_t>>& Frozen() {
  static std::vector<std::vector<uint8_t>> f;
  return f;
}

// Records the named built-ins while it lives.
class Recording {
 public:
  Recording(time_testing::GameStructs& s, std::vector<const char*> names) {
    Calls().clear();
    Frozen().clear();
    for (const char* name : names)
      m_recorders.push_back(std::make_unique<builtin_recorder::BuiltinRecorder>(name, Look(s, name)));
  }

 private:
  static builtin_recorder::BuiltinRecorder::Look Look(time_testing::GameStructs& s, const std::string& name) {
    return [&s, name](int argc, RValue* args) {
      std::string call = name;
      for (int i = 0; i < argc; ++i) call += " " + s.Show(Value(kfl::Ref(&args[i])));
      Calls().push_back(call);
      if (name != "vertex_freeze") return;
      const Value b = s.Builtin("buffer_create_from_vertex_buffer", {Value(kfl::Ref(&args[0])), 1.0, 1.0});
      const int size = kfl::to_int(s.Builtin("buffer_get_size", {b}));
      std::vector<uint8_t> bytes;
      for (int at = 0; at < size; ++at) bytes.push_back(uint8_t(kfl::real(s.Builtin("buffer_peek", {b, double(at), 1.0}))));
      s.Builtin("buffer_delete", {b});
      Frozen().push_back(bytes);
    };
  }
  std::vector<std::unique_ptr<builtin_recorder::BuiltinRecorder>> m_recorders;
};

}  // namespace recorded_builtins
