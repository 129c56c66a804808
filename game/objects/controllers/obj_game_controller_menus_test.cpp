// The game controller's menu scenes in the game as built, reached as a player reaches them:
// keys typed into the window for one frame once the title shows. The scenes' elements and
// items in order, cursor and value rules with their sounds, the volumes reaching the sound
// controller, rebinding with its feedback and the bindings file, the device's sprites, START
// and its refused second press, the back action, the pause and game-over menus (the level's
// state machine stands in as a recorder of the states asked for), and the result rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "game/objects/controllers/ControllerRunTestSupport.h"
#include "game/objects/controllers/RecordedBuiltinTestSupport.h"
#include "game/testing/Pictures.h"
#include "graphics/display/XvfbTestSupport.h"
#include "input/IO.h"
#include "runner/gametests/GameRunTestSupport.h"

namespace obj_game_controller_menus_test {

using controller_testing::BootedGame;
using controller_testing::Count;
using controller_testing::Lines;
using controller_testing::LogFromStart;
using controller_testing::SaveArea;
using containers_testing::S;
using kfl::Value;

constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kEnter = 13, kEscape = 27;
constexpr double kMove = 26, kUse = 28, kRefuse = 32;  // the menu's sounds

std::vector<std::string> Texts(time_testing::GameStructs& s, const Value& array, const char* member) {
  std::vector<std::string> out;
  const int n = static_cast<int>(kfl::real(s.Builtin("array_length", {array})));
  for (int i = 0; i < n; ++i) out.push_back(kfl::text(s.Member(kfl::at(array, i), member)));
  return out;
}

// The level's state machine as the pause menu sees it: the names of the states asked for.
std::vector<std::string>& Asked() {
  static std::vector<std::string> asked;
  return asked;
}
KFL_FN(kfl_Script_t_level_states_set_state) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Asked().push_back(kfl::text(a[0]));
  return f.ret();
}

struct Menus {
  explicit Menus(const SaveArea& a, std::vector<std::string> options = {}) : area(a), g(a, std::move(options)) {
    ToTitle();
  }
  time_testing::GameStructs& s() { return g.S(); }
  Value B(const char* name, std::vector<Value> args = {}) { return s().Builtin(name, std::move(args)); }
  bool Step(int n = 1) { return g.Game().Step(n); }
  std::string Active() { return BootedGame::Show(g.Call("gui", "get_active_scene_name")); }
  Value Scene(const char* name) { return s().Member(g.Of("gui", "scenes"), name); }
  Value Element(const char* scene, const char* name) { return s().Call(Scene(scene), "get_gui_element", {S(name)}); }
  double Index(const char* scene, const char* menu) { return kfl::real(s().Member(Element(scene, menu), "curr_select_index")); }
  bool Idle() { return kfl::real(g.Of("gui", "state")) == 3; }
  // The boot's own way to the title, then its opening transition out of the way.
  void ToTitle() {
    for (int i = 0; i < 900 && !(g.Game().Instances("obj_main_menu").size() == 1 && Idle()); ++i) ASSERT_TRUE(Step());
    ASSERT_EQ(g.Game().Instances("obj_main_menu").size(), 1u);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Active(), "scene_title_screen");
  }
  // Keys held down for one frame, every sound stopped before it.
  void Press(std::vector<int> keys) {
    PressOnly(std::move(keys));
    ASSERT_TRUE(Step(4));  // past the input's cooldown after select and back
  }
  // Keys for one frame, looked at before any other frame runs.
  void PressOnly(std::vector<int> keys) {
    B("audio_stop_all");
    for (int k : keys) IO_OnKeyDown(k, 0, false);
    ASSERT_TRUE(Step());
    heard.clear();
    for (double snd : {kMove, kUse, kRefuse})
      if (Playing(snd)) heard.push_back(snd);
    for (int k : keys) IO_OnKeyUp(k, 0);
  }
  bool Playing(double sound) { return kfl::truthy(B("audio_is_playing", {sound})); }
  // The menu's sounds playing after the frame of the last press.
  std::vector<double> Sounds() { return heard; }
  bool SfxDisabled() { return kfl::truthy(g.InstanceMember("obj_sound_controller", "is_sfx_disabled")); }
  // The cursor onto the item of that text.
  void Select(const char* scene, const char* menu, const char* text) {
    const std::vector<std::string> items = Texts(s(), s().Member(Element(scene, menu), "elements"), "text");
    int at = -1;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == text) at = static_cast<int>(i);
    ASSERT_GE(at, 0) << text;
    for (int i = 0; i < 12 && Index(scene, menu) != at; ++i) Press({kDown});
    ASSERT_EQ(Index(scene, menu), at) << text;
  }

  // A scene of the title menu, opened with select.
  void Open(const char* item, const char* scene) {
    Select("scene_title_screen", "menu_main", item);
    Press({kEnter});
    ASSERT_EQ(Active(), scene);
  }

  const SaveArea& area;
  std::vector<double> heard;
  LogFromStart log;
  BootedGame g;
};

