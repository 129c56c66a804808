// Vertex buffers through their built-ins: the checked writers and their messages, byte-exact
// interchange with byte buffers, freezing and submitting (chunks, limits), the release-mode
// writers, and frozen and copied triangles read back from headless OpenGL.
#include "graphics/vertex/VertexBufferTestSupport.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/VertexBuffer.h"
#include "graphics/gl/GLFunctions.h"
#include "graphics/vertex/VertexFormat.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"

#include <cstring>

namespace vertexbuffer_test {
namespace {

using shader_test::Call;

// Runs a built-in and hands back the first number it returned. The -999 for an empty result lies
// apart from 0 and from the -1 that failing built-ins answer, so a missing result can't pass for
// either in a comparison.
double Num(const char* name, std::vector<shader_test::Arg> args) {
  const std::vector<double> r = Call(name, std::move(args));
  return r.empty() ? -999.0 : r[0];
}

// buffer_exists answers with a bool value.
bool BufferExists(int index) {
  // Goes round Call, which yields plain doubles and so loses the kind of the value. The result
  // starts out undefined, so the kind check also shows that the built-in wrote an answer at all.
  TRoutine f = nullptr;
  const char* name = nullptr;
  int32_t count = 0;
  Function_GetInfo(Function_FindBuiltin("buffer_exists"), &name, &f, &count);
  RValue arg, result;
  RValue_SetReal(&arg, index);
  RValue_SetUndefined(&result);
  f(result, nullptr, nullptr, 1, &arg);
  EXPECT_EQ(RValue_GetKind(&result), VALUE_BOOL);
  return result.m_real != 0;
}

// The helpers build formats and geometry through the built-ins themselves, so each test also runs
// the checked writers unless it switches them off. Messages gather in errors() and log() as a test
// goes on, and a test clears errors() where an earlier message could satisfy a later check.
class VertexBufferTest : public VertexBufferBatchTest {
 protected:
  // Position (float3), colour, texcoord: 24 bytes.
  static int Format3D() {
    // The order of these calls fixes the byte offsets the tests read: position at 0, colour at 12,
    // texcoord at 16.
    Call("vertex_format_begin");
    Call("vertex_format_add_position_3d");
    Call("vertex_format_add_colour");
    Call("vertex_format_add_texcoord");
    return static_cast<int>(Num("vertex_format_end", {}));
  }
  // Position (float2) and colour: 12 bytes.
  static int Format2D() {
    // Position takes bytes 0 to 7 and the colour 8 to 11. Vertex2D writes in this same order, so
    // no order warning arises.
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    Call("vertex_format_add_colour");
    return static_cast<int>(Num("vertex_format_end", {}));
  }
  // Writes one whole Format2D vertex; the colour is its last element, so the vertex joins the data
  // with that call. A double holds every 32-bit colour word exactly, so nothing is lost on the
  // way.
  static void Vertex2D(int vb, float x, float y, uint32_t colour) {
    Call("vertex_position", {vb, x, y});
    Call("vertex_colour", {vb, double(colour), 1.0});
  }
  // Two triangles covering (x1, y1)-(x2, y2).
  static void Rect(int vb, float x1, float y1, float x2, float y2, uint32_t colour) {
    // The corners run (x1, y1), (x2, y1), (x1, y2) and then (x1, y2), (x2, y1), (x2, y2), so the
    // two triangles meet along one diagonal and leave no gap.
    const float xs[6] = {x1, x2, x1, x1, x2, x2}, ys[6] = {y1, y1, y2, y2, y1, y2};
    for (int i = 0; i < 6; ++i) Vertex2D(vb, xs[i], ys[i], colour);
  }
  // Matches a part of any message gathered since errors() was last cleared, so it tells that a
  // message came at some time, not that the latest call made it.
  static bool HasError(const char* text) {
    for (const std::string& e : errors())
      if (e.find(text) != std::string::npos) return true;
    return false;
  }
  // Points into the buffer's own memory. Fetch it again after writing, since growth may replace
  // the block, and not after a freeze, when data is null.
  static const uint8_t* Bytes(int vb) { return VertexBuffer_Get(vb)->data; }
};

// Walks one buffer through its misuses in turn, each step relying on the state the last one left:
// the half-written vertex makes vertex_end fail, and the failed vertex_end leaves the buffer open
// for the vertex_freeze check.
TEST_F(VertexBufferTest, CheckedWritersKeepTheFormatAndReportMisuse) {
  const int fmt = Format3D();
  const int vb = static_cast<int>(Num("vertex_create_buffer", {}));
  ASSERT_GE(vb, 0);
  Call("vertex_begin", {vb, fmt});
  Call("vertex_position_3d", {vb, 1, 2, 3});
  // Only a warning follows. The value still goes to the texcoord's own place at byte 16, not to
  // the colour's at byte 12, as the reads below confirm.
  Call("vertex_texcoord", {vb, 0.5, 0.25});  // before the colour
  Call("vertex_colour", {vb, double(0x123456), 1.0});
  size_t warnings = 0;
  // Each search resumes one past the last match, so the loop counts every warning. One is
  // expected: the early texcoord earns it, while the colour that then fills the gap does not.
  for (size_t at = log().find("out of order"); at != std::string::npos; at = log().find("out of order", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << log();
  EXPECT_NE(log().find("warning - vertex_texcoord - vertex buffer is being filled out of order"), std::string::npos);
  // The vertex counts as soon as its third element is in, before any vertex_end.
  EXPECT_EQ(Num("vertex_get_number", {vb}), 1);
  const float* f = reinterpret_cast<const float*>(Bytes(vb));
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[2], 3.0f);
  uint32_t colour;
  // The colour sits between floats at byte 12 and is copied out as a word: alpha 1.0 became the
  // top byte 0xFF over 0x123456. The texcoord's 0.5 follows at byte 16, which is f[4].
  std::memcpy(&colour, Bytes(vb) + 12, 4);
  EXPECT_EQ(colour, 0xFF123456u);
  EXPECT_EQ(f[4], 0.5f);

  // The first call opens the second vertex; the next finds the position already written and is
  // refused, leaving the vertex with its position alone.
  Call("vertex_position_3d", {vb, 0, 0, 0});
  Call("vertex_position_3d", {vb, 0, 0, 0});
  EXPECT_TRUE(HasError("VERTEX BUILDER: element already written, must write the whole vertex first"));
  Call("vertex_normal", {vb, 0, 0, 1});
  EXPECT_TRUE(HasError("VERTEX BUILDER: Vertex format does not contain selected type."));
  // Colour and texcoord of the second vertex are still missing, so the end is refused and the
  // buffer stays under construction.
  Call("vertex_end", {vb});
  EXPECT_TRUE(HasError("Must finish writing vertex before end."));
  // The y coordinate is left out, so the count of arguments is what gets reported.
  Call("vertex_position", {vb, 0});
  EXPECT_TRUE(HasError("VERTEX BUILDER: Illegal argument count"));
  Call("vertex_freeze", {vb});
  EXPECT_TRUE(HasError("vertex_freeze: must end the vertex builder first"));

  // A buffer that never saw vertex_begin has neither an open nor a finished format, so writing and
  // submitting are each refused with a message of their own.
  const int other = static_cast<int>(Num("vertex_create_buffer", {}));
  Call("vertex_position_3d", {other, 0, 0, 0});
  EXPECT_TRUE(HasError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer"));
  Call("vertex_submit", {other, 4, -1});
  EXPECT_TRUE(HasError("vertex_submit: Must finish with vertex_end() before submitting."));
  // Writers on a deleted buffer report and touch nothing.
  Call("vertex_delete_buffer", {other});
  // Cleared so that the message looked for next can come only from the two writes to the deleted
  // number.
  errors().clear();
  Call("vertex_position_3d", {other, 0, 0, 0});
  Call("vertex_colour", {other, 0, 1});
  EXPECT_TRUE(HasError("VERTEX BUILDER: Illegal vertex buffer specified."));
  Call("vertex_delete_buffer", {other});
  EXPECT_TRUE(HasError("vertex_delete_buffer: Invalid vertex buffer specified"));

  // A format deleted while a buffer is built with it is never read again.
  const int gone = Format3D();
  // The buffer keeps a pointer to the format it is being built with, so deleting that format in
  // between must be noticed before the next element is placed.
  const int third = static_cast<int>(Num("vertex_create_buffer", {}));
  Call("vertex_begin", {third, gone});
  Call("vertex_format_delete", {gone});
  errors().clear();
  Call("vertex_position_3d", {third, 0, 0, 0});
  EXPECT_TRUE(HasError("VERTEX BUILDER: vertex format invalid"));
  // The direct writer makes no format checks that report, yet it too must leave the buffer empty
  // here.
  VertexBuffer_WriteFloat3(third, 0, 0, 0);
  EXPECT_EQ(VertexBuffer_Get(third)->usedLength, 0u);
}

// With a single colour element in the format every write completes a vertex of 4 bytes, so the
// four cases lie at bytes 0 to 15 and the vertex_argb word at byte 16.
TEST_F(VertexBufferTest, ColourAlphaIsClampedAndArgbStoredAsItIs) {
  Call("vertex_format_begin");
  Call("vertex_format_add_colour");
  const int fmt = static_cast<int>(Num("vertex_format_end", {}));
  const int vb = static_cast<int>(Num("vertex_create_buffer", {}));
  Call("vertex_begin", {vb, fmt});
  // Alpha is clamped to 0..1 and then scaled with the fraction dropped: 0.5 gives 127.5 and is
  // stored as 127, 1.5 is held at 255 and -0.2 at 0.
  const struct {
    double alpha;
    uint32_t top;
  } cases[] = {{1.0, 255}, {1.5, 255}, {-0.2, 0}, {0.5, 127}};
  // The colour passed in has a top byte of its own, 0xFF, which must give way to the alpha: with
  // -0.2 the word stored is 0x0000FF80.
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

// The size reported is the memory set aside, not what has been written: an empty new buffer
// already answers 32768.
TEST_F(VertexBufferTest, SizesAreCapacities) {
  const int a = static_cast<int>(Num("vertex_create_buffer", {}));
  EXPECT_EQ(Num("vertex_get_buffer_size", {a}), 32768);
  const int b = static_cast<int>(Num("vertex_create_buffer_ext", {10}));
  // A request for 10 bytes is raised to 256, the smallest block handed out here; a negative
  // request makes no buffer and answers -1.
  EXPECT_EQ(Num("vertex_get_buffer_size", {b}), 256);
  EXPECT_EQ(Num("vertex_create_buffer_ext", {-5}), -1);
  EXPECT_EQ(Num("vertex_get_buffer_size", {99}), -1);
  EXPECT_TRUE(HasError("Vertex Buffer index is out of range"));
  // Growth keeps what was written.
  const int fmt = Format3D();
  Call("vertex_begin", {b, fmt});
  // Forty vertices of 24 bytes need 960, while 256 hold only ten whole ones, so the block must
  // grow on the way. Each x carries its vertex's number, so a vertex lost or moved by growing
  // shows up below.
  for (int i = 0; i < 40; ++i) {
    Call("vertex_position_3d", {b, double(i), 0, 0});
    Call("vertex_colour", {b, 0, 1});
    Call("vertex_texcoord", {b, 0, 0});
  }
  Call("vertex_end", {b});
  EXPECT_GE(Num("vertex_get_buffer_size", {b}), 40 * 24);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(reinterpret_cast<const float*>(Bytes(b) + 24 * i)[0], float(i));
}

// Sends one byte pattern from a byte buffer to a vertex buffer and back, whole and in parts,
// comparing raw memory each time.
TEST_F(VertexBufferTest, BytesTravelExactlyBetweenBufferKinds) {
  const int fmt = Format3D();
  const int src = static_cast<int>(Num("buffer_create", {128, 1, 1}));
  IBuffer* b = Buffer_Get(src);
  // Since 37 is odd, the pattern repeats only after 256 steps; all 100 bytes differ, and a copy
  // shifted by even one byte fails the comparison.
  for (int i = 0; i < 100; ++i) Call("buffer_write", {src, 1, double((i * 37 + 11) & 0xFF)});
  ASSERT_EQ(b->m_usedSize, 100);
  const int vb = static_cast<int>(Num("vertex_create_buffer_from_buffer", {src, fmt}));
  ASSERT_GE(vb, 0);
  // 100 bytes hold four whole vertices of 24 and 4 bytes over. The buffer keeps all 100, but
  // counts and converts back only the 96 that make up whole vertices.
  EXPECT_EQ(Num("vertex_get_number", {vb}), 4);
  EXPECT_EQ(VertexBuffer_Get(vb)->usedLength, 100u);
  EXPECT_EQ(std::memcmp(Bytes(vb), b->Data(), 100), 0);

  const int back = static_cast<int>(Num("buffer_create_from_vertex_buffer", {vb, 1, 1}));
  ASSERT_GE(back, 0);
  ASSERT_EQ(Buffer_Get(back)->m_usedSize, 96);
  EXPECT_EQ(std::memcmp(Buffer_Get(back)->Data(), b->Data(), 96), 0);
  // Asks for ten vertices from vertex 2 on, where only two are left; the count is cut instead of
  // refused.
  const int part = static_cast<int>(Num("buffer_create_from_vertex_buffer_ext", {vb, 0, 1, 2, 10}));
  ASSERT_GE(part, 0);
  ASSERT_EQ(Buffer_Get(part)->m_usedSize, 48);  // cut to vertices 2 and 3
  EXPECT_EQ(std::memcmp(Buffer_Get(part)->Data(), b->Data() + 48, 48), 0);

  const int dest = static_cast<int>(Num("buffer_create", {8, 1, 1}));
  // Copies vertex 1 to offset 4: 4 + 24 = 28 bytes, more than the 8 the destination was made with,
  // so it has to grow.
  Call("buffer_copy_from_vertex_buffer", {vb, 1, 1, dest, 4});
  ASSERT_EQ(Buffer_Get(dest)->m_usedSize, 28);
  EXPECT_EQ(std::memcmp(Buffer_Get(dest)->Data() + 4, b->Data() + 24, 24), 0);
  // With four vertices the last valid start is 3, so 4 is the first value out of range.
  Call("buffer_copy_from_vertex_buffer", {vb, 4, 1, dest, 0});
  EXPECT_TRUE(HasError("buffer_copy_from_vertex_buffer: Specified start vertex out of range."));
  Call("buffer_create_from_vertex_buffer", {vb, 1, 2000});
  EXPECT_TRUE(HasError("buffer_create_from_vertex_buffer: Illegal alignment size"));

  // The ext form wraps a wrap buffer and zero-fills past the end of another.
  const int wrap = static_cast<int>(Num("buffer_create", {30, 2, 1}));
  std::memcpy(Buffer_Get(wrap)->Data(), b->Data(), 30);
  // Two vertices take 48 bytes from offset 40 of a 30-byte buffer. The offset wraps to 10, and
  // byte i comes from (10 + i) % 30, so byte 20 is the source's byte 0 again.
  const int wrapped = static_cast<int>(Num("vertex_create_buffer_from_buffer_ext", {wrap, fmt, 40, 2}));
  ASSERT_GE(wrapped, 0);
  EXPECT_EQ(VertexBuffer_Get(wrapped)->usedLength, 48u);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(Bytes(wrapped)[i], b->Data()[(10 + i) % 30]) << i;
  const int fixed = static_cast<int>(Num("buffer_create", {30, 0, 1}));
  std::memcpy(Buffer_Get(fixed)->Data(), b->Data(), 30);
  // Only 10 bytes lie between offset 20 and the end of the 30; the other 38 of the two vertices
  // are filled with zeros.
  const int clamped = static_cast<int>(Num("vertex_create_buffer_from_buffer_ext", {fixed, fmt, 20, 2}));
  ASSERT_GE(clamped, 0);
  EXPECT_EQ(std::memcmp(Bytes(clamped), b->Data() + 20, 10), 0);
  for (int i = 10; i < 48; ++i) EXPECT_EQ(Bytes(clamped)[i], 0) << i;
  EXPECT_EQ(Num("vertex_create_buffer_from_buffer_ext", {fixed, fmt, 0, -3}), -1);

  // Frozen buffers convert to nothing.
  ASSERT_TRUE(Graphics_Init(nullptr, kW, kH, 0));
  // Freezing needs a device buffer, which is why graphics start only at this point; the
  // conversions before it work on memory alone.
  ASSERT_EQ(Num("vertex_freeze", {vb}), 0);
  Call("buffer_create_from_vertex_buffer", {vb, 1, 1});
  EXPECT_TRUE(HasError("buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."));
  // Freezing is a one-way step: a second freeze is reported as an error, not taken as already
  // done.
  Call("vertex_freeze", {vb});
  EXPECT_TRUE(HasError("vertex_freeze: Illegal vertex buffer specified."));
}

// A triangle list can be cut between triangles and sent in pieces, but a strip can't be cut the
// same way, so one that is too long for a single piece is refused.
TEST_F(VertexBufferTest, LargeListsAreSubmittedInChunksAndStripsRefused) {
  Start();
  const int fmt = Format3D();
  const int src = static_cast<int>(Num("buffer_create", {20000 * 24, 0, 1}));
  IBuffer* b = Buffer_Get(src);
  // The used size is set by hand, as nothing was written; the vertex count is worked out from it,
  // 480000 / 24 = 20000. The contents don't matter, since only counts are checked.
  b->m_usedSize = 20000 * 24;
  const int vb = static_cast<int>(Num("vertex_create_buffer_from_buffer", {src, fmt}));
  ASSERT_EQ(Num("vertex_get_number", {vb}), 20000);
  VertexBuilder_ResetStats();
  Call("vertex_submit", {vb, 4, -1});
  // Two allocations mean that the list went into the batch in two pieces. 20000 is not a multiple
  // of three, and the two vertices left over are still part of the total checked below.
  EXPECT_EQ(VertexBuilder_GetStats().allocations, 2);
  VertexBuilder_Flush();
  EXPECT_EQ(VertexBuilder_GetStats().frameVertices, 20000);

  VertexBuilder_ResetStats();
  // The refusal goes to the log, not to errors(), and nothing is taken from the batch.
  Call("vertex_submit", {vb, 5, -1});
  EXPECT_EQ(VertexBuilder_GetStats().allocations, 0);
  EXPECT_NE(log().find("vertex_submit()::size exceeds maximum allowable size"), std::string::npos);

  ASSERT_EQ(Num("vertex_freeze", {vb}), 0);
  // A frozen buffer has its own check of the primitive kind, and kind 6 is reported as an error
  // there.
  Call("vertex_submit", {vb, 6, -1});
  EXPECT_TRUE(HasError("vertex_submit: Primitive type error."));
}

// Draws the same kind of geometry by both routes, from a device buffer of its own and by copying
// into the batch, and checks the two in one picture.
TEST_F(VertexBufferTest, FrozenAndCopiedTrianglesReadBackAsDrawn) {
  Start(0xFF000000u);
  const int fmt = Format2D();
  const int frozen = static_cast<int>(Num("vertex_create_buffer", {}));
  Call("vertex_begin", {frozen, fmt});
  Rect(frozen, 0, 0, 16, 16, 0x0000FFu);   // red
  Rect(frozen, 20, 0, 36, 16, 0x00FF00u);  // green
  Call("vertex_end", {frozen});
  ASSERT_EQ(Num("vertex_freeze", {frozen}), 0);
  // The count outlives the freeze, though the vertex data is no longer held in memory.
  EXPECT_EQ(Num("vertex_get_number", {frozen}), 12);
  const int copied = static_cast<int>(Num("vertex_create_buffer", {}));
  Call("vertex_begin", {copied, fmt});
  Rect(copied, 40, 20, 56, 36, 0xFF0000u);  // blue
  Call("vertex_end", {copied});
  Call("vertex_submit", {frozen, 4, -1});
  Call("vertex_submit", {copied, 4, -1});
  ASSERT_TRUE(errors().empty()) << errors()[0];
  const std::vector<uint8_t> px = Read();
  // The low byte of a colour is red, so 0x0000FF reads back as 0xFF0000FF. The area counted is
  // drawn in by two pixels on each side, 12 by 12 = 144, so the exact edge of the rectangle plays
  // no part.
  EXPECT_EQ(CountIn(px, 2, 2, 13, 13, 0xFF0000FFu), 144);
  EXPECT_EQ(CountIn(px, 22, 2, 33, 13, 0xFF00FF00u), 144);
  EXPECT_EQ(CountIn(px, 42, 22, 53, 33, 0xFFFF0000u), 144);
  // The gap between the red and green rectangles and a spot below them must keep the clear colour.
  EXPECT_EQ(At(px, 18, 8), 0xFF000000u);
  EXPECT_EQ(At(px, 8, 30), 0xFF000000u);
}

// A frozen buffer whose box lies outside the view under the current matrices sends no draw;
// one across the view's edge, or moved into the view by the world matrix, is drawn.
TEST_F(VertexBufferTest, FrozenBuffersOutsideTheViewSendNoDraw) {
  Start(0xFF000000u);
  const int fmt = Format2D();
  const auto frozen = [&](float x1, float y1, float x2, float y2, uint32_t colour) {
    const int vb = static_cast<int>(Num("vertex_create_buffer", {}));
    Call("vertex_begin", {vb, fmt});
    Rect(vb, x1, y1, x2, y2, colour);
    Call("vertex_end", {vb});
    EXPECT_EQ(Num("vertex_freeze", {vb}), 0);
    EXPECT_TRUE(VertexBuffer_Get(vb)->hasBounds);
    return vb;
  };
  // One box lies left of the view and one below it; `across` straddles the right edge, and `moved`
  // lies left until a world matrix brings it in.
  const int left = frozen(-40, 4, -8, 20, 0x0000FFu), below = frozen(4, 60, 20, 90, 0x0000FFu);
  const int across = frozen(56, 4, 90, 20, 0x00FF00u), moved = frozen(-40, 30, -30, 40, 0xFF0000u);
  // A frozen buffer is drawn as its records lie or, where they repeat, through indices.
  const auto draws = [] { return g_glCalls[kGLEntry_glDrawArrays] + g_glCalls[kGLEntry_glDrawElements]; };
  // Draw calls are compared with this starting count, since the picture alone can't tell a skipped
  // draw from one clipped away.
  const uint64_t before = draws();
  Call("vertex_submit", {left, 4, -1});
  Call("vertex_submit", {below, 4, -1});
  EXPECT_EQ(draws(), before);
  Call("vertex_submit", {across, 4, -1});
  EXPECT_EQ(draws(), before + 1);
  Call("vertex_submit", {moved, 4, -1});
  EXPECT_EQ(draws(), before + 1);
  Matrix world;
  // Moves x by 50, so the box from -40 to -30 lands on 10 to 20. The box kept at freezing is in
  // the buffer's own coordinates and must be tested under the matrices of each submit.
  Matrix_Build(&world, 50, 0, 0, 0, 0, 0, 1, 1, 1);
  Graphics_SetMatrix(kMatrixWorld, world);
  Call("vertex_submit", {moved, 4, -1});
  EXPECT_EQ(draws(), before + 2);
  // A large buffer sends only its chunks in view: here the second, a rectangle's six vertices.
  Graphics_SetMatrix(kMatrixWorld, Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
  const int large = static_cast<int>(Num("vertex_create_buffer", {}));
  // The direct writers check no order, so each vertex has to be written as the format has it,
  // position first and then colour.
  VertexBuffer_Begin(large, fmt);
  const auto rect = [&](float x1, float y1, float x2, float y2, uint32_t colour) {
    const float xs[6] = {x1, x2, x1, x1, x2, x2}, ys[6] = {y1, y1, y2, y2, y1, y2};
    for (int i = 0; i < 6; ++i) {
      VertexBuffer_WriteFloat2(large, xs[i], ys[i]);
      VertexBuffer_WriteColour(large, colour, 1.0f);
    }
  };
  // 192 / 6 = 32 rectangles fill the first chunk exactly, so the one written after them starts the
  // second chunk.
  for (int64_t i = 0; i < kVertexBufferChunk / 6; ++i) rect(-40, 4, -8, 20, 0x0000FFu);
  rect(40, 30, 50, 40, 0xFFFF00u);
  VertexBuffer_End(large);
  ASSERT_EQ(Num("vertex_freeze", {large}), 0);
  EXPECT_EQ(VertexBuffer_Get(large)->chunks.size(), 2u);
  const int64_t sent = VertexBuilder_GetStats().frameVertices;
  Call("vertex_submit", {large, 4, -1});
  EXPECT_EQ(draws(), before + 3);
  // Of the 198 vertices only the last six are sent, in a single draw.
  EXPECT_EQ(VertexBuilder_GetStats().frameVertices, sent + 6);
  ASSERT_TRUE(errors().empty()) << errors()[0];
  const std::vector<uint8_t> px = Read();
  EXPECT_EQ(CountIn(px, 40, 30, 49, 39, 0xFFFFFF00u), 100);
  EXPECT_EQ(CountIn(px, 56, 4, 63, 19, 0xFF00FF00u), 8 * 16);
  EXPECT_EQ(CountIn(px, 10, 30, 19, 39, 0xFFFF0000u), 100);
  // None of the rectangles placed left of the view or below it may leave a mark in this area; 56
  // columns by 30 rows stay black.
  EXPECT_EQ(CountIn(px, 0, 0, 55, 29, 0xFF000000u), 56 * 30);
}

// Under a program whose fragment stage discards at and above a uniform's world height, a
// large frozen buffer sends none of its chunks lying wholly above it; a chunk reaching below
// is drawn (the part below only), and the picture is the one drawn with nothing left out.
TEST_F(VertexBufferTest, ChunksWhollyWhereTheFragmentsAreDiscardedSendNothing) {
  // Hands the world position on to the fragment stage, where its height is compared with the
  // level.
  const char* vs = R"(#version 330 core
in vec3 in_Position;
uniform mat4 kf_Matrices[5];
out vec3 v_world;
void main() {
  vec4 world = kf_Matrices[2] * vec4(in_Position, 1.0);
  gl_Position = kf_Matrices[1] * (kf_Matrices[0] * world);
  v_world = world.xyz;
}
)";
  // With u_level at 0 a fragment at height 2 has depth -2 and is discarded, as is one at exactly
  // 0, while one at -2 has depth 2 and is painted green.
  const char* ps = R"(#version 330 core
in vec3 v_world;
uniform float u_level;
out vec4 fragColour;
void main() {
  float depth = u_level - v_world.z;
  if (depth <= 0.0) discard;
  fragColour = vec4(0.0, 1.0, 0.0, 1.0);
}
)";
  Start(0xFF000000u);
  std::string error;
  ASSERT_TRUE(shader_test::LoadShaders({shader_test::Def("sh_water", vs, ps)}, &error)) << error;
  ASSERT_FALSE(Shader_Get(0)->hasError) << Shader_Get(0)->compileError;
  const int fmt = Format3D();
  const int vb = static_cast<int>(Num("vertex_create_buffer", {}));
  VertexBuffer_Begin(vb, fmt);
  // A rectangle whose left edge lies at height z1 and right edge at z2.
  const auto rect = [&](float x1, float y1, float x2, float y2, float z1, float z2) {
    const float xs[6] = {x1, x2, x1, x1, x2, x2}, ys[6] = {y1, y1, y2, y2, y1, y2};
    for (int i = 0; i < 6; ++i) {
      // The height follows from which edge a corner lies on. The float comparison is exact because
      // xs holds copies of x1 itself.
      VertexBuffer_WriteFloat3(vb, xs[i], ys[i], xs[i] == x1 ? z1 : z2);
      VertexBuffer_WriteColour(vb, 0xFFFFFFu, 1.0f);
      // The shader reads neither colour nor texcoord, but the vertex isn't complete without them,
      // and the next position would fall into their place.
      VertexBuffer_WriteFloat2(vb, 0, 0);
    }
  };
  // The chunks are laid out by count: these 32 rectangles are the first 192 vertices, the next one
  // and the 31 after it make the second chunk, and the last rectangle alone is the third.
  for (int64_t i = 0; i < kVertexBufferChunk / 6; ++i) rect(0, 0, 16, 16, 2, 4);  // wholly above
  rect(20, 0, 36, 16, -4, -2);                                                     // wholly below
  for (int64_t i = 1; i < kVertexBufferChunk / 6; ++i) rect(40, 0, 56, 16, -4, 4);  // across
  rect(0, 20, 16, 36, 0.0005f, 4);  // above by less than the rounding could take back
  VertexBuffer_End(vb);
  ASSERT_EQ(Num("vertex_freeze", {vb}), 0);
  ASSERT_EQ(VertexBuffer_Get(vb)->chunks.size(), 3u);
  // Clears, draws the whole buffer under the shader with culling on or off, and gives back the
  // picture together with the number of vertices sent for it.
  const auto picture = [&](bool culling, int64_t* sent) {
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    VertexBuffer_SetViewCulling(culling);
    Call("shader_set", {0});
    // The level belongs to the shader in use, so it is set after shader_set and before the submit
    // that relies on it.
    Call("shader_set_uniform_f", {static_cast<int>(Num("shader_get_uniform", {0, "u_level"})), 0.0});
    const int64_t before = VertexBuilder_GetStats().frameVertices;
    Call("vertex_submit", {vb, 4, -1});
    *sent = VertexBuilder_GetStats().frameVertices - before;
    Call("shader_reset", {});
    // The switch is global, so it is turned on again before anything else is drawn.
    VertexBuffer_SetViewCulling(true);
    return Read();
  };
  int64_t culledSent = 0, wholeSent = 0;
  const std::vector<uint8_t> culled = picture(true, &culledSent), whole = picture(false, &wholeSent);
  EXPECT_EQ(wholeSent, 2 * kVertexBufferChunk + 6);
  // Unculled, all 192 + 192 + 6 = 390 vertices go out; culled, 198 do. The first chunk is dropped,
  // while the third is kept even though its lowest point, 0.0005, is above the level, because the
  // test leaves a margin for rounding.
  EXPECT_EQ(culledSent, kVertexBufferChunk + 6);
  EXPECT_EQ(culled, whole);
  EXPECT_EQ(CountIn(culled, 0, 0, 15, 15, 0xFF000000u), 16 * 16);
  EXPECT_EQ(CountIn(culled, 20, 0, 35, 15, 0xFF00FF00u), 16 * 16);
  // The height climbs from -4 at x = 40 to 4 at x = 56 and crosses the level at 48. Columns 40 to
  // 47 are therefore green and 49 to 55 black; column 48, next to the crossing, isn't counted.
  EXPECT_EQ(CountIn(culled, 40, 0, 47, 15, 0xFF00FF00u), 8 * 16);
  EXPECT_EQ(CountIn(culled, 49, 0, 55, 15, 0xFF000000u), 7 * 16);
  ASSERT_TRUE(errors().empty()) << errors()[0];
  // Freed here by the test itself; the shader fixture further down does this in its TearDown.
  Shader_FreeAll();
}

// A vertex stage that moves vertices by a float uniform named as the collision shapes' push,
// and the fragment stage's uniforms the program's stored text holds with theirs.
const char* const kShiftedVS = R"(#version 330 core
in vec3 in_Position;
in vec4 in_Colour;
uniform mat4 kf_Matrices[5];
uniform float u_radius;
out vec4 v_colour;
void main() {
  gl_Position = kf_Matrices[4] * vec4(in_Position.x + u_radius, in_Position.yz, 1.0);
  v_colour = in_Colour;
}
)";
// The uniforms are weighted by zero, so the program's text uses both while the picture shows the
// vertex colour alone.
const char* const kShiftedPS = R"(#version 330 core
in vec4 v_colour;
out vec4 out_Colour;
uniform vec4 u_colour;
uniform vec4 u_color;
void main() { out_Colour = v_colour + 0.0 * (u_colour + u_color); }
)";

// A program is known to place within a distance by its vertex stage's text alone (the game's
// collision shapes' stage, whose own test draws it), never by its uniforms' names: under any
// other stage a frozen buffer is drawn wherever its box lies, and every picture is the one drawn
// with nothing left out.
TEST_F(VertexBufferTest, BuffersUnderAnUnknownMovingStageAreDrawnWhereverTheyLie) {
  Start(0xFF000000u);
  std::string error;
  ASSERT_TRUE(shader_test::LoadShaders({shader_test::Def("sh_shifted", kShiftedVS, kShiftedPS)}, &error)) << error;
  ASSERT_FALSE(Shader_Get(0)->hasError) << Shader_Get(0)->compileError;
  const int fmt = Format2D();
  const int vb = static_cast<int>(Num("vertex_create_buffer", {}));
  Call("vertex_begin", {vb, fmt});
  Rect(vb, -40, 4, -8, 20, 0x00FF00u);
  Call("vertex_end", {vb});
  ASSERT_EQ(Num("vertex_freeze", {vb}), 0);
  ASSERT_TRUE(VertexBuffer_Get(vb)->hasBounds);
  // The box spans x from -40 to -8. A shift of 30 moves it to -10..22, which shows 22 columns of
  // 16 rows; 48 moves it to 8..40, all 32 columns; at 0 and -20 nothing reaches the view.
  const struct {
    float shift;
    int shown;  // green pixels
  } cases[] = {{0, 0}, {30, 22 * 16}, {48, 32 * 16}, {-20, 0}};
  // A frozen buffer is drawn as its records lie or, where they repeat, through indices.
  const auto draws = [] { return g_glCalls[kGLEntry_glDrawArrays] + g_glCalls[kGLEntry_glDrawElements]; };
  for (const auto& c : cases) {
    std::vector<uint8_t> pictures[2];
    for (int culling = 0; culling < 2; ++culling) {
      Graphics_Clear(0xFF000000u, 1.0f, 7);
      VertexBuffer_SetViewCulling(culling == 1);
      Call("shader_set", {0});
      Call("shader_set_uniform_f", {static_cast<int>(Num("shader_get_uniform", {0, "u_radius"})), c.shift});
      float reach = 0;
      // The answer must be no even though a uniform bears the expected name; without a known
      // distance the box can't be used to leave the buffer out.
      EXPECT_FALSE(Shader_CurrentPlacesWithin(&reach));
      const uint64_t before = draws();
      Call("vertex_submit", {vb, 4, -1});
      // Flushed before counting, so that a draw still waiting in the batch would be included.
      VertexBuilder_Flush();
      // One draw is expected in every case, also for the shifts that show nothing: the box says
      // nothing certain about where this stage puts the vertices.
      EXPECT_EQ(draws() - before, 1u) << c.shift;
      Call("shader_reset", {});
      VertexBuffer_SetViewCulling(true);
      pictures[culling] = Read();
    }
    // Compared as a bool, so a failure prints the shift and not two whole pictures.
    EXPECT_TRUE(pictures[0] == pictures[1]) << c.shift;
    EXPECT_EQ(CountIn(pictures[0], 0, 0, kW - 1, kH - 1, 0xFF00FF00u), c.shown) << c.shift;
  }
  ASSERT_TRUE(errors().empty()) << errors()[0];
  Shader_FreeAll();
}

// pointer_null is no texture: a white quad stays white over a red page 0, which the number
// 0 names.
TEST_F(VertexBufferTest, ANullPointerTextureIsNoneWhereZeroIsPageZero) {
  Start(0xFF000000u);
  const uint32_t red[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
  // The page has to get number 0, or submitting with texture 0 further down would name something
  // else.
  ASSERT_EQ(Texture_AddFromPixels(2, 2, red, sizeof red, 6), 0);
  const int fmt = Format3D();
  const int vb = static_cast<int>(Num("vertex_create_buffer", {}));
  Call("vertex_begin", {vb, fmt});
  const float xs[6] = {0, 16, 0, 0, 16, 16}, ys[6] = {0, 0, 16, 16, 0, 16};
  for (int i = 0; i < 6; ++i) {
    Call("vertex_position_3d", {vb, xs[i], ys[i], 0});
    Call("vertex_colour", {vb, double(0xFFFFFF), 1.0});
    // Dividing by 16 spreads the texture once across the square, from 0 to 1 each way.
    Call("vertex_texcoord", {vb, xs[i] / 16, ys[i] / 16});
  }
  Call("vertex_end", {vb});
  // A null pointer and the number 0 differ only in their kind, so the submit has to look at the
  // kind of the argument before its value.
  Call("vertex_submit", {vb, 4, builtin_test::Arg::Pointer(0)});
  EXPECT_EQ(At(Read(), 8, 8), 0xFFFFFFFFu);
  // Drawn over the white square in the same place: white vertex colours multiplied by the red page
  // give red.
  Call("vertex_submit", {vb, 4, 0});
  EXPECT_EQ(At(Read(), 8, 8), 0xFF0000FFu);
  EXPECT_TRUE(errors().empty()) << errors()[0];
  Texture_FreeAll();
}

TEST_F(VertexBufferTest, ReleaseModeWritersAndDirectEntryPoints) {
  Start(0xFF000000u);
  const int fmt = Format2D();
  // Rebinds the writers for every later call; the fixture's TearDown puts the checked forms back.
  VertexFunctions_SetReleaseMode(false);
  const int vb = static_cast<int>(Num("vertex_create_buffer_ext", {0}));
  VertexBuffer_Begin(vb, fmt);
  // Writes ten copies of the square from 0 to 16, in the corner order Rect uses: x is 16 at
  // corners 1, 4 and 5, y is 16 at corners 2, 3 and 5. In all 60 * 12 = 720 bytes.
  for (int i = 0; i < 60; ++i) {  // grows past the first 256 bytes
    VertexBuffer_WriteFloat2(vb, float(i % 6 == 1 || i % 6 == 4 || i % 6 == 5 ? 16 : 0),
                             float(i % 6 >= 2 && i % 6 != 4 ? 16 : 0));
    VertexBuffer_WriteColour(vb, 0x0000FFu, 1.0f);
  }
  Call("vertex_position", {vb, 0, 0});  // unchecked form: no argument check, still no overrun
  VertexBuffer_WriteFloat2(12345, 0, 0);  // outside the table: ignored
  // Completes the vertex begun by the unchecked vertex_position above; the ignored write in
  // between must not have moved this buffer's place in the vertex.
  Call("vertex_colour", {vb, double(0x0000FFu), 1.0});
  VertexBuffer_End(vb);
  EXPECT_EQ(Num("vertex_get_number", {vb}), 61);
  EXPECT_EQ(VertexBuffer_Get(vb)->usedLength, 61u * 12u);
  // Sets the count back to whole triangles, leaving out the lone 61st vertex.
  VertexBuffer_Get(vb)->vertexCount = 60;
  Call("vertex_submit", {vb, 4, -1});
  EXPECT_TRUE(errors().empty());
  const std::vector<uint8_t> px = Read();
  EXPECT_EQ(CountIn(px, 2, 2, 13, 13, 0xFF0000FFu), 144);
  // Unlike the direct writers, which pass over a bad index in silence, beginning on one is
  // reported, and so is an unknown format.
  VertexBuffer_Begin(99, fmt);
  EXPECT_TRUE(HasError("Illegal vertex buffer specified"));
  VertexBuffer_Begin(vb, 12345);
  EXPECT_TRUE(HasError("Illegal vertex format specified"));
}

// Byte buffers and vertex buffers are numbered in separate ranges, so a number handed to the wrong
// family of built-ins finds nothing instead of another kind of record.
TEST_F(VertexBufferTest, VertexAndByteBuffersNeverShareANumber) {
  const int bytes0 = static_cast<int>(Num("buffer_create", {16, 1, 1}));
  ASSERT_EQ(bytes0, 0);
  const int first = static_cast<int>(Num("vertex_create_buffer", {}));
  const int second = static_cast<int>(Num("vertex_create_buffer", {}));
  ASSERT_GE(first, 0);
  EXPECT_EQ(second, first + 1);
  EXPECT_FALSE(BufferExists(first));
  EXPECT_TRUE(BufferExists(bytes0));
  // An empty buffer answers 0 without an error, unlike a number that names no vertex buffer.
  EXPECT_EQ(Num("vertex_get_number", {first}), 0.0);
  EXPECT_TRUE(errors().empty());
  Call("vertex_get_number", {bytes0});
  EXPECT_TRUE(HasError("vertex_get_number: specified vertex buffer doesn't exists"));
  Call("buffer_read", {first, 1});
  EXPECT_TRUE(HasError(("Illegal Buffer Index " + std::to_string(first)).c_str()));

  // Freed numbers come back lowest first, each within its own range.
  const int bytes1 = static_cast<int>(Num("buffer_create", {16, 1, 1}));
  // The two vertex buffers made in between have not used up any byte buffer numbers.
  EXPECT_EQ(bytes1, 1);
  Call("vertex_delete_buffer", {first});
  Call("buffer_delete", {bytes0});
  // `second` and byte buffer 1 are still alive, so each new buffer has to take the freed number
  // below them.
  EXPECT_EQ(Num("vertex_create_buffer", {}), first);
  EXPECT_EQ(Num("buffer_create", {16, 1, 1}), 0.0);

  // A stale vertex buffer number is refused, never read.
  errors().clear();
  Call("vertex_delete_buffer", {second});
  Call("vertex_submit", {second, 4, -1});
  EXPECT_TRUE(HasError("vertex_submit: Illegal vertex buffer specified."));
  Call("vertex_delete_buffer", {second});
  EXPECT_TRUE(HasError("vertex_delete_buffer: Invalid vertex buffer specified"));
}

// Formats the built-in pairs cannot draw, through user shaders that read only colours.
class VertexFormatShaderTest : public VertexBufferTest {
 protected:
  // The shaders are freed before the inherited teardown runs, so freeing them doesn't hang on
  // anything it takes down.
  void TearDown() override {
    Shader_FreeAll();
    VertexBufferTest::TearDown();
  }
  // The tests reach the loaded shader as number 0. A failed ASSERT here leaves only this helper,
  // not the test that called it, which then runs on with the failure recorded.
  void Load(const char* vs, const char* ps) {
    std::string error;
    ASSERT_TRUE(shader_test::LoadShaders({shader_test::Def("sh_test", vs, ps)}, &error)) << error;
    ASSERT_FALSE(Shader_Get(0)->hasError) << Shader_Get(0)->compileError;
  }
  // Formats of colour elements only.
  static int ColourFormat(int colours) {
    Call("vertex_format_begin");
    // Zero is allowed and gives a format without elements, which the last test uses.
    for (int i = 0; i < colours; ++i) Call("vertex_format_add_colour");
    return static_cast<int>(Num("vertex_format_end", {}));
  }
  // A rectangle whose corners are the first colour's red and green bytes, in pixels; the
  // second colour, when the format has one, is `second`.
  static void ColourRect(int vb, int x1, int y1, int x2, int y2, int colours, uint32_t second) {
    const int xs[6] = {x1, x2, x1, x1, x2, x2}, ys[6] = {y1, y1, y2, y2, y1, y2};
    for (int i = 0; i < 6; ++i) {
      // Packs the corner into the colour: x = 20, y = 4 becomes 0x0414, red 20 and green 4. A byte
      // holds each coordinate, so they must stay within 0 to 255.
      Call("vertex_colour", {vb, double(xs[i] | (ys[i] << 8)), 1.0});
      // Written with vertex_argb so that the word, its alpha byte included, is stored unchanged
      // and can be compared with the picture directly.
      if (colours > 1) Call("vertex_argb", {vb, double(second)});
    }
  }
};

// Places vertices from the colour bytes alone and paints them with the second colour when
// there is one, else green.
const char* const kPlacedByColourVS = R"(#version 330 core
in vec4 in_Colour;
uniform mat4 kf_Matrices[5];
void main() { gl_Position = kf_Matrices[4] * vec4(in_Colour.rg * 255.0, 0.0, 1.0); }
)";
// Reads nothing from the vertex stage, so green pixels show where the vertices were placed and
// nothing about their colours.
const char* const kGreenPS = R"(#version 330 core
out vec4 fragColour;
void main() { fragColour = vec4(0.0, 1.0, 0.0, 1.0); }
)";
// Colour bytes arrive as fractions from 0 to 1, so multiplying by 255 turns them back into pixels.
// in_Colour1 is fed by the format's second colour element.
const char* const kPlacedByColourWithSecondVS = R"(#version 330 core
in vec4 in_Colour;
in vec4 in_Colour1;
uniform mat4 kf_Matrices[5];
out vec4 v_second;
void main() {
  gl_Position = kf_Matrices[4] * vec4(in_Colour.rg * 255.0, 0.0, 1.0);
  v_second = in_Colour1;
}
)";
const char* const kSecondPS = R"(#version 330 core
in vec4 v_second;
out vec4 fragColour;
void main() { fragColour = v_second; }
)";

