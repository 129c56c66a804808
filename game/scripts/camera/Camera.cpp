// The script file "Camera": the game's one camera. It owns an engine camera made anew at every
// room start, sizes the window, the port, the application surface and the view from the
// display, and in the level room turns its target, yaw, pitch, zoom and shake into a look-at
// view and an orthographic projection once per drawn frame, as the engine camera's begin script.
// CameraState (HOLD 0, FOLLOW 1, FREE 2, NO_TARGET 3) is a script enum: its values are the
// 64-bit integers below.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

// Turns requests made at any time into a smooth picture: the setters write goal values (zoom,
// pitch, direction, target, move_vector) and the step eases zoom_to, pitch_to, dir_to and position
// towards them before it builds the matrices. The constructor leaves cam at -1, so room_start has
// to create the engine camera before update_resolution_properties or level_start can use it, and
// level_start has to attach the step again to each new one. The step keeps view_mat, proj_mat and
// in_view_mat as fields, and is_in_view, world_to_screen and screen_to_world read these, so their
// answers belong to the last step. room_end destroys the engine camera and puts cam back to -1.
KFL_DECLARE(kfl_Script_Vector2);
KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE(kfl_Script_CameraTarget);
KFL_DECLARE(kfl_Script_scr_calc_ideal_dimensions);
KFL_DECLARE(kfl_Script_scr_calc_scaled_dimensions);
KFL_DECLARE(kfl_Script_scr_matrix_multiply_many);
KFL_DECLARE(kfl_Script_scr_round_n);
KFL_DECLARE(kfl_Script_scr_bool_to_string);

KFL_FILE(Camera)

// ---------------------------------------------------------------- CameraTarget

// get_debug_text(), bound to the record
KFL_ANON(CameraTarget, Camera, get_debug_text, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = "\nTarget ("_s;
  kfl::Value instance = f["instance"_v];
  // The stored instance may be noone or may have been destroyed since it was set, so its
  // object_index is read after this test alone. A target without a live instance is shown as a
  // plain position.
  if (kfl::truthy(f.builtin("instance_exists"_b, instance))) {
    text += f.builtin("object_get_name"_b, f.get(instance, "object_index"_v));
  } else {
    text += "position"_s;
  }
  text += "): "_s + f.call_on(f["position"_v], "to_string"_v, true);
  return f.ret(text);
}

// reset(), bound to the record
KFL_ANON(CameraTarget, Camera, reset, 2) {
  kfl::Frame f(code, self, other, result);
  // The vector is zeroed in place and stays the same object, so code that holds the record's
  // position goes on seeing the current one.
  f.call_on(f["position"_v], "zero"_v);
  f["instance"_v] = kfl::enums::noone;
  return f.ret();
}

// CameraTarget(instance, position)
KFL_CONSTRUCTOR(CameraTarget, Camera) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_prototype_to_statics();
  // While the instance exists, the camera's step writes its x and y into position on each run.
  // Once the instance is gone position keeps the last place, so a following camera comes to rest
  // there.
  f["instance"_v] = a[0];
  f["position"_v] = a[1];
  f["get_debug_text"_v] = f.local_function(CameraTarget_get_debug_text);
  f["reset"_v] = f.local_function(CameraTarget_reset);
  return f.ret();
}

// ---------------------------------------------------------------- Camera

// update_resolution_properties()
KFL_METHOD(Camera, Camera, update_resolution_properties, 1) {
  kfl::Frame f(code, self, other, result);
  // Needs a live engine camera in cam, because the view size and position are set on it below.
  // room_start calls this right after creating one, and set_fullscreen calls it again some frames
  // after a mode switch.
  kfl::Value fullscreen = f.builtin("window_get_fullscreen"_b);
  kfl::Value dw = f.builtin("display_get_width"_b);
  kfl::Value dh = f.builtin("display_get_height"_b);
  f.builtin("window_set_min_width"_b, 320.0);
  f.builtin("window_set_min_height"_b, 240.0);
  f.builtin("window_set_max_width"_b, 7680.0);
  f.builtin("window_set_max_height"_b, 4320.0);
  f["aspect_ratio"_v] = dw / dh;
  kfl::Value w;
  kfl::Value h;
  if (kfl::truthy(fullscreen)) {
    w = dw;
    h = dh;
  } else {
    // In a window the helper is given the display size less 128 pixels as its upper limits, so a
    // 1920x1080 display passes 1792 and 952. These are capped by the same 7680x4320 that was set
    // as the window maximum.
    kfl::Value dims = f.script(kfl_Script_scr_calc_ideal_dimensions, dw, dh, 0.75, 320.0, 240.0,
                               f.builtin("min"_b, dw - 128.0, 7680.0), f.builtin("min"_b, dh - 128.0, 4320.0),
                               f["aspect_ratio"_v], 1000.0, kfl::undefined());
    f.builtin("window_set_rectangle"_b, 0.0, 0.0, kfl::at(dims, 0), kfl::at(dims, 1));
    // The size is read back from the window instead of being taken from dims, and the aspect ratio
    // is worked out again from it, so the port, surface and view below follow the window as it
    // really is.
    w = f.builtin("window_get_width"_b);
    h = f.builtin("window_get_height"_b);
    f["aspect_ratio"_v] = w / h;
  }
  // Stops with an error before the port and the application surface are given an empty size.
  if (kfl::le(w, 0.0) || kfl::le(h, 0.0)) {
    kfl::throw_value(f.builtin(
        "string"_b, "ERROR Camera.update_resolution_properties: Viewport dimensions must be greater than zero: {0}x{1}"_s,
        w, h));
  }
  kfl::Value slot = f["viewport_index"_v];
  f.builtin("view_set_wport"_b, slot, w);
  f.builtin("view_set_hport"_b, slot, h);
  f.builtin("view_set_xport"_b, slot, 0.0);
  f.builtin("view_set_yport"_b, slot, 0.0);
  // The application surface gets the same pixel size as the port, so the port shows it without
  // scaling.
  f.builtin("surface_resize"_b, f.game_variable("application_surface"_v), w, h);
  // The view is at most default_height units high and its width follows from the aspect ratio.
  // With the default 640, a 1920x1080 screen gives 640 high and floor(640 * 1.777...) = 1137 wide,
  // while an 800x600 window keeps 800x600.
  kfl::Value vh = f.builtin("min"_b, h, f["default_height"_v]);
  kfl::Value vw = f.builtin("floor"_b, vh * f["aspect_ratio"_v]);
  f.builtin("camera_set_view_size"_b, f["cam"_v], vw, vh);
  // view_size repeats the engine camera's view size as a vector for is_in_view_ext. It is the size
  // before zoom, since the step applies zoom to the projection and not to the view size.
  f.call_on(f["view_size"_v], "set_components"_v, vw, vh);
  kfl::Value vx = f.builtin("camera_get_view_x"_b, f["cam"_v]);
  kfl::Value vy = f.builtin("camera_get_view_y"_b, f["cam"_v]);
  // Keeps the view rectangle inside the room: in a room 2000 wide with a view of 1137, x may run
  // from 0 to 863. This position serves rooms where the step is not attached, as the step sets its
  // own view matrix.
  vx = f.builtin("clamp"_b, vx, 0.0, f.game_variable("room_width"_v) - vw);
  vy = f.builtin("clamp"_b, vy, 0.0, f.game_variable("room_height"_v) - vh);
  f.builtin("camera_set_view_pos"_b, f["cam"_v], vx, vy);
  // The cap of 4 equals the zoom_max given by the constructor, so the lower limit that
  // increment_zoom clamps to does not pass the upper one.
  f["zoom_min"_v] =
      f.builtin("min"_b, f.game_variable("room_width"_v) / vw, f.game_variable("room_height"_v) / vh, 4.0);
  // Comes last, since the window has its new size only after window_set_rectangle above. A
  // fullscreen window is left where it is.
  if (!kfl::truthy(fullscreen)) f.builtin("window_center"_b);
  return f.ret();
}

