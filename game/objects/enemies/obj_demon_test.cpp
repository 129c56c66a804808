// The demon on the game's own data in the island room: its draws (sight, ranges, cooldown, colour)
// answered at chosen values and seeded, its parts (the flyer's mover, the capsule, the AI and its
// target, the ring weapon, the queued surface, its own particle system), the ring of fireballs on
// its one-shot "attack" state and what the ring hurts, the AI's own attacks within its ranges,
// the bob of its quad over ground it never leaves, a portal's demon firing in the portal's
// colour, its death, and its surface drawn through OpenGL and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "game/scripts/drawing/DrawingTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "gameassets/Raster.h"

namespace obj_demon_test {

using entity_room::EntityRoom;
using entity_room::S;
using entity_room::Show;
using entity_room::Sounds;
using kfl::Value;
namespace asset = kfl::asset;

// ---------------------------------------------------------------- the draws answered

// A random built-in's call: its name and the range asked for.
struct Draw {
  // Which of the two built-ins was called, in the words an Answer uses, so that the two can be
  // compared.
  std::string name;
  // A missing argument is recorded as 0.
  double low, high;
};
// An answer: the value a call of that name and range gets instead of a random one.
struct Answer {
  const char* name;
  double low, high, value;
};
// Kept outside Answering because the replacement is a plain function and can't carry an object.
// The two routines are the real built-ins, which AnsweredDraw still calls.
struct DrawState {
  std::vector<Answer> answers;
  std::vector<Draw> calls;
  TRoutine irandom_range = nullptr, random_range = nullptr;
};
// One state for the whole program, made at the first call. Two Answering objects alive at once
// would overwrite each other's answers and recorded calls.
inline DrawState& Draws() {
  static DrawState d;
  return d;
}
// The replacement isn't told which built-in it stands for, so there is one instantiation for each:
// 0 for irandom_range, 1 for random_range.
template <int kRandomRange>
void AnsweredDraw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const char* name = kRandomRange ? "random_range" : "irandom_range";
  const double low = argc > 0 ? kfl::real(kfl::Ref(&args[0])) : 0, high = argc > 1 ? kfl::real(kfl::Ref(&args[1])) : 0;
  // Recorded before the real built-in runs. That one is called even when an answer follows, so a
  // range not listed keeps its random value.
  Draws().calls.push_back({name, low, high});
  (kRandomRange ? Draws().random_range : Draws().irandom_range)(result, self, other, argc, args);
  // Name and both bounds must match exactly. Comparing doubles with == works because the tests
  // write the same literals as the demon's Create, such as 0.66 and 0.7. The loop doesn't stop at
  // a match, so of two answers for one range the later wins.
  for (const Answer& a : Draws().answers)
    if (a.name == std::string(name) && a.low == low && a.high == high) RValue_SetReal(&result, a.value);
}
// While it lives, irandom_range and random_range are recorded and the listed ranges answered.
class Answering {
 public:
  // Both built-ins are replaced by the member initialisers before the body stores their real
  // routines. No draw may happen in between, as AnsweredDraw calls through those pointers.
  explicit Answering(std::vector<Answer> answers)
      : m_irandom("irandom_range", nullptr, AnsweredDraw<0>), m_random("random_range", nullptr, AnsweredDraw<1>) {
    Draws().answers = std::move(answers);
    // Calls of an earlier Answering are dropped here, not when it ends, so the record can still be
    // read after its scope.
    Draws().calls.clear();
    Draws().irandom_range = m_irandom.Real();
    Draws().random_range = m_random.Real();
  }

 private:
  // Their lifetime is the length of the replacement, so a test limits it with a block around the
  // creation it wants to control.
  builtin_recorder::BuiltinRecorder m_irandom, m_random;
};

// ---------------------------------------------------------------- the room

