#pragma once
// The game's fast paths: work a compiled function does in place of a call whose answer it knows,
// a built-in on reals or a method that is still the family's own. Each gives what the call gives.
// Under the build switch KFL_NO_FAST_PATHS the calls run instead (the game's tests run once more
// that way), so the path the scripts specify stays tested.
#include <cmath>
#include <source_location>

#include "game/support/kfl.h"
#include "library/math/MathDirect.h"

namespace kfl::fast {

#ifdef KFL_NO_FAST_PATHS
inline constexpr bool kOn = false;
#else
inline constexpr bool kOn = true;
#endif

// A method looked up by name that is still `function`: its work may be done in place of the call.
inline bool own(Ref method, ScriptFunction function) { return kOn && is_method_of(method, function); }

// Built-ins on reals, computed as the built-ins compute them (the table test holds them to the
// built-ins, edge inputs included).
// clamp: the larger of x and low, then the smaller of that and high (a low above high gives high).
inline double clamp(double x, double low, double high) {
  const double v = x < low ? low : x;
  return high < v ? high : v;
}
// sign: a NaN counts as negative.
inline double sign(double x) { return Math_Sign(x); }
// min and max of three: a later value replaces the one found only when strictly smaller (larger),
// so a tie keeps the first and a later NaN never wins.
inline double min(double a, double b, double c) {
  double r = a;
  if (b < r) r = b;
  if (c < r) r = c;
  return r;
}
inline double max(double a, double b, double c) {
  double r = a;
  if (b > r) r = b;
  if (c > r) r = c;
  return r;
}
// point_distance_3d: each coordinate taken as a float, the rest in single precision.
inline double point_distance_3d(double x1, double y1, double z1, double x2, double y2, double z2) {
  const float dx = static_cast<float>(x2) - static_cast<float>(x1);
  const float dy = static_cast<float>(y2) - static_cast<float>(y1);
  const float dz = static_cast<float>(z2) - static_cast<float>(z1);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// dot_product_3d: (x1 x2 + y1 y2) + z1 z2 in double precision.
inline double dot_product_3d(double x1, double y1, double z1, double x2, double y2, double z2) {
  return x1 * x2 + y1 * y2 + z1 * z2;
}
// lerp: p + (q - p) t.
inline double lerp(double p, double q, double t) { return p + (q - p) * t; }
inline double sqr(double x) { return x * x; }
// min and max of two: the second only when strictly smaller (larger), so a tie keeps the first.
inline double min(double a, double b) { return b < a ? b : a; }
inline double max(double a, double b) { return b > a ? b : a; }

// The built-ins on any values where a frame runs: in place while every argument is a real,
// otherwise (and with the fast paths off) the built-in itself, with its conversions and errors.
inline bool all_real(const Arg& a) { return (a.ptr()->m_kind & kKindMask) == VALUE_REAL; }
template <class... A>
inline bool all_real(const Arg& a, const A&... rest) {
  return all_real(a) && all_real(rest...);
}
inline double real_of(const Arg& a) { return a.ptr()->m_real; }

inline Value clamp(const FrameBase& f, const Arg& x, const Arg& low, const Arg& high, int32_t line = __builtin_LINE()) {
  if (kOn && all_real(x, low, high)) return Value(clamp(real_of(x), real_of(low), real_of(high)));
  return f.builtin(FnAt("clamp"_b, line), Ref(x.ptr()), Ref(low.ptr()), Ref(high.ptr()));
}
inline Value sign(const FrameBase& f, const Arg& x, int32_t line = __builtin_LINE()) {
  if (kOn && all_real(x)) return Value(sign(real_of(x)));
  return f.builtin(FnAt("sign"_b, line), Ref(x.ptr()));
}
// min and max answer the winning argument itself: a copy of the value, whatever its kind.
inline Value min(const FrameBase& f, const Arg& a, const Arg& b, const Arg& c, int32_t line = __builtin_LINE()) {
  if (kOn && all_real(a, b, c)) return Value(min(real_of(a), real_of(b), real_of(c)));
  return f.builtin(FnAt("min"_b, line), Ref(a.ptr()), Ref(b.ptr()), Ref(c.ptr()));
}
inline Value max(const FrameBase& f, const Arg& a, const Arg& b, const Arg& c, int32_t line = __builtin_LINE()) {
  if (kOn && all_real(a, b, c)) return Value(max(real_of(a), real_of(b), real_of(c)));
  return f.builtin(FnAt("max"_b, line), Ref(a.ptr()), Ref(b.ptr()), Ref(c.ptr()));
}
inline Value point_distance_3d(const FrameBase& f, const Arg& x1, const Arg& y1, const Arg& z1, const Arg& x2,
                               const Arg& y2, const Arg& z2, int32_t line = __builtin_LINE()) {
  if (kOn && all_real(x1, y1, z1, x2, y2, z2))
    return Value(point_distance_3d(real_of(x1), real_of(y1), real_of(z1), real_of(x2), real_of(y2), real_of(z2)));
  return f.builtin(FnAt("point_distance_3d"_b, line), Ref(x1.ptr()), Ref(y1.ptr()), Ref(z1.ptr()), Ref(x2.ptr()),
                   Ref(y2.ptr()), Ref(z2.ptr()));
}

inline Value dot_product_3d(const FrameBase& f, const Arg& x1, const Arg& y1, const Arg& z1, const Arg& x2, const Arg& y2,
                            const Arg& z2, int32_t line = __builtin_LINE()) {
  if (kOn && all_real(x1, y1, z1, x2, y2, z2))
    return Value(dot_product_3d(real_of(x1), real_of(y1), real_of(z1), real_of(x2), real_of(y2), real_of(z2)));
  return f.builtin(FnAt("dot_product_3d"_b, line), Ref(x1.ptr()), Ref(y1.ptr()), Ref(z1.ptr()), Ref(x2.ptr()),
                   Ref(y2.ptr()), Ref(z2.ptr()));
}
inline Value lerp(const FrameBase& f, const Arg& p, const Arg& q, const Arg& t, int32_t line = __builtin_LINE()) {
  if (kOn && all_real(p, q, t)) return Value(lerp(real_of(p), real_of(q), real_of(t)));
  return f.builtin(FnAt("lerp"_b, line), Ref(p.ptr()), Ref(q.ptr()), Ref(t.ptr()));
}
inline Value sqr(const FrameBase& f, const Arg& x, int32_t line = __builtin_LINE()) {
  if (kOn && all_real(x)) return Value(sqr(real_of(x)));
  return f.builtin(FnAt("sqr"_b, line), Ref(x.ptr()));
}
// sqrt in place only of a real not below 0: a negative or NaN argument takes the built-in and
// its error.
inline Value sqrt(const FrameBase& f, const Arg& x, int32_t line = __builtin_LINE()) {
  if (kOn && all_real(x) && real_of(x) >= 0.0) return Value(std::sqrt(real_of(x)));
  return f.builtin(FnAt("sqrt"_b, line), Ref(x.ptr()));
}
// matrix_transform_vertex(matrix, x, y, z) read into out[0..2], without the new array: in place
// while the matrix is an array of at least 16 reals and x, y, z are reals, through the built-in's
// own arithmetic (Math_TransformVertex); otherwise the built-in, with its errors, and its answer's
// elements read with the runtime's conversions.
inline bool transform_vertex_in_place(Ref matrix, double x, double y, double z, double* out) {
  const RValue* v = matrix.raw();
  if ((v->m_kind & kKindMask) != VALUE_ARRAY || !v->m_pArray || v->m_pArray->m_length < 16) return false;
  const RValue* e = v->m_pArray->m_pElements;
  float m[16];
  uint32_t kinds = 0;
  for (int i = 0; i < 16; ++i) {
    kinds |= e[i].m_kind & kKindMask;
    m[i] = static_cast<float>(e[i].m_real);
  }
  if (kinds != VALUE_REAL) return false;
  Math_TransformVertex(m, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), out);
  return true;
}
inline void read_vertex(const Value& v, double* out, int32_t line) {
  for (int k = 0; k < 3; ++k) out[k] = real(Operand(at(Operand(v, line), k), line));
}
inline void matrix_transform_vertex(const FrameBase& f, Ref matrix, double x, double y, double z, double* out,
                                    int32_t line = __builtin_LINE()) {
  if (kOn && transform_vertex_in_place(matrix, x, y, z, out)) return;
  read_vertex(f.builtin(FnAt("matrix_transform_vertex"_b, line), matrix, x, y, z), out, line);
}
inline void matrix_transform_vertex(const FrameBase& f, Ref matrix, const Arg& x, const Arg& y, const Arg& z, double* out,
                                    int32_t line = __builtin_LINE()) {
  if (kOn && all_real(x, y, z) && transform_vertex_in_place(matrix, real_of(x), real_of(y), real_of(z), out)) return;
  read_vertex(f.builtin(FnAt("matrix_transform_vertex"_b, line), matrix, Ref(x.ptr()), Ref(y.ptr()), Ref(z.ptr())), out,
              line);
}

// Of two: the call's line comes as a source location, which no number converts to, so a call
// with three numbers still takes the three-argument form.
inline Value min(const FrameBase& f, const Arg& a, const Arg& b, std::source_location at = std::source_location::current()) {
  if (kOn && all_real(a, b)) return Value(min(real_of(a), real_of(b)));
  return f.builtin(FnAt("min"_b, static_cast<int32_t>(at.line())), Ref(a.ptr()), Ref(b.ptr()));
}
inline Value max(const FrameBase& f, const Arg& a, const Arg& b, std::source_location at = std::source_location::current()) {
  if (kOn && all_real(a, b)) return Value(max(real_of(a), real_of(b)));
  return f.builtin(FnAt("max"_b, static_cast<int32_t>(at.line())), Ref(a.ptr()), Ref(b.ptr()));
}

}  // namespace kfl::fast