// count_active_viewports()
KFL_METHOD(Camera, Camera, count_active_viewports, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Value count = 0.0;
  // With views switched off for the room, the visible flags of the slots have no effect, so the
  // count stays 0.
  if (kfl::truthy(f.game_variable("view_enabled"_v))) {
    // The engine has eight view slots, 0 to 7. A slot counts when it is visible and also has a
    // camera, -1 meaning none.
    for (kfl::Value i = 0.0; kfl::lt(i, 8.0); ++i) {
      if (kfl::truthy(f.get_elem(self, "view_visible"_v, kfl::to_int(i))) &&
                kfl::ne(f.get_elem(self, "view_camera"_v, kfl::to_int(i)), -1.0)) {
        ++count;
      }
    }
  }
  return f.ret(count);
}

// cleanup()
KFL_METHOD(Camera, Camera, cleanup, 3) {
  kfl::Frame f(code, self, other, result);
  // Frees the engine camera, which the engine does not collect by itself when this struct goes
  // away.
  f.builtin("camera_destroy"_b, f["cam"_v]);
  return f.ret();
}

// function() { update_resolution_properties(); } of set_fullscreen, called 10 frames later
KFL_METHOD_ANON(Camera, Camera, set_fullscreen, resize, 4) {
  kfl::Frame f(code, self, other, result);
  // Runs as a delayed callback bound to the camera, so it reads the window mode and size at the
  // time it fires, not those at the time of the request.
  f.call_on(self, "update_resolution_properties"_v);
  return f.ret();
}

// set_fullscreen(fullscreen = true)
KFL_METHOD(Camera, Camera, set_fullscreen, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, true);
  // Asking for the mode already in use does nothing, which avoids a needless resize of window and
  // surface.
  if (kfl::ne(a[0], f.builtin("window_get_fullscreen"_b))) {
    f.builtin("window_set_fullscreen"_b, a[0]);
    // The resize waits 10 frames because update_resolution_properties reads the window's mode and
    // size back from the system, and a switch may take some frames to settle.
    f.builtin("call_later"_b, 10.0, 1.0, f.local_function(Camera_set_fullscreen_resize), false);
  }
  // This is the mode the engine reports straight after the request, while the matching resize is
  // still to come.
  return f.ret(f.builtin("window_get_fullscreen"_b));
}

