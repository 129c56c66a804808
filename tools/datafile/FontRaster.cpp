/*
 * Turns a font file into one page of coverage values plus glyph metrics, and that page into an
 * image blob. DataFile_RasteriseFont works in passes: open and size the face, render the wanted
 * characters into separate Bitmaps, place the cells in rows, copy the pixels once the page height
 * is known, and last read the kerning. The bitmaps and out.glyphs lists run in parallel, which the
 * copy and kerning passes depend on. FreeType gives its metrics in 1/64 pixel, so they are brought
 * to whole pixels on the way out.
 */
#include "datafile/FontRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <memory>

#include "datafile/FormWriter.h"

namespace DataFile {
namespace {

struct LibraryDeleter {
  void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceDeleter {
  void operator()(FT_Face f) const { FT_Done_Face(f); }
};

// One rendered glyph before packing.
struct Bitmap {
  uint32_t character;
  FT_UInt index;
  int left, top, width, rows, advance;
  std::vector<uint8_t> alpha;
};

constexpr int kGap = 2;  // drawing samples one texel around each cell

}  // namespace

RasterFont DataFile_RasteriseFont(const std::string& fontFile, float size, const std::vector<uint32_t>& characters,
                                  bool antialias, int pageWidth) {
  FT_Library raw = nullptr;
  if (FT_Init_FreeType(&raw)) throw CWriteError("FreeType could not start");
  std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library(raw);
  FT_Face rawFace = nullptr;
  if (FT_New_Face(raw, fontFile.c_str(), 0, &rawFace)) throw CWriteError("cannot read the font file " + fontFile);
  // Declared after the library so that it is destroyed first: FT_Done_FreeType also frees faces
  // still open, and a later FT_Done_Face would touch freed memory.
  std::unique_ptr<FT_FaceRec_, FaceDeleter> face(rawFace);
  // Written as !(size > 0) so that NaN is refused too.
  if (!(size > 0) || size > 400) throw CWriteError("cannot size the font " + fontFile);
  if (FT_IS_SCALABLE(rawFace)) {
    if (FT_Set_Char_Size(rawFace, 0, FT_F26Dot6(std::lround(size * 64)), 96, 96))
      throw CWriteError("cannot size the font " + fontFile);
  } else {
    // A bitmap face has only its strikes: the one nearest the size asked for (points at 96 dpi).
    if (rawFace->num_fixed_sizes < 1) throw CWriteError("the font " + fontFile + " has no strikes");
    // 12 points at 96 dpi make 16 pixels per em. A tie keeps the earlier strike because the
    // comparison is strict.
    const double want = size * 96.0 / 72.0;
    int best = 0;
    for (int i = 1; i < rawFace->num_fixed_sizes; ++i)
      if (std::fabs(rawFace->available_sizes[i].y_ppem / 64.0 - want) <
          std::fabs(rawFace->available_sizes[best].y_ppem / 64.0 - want))
        best = i;
    if (FT_Select_Size(rawFace, best)) throw CWriteError("cannot size the font " + fontFile);
  }

  RasterFont out;
  out.ascender = int(rawFace->size->metrics.ascender >> 6);
  // Rounds up, while the ascender above rounds down.
  out.lineHeight = int((rawFace->size->metrics.height + 63) >> 6);

  std::vector<uint32_t> chars(characters);
  std::sort(chars.begin(), chars.end());
  chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
  std::vector<Bitmap> bitmaps;
  for (uint32_t c : chars) {
    if (c > 0xFFFF) continue;
    const FT_UInt index = FT_Get_Char_Index(rawFace, c);
    // Glyph index 0 means the face lacks the character; the space is kept regardless.
    if (index == 0 && c != 32) continue;
    const FT_Int32 flags = FT_LOAD_RENDER | (antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    if (FT_Load_Glyph(rawFace, index, flags)) continue;
    const FT_GlyphSlot g = rawFace->glyph;
    Bitmap b{c, index, g->bitmap_left, g->bitmap_top, int(g->bitmap.width), int(g->bitmap.rows),
             int((g->advance.x + 32) >> 6), {}};
    // The next FT_Load_Glyph overwrites the glyph slot, so the pixels are copied out now.
    b.alpha.resize(size_t(b.width) * size_t(b.rows));
    for (int y = 0; y < b.rows; ++y)
      for (int x = 0; x < b.width; ++x) {
        const uint8_t* row = g->bitmap.buffer + ptrdiff_t(y) * g->bitmap.pitch;
        // A mono bitmap packs eight pixels to a byte, leftmost in the high bit: x = 10 is bit 5 of
        // byte 1. Both kinds end up as one byte per pixel.
        uint8_t v = g->bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0) : row[x];
        b.alpha[size_t(y) * size_t(b.width) + size_t(x)] = v;
      }
    bitmaps.push_back(std::move(b));
  }

  // Cells run from the line top, so the glyph sits (ascender - top) rows down its cell; rows
  // above the line top are cut off.
  int penX = kGap, penY = kGap, shelf = 0;
  // Fills rows from left to right. On a page 64 wide, two glyphs 30 wide do not share a row: the
  // first sits at 2, the pen moves to 34, and 34 + 30 + 2 exceeds 64. A glyph without pixels takes
  // no room but still gets its entry, which keeps the two lists in step.
  for (const Bitmap& b : bitmaps) {
    RasterGlyph glyph;
    glyph.character = uint16_t(b.character);
    glyph.shift = int16_t(b.advance);
    glyph.offset = int16_t(b.left);
    if (b.width > 0 && b.rows > 0) {
      const int down = std::max(0, out.ascender - b.top);
      glyph.w = int16_t(b.width);
      // With ascender 20, a glyph with top 14 and 10 rows gets 6 empty rows above it and h = 16;
      // one with top 23 and 25 rows loses 3 and gets h = 22.
      glyph.h = int16_t(down + b.rows - std::max(0, b.top - out.ascender));
      if (b.width + 2 * kGap > pageWidth) throw CWriteError("a glyph of " + fontFile + " is wider than its page");
      if (penX + b.width + kGap > pageWidth) {
        penX = kGap;
        penY += shelf + kGap;
        shelf = 0;
      }
      glyph.x = int16_t(penX);
      glyph.y = int16_t(penY);
      penX += b.width + kGap;
      shelf = std::max(shelf, int(glyph.h));
    }
    out.glyphs.push_back(glyph);
  }
  out.width = pageWidth;
  out.height = 1;
  while (out.height < penY + shelf + kGap) out.height *= 2;
  if (out.height > 8192) throw CWriteError("the glyphs of " + fontFile + " do not fit on one page");
  out.alpha.assign(size_t(out.width) * size_t(out.height), 0);
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    const Bitmap& b = bitmaps[i];
    const RasterGlyph& g = out.glyphs[i];
    const int cut = std::max(0, b.top - out.ascender), down = std::max(0, out.ascender - b.top);
    for (int y = cut; y < b.rows && g.w > 0; ++y)
      std::copy_n(&b.alpha[size_t(y) * size_t(b.width)], b.width,
                  &out.alpha[size_t(g.y + down + y - cut) * size_t(out.width) + size_t(g.x)]);
  }

