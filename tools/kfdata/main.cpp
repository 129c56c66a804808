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
#include "ToolFiles.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: kfdata <description.json> [-compiled <list>] -o <data.win>\n");
  return 2;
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
    if (!Tool_WriteFile("kfdata", output, bytes)) return 1;
    // Audio groups other than the default one go into files of their own beside the game.
    size_t slash = output.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
    for (const auto& [group, file] : DataFile::DataFile_WriteAudioGroups(game))
      if (!Tool_WriteFile("kfdata", folder + "audiogroup" + std::to_string(group) + ".dat", file)) return 1;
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
