// A night on the island in the game as built, at 1280 x 720: the game's own data file on the
// headless OpenGL device (LP_NUM_THREADS 8 unless given), the fixed clock, a fresh save area
// whose settings ask for fullscreen, and -displaysize 1280x720. The title is left by START (the
// Enter key) on a fixed seed; once the intro is over and the first night's wave runs, every step
// keeps 15 enemies of the wave's mix (the spawners' weights: skeletons 3, demons 1, large crabs
// 1), 4 spawners (graves 2, a portal, eggs) and 40 cannonballs in flight, the player (made
// unhurtable, again after each of its rolls) walking a fixed square on the sand and firing
// charged shots. Particles and shadows are the game's own, on.
//
// A Google Benchmark program on the headless device (Bench_GraphicsMain): BM_NightFrame runs the
// warm-up untimed, then one measured frame an iteration, the whole frame (GPU finish included);
// the counts are checked every measured frame and a miss fails the program, as does a script
// error in the benchmark's own calls (its text printed). Each measured frame
// is followed by one plain-GL replay of an unculled frame recorded before them (as below), timed
// apart, so that the frames' drawing (their submit and GPU finish) and the replay are measured in
// the same conditions (their ratio is drawing_to_replay). The counters and the table printed
// after the run give mean, median, 95th and 99th percentile and worst, for the frame,
// for each stage of the runner's frame profile and for the collector's step (its worst steps
// listed with what they spent their time on and their CPU time); every 1,000 measured
// frames the memory in use, the live objects and the resident set are sampled (and printed as
// they come). The night's clock is set back to its hour 3 every 4,000 steps, so that runs of
// 10,000 frames and more stay in the night. BM_PlainGLReplay
// records the frame after the measured ones with every frozen vertex buffer submitted wherever it
// lies (recording copies textures, so it is no measured frame itself) and replays its device
// calls with plain GL (its submit and its GPU time); its picture is compared with the game's
// (--night_picture writes both beside); before each of its iterations the same frame is replayed
// without its calls into the enemies' small figure targets (figures_left_out), timed apart.
// The back buffer's checksums at steps 300, 600 and 900 are compared with a second run of this
// program (a process of its own, no profiler, frozen vertex buffers drawn wherever they lie: the
// culled picture against the unculled one) unless --night_once is given; with --night_kept, also
// against the values the project keeps (kKeptChecksums), each step reached (at least one must be).
//
// Flags before Google Benchmark's: --night_warmup=N, --night_frames=N, --night_once,
// --night_cache=FILE (the collision world's cache: copied into the save area when it exists and
// is newer than the data file, kept there from the first start when not), --night_picture=FILE,
// --night_checksums (the second run itself: prints the checksums, measures nothing),
// --night_kept (the checksums taken must be the kept ones; at 1280 x 720 without debug mode),
// --night_unculled (no frozen vertex buffer left out for lying outside the view, no draw
// scissored to where the texture it samples holds anything).
// --night_alternate_copy: the measured frames take turns, the screen's last quad drawn or
// copied texel for texel, their drawing printed apart ("drawing, quad" and "drawing, copy").
// --night_debug: debug mode on (its pane, readout and collision shapes drawn), the checksums
// then following the wall clock.
// --night_no_replay: no replay beside the measured frames and no BM_PlainGLReplay, for long runs
// that follow the collector and the memory (the frames themselves are the same).
// --night_replay_profile: the plain-GL replay once more with the GPU finished after every call,
// its time by target drawn into and by program and its costliest calls, its large draws timed
// again probed three ways (FrameReplayProbe: their vertex work, shading and sampling apart);
// then a culled frame, as the game hands it over, profiled the same way.
// --night_device_profile=N: after the measured frames, N frames more with the device timing each
// of its draws and clears (the GPU finished around each): the time a frame by program, kind and
// target, as the device draws it (its culling and scissors in).
// --night_display=WxH: the display (so the fullscreen window) at W x H instead of 1280 x 720,
// the checksums and the cursor taken at that size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include "bench/support/BenchGameScripts.h"
#include "bench/support/FrameTiming.h"
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"
#include "graphics/display/Display.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/surface/Surface.h"
#include "graphics/vertex/VertexBuffer.h"
#include "graphics/gl/GLDevice.h"
#include "graphics/gl/GLFunctions.h"
#include "input/IO.h"
#include "library/file/LoadSave.h"
#include "runner/loop/GameStep.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/GCStepProfile.h"
#include "runtime/memory/MemoryManager.h"
#include "script/ScriptException.h"
#include "testing/GameRun.h"
#include "testing/MesaDrivers.h"

#include "bench/support/FrameReplay.h"
#include "bench/support/FrameStages.h"

// Mesa keeps some of its allocations past the display's end (its drivers stay mapped, so
// that the leak check can name them); the leak check passes over them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libEGL_mesa\nleak:_dri.so\nleak:libLLVM\nleak:libglapi\n";
}

namespace {

namespace fs = std::filesystem;
namespace asset = kfl::asset;
constexpr auto Text = BenchGame_Text;

constexpr int kDisplayW = 1280, kDisplayH = 720;  // the default display, where the checksums are kept
int g_displayW = kDisplayW, g_displayH = kDisplayH;  // the display, --night_display=WxH
constexpr double kSeed = 195195;
constexpr int kEnemies = 15, kSpawners = 4, kShots = 40;
constexpr int kChecksumSteps[] = {300, 600, 900};
// The checksums the project keeps (bench/README.md), at the default display, debug mode off:
// --night_kept compares each step reached with its value here.
struct KeptChecksum {
  int step;
  uint64_t checksum;
};
constexpr KeptChecksum kKeptChecksums[] = {
    {300, 0x23d4f8fca497ccfcull}, {600, 0xcdf85eedbb672318ull}, {900, 0xc4329c4813e87bdcull}};
const char* const kCache = "islands/island2-0910.cm";

struct Want {
  int object, count;
};
const Want kEnemyMix[] = {{asset::obj_skeleton, 9}, {asset::obj_demon, 3}, {asset::obj_crab_large, 3}};
const Want kSpawnerMix[] = {{asset::obj_spawner_grave, 2}, {asset::obj_spawner_portal, 1}, {asset::obj_spawner_eggs, 1}};

struct Options {
  int warmUp = 300, frames = 600;
  bool once = false, checksumsOnly = false, unculled = false, alternateCopy = false, noReplay = false, debug = false,
       kept = false;
  std::string cache, self, picture;
} g_options;
bool g_failed = false;
int g_deviceProfileFrames = 0;  // --night_device_profile=N

// ---------------------------------------------------------------- the game

kfl::Value Global(const char* name) { return BenchGame_Builtin("variable_global_get", {Text(name)}); }
kfl::Value Get(const kfl::Value& of, const char* name) {
  return BenchGame_Builtin("variable_instance_get", {of, Text(name)});
}
kfl::Value Member(const kfl::Value& s, const char* name) { return BenchGame_Builtin("variable_struct_get", {s, Text(name)}); }
std::string Str(const kfl::Value& v) {
  const kfl::Value s = BenchGame_Builtin("string", {v});
  return s.raw()->m_kind == VALUE_STRING && s.raw()->m_pString ? std::string(s.raw()->m_pString->Text()) : std::string();
}
int Number(int object) { return int(kfl::real(BenchGame_Builtin("instance_number", {kfl::ObjectRef(object)}))); }
double Player() { return kfl::real(BenchGame_Builtin("instance_find", {asset::obj_player, 0.0})); }

// The settings file the game reads at boot: fullscreen, the rest as a first start leaves them.
void WriteSettings(const fs::path& save) {
  std::ofstream out(save / "save.ini");
  out << "[settings]\nfullscreen=\"1.000000\"\nscreen_shake=\"1.000000\"\nwavy_menu=\"1.000000\"\nhud=\"1.000000\"\n"
         "nice_graphics=\"1.000000\"\nallow_scroll_input=\"1.000000\"\nzoom=\"1.000000\"\nsound_volume=\"1.000000\"\n"
         "music_volume=\"0.600000\"\nmaster_volume=\"0.500000\"\n";
}

// An RGBA8 picture, top row first, as a PPM file.
void WritePicture(const std::string& path, const uint8_t* rgba, int w, int h) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i) out.write(reinterpret_cast<const char*>(rgba + i * 4), 3);
}

