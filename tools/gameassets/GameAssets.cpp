#include "gameassets/GameAssets.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>

#include "datafile/Description.h"
#include "datafile/DescriptionReader.h"
#include "datafile/Format.h"
#include "gameassets/Island.h"
#include "gameassets/Models.h"
#include "gameassets/Raster.h"
#include "gameassets/SceneryArt.h"
#include "gameassets/Synth.h"

namespace GameAssets {
namespace {

using DataFile::CDescriptionError;
using Json = json_object;
using JsonPtr = std::unique_ptr<Json, int (*)(Json*)>;

constexpr int kSoundRate = 22050;
// Sounds kept as Ogg are limited lower: the encoder's error must not take a peak above -1 dBFS.
constexpr double kOggCeiling = 0.84;

// One manifest file: its parsed root and a reader whose errors name it.
class CManifest : public DataFile::CJsonReader {
 public:
  explicit CManifest(const std::string& file)
      : CJsonReader(file), m_root(DataFile::Description_ParseJsonFile(file), json_object_put) {}
  Json* Root() const { return m_root.get(); }
  const std::string& File() const { return m_file; }

  std::pair<int, int> Pair(Json* o, const std::string& path, const char* key, std::pair<int, int> fallback) const {
    Json* v = Get(o, key);
    if (!v) return fallback;
    const std::string p = Join(path, key);
    if (Array(v, p) != 2) Fail(p, "expected [x, y]");
    return {int(Integer(json_object_array_get_idx(v, 0), p + "[0]", -100000, 100000)),
            int(Integer(json_object_array_get_idx(v, 1), p + "[1]", -100000, 100000))};
  }
  double Num(Json* o, const std::string& path, const char* key, double fallback, double lo, double hi) const {
    Json* v = Get(o, key);
    if (!v) return fallback;
    const double d = Number(v, Join(path, key));
    if (!(d >= lo && d <= hi)) Fail(Join(path, key), "out of range");
    return d;
  }
  std::string Str(Json* o, const std::string& path, const char* key, const std::string& fallback) const {
    Json* v = Get(o, key);
    return v ? String(v, Join(path, key)) : fallback;
  }
  Art::Colour ColourOf(Json* o, const std::string& path, const char* key, Art::Colour fallback) const {
    Json* v = Get(o, key);
    if (!v) return fallback;
    Art::Colour c;
    if (!Art::Colour_Parse(String(v, Join(path, key)), c)) Fail(Join(path, key), "expected \"#rrggbb\" or \"#rrggbbaa\"");
    return c;
  }
  // Entries of the list `key`, each with a unique "index" and "name".
  template <typename F>
  void Entries(const char* key, F&& fn) const {
    Json* list = Required(Root(), "", key);
    const size_t n = Array(list, key);
    std::map<int64_t, std::string> taken;
    std::set<std::string> names;
    for (size_t i = 0; i < n; ++i) {
      Json* e = json_object_array_get_idx(list, i);
      std::string p = At(key, i);
      if (!json_object_is_type(e, json_type_object)) Fail(p, "expected an object");
      const int64_t index = Integer(Required(e, p, "index"), Join(p, "index"), 0, 99999);
      const std::string name = String(Required(e, p, "name"), Join(p, "name"));
      p += " " + name;
      if (name.empty()) Fail(p, "the name is empty");
      auto [it, fresh] = taken.emplace(index, p);
      if (!fresh) Fail(p, "index " + std::to_string(index) + " is already used by " + it->second);
      if (!names.insert(name).second) Fail(p, "another entry is named \"" + name + "\"");
      fn(e, p, int32_t(index), name);
    }
  }

 private:
  JsonPtr m_root;
};

// ---------------------------------------------------------------- sprites

struct SpriteSource {
  Json* art = nullptr;  // the art description, or null for a PNG
  std::string png;
  int frames = 1;
  bool ownPage = false;
  std::string group;
};

// Draws frame `k` of `n` of an art description at w x h.
Art::CImage Draw(const CManifest& m, Json* art, const std::string& path, int w, int h, int k, int n,
                 const Art::CIsland* island) {
  m.Object(art, path, {"shape", "colour", "palette", "outline", "noise", "seed", "colours"});
  const std::string shape = m.String(m.Required(art, path, "shape"), path + ".shape");
  Art::Colour base = {200, 80, 200, 255};
  if (Json* p = DataFile::CJsonReader::Get(art, "palette")) {
    const auto pal = Art::Palette(m.String(p, path + ".palette"));
    if (pal.empty()) m.Fail(path + ".palette", "no palette is named so");
    base = pal[1];
  }
  base = m.ColourOf(art, path, "colour", base);
  const uint32_t seed = uint32_t(m.Num(art, path, "seed", 1, 0, 4294967295.0));
  const float phase = n > 1 ? float(k) / float(n) : 0;
  const float fw = float(w), fh = float(h);
  const Art::Colour dark = Art::Colour_Shade(base, -0.45f), light = Art::Colour_Shade(base, 0.35f);
  // Frames differ visibly: a small bob for the figures, a shade for the rest.
  const Art::Colour c = n > 1 && shape != "figure" ? Art::Colour_Shade(base, (phase - 0.5f) * 0.5f) : base;
  Art::CImage img(w, h);
  const bool outlined = DataFile::CJsonReader::Get(art, "outline") != nullptr;
  const float pad = outlined ? 1 : 0;  // room for the outline inside the frame
  std::vector<Art::Colour> colours;
  m.Each(art, path, "colours", [&](Json* v, const std::string& cp) {
    Art::Colour each;
    if (!Art::Colour_Parse(m.String(v, cp), each)) m.Fail(cp, "expected \"#rrggbb\" or \"#rrggbbaa\"");
    colours.push_back(each);
  });
  if (shape == "box" || shape == "bar") {
    img.Rect(int(pad), int(pad), w - 2 * int(pad), h - 2 * int(pad), c);
    if (shape == "box" && w > 3 && h > 3) img.Rect(int(pad), int(pad), w - 2 * int(pad), std::max(1, h / 6), light);
  } else if (shape == "disc" || shape == "blob") {
    img.Ellipse(fw / 2, fh / 2, fw / 2 - pad, fh / 2 - pad, c);
    img.Ellipse(fw * 0.4f, fh * 0.38f, fw / 6, fh / 6, light);
  } else if (shape == "ring") {
    img.Ellipse(fw / 2, fh / 2, fw / 2 - pad, fh / 2 - pad, c);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float dx = (x + 0.5f - fw / 2) / (fw / 2 - pad - 2), dy = (y + 0.5f - fh / 2) / (fh / 2 - pad - 2);
        if (dx * dx + dy * dy < 1) img.Set(x, y, {0, 0, 0, 0});
      }
  } else if (shape == "glow") {
    img.Glow(fw / 2, fh / 2, std::min(fw, fh) / 2 * (n > 1 ? 0.4f + 0.6f * phase : 1), c);
  } else if (shape == "burst") {  // explosions: a growing ball that fades
    Art::Colour f = c;
    f.a = uint8_t(255 * (1 - phase * 0.8f));
    img.Ellipse(fw / 2, fh / 2, (fw / 2 - pad) * (0.3f + 0.7f * phase), (fh / 2 - pad) * (0.3f + 0.7f * phase), f);
  } else if (shape == "figure") {  // a body and a head; frames bob (run cycles, idles)
    const float bob = n > 1 ? std::sin(phase * 6.2831853f) * fh / 16 : 0;
    img.Ellipse(fw / 2, fh * 0.66f + bob, fw * 0.3f, fh * 0.28f, c);
    img.Ellipse(fw / 2, fh * 0.3f + bob, fw * 0.24f, fh * 0.22f, light);
    img.Rect(int(fw * 0.55f), int(fh * 0.26f + bob), std::max(1, w / 10), std::max(1, h / 10), dark);
  } else if (shape == "tree") {  // baked scenery: trunk at the bottom centre
    img.Rect(int(fw * 0.44f), int(fh * 0.55f), std::max(1, int(fw * 0.12f)), h - int(fh * 0.55f), Art::Palette("wood")[1]);
    img.Ellipse(fw / 2, fh * 0.38f, fw / 2 - pad, fh * 0.36f, c);
  } else if (shape == "heart") {
    img.Ellipse(fw * 0.3f, fh * 0.35f, fw * 0.24f, fh * 0.24f, c);
    img.Ellipse(fw * 0.7f, fh * 0.35f, fw * 0.24f, fh * 0.24f, c);
    img.Triangle(fw * 0.07f, fh * 0.42f, fw * 0.93f, fh * 0.42f, fw / 2, fh - pad, c);
  } else if (shape == "cross") {
    for (int t = -1; t <= 1; ++t) {
      img.Line(int(pad) + t, int(pad), w - 1 - int(pad) + t, h - 1 - int(pad), c);
      img.Line(w - 1 - int(pad) + t, int(pad), int(pad) + t, h - 1 - int(pad), c);
    }
  } else if (shape == "arrow") {  // points right; mirrored for the other side
    img.Triangle(pad, pad, fw - pad, fh / 2, pad, fh - pad, c);
  } else if (shape == "panel") {  // keyed on its bottom-left pixel, so that one stays clear
    img.Rect(0, 0, w, h, c);
    img.Rect(1, 1, w - 2, h - 2, light);
    img.Set(0, h - 1, {0, 0, 0, 0});
  } else if (shape == "stack") {  // one frame per height layer, narrowing to the top
    const float shrink = 1 - phase * 0.5f;
    const int sw = std::max(1, int(fw * shrink)), sh = std::max(1, int(fh * shrink));
    img.Rect((w - sw) / 2, (h - sh) / 2, sw, sh, c);
  } else if (shape == "noise") {  // tiles: sampled with repeat on
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t v = uint8_t(255 * Art::TilingNoise(seed, float(x) / 16.0f, float(y) / 16.0f * fw / fh, std::max(1, w / 16), 4));
        img.Set(x, y, {v, v, v, 255});
      }
  } else if (shape == "footprint") {
    img = Art::Footprint(w, h, k);
  } else if (shape == "island") {
    if (!island) m.Fail(path, "the island shape needs the island of bundle.json");
    img = island->Texture(std::max(w, h));
  } else if (Art::Stack_Draw(shape, w, h, k, n, seed, img)) {  // the blocks' stacks, drawn
  } else if (!Art::Effect_Draw(shape, w, h, k, n, seed, colours, img)) {
    m.Fail(path + ".shape", "unknown shape \"" + shape + "\"");
  }
  if (outlined) img.Outline(m.ColourOf(art, path, "outline", dark));
  if (Json* v = DataFile::CJsonReader::Get(art, "noise")) img.Noise(seed, 3, float(m.Number(v, path + ".noise")));
  return img;
}

