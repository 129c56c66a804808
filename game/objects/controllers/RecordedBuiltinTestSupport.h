#pragma once
// A built-in's calls during one test of the game as built: the text of one argument of each
// call that passes a string there, every call passed on to the built-in. One at a time; main
// thread only.
#include <string>
#include <vector>

#include "game/support/BuiltinRecorderTestSupport.h"
#include "game/support/kfl.h"

namespace controller_testing {

class Recorded {
 public:
  Recorded(const char* builtin, int argument)
      : m_recorder(builtin, [argument](int argc, RValue* args) {
          if (argument < argc && args[argument].m_kind == VALUE_STRING)
            Seen().push_back(kfl::text(kfl::Ref(&args[argument])));
        }) {
    Seen().clear();
  }
  static std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
  }

 private:
  builtin_recorder::BuiltinRecorder m_recorder;
};

}  // namespace controller_testing
