// The menu items and the menu over the running game: plain items and their actions, value items,
// toggles on their own value, a struct's property or a getter, selects and bars on a struct's
// property, and the menu's moves, forwarding, feedback and drawing; the pictures read back
// through the OpenGL device, and a recorded run that steps a menu from the input manager.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/scripts/gui/GUIPictureTestSupport.h"
#include "game/scripts/time/GameStructsTestSupport.h"
#include "kfrec/Script.h"

namespace GUIMenus_test {

using kfl::Value;
using gui_testing::Picture;
using time_testing::GameStructs;
namespace fs = std::filesystem;

constexpr double kMarker = 12;  // the disabled marker's width and height
constexpr double kArrowW = 8, kArrowH = 12;
constexpr double kGrey = 4210752, kLightGrey = 12632256;

// ---------------------------------------------------------------- recording functions

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}
std::string Joined() {
  std::string out;
  for (const std::string& line : Log()) out += (out.empty() ? "" : " ") + line;
  return out;
}
std::string Shown(kfl::Ref v) { return GameStructs::Show(Value(v)); }

// An action: "act(<arguments>)", each argument shown, a struct by its `text`; with the value its
// self's get_gui_element_value gives at the call when self has one.
KFL_FN(kfl_Script_t_menu_action) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  std::string line = "act(";
  for (int i = 0; i < argc; ++i) {
    const bool is_struct = kfl::truthy(f.builtin("is_struct"_b, a[i]));
    line += (i ? "," : "") + (is_struct ? "item:" + Shown(f.get(a[i], "text"_v)) : Shown(a[i]));
  }
  line += ")";
  if (kfl::truthy(f.builtin("is_method"_b, f["get_gui_element_value"_v])))
    line += "=" + Shown(f.call_on(self, "get_gui_element_value"_v));
  Log().push_back(line);
  return f.ret();
}
// A getter: its self's `t_value`.
KFL_FN(kfl_Script_t_menu_getter) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["t_value"_v]);
}
// An item's draw, noted as "<text>@x,y|<the other nine arguments>".
KFL_FN(kfl_Script_t_menu_draw) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  std::string line = Shown(f["text"_v]) + "@" + Shown(a[0]) + "," + Shown(a[1]) + "|";
  for (int i = 2; i < 11; ++i) line += (i > 2 ? "," : "") + Shown(a[i]);
  Log().push_back(line);
  return f.ret();
}
KFL_FN(kfl_Script_t_menu_item_step) {
  kfl::Frame f(code, self, other, result);
  Log().push_back(Shown(f["text"_v]) + ":step");
  return f.ret();
}
// A menu's step function: "menu_step(<selected index>)".
KFL_FN(kfl_Script_t_menu_step) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Log().push_back("menu_step(" + Shown(f.get(a[0], "curr_select_index"_v)) + ")");
  return f.ret();
}

Value Method(ScriptFunction function) {
  Value out;
  MakeMethodValue(out.raw(), function, nullptr);
  return out;
}
Value S(const char* text) { return containers_testing::S(text); }

class GUIMenus : public ::testing::Test {
 protected:
  GUIMenus() = default;
  explicit GUIMenus(std::vector<std::string> options) : run(KF_GAME_DATA, std::move(options)) {}
  void SetUp() override {
    ASSERT_TRUE(run.game.Loaded());
    Log().clear();
    s.Builtin("draw_set_font", {0.0});
    s.Builtin("draw_set_halign", {0.0});
    s.Builtin("draw_set_valign", {0.0});
  }
  // A new struct, kept in a global array: frames run the collector, which sees no test values.
  Value New(const char* constructor, std::vector<Value> args = {}) {
    Value made = s.New(constructor, std::move(args));
    Keep(made);
    return made;
  }
  void Keep(const Value& v) {
    if (kfl::is_undefined(kept)) {
      kept = s.Builtin("array_create", {0.0});
      s.SetGlobal("t_kept", kept);
    }
    s.Builtin("array_push", {kept, v});
  }
  Value Array(std::vector<Value> items) {
    Value out = s.Builtin("array_create", {0.0});
    for (Value& v : items) s.Builtin("array_push", {out, v});
    return out;
  }
  // A struct holding one property.
  Value Holder(const char* name, const Value& value) {
    Value h = New("AbstractGUIElement");
    s.SetMember(h, name, value);
    return h;
  }
  Value Option(const char* label, double value) { return New("GUIElementSelectOption", {S(label), value}); }
  Value Action() { return Method(kfl_Script_t_menu_action); }
  double Width(const char* text) { return kfl::real(s.Builtin("string_width", {S(text)})); }
  double Height(const char* text) { return kfl::real(s.Builtin("string_height", {S(text)})); }
  double Real(const Value& v, const char* member) { return kfl::real(s.Member(v, member)); }
  std::string Field(const Value& v, const char* member) { return s.Show(s.Member(v, member)); }
  std::string Ask(const Value& v, const char* method, std::vector<Value> args = {}) {
    return s.Show(s.Call(v, method, std::move(args)));
  }
  // A call's answer, then the actions it called.
  std::string Answer(const Value& v, const char* method) {
    Log().clear();
    const std::string answer = Ask(v, method);
    return answer + (Log().empty() ? "" : " ") + Joined();
  }
  // A plain item whose draw and step are noted, of the given height.
  Value Noted(const char* text, double height) {
    Value item = New("GUIElementInteractable", {S(text)});
    s.SetMember(item, "height", height);
    s.SetMember(item, "draw_gui_element", Method(kfl_Script_t_menu_draw));
    s.SetMember(item, "step", Method(kfl_Script_t_menu_item_step));
    return item;
  }
  std::string Drawn(const Value& e, std::vector<Value> args = {}) {
    Log().clear();
    s.Call(e, "draw_gui_element", std::move(args));
    return Joined();
  }

  time_testing::StructGame run{KF_GAME_DATA, {"-fixedclock"}};
  GameStructs& s = run.s;
  Value kept;
};

// ---------------------------------------------------------------- plain and value items

