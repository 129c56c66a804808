#pragma once
// Fonts: a sorted glyph table, the image the glyphs are cut from, the metrics that place a line
// of text, and the font table that gives each font its index. Fonts of the game data use their
// glyph records in place in the loaded file. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TPE;
class FontGlyphCache;

struct FontKerningPair {
  int16_t before;  // preceding character
  int16_t amount;  // extra advance in pixels
};

class ViewCuller;

// 16 bytes, then `kerningCount` pairs sorted by the preceding character; the same layout in
// the data file and in memory.
struct FontGlyph {
  uint16_t character;
  int16_t x, y;  // cell on the font image (relative to its page entry)
  int16_t w;     // cell width; in sprite fonts the frame index
  int16_t h;
  int16_t shift;   // pen advance
  int16_t offset;  // pen to the cell's left edge
  int16_t kerningCount;
  const FontKerningPair* Pairs() const { return reinterpret_cast<const FontKerningPair*>(this + 1); }
};
static_assert(sizeof(FontGlyph) == 16, "glyph records are 16 bytes");

struct FontEffectSettings {
  bool effectsEnabled = false;
  float thickness = 0;
  uint32_t coreColour = 0xFFFFFFFF;
  float coreAlpha = 1;
  bool glowEnable = false;
  float glowStart = 0, glowEnd = 32;
  uint32_t glowColour = 0xFFFFFFFF;
  float glowAlpha = 1;
  bool outlineEnable = false;
  float outlineDistance = 1;
  uint32_t outlineColour = 0xFFFFFFFF;
  float outlineAlpha = 1;
  bool dropShadowEnable = false;
  float dropShadowSoftness = 0, dropShadowOffsetX = 0, dropShadowOffsetY = 0;
  uint32_t dropShadowColour = 0xFF000000;
  float dropShadowAlpha = 1;
};

class CFontKF {
 public:
  CFontKF();
  // A sprite font: one glyph per character of the UTF-8 string, drawn from the sprite's frames.
  CFontKF(int32_t sprite, const char* characters, bool proportional, int32_t separation);
  virtual ~CFontKF();
  CFontKF(const CFontKF&) = delete;
  CFontKF& operator=(const CFontKF&) = delete;

  // Back to the constructor defaults, dropping glyphs and image.
  void Clear();

 private:
  // The largest cell and advance of every glyph; not usable with a glyph cache or kerning pairs.
  struct CellReach {
    bool found = false;  // in a LineRun: found at its first line tested (none may be)
    bool usable = false;
    float maxW = 0, maxH = 0, maxShift = 0, maxOffset = 0;
  };

 public:
  // While one lives, the font's largest glyph cell and advance, which the test of a whole line
  // outside the view needs, are found once, at the first line tested, instead of at each line
  // (a text of rotated lines or in a sprite font finds none): for the lines of one text,
  // whose drawing changes no glyph. Runs nest; each gives the reach back as it found it.
  class LineRun {
   public:
    explicit LineRun(const CFontKF& font);
    ~LineRun();
    LineRun(const LineRun&) = delete;
    LineRun& operator=(const LineRun&) = delete;

   private:
    const CFontKF& font_;
    CellReach* previous_;
    CellReach reach_;
  };

  // Run-time fonts: the file is found in the save area, the bundle or the system font folder
  // and rasterised glyph by glyph into the font's glyph cache. False (font invalid) on failure.
  bool LoadFreeType(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last,
                    bool antialias);
  bool IsFreeType() const { return m_freeType; }
  // Only act on run-time fonts; switching re-renders every glyph on its next use.
  void SetSDFEnabled(bool on);
  void SetSDFSpread(int32_t spread);
  FontGlyphCache* GetCache() const { return m_cache.get(); }
  int32_t GetCacheTexture() const;

  const FontGlyph* GetGlyph(uint32_t character) const;
  static const FontKerningPair* FindKerning(uint32_t before, const FontGlyph* glyph);
  int32_t GetAdvance(uint32_t character) const;
  int32_t GetLineHeight() const { return static_cast<int32_t>(static_cast<float>(m_lineHeight) * m_scaleY); }
  int32_t MeasureLine(const uint32_t* text, float spacing) const;
  float MeasureRun(const uint32_t* text, int32_t count, float spacing) const;

