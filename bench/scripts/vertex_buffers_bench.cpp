// The game's vertex-buffer scripts against plain C++ filling the same bytes:
// - 100,000 vertices through vertex_buffer_write_point (defaults for normal, uv and colour),
//   against a loop that appends the same 36-byte vertices to a byte vector;
// - a 50,000-triangle OBJ (positions, texture coordinates and normals on every corner) through
//   vertex_buffer_create_obj, against a plain parser of the same file writing the same vertices
//   (y and z swapped, v flipped, fans in the reader's order).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchRuntime.h"
#include "drawing/DrawBuiltins.h"
#include "drawing/sprites/SpriteBuiltins.h"
#include "game/support/kfl.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/display/Display.h"
#include "graphics/vertex/VertexBuffer.h"
#include "graphics/vertex/VertexFormat.h"
#include "input/OSServices.h"
#include "library/LibraryBuiltins.h"
#include "library/file/LoadSave.h"
#include "script/Code.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/ScriptCall.h"

// Measures two jobs, writing single points and loading a model, each once through the game's
// script and once in plain C++. SetUp prepares the runtime, the vertex format and the model file
// on first use. The compiled runs and the plain model reader call it, while the plain point writer
// needs none of it. Both plain runs build their vertices with AppendVertex, whose layout must stay
// in step with the format SetUp declares. Each benchmark also reports a vertex count, so a pair
// that did unequal work shows up in the results.
KFL_DECLARE(kfl_Script_vertex_buffer_write_point);
KFL_DECLARE(kfl_Script_vertex_buffer_create_obj);

namespace {

constexpr int kVertices = 100000;
constexpr int kCells = 158;  // 158 x 158 cells of two triangles: 49,928 triangles
constexpr int kTriangles = 2 * kCells * kCells;

// The grid model's text: a gently waved terrain, every corner v/vt/vn.
std::string GridObj() {
  // Positions and texture coordinates are written in the same row order, so one number serves a
  // corner for both. Heights run from 0 to 1 in steps of 0.25: at i = 1, j = 0 the remainder is 7
  // % 5 = 2, which gives 0.5.
  std::ostringstream o;
  for (int j = 0; j <= kCells; ++j)
    for (int i = 0; i <= kCells; ++i) o << "v " << i << " " << ((i * 7 + j * 3) % 5) * 0.25 << " " << j << "\n";
  for (int j = 0; j <= kCells; ++j)
    for (int i = 0; i <= kCells; ++i) o << "vt " << i / double(kCells) << " " << j / double(kCells) << "\n";
  o << "vn 0 1 0\n";
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
      // OBJ numbers start at 1 and a row holds kCells + 1 = 159 vertices. The first cell therefore
      // has a = 1, b = 2, c = 161 and d = 160, and its two triangles share the edge from a to c.
      const int a = j * (kCells + 1) + i + 1, b = a + 1, c = a + kCells + 2, d = a + kCells + 1;
      o << "f " << a << "/" << a << "/1 " << b << "/" << b << "/1 " << c << "/" << c << "/1\n";
      o << "f " << a << "/" << a << "/1 " << c << "/" << c << "/1 " << d << "/" << d << "/1\n";
    }
  return o.str();
}

struct Fixture {
  kfl::Value format;
  std::filesystem::path dir;
};

