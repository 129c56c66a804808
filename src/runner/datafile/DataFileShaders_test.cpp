// The SHDR chunk at a real load: the built-in registration hands the chunk to the shader table,
// whose shaders the built-ins and the asset lookups then find; a broken chunk ends the load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/WrittenFileTestSupport.h"
#include "graphics/shader/Shader.h"
#include "runner/Runner.h"
#include "runner/datafile/DataFile.h"
#include "runner/datafile/DataFileGameTestSupport.h"

using namespace DataFile;
using testgame::Harness;

namespace {

GameData WithShaders() {
  GameData g = testgame::Game();
  ShaderDef s;
  s.name = "sh_water";
  s.vertex = "#version 330 core\nin vec3 in_Position;\nuniform float u_time;\nvoid main() { gl_Position = vec4(in_Position, u_time); }\n";
  s.fragment = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
  ShaderDef hole;
  hole.present = false;
  ShaderDef later = s;
  later.name = "sh_glow";
  g.shaders = {s, hole, later};
  return g;
}

TEST(DataFileShaders, TheChunkFillsTheShaderTable) {
  Harness h;
  DataFileParams p;
  p.initFunctions = InitKFLFunctions;
  DataFile_SetParams(p);
  const std::vector<uint8_t> bytes = DataFile_Write(WithShaders());
  ASSERT_TRUE(h.Load(bytes)) << DataFile_LastError();
  EXPECT_EQ(Shader_Count(), 3);
  EXPECT_EQ(Shader_FindByName("sh_glow"), 2);
  EXPECT_FALSE(Shader_Exists(1));
  ASSERT_NE(Shader_Get(0), nullptr);
  EXPECT_FALSE(Shader_Get(0)->hasError) << Shader_Get(0)->compileError;
  EXPECT_GE(Shader_GetUniformIndex(Shader_Get(0), "u_time"), 0);

  // A record offset outside the chunk ends the load with the chunk named.
  std::vector<uint8_t> broken = bytes;
  TestFile f(broken);
  const size_t table = f.Data(Tag::SHDR) + Shdr::kTable;
  for (int i = 0; i < 4; ++i) broken[table + size_t(i)] = 0xFF;
  EXPECT_FALSE(h.Load(broken));
  EXPECT_NE(std::string(DataFile_LastError()).find("SHDR"), std::string::npos) << DataFile_LastError();
  Shader_FreeAll();
}

}  // namespace