class DemonRoom : public EntityRoom {
 protected:
  // What the room holds before the test is noted here, after the base has set it up, so that the
  // tests and TearDown can tell their own changes from it.
  void SetUp() override {
    EntityRoom::SetUp();
    fireballs_before = All(asset::obj_cannonball_fireball);
    // Some tests set this name to "running"; TearDown writes the saved one back.
    state_before = s.Member(g.Global("level_states"), "state_name");
    services.Keep(g);  // a portal's Destroy frees its grid cell, which the level had blocked
  }
  // The order matters: portals go while the kept services are still in place, since their Destroy
  // frees a grid cell, and Restore comes last, after everything that could still touch the grid is
  // gone.
  void TearDown() override {
    s.Call(g.Of("stats", "hp"), "set_vincible");
    s.SetMember(g.Global("level_states"), "state_name", state_before);
    // Given an object instead of an instance, instance_destroy removes all its instances,
    // including those the tests never held an id for.
    for (int object : {asset::obj_cannonball_fireball, asset::obj_breakable_chunk, asset::obj_spawner_portal})
      s.Builtin("instance_destroy", {double(object)});
    EntityRoom::TearDown();
    // Catches demons that are still there after the base's TearDown, whoever made them.
    s.Builtin("instance_destroy", {double(asset::obj_demon)});
    services.Restore(g);
  }
  // A demon standing on the sand, its creator's colour key given as a portal gives it.
  double Demon(double x, double y, double colour = 8) {
    // The struct's variables are set on the instance before its Create runs. That is needed for z,
    // which Create reads to place the capsule, while pt_colour is read later, when the ring is
    // thrown.
    const std::string json = "{\"z\": " + std::to_string(entity_room::kStripHeight[entity_room::kSand]) +
                             ", \"pt_colour\": " + std::to_string(colour) + "}";
    const double id = kfl::real(s.Builtin("instance_create_layer",
                                          {x, y, S("instances"), double(asset::obj_demon), s.Builtin("json_parse", {S(json.c_str())})}));
    // Besides the bookkeeping, this list is how the portal test tells the demon a portal made from
    // those made here.
    made.push_back(id);
    return id;
  }
  double Sand() const { return entity_room::kStripHeight[entity_room::kSand]; }
  bool Exists(double id) { return kfl::truthy(s.Builtin("instance_exists", {id})); }
  std::vector<double> All(int object) {
    std::vector<double> out;
    // Walks instance_find's positions from 0. Nothing is created or destroyed during the loop, so
    // the positions don't shift.
    for (int i = 0; i < Count(object); ++i) out.push_back(kfl::real(s.Builtin("instance_find", {double(object), double(i)})));
    return out;
  }
  // Fireballs made since the test began, in the order they were made.
  std::vector<double> NewFireballs() {
    std::vector<double> out;
    // Told apart by id against the list from SetUp, so fireballs already in the room don't count
    // towards a ring.
    for (double id : All(asset::obj_cannonball_fireball))
      if (std::find(fireballs_before.begin(), fireballs_before.end(), id) == fireballs_before.end()) out.push_back(id);
    // Instance ids grow as instances are made, so sorting them gives the order of creation. The
    // ring test relies on it: the fireball at position i must fly at 45 × i degrees.
    std::sort(out.begin(), out.end());
    return out;
  }
  void ForgetFireballs() {
    // Loops over a copy of the ids, so destroying the instances doesn't disturb the iteration.
    for (double id : NewFireballs()) s.Builtin("instance_destroy", {id});
  }
  // Stops at the first frame that fails and returns false, so callers wrap it in ASSERT_TRUE
  // instead of going on with a game that no longer steps.
  bool Steps(int frames) {
    for (int i = 0; i < frames; ++i)
      if (!g.Game().Step(1)) return false;
    return true;
  }
  std::string StateName(double id) { return Show(Of(id, "states", "state_name")); }
  bool CanAttack(double id) { return kfl::truthy(s.Call(Get(id, "weapon"), "can_attack")); }
  // What the AI's attack function does: the machine switched to "attack".
  void Trigger(double id) { s.Call(Get(id, "states"), "set_state", {S("attack")}); }
  // The weapon's cooldown run out at once.
  void Cool(double id) {
    // Ends the cooldown without stepping the game, so the demon's position and sprite stay as they
    // were. The ASSERT below leaves only this helper when it fails; the test itself runs on.
    s.Call(Of(id, "weapon", "cooldown"), "force_done");
    ASSERT_TRUE(CanAttack(id));
  }
  double Sight(double id) { return s.Real(Of(id, "ai", "sight_radius"), "get"); }
  double Weapon(double id, const char* name) { return kfl::real(Of(id, "weapon", name)); }
  // Counts since Sounds() was last cleared, so a test clears it just before the action it
  // measures.
  int Played(int sound) {
    int n = 0;
    for (const entity_room::Sound& p : Sounds()) n += p.sound == sound;
    return n;
  }
  // Positional sounds heard: the effects' audio group loads in the background after the boot.
  void Listen() {
    // Waits at most 300 frames. If the group still isn't loaded the loop just ends, and the
    // failure shows later as a missing sound.
    for (int i = 0; i < 300 && !kfl::truthy(s.Builtin("audio_group_is_loaded", {1.0})); ++i) ASSERT_TRUE(g.Game().Step(1));
    s.SetMember(g.Global("sound_controller"), "is_sfx_disabled", false);
    // Cleared last, so that sounds heard while waiting aren't counted.
    Sounds().clear();
  }
  // The sixteen entries in the matrix's own order, where 12, 13 and 14 are the translation in x, y
  // and z.
  std::vector<double> Matrix(const Value& m) {
    std::vector<double> out;
    for (int i = 0; i < 16; ++i) out.push_back(kfl::real(kfl::at(m, i)));
    return out;
  }
  // A sprite of one frame, for a ring on the first step of "attack".
  void OneFrame(double id) {
    // With image_number 1 the attack's test becomes image_index >= 0, which holds at once, so a
    // cool weapon fires on the first step after Trigger.
    Set(id, "sprite_index", double(asset::spr_cannonball));
    ASSERT_EQ(Num(id, "image_number"), 1);
  }

  // Ids, not a count: old fireballs may vanish during a test, and a count would then be wrong.
  std::vector<double> fireballs_before;
  Value state_before;
  entity_room::KeptServices services;
};

// ---------------------------------------------------------------- the draws

TEST_F(DemonRoom, SightRangesAndCooldownFollowTheDrawnValues) {
  // Each row is worked out as Create does it: the sight times the factor rounded up, then 0.45 of
  // that rounded down. For 264 and 0.66, 174.24 becomes 175, and 78.75 becomes 78.
  struct Case {
    double sight, factor;
    double range_max, range_min;
  } const cases[] = {
      {264, 0.66, 175, 78}, {264, 0.7, 185, 83},  {320, 0.66, 212, 95},
      {320, 0.7, 224, 100}, {290, 0.69, 201, 90}, {300, 0.68, 205, 92},  // 300 × 0.68 is a hair above 204
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sight) + " × " + std::to_string(c.factor));
    double id = 0;
    {
      // The answers hold only for this block, so the built-ins are real again before the demon is
      // checked and destroyed.
      Answering answers({{"irandom_range", 264, 320, c.sight}, {"random_range", 0.66, 0.7, c.factor},
                         {"random_range", 3.75, 4.0, 3.8}});
      id = Demon(100, 100);
      // the demon's own draws, in the Create's order: sight, factor, cooldown
      std::vector<std::string> own;
      // Other code run by the creation may draw random numbers too. Only calls whose name and
      // range match an answer are kept, and their order is then compared with the Create's.
      for (const Draw& d : Draws().calls)
        for (const Answer& a : Draws().answers)
          if (d.name == a.name && d.low == a.low && d.high == a.high) own.push_back(d.name + " " + Show(a.low));
      EXPECT_EQ(own, (std::vector<std::string>{"irandom_range 264", "random_range 0.66", "random_range 3.75"}));
    }
    EXPECT_EQ(Sight(id), c.sight);
    EXPECT_EQ(Weapon(id, "attack_range_max"), c.range_max);
    EXPECT_EQ(Weapon(id, "attack_range_min"), c.range_min);
    EXPECT_DOUBLE_EQ(kfl::real(s.Member(Of(id, "weapon", "cooldown"), "duration")), 3800) << "in milliseconds";
    // The next case puts its demon on the same spot, so this one has to go first.
    s.Builtin("instance_destroy", {id});
  }
}