// Covers both routes with a format that has no position at all: the copied square on the left, the
// frozen one further right.
TEST_F(VertexFormatShaderTest, AColourOnlyFormatIsDrawnByAUserShader) {
  Start(0xFF000000u);
  Load(kPlacedByColourVS, kGreenPS);
  const int fmt = ColourFormat(1);
  const int copied = static_cast<int>(Num("vertex_create_buffer", {}));
  Call("vertex_begin", {copied, fmt});
  ColourRect(copied, 4, 4, 20, 20, 1, 0);
  Call("vertex_end", {copied});
  const int frozen = static_cast<int>(Num("vertex_create_buffer", {}));
  Call("vertex_begin", {frozen, fmt});
  ColourRect(frozen, 30, 10, 46, 26, 1, 0);
  Call("vertex_end", {frozen});
  ASSERT_EQ(Num("vertex_freeze", {frozen}), 0);

  // Without a shader the fixed-function emulation refuses the format.
  Call("vertex_submit", {copied, 4, -1});
  EXPECT_TRUE(HasError("vertex_submit: vertex format not supported by fixed function emulation"));
  errors().clear();

  Call("shader_set", {0});
  Call("vertex_submit", {copied, 4, -1});
  Call("vertex_submit", {frozen, 4, -1});
  const std::vector<uint8_t> px = Read();
  Call("shader_reset");
  EXPECT_TRUE(errors().empty()) << errors()[0];
  EXPECT_EQ(log().find("Draw failed due to invalid input layout"), std::string::npos) << log();
  EXPECT_EQ(CountIn(px, 4, 4, 19, 19, 0xFF00FF00u), 256);
  EXPECT_EQ(CountIn(px, 30, 10, 45, 25, 0xFF00FF00u), 256);
  // Two squares of 256 and nothing else: a vertex put in the wrong place would change the total.
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, kH - 1, 0xFF00FF00u), 512);
}

