// The fast paths' built-ins against the real built-ins, one table: the same arguments to both,
// the answers (kind and value, sign of zero kept) or the errors compared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "game/support/FastLists.h"
#include "graphics/GraphicsBuiltins.h"
#include "library/LibraryBuiltins.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/ScriptCall.h"
#include "script/ScriptException.h"
#include "testing/ScriptTestSupport.h"

namespace FastPaths_test {

namespace {

using kfl::Value;

// Each test runs an expression twice, once through the fast path inside a compiled script and once
// through the runtime's built-in table, and compares the two results as text. Fast parks the
// expression in g_fast, the harness calls the script t_fast_path by name, and the script leaves
// the answer in g_answer, which Describe turns into text. Builtin looks the built-in up by name
// and describes its answer or error in the same form. The expected texts thus come from the
// runtime and not from constants in the tables, so a new case needs only its arguments. The two
// globals hold one call at a time, so calls of Fast cannot be nested.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The value keeps the string kind even when its text reads as a number, such as "3". That makes
// all_real false, so a case with such an argument goes through the built-in's own conversion.
Value S(const char* t) {
  Value v;
  RValue_ConstructString(v.raw(), t);
  return v;
}

// The kind comes first in the text, so a real 1, an int64 1 and a bool true all differ. Seventeen
// significant digits tell any two finite doubles apart, and %g prints negative zero as -0, so a
// lost sign or a last-bit rounding shows up as a mismatch.
std::string Describe(const Value& v) {
  char buf[64];
  switch (v.kind()) {
    case VALUE_REAL: std::snprintf(buf, sizeof buf, "real %.17g", v.raw()->m_real); return buf;
    // A bool keeps its truth value in m_real, the field reals use.
    case VALUE_BOOL: return v.raw()->m_real != 0 ? "bool true" : "bool false";
    case VALUE_INT64: return "int64 " + std::to_string(v.raw()->m_i64);
    case VALUE_STRING: return std::string("string ") + kfl::text(v);
    case VALUE_UNDEFINED: return "undefined";
    // Any other kind is told by its number alone, so two different arrays give the same text.
    default: return "kind " + std::to_string(v.kind());
  }
}

// The fast path runs in a compiled function's frame, as the game's code runs it.
const std::function<Value(kfl::Frame&)>* g_fast = nullptr;
// The answer leaves the script through this global and not through the script's return value. It
// is written only when the expression completes; after an error it still holds what Fast put there
// before the call.
Value g_answer;
// The frame is built from the arguments of the script call, because the fast paths need a
// FrameBase to reach a built-in when they cannot work in place.
KFL_FN(kfl_Script_t_fast_path) {
  kfl::Frame f(code, self, other, result);
  g_answer = (*g_fast)(f);
  return f.ret();
}

// The test framework builds a new fixture for each test, so each one gets its own harness and goes
// through the registration again.
class FastPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    // The built-ins are registered before the harness is prepared, and both sides depend on them:
    // Builtin finds them by name, and a fast path falls back to them for arguments it does not
    // take.
    RegisterLanguageFunctions();
    RegisterScriptExceptionFunctions();
    Builtins_Register_Math();
    Builtins_Register_DataStructures();
    Builtins_Register_Arrays();
    // Walks the linked list of compiled code and gives the harness an entry for each script and
    // constructor, the flag telling the two apart. Fast calls t_fast_path by its name, so it has
    // to be among these entries; other kinds of code are passed over.
    for (kfl::Code* c = kfl::Code_First(); c; c = c->next) {
      if (c->kind == kfl::Kind::Script || c->kind == kfl::Kind::Constructor)
        h.AddScriptEntry(c->name(), c->kind == kfl::Kind::Constructor);
    }
    kfl::Code_ResetBound();
    ASSERT_TRUE(h.Prepare());
    // With this set, a script error arrives as the ZQKFLException that Builtin catches and turns
    // into text.
    h.SetErrorsThrow(true);
  }
  // The built-in called as a script calls it: its answer or "error: <message>".
  std::string Builtin(const char* name, std::vector<Value> args) {
    // The pointers lead into args, so the vector must not grow or shrink between this loop and the
    // call.
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value out;
    try {
      CallBuiltinByIndex(h.GlobalInstance(), h.GlobalInstance(), out.raw(), static_cast<int>(p.size()),
                         Function_FindBuiltin(name), p.data());
    } catch (const ZQKFLException& e) {
      // The runtime is told that the exception has been dealt with before the test goes on to call
      // more scripts.
      Exception_FinishCatch();
      return std::string("error: ") + e.MemberText("message");
    }
    return Describe(out);
  }
  // The built-in's answer itself (for making the lists).
  Value BuiltinValue(const char* name, std::vector<Value> args) {
    // No exception is caught here, so an error while a test builds its data ends that test and is
    // not mistaken for an answer.
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value out;
    CallBuiltinByIndex(h.GlobalInstance(), h.GlobalInstance(), out.raw(), static_cast<int>(p.size()),
                       Function_FindBuiltin(name), p.data());
    return out;
  }
  // Only the address of the function is kept. A lambda written in the argument list becomes a
  // temporary that lives until the end of the full expression, which covers the call; the pointer
  // must not be used after that.
  std::string Fast(const std::function<Value(kfl::Frame&)>& fast) {
    g_fast = &fast;
    // Clears the answer of the call before, so no old value can pass for a new one.
    g_answer = Value();
    const std::string error = h.CallForError("kfl_Script_t_fast_path");
    // An empty text from the harness means the call ended without an error. The prefix matches the
    // one Builtin uses, so errors compare by their message.
    return error.empty() ? Describe(g_answer) : "error: " + error;
  }
  CScriptHarness h;
};