TEST_F(DemonRoom, SeededDemonsDifferButEachKeepsItsValues) {
  s.Builtin("random_set_seed", {189.0});
  std::set<double> sights, blends, cooldowns;
  std::vector<double> ids;
  for (int i = 0; i < 24; ++i) {
    // Six to a row, 40 apart: i = 7 stands at 140, 340.
    const double id = Demon(100 + 40 * (i % 6), 300 + 40 * (i / 6));
    ids.push_back(id);
    const double sight = Sight(id), range_max = Weapon(id, "attack_range_max");
    SCOPED_TRACE(sight);
    EXPECT_EQ(sight, std::floor(sight));
    EXPECT_GE(sight, 264);
    EXPECT_LE(sight, 320);
    EXPECT_GE(range_max, std::ceil(sight * 0.66));
    EXPECT_LE(range_max, std::ceil(sight * 0.7));
    // The same formula as in Create. The floor of 20 never takes effect with these draws: the
    // smallest range_max is 175, which already gives 78.
    EXPECT_EQ(Weapon(id, "attack_range_min"), std::max(20.0, std::floor(range_max * 0.45)));
    const double cooldown = kfl::real(s.Member(Of(id, "weapon", "cooldown"), "duration")) / 1e3;
    EXPECT_GE(cooldown, 3.75);
    EXPECT_LE(cooldown, 4.0);
    const double blend = Num(id, "image_blend");
    EXPECT_TRUE(blend == 1381653 || blend == 14807285) << blend;
    sights.insert(sight), blends.insert(blend), cooldowns.insert(cooldown);
  }
  // The sight is one of 57 whole numbers, so some of the 24 demons may share one. The cooldown
  // isn't rounded, which is why all of those are expected to differ.
  EXPECT_GT(sights.size(), 12u) << "made in one frame, they still differ";
  EXPECT_EQ(blends.size(), 2u);
  EXPECT_EQ(cooldowns.size(), ids.size());
  // half a second of life changes none of them
  std::vector<double> before;
  // Three values folded into one number per demon, compared with the same sum after the steps.
  for (double id : ids) before.push_back(Sight(id) + 1000 * Weapon(id, "attack_range_max") + Num(id, "image_blend"));
  ASSERT_TRUE(Steps(30));
  for (size_t i = 0; i < ids.size(); ++i) ASSERT_TRUE(Exists(ids[i])) << i;
  for (size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(Sight(ids[i]) + 1000 * Weapon(ids[i], "attack_range_max") + Num(ids[i], "image_blend"), before[i]) << i;
  // the same seed, the same demon
  s.Builtin("random_set_seed", {189.0});
  // Reseeded just before, so its draws come out as those of the first demon. It stands elsewhere,
  // and its position has no part in the values compared.
  const double again = Demon(300, 300);
  EXPECT_EQ(Sight(again), Sight(ids[0]));
  EXPECT_EQ(Weapon(again, "attack_range_max"), Weapon(ids[0], "attack_range_max"));
  EXPECT_EQ(Num(again, "image_blend"), Num(ids[0], "image_blend"));
}

// ---------------------------------------------------------------- the parts

TEST_F(DemonRoom, ItIsMadeOfAFlyersMoverACapsuleAnAIAndARingWeapon) {
  // Made before any player exists, so Create finds no instance and sets no target. Moving this
  // line below the player's would spoil the check at the end of the AI's part.
  const double alone = Demon(100, 200);
  // Must come before the demon under test, because Create looks for the player once, at that
  // moment.
  const double player = Make(asset::obj_player, 300, 200, Sand());
  const double id = Demon(140, 200);
  // above ground and hurtable from its first frame, its sprite still on frame 0
  EXPECT_FALSE(kfl::truthy(Get(id, "start_buried")));
  // Nothing has stepped yet, so the state machine hasn't entered a first state.
  EXPECT_EQ(StateName(id), "undefined");
  EXPECT_FALSE(kfl::truthy(s.Call(Get(id, "hp"), "is_invincible")));
  EXPECT_EQ(Num(id, "sprite_index"), asset::spr_demon);
  EXPECT_EQ(Num(id, "image_speed"), 0);
  EXPECT_EQ(Num(id, "image_index"), 0);
  EXPECT_EQ(Num(id, "xrotation"), 90);

  const Value mover = Get(id, "mover");
  for (const char* method : {"fly", "descend"}) EXPECT_FALSE(kfl::is_undefined(s.Member(mover, method))) << method;
  // The first eight rows and the friction_ground read below are the nine numbers Create passes to
  // the mover. The height, speed and acceleration of flight aren't passed by Create, so they check
  // what the mover sets by itself.
  struct Field {
    const char* name;
    double value;
  } const fields[] = {{"mass", 0.8},         {"jump_strength", 0},         {"acceleration", 0.35},
                      {"deceleration", 0.7}, {"friction_air", 0.7},        {"move_velocity_max_xy", 1.5},
                      {"velocity_max_xy", 4}, {"velocity_max_z", 3},       {"max_fly_height", 16},
                      {"fly_speed", 1},      {"fly_acceleration", 0.667}};
  for (const Field& field : fields) EXPECT_EQ(kfl::real(s.Member(mover, field.name)), field.value) << field.name;
  // Unlike the other fields this one isn't a plain number, so it is read through its "get".
  EXPECT_EQ(s.Real(s.Member(mover, "friction_ground"), "get"), 0.7);

  const Value capsule = Get(id, "collider");
  EXPECT_EQ(kfl::real(s.Member(capsule, "radius")), 12);
  EXPECT_EQ(kfl::real(s.Member(capsule, "height")), 18);

  const Value ai = Get(id, "ai");
  EXPECT_TRUE(kfl::truthy(s.Member(ai, "can_pathfind")));
  EXPECT_TRUE(kfl::truthy(s.Member(ai, "can_wander")));
  EXPECT_FALSE(kfl::is_undefined(s.Member(ai, "func_attack"))) << "the AI has an attack";
  // the player as target only when one existed at its creation
  const Value target = s.Member(s.Member(ai, "targeting"), "target");
  ASSERT_TRUE(kfl::truthy(s.Builtin("is_struct", {target})));
  EXPECT_EQ(kfl::real(s.Member(target, "instance")), player);
  EXPECT_TRUE(kfl::truthy(s.Member(target, "can_target_out_of_sight")));
  EXPECT_FALSE(kfl::truthy(s.Member(target, "is_temporary")));
  EXPECT_FALSE(kfl::truthy(s.Builtin("is_struct", {s.Member(s.Member(Get(alone, "ai"), "targeting"), "target")})));

  const Value weapon = Get(id, "weapon");
  EXPECT_EQ(kfl::real(s.Member(weapon, "projectile_index")), asset::obj_cannonball_fireball);
  EXPECT_EQ(kfl::real(s.Member(weapon, "damage")), 0);
  EXPECT_EQ(kfl::real(s.Member(weapon, "knockback")), 0);
  EXPECT_EQ(kfl::real(s.Member(weapon, "sound_attack")), asset::snd_demon_attack);
  EXPECT_FALSE(CanAttack(id)) << "the cooldown runs from its making";

  // the queued 48 × 48 quad, the aura's type and a system of its own drawn by hand
  const Value zmodel = Get(id, "zmodel");
  EXPECT_EQ(kfl::real(s.Member(zmodel, "width")), 48);
  EXPECT_EQ(kfl::real(s.Member(zmodel, "height")), 48);
  EXPECT_TRUE(kfl::truthy(s.Member(zmodel, "is_in_render_queue")));
  EXPECT_TRUE(kfl::eq(Get(id, "pt"), s.Call(g.Global("part_controller"), "get_part_type", {8.0})));
  const Value system = Get(id, "ps_demon");
  EXPECT_EQ(Show(s.Member(system, "name")), "demon " + Show(s.Builtin("string", {Get(id, "id")})));
  EXPECT_NE(Show(s.Member(system, "name")), Show(s.Member(Get(alone, "ps_demon"), "name")));
  // The system is made with false as its last argument; the demon draws it itself while filling
  // its surface.
  EXPECT_FALSE(kfl::truthy(s.Member(system, "is_auto_draw")));
  const Value emitter = s.Member(system, "emitter");
  // The sprite is 32 wide: 32 × 1.7 = 54.4, and half of that is 27.2. The emitter thus reaches a
  // little past the surface, whose edge is 24 from the middle.
  EXPECT_DOUBLE_EQ(kfl::real(s.Member(emitter, "hwidth")), 32 * 1.7 * 0.5);
  EXPECT_DOUBLE_EQ(kfl::real(s.Member(emitter, "hheight")), 32 * 1.7 * 0.5);
  EXPECT_EQ(kfl::real(s.Member(emitter, "shape")), 2);
  EXPECT_EQ(kfl::real(s.Member(emitter, "distribution")), 1);
  EXPECT_TRUE(kfl::truthy(s.Call(Get(id, "states"), "state_exists", {S("attack")})));
}

// ---------------------------------------------------------------- the ring

TEST_F(DemonRoom, ARingOfEightFireballsInTheCreatorsColourFromTheLastFrame) {
  Listen();
  struct Case {
    double colour;
    bool one_frame;
  } const cases[] = {{8, true}, {5, true}, {4, false}};
  // Raised before each use, so the demons stand at 250, 400 and 550. The earlier ones stay in the
  // room with their weapons cooling.
  double y = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colour) + (c.one_frame ? " one frame" : " the demon's frames"));
    const double id = Demon(200, y += 150, c.colour);
    if (c.one_frame) OneFrame(id);
    // An odd facing, to show that the ring's directions start at 0 and don't turn with the demon.
    Set(id, "direction", 123.0);
    ASSERT_TRUE(Steps(1));
    Cool(id);
    Sounds().clear();
    Trigger(id);
    EXPECT_EQ(StateName(id), "attack");
    EXPECT_EQ(Num(id, "image_speed"), 1) << "the sprite plays from its first frame";
    EXPECT_EQ(Num(id, "image_index"), 0);
    // the frames it plays before the ring: none for one frame; for the demon's six, the five
    // before the last at ten a second
    int frames = 0;
    // The limit of 200 keeps a demon that never fires from hanging the test; the frame count below
    // then fails.
    while (NewFireballs().empty() && frames < 200) {
      EXPECT_EQ(StateName(id), "attack") << frames;
      ASSERT_TRUE(Steps(1));
      ++frames;
    }
    // The ring comes once image_index reaches image_number - 1, which is 5 for six frames. At ten
    // sprite frames a second and 60 steps a second that takes 30 steps.
    EXPECT_EQ(frames, c.one_frame ? 1 : 5 * 60 / 10);
    EXPECT_EQ(StateName(id), "default");
    EXPECT_EQ(Num(id, "image_speed"), 0);
    EXPECT_EQ(Num(id, "image_index"), 0);
    EXPECT_FALSE(CanAttack(id)) << "the cooldown restarted";

    const std::vector<double> ring = NewFireballs();
    ASSERT_EQ(ring.size(), 8u);
    const Value pt = s.Call(g.Global("part_controller"), "get_part_type", {c.colour});
    for (size_t i = 0; i < ring.size(); ++i) {
      SCOPED_TRACE(i);
      // Directions 0, 45, 90 and so on up to 315, matched by order of creation.
      EXPECT_EQ(Num(ring[i], "direction"), 45.0 * double(i)) << "whatever the demon's facing";
      EXPECT_EQ(Num(ring[i], "pt_colour"), c.colour);
      EXPECT_TRUE(kfl::eq(Get(ring[i], "pt"), pt));
      EXPECT_EQ(Num(ring[i], "bonus_damage"), 0);
      EXPECT_EQ(Num(ring[i], "knockback"), 2) << "the fireball's own";
      // made at the demon, 16 above it, and one step of flight since along its direction
      const double dx = Num(ring[i], "x") - Num(id, "x"), dy = Num(ring[i], "y") - Num(id, "y");
      EXPECT_LT(std::hypot(dx, dy), 3);
      // Very close to the start the angle would be noise, so it is checked only once the fireball
      // has moved. The y axis points down while directions turn anticlockwise, hence -dy: a
      // fireball flying up has a negative dy and gives 90. Adding 360 before fmod brings negative
      // angles into range.
      if (std::hypot(dx, dy) > 0.1) {
        EXPECT_NEAR(std::fmod(std::atan2(-dy, dx) * 180 / M_PI + 360, 360), std::fmod(45.0 * double(i), 360), 1) << dx << " " << dy;
      }
      EXPECT_NEAR(Num(ring[i], "z"), Num(id, "z") + 16, 0.5);
    }
    EXPECT_EQ(Played(asset::snd_demon_attack), 1);
    for (const entity_room::Sound& p : Sounds())
      if (p.sound == asset::snd_demon_attack) {
        EXPECT_NEAR(p.z, Num(id, "z") + 16, 0.5);
        EXPECT_NEAR(p.x, Num(id, "x"), 2);
      }
    // The next case waits for NewFireballs() to be non-empty, so this ring must not be left over.
    ForgetFireballs();
  }
}

