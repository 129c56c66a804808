// The whole game played from its recorded input (game/assets/e2e/run.txt, built into run.rec),
// in this process as the executable runs it: the fixed clock and seed of the recording, the
// OpenGL device over EGL with no display, the WAV audio device, a fresh save area. What a player
// would see, hear and keep is checked: captured frames by probes and against quarter-size
// references (game/assets/e2e/expected/), the log in order, the files of the save area, the
// sound, the exit code; the first 400 frames played again give the same log and pictures, and a
// frame that never ends is cut off by the watchdog.
//
// The suite EndToEnd plays the whole recording, into the night, the pause, the drowning, the game
// over and EXIT GAME; EndToEndOpening, run by hand, plays only the opening, boot to the intro.
#include <gtest/gtest.h>
#include <json-c/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gameassets/Raster.h"
#include "library/file/LoadSave.h"
#include "os/Mutex.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/loop/MainLoop.h"
#include "script/Console.h"
#include "testing/MesaDrivers.h"

namespace e2e_test {

namespace fs = std::filesystem;
using Art::CImage;
using Art::Colour;

// The opening: boot, title, START, the level's start and the intro, before the intro's
// skeleton rises. The same recording, cut there.
constexpr int kOpeningFrames = 520;
constexpr int kSameTwiceFrames = 400;
// A frame may take this long in the played runs: the level's first frame loads the island and
// bakes the scenery, which under the sanitizers takes a minute or more on two free cores and
// over four minutes when every core runs another test.
constexpr const char* kPlayWatchdog = "600";
// A frame that waits for ever is cut off at any limit, and the log names the frame that was:
// a short limit spares the test's core the wait.
constexpr const char* kHangWatchdog = "5";
// The window's size as the game sets it from the data's 1280 x 720 on the headless display.
constexpr int kWidth = 960, kHeight = 540;

// In one read: a character at a time took seconds for a play's WAV under the sanitizers.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::string bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The frames the recording holds ("frames <n>" of its text).
int ScriptFrames() {
  for (const std::string& line : Lines(ReadFile(KF_E2E_SCRIPT))) {
    int n = 0;
    if (std::sscanf(line.c_str(), "frames %d", &n) == 1) return n;
  }
  return 0;
}

// Where every run of this process keeps its folder; kept when a test failed, for its pictures.
// A death test's process finds it in the environment it inherits.
fs::path Root() {
  if (const char* root = std::getenv("KF_E2E_ROOT")) return root;
  const fs::path root = fs::temp_directory_path() / ("kf_e2e_" + std::to_string(::getpid()));
  ::setenv("KF_E2E_ROOT", root.c_str(), 1);
  return root;
}

class KeepFailedRuns : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!::testing::UnitTest::GetInstance()->Failed()) fs::remove_all(Root());
    else std::printf("The runs' folders are kept in %s\n", Root().c_str());
  }
};
const ::testing::Environment* const g_keep = ::testing::AddGlobalTestEnvironment(new KeepFailedRuns);

// One play of the recording, as a player's machine would run it with its options.
struct Play {
  int code = -1;
  fs::path dir;  // log.txt, run.wav, frame-NNNNNN.png, save/
  std::vector<std::string> log;
  int frames = 0;
  double seconds = 0;
  fs::path Frame(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", n);
    return dir / name;
  }
  std::string Saved(const char* name) const { return ReadFile(dir / "save" / name); }
};

void ClearDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) ::unsetenv(name);
}

// Without captures the run draws on the null graphics device.
std::vector<std::string> Options(const fs::path& dir, const std::string& game, int frames,
                                 const std::string& capture, const char* watchdog,
                                 const std::string& recording = KF_E2E_RECORDING) {
  std::vector<std::string> o = {"-game", game, "-playback", recording, "-frames", std::to_string(frames)};
  if (!capture.empty()) o.insert(o.end(), {"-capture", dir.string(), capture});
  o.insert(o.end(), {"-wavaudio", (dir / "run.wav").string(), "-output", (dir / "log.txt").string(), "-watchdog",
                     watchdog});
  return o;
}

// The level's collision cache the game's tests share, made by their ctest setup entry
// (game/level_cache.cm, with the digest that ties it to the island beside it): a new save area
// that holds it starts the level without building the
// island's world. It is made in a level room that holds the level controller alone, so the
// world it gives lacks the scenery's shapes, which only the tests that look for them miss.
void AddLevelCache(const fs::path& save) {
  fs::create_directories(save / "islands");
  for (const char* suffix : {"", ".digest"})
    ASSERT_TRUE(fs::copy_file(std::string(KF_LEVEL_CACHE) + suffix, save / "islands" / ("island2-0910.cm" + std::string(suffix)),
                              fs::copy_options::overwrite_existing))
        << "the shared level cache " << KF_LEVEL_CACHE << suffix << " (ctest's game_level_cache entry makes it)";
}

// A play in its own folder; its save area is the folder's (holding the shared level cache when
// asked), or that of an earlier play.
Play PlayRecording(const std::string& name, int frames, const std::string& capture,
                   const std::string& recording = KF_E2E_RECORDING, const fs::path& save = {},
                   bool levelCache = false) {
  Play p;
  p.dir = Root() / name;
  p.frames = frames;
  fs::remove_all(p.dir);
  fs::create_directories(p.dir);
  if (save.empty()) fs::create_directories(p.dir / "save");
  else fs::create_directory_symlink(save, p.dir / "save");
  if (levelCache) AddLevelCache(p.dir / "save");
  ClearDisplay();
  ::setenv("KILNFORGE_SAVE_DIR", (p.dir / "save").c_str(), 1);
  SavePrePend_Reset();
  const auto start = std::chrono::steady_clock::now();
  p.code = gametest::RunRunner(Options(p.dir, KF_GAME_BOOT_DATA, frames, capture, kPlayWatchdog, recording));
  p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Console_SetOutputLog(nullptr);
  ::unsetenv("KILNFORGE_SAVE_DIR");
  SavePrePend_Reset();
  p.log = Lines(ReadFile(p.dir / "log.txt"));
  const double ran = double(std::filesystem::file_size(p.dir / "run.wav") / 4) / 800.0;  // 16-bit stereo
  std::printf("%s: %.0f frames in %.1f s, %.1f frames per second\n", name.c_str(), ran, p.seconds, ran / p.seconds);
  return p;
}

// ---------------------------------------------------------------- frames

// Captures are numbered by the run's frames: a frame that changes room draws nothing (the run's
// frame 211, after the title's start, and 362, after the level's), so no capture has its number.
struct Probe {
  int x, y;
  Colour colour;
  const char* what;
};
struct Shot {
  const char* name;
  int frame;  // the capture's number
  std::vector<Probe> probes;
  std::function<void(const CImage&, std::string*)> more;  // further checks; a failure's text
};

Colour Rgb(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }
constexpr int kProbeTolerance = 12;
constexpr int kReferenceScale = 4;
constexpr double kReferenceOff = 0.01;
// The level room's debug object draws its frame-rate readout at the top right in every frame;
// it follows the wall clock, so the comparison leaves that box out (quarter-size pixels) from
// the level's first drawn frame on.
constexpr int kLevelFirstCapture = 360;
constexpr int kReadoutLeft = 200, kReadoutTop = 15, kReadoutBottom = 50;
bool InReadout(const Shot& shot, int x, int y) {
  return shot.frame >= kLevelFirstCapture && x >= kReadoutLeft && y >= kReadoutTop && y < kReadoutBottom;
}

