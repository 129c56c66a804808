// The sound controller in the game as built, on the fixed clock and the WAV audio device: the
// two groups loading music first with the controller's lines at fixed frames, one music track
// at a time (play, swap, stop with their fades and delayed stops), the rooms' music, the
// volumes heard in the mixed samples, the listeners on the camera and the debug text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/AudioSystem.h"
#include "game/objects/controllers/ControllerRunTestSupport.h"

namespace obj_sound_controller_test {

using controller_testing::BootedGame;
using controller_testing::Count;
using controller_testing::Lines;
using controller_testing::LogFromStart;
using controller_testing::SaveArea;
using containers_testing::S;
using kfl::Value;

constexpr double kDay = 29;      // snd_music_day, music group
constexpr double kNight = 30;    // snd_music_night, music group
constexpr double kTitle = 31;    // snd_music_title, music group
constexpr double kAmbience = 37; // snd_ambience, music group
constexpr double kCharge = 3;    // snd_cannon_charge, effects group

const std::string kLoadedLine =
    "INFO obj_sound_controller: An audio group was loaded in async, current aggregate loaded value: ";

struct Controller {
  Controller() : g(area) {}
  ZQObjectBase* Object() {
    const std::vector<ZQObjectBase*> list = g.Game().Instances("obj_sound_controller");
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? nullptr : list[0];
  }
  Value Self() { return BootedGame::Instance(Object()); }
  Value Call(const char* method, std::vector<Value> args = {}) { return g.S().Call(Self(), method, std::move(args)); }
  Value Get(const char* name) { return g.InstanceMember("obj_sound_controller", name); }
  Value B(const char* name, std::vector<Value> args = {}) { return g.S().Builtin(name, std::move(args)); }
  Value Asset(const char* name) { return B("asset_get_index", {S(name)}); }
  bool Truthy(const char* name, const Value& v) { return kfl::truthy(B(name, {v})); }
  double Real(const char* name, std::vector<Value> args) { return kfl::real(B(name, std::move(args))); }
  double Music() { return kfl::real(Get("current_music")); }
  bool Step(int n = 1) { return g.Game().Step(n); }
  // Both groups in, a frame at a time.
  void Load() {
    for (int i = 0; i < 20 && !kfl::truthy(Get("loaded")); ++i) ASSERT_TRUE(Step());
    ASSERT_TRUE(kfl::truthy(Get("loaded")));
  }
  // The title room, where the boot's own room change can no longer come in the middle of a
  // test; its music stopped.
  void ToTitle() {
    B("room_goto", {Asset("rm_title")});
    ASSERT_TRUE(Step());
    ASSERT_EQ(g.Game().Instances("obj_main_menu").size(), 1u);
    ASSERT_EQ(BootedGame::Show(Call("stop_music")), "true");
    ASSERT_TRUE(Step());
  }
  void SetVolumes(double master, double music, double sound) {
    const Value settings = g.Global("settings");
    g.S().SetMember(settings, "master_volume", master);
    g.S().SetMember(settings, "music_volume", music);
    g.S().SetMember(settings, "sound_volume", sound);
    Call("set_all_volumes");
  }
  // The instance's events, as the runner runs them (event_perform on it).
  void Perform(double type, double number) {
    g.S().Builtin("event_perform", {type, number}, Object());
  }

