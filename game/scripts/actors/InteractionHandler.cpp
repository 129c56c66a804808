// The script file "InteractionHandler": what the player can do to a nearby object. So far it
// holds only InteractionHandlerDefault, the handler of things that cannot be interacted with;
// the handler with interactions and the interactions themselves are not built yet.
#include <limits>

#include "game/support/kfl.h"

KFL_FILE(InteractionHandler)

// ================================================================ InteractionHandlerDefault

// add_interaction(name, is_single_use, text, func_on_success, func_interaction_criteria,
//                 func_display_criteria, func_on_failure, func_hold_start, hold_time): refused
KFL_METHOD(InteractionHandlerDefault, InteractionHandler, add_interaction, 1) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::throw_value(
      "ERROR InteractionHandlerDefault.add_interaction: Default interaction handler cannot have any interactions"_s);
}

// resolve_interaction(instance = -4, distance = infinity, pressed, held): nothing to resolve
KFL_METHOD(InteractionHandlerDefault, InteractionHandler, resolve_interaction, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  KFL_L a.default_to(0, -4.0);
  KFL_L a.default_to(1, std::numeric_limits<double>::infinity());
  return f.ret(kfl::int64(6));
}

// get_interaction_text()
KFL_METHOD(InteractionHandlerDefault, InteractionHandler, get_interaction_text, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::undefined());
}

// get_interaction_time_remaining()
KFL_METHOD(InteractionHandlerDefault, InteractionHandler, get_interaction_time_remaining, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::undefined());
}

// get_debug_text()
KFL_METHOD_COLD(InteractionHandlerDefault, InteractionHandler, get_debug_text, 5) {
  kfl::Frame f(code, self, other, result);
  return f.ret(""_s);
}

// step()
KFL_METHOD(InteractionHandlerDefault, InteractionHandler, step, 6) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// InteractionHandlerDefault()
KFL_CONSTRUCTOR(InteractionHandlerDefault, InteractionHandler) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  KFL_L f.bind_methods();
  return f.ret();
}