TEST_F(VertexFormatShaderTest, TheSecondColourReachesItsShaderInput) {
  Start(0xFF000000u);
  Load(kPlacedByColourWithSecondVS, kSecondPS);
  const int fmt = ColourFormat(2);
  const int vb = static_cast<int>(Num("vertex_create_buffer", {}));
  Call("vertex_begin", {vb, fmt});
  // The three colour bytes differ from one another, so swapped channels would show as well as the
  // wrong element being read.
  ColourRect(vb, 8, 8, 24, 24, 2, 0xFF4080C0u);
  Call("vertex_end", {vb});
  Call("shader_set", {0});
  Call("vertex_submit", {vb, 4, -1});
  ASSERT_EQ(Num("vertex_freeze", {vb}), 0);
  Call("vertex_submit", {vb, 4, -1});  // the frozen buffer's own device buffer too
  const std::vector<uint8_t> px = Read();
  Call("shader_reset");
  EXPECT_TRUE(errors().empty()) << errors()[0];
  EXPECT_EQ(CountIn(px, 8, 8, 23, 23, 0xFF4080C0u), 256) << std::hex << At(px, 12, 12) << "\n" << log();
}

// An input with no location of its own (a third colour) reads its element, wherever the
// program put it: also over the location the built-in pairs give the first colour, and the
// built-in pair drawing the same format afterwards still reads the first colour there.
TEST_F(VertexFormatShaderTest, AThirdColourReachesItsShaderInput) {
  // Reads the first and third colours and skips the second, so elements must be matched to inputs
  // by their number and not by the order in which the program lists them.
  const char* const placedByColourVS = R"(#version 330 core
in vec4 in_Colour;
in vec4 in_Colour2;
uniform mat4 kf_Matrices[5];
out vec4 v_second;
void main() {
  gl_Position = kf_Matrices[4] * vec4(in_Colour.rg * 255.0, 0.0, 1.0);
  v_second = in_Colour2;
}
)";
  // Leaves the first colour unread, so the linker is free to put in_Colour2 at the place that
  // colour has elsewhere.
  const char* const positionedVS = R"(#version 330 core
