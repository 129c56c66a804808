#pragma once
// A small raster library for the game's pixel art: RGBA images, palettes, filled shapes,
// outlines, value noise and frame strips. Everything is deterministic (seeded), so a build
// makes the same pictures every time.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Art {

struct Colour {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Colour&) const = default;
};

// "#rrggbb" or "#rrggbbaa"; false for anything else.
bool Colour_Parse(const std::string& text, Colour& out);
// Blends towards white (t > 0) or black (t < 0), t in -1..1.
Colour Colour_Shade(Colour c, float t);

// A named palette of a few colours, darkest first ("sand", "grass", "sea", "wood", "stone",
// "bone", "fire", "ui", "skin", "metal"); an unknown name gives an empty list.
std::vector<Colour> Palette(const std::string& name);

class CImage {
 public:
  CImage() = default;
  CImage(int width, int height, Colour fill = {0, 0, 0, 0});
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  const std::vector<uint8_t>& Pixels() const { return m_rgba; }  // rows top to bottom
  std::vector<uint8_t>& Pixels() { return m_rgba; }

  Colour Get(int x, int y) const;
  void Set(int x, int y, Colour c);  // outside the image: nothing
  void Blend(int x, int y, Colour c);  // source-over

  void Fill(Colour c);
  void Rect(int x, int y, int w, int h, Colour c);
  void Ellipse(float cx, float cy, float rx, float ry, Colour c);
  void Line(int x0, int y0, int x1, int y1, Colour c);
  void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, Colour c);
  // A soft round glow: alpha falls from the centre to the rim.
  void Glow(float cx, float cy, float r, Colour c);
  // Clear pixels next to opaque ones take `c` (a one-pixel outline).
  void Outline(Colour c);
  // Shifts each opaque pixel's brightness by value noise of `scale` pixels, up to `amount`.
  void Noise(uint32_t seed, float scale, float amount);
  // Copies `src` with its top-left corner at (x, y).
  void Blit(const CImage& src, int x, int y);

 private:
  int m_width = 0, m_height = 0;
  std::vector<uint8_t> m_rgba;
};

// Smooth value noise in 0..1 at (x, y), lattice spacing 1.
float ValueNoise(uint32_t seed, float x, float y);
// Sum of octaves of value noise, in 0..1.
float FractalNoise(uint32_t seed, float x, float y, int octaves);

// A text file of pixel maps: a palette of one-character keys, maps (rows of keys, "." clear)
// and poses (pictures put together from maps and earlier poses, each part moved, mirrored,
// flipped or given other keys). Lines:
//   palette / end             one "key #rrggbb[aa] words" line each between them
//   map NAME / end            the rows between them, all of one width
//   pose NAME = PART PART...  PART is [~][^]NAME[@dx,dy][/abcd]: "~" mirrors, "^" flips,
//                             "/ab" draws key a as key b; later parts cover earlier ones
// Lines starting with "#" are comments. Parse checks the structure; Draw checks the maps a
// picture uses (every row as wide as the first, every key in the palette). Both throw
// std::runtime_error naming the line, and for a map its row.
class CPixelMaps {
 public:
  void Parse(const std::string& text);
  bool Has(const std::string& name) const { return m_maps.count(name) || m_poses.count(name); }
  // The picture `name` on a clear w x h frame, from its top-left corner; it must fit.
  CImage Draw(const std::string& name, int w, int h) const;
  std::vector<std::string> Names() const;  // maps and poses, in order of name

 private:
  struct Map {
    std::vector<std::string> rows;
    std::vector<int> lines;  // each row's line
  };
  struct Part {
    std::string name;
    int dx = 0, dy = 0;
    bool mirror = false, flip = false;
    std::string recolour;  // pairs: from, to
  };
  struct Pose {
    std::vector<Part> parts;
    int line = 0;
  };
  using Keys = std::vector<std::string>;
  Keys Compose(const std::string& name) const;

  std::map<char, Colour> m_palette;
  std::map<std::string, Map> m_maps;
  std::map<std::string, Pose> m_poses;
};

// Effects and model textures drawn by rule rather than by map, frame `k` of `n` at w x h, in a
// few palette colours with hard edges (seeded, so each build draws the same):
//   "explosion"   a fireball that grows, burns out into smoke and breaks up
//   "portal_open", "portal_loop", "portal_close"   a near-white swirl (tinted by its user) that
//                 grows from a point, turns, and shrinks away; the loop's last frame leads to its first
//   "splash"      a crown of water that rises, throws drops and sinks into a ripple
//   "puff"        a near-white cloud of smoke, fully opaque
//   "scorch"      a near-white splat with ragged edges
//   "panels"      a sphere's texture of vertical panels in `colours`, white at both poles
//   "cannon", "blunderbuss", "rollball"   the textures the models and the roll ball map
// Returns false for another name.
bool Effect_Draw(const std::string& kind, int w, int h, int k, int n, uint32_t seed,
                 const std::vector<Colour>& colours, CImage& out);

// PNG images through libpng. Encode throws std::runtime_error (`fast`: less effort, a larger
// file); Decode returns false with a reason.
std::vector<uint8_t> Png_Encode(const CImage& image, bool fast = false);
bool Png_Decode(const std::string& file, CImage& out, std::string& reason);
bool Png_DecodeMemory(const std::vector<uint8_t>& bytes, CImage& out, std::string& reason);

}  // namespace Art
