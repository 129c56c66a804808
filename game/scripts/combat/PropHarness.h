#pragma once
// The fixture of the scripts that put things into the room: a game of its own whose room has
// the layer "instances", with probe objects that record what their Create event sees and carry
// a recording mover (their events are in scr_create_prop_test.cpp), and plain dots for the
// circle queries. Scripts are called by their compiled functions; runtime errors are thrown as
// in a loaded game.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "game/scripts/time/GameStructs.h"
#include "game/testing/GameFile.h"
#include "runner/GameRunTestSupport.h"
#include "script/LanguageRuntime.h"
#include "script/ScriptException.h"
#include "script/Variables.h"

namespace prop_testing {

using containers_testing::S;
using kfl::Value;

inline std::string WriteGame() {
  DataFile::GameData g =
      gametest::OneProbeGame("props", {{DataFile::Objt::kEventPreCreate, 0, "kfl_Object_obj_prop_probe_PreCreate_0"},
                                       {DataFile::Objt::kEventCreate, 0, "kfl_Object_obj_prop_probe_Create_0"}});
  DataFile::ObjectDef shot;
  shot.name = "obj_prop_shot";
  shot.parent = 0;
  shot.events = {{DataFile::Objt::kEventPreCreate, 0, "kfl_Object_obj_prop_shot_PreCreate_0"}};
  DataFile::ObjectDef dot;
  dot.name = "obj_prop_dot";
  DataFile::ObjectDef dotChild;
  dotChild.name = "obj_prop_dot_child";
  dotChild.parent = 2;
  g.objects.push_back(shot);
  g.objects.push_back(dot);
  g.objects.push_back(dotChild);
  g.objects[0].name = "obj_prop_probe";
  g.rooms[0].instances.clear();
  g.rooms[0].layers[0].name = "instances";
  g.rooms[0].layers[0].instances.clear();
  game_file::AddScripts(g);
  g.globalScripts = {"kfl_GlobalScript_scr_create_prop", "kfl_GlobalScript_scr_force_prop",
                     "kfl_GlobalScript_scr_create_projectile", "kfl_GlobalScript_scr_create_collectibles",
                     "kfl_GlobalScript_scr_collision_circle"};
  return gametest::WriteGameFile(g, gametest::TempGamePath("props"));
}

enum Object { kProbe = 0, kShot = 1, kDot = 2, kDotChild = 3 };

class Props : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { path() = WriteGame(); }
  static void TearDownTestSuite() { std::filesystem::remove(path()); }
  static std::string& path() {
    static std::string p;
    return p;
  }
  void SetUp() override { ASSERT_TRUE(run.game.Loaded()); }

  // A compiled script with the global object or an instance as self; an error fails the test
  // unless `error` takes its message.
  Value Run(ScriptFunction fn, std::vector<Value> args, double self = -4, std::string* error = nullptr) {
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    auto* me = reinterpret_cast<CInstance*>(self == -4 ? g_pGlobal : Instance(self));
    Value out;
    try {
      fn(me, me, out.raw(), static_cast<int>(p.size()), p.data());
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      const std::string text = e.IsErrorStruct() ? e.MemberText("message") : s.Show(Value(kfl::Ref(e.Value())));
      if (error)
        *error = text;
      else
        ADD_FAILURE() << "the script threw: " << text;
    }
    return out;
  }
  std::string Error(ScriptFunction fn, std::vector<Value> args) {
    std::string error = "(no error)";
    Run(fn, std::move(args), -4, &error);
    return error;
  }
  ZQObjectBase* Instance(double id) { return s.Builtin("@@GetInstance@@", {id}).raw()->m_pObj; }
  Value Get(double id, const char* name) { return s.Builtin("variable_instance_get", {id, S(name)}); }
  double Num(double id, const char* name) { return kfl::real(Get(id, name)); }
  Value Member(const Value& object, const char* name) { return s.Builtin("variable_struct_get", {object, S(name)}); }
  // What the instance's mover was last asked to do ("move" or "force"): its arguments.
  std::vector<double> MoverCall(double id, const char* call) {
    Value args = Member(Get(id, "mover"), call);
    std::vector<double> out;
    if (!kfl::truthy(s.Builtin("is_array", {args}))) return out;
    const int n = kfl::to_int(s.Builtin("array_length", {args}));
    for (int i = 0; i < n; ++i) out.push_back(kfl::real(kfl::at(args, i)));
    return out;
  }
  double Count(Object object) { return kfl::real(s.Builtin("instance_number", {double(object)})); }
  double Make(Object object, double x, double y) {
    return kfl::real(s.Builtin("instance_create_depth", {x, y, 0.0, double(object)}));
  }
  // The instances of an object in instance_find order, after a frame: instance_find sees
  // instances made outside a frame only once the next frame has activated them.
  std::vector<double> ActiveIds(Object object) {
    EXPECT_TRUE(run.game.Step());
    std::vector<double> ids;
    for (int i = 0; i < Count(object); ++i)
      ids.push_back(kfl::real(s.Builtin("instance_find", {double(object), double(i)})));
    return ids;
  }
  time_testing::StructGame run{path()};
  time_testing::GameStructs& s = run.s;
};

}  // namespace prop_testing