TEST_F(DemonRoom, ACoolingWeaponReturnsToDefaultUnfiredAndARepeatedTriggerKeepsTheAnimation) {
  const double id = Demon(100, 300);
  // made this frame: still cooling
  Trigger(id);
  EXPECT_EQ(StateName(id), "attack");
  EXPECT_EQ(Num(id, "image_speed"), 1);
  // One step is enough: attack_step asks the weapon before it looks at the sprite, and sets
  // "default" at once. Leaving the state then resets the sprite.
  ASSERT_TRUE(Steps(1));
  EXPECT_EQ(StateName(id), "default");
  EXPECT_EQ(Num(id, "image_speed"), 0);
  EXPECT_EQ(Num(id, "image_index"), 0);
  EXPECT_TRUE(NewFireballs().empty());
  // cool: the animation plays on through a second trigger
  Cool(id);
  Trigger(id);
  // Twelve steps are about two sprite frames, past the first but well short of the fifth, where
  // the ring is thrown.
  ASSERT_TRUE(Steps(12));
  const double shown = Num(id, "image_index");
  EXPECT_GT(shown, 1);
  // Setting the state it is already in must not run the enter function again, as that would put
  // image_index back to 0 and delay the ring.
  Trigger(id);
  EXPECT_EQ(Num(id, "image_index"), shown) << "not restarted";
  EXPECT_EQ(StateName(id), "attack");
  // 52 steps in all since the first trigger, and the ring is due after 30. The eight fireballs,
  // which live a second, are then all still there to be counted.
  ASSERT_TRUE(Steps(40));
  EXPECT_EQ(NewFireballs().size(), 8u) << "one ring";
  EXPECT_EQ(StateName(id), "default");
}

