// The GUI framework over the running game: the element base and the sprite element (sizes, the
// animation that always wraps, set_sprite); scenes (placement by alignment, elements disabled
// and enabled in place, step and cleanup); the controller (scene registry and events, the
// states, the sizes of a frame, the conversions, the debug text); the text element; and the
// pictures read back through the OpenGL device: the scene through the GUI surface with and
// without the wavy shader, the cinematic bars, the transition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/scripts/foundation/enums.h"
#include "game/scripts/gui/GUIPictureTestSupport.h"
#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/testing/GameFile.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "testing/MesaDrivers.h"

KFL_DECLARE(kfl_Script_GUIElementSprite);

namespace GUIController_test {

using kfl::Value;
using gui_testing::Picture;
using time_testing::GameStructs;
namespace Transition = kfl::enums::TransitionState;

// ---------------------------------------------------------------- recording elements
// Base elements whose operations are members of their own: each call is written to the log as
// "<tag>:<what>", a draw with its anchor and the alignments it was handed.

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}
std::string Joined() {
  std::string out;
  for (const std::string& line : Log()) out += (out.empty() ? "" : " ") + line;
  return out;
}
void Note(kfl::Frame& f, CInstance* self, const char* what) {
  Log().push_back(std::string(kfl::text(f.get(self, "tag"_v))) + ":" + what);
}

KFL_FN(kfl_Script_t_gui_draw) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  std::string line = std::string(kfl::text(f["tag"_v])) + "@";
  for (int i : {0, 1, 9, 10}) line += (i ? "," : "") + GameStructs::Show(Value(a[i]));
  Log().push_back(line);
  // The scene passes undefined for angle, colour and alpha, and the spacing.
  EXPECT_TRUE(kfl::is_undefined(a[4]) && kfl::is_undefined(a[5]) && kfl::is_undefined(a[6])) << line;
  return f.ret();
}
KFL_FN(kfl_Script_t_gui_step) {
  kfl::Frame f(code, self, other, result);
  Note(f, self, "step");
  return f.ret();
}
KFL_FN(kfl_Script_t_gui_cleanup) {
  kfl::Frame f(code, self, other, result);
  Note(f, self, "cleanup");
  return f.ret();
}
KFL_FN(kfl_Script_t_gui_enabled) {
  kfl::Frame f(code, self, other, result);
  Note(f, self, "enabled");
  return f.ret();
}
KFL_FN(kfl_Script_t_gui_disabled) {
  kfl::Frame f(code, self, other, result);
  Note(f, self, "disabled");
  return f.ret();
}
KFL_FN(kfl_Script_t_gui_active) {
  kfl::Frame f(code, self, other, result);
  Note(f, self, "active");
  return f.ret();
}
KFL_FN(kfl_Script_t_gui_deactive) {
  kfl::Frame f(code, self, other, result);
  Note(f, self, "deactive");
  return f.ret();
}
// A scene's step function: notes the scene it was handed.
KFL_FN(kfl_Script_t_gui_scene_step) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Log().push_back(std::string("scene step ") + kfl::text(f.get(a[0], "scene_name"_v)));
  return f.ret();
}
// An element that draws two rectangles of its own (a picture no wave leaves unchanged).
KFL_FN(kfl_Script_t_gui_draw_boxes) {
  kfl::Frame f(code, self, other, result);
  f.builtin("draw_rectangle_colour"_b, 10.0, 10.0, 40.0, 30.0, 65280.0, 65280.0, 65280.0, 65280.0, false);
  f.builtin("draw_rectangle_colour"_b, 20.0, 40.0, 70.0, 44.0, 16711680.0, 16711680.0, 16711680.0, 16711680.0, false);
  return f.ret();
}

// new GUIElementSprite(9999): a sprite the game does not have.
KFL_FN(kfl_Script_t_gui_new_missing_sprite) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.make(kfl_Script_GUIElementSprite_code, 9999.0));
}

// The null pointer, as scripts read pointer_null.
KFL_FN(kfl_Script_t_gui_null) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.game_variable("pointer_null"_v));
}

Value Method(ScriptFunction function) {
  Value out;
  MakeMethodValue(out.raw(), function, nullptr);
  return out;
}

class GUI : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(run.game.Loaded());
    Log().clear();
  }
  // A base element of the height, whose operations note themselves under the tag.
  Value Element(const char* tag, double height = 20) {
    Value e = s.New("AbstractGUIElement");
    s.SetMember(e, "tag", containers_testing::S(tag));
    s.SetMember(e, "height", height);
    s.SetMember(e, "draw_gui_element", Method(kfl_Script_t_gui_draw));
    s.SetMember(e, "step", Method(kfl_Script_t_gui_step));
    s.SetMember(e, "cleanup", Method(kfl_Script_t_gui_cleanup));
    s.SetMember(e, "gui_element_event_enabled", Method(kfl_Script_t_gui_enabled));
    s.SetMember(e, "gui_element_event_disabled", Method(kfl_Script_t_gui_disabled));
    s.SetMember(e, "gui_element_event_scene_active", Method(kfl_Script_t_gui_active));
    s.SetMember(e, "gui_element_event_scene_deactive", Method(kfl_Script_t_gui_deactive));
    return e;
  }
  Value Scene(const char* name, std::vector<const char*> tags = {}) {
    Value scene = s.New("GUIScene", {containers_testing::S(name)});
    for (const char* tag : tags) s.Call(scene, "add_gui_element", {containers_testing::S(tag), Element(tag)});
    return scene;
  }
  // The log of the scene drawn on a 640 x 360 GUI with spacing 8.
  std::string Drawn(const Value& scene) {
    Log().clear();
    s.Call(scene, "draw_scene", {640.0, 360.0, 8.0, 8.0, 1.0, 1.0});
    return Joined();
  }
  // What a call printed to the debug console.
  std::string Printed(const Value& object, const char* method, std::vector<Value> args, Value* answer = nullptr) {
    testing::internal::CaptureStdout();
    Value out = s.Call(object, method, std::move(args));
    if (answer) *answer = out;
    return testing::internal::GetCapturedStdout();
  }
  static Value S(const char* text) { return containers_testing::S(text); }
  std::string Show(const Value& v) const { return GameStructs::Show(v); }
  std::string Field(const Value& v, const char* name) const { return Show(s.Member(v, name)); }

  time_testing::StructGame run{KF_GAME_DATA};
  GameStructs& s = run.s;
};

