// Truncation and bit-flip sweeps: every decoder must return nothing or a well-formed image
// for every damaged copy of a good blob, never read or write outside its buffers (run under
// ASan), never hang.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/image/ImageDecode.h"
#include "graphics/image/ImageDecodeTestSupport.h"
#include "runtime/memory/MemoryManager.h"

namespace {

// Builds one small good blob per format, damages it by cutting it at every length or flipping each
// bit, and feeds each copy to the decoders. The shared check runs the synchronous decode, the size
// query and mostly also the job, then gives the same bytes to the other formats' decoders. Further
// tests require cuts inside pixel data to fail, and compare jobs on real threads with the
// synchronous result. This first helper makes the RGBA samples, with two transparent columns at
// the left.
Bytes Ramp(int w, int h, int seed) {
  Bytes px;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      px.push_back(uint8_t(x * 29 + seed));
      px.push_back(uint8_t(y * 51 + x * 3));
      px.push_back(uint8_t((x ^ y) * 17));
      px.push_back(uint8_t(x < 2 ? 0 : 255 - y * 9));
    }
  }
  return px;
}

// Takes the 16-bit stripping and interlace paths of the PNG decoder. The rows hold 7 * 5 pixels of
// 4 channels at 2 bytes, 280 bytes in all.
Bytes Png16() {
  PNGTestImage im;
  im.width = 7;
  im.height = 5;
  im.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  im.bitDepth = 16;
  im.interlaced = true;
  for (int i = 0; i < 7 * 5 * 4 * 2; ++i) im.rows.push_back(uint8_t(i * 37));
  return EncodePNG(im);
}

// Only the first two palette entries have an alpha value, which takes the tRNS path; entries 2 and
// 3 stay opaque.
Bytes PngPalette2() {
  PNGTestImage im;
  im.width = 9;
  im.height = 4;
  im.colourType = PNG_COLOR_TYPE_PALETTE;
  im.bitDepth = 2;
  im.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  im.paletteAlpha = {0, 100};
  for (int y = 0; y < 4; ++y) {
    // Nine 2-bit pixels take 18 bits, so each row is 3 bytes. The first byte, 0x1B, holds indices
    // 0, 1, 2, 3.
    for (int i = 0; i < 3; ++i) im.rows.push_back(uint8_t(0x1B + y * 40 + i));
  }
  return EncodePNG(im);
}

// A 7 x 4 frame inset by one pixel in a 9 x 6 screen, so the decoder has to offset rows and leave
// a border uncovered. Index 2 is transparent, which is every fourth pixel.
Bytes Gif() {
  GIFTestImage im;
  im.screenWidth = 9;
  im.screenHeight = 6;
  im.left = 1;
  im.top = 1;
  im.width = 7;
  im.height = 4;
  im.globalPalette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  for (int i = 0; i < 28; ++i) im.indices.push_back(uint8_t(i % 4));
  im.withControlBlock = true;
  im.transparentIndex = 2;
  return EncodeGIF(im);
}

Bytes Jpeg() {
  Bytes samples;
  for (int i = 0; i < 16 * 16 * 3; ++i) samples.push_back(uint8_t(i * 13));
  return EncodeJPEG(16, 16, 3, samples, 80);
}

// Job callback that owns the pixels. user carries a bool pointer, set true for a positive size
// with pixels or for -1 x -1 without them.
void NoteAsync(void* pixels, int w, int h, int64_t user) {
  auto* ok = reinterpret_cast<bool*>(user);
  *ok = pixels ? (w > 0 && h > 0) : (w == -1 && h == -1);
  if (pixels) {
    // Touch every byte the job says it wrote.
    volatile uint8_t sum = 0;
    // The volatile sum keeps the reads from being optimised away, so ASan catches a block smaller
    // than the reported size.
    for (size_t i = 0; i < size_t(w) * size_t(h) * 4; ++i) sum = uint8_t(sum + static_cast<uint8_t*>(pixels)[i]);
    MemFree(pixels);
  }
}

