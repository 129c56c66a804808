// The script file "ds_lists": helpers on ds_lists and on a priority queue of instances.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

// These helpers work on lists and priority queues through the handle the caller passes in, so
// changes land in the caller's own structure. Searches rest on ds_list_find_index, which answers
// -1 when the value is absent. Has and delete first check that the list exists and answer false if
// it does not. Combining can hand each element to the add-if-absent script, while the priority
// helper walks instances and ranks them by distance.
KFL_FILE(ds_lists)

// scr_ds_list_create(values...): a new list the caller destroys
KFL_SCRIPT(scr_ds_list_create, ds_lists) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value list = f.builtin("ds_list_create"_b);
  for (int i = 0; i < a.count(); ++i) {  // a C++ index: the argument list is read by position
    f.builtin("ds_list_add"_b, list, a[i]);
  }
  return f.ret(list);
}

// scr_ds_list_has_value(list, value)
KFL_SCRIPT(scr_ds_list_has_value, ds_lists) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (!kfl::truthy(f.builtin("ds_exists"_b, a[0], kfl::enums::ds_type_list))) return f.ret(false);
  // Compared with -1 because index 0 is a hit: looking for 5 in [5, 7] gives 0 and must return
  // true.
  return f.ret(kfl::ne(f.builtin("ds_list_find_index"_b, a[0], a[1]), -1.0));
}

// scr_ds_list_delete_value(list, value): the first occurrence only
KFL_SCRIPT(scr_ds_list_delete_value, ds_lists) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (!kfl::truthy(f.builtin("ds_exists"_b, a[0], kfl::enums::ds_type_list))) return f.ret(false);
  kfl::Value idx = f.builtin("ds_list_find_index"_b, a[0], a[1]);
  if (kfl::eq(idx, -1.0)) return f.ret(false);
  // Later elements move down one place, so deleting 5 from [5, 7, 5] leaves [7, 5].
  f.builtin("ds_list_delete"_b, a[0], idx);
  return f.ret(true);
}

// scr_ds_list_add_if_not_exists(list, value)
KFL_SCRIPT(scr_ds_list_add_if_not_exists, ds_lists) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::eq(f.builtin("ds_list_find_index"_b, a[0], a[1]), -1.0)) {
    f.builtin("ds_list_add"_b, a[0], a[1]);
    return f.ret(true);
  }
  return f.ret(false);
}

// scr_ds_list_combine(destination, source, unique)
KFL_SCRIPT(scr_ds_list_combine, ds_lists) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref destination = a[0];
  kfl::Ref source = a[1];
  kfl::Ref unique = a[2];
  kfl::Value n = f.builtin("ds_list_size"_b, source);
  // The size is read once before the loop, so combining [1, 2] with itself without unique stops at
  // [1, 2, 1, 2].
  for (kfl::Value i = 0; kfl::lt(i, n); ++i) {
    kfl::Value v = f.builtin("ds_list_find_value"_b, source, i);
    if (!kfl::is_undefined(unique) && kfl::truthy(unique)) {
      // Each add is seen by the next search, so repeats inside the source are dropped too: [1]
      // with [2, 2] becomes [1, 2].
      f.script(kfl_Script_scr_ds_list_add_if_not_exists, destination, v);
    } else {
      f.builtin("ds_list_add"_b, destination, v);
    }
  }
  return f.ret();
}

// scr_ds_priority_add_distances(priority, object, x, y, z, exclude): never the caller
KFL_SCRIPT(scr_ds_priority_add_distances, ds_lists) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& priority = a[0];
  kfl::Value& object = a[1];
  kfl::Value& x = a[2];
  kfl::Value& y = a[3];
  kfl::Value& z = a[4];
  kfl::Value& exclude = a[5];
  a.default_to(1, kfl::enums::all);
  a.default_to(5, kfl::enums::noone);
  for (kfl::With w(f, object); w.next();) {
    kfl::Value id = f["id"_v];
    // Inside the loop, other is the instance that called the script.
    if (kfl::eq(id, exclude) || kfl::eq(f.get(f.other(), "id"_v), id)) continue;
    // f["x"_v] is the visited instance's position and plain x the argument; an instance at (3, 4,
    // 0) measured from (0, 0, 0) gets priority 5.
    f.builtin("ds_priority_add"_b, priority, id,
              f.builtin("point_distance_3d"_b, f["x"_v], f["y"_v], f["z"_v], x, y, z));
  }
  return f.ret(priority);
}