// ---------------------------------------------------------------- elements

TEST(GUIElementSprite, SizeAndAnimationFromItsSprite) {
  time_testing::StructGame run(KF_GAME_DATA);
  ASSERT_TRUE(run.game.Loaded());
  time_testing::GameStructs& s = run.s;
  Value base = s.New("AbstractGUIElement");
  EXPECT_EQ(s.Show(s.Call(base, "get_width", {5.0, 2.0})), "0");
  EXPECT_EQ(s.Show(s.Call(base, "get_debug_text")), "");
  EXPECT_EQ(s.Show(s.Call(base, "draw_gui_element")), "undefined");

  // Sprite 3: 34 x 32, 4 frames at 8 a second.
  Value e = s.New("GUIElementSprite", {3.0});
  EXPECT_EQ(s.Show(s.Member(e, "width")), "34");
  EXPECT_EQ(s.Show(s.Call(e, "get_height", {0.0, 2.0})), "64");
  EXPECT_EQ(s.Show(s.Member(e, "animation_num_frames")), "4");
  EXPECT_EQ(s.Show(s.Member(e, "animation_speed")), "0.13333333328");  // by the literal, not 1/60
  EXPECT_EQ(s.Show(s.Member(e, "animation_frame")), "0");
  for (int i = 0; i < 31; ++i) s.Call(e, "step");
  EXPECT_NEAR(kfl::real(s.Member(e, "animation_frame")), 31 * 0.13333333328 - 4, 1e-9);  // wrapped, fraction kept
  s.Call(e, "set_sprite", {28.0});  // 32 x 32, one frame: the animation keeps its count
  EXPECT_EQ(s.Show(s.Call(e, "get_sprite")), "28");
  EXPECT_EQ(s.Show(s.Member(e, "width")), "32");
  EXPECT_EQ(s.Show(s.Member(e, "animation_num_frames")), "4");
  EXPECT_EQ(s.Show(s.Member(s.New("GUIElementSprite", {3.0, 2.0}), "animation_frame")), "2");

}

TEST_F(GUI, ElementOfAMissingSprite) {
  // The runner's sprite built-ins report a sprite that does not exist as an error (where -1
  // would be stored), so the construction ends in that error, not in a half-made element.
  Value holder = s.New("AbstractGUIElement");
  s.SetMember(holder, "t_new", Method(kfl_Script_t_gui_new_missing_sprite));
  EXPECT_EQ(s.Error(holder, "t_new"), "sprite_get_width argument 1 invalid reference to (sprite)");
}

TEST_F(GUI, TextElementKeepsItsMeasureAndTellsItsText) {
  s.Builtin("draw_set_font", {0.0});
  Value t = s.New("GUIElementText", {S("OK")});
  EXPECT_EQ(Field(t, "text"), "OK");
  EXPECT_EQ(Field(t, "colour"), "undefined");
  EXPECT_EQ(Field(t, "width"), Show(s.Builtin("string_width", {S("OK")})));
  EXPECT_EQ(Field(t, "height"), Show(s.Builtin("string_height", {S("OK")})));
  EXPECT_GT(kfl::real(s.Member(t, "width")), 0);
  const double width = kfl::real(s.Member(t, "width"));
  s.SetMember(t, "text", S("A much longer text"));  // a new text is not measured
  EXPECT_EQ(kfl::real(s.Member(t, "width")), width);
  EXPECT_EQ(s.Real(t, "get_width", {9.0, 2.0}), 2 * width);
  EXPECT_EQ(Show(s.Call(t, "get_text")), "A much longer text");

  s.SetMember(t, "text", S("OK"));
  s.SetMember(t, "width", 20.0);
  s.SetMember(t, "height", 8.0);
  EXPECT_EQ(Show(s.Call(t, "get_debug_text")), "\nText: 'OK'\nWidth: 20\nHeight: 8");
  EXPECT_EQ(Field(s.New("GUIElementText", {S("x"), 255.0}), "colour"), "255");
}

// ---------------------------------------------------------------- scenes

TEST_F(GUI, PlacementByAlignment) {
  using A = double;
  const A NONE = 0, START = 1, FOLLOW = 2, END = 3, END_FOLLOW = 4, CENTER = 5;
  struct Placed {
    A h, v;
  };
  struct Case {
    std::vector<Placed> elements;
    std::string drawn;  // tag@x,y,halign,valign
  };
  const Case cases[] = {
      {{{START, START}, {START, FOLLOW}, {START, FOLLOW}, {START, FOLLOW}},
       "e0@8,8,0,0 e1@8,36,0,0 e2@8,64,0,0 e3@8,92,0,0"},
      {{{CENTER, START}}, "e0@320,8,1,0"},
      {{{END, END}, {END_FOLLOW, END_FOLLOW}}, "e0@632,352,2,2 e1@624,344,2,2"},
      // A bottom-placed element adds no step; the follower sits the spacing below its anchor.
      {{{START, END}, {START, FOLLOW}}, "e0@8,352,0,2 e1@8,360,0,0"},
      // Followers move by the spacing alone horizontally; NONE puts 0 and keeps the alignment.
      {{{START, START}, {FOLLOW, FOLLOW}, {NONE, NONE}, {CENTER, CENTER}}, "e0@8,8,0,0 e1@16,36,0,0 e2@0,0,0,0 e3@320,180,1,1"},
      // A mode of no meaning places nothing on that axis.
      {{{END, CENTER}, {9, 9}}, "e0@632,180,2,1 e1@632,180,2,1"},
  };
  for (const Case& c : cases) {
    Value scene = s.New("GUIScene", {S("placed")});
    for (size_t i = 0; i < c.elements.size(); ++i) {
      const std::string tag = "e" + std::to_string(i);
      s.Call(scene, "add_gui_element", {S(tag.c_str()), Element(tag.c_str()), c.elements[i].h, c.elements[i].v});
    }
    s.Builtin("draw_set_halign", {0.0});
    s.Builtin("draw_set_valign", {0.0});
    EXPECT_EQ(Drawn(scene), c.drawn);
  }
  // Scaled heights: twice 20 with the y scale 2.
  Value scene = Scene("scaled");
  s.Call(scene, "add_gui_element", {S("a"), Element("a"), START, START});
  s.Call(scene, "add_gui_element", {S("b"), Element("b"), START, FOLLOW});
  Log().clear();
  s.Call(scene, "draw_scene", {640.0, 360.0, 8.0, 8.0, 2.0, 2.0});
  EXPECT_EQ(Joined(), "a@8,8,0,0 b@8,56,0,0");
}

