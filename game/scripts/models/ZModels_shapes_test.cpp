// The generated and file models of the script file "ZModels": their members, the geometry
// their buffers froze (compared with the generators called as each model must call them),
// the refusals of the base shape and of the untextured box, the rolling sphere, the OBJ and
// d3d models, and building again without leaking the buffer built before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/scripts/models/ModelTestSupport.h"

namespace zmodels_shapes_test {

using containers_testing::S;
using kfl::Value;
using vbuffer_testing::Vertex;

// About 10.9956, taken as degrees by the rolling test, whose error text shows it as 11.00. The
// matrices rolled by it are compared for exact equality there, so changing its digits can break
// that comparison.
constexpr double kRoll = 7 * 1.57079632679;  // the sphere of radius 7 rolled by 1
constexpr double kPi = 3.141592653589793;

// The helpers lead from a model to its buffer id and from the id to the vertices recorded when
// that buffer was frozen. Comparisons then work on plain copies, so building or deleting further
// buffers does not disturb what a test has already read.
class ZModelShapesTest : public model_testing::Models {
 protected:
  // Stands for an argument left out. A cylinder given 2, 3 and then five of these still has 12
  // steps and takes the next two values, 4 and 5, as hrepeat and vrepeat.
  static Value U() { return kfl::undefined(); }
  // Reads -1 as long as nothing has been built.
  Value Vb(const Value& model) { return Member(model, "vertex_buffer"); }
  // Takes a buffer id, not a model, so it also serves buffers returned directly by a generator.
  // The vertices are returned by value, because a later buffer may get the same id.
  std::vector<Vertex> FrozenOf(const Value& vbuff) { return model_testing::Frozen()[kfl::to_int(vbuff)]; }
  // Starts with one byte, yet the tests write up to 15120 bytes into it, so they rely on it
  // growing. The alignment of 1 leaves no gaps, which is why write positions equal the sum of the
  // sizes written.
  Value Bytes() { return Builtin("buffer_create", {1.0, 1.0, 1.0}); }
  // Checks the kind as well as the value, so a plain number 0 does not pass for the null texture
  // pointer.
  bool IsNullPointer(const Value& v) { return v.kind() == VALUE_PTR && kfl::eq(v, Builtin("ptr", {0.0})); }
  // The box [lo, hi] around a buffer's positions.
  struct Box {
    // Starts inside out, so the first vertex replaces both corners. An empty vertex list leaves lo
    // above hi, which no expected box matches.
    std::vector<float> lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  };
  static Box Bounds(const std::vector<Vertex>& vs) {
    Box b;
    for (const Vertex& v : vs)
      for (int k = 0; k < 3; ++k) b.lo[k] = std::min(b.lo[k], v.p[k]), b.hi[k] = std::max(b.hi[k], v.p[k]);
    return b;
  }
  // Compares positions, texture coordinates and colours bit for bit, so even 0 and -0 count as
  // different. The sizes come first, which keeps memcmp inside both lists, and empty lists are
  // settled without passing their data pointers to it.
  static bool SameBytes(const std::vector<Vertex>& a, const std::vector<Vertex>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vertex)) == 0);
  }
  // The used bytes of a byte buffer.
  static std::vector<uint8_t> Content(const Value& b) {
    IBuffer* buffer = Buffer_Get(kfl::to_int(b));
    const uint8_t* p = static_cast<const uint8_t*>(buffer->Data());
    // A copy, not a view: the OBJ test keeps one snapshot while a second write changes the buffer,
    // then compares the two.
    return std::vector<uint8_t>(p, p + buffer->m_size);
  }
  // The offset is in bytes and is not checked against the size, so a test must assert the size
  // before reading. memcpy keeps the read valid at offsets that are not aligned for the type.
  static uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  static float F32At(const std::vector<uint8_t>& bytes, size_t at) {
    float v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
};

// ---------------------------------------------------------------- members

