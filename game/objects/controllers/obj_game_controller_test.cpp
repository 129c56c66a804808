// The game controller in the game as built: the settings and statistics read from "save.ini"
// at its Create (first run, stored values limited and rounded), written back byte for byte at
// Game End with the bindings file (also when the executable is sent SIGTERM), the statistics'
// reset, the pads' notices through the runner's own pad slots, one controller for the whole run
// across room changes with a collection at each room start, the level room's drawing, and the
// wavy menu setting on the window's picture.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game/objects/controllers/ControllerRunTestSupport.h"
#include "game/testing/Pictures.h"
#include "kfrec/Script.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "testing/MesaDrivers.h"

namespace obj_game_controller_test {

using controller_testing::BootedGame;
using controller_testing::Count;
using controller_testing::Lines;
using controller_testing::LogFromStart;
using controller_testing::SaveArea;
using containers_testing::S;
using kfl::Value;
namespace fs = std::filesystem;

std::string Warn(const char* section, const char* key) {
  return std::string("WARN scr_ini_read_real: Section '") + section + "' or key '" + key +
         "' not found. Using default value.";
}

TEST(GameControllerSettings, AFirstRunWarnsOncePerKeyAndTakesTheDefaults) {
  SaveArea area;
  LogFromStart log;
  BootedGame g(area);
  ASSERT_TRUE(g.Game().Loaded());
  std::vector<std::string> warnings;
  for (const std::string& l : Lines())
    if (l.rfind("WARN scr_ini_read_real:", 0) == 0) warnings.push_back(l);
  const std::vector<std::string> expected = {
      Warn("settings", "allow_scroll_input"), Warn("settings", "master_volume"), Warn("settings", "music_volume"),
      Warn("settings", "sound_volume"),       Warn("settings", "zoom"),          Warn("settings", "hud"),
      Warn("settings", "nice_graphics"),      Warn("settings", "wavy_menu"),     Warn("settings", "screen_shake"),
      Warn("settings", "fullscreen"),         Warn("stats", "games"),            Warn("stats", "high_score")};
  EXPECT_EQ(warnings, expected);
  struct Field {
    const char* name;
    const char* shown;
  } fields[] = {{"master_volume", "0.5"}, {"music_volume", "0.6"}, {"sound_volume", "1"},   {"zoom_level", "3"},
                {"show_hud", "1"},        {"allow_scroll_input", "true"}, {"nice_graphics", "1"}, {"wavy_menu", "1"},
                {"screen_shake", "1"}};
  for (const Field& f : fields) EXPECT_EQ(BootedGame::Show(g.Of("settings", f.name)), f.shown) << f.name;
  EXPECT_FALSE(kfl::truthy(g.Of("settings", "fullscreen"))) << "the window starts windowed";
  EXPECT_EQ(BootedGame::Show(g.CallOf("stats", "games_played", "get")), "0");
  EXPECT_EQ(BootedGame::Show(g.CallOf("stats", "high_score", "get")), "0");
  EXPECT_FALSE(fs::exists(area.File("save.ini"))) << "reading creates no file";
  EXPECT_EQ(BootedGame::Show(g.Global("paused")), "false");
}

TEST(GameControllerSettings, StoredValuesAreLimitedRoundedAndReadAsNumbers) {
  SaveArea area;
  area.Write("save.ini",
             "[settings]\r\nmaster_volume=\"1.7\"\r\nmusic_volume=\"-0.2\"\r\nsound_volume=\"0.35\"\r\nhud=\"abc\"\r\n"
             "allow_scroll_input=\"0\"\r\n[stats]\r\ngames=\"12.6\"\r\nhigh_score=\"2000000\"\r\n");
  LogFromStart log;
  BootedGame g(area);
  ASSERT_TRUE(g.Game().Loaded());
  struct Case {
    const char* field;
    const char* shown;
  } cases[] = {{"master_volume", "1"}, {"music_volume", "0"}, {"sound_volume", "0.35"},
               {"show_hud", "0"},      {"allow_scroll_input", "0"}, {"zoom_level", "3"}};
  for (const Case& c : cases) EXPECT_EQ(BootedGame::Show(g.Of("settings", c.field)), c.shown) << c.field;
  EXPECT_EQ(BootedGame::Show(g.CallOf("stats", "games_played", "get")), "13");
  EXPECT_EQ(BootedGame::Show(g.CallOf("stats", "high_score", "get")), "999999");
  EXPECT_FALSE(kfl::truthy(g.S().Member(g.Of("input", "settings"), "mouse_scroll_enabled"))) << "the scroll zoom is off";
  EXPECT_EQ(Count(Warn("settings", "master_volume")), 0);
  EXPECT_EQ(Count(Warn("settings", "zoom")), 1);
}

// Game End writes every key in the "%f" form with CR LF ends, keeps keys it does not write, and
// the bindings file loads back; the high score reaches the next run that way.
TEST(GameControllerSettings, GameEndWritesTheFileAndTheBindingsForTheNextRun) {
  SaveArea area;
  area.Write("save.ini", "[settings]\r\ncustom=\"7\"\r\n[other]\r\nx=\"1\"\r\n");
  {
    BootedGame g(area);
    ASSERT_TRUE(g.Game().Loaded());
    g.CallOf("stats", "high_score", "set", {1234.0});
    g.CallOf("stats", "games_played", "set", {3.0});
    ASSERT_TRUE(kfl::truthy(g.Call("input", "rebind_input", {0.0, g.S().New("InputButtonKeyboard", {75.0})})));
  }
  // The INI service writes sections and keys in its own order (newest first).
  EXPECT_EQ(area.Read("save.ini"),
            "[stats]\r\nhigh_score=\"1234.000000\"\r\ngames=\"3.000000\"\r\n[other]\r\nx=\"1\"\r\n[settings]\r\n"
            "fullscreen=\"0.000000\"\r\nscreen_shake=\"1.000000\"\r\nwavy_menu=\"1.000000\"\r\nhud=\"1.000000\"\r\n"
            "allow_scroll_input=\"1.000000\"\r\nzoom=\"1.000000\"\r\nsound_volume=\"1.000000\"\r\n"
            "music_volume=\"0.600000\"\r\nmaster_volume=\"0.500000\"\r\ncustom=\"7\"\r\n");
  ASSERT_TRUE(fs::exists(area.File("bindings.json")));
  LogFromStart log;
  BootedGame next(area);
  ASSERT_TRUE(next.Game().Loaded());
  EXPECT_EQ(BootedGame::Show(next.CallOf("stats", "high_score", "get")), "1234");
  EXPECT_EQ(BootedGame::Show(next.CallOf("stats", "games_played", "get")), "3");
  EXPECT_EQ(BootedGame::Show(next.Of("settings", "zoom_level")), "1") << "3 was limited to 1 when written";
  EXPECT_EQ(kfl::text(next.Call("input", "get_action_input_name", {0.0})), std::string("K")) << "the boot read it back";
  EXPECT_TRUE(kfl::truthy(next.Call("input", "load_bindings_from_file")));
  EXPECT_TRUE(fs::exists(area.File("bindings.json"))) << "a whole file is kept";
  const std::string bindings = area.Read("bindings.json");
  for (const char* side : {"\"kb\"", "\"gp\""}) EXPECT_NE(bindings.find(side), std::string::npos) << side;
}

// The executable itself, told to end by SIGTERM (or SIGHUP, its terminal closed) once its main
// loop runs: the runner's stop takes the Game End path, so the file is rewritten in the game's
// own form, its stored high score kept for the next run, and the bindings written beside it.
TEST(GameControllerSettings, SigtermToTheRunningGameWritesTheFileThroughGameEnd) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    SaveArea area;
    area.Write("save.ini", "[stats]\r\nhigh_score=\"4321\"\r\ngames=\"2\"\r\n[settings]\r\nmaster_volume=\"0.25\"\r\n");
    const fs::path log = area.Root() / "run.log";
    const pid_t pid = controller_testing::StartExecutable({"-frames", "100000000", "-nullaudio", "-output", log.string()});
    ASSERT_GE(pid, 0);
    // The handlers are in place once the main loop is entered; a run that never gets there is
    // ended after a bound.
    bool running = false;
    for (int i = 0; i < 6000 && !running; ++i) {
      running = controller_testing::ReadFile(log).find("Entering main loop.") != std::string::npos;
      if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(running) << controller_testing::ReadFile(log);
    ::kill(pid, running ? sig : SIGKILL);
    const int exitCode = controller_testing::WaitForExit(pid);
    ASSERT_TRUE(running);
    EXPECT_EQ(exitCode, 0) << "-1: ended by a signal";
    const std::string out = controller_testing::ReadFile(log);
    EXPECT_NE(out.find("###game_end###"), std::string::npos) << out;
    // Stored keys keep their places; the game's new ones come newest first.
    EXPECT_EQ(area.Read("save.ini"),
              "[settings]\r\nfullscreen=\"0.000000\"\r\nscreen_shake=\"1.000000\"\r\nwavy_menu=\"1.000000\"\r\n"
              "hud=\"1.000000\"\r\nallow_scroll_input=\"1.000000\"\r\nzoom=\"1.000000\"\r\nsound_volume=\"1.000000\"\r\n"
              "music_volume=\"0.600000\"\r\nmaster_volume=\"0.250000\"\r\n[stats]\r\ngames=\"2.000000\"\r\n"
              "high_score=\"4321.000000\"\r\n");
    EXPECT_TRUE(fs::exists(area.File("bindings.json")));
  }
}

