/*
 * Keeps the table of fonts and measures and draws single lines of text with them. A font takes its
 * glyphs from sprite frames, from a texture page or from a run-time glyph cache, and GetGlyph is
 * the common lookup for measuring and drawing. The line-drawing methods pack their options into a
 * LineStyle and pass it to DrawStyled, which wraps DrawGlyphs in shader passes for distance-field
 * fonts. DrawGlyphs walks a pen along the text and emits a quad or a sprite frame per visible
 * glyph. Table slots are addressed by index, and an index stays put when other fonts are deleted.
 */
#include "drawing/fonts/Font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "drawing/sprites/CSprite.h"
#include "drawing/fonts/FontSDF.h"
#include "drawing/fonts/GlyphCache.h"
#include "graphics/texture/TextureDraw.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/vertex/VertexBuffer.h"
#include "library/text/Utf8.h"

namespace {

// The position in this vector is the font index that callers hold. A deleted font leaves a null
// slot, and g_names must keep the same length because both are read with the same index.
std::vector<std::unique_ptr<CFontKF>> g_fonts;
std::vector<std::string> g_names;
SpriteFrameDrawFn g_drawFrame = nullptr;
SpriteFrameBoxFn g_frameBox = nullptr;

constexpr uint32_t kMissingGlyph = 0x25AF;
constexpr float kDegToRad = 3.1415927f / 180.0f;

// Glyph records of a font not read from the data file, laid out as in the file.
void BuildOwnedGlyphs(CFontKF& font, const std::vector<FontGlyph>& glyphs) {
  // A record takes 8 elements of m_ownedGlyphs, so glyph 2 starts at element 16. The pointers in
  // m_glyphs lead into this vector: resizing it later without rebuilding them would leave them
  // dangling.
  font.m_ownedGlyphs.assign(glyphs.size() * 8, 0);
  if (!glyphs.empty()) std::memcpy(font.m_ownedGlyphs.data(), glyphs.data(), glyphs.size() * sizeof(FontGlyph));
  font.m_glyphs.clear();
  for (size_t i = 0; i < glyphs.size(); ++i)
    font.m_glyphs.push_back(reinterpret_cast<const FontGlyph*>(font.m_ownedGlyphs.data() + 8 * i));
}

int32_t Append(std::unique_ptr<CFontKF> font) {
  // An invalid font is destroyed here and takes no slot. Otherwise the font goes at the end, even
  // if earlier slots are empty: with three slots in the table it gets index 3 and the name
  // "__newfont3".
  if (!font->IsValid()) return -1;
  const int32_t index = static_cast<int32_t>(g_fonts.size());
  g_fonts.push_back(std::move(font));
  g_names.push_back("__newfont" + std::to_string(index));
  return index;
}

bool Replace(int32_t index, std::unique_ptr<CFontKF> font) {
  // A deleted slot is refused as well as an index out of range. On success the old font is
  // destroyed and the slot keeps its name.
  if (!Font_Exists(index) || !font->IsValid()) return false;
  g_fonts[static_cast<size_t>(index)] = std::move(font);
  return true;
}

// Consecutive code points from `first`, one per frame of the sprite.
std::string FrameCharacters(int32_t sprite, uint32_t first) {
  const CSprite* s = Sprite_Get(sprite);
  std::string text;
  const int32_t n = s ? s->m_frameCount : 0;
  // A code point needs at most 4 bytes in UTF-8, so ten frames reserve 41 bytes, and the string is
  // then cut to what was written. A missing sprite gives an empty string.
  text.resize(static_cast<size_t>(std::max(n, 0)) * 4 + 1);
  char* cursor = text.data();
  for (int32_t i = 0; i < n; ++i) UTF8_PutChar(&cursor, first + static_cast<uint32_t>(i));
  text.resize(static_cast<size_t>(cursor - text.data()));
  return text;
}

}  // namespace

CFontKF::CFontKF() = default;

