// The script file "scr_handle_interactions": the player's interaction step. The nearest
// candidate that shows something (of the four nearest, those with nothing to show not counted)
// resolves its active interaction against the interact input; the answer becomes a prompt (one
// at a time), a countdown, a sound and the player's substate.
#include <limits>

#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_FILE(scr_handle_interactions)

KFL_DECLARE(kfl_Script_scr_create_speech_bubble);
KFL_DECLARE(kfl_Script_scr_destroy_owner_speech_bubble);
KFL_DECLARE(kfl_Script_scr_create_speech_bubble_countdown);
KFL_DECLARE(kfl_Script_scr_speech_bubble_exists);
KFL_DECLARE(kfl_Script_scr_play_sound_at);

// One prompt at a time: the bubble the step last showed, kept by the player, goes at once when
// the step shows something over another instance. It would outlive that step by its time to live
// (or shrink away over its bought item) under the new one: the shop's items stand closer than
// their prompts are wide.
// Serves: scr_handle_interactions.
static void scr_handle_interactions_one_prompt(kfl::Frame& f, const kfl::Value& instance) {
  kfl::Value last = kfl::truthy(f.builtin("variable_instance_exists"_b, f["id"_v], "prompt_bubble"_s))
                              ? f["prompt_bubble"_v]
                              : kfl::Value(kfl::enums::noone);
  if (kfl::truthy(f.builtin("instance_exists"_b, last)) && kfl::ne(f.get(last, "owner"_v), instance)) {
    f.builtin("instance_destroy"_b, last);
  }
}

// The distance to a candidate from the pirate's box at rest. His squash and stretch (a hit, a
// jump, a landing) widen and narrow his box for a few frames: an X just beyond the range came
// into it at every drowning hit, and a held key started a dig that aborted three frames later,
// its countdown sent away empty before it had shown; one just within it bounced out and lost
// its dig.
// Serves: scr_handle_interactions.
static kfl::Value scr_handle_interactions_distance_at_rest(kfl::Frame& f, const kfl::Value& instance) {
  kfl::Value xscale = f["image_xscale"_v];
  kfl::Value yscale = f["image_yscale"_v];
  f["image_xscale"_v] = f.get(f["scaler"_v], "basexscale"_v);
  f["image_yscale"_v] = f.get(f["scaler"_v], "baseyscale"_v);
  kfl::Value distance = f.builtin("distance_to_object"_b, instance);
  f["image_xscale"_v] = xscale;
  f["image_yscale"_v] = yscale;
  return distance;
}

// scr_handle_interactions(radius = 64, object_class = obj_prop_actor, prompt_time = 1): every actor
// prop is a candidate, the movable ones too, or the shop's items would never be found
KFL_SCRIPT(scr_handle_interactions, scr_handle_interactions) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& radius = a[0];
  kfl::Value& object_class = a[1];
  kfl::Value& prompt_time = a[2];
  a.default_to(0, 64.0);
  a.default_to(1, [&] { return kfl::asset::obj_prop_actor; });
  a.default_to(2, 1.0);
  kfl::Value is_pressed = f.get(f.global("input"_v), "interact"_v);
  kfl::Value is_held = f.get(f.global("input"_v), "interact_held"_v);
  kfl::Value list = f.builtin("ds_list_create"_b);
  kfl::Value n = f.builtin("collision_circle_list"_b, f["x"_v], f["y"_v], radius, object_class, false, true, list, true);
  // A candidate with nothing to show (a coin, a cannonball) is not one of the four: four of them
  // nearer than a chest would hide its prompt. Every other answer ends the step.
  kfl::Value asked = 0.0;
  for (kfl::Value i = 0.0; kfl::lt(i, n) && kfl::lt(asked, f.builtin("min"_b, 4.0, n)); ++i) {
    kfl::Value instance = f.builtin("ds_list_find_value"_b, list, i);
    if (!kfl::truthy(f.builtin("instance_exists"_b, instance))) {
      ++asked;
      continue;
    }
    kfl::Value handler = f.get(instance, "interaction_handler"_v);
    kfl::Value distance = scr_handle_interactions_distance_at_rest(f, instance);
    kfl::Value ix = f.get(instance, "x"_v);
    kfl::Value iy = f.get(instance, "y"_v);
    kfl::Value iz = f.get(instance, "z"_v);
    kfl::Value res = f.call_on(handler, "resolve_interaction"_v, f["id"_v], distance, is_pressed, is_held);
    if (kfl::eq(res, kfl::int64(kfl::enums::InteractionResult::HIDDEN))) continue;
    if (kfl::eq(res, kfl::int64(kfl::enums::InteractionResult::HOLDING))) {
      kfl::Value changed = f.call_on(f["states"_v], "set_state_ext"_v, "default"_s, "interacting"_s);
      if (kfl::truthy(changed) ||
                !kfl::truthy(f.script(kfl_Script_scr_speech_bubble_exists, instance))) {
        scr_handle_interactions_one_prompt(f, instance);
        f["prompt_bubble"_v] = f.script(kfl_Script_scr_create_speech_bubble_countdown, instance,
                                                f.call_on(handler, "get_interaction_time_remaining"_v), 14807285.0);
      }
      f.builtin("ds_list_destroy"_b, list);
      return f.ret();
    }
    if (kfl::eq(res, kfl::int64(kfl::enums::InteractionResult::AVAILABLE)) || kfl::eq(res, kfl::int64(kfl::enums::InteractionResult::CRITERIA_UNMET))) {
      kfl::Value text = f.call_on(handler, "get_interaction_text"_v);
      if (!kfl::is_undefined(text)) {
        kfl::Value prompt = text;
        prompt += kfl::ne(text, ""_s) ? " ["_s : "["_s;
        prompt += f.call_on(f.global("input"_v), "get_action_input_name"_v, 1.0);
        prompt += "]"_s;
        scr_handle_interactions_one_prompt(f, instance);
        f["prompt_bubble"_v] = f.script(kfl_Script_scr_create_speech_bubble, prompt, instance, prompt_time,
                                                      kfl::eq(res, kfl::int64(kfl::enums::InteractionResult::AVAILABLE)) ? 14807285.0 : 3817408.0);
      }
    } else if (kfl::eq(res, kfl::int64(kfl::enums::InteractionResult::SUCCEEDED))) {
      f.script(kfl_Script_scr_destroy_owner_speech_bubble, instance);
      f.script(kfl_Script_scr_play_sound_at, kfl::asset::snd_interact, ix, iy, iz);
    } else if (kfl::eq(res, kfl::int64(kfl::enums::InteractionResult::FAILED))) {
      f.script(kfl_Script_scr_play_sound_at, kfl::asset::snd_refuse, ix, iy, iz);
    } else if (kfl::eq(res, kfl::int64(kfl::enums::InteractionResult::ABORTED))) {
      f.script(kfl_Script_scr_destroy_owner_speech_bubble, instance);
    }
    break;
  }
  f.call_on(f["states"_v], "set_state_ext"_v, "default"_s, "movable"_s);
  f.builtin("ds_list_destroy"_b, list);
  return f.ret();
}
