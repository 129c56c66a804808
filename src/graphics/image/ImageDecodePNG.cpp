// PNG through libpng. Errors come back through libpng's long-jump buffer: the functions
// that call setjmp keep their state in the heap-allocated reader, never in locals that
// change after the jump is armed, and no C++ object with a destructor lives across it.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "graphics/image/ImageDecode.h"
#include "graphics/image/ImageDecodeInternal.h"
#include "runtime/memory/MemoryManager.h"

namespace {

// Reads PNG blobs into 8-bit RGBA, or only their headers, with all state of one read kept in a
// heap-allocated reader. The synchronous path parks its reader in a file-wide pointer that owns
// the pixels until it is released. The job path uses a private reader and never touches the shared
// one: it reads the header to learn the size, then decodes into a block that it hands to the
// callback. Both go through the same signature check, struct creation and transformation setup.
struct PNGReader {
  bool error;
  const uint8_t* blob;
  uint32_t length;
  uint32_t cursor;
  int width;
  int height;
  png_structp png;
  png_infop info;
  png_infop endInfo;
  uint8_t* image;  // row length x height bytes
  bool ownsImage;  // false when the image is the caller's block
  png_bytep* rows;
};

// Non-null only while it holds the result of a successful PNG_DecodeMemory; PNG_FreeReader ends
// that.
PNGReader* g_sharedReader = nullptr;

// Sets only the input and the -1 sizes. Later code reads the remaining fields as null, false or 0,
// so it depends on KF_ALLOC returning zeroed memory.
PNGReader* PNGReader_New(const void* blob, size_t length) {
  auto* r = static_cast<PNGReader*>(KF_ALLOC(sizeof(PNGReader)));
  if (!r) return nullptr;
  r->blob = static_cast<const uint8_t*>(blob);
  // The cursor arithmetic is 32-bit, so a longer blob is treated as ending at 4294967295 bytes.
  r->length = length > UINT32_MAX ? UINT32_MAX : uint32_t(length);
  r->width = r->height = -1;
  return r;
}

// Drops the libpng state and the row table but keeps the image. Clearing the pointers makes a
// second call harmless, which matters because failure paths call this before PNGReader_Delete
// does.
void PNGReader_FreeStructs(PNGReader* r) {
  if (r->png) png_destroy_read_struct(&r->png, &r->info, &r->endInfo);
  r->png = nullptr;
  r->info = r->endInfo = nullptr;
  MemFree(r->rows);
  r->rows = nullptr;
}

void PNGReader_Delete(PNGReader* r) {
  if (!r) return;
  PNGReader_FreeStructs(r);
  if (r->ownsImage) MemFree(r->image);
  MemFree(r);
}

void PNG_ReadFromBlob(png_structp png, png_bytep out, png_size_t count) {
  auto* r = static_cast<PNGReader*>(png_get_io_ptr(png));
  // The cursor never passes length, so the subtraction cannot wrap: with length 100 and cursor 90,
  // a request for 20 exceeds the 10 left. png_error does not return; it jumps to the armed setjmp.
  if (count > r->length - r->cursor) png_error(png, "read past the end of the data");
  std::memcpy(out, r->blob + r->cursor, count);
  r->cursor += uint32_t(count);
}

// Header, transformations and the updated info. Call only inside an armed setjmp.
void PNG_SetupRead(PNGReader* r) {
  png_structp png = r->png;
  png_infop info = r->info;
  png_set_read_fn(png, r, PNG_ReadFromBlob);
  // PNG_CheckSignature has already consumed these 8 bytes; without this call libpng would look for
  // the signature in the first chunk.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);

  png_uint_32 w = 0, h = 0;
  int depth = 0, colourType = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colourType, nullptr, nullptr, nullptr);
  bool paletteAlpha = false;
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_bytep trans = nullptr;
    // Stays 0 when the file has no tRNS chunk, since libpng then leaves the outputs alone.
    int numTrans = 0;
    png_get_tRNS(png, info, &trans, &numTrans, nullptr);
    paletteAlpha = numTrans > 0;
  }
  // Rows must come out as 8-bit RGBA whatever the header says: buffers are sized for it.
  if (depth == 16) png_set_strip_16(png);
  if ((colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) &&
      depth < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  // A palette with tRNS entries is left out because png_set_expand already gives it an alpha
  // channel; the other types listed get a constant opaque one.
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB ||
      (colourType == PNG_COLOR_TYPE_PALETTE && !paletteAlpha)) {
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
  // The returned pass count can be ignored, as png_read_image runs all the passes itself.
  png_set_interlace_handling(png);

  // Must precede the casts to int and any buffer size: 30000 x 30000 needs 3600000000 bytes,
  // beyond 31 bits, and ends the read here.
  if (ImageDecode_ByteSize(w, h) == 0) png_error(png, "image too large");
  r->width = int(w);
  r->height = int(h);
  // Has to follow every transformation request, so that the getters below report the converted
  // layout and not the one in the file.
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(w) * 4 || png_get_channels(png, info) != 4 ||
      png_get_bit_depth(png, info) != 8) {
    png_error(png, "unexpected pixel layout");
  }
}

