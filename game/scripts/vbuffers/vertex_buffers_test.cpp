// The first share of the script file "vertex_buffers" driven as the game calls it: the bytes
// each writer leaves in a buffer of the game's layout, the UV record, the flat primitives and
// sprites, and the OBJ and MTL reader over fixtures in a scratch game directory.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/scripts/vbuffers/VertexTestSupport.h"
#include "graphics/Graphics.h"
#include "graphics/display/Display.h"

namespace vertex_buffers_test {

using kfl::Value;
using vbuffer_testing::Real;
using vbuffer_testing::Vertex;

// Script results are compared as short texts, one per vertex, so a mismatch prints as a readable
// list. The helpers build arguments, run a writer inside a fresh buffer and turn what comes back
// into those texts.
class VertexBuffersTest : public vbuffer_testing::VertexBuffers {
 protected:
  // Stands in for an optional argument that is passed over to reach a later one.
  static Value U() { return kfl::undefined(); }
  static std::vector<Value> Numbers(std::vector<double> n) { return {n.begin(), n.end()}; }
  // Takes nine numbers: position, rotation in degrees about x, y and z, then scale. {10, 0, 0, 0,
  // 0, 0, 1, 1, 1} is a pure move by 10 along x.
  Value Matrix(std::vector<double> build) { return Builtin("matrix_build", Numbers(build)); }
  // %g keeps six significant digits, so expected texts must be rounded the same way. A rounding
  // leftover such as -4.37114e-08 still shows and has to be spelled out, it does not print as 0.
  static std::string Show3(const float* v) {
    char b[96];
    std::snprintf(b, sizeof b, "(%g, %g, %g)", double(v[0]), double(v[1]), double(v[2]));
    return b;
  }
  static std::string Show2(const float* v) {
    char b[64];
    std::snprintf(b, sizeof b, "(%g, %g)", double(v[0]), double(v[1]));
    return b;
  }
  // Positions, normals or texture coordinates of the vertices, one text per vertex.
  static std::vector<std::string> Positions(const std::vector<Vertex>& vs) {
    std::vector<std::string> out;
    for (const Vertex& v : vs) out.push_back(Show3(v.p));
    return out;
  }
  static std::vector<std::string> Normals(const std::vector<Vertex>& vs) {
    std::vector<std::string> out;
    for (const Vertex& v : vs) out.push_back(Show3(v.n));
    return out;
  }
  static std::vector<std::string> Uvs(const std::vector<Vertex>& vs) {
    std::vector<std::string> out;
    for (const Vertex& v : vs) out.push_back(Show2(v.uv));
    return out;
  }
  static std::vector<std::string> Repeat(const std::string& s, size_t n) { return std::vector<std::string>(n, s); }
  // The bytes come in the order red, green, blue, alpha, as they lie in the vertex.
  static std::string Colour(const Vertex& v) {
    char b[32];
    std::snprintf(b, sizeof b, "%d %d %d %d", v.c[0], v.c[1], v.c[2], v.c[3]);
    return b;
  }
  // Runs the body once on a newly begun buffer and hands back the vertices found in it. Bodies may
  // therefore change what they capture, as the argument lists below do when the buffer is put in
  // front.
  std::vector<Vertex> Write(const std::function<void(const Value&)>& body) {
    Value vb = Begin();
    body(vb);
    return Written(vb);
  }
  // The number the next vertex buffer gets (made and deleted again).
  int32_t NextVertexBuffer() {
    // The answer holds only until the next buffer is made, and relies on a freed number being
    // handed out again. Call it directly before the script whose buffer is to be looked up.
    Value vb = Builtin("vertex_create_buffer");
    Builtin("vertex_delete_buffer", {vb});
    return kfl::to_int(vb);
  }
};

// ---------------------------------------------------------------- vertex writers

TEST_F(VertexBuffersTest, PointWritersFillOneVertexOfTheLayout) {
  Value vb = Begin();
  Script("vertex_buffer_write_point", {vb, 1.0, 2.0, 3.0});
  Builtin("vertex_end", {vb});
  const Value b = Builtin("buffer_create_from_vertex_buffer", {vb, 0.0, 1.0});
  IBuffer* bytes = Buffer_Get(kfl::to_int(b));
  // Three floats of position, three of normal and two of texture coordinate make 32 bytes, the
  // four colour bytes bring it to 36.
  ASSERT_EQ(bytes->m_size, 36);
  // Position as given, then the values used when nothing else is passed: a zero normal and the
  // texture coordinate (0, 1).
  const float want[8] = {1, 2, 3, 0, 0, 0, 0, 1};
  // The comparison is by bytes, so even a negative zero in place of a zero would fail.
  EXPECT_EQ(std::memcmp(bytes->Data(), want, 32), 0);
  const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(bytes->Data() + 32, white, 4), 0);

