#pragma once
// The game started once on its data file for a benchmark, as the tests start it (the null
// window and devices, counted frames), kept for the whole run; structs made with `new` on the
// constructor a global names.
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/BenchGameScripts.h"
#include "bench/support/FrameTiming.h"
#include "bench/support/RawGLQuads.h"
#include "graphics/display/Display.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsDevice.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"
#include "library/file/LoadSave.h"
#include "script/FunctionTable.h"
#include "testing/GameRun.h"

// The game in `data` started from any working folder: as the runner's own start makes it, the
// data file's folder is also the program's, so the names the game gives its own files (the
// island's model, its weapons) resolve there and nowhere else beside the save area.
inline CGameRun* BenchRun_NewGame(const std::string& data, const std::vector<std::string>& options = {}) {
  LoadSave_SetProgramDirectory(std::filesystem::absolute(data).parent_path().string().c_str());
  return new CGameRun(data, options);
}

inline CGameRun& BenchRun_Game() {
  static CGameRun* game = [] {
    kfl::Code_ResetBound();
    return BenchRun_NewGame(KF_GAME_DATA);
  }();
  return *game;
}

// The same on the fixed clock (frames back to back), for benchmarks that step the game.
inline CGameRun& BenchRun_FixedClockGame() {
  static CGameRun* game = [] {
    kfl::Code_ResetBound();
    return BenchRun_NewGame(KF_GAME_DATA, {"-fixedclock"});
  }();
  return *game;
}

// The game with its boot object inert (its first room stays), through OpenGL on the fixed clock,
// for a benchmark that owns it.
inline std::unique_ptr<CGameRun> BenchRun_UnbootedDrawingGame() {
  kfl::Code_ResetBound();
  const std::string data = (std::filesystem::path(KF_GAME_DATA).parent_path() / "data_unbooted.win").string();
  return std::unique_ptr<CGameRun>(BenchRun_NewGame(data, {"-realgraphics", "-fixedclock"}));
}

// A drawing benchmark's scene: that game, its device, and the raw OpenGL baseline with a white
// texture and its vertices.
struct BenchRun_DrawingScene {
  bool ok = false;
  std::unique_ptr<CGameRun> game;
  IGraphicsDevice* device = nullptr;
  DeviceTexture* texture = nullptr;
  RawGLQuads raw;
  std::vector<VertexTextured> vertices;
  std::vector<int> submits;  // vertex_submit calls in each frame recorded at the start

  // False when the game did not start.
  bool Start() {
    game = BenchRun_UnbootedDrawingGame();
    if (!game->Loaded()) return false;
    device = Display_GetDevice();
    return true;
  }
  void StartRaw() {
    texture = DeviceTexture_Create(32, 32, 1, 0, 6);
    std::vector<uint32_t> white(32 * 32, 0xFFFFFFFFu);
    Graphics::CopySurface(texture, 0, 0, 32, 32, white.data(), white.size() * 4, 6);
    raw.Init();
  }
};

// The scene's frames with every instance of `object` deactivated: what the frames cost by
// themselves.
inline void BenchRun_FramesWithout(benchmark::State& state, BenchRun_DrawingScene& s, int object, bool whole) {
  if (!s.ok) return state.SkipWithError("no scene");
  BenchGame_Builtin("instance_deactivate_object", {double(object)});
  Bench_TimeFrames(state, s.device, whole, [&] { s.game->Step(1); });
  BenchGame_Builtin("instance_activate_object", {double(object)});
}

// The scene's own frames, `frame` one an iteration, with how many of `counted` it holds and the
// vertex_submit calls of its last recorded frame as counters.
template <class Frame>
void BenchRun_TimeScene(benchmark::State& state, BenchRun_DrawingScene& s, bool whole, const char* counted, int count,
                        Frame&& frame) {
  if (!s.ok) return state.SkipWithError("no scene");
  Bench_TimeFrames(state, s.device, whole, frame);
  state.counters[counted] = count;
  state.counters["submissions"] = s.submits.empty() ? 0 : s.submits.back();
}

// A drawing scene's runs, `frames` frames each, up to the end of their CPU work (named "BM_" + name
// + "FrameCpuSide") and then up to the end of the GPU's ("BM_" + name + "Frame"), in the order
// given; true, for a static initialiser.
using BenchRun_FrameRun = void (*)(benchmark::State& state, bool whole);
inline bool BenchRun_RegisterFrames(std::initializer_list<std::pair<const char*, BenchRun_FrameRun>> runs, int frames) {
  for (bool whole : {false, true})
    for (const auto& [name, run] : runs)
      benchmark::RegisterBenchmark((std::string("BM_") + name + (whole ? "Frame" : "FrameCpuSide")).c_str(),
                                   [run = run, whole = whole](benchmark::State& state) { run(state, whole); })
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond)
          ->Iterations(frames);
  return true;
}

