// The game's list: construction and access, the ends, adding and inserting, searching,
// removing, order and samples, copying and conversion, driven as the game's scripts call it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "game/scripts/containers/ContainerTestSupport.h"

namespace ArrayList_test {

using containers_testing::Containers;
using containers_testing::S;
using kfl::Value;
using containers_testing::PredicateCalls;
using containers_testing::Recorded;

// Predicates, comparators and callbacks, as the game's scripts pass them.
// t_gt3(x): x > 3
KFL_FN(kfl_Script_t_gt3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The counter lets a test prove that a search or removal never calls its predicate on an empty
  // list. It is shared by all predicates here, so a test sets it to 0 just before the calls it
  // measures.
  ++PredicateCalls();
  return f.ret(kfl::gt(a[0], 3.0));
}

// t_even(x): x % 2 == 0
KFL_FN(kfl_Script_t_even) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  ++PredicateCalls();
  return f.ret(kfl::eq(a[0] % 2.0, 0.0));
}

// t_b_minus_a(a, b): b - a
KFL_FN(kfl_Script_t_b_minus_a) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The result is positive when b is larger, which puts the larger value first: [1,3,2] sorts to
  // [3,2,1].
  return f.ret(a[1] - a[0]);
}

// t_half(a, b): 0.5
KFL_FN(kfl_Script_t_half) {
  kfl::Frame f(code, self, other, result);
  // The answer is the same for (a, b) and (b, a), so it gives a sort no usable order, and it is a
  // fraction, which shows how the sort converts the result.
  return f.ret(0.5);
}

// t_throws(a, b): throw "no order"
KFL_FN(kfl_Script_t_throws) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value(kfl::Value(S("no order")));
}

// t_resizes(a, b): global.t_resized.resize(10); return a - b
KFL_FN(kfl_Script_t_resizes) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The list being sorted is reached through a global because a comparator receives just the two
  // elements. The test must set t_resized before it sorts. From 50 elements, the first call
  // already cuts the list to 10 while the sort is running.
  f.call_on(f.global("t_resized"_v), "resize"_v, 10.0);
  return f.ret(a[0] - a[1]);
}

// The function of the literal { x: ... } in t_point.
KFL_LITERAL(kfl_Script____struct___1_t_point) {
  kfl::Frame f(code, self, other, result);
  // The argument is stored under the field name, so the value given to t_point ends up as x of the
  // new struct.
  f.fields(argc, argv, "x"_v);
  return f.ret();
}

// t_point(x): return { x: x }
KFL_FN(kfl_Script_t_point) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.literal(kfl_Script____struct___1_t_point_code, "___struct___1"_v, a[0]));
}

// t_record(element, index): the pair, into the test's record
KFL_FN(kfl_Script_t_record) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Element and index are joined without a gap and closed by a space, so visiting a at 0 and b at
  // 1 records "a0 b1 ". The expected strings therefore end in a space.
  Recorded() += std::string(kfl::text(a[0])) + std::to_string(kfl::to_int(a[1])) + " ";
  return f.ret();
}

// Fixture for the tests below. Lists are created and called through the script-level helpers of
// Containers, so arguments, results and errors take the same form as in a script.
class ArrayList : public Containers {
 protected:
  // A new list of the values, and a new script array of them.
  Value List(std::initializer_list<Value> values = {}) { return New("ArrayList", values); }
  // Reads the list's array variable directly instead of calling to_array or get, so a check of the
  // contents does not depend on the methods under test.
  std::string Items(const Value& list) { return Show(Member(list, "array")); }
};