TEST_F(GUIMenus, PlainItemCallsItsActionWithItselfUnlessDisabledOrNone) {
  Value start = New("GUIElementInteractable", {S("START")});
  EXPECT_EQ(Field(start, "func"), "-4");
  EXPECT_EQ(Field(start, "colour"), "undefined");
  for (const char* method : {"interact", "interact_left", "interact_right", "has_value", "get_is_disabled"})
    EXPECT_EQ(Ask(start, method), "false") << method;
  EXPECT_EQ(Real(start, "width"), Width("START") + Width(" ") + kMarker);
  EXPECT_EQ(Real(start, "height"), std::max(Height("START"), kMarker));
  s.SetMember(start, "text", S("A MUCH LONGER CAPTION"));
  EXPECT_EQ(Real(start, "width"), Width("START") + Width(" ") + kMarker);  // measured once

  Value resume = New("GUIElementInteractable", {S("RESUME"), Action()});
  struct Step {
    std::function<void()> before;
    const char* answer;  // the answer, then the actions called
  };
  const Step steps[] = {
      {[] {}, "true act(item:RESUME)"},
      {[&] { s.Call(resume, "set_is_disabled", {true}); }, "false"},
      {[&] { s.Call(resume, "set_is_disabled", {false}); }, "true act(item:RESUME)"},
      {[&] { s.Call(resume, "set_is_disabled"); }, "true act(item:RESUME)"},  // undefined: not disabled
  };
  for (const Step& step : steps) {
    step.before();
    EXPECT_EQ(Answer(resume, "interact"), step.answer);
  }
  EXPECT_EQ(Ask(resume, "get_is_disabled"), "undefined");
  EXPECT_EQ(Real(resume, "width"), Width("RESUME") + Width(" ") + kMarker);  // the same enabled or not

  // Actions that cannot be called: the runtime's errors.
  EXPECT_EQ(s.Error(New("GUIElementInteractable", {S("X"), S("not a function")}), "interact"),
            "argument is not a method, unable to call");
  EXPECT_EQ(s.Error(New("GUIElementInteractable", {S("X"), 99999.0}), "interact"),
            "attempting to call invalid function with script index 99999");
}

TEST_F(GUIMenus, ValueItemKeepsItsValueAndLabelAndAddsTheGapToItsWidth) {
  Value attack = New("GUIElementInteractableValue", {S("ATTACK"), 0.0, S("Z")});
  EXPECT_EQ(Field(attack, "func"), "-4");
  EXPECT_EQ(Ask(attack, "has_value"), "true");
  EXPECT_EQ(Ask(attack, "get_gui_element_value"), "0");
  s.Call(attack, "set_gui_element_value", {3.0});
  EXPECT_EQ(Ask(attack, "get_gui_element_value"), "3");
  s.Call(attack, "set_gui_element_value");
  EXPECT_EQ(Field(attack, "value"), "undefined");
  const double w = Width("ATTACK") + Width(" ") + kMarker;
  EXPECT_EQ(Real(attack, "width"), w + Width("Z"));
  Value bare = New("GUIElementInteractableValue", {S("ATTACK"), 0.0});
  struct Case {
    Value item;
    std::vector<Value> args;
    double width;
  };
  const Case cases[] = {
      {bare, {}, w}, {bare, {8.0, 1.0}, w + 32}, {bare, {8.0, 2.0}, 2 * w + 32}, {attack, {Value(), Value()}, w + Width("Z")},
  };
  for (const Case& c : cases) EXPECT_EQ(s.Real(c.item, "get_width", c.args), c.width) << c.args.size();
  // A label written later is drawn but not measured.
  s.SetMember(attack, "value_label", S("LEFT SHIFT"));
  EXPECT_EQ(Real(attack, "width"), w + Width("Z"));
  // The action gets the item, not its value; a disabled one calls nothing.
  Value jump = New("GUIElementInteractableValue", {S("JUMP"), 2.0, S("SPACE"), Action()});
  EXPECT_EQ(Answer(jump, "interact"), "true act(item:JUMP)=2");
  s.Call(jump, "set_is_disabled", {true});
  EXPECT_EQ(Answer(jump, "interact"), "false");
  // After drawing, the horizontal alignment is left whatever it was.
  s.Builtin("draw_set_halign", {1.0});
  s.Call(attack, "draw_gui_element", {100.0, 50.0, 1.0, 1.0, 0.0, 16777215.0, 1.0, 8.0, 0.0, 1.0, 1.0});
  EXPECT_EQ(s.Show(s.Builtin("draw_get_halign")), "0");
}

// ---------------------------------------------------------------- toggles

TEST_F(GUIMenus, TogglesShowOnOrOffAndFlipBeforeTheirCallback) {
  struct Label {
    Value value;
    const char* shown;
  };
  const Label labels[] = {
      {0.5, "OFF"}, {-1.0, "OFF"}, {0.6, "ON"}, {Value(), "OFF"}, {true, "ON"}, {Holder("x", 1.0), "ON"}, {Action(), "ON"},
  };
  for (const Label& c : labels) {
    EXPECT_EQ(Ask(New("GUIElementToggle", {S("SCREEN SHAKE"), c.value}), "get_value_label"), c.shown) << s.Show(c.value);
  }

  // No callback: flips and answers true all the same.
  Value shake = New("GUIElementToggle", {S("SCREEN SHAKE"), Value()});
  EXPECT_EQ(Field(shake, "func"), "-4");
  const std::string flips[] = {"true", "false", "true"};
  for (const std::string& v : flips) {
    EXPECT_EQ(Ask(shake, "interact"), "true");
    EXPECT_EQ(Field(shake, "value"), v);
  }
  EXPECT_EQ(Ask(shake, "get_value_label"), "ON");
  for (const char* method : {"interact_left", "interact_right"}) EXPECT_EQ(Ask(shake, method), "false") << method;
  EXPECT_EQ(Field(shake, "value"), "true");
  EXPECT_EQ(Real(shake, "width"), Width("SCREEN SHAKE") + Width(" ") + kMarker);  // no label measured

  // A callback gets the new value, already written; a disabled toggle neither flips nor calls.
  Value zoom = New("GUIElementToggle", {S("SCROLL TO ZOOM"), 0.0, Action()});
  EXPECT_EQ(Answer(zoom, "interact"), "true act(true)=true");
  EXPECT_EQ(Answer(zoom, "interact"), "true act(false)=false");
  s.Call(zoom, "set_is_disabled", {true});
  EXPECT_EQ(Answer(zoom, "interact"), "false");
  EXPECT_EQ(Field(zoom, "value"), "false");

  // On a struct: a missing property reads OFF and the first flip makes it true.
  Value settings = New("AbstractGUIElement");
  Value wavy = New("GUIElementToggleStruct", {S("WAVY MENU EFFECT"), settings, S("wavy_menu")});
  EXPECT_EQ(Field(wavy, "current_option_index"), "0");
  EXPECT_EQ(Ask(wavy, "get_value_label"), "OFF");
  EXPECT_EQ(Ask(wavy, "interact"), "true");
  EXPECT_EQ(Field(settings, "wavy_menu"), "true");
  EXPECT_EQ(Field(wavy, "value"), "undefined");  // the toggle's own value is never used
  s.SetMember(settings, "wavy_menu", 0.0);  // changed from outside: shown at once
  EXPECT_EQ(Ask(wavy, "get_value_label"), "OFF");
  Value shake_on = New("GUIElementToggleStruct", {S("SCREEN SHAKE"), settings, S("wavy_menu"), Action()});
  EXPECT_EQ(Answer(shake_on, "interact"), "true act(true)=true");

  // On a getter: the flip lands in the unread value, so a callback that ignores it changes nothing.
  Value window = Holder("t_value", false);
  Value getter = s.Builtin("method", {window, Method(kfl_Script_t_menu_getter)});
  Value fullscreen = New("GUIElementToggleFunction", {S("FULLSCREEN"), getter, Action()});
  EXPECT_EQ(Ask(fullscreen, "get_value_label"), "OFF");
  EXPECT_EQ(Answer(fullscreen, "interact"), "true act(true)=false");
  EXPECT_EQ(Ask(fullscreen, "get_value_label"), "OFF");
  EXPECT_EQ(Field(fullscreen, "value"), "true");
  s.SetMember(window, "t_value", true);
  EXPECT_EQ(Ask(fullscreen, "get_value_label"), "ON");
}

