// Raw vertex-buffer files and the file body of "vertex_buffers", in a running game whose data
// file sits in a scratch game folder beside its own save area: the bytes written and read back,
// replacing and refusing, the errors of missing files and of empty or frozen buffers, and the
// 43 globals the body binds (and nothing else).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "datafile/GameData.h"
#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/testing/GameFile.h"
#include "graphics/vertex/VertexBuffer.h"
#include "library/file/LoadSave.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "script/Console.h"
#include "script/RuntimeError.h"
#include "script/Variables.h"

struct kfl_globals_vertex_buffers;  // the body's list of the file's globals

namespace vertex_buffers_files_test {

using kfl::Value;
namespace fs = std::filesystem;

namespace {

// The log hook that SetUp installs captures nothing, so the collected lines sit in a
// function-local static that the hook and the tests can both reach.
std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
// Runtime errors raised inside built-in functions arrive here through the sink. The list keeps
// growing within a test, so a step that checks the first message clears it beforehand.
std::vector<std::string>& Errors() {
  static std::vector<std::string> errors;
  return errors;
}

// Binary mode keeps each byte as stored. A file that cannot be opened gives the nine characters of
// the marker, a length that no whole number of 36-byte vertices can have.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<missing>";
}

// This order is itself under test: the body's list of globals must match it entry by entry. A
// global added to the body therefore needs its name at the same position here.
const char* const kBindingOrder[] = {
    "vertex_buffer_exists", "vertex_buffer_get_bounding_box", "get_uvs", "vertex_position_3d_ext", "vertex_normal_ext",
    "vertex_buffer_write_point", "vertex_buffer_write_point_ext", "vertex_buffer_write_triangle",
    "vertex_buffer_write_triangle_ext", "vertex_buffer_write_torus", "vertex_buffer_create_torus",
    "vertex_buffer_write_quad_center", "vertex_buffer_create_sprite", "vertex_buffer_write_sprite",
    "vertex_buffer_write_quad_line", "vertex_buffer_write_quad", "vertex_buffer_write_texture",
    "vertex_buffer_write_block_stack", "vertex_buffer_create_block_stack", "vertex_buffer_write_ellipsoid",
    "vertex_buffer_create_ellipsoid", "vertex_buffer_create_line_block", "any_buffer_write_block_line",
    "any_buffer_write_block", "any_buffer_write_block_textured", "vertex_buffer_create_block", "vertex_buffer_write_dome",
    "vertex_buffer_create_dome", "vertex_buffer_write_line", "vertex_buffer_create_line", "vertex_buffer_write_disk",
    "vertex_buffer_create_disk", "vertex_buffer_write_capsule", "vertex_buffer_create_capsule",
    "vertex_buffer_write_cylinder", "vertex_buffer_create_cylinder", "vertex_buffer_create_obj_alt",
    "vertex_buffer_create_obj", "vertex_buffer_write_obj", "vertex_buffer_write_d3d", "vertex_buffer_create_d3d",
    "vertex_buffer_export", "vertex_buffer_import"};

}  // namespace