// get_debug_text()
KFL_METHOD_COLD(Camera, Camera, get_debug_text, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Value slot = f["viewport_index"_v];
  kfl::Value view_w = f.builtin("camera_get_view_width"_b, f["cam"_v]);
  kfl::Value view_h = f.builtin("camera_get_view_height"_b, f["cam"_v]);
  kfl::Value surf_w = f.builtin("surface_get_width"_b, f.game_variable("application_surface"_v));
  kfl::Value surf_h = f.builtin("surface_get_height"_b, f.game_variable("application_surface"_v));
  kfl::Value win_w = f.builtin("window_get_width"_b);
  kfl::Value win_h = f.builtin("window_get_height"_b);
  kfl::Value port_w = f.builtin("view_get_wport"_b, slot);
  kfl::Value port_h = f.builtin("view_get_hport"_b, slot);
  kfl::Value disp_w = f.builtin("display_get_width"_b);
  kfl::Value disp_h = f.builtin("display_get_height"_b);
  kfl::Value text = ""_s;
  text += f.builtin("string"_b, "\nView cam ID: {0}, Cam ID: {1}, Active Viewport: {2}"_s,
                    f.get_elem(self, "view_camera"_v, kfl::to_int(slot)), f["cam"_v], slot);
  text += "\nNum VPs active/visible: "_s + f.builtin("string"_b, f.call_on(self, "count_active_viewports"_v));
  text += "\nPitch: "_s + f.builtin("string"_b, f.builtin("round"_b, f["pitch"_v]));
  text += "\nDirection: "_s + f.builtin("string"_b, f.call_on(self, "get_direction"_v));
  text += "\nCam pos (center): "_s + f.call_on(f["position"_v], "to_string"_v, true);
  // With NO_TARGET the target record holds nothing worth showing, so it is not asked for its text.
  if (kfl::eq(f["state"_v], kfl::int64(kfl::enums::CameraState::NO_TARGET))) {
    text += "\nNo target"_s;
  } else {
    text += f.call_on(f["target"_v], "get_debug_text"_v);
  }
  // Coordinates are rounded to thousandths: 12.34567 becomes 12346 and then 12.346.
  text += "\nxfrom, yfrom, zfrom: "_s +
                f.builtin("string"_b, f.builtin("round"_b, f["xfrom"_v] * 1000.0) * 0.001) + ", "_s +
                f.builtin("string"_b, f.builtin("round"_b, f["yfrom"_v] * 1000.0) * 0.001) + ", "_s +
                f.builtin("string"_b, f.builtin("round"_b, f["zfrom"_v] * 1000.0) * 0.001);
  text += "\nxto, yto, zto: "_s +
                f.builtin("string"_b, f.builtin("round"_b, f["xto"_v] * 1000.0) * 0.001) + ", "_s +
                f.builtin("string"_b, f.builtin("round"_b, f["yto"_v] * 1000.0) * 0.001) + ", "_s +
                f.builtin("string"_b, f.builtin("round"_b, f["zto"_v] * 1000.0) * 0.001);
  text += "\nViewport pos: "_s +
                f.call_on(f.make(kfl_Script_Vector2_code, f.builtin("view_get_xport"_b, slot),
                                 f.builtin("view_get_yport"_b, slot)),
                          "to_string"_v, true);
  text += "\nIs fullscreen: "_s + f.script(kfl_Script_scr_bool_to_string, f.builtin("window_get_fullscreen"_b));
  text += f.builtin("string"_b, "\nRoom size: {0} x {1}"_s, f.game_variable("room_width"_v),
                          f.game_variable("room_height"_v));
  text += f.builtin("string"_b, "\nView size: {0} x {1} ({2})"_s, view_w, view_h,
                          f.script(kfl_Script_scr_round_n, view_w / view_h, 2.0));
  text += f.builtin("string"_b, "\nApp. surf. size: {0} x {1} ({2})"_s, surf_w, surf_h,
                          f.script(kfl_Script_scr_round_n, surf_w / surf_h, 2.0));
  text += f.builtin("string"_b, "\nWindow size: {0} x {1} ({2})"_s, win_w, win_h,
                          f.script(kfl_Script_scr_round_n, win_w / win_h, 2.0));
  text += f.builtin("string"_b, "\nViewport size: {0} x {1} ({2})"_s, port_w, port_h,
                          f.script(kfl_Script_scr_round_n, port_w / port_h, 2.0));
  text += f.builtin("string"_b, "\nDisplay size: {0} x {1} ({2})"_s, disp_w, disp_h,
                          f.script(kfl_Script_scr_round_n, disp_w / disp_h, 2.0));
  text += f.builtin("string"_b, "\nZoom: {0} / {1}"_s, f["zoom"_v], f["zoom_max"_v]);
  text += "\nShake: "_s + f.builtin("string"_b, f["shake_mag"_v]);
  return f.ret(text);
}

// shake_start(magnitude = 20, time = 5, fade = 0.3)
KFL_METHOD(Camera, Camera, shake_start, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& magnitude = a[0];
  kfl::Value& time = a[1];
  kfl::Value& fade = a[2];
  a.default_to(0, 20.0);
  a.default_to(1, 5.0);
  a.default_to(2, 0.3);
  // A new shake replaces the running one and does not add to it. While shakes are disabled the
  // call changes nothing.
  if (kfl::truthy(f["enable_shake"_v])) {
    // The magnitude is held between 2 and 100: a request for 0 still gives a shake of 2, and 500
    // gives 100. The time is counted in runs of the step, as the step takes 1 off it each time.
    f["shake_mag"_v] = f.builtin("clamp"_b, magnitude, 2.0, 100.0);
    f["shake_time"_v] = time;
    f["shake_fade"_v] = fade;
  }
  return f.ret();
}

// shake_stop()
KFL_METHOD(Camera, Camera, shake_stop, 7) {
  kfl::Frame f(code, self, other, result);
  // Both fields have to go to 0. With the time alone cleared, the step would still let the
  // magnitude fade out over several frames instead of ending the shake at once.
  f["shake_time"_v] = 0.0;
  f["shake_mag"_v] = 0.0;
  return f.ret();
}

// set_shake(enabled): toggles when not given
KFL_METHOD(Camera, Camera, set_shake, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The toggle flips the lowest bit of the flag, so 1 becomes 0 and 0 becomes 1. Turning shakes
  // off blocks later shake_start calls, while a shake already running fades out in the step;
  // shake_stop ends it at once.
  if (kfl::is_undefined(a[0])) {
    kfl::Value enabled = f["enable_shake"_v];
    RValue_XorAssignOne(enabled.raw());
    f["enable_shake"_v] = enabled;
  } else {
    f["enable_shake"_v] = a[0];
  }
  return f.ret(f["enable_shake"_v]);
}

// punch(magnitude = 10, direction = random(359))
KFL_METHOD(Camera, Camera, punch, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 10.0);
  a.default_to(1, [&] { return f.builtin("random"_b, 359.0); });
  kfl::Value push = f.make(kfl_Script_Vector2_code);
  // Dividing by the eased zoom keeps the jolt the same size on the screen: a magnitude of 10 moves
  // the camera 10 units at zoom 1 but 5 units at zoom 2, where each unit is drawn twice as large.
  f.call_on(push, "set_magnitude_direction"_v, a[0] / f["zoom_to"_v], a[1]);
  // The push goes straight into position with no easing, so it shows as a jerk. In FOLLOW the step
  // then draws the camera back towards its target.
  f.call_on(f["position"_v], "add_vector"_v, push);
  return f.ret();
}

// set_auto_rotate(value): a real number sets, anything else toggles
KFL_METHOD(Camera, Camera, set_auto_rotate, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The step reads the value just as on or off and turns by a fixed amount, so a number given here
  // does not act as a speed: 0 stops the rotation, while 1 and 5 turn alike.
  if (kfl::truthy(f.builtin("is_real"_b, a[0]))) {
    f["auto_rotate"_v] = a[0];
  } else {
    f["auto_rotate"_v] = !kfl::truthy(f["auto_rotate"_v]);
  }
  return f.ret();
}