  struct Case {
    const char* what;
    std::vector<Value> args;  // after the buffer
    const char* position;
    const char* normal;
    const char* uv;
    const char* colour;
  };
  // Arguments run x, y, z, normal, u, v, colour, alpha. The colour holds red in its low byte:
  // 0x0080FF gives 255, 128, 0. Alpha is scaled and cut, 0.5 * 255 = 127.5 becoming 127, and 2.0
  // is held at 255. Bits above the lowest 24 are dropped, so 0x1123456 reads as 0x123456, that is
  // 86, 52, 18.
  const Case cases[] = {
      {"undefined takes the default", {0.0, 0.0, 0.0, U(), 1.0}, "(0, 0, 0)", "(0, 1, 0)", "(0, 1)", "255 255 255 255"},
      {"every element", {4.0, 5.0, 6.0, 0.0, 0.0, 2.0, 0.25, 0.5, 0x0080FF, 0.5}, "(4, 5, 6)", "(0, 0, 2)",
       "(0.25, 0.5)", "255 128 0 127"},
      {"colour and alpha bounds", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0x1123456, 2.0}, "(0, 0, 0)", "(0, 0, 0)",
       "(0, 0)", "86 52 18 255"},
  };
  for (const char* writer : {"vertex_buffer_write_point", "vertex_buffer_write_point_ext"}) {
    for (const Case& c : cases) {
      // A copy, because the list is changed below and the table serves both writers.
      std::vector<Value> args = c.args;
      // Indices 3 to 5 are the normal. In the first case nx is undefined and nz is absent, so both
      // become 0 and the list grows from five entries to six, while ny keeps its 1. The expected
      // text is then the same for both writers.
      if (std::string(writer).ends_with("_ext"))
        for (size_t i = 3; i < 6; ++i)  // no normal defaults there
          if (i >= args.size() || kfl::is_undefined(args[i])) {
            if (i >= args.size()) args.resize(i + 1);
            args[i] = i == 4 ? 1.0 : 0.0;
          }
      std::vector<Vertex> vs = Write([&](const Value& v) {
        args.insert(args.begin(), v);
        Script(writer, args);
      });
      // Stops the test here, since the checks below read vs[0].
      ASSERT_EQ(vs.size(), 1u) << writer << " " << c.what;
      EXPECT_EQ(Show3(vs[0].p), c.position) << writer << " " << c.what;
      EXPECT_EQ(Show3(vs[0].n), c.normal) << writer << " " << c.what;
      EXPECT_EQ(Show2(vs[0].uv), c.uv) << writer << " " << c.what;
      EXPECT_EQ(Colour(vs[0]), c.colour) << writer << " " << c.what;
    }
  }
}

// Position and normal through a matrix: the normal takes the translation too (kept as the
// game's scripts have it) and is made unit length; without a matrix it is written as given.
TEST_F(VertexBuffersTest, MatricesMovePositionsAndNormals) {
  struct Case {
    const char* what;
    std::vector<double> build;  // matrix_build arguments; empty: no matrix
    std::vector<double> point;  // x, y, z, nx, ny, nz
    const char* position;
    const char* normal;
  };
  // The normal (0, 0, 1) moved by 10 along x becomes (10, 0, 1), of length sqrt(101). Scaled to
  // unit length it is (10 * k, 0, k), about (0.995, 0, 0.0995).
  const double k = 1 / std::sqrt(101.0);
  char translated[64];
  // Rounded to float before printing, because the buffer holds floats.
  std::snprintf(translated, sizeof translated, "(%g, 0, %g)", double(float(10 * k)), double(float(k)));
  // The quarter turn takes (1, 0, 0) to (0, -1, 0) but for the rounding leftover in x, and the
  // normal of length 2 comes out with length 1. A zero normal must stay zero, where dividing by
  // its length would give no number. Without a matrix the length 2 is kept.
  const Case cases[] = {
      {"translation", {10, 0, 0, 0, 0, 0, 1, 1, 1}, {1, 2, 3, 0, 0, 1}, "(11, 2, 3)", translated},
      {"rotation about z", {0, 0, 0, 0, 0, 90, 1, 1, 1}, {1, 0, 0, 2, 0, 0}, "(-4.37114e-08, -1, 0)",
       "(-4.37114e-08, -1, 0)"},
      {"zero normal", {0, 0, 0, 0, 0, 0, 1, 1, 1}, {0, 0, 0, 0, 0, 0}, "(0, 0, 0)", "(0, 0, 0)"},
      {"no matrix", {}, {1, 2, 3, 0, 0, 2}, "(1, 2, 3)", "(0, 0, 2)"},
  };
  for (const Case& c : cases) {
    const Value m = c.build.empty() ? U() : Matrix(c.build);
    std::vector<Vertex> vs = Write([&](const Value& vb) {
      std::vector<Value> args = {vb};
      for (double d : c.point) args.push_back(d);
      // The four undefined values pass over u, v, colour and alpha, so that the matrix lands in
      // the last place.
      args.insert(args.end(), {U(), U(), U(), U(), m});
      Script("vertex_buffer_write_point_ext", args);
    });
    ASSERT_EQ(vs.size(), 1u) << c.what;
    EXPECT_EQ(Show3(vs[0].p), c.position) << c.what;
    EXPECT_EQ(Show3(vs[0].n), c.normal) << c.what;
  }
  // An undefined coordinate is 0.
  std::vector<Vertex> vs = Write([&](const Value& vb) {
    Script("vertex_buffer_write_point_ext", {vb, U(), 5.0, U(), 0.0, 0.0, 1.0});
  });
  EXPECT_EQ(Show3(vs.at(0).p), "(0, 5, 0)");
}