TEST_F(ArrayList, ConstructionAndElementAccess) {
  EXPECT_EQ(Items(List()), "[]");
  EXPECT_TRUE(kfl::truthy(Call(List(), "is_empty")));
  EXPECT_EQ(Items(List({1.0, S("a"), Value()})), "[1,a,undefined]");
  Value ab = List({S("a"), S("b")});
  // Writing at index 5 of a two-element list grows it to six. The gap at 2, 3 and 4 is filled with
  // 0, not undefined, and the size checked below counts those zeros.
  Value same = Call(ab, "set", {5.0, S("x")});
  EXPECT_EQ(same.raw()->m_pObj, ab.raw()->m_pObj) << "set answers the list";
  EXPECT_EQ(Items(ab), "[a,b,0,0,0,x]");
  EXPECT_EQ(Show(Call(ab, "size")), "6");
  // The 72 methods live in the constructor's statics, the lists' prototype, and nowhere else.
  ZQObjectBase* statics = ab.raw()->m_pObj->m_pPrototype;
  EXPECT_EQ(Show(Builtin("struct_names_count", {ab})), "1") << "the list's own variable is array alone";
  // A renamed or dropped method shows up here by name. The size check that follows counts this
  // table, not the prototype, so a new method has to be added here and the 72 raised with it.
  const char* methods[] = {"set", "dequeue", "enqueue", "push", "pop", "foreach", "clear", "unique", "get",
                           "get_safely", "get_wrap", "get_wrapped_index", "get_clamped_index", "get_tail",
                           "get_unique", "get_sum", "get_average", "get_random_sample", "get_random",
                           "contains_array", "contains_array_range", "contains", "find_where", "find_where_last",
                           "find_where_all", "find_where_index", "find_where_last_index", "find_last_index_of",
                           "find_index_of", "remove", "remove_safely", "remove_last", "insert", "insert_arraylist",
                           "insert_arraylist_range", "insert_array", "insert_array_range", "remove_value",
                           "remove_at", "remove_where", "remove_where_last", "remove_where_all", "add", "add_unique",
                           "add_array_unique", "add_arraylist", "add_array", "size", "resize", "limit_size",
                           "is_empty", "reverse", "shuffle", "sort", "swap", "clone", "clone_range",
                           "clone_deep_range", "clone_deep", "equals_arraylist", "equals_arraylist_from_range",
                           "equals_array", "copy_ds_list", "copy_ds_list_range", "copy_arraylist_range",
                           "copy_arraylist_range_deep", "copy_array_range", "copy_array_range_deep", "to_array",
                           "to_array_range", "to_ds_list", "to_ds_list_range"};
  ASSERT_EQ(std::size(methods), 72u);
  for (const char* m : methods) EXPECT_NE(statics->FindSlotByName(m), nullptr) << m;

  // One call on a fresh list: the starting elements, the method, its arguments, and the answer as
  // Show prints it.
  struct Case {
    std::vector<Value> list;
    const char* method;
    std::vector<Value> args;
    const char* want;
  };
  // get_wrapped_index treats the two sides differently. From the length up it takes the remainder,
  // so 7 in a list of 3 gives 1. Below 0 it adds the length once, so -1 gives 2 but -4 gives -1,
  // still out of range. An index already in range keeps its fraction, as 1.5 does, and
  // get_wrap(4.5) reads b through index 1.5.
  const Case cases[] = {
      {{S("a"), S("b")}, "get_safely", {2.0}, "undefined"},
      {{S("a"), S("b")}, "get_safely", {-1.0}, "undefined"},
      {{S("a"), S("b")}, "get_safely", {1.0}, "b"},
      {{S("a"), S("b"), S("c")}, "get_wrap", {2.0}, "c"},
      {{S("a"), S("b"), S("c")}, "get_wrap", {3.0}, "a"},
      {{S("a"), S("b"), S("c")}, "get_wrap", {7.0}, "b"},
      {{S("a"), S("b"), S("c")}, "get_wrap", {-1.0}, "c"},
      {{S("a"), S("b"), S("c")}, "get_wrap", {-3.0}, "a"},
      {{S("a"), S("b"), S("c")}, "get_wrap", {4.5}, "b"},
      {{1.0, 2.0, 3.0}, "get_wrapped_index", {-1.0}, "2"},
      {{1.0, 2.0, 3.0}, "get_wrapped_index", {-4.0}, "-1"},
      {{1.0, 2.0, 3.0}, "get_wrapped_index", {7.0}, "1"},
      {{1.0, 2.0, 3.0}, "get_wrapped_index", {2.0}, "2"},
      {{1.0, 2.0, 3.0}, "get_wrapped_index", {3.0}, "0"},
      {{1.0, 2.0, 3.0}, "get_wrapped_index", {1.5}, "1.5"},
      {{1.0, 2.0, 3.0}, "get_clamped_index", {-2.0}, "0"},
      {{1.0, 2.0, 3.0}, "get_clamped_index", {5.0}, "2"},
      {{}, "get_clamped_index", {5.0}, "0"},
      {{}, "get_sum", {}, "0"},
      {{1.0, 2.0}, "get_sum", {}, "3"},
      {{1.0, 2.0}, "get_average", {}, "1.5"},
      {{}, "get_average", {}, "0"},
      {{}, "get_random", {}, "undefined"},
      {{S("only")}, "get_random", {}, "only"},
      {{}, "get_tail", {}, "undefined"},
      {{S("a"), S("b")}, "get_tail", {}, "b"},
      {{1.0, 2.0, 1.0, 3.0, 2.0}, "get_unique", {}, "[1,2,3]"},
  };
  // Each case gets its own list, so a method that changes its list cannot affect the next row.
  for (const Case& c : cases) {
    Value list = New("ArrayList", c.list);
    EXPECT_EQ(Show(Call(list, c.method, c.args)), c.want) << c.method << " on " << Items(list);
  }
  Value five = List({1.0, 2.0, 1.0, 3.0, 2.0});
  Call(five, "get_unique");
  EXPECT_EQ(Items(five), "[1,2,1,3,2]") << "get_unique leaves the list alone";
}

TEST_F(ArrayList, ErrorsAreTheBuiltInsAndOperatorsOwn) {
  // Indexes are not checked by the list itself: the message comes from the array built-in
  // underneath. Changing how a method reads or writes the array can therefore change the text
  // expected here.
  EXPECT_EQ(Error(List({S("a"), S("b")}), "get", {5.0}), "array_get :: Index [5] out of range [2]");
  EXPECT_EQ(Error(List({S("a"), S("b")}), "get", {-1.0}), "array_get :: Index [-1] out of range [2]");
  EXPECT_EQ(Error(List({S("a")}), "set", {-1.0, 1.0}), "array_set :: variable Index [-1] out of range [1]");
  // The divisor is the list's length, so an empty list fails for index 0. A negative index takes
  // the other branch and adds the length, giving -1 + 0 = -1 without an error, as the check below
  // on -1 shows.
  EXPECT_EQ(Error(List(), "get_wrap", {0.0}), "unable to mod by 0");
  EXPECT_EQ(Error(List(), "get_wrapped_index", {0.0}), "unable to mod by 0");
  EXPECT_EQ(Show(Call(List(), "get_wrapped_index", {-1.0})), "-1") << "no mod below 0";
  // The error names array_get and not array_set, so swap reads the bad index before it writes
  // there.
  EXPECT_EQ(Error(List({S("a"), S("b")}), "swap", {0.0, 2.0}), "array_get :: Index [2] out of range [2]");
  // The two methods are compared with each other, not with a fixed text: adding a number and a
  // string must fail in the same way in both.
  EXPECT_EQ(Error(List({1.0, S("a")}), "get_sum"), Error(List({1.0, S("a")}), "get_average"));
}

