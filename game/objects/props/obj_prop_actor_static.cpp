// The object "obj_prop_actor_static": an actor that stands where it was placed (buried objects,
// chests, X marks, the pot, the shopkeeper). It stands at its layer's height, and every Step
// places its model, which a descendant makes in its Create, with the previous End Step's
// squash; its Draw draws nothing, the model being its look.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_align_z_to_layer);

// Variable definitions: the actor's, then the path-finding flag
KFL_EVENT(kfl_Object_obj_prop_actor_static_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["is_obstacle"_v] = true;
}

// Create: upright before the scaler takes its base scale, then the height of the layer
KFL_EVENT(kfl_Object_obj_prop_actor_static_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["image_yscale"_v] = 1.34;
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_align_z_to_layer);
}

// Step: the state machine, the model at the instance's placement, the interactions
KFL_EVENT(kfl_Object_obj_prop_actor_static_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["zmodel"_v], "set"_v, f["x"_v], f["y"_v], f["z"_v],
            f["xrotation"_v], f["yrotation"_v], f["image_angle"_v],
            f["image_xscale"_v], f["image_yscale"_v], f["image_zscale"_v]);
  f.call_on(f["interaction_handler"_v], "step"_v);
}

// ruling 36.4: Draw: nothing; the model in the render queue is a static actor's only look (the default Draw
// would lay its sprite flat on the ground under it)
KFL_EVENT(kfl_Object_obj_prop_actor_static_Draw_0) {
  kfl::EventFrame f(code, self, other);
}
