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
}  // namespace DataFile