// The back buffer's bytes, FNV-1a; 0 when it cannot be read. With --night_picture the last
// one read is written there as a PPM picture.
uint64_t BackBufferChecksum() {
  int format = 0;
  uint8_t* p = Graphics_GrabScreen(0, 0, g_displayW, g_displayH, &format);
  if (!p) return 0;
  uint64_t h = 14695981039346656037ull;  // the 64-bit offset basis
  if (format == kGpuFormatRGBA8) {
    for (size_t i = 0; i < size_t(g_displayW) * g_displayH * 4; ++i) h = (h ^ p[i]) * 1099511628211ull;
    if (!g_options.picture.empty()) WritePicture(g_options.picture, p, g_displayW, g_displayH);
  }
  MemFree(p);
  return h;
}

struct Night {
  bool ok = false;
  fs::path save;
  std::unique_ptr<CGameRun> game;
  IGraphicsDevice* device = nullptr;
  int step = 0;  // scene steps run
  std::map<int, uint64_t> checksums;
  std::string why;  // what went wrong
  double viewW = 0, viewH = 0, surfaceW = 0, surfaceH = 0;

  bool Fail(const std::string& what) {
    why = what;
    std::fprintf(stderr, "night: %s\n", what.c_str());
    return false;
  }

  // Boot, title, START, the level and its intro, up to the first night's wave with the player
  // awake.
  bool Start() {
    if (!std::getenv("LP_NUM_THREADS")) ::setenv("LP_NUM_THREADS", "8", 1);
    // The game reads its bundle's files (the island's model) beside its data file only.
    fs::current_path(fs::path(KF_GAME_DATA).parent_path());
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) ::unsetenv(name);
    save = fs::temp_directory_path() / ("kf_night_" + std::to_string(::getpid()) + (g_options.checksumsOnly ? "_2" : ""));
    fs::remove_all(save);
    fs::create_directories(save / "islands");
    WriteSettings(save);
    // A cache older than the data file may be of another island: made again.
    std::error_code none;
    // The digest that ties the cache to the island lies beside it and goes with it.
    const std::string digest = g_options.cache + ".digest";
    const bool cached = !g_options.cache.empty() && fs::exists(g_options.cache) && fs::exists(digest) &&
                        fs::last_write_time(g_options.cache, none) >= fs::last_write_time(KF_GAME_DATA, none);
    if (cached) {
      fs::copy_file(g_options.cache, save / kCache);
      fs::copy_file(digest, save / (std::string(kCache) + ".digest"));
    }
    ::setenv("KILNFORGE_SAVE_DIR", save.c_str(), 1);
    SavePrePend_Reset();
    kfl::Code_ResetBound();
    // Before the device is made, so that the recorder sees every program and buffer made.
    if (!g_options.checksumsOnly) FrameRecorder::Install();
    game = std::make_unique<CGameRun>(
        KF_GAME_DATA, std::vector<std::string>{"-realgraphics", "-fixedclock", "-displaysize",
                                               std::to_string(g_displayW) + "x" + std::to_string(g_displayH)});
    if (!game->Loaded()) return Fail("the game did not start");
    device = Display_GetDevice();
    // The boot's way to the title menu, past its opening transition.
    auto atTitle = [&] {
      const RValue* gui = game->Global("gui");
      return !game->Instances("obj_main_menu").empty() && gui &&
             kfl::real(BenchGame_Builtin("struct_get", {kfl::Ref(gui), Text("state")})) == 3;
    };
    for (int i = 0; i < 1200 && !atTitle(); ++i)
      if (!game->Step()) return Fail("the boot stopped");
    if (!atTitle()) return Fail("no title menu");
    BenchGame_Builtin("random_set_seed", {kSeed});
    IO_OnKeyDown(13, 0, false);
    if (!game->Step(2)) return Fail("START stopped");
    IO_OnKeyUp(13, 0);
    auto ready = [&] {
      if (Number(asset::obj_spawn_controller) != 1) return false;
      const kfl::Value states = Global("level_states");
      if (Str(Member(states, "state_name")) != "running" || Str(Member(states, "substate_name")) != "night") return false;
      const double player = Player();
      if (player < 0) return false;
      const std::string s = Str(Member(Get(player, "states"), "state_name"));
      return s != "sleep" && s != "surprised";
    };
    for (int i = 0; i < 3000 && !ready(); ++i)
      if (!game->Step()) return Fail("the level stopped");
    if (!ready()) return Fail("the first night's wave with the player awake never came");
    if (!g_options.cache.empty() && !cached && fs::exists(save / kCache)) {
      fs::copy_file(save / kCache, g_options.cache, fs::copy_options::overwrite_existing);
      fs::copy_file(save / (std::string(kCache) + ".digest"), digest, fs::copy_options::overwrite_existing, none);
    }
    // The debug object's frame-rate readout follows the wall clock: out of the pictures, unless
    // debug mode itself is what is measured.
    if (g_options.debug)
      BenchGame_Builtin("variable_global_set", {Text("debug"), true});
    else
      BenchGame_Builtin("instance_deactivate_object", {asset::obj_debug});
    BenchGame_Call(Get(Player(), "hp"), "set_invincible");
    homeX = kfl::real(Get(Player(), "x"));
    homeY = kfl::real(Get(Player(), "y"));
    HoldTheNight();
    const double surface = Surface_GetApplicationSurface();
    surfaceW = kfl::real(BenchGame_Builtin("surface_get_width", {surface}));
    surfaceH = kfl::real(BenchGame_Builtin("surface_get_height", {surface}));
    const kfl::Value camera = BenchGame_Builtin("view_get_camera", {0.0});
    viewW = kfl::real(BenchGame_Builtin("camera_get_view_width", {camera}));
    viewH = kfl::real(BenchGame_Builtin("camera_get_view_height", {camera}));
    if (!kfl::truthy(BenchGame_Builtin("window_get_fullscreen", {}))) return Fail("the settings' fullscreen was not taken");
    return ok = true;
  }

  // A free ground cell of the level's grid at least `away` from the player; the last one found
  // when none is that far.
  kfl::Value FreePlace(double away) {
    kfl::Value found;
    const double player = Player();
    for (int i = 0; i < 8; ++i) {
      kfl::Value c = BenchGame_Call(Global("mp_controller"), "find_free_room_position");
      if (kfl::is_undefined(c)) continue;
      found = c;
      const double dx = kfl::real(Member(c, "x")) - kfl::real(Get(player, "x"));
      const double dy = kfl::real(Member(c, "y")) - kfl::real(Get(player, "y"));
      if (std::hypot(dx, dy) >= away) break;
    }
    return found;
  }

  // As the spawners release them: a demon with its portal's colour (8, the one a portal takes).
  void Create(int object, const kfl::Value& at) {
    if (kfl::is_undefined(at)) return;
    std::vector<RValue> args(4);
    const double values[] = {kfl::real(Member(at, "x")), kfl::real(Member(at, "y")), kfl::real(Member(at, "z")), double(object)};
    for (int k = 0; k < 4; ++k) RValue_SetReal(&args[size_t(k)], values[k]);
    if (object != asset::obj_demon) {
      game->Call("kfl_Script_scr_create_prop", args);
      return;
    }
    const kfl::Value colour = BenchGame_Builtin("json_parse", {Text(R"({"pt_colour": 8})")});
    args.emplace_back();
    RValue_CopyConstruct(&args.back(), colour.raw());
    game->Call("kfl_Script_scr_create_prop_ext", args);
  }

  void Trim(int object, int count) {
    for (int n = Number(object); n > count; --n)
      BenchGame_Builtin("instance_destroy",
                        {BenchGame_Builtin("instance_find", {kfl::ObjectRef(object), double(n - 1)}), false});
  }

  // The night's hour 3, far from sunrise; set again every 4,000 steps, so that a long run
  // (10,000 frames and more) stays in the night.
  static constexpr int kNightHold = 4000;
  void HoldTheNight() { BenchGame_Builtin("variable_struct_set", {Global("clock"), Text("elapsed_time"), 30.0}); }

  // The bench's own calls into the game: a script error in them stops the run with its text
  // (never past the program's end).
  template <class Body>
  bool Guarded(const char* what, Body&& body) {
    try {
      return body();
    } catch (const ZQKFLException& e) {
      const char* message = e.MemberText("message");
      return Fail("step " + std::to_string(step) + ": " + what + ": " + (*message ? message : "a script error"));
    }
  }

  // The wave's counts made whole, then checked: false when one is off.
  bool TopUp() {
    return Guarded("the counts", [&] { return TopUpUnguarded(); });
  }
  bool TopUpUnguarded() {
    if (step > 0 && step % kNightHold == 0) HoldTheNight();
    if (Player() < 0) {
      const kfl::Value states = Global("level_states");
      return Fail("step " + std::to_string(step) + ": no player (level " + Str(Member(states, "state_name")) + ", " +
                  Str(Member(states, "substate_name")) + ")");
    }
    // The end of a roll makes the player hurtable again (its own invincibility ends), and the
    // wave wears it down to a game over within 6,000 steps: unhurtable once more, past the
    // checksums' steps (whose pictures show the hits of its first rolls).
    if (step > kChecksumSteps[std::size(kChecksumSteps) - 1]) {
      const kfl::Value hp = Get(Player(), "hp");
      if (!kfl::truthy(BenchGame_Call(hp, "is_invincible"))) BenchGame_Call(hp, "set_invincible");
    }
    for (const Want& w : kSpawnerMix)
      for (int n = Number(w.object); n < w.count && Number(asset::obj_spawner_parent) < kSpawners; ++n)
        Create(w.object, FreePlace(300));
    for (const Want& w : kEnemyMix)
      for (int n = Number(w.object); n < w.count && Number(asset::obj_enemy_parent) < kEnemies; ++n)
        Create(w.object, FreePlace(200));
    // The rest of the fifteen (another kind came) from the first kind.
    for (int n = Number(asset::obj_enemy_parent); n < kEnemies; ++n) Create(kEnemyMix[0].object, FreePlace(200));
    // The wave's own releases beyond the counts leave again, the newest first, without their
    // Destroy events.
    Trim(asset::obj_enemy_parent, kEnemies);
    Trim(asset::obj_spawner_parent, kSpawners);
    const double player = Player();
    const double px = kfl::real(Get(player, "x")), py = kfl::real(Get(player, "y")), pz = kfl::real(Get(player, "z"));
    for (int n = Number(asset::obj_projectile_parent), i = 0; n < kShots; ++n, ++i) {
      const double dir = double((step * 7 + i * 37) % 360), r = 48 + (i % 4) * 16;
      std::vector<RValue> args(5);
      const double values[] = {px + r * std::cos(dir * M_PI / 180), py - r * std::sin(dir * M_PI / 180), pz + 12,
                               double(asset::obj_cannonball_regular), dir};
      for (int k = 0; k < 5; ++k) RValue_SetReal(&args[size_t(k)], values[k]);
      game->Call("kfl_Script_scr_create_projectile", args);
    }
    const int enemies = Number(asset::obj_enemy_parent), spawners = Number(asset::obj_spawner_parent),
              shots = Number(asset::obj_projectile_parent);
    const kfl::Value phase = BenchGame_Call(Global("clock"), "get_phase");
    if (enemies == kEnemies && spawners == kSpawners && shots >= kShots && kfl::real(phase) == 0 && Player() >= 0) return true;
    char text[160];
    std::snprintf(text, sizeof text, "step %d: %d enemies, %d spawners, %d shots, phase %g, player %g", step, enemies, spawners,
                  shots, kfl::real(phase), Player());
    return Fail(text);
  }

  // The player's loop: the corners of a square of 120 around where it woke, the next one every
  // 60 steps, steered to with the arrow keys (8 ways, held while more than 8 away); a charged
  // shot every 30 steps (the button down 18), the cursor right of the screen's middle.
  double homeX = 0, homeY = 0;
  bool held[4] = {};
  bool Input() {
    return Guarded("the input", [&] {
      InputUnguarded();
      return true;
    });
  }
  void InputUnguarded() {
    static const int kKeys[4] = {39, 37, 40, 38};  // right, left, down, up
    static const double kCorner[4][2] = {{60, -60}, {60, 60}, {-60, 60}, {-60, -60}};
    const double player = Player();
    const int c = (step / 60) % 4;
    const double dx = homeX + kCorner[c][0] - kfl::real(Get(player, "x"));
    const double dy = homeY + kCorner[c][1] - kfl::real(Get(player, "y"));
    const bool want[4] = {dx > 8, dx < -8, dy > 8, dy < -8};
    for (int k = 0; k < 4; ++k) {
      if (want[k] && !held[k]) IO_OnKeyDown(kKeys[k], 0, false);
      if (!want[k] && held[k]) IO_OnKeyUp(kKeys[k], 0);
      held[k] = want[k];
    }
    IO_OnMouseMove(g_displayW / 2 + 200, g_displayH / 2 - 40);
    if (step % 30 == 0) IO_OnMouseButtonDown(1, g_displayW / 2 + 200, g_displayH / 2 - 40);
    if (step % 30 == 18) IO_OnMouseButtonUp(1, g_displayW / 2 + 200, g_displayH / 2 - 40);
  }

  // One scene step: the counts, the input, the runner's frame; the checksum on its steps.
  bool Step() {
    if (!TopUp() || !Input()) return false;
    if (!game->Step(1)) return Fail("a frame stopped");
    ++step;
    for (int s : kChecksumSteps)
      if (s == step) checksums[s] = BackBufferChecksum();
    return true;
  }
};