bool Near(Colour a, Colour b) {
  return std::abs(a.r - b.r) <= kProbeTolerance && std::abs(a.g - b.g) <= kProbeTolerance &&
         std::abs(a.b - b.b) <= kProbeTolerance;
}
std::string Show(Colour c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

CImage Quarter(const CImage& full) {
  const int w = full.Width() / kReferenceScale, h = full.Height() / kReferenceScale;
  CImage out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sum[3] = {0, 0, 0};
      for (int dy = 0; dy < kReferenceScale; ++dy)
        for (int dx = 0; dx < kReferenceScale; ++dx) {
          const Colour c = full.Get(x * kReferenceScale + dx, y * kReferenceScale + dy);
          sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
        }
      const int n = kReferenceScale * kReferenceScale;
      out.Set(x, y, Rgb(uint8_t(sum[0] / n), uint8_t(sum[1] / n), uint8_t(sum[2] / n)));
    }
  return out;
}

void WritePng(const CImage& image, const fs::path& path) {
  const std::vector<uint8_t> bytes = Art::Png_Encode(image);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The frame at a quarter of its size against its reference: at most 1 % of the pixels further
// than the probes' tolerance. On failure the quarter-size frame and a diff (the pixels off in
// magenta over the frame, darkened) are written beside the run's frames.
void CompareWithReference(const Play& play, const Shot& shot, const CImage& full) {
  const CImage actual = Quarter(full);
  const fs::path reference = fs::path(KF_E2E_EXPECTED) / (std::string(shot.name) + ".png");
  const fs::path actualPath = play.dir / (std::string(shot.name) + "-actual.png");
  CImage expected;
  std::string why;
  if (!Art::Png_Decode(reference.string(), expected, why)) {
    WritePng(actual, actualPath);
    ADD_FAILURE() << shot.name << ": no reference " << reference << " (" << why << "); this run's is " << actualPath;
    return;
  }
  ASSERT_EQ(expected.Width(), actual.Width()) << shot.name;
  ASSERT_EQ(expected.Height(), actual.Height()) << shot.name;
  CImage diff(actual.Width(), actual.Height());
  int off = 0;
  for (int y = 0; y < actual.Height(); ++y)
    for (int x = 0; x < actual.Width(); ++x) {
      const Colour a = actual.Get(x, y);
      const bool bad = !InReadout(shot, x, y) && !Near(a, expected.Get(x, y));
      off += bad;
      diff.Set(x, y, bad ? Rgb(255, 0, 255) : Rgb(uint8_t(a.r / 3), uint8_t(a.g / 3), uint8_t(a.b / 3)));
    }
  const int allowed = int(kReferenceOff * actual.Width() * actual.Height());
  if (off > allowed) {
    const fs::path diffPath = play.dir / (std::string(shot.name) + "-diff.png");
    WritePng(actual, actualPath);
    WritePng(diff, diffPath);
    ADD_FAILURE() << shot.name << " (frame " << shot.frame << "): " << off << " pixels of " << actual.Width() * actual.Height()
                  << " differ from " << reference << " (at most " << allowed << "); see " << diffPath << " and "
                  << actualPath;
  }
}

void CheckShots(const Play& play, const std::vector<Shot>& shots) {
  for (const Shot& shot : shots) {
    SCOPED_TRACE(std::string(shot.name) + " at frame " + std::to_string(shot.frame));
    CImage image;
    std::string why;
    if (!Art::Png_Decode(play.Frame(shot.frame).string(), image, why)) {
      ADD_FAILURE() << "no capture " << play.Frame(shot.frame) << ": " << why;
      continue;
    }
    ASSERT_EQ(image.Width(), kWidth);
    ASSERT_EQ(image.Height(), kHeight);
    for (const Probe& p : shot.probes)
      EXPECT_TRUE(Near(image.Get(p.x, p.y), p.colour))
          << p.what << " at (" << p.x << ", " << p.y << "): " << Show(image.Get(p.x, p.y)) << ", not " << Show(p.colour);
    if (shot.more) {
      std::string failure;
      shot.more(image, &failure);
      EXPECT_EQ(failure, "");
    }
    CompareWithReference(play, shot, image);
  }
}

const Colour kBackdrop = Rgb(21, 21, 21);  // 0x151515: the boot room, the scenes' backdrop, the bars

std::vector<Shot> OpeningShots() {
  return {
      {"p1_splash", 60,
       {{5, 5, kBackdrop, "the boot room's colour, top left"},
        {954, 534, kBackdrop, "the boot room's colour, bottom right"},
        {480, 230, Rgb(188, 181, 166), "the splash's skull, centred"},
        {400, 300, Rgb(153, 122, 42), "the splash's gold letters"}},
       {}},
      {"p2_boot_closing", 175,
       {{5, 5, kBackdrop, "the closing transition, top left"},
        {300, 270, kBackdrop, "the closing transition over the splash"},
        {954, 534, kBackdrop, "the closing transition, bottom right"}},
       {}},
      {"p3_title", 271,
       {{680, 255, Rgb(61, 119, 141), "the sky just above half height"},
        {680, 275, Rgb(81, 93, 99), "the sea just below half height"},
        {17, 511, Rgb(112, 112, 112), "the version text bottom left"},
        {917, 449, Rgb(255, 255, 255), "START, selected, in the menu on the right"},
        {892, 502, Rgb(140, 140, 140), "EXIT GAME's E, at the menu's bottom right"}},
       [](const CImage& image, std::string* failure) {
         int grey = 0;
         for (int y = 490; y < kHeight; ++y)
           for (int x = 10; x < 250; ++x) grey += image.Get(x, y) == Rgb(112, 112, 112);
         if (grey < 60) *failure = "the version text \"0.9.1.0\" has " + std::to_string(grey) + " pixels bottom left";
       }},
      {"p4_opening_circle", 382,
       {{5, 5, kBackdrop, "outside the opening circle, top left"},
        {954, 534, kBackdrop, "outside the opening circle, bottom right"},
        {480, 270, Rgb(51, 60, 50), "the shadow of the pirate lying at the circle's centre, two thirds of the sand"},
        {480, 274, Rgb(76, 89, 74), "the island's sand just south of the pirate, by night"},
        {480, 480, Rgb(17, 70, 129), "the sea south of the camp"}},
       {}},
      {"p5_intro_bars", 502,
       {{480, 20, kBackdrop, "the upper cinematic bar"},
        {480, 520, kBackdrop, "the lower cinematic bar"},
        {480, 90, Rgb(58, 74, 67), "the island between the bars"},
        {700, 450, Rgb(19, 73, 130), "the sea between the bars"}},
       {}},
  };
}

std::string CaptureList(const std::vector<Shot>& shots) {
  std::string list;
  for (const Shot& s : shots) list += (list.empty() ? "" : ",") + std::to_string(s.frame);
  return list;
}

// ---------------------------------------------------------------- log

// The log as messages: a WARN that quotes a caught error value carries that value's lines.
std::vector<std::string> Messages(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (size_t i = 0; i < log.size(); ++i) {
    std::string m = log[i];
    if (m.find("{ message : ") != std::string::npos)
      while (m.back() != '}' && i + 1 < log.size()) m += "\n" + log[++i];
    out.push_back(m);
  }
  return out;
}

// WARN lines the game writes in a sound run besides those the checks name, by their start.
struct AllowedWarning {
  const char* start;
  const char* why;
};
const AllowedWarning kAllowedWarnings[] = {
    {"WARN scr_ini_read_real: Section '", "an empty save area: each setting and statistic takes its default"},
    {"WARN InputManager.load_bindings_from_file: File with name does not exist: ",
     "an empty save area: no bindings were kept before, the defaults stand"},
    {"WARN scr_texture_prefetch: Texture was not ready and could not be pre-fetched",
     "a texture page is made on the device when it is first drawn, so a prefetch before that finds it not ready"},
    {"WARN Renderer.model_add: Method 'create_vertex_buffer' does not exist for given ZModel { message : \"argument is "
     "not a method, unable to call\"",
     "a ZModelSprite (the pot, the shopkeeper, coins, chests) has no buffer of its own: the render queue logs the "
     "error it caught and queues the model"},
    {"WARN Renderer.model_add: Method 'create_vertex_buffer' does not exist for given ZModel ERROR "
     "ZModelBufferReusable.create_vertex_buffer: Resusable zmodel cannot create a vertex buffer, must be set",
     "a model sharing its sprite frame's quad (a dropped weapon, a severed head) refuses to build a buffer of its own: "
     "the render queue logs the refusal it caught and queues the model with the shared quad"},
    {"WARN obj_prop_parent.cleanup: Trying to clean up zmodel still in the render queue!",
     "when the level room ends, a prop whose model is queued (the pot, the shopkeeper) leaves it to the renderer, "
     "which has cleared its queue, and says so"},
    {"WARN ParticleSystem.cleanup: Particle system index not found: ",
     "when the level room ends, the particle controller cleans its one system once for each of the three names it "
     "is the default of: the first destroys it, the two others find it gone"},
};

size_t Find(const std::vector<std::string>& m, size_t from, const std::function<bool(const std::string&)>& match) {
  for (size_t i = from; i < m.size(); ++i)
    if (match(m[i])) return i;
  return m.size();
}
size_t FindLine(const std::vector<std::string>& m, size_t from, const std::string& line) {
  return Find(m, from, [&](const std::string& s) { return s == line; });
}
int CountStarting(const std::vector<std::string>& m, const std::string& start) {
  return int(std::count_if(m.begin(), m.end(), [&](const std::string& s) { return StartsWith(s, start); }));
}

const char* const kGroupLoaded = "INFO obj_sound_controller: An audio group was loaded in async, current aggregate loaded value: ";
const char* const kBindingsSaved = "INFO InputManager.save_bindings_to_file: Saved input bindings to file: ";
const char* const kZModelAdded = "Adding zmodel to render queue for ";

// What every play writes up to the level's start, in this order: the settings read with their
// defaults, the music group loaded before the effects, the cache's name, one line per baked
// prop; and nothing that says something went wrong.
void CheckOpeningLog(const std::vector<std::string>& m) {
  EXPECT_EQ(CountStarting(m, "WARN scr_ini_read_real: "), 12);
  const size_t loop = FindLine(m, 0, "Entering main loop.");
  ASSERT_LT(loop, m.size());
  EXPECT_EQ(CountStarting(std::vector<std::string>(m.begin() + long(loop), m.end()), "WARN scr_ini_read_real: "), 0)
      << "the settings are read before the first frame";
  const size_t music = FindLine(m, 0, "INFO scr_load_audio_groups: Audio group loading was initialized for audiogroup_music");
  const size_t sfx = FindLine(m, music, "INFO scr_load_audio_groups: Audio group loading was initialized for audiogroup_sfx");
  const size_t first = FindLine(m, music, std::string(kGroupLoaded) + "FALSE");
  const size_t second = FindLine(m, first, std::string(kGroupLoaded) + "TRUE");
  EXPECT_LT(music, loop) << "group 2 loads from the boot's Create";
  EXPECT_LT(sfx, m.size()) << "then group 1";
  EXPECT_LT(second, m.size()) << "the second group loaded makes the aggregate TRUE";
  EXPECT_EQ(CountStarting(m, kGroupLoaded), 2);
  const size_t title = FindLine(m, second, "Room switch from rm_boot to rm_title");
  const size_t level = FindLine(m, title, "Room switch from rm_title to rm_island");
  ASSERT_LT(level, m.size());
  const size_t cache = FindLine(m, level, "INFO scr_construct_filename: Constructed file name: islands/island2-0910.cm");
  ASSERT_LT(cache, m.size());
  // The props baked at the level's start: one line each, together, naming its object and sprite.
  const size_t props = Find(m, cache, [](const std::string& s) { return StartsWith(s, kZModelAdded); });
  size_t end = props;
  while (end < m.size() && StartsWith(m[end], kZModelAdded)) ++end;
  EXPECT_GT(end - props, 100u) << "the island's scenery";
  EXPECT_EQ(CountStarting(m, kZModelAdded), int(end - props)) << "one block of lines";
  for (size_t i = props; i < end; ++i) {
    const std::string what = m[i].substr(std::strlen(kZModelAdded));
    EXPECT_TRUE(StartsWith(what, "obj_") && what.find(", spr_") != std::string::npos) << m[i];
  }
  EXPECT_LT(FindLine(m, 0, std::string(kZModelAdded) + "obj_bedroll, spr_bedroll"), m.size());
  EXPECT_LT(FindLine(m, 0, std::string(kZModelAdded) + "obj_shack, spr_shack"), m.size());
}

// Nothing that says something went wrong, and no WARN but the allowed ones and those named.
void CheckQuietLog(const std::vector<std::string>& m, const std::vector<std::string>& namedWarnings) {
  for (const std::string& s : m) {
    const bool allowed = std::any_of(std::begin(kAllowedWarnings), std::end(kAllowedWarnings),
                                     [&](const AllowedWarning& w) { return StartsWith(s, w.start); });
    const bool named = std::find(namedWarnings.begin(), namedWarnings.end(), s) != namedWarnings.end();
    if (allowed) continue;
    EXPECT_EQ(s.find("ERROR"), std::string::npos) << s;
    EXPECT_FALSE(StartsWith(s, "WARN") && !named) << s;
    for (const char* absent : {"is not available", "Not everything loaded yet...", "WARN TransitionController.play_transition",
                               "Colmesh."})
      EXPECT_EQ(s.find(absent), std::string::npos) << s;
  }
}

// ---------------------------------------------------------------- files

// "key="value"" of a section of save.ini, as the runner's INI writer keeps it.
std::map<std::string, std::string> IniSection(const std::string& text, const std::string& section) {
  std::map<std::string, std::string> out;
  bool in = false;
  for (std::string line : Lines(text)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      in = line == "[" + section + "]";
      continue;
    }
    const size_t eq = line.find('=');
    if (in && eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

// The settings as a first run leaves them, where a road does not change them.
const std::map<std::string, std::string> kFirstRunSettings = {{"master_volume", "0.500000"}};

void CheckSaveIni(const Play& play, const char* games, const std::map<std::string, std::string>& expected = kFirstRunSettings) {
  const std::string text = play.Saved("save.ini");
  ASSERT_FALSE(text.empty());
  for (const std::string& line : Lines(text)) EXPECT_TRUE(!line.empty() && line.back() == '\r') << "CRLF: " << line;
  std::map<std::string, std::string> settings = IniSection(text, "settings"), stats = IniSection(text, "stats");
  EXPECT_EQ(settings.size(), 9u) << "every setting read but nice_graphics, which is never written";
  EXPECT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats["games"], std::string("\"") + games + "\"");
  EXPECT_EQ(settings["zoom"], "\"1.000000\"");
  for (const auto& [key, value] : expected) EXPECT_EQ(settings[key], "\"" + value + "\"") << key;
  for (auto* section : {&settings, &stats})
    for (const auto& [key, value] : *section) {
      double v = 0;
      char tail = 0;
      EXPECT_EQ(std::sscanf(value.c_str(), "\"%lf\"%c", &v, &tail), 1) << key << "=" << value;
      char formatted[64];
      std::snprintf(formatted, sizeof formatted, "\"%f\"", v);
      EXPECT_EQ(value, formatted) << key << ": written with %f";
    }
}

// bindings.json: one line, seven keyboard and seven pad entries, each either null (an action
// the device cannot rebind) or a binding with its type, name and button; the same text the
// log says was saved.
void CheckBindings(const Play& play, const std::vector<std::string>& m) {
  const std::string text = play.Saved("bindings.json");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const size_t saved = Find(m, 0, [](const std::string& s) { return StartsWith(s, kBindingsSaved); });
  ASSERT_LT(saved, m.size());
  EXPECT_EQ(m[saved].substr(std::strlen(kBindingsSaved)), text);
  json_object* root = json_tokener_parse(text.c_str());
  ASSERT_NE(root, nullptr) << text;
  for (const char* device : {"kb", "gp"}) {
    json_object* list = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(root, device, &list)) << device;
    ASSERT_TRUE(json_object_is_type(list, json_type_array)) << device;
    ASSERT_EQ(json_object_array_length(list), 7u) << device;
    int bound = 0;
    for (size_t i = 0; i < 7; ++i) {
      json_object* entry = json_object_array_get_idx(list, i);
      if (!entry) continue;
      ++bound;
      json_object *type = nullptr, *name = nullptr, *button = nullptr;
      EXPECT_TRUE(json_object_object_get_ex(entry, "type", &type) && json_object_is_type(type, json_type_int)) << device << i;
      EXPECT_TRUE(json_object_object_get_ex(entry, "input_name", &name) && json_object_get_string_len(name) > 0)
          << device << i;
      EXPECT_TRUE(json_object_object_get_ex(entry, "button", &button) && json_object_get_double(button) > 0) << device << i;
    }
    EXPECT_GE(bound, 3) << device << ": jump, interact and attack are bound on both devices";
  }
  json_object_put(root);
}

void CheckCollisionCache(const Play& play) {
  const std::string cache = play.Saved("islands/island2-0910.cm");
  ASSERT_GT(cache.size(), 11u);
  EXPECT_EQ(cache.substr(0, 11), std::string("ColMesh v4") + '\0');
}

// ---------------------------------------------------------------- sound

struct Wav {
  int rate = 0, channels = 0, bits = 0;
  std::vector<int16_t> samples;  // interleaved
  size_t Frames() const { return channels ? samples.size() / size_t(channels) : 0; }
};

Wav ReadWav(const fs::path& path) {
  Wav w;
  const std::string d = ReadFile(path);
  auto u32 = [&](size_t at) { uint32_t v = 0; std::memcpy(&v, d.data() + at, 4); return v; };
  auto u16 = [&](size_t at) { uint16_t v = 0; std::memcpy(&v, d.data() + at, 2); return v; };
  if (d.size() < 12 || d.compare(0, 4, "RIFF") != 0 || d.compare(8, 4, "WAVE") != 0) return w;
  for (size_t at = 12; at + 8 <= d.size();) {
    const std::string id = d.substr(at, 4);
    const size_t n = u32(at + 4);
    if (id == "fmt ") {
      w.channels = u16(at + 10);
      w.rate = int(u32(at + 12));
      w.bits = u16(at + 22);
    } else if (id == "data") {
      const size_t bytes = std::min(n, d.size() - at - 8);
      w.samples.resize(bytes / 2);
      std::memcpy(w.samples.data(), d.data() + at + 8, w.samples.size() * 2);
    }
    at += 8 + n + (n & 1);
  }
  return w;
}

constexpr int kSamplesPerFrame = 800;  // 48000 Hz at 60 frames per second

// The loudest sample of the run's frames [from, to) (run frames, counted from 1).
int Loudest(const Wav& w, int from, int to) {
  int most = 0;
  for (size_t i = size_t(from - 1) * kSamplesPerFrame * size_t(w.channels);
       i < size_t(to - 1) * kSamplesPerFrame * size_t(w.channels) && i < w.samples.size(); ++i)
    most = std::max(most, std::abs(int(w.samples[i])));
  return most;
}

struct Stretch {
  int from, to;  // run frames
  bool silent;
  const char* what;
};

void CheckSound(const Play& play, const std::vector<Stretch>& stretches) {
  const Wav w = ReadWav(play.dir / "run.wav");
  ASSERT_EQ(w.rate, 48000);
  ASSERT_EQ(w.bits, 16);
  ASSERT_EQ(w.channels, 2);
  EXPECT_EQ(w.Frames() % kSamplesPerFrame, 0u);
  for (const Stretch& s : stretches) {
    const int loudest = Loudest(w, s.from, s.to);
    if (s.silent) {
      EXPECT_EQ(loudest, 0) << s.what << ", frames " << s.from << " to " << s.to;
    } else {
      EXPECT_GT(loudest, 300) << s.what << ", frames " << s.from << " to " << s.to;
    }
  }
}

// ---------------------------------------------------------------- the plays

const Play& Opening() {
  static const Play play = PlayRecording("opening", kOpeningFrames, CaptureList(OpeningShots()));
  return play;
}
const Play& WholeGame();

// The log before the run's own end (a counted run ends as game_end does, from its last frame),
// without what belongs to the process rather than the game: the addresses of the textures that
// models print, the memory counters, which count what the process has used so far, and the
// run's own save folder, which the missing bindings file's warning names.
std::vector<std::string> GameLines(const std::vector<std::string>& log, size_t count) {
  std::vector<std::string> out;
  for (size_t i = 0; i < count && i < log.size(); ++i) {
    const std::string& s = log[i];
    const char* masked = nullptr;
    for (const char* start : {"ZModelBuffer texture: ", "Total memory used = ", "Free memory = ", "Peak memory used = ",
                              "WARN InputManager.load_bindings_from_file: File with name does not exist: "})
      if (StartsWith(s, start)) masked = start;
    out.push_back(masked ? std::string(masked) + "<masked>" : s);
  }
  return out;
}
size_t BindingsSaved(const std::vector<std::string>& m) {
  return Find(m, 0, [](const std::string& s) { return StartsWith(s, kBindingsSaved); });
}

TEST(EndToEndOpening, TheOpeningEndsWithExitCode0) {
  EXPECT_EQ(Opening().code, 0);
  EXPECT_EQ(ReadWav(Opening().dir / "run.wav").Frames(), size_t(kOpeningFrames) * kSamplesPerFrame)
      << "the WAV device writes one frame of sound per frame";
}

TEST(EndToEndOpening, TheOpeningShowsTheSplashTheTitleAndTheIntro) { CheckShots(Opening(), OpeningShots()); }

TEST(EndToEndOpening, TheOpeningLogsTheBootTheTitleAndTheLevelStartInOrder) {
  const std::vector<std::string> m = Messages(Opening().log);
  CheckOpeningLog(m);
  CheckQuietLog(m, {});
}

TEST(EndToEndOpening, TheOpeningKeepsTheSettingsTheBindingsAndTheCollisionCache) {
  CheckSaveIni(Opening(), "0.000000");
  CheckBindings(Opening(), Messages(Opening().log));
  CheckCollisionCache(Opening());
}

TEST(EndToEndOpening, TheOpeningIsSilentUntilTheTitleAndHeardOnTheTitleAndTheIsland) {
  CheckSound(Opening(), {{1, 205, true, "the boot room"},
                         {220, 290, false, "the title's music"},
                         {400, kOpeningFrames, false, "the island"}});
}

// The first 400 frames again: the same log as far as the shorter run went, and the same
// pictures of the splash, the boot's closing and the title, byte for byte.
TEST(EndToEnd, TheFirst400FramesPlayTheSameTwice) {
  const Play& whole = WholeGame();
  const std::vector<Shot> shots = OpeningShots();
  const std::vector<Shot> first3(shots.begin(), shots.begin() + 3);
  const Play again = PlayRecording("first400", kSameTwiceFrames, CaptureList(first3));
  EXPECT_EQ(again.code, 0);
  // Both runs end in the level room, whose Room End logs the same lines before the Game End
  // saves the bindings: the whole run's, between game_end's marker and that save.
  const size_t marker = FindLine(whole.log, 0, "###game_end###0");
  const size_t wholeSaved = BindingsSaved(whole.log);
  ASSERT_LT(marker, wholeSaved);
  const std::vector<std::string> roomEnd(whole.log.begin() + long(marker) + 1, whole.log.begin() + long(wholeSaved));
  const size_t saved = BindingsSaved(again.log);
  ASSERT_LT(saved, again.log.size());
  ASSERT_GE(saved, roomEnd.size());
  const size_t count = saved - roomEnd.size();
  EXPECT_EQ(std::vector<std::string>(again.log.begin() + long(count), again.log.begin() + long(saved)), roomEnd);
  ASSERT_LE(count, whole.log.size());
  const std::vector<std::string> before = GameLines(again.log, count);
  EXPECT_EQ(before, GameLines(whole.log, count));
  EXPECT_LT(FindLine(before, 0, "INFO scr_construct_filename: Constructed file name: islands/island2-0910.cm"),
            before.size())
      << "the level has started within the first 400 frames";
  for (const Shot& s : first3) {
    const std::string bytes = ReadFile(again.Frame(s.frame));
    EXPECT_GT(bytes.size(), 1000u) << s.name;
    EXPECT_EQ(bytes, ReadFile(whole.Frame(s.frame))) << s.name;
  }
}

// A frame that never ends: a thread takes the frame's buffer lock, as a native extension does
// around its buffer access, and never gives it back, so frame 1 waits on it for ever. The
// game's start does not take that lock, so it is the frame the watchdog ends with code 3,
// naming it.
TEST(EndToEnd, AHungFrameEndsTheRunWithCode3NamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path dir = Root() / "hung";
  fs::remove_all(dir);
  fs::create_directories(dir / "save");
  const fs::path data = fs::path(KF_GAME_BOOT_DATA);
  fs::create_symlink(data, dir / "data.win");
  for (const char* group : {"audiogroup1.dat", "audiogroup2.dat"})
    fs::create_symlink(data.parent_path() / group, dir / group);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EXIT(
      {
        ClearDisplay();
        ::setenv("KILNFORGE_SAVE_DIR", (dir / "save").c_str(), 1);
        SavePrePend_Reset();
        BufferMutex_Create();
        std::promise<void> taken;
        std::thread([&taken] {
          Mutex_Lock(g_pBufferMutex);
          taken.set_value();
          for (;;) ::pause();
        }).detach();
        taken.get_future().wait();
        std::vector<std::string> options = Options(dir, (dir / "data.win").string(), kSameTwiceFrames, "60", kHangWatchdog);
        std::exit(gametest::RunRunner(options));
      },
      ::testing::ExitedWithCode(3), "");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("the hung run ended after %.1f s\n", seconds);
  const std::string log = ReadFile(dir / "log.txt");
  EXPECT_NE(log.find("Frame 1 took longer than " + std::string(kHangWatchdog) + " s\n"), std::string::npos) << log;
}


// ---------------------------------------------------------------- the whole game

// How many pixels of a colour (within the probes' tolerance) a region holds.
int CountNear(const CImage& image, int x0, int y0, int x1, int y1, Colour c) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += Near(image.Get(x, y), c);
  return n;
}
std::function<void(const CImage&, std::string*)> Holds(int x0, int y0, int x1, int y1, Colour c, int least,
                                                        const char* what) {
  return [=](const CImage& image, std::string* failure) {
    const int n = CountNear(image, x0, y0, x1, y1, c);
    if (n < least) *failure += std::string(what) + ": " + std::to_string(n) + " pixels of " + Show(c) + "; ";
  };
}

