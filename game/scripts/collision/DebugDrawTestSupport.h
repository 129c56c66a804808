#pragma once
// What the collision debug drawers hand the device, with no device: while a DebugDraws lives,
// the built-ins a drawer calls (shader_set, shader_get_uniform, shader_set_uniform_f,
// matrix_set, vertex_submit, shader_reset) are recorded in the place of the real ones. Each
// call is logged as "name(arguments) " (reals to six places, strings bare, references by
// index); a uniform's handle is its name. Each submit is kept with the world matrix and the
// "u_colour" set before it. A caller's debug drawing is checked against the drawer called with
// the arguments it should pass (Drawer). Main thread only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/support/BuiltinRecorderTestSupport.h"
#include "game/support/ScriptMethodTestSupport.h"
#include "game/support/kfl.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/vertex/VertexBuffer.h"
#include "script/Variables.h"

namespace debug_draws {

struct Submit {
  std::vector<double> world;   // the 16 elements of the world matrix set before it
  std::vector<double> colour;  // "u_colour": red, green, blue, alpha
};

class DebugDraws {
 public:
  DebugDraws() = default;
  DebugDraws(const DebugDraws&) = delete;
  DebugDraws& operator=(const DebugDraws&) = delete;

  // The log so far, emptied.
  std::string Take() {
    std::string out;
    out.swap(log_);
    return out;
  }
  const std::vector<Submit>& Submits() const { return submits_; }

  // A recorded argument: reals to six places (single-precision residues and -0 go), strings
  // bare, references by their index, arrays element by element.
  static std::string Shown(const RValue& v) {
    switch (v.m_kind & kKindMask) {
      case VALUE_STRING:
        return kfl::text(kfl::Ref(&v));
      case VALUE_REF:
        return "ref" + std::to_string(static_cast<int32_t>(v.m_bits & 0xFFFFFFFFu));
      case VALUE_ARRAY: {
        std::string out = "[";
        for (int i = 0; v.m_pArray && i < v.m_pArray->Length(); ++i) out += (i ? "," : "") + Shown(*v.m_pArray->At(i));
        return out + "]";
      }
      default: {
        char b[32];
        const double r = std::round(kfl::real(kfl::Ref(&v)) * 1e6) / 1e6;
        std::snprintf(b, sizeof b, "%.15g", r == 0 ? 0.0 : r);
        return b;
      }
    }
  }

 private:
  static std::vector<double> Reals(const RValue& v) {
    std::vector<double> out;
    if ((v.m_kind & kKindMask) == VALUE_ARRAY)
      for (int i = 0; v.m_pArray && i < v.m_pArray->Length(); ++i) out.push_back(kfl::real(kfl::Ref(v.m_pArray->At(i))));
    return out;
  }
  static bool Registered() {
    if (Function_FindBuiltin("shader_set") < 0) Builtins_Register_Shaders();
    if (Function_FindBuiltin("matrix_set") < 0) Builtins_Register_Matrix();
    if (Function_FindBuiltin("vertex_submit") < 0) InitVertexFunctions();
    return true;
  }
  builtin_recorder::BuiltinRecorder::Look Note(const char* name) {
    return [this, name](int argc, RValue* args) {
      log_ += std::string(name) + "(";
      for (int i = 0; i < argc; ++i) log_ += (i ? "," : "") + Shown(args[i]);
      log_ += ") ";
      const std::string what = name;
      if (what == "matrix_set" && argc > 1) world_ = Reals(args[1]);
      if (what == "shader_set_uniform_f" && argc > 0 && Shown(args[0]) == "u_colour") {
        colour_.clear();
        for (int i = 1; i < argc; ++i) colour_.push_back(kfl::real(kfl::Ref(&args[i])));
      }
      if (what == "vertex_submit") submits_.push_back({world_, colour_});
    };
  }
  static void Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}
  // A uniform's handle is its name, so that the values set on it show which it is.
  static void ByName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc > 1) RValue_Assign(&result, &args[1]);
  }

  bool registered_ = Registered();
  std::string log_;
  std::vector<double> world_, colour_;
  std::vector<Submit> submits_;
  builtin_recorder::BuiltinRecorder shader_{"shader_set", Note("shader_set"), Nothing};
  builtin_recorder::BuiltinRecorder uniform_{"shader_get_uniform", {}, ByName};
  builtin_recorder::BuiltinRecorder values_{"shader_set_uniform_f", Note("shader_set_uniform_f"), Nothing};
  builtin_recorder::BuiltinRecorder matrix_{"matrix_set", Note("matrix_set"), Nothing};
  builtin_recorder::BuiltinRecorder submit_{"vertex_submit", Note("vertex_submit"), Nothing};
  builtin_recorder::BuiltinRecorder reset_{"shader_reset", Note("shader_reset"), Nothing};
};

// The colour a submit was drawn in, as the drawer was given it (blue, green and red bytes), from
// its "u_colour"; -1 without one.
inline int Colour(const Submit& s) {
  if (s.colour.size() < 3) return -1;
  int out = 0;
  for (int k = 2; k >= 0; --k) out = out * 256 + static_cast<int>(std::lround(s.colour[size_t(k)] / 0.00392156862));
  return out;
}

// The log of what `what` draws.
inline std::string Drawn(const std::function<void()>& what) {
  DebugDraws d;
  what();
  return d.Take();
}

// The log of the compiled debug drawer (draw_line_3d, colmesh_debug_draw_sphere, ...) called
// with `args`, with the global struct as self; it must reach a submit.
inline std::string Drawer(const char* drawer, std::vector<kfl::Value> args) {
  const std::string full = std::string("kfl_Script_") + drawer;
  ScriptFunction fn = script_method::Function(full);
  EXPECT_NE(fn, nullptr) << full;
  if (!fn) return "";
  std::vector<RValue*> p;
  for (kfl::Value& v : args) p.push_back(v.raw());
  CInstance* global = reinterpret_cast<CInstance*>(g_pGlobal);
  const std::string log = Drawn([&] {
    kfl::Value out;
    fn(global, global, out.raw(), static_cast<int>(p.size()), p.data());
  });
  EXPECT_NE(log.find("vertex_submit("), std::string::npos) << drawer << " drew nothing: " << log;
  return log;
}

}  // namespace debug_draws