Night& Scene() {
  static Night* night = [] {
    auto* n = new Night;
    if (!n->Start()) return n;
    for (int i = 0; i < g_options.warmUp && n->ok; ++i) n->ok = n->Step();
    return n;
  }();
  return *night;
}

// ---------------------------------------------------------------- figures

struct Series {
  std::vector<double> v;
  double Mean() const {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / double(v.size());
  }
  double Quantile(double q) const {
    if (v.empty()) return 0;
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s[std::min(s.size() - 1, size_t(std::ceil(q * double(s.size()))) - (q > 0 ? 1 : 0))];
  }
  double Worst() const { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
};
std::vector<std::pair<std::string, Series>> g_stages;  // microseconds per measured frame
std::vector<std::string> g_largest, g_runnerStages, g_glCallLines;

// GL calls by entry point from `since` to now, divided by `frames`: the largest `top` as lines.
void GLCallLines(const char* what, const uint64_t* since, double frames, size_t top) {
  std::vector<std::pair<double, int>> per;
  double total = 0;
  for (int i = 0; i < kGLEntryCount; ++i) {
    const double n = double(g_glCalls[i] - since[i]) / frames;
    total += n;
    if (n > 0) per.push_back({n, i});
  }
  std::sort(per.rbegin(), per.rend());
  char line[160];
  std::snprintf(line, sizeof line, "%s: %.0f GL calls a frame", what, total);
  g_glCallLines.push_back(line);
  for (size_t k = 0; k < per.size() && k < top; ++k) {
    std::snprintf(line, sizeof line, "  %-28s %9.1f", kGLEntryNames[per[k].second], per[k].first);
    g_glCallLines.push_back(line);
  }
}

// The night's memory every 1,000 measured frames: the memory manager's bytes in use, the
// collector's live objects and the resident set.
struct MemorySample {
  int frame;
  int64_t used;
  int live;
  long residentKiB;
};
std::vector<MemorySample> g_memory;
MemorySample SampleMemory(int frame) {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return {frame, MemoryManager_GetUsage().used, GC_ObjectTable_LiveCount(), resident * (::sysconf(_SC_PAGESIZE) / 1024)};
}

// The resident set by owner after the measured frames: the mappings (the C heap, other
// anonymous memory: malloc's thread arenas, thread stacks, the rasteriser's generated code;
// files: code and libraries), malloc's bytes, the memory manager's, and the device's images in
// the bytes the rasteriser keeps for them. What malloc holds beyond the manager's heap blocks is
// the libraries' (the rasteriser's images, scenes and shaders, the compiler's).
std::vector<std::string> g_memoryLines;
void NoteMemoryBreakdown(IGraphicsDevice* device) {
  constexpr double kMiB = 1024.0 * 1024.0;
  long long heapKiB = 0, anonKiB = 0, fileKiB = 0, stackKiB = 0, mappingKiB = 0;
  if (FILE* f = std::fopen("/proc/self/smaps", "r")) {
    char line[512];
    int kind = 0;  // 0 heap, 1 anonymous, 2 file, 3 stack
    while (std::fgets(line, sizeof line, f)) {
      // A mapping's first line begins with its address (lower-case hex), its fields with a name.
      if (!std::isupper((unsigned char)line[0])) {
        char path[400] = "";
        if (std::sscanf(line, "%*s %*s %*s %*s %*s %399[^\n]", path) < 1) path[0] = 0;
        kind = std::strcmp(path, "[heap]") == 0 ? 0 : std::strncmp(path, "[stack", 6) == 0 ? 3 : path[0] == '/' ? 2 : 1;
      } else if (std::sscanf(line, "Rss: %lld kB", &mappingKiB) == 1) {
        (kind == 0 ? heapKiB : kind == 1 ? anonKiB : kind == 2 ? fileKiB : stackKiB) += mappingKiB;
      }
    }
    std::fclose(f);
  }
  const struct mallinfo2 heap = mallinfo2();
  const MemoryBreakdown m = MemoryManager_GetBreakdown();
  const GLDeviceImageBytes images = GLDevice_ImageBytes(device);
  const double ours = double(m.heapBlocks + m.bucketInUse + m.bucketFree + m.bucketGivenBack);
  const double mallocInUse = double(heap.uordblks + heap.hblkhd);
  const double imageBytes = double(images.textureBytes + images.targetBytes + images.depthBytes +
                                   images.multisampledBytes + images.cellAtlasBytes);
  char line[256];
  auto add = [&](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    g_memoryLines.push_back(line);
  };
  add("resident by mapping: C heap %.1f, other anonymous %.1f, files (code, libraries) %.1f, main stack %.1f MiB",
      heapKiB / 1024.0, anonKiB / 1024.0, fileKiB / 1024.0, stackKiB / 1024.0);
  add("malloc: %.1f MiB in use, %.1f free, %.1f from the system", mallocInUse / kMiB, double(heap.fordblks) / kMiB,
      double(heap.arena + heap.hblkhd) / kMiB);
  add("memory manager: size-class blocks %.1f MiB in use, %.1f free, %.1f given back; heap blocks %.1f; value slots free %.1f",
      double(m.bucketInUse) / kMiB, double(m.bucketFree) / kMiB, double(m.bucketGivenBack) / kMiB,
      double(m.heapBlocks) / kMiB, double(m.pooledFree) / kMiB);
  add("device images: %d textures %.1f MiB (largest %.1f), %d render targets %.1f, depth and stencil %.1f, multisampled "
      "%.1f, cell atlas %.1f",
      images.textures, double(images.textureBytes) / kMiB, double(images.largestTexture) / kMiB, images.targets,
      double(images.targetBytes) / kMiB, double(images.depthBytes) / kMiB, double(images.multisampledBytes) / kMiB,
      double(images.cellAtlasBytes) / kMiB);
  add("malloc beyond the manager's (the libraries'): %.1f MiB, of which the device's images %.1f, the rest %.1f",
      (mallocInUse - ours) / kMiB, imageBytes / kMiB, (mallocInUse - ours - imageBytes) / kMiB);
}

// The collector's step of each measured frame: what it spent its time on, and the main
// thread's CPU time in it (below the wall time when the thread was preempted).
struct CollectorFrame {
  int frame;
  double wallMicros;
  double cpuMicros;
  GCStepProfile profile;
};
std::vector<CollectorFrame> g_collectorFrames;
double g_collectCpu = 0;
double ThreadCpuMicros() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}
GameStageRunner g_outerRunner = nullptr;
void TimedStage(GameStage stage) {
  if (stage != GameStage::Collect) return g_outerRunner(stage);
  const double before = ThreadCpuMicros();
  g_outerRunner(stage);
  g_collectCpu = ThreadCpuMicros() - before;
}
void PrintWorstCollectorFrames(size_t count) {
  std::vector<CollectorFrame> worst = g_collectorFrames;
  std::sort(worst.begin(), worst.end(), [](const CollectorFrame& a, const CollectorFrame& b) { return a.wallMicros > b.wallMicros; });
  if (worst.size() > count) worst.resize(count);
  if (!worst.empty())
    std::printf("\nworst collector steps (us): frame wall cpu | gen start marking releases sweep taking tables compaction | "
                "processed remembered largest-object\n");
  for (const CollectorFrame& c : worst) {
    const GCStepProfile& p = c.profile;
    std::printf("  %5d %6.0f %6.0f | %d %5lld %6lld %5lld %5lld %6lld %5lld %6lld | %6d %6d %6d\n", c.frame, c.wallMicros,
                c.cpuMicros, p.m_generation, (long long)p.m_start, (long long)p.m_marking, (long long)p.m_releases,
                (long long)p.m_sweep, (long long)p.m_taking, (long long)p.m_tables, (long long)p.m_compaction, p.m_processed,
                p.m_remembered, p.m_largestObject);
  }
}