// Shelf packing of frames onto pages of `size`, tallest first, a pixel apart.
struct Packed {
  int page = 0, x = 0, y = 0;
};
std::vector<Packed> Pack(const std::vector<std::pair<int, int>>& sizes, int size, int& pages) {
  std::vector<size_t> order(sizes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a].second > sizes[b].second; });
  std::vector<Packed> out(sizes.size());
  int page = 0, x = 0, y = 0, shelf = 0;
  pages = sizes.empty() ? 0 : 1;
  for (size_t i : order) {
    const auto [w, h] = sizes[i];
    if (x + w > size) x = 0, y += shelf + 1, shelf = 0;
    if (y + h > size) ++page, ++pages, x = 0, y = 0, shelf = 0;
    out[i] = {page, x, y};
    x += w + 1;
    shelf = std::max(shelf, h);
  }
  return out;
}

struct Frame {
  int32_t sprite = 0;
  Art::CImage image;
};

// The map names of a "pixels" source, one per frame: a list, or a pattern whose "#" is the
// frame number. Reads the file into `files` when it is new.
std::vector<std::string> PixelFrames(const CManifest& m, Json* pixels, const std::string& pp, int frames,
                                     std::map<std::string, Art::CPixelMaps>& files) {
  m.Object(pixels, pp, {"file", "maps"});
  const std::string file = m.String(m.Required(pixels, pp, "file"), pp + ".file");
  const std::string path = m.Beside(file);
  if (!files.count(path)) {
    std::string text;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, n);
      std::fclose(in);
    } else {
      m.Fail(pp + ".file", "cannot open \"" + path + "\"");
    }
    try {
      files[path].Parse(text);
    } catch (const std::runtime_error& error) {
      files.erase(path);
      m.Fail(pp + ".file", file + " " + error.what());
    }
  }
  std::vector<std::string> names;
  Json* list = m.Required(pixels, pp, "maps");
  if (json_object_is_type(list, json_type_string)) {
    const std::string pattern = m.String(list, pp + ".maps");
    const size_t hash = pattern.find('#');
    if (hash == std::string::npos && frames != 1)
      m.Fail(pp + ".maps", "one map for " + std::to_string(frames) + " frames: give a list or a pattern with \"#\"");
    for (int k = 0; k < frames; ++k)
      names.push_back(hash == std::string::npos ? pattern : pattern.substr(0, hash) + std::to_string(k) + pattern.substr(hash + 1));
  } else {
    m.Each(pixels, pp, "maps", [&](Json* v, const std::string& vp) { names.push_back(m.String(v, vp)); });
    if (names.size() != size_t(frames))
      m.Fail(pp + ".maps", "lists " + std::to_string(names.size()) + " maps for " + std::to_string(frames) + " frames");
  }
  return names;
}

