// The FONT chunk: a count, a table of record offsets, then each font record (4-aligned) with its
// glyph records after it (2-aligned, in character order).
#include <algorithm>
#include <cstring>

#include "datafile/Format.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"

namespace DataFile {

void DataFile_WriteFonts(CChunk& c, const CChunk& tpag, const std::vector<size_t>& entries, const GameData& game) {
  // Decides both how the size is stored and whether four metric words follow the scales, so the
  // record layout depends on the version in the game's header.
  const bool metrics = game.header.formatVersion >= Font::kVersionMetrics;
  c.U32(uint32_t(game.fonts.size()));
  const size_t table = c.Table(game.fonts.size());
  for (size_t i = 0; i < game.fonts.size(); ++i) {
    const FontDef& f = game.fonts[i];
    if (!f.present) continue;
    // Padding comes before the offset is patched, so that the table points at the record and not
    // at the padding.
    c.Align(4);
    c.PatchOffset(table + 4 * i, c.Size());
    if (f.name.empty()) c.U32(0); else c.StringRef(f.name);
    if (f.family.empty()) c.U32(0); else c.StringRef(f.family);
    if (metrics) c.F32(f.size); else c.I32(int32_t(f.size));
    c.U32(f.bold ? 1 : 0);
    c.U32(f.italic ? 1 : 0);
    // Three fields share one word: first character in the low 16 bits, charset from bit 16,
    // antialias from bit 24. First 32, charset 1 and antialias 2 give 0x02010020.
    c.U32(uint32_t(f.first) | uint32_t(f.charset) << 16 | uint32_t(f.antialias) << 24);
    c.I32(f.last);
    // A negative entry means no texture page entry and is stored as zero.
    if (f.entry < 0) {
      c.U32(0);
    } else {
      if (size_t(f.entry) >= entries.size())
        throw CWriteError("font \"" + f.name + "\" names page entry " + std::to_string(f.entry) +
                          ", which does not exist");
      c.OffsetRef(tpag, entries[size_t(f.entry)]);
    }
    c.F32(f.scaleX);
    c.F32(f.scaleY);
    if (metrics) {
      c.I32(f.ascenderOffset);
      c.I32(f.ascender);
      c.I32(f.sdfSpread);
      c.I32(f.lineHeight);
    }
    // The game data is const, so pointers are sorted instead of the glyphs. The stable sort keeps
    // glyphs with the same character in their given order.
    std::vector<const FontGlyphDef*> glyphs;
    for (const FontGlyphDef& g : f.glyphs) glyphs.push_back(&g);
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const FontGlyphDef* a, const FontGlyphDef* b) { return a->character < b->character; });
    c.U32(uint32_t(glyphs.size()));
    const size_t glyphTable = c.Table(glyphs.size());
    for (size_t g = 0; g < glyphs.size(); ++g) {
      const FontGlyphDef& glyph = *glyphs[g];
      // The pair count goes into a 16-bit field, and the limit keeps it positive when read as
      // signed.
      if (glyph.kerning.size() > 0x7FFF) throw CWriteError("font \"" + f.name + "\" has too many kerning pairs");
      c.PatchOffset(glyphTable + 4 * g, c.Size());
      c.U16(glyph.character);
      // The casts keep the bit pattern of negative values: -1 is stored as 0xFFFF.
      for (int16_t v : {glyph.x, glyph.y, glyph.w, glyph.h, glyph.shift, glyph.offset}) c.U16(uint16_t(v));
      c.U16(uint16_t(glyph.kerning.size()));
      // Sorts a copy, by the preceding character and then by amount. A glyph takes 16 bytes plus 4
      // for each pair, so 28 with three pairs.
      auto pairs = glyph.kerning;
      std::sort(pairs.begin(), pairs.end());
      for (const auto& [before, amount] : pairs) {
        c.U16(uint16_t(before));
        c.U16(uint16_t(amount));
      }
    }
  }
}

}  // namespace DataFile
