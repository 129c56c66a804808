#pragma once
// The "textures" section of a description: pages, page entries, groups and embedded images.
#include <string>

#include "datafile/GameData.h"

struct json_object;

namespace DataFile {
// Page images are files named relative to the description's folder. Throws CDescriptionError.
void Description_ReadTextures(json_object* section, const std::string& fileName, GameData& game);
// The "fonts" section, after "textures": each font's glyph page is appended (DescriptionFonts.cpp).
void Description_ReadFonts(json_object* section, const std::string& fileName, GameData& game);
// The "backgrounds" list of the description's root, after "textures": each a tile set on a page
// entry, null for an empty slot.
void Description_ReadBackgrounds(json_object* root, const std::string& fileName, GameData& game);
}  // namespace DataFile