bool PNG_CheckSignature(PNGReader* r) {
  // The length test comes first because png_sig_cmp reads 8 bytes.
  if (r->length < 8 || png_sig_cmp(r->blob, 0, 8) != 0) {
    ImageDecode_Console("Not a PNG\n");
    return false;
  }
  r->cursor = 8;
  return true;
}

// The library's own error and warning lines, dropped on a quiet thread (libpng's default
// handler prints them); an error still ends the read.
void PNG_QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PNG_QuietWarning(png_structp, png_const_charp) {}

bool PNG_CreateStructs(PNGReader* r) {
  // libpng takes its handlers at creation, so the thread's quiet flag must be set before this
  // point.
  const bool quiet = ImageDecode_IsQuietOnThisThread();
  r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet ? PNG_QuietError : nullptr,
                                  quiet ? PNG_QuietWarning : nullptr);
  if (!r->png) return false;
  r->info = png_create_info_struct(r->png);
  r->endInfo = png_create_info_struct(r->png);
  // A partial failure leaves r->png set; both callers then release it through
  // PNGReader_FreeStructs.
  return r->info && r->endInfo;
}

// Header only: size and transformations, no pixels.
bool ReadPNGInfo(PNGReader* r) {
  if (!PNG_CheckSignature(r)) return false;
  if (!PNG_CreateStructs(r)) {
    PNGReader_FreeStructs(r);
    return false;
  }
  // Armed in this frame because the jump may only return to a function that is still running.
  // PNG_SetupRead therefore cannot arm it on its own.
  if (setjmp(png_jmpbuf(r->png))) {
    PNGReader_FreeStructs(r);
    return false;
  }
  PNG_SetupRead(r);
  return true;
}

// Decodes into r->image when the caller has set one, which must then hold width x height x 4
// bytes; otherwise allocates a block that the reader owns. On success the libpng structs and row
// table stay until the reader is freed.
bool ReadPNG_Body(PNGReader* r) {
  if (!PNG_CheckSignature(r)) return false;
  if (!PNG_CreateStructs(r)) {
    PNGReader_FreeStructs(r);
    return false;
  }
  if (setjmp(png_jmpbuf(r->png))) {
    PNGReader_FreeStructs(r);
    return false;
  }
  PNG_SetupRead(r);
  const size_t rowBytes = size_t(r->width) * 4;
  if (!r->image) {
    r->image = static_cast<uint8_t*>(KF_ALLOC(rowBytes * size_t(r->height)));
    r->ownsImage = true;
    // Raising a libpng error here reuses the cleanup in the setjmp branch above.
    if (!r->image) png_error(r->png, "out of memory");
  }
  r->rows = static_cast<png_bytep*>(KF_ALLOC(sizeof(png_bytep) * size_t(r->height)));
  if (!r->rows) png_error(r->png, "out of memory");
  for (int y = 0; y < r->height; ++y) r->rows[y] = r->image + size_t(y) * rowBytes;
  // png_read_end is not called, so chunks after the image data are not parsed.
  png_read_image(r->png, r->rows);
  return true;
}

