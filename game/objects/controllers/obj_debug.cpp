// The object "obj_debug": the developers' debug mode (the global `debug`) with the runner's
// overlay, the debug keys and cheats, the free camera, the world's debug shapes, and a frame-rate
// readout with a scrollable pane of every service's debug text.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_GifRecorder);
KFL_DECLARE(kfl_Script_ScreenshotController);
KFL_DECLARE(kfl_Script_GameSpeedProfiler);
KFL_DECLARE(kfl_Script_Vector2);
KFL_DECLARE(kfl_Script_scr_create_notification);
KFL_DECLARE(kfl_Script_scr_create_item);
KFL_DECLARE(kfl_Script_scr_create_prop);
KFL_DECLARE(kfl_Script_colmesh_debug_draw_sphere);
KFL_DECLARE(kfl_Script_scr_draw_reset);
KFL_DECLARE(kfl_Script_scr_draw_text_overlap);
KFL_DECLARE(kfl_Script_scr_bool_to_string);

// get_debug_pane_size(): the left 45 % of the GUI, two pixels taller than it
KFL_EVENT_FUNCTION(obj_debug, Create_0, get_debug_pane_size) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.make(kfl_Script_Vector2_code, f.builtin("ceil"_b, f.builtin("display_get_gui_width"_b) * 0.45),
                      f.builtin("ceil"_b, f.builtin("display_get_gui_height"_b)) + 2.0));
}

// Create: debug mode off first, then the recorders, the profiler and the pane's scroll state
KFL_EVENT(kfl_Object_obj_debug_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.set_global("debug"_v, false);
  f["debug_pathfinding"_v] = false;
  f["gif_recorder"_v] = f.make(kfl_Script_GifRecorder_code);
  f["screenshots"_v] = f.make(kfl_Script_ScreenshotController_code);
  f["speed_profiler"_v] = f.make(kfl_Script_GameSpeedProfiler_code);
  f["scroll_position"_v] = 0.0;
  f["debug_pane_text_h"_v] = 0.0;
  f["get_debug_pane_size"_v] = f.local_function(obj_debug_Create_0_get_debug_pane_size);
}

