// The script file "Vectors": the game's vector family. Vector holds no component of its own;
// Vector2, Vector3 and Vector4 create x, y, z and w and inherit Vector's generic methods, which
// take as components whatever own members the vector has at the time of the call. Methods are
// static members of each constructor's statics, bound on the first construction in the order of
// its table; a method calls its siblings by name on the vector, so a child's version wins.
//
// Each constructor has a section, under a banner of its name. Sections, in order:
//   Vector   the generic methods over whatever components a vector has
//   Vector2  x and y
//   Vector3  x, y and z
//   Vector4  x, y, z and w
#include "game/support/FastPaths.h"

KFL_DECLARE(kfl_Script_Vector2);
KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE_METHOD(Vector, foreach_vector);

KFL_FILE(Vectors)

// ---------------------------------------------------------------- Vector

// What a component walk does to each component c with the operand r: the bodies of the
// vector-operand methods' local functions, which call it too, so the walk's fast path and the
// functions it stands in for are one code.
enum class Vector_Op { Add, Subtract, Multiply, Divide, DivideUnlessZero, Set };

// Always inlined, so that each walk compiles to its one operator.
[[gnu::always_inline]] static inline kfl::Value Vector_apply(Vector_Op op, kfl::Ref c, kfl::Ref r) {
  switch (op) {
    case Vector_Op::Add:
      return c + r;
    case Vector_Op::Subtract:
      return c - r;
    case Vector_Op::Multiply:
      return c * r;
    case Vector_Op::Divide:
      return c / r;
    case Vector_Op::DivideUnlessZero:
      return kfl::eq(r, 0.0) ? kfl::Value(c) : c / r;
    case Vector_Op::Set:
      break;
  }
  return kfl::Value(r);
}

// The walk with a number: every own member, the count taken once, each written back in turn.
// Serves: Vector.add_real, Vector.set_real, Vector.subtract_real, Vector.multiply_real, Vector.divide_real.
static RValue* Vector_walk_real(kfl::Frame& f, Vector_Op op, kfl::Ref r) {
  kfl::OwnMembers components(f.self());
  for (int i = 0; i < components.count(); ++i) {
    components.set(i, Vector_apply(op, components[i], r));
  }
  return f.ret_self();
}

// foreach_vector(v, local) as the vector-operand methods call it, local being their function
// of (a, b). The walk is looked up by name; while it is Vector's own and v a struct (and the
// fast paths are on), the local function's body runs in place of the call, with no method value made and no names array
// built: the same components in the same order, each member of v read by the component's name.
// Serves: Vector.add_vector, Vector.set_vector, Vector.subtract_vector, Vector.multiply_vector,
//   Vector.divide_vector.
static RValue* Vector_walk_vector(kfl::Frame& f, kfl::Ref v, ScriptFunction local, Vector_Op op) {
  kfl::Value walk = f["foreach_vector"_v];
  if (!kfl::fast::own(walk, Vector_foreach_vector) || v.kind() != VALUE_OBJECT) {
    return f.ret(f.call(walk, v, f.local_function(local)));
  }
  kfl::OwnMembers components(f.self());
  for (int i = 0; i < components.count(); ++i) {
    components.set(i, Vector_apply(op, components[i], f.get_by_id(v, components.id(i))));
  }
  return f.ret_self();
}

// get_debug_text()
KFL_METHOD_COLD(Vector, Vectors, get_debug_text, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += "\nMagnitude: "_s + f.builtin("string"_b, f.call_on(self, "get_magnitude"_v));
  text += "\nDirection: "_s + f.builtin("string"_b, f.call_on(self, "get_angle"_v));
  return f.ret(text);
}

// function(a, b) { return a + b; } of add_vector
KFL_ANON(Vector, Vectors, add_vector_local, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(Vector_apply(Vector_Op::Add, a[0], a[1]));
}

// add_vector(v)
KFL_METHOD(Vector, Vectors, add_vector, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return Vector_walk_vector(f, a[0], Vector_add_vector_local, Vector_Op::Add);
}

// add_real(r)
KFL_METHOD(Vector, Vectors, add_real, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return Vector_walk_real(f, Vector_Op::Add, a[0]);
}

// add_components(...): the children's
KFL_METHOD(Vector, Vectors, add_components, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value("ERROR Vector.add_components: This method needs to be overwritten in child Vectors!"_s);
}

// set_real(r)
KFL_METHOD(Vector, Vectors, set_real, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return Vector_walk_real(f, Vector_Op::Set, a[0]);
}

// zero()
KFL_METHOD(Vector, Vectors, zero, 7) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(self, "set_real"_v, 0.0));
}

// function(a, b) { return b; } of set_vector
KFL_ANON(Vector, Vectors, set_vector_local, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(Vector_apply(Vector_Op::Set, a[0], a[1]));
}

// set_vector(v)
KFL_METHOD(Vector, Vectors, set_vector, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return Vector_walk_vector(f, a[0], Vector_set_vector_local, Vector_Op::Set);
}

// function(a, b) { return a - b; } of subtract_vector
KFL_ANON(Vector, Vectors, subtract_vector_local, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(Vector_apply(Vector_Op::Subtract, a[0], a[1]));
}

// subtract_vector(v)
KFL_METHOD(Vector, Vectors, subtract_vector, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return Vector_walk_vector(f, a[0], Vector_subtract_vector_local, Vector_Op::Subtract);
}

// subtract_real(r)
KFL_METHOD(Vector, Vectors, subtract_real, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return Vector_walk_real(f, Vector_Op::Subtract, a[0]);
}

// subtract_components(...): the children's
KFL_METHOD(Vector, Vectors, subtract_components, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value("ERROR Vector.subtract_components: This method needs to be overwritten in child Vectors!"_s);
}

