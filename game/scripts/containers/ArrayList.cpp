// The script file "ArrayList": the game's growable list, a struct around one script array. Its
// methods are static members of the constructor's statics, bound on the first construction in
// the order below; the list keeps no count of its own, its size is array_length(array).
#include "game/support/kfl.h"
#include "script/ScriptException.h"  // try blocks catch it

KFL_DECLARE(kfl_Script_ArrayList);

KFL_FILE(ArrayList)

// ---------------------------------------------------------------- element access, ends

// set(index, value)
KFL_METHOD(ArrayList, ArrayList, set, 57392) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_direct(self, "array"_v, kfl::to_int(a[0]), a[1]);
  return f.ret_self();
}

// dequeue(): the tail, the element the latest enqueue appended
KFL_METHOD(ArrayList, ArrayList, dequeue, 89293) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("array_pop"_b, f["array"_v]));
}

// enqueue(value)
KFL_METHOD(ArrayList, ArrayList, enqueue, 121294) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("array_push"_b, f["array"_v], a[0]);
  return f.ret_self();
}

// push(value): at the front
KFL_METHOD(ArrayList, ArrayList, push, 153195) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("array_insert"_b, f["array"_v], 0.0, a[0]);
  return f.ret_self();
}

// pop(): the front; any error on the way gives undefined
KFL_METHOD(ArrayList, ArrayList, pop, 185096) {
  kfl::Frame f(code, self, other, result);
  kfl::Try t;
  try {
    kfl::Value first = f.builtin("array_first"_b, f["array"_v]);
    f.builtin("array_delete"_b, f["array"_v], 0.0, 1.0);
    return f.ret(first);
  } catch (const ZQKFLException& ex) {
    kfl::Value e = t.caught(ex);
  }
  return f.ret();
}

// foreach(callback, offset = 0, length): callback(element, index) over the range
KFL_METHOD(ArrayList, ArrayList, foreach, 233197) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& callback = a[0];
  kfl::Value& offset = a[1];
  kfl::Value& length = a[2];
  a.default_to(1, 0.0);
  if (kfl::is_undefined(length)) {
    f.builtin("array_foreach"_b, f["array"_v], callback, offset);
  } else {
    f.builtin("array_foreach"_b, f["array"_v], callback, offset, length);
  }
  return f.ret_self();
}

// clear()
KFL_METHOD(ArrayList, ArrayList, clear, 281298) {
  kfl::Frame f(code, self, other, result);
  f.builtin("array_resize"_b, f["array"_v], 0.0);
  return f.ret_self();
}

// unique(): keeps the first of each distinct element
KFL_METHOD(ArrayList, ArrayList, unique, 329399) {
  kfl::Frame f(code, self, other, result);
  kfl::Value count = f.builtin("array_unique_ext"_b, f["array"_v]);
  f.builtin("array_resize"_b, f["array"_v], count);
  return f.ret();
}

// get(index)
KFL_METHOD(ArrayList, ArrayList, get, 3774100) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(kfl::get_direct(f["array"_v], kfl::to_int(a[0])));
}

// get_safely(index): undefined outside the list
KFL_METHOD(ArrayList, ArrayList, get_safely, 4255101) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::ge(a[0], f.builtin("array_length"_b, f["array"_v]))) return f.ret();
  if (kfl::lt(a[0], 0.0)) return f.ret();
  return f.ret(kfl::get_direct(f["array"_v], kfl::to_int(a[0])));
}

// get_wrap(index): the index wrapped into 0 .. size - 1
KFL_METHOD(ArrayList, ArrayList, get_wrap, 4736102) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value n = f.builtin("array_length"_b, f["array"_v]);
  kfl::Value m = a[0] % n;
  if (kfl::lt(m, 0.0)) m += n;
  return f.ret(kfl::get_direct(f["array"_v], kfl::to_int(m)));
}

// get_wrapped_index(index): n added once below 0, mod n at or past the end
KFL_METHOD(ArrayList, ArrayList, get_wrapped_index, 5217103) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value n = f.builtin("array_length"_b, f["array"_v]);
  if (kfl::lt(a[0], 0.0)) return f.ret(a[0] + n);
  if (kfl::ge(a[0], n)) return f.ret(a[0] % n);
  return f.ret(kfl::Value(a[0]));
}