// Builds one glyph per sprite frame, pairing frame j with the j-th character. A missing or empty
// sprite marks the font invalid, which makes Append and Replace reject it.
CFontKF::CFontKF(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
  m_spriteIndex = sprite;
  const CSprite* s = Sprite_Get(sprite);
  if (!s || s->m_frameCount <= 0) {
    m_valid = false;
    return;
  }
  std::vector<uint32_t> codes;
  // Cut to 16 bits because FontGlyph stores the character in that size.
  for (const char* p = characters ? characters : ""; *p;) codes.push_back(UTF8_GetChar(&p) & 0xFFFF);
  const bool hasSpace = std::find(codes.begin(), codes.end(), 32u) != codes.end();
  // The shorter list decides: 10 frames with 12 characters give 10 glyphs, and surplus frames are
  // ignored in the same way.
  const size_t n = std::min(static_cast<size_t>(s->m_frameCount), codes.size());
  std::vector<FontGlyph> glyphs;
  int16_t widest = 0;
  // Runs one extra round when the characters include no space. That round adds a space glyph which
  // has no frame of its own.
  for (size_t j = 0; j < n + (hasSpace ? 0 : 1); ++j) {
    FontGlyph g{};
    g.character = static_cast<uint16_t>(j < n ? codes[j] : 32);
    // In a sprite font w holds the frame number, not a width. DrawGlyphs passes it on as the frame
    // to draw.
    g.w = static_cast<int16_t>(j);
    g.h = static_cast<int16_t>(s->m_height);
    g.shift = static_cast<int16_t>(s->m_width + separation);
    float l = 0, t = 0, r = 0, b = 0;
    if (j < n && proportional) {
      if (!g_frameBox || !g_frameBox(sprite, static_cast<int32_t>(j), &l, &t, &r, &b))
        l = s->m_bboxLeft, t = s->m_bboxTop, r = s->m_bboxRight + 1, b = s->m_bboxBottom + 1;
      g.shift = static_cast<int16_t>(r - l + static_cast<float>(separation));
      g.offset = static_cast<int16_t>(-l);
    }
    if (j < n && g.character != 32) widest = std::max(widest, g.shift);
    glyphs.push_back(g);
  }
  // The added space becomes as wide as the widest other glyph. This relies on it still being the
  // last record, so it has to happen before the sort.
  if (!hasSpace) glyphs.back().shift = widest;
  // GetGlyph searches by halves and needs ascending characters. A stable sort keeps duplicates in
  // their given order, so the first frame listed for a character is the one found.
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; });
  BuildOwnedGlyphs(*this, glyphs);
  m_lineHeight = s->m_height;
  m_first = glyphs.front().character;
  m_last = static_cast<int32_t>(m_first) + static_cast<int32_t>(glyphs.size());
}

CFontKF::~CFontKF() {
  if (m_cache) m_cache->Clear();
  if (m_ownedTexture >= 0) Texture_Free(m_ownedTexture);
}

void CFontKF::Clear() {
  if (m_cache) m_cache->Clear();
  m_cache.reset();
  m_fileData.clear();
  m_freeType = false;
  if (m_ownedTexture >= 0) Texture_Free(m_ownedTexture);
  // Marks the texture as released, so that the destructor or a second Clear does not free it
  // again.
  m_ownedTexture = -1;
  m_ownedImage.reset();
  m_ownedGlyphs.clear();
  m_name.clear();
  m_image = nullptr;
  m_glyphs.clear();
  m_size = 12;
  m_ascenderOffset = m_ascender = 0;
  m_sdfSpread = 0;
  m_sdfEnabled = false;
  m_effects = FontEffectSettings{};
  m_charset = m_antialias = 0;
  m_first = 32;
  m_last = 128;
  m_spriteIndex = -1;
  m_imageWidth = m_imageHeight = 0;
  m_lineHeight = 0;
  m_scaleX = m_scaleY = 1;
  m_halfTexel = 0;
  m_bold = m_italic = false;
  m_valid = true;
}

// Falls back to kMissingGlyph when the font lacks the character, and returns null when it lacks
// that as well. Callers must handle null; measuring counts it as zero width.
const FontGlyph* CFontKF::GetGlyph(uint32_t character) const {
  auto find = [this](uint32_t c) -> int32_t {
    // Fonts mostly hold runs of consecutive characters: the slot at c's distance from the first
    // is tried before the search, and taken only when it is the first record of c.
    if (!m_glyphs.empty()) {
      // Unsigned arithmetic lets one comparison cover both ends. In a font starting at 32,
      // character 65 guesses slot 33, while character 10 wraps to a huge number and fails the size
      // test.
      const size_t guess = c - m_glyphs.front()->character;
      if (guess < m_glyphs.size() && m_glyphs[guess]->character == c &&
          (guess == 0 || m_glyphs[guess - 1]->character != c))
        return int32_t(guess);
    }
    auto it = std::lower_bound(m_glyphs.begin(), m_glyphs.end(), c,
                               [](const FontGlyph* g, uint32_t v) { return g->character < v; });
    return it != m_glyphs.end() && (*it)->character == c ? int32_t(it - m_glyphs.begin()) : -1;
  };
  int32_t slot = find(character);
  if (slot < 0) slot = find(kMissingGlyph);
  if (slot < 0) return nullptr;
  const FontGlyph* g = m_glyphs[size_t(slot)];
  // Run-time glyph records are the font's own storage: caching writes their cell and metrics.
  if (m_cache) m_cache->Use(const_cast<FontGlyph*>(g), slot, Font_CurrentFrame(), m_antialias != 0);
  return g;
}

