/*
 * Serves a numbered set of images from one memory block: a count, {size, offset} entries, then the
 * image bytes. The block is either supplied by the caller or built once from computed white shapes
 * whose alpha carries the picture. Registering stores the block's address and works out its end;
 * lookups, texture creation and the address test all rely on those two values. A lookup registers
 * a table itself if there is none, while the address test just answers false. Image bytes are
 * handed out in place, so a supplied table must outlive every use.
 */
#include "input/EmbeddedImages.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/texture/TextureTable.h"

namespace {

constexpr int kShape = 64;  // the particle shapes and the extra texture are 64 x 64

const uint8_t* g_table = nullptr;
size_t g_end = 0;  // one past the last image's last byte, from the table's start

// Writes the lowest byte first whatever the machine's byte order, matching GetU32; the four bytes
// must already exist in the vector.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}
uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// White pixels whose alpha is coverage(x, y) in [0, 1], sampled at pixel centres relative to
// the middle of the image (x, y in -1 .. 1).
template <class Coverage>
std::vector<uint8_t> WhiteShape(int width, int height, Coverage coverage) {
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The half moves the sample to the pixel's centre: in 64 pixels, x = 0 gives -0.984375 and x
      // = 63 gives 0.984375, so shapes come out symmetric.
      const float u = (x + 0.5f) / width * 2 - 1, v = (y + 0.5f) / height * 2 - 1;
      // Clamping lets the shape formulas run below 0 or above 1 without wrapping the alpha byte.
      const float a = std::clamp(static_cast<float>(coverage(u, v)), 0.0f, 1.0f);
      uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = uint8_t(std::lround(a * 255));
    }
  return rgba;
}

// A smooth edge one pixel wide around a signed distance (negative inside).
float Edge(float distance) { return 0.5f - distance * kShape / 2; }

// Value noise from a hash of the lattice, smoothly interpolated: the cloudy shapes.
float Noise(float u, float v, uint32_t seed) {
  auto hash = [seed](int x, int y) {
    // The cast to unsigned makes the multiplications wrap in a defined way; the seed gives each
    // cloudy shape its own pattern.
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    return float((h ^ (h >> 15)) & 0xFFFF) / 65535.0f;
  };
  // The range -1 .. 1 becomes 0 .. 8, so a 64-pixel image has eight lattice cells of 8 pixels
  // across.
  const float fx = (u + 1) * 4, fy = (v + 1) * 4;
  const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
  const float tx = fx - ix, ty = fy - iy;
  // This curve is flat at 0 and 1, which hides the cell borders that plain linear blending would
  // show.
  const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const float a = hash(ix, iy) + (hash(ix + 1, iy) - hash(ix, iy)) * sx;
  const float b = hash(ix, iy + 1) + (hash(ix + 1, iy + 1) - hash(ix, iy + 1)) * sx;
  return a + (b - a) * sy;
}

// The fourteen particle shapes, in the particle system's shape order.
std::vector<uint8_t> ParticleShape(int shape) {
  auto r = [](float u, float v) { return std::sqrt(u * u + v * v); };
  switch (shape) {
    case 0:  // pixel
      // The test yields 1 or 0, so there is no soft edge; the centres at 1/64 and 3/64 pass and
      // 5/64 does not, which leaves a 4 x 4 block.
      return WhiteShape(kShape, kShape, [](float u, float v) { return std::fabs(u) < 0.07f && std::fabs(v) < 0.07f; });
    case 1:  // disk
      return WhiteShape(kShape, kShape, [&](float u, float v) { return Edge(r(u, v) - 0.9f); });
    case 2:  // square
      return WhiteShape(kShape, kShape, [](float u, float v) { return Edge(std::max(std::fabs(u), std::fabs(v)) - 0.8f); });
    case 3:  // line
      return WhiteShape(kShape, kShape, [](float u, float v) { return Edge(std::fabs(v) - 0.08f) * Edge(std::fabs(u) - 0.95f); });
    case 4:  // star
      return WhiteShape(kShape, kShape, [&](float u, float v) {
        // The square of cos(2.5a) peaks five times per turn, giving five points with a radius
        // between 0.35 and 0.9.
        const float a = std::atan2(v, u), k = std::cos(2.5f * a);
        return Edge(r(u, v) - (0.35f + 0.55f * k * k));
      });
    case 5:  // circle
      return WhiteShape(kShape, kShape, [&](float u, float v) { return Edge(std::fabs(r(u, v) - 0.85f) - 0.05f); });
    case 6:  // ring
      return WhiteShape(kShape, kShape, [&](float u, float v) {
        const float d = std::fabs(r(u, v) - 0.65f);
        // Fades linearly from full alpha at radius 0.65 to none at 0.35 and 0.95.
        return 1 - d / 0.3f;
      });
    case 7:  // sphere
      return WhiteShape(kShape, kShape, [&](float u, float v) { return 1 - r(u, v); });
    case 8:  // flare
      return WhiteShape(kShape, kShape, [&](float u, float v) {
        const float glow = std::pow(std::max(0.0f, 1 - r(u, v)), 3.0f);
        const float rays = std::max(0.0f, 1 - std::fabs(u * v) * 40) * (1 - r(u, v));
        return glow + rays;
      });
    case 9:  // spark
      return WhiteShape(kShape, kShape, [&](float u, float v) {
        const float cross = std::max(0.0f, 1 - std::min(std::fabs(u), std::fabs(v)) * 12);
        return cross * std::max(0.0f, 1 - r(u, v));
      });
    case 10:  // explosion
      return WhiteShape(kShape, kShape, [&](float u, float v) { return (1.2f - r(u, v)) * (0.4f + Noise(u, v, 11)) - 0.2f; });
    case 11:  // cloud
      return WhiteShape(kShape, kShape, [&](float u, float v) { return (1 - r(u, v)) * (0.3f + Noise(u, v, 12)); });
    case 12:  // smoke
      return WhiteShape(kShape, kShape, [&](float u, float v) { return (1 - r(u, v)) * 0.8f * Noise(u * 0.7f, v * 0.7f, 13); });
    default:  // snow: six arms
      return WhiteShape(kShape, kShape, [&](float u, float v) {
        // sin(3a) is zero at six angles per turn; scaling by the radius makes `arm` small along
        // those directions and keeps the arms' width roughly even.
        const float a = std::atan2(v, u), arm = std::fabs(std::sin(3 * a)) * r(u, v);
        return Edge(arm - 0.05f) * Edge(r(u, v) - 0.9f);
      });
  }
}