// get_clamped_index(index)
KFL_METHOD(ArrayList, ArrayList, get_clamped_index, 5698104) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value last = f.builtin("array_length"_b, f["array"_v]) - 1.0;
  return f.ret(f.builtin("clamp"_b, a[0], 0.0, f.builtin("max"_b, 0.0, last)));
}

// get_tail()
KFL_METHOD(ArrayList, ArrayList, get_tail, 6178105) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("array_last"_b, f["array"_v]));
}

// get_unique(): a new array of the distinct elements
KFL_METHOD(ArrayList, ArrayList, get_unique, 6659106) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("array_unique"_b, f["array"_v]));
}

// get_sum()
KFL_METHOD(ArrayList, ArrayList, get_sum, 7140107) {
  kfl::Frame f(code, self, other, result);
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, f["array"_v]));
  kfl::Value sum = 0.0;
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    sum += kfl::at(f["array"_v], kfl::to_int(i));
  }
  return f.ret(sum);
}

// get_average(): 0 when empty
KFL_METHOD(ArrayList, ArrayList, get_average, 7621108) {
  kfl::Frame f(code, self, other, result);
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, f["array"_v]));
  kfl::Value sum = 0.0;
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    sum += kfl::at(f["array"_v], kfl::to_int(i));
  }
  if (kfl::gt(n, 0.0)) return f.ret(sum / n);
  return f.ret(0.0);
}

// get_random_sample(n): a shuffled clone cut to n
KFL_METHOD(ArrayList, ArrayList, get_random_sample, 8102109) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value copy = f.call_on(f.call_on(self, "clone"_v), "shuffle"_v);
  kfl::Value n = f.builtin("clamp"_b, a[0], 0.0, f.builtin("array_length"_b, f["array"_v]));
  return f.ret(f.call_on(copy, "resize"_v, n));
}

// get_random(): one draw, undefined when empty
KFL_METHOD(ArrayList, ArrayList, get_random, 8583110) {
  kfl::Frame f(code, self, other, result);
  kfl::Value n = f.builtin("array_length"_b, f["array"_v]);
  if (kfl::le(n, 0.0)) return f.ret();
  kfl::Value k = f.builtin("irandom"_b, n - 1.0);
  return f.ret(kfl::get_direct(f["array"_v], kfl::to_int(k)));
}

// ---------------------------------------------------------------- searching

// contains_array(source): the equal (element, source element) pairs number the source's length
KFL_METHOD(ArrayList, ArrayList, contains_array, 9064111) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, f["array"_v]));
  kfl::Value m = kfl::to_int(f.builtin("array_length"_b, a[0]));
  kfl::Value count = 0.0;
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    for (kfl::Value j = 0.0; kfl::lt(j, m); ++j) {
      if (kfl::eq(kfl::at(f["array"_v], kfl::to_int(i)), kfl::at(a[0], kfl::to_int(j)))) ++count;
    }
  }
  return f.ret(kfl::eq(count, m));
}

// contains_array_range(source, offset, length)
KFL_METHOD(ArrayList, ArrayList, contains_array_range, 9545112) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref source = a[0];
  kfl::Ref offset = a[1];
  kfl::Ref length = a[2];
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, f["array"_v]));
  kfl::Value count = 0.0;
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    for (kfl::Value j = offset; kfl::lt(j, offset + length); ++j) {
      if (kfl::eq(kfl::at(f["array"_v], kfl::to_int(i)), kfl::at(source, kfl::to_int(j)))) ++count;
    }
  }
  return f.ret(kfl::eq(count, length));
}

// contains(value)
KFL_METHOD(ArrayList, ArrayList, contains, 10026113) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(kfl::gt(f.call_on(self, "find_index_of"_v, a[0]), -1.0));
}

// find_where(predicate): the first element it holds for
KFL_METHOD(ArrayList, ArrayList, find_where, 10507114) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, f["array"_v]));
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    kfl::Value item = kfl::at(f["array"_v], kfl::to_int(i));
    if (kfl::truthy(f.call(a[0], item))) return f.ret(item);
  }
  return f.ret();
}

// find_where_last(predicate)
KFL_METHOD(ArrayList, ArrayList, find_where_last, 10988115) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, f["array"_v]));
  for (kfl::Value i = n - 1.0; kfl::ge(i, 0.0); --i) {
    kfl::Value item = kfl::at(f["array"_v], kfl::to_int(i));
    if (kfl::truthy(f.call(a[0], item))) return f.ret(item);
  }
  return f.ret();
}

