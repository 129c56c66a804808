// The script file "scr_collision_circle": the instances whose position lies within a circle of
// the room plane, listed, searched, visited or folded. Two functions test the circle with
// point_in_circle, two compare point_distance with the radius; both count the rim as inside.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_FILE(scr_collision_circle)

// scr_collision_circle(x, y, radius, object): their ids, in instance_find order
KFL_SCRIPT(scr_collision_circle, scr_collision_circle) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref radius = a[2];
  kfl::Ref object = a[3];
  kfl::Value arr = f.array();
  kfl::Value n = f.builtin("instance_number"_b, object);
  for (kfl::Value i = 0; kfl::lt(i, n); ++i) {
    kfl::Value inst = f.builtin("instance_find"_b, object, i);
    if (kfl::truthy(f.builtin("point_in_circle"_b, f.get(inst, "x"_v), f.get(inst, "y"_v), x, y, radius))) {
      f.builtin("array_push"_b, arr, f.get(inst, "id"_v));
    }
  }
  return f.ret(arr);
}

// scr_first_instance_radius(x, y, radius, target, except = noone, filter): the first instance in
// the with order that filter(id, distance) accepts, or noone
KFL_SCRIPT(scr_first_instance_radius, scr_collision_circle) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& radius = a[2];
  kfl::Value& target = a[3];
  kfl::Value& except = a[4];
  kfl::Value& filter = a[5];
  a.default_to(4, kfl::enums::noone);
  kfl::Value found = kfl::enums::noone;
  for (kfl::With w(f, target); w.next();) {
    if (kfl::eq(f["id"_v], except)) continue;
    kfl::Value d = f.builtin("point_distance"_b, f["x"_v], f["y"_v], x, y);
    if (kfl::le(d, radius) && kfl::truthy(f.call(filter, f["id"_v], d))) {
      found = f["id"_v];
      break;
    }
  }
  return f.ret(found);
}

// scr_for_each_instance_radius(x, y, radius, target, except = noone, function): function(id) for each
KFL_SCRIPT(scr_for_each_instance_radius, scr_collision_circle) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& radius = a[2];
  kfl::Value& target = a[3];
  kfl::Value& except = a[4];
  kfl::Value& function = a[5];
  a.default_to(4, kfl::enums::noone);
  for (kfl::With w(f, target); w.next();) {
    if (kfl::eq(f["id"_v], except)) continue;
    if (kfl::truthy(
                  f.builtin("point_in_circle"_b, f["x"_v], f["y"_v], x, y, radius))) {
      f.call(function, f["id"_v]);
    }
  }
  return f.ret();
}

// { result: value, count: count }
KFL_CTOR_LITERAL(scr_for_each_instance_radius_value, scr_collision_circle, 1) {
  kfl::Frame f(code, self, other, result);
  f.fields(argc, argv, "result"_v, "count"_v);
  return f.ret();
}

// scr_for_each_instance_radius_value(x, y, radius, target, except = noone, value, function): value
// folded through function(id, value, distance), with the number of instances that took part
KFL_SCRIPT(scr_for_each_instance_radius_value, scr_collision_circle) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& radius = a[2];
  kfl::Value& target = a[3];
  kfl::Value& except = a[4];
  kfl::Value& value = a[5];
  kfl::Value& function = a[6];
  a.default_to(4, kfl::enums::noone);
  kfl::Value count = 0;
  for (kfl::With w(f, target); w.next();) {
    if (kfl::eq(f["id"_v], except)) continue;
    kfl::Value d = f.builtin("point_distance"_b, f["x"_v], f["y"_v], x, y);
    if (kfl::le(d, radius)) {
      value = f.call(function, f["id"_v], value, d);
      count = count + 1.0;
    }
  }
  return f.ret(f.literal(scr_for_each_instance_radius_value_literal_1_code, "___struct___1"_v, value, count));
}