TEST_F(DemonRoom, NoRingBeforeTheCooldownAfterCreationThenOnePerCooldown) {
  const double id = Demon(100, 400);
  // Takes the animation's length out of the timing, so a ring's frame shows the cooldown alone.
  OneFrame(id);
  const double cooldown = kfl::real(s.Member(Of(id, "weapon", "cooldown"), "duration")) / 1e3;
  // the AI's attack every frame; a fireball lives a second, so each ring is told by its new ids
  std::vector<int> rings;
  // Holds each id ever seen. A new ring can then be told from the last one even if old fireballs
  // are still flying or already gone.
  std::set<double> known;
  size_t seen = 0;
  // Ten seconds. With a cooldown of 3.75 to 4 seconds, or 225 to 240 frames, that has room for two
  // rings.
  for (int frame = 1; frame <= 600; ++frame) {
    // While the weapon cools, each step sends the demon back to "default", so it is triggered
    // again on the next frame and fires as soon as it can.
    if (StateName(id) != "attack") Trigger(id);
    ASSERT_TRUE(Steps(1));
    size_t fresh = 0;
    // insert().second is true only for an id not yet in the set, so each fireball is counted once.
    for (double ball : NewFireballs()) fresh += known.insert(ball).second;
    if (fresh > 0) rings.push_back(frame);
    seen += fresh;
  }
  EXPECT_EQ(seen, 8 * rings.size()) << "whole rings";
  ASSERT_GE(rings.size(), 2u);
  // A cooldown of 3.9 seconds gives 234, so the first ring must come on frames 234 to 236. The two
  // spare frames cover rounding to whole steps.
  EXPECT_GE(rings[0], int(cooldown * 60)) << cooldown;
  EXPECT_LE(rings[0], int(cooldown * 60) + 2) << cooldown;
  for (size_t i = 1; i < rings.size(); ++i) {
    EXPECT_GE(rings[i] - rings[i - 1], int(cooldown * 60)) << i;
    EXPECT_LE(rings[i] - rings[i - 1], int(cooldown * 60) + 2) << i;
  }
}

TEST_F(DemonRoom, TheRingHurtsThePlayerAndNoEnemy) {
  s.SetMember(g.Global("level_states"), "state_name", S("running"));
  // The player, the crab and the second demon each stand 26 from the demon, to its east, west and
  // north. Those are directions 0, 180 and 90, so each has a fireball of the ring flying straight
  // at it.
  const double player = Make(asset::obj_player, 226, 500, Sand());
  const double id = Demon(200, 500);
  const double crab = Make(asset::obj_crab_large, 174, 500, Sand());
  const double other_demon = Demon(200, 474);
  ASSERT_TRUE(Steps(1));
  OneFrame(id);
  Cool(id);
  const double hp = s.Real(Get(player, "hp"), "get");
  const double kills = s.Real(g.Of("stats", "kills"), "get");
  Trigger(id);
  ASSERT_TRUE(Steps(1));
  ASSERT_EQ(NewFireballs().size(), 8u);
  ASSERT_TRUE(Steps(40));
  // The weapon adds no damage of its own, so the one point lost is the fireball's.
  EXPECT_EQ(s.Real(Get(player, "hp"), "get"), hp - 1) << "one fireball's hit";
  for (double enemy : {id, crab, other_demon}) {
    EXPECT_TRUE(Exists(enemy)) << enemy;
    // Still at full health, even though fireballs were sent towards two of them.
    EXPECT_EQ(s.Real(Get(enemy, "hp"), "get"), 1) << enemy;
  }
  EXPECT_EQ(s.Real(g.Of("stats", "kills"), "get"), kills);
  // Only 41 steps have passed and a fireball lives a second, so one that is missing didn't just
  // expire.
  EXPECT_LT(NewFireballs().size(), 8u) << "the one that hit the player is gone";
}

// ---------------------------------------------------------------- the AI's attacks

