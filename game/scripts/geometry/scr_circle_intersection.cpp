// The script file "scr_circle_intersection": one point where two circles, or two spheres,
// meet, picked by a type; shapes that do not meet give the midpoint between the centres.
#include "game/support/kfl.h"

// Finds where the chord or meeting circle crosses the line through the two centres, then steps
// sideways from there to reach one meeting point. Both scripts return early for shapes too far
// apart and for coinciding centres, and only then look at type, so an unknown type throws only
// when neither early return applies. Results are built through the two constructors declared here.
KFL_DECLARE(kfl_Script_Vector2);
KFL_DECLARE(kfl_Script_Vector3);

KFL_FILE(scr_circle_intersection)

// scr_circle_intersection(x1, y1, x2, y2, r1, r2, type)
KFL_SCRIPT(scr_circle_intersection, scr_circle_intersection) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x1 = a[0];
  kfl::Ref y1 = a[1];
  kfl::Ref x2 = a[2];
  kfl::Ref y2 = a[3];
  kfl::Ref r1 = a[4];
  kfl::Ref r2 = a[5];
  kfl::Ref type = a[6];
  kfl::Value d = f.builtin("point_distance"_b, x1, y1, x2, y2);
  kfl::Value dir = f.builtin("point_direction"_b, x1, y1, x2, y2);
  if (kfl::gt(d, f.builtin("abs"_b, r1 + r2))) {
    kfl::Value half = d * 0.5;
    return f.ret(f.make(kfl_Script_Vector2_code, x1 + f.builtin("lengthdir_x"_b, half, dir), y1 + f.builtin("lengthdir_y"_b, half, dir)));
  }
  // With coinciding centres d is 0, so the answer is the centre itself. Returning here also keeps
  // 1.0 / d below from dividing by zero.
  if (kfl::eq(x1, x2) && kfl::eq(y1, y2) && kfl::le(d, f.builtin("abs"_b, r1 - r2))) {
    return f.ret(f.make(kfl_Script_Vector2_code, x1 + f.builtin("lengthdir_x"_b, d, dir), y1 + f.builtin("lengthdir_y"_b, d, dir)));
  }
  kfl::Value dx = x2 - x1;
  kfl::Value dy = y2 - y1;
  kfl::Value k = 1.0 / d;
  // Distance from the first centre to the chord. Radii 5 and 5 with centres 8 apart give (25 - 25
  // + 64) / 16 = 4, and h is then 3.
  kfl::Value along = (f.builtin("sqr"_b, r1) - f.builtin("sqr"_b, r2) + f.builtin("sqr"_b, d)) * (0.5 * k);
  kfl::Value h2 = f.builtin("sqr"_b, r1) - f.builtin("sqr"_b, along);
  // One circle inside the other makes h2 negative; h becomes 0 and types 0 to 2 all give the same
  // point on the centre line.
  kfl::Value h = kfl::gt(h2, 0.00001) ? f.builtin("sqrt"_b, h2) : kfl::Value(0.0);
  kfl::Value cx = x1 + along * dx * k;
  kfl::Value cy = y1 + along * dy * k;
  // The offset is the centre line turned a quarter: from (0, 0) to (8, 0), type 0 gives (4, -3)
  // and type 1 gives (4, 3).
  kfl::Value ox = h * dy * k;
  kfl::Value oy = h * dx * k;
  if (kfl::eq(type, 0.0)) return f.ret(f.make(kfl_Script_Vector2_code, cx + ox, cy - oy));
  if (kfl::eq(type, 1.0)) return f.ret(f.make(kfl_Script_Vector2_code, cx - ox, cy + oy));
  if (kfl::eq(type, 2.0)) return f.ret(f.make(kfl_Script_Vector2_code, cx, cy));
  if (kfl::eq(type, 3.0)) return f.ret(f.make(kfl_Script_Vector2_code, (x1 + x2) * 0.5, (y1 + y2) * 0.5));
  kfl::throw_value("ERROR circle_intersection: Invalid value provided for intersector type: "_s + f.builtin("string"_b, type));
}

