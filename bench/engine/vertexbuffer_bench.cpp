// A frozen vertex buffer of 100,000 vertices (position and colour, 16 bytes; small triangles
// spread over an 800x600 target) submitted with vertex_submit's path, against a raw OpenGL
// program drawing the same bytes from its own static buffer with one draw. The same buffer
// unfrozen (copied into the batch every frame) runs alongside. Headless OpenGL.
//
// "CpuSide" times the submission up to the finish; "Frame" includes the wait for the
// rasteriser.
#include <benchmark/benchmark.h>

#include "graphics/Graphics.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/display/Display.h"
#include "graphics/gl/GLFunctions.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/vertex/VertexBatch.h"
#include "graphics/vertex/VertexBuffer.h"
#include "graphics/vertex/VertexFormat.h"

#include "bench/support/FrameTiming.h"

#include <EGL/egl.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Dividing by 3 leaves a remainder of 1: 100,000 vertices make 33,333 whole triangles and one
// spare vertex, which the raw draw leaves out.
constexpr int kVertices = 100000;
constexpr int kWidth = 800, kHeight = 600;

// State shared by all the benchmarks and built once by GetScene. ok turns true only at the end of
// the setup, so a Scene returned early reads as unusable; frozen and copied hold buffer ids, -1
// until Build has run.
struct Scene {
  bool ok = false;
  IGraphicsDevice* device = nullptr;
  int frozen = -1, copied = -1;
  GLFunctions gl;
  GLuint program = 0, vao = 0, vbo = 0;
  GLint uMatrix = -1;
};

// Locations 0 and 1 must agree with the attribute pointers set in GetScene, which name the
// attributes by number only.
const char* const kRawVS = R"(#version 330 core
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColour;
uniform mat4 uMatrix;
out vec4 vColour;
void main() { gl_Position = uMatrix * vec4(inPosition, 1.0); vColour = inColour; }
)";
const char* const kRawFS = R"(#version 330 core
in vec4 vColour;
out vec4 fragColour;
void main() { fragColour = vColour; }
)";

// The null length array makes GL read src up to its terminating zero.
GLuint Compile(GLFunctions& gl, GLenum type, const char* src) {
  const GLuint s = gl.glCreateShader(type);
  gl.glShaderSource(s, 1, &src, nullptr);
  gl.glCompileShader(s);
  return s;
}

// Fills a vertex buffer with the scene's triangles through the compiled scripts' writers.
int Build(int format) {
  const int vb = VertexBuffer_Create(32768);
  VertexBuffer_Begin(vb, format);
  // A constant start gives every call the same vertices, so the frozen buffer, the copied one and
  // the raw program's bytes describe one scene.
  uint32_t seed = 11;
  for (int i = 0; i < kVertices; ++i) {
    // The seed moves on only at a triangle's first vertex, so its three corners share one base
    // point and one colour. The unsigned arithmetic wraps by definition.
    if (i % 3 == 0) seed = seed * 1664525u + 1013904223u;
    // The range stops 8 short of the target to leave room for the 8-pixel legs: the base x is at
    // most 791, and the second corner then reaches 799. The third corner does the same in y, from
    // at most 591 to 599.
    const float x = static_cast<float>(seed % (kWidth - 8)) + (i % 3 == 1 ? 8.0f : 0.0f);
    const float y = static_cast<float>((seed >> 12) % (kHeight - 8)) + (i % 3 == 2 ? 8.0f : 0.0f);
    VertexBuffer_WriteFloat3(vb, x, y, 0.0f);
    VertexBuffer_WriteColour(vb, seed & 0xFFFFFFu, 1.0f);
  }
  VertexBuffer_End(vb);
  return vb;
}