// "RAW ", width, height, format 0, then the pixels.
std::vector<uint8_t> RawImage(int width, int height, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out(16 + rgba.size());
  std::memcpy(out.data(), "RAW ", 4);
  PutU32(out, 4, uint32_t(width));
  PutU32(out, 8, uint32_t(height));
  PutU32(out, 12, 0);
  if (!rgba.empty()) std::memcpy(out.data() + 16, rgba.data(), rgba.size());
  return out;
}

std::vector<uint8_t> PngImage(int width, int height, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, so creation failures and later write
  // errors share one cleanup and return an empty image.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        // The I/O pointer is `out`, so the encoded bytes are appended in memory instead of going
        // to a file.
        auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, &rgba[size_t(y) * size_t(width) * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The table: a count, {size, offset} per image, the first image at 256 and each on a 128-byte
// boundary.
const std::vector<uint8_t>& BuiltTable() {
  // Built on the first call and not changed afterwards, so pointers into it stay valid until the
  // program ends.
  static const std::vector<uint8_t> table = [] {
    std::vector<std::vector<uint8_t>> images;
    images.push_back(RawImage(kShape, kShape, WhiteShape(kShape, kShape, [](float, float) { return 1.0f; })));
    // The order fixes the image numbers: 0 is solid white, 1 to 14 the particle shapes, 15 the
    // alpha ramp and 16 the PNG.
    for (int s = 0; s < 14; ++s) images.push_back(RawImage(kShape, kShape, ParticleShape(s)));
    images.push_back(RawImage(256, 128, WhiteShape(256, 128, [](float u, float) { return (u + 1) / 2; })));
    images.push_back(PngImage(kShape, kShape, ParticleShape(7)));
    // The 256-byte header takes the count and up to 31 entries of 8 bytes; the 17 images here need
    // 140 bytes.
    std::vector<uint8_t> t(256);
    PutU32(t, 0, uint32_t(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
      // Rounds up to a multiple of 128: the first image takes 16400 bytes from 256 and ends at
      // 16656, so the second starts at 16768.
      t.resize((t.size() + 127) / 128 * 128);
      PutU32(t, 4 + 8 * i, uint32_t(images[i].size()));
      PutU32(t, 8 + 8 * i, uint32_t(t.size()));
      t.insert(t.end(), images[i].begin(), images[i].end());
    }
    return t;
  }();
  return table;
}

}  // namespace

void RegisterEmbeddedImages(const uint8_t* table) {
  g_table = table ? table : BuiltTable().data();
  // The end is recomputed for each table as the largest offset plus size, so the entries need not
  // be in address order.
  g_end = 0;
  const uint32_t count = GetU32(g_table);
  for (uint32_t i = 0; i < count; ++i)
    g_end = std::max<size_t>(g_end, size_t(GetU32(g_table + 8 + 8 * i)) + GetU32(g_table + 4 + 8 * i));
}

const uint8_t* EmbeddedImage_Data(int32_t i, size_t* size) {
  if (!g_table) RegisterEmbeddedImages();
  // An index out of range returns null and leaves `size` unwritten.
  if (i < 0 || uint32_t(i) >= GetU32(g_table)) return nullptr;
  *size = GetU32(g_table + 4 + 8 * size_t(i));
  return g_table + GetU32(g_table + 8 + 8 * size_t(i));
}

int32_t GetEmbeddedImageTexture(int32_t i) {
  size_t size = 0;
  const uint8_t* data = EmbeddedImage_Data(i, &size);
  // -1 stands for a bad index; otherwise the result is whatever the texture table returns.
  return data ? Texture_AddFromImageData(data, size) : -1;
}

bool IsEmbeddedImageData(const void* p) {
  if (!g_table) return false;
  const auto* q = static_cast<const uint8_t*>(p);
  // The range covers the whole table, including its header and the padding between images, and
  // only the table registered last.
  return q >= g_table && q < g_table + g_end;
}
