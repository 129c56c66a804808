/*
 * Records animated GIFs in memory and encodes them at the end. Gif_Open pairs a giflib handle with
 * a growing byte buffer in the g_gifs table, and the slot number is the caller's index.
 * Gif_AddSurface turns a surface's pixels into palette indices, by Gif_FixedIndex or by a NeuQuant
 * learnt for that frame, and appends them to the handle as a saved frame. Gif_Finish has giflib
 * write the frames through Gif_WriteToBuffer, then frees the slot and hands the buffer over. A
 * NeuQuant must go through Learn, then Finish, before Colour and Map.
 */
#include "graphics/image/GifRecord.h"

#include "graphics/surface/PixelTransfer.h"
#include "graphics/surface/Surface.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "runtime/memory/MemoryManager.h"
#include "script/Console.h"
#include "script/RuntimeError.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kCycles = 100;
constexpr int kReserved = 3;
constexpr int kSampleFactor = 30;
constexpr int kRadiusShift = 6;
constexpr int kInitRadiusBiased = 32 << kRadiusShift;
constexpr int kRadiusDecrement = 30;
constexpr int kInitAlpha = 1 << 10;
constexpr double kGamma = 1024.0;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = kBeta * kGamma;

// A radius of 1 counts as 0, as it reaches no neighbour in Learn: 2048 gives 32, 128 gives 2, 127
// gives 0.
int RadiusOf(int biased) {
  const int r = biased >> kRadiusShift;
  return r <= 1 ? 0 : r;
}

struct GifEntry {
  GifFileType* gif;
  int32_t buffer;
};

// A null gif marks a free slot. Growing the table moves the entries, so a pointer from Lookup must
// not be kept across Gif_Open.
std::vector<GifEntry> g_gifs;

// giflib's write callback. UserData holds the buffer's index cast to a pointer by Gif_Open, not an
// address.
int Gif_WriteToBuffer(GifFileType* gif, const GifByteType* bytes, int length) {
  const auto index = static_cast<int32_t>(reinterpret_cast<intptr_t>(gif->UserData));
  Buffer_WriteBlockByIndex(index, bytes, length);
  return length;
}

// Each colour is the middle of its cell: red step 7 is 7.5 * 255 / 8 = 239. The order of the
// entries must stay that of Gif_FixedIndex, or frames show wrong colours.
ColorMapObject* FixedPalette() {
  GifColorType colours[256];
  for (int r = 0; r < 8; ++r)
    for (int g = 0; g < 8; ++g)
      for (int b = 0; b < 4; ++b) {
        GifColorType& c = colours[r * 32 + g * 4 + b];
        c.Red = static_cast<GifByteType>((r + 0.5) * 255 / 8);
        c.Green = static_cast<GifByteType>((g + 0.5) * 255 / 8);
        c.Blue = static_cast<GifByteType>((b + 0.5) * 255 / 4);
      }
  return GifMakeMapObject(256, colours);
}

GifEntry* Lookup(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_gifs.size() || !g_gifs[static_cast<size_t>(index)].gif)
    return nullptr;
  return &g_gifs[static_cast<size_t>(index)];
}

// Closes a GIF with `close` and frees what closing leaves: the frames.
template <typename Close>
void Release(GifFileType* gif, Close close) {
  // The list is noted down before closing because close frees gif itself; GifFreeSavedImages needs
  // just these two fields.
  GifFileType rest = {};
  rest.SavedImages = gif->SavedImages;
  rest.ImageCount = gif->ImageCount;
  close(gif);
  GifFreeSavedImages(&rest);
}

void Discard(GifEntry* e) {
  // Closing writes only the trailer; the buffer goes with it.
  Release(e->gif, [](GifFileType* gif) {
    int error = 0;
    EGifCloseFile(gif, &error);
  });
  // Must follow the close, which still writes its trailer into this buffer.
  Buffer_Free(e->buffer);
  *e = GifEntry{nullptr, -1};
}

}  // namespace

// A GIF's sides are 16-bit; anything else could not be written.
bool Gif_SizeFits(int width, int height) { return width >= 1 && height >= 1 && width <= 0xFFFF && height <= 0xFFFF; }