TEST_F(ZModelShapesTest, EachShapeHoldsItsDefaultsAndItsOwnMembers) {
  // Arguments are positional and their order differs by type. The boxes take sprite and frame
  // before their sizes, so {-1, 0, 2, 3, 4} gives l 2, w 3, h 4, while the cylinder and the block
  // stack begin with their sizes. Expected values are the texts that Show makes of the members.
  struct Case {
    const char* ctor;
    std::vector<Value> args;
    std::vector<std::pair<const char*, const char*>> want;
  } cases[] = {
      {"ZModelShape", {}, {{"sprite", "-1"}, {"subimg", "0"}, {"hrepeat", "1"}, {"vrepeat", "1"}, {"primitive", "5"}}},
      {"ZModelShape",
       {U(), U(), U(), U(), U(), 2.0, 3.0, 4.0},
       {{"hrepeat", "2"}, {"vrepeat", "3"}, {"primitive", "4"}}},
      {"ZModelTorus", {5.0}, {{"radius", "5"}, {"primitive", "5"}, {"sprite", "-1"}}},
      {"ZModelCylinder", {}, {{"radius", "1"}, {"height", "1"}, {"steps", "12"}, {"primitive", "5"}}},
      {"ZModelCylinder",
       {2.0, 3.0, U(), U(), U(), U(), U(), 4.0, 5.0},
       {{"radius", "2"}, {"height", "3"}, {"steps", "12"}, {"hrepeat", "4"}, {"vrepeat", "5"}}},
      {"ZModelBlockStack",
       {2.0, 3.0, 4.0},
       {{"l", "2"}, {"w", "3"}, {"h", "4"}, {"primitive", "4"}, {"sprite", "-1"}, {"hrepeat", "1"}}},
      {"ZModelBlock", {}, {{"l", "1"}, {"w", "1"}, {"h", "1"}, {"sprite", "-1"}, {"primitive", "4"}, {"vrepeat", "1"}}},
      {"ZModelBlock", {-1.0, 0.0, 2.0, 3.0, 4.0}, {{"l", "2"}, {"w", "3"}, {"h", "4"}}},
      {"ZModelBlockTextured",
       {0.0, 0.0, 16.0, 16.0, 16.0},
       {{"sprite", "0"}, {"l", "16"}, {"hrepeat", "1"}, {"primitive", "4"}}},
      {"ZModelSphere", {}, {{"radius", "1"}, {"primitive", "5"}, {"sprite", "-1"}}},
  };
  for (const Case& c : cases) {
    Value model = New(c.ctor, c.args);
    for (const auto& [name, want] : c.want) EXPECT_EQ(Show(Member(model, name)), want) << c.ctor << "." << name;
    // Construction sets members only; a buffer appears first with create_vertex_buffer.
    EXPECT_EQ(Show(Vb(model)), "-1") << c.ctor;
    EXPECT_EQ(Show(Member(model, "is_vbuff_shared")), "false") << c.ctor;
    EXPECT_EQ(Show(Member(model, "is_in_render_queue")), "false") << c.ctor;
    EXPECT_EQ(Show(Member(Member(model, "col"), "bgr")), "16777215") << c.ctor;
  }
  Value shape = New("ZModelShape");
  EXPECT_EQ(Elements(Member(shape, "matrix")), Identity());
  // Two shapes must not share one default matrix array, or moving one in place would move the
  // other.
  EXPECT_FALSE(Same(Member(shape, "matrix"), Member(New("ZModelShape"), "matrix")));
  EXPECT_TRUE(IsNullPointer(Member(shape, "texture")));
  EXPECT_EQ(Show(Member(shape, "tex_w")), "0");
  EXPECT_TRUE(IsNullPointer(Member(New("ZModelBlockStack", {2.0, 3.0, 4.0}), "texture")));
  // A sprite's frame gives the shape its texture and texel sizes.
  Value textured = New("ZModelCylinder", {1.0, 1.0, 0.0});
  // The pointer is compared with what the engine gives for the same sprite and frame, since its
  // value is not fixed. The left-out frame counts as frame 0.
  EXPECT_TRUE(kfl::eq(Member(textured, "texture"), Builtin("sprite_get_texture", {0.0, 0.0})));
  EXPECT_EQ(Show(Member(textured, "tex_w")), Show(Builtin("texture_get_texel_width", {Member(textured, "texture")})));
  // The sphere does not start from an exact identity: z holds a tiny value instead of 0. The
  // rolling test's tolerances depend on this.
  Value q = Member(New("ZModelSphere"), "quaternion");
  EXPECT_EQ(Show(Member(q, "x")), "0");
  EXPECT_EQ(Show(Member(q, "y")), "0");
  EXPECT_DOUBLE_EQ(kfl::real(Member(q, "z")), 0.0000001);
  EXPECT_EQ(Show(Member(q, "w")), "1");
}

// ---------------------------------------------------------------- the base shape

TEST_F(ZModelShapesTest, TheBaseShapeRefusesBothWaysOfBuildingAndLeavesTheBufferAlone) {
  const std::string refused = "ERROR in ZShape.create_vertex_buffer: this should be called by a child struct!";
  Value shape = New("ZModelShape");
  EXPECT_EQ(Error(shape, "create_vertex_buffer"), refused);
  EXPECT_EQ(Error(shape, "create_vertex_buffer", {Builtin("matrix_build_identity")}), refused);
  Value b = Bytes();
  // Gives the buffer contents and a write position other than 0, so a writer that seeks or appends
  // before it throws would change what is measured next.
  Builtin("buffer_write", {b, 5.0, 1234.0});
  const Value size = Builtin("buffer_get_size", {b});
  const Value tell = Builtin("buffer_tell", {b});
  // The position is measured on both sides of the refusal, together with the size, because a write
  // within the existing size would move only the position.
  EXPECT_EQ(Error(shape, "write_to_buffer", {b, U()}), refused);
  EXPECT_EQ(Show(Builtin("buffer_get_size", {b})), Show(size));
  EXPECT_EQ(Show(Builtin("buffer_tell", {b})), Show(tell));
  EXPECT_EQ(Show(Vb(shape)), "-1");
}

