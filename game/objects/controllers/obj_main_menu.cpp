// The object "obj_main_menu": the title room's one instance. It shows the title scene behind
// the opening transition and paints, every frame, the picture behind it into four surfaces:
// a sky gradient with shader-made clouds and sea, a glint on the horizon, the clouds' mirror
// image and the dark shore, cliff, figure and swaying tree; Draw puts the finished picture
// through the pixelating shader.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

// Instance variables carry everything between the events: Create looks up the uniform handles and
// sets the starting values, and the later events read and update them. Pre-Draw paints a white
// canvas first, because both the sea and the cloud shader use it as their source, then layers
// their results into surface_pixelated, the one surface that Draw reads. Each painting pass there
// runs from scr_surface_init to surface_reset_target, so a pass must end before the next begins.
// Step touches only the tree's spring, whose angle Pre-Draw uses.
KFL_DECLARE(kfl_Script_scr_texture_prefetch);
KFL_DECLARE(kfl_Script_scr_surface_init);

// The opening transition is over: effects play again
KFL_EVENT_ANON(obj_main_menu, Create_0, opened, 1) {
  kfl::Frame f(code, self, other, result);
  f.set(f.global("sound_controller"_v), "is_sfx_disabled"_v, false);
  return f.ret();
}

// Create: the title's textures first, the scene and the transition, then the variables
KFL_EVENT(kfl_Object_obj_main_menu_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.script(kfl_Script_scr_texture_prefetch, "texgroup_title"_s);
  f.call_on(f.global("gui"_v), "set_scene_active"_v, "scene_title_screen"_s);
  // The local function is handed over here, not called, so is_sfx_disabled stays as it is until
  // the transition runs it.
  f.call_on(f.global("gui"_v), "play_transition"_v, kfl::int64(kfl::enums::TransitionState::OPEN), f.local_function(obj_main_menu_Create_0_opened));
  f["uni_resolution_pixel"_v] =
        f.builtin("shader_get_uniform"_b, kfl::asset::sh_pixelate, "u_resolution"_s);
  // -1 stands for "no surface yet": Pre-Draw replaces it on its first run, and Clean Up can skip
  // it if that never happened.
  f["surface_pixelated"_v] = -1.0;
  f["cloud_surface"_v] = -1.0;
  f["uni_time"_v] = f.builtin("shader_get_uniform"_b, kfl::asset::sh_title_clouds, "time"_s);
  f["uni_resolution"_v] =
        f.builtin("shader_get_uniform"_b, kfl::asset::sh_title_clouds, "resolution"_s);
  f["surface_sea_bg"_v] = -1.0;
  f["surface_sea_surface"_v] = -1.0;
  f["uni_time_sea"_v] = f.builtin("shader_get_uniform"_b, kfl::asset::sh_title_sea, "u_time"_s);
  f["uni_resolution_sea"_v] =
        f.builtin("shader_get_uniform"_b, kfl::asset::sh_title_sea, "u_resolution"_s);
  f["uni_perspective"_v] =
        f.builtin("shader_get_uniform"_b, kfl::asset::sh_title_sea, "u_perspective"_s);
  f["man_frame"_v] = 0.0;
  f["ocean_colour"_v] = f.builtin("make_colour_rgb"_b, 120.0, 187.0, 214.0);
  f["tree_angle"_v] = 0.0;
  f["anglespd"_v] = 0.0;
  f["baseangle"_v] = 0.0;
  // k1 scales the sine's push and k2 the pull back towards baseangle.
  f["k1"_v] = f.builtin("random_range"_b, 0.15, 0.3);
  f["k2"_v] = f.builtin("random_range"_b, 0.15, 0.3);
}

// Step: a spring driven by the clock's sine, without damping
KFL_EVENT(kfl_Object_obj_main_menu_Step_0) {
  kfl::EventFrame f(code, self, other);
  // With k2 0.25, an angle of 2, a speed of 0.5 and a sine of 0, the speed changes by -0.5 *
  // 0.00833 and becomes about 0.4958.
  f["anglespd"_v] += (-f["k1"_v] * f.builtin("sin"_b, f.game_variable("current_time"_v)) -
                            f["k2"_v] * (f["tree_angle"_v] - f["baseangle"_v])) *
                           0.00833333333;
  // The angle moves by the speed just updated, here from 2 to about 2.4958. Using the old speed
  // instead would make an undamped swing grow step by step.
  f["tree_angle"_v] += f["anglespd"_v];
}