int32_t Gif_Open(int width, int height, int background) {
  if (!Gif_SizeFits(width, height)) return -1;
  size_t slot = 0;
  while (slot < g_gifs.size() && g_gifs[slot].gif) ++slot;
  // A full table doubles (1, 2, 4 slots). The slot is claimed only at the end, so a failure below
  // leaves it free.
  if (slot == g_gifs.size()) {
    const size_t old = g_gifs.size();
    g_gifs.resize(old ? old * 2 : 1, GifEntry{nullptr, -1});
    slot = old;
  }
  const int32_t buffer = Buffer_Create(16384, eBuffer_Grow, 1);
  if (!Buffer_Get(buffer)) return -1;
  int error = 0;
  GifFileType* gif =
      EGifOpen(reinterpret_cast<void*>(static_cast<intptr_t>(buffer)), Gif_WriteToBuffer, &error);
  if (!gif) {
    Buffer_Free(buffer);
    return -1;
  }
  gif->SWidth = width;
  gif->SHeight = height;
  gif->SColorResolution = 8;
  gif->SBackGroundColor = background;
  gif->SColorMap = FixedPalette();
  gif->ExtensionBlockCount = 0;
  gif->ExtensionBlocks = nullptr;
  g_gifs[slot] = GifEntry{gif, buffer};
  return static_cast<int32_t>(slot);
}

namespace {

struct FreeMem {
  void operator()(uint8_t* p) const { MemFree(p); }
};

// Both extension blocks of a frame: loop forever, then the delay.
bool AddFrameBlocks(SavedImage* frame, int delay) {
  static const GifByteType kLoop[3] = {1, 0, 0};
  GraphicsControlBlock gcb = {};
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  gcb.UserInputFlag = false;
  gcb.DelayTime = std::clamp(delay, 0, 0xFFFF);
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType control[4];
  EGifGCBToExtension(&gcb, control);
  // GifAddExtensionBlock copies the bytes, so a local array may be passed. The loop data must
  // directly follow the application block it continues.
  return GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                              reinterpret_cast<unsigned char*>(const_cast<char*>("NETSCAPE2.0"))) == GIF_OK &&
         GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3,
                              const_cast<GifByteType*>(kLoop)) == GIF_OK &&
         GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE, 4,
                              control) == GIF_OK;
}

}  // namespace

