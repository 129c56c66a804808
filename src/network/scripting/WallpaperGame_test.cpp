// The wallpaper settings in a running game: the declaration becomes the values that
// wallpaper_config reads, each accepted declaration raises the configuration event once, and a
// refused one leaves the previous values in force.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "network/scripting/Wallpaper.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runtime/objects/ZQObject.h"
#include "script/CompiledCode.h"
#include "script/RuntimeError.h"

namespace WallpaperGame_test {

// Filled by the probe's events while the game runs and checked by the test afterwards, since the
// event functions cannot return anything.
struct Seen {
  int events = 0;
  bool before = true;  // wallpaper_config read before any declaration
  std::vector<std::string> errors;
  std::vector<std::string> steps;  // per declaration: the values as text, and the event count
};
Seen g_seen;

void CaptureError(const char* text) { g_seen.errors.push_back(text); }

// Writes a value as text so that whole configs can be compared as strings. Structs recurse, and
// each member is followed by a space, hence "{sky:'blue' }".
std::string Describe(const RValue* v) {
  switch (RValue_GetKind(v)) {
    // Four characters keep two decimals of a one-digit number: 2 is "2.000000" and becomes "2.00".
    // An int32 gets an "i" instead, so the two kinds cannot be confused.
    case VALUE_REAL: return std::to_string(v->m_real).substr(0, 4);
    case VALUE_INT32: return "i" + std::to_string(v->m_i32);
    case VALUE_STRING: return std::string("'") + (v->m_pString ? v->m_pString->m_text : "") + "'";
    case VALUE_OBJECT: {
      std::string out = "{";
      // Members are looked up in this fixed order, so the text does not depend on how the struct
      // orders them.
      for (const char* name : {"speed", "colours", "sky", "flag", "big"})
        if (const RValue* m = v->m_pObj->FindSlotByName(name)) out += std::string(name) + ":" + Describe(m) + " ";
      return out + "}";
    }
    default: return "kind" + std::to_string(RValue_GetKind(v));
  }
}

std::string Current() {
  RValue v;
  RValue_SetUndefined(&v);
  if (!Wallpaper_GetConfig(nullptr, 0, &v)) return "none";
  return Describe(&v);
}

// Adds exactly one step per declaration, refused or not. The event is raised inside the
// wallpaper_set_config call, so the count read afterwards already includes it.
void Declare(const char* json) {
  RValue parsed = gametest::Call("json_parse", {gametest::Text(json)});
  RValue r = gametest::Call("wallpaper_set_config", {parsed});
  RValue_Destroy(&r);
  g_seen.steps.push_back(Current() + " events " + std::to_string(g_seen.events));
}

void Probe_Step(CInstance*, CInstance*) {
  // All declarations are made in the first step; this stops a second round should another step run
  // before the game ends.
  if (!g_seen.steps.empty()) return;
  g_seen.before = Current() == "none";
  // Collects the reported errors for the test. The sink is put back to null before the game ends.
  RuntimeError_SetSink(CaptureError);
  // Accepted: a plain value, a section with one child, and a boolean. The item without a name and
  // the one without a value are skipped.
  Declare(R"([{"name":"speed","value":2},{"type":"section","name":"colours","children":[{"name":"sky","value":"blue"}]},)"
          R"({"value":5},{"type":"slider","name":"unset"},{"name":"flag","value":true}])");
  // The next three are refused in different ways: an array as a value, an item that is not a
  // struct, and children that are not an array.
  Declare(R"([{"name":"speed","value":[1]}])");
  Declare(R"([3])");
  Declare(R"([{"type":"section","name":"colours","children":4}])");
  // The argument itself is not an array. It is refused before any item is read, so it adds one
  // error instead of two.
  RValue r = gametest::Call("wallpaper_set_config", {gametest::Real(1)});
  RValue_Destroy(&r);
  g_seen.steps.push_back(Current() + " events " + std::to_string(g_seen.events));
  // A new declaration replaces the old one entirely, so "colours" and "flag" are gone afterwards.
  Declare(R"([{"name":"speed","value":7}])");
  RuntimeError_SetSink(nullptr);
  gametest::CallBuiltin("game_end");
}

void Probe_WallpaperConfig(CInstance*, CInstance*) { ++g_seen.events; }

// The registered names have to equal those in the test's event list.
CCompiledRegistration g_step("kfl_WallpaperGame_Probe_Step", Probe_Step);
CCompiledRegistration g_config("kfl_WallpaperGame_Probe_Config", Probe_WallpaperConfig);

TEST(WallpaperGame, DeclarationsBecomeTheValuesAndRefusedOnesChangeNothing) {
  DataFile::GameData g = gametest::OneProbeGame(
      "wallpapergame", {{DataFile::Objt::kEventStep, 0, "kfl_WallpaperGame_Probe_Step"},
                        {DataFile::Objt::kEventOther, kWallpaperConfigSubtype, "kfl_WallpaperGame_Probe_Config"}});
  const std::string game = gametest::WriteGameFile(g, gametest::TempGamePath("wallpapergame"));
  g_seen = Seen{};
  ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "5", "-fixedclock", "-noaudio"}), 0);
  std::filesystem::remove(game);
  EXPECT_TRUE(g_seen.before);
  const std::string first = "{speed:2.00 colours:{sky:'blue' } flag:1.00 } events 1";
  // The first text appears five times: once for the accepted declaration and once for each of the
  // four refused ones. Values and event count both stay as they were until the sixth step.
  EXPECT_EQ(g_seen.steps, (std::vector<std::string>{first, first, first, first, first,
                                                    "{speed:7.00 } events 2"}));
  // Three refused item lists give two messages each and the non-array argument gives one, seven in
  // all.
  EXPECT_EQ(g_seen.errors,
            (std::vector<std::string>{
                "Error in LiveWallpaper config definition. Unsupported value of property 'speed' of kind '2'.",
                "Error parsing LiveWallpaper initial config.",
                "Error in LiveWallpaper config definition. Array members should be objects.",
                "Error parsing LiveWallpaper initial config.",
                "Error in LiveWallpaper config definition. Expected array in children property in section.",
                "Error parsing LiveWallpaper initial config.",
                "Error in LiveWallpaper config definition. Expected array.",
            }));
  // Shut-down dropped the declaration with the game.
  RValue v;
  EXPECT_FALSE(Wallpaper_GetConfig(nullptr, 0, &v));
}

}  // namespace WallpaperGame_test
