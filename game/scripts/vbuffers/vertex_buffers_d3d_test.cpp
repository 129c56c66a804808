// The legacy text model reader of the script file "vertex_buffers": the version check, the
// record kinds and the vertex each writes, records across line breaks, the matrix, a count
// past the file's records, and the frozen buffer of the create function.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/scripts/vbuffers/VertexTestSupport.h"

namespace vertex_buffers_d3d_test {

using containers_testing::S;
using kfl::Value;
using vbuffer_testing::Vertex;

// Fixture for the reader tests. It flattens vertices to strings, so one EXPECT_EQ compares whole
// buffers and a failure prints readable values, and it counts live buffers, so a test can show
// that a failed call left none behind.
class D3dReader : public vbuffer_testing::VertexBuffers {
 protected:
  static Value U() { return kfl::undefined(); }
  // A vertex as "position | normal | uv | r g b a".
  static std::string Text(const Vertex& v) {
    char b[256];
    // %g drops trailing zeros and keeps six significant digits, so 1.0 prints as "1" and 0.25 as
    // "0.25"; expected strings must be written in that form.
    std::snprintf(b, sizeof b, "%g %g %g | %g %g %g | %g %g | %d %d %d %d", double(v.p[0]), double(v.p[1]),
                  double(v.p[2]), double(v.n[0]), double(v.n[1]), double(v.n[2]), double(v.uv[0]), double(v.uv[1]),
                  v.c[0], v.c[1], v.c[2], v.c[3]);
    return b;
  }
  // Keeps the write order, so comparing the result also checks the order of records. No vertices
  // gives an empty list, which matches a want of {}.
  static std::vector<std::string> Texts(const std::vector<Vertex>& vs) {
    std::vector<std::string> out;
    for (const Vertex& v : vs) out.push_back(Text(v));
    return out;
  }
  static int LiveVertexBuffers() {
    int live = 0;
    // Walks the whole id range from kVertexBufferFirst and counts only ids that still resolve to a
    // buffer. Compare two results rather than rely on an absolute number, since other buffers may
    // be alive.
    for (int32_t i = 0; i < VertexBuffer_Count(); ++i) live += VertexBuffer_Get(kVertexBufferFirst + i) != nullptr;
    return live;
  }
};

TEST_F(D3dReader, EachKindWritesItsVertexAndTheOthersNothing) {
  const std::string r = " 1 2 3 4 5 6 7 8 9 10\n";  // ten values; every kind takes what it needs
  // A record is a kind followed by ten values, padded with zeros where the kind needs fewer.
  // Colours have red in the low byte: 255 gives 255 0 0, 65280 gives 0 255 0 and 16711680 gives 0
  // 0 255. Alpha is scaled by 255 and truncated, so 0.5 becomes 127. Kinds without a colour expect
  // opaque white, even right after a coloured record.
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> want;
  } cases[] = {
      {"no records", "100\n0\n", {}},
      {"the version as 100.0 and as 1e2", "100.0\n1\n2" + r, {"1 2 3 | 0 0 0 | 0 0 | 255 255 255 255"}},
      {"the version as 1e2", "1e2\n1\n2" + r, {"1 2 3 | 0 0 0 | 0 0 | 255 255 255 255"}},
      {"kind 3: its colour and alpha", "100\n1\n3 1 2 3 255 0.5 0 0 0 0 0\n", {"1 2 3 | 0 0 0 | 0 0 | 255 0 0 127"}},
      {"kind 4: its uv", "100\n1\n4 1 2 3 0.25 0.75 0 0 0 0 0\n", {"1 2 3 | 0 0 0 | 0.25 0.75 | 255 255 255 255"}},
      {"kind 5: uv, colour and alpha",
       "100\n1\n5 1 2 3 0.25 0.75 65280 1 0 0 0\n",
       {"1 2 3 | 0 0 0 | 0.25 0.75 | 0 255 0 255"}},
      {"kind 6: its normal", "100\n1\n6 1 2 3 0 0 1 0 0 0 0\n", {"1 2 3 | 0 0 1 | 0 0 | 255 255 255 255"}},
      {"kind 7: normal and its own colour",
       "100\n2\n3 0 0 0 255 1 0 0 0 0 0\n7 1 2 3 0 1 0 16711680 1 0 0\n",
       {"0 0 0 | 0 0 0 | 0 0 | 255 0 0 255", "1 2 3 | 0 1 0 | 0 0 | 0 0 255 255"}},
      {"kind 8: normal and uv, white",
       "100\n1\n8 1 2 3 1 0 0 0.5 0.5 0 0\n",
       {"1 2 3 | 1 0 0 | 0.5 0.5 | 255 255 255 255"}},
      {"kind 9: everything", "100\n1\n9 1 2 3 0 0 1 0.5 0.25 255 0.5\n", {"1 2 3 | 0 0 1 | 0.5 0.25 | 255 0 0 127"}},
      {"kinds 0, 1 and 10 to 15 among vertices",
       "100\n9\n0" + r + "2" + r + "1" + r + "10" + r + "11" + r + "12" + r + "13" + r + "14" + r + "15" + r,
       {"1 2 3 | 0 0 0 | 0 0 | 255 255 255 255"}},
      {"a kind within the epsilon, and one that matches none",
       "100\n2\n2.000001" + r + "16" + r,
       {"1 2 3 | 0 0 0 | 0 0 | 255 255 255 255"}},
      {"records across line breaks, the count's line skipped",
       "100\n2 anything after the count\n2 1 2\n3 4 5 6 7 8 9 "
       "10 2 4\n5 6 0 0 0 0 0 0 0\n",
       {"1 2 3 | 0 0 0 | 0 0 | 255 255 255 255", "4 5 6 | 0 0 0 | 0 0 | 255 255 255 255"}},
      {"a count past the records stops at the end of the file",
       "100\n1000000000\n2" + r,
       {"1 2 3 | 0 0 0 | 0 0 | 255 255 255 255"}},
  };
  // Each case overwrites the same file and writes to a new buffer, so no vertices carry over from
  // the case before.
  for (const Case& c : cases) {
    WriteFile("model.d3d", c.file);
    Value vb = Begin();
    EXPECT_EQ(Show(Script("vertex_buffer_write_d3d", {vb, S("model.d3d")})), "undefined") << c.what;
    EXPECT_EQ(Texts(Written(vb)), c.want) << c.what;
    Builtin("vertex_delete_buffer", {vb});
  }
}