TEST_F(FastPaths, AnswerAsTheBuiltins) {
  using A = std::vector<Value>;
  using F = std::function<Value(kfl::Frame&, const A&)>;
  // The wrappers give every fast path one shape, a frame and a list of arguments, so a single
  // table can hold them all. Each passes Values, which selects the overloads that take a frame and
  // check the kinds, not the plain double ones.
  const F clamp = [](kfl::Frame& f, const A& a) { return kfl::fast::clamp(f, a[0], a[1], a[2]); };
  const F sign = [](kfl::Frame& f, const A& a) { return kfl::fast::sign(f, a[0]); };
  const F min = [](kfl::Frame& f, const A& a) { return kfl::fast::min(f, a[0], a[1], a[2]); };
  const F max = [](kfl::Frame& f, const A& a) { return kfl::fast::max(f, a[0], a[1], a[2]); };
  const F distance = [](kfl::Frame& f, const A& a) {
    return kfl::fast::point_distance_3d(f, a[0], a[1], a[2], a[3], a[4], a[5]);
  };
  const F dot = [](kfl::Frame& f, const A& a) { return kfl::fast::dot_product_3d(f, a[0], a[1], a[2], a[3], a[4], a[5]); };
  const F lerp = [](kfl::Frame& f, const A& a) { return kfl::fast::lerp(f, a[0], a[1], a[2]); };
  const F sqr = [](kfl::Frame& f, const A& a) { return kfl::fast::sqr(f, a[0]); };
  const F sqrt = [](kfl::Frame& f, const A& a) { return kfl::fast::sqrt(f, a[0]); };
  // The forms with two arguments are overloads of their own, with their line taken from a source
  // location, so they get their own wrappers while the built-in's name stays the same.
  const F min2 = [](kfl::Frame& f, const A& a) { return kfl::fast::min(f, a[0], a[1]); };
  const F max2 = [](kfl::Frame& f, const A& a) { return kfl::fast::max(f, a[0], a[1]); };
  // The pointer leads to one of the wrappers above, which must outlive the table.
  struct Case {
    const char* what;
    const char* builtin;
    const F* fast;
    A args;
  };
  // Several rows are chosen so that a different order of work would show. For clamp(-1, 5, 0) the
  // low bound gives 5 and the high bound then gives 0. In the row that sums x and y first, 1e16 +
  // 1 rounds back to 1e16 and the last term leaves 0, while adding the z term before the y term
  // would give 1. The coordinates 100000000.1 and 100000000.7 both become the float 100000000, so
  // their distance is 0 and not about 0.6.
  const Case cases[] = {
      {"clamp inside", "clamp", &clamp, {2.5, 0.0, 5.0}},
      {"clamp below", "clamp", &clamp, {-1.0, 0.0, 5.0}},
      {"clamp above", "clamp", &clamp, {7.0, 0.0, 5.0}},
      {"clamp low above high, value below both", "clamp", &clamp, {-1.0, 5.0, 0.0}},
      {"clamp low above high, value between", "clamp", &clamp, {2.0, 5.0, 0.0}},
      {"clamp low above high, value above both", "clamp", &clamp, {9.0, 5.0, 0.0}},
      {"clamp NaN value", "clamp", &clamp, {kNaN, 0.0, 1.0}},
      {"clamp NaN low", "clamp", &clamp, {0.5, kNaN, 1.0}},
      {"clamp NaN high", "clamp", &clamp, {0.5, 0.0, kNaN}},
      {"clamp infinities", "clamp", &clamp, {kInf, -kInf, 3.0}},
      {"clamp -0 against 0", "clamp", &clamp, {-0.0, 0.0, 1.0}},
      {"clamp within the epsilon is exact", "clamp", &clamp, {1.000001, 0.0, 1.0}},
      {"clamp a string", "clamp", &clamp, {S("3"), 0.0, 5.0}},
      {"clamp undefined", "clamp", &clamp, {Value(), 0.0, 5.0}},
      {"clamp an int64", "clamp", &clamp, {kfl::int64(9), 0.0, 5.0}},
      {"clamp a bool", "clamp", &clamp, {Value(true), 0.0, 0.5}},
      {"sign negative", "sign", &sign, {-3.0}},
      {"sign zero and -0", "sign", &sign, {-0.0}},
      {"sign tiny positive", "sign", &sign, {1e-300}},
      {"sign NaN", "sign", &sign, {kNaN}},
      {"sign a string", "sign", &sign, {S("-2")}},
      {"sign undefined", "sign", &sign, {Value()}},
      {"sign an int64", "sign", &sign, {kfl::int64(-4)}},
      {"min tie keeps the first (-0 before 0)", "min", &min, {-0.0, 0.0, 1.0}},
      {"min tie keeps the first (0 before -0)", "min", &min, {0.0, -0.0, 1.0}},
      {"min later NaN passed over", "min", &min, {1.0, kNaN, 0.5}},
      {"min NaN first stays", "min", &min, {kNaN, 1.0, 0.5}},
      {"min within the epsilon is exact", "min", &min, {1.0, 0.999999, 2.0}},
      {"min a string", "min", &min, {1.0, S("0"), 2.0}},
      {"min undefined", "min", &min, {1.0, Value(), 2.0}},
      {"min a bool", "min", &min, {1.0, Value(false), 2.0}},
      {"max tie keeps the first", "max", &max, {0.0, -0.0, -1.0}},
      {"max later NaN passed over", "max", &max, {1.0, kNaN, 0.5}},
      {"max infinity", "max", &max, {1.0, kInf, 0.5}},
      {"max an int64", "max", &max, {1.0, kfl::int64(3), 2.0}},
      {"max a string", "max", &max, {1.0, S("3"), 2.0}},
      {"distance exact in single precision", "point_distance_3d", &distance, {0.0, 0.0, 0.0, 1.0, 2.0, 2.0}},
      {"distance of (1, 1, 1)", "point_distance_3d", &distance, {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}},
      {"distance rounds each coordinate first", "point_distance_3d", &distance,
       {100000000.1, 0.0, 0.0, 100000000.7, 0.0, 0.0}},
      {"distance NaN", "point_distance_3d", &distance, {kNaN, 0.0, 0.0, 1.0, 0.0, 0.0}},
      {"distance beyond float range", "point_distance_3d", &distance, {0.0, 0.0, 0.0, 1e300, 0.0, 0.0}},
      {"distance a string", "point_distance_3d", &distance, {S("1"), 0.0, 0.0, 0.0, 0.0, 0.0}},
      {"distance undefined", "point_distance_3d", &distance, {Value(), 0.0, 0.0, 0.0, 0.0, 0.0}},
      {"dot sums x and y first", "dot_product_3d", &dot, {1e16, 1.0, 1.0, 1.0, 1.0, -1e16}},
      {"dot NaN", "dot_product_3d", &dot, {kNaN, 0.0, 0.0, 1.0, 0.0, 0.0}},
      {"dot infinity times 0", "dot_product_3d", &dot, {kInf, 1.0, 0.0, 0.0, 1.0, 0.0}},
      {"dot -0 terms", "dot_product_3d", &dot, {-0.0, 0.0, -0.0, 1.0, -1.0, 1.0}},
      {"dot a string", "dot_product_3d", &dot, {S("2"), 0.0, 0.0, 1.0, 0.0, 0.0}},
      {"dot undefined", "dot_product_3d", &dot, {Value(), 0.0, 0.0, 1.0, 0.0, 0.0}},
      {"lerp inside", "lerp", &lerp, {10.0, 20.0, 0.25}},
      {"lerp beyond the ends", "lerp", &lerp, {10.0, 20.0, -1.5}},
      {"lerp rounding of a tiny step", "lerp", &lerp, {1e16, 1e16 + 2, 0.5}},
      {"lerp NaN t", "lerp", &lerp, {1.0, 2.0, kNaN}},
      {"lerp infinite end", "lerp", &lerp, {1.0, kInf, 0.0}},
      {"lerp a bool", "lerp", &lerp, {0.0, 2.0, Value(true)}},
      {"sqr negative", "sqr", &sqr, {-3.0}},
      {"sqr NaN", "sqr", &sqr, {kNaN}},
      {"sqr an int64", "sqr", &sqr, {kfl::int64(4)}},
      {"sqrt", "sqrt", &sqrt, {2.0}},
      {"sqrt -0", "sqrt", &sqrt, {-0.0}},
      {"sqrt negative", "sqrt", &sqrt, {-1e-300}},
      {"sqrt NaN", "sqrt", &sqrt, {kNaN}},
      {"sqrt infinity", "sqrt", &sqrt, {kInf}},
      {"sqrt a string", "sqrt", &sqrt, {S("9")}},
      {"min of two, tie keeps the first", "min", &min2, {0.0, -0.0}},
      {"min of two, lower second", "min", &min2, {0.0, -2.0}},
      {"min of two, later NaN passed over", "min", &min2, {0.0, kNaN}},
      {"min of two, NaN first stays", "min", &min2, {kNaN, 0.0}},
      {"min of two, a string", "min", &min2, {0.0, S("-1")}},
      {"max of two, tie keeps the first", "max", &max2, {-0.0, 0.0}},
      {"max of two, higher second", "max", &max2, {0.0, 0.5}},
      {"max of two, later NaN passed over", "max", &max2, {1.0, kNaN}},
      {"max of two, undefined", "max", &max2, {1.0, Value()}},
  };
  for (const Case& c : cases) {
    // The row is bound by reference, which is enough because Fast finishes the call before the
    // loop moves on.
    const std::function<Value(kfl::Frame&)> run = [&](kfl::Frame& f) { return (*c.fast)(f, c.args); };
    EXPECT_EQ(Fast(run), Builtin(c.builtin, c.args)) << c.what;
  }
}