in vec3 in_Position;
in vec4 in_Colour2;
uniform mat4 kf_Matrices[5];
out vec4 v_second;
void main() {
  gl_Position = kf_Matrices[4] * vec4(in_Position, 1.0);
  v_second = in_Colour2;
}
)";
  struct Case {
    const char* vs;
    bool positioned;  // a 3D position first, which the built-in colour pair can draw
  };
  const Case cases[] = {{placedByColourVS, false}, {positionedVS, true}};
  // Three clearly different colours, so the picture tells which element was read.
  constexpr uint32_t kFirst = 0xFF0000FFu, kSecond = 0xFFFF0000u, kThird = 0xFF4080C0u;
  Start(0xFF000000u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.positioned ? "positioned" : "placed by colour");
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    // Empties the shader table, so the next Load gets number 0 again, the number shader_set uses
    // below.
    Shader_FreeAll();
    Load(c.vs, kSecondPS);
    Call("vertex_format_begin");
    if (c.positioned) Call("vertex_format_add_position_3d");
    for (int i = 0; i < 3; ++i) Call("vertex_format_add_colour");
    const int fmt = static_cast<int>(Num("vertex_format_end", {}));
    const int vb = static_cast<int>(Num("vertex_create_buffer", {}));
    Call("vertex_begin", {vb, fmt});
    const int xs[6] = {8, 24, 8, 8, 24, 24}, ys[6] = {8, 8, 24, 24, 8, 24};
    for (int i = 0; i < 6; ++i) {
      if (c.positioned) {
        Call("vertex_position_3d", {vb, xs[i], ys[i], 0});
        Call("vertex_argb", {vb, double(kFirst)});
      } else {
        // Without a position the first colour carries the corner, as ColourRect does it; the
        // second and third follow in both cases.
        Call("vertex_colour", {vb, double(xs[i] | (ys[i] << 8)), 1.0});
      }
      Call("vertex_argb", {vb, double(kSecond)});
      Call("vertex_argb", {vb, double(kThird)});
    }
    Call("vertex_end", {vb});
    Call("shader_set", {0});
    Call("vertex_submit", {vb, 4, -1});
    std::vector<uint8_t> px = Read();
    EXPECT_EQ(CountIn(px, 8, 8, 23, 23, kThird), 256) << std::hex << At(px, 12, 12) << "\n" << log();
    if (c.positioned) {
      Call("shader_reset");
      // Same buffer and format, now under the built-in pair: it must find the first colour again,
      // whatever arrangement the user program needed just before.
      Call("vertex_submit", {vb, 4, -1});
      px = Read();
      EXPECT_EQ(CountIn(px, 8, 8, 23, 23, kFirst), 256) << std::hex << At(px, 12, 12);
      // Set again because the frozen submit below starts with the user shader, as the copied one
      // did.
      Call("shader_set", {0});
    }
    ASSERT_EQ(Num("vertex_freeze", {vb}), 0);
    Call("vertex_submit", {vb, 4, -1});  // the frozen buffer's own device buffer too
    px = Read();
    EXPECT_EQ(CountIn(px, 8, 8, 23, 23, kThird), 256) << std::hex << At(px, 12, 12);
    if (c.positioned) {
      Call("shader_reset");
      Call("vertex_submit", {vb, 4, -1});
      px = Read();
      EXPECT_EQ(CountIn(px, 8, 8, 23, 23, kFirst), 256) << std::hex << At(px, 12, 12);
    }
    Call("shader_reset");
    EXPECT_TRUE(errors().empty()) << errors()[0];
  }
}

