// The game's small helper scripts on arrays, lists, queues, text and numbers, called through
// the globals their files' bodies bind, as the game's scripts call them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/helpers/HelperTestSupport.h"

namespace Helpers_test {

using containers_testing::S;
using helpers_testing::Helpers;
using kfl::Value;

struct Case {
  const char* fn;
  // A braced number is one argument, not a vector size: {5.0} calls the helper with 5, while {}
  // calls it with no arguments at all.
  std::vector<Value> args;
  const char* want;
};

// Two rules run through the rows. Halves round to the even neighbour, so 2.5 formats as "2" and
// 3.5 as "4"; rounding comes before grouping, so 999.5 gains a separator as "1,000". Comparisons
// allow a small tolerance: 10.000001 still lies between 0 and 10, and 9.999995 is too close to 10
// for the exclusive check.
TEST_F(Helpers, TextMembershipAndNumberTables) {
  // Arrays are equal by identity, not by contents: two separate arrays holding 1 answer false, so
  // the row that expects true has to pass this same array twice.
  const Value arr = Array({1.0});
  // Argument meanings that the rows pin down: scr_number_format's third argument is one less than
  // the group length, so 3 keeps "4567" together, 0 splits every digit and -1 turns grouping off.
  // scr_string_contains takes the sought text first and ignores case. scr_wrap_num leaves out its
  // upper bound, so 360 becomes 0, and 2 in the range 3 to 6 becomes 2 + 3 = 5. scr_lerp_angle
  // takes the shorter way without wrapping its result: halfway from 350 to 10 is 360. scr_ease
  // does not clamp, so 1.5 comes back down to 5.
  const Case cases[] = {
      {"scr_bool_to_string", {Value(true)}, "TRUE"},
      {"scr_bool_to_string", {1.0}, "TRUE"},
      {"scr_bool_to_string", {Value(false)}, "FALSE"},
      {"scr_bool_to_string", {0.0}, "FALSE"},
      {"scr_bool_to_string", {0.5}, "0.50"},
      {"scr_bool_to_string", {Value()}, "undefined"},
      {"scr_number_format", {1234567.0}, "1,234,567"},
      {"scr_number_format", {123.0}, "123"},
      {"scr_number_format", {1234.0}, "1,234"},
      {"scr_number_format", {0.0}, "0"},
      {"scr_number_format", {2.5}, "2"},
      {"scr_number_format", {3.5}, "4"},
      {"scr_number_format", {999.5}, "1,000"},
      {"scr_number_format", {-1234.0}, "-1,234"},
      {"scr_number_format", {-123456.0}, "-123,456"},
      {"scr_number_format", {-12345.0}, "-12,345"},
      {"scr_number_format", {1234567.0, S(".")}, "1.234.567"},
      {"scr_number_format", {1234567.0, S(","), 3.0}, "123,4567"},
      {"scr_number_format", {123.0, Value(), 0.0}, "1,2,3"},
      {"scr_number_format", {1234567.0, Value(), -1.0}, "1234567"},
      {"scr_last_char", {S("abc")}, "c"},
      {"scr_last_char", {S("")}, ""},
      {"scr_string_contains", {S("ELL"), S("hello")}, "true"},
      {"scr_string_contains", {S("hello"), S("ell")}, "false"},
      {"scr_string_contains", {S(""), S("abc")}, "true"},
      {"scr_string_contains", {S(""), S("")}, "false"},
      {"scr_is_equal", {5.0}, "true"},
      {"scr_is_equal", {}, "true"},
      {"scr_is_equal", {1.0, 1.0, 1.0}, "true"},
      {"scr_is_equal", {1.0, 1.0, 2.0}, "false"},
      {"scr_is_equal", {Array({1.0}), Array({1.0})}, "false"},
      {"scr_is_equal", {arr, arr}, "true"},
      {"scr_is_one_of", {3.0, 1.0, 2.0, 3.0}, "true"},
      {"scr_is_one_of", {3.0}, "false"},
      {"scr_is_one_of", {Value(), 1.0, 2.0}, "false"},
      {"scr_is_one_of", {Value(), 1.0, Value()}, "true"},
      {"scr_is_none_of", {3.0, 1.0, 2.0}, "true"},
      {"scr_is_none_of", {3.0, 3.0}, "false"},
      {"scr_is_none_of", {3.0}, "true"},
      {"scr_is_between", {5.0, 10.0, 0.0}, "true"},
      {"scr_is_between", {10.0, 0.0, 10.0}, "true"},
      {"scr_is_between", {10.000001, 0.0, 10.0}, "true"},
      {"scr_is_between", {10.1, 0.0, 10.0}, "false"},
      {"scr_is_between", {-0.1, 10.0, 0.0}, "false"},
      {"scr_is_between_exclusive", {10.0, 0.0, 10.0}, "false"},
      {"scr_is_between_exclusive", {9.999995, 0.0, 10.0}, "false"},
      {"scr_is_between_exclusive", {5.0, 10.0, 0.0}, "true"},
      {"scr_wrap_num", {370.0, 0.0, 360.0}, "10"},
      {"scr_wrap_num", {-10.0, 0.0, 360.0}, "350"},
      {"scr_wrap_num", {360.0, 0.0, 360.0}, "0"},
      {"scr_wrap_num", {2.0, 3.0, 6.0}, "5"},
      {"scr_map", {5.0, 0.0, 10.0, 100.0, 200.0}, "150"},
      {"scr_map", {20.0, 0.0, 10.0, 100.0, 200.0}, "300"},
      {"scr_round_n", {3.14159}, "3.1"},
      {"scr_round_n", {3.14159, 3.0}, "3.142"},
      {"scr_round_n", {0.25}, "0.2"},
      {"scr_round_n", {0.75}, "0.8"},
      {"scr_round_n", {2.5, 0.0}, "2"},
      {"scr_round_n", {1234.0, -2.0}, "1200"},
      {"scr_approach", {0.0, 10.0, 3.0}, "3"},
      {"scr_approach", {9.0, 10.0, 3.0}, "10"},
      {"scr_approach", {10.0, 0.0, 3.0}, "7"},
      {"scr_approach", {10.0, 10.0, 3.0}, "10"},
      // With the default tolerance no pair is approximately equal: the ordering's epsilon
      // takes the tolerance away twice over.
      {"scr_is_approx_equal", {1.0, 1.0}, "false"},
      {"scr_is_approx_equal", {1.0, 1.000001}, "false"},
      {"scr_is_approx_equal", {1.0, 1.05, 0.1}, "true"},
      {"scr_is_approx_equal", {1.0, 1.09999, 0.1}, "false"},
      {"scr_is_approx_equal", {1.0, 1.09997, 0.1}, "true"},
      {"scr_is_approx_less_equal", {0.00001, 0.0}, "true"},
      {"scr_is_approx_less_equal", {0.00002, 0.0}, "false"},
      {"scr_is_approx_less_equal", {2.0, 1.0, 1.5}, "true"},
      {"scr_is_approx_less_equal", {3.0, 1.0, 1.5}, "false"},
      {"scr_is_approx_greater_equal", {0.0, 0.00001}, "true"},
      {"scr_is_approx_greater_equal", {0.0, 0.00002}, "false"},
      {"scr_is_approx_greater_equal", {1.0, 2.0, 1.5}, "true"},
      {"scr_lerp_angle", {10.0, 350.0, 0.5}, "0"},
      {"scr_lerp_angle", {350.0, 10.0, 0.5}, "360"},
      {"scr_lerp_angle", {0.0, 180.0, 1.0}, "-180"},
      {"scr_lerp_delta_time", {0.0, 100.0, 1.0, 100000.0}, "150.0015"},
      {"scr_ease", {0.0, 10.0, 0.0}, "0"},
      {"scr_ease", {0.0, 10.0, 0.25}, "1.25"},
      {"scr_ease", {0.0, 10.0, 0.5}, "5"},
      {"scr_ease", {0.0, 10.0, 1.0}, "10"},
      {"scr_ease", {0.0, 10.0, 1.5}, "5"},
      {"scr_ease", {0.0, 10.0, -0.5}, "5"},
      {"scr_triangle_wave", {1.0, 4.0, 1.0}, "0.5"},
      {"scr_triangle_wave", {1.0, 4.0, 2.0}, "1"},
      {"scr_triangle_wave", {1.0, 4.0, 3.0}, "0.5"},
      {"scr_triangle_wave", {1.0, 4.0, 4.0}, "0"},
      {"scr_triangle_wave", {1.0, 4.0, 6.0}, "1"},
      {"scr_triangle_wave", {1.0, 4.0, -1.0}, "-0.5"},
      {"scr_lengthdir_z", {10.0, 0.0}, "-10"},
      {"scr_lengthdir_z", {10.0, 90.0}, "0"},
      {"scr_lengthdir_z", {10.0, 180.0}, "-10"},
      {"scr_lengthdir_z", {10.0, 45.0}, "-7.07106781186547"},
      {"scr_lengthdir_z", {10.0, -90.0}, "0"},
  };
  for (const Case& c : cases) {
    // Many rows share one helper, so the failure message adds the arguments to the name to tell
    // which row failed.
    std::string what = c.fn;
    for (const Value& v : c.args) what += " " + Show(v);
    EXPECT_EQ(FnShow(c.fn, c.args), c.want) << what;
  }
  // Results are bools, not numbers.
  EXPECT_EQ(Fn("scr_is_between", {5.0, 0.0, 10.0}).kind(), VALUE_BOOL);
}

// Exact text is compared only for the modulo errors; the other calls just have to raise some
// error, so a change in a builtin's wording does not break them.
TEST_F(Helpers, ErrorsOfTheOperatorsAndBuiltinsReachTheCaller) {
  // Equal bounds make the range 3 - 3 = 0, and that range is the divisor.
  EXPECT_EQ(FnError("scr_wrap_num", {5.0, 3.0, 3.0}), "unable to mod by 0");
  EXPECT_NE(FnError("scr_number_format", {1234.0, 7.0}), "(no error)");  // a separator that is no string
  EXPECT_NE(FnError("scr_number_format", {S("x")}), "(no error)");
  EXPECT_NE(FnError("scr_approach", {S("a"), 1.0, 1.0}), "(no error)");
  // The second argument is the period, and the wave takes its time modulo that period, so a period
  // of 0 raises the same error.
  EXPECT_EQ(FnError("scr_triangle_wave", {1.0, 0.0, 3.0}), "unable to mod by 0");
  EXPECT_NE(FnError("scr_lerp_delta_time", {0.0, 1.0, 1.0}), "(no error)");  // no frame time
}

TEST_F(Helpers, ArraysChangeInPlaceAndDifferencesKeepOrder) {
  EXPECT_EQ(FnShow("scr_array"), "[]");
  EXPECT_EQ(FnShow("scr_array", {1.0, S("a"), Value()}), "[1,a,undefined]");

  Value a = Array({2.0});
  // 2 is already in the array, so only 1 is appended; the change shows in the caller's array, as
  // the call itself gives undefined.
  EXPECT_EQ(FnShow("scr_array_add_unique", {a, 1.0, 2.0, 2.0}), "undefined");
  EXPECT_EQ(Show(a), "[2,1]");
  Fn("scr_array_add_unique", {a});
  EXPECT_EQ(Show(a), "[2,1]");
  Value b = Array({});
  // Values added earlier in the same call count as present: the second 4 finds the first one.
  Fn("scr_array_add_unique", {b, 4.0, 4.0});
  EXPECT_EQ(Show(b), "[4]");

  // One replacement of old_value by new_value in [1,2,3], with the helper's answer and the array
  // as it stands afterwards.
  struct Swap {
    const char* fn;
    double old_value, new_value;
    const char* answer;
    const char* after;
  };
  // An old value that is missing does not stop the change: replacing 7 by 9 appends the 9, and the
  // first helper still answers true. The two differ when the new value is already there: replacing
  // 2 by 3 is refused with false by the first and gives the duplicate [1,3,3] with the second.
  for (const Swap& s : {Swap{"scr_array_swap_values_if_absent", 2, 9, "true", "[1,9,3]"},
                        Swap{"scr_array_swap_values_if_absent", 7, 9, "true", "[1,2,3,9]"},
                        Swap{"scr_array_swap_values_if_absent", 2, 3, "false", "[1,2,3]"},
                        Swap{"scr_array_swap_values", 2, 3, "undefined", "[1,3,3]"},
                        Swap{"scr_array_swap_values", 7, 9, "undefined", "[1,2,3,9]"}}) {
    // Each row needs a new array, because the helpers change the one they are given.
    Value v = Array({1.0, 2.0, 3.0});
    EXPECT_EQ(FnShow(s.fn, {v, s.old_value, s.new_value}), s.answer) << s.fn << " " << s.old_value;
    EXPECT_EQ(Show(v), s.after) << s.fn << " " << s.old_value;
  }

  Value from = Array({1.0, 2.0, 2.0, 3.0});
  // Both 2s go, not just the first, and the result is a new array, so the source still prints in
  // full on the next check.
  EXPECT_EQ(FnShow("scr_array_difference", {from, Array({2.0})}), "[1,3]");
  EXPECT_EQ(Show(from), "[1,2,2,3]");
  EXPECT_EQ(FnShow("scr_array_difference", {Array({}), Array({2.0})}), "[]");
  // The difference is not a set: duplicates that are not excluded stay, so [1,1] without anything
  // is still [1,1].
  EXPECT_EQ(FnShow("scr_array_difference", {Array({1.0, 1.0}), Array({})}), "[1,1]");
  EXPECT_EQ(FnShow("scr_array_difference", {5.0, Array({1.0})}), "[]");  // no array: nothing to walk
}

TEST_F(Helpers, ListsAndQueues) {
  // Creating a list keeps duplicates, and the deletions further down depend on the two 5s.
  Value made = Fn("scr_ds_list_create", {5.0, 6.0, 5.0});
  EXPECT_EQ(ShowList(made), "[5,6,5]");
  EXPECT_EQ(FnShow("scr_ds_list_has_value", {made, 6.0}), "true");
  EXPECT_EQ(FnShow("scr_ds_list_has_value", {made, 7.0}), "false");
  // A number that is no list's handle answers false instead of raising an error; deleting from
  // such a handle does the same.
  EXPECT_EQ(FnShow("scr_ds_list_has_value", {12345.0, 7.0}), "false");
  // One call removes only the first match: [5,6,5] becomes [6,5], the second call leaves [6], and
  // the third finds nothing and answers false.
  EXPECT_EQ(FnShow("scr_ds_list_delete_value", {made, 5.0}), "true");
  EXPECT_EQ(ShowList(made), "[6,5]");
  EXPECT_EQ(FnShow("scr_ds_list_delete_value", {made, 5.0}), "true");
  EXPECT_EQ(ShowList(made), "[6]");
  EXPECT_EQ(FnShow("scr_ds_list_delete_value", {made, 5.0}), "false");
  EXPECT_EQ(FnShow("scr_ds_list_delete_value", {12345.0, 5.0}), "false");
  EXPECT_EQ(FnShow("scr_ds_list_add_if_not_exists", {made, 6.0}), "false");
  EXPECT_EQ(FnShow("scr_ds_list_add_if_not_exists", {made, 8.0}), "true");
  EXPECT_EQ(ShowList(made), "[6,8]");
  EXPECT_EQ(ShowList(Fn("scr_ds_list_create")), "[]");

  struct Combine {
    Value unique;
    const char* after;
  };
  // With true, values the target already holds are skipped as it grows: 1 is there from the start,
  // the first 2 is added and the second 2 is then a duplicate. False and undefined both append the
  // whole source, giving [1,1,2,2].
  for (const Combine& c : {Combine{Value(true), "[1,2]"}, Combine{Value(false), "[1,1,2,2]"}, Combine{Value(), "[1,1,2,2]"}}) {
    // Both lists are made anew for each row, since the target grows in place and would carry its
    // values into the next row.
    Value d = List({1.0});
    Value s = List({1.0, 2.0, 2.0});
    EXPECT_EQ(FnShow("scr_ds_list_combine", {d, s, c.unique}), "undefined");
    EXPECT_EQ(ShowList(d), c.after) << Show(c.unique);
    EXPECT_EQ(ShowList(s), "[1,2,2]");
  }

  Value q = Builtin("ds_queue_create");
  for (double v : {4.0, 5.0, 6.0}) Builtin("ds_queue_enqueue", {q, v});
  // Positions count from the front of the queue, starting at 0, and -1 means absent.
  EXPECT_EQ(FnShow("scr_ds_queue_get_index", {q, 5.0}), "1");
  EXPECT_EQ(FnShow("scr_ds_queue_get_index", {q, 4.0}), "0");
  EXPECT_EQ(FnShow("scr_ds_queue_get_index", {q, 7.0}), "-1");
  // Emptying the queue after the lookups checks contents and order together, as the values are
  // joined in the order they leave.
  std::string left;
  while (Builtin("ds_queue_size", {q}).raw()->m_real > 0) left += Show(Builtin("ds_queue_dequeue", {q}));
  EXPECT_EQ(left, "456");  // the queue itself is untouched
}

}  // namespace Helpers_test
