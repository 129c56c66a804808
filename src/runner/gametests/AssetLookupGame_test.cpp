// Asset lookup by name and the tag built-ins over every asset kind of a game written by kfdata:
// what a script finds with asset_get_index, asset_get_type and the tags, while the game runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefString.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"

namespace {

using gametest::Call;
using gametest::Real;
using gametest::Text;

// Shared by both tests: the begin-step functions append to it during the run and the test compares
// it afterwards, so each test clears it first.
std::vector<std::string> g_log;

// Takes ownership of v and frees it, so a Call result can be passed straight in. The texts are
// sorted before joining, so the expected strings do not depend on the order the built-in returns.
// A value that is not an array gives an empty string, and an element that is not a string shows as
// "?".
std::string Texts(RValue v) {
  std::vector<std::string> items;
  if (RValue_GetKind(&v) == VALUE_ARRAY && v.m_pArray)
    for (int32_t i = 0; i < v.m_pArray->m_length; ++i) {
      const RValue* e = v.m_pArray->At(i);
      items.push_back(e && RValue_GetKind(e) == VALUE_STRING && e->m_pString ? e->m_pString->m_text : "?");
    }
  // The texts are already copied into items, so the array can go before they are sorted and
  // joined.
  RValue_Destroy(&v);
  std::sort(items.begin(), items.end());
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : " ") + s;
  return out;
}

// "<type> <ref type code> <index>" for a name, as a script sees them.
std::string Lookup(const char* name) {
  RValue type = Call("asset_get_type", {Text(name)});
  RValue index = Call("asset_get_index", {Text(name)});
  std::string out = std::string(name) + ": " + std::to_string(int(type.m_real));
  // A found name gives a reference and a missing one the plain number -1. The two are printed
  // differently, so a real that happened to equal the right index would still fail the test.
  if (RValue_GetKind(&index) == VALUE_REF) {
    char code[16];
    // The upper 32 bits hold the type code, whose low digits repeat the asset_get_type number, and
    // m_i32 holds the index. For seq_intro, type 11 and index 0 print as "11 ref 0100000B 0".
    std::snprintf(code, sizeof code, "%08X", unsigned(index.m_bits >> 32));
    out += std::string(" ref ") + code + " " + std::to_string(index.m_i32);
  } else {
    out += " real " + std::to_string(int(index.m_real));
  }
  RValue_Destroy(&type);
  RValue_Destroy(&index);
  return out;
}

void K_BeginStep(CInstance*, CInstance*) {
  // The order here is the order of the expected list in the test. The last two names are misses:
  // Spr_Run differs from a real sprite only in its capital letters.
  for (const char* name :
       {"obj_controller", "spr_shared", "spr_run", "ts_ground", "pth_walk", "fnt_main", "tl_intro", "seq_intro",
        "ps_smoke", "curve_ease", "rm_only", "Spr_Run", "nothing"})
    g_log.push_back(Lookup(name));
  RValue intro = Call("asset_get_index", {Text("tl_intro")});
  // The reference from the name lookup is used directly as the timeline argument, which shows that
  // it works as a handle and not just as a number to print.
  g_log.push_back("tl_intro size " + std::to_string(int(Call("timeline_size", {intro}).m_real)) + " last " +
                  std::to_string(int(Call("timeline_max_moment", {intro}).m_real)));
  g_log.push_back("hero: " + Texts(Call("tag_get_assets", {Text("hero")})));
  g_log.push_back("fx: " + Texts(Call("tag_get_assets", {Text("fx")})));
  g_log.push_back("spr_run tags: " + Texts(Call("asset_get_tags", {Text("spr_run")})));
  g_log.push_back("fnt_main tags: " + Texts(Call("asset_get_tags", {Text("fnt_main")})));
  // The tag is added while the game runs, to an asset that already carries "hero" from the data
  // file. The lookup after it must find seq_intro under the new tag too.
  RValue added = Call("asset_add_tags", {Text("seq_intro"), Text("late")});
  g_log.push_back("late: " + Texts(Call("tag_get_assets", {Text("late")})));
  RValue_Destroy(&added);
  // Ends the game from its first begin step. The expected list holds a single pass, so a second
  // run of this event would add lines and fail the comparison.
  gametest::CallBuiltin("game_end");
}

