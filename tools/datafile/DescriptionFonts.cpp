// The "fonts" section of a description: each font names a font file that is rasterised here
// into a texture page and page entry of its own, appended to those of "textures".
#include "datafile/DescriptionReader.h"
#include "datafile/FontRaster.h"
#include "datafile/FormWriter.h"

#include <filesystem>

namespace DataFile {
namespace {

using Json = json_object;

// One font object: the keys are read relative to its own path.
class CFontReader : public CJsonReader {
 public:
  // The JSON object is borrowed: no reference is taken or dropped, so the parsed tree must outlive
  // the reader.
  CFontReader(const std::string& file, Json* object, std::string path)
      : CJsonReader(file), m_object(object), m_path(std::move(path)) {}

  // An empty key puts the blame on the font itself. This Fail hides the base one, so the call must
  // stay qualified or it would call itself without end. As it never returns, code after a failed
  // check can rely on what was checked.
  [[noreturn]] void Fail(const std::string& key, const std::string& message) const {
    CJsonReader::Fail(key.empty() ? m_path : Join(m_path, key.c_str()), message);
  }
  Json* Get(const char* key) const { return CJsonReader::Get(m_object, key); }
  template <typename T>
  void Int(const char* key, T& out) const {
    CJsonReader::Int(m_object, m_path, key, out);
  }
  void Real(const char* key, float& out) const { Float(m_object, m_path, key, out); }
  void Bool(const char* key, bool& out) const { CJsonReader::Bool(m_object, m_path, key, out); }
  void String(const char* key, std::string& out) const { CJsonReader::String(m_object, m_path, key, out); }
  void Keys(std::initializer_list<const char*> keys) const { Object(m_object, m_path, keys); }

 private:
  Json* m_object;
  std::string m_path;
};

}  // namespace

// Fonts point to their page entry, and entries to their page, by index. Later code may append to
// those lists, but inserting or removing earlier elements would break the links. Fonts read before
// a failing one are already in the game data when the error is thrown.
void Description_ReadFonts(Json* section, const std::string& fileName, GameData& game) {
  if (!json_object_is_type(section, json_type_array)) throw CDescriptionError(fileName + ": fonts: expected an array");
  const size_t n = json_object_array_length(section);
  for (size_t i = 0; i < n; ++i) {
    Json* e = json_object_array_get_idx(section, i);
    FontDef font;
    // The empty slot is still pushed, so the fonts after it keep the index they have in the
    // description.
    if (!e) {  // null: an empty slot
      font.present = false;
      game.fonts.push_back(std::move(font));
      continue;
    }
    const CFontReader r(fileName, e, "fonts[" + std::to_string(i) + "]");
    r.Keys({"name", "family", "file", "size", "bold", "italic", "first", "last", "characters", "antialias", "charset",
            "scale_x", "scale_y", "line_height", "page_width", "package"});
    std::string file;
    r.String("name", font.name);
    if (font.name.empty()) r.Fail("name", "the name is empty");
    r.String("family", font.family);
    r.String("file", file);
    if (file.empty()) r.Fail("file", "a font file is needed");
    r.Real("size", font.size);
    r.Bool("bold", font.bold);
    r.Bool("italic", font.italic);
    r.Int("first", font.first);
    r.Int("last", font.last);
    bool antialias = true;
    r.Bool("antialias", antialias);
    // The description has a yes or no, while the font definition stores 2 for antialiased and 1
    // for not. The rasteriser is given the bool itself.
    font.antialias = antialias ? 2 : 1;
    r.Int("charset", font.charset);
    r.Real("scale_x", font.scaleX);
    r.Real("scale_y", font.scaleY);
    r.Int("line_height", font.lineHeight);
    int32_t pageWidth = 256;
    r.Int("page_width", pageWidth);
    if (pageWidth < 16 || pageWidth > 8192) r.Fail("page_width", "the page width must be 16 to 8192");
    // This must come before the loop below, as it bounds the number of characters collected. Equal
    // ends are fine and give one character.
    if (font.last < font.first || font.last > 0xFFFF) r.Fail("last", "the range must run from first to at most 65535");

    std::vector<uint32_t> characters;
    // Both ends are included: first 32 and last 34 give three characters.
    for (uint32_t c = font.first; c <= uint32_t(font.last); ++c) characters.push_back(c);
    // Extra code points follow the range in the order given, and duplicates are not dropped here:
    // a range of 32 to 127 with [8364, 65] gives 98 entries, with 65 in it twice.
    if (Json* extra = r.Get("characters")) {
      if (!json_object_is_type(extra, json_type_array)) r.Fail("characters", "expected an array of code points");
      for (size_t k = 0; k < json_object_array_length(extra); ++k) {
        Json* c = json_object_array_get_idx(extra, k);
        // Null and anything that is not an integer become -1 and so fail the range check below.
        // The value is tested as 64 bits before it is narrowed, so a huge number cannot wrap into
        // the range.
        const int64_t v = json_object_is_type(c, json_type_int) ? json_object_get_int64(c) : -1;
        if (v < 1 || v > 0xFFFF) r.Fail("characters", "code points must be 1 to 65535");
        characters.push_back(uint32_t(v));
      }
    }
    std::string package;  // the system package that installs the file, named when it is missing
    r.String("package", package);
    // Checked only when a package is named; otherwise the path goes straight to the rasteriser.
    if (!package.empty() && !std::filesystem::exists(r.Beside(file)))
      r.Fail("file", "the font file " + r.Beside(file) + " is missing: install the package " + package);
    RasterFont raster;
    try {
      raster = DataFile_RasteriseFont(r.Beside(file), font.size, characters, antialias, pageWidth);
    } catch (const CWriteError& error) {
      // Rethrown as a description error, so that the message also names the font and its "file"
      // key.
      r.Fail("file", error.what());
    }
    if (font.family.empty()) font.family = font.name;
    font.ascender = raster.ascender;
    for (const RasterGlyph& g : raster.glyphs)
      font.glyphs.push_back({g.character, g.x, g.y, g.w, g.h, g.shift, g.offset, g.kerning});
    // Zero means "not given", so writing 0 in the description also takes the height from the
    // raster.
    if (font.lineHeight == 0) font.lineHeight = raster.lineHeight;

    TexturePageDef page;
    page.width = raster.width, page.height = raster.height;
    page.image = DataFile_AtlasBlob(raster);
    PageEntryDef entry;
    // The entry covers the whole page, so its own, crop and frame sizes are all the same.
    entry.width = entry.cropWidth = entry.frameWidth = int16_t(raster.width);
    entry.height = entry.cropHeight = entry.frameHeight = int16_t(raster.height);
    // Both indices are taken before the push: with three pages already present, the new one gets
    // index 3.
    entry.page = int16_t(game.texturePages.size());
    font.entry = int32_t(game.pageEntries.size());
    game.texturePages.push_back(std::move(page));
    game.pageEntries.push_back(entry);
    game.fonts.push_back(std::move(font));
  }
}

}  // namespace DataFile
