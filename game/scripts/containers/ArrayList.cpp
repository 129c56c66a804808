// The script file "ArrayList": the game's growable list, a struct around one script array. Its
// methods are static members of the constructor's statics, bound on the first construction in
// the order below; the list keeps no count of its own, its size is array_length(array).
#include "game/support/kfl.h"
#include "script/ScriptException.h"  // try blocks catch it

KFL_DECLARE(kfl_Script_ArrayList);

// ---------------------------------------------------------------- element access, ends

// set(index, value)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_57392_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.set_direct(self, "array"_v, kfl::to_int(a[0]), a[1]);
  KFL_L return f.ret(f.self_value());
}

// dequeue(): the tail, the element the latest enqueue appended
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_89293_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.builtin("array_pop"_b, f.get(self, "array"_v)));
}

// enqueue(value)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_121294_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.builtin("array_push"_b, f.get(self, "array"_v), a[0]);
  KFL_L return f.ret(f.self_value());
}

// push(value): at the front
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_153195_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.builtin("array_insert"_b, f.get(self, "array"_v), 0.0, a[0]);
  KFL_L return f.ret(f.self_value());
}

// pop(): the front; any error on the way gives undefined
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_185096_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Try t;
  try {
    KFL_L kfl::Value first = f.builtin("array_first"_b, f.get(self, "array"_v));
    KFL_L f.builtin("array_delete"_b, f.get(self, "array"_v), 0.0, 1.0);
    KFL_L return f.ret(first);
  } catch (const ZQKFLException& ex) {
    KFL_L kfl::Value e = t.caught(ex);
  }
  return f.ret();
}

// foreach(callback, offset = 0, length): callback(element, index) over the range
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_233197_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  KFL_L if (kfl::is_undefined(a[1])) a[1] = 0.0;
  KFL_L if (kfl::is_undefined(a[2])) {
    KFL_L f.builtin("array_foreach"_b, f.get(self, "array"_v), a[0], a[1]);
  } else {
    KFL_L f.builtin("array_foreach"_b, f.get(self, "array"_v), a[0], a[1], a[2]);
  }
  KFL_L return f.ret(f.self_value());
}

// clear()
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_281298_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.builtin("array_resize"_b, f.get(self, "array"_v), 0.0);
  KFL_L return f.ret(f.self_value());
}

// unique(): keeps the first of each distinct element
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_329399_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value count = f.builtin("array_unique_ext"_b, f.get(self, "array"_v));
  KFL_L f.builtin("array_resize"_b, f.get(self, "array"_v), count);
  return f.ret();
}

// get(index)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_3774100_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L return f.ret(kfl::get_direct(f.get(self, "array"_v), kfl::to_int(a[0])));
}

// get_safely(index): undefined outside the list
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_4255101_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::ge(a[0], f.builtin("array_length"_b, f.get(self, "array"_v)))) return f.ret();
  KFL_L if (kfl::lt(a[0], 0.0)) return f.ret();
  KFL_L return f.ret(kfl::get_direct(f.get(self, "array"_v), kfl::to_int(a[0])));
}

// get_wrap(index): the index wrapped into 0 .. size - 1
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_4736102_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value n = f.builtin("array_length"_b, f.get(self, "array"_v));
  KFL_L kfl::Value m = a[0] % n;
  KFL_L if (kfl::lt(m, 0.0)) m += n;
  KFL_L return f.ret(kfl::get_direct(f.get(self, "array"_v), kfl::to_int(m)));
}

// get_wrapped_index(index): n added once below 0, mod n at or past the end
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_5217103_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value n = f.builtin("array_length"_b, f.get(self, "array"_v));
  KFL_L if (kfl::lt(a[0], 0.0)) return f.ret(a[0] + n);
  KFL_L if (kfl::ge(a[0], n)) return f.ret(a[0] % n);
  KFL_L return f.ret(kfl::Value(a[0]));
}

// get_clamped_index(index)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_5698104_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value last = f.builtin("array_length"_b, f.get(self, "array"_v)) - 1.0;
  KFL_L return f.ret(f.builtin("clamp"_b, a[0], 0.0, f.builtin("max"_b, 0.0, last)));
}

// get_tail()
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_6178105_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.builtin("array_last"_b, f.get(self, "array"_v)));
}

