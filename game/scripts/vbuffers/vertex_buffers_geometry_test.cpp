// The boxes, lines, block stacks and round template meshes of "vertex_buffers" as the game
// calls them: vertex counts, the winding of every triangle of the surface that the drawing
// code makes (position + radius x normal), positions and texture coordinates, defaults,
// raw-buffer targets and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/scripts/vbuffers/VertexTestSupport.h"
#include "graphics/Graphics.h"
#include "graphics/display/Display.h"

namespace vertex_buffers_geometry_test {

using kfl::Value;
using vbuffer_testing::Vertex;
using Vec = std::array<double, 3>;

Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// The order of the factors sets the sign that the winding checks rest on: (1, 0, 0) with (0, 1, 0)
// gives (0, 0, 1).
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Length(const Vec& a) { return std::sqrt(Dot(a, a)); }

// The point of the surface a vertex stands for at radius r.
Vec Surface(const Vertex& v, double r) {
  // A radius of 0 returns the stored position. With radius 0.5, a vertex at (1, 0, 0) with normal
  // (0, 0, 1) stands for (1, 0, 0.5).
  return {v.p[0] + r * v.n[0], v.p[1] + r * v.n[1], v.p[2] + r * v.n[2]};
}

struct Triangle {
  Vec p[3];
  // The direction follows the corner order, so swapping two corners reverses it. The length is
  // twice the triangle's area, which is 0 for a collapsed triangle.
  Vec cross() const { return Cross(Sub(p[1], p[0]), Sub(p[2], p[0])); }
  Vec centre() const {
    return {(p[0][0] + p[1][0] + p[2][0]) / 3, (p[0][1] + p[1][1] + p[2][1]) / 3, (p[0][2] + p[1][2] + p[2][2]) / 3};
  }
};

// The triangles of a list, or of a strip (every second one taken in reversed order).
std::vector<Triangle> Triangles(const std::vector<Vertex>& vs, double r, bool strip) {
  std::vector<Triangle> out;
  if (strip) {
    // Writing the bound as k + 2 avoids subtracting from an unsigned size, so fewer than three
    // vertices simply give no triangle.
    for (size_t k = 0; k + 2 < vs.size(); ++k) {
      // Neighbouring strip triangles run in opposite directions, and the swap undoes that: k = 0
      // takes vertices 0, 1, 2 and k = 1 takes 2, 1, 3.
      const Vertex& a = vs[k % 2 ? k + 1 : k];
      const Vertex& b = vs[k % 2 ? k : k + 1];
      out.push_back({{Surface(a, r), Surface(b, r), Surface(vs[k + 2], r)}});
    }
  } else {
    for (size_t k = 0; k + 2 < vs.size(); k += 3)
      out.push_back({{Surface(vs[k], r), Surface(vs[k + 1], r), Surface(vs[k + 2], r)}});
  }
  return out;
}

// Nearest points of the cores the surfaces wrap: the outward direction at a triangle runs from
// there to the triangle.
Vec OnUnitCircle(const Vec& g) {
  // The division needs a point off the z axis. A tube of radius 0.5 round the unit circle stays
  // clear of it.
  const double d = std::hypot(g[0], g[1]);
  return {g[0] / d, g[1] / d, 0};
}
Vec OnUnitDisk(const Vec& g) {
  // The lower limit of 1 leaves points within the disk where they are, apart from z: (2, 0, 1)
  // goes to (1, 0, 0), and (0.5, 0, 0.5) goes to (0.5, 0, 0).
  const double d = std::max(1.0, std::hypot(g[0], g[1]));
  return {g[0] / d, g[1] / d, 0};
}
// The clamp makes the ends round: beyond the axis the nearest point is its end, so (0.5, 0, 1.2)
// goes to (0, 0, 1).
Vec OnAxis(const Vec& g) { return {0, 0, std::clamp(g[2], 0.0, 1.0)}; }

// Tests reach a mesh in three ways: Write runs a writer on a new buffer, Created reads what a
// create function wrote, and FrozenCount checks the frozen result with a graphics device present.
// The vertices then go through Triangles and Winding, or are compared as bytes with Same.
class VertexGeometry : public vbuffer_testing::VertexBuffers {
 protected:
  void SetUp() override {
    Builtins_Register_Draw();  // the raw model buffers' colour split
    VertexBuffers::SetUp();
  }
  // Holds the place of an argument that keeps its default, so that a later one can be given; the
  // ellipsoid's step count, for instance, comes after nine of these.
  static Value U() { return kfl::undefined(); }
  std::vector<Vertex> Write(const char* writer, std::vector<Value> args) {
    Value vb = Begin();
    // Writers take the target buffer as their first argument, so the table rows and calls list
    // only what follows it.
    args.insert(args.begin(), vb);
    Script(writer, args);
    return Written(vb);
  }
  // What a create function writes: without a graphics device its freeze fails and leaves the
  // buffer readable (the function is the same either way).
  std::vector<Vertex> Created(const char* create, const std::vector<Value>& args) {
    // The device has to be gone before the script runs, as the freeze happens inside the create
    // function.
    Graphics_Shutdown();
    const Value vb = Script(create, args);
    std::vector<Vertex> out = Written(vb);
    // The null device is brought back at once, because the tests go on to use FrozenCount, which
    // expects a freeze to succeed.
    Display_SetDeviceChoice(DisplayDeviceChoice::kNull);
    EXPECT_TRUE(Graphics_Init(nullptr, 64, 48, 0));
    Builtin("vertex_delete_buffer", {vb});
    return out;
  }
  // A created mesh: frozen, and its vertex count.
  int FrozenCount(const char* create, const std::vector<Value>& args = {}) {
    const Value vb = Script(create, args);
    Buffer_Vertex* rec = VertexBuffer_Get(kfl::to_int(vb));
    // Only the count is taken from this buffer, since the contents of a frozen one cannot be
    // copied out.
    EXPECT_TRUE(rec && rec->frozen) << create;
    const int n = kfl::to_int(Builtin("vertex_get_number", {vb}));
    Builtin("vertex_delete_buffer", {vb});
    return n;
  }
  static bool Same(const std::vector<Vertex>& a, const std::vector<Vertex>& b) {
    // The sizes are compared first, so memcmp does not read past the shorter list. The comparison
    // is by bytes: 0.0 and -0.0 would count as different.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vertex)) == 0;
  }
  // Triangles of nonzero area whose cross product points along outward(triangle), and the
  // number of nonzero ones.
  struct Faces {
    int outward = 0, nonzero = 0;
  };
  static Faces Winding(const std::vector<Triangle>& ts, const std::function<Vec(const Triangle&)>& outward) {
    Faces f;
    for (const Triangle& t : ts) {
      const Vec c = t.cross();
      // Triangles collapsed to a line or point, as at the poles of a round mesh or the joins of a
      // strip, have no direction and are left out of both counts.
      if (Length(c) < 1e-9) continue;
      ++f.nonzero;
      const Vec o = outward(t);
      // Scaling by both lengths turns the test into one on the cosine of the angle, so the size of
      // a triangle plays no part. A sideways triangle, or an outward vector of zero length, is not
      // counted.
      f.outward += Dot(c, o) > 1e-6 * Length(c) * Length(o);
    }
    return f;
  }
};

// ---------------------------------------------------------------- counts

TEST_F(VertexGeometry, VertexCounts) {
  struct Case {
    const char* what;
    // The name also selects the path: one containing "_write_" goes through Write, any other
    // through FrozenCount.
    const char* function;
    std::vector<Value> args;  // a writer gets a new buffer in front
    // Lists made of quads have six vertices a quad: the torus of 4 by 4 has 4 x 4 x 6 = 96. A
    // fractional count is rounded up, so a ring of 2.5 gives 3 x 10 x 6 = 180, yet 3.000001 still
    // counts as 3. Dome and capsule have 126 vertices a step by default: 3 x 126 = 378 and 20 x
    // 126 = 2520.
    int count;
  };
  // The strips follow other sums. An ellipsoid fits 2 x (steps + 1) vertices for each of half the
  // steps, rounded up: 20 gives 42 x 10 = 420 and 21 gives 44 x 11 = 484. A cylinder fits 6 x
  // (steps + 1), a third of it for the side: 3 steps give 24, 128 give 774, and the default 54
  // shrinks to 18 without caps.
  const Case cases[] = {
      {"torus", "vertex_buffer_create_torus", {}, 1200},
      {"torus 4 by 4", "vertex_buffer_create_torus", {4.0, 4.0}, 96},
      {"torus ring 2.5", "vertex_buffer_write_torus", {2.5}, 180},
      {"torus ring 3.000001", "vertex_buffer_write_torus", {3.000001}, 180},
      {"torus tube 0", "vertex_buffer_write_torus", {20.0, 0.0}, 0},
      {"ellipsoid", "vertex_buffer_create_ellipsoid", {}, 420},
      {"ellipsoid 12 (open at the bottom)", "vertex_buffer_create_ellipsoid", {U(), U(), U(), U(), U(), U(), U(), U(), U(), 12.0}, 156},
      {"ellipsoid 21", "vertex_buffer_create_ellipsoid", {U(), U(), U(), U(), U(), U(), U(), U(), U(), 21.0}, 484},
      {"ellipsoid 500 clamps to 128", "vertex_buffer_create_ellipsoid", {U(), U(), U(), U(), U(), U(), U(), U(), U(), 500.0}, 16512},
      {"ellipsoid 1 clamps to 3", "vertex_buffer_create_ellipsoid", {U(), U(), U(), U(), U(), U(), U(), U(), U(), 1.0}, 16},
      {"ellipsoid 20.5", "vertex_buffer_write_ellipsoid", {0.0, 0.0, 0.0, 1.0, 1.0, 1.0, U(), U(), U(), 20.5}, 420},
      {"dome", "vertex_buffer_create_dome", {}, 2520},
      {"dome rings 0", "vertex_buffer_create_dome", {7.0, 0.0}, 42},
      {"dome steps 0", "vertex_buffer_write_dome", {0.0}, 0},
      {"dome steps -3", "vertex_buffer_write_dome", {-3.0}, 0},
      {"disk", "vertex_buffer_create_disk", {}, 120},
      {"disk 4", "vertex_buffer_write_disk", {4.0}, 24},
      {"disk 0", "vertex_buffer_write_disk", {0.0}, 0},
      {"disk -1", "vertex_buffer_write_disk", {-1.0}, 0},
      {"cylinder", "vertex_buffer_create_cylinder", {}, 54},
      {"cylinder steps 2 become 3", "vertex_buffer_create_cylinder", {U(), U(), U(), 2.0}, 24},
      {"cylinder steps 500 become 128", "vertex_buffer_create_cylinder", {U(), U(), U(), 500.0}, 774},
      {"cylinder without caps", "vertex_buffer_create_cylinder", {U(), U(), U(), U(), U(), U(), false}, 18},
      {"capsule", "vertex_buffer_create_capsule", {}, 2520},
      {"capsule rings 0", "vertex_buffer_create_capsule", {9.0, 0.0}, 54},
      {"capsule steps 2.5", "vertex_buffer_write_capsule", {2.5}, 378},
      {"capsule steps 3.000001", "vertex_buffer_write_capsule", {3.000001}, 378},
      {"capsule steps 0", "vertex_buffer_write_capsule", {0.0}, 0},
      {"capsule steps -2", "vertex_buffer_write_capsule", {-2.0}, 0},
      {"line", "vertex_buffer_create_line", {}, 2},
      {"line block", "vertex_buffer_create_line_block", {}, 36},
      {"block", "vertex_buffer_create_block", {}, 36},
      {"stack of 2.5", "vertex_buffer_create_block_stack", {1.0, 1.0, 2.5}, 18},
      {"stack of 3.000001", "vertex_buffer_create_block_stack", {1.0, 1.0, 3.000001}, 18},
      {"stack of 0", "vertex_buffer_write_block_stack", {1.0, 1.0, 0.0}, 0},
      {"stack of -1", "vertex_buffer_write_block_stack", {1.0, 1.0, -1.0}, 0},
      {"stack without a count", "vertex_buffer_write_block_stack", {1.0, 1.0}, 0},
  };
  for (const Case& c : cases) {
    const bool writer = std::string(c.function).find("_write_") != std::string::npos;
    const int n = writer ? static_cast<int>(Write(c.function, c.args).size()) : FrozenCount(c.function, c.args);
    EXPECT_EQ(n, c.count) << c.what;
  }
  // Explicit undefined is a missing argument, in every function.
  const std::vector<Value> none(14, U());
  // Ten undefined values are compared with no arguments at all, byte for byte. The create
  // functions go through Created, because the vertices themselves are needed here.
  for (const char* create : {"vertex_buffer_create_torus", "vertex_buffer_create_ellipsoid", "vertex_buffer_create_dome",
                             "vertex_buffer_create_disk", "vertex_buffer_create_cylinder", "vertex_buffer_create_capsule",
                             "vertex_buffer_create_line", "vertex_buffer_create_block", "vertex_buffer_create_line_block"})
    EXPECT_TRUE(Same(Created(create, {}), Created(create, std::vector<Value>(none.begin(), none.begin() + 10)))) << create;
  for (const char* writer : {"vertex_buffer_write_torus", "vertex_buffer_write_dome", "vertex_buffer_write_disk",
                             "vertex_buffer_write_capsule", "vertex_buffer_write_line", "any_buffer_write_block",
                             "any_buffer_write_block_textured", "any_buffer_write_block_line"})
    EXPECT_TRUE(Same(Write(writer, {}), Write(writer, std::vector<Value>(none.begin(), none.begin() + 10)))) << writer;
  // Both writers are given the two corners of a box in either call; only the eight arguments after
  // them change from absent to undefined.
  const std::vector<Value> corners = {0.0, 0.0, 0.0, 2.0, 4.0, 6.0};
  for (const char* writer : {"vertex_buffer_write_ellipsoid", "vertex_buffer_write_cylinder"}) {
    std::vector<Value> undefinedTail = corners;
    undefinedTail.insert(undefinedTail.end(), 8, U());
    EXPECT_TRUE(Same(Write(writer, corners), Write(writer, undefinedTail))) << writer;
  }
}

// ---------------------------------------------------------------- boxes

TEST_F(VertexGeometry, BoxesByTheirFaces) {
  const std::vector<Vertex> cube = Write("any_buffer_write_block", {});
  ASSERT_EQ(cube.size(), 36u);
  for (size_t face = 0; face < 6; ++face) {
    // The starting values lie outside the coordinates expected here, so the first vertex replaces
    // them.
    float lo[2] = {9, 9}, hi[2] = {-9, -9};
    for (size_t k = face * 6; k < face * 6 + 6; ++k) {
      const Vertex& v = cube[k];
      for (int i = 0; i < 3; ++i) EXPECT_EQ(std::fabs(v.p[i]), 0.5f) << k;
      for (int i = 0; i < 2; ++i) lo[i] = std::min(lo[i], v.uv[i]), hi[i] = std::max(hi[i], v.uv[i]);
      // The AND of the four bytes is 255 only if each of them is, which means white and fully
      // opaque.
      EXPECT_EQ(v.c[0] & v.c[1] & v.c[2] & v.c[3], 255) << k;
    }
    EXPECT_EQ(lo[0], 0.0f);
    EXPECT_EQ(hi[0], 1.0f);
    EXPECT_EQ(lo[1], 0.0f);
    EXPECT_EQ(hi[1], 1.0f);
  }
  // Every triangle winds along its face normal, outward.
  const std::vector<Triangle> ts = Triangles(cube, 0, false);
  for (size_t t = 0; t < ts.size(); ++t) {
    // The normal is read from the triangle's first vertex.
    const Vec n = {cube[3 * t].n[0], cube[3 * t].n[1], cube[3 * t].n[2]};
    // Half of a unit square has a cross product of length 1, so its product with a unit normal is
    // 1 when the two agree; 0.99 leaves room for rounding.
    EXPECT_GT(Dot(ts[t].cross(), n), 0.99) << t;
    // The cube is centred on the origin, so the centre of a triangle is itself a vector pointing
    // outward.
    EXPECT_GT(Dot(ts[t].cross(), ts[t].centre()), 0) << t;
  }
  // Repeats 2 and 3 on the whole-page rectangle.
  for (const Vertex& v : Write("any_buffer_write_block", {-1.0, 1.0, 1.0, 1.0, 2.0, 3.0})) {
    // The corners of a face take only the two ends of the range, so no value between 0 and the
    // repeat may appear.
    EXPECT_TRUE(v.uv[0] == 0 || v.uv[0] == 2) << v.uv[0];
    EXPECT_TRUE(v.uv[1] == 0 || v.uv[1] == 3) << v.uv[1];
  }
  // Not centred: from the origin to the sizes.
  const std::vector<Vertex> corner =
      Write("any_buffer_write_block", {-1.0, 2.0, 3.0, 4.0, U(), U(), U(), U(), U(), false});
  // With sizes 2, 3 and 4 the first vertex has x and y at the origin and z at its full size; the
  // centred box would have put it at half sizes.
  EXPECT_EQ(std::vector<float>(corner.at(0).p, corner.at(0).p + 3), (std::vector<float>{0, 0, 4}));
  EXPECT_EQ(std::vector<float>(corner.at(35).p, corner.at(35).p + 3), (std::vector<float>{0, 0, 4}));
  // Colour and alpha reach every vertex; alpha 0.5 is byte 127.
  for (const Vertex& v : Write("any_buffer_write_block", {U(), U(), U(), U(), U(), U(), 0xFF0000, 0.5}))
    EXPECT_EQ(std::vector<int>(v.c, v.c + 4), (std::vector<int>{0, 0, 255, 127}));

  // The textured box: split at the page's middle, the top face in the top right quadrant, and
  // every corner that the two triangles of a face share has one pair.
  const std::vector<Vertex> tex = Write("any_buffer_write_block_textured", {});
  ASSERT_EQ(tex.size(), 36u);
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_GE(tex[k].uv[0], 0.5f);
    EXPECT_LE(tex[k].uv[1], 0.5f);
  }
  for (size_t face = 0; face < 6; ++face)
    for (size_t i = face * 6; i < face * 6 + 3; ++i)
      for (size_t j = face * 6 + 3; j < face * 6 + 6; ++j)
        if (std::memcmp(tex[i].p, tex[j].p, 12) == 0) {
          // Corners are matched by the 12 bytes of their position, and a matching pair must then
          // agree in the 8 bytes of texture coordinates, or the picture would break along the
          // diagonal.
          EXPECT_EQ(std::memcmp(tex[i].uv, tex[j].uv, 8), 0) << "face " << face << ": " << i << " and " << j;
        }
  // Vertices 8 and 11 end the two triangles of the second face, 6 to 8 and 9 to 11, on the same
  // corner.
  EXPECT_EQ(std::vector<float>(tex[8].uv, tex[8].uv + 2), (std::vector<float>{1, 0.5f}));   // (x1, y0, z0), triangle 3
  EXPECT_EQ(std::vector<float>(tex[11].uv, tex[11].uv + 2), (std::vector<float>{1, 0.5f}));  // and triangle 4
  EXPECT_EQ(FrozenCount("vertex_buffer_create_block"), 36);