// The name must match the code name given in the game data exactly, since that text is what ties
// the event to this function.
CCompiledRegistration g_r1("kfl_AssetLookupGame_k_BeginStep", K_BeginStep);
// Empty because the test reads only how many moments the timeline has and where the last one lies,
// never what they do.
void K_Moment(CInstance*, CInstance*) {}
CCompiledRegistration g_r3("kfl_AssetLookupGame_k_Moment", K_Moment);

// Under the older data rules: which names the built-in table holds, and the kind of a tile set.
void K_OldBeginStep(CInstance*, CInstance*) {
  // The table is queried while the old game runs, since which names it holds depends on the data
  // version. Some names must stay: layer_sequence_create is expected even though sequence_create
  // is not.
  for (const char* name : {"sequence_create", "animcurve_get", "sprite_set_speed", "fx_create", "texturegroup_load",
                           "room_get_camera", "asset_get_index", "sprite_exists", "timeline_max_moment",
                           "layer_sequence_create"})
    g_log.push_back(std::string(name) + (Function_FindBuiltin(name) >= 0 ? " yes" : " no"));
  // The same asset that reports type 9 in the version 2 game must report type 4 here.
  g_log.push_back(Lookup("ts_ground"));
  gametest::CallBuiltin("game_end");
}

CCompiledRegistration g_r2("kfl_AssetLookupGame_k_OldBeginStep", K_OldBeginStep);

// A game of `major` data version whose controller runs `beginStep`, with the tile set ts_ground.
DataFile::GameData BaseGame(uint32_t major, const char* name, const char* beginStep) {
  using namespace DataFile;
  GameData g;
  g.header.formatVersion = 17;
  g.header.majorVersion = major;
  g.header.gameName = name;
  g.header.gameSpeed = 0;
  ObjectDef controller;
  controller.name = "obj_controller";
  controller.events = {{Objt::kEventStep, 1, beginStep}};
  // The controller has to stay object 0, because the room's instance refers to it by index.
  // Callers that add objects must append them.
  g.objects = {controller};
  BackgroundDef tiles;
  tiles.name = "ts_ground";
  g.backgrounds = {tiles};
  RoomDef room;
  room.name = "rm_only";
  room.instances.resize(1);
  room.instances[0].object = 0;
  g.rooms = {room};
  // Room order holds indices into g.rooms, so 0 is rm_only.
  g.header.roomOrder = {0};
  return g;
}

