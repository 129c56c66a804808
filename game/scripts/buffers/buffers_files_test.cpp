// The model-buffer scripts that read and write files, in a running game whose data file sits
// in a scratch game folder (read side) beside its own save area (write side): OBJ models in and
// out, compressed buffer files, the game's seven bundled models, a model read once per room, and
// the file body's globals.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/GameData.h"
#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/support/ModelMemo.h"
#include "game/testing/GameFile.h"
#include "library/file/LoadSave.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/rooms/CRoom.h"
#include "script/Console.h"
#include "script/ScriptCall.h"
#include "script/Variables.h"

// Serves only as the template argument of kfl::global_list in TheBodyBindsTheFileInOrder, so an
// incomplete type is enough. It has to stay at global scope: declared inside the test namespace it
// would be a different type with a different list.
struct kfl_globals_buffers;  // the body's list of the file's globals

namespace buffers_files_test {

using kfl::Value;
namespace fs = std::filesystem;

namespace {

// Console lines caught since the current test began. The log hook is a lambda without captures and
// so has no fixture to write to; the static gives it and Logged() one shared place.
std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}

// A file that can't be opened gives the text "<missing>" instead of a failure, so a caller that
// must have the file compares against that word. An empty file gives an empty string, and binary
// mode leaves any "\r" visible.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<missing>";
}
// A text file as its lines read: the runtime's text writer ends each "\n" line with "\r\n".
std::string ReadLines(const fs::path& path) {
  std::string text = ReadFile(path), out;
  // Only a "\r" directly before a "\n" is dropped, so "a\r\n" becomes "a\n" while a stray "\r"
  // elsewhere stays and would fail a comparison.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// The number of face corners a strict reader makes of an OBJ text: n - 2 triangles per face.
double CornersOf(const std::string& text) {
  std::istringstream in(text);
  double corners = 0;
  for (std::string line; std::getline(in, line);) {
    // rfind from position 0 is a plain prefix test, so a line that starts with a blank or with "f"
    // and a tab is not a face here.
    if (line.rfind("f ", 0) != 0) continue;
    std::istringstream fields(line.substr(2));
    int n = 0;
    // Stream extraction swallows runs of blanks and a trailing one, so "f  1 1 1 " still counts
    // three corners. "f 1 2 3 4" has n = 4, two triangles and 6 corners, for which the size checks
    // expect 6 * 36 = 216 bytes; faces of one or two corners add nothing.
    for (std::string c; fields >> c;) ++n;
    if (n >= 3) corners += 3.0 * (n - 2);
  }
  return corners;
}

}  // namespace

