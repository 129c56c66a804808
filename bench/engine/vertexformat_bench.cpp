// A vertex buffer of 10,000 quads in a colour-only format (one 4-byte colour per vertex, as the
// GPU particles use) drawn with vertex_submit's path under a user shader that places each
// vertex from its colour bytes, against a raw OpenGL program drawing the same bytes with the
// same shader from its own static buffer with one draw. Copied (unfrozen) and frozen buffers
// both run. Headless OpenGL.
//
// "CpuSide" times the submission up to the finish; "Frame" includes the wait for the
// rasteriser.
#include <benchmark/benchmark.h>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/display/Display.h"
#include "graphics/gl/GLFunctions.h"
#include "graphics/shader/Shader.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/vertex/VertexBatch.h"
#include "graphics/vertex/VertexBuffer.h"
#include "graphics/vertex/VertexFormat.h"

#include "bench/support/FrameTiming.h"

#include <EGL/egl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kQuads = 10000;
// Six vertices a quad, as two separate triangles: 60,000 vertices, or 240,000 bytes at 4 bytes
// each.
constexpr int kVertices = kQuads * 6;
constexpr int kWidth = 800, kHeight = 600;

// Red and green bytes are a cell of a 256 x 256 grid over the target, blue and alpha pick the
// corner.
const char* const kVS = R"(#version 330 core
in vec4 in_Colour;
out vec4 v_colour;
void main() {
  vec2 cell = floor(in_Colour.rg * 255.0 + 0.5) + in_Colour.ba;
  gl_Position = vec4(cell / 128.0 - 1.0, 0.0, 1.0);
  v_colour = vec4(in_Colour.rg, 1.0, 1.0);
}
)";
// Paints the colour as it arrives, so the vertex stage alone decides what a quad looks like.
const char* const kFS = R"(#version 330 core
in vec4 v_colour;
out vec4 fragColour;
void main() { fragColour = v_colour; }
)";

// One Scene serves every benchmark. There is no matrix location here, since the shader places
// vertices from their bytes alone.
struct Scene {
  bool ok = false;
  IGraphicsDevice* device = nullptr;
  int frozen = -1, copied = -1;
  GLFunctions gl;
  GLuint program = 0, vao = 0, vbo = 0;
};

GLuint Compile(GLFunctions& gl, GLenum type, const char* src) {
  const GLuint s = gl.glCreateShader(type);
  gl.glShaderSource(s, 1, &src, nullptr);
  gl.glCompileShader(s);
  return s;
}

// The shader through the data file, as a game loads it.
bool LoadShader() {
  // Static, so the bytes handed to SHDR_Load outlive this call.
  static std::vector<uint8_t> image;
  DataFile::GameData game;
  DataFile::ShaderDef def;
  def.name = "sh_placed";
  def.vertex = kVS;
  def.fragment = kFS;
  game.shaders = {def};
  image = DataFile::DataFile_Write(game);
  size_t at = DataFile::kFormHeaderSize;
  // Puts a little-endian word together byte by byte, which needs no alignment: bytes 01 02 00 00
  // give 513. Each byte is widened to unsigned first, so the shift by 24 cannot overflow a signed
  // int.
  auto u32 = [](const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; };
  // Walks the chunks from just after the file's header. The bound makes sure a whole chunk header
  // is there before its tag and size are read; running out of chunks ends in false.
  while (at + DataFile::kChunkHeaderSize <= image.size()) {
    const uint32_t tag = u32(&image[at]), size = u32(&image[at + 4]);
    const size_t data = at + DataFile::kChunkHeaderSize;
    if (tag == DataFile::Tag::SHDR) {
      std::string error;
      // The order of the tests matters: shader 0 is looked up only once the load has succeeded and
      // exactly one shader exists.
      return SHDR_Load(image.data(), image.size(), data, data + size, &error) && Shader_Count() == 1 &&
             !Shader_Get(0)->hasError;
    }
    at = data + size;
  }
  return false;
}

int Build(int format) {
  const int vb = VertexBuffer_Create(32768);
  VertexBuffer_Begin(vb, format);
  // Corner offsets sit in the upper two bytes, blue for x and alpha for y, each 0 or 255, which
  // the shader reads as 0 or 1. The middle two corners of each triangle pair repeat, as the
  // triangles share a diagonal.
  static const uint32_t kCorners[6] = {0x00000000u, 0x00FF0000u, 0xFF000000u, 0xFF000000u, 0x00FF0000u, 0xFFFF0000u};
  for (int q = 0; q < kQuads; ++q) {
    // Column in the low byte, row in the next. Rows are 6 cells apart, so 10,000 quads fill 40
    // rows up to row 234 without wrapping or overlapping. Quad 1000 gets column 232 and row 18,
    // which the shader turns into x = 232 / 128 - 1 = 0.8125 and y = -0.859375.
    const uint32_t cell = static_cast<uint32_t>(q % 256) | static_cast<uint32_t>((q / 256) * 6 % 256) << 8;
    for (uint32_t corner : kCorners) {
      const uint32_t word = cell | corner;
      // The writer takes alpha as a fraction apart from the colour, so the top byte is divided by
      // 255: 0xFF becomes 1.0 and 0 stays 0.
      VertexBuffer_WriteColour(vb, word & 0xFFFFFFu, static_cast<float>(word >> 24) / 255.0f);
    }
  }
  VertexBuffer_End(vb);
  return vb;
}