// A FIFO where "save.ini" goes: it is refused at each open with a line naming it, nothing waits
// for a writer, and the game reaches its title and ends with code 0; the FIFO stays a FIFO,
// never read nor written.
TEST(GameControllerSettings, ASaveFileThatIsAFifoIsRefusedAndTheGameGoesOn) {
  SaveArea area;
  ASSERT_EQ(::mkfifo(area.File("save.ini").c_str(), 0644), 0);
  const fs::path log = area.Root() / "run.log";
  const fs::path said = area.Root() / "stdout.txt";
  const pid_t pid = controller_testing::StartExecutable(
      {"-frames", "400", "-nullaudio", "-watchdog", "120", "-output", log.string()}, said);
  ASSERT_GE(pid, 0);
  EXPECT_EQ(controller_testing::WaitForExit(pid), 0);
  const std::string out = controller_testing::ReadFile(said);
  const std::string path = area.File("save.ini").string();
  EXPECT_NE(out.find("WARN Could not read file '" + path + "': it is not a regular file"), std::string::npos) << out;
  EXPECT_NE(out.find("WARN Could not write file '" + path + "': it is not a regular file"), std::string::npos) << out;
  EXPECT_NE(out.find("Room switch from rm_boot to rm_title"), std::string::npos) << "the title";
  EXPECT_TRUE(fs::is_fifo(area.File("save.ini")));
}

