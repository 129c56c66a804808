/*
 * Draws small RGBA pictures by rule or from text maps, and moves them to and from PNG. Shapes and
 * the glow go through CImage::Blend, while fills, outlines, noise and copies go through Set; Get
 * and Set hold the bounds checks, so drawing may run off the image. CPixelMaps needs Parse first:
 * it fills the palette, maps and poses, from which Compose builds a grid of keys and Draw turns
 * the keys into colours. Effect_Draw picks a routine by name and hands it a clear image.
 * Random-looking detail comes from hashing a seed with coordinates, so no generator state is kept
 * between calls.
 */
#include "gameassets/Raster.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

namespace Art {

// Leaves `out` untouched on failure. "#ff8000" gives 255, 128, 0 and alpha 255, since the eighth
// and ninth characters are read only when present.
bool Colour_Parse(const std::string& text, Colour& out) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
  // The digits are checked first because strtoul would also accept a sign or a space and stop
  // quietly at a bad character. The cast matters as well: isxdigit is undefined for a negative
  // char.
  for (size_t i = 1; i < text.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  auto byte = [&](size_t at) { return uint8_t(std::strtoul(text.substr(at, 2).c_str(), nullptr, 16)); };
  out = {byte(1), byte(3), byte(5), text.size() == 9 ? byte(7) : uint8_t(255)};
  return true;
}

Colour Colour_Shade(Colour c, float t) {
  t = std::clamp(t, -1.0f, 1.0f);
  auto ch = [&](uint8_t v) {
    // Moves the channel a share `t` of the way to 255, or scales it towards 0. With v = 100, t =
    // 0.5 gives 177.5, rounded to 178, and t = -0.5 gives 50. Alpha is passed through unchanged.
    float f = t >= 0 ? v + (255 - v) * t : v * (1 + t);
    return uint8_t(std::lround(std::clamp(f, 0.0f, 255.0f)));
  };
  return {ch(c.r), ch(c.g), ch(c.b), c.a};
}

std::vector<Colour> Palette(const std::string& name) {
  static const std::map<std::string, std::vector<Colour>> kPalettes = {
      {"sand", {{150, 120, 70}, {200, 170, 110}, {235, 215, 160}}},
      {"grass", {{40, 90, 40}, {70, 140, 60}, {120, 190, 80}}},
      {"sea", {{10, 40, 90}, {30, 90, 150}, {80, 160, 200}}},
      {"wood", {{70, 40, 20}, {120, 75, 40}, {170, 115, 65}}},
      {"stone", {{70, 70, 80}, {120, 120, 130}, {180, 180, 185}}},
      {"bone", {{150, 140, 120}, {210, 200, 180}, {245, 240, 225}}},
      {"fire", {{160, 30, 10}, {240, 120, 20}, {255, 220, 80}}},
      {"ui", {{30, 25, 40}, {90, 80, 110}, {230, 220, 200}}},
      {"skin", {{150, 90, 60}, {210, 150, 110}, {240, 200, 160}}},
      {"metal", {{40, 40, 45}, {90, 90, 100}, {160, 160, 170}}},
  };
  auto it = kPalettes.find(name);
  return it == kPalettes.end() ? std::vector<Colour>{} : it->second;
}

// Negative sizes become 0, giving an empty image. The pixel buffer is sized from the members,
// which works because the class declares them before m_rgba; the product is taken in size_t so
// that it does not overflow int.
CImage::CImage(int width, int height, Colour fill)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_rgba(size_t(m_width) * size_t(m_height) * 4) {
  Fill(fill);
}

// Reads outside the image give a clear pixel. Outline relies on this to look at the neighbours of
// border pixels without tests of its own.
Colour CImage::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return {0, 0, 0, 0};
  const uint8_t* p = &m_rgba[(size_t(y) * size_t(m_width) + size_t(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void CImage::Set(int x, int y, Colour c) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  uint8_t* p = &m_rgba[(size_t(y) * size_t(m_width) + size_t(x)) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

// Colours are stored with straight alpha, so the weighted sum is divided by the resulting alpha.
// Value 200 at alpha 128 over an opaque 100 gives about 100.4 + 49.8, stored as 150.
void CImage::Blend(int x, int y, Colour c) {
  if (c.a == 255) return Set(x, y, c);
  Colour d = Get(x, y);
  const float sa = c.a / 255.0f, da = d.a / 255.0f * (1 - sa), oa = sa + da;
  // Clear over clear has no colour to work out, and going on would divide by zero.
  if (oa <= 0) return;
  auto mix = [&](uint8_t s, uint8_t t) { return uint8_t(std::lround((s * sa + t * da) / oa)); };
  Set(x, y, {mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b), uint8_t(std::lround(oa * 255))});
}

void CImage::Fill(Colour c) {
  for (int y = 0; y < m_height; ++y)
    for (int x = 0; x < m_width; ++x) Set(x, y, c);
}

// The loops are clipped to the image before they start, so a huge rectangle costs no more than the
// image itself. The right and bottom edges are exclusive, and a width or height of 0 or less draws
// nothing.
void CImage::Rect(int x, int y, int w, int h, Colour c) {
  for (int j = std::max(y, 0); j < std::min(y + h, m_height); ++j)
    for (int i = std::max(x, 0); i < std::min(x + w, m_width); ++i) Blend(i, j, c);
}

void CImage::Ellipse(float cx, float cy, float rx, float ry, Colour c) {
  if (rx <= 0 || ry <= 0) return;
  // The box is one pixel wider than the ellipse on each side, to cover the truncation to int; the
  // test below decides on the pixel's centre, hence the 0.5.
  for (int y = std::max(0, int(cy - ry - 1)); y <= std::min(m_height - 1, int(cy + ry + 1)); ++y)
    for (int x = std::max(0, int(cx - rx - 1)); x <= std::min(m_width - 1, int(cx + rx + 1)); ++x) {
      const float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
      if (dx * dx + dy * dy <= 1) Blend(x, y, c);
    }
}

// Integer line stepping with both ends drawn and one Blend per pixel, so a translucent line has no
// darker spots. From (0,0) to (3,1) it visits (0,0), (1,0), (2,1), (3,1).
void CImage::Line(int x0, int y0, int x1, int y1, Colour c) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  for (int err = dx + dy;;) {
    Blend(x0, y0, c);
    if (x0 == x1 && y0 == y1) return;
    // Both tests must see the error as it was before this step, so it is saved here; when both
    // pass, the line moves diagonally.
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

void CImage::Triangle(float x0, float y0, float x1, float y1, float x2, float y2, Colour c) {
  const int minX = std::max(0, int(std::floor(std::min({x0, x1, x2}))));
  const int maxX = std::min(m_width - 1, int(std::ceil(std::max({x0, x1, x2}))));
  const int minY = std::max(0, int(std::floor(std::min({y0, y1, y2}))));
  const int maxY = std::min(m_height - 1, int(std::ceil(std::max({y0, y1, y2}))));
  // Twice the signed area. Dividing by it below cancels the sign, so the corners may be given in
  // either turning order; corners on one line give 0 and draw nothing.
  const float area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  if (area == 0) return;
  for (int y = minY; y <= maxY; ++y)
    for (int x = minX; x <= maxX; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      // w0 and w1 are the weights of the first two corners at the pixel's centre, and the third is
      // 1 - w0 - w1. The pixel is inside when none is negative. A centre exactly on an edge counts
      // as inside.
      const float w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area;
      const float w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area;
      if (w0 >= 0 && w1 >= 0 && w0 + w1 <= 1) Blend(x, y, c);
    }
}

void CImage::Glow(float cx, float cy, float r, Colour c) {
  if (r <= 0) return;
  for (int y = 0; y < m_height; ++y)
    for (int x = 0; x < m_width; ++x) {
      const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / r;
      if (d >= 1) continue;
      Colour g = c;
      // The fall-off is squared: halfway to the rim, an alpha of 200 has dropped to 50.
      g.a = uint8_t(std::lround(c.a * (1 - d) * (1 - d)));
      Blend(x, y, g);
    }
}

void CImage::Outline(Colour c) {
  // Edge pixels are collected before any is painted. Painting during the scan would make fresh
  // outline pixels count as opaque neighbours and spread the outline across the image.
  std::vector<uint8_t> edge(size_t(m_width) * size_t(m_height), 0);
  for (int y = 0; y < m_height; ++y)
    for (int x = 0; x < m_width; ++x) {
      if (Get(x, y).a != 0) continue;
      // Only the four direct neighbours count, not the diagonals, and they must be more than half
      // opaque; fainter pixels get no outline.
      const bool next = Get(x - 1, y).a > 127 || Get(x + 1, y).a > 127 || Get(x, y - 1).a > 127 || Get(x, y + 1).a > 127;
      edge[size_t(y) * size_t(m_width) + size_t(x)] = next;
    }
  for (int y = 0; y < m_height; ++y)
    for (int x = 0; x < m_width; ++x)
      if (edge[size_t(y) * size_t(m_width) + size_t(x)]) Set(x, y, c);
}

void CImage::Noise(uint32_t seed, float scale, float amount) {
  if (scale <= 0) return;
  for (int y = 0; y < m_height; ++y)
    for (int x = 0; x < m_width; ++x) {
      Colour c = Get(x, y);
      if (c.a == 0) continue;
      // Noise in 0..1 is re-centred to -amount..amount, so brightening and darkening are balanced
      // about 0.5.
      Set(x, y, Colour_Shade(c, (FractalNoise(seed, x / scale, y / scale, 3) - 0.5f) * 2 * amount));
    }
}

// Copies with Set, not Blend: clear pixels of `src` replace what lay beneath them. Whatever falls
// outside this image is dropped.
void CImage::Blit(const CImage& src, int x, int y) {
  for (int j = 0; j < src.Height(); ++j)
    for (int i = 0; i < src.Width(); ++i) Set(x + i, y + j, src.Get(i, j));
}

namespace {
// Hashes a seed and a lattice point into 0..1, both ends included. The arithmetic is unsigned, so
// overflow wraps by definition and negative coordinates are fine. The low 24 bits are kept because
// a float holds that many exactly.
float Lattice(uint32_t seed, int x, int y) {
  uint32_t h = seed * 0x9E3779B1u ^ uint32_t(x) * 0x85EBCA77u ^ uint32_t(y) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return (h & 0xFFFFFF) / float(0xFFFFFF);
}
}  // namespace

float ValueNoise(uint32_t seed, float x, float y) {
  // floor, not a plain cast, keeps the fraction in 0..1 below zero: x = -0.25 gives cell -1 and
  // fraction 0.75.
  const int xi = int(std::floor(x)), yi = int(std::floor(y));
  float fx = x - xi, fy = y - yi;
  // The curve is flat at both ends, so neighbouring cells meet without a visible crease. At 0 the
  // result is exactly the lattice value.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  const float a = Lattice(seed, xi, yi), b = Lattice(seed, xi + 1, yi);
  const float c = Lattice(seed, xi, yi + 1), d = Lattice(seed, xi + 1, yi + 1);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Each octave has twice the detail and half the weight of the one before, and its own seed so the
// layers do not line up. Three octaves weigh 1 + 0.5 + 0.25 = 1.75; dividing by that total brings
// the sum back to 0..1. With no octaves the result is 0.
float FractalNoise(uint32_t seed, float x, float y, int octaves) {
  float sum = 0, weight = 1, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += ValueNoise(seed + uint32_t(i) * 101u, x, y) * weight;
    total += weight;
    weight *= 0.5f;
    x *= 2;
    y *= 2;
  }
  return total > 0 ? sum / total : 0;
}

namespace {
std::string Trim(const std::string& s) {
  // Dropping "\r" lets files with Windows line ends parse the same. Spaces at the ends of a map
  // row go too.
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}
[[noreturn]] void Fail(int line, const std::string& message) {
  throw std::runtime_error("line " + std::to_string(line) + ": " + message);
}
std::string Quoted(char c) { return std::string("'") + c + "'"; }
}  // namespace

// Reads line by line with `block` as the state: outside any block, in the palette, or in the map
// called mapName. Poses take a single line and open no block. The first error throws through Fail.
void CPixelMaps::Parse(const std::string& text) {
  std::istringstream in(text);
  std::string raw;
  enum { kNone, kPalette, kMap } block = kNone;
  std::string mapName;
  int line = 0, blockLine = 0;
  std::map<std::string, int> defined;
  // Maps and poses share one set of names, so a pose part can mean only one thing. The refused
  // characters are those that carry meaning in a pose line.
  auto define = [&](const std::string& name) {
    if (name.empty() || name.find_first_of(" \t@/~^=") != std::string::npos) Fail(line, "\"" + name + "\" is not a name");
    auto [it, fresh] = defined.emplace(name, line);
    if (!fresh) Fail(line, "\"" + name + "\" is already defined on line " + std::to_string(it->second));
  };
  while (std::getline(in, raw)) {
    ++line;
    const std::string t = Trim(raw);
    // Comments are dropped before the block is looked at, so a map row cannot begin with "#"; this
    // is why "#" is refused as a key below.
    if (t.empty() || t[0] == '#') continue;
    if (t == "end") {
      if (block == kNone) Fail(line, "\"end\" closes nothing");
      // Compose reads the first row without a test, so a map must not be left empty; the check for
      // a pose without parts serves the same end.
      if (block == kMap && m_maps[mapName].rows.empty()) Fail(line, "map " + mapName + " has no rows");
      block = kNone;
      continue;
    }
    if (block == kPalette) {
      std::istringstream words(t);
      std::string key, colour;
      // Words after the colour are not read, which leaves room for a note on the line.
      words >> key >> colour;
      Colour c;
      if (key.size() != 1 || !Colour_Parse(colour, c)) Fail(line, "a palette line is a key of one character and a colour \"#rrggbb\"");
      if (key[0] == '.' || key[0] == '#') Fail(line, Quoted(key[0]) + " cannot be a key");
      if (!m_palette.emplace(key[0], c).second) Fail(line, "the key " + Quoted(key[0]) + " is given twice");
      continue;
    }
    if (block == kMap) {
      // rows and lines grow together, so lines[r] is the source line of rows[r] for error
      // messages. Widths and keys are checked later, in Compose, which lets a palette stand below
      // the maps that use it.
      m_maps[mapName].rows.push_back(t);
      m_maps[mapName].lines.push_back(line);
      continue;
    }
    std::istringstream words(t);
    std::string word, name;
    words >> word >> name;
    if (word == "palette" && name.empty()) {
      block = kPalette, blockLine = line;
    } else if (word == "map") {
      define(name);
      std::string rest;
      if (words >> rest) Fail(line, "expected \"map NAME\"");
      block = kMap, blockLine = line, mapName = name;
      m_maps[name];
    } else if (word == "pose") {
      define(name);
      std::string eq;
      if (!(words >> eq) || eq != "=") Fail(line, "expected \"pose NAME = PART ...\"");
      Pose pose;
      pose.line = line;
      // Takes each part from left to right with `at` as the cursor. "~hat@3,2/ab" sets mirror,
      // reads the name "hat" up to the "@", the offset "3,2" up to the "/", and then the recolour
      // pair "ab".
      for (std::string part; words >> part;) {
        Part p;
        size_t at = 0;
        for (; at < part.size() && (part[at] == '~' || part[at] == '^'); ++at) (part[at] == '~' ? p.mirror : p.flip) = true;
        // find_first_of gives npos when neither mark follows; min turns that into the end of the
        // word. The search for the slash below does the same.
        const size_t end = std::min(part.find_first_of("@/", at), part.size());
        p.name = part.substr(at, end - at);
        at = end;
        if (at < part.size() && part[at] == '@') {
          const size_t slash = std::min(part.find('/', at), part.size());
          const std::string offset = part.substr(at + 1, slash - at - 1);
          char comma = 0, extra = 0;
          // `extra` catches trailing text: "3,2" converts three fields, while "3,2x" converts four
          // and is refused.
          if (std::sscanf(offset.c_str(), "%d%c%d%c", &p.dx, &comma, &p.dy, &extra) != 3 || comma != ',' || p.dx < 0 ||
              p.dy < 0 || p.dx > 4096 || p.dy > 4096)
            Fail(line, "\"" + part + "\": expected @dx,dy of 0 to 4096");
          at = slash;
        }
        if (at < part.size()) {
          p.recolour = part.substr(at + 1);
          if (p.recolour.empty() || p.recolour.size() % 2 != 0) Fail(line, "\"" + part + "\": expected /ab, pairs of keys");
        }
        // Parts may name only what stands above, so poses cannot form a loop and the recursion in
        // Compose ends. The pose's own name is already in `defined`, hence the separate test.
        if (!defined.count(p.name) || p.name == name) Fail(line, "pose " + name + ": \"" + p.name + "\" is not defined above");
        pose.parts.push_back(std::move(p));
      }
      if (pose.parts.empty()) Fail(line, "pose " + name + " has no parts");
      m_poses[name] = std::move(pose);
    } else {
      Fail(line, "expected palette, map, pose or a comment");
    }
  }
  // Reports the line that opened the block, which is more use than the last line of the file.
  if (block != kNone) Fail(blockLine, (block == kMap ? "map " + mapName : std::string("the palette")) + " has no \"end\"");
}

// Gives the picture as rows of keys, not colours, so that a pose can recolour a part by key, even
// when the part is itself a pose.
CPixelMaps::Keys CPixelMaps::Compose(const std::string& name) const {
  if (auto m = m_maps.find(name); m != m_maps.end()) {
    const Map& map = m->second;
    for (size_t r = 0; r < map.rows.size(); ++r) {
      const std::string where = "map " + name + " row " + std::to_string(r + 1) + " (line " + std::to_string(map.lines[r]) + "): ";
      if (map.rows[r].size() != map.rows[0].size())
        throw std::runtime_error(where + "the row is " + std::to_string(map.rows[r].size()) + " pixels wide, the first " +
                                 std::to_string(map.rows[0].size()));
      for (char c : map.rows[r])
        if (c != '.' && !m_palette.count(c)) throw std::runtime_error(where + Quoted(c) + " is not a key of the palette");
    }
    return map.rows;
  }
  auto p = m_poses.find(name);
  if (p == m_poses.end()) throw std::runtime_error("\"" + name + "\" is neither a map nor a pose");
  Keys out;
  for (const Part& part : p->second.parts) {
    // Works on a copy of the part, so turning it leaves the stored map as it was. Mirror and flip
    // come before the offset; dx and dy therefore place the top-left corner of the turned part.
    Keys k = Compose(part.name);
    if (part.mirror)
      for (std::string& row : k) std::reverse(row.begin(), row.end());
    if (part.flip) std::reverse(k.begin(), k.end());
    // Each target key is checked, even if its pair matches no pixel of the part. The key a pair
    // replaces is not checked.
    for (size_t i = 0; i < part.recolour.size(); i += 2) {
      const char to = part.recolour[i + 1];
      if (to != '.' && !m_palette.count(to))
        throw std::runtime_error("pose " + name + " (line " + std::to_string(p->second.line) + "): " + Quoted(to) +
                                 " is not a key of the palette");
    }
    const size_t h = size_t(part.dy) + k.size(), w = size_t(part.dx) + k[0].size();
    if (out.size() < h) out.resize(h);
    for (std::string& row : out)
      if (row.size() < w) row.resize(w, '.');
    for (size_t y = 0; y < k.size(); ++y)
      for (size_t x = 0; x < k[y].size(); ++x) {
        char c = k[y][x];
        // Pairs apply at once, so "/abba" swaps two keys.
        for (size_t i = 0; i < part.recolour.size(); i += 2)
          if (c == part.recolour[i]) {
            c = part.recolour[i + 1];
            break;
          }
        // Clear cells are skipped so earlier parts show through. Recolouring a key to "." thus
        // cuts a hole in this part only, without erasing what lies below.
        if (c != '.') out[size_t(part.dy) + y][size_t(part.dx) + x] = c;
      }
  }
  return out;
}

CImage CPixelMaps::Draw(const std::string& name, int w, int h) const {
  const Keys k = Compose(name);
  const int kw = int(k[0].size()), kh = int(k.size());
  // Compose has already thrown for an unknown name, so a name that is not a map is a pose here. A
  // map must match the frame exactly, while a pose may be smaller.
  const bool own = m_maps.count(name) != 0;
  if (own ? (kw != w || kh != h) : (kw > w || kh > h))
    throw std::runtime_error("\"" + name + "\" is " + std::to_string(kw) + " x " + std::to_string(kh) + ", the frame " +
                             std::to_string(w) + " x " + std::to_string(h));
  CImage img(w, h);
  for (int y = 0; y < kh; ++y)
    for (int x = 0; x < kw; ++x)
      if (const char c = k[size_t(y)][size_t(x)]; c != '.') img.Set(x, y, m_palette.at(c));
  return img;
}

std::vector<std::string> CPixelMaps::Names() const {
  std::vector<std::string> out;
  for (const auto& [name, map] : m_maps) out.push_back(name);
  for (const auto& [name, pose] : m_poses) out.push_back(name);
  // Each std::map is in order by itself, but poses were appended after maps, so the joined list
  // needs sorting.
  std::sort(out.begin(), out.end());
  return out;
}

// ---------------------------------------------------------------- effects and textures drawn by rule

namespace {

constexpr float kTau = 6.2831853f;
const Colour kInk = {26, 20, 32, 255};

float Smooth(float t) { return t * t * (3 - 2 * t); }

// A fireball of radius growing with the phase; its heat falls from the core and with time,
// the coolest parts turn to smoke, and late frames break up into holes.
void Explosion(CImage& img, int k, int n, uint32_t seed) {
  static const Colour kHeat[] = {{255, 252, 224, 255}, {255, 230, 90, 255}, {255, 150, 40, 255},
                                 {226, 72, 24, 255},   {140, 36, 20, 255}};
  static const Colour kSmoke[] = {{110, 100, 100, 255}, {76, 68, 70, 255}, {48, 42, 46, 255}};
  // Runs from 0 on the first frame to 1 on the last; a single frame shows the middle of the
  // effect.
  const float t = n > 1 ? float(k) / float(n - 1) : 0.5f;
  const float cx = img.Width() / 2.0f, cy = img.Height() / 2.0f;
  // Starts at 0.22 of the full radius and reaches all of it at t = 0.625, leaving the later frames
  // to cool and break up at a constant size.
  const float radius = (std::min(cx, cy) - 1) * (0.22f + 0.78f * Smooth(std::min(1.0f, t * 1.6f)));
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) {
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      // The frame number goes into the seed, so each frame has its own turbulence. The same churn
      // value then roughens the edge, varies the heat and opens the holes.
      const float churn = FractalNoise(seed + uint32_t(k) * 7919u, x / 9.0f, y / 9.0f, 3);
      const float d = std::sqrt(dx * dx + dy * dy) / radius + (churn - 0.5f) * 0.45f;
      if (d > 1) continue;
      // With churn at 0.5, the centre falls from a heat of 1.5 on the first frame to 0.15 on the
      // last, from the lightest colour to the darkest of kHeat.
      const float heat = (1 - d) * (1.5f - 1.35f * t) + (churn - 0.5f) * 0.4f;
      // The (1 - d) term raises the threshold towards the middle, so the fireball hollows out from
      // its core. On the last frame churn must reach about 0.6 at the rim to stay.
      if (t > 0.45f && churn < (t - 0.45f) * 1.1f + (1 - d) * 0.25f * t) continue;  // breaking up
      Colour c;
      if (heat > 0.95f) c = kHeat[0];
      else if (heat > 0.7f) c = kHeat[1];
      else if (heat > 0.45f) c = kHeat[2];
      else if (heat > 0.25f) c = kHeat[3];
      else if (heat > 0.1f || t < 0.3f) c = kHeat[4];
      else c = kSmoke[std::min(2, int((0.1f - heat) * 12))];
      if (t > 0.6f) c.a = uint8_t(255 * std::max(0.25f, 1 - (t - 0.6f) * 1.6f));
      img.Set(x, y, c);
    }
}

// A swirl of three arms in an upright oval standing on the bottom row; `size` scales it about
// the oval's centre and `turn` (in turns) spins the arms.
void Portal(CImage& img, float size, float turn, float fade) {
  static const Colour kShades[] = {{255, 255, 255, 255}, {226, 226, 232, 255}, {176, 176, 186, 255}, {112, 112, 124, 255}};
  const float rx = (img.Width() / 2.0f - 2) * size, ry = (img.Height() / 2.0f - 1) * size;
  const float cx = img.Width() / 2.0f, cy = img.Height() - 1 - (img.Height() / 2.0f - 1);
  if (rx < 1 || ry < 1) return;
  // Drawn on its own clear image, so that Outline traces the swirl alone.
  CImage swirl(img.Width(), img.Height());
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) {
      const float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
      const float r = std::sqrt(dx * dx + dy * dy);
      if (r > 1) continue;
      const float a = std::atan2(dy, dx) / kTau;
      // The angle is in turns and multiplied by 3, giving three arms and no seam where atan2 jumps
      // by a whole turn. The term in r bends the arms into spirals.
      const float arm = 0.5f + 0.5f * std::sin(kTau * (3 * (a + turn) + r * 2.2f));
      int shade = r > 0.86f ? 0 : arm > 0.62f ? 1 : arm > 0.3f ? 2 : 3;
      if (r < 0.18f) shade = 0;  // a bright eye at the centre
      Colour c = kShades[shade];
      c.a = uint8_t(255 * fade);
      swirl.Set(x, y, c);
    }
  swirl.Outline(kInk);
  img.Blit(swirl, 0, 0);
}

// Water thrown up round a point on the bottom row: a crown of spikes, drops on their arcs,
// and a ripple that widens as the water falls back.
void Splash(CImage& img, int k, int n, uint32_t seed) {
  const Colour foam = {240, 250, 255, 255}, light = {170, 220, 245, 255}, water = {84, 168, 224, 255};
  const float t = n > 1 ? float(k) / float(n - 1) : 0.5f;
  const float w = float(img.Width()), h = float(img.Height()), cx = w / 2, base = h - 2;
  CImage fx(img.Width(), img.Height());
  // The ripple: a flat ellipse on the ground, wider with time.
  const float rip = w * (0.18f + 0.3f * t);
  fx.Ellipse(cx, base, rip, 1.6f, t > 0.5f ? light : water);
  fx.Ellipse(cx, base, rip * 0.7f, 1.0f, t > 0.5f ? water : light);
  // The crown: rises to its height at a third of the way, then sinks.
  const float rise = t < 0.34f ? t / 0.34f : std::max(0.0f, 1 - (t - 0.34f) / 0.5f);
  const float crown = (h - 4) * 0.8f * rise;
  for (int x = 0; x < img.Width(); ++x) {
    const float u = (x + 0.5f - cx) / (w * (0.16f + 0.12f * t));
    if (std::fabs(u) > 1) continue;
    // The cosine cuts the crown into spikes between 0.55 and 1 of its height, and the seed shifts
    // where they stand. The next line also lowers them towards the sides.
    const float spikes = 0.55f + 0.45f * std::fabs(std::cos(u * 5.2f + 0.3f * float(seed % 7)));
    const float top = base - crown * spikes * (1 - 0.45f * u * u);
    for (int y = int(top); y <= int(base); ++y) fx.Set(x, y, y < int(top) + 2 ? foam : std::fabs(u) > 0.7f ? water : light);
  }
  // Drops: thrown outwards and up from the crown's rim, falling back under gravity.
  for (int i = 0; i < 6; ++i) {
    // Drops come in three pairs, one of each pair to the left and one to the right; later pairs
    // fly higher and wider.
    const float side = i % 2 ? 1.0f : -1.0f, s = t * 1.15f, lift = 3.0f + 0.5f * float(i / 2);
    const float px = cx + side * (0.12f + (0.22f + 0.06f * float(i / 2)) * s) * w;
    // Height follows lift * s - 3.6 * s * s, which returns to 0 at s = lift / 3.6. The first pair,
    // with lift 3, lands at s = 0.83, about t = 0.72. The test below hides drops that have landed
    // or risen past the top.
    const float py = base - 2 - h * (lift * s - 3.6f * s * s);
    if (t > 0 && py < base - 2 && py > 1) fx.Ellipse(px, py, 1.2f, 1.4f, i % 3 ? light : foam);
  }
  fx.Outline({40, 100, 160, 255});
  img.Blit(fx, 0, 0);
}

// A lumpy cloud of overlapping discs, lit from the top left, its rim a light grey.
void Puff(CImage& img, uint32_t seed) {
  const float w = float(img.Width()), h = float(img.Height());
  const Colour lit = {255, 255, 255, 255}, mid = {236, 236, 236, 255}, rim = {208, 208, 212, 255};
  struct Lump {
    float x, y, r;
  } lumps[] = {{0.5f, 0.58f, 0.34f}, {0.32f, 0.5f, 0.24f}, {0.68f, 0.46f, 0.25f}, {0.46f, 0.32f, 0.24f}};
  // Each tone is laid over all the lumps before the next begins. Doing one lump at a time would
  // leave its rim showing inside the cloud; this way the mid tone covers the inner rims, and about
  // one pixel of rim is left round the outside.
  for (const Lump& l : lumps) img.Ellipse(l.x * w, l.y * h, l.r * w + 0.4f, l.r * h + 0.4f, rim);
  for (const Lump& l : lumps) img.Ellipse(l.x * w, l.y * h, l.r * w - 0.6f, l.r * h - 0.6f, mid);
  for (const Lump& l : lumps) img.Ellipse(l.x * w - 1, l.y * h - 1, l.r * w * 0.55f, l.r * h * 0.55f, lit);
  (void)seed;
}

// A splat: a noisy disc with ragged edges and a few flecks beyond it.
void Scorch(CImage& img, uint32_t seed) {
  const float cx = img.Width() / 2.0f, cy = img.Height() / 2.0f, r = std::min(cx, cy) - 1;
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) {
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      const float n = FractalNoise(seed, x / 4.0f, y / 4.0f, 3);
      const float d = std::sqrt(dx * dx + dy * dy) / r;
      // Noise moves the edge in and out: at n = 0.5 the disc ends at 0.72 of the radius, at n =
      // 0.2 at 0.93. The flecks in the next branch come from noise peaks outside that edge.
      if (d + (n - 0.5f) * 0.7f < 0.72f) img.Set(x, y, n > 0.55f ? Colour{255, 255, 255, 255} : Colour{228, 228, 228, 255});
      else if (d < 1 && n > 0.72f) img.Set(x, y, {240, 240, 240, 255});
    }
}

// Vertical panels round a sphere (u is the longitude), a white cap at each pole.
void Panels(CImage& img, const std::vector<Colour>& colours) {
  const int n = int(colours.size());
  // Without colours the image stays clear, and Effect_Draw still returns true.
  if (n == 0) return;
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) {
      const bool pole = y < img.Height() / 8 || y >= img.Height() - img.Height() / 8;
      // Splits the width evenly: with 4 colours across 64 pixels, each gets 16 columns. As x is
      // below the width, the index stays below n.
      img.Set(x, y, pole ? Colour{250, 250, 250, 255} : colours[size_t(x * n / img.Width())]);
    }
}

// Bands down the texture, one per part of a model laid out top-down (v 0 at the top): each
// band is `rows` of the image, a base colour, and the columns (u, round the part) lit and shaded.
struct Band {
  float rows;  // a share of the height
  Colour base;
  int grain;  // 0 plain metal, 1 wood grain, 2 rivets
};
void Bands(CImage& img, const std::vector<Band>& bands, uint32_t seed) {
  int y0 = 0;
  float at = 0;
  for (const Band& b : bands) {
    // The running share is rounded, not each band's own height, so rounding errors do not add up,
    // and each band starts where the last one ended. The shares must add up to 1 to fill the
    // image.
    at += b.rows;
    const int y1 = int(std::lround(at * float(img.Height())));
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < img.Width(); ++x) {
        const float u = (x + 0.5f) / float(img.Width());
        // A light line along the part at a quarter turn, its far side in shade.
        float shade = u > 0.18f && u < 0.3f ? 0.35f : u > 0.6f && u < 0.9f ? -0.3f : 0;
        // Noise is stretched four times further along x than along y, which draws the grain as
        // streaks round the part.
        if (b.grain == 1) shade += (FractalNoise(seed, x / 6.0f, y / 1.5f, 2) - 0.5f) * 0.5f;
        else shade += (ValueNoise(seed, x / 3.0f, y / 3.0f) - 0.5f) * 0.12f;
        Colour c = Colour_Shade(b.base, shade);
        if (y == y0 && y0 > 0) c = Colour_Shade(b.base, -0.55f);  // a seam between parts
        // Rivets sit on the third row of each group of four, counted from the band's top, so they
        // never land on the seam row.
        if (b.grain == 2 && (y - y0) % 4 == 2 && x % 8 == 3) c = {200, 200, 210, 255};
        img.Set(x, y, c);
      }
    y0 = y1;
  }
}

}  // namespace

