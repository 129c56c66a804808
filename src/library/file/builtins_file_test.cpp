// The file built-ins over a save area of the fixture's own.
// Sections, in order:
//   text and binary files           text lines, the byte-order mark, open limits, binary files
//   files and directories           copies, renames, listings with masks
//   launching                       the runner started again, a failed launch, names, parameters
//   INI files                       round trips, written only when changed
//   the save area                   where the game's files land, homes, other users, long folders
//   saves that fail or are refused  failed, cut-off, read-only, unreadable and special files
//   INI edits                       set-value commands and their flush
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/buffer/BufferFiles.h"
#include "library/ds/DS_Registry.h"
#include "library/file/FileBuiltins.h"
#include "library/file/FileTestSupport.h"
#include "library/file/IniFile.h"
#include "library/file/LoadSave.h"
#include "os/FileSystem.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"

namespace {

using filetest::GameFolders;

std::vector<std::string>& Failures() {
  static std::vector<std::string> lines;
  return lines;
}
using valuetest::Real;
using valuetest::Text;

class FileBuiltins : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    static const bool registered = [] {
      Builtins_Register_Files();
      return true;
    }();
    (void)registered;
    m_folders = new GameFolders();
  }
  void TearDown() override {
    File_CloseAll();
    delete m_folders;
    BuiltinTest::TearDown();
  }
  const std::string& Game() const { return m_folders->game; }
  const std::string& SaveDir() const { return m_folders->save; }
  // The game's three saves (its bindings named by the full save-area path, as the game names them;
  // save.ini; the cache) written through the built-ins; true when each was written and reads back.
  bool TheGamesSavesAreKept(const std::string& id) {
    const std::string bindings = id + "bindings.json";
    const double w = Num("file_text_open_write", {Text(bindings.c_str())});
    if (w >= 0) Call("file_text_write_string", {Real(w), Text("{\"kb\":[]}")});
    const bool text = w >= 0 && Num("file_text_close", {Real(w)}) == 1;
    Call("ini_open", {Text("save.ini")});
    Call("ini_write_real", {Text("stats"), Text("high_score"), Real(100)});
    Call("ini_close", {});
    const bool cache = BufferFile_WriteSave("islands/island.cm", "cm", 2);
    if (!text || !cache) return false;
    const double r = Num("file_text_open_read", {Text(bindings.c_str())});
    if (r < 0) return false;
    const std::string back = Str("file_text_read_string", {Real(r)});
    Call("file_text_close", {Real(r)});
    return back == "{\"kb\":[]}" && GameFolders::Read(bindings) == back &&
           GameFolders::Read(id + "save.ini") == "[stats]\r\nhigh_score=\"100.000000\"\r\n" &&
           GameFolders::Read(id + "islands/island.cm") == "cm";
  }

  // The bindings the game finds in the save area `id` (read as it reads them), "" when none.
  std::string BindingsFound(const std::string& id) {
    const std::string file = id + "bindings.json";
    const double r = Num("file_exists", {Text(file.c_str())}) ? Num("file_text_open_read", {Text(file.c_str())}) : -1;
    const std::string found = r < 0 ? "" : Str("file_text_read_string", {Real(r)});
    if (r >= 0) Call("file_text_close", {Real(r)});
    return found;
  }

  GameFolders* m_folders = nullptr;
};

// ---------------------------------------------------------------- text and binary files
TEST_F(FileBuiltins, TextFilesWriteCrLfAndReadLines) {
  const double w = Num("file_text_open_write", {Text("notes/t.txt")});
  ASSERT_GE(w, 1);
  Call("file_text_write_string", {Real(w), Text("abc\ndef")});
  Call("file_text_writeln", {Real(w)});
  Call("file_text_write_real", {Real(w), Real(0.5)});
  Call("file_text_write_real", {Real(w), Real(100000000)});
  Call("file_text_close", {Real(w)});
  EXPECT_EQ(GameFolders::Read(SaveDir() + "/notes/t.txt"), "abc\r\ndef\r\n0.5 1e+08 ");

  const double r = Num("file_text_open_read", {Text("notes\\t.txt")});
  ASSERT_GE(r, 1);
  EXPECT_EQ(Str("file_text_read_string", {Real(r)}), "abc");
  EXPECT_EQ(Num("file_text_eoln", {Real(r)}), 1);
  EXPECT_EQ(Str("file_text_readln", {Real(r)}), "\r\n");
  EXPECT_EQ(Str("file_text_readln", {Real(r)}), "def\r\n");
  EXPECT_EQ(Num("file_text_read_real", {Real(r)}), 0.5);
  EXPECT_EQ(Num("file_text_read_real", {Real(r)}), 1e8);
  EXPECT_EQ(Str("file_text_readln", {Real(r)}), " ");
  EXPECT_EQ(Num("file_text_eof", {Real(r)}), 1);
  EXPECT_EQ(Str("file_text_readln", {Real(r)}), "");
  EXPECT_EQ(Num("file_text_eof", {Real(r)}), 1);
  Call("file_text_write_string", {Real(r), Text("x")});
  EXPECT_EQ(m_errors.Last(), "File not opened for writing.");
  Call("file_text_close", {Real(r)});
  Call("file_text_read_string", {Real(r)});
  EXPECT_EQ(m_errors.Last(), "File is not opened for reading.");
  Call("file_text_close", {Real(40)});
  EXPECT_EQ(m_errors.Last(), "Trying to close text file that has not been opened.");
}

// Each read of a file's text, in turn: "s" file_text_read_string, "l" file_text_readln, with
// what it gives; the file is at its end after the last.
TEST_F(FileBuiltins, TextLinesEndAtEitherBreakAndReadlnTakesTheRestThroughTheLineFeed) {
  struct Read {
    char op;
    std::string text;
  };
  struct Case {
    std::string file;
    std::vector<Read> reads;
  } cases[] = {
      {"", {{'s', ""}, {'l', ""}, {'s', ""}}},
      {"a", {{'s', "a"}, {'l', ""}}},
      {"a", {{'l', "a"}, {'s', ""}}},
      {"\r\n\r\n", {{'s', ""}, {'l', "\r\n"}, {'s', ""}, {'l', "\r\n"}}},
      {"a\rb\nc", {{'s', "a"}, {'l', "\rb\n"}, {'s', "c"}}},
      {"v 1 2\nvn 0 0 1\n", {{'s', "v 1 2"}, {'l', "\n"}, {'s', "vn 0 0 1"}, {'l', "\n"}}},
      {"\n\nx", {{'l', "\n"}, {'s', ""}, {'l', "\n"}, {'s', "x"}}},
      {std::string("ab\0cd\nef", 8), {{'s', "ab"}, {'l', "\n"}, {'s', "ef"}}},
      {"\xC3\xA9\n\xE2\x82\xAC", {{'s', "\xC3\xA9"}, {'l', "\n"}, {'s', "\xE2\x82\xAC"}}},
  };
  for (const Case& c : cases) {
    GameFolders::Write(Game() + "/lines.txt", c.file);
    const double r = Num("file_text_open_read", {Text("lines.txt")});
    ASSERT_GE(r, 1);
    for (size_t i = 0; i < c.reads.size(); ++i) {
      const Read& read = c.reads[i];
      EXPECT_EQ(Str(read.op == 's' ? "file_text_read_string" : "file_text_readln", {Real(r)}), read.text)
          << "read " << i << " of \"" << c.file << "\"";
    }
    EXPECT_EQ(Num("file_text_eof", {Real(r)}), 1) << c.file;
    Call("file_text_close", {Real(r)});
  }
  // Numbers one after another, each read up to where it ends
  const double s = Num("file_text_open_from_string", {Text(" 1 -2.5e1\n\t3.25x 0x10 7")});
  for (double expected : {1.0, -25.0, 3.25}) EXPECT_EQ(Num("file_text_read_real", {Real(s)}), expected);
  EXPECT_EQ(Str("file_text_read_string", {Real(s)}), "x 0x10 7");
  Call("file_text_close", {Real(s)});
}