  // Lines at pen (x, y) with the font's own scales, and scaled and rotated (scales including
  // the font's, angle in degrees).
  void DrawLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha) const;
  void DrawLineTransformed(float x, float y, const uint32_t* text, float sx, float sy, float angle, uint32_t colour,
                           float alpha) const;
  // Four-colour gradients across the line: c1 top-left, c2 top-right, c3 bottom-right, c4
  // bottom-left of the whole line.
  void DrawLineColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                      float alpha) const;
  void DrawLineTransformedColour(float x, float y, const uint32_t* text, float sx, float sy, float angle, uint32_t c1,
                                 uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const;
  // Text-block lines: placed from the line top, with spacing after every character and an
  // extra advance after every space.
  void DrawLineSpaced(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float spacing,
                      float spaceAdvance) const;

  bool GetBold() const { return m_bold; }
  bool GetItalic() const { return m_italic; }
  uint32_t GetFirst() const { return m_first; }
  int32_t GetLast() const { return m_last; }
  float GetSize() const { return m_size; }
  const TPE* GetTPE() const { return m_image; }
  bool IsSDFEnabled() const { return m_sdfEnabled; }
  int32_t GetSDFSpread() const { return m_sdfSpread; }
  bool IsValid() const { return m_valid; }
  bool IsSpriteFont() const { return m_spriteIndex >= 0; }
  int32_t GlyphCount() const { return static_cast<int32_t>(m_glyphs.size()); }
  const FontGlyph* GlyphAt(int32_t i) const { return m_glyphs[static_cast<size_t>(i)]; }

  // Filled by the FONT loader and the default font.
  std::string m_name;  // family name
  const TPE* m_image = nullptr;
  std::vector<const FontGlyph*> m_glyphs;  // sorted by character
  float m_size = 12;
  int32_t m_ascenderOffset = 0, m_ascender = 0, m_sdfSpread = 0;
  FontEffectSettings m_effects;
  int32_t m_charset = 0, m_antialias = 0;
  uint32_t m_first = 32;
  int32_t m_last = 128;
  int32_t m_spriteIndex = -1;
  int32_t m_imageWidth = 0, m_imageHeight = 0;
  int32_t m_lineHeight = 0;
  float m_scaleX = 1, m_scaleY = 1;
  float m_halfTexel = 0;
  bool m_bold = false, m_italic = false;
  bool m_valid = true;
  bool m_sdfEnabled = false;

  // Owned storage of fonts that are not read in place: glyph records with their pairs, the
  // image's page entry and the texture made for it (-1 none).
  std::vector<int16_t> m_ownedGlyphs;
  std::unique_ptr<TPE> m_ownedImage;
  int32_t m_ownedTexture = -1;

  // Run-time fonts: the whole file (FreeType reads the face from it) and the glyph cache.
  std::vector<uint8_t> m_fileData;
  std::unique_ptr<FontGlyphCache> m_cache;
  bool m_freeType = false;

 private:
  // Texture page of the glyph image and its entry size; false when it cannot be drawn.
  struct LineStyle;
  bool Page(void** texture, float* texelW, float* texelH, float* pageX, float* pageY) const;
  void DrawStyled(float x, float y, const uint32_t* text, const LineStyle& style) const;
  void DrawGlyphs(float x, float y, const uint32_t* text, const LineStyle& style) const;
  bool LineOutside(const ViewCuller& view, float z, float x, float y, const uint32_t* text, const LineStyle& style,
                   float t, float e) const;
  CellReach FindCellReach() const;
  mutable CellReach* m_lineRunReach = nullptr;  // a live LineRun's
};

// ---------------------------------------------------------------- The font table. A font's index is its slot; deleted slots stay empty.
void Font_Init();
void Font_FreeAll();
CFontKF* Font_Find(int32_t index);
bool Font_Exists(int32_t index);
int32_t Font_Count();
const char* Font_GetName(int32_t index);  // "<undefined>" for none
int32_t Font_FindByName(const char* name);
// A run-time font from a font file; first is kept at least 0 and last at most 255.
int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);
void Font_SetAddAntialias(bool on);
bool Font_GetAddAntialias();
// Side the glyph cache textures start from (font_texture_page_size).
void Font_SetTexturePageSize(int32_t size);
int32_t Font_GetTexturePageSize();
// Where font files not in the save area or bundle are looked for, sub-folders included (ends
// with '/') instead of the system's own folders; null goes back to those.
void Font_SetSystemFontFolder(const char* folder);
bool Font_SystemFontExists(const char* name);
uint8_t* Font_ReadSystemFont(const char* name, int32_t* size);
// The spread FreeType renders distance fields with now.
int32_t Font_CurrentSDFSpread();
// Makes FreeType render distance fields with `spread`; false when it refuses.
bool Font_SetFreeTypeSpread(int32_t spread);
int32_t Font_AddSprite(int32_t sprite, uint32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, uint32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation);
bool Font_Delete(int32_t index);
// The FONT chunk loader's side: sizes the table to `count` empty slots, then fills them.
void Font_ResetTable(int32_t count);
void Font_SetSlot(int32_t index, std::unique_ptr<CFontKF> font, const char* assetName);

// Sprite fonts draw sprite frames; the sprite module installs the drawing when it has it.
using SpriteFrameDrawFn = void (*)(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale,
                                   float angle, uint32_t colour, float alpha);
void Font_SetSpriteFrameDraw(SpriteFrameDrawFn fn);
// The visible rectangle of a sprite frame for proportional sprite fonts; false when unknown.
using SpriteFrameBoxFn = bool (*)(int32_t sprite, int32_t frame, float* left, float* top, float* right, float* bottom);
void Font_SetSpriteFrameBox(SpriteFrameBoxFn fn);
