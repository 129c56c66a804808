// The script file "Alarms": named alarms over an instance's twelve engine alarms. An Alarm
// arms, reads and switches off its owner's engine alarm of its slot; the engine counts it down
// and runs the owner's Alarm event, which hands the slot to the manager's event. The manager
// gives out slots, keeps each alarm by slot and by name, and starts and stops them by name.
#include "game/support/kfl.h"

KFL_FILE(Alarms)

// ---------------------------------------------------------------- Alarm
// Every engine alarm access runs with the owner as self; the slot and the time are read from
// the alarm before.

// ---------------------------------------------------------------- Alarms
// max_alarms_num is a static of the constructor, found from a manager through its prototype.

// add_alarm(alarm): the first slot that holds no alarm and whose engine alarm is off; a full
// manager takes nothing and says so
KFL_METHOD(Alarms, Alarms, add_alarm, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value owner = f.get(a[0], "owner"_v);
  kfl::Value index;
  kfl::Value slots = kfl::to_int(f["max_alarms_num"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, slots) && kfl::is_undefined(index); ++i) {
    if (kfl::is_undefined(kfl::at(f["alarms"_v], kfl::to_int(i))) && kfl::eq(f.get_elem(owner, "alarm"_v, kfl::to_int(i)), -1.0)) {
      f.set_elem(self, "alarms"_v, kfl::to_int(i), a[0]);
      f.builtin("struct_set"_b, f["alarm_lookup"_v], f.get(a[0], "name"_v), a[0]);
      index = i;
    }
  }
  kfl::Value object = f.builtin("object_get_name"_b, f.get(owner, "object_index"_v));
  // ruling (subsystems 11 to 14): a full manager registers nothing and says so once
  if (kfl::is_undefined(index)) {
    f.builtin("show_debug_message"_b, "WARN Alarms.add: No free alarm index for object: "_s + object);
    return f.ret();
  }
  f.set(a[0], "index"_v, index);
  if (kfl::truthy(f.get(a[0], "is_auto_start"_v))) f.call_on(a[0], "start"_v);
  f.builtin("show_debug_message"_b, "INFO Alarms.add: Added new alarm to index: "_s +
                                              f.builtin("string"_b, index) + " for object: "_s + object);
  return f.ret();
}

// get(name)
KFL_METHOD(Alarms, Alarms, get, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("struct_get"_b, f["alarm_lookup"_v], a[0]));
}

// does_alarm_exist(name)
KFL_METHOD(Alarms, Alarms, does_alarm_exist, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("struct_exists"_b, f["alarm_lookup"_v], a[0]));
}

// remove_alarm(name): stopped and nameless; its slot stays taken
KFL_METHOD(Alarms, Alarms, remove_alarm, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(self, "stop"_v, a[0]);
  f.builtin("variable_struct_remove"_b, f["alarm_lookup"_v], a[0]);
  return f.ret();
}

// event(slot): from the owner's Alarm event of that slot; a single-use alarm frees it
KFL_METHOD(Alarms, Alarms, event, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value alarm = kfl::at(f["alarms"_v], kfl::to_int(a[0]));
  if (kfl::is_undefined(alarm)) {
    kfl::throw_value("ERROR Alarms: Trying to call an event index for a nonexistent alarm"_s);
  }
  if (kfl::truthy(f.call_on(alarm, "event"_v, a[0]))) {
    f.builtin("variable_struct_remove"_b, f["alarm_lookup"_v], f.get(alarm, "name"_v));
    f.set_elem(self, "alarms"_v, kfl::to_int(a[0]), kfl::undefined());
  }
  return f.ret();
}

// start_alarm(name)
KFL_METHOD(Alarms, Alarms, start_alarm, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(f.call_on(self, "get"_v, a[0]), "start"_v);
  return f.ret();
}

// start_if_exists(name): true for a name it holds, whether or not the alarm was armed
KFL_METHOD(Alarms, Alarms, start_if_exists, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.call_on(self, "does_alarm_exist"_v, a[0]))) {
    f.call_on(f.call_on(self, "get"_v, a[0]), "start"_v);
    return f.ret(true);
  }
  return f.ret(false);
}

// stop(name)
KFL_METHOD(Alarms, Alarms, stop, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(f.call_on(self, "get"_v, a[0]), "stop"_v);
  return f.ret();
}

// stop_all(): every running engine alarm of the owners of the stored alarms, also those the
// owner set itself; the alarms stay registered
KFL_METHOD(Alarms, Alarms, stop_all, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Value slots = kfl::to_int(f["max_alarms_num"_v]);
  kfl::Value alarms = f["alarms"_v];
  for (kfl::Value k = 0.0; kfl::lt(k, slots); ++k) {
    kfl::Value alarm = kfl::at(alarms, kfl::to_int(k));
    if (kfl::is_undefined(alarm)) continue;
    // ruling (subsystems 11 to 14): each stored alarm's own owner
    for (kfl::With w(f, f.get(alarm, "owner"_v)); w.next();) {
      for (kfl::Value i = 0.0; kfl::lt(i, slots); ++i) {
        if (kfl::gt(f.builtin("alarm_get"_b, i), 0.0)) f.builtin("alarm_set"_b, i, -1.0);
      }
    }
  }
  return f.ret();
}

// get_debug_text(): a line for each stored alarm, in slot order
KFL_METHOD_COLD(Alarms, Alarms, get_debug_text, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  for (kfl::Value i = 0.0; kfl::lt(i, f["max_alarms_num"_v]); ++i) {
    kfl::Value alarm = kfl::at(f["alarms"_v], kfl::to_int(i));
    if (!kfl::is_undefined(alarm)) text += f.call_on(alarm, "get_debug_text"_v);
  }
  if (kfl::le(f.builtin("string_length"_b, text), 0.0)) text += "\nNo alarms"_s;
  return f.ret(text);
}