  SaveArea area;
  LogFromStart log;
  BootedGame g;
};

// The groups load music first, one a frame; `loaded` turns true with the second line only.
TEST(SoundController, GroupsLoadMusicFirstAndLoadedTurnsTrueWithTheLastLine) {
  Controller c;
  ASSERT_TRUE(c.g.Game().Loaded());
  EXPECT_FALSE(kfl::truthy(c.Get("loaded")));
  std::vector<std::string> loader;
  for (const std::string& l : Lines())
    if (l.rfind("INFO scr_load_audio_groups:", 0) == 0) loader.push_back(l);
  ASSERT_EQ(loader.size(), 1u);
  EXPECT_EQ(loader[0], "INFO scr_load_audio_groups: Audio group loading was initialized for audiogroup_music");

  int falseAt = -1, trueAt = -1;
  for (int step = 1; step <= 10; ++step) {
    Lines().clear();
    ASSERT_TRUE(c.Step());
    if (Count(kLoadedLine + "FALSE") == 1) falseAt = step;
    if (Count(kLoadedLine + "TRUE") == 1) trueAt = step;
    EXPECT_EQ(kfl::truthy(c.Get("loaded")), trueAt > 0) << "step " << step;
    if (falseAt == step) {
      EXPECT_EQ(Count("INFO scr_load_audio_groups: Audio group loading was initialized for audiogroup_sfx"), 1);
    }
  }
  // On the fixed clock a group started in a frame is in by the next.
  EXPECT_EQ(falseAt, 1);
  EXPECT_EQ(trueAt, 2);
  for (const std::string& l : Lines()) EXPECT_EQ(l.find("obj_sound_controller"), std::string::npos) << l;
}

// A controller made once both groups are in is loaded at once and writes nothing; its Clean Up
// frees its emitter.
TEST(SoundController, BothGroupsAlreadyLoadedMeansLoadedAtOnceAndNoLine) {
  Controller c;
  c.Load();
  Lines().clear();
  const Value second = c.B("instance_create_depth", {0.0, 0.0, 0.0, c.Asset("obj_sound_controller")});
  auto of = [&](const char* name) { return c.B("variable_instance_get", {second, S(name)}); };
  EXPECT_EQ(BootedGame::Show(of("loaded")), "true");
  EXPECT_EQ(BootedGame::Show(of("current_music")), "-1");
  EXPECT_EQ(BootedGame::Show(of("is_sfx_disabled")), "false");
  for (const std::string& l : Lines()) {
    EXPECT_EQ(l.find("obj_sound_controller"), std::string::npos) << l;
    EXPECT_EQ(l.find("scr_load_audio_groups"), std::string::npos) << l;
  }
  const Value emitter = of("emitter_sfx");
  ASSERT_TRUE(c.Truthy("audio_emitter_exists", emitter));
  c.B("instance_destroy", {second});
  EXPECT_FALSE(c.Truthy("audio_emitter_exists", emitter)) << "its Clean Up frees the emitter";
  ASSERT_TRUE(c.Step());
}

TEST(SoundController, PlayMusicRefusesMissingAndPlayingTracksAndRestartsAPausedOne) {
  Controller c;
  c.Load();
  // A missing sound: the line, false, nothing else.
  Lines().clear();
  EXPECT_EQ(BootedGame::Show(c.Call("play_music", {999.0})), "false");
  EXPECT_EQ(Count("WARN obj_sound_controller.play_music: No music found for id: 999"), 1);
  EXPECT_EQ(c.Music(), -1);

  EXPECT_EQ(BootedGame::Show(c.Call("play_music", {kTitle})), "true");
  const double first = c.Music();
  ASSERT_TRUE(c.Step());
  EXPECT_TRUE(c.Truthy("audio_is_playing", first));
  EXPECT_EQ(BootedGame::Show(c.Call("play_music", {kTitle})), "false") << "a playing track is not restarted";
  EXPECT_EQ(c.Music(), first);
  Lines().clear();
  EXPECT_EQ(BootedGame::Show(c.Call("play_music")), "false") << "no sound: -1";
  EXPECT_EQ(Count("WARN obj_sound_controller.play_music: No music found for id: -1"), 1);
  ASSERT_TRUE(c.Step());
  EXPECT_TRUE(c.Truthy("audio_is_playing", first));

  c.B("audio_pause_sound", {first});
  ASSERT_TRUE(c.Truthy("audio_is_paused", first));
  EXPECT_EQ(BootedGame::Show(c.Call("play_music", {kTitle})), "true");
  EXPECT_FALSE(c.Truthy("audio_exists", first)) << "the paused voice is stopped";
  EXPECT_NE(c.Music(), first);
  EXPECT_TRUE(c.Truthy("audio_is_playing", c.Music()));

  // Not instant: the sound's own gain rises to 1 over 10 s (a tenth in one second).
  c.B("audio_sound_gain", {kDay, 0.0, 0.0});
  EXPECT_EQ(BootedGame::Show(c.Call("play_music", {kDay, true, false})), "true");
  ASSERT_TRUE(c.Step(60));
  EXPECT_NEAR(c.Real("audio_sound_get_gain", {kDay}), 0.1, 0.01);
  EXPECT_TRUE(c.Truthy("audio_is_playing", c.Music()));
}

// stop_music and music_swap: what each call answers at once, what becomes of the track that was
// playing and what the current music is afterwards.
TEST(SoundController, StopAndSwapAnswerAtOnceAndLeaveTheTracksAsTheyShould) {
  enum Before { kNone, kPlaying, kPaused, kSilent };
  enum Current { kMinusOne, kOld, kNew };
  struct Case {
    const char* name;
    Before before;
    const char* method;
    std::vector<Value> args;
    const char* answer;
    bool oldExists;  // right after the call
    Current current;
    double newGain;  // the new voice's gain right after the call
  };
  const Value u = kfl::undefined();
  const std::vector<Case> cases = {
      {"stop, no music", kNone, "stop_music", {}, "true", false, kMinusOne, 0},
      {"stop()", kPlaying, "stop_music", {}, "true", false, kMinusOne, 0},
      {"stop(0)", kPlaying, "stop_music", {0.0}, "true", false, kMinusOne, 0},
      {"stop(5)", kPlaying, "stop_music", {5.0}, "false", true, kOld, 0},
      {"stop(5), paused", kPaused, "stop_music", {5.0}, "true", false, kMinusOne, 0},
      {"stop(5), gain about 0", kSilent, "stop_music", {5.0}, "true", false, kMinusOne, 0},
      {"swap, no fade", kPlaying, "music_swap", {kNight, false}, "undefined", false, kNew, 1},
      {"swap, fade", kPlaying, "music_swap", {kNight}, "undefined", true, kNew, 0},
      {"swap, paused", kPaused, "music_swap", {kNight, true}, "undefined", false, kNew, 0},
      {"swap, gain about 0", kSilent, "music_swap", {kNight}, "undefined", false, kNew, 0},
      {"swap to nothing", kPlaying, "music_swap", {}, "undefined", true, kMinusOne, 0},
      {"swap to a missing sound", kPlaying, "music_swap", {999.0, u}, "undefined", true, kMinusOne, 0},
      {"swap to nothing, no fade", kPlaying, "music_swap", {-1.0, false}, "undefined", false, kMinusOne, 0},
      {"swap, no music before", kNone, "music_swap", {kNight}, "undefined", false, kNew, 0},
  };
  Controller c;
  c.Load();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c.B("audio_stop_all");
    c.g.SetInstanceMember("obj_sound_controller", "current_music", -1.0);
    ASSERT_TRUE(c.Step());
    double old = -1;
    if (k.before != kNone) {
      ASSERT_EQ(BootedGame::Show(c.Call("play_music", {kDay})), "true");
      old = c.Music();
      ASSERT_TRUE(c.Step());
      if (k.before == kPaused) c.B("audio_pause_sound", {old});
      if (k.before == kSilent) c.B("audio_sound_gain", {old, 0.000001, 0.0});
    }
    EXPECT_EQ(BootedGame::Show(c.Call(k.method, k.args)), k.answer);
    if (old >= 0) {
      EXPECT_EQ(c.Truthy("audio_exists", old), k.oldExists);
    }
    switch (k.current) {
      case kMinusOne: EXPECT_EQ(c.Music(), -1); break;
      case kOld: EXPECT_EQ(c.Music(), old); break;
      case kNew:
        EXPECT_NE(c.Music(), old);
        EXPECT_TRUE(c.Truthy("audio_is_playing", c.Music()));
        EXPECT_EQ(BootedGame::Show(c.B("audio_get_name", {c.Music()})), "snd_music_night");
        EXPECT_NEAR(c.Real("audio_sound_get_gain", {c.Music()}), k.newGain, 1e-6);
        break;
    }
  }
  c.B("audio_stop_all");
  ASSERT_TRUE(c.Step());
}

