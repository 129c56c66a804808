// A test's own folder: made empty and absolute, removed with what is in it, and never an empty
// or relative root to go on with when it cannot be made.
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace TempFolder_test {

namespace fs = std::filesystem;

TEST(TempFolder, TheFolderIsMadeEmptyAbsoluteAndRemovedWithItsContents) {
  std::string path;
  {
    const kftest::TempFolder a("kf_tempfolder"), b("kf_tempfolder");
    path = a.Path();
    EXPECT_NE(a.Path(), b.Path());
    EXPECT_TRUE(fs::path(path).is_absolute()) << path;
    EXPECT_EQ(fs::canonical(path).string(), path);
    EXPECT_EQ(fs::path(path).parent_path(), fs::canonical("/tmp"));
    ASSERT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_empty(path));
    fs::create_directories(path + "/deep/er");
    std::ofstream(path + "/deep/er/file") << "x";
  }
  EXPECT_FALSE(fs::exists(path));
}

// The program stops, saying so, where the folder cannot be made.
TEST(TempFolderDeathTest, AFolderThatCannotBeMadeStopsTheProgram) {
  const kftest::TempFolder dir("kf_tempfolder");
  std::ofstream(dir.Path() + "/file") << "x";
  const struct {
    const char* what;
    std::string parent;
  } cases[] = {
      {"a parent that is not there", dir.Path() + "/missing"},
      {"a parent that is a file", dir.Path() + "/file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(kftest::MakeTempFolder("kf_tempfolder", c.parent), "the test's folder .* cannot be made");
  }
}

}  // namespace TempFolder_test
