// The object "obj_kraken": a sea creature flat in the room plane, itself a joint that moves by
// its velocity. It strokes its four arms sideways in turn, in mirror on its two sides, and the
// springs from its rim through each elbow to each tip carry it along; it turns slowly to face
// away from the centre of its elbows. Its Draw shows the body, each arm as a tapering curve from
// the rim over the elbow to the tip, and two eyes.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_handle_wobble);
KFL_DECLARE(kfl_Script_scr_spring);
KFL_DECLARE(kfl_Script_scr_lerp_angle);
KFL_DECLARE(kfl_Script_scr_bezier_4);

// Create: the joint's, the body's size, mass, colour, facing and wobble, the arms' spread and
// length, then per arm its root on the rim and its elbow and tip hanging behind, each owned by
// the kraken; idle
KFL_EVENT(kfl_Object_obj_kraken_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["size"_v] = 1.0;
  f["radius"_v] = f["size"_v] * 15.0;
  f["mass"_v] = f["radius"_v];
  f["color"_v] = 5781396.0;
  f["swim_rot"_v] = 0.0;
  f["angle"_v] = 90.0;
  f["body_angle"_v] = f["angle"_v];
  f["min_wobble"_v] = 0.5;
  f["wobble"_v] = 0.0;
  f["wobblerot"_v] = f.builtin("random"_b, 360.0);
  f["wobble_fric"_v] = 0.96;
  f["wobble_speed"_v] = 4.0;
  f["wobble_amt"_v] = 0.1;
  f["arms"_v] = 4.0;
  f["arms_base_angle"_v] = 80.0;
  f["arms_angle"_v] = 50.0;
  f["arm_length"_v] = f["radius"_v] * 8.0;
  f["arm_w"_v] = f["radius"_v] / 3.0;
  for (kfl::Value i = 0.0; kfl::lt(i, f["arms"_v]); ++i) {
    kfl::Value dir = f["angle"_v] + 180.0 - f["arms_angle"_v] / 2.0 +
                           i * f["arms_angle"_v] / (f["arms"_v] - 1.0);
    f.set_elem(self, "arm_angle"_v, kfl::to_int(i), dir);
    f.set_elem(self, "base_x"_v, kfl::to_int(i), f["x"_v] + f.builtin("lengthdir_x"_b, f["radius"_v], dir));
    f.set_elem(self, "base_y"_v, kfl::to_int(i), f["y"_v] + f.builtin("lengthdir_y"_b, f["radius"_v], dir));
    kfl::Value dist = f["radius"_v] + f["arm_length"_v] * 0.66;
    f.set_elem(self, "elle"_v, kfl::to_int(i),
                     f.builtin("instance_create_layer"_b, f["x"_v] + f.builtin("lengthdir_x"_b, dist, dir),
                               f["y"_v] + f.builtin("lengthdir_y"_b, dist, dir), f["layer"_v],
                               kfl::asset::obj_kraken_arm));
    f.set(f.get_elem(self, "elle"_v, kfl::to_int(i)), "parent"_v, f["id"_v]);
    dist = f["radius"_v] + f["arm_length"_v];
    f.set_elem(self, "arm"_v, kfl::to_int(i),
                     f.builtin("instance_create_layer"_b, f["x"_v] + f.builtin("lengthdir_x"_b, dist, dir),
                               f["y"_v] + f.builtin("lengthdir_y"_b, dist, dir), f["layer"_v],
                               kfl::asset::obj_kraken_arm));
    f.set(f.get_elem(self, "arm"_v, kfl::to_int(i)), "parent"_v, f["id"_v]);
  }
  f["state"_v] = kfl::enums::eState::idle;
}

// Destroy: the joint's (none), then each arm's tip and elbow
KFL_EVENT(kfl_Object_obj_kraken_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  for (kfl::Value i = 0.0; kfl::lt(i, f["arms"_v]); ++i) {
    f.builtin("instance_destroy"_b, f.get_elem(self, "arm"_v, kfl::to_int(i)));
    f.builtin("instance_destroy"_b, f.get_elem(self, "elle"_v, kfl::to_int(i)));
  }
}

