#pragma once
// Positional sounds recorded for a test: while a SoundsAtRecording lives, each
// audio_play_sound_at call's sound, x, y and z are kept in SoundsAt() (emptied when it starts),
// then the real built-in plays it.
#include <vector>

#include "game/support/kfl.h"
#include "script/FunctionTable.h"

namespace recorded_sounds {

inline std::vector<std::vector<double>>& SoundsAt() {
  static std::vector<std::vector<double>> calls;
  return calls;
}
inline TRoutine& RealPlaySoundAt() {
  static TRoutine real = nullptr;
  return real;
}
inline void PlaySoundAtRecorder(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  std::vector<double> call;
  for (int i = 0; i < 4 && i < argc; ++i) call.push_back(kfl::real(kfl::Value(kfl::Ref(&args[i]))));
  SoundsAt().push_back(call);
  RealPlaySoundAt()(result, self, other, argc, args);
}

class SoundsAtRecording {
 public:
  SoundsAtRecording() {
    SoundsAt().clear();
    const char* name = nullptr;
    int32_t count = 0;
    Function_GetInfo(Function_FindBuiltin("audio_play_sound_at"), &name, &RealPlaySoundAt(), &count);
    Function_Replace("audio_play_sound_at", PlaySoundAtRecorder);
  }
  ~SoundsAtRecording() { Function_Replace("audio_play_sound_at", RealPlaySoundAt()); }
  SoundsAtRecording(const SoundsAtRecording&) = delete;
  SoundsAtRecording& operator=(const SoundsAtRecording&) = delete;
};

}  // namespace recorded_sounds
