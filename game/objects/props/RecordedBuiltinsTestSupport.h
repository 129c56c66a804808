#pragma once
// Built-ins recorded for a test: while a Recording lives, each named built-in's calls are kept as
// its name and its arguments shown, then the real routine runs; a buffer frozen meanwhile is
// read back just before its freeze (a frozen buffer cannot be read). At most six names.
#include <cstdint>
#include <string>
#include <vector>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "script/FunctionTable.h"

namespace recorded_builtins {

using kfl::Value;

struct Recorded {
  const char* name;
  TRoutine real;
};
inline std::vector<Recorded>& Routines() {
  static std::vector<Recorded> r;
  return r;
}
inline std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
inline time_testing::GameStructs*& Structs() {
  static time_testing::GameStructs* s = nullptr;
  return s;
}
// The bytes of every buffer frozen while recording, read just before the freeze.
inline std::vector<std::vector<uint8_t>>& Frozen() {
  static std::vector<std::vector<uint8_t>> f;
  return f;
}

template <int kIndex>
void Recorder(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const Recorded& r = Routines()[kIndex];
  std::string call = r.name;
  for (int i = 0; i < argc; ++i) call += " " + Structs()->Show(Value(kfl::Ref(&args[i])));
  Calls().push_back(call);
  if (std::string(r.name) == "vertex_freeze") {
    const Value b = Structs()->Builtin("buffer_create_from_vertex_buffer", {Value(kfl::Ref(&args[0])), 1.0, 1.0});
    const int size = kfl::to_int(Structs()->Builtin("buffer_get_size", {b}));
    std::vector<uint8_t> bytes;
    for (int at = 0; at < size; ++at) bytes.push_back(uint8_t(kfl::real(Structs()->Builtin("buffer_peek", {b, double(at), 1.0}))));
    Structs()->Builtin("buffer_delete", {b});
    Frozen().push_back(bytes);
  }
  r.real(result, self, other, argc, args);
}
inline constexpr TRoutine kRecorders[] = {Recorder<0>, Recorder<1>, Recorder<2>, Recorder<3>, Recorder<4>, Recorder<5>};

// Records the named built-ins while it lives.
class Recording {
 public:
  Recording(time_testing::GameStructs& s, std::vector<const char*> names) {
    Structs() = &s;
    Calls().clear();
    Frozen().clear();
    Routines().clear();
    for (size_t i = 0; i < names.size(); ++i) {
      const char* name = nullptr;
      int32_t count = 0;
      TRoutine real = nullptr;
      Function_GetInfo(Function_FindBuiltin(names[i]), &name, &real, &count);
      Routines().push_back({names[i], real});
      Function_Replace(names[i], kRecorders[i]);
    }
  }
  ~Recording() {
    for (const Recorded& r : Routines()) Function_Replace(r.name, r.real);
    Structs() = nullptr;
  }
};

}  // namespace recorded_builtins
