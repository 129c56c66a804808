// The skeleton and the skull it loses, on the game's own data in the island room: its ranges
// drawn from its sight, its facing snapped for the figure, the one-shot "attack" that fires a
// bullet from the hand with its recoil, flash and sound only once the gun has cooled, its death
// into bones with the head and gun rolls, the decapitation, the chase after a dropped gun; the
// loose head's frame, its quad lifted by half its sprite on a shared buffer, its shadow only in
// the air and its collection by a skeleton after the cooldown; the gun's model read once for
// many; and, through OpenGL, the figure in its surface and the quad it is shown on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "game/objects/entities/SurfacePicturesTestSupport.h"
#include "game/objects/props/RecordedBuiltinsTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "game/support/ModelMemo.h"
#include "gameassets/Raster.h"
#include "graphics/vertex/VertexBuffer.h"
#include "library/file/LoadSave.h"

namespace obj_skeleton_test {

// The entity emitter's bursts while spied on: the type's struct and the count.
struct Burst {
  const void* type;
  double count;
};
std::vector<Burst>& Bursts() {
  static std::vector<Burst> calls;
  return calls;
}
// The mover's forces while spied on: strength and direction.
std::vector<std::pair<double, double>>& Forces() {
  static std::vector<std::pair<double, double>> calls;
  return calls;
}

}  // namespace obj_skeleton_test

// The emitter's burst, noted, then its own
KFL_FN(kfl_Script_t_skeleton_burst_spy) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  obj_skeleton_test::Bursts().push_back({kfl::Value(a[0]).raw()->m_pObj, kfl::real(a[1])});
  f.call(f.builtin("method"_b, f.self_value(), f.builtin("variable_global_get"_b, "t_real_entity_burst"_s)), a[0], a[1]);
  return f.ret();
}

// The mover's force, noted, then its own
KFL_FN(kfl_Script_t_skeleton_force_spy) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  obj_skeleton_test::Forces().push_back({kfl::real(a[0]), kfl::real(a[1])});
  f.call(f.builtin("method"_b, f.self_value(), f.builtin("variable_global_get"_b, "t_real_add_force"_s)), a[0], a[1]);
  return f.ret();
}

