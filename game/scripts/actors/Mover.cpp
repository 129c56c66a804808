// The script file "Mover": the movement component of every actor that moves. Intents (move
// velocity) and pushes (force velocity) are fed between steps; get_moved_position integrates one
// step from the displacement since the previous call, so whatever collisions did to the position
// carries into the next step. MoverFlyer adds a lift towards a height above the ground. Fall
// statuses (falling 0, landed 1, not falling 2) are 64-bit integers.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Vector2);
KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE(kfl_Script_StatBuffable);

KFL_FILE(Mover)

// ---------------------------------------------------------------- Mover

// jump(): whether there is a jump at all; the ground is the caller's business
KFL_METHOD(Mover, Mover, jump, 1) {
  kfl::Frame f(code, self, other, result);
  f.set(f["move_velocity"_v], "z"_v, f["jump_strength"_v]);
  return f.ret(kfl::gt(f["jump_strength"_v], 0.0));
}

// stop()
KFL_METHOD(Mover, Mover, stop, 2) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["move_velocity"_v], "zero"_v);
  f.call_on(f["force_velocity"_v], "zero"_v);
  return f.ret();
}

// add_move(speed, dir, zspeed = 0, accelerate = true)
KFL_METHOD(Mover, Mover, add_move, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& speed = a[0];
  kfl::Value& dir = a[1];
  kfl::Value& zspeed = a[2];
  kfl::Value& accelerate = a[3];
  a.default_to(2, 0.0);
  a.default_to(3, true);
  kfl::Value s = speed * (f["move_velocity_max_xy"_v] *
                               (kfl::truthy(accelerate) ? f["acceleration"_v] : kfl::Value(1.0)));
  kfl::Value sz = zspeed * f["velocity_max_z"_v];
  f.call_on(f["move_velocity"_v], "add_components"_v, s * f.builtin("dcos"_b, dir),
                  s * -f.builtin("dsin"_b, dir), sz);
  return f.ret();
}

// add_force(strength, dir, zstrength = 0): scaled by the move cap, not the step cap
KFL_METHOD(Mover, Mover, add_force, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& strength = a[0];
  kfl::Value& dir = a[1];
  kfl::Value& zstrength = a[2];
  a.default_to(2, 0.0);
  kfl::Value s = strength * f["move_velocity_max_xy"_v];
  kfl::Value sz = zstrength * f["velocity_max_z"_v];
  f.call_on(f["force_velocity"_v], "add_components"_v, s * f.builtin("dcos"_b, dir),
                  s * -f.builtin("dsin"_b, dir), sz);
  return f.ret();
}

// set_move(speed, dir, zspeed = 0): a zspeed of 0 clears the vertical move velocity
KFL_METHOD(Mover, Mover, set_move, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& speed = a[0];
  kfl::Value& dir = a[1];
  kfl::Value& zspeed = a[2];
  a.default_to(2, 0.0);
  kfl::Value s = speed * f["move_velocity_max_xy"_v];
  kfl::Value sz = zspeed * f["velocity_max_z"_v];
  f.call_on(f["move_velocity"_v], "set_components"_v, s * f.builtin("dcos"_b, dir),
                  s * -f.builtin("dsin"_b, dir), sz);
  return f.ret();
}

// add_move_vector(vector, accelerate = true): a steering vector, the diagonal's scale
KFL_METHOD(Mover, Mover, add_move_vector, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, true);
  kfl::Value k = (kfl::truthy(a[1]) ? f["acceleration"_v] : kfl::Value(1.0)) *
                       f["move_velocity_max_xy"_v] * 0.70710678118;
  kfl::Value mv = f["move_velocity"_v];
  f.of(mv, "x"_v) += k * f.get(a[0], "x"_v);
  f.of(mv, "y"_v) += k * f.get(a[0], "y"_v);
  return f.ret();
}