Scene& GetScene() {
  // The lambda runs on the first call only. A failed setup is kept as well and not tried again, so
  // each benchmark then skips.
  static Scene scene = [] {
    Scene s;
    VertexBuilder_InstallHooks();
    if (!Graphics_Init(nullptr, kWidth, kHeight, 0)) return s;
    s.device = Display_GetDevice();
    VertexFormat_Begin();
    // Position before colour fixes the layout that the raw attribute pointers repeat: 12 bytes of
    // floats, then 4 bytes of colour.
    VertexFormat_Add("vertex_format_add_position_3d", 3, 1);
    VertexFormat_Add("vertex_format_add_colour", 5, 2);
    const int format = VertexFormat_End();
    s.frozen = Build(format);
    s.copied = Build(format);
    const Buffer_Vertex* copy = VertexBuffer_Get(s.copied);
    // Takes a private copy of the written bytes from the buffer that stays unfrozen. glBufferData
    // copies them once more, so the vector may end with the lambda.
    std::vector<uint8_t> bytes(copy->data, copy->data + copy->usedLength);
    if (VertexBuffer_Freeze(VertexBuffer_Get(s.frozen)) != 0) return s;

    s.gl.Load([](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }, nullptr);
    GLFunctions& gl = s.gl;
    s.program = gl.glCreateProgram();
    gl.glAttachShader(s.program, Compile(gl, GL_VERTEX_SHADER, kRawVS));
    gl.glAttachShader(s.program, Compile(gl, GL_FRAGMENT_SHADER, kRawFS));
    gl.glLinkProgram(s.program);
    s.uMatrix = gl.glGetUniformLocation(s.program, "uMatrix");
    gl.glGenVertexArrays(1, &s.vao);
    gl.glGenBuffers(1, &s.vbo);
    gl.glBindVertexArray(s.vao);
    gl.glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 16, nullptr);
    // Colour starts at byte 12 of each 16-byte vertex; GL_TRUE scales its bytes from 0..255 to
    // 0..1.
    gl.glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16, reinterpret_cast<void*>(12));
    gl.glEnableVertexAttribArray(0);
    gl.glEnableVertexAttribArray(1);
    // The vertex array is released before the buffer. It has already recorded the buffer for each
    // attribute, so SubmitRaw needs to bind only the vertex array.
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
  // The engine's program is remembered here and put back after the draw, because the raw draw runs
  // inside a frame of the same context.
  gl.glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  Matrix world, wvp;
  Graphics_GetMatrix(kMatrixWorld, &world);
  // Uses the engine's current world and view-projection, so the raw triangles land where the
  // engine's do. It is worked out on each call and is thus part of the raw path's measured cost.
  Matrix_Multiply(&wvp, world, Graphics_GetViewProjection());
  gl.glUseProgram(s.program);
  gl.glUniformMatrix4fv(s.uMatrix, 1, GL_FALSE, wvp.m);
  gl.glBindVertexArray(s.vao);
  gl.glDrawArrays(GL_TRIANGLES, 0, kVertices - kVertices % 3);
  gl.glBindVertexArray(0);
  gl.glUseProgram(static_cast<GLuint>(previous));
}

template <void (*Submit)(Scene&), bool kWholeFrame>
void RunFrames(benchmark::State& state) {
  Scene& s = GetScene();
  if (!s.ok) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  // GetScene has returned by now, so the setup stays out of the timed frames.
  Bench_TimeFrames(state, s.device, kWholeFrame, [&s] { Submit(s); });
  state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_FrozenCpuSide(benchmark::State& state) { RunFrames<SubmitFrozen, false>(state); }
void BM_RawGLCpuSide(benchmark::State& state) { RunFrames<SubmitRaw, false>(state); }
void BM_CopiedCpuSide(benchmark::State& state) { RunFrames<SubmitCopied, false>(state); }
void BM_FrozenFrame(benchmark::State& state) { RunFrames<SubmitFrozen, true>(state); }
void BM_RawGLFrame(benchmark::State& state) { RunFrames<SubmitRaw, true>(state); }
void BM_CopiedFrame(benchmark::State& state) { RunFrames<SubmitCopied, true>(state); }

// Manual time makes the library report the times handed to it instead of the whole loop's.
BENCHMARK(BM_FrozenCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopiedCpuSide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrozenFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopiedFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return Bench_GraphicsMain(argc, argv, [] { VertexBuffer_DeleteAll(); }); }
