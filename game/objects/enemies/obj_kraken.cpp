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
  f.set(self, "size"_v, 1.0);
  KFL_L f.set(self, "radius"_v, f.get(self, "size"_v) * 15.0);
  f.set(self, "mass"_v, f.get(self, "radius"_v));
  f.set(self, "color"_v, 5781396.0);
  f.set(self, "swim_rot"_v, 0.0);
  f.set(self, "angle"_v, 90.0);
  f.set(self, "body_angle"_v, f.get(self, "angle"_v));
  f.set(self, "min_wobble"_v, 0.5);
  f.set(self, "wobble"_v, 0.0);
  f.set(self, "wobblerot"_v, f.builtin("random"_b, 360.0));
  f.set(self, "wobble_fric"_v, 0.96);
  f.set(self, "wobble_speed"_v, 4.0);
  f.set(self, "wobble_amt"_v, 0.1);
  f.set(self, "arms"_v, 4.0);
  f.set(self, "arms_base_angle"_v, 80.0);
  f.set(self, "arms_angle"_v, 50.0);
  KFL_L f.set(self, "arm_length"_v, f.get(self, "radius"_v) * 8.0);
  KFL_L f.set(self, "arm_w"_v, f.get(self, "radius"_v) / 3.0);
  KFL_L for (kfl::Value i = 0.0; kfl::lt(i, f.get(self, "arms"_v)); ++i) {
    KFL_L kfl::Value dir = f.get(self, "angle"_v) + 180.0 - f.get(self, "arms_angle"_v) / 2.0 +
                           i * f.get(self, "arms_angle"_v) / (f.get(self, "arms"_v) - 1.0);
    f.set_elem(self, "arm_angle"_v, kfl::to_int(i), dir);
    KFL_L f.set_elem(self, "base_x"_v, kfl::to_int(i), f.get(self, "x"_v) + f.builtin("lengthdir_x"_b, f.get(self, "radius"_v), dir));
    KFL_L f.set_elem(self, "base_y"_v, kfl::to_int(i), f.get(self, "y"_v) + f.builtin("lengthdir_y"_b, f.get(self, "radius"_v), dir));
    KFL_L kfl::Value dist = f.get(self, "radius"_v) + f.get(self, "arm_length"_v) * 0.66;
    KFL_L f.set_elem(self, "elle"_v, kfl::to_int(i),
                     f.builtin("instance_create_layer"_b, f.get(self, "x"_v) + f.builtin("lengthdir_x"_b, dist, dir),
                               f.get(self, "y"_v) + f.builtin("lengthdir_y"_b, dist, dir), f.get(self, "layer"_v),
                               kfl::asset::obj_kraken_arm));
    f.set(f.get_elem(self, "elle"_v, kfl::to_int(i)), "parent"_v, f.get(self, "id"_v));
    KFL_L dist = f.get(self, "radius"_v) + f.get(self, "arm_length"_v);
    KFL_L f.set_elem(self, "arm"_v, kfl::to_int(i),
                     f.builtin("instance_create_layer"_b, f.get(self, "x"_v) + f.builtin("lengthdir_x"_b, dist, dir),
                               f.get(self, "y"_v) + f.builtin("lengthdir_y"_b, dist, dir), f.get(self, "layer"_v),
                               kfl::asset::obj_kraken_arm));
    f.set(f.get_elem(self, "arm"_v, kfl::to_int(i)), "parent"_v, f.get(self, "id"_v));
  }
  f.set(self, "state"_v, kfl::enums::eState::idle);
}

