#pragma once
// The vectors' test fixture: the container fixture with the matrix built-ins and the two
// vector files' bodies, and short ways to make vectors and show their components.
#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/containers/ContainerTestSupport.h"
#include "graphics/GraphicsBuiltins.h"

namespace vectors_testing {

using kfl::Value;

class Vectors : public containers_testing::Containers {
 protected:
  void SetUp() override {
    Builtins_Register_MatrixBuilders();
    h.AddGlobalScriptEntry("kfl_GlobalScript_Vectors");
    h.AddGlobalScriptEntry("kfl_GlobalScript_Quaternion");
    Containers::SetUp();
  }

  Value V2(double x, double y) { return New("Vector2", {x, y}); }

  // The components x, y, z, w as many as the vector has own members: "(1, 2, 3)".
  std::string Comps(const Value& v) {
    const int n = static_cast<int>(Builtin("struct_names_count", {v}).raw()->m_real);
    const char* names[] = {"x", "y", "z", "w"};
    std::string out = "(";
    for (int i = 0; i < n && i < 4; ++i) out += (i ? ", " : "") + Show(Member(v, names[i]));
    return out + ")";
  }
  // What a call answered: "self" for the vector it ran on, a vector as "Vector2(1, 2)".
  std::string Answer(const Value& answer, const Value& v) {
    if (answer.kind() != VALUE_OBJECT) return Show(answer);
    if (answer.raw()->m_pObj == v.raw()->m_pObj) return "self";
    return std::string(kfl::text(Builtin("instanceof", {answer}))) + Comps(answer);
  }
  // Each component within tol of the wanted value.
  void ExpectNear(const Value& v, std::vector<double> want, double tol, const std::string& what) {
    const char* names[] = {"x", "y", "z", "w"};
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_NEAR(Member(v, names[i]).raw()->m_real, want[i], tol) << what << " " << names[i];
  }

  // One method call on a new vector: the components after it and what it answered.
  struct Case {
    const char* type;
    std::vector<Value> init;
    const char* method;
    std::vector<Value> args;
    const char* after;
    const char* answer;
  };
  void Run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      Value v = New(c.type, c.init);
      const std::string what = std::string(c.type) + Comps(v) + "." + c.method;
      Value answer = Call(v, c.method, c.args);
      EXPECT_EQ(Comps(v), c.after) << what;
      EXPECT_EQ(Answer(answer, v), c.answer) << what;
    }
  }
};

}  // namespace vectors_testing
