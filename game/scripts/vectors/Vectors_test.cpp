// The game's vector family: construction and binding, the dispatch on argument kinds, the
// generic component walks, the text forms, and the 2D, 3D and four-component methods, driven
// as the game's scripts call them.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "game/scripts/vectors/VectorTestSupport.h"

namespace Vectors_test {

using containers_testing::S;
using kfl::Value;
using vectors_testing::Vectors;

// t_walk(v, func): stands in for foreach_vector; answers "walked"
KFL_FN(kfl_Script_t_walk) {
  kfl::Frame f(code, self, other, result);
  // The fixed text depends on neither argument, so a caller that receives it knows this script ran
  // in place of the real walk.
  return f.ret(kfl::Value(S("walked")));
}

// t_difference(a, b): b - a
KFL_FN(kfl_Script_t_difference) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The order of the operands shows which value the walk passes first. Vector2(1, 2) walked with
  // (3, 4) must give 3 - 1 = 2 and 4 - 2 = 2; with the arguments swapped it would give (-2, -2).
  return f.ret(a[1] - a[0]);
}

// t_twice(n): n * 2
KFL_FN(kfl_Script_t_twice) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // foreach hands the component over as the first argument, so (1, 2) becomes (2, 4).
  return f.ret(a[0] * 2.0);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Checks what a constructor leaves behind: default components, which names belong to the instance,
// and how many statics sit at each step of the prototype chain. Methods are found by climbing that
// chain, so the counts also pin down which constructor owns how many of them.
TEST_F(Vectors, ConstructionDefaultsMembersAndTheMethodsOfEachLevel) {
  // The globals hold the constructors unbound.
  for (const char* name : {"Vector", "Vector2", "Vector3", "Vector4", "Quaternion"}) {
    const RValue* global = h.Global()->FindSlotByName(name);
    // ASSERT rather than EXPECT, because the next line takes a reference through this pointer. A
    // missing global ends the test here instead of crashing it.
    ASSERT_NE(global, nullptr) << name;
    EXPECT_EQ(Show(Builtin("method_get_self", {Value(kfl::Ref(global))})), "undefined") << name;
  }
  // Each row gives the constructor, its arguments, the method, the method's arguments, the
  // components afterwards and the answer. An undefined argument and one left out both become 0, so
  // Vector2(undefined, 5) is (0, 5) and Vector2(3) is (3, 0). Other kinds are stored without
  // conversion: the text "a" stays in x.
  Run({
      {"Vector2", {}, "to_array", {}, "(0, 0)", "[0,0]"},
      {"Vector2", {Value(), 5.0}, "to_array", {}, "(0, 5)", "[0,5]"},
      {"Vector2", {3.0}, "to_array", {}, "(3, 0)", "[3,0]"},
      {"Vector2", {S("a"), 1.0}, "to_array", {}, "(a, 1)", "[a,1]"},
      {"Vector3", {}, "to_array", {}, "(0, 0, 0)", "[0,0,0]"},
      {"Vector3", {1.0}, "to_array", {}, "(1, 0, 0)", "[1,0,0]"},
      {"Vector3", {Value(), 2.0, Value()}, "to_array", {}, "(0, 2, 0)", "[0,2,0]"},
      {"Vector4", {}, "to_array", {}, "(0, 0, 0, 0)", "[0,0,0,0]"},
      {"Vector4", {1.0, 2.0}, "to_array", {}, "(1, 2, 0, 0)", "[1,2,0,0]"},
      {"Vector4", {Value(), 2.0, Value(), 4.0}, "to_array", {}, "(0, 2, 0, 4)", "[0,2,0,4]"},
  });
  // Own members are the components alone; the methods sit one level per constructor, and the
  // class name is the constructor's.
  struct Level {
    const char* type;
    int members;
    // For Vector3 the list reads 39, 35, 32: its own statics, then Vector2's, then Vector's.
    std::vector<int> methodsPerLevel;  // own statics first, up to Vector's
  };
  // A static added to a constructor changes its count in its own row and in the row of each type
  // derived from it. One more method in Vector2 would turn 35 into 36 in the Vector2, Vector3 and
  // Vector4 rows.
  const Level levels[] = {{"Vector", 0, {32}}, {"Vector2", 2, {35, 32}}, {"Vector3", 3, {39, 35, 32}},
                          {"Vector4", 4, {8, 39, 35, 32}}};
  for (const Level& l : levels) {
    Value v = New(l.type);
    EXPECT_EQ(Show(Builtin("struct_names_count", {v})), std::to_string(l.members)) << l.type;
    EXPECT_EQ(Show(Builtin("instanceof", {v})), l.type);
    // The prototype of an instance is the statics object of its own constructor, and the prototype
    // of that object belongs to the parent constructor. The loop below climbs one step for each
    // expected count.
    ZQObjectBase* statics = v.raw()->m_pObj->m_pPrototype;
    for (int count : l.methodsPerLevel) {
      // Stops the test when the chain is shorter than the list, since the following lines read
      // through this pointer.
      ASSERT_NE(statics, nullptr) << l.type;
      // A level without members may have no member table at all, so a null table counts as 0.
      EXPECT_EQ(statics->m_pMembers ? statics->m_pMembers->Count() : 0, count) << l.type;
      statics = statics->m_pPrototype;
    }
  }
  // Binding order of Vector's statics: the first and last of the table, and a child override.
  Value v3 = New("Vector3", {1.0, 2.0, 3.0});
  // Vector3 has its own multiply_real, which hides Vector's from Vector3 and from Vector4 after
  // it.
  EXPECT_NE(v3.raw()->m_pObj->m_pPrototype->FindSlotByName("multiply_real"), nullptr);
  // Vector2 vectors do answer multiply_real, but through Vector's static one level further up. The
  // null here shows that Vector2 does not define it, and that FindSlotByName looks at one object
  // without climbing to its parent.
  EXPECT_EQ(v3.raw()->m_pObj->m_pPrototype->m_pPrototype->FindSlotByName("multiply_real"), nullptr);
}

