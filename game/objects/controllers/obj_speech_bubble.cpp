// The object "obj_speech_bubble": a small bubble over an actor of the world, with a line of
// text, a sprite or a ring counting down its time to live. Each frame it renders its content
// into a surface of its own and stands that surface upright in the world at its owner, growing
// in and shrinking out through its scaler; its countdown runs on the game's clock, so a pause
// holds it. Only the speech bubble scripts make and refresh it.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Scaler);
KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_matrix_reset);
KFL_DECLARE(kfl_Script_scr_surface_init);
KFL_DECLARE(kfl_Script_scr_draw_circle_bar);

// Variable definitions
KFL_EVENT(kfl_Object_obj_speech_bubble_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f["content"_v] = kfl::undefined();
  f["content_type"_v] = kfl::undefined();
  f["relative_x"_v] = 0.0;
  f["relative_y"_v] = 0.0;
  f["relative_z"_v] = 0.0;
  f["time_to_live"_v] = -1.0;
  f["owner"_v] = kfl::enums::noone;
  f["content_colour"_v] = 16777215.0;
  f["bg_colour"_v] = 0.0;
}

// The countdown's end: the shrink starts
KFL_EVENT_ANON(obj_speech_bubble, Create_0, disappear, 1) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["scaler"_v], "disappear"_v);
  return f.ret();
}

// speech_bubble_set_disappear_time(seconds = 1): whole seconds, never under a frame; the
// countdown starts again from its beginning
KFL_EVENT_FUNCTION(obj_speech_bubble, Create_0, speech_bubble_set_disappear_time) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 1.0);
  f["time_to_live"_v] = f.builtin("ceil"_b, f.builtin("max"_b, 0.01666666666, a[0]));
  kfl::Value callback = f.local_function(obj_speech_bubble_Create_0_disappear);
  if (kfl::truthy(f.builtin("time_source_exists"_b, f["ts_disappear"_v]))) {
    f.builtin("time_source_stop"_b, f["ts_disappear"_v]);
    f.builtin("time_source_reconfigure"_b, f["ts_disappear"_v], f["time_to_live"_v], 0.0, callback,
              f.array(), 1.0, 1.0);
  } else {
    f["ts_disappear"_v] =
                f.builtin("time_source_create"_b, 1.0, f["time_to_live"_v], 0.0, callback, f.array(), 1.0, 1.0);
  }
  f.builtin("time_source_start"_b, f["ts_disappear"_v]);
  return f.ret();
}

// is_speech_bubble_appeared(): grown in and not yet shrinking
KFL_EVENT_FUNCTION(obj_speech_bubble, Create_0, is_speech_bubble_appeared) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f["scaler"_v], "is_appeared"_v));
}

// speech_bubble_disappear_instantly(): no more countdown, the shrink starts now
KFL_EVENT_FUNCTION(obj_speech_bubble, Create_0, speech_bubble_disappear_instantly) {
  kfl::Frame f(code, self, other, result);
  f["time_to_live"_v] = -1.0;
  f.call_on(f["scaler"_v], "disappear"_v);
  f.builtin("time_source_stop"_b, f["ts_disappear"_v]);
  return f.ret();
}

// calculate_speech_bubble_size(): the content's kind and size, with a margin of 8 and room for
// the tail below
KFL_EVENT_FUNCTION(obj_speech_bubble, Create_0, calculate_speech_bubble_size) {
  kfl::Frame f(code, self, other, result);
  kfl::Value content = f["content"_v];
  if (kfl::is_undefined(content)) {
    f["content_type"_v] = 2.0;
    f["content_w"_v] = 16.0;
    f["content_h"_v] = f["content_w"_v];
  } else if (kfl::truthy(f.builtin("is_string"_b, content))) {
    f["content_type"_v] = 0.0;
    f["content_w"_v] = f.builtin("string_width"_b, content);
    f["content_h"_v] = f.builtin("string_height"_b, content);
  } else if (kfl::truthy(f.builtin("sprite_exists"_b, content))) {
    f["content_type"_v] = 1.0;
    f["content_w"_v] = f.builtin("sprite_get_width"_b, content);
    f["content_h"_v] = f.builtin("sprite_get_height"_b, content);
  } else {
    kfl::throw_value("ERROR obj_speed_bubble: Invalid content provided: "_s + f.builtin("string"_b, content));
  }
  f["content_w"_v] += 8.0;
  f["content_h"_v] += 8.0;
  f["content_hh"_v] = f["content_h"_v] * 0.5;
  f["content_hw"_v] = f["content_w"_v] * 0.5;
  f["sb_h"_v] =
              f["content_h"_v] + f.builtin("sprite_get_height"_b, kfl::asset::spr_speech_tail);
  return f.ret();
}