// The point read into reals against the built-in's array read the same way: the three numbers
// (all 17 digits, so a single-precision rounding shows) or the error.
TEST_F(FastPaths, TransformedVertexAnswersAsTheBuiltin) {
  // Only this test needs the matrix built-ins, so they are registered here and not in SetUp.
  Builtins_Register_MatrixBuilders();
  // Creates the array at its full length, filled with zeros, then sets one element at a time so
  // each keeps its own kind. The copies of the Value passed to array_set refer to the same array,
  // so the writes are seen through the one returned.
  auto array = [&](const std::vector<Value>& m) {
    Value a = BuiltinValue("array_create", {double(m.size()), 0.0});
    for (size_t i = 0; i < m.size(); ++i) BuiltinValue("array_set", {a, double(i), m[i]});
    return a;
  };
  // Going through double makes each element a real, also those written as 0 or 1 in the lists.
  auto reals = [](std::vector<double> m) { return std::vector<Value>(m.begin(), m.end()); };
  // The numbers do not fit a float exactly, so arithmetic done in double would give other digits.
  // Element 12, for example, is 1000000.3 and becomes 1000000.3125 as a float, where neighbouring
  // values are 0.0625 apart.
  const std::vector<Value> turned = reals({0.1, 0.7, -0.3, 0, -0.7, 0.1, 0.2, 0, 0.3, 0.2, 0.9, 0, 1e6 + 0.3, -2.5, 7.1, 1});
  // Four variants of the same matrix, each with one change. The string and the int64 make the
  // in-place path refuse the matrix; the NaN is still a real, and a 17th element is still within
  // "at least 16", so those two are worked in place.
  std::vector<Value> text = turned, longer = turned, nan = turned, int64 = turned;
  text[5] = S("0.5");
  longer.push_back(3.0);
  nan[4] = kNaN;
  int64[12] = kfl::int64(4);
  // The coordinates are Values and not doubles, so that a row can hold a string or undefined.
  struct Case {
    const char* what;
    Value matrix;
    std::vector<Value> point;
  };
  const Case cases[] = {
      {"identity", array(reals({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})), {1.0, 2.0, 3.0}},
      {"turned and far off, single precision", array(turned), {0.123456789, -3.3, 1e5 + 0.01}},
      {"point beyond float range", array(turned), {1e300, 0.0, 0.0}},
      {"NaN in the matrix", array(nan), {1.0, 1.0, 1.0}},
      {"more than 16 elements", array(longer), {1.0, 2.0, 3.0}},
      {"a string element", array(text), {1.0, 2.0, 3.0}},
      {"an int64 element", array(int64), {1.0, 2.0, 3.0}},
      {"a string coordinate", array(turned), {S("2"), 0.0, 0.0}},
      {"an undefined coordinate", array(turned), {Value(), 0.0, 0.0}},
      {"15 elements", array(reals({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0})), {1.0, 2.0, 3.0}},
      {"no array", Value(3.0), {1.0, 2.0, 3.0}},
  };
  // A double printed this way takes at most 24 characters, so three of them with two spaces and
  // the terminator need 75 of the 96.
  auto show = [](const double* p) {
    char b[96];
    std::snprintf(b, sizeof b, "%.17g %.17g %.17g", p[0], p[1], p[2]);
    return std::string(b);
  };
  for (const Case& c : cases) {
    std::string fastReals, fastDoubles;
    // Only the first coordinate is looked at. In the table a coordinate that is not a real always
    // comes first, and a new row must keep to that, because the double overload below reads m_real
    // from all three.
    const bool reals3 = c.point[0].kind() == VALUE_REAL;
    const std::function<Value(kfl::Frame&)> run = [&](kfl::Frame& f) {
      double p[3];
      kfl::fast::matrix_transform_vertex(f, c.matrix, c.point[0], c.point[1], c.point[2], p);
      fastReals = show(p);
      if (reals3) {
        // The second overload takes plain doubles. It runs after the first in the same frame, so
        // if the first one throws, both texts are left as they were.
        kfl::fast::matrix_transform_vertex(f, c.matrix, c.point[0].raw()->m_real, c.point[1].raw()->m_real,
                                           c.point[2].raw()->m_real, p);
        fastDoubles = show(p);
      }
      // The points leave through the captured strings, so the script's answer is undefined and
      // Fast returns the text "undefined" exactly when no error occurred.
      return Value();
    };
    const std::string error = Fast(run);
    std::string builtin;
    // The try block covers both the call and the reading of the answer's elements, since an error
    // from either has to match the fast side, which also does both in one call.
    try {
      std::vector<RValue*> p;
      std::vector<Value> args = {c.matrix, c.point[0], c.point[1], c.point[2]};
      for (Value& v : args) p.push_back(v.raw());
      Value out;
      CallBuiltinByIndex(h.GlobalInstance(), h.GlobalInstance(), out.raw(), 4, Function_FindBuiltin("matrix_transform_vertex"),
                         p.data());
      double q[3];
      // Reads the elements with the same conversions as read_vertex.
      for (int k = 0; k < 3; ++k) q[k] = kfl::real(kfl::at(out, k));
      builtin = show(q);
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      builtin = std::string("error: ") + e.MemberText("message");
    }
    // The fast side raised an error, so there is no point to compare and the messages must agree.
    // When only the built-in fails, the comparison below sets numbers against an error text and
    // fails as well.
    if (error != "undefined") {
      EXPECT_EQ(error, builtin) << c.what;
      continue;
    }
    EXPECT_EQ(fastReals, builtin) << c.what;
    if (reals3) {
      EXPECT_EQ(fastDoubles, builtin) << c.what;
    }
  }
}