// Covers the three methods that choose their work from the arguments: one real, one real per
// component, or a vector. The first table holds accepted combinations, the second the refused ones
// with their messages.
TEST_F(Vectors, SubtractMultiplyAndEqualsDispatchOnTheKindsOfTheirArguments) {
  Value two = New("Vector2", {1.0, 2.0});
  // Serves as the operand that Vector2's subtract and equals must refuse, although it has x and y
  // as well.
  Value three = New("Vector3", {1.0, 2.0, 3.0});
  // One real goes to each component, so (10, 20) less 5 is (5, 15), while two reals or a vector
  // pair off: (10 - 1, 20 - 2). equals accepts a difference of 0.000001. For Vector4, multiply(2)
  // leaves w at 4 because the inherited multiply_real covers x, y and z alone, but four factors go
  // through multiply_components and turn w into 8.
  Run({
      {"Vector2", {10.0, 20.0}, "subtract", {5.0}, "(5, 15)", "self"},
      {"Vector2", {10.0, 20.0}, "subtract", {1.0, 2.0}, "(9, 18)", "self"},
      {"Vector2", {10.0, 20.0}, "subtract", {two}, "(9, 18)", "self"},
      {"Vector2", {10.0, 20.0}, "multiply", {2.0}, "(20, 40)", "self"},
      {"Vector2", {10.0, 20.0}, "multiply", {2.0, 3.0}, "(20, 60)", "self"},
      {"Vector2", {10.0, 20.0}, "multiply", {two}, "(10, 40)", "self"},
      {"Vector2", {1.0, 2.0}, "equals", {two}, "(1, 2)", "true"},
      {"Vector2", {1.0, 2.0}, "equals", {1.0, 2.000001}, "(1, 2)", "true"},
      {"Vector2", {1.0, 3.0}, "equals", {1.0, 2.0}, "(1, 3)", "false"},
      {"Vector3", {1.0, 2.0, 3.0}, "subtract", {1.0, 1.0, 1.0}, "(0, 1, 2)", "self"},
      {"Vector3", {0.0, 3.0, 4.0}, "multiply", {2.0}, "(0, 6, 8)", "self"},
      {"Vector4", {1.0, 2.0, 3.0, 4.0}, "multiply", {2.0}, "(2, 4, 6, 4)", "self"},  // Vector3's multiply_real
      {"Vector4", {1.0, 2.0, 3.0, 4.0}, "subtract", {1.0}, "(0, 1, 2, 3)", "self"},
      {"Vector4", {1.0, 2.0, 3.0, 4.0}, "multiply", {2.0, 2.0, 2.0, 2.0}, "(2, 4, 6, 8)", "self"},
  });
  struct Failure {
    const char* type;
    const char* method;
    std::vector<Value> args;
    // Compared whole, letter for letter, with the text that was thrown.
    const char* message;
  };
  // The kind of an argument decides, not its numeric value: the real 5.0 is accepted by subtract
  // above, while the int32 5 and the boolean true are refused here. Vector3 also refuses a Vector2
  // operand. The to_list rows name Vector in their message because that call ends in Vector's
  // placeholder for both Vector2 and Vector4.
  const Failure failures[] = {
      {"Vector2", "subtract", {three}, "ERROR Vector2.subract: Invalid argument(s) provided"},
      {"Vector2", "subtract", {Value(true)}, "ERROR Vector2.subract: Invalid argument(s) provided"},
      {"Vector2", "subtract", {}, "ERROR Vector2.subract: Invalid argument(s) provided"},
      {"Vector2", "subtract", {kfl::int32(5)}, "ERROR Vector2.subract: Invalid argument(s) provided"},
      {"Vector2", "multiply", {Value(true)}, "ERROR Vector2.multiply: Invalid argument(s) provided"},
      {"Vector3", "multiply", {two}, "ERROR Vector3.multiply: Invalid argument(s) provided"},
      {"Vector2", "equals", {5.0}, "ERROR Vector2.equals: Invalid argument(s) provided"},
      {"Vector2", "equals", {three}, "ERROR Vector2.equals: Invalid argument(s) provided"},
      // A bare Vector has no component: no argument matches the count, and its placeholders throw.
      {"Vector", "subtract", {}, "ERROR Vector.subtract_components: This method needs to be overwritten in child Vectors!"},
      {"Vector", "multiply", {}, "ERROR Vector.multiply_components: This method needs to be overwritten in child Vectors!"},
      {"Vector", "equals", {}, "ERROR Vector.equals_components: This method must be overwritten in child Vectors!"},
      {"Vector", "add_components", {}, "ERROR Vector.add_components: This method needs to be overwritten in child Vectors!"},
      {"Vector", "divide_components", {}, "ERROR Vector.divide_components: This method needs to be overwritten in child Vectors!"},
      {"Vector", "to_array", {}, "ERROR Vector.to_array: This method must be overwritten by child Vectors!"},
      {"Vector2", "to_list", {}, "ERROR Vector.to_list: This method must be overwritten by child Vectors!"},
      {"Vector4", "to_list", {}, "ERROR Vector.to_list: This method must be overwritten by child Vectors!"},
  };
  for (const Failure& c : failures) {
    // The same two arguments serve each type. Missing components default to 0, so a Vector4 starts
    // as (7, 8, 0, 0), and a bare Vector has no component to fill.
    Value v = New(c.type, {7.0, 8.0});
    // Must be taken before the call below, since it is the reference for showing that a refused
    // call wrote nothing.
    const std::string before = Comps(v);
    EXPECT_EQ(Error(v, c.method, c.args), c.message) << c.type << "." << c.method;
    EXPECT_EQ(Comps(v), before) << "nothing changes before the throw";
  }
}

