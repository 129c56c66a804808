// The debug object in the level room of the game as built (the island room with its level
// controller, on the walking actors' flat strips): the level keys with and without a player, the
// health cheat, and the pane's level sections read from the text its Draw GUI End writes, with
// the rows that need a struct, the projectile row and the frame drawn before the clamp.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "input/IO.h"

namespace obj_debug_level_test {

// What the stand-ins were asked in a frame, in order: "ai", "collider", "grid x y z" or
// "shake magnitude time".
std::vector<std::string>& Shapes() {
  static std::vector<std::string> shapes;
  return shapes;
}

}  // namespace obj_debug_level_test

// Stand-ins for the debug drawers of an entity's brain, of a collider and of the path-finding
// grid: each notes that it was asked.
KFL_FN(kfl_Script_t_debug_note_ai) {
  kfl::Frame f(code, self, other, result);
  obj_debug_level_test::Shapes().push_back("ai");
  return f.ret();
}
KFL_FN(kfl_Script_t_debug_note_collider) {
  kfl::Frame f(code, self, other, result);
  obj_debug_level_test::Shapes().push_back("collider");
  return f.ret();
}
KFL_FN(kfl_Script_t_debug_note_grid) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  std::string at = "grid";
  for (int i = 0; i < 3; ++i) at += " " + entity_room::Show(kfl::Value(a[i]));
  obj_debug_level_test::Shapes().push_back(at);
  return f.ret();
}

// The camera's shake asked for: "shake" and its arguments.
KFL_FN(kfl_Script_t_debug_note_shake) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  std::string asked = "shake";
  for (int i = 0; i < argc; ++i) asked += " " + entity_room::Show(kfl::Value(a[i]));
  obj_debug_level_test::Shapes().push_back(asked);
  return f.ret();
}

