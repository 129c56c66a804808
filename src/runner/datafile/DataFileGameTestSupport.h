#pragma once
// Test fixtures: small games written with the data file writer, and a loader harness that
// captures what the loader reports.
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "runner/datafile/DataFile.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace testgame {

// Two objects around a hole (the second a child of the first), a room with a view, a
// background and two instances, a script, global and game-end scripts, byte code with a
// function and a variable chained through it.
inline DataFile::GameData Game(unsigned formatVersion = 17, uint32_t majorVersion = 2) {
  using namespace DataFile;
  GameData g;
  g.header.formatVersion = formatVersion;
  g.header.majorVersion = majorVersion;
  g.header.gameName = "small";
  g.header.displayName = "Small Game";
  g.header.configName = "Release";
  g.header.gameId = 77;
  g.header.nextElementId = 5000;
  g.header.windowWidth = 1024;
  g.header.windowHeight = 768;
  g.header.windowFlags = Gen8::kWindowResizable | Gen8::kWindowFullScreen;
  g.header.featureMask = 0x0123456789ABCDEFull;
  g.header.gameSpeed = 50.0f;
  g.options.bits |= uint64_t(1) << Optn::kBitFullScreen | uint64_t(1) << Optn::kBitEndOnError;
  g.options.scale = 90;
  g.options.windowColour = 0x102030;
  g.options.text = "options text";
  g.options.constants = {{"@@SleepMargin", "12"}, {"@@DrawColour", "0xFF8040"},
                         {"@@VersionMajor", "3"}, {"custom", "value"}};
  // Byte code: word 0 an instruction with the variable operand at 4, word 2 a call whose
  // function chain word is at 12 (its 16-bit neighbour at 8).
  std::vector<uint8_t> bytes(16, 0);
  bytes[2] = 0x05;  // first type 5: a 4-byte operand
  bytes[3] = 0x45;  // an opcode byte with the operand bit
  bytes[11] = 0x19;
  g.code.push_back({"kfl_Bytes", bytes});
  ScriptDef s;
  s.name = "scr_make";
  s.code = "kfl_Script_scr_make";
  s.constructor = true;
  ScriptDef hole;
  hole.present = false;
  g.scripts = {s, hole};
  g.globalScripts = {"kfl_GlobalScript_main"};
  g.gameEndScripts = {"kfl_Script_scr_make"};

  ObjectDef base;
  base.name = "obj_base";
  base.sprite = 4;
  base.depth = -7;
  base.managed = true;
  base.events = {{Objt::kEventStep, 0, "kfl_Object_obj_base_Step_0"},
                 {Objt::kEventCreate, 0, "kfl_Object_obj_base_Create_0"}};
  ObjectDef child;
  child.name = "obj_child";
  child.parent = 0;
  child.solid = true;
  child.visible = false;
  if (formatVersion >= kVersionPhysics) {
    child.usesPhysics = true;
    child.vertices = {{1, 2}, {3, 4}};
    child.friction = 0.75f;
  }
  child.events = {{Objt::kEventCollision, 0, "kfl_Object_obj_child_Collision_obj_base"},
                  {Objt::kEventAlarm, 3, "kfl_Object_obj_child_Alarm_3"}};
  ObjectDef none;
  none.present = false;
  g.objects = {base, none, child};

  RoomDef r;
  r.name = "rm_one";
  r.caption = "One";
  r.width = 800;
  r.speed = 60;
  r.colour = 0x123456;
  r.viewsEnabled = true;
  r.clearDisplayBuffer = false;
  r.creationCode = "kfl_RoomCC_rm_one";
  r.physicsWorld = true;
  r.gravityX = -2.75f;
  r.gravityY = 10.5f;
  r.pixelsToMetres = 0.1f;
  View v;
  v.visible = true;
  v.follow = 2;
  v.portWidth = 320;
  r.views.push_back(v);
  Background b;
  b.visible = true;
  b.index = 3;
  b.speedX = -1;
  r.backgrounds.push_back(b);
  Instance a;
  a.x = 10;
  a.y = -20;
  a.object = 0;
  a.creationCode = "kfl_RoomCC_rm_one_inst_a";
  Instance c;
  c.object = 2;
  c.id = 100001;
  c.scaleX = 2;
  c.colour = 0x80FF0000;
  c.preCreateCode = "kfl_Bytes";
  r.instances = {a, c};
  RoomDef empty;
  empty.present = false;
  g.rooms = {empty, r};

  if (formatVersion >= kVersionByteCode15) {
    g.hasFunctions = true;
    g.functions = {{"array_push", 1, {"kfl_Bytes", 12}}};
    g.codeLocals = {{"kfl_Bytes", {{0, "i"}, {1, "j"}}}};
  }
  g.hasVariables = true;
  g.globalCount = 1;
  g.instanceCount = 0;
  g.maxLocalCount = 2;
  g.variables = {{"score", -5, 0, 1, {"kfl_Bytes", 0}}, {"lives", -1, 1, 0, {}},
                 {"speed", -1, 2, 0, {}}};
  return g;
}

// Runs both passes over a copy of `bytes`; keeps what the loader reported.
struct Harness {
  static std::vector<std::string>& Errors() {
    static std::vector<std::string> errors;
    return errors;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  Harness() {
    Errors().clear();
    Lines().clear();
    RuntimeError_SetSink([](const char* text) { Errors().push_back(text); });
    DataFile_SetLogSink([](LoadConsole console, const char* text) {
      Lines().push_back(std::string(console == LoadConsole::Diagnostic ? "diag: " : "") + text);
    });
    DataFile_SetParams({});
    DataFile_ClearChunkLoaders();
  }
  ~Harness() {
    RuntimeError_SetSink(nullptr);
    DataFile_SetLogSink(nullptr);
    DataFile_SetParams({});
    DataFile_ClearChunkLoaders();
    Game_FreeLoadedData();
    // A load with the runner's registration leaves the built-ins of its data's version, as a
    // game's end would not: a later game of an older version must not find them.
    Function_FreeTable();
  }
  bool Load(const std::vector<uint8_t>& bytes) {
    DataFile_SetImage(bytes.data(), bytes.size());
    return DataFile_LoadHeader() && LoadGameData();
  }
  bool Logged(const std::string& text) const {
    for (const std::string& l : Lines())
      if (l == text) return true;
    return false;
  }
};

}  // namespace testgame