// The walks go over the names the receiver holds when called and read the same names from the
// operand. The cases therefore vary the members on either side: one too many, one missing, one
// added after construction, and none at all.
TEST_F(Vectors, TheGenericWalksTakeTheOwnMembersAtTheTimeOfTheCall) {
  Value y0 = New("Vector2", {2.0, 0.0});
  // Has no z, so a Vector3 that adds it reads undefined for that component.
  Value missingZ = New("Vector2", {1.0, 1.0});
  Value extra = New("Vector3", {1.0, 1.0, 1.0});
  // Gives a Vector3 a fourth member. A Vector3 receiver never asks for w, but a Vector4 receiver
  // does, so set_vector turns (1, 2, 3, 4) into (1, 1, 1, 100).
  SetMember(extra, "w", 100.0);
  // divide_vector skips a component whose divisor is 0 or as small as 0.000001, so (4, 6) by (2,
  // 0) is (2, 6). divide_real has no such check, and by 0 it gives inf and -inf. set_real stores
  // whatever it gets, including undefined when called without an argument. On a bare Vector there
  // is nothing to walk, so the callback is not run and the call still answers the vector.
  Run({
      {"Vector2", {4.0, 6.0}, "add_vector", {V2(1, 2)}, "(5, 8)", "self"},
      {"Vector2", {4.0, 6.0}, "subtract_vector", {V2(1, 2)}, "(3, 4)", "self"},
      {"Vector2", {4.0, 6.0}, "multiply_vector", {V2(2, 3)}, "(8, 18)", "self"},
      {"Vector2", {4.0, 6.0}, "divide_vector", {y0}, "(2, 6)", "self"},
      {"Vector2", {4.0, 6.0}, "divide_vector", {V2(2, 0.000001)}, "(2, 6)", "self"},
      {"Vector2", {4.0, 6.0}, "set_vector", {V2(1, 2)}, "(1, 2)", "self"},
      {"Vector2", {4.0, 6.0}, "add_real", {1.0}, "(5, 7)", "self"},
      {"Vector2", {4.0, 6.0}, "subtract_real", {1.0}, "(3, 5)", "self"},
      {"Vector2", {4.0, 6.0}, "multiply_real", {0.5}, "(2, 3)", "self"},
      {"Vector2", {4.0, 6.0}, "divide_real", {2.0}, "(2, 3)", "self"},
      {"Vector2", {4.0, -6.0}, "divide_real", {0.0}, "(inf, -inf)", "self"},
      {"Vector2", {4.0, 6.0}, "zero", {}, "(0, 0)", "self"},
      {"Vector2", {4.0, 6.0}, "set_real", {}, "(undefined, undefined)", "self"},
      {"Vector2", {4.0, 6.0}, "set_real", {S("s")}, "(s, s)", "self"},
      {"Vector3", {1.0, 2.0, 3.0}, "add_vector", {extra}, "(2, 3, 4)", "self"},  // v's extra member is ignored
      {"Vector4", {1.0, 2.0, 3.0, 4.0}, "add_real", {1.0}, "(2, 3, 4, 5)", "self"},
      {"Vector4", {1.0, 2.0, 3.0, 4.0}, "set_vector", {extra}, "(1, 1, 1, 100)", "self"},
      {"Vector2", {1.0, 2.0}, "foreach_vector", {V2(3, 4), Predicate("difference")}, "(2, 2)", "self"},
      {"Vector2", {1.0, 2.0}, "foreach", {Predicate("twice")}, "(2, 4)", "self"},
      {"Vector", {}, "add_real", {1.0}, "()", "self"},
      {"Vector", {}, "add_vector", {V2(1, 1)}, "()", "self"},
      {"Vector", {}, "zero", {}, "()", "self"},
      {"Vector", {}, "foreach_vector", {V2(1, 1), Predicate("twice")}, "()", "self"},
  });
  // Zero over zero gives NaN in x. It needs its own check with isnan, since a NaN compares unequal
  // even to itself.
  Value nan = New("Vector2", {0.0, 1.0});
  Call(nan, "divide_real", {0.0});
  EXPECT_TRUE(std::isnan(Member(nan, "x").raw()->m_real));

  // A member added later is a component for the generic walks, and for the dispatch counts.
  Value grown = New("Vector2", {1.0, 2.0});
  // From here the vector has three members, x, y and t, although its constructor is still Vector2.
  SetMember(grown, "t", 10.0);
  Call(grown, "add_real", {1.0});
  EXPECT_EQ(Show(Member(grown, "t")), "11");
  Call(grown, "subtract", {1.0, 2.0, 3.0});  // three arguments: Vector2's subtract_components
  // add_real first made the vector (2, 3) with t at 11. The three arguments match the three
  // members, but Vector2's subtract_components knows only x and y: 2 - 1 = 1, 3 - 2 = 1, and t
  // keeps 11.
  EXPECT_EQ(Show(Member(grown, "x")) + " " + Show(Member(grown, "y")) + " " + Show(Member(grown, "t")), "1 1 11");

  // A missing member of v reaches the operator as undefined: its error, with that component
  // left as it was (which components come before it follows the member table, whose order
  // depends on the names the program registered first).
  Value three = New("Vector3", {1.0, 1.0, 1.0});
  EXPECT_EQ(Error(three, "add_vector", {missingZ}), "REAL argument incorrect type undefined");
  EXPECT_EQ(Show(Member(three, "z")), "1");
  // v that is no struct takes the walk itself, with the same error.
  EXPECT_NE(Error(New("Vector2"), "add_vector", {5.0}), "(no error)");
  // An override of foreach_vector is what the vector-operand methods call.
  Value overridden = New("Vector2", {1.0, 2.0});
  // A member set on the instance is found before the static of the same name, so this replaces the
  // walk for this one vector.
  SetMember(overridden, "foreach_vector", Predicate("walk"));
  EXPECT_EQ(Show(Call(overridden, "add_vector", {V2(1, 1)})), "walked");
  // x is still 1, so add_vector does no arithmetic outside foreach_vector and passes on that
  // method's answer as its own.
  EXPECT_EQ(Show(Member(overridden, "x")), "1");

  // copy(): a new vector of the same constructor, sharing nothing.
  Value source = New("Vector3", {1.0, 2.0, 3.0});
  Value copy = Call(source, "copy");
  // The same object would have been reported as "self", so the type name with the components shows
  // that copy() made a new one.
  EXPECT_EQ(Answer(copy, source), "Vector3(1, 2, 3)");
  Call(copy, "add_real", {1.0});
  // The addition above changed the copy to (2, 3, 4). A shared member table would show those
  // numbers here.
  EXPECT_EQ(Comps(source), "(1, 2, 3)");
  EXPECT_EQ(Answer(Call(New("Vector4", {1.0, 2.0, 3.0, 4.0}), "copy"), Value()), "Vector4(1, 2, 3, 4)");

  // set_magnitude needs the child's normalize.
  Run({{"Vector3", {0.0, 3.0, 4.0}, "set_magnitude", {10.0}, "(0, 6, 8)", "self"}});
  // "(no error)" is the text for a call that threw nothing, so this line asks for some error
  // without fixing its wording.
  EXPECT_NE(Error(New("Vector"), "set_magnitude", {1.0}), "(no error)");
}

