#pragma once
// The game's asset manifests beyond what the data description itself holds: sprites drawn by
// the raster library (or PNG files) and packed per texture group, sounds made by the
// synthesiser, shaders written from their uniforms, the island and the other model files of
// the bundle, and the header of asset-index constants. Errors name the manifest file and the
// entry (DataFile::CDescriptionError).
#include <string>
#include <utility>
#include <vector>

#include "datafile/GameData.h"

namespace GameAssets {

// A file of the bundle beside the data file: its path relative to the data file, its bytes.
struct BundleFile {
  std::string path;
  std::string bytes;
};

// Reads `dir`/bundle.json, shaders.json, sprites.json, sounds.json and texgroups.json into
// `game` (its objects and rooms already read). Without `content` only names and indices are
// made (enough for the header): no pictures, sounds or models.
std::vector<BundleFile> Assets_Build(const std::string& dir, DataFile::GameData& game, bool content);

// The bundle alone (bundle.json, `game`'s rooms and objects already read): the island's props
// added to its room and, with `content`, its model, its review picture and the other models.
std::vector<BundleFile> Assets_Bundle(const std::string& dir, DataFile::GameData& game, bool content);

// What the game's scripts rely on: audio groups 1 and 2 hold sounds, the measured sounds have
// a length, every room with layers has "instances". Throws CDescriptionError.
void Assets_Check(const DataFile::GameData& game, const std::string& dir);

// The C++ header of asset-index constants (namespace kfl::asset) and a table of every entry
// for tests. Throws CDescriptionError when two assets of different kinds share a name.
std::string Assets_Header(const DataFile::GameData& game);

}  // namespace GameAssets