// Step: the mode switch and the overlay; in debug mode the pane's wheel, the health and gold
// cheats; the keys of every room, then those of the level room and the free camera
KFL_EVENT(kfl_Object_obj_debug_Step_0) {
  kfl::EventFrame f(code, self, other);
  if (kfl::truthy(f.get(f.global("input"_v), "debug"_v))) {
    f.set_global("debug"_v, !kfl::truthy(f.global("debug"_v)));
    f.call_on(f.global("camera"_v), "reset"_v);
  }
  f.builtin("show_debug_overlay"_b, f.global("debug"_v));
  if (kfl::truthy(f.global("debug"_v))) {
    kfl::Value mouse_x = f.builtin("device_mouse_x_to_gui"_b, 0.0);
    if (kfl::gt(mouse_x, 0.0) && kfl::lt(mouse_x, f.get(f.call_on(self, "get_debug_pane_size"_v), "x"_v))) {
      if (kfl::truthy(f.builtin("mouse_wheel_up"_b))) {
        f["scroll_position"_v] += 40.0;
      } else if (kfl::truthy(f.builtin("mouse_wheel_down"_b))) {
        f["scroll_position"_v] -= 40.0;
      }
    }
    for (kfl::With w(f, kfl::asset::obj_player); w.next();) {
      f.call_on(f["hp"_v], "set_percentage"_v, 67.0, false);
    }
    f.call_on(f.get(f.global("stats"_v), "gold"_v), "add"_v, 50.0);
  }
  if (kfl::truthy(f.builtin("keyboard_check_pressed"_b, 67.0))) {
    f.call_on(f["screenshots"_v], "take_screenshot"_v);
  }
  if (kfl::truthy(f.builtin("keyboard_check_pressed"_b, 72.0))) {
    if (!kfl::eq(f.builtin("shader_current"_b), -1.0)) f.builtin("shader_reset"_b);
    f.builtin("application_surface_draw_enable"_b, !kfl::truthy(f.builtin("application_surface_is_enabled"_b)));
    f.builtin("draw_flush"_b);
    if (!kfl::eq(f.builtin("surface_get_target"_b), -1.0)) f.builtin("surface_reset_target"_b);
    f.builtin("display_reset"_b, 0.0, true);
  }
  if (kfl::truthy(f.builtin("keyboard_check_pressed"_b, 80.0))) {
    f.call_on(f.global("camera"_v), "shake_start"_v, 50.0, 10.0);
  }
  if (kfl::truthy(f.builtin("keyboard_check_pressed"_b, 71.0))) {
    kfl::Value message = kfl::truthy(f.call_on(f["gif_recorder"_v], "toggle_gif_recording"_v))
                                   ? kfl::Value("Starting to record gif..."_s)
                                   : kfl::Value("Stopped recording gif..."_s);
    if (kfl::eq(f.game_variable("room"_v), kfl::asset::rm_island)) {
      f.script(kfl_Script_scr_create_notification, message, kfl::undefined(), kfl::undefined());
    }
    f.builtin("show_debug_message"_b, "Created notification: "_s + message);
  }
  if (!kfl::eq(f.game_variable("room"_v), kfl::asset::rm_island)) return;
  // The keys that stand things beside the player do nothing while the room has none.
  kfl::Value player = f.builtin("instance_find"_b, kfl::asset::obj_player, 0.0);
  kfl::Value has_player = f.builtin("instance_exists"_b, player);
  if (kfl::truthy(f.builtin("keyboard_check_pressed"_b, 73.0)) && kfl::truthy(has_player)) {
    kfl::Value item = f.call_on(f.global("item_manager"_v), "get_random_item"_v);
    f.script(kfl_Script_scr_create_item, f.get(player, "x"_v), f.get(player, "y"_v) + 32.0, 5.0, item);
  }
  if (kfl::truthy(f.builtin("keyboard_check_pressed"_b, 78.0))) {
    f.script(kfl_Script_scr_create_notification, "testing"_s, kfl::undefined(), kfl::undefined());
  }
  if (kfl::truthy(f.builtin("keyboard_check_pressed"_b, 48.0)) && kfl::truthy(has_player)) {
    f.script(kfl_Script_scr_create_prop, f.get(player, "x"_v) + 48.0, f.get(player, "y"_v),
                   f.get(player, "z"_v) + 20.0, kfl::asset::obj_crab_large, kfl::undefined());
  }
  if (kfl::truthy(f.builtin("keyboard_check_pressed"_b, 84.0))) {
    f.call_on(f.global("gui"_v), "play_transition"_v, kfl::enums::TransitionState::OPEN);
  }
  if (kfl::truthy(f.builtin("keyboard_check_pressed"_b, 54.0)) && kfl::truthy(has_player)) {
    f.script(kfl_Script_scr_create_prop, f.get(player, "x"_v) + 48.0, f.get(player, "y"_v), f.get(player, "z"_v),
                   kfl::asset::obj_x, kfl::undefined());
  }
  if (kfl::truthy(f.builtin("keyboard_check_pressed"_b, 55.0))) {
    f["debug_pathfinding"_v] = !kfl::truthy(f["debug_pathfinding"_v]);
  }
  if (kfl::truthy(f.builtin("keyboard_check_pressed"_b, 56.0))) {
    f.builtin("instance_destroy"_b, kfl::asset::obj_spawn_controller);
    f.builtin("instance_destroy"_b, kfl::asset::obj_enemy_parent);
    f.script(kfl_Script_scr_create_notification, "DEBUG: Destoryed all enemies"_s, kfl::undefined(), kfl::undefined());
  }
  if (kfl::truthy(f.builtin("keyboard_check_pressed"_b, 57.0)) && kfl::truthy(has_player)) {
    f.script(kfl_Script_scr_create_prop, f.get(player, "x"_v) + 48.0, f.get(player, "y"_v),
                   f.get(player, "z"_v) + 20.0, kfl::asset::obj_crab_large, kfl::undefined());
  }
  if (kfl::truthy(f.global("debug"_v))) {
    f.call_on(f.global("camera"_v), "set_camera_orientation"_v, f.get(f.global("input"_v), "input_look"_v));
    f.call_on(f.global("camera"_v), "move"_v, f.get(f.global("input"_v), "move_vector"_v));
  }
}

