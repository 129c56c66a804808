// The bounded number's family under the script harness: the plain stat's clamps, percentages
// and ceilings as a table, the interface that answers nothing, the buff and its timed form on
// the fixed clock, and the order the file binds its constructors and methods in.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "game/scripts/time/TimeTestSupport.h"
#include "os/Timing.h"

// Tags declared without a body: they serve only as template arguments that pick the file's list of
// globals and each constructor's list of methods, so the names must match those the script file
// binds under.
struct kfl_globals_Stat;
struct kfl_methods_StatInterface;
struct kfl_methods_Stat;
struct kfl_methods_StatBuffable;
struct kfl_methods_StatBuffableTimed;

namespace Stat_test {

using containers_testing::S;
using kfl::Value;

// Its SetUp makes the script file's constructors available by name, so each test can build its
// structs with New and drive them through Call.
class Stat : public time_testing::Time {
 protected:
  // The script file's entry is added before the base's SetUp runs, so it is already registered
  // when that setup does its work; keep this order.
  void SetUp() override {
    h.AddGlobalScriptEntry("kfl_GlobalScript_Stat");
    Time::SetUp();
  }
  // Turning the answer into text lets one string comparison cover numbers, booleans and the
  // "undefined" of a method that returns nothing.
  std::string Text(const Value& object, const char* method, std::vector<Value> args = {}) {
    return Show(Call(object, method, std::move(args)));
  }
};

// Follows the linked list from its first entry, so the names come out in the order the list holds
// them, which the binding test compares exactly.
std::vector<std::string> Names(const kfl::MethodList& list) {
  std::vector<std::string> names;
  for (const kfl::MethodEntry* e = list.first; e; e = e->next) names.push_back(e->name.name());
  return names;
}

// A missing maximum takes the value, itself 0 when missing, and start_value is read only after the
// constructor's clamp. That is why 150 over a maximum of 100 starts at 100, and 5 under a minimum
// of 8 starts at 8.
TEST_F(Stat, DefaultsAndTheClamp) {
  Value plain = New("Stat");
  EXPECT_EQ(Show(Call(plain, "get")), "0");
  EXPECT_EQ(Show(Member(plain, "maximum")), "0");
  EXPECT_EQ(Show(Member(plain, "minimum")), "0");
  EXPECT_EQ(Show(Member(plain, "start_value")), "0");
  EXPECT_EQ(kfl::real(Member(plain, "absolute_maximum")), std::numeric_limits<double>::infinity());

  Value days = New("Stat", {0.0, 9999.0});
  Call(days, "set", {12000.0});
  EXPECT_EQ(Show(Call(days, "get")), "9999");
  Call(days, "set", {-3.0});
  EXPECT_EQ(Show(Call(days, "get")), "0");

  Value seven = New("Stat", {7.0});  // the maximum is the value
  EXPECT_EQ(Show(Member(seven, "maximum")), "7");
  Value over = New("Stat", {150.0, 100.0});  // clamped at construction, and started there
  EXPECT_EQ(Show(Call(over, "get")), "100");
  EXPECT_EQ(Show(Member(over, "start_value")), "100");
  Value lifted = New("Stat", {5.0, 10.0, 8.0});
  EXPECT_EQ(Show(Call(lifted, "get")), "8");
}

// Each case: a stat made from its arguments, then calls in order, each answer checked, and the
// stored value at the end.
TEST_F(Stat, OperationsTable) {
  // One call on the case's stat; answer is the returned value as text, "undefined" for the methods
  // that only store.
  struct Step {
    const char* method;
    std::vector<Value> args;
    const char* answer;
  };
  // The steps share one stat, so their order matters: each starts from what the last one left.
  struct Case {
    const char* what;
    std::vector<Value> made;
    std::vector<Step> steps;
    const char* value;
  };
  // A Value built from nothing is the script's undefined; one case passes it to set_max as a bound
  // that cannot be compared.
  const Value undefined;
  // Worked numbers: 25 percent of 10 is 2.5, and without fractions it rounds to the even 2. With a
  // ceiling of 12, raising 10 by 5 stops at 12 and answers true; the next raise changes nothing
  // and answers false; adding -20 gives -8, and the value stays 10 because increase_max does not
  // clamp. A maximum of 0 returns before the clamp, so the 4 stored by set_empty survives. A gap
  // of 0.000005 to the maximum counts as equal.
  const Case cases[] = {
      {"a minimum above the maximum clamps every value to it",
       {7.0, 5.0, 10.0},
       {{"get", {}, "5"}, {"add", {100.0}, "5"}, {"subtract", {100.0}, "5"}, {"set", {-3.0}, "undefined"}},
       "5"},
      {"add and subtract stop at the bounds",
       {4.0, 6.0, 2.0},
       {{"add", {}, "5"}, {"add", {10.0}, "6"}, {"subtract", {}, "5"}, {"subtract", {10.0}, "2"}},
       "2"},
      {"percentages of the maximum", {0.0, 10.0}, {{"set_percentage", {}, "undefined"}, {"get", {}, "5"},
                                                   {"set_percentage", {25.0}, "undefined"}, {"get", {}, "2.5"},
                                                   {"set_percentage", {25.0, false}, "undefined"}, {"get", {}, "2"},
                                                   {"set_percentage", {150.0}, "undefined"}},
       "10"},
      {"a percentage of a maximum of 0 leaves a value outside the bounds",
       {0.0, 0.0},
       {{"set_min", {4.0}, "undefined"}, {"set_empty", {}, "undefined"}, {"set_percentage", {50.0}, "undefined"}},
       "4"},
      {"the ceiling of increase_max",
       {10.0, 10.0, 0.0, 12.0},
       {{"increase_max", {5.0}, "true"}, {"get_max", {}, "12"}, {"increase_max", {5.0}, "false"},
        {"increase_max", {0.0}, "false"}, {"increase_max", {-20.0}, "true"}, {"get_max", {}, "-8"}},
       "10"},
      {"set_max waits for the next clamp",
       {8.0, 10.0},
       {{"set_max", {3.0}, "undefined"}, {"get", {}, "8"}, {"is_max", {}, "true"}, {"add", {0.0}, "3"}},
       "3"},
      {"reset gives the start value outside the bounds",
       {5.0, 10.0},
       {{"set", {9.0}, "undefined"}, {"set_min", {7.0}, "undefined"}, {"reset", {}, "undefined"}, {"get_min", {}, "7"}},
       "5"},
      {"full and empty do not clamp",
       {5.0, 10.0, 2.0},
       {{"set_full", {}, "undefined"}, {"get", {}, "10"}, {"set_max", {6.0}, "undefined"}, {"set_full", {}, "undefined"},
        {"set_min", {8.0}, "undefined"}, {"set_empty", {}, "undefined"}},
       "8"},
      {"the tests hold within the epsilon",
       {10.0 - 0.000005, 10.0},
       {{"is_max", {}, "true"}, {"is_intermediate", {}, "false"}, {"is_min", {}, "false"}},
       "9.999995"},
      {"neither bound is intermediate",
       {0.0, 10.0},
       {{"is_min", {}, "true"}, {"is_intermediate", {}, "false"}, {"set", {5.0}, "undefined"},
        {"is_intermediate", {}, "true"}},
       "5"},
      {"a bound that is no number compares false",
       {5.0, 10.0},
       {{"set_max", {undefined}, "undefined"}, {"is_max", {}, "false"}, {"is_intermediate", {}, "false"}},
       "5"},
      {"the debug text", {3.0, 10.0}, {{"get_debug_text", {}, "\nStat Value: 3/10"}}, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Value stat = New("Stat", c.made);
    for (const Step& s : c.steps) EXPECT_EQ(Text(stat, s.method, s.args), s.answer) << s.method;
    // Read from the member and not through get, so the check is on what is stored.
    EXPECT_EQ(Show(Member(stat, "value")), c.value);
  }
}

// The addition throws before anything is assigned, so the old value of 4 stays and the clamp is
// never reached.
TEST_F(Stat, NotANumberIsTheOperatorsErrorAndLeavesTheValue) {
  Value stat = New("Stat", {4.0, 10.0});
  EXPECT_EQ(Error(stat, "add", {S("x")}), "unable to convert string \"x\" to number");
  EXPECT_EQ(Show(Member(stat, "value")), "4");
  EXPECT_EQ(Error(stat, "subtract", {S("x")}), "unable to convert string \"x\" to number");
  EXPECT_EQ(Show(Member(stat, "value")), "4");
}

// The struct has no variables of its own before or after the calls: the methods are found through
// its statics, and none of them stores anything.
TEST_F(Stat, TheInterfaceAnswersNothing) {
  Value none = New("StatInterface");
  EXPECT_EQ(Show(Builtin("struct_names_count", {none})), "0");
  // Going through the bound list means a method added to the interface is tested here too, both
  // with an argument and without.
  for (const std::string& method : Names(kfl::method_list<kfl_methods_StatInterface>)) {
    EXPECT_EQ(Text(none, method.c_str(), {5.0}), "undefined") << method;
    EXPECT_EQ(Text(none, method.c_str()), "undefined") << method;
  }
  EXPECT_EQ(Show(Builtin("struct_names_count", {none})), "0");
}

TEST_F(Stat, TheFileBindsItsConstructorsAndMethodsInOrder) {
  std::vector<std::string> globals;
  for (const kfl::GlobalEntry* e = kfl::global_list<kfl_globals_Stat>.first; e; e = e->next) globals.push_back(e->name.name());
  EXPECT_EQ(globals, (std::vector<std::string>{"StatInterface", "Stat", "StatBuffable", "StatBuffableTimed"}));
  for (const std::string& g : globals) EXPECT_NE(Show(Member(GlobalValue(), g.c_str())), "undefined") << g;

  // Both lists start with the same eight names; after them Stat has do_clamp ahead of set, and
  // cleanup is on the interface alone. Moving or adding a method in the script file means changing
  // these lists.
  const std::vector<std::string> common = {"add", "reset", "set_percentage", "subtract", "increase_max", "get", "get_max",
                                           "get_min"};
  std::vector<std::string> interface = common;
  interface.insert(interface.end(), {"set", "is_max", "is_min", "is_intermediate", "set_full", "set_empty", "set_max",
                                     "set_min", "get_debug_text", "cleanup"});
  std::vector<std::string> stat = common;
  stat.insert(stat.end(), {"do_clamp", "set", "is_max", "is_min", "is_intermediate", "set_full", "set_empty", "set_max",
                           "set_min", "get_debug_text"});
  EXPECT_EQ(Names(kfl::method_list<kfl_methods_StatInterface>), interface);
  EXPECT_EQ(Names(kfl::method_list<kfl_methods_Stat>), stat);
  EXPECT_EQ(Names(kfl::method_list<kfl_methods_StatBuffable>),
            (std::vector<std::string>{"buff_apply", "buff_max", "buff_min", "buff_reset", "is_buffed", "get"}));
  EXPECT_EQ(Names(kfl::method_list<kfl_methods_StatBuffableTimed>),
            (std::vector<std::string>{"buff_apply", "is_buffed"}));

  // cleanup comes from the interface, the rest from the nearest class
  Value timed = New("StatBuffableTimed", {10.0});
  EXPECT_EQ(Text(timed, "cleanup"), "undefined");
  // The maximum left out is passed up undefined to Stat, which sets it to the value 10, so 10 + 2
  // is clamped back to 10.
  EXPECT_EQ(Text(timed, "add", {2.0}), "10");
  EXPECT_EQ(Show(Builtin("instanceof", {timed})), "StatBuffableTimed");
  // The test holds three constructors up the chain, through StatBuffable and Stat.
  EXPECT_EQ(Show(Builtin("is_instanceof", {timed, Member(GlobalValue(), "StatInterface")})), "true");
}

TEST_F(Stat, Buffs) {
  Value b = New("StatBuffable", {10.0});
  EXPECT_EQ(Text(b, "is_buffed"), "false");
  EXPECT_EQ(Text(b, "get"), "10");
  // The change is relative: 10 * 1.2 gives a buff of 12, and 10 + 12 shows 22. The maximum of 10
  // does not hold it, only the absolute maximum, infinite here.
  EXPECT_EQ(Text(b, "buff_apply", {1.2}), "true");
  EXPECT_EQ(Text(b, "get"), "22");
  // A second buff is refused while one is on, so buffs neither stack nor replace each other.
  EXPECT_EQ(Text(b, "buff_apply", {0.5}), "false");
  EXPECT_EQ(Text(b, "get"), "22");
  EXPECT_EQ(Text(b, "get_debug_text"), "\nStat Value: 22/10");  // the buffed value over the stored maximum
  Call(b, "buff_reset");
  EXPECT_EQ(Text(b, "get"), "10");

  // answer is what the method returns, amount the buff_amount it leaves, and got what get then
  // shows.
  struct Case {
    const char* what;
    std::vector<Value> made;
    const char* method;
    std::vector<Value> args;
    const char* answer;
    const char* amount;
    const char* got;
  };
  // The clamp works on the amount, not on the sum: 10 * 1.0 is cut to 15 - 10 = 5, and 10 * -2.0 =
  // -20 is raised to 0 - 10 = -10. A value of 0 gives an amount of 0, so the call answers true
  // though is_buffed would say false.
  const Case cases[] = {
      {"stops at the absolute maximum", {10.0, 10.0, 0.0, 15.0}, "buff_apply", {1.0}, "true", "5", "15"},
      {"stops at the minimum", {10.0}, "buff_apply", {-2.0}, "true", "-10", "0"},
      {"halves", {10.0}, "buff_apply", {-0.5}, "true", "-5", "5"},
      {"nothing of a value of 0", {0.0, 10.0}, "buff_apply", {1.5}, "true", "0", "0"},
      {"up to infinity", {10.0}, "buff_max", {}, "undefined", "inf", "inf"},
      {"down to the minimum", {10.0, 10.0, 3.0}, "buff_min", {}, "undefined", "-7", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Value s = New("StatBuffable", c.made);
    EXPECT_EQ(Text(s, c.method, c.args), c.answer);
    EXPECT_EQ(Show(Member(s, "buff_amount")), c.amount);
    EXPECT_EQ(Text(s, "get"), c.got);
  }

  // The 12 is worked out once, from the value at that time. After add the stored value is 13 and
  // get shows 13 + 12 = 25, above the maximum of 20; add answers the stored value, and is_max
  // compares it too, hence false.
  Value moved = New("StatBuffable", {10.0, 20.0});  // the amount stays when the value moves
  Call(moved, "buff_apply", {1.2});
  EXPECT_EQ(Text(moved, "add", {3.0}), "13");
  EXPECT_EQ(Text(moved, "get"), "25");
  EXPECT_EQ(Text(moved, "get_max"), "20");
  EXPECT_EQ(Text(moved, "is_max"), "false");
  // Unlike the amount of add, the change has no default.
  EXPECT_EQ(Error(New("StatBuffable", {10.0}), "buff_apply"), "REAL argument incorrect type undefined");  // no change given
}

// The timed buff on the fixed clock, moved a millisecond at a time.
class StatTimed : public Stat {
 protected:
  void SetUp() override {
    Stat::SetUp();
    GameClock_SetFixed(true);
  }
  // Undoes SetUp in reverse, giving up the fixed clock first so that it does not carry over into
  // later tests.
  void TearDown() override {
    GameClock_SetFixed(false);
    Stat::TearDown();
  }
  // The clock's count divided by 1000 gives milliseconds, the unit of At.
  static double Now() { return static_cast<double>(GameClock_Now() / 1000); }
  // Takes a point on the clock, not a span, and does nothing if that point has passed.
  static void At(double ms) {
    while (Now() < ms) GameClock_AdvanceFrame(1000);
  }
};

TEST_F(StatTimed, TheBuffLastsItsSecondsOfTheClock) {
  // The stat is made at 500 and buffed at 1000, so the checks below show that the seconds count
  // from buff_apply and not from construction.
  At(500);
  Value t = New("StatBuffableTimed", {10.0});
  EXPECT_EQ(Text(t, "is_buffed"), "false");
  EXPECT_EQ(Text(t, "get"), "10");
  At(1000);
  const double start = Now();
  EXPECT_EQ(Text(t, "buff_apply", {0.5, 2.0}), "true");
  EXPECT_EQ(Text(t, "get"), "15");
  At(start + 1999);
  EXPECT_EQ(Text(t, "get"), "15");
  // The refusal returns before the timer is touched, so the first buff still ends at its own time,
  // 2000 after start.
  EXPECT_EQ(Text(t, "buff_apply", {1.0, 2.0}), "false");
  At(start + 2000);
  // Nothing clears buff_amount when the time is up: it is still 5, and get leaves it out because
  // is_buffed, which here asks the timer, answers false.
  EXPECT_EQ(Text(t, "get"), "10");
  EXPECT_EQ(Text(t, "is_buffed"), "false");

  // again, and a reset inside the time: the stored value shows while it still counts as buffed
  const double again = Now();
  EXPECT_EQ(Text(t, "buff_apply", {1.0, 1.0}), "true");
  EXPECT_EQ(Text(t, "get"), "20");
  // The inherited buff_reset zeroes the amount but does not stop the timer, so a new buff is
  // refused until the second has run out.
  Call(t, "buff_reset");
  EXPECT_EQ(Text(t, "get"), "10");
  EXPECT_EQ(Text(t, "is_buffed"), "true");
  EXPECT_EQ(Text(t, "buff_apply", {1.0, 1.0}), "false");
  At(again + 1000);
  EXPECT_EQ(Text(t, "is_buffed"), "false");

  Value forever = New("StatBuffableTimed", {10.0});  // a duration of 0 never ends
  EXPECT_EQ(Text(forever, "buff_apply", {0.5, 0.0}), "true");
  // Ten minutes of the clock, and the buff of 10 * 0.5 = 5 still shows.
  At(Now() + 600000);
  EXPECT_EQ(Text(forever, "get"), "15");
}

}  // namespace Stat_test