// get_unique(): a new array of the distinct elements
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_6659106_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.builtin("array_unique"_b, f.get(self, "array"_v)));
}

// get_sum()
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_7140107_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, f.get(self, "array"_v)));
  KFL_L kfl::Value sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    KFL_L sum += kfl::at(f.get(self, "array"_v), i);
  }
  KFL_L return f.ret(sum);
}

// get_average(): 0 when empty
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_7621108_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, f.get(self, "array"_v)));
  KFL_L kfl::Value sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    KFL_L sum += kfl::at(f.get(self, "array"_v), i);
  }
  KFL_L if (n > 0) return f.ret(sum / n);
  KFL_L return f.ret(0.0);
}

// get_random_sample(n): a shuffled clone cut to n
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_8102109_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value copy = f.call_on(f.call_on(self, "clone"_v), "shuffle"_v);
  KFL_L kfl::Value n = f.builtin("clamp"_b, a[0], 0.0, f.builtin("array_length"_b, f.get(self, "array"_v)));
  KFL_L return f.ret(f.call_on(copy, "resize"_v, n));
}

// get_random(): one draw, undefined when empty
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_8583110_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value n = f.builtin("array_length"_b, f.get(self, "array"_v));
  KFL_L if (kfl::le(n, 0.0)) return f.ret();
  KFL_L kfl::Value k = f.builtin("irandom"_b, n - 1.0);
  KFL_L return f.ret(kfl::get_direct(f.get(self, "array"_v), kfl::to_int(k)));
}

// ---------------------------------------------------------------- searching

// contains_array(source): the equal (element, source element) pairs number the source's length
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_9064111_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, f.get(self, "array"_v)));
  KFL_L const int32_t m = kfl::to_int(f.builtin("array_length"_b, a[0]));
  KFL_L int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < m; ++j) {
      KFL_L if (kfl::eq(kfl::at(f.get(self, "array"_v), i), kfl::at(a[0], j))) ++count;
    }
  }
  KFL_L return f.ret(count == m);
}

// contains_array_range(source, offset, length)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_9545112_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, f.get(self, "array"_v)));
  KFL_L kfl::Value count = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    for (kfl::Value j = a[1]; kfl::lt(j, a[1] + a[2]); ++j) {
      KFL_L if (kfl::eq(kfl::at(f.get(self, "array"_v), i), kfl::at(a[0], kfl::to_int(j)))) ++count;
    }
  }
  KFL_L return f.ret(kfl::eq(count, a[2]));
}

// contains(value)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_10026113_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L return f.ret(kfl::gt(f.call_on(self, "find_index_of"_v, a[0]), -1.0));
}

// find_where(predicate): the first element it holds for
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_10507114_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, f.get(self, "array"_v)));
  for (int32_t i = 0; i < n; ++i) {
    KFL_L kfl::Value item = kfl::at(f.get(self, "array"_v), i);
    KFL_L if (kfl::truthy(f.call(a[0], item))) return f.ret(item);
  }
  return f.ret();
}

// find_where_last(predicate)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_10988115_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, f.get(self, "array"_v)));
  for (int32_t i = n - 1; i >= 0; --i) {
    KFL_L kfl::Value item = kfl::at(f.get(self, "array"_v), i);
    KFL_L if (kfl::truthy(f.call(a[0], item))) return f.ret(item);
  }
  return f.ret();
}

// find_where_all(predicate): a new list of the elements it holds for
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_11469116_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value found = f.make(kfl_Script_ArrayList_code);
  KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, f.get(self, "array"_v)));
  for (int32_t i = 0; i < n; ++i) {
    KFL_L kfl::Value item = kfl::get_direct(f.get(self, "array"_v), i);
    KFL_L if (kfl::truthy(f.call(a[0], item))) f.call_on(found, "add"_v, item);
  }
  KFL_L return f.ret(found);
}

// find_where_index(predicate): predicate(element, index) from the front
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_11950117_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L return f.ret(f.builtin("array_find_index"_b, f.get(self, "array"_v), a[0]));
}

// find_where_last_index(predicate): the same from the tail
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_12431118_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value n = f.builtin("array_length"_b, f.get(self, "array"_v));
  KFL_L return f.ret(f.builtin("array_find_index"_b, f.get(self, "array"_v), a[0], -1.0, -n));
}