// subtract(...): a vector of the same kind, one value per component, or a real
// arguments by position: the script reads argument[0] to argument[3] by their count
KFL_METHOD(Vector, Vectors, subtract, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value type = f.builtin("instanceof"_b, f.self_value());
  if (kfl::eq(f.builtin("instanceof"_b, a[0]), type)) {
    f.call_on(self, "subtract_vector"_v, a[0]);
  } else if (kfl::eq(kfl::Value(argc), f.builtin("struct_names_count"_b, f.self_value()))) {
    f.call_on(self, "subtract_components"_v, a[0], a[1], a[2], a[3]);
  } else if (kfl::truthy(f.builtin("is_real"_b, a[0]))) {
    f.call_on(self, "subtract_real"_v, a[0]);
  } else {
    kfl::throw_value("ERROR "_s + type + ".subract: Invalid argument(s) provided"_s);
  }
  return f.ret_self();
}

// copy(): a new vector of the same constructor with the same components
KFL_METHOD(Vector, Vectors, copy, 15) {
  kfl::Frame f(code, self, other, result);
  kfl::Value index = f.builtin("asset_get_index"_b, f.builtin("instanceof"_b, f.self_value()));
  kfl::Value constructor = f.builtin("method"_b, kfl::undefined(), index);
  kfl::Value v = f.make(constructor);
  f.call_on(v, "set_vector"_v, f.self_value());
  return f.ret(v);
}

// equals(...): a vector of the same kind, or one value per component
// arguments by position: the script reads argument[0] to argument[3] by their count
KFL_METHOD(Vector, Vectors, equals, 16) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value type = f.builtin("instanceof"_b, f.self_value());
  if (kfl::eq(f.builtin("instanceof"_b, a[0]), type)) return f.ret(f.call_on(self, "equals_vector"_v, a[0]));
  if (kfl::ne(kfl::Value(argc), f.builtin("struct_names_count"_b, f.self_value()))) {
    kfl::throw_value("ERROR "_s + type + ".equals: Invalid argument(s) provided"_s);
  }
  return f.ret(f.call_on(self, "equals_components"_v, a[0], a[1], a[2], a[3]));
}

// equals_components(...): the children's
KFL_METHOD(Vector, Vectors, equals_components, 17) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value("ERROR Vector.equals_components: This method must be overwritten in child Vectors!"_s);
}

// equals_vector(v): every component equal to v's member of its name
KFL_METHOD(Vector, Vectors, equals_vector, 18) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value equal = true;
  kfl::Value names = f.builtin("struct_get_names"_b, f.self_value());
  kfl::Value count = kfl::to_int(f.builtin("struct_names_count"_b, f.self_value()));
  for (kfl::Value i = 0.0; kfl::lt(i, count); ++i) {
    kfl::Value name = kfl::at(names, kfl::to_int(i));
    if (kfl::ne(f.builtin("variable_struct_get"_b, a[0], name), f.builtin("variable_struct_get"_b, f.self_value(), name))) {
      equal = false;
      break;
    }
  }
  return f.ret(equal);
}

// multiply(...): a vector of the same kind, one value per component, or a real
// arguments by position: the script reads argument[0] to argument[3] by their count
KFL_METHOD(Vector, Vectors, multiply, 19) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value type = f.builtin("instanceof"_b, f.self_value());
  if (kfl::eq(f.builtin("instanceof"_b, a[0]), type)) {
    f.call_on(self, "multiply_vector"_v, a[0]);
  } else if (kfl::eq(kfl::Value(argc), f.builtin("struct_names_count"_b, f.self_value()))) {
    f.call_on(self, "multiply_components"_v, a[0], a[1], a[2], a[3]);
  } else if (kfl::truthy(f.builtin("is_real"_b, a[0]))) {
    f.call_on(self, "multiply_real"_v, a[0]);
  } else {
    kfl::throw_value("ERROR "_s + type + ".multiply: Invalid argument(s) provided"_s);
  }
  return f.ret_self();
}

// multiply_components(...): the children's
KFL_METHOD(Vector, Vectors, multiply_components, 20) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value("ERROR Vector.multiply_components: This method needs to be overwritten in child Vectors!"_s);
}

// function(a, b) { return a * b; } of multiply_vector
KFL_ANON(Vector, Vectors, multiply_vector_local, 21) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(Vector_apply(Vector_Op::Multiply, a[0], a[1]));
}

// multiply_vector(v)
KFL_METHOD(Vector, Vectors, multiply_vector, 22) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return Vector_walk_vector(f, a[0], Vector_multiply_vector_local, Vector_Op::Multiply);
}

// multiply_real(r)
KFL_METHOD(Vector, Vectors, multiply_real, 23) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return Vector_walk_real(f, Vector_Op::Multiply, a[0]);
}

// function(a, b) { if (b == 0) return a; return a / b; } of divide_vector
KFL_ANON(Vector, Vectors, divide_vector_local, 24) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(Vector_apply(Vector_Op::DivideUnlessZero, a[0], a[1]));
}

// divide_vector(v): a member of v equal to 0 leaves its component
KFL_METHOD(Vector, Vectors, divide_vector, 25) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return Vector_walk_vector(f, a[0], Vector_divide_vector_local, Vector_Op::DivideUnlessZero);
}

// divide_real(r): no test for 0
KFL_METHOD(Vector, Vectors, divide_real, 26) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return Vector_walk_real(f, Vector_Op::Divide, a[0]);
}

// divide_components(...): the children's
KFL_METHOD(Vector, Vectors, divide_components, 27) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value("ERROR Vector.divide_components: This method needs to be overwritten in child Vectors!"_s);
}

// foreach(func): each component becomes func(component)
KFL_METHOD(Vector, Vectors, foreach, 28) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value names = f.builtin("struct_get_names"_b, f.self_value());
  kfl::Value count = kfl::to_int(f.builtin("struct_names_count"_b, f.self_value()));
  for (kfl::Value i = 0.0; kfl::lt(i, count); ++i) {
    kfl::Value name = kfl::at(names, kfl::to_int(i));
    kfl::Value value = f.call(a[0], f.builtin("variable_struct_get"_b, f.self_value(), name));
    f.builtin("variable_struct_set"_b, f.self_value(), name, value);
  }
  return f.ret_self();
}

