// libFuzzer target over every image decoder. Each input goes to all decoders, whatever its
// magic, plus the size queries and the raw header check. Its seeds are a small image of each
// kind, made by the test encoders; with KF_FUZZ_GAME_DATA=<data file> the seed run also writes
// that file's texture pages into the seed folder, as game-page-<n>.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/image/ImageDecode.h"
#include "graphics/image/ImageEncodersTestSupport.h"
#include "runtime/memory/MemoryManager.h"
#include "testing/FuzzSeeds.h"
#include "tools/datafile/Format.h"

namespace {

// Decoding a legitimately huge image is not a fault; keep runs inside the fuzzer's memory.
constexpr int64_t kMaxPixels = 4096 * 4096;

// Both sides must be positive, and the product is taken in 64 bits so that large header sizes
// cannot overflow int: 4096 x 4096 passes, 4097 x 4096 does not.
bool Small(int w, int h) { return w > 0 && h > 0 && int64_t(w) * h <= kMaxPixels; }

void Touch(const void* pixels, int w, int h) {
  const auto* p = static_cast<const uint8_t*>(pixels);
  volatile uint8_t sum = 0;
  // Reads one byte in 61. As 61 leaves 1 when divided by 4, the reads go through the four channels
  // in turn (bytes 0, 61, 122, 183), and the volatile sum keeps the compiler from dropping them.
  for (int64_t i = 0, n = int64_t(w) * h * 4; i < n; i += 61) sum = uint8_t(sum + p[i]);
}

void QuietLine(const char*) {}

[[noreturn]] void SeedFailure(const std::string& what) {
  std::fprintf(stderr, "kf_graphics_fuzz: %s\n", what.c_str());
  std::exit(1);
}

uint32_t U32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The image data of every texture page held inside a data file (a page kept in a file of its own
// has none there).
std::vector<Bytes> TexturePages(const std::string& path) {
  using namespace DataFile;
  std::ifstream in(path, std::ios::binary);
  if (!in) SeedFailure("cannot read the data file " + path);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Offsets and sizes read from the file are 32-bit, so their 64-bit sums cannot wrap and slip
  // past the checks.
  const auto fits = [&](uint64_t at, uint64_t n) { return at + n <= file.size(); };
  if (!fits(0, kFormHeaderSize) || U32(file, 0) != Tag::FORM) SeedFailure(path + " is not a data file");
  std::vector<Bytes> pages;
  for (uint64_t at = kFormHeaderSize; fits(at, kChunkHeaderSize);) {
    const uint64_t begin = at + kChunkHeaderSize, end = begin + U32(file, size_t(at) + 4);
    if (!fits(begin, end - begin)) SeedFailure(path + ": a chunk runs past the end of the file");
    const uint32_t tag = U32(file, size_t(at));
    // Moves on before the tag test, so that `continue` goes to the next chunk. The new position
    // lies past this chunk's header, so even an empty chunk makes progress.
    at = end;
    if (tag != Tag::TXTR) continue;
    const uint64_t count = fits(begin, 4) ? U32(file, size_t(begin + Txtr::kOffCount)) : 0;
    // Stops at the last table entry that lies wholly inside the chunk, even if the count claims
    // more.
    for (uint64_t i = 0; i < count && begin + Txtr::kOffTable + 4 * (i + 1) <= end; ++i) {
      const uint64_t record = U32(file, size_t(begin + Txtr::kOffTable + 4 * i));
      if (record < begin || record + Txtr::kEntrySize > end)
        SeedFailure(path + ": a texture page's record lies outside its chunk");
      const uint64_t size = U32(file, size_t(record + Txtr::kEntryDataSize));
      const uint64_t data = U32(file, size_t(record + Txtr::kEntryData));
      if (!data || !size) continue;
      if (data < begin || data + size > end) SeedFailure(path + ": a texture page's image lies outside its chunk");
      pages.emplace_back(file.begin() + ptrdiff_t(data), file.begin() + ptrdiff_t(data + size));
    }
  }
  if (pages.empty()) SeedFailure(path + " holds no texture page");
  return pages;
}

// Pixels of a w x h picture with some of every channel, so that each encoder uses several ops.
Bytes Pattern(int w, int h, int channels) {
  // The left half changes at every pixel; the right half keeps one colour along a row and for
  // three rows, which gives runs. With w = 12, the byte at x = 2, y = 1, c = 3 is 58 + 21 = 79,
  // and at x = 8, y = 4, c = 2 it is 90 + 2 = 92.
  Bytes out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) out.push_back(uint8_t(x < w / 2 ? x * 29 + y * 7 * c : (y / 3) * 90 + c));
  return out;
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  if (const char* game = std::getenv("KF_FUZZ_GAME_DATA"); game && *game) {
    const std::vector<Bytes> pages = TexturePages(game);
    for (size_t n = 0; n < pages.size(); ++n) {
      const std::string name = std::string(std::getenv("KF_FUZZ_WRITE_SEEDS")) + "/game-page-" + std::to_string(n);
      std::ofstream out(name, std::ios::binary);
      // The flush brings out errors in data still held in the stream's buffer.
      if (!out.write(reinterpret_cast<const char*>(pages[n].data()), std::streamsize(pages[n].size())) || !out.flush())
        SeedFailure("cannot write the seed " + name);
    }
  }
  std::vector<Bytes> seeds;
  PNGTestImage rgba;
  rgba.width = 12, rgba.height = 9, rgba.colourType = 6, rgba.rows = Pattern(12, 9, 4);
  seeds.push_back(EncodePNG(rgba));
  PNGTestImage palette;
  palette.width = 8, palette.height = 6, palette.colourType = 3, palette.bitDepth = 4, palette.interlaced = true;
  palette.palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  palette.paletteAlpha = {0, 128};
  // At 4 bits two indices share a byte, so a row of 8 pixels is 4 bytes. The modulo keeps both
  // indices within the four palette entries; x = 1, y = 2 packs 3 and 1 as 0x31.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) palette.rows.push_back(uint8_t((x + y) % 4 << 4 | (x + 2 * y) % 4));
  seeds.push_back(EncodePNG(palette));
  PNGTestImage grey;
  grey.width = 5, grey.height = 4, grey.colourType = 0, grey.bitDepth = 16, grey.keyGrey = 0;
  grey.rows = Pattern(10, 4, 1);
  seeds.push_back(EncodePNG(grey));
  seeds.push_back(EncodeJPEG(16, 16, 3, Pattern(16, 16, 3), 80));
  seeds.push_back(EncodeJPEG(9, 7, 1, Pattern(9, 7, 1), 50));
  GIFTestImage gif;
  gif.screenWidth = 10, gif.screenHeight = 8, gif.left = 1, gif.top = 2, gif.width = 6, gif.height = 5;
  gif.globalPalette = {0, 0, 0, 255, 255, 255, 200, 0, 0, 0, 0, 200};
  gif.localPalette = {10, 20, 30, 40, 50, 60};
  gif.withControlBlock = true, gif.transparentIndex = 1;
  // Gives 0, 1, 0 over and over, which stays inside the two-entry local palette and uses the
  // transparent index 1.
  for (int i = 0; i < 30; ++i) gif.indices.push_back(uint8_t(i % 3 % 2));
  seeds.push_back(EncodeGIF(gif));
  seeds.push_back(EncodeQOIF(11, 7, Pattern(11, 7, 4)));
  seeds.push_back(EncodeQOZ2(11, 7, Pattern(11, 7, 4)));
  seeds.push_back(MakeRawBlob(4, 3, 0, Pattern(4, 3, 4)));
  seeds.push_back(MakeRawBlob(4, 3, 1, Pattern(4, 3, 2)));
  std::vector<std::string> out;
  for (const Bytes& seed : seeds) out.emplace_back(seed.begin(), seed.end());
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = [] {
    ImageDecodeHost host;
    host.consoleLine = QuietLine;
    host.reportRuntimeError = QuietLine;
    ImageDecode_SetHost(host);
    return true;
  }();
  (void)init;

  int w = 0, h = 0;
  void* px = nullptr;
  RawImageInfo raw;
  // Touch counts 4 bytes a pixel but format 1 holds 2, so half the height keeps the reads inside
  // either kind: 4 x 3 in format 1 has 24 bytes, of which 4 x 1 x 4 = 16 are covered.
  if (ImageBlob_GetRaw(data, size, &raw)) Touch(raw.pixels, raw.width, raw.height / 2);
  (void)ImageBlob_GetKind(data, size);

  if (PNG_GetSize(data, size, &w, &h) && Small(w, h)) {
    // The parity of the length picks the scale, so inputs reach the decoder both with and without
    // halving, and a given input takes the same path on every run.
    ImageDecode_SetGlobalTextureScale(size & 1 ? 2 : 1);
    if ((px = PNG_DecodeMemory(data, size, &w, &h, true))) Touch(px, w, h);
    // Runs after a failed decode too. An image left in the shared reader would be handed back for
    // the next input instead of that input being decoded.
    PNG_FreeReader();
  }
  if (GIF_GetSize(data, size, &w, &h) && Small(w, h)) {
    if ((px = ReadGIF(data, size, &w, &h, true))) {
      Touch(px, w, h);
      MemFree(px);
    }
  }
  if (JPEG_GetSize(data, size, &w, &h) && Small(w, h)) {
    if ((px = ReadJPEG(data, size, &w, &h))) {
      Touch(px, w, h);
      MemFree(px);
    }
  }
  if (QOIF_GetSize(data, size, &w, &h) && Small(w, h)) {
    if ((px = QOIF_DecodeMemory(data, size, &w, &h))) {
      Touch(px, w, h);
      MemFree(px);
    }
  }
  return 0;
}
