// The "shaders" list and the SHDR chunk: record words, each stage's reflection tables read off
// the GLSL (std140 offsets, the shared kf_Globals block, sampler units, input semantics), and the
// sources kfdata refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "datafile/Description.h"
#include "datafile/Format.h"
#include "datafile/WrittenFileTestSupport.h"

using namespace DataFile;

namespace {

// The order of the loose uniforms is chosen to hit the std140 padding rules. A vec3 aligns to 16,
// so u_b leaves a gap after u_a, and the float u_c fits in its last four bytes at 28. Each u_d
// element takes a 16-byte register, so u_e starts at 32 + 3 * 16 = 80, and u_m moves from 84 up to
// 96.
const char* const kVS = R"(#version 330 core
in vec3 in_Position;
layout(location = 5) in vec4 in_Colour;
in vec2 in_TextureCoord1;
uniform float u_a;   // 0
uniform vec3 u_b;    // 16
uniform float u_c;   // 28
uniform vec2 u_d[3]; // 32, three registers, size 40
uniform float u_e;   // 80
uniform mat4 u_m;    // 96
layout(std140) uniform Light { vec4 colour; float power; };
uniform sampler2D u_noise;
void main() { gl_Position = vec4(in_Position, u_a); }
)";
// Repeats u_a and Light exactly as the vertex stage has them, so both must be merged rather than
// added again. u_only_pixel is new here and lands after the vertex uniforms, at 96 + 64 = 160.
const char* const kPS = R"(#version 330 core
uniform float u_a;
uniform vec4 u_only_pixel; // 160
layout(std140) uniform Light { vec4 colour; float power; };
uniform sampler2D kf_BaseTexture;
out vec4 c;
void main() { c = vec4(u_a); }
)";

// A view of one stage's blob inside the written file. `at` is a file position, while the offsets
// stored in the blob count from its own start. It keeps a reference, so the TestFile must outlive
// it.
struct Blob {
  const TestFile& f;
  size_t at;
  uint32_t Word(size_t field) const { return f.U32(at + field); }
  // Stops at the terminating zero, or at the end of the file if there is none.
  std::string Name(uint32_t offset) const {
    std::string s;
    for (size_t i = at + offset; i < f.bytes.size() && f.bytes[i]; ++i) s += char(f.bytes[i]);
    return s;
  }
  // The result is a file position, so fields of an entry are read with f.U32 and not Word. A name
  // offset found there is relative to the blob again and goes through Name.
  size_t Entry(size_t table, size_t width, size_t i) const { return at + Word(table) + width * i; }
  std::string Source() const { return std::string(reinterpret_cast<const char*>(&f.bytes[at + Word(Shdr::kBlobCode)]), Word(Shdr::kBlobCodeSize)); }
};

}  // namespace