// find_where_all(predicate): a new list of the elements it holds for
KFL_METHOD(ArrayList, ArrayList, find_where_all, 11469116) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value found = f.make(kfl_Script_ArrayList_code);
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, f["array"_v]));
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    kfl::Value item = kfl::get_direct(f["array"_v], kfl::to_int(i));
    if (kfl::truthy(f.call(a[0], item))) f.call_on(found, "add"_v, item);
  }
  return f.ret(found);
}

// find_where_index(predicate): predicate(element, index) from the front
KFL_METHOD(ArrayList, ArrayList, find_where_index, 11950117) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("array_find_index"_b, f["array"_v], a[0]));
}

// find_where_last_index(predicate): the same from the tail
KFL_METHOD(ArrayList, ArrayList, find_where_last_index, 12431118) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value n = f.builtin("array_length"_b, f["array"_v]);
  return f.ret(f.builtin("array_find_index"_b, f["array"_v], a[0], -1.0, -n));
}

// find_last_index_of(value)
KFL_METHOD(ArrayList, ArrayList, find_last_index_of, 12912119) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, f["array"_v]));
  for (kfl::Value i = n - 1.0; kfl::ge(i, 0.0); --i) {
    if (kfl::eq(kfl::at(f["array"_v], kfl::to_int(i)), a[0])) return f.ret(i);
  }
  return f.ret(-1.0);
}

// find_index_of(value)
KFL_METHOD(ArrayList, ArrayList, find_index_of, 13393120) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, f["array"_v]));
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    if (kfl::eq(kfl::at(f["array"_v], kfl::to_int(i)), a[0])) return f.ret(i);
  }
  return f.ret(-1.0);
}

// ---------------------------------------------------------------- removing, inserting

// remove(value): the first equal element
KFL_METHOD(ArrayList, ArrayList, remove, 13874121) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value index = f.call_on(self, "find_index_of"_v, a[0]);
  if (kfl::gt(index, -1.0)) f.builtin("array_delete"_b, f["array"_v], index, 1.0);
  return f.ret();
}

// remove_safely(value): true when an element went; any error on the way gives false
KFL_METHOD(ArrayList, ArrayList, remove_safely, 14355122) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Try t;
  try {
    kfl::Value index = f.call_on(self, "find_index_of"_v, a[0]);
    if (kfl::gt(index, -1.0)) {
      f.builtin("array_delete"_b, f["array"_v], index, 1.0);
      return f.ret(true);
    }
  } catch (const ZQKFLException& ex) {
    kfl::Value e = t.caught(ex);
  }
  return f.ret(false);
}

// remove_last(value)
KFL_METHOD(ArrayList, ArrayList, remove_last, 14836123) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value index = f.call_on(self, "find_last_index_of"_v, a[0]);
  if (kfl::gt(index, -1.0)) f.builtin("array_delete"_b, f["array"_v], index, 1.0);
  return f.ret_self();
}

// insert(index, values...): one by one from index on
KFL_METHOD(ArrayList, ArrayList, insert, 15316124) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  for (int k = 1; k < argc; ++k) {  // a C++ index: the argument list is read by position
    f.builtin("array_insert"_b, f["array"_v], a[0] + k - 1.0, a[k]);
  }
  return f.ret_self();
}

// insert_arraylist(other, index): re-reads the other list's array at every step
KFL_METHOD(ArrayList, ArrayList, insert_arraylist, 15797125) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, f.get(a[0], "array"_v)));
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    f.builtin("array_insert"_b, f["array"_v], a[1] + i, kfl::at(f.get(a[0], "array"_v), kfl::to_int(i)));
  }
  return f.ret_self();
}

// insert_arraylist_range(other, offset, length, index)
KFL_METHOD(ArrayList, ArrayList, insert_arraylist_range, 16278126) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref other_ = a[0];
  kfl::Ref offset = a[1];
  kfl::Ref length = a[2];
  kfl::Ref index = a[3];
  for (kfl::Value i = offset; kfl::lt(i, offset + length); ++i) {
    f.builtin("array_insert"_b, f["array"_v], index + i - offset,
                    kfl::at(f.get(other_, "array"_v), kfl::to_int(i)));
  }
  return f.ret_self();
}