// foreach_vector(v, func): each component becomes func(component, v's member of its name)
KFL_METHOD(Vector, Vectors, foreach_vector, 29) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value names = f.builtin("struct_get_names"_b, f.self_value());
  kfl::Value count = kfl::to_int(f.builtin("struct_names_count"_b, f.self_value()));
  for (kfl::Value i = 0.0; kfl::lt(i, count); ++i) {
    kfl::Value name = kfl::at(names, kfl::to_int(i));
    kfl::Value value = f.call(a[1], f.builtin("variable_struct_get"_b, f.self_value(), name),
                                    f.builtin("variable_struct_get"_b, a[0], name));
    f.builtin("variable_struct_set"_b, f.self_value(), name, value);
  }
  return f.ret_self();
}

// floor_values()
KFL_METHOD(Vector, Vectors, floor_values, 30) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(self, "foreach"_v, kfl::builtin_value("floor"_b)));
}

// round_values()
KFL_METHOD(Vector, Vectors, round_values, 31) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(self, "foreach"_v, kfl::builtin_value("round"_b)));
}

// ceil_values()
KFL_METHOD(Vector, Vectors, ceil_values, 32) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(self, "foreach"_v, kfl::builtin_value("ceil"_b)));
}

// function(n) { if (n & 1) n--; return n; } of force_even
KFL_ANON(Vector, Vectors, force_even_local, 33) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  kfl::Value low = a[0];
  low &= 1;
  if (kfl::truthy(low)) --a[0];
  return f.ret(a[0]);
}

// force_even(): a component whose whole part is odd loses 1
KFL_METHOD(Vector, Vectors, force_even, 34) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(self, "foreach"_v, f.local_function(Vector_force_even_local)));
}

// to_string(rounded = false): the struct's text, of a rounded copy when asked
KFL_METHOD(Vector, Vectors, to_string, 35) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, false);
  kfl::Value v = f.self_value();
  if (kfl::truthy(a[0])) v = f.call_on(f.call_on(self, "copy"_v), "round_values"_v);
  return f.ret(f.builtin("string"_b, v));
}

// to_array(): the children's
KFL_METHOD(Vector, Vectors, to_array, 36) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value("ERROR Vector.to_array: This method must be overwritten by child Vectors!"_s);
}

// to_list(): no child has one
KFL_METHOD(Vector, Vectors, to_list, 37) {
  kfl::Frame f(code, self, other, result);
  kfl::throw_value("ERROR Vector.to_list: This method must be overwritten by child Vectors!"_s);
}

// set_magnitude(m)
KFL_METHOD(Vector, Vectors, set_magnitude, 38) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(self, "normalize"_v);
  f.call_on(self, "multiply_real"_v, a[0]);
  return f.ret_self();
}

// Vector(): no component; binds the family's generic methods, once for all four constructors
KFL_CONSTRUCTOR(Vector, Vectors) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  f.bind_methods();
  return f.ret();
}

// ---------------------------------------------------------------- Vector2

// get_direction_to_components(px, py)
KFL_METHOD(Vector2, Vectors, get_direction_to_components, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("point_direction"_b, f["x"_v], f["y"_v], a[0], a[1]));
}

// get_direction_from_components(px, py)
KFL_METHOD(Vector2, Vectors, get_direction_from_components, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("point_direction"_b, a[0], a[1], f["x"_v], f["y"_v]));
}

// get_direction_to_vector(v)
KFL_METHOD(Vector2, Vectors, get_direction_to_vector, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("point_direction"_b, f["x"_v], f["y"_v], f.get(a[0], "x"_v),
                               f.get(a[0], "y"_v)));
}

// get_direction_from_vector(v)
KFL_METHOD(Vector2, Vectors, get_direction_from_vector, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("point_direction"_b, f.get(a[0], "x"_v), f.get(a[0], "y"_v), f["x"_v],
                               f["y"_v]));
}

// get_distance_to_components(px, py)
KFL_METHOD(Vector2, Vectors, get_distance_to_components, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("point_distance"_b, a[0], a[1], f["x"_v], f["y"_v]));
}

// get_distance_to_vector(v)
KFL_METHOD(Vector2, Vectors, get_distance_to_vector, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("point_distance"_b, f.get(a[0], "x"_v), f.get(a[0], "y"_v), f["x"_v],
                               f["y"_v]));
}

// add_components(a, b)
KFL_METHOD(Vector2, Vectors, add_components, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["x"_v] += a[0];
  f["y"_v] += a[1];
  return f.ret_self();
}

// negate()
KFL_METHOD(Vector2, Vectors, negate, 8) {
  kfl::Frame f(code, self, other, result);
  f["x"_v] = f["x"_v] * -1.0;
  f["y"_v] = f["y"_v] * -1.0;
  return f.ret_self();
}

// get_direction_vector_to_components(px, py): the offset to (px, py)
KFL_METHOD(Vector2, Vectors, get_direction_vector_to_components, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.make(kfl_Script_Vector2_code, a[0] - f["x"_v], a[1] - f["y"_v]));
}

// get_direction_vector_norm(): the signs of x and y, 0 for a component equal to 0
KFL_METHOD(Vector2, Vectors, get_direction_vector_norm, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Value x = f["x"_v];
  kfl::Value y = f["y"_v];
  kfl::Value nx = kfl::eq(x, 0.0) ? kfl::Value(0.0) : x / f.builtin("abs"_b, x);
  kfl::Value ny = kfl::eq(y, 0.0) ? kfl::Value(0.0) : y / f.builtin("abs"_b, y);
  return f.ret(f.make(kfl_Script_Vector2_code, nx, ny));
}

// set_direction_unit(dir)
KFL_METHOD(Vector2, Vectors, set_direction_unit, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["x"_v] = f.builtin("lengthdir_x"_b, 1.0, a[0]);
  f["y"_v] = f.builtin("lengthdir_y"_b, 1.0, a[0]);
  return f.ret_self();
}

// set_direction(dir): keeps the length
KFL_METHOD(Vector2, Vectors, set_direction, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value len = f.call_on(self, "get_magnitude"_v);
  f["x"_v] = f.builtin("lengthdir_x"_b, len, a[0]);
  f["y"_v] = f.builtin("lengthdir_y"_b, len, a[0]);
  return f.ret_self();
}

