// The script file "GifRecorder": the debug tools' recorder of a surface into an animated GIF
// and their screenshot taker, both writing into the save area under names the game makes
// itself (a fixed folder and a random number).
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_construct_filename);

KFL_FILE(GifRecorder)

// ---------------------------------------------------------------- GifRecorder

// The capture callback made by toggle_gif_recording, bound to the recorder: one frame per
// period, with no delay of its own
KFL_METHOD_ANON(GifRecorder, GifRecorder, toggle_gif_recording, add_frame, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref surface = a[0];
  kfl::Ref x = a[1];
  kfl::Ref y = a[2];
  f.builtin("gif_add_surface"_b, f["gif"_v], surface, f["gif_delay_time"_v], x, y,
            f["quantization"_v]);
  return f.ret();
}

// toggle_gif_recording(surface = application_surface, width = surface's width,
//                      height = surface's height, fps = 15, x = 0, y = 0): true when a
// recording started, false when one was saved
KFL_METHOD(GifRecorder, GifRecorder, toggle_gif_recording, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& surface = a[0];
  kfl::Value& width = a[1];
  kfl::Value& height = a[2];
  kfl::Value& fps = a[3];
  kfl::Value& x = a[4];
  kfl::Value& y = a[5];
  a.default_to(0, [&] { return f.game_variable("application_surface"_v); });
  a.default_to(1, [&] { return f.builtin("surface_get_width"_b, surface); });
  a.default_to(2, [&] { return f.builtin("surface_get_height"_b, surface); });
  a.default_to(3, 15.0);
  a.default_to(4, 0.0);
  a.default_to(5, 0.0);
  f["is_gif_recording"_v] = !kfl::truthy(f["is_gif_recording"_v]);
  if (kfl::truthy(f["is_gif_recording"_v])) {
    f["gif"_v] = f.builtin("gif_open"_b, width, height);
    f["gif_number"_v] = f.builtin("irandom"_b, 9999.0);
    kfl::Value period = f.builtin("max"_b, f.builtin("round"_b, f["game_speed_fps"_v] / fps), 1.0);
    f["ts_gif_record"_v] =
                f.builtin("time_source_create"_b, 0.0, period, 1.0,
                          f.local_function(GifRecorder_toggle_gif_recording_add_frame), f.array(surface, x, y),
                          -1.0, 1.0);
    f.builtin("time_source_start"_b, f["ts_gif_record"_v]);
  } else {
    f.call_on(self, "cleanup"_v);
    if (!kfl::truthy(f.builtin("directory_exists"_b, f.game_variable("game_save_id"_v) +
                                                            f["gif_directory_name"_v]))) {
      f.builtin("directory_create"_b, f.game_variable("game_save_id"_v) + f["gif_directory_name"_v]);
    }
    kfl::Value file_name = f.game_variable("game_save_id"_v) + f["gif_directory_name"_v] + "/gif_"_s +
                                 f.builtin("string"_b, f["gif_number"_v]) + ".gif"_s;
    if (kfl::eq(f.builtin("gif_save"_b, f["gif"_v], file_name), -1.0)) {
      kfl::throw_value("ERROR GifRecorder: Could not save gif with filename "_s + file_name);
    }
    f.builtin("show_debug_message"_b, "INFO GifRecorder: Saved a gif with filename "_s + file_name);
  }
  return f.ret(f["is_gif_recording"_v]);
}

// cleanup(): the capture stops; no file is written
KFL_METHOD(GifRecorder, GifRecorder, cleanup, 2) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f.builtin("time_source_exists"_b, f["ts_gif_record"_v]))) {
    f.builtin("time_source_destroy"_b, f["ts_gif_record"_v], true);
  }
  return f.ret();
}

// GifRecorder(): the statics once, on the first construction (the game speed with them)
KFL_CONSTRUCTOR(GifRecorder, GifRecorder) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  if (f.first_run()) {
    f.set_static("quantization"_v, 2.0);
    f.set_static("gif_directory_name"_v, "gifs"_s);
    f.set_static("gif_delay_time"_v, 0.0);
    f.set_static("game_speed_fps"_v, f.builtin("game_get_speed"_b, 0.0));
  }
  f.bind_methods();
  f["gif_number"_v] = f.builtin("irandom"_b, 9999.0);
  f["is_gif_recording"_v] = false;
  f["gif"_v] = kfl::undefined();
  f["ts_gif_record"_v] = kfl::enums::noone;
  return f.ret();
}

// ---------------------------------------------------------------- ScreenshotController

// cleanup(): the captured sprites deleted, the array kept as it is
KFL_METHOD(ScreenshotController, GifRecorder, cleanup, 1) {
  kfl::Frame f(code, self, other, result);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, f["created_sprites"_v])); i += 1.0) {
    f.builtin("sprite_delete"_b, kfl::at(f["created_sprites"_v], kfl::to_int(i)));
  }
  return f.ret();
}

// capture_screen_sprite(): the application surface as a new sprite, kept for cleanup
KFL_METHOD(ScreenshotController, GifRecorder, capture_screen_sprite, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Value sprite = f.builtin(
      "sprite_create_from_surface"_b, f.game_variable("application_surface"_v), 0.0, 0.0,
      f.builtin("surface_get_width"_b, f.game_variable("application_surface"_v)),
      f.builtin("surface_get_height"_b, f.game_variable("application_surface"_v)), false, false, 0.0, 0.0);
  f.builtin("array_push"_b, f["created_sprites"_v], sprite);
  return f.ret(sprite);
}

// take_screenshot(width = application surface's width, height = its height): the full name
// written; the message box reports it whatever the save did
KFL_METHOD(ScreenshotController, GifRecorder, take_screenshot, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, [&] { return f.builtin("surface_get_width"_b, f.game_variable("application_surface"_v)); });
  a.default_to(1, [&] { return f.builtin("surface_get_height"_b, f.game_variable("application_surface"_v)); });
  kfl::Value n = f.builtin("irandom"_b, 999999.0);
  kfl::Value file_name =
      f.game_variable("game_save_id"_v) +
      f.script(kfl_Script_scr_construct_filename, "screenshot_"_s + f.builtin("string"_b, n), ".png"_s, "screenshots"_s);
  f.builtin("screen_save_part"_b, file_name, 0.0, 0.0, a[0], a[1]);
  f.builtin("show_message"_b, "INFO ScreenshotController: Screenshot saved to "_s + file_name);
  return f.ret(file_name);
}

// ScreenshotController()
KFL_CONSTRUCTOR(ScreenshotController, GifRecorder) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["created_sprites"_v] = f.array();
  return f.ret();
}
