// The script file "Arm": one arm of a 2.5D figure. The shoulder rides an ellipse round the
// owner's origin, the hand swings with curve 0 while moving and eases to rest while standing,
// and the arm is drawn as a cylinder turned by the one shared extra rotation of the surface.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

// Poses one arm and draws it as a cylinder running from the shoulder towards the hand. The
// constructor stores the measurements, builds the cylinder with its vertex buffer and sets up the
// swing curve. After that, update writes shoulder_position, hand_dir and hand_position, and draw
// turns the first two into the cylinder's matrix without altering the pose. The vectors start at
// zero, so update has to run before the first draw. Arms share nothing but the static trans_mat,
// and cleanup ends an arm's life.
KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE(kfl_Script_ZModelCylinder);
KFL_DECLARE(kfl_Script_CurveHandlerTimed);
KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_matrix_build_from_vector);

KFL_FILE(Arm)

// cleanup()
KFL_METHOD(Arm, Arm, cleanup, 1) {
  kfl::Frame f(code, self, other, result);
  // The vertex buffer made in the constructor is not garbage collected with the struct, so an arm
  // dropped without this call leaves it allocated.
  f.call_on(f["zmodel"_v], "cleanup"_v);
  return f.ret();
}

// update(is_moving = false, direction = 0)
KFL_METHOD(Arm, Arm, update, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, false);
  a.default_to(1, 0.0);
  // perp points out to the arm's own side: facing 0 it is 90 for a right arm and -90 for a left
  // one. With offsets 6, 7 and 20 the right shoulder lands at (0, -7, 20), because lengthdir_y is
  // negative at 90 degrees.
  kfl::Value perp = a[1] + f["shoulder_perp_dir"_v];
  f.call_on(f["shoulder_position"_v], "set_components"_v,
            f.builtin("lengthdir_x"_b, f["shoulder_xoffset"_v], perp),
            f.builtin("lengthdir_y"_b, f["shoulder_yoffset"_v], perp), f["shoulder_zoffset"_v]);
  if (kfl::truthy(a[0])) {
    // The position is read once so that both channels are sampled at the same moment of the loop.
    // The raw curve can leave the range 0 to 1, hence the clamps.
    kfl::Value pos = f.call_on(f["curve_hand"_v], "calculate_position"_v);
    f["xycurve_value"_v] =
          f.builtin("clamp"_b, f.call_on(f["curve_hand"_v], "get_curve_value_for_position"_v, pos), 0.0, 1.0);
    f["zcurve_value"_v] =
          f.builtin("clamp"_b, f.call_on(f["curve_hand"_v], "get_curve_value_for_position"_v, pos, "z"_s),
                    0.0, 1.0);
  } else {
    // Each standing call closes 5% of the remaining gap, whatever time has passed: a zcurve_value
    // of 0 becomes 0.05, then 0.0975. Starting from the stored values keeps the arm from jumping
    // when movement stops.
    f["xycurve_value"_v] = f.builtin("lerp"_b, f["xycurve_value"_v], 0.0, 0.05);
    f["zcurve_value"_v] = f.builtin("lerp"_b, f["zcurve_value"_v], 1.0, 0.05);
  }
  kfl::Value xy = f["xycurve_value"_v];
  kfl::Value zc = f["zcurve_value"_v];
  if (kfl::truthy(f["is_right_arm"_v])) {
    // A right arm gets one extra unit along the facing direction. Facing 0 with xy 0 and zc 0.05
    // it points along (1, -0.05, 0.05), a left arm along (0, 0.05, 0.05).
    f.call_on(f["hand_dir"_v], "set_components"_v,
              f.builtin("lengthdir_x"_b, zc, perp) + f.builtin("lengthdir_x"_b, xy, a[1]) +
                  f.builtin("lengthdir_x"_b, 1.0, a[1]),
              f.builtin("lengthdir_y"_b, zc, perp) + f.builtin("lengthdir_y"_b, xy, a[1]) +
                  f.builtin("lengthdir_y"_b, 1.0, a[1]),
              zc);
  } else {
    f.call_on(f["hand_dir"_v], "set_components"_v,
              f.builtin("lengthdir_x"_b, zc, perp) + f.builtin("lengthdir_x"_b, xy, a[1]),
              f.builtin("lengthdir_y"_b, zc, perp) + f.builtin("lengthdir_y"_b, xy, a[1]), zc);
  }
  // Lengths within 0.1 of 1 are kept, so the hand may lie slightly nearer or farther than
  // arm_length. (1, -0.05, 0.05) stays as it is, while (0, 0.05, 0.05), about 0.07 long, is
  // normalized.
  if (kfl::gt(f.builtin("abs"_b, f.call_on(f["hand_dir"_v], "get_magnitude"_v) - 1.0), 0.1)) {
    f.call_on(f["hand_dir"_v], "normalize"_v);
  }
  // The scaling works on hand_position, leaving hand_dir for draw, and comes before the shoulder
  // is added, or the shoulder's offset would be multiplied too.
  f.call_on(f.call_on(f.call_on(f["hand_position"_v], "set_vector"_v, f["hand_dir"_v]),
                      "multiply_real"_v, f["arm_length"_v]),
            "add_vector"_v, f["shoulder_position"_v]);
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(Arm, Arm, get_debug_text, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += "\nXY Curve value: "_s + f.builtin("string"_b, f["xycurve_value"_v]) +
                "\nZ Curve value: "_s + f.builtin("string"_b, f["zcurve_value"_v]) + "\nHand dir: "_s +
                f.call_on(f["hand_dir"_v], "to_string"_v);
  return f.ret(text);
}