// set_magnitude_direction(len, dir)
KFL_METHOD(Vector2, Vectors, set_magnitude_direction, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["x"_v] = f.builtin("lengthdir_x"_b, a[0], a[1]);
  f["y"_v] = f.builtin("lengthdir_y"_b, a[0], a[1]);
  return f.ret_self();
}

// get_ratio(): x / y, 0 when y == 0
KFL_METHOD(Vector2, Vectors, get_ratio, 14) {
  kfl::Frame f(code, self, other, result);
  if (kfl::eq(f["y"_v], 0.0)) return f.ret(0.0);
  return f.ret(f["x"_v] / f["y"_v]);
}

// subtract_components(a, b)
KFL_METHOD(Vector2, Vectors, subtract_components, 15) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["x"_v] -= a[0];
  f["y"_v] -= a[1];
  return f.ret_self();
}

// divide_components(a, b): a value equal to 0 leaves its component
KFL_METHOD(Vector2, Vectors, divide_components, 16) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (!kfl::eq(a[0], 0.0)) f["x"_v] = f["x"_v] / a[0];
  if (!kfl::eq(a[1], 0.0)) f["y"_v] = f["y"_v] / a[1];
  return f.ret_self();
}

// multiply_components(a, b)
KFL_METHOD(Vector2, Vectors, multiply_components, 17) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["x"_v] *= a[0];
  f["y"_v] *= a[1];
  return f.ret_self();
}

// set_components(a, b): only when both are reals
KFL_METHOD(Vector2, Vectors, set_components, 18) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.builtin("is_real"_b, a[0])) && kfl::truthy(f.builtin("is_real"_b, a[1]))) {
    f["x"_v] = a[0];
    f["y"_v] = a[1];
  }
  return f.ret_self();
}

// equals_components(a, b)
KFL_METHOD(Vector2, Vectors, equals_components, 19) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(kfl::eq(f["x"_v], a[0]) && kfl::eq(f["y"_v], a[1]));
}

// to_array()
KFL_METHOD(Vector2, Vectors, to_array, 20) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.array(f["x"_v], f["y"_v]));
}

// get_magnitude(): single precision
KFL_METHOD(Vector2, Vectors, get_magnitude, 21) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("point_distance"_b, 0.0, 0.0, f["x"_v], f["y"_v]));
}

// length_squared()
KFL_METHOD(Vector2, Vectors, length_squared, 22) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("sqr"_b, f["x"_v]) + f.builtin("sqr"_b, f["y"_v]));
}

// normalize(): a squared length equal to 0 changes nothing
KFL_METHOD(Vector2, Vectors, normalize, 23) {
  kfl::Frame f(code, self, other, result);
  kfl::Value l2 = f.call_on(self, "length_squared"_v);
  if (!kfl::eq(l2, 0.0)) {
    kfl::Value k = 1.0 / f.builtin("sqrt"_b, l2);
    f["x"_v] *= k;
    f["y"_v] *= k;
  }
  return f.ret_self();
}

// is_normalized()
KFL_METHOD(Vector2, Vectors, is_normalized, 24) {
  kfl::Frame f(code, self, other, result);
  kfl::Value d = f.builtin("abs"_b, f.call_on(self, "length_squared"_v) - 1.0);
  return f.ret(kfl::le(d, 0.00001));
}

// dot_normalized(v)
KFL_METHOD(Vector2, Vectors, dot_normalized, 25) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("dot_product_normalised"_b, f["x"_v], f["y"_v], f.get(a[0], "x"_v),
                               f.get(a[0], "y"_v)));
}

// limit(max): shortens a longer vector to max
KFL_METHOD(Vector2, Vectors, limit, 26) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value m = f.call_on(self, "get_magnitude"_v);
  if (kfl::gt(m, a[0])) f.call_on(self, "set_magnitude"_v, a[0]);
  return f.ret_self();
}

// set_min(min): lengthens a shorter vector to min
KFL_METHOD(Vector2, Vectors, set_min, 27) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value m = f.call_on(self, "get_magnitude"_v);
  if (kfl::lt(m, a[0])) f.call_on(self, "set_magnitude"_v, a[0]);
  return f.ret_self();
}

// get_angle(): the direction of the vector
KFL_METHOD(Vector2, Vectors, get_angle, 28) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("point_direction"_b, 0.0, 0.0, f["x"_v], f["y"_v]));
}

// rotate_add(angle, ox = 0, oy = 0): turns the point by angle around (ox, oy)
KFL_METHOD(Vector2, Vectors, rotate_add, 29) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& angle = a[0];
  kfl::Value& ox = a[1];
  kfl::Value& oy = a[2];
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  kfl::Value current = f.builtin("point_direction"_b, ox, oy, f["x"_v], f["y"_v]);
  return f.ret(f.call_on(self, "rotate_set"_v, current + angle, ox, oy));
}

// rotate_set(angle, ox = 0, oy = 0): puts the point at angle around (ox, oy)
KFL_METHOD(Vector2, Vectors, rotate_set, 30) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& angle = a[0];
  kfl::Value& ox = a[1];
  kfl::Value& oy = a[2];
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  kfl::Value dist = f.builtin("point_distance"_b, ox, oy, f["x"_v], f["y"_v]);
  f["x"_v] = ox + f.builtin("lengthdir_x"_b, dist, angle);
  f["y"_v] = oy + f.builtin("lengthdir_y"_b, dist, angle);
  return f.ret_self();
}

// dot(v)
KFL_METHOD(Vector2, Vectors, dot, 31) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("dot_product"_b, f["x"_v], f["y"_v], f.get(a[0], "x"_v),
                               f.get(a[0], "y"_v)));
}

// clamp_value(value): the vector as the range x to y
KFL_METHOD(Vector2, Vectors, clamp_value, 32) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("clamp"_b, a[0], f["x"_v], f["y"_v]));
}

