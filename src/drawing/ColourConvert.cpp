/*
 * Converts packed colour words to hue, saturation and value and back, and multiplies or packs
 * their channels. Both conversions work on fractions of 1 and on degrees inside, and scale to
 * 0..255 only at the edges. The functions share no state, and Colour_FromHSV does not clamp its
 * inputs, only the finished channels.
 */
#include "drawing/ColourConvert.h"

#include <algorithm>
#include <cmath>

namespace {
float Channel(uint32_t c, int shift) { return static_cast<float>((c >> shift) & 0xFFu); }
}  // namespace

void Colour_ToHSV(uint32_t colour, float* hue, float* saturation, float* value) {
  const float r = Channel(colour, 0) / 255.0f, g = Channel(colour, 8) / 255.0f, b = Channel(colour, 16) / 255.0f;
  const float max = std::max({r, g, b}), min = std::min({r, g, b});
  const float d = max - min;
  float h = 0, s = 0;
  if (max != 0) {
    s = d / max;
    if (s != 0) {
      if (r == max)
        h = (g - b) * 60.0f / d;
      else if (g == max)
        h = (b - r) * 60.0f / d + 120.0f;
      else
        h = (r - g) * 60.0f / d + 240.0f;
      // Only the red branch can go negative: 0xFF00FF gives -60, which becomes 300 degrees and a
      // hue of 212.5.
      if (h < 0) h += 360.0f;
    }
  }
  *value = std::clamp(max * 255.0f, 0.0f, 255.0f);
  *saturation = std::clamp(s * 255.0f, 0.0f, 255.0f);
  *hue = std::clamp(h * 255.0f / 360.0f, 0.0f, 255.0f);
}

void Colour_ClampHSV(float* hue, float* saturation, float* value) {
  *hue = std::clamp(*hue, 0.0f, 255.0f);
  *saturation = std::clamp(*saturation, 0.0f, 255.0f);
  *value = std::clamp(*value, 0.0f, 255.0f);
}

uint32_t Colour_FromHSV(float hue, float saturation, float value) {
  float h = hue * 360.0f / 255.0f;
  // Hue 255 is a full turn and must give the same colour as hue 0.
  if (h == 360.0f) h = 0;
  const float s = saturation / 255.0f, v = value / 255.0f;
  float rgb[3] = {v, v, v};
  if (s != 0) {
    const int i = static_cast<int>(h / 60.0f);
    const float f = h / 60.0f - static_cast<float>(i);
    const float p = (1 - s) * v, q = (1 - f * s) * v, t = (1 - (1 - f) * s) * v;
    const float table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    // A sector outside 0..4 uses the last row, which keeps the table access in bounds for any
    // sector number.
    const float* row = table[(i >= 0 && i < 5) ? i : 5];
    rgb[0] = row[0], rgb[1] = row[1], rgb[2] = row[2];
  }
  uint32_t out = 0;
  for (int k = 0; k < 3; ++k) {
    // Rounds to the nearest step, halves upwards.
    float c = std::floor(rgb[k] * 255.0f + 0.5f);
    c = c >= 255.0f ? 255.0f : (c < 0 ? 0 : c);
    out |= static_cast<uint32_t>(c) << (8 * k);
  }
  return out;
}

uint32_t Colour_Multiply(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  // The division truncates: 128 times 128 gives 64.
  for (int shift = 0; shift < 24; shift += 8)
    out |= (((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu) / 255u) << shift;
  return out;
}

uint32_t Colour_FromRGBBytes(int32_t red, int32_t green, int32_t blue) {
  // Values wrap instead of clamping: 256 becomes 0 and -1 becomes 255.
  return (static_cast<uint32_t>(red) & 0xFFu) | ((static_cast<uint32_t>(green) & 0xFFu) << 8) |
         ((static_cast<uint32_t>(blue) & 0xFFu) << 16);
}
