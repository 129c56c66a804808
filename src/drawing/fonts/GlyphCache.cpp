/*
 * Rasterises glyphs with FreeType on demand into equal cells of one texture and reuses the least
 * recently used cell when a new glyph needs room. Use is the way in: it calls AddGlyph for a glyph
 * whose x and y are both -1, then stamps the cell with the frame and moves it to the front of the
 * list. A glyph's position, its entry in m_cellOf and its cell's back pointer must change
 * together, or text samples another glyph's pixels. Before cells are recut, and before pixels that
 * queued quads may still need are overwritten, the vertex batch is flushed.
 */
#include "drawing/fonts/GlyphCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "drawing/fonts/Font.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/VertexBatch.h"

namespace {
FontFrameSource g_frameSource = nullptr;
constexpr uint32_t kClearTexel = 0x00FFFFFFu;  // white, fully transparent
// Rounds 26.6 fixed point up to whole pixels: 64 gives 1 and 65 gives 2.
int32_t Ceil64(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }
}  // namespace

void Font_SetFrameSource(FontFrameSource source) { g_frameSource = source; }
int64_t Font_CurrentFrame() { return g_frameSource ? g_frameSource() : -1; }

FontGlyphCache::FontGlyphCache(FT_FaceRec_* face, int32_t glyphCount, bool sdf, int32_t spread)
    : m_face(face), m_cellOf(static_cast<size_t>(std::max(glyphCount, 0)), nullptr), m_sdf(sdf), m_spread(spread) {}

FontGlyphCache::~FontGlyphCache() {
  Clear();
  if (m_face) FT_Done_Face(m_face);
}

// Only records the values; cells already cut keep their places until the next Reset.
void FontGlyphCache::SetTexture(int32_t index, int32_t width, int32_t height) {
  m_texture = index;
  m_texW = width;
  m_texH = height;
}

// The size must match because rows are addressed with m_texW as the stride. Callers have to handle
// null, which comes back whenever the texture can't be written as 32-bit texels.
uint32_t* FontGlyphCache::Pixels() const {
  DeviceTexture* t = Texture_GetDeviceTexture(m_texture);
  if (!t || !t->pixels || t->width != m_texW || t->height != m_texH || t->format != 6) return nullptr;
  return reinterpret_cast<uint32_t*>(t->pixels);
}

void FontGlyphCache::MoveToFront(GlyphCell* cell) {
  if (cell == m_mru) return;
  if (cell->prev) cell->prev->next = cell->next;
  if (cell->next) cell->next->prev = cell->prev;
  // The tail has to move back before cell->prev is cleared below.
  if (cell == m_lru) m_lru = cell->prev;
  cell->prev = nullptr;
  cell->next = m_mru;
  if (m_mru) m_mru->prev = cell;
  m_mru = cell;
  if (!m_lru) m_lru = cell;
}

void FontGlyphCache::Clear() {
  m_cells.clear();
  // These entries point into m_cells, so they can't outlive it.
  std::fill(m_cellOf.begin(), m_cellOf.end(), nullptr);
  m_mru = m_lru = nullptr;
}

void FontGlyphCache::Reset() {
  // Queued quads refer to the old cell positions, so they must be drawn before the cells move.
  VertexBuilder_Flush();
  for (GlyphCell& c : m_cells)
    if (c.glyph) c.glyph->x = c.glyph->y = -1;
  Clear();
  if (m_cellW <= 0 || m_cellH <= 0) return;
  const int32_t stepX = m_cellW + 2 * m_padX, stepY = m_cellH + 2 * m_padY;
  // At least one cell is made even when it is larger than the texture, so m_lru is never null
  // after a recut. A 256 wide texture with cells 20 wide and padding 2 has a step of 24 and 10
  // columns, at x = 2, 26 and so on to 218.
  const int64_t count = std::max<int64_t>(1, int64_t(m_texH / stepY) * int64_t(m_texW / stepX));
  m_cells.resize(static_cast<size_t>(count));
  int32_t x = m_padX, y = m_padY;
  for (size_t i = 0; i < m_cells.size(); ++i) {
    GlyphCell& c = m_cells[i];
    c.x = x;
    c.y = y;
    // The links can be taken only now that m_cells has its final size; growing it later would move
    // the cells.
    c.prev = i ? &m_cells[i - 1] : nullptr;
    c.next = i + 1 < m_cells.size() ? &m_cells[i + 1] : nullptr;
    x += stepX;
    if (x > m_texW - m_cellW) {
      x = m_padX;
      y += stepY;
    }
  }
  m_mru = &m_cells.front();
  m_lru = &m_cells.back();
}

// Clipped to the texture: a cell larger than the texture writes only what lies on it.
void FontGlyphCache::FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t value) {
  uint32_t* px = Pixels();
  const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int32_t x1 = std::min(x + w, m_texW), y1 = std::min(y + h, m_texH);
  if (!px || x0 >= x1 || y0 >= y1) return;
  for (int32_t r = y0; r < y1; ++r) std::fill_n(px + size_t(r) * size_t(m_texW) + x0, x1 - x0, value);
}

void FontGlyphCache::Use(FontGlyph* glyph, int32_t slot, int64_t frame, bool antialiased) {
  if (slot < 0 || static_cast<size_t>(slot) >= m_cellOf.size()) return;
  // A glyph with no area, such as a space, never takes a cell. AddGlyph may reset the whole table,
  // so the entry is stored after it returns.
  if (glyph->w > 0 && glyph->h > 0 && glyph->x == -1 && glyph->y == -1)
    m_cellOf[static_cast<size_t>(slot)] = AddGlyph(glyph, slot, frame, antialiased);
  GlyphCell* cell = m_cellOf[static_cast<size_t>(slot)];
  if (cell && cell->glyph == glyph) {
    cell->lastUsed = frame;
    MoveToFront(cell);
  }
}