TEST(GameControllerMenus, EveryScenesElementsAndItemsInOrder) {
  SaveArea area;
  Menus m(area);
  struct Case {
    const char* scene;
    std::vector<std::string> elements;
    const char* menu;
    std::vector<std::string> items;
  } cases[] = {
      {"scene_settings", {"settings_title", "menu_settings", "settings_back_button"}, "menu_settings",
       {"MASTER VOLUME", "MUSIC VOLUME", "SOUND VOLUME", "WAVY MENU EFFECT", "SCREEN SHAKE", "FULL SCREEN"}},
      {"scene_controls", {"controls_title", "menu_controls", "controls_back_button"}, "menu_controls",
       {"RESET TO DEFAULTS", "SCROLL TO ZOOM", "JUMP", "INTERACT", "ATTACK", "CHANGE AMMO", "BACK", "PAUSE", "MOVE"}},
      {"scene_title_screen", {"menu_main", "version", "title"}, "menu_main",
       {"START", "SETTINGS", "CREDITS", "CONTROLS", "EXIT GAME"}},
      {"scene_credits", {"credits_back_button", "credits_title", "credits_group"}, nullptr, {}},
      {"scene_paused", {"paused_title", "menu_paused"}, "menu_paused",
       {"RESUME", "RESTART", "BACK TO MAIN MENU", "SETTINGS", "CONTROLS", "EXIT GAME"}},
      {"scene_gameover", {"gameover_title", "gameover_subtitle", "gameover_group_stats", "menu_gameover"},
       "menu_gameover", {"RESTART", "BACK TO MAIN MENU", "EXIT GAME"}},
  };
  for (const Case& c : cases) {
    const Value keys = m.s().Call(m.s().Member(m.Scene(c.scene), "gui_elements"), "keys_ordered");
    std::vector<std::string> names;
    const int n = static_cast<int>(kfl::real(m.B("array_length", {keys})));
    for (int i = 0; i < n; ++i) names.push_back(kfl::text(kfl::at(keys, i)));
    EXPECT_EQ(names, c.elements) << c.scene;
    if (c.menu) {
      EXPECT_EQ(Texts(m.s(), m.s().Member(m.Element(c.scene, c.menu), "elements"), "text"), c.items) << c.scene;
    }
  }
  EXPECT_EQ(kfl::text(m.s().Member(m.Element("scene_title_screen", "version"), "text")), std::string("0.9.1.0"));
  EXPECT_EQ(kfl::real(m.s().Member(m.Element("scene_gameover", "gameover_title"), "colour")), 192 + 63 * 256 + 58 * 65536);
  const Value credits = m.s().Member(m.Element("scene_credits", "credits_group"), "elements");
  EXPECT_EQ(kfl::real(m.B("array_length", {credits})), 7);
  const std::vector<std::string> subtitles =
      Texts(m.s(), m.s().Member(m.Element("scene_gameover", "gameover_subtitle"), "elements"), "text");
  EXPECT_EQ(subtitles, (std::vector<std::string>{
                           "DEAD MEN TELL NO TALES", "YARR, TO THE LOCKER WITH YOU", "Aaaarrrrgggghhhh!",
                           "You might be the worst pirate I've ever heard of", "Marooned in Davy Jones' Locker!",
                           "Down to the Briny Deep, Ye Go!", "Ye Be Shark Bait, Matey!",
                           "Dashed on the Rocks of Defeat!", "Swallowed by the Sea's Fury!"}));
}

// A controller made after the boot builds its scenes again: they reach the GUI's registry (a
// struct field each) in their order, and none of them is active until a room asks for one.
TEST(GameControllerMenus, TheScenesAreRegisteredInOrderWithNoneActive) {
  SaveArea area;
  BootedGame g(area);
  std::vector<std::string> registered;
  {
    controller_testing::Recorded keys("variable_struct_set", 1);
    g.S().Builtin("instance_create_depth", {0.0, 0.0, 0.0, kfl::asset::obj_game_controller});
    for (const std::string& key : keys.Seen())
      if (key.rfind("scene_", 0) == 0) registered.push_back(key);
  }
  EXPECT_EQ(registered, (std::vector<std::string>{"scene_settings", "scene_controls", "scene_title_screen",
                                                  "scene_credits", "scene_paused", "scene_gameover"}));
  EXPECT_EQ(BootedGame::Show(g.Call("gui", "get_active_scene_name")), "undefined");
}

// Up and down in one frame move up only; the cursor wraps; each move plays the cursor sound.
TEST(GameControllerMenus, UpBeforeDownAndTheCursorSound) {
  SaveArea area;
  Menus m(area);
  m.Press({kDown});
  EXPECT_EQ(m.Index("scene_title_screen", "menu_main"), 1);
  EXPECT_EQ(m.Sounds(), std::vector<double>{kMove});
  m.Press({kUp, kDown});
  EXPECT_EQ(m.Index("scene_title_screen", "menu_main"), 0) << "up only";
  EXPECT_EQ(m.Sounds(), std::vector<double>{kMove});
  m.Press({kUp});
  EXPECT_EQ(m.Index("scene_title_screen", "menu_main"), 4) << "from the top to the bottom";
  m.Press({kLeft});
  EXPECT_EQ(m.Sounds(), std::vector<double>{}) << "left does nothing on a plain item";
}

// The master volume's 0.5 is 2.5 bars: its steps stay off 0 and 1, refused steps are silent,
// and the listeners' gain follows every accepted step.
TEST(GameControllerMenus, VolumeBarsStepByAFifthAndRefuseTheEndsSilently) {
  SaveArea area;
  Menus m(area);
  m.Open("SETTINGS", "scene_settings");
  auto master = [&] { return kfl::real(m.g.Of("settings", "master_volume")); };
  auto gain = [&] { return kfl::real(m.B("audio_get_master_gain", {0.0})); };
  EXPECT_DOUBLE_EQ(master(), 0.5);
  struct Step {
    std::vector<int> keys;
    double volume;
    std::vector<double> sounds;
  } steps[] = {
      {{kLeft, kEnter}, 0.3, {kUse}}, {{kLeft}, 0.1, {kUse}},   {{kLeft}, 0.1, {}},        {{kRight}, 0.3, {kUse}},
      {{kEnter}, 0.5, {kUse}},        {{kRight}, 0.7, {kUse}},  {{kRight}, 0.9, {kUse}},   {{kEnter}, 0.9, {}},
      {{kRight}, 0.9, {}},
  };
  for (const Step& st : steps) {
    m.Press(st.keys);
    EXPECT_NEAR(master(), st.volume, 1e-9) << st.volume;
    EXPECT_NEAR(gain(), st.volume, 1e-6) << st.volume;
    EXPECT_EQ(m.Sounds(), st.sounds) << st.volume;
  }
}

