// The script file "LinkedHashMap": the game's insertion-ordered map. Lookups by key go through
// the members of `data` (the struct built-ins turn a key into its text, so 1 and "1" are one
// key); the order is a doubly linked list of LinkedHashMapEntry structs from `head` to `tail`,
// and `values_array` holds the values in that order.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_LinkedHashMapEntry);

KFL_FILE(LinkedHashMap)

// Walks from head renumbering the entries and rebuilding values_array, after a relink.
// Serves: LinkedHashMap.insert_at, LinkedHashMap.remove.
static void LinkedHashMap_renumber(kfl::Frame& f, CInstance* self) {
  f["values_array"_v] = f.array();
  kfl::Value i = 0.0;
  for (kfl::Value cur = f["head"_v]; !kfl::is_undefined(cur); cur = f.get(cur, "next"_v)) {
    f.set(cur, "index"_v, i);
    f.set_elem(self, "values_array"_v, kfl::to_int(i), f.get(cur, "value"_v));
    ++i;
  }
}

// put(key, value): appends a new key, changes an existing one in place
KFL_METHOD(LinkedHashMap, LinkedHashMap, put, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.builtin("struct_exists"_b, f["data"_v], a[0]))) {
    kfl::Value entry = f.builtin("struct_get"_b, f["data"_v], a[0]);
    f.set(entry, "value"_v, a[1]);
    f.set_elem(self, "values_array"_v, kfl::to_int(f.get(entry, "index"_v)), a[1]);
    return f.ret();
  }
  kfl::Value entry = f.make(kfl_Script_LinkedHashMapEntry_code, a[0], a[1], f["tail"_v], kfl::undefined());
  f.builtin("struct_set"_b, f["data"_v], a[0], entry);
  if (kfl::is_undefined(f["tail"_v])) {
    f["head"_v] = entry;
  } else {
    f.set(f["tail"_v], "next"_v, entry);
  }
  f["tail"_v] = entry;
  f.set(entry, "index"_v, f.builtin("array_length"_b, f["values_array"_v]));
  f.builtin("array_push"_b, f["values_array"_v], a[1]);
  return f.ret();
}

// insert_at(index, key, value): a new key takes the place of the entry at index
KFL_METHOD(LinkedHashMap, LinkedHashMap, insert_at, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref index = a[0];
  kfl::Ref key = a[1];
  kfl::Ref value = a[2];
  kfl::Value len = f.builtin("array_length"_b, f["values_array"_v]);
  if (kfl::lt(index, 0.0) || kfl::gt(index, len)) kfl::throw_value("ERROR LinkedHashMap: Index out of bounds"_s);
  if (kfl::truthy(f.builtin("struct_exists"_b, f["data"_v], key))) {
    kfl::Value entry = f.builtin("struct_get"_b, f["data"_v], key);
    f.set(entry, "value"_v, value);
    f.set_elem(self, "values_array"_v, kfl::to_int(f.get(entry, "index"_v)), value);
    return f.ret();
  }
  kfl::Value entry = f.make(kfl_Script_LinkedHashMapEntry_code, key, value, kfl::undefined(), kfl::undefined());
  if (kfl::eq(index, 0.0)) {
    f.set(entry, "next"_v, f["head"_v]);
    f["head"_v] = entry;
    if (kfl::is_undefined(f["tail"_v])) {
      f["tail"_v] = entry;
    } else {
      f.set(f.get(entry, "next"_v), "prev"_v, entry);
    }
  } else if (kfl::eq(index, len)) {
    f.set(entry, "prev"_v, f["tail"_v]);
    f.set(f["tail"_v], "next"_v, entry);
    f["tail"_v] = entry;
  } else {
    kfl::Value cur = f["head"_v];
    // The walk ends at the tail too: an index between two entries (not a whole number)
    // finds none, and the map stays as it was.
    while (!kfl::is_undefined(cur) && kfl::ne(f.get(cur, "index"_v), index)) {
      cur = f.get(cur, "next"_v);
    }
    if (kfl::is_undefined(cur)) kfl::throw_value("ERROR LinkedHashMap: Index out of bounds"_s);
    f.set(entry, "prev"_v, f.get(cur, "prev"_v));
    f.set(entry, "next"_v, cur);
    f.set(f.get(cur, "prev"_v), "next"_v, entry);
    f.set(cur, "prev"_v, entry);
  }
  LinkedHashMap_renumber(f, self);
  f.builtin("struct_set"_b, f["data"_v], key, entry);
  return f.ret();
}

// exists(key)
KFL_METHOD(LinkedHashMap, LinkedHashMap, exists, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("struct_exists"_b, f["data"_v], a[0]));
}