// Covers the methods that round in place, the comparison with a tolerance, and the text forms,
// where to_string must leave the vector alone even when it rounds.
TEST_F(Vectors, RoundingComparisonAndTextForms) {
  // Differs by 0.000005 in x, which still counts as equal, while the 0.1 in the vector below does
  // not.
  Value near = New("Vector2", {1.000005, 2.0});
  Value far = New("Vector2", {1.0, 2.1});
  Value lacking = New("Vector", {});
  // Halves round to the even neighbour: 2.5 to 2 and 3.5 to 4. force_even takes 1 off a value
  // whose whole part is odd and keeps the fraction: 3.7 becomes 2.7, -3 becomes -4, and 2.5 stays.
  // The debug text prints a whole number bare and others with two decimals, as in 5 and 2.50. For
  // Vector3 the direction is the angle out of the ground plane, hence 90 for (0, 0, 5).
  Run({
      {"Vector2", {1.7, -1.2}, "floor_values", {}, "(1, -2)", "self"},
      {"Vector2", {1.7, -1.2}, "ceil_values", {}, "(2, -1)", "self"},
      {"Vector2", {2.5, 3.5}, "round_values", {}, "(2, 4)", "self"},
      {"Vector3", {3.0, 4.0, -3.0}, "force_even", {}, "(2, 4, -4)", "self"},
      {"Vector2", {3.7, 2.5}, "force_even", {}, "(2.7, 2.5)", "self"},
      {"Vector2", {-3.5, 0.0}, "force_even", {}, "(-4.5, 0)", "self"},
      {"Vector2", {1.0, 2.0}, "equals_vector", {near}, "(1, 2)", "true"},
      {"Vector2", {1.0, 2.0}, "equals_vector", {far}, "(1, 2)", "false"},
      {"Vector2", {1.0, 2.0}, "equals_vector", {lacking}, "(1, 2)", "false"},
      {"Vector2", {0.0, -5.0}, "get_debug_text", {}, "(0, -5)", "\nMagnitude: 5\nDirection: 90"},
      {"Vector2", {1.5, -2.0}, "get_debug_text", {}, "(1.5, -2)", "\nMagnitude: 2.50\nDirection: 53.13"},
      {"Vector3", {0.0, 0.0, 5.0}, "get_debug_text", {}, "(0, 0, 5)", "\nMagnitude: 5\nDirection: 90"},
  });
  EXPECT_NE(Error(New("Vector"), "get_debug_text"), "(no error)");
  // to_string is the text of the vector, or of a rounded copy, leaving the vector as it was.
  Value v = New("Vector2", {1.5, 2.0});
  // The expected text comes from the string builtin itself, so the test does not depend on how a
  // struct is printed.
  EXPECT_EQ(Show(Call(v, "to_string")), Show(Builtin("string", {v})));
  EXPECT_EQ(Show(Call(v, "to_string", {Value(false)})), Show(Builtin("string", {v})));
  Value rounded = New("Vector2", {2.0, 2.0});
  EXPECT_EQ(Show(Call(v, "to_string", {Value(true)})), Show(Builtin("string", {rounded})));
  // Rounding must happen on a copy; done in place, it would have left (2, 2) here.
  EXPECT_EQ(Comps(v), "(1.5, 2)");
}

// Angles are in degrees with y pointing down: (0, -1) is 90 and (0, 1) is 270. The cases cover
// reading a direction, setting one while keeping the length, and turning about a pivot.
TEST_F(Vectors, Vector2DirectionsDistancesAndRotation) {
  Value target = New("Vector2", {10.0, 0.0});
  // The sign of a zero is part of the expected text, as in "-0". set_direction keeps the length,
  // so (3, 4) turned to 90 ends 5 units up at y = -5. With a pivot, the offset from it is turned:
  // (10, 0) about (5, 0) by 180 has offset (5, 0), which becomes (-5, 0) and lands on (0, 0). A
  // vector lying on its pivot has no offset and stays put.
  Run({
      {"Vector2", {1.0, 0.0}, "get_angle", {}, "(1, 0)", "-0"},
      {"Vector2", {0.0, -1.0}, "get_angle", {}, "(0, -1)", "90"},
      {"Vector2", {-1.0, 0.0}, "get_angle", {}, "(-1, 0)", "180"},
      {"Vector2", {0.0, 1.0}, "get_angle", {}, "(0, 1)", "270"},
      {"Vector2", {0.0, 0.0}, "get_angle", {}, "(0, 0)", "0"},
      {"Vector2", {1.0, -1.0}, "get_angle", {}, "(1, -1)", "45"},
      {"Vector2", {1.0, 1.0}, "get_angle", {}, "(1, 1)", "315"},
      {"Vector2", {2.0, 2.0}, "get_direction_to_components", {2.0, 10.0}, "(2, 2)", "270"},
      {"Vector2", {2.0, 2.0}, "get_direction_from_components", {2.0, 10.0}, "(2, 2)", "90"},
      {"Vector2", {2.0, 2.0}, "get_direction_to_vector", {V2(2, 10)}, "(2, 2)", "270"},
      {"Vector2", {2.0, 2.0}, "get_direction_from_vector", {V2(2, 10)}, "(2, 2)", "90"},
      {"Vector2", {0.0, 0.0}, "get_distance_to_components", {3.0, 4.0}, "(0, 0)", "5"},
      {"Vector2", {0.0, 0.0}, "get_distance_to_vector", {V2(3, 4)}, "(0, 0)", "5"},
      {"Vector2", {3.0, 4.0}, "set_direction", {90.0}, "(-0, -5)", "self"},
      {"Vector2", {0.0, 0.0}, "set_direction", {90.0}, "(-0, -0)", "self"},
      {"Vector2", {7.0, 7.0}, "set_magnitude_direction", {2.0, 180.0}, "(-2, 0)", "self"},
      {"Vector2", {7.0, 7.0}, "set_direction_unit", {0.0}, "(1, -0)", "self"},
      {"Vector2", {10.0, 0.0}, "rotate_set", {90.0}, "(0, -10)", "self"},
      {"Vector2", {10.0, 0.0}, "rotate_add", {90.0}, "(0, -10)", "self"},
      {"Vector2", {10.0, 0.0}, "rotate_add", {180.0, 5.0, 0.0}, "(0, 0)", "self"},
      {"Vector2", {3.0, 3.0}, "rotate_set", {45.0, 3.0, 3.0}, "(3, 3)", "self"},
      {"Vector2", {0.0, 0.0}, "move_toward", {target, 4.0}, "(0, 0)", "Vector2(4, 0)"},
      {"Vector2", {2.0, 3.0}, "get_direction_vector_to_components", {5.0, 1.0}, "(2, 3)", "Vector2(3, -2)"},
      {"Vector2", {-3.0, 0.000001}, "get_direction_vector_norm", {}, "(-3, 1e-06)", "Vector2(-1, 0)"},
      {"Vector2", {0.0, 0.0}, "get_direction_vector_norm", {}, "(0, 0)", "Vector2(0, 0)"},
      {"Vector2", {1.0, 2.0}, "to_3d", {}, "(1, 2)", "Vector3(1, 2, 0)"},
      {"Vector2", {1.0, 2.0}, "to_3d", {7.0}, "(1, 2)", "Vector3(1, 2, 7)"},
  });
  // move_toward answers the target itself when within reach, and never changes the vector.
  for (double reach : {20.0, 10.0, 9.999995}) {
    // Starts 10 away from the target. The reaches are more than enough, exactly enough, and
    // 0.000005 short, which the tolerance still accepts.
    Value v = New("Vector2");
    // Compares object pointers, not components. The caller receives the target itself, so writing
    // to the answer would change the target too.
    EXPECT_EQ(Call(v, "move_toward", {target, reach}).raw()->m_pObj, target.raw()->m_pObj) << reach;
    EXPECT_EQ(Comps(v), "(0, 0)");
  }
  // Only 0.000001 away from the target, so even a reach of 0 counts as arrival.
  Value here = New("Vector2", {10.0, 0.000001});
  EXPECT_EQ(Call(here, "move_toward", {target, 0.0}).raw()->m_pObj, target.raw()->m_pObj) << "too close to move";
}