void ReadSprites(const std::string& dir, DataFile::GameData& game, bool content, const Art::CIsland* island,
                 const std::map<std::string, bool>& groups, int pageSize) {
  CManifest m(dir + "/sprites.json");
  m.Object(m.Root(), "", {"count", "default", "sprites"});
  const int count = int(m.Integer(m.Required(m.Root(), "", "count"), "count", 0, 99999));
  std::vector<bool> given(size_t(count), false);
  std::map<std::string, std::vector<Frame>> byGroup;   // frames in sprite order
  std::map<std::string, std::vector<Frame>> ownPages;  // each frame a page of its own
  std::map<std::string, Art::CPixelMaps> pixelFiles;  // by path, each read once
  auto read = [&](Json* e, const std::string& p, int32_t index, const std::string& name) {
    m.Object(e, p, {"index", "name", "size", "origin", "frames", "speed", "speed_type", "bbox", "group", "page",
                    "art", "png", "pixels"});
    DataFile::SpriteDef s;
    s.name = name;
    const auto [w, h] = m.Pair(e, p, "size", {0, 0});
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) m.Fail(p + ".size", "expected [width, height] of 1 to 4096");
    s.width = w, s.height = h;
    if (Json* o = DataFile::CJsonReader::Get(e, "origin"); o && json_object_is_type(o, json_type_string)) {
      const std::string where = m.String(o, p + ".origin");
      if (where == "centre") s.xOrigin = w / 2, s.yOrigin = h / 2;
      else if (where == "bottom") s.xOrigin = w / 2, s.yOrigin = h;
      else if (where == "left") s.xOrigin = 0, s.yOrigin = h / 2;
      else m.Fail(p + ".origin", "expected [x, y], \"centre\", \"bottom\" or \"left\"");
    } else {
      std::tie(s.xOrigin, s.yOrigin) = m.Pair(e, p, "origin", {0, 0});
    }
    const int frames = int(m.Num(e, p, "frames", 1, 1, 256));
    s.playbackSpeed = float(m.Num(e, p, "speed", 30, 0, 1000));
    s.playbackSpeedType = int32_t(m.Num(e, p, "speed_type", 0, 0, 1));
    s.bboxRight = w - 1, s.bboxBottom = h - 1;
    if (Json* b = DataFile::CJsonReader::Get(e, "bbox")) {
      if (m.Array(b, p + ".bbox") != 4) m.Fail(p + ".bbox", "expected [left, top, right, bottom]");
      int32_t box[4];
      for (size_t k = 0; k < 4; ++k) box[k] = int32_t(m.Integer(json_object_array_get_idx(b, k), p + ".bbox", 0, 4095));
      s.bboxLeft = box[0], s.bboxTop = box[1], s.bboxRight = box[2], s.bboxBottom = box[3];
      s.bboxMode = 2;  // a box given is kept: the runner measures the others from their pixels
    }
    const std::string group = m.Str(e, p, "group", "Default");
    if (!groups.count(group)) m.Fail(p + ".group", "no texture group is named \"" + group + "\" in texgroups.json");
    const bool own = m.Str(e, p, "page", "shared") == "own";
    Json* art = DataFile::CJsonReader::Get(e, "art");
    Json* png = DataFile::CJsonReader::Get(e, "png");
    Json* pixels = DataFile::CJsonReader::Get(e, "pixels");
    const int sources = (art != nullptr) + (png != nullptr) + (pixels != nullptr);
    if (sources != 1)
      m.Fail(p, std::string("the sprite has ") + (sources ? "two sources" : "no source") +
                    ": give one of \"art\", \"png\" or \"pixels\"");
    std::vector<Frame> made;
    if (pixels) {
      const std::string pp = p + ".pixels";
      const std::vector<std::string> names = PixelFrames(m, pixels, pp, frames, pixelFiles);
      const std::string file = m.String(m.Required(pixels, pp, "file"), pp + ".file");
      const Art::CPixelMaps& maps = pixelFiles.at(m.Beside(file));
      for (int k = 0; k < frames; ++k) {
        const std::string at = file + " frame " + std::to_string(k) + " (\"" + names[size_t(k)] + "\")";
        if (!maps.Has(names[size_t(k)])) m.Fail(pp, at + " is not in the file");
        if (!content) continue;
        try {
          made.push_back({index, maps.Draw(names[size_t(k)], w, h)});
        } catch (const std::runtime_error& error) {
          m.Fail(pp, at + ": " + error.what());
        }
      }
    }
    if ((content && art) || png) {
      Art::CImage sheet;
      if (png) {  // frames side by side
        const std::string file = m.Beside(m.String(png, p + ".png"));
        std::string reason;
        if (!Art::Png_Decode(file, sheet, reason)) m.Fail(p + ".png", "cannot read \"" + file + "\": " + reason);
        if (sheet.Width() != w * frames || sheet.Height() != h)
          m.Fail(p + ".png", "\"" + file + "\" is not " + std::to_string(frames) + " frames of " + std::to_string(w) +
                                 " x " + std::to_string(h));
      }
      for (int k = 0; content && k < frames; ++k) {
        Art::CImage f(w, h);
        if (png) {
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) f.Set(x, y, sheet.Get(k * w + x, y));
        } else {
          f = Draw(m, art, p + ".art", w, h, k, frames, island);
        }
        made.push_back({index, std::move(f)});
      }
    }
    s.frames.assign(size_t(frames), -1);
    auto& into = own ? ownPages[group] : byGroup[group];
    for (Frame& f : made) into.push_back(std::move(f));
    if (game.sprites.size() <= size_t(index)) game.sprites.resize(size_t(index) + 1, DataFile::SpriteDef{false});
    game.sprites[size_t(index)] = std::move(s);
    if (index < count) given[size_t(index)] = true;
  };
  m.Entries("sprites", read);
  // Unlisted slots below the count: the default placeholder.
  if (Json* d = DataFile::CJsonReader::Get(m.Root(), "default")) {
    for (int i = 0; i < count; ++i) {
      if (given[size_t(i)]) continue;
      JsonPtr e(json_object_get(d), json_object_put);
      read(e.get(), "default (slot " + std::to_string(i) + ")", i, "spr_slot_" + std::to_string(i));
    }
  } else {
    for (int i = 0; i < count; ++i)
      if (!given[size_t(i)]) m.Fail("sprites", "slot " + std::to_string(i) + " has no sprite and there is no default");
  }
  for (auto& s : game.sprites)
    if (s.name.empty()) s.present = false;
  if (!content) return;

  // Pages: every group's shared frames packed, then the frames that fill a page of their own.
  std::map<std::string, DataFile::TextureGroupDef*> groupDefs;
  for (auto& g : game.textureGroups) groupDefs[g.name] = &g;
  std::map<int32_t, int> nextFrame;
  auto place = [&](const Frame& f, int page, int x, int y) {
    DataFile::PageEntryDef e;
    e.x = int16_t(x), e.y = int16_t(y), e.width = int16_t(f.image.Width()), e.height = int16_t(f.image.Height());
    e.cropWidth = e.width, e.cropHeight = e.height, e.frameWidth = e.width, e.frameHeight = e.height;
    e.page = int16_t(page);
    game.pageEntries.push_back(e);
    DataFile::SpriteDef& s = game.sprites[size_t(f.sprite)];
    s.frames[size_t(nextFrame[f.sprite]++)] = int32_t(game.pageEntries.size() - 1);
  };
  // Pages are encoded side by side (the island's alone takes most of a second).
  std::vector<std::pair<size_t, std::future<std::vector<uint8_t>>>> encoding;
  auto addPage = [&](const Art::CImage& image, DataFile::TextureGroupDef& g) {
    DataFile::TexturePageDef page;
    page.width = image.Width(), page.height = image.Height();
    page.groupSlot = int32_t(g.pages.size());
    game.texturePages.push_back(std::move(page));
    encoding.emplace_back(game.texturePages.size() - 1,
                          std::async(std::launch::async, [image] { return Art::Png_Encode(image); }));
    g.pages.push_back(int32_t(game.texturePages.size() - 1));
    return int(game.texturePages.size() - 1);
  };
  auto listSprite = [](DataFile::TextureGroupDef& g, int32_t sprite) {
    if (std::find(g.sprites.begin(), g.sprites.end(), sprite) == g.sprites.end()) g.sprites.push_back(sprite);
  };
  for (auto& [name, frames] : byGroup) {
    DataFile::TextureGroupDef& g = *groupDefs.at(name);
    std::vector<std::pair<int, int>> sizes;
    for (const Frame& f : frames) {
      if (f.image.Width() > pageSize || f.image.Height() > pageSize)
        m.Fail("sprites", game.sprites[size_t(f.sprite)].name + " is larger than a page; give it \"page\": \"own\"");
      sizes.push_back({f.image.Width(), f.image.Height()});
    }
    int pages = 0;
    const std::vector<Packed> at = Pack(sizes, pageSize, pages);
    if (groups.at(name) && pages > 1)
      m.Fail("sprites", "texture group " + name + " must be one page but its sprites fill " + std::to_string(pages));
    std::vector<Art::CImage> images;
    for (int k = 0; k < pages; ++k) {
      // Trim the last page to what it holds, in powers of two.
      int used = 1;
      for (size_t i = 0; i < frames.size(); ++i)
        if (at[i].page == k) used = std::max({used, at[i].x + sizes[i].first, at[i].y + sizes[i].second});
      int side = 64;
      while (side < used) side *= 2;
      images.emplace_back(side, side);
    }
    for (size_t i = 0; i < frames.size(); ++i) images[size_t(at[i].page)].Blit(frames[i].image, at[i].x, at[i].y);
    std::vector<int> pageIndex;
    for (const Art::CImage& image : images) pageIndex.push_back(addPage(image, g));
    for (size_t i = 0; i < frames.size(); ++i) {
      place(frames[i], pageIndex[size_t(at[i].page)], at[i].x, at[i].y);
      listSprite(g, frames[i].sprite);
    }
  }
  for (auto& [name, frames] : ownPages) {
    DataFile::TextureGroupDef& g = *groupDefs.at(name);
    if (groups.at(name) && !frames.empty())
      m.Fail("sprites", "texture group " + name + " must be one page; it cannot hold sprites with pages of their own");
    for (const Frame& f : frames) {
      place(f, addPage(f.image, g), 0, 0);
      listSprite(g, f.sprite);
    }
  }
  for (auto& [page, png] : encoding) game.texturePages[page].image = png.get();
}

// ---------------------------------------------------------------- texture groups

std::map<std::string, bool> ReadGroups(const std::string& dir, DataFile::GameData& game, int& pageSize) {
  CManifest m(dir + "/texgroups.json");
  m.Object(m.Root(), "", {"page_size", "groups", "fonts"});
  pageSize = int(m.Num(m.Root(), "", "page_size", 2048, 64, 8192));
  std::map<std::string, bool> groups;
  m.Each(m.Root(), "", "groups", [&](Json* e, const std::string& p) {
    m.Object(e, p, {"name", "one_page"});
    DataFile::TextureGroupDef g;
    g.name = m.String(m.Required(e, p, "name"), p + ".name");
    bool one = false;
    m.Bool(e, p, "one_page", one);
    if (!groups.emplace(g.name, one).second) m.Fail(p + ".name", "another group is named \"" + g.name + "\"");
    game.textureGroups.push_back(std::move(g));
  });
  if (!groups.count("Default")) m.Fail("groups", "there is no group \"Default\"");
  // Fonts' pages (made by the description) go to the group named for them.
  const std::string fontGroup = m.Str(m.Root(), "", "fonts", "Default");
  if (!groups.count(fontGroup)) m.Fail("fonts", "no texture group is named \"" + fontGroup + "\"");
  for (auto& g : game.textureGroups)
    if (g.name == fontGroup)
      for (size_t f = 0; f < game.fonts.size(); ++f) {
        if (!game.fonts[f].present || game.fonts[f].entry < 0) continue;
        g.fonts.push_back(int32_t(f));
        const int32_t page = game.pageEntries[size_t(game.fonts[f].entry)].page;
        g.pages.push_back(page);
        game.texturePages[size_t(page)].groupSlot = int32_t(g.pages.size() - 1);
      }
  return groups;
}