// stop_music(5): the fade over 5000 ms, the line and the stop 300 frames later; a second call
// during the fade starts a new fade from the gain reached and a second delayed stop.
TEST(SoundController, AFadeOutStopsItsVoiceThreeHundredFramesLater) {
  Controller c;
  c.Load();
  c.ToTitle();
  ASSERT_EQ(BootedGame::Show(c.Call("play_music", {kTitle})), "true");
  const double voice = c.Music();
  ASSERT_TRUE(c.Step());
  Lines().clear();
  EXPECT_EQ(BootedGame::Show(c.Call("stop_music", {5.0})), "false");
  const std::string stopped = "Stopping audio 'snd_music_title' with gain 0.00";
  ASSERT_TRUE(c.Step(150));
  EXPECT_NEAR(c.Real("audio_sound_get_gain", {voice}), 0.5, 0.01);
  ASSERT_TRUE(c.Step(149));
  EXPECT_EQ(Count(stopped), 0);
  EXPECT_TRUE(c.Truthy("audio_exists", voice));
  EXPECT_EQ(c.Music(), voice) << "the fading voice stays the current music";
  ASSERT_TRUE(c.Step());
  EXPECT_EQ(Count(stopped), 1);
  EXPECT_FALSE(c.Truthy("audio_exists", voice));
  EXPECT_EQ(BootedGame::Show(c.Call("stop_music", {5.0})), "true") << "the voice is gone";

  // Twice: the second fade starts from 0.8 at frame 60; the first stop comes at frame 300 with
  // the gain the second fade has reached after 240 of its 300 frames (0.8 x 0.2), the second
  // stop at frame 360.
  ASSERT_EQ(BootedGame::Show(c.Call("play_music", {kTitle})), "true");
  const double again = c.Music();
  ASSERT_TRUE(c.Step());
  Lines().clear();
  EXPECT_EQ(BootedGame::Show(c.Call("stop_music", {5.0})), "false");
  ASSERT_TRUE(c.Step(60));
  const double reached = c.Real("audio_sound_get_gain", {again});
  EXPECT_NEAR(reached, 0.8, 0.01);
  EXPECT_EQ(BootedGame::Show(c.Call("stop_music", {5.0})), "false");
  ASSERT_TRUE(c.Step(150));
  EXPECT_NEAR(c.Real("audio_sound_get_gain", {again}), reached * 0.5, 0.01);
  ASSERT_TRUE(c.Step(90));
  EXPECT_EQ(Count("Stopping audio 'snd_music_title' with gain 0.16"), 1);
  EXPECT_FALSE(c.Truthy("audio_exists", again));
  ASSERT_TRUE(c.Step(60));
  int lines = 0;
  for (const std::string& l : Lines()) lines += l.rfind("Stopping audio", 0) == 0;
  EXPECT_EQ(lines, 2) << "the second stop comes too";
}