// Step: the joint's move and a wobble; idle (or a bonk that runs out now) it strokes: each
// tip and elbow pushed sideways, the two sides in mirror, and the roots swing with the stroke.
// Then per arm the springs from the root on the rim (the body's place lent to them) to the
// elbow and on to the tip, and, unless eating, two pushes keeping the tip off the body. The body
// faces away from the elbows' centre, turning a fortieth of the way each step.
KFL_EVENT(kfl_Object_obj_kraken_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_handle_wobble);
  kfl::Value swim = false;
  if (kfl::eq(f["state"_v], "bonked"_s)) {
    f["bonk_timer"_v] -= 1.0 / 60.0;
    if (kfl::le(f["bonk_timer"_v], 0.0)) f["state"_v] = kfl::enums::eState::idle;
  }
  if (kfl::eq(f["state"_v], kfl::enums::eState::idle)) swim = true;
  if (kfl::truthy(swim)) {
    f["swim_rot"_v] += 3.0;
    for (kfl::Value i = 0.0; kfl::lt(i, f["arms"_v]); ++i) {
      kfl::Value spd = 0.04;
      if (kfl::eq(i, 0.0) || kfl::eq(i, f["arms"_v] - 1.0)) spd = 0.075;
      spd *= f["size"_v] / 1.5;
      kfl::Value push = f.builtin("lengthdir_x"_b, spd, f["swim_rot"_v] + 20.0) + spd / 3.0;
      kfl::Value push_elle = f.builtin("lengthdir_x"_b, 1.1 * spd, f["swim_rot"_v] + 45.0) + 1.1 * spd / 3.0;
      kfl::Value dir = f["angle"_v] - 90.0;
      if (kfl::le(i, 1.0)) dir = f["angle"_v] + 90.0;
      kfl::Value tip = f.get_elem(self, "arm"_v, kfl::to_int(i));
      f.set(f.get(tip, "velocity"_v), "x"_v, f.builtin("lengthdir_x"_b, push, dir));
      f.set(f.get(tip, "velocity"_v), "y"_v, f.builtin("lengthdir_y"_b, push, dir));
      kfl::Value elbow = f.get_elem(self, "elle"_v, kfl::to_int(i));
      f.set(f.get(elbow, "velocity"_v), "x"_v, f.builtin("lengthdir_x"_b, push_elle, dir));
      f.set(f.get(elbow, "velocity"_v), "y"_v, f.builtin("lengthdir_y"_b, push_elle, dir));
    }
  }
  f["mass"_v] = f["radius"_v];
  kfl::Value sx = f["x"_v];
  kfl::Value sy = f["y"_v];
  kfl::Value mx = 0.0;
  kfl::Value my = 0.0;
  for (kfl::Value i = 0.0; kfl::lt(i, f["arms"_v]); ++i) {
    kfl::Value elbow = f.get_elem(self, "elle"_v, kfl::to_int(i));
    kfl::Value tip = f.get_elem(self, "arm"_v, kfl::to_int(i));
    mx += f.get(elbow, "x"_v);
    my += f.get(elbow, "y"_v);
    kfl::Value swing = kfl::truthy(swim) ? 1.0 : 0.0;
    kfl::Value amount = -45.0;
    if (kfl::le(i, 1.0)) amount = 45.0;
    kfl::Value phase = f["swim_rot"_v] + 60.0;
    if (kfl::eq(i, 0.0) || kfl::eq(i, f["arms"_v] - 1.0)) phase = f["swim_rot"_v] + 120.0;
    f.set_elem(self, "arm_angle"_v, kfl::to_int(i),
                     f["angle"_v] + 180.0 - f["arms_base_angle"_v] / 2.0 +
                         i * f["arms_base_angle"_v] / (f["arms"_v] - 1.0) +
                         swing * f.builtin("lengthdir_x"_b, amount, phase));
    kfl::Value dir = f["body_angle"_v] + 180.0 - f["arms_angle"_v] / 2.0 +
                           i * f["arms_angle"_v] / (f["arms"_v] - 1.0);
    f.set_elem(self, "base_x"_v, kfl::to_int(i), sx + f.builtin("lengthdir_x"_b, f["radius"_v], dir));
    f.set_elem(self, "base_y"_v, kfl::to_int(i), sy + f.builtin("lengthdir_y"_b, f["radius"_v], dir));
    f["x"_v] = f.get_elem(self, "base_x"_v, kfl::to_int(i));
    f["y"_v] = f.get_elem(self, "base_y"_v, kfl::to_int(i));
    f.script(kfl_Script_scr_spring, f["id"_v], elbow, f["arm_length"_v] * 0.66, 0.9);
    f.script(kfl_Script_scr_spring, elbow, tip, f["arm_length"_v] * 0.33, 0.9);
    f["x"_v] = sx;
    f["y"_v] = sy;
    if (kfl::ne(f["state"_v], "eat"_s)) {
      f.script(kfl_Script_scr_spring, f["id"_v], tip, f["radius"_v] * 1.5, 0.2, true, false);
      f.script(kfl_Script_scr_spring, f["id"_v], tip, f["radius"_v], 1.0, true, false);
    }
  }
  mx /= f["arms"_v];
  my /= f["arms"_v];
  f["body_angle"_v] = f.builtin("point_direction"_b, mx, my, f["x"_v], f["y"_v]);
  f["angle"_v] = f.script(kfl_Script_scr_lerp_angle, f["angle"_v], f["body_angle"_v], 0.025);
}