// move_toward(target, max_dist): the target itself when within reach, else a new Vector2
KFL_METHOD(Vector2, Vectors, move_toward, 33) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value delta = f.make(kfl_Script_Vector2_code, f.get(a[0], "x"_v) - f["x"_v],
                                  f.get(a[0], "y"_v) - f["y"_v]);
  kfl::Value dist = f.call_on(delta, "get_magnitude"_v);
  if (kfl::le(dist, a[1]) || kfl::lt(dist, 0.00001)) return f.ret(kfl::Value(a[0]));
  return f.ret(f.make(kfl_Script_Vector2_code, f["x"_v] + f.get(delta, "x"_v) / dist * a[1],
                            f["y"_v] + f.get(delta, "y"_v) / dist * a[1]));
}

// is_approx_equal(v, tolerance = 0.00001)
KFL_METHOD(Vector2, Vectors, is_approx_equal, 34) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 0.00001);
  kfl::Value dx = f.builtin("abs"_b, f["x"_v] - f.get(a[0], "x"_v));
  kfl::Value dy = f.builtin("abs"_b, f["y"_v] - f.get(a[0], "y"_v));
  return f.ret(kfl::lt(dx, a[1]) && kfl::lt(dy, a[1]));
}

// to_3d(z = 0)
KFL_METHOD(Vector2, Vectors, to_3d, 35) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 0.0);
  return f.ret(f.make(kfl_Script_Vector3_code, f["x"_v], f["y"_v], a[0]));
}

// Vector2(x = 0, y = 0)
KFL_CONSTRUCTOR(Vector2, Vectors) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 0.0);
  a.default_to(1, 0.0);
  f.script(kfl_Script_Vector);
  f.inherit();
  f.bind_methods();
  f["x"_v] = a[0];
  f["y"_v] = a[1];
  return f.ret();
}

// ---------------------------------------------------------------- Vector3

// -v for a component: the number with its sign flipped, so 0 gives -0.
static kfl::Value Vector3_negated(kfl::Ref c) { return kfl::Value(-kfl::real(c)); }

// add_components(a, b, c)
KFL_METHOD(Vector3, Vectors, add_components, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref a_ = a[0];
  kfl::Ref b = a[1];
  kfl::Ref c = a[2];
  f["x"_v] += a_;
  f["y"_v] += b;
  f["z"_v] += c;
  return f.ret_self();
}

// get_distance_to_components(a, b, c)
KFL_METHOD(Vector3, Vectors, get_distance_to_components, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref a_ = a[0];
  kfl::Ref b = a[1];
  kfl::Ref c = a[2];
  return f.ret(f.builtin("point_distance_3d"_b, a_, b, c, f["x"_v], f["y"_v],
                               f["z"_v]));
}

// get_distance_to_vector(v)
KFL_METHOD(Vector3, Vectors, get_distance_to_vector, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("point_distance_3d"_b, f.get(a[0], "x"_v), f.get(a[0], "y"_v), f.get(a[0], "z"_v),
                               f["x"_v], f["y"_v], f["z"_v]));
}

// add_vector_2d(v)
KFL_METHOD(Vector3, Vectors, add_vector_2d, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["x"_v] += f.get(a[0], "x"_v);
  f["y"_v] += f.get(a[0], "y"_v);
  return f.ret_self();
}

// subtract_components(a, b, c)
KFL_METHOD(Vector3, Vectors, subtract_components, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref a_ = a[0];
  kfl::Ref b = a[1];
  kfl::Ref c = a[2];
  f["x"_v] -= a_;
  f["y"_v] -= b;
  f["z"_v] -= c;
  return f.ret_self();
}

// multiply_real(r)
KFL_METHOD(Vector3, Vectors, multiply_real, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["x"_v] *= a[0];
  f["y"_v] *= a[0];
  f["z"_v] *= a[0];
  return f.ret_self();
}

// divide_components(a, b, c): a value equal to 0 leaves its component
KFL_METHOD(Vector3, Vectors, divide_components, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref a_ = a[0];
  kfl::Ref b = a[1];
  kfl::Ref c = a[2];
  if (!kfl::eq(a_, 0.0)) f["x"_v] = f["x"_v] / a_;
  if (!kfl::eq(b, 0.0)) f["y"_v] = f["y"_v] / b;
  if (!kfl::eq(c, 0.0)) f["z"_v] = f["z"_v] / c;
  return f.ret_self();
}

// multiply_components(a, b, c): a value that is no real leaves its component
KFL_METHOD(Vector3, Vectors, multiply_components, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref a_ = a[0];
  kfl::Ref b = a[1];
  kfl::Ref c = a[2];
  if (kfl::truthy(f.builtin("is_real"_b, a_))) f["x"_v] = f["x"_v] * a_;
  if (kfl::truthy(f.builtin("is_real"_b, b))) f["y"_v] = f["y"_v] * b;
  if (kfl::truthy(f.builtin("is_real"_b, c))) f["z"_v] = f["z"_v] * c;
  return f.ret_self();
}

// set_components(a, b, c): an undefined value keeps its component
KFL_METHOD(Vector3, Vectors, set_components, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& a_ = a[0];
  kfl::Value& b = a[1];
  kfl::Value& c = a[2];
  a.default_to(0, [&] { return f["x"_v]; });
  a.default_to(1, [&] { return f["y"_v]; });
  a.default_to(2, [&] { return f["z"_v]; });
  f["x"_v] = a_;
  f["y"_v] = b;
  f["z"_v] = c;
  return f.ret_self();
}

// equals_components(a, b, c)
KFL_METHOD(Vector3, Vectors, equals_components, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref a_ = a[0];
  kfl::Ref b = a[1];
  kfl::Ref c = a[2];
  return f.ret(kfl::eq(f["x"_v], a_) && kfl::eq(f["y"_v], b) &&
                     kfl::eq(f["z"_v], c));
}

// to_array()
KFL_METHOD(Vector3, Vectors, to_array, 11) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.array(f["x"_v], f["y"_v], f["z"_v]));
}

// get_2d()
KFL_METHOD(Vector3, Vectors, get_2d, 12) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.make(kfl_Script_Vector2_code, f["x"_v], f["y"_v]));
}

