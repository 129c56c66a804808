// The direct vertex writers against the built-ins of the same names: one table of argument
// kinds, each vertex written both ways into a buffer of its own, the bytes compared.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/support/VertexWrite.h"
#include "graphics/vertex/VertexBuffer.h"
#include "graphics/vertex/VertexFormat.h"
#include "library/LibraryBuiltins.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/ScriptCall.h"
#include "script/ScriptException.h"
#include "testing/ScriptTestSupport.h"

// t_vertex_write(direct, vb, format, x, y, z, nx, ny, nz, u, v, colour, alpha): begins the buffer
// and writes one vertex, through the direct writers or through the built-ins.
KFL_FN(kfl_Script_t_vertex_write) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(a[0])) {
    kfl::vertex_begin(f, a[1], a[2]);
    kfl::vertex_position_3d(f, a[1], a[3], a[4], a[5]);
    kfl::vertex_normal(f, a[1], a[6], a[7], a[8]);
    kfl::vertex_texcoord(f, a[1], a[9], a[10]);
    kfl::vertex_colour(f, a[1], a[11], a[12]);
  } else {
    f.builtin("vertex_begin"_b, a[1], a[2]);
    f.builtin("vertex_position_3d"_b, a[1], a[3], a[4], a[5]);
    f.builtin("vertex_normal"_b, a[1], a[6], a[7], a[8]);
    f.builtin("vertex_texcoord"_b, a[1], a[9], a[10]);
    f.builtin("vertex_colour"_b, a[1], a[11], a[12]);
  }
  f.builtin("vertex_end"_b, a[1]);
  return f.ret();
}

namespace VertexWrite_test {

namespace {

using kfl::Value;

Value S(const char* t) {
  Value v;
  RValue_ConstructString(v.raw(), t);
  return v;
}

class DirectVertexWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLanguageFunctions();
    InitVertexFunctions();
    InitVertexFormatFunctions();
    ASSERT_TRUE(h.Prepare());
    h.SetErrorsThrow(true);
    Call("vertex_format_begin");
    for (const char* e : {"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_texcoord",
                          "vertex_format_add_colour"})
      Call(e);
    format_ = Call("vertex_format_end");
  }
  void TearDown() override { VertexBuffer_DeleteAll(); }

  Value Call(const char* name, std::vector<Value> args = {}) {
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value out;
    CallBuiltinByIndex(h.GlobalInstance(), h.GlobalInstance(), out.raw(), static_cast<int>(p.size()),
                       Function_FindBuiltin(name), p.data());
    return out;
  }
  // The 36 bytes of the vertex written one way, or "error: <message>".
  std::string Written(bool direct, const std::vector<Value>& element) {
    Value vb = Call("vertex_create_buffer");
    std::vector<Value> args = {Value(direct), vb, format_};
    args.insert(args.end(), element.begin(), element.end());
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value out;
    try {
      kfl_Script_t_vertex_write(h.GlobalInstance(), h.GlobalInstance(), out.raw(), static_cast<int>(p.size()), p.data());
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      return std::string("error: ") + e.MemberText("message");
    }
    const Buffer_Vertex* b = VertexBuffer_Get(kfl::to_int(vb));
    if (!b || b->vertexCount != 1 || b->usedLength != 36) return "not one whole vertex";
    std::string bytes;
    char hex[4];
    for (uint32_t i = 0; i < b->usedLength; ++i) {
      std::snprintf(hex, sizeof hex, "%02x", b->data[i]);
      bytes += hex;
    }
    return bytes;
  }

  CScriptHarness h;
  Value format_;
};

TEST_F(DirectVertexWriters, WriteTheBytesOfTheBuiltins) {
  const std::vector<std::vector<Value>> cases = {
      {1.0, 2.0, 3.0, 0.0, 0.0, 1.0, 0.25, 0.75, 16777215.0, 1.0},
      {1e-50, -0.0, 1e40, 0.1, 0.2, 0.3, -2.5, 3.5, 0x123456, 0.5},  // narrowed to floats
      {kfl::int32(7), kfl::int64(-9), Value(true), S("4.5"), S("-1"), 0.0, 0.0, 0.0, kfl::int64(0x7F00FF), 0.3},
      {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0x1FF00FF, 2.0},   // colour bits past 24, alpha past 1
      {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 255.9, -0.5},      // colour truncated, alpha below 0
      {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -1.0, 0.999},      // a negative colour
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string checked = Written(false, cases[i]);
    EXPECT_EQ(Written(true, cases[i]), checked) << "case " << i;
    EXPECT_EQ(checked.size(), 72u) << "case " << i << ": " << checked;
  }
  // A buffer number with a fraction names the buffer below it.
  Value vb = Call("vertex_create_buffer");
  Value fraction(kfl::real(vb) + 0.75);
  std::vector<Value> args = {Value(true), fraction, format_, 1.0, 2.0, 3.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  std::vector<RValue*> p;
  for (Value& v : args) p.push_back(v.raw());
  Value out;
  kfl_Script_t_vertex_write(h.GlobalInstance(), h.GlobalInstance(), out.raw(), static_cast<int>(p.size()), p.data());
  EXPECT_EQ(VertexBuffer_Get(kfl::to_int(vb))->vertexCount, 1);
}

// What no number converts from is refused by both routes with the runtime's conversion error.
TEST_F(DirectVertexWriters, RefuseWhatIsNoNumber) {
  for (const Value& bad : {Value(), S("text")}) {
    std::vector<Value> element = {1.0, bad, 3.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    const std::string direct = Written(true, element), checked = Written(false, element);
    EXPECT_EQ(direct.rfind("error: ", 0), 0u) << direct;
    EXPECT_EQ(checked.rfind("error: ", 0), 0u) << checked;
    // The same text after the built-in's name, which the direct route has not.
    EXPECT_EQ(direct.substr(direct.find(" argument")), checked.substr(checked.find(" argument")));
  }
}

}  // namespace

}  // namespace VertexWrite_test