bool Effect_Draw(const std::string& kind, int w, int h, int k, int n, uint32_t seed,
                 const std::vector<Colour>& colours, CImage& out) {
  // `out` is replaced before the name is looked at, so an unknown kind also leaves a clear w x h
  // image behind.
  out = CImage(w, h);
  // t reaches 1 on the last frame and suits effects that end; step stops one short and suits
  // loops. For n = 4, t is 0, 0.33, 0.67, 1 and step is 0, 0.25, 0.5, 0.75.
  const float t = n > 1 ? float(k) / float(n - 1) : 0;
  const float step = n > 0 ? float(k) / float(n) : 0;
  const Colour bore = {16, 14, 20, 255}, iron = {66, 70, 82, 255}, brass = {214, 168, 72, 255};
  const Colour wood = {140, 90, 48, 255}, band = {104, 110, 124, 255};
  if (kind == "explosion") Explosion(out, k, n, seed);
  else if (kind == "portal_open") Portal(out, 0.15f + 0.85f * Smooth(float(k + 1) / float(std::max(n, 1))), step / 3, 1);
  else if (kind == "portal_loop") Portal(out, 1, step / 3, 1);
  else if (kind == "portal_close") Portal(out, 1 - 0.8f * Smooth(t), step / 3, 1 - 0.4f * t);
  else if (kind == "splash") Splash(out, k, n, seed);
  else if (kind == "puff") Puff(out, seed);
  else if (kind == "scorch") Scorch(out, seed);
  else if (kind == "panels") Panels(out, colours);
  else if (kind == "cannon")  // barrel (breech first) with its reinforcing rings, muzzle ring, carriage
    Bands(out, {{1.0f / 32, bore, 0}, {2.0f / 32, band, 0}, {6.0f / 32, iron, 0}, {2.0f / 32, band, 0},
                {4.0f / 32, iron, 0}, {1.0f / 32, band, 0}, {4.0f / 32, brass, 0}, {12.0f / 32, wood, 2}},
          seed);
  else if (kind == "blunderbuss")  // barrel, its flared brass bell, the wooden stock
    Bands(out, {{1.0f / 16, bore, 0}, {4.0f / 16, iron, 0}, {3.0f / 16, brass, 0}, {8.0f / 16, wood, 1}}, seed);
  else if (kind == "rollball")  // the pirate curled up: bandana, face, shirt and vest, belt, trousers
    Bands(out, {{6.0f / 32, {208, 48, 44, 255}, 0}, {4.0f / 32, {234, 180, 140, 255}, 0},
                {10.0f / 32, {240, 232, 212, 255}, 0}, {3.0f / 32, {58, 36, 24, 255}, 0},
                {9.0f / 32, {60, 80, 144, 255}, 0}},
          seed);
  else return false;
  // These details are painted over the bands and use the same shares of the height: the vest spans
  // 10 to 20 of 32, where the shirt band lies, and the buckle 20 to 23, on the belt. Change the
  // band list and these numbers together.
  if (kind == "rollball") {  // the vest's sides, the bandana's spots, the buckle
    for (int y = 10 * h / 32; y < 20 * h / 32; ++y)
      for (int x = 0; x < w; ++x)
        if (x < w / 4 || x >= w * 3 / 4) out.Set(x, y, {106, 58, 154, 255});
    for (int y = 1; y < 5 * h / 32; y += 2)
      for (int x = (y / 2) % 2 * 3; x < w; x += 6) out.Set(x, y, {244, 240, 224, 255});
    out.Rect(w / 2 - 1, 20 * h / 32, 3, 3 * h / 32, {240, 192, 48, 255});
  }
  return true;
}