namespace obj_debug_level_test {

using controller_testing::BootedGame;
using entity_room::EntityRoom;
using entity_room::S;
using entity_room::Show;
using kfl::Value;
namespace asset = kfl::asset;

// Every text the pane's draw_text_transformed writes, with the y it is written at.
struct Drawn {
  double y;
  std::string text;
};
inline std::vector<Drawn>& Texts() {
  static std::vector<Drawn> texts;
  return texts;
}
inline void KeepText(int argc, RValue* args) {
  if (argc >= 3 && args[2].m_kind == VALUE_STRING)
    Texts().push_back({kfl::real(kfl::Ref(&args[1])), std::string(kfl::text(kfl::Ref(&args[2])))});
}

// One section of the pane: its title and what follows it up to the blank line that ends it.
struct Section {
  std::string title, body;
  bool operator==(const Section&) const = default;
};
void PrintTo(const Section& s, std::ostream* out) { *out << "**" << s.title << "**" << s.body; }
std::vector<Section> Sections(const std::string& text) {
  std::vector<Section> out;
  for (size_t at = 0; at < text.size();) {
    const size_t close = text.find("**", at + 2);
    const size_t end = text.find("\n\n**", close);
    const size_t stop = end == std::string::npos ? text.size() - 2 : end;
    out.push_back({text.substr(at + 2, close - at - 2), text.substr(close + 2, stop - close - 2)});
    at = stop + 2;
  }
  return out;
}
std::vector<std::string> Titles(const std::vector<Section>& sections) {
  std::vector<std::string> out;
  for (const Section& s : sections) out.push_back(s.title);
  return out;
}

class DebugLevel : public EntityRoom {
 protected:
  void SetUp() override {
    EntityRoom::SetUp();
    debug = kfl::real(s.Builtin("instance_create_depth", {0.0, 0.0, 0.0, asset::obj_debug}));
    made.push_back(debug);
    texts_.emplace("draw_text_transformed", KeepText);
    Texts().clear();
  }
  void TearDown() override {
    texts_.reset();
    s.SetGlobal("debug", false);
    s.Builtin("instance_destroy", {asset::obj_enemy_parent, false});
    for (int object : {asset::obj_spawn_controller, asset::obj_x, asset::obj_item, asset::obj_coin})
      s.Builtin("instance_destroy", {kfl::ObjectRef(object)});
    EntityRoom::TearDown();
  }
  // Keys held down for one frame.
  void Press(std::vector<int> keys) {
    for (int k : keys) IO_OnKeyDown(k, 0, false);
    ASSERT_TRUE(g.Game().Step(1));
    for (int k : keys) IO_OnKeyUp(k, 0);
  }
  double Player() { return Make(asset::obj_player, 200, 300, entity_room::kStripHeight[entity_room::kSand]); }
  std::vector<double> Ids(int object) {
    std::vector<double> out;
    for (int i = 0; i < Count(object); ++i)
      out.push_back(kfl::real(s.Builtin("instance_find", {kfl::ObjectRef(object), double(i)})));
    return out;
  }
  // The HUD's notices, oldest first, emptied after reading.
  std::vector<std::string> Notices() {
    const Value e = g.Call("gui", "get_scene_element", {S("scene_hud"), S("notifications")});
    const Value queue = s.Member(e, "queue");
    std::vector<std::string> out;
    for (int i = 0; i < int(s.Real(queue, "size")); ++i)
      out.push_back(Show(s.Member(s.Call(queue, "get", {double(i)}), "text")));
    s.Call(e, "cleanup");
    return out;
  }
  double Hp() { return s.Real(g.Of("stats", "hp"), "get"); }
  double HpMaximum() { return kfl::real(s.Member(g.Of("stats", "hp"), "maximum")); }
  // The pane's draw GUI end run once, as the frame runs it, and the text it wrote.
  std::string DrawPane() {
    Texts().clear();
    s.Builtin("event_perform", {8.0, 75.0}, Pointer(debug));
    return Texts().empty() ? std::string() : Texts().back().text;
  }
  // A section as its row builds it from its source: title, source text, extra lines.
  Section Of(const char* title, const Value& source, const std::string& extra = "") {
    return {title, std::string(kfl::text(s.Call(source, "get_debug_text"))) + extra};
  }
  Value Instance(double id) { return s.Builtin("@@GetInstance@@", {id}); }
  double Bubble(double owner, const char* word) {
    const std::string settings = "{\"owner\": " + std::to_string(owner) + ", \"content\": \"" + word +
                                 "\", \"time_to_live\": 5, \"content_colour\": 65280, \"bg_colour\": 255}";
    const double id =
        kfl::real(s.Builtin("instance_create_layer", {40.0, 40.0, S("instances"), double(asset::obj_speech_bubble),
                                                      s.Builtin("json_parse", {S(settings.c_str())})}));
    made.push_back(id);
    return id;
  }
  double Projectile(double x) {
    const Value settings = s.Builtin("json_parse", {S(R"({"z": 40, "pt_colour": 1})")});
    const double id = kfl::real(
        s.Builtin("instance_create_layer", {x, 500.0, S("instances"), double(asset::obj_projectile_parent), settings}));
    made.push_back(id);
    s.Builtin("variable_instance_set", {id, S("mover"), s.New("Mover", {}, Pointer(id))});
    return id;
  }
  // A wave controller made an hour before sunrise, when it places nothing.
  double Wave() {
    s.SetMember(g.Global("clock"), "elapsed_time", 105.0);
    const double id =
        kfl::real(s.Builtin("instance_create_layer", {0.0, 0.0, S("instances"), double(asset::obj_spawn_controller)}));
    made.push_back(id);
    return id;
  }