// A row at no bars refuses left and one at five bars refuses right and select, silently; the
// volume groups' gains follow the steps taken.
TEST(GameControllerMenus, VolumeRowsAtTheEndsRefuseSilently) {
  SaveArea area;
  area.Write("save.ini", "[settings]\r\nmusic_volume=\"0\"\r\nsound_volume=\"1\"\r\n");
  Menus m(area);
  m.Open("SETTINGS", "scene_settings");
  struct Step {
    const char* row;
    const char* field;
    double group;
    std::vector<int> keys;
    double volume;
    std::vector<double> sounds;
  } steps[] = {
      {"MUSIC VOLUME", "music_volume", 2, {kLeft}, 0, {}},       {"MUSIC VOLUME", "music_volume", 2, {kRight}, 0.2, {kUse}},
      {"MUSIC VOLUME", "music_volume", 2, {kLeft}, 0, {kUse}},   {"SOUND VOLUME", "sound_volume", 1, {kRight}, 1, {}},
      {"SOUND VOLUME", "sound_volume", 1, {kEnter}, 1, {}},      {"SOUND VOLUME", "sound_volume", 1, {kLeft}, 0.8, {kUse}},
  };
  for (const Step& st : steps) {
    m.Select("scene_settings", "menu_settings", st.row);
    m.Press(st.keys);
    const std::string at = std::string(st.row) + " to " + std::to_string(st.volume);
    EXPECT_NEAR(kfl::real(m.g.Of("settings", st.field)), st.volume, 1e-9) << at;
    EXPECT_NEAR(kfl::real(m.B("audio_group_get_gain", {st.group})), st.volume, 1e-6) << at;
    EXPECT_EQ(m.Sounds(), st.sounds) << at;
  }
}

// Rebinding JUMP: the row asks for a key, a key in use is refused with its sound, back cancels
// and keeps the scene, a second back leaves it; an accepted key is in the bindings file after
// the game ends.
TEST(GameControllerMenus, RebindingFromTheControlsScene) {
  SaveArea area;
  {
    Menus m(area);
    m.Open("CONTROLS", "scene_controls");
    auto label = [&] {
      const Value row = m.s().Call(m.Element("scene_controls", "menu_controls"), "get_item", {S("JUMP")});
      return std::string(kfl::text(m.s().Member(row, "value_label")));
    };
    EXPECT_EQ(label(), "SPACE");
    m.Select("scene_controls", "menu_controls", "JUMP");
    m.Press({kEnter});
    EXPECT_EQ(label(), "PRESS ANY KEY");
    m.Press({69});  // E: interact's
    EXPECT_EQ(m.Sounds(), std::vector<double>{kRefuse});
    EXPECT_EQ(label(), "PRESS ANY KEY");
    m.Press({kEscape});
    EXPECT_EQ(m.Sounds(), std::vector<double>{kRefuse});
    EXPECT_EQ(label(), "SPACE");
    EXPECT_EQ(m.Active(), "scene_controls") << "the cancel keeps the scene";
    m.Press({kEscape});
    EXPECT_EQ(m.Active(), "scene_title_screen");
    EXPECT_EQ(m.Sounds(), std::vector<double>{kMove});
    m.Open("CONTROLS", "scene_controls");
    m.Press({kEnter});
    ASSERT_EQ(label(), "PRESS ANY KEY");
    m.Press({75});  // K
    EXPECT_EQ(m.Sounds(), std::vector<double>{kUse});
    EXPECT_EQ(label(), "K");
    // Rows of actions a keyboard cannot rebind are greyed and ignore select.
    for (const char* text : {"BACK", "PAUSE", "MOVE"}) {
      const Value row = m.s().Call(m.Element("scene_controls", "menu_controls"), "get_item", {S(text)});
      EXPECT_TRUE(kfl::truthy(m.s().Member(row, "is_disabled"))) << text;
      m.s().SetMember(m.Element("scene_controls", "menu_controls"), "curr_select_index", 6.0);
      Lines().clear();
      m.Press({kEnter});
      EXPECT_FALSE(kfl::truthy(m.g.Of("input", "is_rebinding"))) << text;
      EXPECT_EQ(m.Sounds(), std::vector<double>{}) << text;
    }
  }
  // Game End wrote the bindings: a new manager reads K for JUMP.
  BootedGame next(area);
  ASSERT_TRUE(kfl::truthy(next.Call("input", "load_bindings_from_file")));
  EXPECT_EQ(kfl::text(next.Call("input", "get_action_input_name", {0.0})), std::string("K"));
}

