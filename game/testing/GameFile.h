#pragma once
// The tests' game file: the real game's data (objects with their indices, parents and masks,
// sprites, sounds, shaders, rooms), read from the manifests once a process, with what a test
// needs laid over it: the compiled scripts and events bound as the data build binds them, the
// test's own objects, white placeholder frames and short tones in place of the art, and the room
// the test plays in (the shared level with objects of the tests' own, or a small room of its own).
// The level itself is the shared level fixture's (SharedRoom, game/objects/entities/EntityRoomTestSupport.h).
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "datafile/GameData.h"

namespace game_file {

// The game's data as the data build makes it; with `content`, the pictures, sounds and models
// themselves, else their names, sizes and indices only. Made once a process for each.
DataFile::GameData Data(bool content);

// Every compiled script and constructor among the game's scripts, in their run order.
void AddScripts(DataFile::GameData& g);
// The compiled event `code` (kfl_Object_<object>_<Event>_<n>) into that object's events.
void Bind(DataFile::GameData& g, const std::string& code);
// Every compiled event whose object is `object` (a test's own object's, in its test file).
void BindEventsOf(DataFile::GameData& g, const std::string& object);
// The index of the object of that name, or -1.
int32_t ObjectIndex(const DataFile::GameData& g, const std::string& name);
// The file written to "<temp>/kf_<stem>_<pid>.win"; its path.
std::string Write(const DataFile::GameData& g, const std::string& stem);

// An object of the test's own: its name and its parent's name (empty for none); given an index,
// it stands in for the game's object there (its sprite and mask kept, its events its own).
struct TestObject {
  TestObject(std::string n, std::string p, int at = -1) : name(std::move(n)), parent(std::move(p)), index(at) {}
  std::string name, parent;
  int index;
};

// A sprite of the test's own, `size` pixels square with its origin and box mask at its centre
// (for a test's geometry, in a RoomGame's `edit`); its index.
int32_t AddBoxSprite(DataFile::GameData& g, const std::string& name, int size);

// The game for the tests of scripts in a room of their own: the game's data and events with the
// test's objects after the game's (given an index, one stands in for the game's object there, its
// sprite and mask kept, its events its own), the art as white frames on a page of `page`, sounds
// as short tones; its one room "rm_t_script" of `width` x `height` in a window of that size, its
// layer `layer` holding one instance of each object `placed` names, in turn. `finish` changes the
// game last.
struct ScriptRoomGame {
  std::vector<TestObject> own;
  std::vector<std::string> placed;
  int width = 128, height = 128, page = 64;
  std::string layer = "instances";
  std::function<void(DataFile::GameData&)> finish;
};
DataFile::GameData ScriptRoom(const ScriptRoomGame& spec);

// A sprite of the test's own after the game's, its frames the page entries given (on the page
// the placeholders made); its index.
int32_t AddSprite(DataFile::GameData& g, DataFile::SpriteDef sprite, const std::vector<DataFile::PageEntryDef>& frames);

// Objects of a test file's own for the shared level (LevelData), given at the file's start:
//   static const game_file::InLevel own({game_file::TestObject{"obj_t_probe", ""}});
// each after the game's objects (never at an index of the game's), its events the file's;
// `finish` changes the game last (a sprite of the test's own, a look taken from the game's).
struct InLevel {
  explicit InLevel(std::vector<TestObject> objects, std::function<void(DataFile::GameData&)> finish = nullptr);
};
// The game's data as the data build makes it: content, events, scripts and code in its order.
DataFile::GameData BuiltGame();
// BuiltGame (every index of the game's as built) with every object given by an InLevel after
// the game's, by name.
DataFile::GameData LevelGame();
// LevelGame written once a process beside the built game's data file (the game reads its audio
// groups and models beside its data), removed at the process's end; its path.
const std::string& LevelData();

// The game's data with its content and scripts and one probe room of its own ("rm_start", its
// layer "instances" holding one "obj_probe" without events), for a picture test or benchmark to
// change before writing it.
DataFile::GameData ProbeGame();

}  // namespace game_file