// ---------------------------------------------------------------- selects

TEST_F(GUIMenus, SelectStepsThroughItsOptionsAndWritesEachChoice) {
  auto options = [&] { return Array({Option("LOW", 0), Option("MEDIUM", 1), Option("HIGH", 2)}); };
  Value settings = Holder("quality", 1.000001);
  Value select = New("GUIElementSelect", {S("QUALITY"), settings, S("quality"), options(), Action()});
  EXPECT_EQ(Field(select, "current_option_index"), "1");
  EXPECT_EQ(Field(select, "num_options"), "3");
  EXPECT_EQ(Real(select, "width"), Width("QUALITY") + Width("MEDIUM") + 2 * Width(" ") + 2 * kMarker);
  EXPECT_EQ(Real(select, "height"), std::max({Height("QUALITY"), kMarker, kArrowH}));
  struct Step {
    const char* method;
    const char* answer;
    const char* property;
  };
  const Step steps[] = {
      {"interact_right", "true act()=2", "2"}, {"interact_right", "false", "2"},      {"interact", "true act()=0", "0"},
      {"interact_left", "false", "0"},         {"interact_right", "true act()=1", "1"}, {"interact_left", "true act()=0", "0"},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(Answer(select, step.method), step.answer) << step.method;
    EXPECT_EQ(Field(settings, "quality"), step.property) << step.method;
  }
  // Disabled: nothing moves, nothing is written or called.
  s.Call(select, "set_is_disabled", {true});
  for (const char* method : {"interact", "interact_left", "interact_right"}) {
    EXPECT_EQ(Answer(select, method), "false") << method;
  }
  EXPECT_EQ(Field(settings, "quality"), "0");

  // Duplicates: the first one is current. One option: no step at all.
  Value twice = New("GUIElementSelect", {S("Q"), Holder("q", 1.0), S("q"), Array({Option("A", 1), Option("B", 1)})});
  EXPECT_EQ(Field(twice, "current_option_index"), "0");
  Value single_holder = Holder("q", 1.0);
  Value single = New("GUIElementSelect", {S("Q"), single_holder, S("q"), Array({Option("ONLY", 1)}), Action()});
  for (const char* method : {"interact", "interact_left", "interact_right"}) {
    EXPECT_EQ(Answer(single, method), "false") << method;
  }
  // No match: -1; left refuses, right and confirm go to the first option.
  for (const char* method : {"interact_right", "interact"}) {
    Value holder = Holder("q", 7.0);
    Value none = New("GUIElementSelect", {S("Q"), holder, S("q"), options()});
    EXPECT_EQ(Field(none, "current_option_index"), "-1");
    EXPECT_EQ(Ask(none, "interact_left"), "false");
    EXPECT_EQ(Ask(none, method), "true") << method;
    EXPECT_EQ(Field(none, "current_option_index"), "0") << method;
    EXPECT_EQ(Field(holder, "q"), "0") << method;
  }
  // The option itself.
  Value option = Option("ULTRA", 2);
  EXPECT_EQ(Ask(option, "get_value"), "2");
  EXPECT_EQ(Ask(option, "get_label"), "ULTRA");
  EXPECT_EQ(s.Real(option, "get_width", {8.0, 2.0}), 2 * Width("ULTRA"));
  EXPECT_EQ(s.Real(option, "get_width"), Width("ULTRA"));
  // An action that is not callable: the runtime's error, after the property was written.
  Value holder = Holder("q", 0.0);
  Value broken = New("GUIElementSelect", {S("Q"), holder, S("q"), options(), S("nope")});
  EXPECT_EQ(s.Error(broken, "interact_right"), "argument is not a method, unable to call");
  EXPECT_EQ(Field(holder, "q"), "1");
}

// ---------------------------------------------------------------- bars

TEST_F(GUIMenus, BarsStepOneBarAtATimeWithinTheirRange) {
  struct Case {
    double start;
    std::vector<const char*> methods;
    std::vector<const char*> answers;     // the answer, then the actions called
    std::vector<const char*> properties;  // the property after each step
  };
  const Case cases[] = {
      {0.6, {"interact_right", "interact", "interact", "interact_right"}, {"true act()=0.8", "true act()=1", "false", "false"}, {"0.8", "1", "1", "1"}},
      {0.55, {"interact_right", "interact_right", "interact_right"}, {"true act()=0.75", "true act()=0.95", "false"}, {"0.75", "0.95", "0.95"}},
      {0.2, {"interact_left", "interact_left", "interact_right"}, {"true act()=0", "false", "true act()=0.2"}, {"0", "0", "0.2"}},
  };
  for (const Case& c : cases) {
    Value settings = Holder("music_volume", c.start);
    Value bars = New("GUIElementBars", {S("MUSIC VOLUME"), settings, S("music_volume"), Action()});
    EXPECT_NEAR(Real(bars, "bars_num"), c.start * 5, 1e-9);
    for (size_t i = 0; i < c.methods.size(); ++i) {
      EXPECT_EQ(Answer(bars, c.methods[i]), c.answers[i]) << c.start << " " << i;
      EXPECT_EQ(Field(settings, "music_volume"), c.properties[i]) << c.start << " " << i;
    }
  }
  // The defaults and the measure: the caption, 8 bar widths, two spaces and two arrows.
  Value settings = Holder("sound_volume", 0.4);
  Value bars = New("GUIElementBars", {S("SOUND VOLUME"), settings, S("sound_volume")});
  EXPECT_EQ(Field(bars, "func"), "-4");
  EXPECT_EQ(Field(bars, "bars_max"), "5");
  EXPECT_EQ(Field(bars, "bar_width"), "2");
  EXPECT_EQ(Field(bars, "bar_height"), "6");
  EXPECT_EQ(Real(bars, "width"), Width("SOUND VOLUME") + 16 + 2 * Width(" ") + 2 * kArrowW);
  EXPECT_EQ(Real(bars, "height"), std::max(Height("SOUND VOLUME"), kMarker));
  EXPECT_EQ(s.Real(bars, "get_width", {8.0, 1.0}), Real(bars, "width") + 32);
  EXPECT_EQ(Answer(bars, "interact_left"), "true");  // no action: stepped all the same
  EXPECT_EQ(Field(settings, "sound_volume"), "0.2");
  // Disabled: refuses all three, keeps the property, calls nothing.
  Value locked = New("GUIElementBars", {S("MASTER VOLUME"), settings, S("sound_volume"), Action()});
  s.Call(locked, "set_is_disabled", {true});
  for (const char* method : {"interact", "interact_left", "interact_right"}) EXPECT_EQ(Answer(locked, method), "false") << method;
  EXPECT_EQ(Field(settings, "sound_volume"), "0.2");
  // No bars: no step, so no division by none.
  Value none = New("GUIElementBars", {S("NONE"), settings, S("sound_volume"), Action(), 0.0});
  for (const char* method : {"interact", "interact_left", "interact_right"}) EXPECT_EQ(Answer(none, method), "false") << method;
  // A missing property: the runtime's conversion error when the count is taken.
  Value empty = New("AbstractGUIElement");
  std::vector<Value> args = {S("X"), empty, S("missing")};
  args.insert(args.begin(), s.Global("GUIElementBars"));
  std::vector<RValue*> p;
  for (Value& v : args) p.push_back(v.raw());
  Value out;
  auto* caller = reinterpret_cast<CInstance*>(empty.raw()->m_pObj);
  std::string error = "(no error)";
  try {
    CallBuiltinByIndex(caller, caller, out.raw(), int(p.size()), Function_FindBuiltin("@@NewKFLObject@@"), p.data());
  } catch (const ZQKFLException& e) {
    Exception_FinishCatch();
    error = e.IsErrorStruct() ? e.MemberText("message") : s.Show(Value(kfl::Ref(e.Value())));
  }
  EXPECT_NE(error.find("incorrect type"), std::string::npos) << error;
}