// get_debug_text(): the owner, the content's kind and the content
KFL_EVENT_FUNCTION(obj_speech_bubble, Create_0, get_debug_text) {
  kfl::Frame f(code, self, other, result);
  kfl::Value owner = f["owner"_v];
  kfl::Value text = "\nOwner: "_s;
  text += kfl::truthy(f.builtin("instance_exists"_b, owner))
                    ? f.builtin("object_get_name"_b, f.get(owner, "object_index"_v))
                    : "none"_s;
  text += "\nContent type: "_s;
  kfl::Value type = f["content_type"_v];
  if (kfl::eq(type, 2.0)) {
    text += "countdown"_s;
  } else if (kfl::eq(type, 0.0)) {
    text += "text"_s;
  } else if (kfl::eq(type, 1.0)) {
    text += "sprite"_s;
  }
  text += "\nContent: "_s;
  if (kfl::eq(type, 2.0)) {
    text += f.builtin("string"_b, kfl::truthy(f.builtin("time_source_exists"_b, f["ts_disappear"_v]))
                                            ? f.builtin("time_source_get_time_remaining"_b, f["ts_disappear"_v])
                                            : kfl::Value(-1.0));
  } else if (kfl::eq(type, 0.0)) {
    text += f.builtin("string"_b, f["content"_v]);
  } else if (kfl::eq(type, 1.0)) {
    text += f.builtin("sprite_get_name"_b, f["content"_v]);
  }
  return f.ret(text);
}

// Create: the taller base scale, a per-bubble nudge along y against flicker, the grow-in, the
// methods, the size of the content and, with a time to live, the countdown
KFL_EVENT(kfl_Object_obj_speech_bubble_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["image_yscale"_v] = 1.34;
  f["zfight"_v] = f.builtin("random_range"_b, 0.001, 0.01) + 0.1;
  f["scaler"_v] = f.make(kfl_Script_Scaler_code, f["image_xscale"_v], f["image_yscale"_v], 0.0, 0.0);
  f.call_on(f["scaler"_v], "appear"_v);
  f["ts_disappear"_v] = -1.0;
  f["matrix"_v] = f.script(kfl_Script_scr_matrix_build);
  f["surface"_v] = -1.0;
  f["content_w"_v] = 0.0;
  f["content_h"_v] = 0.0;
  f["content_hw"_v] = 0.0;
  f["content_hh"_v] = 0.0;
  f["sb_h"_v] = 0.0;
  f["speech_bubble_set_disappear_time"_v] = f.local_function(obj_speech_bubble_Create_0_speech_bubble_set_disappear_time);
  f["is_speech_bubble_appeared"_v] = f.local_function(obj_speech_bubble_Create_0_is_speech_bubble_appeared);
  f["speech_bubble_disappear_instantly"_v] =
        f.local_function(obj_speech_bubble_Create_0_speech_bubble_disappear_instantly);
  f["calculate_speech_bubble_size"_v] = f.local_function(obj_speech_bubble_Create_0_calculate_speech_bubble_size);
  f.call_on(self, "calculate_speech_bubble_size"_v);
  if (kfl::gt(f["time_to_live"_v], -1.0)) {
    f.call_on(self, "speech_bubble_set_disappear_time"_v, f["time_to_live"_v]);
  }
  f["get_debug_text"_v] = f.local_function(obj_speech_bubble_Create_0_get_debug_text);
}

// Step: the scaler's look; gone once shrunk away, else at the owner with its upright matrix
KFL_EVENT(kfl_Object_obj_speech_bubble_Step_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value scaler = f["scaler"_v];
  f.call_on(scaler, "step"_v);
  f["image_xscale"_v] = f.get(scaler, "xscale"_v);
  f["image_yscale"_v] = f.get(scaler, "yscale"_v);
  if (kfl::truthy(f.call_on(scaler, "is_disappeared"_v))) {
    f.builtin("instance_destroy"_b);
    return;
  }
  kfl::Value rx = f["relative_x"_v];
  kfl::Value ry = f["relative_y"_v];
  kfl::Value rz = f["relative_z"_v];
  kfl::Value owner = f["owner"_v];
  if (kfl::truthy(f.builtin("instance_exists"_b, owner))) {
    f["x"_v] = f.get(owner, "x"_v) + rx;
    f["y"_v] = f.get(owner, "y"_v) + ry;
    f["z"_v] = f.get(owner, "z"_v) + rz;
  }
  kfl::Value xs = f["image_xscale"_v];
  kfl::Value ys = f["image_yscale"_v];
  f["matrix"_v] =
              f.builtin("matrix_build"_b, f["x"_v] - f["content_hw"_v] * xs,
                        f["y"_v] + f["zfight"_v],
                        f["z"_v] + f["sb_h"_v] * f.builtin("sqr"_b, ys), 90.0, 0.0, 0.0, xs, 1.0, ys);
}

