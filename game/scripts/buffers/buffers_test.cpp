// The model-buffer scripts in the running game: test sprites of its own laid over it, the scripts
// called through their globals, the bytes read back with the buffer built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datafile/GameData.h"
#include "drawing/DrawBuiltins.h"
#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/testing/GameFile.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "script/ScriptCall.h"
#include "script/Variables.h"

namespace buffers_test {

using kfl::Value;

namespace {

// The test's sprites after the game's, on the 64 x 64 page: a 32 x 32 frame with its origin at
// (16, 32); the same frame stored trimmed to 16 x 8 at (4, 6); four 32 x 32 frames with a
// centre origin. Their indices, and one past every sprite.
struct Sprites {
  int32_t frame, trimmed, stack, missing;
};
// Filled while the game file is being written, so an index read before SetUpTestSuite has run
// would be the initial 0 and name a different sprite.
Sprites& TestSprites() {
  static Sprites sprites{};
  return sprites;
}

std::string WriteGame() {
  using namespace DataFile;
  game_file::ScriptRoomGame room;
  // The lambda captures nothing and writes its results through TestSprites, because the new sprite
  // indices are known only once the game data is being put together.
  room.finish = [](GameData& g) {
    PageEntryDef full;
    full.width = full.height = full.cropWidth = full.cropHeight = full.frameWidth = full.frameHeight = 32;
    PageEntryDef trimmed = full;
    // Page x 32 and size 16 x 8 on the 64 x 64 page give the texture range u 0.5 to 0.75 and v 0
    // to 0.125, which the sprite quad test expects.
    trimmed.x = 32;
    trimmed.width = trimmed.cropWidth = 16;
    trimmed.height = trimmed.cropHeight = 8;
    // The stored pixels cover x 4 to 20 and y 6 to 14 of the 32 x 32 frame. The offsets and the
    // margins differ on all four sides, so a mixed-up edge shows in the expected quads.
    trimmed.cropX = 4, trimmed.cropY = 6;
    SpriteDef frame;
    frame.name = "spr_t_frame";
    frame.width = frame.height = 32;
    frame.xOrigin = 16, frame.yOrigin = 32;
    SpriteDef cut = frame;
    cut.name = "spr_t_trimmed";
    SpriteDef stack = frame;
    stack.name = "spr_t_stack";
    stack.yOrigin = 16;
    Sprites& t = TestSprites();
    t.frame = game_file::AddSprite(g, frame, {full});
    t.trimmed = game_file::AddSprite(g, cut, {trimmed});
    t.stack = game_file::AddSprite(g, stack, {full, full, full, full});
    // Taken after the three additions, so it equals the sprite count and is the first index that
    // names no sprite. A sprite added later in this lambda would make it valid.
    t.missing = int32_t(g.sprites.size());
  };
  return game_file::Write(game_file::ScriptRoom(room), "buffers");
}

}  // namespace

class Buffers : public ::testing::Test {
 protected:
  // The file has to exist before the game opens it, and writing it also fills the sprite indices.
  // One game serves the whole suite, so tests make their own buffers instead of sharing state.
  static void SetUpTestSuite() {
    s_file = WriteGame();
    run = std::make_unique<time_testing::StructGame>(s_file);
  }
  // The game is released before its file is deleted, so the removal does not depend on whether the
  // running game still holds the file.
  static void TearDownTestSuite() {
    run.reset();
    std::filesystem::remove(s_file);
  }
  // A fatal failure here keeps the test body from running, so no script is called on a game that
  // did not load.
  void SetUp() override { ASSERT_TRUE(run->game.Loaded()); }

  // Wraps the runner's global object by filling the raw value: the kind tells readers that the
  // pointer field is the one in use, so both have to be set.
  Value GlobalObject() {
    Value g;
    g.raw()->m_pObj = g_pGlobal;
    g.raw()->m_kind = VALUE_OBJECT;
    return g;
  }
  // A script of the file through its global, with the global object as self.
  Value Script(const char* name, std::vector<Value> args = {}) { return run->s.Call(GlobalObject(), name, args); }
  // Calls the script as Script does but hands back the text of the error it raises, which tests
  // compare with the whole message or search for a part of it.
  std::string Error(const char* name, std::vector<Value> args = {}) { return run->s.Error(GlobalObject(), name, args); }
  Value B(const char* name, std::vector<Value> args = {}) { return run->s.Builtin(name, std::move(args)); }
  double Real(const Value& v) { return kfl::real(v); }
  std::string Show(const Value& v) { return time_testing::GameStructs::Show(v); }
  Value V3(double x, double y, double z) { return run->s.New("Vector3", {x, y, z}); }
  // Starts from an empty script array and pushes one number at a time. The push changes the array
  // that `a` stands for, so `a` itself is returned.
  Value Reals(const std::vector<double>& values) {
    Value a = B("array_create", {0.0});
    for (double d : values) B("array_push", {a, d});
    return a;
  }

