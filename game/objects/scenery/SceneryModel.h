#pragma once
// The instance's world matrix of the model pattern: the nine placement values read in the
// Create event, after every change made to them before it.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_build);

// Serves: obj_block_parent.Create, obj_bush.Create, obj_flag.Create, obj_groundpath.Create, obj_lighthouse.Create, obj_lilyflower.Create, obj_lilypad.Create, obj_rock_parent.Create, obj_shack.Create, obj_shack_floor.Create, obj_shack_poles.Create, obj_shack_roof.Create, obj_shack_rug.Create, obj_skullpole.Create, obj_torch.Create, obj_tree.Create.
inline kfl::Value Scenery_WorldMatrix(kfl::EventFrame& f) {
  return f.script(kfl_Script_scr_matrix_build, f["x"_v], f["y"_v], f["z"_v],
                  f["xrotation"_v], f["yrotation"_v], f["image_angle"_v],
                  f["image_xscale"_v], f["image_yscale"_v], f["image_zscale"_v]);
}

KFL_DECLARE(kfl_Script_ColmeshCylinder);

// The snap to the grid cell's lower corner, the blocked cell when the prop is an obstacle, and
// the upright cylinder of radius r and height h unless the mesh came from the cache.
// Serves: obj_skullpole.Create, obj_tree.Create.
inline void Scenery_StandOnGrid(kfl::EventFrame& f, const kfl::Value& mp_controller,
                                const kfl::Value& cache_loaded, const kfl::Value& colmesh, double r, double h) {
  kfl::Value p = f.call_on(mp_controller, "align_to_grid"_v, f["x"_v], f["y"_v], f["z"_v]);
  f["x"_v] = f.get(p, "x"_v);
  f["y"_v] = f.get(p, "y"_v);
  f["z"_v] = f.get(p, "z"_v);
  if (kfl::truthy(f["is_obstacle"_v])) {
    f.call_on(mp_controller, "add_obstacle_at_position"_v, f["x"_v], f["y"_v], f["z"_v]);
  }
  if (!kfl::truthy(cache_loaded)) {
    f.call_on(colmesh, "add_shape"_v,
              f.make(kfl_Script_ColmeshCylinder_code, f["x"_v], f["y"_v], f["z"_v], 0.0,
                     0.0, 1.0, r, h));
  }
}
