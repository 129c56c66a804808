// Run-time fonts over FreeType: finding and reading the font file, the glyph table with the
// outline metrics and kerning, and the glyph cache texture.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drawing/fonts/Font.h"
#include "drawing/fonts/GlyphCache.h"
#include "graphics/texture/TextureTable.h"
#include "library/file/LoadSave.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"
#include "script/RuntimeError.h"

namespace {

FT_Library g_library = nullptr;
int32_t g_spread = 8;  // what FreeType's bitmap-to-distance-field renderer uses now
bool g_addAntialias = true;
int32_t g_pageSize = 1024;
// The system font folders, searched in order; each with its sub-folders (Debian keeps every
// family in a folder of its own, such as truetype/dejavu/).
const std::vector<std::string> kSystemFolders = {"/usr/local/share/fonts/", "/usr/share/fonts/"};
std::vector<std::string> g_systemFolders = kSystemFolders;
constexpr size_t kMaxPath = 2048;

int32_t Ceil64(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

FT_Library Library() {
  if (g_library) return g_library;
  if (const FT_Error err = FT_Init_FreeType(&g_library)) {
    OutputConsole_Printf("Error while initialising FreeType %d\n", err);
    g_library = nullptr;
    return nullptr;
  }
  FT_Int spread = 0;
  if (const FT_Error err = FT_Property_Get(g_library, "bsdf", "spread", &spread))
    OutputConsole_Printf("Couldn't get SDF spread value from FreeType %d\n", err);
  else
    g_spread = spread;
  return g_library;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The first file, in path order, below `folder` whose name is `name` or `name` plus ".ttf"
// (the case of letters aside, as font names are written for systems that ignore it).
bool FindBelow(const std::string& folder, const std::string& name, std::string* out) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string ttf = name + ".ttf";
  std::vector<std::string> found;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string leaf = it->path().filename().string();
    if ((SameNameIgnoringCase(leaf, name) || SameNameIgnoringCase(leaf, ttf)) && it->is_regular_file(ec))
      found.push_back(it->path().string());
  }
  if (found.empty()) return false;
  *out = *std::min_element(found.begin(), found.end());
  return true;
}

// The path of `name`, or of `name` plus ".ttf", in a system font folder, else in one of their
// sub-folders (a bare file name only); false when none has it or the path would not fit.
bool SystemFontPath(const char* name, std::string* out) {
  if (!name || !*name) return false;
  for (const std::string& folder : g_systemFolders) {
    const std::string plain = folder + name;
    if (plain.size() + 4 + 1 > kMaxPath) return false;
    if (LoadSave_Exists(plain.c_str())) return *out = plain, true;
    const std::string ttf = plain + ".ttf";
    if (LoadSave_Exists(ttf.c_str())) return *out = ttf, true;
  }
  if (std::strchr(name, '/')) return false;
  for (const std::string& folder : g_systemFolders)
    if (FindBelow(folder, name, out)) return true;
  return false;
}

// The whole font file from the save area, the bundle or the system folder; empty when none.
bool ReadFontFile(const char* name, std::vector<uint8_t>* data) {
  char path[kMaxPath];
  uint8_t* bytes = nullptr;
  int32_t size = 0;
  if (LoadSave_SavePath(path, sizeof path, name) == 0 && path[0] && LoadSave_Exists(path))
    bytes = LoadSave_ReadWholeFile(path, &size);
  else if (LoadSave_BundlePath(path, sizeof path, name) == 0 && path[0] && LoadSave_Exists(path))
    bytes = LoadSave_ReadWholeFile(path, &size);
  else
    bytes = Font_ReadSystemFont(name, &size);
  if (!bytes) return false;
  data->assign(bytes, bytes + std::max(size, 0));
  MemFree(bytes);
  return true;
}

struct GlyphBuild {
  FontGlyph glyph;
  std::vector<FontKerningPair> pairs;
};

// The glyph records with their pairs laid out as in the data file, in the font's own storage.
void StoreGlyphs(CFontKF& font, const std::vector<GlyphBuild>& glyphs) {
  size_t words = 0;
  for (const GlyphBuild& g : glyphs) words += 8 + 2 * g.pairs.size();
  font.m_ownedGlyphs.assign(words, 0);
  font.m_glyphs.clear();
  int16_t* cursor = font.m_ownedGlyphs.data();
  for (const GlyphBuild& g : glyphs) {
    FontGlyph record = g.glyph;
    record.kerningCount = static_cast<int16_t>(g.pairs.size());
    std::memcpy(cursor, &record, sizeof record);
    if (!g.pairs.empty()) std::memcpy(cursor + 8, g.pairs.data(), g.pairs.size() * sizeof(FontKerningPair));
    font.m_glyphs.push_back(reinterpret_cast<const FontGlyph*>(cursor));
    cursor += 8 + 2 * g.pairs.size();
  }
}

}  // namespace