// find_last_index_of(value)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_12912119_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, f.get(self, "array"_v)));
  for (int32_t i = n - 1; i >= 0; --i) {
    KFL_L if (kfl::eq(kfl::at(f.get(self, "array"_v), i), a[0])) return f.ret(i);
  }
  KFL_L return f.ret(-1.0);
}

// find_index_of(value)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_13393120_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, f.get(self, "array"_v)));
  for (int32_t i = 0; i < n; ++i) {
    KFL_L if (kfl::eq(kfl::at(f.get(self, "array"_v), i), a[0])) return f.ret(i);
  }
  KFL_L return f.ret(-1.0);
}

// ---------------------------------------------------------------- removing, inserting

// remove(value): the first equal element
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_13874121_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value index = f.call_on(self, "find_index_of"_v, a[0]);
  KFL_L if (kfl::gt(index, -1.0)) f.builtin("array_delete"_b, f.get(self, "array"_v), index, 1.0);
  return f.ret();
}

// remove_safely(value): true when an element went; any error on the way gives false
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_14355122_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Try t;
  try {
    KFL_L kfl::Value index = f.call_on(self, "find_index_of"_v, a[0]);
    KFL_L if (kfl::gt(index, -1.0)) {
      KFL_L f.builtin("array_delete"_b, f.get(self, "array"_v), index, 1.0);
      KFL_L return f.ret(true);
    }
  } catch (const ZQKFLException& ex) {
    KFL_L kfl::Value e = t.caught(ex);
  }
  KFL_L return f.ret(false);
}

// remove_last(value)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_14836123_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value index = f.call_on(self, "find_last_index_of"_v, a[0]);
  KFL_L if (kfl::gt(index, -1.0)) f.builtin("array_delete"_b, f.get(self, "array"_v), index, 1.0);
  KFL_L return f.ret(f.self_value());
}

// insert(index, values...): one by one from index on
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_15316124_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  for (int k = 1; k < argc; ++k) {
    KFL_L f.builtin("array_insert"_b, f.get(self, "array"_v), a[0] + k - 1.0, a[k]);
  }
  KFL_L return f.ret(f.self_value());
}

// insert_arraylist(other, index): re-reads the other list's array at every step
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_15797125_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, f.get(a[0], "array"_v)));
  for (int32_t i = 0; i < n; ++i) {
    KFL_L f.builtin("array_insert"_b, f.get(self, "array"_v), a[1] + i, kfl::at(f.get(a[0], "array"_v), i));
  }
  KFL_L return f.ret(f.self_value());
}

// insert_arraylist_range(other, offset, length, index)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_16278126_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  for (kfl::Value i = a[1]; kfl::lt(i, a[1] + a[2]); ++i) {
    KFL_L f.builtin("array_insert"_b, f.get(self, "array"_v), a[3] + i - a[1],
                    kfl::at(f.get(a[0], "array"_v), kfl::to_int(i)));
  }
  KFL_L return f.ret(f.self_value());
}

// insert_array(source, offset, index): array_length(source) elements, whatever the offset
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_16759127_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, a[0]));
  for (int32_t i = 0; i < n; ++i) {
    KFL_L f.builtin("array_insert"_b, f.get(self, "array"_v), a[2] + i, kfl::at(a[0], kfl::to_int(a[1] + i)));
  }
  KFL_L return f.ret(f.self_value());
}

// insert_array_range(source, offset, index, count)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_17240128_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const int32_t count = kfl::to_int(a[3]);
  for (int32_t i = 0; i < count; ++i) {
    KFL_L f.builtin("array_insert"_b, f.get(self, "array"_v), a[2] + i, kfl::at(a[0], kfl::to_int(a[1] + i)));
  }
  KFL_L return f.ret(f.self_value());
}

// remove_value(value): every equal element, from the tail so the indices still to visit hold
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_17721129_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, f.get(self, "array"_v)));
  for (int32_t i = n - 1; i >= 0; --i) {
    KFL_L if (kfl::eq(kfl::get_direct(f.get(self, "array"_v), i), a[0]))
      f.builtin("array_delete"_b, f.get(self, "array"_v), i, 1.0);
  }
  KFL_L return f.ret(f.self_value());
}

// remove_at(index, count = 1)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_18202130_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  KFL_L if (kfl::is_undefined(a[1])) a[1] = 1.0;
  KFL_L f.builtin("array_delete"_b, f.get(self, "array"_v), a[0], a[1]);
  KFL_L return f.ret(f.self_value());
}

