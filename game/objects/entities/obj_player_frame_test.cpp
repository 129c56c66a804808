// The player's frame events and its sleep on the game's own data in the island room: the snore
// and the "z" stream of a new player and their end, the surprise, the draw methods and the shader
// each invincibility type picks (the calls recorded on their way to the real built-ins), the
// silhouette pass and what it leaves set, the safe position, the
// debug text, and what Clean Up releases or leaves to the statistics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "game/objects/props/RecordedBuiltinsTestSupport.h"
#include "graphics/surface/Surface.h"
#include "graphics/vertex/VertexBuffer.h"
#include "library/buffer/BufferTable.h"

namespace obj_player_frame_test {

using entity_room::EntityRoom;
using entity_room::S;
using entity_room::Show;
using entity_room::Sounds;
using kfl::Value;
using recorded_builtins::Calls;
using recorded_builtins::Recording;
namespace asset = kfl::asset;

class PlayerFrame : public EntityRoom {
 protected:
  void SetUp() override {
    EntityRoom::SetUp();
    // the effects' audio group loads in the background after the boot
    for (int i = 0; i < 300 && !kfl::truthy(s.Builtin("audio_group_is_loaded", {1.0})); ++i) ASSERT_TRUE(g.Game().Step(1));
    s.Builtin("audio_stop_all");
    s.SetMember(g.Global("sound_controller"), "is_sfx_disabled", false);
  }
  void TearDown() override {
    s.SetMember(g.Global("sound_controller"), "is_sfx_disabled", false);
    s.Call(g.Of("stats", "hp"), "set_vincible");
    EntityRoom::TearDown();
    s.Builtin("audio_stop_all");
  }
  // A player standing on the sand.
  double MakePlayer(double x = 100, double y = 300) { return player = Make(asset::obj_player, x, y, 4); }
  void State(const char* name) { s.Call(Get(player, "states"), "set_state", {S(name)}); }
  // "surprised", its bubble taken away at once (the bubble's own object is not part of this game
  // yet, and its owner's Destroy would ask it to go)
  void Surprise() {
    State("surprised");
    s.Builtin("instance_destroy", {Get(player, "speech_bubble")});
  }
  std::string StateName() { return Show(Of(player, "states", "state_name")); }
  bool Playing(int sound) { return kfl::truthy(s.Builtin("audio_is_playing", {double(sound)})); }
  int Played(int sound) {
    int n = 0;
    for (const entity_room::Sound& p : Sounds()) n += p.sound == sound;
    return n;
  }
  // The player's current draw method, its calls to the named built-ins recorded.
  std::vector<std::string> Draw(std::vector<const char*> names) {
    Recording r(s, std::move(names));
    s.Call(entity_room::BootedGame::Instance(Pointer(player)), "draw");
    return Calls();
  }
  double player = -4;
};

TEST_F(PlayerFrame, ANewPlayerSnoresAndStreamsZsEvenWithEffectsOffUntilSleepIsLeft) {
  for (bool effects_off : {false, true}) {
    SCOPED_TRACE(effects_off);
    s.Builtin("audio_stop_all");
    Sounds().clear();
    s.SetMember(g.Global("sound_controller"), "is_sfx_disabled", effects_off);
    MakePlayer();
    EXPECT_EQ(StateName(), "sleep");
    EXPECT_EQ(kfl::to_int(Get(player, "sprite_index")), asset::spr_player_sleeping);
    EXPECT_TRUE(kfl::truthy(Get(player, "visible")));
    ASSERT_EQ(Played(asset::snd_snore), 1);
    const Value z_type = s.Call(g.Global("spart_controller"), "get_parttype", {S("z")});
    EXPECT_TRUE(kfl::eq(Of(player, "pe_entity", "part_type"), z_type));
    EXPECT_EQ(kfl::real(Of(player, "pe_entity", "type")), 1) << "streaming";
    EXPECT_EQ(kfl::real(Of(player, "pe_entity", "particles_per_step")), 1);
    // the snore lasts 2 seconds and loops
    ASSERT_TRUE(g.Game().Step(200));
    EXPECT_TRUE(Playing(asset::snd_snore));
    Surprise();
    EXPECT_FALSE(Playing(asset::snd_snore));
    EXPECT_EQ(kfl::real(Of(player, "pe_entity", "type")), 0) << "the stream stops at once";
    EXPECT_EQ(kfl::real(Of(player, "pe_entity", "particles_per_step")), 0);
    s.Builtin("instance_destroy", {player});
  }
}

TEST_F(PlayerFrame, TheSurpriseSoundsOnceWithABubbleAndTheLastFrameHoldsUntilDefault) {
  MakePlayer();
  State("surprised");
  EXPECT_EQ(kfl::to_int(Get(player, "sprite_index")), asset::spr_player_surprised);
  const Value bubble = Get(player, "speech_bubble");
  ASSERT_TRUE(kfl::truthy(s.Builtin("instance_exists", {bubble})));
  EXPECT_EQ(kfl::to_int(s.Builtin("variable_instance_get", {bubble, S("content")})), asset::spr_surprise_mark);
  EXPECT_EQ(kfl::real(s.Builtin("variable_instance_get", {bubble, S("time_to_live")})), 2) << "1.5 s, in whole seconds";
  EXPECT_TRUE(kfl::eq(s.Builtin("variable_instance_get", {bubble, S("owner")}), Get(player, "id")));
  // entered again within the sound's 0.3 seconds: no second sound (a fresh bubble each time)
  s.Builtin("instance_destroy", {bubble});
  ASSERT_TRUE(g.Game().Step(2));
  State("sleep");
  Surprise();
  EXPECT_EQ(Played(asset::snd_surprise), 1);
  // the frames run out and the last one holds
  const double frames = Num(player, "image_number");
  bool held = false;
  for (int i = 0; i < 120 && !held; ++i) {
    ASSERT_TRUE(g.Game().Step(1));
    held = Num(player, "image_speed") == 0;
  }
  ASSERT_TRUE(held);
  EXPECT_GT(Num(player, "image_index"), frames - 1);
  EXPECT_LT(Num(player, "image_index"), frames);
  const double last = Num(player, "image_index");
  ASSERT_TRUE(g.Game().Step(30));
  EXPECT_EQ(Num(player, "image_index"), last);
  // still the flat picture, not the outlined model
  EXPECT_EQ(Draw({"shader_set_uniform_f"}), std::vector<std::string>{});
  State("default");
  EXPECT_EQ(Num(player, "image_speed"), 0);
  const std::vector<std::string> calls = Draw({"shader_set_uniform_f"});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("shader_set_uniform_f " + Show(Get(player, "outline_u_tsize")) + " ", 0), 0u) << calls[0];
}