TEST_F(DemonRoom, TheAIRingsAPlayerFromWithinItsRangesAndComesCloserFirstFromOutOfSight) {
  struct Case {
    const char* what;
    double distance;  // of the player east of the demon
    // The first case can't ring before its cooldown of 3.75 seconds, 225 frames, is over. In the
    // second the demon starts 700 away and has to cover about 499 before the player is within 201.
    int earliest, latest;  // the first ring's frame
  } const cases[] = {{"between its ranges", (201 + 90) / 2.0, 225, 225 + 128 + 60}, {"beyond its sight", 700, 330, 900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetFireballs();
    double id = 0, player = 0;
    {
      Answering answers({{"irandom_range", 264, 320, 290}, {"random_range", 0.66, 0.7, 0.69}, {"random_range", 3.75, 4.0, 3.75}});
      // Before the demon, so that its Create takes this player as the target.
      player = Make(asset::obj_player, 40 + c.distance, 300, Sand());
      id = Demon(40, 300);
    }
    s.Call(Get(player, "hp"), "set_invincible");
    ASSERT_EQ(Weapon(id, "attack_range_max"), 201);
    ASSERT_EQ(Weapon(id, "attack_range_min"), 90);
    ASSERT_EQ(Sight(id), 290);
    // the player stands still; the demon decides every few seconds and rings when cool
    int first = -1;
    // Measured before each step, so after the loop it holds the distance at the start of the frame
    // in which the ring came. The margins of 2 below allow for movement during that frame.
    double apart = 0;
    for (int frame = 1; frame <= 900 && first < 0; ++frame) {
      apart = std::hypot(Num(player, "x") - Num(id, "x"), Num(player, "y") - Num(id, "y"));
      ASSERT_TRUE(Steps(1));
      if (!NewFireballs().empty()) first = frame;
    }
    // If no ring came in 900 frames, first is still -1 and this fails.
    EXPECT_GE(first, c.earliest);
    EXPECT_LE(first, c.latest);
    EXPECT_EQ(NewFireballs().size(), 8u);
    EXPECT_LE(apart, 201 + 2) << "within its longest reach";
    EXPECT_GE(apart, 90 - 2) << "not nearer than its shortest";
    // Both go, so that the next demon finds the new player and not this one.
    s.Builtin("instance_destroy", {id});
    s.Builtin("instance_destroy", {player});
  }
}

// ---------------------------------------------------------------- the bob

TEST_F(DemonRoom, TheQuadBobsUpToFiveAboveTheDemonWhichStaysOnTheGround) {
  const double id = Demon(100, 500);
  // Starting values outside the bob's range of 0 to 5, so the first frame replaces both.
  double low = 10, high = -10, capsule_z = 0;
  // The height is the absolute value of a sine, so it rises and falls once in about 3142
  // milliseconds, or 189 frames. 200 frames therefore show both its lowest and its highest point.
  for (int frame = 0; frame < 200; ++frame) {
    ASSERT_TRUE(Steps(1));
    const std::vector<double> m = Matrix(Of(id, "zmodel", "matrix"));
    // The Step adds the bob to the quad's z alone, so the difference from the demon's own z is the
    // bob.
    const double h = m[14] - Num(id, "z");
    // the fixed clock's current_time, as the Step read it
    const double now = kfl::real(s.Call(Of(id, "weapon", "cooldown"), "get_current_time"));
    EXPECT_NEAR(h, std::fabs(std::sin(now * 0.001) * 5), 1e-9) << frame;
    EXPECT_GE(h, 0) << frame;
    EXPECT_LE(h, 5) << frame;
    low = std::min(low, h), high = std::max(high, h);
    EXPECT_NEAR(m[12], Num(id, "x"), 1e-9);
    EXPECT_NEAR(m[13], Num(id, "y"), 1e-9);
    EXPECT_NEAR(Num(id, "z"), Sand(), 0.5) << "only the quad bobs";
    // Taken after the first step and used as the reference for the rest, so the test needs no
    // knowledge of how the capsule sits relative to the demon.
    if (frame == 0) capsule_z = kfl::real(s.Member(Get(id, "collider"), "z"));
    EXPECT_NEAR(kfl::real(s.Member(Get(id, "collider"), "z")), capsule_z, 1e-4) << "nor its capsule";
  }
  EXPECT_LT(low, 0.1);
  EXPECT_GT(high, 4.9);
}

TEST_F(DemonRoom, ItWalksOverTheGroundAfterThePlayerWithoutLifting) {
  const double player = Make(asset::obj_player, 340, 650, Sand());
  // The walk lasts 600 frames, time enough for rings, and the player has to outlive them.
  s.Call(Get(player, "hp"), "set_invincible");
  const double id = Demon(40, 650);
  const double x0 = Num(id, "x");
  // The highest z of the whole walk is kept, so a short lift in the middle can't go unnoticed.
  double top = -1e9;
  for (int frame = 0; frame < 600; ++frame) {
    ASSERT_TRUE(Steps(1));
    top = std::max(top, Num(id, "z"));
  }
  EXPECT_GT(Num(id, "x"), x0 + 20) << "towards the player";
  EXPECT_LT(Num(id, "x"), Num(player, "x"));
  EXPECT_LE(top, Sand() + 0.5) << "the flyer's mover never lifts it";
  EXPECT_EQ(kfl::real(s.Member(Of(id, "mover", "move_velocity"), "z")), 0);
}

// ---------------------------------------------------------------- the portal's demon

TEST_F(DemonRoom, APortalsDemonCarriesThePortalsColourIntoItsRing) {
  const double portal = Make(asset::obj_spawner_portal, 300, 200, Sand());
  ASSERT_EQ(Num(portal, "portal_colour"), 8);
  const int before = Count(asset::obj_demon);
  EXPECT_EQ(kfl::real(s.Call(controller_testing::BootedGame::Instance(Pointer(portal)), "try_spawn_enemies", {1.0})), 1);
  // The demon doesn't have to appear in the frame of the call, so up to 30 frames are allowed.
  for (int i = 0; i < 30 && Count(asset::obj_demon) == before; ++i) ASSERT_TRUE(Steps(1));
  ASSERT_EQ(Count(asset::obj_demon), before + 1);
  // Demon() lists what it makes, so a demon missing from the list is the portal's. If none is
  // found this stays at -1 and the ASSERT stops the test.
  double demon = -1;
  for (double id : All(asset::obj_demon))
    if (std::find(made.begin(), made.end(), id) == made.end()) demon = id;
  ASSERT_GE(demon, 0);
  // Added by hand, since it wasn't made through Demon().
  made.push_back(demon);
  EXPECT_EQ(Num(demon, "pt_colour"), 8);
  OneFrame(demon);
  Cool(demon);
  Trigger(demon);
  ASSERT_TRUE(Steps(1));
  const std::vector<double> ring = NewFireballs();
  ASSERT_EQ(ring.size(), 8u);
  for (double ball : ring) EXPECT_EQ(Num(ball, "pt_colour"), 8);
}

// ---------------------------------------------------------------- death

TEST_F(DemonRoom, OneCannonballOrExplosionKillsItAndItsDeathFreesEverythingItMade) {
  Listen();
  s.SetMember(g.Global("level_states"), "state_name", S("running"));
  struct Hit {
    double type;
    bool dies;
  } const hits[] = {{2, false}, {1, true}, {0, true}};
  for (const Hit& hit : hits) {
    SCOPED_TRACE(hit.type);
    Sounds().clear();
    // Counted before the demon exists, so that the same number afterwards means it left none
    // behind.
    const int sources = TimeSources();
    const double kills = s.Real(g.Of("stats", "kills"), "get");
    const int chunks_before = Count(asset::obj_breakable_chunk);
    const double id = Demon(150, 700);
    ASSERT_TRUE(Steps(3));
    // The demon's image_speed is 0 outside an attack, so the frame stays at 2 until the hit, and
    // its remains can be checked for it.
    Set(id, "image_index", 2.0);
    EXPECT_GT(TimeSources(), sources + 1) << "the AI's";
    // The struct and the system's index are fetched now, since they can't be reached through the
    // demon once it is destroyed.
    const Value zmodel = Get(id, "zmodel");
    const double system = kfl::real(Of(id, "ps_demon", "index"));
    ASSERT_TRUE(kfl::truthy(s.Builtin("part_system_exists", {system})));
    EXPECT_EQ(kfl::truthy(s.Call(controller_testing::BootedGame::Instance(Pointer(id)), "actor_take_damage_type", {hit.type, 0.0})),
              hit.dies);
    EXPECT_EQ(Exists(id), !hit.dies);
    EXPECT_EQ(Played(asset::snd_demon_death), hit.dies ? 1 : 0) << "the fatal hit's sound";
    // With false the Destroy event is skipped but Clean Up still runs. The two checks below
    // therefore show that Clean Up alone frees the time sources and the particle system. The
    // render queue is checked only after a death, because it is the Destroy that takes the quad
    // out.
    if (!hit.dies) s.Builtin("instance_destroy", {id, false});
    EXPECT_EQ(TimeSources(), sources) << "every time source it made is gone";
    EXPECT_FALSE(kfl::truthy(s.Builtin("part_system_exists", {system}))) << "its own system";
    if (hit.dies) {
      EXPECT_FALSE(kfl::truthy(s.Member(zmodel, "is_in_render_queue"))) << "taken out by the Destroy";
    }
    EXPECT_EQ(s.Real(g.Of("stats", "kills"), "get"), kills + (hit.dies ? 1 : 0));
    // its remains show the frame it showed
    EXPECT_EQ(Count(asset::obj_breakable_chunk) > chunks_before, hit.dies);
    // Chunks of earlier hits may still be there, so the check starts after those counted before
    // this demon was made.
    for (int i = chunks_before; i < Count(asset::obj_breakable_chunk); ++i) {
      const double chunk = kfl::real(s.Builtin("instance_find", {double(asset::obj_breakable_chunk), double(i)}));
      EXPECT_EQ(Num(chunk, "sprite_index"), asset::spr_demon);
      EXPECT_EQ(Num(chunk, "image_index"), 2);
    }
  }
}

// ---------------------------------------------------------------- the picture

// The demon's surface drawn through OpenGL and read back; its own game, with real graphics.
class DemonPicture : public DemonRoom {
 protected:
  static void SetUpTestSuite() { StartGame({"-realgraphics"}); }
  static constexpr int kSide = 48;
  // A surface's pixels, red, green, blue and alpha a byte each, row by row from the top.
  std::vector<std::array<int, 4>> Read(const Value& surface) {
    std::vector<uint8_t> bytes = drawing_testing::SurfaceBytes(s, surface);
    // A read that returns too few bytes is filled with zeros, so the loop below stays within
    // bounds and the test fails on its pixel counts instead.
    bytes.resize(size_t(kSide * kSide * 4), 0);
    std::vector<std::array<int, 4>> out(size_t(kSide * kSide));
    for (size_t i = 0; i < out.size(); ++i) out[i] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]};
    return out;
  }
  // The demon's frame alone as its Pre-Draw places it: at the middle, in its colour.
  std::vector<std::array<int, 4>> SpriteAlone(double id) {
    const Value surface = s.Builtin("surface_create", {double(kSide), double(kSide)});
    s.Builtin("surface_set_target", {surface});
    // A new surface's contents are undefined, and pixels beside the figure must have alpha 0 to be
    // told from it.
    s.Builtin("draw_clear_alpha", {0.0, 0.0});
    // Uses the demon's present frame and colour, so it has to be called before either changes.
    s.Builtin("draw_sprite_ext", {Get(id, "sprite_index"), Get(id, "image_index"), 24.0, 24.0, 1.0, 1.0, 0.0,
                                  Get(id, "image_blend"), 1.0});
    s.Builtin("surface_reset_target");
    std::vector<std::array<int, 4>> out = Read(surface);
    // Surfaces aren't garbage collected, so this one is freed once its pixels are copied.
    s.Builtin("surface_free", {surface});
    return out;
  }
  std::vector<double> WorldMatrix() { return Matrix(s.Builtin("matrix_get", {2.0})); }
};