// One game is started for the whole suite and shared through the static members, so buffers, files
// and the room outlive a test. Tests therefore delete the buffers they make and give files fresh
// content before relying on them. Start is apart from SetUpTestSuite so that a derived suite can
// start the same kind of game with other options.
class BufferFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Start({}); }
  // The game in a scratch folder of its own, started with the runner options given.
  static void Start(const std::vector<std::string>& options) {
    // The process id keeps test processes running at the same time out of each other's folders;
    // the removal that follows clears what an earlier process with the same id may have left.
    s_root = fs::temp_directory_path() / ("kf_buffer_files_" + std::to_string(::getpid()));
    fs::remove_all(s_root);
    fs::create_directories(s_root / "game");
    fs::create_directories(s_root / "save");
    ::setenv("KILNFORGE_SAVE_DIR", (s_root / "save").c_str(), 1);
    SavePrePend_Reset();
    // The runner reads bundle files under its working directory, as when the game runs beside
    // its data file.
    s_cwd = fs::current_path();
    // The old working directory must be noted before this change, since teardown goes back to it.
    fs::current_path(s_root / "game");
    const std::string file = gametest::WriteGameFile(game_file::ScriptRoom({}), s_root / "game" / "files.win");
    run = std::make_unique<time_testing::StructGame>(file, options);
  }
  static void TearDownTestSuite() {
    // The game goes first, while its folder still exists. The working directory then moves out of
    // the scratch folder before that folder is removed.
    run.reset();
    fs::current_path(s_cwd);
    ::unsetenv("KILNFORGE_SAVE_DIR");
    SavePrePend_Reset();
    fs::remove_all(s_root);
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test calls scripts in a
    // game that did not load.
    ASSERT_TRUE(run->game.Loaded());
    Lines().clear();
    // The text is copied into a string of its own, so nothing depends on how long the caller's
    // pointer stays valid. TearDown takes the hook out again, so lines logged between tests are
    // not collected.
    Console_SetLogHook([](const char* text) { Lines().emplace_back(text); });
  }
  void TearDown() override { Console_SetLogHook(nullptr); }

  // Wraps the runtime's global object in a script value by setting the pointer and the kind
  // directly. Script and Error pass it as the object the call runs on, and it is built anew for
  // each call from the current g_pGlobal.
  Value GlobalObject() {
    Value g;
    g.raw()->m_pObj = g_pGlobal;
    g.raw()->m_kind = VALUE_OBJECT;
    return g;
  }
  Value Script(const char* name, std::vector<Value> args = {}) { return run->s.Call(GlobalObject(), name, args); }
  // The counterpart of Script for calls that are expected to fail: it hands back the error text
  // for the test to compare.
  std::string Error(const char* name, std::vector<Value> args = {}) { return run->s.Error(GlobalObject(), name, args); }
  Value B(const char* name, std::vector<Value> args = {}) { return run->s.Builtin(name, std::move(args)); }
  static Value S(const std::string& text) { return containers_testing::S(text.c_str()); }
  static double Real(const Value& v) { return kfl::real(v); }
  static std::string Show(const Value& v) { return time_testing::GameStructs::Show(v); }
  // Makes the folders in the name first, so "islands/island2.obj" works. The stream is a temporary
  // that closes at the end of its statement, so the bytes are on disk before a script opens the
  // file. Writing also sets the file's time to now, which matters to the tests of the kept models.
  static void WriteGameFile(const std::string& name, const std::string& text) {
    fs::create_directories((s_root / "game" / name).parent_path());
    std::ofstream(s_root / "game" / name, std::ios::binary) << text;
  }
  static fs::path Saved(const std::string& name) { return s_root / "save" / name; }
  bool Logged(const std::string& text) const {
    for (const std::string& l : Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  double Size(const Value& b) { return Real(B("buffer_get_size", {b})); }
  // Reads at an absolute offset. The tests use type 8 for the 4-byte floats and type 1 for single
  // bytes; type 5 writes the 4-byte colour word in Model.
  double Peek(const Value& b, double at, double type) { return Real(B("buffer_peek", {b, at, type})); }
  // A number as the tables write it: "%g".
  static std::string Num(double d) {
    char text[32];
    // "%g" keeps six significant digits, which hides the error of widening a float: 0.3f prints as
    // 0.3 rather than 0.300000012. The expected strings depend on that.
    std::snprintf(text, sizeof text, "%g", d);
    return text;
  }
  // Every vertex's position "(x,y,z)"; with `full` also "n(..) t(u,v) c(r,g,b,a)".
  std::string Vertices(const Value& b, bool full = false) {
    std::string out;
    // A vertex is eight 4-byte floats and four colour bytes, 8 * 4 + 4 = 36. Bytes left over after
    // the last whole vertex are not shown, which is why the tests also check the size by itself.
    for (double i = 0; i + 36 <= Size(b); i += 36) {
      // The first argument counts floats, not bytes: floats(6, 2) reads the texture coordinates at
      // bytes 24 and 28 of the vertex.
      auto floats = [&](int from, int n) {
        std::string s;
        for (int k = 0; k < n; ++k) s += (k ? "," : "") + Num(Peek(b, i + 4.0 * (from + k), 8));
        return s;
      };
      out += "(" + floats(0, 3) + ")";
      if (!full) continue;
      out += " n(" + floats(3, 3) + ") t(" + floats(6, 2) + ") c(";
      for (int k = 0; k < 4; ++k) out += (k ? "," : "") + Num(Peek(b, i + 32 + k, 1));
      out += ") ";
    }
    return out;
  }
  // A fixed buffer of 36-byte vertices: position, normal and uv floats, colour word.
  struct Vert {
    float p[3], n[3], uv[2];
    uint32_t colour;
  };
  // Fills the buffer with pokes at absolute offsets, which leave its position at 0. The u of the
  // vertex at index 2 lands at 36 * 2 + 4 * 6 = 96, and its colour word at 72 + 32 = 104.
  Value Model(const std::vector<Vert>& vertices) {
    Value b = B("buffer_create", {36.0 * double(vertices.size()), 0.0, 1.0});
    for (size_t i = 0; i < vertices.size(); ++i) {
      const Vert& v = vertices[i];
      const float fields[8] = {v.p[0], v.p[1], v.p[2], v.n[0], v.n[1], v.n[2], v.uv[0], v.uv[1]};
      for (int k = 0; k < 8; ++k) B("buffer_poke", {b, 36.0 * double(i) + 4.0 * k, 8.0, double(fields[k])});
      B("buffer_poke", {b, 36.0 * double(i) + 32, 5.0, double(v.colour)});
    }
    return b;
  }
  // The id the next buffer (or list) will get: the tables hand out their lowest free slot.
  double NextBuffer() {
    // Makes a buffer and frees it at once, leaving the table as it was. Taken before and after a
    // failing call, the two ids are equal only if the call freed what it made, because a leaked
    // buffer would hold the slot.
    Value b = B("buffer_create", {1.0, 0.0, 1.0});
    B("buffer_delete", {b});
    return Real(b);
  }
  // The same probe for lists, which shows whether a failed read let go of its working lists.
  double NextList() {
    Value l = B("ds_list_create");
    B("ds_list_destroy", {l});
    return Real(l);
  }

  static inline fs::path s_root, s_cwd;
  static inline std::unique_ptr<time_testing::StructGame> run;
};

// ---------------------------------------------------------------- the reader

TEST_F(BufferFiles, ReaderCornerOrderFormsAndAxes) {
  // The x of each vertex is its own number, so the positions read back spell out the order of the
  // corners.
  const std::string line3 = "v 1 0 0\nv 2 0 0\nv 3 0 0\n";
  struct Case {
    const char* what;
    std::string obj;
    bool swap;
    const char* positions;
  };
  // Faces come out back to front. "f 1 2 3 4" fans into 1 2 3 and 1 3 4, and reversed as a whole
  // that is 4 3 1, 3 2 1. For negative corners only the size of the number counts: -1 is vertex 1,
  // where the usual OBJ meaning would be the last vertex, and the expected order tells the two
  // apart.
  const std::vector<Case> cases = {
      {"three corners come reversed", line3 + "f 1 2 3\n", true, "(3,0,0)(2,0,0)(1,0,0)"},
      {"four corners fan round the first, last triangle first", line3 + "v 4 0 0\nf 1 2 3 4\n", true,
       "(4,0,0)(3,0,0)(1,0,0)(3,0,0)(2,0,0)(1,0,0)"},
      {"two corners", line3 + "f 1 2\n", true, ""},
      {"one corner", line3 + "f 1\n", true, ""},
      {"negative corners are absolute", line3 + "f -1 -2 -3\n", true, "(3,0,0)(2,0,0)(1,0,0)"},
      {"a face before its vertices", "f 1 2 3\n" + line3, true, "(3,0,0)(2,0,0)(1,0,0)"},
      {"y and z swapped", "v 1 2 3\nf 1 1 1\n", true, "(1,3,2)(1,3,2)(1,3,2)"},
      {"swap false", "v 1 2 3\nf 1 1 1\n", false, "(1,2,3)(1,2,3)(1,2,3)"},
      {"two blanks read as one", "v 1  2  3\nf  1 1 1\n", true, "(1,3,2)(1,3,2)(1,3,2)"},
      {"one trailing blank of a face is dropped", "v 1 2 3\nf 1 1 1 \n", true, "(1,3,2)(1,3,2)(1,3,2)"},
      {"a line beginning with a blank is skipped", " v 9 9 9\nv 1 2 3\nf 1 1 1\n", true, "(1,3,2)(1,3,2)(1,3,2)"},
      {"a tab separates nothing", "v\t9 9 9\nv 1 2 3\nf 1 1 1\n", true, "(1,3,2)(1,3,2)(1,3,2)"},
      {"other statements and comments", "# c\no x\ng g\ns 1\nmtllib m.mtl\nusemtl a\nV 9 9 9\nv 1 2 3\nf 1 1 1\n", true,
       "(1,3,2)(1,3,2)(1,3,2)"},
      {"an index that points nowhere takes the default", "v 1 2 3\nf 1 5 0\n", true, "(0,0,0)(0,0,0)(1,3,2)"},
      {"a file without faces", "v 1 2 3\nvn 0 0 1\n", true, ""},
  };
  for (const Case& c : cases) {
    // Every case reuses one file name. The reader may keep a model it has read, but not from a
    // file written moments ago, so each rewrite is really read.
    WriteGameFile("model.obj", c.obj);
    std::vector<Value> args = {S("model.obj"), false};
    // Undefined values stand in for the colour and the unused argument, leaving their defaults in
    // force, so that the fifth argument, the axis swap, can be reached.
    if (!c.swap) args = {S("model.obj"), false, Value(), Value(), false};
    Value b = Script("buffer_create_obj", args);
    EXPECT_EQ(Vertices(b), c.positions) << c.what;
    // The expected size comes from a separate count of the face lines, so it also catches extra
    // bytes that are too few to show up as a vertex.
    EXPECT_EQ(Size(b), 36.0 * CornersOf(c.obj)) << c.what;
    EXPECT_EQ(Real(B("buffer_tell", {b})), Size(b)) << c.what << ": filled to its end";
    EXPECT_EQ(Real(B("buffer_get_type", {b})), 0) << c.what << ": a fixed buffer";
    B("buffer_delete", {b});
  }
}

TEST_F(BufferFiles, ReaderNormalsTextureCoordinatesAndColours) {
  // The entries differ within each list, so a wrong index shows. In 1/2/3 the second vt gives u
  // 0.5 and v 1 - 0.125 = 0.875, and the third vn, 1 2 3, becomes 1 3 2 with the axes swapped. The
  // default normal is 0 0 1 before the swap, and the default v of 0 turns into 1.
  const std::string lists = "v 1 2 3\nvt 0.25 0.75\nvt 0.5 0.125\nvn 0 0 1\nvn 0 1 0\nvn 1 2 3\n";
  struct Case {
    const char* what;
    std::string face;
    std::vector<Value> more;  // colour, unused, swap, alpha
    const char* first;
  };
  const std::vector<Case> cases = {
      {"v/vt/vn", "f 1/2/3 1/2/3 1/2/3\n", {}, "(1,3,2) n(1,3,2) t(0.5,0.875) c(255,255,255,255) "},
      {"v//vn: u 0, v 1", "f 1//3 1//3 1//3\n", {}, "(1,3,2) n(1,3,2) t(0,1) c(255,255,255,255) "},
      {"v/vt: the default normal, swapped", "f 1/1 1/1 1/1\n", {}, "(1,3,2) n(0,1,0) t(0.25,0.25) c(255,255,255,255) "},
      {"v: every default", "f 1 1 1\n", {}, "(1,3,2) n(0,1,0) t(0,1) c(255,255,255,255) "},
      {"swap false keeps the normal's axes", "f 1//3 1//3 1//3\n", {Value(), Value(), false},
       "(1,2,3) n(1,2,3) t(0,1) c(255,255,255,255) "},
      {"colour 255 and alpha 0", "f 1 1 1\n", {255.0, Value(), Value(), 0.0}, "(1,3,2) n(0,1,0) t(0,1) c(255,0,0,0) "},
  };
  for (const Case& c : cases) {
    WriteGameFile("model.obj", lists + c.face);
    std::vector<Value> args = {S("model.obj"), false};
    // The extra values follow the file name and the material flag, so the first of them is the
    // script's third argument.
    args.insert(args.end(), c.more.begin(), c.more.end());
    Value b = Script("buffer_create_obj", args);
    const std::string all = Vertices(b, true);
    // Cuts the text down to the first vertex. Since ") " also ends the normal and the texture
    // coordinates, the search for it starts at the colour; the + 2 keeps the closing bracket and
    // the blank that the expected strings end with.
    EXPECT_EQ(all.substr(0, all.find(") ", all.find(" c(")) + 2), c.first) << c.what;
    B("buffer_delete", {b});
  }
  // The corner 1/2/3/4 (three slashes) takes no part at all: its triangle's first corner there.
  WriteGameFile("model.obj", lists + "f 1 1 1/2/3/4\n");
  // The odd corner is the last one in the file, so after the reversal it is the first vertex, left
  // at the default position.
  Value b = Script("buffer_create_obj", {S("model.obj"), false});
  EXPECT_EQ(Vertices(b), "(0,0,0)(1,3,2)(1,3,2)");

  // The material file is opened and closed when it exists; the buffer is the same either way.
  WriteGameFile("model.obj", lists + "f 1/2/3 1/1 1//3\n");
  // The material file has the model's name with the ending .mtl. Leaving out the second argument
  // asks for it, as passing true does; the reads that pass false do without it.
  WriteGameFile("model.mtl", "newmtl red\nKd 1 0 0\n");
  Value with = Script("buffer_create_obj", {S("model.obj")});
  Value without = Script("buffer_create_obj", {S("model.obj"), false});
  EXPECT_EQ(Vertices(with, true), Vertices(without, true));
  fs::remove(s_root / "game" / "model.mtl");
  Value absent = Script("buffer_create_obj", {S("model.obj"), true});
  EXPECT_EQ(Vertices(absent, true), Vertices(without, true)) << "a missing material file is no error";
  for (const Value& v : {b, with, without, absent}) B("buffer_delete", {v});
  EXPECT_TRUE(Logged("Script buffer_create_obj: Loading obj file model.obj"));
  EXPECT_TRUE(Logged("Script buffer_create_obj: Successfully loaded obj model.obj"));
}

TEST_F(BufferFiles, ReaderFailuresLeaveNothingBehind) {
  struct Case {
    const char* what;
    const char* obj;  // null: no file
    const char* error;
  };
  // On a "v" line a trailing blank yields one more, empty field, which cannot become a number,
  // whereas a face line drops one trailing blank. In "1//" the empty part is the normal. Short
  // lines fail on the first index they lack: "v 1 2" has entries 0 and 1 and is asked for entry 2.
  const std::vector<Case> cases = {
      {"a missing file", nullptr, "ERROR in buffer_create_obj: File with name does not exist: absent.obj"},
      {"a trailing blank on a v line", "v 1 2 3 \nf 1 1 1\n", "unable to convert string \"\" to number"},
      {"the empty normal of 1//", "v 1 2 3\nf 1 1 1//\n", "unable to convert string \"\" to number"},
      {"a v line of two numbers", "v 1 2\nf 1 1 1\n", "index out of bounds request 2 maximum size is 2"},
      {"a vt line of one number", "v 1 2 3\nvt 0.5\nf 1/1 1/1 1/1\n", "index out of bounds request 1 maximum size is 1"},
  };
  for (const Case& c : cases) {
    const std::string name = c.obj ? "bad.obj" : "absent.obj";
    if (c.obj) WriteGameFile(name, c.obj);
    // Both ids are taken before the failing call, because the comparison below only means
    // something against the state of the tables just before it.
    const double buffer = NextBuffer(), list = NextList();
    const std::string error = Error("buffer_create_obj", {S(name), false});
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(NextBuffer(), buffer) << c.what << ": no buffer is left behind";
    EXPECT_EQ(NextList(), list) << c.what << ": no working list is left behind";
  }
  // A good file reads after them.
  WriteGameFile("bad.obj", "v 1 2 3\nf 1 1 1\n");
  Value b = Script("buffer_create_obj", {S("bad.obj"), false});
  // One triangle of three corners at 36 bytes each.
  EXPECT_EQ(Size(b), 108);
  B("buffer_delete", {b});
}

// The game's bundled models as its data build writes them beside its data file.
TEST_F(BufferFiles, TheBundledModelsReadWhole) {
  const fs::path built = fs::path(KF_GAME_DATA).parent_path();
  for (const char* file : {"islands/island2.obj", "weapons/cannon.obj", "weapons/blunderbuss.obj", "water_ripple.obj",
                           "wedge.obj", "wedge-flat.obj", "plane.obj"}) {
    const std::string text = ReadFile(built / file);
    // Stops here when the model was not built, rather than feeding the sentinel text to the reader
    // as a model.
    ASSERT_NE(text, "<missing>") << file;
    WriteGameFile(file, text);
    Value b = Script("buffer_create_obj", {S(file), false});
    EXPECT_GT(Size(b), 0) << file;
    EXPECT_EQ(Size(b), 36.0 * CornersOf(text)) << file << ": 36 bytes a corner";
    std::printf("%s: %.0f bytes\n", file, Size(b));
    B("buffer_delete", {b});
  }
}

// A model that many instances use (the wedges of the island's blocks) is read once in a room:
// later calls with the same file and arguments get buffers of their own with the bytes, size,
// kind, alignment and position a fresh read gives, without the file opened or its lines logged
// again. Other arguments, a changed file, a file written too lately for its time to tell, and a
// new room read it anew.
TEST_F(BufferFiles, AModelIsReadOncePerRoomWithTheSameBytes) {
  const fs::path built = fs::path(KF_GAME_DATA).parent_path();
  const std::string wedge = ReadFile(built / "wedge.obj");
  ASSERT_NE(wedge, "<missing>");
  // Sets a file's time back by some minutes. A file written just now is not kept by the reader, so
  // without this every call would read it again and the counts below would not hold.
  const auto age = [&](const char* name, int minutes) {
    fs::last_write_time(s_root / "game" / name, fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
  };
  WriteGameFile("wedge.obj", wedge);
  age("wedge.obj", 60);
  // Everything a caller can tell of the buffer.
  const auto Whole = [&](const Value& b) {
    // Joins the hash of all bytes with the size, position, kind and alignment, so a single string
    // comparison covers content and state alike.
    return Show(B("buffer_md5", {b, 0.0, Size(b)})) + " size " + Num(Size(b)) + " tell " +
           Num(Real(B("buffer_tell", {b}))) + " type " + Num(Real(B("buffer_get_type", {b}))) + " alignment " +
           Num(Real(B("buffer_get_alignment", {b})));
  };
  const auto Loads = [&](const std::string& name) {
    int n = 0;
    for (const std::string& l : Lines()) n += l.find("Loading obj file " + name) != std::string::npos;
    return n;
  };
  // An earlier test may have read a file of the same name, so the kept models are dropped first.
  // The read counter is compared as a difference, which leaves out the reads of earlier tests.
  kfl::model_memo_clear();
  const uint64_t before = kfl::model_memo_reads();
  std::vector<Value> made;
  // The buffers are all held until the checks are done. Had each been deleted at once, its slot
  // would be handed out again and equal ids would say nothing about ownership.
  for (int i = 0; i < 154; ++i) made.push_back(Script("buffer_create_obj", {S("wedge.obj")}));
  EXPECT_EQ(kfl::model_memo_reads() - before, 1u) << "read once for 154 wedges";
  EXPECT_EQ(Loads("wedge.obj"), 1);
  const std::string first = Whole(made[0]);
  EXPECT_EQ(Size(made[0]), 36.0 * CornersOf(wedge));
  for (size_t i = 1; i < made.size(); ++i) {
    EXPECT_NE(Real(made[i]), Real(made[0])) << "each caller owns its buffer";
    EXPECT_EQ(Whole(made[i]), first) << i;
  }
  // Overwrites the x of the first vertex in one buffer; if the buffers shared their bytes, the
  // hash of its neighbour would change too.
  B("buffer_poke", {made[1], 0.0, 8.0, 99.0});
  EXPECT_EQ(Whole(made[2]), first) << "a buffer written over leaves the others and the kept bytes";
  for (const Value& b : made) B("buffer_delete", {b});
  // Dropping the kept model forces the next call to open the file, so the copies are compared with
  // a true read.
  kfl::model_memo_clear();
  Value fresh = Script("buffer_create_obj", {S("wedge.obj")});
  EXPECT_EQ(Whole(fresh), first) << "the same as a read of the file";
  B("buffer_delete", {fresh});

  struct Case {
    const char* what;
    std::vector<Value> args;
    // 0 means both calls were served from the kept model, 1 that the first read the file and the
    // second reused it, and 2 that neither result was kept.
    int reads;  // for two calls after one with the defaults
  };
  // One more triangle, so the file is longer and the buffer grows by 108 bytes; a stale copy would
  // show in its size.
  const std::string moved = wedge + "f 1 2 3\n";
  // Spelling out the defaults, with 16777215 as the colour and 1 as the alpha, must find the same
  // kept model as leaving them out. A different colour or axis choice changes the bytes and so
  // needs a read of its own.
  const std::vector<Case> cases = {
      {"the same arguments", {S("wedge.obj")}, 0},
      {"the defaults given", {S("wedge.obj"), true, 16777215.0, Value(), true, 1.0}, 0},
      {"another colour", {S("wedge.obj"), true, 255.0}, 1},
      {"the axes kept", {S("wedge.obj"), true, Value(), Value(), false}, 1},
      {"the file changed", {S("wedge.obj")}, 1},
      {"the file written just now", {S("wedge.obj")}, 2},
      {"a new room", {S("wedge.obj")}, 1},
  };
  for (const Case& c : cases) {
    WriteGameFile("wedge.obj", wedge);
    age("wedge.obj", 60);
    kfl::model_memo_clear();
    // The call with the defaults that the counts are measured against: it puts the unchanged
    // file's model into the memo before the case alters anything.
    B("buffer_delete", {Script("buffer_create_obj", {S("wedge.obj")})});
    const std::string what = c.what;
    if (what == "the file changed") {
      WriteGameFile("wedge.obj", moved);
      // Thirty minutes is old enough for the new content to be kept, yet differs from the sixty of
      // the first version. That gives one read for the two calls; the case below leaves the time
      // at now and gets two.
      age("wedge.obj", 30);
    }
    if (what == "the file written just now") WriteGameFile("wedge.obj", moved);
    if (what == "a new room") {
      // The restart is only requested by the call and happens as the game steps, so the count of
      // ended rooms is checked to have grown before the reads are counted.
      const uint64_t ends = Room_Ends();
      B("room_restart");
      ASSERT_TRUE(run->game.Step(1));
      ASSERT_GT(Room_Ends(), ends);
    }
    const uint64_t at = kfl::model_memo_reads();
    // The two are evaluated in order, the first call finished before the second starts, so the
    // second can use what the first kept.
    Value one = Script("buffer_create_obj", c.args), two = Script("buffer_create_obj", c.args);
    EXPECT_EQ(kfl::model_memo_reads() - at, uint64_t(c.reads)) << c.what;
    EXPECT_EQ(Whole(one), Whole(two)) << c.what;
    if (what == "the file changed") {
      EXPECT_EQ(Size(one), 36.0 * CornersOf(moved)) << c.what;
    }
    B("buffer_delete", {one});
    B("buffer_delete", {two});
  }
  // A failed read keeps nothing: its error comes again.
  WriteGameFile("wedge.obj", "v 1 2\nf 1 1 1\n");
  // With an old time the file would qualify for being kept, so the repeated error shows that the
  // failure itself is what kept it out.
  age("wedge.obj", 60);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Error("buffer_create_obj", {S("wedge.obj")}), "index out of bounds request 2 maximum size is 2") << i;
  }
  fs::remove(s_root / "game" / "wedge.obj");
}

