// The script file "scr_create_notification": the game's one way to tell the player something,
// through the HUD scene's notification queue.
#include "game/support/kfl.h"

KFL_FILE(scr_create_notification)

// scr_create_notification(text, time, delay): the queue's defaults for what is not passed.
// Outside the level there is no HUD scene (the GUI has warned once) or no queue in it: nothing
// is added.
KFL_SCRIPT(scr_create_notification, scr_create_notification) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref text = a[0];
  kfl::Ref time = a[1];
  kfl::Ref delay = a[2];
  kfl::Value e = f.call_on(f.global("gui"_v), "get_scene_element"_v, "scene_hud"_s, "notifications"_s);
  // ruling 25.2: no HUD element, no notification
  if (!kfl::truthy(f.builtin("is_struct"_b, e))) return f.ret();
  f.call_on(e, "add_notification"_v, text, time, delay);
  return f.ret();
}