// ---------------------------------------------------------------- the menu

TEST_F(GUIMenus, MenuMovesWrapAndSkipWhatCannotBeSelected) {
  struct Case {
    const char* what;
    std::vector<int> disabled;  // -1: an undefined entry at 1
    int from;
    const char* move;
    const char* answer;
    int to;
    bool pops;
  };
  const Case cases[] = {
      {"up from the first wraps to the last", {}, 0, "move_selection_up", "true", 4, true},
      {"down from the last wraps to the first", {}, 4, "move_selection_down", "true", 0, true},
      {"down skips disabled items", {1, 2}, 0, "move_selection_down", "true", 3, true},
      {"up skips disabled items", {1, 2}, 3, "move_selection_up", "true", 0, true},
      {"nothing selectable: up", {0, 1, 2, 3, 4}, 2, "move_selection_up", "false", 2, false},
      {"nothing selectable: down", {0, 1, 2, 3, 4}, 2, "move_selection_down", "false", 2, false},
      {"only the selected one: up", {0, 1, 3, 4}, 2, "move_selection_up", "true", 2, true},
      {"only the selected one: down", {0, 1, 3, 4}, 2, "move_selection_down", "true", 2, true},
      {"an undefined entry counts as disabled", {-1}, 0, "move_selection_down", "true", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Value> items;
    for (int i = 0; i < 5; ++i) items.push_back(New("GUIElementInteractable", {S(("ITEM " + std::to_string(i)).c_str())}));
    for (int d : c.disabled)
      if (d >= 0) s.Call(items[size_t(d)], "set_is_disabled", {true});
    Value menu = New("GUIMenu", {Array(items)});
    if (c.disabled == std::vector<int>{-1}) s.Builtin("array_set", {s.Member(menu, "elements"), 1.0, Value()});
    EXPECT_EQ(Field(menu, "curr_select_index"), "0");
    s.SetMember(menu, "curr_select_index", double(c.from));
    EXPECT_EQ(Ask(menu, c.move), c.answer);
    EXPECT_EQ(Real(menu, "curr_select_index"), c.to);
    Value scaler = s.Member(menu, "scaler");
    EXPECT_NEAR(Real(scaler, "xscale"), c.pops ? 1.5 : 1.2, 1e-9);
    EXPECT_NEAR(Real(scaler, "yscale"), c.pops ? 1.32 : 1.2, 1e-9);
  }
}

TEST_F(GUIMenus, MenuForwardsInputsAndSquishesOnlyWhenTheItemAccepts) {
  Value settings = Holder("music_volume", 1.0);
  Value start = New("GUIElementInteractable", {S("START")});  // no action: refuses
  Value wavy = New("GUIElementToggleStruct", {S("WAVY MENU EFFECT"), settings, S("wavy_menu")});
  Value music = New("GUIElementBars", {S("MUSIC VOLUME"), settings, S("music_volume")});
  Value again = New("GUIElementInteractable", {S("START"), Action()});
  Value menu = New("GUIMenu", {Array({start, wavy, music, again}), Method(kfl_Script_t_menu_step)});
  struct Case {
    int selected;
    const char* input;
    const char* answer;
  };
  const Case cases[] = {
      {0, "interact", "false"},        {0, "interact_left", "false"}, {0, "interact_right", "false"},
      {1, "interact", "true"},         {1, "interact_left", "false"}, {1, "interact_right", "false"},
      {2, "interact_right", "false"},  {2, "interact_left", "true"},  {2, "interact", "true"},
      {3, "interact", "true"},
  };
  for (const Case& c : cases) {
    Value scaler = New("Scaler", {1.2, 1.2});
    s.SetMember(menu, "scaler", scaler);
    s.SetMember(menu, "curr_select_index", double(c.selected));
    EXPECT_EQ(Ask(menu, c.input), c.answer) << c.selected << " " << c.input;
    const bool squished = std::string(c.answer) == "true";
    EXPECT_EQ(Real(scaler, "xscalespd"), squished ? 0.1 : 0) << c.selected << " " << c.input;
    EXPECT_EQ(Real(scaler, "yscalespd"), squished ? -0.15 : 0) << c.selected << " " << c.input;
    EXPECT_EQ(Real(menu, "curr_select_index"), c.selected);  // inputs never move the selection
  }
  EXPECT_EQ(Field(settings, "wavy_menu"), "true");
  EXPECT_EQ(Field(settings, "music_volume"), "1");

  // Items by text: the first of two equal ones; none of an unknown one.
  EXPECT_EQ(Ask(menu, "get_item", {S("START")}), s.Show(start));
  EXPECT_EQ(Field(s.Call(menu, "get_item", {S("START")}), "func"), "-4");
  EXPECT_EQ(Ask(menu, "get_item", {S("QUIT")}), "undefined");
  s.SetMember(menu, "curr_select_index", 2.0);
  EXPECT_EQ(Field(s.Call(menu, "get_current_item"), "text"), "MUSIC VOLUME");
  EXPECT_EQ(Ask(menu, "get_debug_text"), "\nMenu selected index: 2\nNum items: 4");
  // Its size is the column's.
  const double heights = Real(start, "height") + Real(wavy, "height") + Real(music, "height") + Real(again, "height");
  EXPECT_EQ(s.Real(menu, "get_height", {2.0, 1.0}), heights + 6);
  EXPECT_EQ(Real(menu, "width"), std::max({Real(start, "width"), Real(wavy, "width"), Real(music, "width")}));

  // step: the scaler, the step function with the menu, then each item.
  Value noted = New("GUIMenu", {Array({Noted("A", 10), Noted("B", 10)}), Method(kfl_Script_t_menu_step)});
  s.Call(noted, "move_selection_down");
  Value scaler = s.Member(noted, "scaler");
  Log().clear();
  s.Call(noted, "step");
  EXPECT_EQ(Joined(), "menu_step(1) A:step B:step");
  EXPECT_LT(Real(scaler, "xscale"), 1.5);  // the pop eases back from the first step on
}

TEST_F(GUIMenus, MenuDrawsTheSelectionLargeAndTheRestGreyAndFading) {
  std::vector<Value> items;
  for (const char* text : {"A", "B", "C", "D", "E"}) items.push_back(Noted(text, 10));
  Value menu = New("GUIMenu", {Array(items)});
  EXPECT_EQ(Drawn(menu, {100.0, 50.0, 1.0, 1.0, 0.0, 255.0, 1.0, 20.0, 8.0, 0.0, 0.0}),
            "A@102,50|1.2,1.2,0,255,1,20,8,0,0 B@100,61|1,1,0,12632256,0.88,20,8,0,0 "
            "C@100,72|1,1,0,12632256,0.76,20,8,0,0 D@100,83|1,1,0,12632256,0.67,20,8,0,0 "
            "E@100,94|1,1,0,12632256,0.67,20,8,0,0");
  // A disabled item keeps the colour and alpha passed; the distance counts from the selection.
  s.Call(items[3], "set_is_disabled", {true});
  s.SetMember(menu, "curr_select_index", 2.0);
  EXPECT_EQ(Drawn(menu, {0.0, 0.0, 2.0, 2.0, 0.0, 255.0, 0.5, 10.0, 0.0, 0.0, 0.0}),
            "A@0,0|2,2,0,12632256,0.335,10,0,0,0 B@0,22|2,2,0,12632256,0.38,10,0,0,0 C@1,44|2.4,2.4,0,255,0.5,10,0,0,0 "
            "D@0,66|2,2,0,255,0.5,10,0,0,0 E@0,88|2,2,0,12632256,0.335,10,0,0,0");
  // A disabled first item is selected at first but drawn as disabled; confirm still goes to it.
  s.Call(items[0], "set_is_disabled", {true});
  s.SetMember(menu, "curr_select_index", 0.0);
  EXPECT_EQ(Drawn(menu, {0.0, 0.0}).substr(0, 30), "A@0,0|1,1,0,16777215,1,0,0,0,0");
  EXPECT_EQ(Ask(menu, "interact"), "false");
  // Vertical alignment: the column of three items of height 10 moves up by (30 + 2) / 2 or all of it.
  Value three = New("GUIMenu", {Array({Noted("A", 10), Noted("B", 10), Noted("C", 10)})});
  struct Align {
    double valign;
    const char* ys;
  };
  const Align aligns[] = {{1, "84 95 106"}, {2, "68 79 90"}, {0, "100 111 122"}};
  for (const Align& c : aligns) {
    Drawn(three, {50.0, 100.0, 1.0, 1.0, Value(), Value(), Value(), 0.0, 30.0, 0.0, c.valign});
    std::string ys;
    for (const std::string& line : Log()) {
      const size_t comma = line.find(','), bar = line.find('|');
      ys += (ys.empty() ? "" : " ") + line.substr(comma + 1, bar - comma - 1);
    }
    EXPECT_EQ(ys, c.ys) << c.valign;
  }
}

// Corners left open: an empty menu or select, a menu without a step function.
TEST_F(GUIMenus, EmptyMenusAndSelectsAnswerQuietly) {
  Value menu = New("GUIMenu", {Array({})});
  for (const char* method : {"move_selection_up", "move_selection_down", "interact", "interact_left", "interact_right"})
    EXPECT_EQ(Ask(menu, method), "false") << method;
  EXPECT_EQ(Ask(menu, "get_current_item"), "undefined");
  EXPECT_EQ(Ask(menu, "get_item", {S("START")}), "undefined");
  EXPECT_EQ(s.Real(menu, "get_height", {4.0, 2.0}), 0);
  EXPECT_EQ(Drawn(menu, {10.0, 10.0, 1.0, 1.0, 0.0, 255.0, 1.0, 8.0, 8.0, 1.0, 1.0}), "");
  EXPECT_NEAR(Real(s.Member(menu, "scaler"), "xscale"), 1.2, 1e-9);
  // No step function: the step calls none and still steps the scaler and the items.
  Value still = New("GUIMenu", {Array({Noted("A", 10)})});
  s.Call(still, "move_selection_up");
  Log().clear();
  s.Call(still, "step");
  EXPECT_EQ(Joined(), "A:step");
  EXPECT_LT(Real(s.Member(still, "scaler"), "xscale"), 1.5);

  Value holder = Holder("q", 1.0);
  Value select = New("GUIElementSelect", {S("Q"), holder, S("q"), Array({}), Action()});
  EXPECT_EQ(Field(select, "num_options"), "0");
  EXPECT_EQ(Field(select, "current_option_index"), "-1");
  EXPECT_EQ(Real(select, "width"), Width("Q") + 2 * Width(" ") + 2 * kMarker);
  for (const char* method : {"interact", "interact_left", "interact_right"}) EXPECT_EQ(Answer(select, method), "false") << method;
  s.Call(select, "draw_gui_element", {10.0, 10.0});  // nothing to draw, no error
  EXPECT_EQ(Field(holder, "q"), "1");
}

// ---------------------------------------------------------------- pictures

class GUIMenusDrawn : public GUIMenus {
 protected:
  GUIMenusDrawn() : GUIMenus({"-fixedclock", "-realgraphics"}) {}
};

// The reach an item gives left and right of its x (what a centred menu lines its column up by)
// is where its drawing ends, centred, at two scales: to a pixel at the left, and at the right
// to the glyphs' spacing column.
TEST_F(GUIMenusDrawn, ItemsReachWhereTheyDraw) {
  Picture picture(s, 256);
  Value settings = Holder("quality", 1.0);
  s.SetMember(settings, "volume", 0.6);
  struct Case {
    const char* what;
    std::function<Value()> make;
    bool disabled;
  };
  const Case cases[] = {
      {"plain", [&] { return New("GUIElementInteractable", {S("RESUME")}); }, false},
      {"plain, disabled", [&] { return New("GUIElementInteractable", {S("RESUME")}); }, true},
      {"value", [&] { return New("GUIElementInteractableValue", {S("ATTACK"), 0.0, S("Z")}); }, false},
      {"value, disabled", [&] { return New("GUIElementInteractableValue", {S("ATTACK"), 0.0, S("Z")}); }, true},
      {"toggle", [&] { return New("GUIElementToggle", {S("SHAKE"), false}); }, false},
      {"bars", [&] { return New("GUIElementBars", {S("VOL"), settings, S("volume")}); }, false},
      {"select", [&] { return New("GUIElementSelect", {S("Q"), settings, S("quality"), Array({Option("LOW", 0), Option("MEDIUM", 1)})}); }, false},
  };
  for (const Case& c : cases)
    for (double scale : {1.0, 2.0}) {
      Value item = c.make();
      if (c.disabled) s.Call(item, "set_is_disabled", {true});
      const std::vector<uint32_t> p = picture.Draw([&] {
        s.Builtin("draw_set_halign", {1.0});
        s.Call(item, "draw_gui_element", {128.0, 40.0, scale, scale, 0.0, 16777215.0, 1.0, 8.0, 0.0, 1.0, 0.0});
      });
      const std::vector<int> lit = picture.LitColumns(p, 0, 255);
      ASSERT_FALSE(lit.empty()) << c.what;
      const double before = kfl::real(s.Call(item, "get_width_before", {8.0, scale}));
      const double after = kfl::real(s.Call(item, "get_width_after", {8.0, scale}));
      EXPECT_NEAR(lit.front(), 128 - before, 1) << c.what << " at " << scale;
      EXPECT_LE(lit.back() + 1, 128 + after) << c.what << " at " << scale;
      EXPECT_GE(lit.back() + 1, 128 + after - 1 - scale) << c.what << " at " << scale;
    }
}

// The arrows of a select and of a bars item point away from the value and the bars between
// them at the scales 1 to 4: the outermost lit column of each (its tip) holds at most a third of
// the pixels of the arrow's fullest column (its base).
TEST_F(GUIMenusDrawn, ArrowsPointAwayFromWhatTheyStandAbout) {
  Picture picture(s, 256);
  Value settings = Holder("quality", 1.0);
  s.SetMember(settings, "volume", 0.6);
  const struct {
    const char* what;
    std::function<Value()> make;
  } cases[] = {
      {"select", [&] { return New("GUIElementSelect", {S("Q"), settings, S("quality"), Array({Option("LOW", 0), Option("MID", 1), Option("HI", 2)})}); }},
      {"bars", [&] { return New("GUIElementBars", {S(""), settings, S("volume")}); }},
  };
  for (const auto& c : cases)
    for (double scale : {1.0, 2.0, 3.0, 4.0}) {
      Value item = c.make();
      const std::vector<uint32_t> p = picture.Draw([&] {
        s.Builtin("draw_set_halign", {0.0});
        s.Call(item, "draw_gui_element", {20.0, 128.0, scale, scale, 0.0, 16777215.0, 1.0, 8.0 * scale});
      });
      const std::vector<int> lit = picture.LitColumns(p, 0, 255);
      ASSERT_FALSE(lit.empty()) << c.what;
      ASSERT_LT(lit.back(), 255) << c.what << " at " << scale << ": all of it in the picture";
      auto count = [&](int x) {
        int n = 0;
        for (int y = 0; y < 256; ++y) n += picture.At(p, x, y) != 0;
        return n;
      };
      const int arrow = int(kArrowW * scale);
      int left_base = 0, right_base = 0;
      for (int x = lit.front(); x < lit.front() + arrow; ++x) left_base = std::max(left_base, count(x));
      for (int x = lit.back() - arrow + 1; x <= lit.back(); ++x) right_base = std::max(right_base, count(x));
      EXPECT_LE(3 * count(lit.front()), left_base) << c.what << " at " << scale << ": the left arrow's tip on its left";
      EXPECT_LE(3 * count(lit.back()), right_base) << c.what << " at " << scale << ": the right arrow's tip on its right";
    }
}

TEST_F(GUIMenusDrawn, ValueItemsSplitAroundTheirX) {
  Picture picture(s, 256);
  Value settings = Holder("screen_shake", true);
  struct Case {
    std::function<Value()> make;
    double spacing;
  };
  const Case cases[] = {
      {[&] { return New("GUIElementInteractableValue", {S("ATTACK"), 0.0, S("Z")}); }, 8},
      {[&] { return New("GUIElementInteractableValue", {S("ATTACK"), 0.0, S("Z")}); }, 0},
      {[&] { return New("GUIElementToggle", {S("SHAKE"), false}); }, 8},
      {[&] { return New("GUIElementToggleStruct", {S("SHAKE"), settings, S("screen_shake")}); }, 8},
      {[&] { return New("GUIElementToggle", {S("SHAKE"), true}); }, 0},
  };
  for (const Case& c : cases) {
    const double spacing = c.spacing;
    Value item = c.make();
    const std::vector<uint32_t> p = picture.Draw([&] {
      s.Builtin("draw_set_halign", {1.0});  // the item sets its own alignment
      s.Call(item, "draw_gui_element", {100.0, 40.0, 1.0, 1.0, 45.0, 16777215.0, 1.0, spacing, 0.0, 2.0, 2.0});
    });
    const std::vector<int> caption = picture.LitColumns(p, 0, 99), label = picture.LitColumns(p, 100, 255);
    ASSERT_FALSE(caption.empty());
    ASSERT_FALSE(label.empty());
    const int end = int(100 - 2 * spacing), start = int(100 + 2 * spacing);
    EXPECT_LE(caption.back(), end) << spacing;
    EXPECT_GE(caption.back(), end - 3) << spacing;
    EXPECT_GE(label.front(), start - 1) << spacing;
    EXPECT_LE(label.front(), start + 2) << spacing;
    EXPECT_EQ(picture.LitColumns(p, end + 1, start - 2), std::vector<int>{}) << spacing;
  }
  // Disabled: the marker follows the label, never the caption; the caption is drawn the same.
  for (Value item : {New("GUIElementInteractableValue", {S("ATTACK"), 0.0, S("Z")}), New("GUIElementToggle", {S("SHAKE"), true})}) {
    const std::vector<uint32_t> enabled = picture.Draw([&] { s.Call(item, "draw_gui_element", {100.0, 40.0, 1.0, 1.0, 0.0, 16777215.0, 1.0, 8.0}); });
    s.Call(item, "set_is_disabled", {true});
    const std::vector<uint32_t> disabled = picture.Draw([&] { s.Call(item, "draw_gui_element", {100.0, 40.0, 1.0, 1.0, 0.0, 16777215.0, 1.0, 8.0}); });
    EXPECT_EQ(picture.LitColumns(disabled, 0, 99), picture.LitColumns(enabled, 0, 99));
    EXPECT_GT(picture.LitColumns(disabled, 100, 255).back(), picture.LitColumns(enabled, 100, 255).back() + 8);
  }
}

TEST_F(GUIMenusDrawn, PlainItemDrawsUnrotatedInThePassedColourWithTheMarkerWhenDisabled) {
  Picture picture(s, 256);
  Value item = New("GUIElementInteractable", {S("START")});
  auto draw = [&](double angle, double colour) {
    return picture.Draw([&] { s.Call(item, "draw_gui_element", {20.0, 20.0, 2.0, 2.0, angle, colour}); });
  };
  const std::vector<uint32_t> plain = draw(0, 16777215);
  EXPECT_EQ(draw(45, 16777215), plain);
  const std::vector<uint32_t> red = draw(0, 255);
  int lit = 0, other = 0;
  for (uint32_t pixel : red) {
    if (!pixel) continue;
    ++lit;
    if ((pixel >> 8 & 0xFF) > 0x15 || (pixel & 0xFF) > 0x15) ++other;  // the outline is 0x151515
  }
  EXPECT_GT(lit, 100);
  EXPECT_EQ(other, 0);
  s.Call(item, "set_is_disabled", {true});
  const std::vector<uint32_t> disabled = draw(0, 16777215);
  // The marker (red) one scaled space after the caption's end, twice its own width long.
  const int end = picture.LitColumns(plain, 0, 255).back();
  const int last = picture.LitColumns(disabled, 0, 255).back();
  EXPECT_GE(last, end + int(2 * kMarker));
  EXPECT_LE(last, end + int(2 * (kMarker + Width(" "))) + 4);
  int marker = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = end + 1; x <= last; ++x) {
      const uint32_t pixel = picture.At(disabled, x, y);
      if ((pixel >> 16) > 0x90 && (pixel >> 8 & 0xFF) < 0x60) ++marker;
    }
  EXPECT_GT(marker, 20);
  int before = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = end + 1; x <= last; ++x) before += picture.At(plain, x, y) != 0;
  EXPECT_EQ(before, 0);
}