// push and pop work at index 0, enqueue and dequeue at the end. Traced: enqueue 1 and 2 gives
// [1,2], dequeue takes 2, enqueue 3 gives [1,3], pop takes 1, push 4 and 5 gives [5,4,3], and pop
// takes 5, leaving [4,3]. First in, first out needs enqueue with pop; enqueue with dequeue behaves
// as a stack.
TEST_F(ArrayList, EndsAndAdding) {
  Value list = List();
  EXPECT_EQ(Show(Call(list, "dequeue")), "undefined");
  EXPECT_EQ(Show(Call(list, "pop")), "undefined");
  EXPECT_EQ(Items(list), "[]");
  Call(Call(list, "enqueue", {1.0}), "enqueue", {2.0});
  EXPECT_EQ(Show(Call(list, "dequeue")), "2") << "dequeue takes the latest enqueue";
  Call(list, "enqueue", {3.0});
  EXPECT_EQ(Show(Call(list, "pop")), "1") << "enqueue then pop is first in, first out";
  Call(Call(list, "push", {4.0}), "push", {5.0});
  EXPECT_EQ(Show(Call(list, "pop")), "5");
  EXPECT_EQ(Items(list), "[4,3]");

  Value zero = List({0.0});
  EXPECT_EQ(Call(zero, "add", {1.0, 2.0, 3.0}).raw()->m_pObj, zero.raw()->m_pObj);
  EXPECT_EQ(Items(zero), "[0,1,2,3]");
  Value two = List({2.0});
  // 2 is already in the list and the second 1 meets the one just added, so one element is appended
  // and the call answers 1.
  EXPECT_EQ(Show(Call(two, "add_unique", {1.0, 2.0, 1.0})), "1");
  EXPECT_EQ(Items(two), "[2,1]");
  Value unique = List();
  // Duplicates inside the source are dropped too, because each value is compared with the list as
  // it has grown so far.
  Call(unique, "add_array_unique", {Array({3.0, 3.0, 4.0})});
  EXPECT_EQ(Items(unique), "[3,4]");
  Value a = List({S("a")});
  // Fetched before the adds to show that code holding the old array does not see later additions:
  // it still reads [a] while the list reads [a,x,y].
  Value before = Member(a, "array");
  Call(Call(a, "add_array", {Array({S("x")})}), "add_arraylist", {List({S("y")})});
  EXPECT_EQ(Items(a), "[a,x,y]");
  EXPECT_EQ(Show(before), "[a]") << "add_array gives the list a new array";
}

TEST_F(ArrayList, Inserting) {
  struct Case {
    std::vector<Value> list;
    const char* method;
    std::vector<Value> args;
    const char* want;
  };
  // The argument order differs between the two range methods. insert_array_range takes source,
  // offset, position, count, so (1, 0, 2) puts y and z at 0. insert_arraylist_range has the count
  // in the middle, so (1, 2, 1) puts two elements at 1. Inserting past the end pads with 0, and
  // insert with no values changes nothing.
  const Case cases[] = {
      {{S("a"), S("b")}, "insert", {1.0, S("x"), S("y")}, "[a,x,y,b]"},
      {{S("a")}, "insert", {5.0, S("x")}, "[a,0,0,0,0,x]"},
      {{S("a")}, "insert", {0.0}, "[a]"},
      {{S("a")}, "insert_arraylist", {Value(), 0.0}, "[x,y,a]"},  // the list [x, y] below
      {{S("a"), S("b")}, "insert_arraylist_range", {Value(), 1.0, 2.0, 1.0}, "[a,x,y,b]"},  // [w, x, y, z]
      {{S("a"), S("b")}, "insert_array", {Value(), 0.0, 1.0}, "[a,x,y,z,b]"},  // [x, y, z]
      {{S("a")}, "insert_array_range", {Value(), 1.0, 0.0, 2.0}, "[y,z,a]"},   // [x, y, z]
  };
  for (const Case& c : cases) {
    Value list = New("ArrayList", c.list);
    // The table is const, so the source list or array goes into slot 0 of a copy of the arguments,
    // chosen by the method's name. A new row for a method that takes a source needs a matching
    // line here.
    std::vector<Value> args = c.args;
    const std::string m = c.method;
    if (m == "insert_arraylist") args[0] = List({S("x"), S("y")});
    if (m == "insert_arraylist_range") args[0] = List({S("w"), S("x"), S("y"), S("z")});
    if (m == "insert_array" || m == "insert_array_range") args[0] = Array({S("x"), S("y"), S("z")});
    EXPECT_EQ(Call(list, c.method, args).raw()->m_pObj, list.raw()->m_pObj) << c.method;
    EXPECT_EQ(Items(list), c.want) << c.method;
  }
  Value self = List({S("a"), S("b")});
  // The count is fixed at 2 at the start, but the elements are read live. Step one inserts
  // array[0], giving [a,a,b]; step two reads array[1], which is now a, giving [a,a,a,b]. The
  // original b is never copied.
  Call(self, "insert_arraylist", {self, 0.0});
  EXPECT_EQ(Items(self), "[a,a,a,b]") << "inserting a list into itself re-reads its growing array";
  // The offset moves the start of the reads but does not shorten their number: two reads from
  // offset 1 touch indexes 1 and 2, and index 2 lies outside a source of two elements.
  EXPECT_EQ(Error(List(), "insert_array", {Array({S("x"), S("y")}), 1.0, 0.0}),
            "index out of bounds request 2 maximum size is 2")
      << "with an offset the last reads fall outside the source";
}