// The stamp that keeps the skeletons' gun read once: the file's path, size and time, taken
// without opening it; none for a missing file or one written too lately to tell a change.
TEST_F(BufferFiles, AModelFileStampFollowsTheFile) {
  EXPECT_EQ(Show(kfl::model_file_stamp(S("absent.obj"))), "undefined");
  // An argument that is not a string gets no stamp either, and no error.
  EXPECT_EQ(Show(kfl::model_file_stamp(Value(3.0))), "undefined");
  WriteGameFile("gun.obj", "v 1 2 3\nf 1 1 1\n");
  EXPECT_EQ(Show(kfl::model_file_stamp(S("gun.obj"))), "undefined") << "written just now";
  fs::last_write_time(s_root / "game" / "gun.obj", fs::file_time_type::clock::now() - std::chrono::minutes(60));
  const std::string kept = Show(kfl::model_file_stamp(S("gun.obj")));
  EXPECT_NE(kept, "undefined");
  // Two stamps of an untouched file are equal, which is what lets a caller compare them instead of
  // reading the file.
  EXPECT_EQ(Show(kfl::model_file_stamp(S("gun.obj"))), kept);
  // The extra face changes the size and the new age changes the time, so two parts of the stamp
  // move at once.
  WriteGameFile("gun.obj", "v 1 2 3\nf 1 1 1\nf 1 1 1\n");
  fs::last_write_time(s_root / "game" / "gun.obj", fs::file_time_type::clock::now() - std::chrono::minutes(30));
  EXPECT_NE(Show(kfl::model_file_stamp(S("gun.obj"))), kept);
  fs::remove(s_root / "game" / "gun.obj");
}