TEST_F(GUIMenusDrawn, SelectGreysTheArrowThatCannotStepAndDrawsOpaque) {
  Picture picture(s, 256);
  auto options = [&] { return Array({Option("LOW", 0), Option("MEDIUM", 1), Option("HIGH", 2)}); };
  // The brightest red of the left and of the right arrow (the row's first and last 8 lit columns).
  auto arrows = [&](const Value& select, double alpha) {
    const std::vector<uint32_t> p = picture.Draw([&] { s.Call(select, "draw_gui_element", {40.0, 40.0, 1.0, 1.0, 0.0, 16777215.0, alpha}); });
    const std::vector<int> lit = picture.LitColumns(p, 0, 255);
    std::pair<uint32_t, uint32_t> out{0, 0};
    if (lit.empty()) return out;
    for (int y = 0; y < 256; ++y)
      for (int x = lit.front(); x < lit.front() + int(kArrowW); ++x) out.first = std::max(out.first, picture.At(p, x, y) >> 16);
    for (int y = 0; y < 256; ++y)
      for (int x = lit.back() - int(kArrowW) + 1; x <= lit.back(); ++x) out.second = std::max(out.second, picture.At(p, x, y) >> 16);
    return out;
  };
  struct Case {
    double value;
    int count;
    bool left_lit, right_lit;
  };
  const Case cases[] = {{0, 3, false, true}, {1, 3, true, true}, {2, 3, true, false}, {0, 1, false, false}, {7, 3, false, true}};
  for (const Case& c : cases) {
    Value all = options();
    if (c.count == 1) all = Array({Option("ONLY", 0)});
    Value select = New("GUIElementSelect", {S("QUALITY"), Holder("q", c.value), S("q"), all});
    const auto [left, right] = arrows(select, 1);
    EXPECT_EQ(left > 0x40, c.left_lit) << c.value << " " << c.count << " " << left;
    EXPECT_EQ(right > 0x40, c.right_lit) << c.value << " " << c.count << " " << right;
    EXPECT_GT(std::min(left, right), 0u) << c.value;  // grey, not missing
    EXPECT_EQ(arrows(select, 0.3), arrows(select, 1)) << c.value;  // the alpha argument is not used
  }
  // No options: nothing drawn.
  Value none = New("GUIElementSelect", {S("QUALITY"), Holder("q", 0.0), S("q"), Array({})});
  EXPECT_EQ(picture.Draw([&] { s.Call(none, "draw_gui_element", {40.0, 40.0}); }), std::vector<uint32_t>(256 * 256, 0));
}

