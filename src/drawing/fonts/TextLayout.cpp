/*
 * Splits, measures, aligns and draws text in the selected font, or in a built-in one when that
 * font doesn't exist. Text is decoded to zero-terminated code points and cut into lines inside
 * that buffer, so lines are offsets into it and not copies. The measuring and drawing calls go
 * through SplitInDrawingFont, which selects the font before splitting. Text_LayoutBlock and
 * Text_DrawBlock are a separate pair: the first stores positions and word spacing in a TextBlock,
 * the second draws them with the font selected last.
 */
#include "drawing/fonts/TextLayout.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "drawing/fonts/Font.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/Primitives2D.h"
#include "library/text/Utf8.h"
#include "runtime/CallStack.h"
#include "script/Console.h"

namespace {

#include "drawing/fonts/DefaultFontData.inc"

int32_t g_font = -1;
int32_t g_hAlign = 0, g_vAlign = 0;
// Never destroyed: a process that ends without Text_FreeAll (a benchmark's) would release its
// texture at exit, after the texture registry of another file is gone.
std::unique_ptr<CFontKF>& g_defaultFont = *new std::unique_ptr<CFontKF>;
// The selected drawing font by index (-1 the default font, -2 none), so that deleting a font
// never leaves a stale pointer behind.
int32_t g_drawingFont = -2;

constexpr int32_t kNoWrap = 10000000;
constexpr uint32_t kCR = 13, kLF = 10, kSpace = 32;

bool IsBreak(uint32_t c) { return c == kCR || c == kLF; }

// Starts at the head record and follows m_pPrevious, one record to a line. A negative line number
// is left out.
std::string CallStackText() {
  std::string text;
  for (const CallStackRecord* r = g_pCallStackHead; r; r = r->m_pPrevious) {
    if (!text.empty()) text += '\n';
    text += r->m_codeName ? r->m_codeName : "";
    if (r->m_line >= 0) text += " (line " + std::to_string(r->m_line) + ")";
  }
  return text;
}

void Decode(const char* text, std::vector<uint32_t>& out) {
  out.clear();
  if (text) out.reserve(std::strlen(text) + 1);  // never fewer bytes than code points
  // ASCII bytes are taken as they are; for longer sequences the loop relies on UTF8_GetChar to
  // move p on.
  for (const char* p = text; p && *p;) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x80) {
      out.push_back(byte);
      ++p;
    } else {
      out.push_back(UTF8_GetChar(&p));
    }
  }
  // The terminator is pushed even for null text, so callers can take size() - 1 as the length
  // without underflow.
  out.push_back(0);
}

// Selects the drawing font and splits the text in it; a null text gives no lines.
CFontKF* SplitInDrawingFont(const char* text, int32_t width, TStringList& lines) {
  // Has to come before the split, which measures with the font recorded by this call; otherwise
  // line breaks and drawing could use different fonts.
  CFontKF* font = Text_SelectFont();
  lines.Clear();
  if (text) Text_SplitLines(text, width, lines);
  return font;
}

}  // namespace