// Pre-Draw: the body, its tail and the content into the bubble's surface
KFL_EVENT(kfl_Object_obj_speech_bubble_Draw_76) {
  kfl::EventFrame f(code, self, other);
  f["surface"_v] =
              f.script(kfl_Script_scr_surface_init, f["surface"_v], f["content_w"_v], f["sb_h"_v]);
  f.builtin("draw_sprite_stretched_ext"_b, f["sprite_index"_v], 0.0, 0.0, 0.0, f["content_w"_v],
            f["content_h"_v], f["bg_colour"_v], 1.0);
  f.builtin("draw_sprite_ext"_b, kfl::asset::spr_speech_tail, 0.0, f["content_hw"_v],
            f["content_h"_v], 1.0, 1.0, 0.0, f["bg_colour"_v], 1.0);
  kfl::Value type = f["content_type"_v];
  kfl::Value colour = f["content_colour"_v];
  if (kfl::eq(type, 0.0)) {
    f.builtin("draw_set_halign"_b, kfl::enums::fa_center);
    f.builtin("draw_set_valign"_b, kfl::enums::fa_middle);
    f.builtin("draw_text_colour"_b, f["content_hw"_v], f["content_hh"_v], f["content"_v], colour,
              colour, colour, colour, 1.0);
  } else if (kfl::eq(type, 1.0)) {
    f.builtin("draw_sprite_ext"_b, f["content"_v], 0.0, f["content_hw"_v], f["content_hh"_v],
              1.0, 1.0, 0.0, colour, 1.0);
  } else if (kfl::eq(type, 2.0)) {
    // A countdown with no time source (made without a time to live) has no share left to show:
    // its ring stays empty instead of dividing what the missing source cannot give.
    kfl::Value value = 0.0;
    if (kfl::truthy(f.builtin("time_source_exists"_b, f["ts_disappear"_v]))) {
      value =
          f.builtin("time_source_get_time_remaining"_b, f["ts_disappear"_v]) / f["time_to_live"_v] * 180.0;
    }
    f.script(kfl_Script_scr_draw_circle_bar, f["content_hw"_v] - 1.0, f["content_hh"_v] - 1.0, 8.0,
                   180.0, value, 90.0, 360.0, 1.0, colour, 1.0);
  } else {
    kfl::throw_value("ERROR obj_speed_bubble: Invalid content type provided: "_s + f.builtin("string"_b, type));
  }
  f.builtin("surface_reset_target"_b);
}

// Draw: the surface under the bubble's matrix and the world sprites' shader, then both back
KFL_EVENT(kfl_Object_obj_speech_bubble_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("shader_set"_b, kfl::asset::sh_world);
  f.builtin("matrix_set"_b, 2.0, f["matrix"_v]);
  f.builtin("draw_surface"_b, f["surface"_v], 0.0, 0.0);
  f.script(kfl_Script_scr_matrix_reset);
  f.builtin("shader_reset"_b);
}

// Destroy: a living owner has no bubble any more
KFL_EVENT(kfl_Object_obj_speech_bubble_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  if (kfl::truthy(f.builtin("instance_exists"_b, f["owner"_v]))) {
    f.set(f["owner"_v], "speech_bubble"_v, kfl::enums::noone);
  }
}

// Clean Up: the countdown and the surface
KFL_EVENT(kfl_Object_obj_speech_bubble_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  if (kfl::truthy(f.builtin("time_source_exists"_b, f["ts_disappear"_v]))) {
    f.builtin("time_source_destroy"_b, f["ts_disappear"_v]);
  }
  if (kfl::truthy(f.builtin("surface_exists"_b, f["surface"_v]))) {
    f.builtin("surface_free"_b, f["surface"_v]);
  }
}
