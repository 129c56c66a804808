// The script file "scr_disable_collision_init": the start-up of the collision and damage
// exclusion maps and their table of object pairs. Nothing in the game runs it.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

// Creates the global exclusion maps, has the object hierarchy built, then enters a fixed table of
// object pairs, some for collisions and some for damage. A parent in a pair stands for its direct
// children, so its own index gets no entry, while an object without children stands for itself.
KFL_DECLARE(kfl_Script_scr_object_hierarchy_init);
KFL_DECLARE(kfl_Script_scr_disable_collisions_index_add_index);
KFL_DECLARE(kfl_Script_scr_disable_damage_index_add_index);

KFL_FILE(scr_disable_collision_init)

// scr_disable_collision_init(): the maps of an earlier run are not destroyed
KFL_SCRIPT(scr_disable_collision_init, scr_disable_collision_init) {
  kfl::Frame f(code, self, other, result);
  // Keyed by instance id; no pair below goes in here, as scr_disable_collisions_id_add_id adds
  // them during play.
  f.set_global("DISABLE_COLLISIONS_ID_MAP"_v, f.builtin("ds_map_create"_b));
  f.set_global("DISABLE_COLLISIONS_INDEX_MAP"_v, f.builtin("ds_map_create"_b));
  f.set_global("DISABLE_DAMAGE_INDEX_MAP"_v, f.builtin("ds_map_create"_b));
  // Must precede the pairs, which are expanded into children through this hierarchy.
  f.script(kfl_Script_scr_object_hierarchy_init, true);
  // Pairing the parent with itself exempts every enemy child from every other: obj_crab and
  // obj_skeleton share one list.
  f.script(kfl_Script_scr_disable_collisions_index_add_index, kfl::asset::obj_enemy_parent,
           kfl::asset::obj_enemy_parent);
  f.script(kfl_Script_scr_disable_collisions_index_add_index, kfl::asset::obj_enemy_parent,
           kfl::asset::obj_cannonball_bullet);
  f.script(kfl_Script_scr_disable_collisions_index_add_index, kfl::asset::obj_enemy_parent,
           kfl::asset::obj_cannonball_fireball);
  f.script(kfl_Script_scr_disable_collisions_index_add_index, kfl::asset::obj_projectile_parent,
           kfl::asset::obj_projectile_parent);
  f.script(kfl_Script_scr_disable_collisions_index_add_index, kfl::asset::obj_player,
           kfl::asset::obj_cannonball_regular);
  // Collision only: with no damage row, obj_crab and this object can still hurt each other.
  f.script(kfl_Script_scr_disable_collisions_index_add_index, kfl::asset::obj_enemy_parent,
           kfl::asset::obj_cannonball_beachball);
  // Damage is looked up separately, so these pairs are entered again.
  f.script(kfl_Script_scr_disable_damage_index_add_index, kfl::asset::obj_enemy_parent,
           kfl::asset::obj_enemy_parent);
  f.script(kfl_Script_scr_disable_damage_index_add_index, kfl::asset::obj_enemy_parent,
           kfl::asset::obj_cannonball_bullet);
  f.script(kfl_Script_scr_disable_damage_index_add_index, kfl::asset::obj_enemy_parent,
           kfl::asset::obj_cannonball_fireball);
  return f.ret();
}