TEST_F(D3dReader, AMatrixMovesPositionsAndTurnsNormals) {
  WriteFile("model.d3d", "100\n1\n6 1 0 0 1 0 0 0 0 0 0\n");
  Value vb = Begin();
  // The matrix turns by 90 degrees about z and then moves by 10 in x, so the position 1 0 0 ends
  // at x = 10 with y at 1 or -1.
  Script("vertex_buffer_write_d3d",
         {vb, S("model.d3d"), Builtin("matrix_build", {10.0, 0.0, 0.0, 0.0, 0.0, 90.0, 1.0, 1.0, 1.0})});
  const std::vector<Vertex> vs = Written(vb);
  ASSERT_EQ(vs.size(), 1u);
  EXPECT_NEAR(vs[0].p[0], 10, 1e-5);
  // The absolute value leaves the direction of the turn open.
  EXPECT_NEAR(std::abs(vs[0].p[1]), 1, 1e-5);
  // A normal must not pick up the translation: moved like the position, it would have a squared
  // length of about 101 instead of 1.
  EXPECT_NEAR(vs[0].n[0] * vs[0].n[0] + vs[0].n[1] * vs[0].n[1] + vs[0].n[2] * vs[0].n[2], 1, 1e-5);
}

TEST_F(D3dReader, AWrongVersionIsRefusedWithTheFileClosedAndNoBufferLeft) {
  WriteFile("old.d3d", "101\n1\n2 1 2 3 0 0 0 0 0 0 0\n");
  // Taken before the refusals, as the baseline for both later counts.
  const int live = LiveVertexBuffers();
  // More refusals than there are text-file slots: each one closes its file.
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(ScriptError("vertex_buffer_create_d3d", {S("old.d3d")}),
              "ERROR vertex_buffer_create_d3d: Wrong version of the model file")
        << i;
  EXPECT_EQ(LiveVertexBuffers(), live);
  Value vb = Begin();
  EXPECT_EQ(ScriptError("vertex_buffer_write_d3d", {vb, S("old.d3d")}),
            "ERROR vertex_buffer_create_d3d: Wrong version of the model file");
  // The file holds a well-formed kind 2 record, so an empty buffer shows that the version is
  // checked before any vertex is written.
  EXPECT_TRUE(Written(vb).empty());
  EXPECT_EQ(ScriptError("vertex_buffer_create_d3d", {S("nowhere.d3d")}), "File is not opened for reading.");
  // The one extra buffer is vb from Begin, still alive here; the create call on a file that does
  // not exist adds none.
  EXPECT_EQ(LiveVertexBuffers(), live + 1);
}

TEST_F(D3dReader, CreateFreezesTheFilesVertices) {
  WriteFile("tri.d3d", "100\n3\n2 0 0 0 0 0 0 0 0 0 0\n2 1 0 0 0 0 0 0 0 0 0\n2 0 1 0 0 0 0 0 0 0 0\n");
  const Value vb = Script("vertex_buffer_create_d3d", {S("tri.d3d")});
  Buffer_Vertex* buffer = VertexBuffer_Get(kfl::to_int(vb));
  // An ASSERT, because the lines below dereference the pointer.
  ASSERT_NE(buffer, nullptr);
  EXPECT_TRUE(buffer->frozen);
  EXPECT_EQ(buffer->vertexCount, 3);
  // As many rounds as in the refusal test, this time along the path where reading succeeds. Each
  // new buffer is deleted at once, so rounds do not pile up live buffers.
  for (int i = 0; i < 40; ++i) Builtin("vertex_delete_buffer", {Script("vertex_buffer_create_d3d", {S("tri.d3d")})});
}

}  // namespace vertex_buffers_d3d_test