TEST_F(GUI, ElementsDisabledAndEnabledInPlace) {
  Value scene = Scene("abc", {"A", "B", "C"});
  Log().clear();
  EXPECT_EQ(Show(s.Call(scene, "disable_gui_element", {S("B")})), "true");
  EXPECT_EQ(Show(s.Call(scene, "disable_gui_element", {S("B")})), "false");
  EXPECT_EQ(Show(s.Call(scene, "is_gui_element_disabled", {S("B")})), "true");
  EXPECT_EQ(Joined(), "B:disabled");
  EXPECT_EQ(Drawn(scene), "A@0,0,0,0 C@0,0,0,0");
  EXPECT_EQ(Show(s.Call(scene, "get_gui_element", {S("B")})), "undefined");
  EXPECT_EQ(Field(s.Call(scene, "get_gui_element", {S("B"), true}), "tag"), "B");
  Log().clear();
  EXPECT_EQ(Show(s.Call(scene, "enable_gui_element", {S("B")})), "true");
  EXPECT_EQ(Show(s.Call(scene, "enable_gui_element", {S("B")})), "false");
  EXPECT_EQ(Joined(), "B:enabled");
  EXPECT_EQ(Drawn(scene), "A@0,0,0,0 B@0,0,0,0 C@0,0,0,0");

  // Names not present change nothing.
  Log().clear();
  EXPECT_EQ(Show(s.Call(scene, "disable_gui_element", {S("nope")})), "false");
  EXPECT_EQ(Show(s.Call(scene, "enable_gui_element", {S("nope")})), "false");
  EXPECT_EQ(Show(s.Call(scene, "is_gui_element_disabled", {S("nope")})), "false");
  EXPECT_EQ(Show(s.Call(scene, "get_gui_element", {S("nope"), true})), "undefined");
  EXPECT_EQ(Joined(), "");

  // C's place lies past the end while B is still disabled: C comes back last, B in its place.
  s.Call(scene, "disable_gui_element", {S("C")});
  s.Call(scene, "disable_gui_element", {S("B")});
  EXPECT_EQ(Show(s.Call(scene, "enable_gui_element", {S("C")})), "true");
  EXPECT_EQ(Drawn(scene), "A@0,0,0,0 C@0,0,0,0");
  EXPECT_EQ(Show(s.Call(scene, "enable_gui_element", {S("B")})), "true");
  EXPECT_EQ(Drawn(scene), "A@0,0,0,0 B@0,0,0,0 C@0,0,0,0");

  // Added disabled: told at once, neither drawn nor stepped, found only with the flag.
  Log().clear();
  s.Call(scene, "add_gui_element", {S("D"), Element("D"), 1.0, 1.0, true});
  EXPECT_EQ(Joined(), "D:disabled");
  EXPECT_EQ(Drawn(scene), "A@0,0,0,0 B@0,0,0,0 C@0,0,0,0");
  EXPECT_EQ(Show(s.Call(scene, "get_gui_element", {S("D")})), "undefined");
  EXPECT_EQ(Field(s.Call(scene, "get_gui_element", {S("D"), true}), "tag"), "D");

  // A second element under an enabled name takes the first one's place and alignment.
  Log().clear();
  s.Call(scene, "add_gui_element", {S("B"), Element("B2"), 5.0, 1.0});
  EXPECT_EQ(Drawn(scene), "A@0,0,0,0 B2@320,8,1,0 C@0,0,1,0");  // C in NONE keeps B2's alignment
}

TEST_F(GUI, SceneStepAndCleanup) {
  Value scene = s.New("GUIScene", {S("stepped"), Method(kfl_Script_t_gui_scene_step)});
  s.Call(scene, "add_gui_element", {S("A"), Element("A")});
  s.Call(scene, "add_gui_element", {S("B"), Element("B")});
  s.Call(scene, "add_gui_element", {S("C"), Element("C"), 0.0, 0.0, true});
  Log().clear();
  s.Call(scene, "step");
  EXPECT_EQ(Joined(), "scene step stepped A:step B:step");
  s.Call(s.New("GUIScene", {S("bare")}), "step");  // no step function: nothing called

  // An entry that is no element is reported and passed over.
  s.Call(s.Member(scene, "gui_elements"), "put", {S("hole"), Value()});
  Log().clear();
  EXPECT_EQ(Printed(scene, "cleanup", {}), "WARN GUIScene.cleanup: Found undefined element in GUI elements array\n");
  EXPECT_EQ(Joined(), "A:cleanup B:cleanup C:cleanup");
  EXPECT_EQ(Show(s.Call(s.Member(scene, "gui_elements"), "size")), "0");
  EXPECT_EQ(Show(s.Call(s.Member(scene, "disabled_gui_elements"), "size")), "0");
  Log().clear();
  EXPECT_EQ(Printed(scene, "cleanup", {}), "");
  EXPECT_EQ(Joined(), "");
  // The alignment records stay; the scene can be filled again.
  EXPECT_EQ(Show(s.Builtin("variable_struct_exists", {s.Member(scene, "gui_elements_name_to_position"), S("A")})), "true");
  s.Call(scene, "add_gui_element", {S("E"), Element("E")});
  EXPECT_EQ(Drawn(scene), "E@0,0,0,0");
}