void Counters(benchmark::State& state, const char* name, const Series& s) {
  const std::string n(name);
  state.counters[n + "_mean_ms"] = s.Mean() / 1000;
  state.counters[n + "_median_ms"] = s.Quantile(0.5) / 1000;
  state.counters[n + "_p95_ms"] = s.Quantile(0.95) / 1000;
  state.counters[n + "_p99_ms"] = s.Quantile(0.99) / 1000;
  state.counters[n + "_worst_ms"] = s.Worst() / 1000;
}

// One scene step recorded at the device with every frozen vertex buffer submitted wherever it
// lies, so that the plain-GL replay sends everything the game submits.
bool RecordUnculled(Night& n, FrameRecorder& recorder) {
  recorder.Arm();
  VertexBuffer_SetViewCulling(false);
  GLDevice_Switches().scissoringToContent = false;
  const bool recorded = n.Step() && recorder.Done();
  VertexBuffer_SetViewCulling(!g_options.unculled);
  GLDevice_Switches().scissoringToContent = !g_options.unculled;
  return recorded;
}

// Frames with the device timing each of its draws and clears: a frame's time by program, kind
// and target.
void PrintDeviceProfile(Night& n, int frames) {
  GLDevice_TakeCallCosts();
  GLDevice_Switches().timingEachCall = true;
  int ran = 0;
  while (ran < frames && n.TopUp() && n.Input() && n.game->Step(1)) ++ran, ++n.step;
  GLDevice_Switches().timingEachCall = false;
  const std::vector<GLDeviceCallCost> costs = GLDevice_TakeCallCosts();
  double total = 0;
  for (const GLDeviceCallCost& c : costs) total += c.ms;
  const double per = ran > 0 ? 1.0 / ran : 0;
  std::printf("\nthe device, each draw and clear finished, over %d frames: %.2f ms a frame\n", ran, total * per);
  for (const GLDeviceCallCost& c : costs)
    std::printf("  %8.2f ms %7.1f calls %8.0f vertices  %-6s into %4d x %-4d  %s\n", c.ms * per, c.calls * per,
                c.vertices * per, c.kind.c_str(), c.targetWidth, c.targetHeight, c.program.c_str());
}

