/*
 * Builds the font table from the FONT chunk, one CFontKF per stored record, with the position in
 * the file as the font's index. FONT_Load sizes the table, has ReadRecord fill a font, and only
 * then moves it into its slot under its name. Glyphs and the page entry are kept as pointers into
 * the file image, so the image has to outlive the fonts. The loader must be registered before a
 * data file is read.
 */
#include "runner/datafile/FontChunks.h"

#include <cmath>
#include <memory>

#include "datafile/Format.h"
#include "drawing/fonts/Font.h"
#include "drawing/fonts/GlyphCache.h"
#include "drawing/fonts/TextLayout.h"
#include "graphics/texture/TextureTable.h"
#include "runner/loop/GameStep.h"

namespace {

using namespace DataFile::Font;

// Fills `font` from the record `rec`; glyph records stay in the file image.
bool ReadRecord(CChunkReader& chunk, CChunkReader& rec, bool metrics, CFontKF& font) {
  font.Clear();
  const char* family = rec.String(kFamily);
  if (family) font.m_name = family;
  // The size is a float in the layout with metrics and an integer before it. The sign is dropped
  // either way, so -12 becomes 12.
  font.m_size = metrics ? std::fabs(rec.F32(kSize)) : std::fabs(float(rec.I32(kSize)));
  font.m_bold = rec.Bool(kBold);
  font.m_italic = rec.Bool(kItalic);
  const uint32_t range = rec.U32(kRange);
  // One word packs three values: 0x02010041 gives first character 65, charset 1 and antialias 1.
  // The top byte holds the level plus one, so a zero there, like a zero charset, leaves the value
  // set by Clear.
  if (range & 0xFF0000u) font.m_charset = int32_t((range >> 16) & 0xFF);
  if (range > 0xFFFFFFu) font.m_antialias = int32_t(range >> 24) - 1;
  font.m_first = range & 0xFFFF;
  font.m_last = rec.I32(kLast);
  const uint32_t image = rec.U32(kImage);
  // Offset 0 means no page entry. The sum is made in 64 bits, since an offset near 2^32 would wrap
  // in 32 bits and pass the check.
  if (image) {
    // The page entry lies in TPAG, which the texture loader binds to its page later.
    if (image % 2 || uint64_t(image) + DataFile::Tpag::kRecordSize > chunk.FileSize())
      return rec.Fail(kImage, "the font image names no page entry");
    font.m_image = reinterpret_cast<const TPE*>(chunk.File() + image);
    font.m_imageWidth = font.m_image->width;
    font.m_imageHeight = font.m_image->height;
  }
  font.m_scaleX = rec.F32(kScaleX);
  font.m_scaleY = rec.F32(kScaleY);
  size_t glyphsAt = kGlyphsOld;
  int32_t lineHeight = 0;
  if (metrics) {
    font.m_ascenderOffset = rec.I32(kAscenderOffset);
    font.m_ascender = rec.I32(kAscender);
    font.m_sdfSpread = rec.I32(kSdfSpread);
    font.m_sdfEnabled = font.m_sdfSpread > 0;
    lineHeight = rec.I32(kLineHeight);
    glyphsAt = kGlyphsNew;
  }
  const uint32_t n = rec.U32(glyphsAt);
  if (!rec.Fits(glyphsAt + 4, n, 4)) return false;
  int32_t tallest = 0;
  font.m_glyphs.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t at = rec.U32(glyphsAt + 4 + 4 * size_t(i));
    if (at % 2) return rec.Fail(glyphsAt + 4 + 4 * size_t(i), "glyph %u is not 2-byte aligned", i);
    CChunkReader g = chunk.At(at);
    // A count of 0xFFFF reads as -1 and would turn into a huge length in the size_t product below,
    // so negative counts are refused first.
    const int16_t pairs = int16_t(g.U16(kGlyphKerningCount));
    if (pairs < 0) return g.Fail(kGlyphKerningCount, "glyph %u has a negative kerning count", i);
    // The length covers the fixed part and the kerning pairs behind it, because later kerning
    // searches read the pairs straight from this pointer.
    const uint8_t* bytes = g.Bytes(0, kGlyphSize + kKerningPairSize * size_t(pairs));
    if (!bytes) return false;
    const auto* glyph = reinterpret_cast<const FontGlyph*>(bytes);
    tallest = std::max<int32_t>(tallest, glyph->h);
    font.m_glyphs.push_back(glyph);
  }
  font.m_lineHeight = lineHeight != 0 ? lineHeight : tallest;
  return !chunk.Failed();
}

}  // namespace

bool FONT_Load(CChunkReader& chunk, LoadedGameData& game) {
  const bool metrics = game.header.formatVersion >= kVersionMetrics;
  const uint32_t n = chunk.U32(kOffCount);
  if (!chunk.Fits(kOffTable, n, 4)) return false;
  Font_ResetTable(int32_t(n));
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t offset = chunk.U32(kOffTable + 4 * size_t(i));
    // An absent font leaves its slot empty, so the indices of the fonts after it do not shift.
    if (offset == 0) continue;
    CChunkReader rec = chunk.At(offset);
    auto font = std::make_unique<CFontKF>();
    if (!ReadRecord(chunk, rec, metrics, *font)) {
      // One bad record fails the whole chunk, and the fonts already placed are dropped with it.
      Font_Init();
      return false;
    }
    const char* name = rec.String(kName);
    Font_SetSlot(int32_t(i), std::move(font), name);
  }
  return true;
}

void Font_RegisterChunkLoader() {
  DataFile_RegisterChunkLoader(DataFile::Tag::FONT, FONT_Load);
  Font_SetFrameSource(Game_FrameCount);
}

void Font_FreeGame() {
  Font_FreeAll();
  Text_FreeAll();
}