// The empty struct of alarm_lookup
KFL_CTOR_LITERAL(Alarms, Alarms, 42) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// Alarms()
KFL_CONSTRUCTOR(Alarms, Alarms) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  if (f.first_run()) f.set_static("max_alarms_num"_v, 12.0);
  f.bind_methods();
  f["alarms"_v] = f.builtin("array_create"_b, f.get_static("max_alarms_num"_v), kfl::undefined());
  f["alarm_lookup"_v] = f.literal(Alarms_literal_42_code, "___struct___42"_v);
  return f.ret();
}

// start(): arms an engine alarm that is off or at 0 (as it is while its event runs)
KFL_METHOD(Alarm, Alarms, start, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value armed = false;
  if (kfl::gt(f["time"_v], -1.0)) {
    kfl::Value index = f["index"_v];
    kfl::Value time = f["time"_v];
    for (kfl::With w(f, f["owner"_v]); w.next();) {
      if (kfl::le(f.builtin("alarm_get"_b, index), 0.0)) {
        f.builtin("alarm_set"_b, index, time);
        armed = true;
      }
    }
  }
  return f.ret(armed);
}

// set_func(func): the one function from now on
KFL_METHOD(Alarm, Alarms, set_func, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["funcs"_v] = f.builtin("array_create"_b, 1.0, a[0]);
  f["funcs_num"_v] = 1.0;
  return f.ret();
}

// set_time(time): a running countdown (or one at 0) restarts at the new time
KFL_METHOD(Alarm, Alarms, set_time, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value index = f["index"_v];
  for (kfl::With w(f, f["owner"_v]); w.next();) {
    kfl::Value left = f.builtin("alarm_get"_b, index);
    if (kfl::ne(left, a[0]) && kfl::ne(left, -1.0)) f.builtin("alarm_set"_b, index, a[0]);
  }
  f["time"_v] = a[0];
  return f.ret();
}

// stop(at_zero = false): off, or at 0, which the next countdown turns off without firing
KFL_METHOD(Alarm, Alarms, stop, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value value = kfl::truthy(a[0]) ? 0.0 : -1.0;
  kfl::Value index = f["index"_v];
  for (kfl::With w(f, f["owner"_v]); w.next();) {
    f.builtin("alarm_set"_b, index, value);
  }
  return f.ret();
}

// extend(func)
KFL_METHOD(Alarm, Alarms, extend, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("array_push"_b, f["funcs"_v], a[0]);
  f["funcs_num"_v] = f.builtin("array_length"_b, f["funcs"_v]);
  return f.ret();
}

// event(): every function runs, in order; any that answers true asks for a stop. True only for
// a single-use alarm, which the manager then drops.
KFL_METHOD(Alarm, Alarms, event, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Value stop = false;
  kfl::Value count = kfl::to_int(f["funcs_num"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, count); ++i) {
    if (kfl::truthy(f.call(kfl::at(f["funcs"_v], kfl::to_int(i))))) stop = true;
  }
  if (kfl::truthy(f["is_single_use"_v])) {
    f.call_on(self, "stop"_v);
    return f.ret(true);
  }
  if (kfl::truthy(stop)) {
    f.call_on(self, "stop"_v);
  } else if (kfl::truthy(f["is_auto_reset"_v])) {
    f.call_on(self, "start"_v);
  }
  return f.ret(false);
}

// get(): the frames left; undefined once the owner is gone
KFL_METHOD(Alarm, Alarms, get, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Value index = f["index"_v];
  kfl::Value left;
  for (kfl::With w(f, f["owner"_v]); w.next();) {
    left = f.builtin("alarm_get"_b, index);
  }
  return f.ret(left);
}

// get_completion(): the part of the time still left
KFL_METHOD(Alarm, Alarms, get_completion, 8) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("max"_b, 0.0, f.call_on(self, "get"_v)) / f["time"_v]);
}

// get_debug_text(): "\nAlarm (2) 'door': 45/60 (75%)"
KFL_METHOD_COLD(Alarm, Alarms, get_debug_text, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = "\nAlarm ("_s + f.builtin("string"_b, f["index"_v]) + ") '"_s;
  text += f["name"_v] + "': "_s;
  text += f.builtin("string"_b, f.builtin("round"_b, f.call_on(self, "get"_v) * 10.0) * 0.1) + "/"_s;
  text += f.builtin("string"_b, f["time"_v]) + " ("_s;
  text += f.builtin("string"_b, f.builtin("round"_b, f.call_on(self, "get_completion"_v) * 100.0)) + "%)"_s;
  return f.ret(text);
}

// Alarm(name, time = -1, func, single_use = false, auto_reset = true, auto_start = true): of
// the instance whose code makes it
KFL_CONSTRUCTOR(Alarm, Alarms) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& name = a[0];
  kfl::Value& time = a[1];
  kfl::Value& func = a[2];
  kfl::Value& single_use = a[3];
  kfl::Value& auto_reset = a[4];
  kfl::Value& auto_start = a[5];
  f.set_prototype_to_statics();
  f.bind_methods();
  a.default_to(1, -1.0);
  a.default_to(3, false);
  a.default_to(4, true);
  a.default_to(5, true);
  f["owner"_v] = f.get(other, "id"_v);
  f["name"_v] = name;
  f["funcs"_v] = f.builtin("array_create"_b, 1.0, func);
  f["funcs_num"_v] = f.builtin("array_length"_b, f["funcs"_v]);
  f["time"_v] = time;
  f["is_single_use"_v] = single_use;
  f["is_auto_reset"_v] = auto_reset;
  f["is_auto_start"_v] = auto_start;
  f["index"_v] = kfl::undefined();
  return f.ret();
}
