// The sound helpers in the running game on the fixed clock with the WAV output, which is
// pulled a game frame at a time: the audio groups loading one after the other with their log,
// the effects switch of a stand-in sound controller, the overlap rule, the pitch range, the
// list of playing sounds, and the listeners as the engine keeps them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "audio/AudioEngine.h"
#include "game/scripts/settings/SaveAreaRunTestSupport.h"

namespace scr_sound_test {

using kfl::Value;
using settings_testing::Str;

struct WavOutput {
  static std::vector<std::string> Get(const std::filesystem::path& root) {
    return {"-fixedclock", "-wavaudio", (root / "run.wav").string()};
  }
};

constexpr double kCharge = 3;  // snd_cannon_charge, 1.5 s, effects group
constexpr double kHurt = 0;    // snd_player_hurt_low, effects group

class Sound : public settings_testing::SaveAreaRun<WavOutput> {
 protected:
  void SetUp() override {
    SaveAreaRun::SetUp();
    controller = Keep(S().Builtin("json_parse", {Str("{\"is_sfx_disabled\": false}")}));
    S().SetGlobal("sound_controller", controller);
    // The loader keeps the groups it started and those refused on its caller, which is the
    // sound controller in the game and the global object here.
    S().SetGlobal("started_groups", Keep(S().Builtin("array_create", {0.0})));
    S().SetGlobal("failed_groups", Keep(S().Builtin("array_create", {0.0})));
    UnloadGroups();
  }
  void TearDown() override {
    S().Builtin("audio_stop_all");
    SaveAreaRun::TearDown();
  }
  void SetEffectsOff(bool off) { S().SetMember(controller, "is_sfx_disabled", off); }
  Value Groups() { return Keep(S().Builtin("json_parse", {Str("[1, 2]")})); }
  // Neither group loaded, as at the game's start: the suite's game is one run, and a test before
  // may have loaded them (a load ends in a frame on the fixed clock, an unload once its sounds
  // are silent).
  void UnloadGroups() {
    auto settled = [] { return ZQAL_GroupCanLoad(1) && ZQAL_GroupCanLoad(2); };
    for (int i = 0; i < 30 && !settled(); ++i) {
      for (double group : {1.0, 2.0}) S().Builtin("audio_group_unload", {group});
      ASSERT_TRUE(Game().Step());
    }
    ASSERT_TRUE(settled());
  }
  // Both groups loaded, a frame at a time.
  void LoadGroups() {
    const Value groups = Groups();
    for (int i = 0; i < 3000 && !kfl::truthy(Script("scr_load_audio_groups", {groups})); ++i) ASSERT_TRUE(Game().Step());
    ASSERT_TRUE(kfl::truthy(Script("scr_load_audio_groups", {groups})));
  }
  bool Playing(double sound) { return kfl::truthy(S().Builtin("audio_is_playing", {sound})); }
  // The lines of the loader only (the engine logs lines of its own).
  static std::vector<std::string> LoaderLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (l.find("scr_load_audio_groups") != std::string::npos) out.push_back(l);
    return out;
  }
  Value controller;
};

TEST_F(Sound, GroupsLoadOneAfterTheOther) {
  Value answer;
  EXPECT_TRUE(LoaderLines(Logged([&] { answer = Script("scr_load_audio_groups", {S().Builtin("array_create", {0.0})}); })).empty());
  EXPECT_EQ(Show(answer), "true");

  // On the fixed clock a group started in a frame is loaded by the next: two calls a frame show
  // the start, the progress while it loads, then the next group, then true with no line.
  const std::string init = "INFO scr_load_audio_groups: Audio group loading was initialized for ";
  auto progress = [](const char* group) {
    return std::string("INFO scr_load_audio_groups: Audio group '") + group + "' loading progress: 0%";
  };
  struct Call {
    std::vector<std::string> lines;
    const char* answer;
    bool secondLoading;
  };
  const std::vector<std::vector<Call>> frames = {
      {{{init + "audiogroup_sfx"}, "false", false}, {{progress("audiogroup_sfx")}, "false", false}},
      {{{init + "audiogroup_music"}, "false", true}, {{progress("audiogroup_music")}, "false", true}},
      {{{}, "true", false}, {{}, "true", false}},
  };
  const Value groups = Groups();
  for (size_t frame = 0; frame < frames.size(); ++frame) {
    for (const Call& expected : frames[frame]) {
      const std::vector<std::string> lines =
          LoaderLines(Logged([&] { answer = Script("scr_load_audio_groups", {groups}); }));
      EXPECT_EQ(lines, expected.lines) << "frame " << frame;
      EXPECT_EQ(Show(answer), expected.answer) << "frame " << frame;
      EXPECT_EQ(ZQAL_GroupIsLoading(2), expected.secondLoading) << "frame " << frame;  // untouched until its turn
    }
    ASSERT_TRUE(Game().Step());
  }
}

