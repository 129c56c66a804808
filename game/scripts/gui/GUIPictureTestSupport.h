#pragma once
// A square surface that the GUI tests draw into through the OpenGL device (-realgraphics),
// cleared to opaque black for each drawing and read back whole as 0xRRGGBB pixels, row by row
// from the top.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "game/scripts/drawing/DrawingTestSupport.h"
#include "game/scripts/time/GameStructsTestSupport.h"

namespace gui_testing {

class Picture {
 public:
  Picture(time_testing::GameStructs& s, int size) : m_size(size), m_picture(s, size, size) {}
  // The pixels after the drawing.
  std::vector<uint32_t> Draw(const std::function<void()>& draw) {
    m_picture.Draw(draw);
    return m_picture.Rgb();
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
  int m_size;
  drawing_testing::Picture m_picture;
};

}  // namespace gui_testing
