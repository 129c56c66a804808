// The object "obj_kraken_arm": one joint of a kraken's arm, a point mass that moves by its
// velocity every Step and takes half its kraken's size. The kraken sets its `parent`, writes its
// velocity and draws it; the joint itself damps nothing and decides nothing.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Vector2);

// Create: the floating body's, then the joint's size, radius and mass, a still velocity and a
// stronger wobble with a fresh phase
KFL_EVENT(kfl_Object_obj_kraken_arm_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["size"_v] = 0.5;
  f["radius"_v] = f["size"_v] * 15.0;
  f["mass"_v] = f["radius"_v] / 3.0;
  f["angle"_v] = 0.0;
  f["velocity"_v] = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  f["min_wobble"_v] = 0.66;
  f["wobble_amt"_v] = 0.15;
  f["wobble"_v] = 0.0;
  f["wobblerot"_v] = f.builtin("random"_b, 360.0);
  f["wobble_fric"_v] = 0.96;
  f["wobble_speed"_v] = 4.0;
}

// Step: half the kraken's size while it exists, the floating body's Step, then the move. A
// joint nobody owns (the kraken itself, a joint made alone) has no `parent` to read at all.
KFL_EVENT(kfl_Object_obj_kraken_arm_Step_0) {
  kfl::EventFrame f(code, self, other);
  if (kfl::truthy(f.builtin("variable_instance_exists"_b, f["id"_v], "parent"_s)) &&
            kfl::truthy(f.builtin("instance_exists"_b, f["parent"_v]))) {
    f["size"_v] = f.get(f["parent"_v], "size"_v) / 2.0;
  }
  f.builtin("event_inherited"_b);
  f["x"_v] += f.get(f["velocity"_v], "x"_v);
  f["y"_v] += f.get(f["velocity"_v], "y"_v);
}