// remove_where(predicate): the first element it holds for
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_18683131_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, f.get(self, "array"_v)));
  for (int32_t i = 0; i < n; ++i) {
    KFL_L kfl::Value item = kfl::at(f.get(self, "array"_v), i);
    KFL_L if (kfl::truthy(f.call(a[0], item))) {
      KFL_L f.builtin("array_delete"_b, f.get(self, "array"_v), i, 1.0);
      KFL_L return f.ret(f.self_value());
    }
  }
  KFL_L return f.ret(f.self_value());
}

// remove_where_last(predicate): predicate(element, index) from the tail
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_19164132_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value n = f.builtin("array_length"_b, f.get(self, "array"_v));
  KFL_L kfl::Value index = f.builtin("array_find_index"_b, f.get(self, "array"_v), a[0], -1.0, -n);
  KFL_L if (kfl::gt(index, -1.0)) f.builtin("array_delete"_b, f.get(self, "array"_v), index, 1.0);
  KFL_L return f.ret(f.self_value());
}

// remove_where_all(predicate)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_19645133_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, f.get(self, "array"_v)));
  for (int32_t i = n - 1; i >= 0; --i) {
    KFL_L kfl::Value item = kfl::at(f.get(self, "array"_v), i);
    KFL_L if (kfl::truthy(f.call(a[0], item))) f.builtin("array_delete"_b, f.get(self, "array"_v), i, 1.0);
  }
  KFL_L return f.ret(f.self_value());
}

// ---------------------------------------------------------------- adding

// add(values...)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_20126134_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  for (int i = 0; i < argc; ++i) {
    KFL_L f.builtin("array_push"_b, f.get(self, "array"_v), a[i]);
  }
  KFL_L return f.ret(f.self_value());
}

// add_unique(values...): the number appended; tested against the list as it grows
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_20607135_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value added = 0.0;
  for (int i = 0; i < argc; ++i) {
    KFL_L if (!kfl::truthy(f.call_on(self, "contains"_v, a[i]))) {
      KFL_L f.builtin("array_push"_b, f.get(self, "array"_v), a[i]);
      KFL_L ++added;
    }
  }
  KFL_L return f.ret(added);
}

// add_array_unique(source)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_21088136_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, a[0]));
  for (int32_t i = 0; i < n; ++i) {
    KFL_L f.call_on(self, "add_unique"_v, kfl::at(a[0], i));
  }
  KFL_L return f.ret(f.self_value());
}

// add_arraylist(other): a new array, the concatenation
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_21569137_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.set(self, "array"_v, f.builtin("array_concat"_b, f.get(self, "array"_v), f.get(a[0], "array"_v)));
  KFL_L return f.ret(f.self_value());
}

// add_array(source): a new array, the concatenation
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_22050138_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.set(self, "array"_v, f.builtin("array_concat"_b, f.get(self, "array"_v), a[0]));
  KFL_L return f.ret(f.self_value());
}

// ---------------------------------------------------------------- size, order

// size()
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_22531139_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.builtin("array_length"_b, f.get(self, "array"_v)));
}

// resize(n): cuts the tail or appends zeros
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_23012140_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.builtin("array_resize"_b, f.get(self, "array"_v), a[0]);
  KFL_L return f.ret(f.self_value());
}

// limit_size(n): never grows
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_23492141_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::lt(a[0], f.builtin("array_length"_b, f.get(self, "array"_v))))
    f.builtin("array_resize"_b, f.get(self, "array"_v), a[0]);
  KFL_L return f.ret(f.self_value());
}

// is_empty()
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_23973142_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(kfl::eq(f.builtin("array_length"_b, f.get(self, "array"_v)), 0.0));
}

// reverse()
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_24454143_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.builtin("array_reverse_ext"_b, f.get(self, "array"_v));
  KFL_L return f.ret(f.self_value());
}

// shuffle(): Fisher-Yates from the tail, through the list's own swap
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_24935144_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, f.get(self, "array"_v)));
  for (int32_t i = n - 1; i > 0; --i) {
    KFL_L kfl::Value j = f.builtin("irandom"_b, kfl::int64(i));
    KFL_L f.call_on(self, "swap"_v, i, j);
  }
  KFL_L return f.ret(f.self_value());
}