TEST_F(ArrayList, Searching) {
  Value xyx = List({S("x"), S("y"), S("x")});
  EXPECT_EQ(Show(Call(xyx, "find_index_of", {S("x")})), "0");
  EXPECT_EQ(Show(Call(xyx, "find_last_index_of", {S("x")})), "2");
  EXPECT_EQ(Show(Call(xyx, "find_index_of", {S("z")})), "-1");
  EXPECT_EQ(Show(Call(xyx, "contains", {S("z")})), "false");
  // Elements are compared with the script's tolerant equality, so numbers that differ by 0.000001
  // count as the same.
  EXPECT_EQ(Show(Call(List({1.000001}), "find_index_of", {1.0})), "0") << "within the epsilon";

  struct Case {
    std::vector<Value> list;
    std::vector<Value> source;
    const char* method;
    const char* want;
  };
  // The result is true when the number of equal pairs reaches the source's length. An empty source
  // needs 0 pairs and so is always contained. For [1,1] against [1,2], both list elements match
  // the 1, which makes 2 pairs, so the answer is true although 2 is absent.
  const Case cases[] = {
      {{1.0, 2.0, 3.0}, {}, "contains_array", "true"},
      {{1.0, 2.0, 3.0}, {3.0, 1.0}, "contains_array", "true"},
      {{1.0, 2.0, 3.0}, {1.0, 4.0}, "contains_array", "false"},
      {{1.0, 1.0}, {1.0, 2.0}, "contains_array", "true"},  // pairs are counted
      {{2.0, 1.0}, {9.0, 1.0, 2.0}, "contains_array_range", "true"},
  };
  for (const Case& c : cases) {
    std::vector<Value> args = {Array(c.source)};
    // Offset 1 and count 2 select [1,2] from [9,1,2], so the 9, which the list lacks, is not
    // looked for.
    if (std::string(c.method) == "contains_array_range") args = {Array(c.source), 1.0, 2.0};
    EXPECT_EQ(Show(Call(New("ArrayList", c.list), c.method, args)), c.want) << c.method;
  }

  Value big = Predicate("gt3");
  Value list = List({1.0, 5.0, 2.0, 7.0});
  EXPECT_EQ(Show(Call(list, "find_where", {big})), "5");
  EXPECT_EQ(Show(Call(list, "find_where_last", {big})), "7");
  EXPECT_EQ(Show(Call(list, "find_where_index", {big})), "1");
  EXPECT_EQ(Show(Call(list, "find_where_last_index", {big})), "3");
  // The matches come back as a new list, so a caller may change it without touching the one that
  // was searched.
  Value all = Call(list, "find_where_all", {big});
  EXPECT_EQ(Items(all), "[5,7]");
  EXPECT_NE(all.raw()->m_pObj, list.raw()->m_pObj);
  // The searches above have already raised the counter; without this reset the final check for 0
  // calls would fail.
  PredicateCalls() = 0;
  Value empty = List();
  EXPECT_EQ(Show(Call(empty, "find_where", {big})), "undefined");
  EXPECT_EQ(Show(Call(empty, "find_where_last", {big})), "undefined");
  EXPECT_EQ(Items(Call(empty, "find_where_all", {big})), "[]");
  EXPECT_EQ(Show(Call(empty, "find_where_last_index", {big})), "-1");
  EXPECT_EQ(PredicateCalls(), 0);
}