TEST_F(PlayerFrame, AsleepTheDrawShowsTheSleepingFrameStandingAtThePlayer) {
  MakePlayer(120, 260);
  const std::vector<std::string> calls = Draw({"matrix_set", "shader_set_uniform_f"});
  for (const std::string& c : calls) EXPECT_EQ(c.rfind("shader_set_uniform_f", 0), std::string::npos) << "no outline";
  // the frame's matrix: turned upright about x, squeezed by the y scale, at the player's feet
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].rfind("matrix_set 2 [1,0,-0,0,-0,", 0), 0u) << calls[0];
  EXPECT_NE(calls[0].find(",120,260,4,1]"), std::string::npos) << calls[0];
  EXPECT_EQ(kfl::real(Get(player, "image_index")), 0);
  EXPECT_EQ(kfl::to_int(Get(player, "sprite_index")), asset::spr_player_sleeping);
}

TEST_F(PlayerFrame, TheModelDrawPicksItsShaderByTheInvincibilityType) {
  MakePlayer();
  Surprise();
  State("default");
  // the two shaders show alike; the solid pass is told by its colour
  const std::string outline = "shader_set_uniform_f " + Show(Get(player, "outline_u_tsize")) + " ";
  const std::string solid = "shader_set_uniform_f " + Show(Get(player, "outline_u_tsize_solid")) + " ";
  struct Case {
    double type;
    std::string shader, colour;
  } cases[] = {{0, outline, ""},
               {3, outline, ""},
               {2, solid, "2 [1,1,1,1]"},
               {1, solid, "2 [0.75294117647,0.24705882352,0.22745098039,1]"},
               {4, "", ""},
               {-1, "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    s.SetMember(Get(player, "hp"), "invincible_type", c.type);
    const std::vector<std::string> calls =
        Draw({"shader_set", "shader_set_uniform_f", "shader_set_uniform_f_array", "vertex_submit", "shader_reset"});
    if (c.shader.empty()) {
      EXPECT_TRUE(calls.empty()) << ::testing::PrintToString(calls);
      continue;
    }
    ASSERT_EQ(calls.size(), c.colour.empty() ? 4u : 5u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0].rfind("shader_set ", 0), 0u) << calls[0];
    EXPECT_EQ(calls[1].rfind(c.shader, 0), 0u) << calls[1];
    if (!c.colour.empty()) {
      EXPECT_NE(calls[2].find(c.colour), std::string::npos) << calls[2];
    }
    EXPECT_EQ(calls[calls.size() - 2].rfind("vertex_submit", 0), 0u);
    EXPECT_EQ(calls.back(), "shader_reset");
  }
}