// The frames of run.txt's timeline (its comments): night from about frame 650, Esc at 710,
// RESUME at 770, down held 800 to 1800 into deep water, drowned about 2030, the game-over
// scene from about 2100, EXIT GAME at 2450. Captures count the run's frames. The hearts are read
// before the notice comes and the notice once it is there.
constexpr int kExitGameFrame = 2450;
std::vector<Shot> WholeGameShots() {
  std::vector<Shot> shots = OpeningShots();
  const Colour heart = Rgb(224, 32, 64), title_red = Rgb(192, 63, 58), grey = Rgb(128, 128, 128);
  shots.push_back({"p6_night_hud", 830, {{20, 25, heart, "the first heart"}},
                   [=](const CImage& image, std::string* failure) {
                     Holds(0, 0, kWidth / 3, kHeight / 4, heart, 5 * 40, "five hearts top left")(image, failure);
                     double r = 0, b = 0;
                     for (int y = 0; y < kHeight; ++y)
                       for (int x = 0; x < kWidth; ++x) r += image.Get(x, y).r, b += image.Get(x, y).b;
                     if (!(b > r)) *failure += "night: the mean blue is not above the mean red; ";
                   }});
  // A parrot on the path north of the camp at frame 600: the ground under it darkened by its
  // shadow (to about two thirds), the same path beside it not.
  shots.push_back({"p6_parrot_shadow", 600, {},
                   [](const CImage& image, std::string* failure) {
                     const auto mean = [&](int x0, int y0, int x1, int y1) {
                       double sum = 0;
                       for (int y = y0; y < y1; ++y)
                         for (int x = x0; x < x1; ++x) sum += image.Get(x, y).r + image.Get(x, y).g + image.Get(x, y).b;
                       return sum / ((x1 - x0) * (y1 - y0));
                     };
                     const double under = mean(419, 227, 424, 231), beside = mean(410, 227, 416, 231);
                     if (!(under < 0.8 * beside))
                       *failure += "the ground under the parrot (" + std::to_string(under) + ") is not darker than beside it (" +
                                   std::to_string(beside) + "); ";
                   }});
  shots.push_back({"p6_notice", 902, {{480, 30, Rgb(184, 168, 204), "the notice's band"}},
                   Holds(0, 0, kWidth, kHeight / 4, Rgb(184, 168, 204), 3000, "the \"darkness falls\" notice")});
  shots.push_back({"p7_night_later", 1310, {}, {}});
  shots.push_back({"p8_paused", 740, {{5, 5, kBackdrop, "the pause's backdrop"}},
                   Holds(kWidth / 4, 0, 3 * kWidth / 4, kHeight / 4, grey, 80, "\"PAUSED\" at the top")});
  shots.push_back({"p9_game_over", 2382, {{5, 5, kBackdrop, "the game over's backdrop"}},
                   [=](const CImage& image, std::string* failure) {
                     Holds(kWidth / 4, 0, 3 * kWidth / 4, kHeight / 4, title_red, 100, "\"GAME OVER\" at the top")(image,
                                                                                                         failure);
                     Holds(2 * kWidth / 3, kHeight / 2, kWidth, kHeight, Rgb(151, 159, 176), 80,
                           "EXIT GAME at the menu's bottom right")(image, failure);
                     Holds(2 * kWidth / 3, kHeight / 2, kWidth, kHeight, Rgb(255, 255, 255), 120,
                           "RESTART, selected")(image, failure);
                   }});
  return shots;
}

