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

// ================================================================ Mover

// jump(): whether there is a jump at all; the ground is the caller's business
KFL_METHOD(Mover, Mover, jump, 1) {
  kfl::Frame f(code, self, other, result);
  f.set(f.get(self, "move_velocity"_v), "z"_v, f.get(self, "jump_strength"_v));
  KFL_L return f.ret(kfl::gt(f.get(self, "jump_strength"_v), 0.0));
}

// stop()
KFL_METHOD(Mover, Mover, stop, 2) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.get(self, "move_velocity"_v), "zero"_v);
  f.call_on(f.get(self, "force_velocity"_v), "zero"_v);
  return f.ret();
}

// add_move(speed, dir, zspeed = 0, accelerate = true)
KFL_METHOD(Mover, Mover, add_move, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  KFL_L a.default_to(2, 0.0);
  KFL_L a.default_to(3, true);
  KFL_L kfl::Value s = a[0] * (f.get(self, "move_velocity_max_xy"_v) *
                               (kfl::truthy(a[3]) ? f.get(self, "acceleration"_v) : kfl::Value(1.0)));
  KFL_L kfl::Value sz = a[2] * f.get(self, "velocity_max_z"_v);
  KFL_L f.call_on(f.get(self, "move_velocity"_v), "add_components"_v, s * f.builtin("dcos"_b, a[1]),
                  s * -f.builtin("dsin"_b, a[1]), sz);
  return f.ret();
}

// add_force(strength, dir, zstrength = 0): scaled by the move cap, not the step cap
KFL_METHOD(Mover, Mover, add_force, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  KFL_L a.default_to(2, 0.0);
  KFL_L kfl::Value s = a[0] * f.get(self, "move_velocity_max_xy"_v);
  KFL_L kfl::Value sz = a[2] * f.get(self, "velocity_max_z"_v);
  KFL_L f.call_on(f.get(self, "force_velocity"_v), "add_components"_v, s * f.builtin("dcos"_b, a[1]),
                  s * -f.builtin("dsin"_b, a[1]), sz);
  return f.ret();
}

// set_move(speed, dir, zspeed = 0): a zspeed of 0 clears the vertical move velocity
KFL_METHOD(Mover, Mover, set_move, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  KFL_L a.default_to(2, 0.0);
  KFL_L kfl::Value s = a[0] * f.get(self, "move_velocity_max_xy"_v);
  KFL_L kfl::Value sz = a[2] * f.get(self, "velocity_max_z"_v);
  KFL_L f.call_on(f.get(self, "move_velocity"_v), "set_components"_v, s * f.builtin("dcos"_b, a[1]),
                  s * -f.builtin("dsin"_b, a[1]), sz);
  return f.ret();
}

// add_move_vector(vector, accelerate = true): a steering vector, the diagonal's scale
KFL_METHOD(Mover, Mover, add_move_vector, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  KFL_L a.default_to(1, true);
  KFL_L kfl::Value k = (kfl::truthy(a[1]) ? f.get(self, "acceleration"_v) : kfl::Value(1.0)) *
                       f.get(self, "move_velocity_max_xy"_v) * 0.70710678118;
  kfl::Value mv = f.get(self, "move_velocity"_v);
  KFL_L f.of(mv, "x"_v) += k * f.get(a[0], "x"_v);
  KFL_L f.of(mv, "y"_v) += k * f.get(a[0], "y"_v);
  return f.ret();
}