  // A fixed buffer of positions (36 bytes a vertex, the rest zero) and `extra` zero bytes.
  Value Model(const std::vector<float>& xyz, int extra = 0) {
    // The vertex count is a whole-number division, so xyz has to hold a multiple of three: a
    // fourth float alone would size the buffer for one vertex and be poked at byte 36, past its
    // end.
    Value b = B("buffer_create", {36.0 * double(xyz.size() / 3) + extra, 0.0, 1.0});
    // Float i goes to vertex i / 3, component i % 3. The fifth float (i = 4) is the y of vertex 1
    // and lands at 36 + 4 = 40.
    for (size_t i = 0; i < xyz.size(); ++i) B("buffer_poke", {b, 36.0 * double(i / 3) + 4.0 * double(i % 3), 8.0, xyz[i]});
    return b;
  }
  double Size(const Value& b) { return Real(B("buffer_get_size", {b})); }
  double Tell(const Value& b) { return Real(B("buffer_tell", {b})); }
  double Peek(const Value& b, double at, double type) { return Real(B("buffer_peek", {b, at, type})); }
  // The floats of vertex i from `field` (0 position, 3 normal, 6 uv), n of them.
  std::vector<double> Floats(const Value& b, double i, int field, int n, double bytes = 36) {
    std::vector<double> out;
    for (int k = 0; k < n; ++k) out.push_back(Peek(b, i * bytes + 4.0 * (field + k), 8));
    return out;
  }
  // The four colour bytes follow the eight floats of position, normal and uv, at offset 32 of a
  // 36-byte vertex. They come back as red, green, blue, alpha.
  std::vector<double> Colour(const Value& b, double i) {
    std::vector<double> out;
    for (int k = 0; k < 4; ++k) out.push_back(Peek(b, i * 36 + 32 + k, 1));
    return out;
  }
  // The size check comes first so that the loop cannot index past `got`. It leaves this helper
  // only, and the calling test goes on. A tolerance of 0 asks for exact equality.
  void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tol, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " [" << i << "]";
  }
  // Flattens a box into minimum x, y, z followed by maximum x, y, z.
  std::vector<double> Box(const Value& box) {
    std::vector<double> out;
    for (int i = 0; i < 6; ++i) out.push_back(Real(kfl::at(box, i)));
    return out;
  }

  static inline std::string s_file;
  // One game for the suite: the scripts' method values live as long as the run that made them.
  static inline std::unique_ptr<time_testing::StructGame> run;
};

// The text names buffer_get_bytespervert even when another script was called, because those
// scripts get the vertex size through it and its error reaches the caller.
static const char* const kNoHeader = "ERROR in buffer_get_bytespervert: The given buffer does not contain metadata";