TEST_F(ZModelShapesTest, TheTorusAndTheOtherWritersAddNothing) {
  Value torus = New("ZModelTorus", {5.0});
  // Returns undefined rather than the model, so unlike the cylinder or the boxes a torus build
  // cannot be chained.
  EXPECT_EQ(Show(Call(torus, "create_vertex_buffer")), "undefined");
  EXPECT_EQ(Show(Vb(torus)), "-1");
  // Counted before the loop so that a writer which builds a temporary vertex buffer and leaves it
  // behind is noticed, even though its bytes look untouched.
  const int live = LiveVertexBuffers();
  for (const char* ctor : {"ZModelTorus", "ZModelCylinder", "ZModelBlockStack"}) {
    Value b = Bytes();
    Builtin("buffer_write", {b, 5.0, 77.0});
    EXPECT_EQ(Show(Call(New(ctor), "write_to_buffer", {b, Builtin("matrix_build_identity")})), "undefined") << ctor;
    // Four bytes are the single value written above. An unchanged position shows that nothing was
    // appended, and the peek below shows that nothing was overwritten.
    EXPECT_EQ(Show(Builtin("buffer_tell", {b})), "4") << ctor;
    EXPECT_EQ(Show(Builtin("buffer_peek", {b, 0.0, 5.0})), "77") << ctor;
  }
  EXPECT_EQ(LiveVertexBuffers(), live);
}

// ---------------------------------------------------------------- generated geometry

TEST_F(ZModelShapesTest, CylinderAndBlockStackBuildWhatTheirGeneratorsBuildFromTheirMembers) {
  // A shift of 10 along x and nothing else, so a transform that was dropped shows up directly in
  // the x range.
  const Value m = Builtin("matrix_build", {10.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0});
  const Value null = Builtin("ptr", {0.0});
  // Each case pairs a model with the full argument list its generator must receive. The lists are
  // written out as constants instead of being read from the model, so a wrong default in the
  // constructor fails here too.
  struct Case {
    const char* what;
    const char* ctor;
    std::vector<Value> args;
    std::vector<std::pair<const char*, Value>> change;  // members set before building
    Value transform;
    const char* generator;
    std::vector<Value> generatorArgs;
  } cases[] = {
      {"a default cylinder",
       "ZModelCylinder",
       {},
       {},
       U(),
       "vertex_buffer_create_cylinder",
       {1.0, 1.0, null, 12.0, 1.0, 1.0, true, 16777215.0, 1.0, U()}},
      {"a red cylinder of radius 2 and height 3 moved by a transform",
       "ZModelCylinder",
       {2.0, 3.0, U(), U(), U(), 255.0, 0.5},
       {},
       m,
       "vertex_buffer_create_cylinder",
       {2.0, 3.0, null, 12.0, 1.0, 1.0, true, 255.0, 0.5, m}},
      {"a cylinder whose steps were changed",
       "ZModelCylinder",
       {},
       {{"steps", Value(5.0)}},
       U(),
       "vertex_buffer_create_cylinder",
       {1.0, 1.0, null, 5.0, 1.0, 1.0, true, 16777215.0, 1.0, U()}},
      {"a block stack 2 x 3 x 4",
       "ZModelBlockStack",
       {2.0, 3.0, 4.0},
       {},
       m,
       "vertex_buffer_create_block_stack",
       {2.0, 3.0, 4.0, 16777215.0, 1.0, m}},
  };
  for (const Case& c : cases) {
    Value model = New(c.ctor, c.args);
    // Changed after construction and before the build: the result with 5 steps shows that the
    // members are read when building, not fixed by the constructor.
    for (const auto& [name, value] : c.change) SetMember(model, name, value);
    EXPECT_TRUE(kfl::eq(Call(model, "create_vertex_buffer", {c.transform}), model)) << c.what;
    // Copied out before the generator below makes a buffer of its own.
    const std::vector<Vertex> built = FrozenOf(Vb(model));
    const std::vector<Vertex> want = FrozenOf(Script(c.generator, c.generatorArgs));
    // Two empty lists would compare as equal bytes, so a build that produced nothing has to be
    // ruled out separately.
    EXPECT_FALSE(built.empty()) << c.what;
    EXPECT_TRUE(SameBytes(built, want)) << c.what << ": " << built.size() << " against " << want.size();
  }
  // The stack's quads: one per whole height below 4, centred, moved by the transform.
  Value stack = Call(New("ZModelBlockStack", {2.0, 3.0, 4.0}), "create_vertex_buffer", {m});
  const std::vector<Vertex> vs = FrozenOf(Vb(stack));
  // Four quads of six vertices, at heights 0, 1, 2 and 3. There is none at 4, which is why the box
  // ends at z 3 although h is 4.
  ASSERT_EQ(vs.size(), 24u);
  const Box box = Bounds(vs);
  // Length 2 around x 10 gives 9 to 11, and width 3 around y 0 gives -1.5 to 1.5. The height
  // starts at 0 and is not centred.
  EXPECT_EQ(box.lo, (std::vector<float>{9, -1.5f, 0}));
  EXPECT_EQ(box.hi, (std::vector<float>{11, 1.5f, 3}));
}

