// The object "obj_prop_parent": the root of every prop. It adds the 3D placement the engine's
// instances lack and owns the one model in `zmodel`: a queued model leaves the render queue on
// Destroy, and Clean Up releases a model that is no longer queued (a queued one is left to the
// renderer, which clears its queue at room end).
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_destroy_owner_speech_bubble);

// Variable definitions: the placement defaults; xrotation 90 stands a flat sprite model up
KFL_EVENT(kfl_Object_obj_prop_parent_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["z"_v] = 0.0;
  f["xrotation"_v] = 90.0;
  f["yrotation"_v] = 0.0;
  f["image_zscale"_v] = 1.0;
}

// Create: no model yet (the object's own Create builds it), drawn at depth 0
KFL_EVENT(kfl_Object_obj_prop_parent_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["zmodel"_v] = kfl::undefined();
  f["depth"_v] = 0.0;
}

// Destroy: a queued model is taken out of the render queue
KFL_EVENT(kfl_Object_obj_prop_parent_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value renderer = f.global("renderer"_v);
  if (!kfl::is_undefined(f["zmodel"_v]) &&
            kfl::truthy(f.get(f["zmodel"_v], "is_in_render_queue"_v))) {
    if (!kfl::truthy(f.call_on(renderer, "model_remove"_v, f["zmodel"_v]))) {
      f.builtin("show_debug_message"_b,
                      "WARN obj_prop_parent.destroy: Could not remove zmodel from render queue: "_s +
                          f.builtin("string"_b, f.builtin("object_get_name"_b, f["object_index"_v])));
    }
  }
}

// Clean Up: the model is released unless it is still queued; the owner's speech bubble goes
KFL_EVENT(kfl_Object_obj_prop_parent_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  if (!kfl::is_undefined(f["zmodel"_v])) {
    if (kfl::truthy(f.get(f["zmodel"_v], "is_in_render_queue"_v))) {
      f.builtin("show_debug_message"_b,
                "WARN obj_prop_parent.cleanup: Trying to clean up zmodel still in the render queue!"_s);
    } else {
      f.call_on(f["zmodel"_v], "cleanup"_v);
    }
  }
  f.script(kfl_Script_scr_destroy_owner_speech_bubble, f["id"_v]);
}