TEST_F(GUIMenusDrawn, BarsStandBetweenTheirArrowsAndLeaveTheAlphaAsItWas) {
  Picture picture(s, 256);
  Value settings = Holder("music_volume", 0.6);
  Value bars = New("GUIElementBars", {S("MUSIC VOLUME"), settings, S("music_volume")});
  const int y = 64;
  const std::vector<uint32_t> p = picture.Draw([&] { s.Call(bars, "draw_gui_element", {100.0, double(y), 1.0, 1.0, 0.0, 16777215.0, 1.0, 8.0}); });
  // Bars from 1 left of 118 to 134 to 1 right of them, 3 above and below y (the filled rectangle
  // takes in both corner pixels): three lit, two dark grey; black between them.
  for (int i = 0; i < 5; ++i) {
    const int centre = 118 + 4 * i;
    for (int x : {centre - 1, centre, centre + 1})
      for (int dy : {-3, 0, 3}) EXPECT_EQ(picture.At(p, x, y + dy), i < 3 ? 0xFFFFFFu : 0x404040u) << i << " " << x << " " << dy;
    EXPECT_EQ(picture.At(p, centre, y - 4), 0u) << i;
    EXPECT_EQ(picture.At(p, centre, y + 4), 0u) << i;
    EXPECT_EQ(picture.At(p, centre + 2, y), 0u) << i;
  }
  // The arrows: the left one ends at 114, the mirrored right one starts at 138; the caption ends at 84.
  const std::vector<int> left = picture.LitColumns(p, 100, 116), right = picture.LitColumns(p, 136, 160);
  ASSERT_FALSE(left.empty());
  ASSERT_FALSE(right.empty());
  EXPECT_GE(left.front(), 106);
  EXPECT_LE(left.back(), 113);
  EXPECT_GE(right.front(), 138);
  EXPECT_LE(right.back(), 146);
  EXPECT_EQ(picture.LitColumns(p, 85, 105), std::vector<int>{});
  EXPECT_GE(picture.LitColumns(p, 0, 84).back(), 81);
  // The right arrow in colour (not all bars lit), the left one too (some are).
  auto brightest = [&](const std::vector<uint32_t>& q, int from, int to) {
    uint32_t most = 0;
    for (int x = from; x <= to; ++x)
      for (int yy = y - 6; yy < y + 6; ++yy) most = std::max(most, q.at(size_t(yy) * 256 + size_t(x)) >> 16);
    return most;
  };
  EXPECT_GT(brightest(p, 106, 113), 0xC0u);
  EXPECT_GT(brightest(p, 138, 146), 0xC0u);
  // No bars: both arrows dark grey.
  Value none = New("GUIElementBars", {S("MUSIC VOLUME"), settings, S("music_volume"), Value(), 0.0});
  const std::vector<uint32_t> q = picture.Draw([&] { s.Call(none, "draw_gui_element", {100.0, double(y), 1.0, 1.0, 0.0, 16777215.0, 1.0, 8.0}); });
  EXPECT_LE(brightest(q, 106, 113), 0x40u);
  EXPECT_LE(brightest(q, 114, 126), 0x40u);
  EXPECT_GT(brightest(q, 106, 126), 0u);
  // At alpha 0.5 the bars are half lit, and the draw alpha is what it was before.
  s.Builtin("draw_set_alpha", {0.75});
  const std::string alpha_before = s.Show(s.Builtin("draw_get_alpha"));
  const std::vector<uint32_t> half = picture.Draw([&] { s.Call(bars, "draw_gui_element", {100.0, double(y), 1.0, 1.0, 0.0, 16777215.0, 0.5, 8.0}); });
  EXPECT_NEAR(double(picture.At(half, 118, y) & 0xFF), 128, 2);
  EXPECT_NEAR(double(picture.At(half, 134, y) & 0xFF), 32, 2);
  EXPECT_EQ(s.Show(s.Builtin("draw_get_alpha")), alpha_before);
  EXPECT_EQ(s.Show(s.Builtin("draw_get_halign")), "0");
  s.Builtin("draw_set_alpha", {1.0});
}

