#pragma once
// The glyph cache of a run-time font: one texture cut into equal cells, each holding one
// rasterised glyph, recycled least recently used first. Main thread only.
#include <cstdint>
#include <vector>

struct FontGlyph;
struct FT_FaceRec_;

struct GlyphCell {
  GlyphCell* next = nullptr;  // towards the least recently used end
  GlyphCell* prev = nullptr;
  FontGlyph* glyph = nullptr;
  int32_t glyphIndex = -1;  // slot of the glyph in the font's table
  int32_t x = 0, y = 0;
  int64_t lastUsed = -1;
};

class FontGlyphCache {
 public:
  // Takes the face; the texture stays the font's.
  FontGlyphCache(FT_FaceRec_* face, int32_t glyphCount, bool sdf, int32_t spread);
  ~FontGlyphCache();
  FontGlyphCache(const FontGlyphCache&) = delete;
  FontGlyphCache& operator=(const FontGlyphCache&) = delete;

  void SetTexture(int32_t index, int32_t width, int32_t height);
  // The glyph at `slot` was asked for: rasterised when not cached, then marked used.
  void Use(FontGlyph* glyph, int32_t slot, int64_t frame, bool antialiased);
  GlyphCell* AddGlyph(FontGlyph* glyph, int32_t slot, int64_t frame, bool antialiased);
  // Drops every cached glyph and cuts the texture into cells of the current size.
  void Reset();
  // Forgets the cells without touching the glyphs (their records are going away).
  void Clear();

  FT_FaceRec_* Face() const { return m_face; }
  int32_t TextureIndex() const { return m_texture; }
  int32_t CellCount() const { return static_cast<int32_t>(m_cells.size()); }
  int32_t CellWidth() const { return m_cellW; }
  int32_t CellHeight() const { return m_cellH; }
  bool SDF() const { return m_sdf; }
  void SetSDF(bool on) { m_sdf = on; }
  int32_t Spread() const { return m_spread; }
  void SetSpread(int32_t spread) { m_spread = spread; }

 private:
  void MoveToFront(GlyphCell* cell);
  void FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t value);
  uint32_t* Pixels() const;

  FT_FaceRec_* m_face;
  std::vector<GlyphCell> m_cells;
  std::vector<GlyphCell*> m_cellOf;  // per glyph slot, null until cached
  GlyphCell* m_mru = nullptr;
  GlyphCell* m_lru = nullptr;
  int32_t m_texture = -1;
  int32_t m_texW = 0, m_texH = 0;
  int32_t m_cellW = -1, m_cellH = 0;
  int32_t m_padX = 2, m_padY = 2;
  bool m_sdf;
  int32_t m_spread;
};

// The frame number cells are stamped with; without a source every use counts as this frame,
// so a reused cell always submits the batch first.
using FontFrameSource = int64_t (*)();
void Font_SetFrameSource(FontFrameSource source);
int64_t Font_CurrentFrame();
