#pragma once
// The prop room: a game of the game's own objects (indices, parents, sprites) with the events the
// game's compiled functions give them, its shaders and its script bodies in their run order, and
// a room of its own whose layers are "instances", the four height layers "instances_0" to
// "instances_3" and "trees", holding one test-only level controller that makes the level's
// globals from the real neighbours (PropRoom_test.cpp). Sprites are white placeholders of their
// sizes and frame counts on one page; sounds are short WAV tones. A second room "rm_t_next"
// is there to end the first. Objects of a test's own come after the game's, with the compiled
// events named after them. A test's own edit of the game's objects (a stand-in in place of an
// object not yet built) comes before any event is bound. One game per test, on the fixed clock;
// every log line is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "datafile/Description.h"
#include "datafile/Format.h"
#include "game/generated/asset_ids.h"
#include "game/scripts/time/GameStructs.h"
#include "gameassets/GameAssets.h"
#include "runner/GameRunTestSupport.h"
#include "script/Console.h"

namespace prop_room {

using containers_testing::S;
using kfl::Value;

constexpr int kSize = 128;  // the window and the room, in pixels
constexpr int kPage = 128;  // the placeholder page: frames larger are cut to it

// An object of the test's own: its name and its parent's name (empty for none); given an index,
// it stands in for the game's object there (its sprite and mask kept, its events its own).
struct TestObject {
  TestObject(std::string n, std::string p, int at = -1) : name(std::move(n)), parent(std::move(p)), index(at) {}
  std::string name, parent;
  int index;
};

// kfl_Object_<object>_<Event>_<n> into that object's event, as the data build binds them.
inline void Bind(DataFile::GameData& g, const std::string& code) {
  const size_t number = code.find_last_of('_');
  const size_t type = number == std::string::npos ? number : code.find_last_of('_', number - 1);
  if (code.rfind("kfl_Object_", 0) != 0 || type == std::string::npos || type < 11) return;
  int32_t event = 0;
  if (!DataFile::Description_EventType(code.substr(type + 1, number - type - 1), event)) return;
  const std::string object = code.substr(11, type - 11);
  for (DataFile::ObjectDef& o : g.objects)
    if (o.present && o.name == object) o.events.push_back({event, uint32_t(std::stoul(code.substr(number + 1))), code});
}

inline int32_t ObjectIndex(const DataFile::GameData& g, const std::string& name) {
  for (size_t i = 0; i < g.objects.size(); ++i)
    if (g.objects[i].present && g.objects[i].name == name) return int32_t(i);
  return -1;
}

// With `game_room`, that room of the game (its placements of the objects `keep` names, with
// their pre-create code) comes in place of the prop room, led by the test's level controller.
// `edit` changes the game's objects (a stand-in in place of an object) before events are bound.
inline std::string WriteGame(const std::string& stem, const std::vector<TestObject>& own = {},
                             const std::string& game_room = "", const std::set<std::string>& keep = {},
                             const std::function<void(DataFile::GameData&)>& edit = nullptr) {
  DataFile::GameData g = DataFile::Description_Load(KF_GAME_ASSETS "/game.json");
  GameAssets::Assets_Build(KF_GAME_ASSETS, g, false);
  g.header.windowWidth = g.header.windowHeight = kSize;
  if (edit) edit(g);

  // The game's events: the compiled list the data build reads.
  std::ifstream list(KF_GAME_COMPILED);
  for (std::string kind, name; list >> kind >> name;)
    if (kind == "event") Bind(g, name);
  // The room's level controller and a speech bubble that notes its dismissal, then the test's.
  std::vector<TestObject> owned = {{"obj_t_level_controller", ""}, {"obj_t_bubble", ""}};
  owned.insert(owned.end(), own.begin(), own.end());
  for (const TestObject& t : owned) {
    DataFile::ObjectDef o;
    if (t.index >= 0) o = g.objects[size_t(t.index)], o.events.clear();
    o.name = t.name;
    o.parent = t.parent.empty() ? -1 : ObjectIndex(g, t.parent);
    if (t.index >= 0) g.objects[size_t(t.index)] = o;
    else g.objects.push_back(o);
    for (kfl::Code* c = kfl::Code_First(); c; c = c->next)
      if (c->kind == kfl::Kind::Event && std::string(c->name()).rfind("kfl_Object_" + o.name + "_", 0) == 0) {
        Bind(g, c->name());
      }
  }

  // White placeholder frames on one page, every texture group on it; short tones.
  DataFile::TexturePageDef page;
  page.width = page.height = kPage;
  page.image = {'R', 'A', 'W', ' ', uint8_t(kPage), 0, 0, 0, uint8_t(kPage), 0, 0, 0, 0, 0, 0, 0};
  page.image.resize(page.image.size() + size_t(kPage) * kPage * 4, 0xFF);
  g.texturePages = {page};
  g.pageEntries.clear();
  for (DataFile::SpriteDef& s : g.sprites) {
    if (!s.present) continue;
    const int16_t w = int16_t(std::min(s.width, kPage)), h = int16_t(std::min(s.height, kPage));
    for (int32_t& frame : s.frames) {
      frame = int32_t(g.pageEntries.size());
      g.pageEntries.push_back({0, 0, w, h, 0, 0, w, h, w, h, 0});
    }
  }
  for (DataFile::TextureGroupDef& group : g.textureGroups) group.pages = {0};
  for (DataFile::SoundDef& s : g.sounds) {
    s.kind = 101;
    s.group = 0;
    s.data = DataFile::DataFile_MakeTone(440, 0.05, 48000, 0.25);
  }
  g.audioGroups = {"audiogroup_default"};

  DataFile::RoomDef room;
  room.name = "rm_t_props";
  room.width = room.height = kSize;
  room.instances.resize(1);
  room.instances[0].object = ObjectIndex(g, "obj_t_level_controller");
  int32_t depth = 0;
  for (const char* name : {"instances", "instances_0", "instances_1", "instances_2", "instances_3", "trees"}) {
    DataFile::LayerDef layer;
    layer.name = name;
    layer.depth = depth;
    depth -= 100;
    room.layers.push_back(layer);
  }
  room.layers[0].instances = {0};
  for (const DataFile::RoomDef& r : g.rooms)
    if (!game_room.empty() && r.present && r.name == game_room) {
      DataFile::RoomDef kept = r;
      kept.instances = {room.instances[0]};
      for (DataFile::LayerDef& l : kept.layers) {
        std::vector<int32_t> at;
        for (int32_t i : l.instances)
          if (keep.count(g.objects[size_t(r.instances[size_t(i)].object)].name)) {
            at.push_back(int32_t(kept.instances.size()));
            kept.instances.push_back(r.instances[size_t(i)]);
          }
        if (l.name == "instances") at.insert(at.begin(), 0);
        l.instances = at;
      }
      room = kept;
    }
  DataFile::RoomDef next;
  next.name = "rm_t_next";
  next.width = next.height = kSize;
  DataFile::LayerDef layer;
  layer.name = "instances";
  next.layers = {layer};
  g.rooms = {room, next};

  g.scripts.clear();
  for (kfl::Code* c = kfl::Code_First(); c; c = c->next)
    if (c->kind == kfl::Kind::Script || c->kind == kfl::Kind::Constructor) {
      DataFile::ScriptDef script;
      script.name = script.code = c->name();
      script.constructor = c->kind == kfl::Kind::Constructor;
      g.scripts.push_back(script);
    }
  return gametest::WriteGameFile(g, gametest::TempGamePath(stem));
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