// get_moved_position(x, y, z, on_ground): one step; the position to move to
KFL_METHOD(Mover, Mover, get_moved_position, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  kfl::Ref on_ground = a[3];
  kfl::Value mv = f["move_velocity"_v];
  kfl::Value fv = f["force_velocity"_v];
  kfl::Value prev = f["prev_position"_v];
  f.call_on(mv, "limit_2d"_v, f["move_velocity_max_xy"_v]);
  f.call_on(mv, "multiply_real"_v, f["deceleration"_v]);
  kfl::Value fr = kfl::truthy(on_ground) ? f.call_on(f["friction_ground"_v], "get"_v) *
                                                f.call_on(f["friction_water"_v], "get"_v)
                                          : f["friction_air"_v];
  kfl::Value vx = (x - f.get(prev, "x"_v)) * fr + f.get(mv, "x"_v);
  kfl::Value vy = (y - f.get(prev, "y"_v)) * fr + f.get(mv, "y"_v);
  f["is_moving"_v] = kfl::ge(f.builtin("point_distance"_b, 0.0, 0.0, vx, vy), 0.1);
  vx += f.get(fv, "x"_v);
  vy += f.get(fv, "y"_v);
  kfl::Value vz = f.builtin(
      "clamp"_b,
      (z - f.get(prev, "z"_v)) * 0.99 - f["mass"_v] + f.get(mv, "z"_v) + f.get(fv, "z"_v),
      -f["velocity_max_z"_v], f["velocity_max_z"_v]);
  kfl::Value d = f.builtin("point_distance"_b, 0.0, 0.0, vx, vy);
  if (kfl::gt(d, f["velocity_max_xy"_v]) && kfl::ne(d, 0.0)) {
    kfl::Value k = f["velocity_max_xy"_v] / d;
    vx *= k;
    vy *= k;
  }
  f.call_on(fv, "multiply_components"_v, fr, fr, f["friction_air"_v]);
  f.call_on(prev, "set_components"_v, x, y, z);
  f["move_speed"_v] = f.builtin("point_distance"_b, 0.0, 0.0, vx, vy);
  if (kfl::truthy(f.builtin("is_nan"_b, vx)) || kfl::truthy(f.builtin("is_nan"_b, vy)) ||
            kfl::truthy(f.builtin("is_nan"_b, f["move_speed"_v]))) {
    f.builtin("show_debug_message"_b, "NaN issue in mover"_s);
    // ruling 28.2: a copy; the owner may change what it is given without moving the mover's own record.
    return f.ret(f.call_on(prev, "copy"_v));
  }
  f["move_direction"_v] = f.builtin("point_direction"_b, 0.0, 0.0, vx, vy);
  f.call_on(f.call_on(f["velocity_2d_norm"_v], "set_components"_v, vx, vy), "normalize"_v);
  kfl::Value moved = f.make(kfl_Script_Vector3_code, x + vx, y + vy, z + vz);
  kfl::Value old = f["fall_status"_v];
  if (kfl::eq(f["fall_status"_v], kfl::enums::FallStatus::LANDED)) {
    f["fall_status"_v] = kfl::int64(kfl::enums::FallStatus::NOT_FALLING);
  } else if (kfl::truthy(on_ground)) {
    if (kfl::ne(f["fall_status_prev"_v], kfl::enums::FallStatus::LANDED)) f["fall_status"_v] = kfl::int64(kfl::enums::FallStatus::LANDED);
  } else if (kfl::lt(vz, 0.0)) {
    f["fall_status"_v] = kfl::int64(kfl::enums::FallStatus::FALLING);
  }
  if (kfl::ne(f["fall_status"_v], old) && kfl::ne(f["fall_status_prev"_v], old)) {
    f["fall_status_prev"_v] = old;
  }
  return f.ret(moved);
}

// The word of a fall status in the debug text.
static const kfl::Str& Mover_fall_word(kfl::Ref status) {
  if (kfl::eq(status, kfl::enums::FallStatus::NOT_FALLING)) return "not falling"_s;
  if (kfl::eq(status, kfl::enums::FallStatus::FALLING)) return "falling"_s;
  if (kfl::eq(status, kfl::enums::FallStatus::LANDED)) return "landed"_s;
  return ""_s;
}

// get_debug_text()
KFL_METHOD_COLD(Mover, Mover, get_debug_text, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += "\nMove speed: "_s +
                f.builtin("string"_b, f.builtin("round"_b, f.call_on(f["move_velocity"_v], "get_length_2d"_v) *
                                                               10.0) *
                                          0.1);
  text += "\nMove speed Z: "_s +
                f.builtin("string"_b, f.builtin("round"_b, f.get(f["move_velocity"_v], "z"_v) * 10.0) * 0.1);
  text += "\nMove 2D direction: "_s + f.builtin("string"_b, f.builtin("round"_b, f["move_direction"_v]));
  text += "\nFriction ground: "_s +
                f.builtin("string"_b,
                          f.builtin("round"_b, f.call_on(f["friction_ground"_v], "get"_v) * 10000.0) * 0.0001);
  text += "\nFriction water: "_s +
                f.builtin("string"_b,
                          f.builtin("round"_b, f.call_on(f["friction_water"_v], "get"_v) * 10000.0) * 0.0001);
  text += "\nForce velocity: "_s + f.call_on(f["force_velocity"_v], "to_string"_v);
  text += "\nFall status: "_s + kfl::Ref(Mover_fall_word(f["fall_status"_v]));
  text += "\nPrev fall status: "_s + kfl::Ref(Mover_fall_word(f["fall_status_prev"_v]));
  return f.ret(text);
}

