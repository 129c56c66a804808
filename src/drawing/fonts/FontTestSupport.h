#pragma once
// Font tests: a temporary game bundle holding a copy of the test font, set as the game folder
// while it lives.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "library/file/LoadSave.h"

namespace fonttest {

inline constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class Bundle {
 public:
  // False when the machine has no test font.
  bool Make(const char* tag) {
    namespace fs = std::filesystem;
    if (!fs::exists(kDejaVu)) return false;
    dir_ = fs::temp_directory_path() / (std::string("kf_") + tag + "_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::copy_file(kDejaVu, dir_ / "DejaVuSans.ttf", fs::copy_options::overwrite_existing);
    LoadSave_SetGameDirectory(dir_.string().c_str());
    return true;
  }
  void Remove() {
    if (dir_.empty()) return;
    LoadSave_SetGameDirectory("");
    std::filesystem::remove_all(dir_);
    dir_.clear();
  }
  ~Bundle() { Remove(); }
  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace fonttest