TEST_F(Vectors, Vector2ComponentsMagnitudeAndLimits) {
  // set_components writes only when it gets two reals; otherwise the vector keeps its values and
  // still answers itself. normalize leaves very short vectors alone: (0.001, 0.002) has a squared
  // length of 0.000005 and stays. limit only shortens and set_min only lengthens, and a zero
  // vector has no direction to lengthen along. clamp_value uses x as the lower and y as the upper
  // bound, so with (0, 10) it turns 15 into 10 and -1 into 0.
  Run({
      {"Vector2", {3.0, 4.0}, "add_components", {1.0, 2.0}, "(4, 6)", "self"},
      {"Vector2", {3.0, 4.0}, "subtract_components", {1.0, 2.0}, "(2, 2)", "self"},
      {"Vector2", {3.0, 4.0}, "multiply_components", {2.0, 3.0}, "(6, 12)", "self"},
      {"Vector2", {4.0, 6.0}, "divide_components", {0.0, 2.0}, "(4, 3)", "self"},
      {"Vector2", {4.0, 6.0}, "divide_components", {0.000001, 2.0}, "(4, 3)", "self"},
      {"Vector2", {1.0, 2.0}, "set_components", {5.0, 6.0}, "(5, 6)", "self"},
      {"Vector2", {1.0, 2.0}, "set_components", {5.0}, "(1, 2)", "self"},
      {"Vector2", {1.0, 2.0}, "set_components", {5.0, S("6")}, "(1, 2)", "self"},
      {"Vector2", {1.0, 2.0}, "set_components", {Value(true), 6.0}, "(1, 2)", "self"},
      {"Vector2", {1.0, 2.0}, "equals_components", {1.0, 2.000001}, "(1, 2)", "true"},
      {"Vector2", {1.0, 2.0}, "equals_components", {1.0}, "(1, 2)", "false"},
      {"Vector2", {1.0, -2.0}, "negate", {}, "(-1, 2)", "self"},
      {"Vector2", {4.0, 2.0}, "get_ratio", {}, "(4, 2)", "2"},
      {"Vector2", {4.0, 0.0}, "get_ratio", {}, "(4, 0)", "0"},
      {"Vector2", {4.0, 0.000001}, "get_ratio", {}, "(4, 1e-06)", "0"},
      {"Vector2", {3.0, 4.0}, "get_magnitude", {}, "(3, 4)", "5"},
      {"Vector2", {3.0, 4.0}, "length_squared", {}, "(3, 4)", "25"},
      {"Vector2", {1.0, 1.0}, "length_squared", {}, "(1, 1)", "2"},
      {"Vector2", {3.0, 4.0}, "normalize", {}, "(0.6, 0.8)", "self"},
      {"Vector2", {0.0, 0.0}, "normalize", {}, "(0, 0)", "self"},
      {"Vector2", {0.001, 0.002}, "normalize", {}, "(0.001, 0.002)", "self"},
      {"Vector2", {0.6, 0.8}, "is_normalized", {}, "(0.6, 0.8)", "true"},
      {"Vector2", {1.0, 0.0}, "is_normalized", {}, "(1, 0)", "true"},
      {"Vector2", {0.0, 1.000005}, "is_normalized", {}, "(0, 1.000005)", "true"},
      {"Vector2", {2.0, 0.0}, "is_normalized", {}, "(2, 0)", "false"},
      {"Vector2", {0.0, 0.0}, "is_normalized", {}, "(0, 0)", "false"},
      {"Vector2", {1.0, 2.0}, "dot", {V2(3, 4)}, "(1, 2)", "11"},
      {"Vector2", {2.0, 0.0}, "dot_normalized", {V2(0, 5)}, "(2, 0)", "0"},
      {"Vector2", {2.0, 0.0}, "dot_normalized", {V2(3, 0)}, "(2, 0)", "1"},
      {"Vector2", {6.0, 8.0}, "limit", {5.0}, "(3, 4)", "self"},
      {"Vector2", {6.0, 8.0}, "limit", {10.0}, "(6, 8)", "self"},
      {"Vector2", {6.0, 8.0}, "limit", {20.0}, "(6, 8)", "self"},
      {"Vector2", {0.6, 0.8}, "set_min", {5.0}, "(3, 4)", "self"},
      {"Vector2", {0.0, 0.0}, "set_min", {5.0}, "(0, 0)", "self"},
      {"Vector2", {0.0, 10.0}, "clamp_value", {15.0}, "(0, 10)", "10"},
      {"Vector2", {0.0, 10.0}, "clamp_value", {-1.0}, "(0, 10)", "0"},
      {"Vector2", {10.0, 0.0}, "clamp_value", {5.0}, "(10, 0)", "0"},
      {"Vector2", {1.0, 1.0}, "is_approx_equal", {V2(1.05, 1), 0.1}, "(1, 1)", "true"},
      {"Vector2", {1.0, 1.0}, "is_approx_equal", {V2(1.2, 1), 0.1}, "(1, 1)", "false"},
      {"Vector2", {1.0, 1.0}, "is_approx_equal", {V2(1, 1)}, "(1, 1)", "false"},  // the default never holds
  });
  // Single precision, widened: the exact figure.
  EXPECT_EQ(Call(New("Vector2", {1.0, 1.0}), "get_magnitude").raw()->m_real, 1.4142135381698608);
  Value v = New("Vector2", {1.0, 1.0});
  EXPECT_EQ(Error(v, "add_components", {1.0}), "REAL argument incorrect type undefined");
  // The components are written one after another: x became 1 + 1 = 2, then y met the missing
  // argument. Unlike a call refused by the dispatch, this error leaves the vector half changed.
  EXPECT_EQ(Comps(v), "(2, 1)") << "x was written before the error";
}

