// The script file "TransitionController": the GUI's screen transition, a dark cover whose round
// opening the transition shader cuts at the radius it is given. Its states are TransitionState
// codes, which are also the types callers pass (CLOSE to OPEN_HOLD).
// The radius moves 0.03 an update: 1.1 shows everything, 0 and below covers everything.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

// Runs one screen transition at a time as a small state machine. play_transition stores the type,
// callback and delay and sets the starting radius; update_until_done then moves the state, radius
// or timer by one step a call. draw_gui only reads the radius, so updating and drawing meet in
// that one field. The way back to IDLE leads through FINISHED, where the callback runs. The
// surface is made on demand by draw_gui and has to be given back through cleanup.
KFL_DECLARE(kfl_Script_scr_bool_to_string);

KFL_FILE(TransitionController)

// play_transition(type = CLOSE, callback, delay = 0): only from IDLE
KFL_METHOD(TransitionController, TransitionController, play_transition, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& type = a[0];
  kfl::Value& callback = a[1];
  kfl::Value& delay = a[2];
  a.default_to(0, [&] { return kfl::int64(kfl::enums::TransitionState::CLOSE); });
  a.default_to(2, 0.0);
  // Tested before anything is stored, so a refused call leaves the running transition's callback,
  // type, timer and radius as they were.
  if (!kfl::eq(f["transition_state"_v], kfl::enums::TransitionState::IDLE)) {
    f.builtin("show_debug_message"_b, "WARN TransitionController.play_transition: Tried to start transition while already playing!"_s);
    return f.ret(false);
  }
  // A type no update moves would hold the GUI in its transition for ever: refused.
  if (kfl::lt(type, kfl::enums::TransitionState::CLOSE) || kfl::gt(type, kfl::enums::TransitionState::OPEN_HOLD)) {
    f.builtin("show_debug_message"_b, "WARN TransitionController.play_transition: Unknown transition type: "_s + f.builtin("string"_b, type));
    return f.ret(false);
  }
  f["func_transition_after"_v] = callback;
  f["transition_type"_v] = type;
  f["transition_timer_delay"_v] = delay;
  if (kfl::gt(delay, 0.0)) f["transition_state"_v] = kfl::int64(kfl::enums::TransitionState::WAITING);
  else f["transition_state"_v] = type;
  // Set even when a delay comes first, so the wait already shows the starting picture: fully open
  // before a close, fully covered before an open.
  if (kfl::eq(type, kfl::enums::TransitionState::CLOSE) || kfl::eq(type, kfl::enums::TransitionState::CLOSE_HOLD)) f["transition_radius"_v] = 1.1;
  else if (kfl::eq(type, kfl::enums::TransitionState::OPEN) || kfl::eq(type, kfl::enums::TransitionState::OPEN_HOLD)) f["transition_radius"_v] = 0.0;
  return f.ret(true);
}

// update_until_done(): one update; true when nothing was in progress
KFL_METHOD(TransitionController, TransitionController, update_until_done, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Value state = f["transition_state"_v];
  if (kfl::eq(state, kfl::enums::TransitionState::IDLE)) {
    return f.ret(true);
  } else if (kfl::eq(state, kfl::enums::TransitionState::WAITING)) {
    f["transition_timer_delay"_v] -= 1.0;
    if (kfl::le(f["transition_timer_delay"_v], 0.0)) {
      f["transition_state"_v] = f["transition_type"_v];
      f["transition_timer_delay"_v] = 0.0;
    }
  } else if (kfl::eq(state, kfl::enums::TransitionState::CLOSE)) {
    f["transition_radius"_v] -= 0.03;
    // The screen is covered once the radius reaches 0, on the 37th update; running on to -1 keeps
    // it dark for 33 more before FINISHED.
    if (kfl::le(f["transition_radius"_v], -1.0)) {
      f["transition_radius"_v] = -1.0;
      f["transition_state"_v] = kfl::int64(kfl::enums::TransitionState::FINISHED);
    }
  } else if (kfl::eq(state, kfl::enums::TransitionState::OPEN)) {
    f["transition_radius"_v] += 0.03;
    if (kfl::ge(f["transition_radius"_v], 1.1)) {
      f["transition_radius"_v] = 1.1;
      f["transition_state"_v] = kfl::int64(kfl::enums::TransitionState::FINISHED);
    }
  } else if (kfl::eq(state, kfl::enums::TransitionState::CLOSE_HOLD)) {
    f["transition_radius"_v] -= 0.03;
    // The hold borrows WAITING: 30 updates down to 0.2, 120 waiting, then transition_type, now
    // CLOSE, resumes from 0.2 for 40 more, which puts the callback on update 191.
    if (kfl::le(f["transition_radius"_v], 0.2)) {
      f["transition_radius"_v] = 0.2;
      f["transition_state"_v] = kfl::int64(kfl::enums::TransitionState::WAITING);
      f["transition_timer_delay"_v] = 120.0;
      f["transition_type"_v] = kfl::int64(kfl::enums::TransitionState::CLOSE);
    }
  } else if (kfl::eq(state, kfl::enums::TransitionState::OPEN_HOLD)) {
    f["transition_radius"_v] += 0.03;
    // Seven steps reach 0.21, which is set back to 0.2 for the hold.
    if (kfl::ge(f["transition_radius"_v], 0.2)) {
      f["transition_radius"_v] = 0.2;
      f["transition_state"_v] = kfl::int64(kfl::enums::TransitionState::WAITING);
      f["transition_timer_delay"_v] = 120.0;
      f["transition_type"_v] = kfl::int64(kfl::enums::TransitionState::OPEN);
    }
  } else if (kfl::eq(state, kfl::enums::TransitionState::FINISHED)) {
    if (!kfl::eq(f["func_transition_after"_v], kfl::undefined())) f.call(f["func_transition_after"_v]);
    // Follows the callback, so a play_transition made inside it still meets FINISHED and is
    // refused.
    f["transition_state"_v] = kfl::int64(kfl::enums::TransitionState::IDLE);
  }
  return f.ret(false);
}