// One running game serves the whole suite: SetUpTestSuite starts it twice, first bare to learn the
// runner's own globals, then with the body, and the tests call scripts in the second one. Tests
// delete the buffers they make, because a leftover would stay alive for the tests after it.
class VertexBufferFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time in separate folders; the
    // removal that follows clears what an earlier process with the same id may have left.
    s_root = fs::temp_directory_path() / ("kf_vbuff_files_" + std::to_string(::getpid()));
    fs::remove_all(s_root);
    fs::create_directories(s_root / "game");
    fs::create_directories(s_root / "save");
    ::setenv("KILNFORGE_SAVE_DIR", (s_root / "save").c_str(), 1);
    SavePrePend_Reset();
    // The old working directory is kept so that TearDownTestSuite can step out of the scratch
    // folder again.
    s_cwd = fs::current_path();
    fs::current_path(s_root / "game");
    DataFile::GameData g = game_file::ScriptRoom({});
    g.globalScripts.clear();
    // The runner's own globals: a start-up without the body.
    run = std::make_unique<time_testing::StructGame>(gametest::WriteGameFile(g, s_root / "game" / "bare.win"));
    // On a failed start the unloaded game stays in run, so the assertion in SetUp fails for each
    // test instead of the set-up going on with a game that is not there.
    if (!run->game.Loaded()) return;
    s_runnerGlobals = GlobalNames();
    // The bare game is destroyed first because the assignment below would otherwise build the
    // second game while the first was still alive, and both use the one global object pointer.
    run.reset();
    g.globalScripts = {"kfl_GlobalScript_vertex_buffers"};  // alone: what it sets is all there is
    run = std::make_unique<time_testing::StructGame>(gametest::WriteGameFile(g, s_root / "game" / "files.win"));
    if (!run->game.Loaded()) return;
    // The names are taken before render_vertex_format is set below, which would otherwise appear
    // as a global that the body had made.
    s_globalsAtStart = GlobalNames();
    B("vertex_format_begin");
    // These four parts give the 36-byte vertex that the tests count in: 12 bytes of position, 12
    // of normal, 8 of texture coordinates and 4 of colour.
    for (const char* e : {"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_texcoord",
                          "vertex_format_add_colour"})
      B(e);
    s_format = B("vertex_format_end");
    run->s.SetGlobal("render_vertex_format", s_format);
  }
  static void TearDownTestSuite() {
    run.reset();
    // The process leaves the scratch folder before it is deleted, so its working directory does
    // not vanish under it.
    fs::current_path(s_cwd);
    ::unsetenv("KILNFORGE_SAVE_DIR");
    SavePrePend_Reset();
    fs::remove_all(s_root);
  }
  // A failed assertion here skips the test body. Both hooks copy the text they receive into a
  // string, so the pointer only has to be valid during the call.
  void SetUp() override {
    ASSERT_TRUE(run->game.Loaded());
    Lines().clear();
    Errors().clear();
    Console_SetLogHook([](const char* text) { Lines().emplace_back(text); });
    RuntimeError_SetSink([](const char* text) { Errors().emplace_back(text); });
  }
  void TearDown() override {
    Console_SetLogHook(nullptr);
    RuntimeError_SetSink(nullptr);
  }

  // The global object's member names, sorted.
  static std::vector<std::string> GlobalNames() {
    const Value names = B("struct_get_names", {GlobalObject()});
    std::vector<std::string> out;
    for (double i = 0; i < kfl::real(B("array_length", {names})); ++i)
      out.emplace_back(kfl::text(B("array_get", {names, i})));
    // The expected list is sorted in the same way, so the comparison does not depend on the order
    // in which the names are returned.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Wraps the current global object by hand as a script value, to serve as self in script calls
  // and as an argument to built-ins. The pointer is read anew on each call, because two games are
  // started one after the other.
  static Value GlobalObject() {
    Value g;
    g.raw()->m_pObj = g_pGlobal;
    g.raw()->m_kind = VALUE_OBJECT;
    return g;
  }
  static Value B(const char* name, std::vector<Value> args = {}) { return run->s.Builtin(name, std::move(args)); }
  static Value S(const std::string& text) { return containers_testing::S(text.c_str()); }
  static std::string Show(const Value& v) { return time_testing::GameStructs::Show(v); }
  Value Script(const char* name, std::vector<Value> args = {}) { return run->s.Call(GlobalObject(), name, args); }
  // For errors that a script raises itself, whose text is the return value here. Errors of
  // built-ins, such as copying a frozen buffer, are read from Errors() instead.
  std::string Error(const char* name, std::vector<Value> args = {}) { return run->s.Error(GlobalObject(), name, args); }
  static fs::path Saved(const std::string& name) { return s_root / "save" / name; }
  static void WriteSaved(const std::string& name, const std::string& bytes) {
    std::ofstream(Saved(name), std::ios::binary) << bytes;
  }
  // A substring is enough, so whatever else the console puts on the same line does not matter.
  bool Logged(const std::string& text) const {
    for (const std::string& l : Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  static int LiveVertexBuffers() {
    int live = 0;
    // A slot can be empty after its buffer is deleted, so the occupied slots are counted rather
    // than trusting the slot count.
    for (int32_t i = 0; i < VertexBuffer_Count(); ++i) live += VertexBuffer_Get(kVertexBufferFirst + i) != nullptr;
    return live;
  }

  // A buffer of n distinct vertices in the game's format, ended (frozen when asked).
  Value Filled(int n, bool freeze = false) {
    Value vb = B("vertex_create_buffer");
    B("vertex_begin", {vb, s_format});
    // Position, texture coordinates and colour change with i, so a lost, repeated or swapped
    // vertex changes the bytes. Vertex 2, for example, is given 2.5, -4 and 1000002 first. With n
    // = 0 nothing is written between begin and end, which makes the empty buffer of the error
    // test.
    for (int i = 0; i < n; ++i)
      Script("vertex_buffer_write_point", {vb, i + 0.5, -2.0 * i, 1e6 + i, 0.0, 1.0, 0.0, 0.25 * i, 1.0 - 0.25 * i,
                                           double(0x102030 + i), 0.5});
    B("vertex_end", {vb});
    if (freeze) B("vertex_freeze", {vb});
    return vb;
  }
  // The bytes a buffer holds, read through a byte copy (empty for none).
  std::string Bytes(const Value& vb) {
    // Copying an empty vertex buffer is a runtime error, so that case is answered before the copy.
    // A frozen buffer cannot be copied either; pass only unfrozen ones.
    if (kfl::real(B("vertex_get_number", {vb})) < 1) return "";
    const Value b = B("buffer_create_from_vertex_buffer", {vb, 0.0, 1.0});
    std::string out;
    for (double i = 0; i < kfl::real(B("buffer_get_size", {b})); ++i)
      out += char(kfl::to_int(B("buffer_peek", {b, i, 1.0})));
    B("buffer_delete", {b});
    return out;
  }
  double Number(const Value& vb) { return kfl::real(B("vertex_get_number", {vb})); }

  static inline fs::path s_root, s_cwd;
  static inline std::unique_ptr<time_testing::StructGame> run;
  static inline Value s_format;
  static inline std::vector<std::string> s_globalsAtStart, s_runnerGlobals;
};

// ---------------------------------------------------------------- export and import

TEST_F(VertexBufferFiles, ExportWritesTheVerticesAsTheyLieAndImportReadsThemBack) {
  // Of these counts only 3 makes a whole triangle, so the round trip is shown to work on vertices,
  // not on triangles.
  for (int n : {1, 3, 7}) {
    SCOPED_TRACE(n);
    // The name differs on each pass, so a log line left from an earlier pass cannot satisfy the
    // checks below.
    const std::string name = "model" + std::to_string(n) + ".vbuff";
    const Value vb = Filled(n);
    const std::string bytes = Bytes(vb);
    ASSERT_EQ(bytes.size(), 36u * n);
    // A new file: false, the bytes exactly, no header.
    EXPECT_EQ(Show(Script("vertex_buffer_export", {vb, S(name)})), "false");
    EXPECT_EQ(ReadFile(Saved(name)), bytes);
    EXPECT_TRUE(Logged("INFO vertex_buffer_export: Saved vertex buffer to file: " + name));
    // Imported: n vertices with the same bytes, frozen by default.
    const int live = LiveVertexBuffers();
    const Value back = Script("vertex_buffer_import", {S(name)});
    EXPECT_EQ(LiveVertexBuffers(), live + 1);
    EXPECT_TRUE(Logged("INFO vertex_buffer_import: Loaded vertex buffer from file: " + name));
    EXPECT_EQ(Number(back), n);
    Errors().clear();
    // This copy is meant to fail: the error is the evidence that the imported buffer is frozen. It
    // returns -1, so there is no byte buffer to delete.
    Value copy = B("buffer_create_from_vertex_buffer", {back, 0.0, 1.0});
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors()[0], "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.");
    EXPECT_EQ(kfl::real(copy), -1);
    // Left unfrozen it can go out again, byte for byte.
    const Value open = Script("vertex_buffer_import", {S(name), false});
    EXPECT_EQ(Bytes(open), bytes);
    Errors().clear();
    // The new name means that no file is replaced, hence "false" again.
    EXPECT_EQ(Show(Script("vertex_buffer_export", {open, S(name + ".again")})), "false");
    EXPECT_EQ(ReadFile(Saved(name + ".again")), bytes);
    EXPECT_TRUE(Errors().empty());
    for (const Value& b : {vb, back, open}) B("vertex_delete_buffer", {b});
  }
}

TEST_F(VertexBufferFiles, AnExistingFileIsReplacedUnlessRefused) {
  const Value one = Filled(1), two = Filled(2);
  struct Case {
    const char* what;
    Value overwrite;  // undefined: left out
    bool leftOut;
    const char* result;
    // A replaced file gives "true", but a new file and a refusal both give "false", so the size of
    // the file has to tell what happened.
    bool replaced;
  } cases[] = {
      {"left out", Value(), true, "true", true},
      {"undefined", kfl::undefined(), false, "true", true},
      {"true", Value(true), false, "true", true},
      {"false", Value(false), false, "false", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each pass starts from a file of one vertex, whatever the pass before left there; the
    // assertion confirms the 36 bytes.
    Script("vertex_buffer_export", {one, S("same.vbuff")});
    ASSERT_EQ(ReadFile(Saved("same.vbuff")).size(), 36u);
    // Drops the log line of the preparing export, so that only the second export can fill the
    // list.
    Lines().clear();
    std::vector<Value> args = {two, S("same.vbuff")};
    // Leaving the argument out passes two values and an explicit undefined passes three; both must
    // act as "true".
    if (!c.leftOut) args.push_back(c.overwrite);
    EXPECT_EQ(Show(Script("vertex_buffer_export", args)), c.result);
    EXPECT_EQ(ReadFile(Saved("same.vbuff")).size(), c.replaced ? 72u : 36u);
    EXPECT_EQ(Lines().empty(), !c.replaced) << "a refusal prints nothing";
  }
  B("vertex_delete_buffer", {one});
  B("vertex_delete_buffer", {two});
}

TEST_F(VertexBufferFiles, ImportCountsWhole36ByteVertices) {
  std::string vertex(36, '\0');
  const float x = 5.5f;
  std::memcpy(vertex.data(), &x, 4);
  // Byte 32 is the first byte of the colour (12 + 12 + 8) and byte 35 the last of the vertex, so a
  // shifted or shortened record would show.
  vertex[32] = '\x11', vertex[35] = '\x7f';
  struct Case {
    const char* what;
    std::string bytes;
    // Whole vertices in the file. The second case has 36 + 36 + 35 = 107 bytes, which gives 2, and
    // the last 35 bytes are dropped.
    double vertices;
  } cases[] = {
      {"one vertex and a byte", vertex + "z", 1},
      {"two and a partial one", vertex + vertex + std::string(35, 'q'), 2},
      // Six 12-byte positions of another format read as two of the game's vertices.
      {"another format's 72 bytes", std::string(72, '\x01'), 2},
  };
  for (const Case& c : cases) {
    WriteSaved("raw.vbuff", c.bytes);
    const Value vb = Script("vertex_buffer_import", {S("raw.vbuff"), false});
    EXPECT_EQ(Number(vb), c.vertices) << c.what;
    EXPECT_EQ(Bytes(vb), c.bytes.substr(0, size_t(36 * c.vertices))) << c.what;
    B("vertex_delete_buffer", {vb});
  }
}

TEST_F(VertexBufferFiles, BadFilesAndBuffers) {
  // A missing file raises and makes nothing.
  const int live = LiveVertexBuffers();
  // Notes which id the next byte buffer gets. After the failed import a new buffer must receive
  // the same id, which it would not if the import had kept one.
  const double buffers = kfl::real(B("buffer_create", {1.0, 0.0, 1.0}));
  B("buffer_delete", {buffers});
  EXPECT_EQ(Error("vertex_buffer_import", {S("none.vbuff")}),
            "ERROR vertex_buffer_import: File with name does not exist: none.vbuff");
  EXPECT_EQ(LiveVertexBuffers(), live);
  const Value probe = B("buffer_create", {1.0, 0.0, 1.0});
  EXPECT_EQ(kfl::real(probe), buffers) << "no byte buffer left behind";
  B("buffer_delete", {probe});
  // An empty or frozen buffer meets the copy's runtime error (fatal to a game that does not
  // catch it); nothing is made in place of the file.
  struct Case {
    const char* what;
    Value vb;
    const char* error;
  } cases[] = {
      {"empty", Filled(0), "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
      {"frozen", Filled(2, true), "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
  };
  for (const Case& c : cases) {
    Errors().clear();
    // The error comes from a built-in and goes to the sink, so the plain call is used and the
    // message is read from Errors().
    Script("vertex_buffer_export", {c.vb, S(std::string(c.what) + ".vbuff")});
    ASSERT_FALSE(Errors().empty()) << c.what;
    EXPECT_EQ(Errors()[0], c.error) << c.what;
    EXPECT_FALSE(fs::exists(Saved(std::string(c.what) + ".vbuff"))) << c.what;
    B("vertex_delete_buffer", {c.vb});
  }
}

// ---------------------------------------------------------------- the body

TEST_F(VertexBufferFiles, TheBodyBindsTheFileInOrderAndNothingElse) {
  std::vector<std::string> bound;
  // Walks the linked list of the body's globals from its head, so the names are gathered in
  // binding order.
  for (const kfl::GlobalEntry* e = kfl::global_list<kfl_globals_vertex_buffers>.first; e; e = e->next) {
    bound.push_back(e->name.name());
    EXPECT_EQ(e->kind, kfl::Kind::Script) << e->name.name();
    // Each global is a method value of its compiled function, bound to the global object.
    const Value global = run->s.Global(e->name.name());
    EXPECT_TRUE(kfl::is_method_of(global, e->function)) << e->name.name();
    EXPECT_EQ(Show(B("method_get_self", {global})), Show(GlobalObject())) << e->name.name();
  }
  EXPECT_EQ(bound, std::vector<std::string>(std::begin(kBindingOrder), std::end(kBindingOrder)));
  // The start-up globals are these alone besides the runner's own: no vertex format, no helper
  // of the reader.
  std::vector<std::string> want(std::begin(kBindingOrder), std::end(kBindingOrder));
  // A name bound by both the body and the runner would stand twice in this list but once in the
  // start-up names, so the comparison also rules out such an overlap.
  want.insert(want.end(), s_runnerGlobals.begin(), s_runnerGlobals.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(s_globalsAtStart, want);
  // Callable as values: through the global, a written vertex reads back.
  const Value vb = B("vertex_create_buffer");
  B("vertex_begin", {vb, s_format});
  Value callee = run->s.Global("vertex_buffer_write_point");
  std::vector<Value> args = {vb, 1.0, 2.0, 3.0};
  std::vector<RValue*> p;
  // The pointers refer to elements of args, which must not grow or move until the call is done.
  for (Value& v : args) p.push_back(v.raw());
  Value out;
  // No self is passed, because the method value carries the global object it was bound to.
  CallMethodValue(nullptr, nullptr, out.raw(), static_cast<int>(p.size()), callee.raw(), p.data());
  B("vertex_end", {vb});
  EXPECT_EQ(Number(vb), 1);
  B("vertex_delete_buffer", {vb});
}

}  // namespace vertex_buffers_files_test