// draw(x = 0, y = 0, z = 0): M first, then the surface's turn about x through the origin
KFL_METHOD(Arm, Arm, draw, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  a.default_to(0, 0.0);
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  kfl::Value shoulder = f["shoulder_position"_v];
  kfl::Value dir = f["hand_dir"_v];
  kfl::Value m = f.script(kfl_Script_scr_matrix_build_from_vector, x + f.get(shoulder, "x"_v),
                                y + f.get(shoulder, "y"_v), z + f.get(shoulder, "z"_v), f.get(dir, "x"_v),
                                f.get(dir, "y"_v), f.get(dir, "z"_v), 1.0, 1.0, 1.0);
  // The order matters: the pose is applied first, then the quarter turn, which also moves the
  // translation. A shoulder at (0, -7, 20) ends up at (0, 20, 7).
  f.set(f["zmodel"_v], "matrix"_v, f.builtin("matrix_multiply"_b, m, f["trans_mat"_v]));
  f.call_on(f["zmodel"_v], "draw"_v);
  return f.ret();
}

// Arm(radius, arm_length, shoulder_xoffset = 0, shoulder_yoffset = 0, shoulder_zoffset = 0,
//     is_right_arm = true, sprite, colour = c_white)
KFL_CONSTRUCTOR(Arm, Arm) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& radius = a[0];
  kfl::Value& arm_length = a[1];
  kfl::Value& shoulder_xoffset = a[2];
  kfl::Value& shoulder_yoffset = a[3];
  kfl::Value& shoulder_zoffset = a[4];
  kfl::Value& is_right_arm = a[5];
  kfl::Value& sprite = a[6];
  kfl::Value& colour = a[7];
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, true);
  a.default_to(7, 16777215.0);
  f.set_prototype_to_statics();
  // Built by the first arm constructed and then reused by all others, so changing this matrix in
  // place would turn every arm.
  if (f.first_run()) {
    f.set_static("trans_mat"_v, f.script(kfl_Script_scr_matrix_build, 0.0, 0.0, 0.0, 90.0, 0.0, 0.0, 1.0, 1.0, 1.0));
  }
  f.bind_methods();
  f["is_right_arm"_v] = is_right_arm;
  f["radius"_v] = radius;
  f["arm_length"_v] = arm_length;
  f["shoulder_xoffset"_v] = shoulder_xoffset;
  f["shoulder_yoffset"_v] = shoulder_yoffset;
  f["shoulder_zoffset"_v] = shoulder_zoffset;
  f["hand_position"_v] = f.make(kfl_Script_Vector3_code, 0.0, 0.0, 0.0);
  f["shoulder_position"_v] = f.make(kfl_Script_Vector3_code, 0.0, 0.0, 0.0);
  f["shoulder_perp_dir"_v] = 90.0 * (kfl::truthy(f["is_right_arm"_v]) ? 1.0 : -1.0);
  f["hand_dir"_v] = f.make(kfl_Script_Vector3_code, 0.0, 0.0, 0.0);
  f["xycurve_value"_v] = 0.0;
  f["zcurve_value"_v] = 0.0;
  f["zmodel"_v] =
        f.make(kfl_Script_ZModelCylinder_code, radius, arm_length, sprite, 0.0,
               f.script(kfl_Script_scr_matrix_build, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0), colour, 1.0, 1.0, 1.0);
  f.call_on(f["zmodel"_v], "create_vertex_buffer"_v);
  // The last argument makes a right arm play the 0.75 second loop backwards, so two arms created
  // together swing in opposition.
  f["curve_hand"_v] =
        f.make(kfl_Script_CurveHandlerTimed_code, 0.0, 0.75, kfl::enums::CurveLoopType::LOOPED, true, f["is_right_arm"_v]);
  return f.ret();
}