GlyphCell* FontGlyphCache::AddGlyph(FontGlyph* glyph, int32_t slot, int64_t frame, bool antialiased) {
  FT_GlyphSlot g = m_face->glyph;
  const FT_UInt index = FT_Get_Char_Index(m_face, glyph->character);
  bool rendered = FT_Load_Glyph(m_face, index, FT_LOAD_DEFAULT) == 0 &&
                  FT_Render_Glyph(g, antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0;
  // The distance field is made from the bitmap rendered just before, so the plain rendering has to
  // come first.
  if (rendered && m_sdf) rendered = FT_Render_Glyph(g, FT_RENDER_MODE_SDF) == 0;
  const FT_Pos ascender = m_face->size->metrics.ascender;
  // Empty rows between the top of the cell and the bitmap: an ascender of 1216 and a bearing of
  // 896 differ by 320, which is 5 pixels.
  const int32_t lift = rendered ? std::max(0, Ceil64(ascender - g->metrics.horiBearingY)) : 0;
  const int32_t needW = rendered ? static_cast<int32_t>(g->bitmap.width) : 0;
  const int32_t needH = rendered ? lift + static_cast<int32_t>(g->bitmap.rows) : 0;
  // Cells only grow, and each growth drops every cached glyph. A 12 by 16 cell that must take 14
  // by 15 becomes 14 by 16. The first glyph also lands here, as there are no cells yet.
  if (needW > m_cellW || needH > m_cellH || m_cells.empty()) {
    m_cellW = std::max({m_cellW, needW, 1});
    m_cellH = std::max({m_cellH, needH, 1});
    Reset();
  }

  GlyphCell* cell = m_lru;
  MoveToFront(cell);
  if (cell->glyph) {
    // Quads already queued this frame still sample the old pixels.
    if (frame < 0 || cell->lastUsed == frame) VertexBuilder_Flush();
    // Marks the evicted glyph as uncached, so its next Use rasterises it again.
    cell->glyph->x = cell->glyph->y = -1;
    if (cell->glyphIndex >= 0) m_cellOf[static_cast<size_t>(cell->glyphIndex)] = nullptr;
  }
  cell->glyph = glyph;
  cell->glyphIndex = slot;
  cell->lastUsed = frame;
  // Set even when rendering failed: the glyph then keeps a blank cell and isn't tried again until
  // it is evicted.
  glyph->x = static_cast<int16_t>(cell->x);
  glyph->y = static_cast<int16_t>(cell->y);
  const int32_t rx = cell->x - m_padX, ry = cell->y - m_padY;
  const int32_t rw = m_cellW + 2 * m_padX, rh = m_cellH + 2 * m_padY;
  // Clears the padding too, so that filtering at a glyph's edge finds no remains of the previous
  // one.
  FillRect(rx, ry, rw, rh, kClearTexel);

  uint32_t* px = Pixels();
  if (rendered) {
    const FT_Bitmap& bm = g->bitmap;
    glyph->w = static_cast<int16_t>(bm.width);
    glyph->shift = static_cast<int16_t>(Ceil64(g->metrics.horiAdvance));
    glyph->offset = static_cast<int16_t>(Ceil64(g->metrics.horiBearingX));
    glyph->h = static_cast<int16_t>(needH);
    const int32_t rows = std::min(static_cast<int32_t>(bm.rows), m_cellH - lift);
    const int32_t cols = std::min(static_cast<int32_t>(bm.width), m_cellW);
    for (int32_t r = 0; px && r < rows; ++r) {
      const int32_t ty = cell->y + lift + r;
      if (ty < 0 || ty >= m_texH) continue;
      const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      for (int32_t c = 0; c < cols; ++c) {
        const int32_t tx = cell->x + c;
        if (tx < 0 || tx >= m_texW) continue;
        int32_t a = -1;
        // Brings each bitmap depth to 0 to 255: a 2-bit 3 times 85 and a 4-bit 15 times 17 both
        // give 255. An unhandled mode leaves a at -1 and the texel clear.
        switch (bm.pixel_mode) {
          case FT_PIXEL_MODE_MONO: a = (src[c >> 3] >> (7 - (c & 7))) & 1 ? 255 : 0; break;
          case FT_PIXEL_MODE_GRAY2: a = ((src[c >> 2] >> (6 - 2 * (c & 3))) & 3) * 85; break;
          case FT_PIXEL_MODE_GRAY4: a = ((src[c >> 1] >> (4 - 4 * (c & 1))) & 15) * 17; break;
          case FT_PIXEL_MODE_GRAY:
          case FT_PIXEL_MODE_LCD:
          case FT_PIXEL_MODE_LCD_V: a = src[c]; break;
          default: break;
        }
        if (a >= 0) px[size_t(ty) * size_t(m_texW) + size_t(tx)] = kClearTexel | (uint32_t(a) << 24);
      }
    }
  }
  // Uploads the padded rectangle and not just the bitmap, so the cleared border reaches the device
  // as well.
  if (DeviceTexture* t = Texture_GetDeviceTexture(m_texture)) {
    const int32_t x0 = std::max(rx, 0), y0 = std::max(ry, 0);
    const int32_t x1 = std::min(rx + rw, m_texW), y1 = std::min(ry + rh, m_texH);
    if (x0 < x1 && y0 < y1) Texture_UploadRect(t, x0, y0, x1 - x0, y1 - y0);
  }
  return cell;
}
