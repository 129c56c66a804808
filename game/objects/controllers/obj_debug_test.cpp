// The debug object in the game as built, on the title room (outside the level): made there by
// the test, as a room would place it. F1 and debug mode with the gold cheat, the keys that must
// do nothing outside the level, the GIF key's log line, the pane's wheel with its edges and
// clamp, and the pane's sections with the services that are missing there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/objects/controllers/ControllerRunTestSupport.h"
#include "input/IO.h"
#include "runner/datafile/DataFile.h"

namespace obj_debug_test {

using controller_testing::BootedGame;
using controller_testing::Lines;
using controller_testing::LogFromStart;
using controller_testing::SaveArea;
using containers_testing::S;
using kfl::Value;

constexpr int kF1 = 112;

struct Debugging {
  explicit Debugging(const SaveArea& a) : g(a) {
    for (int i = 0; i < 900 && g.Game().Instances("obj_main_menu").size() != 1; ++i) EXPECT_TRUE(Step());
    debug = B("instance_create_depth", {0.0, 0.0, 0.0, kfl::asset::obj_debug});
  }
  time_testing::GameStructs& s() { return g.S(); }
  Value B(const char* name, std::vector<Value> args = {}) { return s().Builtin(name, std::move(args)); }
  bool Step(int n = 1) { return g.Game().Step(n); }
  Value Get(const char* name) { return B("variable_instance_get", {debug, S(name)}); }
  void Set(const char* name, const Value& v) { B("variable_instance_set", {debug, S(name), v}); }
  double Real(const char* name) { return kfl::real(Get(name)); }
  bool Debug() { return kfl::truthy(g.Global("debug")); }
  double Gold() { return kfl::real(s().Member(s().Member(g.Global("stats"), "gold"), "value")); }
  // Keys held down for one frame.
  void Press(std::vector<int> keys) {
    for (int k : keys) IO_OnKeyDown(k, 0, false);
    ASSERT_TRUE(Step());
    for (int k : keys) IO_OnKeyUp(k, 0);
  }
  double Count(const char* object) { return kfl::real(B("instance_number", {B("asset_get_index", {S(object)})})); }
  double PaneWidth() { return std::ceil(kfl::real(B("display_get_gui_width")) * 0.45); }