Scene& GetScene() {
  static Scene scene = [] {
    Scene s;
    VertexBuilder_InstallHooks();
    if (!Graphics_Init(nullptr, kWidth, kHeight, 0)) return s;
    s.device = Display_GetDevice();
    if (!LoadShader()) return s;
    VertexFormat_Begin();
    VertexFormat_Add("vertex_format_add_colour", 5, 2);
    const int format = VertexFormat_End();
    s.frozen = Build(format);
    s.copied = Build(format);
    const Buffer_Vertex* copy = VertexBuffer_Get(s.copied);
    std::vector<uint8_t> bytes(copy->data, copy->data + copy->usedLength);
    if (VertexBuffer_Freeze(VertexBuffer_Get(s.frozen)) != 0) return s;
    // The user shader is selected once, for the whole run. The engine submissions rely on it and
    // do not select it themselves; the callback in main clears it.
    Shader_SetPending(Shader_Get(0));
    Shader_Apply();

    s.gl.Load([](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }, nullptr);
    GLFunctions& gl = s.gl;
    s.program = gl.glCreateProgram();
    gl.glAttachShader(s.program, Compile(gl, GL_VERTEX_SHADER, kVS));
    gl.glAttachShader(s.program, Compile(gl, GL_FRAGMENT_SHADER, kFS));
    // The shader gives in_Colour no location of its own, so it is tied to 1 here. This has to come
    // before the link, as a binding takes effect only when the program is linked.
    gl.glBindAttribLocation(s.program, 1, "in_Colour");
    gl.glLinkProgram(s.program);
    gl.glGenVertexArrays(1, &s.vao);
    gl.glGenBuffers(1, &s.vbo);
    gl.glBindVertexArray(s.vao);
    gl.glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    // Vertices are tightly packed, 4 bytes apart. Normalising must stay on: the shader multiplies
    // by 255 to get the cell numbers back.
    gl.glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4, nullptr);
    gl.glEnableVertexAttribArray(1);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    s.ok = true;
    return s;
  }();
  return scene;
}

void SubmitFrozen(Scene& s) {
  VertexBuffer_Submit(VertexBuffer_Get(s.frozen), kPrimTriangleList, -1);
  VertexBuilder_Flush();
}

void SubmitCopied(Scene& s) {
  VertexBuffer_Submit(VertexBuffer_Get(s.copied), kPrimTriangleList, -1);
  VertexBuilder_Flush();
}

void SubmitRaw(Scene& s) {
  GLFunctions& gl = s.gl;
  GLint previous = 0;
  gl.glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  gl.glUseProgram(s.program);
  gl.glBindVertexArray(s.vao);
  // No uniform is set before the draw, and 60,000 vertices divide evenly into triangles.
  gl.glDrawArrays(GL_TRIANGLES, 0, kVertices);
  gl.glBindVertexArray(0);
  gl.glUseProgram(static_cast<GLuint>(previous));
}

template <void (*Submit)(Scene&), bool kWholeFrame>
void RunFrames(benchmark::State& state) {
  Scene& s = GetScene();
  if (!s.ok) {
    state.SkipWithError("no OpenGL device or shader");
    return;
  }
  // The batch count keeps running across benchmarks, so it is read before the frames and
  // subtracted afterwards. The counter is the total for the run, not a figure per frame.
  const int64_t before = VertexBuilder_GetStats().batches;
  Bench_TimeFrames(state, s.device, kWholeFrame, [&s] { Submit(s); });
  state.counters["batches"] = static_cast<double>(VertexBuilder_GetStats().batches - before);
  // Items are quads here, so the reported rate is quads per second.
  state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_ColourOnlyFrozenCpuSide(benchmark::State& state) { RunFrames<SubmitFrozen, false>(state); }
void BM_ColourOnlyCopiedCpuSide(benchmark::State& state) { RunFrames<SubmitCopied, false>(state); }
void BM_RawGLCpuSide(benchmark::State& state) { RunFrames<SubmitRaw, false>(state); }
void BM_ColourOnlyFrozenFrame(benchmark::State& state) { RunFrames<SubmitFrozen, true>(state); }
void BM_ColourOnlyCopiedFrame(benchmark::State& state) { RunFrames<SubmitCopied, true>(state); }
void BM_RawGLFrame(benchmark::State& state) { RunFrames<SubmitRaw, true>(state); }

BENCHMARK(BM_ColourOnlyFrozenCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourOnlyCopiedCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourOnlyFrozenFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourOnlyCopiedFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench_GraphicsMain(argc, argv, [] {
    // The shader is deselected before Shader_FreeAll, so that no freed shader is left selected.
    Shader_SetPending(nullptr);
    Shader_Apply();
    VertexBuffer_DeleteAll();
    Shader_FreeAll();
  });
}