  double debug = -4;
  std::optional<builtin_recorder::BuiltinRecorder> texts_;
};

// 0 and 9 make the same giant crab, 6 an X mark, I a shop item, each beside the first player;
// with debug mode off as well as on, since the keys do not follow it.
TEST_F(DebugLevel, TheMakingKeysStandTheirThingBesideTheFirstPlayer) {
  const double player = Player();
  Player();  // a second player is not the one the keys read
  ASSERT_TRUE(g.Game().Step(60));  // the players settle on the sand
  const double px = Num(player, "x"), py = Num(player, "y"), pz = Num(player, "z");
  struct Case {
    std::vector<int> keys;
    bool debug;
    int object;
    int count;
    double dx, dy, z;
  } cases[] = {{{'0'}, false, asset::obj_crab_large, 1, 48, 0, pz + 20},
               {{'9'}, true, asset::obj_crab_large, 1, 48, 0, pz + 20},
               {{'0', '9'}, false, asset::obj_crab_large, 2, 48, 0, pz + 20},
               {{'6'}, false, asset::obj_x, 1, 48, 0, pz},
               {{'I'}, true, asset::obj_item, 1, 0, 32, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size() == 2 ? "0 and 9" : std::string(1, char(c.keys[0])));
    s.SetGlobal("debug", c.debug);
    const double before = Count(c.object);
    ASSERT_NO_FATAL_FAILURE(Press(c.keys));
    std::vector<double> ids = Ids(c.object);
    ASSERT_EQ(double(ids.size()), before + c.count);
    for (size_t i = ids.size() - c.count; i < ids.size(); ++i) {
      EXPECT_EQ(Num(ids[i], "xstart"), px + c.dx);
      EXPECT_EQ(Num(ids[i], "ystart"), py + c.dy);
      // at its height, up to what its own first step and the player's bob move
      EXPECT_NEAR(Num(ids[i], "z"), c.z, 0.01);
    }
    s.Builtin("instance_destroy", {kfl::ObjectRef(c.object), false});
  }
}

TEST_F(DebugLevel, WithoutAPlayerTheMakingKeysDoNothing) {
  ASSERT_EQ(Count(asset::obj_player), 0);
  for (bool on : {false, true}) {
    s.SetGlobal("debug", on);
    ASSERT_NO_FATAL_FAILURE(Press({'I', '0', '6', '9'}));
    for (int object : {asset::obj_crab_large, asset::obj_x, asset::obj_item})
      EXPECT_EQ(Count(object), 0) << object << on;
  }
}

// 8 takes the spawn controller and every enemy; it, N and G tell the HUD.
TEST_F(DebugLevel, EightRemovesTheWaveAndTheKeysTellTheHud) {
  Player();
  Notices();
  Wave();
  ASSERT_NO_FATAL_FAILURE(Press({'0', '9'}));
  ASSERT_EQ(Count(asset::obj_crab_large), 2);
  ASSERT_EQ(Count(asset::obj_spawn_controller), 1);
  ASSERT_NO_FATAL_FAILURE(Press({'8'}));
  EXPECT_EQ(Count(asset::obj_spawn_controller), 0);
  EXPECT_EQ(Count(asset::obj_enemy_parent), 0);
  EXPECT_EQ(Notices(), std::vector<std::string>{"DEBUG: Destoryed all enemies"});
  struct Case {
    int key;
    const char* told;
  } cases[] = {{'N', "testing"}, {'G', "Starting to record gif..."}, {'G', "Stopped recording gif..."}};
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Press({c.key}));
    EXPECT_EQ(Notices(), std::vector<std::string>{c.told});
  }
  ASSERT_NO_FATAL_FAILURE(Press({'7'}));
  EXPECT_TRUE(kfl::truthy(Get(debug, "debug_pathfinding")));
}

// In debug mode the player's health is set to 67 % every step, whatever it was.
TEST_F(DebugLevel, DebugModeHoldsThePlayersHealthAtSixtySevenPercent) {
  Player();
  const double held = std::round(HpMaximum() * 0.67);
  ASSERT_GT(HpMaximum(), 1);
  s.Call(g.Of("stats", "hp"), "set", {1.0});
  ASSERT_TRUE(g.Game().Step(1));
  EXPECT_EQ(Hp(), 1) << "debug mode off";
  s.SetGlobal("debug", true);
  for (double was : {1.0, HpMaximum()}) {
    s.Call(g.Of("stats", "hp"), "set", {was});
    ASSERT_TRUE(g.Game().Step(1));
    EXPECT_EQ(Hp(), held) << was;
  }
}

// The world's debug shapes in debug mode only: the colliders of the movable actors, and with the
// path-finding key the brains of the entities that have one and the grid around the player.
TEST_F(DebugLevel, TheWorldShapesFollowDebugModeAndThePathFindingKey) {
  const double player = Player();
  const double thinker = Walker(100, 100, entity_room::kSand);
  const Value brain = s.Builtin("json_parse", {S("{}")});
  s.SetMember(brain, "draw_debug", entity_room::Method(kfl_Script_t_debug_note_ai));
  Set(thinker, "ai", brain);
  for (double id : {player, thinker})
    s.SetMember(Get(id, "collider"), "draw_debug", entity_room::Method(kfl_Script_t_debug_note_collider));
  const Value grid = g.Global("mp_controller");
  const Value kept = s.Member(grid, "draw_debug");
  s.SetMember(grid, "draw_debug", entity_room::Method(kfl_Script_t_debug_note_grid));
  ASSERT_TRUE(g.Game().Step(30));  // the player settles
  const std::string at = "grid " + Show(Get(player, "x")) + " " + Show(Get(player, "y")) + " ";
  struct Case {
    bool debug;
    bool pathfinding;
    std::vector<std::string> shapes;
  } cases[] = {{false, false, {}},
               {false, true, {}},
               {true, false, {"collider", "collider"}},
               {true, true, {"ai", "collider", "collider", "grid"}}};
  for (const Case& c : cases) {
    s.SetGlobal("debug", c.debug);
    Set(debug, "debug_pathfinding", c.pathfinding);
    Shapes().clear();
    ASSERT_TRUE(g.Game().Step(1));
    std::vector<std::string> seen = Shapes();
    // the grid is drawn around the player: its x and y first
    for (std::string& shape : seen)
      if (shape.rfind("grid ", 0) == 0) {
        EXPECT_EQ(shape.substr(0, at.size()), at);
        shape = "grid";
      }
    EXPECT_EQ(seen, c.shapes) << c.debug << c.pathfinding;
  }
  s.SetMember(grid, "draw_debug", kept);
}