  LogFromStart log;
  BootedGame g;
  Value debug;
};

TEST(DebugObject, StartsOffAndF1FlipsDebugModeWithTheGoldCheat) {
  SaveArea area;
  Debugging d(area);
  EXPECT_FALSE(d.Debug());
  EXPECT_FALSE(kfl::truthy(d.Get("debug_pathfinding")));
  EXPECT_EQ(d.Real("scroll_position"), 0);
  EXPECT_EQ(d.Real("debug_pane_text_h"), 0);
  for (auto [member, type] : {std::pair{"gif_recorder", "GifRecorder"}, {"screenshots", "ScreenshotController"},
                              {"speed_profiler", "GameSpeedProfiler"}})
    EXPECT_EQ(BootedGame::Show(d.B("instanceof", {d.Get(member)})), type) << member;
  // The pane: the left 45 % of the GUI, two pixels taller than it.
  ASSERT_TRUE(d.Step());
  ASSERT_EQ(d.g.Game().Instances("obj_debug").size(), 1u);
  const Value size = d.s().Call(BootedGame::Instance(d.g.Game().Instances("obj_debug")[0]), "get_debug_pane_size");
  EXPECT_EQ(BootedGame::Show(d.B("instanceof", {size})), "Vector2");
  EXPECT_EQ(kfl::real(d.s().Member(size, "x")), d.PaneWidth());
  EXPECT_EQ(kfl::real(d.s().Member(size, "y")), std::ceil(kfl::real(d.B("display_get_gui_height"))) + 2);

  const double gold = d.Gold();
  ASSERT_TRUE(d.Step(3));
  EXPECT_EQ(d.Gold(), gold) << "no cheat while debug mode is off";
  d.Press({kF1});
  EXPECT_TRUE(d.Debug());
  EXPECT_EQ(d.Gold(), gold + 50) << "the step that turns it on adds its 50 already";
  ASSERT_TRUE(d.Step(2));
  const double most = kfl::real(d.s().Member(d.s().Member(d.g.Global("stats"), "gold"), "maximum"));
  EXPECT_EQ(d.Gold(), std::min(gold + 150, most)) << "up to the stat's maximum";
  d.Press({kF1});
  EXPECT_FALSE(d.Debug());
  const double after = d.Gold();
  ASSERT_TRUE(d.Step(2));
  EXPECT_EQ(d.Gold(), after);
  // A second debug object turns debug mode off again.
  d.Press({kF1});
  ASSERT_TRUE(d.Debug());
  d.B("instance_create_depth", {0.0, 0.0, 0.0, kfl::asset::obj_debug});
  EXPECT_FALSE(d.Debug());
}

TEST(DebugObject, OutsideTheLevelTheLevelKeysDoNothingAndGOnlyLogs) {
  SaveArea area;
  Debugging d(area);
  d.Press({kF1});
  ASSERT_TRUE(d.Debug());
  // I, 0, 6, 9, 7, 8: nothing made, nothing flipped.
  d.Press({'I', '0', '6', '9', '7', '8'});
  for (const char* object : {"obj_crab_large", "obj_x", "obj_item"}) EXPECT_EQ(d.Count(object), 0) << object;
  EXPECT_FALSE(kfl::truthy(d.Get("debug_pathfinding")));
  Lines().clear();
  d.Press({'G'});
  d.Press({'G'});
  std::vector<std::string> told;
  for (const std::string& l : Lines())
    if (l.rfind("INFO GifRecorder", 0) != 0) told.push_back(l);
  EXPECT_EQ(told, (std::vector<std::string>{"Created notification: Starting to record gif...",
                                               "Created notification: Stopped recording gif..."}));
}

TEST(DebugObject, TheWheelScrollsOnlyStrictlyInsideThePaneAndUpWins) {
  SaveArea area;
  Debugging d(area);
  // The mouse is placed in window pixels; the pane is measured in GUI pixels.
  const int w = static_cast<int>(d.PaneWidth());
  const int ratio = static_cast<int>(kfl::real(d.B("window_get_width")) / kfl::real(d.B("display_get_gui_width")));
  ASSERT_GE(ratio, 1);
  IO_OnMouseMove(w / 2, 100);
  IO_OnWheelUp();
  ASSERT_TRUE(d.Step());
  EXPECT_EQ(d.Real("scroll_position"), 0) << "debug mode off: no scrolling";
  d.Press({kF1});
  ASSERT_TRUE(d.Debug());
  d.Set("scroll_position", 0.0);
  struct Case {
    int x;
    bool up, down;
    double moved;
  } cases[] = {{w / 2, true, false, 40}, {w / 2, false, true, -40}, {w / 2, true, true, 40},
               {0, true, false, 0},      {w, false, true, 0},       {w - 1, false, true, -40},
               {1, true, false, 40},     {w / 2, false, false, 0}};
  for (const Case& c : cases) {
    const double before = -200;
    d.Set("scroll_position", before);
    IO_OnMouseMove(c.x * ratio, 100);
    if (c.up) IO_OnWheelUp();
    if (c.down) IO_OnWheelDown();
    ASSERT_TRUE(d.Step());
    // The step scrolls; the frame's pane, drawn after it, keeps this value within the text.
    EXPECT_EQ(d.Real("scroll_position"), before + c.moved) << c.x << " " << c.up << c.down;
  }
}

// The pane text's height as the event measures it: the sections of the title room in order.
std::string TitlePane(Debugging& d) {
  std::string text;
  auto section = [&](const char* title, const Value& source) {
    text += std::string(title) + kfl::text(d.s().Call(source, "get_debug_text")) + "\n\n";
  };
  for (const char* global : {"renderer", "camera", "gui", "input"}) {
    if (!kfl::truthy(d.B("variable_global_exists", {S(global)}))) continue;
    const Value g = d.g.Global(global);
    if (std::string(global) == "input" && !kfl::truthy(d.B("is_struct", {g}))) continue;
    const std::string title = std::string(global) == "gui" ? "**GUI**" : std::string(global) == "camera" ? "**Camera**"
                              : std::string(global) == "input"  ? "**Input**"
                                                                : "**Renderer**";
    section(title.c_str(), g);
  }
  for (ZQObjectBase* i : d.g.Game().Instances("obj_sound_controller")) section("**Sound Controller**", BootedGame::Instance(i));
  const double sources = kfl::real(d.B("array_length", {d.B("time_source_get_children", {1.0})})) +
                         kfl::real(d.B("array_length", {d.B("time_source_get_children", {0.0})}));
  text += std::string("**Resources**\nNum. visible time sources: ") + kfl::text(d.B("string", {sources})) + "\n\n";
  return text;
}

TEST(DebugObject, ThePaneHoldsTheTitleRoomsSectionsAndClampsItsScroll) {
  SaveArea area;
  Debugging d(area);
  ASSERT_TRUE(d.Step(3));
  EXPECT_EQ(d.Real("debug_pane_text_h"), 0) << "debug mode off: only the readout";
  EXPECT_EQ(kfl::real(d.s().Call(d.s().Member(d.Get("speed_profiler"), "fps_al"), "size")), 3)
      << "one sample a drawn frame";
  d.Press({kF1});
  ASSERT_TRUE(d.Debug());
  const double full = d.Real("debug_pane_text_h");
  EXPECT_GT(full, 0);
  EXPECT_EQ(full, kfl::real(d.B("string_height", {S(TitlePane(d).c_str())})));
  // Out of range: clamped by the frame that draws it, to the margin above and to minus the text
  // height below.
  const double margin = std::round(kfl::real(d.B("display_get_gui_height")) * 0.1);
  d.Set("scroll_position", 100000.0);
  ASSERT_TRUE(d.Step());
  EXPECT_EQ(d.Real("scroll_position"), margin);
  d.Set("scroll_position", -100000.0);
  ASSERT_TRUE(d.Step());
  EXPECT_EQ(d.Real("scroll_position"), -d.Real("debug_pane_text_h"));
}

// The level room is the one room that places the debug object, once: its readout follows the
// wall clock, so the title's pictures stay without it.
TEST(DebugObject, OnlyTheLevelRoomPlacesOne) {
  SaveArea area;
  BootedGame g(area);
  std::vector<std::string> placed;
  for (const RoomRecord& room : DataFile_MutableGame().rooms)
    for (const RoomInstanceRecord& i : room.instances)
      if (room.present && i.object == kfl::asset::obj_debug) placed.push_back(room.name);
  EXPECT_EQ(placed, std::vector<std::string>{"rm_island"});
  EXPECT_EQ(g.Game().Instances("obj_debug").size(), 0u) << "the boot room has none";
}

}  // namespace obj_debug_test