// A save file the player cannot read, the player's own at 0200 or root's 0600 in the player's
// folder (as a run under sudo leaves them), is not taken for a missing one: through a recorded
// run to its Game End each is said once by name, its write is refused and said, and it stays
// byte for byte as it was; the game plays on with its defaults, the bindings' own line saying
// that the file is not there (as another user: the executable as a process of its own).
TEST(GameControllerSettings, ASaveFileThePlayerCannotReadIsKeptAsAnotherUser) {
  if (::getuid() != 0) GTEST_SKIP() << "needs to become another user";
  uid_t player = 61000;
  while (::getpwuid(player)) ++player;
  const std::string ini = "[stats]\r\nhigh_score=\"100.000000\"\r\ngames=\"5.000000\"\r\n";
  const std::string bindings = "{\"kb\":[{\"type\":0,\"button\":75}],\"gp\":[]}";
  struct Case {
    const char* what;
    uid_t owner;
    mode_t mode;
  } cases[] = {{"the player's at 0200", player, 0200}, {"root's at 0600", 0, 0600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveArea area;
    area.Write("save.ini", ini);
    area.Write("bindings.json", bindings);
    const fs::path run = area.Root() / "run";
    fs::create_directories(run);
    // The game's folder as the player reaches it, whatever folders the build lies under.
    const fs::path game = area.Root() / "game";
    fs::create_directories(game);
    const fs::path recording = game / "e2e" / "run.rec";
    ASSERT_EQ(::chown(area.File("").c_str(), player, player), 0);
    ASSERT_EQ(::chown(run.c_str(), player, player), 0);
    for (const char* name : {"save.ini", "bindings.json"}) {
      ASSERT_EQ(::chown(area.File(name).c_str(), c.owner, c.owner), 0);
      ASSERT_EQ(::chmod(area.File(name).c_str(), c.mode), 0);
    }
    const fs::path said = area.Root() / "stdout.txt";
    // The run before START: boot, the title, and the Game End of a counted run.
    const pid_t pid = controller_testing::StartExecutable(
        {"-playback", recording.string(), "-frames", "280", "-nullaudio", "-watchdog", "120", "-output",
         (run / "log.txt").string()},
        said, player, game);
    ASSERT_GE(pid, 0);
    EXPECT_EQ(controller_testing::WaitForExit(pid), 0);
    const std::string out = controller_testing::ReadFile(said);
    const auto count = [&out](const std::string& line) {
      int n = 0;
      for (size_t at = out.find(line + "\n"); at != std::string::npos; at = out.find(line + "\n", at + 1)) ++n;
      return n;
    };
    for (const char* name : {"save.ini", "bindings.json"}) {
      SCOPED_TRACE(name);
      const std::string path = area.File(name).string();
      EXPECT_EQ(count("WARN Could not read file '" + path + "': Permission denied"), 1) << out;
      EXPECT_EQ(count("WARN Could not write file '" + path + "': Permission denied"), 1) << out;
      struct stat info;
      ASSERT_EQ(::stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, c.mode);
      EXPECT_EQ(info.st_uid, c.owner);
    }
    EXPECT_EQ(count("WARN InputManager.load_bindings_from_file: File with name does not exist: " +
                    area.File("bindings.json").string()),
              1)
        << out;
    EXPECT_NE(out.find("Room switch from rm_boot to rm_title"), std::string::npos) << "the title";
    EXPECT_EQ(area.Read("save.ini"), ini);
    EXPECT_EQ(area.Read("bindings.json"), bindings);
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(area.File(""))) kept.push_back(e.path().filename().string());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"bindings.json", "save.ini"})) << "no temporary file left";
  }
}