// A swap with a fade: the old voice falls over 5 s and stops at frame 301, the new one rises
// over 10 s; a swap to the track that plays starts a second voice of it.
TEST(SoundController, ASwapCrossFadesAndStopsTheOldVoiceAtFrame301) {
  Controller c;
  c.Load();
  c.ToTitle();
  ASSERT_EQ(BootedGame::Show(c.Call("play_music", {kDay})), "true");
  const double day = c.Music();
  ASSERT_TRUE(c.Step());
  c.Call("music_swap", {kNight});
  const double night = c.Music();
  ASSERT_TRUE(c.Step(150));
  EXPECT_NEAR(c.Real("audio_sound_get_gain", {day}), 0.5, 0.01);
  EXPECT_NEAR(c.Real("audio_sound_get_gain", {night}), 0.25, 0.01);
  ASSERT_TRUE(c.Step(150));
  EXPECT_TRUE(c.Truthy("audio_exists", day));
  ASSERT_TRUE(c.Step());
  EXPECT_FALSE(c.Truthy("audio_exists", day));
  EXPECT_TRUE(c.Truthy("audio_is_playing", night));

  c.Call("music_swap", {kNight});
  EXPECT_NE(c.Music(), night);
  EXPECT_TRUE(c.Truthy("audio_exists", night)) << "the old voice of the same track fades out";
  EXPECT_TRUE(c.Truthy("audio_is_playing", c.Music()));
  c.B("audio_stop_all");
  ASSERT_TRUE(c.Step());
}