std::string WriteGame() {
  using namespace DataFile;
  GameData g = BaseGame(2, "assetlookupgame", "kfl_AssetLookupGame_k_BeginStep");
  ObjectDef shared;  // an object and a sprite of one name: the object wins
  shared.name = "spr_shared";
  // Appended after the controller, so this object gets index 1. That index and type 0 in the
  // lookup show that the object was found and not the sprite of the same name, which is sprite 0.
  g.objects.push_back(shared);
  SpriteDef sprite;
  sprite.name = "spr_shared";
  SpriteDef run;
  run.name = "spr_run";
  // The position in the list is the asset index: spr_run is 1, which both the lookup and the tag
  // entry below depend on.
  g.sprites = {sprite, run};
  PathDef path;
  path.name = "pth_walk";
  g.paths = {path};
  FontDef font;
  font.name = "fnt_main";
  font.family = "fnt_main";
  g.fonts = {font};
  TimelineDef timeline;
  timeline.name = "tl_intro";
  // Each moment is a step and the code it runs. These two give the logged size 2 and last moment
  // 45.
  timeline.moments = {{0, "kfl_AssetLookupGame_k_Moment"}, {45, "kfl_AssetLookupGame_k_Moment"}};
  g.timelines = {timeline};
  SequenceDef sequence;
  sequence.name = "seq_intro";
  g.sequences = {sequence};
  ParticleSystemDef smoke;
  smoke.name = "ps_smoke";
  g.particleSystems = {smoke};
  CurveDef curve;
  curve.name = "curve_ease";
  g.curves = {curve};
  // Each entry is an asset type, an index within that type and its tags, with the type numbers
  // that asset_get_type returns. So {1, 1} is spr_run and {7, 0} is fnt_main. Reordering an asset
  // list above would move a tag to another asset.
  g.tags = {{1, 1, {"hero"}}, {7, 0, {"hero", "ui"}}, {9, 0, {"hero"}}, {11, 0, {"hero"}}, {13, 0, {"fx"}}};
  LayerDef layer;
  layer.name = "Instances";
  layer.instances = {0};
  // Only this game gets a layer; the older one runs with the room just as BaseGame leaves it.
  g.rooms[0].layers = {layer};
  return gametest::WriteGameFile(g, gametest::TempGamePath("assetlookupgame"));
}

std::string WriteOldGame() {
  // Differs from the other game in its data version and begin step, and has no assets beyond those
  // of BaseGame.
  const DataFile::GameData g = BaseGame(1, "assetlookupoldgame", "kfl_AssetLookupGame_k_OldBeginStep");
  return gametest::WriteGameFile(g, gametest::TempGamePath("assetlookupoldgame"));
}

}  // namespace

TEST(AssetLookupGame, EveryKindIsFoundByNameAndByTag) {
  const std::string game = WriteGame();
  // The runner works inside this process, so lines left by an earlier test would still be here.
  g_log.clear();
  EXPECT_EQ(gametest::RunRunner({"-game", game, "-frames", "5"}), 0);
  const std::vector<std::string> expected = {
      "obj_controller: 0 ref 01000000 0",
      "spr_shared: 0 ref 01000000 1",
      "spr_run: 1 ref 01000001 1",
      "ts_ground: 9 ref 01000009 0",
      "pth_walk: 5 ref 01000005 0",
      "fnt_main: 7 ref 01000007 0",
      "tl_intro: 8 ref 01000008 0",
      "seq_intro: 11 ref 0100000B 0",
      "ps_smoke: 13 ref 0100000D 0",
      "curve_ease: 12 ref 0100000C 0",
      "rm_only: 3 ref 01000003 0",
      "Spr_Run: -1 real -1",  // names compare exactly
      "nothing: -1 real -1",
      "tl_intro size 2 last 45",
      "hero: fnt_main seq_intro spr_run ts_ground",
      "fx: ps_smoke",
      "spr_run tags: hero",
      "fnt_main tags: hero ui",
      "late: seq_intro",
  };
  // Compares the whole list in order, so a missing, extra or swapped line fails as well as a wrong
  // one.
  EXPECT_EQ(g_log, expected);
  std::filesystem::remove(game);
}

TEST(AssetLookupGame, OlderDataHasNoVersionTwoNamesAndPlainBackgrounds) {
  const std::string game = WriteOldGame();
  g_log.clear();
  EXPECT_EQ(gametest::RunRunner({"-game", game, "-frames", "5"}), 0);
  const std::vector<std::string> expected = {
      "sequence_create no",      "animcurve_get no",   "sprite_set_speed no",   "fx_create no",
      "texturegroup_load no",    "room_get_camera no", "asset_get_index yes",   "sprite_exists yes",
      "timeline_max_moment yes", "layer_sequence_create yes", "ts_ground: 4 ref 01000004 0",
  };
  // The yes and no answers follow the order of the names in K_OldBeginStep, with the tile set's
  // line last.
  EXPECT_EQ(g_log, expected);
  std::filesystem::remove(game);
}