TEST(GameControllerStats, ResetRestoresThePerRunCountersAndLeavesTheHealthHittable) {
  SaveArea area;
  BootedGame g(area);
  ASSERT_TRUE(g.Game().Loaded());
  const char* counters[] = {"latest_score", "kills", "gold", "roll_duration", "games_played", "high_score"};
  for (const char* c : counters) g.CallOf("stats", c, "set", {7.0});
  g.CallOf("stats", "hp", "set", {2.0});
  g.CallOf("stats", "hp", "set_invincible");
  ASSERT_TRUE(kfl::truthy(g.CallOf("stats", "hp", "is_invincible")));
  g.Call("stats", "reset");
  struct Case {
    const char* stat;
    const char* shown;
  } cases[] = {{"latest_score", "0"}, {"kills", "0"}, {"gold", "0"}, {"roll_duration", "15"},
               {"hp", "5"},           {"games_played", "7"}, {"high_score", "7"}};
  for (const Case& c : cases) EXPECT_EQ(BootedGame::Show(g.CallOf("stats", c.stat, "get")), c.shown) << c.stat;
  EXPECT_FALSE(kfl::truthy(g.CallOf("stats", "hp", "is_invincible"))) << "hittable at once";
  EXPECT_EQ(BootedGame::Show(g.CallOf("stats", "gold", "get_max")), "99");
  EXPECT_EQ(BootedGame::Show(g.CallOf("stats", "roll_duration", "get_max")), "30");
}