// Draw: in debug mode and in the level room only, the AI shapes, the colliders, the point under
// the mouse and the path-finding grid around the player
KFL_EVENT(kfl_Object_obj_debug_Draw_0) {
  kfl::EventFrame f(code, self, other);
  if (!kfl::truthy(f.global("debug"_v))) return;
  if (!kfl::eq(f.game_variable("room"_v), kfl::asset::rm_island)) return;
  if (kfl::truthy(f["debug_pathfinding"_v])) {
    for (kfl::With w(f, kfl::asset::obj_entity); w.next();) {
      if (kfl::truthy(f.builtin("variable_instance_exists"_b, f["id"_v], "ai"_s))) {
        f.call_on(f["ai"_v], "draw_debug"_v);
      }
    }
  }
  for (kfl::With w(f, kfl::asset::obj_prop_actor_movable); w.next();) {
    if (kfl::truthy(f.builtin("variable_instance_exists"_b, f["id"_v], "collider"_s))) {
      f.call_on(f["collider"_v], "draw_debug"_v);
    }
  }
  if (kfl::truthy(f.builtin("variable_global_exists"_b, "camera"_s))) {
    kfl::Value at = f.get(f.global("cursor"_v), "world_position"_v);
    f.script(kfl_Script_colmesh_debug_draw_sphere, f.get(at, "x"_v), f.get(at, "y"_v), f.get(at, "z"_v), 5.0, 32768.0,
             kfl::undefined(), kfl::undefined());
  }
  kfl::Value player = f.builtin("instance_find"_b, kfl::asset::obj_player, 0.0);
  if (kfl::truthy(f.builtin("instance_exists"_b, player)) && kfl::truthy(f["debug_pathfinding"_v])) {
    f.call_on(f.global("mp_controller"_v), "draw_debug"_v, f.get(player, "x"_v), f.get(player, "y"_v),
              f.get(player, "z"_v));
  }
}