const Play& WholeGame() {
  static const Play play = PlayRecording("whole", ScriptFrames(), CaptureList(WholeGameShots()));
  return play;
}

TEST(EndToEnd, EXITGAMEEndsTheRunWithCode0BeforeTheRecordingsEnd) {
  EXPECT_EQ(WholeGame().code, 0);
  EXPECT_NE(std::find(WholeGame().log.begin(), WholeGame().log.end(), "###game_end###0"), WholeGame().log.end());
  const size_t frames = ReadWav(WholeGame().dir / "run.wav").Frames();
  EXPECT_EQ(frames % kSamplesPerFrame, 0u);
  EXPECT_LT(frames / kSamplesPerFrame, size_t(ScriptFrames())) << "game_end, not the frame count, ended it";
  EXPECT_EQ(frames / kSamplesPerFrame, size_t(kExitGameFrame));
}

TEST(EndToEnd, ItShowsTheNightThePauseAndTheGameOver) { CheckShots(WholeGame(), WholeGameShots()); }

TEST(EndToEnd, ItLogsTheWholeGameInOrder) {
  const std::vector<std::string> m = Messages(WholeGame().log);
  CheckOpeningLog(m);
  CheckQuietLog(m, {});
  const size_t level = FindLine(m, 0, "Room switch from rm_title to rm_island");
  const size_t stopped = Find(m, level, [](const std::string& s) { return StartsWith(s, "Stopping audio 'snd_music_title' with gain 0"); });
  EXPECT_LT(stopped, m.size()) << "START fades the title's music out over 5 s";
  // EXIT GAME: game_end says so at once; the level room then ends, and with the game its
  // Room End, Game End (the bindings saved) and Clean Up events run.
  const size_t end = FindLine(m, stopped, "###game_end###0");
  ASSERT_LT(end, m.size());
  EXPECT_LT(Find(m, end, [](const std::string& s) { return StartsWith(s, kBindingsSaved); }), m.size());
  for (size_t i = end + 1; i < m.size(); ++i)
    EXPECT_TRUE(StartsWith(m[i], kBindingsSaved) || StartsWith(m[i], "INFO ") ||
                StartsWith(m[i], "WARN obj_prop_parent.cleanup: ") || StartsWith(m[i], "WARN ParticleSystem.cleanup: "))
        << m[i];
}