// Answers differ by method: remove gives undefined and cannot be chained, remove_safely gives
// whether something was removed, and the others in the table give the list itself.
TEST_F(ArrayList, Removing) {
  struct Case {
    std::vector<Value> list;
    const char* method;
    std::vector<Value> args;
    const char* want;
    const char* answer;  // "self" for the list itself
  };
  // remove and remove_safely drop the first match, remove_last the last, remove_value all of them.
  // remove_at takes an index and an optional count: -1 means the last element, a count past the
  // end is cut short, and a negative count runs backwards, so (2, -2) removes c and b. An index
  // equal to the size removes nothing.
  const Case cases[] = {
      {{S("a"), S("b"), S("a")}, "remove", {S("a")}, "[b,a]", "undefined"},
      {{S("a"), S("b"), S("a")}, "remove_last", {S("a")}, "[a,b]", "self"},
      {{S("a"), S("b"), S("a")}, "remove_value", {S("a")}, "[b]", "self"},
      {{S("a"), S("b")}, "remove", {S("z")}, "[a,b]", "undefined"},
      {{S("a"), S("b")}, "remove_last", {S("z")}, "[a,b]", "self"},
      {{S("a"), S("b")}, "remove_safely", {S("z")}, "[a,b]", "false"},
      {{S("a"), S("b")}, "remove_safely", {S("a")}, "[b]", "true"},
      {{}, "remove_safely", {S("a")}, "[]", "false"},
      {{S("a"), S("b"), S("c")}, "remove_at", {0.0}, "[b,c]", "self"},
      {{S("a"), S("b"), S("c")}, "remove_at", {1.0, 5.0}, "[a]", "self"},
      {{S("a"), S("b"), S("c")}, "remove_at", {-1.0}, "[a,b]", "self"},
      {{S("a"), S("b"), S("c")}, "remove_at", {2.0, -2.0}, "[a]", "self"},
      {{S("a"), S("b"), S("c")}, "remove_at", {3.0}, "[a,b,c]", "self"},
  };
  for (const Case& c : cases) {
    Value list = New("ArrayList", c.list);
    Value answer = Call(list, c.method, c.args);
    EXPECT_EQ(Items(list), c.want) << c.method;
    if (std::string(c.answer) == "self")
      EXPECT_EQ(answer.raw()->m_pObj, list.raw()->m_pObj) << c.method;
    else
      EXPECT_EQ(Show(answer), c.answer) << c.method;
  }
  Value even = Predicate("even");
  // In [1,2,3,4] both 2 and 4 are even, so the three results tell apart removing the first match,
  // the last match and all matches.
  const std::pair<const char*, const char*> byPredicate[] = {
      {"remove_where", "[1,3,4]"}, {"remove_where_last", "[1,2,3]"}, {"remove_where_all", "[1,3]"}};
  for (const auto& [method, want] : byPredicate) {
    Value list = List({1.0, 2.0, 3.0, 4.0});
    EXPECT_EQ(Call(list, method, {even}).raw()->m_pObj, list.raw()->m_pObj);
    EXPECT_EQ(Items(list), want) << method;
    PredicateCalls() = 0;
    Value empty = List();
    Call(empty, method, {even});
    EXPECT_EQ(PredicateCalls(), 0) << method;
  }
}

TEST_F(ArrayList, PopAndRemoveSafelySwallowErrors) {
  Value broken = List({1.0});
  // With a string in place of the array, the array built-ins fail inside each method. pop and
  // remove_safely then give the same answers as for an empty list, so a caller cannot tell the two
  // situations apart, while dequeue lets the error through.
  SetMember(broken, "array", S("not an array"));
  EXPECT_EQ(Show(Call(broken, "pop")), "undefined");
  EXPECT_EQ(Show(Call(broken, "remove_safely", {1.0})), "false");
  EXPECT_EQ(Error(broken, "dequeue"), "array_pop :: argument 0 is not an array") << "the others report";
}

TEST_F(ArrayList, SizeOrderAndIteration) {
  struct Case {
    std::vector<Value> list;
    const char* method;
    std::vector<Value> args;
    const char* want;
  };
  // resize truncates a fraction, so 1.9 keeps one element, and treats a negative size as 0. It
  // pads with 0 when growing, whereas limit_size can just shrink. sort is ascending by default and
  // descending when given false.
  const Case cases[] = {
      {{}, "clear", {}, "[]"},
      {{S("a"), S("b")}, "clear", {}, "[]"},
      {{S("a")}, "resize", {3.0}, "[a,0,0]"},
      {{S("a")}, "resize", {-1.0}, "[]"},
      {{S("a"), S("b"), S("c")}, "resize", {1.9}, "[a]"},
      {{S("a"), S("b"), S("c")}, "limit_size", {2.0}, "[a,b]"},
      {{S("a"), S("b")}, "limit_size", {5.0}, "[a,b]"},
      {{S("a"), S("b"), S("c")}, "reverse", {}, "[c,b,a]"},
      {{}, "reverse", {}, "[]"},
      {{S("a"), S("b"), S("c")}, "swap", {0.0, 2.0}, "[c,b,a]"},
      {{S("a"), S("b"), S("c")}, "swap", {1.0, 1.0}, "[a,b,c]"},
      {{3.0, 1.0, 2.0}, "sort", {}, "[1,2,3]"},
      {{3.0, 1.0, 2.0}, "sort", {false}, "[3,2,1]"},
      {{S("a")}, "shuffle", {}, "[a]"},
  };
  for (const Case& c : cases) {
    Value list = New("ArrayList", c.list);
    // These methods all answer the list itself, so calls can be chained. unique answers undefined
    // and is therefore checked separately below.
    EXPECT_EQ(Call(list, c.method, c.args).raw()->m_pObj, list.raw()->m_pObj) << c.method;
    EXPECT_EQ(Items(list), c.want) << c.method;
  }
  Value u = List({1.0, 2.0, 1.0, 3.0, 2.0});
  EXPECT_EQ(Show(Call(u, "unique")), "undefined");
  EXPECT_EQ(Items(u), "[1,2,3]");
  Value descending = List({1.0, 3.0, 2.0});
  Call(descending, "sort", {Predicate("b_minus_a")});
  EXPECT_EQ(Items(descending), "[3,2,1]");

  // foreach takes an optional start and count after the callback. A start of -1 means the last
  // element, and a negative count walks backwards, so (2, -2) visits c then b. The callback
  // receives the position in the list, not a counter that starts at 0.
  const std::pair<std::vector<Value>, const char*> ranges[] = {
      {{}, "a0 b1 c2 "}, {{1.0}, "b1 c2 "}, {{-1.0}, "c2 "}, {{2.0, -2.0}, "c2 b1 "}};
  for (const auto& [range, want] : ranges) {
    Value abc = List({S("a"), S("b"), S("c")});
    std::vector<Value> args = {Predicate("record")};
    args.insert(args.end(), range.begin(), range.end());
    // The record outlives each pass, so it is cleared here to keep earlier visits out of the
    // comparison.
    Recorded().clear();
    EXPECT_EQ(Call(abc, "foreach", args).raw()->m_pObj, abc.raw()->m_pObj);
    EXPECT_EQ(Recorded(), want);
  }
}