// Every toggle of the settings and controls scenes, used through its row, changes what it names:
// the GUI's wave, the camera's shake, the window's full screen (kept in the settings), the mouse
// wheel's zoom, which RESET TO DEFAULTS turns on again; Game End keeps each, and the next run
// starts with them, the master volume's listener gain with them.
TEST(GameControllerMenus, EveryToggleRowChangesWhatItNamesAndTheNextRunStartsWithIt) {
  SaveArea area;
  auto shakes = [](Menus& m) {
    m.g.Call("camera", "shake_start", {20.0});
    const double mag = kfl::real(m.g.Of("camera", "shake_mag"));
    m.g.Call("camera", "shake_stop");
    return mag > 0;
  };
  // A notch of the wheel down, read by the input manager's next step.
  auto scrolls = [](Menus& m) {
    IO_OnWheelDown();
    EXPECT_TRUE(m.Step());
    return kfl::real(m.g.Of("input", "mouse_scroll")) != 0;
  };
  auto fullscreen = [](Menus& m) { return kfl::truthy(m.B("window_get_fullscreen")); };
  {
    Menus m(area);
    m.Open("SETTINGS", "scene_settings");
    m.Press({kRight});
    EXPECT_NEAR(kfl::real(m.g.Of("settings", "master_volume")), 0.7, 1e-9);
    struct Row {
      const char* text;
      const char* field;
      std::function<bool(Menus&)> on;
    } rows[] = {
        {"WAVY MENU EFFECT", "wavy_menu", [](Menus& g) { return kfl::truthy(g.g.Of("settings", "wavy_menu")); }},
        {"SCREEN SHAKE", "screen_shake", shakes},
    };
    for (const Row& r : rows) {
      ASSERT_TRUE(r.on(m)) << r.text;
      m.Select("scene_settings", "menu_settings", r.text);
      m.Press({kEnter});
      EXPECT_EQ(m.Sounds(), std::vector<double>{kUse}) << r.text;
      EXPECT_FALSE(kfl::truthy(m.g.Of("settings", r.field))) << r.text;
      EXPECT_FALSE(r.on(m)) << r.text;
    }
    ASSERT_FALSE(fullscreen(m));
    m.Select("scene_settings", "menu_settings", "FULL SCREEN");
    m.Press({kEnter});
    EXPECT_TRUE(fullscreen(m));
    EXPECT_TRUE(kfl::truthy(m.g.Of("settings", "fullscreen"))) << "the row keeps the window's state";
    m.Press({kEscape});
    m.Open("CONTROLS", "scene_controls");
    EXPECT_TRUE(scrolls(m));
    m.Select("scene_controls", "menu_controls", "SCROLL TO ZOOM");
    m.Press({kEnter});
    EXPECT_FALSE(kfl::truthy(m.g.Of("settings", "allow_scroll_input")));
    EXPECT_FALSE(scrolls(m));
    m.Select("scene_controls", "menu_controls", "RESET TO DEFAULTS");
    m.Press({kEnter});
    EXPECT_TRUE(kfl::truthy(m.g.Of("settings", "allow_scroll_input")));
    EXPECT_TRUE(scrolls(m));
    m.Select("scene_controls", "menu_controls", "SCROLL TO ZOOM");
    m.Press({kEnter});
    EXPECT_FALSE(scrolls(m));
    // The window back as the process found it; its full screen stays in the settings.
    m.B("window_set_fullscreen", {false});
  }
  const std::string ini = area.Read("save.ini");
  for (const char* entry : {"wavy_menu=\"0.000000\"", "screen_shake=\"0.000000\"", "allow_scroll_input=\"0.000000\"",
                            "fullscreen=\"1.000000\"", "master_volume=\"0.700000\""})
    EXPECT_NE(ini.find(std::string(entry) + "\r\n"), std::string::npos) << entry << " in " << ini;
  Menus next(area);
  EXPECT_FALSE(kfl::truthy(next.g.Of("settings", "wavy_menu")));
  EXPECT_FALSE(shakes(next));
  EXPECT_TRUE(fullscreen(next)) << "the camera took the stored full screen";
  EXPECT_FALSE(scrolls(next));
  EXPECT_NEAR(kfl::real(next.B("audio_get_master_gain", {0.0})), 0.7, 1e-6);
  next.B("window_set_fullscreen", {false});
}

// On an X server with no window manager (Xvfb alone, as CI runs it) full screen is refused, at
// the start that hands the camera a stored one and at the FULL SCREEN row: the settings keep what
// the window took, so Game End writes OFF, which the row read, and a desktop that grants full
// screen does not open the next launch in it.
TEST(GameControllerMenus, AFullScreenTheWindowRefusesIsNotStored) {
  KF_REQUIRE_XVFB();
  XvfbServer server;
  ASSERT_TRUE(server.Start("1920x1080x24"));
  DisplayScope scope(server.Display());
  SaveArea area;
  area.Write("save.ini", "[settings]\nfullscreen=\"1.000000\"\n");
  {
    Menus m(area, {"-realgraphics", "-displaysize", "1920x1080"});
    EXPECT_FALSE(kfl::truthy(m.B("window_get_fullscreen")));
    EXPECT_FALSE(kfl::truthy(m.g.Of("settings", "fullscreen"))) << "the stored full screen, refused at the start";
    m.Open("SETTINGS", "scene_settings");
    m.Select("scene_settings", "menu_settings", "FULL SCREEN");
    m.Press({kEnter});
    ASSERT_TRUE(m.Step(30));  // past the mode's application
    EXPECT_FALSE(kfl::truthy(m.B("window_get_fullscreen")));
    EXPECT_FALSE(kfl::truthy(m.g.Of("settings", "fullscreen"))) << "the row keeps the window's state";
  }
  const std::string ini = area.Read("save.ini");
  EXPECT_NE(ini.find("fullscreen=\"0.000000\"\r\n"), std::string::npos) << ini;
}