// save.ini byte for byte as kept beside the script (one game played, its score the high score).
TEST(EndToEnd, ItKeepsOneGamePlayedItsHighScoreAndTheBindings) {
  CheckSaveIni(WholeGame(), "1.000000");
  const fs::path expected = fs::path(KF_E2E_EXPECTED) / "save.ini";
  const std::string actual = WholeGame().Saved("save.ini");
  EXPECT_EQ(actual, ReadFile(expected)) << "see " << (WholeGame().dir / "save" / "save.ini");
  CheckBindings(WholeGame(), Messages(WholeGame().log));
  CheckCollisionCache(WholeGame());
}

TEST(EndToEnd, ItIsSilentWhilePausedAndHeardInTheLevel) {
  CheckSound(WholeGame(), {{1, 205, true, "the boot room"},
                           {220, 290, false, "the title's music"},
                           {400, 700, false, "the island"},
                           {715, 770, true, "the pause"},
                           {780, 1800, false, "the island after the pause"}});
}

// ---------------------------------------------------------------- the roads off the scripted one: each from boot in one process, on the null graphics
// device, its recording in game/assets/e2e/road_*.txt

std::string Road(const char* name) { return std::string(KF_E2E_ROADS) + "/" + name + ".rec"; }

// The room switches of a play, in order.
std::vector<std::string> RoomSwitches(const std::vector<std::string>& m) {
  std::vector<std::string> out;
  for (const std::string& s : m)
    if (StartsWith(s, "Room switch from ")) out.push_back(s.substr(std::strlen("Room switch from ")));
  return out;
}

