// The options of recorded, counted and captured runs: what they accept, what they refuse
// with one line and a non-zero exit, and the files they make.
#include "runner/loop/RecordedRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/AudioEngine.h"
#include "datafile/Format.h"
#include "input/RecordingFile.h"
#include "library/AsyncRequests.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "script/CompiledCode.h"
#include "script/Console.h"

namespace RecordedRun_test {

namespace {

namespace fs = std::filesystem;

int g_steps = 0;
double g_seed = -1;
void Probe_Step(CInstance*, CInstance*) {
  if (g_steps++ == 0) g_seed = gametest::Call("randomise", {}).m_real;
}
CCompiledRegistration g_probe("kfl_RecordedRun_Probe_Step", Probe_Step);

// A slow game (each Step takes 50 ms) that plays a 1 s sound and fades a looping one over
// 5 s, both from frame 10, and notes what it hears.
struct SoundNotes {
  int frame = 0;
  double voice = -1, looped = -1;
  double playingAt68 = -1, playingAt72 = -1, gainAt160 = -1;
};
SoundNotes g_sound;
double Builtin(const char* name, std::vector<RValue> args) {
  RValue r = gametest::Call(name, std::move(args));
  const double d = r.m_real;
  RValue_Destroy(&r);
  return d;
}
void Sound_Step(CInstance*, CInstance*) {
  using gametest::Real;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  switch (++g_sound.frame) {
    case 10:
      g_sound.voice = Builtin("audio_play_sound", {Real(0), Real(1), Real(0)});
      g_sound.looped = Builtin("audio_play_sound", {Real(1), Real(1), Real(1)});
      Builtin("audio_sound_gain", {Real(g_sound.looped), Real(0), Real(5000)});
      break;
    case 68: g_sound.playingAt68 = Builtin("audio_is_playing", {Real(g_sound.voice)}); break;
    case 72: g_sound.playingAt72 = Builtin("audio_is_playing", {Real(g_sound.voice)}); break;
    case 160: g_sound.gainAt160 = Builtin("audio_sound_get_gain", {Real(g_sound.looped)}); break;
    default: break;
  }
}
CCompiledRegistration g_soundProbe("kfl_RecordedRun_Sound_Step", Sound_Step);

// A game that loads audio groups 2 and then 1 at frame 10 and notes the frame and group of
// every "audiogroup_load" it is told of, and the groups' progress once their loaders have had
// time to finish.
int g_groupFrame = 0;
double g_groupProgress = -1;
std::vector<std::pair<int, int>> g_groupsLoaded;
void Groups_Step(CInstance*, CInstance*) {
  if (++g_groupFrame != 10) return;
  Builtin("audio_group_load", {gametest::Real(2)});
  Builtin("audio_group_load", {gametest::Real(1)});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  g_groupProgress = Builtin("audio_group_load_progress", {gametest::Real(1)}) +
                    Builtin("audio_group_load_progress", {gametest::Real(2)});
}
void Groups_Async(CInstance*, CInstance*) {
  const int map = Async_GetLoadMap();
  RValue type = gametest::Call("ds_map_find_value", {gametest::Real(map), gametest::Text("type")});
  if (RValue_GetKind(&type) == VALUE_STRING && type.m_pString->Text() == std::string("audiogroup_load"))
    g_groupsLoaded.emplace_back(g_groupFrame,
                                int(Builtin("ds_map_find_value", {gametest::Real(map), gametest::Text("group_id")})));
  RValue_Destroy(&type);
}
// A game whose third frame never ends, and one whose frames each take 20 ms.
int g_watchedFrames = 0;
void Hang_Step(CInstance*, CInstance*) {
  if (++g_watchedFrames == 3)
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}
void Slow_Step(CInstance*, CInstance*) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
// A game whose first frame writes lines for good: once nobody reads them, a write blocks.
void Talk_Step(CInstance*, CInstance*) {
  for (;;) OutputConsole_Printf("a line of the first frame, and another, and another\n");
}
// A game whose first room never finishes starting: its instance's Create event never ends.
void Hang_Create(CInstance*, CInstance*) {
  for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}
// Restarts the room in the first frame of the run: that frame draws nothing.
int g_restartSteps = 0;
void Restart_Step(CInstance*, CInstance*) {
  if (g_restartSteps++ == 0) gametest::Call("room_restart", {});
}
CCompiledRegistration g_restartStep("kfl_RecordedRun_Restart_Step", Restart_Step);
CCompiledRegistration g_hangStep("kfl_RecordedRun_Hang_Step", Hang_Step);
CCompiledRegistration g_slowStep("kfl_RecordedRun_Slow_Step", Slow_Step);
CCompiledRegistration g_talkStep("kfl_RecordedRun_Talk_Step", Talk_Step);
CCompiledRegistration g_hangCreate("kfl_RecordedRun_Hang_Create", Hang_Create);

CCompiledRegistration g_groupsStep("kfl_RecordedRun_Groups_Step", Groups_Step);
CCompiledRegistration g_groupsAsync("kfl_RecordedRun_Groups_Async", Groups_Async);

class RecordedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A death test's fresh process works in its parent's folder (it cannot clean up its own).
    const char* parent = std::getenv("KF_TEST_WATCHDOG_DIR");
    dir_ = parent ? fs::path(parent) : fs::temp_directory_path() / ("kf_recordedrun_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    DataFile::GameData g = gametest::OneProbeGame("recordedrun", {{DataFile::Objt::kEventStep, 0, "kfl_RecordedRun_Probe_Step"}});
    g.header.gameSpeed = 60;
    game_ = gametest::WriteGameFile(g, dir_ / "game.win");
    g_steps = 0;
    g_seed = -1;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The exit code of a run of the probe game with these options; its output log in `log_`.
  int Run(std::vector<std::string> options) {
    const std::string log = (dir_ / "out.log").string();
    std::vector<std::string> args = {"-game", game_, "-noaudio", "-output", log};
    args.insert(args.end(), options.begin(), options.end());
    const int code = gametest::RunRunner(args);
    Console_SetOutputLog(nullptr);
    log_ = Text(log);
    return code;
  }
  static std::string Text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
  std::string game_, log_;
};

TEST(CaptureFrames, ParsesFramesAndEveryKth) {
  struct Case {
    const char* text;
    std::vector<int64_t> frames;
    int64_t every;
    const char* error;
  };
  const Case cases[] = {
      {"1,60,120", {1, 60, 120}, 0, ""},
      {"60,1,60", {1, 60}, 0, ""},
      {"every:30", {}, 30, ""},
      {"2,every:45", {2}, 45, ""},
      {"", {}, 0, "\"\" is not a frame number from 1 nor every:<k>"},
      {"1,,2", {}, 0, "\"\" is not a frame number from 1 nor every:<k>"},
      {"0", {}, 0, "\"0\" is not a frame number from 1 nor every:<k>"},
      {"-5", {}, 0, "\"-5\" is not a frame number from 1 nor every:<k>"},
      {"12x", {}, 0, "\"12x\" is not a frame number from 1 nor every:<k>"},
      {"99999999999", {}, 0, "\"99999999999\" is not a frame number from 1 nor every:<k>"},
      {"every:0", {}, 0, "\"every:0\" needs a whole number of frames from 1 after every:"},
      {"every:", {}, 0, "\"every:\" needs a whole number of frames from 1 after every:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CaptureFrames parsed;
    EXPECT_EQ(CaptureFrames_Parse(c.text, &parsed), c.error);
    if (*c.error) continue;
    EXPECT_EQ(parsed.frames, c.frames);
    EXPECT_EQ(parsed.every, c.every);
  }
  CaptureFrames c;
  ASSERT_EQ(CaptureFrames_Parse("3,every:10", &c), "");
  EXPECT_TRUE(c.Wants(3) && c.Wants(10) && c.Wants(20));
  EXPECT_FALSE(c.Wants(1) || c.Wants(11));
}

// Each refusal is one line, exit code 2, and the game does not start.
TEST_F(RecordedRun, BadValuesEndTheRunBeforeTheGameStarts) {
  const std::string notRecording = (dir_ / "not.rec").string();
  std::ofstream(notRecording) << "frame 1 key 13 down\n";
  const std::string folderIsFile = (dir_ / "file").string();
  std::ofstream(folderIsFile) << "x";
  struct Case {
    std::vector<std::string> options;
    std::string line;
  };
  const Case cases[] = {
      {{"-frames", "2", "-capture", (dir_ / "f").string(), "1,x"},
       "-capture 1,x: \"x\" is not a frame number from 1 nor every:<k>"},
      {{"-frames", "2", "-capture", (dir_ / "f").string()},
       "-capture needs a folder and the frames to save, e.g. -capture frames 1,60,every:120"},
      {{"-frames", "2", "-capture", folderIsFile, "1"}, "-capture: cannot make the folder " + folderIsFile},
      {{"-frames", "2", "-nullaudio", "-wavaudio", (dir_ / "a.wav").string()},
       "-nullaudio and -wavaudio name two audio outputs: give one"},
      {{"-frames", "2", "-wavaudio", (dir_ / "no/such/a.wav").string()},
       "-wavaudio: cannot write " + (dir_ / "no/such/a.wav").string()},
      {{"-frames", "2", "-record", (dir_ / "no/such/run.rec").string()},
       "-record: cannot write " + (dir_ / "no/such/run.rec").string()},
      {{"-frames", "2", "-playback", notRecording},
       "Cannot play back the input recording " + notRecording + ": it is not an input recording"},
      {{"-frames", "2", "-watchdog", "0"},
       "-watchdog 0: give the seconds a frame may take, a number above 0, e.g. -watchdog 30"},
      {{"-frames", "2", "-watchdog", "30s"},
       "-watchdog 30s: give the seconds a frame may take, a number above 0, e.g. -watchdog 30"},
      {{"-frames", "2", "-watchdog", "inf"},
       "-watchdog inf: give the seconds a frame may take, a number above 0, e.g. -watchdog 30"},
      {{"-frames", "2", "-playback", (dir_ / "none.rec").string()},
       "Cannot play back the input recording " + (dir_ / "none.rec").string() +
           ": it cannot be opened: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    g_steps = 0;
    EXPECT_EQ(Run(c.options), 2);
    EXPECT_NE(log_.find(c.line + "\n"), std::string::npos) << log_;
    EXPECT_EQ(g_steps, 0);
  }
  EXPECT_EQ(Text(notRecording), "frame 1 key 13 down\n");  // the refused file is kept as it was
}

// Recording writes the header of the run: the game speed, the clock, and the seed that
// randomise() gave; playing it back gives randomise() that seed again.
TEST_F(RecordedRun, ARecordingsHeaderHoldsTheRunAndPlaybackAppliesIt) {
  const std::string recording = (dir_ / "run.rec").string();
  ASSERT_EQ(Run({"-frames", "3", "-fixedclock", "-record", recording}), 0);
  const double recordedSeed = g_seed;
  IORecordingHeader header;
  long frames = 0;
  ASSERT_EQ(IORecording_CheckFile(recording.c_str(), &header, &frames), "");
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(header.gameSpeed, 60);
  EXPECT_TRUE(header.fixedClock);
  EXPECT_EQ(double(header.randomSeed), recordedSeed);

  g_steps = 0;
  ASSERT_EQ(Run({"-frames", "3", "-playback", recording}), 0);
  EXPECT_EQ(g_seed, recordedSeed);
}

// The WAV output takes one game frame of sound each frame: 800 stereo 16-bit frames at 60.
TEST_F(RecordedRun, TheWavOutputHoldsOneFrameOfSoundPerGameFrame) {
  const std::string wav = (dir_ / "run.wav").string();
  const std::string log = (dir_ / "out.log").string();
  ASSERT_EQ(gametest::RunRunner({"-game", game_, "-frames", "6", "-fixedclock", "-wavaudio", wav, "-output", log}), 0);
  Console_SetOutputLog(nullptr);
  const std::string bytes = Text(wav);
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.size() - 44, 6u * 800u * 4u);
}

// Samples the WAV file could not take (here a full device) fail the run with a line naming
// the file, instead of leaving a short file behind a run that passed.
TEST_F(RecordedRun, AWavOutputThatLosesSamplesFailsTheRun) {
  const std::string log = (dir_ / "out.log").string();
  EXPECT_EQ(gametest::RunRunner({"-game", game_, "-frames", "6", "-fixedclock", "-wavaudio", "/dev/full", "-output", log}), 1);
  Console_SetOutputLog(nullptr);
  EXPECT_NE(Text(log).find("-wavaudio: could not write /dev/full: No space left on device"), std::string::npos) << Text(log);
}

// On the fixed clock every audio time follows the frames, however slow they are, and the
// null output hears what the WAV output does.
TEST_F(RecordedRun, OnTheFixedClockSoundFollowsTheFrames) {
  DataFile::GameData g = gametest::OneProbeGame("fixedsound", {{DataFile::Objt::kEventStep, 0, "kfl_RecordedRun_Sound_Step"}});
  g.header.gameSpeed = 60;
  DataFile::SoundDef second;
  second.name = "snd_second.wav";
  second.data = DataFile::DataFile_MakeTone(440, 1.0, 48000, 0.25);
  DataFile::SoundDef loop = second;
  loop.name = "snd_loop.wav";
  g.sounds = {second, loop};
  const std::string game = gametest::WriteGameFile(g, dir_ / "sound.win");
  const std::string log = (dir_ / "out.log").string(), wav = (dir_ / "sound.wav").string();
  std::vector<SoundNotes> runs;
  for (const std::vector<std::string>& output : {std::vector<std::string>{"-nullaudio"}, {"-wavaudio", wav}}) {
    g_sound = SoundNotes{};
    std::vector<std::string> args = {"-game", game, "-frames", "165", "-fixedclock", "-output", log};
    args.insert(args.end(), output.begin(), output.end());
    ASSERT_EQ(gametest::RunRunner(args), 0) << output[0];
    Console_SetOutputLog(nullptr);
    runs.push_back(g_sound);
    EXPECT_GT(g_sound.voice, 0) << output[0];
    EXPECT_EQ(g_sound.playingAt68, 1) << output[0];
    EXPECT_EQ(g_sound.playingAt72, 0) << output[0];
    EXPECT_NEAR(g_sound.gainAt160, 0.5, 0.01) << output[0];
  }
  EXPECT_EQ(runs[0].playingAt68, runs[1].playingAt68);
  EXPECT_EQ(runs[0].playingAt72, runs[1].playingAt72);
  EXPECT_EQ(runs[0].gainAt160, runs[1].gainAt160);
}

// On the fixed clock the frame count ends a group load, however slow its loader thread is.
TEST_F(RecordedRun, OnTheFixedClockAudioGroupsLoadOnTheSameFrames) {
  using namespace DataFile;
  GameData g = gametest::OneProbeGame("fixedgroups", {{Objt::kEventStep, 0, "kfl_RecordedRun_Groups_Step"},
                                                      {Objt::kEventOther, 72, "kfl_RecordedRun_Groups_Async"}});
  g.header.gameSpeed = 60;
  g.audioGroups = {"audiogroup_default", "sfx", "music"};
  for (int group = 1; group <= 2; ++group) {
    SoundDef s;
    s.name = "snd_group" + std::to_string(group) + ".wav";
    s.group = group;
    s.data = DataFile_MakeTone(220.0 * group, 0.5, 48000, 0.25);
    g.sounds.push_back(s);
  }
  const std::string game = gametest::WriteGameFile(g, dir_ / "groups.win");
  for (const auto& [group, bytes] : DataFile_WriteAudioGroups(g))
    std::ofstream(dir_ / ("audiogroup" + std::to_string(group) + ".dat"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const std::string log = (dir_ / "out.log").string();
  std::vector<std::vector<std::pair<int, int>>> runs;
  for (const bool slowed : {false, true}) {
    g_groupFrame = 0;
    g_groupProgress = -1;
    g_groupsLoaded.clear();
    AudioEngine_SetLoaderHook(slowed ? +[] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); } : nullptr);
    const int code = gametest::RunRunner({"-game", game, "-frames", "40", "-fixedclock", "-nullaudio", "-output", log});
    AudioEngine_SetLoaderHook(nullptr);
    Console_SetOutputLog(nullptr);
    ASSERT_EQ(code, 0) << Text(log);
    runs.push_back(g_groupsLoaded);
    EXPECT_EQ(g_groupProgress, 0) << "slowed " << slowed;
  }
  const std::vector<std::pair<int, int>> expected = {{11, 2}, {11, 1}};
  EXPECT_EQ(runs[0], expected);
  EXPECT_EQ(runs[1], expected);
}

// A hung frame ends the process with code 3 and a line naming the frame, and so does a game's
// start that hangs before frame 1 (in its first room's start); frames within the limit run to
// the end. The death test runs in a fresh process: the runner has threads.
TEST_F(RecordedRun, TheWatchdogEndsAHungRunNamingItsFrame) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string slow = gametest::WriteGameFile(
      gametest::OneProbeGame("watched", {{DataFile::Objt::kEventStep, 0, "kfl_RecordedRun_Slow_Step"}}), dir_ / "slow.win");
  ASSERT_EQ(gametest::RunRunner({"-game", slow, "-frames", "5", "-noaudio", "-watchdog", "2"}), 0);
  struct Case {
    int32_t event;
    const char* function;
    const char* said;
  } cases[] = {
      {DataFile::Objt::kEventStep, "kfl_RecordedRun_Hang_Step", "Frame 3 took longer than 1 s\n"},
      {DataFile::Objt::kEventCreate, "kfl_RecordedRun_Hang_Create", "The game's start took longer than 1 s\n"},
  };
  ::setenv("KF_TEST_WATCHDOG_DIR", dir_.c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    const std::string hung =
        gametest::WriteGameFile(gametest::OneProbeGame("watched", {{c.event, 0, c.function}}), dir_ / "hung.win");
    const std::string log = (dir_ / (std::string(c.function) + ".log")).string();
    // The limit is well above a start's and a frame's time on a loaded machine: the start is watched too.
    EXPECT_EXIT(gametest::RunRunner({"-game", hung, "-frames", "10", "-noaudio", "-fixedclock", "-watchdog", "1",
                                     "-output", log}),
                ::testing::ExitedWithCode(3), "");
    const std::string text = Text(log);
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
  }
  ::unsetenv("KF_TEST_WATCHDOG_DIR");
}

// Standard output and error a small pipe that nobody reads, and the watchdog still ends the run
// with code 3, its own line unwritten: a pipe the game's first frame fills (its write blocks
// holding the console), and one already full at the launch, where the runner's first line
// blocks. The alarm bounds each run: a run that never ends, or one that the watchdog ends only
// later than its limit and a second (the line's half second and the watch's look well inside
// that) after the launch, dies of the signal instead.
TEST_F(RecordedRun, TheWatchdogEndsARunWhoseOutputNobodyReads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string talking = gametest::WriteGameFile(
      gametest::OneProbeGame("watched", {{DataFile::Objt::kEventStep, 0, "kfl_RecordedRun_Talk_Step"}}), dir_ / "talk.win");
  ::setenv("KF_TEST_WATCHDOG_DIR", dir_.c_str(), 1);
  struct Case {
    const char* what;
    std::string game;
    bool fullAtLaunch;
    unsigned bound;  // seconds from the launch
  } cases[] = {{"filled by the first frame", talking, false, 10}, {"full at the launch", game_, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto runBehindAnUnreadPipe = [&c] {
      int ends[2];
      if (::pipe(ends) != 0 || ::fcntl(ends[1], F_SETPIPE_SZ, 4096) < 0) std::_Exit(10);
      if (c.fullAtLaunch) {
        if (::fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) std::_Exit(12);
        const char block[512] = {};
        while (::write(ends[1], block, sizeof block) > 0) {
        }
        if (errno != EAGAIN || ::fcntl(ends[1], F_SETFL, 0) != 0) std::_Exit(13);
      }
      if (::dup2(ends[1], 1) < 0 || ::dup2(ends[1], 2) < 0) std::_Exit(11);
      ::alarm(c.bound);
      std::_Exit(gametest::RunRunner({"-game", c.game, "-frames", "10", "-noaudio", "-fixedclock", "-watchdog", "1"}));
    };
    EXPECT_EXIT(runBehindAnUnreadPipe(), ::testing::ExitedWithCode(3), "");
  }
  ::unsetenv("KF_TEST_WATCHDOG_DIR");
}

// Without a display a counted run still draws for real (OpenGL over EGL) when asked, and the
// captured frame is the room's colour.
TEST_F(RecordedRun, ACountedRunWithoutADisplayCapturesWhatItDraws) {
  const fs::path frames = dir_ / "frames";
  DataFile::GameData g = gametest::OneProbeGame("recordedrun", {{DataFile::Objt::kEventStep, 0, "kfl_RecordedRun_Probe_Step"}});
  g.rooms[0].width = 64;
  g.rooms[0].height = 48;
  g.rooms[0].colour = 0x00FF00;
  g.header.windowWidth = 64;
  g.header.windowHeight = 48;
  game_ = gametest::WriteGameFile(g, dir_ / "small.win");
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    if (const char* v = std::getenv(name)) saved.emplace_back(name, v), ::unsetenv(name);
  const int code = Run({"-frames", "2", "-capture", frames.string(), "1,2", "-realgraphics"});
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
  ASSERT_EQ(code, 0) << log_;
  const std::string first = Text(frames / "frame-000001.png"), second = Text(frames / "frame-000002.png");
  EXPECT_EQ(first.substr(1, 3), "PNG");
  EXPECT_EQ(first, second);  // a still room draws the same twice
  EXPECT_FALSE(fs::exists(frames / "frame-000003.png"));
}

// Captures count the run's frames: after a frame that changed room, -frames N still captures
// frame N, under its own number.
TEST_F(RecordedRun, CapturesCountTheRunsFramesAfterARoomChange) {
  const fs::path frames = dir_ / "frames";
  DataFile::GameData g = gametest::OneProbeGame("restarted", {{DataFile::Objt::kEventStep, 0, "kfl_RecordedRun_Restart_Step"}});
  g.rooms[0].width = 64;
  g.rooms[0].height = 48;
  g.header.windowWidth = 64;
  g.header.windowHeight = 48;
  game_ = gametest::WriteGameFile(g, dir_ / "restarted.win");
  g_restartSteps = 0;
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    if (const char* v = std::getenv(name)) saved.emplace_back(name, v), ::unsetenv(name);
  const int code = Run({"-frames", "3", "-capture", frames.string(), "2,3", "-realgraphics"});
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
  ASSERT_EQ(code, 0) << log_;
  EXPECT_GE(g_restartSteps, 2);
  EXPECT_TRUE(fs::exists(frames / "frame-000002.png"));
  EXPECT_TRUE(fs::exists(frames / "frame-000003.png"));
  EXPECT_EQ(std::distance(fs::directory_iterator(frames), fs::directory_iterator()), 2);
}

}  // namespace

}  // namespace RecordedRun_test