TEST_F(ZModelShapesTest, BoxesSpanTheirSizesFromTheCornerOrAroundTheOrigin) {
  // Byte buffer 0 lives while the boxes are built: the writers must still see vertex buffers.
  const Value bytes = Bytes();
  // The check is worth something only while a byte buffer with id 0 exists; otherwise a writer
  // that took a vertex buffer's id for a byte buffer's could go unnoticed.
  ASSERT_TRUE(kfl::truthy(Builtin("buffer_exists", {0.0})));
  const Value tell0 = Builtin("buffer_tell", {0.0});
  // The plain box grows from its corner at the origin, so sizes 2, 3, 4 give 0 to 2, 3, 4. The
  // textured one is centred, so a size of 16 gives -8 to 8. Swapping one type for the other
  // therefore shifts a prop by half its size.
  struct Case {
    const char* ctor;
    std::vector<Value> args;
    std::vector<float> lo, hi;
  } cases[] = {
      {"ZModelBlock", {}, {0, 0, 0}, {1, 1, 1}},
      {"ZModelBlock", {-1.0, 0.0, 2.0, 3.0, 4.0}, {0, 0, 0}, {2, 3, 4}},
      {"ZModelBlockTextured", {-1.0, 0.0, 16.0, 16.0, 16.0}, {-8, -8, -8}, {8, 8, 8}},
      {"ZModelBlockTextured", {0.0, 0.0, 2.0, 4.0, 6.0}, {-1, -2, -3}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    Value model = New(c.ctor, c.args);
    EXPECT_TRUE(kfl::eq(Call(model, "create_vertex_buffer"), model)) << c.ctor;
    Buffer_Vertex* vb = VertexBuffer_Get(kfl::to_int(Vb(model)));
    ASSERT_NE(vb, nullptr) << c.ctor;
    EXPECT_TRUE(vb->frozen) << c.ctor;
    const std::vector<Vertex> vs = FrozenOf(Vb(model));
    // Six faces of two triangles with three vertices each. The assertion also keeps an empty list
    // from reaching the box comparison.
    ASSERT_EQ(vs.size(), 36u) << c.ctor;
    const Box box = Bounds(vs);
    EXPECT_EQ(box.lo, c.lo) << c.ctor;
    EXPECT_EQ(box.hi, c.hi) << c.ctor;
  }
  EXPECT_EQ(Show(Builtin("buffer_tell", {0.0})), Show(tell0)) << "byte buffer 0 is untouched";
  // The write position is still at the start, so no box was written into the byte buffer by way of
  // its id.
  EXPECT_EQ(Show(Builtin("buffer_tell", {bytes})), "0");
  // Without a sprite the plain box maps the whole texture range.
  const std::vector<Vertex> plain = FrozenOf(Vb(Call(New("ZModelBlock"), "create_vertex_buffer")));
  // Starts reversed, like the position box, so the first vertex sets both ends.
  float umin = 1, umax = 0;
  for (const Vertex& v : plain) umin = std::min(umin, v.uv[0]), umax = std::max(umax, v.uv[0]);
  EXPECT_EQ(umin, 0);
  EXPECT_EQ(umax, 1);
  // A textured box's faces lie within sprite 0's frame (u 0.25 to 0.5, v 0 to 0.5).
  for (const Vertex& v : FrozenOf(Vb(Call(New("ZModelBlockTextured", {0.0}), "create_vertex_buffer")))) {
    EXPECT_GE(v.uv[0], 0.25f);
    EXPECT_LE(v.uv[0], 0.5f);
    EXPECT_GE(v.uv[1], 0.0f);
    EXPECT_LE(v.uv[1], 0.5f);
  }
}

TEST_F(ZModelShapesTest, BoxesWrittenToBytesAndTheUntexturedBoxsRefusal) {
  Value b = Bytes();
  Builtin("buffer_write", {b, 5.0, 99.0});
  // The same box builds its own vertex buffer without a sprite, as the test before shows. Writing
  // to bytes differs: it needs texture coordinates from a real texture, and the null pointer is
  // refused before a byte is added.
  EXPECT_EQ(Error(New("ZModelBlock"), "write_to_buffer", {b}),
            "ERROR get_uvs: Invalid or null texture pointer provided");
  EXPECT_EQ(Show(Builtin("buffer_tell", {b})), "4");
  EXPECT_EQ(Show(Builtin("buffer_peek", {b, 0.0, 5.0})), "99");

  // With a sprite, the box goes into the bytes at their write position, moved by the transform.
  const Value m = Builtin("matrix_build", {0.0, 0.0, 100.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0});
  // Both boxes have the default size 1 and are lifted by 100. The one with its corner at the
  // origin spans 100 to 101, the centred one 99.5 to 100.5.
  struct Case {
    const char* ctor;
    float zlo, zhi;
  } cases[] = {{"ZModelBlock", 100, 101}, {"ZModelBlockTextured", 99.5f, 100.5f}};
  for (const Case& c : cases) {
    Value bytes = Bytes();
    EXPECT_EQ(Show(Call(New(c.ctor, {0.0}), "write_to_buffer", {bytes, m})), "undefined") << c.ctor;
    // 36 vertices of 36 bytes each. Asserted before the copy below, which reads exactly that many
    // bytes.
    ASSERT_EQ(Show(Builtin("buffer_tell", {bytes})), "1296") << c.ctor;
    std::vector<Vertex> vs(36);
    // The written bytes have the layout of Vertex, so they can be copied straight into an array of
    // it.
    std::memcpy(vs.data(), Buffer_Get(kfl::to_int(bytes))->Data(), 36 * sizeof(Vertex));
    const Box box = Bounds(vs);
    EXPECT_EQ(box.lo[2], c.zlo) << c.ctor;
    EXPECT_EQ(box.hi[2], c.zhi) << c.ctor;
  }
}

// ---------------------------------------------------------------- the sphere

TEST_F(ZModelShapesTest, SphereBuildsTwelveStepsAndWritesTheWritersOwnCount) {
  Value sphere = New("ZModelSphere", {7.0, 0.0});
  EXPECT_TRUE(kfl::eq(Call(sphere, "create_vertex_buffer"), sphere));
  const std::vector<Vertex> vs = FrozenOf(Vb(sphere));
  // The count differs from the 420 vertices written to bytes further down: the two ways of
  // building the same sphere use different detail, so their results cannot be compared vertex by
  // vertex.
  EXPECT_EQ(vs.size(), 156u);
  const Box box = Bounds(vs);
  for (int k = 0; k < 3; ++k) {
    EXPECT_GE(box.lo[k], -7.0f - 1e-4f);
    EXPECT_LE(box.hi[k], 7.0f + 1e-4f);
  }
  // Only the top is required to reach the full radius; for the other sides the loop above sets
  // just an outer limit.
  EXPECT_NEAR(box.hi[2], 7.0f, 1e-4f);
  for (const Vertex& v : vs) {
    // Every vertex lies on the surface, so the distance from the origin is the radius whatever the
    // step count.
    EXPECT_NEAR(std::sqrt(v.p[0] * v.p[0] + v.p[1] * v.p[1] + v.p[2] * v.p[2]), 7.0, 1e-3);
    EXPECT_GE(v.uv[0], 0.25f - 1e-6f);
    EXPECT_LE(v.uv[0], 0.5f + 1e-6f);
  }
  Value b = Bytes();
  EXPECT_EQ(Show(Call(sphere, "write_to_buffer", {b, U()})), "undefined");
  // 420 vertices of 36 bytes, 15120 in all.
  EXPECT_EQ(kfl::to_int(Builtin("buffer_tell", {b})), 420 * 36);
}

TEST_F(ZModelShapesTest, RollingTurnsTheQuaternionAboutWorldAxesAndTheMatrixIsItsRotation) {
  // A quaternion stores the sine and cosine of half the turn. Half of 10.9956 degrees is 5.4978,
  // about 0.09595 in radians, so one unit of rolling gives a sine near 0.0958 and a cosine near
  // 0.9954.
  const double half = kRoll / 2 * kPi / 180;
  // Movement along x turns the sphere about the y axis and movement along y turns it about x, with
  // the sign carried over. Moving by -2 doubles the angle, hence the sine of twice the half angle
  // rather than twice the sine.
  struct Case {
    double mx, my;
    double x, y, w;  // the quaternion after the roll (z stays near 0)
  } cases[] = {
      {0, 0, 0, 0, 1},
      {1, 0, 0, std::sin(half), std::cos(half)},
      {0, -1, -std::sin(half), 0, std::cos(half)},
      {-2, 0, 0, -std::sin(2 * half), std::cos(2 * half)},
  };
  for (const Case& c : cases) {
    Value sphere = New("ZModelSphere", {7.0});
    // A position is set first so that its loss can be seen: the roll rebuilds the matrix from the
    // quaternion alone. Code that rolls a sphere has to place it afterwards.
    Call(sphere, "set_position", {5.0, 6.0, 7.0});
    EXPECT_EQ(Show(Call(sphere, "rotate_vector", {c.mx, c.my})), "undefined");
    Value q = Member(sphere, "quaternion");
    // z starts at 0.0000001, so x and y carry a part of that size
    EXPECT_NEAR(kfl::real(Member(q, "x")), c.x, 1e-7) << c.mx << "," << c.my;
    EXPECT_NEAR(kfl::real(Member(q, "y")), c.y, 1e-7) << c.mx << "," << c.my;
    EXPECT_NEAR(kfl::real(Member(q, "z")), 0, 1e-6) << c.mx << "," << c.my;
    EXPECT_NEAR(kfl::real(Member(q, "w")), c.w, 1e-9) << c.mx << "," << c.my;
    const std::vector<double> m = Elements(Member(sphere, "matrix"));
    // The last four elements hold the translation and the closing 1. The position 5, 6, 7 is gone.
    EXPECT_EQ(std::vector<double>(m.begin() + 12, m.end()), (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(m, Elements(Call(q, "to_matrix")));
  }
  // The turns accumulate: y first, then x, on the same quaternion.
  Value sphere = New("ZModelSphere", {7.0});
  // Turns about different axes do not commute, so rolling on both axes at once is what reveals the
  // order in which they are applied.
  Call(sphere, "rotate_vector", {1.0, -1.0});
  Value q = New("Quaternion");
  // The tolerance below is far smaller than the sphere's starting z, so the comparison holds only
  // if a new Quaternion starts with that same z.
  Call(Call(q, "rotate_worldy", {kRoll}), "rotate_worldx", {-kRoll});
  for (const char* c : {"x", "y", "z", "w"})
    EXPECT_NEAR(kfl::real(Member(Member(sphere, "quaternion"), c)), kfl::real(Member(q, c)), 1e-12) << c;
  Call(sphere, "rotate_vector", {1.0, -1.0});
  Call(Call(q, "rotate_worldy", {kRoll}), "rotate_worldx", {-kRoll});
  // Exact equality after two rolls: the sphere must take the same steps in the same order, as
  // another order could round differently.
  EXPECT_EQ(Elements(Member(sphere, "matrix")), Elements(Call(q, "to_matrix")));
  // The first argument is multiplied by the roll angle, and the message rounds 10.9956 to 11.00.
  // Text is refused rather than read as a number.
  EXPECT_EQ(Error(sphere, "rotate_vector", {S("far"), 0.0}),
            "invalid type for *= lhs=far (type=1), rhs=11.00 (type=0)");
}

// ---------------------------------------------------------------- file models

TEST_F(ZModelShapesTest, ObjModelDefaultsAndReadingOnlyWhenAsked) {
  // Constructing with a file that does not exist succeeds; the name is checked when the model is
  // built or written.
  Value model = New("ZModelObj", {S("missing.obj")});
  EXPECT_EQ(LinesStarting("Creating ZModelObj...").size(), 1u);
  struct Want {
    const char* member;
    const char* text;
  } wants[] = {{"sprite", "-1"},
               {"subimg", "0"},
               {"do_load_mtl", "false"},
               {"primitive", "4"},
               {"vertex_buffer", "-1"},
               {"filename", "missing.obj"},
               {"is_vbuff_shared", "false"}};
  for (const Want& w : wants) EXPECT_EQ(Show(Member(model, w.member)), w.text) << w.member;
  EXPECT_EQ(Elements(Member(model, "matrix")), Identity());
  EXPECT_EQ(Show(Member(Member(model, "col"), "bgr")), "16777215");
  EXPECT_EQ(Show(Member(Member(model, "col"), "a")), "1");
  EXPECT_TRUE(IsNullPointer(Member(model, "texture")));
  EXPECT_EQ(Error(model, "create_vertex_buffer"),
            "ERROR scr_validate_filename: File with name does not exist: missing.obj");
  EXPECT_EQ(Show(Vb(model)), "-1");
  // Building and writing report the missing file with different messages, so the text tells which
  // of the two was called.
  EXPECT_EQ(Error(model, "write_to_buffer", {Bytes()}),
            "ERROR in buffer_create_obj: File with name does not exist: missing.obj");

  // one.obj: one triangle, (0,0,0), (1,0,0), (0,1,0) after the reader's swap and reversal.
  Value one = New("ZModelObj", {S("one.obj"), U(), U(), U(), 255.0});
  EXPECT_TRUE(kfl::eq(Call(one, "create_vertex_buffer"), one));
  const std::vector<Vertex> vs = FrozenOf(Vb(one));
  ASSERT_EQ(vs.size(), 3u);
  EXPECT_EQ(std::vector<float>(vs[1].p, vs[1].p + 3), (std::vector<float>{1, 0, 0}));
  // The colour number keeps red in its lowest byte, so 255 becomes red 255, green 0, blue 0 in the
  // vertex.
  for (const Vertex& v : vs) EXPECT_EQ((std::vector<int>{v.c[0], v.c[1], v.c[2]}), (std::vector<int>{255, 0, 0}));
  // With a transform the vertices move; a failed read keeps the buffer built before.
  const Value first = Vb(one);
  // Builds a second time on the same model, so one call checks both the shift by 5 and the fate of
  // the earlier buffer.
  Call(one, "create_vertex_buffer", {Builtin("matrix_build", {0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0})});
  EXPECT_EQ(FrozenOf(Vb(one))[1].p[2], 5.0f);
  EXPECT_FALSE(VertexBufferLive(first)) << "the owned buffer built before is deleted";
  // The name is read again at every build, so changing the member is enough to point the model at
  // another file.
  SetMember(one, "filename", S("missing.obj"));
  const Value kept = Vb(one);
  EXPECT_EQ(Error(one, "create_vertex_buffer"),
            "ERROR scr_validate_filename: File with name does not exist: missing.obj");
  // The new geometry has to be complete before the old buffer is given up. Deleting first would
  // leave the model with a dead id whenever the file cannot be read.
  EXPECT_EQ(Show(Vb(one)), Show(kept));
  EXPECT_TRUE(VertexBufferLive(kept));
}

TEST_F(ZModelShapesTest, ObjWrittenToABareBufferGetsTwoHeadersAndTheCorners) {
  // Expected 12 bytes into each header; it is how the test recognises that a header is present.
  constexpr uint32_t kMagic = 265168121;
  constexpr int kHeader = 108;
  // The count of 36-byte vertices already in the buffer before the model is added.
  for (int n : {1, 2}) {
    // Created at exactly the size of the old vertices and then filled to its last byte. The result
    // is read back through the same id at a larger size, so the write has to enlarge the buffer
    // while keeping its id valid for the caller.
    Value b = Builtin("buffer_create", {double(n * 36), 0.0, 1.0});
    // Nine four-byte floats make up one vertex. The rising values from 1000 let the test tell the
    // first old float from the last.
    for (int i = 0; i < n * 9; ++i) Builtin("buffer_write", {b, 8.0, double(1000 + i)});
    Value model = New("ZModelObj", {S("one.obj")});
    EXPECT_EQ(Show(Call(model, "write_to_buffer", {b})), "undefined") << n;
    std::vector<uint8_t> bytes = Content(b);
    // The header put in front, the old vertices, the model's header and its three corners. For one
    // old vertex that is 108 + 36 + 108 + 108 = 360 bytes, for two it is 396.
    ASSERT_EQ(bytes.size(), size_t(kHeader + 36 * n + kHeader + 3 * 36)) << n;
    EXPECT_EQ(U32At(bytes, 12), kMagic) << n;
    EXPECT_EQ(F32At(bytes, kHeader), 1000.0f) << "the old vertices follow the header";
    // The last old float ends right where the model's header begins; with two old vertices it is
    // 1017.
    EXPECT_EQ(F32At(bytes, kHeader + 36 * n - 4), float(1000 + n * 9 - 1));
    const size_t model_at = size_t(kHeader + 36 * n);
    EXPECT_EQ(U32At(bytes, model_at + 12), kMagic) << n;
    // One vertex past the model's header, at its x coordinate.
    EXPECT_EQ(F32At(bytes, model_at + kHeader + 36), 1.0f) << "the second corner at (1, 0, 0)";
    EXPECT_EQ(Show(Vb(model)), "-1");

    // Again, moved up by 5: the first header stays where it is and another model follows.
    Call(model, "write_to_buffer", {b, Builtin("matrix_build", {0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0})});
    std::vector<uint8_t> again = Content(b);
    // Grows by one header and three corners, 216 bytes. A second header in front would add another
    // 108.
    ASSERT_EQ(again.size(), bytes.size() + kHeader + 3 * 36) << n;
    EXPECT_EQ(U32At(again, 12), kMagic) << n;
    // The comparison starts behind the first header, so the header's own fields may change between
    // writes while the old vertices and the first model must not.
    EXPECT_TRUE(std::equal(bytes.begin() + kHeader, bytes.end(), again.begin() + kHeader)) << n;
    const size_t second_at = bytes.size();
    EXPECT_EQ(U32At(again, second_at + 12), kMagic) << n;
    // Vertices are 36 bytes apart and z is the third float, 8 bytes in.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(F32At(again, second_at + kHeader + 36 * k + 8), 5.0f) << n << " corner " << k;
    Builtin("buffer_delete", {b});
  }
}

TEST_F(ZModelShapesTest, D3dModelIsWhiteWhateverItIsGivenAndCannotBeBaked) {
  // The first number is the version, the second the number of lines that follow. Each of those
  // begins with 2 and then gives x, y and z.
  WriteFile("tri.d3d", "100\n3\n2 0 0 0 0 0 0 0 0 0 0\n2 1 0 0 0 0 0 0 0 0 0\n2 0 1 0 0 0 0 0 0 0 0\n");
  // Given colour 255 and alpha 0.5, yet the members stay white and opaque, so a caller cannot tint
  // this model through its constructor.
  Value model = New("ZModelD3D", {S("tri.d3d"), 0.0, 0.0, U(), 255.0, 0.5, true});
  EXPECT_EQ(Show(Member(Member(model, "col"), "bgr")), "16777215");
  EXPECT_EQ(Show(Member(Member(model, "col"), "a")), "1");
  EXPECT_EQ(Show(Member(model, "filename")), "tri.d3d");
  EXPECT_EQ(Show(Member(model, "primitive")), "4");
  // The message is the base model's, as this type brings no writer of its own. It can be built
  // into a vertex buffer but not added to a byte buffer.
  EXPECT_EQ(Error(model, "write_to_buffer", {Bytes()}),
            "ERROR write_to_buffer called from ZModel - use a child struct!");
  EXPECT_TRUE(kfl::eq(
      Call(model, "create_vertex_buffer", {Builtin("matrix_build", {0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0})}),
      model));
  const std::vector<Vertex> vs = FrozenOf(Vb(model));
  ASSERT_EQ(vs.size(), 3u);
  EXPECT_EQ(vs[1].p[0], 1.0f);
  EXPECT_EQ(vs[1].p[2], 2.0f);
  // Begins with 101 instead of 100, which is enough for the reader to refuse it.
  WriteFile("old.d3d", "101\n0\n");
  SetMember(model, "filename", S("old.d3d"));
  const Value kept = Vb(model);
  EXPECT_EQ(Error(model, "create_vertex_buffer"), "ERROR vertex_buffer_create_d3d: Wrong version of the model file");
  EXPECT_EQ(Show(Vb(model)), Show(kept));
}

// ---------------------------------------------------------------- building again

TEST_F(ZModelShapesTest, BuildingAgainAsTheQueueDoesReplacesTheOwnedBufferWithoutALeak) {
  WriteFile("tri.d3d", "100\n1\n2 0 0 0 0 0 0 0 0 0 0\n");
  struct Case {
    const char* ctor;
    std::vector<Value> args;
  } cases[] = {{"ZModelCylinder", {}},         {"ZModelBlockStack", {2.0, 3.0, 4.0}}, {"ZModelBlock", {}},
               {"ZModelBlockTextured", {0.0}}, {"ZModelSphere", {7.0, 0.0}},          {"ZModelObj", {S("one.obj")}},
               {"ZModelD3D", {S("tri.d3d")}}};
  for (const Case& c : cases) {
    Value model = New(c.ctor, c.args);
    Call(model, "create_vertex_buffer");  // the owner's build
    // Taken after the first build, so a second build that kept both buffers would show as one
    // more.
    const int live = LiveVertexBuffers();
    Call(model, "create_vertex_buffer");  // the queue's build when the model joins it
    EXPECT_EQ(LiveVertexBuffers(), live) << c.ctor;
    EXPECT_TRUE(VertexBufferLive(Vb(model))) << c.ctor;
    // Exactly one buffer goes, the one the model holds now; the earlier one was already released
    // by the second build.
    Call(model, "cleanup");
    EXPECT_EQ(LiveVertexBuffers(), live - 1) << c.ctor;
  }
  // A shared buffer is not the shape's to delete when it builds its own.
  const Value cached = Script("vertex_buffer_create_cylinder");
  Value arm = New("ZModelCylinder");
  // The flag marks the buffer as owned elsewhere. Without it the build that follows would delete a
  // buffer other models may still draw.
  Call(arm, "set_vertex_buffer", {cached, true});
  Call(arm, "create_vertex_buffer");
  EXPECT_TRUE(VertexBufferLive(cached));
  EXPECT_NE(Show(Vb(arm)), Show(cached));
}

}  // namespace zmodels_shapes_test
