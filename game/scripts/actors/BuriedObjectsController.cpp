// The script file "BuriedObjectsController": the level's register of the buried things that exist
// (X marks and buried objects, by instance id, in registration order) against an allowance. It
// never looks at the instances after registering them: a destroyed one stays listed until it
// removes itself.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Stat);
KFL_DECLARE(kfl_Script_ArrayList);

KFL_FILE(BuriedObjectsController)

// is_full(): registration does not test it, so the list may run past the allowance
KFL_METHOD(BuriedObjectsController, BuriedObjectsController, is_full, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::ge(f.call_on(f["buried_objects_list"_v], "size"_v),
                             f.call_on(f["buried_allowed_num"_v], "get"_v)));
}

// clear(): the allowance stays
KFL_METHOD(BuriedObjectsController, BuriedObjectsController, clear, 2) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["buried_objects_list"_v], "clear"_v);
  return f.ret();
}

// add(instance = noone): an id that is listed already is listed again
KFL_METHOD(BuriedObjectsController, BuriedObjectsController, add, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, kfl::enums::noone);
  if (kfl::truthy(f.builtin("instance_exists"_b, a[0]))) {
    f.call_on(f["buried_objects_list"_v], "add"_v, a[0]);
    return f.ret();
  }
  kfl::throw_value("ERROR BuriedObjectsController.add: Given object does not exist: "_s +
                         f.builtin("string"_b, a[0]));
}

// remove(instance): one occurrence; false when it was not listed
KFL_METHOD(BuriedObjectsController, BuriedObjectsController, remove, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.call_on(f["buried_objects_list"_v], "remove_safely"_v, a[0]));
}

// get_debug_text()
KFL_METHOD_COLD(BuriedObjectsController, BuriedObjectsController, get_debug_text, 5) {
  kfl::Frame f(code, self, other, result);
  return f.ret(""_s + "\nNum buried: "_s +
                     f.builtin("string"_b, f.call_on(f["buried_objects_list"_v], "size"_v)) + " / "_s +
                     f.builtin("string"_b, f.call_on(f["buried_allowed_num"_v], "get"_v)));
}

// BuriedObjectsController(allowed = 8, allowed_max = 20)
KFL_CONSTRUCTOR(BuriedObjectsController, BuriedObjectsController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 8.0);
  a.default_to(1, 20.0);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["buried_allowed_num"_v] = f.make(kfl_Script_Stat_code, a[0], a[1]);
  f["buried_objects_list"_v] = f.make(kfl_Script_ArrayList_code);
  return f.ret();
}