// ---------------------------------------------------------------- sounds

// A cutoff in Hz, or [from, to] for a sweep over the note.
Synth::Sweep ReadSweep(const CManifest& m, Json* v, const std::string& p, const char* key) {
  Json* o = DataFile::CJsonReader::Get(v, key);
  if (!o) return {};
  const std::string sp = m.Join(p, key);
  auto hz = [&](Json* e) {
    const double d = m.Number(e, sp);
    if (!(d >= 1 && d <= 20000)) m.Fail(sp, "out of range");
    return d;
  };
  if (!json_object_is_type(o, json_type_array)) return {hz(o), 0};
  if (m.Array(o, sp) != 2) m.Fail(sp, "expected a cutoff or [from, to]");
  return {hz(json_object_array_get_idx(o, 0)), hz(json_object_array_get_idx(o, 1))};
}

// A voice; `layer` also lets the keys that place it in a sound through.
Synth::Voice ReadVoice(const CManifest& m, Json* v, const std::string& p, bool layer = false) {
  m.Object(v, p, {"wave", "frequency", "slide", "slide_seconds", "steps", "step_seconds", "vibrato", "tremolo", "duty",
                  "volume", "envelope", "seed", "lowpass", "highpass", "resonance", "at", "seconds", "repeat", "every",
                  "jitter", "spread"});
  for (const char* key : {"at", "seconds", "repeat", "every", "jitter", "spread"})
    if (!layer && DataFile::CJsonReader::Get(v, key)) m.Fail(m.Join(p, key), "unknown key");
  Synth::Voice voice;
  const std::string wave = m.Str(v, p, "wave", "square");
  if (!Synth::Wave_Parse(wave, voice.wave)) m.Fail(p + ".wave", "unknown wave \"" + wave + "\"");
  voice.frequency = m.Num(v, p, "frequency", 440, 1, 20000);
  voice.slide = m.Num(v, p, "slide", 0, 0, 20000);
  voice.slideSeconds = m.Num(v, p, "slide_seconds", 0, 0, 60);
  m.Each(v, p, "steps", [&](Json* e, const std::string& sp) {
    const double semitones = m.Number(e, sp);
    if (!(semitones >= -48 && semitones <= 48)) m.Fail(sp, "out of range");
    voice.steps.push_back(semitones);
  });
  voice.stepSeconds = m.Num(v, p, "step_seconds", 0.1, 0.001, 60);
  voice.vibrato = m.Num(v, p, "vibrato", 0, 0, 1);
  if (Json* t = DataFile::CJsonReader::Get(v, "tremolo")) {
    const std::string tp = p + ".tremolo";
    if (m.Array(t, tp) != 2) m.Fail(tp, "expected [rate, depth]");
    voice.tremolo = m.Number(json_object_array_get_idx(t, 0), tp);
    voice.tremoloDepth = m.Number(json_object_array_get_idx(t, 1), tp);
    if (!(voice.tremolo > 0 && voice.tremolo <= 1000 && voice.tremoloDepth >= 0 && voice.tremoloDepth <= 1))
      m.Fail(tp, "out of range");
  }
  voice.duty = m.Num(v, p, "duty", 0.5, 0.01, 0.99);
  voice.volume = m.Num(v, p, "volume", 0.5, 0, 1);
  voice.seed = uint32_t(m.Num(v, p, "seed", 1, 0, 4294967295.0));
  voice.lowpass = ReadSweep(m, v, p, "lowpass");
  voice.highpass = ReadSweep(m, v, p, "highpass");
  voice.resonance = m.Num(v, p, "resonance", 0.707, 0.3, 20);
  if (Json* env = DataFile::CJsonReader::Get(v, "envelope")) {
    const std::string ep = p + ".envelope";
    if (m.Array(env, ep) != 4) m.Fail(ep, "expected [attack, decay, sustain, release]");
    double a[4];
    for (size_t k = 0; k < 4; ++k) {
      a[k] = m.Number(json_object_array_get_idx(env, k), ep);
      if (!(a[k] >= 0 && a[k] <= 60)) m.Fail(ep, "out of range");
    }
    voice.envelope = {a[0], a[1], std::min(a[2], 1.0), a[3]};
  }
  return voice;
}

Synth::Layer ReadLayer(const CManifest& m, Json* v, const std::string& p, double seconds) {
  Synth::Layer layer;
  layer.voice = ReadVoice(m, v, p, true);
  layer.at = m.Num(v, p, "at", 0, 0, seconds);
  // Bounded by the sound: nothing past its end is heard, and the work stays small.
  layer.seconds = m.Num(v, p, "seconds", 0, 0, seconds);
  layer.repeat = int(m.Num(v, p, "repeat", 1, 1, 256));
  layer.every = m.Num(v, p, "every", 0, 0, 120);
  layer.jitter = m.Num(v, p, "jitter", 0, 0, 1);
  layer.spread = m.Num(v, p, "spread", 0, 0, 24);
  return layer;
}

std::vector<uint8_t> Encode(uint32_t kind, const std::vector<float>& mix) {
  return kind == DataFile::Sond::kKindDecompress ? DataFile::DataFile_MakeOgg(1, kSoundRate, Synth::Synth_ToPcm(mix))
                                                 : DataFile::DataFile_MakeWav(1, kSoundRate, Synth::Synth_ToPcm(mix));
}

// A music file: instruments of voices with an echo, sections of step tracks (each played by
// the instrument it is named after, repeated to the section's length), and their order.
Synth::Arrangement ReadMusic(const CManifest& owner, const std::string& dir, const std::string& file, const std::string& at) {
  if (file.empty() || file[0] == '/' || file.find("..") != std::string::npos)
    owner.Fail(at, "the music file \"" + file + "\" must be inside the assets folder");
  std::FILE* probe = std::fopen((dir + "/" + file).c_str(), "rb");
  if (!probe) owner.Fail(at, "cannot open \"" + file + "\"");
  std::fclose(probe);
  CManifest m(dir + "/" + file);
  m.Object(m.Root(), "", {"bpm", "steps_per_beat", "instruments", "sections", "order"});
  Synth::Arrangement a;
  a.bpm = m.Num(m.Root(), "", "bpm", 120, 20, 400);
  a.stepsPerBeat = int(m.Num(m.Root(), "", "steps_per_beat", 4, 1, 16));
  std::map<std::string, size_t> instruments, sections;
  Json* list = m.Required(m.Root(), "", "instruments");
  if (!json_object_is_type(list, json_type_object)) m.Fail("instruments", "expected an object");
  json_object_object_foreach(list, iname, value) {
    const std::string ip = std::string("instruments.") + iname;
    m.Object(value, ip, {"voices", "echo"});
    Synth::Instrument instrument;
    m.Each(value, ip, "voices", [&](Json* v, const std::string& vp) { instrument.voices.push_back(ReadVoice(m, v, vp)); });
    if (instrument.voices.empty()) m.Fail(ip + ".voices", "the list is empty");
    if (Json* echo = DataFile::CJsonReader::Get(value, "echo")) {
      const std::string ep = ip + ".echo";
      if (m.Array(echo, ep) != 3) m.Fail(ep, "expected [seconds, feedback, mix]");
      double e[3];
      for (size_t k = 0; k < 3; ++k) e[k] = m.Number(json_object_array_get_idx(echo, k), ep);
      if (!(e[0] > 0 && e[0] <= 4 && e[1] >= 0 && e[1] < 1 && e[2] >= 0 && e[2] <= 1)) m.Fail(ep, "out of range");
      instrument.echoSeconds = e[0], instrument.echoFeedback = e[1], instrument.echoMix = e[2];
    }
    instruments[iname] = a.instruments.size();
    a.instruments.push_back(std::move(instrument));
  }
  list = m.Required(m.Root(), "", "sections");
  if (!json_object_is_type(list, json_type_object)) m.Fail("sections", "expected an object");
  json_object_object_foreach(list, sname, parts) {
    const std::string sp = std::string("sections.") + sname;
    if (!json_object_is_type(parts, json_type_object)) m.Fail(sp, "expected an object");
    Synth::Section section;
    json_object_object_foreach(parts, pname, steps) {
      const std::string pp = sp + "." + pname;
      const auto it = instruments.find(pname);
      if (it == instruments.end()) m.Fail(pp, "no instrument is named \"" + std::string(pname) + "\"");
      Synth::Part part;
      part.instrument = it->second;
      const std::string text = m.String(steps, pp);
      for (size_t from = 0; from < text.size();) {
        const size_t end = std::min(text.find_first_of(" \n|", from), text.size());
        const std::string word = text.substr(from, end - from);
        from = end + 1;
        if (word.empty()) continue;
        Synth::Step step;
        if (!Synth::Step_Parse(word, step))
          m.Fail(pp, "\"" + word + "\" is not a note, a chord, \"x\", \"o\", \".\" or \"-\"");
        if (part.steps.empty() && step.kind == Synth::Step::Hold) m.Fail(pp, "it starts with \"-\", which holds no note");
        part.steps.push_back(std::move(step));
      }
      if (part.steps.empty()) m.Fail(pp, "the track has no steps");
      section.parts.push_back(std::move(part));
    }
    for (size_t k = 0; k < section.parts.size(); ++k)
      if (section.Steps() % section.parts[k].steps.size() != 0)
        m.Fail(sp, std::to_string(section.parts[k].steps.size()) + " steps of a track do not divide the section's " +
                       std::to_string(section.Steps()));
    if (section.parts.empty()) m.Fail(sp, "the section has no tracks");
    sections[sname] = a.sections.size();
    a.sections.push_back(std::move(section));
  }
  m.Each(m.Root(), "", "order", [&](Json* v, const std::string& op) {
    const std::string section = m.String(v, op);
    const auto it = sections.find(section);
    if (it == sections.end()) m.Fail(op, "no section is named \"" + section + "\"");
    a.order.push_back(it->second);
  });
  if (a.order.empty()) m.Fail("order", "no section plays");
  if (a.Seconds() > 180) m.Fail("order", "the loop is longer than 180 s");
  return a;
}