TEST_F(Buffers, HeaderMakesRoomOnceAndTellsItsFormat) {
  // Two whole vertices: 108 + 72 bytes, the old bytes from byte 108 on.
  Value b = Model({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(Show(Script("buffer_has_metadata", {b})), "false");
  EXPECT_EQ(Show(Script("buffer_is_textured", {b})), "-1");
  Script("buffer_update_metadata", {b});
  EXPECT_EQ(Size(b), 180);
  // The position is left just behind the header, where the first real vertex starts.
  EXPECT_EQ(Tell(b), 108);
  ExpectNear(Floats(b, 3, 0, 3), {1, 2, 3}, 0, "first vertex moved");
  ExpectNear(Floats(b, 4, 0, 3), {4, 5, 6}, 0, "second vertex moved");
  // The marker at byte 12 is what identifies a header. It sits in the normal field of the first
  // header vertex, so the position fields of the header stay zero.
  EXPECT_EQ(Peek(b, 12, 5), 265168121);
  EXPECT_EQ(Show(Script("buffer_has_metadata", {b})), "true");
  EXPECT_EQ(Real(Script("buffer_get_bytespervert", {b})), 36);
  EXPECT_EQ(Real(Script("buffer_is_textured", {b})), 0);
  // The second argument chooses the textured format and the third asks for the bounding box to be
  // stored.
  Script("buffer_update_metadata", {b, false, true});
  EXPECT_EQ(Size(b), 180) << "a second header does not grow it";

  struct Case {
    bool textured;
    double size, bytes, flag;
  };
  // In both formats the header is three vertices long, 3 x 36 = 108 and 3 x 44 = 132, so vertex
  // data behind it stays aligned to whole vertices and triangles.
  for (const Case& c : {Case{false, 108, 36, 0}, Case{true, 132, 44, 1}}) {
    Value e = B("buffer_create", {0.0, 0.0, 1.0});
    Script("buffer_update_metadata", {e, c.textured});
    EXPECT_EQ(Size(e), c.size) << c.textured;
    EXPECT_EQ(Real(Script("buffer_get_bytespervert", {e})), c.bytes);
    EXPECT_EQ(Real(Script("buffer_is_textured", {e})), c.flag);
    // Bytes 12 to 18 are skipped because they hold the marker and the format fields; the rest of a
    // header made without a box has to be zero.
    for (double at = 0; at < c.size; ++at)
      if (at < 12 || at >= 19) {
        EXPECT_EQ(Peek(e, at, 1), 0) << "byte " << at << " of an empty header";
      }
  }

  // Header-needing calls on a bare buffer raise and change nothing.
  Value bare = Model({1, 2, 3});
  for (const char* name : {"buffer_get_bytespervert", "buffer_get_boundingbox", "buffer_transform",
                           "buffer_set_flat_normals"}) {
    // The matrix moves by 5 on each axis, so a transform that ran before the header check would
    // leave (6, 7, 8) in place of (1, 2, 3).
    EXPECT_EQ(Error(name, {bare, Reals({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 5, 1})}), kNoHeader) << name;
    EXPECT_EQ(Size(bare), 36) << name;
    ExpectNear(Floats(bare, 0, 0, 3), {1, 2, 3}, 0, name);
  }
  // The marker takes bytes 12 to 15, so a buffer shorter than 16 bytes has to be answered without
  // reading it.
  EXPECT_EQ(Show(Script("buffer_has_metadata", {B("buffer_create", {8.0, 0.0, 1.0})})), "false") << "shorter than 16";
}

TEST_F(Buffers, BoxesStoredComputedAndKeptThroughATransform) {
  Value empty = B("buffer_create", {0.0, 0.0, 1.0});
  Script("buffer_update_metadata", {empty, false, true});
  // The stored corners start at byte 48, the normal field of the second header vertex. A 32-bit
  // float holds 9999999 exactly, being below 2 to the 24th, so the comparison needs no tolerance.
  EXPECT_EQ(Peek(empty, 36 + 12, 8), 9999999);
  ExpectNear(Box(Script("buffer_get_boundingbox", {empty})), {999999, 999999, 999999, -999999, -999999, -999999}, 0,
             "no vertices");
  EXPECT_EQ(Show(Script("buffer_calculate_bounding_box", {B("buffer_create", {0.0, 0.0, 1.0})})),
            "[9999999,9999999,9999999,-9999999,-9999999,-9999999]");

  Value one = Model({1, 2, 3});
  Script("buffer_update_metadata", {one});
  // Byte 18 tells whether the header holds a box. It is 0 here because none was asked for; the
  // first request below computes the box, stores it and sets the byte.
  EXPECT_EQ(Peek(one, 18, 1), 0);
  ExpectNear(Box(Script("buffer_get_boundingbox", {one})), {1, 2, 3, 1, 2, 3}, 0, "computed on demand");
  EXPECT_EQ(Peek(one, 18, 1), 1) << "the box flag is set";
  // Called without a vertex size or start, the calculation walks the buffer from byte 0. The three
  // header vertices have zero positions, so the minimum becomes (0, 0, 0) instead of (1, 2, 3).
  ExpectNear(Box(Script("buffer_calculate_bounding_box", {one})), {0, 0, 0, 1, 2, 3}, 0, "the header's corners count");

  Script("buffer_transform", {one, Reals({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1})});
  ExpectNear(Floats(one, 3, 0, 3), {11, 22, 33}, 1e-5, "moved");
  // A transform moves the vertices but leaves the header alone, so a caller that needs the box
  // afterwards has to refresh it through buffer_update_metadata with the third argument true.
  ExpectNear(Box(Script("buffer_get_boundingbox", {one})), {1, 2, 3, 1, 2, 3}, 0, "the stored box stays");
  Script("buffer_update_metadata", {one, false, true});
  ExpectNear(Box(Script("buffer_get_boundingbox", {one})), {11, 22, 33, 11, 22, 33}, 1e-5, "brought up to date");
  ExpectNear(Box(Script("buffer_calculate_bounding_box", {Model({-1, 5, 2, 4, -3, 0}), 36.0})), {-1, -3, 0, 4, 5, 2}, 0,
             "two vertices");
}

TEST_F(Buffers, TransformAndFlatNormals) {
  // Positions by the whole matrix, normals by its 3 x 3 part and back to unit length.
  struct Case {
    const char* what;
    std::vector<double> matrix, position, normal;
  };
  // Matrices are listed row by row with the translation in elements 12 to 14, and points multiply
  // from the left. For the turn about z, (1, 2, 3) gives x = 2 * -1 = -2 and y = 1 * 1 = 1.
  const Case cases[] = {
      {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 2, 3}, {0, 0, 1}},
      {"translation", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}, {6, 8, 10}, {0, 0, 1}},
      {"quarter turn about z", {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {-2, 1, 3}, {0, 0, 1}},
      {"quarter turn about x", {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}, {1, -3, 2}, {0, -1, 0}},
      {"scale 3", {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1}, {3, 6, 9}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    Value b = Model({1, 2, 3, 0, 0, 0});
    // Length 2 shows that the result is brought back to unit length even under the identity. The
    // zero normal covers the case where dividing by the length is impossible.
    B("buffer_poke", {b, 20.0, 8.0, 2.0});  // the first normal (0, 0, 2); the second zero
    Script("buffer_update_metadata", {b});
    Script("buffer_transform", {b, Reals(c.matrix)});
    ExpectNear(Floats(b, 3, 0, 3), c.position, 1e-5, c.what);
    ExpectNear(Floats(b, 3, 3, 3), c.normal, 1e-5, c.what);
    ExpectNear(Floats(b, 4, 3, 3), {0, 0, 0}, 0, std::string(c.what) + ": a zero normal stays zero");
    // The header's zero positions would become (5, 6, 7) under the translation case if the
    // transform began at byte 0, so this shows that it starts behind the header.
    for (double at = 0; at < 108; ++at)
      if (at < 12 || at >= 19) {
        EXPECT_EQ(Peek(b, at, 1), 0) << c.what << ": header byte " << at;
      }
  }

  struct Flat {
    std::vector<float> corners;
    std::vector<double> normal;
  };
  // The normal runs along (p2 - p1) x (p3 - p1): the first triangle gives (1, 0, 0) x (0, 1, 0) =
  // (0, 0, 1), and swapping two corners flips it. Corners on one line give a zero cross product
  // and a zero normal. buffer_write_triangle uses the opposite sign.
  for (const Flat& c : {Flat{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1}}, Flat{{0, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 0, -1}},
                        Flat{{0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 0, 0}}}) {
    Value b = Model(c.corners);
    Script("buffer_update_metadata", {b});
    Script("buffer_set_flat_normals", {b});
    for (int k = 3; k < 6; ++k) ExpectNear(Floats(b, k, 3, 3), c.normal, 1e-6, "flat normal of corner " + std::to_string(k));
  }
}

TEST_F(Buffers, CombiningWholeUnitsAndMatchingFormats) {
  // Neither size is a whole number of 36-byte vertices: 230 and 250 both come down to 216, so the
  // result is 432 bytes. The marked bytes sit at the edges of what is kept and what is dropped.
  Value target = B("buffer_create", {230.0, 0.0, 1.0});
  Value source = B("buffer_create", {250.0, 0.0, 1.0});
  B("buffer_poke", {source, 0.0, 1.0, 7.0});
  B("buffer_poke", {source, 215.0, 1.0, 9.0});
  B("buffer_poke", {target, 215.0, 1.0, 5.0});
  B("buffer_poke", {target, 229.0, 1.0, 6.0});
  Script("buffer_combine", {target, source});
  EXPECT_EQ(Size(target), 432);
  EXPECT_EQ(Tell(target), 216);
  EXPECT_EQ(Peek(target, 215, 1), 5) << "the target's whole units kept";
  EXPECT_EQ(Peek(target, 216, 1), 7) << "the source from 216, over the target's last 14 bytes";
  // Source byte 215, the last one kept, lands at 216 + 215 = 431.
  EXPECT_EQ(Peek(target, 431, 1), 9);
  EXPECT_EQ(Show(B("buffer_exists", {source})), "false");

  Value plain = B("buffer_create", {0.0, 0.0, 1.0});
  Value textured = B("buffer_create", {0.0, 0.0, 1.0});
  Script("buffer_update_metadata", {plain});
  Script("buffer_update_metadata", {textured, true});
  EXPECT_EQ(Error("buffer_combine_ext", {plain, textured}), "ERROR buffer_combine: Source and target are different formats");
  // A refused combine must leave both buffers as they were; the source is deleted only when the
  // combine succeeds.
  EXPECT_EQ(Show(B("buffer_exists", {textured})), "true");
  EXPECT_EQ(Size(plain), 108);
  EXPECT_EQ(Error("buffer_combine_ext", {plain, Model({1, 2, 3})}), kNoHeader) << "the source is asked first";

  Value a = Model({1, 1, 1, 2, 2, 2});
  Value b = Model({-1, 4, 3});
  Script("buffer_update_metadata", {a});
  Script("buffer_update_metadata", {b});
  Script("buffer_combine_ext", {a, b});
  // The source is appended whole, header included: 180 bytes of target and 144 of source make 324.
  // The position stays at the seam, byte 180.
  EXPECT_EQ(Size(a), 216 + 36 * 3);
  EXPECT_EQ(Tell(a), 180);
  EXPECT_EQ(Show(B("buffer_exists", {b})), "false");
  Script("buffer_update_metadata", {a, false, true});
  // The appended header now counts as three vertices at (0, 0, 0), which pulls the minimum y and z
  // down to 0 although no real vertex lies there.
  ExpectNear(Box(Script("buffer_get_boundingbox", {a})), {-1, 0, 0, 2, 4, 3}, 0, "the source's header at the origin");

  // A grow buffer's size is its capacity: a headed one holding 216 bytes reports 256, and the
  // append lands behind its 40 zero bytes (ruled: kept).
  Value grow = B("buffer_create", {1.0, 1.0, 1.0});
  for (int i = 0; i < 54; ++i) B("buffer_write", {grow, 8.0, 1.0});
  // Poking the marker and the vertex size by hand makes a header without calling
  // buffer_update_metadata, so the write position stays at 216 behind the 54 floats.
  B("buffer_poke", {grow, 12.0, 5.0, 265168121.0});
  B("buffer_poke", {grow, 17.0, 1.0, 36.0});
  EXPECT_EQ(Tell(grow), 216);
  EXPECT_EQ(Size(grow), 256);
  Value small = Model({1, 2, 3});
  Script("buffer_update_metadata", {small});
  Script("buffer_combine_ext", {grow, small});
  EXPECT_EQ(Size(grow), 256 + 144);
  EXPECT_EQ(Peek(grow, 252, 8), 0) << "the zero tail stays";
  EXPECT_EQ(Peek(grow, 256 + 12, 5), 265168121) << "the source's header behind the tail";
}

TEST_F(Buffers, PointAndTriangleWriters) {
  Value b = B("buffer_create", {1.0, 1.0, 1.0});
  Script("buffer_write_point", {b, V3(1, 2, 3)});
  EXPECT_EQ(Tell(b), 36);
  ExpectNear(Floats(b, 0, 0, 8), {1, 2, 3, 0, 0, 0, 0, 0}, 0, "point");
  ExpectNear(Colour(b, 0), {255, 255, 255, 255}, 0, "white, opaque");

  struct Case {
    const char* what;
    std::vector<Value> args;  // after the buffer and the position
    std::vector<double> normal, colour;
  };
  // An empty Value leaves an argument at its default. Colours keep red in the lowest byte, so 255
  // is red and 16711680 is blue. Alpha 0.5 gives 127.5, which is cut to 127 and not rounded.
  const Case cases[] = {
      {"alpha 0.5", {Value(), 16777215.0, 0.5}, {0, 0, 0}, {255, 255, 255, 127}},
      {"red", {Value(), 255.0}, {0, 0, 0}, {255, 0, 0, 255}},
      {"blue", {Value(), 16711680.0}, {0, 0, 0}, {0, 0, 255, 255}},
      {"normal as given", {Value(), Value(), Value(), V3(0, 0, 2)}, {0, 0, 2}, {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    Value p = B("buffer_create", {1.0, 1.0, 1.0});
    std::vector<Value> args{p, V3(1, 2, 3)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Script("buffer_write_point", args);
    ExpectNear(Floats(p, 0, 3, 3), c.normal, 0, c.what);
    ExpectNear(Colour(p, 0), c.colour, 0, c.what);
  }

  // The _ext writer scales the normal, through the matrix with its translation.
  struct Ext {
    const char* what;
    Value matrix;
    std::vector<double> normal_in, position, normal;
  };
  const Ext ext[] = {
      {"no matrix", Value(), {0, 0, 2}, {1, 2, 3}, {0, 0, 1}},
      {"zero normal", Value(), {0, 0, 0}, {1, 2, 3}, {0, 0, 0}},
      {"translated by 10", Reals({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1}), {0, 0, 1}, {11, 2, 3},
       {10 / std::sqrt(101.0), 0, 1 / std::sqrt(101.0)}},
  };
  for (const Ext& c : ext) {
    Value p = B("buffer_create", {1.0, 1.0, 1.0});
    Script("buffer_write_point_ext", {p, V3(1, 2, 3), Reals({0.25, 0.75}), 65280.0, 1.0,
                                      V3(c.normal_in[0], c.normal_in[1], c.normal_in[2]), c.matrix});
    ExpectNear(Floats(p, 0, 0, 3), c.position, 1e-5, c.what);
    ExpectNear(Floats(p, 0, 3, 3), c.normal, 1e-5, c.what);
    ExpectNear(Floats(p, 0, 6, 2), {0.25, 0.75}, 0, c.what);
    ExpectNear(Colour(p, 0), {0, 255, 0, 255}, 0, c.what);
  }

  // Triangles: the face normal along (p3 - p1) x (p2 - p1), the corners in order.
  struct Tri {
    std::vector<double> corners, normal;
  };
  // For the first triangle (0, 1, 0) x (1, 0, 0) = (0, 0, -1). The one ten times larger has to
  // give the same unit normal, and the collinear one a zero normal.
  for (const Tri& c : {Tri{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, -1}}, Tri{{0, 0, 0, 10, 0, 0, 0, 10, 0}, {0, 0, -1}},
                       Tri{{0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 0, 0}}}) {
    Value t = B("buffer_create", {1.0, 1.0, 1.0});
    Value p1 = V3(c.corners[0], c.corners[1], c.corners[2]);
    Script("buffer_write_triangle", {t, p1, V3(c.corners[3], c.corners[4], c.corners[5]),
                                     V3(c.corners[6], c.corners[7], c.corners[8]), Reals({0, 0}), Reals({1, 0}),
                                     Reals({0, 1})});
    EXPECT_EQ(Tell(t), 108);
    for (int k = 0; k < 3; ++k) {
      ExpectNear(Floats(t, k, 0, 3), {c.corners[3 * k], c.corners[3 * k + 1], c.corners[3 * k + 2]}, 0, "corner");
      ExpectNear(Floats(t, k, 3, 3), c.normal, 1e-6, "face normal");
    }
    ExpectNear(Floats(t, 1, 6, 2), {1, 0}, 0, "second uv");
    // Vectors are script objects the caller still holds, so the writer must not use them as
    // scratch space while it works out the edges.
    EXPECT_EQ(Real(run->s.Member(p1, "x")), c.corners[0]) << "the corners stay";
  }

  // The _ext triangle: normals as given without a matrix, unit length with one.
  Value t = B("buffer_create", {1.0, 1.0, 1.0});
  std::vector<Value> args{t, V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 2), V3(0, 0, 2), V3(0, 0, 2),
                          Reals({0, 0}), Reals({1, 0}), Reals({0, 1})};
  Script("buffer_write_triangle_ext", args);
  // The same argument list is extended and written to the same buffer, so vertices 0 to 2 come
  // from the call without a matrix and 3 to 5 from the call with one.
  args.push_back(16777215.0), args.push_back(1.0), args.push_back(Reals({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  Script("buffer_write_triangle_ext", args);
  ExpectNear(Floats(t, 2, 3, 3), {0, 0, 2}, 0, "unchanged");
  ExpectNear(Floats(t, 5, 3, 3), {0, 0, 1}, 1e-6, "through the matrix");
}

TEST_F(Buffers, EllipsoidBandsFromThePole) {
  Value b = Script("buffer_create_ellipsoid", {-1.0, -1.0, -1.0, 1.0, 1.0, 1.0});
  EXPECT_EQ(Tell(b), 15120) << "420 vertices";
  // The 15120 bytes written do not fill the buffer: its size is the capacity, here the next power
  // of two, so the amount of data has to be taken from the position.
  EXPECT_EQ(Size(b), 16384) << "a grow buffer";
  ExpectNear(Floats(b, 0, 0, 8), {0, 0, 1, 0, 0, 1, 0, 0}, 1e-6, "the +z pole first");
  // Rings lie pi / 10.5 apart. As 10.5 is not whole, ten bands end at 10 / 10.5 of the way down,
  // and the last vertex stays short of the lower pole.
  const double w = 10.5;
  ExpectNear(Floats(b, 1, 0, 3), {std::sin(M_PI / w), 0, std::cos(M_PI / w)}, 1e-6, "second vertex");
  ExpectNear(Floats(b, 1, 6, 2), {0, 1 / w}, 1e-6, "its uv");
  // The step of 37 does not divide the 42 vertices of a band, so the samples fall at different
  // places around the rings.
  for (double i = 0; i < 420; i += 37) {
    std::vector<double> p = Floats(b, i, 0, 3);
    ExpectNear(Floats(b, i, 3, 3), p, 1e-5, "a unit sphere's normal is its position");
  }
  ExpectNear(Floats(b, 419, 0, 3), {std::sin(10 * M_PI / w), 0, std::cos(10 * M_PI / w)}, 1e-5,
             "the lowest ring short of the pole");

  struct Case {
    double steps, vertices;
  };
  // The counts fit 2 * (n + 1) * floor((n + 1) / 2) with n held between 3 and 128: 21 gives 2 * 22
  // * 11 = 484, 2 counts as 3 and gives 16, and 1000 counts as 128 and gives 2 * 129 * 64 = 16512.
  for (const Case& c : {Case{3, 16}, Case{2, 16}, Case{21, 484}, Case{1000, 16512}}) {
    Value e = B("buffer_create", {1.0, 1.0, 1.0});
    Script("buffer_write_ellipsoid", {e, 0.0, 0.0, 0.0, 4.0, 6.0, 8.0, Value(), Value(), 2.0, Value(), c.steps});
    EXPECT_EQ(Tell(e), 36 * c.vertices) << "steps " << c.steps;
    // The box runs from 0 to 4, 6 and 8, so its centre is (2, 3) in x and y and the upper pole
    // lies at z = 8.
    ExpectNear(Floats(e, 0, 0, 3), {2, 3, 8}, 1e-6, "pole of the box");
  }
  // hrepeat 2: u runs from 0 to 2 around a band.
  Value e = B("buffer_create", {1.0, 1.0, 1.0});
  Script("buffer_write_ellipsoid", {e, 0.0, 0.0, 0.0, 4.0, 6.0, 8.0, -1.0, 0.0, 2.0, 1.0, 3.0});
  // With 3 steps a band has 2 * 4 = 8 vertices, so number 7 closes the first one, at the full u of
  // 2 and halfway down in v.
  ExpectNear(Floats(e, 7, 6, 2), {2, 1 / 2.0}, 1e-6, "the last vertex of the first band");
}

TEST_F(Buffers, SpriteQuadsFromTheirOrigins) {
  const double kFrame = TestSprites().frame, kTrimmed = TestSprites().trimmed;
  struct Case {
    const char* what;
    const char* script;
    double sprite;
    std::vector<double> span;  // x1, y1, x2, y2
  };
  // For the trimmed quad each edge lies midway between the full frame's and the stored pixels':
  // left (-16 - 12) / 2 = -14, right (16 + 4) / 2 = 10. The centred one starts at the trim offset
  // less half the stored size, 4 - 8 = -4 and 6 - 4 = 2. Layer quads have y edges 8 greater than
  // plain ones for this origin.
  const Case cases[] = {
      {"origin (16, 32)", "buffer_write_sprite", kFrame, {-16, -32, 16, 0}},
      {"trimmed", "buffer_write_sprite", kTrimmed, {-14, -29, 10, -9}},
      {"centred", "buffer_write_sprite_centered", kFrame, {-16, -16, 16, 16}},
      {"centred, trimmed", "buffer_write_sprite_centered", kTrimmed, {-4, 2, 12, 10}},
      {"layer quad", "buffer_write_sprite_layer_quad", kFrame, {-16, -24, 16, 8}},
      {"layer quad, trimmed", "buffer_write_sprite_layer_quad", kTrimmed, {-14, -21, 10, -1}},
  };
  for (const Case& c : cases) {
    Value b = B("buffer_create", {1.0, 1.0, 1.0});
    Script(c.script, {b, kfl::SpriteRef(static_cast<int32_t>(c.sprite))});
    EXPECT_EQ(Tell(b), 216) << c.what;
    const double x1 = c.span[0], y1 = c.span[1], x2 = c.span[2], y2 = c.span[3];
    const std::vector<std::vector<double>> corners = {{x1, y1, 0}, {x2, y1, 0}, {x2, y2, 0},
                                                      {x1, y1, 0}, {x2, y2, 0}, {x1, y2, 0}};
    for (int k = 0; k < 6; ++k) {
      ExpectNear(Floats(b, k, 0, 3), corners[k], 1e-6, std::string(c.what) + " corner " + std::to_string(k));
      ExpectNear(Colour(b, k), {255, 255, 255, 255}, 0, c.what);
    }
    // Layer quads are left out because their normals differ from corner to corner; the end of this
    // test checks one of them.
    if (std::strcmp(c.script, "buffer_write_sprite_layer_quad") != 0)
      for (int k = 0; k < 6; ++k) ExpectNear(Floats(b, k, 3, 3), {0, 0, -1}, 1e-6, std::string(c.what) + " normal");
  }
  // The frame's place on the 64 x 64 page: TL, TR, BR, TL, BR, BL.
  Value b = B("buffer_create", {1.0, 1.0, 1.0});
  Script("buffer_write_sprite", {b, kfl::SpriteRef(TestSprites().trimmed)});
  const std::vector<std::vector<double>> uvs = {{0.5, 0}, {0.75, 0}, {0.75, 0.125}, {0.5, 0}, {0.75, 0.125}, {0.5, 0.125}};
  for (int k = 0; k < 6; ++k) ExpectNear(Floats(b, k, 6, 2), uvs[k], 1e-6, "uv " + std::to_string(k));

  // A layer's normals point from the origin to each corner.
  Value layer = B("buffer_create", {1.0, 1.0, 1.0});
  Script("buffer_write_sprite_layer_quad", {layer, kfl::SpriteRef(TestSprites().stack), 0.0, 0.0, 0.0, 16.0});
  // The top left corner at height 16 is (-16, -16, 16), equal in size on the three axes, so its
  // unit normal has components of 1 / sqrt(3).
  const double k3 = 1 / std::sqrt(3.0);
  ExpectNear(Floats(layer, 0, 3, 3), {-k3, -k3, k3}, 1e-5, "TL at height 16");
  ExpectNear(Floats(layer, 0, 0, 3), {-16, -16, 16}, 0, "TL");
}

TEST_F(Buffers, SpriteStackLayersFromTheLastFrame) {
  Value b = B("buffer_create", {1.0, 1.0, 1.0});
  Script("buffer_write_sprite_stack", {b, kfl::SpriteRef(TestSprites().stack), 0.0, 0.0, 10.0, Value(), Value(), Value(), 2.0});
  EXPECT_EQ(Tell(b), 24 * 36);
  // The stack is lifted by a small offset known only as a range. It is measured on the first
  // vertex, and the 24 vertices are then held to that same value.
  const double j = Floats(b, 0, 2, 1)[0] - 10;
  EXPECT_GE(j, 0.01 - 1e-6);
  EXPECT_LE(j, 0.1 + 1e-6);
  for (int layer = 0; layer < 4; ++layer)
    for (int k = 0; k < 6; ++k)
      EXPECT_NEAR(Floats(b, 6 * layer + k, 2, 1)[0], 10 + 2 * layer + j, 1e-5) << "layer " << layer;
  ExpectNear(Floats(b, 0, 0, 2), {-16, -16}, 0, "centre origin");

  Value spaced = B("buffer_create", {1.0, 1.0, 1.0});
  Script("buffer_write_sprite_stack", {spaced, kfl::SpriteRef(TestSprites().stack), 0.0, 0.0, 0.0});
  // Vertex 18 is the first of the fourth layer, three spacings above vertex 0. Taking the
  // difference cancels the small height offset.
  EXPECT_NEAR(Floats(spaced, 18, 2, 1)[0] - Floats(spaced, 0, 2, 1)[0], 3, 1e-5) << "spacing 1";

  // The index is passed as a plain number, and the text is searched instead of compared whole
  // because the runner's message can hold more around it.
  const std::string missing = Error("buffer_write_sprite_stack", {B("buffer_create", {1.0, 1.0, 1.0}), double(TestSprites().missing), 0.0, 0.0, 0.0});
  EXPECT_NE(missing.find("sprite_get_number argument 1 invalid reference to (sprite)"), std::string::npos) << missing;
}

TEST_F(Buffers, BoundsTestedReads) {
  Value b = B("buffer_create", {16.0, 0.0, 1.0});
  B("buffer_poke", {b, 12.0, 6.0, -5.0});
  B("buffer_seek", {b, 0.0, 12.0});
  // At position 12 of 16 a read of 4 bytes ends exactly at the end and is allowed; 5 would pass it
  // by one.
  EXPECT_EQ(Show(Script("scr_can_read_from_buffer", {b, 4.0})), "true");
  EXPECT_EQ(Show(Script("scr_can_read_from_buffer", {b, 5.0})), "false");
  testing::internal::CaptureStdout();
  const std::string error = Error("scr_safe_buffer_read", {b, 9.0});
  // Capturing ends before the first check, so that a failure message is printed and not swallowed
  // into the log. The script has to both raise the text and print it.
  const std::string log = testing::internal::GetCapturedStdout();
  const std::string want = "ERROR: Attempting to read 8 bytes of type 9 from position 12 in a buffer of size 16.";
  EXPECT_EQ(error, want);
  EXPECT_NE(log.find(want), std::string::npos) << log;
  // A refused read leaves the position alone, so the 4-byte read that follows still finds the -5
  // at byte 12.
  EXPECT_EQ(Tell(b), 12);
  EXPECT_EQ(Real(Script("scr_safe_buffer_read", {b, 6.0})), -5);
  EXPECT_EQ(Tell(b), 16);
  Value text = B("buffer_create", {4.0, 0.0, 1.0});
  EXPECT_EQ(Show(Script("scr_safe_buffer_read", {text, 11.0})), "") << "a string read passes the test (0 bytes)";

  Value bytes = B("buffer_create", {16.0, 0.0, 1.0});
  for (double v : {255.0, 0.0, 0.0, 255.0, 255.0, 255.0, 255.0, 255.0, 200.0}) B("buffer_write", {bytes, 1.0, v});
  // The bytes 255, 0, 0, 255 are read lowest first: 255 + 255 * 16777216 = 4278190335. The peek
  // takes an offset, while the reads below go on from the position set to 4.
  EXPECT_EQ(Show(Script("buffer_peek_colour", {bytes, 0.0})), "4278190335");
  B("buffer_seek", {bytes, 0.0, 4.0});
  // Four bytes of 255 read as a signed 32-bit number are -1; unsigned they would show 4294967295.
  EXPECT_EQ(Show(Script("buffer_read_int", {bytes})), "-1");
  EXPECT_EQ(Show(Script("buffer_read_byte", {bytes})), "200");
  EXPECT_EQ(Tell(bytes), 9);
  Value real = B("buffer_create", {8.0, 0.0, 1.0});
  B("buffer_poke", {real, 0.0, 9.0, 0.1});
  EXPECT_EQ(Show(Script("buffer_read_real", {real})), "0.1");

  struct Text {
    const char* text;
    double size;
  };
  // The size is 4 plus the length in bytes, not characters: the ten letters give 14, and the
  // single accented letter takes two bytes in UTF-8 and gives 6.
  for (const Text& c : {Text{"", 4}, Text{"ColMesh v4", 14}, Text{"\xC3\xA9", 6}})
    EXPECT_EQ(Real(Script("scr_string_buffer_size", {containers_testing::S(c.text)})), c.size) << c.text;
}

}  // namespace buffers_test
