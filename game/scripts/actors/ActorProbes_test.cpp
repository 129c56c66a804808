// The test's own actors of the actor components' game (ActorHarness.h), under the real movable
// class: a movable actor with a health of 5, a mover and the state "dead" that a fatal hit
// enters, and a shot like it with its own damage and push, to which a launch adds.
#include <gtest/gtest.h>

#include "game/scripts/actors/ActorHarness.h"

KFL_DECLARE(kfl_Script_HealthConfig);
KFL_DECLARE(kfl_Script_Mover);

namespace actor_testing {

// What a mortal descendant of the movable class adds to its Create.
static void Mortal_Create(kfl::EventFrame& f, CInstance* self) {
  f.builtin("event_inherited"_b);
  f.set(self, "hp"_v, f.make(kfl_Script_HealthConfig_code, 5.0, 5.0));
  f.set(self, "mover"_v, f.make(kfl_Script_Mover_code));
  f.call_on(f["states"_v], "add_state"_v, "dead"_s);
}

KFL_EVENT(kfl_Object_obj_t_movable_Create_0) {
  kfl::EventFrame f(code, self, other);
  Mortal_Create(f, self);
}
KFL_EVENT(kfl_Object_obj_t_shot_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["bonus_damage"_v] = 1.0;
  f["knockback"_v] = 2.0;
}
KFL_EVENT(kfl_Object_obj_t_shot_Create_0) {
  kfl::EventFrame f(code, self, other);
  Mortal_Create(f, self);
}

}  // namespace actor_testing