// A recording's pads post the runner's own notices; the Async System event logs each and moves
// the input: a pad found becomes it, any pad lost (in use or not) hands it back to the keyboard.
TEST(GameControllerPads, APadFoundBecomesTheInputAndAnyPadLostHandsItBack) {
  SaveArea area;
  std::string error;
  const std::vector<uint8_t> bytes = kfrec::BuildRecording(R"(frames 40
frame 5 pad 2 connect
frame 10 pad 3 connect
frame 15 pad 3 disconnect
frame 20 pad 0 connect
frame 25 pad 2 disconnect
)",
                                                           &error);
  ASSERT_TRUE(error.empty()) << error;
  const fs::path recording = area.Root() / "pads.rec";
  std::ofstream(recording, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  BootedGame g(area, {"-playback", recording.string()});
  ASSERT_TRUE(g.Game().Loaded());
  ASSERT_TRUE(g.Game().Step(3));  // past the audio system's notice
  struct Case {
    int frame;
    const char* event;
    const char* pad;
    bool gamepad;  // the input's state afterwards
    double device;
  } cases[] = {{5, "gamepad discovered", "2", true, 2},
               {10, "gamepad discovered", "3", true, 3},
               {15, "gamepad lost", "3", false, 3},
               {20, "gamepad discovered", "0", true, 0},
               {25, "gamepad lost", "2", false, 0}};
  for (const Case& c : cases) {
    Lines().clear();
    ASSERT_TRUE(g.Game().Step(c.frame + 1 - g.Game().FramesRun()));
    std::vector<std::string> notice;
    for (const std::string& l : Lines())
      if (l.rfind("Event = ", 0) == 0 || l.rfind("Pad = ", 0) == 0) notice.push_back(l);
    EXPECT_EQ(notice, (std::vector<std::string>{std::string("Event = ") + c.event, std::string("Pad = ") + c.pad}))
        << c.frame;
    EXPECT_EQ(kfl::truthy(g.Of("input", "is_gamepad")), c.gamepad) << c.frame;
    EXPECT_EQ(kfl::real(g.Of("input", "device_number")), c.device) << c.frame;
  }
}

// Another kind of notice (the audio system's, at the start) is logged and changes nothing.
TEST(GameControllerPads, AnotherNoticeIsOnlyLogged) {
  SaveArea area;
  BootedGame g(area);
  ASSERT_TRUE(g.Game().Loaded());
  const bool before = kfl::truthy(g.Of("input", "is_gamepad"));
  Lines().clear();
  ASSERT_TRUE(g.Game().Step(3));
  std::vector<std::string> notice;
  for (const std::string& l : Lines())
    if (l.rfind("Event = ", 0) == 0 || l.rfind("Pad = ", 0) == 0) notice.push_back(l);
  EXPECT_EQ(notice, (std::vector<std::string>{"Event = audio_system_status", "Pad = undefined"}));
  EXPECT_EQ(kfl::truthy(g.Of("input", "is_gamepad")), before);
}

TEST(GameControllerRooms, OneControllerForTheRunAndACollectionAtEveryRoomStart) {
  SaveArea area;
  BootedGame g(area);
  ASSERT_TRUE(g.Game().Loaded());
  const Value gui = g.Global("gui");
  const Value input = g.Global("input");
  const std::string scenes = BootedGame::Show(g.Call("gui", "get_active_scene_name"));
  ASSERT_EQ(g.Game().Instances("obj_game_controller").size(), 1u);
  const Value scenes_made = g.Of("gui", "scenes");
  for (const char* scene :
       {"scene_settings", "scene_controls", "scene_title_screen", "scene_credits", "scene_paused", "scene_gameover"})
    EXPECT_FALSE(kfl::is_undefined(g.S().Member(scenes_made, scene))) << scene;
  EXPECT_EQ(kfl::real(g.S().Builtin("variable_struct_names_count", {scenes_made})), 6);
  // The title room, then two restarts of it: the game never returns to the boot room.
  for (const char* change : {"room_goto", "room_restart", "room_restart"}) {
    g.S().Builtin("window_set_cursor", {0.0});
    if (std::string(change) == "room_goto")
      g.S().Builtin(change, {2.0});
    else
      g.S().Builtin(change);
    ASSERT_TRUE(g.Game().Step(2));
    EXPECT_EQ(g.Game().Instances("obj_game_controller").size(), 1u) << change;
    EXPECT_EQ(g.Game().Instances("obj_main_menu").size(), 1u) << change;
    EXPECT_EQ(kfl::real(g.S().Builtin("window_get_cursor")), -1) << "hidden again after " << change;
    EXPECT_TRUE(kfl::eq(g.Global("gui"), gui)) << "no second Create";
    EXPECT_TRUE(kfl::eq(g.Of("gui", "scenes"), scenes_made));
    EXPECT_TRUE(kfl::eq(g.Global("input"), input));
  }
  // The scene the title room shows, the same scene after every restart.
  EXPECT_EQ(scenes, "undefined") << "no scene is active before the title room";
  EXPECT_EQ(BootedGame::Show(g.Call("gui", "get_active_scene_name")), "scene_title_screen");
}