// Both exits' roads: the title, the level, RESTART into it again, BACK TO MAIN MENU, START.
const std::vector<std::string> kRestartThenTitleThenLevel = {"rm_boot to rm_title", "rm_title to rm_island",
                                                             "rm_island to rm_island", "rm_island to rm_title",
                                                             "rm_title to rm_island"};

// EXIT GAME ended the play at this frame, through game_end and the Game End that saves the
// bindings, before the recording ran out.
void CheckExitGame(const Play& play, const std::vector<std::string>& m, int frame) {
  EXPECT_EQ(play.code, 0);
  EXPECT_EQ(ReadWav(play.dir / "run.wav").Frames(), size_t(frame) * kSamplesPerFrame);
  const size_t end = FindLine(m, 0, "###game_end###0");
  ASSERT_LT(end, m.size());
  EXPECT_LT(Find(m, end, [](const std::string& s) { return StartsWith(s, kBindingsSaved); }), m.size());
}

const Play& PauseExits() {
  static const Play play = PlayRecording("pause_exits", 2060, "", Road("road_pause_exits"));
  return play;
}

TEST(EndToEndPauseExits, RestartAndBackToTheTitleLeaveTheLevelAndStartItAfresh) {
  const std::vector<std::string> m = Messages(PauseExits().log);
  CheckQuietLog(m, {});
  EXPECT_EQ(RoomSwitches(m), kRestartThenTitleThenLevel);
  CheckExitGame(PauseExits(), m, 2000);
  CheckSaveIni(PauseExits(), "0.000000");
  CheckBindings(PauseExits(), m);
  // Each pause is silent until its menu moves; the level restarted, the title and the level
  // started from it are heard: nothing stayed paused.
  CheckSound(PauseExits(), {{715, 740, true, "the first pause"},
                            {850, 1200, false, "the restarted level"},
                            {1235, 1260, true, "the second pause"},
                            {1350, 1440, false, "the title's music"},
                            {1560, 1900, false, "the level started from the title"},
                            {1925, 1950, true, "the third pause"}});
}

