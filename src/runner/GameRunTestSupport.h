#pragma once
// Whole games in tests: a game description written to a data file, and the runner run on it
// as the executable would be ("marrowkeel" followed by the arguments).
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/GameData.h"
#include "runner/Runner.h"

namespace gametest {

// "<temp>/kf_<stem>_<pid>.win": distinct per test process.
inline std::filesystem::path TempGamePath(const std::string& stem) {
  return std::filesystem::temp_directory_path() / ("kf_" + stem + "_" + std::to_string(getpid()) + ".win");
}

inline std::string WriteGameFile(const DataFile::GameData& game, const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = DataFile::DataFile_Write(game);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

// Runner_Main over "marrowkeel" and `args`; its exit code.
inline int RunRunner(std::vector<std::string> args) {
  args.insert(args.begin(), "marrowkeel");
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  return Runner_Main(static_cast<int>(argv.size()), argv.data());
}

}  // namespace gametest