// set_2d(v)
KFL_METHOD(Vector3, Vectors, set_2d, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["x"_v] = f.get(a[0], "x"_v);
  f["y"_v] = f.get(a[0], "y"_v);
  return f.ret_self();
}

// set_2d_components(a, b)
KFL_METHOD(Vector3, Vectors, set_2d_components, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["x"_v] = a[0];
  f["y"_v] = a[1];
  return f.ret_self();
}

// limit_2d(max): shortens the x/y part to max; z stays
KFL_METHOD(Vector3, Vectors, limit_2d, 15) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value len = f.builtin("point_distance"_b, 0.0, 0.0, f["x"_v], f["y"_v]);
  if (kfl::gt(len, a[0])) {
    if (!kfl::eq(len, 0.0)) {
      kfl::Value k = a[0] / len;
      f["x"_v] *= k;
      f["y"_v] *= k;
    }
  }
  return f.ret_self();
}

// get_length_2d()
KFL_METHOD(Vector3, Vectors, get_length_2d, 16) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("point_distance"_b, 0.0, 0.0, f["x"_v], f["y"_v]));
}

// get_angle_2d()
KFL_METHOD(Vector3, Vectors, get_angle_2d, 17) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("point_direction"_b, 0.0, 0.0, f["x"_v], f["y"_v]));
}

// get_angle(): the elevation above the x/y plane, -90 to 90
KFL_METHOD(Vector3, Vectors, get_angle, 18) {
  kfl::Frame f(code, self, other, result);
  kfl::Value m = f.call_on(self, "get_magnitude"_v);
  if (kfl::eq(m, 0.0)) return f.ret(0.0);
  return f.ret(f.builtin("darcsin"_b, f["z"_v] / m));
}

// normalize(): a squared length equal to 0 changes nothing
KFL_METHOD(Vector3, Vectors, normalize, 19) {
  kfl::Frame f(code, self, other, result);
  kfl::Value l2 = f.builtin("sqr"_b, f["x"_v]) + f.builtin("sqr"_b, f["y"_v]) +
                        f.builtin("sqr"_b, f["z"_v]);
  if (!kfl::eq(l2, 0.0)) {
    kfl::Value k = 1.0 / f.builtin("sqrt"_b, l2);
    f["x"_v] *= k;
    f["y"_v] *= k;
    f["z"_v] *= k;
  }
  return f.ret_self();
}

// rotate(angle, axis = new Vector3()): about the axis as given, not normalised
KFL_METHOD(Vector3, Vectors, rotate, 20) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, [&] { return f.make(kfl_Script_Vector3_code); });
  kfl::Value x = f["x"_v];
  kfl::Value y = f["y"_v];
  kfl::Value z = f["z"_v];
  kfl::Value ux = f.get(a[1], "x"_v);
  kfl::Value uy = f.get(a[1], "y"_v);
  kfl::Value uz = f.get(a[1], "z"_v);
  kfl::Value c = f.builtin("dcos"_b, a[0]);
  kfl::Value s = f.builtin("dsin"_b, a[0]);
  kfl::Value d = (1.0 - c) * (ux * x + uy * y + uz * z);
  kfl::Value nx = x * c + ux * d + (uy * z - uz * y) * s;
  kfl::Value ny = y * c + uy * d + (uz * x - ux * z) * s;
  kfl::Value nz = z * c + uz * d + (ux * y - uy * x) * s;
  return f.ret(f.call_on(self, "set_components"_v, nx, ny, nz));
}

// rotate_x(angle): from +y toward +z
KFL_METHOD(Vector3, Vectors, rotate_x, 21) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value c = f.builtin("dcos"_b, a[0]);
  kfl::Value s = f.builtin("dsin"_b, a[0]);
  kfl::Value y = f["y"_v];
  kfl::Value z = f["z"_v];
  f["y"_v] = c * y - s * z;
  f["z"_v] = c * z + s * y;
  return f.ret_self();
}

// rotate_y(angle): from +z toward +x
KFL_METHOD(Vector3, Vectors, rotate_y, 22) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value c = f.builtin("dcos"_b, a[0]);
  kfl::Value s = f.builtin("dsin"_b, a[0]);
  kfl::Value x = f["x"_v];
  kfl::Value z = f["z"_v];
  f["z"_v] = c * z - s * x;
  f["x"_v] = c * x + s * z;
  return f.ret_self();
}

// rotate_z(angle): from +x toward +y
KFL_METHOD(Vector3, Vectors, rotate_z, 23) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value c = f.builtin("dcos"_b, a[0]);
  kfl::Value s = f.builtin("dsin"_b, a[0]);
  kfl::Value x = f["x"_v];
  kfl::Value y = f["y"_v];
  f["x"_v] = c * x - s * y;
  f["y"_v] = c * y + s * x;
  return f.ret_self();
}

// get_cross_product(v): this vector crossed with v
KFL_METHOD(Vector3, Vectors, get_cross_product, 24) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value x = f["x"_v];
  kfl::Value y = f["y"_v];
  kfl::Value z = f["z"_v];
  kfl::Value vx = f.get(a[0], "x"_v);
  kfl::Value vy = f.get(a[0], "y"_v);
  kfl::Value vz = f.get(a[0], "z"_v);
  return f.ret(f.make(kfl_Script_Vector3_code, y * vz - z * vy, z * vx - x * vz, x * vy - y * vx));
}

// get_cross_product_components(a, b, c)
KFL_METHOD(Vector3, Vectors, get_cross_product_components, 25) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref a_ = a[0];
  kfl::Ref b = a[1];
  kfl::Ref c = a[2];
  kfl::Value x = f["x"_v];
  kfl::Value y = f["y"_v];
  kfl::Value z = f["z"_v];
  return f.ret(f.make(kfl_Script_Vector3_code, y * c - z * b, z * a_ - x * c, x * b - y * a_));
}