// Zero counts as whitespace, so scans for the end of a word also stop at a terminator. 0x2007, a
// no-break space, is left out.
bool Text_IsWhitespace(uint32_t c) {
  return c == 0 || (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0x1680 || c == 0x180E ||
         (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D) || c == 0x2028 || c == 0x2029 ||
         c == 0x205F || c == 0x3000;
}

size_t WideString32_Length(const uint32_t* text) {
  size_t n = 0;
  while (text && text[n]) ++n;
  return n;
}

// An unknown index selects the default font and builds it at once.
void Text_SetFont(int32_t font) {
  if (Font_Exists(font)) {
    g_font = font;
    return;
  }
  Text_CreateDefaultFont();
  g_font = -1;
}

int32_t Text_GetFont() { return g_font; }
// Values other than 1 (centre) and 2 (right) fall back to 0, so the drawing code needs no further
// check.
void Text_SetHAlign(int32_t align) { g_hAlign = align == 1 || align == 2 ? align : 0; }
void Text_SetVAlign(int32_t align) { g_vAlign = align == 1 || align == 2 ? align : 0; }
int32_t Text_GetHAlign() { return g_hAlign; }
int32_t Text_GetVAlign() { return g_vAlign; }

void Text_Reset() {
  g_font = -1;
  g_hAlign = g_vAlign = 0;
  Draw_SetColour(Draw_GetStartColour());
  Draw_SetAlpha(1.0f);
}

void Text_FreeAll() {
  g_defaultFont.reset();
  // Forgets the selection along with the font, so the next use selects afresh and rebuilds the
  // default font if needed.
  g_drawingFont = -2;
  Text_Reset();
}

void Text_CreateDefaultFont() {
  if (g_defaultFont) return;
  auto font = std::make_unique<CFontKF>();
  std::vector<uint8_t> alpha;
  alpha.reserve(size_t(kDefaultFontAtlasWidth) * kDefaultFontAtlasHeight);
  // The data is pairs of a run length and an alpha value: a pair of 3 and 200 would add three
  // texels of 200.
  for (size_t i = 0; i + 1 < sizeof(kDefaultFontAlphaRuns); i += 2)
    alpha.insert(alpha.end(), kDefaultFontAlphaRuns[i], kDefaultFontAlphaRuns[i + 1]);
  // Pads or cuts to the exact atlas size, so that the texture call never reads past the end.
  alpha.resize(size_t(kDefaultFontAtlasWidth) * kDefaultFontAtlasHeight, 0);
  // Without a device the font still measures; it draws nothing.
  font->m_ownedTexture = Texture_AddFromAlpha(kDefaultFontAtlasWidth, kDefaultFontAtlasHeight, alpha.data());
  auto tpe = std::make_unique<TPE>();
  *tpe = TPE{0,
             0,
             kDefaultFontAtlasWidth,
             kDefaultFontAtlasHeight,
             0,
             0,
             kDefaultFontAtlasWidth,
             kDefaultFontAtlasHeight,
             kDefaultFontAtlasWidth,
             kDefaultFontAtlasHeight,
             static_cast<int16_t>(font->m_ownedTexture)};
  // The raw pointer stays valid after the move below, which hands over ownership but leaves the
  // object where it is.
  font->m_image = tpe.get();
  font->m_ownedImage = std::move(tpe);
  font->m_imageWidth = kDefaultFontAtlasWidth;
  font->m_imageHeight = kDefaultFontAtlasHeight;
  font->m_name = "Roboto Mono";
  font->m_size = 11;
  font->m_bold = true;
  font->m_first = 32;
  font->m_charset = 1;
  font->m_antialias = 2;
  font->m_last = 127;
  std::vector<int16_t>& owned = font->m_ownedGlyphs;
  for (const auto& g : kDefaultFontGlyphs) {
    // Each glyph takes eight 16-bit values, seven from the table and a closing 0, because the loop
    // below views every group of eight as a FontGlyph.
    owned.insert(owned.end(), {g[0], g[1], g[2], g[3], g[4], g[5], g[6], 0});
    font->m_lineHeight = std::max<int32_t>(font->m_lineHeight, g[4]);
  }
  // Runs only once owned is complete: a pointer taken while it was still growing could be left
  // dangling by a reallocation.
  for (size_t i = 0; i < owned.size(); i += 8)
    font->m_glyphs.push_back(reinterpret_cast<const FontGlyph*>(owned.data() + i));
  g_defaultFont = std::move(font);
}

CFontKF* Text_DefaultFont() { return g_defaultFont.get(); }

CFontKF* Text_SelectFont() {
  CFontKF* font = Font_Find(g_font);
  // g_font itself is left alone when its font is gone; only the drawing selection turns to the
  // default.
  g_drawingFont = font ? g_font : -1;
  if (!font) {
    Text_CreateDefaultFont();
    font = g_defaultFont.get();
  }
  return font;
}

namespace {
// The font Text_SelectFont chose last, or a fresh selection when it is gone.
CFontKF* DrawingFont() {
  if (g_drawingFont == -1 && g_defaultFont) return g_defaultFont.get();
  if (CFontKF* font = Font_Find(g_drawingFont)) return font;
  return Text_SelectFont();
}
}  // namespace

// Cuts the text in place: the character that ends a line becomes 0 and the line's start offset is
// stored. With advances of 10 and a width of 30, "ab cd" fills up after the space, steps back to
// it and gives "ab" and "cd". A negative width turns wrapping off.
void Text_SplitLines(const char* text, int32_t width, TStringList& out) {
  out.Clear();
  CFontKF* font = DrawingFont();
  Decode(text, out.buffer);
  std::vector<uint32_t>& b = out.buffer;
  const size_t end = b.size() - 1;  // the terminator
  if (end == 0) return;
  const bool wrap = width >= 0;
  const int32_t W = wrap ? width : kNoWrap;
  size_t s = 0;
  uint32_t lastBreak = 0;
  while (s < end) {
    // CR LF and LF CR are one break.
    if (lastBreak && IsBreak(b[s]) && b[s] != lastBreak) {
      // Cleared so that only one partner is swallowed: CR LF CR is two breaks, and LF LF leaves an
      // empty line between.
      lastBreak = 0;
      ++s;
      continue;
    }
    size_t i = s;
    if (!wrap) {
      while (i < end && !IsBreak(b[i])) ++i;
    } else {
      int64_t sum = 0;
      while (i < end && b[i] == kSpace && sum + font->GetAdvance(kSpace) < W) sum += font->GetAdvance(b[i++]);
      while (i < end && !IsBreak(b[i])) {
        sum += font->GetAdvance(b[i]);
        ++i;
        // A character that ends exactly at the width stays on the line; one that passes it is
        // given back. With advances of 10 and a width of 25, the third character makes 30 and i
        // returns to 2.
        if (sum >= W) {
          if (sum > W) --i;
          break;
        }
      }
    }
    if (wrap && i < end && !IsBreak(b[i])) {
      // Not even one character fits, so the loop could make no progress. It reports this and
      // returns with the lines found so far.
      if (i == s) {
        std::string utf8(text);
        OutputConsole_Printf("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", utf8.c_str(), width,
                             CallStackText().c_str());
        return;
      }
      // The line stopped inside a word, so it goes back to the last space. If there is none after
      // the line's start, it runs on to the end of the word: long words overflow the width and are
      // not split.
      if (!Text_IsWhitespace(b[i])) {
        size_t k = i;
        while (k > s && b[k] != kSpace) --k;
        if (k > s) {
          i = k;
        } else {
          while (i < end && !Text_IsWhitespace(b[i])) ++i;
        }
      }
    }
    // Trailing whitespace is dropped only when wrapping, so unwrapped text keeps it in its
    // measured width.
    size_t lineEnd = i;
    if (wrap)
      while (lineEnd > s && Text_IsWhitespace(b[lineEnd - 1])) --lineEnd;
    const uint32_t at = b[i];
    // Kept because b[i] is about to be overwritten, and the next round needs to know which break
    // it was.
    lastBreak = IsBreak(at) ? at : 0;
    std::fill(b.begin() + static_cast<ptrdiff_t>(lineEnd), b.begin() + static_cast<ptrdiff_t>(i), 0u);
    b[i] = 0;
    out.lines.push_back(s);
    // Steps over the break or the one whitespace character that became the terminator. A break at
    // the very end of the text therefore adds no empty line.
    s = i + 1;
  }
}

int32_t Text_Width(const char* text, int32_t width) {
  TStringList lines;
  CFontKF* font = SplitInDrawingFont(text, width, lines);
  int32_t widest = 0;
  for (size_t i = 0; i < lines.Count(); ++i) widest = std::max(widest, font->MeasureLine(lines.Line(i), 0.0f));
  return widest;
}

int32_t Text_Height(const char* text, int32_t separation, int32_t width) {
  TStringList lines;
  CFontKF* font = SplitInDrawingFont(text, width, lines);
  if (lines.Count() == 0) return 0;
  const int32_t lh = font->GetLineHeight();
  const int32_t sep = separation < 0 ? lh : separation;
  // Only the lines after the first add the separation: a line height of 20, a separation of 30 and
  // three lines give 20 + 60 = 80.
  return lh + sep * static_cast<int32_t>(lines.Count() - 1);
}

namespace {

// One colour (the draw colour) or a gradient for the line routines.
struct TextColours {
  bool gradient;
  uint32_t c[4];
  float alpha;
};

// The top byte is masked off because opacity travels separately in alpha.
TextColours DrawColours() { return {false, {Draw_GetColour() & 0xFFFFFFu, 0, 0, 0}, Draw_GetAlpha()}; }

void DrawPlain(float x, float y, const char* text, int32_t separation, int32_t width, const TextColours& k) {
  TStringList lines;
  CFontKF* font = SplitInDrawingFont(text, width, lines);
  const int32_t n = static_cast<int32_t>(lines.Count());
  if (n == 0) return;
  const int32_t L = font->GetLineHeight();
  const int32_t S = separation < 0 ? L : separation;
  const CFontKF::LineRun run(*font);
  if (!k.gradient) {
    // With a line height of 20, a separation of 24 and three lines, centring moves up by 10 + 24 =
    // 34 and bottom alignment by 20 + 48 = 68. The gradient branch counts three separations
    // instead, giving 36 and 72; the two agree when separation equals line height.
    if (g_vAlign == 1) y -= static_cast<float>(L / 2 + S * (n - 1) / 2);
    if (g_vAlign == 2) y -= static_cast<float>(L + S * (n - 1));
  } else {
    if (g_vAlign == 1) y -= static_cast<float>(S * n / 2);
    if (g_vAlign == 2) y -= static_cast<float>(S * n);
  }
  for (int32_t j = 0; j < n; ++j) {
    const uint32_t* line = lines.Line(size_t(j));
    // An empty line draws nothing but still takes its row, as ly is worked out from j.
    if (!*line) continue;
    float lx = x;
    if (g_hAlign == 1) lx -= static_cast<float>(font->MeasureLine(line, 0.0f) / 2);
    if (g_hAlign == 2) lx -= static_cast<float>(font->MeasureLine(line, 0.0f));
    const float ly = y + static_cast<float>(j * S);
    if (k.gradient)
      font->DrawLineColour(lx, ly, line, k.c[0], k.c[1], k.c[2], k.c[3], k.alpha);
    else
      font->DrawLine(lx, ly, line, k.c[0], k.alpha);
  }
}

void DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                     float yscale, float angle, const TextColours& k) {
  TStringList lines;
  CFontKF* font = SplitInDrawingFont(text, width, lines);
  const int32_t n = static_cast<int32_t>(lines.Count());
  if (n == 0) return;
  const float theta = angle * 3.1415927f / 180.0f;
  const float c = std::cos(theta), s = std::sin(theta);
  const float S = static_cast<float>(separation < 0 ? font->GetLineHeight() : separation);
  // The offset from one line to the next, turned with the text. At 90 degrees the sine is 1 and
  // the cosine 0, so lines advance along x and not down the screen.
  const float stepX = s * yscale * S, stepY = c * yscale * S;
  if (g_vAlign == 1) x -= n * stepX * 0.5f, y -= n * stepY * 0.5f;
  if (g_vAlign == 2) x -= n * stepX, y -= n * stepY;
  // The font's own scale enters only the glyph scale; line steps and alignment use the caller's
  // scales.
  const float sx = xscale * font->m_scaleX, sy = yscale * font->m_scaleY;
  const CFontKF::LineRun run(*font);
  for (int32_t j = 0; j < n; ++j) {
    const uint32_t* line = lines.Line(size_t(j));
    if (!*line) continue;
    // Only an aligned line needs its width.
    const float w = g_hAlign != 0 ? static_cast<float>(font->MeasureLine(line, 0.0f)) : 0.0f;
    // The alignment shift runs along the baseline, hence J * c in x and -J * s in y on the next
    // line.
    const float J = g_hAlign == 1 ? -(w * xscale * 0.5f) : g_hAlign == 2 ? -(w * xscale) : 0.0f;
    const float lx = x + j * stepX + J * c, ly = y + j * stepY - J * s;
    if (k.gradient)
      font->DrawLineTransformedColour(lx, ly, line, sx, sy, angle, k.c[0], k.c[1], k.c[2], k.c[3], k.alpha);
    else
      font->DrawLineTransformed(lx, ly, line, sx, sy, angle, k.c[0], k.alpha);
  }
}

}  // namespace

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width) {
  DrawPlain(x, y, text, separation, width, DrawColours());
}

