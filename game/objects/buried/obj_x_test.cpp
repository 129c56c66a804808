// The X on the sand, in the level: how it lies and registers, the dig-up's four kinds over many
// seeded digs, the register's count through a dug-up chest, its Destroy; beside the real player,
// the prompt within its range (either side of its edge, the player's box settled), dug through
// the interact key, the hold's sound and its release, where the treasure comes up and a whole dig
// that ends in a broken chest's gold; and the picture its empty Draw leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/objects/buried/BuriedLevelTestSupport.h"
#include "game/objects/props/RecordedBuiltinsTestSupport.h"

namespace obj_x_test {

using kfl::Value;
using entity_room::S;
namespace asset = kfl::asset;

const int kStep = 60;  // frames a second on the fixed clock

// What the X's tests read.
template <class Room>
class XMarks : public Room {
 protected:
  using Room::Room;
  // An X made as the level makes it: on "instances", its height given before its Create.
  double MakeX(double x = 64, double y = 48, const char* z = R"({"z": 0})") {
    const Value settings = this->s.Builtin("json_parse", {S(z)});
    return this->Placed(kfl::real(this->s.Builtin("instance_create_layer", {x, y, S("instances"), double(asset::obj_x), settings})));
  }
  Value Interaction(double x_id) { return kfl::at(this->s.Member(this->Get(x_id, "interaction_handler"), "interactions"), 0); }
  std::string Bubble() {
    std::vector<double> bubbles = this->All(asset::obj_speech_bubble);
    return bubbles.empty() ? "none" : this->Show(this->Get(bubbles.back(), "content"));
  }
  std::vector<std::string> Sounds(const std::string& call, int sound) {
    std::vector<std::string> out;
    const std::string prefix = call + " " + this->Show(kfl::SoundRef(sound));
    for (const std::string& c : recorded_builtins::Calls())
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  // What came up since the test began.
  double Treasures() { return Buried() - buried; }
  double Buried() {
    double n = 0;
    for (int object : {asset::obj_chest, asset::obj_crate, asset::obj_jar, asset::obj_barrel_exp}) n += this->Count(object);
    return n;
  }
  double buried = 0;
};

// The X dug by the level's player through the interact key.
class XMarkInLevel : public XMarks<treasure_room::TreasureLevel> {
 protected:
  void SetUp() override {
    TreasureLevel::SetUp();
    buried = Buried();
  }
  // The player straight below the X at the given distance, as its interaction step measures it.
  double PlayerAt(double x_id, double distance) { return PlayerBeside(x_id, distance, 0, 1); }
};

TEST_F(XMarkInLevel, ItLiesFlatTintedAHairAboveItsHeightAndCountsFromItsCreate) {
  // The level's own X marks share the frame's quad, made before the test: the renderer's cache
  // forgets it while the test's marks make theirs, and has it back at the end.
  const Value renderer = g.Global("renderer"), cache = s.Member(renderer, "vbuff_map");
  const Value key = s.Call(renderer, "create_vbuff_lookup_key", {double(asset::spr_x), 0.0});
  s.SetGlobal("t_level_x_quad", s.Builtin("struct_get", {cache, key}));
  s.Builtin("struct_remove", {cache, key});
  const recorded_builtins::Recording frozen(s, {"vertex_freeze"});
  const double a = MakeX(64, 48, R"({"z": 8})"), b = MakeX(64, 48, R"({"z": 8})");
  EXPECT_EQ(Registered(), 2);
  for (double id : {a, b}) {
    EXPECT_EQ(Num(id, "xrotation"), 0);
    EXPECT_GE(Num(id, "z"), 8.001);
    EXPECT_LE(Num(id, "z"), 8.01);
    EXPECT_EQ(Num(id, "sprite_index"), asset::spr_x);
    EXPECT_EQ(kfl::real(s.Member(Get(id, "interaction_handler"), "interaction_range")), 22);
  }
  EXPECT_NE(Num(a, "z"), Num(b, "z"));
  // the one shared quad, in the half-way mix of the two colours (red lowest)
  ASSERT_EQ(recorded_builtins::Frozen().size(), 1u);
  const uint32_t colour = uint32_t(kfl::real(s.Builtin("merge_colour", {3817408.0, 12311535.0, 0.5})));
  const uint8_t rgba[4] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 255};
  EXPECT_NEAR(rgba[0], 215.5, 0.5);
  EXPECT_EQ(rgba[1], 141);
  EXPECT_NEAR(rgba[2], 122.5, 0.5);
  const std::vector<uint8_t>& bytes = recorded_builtins::Frozen()[0];
  int found = 0;
  for (size_t i = 0; i + 4 <= bytes.size(); ++i) found += std::equal(rgba, rgba + 4, bytes.begin() + long(i));
  EXPECT_EQ(found, 6);  // every corner of its two triangles
  EXPECT_EQ(Faults(), std::vector<std::string>{});
  for (double id : {a, b}) s.Builtin("instance_destroy", {id});
  s.Builtin("vertex_delete_buffer", {s.Builtin("struct_get", {cache, key})});
  if (kfl::is_undefined(g.Global("t_level_x_quad"))) s.Builtin("struct_remove", {cache, key});
  else s.Builtin("struct_set", {cache, key, g.Global("t_level_x_quad")});
  s.SetGlobal("t_level_x_quad", Value());
}

TEST_F(XMarkInLevel, ThePlayersStepShowsTheQuestionMarkWithinItsRange) {
  // The player's box breathes as it lands (its squash and stretch, whose springs come to rest
  // only slowly): out of reach, it lands and its scaler is set at rest; then the X is laid at the
  // distance probed, which holds on every frame after. The range of 22 takes 22 itself.
  struct Case {
    double distance;
    std::string bubble;
  };
  const Case cases[] = {{0, "? [E]"}, {21.5, "? [E]"}, {22, "? [E]"}, {22.5, "none"}, {40, "none"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    const double x = MakeX();
    const double player = PlayerBeside(x, 40, 1, 0);
    ASSERT_TRUE(Frames(60, false));
    s.Call(Get(player, "scaler"), "reset");
    ASSERT_TRUE(Frame(false));
    const double settled = Distance(player, x);
    ASSERT_TRUE(Frame(false));
    ASSERT_EQ(Distance(player, x), settled) << "the box still breathes";
    ASSERT_EQ(Bubble(), "none");
    Set(x, "x", Num(x, "x") + settled - c.distance);
    ASSERT_EQ(Distance(player, x), c.distance);
    for (int frame = 0; frame < 30; ++frame) {
      ASSERT_TRUE(Frame(false));
      ASSERT_EQ(Distance(player, x), c.distance) << "frame " << frame;
      if (frame >= 1) {
        ASSERT_EQ(Bubble(), c.bubble) << "frame " << frame;
      }
    }
    s.Builtin("instance_destroy", {player});
    s.Builtin("instance_destroy", {x});
    for (double bubble : All(asset::obj_speech_bubble)) s.Builtin("instance_destroy", {bubble});
    ASSERT_TRUE(Steps(1));
  }
}

TEST_F(XMarkInLevel, AHoldStartsTheDigOnceAndLettingGoEarlyDigsNothing) {
  const double x = MakeX(), other = MakeX(112, 8);
  const double player = PlayerAt(x, 10);
  ASSERT_TRUE(Frames(2, false));
  const recorded_builtins::Recording sounds(s, {"audio_play_sound_at", "audio_stop_sound", "audio_sound_pitch"});
  // a voice of the same sound that another X started, looping
  s.Builtin("audio_play_sound", {asset::snd_dig, 1.0, true});
  ASSERT_TRUE(Frames(294, true));  // 4.9 seconds
  const std::string at = " " + Show(Get(x, "x")) + " " + Show(Get(x, "y")) + " " + Show(Get(x, "z")) + " 150 500 1 false 1";
  EXPECT_EQ(Sounds("audio_play_sound_at", asset::snd_dig), std::vector<std::string>{"audio_play_sound_at " + Show(asset::snd_dig) + at});
  EXPECT_EQ(recorded_builtins::Calls().size(), 1u);  // no pitch, no stop
  EXPECT_EQ(Substate(player), "interacting");
  ASSERT_TRUE(Frames(2, false));  // released, which the player reads the frame after
  EXPECT_EQ(Sounds("audio_stop_sound", asset::snd_dig).size(), 1u);
  EXPECT_FALSE(Playing(asset::snd_dig));
  EXPECT_TRUE(Exists(x));
  EXPECT_TRUE(Exists(other));
  EXPECT_EQ(Treasures(), 0);
  // a new hold needs the whole 5 seconds again
  ASSERT_TRUE(Frames(299, true));
  EXPECT_TRUE(Exists(x));
  EXPECT_EQ(Sounds("audio_play_sound_at", asset::snd_dig).size(), 2u);
  int more = 0;
  for (; Exists(x) && more < 300; ++more) ASSERT_TRUE(Frame(true));
  EXPECT_GE(299 + more, 5 * kStep);
  EXPECT_LE(299 + more, 5 * kStep + 15);
  EXPECT_FALSE(Exists(x));
  EXPECT_EQ(Treasures(), 1);
  EXPECT_EQ(Registered(), 2);  // the other X and what came up
  EXPECT_TRUE(Exists(other));
}

TEST_F(XMarkInLevel, AtFortyUnitsNoHoldStarts) {
  const double x = MakeX();
  PlayerAt(x, 40);
  const recorded_builtins::Recording sounds(s, {"audio_play_sound_at", "audio_stop_sound"});
  ASSERT_TRUE(Frames(2 * kStep, true));
  ASSERT_TRUE(Frames(6 * kStep, true));
  EXPECT_EQ(recorded_builtins::Calls(), std::vector<std::string>{});
  EXPECT_TRUE(Exists(x));
  EXPECT_EQ(Treasures(), 0);
}

TEST_F(XMarkInLevel, TheDigBringsUpItsTreasureWhereTheXLayInTheSameStep) {
  s.Builtin("random_set_seed", {7.0});
  const double x = MakeX(72, 40, R"({"z": 3})");
  PlayerAt(x, 10);
  ASSERT_TRUE(Frames(2, false));
  ASSERT_TRUE(Frame(true));  // the key goes down; the player reads it the frame after
  int frames = 0;
  std::vector<std::string> made;
  {
    const recorded_builtins::Recording creations(s, {"instance_create_layer"});
    for (; Exists(x) && frames < 400; ++frames) ASSERT_TRUE(Frame(true));
    made = recorded_builtins::Calls();
  }
  EXPECT_EQ(frames, 5 * kStep + 1);  // the press frame starts it; 5 seconds of holding end it
  ASSERT_EQ(Treasures(), 1);
  // made at the X on "instances", its height handed to it before its Create (the prompt's
  // bubbles, made again over the X as each one's second runs out, aside)
  std::erase(made, "instance_create_layer 72 41.01 instances " + Show(kfl::ObjectRef(asset::obj_speech_bubble)) + " {struct}");
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made[0].rfind("instance_create_layer 72 40 instances ", 0), 0u) << made[0];
  for (int object : {asset::obj_chest, asset::obj_crate, asset::obj_jar, asset::obj_barrel_exp})
    for (double id : All(object)) {
      EXPECT_EQ(Show(s.Builtin("layer_get_name", {Get(id, "layer")})), "instances");
      EXPECT_NEAR(Num(id, "x"), 72, 8);  // a buried object snaps to its grid cell
    }
}

TEST_F(XMarkInLevel, OverManyDigsTheFourComeUpOneThreeThreeOne) {
  s.Builtin("random_set_seed", {181.0});
  GridLayerOf16();
  std::map<int, int> seen;
  const int digs = 4000;
  for (int i = 0; i < digs; ++i) {
    // above the grid's first height: a barrel handed the X's height before its Create snaps it
    // down to 16; one made at 0 or handed the height after its Create shows it
    const double x = MakeX(64, 48, R"({"z": 20})");
    const double z = 16 * std::floor(Num(x, "z") / 16);
    ASSERT_EQ(z, 16);
    const Value dig = Interaction(x);
    s.Call(dig, "func_on_success", {-4.0, dig});
    ASSERT_FALSE(Exists(x));
    for (double id : All(asset::obj_barrel_exp)) ASSERT_EQ(Num(id, "z"), z);
    for (int object : {asset::obj_chest, asset::obj_crate, asset::obj_jar, asset::obj_barrel_exp})
      for (double id : All(object))
        if (id >= x) ++seen[object], Unmake(id);  // the level's own stay
    ASSERT_TRUE(FreeDestroyed(i));
  }
  EXPECT_EQ(seen[asset::obj_chest] + seen[asset::obj_crate] + seen[asset::obj_jar] + seen[asset::obj_barrel_exp], digs);
  EXPECT_NEAR(seen[asset::obj_chest] / double(digs), 1 / 8.0, 0.02);
  EXPECT_NEAR(seen[asset::obj_crate] / double(digs), 3 / 8.0, 0.025);
  EXPECT_NEAR(seen[asset::obj_jar] / double(digs), 3 / 8.0, 0.025);
  EXPECT_NEAR(seen[asset::obj_barrel_exp] / double(digs), 1 / 8.0, 0.02);
  EXPECT_EQ(Registered(), 0);
}

TEST_F(XMarkInLevel, ADugUpChestKeepsTheCountUntilItBreaks) {
  double chest = -4;
  for (int seed = 0; chest < 0 && seed < 100; ++seed) {
    s.Builtin("random_set_seed", {double(seed)});
    const double x = MakeX();
    ASSERT_EQ(Registered(), 1);
    const Value dig = Interaction(x);
    s.Call(dig, "func_on_success", {-4.0, dig});
    EXPECT_EQ(Registered(), 1);  // what came up
    if (Count(asset::obj_chest)) chest = All(asset::obj_chest)[0];
    else
      for (int object : {asset::obj_crate, asset::obj_jar, asset::obj_barrel_exp})
        for (double id : All(object))
          if (id > x) s.Builtin("instance_destroy", {id});  // the level's own stay
    ASSERT_TRUE(Steps(1));
  }
  ASSERT_GE(chest, 0);
  EXPECT_EQ(Registered(), 1);
  ASSERT_TRUE(Steps(60));
  s.Builtin("instance_destroy", {chest});
  EXPECT_EQ(Registered(), 0);
}

TEST_F(XMarkInLevel, ItsDestroyStopsTheDigAndWarnsWhenItWasNotRegistered) {
  struct Case {
    bool registered;
    std::vector<std::string> faults;
  };
  const Case cases[] = {{true, {}}, {false, {"WARN obj_x.destroy: Could not remove from buried controller"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registered);
    const double x = MakeX();
    if (!c.registered) s.Call(s.Global("buried_controller"), "remove", {x});
    s.Builtin("audio_play_sound", {asset::snd_dig, 1.0, true});
    controller_testing::Lines().clear();
    s.Builtin("instance_destroy", {x});
    EXPECT_FALSE(Exists(x));
    EXPECT_FALSE(Playing(asset::snd_dig));
    EXPECT_EQ(Registered(), 0);
    EXPECT_EQ(Faults(), c.faults);
  }
}

TEST_F(XMarkInLevel, AWholeDigEndsInABrokenChestsGold) {
  // an X, the player beside it, 5 seconds of holding (seed after seed until a chest comes up)
  double x = -4;
  for (int seed = 0;; ++seed) {
    ASSERT_LT(seed, 100);
    s.Builtin("random_set_seed", {double(seed)});
    x = MakeX();
    const double player = PlayerAt(x, 12);
    ASSERT_TRUE(Frames(1, false));
    while (Exists(x)) ASSERT_TRUE(Frame(true));
    ASSERT_TRUE(Frames(1, false));
    if (Count(asset::obj_chest) == 1) break;
    // what came up instead taken away without its Destroy (no blast beside the player), out of
    // the register, the grid and the render queue all the same
    for (int object : {asset::obj_crate, asset::obj_jar, asset::obj_barrel_exp})
      for (double id : All(object)) Unmake(id);
    s.Builtin("instance_destroy", {player});
    ASSERT_TRUE(Steps(1));
  }
  const double chest = All(asset::obj_chest)[0];
  while (StateName(chest) != "undefined") ASSERT_TRUE(Steps(1));
  // two hits break it
  const double coins = Num(chest, "coin_count"), gold = Gold(), registered = Registered();
  EXPECT_TRUE(kfl::truthy(Call(chest, "actor_take_damage_type", {0.0, 0.0})));
  ASSERT_TRUE(Steps(90));  // past the invincibility
  EXPECT_TRUE(kfl::truthy(Call(chest, "actor_take_damage_type", {0.0, 0.0})));
  ASSERT_TRUE(Steps(2));
  EXPECT_FALSE(Exists(chest));
  EXPECT_EQ(Gold() - gold, std::min(coins, s.Real(g.Of("stats", "gold"), "get_max") - gold));
  EXPECT_GT(Gold(), gold);
  EXPECT_EQ(Registered(), registered - 1);
}

// The pirate drowned in the middle of a dig in the sea: the dig's countdown goes with him, sent
// away to shrink out, not left to run down over the X for nobody.
TEST_F(XMarkInLevel, ADrowningInTheMiddleOfADigTakesItsCountdownWithIt) {
  const entity_room::Strip sea = entity_room::kSea;
  const std::string z = "{\"z\": " + std::to_string(entity_room::kStripHeight[sea]) + "}";
  const double x = MakeX(entity_room::StripX(sea) + 200, 300, z.c_str());
  const double player = PlayerAt(x, 10);
  s.Call(hp, "set", {1.0});  // the first drowning hit ends the run
  ASSERT_TRUE(Frames(200, false));
  std::string before = "none";  // the bubble of the frame before his death
  for (int frames = 0; StateName(player) != "dead"; ++frames) {
    ASSERT_LT(frames, 400);
    before = Bubble();
    ASSERT_TRUE(Frame(true));
  }
  ASSERT_TRUE(Exists(x)) << "the dig was not done when he drowned";
  EXPECT_EQ(before, "undefined") << "the countdown up until he drowned";
  ASSERT_EQ(Bubble(), "undefined") << "his countdown there as he drowned";
  const double bubble = All(asset::obj_speech_bubble).back();
  EXPECT_TRUE(kfl::truthy(s.Call(Get(bubble, "scaler"), "is_disappearing"))) << "the countdown shrinking out";
  EXPECT_EQ(Num(bubble, "time_to_live"), -1) << "the countdown sent away";
  ASSERT_TRUE(Frames(45, false));  // its shrink takes half a second
  EXPECT_EQ(Count(asset::obj_speech_bubble), 0);
}

// Held E beside an X in deep water, through three drowning hits. Each hit squashes the pirate,
// and a box that breathed with it reached an X just beyond the range for three frames: the dig
// started and aborted there, its countdown sent away before it had shown, an empty bubble over
// the X at every hit; and one just within the range bounced out of it and lost its dig. Whatever
// the hits do, a bubble drawn shows its content while the X is there, and the dig goes on or
// never starts. The dig done, in the sea as on the sand with no hits, its countdown, run down,
// is sent away with the X and shrinks out, empty, within the second after.
TEST_F(XMarkInLevel, DrowningHitsBesideAnXNeitherStartNorBreakItsDigNorLeaveAnEmptyBubble) {
  struct Case {
    entity_room::Strip strip;
    double distance;
    bool in_range;
  };
  const Case cases[] = {{entity_room::kSea, 24, false}, {entity_room::kSea, 21.5, true}, {entity_room::kSand, 21.5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.strip) + " at " + std::to_string(c.distance));
    const bool sea = c.strip == entity_room::kSea;
    const std::string z = "{\"z\": " + std::to_string(entity_room::kStripHeight[c.strip]) + "}";
    const double x = MakeX(entity_room::StripX(c.strip) + 200, 300, z.c_str());
    const double player = PlayerBeside(x, c.distance, 1, 0);
    s.SetMember(hp, "maximum", 9.0);  // the hits of a whole dig and more
    s.Call(hp, "set", {9.0});
    ASSERT_TRUE(Frames(200, false));  // the breath running out, when it was full
    const recorded_builtins::Recording sounds(s, {"audio_play_sound_at"});
    int hits = 0, drawn = 0, empty = 0, first_empty = -1, after = 0, shrinking = 0;
    double last = Hp(player);
    // the dig's frames, and a second after the X has gone (E still held)
    for (int frame = 0; c.in_range ? after < kStep : hits < 3 && Exists(x); ++frame) {
      ASSERT_LT(frame, 700);
      ASSERT_TRUE(Frame(true));
      if (!Exists(x)) ++after;
      if (Hp(player) < last) ++hits;
      last = Hp(player);
      for (double b : All(asset::obj_speech_bubble)) {
        if (Num(b, "image_xscale") <= 0 || Num(b, "image_yscale") <= 0) continue;
        // a countdown's ring is the share of its time to live left: none once it is sent away
        const bool shown = Show(Get(b, "content_type")) != "2" || Num(b, "time_to_live") > 0;
        if (!Exists(x)) {
          shrinking += !shown && kfl::truthy(s.Call(Get(b, "scaler"), "is_disappearing"));
          continue;
        }
        ++drawn;
        if (!shown && empty++ == 0) first_empty = frame;
      }
    }
    EXPECT_EQ(empty, 0) << "frames with an empty countdown drawn over the X, the first " << first_empty;
    if (c.in_range) {
      EXPECT_FALSE(Exists(x)) << "the dig done";
      EXPECT_GE(hits, sea ? 1 : 0);
      EXPECT_EQ(Treasures(), 1);
      EXPECT_GT(drawn, 0) << "its countdown shown";
      EXPECT_GT(shrinking, 0) << "frames of the run-down countdown shrinking out after the dig";
      for (double b : All(asset::obj_speech_bubble))
        EXPECT_NE(Show(Get(b, "content_type")), "2") << "a countdown a second after the dig";
    } else {
      EXPECT_EQ(hits, 3);
      // the dig's sound at the X (the pirate's hurt sounds play where he is)
      const std::string at = " " + Show(Get(x, "x")) + " " + Show(Get(x, "y")) + " ";
      for (const std::string& played : Sounds("audio_play_sound_at", asset::snd_dig))
        EXPECT_EQ(played.find(at), std::string::npos) << "a dig started: " << played;
      EXPECT_EQ(drawn, 0);
    }
    s.Builtin("instance_destroy", {asset::obj_player});
    s.Builtin("instance_destroy", {kfl::ObjectRef(asset::obj_speech_bubble)});
    if (Exists(x)) s.Builtin("instance_destroy", {x});
    ASSERT_TRUE(Frames(2, false));
    buried = Buried();
  }
}

// What a dig and the blast of what came up leave in the shared level is put back at the test's
// end: on the sand strip, where the level blocked the cells (the island's sea lies under it), the
// barrel's Destroy freed its cell, and its blast left emitters listed that a later test's frames
// retire, each retirement drawing the generator. A later test's wander, its seeded draws so
// shifted, aimed at that lone free cell, which no route reaches, and warned that it found none.
TEST_F(XMarkInLevel, WhatADigAndItsBlastLeaveInTheLevelIsPutBack) {
  const double x = entity_room::StripX(entity_room::kSand) + 200, y = 300;
  const std::string z = "{\"z\": " + std::to_string(entity_room::kStripHeight[entity_room::kSand]) + "}";
  const auto listed = [&] {
    return kfl::real(s.Builtin("array_length", {s.Member(entity_room::ParticleSystem(g, "explosion"), "active_emitter_list")}));
  };
  entity_room::KeptServices kept("t_xmark_kept");
  kept.Keep(g);
  const double emitters = listed();
  ASSERT_TRUE(buried_room::Blocked(s, x, y));
  double barrel = -4;
  for (int seed = 0; barrel < 0; ++seed) {
    ASSERT_LT(seed, 100);
    s.Builtin("random_set_seed", {double(seed)});
    const double id = MakeX(x, y, z.c_str());
    const Value dig = Interaction(id);
    s.Call(dig, "func_on_success", {-4.0, dig});
    for (int object : {asset::obj_chest, asset::obj_crate, asset::obj_jar, asset::obj_barrel_exp})
      for (double up : All(object)) {
        if (up < id) continue;  // in the level before this dig
        if (object == asset::obj_barrel_exp)
          barrel = up;
        else
          Unmake(up);
      }
  }
  s.Builtin("instance_destroy", {barrel});  // its Destroy: the blast, its cell freed
  EXPECT_FALSE(buried_room::Blocked(s, x, y));
  EXPECT_GT(listed(), emitters);
  kept.Restore(g);
  EXPECT_TRUE(buried_room::Blocked(s, x, y));
  EXPECT_EQ(listed(), emitters);
}

// The picture: the X's own Draw, over the sand.
class XMarkPicture : public XMarkInLevel {
 protected:
  static void SetUpTestSuite() { StartGame({"-realgraphics"}); }
};

TEST_F(XMarkPicture, ItsDrawLeavesTheSandUnderItBare) {
  const double x = MakeX(64, 64);
  ASSERT_TRUE(Steps(10));
  // its model in the render queue is its look: no flat copy of its frame on the ground
  EXPECT_EQ(DrawnOnSand(x), 0);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

}  // namespace obj_x_test

