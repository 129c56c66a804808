// The script file "scr_cutscene_play": a cutscene takes the level out of play while its
// timeline runs and hands it back to "running" at the end.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_timeline_play);

KFL_FILE(scr_cutscene_play)

// The completion: back to play, unless something (a death) has moved the level on meanwhile
KFL_ANON(scr_cutscene_play, scr_cutscene_play, completed, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value level_states = f.global("level_states"_v);
  // ruling 32.6: a death in the intro is not overwritten
  if (kfl::eq(f.get(level_states, "state_name"_v), "cutscene"_s)) f.call_on(level_states, "set_state"_v, "running"_s);
  return f.ret();
}

// scr_cutscene_play(cutscene): 0 is the intro, the only one
KFL_SCRIPT(scr_cutscene_play, scr_cutscene_play) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(f.global("level_states"_v), "set_state"_v, "cutscene"_s);
  if (kfl::eq(a[0], 0.0)) {
    kfl::Value completed = f.local_function(scr_cutscene_play_completed);
    f.script(kfl_Script_scr_timeline_play, kfl::asset::tl_cutscene_intro, completed);
    return f.ret();
  }
  kfl::throw_value("ERROR scr_cutscene_play: Invalid cutscene enum index provided: "_s + f.builtin("string"_b, a[0]));
}