// insert_array(source, offset, index): array_length(source) elements, whatever the offset
KFL_METHOD(ArrayList, ArrayList, insert_array, 16759127) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref source = a[0];
  kfl::Ref offset = a[1];
  kfl::Ref index = a[2];
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, source));
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    f.builtin("array_insert"_b, f["array"_v], index + i, kfl::at(source, kfl::to_int(offset + i)));
  }
  return f.ret_self();
}

// insert_array_range(source, offset, index, count)
// a C++ count: the copies made are the whole part of count
KFL_METHOD(ArrayList, ArrayList, insert_array_range, 17240128) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref source = a[0];
  kfl::Ref offset = a[1];
  kfl::Ref index = a[2];
  kfl::Ref count_ = a[3];
  const int32_t count = kfl::to_int(count_);
  for (int32_t i = 0; i < count; ++i) {
    f.builtin("array_insert"_b, f["array"_v], index + i, kfl::at(source, kfl::to_int(offset + i)));
  }
  return f.ret_self();
}

// remove_value(value): every equal element, from the tail so the indices still to visit hold
KFL_METHOD(ArrayList, ArrayList, remove_value, 17721129) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, f["array"_v]));
  for (kfl::Value i = n - 1.0; kfl::ge(i, 0.0); --i) {
    if (kfl::eq(kfl::get_direct(f["array"_v], kfl::to_int(i)), a[0]))
      f.builtin("array_delete"_b, f["array"_v], i, 1.0);
  }
  return f.ret_self();
}

// remove_at(index, count = 1)
KFL_METHOD(ArrayList, ArrayList, remove_at, 18202130) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 1.0);
  f.builtin("array_delete"_b, f["array"_v], a[0], a[1]);
  return f.ret_self();
}

// remove_where(predicate): the first element it holds for
KFL_METHOD(ArrayList, ArrayList, remove_where, 18683131) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, f["array"_v]));
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    kfl::Value item = kfl::at(f["array"_v], kfl::to_int(i));
    if (kfl::truthy(f.call(a[0], item))) {
      f.builtin("array_delete"_b, f["array"_v], i, 1.0);
      return f.ret_self();
    }
  }
  return f.ret_self();
}

// remove_where_last(predicate): predicate(element, index) from the tail
KFL_METHOD(ArrayList, ArrayList, remove_where_last, 19164132) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value n = f.builtin("array_length"_b, f["array"_v]);
  kfl::Value index = f.builtin("array_find_index"_b, f["array"_v], a[0], -1.0, -n);
  if (kfl::gt(index, -1.0)) f.builtin("array_delete"_b, f["array"_v], index, 1.0);
  return f.ret_self();
}

// remove_where_all(predicate)
KFL_METHOD(ArrayList, ArrayList, remove_where_all, 19645133) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, f["array"_v]));
  for (kfl::Value i = n - 1.0; kfl::ge(i, 0.0); --i) {
    kfl::Value item = kfl::at(f["array"_v], kfl::to_int(i));
    if (kfl::truthy(f.call(a[0], item))) f.builtin("array_delete"_b, f["array"_v], i, 1.0);
  }
  return f.ret_self();
}

// ---------------------------------------------------------------- adding

// add(values...)
KFL_METHOD(ArrayList, ArrayList, add, 20126134) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  for (int i = 0; i < argc; ++i) {  // a C++ index: the argument list is read by position
    f.builtin("array_push"_b, f["array"_v], a[i]);
  }
  return f.ret_self();
}

// add_unique(values...): the number appended; tested against the list as it grows
KFL_METHOD(ArrayList, ArrayList, add_unique, 20607135) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value added = 0.0;
  for (int i = 0; i < argc; ++i) {  // a C++ index: the argument list is read by position
    if (!kfl::truthy(f.call_on(self, "contains"_v, a[i]))) {
      f.builtin("array_push"_b, f["array"_v], a[i]);
      ++added;
    }
  }
  return f.ret(added);
}

// add_array_unique(source)
KFL_METHOD(ArrayList, ArrayList, add_array_unique, 21088136) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, a[0]));
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    f.call_on(self, "add_unique"_v, kfl::at(a[0], kfl::to_int(i)));
  }
  return f.ret_self();
}