// remove(key): the removed value, undefined when absent
KFL_METHOD(LinkedHashMap, LinkedHashMap, remove, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (!kfl::truthy(f.builtin("struct_exists"_b, f["data"_v], a[0]))) return f.ret();
  kfl::Value entry = f.builtin("struct_get"_b, f["data"_v], a[0]);
  if (kfl::is_undefined(f.get(entry, "prev"_v))) {
    f["head"_v] = f.get(entry, "next"_v);
  } else {
    f.set(f.get(entry, "prev"_v), "next"_v, f.get(entry, "next"_v));
  }
  if (kfl::is_undefined(f.get(entry, "next"_v))) {
    f["tail"_v] = f.get(entry, "prev"_v);
  } else {
    f.set(f.get(entry, "next"_v), "prev"_v, f.get(entry, "prev"_v));
  }
  f.builtin("struct_remove"_b, f["data"_v], a[0]);
  LinkedHashMap_renumber(f, self);
  return f.ret(f.get(entry, "value"_v));
}

// get(key): undefined when absent
KFL_METHOD(LinkedHashMap, LinkedHashMap, get, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (!kfl::truthy(f.builtin("struct_exists"_b, f["data"_v], a[0]))) return f.ret();
  return f.ret(f.get(f.builtin("struct_get"_b, f["data"_v], a[0]), "value"_v));
}

// get_index(key): -1 when absent
KFL_METHOD(LinkedHashMap, LinkedHashMap, get_index, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value entry = f.builtin("struct_get"_b, f["data"_v], a[0]);
  if (kfl::is_undefined(entry)) return f.ret(-1.0);
  return f.ret(f.get(entry, "index"_v));
}

// get_at_index(index): undefined outside the values
KFL_METHOD(LinkedHashMap, LinkedHashMap, get_at_index, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::lt(a[0], 0.0)) return f.ret();
  if (kfl::lt(a[0], f.builtin("array_length"_b, f["values_array"_v])))
    return f.ret(kfl::at(f["values_array"_v], kfl::to_int(a[0])));
  return f.ret();
}

// size()
KFL_METHOD(LinkedHashMap, LinkedHashMap, size, 8) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("struct_names_count"_b, f["data"_v]));
}

// keys(): the key texts, in the member table's order
KFL_METHOD(LinkedHashMap, LinkedHashMap, keys, 9) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("struct_get_names"_b, f["data"_v]));
}

// keys_ordered(): the keys as passed, in order
KFL_METHOD(LinkedHashMap, LinkedHashMap, keys_ordered, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Value keys = f.array();
  for (kfl::Value cur = f["head"_v]; !kfl::is_undefined(cur); cur = f.get(cur, "next"_v)) {
    f.builtin("array_push"_b, keys, f.get(cur, "key"_v));
  }
  return f.ret(keys);
}

// values(): the map's own values_array
KFL_METHOD(LinkedHashMap, LinkedHashMap, values, 11) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["values_array"_v]);
}

// for_each(callback): callback(key, value) in order; next is read after the call, so a
// callback may remove the entry it visits
KFL_METHOD(LinkedHashMap, LinkedHashMap, for_each, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  for (kfl::Value cur = f["head"_v]; !kfl::is_undefined(cur); cur = f.get(cur, "next"_v)) {
    f.call(a[0], f.get(cur, "key"_v), f.get(cur, "value"_v));
  }
  return f.ret();
}

// The empty struct literal {} of clear.
KFL_METHOD_LITERAL(LinkedHashMap, LinkedHashMap, 13, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// clear()
KFL_METHOD(LinkedHashMap, LinkedHashMap, clear, 13) {
  kfl::Frame f(code, self, other, result);
  f["data"_v] = f.literal(LinkedHashMap_literal_1_code, "___struct___1"_v);
  f["head"_v] = kfl::undefined();
  f["tail"_v] = kfl::undefined();
  f["values_array"_v] = f.array();
  return f.ret();
}

// The empty struct literal {} of the constructor: `data`.
KFL_CTOR_LITERAL(LinkedHashMap, LinkedHashMap, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// LinkedHashMap()
KFL_CONSTRUCTOR(LinkedHashMap, LinkedHashMap) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["data"_v] = f.literal(LinkedHashMap_literal_2_code,
                                        "___struct___2"_v);
  f["head"_v] = kfl::undefined();
  f["tail"_v] = kfl::undefined();
  f["values_array"_v] = f.array();
  return f.ret();
}

// LinkedHashMapEntry(key, value, prev, next): the map renumbers `index`
KFL_CONSTRUCTOR(LinkedHashMapEntry, LinkedHashMap) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref key = a[0];
  kfl::Ref value = a[1];
  kfl::Ref prev = a[2];
  kfl::Ref next = a[3];
  f.set_prototype_to_statics();
  f["key"_v] = key;
  f["value"_v] = value;
  f["prev"_v] = prev;
  f["next"_v] = next;
  f["index"_v] = 0.0;
  return f.ret();
}