// Separates what Vector3 redefines for three components from what it inherits from Vector2 and
// therefore applies to x and y alone.
TEST_F(Vectors, Vector3ComponentsLengthsAndTheGroundPlane) {
  // Here set_components skips an undefined argument, so (undefined, 7) on (1, 2, 3) gives (1, 7,
  // 3), and multiply_components skips the text "a". get_square sums all three squares to 14, while
  // the inherited length_squared gives 1 + 4 = 5. set_direction mixes the two: it takes the 3D
  // length of (3, 4, 12), which is 13, but writes only x and y, giving y = -13 beside an unchanged
  // z of 12.
  Run({
      {"Vector3", {1.0, 1.0, 1.0}, "add_components", {1.0, 2.0, 3.0}, "(2, 3, 4)", "self"},
      {"Vector3", {1.0, 1.0, 1.0}, "subtract_components", {1.0, 2.0, 3.0}, "(0, -1, -2)", "self"},
      {"Vector3", {1.0, 2.0, 3.0}, "multiply_real", {2.0}, "(2, 4, 6)", "self"},
      {"Vector3", {1.0, 2.0, 3.0}, "multiply_components", {2.0, S("a"), 3.0}, "(2, 2, 9)", "self"},
      {"Vector3", {2.0, 4.0, 8.0}, "divide_components", {2.0, 0.0, 4.0}, "(1, 4, 2)", "self"},
      {"Vector3", {2.0, 4.0, 8.0}, "divide_components", {0.000001, 2.0, 2.0}, "(2, 2, 4)", "self"},
      {"Vector3", {1.0, 2.0, 3.0}, "set_components", {Value(), 7.0}, "(1, 7, 3)", "self"},
      {"Vector3", {1.0, 2.0, 3.0}, "set_components", {4.0, 5.0, 6.0}, "(4, 5, 6)", "self"},
      {"Vector3", {1.0, 2.0, 3.0}, "equals_components", {1.0, 2.0, 3.000001}, "(1, 2, 3)", "true"},
      {"Vector3", {1.0, 2.0, 3.0}, "equals_components", {1.0, 2.0}, "(1, 2, 3)", "false"},
      {"Vector3", {1.0, 2.0, 3.0}, "to_array", {}, "(1, 2, 3)", "[1,2,3]"},
      {"Vector3", {0.0, 0.0, 0.0}, "get_distance_to_components", {2.0, 3.0, 6.0}, "(0, 0, 0)", "7"},
      {"Vector3", {1.0, 2.0, 2.0}, "get_magnitude", {}, "(1, 2, 2)", "3"},
      {"Vector3", {1.0, 2.0, 3.0}, "get_square", {}, "(1, 2, 3)", "14"},
      {"Vector3", {0.0, 0.0, 0.0}, "normalize", {}, "(0, 0, 0)", "self"},
      {"Vector3", {0.001, 0.002, 0.002}, "normalize", {}, "(0.001, 0.002, 0.002)", "self"},
      {"Vector3", {1.0, 0.0, 0.0}, "is_normalized", {}, "(1, 0, 0)", "true"},
      {"Vector3", {0.0, 0.0, 1.000005}, "is_normalized", {}, "(0, 0, 1.000005)", "true"},
      {"Vector3", {0.0, 0.0, 1.00001}, "is_normalized", {}, "(0, 0, 1.00001)", "false"},
      {"Vector3", {2.0, 0.0, 0.0}, "is_normalized", {}, "(2, 0, 0)", "false"},
      {"Vector3", {0.0, 0.0, 0.0}, "is_normalized", {}, "(0, 0, 0)", "false"},
      {"Vector3", {0.0, 0.0, 5.0}, "get_angle", {}, "(0, 0, 5)", "90"},
      {"Vector3", {0.0, 0.0, -5.0}, "get_angle", {}, "(0, 0, -5)", "-90"},
      {"Vector3", {3.0, 4.0, 0.0}, "get_angle", {}, "(3, 4, 0)", "0"},
      {"Vector3", {0.0, 0.0, 0.0}, "get_angle", {}, "(0, 0, 0)", "0"},
      {"Vector3", {0.0, 0.0, 0.000005}, "get_angle", {}, "(0, 0, 5e-06)", "0"},
      {"Vector3", {3.0, 4.0, 12.0}, "get_length_2d", {}, "(3, 4, 12)", "5"},
      {"Vector3", {0.0, -1.0, 7.0}, "get_angle_2d", {}, "(0, -1, 7)", "90"},
      {"Vector3", {1.0, 1.0, 0.0}, "get_angle_2d", {}, "(1, 1, 0)", "315"},
      {"Vector3", {6.0, 8.0, 7.0}, "limit_2d", {5.0}, "(3, 4, 7)", "self"},
      {"Vector3", {6.0, 8.0, 7.0}, "limit_2d", {10.0}, "(6, 8, 7)", "self"},
      {"Vector3", {3.0, 4.0, 9.0}, "limit_2d", {0.0}, "(0, 0, 9)", "self"},
      {"Vector3", {0.0, 0.0, 9.0}, "limit_2d", {0.0}, "(0, 0, 9)", "self"},
      {"Vector3", {1.0, 2.0, 3.0}, "get_2d", {}, "(1, 2, 3)", "Vector2(1, 2)"},
      {"Vector3", {1.0, 2.0, 3.0}, "set_2d", {V2(5, 6)}, "(5, 6, 3)", "self"},
      {"Vector3", {1.0, 2.0, 3.0}, "set_2d_components", {5.0, 6.0}, "(5, 6, 3)", "self"},
      {"Vector3", {1.0, 2.0, 3.0}, "add_vector_2d", {V2(1, 1)}, "(2, 3, 3)", "self"},
      {"Vector3", {1.0, 2.0, 3.0}, "negate", {}, "(-1, -2, 3)", "self"},       // Vector2's: z stays
      {"Vector3", {1.0, 2.0, 3.0}, "length_squared", {}, "(1, 2, 3)", "5"},    // Vector2's
      {"Vector3", {6.0, 8.0, 0.0}, "limit", {5.0}, "(3, 4, 0)", "self"},      // the 3D length
      {"Vector3", {3.0, 4.0, 12.0}, "set_direction", {90.0}, "(-0, -13, 12)", "self"},
  });
  // Compared exactly, not within a tolerance: the figure lies about 0.000001 above 45, so a change
  // in the precision of get_angle's steps shows up here.
  EXPECT_EQ(Call(New("Vector3", {1.0, 0.0, 1.0}), "get_angle").raw()->m_real, 45.000000980575535);
  EXPECT_EQ(Call(New("Vector3", {1.0, 1.0, 1.0}), "get_magnitude").raw()->m_real, 1.7320507764816284);
  Value n = New("Vector3", {0.0, 3.0, 4.0});
  Call(n, "normalize");
  // The length is 5, so the result is 3 / 5 and 4 / 5. The small tolerance allows for the last
  // binary digits of the quotients.
  ExpectNear(n, {0, 0.6, 0.8}, 1e-15, "normalize");
  EXPECT_EQ(Show(Call(n, "is_normalized")), "true");
  Value v = New("Vector3", {1.0, 1.0, 1.0});
  EXPECT_EQ(Error(v, "add_components", {1.0, 2.0}), "REAL argument incorrect type undefined");
  // x and y were already written, 1 + 1 and 1 + 2, when the missing third argument stopped the
  // addition at z.
  EXPECT_EQ(Comps(v), "(2, 3, 1)");
}