TEST_F(FileBuiltins, TextFilesSkipTheBomAndAppendCopiesFromTheBundle) {
  GameFolders::Write(Game() + "/b.txt", "\xEF\xBB\xBFline1\r\n");
  const double r = Num("file_text_open_read", {Text("b.txt")});
  EXPECT_EQ(Str("file_text_read_string", {Real(r)}), "line1");
  Call("file_text_close", {Real(r)});
  const double a = Num("file_text_open_append", {Text("b.txt")});
  Call("file_text_write_string", {Real(a), Text("line2\n")});
  Call("file_text_close", {Real(a)});
  EXPECT_EQ(GameFolders::Read(SaveDir() + "/b.txt"), "\xEF\xBB\xBFline1\r\nline2\r\n");
  EXPECT_EQ(GameFolders::Read(Game() + "/b.txt"), "\xEF\xBB\xBFline1\r\n");
  const double s = Num("file_text_open_from_string", {Text("7 8")});
  EXPECT_EQ(Num("file_text_read_real", {Real(s)}), 7);
  Call("file_text_close", {Real(s)});
  EXPECT_EQ(Num("file_text_open_read", {Text("none.txt")}), -1);
  EXPECT_EQ(Num("file_text_open_write", {Text("../escape.txt")}), -1);
  EXPECT_EQ(GameFolders::Read(m_folders->root + "/escape.txt"), "<missing>");
}

TEST_F(FileBuiltins, OpenFileLimitPerTable) {
  for (const char* open : {"file_text_open_from_string", "file_bin_open"}) {
    std::vector<double> slots;
    for (int i = 0; i < 31; ++i) {
      const std::string name = "f" + std::to_string(i);
      slots.push_back(std::string(open) == "file_bin_open" ? Num(open, {Text(name.c_str()), Real(1)})
                                                           : Num(open, {Text("x")}));
      EXPECT_EQ(slots.back(), i + 1) << open;
    }
    m_errors.Clear();
    const double extra = std::string(open) == "file_bin_open" ? Num(open, {Text("f31"), Real(1)}) : Num(open, {Text("x")});
    EXPECT_EQ(extra, -1) << open;
    EXPECT_EQ(m_errors.Last(), "Cannot open another file (maximum exceeded).");
    File_CloseAll();
  }
}

TEST_F(FileBuiltins, BinaryFiles) {
  GameFolders::Write(Game() + "/only_bundle.bin", "BUNDLE");
  const double w = Num("file_bin_open", {Text("only_bundle.bin"), Real(1)});
  ASSERT_GE(w, 1);
  EXPECT_EQ(Num("file_bin_size", {Real(w)}), 0);
  Call("file_bin_write_byte", {Real(w), Real(0x141)});
  Call("file_bin_write_byte", {Real(w), Real(66)});
  EXPECT_EQ(Num("file_bin_position", {Real(w)}), 2);
  Call("file_bin_read_byte", {Real(w)});
  EXPECT_EQ(m_errors.Last(), "Error reading byte.");
  Call("file_bin_close", {Real(w)});
  EXPECT_EQ(GameFolders::Read(SaveDir() + "/only_bundle.bin"), "AB");
  EXPECT_EQ(GameFolders::Read(Game() + "/only_bundle.bin"), "BUNDLE");

  const double rw = Num("file_bin_open", {Text("only_bundle.bin"), Real(2)});
  EXPECT_EQ(Num("file_bin_read_byte", {Real(rw)}), 'A');
  Call("file_bin_seek", {Real(rw), Real(2)});
  Call("file_bin_write_byte", {Real(rw), Real('C')});
  EXPECT_EQ(Num("file_bin_size", {Real(rw)}), 3);
  Call("file_bin_rewrite", {Real(rw)});
  Call("file_bin_write_byte", {Real(rw), Real('Z')});
  Call("file_bin_close", {Real(rw)});
  EXPECT_EQ(GameFolders::Read(SaveDir() + "/only_bundle.bin"), "Z");

  const double r = Num("file_bin_open", {Text("only_bundle.bin"), Real(0)});
  Call("file_bin_write_byte", {Real(r), Real('Q')});  // mode 0: nothing happens
  EXPECT_EQ(Num("file_bin_read_byte", {Real(r)}), 'Z');
  Call("file_bin_close", {Real(r)});
  EXPECT_EQ(GameFolders::Read(SaveDir() + "/only_bundle.bin"), "Z");
  Call("file_bin_close", {Real(r)});
  EXPECT_EQ(m_errors.Last(), "Trying to close unopened file.");
  Call("file_bin_rewrite", {Real(0)});
  EXPECT_EQ(m_errors.Last(), "Trying to rewrite unopened file.");
  Call("file_bin_position", {Real(32)});
  EXPECT_EQ(m_errors.Last(), "File is not opened.");
  EXPECT_EQ(Num("file_bin_open", {Text("missing.bin"), Real(0)}), -1);
}

// ---------------------------------------------------------------- files and directories
TEST_F(FileBuiltins, FilesAndDirectories) {
  GameFolders::Write(Game() + "/g.txt", "g");
  EXPECT_EQ(Num("file_exists", {Text("g.txt")}), 1);
  EXPECT_EQ(Num("file_exists", {Text("../g.txt")}), 0);
  EXPECT_EQ(Num("file_delete", {Text("g.txt")}), 0);  // the bundle is never changed
  EXPECT_EQ(GameFolders::Read(Game() + "/g.txt"), "g");
  EXPECT_EQ(Num("file_copy", {Text("g.txt"), Text("c/copy.txt")}), 0);
  EXPECT_EQ(GameFolders::Read(SaveDir() + "/c/copy.txt"), "g");
  EXPECT_EQ(Num("file_copy", {Text("none.txt"), Text("x.txt")}), -1);
  EXPECT_EQ(Num("file_rename", {Text("c/copy.txt"), Text("c/moved.txt")}), 1);
  EXPECT_EQ(GameFolders::Read(SaveDir() + "/c/moved.txt"), "g");
  EXPECT_EQ(Num("file_rename", {Text("c/moved.txt"), Text("../../stolen.txt")}), 0);
  EXPECT_EQ(Num("file_delete", {Text("c/moved.txt")}), 1);

  EXPECT_EQ(Num("directory_create", {Text("d1/d2/d3")}), 1);
  EXPECT_EQ(Num("directory_exists", {Text("d1/d2")}), 1);
  GameFolders::Write(SaveDir() + "/d1/d2/ro.txt", "r");
  ::chmod((SaveDir() + "/d1/d2/ro.txt").c_str(), 0444);
  EXPECT_EQ(Num("file_attributes", {Text("d1/d2/ro.txt"), Real(63)}), 1 | 32);
  EXPECT_EQ(Num("file_attributes", {Text("d1"), Real(16)}), 16);
  EXPECT_EQ(Num("file_attributes", {Text("nothing"), Real(63)}), 0);
  Call("directory_destroy", {Text("d1")});
  EXPECT_EQ(Num("directory_exists", {Text("d1")}), 0);
  Call("directory_destroy", {Text("..")});
  EXPECT_EQ(Num("directory_exists", {Text(Game().c_str())}), 1);
}

TEST_F(FileBuiltins, FindListsBothPlacesOnceWithCaseInsensitiveMasks) {
  GameFolders::Write(Game() + "/a.TXT", "");
  GameFolders::Write(Game() + "/b.txt", "");
  GameFolders::Write(Game() + "/c.dat", "");
  GameFolders::Write(SaveDir() + "/b.txt", "");
  GameFolders::Write(SaveDir() + "/sub.txt/x", "");
  std::vector<std::string> names;
  for (std::string n = Str("file_find_first", {Text("*.txt"), Real(0)}); !n.empty(); n = Str("file_find_next", {}))
    names.push_back(n);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.TXT", "b.txt"}));
  names.clear();
  for (std::string n = Str("file_find_first", {Text("*.txt"), Real(16)}); !n.empty(); n = Str("file_find_next", {}))
    names.push_back(n);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.TXT", "b.txt", "sub.txt"}));
  Call("file_find_close", {});
  EXPECT_EQ(Str("file_find_next", {}), "");
  EXPECT_EQ(Str("file_find_first", {Text("../*"), Real(16)}), "");
}

