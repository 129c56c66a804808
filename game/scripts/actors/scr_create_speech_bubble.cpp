// The script file "scr_create_speech_bubble": at most one speech bubble per owner. The owner's
// `speech_bubble` holds its bubble (an owner that never had one has no such variable); a call for
// an owner whose bubble has fully appeared refreshes that bubble in place, one still appearing or
// already leaving is left alone, and either way no second bubble is made.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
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
  kfl::Value& content = a[0];
  kfl::Value& owner = a[1];
  kfl::Value& time_to_live = a[2];
  kfl::Value& content_colour = a[3];
  kfl::Value& bg_colour = a[4];
  kfl::Value& relative_x = a[5];
  kfl::Value& relative_y = a[6];
  kfl::Value& relative_z = a[7];
  a.default_to(2, 1.0);
  a.default_to(3, 14807285.0);
  a.default_to(4, 1381653.0);
  a.default_to(5, 0.0);
  a.default_to(6, 1.01);
  a.default_to(7, 32.0);
  if (kfl::truthy(f.builtin("variable_instance_exists"_b, owner, "speech_bubble"_s)) &&
            kfl::truthy(f.builtin("instance_exists"_b, f.get(owner, "speech_bubble"_v)))) {
    for (kfl::With w(f, f.get(owner, "speech_bubble"_v)); w.next();) {
      if (kfl::truthy(f.call_on(f.self(), "is_speech_bubble_appeared"_v))) {
        f.call_on(f.self(), "speech_bubble_set_disappear_time"_v, time_to_live);
        if (kfl::ne(f["content"_v], content)) f.call_on(f["scaler"_v], "big_squish"_v);
        f["content"_v] = content;
        f["content_colour"_v] = content_colour;
        f["bg_colour"_v] = bg_colour;
        f.call_on(f.self(), "calculate_speech_bubble_size"_v);
      }
    }
    return f.ret(f.get(owner, "speech_bubble"_v));
  }
  kfl::Value bubble =
      f.builtin("instance_create_layer"_b, f.get(owner, "x"_v) + relative_x, f.get(owner, "y"_v) + relative_y, "instances"_s,
                kfl::asset::obj_speech_bubble,
                f.literal(scr_create_speech_bubble_literal_1_code, "___struct___1"_v, owner, content, content_colour, bg_colour, time_to_live,
                          f.get(owner, "z"_v) + relative_z, relative_x, relative_y, relative_z));
  f.set(owner, "speech_bubble"_v, bubble);
  return f.ret(bubble);
}

// scr_destroy_owner_speech_bubble(owner = noone): whether there was a bubble to send away
KFL_SCRIPT(scr_destroy_owner_speech_bubble, scr_create_speech_bubble) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, kfl::enums::noone);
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
  kfl::Value& owner = a[0];
  kfl::Value& time_to_live = a[1];
  kfl::Value& content_colour = a[2];
  kfl::Value& bg_colour = a[3];
  kfl::Value& relative_x = a[4];
  kfl::Value& relative_y = a[5];
  kfl::Value& relative_z = a[6];
  a.default_to(1, 1.0);
  a.default_to(2, 14807285.0);
  a.default_to(3, 1381653.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.01);
  a.default_to(6, 32.0);
  return f.ret(f.script(kfl_Script_scr_create_speech_bubble, kfl::undefined(), owner, time_to_live, content_colour, bg_colour, relative_x, relative_y, relative_z));
}

// scr_speech_bubble_exists(owner): the owner itself is not tested
KFL_SCRIPT(scr_speech_bubble_exists, scr_create_speech_bubble) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(kfl::truthy(f.builtin("variable_instance_exists"_b, a[0], "speech_bubble"_s)) &&
                     kfl::truthy(f.builtin("instance_exists"_b, f.get(a[0], "speech_bubble"_v))));
}
