/*
 * Exercises name resolution, whole-file access, file handles and the directory helpers against
 * real files and folders. The path tests build a GameFolders, take the expected paths from its
 * game, save and root members, and compare them with what the resolver gives; an empty string
 * stands for a refused name. The allow lists, the cached save prefix, the environment, the working
 * folder and the hooks belong to the whole process, so the order of calls inside a test matters,
 * and several tests undo their changes before they end.
 */
#include "library/file/LoadSave.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "library/buffer/BufferFiles.h"
#include "library/file/FileHandle.h"
#include "library/file/FileTestSupport.h"
#include "os/FileSystem.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"

namespace {

using filetest::GameFolders;

// The return value is dropped because a refused name gives 0 just as a good one does; only the
// empty string tells them apart.
std::string Bundle(const char* name) {
  char out[2048];
  LoadSave_BundlePath(out, sizeof out, name);
  return out;
}
std::string Save(const char* name) {
  char out[2048];
  LoadSave_SavePath(out, sizeof out, name);
  return out;
}

TEST(LoadSavePaths, RelativeNamesReadFromBundleAndWriteToSaveArea) {
  GameFolders f;
  struct Case {
    const char* name;
    std::string bundle, save;
  } cases[] = {
      {"a.txt", f.game + "/a.txt", f.save + "/a.txt"},
      {"sub/b.txt", f.game + "/sub/b.txt", f.save + "/sub/b.txt"},
      {"sub\\c.txt", f.game + "/sub/c.txt", f.save + "/sub/c.txt"},
      {"./sub/../d.txt", f.game + "/d.txt", f.save + "/d.txt"},
  };
  // This test creates none of these files, so a path is given for a name whether or not the file
  // exists. "./sub/../d.txt" is folded to "d.txt" before it is placed under either folder.
  for (const Case& c : cases) {
    EXPECT_EQ(Bundle(c.name), c.bundle) << c.name;
    EXPECT_EQ(Save(c.name), c.save) << c.name;
  }
  // An absolute path into the game folder is redirected into the save area for writing.
  EXPECT_EQ(Save((f.game + "/x.dat").c_str()), f.save + "/x.dat");
  // An absolute path inside the save area is used unchanged.
  EXPECT_EQ(Save((f.save + "/y.dat").c_str()), f.save + "/y.dat");
}

TEST(LoadSavePaths, RelativeNamesBelongToTheGameFolderWhenTheWorkingFolderLiesInsideIt) {
  GameFolders f;
  const std::string inner = f.game + "/build/run";
  Directory_CreateTree(inner.c_str());
  ASSERT_EQ(::chdir(inner.c_str()), 0);
  // The working folder is now two levels below the game folder. Joining the name to it would give
  // build/run/islands/x.obj, which is the mix-up this guards against.
  EXPECT_EQ(Bundle("islands/x.obj"), f.game + "/islands/x.obj");
  EXPECT_EQ(Bundle("./a/../b.txt"), f.game + "/b.txt");
  // A full name into the game folder is still taken as given.
  EXPECT_EQ(Bundle((inner + "/y.txt").c_str()), inner + "/y.txt");
  // The working folder is shared by the whole process, so it goes back before the next test
  // starts.
  ASSERT_EQ(::chdir(f.game.c_str()), 0);
}

TEST(LoadSavePaths, NamesLeavingBothPlacesAreRefused) {
  GameFolders f;
  const std::string sibling = f.root + "/gamex/z.txt";  // shares the game folder's first bytes
  // "sub/../../up.txt" goes down one level and up two, so it ends beside the game folder although
  // it begins with an ordinary folder name. The backslash form must be folded the same way as the
  // one with slashes.
  for (const std::string& name : {std::string("../outside.txt"), std::string("..\\outside.txt"),
                                  std::string("/etc/passwd"), sibling, std::string("sub/../../up.txt")}) {
    EXPECT_EQ(Bundle(name.c_str()), "") << name;
    EXPECT_EQ(Save(name.c_str()), "") << name;
  }
  char out[2048];
  EXPECT_EQ(LoadSave_SavePath(out, sizeof out, ""), -1);
  EXPECT_EQ(LoadSave_SavePath(out, sizeof out, nullptr), -1);
  EXPECT_EQ(LoadSave_BundlePath(out, sizeof out, nullptr), -1);
  // A path that does not fit is refused, never cut.
  const std::string longName(3000, 'a');
  // 3000 characters cannot fit the 2048 bytes that Save offers.
  EXPECT_EQ(Save(longName.c_str()), "");
  // The name alone has 22 characters, so it would overflow 16 bytes even without the save folder
  // in front.
  char small[16];
  LoadSave_SavePath(small, sizeof small, "a_rather_long_name.txt");
  EXPECT_STREQ(small, "");
  // Nothing was written while refusing.
  EXPECT_FALSE(LoadSave_WriteSaveFile("../outside.txt", "x", 1));
  // Looks where the refused name would have led, one level above the game folder.
  EXPECT_EQ(GameFolders::Read(f.root + "/outside.txt"), "<missing>");
}

TEST(LoadSavePaths, UnrestrictedAccessAndAllowLists) {
  GameFolders f;
  const std::string other = f.root + "/other";
  const std::string file = other + "/o.txt";
  // The folder is given without a closing slash, so the match has to end at a separator: "other"
  // must not let "otherwise" in.
  LoadSave_AllowPath(LOADSAVE_SAVE, other.c_str(), true);
  EXPECT_EQ(Save(file.c_str()), file);
  EXPECT_EQ(Save((f.root + "/otherwise/o.txt").c_str()), "");  // a sibling is not inside
  // The two lists are separate: a folder opened for saving is still closed to bundle reads.
  EXPECT_EQ(Bundle(file.c_str()), "");
  // An entry for a single file answers the path question but not the directory one.
  LoadSave_AllowPath(LOADSAVE_BUNDLE, file.c_str(), false);
  EXPECT_EQ(Bundle(file.c_str()), file);
  EXPECT_TRUE(LoadSave_IsAllowedPath(LOADSAVE_BUNDLE, file.c_str()));
  EXPECT_FALSE(LoadSave_IsAllowedDirectory(LOADSAVE_BUNDLE, file.c_str()));
  // With unrestricted access the places outside open up, yet a relative bundle name still starts
  // from the game folder, so "../up.txt" lands in root.
  LoadSave_SetGame("game", false, true);
  EXPECT_EQ(Save("/var/tmp/q.txt"), "/var/tmp/q.txt");
  EXPECT_EQ(Bundle("../up.txt"), f.root + "/up.txt");
}

TEST(LoadSavePaths, BundleFallsBackToCaseInsensitiveMatch) {
  GameFolders f;
  GameFolders::Write(f.game + "/Data/Level1.TXT", "lvl");
  EXPECT_EQ(Bundle("data/level1.txt"), f.game + "/Data/Level1.TXT");
  int32_t size = 0;
  // Reading goes through the same case-insensitive lookup as resolving, here with a backslash as
  // the separator too.
  uint8_t* data = LoadSave_ReadBundleFile("DATA\\LEVEL1.txt", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "lvl");
  MemFree(data);
  // When no file matches, the path keeps the spelling asked for: the folder stays "data" although
  // "Data" exists.
  EXPECT_EQ(Bundle("data/missing.txt"), f.game + "/data/missing.txt");
}

TEST(LoadSavePrefix, FollowsTheDataHomesAndTheOverride) {
  GameFolders f;
  EXPECT_EQ(std::string(SavePrePend_Init()), f.save + "/");
  ::setenv("KILNFORGE_SAVE_DIR", "rel/../saves", 1);  // taken against the working folder
  // The prefix was cached by the call above, so the new variable counts only after a reset.
  SavePrePend_Reset();
  EXPECT_EQ(std::string(SavePrePend_Init()), f.game + "/saves/");
  ::unsetenv("KILNFORGE_SAVE_DIR");
  // Homes that can be made (by any user: under the test's own folder).
  ::setenv("XDG_DATA_HOME", (f.root + "/data/home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (f.root + "/config/home").c_str(), 1);
  // LoadSave_SetGame clears the cached prefix itself, so no reset is needed after changing the
  // homes.
  LoadSave_SetGame("My Game", false, false);
  EXPECT_EQ(std::string(SavePrePend_Init()), f.root + "/data/home/My Game/");
  // The roaming flag alone moves the save area from the data home to the config home.
  LoadSave_SetGame("My Game", true, false);
  EXPECT_EQ(std::string(SavePrePend_Init()), f.root + "/config/home/My Game/");
  LoadSave_SetGame("", false, false);
  EXPECT_STREQ(SavePrePend_Init(), "");
  EXPECT_EQ(Save("a.txt"), "a.txt");  // no game name: the bare relative part
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(LoadSaveFiles, WholeFileReadsWritesAndDeletes) {
  GameFolders f;
  // Neither "deep" nor "er" was made by this test; the write creates the folders it needs.
  ASSERT_TRUE(LoadSave_WriteSaveFile("deep/er/s.bin", "abc", 3));
  EXPECT_EQ(GameFolders::Read(f.save + "/deep/er/s.bin"), "abc");
  EXPECT_TRUE(LoadSave_SavePathWide("deep/er/s.bin"));
  // What was saved is not visible as a bundle file, since the two lookups do not fall back on each
  // other here.
  EXPECT_FALSE(LoadSave_BundlePathWide("deep/er/s.bin"));
  // No read can give a size of -7, so finding it unchanged later proves that a failed read left it
  // alone.
  int32_t size = -7;
  uint8_t* data = LoadSave_ReadSaveFile("deep/er/s.bin", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(data[3], 0);
  MemFree(data);
  size = -7;
  EXPECT_EQ(LoadSave_ReadSaveFile("none.bin", &size), nullptr);
  EXPECT_EQ(size, -7);
  EXPECT_TRUE(LoadSave_DeleteSaveFile("deep/er/s.bin"));
  // The second delete finds nothing and says so.
  EXPECT_FALSE(LoadSave_DeleteSaveFile("deep/er/s.bin"));
}

// A FIFO, a device or a socket in the game's folder (an audio group, a text file, an INI file) is
// refused at its open with one line naming it, without waiting for a writer; a link to a regular
// file reads as the file.
TEST(LoadSaveFiles, ABundleFileThatIsNotARegularFileIsRefusedWithOneLine) {
  GameFolders f;
  GameFolders::Write(f.game + "/real.dat", "abc");
  ASSERT_EQ(::symlink((f.game + "/real.dat").c_str(), (f.game + "/linked.dat").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", (f.game + "/device.dat").c_str()), 0);
  // A plain blocking open for reading would wait here for a writer that never comes, so a mistake
  // in the open would hang the test.
  ASSERT_EQ(::mkfifo((f.game + "/audiogroup2.dat").c_str(), 0644), 0);
  // Static because the hook below is a lambda without captures, which could not reach an ordinary
  // local.
  static std::vector<std::string> lines;
  lines.clear();
  Console_SetLogHook([](const char* line) { lines.push_back(line); });
  for (const char* name : {"device.dat", "audiogroup2.dat"}) {
    SCOPED_TRACE(name);
    lines.clear();
    int32_t size = -7;
    EXPECT_EQ(LoadSave_ReadBundleFile(name, &size), nullptr);
    EXPECT_EQ(size, -7);
    EXPECT_EQ(lines, std::vector<std::string>{"WARN Could not read file '" + f.game + "/" + name +
                                              "': it is not a regular file\n"});
  }
  lines.clear();
  int32_t size = -7;
  uint8_t* data = LoadSave_ReadBundleFile("linked.dat", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)), "abc");
  MemFree(data);
  // A missing file and a folder both give null without a console line, unlike the device and the
  // FIFO above.
  EXPECT_EQ(LoadSave_ReadBundleFile("none.dat", &size), nullptr);
  EXPECT_EQ(LoadSave_ReadBundleFile(".", &size), nullptr) << "a folder, without a line";
  // The streamed front() is evaluated only when the check fails, so it is not called on an empty
  // vector.
  EXPECT_TRUE(lines.empty()) << lines.front();
  Console_SetLogHook(nullptr);
}

TEST(LoadSaveFiles, HooksSendBufferFilesThroughTheSameResolution) {
  GameFolders f;
  LoadSave_InstallHooks();
  EXPECT_TRUE(BufferFile_WriteSave("buf.bin", "xy", 2));
  EXPECT_EQ(GameFolders::Read(f.save + "/buf.bin"), "xy");
  EXPECT_FALSE(BufferFile_WriteSave("../escape.bin", "xy", 2));
  // The hooks outlive the test unless they are taken off again.
  BufferFile_SetHooks(nullptr);
}

TEST(FileHandles, OpenModesAndWriteBack) {
  GameFolders f;
  // A byte order mark is three bytes, so the text handle starts at 3. The next file has only the
  // first two of them, which must count as text and leave the position at 0.
  GameFolders::Write(f.game + "/bom.txt", "\xEF\xBB\xBFhi");
  GameFolders::Write(f.game + "/two.txt", "\xEF\xBB");
  GameFolders::Write(f.game + "/both.txt", "bundle");
  GameFolders::Write(f.save + "/both.txt", "save");
  FileHandle* h = File_Open("bom.txt", "rt");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(File_Tell(h), 3);
  File_Close(h);
  h = File_Open("two.txt", "rt");
  EXPECT_EQ(File_Tell(h), 0);
  File_Close(h);
  EXPECT_EQ(File_Open("missing.txt", "r"), nullptr);

  // Both places hold this name, and the relative one reads the bundle copy; the save copy needs
  // its full path.
  h = File_Open("both.txt", "r");
  char buf[16] = {};
  // Asks for 16 bytes and gets the 6 that are there.
  EXPECT_EQ(File_Read(buf, 1, sizeof buf, h), 6u);
  EXPECT_STREQ(buf, "bundle");
  File_Close(h);
  h = File_Open((f.save + "/both.txt").c_str(), "r");
  EXPECT_EQ(File_GetChar(h), 's');
  File_Close(h);
  EXPECT_EQ(GameFolders::Read(f.save + "/both.txt"), "save");  // read-only: never written

  // Closing a handle opened for writing creates the file even when nothing was written.
  h = File_Open("empty.txt", "w");
  EXPECT_TRUE(File_Close(h));
  EXPECT_EQ(GameFolders::Read(f.save + "/empty.txt"), "");

  h = File_Open("both.txt", "a");  // bundle copy loaded, position at its end
  EXPECT_EQ(File_Tell(h), 6);
  File_WriteText(h, "+");
  File_Close(h);
  // The close replaces the older save copy with the bundle text plus the addition; the bundle
  // itself stays as it was.
  EXPECT_EQ(GameFolders::Read(f.save + "/both.txt"), "bundle+");
  EXPECT_EQ(GameFolders::Read(f.game + "/both.txt"), "bundle");
}

TEST(FileHandles, TextReadsAndWrites) {
  GameFolders f;
  FileHandle* h = File_Open("t.txt", "w");
  // Six characters go in and seven come out: the lone "\n" gains a "\r", while the "\r\n" already
  // there is not doubled.
  EXPECT_EQ(File_WriteText(h, "a\nb\r\nc"), 7);
  EXPECT_EQ(File_WriteText(h, "\n"), 2);
  File_Close(h);
  EXPECT_EQ(GameFolders::Read(f.save + "/t.txt"), "a\r\nb\r\nc\r\n");

  h = File_OpenFromText("  12.5e1x");
  double d = -1;
  // The count covers "12.5e1" without the two leading spaces, and the position stops at the "x".
  EXPECT_EQ(File_ReadReal(h, &d), 6);
  EXPECT_EQ(d, 125);
  EXPECT_EQ(File_GetChar(h), 'x');
  EXPECT_TRUE(File_AtEnd(h));
  EXPECT_EQ(File_GetChar(h), -1);
  File_Close(h);
  h = File_OpenFromText("abc");
  // Text that is no number gives 0, overwrites the earlier 125 with 0 and does not move the
  // position.
  EXPECT_EQ(File_ReadReal(h, &d), 0);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(File_Tell(h), 0);
  EXPECT_FALSE(File_AtLineEnd(h));
  // Origin 2 counts back from the end: 3 characters less 1 gives 2. A target before the start is
  // held at 0.
  EXPECT_EQ(File_Seek(h, 1, 2), 2);
  EXPECT_EQ(File_Seek(h, -5, 0), 0);
  EXPECT_EQ(File_Seek(h, 9, 7), 0);
  File_Close(h);
}

TEST(FileSystem, TreesNamesAndFullPaths) {
  GameFolders f;
  const std::string deep = f.root + "/x/y/z";
  EXPECT_TRUE(Directory_CreateTree(deep.c_str()));
  EXPECT_TRUE(Directory_Exists(deep.c_str()));
  // A tree that already exists counts as success, with or without a closing slash.
  EXPECT_TRUE(Directory_CreateTree((deep + "/").c_str()));
  GameFolders::Write(deep + "/ro.txt", "r");
  ::chmod((deep + "/ro.txt").c_str(), 0444);
  EXPECT_TRUE(Directory_DeleteTree((f.root + "/x").c_str()));
  EXPECT_FALSE(Directory_Exists((f.root + "/x").c_str()));
  EXPECT_FALSE(Directory_DeleteTree((f.root + "/x").c_str()));

  EXPECT_STREQ(Path_GetName("a/b\\c.txt"), "c.txt");
  EXPECT_STREQ(Path_GetExtension("noext"), "");
  // The extension runs from the last dot anywhere in the path, so a dot in a folder name counts
  // when the file name has none.
  EXPECT_STREQ(Path_GetExtension("dir.d/name"), ".d/name");
  char* drive = Path_GetDrive("C:\\x");
  EXPECT_STREQ(drive, "C:");
  std::free(drive);
  char out[64];
  EXPECT_TRUE(Path_MakeFull(out, sizeof out, "a/./b/../c", "/base"));
  EXPECT_STREQ(out, "/base/a/c");
  // Going up from the root stays at the root.
  EXPECT_TRUE(Path_MakeFull(out, sizeof out, "/../..", nullptr));
  EXPECT_STREQ(out, "/");
  // "/abcdef" needs 8 bytes with its NUL, so a capacity of 4 fails.
  EXPECT_FALSE(Path_MakeFull(out, 4, "abcdef", "/"));
}

// The temporary folder is the first of TMPDIR, temp and tmp that is a full path of at most 256
// characters; a relative one would name another folder from each working folder.
TEST(FileSystem, TheTemporaryFolderIsTheFirstFullPathNamedOrTheSystems) {
  // One slash and 256 letters make 257 characters, one over the limit.
  const std::string long257 = "/" + std::string(256, 't');
  std::vector<std::pair<const char*, std::string>> before;  // the names that were set, restored after
  // The values are copied into strings because setenv may invalidate the pointers getenv returned.
  for (const char* name : {"TMPDIR", "temp", "tmp"})
    if (const char* v = std::getenv(name)) before.emplace_back(name, v);
  struct Case {
    const char *tmpdir, *temp, *tmp;  // null: unset
    std::string folder;
  };
  const Case cases[] = {
      {"/var/x", "/ignored", nullptr, "/var/x"},
      {"reltmp", nullptr, nullptr, "/tmp"},
      {"./reltmp", nullptr, nullptr, "/tmp"},
      {"", nullptr, nullptr, "/tmp"},
      {"reltmp", "also/relative", "/var/y", "/var/y"},
      {long257.c_str(), nullptr, nullptr, "/tmp"},
      {nullptr, nullptr, nullptr, "/tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir ? c.tmpdir : "(unset)");
    const std::pair<const char*, const char*> names[] = {{"TMPDIR", c.tmpdir}, {"temp", c.temp}, {"tmp", c.tmp}};
    for (const auto& [name, value] : names) value ? ::setenv(name, value, 1) : ::unsetenv(name);
    // The choice is made again for each case, after all three variables are in place.
    TempDirectory_Init();
    char* folder = TempDirectory_Get();
    EXPECT_EQ(std::string(folder), c.folder);
    std::free(folder);
  }
  // All three are cleared first, so that a name unset before the test does not stay set.
  for (const char* name : {"TMPDIR", "temp", "tmp"}) ::unsetenv(name);
  for (const auto& [name, value] : before) ::setenv(name, value.c_str(), 1);
  TempDirectory_Init();
}

}  // namespace