// Neither buffer can feed the shader, one for lack of a second colour and one for lack of
// vertices. Both submits must come to nothing without raising a script error.
TEST_F(VertexFormatShaderTest, FormatsThatCannotFeedTheShaderDrawNothing) {
  Start(0xFF000000u);
  Load(kPlacedByColourWithSecondVS, kSecondPS);
  // One colour where the shader reads two.
  const int fmt = ColourFormat(1);
  const int vb = static_cast<int>(Num("vertex_create_buffer", {}));
  Call("vertex_begin", {vb, fmt});
  ColourRect(vb, 8, 8, 24, 24, 1, 0);
  Call("vertex_end", {vb});
  // No elements at all: nothing to write, nothing to draw.
  const int empty = ColourFormat(0);
  const int none = static_cast<int>(Num("vertex_create_buffer", {}));
  Call("vertex_begin", {none, empty});
  // Refused, so no vertex is left half written and the vertex_end below goes through.
  Call("vertex_colour", {none, 0.0, 1.0});
  EXPECT_TRUE(HasError("VERTEX BUILDER: Vertex format does not contain selected type."));
  Call("vertex_end", {none});
  errors().clear();

  Call("shader_set", {0});
  Call("vertex_submit", {vb, 4, -1});
  // Submitted twice to show that the mismatch is explained in the log only the first time.
  Call("vertex_submit", {vb, 4, -1});
  Call("vertex_submit", {none, 4, -1});
  const std::vector<uint8_t> px = Read();
  Call("shader_reset");
  // The mismatch goes to the log alone; errors() was cleared after the refused write, so it speaks
  // for the submits only.
  EXPECT_TRUE(errors().empty()) << errors()[0];
  const std::string mismatch =
      "Could not generate input layout (is there a mismatch between your shader and vertex format?)";
  const size_t at = log().find(mismatch);
  ASSERT_NE(at, std::string::npos) << log();
  // Searching on from one past the first match must find no second one.
  EXPECT_EQ(log().find(mismatch, at + 1), std::string::npos) << "reported once";
  EXPECT_NE(log().find("Draw failed due to invalid input layout"), std::string::npos);
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, kH - 1, 0xFF000000u), kW * kH);
}

}  // namespace
}  // namespace vertexbuffer_test