// add_arraylist(other): a new array, the concatenation
KFL_METHOD(ArrayList, ArrayList, add_arraylist, 21569137) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["array"_v] = f.builtin("array_concat"_b, f["array"_v], f.get(a[0], "array"_v));
  return f.ret_self();
}

// add_array(source): a new array, the concatenation
KFL_METHOD(ArrayList, ArrayList, add_array, 22050138) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["array"_v] = f.builtin("array_concat"_b, f["array"_v], a[0]);
  return f.ret_self();
}

// ---------------------------------------------------------------- size, order

// size()
KFL_METHOD(ArrayList, ArrayList, size, 22531139) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("array_length"_b, f["array"_v]));
}

// resize(n): cuts the tail or appends zeros
KFL_METHOD(ArrayList, ArrayList, resize, 23012140) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("array_resize"_b, f["array"_v], a[0]);
  return f.ret_self();
}

// limit_size(n): never grows
KFL_METHOD(ArrayList, ArrayList, limit_size, 23492141) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::lt(a[0], f.builtin("array_length"_b, f["array"_v])))
    f.builtin("array_resize"_b, f["array"_v], a[0]);
  return f.ret_self();
}

// is_empty()
KFL_METHOD(ArrayList, ArrayList, is_empty, 23973142) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::eq(f.builtin("array_length"_b, f["array"_v]), 0.0));
}

// reverse()
KFL_METHOD(ArrayList, ArrayList, reverse, 24454143) {
  kfl::Frame f(code, self, other, result);
  f.builtin("array_reverse_ext"_b, f["array"_v]);
  return f.ret_self();
}

// shuffle(): Fisher-Yates from the tail, through the list's own swap
KFL_METHOD(ArrayList, ArrayList, shuffle, 24935144) {
  kfl::Frame f(code, self, other, result);
  const int32_t n = kfl::to_int(f.builtin("array_length"_b, f["array"_v]));  // a C++ count: where the index starts
  for (int32_t i = n - 1; i > 0; --i) {  // a C++ index: irandom is handed it as an int64
    kfl::Value j = f.builtin("irandom"_b, kfl::int64(i));
    f.call_on(self, "swap"_v, i, j);
  }
  return f.ret_self();
}

// sort(order = true): a bool, or a comparator(a, b)
KFL_METHOD(ArrayList, ArrayList, sort, 25416145) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, true);
  f.builtin("array_sort"_b, f["array"_v], a[0]);
  return f.ret_self();
}

// swap(a, b)
KFL_METHOD(ArrayList, ArrayList, swap, 25897146) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value temp = kfl::get_direct(f["array"_v], kfl::to_int(a[0]));
  f.set_direct(self, "array"_v, kfl::to_int(a[0]), kfl::get_direct(f["array"_v], kfl::to_int(a[1])));
  f.set_direct(self, "array"_v, kfl::to_int(a[1]), temp);
  return f.ret_self();
}

// ---------------------------------------------------------------- copying, comparison, conversion

// clone(): a new list, a shallow copy
KFL_METHOD(ArrayList, ArrayList, clone, 26378147) {
  kfl::Frame f(code, self, other, result);
  kfl::Value length = f.builtin("array_length"_b, f["array"_v]);
  kfl::Value copy = f.make(kfl_Script_ArrayList_code);
  f.builtin("array_copy"_b, f.get(copy, "array"_v), 0.0, f["array"_v], 0.0, length);
  return f.ret(copy);
}

// clone_range(index, length)
KFL_METHOD(ArrayList, ArrayList, clone_range, 26859148) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value copy = f.make(kfl_Script_ArrayList_code);
  f.builtin("array_copy"_b, f.get(copy, "array"_v), 0.0, f["array"_v], a[0], a[1]);
  return f.ret(copy);
}

// clone_deep_range(index, length): the range of a deep copy of the whole array
KFL_METHOD(ArrayList, ArrayList, clone_deep_range, 27340149) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value deep = f.call_on(self, "clone_deep"_v, f["array"_v]);
  kfl::Value copy = f.make(kfl_Script_ArrayList_code);
  f.builtin("array_copy"_b, f.get(copy, "array"_v), 0.0, deep, a[0], a[1]);
  return f.ret(copy);
}

