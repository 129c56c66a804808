// The script file "Arm3D": an arm drawn straight into the 3D world. Its swing is the ping-pong
// curve 4, advanced by the owner's speed factor on each step and mirrored by side; the hand
// direction is always of unit length.
#include "game/support/kfl.h"

// Poses an arm from a curve that moves only when step is called, and draws it with the cylinder's
// matrix as its whole transform. Each step places the shoulder, advances the curve, derives a
// normalized hand_dir and from it hand_position; draw then reads the shoulder and direction that
// step left behind. A step must therefore come before the first draw. The constructor creates the
// vertex buffer that cleanup releases.
KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE(kfl_Script_ZModelCylinder);
KFL_DECLARE(kfl_Script_CurveHandler);
KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_matrix_build_from_vector);

KFL_FILE(Arm3D)

// cleanup()
KFL_METHOD(Arm3D, Arm3D, cleanup, 1) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["zmodel"_v], "cleanup"_v);
  return f.ret();
}

// step(curve_speed = 0, direction)
KFL_METHOD(Arm3D, Arm3D, step, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  // An omitted speed counts as 0, which re-poses the arm for a new direction and leaves the swing
  // where it was.
  a.default_to(0, 0.0);
  kfl::Value perp = a[1] + f["shoulder_perp_dir"_v];
  f.call_on(f["shoulder_position"_v], "set_components"_v,
            f.builtin("lengthdir_x"_b, f["shoulder_xoffset"_v], perp),
            f.builtin("lengthdir_y"_b, f["shoulder_yoffset"_v], perp), f["shoulder_zoffset"_v]);
  // The curve advances before it is read, so the pose shows the new position. Both sides run the
  // same curve, and left_right flips its sign for a left arm: a value of 0.5 gives sv 0.5 on the
  // right and -0.5 on the left.
  f.call_on(f["curve_hand"_v], "step"_v, a[0]);
  kfl::Value sv = f.call_on(f["curve_hand"_v], "get"_v) * f["left_right"_v];
  // The sides use different weights, so their poses are not mirror images. Facing 0 with sv 0, the
  // right arm gets (2, 0, -1), normalized to about (0.894, 0, -0.447), and the left arm (0, 0,
  // -2), normalized to (0, 0, -1).
  if (kfl::truthy(f["is_right_arm"_v])) {
    f.call_on(f.call_on(f["hand_dir"_v], "set_components"_v,
                        f.builtin("lengthdir_x"_b, 1.0, perp) + f.builtin("lengthdir_x"_b, 2.0, a[1]) +
                            f.builtin("lengthdir_x"_b, sv, a[1]),
                        f.builtin("lengthdir_y"_b, 1.0, a[1]) + f.builtin("lengthdir_y"_b, sv, a[1]), sv - 1.0),
              "normalize"_v);
  } else {
    f.call_on(f.call_on(f["hand_dir"_v], "set_components"_v,
                        f.builtin("lengthdir_x"_b, 0.33, perp) + f.builtin("lengthdir_x"_b, sv, a[1]),
                        0.0 + f.builtin("lengthdir_y"_b, sv, a[1]), sv - 2.0),
              "normalize"_v);
  }
  // As hand_dir has unit length, the hand ends exactly arm_length from the shoulder, up to
  // rounding.
  f.call_on(f.call_on(f.call_on(f["hand_position"_v], "set_vector"_v, f["hand_dir"_v]),
                      "multiply_real"_v, f["arm_length"_v]),
            "add_vector"_v, f["shoulder_position"_v]);
  return f.ret();
}

// draw(x, y, z): the cylinder's own matrix only
KFL_METHOD(Arm3D, Arm3D, draw, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  kfl::Value shoulder = f["shoulder_position"_v];
  kfl::Value dir = f["hand_dir"_v];
  // No further turn is multiplied in, so x, y and z plus the shoulder's offset are directly the
  // cylinder's place in the world.
  f.set(f["zmodel"_v], "matrix"_v,
              f.script(kfl_Script_scr_matrix_build_from_vector, x + f.get(shoulder, "x"_v),
                       y + f.get(shoulder, "y"_v), z + f.get(shoulder, "z"_v), f.get(dir, "x"_v),
                       f.get(dir, "y"_v), f.get(dir, "z"_v), 1.0, 1.0, 1.0));
  f.call_on(f["zmodel"_v], "draw"_v);
  return f.ret();
}

// Arm3D(radius, arm_length, shoulder_xoffset, shoulder_yoffset, shoulder_zoffset,
//       is_right_arm = true, sprite)
KFL_CONSTRUCTOR(Arm3D, Arm3D) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& radius = a[0];
  kfl::Value& arm_length = a[1];
  kfl::Value& shoulder_xoffset = a[2];
  kfl::Value& shoulder_yoffset = a[3];
  kfl::Value& shoulder_zoffset = a[4];
  kfl::Value& is_right_arm = a[5];
  kfl::Value& sprite = a[6];
  a.default_to(5, true);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["is_right_arm"_v] = is_right_arm;
  // This has to be set before shoulder_perp_dir below, which is 90 or -90 by its sign; step reads
  // it again for the swing.
  f["left_right"_v] = kfl::truthy(f["is_right_arm"_v]) ? 1.0 : -1.0;
  f["radius"_v] = radius;
  f["arm_length"_v] = arm_length;
  f["shoulder_xoffset"_v] = shoulder_xoffset;
  f["shoulder_yoffset"_v] = shoulder_yoffset;
  f["shoulder_zoffset"_v] = shoulder_zoffset;
  f["hand_position"_v] = f.make(kfl_Script_Vector3_code, 0.0, 0.0, 0.0);
  f["shoulder_position"_v] = f.make(kfl_Script_Vector3_code, 0.0, 0.0, 0.0);
  f["shoulder_perp_dir"_v] = 90.0 * f["left_right"_v];
  f["hand_dir"_v] = f.make(kfl_Script_Vector3_code, 0.0, 0.0, 0.0);
  f["zmodel"_v] =
        f.make(kfl_Script_ZModelCylinder_code, radius, arm_length, sprite, 0.0,
               f.script(kfl_Script_scr_matrix_build, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0));
  f.call_on(f["zmodel"_v], "create_vertex_buffer"_v);
  // A missing curve raises an error here and ends the construction.
  f["curve_hand"_v] = f.make(kfl_Script_CurveHandler_code, 4.0, 0.04, true, true, true);
  return f.ret();
}
