#pragma once
// A built-in's calls during one test of the game as built: the text of one argument of each
// call that passes a string there, every call passed on to the built-in. One at a time; main
// thread only.
#include <string>
#include <vector>

#include "game/support/kfl.h"
#include "script/FunctionTable.h"

namespace controller_testing {

class Recorded {
 public:
  Recorded(const char* builtin, int argument) : m_name(builtin) {
    const char* name = nullptr;
    int32_t count = 0;
    Function_GetInfo(Function_FindBuiltin(builtin), &name, &Real(), &count);
    Argument() = argument;
    Seen().clear();
    Function_Replace(builtin, Record);
  }
  ~Recorded() { Function_Replace(m_name, Real()); }
  Recorded(const Recorded&) = delete;
  Recorded& operator=(const Recorded&) = delete;
  static std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
  }

 private:
  static TRoutine& Real() {
    static TRoutine real = nullptr;
    return real;
  }
  static int& Argument() {
    static int argument = 0;
    return argument;
  }
  static void Record(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    const int at = Argument();
    if (at < argc && args[at].m_kind == VALUE_STRING) Seen().push_back(kfl::text(kfl::Ref(&args[at])));
    Real()(result, self, other, argc, args);
  }
  const char* m_name;
};

}  // namespace controller_testing