int32_t CFontKF::GetCacheTexture() const { return m_cache ? m_cache->TextureIndex() : -1; }

// Looks up the pair for the character drawn just before this glyph. The glyph's pairs must be in
// ascending order of `before`, because the search is binary.
const FontKerningPair* CFontKF::FindKerning(uint32_t before, const FontGlyph* glyph) {
  if (!glyph || glyph->kerningCount <= 0) return nullptr;
  const FontKerningPair* first = glyph->Pairs();
  const FontKerningPair* last = first + glyph->kerningCount;
  const int32_t key = static_cast<int16_t>(before);
  const FontKerningPair* it =
      std::lower_bound(first, last, key, [](const FontKerningPair& p, int32_t v) { return p.before < v; });
  return it != last && it->before == key ? it : nullptr;
}

int32_t CFontKF::GetAdvance(uint32_t character) const {
  const FontGlyph* g = GetGlyph(character);
  return g ? g->shift : 0;
}

int32_t CFontKF::MeasureLine(const uint32_t* text, float spacing) const {
  if (!text || !*text) return 0;
  int32_t w = 0;
  for (const uint32_t* p = text; *p; ++p) {
    // The width is cut to a whole number after every glyph. Two glyphs of advance 7 at scale 1.5
    // give 10 and then 20, where MeasureRun gives 21, so the two results are not interchangeable.
    w = static_cast<int32_t>(static_cast<float>(GetAdvance(*p)) * m_scaleX + static_cast<float>(w));
    if (p[1]) w = static_cast<int32_t>(static_cast<float>(w) + spacing);
  }
  return w;
}

float CFontKF::MeasureRun(const uint32_t* text, int32_t count, float spacing) const {
  float w = 0;
  // Stops after count characters or at the terminating zero, whichever comes first. Spacing is
  // added only between characters that are both inside the run.
  for (int32_t i = 0; i < count && text[i]; ++i) {
    w += static_cast<float>(GetAdvance(text[i])) * m_scaleX;
    if (i + 1 < count && text[i + 1]) w += spacing;
  }
  return w;
}

// Finds the texture, the size of a texel and the origin that glyph cells are relative to. On false
// the outputs are left alone and DrawGlyphs draws nothing.
bool CFontKF::Page(void** texture, float* texelW, float* texelH, float* pageX, float* pageY) const {
  if (m_cache) {
    TextureEntry* e = m_cache->TextureIndex() >= 0 ? Texture_Get(m_cache->TextureIndex(), false, false, false, true)
                                                   : nullptr;
    if (!e || !e->texture) return false;
    *texture = e->texture;
    *texelW = e->texelWidth;
    *texelH = e->texelHeight;
    *pageX = *pageY = 0;
    return true;
  }
  // Only page entries the texture table knows were bound to a loaded page.
  if (!m_image || (!m_ownedImage && !TPE_IsKnown(m_image))) return false;
  TextureEntry* e = Texture_Get(m_image->texture, false, false, false, true);
  if (!e || !e->texture) return false;
  *texture = e->texture;
  *texelW = e->texelWidth;
  *texelH = e->texelHeight;
  *pageX = m_image->x;
  *pageY = m_image->y;
  return true;
}


// How one line is drawn: scales (the font's included), angle in degrees, the pixels the pen is
// lifted by before scaling, spacing, and either one colour or a gradient over `width` pixels.
struct CFontKF::LineStyle {
  float sx, sy, angle;
  float lift;
  // Extra pixels after each character, and further ones after a space. Neither is multiplied by
  // the scale.
  float spacing = 0, spaceAdvance = 0;
  bool gradient = false;
  uint32_t colours[4];  // the colour in [0], or the four gradient corners
  float alpha;
  float width = 0;
};