TEST_F(VertexBuffersTest, UvRecordsAndBufferTests) {
  // A texture value instead of a sprite number, used by the last case, must lead to the same part
  // of the page as sprite 0.
  Value texture = Builtin("sprite_get_texture", {0.0, 0.0});
  struct Case {
    std::vector<Value> args;
    const char* uvs;
  };
  // The record holds left, top, right, bottom, then 0, 0, 1, 1, then width and height. The last
  // two arguments multiply the right and bottom edges, not the size: sprite 0 spans u 0.25 to 0.5,
  // so a factor of 2 gives 0.5 * 2 = 1, while the width stays 0.25. With -1, undefined or no
  // argument the whole 0 to 1 square is taken.
  const Case cases[] = {
      {{}, "[0,0,1,1,0,0,1,1,1,1]"},
      {{-1.0}, "[0,0,1,1,0,0,1,1,1,1]"},
      {{U()}, "[0,0,1,1,0,0,1,1,1,1]"},
      {{-1.0, 0.0, 2.0, 3.0}, "[0,0,2,3,0,0,1,1,1,1]"},
      {{0.0, 0.0, 2.0, 2.0}, "[0.25,0,1,1,0,0,1,1,0.25,0.5]"},
      {{1.0}, "[0.5,0,1,0.5,0,0,1,1,0.5,0.5]"},
      {{texture, U(), 1.0, 4.0}, "[0.25,0,0.5,2,0,0,1,1,0.25,0.5]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(Script("get_uvs", c.args)), c.uvs) << Show(Array(c.args));
  EXPECT_EQ(ScriptError("get_uvs", {77.0}), "ERROR get_uvs: Invalid value provided for sprite or texture: 77");

  // Taken before the byte buffer is made and compared after it is deleted, so a buffer left behind
  // by the scripts in between shows up as a difference.
  const int live = LiveBuffers();
  Value vb = Begin();
  const Value bytes = Builtin("buffer_create", {16.0, 0.0, 1.0});
  EXPECT_EQ(Show(Script("vertex_buffer_exists", {vb})), "true");
  // A byte buffer has a handle too, and it must not pass for a vertex buffer. Values that are no
  // handle at all give false rather than an error.
  for (const Value& v : {bytes, Real(-1), U(), containers_testing::S("text")})
    EXPECT_EQ(Show(Script("vertex_buffer_exists", {v})), "false") << Show(v);
  EXPECT_EQ(Show(Script("vertex_buffer_exists")), "false");

  // Neither point is a corner of the box: the smallest y comes from the second and the largest y
  // from the first, so the result is right only if each axis is taken on its own.
  Script("vertex_buffer_write_point", {vb, 1.0, 5.0, 3.0});
  Script("vertex_buffer_write_point", {vb, 4.0, 2.0, 6.0});
  Builtin("vertex_end", {vb});
  EXPECT_EQ(Show(Script("vertex_buffer_get_bounding_box", {vb})), "[1,2,3,4,5,6]");
  Builtin("buffer_delete", {bytes});
  EXPECT_EQ(LiveBuffers(), live);
}

// ---------------------------------------------------------------- flat primitives

TEST_F(VertexBuffersTest, FlatPrimitivesByTheirCorners) {
  // The numbers fit a page 64 wide and 32 high: u runs from 32 / 64 = 0.5 to 48 / 64 = 0.75, v
  // from 8 / 32 = 0.25 to 16 / 32 = 0.5.
  TPE texturePart{32, 8, 16, 8, 0, 0, 16, 8, 16, 8, tpes_[0].texture};  // u 0.5-0.75, v 0.25-0.5
  TPE_RegisterRange(&texturePart, 1);
  Value texture;
  // The value is made a raw pointer to the local part by hand, so the part has to outlive the
  // calls that use it.
  texture.raw()->m_kind = VALUE_PTR;
  texture.raw()->m_ptr = &texturePart;
  // The centred quad is 2 by 4, and its normals point from the centre to the corners. The corner
  // (-1, -2) has length sqrt(5), which gives (-r5, -2 * r5, 0).
  const double r5 = 1 / std::sqrt(5.0);
  char centreNormal[64];
  std::snprintf(centreNormal, sizeof centreNormal, "(%g, %g, 0)", double(float(-r5)), double(float(-2 * r5)));
  // A list with a single normal or texture coordinate stands for all vertices of its case.
  struct Case {
    const char* what;
    std::function<void(const Value&)> write;
    std::vector<std::string> positions, normals, uvs;  // normals and uvs: one entry for all
  };
  // Positions are listed in the order written, two triangles for a four-cornered shape. The sprite
  // case shows the origin at work: placed at (100, 50) with its origin at the bottom middle, a 16
  // x 16 sprite covers x 92 to 108 and y 34 to 50.
  const std::vector<Case> cases = {
      {"quad", [&](const Value& vb) { Script("vertex_buffer_write_quad", {vb}); },
       {"(0, 1, 0)", "(1, 0, 0)", "(1, 1, 0)", "(0, 1, 0)", "(0, 0, 0)", "(1, 0, 0)"}, {"(0, 0, -1)"}, {"(0, 0)"}},
      {"triangle counter-clockwise",
       [&](const Value& vb) {
         // The edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0, 1), and the writer
         // gives the opposite, (0, 0, -1). Swapping two corners, as the next case does, turns the
         // normal round.
         Script("vertex_buffer_write_triangle", {vb, V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), Array(Numbers({0, 0})),
                                                 Array(Numbers({1, 0})), Array(Numbers({0, 1}))});
       },
       {"(0, 0, 0)", "(1, 0, 0)", "(0, 1, 0)"}, {"(0, 0, -1)"}, {"(0, 0)", "(1, 0)", "(0, 1)"}},
      {"triangle clockwise",
       [&](const Value& vb) {
         Value uv = Array(Numbers({0, 0}));
         Script("vertex_buffer_write_triangle", {vb, V3(0, 0, 0), V3(0, 1, 0), V3(1, 0, 0), uv, uv, uv});
       },
       {"(0, 0, 0)", "(0, 1, 0)", "(1, 0, 0)"}, {"(0, 0, 1)"}, {"(0, 0)"}},
      {"triangle collinear",
       [&](const Value& vb) {
         // Corners on one line span no area, so the cross product is zero. The normal must come
         // out as zero and not as a division by zero.
         Value uv = Array(Numbers({0, 0}));
         Script("vertex_buffer_write_triangle", {vb, V3(0, 0, 0), V3(1, 1, 1), V3(2, 2, 2), uv, uv, uv});
       },
       {"(0, 0, 0)", "(1, 1, 1)", "(2, 2, 2)"}, {"(0, 0, 0)"}, {"(0, 0)"}},
      {"triangle with its own normals",
       [&](const Value& vb) {
         // The three normals have lengths 3, 2 and 4 and are expected back unchanged: this writer
         // does not bring them to unit length.
         Value uv = Array(Numbers({0.5, 0.5}));
         Script("vertex_buffer_write_triangle_ext", {vb, V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 3),
                                                     V3(0, 2, 0), V3(4, 0, 0), uv, uv, uv});
       },
       {"(0, 0, 0)", "(1, 0, 0)", "(0, 1, 0)"}, {"(0, 0, 3)", "(0, 2, 0)", "(4, 0, 0)"}, {"(0.5, 0.5)"}},
      {"quad around its centre", [&](const Value& vb) { Script("vertex_buffer_write_quad_center", {vb, 2.0, 4.0}); },
       {"(-1, -2, 0)", "(1, -2, 0)", "(1, 2, 0)", "(-1, -2, 0)", "(1, 2, 0)", "(-1, 2, 0)"},
       {centreNormal, Show3(std::array<float, 3>{float(r5), float(-2 * r5), 0}.data()),
        Show3(std::array<float, 3>{float(r5), float(2 * r5), 0}.data()), centreNormal,
        Show3(std::array<float, 3>{float(r5), float(2 * r5), 0}.data()),
        Show3(std::array<float, 3>{float(-r5), float(2 * r5), 0}.data())},
       {"(0, 0)", "(1, 0)", "(1, 1)", "(0, 0)", "(1, 1)", "(0, 1)"}},
      {"strip", [&](const Value& vb) { Script("vertex_buffer_write_quad_line", {vb, 2.0, 3.0, 9.0, 4.0, 1.0}); },
       {"(-1, 4, 1)", "(1, 4, 1)", "(1, 4, 4)", "(-1, 4, 1)", "(1, 4, 4)", "(-1, 4, 4)"}, {"(0, 1, 0)"}, {"(0, 0)"}},
      {"texture", [&](const Value& vb) { Script("vertex_buffer_write_texture", {vb, texture, 4.0, 2.0, 10.0, 20.0, 5.0}); },
       {"(10, 20, 5)", "(14, 20, 5)", "(14, 22, 5)", "(10, 20, 5)", "(14, 22, 5)", "(10, 22, 5)"}, {"(0, 0, -1)"},
       {"(0.5, 0.25)", "(0.75, 0.25)", "(0.75, 0.5)", "(0.5, 0.25)", "(0.75, 0.5)", "(0.5, 0.5)"}},
      {"sprite by its origin", [&](const Value& vb) { Script("vertex_buffer_write_sprite", {vb, 0.0, 0.0, 100.0, 50.0}); },
       {"(92, 34, 0)", "(108, 34, 0)", "(108, 50, 0)", "(92, 34, 0)", "(108, 50, 0)", "(92, 50, 0)"}, {"(0, 0, -1)"},
       {"(0.25, 0)", "(0.5, 0)", "(0.5, 0.5)", "(0.25, 0)", "(0.5, 0.5)", "(0.25, 0.5)"}},
  };
  for (const Case& c : cases) {
    const std::vector<Vertex> vs = Write(c.write);
    EXPECT_EQ(Positions(vs), c.positions) << c.what;
    const size_t n = c.positions.size();
    // The count comes from the expected positions and not from the vertices read back, so a writer
    // that leaves too many or too few fails here as well.
    EXPECT_EQ(Normals(vs), c.normals.size() == 1 ? Repeat(c.normals[0], n) : c.normals) << c.what;
    EXPECT_EQ(Uvs(vs), c.uvs.size() == 1 ? Repeat(c.uvs[0], n) : c.uvs) << c.what;
    for (const Vertex& v : vs) EXPECT_EQ(Colour(v), "255 255 255 255") << c.what;
  }
  // Looks at the sixth vertex, so the colour must have reached the end of the quad. at() throws if
  // the writer left fewer than six.
  EXPECT_EQ(Colour(Write([&](const Value& vb) {
                     Script("vertex_buffer_write_quad", {vb, U(), U(), U(), U(), U(), 0x0000FF, 0.5});
                   }).at(5)),
            "255 0 0 127");

  // The sprite mesh: frozen, six vertices, drawn but no longer readable.
  const Value mesh = Script("vertex_buffer_create_sprite", {0.0});
  ASSERT_NE(VertexBuffer_Get(kfl::to_int(mesh)), nullptr);
  EXPECT_TRUE(VertexBuffer_Get(kfl::to_int(mesh))->frozen);
  EXPECT_EQ(Show(Builtin("vertex_get_number", {mesh})), "6");
  // A sprite there is not fails in the writer, and the begun buffer goes with it.
  const int32_t next = NextVertexBuffer();
  EXPECT_NE(ScriptError("vertex_buffer_create_sprite", {99.0}), "");
  EXPECT_EQ(VertexBuffer_Get(next), nullptr);
}