// sort(order = true): a bool, or a comparator(a, b)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_25416145_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  KFL_L if (kfl::is_undefined(a[0])) a[0] = true;
  KFL_L f.builtin("array_sort"_b, f.get(self, "array"_v), a[0]);
  KFL_L return f.ret(f.self_value());
}

// swap(a, b)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_25897146_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value temp = kfl::get_direct(f.get(self, "array"_v), kfl::to_int(a[0]));
  KFL_L f.set_direct(self, "array"_v, kfl::to_int(a[0]), kfl::get_direct(f.get(self, "array"_v), kfl::to_int(a[1])));
  KFL_L f.set_direct(self, "array"_v, kfl::to_int(a[1]), temp);
  KFL_L return f.ret(f.self_value());
}

// ---------------------------------------------------------------- copying, comparison, conversion

// clone(): a new list, a shallow copy
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_26378147_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value length = f.builtin("array_length"_b, f.get(self, "array"_v));
  KFL_L kfl::Value copy = f.make(kfl_Script_ArrayList_code);
  KFL_L f.builtin("array_copy"_b, f.get(copy, "array"_v), 0.0, f.get(self, "array"_v), 0.0, length);
  KFL_L return f.ret(copy);
}

// clone_range(index, length)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_26859148_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value copy = f.make(kfl_Script_ArrayList_code);
  KFL_L f.builtin("array_copy"_b, f.get(copy, "array"_v), 0.0, f.get(self, "array"_v), a[0], a[1]);
  KFL_L return f.ret(copy);
}

// clone_deep_range(index, length): the range of a deep copy of the whole array
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_27340149_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value deep = f.call_on(self, "clone_deep"_v, f.get(self, "array"_v));
  KFL_L kfl::Value copy = f.make(kfl_Script_ArrayList_code);
  KFL_L f.builtin("array_copy"_b, f.get(copy, "array"_v), 0.0, deep, a[0], a[1]);
  KFL_L return f.ret(copy);
}

// The empty struct literal {} of clone_deep.
KFL_LITERAL(kfl_Script____struct___3_anon_ArrayList_kfl_GlobalScript_ArrayList_27821150_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// clone_deep(value = self): arrays and structs copied to any depth, constructors' structs by
// their constructor; undefined met inside the data stays undefined. Data that contains
// itself ends in an error at depth 512.
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_27821150_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  kfl::Depth depth(code, 512, "ArrayList.clone_deep");
  KFL_L if (depth.exceeded()) return f.ret();
  KFL_L if (kfl::is_undefined(a[0])) a[0] = f.self_value();
  KFL_L if (kfl::truthy(f.builtin("is_array"_b, a[0]))) {
    KFL_L kfl::Value copy = f.builtin("array_create"_b, f.builtin("array_length"_b, a[0]));
    KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, copy));
    for (int32_t i = 0; i < n; ++i) {
      KFL_L kfl::Value item = kfl::at(a[0], i);
      KFL_L if (!kfl::is_undefined(item)) item = f.call_on(self, "clone_deep"_v, item);
      KFL_L kfl::set_at(copy, i, item);
    }
    KFL_L return f.ret(copy);
  }
  KFL_L if (kfl::truthy(f.builtin("is_struct"_b, a[0]))) {
    KFL_L kfl::Value kind = f.builtin("instanceof"_b, a[0]);
    KFL_L kfl::Value copy;
    KFL_L if (kfl::eq(kind, "struct"_s) || kfl::eq(kind, "weakref"_s)) {
      KFL_L copy = f.literal(kfl_Script____struct___3_anon_ArrayList_kfl_GlobalScript_ArrayList_27821150_ArrayList_kfl_GlobalScript_ArrayList_code,
                             "___struct___3"_v);
      // A weak reference copies as an empty struct: its one name, "ref", is the reference
      // itself, which a deep copy would make strong.
      KFL_L if (kfl::eq(kind, "weakref"_s)) return f.ret(copy);
    } else {
      KFL_L copy = f.make(f.builtin("method"_b, kfl::undefined(), f.builtin("asset_get_index"_b, kind)));
    }
    KFL_L kfl::Value names = f.builtin("struct_get_names"_b, a[0]);
    KFL_L const int32_t n = kfl::to_int(f.builtin("struct_names_count"_b, a[0]));
    for (int32_t i = 0; i < n; ++i) {
      KFL_L kfl::Value name = kfl::at(names, i);
      KFL_L kfl::Value item = f.builtin("struct_get"_b, a[0], name);
      KFL_L if (!kfl::is_undefined(item)) item = f.call_on(self, "clone_deep"_v, item);
      KFL_L f.builtin("variable_struct_set"_b, copy, name, item);
    }
    KFL_L return f.ret(copy);
  }
  KFL_L return f.ret(kfl::Value(a[0]));
}

