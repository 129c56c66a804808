#pragma once
// The game of the AI controller's tests: the enemies' parent object at its index in the game and
// a test enemy under it whose Create makes a mover, a recording stand-in state machine and an
// `ai` from the globals t_sight, t_pathfind, t_wander (aimed at the instance in t_target, set up
// with scr_ai_init(t_can_attack, t_use_los) when t_init), whose Step hands ai.steer(x, y, z) to
// the mover and moves by it while t_move, and whose Clean Up runs scr_ai_cleanup (ai.cleanup()
// without the set-up). A plain probe
// stands for the player and for neighbours. Every instance wears an 8 x 8 box mask centred on
// its position; the room is 640 x 480 at 60 frames a second, on the fixed clock.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "datafile/Format.h"
#include "game/generated/asset_ids.h"
#include "game/scripts/time/GameStructs.h"
#include "game/testing/GameFile.h"
#include "runner/GameRunTestSupport.h"
#include "script/Console.h"
#include "script/ScriptCall.h"

namespace ai_testing {

using containers_testing::S;
using kfl::Value;

enum Object : int {
  kProbe = 0,
  kEnemyParent = kfl::asset::obj_enemy_parent,
  kEnemy = kfl::asset::obj_enemy_parent + 1,
};

// What the stand-ins saw: "<frame> <state>" per set_state call (the frame the test counts), the
// ray answer, the enemies' moves.
struct Record {
  int frame = 0;
  std::vector<std::string> set_states;
  double los_answer = 1;  // the ray stand-in: 1 a clear line, 0 a blocked one
  // The positions each test enemy moved to, by instance id; the longest steering result.
  std::map<double, std::vector<std::pair<double, double>>> trails;
  double longest = 0;
};
inline Record& Recorded() {
  static Record r;
  return r;
}

inline std::string WriteGame() {
  using namespace DataFile;
  GameData g = gametest::OneProbeGame("ai", {});
  TexturePageDef page;
  page.width = page.height = 8;
  g.texturePages = {page};
  PageEntryDef entry;
  entry.width = entry.height = entry.cropWidth = entry.cropHeight = entry.frameWidth = entry.frameHeight = 8;
  g.pageEntries = {entry};
  SpriteDef box;
  box.name = "spr_t_box";
  box.width = box.height = 8;
  box.bboxRight = box.bboxBottom = 7;
  box.xOrigin = box.yOrigin = 4;
  box.collisionKind = 0;
  box.frames = {0};
  g.sprites = {box};

  g.objects.assign(kEnemy + 1, ObjectDef{});
  for (ObjectDef& o : g.objects) o.present = false;
  auto define = [&](int index, const char* name, int parent) -> ObjectDef& {
    ObjectDef& o = g.objects[index];
    o.present = true;
    o.name = name;
    o.parent = parent;
    o.mask = 0;
    return o;
  };
  define(kProbe, "obj_t_probe", -1);
  define(kEnemyParent, "obj_enemy_parent", -1);
  ObjectDef& enemy = define(kEnemy, "obj_t_enemy", kEnemyParent);
  enemy.events = {{Objt::kEventCreate, 0, "kfl_Object_obj_t_enemy_Create_0"},
                  {Objt::kEventStep, 0, "kfl_Object_obj_t_enemy_Step_0"},
                  {Objt::kEventCleanUp, 0, "kfl_Object_obj_t_enemy_CleanUp_0"}};

  RoomDef& room = g.rooms[0];
  room.speed = 60;
  room.instances.clear();
  room.layers[0].name = "instances";
  room.layers[0].instances.clear();
  game_file::AddScripts(g);
  g.globalScripts = {"kfl_GlobalScript_ArrayList",
                     "kfl_GlobalScript_Vectors",
                     "kfl_GlobalScript_scr_circle_intersects_line",
                     "kfl_GlobalScript_scr_collision_line_first",
                     "kfl_GlobalScript_Stat",
                     "kfl_GlobalScript_scr_bool_to_string",
                     "kfl_GlobalScript_scr_collision_circle",
                     "kfl_GlobalScript_Mover",
                     "kfl_GlobalScript_MPController",
                     "kfl_GlobalScript_scr_find_nearest_path_position",
                     "kfl_GlobalScript_AIController",
                     "kfl_GlobalScript_scr_ai_init"};
  return gametest::WriteGameFile(g, gametest::TempGamePath("ai"));
}

// Every log line while a test runs.
inline std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}