const Play& GameOverExits() {
  static const Play play = PlayRecording("gameover_exits", 4240, "", Road("road_gameover_exits"));
  return play;
}

TEST(EndToEndGameOverExits, RestartAndBackToTheTitleFromTheGameOverAndTwoGamesKept) {
  const std::vector<std::string> m = Messages(GameOverExits().log);
  CheckQuietLog(m, {});
  EXPECT_EQ(RoomSwitches(m), kRestartThenTitleThenLevel);
  CheckExitGame(GameOverExits(), m, 4180);
  CheckSaveIni(GameOverExits(), "2.000000");
  CheckSound(GameOverExits(), {{1905, 1945, true, "the first game over"},
                               {2000, 2300, false, "the restarted level"},
                               {3460, 3525, true, "the second game over"},
                               {3580, 3650, false, "the title's music"},
                               {3800, 4070, false, "the level started from the title"}});
  // A second process in the same save area: the title, its credits and back, EXIT GAME; it
  // reads the two games and the settings back, and writes them again.
  const std::string before = GameOverExits().Saved("save.ini");
  const Play next = PlayRecording("gameover_exits_next", 520, "", Road("road_credits"), GameOverExits().dir / "save");
  const std::vector<std::string> n = Messages(next.log);
  CheckQuietLog(n, {"WARN scr_ini_read_real: Section 'settings' or key 'nice_graphics' not found. Using default value."});
  EXPECT_EQ(CountStarting(n, "WARN scr_ini_read_real: Section 'settings' or key 'nice_graphics' not found."), 1);
  EXPECT_EQ(CountStarting(n, "WARN scr_ini_read_real: "), 1) << "every other setting and statistic read back";
  EXPECT_EQ(CountStarting(n, "WARN InputManager.load_bindings_from_file: "), 0) << "the bindings read back";
  EXPECT_LT(Find(n, 0,
                 [](const std::string& s) {
                   return StartsWith(s, "INFO InputManager.load_bindings_from_file: Input bindings struct constructed");
                 }),
            n.size());
  EXPECT_EQ(RoomSwitches(n), (std::vector<std::string>{"rm_boot to rm_title"}));
  CheckExitGame(next, n, 460);
  for (const char* section : {"settings", "stats"})
    EXPECT_EQ(IniSection(next.Saved("save.ini"), section), IniSection(before, section)) << section;
}

// ---------------------------------------------------------------- road 3: every settings row changed, JUMP rebound to a key and INTERACT on a pad; the new
// key jumps on the sand; a second process in the same save area keeps them all, and RESET TO
// DEFAULTS brings the default bindings back. Frames of road_3_settings_keys.txt's timeline.

constexpr int kSettingsKeysExit = 1950, kKeptExit = 480;
const Play& SettingsAndKeys() {
  static const Play play = PlayRecording("settings_keys", 2010, "", Road("road_3_settings_keys"), {}, true);
  return play;
}

// What the road's settings rows leave in "save.ini".
const std::map<std::string, std::string> kChangedSettings = {
    {"master_volume", "0.700000"}, {"music_volume", "0.000000"}, {"sound_volume", "0.600000"},
    {"wavy_menu", "0.000000"},     {"screen_shake", "0.000000"}, {"fullscreen", "1.000000"},
    {"allow_scroll_input", "0.000000"}};

// The button and name that bindings.json holds for an action of a device.
std::pair<double, std::string> Bound(const Play& play, const char* device, size_t action) {
  std::pair<double, std::string> out = {-1, ""};
  json_object* root = json_tokener_parse(play.Saved("bindings.json").c_str());
  json_object *list = nullptr, *button = nullptr, *name = nullptr;
  if (root && json_object_object_get_ex(root, device, &list))
    if (json_object* entry = json_object_array_get_idx(list, action)) {
      if (json_object_object_get_ex(entry, "button", &button)) out.first = json_object_get_double(button);
      if (json_object_object_get_ex(entry, "input_name", &name)) out.second = json_object_get_string(name);
    }
  json_object_put(root);
  return out;
}

// The mix as the rows change it: the title's music at a first run's volumes, gone once MUSIC
// VOLUME has no bar left; each SOUND VOLUME step's menu sound at the group's new gain, the
// MASTER VOLUME step's at the new master gain (the menu sounds alone, their pitches random
// within 15 %); on the island, with no music, silence after the old jump key and the jump's
// sound after the new one.
void CheckSettingsAndKeysSound(const Play& play) {
  CheckSound(play, {{222, 299, false, "the title's music at the first run's volumes"},
                    {450, 470, true, "the title's music with MUSIC VOLUME at nothing"},
                    {1730, 1744, true, "the island without music, the old jump key pressed"},
                    {1744, 1751, false, "the jump's sound after the new key"}});
  const Wav w = ReadWav(play.dir / "run.wav");
  const double sound08 = Loudest(w, 500, 520), sound06 = Loudest(w, 530, 550), master07 = Loudest(w, 610, 630);
  EXPECT_NEAR(sound06 / sound08, 0.6 / 0.8, 0.06) << "SOUND VOLUME 0.8, then 0.6: " << sound08 << ", " << sound06;
  EXPECT_NEAR(master07 / sound06, 0.7 / 0.5, 0.1) << "MASTER VOLUME 0.5, then 0.7: " << sound06 << ", " << master07;
}