// The empty struct literal {} of clone_deep.
KFL_METHOD_LITERAL(ArrayList, ArrayList, 27821150, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// clone_deep(value = self): arrays and structs copied to any depth, constructors' structs by
// their constructor; undefined met inside the data stays undefined. Data that contains
// itself ends in an error at depth 512.
KFL_METHOD(ArrayList, ArrayList, clone_deep, 27821150) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  // ruling (subsystems 11 to 14): recursive copies stop at depth 512 with an error
  kfl::Depth depth(code, 512, "ArrayList.clone_deep");
  if (depth.exceeded()) return f.ret();
  a.default_to(0, [&] { return f.self_value(); });
  if (kfl::truthy(f.builtin("is_array"_b, a[0]))) {
    kfl::Value copy = f.builtin("array_create"_b, f.builtin("array_length"_b, a[0]));
    kfl::Value n = kfl::to_int(f.builtin("array_length"_b, copy));
    for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
      kfl::Value item = kfl::at(a[0], kfl::to_int(i));
      if (!kfl::is_undefined(item)) item = f.call_on(self, "clone_deep"_v, item);
      kfl::set_at(copy, kfl::to_int(i), item);
    }
    return f.ret(copy);
  }
  if (kfl::truthy(f.builtin("is_struct"_b, a[0]))) {
    kfl::Value kind = f.builtin("instanceof"_b, a[0]);
    kfl::Value copy;
    if (kfl::eq(kind, "struct"_s) || kfl::eq(kind, "weakref"_s)) {
      copy = f.literal(ArrayList_literal_3_code,
                             "___struct___3"_v);
      // A weak reference copies as an empty struct: its one name, "ref", is the reference
      // itself, which a deep copy would make strong.
      if (kfl::eq(kind, "weakref"_s)) return f.ret(copy);
    } else {
      copy = f.make(f.builtin("method"_b, kfl::undefined(), f.builtin("asset_get_index"_b, kind)));
    }
    kfl::Value names = f.builtin("struct_get_names"_b, a[0]);
    kfl::Value n = kfl::to_int(f.builtin("struct_names_count"_b, a[0]));
    for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
      kfl::Value name = kfl::at(names, kfl::to_int(i));
      kfl::Value item = f.builtin("struct_get"_b, a[0], name);
      if (!kfl::is_undefined(item)) item = f.call_on(self, "clone_deep"_v, item);
      f.builtin("variable_struct_set"_b, copy, name, item);
    }
    return f.ret(copy);
  }
  return f.ret(kfl::Value(a[0]));
}

// equals_arraylist(other)
KFL_METHOD(ArrayList, ArrayList, equals_arraylist, 28302151) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("array_equals"_b, f["array"_v], f.get(a[0], "array"_v)));
}

// equals_arraylist_from_range(other, index, length): positions a list lacks compare as 0
KFL_METHOD(ArrayList, ArrayList, equals_arraylist_from_range, 28783152) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref other_ = a[0];
  kfl::Ref index = a[1];
  kfl::Ref length = a[2];
  kfl::Value theirs = f.builtin("array_create"_b, length);
  kfl::Value ours = f.builtin("array_create"_b, length);
  f.builtin("array_copy"_b, theirs, 0.0, f.get(other_, "array"_v), index, length);
  f.builtin("array_copy"_b, ours, 0.0, f["array"_v], index, length);
  return f.ret(f.builtin("array_equals"_b, theirs, ours));
}

// equals_array(array)
KFL_METHOD(ArrayList, ArrayList, equals_array, 29264153) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("array_equals"_b, f["array"_v], a[0]));
}

// copy_ds_list(list, destination = 0)
KFL_METHOD(ArrayList, ArrayList, copy_ds_list, 29745154) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 0.0);
  kfl::Value n = kfl::to_int(f.builtin("ds_list_size"_b, a[0]));
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    f.set_direct(self, "array"_v, kfl::to_int(a[1] + i), f.builtin("ds_list_find_value"_b, a[0], i));
  }
  return f.ret_self();
}

// copy_ds_list_range(list, source index, length, destination index)
// a C++ count: the copies made are the whole part of length
KFL_METHOD(ArrayList, ArrayList, copy_ds_list_range, 30226155) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref list = a[0];
  kfl::Ref source_index = a[1];
  kfl::Ref length = a[2];
  kfl::Ref destination_index = a[3];
  const int32_t count = kfl::to_int(length);
  for (int32_t i = 0; i < count; ++i) {
    f.set_direct(self, "array"_v, kfl::to_int(destination_index + i),
                 f.builtin("ds_list_find_value"_b, list, source_index + i));
  }
  return f.ret_self();
}