void CFontKF::DrawLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha) const {
  DrawLineTransformed(x, y, text, m_scaleX, m_scaleY, 0.0f, colour, alpha);
}

void CFontKF::DrawLineTransformed(float x, float y, const uint32_t* text, float sx, float sy, float angle,
                                  uint32_t colour, float alpha) const {
  const LineStyle style{sx, sy, angle, float(m_ascenderOffset), 0, 0, false, {colour, 0, 0, 0}, alpha};
  DrawStyled(x, y, text, style);
}

void CFontKF::DrawLineColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha) const {
  DrawLineTransformedColour(x, y, text, m_scaleX, m_scaleY, 0.0f, c1, c2, c3, c4, alpha);
}

void CFontKF::DrawLineTransformedColour(float x, float y, const uint32_t* text, float sx, float sy, float angle,
                                        uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const {
  // Checked here as well as in DrawStyled, because the width loop reads the text first.
  if (!text) return;
  int32_t width = 0;
  for (const uint32_t* p = text; *p; ++p) width += int32_t(float(GetAdvance(*p)) * m_scaleX);
  LineStyle style{sx, sy, angle, float(m_ascenderOffset), 0, 0, true, {c1, c2, c3, c4}, alpha};
  style.width = float(width);
  DrawStyled(x, y, text, style);
}

void CFontKF::DrawLineSpaced(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float spacing,
                             float spaceAdvance) const {
  // The lift is negative when the line is taller than its ascender parts, which lowers the text. A
  // line height of 20, ascender 15 and ascender offset 2 give -3, so the pen starts 3 scaled
  // pixels below y.
  const LineStyle style{m_scaleX, m_scaleY, 0.0f, -float(m_lineHeight - m_ascender - m_ascenderOffset),
                        spacing, spaceAdvance, false, {colour, 0, 0, 0}, alpha};
  DrawStyled(x, y, text, style);
}

void CFontKF::DrawStyled(float x, float y, const uint32_t* text, const LineStyle& style) const {
  if (!text) return;
  if (IsSpriteFont() || !m_sdfEnabled) {
    DrawGlyphs(x, y, text, style);
    return;
  }
  // Distance-field text: the drop shadow first, then the glyphs, each in its shader pass.
  struct Pass {
    Pass(const CFontKF& font, bool shadow) { Font_BeginSDFShader(font, shadow, font.m_effects); }
    // Ending the shader may throw, and a destructor is noexcept by default, which would terminate
    // the program. When another exception is already unwinding the stack, a second one must not
    // escape, so it is swallowed.
    ~Pass() noexcept(false) {
      if (!std::uncaught_exceptions()) {
        Font_EndSDFShader();
        return;
      }
      try {
        Font_EndSDFShader();
      } catch (...) {  // the exception already on its way is the one to report
      }
    }
  };
  if (Font_HasShadowPass(*this, m_effects)) {
    // Its scope ends with this block, so the shadow's shader is closed before the main pass opens
    // its own.
    Pass shadow(*this, true);
    DrawGlyphs(x + m_effects.dropShadowOffsetX, y + m_effects.dropShadowOffsetY, text, style);
  }
  Pass main(*this, false);
  DrawGlyphs(x, y, text, style);
}

// Whether every glyph cell of an unrotated line from pen (x, y) lies outside the view: the box of
// all of them, from the font's largest cell and advance, is tested once instead of each glyph.
// Not for fonts whose cells are only known once cached, or with kerning pairs.
CFontKF::CellReach CFontKF::FindCellReach() const {
  CellReach r;
  // Set before the early return for cached fonts, so that an unusable answer is also remembered
  // and LineOutside does not ask again for each line of a run.
  r.found = true;
  if (m_cache) return r;
  for (const FontGlyph* g : m_glyphs) {
    if (g->kerningCount > 0) return CellReach{true};
    r.maxW = std::max(r.maxW, std::fabs(float(g->w)));
    r.maxH = std::max(r.maxH, std::fabs(float(g->h)));
    r.maxShift = std::max(r.maxShift, std::fabs(float(g->shift)));
    r.maxOffset = std::max(r.maxOffset, std::fabs(float(g->offset)));
  }
  r.usable = true;
  return r;
}

// While this object lives, the lines drawn with the font share one CellReach, filled in by the
// first line that needs it, so the glyphs are not scanned once per line. It assumes the glyph
// records stay the same meanwhile, and it must not outlive the font.
CFontKF::LineRun::LineRun(const CFontKF& font) : font_(font), previous_(font.m_lineRunReach) {
  font.m_lineRunReach = &reach_;
}

// Restores the pointer that was there before, so runs can be nested as long as they end in reverse
// order.
CFontKF::LineRun::~LineRun() { font_.m_lineRunReach = previous_; }

bool CFontKF::LineOutside(const ViewCuller& view, float z, float x, float y, const uint32_t* text,
                          const LineStyle& style, float t, float e) const {
  if (m_lineRunReach && !m_lineRunReach->found) *m_lineRunReach = FindCellReach();
  const CellReach r = m_lineRunReach ? *m_lineRunReach : FindCellReach();
  if (!r.usable) return false;
  const float maxW = r.maxW, maxH = r.maxH, maxShift = r.maxShift, maxOffset = r.maxOffset;
  size_t n = 0;
  while (text[n]) ++n;
  const float ax = std::fabs(style.sx), margin = std::fabs(e) + 2;
  // An upper bound on how far a cell can lie from the pen, used to the left and right alike
  // because a negative scale or spacing moves the pen left. Ten glyphs with advance 8, width 8,
  // offset 1 and scale 1, without spacing, t or e, give 80 + 12 + 2 = 94 pixels.
  const float reach = float(n) * (maxShift * ax + std::fabs(style.spacing) + std::fabs(style.spaceAdvance)) +
                      (maxOffset + std::fabs(t) + maxW + 3) * ax + margin;
  const float top = y - 1 - t, bottom = top + (maxH + 2) * style.sy;
  // A negative vertical scale puts bottom above top, so the two are sorted before the margin
  // widens them.
  const float lo = std::min(top, bottom) - margin, hi = std::max(top, bottom) + margin;
  const float box[8] = {x - reach, lo, x + reach, lo, x + reach, hi, x - reach, hi};
  return view.OutsideQuad(box, z);
}

void CFontKF::DrawGlyphs(float x, float y, const uint32_t* text, const LineStyle& style) const {
  const float sx = style.sx, sy = style.sy;
  // Angles under a thousandth of a degree count as zero, so such text keeps pixel snapping and the
  // early test of the whole line.
  const bool rotated = std::fabs(style.angle) >= 0.001f;
  const float c = rotated ? std::cos(style.angle * kDegToRad) : 1.0f;
  const float s = rotated ? std::sin(style.angle * kDegToRad) : 0.0f;
  // The lift runs at right angles to the baseline. At 0 degrees it only changes y; at 90 degrees
  // it only changes x.
  float penX = x - style.lift * s * sy, penY = y - style.lift * c * sy;
  // An unrotated line of glyph cells starts on a whole pixel. From a half-pixel pen (a centred
  // line of odd width, a layout centred on an odd size) every pixel's centre would fall on the
  // edge between two texels, and rounding would pick either side, dropping or doubling glyph
  // columns and rows. Sprite fonts keep the sprite drawing's own placement.
  if (!rotated && !IsSpriteFont()) {
    penX = std::floor(penX + 0.5f);
    penY = std::floor(penY + 0.5f);
  }
  // Taken after rounding, so the gradient starts exactly at the first pen position.
  const float startX = penX, startY = penY;
  uint32_t colours[4];
  // A plain line has the same four corner colours for all its glyphs, so they are worked out once.
  // A gradient fills them in per glyph below.
  if (!style.gradient) std::copy_n(Draw_QuadColours(style.colours[0], style.alpha), 4, colours);
  // Along the line: pen movement by `d` unscaled pixels.
  auto advance = [&](float d) {
    penX += d * sx * c;
    penY -= d * sx * s;
  };
  auto spacingAfter = [&](uint32_t ch) {
    // Already in pixels, so unlike advance it leaves out sx and only follows the direction of the
    // line.
    const float extra = style.spacing + (ch == 32 ? style.spaceAdvance : 0.0f);
    penX += extra * c;
    penY -= extra * s;
  };
  if (IsSpriteFont()) {
    for (const uint32_t* p = text; *p; ++p) {
      const FontGlyph* g = GetGlyph(*p);
      if (!g) continue;
      // A space is not drawn even if the sprite has a frame for it, but it still moves the pen.
      if (*p != 32 && g_drawFrame)
        g_drawFrame(m_spriteIndex, g->w, penX + g->offset * sx * c, penY - g->offset * sx * s, sx, sy,
                    rotated ? style.angle : 0.0f, style.colours[0], style.alpha);
      advance(g->shift);
      spacingAfter(*p);
    }
    return;
  }
  void* texture = nullptr;
  float tw = 0, th = 0, px = 0, py = 0;
  if (!Page(&texture, &tw, &th, &px, &py)) return;
  const float t = m_sdfEnabled ? static_cast<float>(m_sdfSpread) : 0.0f, e = m_halfTexel;
  // Only the converted alpha byte is wanted here. It is combined with each merged gradient colour
  // below.
  const uint32_t alphaWord = Draw_QuadColours(0, style.alpha)[3] & 0xFF000000u;
  // A long text mostly outside the view (a scrolled pane) sends only the glyphs that show.
  const ViewCuller view;
  const float z = Draw_GetDepth();
  // Limited to unrotated lines, since the box is built along the screen axes.
  if (!rotated && LineOutside(view, z, penX, penY, text, style, t, e)) return;
  const FontGlyph* previous = nullptr;
  for (const uint32_t* p = text; *p; ++p) {
    const FontGlyph* g = GetGlyph(*p);
    if (!g) continue;
    // Uses the character of the glyph actually shown, which is kMissingGlyph after a fallback. The
    // pen moves before the quad is placed, so the adjustment affects this glyph and those after
    // it.
    if (previous && g->kerningCount > 0)
      if (const FontKerningPair* k = FindKerning(previous->character, g)) advance(k->amount);
    if (g->w * g->h > 0) {
      // The quad takes in a border of one texel on each side of the cell. The texture coordinates
      // below widen by the same amount: a cell 8 wide at x 40 on a page at 100, with e at 0, spans
      // texels 139 to 149.
      const float w2 = static_cast<float>(g->w + 2), h2 = static_cast<float>(g->h + 2);
      float corners[8];
      if (!rotated) {
        const float left = penX + (g->offset - t) * sx - 1, top = penY - 1 - t;
        const float right = left + w2 * sx, bottom = top + h2 * sy;
        const float quad[8] = {left - e, top - e, right + e, top - e, right + e, bottom + e, left - e, bottom + e};
        std::copy_n(quad, 8, corners);
      } else {
        // The same offsets as above, measured along the line and then turned. (wx, wy) runs along
        // the top edge and (hx, hy) down the side, so the corners keep the order top left, top
        // right, bottom right, bottom left that the colours also follow.
        const float u = g->offset - t - 1, v = t + 1;
        const float X = penX + u * sx * c - v * sy * s, Y = penY - u * sx * s - v * sy * c;
        const float wx = w2 * sx * c, wy = -w2 * sx * s, hx = h2 * sy * s, hy = h2 * sy * c;
        const float quad[8] = {X - e,           Y - e,           X + wx - e, Y + wy - e,
                               X + wx + hx + e, Y + wy + hy + e, X + hx + e, Y + hy + e};
        std::copy_n(quad, 8, corners);
      }
      if (!view.OutsideQuad(corners, z)) {
        if (style.gradient) {
          // Keeps the division below defined when the line's advances add up to zero.
          const float width = style.width > 0 ? style.width : 1.0f;
          // The pen's distance along the baseline, so a rotated line gets the same gradient as a
          // level one. With width 40, a glyph at 10 that advances 10 runs from 0.25 to 0.5.
          const float along = (penX - startX) * c - (penY - startY) * s;
          const float f0 = std::clamp(along / width, 0.0f, 1.0f);
          const float f1 = std::clamp((along + g->shift * sx) / width, 0.0f, 1.0f);
          const uint32_t* k = style.colours;
          colours[0] = Colour_Merge(k[0], k[1], f0) | alphaWord;
          colours[1] = Colour_Merge(k[0], k[1], f1) | alphaWord;
          colours[2] = Colour_Merge(k[3], k[2], f1) | alphaWord;
          colours[3] = Colour_Merge(k[3], k[2], f0) | alphaWord;
          if (Draw_GetCornerIds()) {
            // Writes the corner's number into bits 0 and 16: neither for top left, bit 0 for top
            // right, bit 16 for bottom right, both for bottom left. These are the lowest bits of
            // two colour channels, so either changes by at most one step.
            colours[0] &= ~0x10001u;
            colours[1] = (colours[1] & ~0x10000u) | 1u;
            colours[2] = (colours[2] & ~1u) | 0x10000u;
            colours[3] |= 0x10001u;
          }
        }
        const float uL = (px + g->x - 1 - e) * tw, uR = (px + g->x - 1 + g->w + 2 + e) * tw;
        const float vT = (py + g->y - 1 - e) * th, vB = (py + g->y - 1 + g->h + 2 + e) * th;
        Draw_EmitQuadUV(static_cast<DeviceTexture*>(texture), corners, uL, vT, uR, vB, colours);
      }
    }
    // Also reached by glyphs that are empty or out of view, so the following ones land in the
    // right place.
    advance(g->shift);
    spacingAfter(*p);
    previous = g;
  }
}

// ---------------------------------------------------------------- The font table.

void Font_Init() {
  g_fonts.clear();
  g_names.clear();
}

void Font_FreeAll() { Font_Init(); }

// Null means either an index out of range or a slot whose font is missing or deleted. The other
// table functions use this check through Font_Exists.
CFontKF* Font_Find(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_fonts.size()) return nullptr;
  return g_fonts[static_cast<size_t>(index)].get();
}

