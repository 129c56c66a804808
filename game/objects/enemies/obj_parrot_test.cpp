// The parrot on the game's own data in the island room, with the player it goes after: made
// without a player it raises its error and stops there; made with one it holds its flyer,
// capsule, AI and model, flies at the player steered twice a step, holding about 32 above the
// sand and settling when it stands, shows its standing or flying sprite by the step its capsule
// lands or leaves, faces the way it flies, draws its shadow where it is, stops its ground poll
// when it leaves "default", and takes hits as every enemy does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/objects/enemies/EnemyRoomTestSupport.h"

namespace obj_parrot_test {

using entity_room::S;
using entity_room::Show;
using kfl::Value;
namespace asset = kfl::asset;

constexpr double kSand = entity_room::kStripHeight[entity_room::kSand];

class Parrots : public enemy_room::EnemyRoom {
 protected:
  std::string State(double id) { return Show(Of(id, "states", "state_name")); }
  bool OnGround(double id) { return kfl::truthy(Of(id, "collider", "is_on_ground")); }
  double Sprite(double id) { return Num(id, "sprite_index"); }
  int Queued() { return kfl::to_int(s.Builtin("variable_struct_names_count", {g.Of("renderer", "render_queue")})); }
  bool Steps(int frames) {
    for (int i = 0; i < frames; ++i)
      if (!g.Game().Step(1)) return false;
    return true;
  }
  double Player(double x, double y) { return Make(asset::obj_player, x, y, kSand); }
  double Parrot(double x, double y) { return Make(asset::obj_parrot, x, y, kSand); }
  // The "default" step run once as the machine runs it, from a flyer whose last height, ground,
  // motion and heading are given; the vertical move it leaves.
  double DefaultStep(double id, double prev_z, double z_ground, bool moving, double direction) {
    const Value mover = Get(id, "mover");
    s.SetMember(s.Member(mover, "prev_position"), "z", prev_z);
    s.SetMember(s.Member(mover, "move_velocity"), "z", 123.0);
    s.SetMember(mover, "is_moving", moving);
    s.SetMember(Get(id, "collider"), "z_ground", z_ground);
    Set(id, "direction", direction);
    s.Call(Get(id, "states"), "step");
    return kfl::real(s.Member(s.Member(mover, "move_velocity"), "z"));
  }
};

TEST_F(Parrots, WithoutAPlayerItRaisesAndHasNoTargetTimeSourcesModelOrState) {
  const int queued = Queued();
  const Value settings = s.Builtin("json_parse", {S(("{\"z\": " + std::to_string(kSand) + "}").c_str())});
  EXPECT_EQ(s.BuiltinError("instance_create_layer", {100.0, 100.0, S("instances"), double(asset::obj_parrot), settings}),
            "ERROR obj_parrot: No player found to target");
  ASSERT_EQ(Count(asset::obj_parrot), 1);
  const double id = kfl::real(s.Builtin("instance_find", {double(asset::obj_parrot), 0.0}));
  made.push_back(id);
  EXPECT_EQ(Show(s.Builtin("instanceof", {Get(id, "mover")})), "MoverFlyer");
  EXPECT_EQ(Show(s.Builtin("instanceof", {Get(id, "collider")})), "ColmeshColliderCapsule");
  EXPECT_EQ(Show(s.Builtin("instanceof", {Get(id, "ai")})), "AIController");
  EXPECT_EQ(Show(s.Member(Of(id, "ai", "targeting"), "target")), "undefined");
  for (const char* name : {"ts_ai_state", "ts_ai_step", "func_ai_state"})
    EXPECT_FALSE(kfl::truthy(s.Builtin("variable_instance_exists", {id, S(name)}))) << name;
  EXPECT_EQ(Show(Get(id, "zmodel")), "undefined");
  EXPECT_EQ(Queued(), queued);
  EXPECT_EQ(State(id), "appearing") << "the inherited rise, never changed to \"default\"";
  // its Clean Up releases AI time sources the Create never made: given them, it goes
  AiInit(id);
  s.Builtin("instance_destroy", {id, false});
  EXPECT_FALSE(Exists(id));
}

TEST_F(Parrots, WithAPlayerItHoldsItsFlyerCapsuleAIAndModelAndEntersDefault) {
  const double player = Player(300, 100);
  const int queued = Queued(), sources = TimeSources();
  const double id = Parrot(100, 100);
  const Value mover = Get(id, "mover");
  EXPECT_EQ(Show(s.Builtin("instanceof", {mover})), "MoverFlyer");
  struct Member {
    const char* name;
    double value;
  };
  for (const Member& m : {Member{"mass", 0.2}, Member{"jump_strength", 0}, Member{"acceleration", 0.15},
                          Member{"deceleration", 0.7}, Member{"friction_air", 0.9}, Member{"move_velocity_max_xy", 1.25},
                          Member{"velocity_max_xy", 4}, Member{"velocity_max_z", 1}, Member{"max_fly_height", 32},
                          Member{"fly_speed", 1}, Member{"fly_acceleration", 0.667}}) {
    EXPECT_EQ(kfl::real(s.Member(mover, m.name)), m.value) << m.name;
  }
  EXPECT_EQ(s.Real(s.Member(mover, "friction_ground"), "get"), 0.8);
  const Value collider = Get(id, "collider");
  EXPECT_EQ(kfl::real(s.Member(collider, "radius")), 4);
  EXPECT_EQ(kfl::real(s.Member(collider, "height")), 4);
  const Value ai = Get(id, "ai");
  EXPECT_EQ(s.Real(s.Member(ai, "sight_radius"), "get"), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(kfl::truthy(s.Member(ai, "can_pathfind")));
  const Value target = s.Member(s.Member(ai, "targeting"), "target");
  EXPECT_EQ(Show(s.Builtin("instanceof", {target})), "TargetInstance");
  EXPECT_EQ(kfl::real(s.Member(target, "instance")), player);
  EXPECT_FALSE(kfl::truthy(s.Member(target, "is_temporary")));
  EXPECT_FALSE(kfl::truthy(s.Member(target, "is_enemy")));
  EXPECT_TRUE(kfl::truthy(s.Member(target, "can_target_out_of_sight")));
  EXPECT_EQ(kfl::real(s.Member(target, "target_intention")), 3);
  for (const char* name : {"ts_ai_state", "ts_ai_step"})
    EXPECT_EQ(kfl::real(s.Builtin("time_source_get_state", {Get(id, name)})), 1) << name;
  // the sprite model in the queue, at the parrot, showing its standing look
  const Value model = Get(id, "zmodel");
  EXPECT_EQ(Show(s.Builtin("instanceof", {model})), "ZModelSprite");
  EXPECT_TRUE(kfl::truthy(s.Member(model, "is_in_render_queue")));
  EXPECT_EQ(Queued(), queued + 1);
  EXPECT_EQ(kfl::real(s.Member(model, "sprite")), asset::spr_parrot_ground);
  EXPECT_EQ(kfl::real(kfl::at(s.Member(model, "matrix"), 12)), 100);
  EXPECT_EQ(kfl::real(kfl::at(s.Member(model, "matrix"), 14)), kSand);
  // the rise cut short by "default", whose enter started the ground poll
  EXPECT_EQ(State(id), "default");
  EXPECT_EQ(Show(Of(id, "states", "state_prev_name")), "appearing");
  EXPECT_EQ(Show(Get(id, "pe_ground")), "undefined");
  EXPECT_EQ(kfl::real(s.Builtin("time_source_get_state", {s.Member(collider, "ts_find_ground")})), 1);
  // every time source it made goes with it
  EXPECT_GE(TimeSources(), sources + 4) << "the entity's poll, the AI's two and the ground poll at least";
  s.Builtin("instance_destroy", {id, false});
  EXPECT_EQ(TimeSources(), sources);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(Parrots, ItFliesAtThePlayerAboutThirtyTwoUpAndShowsTheSpriteOfItsCapsulesGround) {
  const double player = Player(300, 100);
  const double id = Parrot(100, 100);
  double highest = 0, farthest = 0;
  int landed = 0, left = 0;  // steps the capsule landed in and left the ground in
  ASSERT_TRUE(Steps(1));
  ASSERT_TRUE(OnGround(id)) << "made standing on the sand";
  bool was_on_ground = true;
  // the AI decides to move at its first state check (128 steps), reaches the player and settles
  for (int frame = 1; frame < 330; ++frame) {
    ASSERT_TRUE(g.Game().Step(1));
    const bool on_ground = OnGround(id);
    ASSERT_EQ(Sprite(id), on_ground ? asset::spr_parrot_ground : asset::spr_parrot_air) << frame;
    const Value model = Get(id, "zmodel");
    ASSERT_EQ(kfl::real(s.Member(model, "sprite")), Sprite(id)) << frame;
    ASSERT_EQ(kfl::real(s.Member(model, "subimg")), Num(id, "image_index")) << frame;
    ASSERT_EQ(kfl::real(kfl::at(s.Member(model, "matrix"), 12)), Num(id, "x")) << frame;
    ASSERT_EQ(kfl::real(kfl::at(s.Member(model, "matrix"), 14)), Num(id, "z")) << frame;
    // the shadow drawn each frame where the parrot is, not on the ground below
    const Value shadow_at = s.Member(Get(id, "shadow"), "matrix");
    ASSERT_EQ(kfl::real(kfl::at(shadow_at, 12)), Num(id, "x")) << frame;
    ASSERT_NEAR(kfl::real(kfl::at(shadow_at, 14)), Num(id, "z") + kfl::real(s.Member(Get(id, "shadow"), "zfight")), 1e-9)
        << frame;
    if (on_ground && !was_on_ground) ++landed;
    if (!on_ground && was_on_ground) ++left;
    was_on_ground = on_ground;
    highest = std::max(highest, Num(id, "z") - kSand);
    farthest = std::max(farthest, Num(id, "x"));
  }
  // over the sand it climbs to 32 and past it only by the climb it carries: the height it reads
  // is a step old, and its rise of at most 1 a step slows by its weight of 0.2 a step
  EXPECT_GT(highest, 32);
  EXPECT_LT(highest, 36);
  EXPECT_GT(farthest, 290) << "it reached the player";
  EXPECT_EQ(left, 1);
  EXPECT_EQ(landed, 1) << "standing by the player it settles";
  EXPECT_TRUE(OnGround(id));
  EXPECT_FALSE(kfl::truthy(Of(id, "mover", "is_moving")));
  EXPECT_NEAR(Num(id, "z"), kSand, 1e-6);
  (void)player;
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(Parrots, FlyingItFacesTheWayItGoesAndHoldsStillItSettlesUnlessTheGroundIsAtOrBelowMinusOne) {
  Player(300, 100);
  const double id = Parrot(100, 100);
  const double climb = 0.2 + 0.2 * 0.667, hold = 0.2;
  struct Case {
    double prev_z, z_ground;
    bool moving;
    double direction;
    double vz;      // the vertical move it leaves
    double xscale;  // 0: unchanged
  } const cases[] = {
      {10, 4, true, 90, climb, -1},    {10, 4, true, 270, climb, -1},   {10, 4, true, 89, climb, 1},
      {10, 4, true, 271, climb, 1},    {10, 4, true, 180, climb, -1},   {10, 4, true, 0, climb, 1},
      {36, 4, true, 0, hold, 1},       {37, 4, true, 0, 0, 1},          {20, -12, true, 0, climb, 1},
      {32, -12, true, 90, hold, -1},   {10, 4, false, 90, 0, 0},        {10, -0.5, false, 90, 0, 0},
      {10, -1, false, 90, climb, -1},  {40, -40, false, 270, 0, -1},    {10, -40, false, 0, climb, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("last z " + std::to_string(c.prev_z) + " ground " + std::to_string(c.z_ground) +
                 (c.moving ? " moving" : " still") + " heading " + std::to_string(c.direction));
    Set(id, "image_xscale", 0.5);
    EXPECT_NEAR(DefaultStep(id, c.prev_z, c.z_ground, c.moving, c.direction), c.vz, 1e-12);
    EXPECT_EQ(Num(id, "image_xscale"), c.xscale == 0 ? 0.5 : c.xscale);
  }
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(Parrots, FlyingWestItsModelIsMirrored) {
  Player(100, 100);
  const double id = Parrot(300, 100);
  int mirrored = 0, flying = 0;
  for (int frame = 0; frame < 250; ++frame) {
    ASSERT_TRUE(g.Game().Step(1));
    if (OnGround(id)) continue;
    ++flying;
    // only a heading the AI gave it (every 12 steps) between 90 and 270 turns the model round;
    // sinking with no steering left it keeps the scaler's width
    const double direction = Num(id, "direction");
    const double x0 = kfl::real(kfl::at(s.Member(Get(id, "zmodel"), "matrix"), 0));
    if (x0 < 0) {
      ASSERT_TRUE(direction >= 90 && direction <= 270) << frame << " heading " << direction;
    }
    mirrored += x0 < 0;
  }
  EXPECT_GT(flying, 30);
  EXPECT_GT(mirrored, flying / 2);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(Parrots, LeavingDefaultStopsTheGroundPoll) {
  Player(300, 100);
  const double id = Parrot(100, 100);
  const Value collider = Get(id, "collider");
  const Value poll = s.Member(collider, "ts_find_ground");
  ASSERT_TRUE(kfl::truthy(s.Builtin("time_source_exists", {poll})));
  const int sources = TimeSources();
  s.Call(Get(id, "states"), "set_state");
  EXPECT_EQ(State(id), "undefined");
  EXPECT_FALSE(kfl::truthy(s.Builtin("time_source_exists", {poll})));
  EXPECT_EQ(kfl::real(s.Member(collider, "ts_find_ground")), -4);
  EXPECT_EQ(TimeSources(), sources - 1);
  // its height no longer follows the ground
  s.SetMember(collider, "z_ground", 77.0);
  ASSERT_TRUE(Steps(61));
  EXPECT_EQ(kfl::real(s.Member(collider, "z_ground")), 77);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(Parrots, EnemyShotsNeverHurtItAnExplosionOrACannonballKillsIt) {
  Player(300, 100);
  struct Hit {
    double type, bonus;
    bool dies;
  };
  for (const Hit& hit : {Hit{2, 0, false}, Hit{2, 50, false}, Hit{0, 0, true}, Hit{1, 0, true}}) {
    SCOPED_TRACE(std::to_string(hit.type) + " + " + std::to_string(hit.bonus));
    const int sources = TimeSources(), queued = Queued();
    const size_t chunks = All(asset::obj_breakable_chunk).size();
    const double id = Parrot(100, 100);
    ASSERT_TRUE(Steps(2));
    const Value model = Get(id, "zmodel");
    EXPECT_EQ(kfl::truthy(s.Call(s.Builtin("@@GetInstance@@", {id}), "actor_take_damage_type", {hit.type, hit.bonus})),
              hit.dies);
    EXPECT_EQ(Exists(id), !hit.dies);
    if (!hit.dies) {
      EXPECT_EQ(s.Real(Get(id, "hp"), "get"), 1);
      EXPECT_EQ(State(id), "default");
      s.Builtin("instance_destroy", {id});
    }
    // killed: out of the queue, its time sources gone, its look in chunks
    EXPECT_FALSE(kfl::truthy(s.Member(model, "is_in_render_queue")));
    EXPECT_EQ(Queued(), queued);
    EXPECT_EQ(TimeSources(), sources);
    const std::vector<double> after = All(asset::obj_breakable_chunk);
    ASSERT_GE(after.size() - chunks, 4u);
    for (size_t i = chunks; i < after.size(); ++i) EXPECT_EQ(Num(after[i], "sprite_index"), asset::spr_parrot_ground);
  }
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

}  // namespace obj_parrot_test