// copy_arraylist_range(other, source index, length, destination index)
KFL_METHOD(ArrayList, ArrayList, copy_arraylist_range, 30707156) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref other_ = a[0];
  kfl::Ref source_index = a[1];
  kfl::Ref length = a[2];
  kfl::Ref destination_index = a[3];
  f.builtin("array_copy"_b, f["array"_v], destination_index, f.get(other_, "array"_v), source_index, length);
  return f.ret_self();
}

// copy_arraylist_range_deep(other, source index, length, destination index)
KFL_METHOD(ArrayList, ArrayList, copy_arraylist_range_deep, 31188157) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref other_ = a[0];
  kfl::Ref source_index = a[1];
  kfl::Ref length = a[2];
  kfl::Ref destination_index = a[3];
  kfl::Value deep = f.call_on(self, "clone_deep"_v, f.get(other_, "array"_v));
  f.builtin("array_copy"_b, f["array"_v], destination_index, deep, source_index, length);
  return f.ret_self();
}

// copy_array_range(source, source index, length, destination index)
KFL_METHOD(ArrayList, ArrayList, copy_array_range, 31669158) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref source = a[0];
  kfl::Ref source_index = a[1];
  kfl::Ref length = a[2];
  kfl::Ref destination_index = a[3];
  f.builtin("array_copy"_b, f["array"_v], destination_index, source, source_index, length);
  return f.ret_self();
}

// copy_array_range_deep(source, source index, length, destination index)
KFL_METHOD(ArrayList, ArrayList, copy_array_range_deep, 32150159) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref source = a[0];
  kfl::Ref source_index = a[1];
  kfl::Ref length = a[2];
  kfl::Ref destination_index = a[3];
  kfl::Value deep = f.call_on(self, "clone_deep"_v, source);
  f.builtin("array_copy"_b, f["array"_v], destination_index, deep, source_index, length);
  return f.ret_self();
}

// to_array(): a new array, a shallow copy
KFL_METHOD(ArrayList, ArrayList, to_array, 32630160) {
  kfl::Frame f(code, self, other, result);
  kfl::Value length = f.builtin("array_length"_b, f["array"_v]);
  kfl::Value copy = f.builtin("array_create"_b, length);
  f.builtin("array_copy"_b, copy, 0.0, f["array"_v], 0.0, length);
  return f.ret(copy);
}

// to_array_range(index, length): `length` elements, padded with 0
KFL_METHOD(ArrayList, ArrayList, to_array_range, 33111161) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value copy = f.builtin("array_create"_b, a[1]);
  f.builtin("array_copy"_b, copy, 0.0, f["array"_v], a[0], a[1]);
  return f.ret(copy);
}

// to_ds_list(): a new ds_list, the caller's
KFL_METHOD(ArrayList, ArrayList, to_ds_list, 33592162) {
  kfl::Frame f(code, self, other, result);
  kfl::Value n = kfl::to_int(f.builtin("array_length"_b, f["array"_v]));
  kfl::Value list = f.builtin("ds_list_create"_b);
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    f.builtin("ds_list_add"_b, list, kfl::at(f["array"_v], kfl::to_int(i)));
  }
  return f.ret(list);
}

// to_ds_list_range(index, length): a new ds_list of the elements index .. index + length - 1
KFL_METHOD(ArrayList, ArrayList, to_ds_list_range, 34073163) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value list = f.builtin("ds_list_create"_b);
  for (kfl::Value i = a[0]; kfl::lt(i, a[0] + a[1]); ++i) {
    f.builtin("ds_list_add"_b, list, f.builtin("array_get"_b, f["array"_v], i));
  }
  return f.ret(list);
}

// ---------------------------------------------------------------- the constructor

// ArrayList(values...): a list of the arguments in order
KFL_CONSTRUCTOR(ArrayList, ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["array"_v] = f.builtin("array_create"_b, argc);
  for (int i = argc - 1; i >= 0; --i) {  // a C++ index: the argument list is read by position
    f.set_elem(self, "array"_v, i, a[i]);
  }
  return f.ret();
}