// Pre-Draw: the canvas, the sea and the clouds, then the picture from back to front
KFL_EVENT(kfl_Object_obj_main_menu_Draw_76) {
  kfl::EventFrame f(code, self, other);
  kfl::Value w;
  kfl::Value h;
  if (kfl::ne(f.builtin("camera_get_active"_b), -1.0)) {
    w = f.builtin("camera_get_view_width"_b, f.get_elem(self, "view_camera"_v, 0));
    h = f.builtin("camera_get_view_height"_b, f.get_elem(self, "view_camera"_v, 0));
  } else {
    w = f.builtin("display_get_width"_b);
    h = f.builtin("display_get_height"_b);
  }
  const kfl::Value white = 16777215.0;

  // Surfaces are volatile and the view can change size, so the old handle goes in and the returned
  // one is stored on every frame.
  f["surface_sea_bg"_v] = f.script(kfl_Script_scr_surface_init, f["surface_sea_bg"_v], w, h);
  f.builtin("draw_rectangle_colour"_b, 0.0, 0.0, w, h + 32.0, white, white, white, white, false);
  f.builtin("surface_reset_target"_b);

  // Four tenths of the way from the first colour to the second: about (13, 88, 136).
  kfl::Value col = f.builtin("merge_colour"_b, f.builtin("make_colour_rgb"_b, 1.0, 46.0, 63.0),
                             f.builtin("make_colour_rgb"_b, 32.0, 150.0, 246.0), 0.4);

  f["surface_sea_surface"_v] = f.script(kfl_Script_scr_surface_init, f["surface_sea_surface"_v], w, h);
  f.builtin("draw_rectangle_colour"_b, 0.0, 0.0, w, h, col, col, col, col, false);
  f.builtin("shader_set"_b, kfl::asset::sh_title_sea);
  // Uniforms go to the shader currently set, so these calls must stay between shader_set and the
  // draw. Ten seconds of current_time give 0.6 here and 5 for the clouds.
  f.builtin("shader_set_uniform_f"_b, f["uni_time_sea"_v], f.game_variable("current_time"_v) * 0.00006);
  f.builtin("shader_set_uniform_f"_b, f["uni_resolution_sea"_v], 64.0, 36.0);
  f.builtin("shader_set_uniform_f"_b, f["uni_perspective"_v], 1.0);
  f.builtin("draw_surface_part_ext"_b, f["surface_sea_bg"_v], 0.0, 0.0, w, h, 0.0, 0.0, 1.0, 1.0,
            f.builtin("make_colour_rgb"_b, 128.0, 173.0, 190.0), 0.1);
  f.builtin("shader_reset"_b);
  f.builtin("surface_reset_target"_b);

  // Half the height is enough, since the clouds fill only the part above the horizon: 180 rows for
  // a height of 360.
  f["cloud_surface"_v] =
              f.script(kfl_Script_scr_surface_init, f["cloud_surface"_v], w, h * 0.5, white);
  f.builtin("shader_set"_b, kfl::asset::sh_title_clouds);
  f.builtin("shader_set_uniform_f"_b, f["uni_time"_v], f.game_variable("current_time"_v) * 0.0005);
  f.builtin("shader_set_uniform_f"_b, f["uni_resolution"_v], w, h);
  f.builtin("draw_surface_part_ext"_b, f["surface_sea_bg"_v], 0.0, 0.0, w, h * 0.5, 0.0, 0.0, 1.0, 1.0,
                  white, 1.0);
  f.builtin("shader_reset"_b);
  f.builtin("surface_reset_target"_b);

  kfl::Value figure_x = w * 0.015;

  f["surface_pixelated"_v] = f.script(kfl_Script_scr_surface_init, f["surface_pixelated"_v], w, h);
  kfl::Value horizon = h * 0.5;
  // The corner colours run clockwise from the top left, so ocean_colour is the bottom left one.
  f.builtin("draw_rectangle_colour"_b, 0.0, 0.0, w, h, f.builtin("make_colour_rgb"_b, 1.0, 91.0, 125.0),
            f.builtin("make_colour_rgb"_b, 1.0, 46.0, 63.0), f.builtin("make_colour_rgb"_b, 128.0, 173.0, 190.0),
            f["ocean_colour"_v], false);
  f.builtin("draw_surface_ext"_b, f["cloud_surface"_v], 0.0, 0.0, 1.0, 1.0, 0.0, white, 1.0);

  f.builtin("gpu_set_blendmode"_b, kfl::enums::bm_add);
  f.builtin("draw_sprite_ext"_b, kfl::asset::spr_light_glint, 0.0, 0.0, horizon, w, 0.05, 0.0,
            f.builtin("make_colour_rgb"_b, 128.0, 173.0, 190.0), 0.2);
  // Without this reset the sea and the layers after it would be added to the picture instead of
  // covering it.
  f.builtin("gpu_set_blendmode"_b, kfl::enums::bm_normal);

  f.builtin("draw_surface_part_ext"_b, f["surface_sea_surface"_v], 0.0, 0.0, w, h - horizon, 0.0, horizon,
                  1.0, 1.0, white, 1.0);

  f.builtin("draw_set_alpha"_b, 0.5);
  // White at the horizon fades to black at the bottom edge, at half strength.
  f.builtin("draw_rectangle_colour"_b, 0.0, horizon, w, h, white, white, 0.0, 0.0, false);
  // The draw alpha is global state: left at 0.5, it would make the next frame's rectangles half
  // transparent.
  f.builtin("draw_set_alpha"_b, 1.0);

  f.builtin("gpu_set_blendmode"_b, kfl::enums::bm_add);
  // A y scale of -1 from y = h draws upwards, so at height 360 the clouds fill rows 360 to 180 and
  // their lower edge meets the horizon. Drawing this before the silhouettes keeps those dark.
  f.builtin("draw_surface_ext"_b, f["cloud_surface"_v], 0.0, h, 1.0, -1.0, 0.0, white, 0.2);
  f.builtin("gpu_set_blendmode"_b, kfl::enums::bm_normal);

  const kfl::Value silhouette = f.builtin("make_colour_rgb"_b, 21.0, 21.0, 21.0);
  kfl::Value shore_h = h * 0.225;
  f.builtin("draw_sprite_stretched_ext"_b, kfl::asset::spr_title_shore, 0.0, 0.0, h - shore_h, w,
                  shore_h, silhouette, 1.0);

  kfl::Value cliff_h = h * 0.45;
  kfl::Value half_w = f.builtin("floor"_b, w * 0.5);
  // Whole-pixel edges that still reach the right side: a width of 641 gives half_w 320 and cliff_x
  // 321.
  kfl::Value cliff_x = f.builtin("ceil"_b, w - half_w);
  kfl::Value cliff_y = h - cliff_h;
  // Added only after cliff_y is fixed, so the cliff grows downwards. At height 360 its top stays
  // at 198 while its height goes from 162 to 243, running past the bottom edge.
  cliff_h += shore_h;
  f.builtin("draw_sprite_stretched_ext"_b, kfl::asset::spr_title_cliff, 0.0, cliff_x, cliff_y, half_w,
            cliff_h, silhouette, 1.0);

  // The smaller ratio keeps the figure within both limits without distorting it. At 640 x 360, a
  // 100 x 200 sprite would get min(2.88, 1.188) = 1.188. The tree is drawn at this scale too.
  kfl::Value scale =
      f.builtin("min"_b, w * 0.45 / f.builtin("sprite_get_width"_b, kfl::asset::spr_title_figure),
                h * 0.66 / f.builtin("sprite_get_height"_b, kfl::asset::spr_title_figure));
  f["man_frame"_v] += 1.0 / f.builtin("sprite_get_speed"_b, kfl::asset::spr_title_figure);
  f.builtin("draw_sprite_ext"_b, kfl::asset::spr_title_figure, f["man_frame"_v],
                  figure_x, (h - shore_h) + 2.0 * scale, scale, scale, 0.0, silhouette, 1.0);

  kfl::Value tree_x =
      cliff_x + half_w * 0.67 +
      f.builtin("sprite_get_xoffset"_b, kfl::asset::spr_title_tree) / scale;
  kfl::Value tree_y =
      cliff_y + f.builtin("sprite_get_yoffset"_b, kfl::asset::spr_title_tree) / scale;
  // The sway turns the sprite about its origin, so that point stays put on the cliff.
  f.builtin("draw_sprite_ext"_b, kfl::asset::spr_title_tree, 0.0, tree_x, tree_y, scale, scale,
            f["tree_angle"_v], silhouette, 1.0);
  f.builtin("surface_reset_target"_b);
}

