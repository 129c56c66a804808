// kfdata: builds a game data file from its JSON description.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Compiled.h"
#include "datafile/Description.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"
#include "gameassets/GameAssets.h"
#include "ToolFiles.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kfdata <description.json> [-assets <folder>] [-header <file.h>] [-compiled <list>] "
               "[-inert-object <object>] -o <data.win>\n");
  return 2;
}

// The header is rewritten only when it changed, so the code that includes it is not rebuilt
// for nothing.
bool WriteIfChanged(const std::string& path, const std::string& text) {
  std::ifstream old(path, std::ios::binary);
  std::ostringstream before;
  before << old.rdbuf();
  if (old && before.str() == text) return true;
  old.close();
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  return Tool_WriteFile("kfdata", path, text);
}

// The object of that name left without events, its compiled events bound and then dropped (a
// game whose tests start from an inert first room); a name no object has is refused.
bool InertObject(DataFile::GameData& game, const std::string& name) {
  for (DataFile::ObjectDef& object : game.objects)
    if (object.present && object.name == name) {
      object.events.clear();
      return true;
    }
  std::fprintf(stderr, "kfdata: -inert-object: no object is named \"%s\"\n", name.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output, compiled, assets, header;
  std::vector<std::string> inertObjects;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc)
      output = argv[++i];
    else if (arg == "-compiled" && i + 1 < argc)
      compiled = argv[++i];
    else if (arg == "-assets" && i + 1 < argc)
      assets = argv[++i];
    else if (arg == "-header" && i + 1 < argc)
      header = argv[++i];
    else if (arg == "-inert-object" && i + 1 < argc)
      inertObjects.push_back(argv[++i]);
    else if (!arg.empty() && arg[0] != '-' && input.empty())
      input = arg;
    else
      return Usage();
  }
  // The header alone needs no data file (the game's code is built from it before its data).
  if (input.empty() || (output.empty() && header.empty()) || (!header.empty() && assets.empty())) return Usage();
  try {
    DataFile::GameData game = DataFile::Description_Load(input);
    std::vector<GameAssets::BundleFile> bundle;
    if (!assets.empty()) {
      bundle = GameAssets::Assets_Build(assets, game, !output.empty());
      GameAssets::Assets_Check(game, assets);
    }
    if (!header.empty() && !WriteIfChanged(header, GameAssets::Assets_Header(game))) return 1;
    if (output.empty()) return 0;
    if (!compiled.empty()) Compiled_Bind(game, compiled);
    for (const std::string& object : inertObjects)
      if (!InertObject(game, object)) return 1;
    std::vector<uint8_t> bytes = DataFile::DataFile_Write(game);
    if (!Tool_WriteFile("kfdata", output, bytes)) return 1;
    // Audio groups other than the default one go into files of their own beside the game, and
    // so do the bundle's models.
    size_t slash = output.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
    for (const auto& [group, file] : DataFile::DataFile_WriteAudioGroups(game))
      if (!Tool_WriteFile("kfdata", folder + "audiogroup" + std::to_string(group) + ".dat", file)) return 1;
    for (const GameAssets::BundleFile& f : bundle) {
      const std::string path = folder + f.path;
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
      if (!Tool_WriteFile("kfdata", path, f.bytes)) return 1;
    }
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
