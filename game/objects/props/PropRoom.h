#pragma once
// The prop room: the tests' game file (game/testing/GameFile.h, game_file::Room): the game's own
// objects with their compiled events, shaders and scripts, in a room of its own (or one of the
// game's, cut to the objects a test names) led by a test-only level controller that makes the
// level's globals from the real neighbours (PropRoom_test.cpp); white placeholder frames and
// short tones. A test's own edit of the game's objects (a stand-in in place of an object not yet
// built) comes before any event is bound. One game per test, on the fixed clock; every log line
// is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "datafile/Format.h"
#include "game/generated/asset_ids.h"
#include "game/scripts/time/GameStructs.h"
#include "game/testing/GameFile.h"
#include "runner/GameRunTestSupport.h"
#include "script/Console.h"

namespace prop_room {

using containers_testing::S;
using kfl::Value;

constexpr int kSize = 128;  // the window and the room, in pixels

using game_file::Bind;
using game_file::ObjectIndex;
using game_file::TestObject;

// The fixture's room game (game_file::Room) of the test's objects, written.
inline std::string WriteGame(const std::string& stem, const std::vector<TestObject>& own = {},
                             const std::string& game_room = "", const std::set<std::string>& keep = {},
                             const std::function<void(DataFile::GameData&)>& edit = nullptr,
                             const std::function<void(DataFile::GameData&)>& finish = nullptr) {
  return game_file::Write(game_file::Room({own, game_room, keep, edit, finish, kSize}), stem);
}

// Every log line while a test runs.
inline std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}

class PropRoom : public ::testing::Test {
 protected:
  PropRoom() : PropRoom({"-fixedclock", "-nullaudio"}) {}
  // Runner options of the test's own (-realgraphics for pictures).
  explicit PropRoom(const std::vector<std::string>& options) : run(path(), options) {}
  static void SetUpTestSuite() { path() = WriteGame("prop_room"); }
  // Where a test's props go (as on the level's strip, PropLevel.h).
  static constexpr double kX = 0, kY = 0;
  static void TearDownTestSuite() { std::filesystem::remove(path()); }
  static std::string& path() {
    static std::string p;
    return p;
  }
  void SetUp() override {
    ASSERT_TRUE(game.Loaded());
    Lines().clear();
    Console_SetLogHook([](const char* text) {
      std::string line = text;
      while (!line.empty() && line.back() == '\n') line.pop_back();
      Lines().push_back(line);
    });
  }
  void TearDown() override { Console_SetLogHook(nullptr); }

  // An instance made as the game makes props: on a layer, with creation variables (a JSON
  // text) set before its Create.
  double Make(int object, double x, double y, const char* layer = "instances", const char* settings = nullptr) {
    std::vector<Value> args = {x, y, S(layer), double(object)};
    if (settings) args.push_back(s.Builtin("json_parse", {S(settings)}));
    return kfl::real(s.Builtin("instance_create_layer", std::move(args)));
  }
  Value Get(double id, const char* name) { return s.Builtin("variable_instance_get", {id, S(name)}); }
  double Num(double id, const char* name) { return kfl::real(Get(id, name)); }
  void Set(double id, const char* name, const Value& v) { s.Builtin("variable_instance_set", {id, S(name), v}); }
  bool Exists(double id) { return kfl::truthy(s.Builtin("instance_exists", {id})); }
  std::string Show(const Value& v) { return s.Show(v); }
  // Log lines that hold `text`.
  static std::vector<std::string> LinesWith(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& l : Lines())
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }

  time_testing::StructGame run;
  CGameRun& game = run.game;
  time_testing::GameStructs& s = run.s;
};

}  // namespace prop_room
