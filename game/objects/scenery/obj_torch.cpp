// The object "obj_torch": a burning torch. Snapped to the grid and blocking it unless told
// otherwise, it stands as a random frame of its sprite with a pole's cylinder, lights its top
// with a flickering glow and streams flames below and smoke above it. All of that outlives the
// instance, which the level start bakes and destroys.
#include "game/objects/scenery/SceneryModel.h"

KFL_DECLARE(kfl_Script_ColmeshCylinder);
KFL_DECLARE(kfl_Script_Light2D);
KFL_DECLARE(kfl_Script_SpartEmitter);
KFL_DECLARE(kfl_Script_ZModelBufferSprite);

// Create: the obstacle at the height before the layer's is added, the rest at the raised one
KFL_EVENT(kfl_Object_obj_torch_Create_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value mp = f.global("mp_controller"_v);
  kfl::Value cache_loaded = f.global("colmesh_cache_loaded"_v);
  kfl::Value colmesh = f.global("room_colmesh"_v);
  kfl::Value light = f.global("lighting"_v);
  kfl::Value spart = f.global("spart_controller"_v);
  f["image_yscale"_v] = 1.34;
  kfl::Value pos = f.call_on(mp, "align_to_grid"_v, f["x"_v], f["y"_v], f["z"_v]);
  f["x"_v] = f.get(pos, "x"_v);
  f["y"_v] = f.get(pos, "y"_v);
  f["z"_v] = f.get(pos, "z"_v);
  if (kfl::truthy(f["is_obstacle"_v])) {
    f.call_on(mp, "add_obstacle_at_position"_v, f["x"_v], f["y"_v], f["z"_v]);
  }
  f.builtin("event_inherited"_b);
  kfl::Value matrix = Scenery_WorldMatrix(f);
  f["zmodel"_v] = f.make(kfl_Script_ZModelBufferSprite_code, f["sprite_index"_v], kfl::undefined(),
                                 matrix, f["image_blend"_v], f["image_alpha"_v]);
  if (!kfl::truthy(cache_loaded)) {
    f.call_on(colmesh, "add_shape"_v,
              f.make(kfl_Script_ColmeshCylinder_code, f["x"_v], f["y"_v], f["z"_v], 0.0,
                     0.0, 1.0, 2.0, 32.0));
  }
  kfl::Value top = f["z"_v] + f["sprite_height"_v] * f["image_zscale"_v];
  f.call_on(light, "add_light_static"_v,
                  f.make(kfl_Script_Light2D_code, 1.0, 0.35, 5801950.0, kfl::undefined(), kfl::undefined(), true, 32.0),
                  f["x"_v], f["y"_v],
                  f["z"_v] + f["sprite_height"_v] * f["image_zscale"_v]);
  kfl::Value system = f.call_on(spart, "get_system"_v, "fire"_s);
  f["pt_smoke"_v] = f.call_on(spart, "get_parttype"_v, "smoke_fire_grow"_s);
  f["pe_smoke"_v] = f.make(kfl_Script_SpartEmitter_code, system);
  f.call_on(f["pe_smoke"_v], "set_region"_v,
                  f.builtin("matrix_build"_b, f["x"_v], f["y"_v], top + 16.0, 0.0, 0.0, 0.0, 1.0,
                            1.0, 1.0),
                  3.0, 3.0, 0.0, 3.0, 1.0);
  f.call_on(f["pe_smoke"_v], "stream"_v, f["pt_smoke"_v], 4.0);
  f.call_on(f["pe_smoke"_v], "set_dynamic"_v, true);
  f["pt_fire"_v] = f.call_on(spart, "get_parttype"_v, "flames"_s);
  f["pe_fire"_v] = f.make(kfl_Script_SpartEmitter_code, system);
  f.call_on(f["pe_fire"_v], "set_region"_v,
                  f.builtin("matrix_build"_b, f["x"_v], f["y"_v] - 7.0, top - 4.0, 0.0, 0.0, 0.0,
                            1.0, 1.0, 1.0),
                  1.0, 1.0, 0.0, 2.0, 1.0);
  f.call_on(f["pe_fire"_v], "stream"_v, f["pt_fire"_v], 64.0);
  f.call_on(f["pe_fire"_v], "set_dynamic"_v, true);
}