// A pad switches the back button's and the controls title's sprites in the next frame.
TEST(GameControllerMenus, ThePadChangesTheSpritesInTheNextFrame) {
  SaveArea area;
  Menus m(area);
  m.Open("CONTROLS", "scene_controls");
  auto sprite = [&](const char* name) { return kfl::real(m.s().Member(m.Element("scene_controls", name), "sprite")); };
  EXPECT_EQ(sprite("controls_back_button"), 162);
  EXPECT_EQ(sprite("controls_title"), 210);
  m.g.Call("input", "set_gamepad", {0.0});
  ASSERT_TRUE(m.Step());
  EXPECT_EQ(sprite("controls_back_button"), 118);
  EXPECT_EQ(sprite("controls_title"), 169);
  m.g.Call("input", "set_keyboard");
  ASSERT_TRUE(m.Step());
  EXPECT_EQ(sprite("controls_back_button"), 162);
}

// START: the music fades, the closing transition plays and only its end disables the effects
// and enters the level room; a second START meanwhile is refused with the one warning.
TEST(GameControllerMenus, StartFadesTheMusicAndEntersTheLevelAfterTheTransition) {
  SaveArea area;
  area.AddLevelCache();  // the level entered, not its world's making
  Menus m(area);
  // the level room with its controller alone: the island's actors are not all built yet
  m.s().Builtin("room_instance_clear", {double(kfl::asset::rm_island)});
  m.s().Builtin("room_instance_add",
                {double(kfl::asset::rm_island), 0.0, 0.0, kfl::asset::obj_level_controller});
  m.PressOnly({kEnter});
  const double state = kfl::real(m.g.Of("gui", "state"));
  EXPECT_EQ(state, 4) << "the transition plays";
  EXPECT_FALSE(m.SfxDisabled());
  const std::string warn = "WARN TransitionController.play_transition: Tried to start transition while already playing!";
  Lines().clear();
  // The transition holds the GUI's step; the menu's START is called as its item would be.
  const Value start = m.s().Call(m.Element("scene_title_screen", "menu_main"), "get_item", {S("START")});
  m.s().Call(start, "interact");
  EXPECT_EQ(Count(warn), 1);
  std::vector<std::string> other;
  for (const std::string& l : Lines())
    if (l != warn) other.push_back(l);
  EXPECT_EQ(other, std::vector<std::string>{});
  int frames = 0;
  while (frames < 300 && !m.g.Game().Instances("obj_main_menu").empty()) {
    EXPECT_FALSE(m.SfxDisabled()) << frames;
    ASSERT_TRUE(m.Step());
    ++frames;
  }
  EXPECT_GT(frames, 10) << "the room changes only once the screen is covered";
  EXPECT_TRUE(m.g.Game().Instances("obj_main_menu").empty()) << "the title room is left";
  EXPECT_EQ(m.g.Game().Instances("obj_level_controller").size(), 1u) << "room 1, the level";
}

// The pause screen: RESUME asks the level's states for "running"; back does nothing; SETTINGS
// returns to it; RESTART waits for its transition and refuses a second one.
TEST(GameControllerMenus, ThePauseMenu) {
  SaveArea area;
  Menus m(area);
  Value states = m.B("json_parse", {S("{}")});
  Value set_state;
  MakeMethodValue(set_state.raw(), kfl_Script_t_level_states_set_state, nullptr);
  m.s().SetMember(states, "set_state", set_state);
  m.s().SetGlobal("level_states", states);
  Asked().clear();
  ASSERT_TRUE(kfl::truthy(m.g.Call("gui", "set_scene_active", {S("scene_paused")})));
  m.Press({kEnter});
  EXPECT_EQ(Asked(), std::vector<std::string>{"running"});
  m.Press({kEscape});
  EXPECT_EQ(m.Active(), "scene_paused") << "back does nothing here";
  m.Select("scene_paused", "menu_paused", "SETTINGS");
  m.Press({kEnter});
  ASSERT_EQ(m.Active(), "scene_settings");
  m.Press({kEscape});
  EXPECT_EQ(m.Active(), "scene_paused");
  EXPECT_EQ(m.Sounds(), std::vector<double>{kMove});
  m.Select("scene_paused", "menu_paused", "RESTART");
  const std::vector<ZQObjectBase*> before = m.g.Game().Instances("obj_main_menu");
  m.PressOnly({kEnter});
  EXPECT_EQ(kfl::real(m.g.Of("gui", "state")), 4);
  const std::string warn = "WARN TransitionController.play_transition: Tried to start transition while already playing!";
  Lines().clear();
  m.s().Call(m.s().Call(m.Element("scene_paused", "menu_paused"), "get_item", {S("RESTART")}), "interact");
  EXPECT_EQ(Count(warn), 1);
  int frames = 0;
  while (frames < 300 && m.g.Game().Instances("obj_main_menu") == before) {
    EXPECT_FALSE(m.SfxDisabled()) << frames;
    ASSERT_TRUE(m.Step());
    ++frames;
  }
  EXPECT_GT(frames, 10) << "the restart waits for the transition";
  EXPECT_NE(m.g.Game().Instances("obj_main_menu"), before) << "the room restarted";
  m.s().SetGlobal("level_states", Value());
}