// ---------------------------------------------------------------- the OBJ and MTL reader

class ObjReader : public VertexBuffersTest {
 protected:
  // One model with what it should give. The options follow the order of the script: read the
  // materials, colour, sprite, matrix, swap y and z.
  struct Read {
    const char* what;
    std::string obj;
    std::string mtl;              // written as model.mtl when not empty
    std::vector<Value> options;   // after the buffer and the name
    std::vector<std::string> positions, normals, uvs, colours;  // empty: not checked
  };
  std::vector<Vertex> ReadObj(const Read& r) {
    WriteFile("model.obj", r.obj);
    // A material file left by the case before would otherwise still be found by a case that has
    // none.
    std::filesystem::remove(sandbox_.Root() / "game" / "model.mtl");
    if (!r.mtl.empty()) WriteFile("model.mtl", r.mtl);
    return Write([&](const Value& vb) {
      std::vector<Value> args = {vb, containers_testing::S("model.obj")};
      args.insert(args.end(), r.options.begin(), r.options.end());
      Script("vertex_buffer_write_obj", args);
    });
  }
  std::vector<std::string> Colours(const std::vector<Vertex>& vs) {
    std::vector<std::string> out;
    for (const Vertex& v : vs) out.push_back(Colour(v));
    return out;
  }
  // Corners 1 to 4 of a unit square, going round it. It ends in a line break so that a face line
  // can be appended.
  const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
};