// The name of a sound slot the default fills.
const std::string kSlotPrefix = "snd_slot_";

void ReadSounds(const std::string& dir, DataFile::GameData& game, bool content) {
  CManifest m(dir + "/sounds.json");
  m.Object(m.Root(), "", {"groups", "count", "default", "sounds"});
  m.Each(m.Root(), "", "groups", [&](Json* e, const std::string& p) { game.audioGroups.push_back(m.String(e, p)); });
  if (game.audioGroups.empty()) m.Fail("groups", "there is no audio group");
  const int count = int(m.Integer(m.Required(m.Root(), "", "count"), "count", 0, 99999));
  std::vector<bool> given(size_t(count), false);
  // The long sounds (music, loops) are made side by side once every entry is read: most of
  // the build's time.
  struct Long {
    int32_t index;
    std::function<std::vector<float>()> make;
  };
  std::vector<Long> longs;
  auto read = [&](Json* e, const std::string& p, int32_t index, const std::string& name) {
    m.Object(e, p, {"index", "name", "group", "gain", "seconds", "peak", "rms", "loop", "format", "voice", "voices",
                    "pattern", "music"});
    DataFile::SoundDef s;
    s.name = name;
    s.group = int32_t(m.Num(e, p, "group", 0, 0, 1000));
    if (size_t(s.group) >= game.audioGroups.size()) m.Fail(p + ".group", "no such audio group");
    s.gain = float(m.Num(e, p, "gain", 1, 0, 10));
    Json* voice = DataFile::CJsonReader::Get(e, "voice");
    Json* voices = DataFile::CJsonReader::Get(e, "voices");
    Json* pattern = DataFile::CJsonReader::Get(e, "pattern");
    Json* music = DataFile::CJsonReader::Get(e, "music");
    const int sources = (voice != nullptr) + (voices != nullptr) + (pattern != nullptr) + (music != nullptr);
    if (sources == 0) m.Fail(p, "the sound has no source: give \"voice\", \"voices\", \"pattern\" or \"music\"");
    if (sources > 1) m.Fail(p, "the sound has two sources: give \"voice\", \"voices\", \"pattern\" or \"music\"");
    const std::string format = m.Str(e, p, "format", "wav");
    if (format != "wav" && format != "ogg") m.Fail(p + ".format", "expected \"wav\" or \"ogg\"");
    Synth::Finish finish;
    finish.peak = m.Num(e, p, "peak", 0, -60, -1);
    finish.rms = m.Num(e, p, "rms", 0, -60, -1);
    if (finish.peak < 0 && finish.rms < 0) m.Fail(p, "give \"peak\" or \"rms\", not both");
    if (format == "ogg") finish.ceiling = kOggCeiling;
    bool loop = false;
    m.Bool(e, p, "loop", loop);
    finish.loop = loop || music;  // music always loops
    if ((pattern != nullptr) && (loop || finish.peak < 0 || finish.rms < 0))
      m.Fail(p, "a pattern takes neither \"loop\", \"peak\" nor \"rms\"");
    std::vector<float> mix;
    if (music) {
      Synth::Arrangement a = ReadMusic(m, dir, m.String(music, p + ".music"), p + ".music");
      a.finish = finish;
      s.seconds = a.Seconds();
      if (content) longs.push_back({index, [a] { return Synth::Synth_Arrange(a, kSoundRate); }});
    } else if (!pattern) {
      Synth::Sound sound;
      sound.seconds = m.Num(e, p, "seconds", 0, 0.01, 120);
      sound.finish = finish;
      if (!DataFile::CJsonReader::Get(e, "seconds")) m.Fail(p, "a voice needs its \"seconds\"");
      s.seconds = sound.seconds;
      if (voice) {
        Synth::Layer layer;
        layer.voice = ReadVoice(m, voice, p + ".voice");
        sound.layers.push_back(std::move(layer));
      } else {
        m.Each(e, p, "voices", [&](Json* v, const std::string& vp) { sound.layers.push_back(ReadLayer(m, v, vp, sound.seconds)); });
        if (sound.layers.empty()) m.Fail(p + ".voices", "the list is empty");
      }
      if (content && finish.loop)
        longs.push_back({index, [sound] { return Synth::Synth_Sound(sound, kSoundRate); }});
      else if (content)
        mix = Synth::Synth_Sound(sound, kSoundRate);
    } else {
      const std::string pp = p + ".pattern";
      m.Object(pattern, pp, {"bpm", "steps_per_beat", "repeats", "tracks"});
      Synth::Pattern pat;
      pat.bpm = m.Num(pattern, pp, "bpm", 120, 20, 400);
      pat.stepsPerBeat = int(m.Num(pattern, pp, "steps_per_beat", 2, 1, 16));
      pat.repeats = int(m.Num(pattern, pp, "repeats", 1, 1, 64));
      m.Each(pattern, pp, "tracks", [&](Json* t, const std::string& tp) {
        m.Object(t, tp, {"voice", "steps"});
        Synth::Track track;
        track.voice = ReadVoice(m, m.Required(t, tp, "voice"), tp + ".voice");
        const std::string steps = m.String(m.Required(t, tp, "steps"), tp + ".steps");
        size_t at = 0;
        while (at < steps.size()) {
          const size_t end = std::min(steps.find(' ', at), steps.size());
          const std::string word = steps.substr(at, end - at);
          double f = 0;
          if (!word.empty()) {
            if (word != "." && word != "-" && !Synth::Note_Frequency(word, f))
              m.Fail(tp + ".steps", "\"" + word + "\" is not a note, \".\" or \"-\"");
            track.steps.push_back(word);
          }
          at = end + 1;
        }
        pat.tracks.push_back(std::move(track));
      });
      if (pat.Seconds() <= 0) m.Fail(pp, "the pattern has no steps");
      s.seconds = pat.Seconds();
      if (content) {
        mix = Synth::Synth_Pattern(pat, kSoundRate);
        Synth::Synth_Limit(mix, kSoundRate);
      }
    }
    // Ogg is decoded when its group loads: played from memory as a WAV is, it mixes the same
    // in every run.
    s.kind = format == "ogg" ? DataFile::Sond::kKindDecompress : DataFile::Sond::kKindWav;
    if (content && (longs.empty() || longs.back().index != index)) s.data = Encode(s.kind, mix);
    if (game.sounds.size() <= size_t(index)) game.sounds.resize(size_t(index) + 1, DataFile::SoundDef{false});
    game.sounds[size_t(index)] = std::move(s);
    if (index < count) given[size_t(index)] = true;
  };
  m.Entries("sounds", read);
  Json* d = DataFile::CJsonReader::Get(m.Root(), "default");
  for (int i = 0; i < count; ++i) {
    if (given[size_t(i)]) continue;
    if (!d) m.Fail("sounds", "slot " + std::to_string(i) + " has no sound and there is no default");
    JsonPtr e(json_object_get(d), json_object_put);
    read(e.get(), "default (slot " + std::to_string(i) + ")", i, kSlotPrefix + std::to_string(i));
  }
  std::vector<std::future<std::vector<uint8_t>>> made;
  for (Long& l : longs)
    made.push_back(std::async(std::launch::async, [&l, kind = game.sounds[size_t(l.index)].kind] { return Encode(kind, l.make()); }));
  for (size_t k = 0; k < longs.size(); ++k) game.sounds[size_t(longs[k].index)].data = made[k].get();
  for (auto& s : game.sounds)
    if (s.name.empty()) s.present = false;
}