TEST_F(FastPaths, ListReadsAnswerAsTheBuiltins) {
  const Value list = BuiltinValue("ds_list_create", {});
  for (const Value& v : {Value(4.0), S("four"), Value(4.0)}) BuiltinValue("ds_list_add", {list, v});
  // No list is created after this one is destroyed, so its number cannot come to name a live list
  // during the test.
  const Value gone = BuiltinValue("ds_list_create", {});
  BuiltinValue("ds_list_destroy", {gone});
  const Value number = Value(kfl::real(list));  // the list's number as a real
  // These take different ways through ds_index. The string, undefined and -1.0 are refused and go
  // to the built-in, while 0.5 passes the range check and is cut to index 0. The names below
  // follow the same order.
  const Value lists[] = {list, number, gone, S("0"), Value(), Value(-1.0), Value(0.5)};
  const char* names[] = {"the list", "its number", "a destroyed list", "a string", "undefined", "-1", "0.5"};
  for (size_t i = 0; i < std::size(lists); ++i) {
    const Value& l = lists[i];
    // list_size gives an int; it is widened to a double because the built-in answers with a real.
    EXPECT_EQ(Fast([&](kfl::Frame& f) { return Value(static_cast<double>(kfl::fast::list_size(f, l))); }),
              Builtin("ds_list_size", {l}))
        << "size of " << names[i];
    // The list has three entries, so 3 is the first position past the end and -1 lies before the
    // start.
    for (int p : {0, 1, 3, -1}) {
      EXPECT_EQ(Fast([&](kfl::Frame& f) { return kfl::fast::list_value(f, l, p); }),
                Builtin("ds_list_find_value", {l, Value(static_cast<double>(p))}))
          << "value " << p << " of " << names[i];
    }
    // The 4.0 occurs twice and "four" once; the string "4" checks whether text matches a number,
    // and 5.0 is absent.
    for (const Value& v : {Value(4.0), S("four"), S("4"), Value(5.0)}) {
      const std::string index = Builtin("ds_list_find_index", {l, v});
      // list_has answers yes or no where the built-in gives a position, so the expected text is
      // converted. For "four" the built-in says "real 1", which becomes "bool true"; "real -1"
      // becomes "bool false", and an error text is kept as it is.
      const std::string want = index.rfind("error", 0) == 0 ? index : index == "real -1" ? "bool false" : "bool true";
      EXPECT_EQ(Fast([&](kfl::Frame& f) { return Value(kfl::fast::list_has(f, l, v)); }), want)
          << Describe(v) << " in " << names[i];
    }
  }
}

