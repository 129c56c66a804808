// The chest, in the level: the prompt and the hits that open it, the spray into the gold on the
// game's clock, the lid's one run, a paused game, one that never opened, its coins against the
// luck over ten thousand seeded chests, the out-of-view checks (thousands of frames, the level's
// own kept out of them) and what is left of them once it is gone, its emitters over twenty
// chests, the picture its Draw leaves on sand, and the level's end in the spray and after a
// broken chest's checks (two rows of the level's one end, LevelEndTestSupport.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "animation/TimeSource.h"
#include "game/objects/buried/BuriedLevelTestSupport.h"
#include "game/objects/props/LevelEndTestSupport.h"
#include "game/objects/props/RecordedBuiltinsTestSupport.h"
#include "game/scripts/foundation/enums.h"
#include "script/ScriptCall.h"

namespace obj_chest_test {

namespace Result = kfl::enums::InteractionResult;

// The emitter's bursts while spied on: the type's object and the count.
struct BurstCall {
  const void* type;
  double count;
};
std::vector<BurstCall>& Bursts() {
  static std::vector<BurstCall> calls;
  return calls;
}
// The camera's view tests while spied on.
int& ViewTests() {
  static int n = 0;
  return n;
}

}  // namespace obj_chest_test

// The emitter's burst, noted, then its own
KFL_FN(kfl_Script_t_chest_burst_spy) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  obj_chest_test::Bursts().push_back({kfl::Value(a[0]).raw()->m_pObj, kfl::real(a[1])});
  f.call(f.builtin("method"_b, f.self_value(), f.builtin("variable_global_get"_b, "t_real_burst"_s)), a[0], a[1]);
  return f.ret();
}
// The camera's view test, counted, then its own answer
KFL_FN(kfl_Script_t_chest_view_spy) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  ++obj_chest_test::ViewTests();
  return f.ret(f.call(f.builtin("method"_b, f.self_value(), f.builtin("variable_global_get"_b, "t_real_in_view"_s)), a[0],
                      a[1], a[2]));
}

namespace obj_chest_test {

using entity_room::S;
using kfl::Value;
namespace asset = kfl::asset;

Value Function(ScriptFunction fn) {
  Value out;
  MakeMethodValue(out.raw(), fn, nullptr);
  return out;
}
// The camera's view tests from now on go through the spy (counted), until TakeTheSpyAway.
void SpyOnTheCamera(time_testing::GameStructs& s) {
  const Value camera = s.Global("camera");
  s.SetGlobal("t_real_in_view", s.Member(camera, "is_in_view"));
  s.SetMember(camera, "is_in_view", s.Builtin("method", {camera, Function(kfl_Script_t_chest_view_spy)}));
}
void TakeTheSpyAway(time_testing::GameStructs& s) {
  s.SetMember(s.Global("camera"), "is_in_view", s.Global("t_real_in_view"));
  s.SetGlobal("t_real_in_view", Value());
}

// The chest in the level: one of the game's bare actors on the sand presses its prompt (from
// afar: the distance is the caller's to give).
class ChestInLevel : public buried_room::BuriedLevel {
 protected:
  void SetUp() override {
    BuriedLevel::SetUp();
    toucher = Walker(300, 300, entity_room::kSand);
    Bursts().clear();
    ViewTests() = 0;
  }