TEST(SoundController, RoomStartPlaysTheTitleMusicAndTheLevelAmbience) {
  Controller c;
  c.Load();
  // The boot room is neither: nothing stops, nothing starts.
  ASSERT_EQ(BootedGame::Show(c.Call("play_music", {kDay})), "true");
  const double day = c.Music();
  const double effect = c.Real("audio_play_sound", {kCharge, 1.0, false});
  c.Perform(7, 4);
  EXPECT_EQ(c.Music(), day);
  EXPECT_TRUE(c.Truthy("audio_is_playing", day));
  EXPECT_TRUE(c.Truthy("audio_is_playing", effect));
  EXPECT_FALSE(c.Truthy("audio_is_playing", kTitle));
  EXPECT_FALSE(c.Truthy("audio_is_playing", kAmbience));

  c.B("room_goto", {c.Asset("rm_title")});
  ASSERT_TRUE(c.Step());
  ASSERT_EQ(c.g.Game().Instances("obj_main_menu").size(), 1u);
  EXPECT_FALSE(c.Truthy("audio_exists", day));
  EXPECT_FALSE(c.Truthy("audio_exists", effect));
  EXPECT_TRUE(c.Truthy("audio_is_playing", kTitle));
  EXPECT_EQ(BootedGame::Show(c.B("audio_get_name", {c.Music()})), "snd_music_title");
  EXPECT_TRUE(kfl::truthy(c.B("audio_sound_get_loop", {c.Music()}))) << "the title music loops";
}

// The level room, emptied first: its own instances need the level's set-up, which has nothing
// to do with the music.
TEST(SoundController, TheLevelRoomStartsTheAmbienceEvenWithEffectsOff) {
  Controller c;
  c.Load();
  c.B("room_goto", {c.Asset("rm_title")});
  ASSERT_TRUE(c.Step());
  const double title = c.Music();
  ASSERT_TRUE(c.Truthy("audio_is_playing", title));
  c.g.SetInstanceMember("obj_sound_controller", "is_sfx_disabled", true);
  c.B("room_instance_clear", {c.Asset("rm_island")});
  c.B("room_goto", {c.Asset("rm_island")});
  ASSERT_TRUE(c.Step());
  EXPECT_TRUE(c.Truthy("audio_is_playing", kAmbience)) << "even with effects off";
  EXPECT_TRUE(c.Truthy("audio_is_playing", title)) << "no stop in the level room";
  EXPECT_EQ(c.Music(), title);
}

// Interleaved 16-bit samples of the WAV output from a frame on.
std::vector<int16_t> Samples(const std::filesystem::path& wav, size_t from, size_t frames) {
  const std::string bytes = controller_testing::ReadFile(wav);
  std::vector<int16_t> out(frames * 2, 0);
  const size_t at = 44 + from * 4;
  if (bytes.size() >= at + frames * 4) std::memcpy(out.data(), bytes.data() + at, frames * 4);
  return out;
}
size_t FramesWritten(const std::filesystem::path& wav) {
  const size_t size = controller_testing::ReadFile(wav).size();
  return size < 44 ? 0 : (size - 44) / 4;
}