void BM_NightFrame(benchmark::State& state) {
  Night& n = Scene();
  if (!n.ok) {
    g_failed = true;
    return state.SkipWithError(("no night: " + n.why).c_str());
  }
  // The replay beside the frames, in the same conditions: one unculled frame recorded first,
  // and each measured frame followed by one replay of it, timed apart.
  std::unique_ptr<FrameReplay> replay;
  if (RecordUnculled(n, FrameRecorder::Install()) && !g_options.noReplay) {
    replay = std::make_unique<FrameReplay>(FrameRecorder::Install());
    if (!replay->Prepare()) replay.reset();
  }
  // The replay holds its textures itself: the recording's copies of them are of no more use
  // (their pages lie amid malloc's heap, where only a trim gives them back).
  FrameRecorder::Install().DropTexels();
  malloc_trim(0);
  if (!replay) std::fprintf(stderr, "night: no replay beside the measured frames\n");
  Series frame, drawing, replayed, drawingBy[2];  // by the last quad drawn, copied
  const char* const names[] = {"code", "collision", "events", "drawSubmit", "gpu", "other", "collector", "stagesFrame"};
  constexpr int kStages = sizeof names / sizeof names[0];
  std::vector<Series> stages(kStages);
  uint64_t glBefore[kGLEntryCount];
  std::memcpy(glBefore, g_glCalls, sizeof glBefore);
  FrameStages_Start();
  g_outerRunner = Game_GetStageRunner();
  Game_SetStageRunner(TimedStage);
  for (auto _ : state) {
    if (!n.TopUp() || !n.Input()) {
      g_failed = true;
      state.SkipWithError(n.why.c_str());
      break;
    }
    const bool copied = !g_options.alternateCopy || frame.v.size() % 2 == 1;
    GLDevice_Switches().copyingWholeQuads = copied;
    const auto start = std::chrono::steady_clock::now();
    const bool stepped = n.game->Step(1);
    n.device->Finish();
    const auto end = std::chrono::steady_clock::now();
    if (!stepped) {
      g_failed = true;
      state.SkipWithError("a frame stopped");
      break;
    }
    ++n.step;
    for (int s : kChecksumSteps)
      if (s == n.step) n.checksums[s] = BackBufferChecksum();
    const double us = std::chrono::duration<double, std::micro>(end - start).count();
    frame.v.push_back(us);
    if (frame.v.size() % 1000 == 0) {
      g_memory.push_back(SampleMemory(int(frame.v.size())));
      const MemorySample& m = g_memory.back();  // as it comes, for long runs
      std::fprintf(stderr, "night: memory at %d: %lld bytes in use, %d live objects, %ld KiB resident\n", m.frame,
                   (long long)m.used, m.live, m.residentKiB);
    }
    state.SetIterationTime(us / 1e6);
    FrameStageTimes t;
    if (FrameStages_Last(t)) {
      const double values[] = {t.code, t.collision, t.events, t.drawSubmit, t.gpu, t.other, t.collector, t.frame};
      for (int k = 0; k < kStages; ++k) stages[size_t(k)].v.push_back(values[k]);
      g_collectorFrames.push_back({int(frame.v.size()), t.collector, g_collectCpu, GC_LastStepProfile()});
      drawing.v.push_back(t.drawSubmit + t.gpu);
      if (g_options.alternateCopy) drawingBy[copied ? 1 : 0].v.push_back(t.drawSubmit + t.gpu);
    }
    if (replay) {
      uint64_t calls[kGLEntryCount];
      std::memcpy(calls, g_glCalls, sizeof calls);
      const auto from = std::chrono::steady_clock::now();
      replay->Submit();
      n.device->Finish();
      replayed.v.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - from).count());
      // The frames' GL calls leave the replay's out.
      for (int i = 0; i < kGLEntryCount; ++i) glBefore[i] += g_glCalls[i] - calls[i];
    }
  }
  NoteMemoryBreakdown(n.device);
  auto list = [](std::vector<std::string>& out, const std::vector<FrameStageEntry>& entries) {
    for (const FrameStageEntry& e : entries) {
      char line[256];
      std::snprintf(line, sizeof line, "%-60s %9llu calls %10.1f ms", e.name.c_str(), (unsigned long long)e.calls,
                    e.micros / 1000);
      out.push_back(line);
    }
  };
  if (!frame.v.empty()) GLCallLines("measured frames", glBefore, double(frame.v.size()), 20);
  Game_SetStageRunner(g_outerRunner);
  if (g_deviceProfileFrames > 0) PrintDeviceProfile(n, g_deviceProfileFrames);
  list(g_largest, FrameStages_Largest(15));
  list(g_runnerStages, FrameStages_Largest(10, FrameStageKinds::RunnerStages));
  FrameStages_Stop();
  g_stages.clear();
  g_stages.push_back({"frame", frame});
  for (int k = 0; k < kStages; ++k) g_stages.push_back({names[k], stages[size_t(k)]});
  g_stages.push_back({"drawing", drawing});
  if (g_options.alternateCopy) {
    g_stages.push_back({"drawing, quad", drawingBy[0]});
    g_stages.push_back({"drawing, copy", drawingBy[1]});
  }
  GLDevice_Switches().copyingWholeQuads = true;
  if (replay) g_stages.push_back({"replay beside", replayed});
  for (const auto& [name, s] : g_stages) Counters(state, name.c_str(), s);
  if (replay && replayed.Mean() > 0) state.counters["drawing_to_replay"] = drawing.Mean() / replayed.Mean();
  state.counters["enemies"] = Number(asset::obj_enemy_parent);
  state.counters["spawners"] = Number(asset::obj_spawner_parent);
  state.counters["shots"] = Number(asset::obj_projectile_parent);
  if (Player() >= 0)
    state.counters["player_from_home"] =
        std::hypot(kfl::real(Get(Player(), "x")) - n.homeX, kfl::real(Get(Player(), "y")) - n.homeY);
  state.counters["surface_w"] = n.surfaceW;
  state.counters["surface_h"] = n.surfaceH;
  state.counters["view_w"] = n.viewW;
  state.counters["view_h"] = n.viewH;
}