  if (FT_HAS_KERNING(rawFace)) {
    // Glyph i is the right one of the pair and keeps the entry, keyed by the character before it.
    // As j ascends, entries are added in code point order; amounts that round to zero are dropped.
    for (size_t i = 0; i < bitmaps.size(); ++i)
      for (size_t j = 0; j < bitmaps.size(); ++j) {
        FT_Vector k{};
        if (FT_Get_Kerning(rawFace, bitmaps[j].index, bitmaps[i].index, FT_KERNING_DEFAULT, &k)) continue;
        const long amount = (k.x + 32) >> 6;
        if (amount) out.glyphs[i].kerning.emplace_back(int16_t(bitmaps[j].character), int16_t(amount));
      }
  }
  return out;
}

// The header takes 16 bytes and each pixel four, so a 256 x 128 page gives 131088 bytes.
std::vector<uint8_t> DataFile_AtlasBlob(const RasterFont& font) {
  CByteWriter w;
  w.Bytes("RAW ", 4);
  w.U32(uint32_t(font.width));
  w.U32(uint32_t(font.height));
  w.U32(0);
  for (uint8_t a : font.alpha) {
    w.U8(255), w.U8(255), w.U8(255);
    w.U8(a);
  }
  return w.Bytes();
}

}  // namespace DataFile