// project(v): onto v; a v of squared length equal to 0 divides by 1
KFL_METHOD(Vector3, Vectors, project, 26) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value sq = f.call_on(a[0], "get_square"_v);
  kfl::Value d = f.builtin("dot_product_3d"_b, f["x"_v], f["y"_v], f["z"_v],
                                 f.get(a[0], "x"_v), f.get(a[0], "y"_v), f.get(a[0], "z"_v));
  kfl::Value k = d / (kfl::eq(sq, 0.0) ? kfl::Value(1.0) : sq);
  return f.ret(f.call_on(self, "set_components"_v, k * f.get(a[0], "x"_v), k * f.get(a[0], "y"_v),
                               k * f.get(a[0], "z"_v)));
}

// get_dot_product(v)
KFL_METHOD(Vector3, Vectors, get_dot_product, 27) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("dot_product_3d"_b, f["x"_v], f["y"_v], f["z"_v],
                               f.get(a[0], "x"_v), f.get(a[0], "y"_v), f.get(a[0], "z"_v)));
}

// get_dot_product_normalized(v): the cosine of the angle between the two
KFL_METHOD(Vector3, Vectors, get_dot_product_normalized, 28) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("dot_product_3d_normalised"_b, f["x"_v], f["y"_v],
                               f["z"_v], f.get(a[0], "x"_v), f.get(a[0], "y"_v), f.get(a[0], "z"_v)));
}

// get_square(): the squared length
KFL_METHOD(Vector3, Vectors, get_square, 29) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("dot_product_3d"_b, f["x"_v], f["y"_v], f["z"_v],
                               f["x"_v], f["y"_v], f["z"_v]));
}

// get_magnitude(): single precision
KFL_METHOD(Vector3, Vectors, get_magnitude, 30) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("point_distance_3d"_b, 0.0, 0.0, 0.0, f["x"_v], f["y"_v],
                               f["z"_v]));
}

// is_normalized()
KFL_METHOD(Vector3, Vectors, is_normalized, 31) {
  kfl::Frame f(code, self, other, result);
  kfl::Value l2 = f.builtin("sqr"_b, f["x"_v]) + f.builtin("sqr"_b, f["y"_v]) +
                        f.builtin("sqr"_b, f["z"_v]);
  kfl::Value d = f.builtin("abs"_b, l2 - 1.0);
  return f.ret(kfl::le(d, 0.00001));
}

// get_direction_to_components(a, b, c) and get_direction_to_vector(v): the unit vector from
// this point toward the other, the zero vector when the two are equal.
// Serves: Vector3.get_direction_to_vector, Vector3.get_direction_to_components.
static RValue* Vector3_direction_to(kfl::Frame& f, kfl::Ref px, kfl::Ref py, kfl::Ref pz) {
  kfl::Value dx = px - f["x"_v];
  kfl::Value dy = py - f["y"_v];
  kfl::Value dz = pz - f["z"_v];
  kfl::Value len = f.builtin("point_distance_3d"_b, 0.0, 0.0, 0.0, dx, dy, dz);
  if (!kfl::eq(len, 0.0)) {
    dx = dx / len;
    dy = dy / len;
    dz = dz / len;
  }
  return f.ret(f.make(kfl_Script_Vector3_code, dx, dy, dz));
}

// get_direction_to_vector(v)
KFL_METHOD(Vector3, Vectors, get_direction_to_vector, 32) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return Vector3_direction_to(f, f.get(a[0], "x"_v), f.get(a[0], "y"_v), f.get(a[0], "z"_v));
}

// get_direction_to_components(a, b, c)
KFL_METHOD(Vector3, Vectors, get_direction_to_components, 33) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref a_ = a[0];
  kfl::Ref b = a[1];
  kfl::Ref c = a[2];
  return Vector3_direction_to(f, a_, b, c);
}

// matrix_transform(m): the point through the matrix, translation included
KFL_METHOD(Vector3, Vectors, matrix_transform, 34) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value r = f.builtin("matrix_transform_vertex"_b, a[0], f["x"_v], f["y"_v],
                                 f["z"_v]);
  return f.ret(f.call_on(self, "set_components"_v, kfl::at(r, 0), kfl::at(r, 1), kfl::at(r, 2)));
}

// reflect(): in the x/y plane
KFL_METHOD(Vector3, Vectors, reflect, 35) {
  kfl::Frame f(code, self, other, result);
  kfl::Value n = f.make(kfl_Script_Vector3_code, 0.0, 0.0, 1.0);
  kfl::Value d = 2.0 * (f["x"_v] * f.get(n, "x"_v) + f["y"_v] * f.get(n, "y"_v) +
                              f["z"_v] * f.get(n, "z"_v));
  return f.ret(f.call_on(self, "set_components"_v, f["x"_v] - f.get(n, "x"_v) * d,
                               f["y"_v] - f.get(n, "y"_v) * d, f["z"_v] - f.get(n, "z"_v) * d));
}

// orthogonalize(): a vector perpendicular to this one
KFL_METHOD(Vector3, Vectors, orthogonalize, 36) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::eq(f["x"_v], 0.0) || !kfl::eq(f["y"_v], 0.0)) {
    return f.ret(f.call_on(self, "set_components"_v, Vector3_negated(f["y"_v]), f["x"_v], 0.0));
  }
  return f.ret(f.call_on(self, "set_components"_v, 0.0, Vector3_negated(f["z"_v]), f["y"_v]));
}

// get_orthagonal(): a new vector perpendicular to this one, across its smallest component
KFL_METHOD(Vector3, Vectors, get_orthagonal, 37) {
  kfl::Frame f(code, self, other, result);
  kfl::Value x = f["x"_v];
  kfl::Value y = f["y"_v];
  kfl::Value z = f["z"_v];
  kfl::Value ax = f.builtin("abs"_b, x);
  kfl::Value ay = f.builtin("abs"_b, y);
  kfl::Value az = f.builtin("abs"_b, z);
  if (kfl::le(ax, ay) && kfl::le(ax, az)) return f.ret(f.make(kfl_Script_Vector3_code, 0.0, Vector3_negated(z), y));
  if (kfl::le(ay, ax) && kfl::le(ay, az)) return f.ret(f.make(kfl_Script_Vector3_code, Vector3_negated(z), 0.0, x));
  return f.ret(f.make(kfl_Script_Vector3_code, Vector3_negated(y), x, 0.0));
}

