#pragma once
// The instance's world matrix of the model pattern: the nine placement values read in the
// Create event, after every change made to them before it.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_build);

// Serves: obj_bush.Create, obj_flag.Create, obj_groundpath.Create, obj_lighthouse.Create, obj_lilyflower.Create, obj_lilypad.Create, obj_shack_floor.Create, obj_shack_poles.Create, obj_shack_roof.Create, obj_shack_rug.Create, obj_torch.Create.
inline kfl::Value Scenery_WorldMatrix(kfl::EventFrame& f, CInstance* self) {
  return f.script(kfl_Script_scr_matrix_build, f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v),
                  f.get(self, "xrotation"_v), f.get(self, "yrotation"_v), f.get(self, "image_angle"_v),
                  f.get(self, "image_xscale"_v), f.get(self, "image_yscale"_v), f.get(self, "image_zscale"_v));
}
