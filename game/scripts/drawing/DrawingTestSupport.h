#pragma once
// The drawing scripts' test fixture: the game started (on the null devices, or drawing through
// OpenGL with -realgraphics), its global script functions called by name from the global
// object as scripts call them, and what came back shown as the container tests show values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/testing/Pictures.h"

namespace drawing_testing {

using kfl::Value;

struct DrawingGame : time_testing::StructGame {
  explicit DrawingGame(const std::vector<std::string>& options = {}) : StructGame(KF_GAME_DATA, options) {}

  Value Run(const char* function, std::vector<Value> args = {}) { return s.Call(Global(), function, std::move(args)); }
  // The same call, which must end in an error: its message.
  std::string Error(const char* function, std::vector<Value> args = {}) {
    return s.Error(Global(), function, std::move(args));
  }
  std::string Show(const Value& v) const { return time_testing::GameStructs::Show(v); }
  Value Global() { return s.Builtin("@@Global@@"); }
};

}  // namespace drawing_testing

namespace drawing_testing {

// A surface's pixels as the device holds them (through the tests' one reader of pictures,
// game/testing/Pictures.h), which must be there.
inline std::vector<uint8_t> SurfaceBytes(time_testing::GameStructs&, const Value& surface) {
  pictures::Image p = pictures::Surface(kfl::to_int(surface));
  EXPECT_TRUE(p.Whole()) << "surface " << kfl::to_int(surface);
  return std::move(p.rgba);
}

// A picture drawn into a surface of its own (on the OpenGL device: -realgraphics), cleared to a
// colour (opaque unless asked) first and read back whole: colours as BGR numbers, as the scripts
// write them, or as 0xRRGGBB and 0xAARRGGBB for the tests that read them so.
class Picture {
 public:
  Picture(time_testing::GameStructs& s, int width, int height, double clear = 0, double alpha = 1)
      : m_s(s), m_w(width), m_h(height), m_clear(static_cast<uint32_t>(clear)), m_alpha(alpha),
        m_surface(s.Builtin("surface_create", {double(width), double(height)})) {}
  ~Picture() { m_s.Builtin("surface_free", {m_surface}); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  void Draw(const std::function<void()>& draw) {
    m_s.Builtin("surface_set_target", {m_surface});
    m_s.Builtin("draw_clear_alpha", {double(m_clear), m_alpha});
    draw();
    m_s.Builtin("surface_reset_target");
    m_bytes = SurfaceBytes(m_s, m_surface);
    m_bytes.resize(static_cast<size_t>(m_w) * m_h * 4, 0);
    m_pixels.assign(static_cast<size_t>(m_w) * m_h, 0);
    for (size_t i = 0; i < m_pixels.size(); ++i)
      m_pixels[i] = m_bytes[i * 4] | uint32_t(m_bytes[i * 4 + 1]) << 8 | uint32_t(m_bytes[i * 4 + 2]) << 16;
  }
  // The colours row by row from the top.
  const std::vector<uint32_t>& Pixels() const { return m_pixels; }
  // The same as 0xRRGGBB, or 0xAARRGGBB.
  std::vector<uint32_t> Rgb() const { return Packed(false); }
  std::vector<uint32_t> Argb() const { return Packed(true); }
  uint32_t Colour(int x, int y) const { return m_pixels[static_cast<size_t>(y) * m_w + x]; }
  uint32_t At(int x, int y) const { return Colour(x, y); }
  // The pixels of one colour: the box they fill, and how many.
  pictures::Box BoxOf(uint32_t colour) const {
    pictures::Box b;
    for (int y = 0; y < m_h; ++y)
      for (int x = 0; x < m_w; ++x)
        if (At(x, y) == colour) b.Add(x, y);
    return b;
  }
  int Count(uint32_t colour) const { return BoxOf(colour).count; }
  // Pixels that are not the clear colour.
  int Drawn() const {
    int n = 0;
    for (uint32_t p : m_pixels) n += p != m_clear;
    return n;
  }
  // A pixel that differs from the clear colour by more than half in some channel.
  bool Marked(int x, int y) const {
    const uint32_t c = Colour(x, y);
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((m_clear >> shift) & 0xFF);
      if (d > 0x80 || d < -0x80) return true;
    }
    return false;
  }
  // The box of the marked pixels, "left,top to right,bottom" (inclusive), or "none".
  std::string Marks() const {
    int left = m_w, top = m_h, right = -1, bottom = -1;
    for (int y = 0; y < m_h; ++y)
      for (int x = 0; x < m_w; ++x)
        if (Marked(x, y)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    if (right < 0) return "none";
    return std::to_string(left) + "," + std::to_string(top) + " to " + std::to_string(right) + "," +
           std::to_string(bottom);
  }
  int ColumnMarks(int x) const {
    int n = 0;
    for (int y = 0; y < m_h; ++y) n += Marked(x, y);
    return n;
  }
  // Pixels from..to of a row: '#' marked, '.' not.
  std::string Row(int y, int from, int to) const {
    std::string out;
    for (int x = from; x <= to; ++x) out += Marked(x, y) ? '#' : '.';
    return out;
  }

 private:
  std::vector<uint32_t> Packed(bool alpha) const {
    std::vector<uint32_t> out(m_pixels.size());
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = (alpha ? uint32_t(m_bytes[i * 4 + 3]) << 24 : 0) | uint32_t(m_bytes[i * 4]) << 16 |
               uint32_t(m_bytes[i * 4 + 1]) << 8 | m_bytes[i * 4 + 2];
    return out;
  }

  time_testing::GameStructs& m_s;
  int m_w, m_h;
  uint32_t m_clear;
  double m_alpha;
  Value m_surface;
  std::vector<uint8_t> m_bytes;
  std::vector<uint32_t> m_pixels;
};

// A box as "(left,top)-(right,bottom)", with its pixel count after it when asked.
inline std::string ShowBox(const pictures::Box& b, bool count = false) {
  return "(" + std::to_string(b.l) + "," + std::to_string(b.t) + ")-(" + std::to_string(b.r) + "," +
         std::to_string(b.b) + ")" + (count ? " " + std::to_string(b.count) : "");
}

// The text-drawing tests' font, made at run time from a sprite: "A" is a solid 4 x 12 block (so
// a text's box shows whole in a picture) and the space, a blank frame, is 4 wide as well.
inline kfl::Value BlockFont(time_testing::GameStructs& s) {
  kfl::Value surface = s.Builtin("surface_create", {8.0, 12.0});
  s.Builtin("surface_set_target", {surface});
  s.Builtin("draw_clear_alpha", {0.0, 0.0});
  s.Builtin("draw_set_colour", {16777215.0});
  s.Builtin("draw_rectangle", {0.0, 0.0, 3.0, 11.0, false});
  s.Builtin("surface_reset_target");
  kfl::Value sprite = s.Builtin("sprite_create_from_surface", {surface, 0.0, 0.0, 4.0, 12.0, false, false, 0.0, 0.0});
  s.Builtin("sprite_add_from_surface", {sprite, surface, 4.0, 0.0, 4.0, 12.0, false, false});
  s.Builtin("surface_free", {surface});
  return s.Builtin("font_add_sprite_ext", {sprite, containers_testing::S("A"), false, 0.0});
}

// A sprite of one solid colour, made at run time, with its origin where asked.
inline kfl::Value SolidSprite(time_testing::GameStructs& s, double width, double height, double colour,
                              double xorigin = 0, double yorigin = 0) {
  kfl::Value surface = s.Builtin("surface_create", {width, height});
  s.Builtin("surface_set_target", {surface});
  s.Builtin("draw_clear_alpha", {colour, 1.0});
  s.Builtin("surface_reset_target");
  kfl::Value sprite =
      s.Builtin("sprite_create_from_surface", {surface, 0.0, 0.0, width, height, false, false, xorigin, yorigin});
  s.Builtin("surface_free", {surface});
  return sprite;
}

}  // namespace drawing_testing
