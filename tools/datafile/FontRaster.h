#pragma once
// Glyph atlases rasterised with FreeType at build time: one alpha image holding every glyph
// cell of a font, with the metrics the FONT chunk stores.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DataFile {

struct RasterGlyph {
  uint16_t character = 0;
  int16_t x = 0, y = 0, w = 0, h = 0;  // cell on the atlas; h runs from the line top to the glyph bottom
  int16_t shift = 0, offset = 0;
  std::vector<std::pair<int16_t, int16_t>> kerning;  // preceding character, extra advance; sorted
};

struct RasterFont {
  int width = 0, height = 0;   // atlas size
  std::vector<uint8_t> alpha;  // width x height coverage, rows top to bottom
  std::vector<RasterGlyph> glyphs;  // in character order
  int lineHeight = 0, ascender = 0;
};

// Rasterises `characters` (code points up to 0xFFFF; those the face lacks are left out) of the
// font file at `size` points and 96 dpi into an atlas `pageWidth` wide whose height is the
// smallest power of two that holds every cell. Throws CWriteError for an unreadable face.
RasterFont DataFile_RasteriseFont(const std::string& fontFile, float size, const std::vector<uint32_t>& characters,
                                  bool antialias, int pageWidth);

// The atlas as a "RAW " image blob: white pixels carrying the coverage as alpha.
std::vector<uint8_t> DataFile_AtlasBlob(const RasterFont& font);

}  // namespace DataFile