// set_target(target, follow = true): a struct is a position, else an existing instance or
// object, else no target
KFL_METHOD(Camera, Camera, set_target, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, true);
  // The kind of target decides the route, and a struct is tested first so that a vector does not
  // reach instance_exists. The two setters called here leave the state alone when they succeed,
  // and it is chosen further down.
  if (kfl::truthy(f.builtin("is_struct"_b, a[0]))) {
    f.call_on(self, "set_target_position"_v, a[0]);
  } else if (kfl::truthy(f.builtin("instance_exists"_b, a[0]))) {
    f.call_on(self, "set_target_obj"_v, a[0]);
  } else {
    // Without a usable target the camera stays where it is: NO_TARGET leaves position alone in the
    // step, so the zeroed target does not pull the view to the room's corner.
    f.set(f["target"_v], "instance"_v, kfl::enums::noone);
    f.call_on(f.get(f["target"_v], "position"_v), "zero"_v);
    f["state"_v] = kfl::int64(kfl::enums::CameraState::NO_TARGET);
    return f.ret();
  }
  // FOLLOW lets the step glide towards the target over several frames. HOLD takes the target's
  // stored position at once, and the step then leaves the camera there.
  if (kfl::truthy(a[1])) {
    f["state"_v] = kfl::int64(kfl::enums::CameraState::FOLLOW);
  } else {
    f["state"_v] = kfl::int64(kfl::enums::CameraState::HOLD);
    f.call_on(f["position"_v], "set_vector"_v, f.get(f["target"_v], "position"_v));
  }
  return f.ret();
}

// set_target_obj(instance)
KFL_METHOD(Camera, Camera, set_target_obj, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.builtin("instance_exists"_b, a[0]))) {
    // The state is not touched here, so a direct call while the state is NO_TARGET or HOLD does
    // not start the camera moving; set_target or set_state does that.
    f.set(f["target"_v], "instance"_v, a[0]);
  } else {
    f.set(f["target"_v], "instance"_v, kfl::enums::noone);
    f["state"_v] = kfl::int64(kfl::enums::CameraState::NO_TARGET);
  }
  return f.ret();
}

// set_target_position(vector): the vector itself, shared with its owner
KFL_METHOD(Camera, Camera, set_target_position, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The instance is cleared so that the step does not overwrite the vector with an instance's
  // coordinates. Because the vector is kept by reference, its owner can move the target later
  // without another call.
  f.set(f["target"_v], "instance"_v, kfl::enums::noone);
  f.set(f["target"_v], "position"_v, a[0]);
  return f.ret();
}

// set_target_coordinates(x, y)
KFL_METHOD(Camera, Camera, set_target_coordinates, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set(f["target"_v], "instance"_v, kfl::enums::noone);
  // Writes into the vector the target already holds, unlike set_target_position, which puts
  // another vector in its place.
  f.call_on(f.get(f["target"_v], "position"_v), "set_components"_v, a[0], a[1]);
  return f.ret();
}

// set_camera_orientation(v): look deltas, unlimited
KFL_METHOD(Camera, Camera, set_camera_orientation, 15) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Changes the goals alone; the step moves dir_to and pitch_to a fifth of the remaining way on
  // each run, so sudden look input comes out smoothed. Subtracting makes a positive x lower the
  // yaw and a positive y lower the pitch.
  f["direction"_v] -= f.get(a[0], "x"_v);
  f["pitch"_v] -= f.get(a[0], "y"_v);
  return f.ret();
}

// get_direction(normalise = true): the yaw in 0..360
KFL_METHOD(Camera, Camera, get_direction, 16) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, true);
  if (kfl::truthy(a[0])) {
    // direction itself is not wrapped and may be far outside one turn. For example, 730 gives 10,
    // while -390 gives 30 after abs and modulo and is then returned as 360 - 30 = 330.
    kfl::Value d = f.builtin("round"_b, f.builtin("abs"_b, f["direction"_v]) % 360.0);
    if (kfl::lt(f["direction"_v], 0.0)) return f.ret(360.0 - d);
    return f.ret(d);
  }
  return f.ret(f["direction"_v]);
}

// move(v): free movement, taken only in state FREE; v is scaled and turned in place
KFL_METHOD(Camera, Camera, move, 17) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::eq(f["state"_v], kfl::int64(kfl::enums::CameraState::FREE))) {
    // The caller's vector is altered, so it must be a fresh one for each call: passing the same
    // one twice would scale and turn it again.
    f.call_on(a[0], "multiply"_v, 0.33);
    // forward is 90 less the eased yaw of the last step, so the input is taken relative to the
    // picture the player sees and not to the room's axes.
    f.call_on(a[0], "rotate_add"_v, f["forward"_v]);
    // The movement is collected and not applied here. Several calls in one frame add up, and the
    // next step moves the camera by the sum.
    f.call_on(f["move_vector"_v], "add_vector"_v, a[0]);
  }
  return f.ret();
}

// set_state(state)
KFL_METHOD(Camera, Camera, set_state, 18) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The step throws on a state it does not know, so refusing other values here puts the error at
  // the call that caused it instead of in a later drawn frame.
  if (kfl::eq(a[0], kfl::int64(kfl::enums::CameraState::HOLD)) || kfl::eq(a[0], kfl::int64(kfl::enums::CameraState::FOLLOW)) ||
            kfl::eq(a[0], kfl::int64(kfl::enums::CameraState::FREE)) || kfl::eq(a[0], kfl::int64(kfl::enums::CameraState::NO_TARGET))) {
    f["state"_v] = a[0];
  } else {
    kfl::throw_value("ERROR Camera.step: Unknown camera state!"_s);
  }
  return f.ret();
}

