// The object "obj_head": the skull a dying skeleton loses. It lies flat with one frame of its
// sprite on the frame's shared quad, casts its shadow only while it flies, and the nearest
// skeleton that walks over it after the pickup cooldown takes it away.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_zmodel_render_queue_init);

// Variable definitions: the pickup's, then lying flat
KFL_EVENT(kfl_Object_obj_head_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["xrotation"_v] = 0.0;
}

// collect_child(collector): the skull is simply gone; the skeleton gains nothing
KFL_EVENT_FUNCTION(obj_head, Create_0, collect_child) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// Create: the pickup's, then unscaled, a frame chosen once, its shared quad lifted by half the
// sprite's height, and skeletons as collectors
KFL_EVENT(kfl_Object_obj_head_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["image_yscale"_v] = 1.0;
  f["image_index"_v] = f.builtin("irandom"_b, f["image_number"_v] - 1.0);
  kfl::Value h = f.builtin("floor"_b, f["sprite_height"_v] * 0.5);
  kfl::Value m = f.script(kfl_Script_scr_matrix_build, 0.0, h, 1.0 - h);
  f.script(kfl_Script_scr_zmodel_render_queue_init, m);
  f["target"_v] = kfl::asset::obj_skeleton;
  f["collect_child"_v] = f.local_function(obj_head_Create_0_collect_child);
}

// Step: the pickup's, then the model at the head
KFL_EVENT(kfl_Object_obj_head_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["zmodel"_v], "set_position"_v, f["x"_v], f["y"_v], f["z"_v]);
}

// Draw: the shadow only while the head is in the air
KFL_EVENT(kfl_Object_obj_head_Draw_0) {
  kfl::EventFrame f(code, self, other);
  if (!kfl::truthy(f.get(f["collider"_v], "is_on_ground"_v))) {
    f.call_on(f["shadow"_v], "draw"_v, f["x"_v], f["y"_v], f["z"_v]);
  }
}