// How the next test enemy is made.
struct Enemy {
  Value sight = kfl::undefined();
  bool pathfind = true;
  bool wander = false;
  double target = -4;
  bool init = true;
  Value can_attack = kfl::undefined();
  Value use_los = kfl::undefined();
  Value weapon = kfl::undefined();
  bool move = true;
};

class AI : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { path() = WriteGame(); }
  static void TearDownTestSuite() { std::filesystem::remove(path()); }
  static std::string& path() {
    static std::string p;
    return p;
  }
  void SetUp() override {
    ASSERT_TRUE(game.Loaded());
    Lines().clear();
    Recorded() = Record{};
    Console_SetLogHook([](const char* text) {
      std::string line = text;
      while (!line.empty() && line.back() == '\n') line.pop_back();
      Lines().push_back(line);
    });
    s.SetGlobal("t_move", true);
  }
  void TearDown() override { Console_SetLogHook(nullptr); }

  // Frames run, counted into the record's frame.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      ++Recorded().frame;
      ASSERT_TRUE(game.Step(1));
    }
  }
  double Make(Object object, double x, double y) {
    const double id = kfl::real(s.Builtin("instance_create_layer", {x, y, S("instances"), double(object)}));
    Set(id, "z", 0.0);
    return id;
  }
  double MakeEnemy(double x, double y, const Enemy& e = {}) {
    s.SetGlobal("t_sight", e.sight);
    s.SetGlobal("t_pathfind", e.pathfind);
    s.SetGlobal("t_wander", e.wander);
    s.SetGlobal("t_target", e.target);
    s.SetGlobal("t_init", e.init);
    s.SetGlobal("t_can_attack", e.can_attack);
    s.SetGlobal("t_use_los", e.use_los);
    s.SetGlobal("t_weapon", e.weapon);
    s.SetGlobal("t_move", e.move);
    return Make(kEnemy, x, y);
  }
  ZQObjectBase* Instance(double id) { return s.Builtin("@@GetInstance@@", {id}).raw()->m_pObj; }
  Value Get(double id, const char* name) { return s.Builtin("variable_instance_get", {id, S(name)}); }
  void Set(double id, const char* name, const Value& v) { s.Builtin("variable_instance_set", {id, S(name), v}); }
  double Num(const Value& object, const char* name) { return kfl::real(s.Member(object, name)); }
  std::string Show(const Value& v) { return s.Show(v); }
  Value Json(const char* text) { return s.Builtin("json_parse", {S(text)}); }
  // A new struct kept in a global, so that it lives while frames run.
  Value Made(const char* constructor, std::vector<Value> args = {}) {
    Value v = s.New(constructor, std::move(args));
    s.SetGlobal(("t_made_" + std::to_string(++made)).c_str(), v);
    return v;
  }
  // A method called as the instance's code calls it: `other` is the instance (what the circle
  // queries run as).
  Value From(double instance, const Value& object, const char* method, std::vector<Value> args = {}) {
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value callee = s.Member(object, method);
    EXPECT_FALSE(kfl::is_undefined(callee)) << "no method " << method;
    Value out;
    try {
      CallMethodValue(reinterpret_cast<CInstance*>(object.raw()->m_pObj), reinterpret_cast<CInstance*>(Instance(instance)),
                      out.raw(), static_cast<int>(p.size()), callee.raw(), p.data());
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      ADD_FAILURE() << method << " threw";
    }
    return out;
  }
  // A vector's components, rounded to 1e-6, as "(x, y)".
  std::string Comps(const Value& v) {
    if (v.kind() != VALUE_OBJECT) return Show(v);
    auto r = [&](const char* c) {
      double d = std::round(Num(v, c) * 1e6) / 1e6;
      if (d == 0) d = 0;  // no "-0"
      return Show(Value(d));
    };
    return "(" + r("x") + ", " + r("y") + ")";
  }
  double Length(const Value& v) { return std::hypot(Num(v, "x"), Num(v, "y")); }
  // The console lines logged so far that begin with `prefix`.
  std::vector<std::string> LinesFrom(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : Lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  // A compiled test function as a method value bound to `self` (none when null).
  static Value MethodOf(ScriptFunction function, ZQObjectBase* self = nullptr) {
    Value out;
    MakeMethodValue(out.raw(), function, reinterpret_cast<CInstance*>(self));
    return out;
  }

  time_testing::StructGame run{path(), {"-fixedclock"}};
  CGameRun& game = run.game;
  time_testing::GameStructs& s = run.s;
  int made = 0;
};

}  // namespace ai_testing
