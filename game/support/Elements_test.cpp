// Compiled code reaches built-in array variables at an index (alarm, view_camera) on self,
// through another instance and by id, member arrays by the same calls, and constant asset
// references, in the game with one probe instance in a room of its own, under the real runner.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"
#include "game/testing/GameFile.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "testing/GameRun.h"

namespace Elements_test {

// Create: no frames yet; Step: count frames into the global t_frames; Alarm 3: note the frame it
// fired on.
KFL_EVENT(kfl_Object_obj_t_elements_probe_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.set_global("t_frames"_v, 0.0);
}
KFL_EVENT(kfl_Object_obj_t_elements_probe_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.set_global("t_frames"_v, f.global("t_frames"_v) + 1.0);
}
KFL_EVENT(kfl_Object_obj_t_elements_probe_Alarm_3) {
  kfl::EventFrame f(code, self, other);
  f.set_global("t_fired"_v, f.global("t_frames"_v));
}

// t_elem_alarm(target): target.alarm[3] = 5, then the element reads as the script would.
KFL_FN(kfl_Script_t_elem_alarm) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_elem(a[0], "alarm"_v, 3, 5.0);
  f.set_elem(self, "alarm"_v, 2, 7.0);
  return f.ret(f.array(f.get_elem(a[0], "alarm"_v, 3), f.get_elem(self, "alarm"_v, 2), f.get_elem(self, "alarm"_v, 12),
                       f.get_elem(self, "alarm"_v, 0)));
}

// t_elem_camera(camera): view_camera[1] = camera; answers view_camera[1] and view_camera[0].
KFL_FN(kfl_Script_t_elem_camera) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_elem(self, "view_camera"_v, 1, a[0]);
  return f.ret(f.array(f.get_elem(self, "view_camera"_v, 1), f.get_elem(self, "view_camera"_v, 0)));
}

// t_elem_member(): list = [1, 2]; list[1] = 5; answers list[1] and the member of self.
KFL_FN(kfl_Script_t_elem_member) {
  kfl::Frame f(code, self, other, result);
  f["t_list"_v] = f.array(1.0, 2.0);
  f.set_elem(self, "t_list"_v, 1, 5.0);
  return f.ret(f.get_elem(self, "t_list"_v, 1));
}

// t_elem_ref(): [typeof(spr), sprite_exists(spr), sprite_get_width(spr)] for the first sprite.
KFL_FN(kfl_Script_t_elem_ref) {
  kfl::Frame f(code, self, other, result);
  kfl::Value spr = kfl::asset::spr_pl_run_e;
  return f.ret(f.array(f.builtin("typeof"_b, spr), f.builtin("sprite_exists"_b, spr), f.builtin("sprite_get_width"_b, spr)));
}

// The game with one probe in a room of its own; the probe's object index.
int& ProbeObject() {
  static int index = -1;
  return index;
}
std::string WriteGame() {
  const DataFile::GameData g =
      game_file::ScriptRoom({.own = {{"obj_t_elements_probe", ""}}, .placed = {"obj_t_elements_probe"}});
  ProbeObject() = game_file::ObjectIndex(g, "obj_t_elements_probe");
  return game_file::Write(g, "elements");
}

std::string Show(CGameRun& game, const CHeldValue& v) {
  std::vector<RValue> args(1);
  RValue_CopyConstruct(&args[0], v.Get());
  CHeldValue text = game.Builtin("string", std::move(args));
  return kfl::text(kfl::Ref(text.Get()));
}

class Elements : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { path() = WriteGame(); }
  static void TearDownTestSuite() { std::filesystem::remove(path()); }
  static std::string& path() {
    static std::string p;
    return p;
  }
  CGameRun game{path(), {"-fixedclock"}};
};

TEST_F(Elements, BuiltinArraysAtAnIndexOnSelfAndThroughAnotherInstance) {
  ASSERT_TRUE(game.Loaded());
  ZQObjectBase* probe = game.Instances("obj_t_elements_probe").at(0);
  ASSERT_TRUE(game.Step(1));
  const double start = game.Global("t_frames")->m_real;
  // By the instance value and by its id: both reach the probe's own alarms.
  RValue byValue;
  byValue.m_pObj = probe;
  byValue.m_flags = 0;
  byValue.m_kind = VALUE_OBJECT;
  // (A held result is shown before the next frame: the collector may free it while frames run.)
  EXPECT_EQ(Show(game, game.Call("kfl_Script_t_elem_alarm", {byValue}, probe)), "[ 5,7,-1,-1 ]") << "alarm[3], alarm[2]; index 12 reads element 0 (unset)";
  ASSERT_TRUE(game.Step(6));
  ASSERT_NE(game.Global("t_fired"), nullptr) << "Alarm 3 fired";
  EXPECT_EQ(game.Global("t_fired")->m_real - start, 4) << "in the fifth frame after it was set, before its Step";

  CHeldValue id = game.Builtin("instance_find", {gametest::Real(ProbeObject()), gametest::Real(0)});
  RValue idCopy;
  RValue_CopyConstruct(&idCopy, id.Get());
  EXPECT_EQ(Show(game, game.Call("kfl_Script_t_elem_alarm", {idCopy}, probe)), "[ 5,7,-1,-1 ]") << "by id";
}

TEST_F(Elements, ViewCameraMemberArraysAndAssetReferences) {
  ASSERT_TRUE(game.Loaded());
  ZQObjectBase* probe = game.Instances("obj_t_elements_probe").at(0);
  CHeldValue camera = game.Builtin("camera_create");
  RValue c;
  RValue_CopyConstruct(&c, camera.Get());
  CHeldValue views = game.Call("kfl_Script_t_elem_camera", {c}, probe);
  CHeldValue want = game.Builtin("view_get_camera", {gametest::Real(1)});
  EXPECT_EQ(Show(game, views), "[ " + Show(game, want) + "," + Show(game, game.Builtin("view_get_camera", {gametest::Real(0)})) + " ]");
  EXPECT_EQ(Show(game, want), Show(game, camera)) << "view 1 has the camera";
  // A game-wide array is the same whatever self is: a struct's method reaches the views too.
  CHeldValue holder = game.Builtin("json_parse", {gametest::Text("{}")});
  ASSERT_EQ(holder.Get()->m_kind, VALUE_OBJECT);
  EXPECT_EQ(Show(game, game.Call("kfl_Script_t_elem_camera", {c}, holder.Get()->m_pObj)), Show(game, views));

  EXPECT_EQ(Show(game, game.Call("kfl_Script_t_elem_member", {}, probe)), "5");
  const int width = game_file::Data(false).sprites.at(0).width;
  EXPECT_EQ(Show(game, game.Call("kfl_Script_t_elem_ref", {}, probe)), "[ \"ref\",1," + std::to_string(width) + " ]");
}

}  // namespace Elements_test