// Element `n` of the list member `list` as a struct's text shows it; its members' order
// follows the member ids, which depend on the order the game first meets the names.
std::string ShownElement(const std::string& text, const std::string& list, int n) {
  size_t at = text.find(list + " : [ ");
  if (at == std::string::npos) return "";
  at += list.size() + 5;
  for (int i = 0; i < n && at != std::string::npos; ++i) {
    at = text.find("},", at);
    if (at != std::string::npos) at += 2;
  }
  if (at == std::string::npos) return "";
  const size_t end = text.find('}', at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

// The bindings the second process read at its start, as the log shows their struct: J for
// JUMP on the keyboard first, Y for INTERACT on the pad second.
void CheckKeptBindings(const std::string& bindings) {
  struct Case {
    const char* list;
    int n;
    std::vector<const char*> members;
  } cases[] = {
      {"kb", 0, {"input_name : \"J\"", "button : 74", "type : 3"}},
      {"kb", 1, {"input_name : \"E\"", "button : 69"}},
      {"gp", 0, {"input_name : \"A\"", "button : 32769", "type : 1", "device_number : 0"}},
      {"gp", 1, {"input_name : \"Y\"", "button : 32772", "type : 1", "device_number : 0"}},
  };
  for (const Case& c : cases) {
    const std::string element = ShownElement(bindings, c.list, c.n);
    for (const char* member : c.members)
      EXPECT_NE(element.find(member), std::string::npos) << c.list << "[" << c.n << "] " << member << ": " << bindings;
  }
}

// The second process starts with the first one's volumes: the title's music unheard, and its
// first menu sound at 0.7 x 0.6 where the first process's, without music, was at 0.5 x 1.
void CheckKeptSound(const Play& first, const Play& next) {
  CheckSound(next, {{222, 299, true, "the title's music with MUSIC VOLUME at nothing"}});
  const double before = Loudest(ReadWav(first.dir / "run.wav"), 470, 480);
  const double after = Loudest(ReadWav(next.dir / "run.wav"), 300, 310);
  EXPECT_NEAR(after / before, 0.7 * 0.6 / 0.5, 0.07) << before << ", " << after;
}

TEST(EndToEndSettingsAndKeys, EveryRowTheNewKeysAndTheNextProcessKeepsThem) {
  const Play& play = SettingsAndKeys();
  const std::vector<std::string> m = Messages(play.log);
  CheckQuietLog(m, {});
  EXPECT_EQ(RoomSwitches(m), (std::vector<std::string>{"rm_boot to rm_title", "rm_title to rm_island"}));
  CheckExitGame(play, m, kSettingsKeysExit);
  const size_t found = FindLine(m, 0, "Event = gamepad discovered");
  EXPECT_LT(FindLine(m, found, "Event = gamepad lost"), m.size()) << "the pad came and went";
  EXPECT_LT(FindLine(m, 0, "INFO scr_construct_filename: Constructed file name: islands/island2-0910.cm"), m.size());
  CheckSaveIni(play, "0.000000", kChangedSettings);
  CheckBindings(play, m);
  using B = std::pair<double, std::string>;
  EXPECT_EQ(Bound(play, "kb", 0), B(74, "J")) << "JUMP on J";
  EXPECT_EQ(Bound(play, "kb", 1), B(69, "E")) << "INTERACT's key as it was";
  EXPECT_EQ(Bound(play, "gp", 0).first, 32769) << "JUMP's pad button as it was";
  EXPECT_EQ(Bound(play, "gp", 1).first, 32772) << "INTERACT on Y";
  CheckSettingsAndKeysSound(play);

  // The second process: the title, CONTROLS, RESET TO DEFAULTS, back, EXIT GAME.
  const std::string before = play.Saved("save.ini");
  const Play next = PlayRecording("settings_keys_next", 540, "", Road("road_3_kept"), play.dir / "save");
  const std::vector<std::string> n = Messages(next.log);
  CheckQuietLog(n, {"WARN scr_ini_read_real: Section 'settings' or key 'nice_graphics' not found. Using default value."});
  EXPECT_EQ(CountStarting(n, "WARN scr_ini_read_real: "), 1) << "every other setting and statistic read back";
  EXPECT_EQ(CountStarting(n, "WARN InputManager.load_bindings_from_file: "), 0);
  EXPECT_EQ(RoomSwitches(n), (std::vector<std::string>{"rm_boot to rm_title"}));
  CheckExitGame(next, n, kKeptExit);
  const char* const loaded = "INFO InputManager.load_bindings_from_file: Input bindings struct constructed from file: ";
  const size_t load = Find(n, 0, [&](const std::string& s) { return StartsWith(s, loaded); });
  ASSERT_LT(load, n.size());
  CheckKeptBindings(n[load].substr(std::strlen(loaded)));
  // The settings read back and written again; RESET TO DEFAULTS turned the scroll zoom back on.
  std::map<std::string, std::string> kept = IniSection(before, "settings");
  kept["allow_scroll_input"] = "\"1.000000\"";
  EXPECT_EQ(IniSection(next.Saved("save.ini"), "settings"), kept);
  EXPECT_EQ(IniSection(next.Saved("save.ini"), "stats"), IniSection(before, "stats"));
  CheckBindings(next, n);
  EXPECT_EQ(Bound(next, "kb", 0), B(32, "SPACE")) << "JUMP's default key again";
  EXPECT_EQ(Bound(next, "gp", 1).first, 32769) << "INTERACT's default pad button again";
  CheckKeptSound(play, next);
}

// The whole recording with audio off, as on a machine without sound, in a save area that holds
// an earlier game's high score: every menu and game sound is silent and the game plays through
// its game over to EXIT GAME, with code 0 and nothing that says something went wrong; the game
// is counted and the high score kept in the settings file it writes.
TEST(EndToEndWithoutSound, TheWholeGamePlaysSilentlyToExitGame) {
  const fs::path dir = Root() / "noaudio";
  fs::remove_all(dir);
  fs::create_directories(dir / "save");
  std::ofstream(dir / "save" / "save.ini", std::ios::binary) << "[stats]\r\nhigh_score=\"100\"\r\ngames=\"5\"\r\n";
  ClearDisplay();
  ::setenv("KILNFORGE_SAVE_DIR", (dir / "save").c_str(), 1);
  SavePrePend_Reset();
  const int code = gametest::RunRunner({"-game", KF_GAME_BOOT_DATA, "-playback", KF_E2E_RECORDING, "-frames",
                                        std::to_string(ScriptFrames()), "-noaudio", "-output",
                                        (dir / "log.txt").string(), "-watchdog", kPlayWatchdog});
  Console_SetOutputLog(nullptr);
  ::unsetenv("KILNFORGE_SAVE_DIR");
  SavePrePend_Reset();
  EXPECT_EQ(code, 0);
  const std::vector<std::string> m = Messages(Lines(ReadFile(dir / "log.txt")));
  for (const std::string& line : m) EXPECT_FALSE(StartsWith(line, "ERROR")) << line;
  // The game says once that audio is off, and once that the title's music is not there to play
  // (audio_exists answers false while audio is off).
  CheckQuietLog(m, {"WARN scr_load_audio_groups: Audio is off or has no output device; the game plays without sound",
                    "WARN obj_sound_controller.play_music: No music found for id: ref sound 31"});
  EXPECT_EQ(RoomSwitches(m), (std::vector<std::string>{"rm_boot to rm_title", "rm_title to rm_island"}));
  const size_t end = FindLine(m, 0, "###game_end###0");
  ASSERT_LT(end, m.size());
  EXPECT_LT(Find(m, end, [](const std::string& s) { return StartsWith(s, kBindingsSaved); }), m.size());
  const std::map<std::string, std::string> stats = IniSection(ReadFile(dir / "save" / "save.ini"), "stats");
  EXPECT_EQ(stats.count("high_score") ? stats.at("high_score") : "", "\"100.000000\"");
  EXPECT_EQ(stats.count("games") ? stats.at("games") : "", "\"6.000000\"") << "the game over counted the game";
}

}  // namespace e2e_test
