// The script file "scr_player_heal": every player fills its hit points through its own heal.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_FILE(scr_player_heal)

// scr_player_heal(): each obj_player in turn heals without an amount
KFL_SCRIPT(scr_player_heal, scr_player_heal) {
  kfl::Frame f(code, self, other, result);
  for (kfl::With w(f, kfl::asset::obj_player); w.next();) {
    f.call_on(f.self(), "heal"_v);
  }
  return f.ret();
}
