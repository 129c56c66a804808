// The script file "scr_entity_weapon_add_ammo": ammunition of one projectile kind for the first
// armed instance (or struct) the entity names, with the pickup sound where it stands.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_play_sound_at);

KFL_FILE(scr_entity_weapon_add_ammo)

// scr_entity_weapon_add_ammo(entity, ammo_type, amount = 1): whether a weapon took it
KFL_SCRIPT(scr_entity_weapon_add_ammo, scr_entity_weapon_add_ammo) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& entity = a[0];
  kfl::Value& ammo_type = a[1];
  kfl::Value& amount = a[2];
  a.default_to(2, 1.0);
  if (!kfl::gt(amount, 0.0)) return f.ret(false);
  for (kfl::With w(f, entity); w.next();) {
    if (!kfl::is_undefined(f["weapon"_v])) {
      f.call_on(f["weapon"_v], "add_ammo"_v, ammo_type, amount);
      f.script(kfl_Script_scr_play_sound_at, kfl::asset::snd_pickup, f["x"_v], f["y"_v], f["z"_v]);
      return f.ret(true);
    }
  }
  return f.ret(false);
}