// ---------------------------------------------------------------- shaders

// A loose uniform read: `type` as GLSL ("float", "vec4", "int", "mat4", "float[5]", ...).
std::string Touch(const std::string& name, const std::string& type) {
  const size_t bracket = type.find('[');
  const std::string base = type.substr(0, bracket);
  const std::string at = bracket == std::string::npos ? name : name + "[0]";
  if (base == "float") return at;
  if (base == "int" || base == "bool") return "float(" + at + ")";
  if (base == "vec2" || base == "vec3" || base == "vec4") return at + ".x";
  if (base == "ivec2" || base == "ivec3" || base == "ivec4") return "float(" + at + ".x)";
  if (base == "mat3" || base == "mat4") return at + "[0][0]";
  return "";
}

void ReadShaders(const std::string& dir, DataFile::GameData& game) {
  CManifest m(dir + "/shaders.json");
  m.Object(m.Root(), "", {"count", "shaders"});
  const int count = int(m.Integer(m.Required(m.Root(), "", "count"), "count", 0, 99999));
  static const char* const kVertex = R"(#version 330 core
in vec3 in_Position;
in vec4 in_Colour;
in vec2 in_TextureCoord;
uniform mat4 kf_Matrices[5];
out vec2 v_uv;
out vec4 v_colour;
void main() {
  gl_Position = kf_Matrices[4] * vec4(in_Position, 1.0);
  v_uv = in_TextureCoord;
  v_colour = in_Colour;
}
)";
  // Geometry this placeholder cannot draw (particle batches): every vertex off screen.
  static const char* const kVertexNone = R"(#version 330 core
in vec4 in_Colour;
out vec2 v_uv;
out vec4 v_colour;
void main() {
  gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
  v_uv = vec2(0.0);
  v_colour = in_Colour;
}
)";
  auto make = [&](Json* e, const std::string& p, const std::string& name) {
    m.Object(e, p, {"index", "name", "uniforms", "samplers", "vertex", "vertex_file", "fragment_file"});
    DataFile::ShaderDef s;
    s.name = name;
    const std::string vertex = m.Str(e, p, "vertex", "plain");
    if (vertex != "plain" && vertex != "none") m.Fail(p + ".vertex", "expected \"plain\" or \"none\"");
    std::string decl = "#version 330 core\nin vec2 v_uv;\nin vec4 v_colour;\nout vec4 out_Colour;\nuniform sampler2D kf_BaseTexture;\n";
    std::string keep = "0.0";
    if (Json* u = DataFile::CJsonReader::Get(e, "uniforms")) {
      if (!json_object_is_type(u, json_type_object)) m.Fail(p + ".uniforms", "expected an object of names and types");
      json_object_object_foreach(u, key, value) {
        const std::string type = m.String(value, p + ".uniforms." + key);
        const std::string read = Touch(key, type);
        if (read.empty()) m.Fail(p + ".uniforms." + key, "unknown uniform type \"" + type + "\"");
        const size_t bracket = type.find('[');
        decl += "uniform " + type.substr(0, bracket) + " " + key + (bracket == std::string::npos ? "" : type.substr(bracket)) + ";\n";
        keep += " + " + read;
      }
    }
    m.Each(e, p, "samplers", [&](Json* v, const std::string& sp) {
      const std::string sampler = m.String(v, sp);
      decl += "uniform sampler2D " + sampler + ";\n";
      keep += " + texture(" + sampler + ", v_uv).a";
    });
    s.vertex = vertex == "none" ? kVertexNone : kVertex;
    // Pass-through until the shader's own body is written: the texture times the colour.
    s.fragment = decl + "void main() {\n  out_Colour = texture(kf_BaseTexture, v_uv) * v_colour + vec4(0.0) * (" + keep + ");\n}\n";
    // A stage's text: one file, or a list of files read one after the other (parts that several
    // shaders share).
    auto file = [&](const char* key, std::string& out) {
      auto append = [&](Json* f, const std::string& fp) {
        const std::string path = m.Beside(m.String(f, fp));
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (!in) m.Fail(fp, "cannot open \"" + path + "\"");
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) out.append(buf, n);
        std::fclose(in);
      };
      if (Json* f = DataFile::CJsonReader::Get(e, key)) {
        out.clear();
        if (json_object_is_type(f, json_type_array))
          m.Each(e, p, key, append);
        else
          append(f, p + "." + key);
      }
    };
    file("vertex_file", s.vertex);
    file("fragment_file", s.fragment);
    return s;
  };
  m.Entries("shaders", [&](Json* e, const std::string& p, int32_t index, const std::string& name) {
    if (game.shaders.size() <= size_t(index)) game.shaders.resize(size_t(index) + 1, DataFile::ShaderDef{false});
    game.shaders[size_t(index)] = make(e, p, name);
  });
  JsonPtr plain(json_object_new_object(), json_object_put);
  for (int i = 0; i < count; ++i)
    if (size_t(i) >= game.shaders.size() || !game.shaders[size_t(i)].present ||
        game.shaders[size_t(i)].name.empty()) {
      if (game.shaders.size() <= size_t(i)) game.shaders.resize(size_t(i) + 1, DataFile::ShaderDef{false});
      game.shaders[size_t(i)] = make(plain.get(), "slot " + std::to_string(i), "sh_slot_" + std::to_string(i));
    }
  for (auto& s : game.shaders)
    if (s.name.empty()) s.present = false;
}

// ---------------------------------------------------------------- bundle: the island and the models