TEST_F(ObjReader, FacesCornersAxesAndMaterials) {
  const Value noMtl = Value(false), noSwap = Value(false);
  // No materials and no axis swap, so the positions come out as they stand in the file.
  const std::vector<Value> plain = {noMtl, U(), U(), U(), noSwap};
  // Nine different numbers, so a swapped axis or a mixed-up corner shows in the result.
  const std::string tri = "v 1 2 3\nv 4 5 6\nv 7 8 9\n";
  // Names the file that ReadObj writes. Colours in it are fractions of 255 added into one number
  // without a bound: Kd 1.2 gives 306, which is 256 + 50, so red keeps 50 and green gains 1.
  const std::string mtlModel = "mtllib model.mtl\n" + tri;
  // Corners come out in reverse, "f 1 2 3" giving 3, 2, 1. A quad is split around its first
  // corner, the last triangle first: 4, 3, 1 and then 3, 2, 1. Without a sprite v is turned over,
  // 0.75 becoming 0.25. With sprite 1, which spans u 0.5 to 1 and v 0 to 0.5, the pair (0.25,
  // 0.75) becomes 0.5 + 0.25 * 0.5 = 0.625 and 0.75 * 0.5 = 0.375.
  const std::vector<Read> reads = {
      {"a quad fans from its last triangle", square + "f 1 2 3 4\n", "", plain,
       {"(0, 1, 0)", "(1, 1, 0)", "(0, 0, 0)", "(1, 1, 0)", "(1, 0, 0)", "(0, 0, 0)"}, {}, {}, {}},
      {"faces of one or two corners give nothing", square + "f 1 2\nf 1\nf 1 2 3\n", "", plain,
       {"(1, 1, 0)", "(1, 0, 0)", "(0, 0, 0)"}, {}, {}, {}},
      {"one trailing blank", square + "f 1 2 3 \n", "", plain, {"(1, 1, 0)", "(1, 0, 0)", "(0, 0, 0)"}, {}, {}, {}},
      {"v/vt", tri + "vt 0.25 0.75\nvt 1 0\nf 1/1 2/2 3/1\n", "", plain, {"(7, 8, 9)", "(4, 5, 6)", "(1, 2, 3)"},
       {"(0, 0, 1)", "(0, 0, 1)", "(0, 0, 1)"}, {"(0.25, 0.25)", "(1, 1)", "(0.25, 0.25)"}, {}},
      {"v//vn", tri + "vn 1 0 0\nvn 0 1 0\nf 1//1 2//2 3//2\n", "", plain, {}, {"(0, 1, 0)", "(0, 1, 0)", "(1, 0, 0)"},
       {"(0, 1)", "(0, 1)", "(0, 1)"}, {}},
      {"v/vt/vn", tri + "vt 0 0\nvt 0.5 0.5\nvn 0 0 -1\nf 1/2/1 2/1/1 3/2/1\n", "", plain, {},
       {"(0, 0, -1)", "(0, 0, -1)", "(0, 0, -1)"}, {"(0.5, 0.5)", "(0, 1)", "(0.5, 0.5)"}, {}},
      {"negative indices count as positive", tri + "f -1 -2 -3\n", "", plain, {"(7, 8, 9)", "(4, 5, 6)", "(1, 2, 3)"},
       {}, {}, {}},
      {"indices past the lists take the defaults", tri + "f 1/9/9 2 7\n", "", plain,
       {"(0, 0, 0)", "(4, 5, 6)", "(1, 2, 3)"}, {"(0, 0, 1)", "(0, 0, 1)", "(0, 0, 1)"}, {"(0, 1)", "(0, 1)", "(0, 1)"},
       {}},
      {"y and z swapped by default", tri + "vn 0 1 0\nf 1//1 1//1 1//1\n", "", {noMtl},
       {"(1, 3, 2)", "(1, 3, 2)", "(1, 3, 2)"}, {"(0, 0, 1)", "(0, 0, 1)", "(0, 0, 1)"}, {}, {}},
      {"a sprite maps the coordinates and keeps v", tri + "vt 0.25 0.75\nf 1/1 2/1 3/1\n", "",
       {noMtl, U(), 1.0, U(), noSwap}, {}, {}, {"(0.625, 0.375)", "(0.625, 0.375)", "(0.625, 0.375)"}, {}},
      {"a matrix moves positions and normals", tri + "f 1 2 3\n", "",
       {noMtl, U(), U(), Matrix({10, 0, 0, 0, 0, 0, 1, 1, 1}), noSwap}, {"(17, 8, 9)", "(14, 5, 6)", "(11, 2, 3)"}, {},
       {}, {}},
      {"the colour argument without materials", tri + "usemtl red\nf 1 2 3\n", "", {noMtl, 0x00FF00}, {}, {}, {},
       {"0 255 0 255", "0 255 0 255", "0 255 0 255"}},
      {"Kd 1 1 1", mtlModel + "usemtl a\nf 1 2 3\n", "newmtl a\nKd 1 1 1\n", {}, {}, {}, {},
       {"255 255 255 255", "255 255 255 255", "255 255 255 255"}},
      {"Kd 1 0.5 0 and d", mtlModel + "usemtl a\nf 1 2 3\n", "newmtl a\nKd 1 0.5 0\nd 0.5\n", {}, {}, {}, {},
       {"255 127 0 127", "255 127 0 127", "255 127 0 127"}},
      {"Kd 1.2 0 0 carries into green", mtlModel + "usemtl a\nf 1 2 3\n", "newmtl a\nKd 1.2 0 0\n", {}, {}, {}, {},
       {"50 1 0 255", "50 1 0 255", "50 1 0 255"}},
      {"the last usemtl colours all", mtlModel + "usemtl a\nf 1 2 3\nusemtl b\nf 1 2 3\n",
       "newmtl a\nKd 1 0 0\nnewmtl b\nKd 0 1 0\n", {}, {}, {}, {}, Repeat("0 255 0 255", 6)},
      {"Kd before newmtl replaces the default", mtlModel + "f 1 2 3\n", "Kd 0 0 1\n", {}, {}, {}, {},
       Repeat("0 0 255 255", 3)},
      {"names match exactly", mtlModel + "usemtl A\nf 1 2 3\n", "newmtl a\nKd 1 0 0\n", {U(), 0x00FFFF}, {}, {}, {},
       Repeat("255 255 0 255", 3)},
      {"a name with a blank never matches", mtlModel + "usemtl my red\nf 1 2 3\n", "newmtl my red\nKd 1 0 0\n", {}, {},
       {}, {}, Repeat("255 255 255 255", 3)},
      {"indented MTL lines are ignored", mtlModel + "usemtl a\nf 1 2 3\n", "newmtl a\n Kd 1 0 0\n\tKd 1 0 0\n", {}, {},
       {}, {}, Repeat("255 255 255 255", 3)},
      {"ignored OBJ lines", "# comment\no thing\n v 9 9 9\nv\t9 9 9\nV 9 9 9\n" + tri + "F 1 2 3\ng a\ns 1\nf 1 2 3\n", "",
       plain, {"(7, 8, 9)", "(4, 5, 6)", "(1, 2, 3)"}, {}, {}, {}},
      {"double blanks become one", "v  1  2  3\nv 4 5 6\nv 7 8 9\nf  1  2  3\n", "", plain,
       {"(7, 8, 9)", "(4, 5, 6)", "(1, 2, 3)"}, {}, {}, {}},
  };
  for (const Read& r : reads) {
    const std::vector<Vertex> vs = ReadObj(r);
    if (!r.positions.empty()) {
      EXPECT_EQ(Positions(vs), r.positions) << r.what;
    }
    if (!r.normals.empty()) {
      EXPECT_EQ(Normals(vs), r.normals) << r.what;
    }
    if (!r.uvs.empty()) {
      EXPECT_EQ(Uvs(vs), r.uvs) << r.what;
    }
    if (!r.colours.empty()) {
      EXPECT_EQ(Colours(vs), r.colours) << r.what;
    }
    // Checked after each model, so the case that leaves a structure behind is the one named.
    EXPECT_EQ(LiveStructures(), 0) << r.what;
  }
}