// Runs every decoder that the magic picks, synchronously and as a job, and the size query.
void CheckOne(const Bytes& blob, ImageBlobKind kind) {
  auto got = DecodeBlob(blob, true, true);
  if (got) {
    ASSERT_GT(got->width, 0);
    ASSERT_GT(got->height, 0);
    // The same 31-bit limit as ImageDecode_ByteSize, computed in 64 bits so that the check itself
    // cannot overflow.
    ASSERT_LE(int64_t(got->width) * got->height * 4, int64_t(INT32_MAX));
  }
  int w = 0, h = 0;
  // Starts false and lives on this stack frame, so the checks below hold only if the installed
  // host runs the job before the submitting call returns.
  bool ok = false;
  auto user = reinterpret_cast<int64_t>(&ok);
  // An empty cut is passed as null, which also covers the decoders' null checks.
  const void* data = blob.empty() ? nullptr : blob.data();
  switch (kind) {
    case ImageBlobKind::PNG:
      PNG_GetSize(data, blob.size(), &w, &h);
      if (data) {
        ASSERT_TRUE(PNG_DecodeMemoryAsync(data, blob.size(), NoteAsync, user, -1, true));
        ASSERT_TRUE(ok);
      }
      break;
    case ImageBlobKind::GIF:
      GIF_GetSize(data, blob.size(), &w, &h);
      if (data) {
        ASSERT_TRUE(GIF_DecodeMemoryAsync(data, blob.size(), NoteAsync, user, -1, false));
        ASSERT_TRUE(ok);
      }
      break;
    // No job here; JPEG jobs run in the threaded test.
    case ImageBlobKind::JPEG:
      JPEG_GetSize(data, blob.size(), &w, &h);
      break;
    case ImageBlobKind::QOIF:
    case ImageBlobKind::QOZ2:
      QOIF_GetSize(data, blob.size(), &w, &h);
      if (data) {
        ASSERT_TRUE(QOIF_DecodeMemoryAsync(data, blob.size(), NoteAsync, user, -1, false));
        ASSERT_TRUE(ok);
      }
      break;
    default: break;
  }
  // Every decoder reads only inside the blob, whatever the magic says.
  void* p = nullptr;
  if ((p = ReadGIF(data, blob.size(), &w, &h, false))) MemFree(p);
  if ((p = ReadJPEG(data, blob.size(), &w, &h))) MemFree(p);
  if ((p = QOIF_DecodeMemory(data, blob.size(), &w, &h))) MemFree(p);
  PNG_DecodeMemory(data, blob.size(), &w, &h, false);
  // Without this the shared reader would keep its image and return it for the next damaged blob.
  PNG_FreeReader();
}

struct SweepCase {
  const char* name;
  Bytes blob;
  ImageBlobKind kind;
};

// Builds the blobs afresh on each call with the same bytes. Test parameters are indices into this
// list, and the test names come from it too.
std::vector<SweepCase> SweepCases() {
  return {
      {"png 16-bit interlaced", Png16(), ImageBlobKind::PNG},
      {"png 2-bit palette", PngPalette2(), ImageBlobKind::PNG},
      {"gif", Gif(), ImageBlobKind::GIF},
      {"jpeg", Jpeg(), ImageBlobKind::JPEG},
      {"qoif", EncodeQOIF(12, 6, Ramp(12, 6, 1)), ImageBlobKind::QOIF},
      {"qoz2", EncodeQOZ2(12, 6, Ramp(12, 6, 2)), ImageBlobKind::QOZ2},
      {"raw", MakeRawBlob(3, 2, 0, Ramp(3, 2, 3)), ImageBlobKind::Raw},
  };
}

