// Named alarms over the engine alarms, in the game with one instance in a room of its own, its
// object the test's, with Alarm events for slots 0 to 2 that hand the slot to the manager in the
// global t_alarms: slots given out, firing under the engine's countdown frame by frame, single
// use, re-arming, stops, and texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/support/ScriptMethodTestSupport.h"
#include "game/testing/GameFile.h"
#include "runner/gametests/GameRunTestSupport.h"

namespace Alarms_test {

using kfl::Value;

// The owner's Alarm events.
static void Alarms_test_event(kfl::EventFrame& f, double slot) {
  f.call_on(f.global("t_alarms"_v), "event"_v, slot);
}
KFL_EVENT(kfl_Object_obj_t_alarm_owner_Alarm_0) {
  kfl::EventFrame f(code, self, other);
  Alarms_test_event(f, 0);
}
KFL_EVENT(kfl_Object_obj_t_alarm_owner_Alarm_1) {
  kfl::EventFrame f(code, self, other);
  Alarms_test_event(f, 1);
}
KFL_EVENT(kfl_Object_obj_t_alarm_owner_Alarm_2) {
  kfl::EventFrame f(code, self, other);
  Alarms_test_event(f, 2);
}

// What the alarms' functions did: a letter per call.
std::string& Fired() {
  static std::string fired;
  return fired;
}
// t_alarm_a(), t_alarm_b(): record; t_alarm_stop(): records and asks for a stop
KFL_FN(kfl_Script_t_alarm_a) {
  kfl::Frame f(code, self, other, result);
  Fired() += "a";
  return f.ret();
}
KFL_FN(kfl_Script_t_alarm_b) {
  kfl::Frame f(code, self, other, result);
  Fired() += "b";
  return f.ret();
}
KFL_FN(kfl_Script_t_alarm_stop) {
  kfl::Frame f(code, self, other, result);
  Fired() += "s";
  return f.ret(true);
}

// The game with one owner in a room of its own.
std::string WriteGame() {
  return game_file::Write(game_file::ScriptRoom({.own = {{"obj_t_alarm_owner", ""}}, .placed = {"obj_t_alarm_owner"}}),
                          "alarms");
}

class Alarms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { path() = WriteGame(); }
  static void TearDownTestSuite() { std::filesystem::remove(path()); }
  static std::string& path() {
    static std::string p;
    return p;
  }
  void SetUp() override {
    ASSERT_TRUE(game.Loaded());
    ASSERT_EQ(game.Instances("obj_t_alarm_owner").size(), 1u);
    owner = game.Instances("obj_t_alarm_owner")[0];
    manager = s.New("Alarms");
    s.SetGlobal("t_alarms", manager);  // a root while frames run
    Fired().clear();
  }
  Value Fn(const char* name) {
    return script_method::Of(std::string("kfl_Script_t_") + name);
  }
  // An alarm of the probe, added to the manager (its console line in `log`).
  Value Add(std::vector<Value> args, std::string* log = nullptr) {
    Value alarm = s.New("Alarm", std::move(args), owner);
    ::testing::internal::CaptureStdout();
    s.Call(manager, "add_alarm", {alarm});
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (log) *log = out;
    return alarm;
  }
  double Engine(int slot) { return kfl::real(s.Builtin("alarm_get", {double(slot)}, owner)); }
  void SetEngine(int slot, double value) { s.Builtin("alarm_set", {double(slot), value}, owner); }
  std::string Text(const Value& object, const char* method, std::vector<Value> args = {}) {
    return s.Show(s.Call(object, method, std::move(args)));
  }

  time_testing::StructGame run{path()};
  CGameRun& game = run.game;
  time_testing::GameStructs& s = run.s;
  ZQObjectBase* owner = nullptr;
  Value manager;
};

TEST_F(Alarms, AnAlarmKeepsItsArgumentsAndItsOwner) {
  Value alarm = s.New("Alarm", {containers_testing::S("door"), 30.0, Fn("alarm_a")}, owner);
  EXPECT_EQ(s.Show(s.Member(alarm, "time")), "30");
  EXPECT_EQ(s.Show(s.Member(alarm, "funcs_num")), "1");
  EXPECT_EQ(s.Show(s.Member(alarm, "is_single_use")), "false");
  EXPECT_EQ(s.Show(s.Member(alarm, "is_auto_reset")), "true");
  EXPECT_EQ(s.Show(s.Member(alarm, "is_auto_start")), "true");
  EXPECT_EQ(s.Show(s.Member(alarm, "index")), "undefined");
  const Value object = s.Builtin("asset_get_index", {containers_testing::S("obj_t_alarm_owner")});
  EXPECT_EQ(s.Show(s.Member(alarm, "owner")), s.Show(s.Builtin("instance_find", {object, 0.0})));  // its id
  Value none = s.New("Alarm", {containers_testing::S("x")}, owner);
  EXPECT_EQ(s.Show(s.Member(none, "time")), "-1");
}

