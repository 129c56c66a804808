#pragma once
// Positional sounds recorded for a test: while a SoundsAtRecording lives, each
// audio_play_sound_at call's sound, x, y and z are kept in SoundsAt() (emptied when it starts),
// then the real built-in plays it.
#include <vector>

#include "game/support/BuiltinRecorderTestSupport.h"
#include "game/support/kfl.h"

namespace recorded_sounds {

inline std::vector<std::vector<double>>& SoundsAt() {
  static std::vector<std::vector<double>> calls;
  return calls;
}

class SoundsAtRecording {
 public:
  SoundsAtRecording() { SoundsAt().clear(); }

 private:
  static void Keep(int argc, RValue* args) {
    std::vector<double> call;
    for (int i = 0; i < 4 && i < argc; ++i) call.push_back(kfl::real(kfl::Value(kfl::Ref(&args[i]))));
    SoundsAt().push_back(call);
  }
  builtin_recorder::BuiltinRecorder m_recorder{"audio_play_sound_at", Keep};
};

}  // namespace recorded_sounds
