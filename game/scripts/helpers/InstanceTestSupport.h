#pragma once
// The fixture of the helpers that move and find instances: the game's own data, run on the
// null devices, with inert instances of obj_moveable (an object without events) made, read and
// changed through the built-ins as the game's scripts would.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/support/kfl.h"
#include "runtime/values/RValue.h"
#include "testing/GameRun.h"

namespace instance_testing {

inline RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}
inline RValue Bool(bool b) {
  RValue v;
  RValue_SetUndefined(&v);  // fresh storage: the result setter releases what it held
  RValue_ResultBool(v, b);
  return v;
}
inline RValue Text(const char* s) {
  RValue v;
  RValue_ConstructString(&v, s);
  return v;
}
inline RValue Undefined() {
  RValue v;
  RValue_SetUndefined(&v);
  return v;
}
inline RValue Copy(const RValue* v) {
  RValue out;
  RValue_SetUndefined(&out);
  RValue_CopyConstruct(&out, v);
  return out;
}
inline double Num(const CHeldValue& v) { return kfl::real(kfl::Ref(v.Get())); }

class Instances : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.Loaded());
    object = Num(game.Builtin("asset_get_index", {Text("obj_moveable")}));
    ASSERT_GE(object, 0);
    ASSERT_TRUE(game.Instances("obj_moveable").empty());
  }
  double Make(double x, double y) {
    return Num(game.Builtin("instance_create_depth", {Real(x), Real(y), Real(0), Real(object)}));
  }
  void Set(double id, const char* name, RValue value) { game.Builtin("variable_instance_set", {Real(id), Text(name), value}); }
  void Set(double id, const char* name, double value) { Set(id, name, Real(value)); }
  CHeldValue Get(double id, const char* name) { return game.Builtin("variable_instance_get", {Real(id), Text(name)}); }
  double GetNum(double id, const char* name) { return Num(Get(id, name)); }
  // A fresh vector struct {x, y} as the instance's velocity.
  void SetVelocity(double id, double x, double y) {
    CHeldValue v = game.Builtin("json_parse", {Text("{\"x\":0,\"y\":0}")});
    game.Builtin("variable_struct_set", {Copy(v.Get()), Text("x"), Real(x)});
    game.Builtin("variable_struct_set", {Copy(v.Get()), Text("y"), Real(y)});
    Set(id, "velocity", Copy(v.Get()));
  }
  double Velocity(double id, const char* axis) {
    CHeldValue v = Get(id, "velocity");
    return Num(game.Builtin("variable_struct_get", {Copy(v.Get()), Text(axis)}));
  }
  ZQObjectBase* Instance(double id) { return game.Builtin("@@GetInstance@@", {Real(id)})->m_pObj; }
  // A script by its compiled name, with the global object or an instance as self.
  CHeldValue Call(const char* name, std::vector<RValue> args, double self = -4) {
    return game.Call(name, std::move(args), self == -4 ? nullptr : Instance(self));
  }
  double CallNum(const char* name, std::vector<RValue> args, double self = -4) {
    return Num(Call(name, std::move(args), self));
  }

  CGameRun game{KF_GAME_DATA};
  double object = -1;
};

}  // namespace instance_testing