// is_in_view(x, y, z): inside the view volume of the last step, the first axis out deciding
KFL_METHOD(Camera, Camera, is_in_view, 19) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  // The point is taken as a row vector, so each result uses every fourth element: 0, 4, 8 and 12
  // give x, and 3, 7, 11 and 15 give w. Before the first step this is the constructor's starting
  // matrix, so the answer means something only once the step has run.
  kfl::Value m = f["in_view_mat"_v];
  kfl::Value w = x * kfl::at(m, 3) + y * kfl::at(m, 7) + z * kfl::at(m, 11) + kfl::at(m, 15);
  // Under a perspective projection a w of 0 or less means the point is not in front of the eye,
  // and leaving here also keeps the division below from meeting zero. The step's orthographic
  // projection gives w = 1, so there the division changes nothing.
  if (kfl::le(w, 0.0)) return f.ret(false);
  kfl::Value k = 1.0 / w;
  kfl::Value cx = (x * kfl::at(m, 0) + y * kfl::at(m, 4) + z * kfl::at(m, 8) + kfl::at(m, 12)) * k;
  if (kfl::lt(cx, -1.0) || kfl::gt(cx, 1.0)) return f.ret(false);
  kfl::Value cy = (x * kfl::at(m, 1) + y * kfl::at(m, 5) + z * kfl::at(m, 9) + kfl::at(m, 13)) * k;
  if (kfl::lt(cy, -1.0) || kfl::gt(cy, 1.0)) return f.ret(false);
  kfl::Value cz = (x * kfl::at(m, 2) + y * kfl::at(m, 6) + z * kfl::at(m, 10) + kfl::at(m, 14)) * k;
  // Depth runs from 0 at the near plane to 1 at the far plane, unlike x and y, which run from -1
  // to 1.
  if (kfl::lt(cz, 0.0) || kfl::gt(cz, 1.0)) return f.ret(false);
  return f.ret(true);
}

// is_in_view_ext(x, y, z, margin = 128): the screen position within the view grown by the margin
KFL_METHOD(Camera, Camera, is_in_view_ext, 20) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& margin = a[3];
  a.default_to(3, 128.0);
  kfl::Value p = f.call_on(self, "world_to_screen"_v, x, y, z);
  kfl::Value size = f["view_size"_v];
  return f.ret(f.builtin("point_in_rectangle"_b, f.get(p, "x"_v), f.get(p, "y"_v), -margin, -margin,
                               f.get(size, "x"_v) + margin, f.get(size, "y"_v) + margin));
}

// reset(): start values of zoom, yaw, pitch, rotation, movement, target and shake
KFL_METHOD(Camera, Camera, reset, 21) {
  kfl::Frame f(code, self, other, result);
  // The goals are reset but zoom_to, dir_to and pitch_to are not, so a picture already shown
  // glides back to the start values over the next steps.
  f["zoom"_v] = 1.0;
  f["direction"_v] = 90.0;
  f["pitch"_v] = 45.0;
  f["auto_rotate"_v] = false;
  f.call_on(f["move_vector"_v], "zero"_v);
  f.call_on(f["target"_v], "reset"_v);
  f.call_on(self, "shake_stop"_v);
  return f.ret();
}

// increment_zoom(step): quarter steps, rounded down, within the limits
KFL_METHOD(Camera, Camera, increment_zoom, 22) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Multiplying by 4, flooring and taking a quarter puts the result on a grid of 0.25: from 1, a
  // step of 0.25 gives 1.25. The clamp comes last, so the zoom can rest on a zoom_min that is off
  // the grid, and the next step returns to it: 1.3 + 0.25 gives 1.5.
  f["zoom"_v] = f.builtin("clamp"_b, f.builtin("floor"_b, (f["zoom"_v] + a[0]) * 4.0) * 0.25,
                                f["zoom_min"_v], f["zoom_max"_v]);
  return f.ret();
}

// set_pitch(p): within the band around pitch_range_position
KFL_METHOD(Camera, Camera, set_pitch, 23) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // With the constructor's range of 20 around 45 the pitch may run from 35 to 55. Even the widest
  // range, 89, gives 0.5 to 89.5 around 45, so the eye does not get straight above the target,
  // where the view direction would fall together with the up vector.
  kfl::Value half = f.builtin("clamp"_b, f["pitch_range"_v], 1.0, 89.0) * 0.5;
  f["pitch"_v] = f.builtin("clamp"_b, a[0], f["pitch_range_position"_v] - half,
                                 f["pitch_range_position"_v] + half);
  return f.ret();
}

// room_start(): a fresh engine camera on the camera's slot alone, sized
KFL_METHOD(Camera, Camera, room_start, 24) {
  kfl::Frame f(code, self, other, result);
  // Clears target, shake and movement left from the room before. The target is dropped because its
  // instance may not exist in the new room.
  f.call_on(self, "reset"_v);
  f.builtin("gpu_set_texfilter"_b, false);
  // cam is overwritten without a look at its old value, so the previous room's engine camera must
  // have been destroyed by room_end.
  f["cam"_v] = f.builtin("camera_create"_b);
  // The room brings its own camera on this slot. It is destroyed before the new one takes its
  // place, as its id would be lost afterwards.
  kfl::Value old = f.builtin("view_get_camera"_b, f["viewport_index"_v]);
  if (kfl::ne(old, f["cam"_v])) {
    f.builtin("camera_destroy"_b, old);
    f.builtin("view_set_camera"_b, f["viewport_index"_v], f["cam"_v]);
  }
  f.set_game_variable("view_enabled"_v, true);
  // The other seven slots lose their camera and are hidden, so the room is drawn through one view
  // whatever the room's own view settings were.
  for (kfl::Value i = 0.0; kfl::lt(i, 8.0); ++i) {
    if (kfl::eq(i, f["viewport_index"_v])) {
      f.builtin("view_set_camera"_b, i, f["cam"_v]);
    } else {
      f.builtin("view_set_camera"_b, i, -1.0);
    }
    f.builtin("view_set_visible"_b, i, kfl::eq(i, f["viewport_index"_v]));
  }
  // Has to follow camera_create, because it sizes the engine camera, and has to come before
  // camera_apply, so that the sizes are the ones applied.
  f.call_on(self, "update_resolution_properties"_v);
  f.builtin("camera_apply"_b, f["cam"_v]);
  return f.ret();
}