bool g_replayProfile = false;  // --night_replay_profile

// The enemies' figure surfaces are at most 48 texels on a side; every other target is far larger.
constexpr int kFigureSide = 64;
// Draws this large are probed apart in the replay's profile (the island's mesh is 98,310).
constexpr int kLargeDraw = 20000;

// The replay once with the GPU finished after every call: the time by target drawn into and the
// costliest calls (then the replay again, so that its picture is the whole frame's).
void PrintReplayProfile(FrameReplay& replay, IGraphicsDevice* device) {
  std::vector<FrameReplayOpCost> costs;
  device->Finish();
  replay.SubmitTimingEachCall(costs);
  std::map<int, std::pair<double, FrameReplayOpCost>> byTarget;
  double total = 0;
  for (const FrameReplayOpCost& c : costs) {
    byTarget[c.target].first += c.ms;
    byTarget[c.target].second = c;
    total += c.ms;
  }
  std::printf("\nreplay, each call finished: %.2f ms over %zu calls\n  by target drawn into:\n", total, costs.size());
  for (const auto& [target, t] : byTarget)
    std::printf("    texture %3d  %4d x %-4d %8.2f ms\n", target, t.second.width, t.second.height, t.first);
  struct ByProgram {
    int draws = 0, vertices = 0;
    double ms = 0;
  };
  std::map<int, ByProgram> byProgram;
  for (const FrameReplayOpCost& c : costs)
    if (std::strcmp(c.kind, "draw") == 0) {
      ByProgram& b = byProgram[c.program];
      ++b.draws;
      b.vertices += c.vertices;
      b.ms += c.ms;
    }
  std::printf("  draws by user program (-1: built-in):\n");
  for (const auto& [program, b] : byProgram)
    std::printf("    program %3d %5d draws %8d vertices %8.2f ms\n", program, b.draws, b.vertices, b.ms);
  std::sort(costs.begin(), costs.end(), [](const auto& a, const auto& b) { return a.ms > b.ms; });
  std::printf("  costliest calls:\n");
  for (size_t i = 0; i < costs.size() && i < 12; ++i)
    std::printf("    call %5zu  %-8s into texture %3d (%4d x %-4d) %7d vertices, program %2d %7.2f ms\n", costs[i].op,
                costs[i].kind, costs[i].target, costs[i].width, costs[i].height, costs[i].vertices, costs[i].program,
                costs[i].ms);
  // What the costliest small draws (the full-screen passes) draw with.
  for (size_t i = 0; i < costs.size() && i < 12; ++i)
    if (std::strcmp(costs[i].kind, "draw") == 0 && costs[i].vertices < kLargeDraw)
      std::printf("    call %5zu  %s", costs[i].op, replay.DrawDescription(costs[i].op).c_str());
  // The large draws again, probed each way: what their vertices, their fragments' shading and
  // their sampling cost apart; the picture of each probe against the whole frame's.
  std::vector<uint32_t> whole, probedPicture;
  int w = 0, h = 0;
  device->Finish();
  replay.Submit();
  replay.ReadPixels(whole, w, h);
  const std::pair<FrameReplayProbe, const char*> probes[] = {{FrameReplayProbe::kScissored, "scissored"},
                                                             {FrameReplayProbe::kFlatFragments, "flat"},
                                                             {FrameReplayProbe::kSingleLevelFilters, "1-level"}};
  constexpr size_t kVariants = std::size(probes) + 1;  // the whole draws first
  for (size_t k = 1; k < kVariants; ++k) {
    device->Finish();
    replay.ProbeDrawsFrom(kLargeDraw, probes[k - 1].first);
    replay.Submit();  // the driver's first use of a changed program or sampling compiles it
    replay.ProbeDrawsFrom(0, probes[k - 1].first);
    const int off = replay.ReadPixels(probedPicture, w, h) ? FrameReplay_MaxDifference(whole, probedPicture) : 256;
    std::printf("    %-10s picture off by %d\n", probes[k - 1].second, off);
  }
  // Rounds of every variant in turn, each call's median over them.
  constexpr int kRounds = 7;
  std::map<size_t, std::vector<double>> times[kVariants];
  for (int round = 0; round < kRounds; ++round)
    for (size_t k = 0; k < kVariants; ++k) {
      std::vector<FrameReplayOpCost> each;
      device->Finish();
      replay.ProbeDrawsFrom(k ? kLargeDraw : 0, probes[k ? k - 1 : 0].first);
      replay.SubmitTimingEachCall(each);
      replay.ProbeDrawsFrom(0, probes[0].first);
      for (const FrameReplayOpCost& c : each)
        if (c.vertices >= kLargeDraw) times[k][c.op].push_back(c.ms);
    }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  for (const FrameReplayOpCost& c : costs) {
    if (c.vertices < kLargeDraw) continue;
    std::printf("    call %5zu  program %2d %7d vertices, median of %d: %7.2f ms whole", c.op, c.program, c.vertices,
                kRounds, median(times[0][c.op]));
    for (size_t k = 1; k < kVariants; ++k) std::printf(" %7.2f %s", median(times[k][c.op]), probes[k - 1].second);
    std::printf("\n      %s", replay.DrawDescription(c.op).c_str());
  }
  device->Finish();
  replay.Submit();
  device->Finish();
}

