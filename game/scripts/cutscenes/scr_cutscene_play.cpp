// The script file "scr_cutscene_play". Stand-in until the cutscenes and their timelines are
// built: the level enters "cutscene" and no timeline plays, so the opening of the level can call
// the intro.
#include "game/support/kfl.h"

KFL_FILE(scr_cutscene_play)

// scr_cutscene_play(cutscene)
KFL_SCRIPT(scr_cutscene_play, scr_cutscene_play) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.global("level_states"_v), "set_state"_v, "cutscene"_s);
  return f.ret();
}