TEST_F(DemonPicture, ItsSurfaceShowsItsSpriteOverAFireAuraAndLeavesTheWorldMatrixAlone) {
  s.Builtin("random_set_seed", {34108.0});
  const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // the aura's bits: the bit sprite (white) in the colour of the type under key 8, scaled and
  // filtered, so partly covered pixels hold that hue darkened by their coverage
  const std::array<int, 3> bit = {5801950 & 0xFF, 5801950 >> 8 & 0xFF, 5801950 >> 16 & 0xFF};
  // Compares ratios, which stay the same when coverage darkens a pixel. The full colour is 222,
  // 135, 88, so green is about 0.61 of red and blue 0.40. A half covered pixel of 111, 67, 44
  // gives 0.60 and 0.40 and passes. Red is tested first, so the divisions never meet a zero.
  auto is_bit = [&](const std::array<int, 4>& p) {
    return p[0] > 0 && p[0] <= bit[0] + 2 && std::fabs(double(p[1]) / p[0] - double(bit[1]) / bit[0]) < 0.06 &&
           std::fabs(double(p[2]) / p[0] - double(bit[2]) / bit[0]) < 0.06;
  };
  constexpr int kZoom = 4;  // the sheet's pixels a surface pixel
  // Four demons side by side, so its width has to match the number of cases: 768 by 192 pixels.
  Art::CImage sheet(4 * kSide * kZoom, kSide * kZoom);
  int column = 0;
  struct Case {
    double blend, frame;
  } const cases[] = {{1381653, 0}, {14807285, 0}, {1381653, 3}, {14807285, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.blend) + " frame " + std::to_string(c.frame));
    const double id = Demon(100, 150 + 40 * column);
    // Create picks the colour at random; setting it here lets both colours be shown for certain.
    Set(id, "image_blend", c.blend);
    Set(id, "image_index", c.frame);
    ASSERT_TRUE(Steps(4)) << "bursts of earlier frames still burning";
    const double system = kfl::real(Of(id, "ps_demon", "index"));
    const int before = kfl::to_int(s.Builtin("part_particles_count", {system}));
    EXPECT_GT(before, 15);
    // Given a known value first, so that any matrix the Pre-Draw leaves behind shows as a
    // difference.
    s.Builtin("matrix_set", {2.0, s.Builtin("matrix_build_identity")});
    const double target = kfl::real(s.Builtin("surface_get_target"));
    // Event 8, number 76 is the Pre-Draw. It is run by itself, without a step, so the particles
    // don't age and the rise in their count is exactly one burst.
    s.Builtin("event_perform", {8.0, 76.0}, Pointer(id));
    EXPECT_EQ(WorldMatrix(), identity) << "after the Pre-Draw";
    EXPECT_EQ(kfl::real(s.Builtin("surface_get_target")), target) << "drawing back where it was";
    const int burst = kfl::to_int(s.Builtin("part_particles_count", {system})) - before;
    EXPECT_GE(burst, 15);
    EXPECT_LE(burst, 20);

    const Value surface = Of(id, "zmodel", "surface");
    ASSERT_TRUE(kfl::truthy(s.Builtin("surface_exists", {surface})));
    EXPECT_EQ(kfl::real(s.Builtin("surface_get_width", {surface})), kSide);
    EXPECT_EQ(kfl::real(s.Builtin("surface_get_height", {surface})), kSide);
    // Both are read with no step between, so the sprite drawn alone has the same frame and colour
    // as the one in the surface.
    const std::vector<std::array<int, 4>> shown = Read(surface), alone = SpriteAlone(id);
    int sprite = 0, aura = 0, aura_left = 0, aura_right = 0, other = 0;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const std::array<int, 4>& p = shown[size_t(y * kSide + x)];
        const std::array<int, 4>& a = alone[size_t(y * kSide + x)];
        // Where the sprite is opaque nothing of the fire may show through, because it is drawn
        // last. Its soft edge, with alpha between 0 and 255, mixes with the fire and is left out
        // of the counts.
        if (a[3] == 255) {
          ++sprite;
          EXPECT_EQ(p, a) << "the sprite over the fire at " << x << ", " << y;
        } else if (a[3] == 0 && p[3] >= 32) {  // beside the figure and its soft edge
          if (is_bit(p)) {
            ++aura;
            (x < 24 ? aura_left : aura_right) += 1;
          } else {
            ++other;
          }
        }
      }
    EXPECT_GT(sprite, 100) << "the demon's figure";
    // The whole figure inside the surface, its feet on the bottom edge, which the quad stands on
    // the ground: the demon on its shadow.
    int top = kSide, bottom = -1;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        if (alone[size_t(y * kSide + x)][3] > 0) top = std::min(top, y), bottom = std::max(bottom, y);
    EXPECT_GT(top, 0) << "the flame's top rows inside";
    EXPECT_GE(bottom, kSide - 2) << "the feet at the bottom edge";
    EXPECT_GT(aura, 150) << "bits of fire around it";
    // With 200 bits of aura, more than 50 must lie on each side, so a burst placed off the middle
    // would fail.
    EXPECT_GT(aura_left, aura / 4) << "on both sides";
    EXPECT_GT(aura_right, aura / 4);
    EXPECT_EQ(other, 0) << "nothing else";
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const std::array<int, 4>& p = shown[size_t(y * kSide + x)];
        // The colours already hold their coverage, so adding what is missing from the alpha lays
        // them over white. A clear pixel of 0, 0, 0, 0 becomes 255 in each colour, and an opaque
        // one stays as it is.
        const int k = 255 - p[3];  // over white
        // Each surface pixel becomes a block of 4 by 4. In column 2, x = 5 starts at (96 + 5) × 4
        // = 404.
        for (int dy = 0; dy < kZoom; ++dy)
          for (int dx = 0; dx < kZoom; ++dx)
            sheet.Set((column * kSide + x) * kZoom + dx, y * kZoom + dy,
                      {uint8_t(std::min(255, p[0] + k)), uint8_t(std::min(255, p[1] + k)), uint8_t(std::min(255, p[2] + k)), 255});
      }
    ++column;
  }
  const std::string path = (std::filesystem::path(KF_CONTACT_SHEET).parent_path() / "demon_surfaces.png").string();
  const std::vector<uint8_t> png = Art::Png_Encode(sheet, true);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  // An ASSERT, because the write below needs an open file; the write itself is only expected to
  // succeed, so the file is closed either way.
  ASSERT_TRUE(out) << path;
  EXPECT_EQ(std::fwrite(png.data(), 1, png.size(), out), png.size());
  std::fclose(out);
}

}  // namespace obj_demon_test