// ---------------------------------------------------------------- the controller

TEST_F(GUI, ControllerFieldsAndScale) {
  Value gui = s.New("GUIController");
  const char* const fields[][2] = {{"gui_scale", "1"},         {"gui_width", "-1"},           {"gui_height", "-1"},
                                   {"gui_space_h", "-1"},      {"gui_space_v", "-1"},         {"gui_asp", "1"},
                                   {"gui_surface", "-1"},      {"active_scene", "undefined"}, {"previous_scene_name", "undefined"},
                                   {"state", "0"},             {"cinematic_bar_height_max", "-1"},
                                   {"cinematic_bar_height", "-1"}};
  for (const auto& field : fields) EXPECT_EQ(Field(gui, field[0]), field[1]) << field[0];
  EXPECT_EQ(Show(s.Builtin("struct_get_names", {s.Member(gui, "scenes")})), "[]");
  s.Call(gui, "step");
  EXPECT_EQ(Field(gui, "state"), "0");
  // The ten uniform handles of the GUI shader, found.
  for (const char* u : {"u_width", "u_height", "u_cam_x", "u_cam_y", "u_water_y", "u_pixel_scale", "u_aspect", "u_radius",
                        "u_mid_x", "u_mid_y"}) {
    EXPECT_FALSE(kfl::is_undefined(s.Member(gui, u))) << u;
  }
  struct Case {
    Value argument;
    const char* scale;
  };
  const Case cases[] = {{Value(), "1"}, {0.5, "1"}, {2.0, "2"}, {2.5, "2.5"}, {7.0, "4"}};
  for (const Case& c : cases) EXPECT_EQ(Field(s.New("GUIController", {c.argument}), "gui_scale"), c.scale) << Show(c.argument);
}

TEST_F(GUI, ScenesActivatedAndLeft) {
  Value gui = s.New("GUIController", {2.0});
  Value a = Scene("A", {"a"}), b = Scene("B", {"b"});
  s.Call(gui, "add_scene", {a, true});
  EXPECT_EQ(Joined(), "a:active");
  EXPECT_EQ(Show(s.Call(gui, "get_active_scene_name")), "A");
  EXPECT_EQ(Field(gui, "previous_scene_name"), "undefined");
  EXPECT_EQ(Field(gui, "state"), "3");
  s.Call(gui, "add_scene", {b});
  Log().clear();
  EXPECT_EQ(Show(s.Call(gui, "set_scene_active", {S("B")})), "true");
  EXPECT_EQ(Joined(), "a:deactive b:active");
  EXPECT_EQ(Field(gui, "previous_scene_name"), "A");
  Log().clear();
  EXPECT_EQ(Show(s.Call(gui, "set_scene_active", {S("B")})), "false");
  EXPECT_EQ(Show(s.Call(gui, "set_scene_previous")), "true");
  EXPECT_EQ(Show(s.Call(gui, "get_active_scene_name")), "A");
  EXPECT_EQ(Show(s.Call(gui, "set_scene_previous")), "false");
  EXPECT_EQ(Joined(), "");

  // The active scene is stepped in state 3.
  s.Call(gui, "step");
  EXPECT_EQ(Joined(), "a:step");

  // Unknown names: a WARN line, nothing else changes.
  Log().clear();
  s.Call(gui, "set_scene_active", {S("B")});
  Log().clear();
  Value answer;
  EXPECT_EQ(Printed(gui, "set_scene_active", {S("nope")}, &answer),
            "WARN GUIController.set_scene_active: Scene with name 'nope' does not exist\n");
  EXPECT_EQ(Show(answer), "false");
  EXPECT_EQ(Printed(gui, "remove_scene", {S("nope")}), "WARN GUIController.remove_scene: Scene with name 'nope' does not exist\n");
  EXPECT_EQ(Joined(), "");
  EXPECT_EQ(Show(s.Call(gui, "get_active_scene_name")), "B");
  EXPECT_EQ(Field(gui, "previous_scene_name"), "A");
  EXPECT_EQ(Field(gui, "state"), "3");

  // Elements through the controller.
  EXPECT_EQ(Printed(gui, "get_scene_element", {S("nope"), S("x")}, &answer),
            "WARN GUIController.get_scene_element: Scene with name 'nope' does not exist\n");
  EXPECT_EQ(Show(answer), "undefined");
  EXPECT_EQ(Printed(gui, "disable_scene_element", {S("nope"), S("x")}, &answer), "");
  EXPECT_EQ(Show(answer), "false");
  EXPECT_EQ(Show(s.Call(gui, "enable_scene_element", {S("nope"), S("x")})), "false");
  EXPECT_EQ(Show(s.Call(gui, "disable_scene_element", {S("A"), S("a")})), "true");
  EXPECT_EQ(Show(s.Call(gui, "get_scene_element", {S("A"), S("a")})), "undefined");
  EXPECT_EQ(Field(s.Call(gui, "get_scene_element", {S("A"), S("a"), true}), "tag"), "a");
  EXPECT_EQ(Show(s.Call(gui, "enable_scene_element", {S("A"), S("a")})), "true");

  // The active scene removed: no scene, state 0, the scene cleaned; the entry stays.
  Log().clear();
  s.Call(gui, "remove_scene", {S("B")});
  EXPECT_EQ(Joined(), "b:cleanup");
  EXPECT_EQ(Show(s.Call(gui, "get_active_scene_name")), "undefined");
  EXPECT_EQ(Field(gui, "state"), "0");
  EXPECT_EQ(Field(gui, "previous_scene_name"), "A");

  // A second scene under the same name replaces the first.
  Value a2 = Scene("A", {"a2"});
  s.Call(gui, "add_scene", {a2});
  Log().clear();
  s.Call(gui, "set_scene_active", {S("A")});
  EXPECT_EQ(Joined(), "a2:active");
}

