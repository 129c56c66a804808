// The script file "scr_create_speech_bubble": at most one speech bubble per owner. The owner's
// `speech_bubble` holds its bubble (an owner that never had one has no such variable); a call for
// an owner whose bubble has fully appeared refreshes that bubble in place, one still appearing or
// already leaving is left alone, and either way no second bubble is made.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_FILE(scr_create_speech_bubble)

// The settings of a new bubble, copied into the instance before its Create event
KFL_CTOR_LITERAL(scr_create_speech_bubble, scr_create_speech_bubble, 1) {
  kfl::Frame f(code, self, other, result);
  f.fields(argc, argv, "owner"_v, "content"_v, "content_colour"_v, "bg_colour"_v, "time_to_live"_v, "z"_v,
           "relative_x"_v, "relative_y"_v, "relative_z"_v);
  return f.ret();
}

// scr_create_speech_bubble(content, owner, time_to_live = 1, content_colour = 14807285,
//                          bg_colour = 1381653, relative_x = 0, relative_y = 1.01, relative_z = 32)
KFL_SCRIPT(scr_create_speech_bubble, scr_create_speech_bubble) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  a.default_to(2, 1.0);
  a.default_to(3, 14807285.0);
  a.default_to(4, 1381653.0);
  a.default_to(5, 0.0);
  a.default_to(6, 1.01);
  a.default_to(7, 32.0);
  if (kfl::truthy(f.builtin("variable_instance_exists"_b, a[1], "speech_bubble"_s)) &&
            kfl::truthy(f.builtin("instance_exists"_b, f.get(a[1], "speech_bubble"_v)))) {
    for (kfl::With w(f, f.get(a[1], "speech_bubble"_v)); w.next();) {
      if (kfl::truthy(f.call_on(f.self(), "is_speech_bubble_appeared"_v))) {
        f.call_on(f.self(), "speech_bubble_set_disappear_time"_v, a[2]);
        if (kfl::ne(f.get(f.self(), "content"_v), a[0])) f.call_on(f.get(f.self(), "scaler"_v), "big_squish"_v);
        f["content"_v] = a[0];
        f["content_colour"_v] = a[3];
        f["bg_colour"_v] = a[4];
        f.call_on(f.self(), "calculate_speech_bubble_size"_v);
      }
    }
    return f.ret(f.get(a[1], "speech_bubble"_v));
  }
  kfl::Value bubble =
      f.builtin("instance_create_layer"_b, f.get(a[1], "x"_v) + a[5], f.get(a[1], "y"_v) + a[6], "instances"_s,
                kfl::asset::obj_speech_bubble,
                f.literal(scr_create_speech_bubble_literal_1_code, "___struct___1"_v, a[1], a[0], a[3], a[4], a[2],
                          f.get(a[1], "z"_v) + a[7], a[5], a[6], a[7]));
  f.set(a[1], "speech_bubble"_v, bubble);
  return f.ret(bubble);
}

// scr_destroy_owner_speech_bubble(owner = -4): whether there was a bubble to send away
KFL_SCRIPT(scr_destroy_owner_speech_bubble, scr_create_speech_bubble) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, -4.0);
  if (kfl::truthy(f.builtin("instance_exists"_b, a[0])) &&
            kfl::truthy(f.builtin("variable_instance_exists"_b, a[0], "speech_bubble"_s)) &&
            kfl::truthy(f.builtin("instance_exists"_b, f.get(a[0], "speech_bubble"_v)))) {
    for (kfl::With w(f, f.get(a[0], "speech_bubble"_v)); w.next();) {
      f.call_on(f.self(), "speech_bubble_disappear_instantly"_v);
    }
    return f.ret(true);
  }
  return f.ret(false);
}

// scr_create_speech_bubble_countdown(owner, time_to_live = 1, content_colour = 14807285,
//                                    bg_colour = 1381653, relative_x = 0, relative_y = 1.01,
//                                    relative_z = 32): no content, so it shows the time left
KFL_SCRIPT(scr_create_speech_bubble_countdown, scr_create_speech_bubble) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  a.default_to(1, 1.0);
  a.default_to(2, 14807285.0);
  a.default_to(3, 1381653.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.01);
  a.default_to(6, 32.0);
  return f.ret(f.script(kfl_Script_scr_create_speech_bubble, kfl::undefined(), a[0], a[1], a[2], a[3], a[4], a[5], a[6]));
}

// scr_speech_bubble_exists(owner): the owner itself is not tested
KFL_SCRIPT(scr_speech_bubble_exists, scr_create_speech_bubble) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(kfl::truthy(f.builtin("variable_instance_exists"_b, a[0], "speech_bubble"_s)) &&
                     kfl::truthy(f.builtin("instance_exists"_b, f.get(a[0], "speech_bubble"_v))));
}