TEST_F(PlayerFrame, TheSilhouettePassLeavesLessOrEqualNoFogAndNoShader) {
  MakePlayer();
  std::vector<std::string> calls;
  {
    Recording r(s, {"shader_set", "gpu_set_zfunc", "vertex_submit", "shader_reset", "gpu_set_fog"});
    ASSERT_TRUE(g.Game().Step(1));
    calls = Calls();
  }
  size_t at = 1;
  while (at < calls.size() && calls[at] != "gpu_set_zfunc 5") ++at;
  ASSERT_LT(at, calls.size()) << ::testing::PrintToString(calls);
  --at;
  const std::vector<std::string> want = {"shader_set ",        "gpu_set_zfunc 5",          "vertex_submit",
                                         "gpu_set_zfunc 4", "gpu_set_fog false 0 0 0", "shader_reset"};
  ASSERT_GE(calls.size(), at + want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(calls[at + i].rfind(want[i], 0), 0u) << calls[at + i];
  EXPECT_EQ(kfl::real(s.Builtin("gpu_get_zfunc")), 4);
  EXPECT_FALSE(kfl::truthy(kfl::at(s.Builtin("gpu_get_fog"), 0)));
  EXPECT_EQ(kfl::real(s.Builtin("shader_current")), -1);
}

TEST_F(PlayerFrame, OnlyStandingOnTheGroundInDefaultSavesThePosition) {
  // "interacting" is a substate of "default": the check reads the state alone, so it saves
  struct Case {
    const char* state;
    const char* substate;
    double lift;
    bool saved;
  } cases[] = {{"default", nullptr, 0, true}, {"default", "interacting", 0, true}, {"roll", nullptr, 0, false},
               {"sleep", nullptr, 0, false}, {"default", nullptr, 300, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + (c.substate ? c.substate : "") + " " + std::to_string(c.lift));
    MakePlayer(100, 300);
    State(c.state);
    if (c.substate) {
      s.Call(Get(player, "states"), "set_state_ext", {S(c.state), S(c.substate)});
      ASSERT_EQ(Show(Of(player, "states", "substate_name")), c.substate);
    }
    Set(player, "x", Value(150.0));
    Set(player, "z", Value(4.0 + c.lift));
    ASSERT_TRUE(g.Game().Step(16));
    if (c.saved) {
      EXPECT_GT(kfl::real(Of(player, "old_position", "x")), 140);
    } else {
      EXPECT_EQ(kfl::real(Of(player, "old_position", "x")), 100);
    }
    s.Builtin("instance_destroy", {player});
  }
}

TEST_F(PlayerFrame, TheDebugTextShowsNoColliderBrainOrCannonMachine) {
  MakePlayer();
  const std::string text = Show(s.Call(entity_room::BootedGame::Instance(Pointer(player)), "get_debug_text"));
  EXPECT_EQ(text.rfind("\nPosition: ", 0), 0u) << text;
  EXPECT_NE(text.find("\nLand type: "), std::string::npos);
  EXPECT_NE(text.find("\nDirection: "), std::string::npos);
  EXPECT_NE(text.find("\nHP: "), std::string::npos);
  EXPECT_EQ(text.find("Is on ground"), std::string::npos) << "no collider";
  const size_t state = text.find("Current state: ");
  ASSERT_NE(state, std::string::npos);
  EXPECT_EQ(text.find("Current state: ", state + 1), std::string::npos) << "only the body machine";
}

TEST_F(PlayerFrame, CleanUpReleasesTheFigureAndItsSourcesButLeavesTheSharedHealth) {
  const int sources = TimeSources();
  MakePlayer();
  const Value ts = Get(player, "ts_player_save_position");
  EXPECT_TRUE(kfl::truthy(s.Builtin("time_source_exists", {ts})));
  const Value hp = Get(player, "hp");
  EXPECT_TRUE(kfl::eq(hp, g.Of("stats", "hp")));
  s.Call(hp, "take_damage", {1.0});
  EXPECT_EQ(kfl::real(s.Call(hp, "get_invincibility_type")), 2);
  const Value roll = Get(player, "zmodel_roll");
  s.Builtin("instance_destroy", {player});
  EXPECT_FALSE(kfl::truthy(s.Builtin("time_source_exists", {ts})));
  EXPECT_EQ(kfl::real(s.Member(roll, "vertex_buffer")), -1);
  EXPECT_EQ(TimeSources(), sources) << "the player's, its cannon machine's and the land poll's sources are gone";
  // the shared health's window still closes after its 30 frames
  EXPECT_TRUE(kfl::truthy(s.Builtin("time_source_exists", {s.Member(hp, "ts_reset_invincibility")})));
  ASSERT_TRUE(g.Game().Step(31));
  EXPECT_EQ(kfl::real(s.Call(hp, "get_invincibility_type")), 0);
}

TEST_F(PlayerFrame, PlayersComeAndGoWithoutLeavingSurfacesBuffersOrSources) {
  const auto live = [&] {
    int buffers = 0;
    for (int32_t i = 0; i < VertexBuffer_Count(); ++i) buffers += VertexBuffer_Get(kVertexBufferFirst + i) != nullptr;
    return std::vector<int>{Surface_Count(), buffers, TimeSources()};
  };
  std::vector<int> counts[3];
  for (std::vector<int>& c : counts) {
    MakePlayer();
    ASSERT_TRUE(g.Game().Step(2));
    s.Builtin("instance_destroy", {player});
    s.Builtin("instance_destroy", {asset::obj_bedroll});
    ASSERT_TRUE(g.Game().Step(1));
    c = live();
  }
  EXPECT_EQ(counts[1], counts[0]);
  EXPECT_EQ(counts[2], counts[0]);
}

}  // namespace obj_player_frame_test