// ---------------------------------------------------------------- the writer

TEST_F(BufferFiles, WriterLinesNumbersAndAxes) {
  const Vert a{{0, 0, 0}, {0, 0, 0}, {0, 0}, 0}, b{{1, 0, 0}, {0, 0, 0}, {0, 0}, 0}, c{{0, 1, 0}, {0, 0, 0}, {0, 0}, 0};
  Value tri = Model({a, b, c});
  EXPECT_EQ(Show(Script("buffer_export_obj", {S("tri.obj"), tri})), "true");
  // Each corner gets its own v, vt and vn line even where values repeat, so a face uses the same
  // running number three times. The stored v of 0 appears as 1 because it is written as 1 - v.
  EXPECT_EQ(ReadLines(Saved("tri.obj")),
            "# tri.obj\no tri.obj\n# List of geometric vertices\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
            "# List of texture coordinates\nvt 0 1\nvt 0 1\nvt 0 1\n# List of vertex normals\nvn 0 0 0\nvn 0 0 0\nvn 0 0 0\n"
            "# Polygonal face elements\nf 1/1/1 2/2/2 3/3/3\n");
  EXPECT_EQ(Real(B("buffer_tell", {tri})), 0) << "the buffer is left at its start";
  EXPECT_TRUE(Logged("INFO buffer_export_obj: Finished writing to obj file: tri.obj"));

  // Axes false: y and z exchanged, in positions and normals alike.
  const Vert n{{0, 1, 0}, {0, 1, 0}, {0, 0}, 0};
  Value turned = Model({a, b, n});
  // The undefined values leave the overwrite and material arguments at their defaults so that the
  // axis flag can be given.
  Script("buffer_export_obj", {S("turned.obj"), turned, Value(), Value(), false});
  const std::string text = ReadLines(Saved("turned.obj"));
  // The vertex 0 1 0 comes out as 0 0 1, while 1 0 0 looks the same either way; only the third
  // vertex can reveal the exchange.
  EXPECT_NE(text.find("v 1 0 0\nv 0 0 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("vn 0 0 0\nvn 0 0 0\nvn 0 0 1\n"), std::string::npos) << text;

  // Four decimals, no trailing zeros or point; v written as 1 - v; the second triangle's corners.
  const Vert odd{{1.0f / 3, -0.25f, 0.00004f}, {0.5f, 1, -1}, {0.5f, 0.25f}, 0};
  // 1/3 is cut to 0.3333, 0.00004 rounds to a bare 0, and v 0.25 is written as 0.75. The odd
  // vertex fills the second triangle, so its face must go on with corners 4 to 6.
  Value two = Model({a, b, c, odd, odd, odd});
  Script("buffer_export_obj", {S("two.obj"), two});
  const std::string numbers = ReadLines(Saved("two.obj"));
  for (const char* line : {"v 0.3333 -0.25 0\n", "vn 0.5 1 -1\n", "vt 0.5 0.75\n", "f 4/4/4 5/5/5 6/6/6\n"})
    EXPECT_NE(numbers.find(line), std::string::npos) << line << " in\n" << numbers;

  // An empty buffer: the head lines and the four section comments.
  Value empty = B("buffer_create", {0.0, 0.0, 1.0});
  // Having no vertices is not a failure: the file is still written and the script returns true.
  EXPECT_EQ(Show(Script("buffer_export_obj", {S("empty.obj"), empty})), "true");
  EXPECT_EQ(ReadLines(Saved("empty.obj")),
            "# empty.obj\no empty.obj\n# List of geometric vertices\n# List of texture coordinates\n"
            "# List of vertex normals\n# Polygonal face elements\n");
  for (const Value& v : {tri, turned, two, empty}) B("buffer_delete", {v});
}

TEST_F(BufferFiles, WriterNamesMaterialsAndOverwrite) {
  // Colour words hold red in the lowest byte and alpha in the highest. Three corners of red sum to
  // 12834571005, and a quarter of that, floored, names the material 3208642751; blue gives
  // 3221176320. The sums do not fit in 32 bits, hence the 3ull in the expected names.
  const uint32_t red = 0xFF0000FFu, blue = 0xFFFF0000u;
  auto corner = [](float x, uint32_t colour) { return Vert{{x, 0, 0}, {0, 0, 1}, {0, 0}, colour}; };
  Value b = Model({corner(0, red), corner(1, red), corner(2, red), corner(3, red), corner(4, red), corner(5, red),
                   corner(6, blue), corner(7, blue), corner(8, blue)});
  EXPECT_EQ(Show(Script("buffer_export_obj", {S("models/ship.obj"), b, true, true})), "true");
  const std::string text = ReadLines(Saved("models/ship.obj"));
  // The header drops the folder from the name and puts the material library line after it. In the
  // writer test above, where materials were not asked for, that line is absent.
  EXPECT_EQ(text.substr(0, text.find("# List")), "# ship.obj\no ship.obj\nmtllib ship.mtl\n");
  // Names are the colours' sum / 4, floored: two triangles of one colour share one group.
  const std::string faces = text.substr(text.find("# Polygonal face elements\n"));
  EXPECT_EQ(faces, "# Polygonal face elements\n# Material\nusemtl " + std::to_string((3ull * red) / 4) +
                       "\nf 1/1/1 2/2/2 3/3/3\nf 4/4/4 5/5/5 6/6/6\n# Material\nusemtl " +
                       std::to_string((3ull * blue) / 4) + "\nf 7/7/7 8/8/8 9/9/9\n");

  // Overwrite false and an existing file: false, the file untouched.
  Value other = Model({corner(9, red), corner(9, red), corner(9, red)});
  // The second model is a single triangle at x = 9, so any write to the file would change its
  // text.
  EXPECT_EQ(Show(Script("buffer_export_obj", {S("models/ship.obj"), other, false})), "false");
  EXPECT_EQ(ReadLines(Saved("models/ship.obj")), text);
  EXPECT_TRUE(Logged("INFO buffer_export_obj: Obj file with given name already exists and overwrite flag is false, "
                     "skipping export"));
  // Overwrite by default.
  EXPECT_EQ(Show(Script("buffer_export_obj", {S("models/ship.obj"), other})), "true");
  EXPECT_NE(ReadLines(Saved("models/ship.obj")), text);
  B("buffer_delete", {b});
  B("buffer_delete", {other});
}

TEST_F(BufferFiles, WriterToReaderRoundTrip) {
  // Reversed winding, y and z back in the file's frame, texture coordinates kept, 4 decimals.
  const Vert p{{1.23456f, 2.5f, -3}, {0, 0.6f, 0.8f}, {0.125f, 0.3f}, 0xFF00FF00u};
  // Read back with the default swap, 4 5 6 becomes 4 6 5. As the middle corner it keeps its place
  // when the winding is reversed.
  const Vert q{{4, 5, 6}, {1, 0, 0}, {0.75f, 1}, 0xFF00FF00u};
  const Vert r{{-1, 0.000012f, 7}, {0, 1, 0}, {0, 0}, 0xFF00FF00u};
  Value b = Model({p, q, r});
  Script("buffer_export_obj", {S("round.obj"), b});
  WriteGameFile("round.obj", ReadLines(Saved("round.obj")));
  Value back = Script("buffer_create_obj", {S("round.obj")});
  // The last vertex written comes first. Its y of 0.000012 was rounded to 0 in the file, and
  // 1.23456 to 1.2346. The v of 0.3 survives because the writer and the reader each take 1 - v.
  // The green is lost, as the file holds no colours, and the reader's default white takes its
  // place.
  EXPECT_EQ(Vertices(back, true),
            "(-1,7,0) n(0,0,1) t(0,0) c(255,255,255,255) "
            "(4,6,5) n(1,0,0) t(0.75,1) c(255,255,255,255) "
            "(1.2346,-3,2.5) n(0,0.8,0.6) t(0.125,0.3) c(255,255,255,255) ");
  B("buffer_delete", {b});
  B("buffer_delete", {back});
}

// ---------------------------------------------------------------- compressed files

TEST_F(BufferFiles, CompressedFilesKeepTheUsedBytes) {
  Value b = B("buffer_create", {100.0, 0.0, 1.0});
  // Ten bytes leave the position at 10 in a buffer of 100. The save goes by the position, not the
  // size, so only these ten reach the file.
  for (int i = 0; i < 10; ++i) B("buffer_write", {b, 1.0, double(i * 7)});
  Script("buffer_save_compressed", {b, S("packed.bin")});
  EXPECT_EQ(Size(b), 100);
  EXPECT_EQ(Real(B("buffer_tell", {b})), 10) << "the source stays where it was";
  const std::string packed = ReadFile(Saved("packed.bin"));
  // A zlib stream has a 2-byte header and a 4-byte checksum around its data, so a shorter file
  // could not be one.
  ASSERT_GE(packed.size(), 6u);
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78) << "a zlib stream";
  // The message gives the buffer's full size of 100, although only the 10 bytes before the
  // position were compressed. The uncompressed save reports 100 in the same way while its file
  // holds 10.
  EXPECT_TRUE(Logged("INFO buffer_save_compressed: Buffer saved to file: packed.bin, compressed from 100 to " +
                     std::to_string(packed.size()) + " bytes"));
  Value back = Script("buffer_load_compressed", {S("packed.bin")});
  EXPECT_EQ(Size(back), 10);
  EXPECT_EQ(Real(B("buffer_tell", {back})), 0);
  EXPECT_EQ(Real(B("buffer_get_type", {back})), 1) << "a grow buffer";
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Peek(back, i, 1), i * 7) << "byte " << i;
  EXPECT_TRUE(Logged("INFO buffer_load_compressed: Decompressed buffer loaded from file with name: packed.bin, with size: 10 bytes"));

  // Uncompressed: written as it is, and not readable back.
  Script("buffer_save_compressed", {b, S("raw.bin"), false});
  EXPECT_EQ(ReadFile(Saved("raw.bin")).size(), 10u);
  EXPECT_TRUE(Logged("INFO buffer_save_compressed: Buffer saved to file: raw.bin, with size 100 bytes"));
  // The raw file loads into a buffer before decompression fails, so the id taken here shows
  // whether that buffer was released on the error path.
  const double next = NextBuffer();
  EXPECT_EQ(Error("buffer_load_compressed", {S("raw.bin")}),
            "ERROR buffer_load_compressed: Buffer failed to be decompressed from file with name: raw.bin");
  EXPECT_EQ(NextBuffer(), next) << "the loaded raw buffer is deleted";
  EXPECT_EQ(Error("buffer_load_compressed", {S("none.bin")}),
            "ERROR buffer_load_compressed: File with name does not exist: none.bin");
  EXPECT_EQ(Error("buffer_save_compressed", {-1.0, S("x.bin")}),
            "ERROR buffer_save_compressed: Trying to save non-existent buffer");
  // The buffer is checked before anything is written, so a refused save creates no file.
  EXPECT_FALSE(fs::exists(Saved("x.bin")));
  B("buffer_delete", {b});
  B("buffer_delete", {back});
}