// The game-over screen: back does nothing, a subtitle of the nine, rows counting from the
// previous game over's values, the clock's run time, and RESTART at once.
TEST(GameControllerMenus, TheGameOverScreen) {
  SaveArea area;
  Menus m(area);
  const Value kills = m.g.Of("stats", "kills");
  auto row = [&](int i) {
    const Value rows = m.s().Member(m.Element("scene_gameover", "gameover_group_stats"), "elements");
    return std::string(kfl::text(m.s().Member(kfl::at(rows, i), "text")));
  };
  auto subtitle = [&] {
    return std::string(
        kfl::text(m.s().Member(m.s().Member(m.Element("scene_gameover", "gameover_subtitle"), "selected_element"), "text")));
  };
  const std::vector<std::string> nine = Texts(m.s(), m.s().Member(m.Element("scene_gameover", "gameover_subtitle"), "elements"), "text");
  m.s().Call(kills, "set", {5.0});
  ASSERT_TRUE(kfl::truthy(m.g.Call("gui", "set_scene_active", {S("scene_gameover")})));
  std::vector<std::string> seen = {subtitle()};
  ASSERT_TRUE(m.Step(300));
  EXPECT_EQ(row(1), "KILLS THIS RUN: 5");
  EXPECT_EQ(row(0).rfind("TIME SURVIVED: ", 0), 0u) << row(0);
  EXPECT_EQ(row(0), std::string("TIME SURVIVED: ") + kfl::text(m.g.Call("clock", "get_level_runtime_string")));
  m.Press({kEscape});
  EXPECT_EQ(m.Active(), "scene_gameover") << "back does nothing here";
  // A second game over: a subtitle drawn anew, the kills counting up from 5.
  m.g.Call("gui", "set_scene_active", {S("scene_title_screen")});
  m.s().Call(kills, "set", {40.0});
  for (int i = 0; i < 20; ++i) {
    m.g.Call("gui", "set_scene_active", {S("scene_title_screen")});
    m.g.Call("gui", "set_scene_active", {S("scene_gameover")});
    seen.push_back(subtitle());
  }
  for (const std::string& s : seen) EXPECT_NE(std::find(nine.begin(), nine.end(), s), nine.end()) << s;
  EXPECT_GT(std::set<std::string>(seen.begin(), seen.end()).size(), 1u) << "drawn anew at each activation";
  ASSERT_TRUE(m.Step());
  const std::string first = row(1);
  EXPECT_NE(first, "KILLS THIS RUN: 40");
  EXPECT_NE(first, "KILLS THIS RUN: 0");
  ASSERT_TRUE(m.Step(400));
  EXPECT_EQ(row(1), "KILLS THIS RUN: 40");
  // RESTART at once: the next frame runs in the new room.
  const std::vector<ZQObjectBase*> before = m.g.Game().Instances("obj_main_menu");
  m.PressOnly({kEnter});
  ASSERT_TRUE(m.Step());
  EXPECT_NE(m.g.Game().Instances("obj_main_menu"), before);
}

// ---------------------------------------------------------------- pictures

// The window read back after a frame: boxes of the pixels of one colour (within 3 a channel).
using pictures::Box;
struct Rgb {
  int r, g, b;
};
constexpr Rgb kBackdrop{21, 21, 21}, kGrey{128, 128, 128}, kWhite{255, 255, 255}, kRed{192, 63, 58};

struct Shot {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  bool Is(int x, int y, Rgb c) const {
    const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return std::abs(p[0] - c.r) <= 3 && std::abs(p[1] - c.g) <= 3 && std::abs(p[2] - c.b) <= 3;
  }
  // The pixels of `c` (or, with `other`, of any colour but it) inside the region.
  Box Ink(Rgb c, Box region, bool other = false) const {
    Box out;
    for (int y = std::max(region.t, 0); y < std::min(region.b, h); ++y)
      for (int x = std::max(region.l, 0); x < std::min(region.r, w); ++x)
        if (Is(x, y, c) != other) out.Add(x, y);
    return out;
  }
  // The runs of rows holding such pixels inside the region, each with its own extent.
  std::vector<Box> Bands(Rgb c, Box region, bool other = false) const {
    std::vector<Box> out;
    for (int y = region.t; y < region.b; ++y) {
      const Box row = Ink(c, {region.l, y, region.r, y + 1}, other);
      if (row.Empty()) continue;
      if (out.empty() || out.back().b != y) out.push_back(Box{});
      out.back().Add(row.l, y), out.back().Add(row.r - 1, y);
    }
    return out;
  }
  std::vector<uint8_t> Crop(Box region) const {
    std::vector<uint8_t> out;
    for (int y = region.t; y < region.b; ++y)
      for (int x = region.l; x < region.r; ++x)
        for (int c = 0; c < 3; ++c) out.push_back(px[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)]);
    return out;
  }
};

