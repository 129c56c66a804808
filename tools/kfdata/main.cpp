// kfdata: builds a game data file from its JSON description.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "Compiled.h"
#include "datafile/Description.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: kfdata <description.json> [-compiled <list>] -o <data.win>\n");
  return 2;
}

// Writes next to the target and renames, so a failed run never leaves half a file behind.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "kfdata: cannot write %s: %s\n", temp.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  int savedErrno = errno;
  ok = std::fclose(f) == 0 && ok;
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  if (ok) savedErrno = errno;
  std::fprintf(stderr, "kfdata: cannot write %s: %s\n", path.c_str(), std::strerror(savedErrno));
  std::remove(temp.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output, compiled;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc)
      output = argv[++i];
    else if (arg == "-compiled" && i + 1 < argc)
      compiled = argv[++i];
    else if (!arg.empty() && arg[0] != '-' && input.empty())
      input = arg;
    else
      return Usage();
  }
  if (input.empty() || output.empty()) return Usage();
  try {
    DataFile::GameData game = DataFile::Description_Load(input);
    if (!compiled.empty()) Compiled_Bind(game, compiled);
    std::vector<uint8_t> bytes = DataFile::DataFile_Write(game);
    if (!WriteFile(output, bytes)) return 1;
    // Audio groups other than the default one go into files of their own beside the game.
    size_t slash = output.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
    for (const auto& [group, file] : DataFile::DataFile_WriteAudioGroups(game))
      if (!WriteFile(folder + "audiogroup" + std::to_string(group) + ".dat", file)) return 1;
    return 0;
  } catch (const CCompiledError& e) {
    std::fprintf(stderr, "kfdata: %s: %s\n", input.c_str(), e.what());
  } catch (const DataFile::CDescriptionError& e) {
    std::fprintf(stderr, "kfdata: %s\n", e.what());
  } catch (const DataFile::CWriteError& e) {
    std::fprintf(stderr, "kfdata: %s: %s\n", input.c_str(), e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kfdata: %s: %s\n", input.c_str(), e.what());
  }
  return 1;
}