TEST_F(GUI, ResetCleansEachSceneOnce) {
  Value gui = s.New("GUIController", {2.0});
  for (const char* name : {"X", "Y", "Z"}) s.Call(gui, "add_scene", {Scene(name, {name})});
  s.Call(gui, "set_scene_active", {S("Y")});
  s.Builtin("variable_struct_set", {s.Member(gui, "scenes"), S("hole"), 5.0});
  s.SetMember(gui, "cinematic_bar_height", 12.0);
  // The scenes are visited in the struct's name order, which the names' ids decide.
  const Value names = s.Builtin("struct_get_names", {s.Member(gui, "scenes")});
  int hole = -1;
  std::string cleaned;
  for (int i = 0; i < 4; ++i) {
    const std::string name = kfl::text(kfl::at(names, i));
    if (name == "hole")
      hole = i;
    else
      cleaned += (cleaned.empty() ? "" : " ") + name + ":cleanup";
  }
  Log().clear();
  const std::string printed = Printed(gui, "reset", {});
  EXPECT_EQ(printed, "GUIController.cleanup: Found undefined scene at index " + std::to_string(hole) + "\n");
  EXPECT_EQ(Joined(), cleaned);
  EXPECT_EQ(Show(s.Builtin("struct_get_names", {s.Member(gui, "scenes")})), "[]");
  EXPECT_EQ(Show(s.Call(gui, "get_active_scene_name")), "Y");  // kept, as the state
  EXPECT_EQ(Field(gui, "state"), "3");
  EXPECT_EQ(Field(gui, "previous_scene_name"), "undefined");
  EXPECT_EQ(Field(gui, "cinematic_bar_height"), "-1");
  EXPECT_EQ(Field(gui, "gui_surface"), "-1");
  s.Call(gui, "cleanup");  // reset again and the transition's clean-up
}

TEST_F(GUI, SizesOfAFrame) {
  Value gui = s.New("GUIController", {2.0});
  struct Case {
    double w, h;
    const char *width, *height, *space_h, *space_v, *bars;
    double asp;
  };
  const Case cases[] = {
      {960, 540, "961", "541", "15", "20", "40", 961.0 / 541.0},
      {300, 200, "301", "201", "6", "20", "40", 301.0 / 201.0},  // the floors 360 and 640
      {200, 300, "201", "301", "6", "20", "40", 301.0 / 201.0},  // tall: height over width
      {1920, 1280, "1921", "1281", "30", "40", "80", 1921.0 / 1281.0},
      {99, 99, "100", "100", "6", "20", "40", 1.0},
  };
  for (const Case& c : cases) {
    s.Builtin("display_set_gui_size", {c.w, c.h});
    s.Call(gui, "predraw");
    const std::string what = std::to_string(c.w) + " x " + std::to_string(c.h);
    EXPECT_EQ(Field(gui, "gui_width"), c.width) << what;
    EXPECT_EQ(Field(gui, "gui_height"), c.height) << what;
    EXPECT_EQ(Field(gui, "gui_space_h"), c.space_h) << what;
    EXPECT_EQ(Field(gui, "gui_space_v"), c.space_v) << what;
    EXPECT_EQ(Field(gui, "cinematic_bar_height_max"), c.bars) << what;
    EXPECT_DOUBLE_EQ(kfl::real(s.Member(gui, "gui_asp")), c.asp) << what;
  }
  s.Builtin("display_set_gui_size", {960.0, 540.0});
  EXPECT_EQ(Show(s.Call(gui, "get_debug_text")), "\nGUI scale: 2\nGUI size: 960x540 (1.78)");

}

// ---------------------------------------------------------------- a game of its own
// The game in a room of its own in a 1920 x 1080 window, its GUI shader as a plain
// pass-through that takes its ten uniforms.
std::string WriteGuiGame() {
  game_file::ScriptRoomGame room;
  room.width = 1920;
  room.height = 1080;
  room.finish = [](DataFile::GameData& g) {
    std::string fragment =
        "#version 330 core\nin vec2 v_uv;\nin vec4 v_colour;\nout vec4 out_Colour;\nuniform sampler2D kf_BaseTexture;\n";
    std::string keep = "0.0";
    for (const char* u : {"width", "height", "cam_x", "cam_y", "water_y", "pixel_scale", "aspect", "radius", "mid_x", "mid_y"}) {
      fragment += std::string("uniform float ") + u + ";\n";
      keep += std::string(" + ") + u;
    }
    fragment += "void main() {\n  out_Colour = texture(kf_BaseTexture, v_uv) * v_colour + vec4(0.0) * (" + keep + ");\n}\n";
    EXPECT_EQ(g.shaders.at(25).name, "sh_gui_wavy");
    g.shaders.at(25).fragment = fragment;
  };
  return game_file::Write(game_file::ScriptRoom(room), "gui");
}

// The game's file, written once for the process and removed at its end.
const std::string& GuiGame() {
  static const struct File {
    std::string path = WriteGuiGame();
    ~File() { std::filesystem::remove(path); }
  } file;
  return file.path;
}

