// The built-in registration at a real load: the vertex and GIF built-ins exist, and
// kfl_release_mode switches the vertex writers between their checked and unchecked forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/shader/ShaderTestSupport.h"
#include "graphics/vertex/VertexBuffer.h"
#include "runner/Runner.h"
#include "runner/datafile/DataFile.h"
#include "runner/datafile/DataFileGameTestSupport.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

using namespace DataFile;
using testgame::Harness;

namespace {

std::vector<std::string> g_errors;

double CallReal(const char* name, std::vector<shader_test::Arg> args) {
  const std::vector<double> r = shader_test::Call(name, std::move(args));
  return r.empty() ? -999 : r[0];
}

TEST(RunnerVertexFunctions, ReleaseModeRebindsTheVertexWriters) {
  Harness h;
  DataFileParams p;
  p.initFunctions = InitKFLFunctions;
  DataFile_SetParams(p);
  ASSERT_TRUE(h.Load(DataFile_Write(testgame::Game()))) << DataFile_LastError();
  RuntimeError_SetSink([](const char* t) { g_errors.emplace_back(t); });
  EXPECT_GE(Function_FindBuiltin("gif_open"), 0);
  const double vb = CallReal("vertex_create_buffer", {});
  ASSERT_GE(vb, 0);
  CallReal("vertex_position", {vb});
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0], "VERTEX BUILDER: Illegal argument count");
  CallReal("kfl_release_mode", {1});
  CallReal("vertex_position", {vb});  // unchecked: no message, nothing written
  CallReal("vertex_freeze", {vb});
  EXPECT_EQ(g_errors.size(), 1u);
  CallReal("kfl_release_mode", {0});
  CallReal("vertex_position", {vb});
  EXPECT_EQ(g_errors.size(), 2u);
  RuntimeError_SetSink(nullptr);
  VertexBuffer_DeleteAll();
}

}  // namespace