// cleanup(): holds nothing to release
KFL_METHOD(Mover, Mover, cleanup, 9) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// Mover(mass = 1, jump_strength = 0, acceleration = 0.7, deceleration = 0.9, friction_air = 0.7,
//       friction_ground = 0.5, move_velocity_max_xy = 3, velocity_max_xy = 10, velocity_max_z = 7):
// made by an instance, whose position (and own z) starts the previous position
KFL_CONSTRUCTOR(Mover, Mover) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& mass = a[0];
  kfl::Value& jump_strength = a[1];
  kfl::Value& acceleration = a[2];
  kfl::Value& deceleration = a[3];
  kfl::Value& friction_air = a[4];
  kfl::Value& friction_ground = a[5];
  kfl::Value& move_velocity_max_xy = a[6];
  kfl::Value& velocity_max_xy = a[7];
  kfl::Value& velocity_max_z = a[8];
  a.default_to(0, 1.0);
  a.default_to(1, 0.0);
  a.default_to(2, 0.7);
  a.default_to(3, 0.9);
  a.default_to(4, 0.7);
  a.default_to(5, 0.5);
  a.default_to(6, 3.0);
  a.default_to(7, 10.0);
  a.default_to(8, 7.0);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["mass"_v] = mass;
  f["jump_strength"_v] = jump_strength;
  f["acceleration"_v] = acceleration;
  f["deceleration"_v] = deceleration;
  f["friction_air"_v] = friction_air;
  f["friction_ground"_v] =
              f.make(kfl_Script_StatBuffable_code, friction_ground, f.builtin("min"_b, friction_ground * 2.0, 0.99),
                     f.builtin("max"_b, friction_ground * 0.5, 0.01), 0.99);
  f["friction_water"_v] = f.make(kfl_Script_StatBuffable_code, 1.0, 2.0, 0.5, 2.0);
  f["move_velocity_max_xy"_v] = move_velocity_max_xy;
  f["velocity_max_xy"_v] = velocity_max_xy;
  f["velocity_max_z"_v] = velocity_max_z;
  f["move_speed"_v] = 0.0;
  f["move_direction"_v] = 0.0;
  f["is_moving"_v] = false;
  f["prev_position"_v] =
        f.make(kfl_Script_Vector3_code, f.get(other, "x"_v), f.get(other, "y"_v), f.get(other, "z"_v));
  f["move_velocity"_v] = f.make(kfl_Script_Vector3_code, 0.0, 0.0, 0.0);
  f["force_velocity"_v] = f.make(kfl_Script_Vector3_code, 0.0, 0.0, 0.0);
  f["velocity_2d_norm"_v] = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  f["fall_status"_v] = kfl::int64(kfl::enums::FallStatus::NOT_FALLING);
  f["fall_status_prev"_v] = kfl::int64(kfl::enums::FallStatus::NOT_FALLING);
  return f.ret();
}

// ---------------------------------------------------------------- MoverFlyer

// fly(ground_z = 0): climb below the height, hover at it, sink above it; negative ground counts as 0
KFL_METHOD(MoverFlyer, Mover, fly, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 0.0);
  kfl::Value h = f.get(f["prev_position"_v], "z"_v) - f.builtin("max"_b, 0.0, a[0]);
  kfl::Value mv = f["move_velocity"_v];
  if (kfl::lt(h, f["max_fly_height"_v])) {
    f.set(mv, "z"_v, f["mass"_v] + f["mass"_v] * f["fly_acceleration"_v] *
                               f["fly_speed"_v]);
  } else if (kfl::gt(h, f["max_fly_height"_v])) {
    f.set(mv, "z"_v, 0.0);
  } else {
    f.set(mv, "z"_v, f["mass"_v]);
  }
  return f.ret();
}

// descend(): gravity alone
KFL_METHOD(MoverFlyer, Mover, descend, 2) {
  kfl::Frame f(code, self, other, result);
  f.set(f["move_velocity"_v], "z"_v, 0.0);
  return f.ret();
}

// MoverFlyer(mass, jump_strength, acceleration, deceleration, friction_air, friction_ground,
//            move_velocity_max_xy, velocity_max_xy, velocity_max_z, max_fly_height = 16, fly_speed = 1)
//   : Mover(...): the lift's acceleration is the third argument as passed
KFL_CONSTRUCTOR(MoverFlyer, Mover) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 11);
  kfl::Value& mass = a[0];
  kfl::Value& jump_strength = a[1];
  kfl::Value& acceleration = a[2];
  kfl::Value& deceleration = a[3];
  kfl::Value& friction_air = a[4];
  kfl::Value& friction_ground = a[5];
  kfl::Value& move_velocity_max_xy = a[6];
  kfl::Value& velocity_max_xy = a[7];
  kfl::Value& velocity_max_z = a[8];
  kfl::Value& max_fly_height = a[9];
  kfl::Value& fly_speed = a[10];
  a.default_to(9, 16.0);
  a.default_to(10, 1.0);
  f.script(kfl_Script_Mover, mass, jump_strength, acceleration, deceleration, friction_air, friction_ground, move_velocity_max_xy, velocity_max_xy, velocity_max_z);
  f.inherit();
  f.bind_methods();
  f["max_fly_height"_v] = max_fly_height;
  f["fly_speed"_v] = fly_speed;
  f["fly_acceleration"_v] = f.builtin("clamp"_b, acceleration, 0.667, 0.99);
  return f.ret();
}