bool Font_Exists(int32_t index) { return Font_Find(index) != nullptr; }
// Counts slots, including empty ones, so a loop up to this number must still check each font.
int32_t Font_Count() { return static_cast<int32_t>(g_fonts.size()); }

// The pointer leads into g_names and is good only until the table or that name changes.
const char* Font_GetName(int32_t index) {
  return Font_Exists(index) ? g_names[static_cast<size_t>(index)].c_str() : "<undefined>";
}

int32_t Font_FindByName(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_fonts.size(); ++i)
    if (g_fonts[i] && g_names[i] == name) return static_cast<int32_t>(i);
  return -1;
}

int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last) {
  auto font = std::make_unique<CFontKF>();
  // The character range is limited to 0 to 255 here. A font that fails to load is turned away by
  // Append, which returns -1.
  font->LoadFreeType(fileName, size, bold, italic, std::max(first, 0), std::min(last, 255), Font_GetAddAntialias());
  return Append(std::move(font));
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
  return Append(std::make_unique<CFontKF>(sprite, characters, proportional, separation));
}

int32_t Font_AddSprite(int32_t sprite, uint32_t first, bool proportional, int32_t separation) {
  // A 10-frame sprite with first at 48 gets the characters 0 to 9. The temporary string lasts
  // until the call returns, which is long enough because the constructor decodes it at once.
  return Font_AddSpriteExt(sprite, FrameCharacters(sprite, first).c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation) {
  return Replace(index, std::make_unique<CFontKF>(sprite, characters, proportional, separation));
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, uint32_t first, bool proportional, int32_t separation) {
  return Font_ReplaceSpriteExt(index, sprite, FrameCharacters(sprite, first).c_str(), proportional, separation);
}

bool Font_Delete(int32_t index) {
  if (!Font_Exists(index)) return false;
  // The slot itself stays, so the indices of later fonts do not shift. Append never fills it and
  // Replace refuses it; only Font_SetSlot can use it again.
  g_fonts[static_cast<size_t>(index)].reset();
  g_names[static_cast<size_t>(index)].clear();
  return true;
}

// Drops every font and leaves count empty slots for Font_SetSlot to fill in whatever order. A
// negative count gives an empty table.
void Font_ResetTable(int32_t count) {
  Font_Init();
  g_fonts.resize(static_cast<size_t>(std::max(count, 0)));
  g_names.resize(g_fonts.size());
}

void Font_SetSlot(int32_t index, std::unique_ptr<CFontKF> font, const char* assetName) {
  // The table does not grow here: a font for an index out of range is simply destroyed. Unlike
  // Append, this stores the font without asking whether it is valid.
  if (index < 0 || static_cast<size_t>(index) >= g_fonts.size()) return;
  g_fonts[static_cast<size_t>(index)] = std::move(font);
  g_names[static_cast<size_t>(index)] = assetName ? assetName : "";
}

void Font_SetSpriteFrameDraw(SpriteFrameDrawFn fn) { g_drawFrame = fn; }
// Read only while a proportional sprite font is being built, so it has to be set before such fonts
// are added. The draw hook is read each time text is drawn.
void Font_SetSpriteFrameBox(SpriteFrameBoxFn fn) { g_frameBox = fn; }
