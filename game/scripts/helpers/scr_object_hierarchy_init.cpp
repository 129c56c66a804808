// The script file "scr_object_hierarchy_init": the table OBJ_HIERARCHY from each object to the
// objects that descend from it (all of them, or the direct children only), built once; the
// runner knows only the other direction, each object's parent.
#include "game/support/kfl.h"

KFL_FILE(scr_object_hierarchy_init)

// A key with an empty list for the object unless it has one already.
// Serves: scr_object_hierarchy_init.
static void scr_object_hierarchy_key(kfl::Frame& f, kfl::Ref object) {
  kfl::Value table = f.global("OBJ_HIERARCHY"_v);
  if (!kfl::truthy(f.builtin("ds_map_exists"_b, table, object)))
    f.builtin("ds_map_add_list"_b, table, object, f.builtin("ds_list_create"_b));
}

// scr_object_hierarchy_init(direct_only): logs the table as one JSON line
KFL_SCRIPT(scr_object_hierarchy_init, scr_object_hierarchy_init) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_global("OBJ_HIERARCHY"_v, f.builtin("ds_map_create"_b));
  kfl::Value direct_only = !kfl::is_undefined(a[0]) && kfl::truthy(a[0]);
  for (kfl::Value i = 0; kfl::truthy(f.builtin("object_exists"_b, i)); ++i) {
    scr_object_hierarchy_key(f, i);
    if (kfl::truthy(direct_only)) {
      kfl::Value parent = f.builtin("object_get_parent"_b, i);
      if (kfl::truthy(f.builtin("object_exists"_b, parent))) {
        scr_object_hierarchy_key(f, parent);
        f.builtin("ds_list_add"_b, f.builtin("ds_map_find_value"_b, f.global("OBJ_HIERARCHY"_v), parent), i);
      }
    } else {
      for (kfl::Value parent = f.builtin("object_get_parent"_b, i); kfl::truthy(f.builtin("object_exists"_b, parent));
                 parent = f.builtin("object_get_parent"_b, parent)) {
        scr_object_hierarchy_key(f, parent);
        f.builtin("ds_list_add"_b, f.builtin("ds_map_find_value"_b, f.global("OBJ_HIERARCHY"_v), parent), i);
      }
    }
  }
  f.builtin("show_debug_message"_b, f.builtin("json_encode"_b, f.global("OBJ_HIERARCHY"_v)));
  return f.ret();
}
