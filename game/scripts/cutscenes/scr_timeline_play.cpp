// The script file "scr_timeline_play": any timeline runs on a fresh controller of its own, which
// reports the end through a callback.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_FILE(scr_timeline_play)

// { timeline_index: timeline, func_timeline_completed_callback: callback }
KFL_CTOR_LITERAL(scr_timeline_play, scr_timeline_play, 1) {
  kfl::Frame f(code, self, other, result);
  f.fields(argc, argv, "timeline_index"_v, "func_timeline_completed_callback"_v);
  return f.ret();
}

// scr_timeline_play(timeline, callback): the new controller
KFL_SCRIPT(scr_timeline_play, scr_timeline_play) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value settings = f.literal(scr_timeline_play_literal_1_code, "___struct___1"_v, a[0], a[1]);
  return f.ret(f.builtin("instance_create_depth"_b, 0.0, 0.0, 0.0,
                         kfl::asset::obj_timeline_controller, settings));
}
