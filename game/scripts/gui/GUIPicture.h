#pragma once
// A square surface that the GUI tests draw into through the OpenGL device (-realgraphics),
// cleared to opaque black for each drawing and read back whole as 0xRRGGBB pixels, row by row
// from the top.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "game/scripts/time/GameStructs.h"
#include "graphics/PixelTransfer.h"
#include "graphics/Surface.h"

namespace gui_testing {

class Picture {
 public:
  Picture(time_testing::GameStructs& s, int size)
      : m_s(s), m_size(size), m_surface(s.Builtin("surface_create", {double(size), double(size)})) {}
  ~Picture() { m_s.Builtin("surface_free", {m_surface}); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  // The pixels after the drawing.
  std::vector<uint32_t> Draw(const std::function<void()>& draw) {
    m_s.Builtin("surface_set_target", {m_surface});
    m_s.Builtin("draw_clear_alpha", {0.0, 1.0});
    draw();
    m_s.Builtin("surface_reset_target");
    std::vector<uint32_t> out;
    DeviceTexture* t = Surface_GetDeviceTexture(kfl::to_int(m_surface));
    uint8_t* p = t ? Texture_ReadPixelsRect(t, 0, 0, m_size, m_size) : nullptr;
    EXPECT_NE(p, nullptr);
    if (!p) return out;
    for (int i = 0; i < m_size * m_size; ++i) out.push_back(uint32_t(p[i * 4]) << 16 | uint32_t(p[i * 4 + 1]) << 8 | p[i * 4 + 2]);
    MemFree(p);
    return out;
  }
  uint32_t At(const std::vector<uint32_t>& p, int x, int y) const { return p.at(size_t(y) * size_t(m_size) + size_t(x)); }
  // The columns from `from` to `to` (both included) that hold a lit pixel in any row.
  std::vector<int> LitColumns(const std::vector<uint32_t>& p, int from, int to) const {
    std::vector<int> out;
    for (int x = from; x <= to; ++x)
      for (int y = 0; y < m_size; ++y)
        if (At(p, x, y)) {
          out.push_back(x);
          break;
        }
    return out;
  }

 private:
  time_testing::GameStructs& m_s;
  int m_size;
  kfl::Value m_surface;
};

}  // namespace gui_testing