// mtllib names the file beside the model by its last component, every extension cut.
TEST_F(ObjReader, MaterialFilesAreFoundBesideTheModel) {
  // The folder has to exist before the two files are written into it.
  std::filesystem::create_directories(sandbox_.Root() / "game" / "models");
  // The name "sub/ship.old.mtl" loses its folder and then both extensions, leaving "ship", which
  // is looked up as models/ship.mtl. One point used three times is enough of a face, as just the
  // colours are checked.
  WriteFile("models/boat.obj", "mtllib sub/ship.old.mtl\nv 0 0 0\nusemtl a\nf 1 1 1\n");
  WriteFile("models/ship.mtl", "newmtl a\nKd 0 0 1\n");
  const std::vector<Vertex> vs =
      Write([&](const Value& vb) { Script("vertex_buffer_write_obj", {vb, containers_testing::S("models/boat.obj")}); });
  EXPECT_EQ(Colours(vs), Repeat("0 0 255 255", 3));
}

TEST_F(ObjReader, BadInputLeavesTheBufferAsItWas) {
  // The error for a missing material file carries the full path, so the expected text is built
  // from the sandbox's root.
  const std::string dir = (sandbox_.Root() / "game").string() + "/";
  // An empty obj writes no model, and the name alone decides what the script meets.
  struct Bad {
    const char* what;
    std::string obj;
    const char* name;
    std::string error;
  };
  // The wording tells how far a call got. "gone.obj" passes the name check and fails on opening,
  // "nothing.obj" is stopped by the check itself. The models with stray blanks have no mtllib
  // either, yet they report the number, so the coordinates are converted before the materials are
  // missed.
  const std::vector<Bad> bad = {
      {"a missing mtl", "mtllib absent.mtl\nv 0 0 0\nf 1 1 1\n", "model.obj",
       "ERROR vertex_buffer_write_obj: Failed to load mtl from file with name: " + dir + "absent.mtl"},
      {"no mtllib while reading materials", "v 0 0 0\nf 1 1 1\n", "model.obj",
       "ERROR vertex_buffer_write_obj: Failed to load mtl from file with name: "},
      {"a model that cannot be opened", "", "gone.obj",
       "ERROR vertex_buffer_write_obj: Failed to load model from file with name: gone.obj"},
      {"a missing model", "", "nothing.obj", "ERROR scr_validate_filename: File with name does not exist: nothing.obj"},
      {"another extension", "", "model.txt",
       "ERROR scr_validate_filename: File's extension does not match the expected extension: '.txt' does not match: "
       "'.obj'"},
      {"a trailing blank", "v 1 2 3 \nf 1 1 1\n", "model.obj", "unable to convert string \"\" to number"},
      {"three blanks", "v 1   2 3\nf 1 1 1\n", "model.obj", "unable to convert string \" \" to number"},
      {"a Kd with two blanks", "mtllib model.mtl\nv 0 0 0\nf 1 1 1\n", "model.obj",
       "unable to convert string \"\" to number"},
  };
  // Double blanks are made one in the model but not here: splitting "Kd 1  0 0" leaves an empty
  // piece, which cannot be turned into a number.
  WriteFile("model.mtl", "newmtl a\nKd 1  0 0\n");
  // The file must exist, because a missing one is reported before its extension is looked at.
  WriteFile("model.txt", "v 0 0 0\n");
  for (const Bad& b : bad) {
    if (!b.obj.empty()) WriteFile("model.obj", b.obj);
    Value vb = Begin();
    // A vertex already in the buffer when the reader fails. It must still be there afterwards,
    // with no part of the failed model behind it.
    Script("vertex_buffer_write_point", {vb, 1.0, 2.0, 3.0});
    EXPECT_EQ(ScriptError("vertex_buffer_write_obj", {vb, containers_testing::S(b.name)}), b.error) << b.what;
    EXPECT_EQ(Positions(Written(vb)), std::vector<std::string>{"(1, 2, 3)"}) << b.what;
    EXPECT_EQ(LiveStructures(), 0) << b.what;
    // The file was closed: it can be opened again.
    const Value file = Builtin("file_text_open_read", {containers_testing::S("model.obj")});
    // Handle 1 on each pass means no earlier file still holds that number. Closing it below keeps
    // this true for the next pass.
    EXPECT_EQ(Show(file), "1") << b.what;
    Builtin("file_text_close", {file});
  }
}