// A full collection at each room start: with the automatic collector off, garbage outlives
// frames in one room and is gone after a restart of it.
TEST(GameControllerRooms, EveryRoomStartCollectsTheGarbage) {
  SaveArea area;
  BootedGame g(area);
  ASSERT_TRUE(g.Game().Loaded());
  g.S().Builtin("room_goto", {2.0});
  ASSERT_TRUE(g.Game().Step(2));
  g.S().Builtin("gc_enable", {false});
  {
    // The weak reference itself is held by a global, a root of the collector.
    Value garbage = g.S().Builtin("json_parse", {S("{\"a\": [1, 2, 3]}")});
    g.S().SetGlobal("t_weak", g.S().Builtin("weak_ref_create", {garbage}));
  }
  ASSERT_TRUE(g.Game().Step(5));
  EXPECT_TRUE(kfl::truthy(g.S().Builtin("weak_ref_alive", {g.Global("t_weak")}))) << "no collection within the room";
  g.S().Builtin("room_restart");
  ASSERT_TRUE(g.Game().Step(2));
  EXPECT_FALSE(kfl::truthy(g.S().Builtin("weak_ref_alive", {g.Global("t_weak")}))) << "collected at the room start";
  g.S().SetGlobal("t_weak", Value());
  g.S().Builtin("gc_enable", {true});
}

// The level's services, until the level controller makes them: each draw call is recorded.
std::vector<std::string>& Drawn() {
  static std::vector<std::string> drawn;
  return drawn;
}
const char* const kDrawCalls[] = {"island.predraw", "island.draw", "renderer.draw", "spart_controller.draw",
                                  "lighting.draw"};
template <int N>
RValue* RecordDraw(CInstance*, CInstance*, RValue* result, int, RValue**) {
  Drawn().push_back(kDrawCalls[N]);
  return result;
}
Value Method(ScriptFunction function) {
  Value method;
  MakeMethodValue(method.raw(), function, nullptr);
  return method;
}