// The window's size over the GUI scale, which is chosen for the window: the whole number of
// 640 x 360 layers the window holds, 1 to 4, whatever the constructor was given; a smaller
// window keeps scale 1 and a layer of its own size.
TEST(GUIControllerSize, FromTheWindow) {
  time_testing::StructGame run(GuiGame());
  ASSERT_TRUE(run.game.Loaded());
  GameStructs& s = run.s;
  struct Case {
    double w, h, scale;
    const char* gui;
  };
  // Within the null display's 1920 x 1080 (a resize applies over a few frames).
  const Case cases[] = {{1920, 1080, 3, "640x360"},  {640, 360, 1, "640x360"},  {960, 540, 1, "960x540"},
                        {1280, 720, 2, "640x360"},   {1279, 720, 1, "1279x720"}, {1440, 810, 2, "720x405"},
                        {1600, 900, 2, "800x450"},   {1918, 1080, 2, "959x540"}, {1920, 1000, 2, "960x500"},
                        {1280, 719, 1, "1280x719"},  {500, 300, 1, "500x300"}};
  for (const Case& c : cases) {
    s.Builtin("window_set_size", {c.w, c.h});
    for (int i = 0; i < 30 && (kfl::real(s.Builtin("window_get_width")) != c.w ||
                               kfl::real(s.Builtin("window_get_height")) != c.h);
         ++i)
      ASSERT_TRUE(run.game.Step());
    ASSERT_EQ(kfl::real(s.Builtin("window_get_width")), c.w);
    ASSERT_EQ(kfl::real(s.Builtin("window_get_height")), c.h);
    for (double given : {1.0, 2.0, 4.0}) {
      s.Builtin("display_set_gui_size", {10.0, 10.0});
      const Value gui = s.New("GUIController", {given});
      s.Call(gui, "update_gui_size");
      EXPECT_EQ(kfl::real(s.Member(gui, "gui_scale")), c.scale) << c.w << " given " << given;
      EXPECT_EQ(s.Show(s.Builtin("display_get_gui_width")) + "x" + s.Show(s.Builtin("display_get_gui_height")), c.gui)
          << c.w << "x" << c.h;
    }
  }
}

TEST_F(GUI, CinematicBarsAndTransitions) {
  Value gui = s.New("GUIController", {2.0});
  s.SetMember(gui, "cinematic_bar_height_max", 68.0);
  s.Call(gui, "set_cinematic_state");
  EXPECT_EQ(Field(gui, "state"), "1");
  for (int i = 1; i <= 69; ++i) {
    s.Call(gui, "step");
    ASSERT_EQ(kfl::real(s.Member(gui, "cinematic_bar_height")), i - 1) << "step " << i;
  }
  for (int i = 0; i < 5; ++i) s.Call(gui, "step");
  EXPECT_EQ(Field(gui, "cinematic_bar_height"), "68");  // held
  s.SetMember(gui, "cinematic_bar_height_max", 40.0);
  s.Call(gui, "step");
  EXPECT_EQ(Field(gui, "cinematic_bar_height"), "68");  // never cut back
  s.Call(gui, "set_cinematic_state", {false});
  EXPECT_EQ(Field(gui, "state"), "2");
  for (int i = 0; i < 69; ++i) s.Call(gui, "step");
  EXPECT_EQ(Field(gui, "cinematic_bar_height"), "-1");
  EXPECT_EQ(Field(gui, "state"), "2");
  s.Call(gui, "step");
  EXPECT_EQ(Field(gui, "state"), "0");  // no scene

  // With a scene the bars give way to it; a transition refused while one plays.
  s.Call(gui, "add_scene", {Scene("S", {"s"}), true});
  s.Call(gui, "set_cinematic_state", {true});
  s.Call(gui, "set_cinematic_state", {false});
  s.Call(gui, "step");
  EXPECT_EQ(Field(gui, "state"), "3");
  EXPECT_EQ(Show(s.Call(gui, "play_transition")), "true");
  EXPECT_EQ(Field(gui, "state"), "4");
  EXPECT_EQ(Field(s.Member(gui, "transition"), "transition_type"), "3");
  EXPECT_EQ(Field(s.Member(gui, "transition"), "transition_timer_delay"), "0");
  s.SetMember(gui, "state", kfl::int64(kfl::enums::GUIState::BARS_IN));
  Value answer;
  EXPECT_EQ(Printed(gui, "play_transition", {Transition::OPEN}, &answer),
            "WARN TransitionController.play_transition: Tried to start transition while already playing!\n");
  EXPECT_EQ(Show(answer), "false");
  EXPECT_EQ(Field(gui, "state"), "1");
  s.SetMember(gui, "state", kfl::int64(kfl::enums::GUIState::TRANSITION));
  Log().clear();
  int steps = 0;
  while (Field(gui, "state") == "4" && steps < 200) {
    s.Call(gui, "step");
    ++steps;
  }
  EXPECT_EQ(steps, 72);  // the closing transition's updates until it reports done
  EXPECT_EQ(Field(gui, "state"), "3");
  EXPECT_EQ(Joined(), "");  // the scene is not stepped meanwhile

  s.SetMember(gui, "state", 7.0);
  EXPECT_EQ(s.Error(gui, "draw_gui"), "ERROR GUIController.draw_gui: Invalid state found: 7");
  s.Call(gui, "cleanup");
}