TEST_F(Sound, EffectsSwitchOverlapAndTheListOfPlayingSounds) {
  LoadGroups();
  const Value u = kfl::undefined();
  SetEffectsOff(true);
  struct Case {
    const char* script;
    std::vector<Value> args;
    bool plays;
  };
  const Case off[] = {
      {"scr_play_sound", {kCharge}, false},
      {"scr_play_sound", {kCharge, false, false, false, 1.0}, false},  // the other flags are not looked at
      {"scr_play_sound_at", {kCharge, 0.0, 0.0, 0.0}, false},
      {"scr_play_sound", {kCharge, u, u, u, u, true}, true},
      {"scr_play_sound_at", {kCharge, 0.0, 0.0, 0.0, u, u, u, u, true}, true},
  };
  for (const Case& c : off) {
    const double voice = kfl::real(Script(c.script, c.args));
    if (c.plays)
      EXPECT_GE(voice, 0) << c.script;
    else
      EXPECT_EQ(voice, -4) << c.script;
  }
  S().Builtin("audio_stop_all");
  ASSERT_TRUE(Game().Step());
  SetEffectsOff(false);

  EXPECT_EQ(Show(Script("scr_get_all_audio_playing")), "[]");
  EXPECT_EQ(Show(Script("scr_is_any_audio_is_playing")), "false");
  // At their own pitch (a random one, 0.85 to 1.15, would make them last 78 to 106 frames).
  const double first = kfl::real(Script("scr_play_sound", {kCharge, u, u, false}));
  ASSERT_GE(first, 0);
  ASSERT_TRUE(Game().Step());
  EXPECT_EQ(kfl::real(Script("scr_play_sound", {kCharge})), -4);  // no overlap by default
  const double second = kfl::real(Script("scr_play_sound_at", {kCharge, 10.0, 20.0, 0.0, u, u, false}));
  EXPECT_GE(second, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(Show(Script("scr_get_all_audio_playing")), "[snd_cannon_charge]");  // listed once
  EXPECT_EQ(Show(Script("scr_is_any_audio_is_playing")), "true");
  // Frame counts hold: the 1.5 s sound (90 frames) still plays after 80 and is over after 100.
  ASSERT_TRUE(Game().Step(79));
  EXPECT_TRUE(Playing(kCharge));
  ASSERT_TRUE(Game().Step(20));
  EXPECT_FALSE(Playing(kCharge));

  Script("scr_play_sound", {kCharge});
  Script("scr_play_sound_at", {kCharge, 0.0, 0.0, 0.0});
  Script("scr_stop_sound", {kCharge});
  ASSERT_TRUE(Game().Step());
  EXPECT_EQ(Show(Script("scr_get_all_audio_playing")), "[]");
}

TEST_F(Sound, ThePitchIsJitteredWithinItsRange) {
  LoadGroups();
  std::set<double> pitches;
  for (int i = 0; i < 40; ++i) {
    const Value voice = Script(i % 2 ? "scr_play_sound" : "scr_play_sound_at",
                               i % 2 ? std::vector<Value>{kHurt, false} : std::vector<Value>{kHurt, 0.0, 0.0, 0.0});
    const double pitch = kfl::real(S().Builtin("audio_sound_get_pitch", {voice}));
    EXPECT_GE(pitch, 0.85);
    EXPECT_LE(pitch, 1.15);
    pitches.insert(pitch);
  }
  EXPECT_GT(pitches.size(), 30u);
  const Value plain = Script("scr_play_sound", {kHurt, false, false, false});
  EXPECT_EQ(kfl::real(S().Builtin("audio_sound_get_pitch", {plain})), 1);
  const Value plainAt = Script("scr_play_sound_at", {kHurt, 0.0, 0.0, 0.0, false, false, false});
  EXPECT_EQ(kfl::real(S().Builtin("audio_sound_get_pitch", {plainAt})), 1);
}

TEST_F(Sound, ListenersArePlacedAndTurned) {
  ASSERT_EQ(kfl::real(S().Builtin("audio_get_listener_count")), 1);
  const Value info = S().Builtin("audio_get_listener_info", {0.0});
  const Value index = S().Builtin("ds_map_find_value", {info, Str("index")});
  S().Builtin("ds_map_destroy", {info});
  // Position, look-at and up as the engine keeps them.
  auto data = [&] {
    const Value map = S().Builtin("audio_listener_get_data", {index});
    std::string out;
    for (const char* k : {"x", "y", "z", "lookat_x", "lookat_y", "lookat_z", "up_x", "up_y", "up_z"})
      out += (out.empty() ? "" : " ") + Show(S().Builtin("ds_map_find_value", {map, Str(k)}));
    S().Builtin("ds_map_destroy", {map});
    return out;
  };
  const Value u = kfl::undefined();
  struct Case {
    const char* script;
    std::vector<Value> args;
    const char* data;
  };
  const Case cases[] = {
      {"scr_move_audio_listeners_matrix", {Keep(S().Builtin("json_parse", {Str("[1,2,3,4,5,6,7,8,9,10]")}))},
       "1 2 3 4 5 6 7 8 9"},
      {"scr_move_audio_listeners_matrix", {}, "0 0 0 0 1 0 0 0 1"},
      {"scr_move_audio_listeners_vector", {Keep(S().Builtin("json_parse", {Str("{\"x\": 5, \"y\": 6}")})), 7.0},
       "5 6 7 0 1 0 0 0 1"},
      {"scr_move_audio_listeners_vector", {Keep(S().Builtin("json_parse", {Str("{\"x\": 1, \"y\": 2}")}))},
       "1 2 0 0 1 0 0 0 1"},
      {"scr_move_audio_listeners_orientation", {1.0, 0.0, 0.0, 0.0, 1.0, 0.0}, "1 2 0 1 0 0 0 1 0"},
      {"scr_move_audio_listeners_orientation", {u, u, u, u, u, u}, "1 2 0 0 1 0 0 0 1"},
  };
  for (const Case& c : cases) {
    Script(c.script, c.args);
    EXPECT_EQ(data(), c.data) << c.script;
  }
  // Fewer than nine numbers fail at the first missing one, before any listener moves.
  const std::string thrown =
      Thrown("scr_move_audio_listeners_matrix", {Keep(S().Builtin("json_parse", {Str("[9,9,9,9,9,9,9,9]")}))});
  EXPECT_EQ(thrown, "index out of bounds request 8 maximum size is 8");
  EXPECT_EQ(data(), "1 2 0 0 1 0 0 0 1");
}

TEST_F(Sound, MusicPlayersHoldTheirAudio) {
  const Value player = Keep(S().New("MusicPlayer"));
  EXPECT_EQ(Show(S().Builtin("struct_get_names", {player})), "[]");
  const Value audio = Keep(S().New("MusicPlayerAudio", {kCharge}));
  EXPECT_EQ(Show(S().Builtin("typeof", {S().Member(audio, "states")})), "int64");
  EXPECT_EQ(Show(S().Member(audio, "states")), "0");
  EXPECT_EQ(Show(S().Member(audio, "audio")), "3");
  EXPECT_EQ(Show(S().Member(Keep(S().New("MusicPlayerAudio")), "audio")), "undefined");
}

}  // namespace scr_sound_test