TEST_F(ArrayList, ASeededShuffleIsAPermutationAndDrawsOncePerElementButOne) {
  std::vector<Value> items;
  for (int i = 0; i < 20; ++i) items.emplace_back(static_cast<double>(i));
  std::vector<std::string> orders;
  // Seeds 1 and 2 must give different orders, and the repeat of 1 must give the first order again.
  for (double seed : {1.0, 2.0, 1.0}) {
    Builtin("random_set_seed", {seed});
    Value list = New("ArrayList", items);
    Call(list, "shuffle");
    const Value array = Member(list, "array");
    std::vector<double> seen;
    for (int i = 0; i < array.raw()->m_pArray->Length(); ++i) seen.push_back(array.raw()->m_pArray->At(i)->m_real);
    // Sorting the values read back removes the order, leaving 0 to 19 exactly once each if nothing
    // was lost or duplicated.
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
    orders.push_back(Show(array));
    // The next draw tells how many the shuffle took: 19 of them.
    Value after = Builtin("irandom", {1000000.0});
    // Replays the expected draws from the same seed, one for each index from 19 down to 1. If the
    // shuffle had used more or fewer, the generator would be at another position and the next
    // large draw would differ. Extra draws in shuffle would change all later random results of a
    // seeded game.
    Builtin("random_set_seed", {seed});
    for (int i = 19; i > 0; --i) Builtin("irandom", {static_cast<double>(i)});
    EXPECT_EQ(Show(after), Show(Builtin("irandom", {1000000.0})));
  }
  EXPECT_NE(orders[0], orders[1]);
  EXPECT_EQ(orders[0], orders[2]) << "the same seed, the same order";
}

// A comparator that answers 0.5, one that throws, and one that resizes the list: the sort ends,
// the list keeps exactly values it had (or the zeros the resize made), nothing is corrupted.
TEST_F(ArrayList, SortWithAnInconsistentComparatorNeitherCrashesNorCorrupts) {
  std::vector<Value> items;
  // 37 and 50 share no factor, so this yields each of 0 to 49 once in a scrambled but repeatable
  // order: 0, 37, 24, 11 and so on.
  for (int i = 0; i < 50; ++i) items.emplace_back(static_cast<double>((i * 37) % 50));
  // Sorts a copy of the contents, so the comparisons check which values survive and say nothing
  // about the order the list was left in.
  auto sortedItems = [&](const Value& list) {
    const Value array = Member(list, "array");
    std::vector<double> out;
    for (int i = 0; i < array.raw()->m_pArray->Length(); ++i) out.push_back(array.raw()->m_pArray->At(i)->m_real);
    std::sort(out.begin(), out.end());
    return out;
  };
  std::vector<double> want;
  for (int i = 0; i < 50; ++i) want.push_back(i);

  Value half = New("ArrayList", items);
  Call(half, "sort", {Predicate("half")});
  EXPECT_EQ(sortedItems(half), want) << "0.5 truncates to 0: every pair is equal";

  Value throwing = New("ArrayList", items);
  // The comparator's own error must reach the caller, and the list must still hold all 50 values
  // afterwards.
  EXPECT_EQ(Error(throwing, "sort", {Predicate("throws")}), "no order");
  EXPECT_EQ(sortedItems(throwing), want);

  Value resizing = New("ArrayList", items);
  SetGlobal("t_resized", resizing);
  Call(resizing, "sort", {Predicate("resizes")});
  const Value array = Member(resizing, "array");
  // The kind is asserted before the loop because m_pArray is meaningful just for an array value.
  ASSERT_EQ(array.kind(), static_cast<uint32_t>(VALUE_ARRAY));
  for (int i = 0; i < array.raw()->m_pArray->Length(); ++i) {
    const double v = array.raw()->m_pArray->At(i)->m_real;
    // Neither length nor order is checked, since the comparator changes the size during the sort.
    // Each element must be a whole number from 0 to 49, which also admits the padding zeros.
    EXPECT_TRUE(v >= 0 && v < 50 && v == static_cast<int>(v)) << v;
  }
  Call(resizing, "add", {1.0});  // still a working list
  // Clears the global so that it no longer refers to this test's list when later tests run.
  SetGlobal("t_resized", Value());
}