TEST_F(GUI, Conversions) {
  Value gui = s.New("GUIController", {2.0});
  s.Builtin("display_set_gui_size", {960.0, 540.0});
  auto xy = [&](const Value& v) { return Field(v, "x") + "," + Field(v, "y"); };
  Value view = s.Builtin("camera_create_view", {100.0, 50.0, 480.0, 270.0});
  EXPECT_EQ(xy(s.Call(gui, "screen_to_gui", {300.0, 250.0, view})), "100,100");
  Value origin = s.Builtin("camera_create_view", {0.0, 0.0, 480.0, 270.0});
  EXPECT_EQ(xy(s.Call(gui, "world_2d_to_gui", {240.0, 135.0, origin})), "480,270");
  EXPECT_EQ(xy(s.Call(gui, "world_2d_to_gui", {0.0, 0.0, origin})), "0,0");
  EXPECT_EQ(xy(s.Call(gui, "world_2d_to_gui", {340.0, 185.0, view})), "480,270");

  // Identity matrices (the projection read back with its y negated, as the runner gives it):
  // the origin at the centre for any z, (1, -1) at the top right corner; the view's x is taken
  // off, its y added.
  Value identity = s.New("GUIController");
  Value camera = s.Builtin("camera_create_view", {0.0, 0.0, 480.0, 270.0});
  Value moved = s.Builtin("camera_create_view", {10.0, 20.0, 480.0, 270.0});
  for (const Value& c : {camera, moved}) {
    s.Builtin("camera_set_view_mat", {c, s.Builtin("matrix_build_identity")});
    s.Builtin("camera_set_proj_mat", {c, s.Builtin("matrix_build_identity")});
  }
  EXPECT_EQ(xy(s.Call(identity, "world_to_gui_ortho", {0.0, 0.0, 7.0, camera})), "480,270");
  EXPECT_EQ(xy(s.Call(identity, "world_to_gui_ortho", {1.0, -1.0, 0.0, camera})), "960,0");
  EXPECT_EQ(xy(s.Call(identity, "world_to_gui_ortho", {-0.5, 0.5, 0.0, camera})), "240,405");
  EXPECT_EQ(xy(s.Call(identity, "world_to_gui_ortho", {0.0, 0.0, 0.0, moved})), "470,290");

  // Without a camera, or with the null pointer: the first view's camera.
  s.Builtin("view_set_camera", {0.0, view});
  EXPECT_EQ(xy(s.Call(gui, "screen_to_gui", {300.0, 250.0})), "100,100");
  s.SetMember(gui, "t_null", Method(kfl_Script_t_gui_null));
  EXPECT_EQ(xy(s.Call(gui, "screen_to_gui", {300.0, 250.0, s.Call(gui, "t_null")})), "100,100");
  s.Builtin("camera_destroy", {camera});
  s.Builtin("camera_destroy", {moved});
  s.Builtin("camera_destroy", {origin});
}

// ---------------------------------------------------------------- pictures

constexpr int kSize = 128;
constexpr uint32_t kBackdrop = 0x804020, kGreen = 0x00FF00, kBlue = 0x0000FF, kBar = 0x151515;
uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p.at(size_t(y) * kSize + size_t(x)); }

// A controller on a 128 x 128 GUI showing a backdrop scene with one element of two boxes.
struct Shown {
  explicit Shown(GameStructs& s) : s(s), gui(s.New("GUIController")) {
    Value scene = s.New("GUISceneBackdrop", {containers_testing::S("pic"), double(0x204080)});
    Value boxes = s.New("AbstractGUIElement");
    s.SetMember(boxes, "draw_gui_element", Method(kfl_Script_t_gui_draw_boxes));
    s.Call(scene, "add_gui_element", {containers_testing::S("boxes"), boxes});
    s.Call(gui, "add_scene", {scene, true});
    s.Builtin("display_set_gui_size", {kSize - 1.0, kSize - 1.0});
    s.Call(gui, "predraw");
  }
  std::vector<uint32_t> Draw(Picture& picture, std::vector<Value> args = {}) {
    return picture.Draw([&] { s.Call(gui, "draw_gui", args); });
  }
  bool SurfaceExists() { return kfl::truthy(s.Builtin("surface_exists", {s.Member(gui, "gui_surface")})); }
  GameStructs& s;
  Value gui;
};