// The volumes as heard: a sound of each group mixed with the settings 0.5, 0.6 and 1 against
// the same sound at full volume, sample by sample from its first mixed block.
TEST(SoundController, TheVolumesScaleTheMixFromTheFirstBlock) {
  Controller c;
  c.Load();
  const std::filesystem::path wav = c.area.Root() / "run.wav";
  constexpr size_t kFrames = 3 * 800;  // three game frames at 48000 Hz
  auto heard = [&](double sound, double master, double music, double effects) {
    c.SetVolumes(master, music, effects);
    const size_t from = FramesWritten(wav);
    const double voice = c.Real("audio_play_sound", {sound, 1.0, false});
    EXPECT_TRUE(c.Step(3));
    c.B("audio_stop_sound", {voice});
    EXPECT_TRUE(c.Step(2));
    return Samples(wav, from, kFrames);
  };
  struct Case {
    double sound;
    double ratio;
  } cases[] = {{kTitle, 0.3}, {kCharge, 0.5}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sound);
    const std::vector<int16_t> full = heard(k.sound, 1, 1, 1);
    const std::vector<int16_t> set = heard(k.sound, 0.5, 0.6, 1);
    size_t first = 0;
    while (first < full.size() && full[first] == 0) ++first;
    ASSERT_LT(first, size_t(800 * 2)) << "the sound is heard in the first block";
    // Block by block, the loudness (root mean square) of the set mix against the full one.
    for (size_t block = 0; block < 3; ++block) {
      double f = 0, v = 0;
      for (size_t i = block * 1600; i < (block + 1) * 1600; ++i) {
        f += double(full[i]) * full[i];
        v += double(set[i]) * set[i];
      }
      ASSERT_GT(std::sqrt(f / 1600), 100) << "block " << block << " loud enough to measure";
      EXPECT_NEAR(std::sqrt(v / f), k.ratio, 0.003) << "block " << block;
    }
  }
}

TEST(SoundController, ListenersFollowTheCameraEachStepAndPointAlongY) {
  Controller c;
  c.Load();
  auto data = [&](const char* key) {
    const Value map = c.B("audio_listener_get_data", {0.0});
    const double v = kfl::real(c.B("ds_map_find_value", {map, S(key)}));
    c.B("ds_map_destroy", {map});
    return v;
  };
  EXPECT_EQ(data("lookat_x"), 0);
  EXPECT_EQ(data("lookat_y"), 1);
  EXPECT_EQ(data("lookat_z"), 0);
  EXPECT_EQ(data("up_x"), 0);
  EXPECT_EQ(data("up_y"), 0);
  EXPECT_EQ(data("up_z"), 1);
  const Value position = c.g.Of("camera", "position");
  for (double x : {123.0, -40.5}) {
    c.g.S().SetMember(position, "x", x);
    c.g.S().SetMember(position, "y", x * 2);
    c.g.S().SetMember(position, "z", 77.0);
    ASSERT_TRUE(c.Step());
    EXPECT_EQ(data("x"), x);
    EXPECT_EQ(data("y"), x * 2);
    EXPECT_EQ(data("z"), 0) << "the listeners stay at height 0";
  }
}