TEST_F(GUIMenusDrawn, MenuPictureIsItsItemsDrawnAsTheSelectionSays) {
  Picture picture(s, 256);
  std::vector<Value> items;
  for (const char* text : {"START", "SETTINGS", "CONTROLS", "CREDITS", "QUIT"}) items.push_back(New("GUIElementInteractable", {S(text)}));
  Value menu = New("GUIMenu", {Array(items)});
  const double x = 40, y = 20, spacing = 20;
  const std::vector<uint32_t> drawn = picture.Draw([&] { s.Call(menu, "draw_gui_element", {x, y, 1.0, 1.0, 0.0, 16777215.0, 1.0, spacing, 0.0}); });
  // The same items drawn one by one: the first indented at 1.2, the rest grey and fading.
  const double alphas[] = {1, 0.88, 0.76, 0.67, 0.67};
  const std::vector<uint32_t> expected = picture.Draw([&] {
    double cursor = y;
    for (size_t i = 0; i < items.size(); ++i) {
      const bool first = i == 0;
      s.Call(items[i], "draw_gui_element", {x + (first ? spacing * 0.1 : 0), cursor, first ? 1.2 : 1.0, first ? 1.2 : 1.0, 0.0,
                                            first ? 16777215.0 : kLightGrey, alphas[i]});
      cursor += Real(items[i], "height") + 1;
    }
  });
  EXPECT_EQ(drawn, expected);
  // The first item is brighter than the second, the second than the fourth.
  auto brightest_row = [&](double top, double height) {
    uint32_t most = 0;
    for (int yy = int(top); yy < int(top + height); ++yy)
      for (int xx = 0; xx < 256; ++xx) most = std::max(most, picture.At(drawn, xx, yy) & 0xFF);
    return most;
  };
  const double h = Real(items[0], "height") + 1;
  EXPECT_GT(brightest_row(y, h), brightest_row(y + h, h));
  EXPECT_GT(brightest_row(y + h, h), brightest_row(y + 3 * h, h));
  EXPECT_NE(drawn, std::vector<uint32_t>(256 * 256, 0));
}

