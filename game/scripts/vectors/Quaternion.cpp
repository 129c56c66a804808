// The script file "Quaternion": the game's rotation value, x, y, z the vector part and w the
// scalar part, turned about world or local axes by angles in degrees and turned into the 3D
// code's matrix arrays; and two scripts that make new quaternions. Nothing here normalises.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE(kfl_Script_Quaternion);

KFL_FILE(Quaternion)

// (ax, ay, az, aw) * (bx, by, bz, bw), the Hamilton product, each sum left to right: all four
// values first, then x, y, z and w written, so self may be one of the operands.
// Serves: Quaternion.multiply_quaternion, Quaternion.multiply_quaternion_components,
//   Quaternion.multiply_quaternion_components_ext.
static void Quaternion_set_product(kfl::Frame& f, kfl::Ref ax, kfl::Ref ay, kfl::Ref az, kfl::Ref aw, kfl::Ref bx,
                                   kfl::Ref by, kfl::Ref bz, kfl::Ref bw) {
  kfl::Value x = aw * bx + ax * bw + ay * bz - az * by;
  kfl::Value y = aw * by + ay * bw + az * bx - ax * bz;
  kfl::Value z = aw * bz + az * bw + ax * by - ay * bx;
  kfl::Value w = aw * bw - ax * bx - ay * by - az * bz;
  f["x"_v] = x;
  f["y"_v] = y;
  f["z"_v] = z;
  f["w"_v] = w;
}

// to_matrix(): the rotation of the normalised quaternion
KFL_METHOD(Quaternion, Quaternion, to_matrix, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value x = f["x"_v];
  kfl::Value y = f["y"_v];
  kfl::Value z = f["z"_v];
  kfl::Value w = f["w"_v];
  kfl::Value len = f.builtin("point_distance_3d"_b, x, y, z, 0.0, 0.0, 0.0);
  kfl::Value n = f.builtin("sqr"_b, len) + f.builtin("sqr"_b, w);
  kfl::Value c = 2.0 * w * w / n - 1.0;
  kfl::Value s = 2.0 * len * w / n;
  kfl::Value t = 1.0 - c;
  kfl::Value k = kfl::eq(len, 0.0) ? kfl::Value(1.0) : 1.0 / len;
  kfl::Value ax = x * k;
  kfl::Value ay = y * k;
  kfl::Value az = z * k;
  return f.ret(f.array(t * ax * ax + c, t * ax * ay + s * az, t * ax * az - s * ay, 0.0,
                             t * ax * ay - s * az, t * ay * ay + c, t * ay * az + s * ax, 0.0,
                             t * ax * az + s * ay, t * ay * az - s * ax, t * az * az + c, 0.0,
                             0.0, 0.0, 0.0, 1.0));
}

// to_transform_matrix(tx, ty, tz, sx, sy, sz): the rotation from the raw components with its
// rows scaled, and the translation (tx, ty, tz)
KFL_METHOD(Quaternion, Quaternion, to_transform_matrix, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref tx = a[0];
  kfl::Ref ty = a[1];
  kfl::Ref tz = a[2];
  kfl::Ref sx = a[3];
  kfl::Ref sy = a[4];
  kfl::Ref sz = a[5];
  kfl::Value x = f["x"_v];
  kfl::Value y = f["y"_v];
  kfl::Value z = f["z"_v];
  kfl::Value w = f["w"_v];
  kfl::Value xx = f.builtin("sqr"_b, x);
  kfl::Value yy = f.builtin("sqr"_b, y);
  kfl::Value zz = f.builtin("sqr"_b, z);
  kfl::Value ww = f.builtin("sqr"_b, w);
  kfl::Value m = f.builtin("array_create"_b, 16.0, 0.0);
  kfl::set_at(m, 0, (xx - yy - zz + ww) * sx);
  kfl::set_at(m, 1, 2.0 * (x * y + z * w) * sx);
  kfl::set_at(m, 2, 2.0 * (x * z - y * w) * sx);
  kfl::set_at(m, 4, 2.0 * (x * y - z * w) * sy);
  kfl::set_at(m, 5, (-xx + yy - zz + ww) * sy);
  kfl::set_at(m, 6, 2.0 * (y * z + x * w) * sy);
  kfl::set_at(m, 8, 2.0 * (x * z + y * w) * sz);
  kfl::set_at(m, 9, 2.0 * (y * z - x * w) * sz);
  kfl::set_at(m, 10, (-xx - yy + zz + ww) * sz);
  kfl::set_at(m, 12, tx);
  kfl::set_at(m, 13, ty);
  kfl::set_at(m, 14, tz);
  kfl::set_at(m, 15, kfl::Value(1.0));
  return f.ret(m);
}

// to_array()
KFL_METHOD(Quaternion, Quaternion, to_array, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.array(f["x"_v], f["y"_v], f["z"_v], f["w"_v]));
}