// The executable as a player starts it, on the fixed clock for 900 frames into a WAV file: the
// boot is silent, the title's music follows it at the music's loudness (the settings at full
// volume, so the mix is the track as its group holds it) with no sample at full scale, and a
// second run writes the same bytes.
TEST(SoundController, TheExecutableMixesTheTitleMusicAfterTheBootTheSameEveryRun) {
  SaveArea area;
  area.Write("save.ini", "[settings]\r\nmaster_volume=\"1\"\r\nmusic_volume=\"1\"\r\n");
  auto run = [&](const char* name) {
    const std::filesystem::path wav = area.Root() / name;
    const pid_t pid = controller_testing::StartExecutable(
        {"-fixedclock", "-frames", "900", "-wavaudio", wav.string(), "-output", (area.Root() / "run.log").string()});
    EXPECT_GE(pid, 0);
    EXPECT_EQ(controller_testing::WaitForExit(pid), 0) << controller_testing::ReadFile(area.Root() / "run.log");
    return wav;
  };
  const std::filesystem::path first = run("first.wav"), second = run("second.wav");
  EXPECT_NE(controller_testing::ReadFile(area.Root() / "run.log").find("Room switch from rm_boot to rm_title"),
            std::string::npos);
  ASSERT_EQ(FramesWritten(first), size_t(900 * 800)) << "15 s at 48000 Hz";
  EXPECT_TRUE(controller_testing::ReadFile(first) == controller_testing::ReadFile(second)) << "the runs differ";
  const std::vector<int16_t> mix = Samples(first, 0, 900 * 800);
  size_t heard = 0;
  while (heard < mix.size() && mix[heard] == 0) ++heard;
  const size_t titleFrame = heard / 2 / 800;
  EXPECT_GT(titleFrame, 180u) << "nothing is heard during the boot";
  EXPECT_LT(titleFrame, 240u) << "the title room starts its music";
  for (size_t i = 0; i < mix.size(); ++i)
    ASSERT_TRUE(mix[i] > -32767 && mix[i] < 32767) << "clipped at sample " << i;
  // The track's level is its power over both channels: the mix pans a centred sound at 0.7071
  // a side, so the two halves' powers add up to the track's.
  const size_t from = heard & ~size_t(1);
  double sum = 0;
  for (size_t i = from; i < mix.size(); ++i) sum += double(mix[i]) * mix[i];
  const double rms = 20 * std::log10(std::sqrt(sum / double((mix.size() - from) / 2)) / 32768);
  EXPECT_GE(rms, -21) << "the music's band";
  EXPECT_LE(rms, -15) << "the music's band";
}

// With no listener (audio off, which the game never runs with) the loops over the listeners
// do nothing and the debug text lists none.
TEST(SoundController, NoListenerMakesTheListenerLoopsDoNothing) {
  Controller c;
  c.Load();
  Audio_SetDisabled(true);
  EXPECT_EQ(kfl::real(c.B("audio_get_listener_count")), 0);
  c.SetVolumes(0.1, 0.1, 0.1);
  c.Perform(3, 0);
  const std::string text = BootedGame::Show(c.Call("get_debug_text"));
  Audio_SetDisabled(false);
  EXPECT_NE(text.find("\nNum audio listeners: 0"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nListener "), std::string::npos) << text;
  ASSERT_TRUE(c.Step());
}

TEST(SoundController, TheDebugTextGivesItsLinesInOrder) {
  Controller c;
  c.Load();
  const Value position = c.g.Of("camera", "position");
  c.g.S().SetMember(position, "x", 10.4);
  c.g.S().SetMember(position, "y", 20.6);
  ASSERT_TRUE(c.Step());
  const Value vector = c.g.S().New("Vector3", {10.4, 20.6, 0.0});
  const std::string pos = BootedGame::Show(c.g.S().Call(vector, "to_string", {true}));
  EXPECT_EQ(BootedGame::Show(c.Call("get_debug_text")),
            "\nMusic: undefined\nMusic gain: undefined\nMusic playing: FALSE\nSFX emitter gain: 1"
            "\nNum audio playing: 0\nNum audio listeners: 1\nListener 0 pos: " + pos);
  ASSERT_EQ(BootedGame::Show(c.Call("play_music", {kTitle})), "true");
  ASSERT_TRUE(c.Step());
  EXPECT_EQ(BootedGame::Show(c.Call("get_debug_text")),
            "\nMusic: snd_music_title\nMusic gain: 1\nMusic playing: TRUE\nSFX emitter gain: 1"
            "\nNum audio playing: 1\nNum audio listeners: 1\nListener 0 pos: " + pos);
  c.B("audio_pause_sound", {c.Music()});
  const std::string paused = BootedGame::Show(c.Call("get_debug_text"));
  EXPECT_NE(paused.find("\nMusic playing: FALSE\n"), std::string::npos) << paused;
  c.B("audio_stop_all");
  ASSERT_TRUE(c.Step());
}

}  // namespace obj_sound_controller_test
