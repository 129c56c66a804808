#pragma once
// A folder of a test's own, made empty under /tmp. Every path the test makes and every removal
// starts from it: an empty or relative root would name the working folder or the system's own
// (an empty one once had a fixture empty "/tmp"), so a folder that cannot be made stops the
// program there.
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kftest {

// "<parent>/<stem>_XXXXXX" made, as its absolute path with no link in it.
inline std::string MakeTempFolder(const std::string& stem, const std::string& parent = "/tmp") {
  std::string pattern = parent + "/" + stem + "_XXXXXX";
  char real[PATH_MAX];
  if (!::mkdtemp(pattern.data()) || !::realpath(pattern.c_str(), real)) {
    std::perror(("the test's folder " + pattern + " cannot be made").c_str());
    std::abort();
  }
  return real;
}

// The same folder, removed with everything in it when it goes.
class TempFolder {
 public:
  explicit TempFolder(const std::string& stem) : m_path(MakeTempFolder(stem)) {}
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace kftest