// P asks the camera for a shake of 50 for 10, T plays a transition, and T again while it plays
// starts nothing.
TEST_F(DebugLevel, PShakesTheCameraAndTPlaysATransitionOnce) {
  const Value camera = g.Global("camera");
  const Value kept = s.Member(camera, "shake_start");
  s.SetMember(camera, "shake_start", entity_room::Method(kfl_Script_t_debug_note_shake));
  Shapes().clear();
  ASSERT_NO_FATAL_FAILURE(Press({'P'}));
  s.SetMember(camera, "shake_start", kept);
  EXPECT_EQ(Shapes(), std::vector<std::string>{"shake 50 10"});
  const Value transition = g.Of("gui", "transition");
  auto playing = [&] { return kfl::real(s.Member(transition, "transition_state")) != 0; };
  for (int i = 0; i < 600 && playing(); ++i) ASSERT_TRUE(g.Game().Step(1));
  ASSERT_FALSE(playing()) << "the opening's transition is over";
  ASSERT_NO_FATAL_FAILURE(Press({'T'}));
  EXPECT_TRUE(playing());
  const std::string warning =
      "WARN TransitionController.play_transition: Tried to start transition while already playing!";
  const int before = controller_testing::Count(warning);
  ASSERT_NO_FATAL_FAILURE(Press({'T'}));
  EXPECT_EQ(controller_testing::Count(warning), before + 1);
  for (int i = 0; i < 600 && playing(); ++i) ASSERT_TRUE(g.Game().Step(1));
}

// Rows 7 to 23 in the level room, after the giant crab's row 1: two of each object, so the rows
// of the first instance show one and the others both (the demon's, parrot's and skeleton's rows
// wait for those objects' own events); the bubbles, the player with its cannon,
// the services, the level with its pause, the wave, and the last of three projectiles.
TEST_F(DebugLevel, ThePaneHoldsTheLevelsSectionsInOrder) {
  const double player = Player();
  Bubble(player, "one");
  Bubble(player, "two");
  const double wave = Wave();
  struct Row {
    int object;
    const char* layer;
    const char* title;
    bool first_only;
  } rows[] = {{asset::obj_crab_large, "instances", "Crab", false},
              {asset::obj_coin, "instances", "Coin", true},
              {asset::obj_shopkeeper, "instances_1", "Shopkeeper", false},
              {asset::obj_chest, "instances_0", "Chest", true},
              {asset::obj_pot, "instances_0", "Cooking pot", false}};
  for (const Row& r : rows)
    for (double x : {100.0, 300.0}) {
      const Value settings = s.Builtin("json_parse", {S("{\"z\": 4}")});
      const double id = kfl::real(s.Builtin("instance_create_layer", {x, x, S(r.layer), double(r.object), settings}));
      made.push_back(id);
    }
  s.SetGlobal("debug", true);
  EXPECT_EQ(DrawPane().find("**Projectile"), std::string::npos) << "no projectile, no row";
  std::vector<double> shots = {Projectile(100), Projectile(150), Projectile(200)};
  const std::vector<Section> pane = Sections(DrawPane());
  EXPECT_EQ(Titles(pane),
            (std::vector<std::string>{"Crab", "Crab", "Renderer", "Camera", "GUI", "Input", "Sound Controller", "Coin",
                                      "Speech bubble", "Speech bubble", "Player", "Island", "Spart Controller",
                                      "2D Particles", "Shopkeeper", "Shopkeeper", "Chest", "Cooking pot",
                                      "Cooking pot", "Level info", "Spawn controller", "Clock", "Colmesh",
                                      "Projectile 2", "Resources"}));
  auto find = [&](const std::string& title) {
    for (const Section& p : pane)
      if (p.title == title) return p;
    return Section{};
  };
  // The rows of the first instance show the first one.
  for (const Row& r : rows)
    if (r.first_only) {
      const Value first = s.Builtin("instance_find", {kfl::ObjectRef(r.object), 0.0});
      const std::string extra =
          r.object == asset::obj_coin
              ? "\nZ Float: " + Show(s.Builtin("string", {s.Member(Instance(kfl::real(first)), "z_float")}))
              : "";
      EXPECT_EQ(find(r.title), Of(r.title, Instance(kfl::real(first)), extra));
    }
  const Value p = Instance(player);
  EXPECT_EQ(find("Player"),
            Of("Player", p, std::string(kfl::text(s.Call(s.Member(p, "cannon_states"), "get_debug_text")))));
  const Value level = BootedGame::Instance(g.Game().Instances("obj_level_controller")[0]);
  EXPECT_EQ(find("Level info"), Of("Level info", level, "\nIs paused: FALSE"));
  EXPECT_EQ(find("Projectile 2"), Of("Projectile 2", Instance(shots[2])));
  EXPECT_EQ(find("Spawn controller"), Of("Spawn controller", Instance(wave)));
  EXPECT_EQ(find("Island"), Of("Island", g.Global("island")));
}