TEST(WriteShaders, RecordAndReflectionTables) {
  GameData g;
  ShaderDef d;
  d.name = "sh_test";
  d.vertex = kVS;
  d.fragment = kPS;
  g.shaders = {d};
  TestFile f(DataFile_Write(g));
  const size_t shdr = f.Data(Tag::SHDR);
  ASSERT_EQ(f.U32(shdr + Shdr::kCount), 1u);
  const size_t rec = f.Entry(shdr, 0);
  EXPECT_EQ(f.StrAt(rec + 4 * Shdr::kWordName), "sh_test");
  EXPECT_EQ(f.U32(rec + 4 * Shdr::kWordType), Shdr::kTypeGLSL);
  for (size_t i = 0; i < Shdr::kOtherCodeCount; ++i) EXPECT_EQ(f.U32(rec + 4 * (Shdr::kWordOtherCode + i)), 0u);
  ASSERT_EQ(f.U32(rec + 4 * Shdr::kWordAttributeCount), 3u);
  EXPECT_EQ(f.StrAt(rec + 4 * (Shdr::kWordAttributes + 2)), "in_TextureCoord1");

  // The record's blob words are used unchanged as file positions, unlike the offsets inside the
  // blobs.
  const Blob vs{f, f.U32(rec + 4 * Shdr::kWordVertexBlob)};
  const Blob ps{f, f.U32(rec + 4 * Shdr::kWordPixelBlob)};
  EXPECT_EQ(vs.Word(Shdr::kBlobMagic), Shdr::kBlobMagicValue);
  // kf_Globals (both stages' loose uniforms) then Light in the vertex blob; the pixel blob's
  // Light is the same block and is not listed twice.
  ASSERT_EQ(vs.Word(Shdr::kBlobBufferCount), 2u);
  EXPECT_EQ(ps.Word(Shdr::kBlobBufferCount), 0u);
  const size_t globals = vs.Entry(Shdr::kBlobBufferTable, Shdr::kBufferEntrySize, 0);
  EXPECT_EQ(vs.Name(f.U32(globals)), "kf_Globals");
  // 160 + 16: the vertex blob's block has room for u_only_pixel, though only the pixel stage
  // declares it.
  EXPECT_EQ(f.U32(globals + 16), 176u);
  EXPECT_EQ(f.U32(vs.Entry(Shdr::kBlobBufferTable, Shdr::kBufferEntrySize, 1) + 4), 1u);  // binding

  // Offsets count from the start of the variable's own block, so colour is at 0 in buffer 1. An
  // array's size leaves out the padding after its last element: u_d is 2 * 16 + 8 = 40, not 48.
  // elements is 0 for anything that is not an array.
  const struct {
    const char* name;
    int32_t buffer, offset, size, type, columns, rows, elements;
  } want[] = {{"u_a", 0, 0, 4, 3, 1, 1, 0},          {"u_b", 0, 16, 12, 3, 3, 1, 0},
              {"u_c", 0, 28, 4, 3, 1, 1, 0},         {"u_d", 0, 32, 40, 3, 2, 1, 3},
              {"u_e", 0, 80, 4, 3, 1, 1, 0},         {"u_m", 0, 96, 64, 5, 4, 4, 0},
              {"u_only_pixel", 0, 160, 16, 3, 4, 1, 0}, {"colour", 1, 0, 16, 3, 4, 1, 0},
              {"power", 1, 16, 4, 3, 1, 1, 0}};
  // Fatal on a mismatch, because the loop below reads as many entries as `want` has.
  ASSERT_EQ(vs.Word(Shdr::kBlobVariableCount), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const size_t e = vs.Entry(Shdr::kBlobVariableTable, Shdr::kVariableEntrySize, i);
    EXPECT_EQ(vs.Name(f.U32(e)), want[i].name);
    const int32_t got[] = {f.I32(e + 4), f.I32(e + 8), f.I32(e + 12), f.I32(e + 16), f.I32(e + 20), f.I32(e + 24), f.I32(e + 28)};
    const int32_t exp[] = {want[i].buffer, want[i].offset, want[i].size, want[i].type,
                           want[i].columns, want[i].rows, want[i].elements};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(got[k], exp[k]) << want[i].name << " field " << k;
  }

  // Samplers: the base texture on unit 0 wherever it is declared.
  ASSERT_EQ(vs.Word(Shdr::kBlobSamplerCount), 1u);
  // u_noise is the vertex stage's only sampler and still gets unit 1: units are shared by the two
  // stages, and 0 is taken by kf_BaseTexture.
  EXPECT_EQ(f.U32(vs.Entry(Shdr::kBlobSamplerTable, Shdr::kSamplerEntrySize, 0) + 4), 1u);
  EXPECT_EQ(f.U32(ps.Entry(Shdr::kBlobSamplerTable, Shdr::kSamplerEntrySize, 0) + 4), 0u);
  // Inputs: semantic, index and the GLSL name.
  ASSERT_EQ(vs.Word(Shdr::kBlobInputCount), 3u);
  const size_t in2 = vs.Entry(Shdr::kBlobInputTable, Shdr::kInputEntrySize, 2);
  // The digit at the end of in_TextureCoord1 becomes the semantic index, and the rest of the name
  // picks the semantic.
  EXPECT_EQ(vs.Name(f.U32(in2)), "TEXCOORD");
  EXPECT_EQ(f.U32(in2 + 4), 1u);
  EXPECT_EQ(vs.Name(f.U32(in2 + 8)), "in_TextureCoord1");
  EXPECT_EQ(vs.Name(f.U32(vs.Entry(Shdr::kBlobInputTable, Shdr::kInputEntrySize, 1))), "COLOR");

  // The sources: loose uniforms gone into the block, which both stages declare alike.
  const std::string vsrc = vs.Source(), psrc = ps.Source();
  EXPECT_EQ(vsrc.find("uniform float u_c;"), std::string::npos);
  // The layout qualifier on in_Colour is dropped, which leaves the plain declaration looked for
  // next.
  EXPECT_EQ(vsrc.find("location"), std::string::npos);
  EXPECT_NE(vsrc.find("in vec4 in_Colour;"), std::string::npos);
  EXPECT_NE(vsrc.find("uniform sampler2D u_noise;"), std::string::npos);
  // GLSL stages that share a uniform block must declare it identically to link, so the vertex
  // stage's block text is cut out and searched for word for word in the pixel source. The assert
  // comes first because substr throws when given npos.
  const size_t open = vsrc.find("uniform kf_Globals {");
  ASSERT_NE(open, std::string::npos) << vsrc;
  const std::string block = vsrc.substr(open, vsrc.find("};", open) - open);
  EXPECT_NE(psrc.find(block), std::string::npos) << psrc;
  // GLSL allows only white space and comments before #version, so the generated block must not be
  // put ahead of it.
  EXPECT_EQ(vsrc.compare(0, 18, "#version 330 core\n"), 0);
}