  double MakeChest(double x = 64, double y = 96) { return Place(asset::obj_chest, x, y, "instances_0"); }
  // A chest that has come up and stands.
  double StandingChest(double x = 64, double y = 96) {
    const double id = MakeChest(x, y);
    for (int n = 0; StateName(id) != "undefined"; ++n) {
      EXPECT_LT(n, 300);
      if (n >= 300 || !Steps(1)) break;
    }
    return id;
  }
  std::string Prompt(double id) { return Show(s.Call(Get(id, "interaction_handler"), "get_interaction_text")); }
  // The player's press on the chest's prompt, from right beside it.
  double Press(double id) {
    return kfl::real(s.Call(Get(id, "interaction_handler"), "resolve_interaction", {toucher, 0.0, true, false}));
  }
  bool Hit(double id, double bonus = 0) { return kfl::truthy(Call(id, "actor_take_damage_type", {0.0, bonus})); }
  // The chest's emitter's bursts from now on go through the spy.
  void SpyOnBursts(double id) {
    const Value emitter = Get(id, "pe_general");
    s.SetGlobal("t_real_burst", s.Member(emitter, "burst_sparticles"));
    s.SetMember(emitter, "burst_sparticles", s.Builtin("method", {emitter, Function(kfl_Script_t_chest_burst_spy)}));
  }
  void SpyOnTheCamera() { obj_chest_test::SpyOnTheCamera(s); }
  double SprayState(double id) { return kfl::real(s.Builtin("time_source_get_state", {Get(id, "ts_spray_coins")})); }