  // The line block: x and y within 0.5, z from 0 to 1, every triangle wound into the block.
  const std::vector<Vertex> line = Created("vertex_buffer_create_line_block", {});
  ASSERT_EQ(line.size(), 36u);
  for (const Vertex& v : line) {
    EXPECT_EQ(std::fabs(v.p[0]), 0.5f);
    EXPECT_EQ(std::fabs(v.p[1]), 0.5f);
    EXPECT_TRUE(v.p[2] == 0 || v.p[2] == 1);
  }
  // The direction passed as outward is reversed here: it runs from the triangle to the block's
  // middle at (0, 0, 0.5). A count of 12 therefore means that all 36 / 3 triangles face inward.
  EXPECT_EQ(Winding(Triangles(line, 0, false), [](const Triangle& t) { return Sub({0, 0, 0.5}, t.centre()); }).outward, 12);
  EXPECT_EQ(std::vector<float>(line[0].n, line[0].n + 3), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(line[6].p[2], 1.0f);  // the third triangle at the far end, normal -z
  EXPECT_EQ(line[6].n[2], -1.0f);
}

TEST_F(VertexGeometry, BoxTargetsRawAndBad) {
  // A raw model buffer gets the 36 vertices.
  const Value raw = Builtin("buffer_create", {1.0, 1.0, 1.0});
  Script("any_buffer_write_block", {raw});
  // The position after the write is 36 vertices of 36 bytes, 1296, far beyond the size of 1 the
  // buffer was created with.
  EXPECT_EQ(kfl::real(Builtin("buffer_tell", {raw})), 1296);
  Script("any_buffer_write_block_textured", {raw});
  Script("any_buffer_write_block_line", {raw});
  // The two further writers carry on from the current position instead of starting over, so the
  // three meshes lie one after another.
  EXPECT_EQ(kfl::real(Builtin("buffer_tell", {raw})), 3 * 1296);
  Builtin("buffer_delete", {raw});

  // A target that is neither kind, and a bad texture: an error, and nothing written.
  struct Bad {
    const char* writer;
    std::vector<Value> args;
    const char* error;
  };
  // The plain and the line block report under the same name, which is neither of the functions
  // called. The two strings are named locals because the table below keeps pointers into them.
  const std::string cube = "ERROR vertex_buffer_write_cube: Invalid buffer or vertex buffer provided";
  const std::string textured = "ERROR any_buffer_write_block_textured: Invalid buffer or vertex buffer provided";
  const std::vector<Bad> bad = {
      {"any_buffer_write_block", {containers_testing::S("box")}, cube.c_str()},
      {"any_buffer_write_block", {-1.0}, cube.c_str()},
      {"any_buffer_write_block_line", {U()}, cube.c_str()},
      {"any_buffer_write_block_textured", {1000.0}, textured.c_str()},
  };
  for (const Bad& b : bad) EXPECT_EQ(ScriptError(b.writer, b.args), b.error) << b.writer;
  for (const char* writer : {"any_buffer_write_block", "any_buffer_write_block_textured", "any_buffer_write_block_line"}) {
    Value vb = Begin();
    EXPECT_EQ(ScriptError(writer, {vb, 77.0}), "ERROR get_uvs: Invalid value provided for sprite or texture: 77") << writer;
    // An empty buffer shows that the texture is looked up before the first vertex goes out, so a
    // bad one leaves no half-written mesh.
    EXPECT_TRUE(Written(vb).empty()) << writer;
  }
  Value vb = Begin();
  EXPECT_EQ(ScriptError("vertex_buffer_write_ellipsoid", {vb, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 77.0}),
            "ERROR get_uvs: Invalid value provided for sprite or texture: 77");
  EXPECT_TRUE(Written(vb).empty());
  // A create function whose writer throws leaves no buffer behind.
  const int live = VertexBuffer_Count();
  // Counts the buffers in existence rather than the slots, since a slot may be empty. The second
  // count below reads the slot number again in case the failed calls added one.
  int before = 0;
  for (int i = 0; i < live; ++i) before += VertexBuffer_Get(i) != nullptr;
  EXPECT_EQ(ScriptError("vertex_buffer_create_block", {77.0}), "ERROR get_uvs: Invalid value provided for sprite or texture: 77");
  EXPECT_EQ(ScriptError("vertex_buffer_create_ellipsoid", {U(), U(), U(), U(), U(), U(), 77.0}),
            "ERROR get_uvs: Invalid value provided for sprite or texture: 77");
  int after = 0;
  for (int i = 0; i < VertexBuffer_Count(); ++i) after += VertexBuffer_Get(i) != nullptr;
  EXPECT_EQ(after, before);
  EXPECT_EQ(LiveStructures(), 0);
}

// ---------------------------------------------------------------- lines and stacks

TEST_F(VertexGeometry, LinesAndStacks) {
  const std::vector<Vertex> line = Created("vertex_buffer_create_line", {});
  ASSERT_EQ(line.size(), 2u);
  // Reading eight floats from p runs on through the normal and the texture pair, so these three
  // members must stay next to each other in this order.
  EXPECT_EQ(std::vector<float>(line[0].p, line[0].p + 8), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<float>(line[1].p, line[1].p + 8), (std::vector<float>{0, 0, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(line[1].c[3], 255);
  const std::vector<Vertex> stack = Write("vertex_buffer_write_block_stack", {4.0, 2.0, 2.0});
  ASSERT_EQ(stack.size(), 12u);
  for (size_t k = 0; k < stack.size(); ++k) {
    EXPECT_EQ(std::fabs(stack[k].p[0]), 2.0f) << k;
    EXPECT_EQ(std::fabs(stack[k].p[1]), 1.0f) << k;
    // The six vertices of the first layer lie at height 0 and those of the second at height 1.
    // Sizes 4 and 2 put the corners at 2 and 1 on either side of the centre.
    EXPECT_EQ(stack[k].p[2], k < 6 ? 0.0f : 1.0f) << k;
  }
}

// ---------------------------------------------------------------- round meshes

TEST_F(VertexGeometry, RoundMeshesWindOutward) {
  struct Case {
    const char* what;
    std::vector<Vertex> vertices;
    // Meshes that store only their core and a normal need the drawing radius of 0.5; those that
    // store real surface positions use 0.
    double radius;
    bool strip;
    std::function<Vec(const Vec&)> core;  // nearest point of the core to a triangle's centre
    int nonzero, outward;                 // -1: not checked, every nonzero one
  };
  // The middle of the box from (0, 0, 0) to (2, 4, 6) that both ellipsoids fill.
  const Vec centre = {1, 2, 3};
  // The torus has area in all of its 1200 / 3 = 400 triangles, while 40 of the capsule's 840 are
  // collapsed. The cylinder's strip of 54 vertices makes 52 triangles, of which 33 have area.
  const std::vector<Case> cases = {
      {"torus", Write("vertex_buffer_write_torus", {}), 0.5, false, OnUnitCircle, 400, -1},
      {"dome", Write("vertex_buffer_write_dome", {}), 0.5, false, OnUnitDisk, -1, -1},
      {"capsule", Write("vertex_buffer_write_capsule", {}), 0.5, false, OnAxis, 800, -1},
      {"ellipsoid", Write("vertex_buffer_write_ellipsoid", {0.0, 0.0, 0.0, 2.0, 4.0, 6.0}), 0, true,
       [&](const Vec&) { return centre; }, -1, -1},
      {"ellipsoid 21 steps", Write("vertex_buffer_write_ellipsoid", {0.0, 0.0, 0.0, 2.0, 4.0, 6.0, U(), U(), U(), 21.0}),
       0, true, [&](const Vec&) { return centre; }, -1, -1},
      {"zero-radius sphere", Created("vertex_buffer_create_ellipsoid", {}), 0.5, true,
       [](const Vec&) { return Vec{0, 0, 0}; }, -1, -1},
      // one triangle at the join of side and bottom cap lies inside the solid
      {"cylinder", Created("vertex_buffer_create_cylinder", {}), 0, true,
       [](const Vec& g) {
         // The core is a smaller cylinder of radius 0.5 between heights 0.25 and 0.75. A side
         // point (1, 0, 0.5) maps to (0.5, 0, 0.5), which gives an outward x direction, and the
         // top centre (0, 0, 1) maps to (0, 0, 0.75), which gives an upward one.
         const double d = std::max(0.5, std::hypot(g[0], g[1])) / 0.5;
         return Vec{g[0] / d, g[1] / d, std::clamp(g[2], 0.25, 0.75)};
       },
       33, 32},
  };
  for (const Case& c : cases) {
    const std::vector<Triangle> ts = Triangles(c.vertices, c.radius, c.strip);
    const Faces f = Winding(ts, [&](const Triangle& t) { return Sub(t.centre(), c.core(t.centre())); });
    // Without this a mesh of collapsed triangles would pass, as 0 outward would equal 0 nonzero.
    EXPECT_GT(f.nonzero, 0) << c.what;
    if (c.nonzero >= 0) {
      EXPECT_EQ(f.nonzero, c.nonzero) << c.what;
    }
    EXPECT_EQ(f.outward, c.outward >= 0 ? c.outward : f.nonzero) << c.what;
  }
  // The disk: each face's copy winds the way its normal points.
  const std::vector<Vertex> disk = Write("vertex_buffer_write_disk", {4.0});
  const std::vector<Triangle> dts = Triangles(disk, 0, false);
  double covered[2] = {0, 0};
  for (size_t t = 0; t < dts.size(); ++t) {
    // The product is positive when the winding agrees with the stored normal, for the face looking
    // up and the one looking down alike. The small tolerance lets triangles without area pass.
    const double z = Dot(dts[t].cross(), {0, 0, disk[3 * t].n[2]});
    EXPECT_GE(z, -1e-6) << t;
    // Even triangles belong to one face and odd ones to the other. The product is twice the area,
    // hence the halving.
    covered[t % 2] += z / 2;
  }
  // Four steps place the corners on the unit circle, which makes a square of side sqrt(2) and area
  // 2.
  EXPECT_NEAR(covered[0], 2, 1e-6) << "the square, upper face";
  EXPECT_NEAR(covered[1], 2, 1e-6) << "the square, lower face";
}

TEST_F(VertexGeometry, TemplatePositionsAndTextures) {
  const std::vector<Vertex> torus = Write("vertex_buffer_write_torus", {});
  ASSERT_FALSE(torus.empty());
  EXPECT_EQ(std::vector<float>(torus[0].p, torus[0].p + 8), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0}));
  for (const Vertex& v : torus) {
    // Stored positions lie on the ring's centre line; the tube exists only in the normals until a
    // radius is applied.
    EXPECT_NEAR(std::hypot(v.p[0], v.p[1]), 1, 1e-6);
    EXPECT_EQ(v.p[2], 0.0f);
    EXPECT_NEAR(std::hypot(v.n[0], v.n[1], v.n[2]), 1, 1e-6);
  }
  float umax = 0, vmax = 0;
  for (const Vertex& v : Write("vertex_buffer_write_torus", {U(), U(), 2.0, 3.0}))
    umax = std::max(umax, v.uv[0]), vmax = std::max(vmax, v.uv[1]);
  // The largest coordinates equal the repeats exactly, so the last ring and tube steps end on a
  // whole number of repeats.
  EXPECT_EQ(umax, 2.0f);
  EXPECT_EQ(vmax, 3.0f);
  for (const Vertex& v : Write("vertex_buffer_write_capsule", {})) {
    // Only the two ends of the axis are stored as positions, so the whole round shape comes from
    // the normals.
    EXPECT_TRUE(v.p[0] == 0 && v.p[1] == 0 && (v.p[2] == 0 || v.p[2] == 1)) << v.p[2];
    EXPECT_NEAR(std::hypot(v.n[0], v.n[1], v.n[2]), 1, 1e-6);
  }
  for (const Vertex& v : Write("vertex_buffer_write_dome", {})) {
    EXPECT_NEAR(std::hypot(v.p[0], v.p[1]), 1, 1e-6);
    EXPECT_EQ(v.p[2], 0.0f);
  }
  // The ellipsoid from its box: the first vertex is the top pole; the create function writes the
  // same vertices from the centre and radii.
  const std::vector<Vertex> egg = Write("vertex_buffer_write_ellipsoid", {0.0, 0.0, 0.0, 2.0, 4.0, 6.0});
  EXPECT_EQ(std::vector<float>(egg.at(0).p, egg.at(0).p + 8), (std::vector<float>{1, 2, 6, 0, 0, 1, 0, 0}));
  // The two calls describe one shape: centre 10 with radius 1 spans 9 to 11, 20 with 2 spans 18 to
  // 22, and 30 with 3 spans 27 to 33.
  EXPECT_TRUE(Same(Created("vertex_buffer_create_ellipsoid", {10.0, 20.0, 30.0, 1.0, 2.0, 3.0}),
                   Write("vertex_buffer_write_ellipsoid", {9.0, 18.0, 27.0, 11.0, 22.0, 33.0})));
  // A sprite frame's rectangle (u 0.25-0.5, v 0-0.5), u repeat 2.
  float lo[2] = {9, 9}, hi[2] = {-9, -9};
  for (const Vertex& v : Write("vertex_buffer_write_ellipsoid", {0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0, 2.0, 1.0, 21.0}))
    for (int i = 0; i < 2; ++i) lo[i] = std::min(lo[i], v.uv[i]), hi[i] = std::max(hi[i], v.uv[i]);
  // The repeat stretches from the left edge of the frame: 0.25 + 2 x 0.25 = 0.75 for u, while v
  // with repeat 1 ends at 0.5.
  EXPECT_EQ((std::vector<float>{lo[0], lo[1], hi[0], hi[1]}), (std::vector<float>{0.25f, 0, 0.75f, 0.5f}));

  // The disk: its second count changes nothing; the apex carries (u scale, 0).
  const std::vector<Vertex> disk = Write("vertex_buffer_write_disk", {U(), 3.0, 2.0, 3.0});
  EXPECT_TRUE(Same(disk, Write("vertex_buffer_write_disk", {U(), 99.0, 2.0, 3.0})));
  EXPECT_TRUE(Same(Created("vertex_buffer_create_disk", {}), Write("vertex_buffer_write_disk", {})));
  EXPECT_EQ(std::vector<float>(disk.at(0).p, disk.at(0).p + 8), (std::vector<float>{1, 0, 0, 0, 0, 1, 2, 0}));
  // The capsule's last argument changes nothing.
  EXPECT_TRUE(Same(Created("vertex_buffer_create_capsule", {U(), U(), U(), U(), U(), U(), 5.0}),
                   Write("vertex_buffer_write_capsule", {U(), U(), U(), U(), U(), U(), 7.0})));

  // The cylinder: the top centre first; repeats on the side, one pair per cap.
  const std::vector<Vertex> cyl = Write("vertex_buffer_write_cylinder", {-1.0, -1.0, 0.0, 1.0, 1.0, 1.0, U(), 2.0, 3.0});
  ASSERT_EQ(cyl.size(), 54u);
  EXPECT_EQ(std::vector<float>(cyl[0].p, cyl[0].p + 3), (std::vector<float>{0, 0, 1}));
  // The 54 vertices fall into three runs of 18: top cap, side and bottom cap. Each cap keeps a
  // single texture pair throughout.
  for (size_t k = 0; k < 18; ++k) EXPECT_EQ(std::vector<float>(cyl[k].uv, cyl[k].uv + 2), (std::vector<float>{0, 3})) << k;
  for (size_t k = 36; k < 54; ++k) EXPECT_EQ(std::vector<float>(cyl[k].uv, cyl[k].uv + 2), (std::vector<float>{0, 0})) << k;
  // The side ends with u at its repeat of 2, once with v at 3 and once with v at 0.
  EXPECT_EQ(std::vector<float>(cyl[34].uv, cyl[34].uv + 2), (std::vector<float>{2, 3}));
  EXPECT_EQ(std::vector<float>(cyl[35].uv, cyl[35].uv + 2), (std::vector<float>{2, 0}));
  // A matrix given to the create function reaches every position and normal.
  const Value m = Builtin("matrix_build", {5.0, 0.0, 0.0, 0.0, 0.0, 90.0, 1.0, 1.0, 1.0});
  const std::vector<Vertex> moved =
      Created("vertex_buffer_create_cylinder", {2.0, 3.0, U(), U(), U(), U(), U(), 0xFF0000, 0.5, m});
  // Radius 2 and height 3 correspond to the box from (-2, -2, 0) to (2, 2, 3), so both functions
  // must write the same bytes with the same matrix.
  EXPECT_TRUE(Same(moved, Write("vertex_buffer_write_cylinder", {-2.0, -2.0, 0.0, 2.0, 2.0, 3.0, U(), U(), U(), U(),
                                                                 U(), 0xFF0000, 0.5, m})));
  const std::vector<Vertex> still = Created("vertex_buffer_create_cylinder", {2.0, 3.0});
  ASSERT_EQ(moved.size(), still.size());
  for (size_t k = 0; k < moved.size(); ++k) {
    EXPECT_NEAR(moved[k].p[0], 5 + still[k].p[1], 1e-5) << k;
    EXPECT_NEAR(moved[k].p[1], -still[k].p[0], 1e-5) << k;
    EXPECT_NEAR(moved[k].p[2], still[k].p[2], 1e-5) << k;
    // the normal takes the translation too, and is made unit length
    const Vec n = {5 + still[k].n[1], -still[k].n[0], still[k].n[2]};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(moved[k].n[i], n[i] / Length(n), 1e-5) << k;
    // The colour's lowest byte is stored first, so 0xFF0000 gives 0, 0, 255. Alpha 0.5 is 127.5 of
    // 255 and is cut to 127.
    EXPECT_EQ(std::vector<int>(moved[k].c, moved[k].c + 4), (std::vector<int>{0, 0, 255, 127})) << k;
  }
}

TEST_F(VertexGeometry, TorusFreezesOnlyWhenAsked) {
  struct Case {
    Value freeze;
    bool frozen;
  };
  // The switch follows the script's idea of truth, in which a number must exceed 0.5: 0.5 itself
  // leaves the buffer open, 0.6 freezes it, and undefined takes the default, which is to freeze.
  const Case cases[] = {{false, false}, {0.0, false}, {0.5, false}, {true, true}, {1.0, true}, {0.6, true}, {U(), true}};
  for (const Case& c : cases) {
    const Value vb = Script("vertex_buffer_create_torus", {U(), U(), U(), U(), U(), U(), c.freeze});
    EXPECT_EQ(VertexBuffer_Get(kfl::to_int(vb))->frozen, c.frozen) << Show(c.freeze);
    if (!c.frozen) {
      EXPECT_EQ(VertexBuffer_Get(kfl::to_int(vb))->buildingFormatId, -1) << "ended";
      // The copy succeeds only for an ended, unfrozen buffer, and its size confirms that the
      // default mesh is complete: 1200 vertices of 36 bytes, 43200 in all.
      const Value copy = Builtin("buffer_create_from_vertex_buffer", {vb, 0.0, 1.0});
      EXPECT_EQ(Buffer_Get(kfl::to_int(copy))->m_size, 1200 * 36);
      Builtin("buffer_delete", {copy});
    }
    Builtin("vertex_delete_buffer", {vb});
  }
}

}  // namespace vertex_buffers_geometry_test