// ds_map_find_value read in place against the built-in: keys present and absent of each kind the
// walks use (the regions' text keys, arrays by identity, reals), on a map and on names of none.
TEST_F(FastPaths, MapReadsAnswerAsTheBuiltin) {
  // Two arrays with equal contents but separate identities. Only the first is used as a key, so
  // asking for the second shows whether a lookup goes by contents.
  const Value array = BuiltinValue("array_create", {Value(2.0), Value(1.0)});
  const Value twin = BuiltinValue("array_create", {Value(2.0), Value(1.0)});
  const Value map = BuiltinValue("ds_map_create", {});
  // The stored values are of several kinds (real, string, bool), so the copy out of the map is
  // checked for the kind as well as the value.
  BuiltinValue("ds_map_set", {map, S("0,0,-1"), Value(3.0)});
  BuiltinValue("ds_map_set", {map, S("1,0,-1"), S("three")});
  BuiltinValue("ds_map_set", {map, array, Value(true)});
  BuiltinValue("ds_map_set", {map, Value(4.0), Value(5.0)});
  const Value gone = BuiltinValue("ds_map_create", {});
  BuiltinValue("ds_map_destroy", {gone});
  const Value list = BuiltinValue("ds_list_create", {});
  // The list is a reference of the wrong kind: ds_index compares the upper 32 bits with the map's
  // kind and refuses it, so the built-in decides the answer.
  const Value maps[] = {map, Value(kfl::real(map)), gone, list, S("0"), Value(), Value(-1.0)};
  const char* names[] = {"the map", "its number", "a destroyed map", "a list", "a string", "undefined", "-1"};
  // Besides the four keys that were set, this asks for an unused text, the twin array, the text
  // "4" beside the number 4.0, and undefined.
  const Value keys[] = {S("0,0,-1"), S("1,0,-1"), S("0,0,0"), array, twin, Value(4.0), S("4"), Value()};
  for (size_t i = 0; i < std::size(maps); ++i) {
    for (size_t k = 0; k < std::size(keys); ++k) {
      EXPECT_EQ(Fast([&](kfl::Frame& f) { return kfl::fast::map_value(f, maps[i], keys[k]); }),
                Builtin("ds_map_find_value", {maps[i], keys[k]}))
          << "key " << k << " in " << names[i];
    }
  }
  // The map holds an array as a key, so it is destroyed while the harness still exists.
  BuiltinValue("ds_map_destroy", {map});
  BuiltinValue("ds_list_destroy", {list});
}