// Draw: the picture through the pixelating shader, told the camera's view size
KFL_EVENT(kfl_Object_obj_main_menu_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("shader_set"_b, kfl::asset::sh_pixelate);
  kfl::Value size = f.get(f.global("camera"_v), "view_size"_v);
  f.builtin("shader_set_uniform_f"_b, f["uni_resolution_pixel"_v], f.get(size, "x"_v), f.get(size, "y"_v));
  // Pre-Draw comes before Draw in a frame, so this surface already holds the current picture.
  f.builtin("draw_surface_ext"_b, f["surface_pixelated"_v], 0.0, 0.0, 1.0, 1.0, 0.0, 16777215.0, 1.0);
  f.builtin("shader_reset"_b);
}

// Clean Up: only the surfaces that exist, then the title's textures
KFL_EVENT(kfl_Object_obj_main_menu_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  // surface_exists is false for -1 as well as for a surface already lost, so neither reaches
  // surface_free.
  if (kfl::truthy(f.builtin("surface_exists"_b, f["surface_sea_bg"_v])))
    f.builtin("surface_free"_b, f["surface_sea_bg"_v]);
  if (kfl::truthy(f.builtin("surface_exists"_b, f["surface_sea_surface"_v])))
    f.builtin("surface_free"_b, f["surface_sea_surface"_v]);
  if (kfl::truthy(f.builtin("surface_exists"_b, f["cloud_surface"_v])))
    f.builtin("surface_free"_b, f["cloud_surface"_v]);
  if (kfl::truthy(f.builtin("surface_exists"_b, f["surface_pixelated"_v])))
    f.builtin("surface_free"_b, f["surface_pixelated"_v]);
  // Counterpart of the prefetch in Create: it drops the group from texture memory.
  f.builtin("texture_flush"_b, "texgroup_title"_s);
}