// Draw GUI End: the frame-rate readout always; in debug mode the pane with every section's debug
// text, scrolled by the wheel and clamped to the text's height after it is drawn
KFL_EVENT(kfl_Object_obj_debug_Draw_75) {
  kfl::EventFrame f(code, self, other);
  f.script(kfl_Script_scr_draw_reset);
  kfl::Value w = f.builtin("display_get_gui_width"_b);
  kfl::Value h = f.builtin("display_get_gui_height"_b);
  kfl::Value margin_x = f.builtin("floor"_b, w * 0.05);
  kfl::Value margin_y = f.builtin("round"_b, h * 0.1);
  kfl::Value readout_x = w - margin_x * 3.0;
  kfl::Value readout_y = margin_y;
  kfl::Value pane = f.call_on(self, "get_debug_pane_size"_v);
  kfl::Value text_y = f["scroll_position"_v];
  kfl::Value readout = f.call_on(f["speed_profiler"_v], "get_debug_text"_v);
  // Not in the script: the readout's place leaves it 15 % of the GUI's width, which its longest
  // line fills only from 960 GUI pixels on; in a narrower GUI (a window below 960 x 540, at GUI
  // scale 1) it moves left as far as its widest line needs to end inside, its outline too.
  readout_x = f.builtin("min"_b, readout_x, w - f.builtin("string_width"_b, readout) - 3.0);
  f.script(kfl_Script_scr_draw_text_overlap, readout_x, readout_y, readout, 1.0, 1.0);
  if (!kfl::truthy(f.global("debug"_v))) return;
  f.builtin("draw_set_alpha"_b, 0.8);
  f.builtin("draw_rectangle_colour"_b, -1.0, -1.0, f.get(pane, "x"_v), f.get(pane, "y"_v), 0.0, 0.0, 0.0, 0.0, false);
  f.builtin("draw_set_alpha"_b, 1.0);
  kfl::Value text = ""_s;
  for (kfl::With c(f, kfl::asset::obj_crab_large); c.next();) {
    text += "**Crab**"_s + f.call_on(f.self(), "get_debug_text"_v) + "\n\n"_s;
  }
  if (kfl::truthy(f.builtin("variable_global_exists"_b, "renderer"_s))) {
    text += "**Renderer**"_s + f.call_on(f.global("renderer"_v), "get_debug_text"_v) + "\n\n"_s;
  }
  if (kfl::truthy(f.builtin("variable_global_exists"_b, "camera"_s))) {
    text += "**Camera**"_s + f.call_on(f.global("camera"_v), "get_debug_text"_v) + "\n\n"_s;
  }
  if (kfl::truthy(f.builtin("variable_global_exists"_b, "gui"_s))) {
    text += "**GUI**"_s + f.call_on(f.global("gui"_v), "get_debug_text"_v) + "\n\n"_s;
    f.call_on(f.global("gui"_v), "draw_debug"_v);
  }
  if (kfl::truthy(f.builtin("variable_global_exists"_b, "input"_s)) &&
            kfl::truthy(f.builtin("is_struct"_b, f.global("input"_v)))) {
    text += "**Input**"_s + f.call_on(f.global("input"_v), "get_debug_text"_v) + "\n\n"_s;
  }
  for (kfl::With s(f, kfl::asset::obj_sound_controller); s.next();) {
    text += "**Sound Controller**"_s + f.call_on(f.self(), "get_debug_text"_v) + "\n\n"_s;
  }
  if (kfl::eq(f.game_variable("room"_v), kfl::asset::rm_island)) {
    for (kfl::With c(f, f.builtin("instance_find"_b, kfl::asset::obj_coin, 0.0)); c.next();) {
      text += "**Coin**"_s + f.call_on(f.self(), "get_debug_text"_v) + "\nZ Float: "_s +
                    f.builtin("string"_b, f["z_float"_v]) + "\n\n"_s;
    }
    for (kfl::With b(f, kfl::asset::obj_speech_bubble); b.next();) {
      text += "**Speech bubble**"_s + f.call_on(f.self(), "get_debug_text"_v) + "\n\n"_s;
    }
    for (kfl::With p(f, kfl::asset::obj_player); p.next();) {
      text += "**Player**"_s + f.call_on(f.self(), "get_debug_text"_v) +
                    f.call_on(f["cannon_states"_v], "get_debug_text"_v) + "\n\n"_s;
    }
    if (kfl::truthy(f.builtin("variable_global_exists"_b, "island"_s)) &&
              kfl::truthy(f.builtin("is_struct"_b, f.global("island"_v)))) {
      text += "**Island**"_s + f.call_on(f.global("island"_v), "get_debug_text"_v) + "\n\n"_s;
    }
    for (kfl::With d(f, f.builtin("instance_find"_b, kfl::asset::obj_demon, 0.0)); d.next();) {
      text += "**Demon**"_s + f.call_on(f.self(), "get_debug_text"_v) + "\n\n"_s;
    }
    if (kfl::truthy(f.builtin("variable_global_exists"_b, "spart_controller"_s)) &&
              kfl::truthy(f.builtin("is_struct"_b, f.global("spart_controller"_v)))) {
      text += "**Spart Controller**"_s + f.call_on(f.global("spart_controller"_v), "get_debug_text"_v) +
                    "\n\n"_s;
    }
    if (kfl::truthy(f.builtin("variable_global_exists"_b, "part_controller"_s)) &&
              kfl::truthy(f.builtin("is_struct"_b, f.global("part_controller"_v)))) {
      text += "**2D Particles**"_s + f.call_on(f.global("part_controller"_v), "get_debug_text"_v) + "\n\n"_s;
    }
    for (kfl::With p(f, kfl::asset::obj_parrot); p.next();) {
      text += "**Parrot**"_s + f.call_on(f.self(), "get_debug_text"_v) + "\n\n"_s;
    }
    for (kfl::With k(f, kfl::asset::obj_shopkeeper); k.next();) {
      text += "**Shopkeeper**"_s + f.call_on(f.self(), "get_debug_text"_v) + "\n\n"_s;
    }
    for (kfl::With c(f, f.builtin("instance_find"_b, kfl::asset::obj_chest, 0.0)); c.next();) {
      text += "**Chest**"_s + f.call_on(f.self(), "get_debug_text"_v) + "\n\n"_s;
    }
    for (kfl::With p(f, kfl::asset::obj_pot); p.next();) {
      text += "**Cooking pot**"_s + f.call_on(f.self(), "get_debug_text"_v) + "\n\n"_s;
    }
    for (kfl::With l(f, kfl::asset::obj_level_controller); l.next();) {
      text += "**Level info**"_s + f.call_on(f.self(), "get_debug_text"_v) + "\nIs paused: "_s +
                    f.script(kfl_Script_scr_bool_to_string, f.global("paused"_v)) + "\n\n"_s;
    }
    for (kfl::With s(f, kfl::asset::obj_spawn_controller); s.next();) {
      text += "**Spawn controller**"_s + f.call_on(f.self(), "get_debug_text"_v) + "\n\n"_s;
    }
    if (kfl::truthy(f.builtin("variable_global_exists"_b, "clock"_s))) {
      text += "**Clock**"_s + f.call_on(f.global("clock"_v), "get_debug_text"_v) + "\n\n"_s;
    }
    if (kfl::truthy(f.builtin("variable_global_exists"_b, "room_colmesh"_s))) {
      text += "**Colmesh**"_s + f.call_on(f.global("room_colmesh"_v), "get_debug_text"_v) + "\n\n"_s;
    }
    for (kfl::With s(f, f.builtin("instance_find"_b, kfl::asset::obj_skeleton, 0.0)); s.next();) {
      text += "**Skeleton**"_s + f.call_on(f.self(), "get_debug_text"_v) + "\n\n"_s;
    }
    kfl::Value n = f.builtin("instance_number"_b, kfl::asset::obj_projectile_parent);
    for (kfl::With p(f, f.builtin("instance_find"_b, kfl::asset::obj_projectile_parent, n - 1.0));
               p.next();) {
      text += "**Projectile "_s + f.builtin("string"_b, n - 1.0) + "**"_s + f.call_on(f.self(), "get_debug_text"_v) +
                    "\n\n"_s;
    }
  }
  kfl::Value sources = f.builtin("array_length"_b, f.builtin("time_source_get_children"_b, 1.0)) +
                             f.builtin("array_length"_b, f.builtin("time_source_get_children"_b, 0.0));
  text += "**Resources**"_s + "\nNum. visible time sources: "_s + f.builtin("string"_b, sources) + "\n\n"_s;
  f.script(kfl_Script_scr_draw_reset);
  f["debug_pane_text_h"_v] = f.builtin("string_height"_b, text) * 1.0;
  f["scroll_position"_v] = f.builtin("clamp"_b, f["scroll_position"_v],
                                                   -f["debug_pane_text_h"_v], margin_y);
  f.builtin("draw_text_transformed"_b, margin_x, text_y, text, 1.0, 1.0, 0.0);
}

// Clean Up: the recorder's time source and the screenshot sprite go; the profiler holds nothing
KFL_EVENT(kfl_Object_obj_debug_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f["gif_recorder"_v], "cleanup"_v);
  f.call_on(f["screenshots"_v], "cleanup"_v);
}