// Covers rotations, products, projection, perpendicular vectors, interpolation and matrices.
// Turned components carry tiny remainders of the cosine, so they are compared as numbers, while
// cases with plain results go through the text table.
TEST_F(Vectors, Vector3Geometry) {
  struct Turn {
    std::vector<Value> start;
    const char* method;
    std::vector<Value> args;
    std::vector<double> want;
  };
  // A positive quarter turn about z takes x to y, about x takes y to z, and about y takes z to x.
  // Without an axis, rotate only scales by the cosine: 180 degrees negates (1, 2, 3), and 90
  // degrees shrinks x to about 6e-17. lerp_to covers the given share of the gap: x goes from 1 to
  // 1 + 0.25 * 3 = 1.75.
  const Turn turns[] = {
      {{1.0, 0.0, 5.0}, "rotate_z", {90.0}, {0, 1, 5}},
      {{0.0, 1.0, 0.0}, "rotate_x", {90.0}, {0, 0, 1}},
      {{0.0, 0.0, 1.0}, "rotate_y", {90.0}, {1, 0, 0}},
      {{1.0, 2.0, 3.0}, "rotate_z", {0.0}, {1, 2, 3}},
      {{1.0, 0.0, 0.0}, "rotate", {90.0, New("Vector3", {0.0, 0.0, 1.0})}, {0, 1, 0}},
      {{1.0, 2.0, 3.0}, "rotate", {180.0}, {-1, -2, -3}},
      {{1.0, 0.0, 0.0}, "rotate", {90.0}, {6.123233995736766e-17, 0, 0}},
      {{1.0, 0.0, 0.0}, "lerp_to", {New("Vector3", {4.0, 8.0, 12.0}), 0.25}, {1.75, 2, 3}},
  };
  for (const Turn& t : turns) {
    Value v = New("Vector3", t.start);
    EXPECT_EQ(Answer(Call(v, t.method, t.args), v), "self") << t.method;
    // The tolerance is wide enough for the remainder of about 6e-17 that a cosine of 90 degrees
    // leaves where the table says 0.
    ExpectNear(v, t.want, 1e-15, t.method);
  }
  // The zero component of a turn is dcos(90), not 0.
  Value z = New("Vector3", {1.0, 0.0, 5.0});
  Call(z, "rotate_z", {90.0});
  EXPECT_EQ(Member(z, "x").raw()->m_real, 6.123233995736766e-17);
  // A rotation about an axis longer than 1 changes the length.
  Value stretched = New("Vector3", {1.0, 0.0, 0.0});
  // The axis has length 2 and stands square to the vector. About an axis of length 1 the vector
  // would keep its own length of 1.
  Call(stretched, "rotate", {30.0, New("Vector3", {0.0, 0.0, 2.0})});
  EXPECT_GT(std::abs(Call(stretched, "get_magnitude").raw()->m_real - 1.0), 0.1);

  Value identity = Builtin("matrix_build_identity");
  // A shift by (10, 20, 30) without rotation and with scale 1, so (1, 2, 3) must come out as (11,
  // 22, 33).
  Value moved = Builtin("matrix_build", {10.0, 20.0, 30.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0});
  // Swapping the operands of a cross product flips its sign, as the first two rows show. project
  // does not depend on the length of the axis, and a zero axis gives zeros rather than NaN.
  // orthogonalize answers (-y, x, 0), but uses (0, -z, y) when x and y are both near 0.
  // get_orthagonal sets the smallest component to 0 and prefers x on a tie. lerp_to does not clamp
  // its amount: 2 overshoots the goal to (8, 16, 24).
  Run({
      {"Vector3", {1.0, 0.0, 0.0}, "get_cross_product", {New("Vector3", {0.0, 1.0, 0.0})}, "(1, 0, 0)", "Vector3(0, 0, 1)"},
      {"Vector3", {0.0, 1.0, 0.0}, "get_cross_product", {New("Vector3", {1.0, 0.0, 0.0})}, "(0, 1, 0)", "Vector3(0, 0, -1)"},
      {"Vector3", {1.0, 0.0, 0.0}, "get_cross_product_components", {0.0, 1.0, 0.0}, "(1, 0, 0)", "Vector3(0, 0, 1)"},
      {"Vector3", {1.0, 2.0, 3.0}, "get_dot_product", {New("Vector3", {4.0, 5.0, 6.0})}, "(1, 2, 3)", "32"},
      {"Vector3", {2.0, 0.0, 0.0}, "get_dot_product_normalized", {New("Vector3", {0.0, 0.0, 3.0})}, "(2, 0, 0)", "0"},
      {"Vector3", {2.0, 0.0, 0.0}, "get_dot_product_normalized", {New("Vector3", {5.0, 0.0, 0.0})}, "(2, 0, 0)", "1"},
      {"Vector3", {3.0, 4.0, 5.0}, "project", {New("Vector3", {0.0, 0.0, 2.0})}, "(0, 0, 5)", "self"},
      {"Vector3", {3.0, 4.0, 5.0}, "project", {New("Vector3", {2.0, 0.0, 0.0})}, "(3, 0, 0)", "self"},
      {"Vector3", {3.0, 4.0, 5.0}, "project", {New("Vector3")}, "(0, 0, 0)", "self"},
      {"Vector3", {1.0, 2.0, 3.0}, "reflect", {}, "(1, 2, -3)", "self"},
      {"Vector3", {1.0, 2.0, 3.0}, "matrix_transform", {moved}, "(11, 22, 33)", "self"},
      {"Vector3", {1.0, 2.0, 3.0}, "matrix_transform", {identity}, "(1, 2, 3)", "self"},
      {"Vector3", {1.0, 2.0, 3.0}, "orthogonalize", {}, "(-2, 1, 0)", "self"},
      {"Vector3", {0.0, 0.0, 5.0}, "orthogonalize", {}, "(0, -5, 0)", "self"},
      {"Vector3", {0.000001, 0.0, 5.0}, "orthogonalize", {}, "(0, -5, 0)", "self"},
      {"Vector3", {0.0, 0.0, 0.0}, "orthogonalize", {}, "(0, -0, 0)", "self"},
      {"Vector3", {1.0, 2.0, 3.0}, "get_orthagonal", {}, "(1, 2, 3)", "Vector3(0, -3, 2)"},
      {"Vector3", {3.0, 1.0, 2.0}, "get_orthagonal", {}, "(3, 1, 2)", "Vector3(-2, 0, 3)"},
      {"Vector3", {3.0, 2.0, 1.0}, "get_orthagonal", {}, "(3, 2, 1)", "Vector3(-2, 3, 0)"},
      {"Vector3", {1.0, 1.0, 1.0}, "get_orthagonal", {}, "(1, 1, 1)", "Vector3(0, -1, 1)"},
      {"Vector3", {0.0, 0.0, 0.0}, "lerp_to", {New("Vector3", {4.0, 8.0, 12.0}), 0.25}, "(1, 2, 3)", "self"},
      {"Vector3", {0.0, 0.0, 0.0}, "lerp_to", {New("Vector3", {4.0, 8.0, 12.0}), 1.0}, "(4, 8, 12)", "self"},
      {"Vector3", {0.0, 0.0, 0.0}, "lerp_to", {New("Vector3", {4.0, 8.0, 12.0}), 2.0}, "(8, 16, 24)", "self"},
      {"Vector3", {1.0, 1.0, 1.0}, "get_direction_to_components", {1.0, 1.0, 1.0}, "(1, 1, 1)", "Vector3(0, 0, 0)"},
      {"Vector3", {0.0, 0.0, 5.0}, "set_magnitude_direction", {2.0, 90.0}, "(-0, -2, 5)", "self"},
      {"Vector3", {1.0, 1.0, 1.0}, "set_magnitude_direction", {5.0, 0.0}, "(5, -0, 1)", "self"},
  });
  Value from = New("Vector3");
  Value dir = Call(from, "get_direction_to_components", {3.0, 4.0, 0.0});
  ExpectNear(dir, {0.6, 0.8, 0}, 1e-7, "get_direction_to_components");
  // The vector form must agree with the component form for the same point.
  ExpectNear(Call(from, "get_direction_to_vector", {New("Vector3", {3.0, 4.0, 0.0})}), {0.6, 0.8, 0}, 1e-7, "to_vector");
  // project onto a vector without get_square: the method-call error, nothing written.
  Value p = New("Vector3", {1.0, 2.0, 3.0});
  EXPECT_NE(Error(p, "project", {V2(1, 0)}), "(no error)");
  EXPECT_EQ(Comps(p), "(1, 2, 3)");
  EXPECT_NE(Error(p, "matrix_transform", {5.0}), "(no error)");
  // The bad matrix is noticed before a component is written, so p still holds its first values.
  EXPECT_EQ(Comps(p), "(1, 2, 3)");
}