// ---------------------------------------------------------------- launching
// The started runner learns the full-screen mark from its environment; a mark this process
// inherited is replaced, never passed on as it was.
TEST_F(FileBuiltins, LaunchedRunnerGetsTheFullScreenMark) {
  ::setenv("KILNFORGE_RUNNER_FULLSCREEN", "1", 1);
  EXPECT_TRUE(Runner_StartsFullscreen());
  for (const bool fullscreen : {true, false}) {
    const std::string out = Game() + "/mark.txt";
    const std::vector<std::string> args = {"-c", "printf %s \"$KILNFORGE_RUNNER_FULLSCREEN\" > \"$0\"", out};
    const int pid = Runner_LaunchProcess("/bin/sh", args, Game().c_str(), fullscreen);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(GameFolders::Read(out), fullscreen ? "1" : "0");
  }
  ::unsetenv("KILNFORGE_RUNNER_FULLSCREEN");
  EXPECT_FALSE(Runner_StartsFullscreen());
}

// A launch that cannot start tells the spawn's own code: 0x2 for a program that is not there.
TEST_F(FileBuiltins, AFailedLaunchPrintsTheSpawnsCode) {
  errno = 0;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int pid = Runner_LaunchProcess((Game() + "/no-such-program").c_str(), {}, Game().c_str(), false);
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(pid, -1);
  EXPECT_NE(out.find("CreateProcess() failed with error code: 0x2\n"), std::string::npos) << out;
}

TEST_F(FileBuiltins, FileNameHelpers) {
  struct Case {
    const char* fn;
    const char* arg;
    const char* want;
  } cases[] = {
      {"filename_name", "a/b\\c.txt", "c.txt"},   {"filename_ext", "dir/n.tar.gz", ".gz"},
      {"filename_ext", "noext", ""},              {"filename_drive", "C:\\x", "C:"},
      {"filename_drive", "/x", ""},               {"filename_path", "a/b/c.txt", "a/b/"},
      {"filename_path", "C:\\d\\e.txt", "C:\\d\\"}, {"filename_dir", "a/b/c.txt", "a/b"},
      {"filename_path", "", ""},                  {"filename_dir", "missing.txt", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(c.fn, {Text(c.arg)}), c.want) << c.fn << " " << c.arg;
  GameFolders::Write(Game() + "/here.txt", "");
  EXPECT_EQ(Str("filename_path", {Text("here.txt")}), Game() + "/");
  EXPECT_EQ(Str("filename_dir", {Text("here.txt")}), Game());
  Call("filename_path", {Real(1)});
  EXPECT_EQ(m_errors.Last(), "null string passed to filename_path");
  Call("filename_dir", {Real(1)});
  EXPECT_EQ(m_errors.Last(), "null string passed to filename_dir");
  struct Ext {
    const char *path, *ext, *want;
  } exts[] = {{"a.txt", ".bak", "a.bak"}, {"a", "bak", "a.bak"}, {"a.txt", "bak", "abak"}, {"a", "", "a"}};
  for (const Ext& e : exts) EXPECT_EQ(Str("filename_change_ext", {Text(e.path), Text(e.ext)}), e.want);
}

TEST_F(FileBuiltins, ParametersEnvironmentAndCsv) {
  const char* params[] = {"runner", "-game", "x.win"};
  Parameter_Set(3, params);
  EXPECT_EQ(Num("parameter_count", {}), 3);
  EXPECT_EQ(Str("parameter_string", {Real(1)}), "-game");
  EXPECT_EQ(Str("parameter_string", {Real(-1)}), "");
  EXPECT_EQ(Str("parameter_string", {Real(3)}), "");
  Parameter_Set(0, nullptr);
  ::setenv("KF_FILE_TEST_VAR", "v1", 1);
  EXPECT_EQ(Str("environment_get_variable", {Text("KF_FILE_TEST_VAR")}), "v1");
  EXPECT_EQ(Str("environment_get_variable", {Text("KF_FILE_TEST_UNSET")}), "");
  GameFolders::Write(Game() + "/t.csv", "a,b\n1,2\n");
  const double grid = Num("load_csv", {Text("t.csv")});
  EXPECT_GE(grid, 0);
  EXPECT_TRUE(DsGrid_Destroy(static_cast<int32_t>(grid)));  // the registry's other tests count its slots from 0
  EXPECT_EQ(Num("load_csv", {Text("../t.csv")}), -1);
  Call("load_csv", {Real(3)});
  EXPECT_EQ(m_errors.Last(), "load_csv - parameter should be a filename");
}

// ---------------------------------------------------------------- INI files
TEST_F(FileBuiltins, IniFilesRoundTripAndWriteOnlyWhenChanged) {
  GameFolders::Write(Game() + "/s.ini", "\xEF\xBB\xBF[a]\r\nx=1\r\ny = \"two\" ; c\r\n[b]\r\nz=3\r\n");
  Call("ini_open", {Text("s.ini")});
  EXPECT_EQ(Str("ini_read_string", {Text("a"), Text("y"), Text("d")}), "two");
  EXPECT_EQ(Str("ini_read_string", {Text("a"), Text("nope"), Real(3)}), "3");
  EXPECT_EQ(Num("ini_read_real", {Text("a"), Text("x"), Real(9)}), 1);
  EXPECT_EQ(Num("ini_read_real", {Text("a"), Text("y"), Real(9)}), 0);
  EXPECT_EQ(Num("ini_read_real", {Text("a"), Text("q"), Real(9)}), 9);
  EXPECT_EQ(Num("ini_key_exists", {Text("b"), Text("z")}), 1);
  EXPECT_EQ(Num("ini_section_exists", {Text("B")}), 0);
  EXPECT_EQ(Str("ini_close", {}), "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"two\"\r\nx=\"1\"\r\n");
  EXPECT_EQ(GameFolders::Read(SaveDir() + "/s.ini"), "<missing>");  // unchanged: not written

  Call("ini_open", {Text("s.ini")});
  Call("ini_write_real", {Text("c"), Text("r"), Real(2.5)});
  Call("ini_write_string", {Text("a"), Text("x"), Text("new")});
  Call("ini_key_delete", {Text("b"), Text("z")});
  Call("ini_open", {Text("")});  // leaves the current file open
  EXPECT_EQ(Str("ini_read_string", {Text("c"), Text("r"), Text("")}), "2.500000");
  Call("ini_section_delete", {Text("b")});
  EXPECT_EQ(Str("ini_close", {}), "[c]\r\nr=\"2.500000\"\r\n[a]\r\ny=\"two\"\r\nx=\"new\"\r\n");
  EXPECT_EQ(GameFolders::Read(SaveDir() + "/s.ini"), "[c]\r\nr=\"2.500000\"\r\n[a]\r\ny=\"two\"\r\nx=\"new\"\r\n");
  EXPECT_EQ(GameFolders::Read(Game() + "/s.ini").substr(3, 3), "[a]");

  EXPECT_EQ(Str("ini_close", {}), "");
  m_errors.Clear();
  EXPECT_EQ(Num("ini_read_real", {Text("a"), Text("x"), Real(4)}), 4);
  EXPECT_EQ(m_errors.Last(), "Trying to read from undefined INI file");
  Call("ini_write_string", {Text("a"), Text("x"), Text("v")});
  EXPECT_EQ(m_errors.Last(), "Trying to write to undefined INI file");
  Call("ini_section_delete", {Text("a")});
  EXPECT_EQ(m_errors.Last(), "Trying to change undefined INI file");

  Call("ini_open_from_string", {Text("[k]\nv=1")});
  Call("ini_write_string", {Text("k"), Text("w"), Text("2")});
  EXPECT_EQ(Str("ini_close", {}), "[k]\r\nw=\"2\"\r\nv=\"1\"\r\n");
}

// ---------------------------------------------------------------- the save area
// The game's three files, from any working folder: written once, at the one path under the save
// area, and found and read back from there by the next process (the save area worked out anew,
// in the same folder). The game names its bindings file by the full save-area path.
TEST_F(FileBuiltins, FilesLandWhereTheyAreLookedForFromAnyWorkingFolder) {
  LoadSave_InstallHooks();
  const std::string root = m_folders->root;
  const char* home = std::getenv("HOME");
  const std::string homeBefore = home ? home : "";
  struct Case {
    const char* what;
    std::string working;
    const char* saveDir;  // KILNFORGE_SAVE_DIR; null: $HOME's data folder
    std::string area;     // the save area that follows
  };
  const Case cases[] = {
      {"$HOME, above the save area", root + "/home", nullptr, root + "/home/.local/share/game"},
      {"the game folder", Game(), "/save", SaveDir()},
      {"/", "/", "/save", SaveDir()},
      {"inside the save area", SaveDir() + "/deep/er", "/save", SaveDir()},
      {"an absolute KILNFORGE_SAVE_DIR", root + "/elsewhere", "/save", SaveDir()},
      {"a relative KILNFORGE_SAVE_DIR", root + "/elsewhere", "rel/../saves", root + "/elsewhere/saves"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    std::filesystem::remove_all(root + "/home", ignored);
    std::filesystem::remove_all(SaveDir(), ignored);
    std::filesystem::remove_all(root + "/elsewhere", ignored);
    Directory_CreateTree(c.working.c_str());
    ASSERT_EQ(::chdir(c.working.c_str()), 0);
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    if (c.saveDir)
      ::setenv("KILNFORGE_SAVE_DIR", std::string(c.saveDir) == "/save" ? SaveDir().c_str() : c.saveDir, 1);
    else
      ::unsetenv("KILNFORGE_SAVE_DIR");
    for (int run = 0; run < 2; ++run) {
      SavePrePend_Reset();
      const std::string id = SavePrePend_Init();  // game_save_id
      ASSERT_EQ(id, c.area + "/");
      const std::string bindings = id + "bindings.json";
      if (run == 0) {
        const double w = Num("file_text_open_write", {Text(bindings.c_str())});
        Call("file_text_write_string", {Real(w), Text("{}")});
        EXPECT_EQ(Num("file_text_close", {Real(w)}), 1);
        Call("ini_open", {Text("save.ini")});
        Call("ini_write_real", {Text("settings"), Text("music_volume"), Real(0.25)});
        Call("ini_close", {});
        EXPECT_TRUE(BufferFile_WriteSave("islands/island.cm", "cm", 2));
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(c.area))
          if (e.is_regular_file()) files.push_back(e.path().string().substr(c.area.size() + 1));
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"bindings.json", "islands/island.cm", "save.ini"}));
      }
      for (const std::string& name : {bindings, std::string("save.ini"), std::string("islands/island.cm")})
        EXPECT_EQ(Num("file_exists", {Text(name.c_str())}), 1) << name << " run " << run;
      const double r = Num("file_text_open_read", {Text(bindings.c_str())});
      EXPECT_EQ(Str("file_text_read_string", {Real(r)}), "{}");
      Call("file_text_close", {Real(r)});
      Call("ini_open", {Text("save.ini")});
      EXPECT_EQ(Num("ini_read_real", {Text("settings"), Text("music_volume"), Real(1)}), 0.25);
      Call("ini_close", {});
    }
  }
  ASSERT_EQ(::chdir(Game().c_str()), 0);
  ::setenv("KILNFORGE_SAVE_DIR", SaveDir().c_str(), 1);
  if (home) ::setenv("HOME", homeBefore.c_str(), 1);
  SavePrePend_Reset();
  BufferFile_SetHooks(nullptr);
}

