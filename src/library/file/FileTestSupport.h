/*
 * Gives each test a fresh temporary root and, while the object lives, points the process at it:
 * working folder, one environment variable and the load/save module's global settings. The
 * destructor moves back, clears those settings and deletes the tree. Because that state is shared
 * by the whole process, lifetimes of two objects must not overlap.
 */
#pragma once
// A throw-away game folder (the working folder while a test runs) and save area.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "library/file/LoadSave.h"
#include "os/FileSystem.h"
#include "testing/TempFolder.h"

namespace filetest {

class GameFolders {
 public:
  // Every path below is made from the root (the tests that become another user empty
  // "<root>/tmp" first).
  GameFolders() : root(kftest::MakeTempFolder("kf_files")) {
    game = root + "/game";
    save = root + "/save";
    Directory_CreateTree(game.c_str());
    char cwd[4096];
    previous = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    if (::chdir(game.c_str()) != 0) ADD_FAILURE() << "chdir";
    ::setenv("KILNFORGE_SAVE_DIR", save.c_str(), 1);
    LoadSave_SetGameDirectory(game.c_str());
    LoadSave_SetProgramDirectory("");
    // Must follow the setenv: this call drops the cached save prefix, so the next save path reads
    // the variable anew.
    LoadSave_SetGame("game", false, false);
  }
  ~GameFolders() {
    if (::chdir(previous.c_str()) != 0) ADD_FAILURE() << "chdir back";
    ::unsetenv("KILNFORGE_SAVE_DIR");
    LoadSave_SetGame("", false, false);
    LoadSave_SetGameDirectory("");
    LoadSave_ClearAllowLists();
    Directory_DeleteTree(root.c_str());
  }

  static void Write(const std::string& path, const std::string& bytes) {
    File_CreatePathDirectories(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // ASSERT_NE returns from Write only; the calling test carries on.
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  static std::string Read(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
  }

  std::string root, game, save, previous;
};

}  // namespace filetest