// One frame's device calls, every frozen vertex buffer submitted, replayed with plain GL on the
// same device: its CPU submit and its whole time (GPU finish included), and its picture against
// the game's frame.
std::vector<std::string> g_replay;
void BM_PlainGLReplay(benchmark::State& state) {
  Night& n = Scene();
  if (!n.ok) return state.SkipWithError("no night");
  FrameRecorder& recorder = FrameRecorder::Install();
  if (!RecordUnculled(n, recorder)) return state.SkipWithError("no frame recorded");
  std::vector<uint32_t> game;
  int gw = 0, gh = 0;
  if (!recorder.FramePixels(game, gw, gh)) return state.SkipWithError("no picture of the recorded frame");
  FrameReplay replay(recorder);
  if (!replay.Prepare()) return state.SkipWithError("the replay could not be prepared");
  recorder.DropTexels();
  malloc_trim(0);
  Series submit, whole, figuresLeftOut;
  uint64_t glBefore[kGLEntryCount];
  std::memcpy(glBefore, g_glCalls, sizeof glBefore);
  for (auto _ : state) {
    // The same frame without the calls into the small figure targets first (their textures
    // hold what the last replay drew), timed apart: what the figures' targets cost at most.
    n.device->Finish();
    replay.LeaveOutTargetsUpTo(kFigureSide);
    const auto leftFrom = std::chrono::steady_clock::now();
    replay.Submit();
    n.device->Finish();
    figuresLeftOut.v.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - leftFrom).count());
    replay.LeaveOutTargetsUpTo(0);
    n.device->Finish();
    const auto start = std::chrono::steady_clock::now();
    replay.Submit();
    const auto submitted = std::chrono::steady_clock::now();
    n.device->Finish();
    const auto end = std::chrono::steady_clock::now();
    submit.v.push_back(std::chrono::duration<double, std::micro>(submitted - start).count());
    whole.v.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    state.SetIterationTime(whole.v.back() / 1e6);
  }
  if (!whole.v.empty()) GLCallLines("plain-GL replay", glBefore, double(whole.v.size()), 8);
  if (g_replayProfile) PrintReplayProfile(replay, n.device);
  std::vector<uint32_t> mine;
  int w = 0, h = 0;
  const int worst = replay.ReadPixels(mine, w, h) && w == gw && h == gh ? FrameReplay_MaxDifference(mine, game) : 256;
  size_t off = 0;  // pixels with a channel more than 2 levels away
  for (size_t i = 0; worst != 256 && i < mine.size(); ++i)
    for (int c = 0; c < 32; c += 8)
      if (std::abs(int((mine[i] >> c) & 255) - int((game[i] >> c) & 255)) > 2) {
        ++off;
        break;
      }
  Counters(state, "submit", submit);
  Counters(state, "whole", whole);
  Counters(state, "figures_left_out", figuresLeftOut);
  state.counters["draws"] = double(recorder.DrawCount());
  state.counters["vertices"] = double(recorder.VertexCount());
  state.counters["programs"] = double(recorder.ProgramCount());
  state.counters["textures"] = double(recorder.TextureCount());
  state.counters["unknown"] = double(recorder.UnknownCount());
  state.counters["gl_errors"] = double(replay.ErrorCount());
  state.counters["largest_channel_difference"] = worst;
  if (!g_options.picture.empty() && w == gw && h == gh) {
    WritePicture(g_options.picture + ".game.ppm", reinterpret_cast<const uint8_t*>(game.data()), gw, gh);
    WritePicture(g_options.picture + ".replay.ppm", reinterpret_cast<const uint8_t*>(mine.data()), w, h);
  }
  state.counters["pixels_over_2"] = double(off);
  // A picture further off is reported, not fatal: the frame's own figures stand apart from it.
  std::printf("replay: %zu draws, %zu vertices, %zu programs, %zu textures, %zu unknown, %zu GL errors; largest channel "
              "difference %d, %zu of %zu pixels more than 2 levels off%s\n",
              recorder.DrawCount(), recorder.VertexCount(), recorder.ProgramCount(), recorder.TextureCount(),
              recorder.UnknownCount(), replay.ErrorCount(), worst, off, mine.size(),
              worst > 2 ? ": THE REPLAY'S PICTURE IS NOT THE GAME'S WITHIN 2 LEVELS" : "");
  g_stages.push_back({"replay submit", submit});
  g_stages.push_back({"replay whole", whole});
  g_stages.push_back({"replay no figs", figuresLeftOut});
  // What the game itself hands over: a culled frame (after the measured ones and their
  // checksums) replayed and profiled the same way.
  if (g_replayProfile) {
    recorder.Arm();
    if (n.Step() && recorder.Done()) {
      FrameReplay own(recorder);
      std::printf("\nthe culled frame: %zu draws, %zu vertices\n", recorder.DrawCount(), recorder.VertexCount());
      if (own.Prepare()) PrintReplayProfile(own, n.device);
    }
  }
}