class ImageDecodeSweep : public ::testing::Test {
 protected:
  void SetUp() override { RecordingHost::Install(); }
  // Keeps an image held by the shared PNG reader from reaching the next test.
  void TearDown() override { PNG_FreeReader(); }
  ImageDecodeHostScope m_host;
};

// One format per test: the whole sweep under ASan is long for a single process.
class ImageDecodeFormatSweep : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override { RecordingHost::Install(); }
  void TearDown() override { PNG_FreeReader(); }
  ImageDecodeHostScope m_host;
  // Returned by value, because the list it is taken from is a temporary.
  static SweepCase Case() { return SweepCases()[GetParam()]; }
};

TEST_P(ImageDecodeFormatSweep, EveryTruncationReturnsNothingOrAnImage) {
  const SweepCase c = Case();
  // Confirms the starting point: the kind selects the branch in CheckOne, and a sweep over a blob
  // that never decoded would prove nothing.
  ASSERT_EQ(ImageBlob_GetKind(c.blob.data(), c.blob.size()), c.kind);
  ASSERT_TRUE(DecodeBlob(c.blob)) << "the undamaged blob decodes";
  // Starts at the empty blob and stops one byte short of the whole.
  for (size_t n = 0; n < c.blob.size(); ++n) {
    Bytes cut(c.blob.begin(), c.blob.begin() + long(n));  // exact size: ASan sees overreads
    CheckOne(cut, c.kind);
    // Damaged input may log on each pass, so the records are emptied before they pile up.
    RecordingHost::Lines().clear();
    RecordingHost::Errors().clear();
  }
}