// The positions of a list's entries, indexed once, against ds_list_find_index: arrays and structs
// by identity at their first place, everything else through the built-in, on a list that reads in
// place and on names that are no list.
TEST_F(FastPaths, ListPositionsAnswerAsTheBuiltin) {
  // Each call makes a new array with the same contents, so the arrays below can be told apart only
  // by identity.
  auto array = [&] { return BuiltinValue("array_create", {Value(2.0), Value(1.0)}); };
  auto object = [] {
    Value v;
    RValue_CreateStruct(v.raw());
    return v;
  };
  // The twin is never put in the list, so it must not be found although its contents equal those
  // of a and b.
  const Value a = array(), b = array(), twin = array(), s = object(), t = object(), none = Value();
  const Value list = BuiltinValue("ds_list_create", {});
  // Repeats are placed on purpose: a stands at 1 and 4, s at 2 and 6. The index keeps the first
  // place it sees, so the answers are 1 for a, 2 for s, 3 for b and 8 for t.
  for (const Value& v : {Value(4.0), a, s, b, a, S("four"), s, Value(), t})
    BuiltinValue("ds_list_add", {list, v});
  const Value gone = BuiltinValue("ds_list_create", {});
  BuiltinValue("ds_list_destroy", {gone});
  const Value lists[] = {list, Value(kfl::real(list)), gone, S("0")};
  const char* names[] = {"the list", "its number", "a destroyed list", "a string"};
  // The arrays and structs are answered from the index, with -1 for the twin and the new struct.
  // The numbers, strings and undefined have no identity key and go to the built-in.
  const Value asked[] = {a, b, s, t, twin, object(), Value(4.0), S("four"), S("4"), none, Value(7.0)};
  for (size_t i = 0; i < std::size(lists); ++i) {
    for (size_t k = 0; k < std::size(asked); ++k) {
      const Value& l = lists[i];
      const Value& v = asked[k];
      // A new index is built for each question here. For the destroyed list and the string nothing
      // is indexed, and each find passes to the built-in with its errors.
      EXPECT_EQ(Fast([&](kfl::Frame& f) { return kfl::fast::ListPositions(f, l).find(v); }),
                Builtin("ds_list_find_index", {l, v}))
          << "value " << k << " in " << names[i];
    }
  }
  // One index answers many values, in any order
  std::string want;
  for (const Value& v : asked) want += Builtin("ds_list_find_index", {list, v}) + ";";
  std::string got;
  Fast([&](kfl::Frame& f) {
    // The list must stay unchanged while this object lives, since positions are read once in the
    // constructor. The calls below only look values up.
    const kfl::fast::ListPositions positions(f, list);
    for (const Value& v : asked) got += Describe(positions.find(v)) + ";";
    return Value();
  });
  // An error partway through would leave the text short, so it shows here although the result of
  // Fast is not used.
  EXPECT_EQ(got, want);
  BuiltinValue("ds_list_destroy", {list});  // before the harness frees the arrays it holds
}

}  // namespace

}  // namespace FastPaths_test