TEST_F(ArrayList, RandomSamples) {
  Builtin("random_set_seed", {7.0});
  Value abc = List({S("a"), S("b"), S("c")});
  Value two = Call(abc, "get_random_sample", {2.0});
  EXPECT_NE(two.raw()->m_pObj, abc.raw()->m_pObj);
  const std::string s = Items(two);
  // Two one-letter items print as "[a,b]", five characters, with the items at positions 1 and 3.
  // The assertion must hold before those positions are read.
  ASSERT_EQ(s.size(), 5u) << s;
  EXPECT_NE(s[1], s[3]);
  EXPECT_NE(std::string("abc").find(s[1]), std::string::npos);
  EXPECT_EQ(Items(abc), "[a,b,c]");
  // A request for 10 from a list of 3 gives each element once. Sorting the printed characters
  // removes the random order: two commas, the brackets, then abc.
  std::string all = Items(Call(abc, "get_random_sample", {10.0}));
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, ",,[]abc");
  EXPECT_EQ(Items(Call(abc, "get_random_sample", {0.0})), "[]");
  // A negative count gives an empty sample here; it does not run backwards as it does in
  // clone_range.
  EXPECT_EQ(Items(Call(abc, "get_random_sample", {-3.0})), "[]");
}

TEST_F(ArrayList, CopyingAndConversion) {
  auto abcd = [&] { return List({S("a"), S("b"), S("c"), S("d")}); };
  // Pairs of start and count. A start of -2 counts from the end, a count of -2 runs backwards, so
  // (3, -2) gives d, c. A count past the end is cut short, and a start past the end gives an empty
  // list.
  const std::pair<std::vector<Value>, const char*> ranges[] = {
      {{1.0, 2.0}, "[b,c]"}, {{-2.0, 2.0}, "[c,d]"}, {{3.0, -2.0}, "[d,c]"}, {{2.0, 10.0}, "[c,d]"}, {{9.0, 1.0}, "[]"}};
  for (const auto& [args, want] : ranges) {
    EXPECT_EQ(Items(Call(abcd(), "clone_range", args)), want);
    EXPECT_EQ(Items(Call(abcd(), "clone_deep_range", args)), want);
  }
  EXPECT_EQ(Items(Call(List(), "clone")), "[]");
  // Unlike clone_range, to_array_range always returns the requested count: from index 2 it finds c
  // and d, then fills the other three places with 0.
  EXPECT_EQ(Show(Call(abcd(), "to_array_range", {2.0, 5.0})), "[c,d,0,0,0]");
  EXPECT_EQ(Show(Call(abcd(), "to_array_range", {0.0, 0.0})), "[]");
  EXPECT_EQ(Show(Call(abcd(), "to_array")), "[a,b,c,d]");
  Value other = List({1.0, 2.0});
  // The other list has two elements and three are asked for. The absent third counts as 0, so
  // [1,2,0] is equal and [1,2,3] is not.
  EXPECT_EQ(Show(Call(List({1.0, 2.0, 0.0}), "equals_arraylist_from_range", {other, 0.0, 3.0})), "true");
  EXPECT_EQ(Show(Call(List({1.0, 2.0, 3.0}), "equals_arraylist_from_range", {other, 0.0, 3.0})), "false");
  EXPECT_EQ(Show(Call(List({1.0, 2.0}), "equals_arraylist", {other})), "true");
  EXPECT_EQ(Show(Call(List({1.0, 2.0}), "equals_array", {Array({1.0, 3.0})})), "false");

  Value xy = Builtin("ds_list_create");
  Builtin("ds_list_add", {xy, S("x")});
  Builtin("ds_list_add", {xy, S("y")});
  Value empty = List();
  // The second argument is the target index. Copying to 5 in an empty list first fills 0 to 4 with
  // zeros.
  Call(empty, "copy_ds_list", {xy, 5.0});
  EXPECT_EQ(Items(empty), "[0,0,0,0,0,x,y]");
  Value abc = List({S("a"), S("b"), S("c")});
  // Copying overwrites from index 0 and does not insert or shorten, so c stays behind the two
  // copied values.
  Call(abc, "copy_ds_list", {xy});
  EXPECT_EQ(Items(abc), "[x,y,c]");
  Value range = List({S("a")});
  // The arguments after the source are source offset, count and target index. The second read
  // passes the end of the ds_list and stores undefined, where a gap in the list itself would hold
  // 0.
  Call(range, "copy_ds_list_range", {xy, 1.0, 2.0, 1.0});
  EXPECT_EQ(Items(range), "[a,y,undefined]") << "past the ds_list's end reads undefined";
  Value a = List({S("a")});
  Call(a, "copy_array_range", {Array({S("x"), S("y"), S("z")}), 0.0, 3.0, 1.0});
  EXPECT_EQ(Items(a), "[a,x,y,z]");
  Value ab = List({S("a"), S("b")});
  // A target of -1 means the last element, so x replaces b at index 1.
  Call(ab, "copy_array_range", {Array({S("x")}), 0.0, 1.0, -1.0});
  EXPECT_EQ(Items(ab), "[a,x]");
  Value into = List({S("a")});
  Call(into, "copy_arraylist_range", {abcd(), 1.0, 2.0, 1.0});
  EXPECT_EQ(Items(into), "[a,b,c]");

  // This value is a ds_list handle, not an ArrayList, so it is read through the ds_list built-ins.
  Value list = Call(abcd(), "to_ds_list");
  EXPECT_EQ(Show(Builtin("ds_list_size", {list})), "4");
  EXPECT_EQ(Show(Builtin("ds_list_find_value", {list, 3.0})), "d");
  EXPECT_EQ(Show(Builtin("ds_list_size", {Call(List(), "to_ds_list")})), "0");
  Value part = Call(abcd(), "to_ds_list_range", {1.0, 2.0});
  EXPECT_EQ(Show(Builtin("ds_list_find_value", {part, 1.0})), "c");
  // to_ds_list_range neither pads nor cuts short: start 3 with count 2 reads index 4 of a
  // four-element list and fails, where to_array_range would give a 0.
  EXPECT_EQ(Error(abcd(), "to_ds_list_range", {3.0, 2.0}), "array_get :: Index [4] out of range [4]");
}