// room_end()
KFL_METHOD(Camera, Camera, room_end, 25) {
  kfl::Frame f(code, self, other, result);
  // The guard and the -1 below it let a second call pass without destroying the same engine camera
  // again.
  if (kfl::gt(f["cam"_v], -1.0)) {
    f.builtin("camera_destroy"_b, f["cam"_v]);
    f["cam"_v] = -1.0;
  }
  // The slot is emptied as well, so that it does not keep the id of a destroyed camera.
  f.set_elem(self, "view_camera"_v, kfl::to_int(f["viewport_index"_v]), -1.0);
  return f.ret();
}

// Declared ahead because level_start hands out the step before its definition.
KFL_DECLARE(Camera_step);

// level_start(): the per-frame update as the engine camera's begin script
KFL_METHOD(Camera, Camera, level_start, 26) {
  kfl::Frame f(code, self, other, result);
  // The script belongs to the engine camera now in cam, not to this struct. It is lost when
  // room_end destroys that camera, so this must be called after room_start in each room that needs
  // the step.
  f.builtin("camera_set_begin_script"_b, f["cam"_v], f.local_function(Camera_step));
  f.builtin("camera_apply"_b, f["cam"_v]);
  return f.ret();
}

// world_to_screen(x, y, z): the window pixel of a world point
KFL_METHOD(Camera, Camera, world_to_screen, 27) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  kfl::Value V = f["view_mat"_v];
  kfl::Value P = f["proj_mat"_v];
  kfl::Value cx;
  kfl::Value cy;
  // Element 15 tells the projections apart: it is 0 for perspective and 1 for orthographic. The
  // matrices built by the step take the second branch, which needs no division by depth.
  if (kfl::eq(kfl::at(P, 15), 0.0)) {
    // This is the depth of the point along the view direction. A point at or behind the eye has no
    // place on the screen, so (-1, -1) is returned for it.
    kfl::Value w = x * kfl::at(V, 2) + y * kfl::at(V, 6) + z * kfl::at(V, 10) + kfl::at(V, 14);
    if (kfl::le(w, 0.0)) return f.ret(f.make(kfl_Script_Vector2_code, -1.0, -1.0));
    cx = kfl::at(P, 8) +
               kfl::at(P, 0) * (x * kfl::at(V, 0) + y * kfl::at(V, 4) + z * kfl::at(V, 8) + kfl::at(V, 12)) / w;
    cy = kfl::at(P, 9) +
               kfl::at(P, 5) * (x * kfl::at(V, 1) + y * kfl::at(V, 5) + z * kfl::at(V, 9) + kfl::at(V, 13)) / w;
  } else {
    cx = kfl::at(P, 12) +
               kfl::at(P, 0) * (x * kfl::at(V, 0) + y * kfl::at(V, 4) + z * kfl::at(V, 8) + kfl::at(V, 12));
    cy = kfl::at(P, 13) +
               kfl::at(P, 5) * (x * kfl::at(V, 1) + y * kfl::at(V, 5) + z * kfl::at(V, 9) + kfl::at(V, 13));
  }
  // Maps -1..1 onto the window. In a window 1280 wide, cx = 0 gives pixel 640 and cx = 0.5 gives
  // pixel 960.
  return f.ret(f.make(kfl_Script_Vector2_code, (0.5 + 0.5 * cx) * f.builtin("window_get_width"_b),
                            (0.5 + 0.5 * cy) * f.builtin("window_get_height"_b)));
}

// screen_to_world(sx = window_mouse_get_x(), sy = window_mouse_get_y()): the world point on the
// plane through the eye, undefined while the window has no area
KFL_METHOD(Camera, Camera, screen_to_world, 28) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, [&] { return f.builtin("window_mouse_get_x"_b); });
  a.default_to(1, [&] { return f.builtin("window_mouse_get_y"_b); });
  kfl::Value ww = f.builtin("window_get_width"_b);
  kfl::Value wh = f.builtin("window_get_height"_b);
  // Covers a window without area, such as a minimised one, which would lead to a division by zero
  // below. Callers must check for undefined before they read x, y or z.
  if (kfl::le(ww, 0.0) || kfl::le(wh, 0.0)) return f.ret(kfl::undefined());
  kfl::Value V = f["view_mat"_v];
  kfl::Value P = f["proj_mat"_v];
  // Undoes the mapping of world_to_screen. With a window 1280 wide and a projection 640 units
  // wide, element 0 is 2 / 640, so pixel 960 gives 2 * (0.75 - 0.5) / (2 / 640) = 160 units from
  // the centre.
  kfl::Value mx = 2.0 * (a[0] / ww - 0.5) / kfl::at(P, 0);
  kfl::Value my = 2.0 * (a[1] / wh - 0.5) / kfl::at(P, 5);
  // Recovers the eye's position by multiplying the negated translation by the transposed rotation.
  // This stands in for a full matrix inverse and holds as long as the view matrix only turns and
  // moves, with no scaling.
  kfl::Value ex = -(kfl::at(V, 12) * kfl::at(V, 0) + kfl::at(V, 13) * kfl::at(V, 1) + kfl::at(V, 14) * kfl::at(V, 2));
  kfl::Value ey = -(kfl::at(V, 12) * kfl::at(V, 4) + kfl::at(V, 13) * kfl::at(V, 5) + kfl::at(V, 14) * kfl::at(V, 6));
  kfl::Value ez = -(kfl::at(V, 12) * kfl::at(V, 8) + kfl::at(V, 13) * kfl::at(V, 9) + kfl::at(V, 14) * kfl::at(V, 10));
  // In an orthographic view each pixel has its own starting point, moved from the eye along the
  // camera's sideways and upward axes. The result is not yet a point on the ground; a caller who
  // wants that must go on from here along the view direction.
  if (kfl::ne(kfl::at(P, 15), 0.0)) {
    ex += mx * kfl::at(V, 0) + my * kfl::at(V, 1);
    ey += mx * kfl::at(V, 4) + my * kfl::at(V, 5);
    ez += mx * kfl::at(V, 8) + my * kfl::at(V, 9);
  }
  return f.ret(f.make(kfl_Script_Vector3_code, ex, ey, ez));
}