// draw_gui(width = GUI width, height = GUI height): the cover, cleared and drawn whole through
// the transition shader
KFL_METHOD(TransitionController, TransitionController, draw_gui, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  kfl::Value& width = a[0];
  kfl::Value& height = a[1];
  a.default_to(0, [&] { return f.builtin("display_get_gui_width"_b); });
  a.default_to(1, [&] { return f.builtin("display_get_gui_height"_b); });
  // Surfaces are volatile and can vanish between frames, so existence is checked on every draw.
  if (kfl::truthy(f.builtin("surface_exists"_b, f["surface"_v]))) {
    if (!kfl::eq(f.builtin("surface_get_width"_b, f["surface"_v]), width) ||
              !kfl::eq(f.builtin("surface_get_height"_b, f["surface"_v]), height)) {
      f.builtin("surface_resize"_b, f["surface"_v], width, height);
    }
  } else {
    f["surface"_v] = f.builtin("surface_create"_b, width, height);
  }
  f.builtin("surface_set_target"_b, f["surface"_v]);
  // 1381653 is 0x151515, a dark grey, at full alpha.
  f.builtin("draw_clear_alpha"_b, 1381653.0, 1.0);
  f.builtin("surface_reset_target"_b);
  f.builtin("shader_set"_b, kfl::asset::sh_transition);
  // Uniforms go to the shader currently set, so this has to come after shader_set.
  f.builtin("shader_set_uniform_f"_b, f["uni_radius"_v], f["transition_radius"_v]);
  f.builtin("draw_surface_ext"_b, f["surface"_v], 0.0, 0.0, 1.0, 1.0, 0.0, 16777215.0, 1.0);
  f.builtin("shader_reset"_b);
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(TransitionController, TransitionController, get_debug_text, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += "\nRadius: "_s + f.builtin("string"_b, f.builtin("round"_b, f["transition_radius"_v] * 100.0) * 0.01);
  // FINISHED counts as not transitioning, although the callback is still to come.
  text += "\nIs transitioning: "_s +
                f.script(kfl_Script_scr_bool_to_string, kfl::gt(f["transition_state"_v], kfl::enums::TransitionState::FINISHED));
  return f.ret(text);
}

// cleanup()
KFL_METHOD(TransitionController, TransitionController, cleanup, 5) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f.builtin("surface_exists"_b, f["surface"_v]))) f.builtin("surface_free"_b, f["surface"_v]);
  return f.ret();
}

// TransitionController()
KFL_CONSTRUCTOR(TransitionController, TransitionController) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  if (f.first_run()) {
    // Looked up once and shared by every controller as a static.
    f.set_static("uni_radius"_v, f.builtin("shader_get_uniform"_b, kfl::asset::sh_transition, "u_radius"_s));
  }
  f.bind_methods();
  f["transition_type"_v] = kfl::undefined();
  // draw_gui ignores the state, so a controller drawn before its first transition covers
  // everything.
  f["transition_radius"_v] = 0.0;
  f["func_transition_after"_v] = -1.0;
  f["transition_timer_delay"_v] = 0.0;
  f["transition_state"_v] = kfl::int64(kfl::enums::TransitionState::IDLE);
  // No surface yet: the first draw_gui creates one, and cleanup before that frees nothing.
  f["surface"_v] = -1.0;
  return f.ret();
}