// What a save folder holds, its temporary files included.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A uid the password database does not know, from `from` on.
uid_t UnknownUid(uid_t from) {
  while (::getpwuid(from)) ++from;
  return from;
}

// A user the database does not know, made owner of the save folder `save` (made now) under the
// test's root folder, which lets it pass.
uid_t StrangerOwningTheSaveFolder(const std::string& root, const std::string& save) {
  const uid_t stranger = UnknownUid(61000);
  ::chmod(root.c_str(), 0711);
  Directory_CreateTree(save.c_str());
  EXPECT_EQ(::chown(save.c_str(), stranger, stranger), 0);
  return stranger;
}

// `body`'s answer, run as `uid` in a process of its own (0: it held).
int AsUser(uid_t uid, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setuid(uid) != 0) std::_Exit(2);
    std::_Exit(body());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool SaysAFailure(const std::string& line) {
  return line.rfind("WARN", 0) == 0 || line.rfind("Error", 0) == 0 || line.rfind("ERROR", 0) == 0;
}

// Console lines that say something went wrong, from here on.
void KeepFailures() {
  Failures().clear();
  Console_SetLogHook([](const char* line) {
    if (SaysAFailure(line)) Failures().push_back(line);
  });
}

// In the child of AsUser: the save area to be looked for afresh, with no KILNFORGE_SAVE_DIR, HOME
// and XDG_DATA_HOME as given (null: unset), TMPDIR `tmpdir`, from the working folder `work`, the
// failures said from here on kept. False when `work` cannot be entered.
bool LookAfreshFromTheHomes(const char* home, const char* xdg, const char* tmpdir, const std::string& work) {
  ::unsetenv("KILNFORGE_SAVE_DIR");
  home ? ::setenv("HOME", home, 1) : ::unsetenv("HOME");
  xdg ? ::setenv("XDG_DATA_HOME", xdg, 1) : ::unsetenv("XDG_DATA_HOME");
  ::setenv("TMPDIR", tmpdir, 1);
  TempDirectory_Init();
  if (::chdir(work.c_str()) != 0) return false;
  KeepFailures();
  SavePrePend_Reset();
  return true;
}

// With no HOME the save area is the home folder the password database gives the user.
TEST_F(FileBuiltins, WithNoHomeTheSaveAreaIsTheDatabasesHome) {
  const char* home = std::getenv("HOME");
  const std::string homeBefore = home ? home : "";
  ::unsetenv("KILNFORGE_SAVE_DIR");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  SavePrePend_Reset();
  const passwd* me = ::getpwuid(::getuid());
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(std::string(SavePrePend_Init()), std::string(me->pw_dir) + "/.local/share/game/");
  if (home) ::setenv("HOME", homeBefore.c_str(), 1);
  ::setenv("KILNFORGE_SAVE_DIR", SaveDir().c_str(), 1);
  SavePrePend_Reset();
}

