// Vertex buffers through their built-ins: the checked writers and their messages, byte-exact
// interchange with byte buffers, freezing and submitting (chunks, limits), the release-mode
// writers, and frozen and copied triangles read back from headless OpenGL.
#include "graphics/BatchTestSupport.h"
#include "graphics/ShaderTestSupport.h"
#include "graphics/VertexBuffer.h"
#include "graphics/VertexFormat.h"
#include "library/BufferTable.h"
#include "library/IBuffer.h"

#include <cstring>

namespace {

using shader_test::Call;

double Num(const char* name, std::vector<shader_test::Arg> args) {
  const std::vector<double> r = Call(name, std::move(args));
  return r.empty() ? -999.0 : r[0];
}

class VertexBufferTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    shader_test::RegisterOnce();
    static const bool registered = [] {
      InitVertexFormatFunctions();
      InitVertexFunctions();
      return true;
    }();
    (void)registered;
  }
  void TearDown() override {
    VertexFunctions_SetReleaseMode(true);
    VertexBuffer_DeleteAll();
    VertexFormat_FreeAll();
    Buffer_FreeAll();
    BatchTest::TearDown();
  }
  // Position (float3), colour, texcoord: 24 bytes.
  static int Format3D() {
    Call("vertex_format_begin");
    Call("vertex_format_add_position_3d");
    Call("vertex_format_add_colour");
    Call("vertex_format_add_texcoord");
    return static_cast<int>(Num("vertex_format_end", {}));
  }
  // Position (float2) and colour: 12 bytes.
  static int Format2D() {
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    Call("vertex_format_add_colour");
    return static_cast<int>(Num("vertex_format_end", {}));
  }
  static void Vertex2D(int vb, float x, float y, uint32_t colour) {
    Call("vertex_position", {vb, x, y});
    Call("vertex_colour", {vb, double(colour), 1.0});
  }
  // Two triangles covering (x1, y1)-(x2, y2).
  static void Rect(int vb, float x1, float y1, float x2, float y2, uint32_t colour) {
    const float xs[6] = {x1, x2, x1, x1, x2, x2}, ys[6] = {y1, y1, y2, y2, y1, y2};
    for (int i = 0; i < 6; ++i) Vertex2D(vb, xs[i], ys[i], colour);
  }
  static bool HasError(const char* text) {
    for (const std::string& e : errors())
      if (e.find(text) != std::string::npos) return true;
    return false;
  }
  static const uint8_t* Bytes(int vb) { return VertexBuffer_Get(vb)->data; }
};