// scr_sphere_intersection(x1, y1, z1, x2, y2, z2, r1, r2, type, angle): the angle orients
// which point of the meeting circle is taken
KFL_SCRIPT(scr_sphere_intersection, scr_circle_intersection) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x1 = a[0];
  kfl::Ref y1 = a[1];
  kfl::Ref z1 = a[2];
  kfl::Ref x2 = a[3];
  kfl::Ref y2 = a[4];
  kfl::Ref z2 = a[5];
  kfl::Ref r1 = a[6];
  kfl::Ref r2 = a[7];
  kfl::Ref type = a[8];
  kfl::Ref angle = a[9];
  kfl::Value d = f.builtin("point_distance_3d"_b, x1, y1, z1, x2, y2, z2);
  // The sum keeps its sign here, unlike the circle script: radii -2 and -3 always give the
  // midpoint.
  if (kfl::gt(d, r1 + r2)) {
    return f.ret(f.make(kfl_Script_Vector3_code, (x1 + x2) * 0.5, (y1 + y2) * 0.5, (z1 + z2) * 0.5));
  }
  kfl::Value dx = x2 - x1;
  kfl::Value dy = y2 - y1;
  kfl::Value dz = z2 - z1;
  kfl::Value l = f.builtin("point_distance_3d"_b, 0.0, 0.0, 0.0, dx, dy, dz);
  if (kfl::ne(l, 0.0)) {
    kfl::Value inverse = 1.0 / l;
    dx *= inverse;
    dy *= inverse;
    dz *= inverse;
  }
  if (kfl::eq(x1, x2) && kfl::eq(y1, y2) && kfl::eq(z1, z2) && kfl::le(d, f.builtin("abs"_b, r1 - r2))) {
    return f.ret(f.make(kfl_Script_Vector3_code, x1 + dx * r1, y1 + dy * r1, z1 + dz * r1));
  }
  kfl::Value along = 0.0;
  if (kfl::gt(f.builtin("abs"_b, d), 0.00001)) along = (f.builtin("sqr"_b, r1) - f.builtin("sqr"_b, r2) + f.builtin("sqr"_b, d)) / (2.0 * d);
  kfl::Value cx = x1 + along * dx;
  kfl::Value cy = y1 + along * dy;
  kfl::Value cz = z1 + along * dz;
  kfl::Value h2 = f.builtin("sqr"_b, r1) - f.builtin("sqr"_b, along);
  kfl::Value h = kfl::gt(h2, 0.00001) ? f.builtin("sqrt"_b, h2) : kfl::Value(0.0);
  kfl::Value c = -f.builtin("dcos"_b, angle);
  kfl::Value s = f.builtin("dsin"_b, angle);
  // Cross product of (c, s, 0) with the unit axis, so v is perpendicular to the axis. Axis (1, 0,
  // 0) at angle 90 gives (0, 0, -1).
  kfl::Value vx = s * dz;
  kfl::Value vy = -c * dz;
  kfl::Value vz = c * dy - s * dx;
  kfl::Value vl = f.builtin("sqrt"_b, vx * vx + vy * vy + vz * vz);
  // When (c, s, 0) is parallel to the axis, v stays zero and types 0 and 1 both give the meeting
  // circle's centre.
  if (kfl::ne(vl, 0.0)) {
    vx /= vl;
    vy /= vl;
    vz /= vl;
  }
  if (kfl::eq(type, 0.0)) return f.ret(f.make(kfl_Script_Vector3_code, cx + h * vx, cy + h * vy, cz + h * vz));
  if (kfl::eq(type, 1.0)) return f.ret(f.make(kfl_Script_Vector3_code, cx - h * vx, cy - h * vy, cz - h * vz));
  if (kfl::eq(type, 3.0)) return f.ret(f.make(kfl_Script_Vector3_code, (x1 + x2) * 0.5, (y1 + y2) * 0.5, (z1 + z2) * 0.5));
  // Type 2 ends here too, though the circle script accepts it.
  kfl::throw_value("ERROR scr_sphere_intersection: Invalid intersection type provided: "_s + f.builtin("string"_b, type));
}
