/*
 * Makes game data in memory for tests and writes it to files a game can be run from. Data is
 * loaded and built once per process, with or without content, and every builder works on its own
 * copy. ScriptRoom starts from the bare copy and lays events, test objects, placeholder art,
 * scripts and a single room over it in turn. LevelGame starts from the full copy and appends the
 * objects that InLevel registrations left in a shared list. Parents, instances and frames refer to
 * others by index, so entries are appended or replaced in place, and objects must stand in the
 * data before events can be bound to them.
 */
#include "game/testing/GameFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include <unistd.h>

#include "datafile/Description.h"
#include "datafile/Format.h"
#include "game/support/kfl.h"
#include "gameassets/GameAssets.h"
#include "kfdata/Compiled.h"
#include "runner/gametests/GameRunTestSupport.h"

namespace game_file {

namespace {

// The game's data as the data build reads it.
const DataFile::GameData& Build(bool content) {
  static const auto build = [](bool with) {
    DataFile::GameData g = DataFile::Description_Load(KF_GAME_ASSETS "/game.json");
    GameAssets::Assets_Build(KF_GAME_ASSETS, g, with);
    return g;
  };
  // Each static is built when its own branch is first reached, so a process that wants only bare
  // data does not build the content.
  if (content) {
    static const DataFile::GameData full = build(true);
    return full;
  }
  static const DataFile::GameData bare = build(false);
  return bare;
}

}  // namespace

DataFile::GameData Data(bool content) { return Build(content); }

void AddScripts(DataFile::GameData& g) {
  // Appends without looking for duplicates, so callers that already hold scripts clear them first.
  for (kfl::Code* c = kfl::Code_First(); c; c = c->next)
    if (c->kind == kfl::Kind::Script || c->kind == kfl::Kind::Constructor) {
      DataFile::ScriptDef script;
      script.name = script.code = c->name();
      script.constructor = c->kind == kfl::Kind::Constructor;
      g.scripts.push_back(script);
    }
}

void Bind(DataFile::GameData& g, const std::string& code) {
  // Split from the right, since object names hold underscores themselves: in
  // kfl_Object_obj_probe_Step_0 the last underscore is at 25 and the one before at 20, leaving
  // obj_probe between 11 and 20.
  const size_t number = code.find_last_of('_');
  const size_t type = number == std::string::npos ? number : code.find_last_of('_', number - 1);
  // 11 is the length of the prefix. In kfl_Object_Step_0 the second underscore from the right is
  // the prefix's own, at 10, so there is no object name and the length type - 11 would wrap.
  if (code.rfind("kfl_Object_", 0) != 0 || type == std::string::npos || type < 11) return;
  int32_t event = 0;
  if (!DataFile::Description_EventType(code.substr(type + 1, number - type - 1), event)) return;
  const std::string object = code.substr(11, type - 11);
  for (DataFile::ObjectDef& o : g.objects)
    if (o.present && o.name == object) o.events.push_back({event, uint32_t(std::stoul(code.substr(number + 1))), code});
}

void BindEventsOf(DataFile::GameData& g, const std::string& object) {
  for (kfl::Code* c = kfl::Code_First(); c; c = c->next)
    if (c->kind == kfl::Kind::Event && std::string(c->name()).rfind("kfl_Object_" + object + "_", 0) == 0)
      Bind(g, c->name());
}

int32_t ObjectIndex(const DataFile::GameData& g, const std::string& name) {
  // Slots that are not present are skipped but still counted, so the result is a true index into
  // g.objects.
  for (size_t i = 0; i < g.objects.size(); ++i)
    if (g.objects[i].present && g.objects[i].name == name) return int32_t(i);
  return -1;
}

std::string Write(const DataFile::GameData& g, const std::string& stem) {
  return gametest::WriteGameFile(g, gametest::TempGamePath(stem));
}

namespace {

// White frames on one page, every texture group on it; short tones in the default group.
void Placeholders(DataFile::GameData& g, int size) {
  DataFile::TexturePageDef page;
  page.width = page.height = size;
  // A 16-byte header: the tag, width and height as four little-endian bytes each, then eight
  // zeros. Only the low two bytes of a size are filled, so it must stay below 65536. A size of 64
  // gives 16 + 64 * 64 * 4 = 16400 bytes in all.
  page.image = {'R', 'A', 'W', ' ', uint8_t(size), uint8_t(size >> 8), 0, 0, uint8_t(size), uint8_t(size >> 8), 0, 0,
                0, 0, 0, 0};
  page.image.resize(page.image.size() + size_t(size) * size * 4, 0xFF);
  g.texturePages = {page};
  g.pageEntries.clear();
  for (DataFile::SpriteDef& s : g.sprites) {
    if (!s.present) continue;
    // A frame cannot reach past the page: a 200 x 30 sprite on a page of 64 gets a 64 x 30 entry,
    // while the sprite's own width stays 200.
    const int16_t w = int16_t(std::min(s.width, size)), h = int16_t(std::min(s.height, size));
    for (int32_t& frame : s.frames) {
      // The old entries are gone, so each frame is pointed at a new one; the number of frames is
      // kept.
      frame = int32_t(g.pageEntries.size());
      g.pageEntries.push_back({0, 0, w, h, 0, 0, w, h, w, h, 0});
    }
  }
  for (DataFile::TextureGroupDef& group : g.textureGroups) group.pages = {0};
  for (DataFile::SoundDef& s : g.sounds) {
    s.kind = 101;
    // Group 0 is the one audio group left in the list below.
    s.group = 0;
    s.data = DataFile::DataFile_MakeTone(440, 0.05, 48000, 0.25);
  }
  g.audioGroups = {"audiogroup_default"};
}

DataFile::LayerDef Layer(const char* name, int32_t depth = 0) {
  DataFile::LayerDef layer;
  layer.name = name;
  layer.depth = depth;
  return layer;
}

}  // namespace

namespace {

// The game's data and events with the test's objects after them (or in place of the game's object
// at a given index), placeholders for the art; its rooms the caller's.
DataFile::GameData WithObjects(const std::vector<TestObject>& own, int page) {
  DataFile::GameData g = Data(false);
  // The game's events: the compiled list the data build reads.
  std::ifstream list(KF_GAME_COMPILED);
  for (std::string kind, name; list >> kind >> name;)
    if (kind == "event") Bind(g, name);
  for (const TestObject& t : own) {
    DataFile::ObjectDef o;
    // The copy keeps what the test does not name, such as sprite and mask. The events bound above
    // are dropped here, so this must come after that loop.
    if (t.index >= 0) o = g.objects[size_t(t.index)], o.events.clear();
    o.name = t.name;
    // Looked up in the data as it stands now, so a parent among the test's own objects must be
    // listed before its children.
    o.parent = t.parent.empty() ? -1 : ObjectIndex(g, t.parent);
    if (t.index >= 0) g.objects[size_t(t.index)] = o;
    else g.objects.push_back(o);
    BindEventsOf(g, o.name);
  }
  Placeholders(g, page);
  g.scripts.clear();
  AddScripts(g);
  return g;
}

}  // namespace

int32_t AddBoxSprite(DataFile::GameData& g, const std::string& name, int size) {
  DataFile::SpriteDef box;
  box.name = name;
  box.width = box.height = size;
  // The right and bottom edges are inclusive: a size of 16 gives 15, with the origin at 8.
  box.bboxRight = box.bboxBottom = size - 1;
  box.xOrigin = box.yOrigin = size / 2;
  box.collisionKind = 0;
  // Borrows page entry 0, which must exist by the time the sprite is drawn.
  box.frames = {0};
  g.sprites.push_back(box);
  return int32_t(g.sprites.size() - 1);
}

DataFile::GameData ScriptRoom(const ScriptRoomGame& spec) {
  DataFile::GameData g = WithObjects(spec.own, spec.page);
  g.header.windowWidth = spec.width;
  g.header.windowHeight = spec.height;
  DataFile::RoomDef room;
  room.name = "rm_t_script";
  room.width = spec.width;
  room.height = spec.height;
  room.layers = {Layer(spec.layer.c_str())};
  for (const std::string& name : spec.placed) {
    // The size before the append is the index of the instance about to be added.
    room.layers[0].instances.push_back(int32_t(room.instances.size()));
    room.instances.emplace_back();
    room.instances.back().object = ObjectIndex(g, name);
  }
  g.rooms = {room};
  // Runs after the placeholders are laid, so sprites added here keep the frames they are given.
  if (spec.finish) spec.finish(g);
  return g;
}

int32_t AddSprite(DataFile::GameData& g, DataFile::SpriteDef sprite, const std::vector<DataFile::PageEntryDef>& frames) {
  sprite.frames.clear();
  for (const DataFile::PageEntryDef& e : frames) {
    // New entries go at the end, leaving other sprites' frame indices valid: with 10 entries
    // present, two frames become 10 and 11.
    sprite.frames.push_back(int32_t(g.pageEntries.size()));
    g.pageEntries.push_back(e);
  }
  g.sprites.push_back(sprite);
  return int32_t(g.sprites.size() - 1);
}

namespace {

struct Registered {
  std::vector<TestObject> objects;
  std::function<void(DataFile::GameData&)> finish;
};
std::vector<Registered>& InLevelList() {
  // Local to the function so that it exists on first use: InLevel objects are constructed during
  // static initialisation, whose order across source files is not fixed.
  static std::vector<Registered> list;
  return list;
}

}  // namespace

InLevel::InLevel(std::vector<TestObject> objects, std::function<void(DataFile::GameData&)> finish) {
  InLevelList().push_back({std::move(objects), std::move(finish)});
}

DataFile::GameData BuiltGame() {
  DataFile::GameData g = Build(true);
  Compiled_Bind(g, KF_GAME_COMPILED);
  return g;
}

DataFile::GameData LevelGame() {
  DataFile::GameData g = BuiltGame();
  // by name, so that the indices do not hang on the order the test files were linked in
  std::vector<Registered> list = InLevelList();
  std::vector<const TestObject*> objects;
  for (const Registered& r : list)
    for (const TestObject& t : r.objects) objects.push_back(&t);
  std::sort(objects.begin(), objects.end(), [](const TestObject* a, const TestObject* b) { return a->name < b->name; });
  for (const TestObject* t : objects) {
    // The data grows with each pass, so a name registered twice by the tests is refused here as
    // well.
    if (t->index >= 0 || ObjectIndex(g, t->name) >= 0)
      throw std::invalid_argument("the level's test object " + t->name + " would stand at an index of the game's");
    DataFile::ObjectDef o;
    o.name = t->name;
    o.parent = t->parent.empty() ? -1 : ObjectIndex(g, t->parent);
    g.objects.push_back(o);
    BindEventsOf(g, o.name);
  }
  // Every test object is in place by now, but these run in registration order, so one must not
  // rely on another having run.
  for (const Registered& r : list)
    if (r.finish) r.finish(g);
  return g;
}

const std::string& LevelData() {
  // beside the built game's, whose folder holds the audio groups and models the game reads
  // beside its data (and may write only in the working folder or the game's)
  static struct File {
    // The process id keeps test processes running at the same time from sharing a file.
    std::string path = (std::filesystem::path(KF_GAME_BOOT_DATA).parent_path() /
                        ("kf_level_" + std::to_string(::getpid()) + ".win")).string();
    bool written = false;
    ~File() {
      if (written) std::filesystem::remove(path);
    }
  } file;
  if (!file.written) {
    gametest::WriteGameFile(LevelGame(), file.path);
    // Set only after the write returns; if it throws, the next call tries again.
    file.written = true;
  }
  return file.path;
}

DataFile::GameData ProbeGame() {
  DataFile::GameData g = Data(true);
  g.objects.emplace_back();
  g.objects.back().name = "obj_probe";
  DataFile::RoomDef room;
  room.name = "rm_start";
  room.instances.resize(1);
  // The probe was appended just above, so it is the last object.
  room.instances[0].object = int32_t(g.objects.size() - 1);
  room.layers = {Layer("instances")};
  room.layers[0].instances = {0};
  g.rooms = {room};
  g.scripts.clear();
  AddScripts(g);
  return g;
}

}  // namespace game_file
