// The script file "MusicPlayer": two constructors that nothing in the game creates yet.
#include "game/support/kfl.h"

KFL_FILE(MusicPlayer)

// MusicPlayer(): no members
KFL_CONSTRUCTOR(MusicPlayer, MusicPlayer) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  return f.ret();
}

// MusicPlayerAudio(audio)
KFL_CONSTRUCTOR(MusicPlayerAudio, MusicPlayer) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_prototype_to_statics();
  f["states"_v] = kfl::int64(0);
  f["audio"_v] = a[0];
  return f.ret();
}
