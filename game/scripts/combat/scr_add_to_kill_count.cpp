// The script file "scr_add_to_kill_count": a dying enemy counts in the game's statistics and in
// the current wave's spawn controllers, only while the level runs.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_FILE(scr_add_to_kill_count)

// scr_add_to_kill_count(amount = 1)
KFL_SCRIPT(scr_add_to_kill_count, scr_add_to_kill_count) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 1.0);
  if (kfl::ne(f.get(f.global("level_states"_v), "state_name"_v), "running"_s)) return f.ret();
  f.call_on(f.get(f.global("stats"_v), "kills"_v), "add"_v, a[0]);
  for (kfl::With w(f, kfl::asset::obj_spawn_controller); w.next();) {
    f["wave_enemies_killed"_v] += a[0];
  }
  return f.ret();
}