// Calls of one built-in counted on their way to the real one, from Start to Stop; the tag gives
// each counted built-in its own counter.
template <int Tag>
struct BenchRun_Counted {
  static inline const char* name = nullptr;
  static inline TRoutine real = nullptr;
  static inline int count = 0;
  static void Counted(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ++count;
    real(result, self, other, argc, args);
  }
  static void Start(const char* builtin) {
    name = builtin;
    const char* found = nullptr;
    int32_t arguments = 0;
    Function_GetInfo(Function_FindBuiltin(name), &found, &real, &arguments);
    Function_Replace(name, Counted);
  }
  static void Stop() { Function_Replace(name, real); }
};

// vertex_submit calls counted, from Start to Stop.
struct BenchRun_Submits : BenchRun_Counted<0> {
  static void Start() { BenchRun_Counted<0>::Start("vertex_submit"); }
};

inline kfl::Value BenchRun_New(const char* constructor, std::vector<kfl::Value> args = {}) {
  return BenchGame_NewOf(kfl::Value(kfl::Ref(BenchRun_Game().Global(constructor))), std::move(args));
}

// The level's parts an enemy's life and death reach, in `game`: the renderer, an empty collision
// world, the particles and the reward types, the sound switch (off), the level running, the
// statistics and the item manager's luck.
inline void BenchRun_MakeEnemyLevel(CGameRun& game) {
  auto global = [&](const char* name) { return kfl::Value(kfl::Ref(game.Global(name))); };
  auto set = [](const char* name, const kfl::Value& v) { BenchGame_Builtin("variable_global_set", {BenchGame_Text(name), v}); };
  set("renderer", BenchGame_NewOf(global("Renderer"), {1.0, false, false}));
  set("room_colmesh", BenchGame_NewOf(global("Colmesh"), {}));
  set("spart_controller", BenchGame_NewOf(global("SpartController"), {}));
  BenchGame_NewOf(global("SpartSystem"),
                  {BenchGame_Builtin("json_parse", {BenchGame_Text("[16, 64, 256, 1024]")}), BenchGame_Text("general")});
  for (const char* type : {"ground_chunks", "coin", "collectible_bomb", "collectible_beachball"})
    BenchGame_NewOf(global("SpartType"), {BenchGame_Text(type)});
  set("sound_controller", BenchGame_Builtin("json_parse", {BenchGame_Text(R"({"is_sfx_disabled": true})")}));
  const kfl::Value states = BenchGame_NewOf(global("FiniteStateMachine"), {});
  BenchGame_Call(states, "add_state", {BenchGame_Text("running")});
  BenchGame_Call(states, "set_state", {BenchGame_Text("running")});
  set("level_states", states);
  const kfl::Value stats = BenchGame_Builtin("json_parse", {BenchGame_Text("{}")});
  BenchGame_Builtin("variable_struct_set", {stats, BenchGame_Text("kills"), BenchGame_NewOf(global("Stat"), {0.0, 1e9})});
  BenchGame_Builtin("variable_struct_set", {stats, BenchGame_Text("gold"), BenchGame_NewOf(global("Stat"), {0.0, 99.0})});
  set("stats", stats);
  set("item_manager", BenchGame_NewOf(global("ItemManager"), {}));
}

// What walking actors read of a level, in `game`: the island, and as the room's collision world
// a flat floor at height `z`, 9,000 units on a side, in two triangles.
inline void BenchRun_MakeFloor(CGameRun& game, double z) {
  auto global = [&](const char* name) { return kfl::Value(kfl::Ref(game.Global(name))); };
  BenchGame_Builtin("variable_global_set",
                    {BenchGame_Text("island"),
                     BenchGame_NewOf(global("Island"), {BenchGame_Text("island2"), double(kfl::asset::spr_island)})});
  const kfl::Value world = BenchGame_NewOf(global("Colmesh"), {});
  auto triangle = [&](std::initializer_list<double> corners) {
    const kfl::Value t = BenchGame_Builtin("array_create", {9.0});
    int i = 0;
    for (double c : corners) BenchGame_Builtin("array_set", {t, double(i++), c});
    BenchGame_Call(world, "add_triangle", {t});
  };
  triangle({-4000, -4000, z, 5000, -4000, z, 5000, 5000, z});
  triangle({-4000, -4000, z, 5000, 5000, z, -4000, 5000, z});
  BenchGame_Call(world, "subdivide", {100.0});
  BenchGame_Builtin("variable_global_set", {BenchGame_Text("room_colmesh"), world});
}