// equals_arraylist(other)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_28302151_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L return f.ret(f.builtin("array_equals"_b, f.get(self, "array"_v), f.get(a[0], "array"_v)));
}

// equals_arraylist_from_range(other, index, length): positions a list lacks compare as 0
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_28783152_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value theirs = f.builtin("array_create"_b, a[2]);
  KFL_L kfl::Value ours = f.builtin("array_create"_b, a[2]);
  KFL_L f.builtin("array_copy"_b, theirs, 0.0, f.get(a[0], "array"_v), a[1], a[2]);
  KFL_L f.builtin("array_copy"_b, ours, 0.0, f.get(self, "array"_v), a[1], a[2]);
  KFL_L return f.ret(f.builtin("array_equals"_b, theirs, ours));
}

// equals_array(array)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_29264153_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L return f.ret(f.builtin("array_equals"_b, f.get(self, "array"_v), a[0]));
}

// copy_ds_list(list, destination = 0)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_29745154_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  KFL_L if (kfl::is_undefined(a[1])) a[1] = 0.0;
  KFL_L const int32_t n = kfl::to_int(f.builtin("ds_list_size"_b, a[0]));
  for (int32_t i = 0; i < n; ++i) {
    KFL_L f.set_direct(self, "array"_v, kfl::to_int(a[1] + i), f.builtin("ds_list_find_value"_b, a[0], i));
  }
  KFL_L return f.ret(f.self_value());
}

// copy_ds_list_range(list, source index, length, destination index)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_30226155_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const int32_t count = kfl::to_int(a[2]);
  for (int32_t i = 0; i < count; ++i) {
    KFL_L f.set_direct(self, "array"_v, kfl::to_int(a[3] + i), f.builtin("ds_list_find_value"_b, a[0], a[1] + i));
  }
  KFL_L return f.ret(f.self_value());
}

// copy_arraylist_range(other, source index, length, destination index)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_30707156_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.builtin("array_copy"_b, f.get(self, "array"_v), a[3], f.get(a[0], "array"_v), a[1], a[2]);
  KFL_L return f.ret(f.self_value());
}

// copy_arraylist_range_deep(other, source index, length, destination index)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_31188157_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value deep = f.call_on(self, "clone_deep"_v, f.get(a[0], "array"_v));
  KFL_L f.builtin("array_copy"_b, f.get(self, "array"_v), a[3], deep, a[1], a[2]);
  KFL_L return f.ret(f.self_value());
}

// copy_array_range(source, source index, length, destination index)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_31669158_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.builtin("array_copy"_b, f.get(self, "array"_v), a[3], a[0], a[1], a[2]);
  KFL_L return f.ret(f.self_value());
}

// copy_array_range_deep(source, source index, length, destination index)
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_32150159_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value deep = f.call_on(self, "clone_deep"_v, a[0]);
  KFL_L f.builtin("array_copy"_b, f.get(self, "array"_v), a[3], deep, a[1], a[2]);
  KFL_L return f.ret(f.self_value());
}

// to_array(): a new array, a shallow copy
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_32630160_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value length = f.builtin("array_length"_b, f.get(self, "array"_v));
  KFL_L kfl::Value copy = f.builtin("array_create"_b, length);
  KFL_L f.builtin("array_copy"_b, copy, 0.0, f.get(self, "array"_v), 0.0, length);
  KFL_L return f.ret(copy);
}

// to_array_range(index, length): `length` elements, padded with 0
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_33111161_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value copy = f.builtin("array_create"_b, a[1]);
  KFL_L f.builtin("array_copy"_b, copy, 0.0, f.get(self, "array"_v), a[0], a[1]);
  KFL_L return f.ret(copy);
}