// The three backdrop scenes in a 1280 x 720 window (a GUI of 640 x 360 at twice its size, the
// elements drawn at scale 1 in it), each shown over the title room, looked at in the window.
struct Pictures : Menus {
  explicit Pictures(const SaveArea& a) : Menus(a, {"-realgraphics", "-displaysize", "1707x960"}) {
    s().SetMember(g.Global("settings"), "wavy_menu", false);
    w = int(kfl::real(B("window_get_width")));
    h = int(kfl::real(B("window_get_height")));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    zoom = w / kfl::real(B("display_get_gui_width"));
    EXPECT_EQ(zoom, kfl::real(g.Of("gui", "gui_scale")));
    EXPECT_EQ(zoom, 2);
    space_h = kfl::real(g.Of("gui", "gui_space_h")) * zoom;
    space_v = kfl::real(g.Of("gui", "gui_space_v")) * zoom;
    centre = kfl::real(g.Of("gui", "gui_width")) * 0.5 * zoom;
  }
  Shot Show(const char* scene, int frames) {
    EXPECT_TRUE(kfl::truthy(g.Call("gui", "set_scene_active", {S(scene)})));
    EXPECT_TRUE(Step(frames));
    Shot shot{w, h, pictures::Screen(w, h).rgba};
    EXPECT_EQ(shot.px.size(), size_t(w) * size_t(h) * 4);
    return shot;
  }
  // A text's measure at the elements' scale, in window pixels.
  double TextW(const std::string& t) { return kfl::real(B("string_width", {S(t.c_str())})) * scale * zoom; }
  double TextH(const std::string& t) { return kfl::real(B("string_height", {S(t.c_str())})) * scale * zoom; }
  // A text drawn centred at the top: its ink inside its measured box (within `tol`) and nearly
  // as wide (a narrow last glyph leaves a blank); the box it took, to the pixels its measure's
  // right and bottom edges fall in.
  Box ExpectTitle(const Shot& shot, Rgb colour, const std::string& text, double top, const char* what) {
    const double tw = TextW(text), th = TextH(text);
    const Box nominal{int(centre - tw / 2), int(top), int(centre + tw / 2) + 1, int(top + th) + 1};
    const Box ink = shot.Ink(colour, {0, nominal.t - tol, w, nominal.b + tol});
    EXPECT_FALSE(ink.Empty()) << what;
    EXPECT_GE(ink.l, nominal.l - tol) << what;
    EXPECT_LE(ink.r, nominal.r + tol) << what;
    EXPECT_GE(ink.t, nominal.t - tol) << what;
    EXPECT_LE(ink.b, nominal.b + tol) << what;
    EXPECT_GE(ink.Width(), std::min(tw, double(w)) - 3 * tol) << what;  // a long subtitle runs off both sides
    EXPECT_NEAR((ink.l + ink.r - 1) / 2.0, centre, tol) << what << ": centred";  // its first and last columns
    return nominal;
  }
  // The backdrop everywhere but where the scene draws: the corners and most of the window, and
  // none of the title picture's colours.
  void ExpectBackdrop(const Shot& shot, const char* what) {
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
      EXPECT_TRUE(shot.Is(x, y, kBackdrop)) << what << " " << x << "," << y;
    size_t backdrop = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) backdrop += shot.Is(x, y, kBackdrop);
    EXPECT_GT(double(backdrop) / (double(w) * h), 0.8) << what;
  }
  const int tol = 8;  // two of the font's pixels at four window pixels each
  int w = 0, h = 0;
  const double scale = 1;  // the elements' own scale in the enlarged layer
  double zoom = 1, space_h = 0, space_v = 0, centre = 0;
};