void Font_SetAddAntialias(bool on) { g_addAntialias = on; }
bool Font_GetAddAntialias() { return g_addAntialias; }
void Font_SetTexturePageSize(int32_t size) { g_pageSize = size; }
int32_t Font_GetTexturePageSize() { return g_pageSize; }
void Font_SetSystemFontFolder(const char* folder) {
  g_systemFolders = folder ? std::vector<std::string>{folder} : kSystemFolders;
}
int32_t Font_CurrentSDFSpread() { return g_spread; }

bool Font_SystemFontExists(const char* name) {
  std::string path;
  return SystemFontPath(name, &path);
}

uint8_t* Font_ReadSystemFont(const char* name, int32_t* size) {
  std::string path;
  return SystemFontPath(name, &path) ? LoadSave_ReadWholeFile(path.c_str(), size) : nullptr;
}

bool Font_SetFreeTypeSpread(int32_t spread) {
  FT_Library lib = Library();
  if (!lib) return false;
  FT_Int value = spread;
  if (FT_Property_Set(lib, "bsdf", "spread", &value) != 0) return false;
  g_spread = spread;
  return true;
}

bool CFontKF::LoadFreeType(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last,
                           bool antialias) {
  m_valid = false;
  const char* name = fileName ? fileName : "";
  FT_Library lib = Library();
  if (!lib) return false;
  if (!ReadFontFile(name, &m_fileData) || m_fileData.empty()) {
    OutputConsole_Printf("FreeType :: unable to find font file %s\n", name);
    return false;
  }
  FT_Face face = nullptr;
  if (const FT_Error err = FT_New_Memory_Face(lib, m_fileData.data(), static_cast<FT_Long>(m_fileData.size()), 0,
                                              &face)) {
    OutputConsole_Printf("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", err, err, name);
    return false;
  }
  // Owns the face from here on, so every failure below lets go of it.
  struct FaceGuard {
    FT_Face face;
    ~FaceGuard() {
      if (face) FT_Done_Face(face);
    }
  } guard{face};
  // Sizes FreeType cannot scale to are refused before they reach it.
  const float pixels = std::clamp(size, 0.0f, 4096.0f);
  if (const FT_Error err = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixels * 64.0f), 96, 96)) {
    OutputConsole_Printf("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", err, err);
    return false;
  }
  if (const FT_Error err = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) {
    OutputConsole_Printf("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", err, err);
    return false;
  }

  // The map's codes below 0x10000 in FreeType's order, with their glyph indices.
  std::vector<std::pair<uint32_t, FT_UInt>> codes;
  FT_UInt gindex = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &gindex); gindex != 0; c = FT_Get_Next_Char(face, c, &gindex))
    if (c < 0x10000) codes.emplace_back(static_cast<uint32_t>(c), gindex);
  std::vector<std::pair<uint32_t, FT_UInt>> ranged;
  for (const auto& code : codes)
    if (code.first >= static_cast<uint32_t>(first) && static_cast<int32_t>(code.first) <= last) ranged.push_back(code);

  const FT_Pos ascender = face->size->metrics.ascender;
  std::vector<GlyphBuild> glyphs;
  glyphs.reserve(codes.size() + 1);
  GlyphBuild space{};
  space.glyph.character = 32;
  if (FT_Load_Char(face, 32, FT_LOAD_DEFAULT) == 0) space.glyph.shift = static_cast<int16_t>(Ceil64(face->glyph->metrics.horiAdvance));
  glyphs.push_back(space);
  const bool kerning = FT_HAS_KERNING(face);
  for (const auto& [c, index] : codes) {
    GlyphBuild b{};
    b.glyph.character = static_cast<uint16_t>(c);
    b.glyph.x = b.glyph.y = -1;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0) {
      const FT_Glyph_Metrics& m = face->glyph->metrics;
      b.glyph.w = static_cast<int16_t>(Ceil64(m.width));
      b.glyph.h = static_cast<int16_t>(Ceil64(ascender + m.height - m.horiBearingY));
      b.glyph.shift = static_cast<int16_t>(Ceil64(m.horiAdvance));
      b.glyph.offset = static_cast<int16_t>(Ceil64(m.horiBearingX));
    }
    if (kerning && c >= static_cast<uint32_t>(first) && static_cast<int32_t>(c) <= last)
      for (const auto& [d, left] : ranged) {
        FT_Vector k{};
        if (FT_Get_Kerning(face, left, index, FT_KERNING_DEFAULT, &k) == 0 && k.x != 0)
          b.pairs.push_back({static_cast<int16_t>(d), static_cast<int16_t>(Ceil64(k.x))});
      }
    glyphs.push_back(std::move(b));
  }
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const GlyphBuild& a, const GlyphBuild& b) { return a.glyph.character < b.glyph.character; });
  StoreGlyphs(*this, glyphs);

  m_name = name;
  m_size = size;
  m_bold = bold;
  m_italic = italic;
  m_first = static_cast<uint32_t>(first);
  m_last = last;
  m_charset = 0;
  m_antialias = antialias ? 3 : 0;
  m_lineHeight = Ceil64(face->size->metrics.height);
  m_halfTexel = 0;
  m_ascenderOffset = m_ascender = 0;
  m_sdfSpread = g_spread;
  m_image = nullptr;
  m_freeType = true;

  // About four cells per glyph, so small fonts do not hold a full page.
  const int64_t cellArea = int64_t(Ceil64(face->size->metrics.height) + 4) *
                           int64_t(Ceil64(face->size->metrics.max_advance) + 4);
  int64_t side = std::clamp(g_pageSize, 1, 16384);
  while (side > 1 && cellArea > 0 && side * side / cellArea > 4 * (int64_t(codes.size()) + 1)) side /= 2;
  m_cache = std::make_unique<FontGlyphCache>(face, GlyphCount(), m_sdfEnabled, m_sdfSpread);
  guard.face = nullptr;  // the cache owns it now
  const int32_t s = static_cast<int32_t>(side);
  std::vector<uint32_t> clear(size_t(s) * size_t(s), 0x00FFFFFFu);
  const int32_t texture = Texture_AddFromPixels(s, s, clear.data(), clear.size() * 4, 6);
  m_valid = true;
  if (texture < 0) {
    ReportRuntimeError("Couldn't initialise glyph cache due to missing texture");
    return true;
  }
  m_ownedTexture = texture;
  m_cache->SetTexture(texture, s, s);
  return true;
}

void CFontKF::SetSDFEnabled(bool on) {
  if (!m_freeType) return;
  m_sdfEnabled = on;
  if (m_cache && m_cache->SDF() != on) {
    m_cache->SetSDF(on);
    m_cache->Reset();
  }
}

void CFontKF::SetSDFSpread(int32_t spread) {
  if (!m_freeType) return;
  m_sdfSpread = spread;
  if (m_cache && m_cache->Spread() != spread) {
    m_cache->SetSpread(spread);
    if (m_cache->SDF()) m_cache->Reset();
  }
}