std::unique_ptr<Art::CIsland> ReadBundle(const std::string& dir, DataFile::GameData& game, bool content,
                                         std::vector<BundleFile>& files) {
  CManifest m(dir + "/bundle.json");
  m.Object(m.Root(), "", {"island", "models"});
  std::unique_ptr<Art::CIsland> island;
  if (Json* e = DataFile::CJsonReader::Get(m.Root(), "island")) {
    const std::string p = "island";
    m.Object(e, p, {"file", "size", "cell", "centre", "radius", "wobble", "shelf", "seed", "room", "layer", "layers",
                    "plateaus", "cliffs", "docks", "paths", "place", "props", "clear", "overrides", "map"});
    Art::IslandParams params;
    params.size = int(m.Num(e, p, "size", 2048, 64, 8192));
    params.cell = int(m.Num(e, p, "cell", 16, 1, 512));
    const auto [cx, cy] = m.Pair(e, p, "centre", {params.size / 2, params.size / 2});
    params.centreX = float(cx), params.centreY = float(cy);
    if (Json* r = DataFile::CJsonReader::Get(e, "radius"); r && json_object_is_type(r, json_type_array)) {
      const auto [rx, ry] = m.Pair(e, p, "radius", {1, 1});
      if (rx < 1 || ry < 1) m.Fail(p + ".radius", "out of range");
      params.radiusX = float(rx), params.radiusY = float(ry);
    } else {
      params.radiusX = params.radiusY = float(m.Num(e, p, "radius", params.size / 3.0, 1, 8192));
    }
    params.wobble = float(m.Num(e, p, "wobble", 0.1, 0, 1));
    params.shelf = float(m.Num(e, p, "shelf", 120, 1, 8192));
    params.seed = uint32_t(m.Num(e, p, "seed", 7, 0, 4294967295.0));
    const int cells = params.size / params.cell;
    auto side = [&](Json* o, const std::string& op) {
      Art::Side s = Art::Side::South;
      const std::string name = m.String(m.Required(o, op, "side"), op + ".side");
      if (!Art::Side_Parse(name, s)) m.Fail(op + ".side", "unknown side \"" + name + "\"");
      return s;
    };
    auto override = [&](Json* o, const std::string& op) { return int(m.Num(o, op, "override", -1, 0, 18)); };
    m.Each(e, p, "plateaus", [&](Json* pl, const std::string& pp) {
      m.Object(pl, pp, {"cells", "stairs"});
      Art::Plateau plateau;
      Json* r = m.Required(pl, pp, "cells");
      if (m.Array(r, pp + ".cells") != 4) m.Fail(pp + ".cells", "expected [i0, j0, i1, j1]");
      int v[4];
      for (size_t k = 0; k < 4; ++k) v[k] = int(m.Integer(json_object_array_get_idx(r, k), pp + ".cells", 1, cells - 1));
      if (v[2] <= v[0] || v[3] <= v[1]) m.Fail(pp + ".cells", "an empty plateau");
      plateau.cells = {v[0], v[1], v[2], v[3]};
      m.Each(pl, pp, "stairs", [&](Json* st, const std::string& sp) {
        m.Object(st, sp, {"side", "at", "object", "override"});
        Art::Stair stair;
        stair.side = side(st, sp);
        stair.at = int(m.Num(st, sp, "at", 0, 0, cells));
        stair.object = m.String(m.Required(st, sp, "object"), sp + ".object");
        stair.override = override(st, sp);
        plateau.stairs.push_back(stair);
      });
      params.plateaus.push_back(plateau);
    });
    if (Json* cl = DataFile::CJsonReader::Get(e, "cliffs")) {
      m.Object(cl, p + ".cliffs", {"north", "south", "west", "east", "corner"});
      params.cliffs = {m.Str(cl, p + ".cliffs", "north", ""), m.Str(cl, p + ".cliffs", "south", ""),
                       m.Str(cl, p + ".cliffs", "west", ""), m.Str(cl, p + ".cliffs", "east", ""),
                       m.Str(cl, p + ".cliffs", "corner", "")};
    }
    m.Each(e, p, "docks", [&](Json* d, const std::string& dp) {
      m.Object(d, dp, {"from", "side", "length", "planks", "stairs", "end"});
      Art::Dock dock;
      const auto [x, y] = m.Pair(d, dp, "from", {0, 0});
      dock.x = float(x), dock.y = float(y);
      dock.side = side(d, dp);
      dock.length = int(m.Num(d, dp, "length", 1, 1, cells));
      dock.planks = m.String(m.Required(d, dp, "planks"), dp + ".planks");
      dock.stairs = m.Str(d, dp, "stairs", "");
      dock.end = m.Str(d, dp, "end", "");
      params.docks.push_back(dock);
    });
    m.Each(e, p, "paths", [&](Json* g, const std::string& gp) {
      m.Object(g, gp, {"points", "object", "every"});
      Art::GroundPath path;
      path.object = m.String(m.Required(g, gp, "object"), gp + ".object");
      path.every = float(m.Num(g, gp, "every", 32, 4, 8192));
      m.Each(g, gp, "points", [&](Json* pt, const std::string& ptp) {
        if (m.Array(pt, ptp) != 2) m.Fail(ptp, "expected [x, y]");
        path.points.emplace_back(float(m.Number(json_object_array_get_idx(pt, 0), ptp)),
                                 float(m.Number(json_object_array_get_idx(pt, 1), ptp)));
      });
      params.paths.push_back(path);
    });
    island = std::make_unique<Art::CIsland>(params);
    if (content) files.push_back({m.String(m.Required(e, p, "file"), p + ".file"), island->Obj()});
    // Each prop stands on the room layer of its ground's level.
    const std::string roomName = m.String(m.Required(e, p, "room"), p + ".room");
    DataFile::RoomDef* room = nullptr;
    for (auto& r : game.rooms)
      if (r.present && r.name == roomName) room = &r;
    if (!room) m.Fail(p + ".room", "no room is named \"" + roomName + "\"");
    std::vector<std::string> layerNames;
    if (DataFile::CJsonReader::Get(e, "layers"))
      m.Each(e, p, "layers", [&](Json* v, const std::string& lp) { layerNames.push_back(m.String(v, lp)); });
    else
      layerNames.push_back(m.String(m.Required(e, p, "layer"), p + ".layer"));
    std::vector<int32_t> layers;
    for (const std::string& name : layerNames) {
      int32_t at = -1;
      for (size_t l = 0; l < room->layers.size(); ++l)
        if (room->layers[l].name == name) at = int32_t(l);
      if (at < 0) m.Fail(p + ".layers", roomName + " has no layer \"" + name + "\"");
      layers.push_back(at);
    }
    auto land = [&](Json* o, const std::string& op, const char* fallback) {
      Art::Land l = Art::Land::Sand;
      const std::string name = m.Str(o, op, "land", fallback);
      if (!Art::Land_Parse(name, l)) m.Fail(op + ".land", "unknown land \"" + name + "\"");
      return l;
    };
    std::vector<Art::FixedProp> fixed;
    m.Each(e, p, "place", [&](Json* f, const std::string& fp) {
      m.Object(f, fp, {"object", "at", "land", "override"});
      Art::FixedProp prop;
      prop.object = m.String(m.Required(f, fp, "object"), fp + ".object");
      const auto [x, y] = m.Pair(f, fp, "at", {0, 0});
      prop.x = float(x), prop.y = float(y);
      prop.land = land(f, fp, "sand");
      prop.override = override(f, fp);
      fixed.push_back(prop);
    });
    std::vector<Art::PropRule> rules;
    m.Each(e, p, "props", [&](Json* r, const std::string& rp) {
      m.Object(r, rp, {"object", "land", "count", "spacing", "shore", "overrides"});
      Art::PropRule rule;
      rule.object = m.String(m.Required(r, rp, "object"), rp + ".object");
      rule.land = land(r, rp, "grass");
      rule.count = int(m.Num(r, rp, "count", 0, 0, 10000));
      rule.spacing = float(m.Num(r, rp, "spacing", 48, 0, 8192));
      if (Json* v = DataFile::CJsonReader::Get(r, "shore")) rule.shore = json_object_get_boolean(v);
      m.Each(r, rp, "overrides", [&](Json* v, const std::string& vp) { rule.overrides.push_back(int(m.Integer(v, vp, 0, 18))); });
      rules.push_back(rule);
    });
    std::vector<Art::Clear> clear;
    std::vector<std::pair<float, float>> points;
    m.Each(e, p, "clear", [&](Json* c, const std::string& cp) {
      if (m.Array(c, cp) != 3) m.Fail(cp, "expected [x, y, radius]");
      Art::Clear k{float(m.Number(json_object_array_get_idx(c, 0), cp)), float(m.Number(json_object_array_get_idx(c, 1), cp)),
                   float(m.Number(json_object_array_get_idx(c, 2), cp))};
      clear.push_back(k);
      points.emplace_back(k.x, k.y);
    });
    // The carriers of the room's instance overrides get their code by this pattern ("#" the
    // number) once that code is built; without it they are placed all the same.
    const std::string overrides = m.Str(e, p, "overrides", "");
    std::vector<Art::Prop> props;
    try {
      props = island->Place(fixed, rules, clear);
    } catch (const std::runtime_error& error) {
      m.Fail(p, error.what());
    }
    for (const Art::Prop& prop : props) {
      DataFile::Instance inst;
      inst.object = -1;
      for (size_t o = 0; o < game.objects.size(); ++o)
        if (game.objects[o].present && game.objects[o].name == prop.object) inst.object = int32_t(o);
      if (inst.object < 0) m.Fail(p, "no object is named \"" + prop.object + "\"");
      if (size_t(prop.level) >= layers.size() && layers.size() > 1)
        m.Fail(p + ".layers", prop.object + " at " + std::to_string(int(prop.x)) + ", " + std::to_string(int(prop.y)) +
                                  " stands at level " + std::to_string(prop.level) + ", which has no layer");
      inst.x = int32_t(prop.x), inst.y = int32_t(prop.y);
      if (prop.override >= 0 && !overrides.empty()) {
        const size_t hash = overrides.find('#');
        inst.preCreateCode = hash == std::string::npos ? overrides
                                                       : overrides.substr(0, hash) + std::to_string(prop.override) +
                                                             overrides.substr(hash + 1);
      }
      room->instances.push_back(inst);
      room->layers[size_t(layers[std::min(size_t(prop.level), layers.size() - 1)])].instances.push_back(
          int32_t(room->instances.size() - 1));
    }
    if (content)
      if (Json* map = DataFile::CJsonReader::Get(e, "map")) {
        const Art::CImage picture = island->Map(1024, props, points);
        const std::vector<uint8_t> png = Art::Png_Encode(picture, true);  // for people, not the game
        files.push_back({m.String(map, p + ".map"), std::string(png.begin(), png.end())});
      }
  }
  m.Each(m.Root(), "", "models", [&](Json* e, const std::string& p) {
    m.Object(e, p, {"file", "model"});
    const std::string file = m.String(m.Required(e, p, "file"), p + ".file");
    const std::string model = m.String(m.Required(e, p, "model"), p + ".model");
    static const std::pair<const char*, std::string (*)()> kModels[] = {
        {"cannon", Art::Model_Cannon},   {"blunderbuss", Art::Model_Blunderbuss}, {"water_ripple", Art::Model_WaterRipple},
        {"wedge", Art::Model_Wedge},     {"wedge_flat", Art::Model_WedgeFlat},    {"plane", Art::Model_Plane}};
    for (const auto& [name, make] : kModels)
      if (model == name) {
        if (content) files.push_back({file, make()});
        return;
      }
    m.Fail(p + ".model", "unknown model \"" + model + "\"");
  });
  for (const BundleFile& f : files) {
    if (f.path.empty() || f.path[0] == '/' || f.path.find("..") != std::string::npos)
      m.Fail("", "bundle file \"" + f.path + "\" must stay beside the data file");
    // The game's OBJ reader is strict, and what it cannot take ends the game.
    if (f.path.size() > 4 && f.path.compare(f.path.size() - 4, 4, ".obj") == 0)
      if (const std::string fault = Art::Obj_Lint(f.bytes); !fault.empty()) m.Fail("", f.path + " " + fault);
  }
  return island;
}

}  // namespace