TEST(GameControllerMenuPictures, SettingsPauseAndGameOverInTheWindow) {
  SaveArea area;
  Pictures p(area);
  // Settings: the grey title centred at the top, the back button at the top left (sprite 162,
  // then "BACK"), the menu's block in the middle: labels end left of its line, the bars go right of it.
  {
    const Shot shot = p.Show("scene_settings", 2);
    p.ExpectBackdrop(shot, "settings");
    const Box title = p.ExpectTitle(shot, kGrey, "SETTINGS", p.space_v, "settings title");
    const Box band{0, title.t, title.l, title.b};
    const Box back = shot.Ink(kBackdrop, band, true);
    EXPECT_NEAR(back.l, p.space_h, p.tol) << "the back button's sprite at the left edge";
    const Box back_text = shot.Ink(kWhite, {int(p.space_h + kfl::real(p.B("sprite_get_width", {162.0})) * p.scale * p.zoom),
                                            band.t, band.r, band.b});
    EXPECT_NEAR(back_text.Width(), p.TextW("BACK"), p.tol) << "BACK beside it";
    const Box below{0, title.b + p.tol, p.w, p.h};
    const std::vector<Box> rows = shot.Bands(kBackdrop, {int(p.w * 0.25), below.t, int(p.centre), below.b}, true);
    EXPECT_EQ(rows.size(), 6u) << "six rows reaching left of the centre";
    const Box block = shot.Ink(kBackdrop, below, true);
    EXPECT_NEAR((block.l + block.r - 1) / 2.0, p.centre, p.tol) << "the rows' block centred";
    const Box selected = shot.Ink(kWhite, below);
    ASSERT_FALSE(selected.Empty());
    // The selected row, white and larger (1.2 in the layer): in its white rows, the caption, a
    // clear gap (twice the gap of two spacings each side of the menu's line, less the left
    // arrow's reach), then the arrows about the bars, each arrow two scaled pixels off them.
    const Box row{0, selected.t, p.w, selected.b};
    std::vector<int> inked;
    for (int x = 0; x < p.w; ++x)
      if (!shot.Ink(kBackdrop, {x, row.t, x + 1, row.b}, true).Empty()) inked.push_back(x);
    ASSERT_GE(inked.size(), 2u);
    size_t widest = 1;
    for (size_t i = 1; i < inked.size(); ++i)
      if (inked[i] - inked[i - 1] > inked[widest] - inked[widest - 1]) widest = i;
    const Box caption = shot.Ink(kBackdrop, {0, row.t, inked[widest - 1] + 1, row.b}, true);
    const Box controls = shot.Ink(kBackdrop, {inked[widest], row.t, p.w, row.b}, true);
    const Value bars = p.s().Call(p.Element("scene_settings", "menu_settings"), "get_item", {S("MASTER VOLUME")});
    const double s = 1.2 * p.zoom, arrow = kfl::real(p.B("sprite_get_width", {kfl::asset::spr_option_arrow})),
                 reach = 2 + kfl::real(p.B("sprite_get_xoffset", {kfl::asset::spr_option_arrow}));
    const double span = 2 * kfl::real(p.s().Member(bars, "bars_max")) * kfl::real(p.s().Member(bars, "bar_width")) + 4 + 2 * arrow;
    EXPECT_NEAR(caption.Width(), p.TextW("MASTER VOLUME") * 1.2, 2 * p.zoom) << "the selected caption";
    EXPECT_NEAR(controls.l - caption.r, 4 * p.space_h - reach * s, 2 * p.zoom) << "the gap between the caption and the left arrow";
    EXPECT_NEAR(controls.Width(), span * s, p.zoom) << "the arrows and the bars between them";
    EXPECT_FALSE(shot.Ink(kWhite, {controls.l, row.t, controls.r, row.b}).Empty()) << "lit in white";
    EXPECT_FALSE(shot.Ink(kBackdrop, {int(p.centre), selected.t, p.w, selected.b}, true).Empty()) << "its bars";
    EXPECT_TRUE(shot.Ink(kBackdrop, {int(p.w * 0.75), below.t, p.w, below.b}, true).Empty()) << "nothing far right";
  }
  // Pause: the grey title, the six items centred below it, the first white.
  {
    const Shot shot = p.Show("scene_paused", 2);
    p.ExpectBackdrop(shot, "pause");
    const Box title = p.ExpectTitle(shot, kGrey, "PAUSED", p.space_v, "pause title");
    const Box below{0, title.b + p.tol, p.w, p.h};
    const std::vector<Box> rows = shot.Bands(kBackdrop, below, true);
    ASSERT_EQ(rows.size(), 6u) << "six items";
    const std::vector<std::string> items = {"RESUME", "RESTART", "BACK TO MAIN MENU", "SETTINGS", "CONTROLS", "EXIT GAME"};
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_NEAR((rows[i].l + rows[i].r - 1) / 2.0, p.centre, p.tol) << items[i] << ": centred";
      EXPECT_NEAR(rows[i].Width(), p.TextW(items[i]) * (i == 0 ? 1.2 : 1.0), 3 * p.tol) << items[i];
    }
    const Box selected = shot.Ink(kWhite, below);
    EXPECT_GE(selected.t, rows[0].t);
    EXPECT_LE(selected.b, rows[0].b) << "only RESUME is white";
  }
  // Game over, with fixed statistics once the rows have counted up to them: the red title, a
  // grey subtitle of the nine below it, six rows at the left directly below, the menu at the
  // bottom right.
  {
    const Value stats = p.g.Global("stats");
    for (auto [stat, value] : {std::pair{"kills", 4.0}, {"games_played", 2.0}, {"latest_score", 3.0}, {"high_score", 4.0}})
      p.s().Call(p.s().Member(stats, stat), "set", {value});
    const Shot shot = p.Show("scene_gameover", 150);
    const Value rows = p.s().Member(p.Element("scene_gameover", "gameover_group_stats"), "elements");
    const std::vector<std::string> texts = Texts(p.s(), rows, "text");
    ASSERT_EQ(texts, (std::vector<std::string>{"TIME SURVIVED: 00:00:00", "KILLS THIS RUN: 4", "TOTAL GAMES PLAYED: 2",
                                               "NIGHTS SURVIVED: 0", "SCORE: 3", "HIGH SCORE: 4"}))
        << "settled";
    p.ExpectBackdrop(shot, "game over");
    const Box title = p.ExpectTitle(shot, kRed, "GAME OVER", p.space_v, "game-over title");
    EXPECT_TRUE(shot.Ink(kRed, {0, title.b + p.tol, p.w, p.h}).Empty()) << "red only in the title";
    const std::string subtitle = kfl::text(
        p.s().Member(p.s().Member(p.Element("scene_gameover", "gameover_subtitle"), "selected_element"), "text"));
    const Box sub = p.ExpectTitle(shot, kGrey, subtitle, title.t + p.TextH("GAME OVER") + p.space_v, "subtitle");
    // The random group measures its pick: the rows start one spacing below the subtitle (its
    // last row).
    const double rows_top = sub.b - 1 + p.space_v;
    const std::vector<Box> bands = shot.Bands(kWhite, {0, int(rows_top) - p.tol, int(p.w * 0.7) + 1, p.h});
    ASSERT_EQ(bands.size(), 6u) << "six rows";
    EXPECT_NEAR(bands[0].t, rows_top, 2 * p.tol);
    for (size_t i = 0; i < bands.size(); ++i) {
      EXPECT_GE(bands[i].l, p.space_h - p.tol) << texts[i];
      if (i > 1) {
        EXPECT_NEAR(bands[i].t - bands[i - 1].t, bands[1].t - bands[0].t, 2 * p.zoom) << texts[i] << ": evenly spaced";
      }
    }
    // The settled numbers: the kills' last glyph is the high score's (both 4), not the score's 3.
    const int glyph = int(p.TextW("4"));
    auto last = [&](size_t i) {
      return shot.Crop({bands[i].r - glyph, bands[i].t, bands[i].r, bands[i].t + int(p.TextH("4"))});
    };
    EXPECT_EQ(last(1), last(5)) << "KILLS 4 and HIGH SCORE 4";
    EXPECT_NE(last(1), last(4)) << "SCORE 3";
    EXPECT_NE(last(1), last(2)) << "GAMES PLAYED 2";
    const Box menu = shot.Ink(kBackdrop, {int(p.w * 0.7) + 1, int(p.h * 0.5), p.w, p.h}, true);
    // its last column and row
    EXPECT_NEAR(menu.r - 1, p.w - p.space_h, p.tol) << "the menu against the right edge";
    EXPECT_LE(menu.b - 1, p.h - p.space_v) << "and above the bottom spacing";
    const Box restart = shot.Ink(kWhite, {int(p.w * 0.7) + 1, int(p.h * 0.5), p.w, p.h});
    EXPECT_NEAR(restart.Width(), p.TextW("RESTART") * 1.2, 3 * p.tol) << "RESTART selected";
    EXPECT_LT(restart.b, menu.b) << "above the two other items";
  }
}

}  // namespace obj_game_controller_menus_test