// ---------------------------------------------------------------- the body

TEST_F(BufferFiles, TheBodyBindsTheFileInOrder) {
  // The comparison is exact in order and number, so a script added to, removed from or moved
  // within the body must be changed here in the same place.
  const char* const order[] = {
      "buffer_read_real", "buffer_read_int", "buffer_read_byte", "buffer_read_sprite", "buffer_peek_colour",
      "scr_string_buffer_size", "scr_can_read_from_buffer", "scr_safe_buffer_read", "buffer_from_vertex_buffer",
      "buffer_get_boundingbox", "buffer_is_textured", "buffer_transform", "buffer_has_metadata",
      "buffer_calculate_bounding_box", "buffer_update_metadata", "buffer_get_bytespervert", "buffer_set_flat_normals",
      "buffer_create_obj", "buffer_create_surface", "buffer_write_surface", "buffer_read_surface", "buffer_write_point",
      "buffer_write_point_ext", "buffer_write_sprite_layer_quad", "buffer_write_triangle", "buffer_write_triangle_ext",
      "buffer_write_sprite", "buffer_write_sprite_centered", "buffer_write_sprite_stack", "buffer_create_ellipsoid",
      "buffer_write_ellipsoid", "buffer_combine", "buffer_combine_ext", "buffer_export_obj", "buffer_load_compressed",
      "buffer_save_compressed"};
  std::vector<std::string> bound;
  size_t i = 0;
  // The entries form a linked list in the order in which the body binds them; walking it rebuilds
  // that order for the comparison below.
  for (const kfl::GlobalEntry* e = kfl::global_list<kfl_globals_buffers>.first; e; e = e->next, ++i) {
    bound.push_back(e->name.name());
    EXPECT_EQ(e->kind, kfl::Kind::Script) << e->name.name();
    // Each global is a method value of its compiled function.
    const Value global = run->s.Global(e->name.name());
    EXPECT_TRUE(kfl::is_method_of(global, e->function)) << e->name.name();
  }
  EXPECT_EQ(bound, std::vector<std::string>(std::begin(order), std::end(order)));
  // Called through its global from a script: a header reads back.
  Value m = B("buffer_create", {0.0, 1.0, 1.0});
  Script("buffer_update_metadata", {m});
  EXPECT_EQ(Show(Script("buffer_has_metadata", {m})), "true");
  B("buffer_delete", {m});
}

}  // namespace buffers_files_test