// Draw: the body turned to its facing and squashed by the wobble; per arm the curve from the
// root over a point ahead of it along the root's direction and the elbow to the tip, with a
// round root and tip; the eyes on the head, partly turned towards where the body goes
KFL_EVENT(kfl_Object_obj_kraken_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("draw_sprite_ext"_b, f["sprite_index"_v], 0.0, f["x"_v], f["y"_v],
                  f["image_xscale"_v], f["image_yscale"_v], f["angle"_v] - 90.0,
                  16777215.0, 1.0);
  kfl::Value h = f.script(kfl_Script_scr_lerp_angle, f["body_angle"_v], f["angle"_v], 0.45);
  kfl::Value hx = f["x"_v] + f.builtin("lengthdir_x"_b, f["radius"_v], f["angle"_v]) -
                        f.builtin("lengthdir_x"_b, f["radius"_v], h);
  kfl::Value hy = f["y"_v] + f.builtin("lengthdir_y"_b, f["radius"_v], f["angle"_v]) -
                        f.builtin("lengthdir_y"_b, f["radius"_v], h);
  for (kfl::Value i = 0.0; kfl::lt(i, f["arms"_v]); ++i) {
    kfl::Value bx = f.get_elem(self, "base_x"_v, kfl::to_int(i));
    kfl::Value by = f.get_elem(self, "base_y"_v, kfl::to_int(i));
    kfl::Value cx = bx + f.builtin("lengthdir_x"_b, f["arm_length"_v] * 0.33,
                                         f.get_elem(self, "arm_angle"_v, kfl::to_int(i)));
    kfl::Value cy = by + f.builtin("lengthdir_y"_b, f["arm_length"_v] * 0.33,
                                         f.get_elem(self, "arm_angle"_v, kfl::to_int(i)));
    kfl::Value elbow = f.get_elem(self, "elle"_v, kfl::to_int(i));
    kfl::Value tip = f.get_elem(self, "arm"_v, kfl::to_int(i));
    f.script(kfl_Script_scr_bezier_4, bx, by, cx, cy, f.get(elbow, "x"_v), f.get(elbow, "y"_v), f.get(tip, "x"_v),
             f.get(tip, "y"_v), f["arm_w"_v], 8.0, f["color"_v]);
    f.builtin("draw_circle_color"_b, bx, by, f["arm_w"_v] / 2.0, f["color"_v],
                    f["color"_v], false);
    f.builtin("draw_circle_color"_b, f.get(tip, "x"_v), f.get(tip, "y"_v), f["arm_w"_v] / 2.0,
                    f["color"_v], f["color"_v], false);
  }
  kfl::Value ex = hx - f.builtin("lengthdir_x"_b, f["radius"_v] * 0.1, h);
  kfl::Value ey = hy - f.builtin("lengthdir_y"_b, f["radius"_v] * 0.1, h);
  kfl::Value ox = f.builtin("lengthdir_x"_b, 1.0, f["angle"_v] + 90.0) * f["radius"_v] * 0.4;
  kfl::Value oy = f.builtin("lengthdir_y"_b, 1.0, f["angle"_v] + 90.0) * f["radius"_v] * 0.4;
  kfl::Value eye = f.builtin("lerp"_b, f["radius"_v], 15.0, 0.2) * 0.12;
  f.builtin("draw_circle_color"_b, ex + ox, ey + oy, eye, 0.0, 0.0, false);
  f.builtin("draw_circle_color"_b, ex - ox, ey - oy, eye, 0.0, 0.0, false);
}