// to_ds_list(): a new ds_list, the caller's
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_33592162_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  KFL_L const int32_t n = kfl::to_int(f.builtin("array_length"_b, f.get(self, "array"_v)));
  KFL_L kfl::Value list = f.builtin("ds_list_create"_b);
  for (int32_t i = 0; i < n; ++i) {
    KFL_L f.builtin("ds_list_add"_b, list, kfl::at(f.get(self, "array"_v), i));
  }
  KFL_L return f.ret(list);
}

// to_ds_list_range(index, length): a new ds_list of the elements index .. index + length - 1
KFL_FN(kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_34073163_ArrayList_kfl_GlobalScript_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value list = f.builtin("ds_list_create"_b);
  for (kfl::Value i = a[0]; kfl::lt(i, a[0] + a[1]); ++i) {
    KFL_L f.builtin("ds_list_add"_b, list, f.builtin("array_get"_b, f.get(self, "array"_v), i));
  }
  KFL_L return f.ret(list);
}

// ---------------------------------------------------------------- the constructor and the file

// ArrayList(values...): a list of the arguments in order
KFL_CTOR(kfl_Script_ArrayList) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  static const kfl::Method methods[] = {
      {"set"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_57392_ArrayList_kfl_GlobalScript_ArrayList},
      {"dequeue"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_89293_ArrayList_kfl_GlobalScript_ArrayList},
      {"enqueue"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_121294_ArrayList_kfl_GlobalScript_ArrayList},
      {"push"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_153195_ArrayList_kfl_GlobalScript_ArrayList},
      {"pop"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_185096_ArrayList_kfl_GlobalScript_ArrayList},
      {"foreach"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_233197_ArrayList_kfl_GlobalScript_ArrayList},
      {"clear"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_281298_ArrayList_kfl_GlobalScript_ArrayList},
      {"unique"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_329399_ArrayList_kfl_GlobalScript_ArrayList},
      {"get"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_3774100_ArrayList_kfl_GlobalScript_ArrayList},
      {"get_safely"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_4255101_ArrayList_kfl_GlobalScript_ArrayList},
      {"get_wrap"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_4736102_ArrayList_kfl_GlobalScript_ArrayList},
      {"get_wrapped_index"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_5217103_ArrayList_kfl_GlobalScript_ArrayList},
      {"get_clamped_index"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_5698104_ArrayList_kfl_GlobalScript_ArrayList},
      {"get_tail"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_6178105_ArrayList_kfl_GlobalScript_ArrayList},
      {"get_unique"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_6659106_ArrayList_kfl_GlobalScript_ArrayList},
      {"get_sum"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_7140107_ArrayList_kfl_GlobalScript_ArrayList},
      {"get_average"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_7621108_ArrayList_kfl_GlobalScript_ArrayList},
      {"get_random_sample"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_8102109_ArrayList_kfl_GlobalScript_ArrayList},
      {"get_random"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_8583110_ArrayList_kfl_GlobalScript_ArrayList},
      {"contains_array"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_9064111_ArrayList_kfl_GlobalScript_ArrayList},
      {"contains_array_range"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_9545112_ArrayList_kfl_GlobalScript_ArrayList},
      {"contains"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_10026113_ArrayList_kfl_GlobalScript_ArrayList},
      {"find_where"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_10507114_ArrayList_kfl_GlobalScript_ArrayList},
      {"find_where_last"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_10988115_ArrayList_kfl_GlobalScript_ArrayList},
      {"find_where_all"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_11469116_ArrayList_kfl_GlobalScript_ArrayList},
      {"find_where_index"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_11950117_ArrayList_kfl_GlobalScript_ArrayList},
      {"find_where_last_index"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_12431118_ArrayList_kfl_GlobalScript_ArrayList},
      {"find_last_index_of"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_12912119_ArrayList_kfl_GlobalScript_ArrayList},
      {"find_index_of"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_13393120_ArrayList_kfl_GlobalScript_ArrayList},
      {"remove"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_13874121_ArrayList_kfl_GlobalScript_ArrayList},
      {"remove_safely"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_14355122_ArrayList_kfl_GlobalScript_ArrayList},
      {"remove_last"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_14836123_ArrayList_kfl_GlobalScript_ArrayList},
      {"insert"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_15316124_ArrayList_kfl_GlobalScript_ArrayList},
      {"insert_arraylist"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_15797125_ArrayList_kfl_GlobalScript_ArrayList},
      {"insert_arraylist_range"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_16278126_ArrayList_kfl_GlobalScript_ArrayList},
      {"insert_array"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_16759127_ArrayList_kfl_GlobalScript_ArrayList},
      {"insert_array_range"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_17240128_ArrayList_kfl_GlobalScript_ArrayList},
      {"remove_value"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_17721129_ArrayList_kfl_GlobalScript_ArrayList},
      {"remove_at"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_18202130_ArrayList_kfl_GlobalScript_ArrayList},
      {"remove_where"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_18683131_ArrayList_kfl_GlobalScript_ArrayList},
      {"remove_where_last"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_19164132_ArrayList_kfl_GlobalScript_ArrayList},
      {"remove_where_all"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_19645133_ArrayList_kfl_GlobalScript_ArrayList},
      {"add"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_20126134_ArrayList_kfl_GlobalScript_ArrayList},
      {"add_unique"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_20607135_ArrayList_kfl_GlobalScript_ArrayList},
      {"add_array_unique"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_21088136_ArrayList_kfl_GlobalScript_ArrayList},
      {"add_arraylist"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_21569137_ArrayList_kfl_GlobalScript_ArrayList},
      {"add_array"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_22050138_ArrayList_kfl_GlobalScript_ArrayList},
      {"size"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_22531139_ArrayList_kfl_GlobalScript_ArrayList},
      {"resize"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_23012140_ArrayList_kfl_GlobalScript_ArrayList},
      {"limit_size"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_23492141_ArrayList_kfl_GlobalScript_ArrayList},
      {"is_empty"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_23973142_ArrayList_kfl_GlobalScript_ArrayList},
      {"reverse"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_24454143_ArrayList_kfl_GlobalScript_ArrayList},
      {"shuffle"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_24935144_ArrayList_kfl_GlobalScript_ArrayList},
      {"sort"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_25416145_ArrayList_kfl_GlobalScript_ArrayList},
      {"swap"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_25897146_ArrayList_kfl_GlobalScript_ArrayList},
      {"clone"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_26378147_ArrayList_kfl_GlobalScript_ArrayList},
      {"clone_range"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_26859148_ArrayList_kfl_GlobalScript_ArrayList},
      {"clone_deep_range"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_27340149_ArrayList_kfl_GlobalScript_ArrayList},
      {"clone_deep"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_27821150_ArrayList_kfl_GlobalScript_ArrayList},
      {"equals_arraylist"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_28302151_ArrayList_kfl_GlobalScript_ArrayList},
      {"equals_arraylist_from_range"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_28783152_ArrayList_kfl_GlobalScript_ArrayList},
      {"equals_array"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_29264153_ArrayList_kfl_GlobalScript_ArrayList},
      {"copy_ds_list"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_29745154_ArrayList_kfl_GlobalScript_ArrayList},
      {"copy_ds_list_range"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_30226155_ArrayList_kfl_GlobalScript_ArrayList},
      {"copy_arraylist_range"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_30707156_ArrayList_kfl_GlobalScript_ArrayList},
      {"copy_arraylist_range_deep"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_31188157_ArrayList_kfl_GlobalScript_ArrayList},
      {"copy_array_range"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_31669158_ArrayList_kfl_GlobalScript_ArrayList},
      {"copy_array_range_deep"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_32150159_ArrayList_kfl_GlobalScript_ArrayList},
      {"to_array"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_32630160_ArrayList_kfl_GlobalScript_ArrayList},
      {"to_array_range"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_33111161_ArrayList_kfl_GlobalScript_ArrayList},
      {"to_ds_list"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_33592162_ArrayList_kfl_GlobalScript_ArrayList},
      {"to_ds_list_range"_v, kfl_Script_anon_ArrayList_kfl_GlobalScript_ArrayList_34073163_ArrayList_kfl_GlobalScript_ArrayList},
  };
  f.set_prototype_to_statics();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "array"_v, f.builtin("array_create"_b, argc));
  for (int i = argc - 1; i >= 0; --i) {
    KFL_L f.set_elem(self, "array"_v, i, a[i]);
  }
  return f.ret();
}

KFL_BODY(kfl_GlobalScript_ArrayList) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("ArrayList"_v, kfl_Script_ArrayList, kfl::BodyFrame::Unbound);
  return f.ret();
}