// Destroy: the joint's (none), then each arm's tip and elbow
KFL_EVENT(kfl_Object_obj_kraken_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  KFL_L for (kfl::Value i = 0.0; kfl::lt(i, f.get(self, "arms"_v)); ++i) {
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
  KFL_L if (kfl::eq(f.get(self, "state"_v), "bonked"_s)) {
    KFL_L f["bonk_timer"_v] -= 1.0 / 60.0;
    KFL_L if (kfl::le(f.get(self, "bonk_timer"_v), 0.0)) f.set(self, "state"_v, kfl::enums::eState::idle);
  }
  KFL_L if (kfl::eq(f.get(self, "state"_v), kfl::enums::eState::idle)) swim = true;
  KFL_L if (kfl::truthy(swim)) {
    KFL_L f["swim_rot"_v] += 3.0;
    KFL_L for (kfl::Value i = 0.0; kfl::lt(i, f.get(self, "arms"_v)); ++i) {
      kfl::Value spd = 0.04;
      KFL_L if (kfl::eq(i, 0.0) || kfl::eq(i, f.get(self, "arms"_v) - 1.0)) spd = 0.075;
      KFL_L spd *= f.get(self, "size"_v) / 1.5;
      KFL_L kfl::Value push = f.builtin("lengthdir_x"_b, spd, f.get(self, "swim_rot"_v) + 20.0) + spd / 3.0;
      KFL_L kfl::Value push_elle = f.builtin("lengthdir_x"_b, 1.1 * spd, f.get(self, "swim_rot"_v) + 45.0) + 1.1 * spd / 3.0;
      KFL_L kfl::Value dir = f.get(self, "angle"_v) - 90.0;
      KFL_L if (kfl::le(i, 1.0)) dir = f.get(self, "angle"_v) + 90.0;
      kfl::Value tip = f.get_elem(self, "arm"_v, kfl::to_int(i));
      f.set(f.get(tip, "velocity"_v), "x"_v, f.builtin("lengthdir_x"_b, push, dir));
      f.set(f.get(tip, "velocity"_v), "y"_v, f.builtin("lengthdir_y"_b, push, dir));
      kfl::Value elbow = f.get_elem(self, "elle"_v, kfl::to_int(i));
      f.set(f.get(elbow, "velocity"_v), "x"_v, f.builtin("lengthdir_x"_b, push_elle, dir));
      f.set(f.get(elbow, "velocity"_v), "y"_v, f.builtin("lengthdir_y"_b, push_elle, dir));
    }
  }
  f.set(self, "mass"_v, f.get(self, "radius"_v));
  kfl::Value sx = f.get(self, "x"_v);
  kfl::Value sy = f.get(self, "y"_v);
  kfl::Value mx = 0.0;
  kfl::Value my = 0.0;
  KFL_L for (kfl::Value i = 0.0; kfl::lt(i, f.get(self, "arms"_v)); ++i) {
    kfl::Value elbow = f.get_elem(self, "elle"_v, kfl::to_int(i));
    kfl::Value tip = f.get_elem(self, "arm"_v, kfl::to_int(i));
    KFL_L mx += f.get(elbow, "x"_v);
    KFL_L my += f.get(elbow, "y"_v);
    KFL_L kfl::Value swing = kfl::truthy(swim) ? 1.0 : 0.0;
    kfl::Value amount = -45.0;
    KFL_L if (kfl::le(i, 1.0)) amount = 45.0;
    KFL_L kfl::Value phase = f.get(self, "swim_rot"_v) + 60.0;
    KFL_L if (kfl::eq(i, 0.0) || kfl::eq(i, f.get(self, "arms"_v) - 1.0)) phase = f.get(self, "swim_rot"_v) + 120.0;
    KFL_L f.set_elem(self, "arm_angle"_v, kfl::to_int(i),
                     f.get(self, "angle"_v) + 180.0 - f.get(self, "arms_base_angle"_v) / 2.0 +
                         i * f.get(self, "arms_base_angle"_v) / (f.get(self, "arms"_v) - 1.0) +
                         swing * f.builtin("lengthdir_x"_b, amount, phase));
    KFL_L kfl::Value dir = f.get(self, "body_angle"_v) + 180.0 - f.get(self, "arms_angle"_v) / 2.0 +
                           i * f.get(self, "arms_angle"_v) / (f.get(self, "arms"_v) - 1.0);
    KFL_L f.set_elem(self, "base_x"_v, kfl::to_int(i), sx + f.builtin("lengthdir_x"_b, f.get(self, "radius"_v), dir));
    KFL_L f.set_elem(self, "base_y"_v, kfl::to_int(i), sy + f.builtin("lengthdir_y"_b, f.get(self, "radius"_v), dir));
    f.set(self, "x"_v, f.get_elem(self, "base_x"_v, kfl::to_int(i)));
    f.set(self, "y"_v, f.get_elem(self, "base_y"_v, kfl::to_int(i)));
    KFL_L f.script(kfl_Script_scr_spring, f.get(self, "id"_v), elbow, f.get(self, "arm_length"_v) * 0.66, 0.9);
    KFL_L f.script(kfl_Script_scr_spring, elbow, tip, f.get(self, "arm_length"_v) * 0.33, 0.9);
    f.set(self, "x"_v, sx);
    f.set(self, "y"_v, sy);
    KFL_L if (kfl::ne(f.get(self, "state"_v), "eat"_s)) {
      KFL_L f.script(kfl_Script_scr_spring, f.get(self, "id"_v), tip, f.get(self, "radius"_v) * 1.5, 0.2, true, false);
      f.script(kfl_Script_scr_spring, f.get(self, "id"_v), tip, f.get(self, "radius"_v), 1.0, true, false);
    }
  }
  KFL_L mx /= f.get(self, "arms"_v);
  KFL_L my /= f.get(self, "arms"_v);
  f.set(self, "body_angle"_v, f.builtin("point_direction"_b, mx, my, f.get(self, "x"_v), f.get(self, "y"_v)));
  f.set(self, "angle"_v, f.script(kfl_Script_scr_lerp_angle, f.get(self, "angle"_v), f.get(self, "body_angle"_v), 0.025));
}

// Draw: the body turned to its facing and squashed by the wobble; per arm the curve from the
// root over a point ahead of it along the root's direction and the elbow to the tip, with a
// round root and tip; the eyes on the head, partly turned towards where the body goes
KFL_EVENT(kfl_Object_obj_kraken_Draw_0) {
  kfl::EventFrame f(code, self, other);
  KFL_L f.builtin("draw_sprite_ext"_b, f.get(self, "sprite_index"_v), 0.0, f.get(self, "x"_v), f.get(self, "y"_v),
                  f.get(self, "image_xscale"_v), f.get(self, "image_yscale"_v), f.get(self, "angle"_v) - 90.0,
                  16777215.0, 1.0);
  kfl::Value h = f.script(kfl_Script_scr_lerp_angle, f.get(self, "body_angle"_v), f.get(self, "angle"_v), 0.45);
  KFL_L kfl::Value hx = f.get(self, "x"_v) + f.builtin("lengthdir_x"_b, f.get(self, "radius"_v), f.get(self, "angle"_v)) -
                        f.builtin("lengthdir_x"_b, f.get(self, "radius"_v), h);
  KFL_L kfl::Value hy = f.get(self, "y"_v) + f.builtin("lengthdir_y"_b, f.get(self, "radius"_v), f.get(self, "angle"_v)) -
                        f.builtin("lengthdir_y"_b, f.get(self, "radius"_v), h);
  KFL_L for (kfl::Value i = 0.0; kfl::lt(i, f.get(self, "arms"_v)); ++i) {
    kfl::Value bx = f.get_elem(self, "base_x"_v, kfl::to_int(i));
    kfl::Value by = f.get_elem(self, "base_y"_v, kfl::to_int(i));
    KFL_L kfl::Value cx = bx + f.builtin("lengthdir_x"_b, f.get(self, "arm_length"_v) * 0.33,
                                         f.get_elem(self, "arm_angle"_v, kfl::to_int(i)));
    KFL_L kfl::Value cy = by + f.builtin("lengthdir_y"_b, f.get(self, "arm_length"_v) * 0.33,
                                         f.get_elem(self, "arm_angle"_v, kfl::to_int(i)));
    kfl::Value elbow = f.get_elem(self, "elle"_v, kfl::to_int(i));
    kfl::Value tip = f.get_elem(self, "arm"_v, kfl::to_int(i));
    f.script(kfl_Script_scr_bezier_4, bx, by, cx, cy, f.get(elbow, "x"_v), f.get(elbow, "y"_v), f.get(tip, "x"_v),
             f.get(tip, "y"_v), f.get(self, "arm_w"_v), 8.0, f.get(self, "color"_v));
    KFL_L f.builtin("draw_circle_color"_b, bx, by, f.get(self, "arm_w"_v) / 2.0, f.get(self, "color"_v),
                    f.get(self, "color"_v), false);
    KFL_L f.builtin("draw_circle_color"_b, f.get(tip, "x"_v), f.get(tip, "y"_v), f.get(self, "arm_w"_v) / 2.0,
                    f.get(self, "color"_v), f.get(self, "color"_v), false);
  }
  KFL_L kfl::Value ex = hx - f.builtin("lengthdir_x"_b, f.get(self, "radius"_v) * 0.1, h);
  KFL_L kfl::Value ey = hy - f.builtin("lengthdir_y"_b, f.get(self, "radius"_v) * 0.1, h);
  KFL_L kfl::Value ox = f.builtin("lengthdir_x"_b, 1.0, f.get(self, "angle"_v) + 90.0) * f.get(self, "radius"_v) * 0.4;
  KFL_L kfl::Value oy = f.builtin("lengthdir_y"_b, 1.0, f.get(self, "angle"_v) + 90.0) * f.get(self, "radius"_v) * 0.4;
  KFL_L kfl::Value eye = f.builtin("lerp"_b, f.get(self, "radius"_v), 15.0, 0.2) * 0.12;
  KFL_L f.builtin("draw_circle_color"_b, ex + ox, ey + oy, eye, 0.0, 0.0, false);
  KFL_L f.builtin("draw_circle_color"_b, ex - ox, ey - oy, eye, 0.0, 0.0, false);
}