// multiply_quaternion(q): self becomes self * q
KFL_METHOD(Quaternion, Quaternion, multiply_quaternion, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Quaternion_set_product(f, f["x"_v], f["y"_v], f["z"_v], f["w"_v],
                               f.get(a[0], "x"_v), f.get(a[0], "y"_v), f.get(a[0], "z"_v), f.get(a[0], "w"_v));
  return f.ret();
}

// set_quaternion(q)
KFL_METHOD(Quaternion, Quaternion, set_quaternion, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["x"_v] = f.get(a[0], "x"_v);
  f["y"_v] = f.get(a[0], "y"_v);
  f["z"_v] = f.get(a[0], "z"_v);
  f["w"_v] = f.get(a[0], "w"_v);
  return f.ret();
}

// set_components(x, y, z, w)
KFL_METHOD(Quaternion, Quaternion, set_components, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  kfl::Ref w = a[3];
  f["x"_v] = x;
  f["y"_v] = y;
  f["z"_v] = z;
  f["w"_v] = w;
  return f.ret();
}

// set_axis_angle(angle, axis = new Vector3()): the axis is not normalised
KFL_METHOD(Quaternion, Quaternion, set_axis_angle, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, [&] { return f.make(kfl_Script_Vector3_code); });
  kfl::Value h = 0.5 * a[0];
  kfl::Value s = f.builtin("dsin"_b, h);
  f["x"_v] = f.get(a[1], "x"_v) * s;
  f["y"_v] = f.get(a[1], "y"_v) * s;
  f["z"_v] = f.get(a[1], "z"_v) * s;
  f["w"_v] = f.builtin("dcos"_b, h);
  return f.ret_self();
}

// multiply_quaternion_components(bx, by, bz, bw): self becomes self * b
KFL_METHOD(Quaternion, Quaternion, multiply_quaternion_components, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref bx = a[0];
  kfl::Ref by = a[1];
  kfl::Ref bz = a[2];
  kfl::Ref bw = a[3];
  Quaternion_set_product(f, f["x"_v], f["y"_v], f["z"_v], f["w"_v],
                               bx, by, bz, bw);
  return f.ret_self();
}

// quaternion_transform_vector(vx, vy, vz): a new array, the vector turned by the quaternion
KFL_METHOD(Quaternion, Quaternion, quaternion_transform_vector, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref vx = a[0];
  kfl::Ref vy = a[1];
  kfl::Ref vz = a[2];
  kfl::Value x = f["x"_v];
  kfl::Value y = f["y"_v];
  kfl::Value z = f["z"_v];
  kfl::Value w = f["w"_v];
  kfl::Value cx = y * vz - z * vy + w * vx;
  kfl::Value cy = z * vx - x * vz + w * vy;
  kfl::Value cz = x * vy - y * vx + w * vz;
  kfl::Value out = f.builtin("array_create"_b, 3.0);
  kfl::set_at(out, 0, vx + 2.0 * (y * cz - z * cy));
  kfl::set_at(out, 1, vy + 2.0 * (z * cx - x * cz));
  kfl::set_at(out, 2, vz + 2.0 * (x * cy - y * cx));
  return f.ret(out);
}

// multiply_quaternion_components_ext(ax, ay, az, aw, bx, by, bz, bw): self becomes a * b
KFL_METHOD(Quaternion, Quaternion, multiply_quaternion_components_ext, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref ax = a[0];
  kfl::Ref ay = a[1];
  kfl::Ref az = a[2];
  kfl::Ref aw = a[3];
  kfl::Ref bx = a[4];
  kfl::Ref by = a[5];
  kfl::Ref bz = a[6];
  kfl::Ref bw = a[7];
  Quaternion_set_product(f, ax, ay, az, aw, bx, by, bz, bw);
  return f.ret_self();
}

// rotate_worldx(angle): self becomes r * self, r the turn about the world's x axis: the unit
// quaternion (sin, 0, 0, cos) of the half angle (and so for y and z)
KFL_METHOD(Quaternion, Quaternion, rotate_worldx, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value h = a[0] * 0.5;
  kfl::Value s = f.builtin("dsin"_b, h);
  kfl::Value c = f.builtin("dcos"_b, h);
  return f.ret(f.call_on(self, "multiply_quaternion_components_ext"_v, s, 0.0, 0.0, c, f["x"_v],
                               f["y"_v], f["z"_v], f["w"_v]));
}

// rotate_worldy(angle)
KFL_METHOD(Quaternion, Quaternion, rotate_worldy, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value h = a[0] * 0.5;
  kfl::Value s = f.builtin("dsin"_b, h);
  kfl::Value c = f.builtin("dcos"_b, h);
  return f.ret(f.call_on(self, "multiply_quaternion_components_ext"_v, 0.0, s, 0.0, c, f["x"_v],
                               f["y"_v], f["z"_v], f["w"_v]));
}