TEST_F(Alarms, SlotsInOrderSkippingRunningEngineAlarms) {
  EXPECT_EQ(Text(manager, "get_debug_text"), "\nNo alarms");
  std::string log;
  Value a = Add({containers_testing::S("a"), 30.0, Fn("alarm_a")}, &log);
  EXPECT_EQ(log, "INFO Alarms.add: Added new alarm to index: 0 for object: obj_t_alarm_owner\n");
  EXPECT_EQ(Engine(0), 30);  // started when added
  Value b = Add({containers_testing::S("b"), 20.0, Fn("alarm_b"), false, true, false});
  EXPECT_EQ(s.Show(s.Member(b, "index")), "1");
  EXPECT_EQ(Engine(1), -1);  // waits to be started
  s.Call(manager, "start_alarm", {containers_testing::S("b")});
  EXPECT_EQ(Engine(1), 20);
  EXPECT_EQ(Text(manager, "start_if_exists", {containers_testing::S("b")}), "true");  // already running
  EXPECT_EQ(Engine(1), 20);
  EXPECT_EQ(Text(manager, "start_if_exists", {containers_testing::S("nothing")}), "false");
  SetEngine(2, 0);  // at 0 counts as running
  SetEngine(3, 7);
  Value c = Add({containers_testing::S("c"), 5.0, Fn("alarm_a")});
  EXPECT_EQ(s.Show(s.Member(c, "index")), "4");
  EXPECT_EQ(Text(manager, "does_alarm_exist", {containers_testing::S("c")}), "true");
  EXPECT_EQ(Text(manager, "does_alarm_exist", {containers_testing::S("d")}), "false");
  EXPECT_EQ(Text(manager, "get", {containers_testing::S("d")}), "undefined");

  // A full manager takes nothing more and says so.
  for (int i = 5; i < 12; ++i) Add({containers_testing::S("more"), 10.0, Fn("alarm_a")});
  Value late = Add({containers_testing::S("late"), 10.0, Fn("alarm_a")}, &log);
  EXPECT_EQ(log, "WARN Alarms.add: No free alarm index for object: obj_t_alarm_owner\n");
  EXPECT_EQ(s.Show(s.Member(late, "index")), "undefined");
  EXPECT_EQ(Text(manager, "does_alarm_exist", {containers_testing::S("late")}), "false");
}

TEST_F(Alarms, FiringUnderTheEngineCountdown) {
  Add({containers_testing::S("again"), 3.0, Fn("alarm_a")});                // slot 0, re-arms
  Add({containers_testing::S("once"), 2.0, Fn("alarm_b"), true});            // slot 1, single use
  ASSERT_TRUE(game.Step(2));
  EXPECT_EQ(Fired(), "b");
  EXPECT_EQ(Text(manager, "does_alarm_exist", {containers_testing::S("once")}), "false");
  EXPECT_EQ(Engine(1), -1);
  ASSERT_TRUE(game.Step(1));
  EXPECT_EQ(Fired(), "ba");
  EXPECT_EQ(Engine(0), 3);  // armed again from its event
  ASSERT_TRUE(game.Step(6));
  EXPECT_EQ(Fired(), "baaa");
  // The freed slot is the next one given out.
  Value next = Add({containers_testing::S("next"), 4.0, Fn("alarm_b"), false, false});
  EXPECT_EQ(s.Show(s.Member(next, "index")), "1");
  ASSERT_TRUE(game.Step(4));
  EXPECT_EQ(Fired(), "baaaab");  // no re-arming: it stays off
  ASSERT_TRUE(game.Step(4));
  EXPECT_EQ(Fired(), "baaaaba");  // only the re-arming one
  EXPECT_EQ(Engine(1), -1);
  EXPECT_EQ(s.Error(manager, "event", {2.0}), "ERROR Alarms: Trying to call an event index for a nonexistent alarm");
}