// step = function(): the per-frame update, run as the engine camera's begin script with the
// camera as self
KFL_ANON(Camera, Camera, step, 29) {
  kfl::Frame f(code, self, other, result);
  kfl::Value target = f["target"_v];
  kfl::Value instance = f.get(target, "instance"_v);
  // Refreshes the target before the camera moves, so the camera follows where the instance is now
  // and not where it was one frame ago. If the instance is gone, the last position stays.
  if (kfl::truthy(f.builtin("instance_exists"_b, instance))) {
    f.call_on(f.get(target, "position"_v), "set_components"_v, f.get(instance, "x"_v), f.get(instance, "y"_v));
  }
  kfl::Value state = f["state"_v];
  kfl::Value position = f["position"_v];
  // These two states leave position alone on purpose. They are listed so that the last branch
  // throws for unknown values alone.
  if (kfl::eq(state, kfl::int64(kfl::enums::CameraState::HOLD)) || kfl::eq(state, kfl::int64(kfl::enums::CameraState::NO_TARGET))) {
  } else if (kfl::eq(state, kfl::int64(kfl::enums::CameraState::FOLLOW))) {
    // Each run covers move_speed of the remaining distance: with 0.15 and a target 100 units away
    // the camera moves 15, then 12.75, so it starts fast and settles softly.
    kfl::Value goal = f.get(target, "position"_v);
    f.call_on(position, "set_components"_v,
              f.builtin("lerp"_b, f.get(position, "x"_v), f.get(goal, "x"_v), f["move_speed"_v]),
              f.builtin("lerp"_b, f.get(position, "y"_v), f.get(goal, "y"_v), f["move_speed"_v]));
  } else if (kfl::eq(state, kfl::int64(kfl::enums::CameraState::FREE))) {
    f.call_on(position, "add_vector"_v, f["move_vector"_v]);
  } else {
    kfl::throw_value("ERROR Camera.step: Unknown camera state!"_s);
  }
  // Fades the free movement in every state, after it has been applied. A single push of 4 units
  // moves the camera 4, then 3, then 2.25, about 16 in all, and what is left over from FREE dies
  // away after a change of state.
  f.call_on(f["move_vector"_v], "multiply_real"_v, 0.75);
  // The yaw is left to grow past 360 on purpose: dir_to eases over plain numbers, so wrapping 361
  // back to 1 would swing the view almost a full turn backwards.
  if (kfl::truthy(f["auto_rotate"_v])) f["direction"_v] += 0.33;
  if (kfl::truthy(f["enable_angle"_v])) {
    f["dir_to"_v] = f.builtin("lerp"_b, f["dir_to"_v], f["direction"_v], 0.2);
  }
  if (kfl::truthy(f["enable_pitch"_v])) {
    f["pitch_to"_v] = f.builtin("lerp"_b, f["pitch_to"_v], f["pitch"_v], 0.2);
  }
  // From 1 towards 2 the eased zoom runs 1.2, 1.36, 1.488 and so on. The shake and the projection
  // below both use its inverse, so it must be updated before them.
  f["zoom_to"_v] = f.builtin("lerp"_b, f["zoom_to"_v], f["zoom"_v], 0.2);
  kfl::Value s = 1.0 / f["zoom_to"_v];
  // The eye sits one unit from the look-at point. The projection is orthographic, so this distance
  // sets the direction of view and has no effect on the size of the picture.
  kfl::Value d = 1.0;
  // Turns yaw and pitch into a point on a unit sphere around the position. With yaw 90 and pitch
  // 45 the eye is at about (0, 0.707, 0.707) from it, so the camera looks down and towards smaller
  // y.
  f["xfrom"_v] = f.get(position, "x"_v) +
                       d * f.builtin("dcos"_b, f["dir_to"_v]) * f.builtin("dcos"_b, f["pitch_to"_v]);
  f["yfrom"_v] = f.get(position, "y"_v) +
                       d * f.builtin("dsin"_b, f["dir_to"_v]) * f.builtin("dcos"_b, f["pitch_to"_v]);
  f["zfrom"_v] = d * f.builtin("dsin"_b, f["pitch_to"_v]);
  f["xto"_v] = f.get(position, "x"_v);
  f["yto"_v] = f.get(position, "y"_v);
  f["zto"_v] = 0.0;
  // The shake keeps its full strength while the time lasts and then fades. The defaults give five
  // frames at 20, followed by 14, 9.8 and so on with a fade of 0.3.
  if (kfl::gt(f["shake_time"_v], 0.0)) {
    f["shake_time"_v] -= 1.0;
  } else {
    f["shake_mag"_v] = f.builtin("lerp"_b, f["shake_mag"_v], 0.0, f["shake_fade"_v]);
  }
  if (kfl::ne(f["shake_mag"_v], 0.0)) {
    kfl::Value angle = f.builtin("irandom"_b, 359.0);
    // Scaled by the inverse zoom, as in punch, so that the shake covers the same distance on the
    // screen at every zoom.
    kfl::Value length = f["shake_mag"_v] * s;
    kfl::Value dx = f.builtin("lengthdir_x"_b, length, angle);
    kfl::Value dy = f.builtin("lengthdir_y"_b, length, angle);
    // The same offset goes to the look-at point and the eye, so the picture slides without
    // turning. position is untouched, so shakes do not add up into a drift.
    f["xto"_v] += dx;
    f["yto"_v] += dy;
    f["xfrom"_v] += dx;
    f["yfrom"_v] += dy;
  }
  // Zoom acts here by shrinking the projected area: at zoom 2, s is 0.5. The engine camera's own
  // view size stays as update_resolution_properties set it, so the scaling does not build up from
  // frame to frame.
  kfl::Value size = f.script(kfl_Script_scr_calc_scaled_dimensions, f.builtin("camera_get_view_width"_b, f["cam"_v]),
                             f.builtin("camera_get_view_height"_b, f["cam"_v]), s, true);
  // The depth range reaches 10000 units to both sides of the eye. With the eye one unit from the
  // ground point it needs the negative near plane, or tall things behind the eye would be cut off.
  f["proj_mat"_v] =
      f.builtin("matrix_build_projection_ortho"_b, kfl::at(size, 0), -kfl::at(size, 1), -10000.0, 10000.0);
  // The look-at point floored to thousandths, the eye at its exact offset from it: floored apart,
  // the two points one unit from each other turned the view by up to a thousandth of a radian
  // whenever either crossed a thousandth, which moved the picture of a point a thousand units away
  // by about a pixel, and the aim cursor and the pirate facing it moved with it.
  f["view_mat"_v] = f.builtin(
      "matrix_multiply"_b,
      f.builtin("matrix_build"_b, -(f.builtin("floor"_b, f["xto"_v] * 1000.0) * 0.001),
                -(f.builtin("floor"_b, f["yto"_v] * 1000.0) * 0.001), -(f.builtin("floor"_b, f["zto"_v] * 1000.0) * 0.001),
                0.0, 0.0, 0.0, 1.0, 1.0, 1.0),
      f.builtin("matrix_build_lookat"_b, f["xfrom"_v] - f["xto"_v], f["yfrom"_v] - f["yto"_v], f["zfrom"_v] - f["zto"_v],
                0.0, 0.0, 0.0, 0.0, 0.0, 1.0));
  // The engine camera gets the very matrices kept in the fields, so the conversions between world
  // and screen agree with what is drawn.
  f.builtin("camera_set_proj_mat"_b, f["cam"_v], f["proj_mat"_v]);
  f.builtin("camera_set_view_mat"_b, f["cam"_v], f["view_mat"_v]);
  // Multiplied in the order in which a row vector passes through them, with view before
  // projection, as the sums in is_in_view expect.
  f["in_view_mat"_v] = f.script(kfl_Script_scr_matrix_multiply_many, f.builtin("matrix_get"_b, 2.0),
                                f["view_mat"_v], f["proj_mat"_v]);
  // A yaw of 90, the start value, gives 0 and leaves the input of move unturned; a yaw of 120
  // gives -30.
  f["forward"_v] = 90.0 - f["dir_to"_v];
  return f.ret();
}