namespace obj_skeleton_test {

using entity_room::EntityRoom;
using entity_room::S;
using entity_room::Show;
using kfl::Value;
using recorded_builtins::Calls;
using recorded_builtins::Recording;
namespace asset = kfl::asset;

constexpr double kSand = entity_room::kStripHeight[entity_room::kSand];

// The sprites drawn while noted: index and colour.
std::vector<std::pair<int, int>>& SpritesDrawn() {
  static std::vector<std::pair<int, int>> drawn;
  return drawn;
}
void KeepSpriteDrawn(int argc, RValue* args) {
  if (argc >= 8) SpritesDrawn().push_back({kfl::to_int(kfl::Ref(&args[0])), kfl::to_int(kfl::Ref(&args[7]))});
}

// The two draws the Create makes for the ranges, answered with fixed values while a test needs
// them; every other draw is the runner's own.
struct Forced {
  double sight = 0, factor = 0;
  TRoutine irandom_range = nullptr, random_range = nullptr;
};
Forced& Draws() {
  static Forced f;
  return f;
}
bool Args(RValue* args, int argc, double a, double b) {
  return argc == 2 && kfl::real(Value(kfl::Ref(&args[0]))) == a && kfl::real(Value(kfl::Ref(&args[1]))) == b;
}
void ForcedIrandomRange(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (Args(args, argc, 200, 288)) return RValue_ResultReal(result, Draws().sight);
  Draws().irandom_range(result, self, other, argc, args);
}
void ForcedRandomRange(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (Args(args, argc, 0.65, 0.7)) return RValue_ResultReal(result, Draws().factor);
  Draws().random_range(result, self, other, argc, args);
}

class Skeletons : public EntityRoom {
 protected:
  void SetUp() override {
    EntityRoom::SetUp();
    // The AI's wander draws its goals: unseeded, what earlier tests drew decides whether one
    // lands where no path leads, and the game warns of it.
    s.Builtin("random_set_seed", {3.0});
    controller_testing::Lines().clear();
    Bursts().clear();
    chunks = Count(asset::obj_breakable_chunk);
  }
  void TearDown() override {
    EntityRoom::TearDown();
    for (int object : {asset::obj_head, asset::obj_weapon_disarmed, asset::obj_cannonball_bullet, asset::obj_fx})
      s.Builtin("instance_destroy", {double(object)});
    while (Count(asset::obj_breakable_chunk) > chunks)
      s.Builtin("instance_destroy", {Nth(asset::obj_breakable_chunk, Count(asset::obj_breakable_chunk) - 1)});
  }
  // Errors and warnings logged since the test began, but for the renderer's note on shells on
  // shared buffers and the lines that begin with `expected`.
  std::vector<std::string> Faults(const char* expected = nullptr) {
    std::vector<std::string> out;
    for (const std::string& l : controller_testing::Lines())
      if ((l.find("ERROR") != std::string::npos || l.rfind("WARN", 0) == 0) &&
          l.rfind("WARN Renderer.model_add: Method 'create_vertex_buffer' does not exist", 0) != 0 &&
          (!expected || l.rfind(expected, 0) != 0))
        out.push_back(l);
    return out;
  }
  // A skeleton on the sand, standing at once unless it is to rise out of the ground.
  double Skeleton(double x, double y, bool buried = false) {
    const std::string json = "{\"z\": " + std::to_string(kSand) + (buried ? "" : ", \"start_buried\": false") + "}";
    const double id = kfl::real(s.Builtin("instance_create_layer", {x, y, S("instances"), double(asset::obj_skeleton),
                                                                    s.Builtin("json_parse", {S(json.c_str())})}));
    made.push_back(id);
    return id;
  }
  Value Instance(double id) { return s.Builtin("@@GetInstance@@", {id}); }
  Value CallOn(double id, const char* method, std::vector<Value> args = {}) {
    return s.Call(Instance(id), method, std::move(args));
  }
  bool Exists(double id) { return kfl::truthy(s.Builtin("instance_exists", {id})); }
  double Nth(int object, int i) { return kfl::real(s.Builtin("instance_find", {double(object), double(i)})); }
  std::vector<double> All(int object) {
    std::vector<double> out;
    for (int i = 0; i < Count(object); ++i) out.push_back(Nth(object, i));
    return out;
  }
  void Event(double id, double type, double number) { s.Builtin("event_perform", {type, number}, Pointer(id)); }
  void StepEvent(double id) { Event(id, 3, 0); }
  void PreDraw(double id) { Event(id, 8, 76); }
  std::string State(double id) { return Show(Of(id, "states", "state_name")); }
  double Member(const Value& v, const char* a, const char* b) { return kfl::real(s.Member(s.Member(v, a), b)); }
  bool Steps(int frames) {
    for (int i = 0; i < frames; ++i)
      if (!g.Game().Step(1)) return false;
    return true;
  }
  // The shot's sound heard: the effects' audio group loads in the background after the boot.
  void Listen() {
    for (int i = 0; i < 300 && !kfl::truthy(s.Builtin("audio_group_is_loaded", {1.0})); ++i) ASSERT_TRUE(g.Game().Step(1));
    s.SetMember(g.Global("sound_controller"), "is_sfx_disabled", false);
    entity_room::Sounds().clear();
  }
  // The skeleton's entity emitter's bursts from now on go through the spy.
  void SpyOnBursts(double id) {
    const Value emitter = Get(id, "pe_entity");
    s.SetGlobal("t_real_entity_burst", s.Member(emitter, "burst_sparticles"));
    s.SetMember(emitter, "burst_sparticles",
                s.Builtin("method", {emitter, entity_room::Method(kfl_Script_t_skeleton_burst_spy)}));
  }
  int BoneBursts(double* count = nullptr) {
    const void* bone = s.Call(g.Global("spart_controller"), "get_parttype", {S("bone")}).raw()->m_pObj;
    int n = 0;
    for (const Burst& b : Bursts())
      if (b.type == bone) {
        ++n;
        if (count) *count = b.count;
      }
    return n;
  }
  // A fatal hit by a cannonball, as the player's shot deals it.
  bool Kill(double id) {
    return kfl::truthy(s.Call(controller_testing::BootedGame::Instance(Pointer(id)), "actor_take_damage_type", {1.0, 0.0}));
  }
  // A dropped gun lying on the sand, as a dead skeleton leaves it.
  double DroppedGun(double x, double y) {
    const Value settings = s.Builtin("json_parse", {S(("{\"z\": " + std::to_string(kSand) + "}").c_str())});
    s.SetMember(settings, "weapon", s.New("Weapon", {Value(), double(asset::spr_blunderbuss_dropped)}));
    return kfl::real(s.Builtin("instance_create_layer", {x, y, S("instances"), double(asset::obj_weapon_disarmed), settings}));
  }
  double Head(double x, double y, double z = kSand) { return Make(asset::obj_head, x, y, z); }