TEST_P(ImageDecodeFormatSweep, EveryBitFlipReturnsNothingOrAnImage) {
  const SweepCase c = Case();
  for (size_t i = 0; i < c.blob.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      // Starting again from the good blob keeps every case exactly one bit away from it.
      Bytes flipped = c.blob;
      flipped[i] = uint8_t(flipped[i] ^ (1 << bit));
      CheckOne(flipped, c.kind);
    }
    RecordingHost::Lines().clear();
    RecordingHost::Errors().clear();
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageDecodeFormatSweep, ::testing::Range<size_t>(0, SweepCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& p) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "png 16-bit interlaced" becomes "png_16_bit_interlaced".
                           std::string name = SweepCases()[p.param].name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Cut inside the pixel data, every format but JPEG (whose fake end marker finishes a short
// stream) returns nothing. What follows the data (a PNG's last CRC and end chunk, a GIF's
// block terminator and trailer) is not needed for the pixels.
TEST_F(ImageDecodeSweep, CutsInsideThePixelDataReturnNothing) {
  for (const SweepCase& c : SweepCases()) {
    if (c.kind == ImageBlobKind::JPEG) continue;
    // Unless lowered below, every byte counts as needed, so even a cut of one byte must fail.
    size_t needed = c.blob.size();
    if (c.kind == ImageBlobKind::PNG) {
      const uint8_t iend[4] = {'I', 'E', 'N', 'D'};
      auto it = std::search(c.blob.begin(), c.blob.end(), iend, iend + 4);
      ASSERT_NE(it, c.blob.end());
      // The match is the chunk type; the 4 bytes before it are that chunk's length and the 4
      // before those the previous CRC. With IEND at offset 200, needed is 192 and the longest cut
      // tried is 191 bytes.
      needed = size_t(it - c.blob.begin()) - 4 - 4;  // before the last chunk's CRC
    } else if (c.kind == ImageBlobKind::GIF) {
      needed = c.blob.size() - 2;
    }
    for (size_t n = 0; n < needed; ++n) {
      Bytes cut(c.blob.begin(), c.blob.begin() + long(n));
      // EXPECT rather than ASSERT, so one run lists every cut that wrongly decodes.
      EXPECT_FALSE(DecodeBlob(cut)) << c.name << " cut to " << n;
    }
  }
}

// Jobs on real threads, each with its own decoder state, results equal to the synchronous
// decode.
struct ThreadPool {
  std::mutex lock;
  std::vector<std::thread> threads;
  // A single static instance, so the submit lambda can reach the pool without capturing anything.
  static ThreadPool& Get() {
    static ThreadPool pool;
    return pool;
  }
  void JoinAll() {
    std::vector<std::thread> t;
    {
      std::lock_guard<std::mutex> l(lock);
      // Takes the handles under the lock but joins without it, so no submitter waits on a running
      // job. The pool is left empty and can be used again.
      t.swap(threads);
    }
    for (auto& th : t) th.join();
  }
};

// want is filled in before any job starts and only read afterwards; the counters are atomic
// because callbacks arrive on several threads.
struct ThreadedResult {
  Bytes want;
  std::atomic<int> matches{0};
  std::atomic<int> calls{0};
};

// A failed decode raises calls but not matches, so the two counts tell a missing callback from a
// wrong image.
void CompareAsync(void* pixels, int w, int h, int64_t user) {
  auto* r = reinterpret_cast<ThreadedResult*>(user);
  if (pixels) {
    const auto* p = static_cast<const uint8_t*>(pixels);
    if (Bytes(p, p + size_t(w) * size_t(h) * 4) == r->want) r->matches.fetch_add(1);
    MemFree(pixels);
  }
  r->calls.fetch_add(1);
}

TEST(ImageDecodeThreaded, JobsOnWorkerThreadsMatchTheSynchronousDecode) {
  const ImageDecodeHostScope restore;
  RecordingHost::Install();
  ImageDecodeHost host;
  host.consoleLine = [](const char*) {};
  // Starts one thread per task; the lock guards the vector against submissions from several
  // threads.
  host.submitTask = [](ImageDecodeTaskFn fn, void* arg, int64_t) -> int64_t {
    std::lock_guard<std::mutex> l(ThreadPool::Get().lock);
    ThreadPool::Get().threads.emplace_back(fn, arg);
    return 1;
  };
  Bytes png = Png16(), gif = Gif(), jpeg = Jpeg(), qoz2 = EncodeQOZ2(12, 6, Ramp(12, 6, 2));
  ThreadedResult results[4];
  // The expected pixels are computed before ImageDecode_SetHost installs the threaded host.
  results[0].want = DecodeBlob(png)->rgba;
  results[1].want = DecodeBlob(gif, false, true)->rgba;
  results[2].want = DecodeBlob(jpeg)->rgba;
  results[3].want = DecodeBlob(qoz2)->rgba;
  ImageDecode_SetHost(host);
  // Four formats times 8 rounds start 32 threads that may overlap.
  const int rounds = 8;
  for (int i = 0; i < rounds; ++i) {
    ASSERT_TRUE(PNG_DecodeMemoryAsync(png.data(), png.size(), CompareAsync,
                                      reinterpret_cast<int64_t>(&results[0]), -1, false));
    ASSERT_TRUE(GIF_DecodeMemoryAsync(gif.data(), gif.size(), CompareAsync,
                                      reinterpret_cast<int64_t>(&results[1]), -1, false));
    ASSERT_TRUE(JPEG_DecodeMemoryAsync(jpeg.data(), jpeg.size(), CompareAsync,
                                       reinterpret_cast<int64_t>(&results[2]), -1, false));
    ASSERT_TRUE(QOIF_DecodeMemoryAsync(qoz2.data(), qoz2.size(), CompareAsync,
                                       reinterpret_cast<int64_t>(&results[3]), -1, false));
  }
  // Must come before the counters are read and before results goes out of scope, since callbacks
  // write to it through raw pointers.
  ThreadPool::Get().JoinAll();
  for (ThreadedResult& r : results) {
    EXPECT_EQ(r.calls.load(), rounds);
    EXPECT_EQ(r.matches.load(), rounds);
  }
  // Replaces the thread-starting host.
  RecordingHost::Install();
}

}  // namespace