// Vector4 inherits from Vector3, so this covers its own four-component methods, the matrix product
// on a flat array of 16 elements, and what inherited methods do to w.
TEST_F(Vectors, Vector4ComponentsAndTheMatrix) {
  std::vector<Value> identity(16, Value(0.0));
  // The array holds a 4 by 4 matrix, so the diagonal lies at every fifth index.
  for (int i : {0, 5, 10, 15}) identity[static_cast<size_t>(i)] = 1.0;
  std::vector<Value> moved = identity;
  // Elements 12 to 14 hold the shift, and multiply_matrix scales them by w. With w = 1, x becomes
  // 1 + 10 = 11; with w = 0 the vector stays where it was.
  moved[12] = 10.0;
  moved[13] = 20.0;
  moved[14] = 30.0;
  // set_components writes undefined for each argument left out, where Vector3's keeps the old
  // value and Vector2's refuses the call. get_magnitude ignores w, so (3, 4, 0, 100) has length 5.
  // matrix_transform does not weight the shift by w: with w = 4 it still adds 10 to x, not 40.
  Run({
      {"Vector4", {1.0, 2.0, 3.0, 4.0}, "add_components", {1.0, 1.0, 1.0, 1.0}, "(2, 3, 4, 5)", "self"},
      {"Vector4", {1.0, 2.0, 3.0, 4.0}, "subtract_components", {1.0, 1.0, 1.0, 1.0}, "(0, 1, 2, 3)", "self"},
      {"Vector4", {1.0, 2.0, 3.0, 4.0}, "multiply_components", {2.0, 2.0, 2.0, 2.0}, "(2, 4, 6, 8)", "self"},
      {"Vector4", {2.0, 4.0, 6.0, 8.0}, "divide_components", {2.0, 0.0, 0.000001, 4.0}, "(1, 4, 6, 2)", "self"},
      {"Vector4", {9.0, 9.0, 9.0, 9.0}, "set_components", {1.0, 2.0}, "(1, 2, undefined, undefined)", "self"},
      {"Vector4", {1.0, 2.0, 3.0, 4.0}, "equals_components", {1.0, 2.0, 3.0, 4.000001}, "(1, 2, 3, 4)", "true"},
      {"Vector4", {1.0, 2.0, 3.0, 4.0}, "to_array", {}, "(1, 2, 3, 4)", "[1,2,3,4]"},
      {"Vector4", {1.0, 2.0, 3.0, 4.0}, "multiply_matrix", {Array(identity)}, "(1, 2, 3, 4)", "self"},
      {"Vector4", {1.0, 2.0, 3.0, 1.0}, "multiply_matrix", {Array(moved)}, "(11, 22, 33, 1)", "self"},
      {"Vector4", {1.0, 2.0, 3.0, 0.0}, "multiply_matrix", {Array(moved)}, "(1, 2, 3, 0)", "self"},
      {"Vector4", {3.0, 4.0, 0.0, 100.0}, "get_magnitude", {}, "(3, 4, 0, 100)", "5"},
      // Vector3's methods ending in set_components reach Vector4's, which sets w to undefined.
      {"Vector4", {1.0, 2.0, 3.0, 4.0}, "reflect", {}, "(1, 2, -3, undefined)", "self"},
      {"Vector4", {1.0, 2.0, 3.0, 4.0}, "rotate", {180.0}, "(-1, -2, -3, undefined)", "self"},
      {"Vector4", {1.0, 2.0, 3.0, 4.0}, "project", {New("Vector3", {2.0, 0.0, 0.0})}, "(1, 0, 0, undefined)", "self"},
      {"Vector4", {0.0, 0.0, 0.0, 4.0}, "lerp_to", {New("Vector3", {4.0, 8.0, 12.0}), 0.5}, "(2, 4, 6, undefined)", "self"},
      {"Vector4", {1.0, 2.0, 3.0, 4.0}, "matrix_transform", {Array(moved)}, "(11, 22, 33, undefined)", "self"},
      {"Vector4", {1.0, 2.0, 3.0, 4.0}, "orthogonalize", {}, "(-2, 1, 0, undefined)", "self"},
      {"Vector4", {0.0, 3.0, 4.0, 9.0}, "normalize", {}, "(0, 0.6, 0.8, 9)", "self"},  // Vector3's: w stays
  });
  // Twelve elements: the array read error for element 12, and the vector as it was.
  Value v = New("Vector4", {1.0, 2.0, 3.0, 4.0});
  // Keeps indices 0 to 11, so the first element of the shift is also the first one out of range.
  std::vector<Value> twelve(identity.begin(), identity.begin() + 12);
  EXPECT_EQ(Error(v, "multiply_matrix", {Array(twelve)}), "index out of bounds request 12 maximum size is 12");
  // x already needs element 12, so the error comes before there is a result to write, and the four
  // components stay whole.
  EXPECT_EQ(Comps(v), "(1, 2, 3, 4)");
  // A real in place of the array fails with a different error from the short array, again before
  // anything is written.
  EXPECT_EQ(Error(v, "multiply_matrix", {5.0}), "trying to index variable that is not an array");
  EXPECT_EQ(Comps(v), "(1, 2, 3, 4)");
}

}  // namespace Vectors_test