TEST(GUIControllerDrawn, SceneBarsAndTransitionThroughThePassThroughShader) {
  time_testing::StructGame run(GuiGame(), {"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  GameStructs& s = run.s;
  Shown shown(s);
  Picture picture(s, kSize);
  ASSERT_EQ(s.Show(s.Member(shown.gui, "gui_width")), "128");

  // The scene through the GUI surface: the backdrop everywhere, the two boxes over it.
  const std::vector<uint32_t> plain = shown.Draw(picture, {false});
  ASSERT_EQ(plain.size(), size_t(kSize * kSize));
  EXPECT_EQ(At(plain, 0, 0), kBackdrop);
  EXPECT_EQ(At(plain, 127, 127), kBackdrop);
  EXPECT_EQ(At(plain, 100, 80), kBackdrop);
  EXPECT_EQ(At(plain, 20, 20), kGreen);
  EXPECT_EQ(At(plain, 45, 42), kBlue);
  EXPECT_TRUE(shown.SurfaceExists());
  // The shader that passes its picture through changes no pixel; left out, it is used.
  EXPECT_EQ(shown.Draw(picture, {true}), plain);
  EXPECT_EQ(shown.Draw(picture), plain);

  // Bars: after k steps both are k - 1 high, the scene gone and its surface freed. A filled
  // rectangle covers both its end rows: the top one (0 to k - 1) shows k rows, the bottom one
  // (128 - (k - 1) to 128, the last row past the picture) k - 1.
  s.Call(shown.gui, "set_cinematic_state", {true});
  for (int k = 1; k <= 12; ++k) {
    s.Call(shown.gui, "step");
    if (k != 1 && k != 6 && k != 12) continue;
    const std::vector<uint32_t> p = shown.Draw(picture);
    int top = 0, bottom = 0, other = 0;
    for (int y = 0; y < kSize; ++y) {
      const uint32_t c = At(p, 64, y);
      if (c == kBar) (y < kSize / 2 ? top : bottom) += 1;
      else if (c != 0) ++other;
    }
    EXPECT_EQ(top, k) << "step " << k;
    EXPECT_EQ(bottom, k - 1) << "step " << k;
    EXPECT_EQ(other, 0) << "step " << k;
    EXPECT_EQ(At(p, 0, k - 1), kBar) << "step " << k;
    EXPECT_EQ(At(p, 0, k), 0u) << "step " << k;
    EXPECT_FALSE(shown.SurfaceExists());
    EXPECT_EQ(s.Show(s.Member(shown.gui, "gui_surface")), "-1");
  }

  // A transition that opens from all covered: only its cover is seen.
  EXPECT_EQ(s.Show(s.Call(shown.gui, "play_transition", {Transition::OPEN})), "true");
  const std::vector<uint32_t> covered = shown.Draw(picture);
  int cover = 0;
  for (uint32_t c : covered) cover += c == kBar;
  EXPECT_EQ(cover, kSize * kSize);

  // The layout guide, red without a colour: the cross at the centre, the frame one pixel in
  // from the top left; the draw colour stays, the alpha is 1.
  s.Builtin("display_set_gui_size", {double(kSize), double(kSize)});
  const std::vector<uint32_t> guide = picture.Draw([&] { s.Call(shown.gui, "draw_debug"); });
  // A one-pixel line along y lands on a row next to it, by the rasteriser's rule.
  auto row = [&](const std::vector<uint32_t>& p, int x, int y) { return std::max({At(p, x, y - 1), At(p, x, y), At(p, x, y + 1)}); };
  EXPECT_EQ(At(guide, 64, 58), 0xFF0000u);  // the cross's arms, 10 long
  EXPECT_EQ(row(guide, 58, 64), 0xFF0000u);
  EXPECT_EQ(At(guide, 64, 40), 0x190000u);  // past them, the faint centre lines
  EXPECT_EQ(row(guide, 20, 64), 0x190000u);
  EXPECT_EQ(At(guide, 0, 40), 0xFF0000u);
  EXPECT_EQ(At(guide, 40, 0), 0xFF0000u);
  EXPECT_EQ(At(guide, 20, 20), 0u);
  EXPECT_EQ(s.Show(s.Builtin("draw_get_colour")), "255");
  EXPECT_EQ(s.Show(s.Builtin("draw_get_alpha")), "1");
  const std::vector<uint32_t> blue = picture.Draw([&] { s.Call(shown.gui, "draw_debug", {16711680.0}); });
  EXPECT_EQ(At(blue, 64, 58), kBlue);
  s.Call(shown.gui, "cleanup");
}

// Text in the colour the drawer passes (white without one), unless the element has its own.
TEST(GUIElementTextDrawn, ItsOwnColourOrThePassedOne) {
  time_testing::StructGame run(KF_GAME_DATA, {"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  GameStructs& s = run.s;
  s.Builtin("draw_set_font", {0.0});
  s.Builtin("draw_set_halign", {0.0});
  s.Builtin("draw_set_valign", {0.0});
  Value plain = s.New("GUIElementText", {containers_testing::S("MMMM")});
  Value green = s.New("GUIElementText", {containers_testing::S("MMMM"), 65280.0});
  Picture picture(s, kSize);
  struct Case {
    Value element, colour;
    uint32_t seen;
  };
  const Case cases[] = {{plain, Value(), 0xFFFFFF}, {plain, 255.0, 0xFF0000}, {green, 255.0, 0x00FF00}, {green, Value(), 0x00FF00}};
  for (const Case& c : cases) {
    const std::vector<uint32_t> p = picture.Draw([&] { s.Call(c.element, "draw_gui_element", {8.0, 8.0, 2.0, 2.0, 0.0, c.colour}); });
    // Anti-aliased: every pixel drawn is a shade of the one colour.
    int lit = 0, other = 0;
    for (uint32_t pixel : p) {
      const int r = int(pixel >> 16), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
      const int m = std::max({r, g, b});
      if (m == 0) continue;
      bool shade = true;
      for (int shift : {16, 8, 0}) {
        const int want = int(c.seen >> shift & 0xFF) * m / 255, got = int(pixel >> shift & 0xFF);
        shade = shade && std::abs(want - got) <= 2;
      }
      (shade ? lit : other) += 1;
    }
    EXPECT_GT(lit, 100) << s.Show(c.colour);
    EXPECT_EQ(other, 0) << s.Show(c.colour);
  }
}

// The dial sprite (32 square, light inside its dark outline) centred on (48, 48) and, without
// alignments, by its top-left corner at (48, 48).
TEST(GUIElementSpriteDrawn, CentredOrByItsTopLeftCorner) {
  time_testing::StructGame run(KF_GAME_DATA, {"-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  GameStructs& s = run.s;
  Value e = s.New("GUIElementSprite", {28.0});
  time_testing::Canvas canvas(s, 96);
  canvas.Draw([&] { s.Call(e, "draw_gui_element", {48.0, 48.0, 1.0, 1.0, Value(), Value(), Value(), 0.0, 0.0, 1.0, 1.0}); });
  EXPECT_GT(canvas.Red(48, 48), 0x80);
  EXPECT_GT(canvas.Red(40, 56), 0x80);
  EXPECT_EQ(canvas.Red(28, 48), 0);
  EXPECT_EQ(canvas.Red(68, 48), 0);
  canvas.Draw([&] { s.Call(e, "draw_gui_element", {48.0, 48.0}); });
  EXPECT_EQ(canvas.Red(40, 40), 0);
  EXPECT_GT(canvas.Red(64, 64), 0x80);
}


// The game's own wavy shader moves pixels of the same scene (the clock fixed, so every run sees
// the same time).
TEST(GUIControllerDrawn, TheWavyShaderMovesThePicture) {
  time_testing::StructGame run(KF_GAME_DATA, {"-realgraphics", "-fixedclock"});
  ASSERT_TRUE(run.game.Loaded());
  GameStructs& s = run.s;
  Shown shown(s);
  Picture picture(s, kSize);
  const std::vector<uint32_t> plain = shown.Draw(picture, {false});
  EXPECT_EQ(At(plain, 20, 20), kGreen);
  const std::vector<uint32_t> wavy = shown.Draw(picture, {true});
  ASSERT_EQ(wavy.size(), plain.size());
  int moved = 0;
  for (size_t i = 0; i < plain.size(); ++i) moved += wavy[i] != plain[i];
  EXPECT_GT(moved, 20);  // the boxes' edges sway by a pixel or two
  EXPECT_LT(moved, kSize * kSize / 4);
  EXPECT_EQ(At(wavy, 100, 100), kBackdrop);  // the flat backdrop stays flat
  EXPECT_EQ(shown.Draw(picture, {true}), wavy);  // the same time, the same picture
  s.Call(shown.gui, "cleanup");
}

}  // namespace GUIController_test