void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2,
                     uint32_t c3, uint32_t c4, float alpha) {
  DrawPlain(x, y, text, separation, width, {true, {c1, c2, c3, c4}, alpha});
}

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle) {
  DrawTransformed(x, y, text, separation, width, xscale, yscale, angle, DrawColours());
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                                float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                float alpha) {
  DrawTransformed(x, y, text, separation, width, xscale, yscale, angle, {true, {c1, c2, c3, c4}, alpha});
}

// Finds paragraphs, packs their words into lines no wider than the frame, then aligns the lines in
// a second pass, since the total height and the widest line are known only at the end. Line
// positions are relative to the block's origin.
void Text_LayoutBlock(const char* text, TextBlock& block, int32_t frameWidth, int32_t frameHeight, int32_t align,
                      bool wrap, float charSpacing, float lineSpacing, float paragraphSpacing, float* widest,
                      float* totalHeight) {
  block.Clear();
  CFontKF* font = DrawingFont();
  Decode(text, block.buffer);
  std::vector<uint32_t>& b = block.buffer;
  const size_t end = b.size() - 1;
  // Paragraphs: [start, end) ranges between breaks, CR LF and LF CR counting once.
  std::vector<std::pair<size_t, size_t>> paragraphs;
  size_t s = 0;
  for (size_t i = 0; i < end; ++i) {
    if (!IsBreak(b[i])) continue;
    paragraphs.emplace_back(s, i);
    if (i + 1 < end && IsBreak(b[i + 1]) && b[i + 1] != b[i]) ++i;
    s = i + 1;
  }
  // Text that ends in a break gets no extra paragraph.
  if (s < end) paragraphs.emplace_back(s, end);

  const float h = static_cast<float>(font->m_lineHeight);
  const float spaceWidth = static_cast<float>(font->GetAdvance(32)) + charSpacing;
  float Y = 0, M = 0;
  // Ends the line with 0 and records it at the current Y; moving Y on is left to the caller.
  auto addLine = [&](size_t start, size_t stop, float width, int32_t words, bool paragraphEnd) {
    if (stop < b.size()) b[stop] = 0;
    block.lines.push_back({start, 0.0f, Y, 0.0f, width, paragraphEnd, words});
    M = std::max(M, width);
  };
  for (size_t p = 0; p < paragraphs.size(); ++p) {
    auto [ps, pe] = paragraphs[p];
    if (!wrap) {
      b[pe] = 0;
      addLine(ps, pe, float(font->MeasureLine(b.data() + ps, charSpacing)), 0, p + 1 == paragraphs.size());
      Y += h + lineSpacing;
      // Added once, after the last line, to balance the subtraction in total: n lines come to n *
      // h + (n - 1) * lineSpacing.
      if (p + 1 == paragraphs.size()) Y += paragraphSpacing;
      continue;
    }
    size_t i = ps;
    while (i < pe && b[i] == 32) ++i;
    // A paragraph of nothing but spaces takes up height without adding a line.
    if (i == pe) {
      Y += h + lineSpacing + paragraphSpacing;
      continue;
    }
    // Words are packed to the front of the paragraph with one space between them.
    size_t write = i, lineStart = i, lineEnd = i;
    float lineWidth = 0;
    int32_t words = 0;
    while (i < pe) {
      const size_t ws = i;
      while (i < pe && b[i] != 32) ++i;
      const size_t len = i - ws;
      while (i < pe && b[i] == 32) ++i;
      const float ww = font->MeasureRun(b.data() + ws, int32_t(len), charSpacing);
      const float needed = (words ? spaceWidth : 0.0f) + ww;
      // The first word is placed whatever its width, so an oversized word gets its own line. With
      // a frame of 100, a line of 60, a space of 10 and a word of 35 make 105, so the word wraps.
      if (words && lineWidth + needed > float(frameWidth)) {
        b[lineEnd] = 0;
        addLine(lineStart, lineEnd, lineWidth, words, false);
        Y += h + lineSpacing;
        // Starts after the terminator just written. At least one space separated the words, so
        // write doesn't pass the word about to be copied.
        write = lineEnd + 1;
        lineStart = write;
        lineWidth = 0;
        words = 0;
      }
      if (words) b[write++] = 32;
      std::copy(b.begin() + ptrdiff_t(ws), b.begin() + ptrdiff_t(ws + len), b.begin() + ptrdiff_t(write));
      write += len;
      lineEnd = write;
      lineWidth += words ? spaceWidth + ww : ww;
      ++words;
    }
    b[lineEnd] = 0;
    addLine(lineStart, lineEnd, lineWidth, words, true);
    Y += h + lineSpacing + paragraphSpacing;
  }
  const float total = Y - lineSpacing - paragraphSpacing;
  // The low byte holds the horizontal and the next byte the vertical alignment: 0x0102 is
  // right-aligned and vertically centred.
  const int32_t hAlign = align & 0xFF, vAlign = (align >> 8) & 0xFF;
  for (TextBlockLine& line : block.lines) {
    if (wrap && vAlign == 1) line.y += (float(frameHeight) - total) * 0.5f;
    if (wrap && vAlign == 2) line.y += float(frameHeight) - total;
    // Without wrapping there is no frame to fill, so lines align against the widest one.
    const float slack = (wrap ? float(frameWidth) : M) - line.width;
    if (hAlign == 2) line.x = slack;
    if (hAlign == 1) line.x = slack * 0.5f;
    // Justifying shares the slack among the gaps: 30 left over with 4 words adds 10 to each of 3
    // spaces. A paragraph's last line stays at the left, as does a single word.
    if (hAlign == 3 && !line.paragraphEnd && line.words > 1) line.spaceAdvance = slack / float(line.words - 1);
  }
  if (widest) *widest = M;
  if (totalHeight) *totalHeight = total;
}

void Text_DrawBlock(float x, float y, const TextBlock& block, float charSpacing) {
  // The font comes from the current selection, not from the block, so selecting another one after
  // the layout would draw with positions measured for the first.
  CFontKF* font = DrawingFont();
  const uint32_t colour = Draw_GetColour() & 0xFFFFFFu;
  const float alpha = Draw_GetAlpha();
  for (const TextBlockLine& line : block.lines) {
    // line.text is an offset into the block's buffer, which must therefore stay as the layout left
    // it.
    const uint32_t* t = block.buffer.data() + line.text;
    if (*t) font->DrawLineSpaced(x + line.x, y + line.y, t, colour, alpha, charSpacing, line.spaceAdvance);
  }
}
