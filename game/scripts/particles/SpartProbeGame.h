#pragma once
// The game's assets, shaders and compiled scripts with one probe room of their own, as a data
// description that a particle picture test or benchmark changes before writing it: the assets
// are built once per process.
#include "datafile/Description.h"
#include "datafile/Format.h"
#include "game/support/kfl.h"
#include "gameassets/GameAssets.h"
#include "runner/GameRunTestSupport.h"

namespace spart_testing {

inline DataFile::GameData ProbeGame() {
  static const DataFile::GameData built = [] {
    DataFile::GameData g = DataFile::Description_Load(KF_GAME_ASSETS "/game.json");
    GameAssets::Assets_Build(KF_GAME_ASSETS, g, true);
    return g;
  }();
  DataFile::GameData g = built;
  DataFile::GameData probe = gametest::OneProbeGame("spart_probe", {});
  g.objects.push_back(probe.objects[0]);
  DataFile::RoomDef room = probe.rooms[0];
  room.instances[0].object = int32_t(g.objects.size() - 1);
  room.layers[0].name = "instances";
  g.rooms = {room};
  g.scripts.clear();
  for (kfl::Code* c = kfl::Code_First(); c; c = c->next)
    if (c->kind == kfl::Kind::Script || c->kind == kfl::Kind::Constructor) {
      DataFile::ScriptDef script;
      script.name = script.code = c->name();
      script.constructor = c->kind == kfl::Kind::Constructor;
      g.scripts.push_back(script);
    }
  return g;
}

}  // namespace spart_testing
