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
  f.set(self, "size"_v, 0.5);
  KFL_L f.set(self, "radius"_v, f.get(self, "size"_v) * 15.0);
  KFL_L f.set(self, "mass"_v, f.get(self, "radius"_v) / 3.0);
  f.set(self, "angle"_v, 0.0);
  f.set(self, "velocity"_v, f.make(kfl_Script_Vector2_code, 0.0, 0.0));
  f.set(self, "min_wobble"_v, 0.66);
  f.set(self, "wobble_amt"_v, 0.15);
  f.set(self, "wobble"_v, 0.0);
  f.set(self, "wobblerot"_v, f.builtin("random"_b, 360.0));
  f.set(self, "wobble_fric"_v, 0.96);
  f.set(self, "wobble_speed"_v, 4.0);
}

// Step: half the kraken's size while it exists, the floating body's Step, then the move. A
// joint nobody owns (the kraken itself, a joint made alone) has no `parent` to read at all.
KFL_EVENT(kfl_Object_obj_kraken_arm_Step_0) {
  kfl::EventFrame f(code, self, other);
  KFL_L if (kfl::truthy(f.builtin("variable_instance_exists"_b, f.get(self, "id"_v), "parent"_s)) &&
            kfl::truthy(f.builtin("instance_exists"_b, f.get(self, "parent"_v)))) {
    KFL_L f.set(self, "size"_v, f.get(f.get(self, "parent"_v), "size"_v) / 2.0);
  }
  f.builtin("event_inherited"_b);
  KFL_L f["x"_v] += f.get(f.get(self, "velocity"_v), "x"_v);
  KFL_L f["y"_v] += f.get(f.get(self, "velocity"_v), "y"_v);
}