std::vector<BundleFile> Assets_Build(const std::string& dir, DataFile::GameData& game, bool content) {
  std::vector<BundleFile> files;
  std::unique_ptr<Art::CIsland> island = ReadBundle(dir, game, content, files);
  int pageSize = 2048;
  const std::map<std::string, bool> groups = ReadGroups(dir, game, pageSize);
  ReadSprites(dir, game, content, island.get(), groups, pageSize);
  ReadSounds(dir, game, content);
  ReadShaders(dir, game);
  return files;
}

std::vector<BundleFile> Assets_Bundle(const std::string& dir, DataFile::GameData& game, bool content) {
  std::vector<BundleFile> files;
  ReadBundle(dir, game, content, files);
  return files;
}

void Assets_Check(const DataFile::GameData& game, const std::string& dir) {
  auto fail = [&](const std::string& file, const std::string& message) {
    throw CDescriptionError(dir + "/" + file + ": " + message);
  };
  // The boot waits for groups 1 and 2 to load; a group without sounds never does.
  for (int32_t group : {1, 2}) {
    bool held = false;
    for (const auto& s : game.sounds) held = held || (s.present && s.group == group);
    if (!held) fail("sounds.json", "audio group " + std::to_string(group) + " holds no sound");
  }
  // The cannon's charge limit and the cooking time are the lengths of these two sounds: a slot
  // the default fills is no sound of the game's own.
  for (size_t index : {size_t(3), size_t(52)}) {
    const bool given = index < game.sounds.size() && game.sounds[index].present &&
                       game.sounds[index].name.rfind(kSlotPrefix, 0) != 0;
    if (!given) fail("sounds.json", "sound " + std::to_string(index) + " is missing");
    if (!(game.sounds[index].seconds > 0))
      fail("sounds.json", "sound " + std::to_string(index) + " " + game.sounds[index].name + " has no length");
  }
  // The bomb's fuse is one pass of its sprite: it must end within the shot's 720-step lifetime,
  // or the bomb vanishes unexploded.
  for (const auto& o : game.objects) {
    if (!o.present || o.name != "obj_cannonball_bomb" || o.sprite < 0 || size_t(o.sprite) >= game.sprites.size())
      continue;
    const DataFile::SpriteDef& s = game.sprites[size_t(o.sprite)];
    const double frames = double(s.frames.size());
    const double steps = s.playbackSpeedType == 0 ? frames * 60 / s.playbackSpeed : frames / s.playbackSpeed;
    if (!(steps < 720))
      fail("sprites.json", s.name + " plays " + std::to_string(int64_t(std::floor(steps))) +
                               " steps; the bomb's fuse must end before its 720-step lifetime");
  }
  for (const auto& room : game.rooms) {
    if (!room.present || room.layers.empty()) continue;
    const std::string file = "rooms/" + room.name + ".json";
    bool instances = false;
    for (const auto& l : room.layers) instances = instances || l.name == "instances";
    if (!instances) fail(file, room.name + " has no layer \"instances\"");
    // Placements the game's code cannot take: blocks sized by a mirrored sprite width turn their
    // faces round, a flag upside down is not solid, nothing gives a placed crab its parts, and
    // trees and grass areas take their height from "instances_0" alone.
    for (const auto& l : room.layers)
      for (int32_t at : l.instances) {
        if (at < 0 || size_t(at) >= room.instances.size()) continue;
        const DataFile::Instance& inst = room.instances[size_t(at)];
        if (inst.object < 0 || size_t(inst.object) >= game.objects.size()) continue;
        const std::string& object = game.objects[size_t(inst.object)].name;
        const std::string where = room.name + " instance " + std::to_string(at) + " (" + object + ")";
        if ((object == "obj_rock_prop" || object == "obj_shack" || object == "obj_pot") && (inst.scaleX < 0 || inst.scaleY < 0))
          fail(file, where + " is mirrored");
        if (object == "obj_flag" && inst.scaleY < 0) fail(file, where + " is upside down");
        if (object == "obj_crab") fail(file, where + ": a crab is never placed");
        if ((object == "obj_tree" || object == "obj_grass_area") && l.name != "instances_0")
          fail(file, where + " must stand on \"instances_0\"");
      }
  }
}

std::string Assets_Header(const DataFile::GameData& game) {
  struct Entry {
    int kind;
    std::string name;
    size_t index;
  };
  std::vector<Entry> entries;
  auto add = [&](int kind, const auto& table) {
    for (size_t i = 0; i < table.size(); ++i)
      if (table[i].present && !table[i].name.empty()) entries.push_back({kind, table[i].name, i});
  };
  // Kinds as the runner's asset_get_type answers them.
  add(0, game.objects);
  add(1, game.sprites);
  add(2, game.sounds);
  add(3, game.rooms);
  add(7, game.fonts);
  add(8, game.timelines);
  add(10, game.shaders);
  add(12, game.curves);
  // The reference type of each kind (game/support/AssetRef.h).
  const std::map<int, std::string> types = {{0, "ObjectRef"}, {1, "SpriteRef"}, {2, "SoundRef"}, {3, "RoomRef"},
                                            {7, "FontRef"},   {8, "TimelineRef"}, {10, "ShaderRef"}, {12, "AnimCurveRef"}};
  std::map<std::string, int> seen;
  std::string out =
      "// Made by kfdata from game/assets/: every asset by name, a reference of its kind. Do not edit.\n"
      "#pragma once\n\n#include \"game/support/AssetRef.h\"\n\nnamespace kfl::asset {\n\n";
  for (const Entry& e : entries) {
    bool identifier = !e.name.empty() && !std::isdigit(static_cast<unsigned char>(e.name[0]));
    for (char c : e.name) identifier = identifier && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (!identifier) throw CDescriptionError("asset \"" + e.name + "\" is not a name the game's code can use");
    auto [it, fresh] = seen.emplace(e.name, e.kind);
    if (!fresh) throw CDescriptionError("two assets are named \"" + e.name + "\"");
    out += "inline constexpr " + types.at(e.kind) + " " + e.name + "{" + std::to_string(e.index) + "};\n";
  }
  out += "\nstruct Entry {\n  int kind;  // as asset_get_type answers\n  const char* name;\n  int index;\n};\n";
  out += "inline constexpr Entry kAll[] = {\n";
  for (const Entry& e : entries)
    out += "    {" + std::to_string(e.kind) + ", \"" + e.name + "\", " + std::to_string(e.index) + "},\n";
  out += "};\n\n}  // namespace kfl::asset\n";
  return out;
}

}  // namespace GameAssets
