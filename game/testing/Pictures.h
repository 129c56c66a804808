#pragma once
// The game tests' one reader of pictures: the screen target a frame is drawn into (the back
// buffer), a surface, the application surface, or a rectangle of any of them, read back from the
// device as RGBA bytes row by row from the top; with what the picture tests ask of one: a pixel,
// the box and count of the pixels that pass a test, the pixels that differ from another picture,
// and a PNG of it for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gameassets/Raster.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/surface/Surface.h"
#include "runtime/memory/MemoryManager.h"

namespace pictures {

// A box of pixels, left and top in, right and bottom out: x from l to r - 1, y from t to b - 1;
// with how many pixels were added to it. Empty (all zeros) until one is.
struct Box {
  int l = 0, t = 0, r = 0, b = 0, count = 0;
  bool Empty() const { return r <= l || b <= t; }
  int Width() const { return r - l; }
  int Height() const { return b - t; }
  void Add(int x, int y) {
    if (count++ == 0) l = x, t = y, r = x + 1, b = y + 1;
    else l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
  }
  bool Overlaps(const Box& o) const { return !Empty() && !o.Empty() && l < o.r && o.l < r && t < o.b && o.t < b; }
};

// A pixel's red, green and blue as 0xRRGGBB.
inline uint32_t Rgb(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

// The relative luminance of a 0xRRGGBB colour (sRGB, 0 to 1).
inline double Luminance(uint32_t c) {
  auto linear = [](uint32_t v) {
    const double s = double(v & 0xFF) / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c >> 16) + 0.7152 * linear(c >> 8) + 0.0722 * linear(c);
}
// The contrast ratio of two relative luminances as a reader sees it: (L1 + 0.05) / (L2 + 0.05),
// the lighter over the darker (1 to 21).
inline double ContrastOfLuminances(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }
// The contrast ratio of two 0xRRGGBB colours.
inline double Contrast(uint32_t x, uint32_t y) { return ContrastOfLuminances(Luminance(x), Luminance(y)); }

// A picture read back: width x height RGBA pixels, none when it could not be read.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;

  // Every pixel read.
  bool Whole() const { return width > 0 && height > 0 && rgba.size() == size_t(width) * size_t(height) * 4; }
  // A pixel's red, green, blue and alpha; off the picture (or of a picture not read), zeros.
  const uint8_t* At(int x, int y) const {
    static const uint8_t kNone[4] = {0, 0, 0, 0};
    if (x < 0 || y < 0 || x >= width || y >= height) return kNone;
    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return at + 4 <= rgba.size() ? &rgba[at] : kNone;
  }
  uint32_t Rgb(int x, int y) const { return pictures::Rgb(At(x, y)); }
  int Sum(int x, int y) const { return At(x, y)[0] + At(x, y)[1] + At(x, y)[2]; }
  int Alpha(int x, int y) const { return At(x, y)[3]; }
  // Whether the pixel is `other`'s there, alpha included.
  bool Same(const Image& other, int x, int y) const { return std::equal(At(x, y), At(x, y) + 4, other.At(x, y)); }
  // Whether the pixel is (r, g, b) within `tolerance` in each channel.
  bool Is(int x, int y, int r, int g, int b, int tolerance = 0) const {
    const uint8_t* p = At(x, y);
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
  }
  // The whole picture as a region.
  Box All() const { return Box{0, 0, width, height}; }
  // The pixels inside `region` (cut to the picture) for which test(pixel) holds: their box, and
  // how many.
  template <class Test>
  Box BoxOf(const Test& test, Box region) const {
    Box out;
    for (int y = std::max(region.t, 0); y < std::min(region.b, height); ++y)
      for (int x = std::max(region.l, 0); x < std::min(region.r, width); ++x)
        if (test(At(x, y))) out.Add(x, y);
    return out;
  }
  template <class Test>
  Box BoxOf(const Test& test) const {
    return BoxOf(test, All());
  }
  template <class Test>
  int Count(const Test& test) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += test(At(x, y)) ? 1 : 0;
    return n;
  }
  // The pixels whose red, green or blue differs from `other`'s (the same place) by more than
  // `tolerance`.
  int Differing(const Image& other, int tolerance = 0) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
          if (std::abs(int(At(x, y)[c]) - int(other.At(x, y)[c])) > tolerance) {
            ++n;
            break;
          }
    return n;
  }
  // The picture as a PNG at `path`, opaque as a window shows it; false when it was not written.
  bool WritePng(const std::string& path) const {
    Art::CImage image(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) image.Set(x, y, {At(x, y)[0], At(x, y)[1], At(x, y)[2], 255});
    const std::vector<uint8_t> png = Art::Png_Encode(image, true);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
    return std::fclose(out) == 0 && written;
  }
};

// The block read (MemFree'd here) as an image of w x h; none unless it is 32-bit RGBA.
inline Image Taken(uint8_t* p, int format, int w, int h) {
  Image out;
  out.width = w, out.height = h;
  if (p && format == kGpuFormatRGBA8) out.rgba.assign(p, p + size_t(w) * size_t(h) * 4);
  MemFree(p);
  return out;
}
// The rectangle of the texture, RGBA pixels (zeros where it lies off the texture); none when the
// texture is not 32-bit RGBA, lies wholly off the rectangle, or has no device resource.
inline Image Texture(DeviceTexture* texture, int x, int y, int w, int h) {
  int format = 0;
  uint8_t* p = texture ? Texture_ReadPixels(texture, x, y, w, h, &format) : nullptr;
  return Taken(p, format, w, h);
}
// A rectangle of the screen target every frame is drawn into (the back buffer), with its alpha,
// which -capture makes opaque; what is batched is drawn first. Or its top-left w x h.
inline Image Screen(int x, int y, int w, int h) {
  int format = 0;
  uint8_t* p = Graphics_GrabScreen(x, y, w, h, &format);
  return Taken(p, format, w, h);
}
inline Image Screen(int w, int h) { return Screen(0, 0, w, h); }
// Its top-left w x h, which must be read whole (the test fails else): the bytes, zeros where
// none were read.
inline std::vector<uint8_t> ScreenBytes(int w, int h) {
  Image p = Screen(w, h);
  EXPECT_TRUE(p.Whole()) << "the screen's top-left " << w << " x " << h << " read back";
  p.rgba.resize(size_t(w) * size_t(h) * 4, 0);
  return std::move(p.rgba);
}
// A rectangle of a surface, or the whole of it.
inline Image Surface(int32_t surface, int x, int y, int w, int h) {
  return Texture(Surface_GetDeviceTexture(surface), x, y, w, h);
}
inline Image Surface(int32_t surface) {
  return Surface(surface, 0, 0, Surface_GetWidth(surface), Surface_GetHeight(surface));
}
// The top-left w x h of the application surface.
inline Image ApplicationSurface(int w, int h) { return Surface(Surface_GetApplicationSurface(), 0, 0, w, h); }

}  // namespace pictures