std::vector<uint8_t> Png_Encode(const CImage& image, bool fast) {
  png_image png;
  // libpng expects this struct zeroed and its version set before any call; both decoders below do
  // the same.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (fast) png.flags |= PNG_IMAGE_FLAG_FAST;
  png.width = png_uint_32(image.Width());
  png.height = png_uint_32(image.Height());
  png.format = PNG_FORMAT_RGBA;
  // One pass into room for the worst case: asking for the size first compresses it all twice.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.Pixels().data(), 0, nullptr))
    throw std::runtime_error(std::string("cannot encode a PNG image: ") + png.message);
  out.resize(size);
  return out;
}

namespace {
// Finishes a read begun from a file or from memory.
bool FinishRead(png_image& png, CImage& out, std::string& reason) {
  // Asks libpng to convert any PNG, grey or indexed ones included, to the four bytes per pixel
  // that CImage holds.
  png.format = PNG_FORMAT_RGBA;
  // Checked on the header's size before any pixels are allocated, which caps the buffer at 8192 *
  // 8192 * 4 bytes, or 256 MiB. Stopping after a begun read means its state has to be released
  // here.
  if (png.width > 8192 || png.height > 8192) {
    png_image_free(&png);
    reason = "larger than 8192 pixels";
    return false;
  }
  CImage image(int(png.width), int(png.height));
  if (!png_image_finish_read(&png, nullptr, image.Pixels().data(), 0, nullptr)) {
    reason = png.message;
    png_image_free(&png);
    return false;
  }
  // Assigned only after a complete read, so a failed decode leaves the caller's image as it was.
  out = std::move(image);
  return true;
}
}  // namespace

bool Png_Decode(const std::string& file, CImage& out, std::string& reason) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, file.c_str())) {
    reason = png.message;
    return false;
  }
  return FinishRead(png, out, reason);
}

// libpng reads from `bytes` in place, in FinishRead too, so the buffer must stay unchanged until
// this returns.
bool Png_DecodeMemory(const std::vector<uint8_t>& bytes, CImage& out, std::string& reason) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    reason = png.message;
    return false;
  }
  return FinishRead(png, out, reason);
}

}  // namespace Art