// (1 - t) * c + t * vc, in the order lerp_to forms it
static kfl::Value Vector3_lerp(kfl::Ref c, kfl::Ref vc, kfl::Ref t) {
  kfl::Value toward = t * vc;
  kfl::Value rest = 1.0 - t;
  return rest * c + toward;
}

// lerp_to(v, t): t is not clamped
KFL_METHOD(Vector3, Vectors, lerp_to, 38) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value nx = Vector3_lerp(f["x"_v], f.get(a[0], "x"_v), a[1]);
  kfl::Value ny = Vector3_lerp(f["y"_v], f.get(a[0], "y"_v), a[1]);
  kfl::Value nz = Vector3_lerp(f["z"_v], f.get(a[0], "z"_v), a[1]);
  return f.ret(f.call_on(self, "set_components"_v, nx, ny, nz));
}

// set_magnitude_direction(len, dir): the x/y part; z stays
KFL_METHOD(Vector3, Vectors, set_magnitude_direction, 39) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["x"_v] = f.builtin("lengthdir_x"_b, a[0], a[1]);
  f["y"_v] = f.builtin("lengthdir_y"_b, a[0], a[1]);
  return f.ret_self();
}

// Vector3(x = 0, y = 0, z = 0)
KFL_CONSTRUCTOR(Vector3, Vectors) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  a.default_to(0, 0.0);
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  f.script(kfl_Script_Vector2, x, y);
  f.inherit();
  f.bind_methods();
  f["z"_v] = z;
  return f.ret();
}

// ---------------------------------------------------------------- Vector4

// add_components(a, b, c, d)
KFL_METHOD(Vector4, Vectors, add_components, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref a_ = a[0];
  kfl::Ref b = a[1];
  kfl::Ref c = a[2];
  kfl::Ref d = a[3];
  f["x"_v] += a_;
  f["y"_v] += b;
  f["z"_v] += c;
  f["w"_v] += d;
  return f.ret_self();
}

// subtract_components(a, b, c, d)
KFL_METHOD(Vector4, Vectors, subtract_components, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref a_ = a[0];
  kfl::Ref b = a[1];
  kfl::Ref c = a[2];
  kfl::Ref d = a[3];
  f["x"_v] -= a_;
  f["y"_v] -= b;
  f["z"_v] -= c;
  f["w"_v] -= d;
  return f.ret_self();
}

// divide_components(a, b, c, d): a value equal to 0 leaves its component
KFL_METHOD(Vector4, Vectors, divide_components, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref a_ = a[0];
  kfl::Ref b = a[1];
  kfl::Ref c = a[2];
  kfl::Ref d = a[3];
  if (!kfl::eq(a_, 0.0)) f["x"_v] = f["x"_v] / a_;
  if (!kfl::eq(b, 0.0)) f["y"_v] = f["y"_v] / b;
  if (!kfl::eq(c, 0.0)) f["z"_v] = f["z"_v] / c;
  if (!kfl::eq(d, 0.0)) f["w"_v] = f["w"_v] / d;
  return f.ret_self();
}

// multiply_components(a, b, c, d)
KFL_METHOD(Vector4, Vectors, multiply_components, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref a_ = a[0];
  kfl::Ref b = a[1];
  kfl::Ref c = a[2];
  kfl::Ref d = a[3];
  f["x"_v] *= a_;
  f["y"_v] *= b;
  f["z"_v] *= c;
  f["w"_v] *= d;
  return f.ret_self();
}

// set_components(a, b, c, d): as passed, a missing one undefined
KFL_METHOD(Vector4, Vectors, set_components, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref a_ = a[0];
  kfl::Ref b = a[1];
  kfl::Ref c = a[2];
  kfl::Ref d = a[3];
  f["x"_v] = a_;
  f["y"_v] = b;
  f["z"_v] = c;
  f["w"_v] = d;
  return f.ret_self();
}

// equals_components(a, b, c, d)
KFL_METHOD(Vector4, Vectors, equals_components, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref a_ = a[0];
  kfl::Ref b = a[1];
  kfl::Ref c = a[2];
  kfl::Ref d = a[3];
  return f.ret(kfl::eq(f["x"_v], a_) && kfl::eq(f["y"_v], b) &&
                     kfl::eq(f["z"_v], c) && kfl::eq(f["w"_v], d));
}

// to_array()
KFL_METHOD(Vector4, Vectors, to_array, 7) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.array(f["x"_v], f["y"_v], f["z"_v], f["w"_v]));
}

// One column of multiply_matrix: x * m[j] + y * m[4 + j] + z * m[8 + j] + w * m[12 + j], the
// elements read from 12 + j down, so a short array fails before anything is computed.
// Serves: Vector4.multiply_matrix.
static kfl::Value Vector4_column(kfl::Frame& f, kfl::Ref m, int32_t j) {
  kfl::Value m12 = kfl::at(m, 12 + j);
  kfl::Value m8 = kfl::at(m, 8 + j);
  kfl::Value m4 = kfl::at(m, 4 + j);
  kfl::Value m0 = kfl::at(m, j);
  return f["x"_v] * m0 + f["y"_v] * m4 + f["z"_v] * m8 +
               f["w"_v] * m12;
}

// multiply_matrix(m): the row vector times the matrix; written only at the end
KFL_METHOD(Vector4, Vectors, multiply_matrix, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value nx = Vector4_column(f, a[0], 0);
  kfl::Value ny = Vector4_column(f, a[0], 1);
  kfl::Value nz = Vector4_column(f, a[0], 2);
  kfl::Value nw = Vector4_column(f, a[0], 3);
  return f.ret(f.call_on(self, "set_components"_v, nx, ny, nz, nw));
}

// Vector4(x = 0, y = 0, z = 0, w = 0)
KFL_CONSTRUCTOR(Vector4, Vectors) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& w = a[3];
  a.default_to(0, 0.0);
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  f.script(kfl_Script_Vector3, x, y, z);
  f.inherit();
  f.bind_methods();
  f["w"_v] = w;
  return f.ret();
}
