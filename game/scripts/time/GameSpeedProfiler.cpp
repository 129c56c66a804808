// The script file "GameSpeedProfiler": the debug pane's frame rates, fps_real and fps each
// averaged over the newest samples (one sample of each per get_debug_text call).
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_ArrayList);

// reset()
KFL_FN(kfl_Script_anon_GameSpeedProfiler_kfl_GlobalScript_GameSpeedProfiler_402_GameSpeedProfiler_kfl_GlobalScript_GameSpeedProfiler) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.call_on(f.get(self, "fps_real_al"_v), "clear"_v);
  KFL_L f.call_on(f.get(self, "fps_al"_v), "clear"_v);
  return f.ret();
}

// get_debug_text(): takes this call's samples first
KFL_FN(kfl_Script_anon_GameSpeedProfiler_kfl_GlobalScript_GameSpeedProfiler_533_GameSpeedProfiler_kfl_GlobalScript_GameSpeedProfiler) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value real_list = f.call_on(f.get(self, "fps_real_al"_v), "push"_v, f.game_variable("fps_real"_v));
  KFL_L real_list = f.call_on(real_list, "limit_size"_v, f.get(self, "num_samples_to_average"_v));
  KFL_L kfl::Value real_average = f.call_on(real_list, "get_average"_v);
  KFL_L kfl::Value list = f.call_on(f.get(self, "fps_al"_v), "push"_v, f.game_variable("fps"_v));
  KFL_L list = f.call_on(list, "limit_size"_v, f.get(self, "num_samples_to_average"_v));
  KFL_L kfl::Value average = f.call_on(list, "get_average"_v);
  KFL_L kfl::Value text = ""_s;
  KFL_L text += "\nFPS Real (avg.): "_s + f.builtin("string"_b, f.builtin("round"_b, real_average));
  KFL_L text += "\nFPS (avg.): "_s + f.builtin("string"_b, f.builtin("round"_b, average)) + " / "_s +
                f.builtin("string"_b, f.builtin("game_get_speed"_b, 0.0));
  KFL_L text += "\nFPS: "_s + f.builtin("string"_b, f.game_variable("fps"_v));
  return f.ret(text);
}

// GameSpeedProfiler(num_samples_to_average = 20)
KFL_CTOR(kfl_Script_GameSpeedProfiler) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  static const kfl::Method methods[] = {
      {"reset"_v, kfl_Script_anon_GameSpeedProfiler_kfl_GlobalScript_GameSpeedProfiler_402_GameSpeedProfiler_kfl_GlobalScript_GameSpeedProfiler},
      {"get_debug_text"_v, kfl_Script_anon_GameSpeedProfiler_kfl_GlobalScript_GameSpeedProfiler_533_GameSpeedProfiler_kfl_GlobalScript_GameSpeedProfiler},
  };
  f.set_prototype_to_statics();
  KFL_L f.bind_methods(methods);
  KFL_L if (kfl::is_undefined(a[0])) a[0] = 20.0;
  KFL_L f.set(self, "num_samples_to_average"_v, a[0]);
  KFL_L f.set(self, "fps_real_al"_v, f.make(kfl_Script_ArrayList_code));
  KFL_L f.set(self, "fps_al"_v, f.make(kfl_Script_ArrayList_code));
  return f.ret();
}

KFL_BODY(kfl_GlobalScript_GameSpeedProfiler) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("GameSpeedProfiler"_v, kfl_Script_GameSpeedProfiler, kfl::BodyFrame::Unbound);
  return f.ret();
}
