/*
 * Turns the "textures" section and the "backgrounds" list of a description into the page, entry,
 * group, embedded image and background lists of the game. Description_ReadTextures has to run
 * first, because Description_ReadBackgrounds checks each "entry" against the page entries already
 * collected. The page and entry numbers inside "textures" are stored without being compared with
 * the lists they refer to. Both functions append in list order, so positions serve as indices, and
 * both report errors through CTextureReader with the JSON path of the value.
 */
#include "datafile/DescriptionTextures.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "datafile/DescriptionReader.h"

namespace DataFile {
namespace {

using Json = json_object;

class CTextureReader : public CJsonReader {
 public:
  using CJsonReader::CJsonReader;

  // The first argument is the place in the JSON, used only for messages; the second is the file
  // name, which Beside turns into the full path to open.
  std::vector<uint8_t> ReadImage(const std::string& path, const std::string& name) const {
    const std::string full = Beside(name);
    std::ifstream in(full, std::ios::binary);
    if (!in) Fail(path, "cannot open \"" + full + "\": " + std::strerror(errno));
    // The stream buffer iterators copy each byte, white space included. The extra parentheses
    // around the first argument keep the line from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty result is refused because an empty page.image already stands for a page given
    // without an image.
    if (bytes.empty()) Fail(path, "\"" + full + "\" is empty");
    return bytes;
  }
};

}  // namespace

void Description_ReadTextures(Json* section, const std::string& fileName, GameData& game) {
  CTextureReader r(fileName);
  r.Object(section, "textures", {"pages", "entries", "groups", "embedded"});
  r.Each(section, "textures", "pages", [&](Json* e, const std::string& p) {
    r.Object(e, p, {"image", "flags", "mip_levels", "width", "height", "group_slot"});
    TexturePageDef page;
    std::string image;
    r.String(e, p, "image", image);
    // Without "image" no file is touched, and the page is described by its other keys alone.
    if (!image.empty()) page.image = r.ReadImage(p + ".image", image);
    r.Int(e, p, "flags", page.flags);
    r.Int(e, p, "mip_levels", page.mipLevels);
    r.Int(e, p, "width", page.width);
    r.Int(e, p, "height", page.height);
    r.Int(e, p, "group_slot", page.groupSlot);
    game.texturePages.push_back(std::move(page));
  });
  r.Each(section, "textures", "entries", [&](Json* e, const std::string& p) {
    r.Object(e, p, {"x", "y", "width", "height", "crop_x", "crop_y", "crop_width", "crop_height", "frame_width",
                    "frame_height", "page"});
    PageEntryDef d;
    r.Int(e, p, "x", d.x);
    r.Int(e, p, "y", d.y);
    r.Int(e, p, "width", d.width);
    r.Int(e, p, "height", d.height);
    r.Int(e, p, "crop_x", d.cropX);
    r.Int(e, p, "crop_y", d.cropY);
    // Defaults are set before the keys are read, so a given key replaces them. The crop falls back
    // to the stored size.
    d.cropWidth = d.width, d.cropHeight = d.height;
    r.Int(e, p, "crop_width", d.cropWidth);
    r.Int(e, p, "crop_height", d.cropHeight);
    // This has to follow the crop keys: with width 3 and crop_width 5 the frame width defaults to
    // 5, not 3.
    d.frameWidth = d.cropWidth, d.frameHeight = d.cropHeight;
    r.Int(e, p, "frame_width", d.frameWidth);
    r.Int(e, p, "frame_height", d.frameHeight);
    r.Int(e, p, "page", d.page);
    game.pageEntries.push_back(d);
  });
  r.Each(section, "textures", "groups", [&](Json* e, const std::string& p) {
    r.Object(e, p, {"name", "directory", "extension", "load_type", "pages", "sprites", "fonts", "tilesets"});
    TextureGroupDef g;
    r.String(e, p, "name", g.name);
    // A missing name ends up here as well, since the field is still empty then.
    if (g.name.empty()) r.Fail(p + ".name", "the name is empty");
    r.String(e, p, "directory", g.directory);
    r.String(e, p, "extension", g.extension);
    r.Int(e, p, "load_type", g.loadType);
    r.IntList(e, p, "pages", g.pages);
    r.IntList(e, p, "sprites", g.sprites);
    r.IntList(e, p, "fonts", g.fonts);
    r.IntList(e, p, "tilesets", g.tilesets);
    game.textureGroups.push_back(std::move(g));
  });
  r.Each(section, "textures", "embedded", [&](Json* e, const std::string& p) {
    r.Object(e, p, {"name", "entry"});
    EmbeddedImageDef d;
    r.String(e, p, "name", d.name);
    // Without "entry" the field keeps its default, so an embedded image may exist without a page
    // entry.
    r.Int(e, p, "entry", d.entry);
    game.embeddedImages.push_back(std::move(d));
  });
}

// Each background (tile set) of the BGND chunk; null leaves an empty slot.
void Description_ReadBackgrounds(Json* root, const std::string& fileName, GameData& game) {
  CTextureReader r(fileName);
  r.Each(
      root, "", "backgrounds",
      [&](Json* e, const std::string& p) {
        BackgroundDef b;
        // The empty slot is pushed before returning, so the backgrounds after it keep their
        // indices.
        if (json_object_is_type(e, json_type_null)) {
          b.present = false;
          game.backgrounds.push_back(std::move(b));
          return;
        }
        r.Object(e, p,
                 {"name", "transparent", "smooth", "preload", "entry", "format", "tile_width", "tile_height",
                  "tile_hsep", "tile_vsep", "tile_columns", "frames_per_tile", "tile_count", "frame_length",
                  "frames"});
        r.String(e, p, "name", b.name);
        r.Int(e, p, "entry", b.pageEntry);
        r.Int(e, p, "format", b.format);
        r.Int(e, p, "tile_width", b.tileWidth);
        r.Int(e, p, "tile_height", b.tileHeight);
        r.Int(e, p, "tile_hsep", b.tileHSep);
        r.Int(e, p, "tile_vsep", b.tileVSep);
        r.Int(e, p, "tile_columns", b.tileColumns);
        r.Int(e, p, "frames_per_tile", b.framesPerTile);
        r.Int(e, p, "tile_count", b.tileCount);
        r.Int(e, p, "frame_length", b.frameLength);
        r.Bool(e, p, "transparent", b.transparent);
        r.Bool(e, p, "smooth", b.smooth);
        r.Bool(e, p, "preload", b.preload);
        // The cells are read as signed numbers first, so that a negative one can be refused;
        // converted straight to unsigned, -1 would turn into 4294967295.
        std::vector<int32_t> frames;
        r.IntList(e, p, "frames", frames);
        for (int32_t f : frames) {
          if (f < 0) r.Fail(p + ".frames", "a cell number cannot be negative");
          b.frames.push_back(uint32_t(f));
        }
        // The value -1 is allowed and means no page entry. The sign is tested before the cast to
        // size_t: with one entry in the list, -1 and 0 pass while -2 and 1 fail.
        if (b.pageEntry < -1 || (b.pageEntry >= 0 && size_t(b.pageEntry) >= game.pageEntries.size()))
          r.Fail(p + ".entry", "no such page entry");
        game.backgrounds.push_back(std::move(b));
      });
}

}  // namespace DataFile
