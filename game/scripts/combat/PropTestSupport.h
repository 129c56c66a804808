#pragma once
// The fixtures of the scripts that put things into the room, over the game's own coin as the prop
// and its plain cannonball as the shot (the debris where a prop keeps the scales it is given),
// whose Create events leave what they saw in their capsules (the height), their alarms (the
// lifetimes the settings give) and their movers (the pushes). PropsInLevel places them in the
// shared level, OwnShotInLevel there on the game with a shot with a damage bonus of its own (no
// shot of the game has one; scr_create_prop_test.cpp); Props, after the level's end, loses the
// "instances" layer, which the level cannot.
// Scripts are called by their compiled functions; runtime errors are thrown as in a loaded game.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "runner/rooms/CRoom.h"
#include "script/ScriptException.h"

namespace prop_testing {

using containers_testing::S;
using kfl::Value;

// The coin and the cannonball; the debris, which keeps the scales it is given.
enum Object : int {
  kProbe = kfl::asset::obj_coin,
  kShot = kfl::asset::obj_cannonball_regular,
  kDebris = kfl::asset::obj_prop_passive_movable,
};

// What the props' tests read in either room.
template <class Room>
class PropScripts : public Room {
 protected:
  // One frame of the room's game.
  virtual bool Frame() = 0;

  // A compiled script with the global object or an instance as self; an error fails the test
  // unless `error` takes its message.
  Value Run(ScriptFunction fn, std::vector<Value> args, double self = -4, std::string* error = nullptr) {
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    auto* me = reinterpret_cast<CInstance*>(self == -4 ? g_pGlobal : Instance(self));
    Value out;
    try {
      fn(me, me, out.raw(), static_cast<int>(p.size()), p.data());
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      const std::string text = e.IsErrorStruct() ? e.MemberText("message") : this->s.Show(Value(kfl::Ref(e.Value())));
      if (error)
        *error = text;
      else
        ADD_FAILURE() << "the script threw: " << text;
    }
    return out;
  }
  std::string Error(ScriptFunction fn, std::vector<Value> args) {
    std::string error = "(no error)";
    Run(fn, std::move(args), -4, &error);
    return error;
  }
  ZQObjectBase* Instance(double id) { return this->s.Builtin("@@GetInstance@@", {id}).raw()->m_pObj; }
  Value Member(const Value& object, const char* name) { return this->s.Builtin("variable_struct_get", {object, S(name)}); }
  double Index(const char* object) { return kfl::real(this->s.Builtin("asset_get_index", {S(object)})); }
  // The height the instance's Create event saw: where it put its capsule.
  double SeenZ(double id) { return kfl::real(Member(this->Get(id, "collider"), "z")); }
  double Alarm0(double id) { return kfl::real(this->s.Builtin("alarm_get", {0.0}, Instance(id))); }
  // What the instance's mover was set to move at, as set_move(speed, dir) takes them, from its
  // move velocity; what it was pushed by, as add_force(strength, dir, zstrength) takes them,
  // from its force velocity (one push of a still mover).
  std::vector<double> Moved(double id) {
    const Value mover = this->Get(id, "mover");
    const Value v = Member(mover, "move_velocity");
    return {Length(v) / kfl::real(Member(mover, "move_velocity_max_xy")), Direction(v)};
  }
  std::vector<double> Pushed(double id) {
    const Value mover = this->Get(id, "mover");
    const Value v = Member(mover, "force_velocity");
    return {Length(v) / kfl::real(Member(mover, "move_velocity_max_xy")), Direction(v),
            kfl::real(Member(v, "z")) / kfl::real(Member(mover, "velocity_max_z"))};
  }
  void Still(double id) { this->s.Call(this->Get(id, "mover"), "stop"); }
  double Count(double object) { return kfl::real(this->s.Builtin("instance_number", {object})); }
  // The instances of an object in instance_find order, after a frame: instance_find sees
  // instances made outside a frame only once the next frame has activated them.
  std::vector<double> ActiveIds(double object) {
    EXPECT_TRUE(Frame());
    std::vector<double> ids;
    for (int i = 0; i < Count(object); ++i) ids.push_back(kfl::real(this->s.Builtin("instance_find", {object, double(i)})));
    return ids;
  }
  // The instances of an object made since `before` (ids rise), in creation order, no frame run.
  std::vector<double> MadeSince(double object, double before) {
    std::vector<double> ids;
    for (double id = before + 1; id < before + 400; ++id)
      if (this->Exists(id) && this->Num(id, "object_index") == object) ids.push_back(id);
    return ids;
  }
  // A fresh id (a map node's, a plain object of the game's without events): everything made
  // after it has a larger one.
  double LastId() {
    const double id =
        kfl::real(this->s.Builtin("instance_create_depth", {0.0, 0.0, 0.0, double(kfl::asset::obj_map_node)}));
    this->s.Builtin("instance_destroy", {id});
    return id;
  }

 private:
  double Length(const Value& v) { return std::hypot(kfl::real(Member(v, "x")), kfl::real(Member(v, "y"))); }
  // in double precision, where point_direction answers in single
  double Direction(const Value& v) {
    const double d = std::atan2(-kfl::real(Member(v, "y")), kfl::real(Member(v, "x"))) * 180 / M_PI;
    return d < 0 ? d + 360 : d;
  }
};

// The game after the level's end (BACK TO MAIN MENU): the title, the level's services still in
// the globals, whose "instances" layer a test may lose (nothing plays there after it). Its suites
// play after the level's end in that process (LevelEnd); one that comes first ends the level.
class AfterTheLevel : public entity_room::EntityRoom {
 protected:
  static void SetUpTestSuite() { game = &entity_room::SharedRoom::Get().AsLeft({}); }
  void SetUp() override {
    if (Room_CurrentIndex() == kfl::asset::rm_title) return;
    s.Builtin("room_goto", {double(kfl::asset::rm_title)});
    ASSERT_TRUE(g.Game().Step(2));
    ASSERT_EQ(Room_CurrentIndex(), kfl::asset::rm_title);
  }
  void TearDown() override {}
  void LoseTheInstancesLayer() {
    if (kfl::real(s.Builtin("layer_get_id", {S("instances")})) != -1) s.Builtin("layer_destroy", {S("instances")});
  }
  bool Exists(double id) { return kfl::truthy(s.Builtin("instance_exists", {id})); }
};

// The title after the level, whose "instances" layer a test may lose.
class Props : public PropScripts<AfterTheLevel> {
 protected:
  bool Frame() override { return g.Game().Step(); }
};

// The shared level: its "instances" layer, particle systems and collision world; what a test
// makes goes at its end.
class PropsInLevel : public PropScripts<entity_room::PlacingRoom> {
 protected:
  bool Frame() override { return g.Game().Step(); }
};

// The shared level on the game with the tests' own objects (entity_room::PlaysWithOwnObjects),
// among them the shot with a bonus of its own (scr_create_prop_test.cpp).
class OwnShotInLevel : public PropsInLevel {
 protected:
  void SetUp() override {
    PropsInLevel::SetUp();
    bonusShot = Index("obj_t_bonus_shot");
  }

  double bonusShot = -1;  // the plain cannonball with a damage bonus of its own
};

}  // namespace prop_testing