// With no home that can hold it (none in the database, one that does not exist, HOME or
// XDG_DATA_HOME naming a folder that cannot be made or written), the save area is
// `<temporary folder>/kilnforge-<uid>/`, 0700, and lasts across runs; one the user owns at a
// looser mode is tightened and used, and saves from the folder's earlier name are found. One of
// that name that is another user's, or a link, is never used: saves are off, said once, and
// nothing is written anywhere (no folder made beside it, nothing in the working folder).
TEST_F(FileBuiltins, WithNoUsableHomeTheSaveAreaIsAFolderOfTheUsersAloneOrSavesAreOff) {
  if (::getuid() != 0) GTEST_SKIP() << "needs to become another user";
  LoadSave_InstallHooks();
  const std::string root = m_folders->root;
  const std::string temp = root + "/tmp", work = root + "/work", locked = root + "/locked";
  ::chmod(root.c_str(), 0711);
  for (const std::string& folder : {temp, work, locked}) Directory_CreateTree(folder.c_str());
  ::chmod(temp.c_str(), 01777);
  ::chmod(work.c_str(), 0777);
  ::chmod(locked.c_str(), 0755);  // root's: no one else makes a folder in it
  const uid_t stranger = UnknownUid(61000);
  const passwd* nobody = ::getpwnam("nobody");
  struct stat info;
  const bool nobodyHomeless = nobody && ::stat(nobody->pw_dir, &info) != 0;
  const uid_t nobodyUid = nobody ? nobody->pw_uid : 0;
  const auto own = [](const std::string& folder, uid_t uid, mode_t mode) {
    Directory_CreateTree(folder.c_str());
    (void)!::chown(folder.c_str(), uid, uid);
    ::chmod(folder.c_str(), mode);
  };
  const std::string oldBindings = "{\"kb\":[\"before\"]}";
  // A save of the game's in the folder the fallback had before, under the name it gave it.
  const auto earlier = [&](const std::string& name, uid_t uid) {
    own(temp + "/kilnforge-" + name, uid, 0700);
    own(temp + "/kilnforge-" + name + "/game", uid, 0700);
    GameFolders::Write(temp + "/kilnforge-" + name + "/game/bindings.json", oldBindings);
    (void)!::chown((temp + "/kilnforge-" + name + "/game/bindings.json").c_str(), uid, uid);
  };
  struct Case {
    const char* what;
    uid_t uid;
    std::function<void(const std::string& folder)> plant;  // given <temp>/kilnforge-<uid>
    const char* home;                                      // HOME; null: unset
    const char* xdg;                                       // XDG_DATA_HOME; null: unset
    bool used;                                             // the folder is the save area
    std::string before;                                    // the bindings the first run finds
  };
  const auto none = [](const std::string&) {};
  const std::string lockedHome = locked + "/home", lockedData = locked;
  std::vector<Case> cases = {
      {"no entry in the database and no HOME", stranger, none, nullptr, nullptr, true, ""},
      {"HOME a folder that cannot be made", stranger, none, lockedHome.c_str(), nullptr, true, ""},
      {"XDG_DATA_HOME a folder that cannot be written", stranger, none, nullptr, lockedData.c_str(), true, ""},
      {"the user's own folder at 0755", stranger, [&](const std::string& f) { own(f, stranger, 0755); }, nullptr,
       nullptr, true, ""},
      {"saves under the folder's earlier name", stranger, [&](const std::string&) { earlier("uid" + std::to_string(stranger), stranger); },
       nullptr, nullptr, true, oldBindings},
      {"a folder of that name another user made", stranger, [&](const std::string& f) { own(f, 0, 0777); }, nullptr,
       nullptr, false, ""},
      {"a folder of that name another user made, at 0700", stranger, [&](const std::string& f) { own(f, 0, 0700); },
       nullptr, nullptr, false, ""},
      {"a link by that name to a folder of the user's", stranger,
       [&](const std::string& f) {
         own(root + "/elsewhere", stranger, 0700);
         (void)!::symlink((root + "/elsewhere").c_str(), f.c_str());
       },
       nullptr, nullptr, false, ""},
  };
  if (nobodyHomeless)
    cases.push_back({"the database's home does not exist", nobodyUid, [&](const std::string&) { earlier("nobody", nobodyUid); },
                     nullptr, nullptr, true, oldBindings});
  else
    std::printf("no user 'nobody' whose home is missing: that case is not run\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(temp)) std::filesystem::remove_all(e.path(), ignored);
    std::filesystem::remove_all(root + "/elsewhere", ignored);
    const std::string folder = temp + "/kilnforge-" + std::to_string(c.uid);
    c.plant(folder);
    const std::vector<std::string> planted = FolderEntries(temp);
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      const int result = AsUser(c.uid, [&] {
        if (!LookAfreshFromTheHomes(c.home, c.xdg, temp.c_str(), work)) return 3;
        const std::string id = SavePrePend_Init();
        if (id != (c.used ? folder + "/game/" : "")) return 4;
        if (!c.used) {
          TheGamesSavesAreKept("");
          const bool saidOnce =
              Failures() == std::vector<std::string>{"WARN Saves are off: '" + folder + "' is not a folder of this user's own\n"};
          return saidOnce ? 0 : 5;
        }
        if (BindingsFound(id) != (run == 0 ? c.before : "{\"kb\":[]}")) return 6;
        if (!TheGamesSavesAreKept(id)) return 7;
        return Failures().empty() ? 0 : 8;
      });
      EXPECT_EQ(result, 0);
    }
    EXPECT_TRUE(FolderEntries(work).empty()) << "nothing in the working folder";
    if (c.used) {
      if (::lstat(folder.c_str(), &info) != 0) {
        ADD_FAILURE() << "no " << folder;
        continue;
      }
      EXPECT_TRUE(S_ISDIR(info.st_mode));
      EXPECT_EQ(info.st_uid, c.uid);
      EXPECT_EQ(info.st_mode & 07777, 0700u) << "no one else's to enter";
    } else {
      EXPECT_EQ(FolderEntries(temp), planted) << "no folder made beside it";
    }
  }
  ::unsetenv("TMPDIR");
  TempDirectory_Init();
  ::setenv("KILNFORGE_SAVE_DIR", SaveDir().c_str(), 1);
  SavePrePend_Reset();
  BufferFile_SetHooks(nullptr);
}