// ---------------------------------------------------------------- a recorded run

// A folder of the test's own, which is also the save area.
struct TempDir {
  TempDir() {
    path = fs::temp_directory_path() / ("kf_menus_" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
    ::setenv("KILNFORGE_SAVE_DIR", path.c_str(), 1);
  }
  ~TempDir() {
    ::unsetenv("KILNFORGE_SAVE_DIR");
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

std::string Recording(const TempDir& dir, const std::string& text) {
  std::string error;
  const std::vector<uint8_t> bytes = kfrec::BuildRecording(text, &error);
  EXPECT_TRUE(error.empty()) << error;
  const fs::path file = dir.path / "menu.rec";
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return file.string();
}

// The shell's menu step: a move, then left, right or confirm, each noted when the menu took it;
// and every frame whose input says down.
KFL_FN(kfl_Script_t_menu_input_step) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value input = f.global("t_input"_v);
  if (kfl::truthy(f.get(input, "down"_v))) Log().push_back("down");
  if (kfl::truthy(f.get(input, "up"_v)) && kfl::truthy(f.call_on(a[0], "move_selection_up"_v))) {
    Log().push_back("moved");
  } else if (kfl::truthy(f.get(input, "down"_v)) && kfl::truthy(f.call_on(a[0], "move_selection_down"_v))) {
    Log().push_back("moved");
  }
  if (kfl::truthy(f.get(input, "left"_v)) && kfl::truthy(f.call_on(a[0], "interact_left"_v))) {
    Log().push_back("left");
  } else if (kfl::truthy(f.get(input, "right"_v)) && kfl::truthy(f.call_on(a[0], "interact_right"_v))) {
    Log().push_back("right");
  } else if (kfl::truthy(f.get(input, "select"_v)) && kfl::truthy(f.call_on(a[0], "interact"_v))) {
    Log().push_back("select");
  }
  return f.ret();
}

TEST(GUIMenusRecorded, RightDownAndEnterSetTheVolumeAndFlipTheToggle) {
  TempDir dir;
  const std::string recording = Recording(dir, R"(frames 40
frame 5 key 39 down    # Right: the music volume up one bar
frame 6 key 39 up
frame 15 key 40 down   # Down to the toggle, held for three frames
frame 18 key 40 up
frame 25 key 13 down   # Enter: flip it
frame 26 key 13 up
)");
  time_testing::StructGame run(KF_GAME_DATA, {"-fixedclock", "-playback", recording});
  ASSERT_TRUE(run.game.Loaded());
  GameStructs& s = run.s;
  Log().clear();
  Value input = s.New("InputManager");
  s.SetGlobal("t_input", input);
  Value settings = s.New("AbstractGUIElement");
  s.SetMember(settings, "music_volume", 0.6);
  s.SetGlobal("t_settings", settings);
  Value bars = s.New("GUIElementBars", {S("MUSIC VOLUME"), settings, S("music_volume"), Method(kfl_Script_t_menu_action)});
  Value wavy = s.New("GUIElementToggleStruct", {S("WAVY MENU EFFECT"), settings, S("wavy_menu")});
  Value items = s.Builtin("array_create", {0.0});
  s.Builtin("array_push", {items, bars});
  s.Builtin("array_push", {items, wavy});
  Value menu = s.New("GUIMenu", {items, Method(kfl_Script_t_menu_input_step)});
  s.SetGlobal("t_menu", menu);
  std::vector<std::string> frames;
  for (int frame = 1; frame <= 40; ++frame) {
    ASSERT_TRUE(run.game.Step(1));
    Log().clear();
    s.Call(input, "step");
    s.Call(menu, "step");
    if (!Log().empty()) frames.push_back(std::to_string(frame) + ":" + Joined());
  }
  EXPECT_EQ(frames, (std::vector<std::string>{"5:act()=0.8 right", "15:down moved", "25:select"}));
  EXPECT_EQ(s.Show(s.Member(settings, "music_volume")), "0.8");
  EXPECT_EQ(s.Show(s.Member(settings, "wavy_menu")), "true");
  EXPECT_EQ(s.Show(s.Member(menu, "curr_select_index")), "1");
}

}  // namespace GUIMenus_test