TEST_F(ArrayList, ADeepCloneIsIndependentOfItsSource) {
  Value inner = List({1.0, 2.0});
  Value nested = Array({3.0});
  Value point;
  // The argument is passed as a raw pointer into temporaries, which live until the end of this
  // full expression. Building the vector in an earlier statement from Value(4.0).raw() would leave
  // a dangling pointer.
  h.Call("kfl_Script_t_point", point.raw(), 1, std::vector<RValue*>{Value(4.0).raw()}.data());
  Value outer = List({inner, nested, point, Value(), S("s")});

  Value shallow = Call(outer, "clone");
  // get returns the nested list itself, so this 9 goes into inner. The deep clone below is taken
  // afterwards and therefore starts from [1,2,9].
  Call(Call(shallow, "get", {0.0}), "add", {9.0});
  EXPECT_EQ(Items(inner), "[1,2,9]") << "a clone shares its nested lists";

  Value deep = Call(outer, "clone_deep");
  Value deepInner = Call(deep, "get", {0.0});
  EXPECT_EQ(Show(Builtin("instanceof", {deepInner})), "ArrayList");
  EXPECT_NE(deepInner.raw()->m_pObj, inner.raw()->m_pObj);
  Call(deepInner, "add", {10.0});
  EXPECT_EQ(Items(inner), "[1,2,9]");
  EXPECT_EQ(Items(deepInner), "[1,2,9,10]");
  Value deepNested = Call(deep, "get", {1.0});
  // Arrays are compared by m_pArray and structs by m_pObj; both must be new for later changes to
  // stay apart.
  EXPECT_NE(deepNested.raw()->m_pArray, nested.raw()->m_pArray);
  EXPECT_EQ(Show(deepNested), "[3]");
  Value deepPoint = Call(deep, "get", {2.0});
  EXPECT_NE(deepPoint.raw()->m_pObj, point.raw()->m_pObj);
  EXPECT_EQ(Show(Member(deepPoint, "x")), "4");
  EXPECT_EQ(Show(Builtin("instanceof", {deepPoint})), "struct");
  EXPECT_EQ(Show(Call(deep, "get", {3.0})), "undefined") << "undefined inside the data stays undefined";
  EXPECT_EQ(Show(Call(deep, "get", {4.0})), "s");

  Value weak = Builtin("weak_ref_create", {point});
  // Given an argument, clone_deep copies that value instead of the list it is called on, so outer
  // plays no part in the result.
  Value weakCopy = Call(outer, "clone_deep", {weak});
  EXPECT_EQ(Show(Builtin("struct_names_count", {weakCopy})), "0") << "a weak reference copies as an empty struct";

  Value source = List();
  // The outer array holds just one element, itself an array, so the copied element must be a
  // different array from nested.
  Call(source, "copy_array_range_deep", {Array({nested}), 0.0, 1.0, 0.0});
  EXPECT_NE(Call(source, "get", {0.0}).raw()->m_pArray, nested.raw()->m_pArray);
}

TEST_F(ArrayList, ADeepCloneOfDataThatContainsItselfStopsWithAnError) {
  Value looped = List({1.0});
  // The list now contains itself, so a copy that follows nested lists never reaches a bottom. The
  // depth limit turns that into an ordinary script error.
  Call(looped, "add", {looped});
  EXPECT_EQ(Error(looped, "clone_deep"), "ArrayList.clone_deep :: nested deeper than 512 levels");
  Value array = Array({1.0});
  Builtin("array_push", {array, array});
  EXPECT_EQ(Error(List(), "clone_deep", {array}), "ArrayList.clone_deep :: nested deeper than 512 levels");
  Builtin("array_resize", {array, 0.0});  // break the cycles for the collector's sake
  Call(looped, "clear");
  // Where errors do not throw, data that reaches itself twice at every level is not walked
  // 2^512 times: one report, then every nested copy returns at once.
  Value twice = List();
  Call(twice, "add", {twice, twice});
  // Error throwing is a setting of the shared host, so it must be switched back on before the
  // checks that follow. Old errors are cleared because the next check compares the whole list of
  // reports.
  h.SetErrorsThrow(false);
  h.ClearErrors();
  Call(twice, "clone_deep");
  EXPECT_EQ(h.Errors(), std::vector<std::string>{"ArrayList.clone_deep :: nested deeper than 512 levels"});
  h.SetErrorsThrow(true);
  Call(twice, "clear");
  // The bound counts nesting only: a fresh copy after the error works.
  Value deep = Call(List({List({1.0})}), "clone_deep");
  EXPECT_EQ(Items(Call(deep, "get", {0.0})), "[1]");
}

}  // namespace ArrayList_test