// The game's folder under the data home that holds a player's saves is their save area also when
// it cannot be written: the user's own at 0555, or root's at 0755 (left by a run under sudo that
// kept HOME), under HOME or XDG_DATA_HOME. The high score and the rebinds are read as the game
// reads them, saying nothing; each write is refused with its one line and the files are kept; no
// other folder is made (as another user, in a process of its own).
TEST_F(FileBuiltins, ASaveFolderInTheHomeThatCannotBeWrittenIsStillReadAsTheSaveArea) {
  if (::getuid() != 0) GTEST_SKIP() << "needs to become another user";
  LoadSave_InstallHooks();
  const std::string root = m_folders->root;
  const std::string temp = root + "/tmp", work = root + "/work", home = root + "/home", data = root + "/data";
  const uid_t stranger = UnknownUid(61000);
  ::chmod(root.c_str(), 0711);
  const auto own = [](const std::string& path, uid_t uid, mode_t mode) {
    (void)!::chown(path.c_str(), uid, uid);
    ::chmod(path.c_str(), mode);
  };
  const std::string ini = "[stats]\r\nhigh_score=\"100.000000\"\r\n";
  const std::string bindings = "{\"kb\":[{\"type\":3,\"input_name\":\"Q\",\"button\":81}]}";
  struct Case {
    const char* what;
    bool xdg;  // under XDG_DATA_HOME, else under HOME's .local/share
    uid_t owner;
    mode_t mode;
  };
  const Case cases[] = {
      {"the user's own folder at 0555", false, stranger, 0555},
      {"root's folder at 0755, from a run under sudo that kept HOME", false, 0, 0755},
      {"root's folder at 0755 under XDG_DATA_HOME", true, 0, 0755},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    for (const std::string& folder : {temp, work, home, data}) {
      std::filesystem::remove_all(folder, ignored);
      Directory_CreateTree(folder.c_str());
    }
    own(temp, 0, 01777);
    own(work, stranger, 0755);
    Directory_CreateTree((home + "/.local/share").c_str());
    for (const std::string& folder : {home, home + "/.local", home + "/.local/share"}) own(folder, stranger, 0755);
    const std::string area = (c.xdg ? data : home + "/.local/share") + "/game";
    Directory_CreateTree(area.c_str());
    for (const auto& [name, bytes] : {std::pair{"save.ini", ini}, std::pair{"bindings.json", bindings}}) {
      GameFolders::Write(area + "/" + name, bytes);
      own(area + "/" + name, c.owner, 0644);
    }
    own(area, c.owner, c.mode);
    const int result = AsUser(stranger, [&] {
      if (!LookAfreshFromTheHomes(home.c_str(), c.xdg ? data.c_str() : nullptr, temp.c_str(), work)) return 3;
      const std::string id = SavePrePend_Init();
      if (id != area + "/") return 4;
      Call("ini_open", {Text("save.ini")});
      const double high = Num("ini_read_real", {Text("stats"), Text("high_score"), Real(0)});
      Call("ini_close", {});
      if (high != 100) return 5;
      if (BindingsFound(id) != bindings) return 6;
      if (!Failures().empty()) return 7;  // the reads say nothing
      const std::string file = id + "bindings.json";
      Call("ini_open", {Text("save.ini")});
      Call("ini_write_real", {Text("stats"), Text("high_score"), Real(120)});
      Call("ini_close", {});
      const double w = Num("file_text_open_write", {Text(file.c_str())});
      Call("file_text_write_string", {Real(w), Text("{\"kb\":[]}")});
      if (w < 0 || Num("file_text_close", {Real(w)}) != 0) return 8;
      const std::vector<std::string> refused = {"WARN Could not write file '" + id + "save.ini': Permission denied\n",
                                                "WARN Could not write file '" + file + "': Permission denied\n"};
      return Failures() == refused ? 0 : 9;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameFolders::Read(area + "/save.ini"), ini);
    EXPECT_EQ(GameFolders::Read(area + "/bindings.json"), bindings);
    EXPECT_EQ(FolderEntries(area), (std::vector<std::string>{"bindings.json", "save.ini"})) << "no temporary file left";
    struct stat info;
    ASSERT_EQ(::stat(area.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, c.owner);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_TRUE(FolderEntries(temp).empty()) << "no save area in the temporary folder";
    EXPECT_TRUE(FolderEntries(work).empty()) << "nothing in the working folder";
    EXPECT_EQ(FolderEntries(home + "/.local/share").empty(), c.xdg) << "no other save area under HOME";
  }
  BufferFile_SetHooks(nullptr);
}

// A TMPDIR that is not a full path is not the temporary folder: with no usable home the save area
// is a full path under the next one (`tmp`), where every save, the bindings named by the area's
// own path included, lands once and is found again by the next run; nothing lands in the working
// folder, and the switch to the temporary folder is said once (as another user).
TEST_F(FileBuiltins, ARelativeTmpdirIsNotTheTemporaryFolderOfASaveAreaWithNoHome) {
  if (::getuid() != 0) GTEST_SKIP() << "needs to become another user";
  LoadSave_InstallHooks();
  const std::string root = m_folders->root;
  const std::string temp = root + "/tmp", work = root + "/work";
  const uid_t stranger = UnknownUid(61000);
  ::chmod(root.c_str(), 0711);
  for (const std::string& folder : {temp, work}) Directory_CreateTree(folder.c_str());
  ::chmod(temp.c_str(), 01777);
  (void)!::chown(work.c_str(), stranger, stranger);
  const std::string area = temp + "/kilnforge-" + std::to_string(stranger) + "/game/";
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const int result = AsUser(stranger, [&] {
      ::unsetenv("temp");
      ::setenv("tmp", temp.c_str(), 1);
      if (!LookAfreshFromTheHomes(nullptr, nullptr, "reltmp", work)) return 3;
      static std::vector<std::string> switches;
      Console_SetLogHook([](const char* line) {
        const std::string s = line;
        if (s.rfind("Saves go to the temporary folder", 0) == 0) switches.push_back(s);
        if (SaysAFailure(s)) Failures().push_back(s);
      });
      const std::string id = SavePrePend_Init();
      if (id != area) return 4;
      LoadSave_SetGame("game", false, false);  // looked for again, as after a game change
      if (SavePrePend_Init() != id) return 5;
      if (switches != std::vector<std::string>{"Saves go to the temporary folder: no home is known\n"}) return 6;
      if (BindingsFound(id) != (run == 0 ? "" : "{\"kb\":[]}")) return 7;
      if (!TheGamesSavesAreKept(id)) return 8;
      return Failures().empty() ? 0 : 9;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(FolderEntries(work).empty()) << "nothing in the working folder";
    ASSERT_TRUE(Directory_Exists(area.c_str()));
    EXPECT_EQ(FolderEntries(area), (std::vector<std::string>{"bindings.json", "islands", "save.ini"}));
  }
  BufferFile_SetHooks(nullptr);
}

// A home named with a doubled or trailing slash or a "." step gives the save area in full form,
// so each file is mapped into it once: an open file's full path, mapped again when it is written,
// stays where it is, from the game folder or from a working folder above the area.
TEST_F(FileBuiltins, AHomeNamedWithExtraSlashesOrDotStepsKeepsEachSaveWhereItIsLookedFor) {
  LoadSave_InstallHooks();
  const std::string root = m_folders->root;
  const char* homeWas = std::getenv("HOME");
  const std::string homeBefore = homeWas ? homeWas : "";
  struct Case {
    const char* what;
    std::string home, xdg;  // xdg: empty for unset
    std::string working, area;
  };
  const Case cases[] = {
      {"HOME with a trailing slash", root + "/home/", "", Game(), root + "/home/.local/share/game/"},
      {"HOME with a trailing slash, from the home", root + "/home/", "", root + "/home",
       root + "/home/.local/share/game/"},
      {"XDG_DATA_HOME with doubled slashes and dot steps", root + "/home", root + "//data/./x/../y/", root + "/data",
       root + "/data/y/game/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    std::filesystem::remove_all(root + "/home", ignored);
    std::filesystem::remove_all(root + "/data", ignored);
    Directory_CreateTree(c.working.c_str());
    ASSERT_EQ(::chdir(c.working.c_str()), 0);
    ::unsetenv("KILNFORGE_SAVE_DIR");
    ::setenv("HOME", c.home.c_str(), 1);
    c.xdg.empty() ? ::unsetenv("XDG_DATA_HOME") : ::setenv("XDG_DATA_HOME", c.xdg.c_str(), 1);
    KeepFailures();
    SavePrePend_Reset();
    const std::string id = SavePrePend_Init();
    EXPECT_EQ(id, c.area);
    EXPECT_TRUE(TheGamesSavesAreKept(id));
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
      if (e.is_regular_file()) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{c.area + "bindings.json", c.area + "islands/island.cm", c.area + "save.ini"}));
    EXPECT_TRUE(Failures().empty()) << Failures().front();
    Console_SetLogHook(nullptr);
  }
  ASSERT_EQ(::chdir(Game().c_str()), 0);
  homeWas ? ::setenv("HOME", homeBefore.c_str(), 1) : ::unsetenv("HOME");
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("KILNFORGE_SAVE_DIR", SaveDir().c_str(), 1);
  SavePrePend_Reset();
  BufferFile_SetHooks(nullptr);
}

// A save folder of 1,220 characters keeps the game's saves like any other. One longer than the
// system takes turns saves off with one line: nothing lands in the working folder instead.
TEST_F(FileBuiltins, LongSaveFoldersAreKeptAndOnesTooLongTurnSavesOff) {
  LoadSave_InstallHooks();
  // In steps a file system takes.
  const auto folderOf = [this](size_t length) {
    std::string folder = m_folders->root + "/long";
    while (folder.size() < length) folder += "/" + std::string(std::min<size_t>(200, length - folder.size() - 1), 'd');
    return folder;
  };
  const std::string kept = folderOf(1220);
  ASSERT_EQ(kept.size(), 1220u);
  ::setenv("KILNFORGE_SAVE_DIR", kept.c_str(), 1);
  SavePrePend_Reset();
  const std::string id = SavePrePend_Init();
  EXPECT_EQ(id, kept + "/");
  EXPECT_TRUE(TheGamesSavesAreKept(id));
  for (const size_t length : {size_t{4095}, size_t{4213}}) {
    SCOPED_TRACE(length);
    const std::string tooLong = folderOf(length);
    ::setenv("KILNFORGE_SAVE_DIR", tooLong.c_str(), 1);
    KeepFailures();
    SavePrePend_Reset();
    EXPECT_STREQ(SavePrePend_Init(), "");
    LoadSave_SetGame("game", false, false);  // looked for again once the game is loaded: not said again
    EXPECT_STREQ(SavePrePend_Init(), "");
    EXPECT_FALSE(TheGamesSavesAreKept(SavePrePend_Init()));
    EXPECT_FALSE(LoadSave_WriteSaveFile("a.txt", "a", 1));
    EXPECT_EQ(Num("file_bin_open", {Text("a.bin"), Real(1)}), -1);
    Console_SetLogHook(nullptr);
    EXPECT_EQ(Failures(), std::vector<std::string>{"WARN Saves are off: the folder KILNFORGE_SAVE_DIR names is longer "
                                                   "than the system takes (" +
                                                   std::to_string(length) + " characters)\n"});
    EXPECT_TRUE(FolderEntries(Game()).empty()) << "nothing in the working folder";
  }
  ::setenv("KILNFORGE_SAVE_DIR", SaveDir().c_str(), 1);
  SavePrePend_Reset();
  BufferFile_SetHooks(nullptr);
}

// ---------------------------------------------------------------- saves that fail or are refused
// A write that fails is said once, naming the file and the system's reason, and a text file's
// close answers false; the game goes on.
TEST_F(FileBuiltins, AWriteThatFailsIsSaidWithItsReason) {
  LoadSave_InstallHooks();
  Directory_CreateTree((SaveDir() + "/save.ini").c_str());       // a folder where the file goes
  Directory_CreateTree((SaveDir() + "/bindings.json").c_str());
  GameFolders::Write(SaveDir() + "/islands", "a file where the folder goes");
  Console_SetLogHook([](const char* line) {
    if (std::string(line).rfind("WARN", 0) == 0) Failures().push_back(line);
  });
  Failures().clear();
  const double w = Num("file_text_open_write", {Text("bindings.json")});
  Call("file_text_write_string", {Real(w), Text("{}")});
  EXPECT_EQ(Num("file_text_close", {Real(w)}), 0);
  Call("ini_open", {Text("save.ini")});
  Call("ini_write_real", {Text("settings"), Text("music_volume"), Real(0.25)});
  Call("ini_close", {});
  EXPECT_FALSE(BufferFile_WriteSave("islands/island.cm", "cm", 2));
  Console_SetLogHook(nullptr);
  EXPECT_EQ(Failures(), (std::vector<std::string>{
                            "WARN Could not write file '" + SaveDir() + "/bindings.json': Is a directory\n",
                            "WARN Could not write file '" + SaveDir() + "/save.ini': Is a directory\n",
                            "WARN Could not write file '" + SaveDir() + "/islands/island.cm': Not a directory\n"}));
  // A write that works answers true, and says nothing.
  Failures().clear();
  const double ok = Num("file_text_open_write", {Text("other.json")});
  EXPECT_EQ(Num("file_text_close", {Real(ok)}), 1);
  EXPECT_TRUE(Failures().empty());
  BufferFile_SetHooks(nullptr);
}

// The high score a fresh process reads from the save area's "save.ini" (-1: none).
int HighScoreOfTheNextProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    IniFile ini("save.ini", true);
    const IniKey* k = ini.FindSection("stats", "high_score");
    std::_Exit(k ? std::atoi(k->value) : 255);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

// Each whole-file writer (the INI close, the text file's close, the buffer's save) failing at
// each step of its write: the save before it stays byte for byte, no temporary file is left,
// one line names the file and the true reason, and the next process reads the old save.
TEST_F(FileBuiltins, ASaveThatFailsAtAnyStepKeepsTheSaveBeforeIt) {
  LoadSave_InstallHooks();
  const std::string path = SaveDir() + "/save.ini";
  const std::string old = "[stats]\r\ngames=\"5\"\r\nhigh_score=\"100\"\r\n; a comment the rewrite drops\r\n";
  struct Step {
    BufferFileStep step;
    int error;
  };
  const Step steps[] = {{BufferFileStep::Open, EACCES},  {BufferFileStep::Open, ENOSPC},
                        {BufferFileStep::Write, EIO},    {BufferFileStep::Write, ENOSPC},
                        {BufferFileStep::Write, EFBIG},  {BufferFileStep::Flush, EIO},
                        {BufferFileStep::Close, EDQUOT}, {BufferFileStep::Rename, EXDEV},
                        {BufferFileStep::Rename, EACCES}};
  const std::vector<std::function<bool()>> writers = {
      [&] {
        Call("ini_open", {Text("save.ini")});
        Call("ini_write_real", {Text("stats"), Text("high_score"), Real(54)});
        Call("ini_close", {});
        return true;  // ini_close answers its text whatever the write did
      },
      [&] {
        const double f = Num("file_text_open_write", {Text("save.ini")});
        Call("file_text_write_string", {Real(f), Text(std::string(100000, 'x').c_str())});
        return Num("file_text_close", {Real(f)}) == 0;
      },
      [&] { return !BufferFile_WriteSave("save.ini", "[stats]\r\nhigh_score=\"54\"\r\n", 24); },
  };
  Console_SetLogHook([](const char* line) {
    if (std::string(line).rfind("WARN", 0) == 0) Failures().push_back(line);
  });
  for (const Step& step : steps)
    for (size_t w = 0; w < writers.size(); ++w) {
      SCOPED_TRACE(std::to_string(static_cast<int>(step.step)) + " " + std::strerror(step.error) + ", writer " +
                   std::to_string(w));
      GameFolders::Write(path, old);
      Failures().clear();
      BufferFile_SetFault({step.step, step.error});
      EXPECT_TRUE(writers[w]()) << "the failure is answered";
      BufferFile_SetFault({BufferFileStep::None, 0});
      EXPECT_EQ(GameFolders::Read(path), old);
      EXPECT_EQ(FolderEntries(SaveDir()), std::vector<std::string>{"save.ini"});
      EXPECT_EQ(Failures(), std::vector<std::string>{"WARN Could not write file '" + path +
                                                     "': " + std::strerror(step.error) + "\n"});
    }
  Console_SetLogHook(nullptr);
  EXPECT_EQ(HighScoreOfTheNextProcess(), 100);
  // Without a fault the same writers replace the file, keeping its permissions.
  ::chmod(path.c_str(), 0640);
  writers[0]();
  EXPECT_EQ(GameFolders::Read(path), "[stats]\r\nhigh_score=\"54.000000\"\r\ngames=\"5\"\r\n");
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(FolderEntries(SaveDir()), std::vector<std::string>{"save.ini"});
  EXPECT_EQ(HighScoreOfTheNextProcess(), 54);
  BufferFile_SetHooks(nullptr);
}

// A process killed half-way through its save, and one writing past its file-size limit (SIGXFSZ
// ignored, as the runner does), each leave the old save whole for the next process.
TEST_F(FileBuiltins, ASaveCutOffByAKillOrTheFileSizeLimitKeepsTheSaveBeforeIt) {
  LoadSave_InstallHooks();
  const std::string path = SaveDir() + "/save.ini";
  const std::string old = "[stats]\r\nhigh_score=\"100\"\r\n";
  const std::string big(200000, 'x');
  for (const bool limit : {true, false}) {
    SCOPED_TRACE(limit ? "file-size limit" : "killed");
    GameFolders::Write(path, old);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (limit) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small = {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
      } else {
        BufferFile_SetFault({BufferFileStep::Interrupt, 0});
      }
      Console_SetLogHook([](const char* line) {
        if (std::string(line).rfind("WARN", 0) == 0) Failures().push_back(line);
      });
      Failures().clear();
      const bool ok = BufferFile_WriteSave("save.ini", big.data(), static_cast<int32_t>(big.size()));
      const bool saidIt = Failures() == std::vector<std::string>{"WARN Could not write file '" + path +
                                                                 "': File too large\n"};
      std::_Exit(!ok && saidIt ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (limit) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed and said, not killed: " << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    EXPECT_EQ(GameFolders::Read(path), old);
    EXPECT_EQ(HighScoreOfTheNextProcess(), 100);
    EXPECT_EQ(FolderEntries(SaveDir()).size(), limit ? 1u : 2u) << "a killed writer leaves its temporary file";
  }
  // The next good save of the file removes what the killed one left.
  EXPECT_TRUE(BufferFile_WriteSave("save.ini", old.data(), static_cast<int32_t>(old.size())));
  EXPECT_EQ(FolderEntries(SaveDir()), std::vector<std::string>{"save.ini"});
  BufferFile_SetHooks(nullptr);
}

// A save area whose folder the user may not make says so, not that the file is missing (as a
// user without root: a process of its own).
TEST_F(FileBuiltins, ASaveAreaRefusedForLackOfPermissionSaysSo) {
  if (::getuid() != 0) GTEST_SKIP() << "needs to become another user";
  LoadSave_InstallHooks();
  const std::string locked = m_folders->root + "/locked";
  Directory_CreateTree(locked.c_str());
  ::chmod(m_folders->root.c_str(), 0711);
  ::chmod(locked.c_str(), 0755);  // root's: no one else makes a folder in it
  uid_t stranger = 61000;
  while (::getpwuid(stranger)) ++stranger;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setuid(stranger) != 0) std::_Exit(2);
    ::setenv("KILNFORGE_SAVE_DIR", (locked + "/save").c_str(), 1);
    SavePrePend_Reset();
    Console_SetLogHook([](const char* line) {
      if (std::string(line).rfind("WARN", 0) == 0) Failures().push_back(line);
    });
    Failures().clear();
    const bool wrote = BufferFile_WriteSave("islands/island2-0910.cm", "cm", 2);
    const bool said = Failures() == std::vector<std::string>{"WARN Could not write file '" + locked +
                                                             "/save/islands/island2-0910.cm': Permission denied\n"};
    std::_Exit(!wrote && said ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  SavePrePend_Reset();
  BufferFile_SetHooks(nullptr);
}

// A save file the user made read-only, in a folder the user may write in, is left as it is by
// each whole-file writer: refused with the reason a direct write gives, the old bytes and mode
// kept, no temporary file left (as a user without root, who may not write such a file).
TEST_F(FileBuiltins, ASaveFileMadeReadOnlyIsLeftAsItIs) {
  if (::getuid() != 0) GTEST_SKIP() << "needs to become another user";
  LoadSave_InstallHooks();
  const uid_t stranger = StrangerOwningTheSaveFolder(m_folders->root, SaveDir());
  const std::string path = SaveDir() + "/save.ini";
  const std::string old = "[stats]\r\nhigh_score=\"100\"\r\n";
  const std::vector<std::pair<const char*, std::function<void()>>> writers = {
      {"ini_close",
       [&] {
         Call("ini_open", {Text("save.ini")});
         Call("ini_write_real", {Text("stats"), Text("high_score"), Real(54)});
         Call("ini_close", {});
       }},
      {"file_text_close",
       [&] {
         const double f = Num("file_text_open_write", {Text("save.ini")});
         Call("file_text_write_string", {Real(f), Text("x")});
         Call("file_text_close", {Real(f)});
       }},
      {"a buffer's save", [&] { BufferFile_WriteSave("save.ini", "x", 1); }},
  };
  for (const auto& [what, write] : writers) {
    SCOPED_TRACE(what);
    GameFolders::Write(path, old);
    ASSERT_EQ(::chown(path.c_str(), stranger, stranger), 0);
    ::chmod(path.c_str(), 0444);
    EXPECT_EQ(AsUser(stranger,
                     [&] {
                       KeepFailures();
                       write();
                       return Failures() == std::vector<std::string>{"WARN Could not write file '" + path +
                                                                     "': Permission denied\n"}
                                  ? 0
                                  : 3;
                     }),
              0);
    EXPECT_EQ(GameFolders::Read(path), old);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    EXPECT_EQ(FolderEntries(SaveDir()), std::vector<std::string>{"save.ini"});
  }
  BufferFile_SetHooks(nullptr);
}

// A save file that is there but cannot be read (the user's own at 0200 or 0000, root's 0600 in
// the user's folder) is said once, naming it, however often it is asked after (file_exists, the
// INI's and a text file's opens), and is not taken for a missing one to write over: each
// whole-file writer refuses it with the reason a direct write into a read-only one gives, and
// its bytes and mode stay. The user's own, made readable, reads and is said no more; lost again,
// it is said again (as a user without root, who may not read such a file).
TEST_F(FileBuiltins, ASaveFileThatCannotBeReadIsSaidOnceAndNeverReplaced) {
  if (::getuid() != 0) GTEST_SKIP() << "needs to become another user";
  LoadSave_InstallHooks();
  const uid_t stranger = StrangerOwningTheSaveFolder(m_folders->root, SaveDir());
  const std::string path = SaveDir() + "/save.ini";
  const std::string old = "[stats]\r\nhigh_score=\"100\"\r\n";
  GameFolders::Write(Game() + "/default.ini", "[stats]\r\nhigh_score=\"1\"\r\n");  // for file_copy
  const std::string said = "WARN Could not read file '" + path + "': Permission denied\n";
  const std::string refused = "WARN Could not write file '" + path + "': Permission denied\n";
  struct Case {
    const char* what;
    uid_t owner;
    mode_t mode;
  } cases[] = {{"the user's at 0200", stranger, 0200}, {"the user's at 0000", stranger, 0000}, {"root's at 0600", 0, 0600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFolders::Write(path, old);
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0);
    ::chmod(path.c_str(), c.mode);
    const auto asks = [&] {
      for (int i = 0; i < 3; ++i)
        if (Num("file_exists", {Text("save.ini")}) != 0) return false;
      Call("ini_open", {Text("save.ini")});
      const bool defaulted = Num("ini_read_real", {Text("stats"), Text("high_score"), Real(-1)}) == -1;
      Call("ini_close", {});
      return defaulted && Num("file_text_open_read", {Text("save.ini")}) == -1;
    };
    const auto tried = [&] {
      KeepFailures();
      if (!asks()) return 3;
      Call("ini_open", {Text("save.ini")});
      Call("ini_write_real", {Text("stats"), Text("high_score"), Real(54)});
      Call("ini_close", {});
      const double w = Num("file_text_open_write", {Text("save.ini")});
      Call("file_text_write_string", {Real(w), Text("x")});
      if (Num("file_text_close", {Real(w)}) != 0) return 4;
      if (BufferFile_WriteSave("save.ini", "x", 1)) return 5;
      if (Num("file_copy", {Text("default.ini"), Text("save.ini")}) != -1) return 6;
      if (Failures() != std::vector<std::string>{said, "ERROR!!! :: Failed to open file: save.ini\n", refused, refused,
                                                  refused, refused})
        return 7;
      if (c.owner == 0) return 0;
      // Readable again, it reads; lost again, it is said again.
      Failures().clear();
      ::chmod(path.c_str(), 0600);
      Call("ini_open", {Text("save.ini")});
      const bool read = Num("file_exists", {Text("save.ini")}) == 1 &&
                        Num("ini_read_real", {Text("stats"), Text("high_score"), Real(-1)}) == 100;
      Call("ini_close", {});
      ::chmod(path.c_str(), c.mode);
      if (!read || !Failures().empty()) return 8;
      return asks() && Failures() == std::vector<std::string>{said, "ERROR!!! :: Failed to open file: save.ini\n"} ? 0 : 9;
    };
    EXPECT_EQ(AsUser(stranger, tried), 0);
    EXPECT_EQ(GameFolders::Read(path), old);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.mode);
    EXPECT_EQ(info.st_uid, c.owner);
    EXPECT_EQ(FolderEntries(SaveDir()), std::vector<std::string>{"save.ini"});
  }
  BufferFile_SetHooks(nullptr);
}

// A FIFO, a socket or a device where a save file goes is refused at its open with one line
// naming it: never read (the open does not wait for a writer) nor written, nor replaced.
TEST_F(FileBuiltins, ASaveFileThatIsNotARegularFileIsRefusedWithoutWaiting) {
  LoadSave_InstallHooks();
  const std::string fifo = SaveDir() + "/save.ini";
  Directory_CreateTree(SaveDir().c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  Console_SetLogHook([](const char* line) {
    if (std::string(line).rfind("WARN", 0) == 0) Failures().push_back(line);
  });
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    Failures().clear();
    int32_t size = -7;
    EXPECT_EQ(LoadSave_ReadWholeFile(path.c_str(), &size), nullptr);
    EXPECT_EQ(size, -7);
    LoadSave_Exists(path.c_str());  // answers at once, whatever it answers
    EXPECT_FALSE(BufferFile_WriteWhole(path.c_str(), "x", 1));
    EXPECT_EQ(Failures(), (std::vector<std::string>{"WARN Could not read file '" + path + "': it is not a regular file\n",
                                                    "WARN Could not write file '" + path + "': it is not a regular file\n"}));
  }
  Failures().clear();
  Call("ini_open", {Text("save.ini")});
  EXPECT_EQ(Num("ini_read_real", {Text("stats"), Text("high_score"), Real(3)}), 3);
  Call("ini_write_real", {Text("stats"), Text("high_score"), Real(54)});
  Call("ini_close", {});
  EXPECT_EQ(Failures().size(), 2u) << "one at the read's open, one at the write's";
  struct stat info;
  ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "left in place";
  Console_SetLogHook(nullptr);
  BufferFile_SetHooks(nullptr);
}

// ---------------------------------------------------------------- INI edits
TEST(IniFileEdit, SetValueCommandsAndFlush) {
  GameFolders f;
  IniFile ini("cfg.ini", true);  // missing: empty but keeps its name
  EXPECT_EQ(ini.Sections(), nullptr);
  ini.SetValue("s", "k", nullptr);
  EXPECT_STREQ(ini.FindSection("s", "k")->value, "");
  ini.SetValue("SYSTEM_COMMAND", "INI_FILE_FLUSH", "now");  // not exactly NOW: nothing
  EXPECT_EQ(GameFolders::Read(f.save + "/cfg.ini"), "<missing>");
  EXPECT_EQ(ini.GetSection("SYSTEM_COMMAND"), nullptr);
  ini.SetValue("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
  EXPECT_EQ(GameFolders::Read(f.save + "/cfg.ini"), "[s]\r\nk=\"\"\r\n");
  EXPECT_FALSE(ini.IsDirty());
  EXPECT_FALSE(ini.DeleteKey("s", "nope"));
  EXPECT_FALSE(ini.DeleteSection("nope"));
  EXPECT_FALSE(ini.IsDirty());
  char* text = ini.Flush();
  EXPECT_STREQ(text, "[s]\r\nk=\"\"\r\n");
  MemFree(text);
  // A file read back later parses as written (apart from the order).
  IniFile again("cfg.ini", true);
  ASSERT_NE(again.FindSection("s", "k"), nullptr);
  EXPECT_STREQ(again.FindSection("s", "k")->value, "");
  IniFile end;
  end.LoadFromString("[s]\r\nk=\r\nj=1");
  EXPECT_EQ(end.FindSection("s", "k"), nullptr);  // k= at a line end is dropped
  IniFile last;
  last.LoadFromString("[s]\r\nk=");
  ASSERT_NE(last.FindSection("s", "k"), nullptr);
  EXPECT_STREQ(last.FindSection("s", "k")->value, "");
}

}  // namespace
