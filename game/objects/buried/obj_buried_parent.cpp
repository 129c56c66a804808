// The object "obj_buried_parent": the base of what comes up out of the sand. It takes a cell of
// the path-finding grid, joins the buried-objects register and rises at once from nothing in a
// spray of earth; it then stands as a solid box with one hit point, and the hit that empties it
// breaks it into debris and chunks of its own sprite. Its children build its model.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"
#include "script/ScriptException.h"  // the trigger's try block catches it

KFL_DECLARE(kfl_Script_scr_align_to_grid);
KFL_DECLARE(kfl_Script_HealthConfig);
KFL_DECLARE(kfl_Script_InteractionHandler);
KFL_DECLARE(kfl_Script_scr_bury_init);
KFL_DECLARE(kfl_Script_SpartEmitter);
KFL_DECLARE(kfl_Script_ColmeshBlock);
KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_create_debris);
KFL_DECLARE(kfl_Script_scr_create_chunks);

// Variable definitions: the static actor's, then the rise out of the ground
KFL_EVENT(kfl_Object_obj_buried_parent_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["start_buried"_v] = true;
}

// "dead", enter: the object breaks (its Destroy and Clean Up run)
KFL_EVENT_ANON(obj_buried_parent, Create_0, dead_enter, 1) {
  kfl::Frame f(code, self, other, result);
  f.builtin("instance_destroy"_b);
  return f.ret();
}

// The box's trigger: the touching object's own trigger function gets the contact as if it had
// touched this object; whatever it lacks, or throws, is swallowed
KFL_EVENT_ANON(obj_buried_parent, Create_0, box_touched, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Try t;
  try {
    f.call(f.get(f.get(f.get(a[0], "collider"_v), "trigger_shape"_v), "col_func"_v), f["id"_v]);
  } catch (const ZQKFLException& ex) {
    kfl::Value e = t.caught(ex);
  }
  return f.ret();
}

// Create: snapped to the grid, blocking its cell alone, registered; one hit point, its sounds, a
// real interaction handler, the rise out of the ground, an emitter for the children's bursts,
// "dead", and a solid trigger box at least 20 x 12 x 64
KFL_EVENT(kfl_Object_obj_buried_parent_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_align_to_grid);
  f.call_on(f.global("mp_controller"_v), "add_obstacle_at_position"_v, f["x"_v], f["y"_v],
            f["z"_v], false);
  f.call_on(f.global("buried_controller"_v), "add"_v, f["id"_v]);
  f["hp"_v] = f.make(kfl_Script_HealthConfig_code, 1.0, 1.0);
  f.call_on(f["sounds"_v], "add_sounds"_v, 1.0, kfl::asset::snd_buried_hit_thunk,
            kfl::asset::snd_buried_hit_knock, kfl::asset::snd_buried_hit_thump);
  f.call_on(f["sounds"_v], "add_sounds"_v, 2.0, kfl::asset::snd_buried_break);
  f["interaction_handler"_v] = f.make(kfl_Script_InteractionHandler_code);
  f.script(kfl_Script_scr_bury_init);
  kfl::Value ps = f.call_on(f.global("spart_controller"_v), "get_system"_v, "general"_s);
  f["pe_general"_v] = f.make(kfl_Script_SpartEmitter_code, ps);
  f.call_on(f["pe_general"_v], "set_region"_v,
                  f.builtin("matrix_build"_b, f["x"_v], f["y"_v] + 2.0,
                            f["z"_v] + f["sprite_height"_v] * f["image_zscale"_v] * 0.667,
                            0.0, 0.0, 0.0, 1.0, 1.0, 1.0),
                  16.0, 1.0, 4.0, 3.0, 1.0);
  f.call_on(f["pe_general"_v], "set_dynamic"_v, true);
  f.call_on(f["states"_v], "add_state"_v, "dead"_s, f.local_function(obj_buried_parent_Create_0_dead_enter));
  f["colmesh_shape"_v] =
              f.make(kfl_Script_ColmeshBlock_code,
                     f.script(kfl_Script_scr_matrix_build, f.builtin("round"_b, f["x"_v]),
                              f.builtin("round"_b, f["y"_v]), f.builtin("round"_b, f["z"_v] - 2.0),
                              0.0, 0.0, 0.0,
                              f.builtin("max"_b, 10.0, f.builtin("ceil"_b, f["sprite_width"_v] * 0.75)), 6.0,
                              f.builtin("max"_b, 32.0, f.builtin("round"_b, f["sprite_height"_v] * 1.5))));
  f.call_on(f.global("room_colmesh"_v), "add_shape"_v, f["colmesh_shape"_v], true, false, true, false,
            kfl::undefined(), f.local_function(obj_buried_parent_Create_0_box_touched));
}

// Destroy: debris and chunks of the current frame from its top, without smoke; the model out of
// the render queue; out of the register and the grid; the emitter ends
KFL_EVENT(kfl_Object_obj_buried_parent_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  f.script(kfl_Script_scr_create_debris, f["x"_v], f["y"_v],
                 f["z"_v] + f["sprite_height"_v], false);
  f.script(kfl_Script_scr_create_chunks, f["x"_v], f["y"_v],
                 f["z"_v] + f["sprite_height"_v], false, f["sprite_index"_v],
                 f["image_index"_v]);
  f.builtin("event_inherited"_b);
  f.call_on(f.global("buried_controller"_v), "remove"_v, f["id"_v]);
  f.call_on(f.global("mp_controller"_v), "remove_obstacle_at_position"_v, f["x"_v], f["y"_v],
            f["z"_v]);
  f.call_on(f["pe_general"_v], "retire"_v);
}

// Clean Up: the actor's, then the box leaves the collision world and the health's clock goes
KFL_EVENT(kfl_Object_obj_buried_parent_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f.global("room_colmesh"_v), "remove_shape"_v, f["colmesh_shape"_v]);
  f.call_on(f["hp"_v], "cleanup"_v);
}
