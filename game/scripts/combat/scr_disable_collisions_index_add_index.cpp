// The script file "scr_disable_collisions_index_add_index": two objects exempt from colliding, each
// standing for its direct children (a childless one for itself). Lists go into the map whole
// and may be shared by several keys.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

// Expands both objects into lists of children, then links the lists crosswise in the global
// DISABLE_COLLISIONS_INDEX_MAP: members of A get the members of B, and the other way round. A
// member that already has a live list has the new ones merged into it; otherwise the map receives
// the children list itself, which must therefore not be destroyed here.
KFL_DECLARE(kfl_Script_scr_object_get_children);
KFL_DECLARE(kfl_Script_scr_ds_list_combine);

KFL_FILE(scr_disable_collisions_index_add_index)

// scr_disable_collisions_index_add_index(a, b): a childless object's own hierarchy list takes the object itself
KFL_SCRIPT(scr_disable_collisions_index_add_index, scr_disable_collisions_index_add_index) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("show_debug_message"_b, "Disable collisions btwn "_s + f.builtin("object_get_name"_b, a[0]) +
                                              " and "_s + f.builtin("object_get_name"_b, a[1]));
  kfl::Value A = f.script(kfl_Script_scr_object_get_children, a[0], kfl::undefined());
  kfl::Value nA = f.builtin("ds_list_size"_b, A);
  f.builtin("show_debug_message"_b,
                  "Found "_s + f.builtin("string"_b, nA) + " children for "_s + f.builtin("object_get_name"_b, a[0]));
  if (kfl::eq(nA, 0.0)) {
    f.builtin("ds_list_add"_b, A, a[0]);
    // The size was read before the object was added, so it is set by hand; left at 0, the loop
    // over A would register nothing. With three children under a[0] and none under a[1], nA is 3
    // and nB becomes 1.
    nA = 1.0;
  }
  kfl::Value B = f.script(kfl_Script_scr_object_get_children, a[1], kfl::undefined());
  kfl::Value nB = f.builtin("ds_list_size"_b, B);
  f.builtin("show_debug_message"_b,
                  "Found "_s + f.builtin("string"_b, nB) + " children for "_s + f.builtin("object_get_name"_b, a[1]));
  if (kfl::eq(nB, 0.0)) {
    f.builtin("ds_list_add"_b, B, a[1]);
    nB = 1.0;
  }
  for (kfl::Value i = 0; kfl::lt(i, nA); ++i) {
    kfl::Value c = f.builtin("ds_list_find_value"_b, A, i);
    kfl::Value L = f.builtin("ds_map_find_value"_b, f.global("DISABLE_COLLISIONS_INDEX_MAP"_v), c);
    if (!kfl::is_undefined(L) && kfl::truthy(f.builtin("ds_exists"_b, L, kfl::enums::ds_type_list))) {
      f.script(kfl_Script_scr_ds_list_combine, L, B, false);
    }
    else {
      // Three new keys would all hold this same list B, so a later merge through one of them shows
      // under the other two.
      f.builtin("ds_map_replace_list"_b, f.global("DISABLE_COLLISIONS_INDEX_MAP"_v), c, B);
    }
  }
  // With one object given twice, the first pass has already paired its members with each other.
  if (kfl::ne(a[0], a[1])) {
    for (kfl::Value i = 0; kfl::lt(i, nB); ++i) {
      kfl::Value c = f.builtin("ds_list_find_value"_b, B, i);
      kfl::Value L = f.builtin("ds_map_find_value"_b, f.global("DISABLE_COLLISIONS_INDEX_MAP"_v), c);
      if (!kfl::is_undefined(L) && kfl::truthy(f.builtin("ds_exists"_b, L, kfl::enums::ds_type_list))) {
        f.script(kfl_Script_scr_ds_list_combine, L, A, false);
      }
      else {
        f.builtin("ds_map_replace_list"_b, f.global("DISABLE_COLLISIONS_INDEX_MAP"_v), c, A);
      }
    }
  }
  return f.ret();
}
