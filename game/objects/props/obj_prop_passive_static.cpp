// The object "obj_prop_passive_static": scenery, baked into the scene at room start. Its height
// rises 16 per height layer ("instances_0" to "instances_3"), plus a small random lift that
// keeps neighbouring flat props from fighting over the same depth.
#include "game/support/kfl.h"

// Create: the parents' Create, then z raised by the level of the layer's name (0 for others)
KFL_EVENT(kfl_Object_obj_prop_passive_static_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  kfl::Value name = f.builtin("layer_get_name"_b, f["layer"_v]);
  kfl::Value index = 0.0;
  if (kfl::eq(name, "instances_0"_s)) {
    index = 0.0;
  } else if (kfl::eq(name, "instances_1"_s)) {
    index = 1.0;
  } else if (kfl::eq(name, "instances_2"_s)) {
    index = 2.0;
  } else if (kfl::eq(name, "instances_3"_s)) {
    index = 3.0;
  }
  f["z"_v] += index * 16.0 + f.builtin("random_range"_b, 0.001, 0.01);
}