// Camera(viewport = 0, default_height = 640, x = room_width * 0.5, y = room_height * 0.5,
// zoom = 1, pitch = 45, pitch_range = 20, direction = 90, target_instance = noone)
KFL_CONSTRUCTOR(Camera, Camera) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& viewport = a[0];
  kfl::Value& default_height = a[1];
  kfl::Value& x = a[2];
  kfl::Value& y = a[3];
  kfl::Value& zoom = a[4];
  kfl::Value& pitch = a[5];
  kfl::Value& pitch_range = a[6];
  kfl::Value& direction = a[7];
  kfl::Value& target_instance = a[8];
  a.default_to(0, 0.0);
  a.default_to(1, 640.0);
  a.default_to(2, [&] { return f.game_variable("room_width"_v) * 0.5; });
  a.default_to(3, [&] { return f.game_variable("room_height"_v) * 0.5; });
  a.default_to(4, 1.0);
  a.default_to(5, 45.0);
  a.default_to(6, 20.0);
  a.default_to(7, 90.0);
  a.default_to(8, kfl::enums::noone);
  f.set_prototype_to_statics();
  // Comes before the fields so that the camera's methods are in place on the struct from the
  // start.
  f.bind_methods();
  f["target"_v] = f.make(kfl_Script_CameraTarget_code, target_instance, f.make(kfl_Script_Vector2_code, 0.0, 0.0));
  f["position"_v] = f.make(kfl_Script_Vector2_code, x, y);
  f["move_vector"_v] = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  f["move_speed"_v] = 0.15;
  f["forward"_v] = 0.0;
  f["xfrom"_v] = 0.0;
  f["yfrom"_v] = 0.0;
  f["zfrom"_v] = 0.0;
  f["xto"_v] = 0.0;
  f["yto"_v] = 0.0;
  f["zto"_v] = 0.0;
  f["zoom"_v] = zoom;
  // zoom_to, pitch_to and dir_to begin equal to their goals, so the first step shows the wanted
  // view at once instead of gliding into it.
  f["zoom_to"_v] = zoom;
  f["zoom_min"_v] = 1.0;
  f["zoom_max"_v] = 4.0;
  f["shake_mag"_v] = 0.0;
  f["shake_fade"_v] = 0.3;
  f["shake_time"_v] = 0.0;
  f["enable_shake"_v] = true;
  f["pitch"_v] = pitch;
  f["pitch_range"_v] = pitch_range;
  // This is the middle of the band used by set_pitch. The pitch passed to the constructor is
  // stored as given, without being held to the band.
  f["pitch_range_position"_v] = 45.0;
  f["pitch_to"_v] = pitch;
  f["enable_pitch"_v] = true;
  f["direction"_v] = direction;
  f["auto_rotate"_v] = false;
  f["dir_to"_v] = direction;
  f["enable_angle"_v] = true;
  // The camera starts at rest even when a target instance is given; set_target or set_state has to
  // switch it to FOLLOW.
  f["state"_v] = kfl::int64(kfl::enums::CameraState::NO_TARGET);
  f["viewport_index"_v] = viewport;
  f["aspect_ratio"_v] = f.builtin("display_get_width"_b) / f.builtin("display_get_height"_b);
  f["default_height"_v] = default_height;
  // Made once here, since update_resolution_properties writes new components into this vector and
  // does not create it.
  f["view_size"_v] = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  // Starting matrices, so that the methods that index them find sixteen elements even before the
  // first step has replaced them.
  f["view_mat"_v] = f.builtin("matrix_build_lookat"_b, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0, 0.0, 1.0);
  f["proj_mat"_v] = f.builtin("matrix_build_projection_ortho"_b, 1.0, 1.0, -10000.0, 10000.0);
  f["in_view_mat"_v] = f.builtin("matrix_build_lookat"_b, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0, 0.0, 1.0);
  // -1 stands for no engine camera, the value room_end tests for, so ending a room before any
  // room_start destroys nothing.
  f["cam"_v] = -1.0;
  return f.ret();
}