// rotate_worldz(angle)
KFL_METHOD(Quaternion, Quaternion, rotate_worldz, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value h = a[0] * 0.5;
  kfl::Value s = f.builtin("dsin"_b, h);
  kfl::Value c = f.builtin("dcos"_b, h);
  return f.ret(f.call_on(self, "multiply_quaternion_components_ext"_v, 0.0, 0.0, s, c, f["x"_v],
                               f["y"_v], f["z"_v], f["w"_v]));
}

// rotate_localx(angle): self becomes self * r, r the turn about x
KFL_METHOD(Quaternion, Quaternion, rotate_localx, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value h = a[0] * 0.5;
  kfl::Value s = f.builtin("dsin"_b, h);
  kfl::Value c = f.builtin("dcos"_b, h);
  return f.ret(f.call_on(self, "multiply_quaternion_components"_v, s, 0.0, 0.0, c));
}

// rotate_localy(angle): about z, as the game's scripts have it
KFL_METHOD(Quaternion, Quaternion, rotate_localy, 15) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value h = a[0] * 0.5;
  kfl::Value s = f.builtin("dsin"_b, h);
  kfl::Value c = f.builtin("dcos"_b, h);
  return f.ret(f.call_on(self, "multiply_quaternion_components"_v, 0.0, 0.0, s, c));
}

// rotate_localz(angle): about y, as the game's scripts have it
KFL_METHOD(Quaternion, Quaternion, rotate_localz, 16) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value h = a[0] * 0.5;
  kfl::Value s = f.builtin("dsin"_b, h);
  kfl::Value c = f.builtin("dcos"_b, h);
  return f.ret(f.call_on(self, "multiply_quaternion_components"_v, 0.0, s, 0.0, c));
}

// quaternion_conjugate()
KFL_METHOD(Quaternion, Quaternion, quaternion_conjugate, 17) {
  kfl::Frame f(code, self, other, result);
  f["x"_v] = f["x"_v] * -1.0;
  f["y"_v] = f["y"_v] * -1.0;
  f["z"_v] = f["z"_v] * -1.0;
  return f.ret_self();
}

// Quaternion(x = 0, y = 0, z = 0.0000001, w = 1): the identity up to a vector part of 1e-7
KFL_CONSTRUCTOR(Quaternion, Quaternion) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& w = a[3];
  a.default_to(0, 0.0);
  a.default_to(1, 0.0);
  a.default_to(2, 0.0000001);
  a.default_to(3, 1.0);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["x"_v] = x;
  f["y"_v] = y;
  f["z"_v] = z;
  f["w"_v] = w;
  return f.ret();
}

// scr_multiply_quaternions(q1, q2): a new quaternion q1 * q2
KFL_SCRIPT(scr_multiply_quaternions, Quaternion) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value x1 = f.get(a[0], "x"_v);
  kfl::Value y1 = f.get(a[0], "y"_v);
  kfl::Value z1 = f.get(a[0], "z"_v);
  kfl::Value w1 = f.get(a[0], "w"_v);
  kfl::Value x2 = f.get(a[1], "x"_v);
  kfl::Value y2 = f.get(a[1], "y"_v);
  kfl::Value z2 = f.get(a[1], "z"_v);
  kfl::Value w2 = f.get(a[1], "w"_v);
  kfl::Value w = w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2;
  kfl::Value x = w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2;
  kfl::Value y = w1 * y2 + y1 * w2 + z1 * x2 - x1 * z2;
  kfl::Value z = w1 * z2 + z1 * w2 + x1 * y2 - y1 * x2;
  return f.ret(f.make(kfl_Script_Quaternion_code, x, y, z, w));
}

// scr_quaternion_from_angle(rx, ry, rz): about world x by rx, then y by ry, then z by rz
KFL_SCRIPT(scr_quaternion_from_angle, Quaternion) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref rx = a[0];
  kfl::Ref ry = a[1];
  kfl::Ref rz = a[2];
  kfl::Value cx = f.builtin("dcos"_b, rx * 0.5);
  kfl::Value sx = f.builtin("dsin"_b, rx * 0.5);
  kfl::Value cy = f.builtin("dcos"_b, ry * 0.5);
  kfl::Value sy = f.builtin("dsin"_b, ry * 0.5);
  kfl::Value cz = f.builtin("dcos"_b, rz * 0.5);
  kfl::Value sz = f.builtin("dsin"_b, rz * 0.5);
  kfl::Value x = sx * cy * cz - cx * sy * sz;
  kfl::Value y = cx * sy * cz + sx * cy * sz;
  kfl::Value z = cx * cy * sz - sx * sy * cz;
  kfl::Value w = cx * cy * cz + sx * sy * sz;
  return f.ret(f.make(kfl_Script_Quaternion_code, x, y, z, w));
}