namespace buffers_files_test {

// ---------------------------------------------------------------- surfaces (OpenGL, headless)

class BufferSurfaces : public BufferFiles {
 protected:
  // Hides the base suite's version, so this suite gets a game of its own with real graphics, which
  // the surface calls need. The teardown is inherited.
  static void SetUpTestSuite() { Start({"-realgraphics"}); }

  // A buffer holding the bytes, its position at 0.
  Value Bytes(const std::vector<int>& bytes, double kind = 1) {
    Value b = B("buffer_create", {double(bytes.size()), kind, 1.0});
    for (int v : bytes) B("buffer_write", {b, 1.0, double(v)});
    // The writes leave the position at the end, and the scripts under test read from the position,
    // so it goes back to the start.
    B("buffer_seek", {b, 0.0, 0.0});
    return b;
  }
  // Peeks at absolute offsets, so printing a record does not disturb the position that the tests
  // check. The four characters hold a blank, two digits and the closing zero.
  std::string Hex(const Value& b, double from, double n) {
    std::string out;
    char byte[4];
    for (double i = 0; i < n; ++i) {
      std::snprintf(byte, sizeof byte, "%s%02X", i > 0 ? " " : "", int(Peek(b, from + i, 1)));
      out += byte;
    }
    return out;
  }
  // A surface of w x h filled from the pixel bytes.
  Value SurfaceOf(double w, double h, const std::vector<int>& pixels) {
    // The pixels are four bytes each in the order red, green, blue, alpha, so the list needs w * h
    // * 4 values. The surface holds its own pixels once filled, and the buffer can be deleted
    // straight away.
    Value s = B("surface_create", {w, h});
    Value b = Bytes(pixels);
    B("buffer_set_surface", {b, s, 0.0});
    B("buffer_delete", {b});
    return s;
  }
};

TEST_F(BufferSurfaces, RecordsOutOfSurfaces) {
  // Opaque red, then blue at alpha 128.
  Value two = SurfaceOf(2, 1, {0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0x80});
  // Two pixels make a record of 2 * 1 * 4 = 8 bytes with nothing before them; the half-transparent
  // blue shows that alpha comes through unchanged.
  Value record = Script("buffer_create_surface", {two});
  EXPECT_EQ(Hex(record, 0, 8), "FF 00 00 FF 00 00 FF 80");
  EXPECT_EQ(Size(record), 8);
  EXPECT_EQ(Real(B("buffer_get_type", {record})), 1) << "a grow buffer";
  Value square = B("surface_create", {4.0, 4.0});
  Value big = Script("buffer_create_surface", {square});
  EXPECT_EQ(Size(big), 64);
  EXPECT_EQ(Real(B("buffer_tell", {big})), 64);

  // Two records appended to an empty grow buffer, read back in order.
  Value other = SurfaceOf(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  // Starts with no bytes, so each 8-byte record has to enlarge it; the size must then be exactly 8
  // and 16, with the position behind the last record.
  Value both = B("buffer_create", {0.0, 1.0, 1.0});
  EXPECT_EQ(Show(Script("buffer_write_surface", {both, two})), "true");
  EXPECT_EQ(Size(both), 8);
  EXPECT_EQ(Real(B("buffer_tell", {both})), 8);
  EXPECT_EQ(Show(Script("buffer_write_surface", {both, other})), "true");
  EXPECT_EQ(Real(B("buffer_tell", {both})), 16);
  EXPECT_EQ(Hex(both, 0, 16), "FF 00 00 FF 00 00 FF 80 01 02 03 04 05 06 07 08");
  B("buffer_seek", {both, 0.0, 0.0});
  // A record stores no dimensions, so the caller has to give the ones it was written with. Each
  // read moves the position by 8, which is how the second call finds the second record.
  Value first = Script("buffer_read_surface", {both, 2.0, 1.0});
  Value second = Script("buffer_read_surface", {both, 2.0, 1.0});
  EXPECT_EQ(Real(B("buffer_tell", {both})), 16);
  Value again = Script("buffer_create_surface", {second});
  EXPECT_EQ(Hex(again, 0, 8), "01 02 03 04 05 06 07 08");
  EXPECT_EQ(Real(B("surface_get_width", {first})), 2);
  EXPECT_EQ(Real(B("surface_get_height", {first})), 1);

  // A surface that does not exist: false, the buffer as it was.
  B("surface_free", {other});
  EXPECT_EQ(Show(Script("buffer_write_surface", {both, other})), "false");
  EXPECT_EQ(Size(both), 16);
  EXPECT_EQ(Real(B("buffer_tell", {both})), 16);
  for (const Value& s : {two, square, first, second}) B("surface_free", {s});
  for (const Value& b : {record, big, both, again}) B("buffer_delete", {b});
}

TEST_F(BufferSurfaces, SizesAndSpriteRecords) {
  // A sprite record is the width and the height, two bytes each with the low byte first, then the
  // pixels: 2 by 1 and 8 pixel bytes, 12 in all. The two 9s behind it show that the read stops
  // there.
  Value b = Bytes({2, 0, 1, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0x80, 9, 9});
  // A position other than 0 lets the check below tell a read that moved nothing from one that went
  // back to the start.
  B("buffer_seek", {b, 0.0, 4.0});
  EXPECT_EQ(Error("buffer_read_surface", {b, 0.0, 5.0}), "ERROR buffer_read_surface: Dimensions must not be zero: 0x5");
  EXPECT_EQ(Error("buffer_read_surface", {b, 2.0, -1.0}), "ERROR buffer_read_surface: Dimensions must not be zero: 2x-1");
  EXPECT_EQ(Real(B("buffer_tell", {b})), 4) << "nothing moved";

  B("buffer_seek", {b, 0.0, 0.0});
  Value sprite = Script("buffer_read_sprite", {b});
  EXPECT_EQ(Real(B("buffer_tell", {b})), 12);
  EXPECT_EQ(Real(B("sprite_get_width", {sprite})), 2);
  EXPECT_EQ(Real(B("sprite_get_height", {sprite})), 1);
  EXPECT_EQ(Real(B("sprite_get_xoffset", {sprite})), 0);
  EXPECT_EQ(Real(B("sprite_get_yoffset", {sprite})), 0);
  EXPECT_EQ(Real(B("sprite_get_number", {sprite})), 1);
  B("sprite_delete", {sprite});

  Value empty = Bytes({0, 0, 1, 0});
  // The width of 0 is found by the surface reader that the sprite reader calls, so the error
  // carries that script's name.
  EXPECT_EQ(Error("buffer_read_sprite", {empty}), "ERROR buffer_read_surface: Dimensions must not be zero: 0x1");
  B("buffer_delete", {b});
  B("buffer_delete", {empty});
}

}  // namespace buffers_files_test
