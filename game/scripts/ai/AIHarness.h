#pragma once
// The game of the AI controller's tests: the tests' game file (game_file::Room) with the real
// enemies' parent, in a room of 640 x 480 at 60 frames a second on the fixed clock. Under that
// parent, the test's own enemy, whose Create makes a mover, a state machine with the states
// "default" and "attack" (whose entry it records) and an `ai` from the globals t_sight,
// t_pathfind, t_wander (aimed at the instance in t_target, set up with
// scr_ai_init(t_can_attack, t_use_los) when t_init), whose Step hands ai.steer(x, y, z) to the
// mover and moves by it while t_move, and whose Clean Up runs scr_ai_cleanup (ai.cleanup()
// without the set-up); and a neighbour that only stands there. The parent's own events, which
// need the level, are not theirs. A plain probe stands for the player. Every instance wears an
// 8 x 8 box mask centred on its position. The test objects' events are in AIEnemy_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/scripts/time/GameStructs.h"
#include "game/testing/GameFile.h"
#include "script/Console.h"
#include "script/ScriptCall.h"

namespace ai_testing {

using containers_testing::S;
using kfl::Value;

// The classes by index: the game's, then the test's own, known once the game is written.
constexpr int kEnemyParent = kfl::asset::obj_enemy_parent;
inline int kProbe = -1, kEnemy = -1, kNeighbour = -1;

// What the test enemies showed: "<frame> attack" per entry into their "attack" (the frame the
// test counts), the ray answer of the line-of-sight check a test installs, the enemies' moves.
struct Record {
  int frame = 0;
  std::vector<std::string> set_states;
  double los_answer = 1;  // 1 a clear line, 0 a blocked one
  // The positions each test enemy moved to, by instance id; the longest steering result.
  std::map<double, std::vector<std::pair<double, double>>> trails;
  double longest = 0;
};
inline Record& Recorded() {
  static Record r;
  return r;
}

// The game's file, written once a process (the test's own objects' indices known from then on).
inline const std::string& GamePath() {
  static int box = -1;
  game_file::RoomGame room;
  room.own = {{"obj_t_probe", ""}, {"obj_t_enemy", "obj_enemy_parent"}, {"obj_t_neighbour", "obj_enemy_parent"}};
  room.edit = [](DataFile::GameData& g) { box = game_file::AddBoxSprite(g, "spr_t_box", 8); };
  room.finish = [](DataFile::GameData& g) {
    kProbe = game_file::ObjectIndex(g, "obj_t_probe");
    kEnemy = game_file::ObjectIndex(g, "obj_t_enemy");
    kNeighbour = game_file::ObjectIndex(g, "obj_t_neighbour");
    for (int own : {kProbe, kEnemy, kNeighbour}) g.objects[size_t(own)].mask = box;
    g.rooms[0].width = 640;
    g.rooms[0].height = 480;
    g.rooms[0].speed = 60;
  };
  return game_file::WriteOnce(room, "ai");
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
  double Make(int object, double x, double y) {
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

  time_testing::StructGame run{GamePath(), {"-fixedclock"}};
  CGameRun& game = run.game;
  time_testing::GameStructs& s = run.s;
  int made = 0;
};

}  // namespace ai_testing
