// The script file "GameSpeedProfiler": the debug pane's frame rates, fps_real and fps each
// averaged over the newest samples (one sample of each per get_debug_text call).
#include "game/support/kfl.h"

// Keeps two rolling windows of frame-rate samples and turns them into debug text. Sampling happens
// only when the text is asked for, so the windows span calls, not a fixed time. The constructor
// must run first, since it makes the lists the other methods use.
KFL_DECLARE(kfl_Script_ArrayList);

KFL_FILE(GameSpeedProfiler)

// reset()
KFL_METHOD(GameSpeedProfiler, GameSpeedProfiler, reset, 1) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["fps_real_al"_v], "clear"_v);
  f.call_on(f["fps_al"_v], "clear"_v);
  return f.ret();
}

// get_debug_text(): takes this call's samples first
KFL_METHOD_COLD(GameSpeedProfiler, GameSpeedProfiler, get_debug_text, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Value real_list = f.call_on(f["fps_real_al"_v], "push"_v, f.game_variable("fps_real"_v));
  // Trimming after the push keeps the new sample and drops the oldest. The limit is read on each
  // call, so a changed num_samples_to_average applies from the next one.
  real_list = f.call_on(real_list, "limit_size"_v, f["num_samples_to_average"_v]);
  kfl::Value real_average = f.call_on(real_list, "get_average"_v);
  kfl::Value list = f.call_on(f["fps_al"_v], "push"_v, f.game_variable("fps"_v));
  list = f.call_on(list, "limit_size"_v, f["num_samples_to_average"_v]);
  kfl::Value average = f.call_on(list, "get_average"_v);
  kfl::Value text = ""_s;
  text += "\nFPS Real (avg.): "_s + f.builtin("string"_b, f.builtin("round"_b, real_average));
  text += "\nFPS (avg.): "_s + f.builtin("string"_b, f.builtin("round"_b, average)) + " / "_s +
                f.builtin("string"_b, f.builtin("game_get_speed"_b, 0.0));
  // The raw reading, neither averaged nor rounded, to set against the averages above.
  text += "\nFPS: "_s + f.builtin("string"_b, f.game_variable("fps"_v));
  return f.ret(text);
}

// GameSpeedProfiler(num_samples_to_average = 20)
KFL_CONSTRUCTOR(GameSpeedProfiler, GameSpeedProfiler) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  f.set_prototype_to_statics();
  f.bind_methods();
  a.default_to(0, 20.0);
  f["num_samples_to_average"_v] = a[0];
  // Each rate needs a list of its own, or the two averages would mix.
  f["fps_real_al"_v] = f.make(kfl_Script_ArrayList_code);
  f["fps_al"_v] = f.make(kfl_Script_ArrayList_code);
  return f.ret();
}