// The runtime with the vertex, file and buffer built-ins, the script file's body, the game's
// vertex format, the null graphics device (freezing needs one) and the grid model in a
// scratch game directory that is also the working directory.
Fixture& SetUp() {
  // Held by a pointer that is never deleted, so the exit handler below can still read the
  // directory path while the process shuts down.
  static Fixture* fixture = nullptr;
  if (fixture) return *fixture;
  fixture = new Fixture;
  // The process id in the name keeps two runs at the same time out of each other's directory.
  fixture->dir = std::filesystem::temp_directory_path() / ("kf_vbuffers_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(fixture->dir / "save");
  // The stream is a temporary that closes at the end of this statement, so the whole model is on
  // disk before anything reads it.
  std::ofstream(fixture->dir / "grid.obj") << GridObj();
  std::atexit([] { std::filesystem::remove_all(fixture->dir); });
  ::setenv("KILNFORGE_SAVE_DIR", (fixture->dir / "save").c_str(), 1);
  std::filesystem::current_path(fixture->dir);
  LoadSave_SetGameDirectory(fixture->dir.c_str());
  LoadSave_SetGame("vbuffers_bench", false, false);
  // The choice has to come before Graphics_Init, which brings the device up.
  Display_SetDeviceChoice(DisplayDeviceChoice::kNull);
  Graphics_Init(nullptr, 64, 48, 0);
  Bench_InitRuntime();
  RegisterLanguageFunctions();
  Builtins_Register_Arrays();
  Builtins_Register_Types();
  Builtins_Register_Misc(2);
  Builtins_Register_Math();
  Builtins_Register_Strings();
  Builtins_Register_DataStructures();
  Builtins_Register_Buffers();
  Builtins_Register_Files();
  Builtins_Register_MatrixBuilders();
  Builtins_Register_OS();
  Builtins_Register_SpriteAssets();
  InitVertexFunctions();
  InitVertexFormatFunctions();
  BenchGame_LoadScripts({"Vectors", "scr_construct_filename", "vertex_buffers"});
  // The order of these calls sets the byte layout: position 12, normal 12, texture coordinate 8
  // and colour 4, which makes 36 bytes a vertex.
  BenchGame_Builtin("vertex_format_begin");
  for (const char* e : {"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_texcoord",
                        "vertex_format_add_colour"})
    BenchGame_Builtin(e);
  fixture->format = BenchGame_Builtin("vertex_format_end");
  RValue_Assign(ZQObjectBase_CallGetOrCreateSlotRef(g_pGlobal, "render_vertex_format"_v.id()), fixture->format.raw());
  return *fixture;
}

void BM_CompiledWritePoint(benchmark::State& state) {
  Fixture& fx = SetUp();
  kfl::Value vb = BenchGame_Builtin("vertex_create_buffer");
  kfl::Value args[4] = {vb, 0.0, 0.0, 0.0};
  RValue* p[4];
  // The pointers aim at the elements of args, so the loop below can assign new coordinates in
  // place without building this table again.
  for (int i = 0; i < 4; ++i) p[i] = args[i].raw();
  kfl::Value r;
  for (auto _ : state) {
    BenchGame_Builtin("vertex_begin", {vb, fx.format});
    for (int i = 0; i < kVertices; ++i) {
      args[1] = double(i);
      args[2] = double(i % 100);
      args[3] = 0.5;
      kfl_Script_vertex_buffer_write_point(BenchGame_Global(), BenchGame_Global(), r.raw(), 4, p);
    }
    BenchGame_Builtin("vertex_end", {vb});
  }
  // Read before the buffer is deleted, as the id no longer names it afterwards. It is the count
  // left by the last iteration.
  state.counters["vertices"] = double(VertexBuffer_Get(kfl::to_int(vb))->vertexCount);
  BenchGame_Builtin("vertex_delete_buffer", {vb});
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_CompiledWritePoint)->Unit(benchmark::kMillisecond);

// One vertex of the game's layout, opaque white, appended as the plain baselines write it.
void AppendVertex(std::vector<uint8_t>& bytes, const float (&v)[8]) {
  // Eight floats fill the first 32 bytes and the colour the last 4. A field added to the format
  // must be added here too, and the divisions by 36 below changed with it.
  const uint32_t colour = 0xFFFFFFFFu;
  const size_t at = bytes.size();
  bytes.resize(at + 36);
  std::memcpy(&bytes[at], v, 32);
  std::memcpy(&bytes[at + 32], &colour, 4);
}

void BM_PlainWritePoint(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    // Clearing keeps the capacity, so only the first pass pays for growing the vector.
    bytes.clear();
    for (int i = 0; i < kVertices; ++i) {
      // After the position come a zero normal and the texture coordinate (0, 1).
      const float v[8] = {float(i), float(i % 100), 0.5f, 0, 0, 0, 0, 1};
      AppendVertex(bytes, v);
    }
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["vertices"] = double(bytes.size() / 36);
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_PlainWritePoint)->Unit(benchmark::kMillisecond);

void BM_CompiledCreateObj(benchmark::State& state) {
  // Called for its effects alone: it moves the process into the directory where the relative name
  // grid.obj resolves.
  SetUp();
  kfl::Value args[2] = {kfl::Value(), false};
  RValue_ConstructString(args[0].raw(), "grid.obj");
  RValue* p[2] = {args[0].raw(), args[1].raw()};
  kfl::Value r;
  double vertices = 0;
  for (auto _ : state) {
    kfl_Script_vertex_buffer_create_obj(BenchGame_Global(), BenchGame_Global(), r.raw(), 2, p);
    // The script makes a new buffer on every pass, so it is counted and then deleted here;
    // otherwise the buffers would pile up over the run. With three vertices a triangle, the full
    // model comes to 149,784.
    vertices = kfl::real(BenchGame_Builtin("vertex_get_number", {r}));
    BenchGame_Builtin("vertex_delete_buffer", {r});
  }
  state.counters["vertices"] = vertices;
  state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_CompiledCreateObj)->Unit(benchmark::kMillisecond);

// The plain reader: the same lines, fans and corner records, the same 36-byte vertices.
void BM_PlainReadObj(benchmark::State& state) {
  Fixture& fx = SetUp();
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    std::ifstream in(fx.dir / "grid.obj");
    std::vector<std::array<float, 3>> v, vn;
    std::vector<std::array<float, 2>> vt;
    std::vector<std::array<int, 3>> corners;
    bytes.clear();
    for (std::string line; std::getline(in, line);) {
      const char* s = line.c_str();
      char* end = nullptr;
      // rfind with position 0 tests only the start of the line, and the space in the prefix is
      // what tells "v " from "vn " and "vt ".
      if (line.rfind("v ", 0) == 0 || line.rfind("vn ", 0) == 0) {
        std::array<float, 3> a{};
        s = std::strchr(s, ' ') + 1;
        for (float& x : a) x = std::strtof(s, &end), s = end;
        (line[1] == 'n' ? vn : v).push_back(a);
      } else if (line.rfind("vt ", 0) == 0) {
        std::array<float, 2> a{};
        s += 3;
        for (float& x : a) x = std::strtof(s, &end), s = end;
        vt.push_back(a);
      } else if (line.rfind("f ", 0) == 0) {
        std::vector<std::array<int, 3>> face;
        for (s += 2; *s;) {
          std::array<int, 3> c{};
          for (int k = 0; k < 3; ++k) {
            // Turns a number counted from 1 into an index from 0: "161/161/1" is read as {160,
            // 160, 0}. All three fields must be present, as GridObj writes them, because an empty
            // one would come out as -1.
            c[k] = int(std::strtol(s, &end, 10)) - 1;
            s = *end == '/' ? end + 1 : end;
          }
          // Stored as position, normal, texture coordinate, while the file puts the texture
          // coordinate second.
          face.push_back({c[0], c[2], c[1]});
          while (*s == ' ') ++s;
        }
        // Walks the fan from its last triangle to its first, with the corners reversed. A quad
        // gives (3, 2, 0) and then (2, 1, 0), a triangle just (2, 1, 0), and a face with fewer
        // than three corners gives nothing.
        for (int t = int(face.size()) - 3; t >= 0; --t)
          corners.insert(corners.end(), {face[size_t(t) + 2], face[size_t(t) + 1], face[0]});
      }
    }
    // Corners are looked up only after the whole file is read, so a face may refer to a line
    // further down.
    for (const auto& c : corners) {
      const auto& p = v[size_t(c[0])];
      const auto& n = vn[size_t(c[1])];
      const auto& t = vt[size_t(c[2])];
      // The grid's normal (0, 1, 0) becomes (0, 0, 1), and a texture v of 0 becomes 1. Swapping
      // two axes mirrors the model, which the reversed corner order above makes up for in the
      // winding.
      const float out[8] = {p[0], p[2], p[1], n[0], n[2], n[1], t[0], 1 - t[1]};
      AppendVertex(bytes, out);
    }
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["vertices"] = double(bytes.size() / 36);
  state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_PlainReadObj)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