  double toucher = -4;
};

TEST_F(ChestInLevel, ItsCoinsFollowTheLuck) {
  struct Case {
    double luck;
    int chests;
    std::map<double, int> ninths;  // coins: the ninths of the chests holding that many
    double band;                   // the tolerance on each share
  };
  std::map<double, int> from_12, from_13;
  for (int c = 12; c <= 20; ++c) from_12[c] = 1, from_13[c + 1] = 1;
  // 10,000 chests in all; halves go to the even neighbour: 12.5 gives 12, 13.5 and 14.5 give 14
  const Case cases[] = {
      {0, 4000, from_12, 0.025},
      {10, 2000, from_13, 0.035},
      {5, 2500, {{12, 1}, {14, 2}, {16, 2}, {18, 2}, {20, 2}}, 0.04},
      {350, 1000, {{47, 1}, {48, 1}, {49, 1}, {50, 6}}, 0.07},
      {380, 500, {{50, 9}}, 0},
  };
  // Each chest goes without its Destroy, out of all its Create joined (thousands left in the
  // register, the render queue and the "general" system would weigh on every frame after); the
  // frames between them are the chests' alone.
  Quiet();
  s.Builtin("random_set_seed", {180.0});
  for (const Case& c : cases) {
    SetLuck(c.luck);
    std::map<double, int> seen;
    for (int i = 0; i < c.chests; ++i) {
      const double id = MakeChest();
      ++seen[Num(id, "coin_count")];
      buried_room::Unmake(s, id);
      ASSERT_TRUE(FreeDestroyed(i));
    }
    ASSERT_EQ(seen.size(), c.ninths.size()) << "luck " << c.luck;
    for (const auto& [coins, ninths] : c.ninths)
      EXPECT_NEAR(double(seen[coins]) / c.chests, ninths / 9.0, c.band) << "luck " << c.luck << ": " << coins;
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(ChestInLevel, ThePromptOpensItAndTheSprayFillsTheGold) {
  const double id = StandingChest();
  EXPECT_EQ(Num(id, "sprite_index"), asset::spr_chest);
  EXPECT_EQ(Num(id, "image_number"), 4);
  EXPECT_EQ(Num(id, "image_index"), 0);
  EXPECT_EQ(Prompt(id), "OPEN");
  const double coins = Num(id, "coin_count");
  SpyOnBursts(id);
  {
    const recorded_builtins::Recording sounds(s, {"audio_play_sound_at"});
    EXPECT_EQ(Press(id), Result::SUCCEEDED);
    // one sound at the chest (a sound reference shows only its kind; which sound, audio_is_playing says)
    EXPECT_EQ(recorded_builtins::Calls(), std::vector<std::string>{"audio_play_sound_at " +
                                                                   Show(asset::snd_chest) +
                                                                   " 64 96 0 150 500 1 false 1"});
  }
  EXPECT_EQ(StateName(id), "opening");
  EXPECT_EQ(Prompt(id), "undefined");  // used once, gone
  EXPECT_TRUE(kfl::truthy(s.Builtin("audio_is_playing", {double(asset::snd_chest)})));
  EXPECT_EQ(kfl::real(s.Member(Get(id, "scaler"), "xscalespd")), -0.25);  // the big squish
  EXPECT_EQ(Num(id, "image_speed"), 1);

  // every 12 frames 1 to 3 coins, never more than are left, each with 10 to 15 sparkles
  const void* sparkle = Get(id, "pt_sparkle").raw()->m_pObj;
  const void* coin = Get(id, "pt_coin").raw()->m_pObj;
  std::vector<double> ticks, frames, gains;
  double gold = Gold(), last_frame = 0;
  bool ended = false;
  for (int frame = 1; frame <= 12 * 60 && StateName(id) == "opening"; ++frame) {
    ASSERT_TRUE(Steps(1));
    if (Gold() != gold) gains.push_back(Gold() - gold), frames.push_back(frame);
    gold = Gold();
    // the lid runs once and stays open; the model shows its frame
    EXPECT_GE(std::floor(Num(id, "image_index")), last_frame) << frame;
    last_frame = std::floor(Num(id, "image_index"));
    EXPECT_EQ(kfl::real(s.Member(Get(id, "zmodel"), "subimg")), Num(id, "image_index")) << frame;
    if (StateName(id) == "open") ended = frame % 12 == 0;
  }
  ASSERT_EQ(StateName(id), "open");
  EXPECT_TRUE(ended);
  EXPECT_EQ(Gold(), coins);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i], 12.0 * (i + 1)) << i;
    EXPECT_GE(gains[i], 1) << i;
    EXPECT_LE(gains[i], 3) << i;
  }
  ASSERT_EQ(Bursts().size(), 2 * gains.size());
  for (size_t i = 0; i < gains.size(); ++i) {
    EXPECT_EQ(Bursts()[2 * i].type, sparkle) << i;
    EXPECT_GE(Bursts()[2 * i].count, 10) << i;
    EXPECT_LE(Bursts()[2 * i].count, 15) << i;
    EXPECT_EQ(Bursts()[2 * i + 1].type, coin) << i;
    EXPECT_EQ(Bursts()[2 * i + 1].count, gains[i]) << i;
  }
  EXPECT_EQ(Num(id, "coin_count"), 0);
  EXPECT_EQ(Num(id, "image_speed"), 0);
  EXPECT_EQ(Num(id, "image_index"), 3);
  // open: the sound and the spray stopped, the emitter retired
  EXPECT_FALSE(kfl::truthy(s.Builtin("audio_is_playing", {double(asset::snd_chest)})));
  EXPECT_EQ(SprayState(id), kTimeSourceStopped);
  EXPECT_FALSE(Listed(Get(id, "pe_general")));
  ASSERT_TRUE(Steps(60));
  EXPECT_EQ(Gold(), coins);
  EXPECT_EQ(Num(id, "image_index"), 3);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(ChestInLevel, HitsOpenItAndBreakIt) {
  enum Kind { kHit, kHit2, kPress, kWait };
  struct Act {
    Kind kind;
    int frames;
  };
  struct Case {
    const char* what;
    std::vector<Act> acts;
    bool exists;
    const char* prompt;
    bool sprayed;  // whether some coins went into the gold before the last act
  };
  const Case cases[] = {
      {"a hit of 1 opens it and keeps the prompt", {{kHit, 0}}, true, "OPEN", false},
      {"a second hit within the invincibility does nothing", {{kHit, 0}, {kWait, 20}, {kHit, 0}}, true, "OPEN", true},
      {"a second hit after it breaks it", {{kHit, 0}, {kWait, 31}, {kHit, 0}}, false, "", true},
      {"a first hit of 2 breaks it at once", {{kHit2, 0}}, false, "", false},
      {"a break in the middle of the spray", {{kPress, 0}, {kWait, 40}, {kHit2, 0}}, false, "", true},
  };
  for (const Case& c : cases) {
    s.SetMember(s.Member(s.Global("stats"), "gold"), "value", 0.0);
    const double id = StandingChest();
    const double coins = Num(id, "coin_count");
    double before_last = 0;
    for (const Act& act : c.acts) {
      before_last = Gold();
      switch (act.kind) {
        case kHit:
          Hit(id);
          break;
        case kHit2:
          EXPECT_TRUE(Hit(id, 1)) << c.what;
          break;
        case kPress:
          EXPECT_EQ(Press(id), Result::SUCCEEDED) << c.what;
          break;
        case kWait:
          ASSERT_TRUE(Steps(act.frames)) << c.what;
          break;
      }
    }
    EXPECT_EQ(Exists(id), c.exists) << c.what;
    EXPECT_EQ(before_last > 0, c.sprayed) << c.what;
    if (c.exists) {
      EXPECT_EQ(StateName(id), "opening") << c.what;
      EXPECT_EQ(Prompt(id), c.prompt) << c.what;
      EXPECT_EQ(s.Real(Get(id, "hp"), "get"), 1) << c.what;
      EXPECT_LT(Gold(), coins) << c.what;
      s.Builtin("instance_destroy", {id});
    } else {
      // every coin it held: what the spray gave, and the rest at once by the break
      EXPECT_EQ(Gold(), coins) << c.what;
      EXPECT_LT(before_last, coins) << c.what;
    }
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(ChestInLevel, APausedGamePausesTheSpray) {
  const double id = StandingChest();
  EXPECT_EQ(Press(id), Result::SUCCEEDED);
  ASSERT_TRUE(Steps(12));
  const double gold = Gold();
  EXPECT_GT(gold, 0);
  s.Builtin("time_source_pause", {1.0});
  ASSERT_TRUE(Steps(60));
  EXPECT_EQ(Gold(), gold);
  EXPECT_EQ(StateName(id), "opening");
  s.Builtin("time_source_resume", {1.0});
  ASSERT_TRUE(Steps(12));
  EXPECT_GT(Gold(), gold);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

// The checks run on the game's clock, half a minute apart: the level's own are kept out of the
// thousands of frames the test waits for them.
TEST_F(ChestInLevel, AnOpenChestStaysWhileSeenAndGoesOnceOutOfView) {
  SpyOnTheCamera();
  const double id = StandingChest();
  EXPECT_EQ(Press(id), Result::SUCCEEDED);
  Quiet();
  ASSERT_TRUE(Steps(1799));
  EXPECT_EQ(ViewTests(), 0);
  ASSERT_EQ(StateName(id), "open");
  const double gold = Gold();
  for (int check = 1; check <= 2; ++check) {
    ASSERT_TRUE(Steps(check == 1 ? 1 : 1800));
    EXPECT_EQ(ViewTests(), check);
    EXPECT_TRUE(Exists(id)) << check;
  }
  View(false);
  const double debris = Count(asset::obj_prop_passive_movable);
  ASSERT_TRUE(Steps(1799));
  EXPECT_TRUE(Exists(id));
  ASSERT_TRUE(Steps(1));
  EXPECT_EQ(ViewTests(), 3);
  EXPECT_FALSE(Exists(id));
  EXPECT_GT(Count(asset::obj_prop_passive_movable), debris);
  EXPECT_EQ(Gold(), gold);
  ASSERT_TRUE(Steps(4000));
  EXPECT_EQ(ViewTests(), 3);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

// (And past the level's end: a row of LevelEnd's, below.)
TEST_F(ChestInLevel, ABrokenChestsChecksNeverRun) {
  SpyOnTheCamera();
  const double id = StandingChest();
  EXPECT_TRUE(Hit(id));  // opened by the hit: one check
  Quiet();
  ASSERT_TRUE(Steps(700));
  ASSERT_EQ(StateName(id), "open");
  EXPECT_EQ(Press(id), Result::SUCCEEDED);  // opened again: a second check
  ASSERT_TRUE(Steps(30));
  EXPECT_EQ(kfl::real(s.Builtin("array_length", {Get(id, "view_checks")})), 2);
  EXPECT_TRUE(Hit(id));
  ASSERT_FALSE(Exists(id));
  ASSERT_TRUE(Steps(4000));
  EXPECT_EQ(ViewTests(), 0);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(ChestInLevel, ItsEmittersAllEndAndTheFinalBurstShows) {
  const double start = Emitters();
  // twenty come up together and are opened together (the level's frames cost more than the prop
  // room's), then each is broken in its spray
  std::vector<double> chests;
  for (int i = 0; i < 20; ++i) chests.push_back(MakeChest(32 + 16 * (i % 5), 32 + 16 * (i / 5)));
  const auto rising = [&] {
    return std::any_of(chests.begin(), chests.end(), [&](double id) { return StateName(id) != "undefined"; });
  };
  for (int n = 0; rising(); ++n) {
    ASSERT_LT(n, 300);
    ASSERT_TRUE(Steps(1));
  }
  for (double id : chests) EXPECT_EQ(Press(id), Result::SUCCEEDED);
  ASSERT_TRUE(Steps(30));
  for (size_t i = 0; i < chests.size(); ++i) {
    const double id = chests[i];
    const double left = Num(id, "coin_count");
    const Value emitter = Get(id, "pe_general");
    EXPECT_TRUE(Hit(id, 1));
    // the rest of its coins burst from the chest's emitter
    EXPECT_TRUE(Listed(emitter)) << i;
    EXPECT_EQ(s.Member(emitter, "part_type").raw()->m_pObj, s.Call(s.Global("spart_controller"), "get_parttype", {S("coin")}).raw()->m_pObj);
    EXPECT_EQ(Burst(emitter), left) << i;
  }
  // A burst's run stays listed while its particles live: the game's coin lives 1.45 seconds,
  // then its death's sparkles up to 1.2 more.
  const Value coin = s.Call(g.Global("spart_controller"), "get_parttype", {S("coin")});
  double life = kfl::real(kfl::at(s.Member(coin, "life"), 1));
  for (const char* next : {"step_type", "death_type"})
    if (kfl::truthy(s.Builtin("is_struct", {s.Member(coin, next)}))) life += kfl::real(kfl::at(s.Member(s.Member(coin, next), "life"), 1));
  ASSERT_TRUE(Steps(int(std::ceil(life * 60)) + 1));
  EXPECT_EQ(Emitters(), start);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(ChestInLevel, AChestThatNeverOpenedGoesWithoutFault) {
  const double id = MakeChest();
  const double coins = Num(id, "coin_count");
  const Value spray = Get(id, "ts_spray_coins");
  s.Builtin("instance_destroy", {id});
  EXPECT_FALSE(Exists(id));
  EXPECT_FALSE(kfl::truthy(s.Builtin("time_source_exists", {spray})));
  EXPECT_EQ(Gold(), coins);
  ASSERT_TRUE(Steps(10));
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

// The picture: the chest drawn as its layer draws it, once it has come up (the level's own kept
// out of its rise: each frame of it on the real device would draw the whole level).
class ChestPicture : public ChestInLevel {
 protected:
  static void SetUpTestSuite() { StartGame({"-realgraphics"}); }
};

TEST_F(ChestPicture, ItsDrawLeavesTheSandUnderItBare) {
  Quiet();
  const double id = StandingChest(64, 96);
  ASSERT_TRUE(Steps(30));
  ASSERT_TRUE(Exists(id));
  // its model in the render queue is its look: no flat copy of its frame on the ground
  EXPECT_EQ(DrawnOnSand(id), 0);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

// The level's end, two rows of its one end (LevelEndTestSupport.h), the broken chest's first (its placing
// waits the longest). Once broken, a chest's cancelled checks stay cancelled in the title. A chest
// in its spray and one that never opened go without their Destroy, the spray's clock with them,
// and the coins left are lost.
using level_end::EndingLevel;

struct EndChests {
  double spraying = -4, never = -4, gold = 0;
};
EndChests& AtTheEnd() {
  static EndChests chests;
  return chests;
}
std::string StateOf(EndingLevel& l, double id) { return l.Show(l.s.Member(l.Get(id, "states"), "state_name")); }
double StandingAtTheEnd(EndingLevel& l, double x) {
  const double id = l.Make(asset::obj_chest, x, l.kY, "instances_0");
  for (int n = 0; StateOf(l, id) != "undefined"; ++n) {
    EXPECT_LT(n, 300);
    if (n >= 300 || !l.Step()) break;
  }
  return id;
}
double PressAtTheEnd(EndingLevel& l, double id) {
  const double toucher = l.Walker(l.kX, l.kY + 200, entity_room::kSand);
  return kfl::real(l.s.Call(l.Get(id, "interaction_handler"), "resolve_interaction", {toucher, 0.0, true, false}));
}
bool HitAtTheEnd(EndingLevel& l, double id) {
  return kfl::truthy(l.s.Call(l.s.Builtin("@@GetInstance@@", {id}), "actor_take_damage_type", {0.0, 0.0}));
}
double GoldAtTheEnd(EndingLevel& l) { return l.s.Real(l.g.Of("stats", "gold"), "get"); }

const EndingLevel::Add kBrokenAtTheEnd({"a broken chest's checks",
                                        [](EndingLevel& l) {
                                          const double id = StandingAtTheEnd(l, l.kX + 160);
                                          EXPECT_TRUE(HitAtTheEnd(l, id));  // opened by the hit: one check
                                          for (int n = 0; StateOf(l, id) != "open"; ++n) {
                                            ASSERT_LT(n, 700);
                                            ASSERT_TRUE(l.Step());
                                          }
                                          EXPECT_EQ(PressAtTheEnd(l, id), Result::SUCCEEDED);  // a second
                                          ASSERT_TRUE(l.Step(30));
                                          EXPECT_EQ(kfl::real(l.s.Builtin("array_length", {l.Get(id, "view_checks")})), 2);
                                          EXPECT_TRUE(HitAtTheEnd(l, id));
                                          EXPECT_FALSE(l.Exists(id));
                                        },
                                        nullptr,
                                        [](EndingLevel& l) {
                                          SpyOnTheCamera(l.s);
                                          ViewTests() = 0;
                                          buried_room::Quiet(l.s, {});
                                          EXPECT_TRUE(l.Step(2000));
                                          buried_room::Wake(l.s);
                                          TakeTheSpyAway(l.s);
                                          EXPECT_EQ(ViewTests(), 0);
                                        }});

const EndingLevel::Add kSprayAtTheEnd(
    {"a chest in its spray, and one that never opened",
     [](EndingLevel& l) {
       EndChests& c = AtTheEnd();
       c.spraying = StandingAtTheEnd(l, l.kX + 64);
       c.never = StandingAtTheEnd(l, l.kX + 96);
       EXPECT_EQ(PressAtTheEnd(l, c.spraying), Result::SUCCEEDED);
       ASSERT_TRUE(l.Step(30));
       l.s.SetGlobal("t_end_spray", l.Get(c.spraying, "ts_spray_coins"));
     },
     [](EndingLevel& l) {
       EndChests& c = AtTheEnd();
       c.gold = GoldAtTheEnd(l);
       EXPECT_GT(l.Num(c.spraying, "coin_count"), 0);
       EXPECT_GT(c.gold, 0);
     },
     [](EndingLevel& l) {
       const EndChests& c = AtTheEnd();
       EXPECT_FALSE(l.Exists(c.spraying));
       EXPECT_FALSE(l.Exists(c.never));
       EXPECT_FALSE(kfl::truthy(l.s.Builtin("time_source_exists", {l.s.Global("t_end_spray")})));
       l.s.SetGlobal("t_end_spray", Value());
       EXPECT_EQ(GoldAtTheEnd(l), c.gold);
       std::vector<std::string> faults = l.FaultsOf({"obj_chest", "obj_buried", "obj_prop"});
       std::erase(faults, std::string("WARN obj_prop_parent.cleanup: Trying to clean up zmodel still in the render queue!"));
       EXPECT_EQ(faults, std::vector<std::string>{});
     }});

}  // namespace obj_chest_test