// ---------------------------------------------------------------- OBJ vertex buffers

TEST_F(ObjReader, CreatedModelsAreFrozen) {
  const int live = LiveBuffers();
  WriteFile("model.obj", square + "f 1 2 3 4\n");
  // The false turns the reading of materials off, which this model needs as it names no material
  // file. The same call without it fails below.
  const Value mesh = Script("vertex_buffer_create_obj", {containers_testing::S("model.obj"), false});
  EXPECT_TRUE(VertexBuffer_Get(kfl::to_int(mesh))->frozen);
  EXPECT_EQ(Show(Builtin("vertex_get_number", {mesh})), "6");
  // Reading the materials of a model without mtllib fails, and leaves no vertex buffer.
  const int32_t next = NextVertexBuffer();
  EXPECT_EQ(ScriptError("vertex_buffer_create_obj", {containers_testing::S("model.obj")}),
            "ERROR vertex_buffer_write_obj: Failed to load mtl from file with name: ");
  EXPECT_EQ(VertexBuffer_Get(next), nullptr);
  // This file was not written in this test, so the missing file is reported and not the wrong
  // extension.
  EXPECT_EQ(ScriptError("vertex_buffer_create_obj", {containers_testing::S("model.txt")}),
            "ERROR scr_validate_filename: File with name does not exist: model.txt");

  const Value alt = Script("vertex_buffer_create_obj_alt", {containers_testing::S("one.obj")});
  EXPECT_TRUE(VertexBuffer_Get(kfl::to_int(alt))->frozen);
  EXPECT_EQ(Show(Builtin("vertex_get_number", {alt})), "3");
  const Value moved =
      Script("vertex_buffer_create_obj_alt", {containers_testing::S("one.obj"), U(), U(), Matrix({10, 0, 0, 0, 0, 0, 1, 1, 1})});
  EXPECT_EQ(Show(Builtin("vertex_get_number", {moved})), "6");
  EXPECT_EQ(ScriptError("vertex_buffer_create_obj_alt", {containers_testing::S("missing.obj")}),
            "ERROR in buffer_create_obj: File with name does not exist: missing.obj");
  EXPECT_EQ(LiveBuffers(), live);
}