// A global that exists but holds no struct leaves its row out where the row asks for a struct
// (input, island, both particle controllers), and only there.
TEST_F(DebugLevel, AGlobalThatIsNoStructDropsOnlyTheRowsThatAskForOne) {
  s.SetGlobal("debug", true);
  const char* asks[] = {"input", "island", "spart_controller", "part_controller"};
  std::vector<Value> kept;
  for (const char* name : asks) {
    kept.push_back(g.Global(name));
    s.SetGlobal(name, 7.0);
  }
  const std::vector<std::string> titles = Titles(Sections(DrawPane()));
  for (size_t i = 0; i < kept.size(); ++i) s.SetGlobal(asks[i], kept[i]);
  EXPECT_EQ(titles, (std::vector<std::string>{"Renderer", "Camera", "GUI", "Sound Controller", "Level info", "Clock",
                                              "Colmesh", "Resources"}));
}

// The resources row counts the children of both engine time sources.
TEST_F(DebugLevel, TheResourcesRowCountsTheChildrenOfBothEngineSources) {
  s.SetGlobal("debug", true);
  auto counted = [&] {
    const std::vector<Section> pane = Sections(DrawPane());
    const std::string prefix = "\nNum. visible time sources: ";
    EXPECT_EQ(pane.back().body.rfind(prefix, 0), 0u);
    return std::stoi(pane.back().body.substr(prefix.size()));
  };
  const int before = counted();
  const Value nothing = entity_room::Method(kfl_Script_t_entity_hold_predraw);
  std::vector<Value> added;
  for (double parent : {0.0, 1.0}) {
    added.push_back(s.Builtin("time_source_create", {parent, 10.0, 0.0, nothing}));
    EXPECT_EQ(counted(), before + int(added.size())) << parent;
  }
  for (const Value& ts : added) s.Builtin("time_source_destroy", {ts});
  EXPECT_EQ(counted(), before);
}

// A scroll out of range is drawn once where the wheel left it, then where the clamp put it.
TEST_F(DebugLevel, AnOutOfRangeScrollIsDrawnOnceUnclampedThenClamped) {
  s.SetGlobal("debug", true);
  const double margin = std::round(kfl::real(s.Builtin("display_get_gui_height")) * 0.1);
  for (double out : {100000.0, -100000.0}) {
    Set(debug, "scroll_position", out);
    Texts().clear();
    ASSERT_TRUE(g.Game().Step(1));
    ASSERT_FALSE(Texts().empty());
    EXPECT_EQ(Texts().back().y, out);
    const double clamped = out > 0 ? margin : -Num(debug, "debug_pane_text_h");
    EXPECT_EQ(Num(debug, "scroll_position"), clamped);
    Texts().clear();
    ASSERT_TRUE(g.Game().Step(1));
    ASSERT_FALSE(Texts().empty());
    EXPECT_EQ(Texts().back().y, clamped);
  }
  // Scrolled to the end of a long text that then shrinks: pulled back into range by the very
  // frame that builds the shorter text, which is still drawn at the old offset.
  for (double x : {100.0, 200.0, 300.0}) Make(asset::obj_pot, x, x, 0);
  DrawPane();
  const double longer = Num(debug, "debug_pane_text_h");
  Set(debug, "scroll_position", -longer);
  s.Builtin("instance_destroy", {asset::obj_pot});
  DrawPane();
  const double shorter = Num(debug, "debug_pane_text_h");
  ASSERT_LT(shorter, longer);
  EXPECT_EQ(Texts().back().y, -longer);
  EXPECT_EQ(Num(debug, "scroll_position"), -shorter);
}

}  // namespace obj_debug_level_test
