#pragma once
// Text state (current font and alignment), line splitting, measuring and drawing of UTF-8 text
// with the current font, or the built-in default font when none is set. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

class CFontKF;

// The lines of one text: the decoded code points with each line end written as 0.
struct TStringList {
  std::vector<uint32_t> buffer;
  std::vector<size_t> lines;  // start of each line in the buffer
  void Clear() {
    buffer.clear();
    lines.clear();
  }
  size_t Count() const { return lines.size(); }
  const uint32_t* Line(size_t i) const { return buffer.data() + lines[i]; }
};

// A laid-out text block: lines sharing one code-point buffer.
struct TextBlockLine {
  size_t text;        // first code point in the buffer
  float x, y;         // offset inside the block
  float spaceAdvance;  // extra advance after each space (justified lines)
  float width;
  bool paragraphEnd;
  int32_t words;  // 0 when not wrapped
};
struct TextBlock {
  std::vector<uint32_t> buffer;
  std::vector<TextBlockLine> lines;
  void Clear() {
    buffer.clear();
    lines.clear();
  }
};

bool Text_IsWhitespace(uint32_t c);
size_t WideString32_Length(const uint32_t* text);

void Text_SetFont(int32_t font);
int32_t Text_GetFont();
void Text_SetHAlign(int32_t align);
void Text_SetVAlign(int32_t align);
int32_t Text_GetHAlign();
int32_t Text_GetVAlign();
// Font -1, alignments 0, the game's start colour and draw alpha 1 (game end and shut-down).
void Text_Reset();
void Text_FreeAll();
void Text_CreateDefaultFont();
CFontKF* Text_DefaultFont();
// The drawing font: the current font when it exists, else the default font.
CFontKF* Text_SelectFont();

// Splits in the drawing font; a negative width does not wrap.
void Text_SplitLines(const char* text, int32_t width, TStringList& out);
int32_t Text_Width(const char* text, int32_t width);
int32_t Text_Height(const char* text, int32_t separation, int32_t width);
void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle);
// Gradient text: c1 top-left, c2 top-right, c3 bottom-right, c4 bottom-left of each line.
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2,
                     uint32_t c3, uint32_t c4, float alpha);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                                float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                float alpha);
// Text blocks in a frame (-1 for none), in the font selected with Text_SelectFont. The
// alignment word: low byte 0 left, 1 centre, 2 right, 3 justify; next byte 0 top, 1 middle,
// 2 bottom.
void Text_LayoutBlock(const char* text, TextBlock& block, int32_t frameWidth, int32_t frameHeight, int32_t align,
                      bool wrap, float charSpacing, float lineSpacing, float paragraphSpacing, float* widest,
                      float* totalHeight);
void Text_DrawBlock(float x, float y, const TextBlock& block, float charSpacing);
