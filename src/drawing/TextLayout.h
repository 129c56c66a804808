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

bool Text_IsWhitespace(uint32_t c);
size_t WideString32_Length(const uint32_t* text);

void Text_SetFont(int32_t font);
int32_t Text_GetFont();
void Text_SetHAlign(int32_t align);
void Text_SetVAlign(int32_t align);
int32_t Text_GetHAlign();
int32_t Text_GetVAlign();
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