TEST(WriteShaders, SourcesThatCannotBeReflectedAreRefused) {
  // Each row breaks one rule, and `message` is only a part of the expected error text. Some faults
  // show only across declarations: x differs between the stages, in_Position and a_position map to
  // the same semantic, and the sampler list names nine.
  const struct {
    const char* vs;
    const char* ps;
    const char* message;
  } cases[] = {
      {"struct S { float x; }; uniform S s;", "void main(){}", "uniform type \"S\" is not supported"},
      {"uniform float x = 1.0;", "void main(){}", "has an initialiser"},
      {"uniform float x;", "uniform int x;", "declared differently"},
      {"layout(packed) uniform B { float x; };", "void main(){}", "std140"},
      {"uniform float a[n];", "void main(){}", "has a bad size"},
      {"uniform sampler2D t[2];", "void main(){}", "sampler arrays"},
      {"in vec3 in_Position; in vec3 a_position;", "void main(){}", "two inputs read POSITION0"},
      {"uniform sampler2D a, b, c, d, e, f, g, h, i;", "void main(){}", "more than 8 samplers"},
      {"layout(std140) uniform kf_Globals { float x; };", "void main(){}", "reserved"},
  };
  for (const auto& c : cases) {
    GameData g;
    ShaderDef d;
    d.name = "sh_bad";
    d.vertex = c.vs;
    d.fragment = c.ps;
    g.shaders = {d};
    // Caught by hand instead of with EXPECT_THROW, since the text matters too: it has to give the
    // reason and the shader's name. ADD_FAILURE is not fatal, so the remaining rows still run.
    try {
      DataFile_Write(g);
      ADD_FAILURE() << c.vs;
    } catch (const CWriteError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("sh_bad"), std::string::npos) << e.what();
    }
  }
}

TEST(WriteShaders, DescriptionGivesSourcesInlineOrAsFiles) {
  // TempDir ends with a path separator, so file names are appended directly. The stream below is a
  // temporary that closes at the end of its statement, so the text is on disk before the
  // description is parsed.
  const std::string dir = ::testing::TempDir();
  { std::ofstream(dir + "kf_test.vsh") << "void main() { gl_Position = vec4(0.0); }\n"; }
  // The second argument only supplies the directory that vertex_file is resolved against; the test
  // never creates game.json. "index": 3 skips ahead and leaves slots 1 and 2 empty.
  GameData g = Description_Parse(R"({
    "shaders": [
      { "name": "sh_files", "vertex_file": "kf_test.vsh", "fragment": "void main(){}" },
      { "name": "sh_late", "index": 3, "type": 1, "vertex": "void main(){}", "fragment": "void main(){}" }
    ]
  })", dir + "game.json");
  // The highest index plus one, not the two shaders listed.
  ASSERT_EQ(g.shaders.size(), 4u);
  EXPECT_NE(g.shaders[0].vertex.find("gl_Position"), std::string::npos);
  EXPECT_FALSE(g.shaders[1].present);
  EXPECT_FALSE(g.shaders[2].present);
  EXPECT_EQ(g.shaders[3].type, 1u);
  TestFile f(DataFile_Write(g));
  EXPECT_EQ(f.U32(f.Data(Tag::SHDR) + Shdr::kTable + 4), 0u);  // a hole
  // A source file that can't be read already fails while parsing, before anything is written.
  EXPECT_THROW(Description_Parse(R"({"shaders": [{"name": "x", "vertex_file": "missing.vsh"}]})", dir + "game.json"),
               CDescriptionError);
  std::remove((dir + "kf_test.vsh").c_str());
}