int32_t Gif_AddSurface(int32_t index, int32_t surface, int delay, int xOffset, int yOffset, bool quantise) {
  GifEntry* e = Lookup(index);
  if (!e || !Surface_Exists(surface)) return -1;
  const int format = Surface_GetFormat(surface);
  if (format != 6) {
    DiagnosticConsole_Printf("gif_add_surface - can't add surface with format %s, must be %s\n",
                             Surface_FormatName(format), Surface_FormatName(6));
    return -1;
  }
  GifFileType* gif = e->gif;
  const int w = gif->SWidth, h = gif->SHeight;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  const int sw = Surface_GetWidth(surface), sh = Surface_GetHeight(surface);
  int readFormat = 0;
  std::unique_ptr<uint8_t, FreeMem> pixels(
      Texture_ReadPixels(Surface_GetDeviceTexture(surface), 0, 0, sw, sh, &readFormat));
  if (!pixels) return 0;

  // Built apart from the GIF and handed over whole, so an error leaves the GIF as it was.
  auto* raster = static_cast<GifByteType*>(std::malloc(n));
  std::vector<uint8_t> work;
  try {
    if (quantise && raster) work.assign(n * 3, 0);
  } catch (const std::bad_alloc&) {
    std::free(raster);
    raster = nullptr;
  }
  if (!raster) return -1;
  // On the fixed palette, pixels the surface does not cover keep this index. With quantise the
  // whole raster is rewritten later, and uncovered pixels count as black, from the zeros in work.
  std::memset(raster, gif->SBackGroundColor, n);
  for (int y = 0; y < h; ++y) {
    // In 64 bits, since an offset near the int limits would overflow. With xOffset -10, GIF
    // columns 0 to 9 are skipped and column 10 reads surface column 0.
    const int64_t sy = static_cast<int64_t>(y) + yOffset;
    if (sy < 0 || sy >= sh) continue;
    for (int x = 0; x < w; ++x) {
      const int64_t sx = static_cast<int64_t>(x) + xOffset;
      if (sx < 0 || sx >= sw) continue;
      const uint8_t* p = pixels.get() + (static_cast<size_t>(sy) * static_cast<size_t>(sw) + static_cast<size_t>(sx)) * 4;
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      if (quantise) {
        work[at * 3] = p[2];
        work[at * 3 + 1] = p[1];
        work[at * 3 + 2] = p[0];
      } else {
        raster[at] = static_cast<GifByteType>(Gif_FixedIndex(p[0], p[1], p[2]));
      }
    }
  }
  pixels.reset();
  ColorMapObject* map = nullptr;
  if (quantise) {
    // Frees raster when the report or an allocation below throws; disarmed once the indices are
    // complete.
    struct FreeRaster {
      GifByteType* p;
      ~FreeRaster() { std::free(p); }
    } guard{raster};
    // 503 is the largest pixel step Learn may use; 8 x 8 = 64 pixels fall short of it. Where the
    // report returns, the frame is still quantised and added.
    if (n < 503) ReportRuntimeError("Gif too small");
    auto nq = std::make_unique<NeuQuant>();
    nq->Learn(work.data(), static_cast<int>(std::min<size_t>(n, 0x7FFFFFFF)));
    nq->Finish();
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
      uint8_t rgb[3];
      nq->Colour(i, rgb);
      colours[i] = {rgb[0], rgb[1], rgb[2]};
    }
    map = GifMakeMapObject(256, colours);
    for (size_t i = 0; i < n; ++i)
      raster[i] = static_cast<GifByteType>(nq->Map(work[i * 3], work[i * 3 + 1], work[i * 3 + 2]));
    guard.p = nullptr;
  } else {
    map = GifMakeMapObject(256, gif->SColorMap->Colors);
  }
  // Appends an empty frame owned by gif. Until raster and map are stored in it they are still
  // ours, hence the frees on failure.
  SavedImage* frame = GifMakeSavedImage(gif, nullptr);
  if (!frame) {
    std::free(raster);
    GifFreeMapObject(map);
    return -1;
  }
  frame->ImageDesc.Left = 0;
  frame->ImageDesc.Top = 0;
  frame->ImageDesc.Width = w;
  frame->ImageDesc.Height = h;
  frame->ImageDesc.Interlace = false;
  frame->ImageDesc.ColorMap = map;
  frame->RasterBits = raster;
  return AddFrameBlocks(frame, delay) ? 0 : -1;
}

int32_t Gif_Finish(int32_t index) {
  GifEntry* e = Lookup(index);
  if (!e) return -1;
  const int32_t buffer = e->buffer;
  // EGifSpew writes everything and closes the file, also after a failed write, but leaves
  // the frames to their owner.
  // Writing the screen descriptor replaces the global map with a copy, which closing frees;
  // ours is left to us.
  ColorMapObject* global = e->gif->SColorMap;
  // Selects the GIF89a signature, the version that has extension blocks; the header is written by
  // EGifSpew, so this comes first.
  EGifSetGifVersion(e->gif, true);
  Release(e->gif, [](GifFileType* gif) { EGifSpew(gif); });
  GifFreeMapObject(global);
  *e = GifEntry{nullptr, -1};
  return buffer;
}

int32_t Gif_Save(int32_t index, const char* name) {
  const int32_t buffer = Gif_Finish(index);
  if (buffer < 0) return -1;
  if (IBuffer* b = Buffer_Get(buffer)) b->SaveToFile(name, 0, -1);
  Buffer_Free(buffer);
  return 0;
}

// Dividing by 256 keeps 255 in the last cell: 255 * 8 / 256 = 7.97 gives 7, so pure red is 7 * 32
// = 224. Inputs must be 0 to 255 for the result to fit the palette.
int Gif_FixedIndex(int r, int g, int b) {
  const int ri = static_cast<int>(static_cast<float>(r) * 8.0f / 256.0f);
  const int gi = static_cast<int>(static_cast<float>(g) * 8.0f / 256.0f);
  const int bi = static_cast<int>(static_cast<float>(b) * 4.0f / 256.0f);
  return ri * 32 + gi * 4 + bi;
}