bool ReadPNG(PNGReader* r) {
  if (ReadPNG_Body(r)) return true;
  ImageDecode_Console("ReadPNG :: a PNG error occured\n");
  r->error = true;
  return false;
}

void* PNG_DecodeJob(const void* blob, size_t length, bool scale, int* width, int* height) {
  PNGReader* r = PNGReader_New(blob, length);
  if (!r) return nullptr;
  void* result = nullptr;
  if (ReadPNGInfo(r)) {
    int w = r->width, h = r->height;
    // Must run before the reader is overwritten, or the structs from the header pass would leak.
    PNGReader_FreeStructs(r);
    *r = PNGReader{};
    r->blob = static_cast<const uint8_t*>(blob);
    r->length = length > UINT32_MAX ? UINT32_MAX : uint32_t(length);
    r->image = static_cast<uint8_t*>(KF_ALLOC(ImageDecode_ByteSize(w, h)));
    // Keeps PNGReader_Delete away from the block, which either becomes the result or is freed
    // below.
    r->ownsImage = false;
    if (r->image && ReadPNG(r) && r->width == w && r->height == h) {
      if (scale) ImageDecode_HalveByGlobalScale(r->image, &w, &h);
      result = r->image;
      *width = w;
      *height = h;
    } else {
      MemFree(r->image);
    }
    r->image = nullptr;
  }
  PNGReader_Delete(r);
  return result;
}

// The guard's destructor clears the flag on return, so later work on the same thread logs again.
// It sets false rather than restoring an earlier value.
void* PNG_DecodeQuietJob(const void* blob, size_t length, bool scale, int* width, int* height) {
  struct Quiet {
    Quiet() { ImageDecode_SetQuietOnThisThread(true); }
    ~Quiet() { ImageDecode_SetQuietOnThisThread(false); }
  } quiet;
  return PNG_DecodeJob(blob, length, scale, width, height);
}

}  // namespace

// The returned pixels belong to the shared reader: the caller must not free them, and they die
// with PNG_FreeReader.
void* PNG_DecodeMemory(const void* blob, size_t length, int* width, int* height, bool scale) {
  // While a reader is held, its image is returned whatever blob is passed; call PNG_FreeReader
  // before decoding another.
  if (g_sharedReader) {
    *width = g_sharedReader->width;
    *height = g_sharedReader->height;
    return g_sharedReader->image;
  }
  g_sharedReader = blob ? PNGReader_New(blob, length) : nullptr;
  if (!g_sharedReader || !ReadPNG(g_sharedReader)) {
    PNGReader_Delete(g_sharedReader);
    g_sharedReader = nullptr;
    *width = *height = -1;
    return nullptr;
  }
  PNGReader* r = g_sharedReader;
  // Updates the reader's own size, so a repeated call reports the halved dimensions.
  if (scale) ImageDecode_HalveByGlobalScale(r->image, &r->width, &r->height);
  *width = r->width;
  *height = r->height;
  return r->image;
}

void PNG_FreeReader() {
  PNGReader_Delete(g_sharedReader);
  g_sharedReader = nullptr;
}

// Uses a private reader, so a held image is unaffected; both sizes are -1 on failure.
bool PNG_GetSize(const void* blob, size_t length, int* width, int* height) {
  *width = *height = -1;
  PNGReader* r = blob ? PNGReader_New(blob, length) : nullptr;
  if (!r) return false;
  bool ok = ReadPNGInfo(r);
  if (ok) {
    *width = r->width;
    *height = r->height;
  }
  PNGReader_Delete(r);
  return ok;
}

bool PNG_DecodeMemoryAsync(const void* blob, size_t length, ImageDecodedCallback callback,
                           int64_t userData, int64_t token, bool scale) {
  return ImageDecode_SubmitJob(PNG_DecodeJob, blob, length, callback, userData, token, scale);
}

// Takes no token from the caller and passes -1 instead.
bool PNG_DecodeMemoryAheadAsync(const void* blob, size_t length, ImageDecodedCallback callback,
                                int64_t userData, bool scale) {
  return ImageDecode_SubmitJob(PNG_DecodeQuietJob, blob, length, callback, userData, -1, scale);
}