// In the level room the controller draws the island, the render queue and the particles,
// takes the window's picture through the lighting and runs the camera's level update; back in
// the title room it does none of these.
TEST(GameControllerRooms, TheLevelRoomDrawsTheLevelAndLightsTheWindow) {
  SaveArea area;
  BootedGame g(area);
  ASSERT_TRUE(g.Game().Loaded());
  {
    Value island = g.S().Builtin("json_parse", {S("{}")});
    g.S().SetMember(island, "predraw", Method(RecordDraw<0>));
    g.S().SetMember(island, "draw", Method(RecordDraw<1>));
    Value renderer = g.S().Builtin("json_parse", {S("{}")});
    g.S().SetMember(renderer, "draw", Method(RecordDraw<2>));
    Value particles = g.S().Builtin("json_parse", {S("{}")});
    g.S().SetMember(particles, "draw", Method(RecordDraw<3>));
    g.S().SetGlobal("island", island);
    g.S().SetGlobal("renderer", renderer);
    g.S().SetGlobal("spart_controller", particles);
  }
  // The lighting's own draw is kept apart, so the window's path shows.
  g.S().SetMember(g.Global("lighting"), "draw", Method(RecordDraw<4>));
  const auto begin_script = [&] { return g.S().Builtin("camera_get_begin_script", {g.Of("camera", "cam")}); };
  // The level room emptied of its level (controller, player, scenery), so only the game
  // controller acts in it.
  g.S().Builtin("room_instance_clear", {1.0});
  g.S().Builtin("room_goto", {1.0});
  ASSERT_TRUE(g.Game().Step(2));
  EXPECT_TRUE(kfl::truthy(g.S().Builtin("is_method", {begin_script()}))) << "the camera's level update";
  for (int frame = 0; frame < 2; ++frame) {
    Drawn().clear();
    ASSERT_TRUE(g.Game().Step(1));
    EXPECT_EQ(Drawn(), std::vector<std::string>(std::begin(kDrawCalls), std::end(kDrawCalls))) << frame;
  }
  g.S().Builtin("room_goto", {2.0});
  ASSERT_TRUE(g.Game().Step(2));
  ASSERT_EQ(g.Game().Instances("obj_main_menu").size(), 1u);
  Drawn().clear();
  ASSERT_TRUE(g.Game().Step(1));
  EXPECT_TRUE(Drawn().empty()) << Drawn().size() << " draw calls";
  EXPECT_FALSE(kfl::truthy(g.S().Builtin("is_method", {begin_script()})));
}

// The wavy menu setting, read by Draw GUI every frame: on, the GUI sways with the running time
// (no two frames alike); off from the next frame on, it stands still; on again, it moves again.
TEST(GameControllerGui, TheWavySettingSwitchesTheGuiShaderFromTheNextFrame) {
  SaveArea area;
  BootedGame g(area, {"-realgraphics"});
  ASSERT_TRUE(g.Game().Loaded());
  g.S().Builtin("room_goto", {2.0});
  ASSERT_TRUE(g.Game().Step(2));
  // The title room's opening transition over, so that the GUI draws its scene.
  for (int i = 0; i < 300 && kfl::real(g.Of("gui", "state")) != 3; ++i) ASSERT_TRUE(g.Game().Step(1));
  // The title's moving picture out of the way: only the GUI may change the window.
  g.S().Builtin("instance_destroy", {g.S().Builtin("asset_get_index", {S("obj_main_menu")})});
  // A picture with edges in a shown scene: the paused scene's backdrop with the splash on it.
  Value scene = g.S().Member(g.Of("gui", "scenes"), "scene_paused");
  Value splash = g.S().New("GUIElementSprite", {g.S().Builtin("asset_get_index", {S("spr_boot_splash")})});
  g.S().Call(scene, "add_gui_element", {S("t_splash"), splash, 5.0, 5.0});
  ASSERT_TRUE(kfl::truthy(g.Call("gui", "set_scene_active", {S("scene_paused")})));
  const int w = int(kfl::real(g.S().Builtin("window_get_width")));
  const int h = int(kfl::real(g.S().Builtin("window_get_height")));
  const auto frame = [&] {
    EXPECT_TRUE(g.Game().Step(1));
    return pictures::Screen(w, h).rgba;
  };
  ASSERT_TRUE(kfl::truthy(g.Of("settings", "wavy_menu")));
  frame();
  const std::vector<uint8_t> wavy1 = frame(), wavy2 = frame();
  ASSERT_EQ(wavy1.size(), size_t(w) * size_t(h) * 4);
  EXPECT_NE(wavy1, wavy2) << "the water moves";
  g.S().SetMember(g.Global("settings"), "wavy_menu", false);
  const std::vector<uint8_t> still1 = frame(), still2 = frame();
  EXPECT_EQ(still1, still2) << "no shader: the same picture";
  EXPECT_NE(still1, wavy2);
  g.S().SetMember(g.Global("settings"), "wavy_menu", true);
  const std::vector<uint8_t> again = frame();
  EXPECT_NE(again, still2);
  EXPECT_NE(again, wavy2);
}

}  // namespace obj_game_controller_test
