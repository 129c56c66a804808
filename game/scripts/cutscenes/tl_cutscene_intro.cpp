// The timeline "tl_cutscene_intro": the player wakes up surprised, the camera turns to a
// skeleton rising at the far side of the island, and the player can move again.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Vector2);
KFL_DECLARE(kfl_Script_scr_create_prop);

// Step 0: asleep
KFL_EVENT(kfl_Timeline_tl_cutscene_intro_0) {
  kfl::EventFrame f(code, self, other);
  for (kfl::With w(f, kfl::asset::obj_player); w.next();) {
    f.call_on(f["states"_v], "set_state"_v, "sleep"_s);
  }
}

// Step 60: woken up
KFL_EVENT(kfl_Timeline_tl_cutscene_intro_60) {
  kfl::EventFrame f(code, self, other);
  for (kfl::With w(f, kfl::asset::obj_player); w.next();) {
    f.call_on(f["states"_v], "set_state"_v, "surprised"_s);
  }
}

// Step 120: the camera turns to the skeleton's spot
KFL_EVENT(kfl_Timeline_tl_cutscene_intro_120) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f.global("camera"_v), "set_target"_v, f.make(kfl_Script_Vector2_code, 1404.0, 836.0));
}

// Step 150: the skeleton rises there
KFL_EVENT(kfl_Timeline_tl_cutscene_intro_150) {
  kfl::EventFrame f(code, self, other);
  f.script(kfl_Script_scr_create_prop, 1404.0, 836.0, 0.0, kfl::asset::obj_skeleton);
}

// Step 240: free to move
KFL_EVENT(kfl_Timeline_tl_cutscene_intro_240) {
  kfl::EventFrame f(code, self, other);
  for (kfl::With w(f, kfl::asset::obj_player); w.next();) {
    f.call_on(f["states"_v], "set_state"_v, "default"_s);
  }
}