TEST_F(Alarms, AStopRequestRunsEveryFunctionThenStops) {
  Value alarm = Add({containers_testing::S("three"), 2.0, Fn("alarm_a")});
  s.Call(alarm, "extend", {Fn("alarm_stop")});
  s.Call(alarm, "extend", {Fn("alarm_b")});
  EXPECT_EQ(s.Show(s.Member(alarm, "funcs_num")), "3");
  ASSERT_TRUE(game.Step(5));
  EXPECT_EQ(Fired(), "asb");
  EXPECT_EQ(Engine(0), -1);
  s.Call(alarm, "set_func", {Fn("alarm_b")});
  EXPECT_EQ(s.Show(s.Member(alarm, "funcs_num")), "1");
  EXPECT_EQ(Text(alarm, "start"), "true");
  EXPECT_EQ(Text(alarm, "start"), "false");  // running: left as it is
  ASSERT_TRUE(game.Step(2));
  EXPECT_EQ(Fired(), "asbb");
}

TEST_F(Alarms, TimesStopsAndCompletion) {
  Value alarm = Add({containers_testing::S("door"), 30.7, Fn("alarm_a")});
  EXPECT_EQ(Engine(0), 30);  // a whole number of frames
  ASSERT_TRUE(game.Step(18));
  EXPECT_EQ(Text(alarm, "get"), "12");
  s.Call(alarm, "set_time", {90.0});
  EXPECT_EQ(Engine(0), 90);
  s.SetMember(alarm, "time", 60.0);
  SetEngine(0, 15);
  EXPECT_EQ(Text(alarm, "get_completion"), "0.25");
  s.Call(alarm, "stop");
  s.Call(alarm, "set_time", {45.0});  // off: only stored
  EXPECT_EQ(Engine(0), -1);
  EXPECT_EQ(s.Show(s.Member(alarm, "time")), "45");
  s.Call(alarm, "start");
  s.Call(alarm, "stop", {true});  // at 0: switched off by the next countdown, without firing
  EXPECT_EQ(Engine(0), 0);
  ASSERT_TRUE(game.Step(1));
  EXPECT_EQ(Engine(0), -1);
  EXPECT_EQ(Fired(), "");
  Value none = Add({containers_testing::S("none")});
  EXPECT_EQ(Text(none, "start"), "false");  // no time: nothing to arm
}

TEST_F(Alarms, StopAllSwitchesOffTheOwnersRunningAlarms) {
  Add({containers_testing::S("a"), 30.0, Fn("alarm_a")});
  SetEngine(5, 9);  // the owner's own
  SetEngine(6, 0);
  s.Call(manager, "stop_all");
  EXPECT_EQ(Engine(0), -1);
  EXPECT_EQ(Engine(5), -1);
  EXPECT_EQ(Engine(6), 0);
  EXPECT_EQ(Text(manager, "does_alarm_exist", {containers_testing::S("a")}), "true");
}

TEST_F(Alarms, RemovedAndDuplicateNames) {
  Add({containers_testing::S("gone"), 30.0, Fn("alarm_a")});
  s.Call(manager, "remove_alarm", {containers_testing::S("gone")});
  EXPECT_EQ(Text(manager, "does_alarm_exist", {containers_testing::S("gone")}), "false");
  EXPECT_EQ(Engine(0), -1);
  Value first = Add({containers_testing::S("twin"), 1.0, Fn("alarm_a"), true});
  Value second = Add({containers_testing::S("twin"), 2.0, Fn("alarm_b")});
  EXPECT_EQ(s.Show(s.Member(first, "index")), "1");  // slot 0 stays taken
  EXPECT_EQ(s.Show(s.Member(second, "index")), "2");
  EXPECT_EQ(s.Show(s.Member(s.Call(manager, "get", {containers_testing::S("twin")}), "index")), "2");
  ASSERT_TRUE(game.Step(4));  // the single-use twin fires and takes the name with it
  EXPECT_EQ(Fired(), "abb");
  EXPECT_EQ(Text(manager, "does_alarm_exist", {containers_testing::S("twin")}), "false");
}

TEST_F(Alarms, DebugTextsInSlotOrder) {
  SetEngine(0, 1000);  // running, and not firing during the test
  SetEngine(1, 1000);
  Value door = Add({containers_testing::S("door"), 60.0, Fn("alarm_a")});
  EXPECT_EQ(s.Show(s.Member(door, "index")), "2");
  ASSERT_TRUE(game.Step(15));
  EXPECT_EQ(Text(manager, "get_debug_text"), "\nAlarm (2) 'door': 45/60 (75%)");
  Add({containers_testing::S("hatch"), 8.0, Fn("alarm_a"), false, true, false});
  SetEngine(3, 4);  // slot 3 has no Alarm event: it does not count down
  EXPECT_EQ(Text(manager, "get_debug_text"), "\nAlarm (2) 'door': 45/60 (75%)\nAlarm (3) 'hatch': 4/8 (50%)");
}

}  // namespace Alarms_test