TEST_F(VertexBufferTest, CheckedWritersKeepTheFormatAndReportMisuse) {
  const int fmt = Format3D();
  const int vb = static_cast<int>(Num("vertex_create_buffer", {}));
  ASSERT_GE(vb, 0);
  Call("vertex_begin", {vb, fmt});
  Call("vertex_position_3d", {vb, 1, 2, 3});
  Call("vertex_texcoord", {vb, 0.5, 0.25});  // before the colour
  Call("vertex_colour", {vb, double(0x123456), 1.0});
  size_t warnings = 0;
  for (size_t at = log().find("out of order"); at != std::string::npos; at = log().find("out of order", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << log();
  EXPECT_NE(log().find("warning - vertex_texcoord - vertex buffer is being filled out of order"), std::string::npos);
  EXPECT_EQ(Num("vertex_get_number", {vb}), 1);
  const float* f = reinterpret_cast<const float*>(Bytes(vb));
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[2], 3.0f);
  uint32_t colour;
  std::memcpy(&colour, Bytes(vb) + 12, 4);
  EXPECT_EQ(colour, 0xFF123456u);
  EXPECT_EQ(f[4], 0.5f);

  Call("vertex_position_3d", {vb, 0, 0, 0});
  Call("vertex_position_3d", {vb, 0, 0, 0});
  EXPECT_TRUE(HasError("VERTEX BUILDER: element already written, must write the whole vertex first"));
  Call("vertex_normal", {vb, 0, 0, 1});
  EXPECT_TRUE(HasError("VERTEX BUILDER: Vertex format does not contain selected type."));
  Call("vertex_end", {vb});
  EXPECT_TRUE(HasError("Must finish writing vertex before end."));
  Call("vertex_position", {vb, 0});
  EXPECT_TRUE(HasError("VERTEX BUILDER: Illegal argument count"));
  Call("vertex_freeze", {vb});
  EXPECT_TRUE(HasError("vertex_freeze: must end the vertex builder first"));

  const int other = static_cast<int>(Num("vertex_create_buffer", {}));
  Call("vertex_position_3d", {other, 0, 0, 0});
  EXPECT_TRUE(HasError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer"));
  Call("vertex_submit", {other, 4, -1});
  EXPECT_TRUE(HasError("vertex_submit: Must finish with vertex_end() before submitting."));
  // Writers on a deleted buffer report and touch nothing.
  Call("vertex_delete_buffer", {other});
  errors().clear();
  Call("vertex_position_3d", {other, 0, 0, 0});
  Call("vertex_colour", {other, 0, 1});
  EXPECT_TRUE(HasError("VERTEX BUILDER: Illegal vertex buffer specified."));
  Call("vertex_delete_buffer", {other});
  EXPECT_TRUE(HasError("vertex_delete_buffer: Invalid vertex buffer specified"));

  // A format deleted while a buffer is built with it is never read again.
  const int gone = Format3D();
  const int third = static_cast<int>(Num("vertex_create_buffer", {}));
  Call("vertex_begin", {third, gone});
  Call("vertex_format_delete", {gone});
  errors().clear();
  Call("vertex_position_3d", {third, 0, 0, 0});
  EXPECT_TRUE(HasError("VERTEX BUILDER: vertex format invalid"));
  VertexBuffer_WriteFloat3(third, 0, 0, 0);
  EXPECT_EQ(VertexBuffer_Get(third)->usedLength, 0u);
}

TEST_F(VertexBufferTest, ColourAlphaIsClampedAndArgbStoredAsItIs) {
  Call("vertex_format_begin");
  Call("vertex_format_add_colour");
  const int fmt = static_cast<int>(Num("vertex_format_end", {}));
  const int vb = static_cast<int>(Num("vertex_create_buffer", {}));
  Call("vertex_begin", {vb, fmt});
  const struct {
    double alpha;
    uint32_t top;
  } cases[] = {{1.0, 255}, {1.5, 255}, {-0.2, 0}, {0.5, 127}};
  for (const auto& c : cases) Call("vertex_colour", {vb, double(0xFF00FF80u), c.alpha});
  Call("vertex_argb", {vb, double(0x80112233u)});
  Call("vertex_end", {vb});
  ASSERT_EQ(Num("vertex_get_number", {vb}), 5);
  for (int i = 0; i < 4; ++i) {
    uint32_t w;
    std::memcpy(&w, Bytes(vb) + 4 * i, 4);
    EXPECT_EQ(w, (cases[i].top << 24) | 0x00FF80u) << i;
  }
  uint32_t argb;
  std::memcpy(&argb, Bytes(vb) + 16, 4);
  EXPECT_EQ(argb, 0x80112233u);
}

TEST_F(VertexBufferTest, SizesAreCapacities) {
  const int a = static_cast<int>(Num("vertex_create_buffer", {}));
  EXPECT_EQ(Num("vertex_get_buffer_size", {a}), 32768);
  const int b = static_cast<int>(Num("vertex_create_buffer_ext", {10}));
  EXPECT_EQ(Num("vertex_get_buffer_size", {b}), 256);
  EXPECT_EQ(Num("vertex_create_buffer_ext", {-5}), -1);
  EXPECT_EQ(Num("vertex_get_buffer_size", {99}), -1);
  EXPECT_TRUE(HasError("Vertex Buffer index is out of range"));
  // Growth keeps what was written.
  const int fmt = Format3D();
  Call("vertex_begin", {b, fmt});
  for (int i = 0; i < 40; ++i) {
    Call("vertex_position_3d", {b, double(i), 0, 0});
    Call("vertex_colour", {b, 0, 1});
    Call("vertex_texcoord", {b, 0, 0});
  }
  Call("vertex_end", {b});
  EXPECT_GE(Num("vertex_get_buffer_size", {b}), 40 * 24);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(reinterpret_cast<const float*>(Bytes(b) + 24 * i)[0], float(i));
}

TEST_F(VertexBufferTest, BytesTravelExactlyBetweenBufferKinds) {
  const int fmt = Format3D();
  const int src = static_cast<int>(Num("buffer_create", {128, 1, 1}));
  IBuffer* b = Buffer_Get(src);
  for (int i = 0; i < 100; ++i) Call("buffer_write", {src, 1, double((i * 37 + 11) & 0xFF)});
  ASSERT_EQ(b->m_usedSize, 100);
  const int vb = static_cast<int>(Num("vertex_create_buffer_from_buffer", {src, fmt}));
  ASSERT_GE(vb, 0);
  EXPECT_EQ(Num("vertex_get_number", {vb}), 4);
  EXPECT_EQ(VertexBuffer_Get(vb)->usedLength, 100u);
  EXPECT_EQ(std::memcmp(Bytes(vb), b->Data(), 100), 0);

  const int back = static_cast<int>(Num("buffer_create_from_vertex_buffer", {vb, 1, 1}));
  ASSERT_GE(back, 0);
  ASSERT_EQ(Buffer_Get(back)->m_usedSize, 96);
  EXPECT_EQ(std::memcmp(Buffer_Get(back)->Data(), b->Data(), 96), 0);
  const int part = static_cast<int>(Num("buffer_create_from_vertex_buffer_ext", {vb, 0, 1, 2, 10}));
  ASSERT_GE(part, 0);
  ASSERT_EQ(Buffer_Get(part)->m_usedSize, 48);  // cut to vertices 2 and 3
  EXPECT_EQ(std::memcmp(Buffer_Get(part)->Data(), b->Data() + 48, 48), 0);

  const int dest = static_cast<int>(Num("buffer_create", {8, 1, 1}));
  Call("buffer_copy_from_vertex_buffer", {vb, 1, 1, dest, 4});
  ASSERT_EQ(Buffer_Get(dest)->m_usedSize, 28);
  EXPECT_EQ(std::memcmp(Buffer_Get(dest)->Data() + 4, b->Data() + 24, 24), 0);
  Call("buffer_copy_from_vertex_buffer", {vb, 4, 1, dest, 0});
  EXPECT_TRUE(HasError("buffer_copy_from_vertex_buffer: Specified start vertex out of range."));
  Call("buffer_create_from_vertex_buffer", {vb, 1, 2000});
  EXPECT_TRUE(HasError("buffer_create_from_vertex_buffer: Illegal alignment size"));

  // The ext form wraps a wrap buffer and zero-fills past the end of another.
  const int wrap = static_cast<int>(Num("buffer_create", {30, 2, 1}));
  std::memcpy(Buffer_Get(wrap)->Data(), b->Data(), 30);
  const int wrapped = static_cast<int>(Num("vertex_create_buffer_from_buffer_ext", {wrap, fmt, 40, 2}));
  ASSERT_GE(wrapped, 0);
  EXPECT_EQ(VertexBuffer_Get(wrapped)->usedLength, 48u);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(Bytes(wrapped)[i], b->Data()[(10 + i) % 30]) << i;
  const int fixed = static_cast<int>(Num("buffer_create", {30, 0, 1}));
  std::memcpy(Buffer_Get(fixed)->Data(), b->Data(), 30);
  const int clamped = static_cast<int>(Num("vertex_create_buffer_from_buffer_ext", {fixed, fmt, 20, 2}));
  ASSERT_GE(clamped, 0);
  EXPECT_EQ(std::memcmp(Bytes(clamped), b->Data() + 20, 10), 0);
  for (int i = 10; i < 48; ++i) EXPECT_EQ(Bytes(clamped)[i], 0) << i;
  EXPECT_EQ(Num("vertex_create_buffer_from_buffer_ext", {fixed, fmt, 0, -3}), -1);

  // Frozen buffers convert to nothing.
  ASSERT_TRUE(Graphics_Init(nullptr, kW, kH, 0));
  ASSERT_EQ(Num("vertex_freeze", {vb}), 0);
  Call("buffer_create_from_vertex_buffer", {vb, 1, 1});
  EXPECT_TRUE(HasError("buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."));
  Call("vertex_freeze", {vb});
  EXPECT_TRUE(HasError("vertex_freeze: Illegal vertex buffer specified."));
}

TEST_F(VertexBufferTest, LargeListsAreSubmittedInChunksAndStripsRefused) {
  Start();
  const int fmt = Format3D();
  const int src = static_cast<int>(Num("buffer_create", {20000 * 24, 0, 1}));
  IBuffer* b = Buffer_Get(src);
  b->m_usedSize = 20000 * 24;
  const int vb = static_cast<int>(Num("vertex_create_buffer_from_buffer", {src, fmt}));
  ASSERT_EQ(Num("vertex_get_number", {vb}), 20000);
  VertexBuilder_ResetStats();
  Call("vertex_submit", {vb, 4, -1});
  EXPECT_EQ(VertexBuilder_GetStats().allocations, 2);
  VertexBuilder_Flush();
  EXPECT_EQ(VertexBuilder_GetStats().frameVertices, 20000);

  VertexBuilder_ResetStats();
  Call("vertex_submit", {vb, 5, -1});
  EXPECT_EQ(VertexBuilder_GetStats().allocations, 0);
  EXPECT_NE(log().find("vertex_submit()::size exceeds maximum allowable size"), std::string::npos);

  ASSERT_EQ(Num("vertex_freeze", {vb}), 0);
  Call("vertex_submit", {vb, 6, -1});
  EXPECT_TRUE(HasError("vertex_submit: Primitive type error."));
}

TEST_F(VertexBufferTest, FrozenAndCopiedTrianglesReadBackAsDrawn) {
  Start(0xFF000000u);
  const int fmt = Format2D();
  const int frozen = static_cast<int>(Num("vertex_create_buffer", {}));
  Call("vertex_begin", {frozen, fmt});
  Rect(frozen, 0, 0, 16, 16, 0x0000FFu);   // red
  Rect(frozen, 20, 0, 36, 16, 0x00FF00u);  // green
  Call("vertex_end", {frozen});
  ASSERT_EQ(Num("vertex_freeze", {frozen}), 0);
  EXPECT_EQ(Num("vertex_get_number", {frozen}), 12);
  const int copied = static_cast<int>(Num("vertex_create_buffer", {}));
  Call("vertex_begin", {copied, fmt});
  Rect(copied, 40, 20, 56, 36, 0xFF0000u);  // blue
  Call("vertex_end", {copied});
  Call("vertex_submit", {frozen, 4, -1});
  Call("vertex_submit", {copied, 4, -1});
  ASSERT_TRUE(errors().empty()) << errors()[0];
  const std::vector<uint8_t> px = Read();
  EXPECT_EQ(CountIn(px, 2, 2, 13, 13, 0xFF0000FFu), 144);
  EXPECT_EQ(CountIn(px, 22, 2, 33, 13, 0xFF00FF00u), 144);
  EXPECT_EQ(CountIn(px, 42, 22, 53, 33, 0xFFFF0000u), 144);
  EXPECT_EQ(At(px, 18, 8), 0xFF000000u);
  EXPECT_EQ(At(px, 8, 30), 0xFF000000u);
}

TEST_F(VertexBufferTest, ReleaseModeWritersAndDirectEntryPoints) {
  Start(0xFF000000u);
  const int fmt = Format2D();
  VertexFunctions_SetReleaseMode(false);
  const int vb = static_cast<int>(Num("vertex_create_buffer_ext", {0}));
  VertexBuffer_Begin(vb, fmt);
  for (int i = 0; i < 60; ++i) {  // grows past the first 256 bytes
    VertexBuffer_WriteFloat2(vb, float(i % 6 == 1 || i % 6 == 4 || i % 6 == 5 ? 16 : 0),
                             float(i % 6 >= 2 && i % 6 != 4 ? 16 : 0));
    VertexBuffer_WriteColour(vb, 0x0000FFu, 1.0f);
  }
  Call("vertex_position", {vb, 0, 0});  // unchecked form: no argument check, still no overrun
  VertexBuffer_WriteFloat2(12345, 0, 0);  // outside the table: ignored
  Call("vertex_colour", {vb, double(0x0000FFu), 1.0});
  VertexBuffer_End(vb);
  EXPECT_EQ(Num("vertex_get_number", {vb}), 61);
  EXPECT_EQ(VertexBuffer_Get(vb)->usedLength, 61u * 12u);
  VertexBuffer_Get(vb)->vertexCount = 60;
  Call("vertex_submit", {vb, 4, -1});
  EXPECT_TRUE(errors().empty());
  const std::vector<uint8_t> px = Read();
  EXPECT_EQ(CountIn(px, 2, 2, 13, 13, 0xFF0000FFu), 144);
  VertexBuffer_Begin(99, fmt);
  EXPECT_TRUE(HasError("Illegal vertex buffer specified"));
  VertexBuffer_Begin(vb, 12345);
  EXPECT_TRUE(HasError("Illegal vertex format specified"));
}

}  // namespace