// get_moved_position(x, y, z, on_ground): one step; the position to move to
KFL_METHOD(Mover, Mover, get_moved_position, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value mv = f.get(self, "move_velocity"_v);
  kfl::Value fv = f.get(self, "force_velocity"_v);
  kfl::Value prev = f.get(self, "prev_position"_v);
  f.call_on(mv, "limit_2d"_v, f.get(self, "move_velocity_max_xy"_v));
  f.call_on(mv, "multiply_real"_v, f.get(self, "deceleration"_v));
  KFL_L kfl::Value fr = kfl::truthy(a[3]) ? f.call_on(f.get(self, "friction_ground"_v), "get"_v) *
                                                f.call_on(f.get(self, "friction_water"_v), "get"_v)
                                          : f.get(self, "friction_air"_v);
  KFL_L kfl::Value vx = (a[0] - f.get(prev, "x"_v)) * fr + f.get(mv, "x"_v);
  KFL_L kfl::Value vy = (a[1] - f.get(prev, "y"_v)) * fr + f.get(mv, "y"_v);
  KFL_L f.set(self, "is_moving"_v, kfl::ge(f.builtin("point_distance"_b, 0.0, 0.0, vx, vy), 0.1));
  KFL_L vx += f.get(fv, "x"_v);
  KFL_L vy += f.get(fv, "y"_v);
  KFL_L kfl::Value vz = f.builtin(
      "clamp"_b,
      (a[2] - f.get(prev, "z"_v)) * 0.99 - f.get(self, "mass"_v) + f.get(mv, "z"_v) + f.get(fv, "z"_v),
      -f.get(self, "velocity_max_z"_v), f.get(self, "velocity_max_z"_v));
  kfl::Value d = f.builtin("point_distance"_b, 0.0, 0.0, vx, vy);
  KFL_L if (kfl::gt(d, f.get(self, "velocity_max_xy"_v)) && kfl::ne(d, 0.0)) {
    KFL_L kfl::Value k = f.get(self, "velocity_max_xy"_v) / d;
    KFL_L vx *= k;
    KFL_L vy *= k;
  }
  f.call_on(fv, "multiply_components"_v, fr, fr, f.get(self, "friction_air"_v));
  f.call_on(prev, "set_components"_v, a[0], a[1], a[2]);
  f.set(self, "move_speed"_v, f.builtin("point_distance"_b, 0.0, 0.0, vx, vy));
  KFL_L if (kfl::truthy(f.builtin("is_nan"_b, vx)) || kfl::truthy(f.builtin("is_nan"_b, vy)) ||
            kfl::truthy(f.builtin("is_nan"_b, f.get(self, "move_speed"_v)))) {
    f.builtin("show_debug_message"_b, "NaN issue in mover"_s);
    // A copy: the owner may change what it is given without moving the mover's own record.
    return f.ret(f.call_on(prev, "copy"_v));
  }
  f.set(self, "move_direction"_v, f.builtin("point_direction"_b, 0.0, 0.0, vx, vy));
  f.call_on(f.call_on(f.get(self, "velocity_2d_norm"_v), "set_components"_v, vx, vy), "normalize"_v);
  KFL_L kfl::Value moved = f.make(kfl_Script_Vector3_code, a[0] + vx, a[1] + vy, a[2] + vz);
  kfl::Value old = f.get(self, "fall_status"_v);
  KFL_L if (kfl::eq(f.get(self, "fall_status"_v), kfl::enums::FallStatus::LANDED)) {
    f.set(self, "fall_status"_v, kfl::int64(kfl::enums::FallStatus::NOT_FALLING));
  } else if (kfl::truthy(a[3])) {
    KFL_L if (kfl::ne(f.get(self, "fall_status_prev"_v), kfl::enums::FallStatus::LANDED)) f.set(self, "fall_status"_v, kfl::int64(kfl::enums::FallStatus::LANDED));
  } else if (kfl::lt(vz, 0.0)) {
    f.set(self, "fall_status"_v, kfl::int64(kfl::enums::FallStatus::FALLING));
  }
  KFL_L if (kfl::ne(f.get(self, "fall_status"_v), old) && kfl::ne(f.get(self, "fall_status_prev"_v), old)) {
    f.set(self, "fall_status_prev"_v, old);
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
  KFL_L kfl::Value text = ""_s;
  KFL_L text += "\nMove speed: "_s +
                f.builtin("string"_b, f.builtin("round"_b, f.call_on(f.get(self, "move_velocity"_v), "get_length_2d"_v) *
                                                               10.0) *
                                          0.1);
  KFL_L text += "\nMove speed Z: "_s +
                f.builtin("string"_b, f.builtin("round"_b, f.get(f.get(self, "move_velocity"_v), "z"_v) * 10.0) * 0.1);
  KFL_L text += "\nMove 2D direction: "_s + f.builtin("string"_b, f.builtin("round"_b, f.get(self, "move_direction"_v)));
  KFL_L text += "\nFriction ground: "_s +
                f.builtin("string"_b,
                          f.builtin("round"_b, f.call_on(f.get(self, "friction_ground"_v), "get"_v) * 10000.0) * 0.0001);
  KFL_L text += "\nFriction water: "_s +
                f.builtin("string"_b,
                          f.builtin("round"_b, f.call_on(f.get(self, "friction_water"_v), "get"_v) * 10000.0) * 0.0001);
  KFL_L text += "\nForce velocity: "_s + f.call_on(f.get(self, "force_velocity"_v), "to_string"_v);
  KFL_L text += "\nFall status: "_s + kfl::Ref(Mover_fall_word(f.get(self, "fall_status"_v)));
  KFL_L text += "\nPrev fall status: "_s + kfl::Ref(Mover_fall_word(f.get(self, "fall_status_prev"_v)));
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
  KFL_L a.default_to(0, 1.0);
  KFL_L a.default_to(1, 0.0);
  KFL_L a.default_to(2, 0.7);
  KFL_L a.default_to(3, 0.9);
  KFL_L a.default_to(4, 0.7);
  KFL_L a.default_to(5, 0.5);
  KFL_L a.default_to(6, 3.0);
  KFL_L a.default_to(7, 10.0);
  KFL_L a.default_to(8, 7.0);
  f.set_prototype_to_statics();
  KFL_L f.bind_methods();
  f.set(self, "mass"_v, a[0]);
  f.set(self, "jump_strength"_v, a[1]);
  f.set(self, "acceleration"_v, a[2]);
  f.set(self, "deceleration"_v, a[3]);
  f.set(self, "friction_air"_v, a[4]);
  KFL_L f.set(self, "friction_ground"_v,
              f.make(kfl_Script_StatBuffable_code, a[5], f.builtin("min"_b, a[5] * 2.0, 0.99),
                     f.builtin("max"_b, a[5] * 0.5, 0.01), 0.99));
  f.set(self, "friction_water"_v, f.make(kfl_Script_StatBuffable_code, 1.0, 2.0, 0.5, 2.0));
  f.set(self, "move_velocity_max_xy"_v, a[6]);
  f.set(self, "velocity_max_xy"_v, a[7]);
  f.set(self, "velocity_max_z"_v, a[8]);
  f.set(self, "move_speed"_v, 0.0);
  f.set(self, "move_direction"_v, 0.0);
  f.set(self, "is_moving"_v, false);
  f.set(self, "prev_position"_v,
        f.make(kfl_Script_Vector3_code, f.get(other, "x"_v), f.get(other, "y"_v), f.get(other, "z"_v)));
  f.set(self, "move_velocity"_v, f.make(kfl_Script_Vector3_code, 0.0, 0.0, 0.0));
  f.set(self, "force_velocity"_v, f.make(kfl_Script_Vector3_code, 0.0, 0.0, 0.0));
  f.set(self, "velocity_2d_norm"_v, f.make(kfl_Script_Vector2_code, 0.0, 0.0));
  f.set(self, "fall_status"_v, kfl::int64(kfl::enums::FallStatus::NOT_FALLING));
  f.set(self, "fall_status_prev"_v, kfl::int64(kfl::enums::FallStatus::NOT_FALLING));
  return f.ret();
}

// ================================================================ MoverFlyer

// fly(ground_z = 0): climb below the height, hover at it, sink above it; negative ground counts as 0
KFL_METHOD(MoverFlyer, Mover, fly, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  KFL_L a.default_to(0, 0.0);
  KFL_L kfl::Value h = f.get(f.get(self, "prev_position"_v), "z"_v) - f.builtin("max"_b, 0.0, a[0]);
  kfl::Value mv = f.get(self, "move_velocity"_v);
  KFL_L if (kfl::lt(h, f.get(self, "max_fly_height"_v))) {
    KFL_L f.set(mv, "z"_v, f.get(self, "mass"_v) + f.get(self, "mass"_v) * f.get(self, "fly_acceleration"_v) *
                               f.get(self, "fly_speed"_v));
  } else if (kfl::gt(h, f.get(self, "max_fly_height"_v))) {
    f.set(mv, "z"_v, 0.0);
  } else {
    f.set(mv, "z"_v, f.get(self, "mass"_v));
  }
  return f.ret();
}

// descend(): gravity alone
KFL_METHOD(MoverFlyer, Mover, descend, 2) {
  kfl::Frame f(code, self, other, result);
  f.set(f.get(self, "move_velocity"_v), "z"_v, 0.0);
  return f.ret();
}

// MoverFlyer(mass, jump_strength, acceleration, deceleration, friction_air, friction_ground,
//            move_velocity_max_xy, velocity_max_xy, velocity_max_z, max_fly_height = 16, fly_speed = 1)
//   : Mover(...): the lift's acceleration is the third argument as passed
KFL_CONSTRUCTOR(MoverFlyer, Mover) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 11);
  KFL_L a.default_to(9, 16.0);
  KFL_L a.default_to(10, 1.0);
  f.script(kfl_Script_Mover, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
  f.inherit();
  KFL_L f.bind_methods();
  f.set(self, "max_fly_height"_v, a[9]);
  f.set(self, "fly_speed"_v, a[10]);
  f.set(self, "fly_acceleration"_v, f.builtin("clamp"_b, a[2], 0.667, 0.99));
  return f.ret();
}
