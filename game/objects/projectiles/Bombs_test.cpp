// The bomb in the level, on the sand strip: its fuse as one pass of its sprite, the explosion where
// it stands, its flames, its hits on the way (a skeleton of the level's standing in its path), and
// a fuse longer than its lifetime.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/objects/props/PropLevelTestSupport.h"

namespace bombs_test {

using kfl::Value;
using entity_room::S;
namespace asset = kfl::asset;

// What the tests fire and read, with the level's sound switch, camera, lighting, "fire" system and
// particle types.
class Bombs : public prop_level::PropLevel {
 protected:
  void TearDown() override {
    for (int object : {asset::obj_projectile_parent, asset::obj_fx}) s.Builtin("instance_destroy", {double(object)});
    PropLevel::TearDown();
  }
  // A bomb as the cannon fires it.
  double Fire(double x, double y, double z, double speed) {
    CHeldValue id = Game().Call("kfl_Script_scr_create_projectile_ext",
                              {Real(x), Real(y), Real(z), Real(asset::obj_cannonball_bomb), Real(0), Real(0),
                               Real(speed), Real(0), *s.Builtin("json_parse", {S("{}")}).raw()});
    return kfl::real(Value(kfl::Ref(id.Get())));
  }
  static RValue Real(double v) {
    RValue r;
    RValue_SetReal(&r, v);
    return r;
  }
  double Count(int object) { return kfl::real(s.Builtin("instance_number", {double(object)})); }
  double Fx() { return kfl::real(s.Builtin("instance_find", {double(asset::obj_fx), 0.0})); }
  void Frames(int n) { ASSERT_TRUE(Game().Step(n)); }
  CGameRun& Game() { return g.Game(); }
  bool Active(const Value& emitter) {
    const Value list = s.Member(s.Member(emitter, "part_system"), "active_emitter_list");
    return kfl::real(s.Builtin("array_get_index", {list, emitter})) >= 0;
  }
};

TEST_F(Bombs, ItExplodesWhereItIsAfterOnePassOfItsSpriteFlyingOrLyingStill) {
  for (double speed : {1.0, 0.0}) {
    SCOPED_TRACE(speed);
    const double bomb = Fire(kX + 20, kY + 64, 40, speed);
    // read after the bomb has gone: parked in globals, the collector's roots
    const Value model = Kept(Get(bomb, "zmodel"));
    const Value flames = Kept(Get(bomb, "pe_fire"));
    EXPECT_TRUE(kfl::truthy(s.Member(model, "is_in_render_queue")));
    // its first frame shows frame 0 unmoved; 120 advances of 1/15 reach 8 only on the 121st
    Frames(121);
    ASSERT_TRUE(Exists(bomb));
    EXPECT_GT(Num(bomb, "image_index"), 8 - 1e-4) << "one pass all but played";
    EXPECT_EQ(Count(asset::obj_fx), 0);
    const double x = Num(bomb, "x"), y = Num(bomb, "y"), vx = speed > 0 ? x - (kX + 20) : 0;
    EXPECT_EQ(speed > 0, vx > 10) << "flying all the while";
    Frames(1);
    EXPECT_FALSE(Exists(bomb));
    ASSERT_EQ(Count(asset::obj_fx), 1) << "one explosion";
    const double fx = Fx();
    EXPECT_NEAR(Num(fx, "x"), x, speed > 0 ? 1.0 : 1e-9);
    EXPECT_GE(Num(fx, "x"), x);
    EXPECT_NEAR(Num(fx, "y"), y, 0.011);
    EXPECT_FALSE(kfl::truthy(s.Member(model, "is_in_render_queue")));
    EXPECT_FALSE(Active(flames));
    s.Builtin("instance_destroy", {double(asset::obj_fx)});
  }
}

TEST_F(Bombs, TheFlamesStreamFromTheFuseAndFollowItFromTheFirstStep) {
  const double bomb = Fire(kX + 20, kY + 64, 40, 1);
  const Value flames = Get(bomb, "pe_fire");
  const double height = kfl::real(s.Builtin("sprite_get_height", {double(asset::spr_bomb)}));
  const double top = 40 + Num(bomb, "sprite_height");
  EXPECT_EQ(Num(bomb, "sprite_top"), top) << "the scaled height";
  EXPECT_GT(top, 40 + height);
  EXPECT_EQ(kfl::real(s.Member(flames, "particles_per_step")), 32);
  EXPECT_TRUE(kfl::truthy(s.Member(flames, "is_dynamic")));
  EXPECT_TRUE(Active(flames));
  auto at = [&](int i) { return kfl::real(s.Builtin("array_get", {s.Member(flames, "end_mat"), double(i)})); };
  EXPECT_EQ(at(12), kX + 20);
  EXPECT_EQ(at(13), kY + 64 - 7);
  EXPECT_NEAR(at(14), top, 1e-4);
  for (int step = 0; step < 3; ++step) {
    Frames(1);
    EXPECT_EQ(at(12), Num(bomb, "x") - 4);
    EXPECT_EQ(at(13), Num(bomb, "y") + 1);
    EXPECT_NEAR(at(14), Num(bomb, "z") + height + 4, 1e-4);
  }
  EXPECT_TRUE(kfl::eq(s.Member(flames, "part_type"), s.Call(s.Global("spart_controller"), "get_parttype", {S("flames_small")})));
}

// A skeleton standing on the sand (not risen out of it, no player about: it stands still); a
// fatal hit destroys it.
TEST_F(Bombs, AnActorItTouchesIsHurtAndTheBombFliesOn) {
  const double target = Make(asset::obj_skeleton, kX + 60, kY + 64, "instances", R"({"z": 4, "start_buried": false})");
  const double hp = s.Real(Get(target, "hp"), "get");
  const double bomb = Fire(kX + 40, kY + 64, 4, 1);
  Frames(40);
  EXPECT_TRUE(!Exists(target) || s.Real(Get(target, "hp"), "get") < hp) << "the projectile's hit";
  ASSERT_TRUE(Exists(bomb));
  EXPECT_GT(Num(bomb, "x"), kX + 60) << "and on past it";
  EXPECT_EQ(Count(asset::obj_fx), 0);
}

// A fuse that outlasts the lifetime: the base's 720 steps, of which the bomb lives its last 60
// (its alarm brought there), its fuse, one pass of its 8 frames in 120 steps, still burning.
class LongFuse : public Bombs {
 protected:
  Value Instance(double id) { return s.Builtin("@@GetInstance@@", {id}); }
  double Alarm0(double id) { return kfl::real(s.Builtin("alarm_get", {0.0}, Instance(id).raw()->m_pObj)); }
};

TEST_F(LongFuse, TheLifetimeEndsItWithoutAnExplosionAndItsFlamesRetired) {
  const double bomb = Fire(kX + 20, kY + 64, 40, 0);
  const Value flames = Kept(Get(bomb, "pe_fire"));
  EXPECT_EQ(Alarm0(bomb), 720);
  s.Builtin("alarm_set", {0.0, 60.0}, Instance(bomb).raw()->m_pObj);
  Frames(59);
  ASSERT_TRUE(Exists(bomb));
  EXPECT_LT(Num(bomb, "image_index"), 8 - 1) << "the fuse burning";
  Frames(1);
  EXPECT_FALSE(Exists(bomb));
  EXPECT_EQ(Count(asset::obj_fx), 0);
  EXPECT_FALSE(Active(flames));
}

}  // namespace bombs_test