  int chunks = 0;
};

// ---------------------------------------------------------------- the gun's model

// Skeletons made together read their gun's model file once: the later ones copy the vertices
// kept under the file's stamp (taken without opening it) and log no read of their own.
TEST_F(Skeletons, SkeletonsMadeTogetherReadTheirGunOnceWithTheSameVertices) {
  const Value name = S("weapons/blunderbuss.obj");
  if (kfl::is_undefined(kfl::model_file_stamp(name))) {
    // Written moments ago (the stamp cannot tell a change yet): aged, as a game installed earlier.
    char path[4096];
    ASSERT_EQ(LoadSave_BundlePath(path, sizeof path, "weapons/blunderbuss.obj"), 0);
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(60));
  }
  ASSERT_FALSE(kfl::is_undefined(kfl::model_file_stamp(name)));
  std::vector<double> made_here;
  for (int i = 0; i < 4; ++i) made_here.push_back(Skeleton(40.0 + 30 * i, 60));
  int reads = 0;
  for (const std::string& l : controller_testing::Lines())
    reads += l.find("Starting to read vertex buffer from file with name: weapons/blunderbuss.obj") != std::string::npos;
  EXPECT_LE(reads, 1) << "four skeletons, one read at most (none when an earlier one read it)";
  const auto Vertices = [&](double id) {
    return kfl::real(s.Builtin("vertex_get_number", {s.Member(s.Member(Get(id, "weapon"), "zmodel"), "vertex_buffer")}));
  };
  EXPECT_GT(Vertices(made_here[0]), 0);
  for (double id : made_here) {
    EXPECT_EQ(Vertices(id), Vertices(made_here[0]));
    EXPECT_FALSE(kfl::eq(s.Member(s.Member(Get(id, "weapon"), "zmodel"), "vertex_buffer"),
                         s.Member(s.Member(Get(made_here[0], "weapon"), "zmodel"), "vertex_buffer")) &&
                 id != made_here[0])
        << "each gun owns its buffer";
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

// ---------------------------------------------------------------- numbers

TEST_F(Skeletons, TheAttackRangesFollowTheSightAndItsFactor) {
  // the edges, with the two draws fixed
  struct Case {
    double sight, factor, max, min;
  } const cases[] = {
      {200, 0.65, 130, 58}, {288, 0.7 - 1e-12, 202, 90}, {200, 0.7 - 1e-12, 140, 63}, {288, 0.65, 188, 84}, {245, 0.68, 167, 75},
  };
  std::optional<builtin_recorder::BuiltinRecorder> irandoms, randoms;
  irandoms.emplace("irandom_range", nullptr, ForcedIrandomRange);
  randoms.emplace("random_range", nullptr, ForcedRandomRange);
  Draws().irandom_range = irandoms->Real();
  Draws().random_range = randoms->Real();
  double y = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sight) + " x " + std::to_string(c.factor));
    Draws().sight = c.sight, Draws().factor = c.factor;
    const double id = Skeleton(60, y += 30);
    EXPECT_EQ(s.Real(Of(id, "ai", "sight_radius"), "get"), c.sight);
    EXPECT_EQ(kfl::real(Of(id, "weapon", "attack_range_max")), c.max);
    EXPECT_EQ(kfl::real(Of(id, "weapon", "attack_range_min")), c.min);
  }
  irandoms.reset();
  randoms.reset();

  // seeded: every skeleton within the bounds, the same seed the same skeleton
  std::vector<double> first;
  for (int round = 0; round < 2; ++round) {
    std::vector<double> seen;
    for (int seed = 1; seed <= 16; ++seed) {
      SCOPED_TRACE(seed);
      s.Builtin("random_set_seed", {double(seed)});
      const double id = Skeleton(100 + 10 * seed, 300 + 40 * round);
      const double sight = s.Real(Of(id, "ai", "sight_radius"), "get");
      const double max = kfl::real(Of(id, "weapon", "attack_range_max"));
      const double min = kfl::real(Of(id, "weapon", "attack_range_min"));
      const double cooldown = Member(Get(id, "weapon"), "cooldown", "duration");
      EXPECT_EQ(sight, std::floor(sight));
      EXPECT_GE(sight, 200);
      EXPECT_LE(sight, 288);
      EXPECT_GE(max, std::ceil(sight * 0.65));
      EXPECT_LE(max, std::ceil(sight * 0.7));
      EXPECT_EQ(min, std::floor(max * 0.45));
      EXPECT_GE(cooldown, 3000);
      EXPECT_LT(cooldown, 4000);
      seen.insert(seen.end(), {sight, max, min, cooldown});
    }
    if (round == 0) {
      first = seen;
    } else {
      EXPECT_EQ(seen, first);
    }
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Skeletons, TheFigureFacesTheDirectionSnappedToSixteenDegreesAndDirectionStays) {
  const double id = Skeleton(100, 100);
  // halves go to the even multiple: 8 and 40 down, 24 and 56 up
  struct Case {
    double direction, facing;
  } const cases[] = {{7.9, 0}, {8.1, 16}, {8, 0}, {24, 32}, {359, 352}, {40, 32}, {56, 64}, {180, 176}, {0, 0}, {100, 96}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    Set(id, "direction", c.direction);
    StepEvent(id);
    EXPECT_NEAR(Num(id, "direction"), c.direction, 1e-5) << "kept as it was";
    // the head's frame is the facing over 45, the ribs turn with it
    EXPECT_NEAR(kfl::real(Of(id, "head", "image_index")) * 45, c.facing, 1e-6);
    double turn = std::cos((c.facing + 90) * M_PI / 180);
    if (std::abs(turn) < 1e-9) turn = 0;
    EXPECT_NEAR(kfl::real(Of(id, "body", "rotated_xscale")), std::max(0.5, std::abs(turn)) * (turn <= 0 ? -1 : 1), 1e-6);
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

// ---------------------------------------------------------------- the shot

TEST_F(Skeletons, AnAttackFiresOnlyOnceTheGunHasCooledWithRecoilFlashAndSound) {
  Listen();
  const double id = Skeleton(200, 400);
  const Value mover = Get(id, "mover");
  s.SetGlobal("t_real_add_force", s.Member(mover, "add_force"));
  s.SetMember(mover, "add_force", s.Builtin("method", {mover, entity_room::Method(kfl_Script_t_skeleton_force_spy)}));
  int fired = 0;
  // a trigger as the AI gives it, for one step, the gun pointed by the Pre-Draw
  auto trigger = [&](double direction) {
    Set(id, "direction", direction);
    PreDraw(id);
    Forces().clear();
    // where it stands when it fires: the move comes after the machine's step
    const double x = Num(id, "x"), y = Num(id, "y"), z = Num(id, "z");
    const Value hand = Of(id, "arm_r", "hand_position");
    const double hx = kfl::real(s.Member(hand, "x")), hy = kfl::real(s.Member(hand, "y")), hz = kfl::real(s.Member(hand, "z"));
    const double bounce = kfl::real(Of(id, "legs", "leg_bounce"));
    const std::vector<double> bullets = All(asset::obj_cannonball_bullet), flashes = All(asset::obj_fx);
    entity_room::Sounds().clear();
    s.Call(Get(id, "states"), "set_state", {S("attack")});
    EXPECT_EQ(State(id), "attack");
    StepEvent(id);
    EXPECT_EQ(State(id), "default") << "one step";
    const int shots = Count(asset::obj_cannonball_bullet) - int(bullets.size());
    EXPECT_EQ(Count(asset::obj_fx) - int(flashes.size()), shots);
    fired += shots;
    if (shots == 0) {
      EXPECT_TRUE(Forces().empty());
      EXPECT_TRUE(entity_room::Sounds().empty());
      return false;
    }
    EXPECT_EQ(shots, 1);
    const double px = x + hx + 16 * std::cos(direction * M_PI / 180);
    const double py = y + hy - 16 * std::sin(direction * M_PI / 180);
    const double pz = z + hz + bounce;
    const double bullet = All(asset::obj_cannonball_bullet).back(), flash = All(asset::obj_fx).back();
    EXPECT_NEAR(Num(bullet, "x"), px, 1e-4);
    EXPECT_NEAR(Num(bullet, "y"), py, 1e-4);
    EXPECT_NEAR(Num(bullet, "z"), pz, 1e-6);
    EXPECT_NEAR(Num(bullet, "direction"), direction, 1e-4);
    EXPECT_EQ(Num(flash, "sprite_index"), asset::spr_muzzle_flash);
    EXPECT_NEAR(Num(flash, "x"), px, 1e-4);
    EXPECT_GT(Num(flash, "y"), py + 0.001 - 1e-4) << "the effect's own nudge";
    EXPECT_LT(Num(flash, "y"), py + 0.01 + 1e-4);
    EXPECT_NEAR(Num(flash, "z"), pz, 1e-6);
    // pushed back along direction + 180 with the bullet's knockback of 5, and moved so
    EXPECT_EQ(Num(bullet, "knockback"), 5);
    EXPECT_EQ(Forces().size(), 1u);
    if (Forces().size() != 1) return true;
    EXPECT_EQ(Forces()[0].first, 5);
    EXPECT_NEAR(Forces()[0].second, direction + 180, 1e-4);
    const double mx = Num(id, "x") - x, my = Num(id, "y") - y;
    EXPECT_GT(std::hypot(mx, my), 1);
    EXPECT_NEAR(std::remainder(std::atan2(-my, mx) * 180 / M_PI - (direction + 180), 360), 0, 1);
    EXPECT_EQ(entity_room::Sounds().size(), 1u);
    for (const entity_room::Sound& sound : entity_room::Sounds()) {
      EXPECT_EQ(sound.sound, asset::snd_skeleton_shot);
      EXPECT_NEAR(sound.x, px, 1e-4);
      EXPECT_NEAR(sound.y, py, 1e-4);
      EXPECT_NEAR(sound.z, pz, 1e-6);
    }
    return true;
  };
  const double cooldown = Member(Get(id, "weapon"), "cooldown", "duration");
  struct Case {
    int frames;  // run before the trigger
    double direction;
    bool fires;
  } const cases[] = {
      {0, 90, false},     // just made: the cooldown runs from the creation
      {170, 90, false},   // under 3 s
      {75, 90, true},     // over 4 s since the creation
      {1, 0, false},      // the shot restarted the cooldown
      {178, 200, false},  // 2.98 s after the shot
      {64, 200, true},    // 4.05 s after it
      {245, 330, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames, along " + std::to_string(c.direction));
    ASSERT_TRUE(Steps(c.frames));
    EXPECT_EQ(trigger(c.direction), c.fires);
  }
  EXPECT_EQ(fired, 3);
  EXPECT_GE(cooldown, 3000);
  // the bullets never run out
  EXPECT_TRUE(kfl::truthy(s.Call(Get(id, "weapon"), "has_ammo")));
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

// ---------------------------------------------------------------- death

TEST_F(Skeletons, ADeathBurstsIntoBonesAndDropsAHeadAThirdAndTheGunASixthOfTheTime) {
  Listen();
  const int n = 120;
  int heads = 0, guns = 0;
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    s.Builtin("random_set_seed", {double(1000 + i)});
    const double id = Skeleton(40 + (i % 10) * 30, 100 + (i / 10) * 50);
    SpyOnBursts(id);
    Bursts().clear();
    entity_room::Sounds().clear();
    const int chunks_before = Count(asset::obj_breakable_chunk);
    ASSERT_TRUE(Kill(id));
    EXPECT_FALSE(Exists(id));
    double bones = 0;
    EXPECT_EQ(BoneBursts(&bones), 1);
    EXPECT_GE(bones, 8);
    EXPECT_LE(bones, 10);
    int death_sounds = 0;
    for (const entity_room::Sound& sound : entity_room::Sounds()) death_sounds += sound.sound == asset::snd_skeleton_death;
    EXPECT_EQ(death_sounds, 1);
    // the remains show its own sprite, the ribs
    EXPECT_GT(Count(asset::obj_breakable_chunk), chunks_before);
    EXPECT_EQ(Num(Nth(asset::obj_breakable_chunk, Count(asset::obj_breakable_chunk) - 1), "sprite_index"),
              asset::spr_skeleton_body);
    EXPECT_LE(Count(asset::obj_head), 1);
    EXPECT_LE(Count(asset::obj_weapon_disarmed), 1);
    if (Count(asset::obj_head) == 1) {
      ++heads;
      EXPECT_EQ(Num(Nth(asset::obj_head, 0), "sprite_index"), asset::spr_head);
    }
    if (Count(asset::obj_weapon_disarmed) == 1) {
      ++guns;
      EXPECT_EQ(Num(Nth(asset::obj_weapon_disarmed, 0), "sprite_index"), asset::spr_blunderbuss_dropped);
    }
    s.Builtin("instance_destroy", {double(asset::obj_head)});
    s.Builtin("instance_destroy", {double(asset::obj_weapon_disarmed)});
    s.Builtin("instance_destroy", {double(asset::obj_breakable_chunk)});
  }
  // 33 % and 16.5 % of 120: 39.6 and 19.8, within three deviations
  EXPECT_GE(heads, 25);
  EXPECT_LE(heads, 55);
  EXPECT_GE(guns, 8);
  EXPECT_LE(guns, 33);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Skeletons, SixLooseHeadsOrGunsStopTheirRollFiveDoNot) {
  struct Case {
    int object, lying;
    bool may;
  } const cases[] = {{asset::obj_head, 6, false},
                     {asset::obj_head, 5, true},
                     {asset::obj_weapon_disarmed, 6, false},
                     {asset::obj_weapon_disarmed, 5, true}};
  int seed = 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.object) + " with " + std::to_string(c.lying));
    const std::vector<double> before = All(c.object);
    std::vector<double> lying;
    for (int i = 0; i < c.lying; ++i)
      lying.push_back(c.object == asset::obj_head ? Head(380, 60 + 20 * i) : DroppedGun(380, 60 + 20 * i));
    ASSERT_EQ(Count(c.object), c.lying);
    int made_one = 0;
    for (int i = 0; i < 30; ++i) {
      s.Builtin("random_set_seed", {double(seed++)});
      ASSERT_TRUE(Kill(Skeleton(60 + 10 * i, 500)));
      for (double id : All(c.object))
        if (std::find(lying.begin(), lying.end(), id) == lying.end()) {
          ++made_one;
          s.Builtin("instance_destroy", {id});
        }
    }
    if (c.may) {
      EXPECT_GT(made_one, 2);
    } else {
      EXPECT_EQ(made_one, 0);
    }
    for (double id : lying) s.Builtin("instance_destroy", {id});
    s.Builtin("instance_destroy", {double(asset::obj_head)});
    s.Builtin("instance_destroy", {double(asset::obj_weapon_disarmed)});
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Skeletons, ARemovalWithoutItsDestroyLeavesNoBonesHeadOrGun) {
  for (int i = 0; i < 30; ++i) {
    s.Builtin("random_set_seed", {double(3000 + i)});
    const double id = Skeleton(60 + 10 * i, 600);
    SpyOnBursts(id);
    s.Builtin("instance_destroy", {id, false});
    EXPECT_FALSE(Exists(id));
  }
  EXPECT_EQ(BoneBursts(), 0);
  EXPECT_EQ(Count(asset::obj_head), 0);
  EXPECT_EQ(Count(asset::obj_weapon_disarmed), 0);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

// Its arm's cylinder is its own, which no parent's clean-up reaches: it goes with the skeleton
// however it is removed.
TEST_F(Skeletons, ItsArmsCylinderGoesWithItWithOrWithoutItsDestroy) {
  for (const bool destroy : {true, false}) {
    SCOPED_TRACE(destroy);
    const double id = Skeleton(150, 600);
    const int buffer = kfl::to_int(s.Member(Of(id, "arm_r", "zmodel"), "vertex_buffer"));
    ASSERT_NE(VertexBuffer_Get(buffer), nullptr);
    if (destroy) s.Builtin("instance_destroy", {id});
    else s.Builtin("instance_destroy", {id, false});
    EXPECT_EQ(VertexBuffer_Get(buffer), nullptr);
  }
}

// ---------------------------------------------------------------- decapitation

TEST_F(Skeletons, DecapitatedOnceTheSkeletonWalksOnHeadlessWithItsOtherPartsDrawn) {
  const double id = Skeleton(150, 200);
  ASSERT_TRUE(Steps(2));
  // what the Pre-Draw draws: the sprites by index, and the models submitted
  auto drawn = [&] {
    SpritesDrawn().clear();
    int submitted = 0;
    {
      const builtin_recorder::BuiltinRecorder sprites("draw_sprite_ext", KeepSpriteDrawn);
      Recording r(s, {"vertex_submit"});
      PreDraw(id);
      submitted = int(Calls().size());
    }
    std::vector<int> sprites;
    for (const auto& [sprite, colour] : SpritesDrawn()) {
      sprites.push_back(sprite);
      EXPECT_EQ(colour, sprite == asset::spr_skeleton_head ? 16777215 : 14807285) << "bone white but the skull";
    }
    return std::make_pair(sprites, submitted);
  };
  const auto [with_head, submitted] = drawn();
  ASSERT_EQ(with_head.size(), 3u);
  EXPECT_GE(with_head[0], asset::spr_sk_run_e) << "the legs first";
  EXPECT_LE(with_head[0], asset::spr_sk_run_se);
  EXPECT_EQ(with_head[1], asset::spr_skeleton_body);
  EXPECT_EQ(with_head[2], asset::spr_skeleton_head);
  EXPECT_GE(submitted, 2) << "the arm and the gun";

  const double z = Num(id, "z");
  EXPECT_TRUE(kfl::truthy(CallOn(id, "decapitate")));
  EXPECT_EQ(Show(Get(id, "head")), "undefined");
  ASSERT_EQ(Count(asset::obj_head), 1);
  const double head = Nth(asset::obj_head, 0);
  EXPECT_EQ(Num(head, "z"), z + 10) << "ten above the skeleton's base";
  // flung off: pushed in the direction it faces, up and out
  const Value push = Of(head, "mover", "force_velocity");
  const double fx = kfl::real(s.Member(push, "x")), fy = kfl::real(s.Member(push, "y"));
  EXPECT_GT(std::hypot(fx, fy), 0);
  EXPECT_GT(kfl::real(s.Member(push, "z")), 0);
  EXPECT_NEAR(std::remainder(std::atan2(-fy, fx) * 180 / M_PI - Num(head, "direction"), 360), 0, 1e-6);
  EXPECT_FALSE(kfl::truthy(CallOn(id, "decapitate"))) << "no second head";
  EXPECT_EQ(Count(asset::obj_head), 1);

  // it walks on: legs, ribs, arm and gun drawn, the head neither updated nor drawn
  for (int frame = 0; frame < 30; ++frame) {
    s.Call(Get(id, "mover"), "add_move", {1.0, 0.0});
    ASSERT_TRUE(Steps(1));
  }
  EXPECT_GT(Num(id, "x"), 152);
  const auto [headless, submitted_headless] = drawn();
  ASSERT_EQ(headless.size(), 2u);
  EXPECT_GE(headless[0], asset::spr_sk_run_e);
  EXPECT_LE(headless[0], asset::spr_sk_run_se);
  EXPECT_EQ(headless[1], asset::spr_skeleton_body);
  EXPECT_EQ(submitted_headless, submitted);
  // dying headless, whatever its rolls, it loses no second head
  const int heads = Count(asset::obj_head);
  ASSERT_TRUE(Kill(id));
  EXPECT_EQ(Count(asset::obj_head), heads);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

// ---------------------------------------------------------------- a dropped gun

TEST_F(Skeletons, DisarmedItGoesAfterItsGunAndWhenTheGunIsGoneBackToThePlayer) {
  const double player = Make(asset::obj_player, 100, 560, kSand);
  ASSERT_TRUE(Steps(1));
  const double id = Skeleton(300, 560);
  auto target = [&] { return s.Call(Of(id, "ai", "targeting"), "get_target"); };
  auto decide = [&] { CallOn(id, "func_ai_state"); };
  EXPECT_EQ(kfl::real(s.Member(target(), "instance")), player);
  // the gun knocked out of its hands: the roll is its own 50 %
  double gun = -4;
  s.Builtin("random_set_seed", {7.0});
  for (int i = 0; i < 20 && gun < 0; ++i) gun = kfl::real(CallOn(id, "disarm"));
  ASSERT_GE(gun, 0);
  EXPECT_EQ(Show(Get(id, "weapon")), "undefined");
  decide();
  EXPECT_EQ(Show(s.Builtin("instanceof", {target()})), "TargetObject");
  EXPECT_EQ(kfl::real(s.Member(target(), "obj_ind")), asset::obj_weapon_disarmed);
  // on its way the gun goes, as when another enemy takes it
  ASSERT_TRUE(Steps(10));
  s.Builtin("instance_destroy", {gun});
  for (int pass = 0; pass < 3; ++pass) {
    decide();
    ASSERT_TRUE(Steps(5));
  }
  EXPECT_EQ(kfl::real(s.Member(target(), "instance")), player) << "back to the player";
  // and, unarmed, an attack trigger fires nothing
  const int bullets = Count(asset::obj_cannonball_bullet);
  s.Call(Get(id, "states"), "set_state", {S("attack")});
  StepEvent(id);
  EXPECT_EQ(State(id), "default");
  EXPECT_EQ(Count(asset::obj_cannonball_bullet), bullets);
  ASSERT_TRUE(Steps(60));
  // the AI notes that no gun lies about any more, and goes on
  EXPECT_EQ(Faults("WARN TargetObject.find_closest_target_instance: Could not find a target object of type "
                   "obj_weapon_disarmed"),
            std::vector<std::string>{});
}

// ---------------------------------------------------------------- the loose head

TEST_F(Skeletons, AHeadShowsOneOfItsSkullsFramesLyingFlatInTheRenderQueue) {
  // the game's skull: every one of its four frames appears
  std::vector<int> frames(4, 0);
  for (int seed = 0; seed < 24; ++seed) {
    s.Builtin("random_set_seed", {double(seed)});
    const double head = Head(300, 700);
    const double frame = Num(head, "image_index");
    ASSERT_EQ(frame, std::floor(frame));
    ASSERT_GE(frame, 0);
    ASSERT_LE(frame, 3);
    frames[size_t(frame)] += 1;
    EXPECT_EQ(Num(head, "xrotation"), 0);
    EXPECT_EQ(Num(head, "image_yscale"), 1);
    EXPECT_EQ(Num(head, "target"), asset::obj_skeleton);
    EXPECT_EQ(Show(s.Builtin("instanceof", {Get(head, "zmodel")})), "ZModelBufferShell");
    EXPECT_TRUE(kfl::truthy(Of(head, "zmodel", "is_in_render_queue")));
    s.Builtin("instance_destroy", {head});
  }
  for (int n : frames) EXPECT_GT(n, 0);

  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Skeletons, HeadsOfOneFrameShareABufferThatOutlivesEitherOfThem) {
  // five heads: two show the same frame
  std::vector<double> heads;
  for (int i = 0; i < 5; ++i) heads.push_back(Head(200 + 20 * i, 760));
  double a = -1, b = -1;
  for (size_t i = 0; i < heads.size() && a < 0; ++i)
    for (size_t j = i + 1; j < heads.size(); ++j)
      if (Num(heads[i], "image_index") == Num(heads[j], "image_index")) {
        a = heads[i], b = heads[j];
        break;
      }
  ASSERT_GE(a, 0);
  const Value buffer = Of(a, "zmodel", "vertex_buffer");
  EXPECT_TRUE(kfl::eq(Of(b, "zmodel", "vertex_buffer"), buffer));
  EXPECT_TRUE(kfl::truthy(Of(b, "zmodel", "is_vbuff_shared")));
  const Value model_b = Get(b, "zmodel");
  const double vertices = kfl::real(s.Builtin("vertex_get_number", {buffer}));
  EXPECT_GT(vertices, 0);
  s.Builtin("instance_destroy", {a});
  ASSERT_TRUE(Steps(2));
  EXPECT_TRUE(kfl::truthy(s.Member(model_b, "is_in_render_queue")));
  EXPECT_EQ(kfl::real(s.Builtin("vertex_get_number", {s.Member(model_b, "vertex_buffer")})), vertices);
  // the model follows the head
  const Value m = s.Member(model_b, "matrix");
  EXPECT_EQ(kfl::real(kfl::at(m, 12)), Num(b, "x"));
  EXPECT_EQ(kfl::real(kfl::at(m, 13)), Num(b, "y"));
  EXPECT_EQ(kfl::real(kfl::at(m, 14)), Num(b, "z"));
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Skeletons, AFallingHeadCastsItsShadowEveryFrameALyingOneNone) {
  // amid the sand, which the head's flight in the way the skeleton happens to face cannot leave
  const double id = Skeleton(200, 400);
  ASSERT_TRUE(Steps(1));
  ASSERT_TRUE(kfl::truthy(CallOn(id, "decapitate")));
  const double head = Nth(asset::obj_head, 0);
  s.Builtin("instance_destroy", {id, false});
  int airborne = 0, lying = 0;
  for (int frame = 0; frame < 150; ++frame) {
    ASSERT_TRUE(Steps(1));
    int shadows = 0;
    {
      Recording r(s, {"shader_set"});
      Event(head, 8, 0);
      for (const std::string& call : Calls()) shadows += call == "shader_set " + Show(asset::sh_shadow);
    }
    const bool on_ground = kfl::truthy(Of(head, "collider", "is_on_ground"));
    ASSERT_EQ(shadows, on_ground ? 0 : 1) << frame;
    (on_ground ? lying : airborne) += 1;
  }
  EXPECT_GT(airborne, 5);
  EXPECT_GT(lying, 20);
  EXPECT_NEAR(Num(head, "z"), kSand, 0.5) << "it came down on the sand";
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Skeletons, ASkeletonBesideAHeadCollectsItOnlyAfterThePickupCooldown) {
  const double id = Skeleton(200, 150);
  const double head = Head(206, 150);
  int frames = 0;
  while (Exists(head) && frames < 60) {
    s.Call(Get(id, "mover"), "add_move", {0.0, 0.0});
    ASSERT_TRUE(Steps(1));
    ++frames;
    if (frames < 20) {
      ASSERT_TRUE(Exists(head)) << frames;
    }
  }
  EXPECT_FALSE(Exists(head));
  EXPECT_GE(frames, 20);
  EXPECT_LE(frames, 22) << "collected as soon as the cooldown is over";
  EXPECT_TRUE(Exists(id));
  EXPECT_EQ(Faults(), std::vector<std::string>{}) << "the head's own collection hook";
}

// ---------------------------------------------------------------- pictures

using pictures::Image;

// The skeleton drawn through OpenGL on a fixed clock: its own game, with real graphics.
class SkeletonPictures : public Skeletons {
 protected:
  static void SetUpTestSuite() { StartGame({"-realgraphics"}); }
  Image Read(const Value& surface) { return surface_pictures::Read(surface); }
  std::vector<double> WorldMatrix() {
    const Value m = s.Builtin("matrix_get", {2.0});
    std::vector<double> out;
    for (int i = 0; i < 16; ++i) out.push_back(kfl::real(kfl::at(m, i)));
    return out;
  }
  static void Save(const std::vector<const Image*>& pictures, const char* name) {
    int w = 0, h = 0;
    for (const Image* p : pictures) w += p->width, h = std::max(h, p->height);
    Art::CImage sheet(w, h);
    int at = 0;
    for (const Image* p : pictures) {
      for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x) {
          const uint8_t* c = p->At(x, y);
          sheet.Set(at + x, y, {c[0], c[1], c[2], c[3]});
        }
      at += p->width;
    }
    const std::string path = (std::filesystem::path(KF_CONTACT_SHEET).parent_path() / name).string();
    const std::vector<uint8_t> png = Art::Png_Encode(sheet, true);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(out) << path;
    EXPECT_EQ(std::fwrite(png.data(), 1, png.size(), out), png.size());
    std::fclose(out);
  }
};

TEST_F(SkeletonPictures, TheSurfaceHoldsTheFigureTheSkullGoesAloneAndTheQuadShowsItInItsFootprint) {
  ClockFromZero();
  const double id = Skeleton(200, 300);
  Set(id, "direction", 0.0);
  ASSERT_TRUE(Steps(1));
  // unstretched, so that the quad shows the surface texel for pixel
  for (const char* scale : {"image_xscale", "image_yscale", "image_zscale"}) Set(id, scale, 1.0);
  Set(id, "direction", 0.0);
  StepEvent(id);
  const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_EQ(WorldMatrix(), identity);
  s.Builtin("gpu_set_tex_filter", {false});
  PreDraw(id);
  EXPECT_EQ(WorldMatrix(), identity) << "the Pre-Draw leaves the world matrix as it found it";
  const Image full = Read(Of(id, "zmodel", "surface"));
  ASSERT_EQ(full.width, 36);
  ASSERT_EQ(full.height, 32);
  EXPECT_EQ(kfl::real(Of(id, "zmodel", "tex_w")), 1.0 / 36);
  EXPECT_EQ(kfl::real(Of(id, "zmodel", "tex_h")), 1.0 / 32);
  // the figure stands on the surface's bottom rows, centred, its skull at the top
  int drawn = 0, top = 32, bottom = -1, left = 36, right = -1;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 36; ++x)
      if (full.Alpha(x, y) > 0) {
        ++drawn;
        top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
      }
  EXPECT_GT(drawn, 120);
  EXPECT_GE(bottom, 30) << "the feet";
  EXPECT_LE(top, 8) << "the skull";
  EXPECT_NEAR((left + right) / 2.0, 18, 6);

  // headless: only pixels in the skull's rows go, the rest stays
  ASSERT_TRUE(kfl::truthy(CallOn(id, "decapitate")));
  PreDraw(id);
  EXPECT_EQ(WorldMatrix(), identity);
  const Image headless = Read(Of(id, "zmodel", "surface"));
  int gone = 0, changed_below = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 36; ++x) {
      const bool was = full.Alpha(x, y) > 0, is = headless.Alpha(x, y) > 0;
      if (was && !is) {
        ++gone;
        EXPECT_LT(y, 16) << x << "," << y;
      }
      if (y >= 16) changed_below += !std::equal(full.At(x, y), full.At(x, y) + 4, headless.At(x, y));
    }
  EXPECT_GT(gone, 30) << "the skull";
  EXPECT_EQ(changed_below, 0) << "ribs, legs, arm and gun as before";

  // the quad from the front through the outline shader, unstretched: the figure stands in the
  // quad's 36 x 32 from its bottom middle, and the blob shadow lies below it
  const Value placed = Of(id, "zmodel", "matrix");
  const double x = kfl::real(kfl::at(placed, 12)), y = kfl::real(kfl::at(placed, 13)), z = kfl::real(kfl::at(placed, 14));
  const Image quad = surface_pictures::Draw(s, 64, 64, [&] { Event(id, 8, 0); }, {x, y - 500, z + 16}, {x, y, z + 16});
  EXPECT_EQ(WorldMatrix(), identity);
  int inside = 0, outside = 0;
  for (int py = 0; py < 64; ++py)
    for (int px = 0; px < 64; ++px) {
      if (quad.Alpha(px, py) == 0 || py >= 48) continue;  // the shadow from row 48 down
      (px >= 32 - 18 - 1 && px <= 32 + 18 && py >= 48 - 32 - 1) ? ++inside : ++outside;
    }
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
  Save({&full, &headless, &quad}, "skeleton_surface.png");
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(SkeletonPictures, AHeadsQuadIsLiftedByHalfItsSpritesHeightWithoutTheFraction) {
  // one-frame sprites of four heights, made for the test (a surface needs the real device):
  // frame 0, and the quad's vertices where the plain sprite's lie, moved by (0, h, 1 - h)
  const double real_sprite = kfl::real(s.Builtin("object_get_sprite", {double(asset::obj_head)}));
  struct Case {
    int height;
    double h;
  } const cases[] = {{33, 16}, {32, 16}, {31, 15}, {12, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const Value surface = s.Builtin("surface_create", {10.0, double(c.height)});
    const Value sprite = s.Builtin("sprite_create_from_surface", {surface, 0.0, 0.0, 10.0, double(c.height), false, false, 5.0,
                                                                  double(c.height)});
    s.Builtin("surface_free", {surface});
    ASSERT_EQ(kfl::real(s.Builtin("sprite_get_height", {sprite})), c.height);
    std::vector<std::vector<uint8_t>> frozen;
    double head;
    {
      Recording r(s, {"vertex_freeze"});
      s.Builtin("object_set_sprite", {double(asset::obj_head), sprite});
      head = Head(320, 700);
      s.Builtin("object_set_sprite", {double(asset::obj_head), real_sprite});
      s.Script("vertex_buffer_create_sprite", {sprite, 0.0});
      frozen = recorded_builtins::Frozen();
    }
    EXPECT_EQ(Num(head, "image_index"), 0);
    ASSERT_GE(frozen.size(), 2u);
    const std::vector<uint8_t>& plain = frozen.back();
    const std::vector<uint8_t>& lifted = frozen[frozen.size() - 2];
    ASSERT_EQ(lifted.size(), plain.size());
    ASSERT_EQ(plain.size() % 36, 0u);
    ASSERT_GT(plain.size(), 0u);
    for (size_t v = 0; v < plain.size(); v += 36) {
      float a[3], b[3];
      std::memcpy(a, &plain[v], sizeof a);
      std::memcpy(b, &lifted[v], sizeof b);
      EXPECT_NEAR(b[0] - a[0], 0, 1e-4) << v / 36;
      EXPECT_NEAR(b[1] - a[1], c.h, 1e-4) << v / 36;
      EXPECT_NEAR(b[2] - a[2], 1 - c.h, 1e-4) << v / 36;
    }
    s.Builtin("instance_destroy", {head});
  }
  recorded_builtins::Frozen().clear();
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

}  // namespace obj_skeleton_test
