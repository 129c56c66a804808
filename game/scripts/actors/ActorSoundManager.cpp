// The script file "ActorSoundManager": an actor's sound groups, one ArrayList of sound indices
// per action, with a random pick per action. push puts a sound at the front of its group.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_FILE(ActorSoundManager)

KFL_DECLARE(kfl_Script_ArrayList);

// add_sounds(action, sound, ...): the group is made on first use
KFL_METHOD(ActorSoundManager, ActorSoundManager, add_sounds, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value group = f.builtin("struct_get"_b, f["sounds"_v], a[0]);
  if (kfl::is_undefined(group)) {
    group = f.make(kfl_Script_ArrayList_code);
    f.builtin("variable_struct_set"_b, f["sounds"_v], a[0], group);
  }
  for (int i = 1; i < argc; ++i) {  // a C++ index: the argument list is read by position
    f.call_on(group, "push"_v, a[i]);
  }
  return f.ret();
}

// set_sounds(action, sound, ...): the group holds exactly the given sounds
KFL_METHOD(ActorSoundManager, ActorSoundManager, set_sounds, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value group = f.builtin("struct_get"_b, f["sounds"_v], a[0]);
  if (kfl::is_undefined(group)) {
    group = f.make(kfl_Script_ArrayList_code);
    f.builtin("variable_struct_set"_b, f["sounds"_v], a[0], group);
  } else {
    f.call_on(group, "clear"_v);
  }
  for (int i = 1; i < argc; ++i) {  // a C++ index: the argument list is read by position
    f.call_on(group, "push"_v, a[i]);
  }
  return f.ret();
}

// get_sound(action): noone without a group, undefined for an empty one
KFL_METHOD(ActorSoundManager, ActorSoundManager, get_sound, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value group = f.builtin("struct_get"_b, f["sounds"_v], a[0]);
  if (kfl::is_undefined(group)) return f.ret(kfl::enums::noone);
  return f.ret(f.call_on(group, "get_random"_v));
}

// get_debug_text(): the groups' count, then the sounds' count, with no line between
KFL_METHOD_COLD(ActorSoundManager, ActorSoundManager, get_debug_text, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = "\nNum sound actions: "_s;
  text += f.builtin("string"_b, f.builtin("struct_names_count"_b, f["sounds"_v]));
  text += "Num sounds: "_s;
  kfl::Value total = 0.0;
  kfl::Value names = f.builtin("struct_get_names"_b, f["sounds"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, names)); ++i) {
    total += f.call_on(f.builtin("struct_get"_b, f["sounds"_v], kfl::at(names, kfl::to_int(i))), "size"_v);
  }
  text += f.builtin("string"_b, total);
  return f.ret(text);
}

// The empty struct of sounds
KFL_CTOR_LITERAL(ActorSoundManager, ActorSoundManager, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// ActorSoundManager()
KFL_CONSTRUCTOR(ActorSoundManager, ActorSoundManager) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["sounds"_v] = f.literal(ActorSoundManager_literal_1_code, "___struct___1"_v);
  return f.ret();
}