NeuQuant::NeuQuant() {
  for (int i = 0; i < 256; ++i) {
    // A grey ramp from 0 at neuron 3 to about 254 at neuron 255. Neuron 2 starts black and takes
    // the first sample in Learn.
    const double grey = i >= kReserved ? (i - kReserved) * 255.0 / (256 - kReserved) : 0.0;
    net_[i][0] = net_[i][1] = net_[i][2] = grey;
    freq_[i] = 1.0 / 256;
    bias_[i] = 0.0;
  }
  net_[1][0] = net_[1][1] = net_[1][2] = 255.0;
  std::memset(fixed_, 0, sizeof fixed_);
  std::memset(index_, 0, sizeof index_);
}

// Updates the win statistics and returns the neuron to train: the one with the least distance
// minus bias, not always the nearest. Per contest a neuron gains bias equal to its win rate and
// the nearest one loses 1, so a neuron that is nearest 1 time in 256 stays about level, while one
// that rarely wins is favoured more and more.
int NeuQuant::Contest(double b, double g, double r) {
  double bestd = 1e30, bestBiasd = 1e30;
  int best = kReserved, bestBias = kReserved;
  for (int i = kReserved; i < 256; ++i) {
    const double* n = net_[i];
    const double dist = std::fabs(n[0] - b) + std::fabs(n[1] - g) + std::fabs(n[2] - r);
    if (dist < bestd) {
      bestd = dist;
      best = i;
    }
    const double biasd = dist - bias_[i];
    if (biasd < bestBiasd) {
      bestBiasd = biasd;
      bestBias = i;
    }
    freq_[i] -= freq_[i] * kBeta;
    bias_[i] += freq_[i] * kBetaGamma;
  }
  freq_[best] += kBeta;
  bias_[best] -= kBetaGamma;
  return bestBias;
}

void NeuQuant::Alter(int i, double factor, double b, double g, double r) {
  double* n = net_[i];
  n[0] -= (n[0] - b) * factor;
  n[1] -= (n[1] - g) * factor;
  n[2] -= (n[2] - r) * factor;
}

// Trains on about one pixel in 30, lowering rate and radius as it goes. Fewer than 30 pixels give
// no sample and leave the starting greys.
void NeuQuant::Learn(const uint8_t* bgr, int n) {
  const int samples = n / kSampleFactor;
  if (samples < 1) return;
  // Small frames would otherwise never cool down (an interval of 0).
  const int interval = std::max(samples / kCycles, 1);
  int alpha = kInitAlpha;
  int radiusBiased = kInitRadiusBiased;
  int radius = RadiusOf(radiusBiased);
  // A prime that does not divide n makes the walk meet all n pixels before it repeats. For n =
  // 3072 it is 499: positions 0, 499 and so on to 2994, then 3493 - 3072 = 421.
  const int step = n % 499 ? 499 : n % 491 ? 491 : n % 487 ? 487 : 503;
  int64_t p = 0;
  for (int i = 0; i < samples; ++i) {
    const uint8_t* c = bgr + p * 3;
    const double b = c[0], g = c[1], r = c[2];
    // The first sample becomes the reserved background neuron, so it matches in the loop below and
    // trains nothing, as do later pixels of that exact colour.
    if (i == 0) {
      net_[2][0] = b;
      net_[2][1] = g;
      net_[2][2] = r;
    }
    int winner = -1;
    for (int k = 0; k < kReserved && winner < 0; ++k)
      if (net_[k][0] == b && net_[k][1] == g && net_[k][2] == r) winner = k;
    if (winner < 0) winner = Contest(b, g, r);
    if (winner >= kReserved) {
      const double a = alpha / 1024.0;
      Alter(winner, a, b, g, r);
      if (radius) {
        // Both bounds are exclusive: lo is at least 2, which keeps the reserved neurons untouched,
        // and hi is at most 256, the end of the array.
        const int hi = std::min(winner + radius, 256);
        const int lo = std::max(winner - radius, kReserved - 1);
        const double r2 = static_cast<double>(radius) * radius;
        for (int d = 1; winner + d < hi || winner - d > lo; ++d) {
          // The pull fades with the square of the distance: at radius 32 a neighbour 1 away gets
          // the full a, one 17 away (1024 - 256) / 1024 = 0.75 of it.
          const double f = (r2 - static_cast<double>(d - 1) * (d - 1)) * a / r2;
          if (winner + d < hi) Alter(winner + d, f, b, g, r);
          if (winner - d > lo) Alter(winner - d, f, b, g, r);
        }
      }
    }
    p += step;
    while (p >= n) p -= n;
    if ((i + 1) % interval == 0) {
      // The divisor is 30 + 29 / 3 = 39, so the first cooling takes alpha from 1024 to 998. The
      // stored radius goes from 2048 to 1980, which RadiusOf reads as 30.
      alpha -= alpha / (kSampleFactor + (kSampleFactor - 1) / 3);
      radiusBiased -= radiusBiased / kRadiusDecrement;
      radius = RadiusOf(radiusBiased);
    }
  }
}