// The OBJ reader's starts, counted while a test watches the log.
int g_objReads = 0;
// Recognises a read by the text of its log line. If that wording changes, the count stays 0 and
// the cases expecting a read fail.
void CountObjReads(const char* text) {
  if (std::strstr(text, "INFO vertex_buffer_write_obj: Starting to read")) ++g_objReads;
}

TEST_F(ObjReader, AModelMadeAgainIsCopiedFromItsFirstReadByteForByte) {
  using containers_testing::S;
  // A model is kept under its file's time: each file here is given one of the past, but for
  // one written just now, whose time cannot yet tell a change, and which is read each time.
  int age = 60;
  // The age falls by a minute with each call, from 60 to 59 and so on, so a file rewritten later
  // gets a newer time than the one before it, and all of them lie well in the past.
  const auto Aged = [&] {
    std::filesystem::last_write_time(sandbox_.Root() / "game" / "model.obj",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(age--));
  };
  // The texture coordinates are there so that placing the model on a sprite's frame changes its
  // bytes.
  WriteFile("model.obj", square + "vt 0 0\nvt 1 1\nf 1/1 2/2 3/1 4/2\n");
  Aged();
  // Without a graphics device the freeze fails and leaves every made buffer readable.
  Graphics_Shutdown();
  Console_SetLogHook(CountObjReads);
  struct Make {
    const char* what;
    std::vector<Value> options;  // after the name; read_materials always false
    // Reads expected from the create call alone: 1 when the file is parsed, 0 when an earlier
    // result is copied.
    int reads;
    const char* rewrite = nullptr;
    bool just_now = false;  // the rewritten file keeps the time of its writing
  };
  // The order matters, as a case can find what the ones before it left. A different colour, sprite
  // or matrix needs a read of its own, and repeating the same arguments does not. The file written
  // just now has the same text as the one before it, yet it is read both times, because its time
  // is too recent to rely on.
  const std::vector<Make> makes = {
      {"the first", {}, 1},
      {"the same again", {}, 0},
      {"another colour", {255.0}, 1},
      {"on a sprite's frame", {U(), 0.0}, 1},
      {"on it again", {U(), 0.0}, 0},
      {"placed by a matrix", {U(), U(), Matrix({10, 0, 0, 0, 0, 0, 1, 1, 1})}, 1},
      {"the file changed", {}, 1, "v 0 0 0\nv 2 0 0\nv 0 0 2\nf 3 2 1\n"},
      {"the changed file again", {}, 0},
      {"the file written just now", {}, 1, "v 0 0 0\nv 2 0 0\nv 0 0 2\nf 3 2 1\n", true},
      {"that file again", {}, 1},
  };
  std::vector<Value> made;
  for (const Make& m : makes) {
    if (m.rewrite) WriteFile("model.obj", m.rewrite);
    if (m.rewrite && !m.just_now) Aged();
    std::vector<Value> args = {S("model.obj"), Value(false)};
    args.insert(args.end(), m.options.begin(), m.options.end());
    // Reset directly before the call, since the comparison read further down logs a start as well.
    g_objReads = 0;
    const Value vb = Script("vertex_buffer_create_obj", args);
    EXPECT_EQ(g_objReads, m.reads) << m.what;
    // Makes room for the buffer in front of the arguments, filled in once it has been begun. The
    // rest stays as it was, so both scripts work from the same options.
    args.insert(args.begin(), Value());
    const std::vector<Vertex> fresh = Write([&](const Value& into) {
      args[0] = into;
      Script("vertex_buffer_write_obj", args);
    });
    const std::vector<Vertex> got = Written(vb);
    // Sizes must agree before the bytes are compared, or the comparison could run past the shorter
    // list.
    ASSERT_EQ(got.size(), fresh.size()) << m.what;
    EXPECT_EQ(std::memcmp(got.data(), fresh.data(), got.size() * sizeof(Vertex)), 0) << m.what;
    // A copy must have its own number, or deleting one model would take another with it. The
    // earlier buffers are kept until the end, so their numbers cannot be given out again and blur
    // this check.
    for (const Value& earlier : made) EXPECT_NE(kfl::real(earlier), kfl::real(vb)) << m.what << ": a buffer of its own";
    made.push_back(vb);
  }
  // Takes the counter out of the log again before the clean-up.
  Console_SetLogHook(vbuffer_testing::RemoveGoneAfterItsCheck);
  for (const Value& vb : made) Builtin("vertex_delete_buffer", {vb});
  // The device was shut down for this test. The choice is set first because the start that follows
  // goes by it, and graphics are running again when the fixture cleans up.
  Display_SetDeviceChoice(DisplayDeviceChoice::kNull);
  EXPECT_TRUE(Graphics_Init(nullptr, 64, 48, 0));
}

}  // namespace vertex_buffers_test