void PrintTable() {
  std::printf("\n%-16s %9s %9s %9s %9s %9s %8s\n", "stage (ms)", "mean", "median", "p95", "p99", "worst", "of 16.7");
  for (const auto& [name, s] : g_stages)
    std::printf("%-16s %9.2f %9.2f %9.2f %9.2f %9.2f %7.0f%%\n", name.c_str(), s.Mean() / 1000, s.Quantile(0.5) / 1000,
                s.Quantile(0.95) / 1000, s.Quantile(0.99) / 1000, s.Worst() / 1000, s.Mean() / 1000 / 16.7 * 100);
  if (!g_largest.empty()) std::printf("\nlargest functions and built-ins (own time, measured frames):\n");
  for (const std::string& l : g_largest) std::printf("  %s\n", l.c_str());
  // The runner's stages hold the "other" part (audio, input, messages, the collector...).
  if (!g_runnerStages.empty()) std::printf("\nlargest runner stages (own time, measured frames):\n");
  for (const std::string& l : g_runnerStages) std::printf("  %s\n", l.c_str());
  if (!g_glCallLines.empty()) std::printf("\n");
  for (const std::string& l : g_glCallLines) std::printf("%s\n", l.c_str());
  if (!g_memory.empty()) std::printf("\nmemory (measured frames: bytes in use, live objects, resident KiB):\n");
  for (const MemorySample& m : g_memory)
    std::printf("  %6d %12lld %9d %9ld\n", m.frame, (long long)m.used, m.live, m.residentKiB);
  if (!g_memoryLines.empty()) std::printf("\nmemory by owner after the measured frames:\n");
  for (const std::string& l : g_memoryLines) std::printf("  %s\n", l.c_str());
  PrintWorstCollectorFrames(12);
}

std::string ChecksumLine(const Night& n) {
  std::string line = "checksums:";
  for (const auto& [s, c] : n.checksums) {
    char part[48];
    std::snprintf(part, sizeof part, " %d=%016llx", s, (unsigned long long)c);
    line += part;
  }
  return line;
}

// The second run: this program again with the checksums only; its line against ours.
bool SameChecksumsTwice(const Night& n) {
  std::string command = g_options.self + " --night_checksums --night_unculled --night_warmup=" +
                        std::to_string(g_options.warmUp) +
                        " --night_frames=" + std::to_string(g_options.frames) +
                        " --night_display=" + std::to_string(g_displayW) + "x" + std::to_string(g_displayH);
  if (!g_options.cache.empty()) command += " --night_cache=" + g_options.cache;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return false;
  std::string other;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, pipe))
    if (std::strncmp(buf, "checksums:", 10) == 0) other = buf;
  ::pclose(pipe);
  while (!other.empty() && (other.back() == '\n' || other.back() == '\r')) other.pop_back();
  const std::string mine = ChecksumLine(n);
  std::printf("first run (culled)    %s\nsecond run (unculled) %s\n%s\n", mine.c_str(), other.c_str(),
              mine == other ? "the two runs' checksums are the same" : "THE TWO RUNS' CHECKSUMS DIFFER");
  return mine == other;
}

// --night_kept: the checksums taken against the kept ones, each step reached; false on a
// difference, or when no kept step was reached.
bool SameAsKept(const Night& n) {
  int compared = 0;
  bool same = true;
  for (const KeptChecksum& k : kKeptChecksums) {
    const auto it = n.checksums.find(k.step);
    if (it == n.checksums.end()) continue;
    ++compared;
    if (it->second == k.checksum) continue;
    same = false;
    std::printf("step %d: checksum %016llx, kept %016llx (bench/game/night_bench.cpp, bench/README.md)\n", k.step,
                (unsigned long long)it->second, (unsigned long long)k.checksum);
  }
  if (compared == 0) {
    std::printf("no step with a kept checksum was reached (%d steps run)\n", n.step);
    return false;
  }
  if (same) std::printf("the checksums of the %d kept step(s) reached are the kept ones\n", compared);
  return same;
}

void Shutdown() {
  Night& n = Scene();
  if (!g_options.checksumsOnly) {
    PrintTable();
    if (n.ok && !g_failed && !g_options.once && !SameChecksumsTwice(n)) g_failed = true;
    if (n.ok && !g_failed && g_options.kept && !SameAsKept(n)) g_failed = true;
  }
  n.game.reset();
  std::error_code ignored;
  fs::remove_all(n.save, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  g_options.self = fs::read_symlink("/proc/self/exe").string();
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--night_replay_profile") {
      g_replayProfile = true;
      continue;
    }
    auto value = [&](const char* flag) { return a.rfind(flag, 0) == 0 ? a.substr(std::strlen(flag)) : std::string(); };
    if (!value("--night_warmup=").empty()) g_options.warmUp = std::atoi(value("--night_warmup=").c_str());
    else if (!value("--night_frames=").empty()) g_options.frames = std::atoi(value("--night_frames=").c_str());
    else if (!value("--night_cache=").empty()) g_options.cache = value("--night_cache=");
    else if (!value("--night_picture=").empty()) g_options.picture = value("--night_picture=");
    else if (a == "--night_once") g_options.once = true;
    else if (a == "--night_kept") g_options.kept = true;
    else if (a == "--night_checksums") g_options.checksumsOnly = true;
    else if (a == "--night_unculled") g_options.unculled = true;
    else if (a == "--night_alternate_copy") g_options.alternateCopy = true;
    else if (a == "--night_no_replay") g_options.noReplay = true;
    else if (a == "--night_debug") g_options.debug = true;
    else if (!value("--night_device_profile=").empty())
      g_deviceProfileFrames = std::atoi(value("--night_device_profile=").c_str());
    else if (!value("--night_display=").empty()) {
      if (std::sscanf(value("--night_display=").c_str(), "%dx%d", &g_displayW, &g_displayH) != 2 || g_displayW < 1 || g_displayH < 1) {
        std::fprintf(stderr, "--night_display=%s: give it as <W>x<H>\n", value("--night_display=").c_str());
        return 2;
      }
    }
    else rest.push_back(argv[i]);
  }
  if (g_options.kept && (g_options.debug || g_displayW != kDisplayW || g_displayH != kDisplayH)) {
    std::fprintf(stderr, "--night_kept: the kept checksums are at 1280x720 with debug mode off\n");
    return 2;
  }
  VertexBuffer_SetViewCulling(!g_options.unculled);
  GLDevice_Switches().scissoringToContent = !g_options.unculled;
  if (g_options.checksumsOnly) {
    Night& n = Scene();
    for (int i = 0; i < g_options.frames && n.ok; ++i) n.ok = n.Step();
    std::printf("%s\n", ChecksumLine(n).c_str());
    std::fflush(stdout);
    const int code = n.ok && (!g_options.kept || SameAsKept(n)) ? 0 : 1;
    n.game.reset();
    std::error_code ignored;
    fs::remove_all(n.save, ignored);
    Graphics_Shutdown();
    return code;
  }
  benchmark::RegisterBenchmark("BM_NightFrame", BM_NightFrame)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(g_options.frames);
  if (!g_options.noReplay)
    benchmark::RegisterBenchmark("BM_PlainGLReplay", BM_PlainGLReplay)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(60);
  int n = int(rest.size());
  const int code = Bench_GraphicsMain(n, rest.data(), Shutdown);
  return code != 0 ? code : g_failed ? 1 : 0;
}