void NeuQuant::Finish() {
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) fixed_[i][c] = std::clamp(static_cast<int>(net_[i][c] + 0.5), 0, 255);
  int previous = 0, start = 0;
  for (int i = 0; i < 256; ++i) {
    int small = i;
    for (int j = i + 1; j < 256; ++j)
      if (fixed_[j][1] < fixed_[small][1]) small = j;
    if (small != i)
      for (int c = 0; c < 3; ++c) std::swap(fixed_[i][c], fixed_[small][c]);
    const int green = fixed_[i][1];
    if (green != previous) {
      // A green that occurs gets the middle of its run, the greens up to the next run get that
      // run's start. If green 10 fills positions 4 to 7 and green 20 starts at 8, index_[10] is (4
      // + 8) >> 1 = 6 and index_[11] to index_[19] are 8.
      index_[previous] = (start + i) >> 1;
      for (int j = previous + 1; j < green; ++j) index_[j] = i;
      previous = green;
      start = i;
    }
  }
  index_[previous] = (start + 255) >> 1;
  for (int j = previous + 1; j < 256; ++j) index_[j] = 255;
}

// Searches outwards from the index entry for g, i upwards and j downwards. As fixed_ is sorted by
// green, the green gap cannot shrink along the way, so a direction ends once that gap alone
// reaches the best sum. The starting 1000 exceeds the greatest sum, 3 * 255 = 765, so the first
// neuron met is accepted.
int NeuQuant::Map(int b, int g, int r) const {
  int bestd = 1000, best = 0;
  int i = index_[g & 0xFF], j = i - 1;
  while (i < 256 || j >= 0) {
    if (i < 256) {
      const int* n = fixed_[i];
      const int dist = std::abs(n[1] - g);
      if (dist >= bestd) {
        i = 256;
      } else {
        const int d = dist + std::abs(n[0] - b) + std::abs(n[2] - r);
        if (d < bestd) {
          bestd = d;
          best = i;
        }
        ++i;
      }
    }
    if (j >= 0) {
      const int* n = fixed_[j];
      const int dist = std::abs(g - n[1]);
      if (dist >= bestd) {
        j = -1;
      } else {
        const int d = dist + std::abs(n[0] - b) + std::abs(n[2] - r);
        if (d < bestd) {
          bestd = d;
          best = j;
        }
        --j;
      }
    }
  }
  return best;
}

void NeuQuant::Colour(int i, uint8_t rgb[3]) const {
  const int* n = fixed_[i & 0xFF];
  rgb[0] = static_cast<uint8_t>(n[2]);
  rgb[1] = static_cast<uint8_t>(n[1]);
  rgb[2] = static_cast<uint8_t>(n[0]);
}

void Gif_CloseAll() {
  for (GifEntry& e : g_gifs)
    if (e.gif) Discard(&e);
  // Emptying the table ends the old indices; the next Gif_Open starts at 0 again.
  g_gifs.clear();
}
