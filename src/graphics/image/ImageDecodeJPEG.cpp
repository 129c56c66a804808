// JPEG through libjpeg. A library error ends in JPEG_ErrorExit, which long-jumps back into
// the function that armed the jump; that one tears the decoder down and only then reports
// the message (the reporter may throw, which must never happen inside libjpeg).
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstring>

#include "graphics/image/ImageDecode.h"
#include "graphics/image/ImageDecodeInternal.h"
#include "runtime/memory/MemoryManager.h"

namespace {

struct JPEGErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX < 200 ? 200 : JMSG_LENGTH_MAX];
};

// State of one decode; heap-allocated so that nothing the long jump returns to lives in
// registers or has a destructor.
struct JPEGDecoder {
  jpeg_decompress_struct cinfo;
  JPEGErrorManager err;
  jpeg_source_mgr src;
  bool created;
  bool reachedEnd;  // the data ran out and the fake end marker was supplied
  uint8_t* scanline;
  uint8_t* pixels;
};

const JOCTET kFakeEOI[2] = {0xFF, JPEG_EOI};

void JPEG_ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JPEGErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(err->jump, 1);
}

void JPEG_InitSource(j_decompress_ptr) {}
void JPEG_TermSource(j_decompress_ptr) {}

// Out of data: hand libjpeg an end-of-image marker instead of nothing, so that a short
// stream ends (with libjpeg's premature-end warning) rather than reading past the blob.
boolean JPEG_FillInputBuffer(j_decompress_ptr cinfo) {
  auto* d = reinterpret_cast<JPEGDecoder*>(cinfo);
  WARNMS(cinfo, JWRN_JPEG_EOF);
  d->reachedEnd = true;
  cinfo->src->next_input_byte = kFakeEOI;
  cinfo->src->bytes_in_buffer = 2;
  return TRUE;
}

void JPEG_SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  if (size_t(count) > src->bytes_in_buffer) {
    src->next_input_byte += src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
    return;
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= size_t(count);
}

JPEGDecoder* JPEG_NewDecoder(const void* blob, size_t length) {
  auto* d = static_cast<JPEGDecoder*>(KF_ALLOC(sizeof(JPEGDecoder)));
  if (!d) return nullptr;
  d->cinfo.err = jpeg_std_error(&d->err.pub);
  d->err.pub.error_exit = JPEG_ErrorExit;
  d->src.next_input_byte = static_cast<const JOCTET*>(blob);
  d->src.bytes_in_buffer = length;
  d->src.init_source = JPEG_InitSource;
  d->src.fill_input_buffer = JPEG_FillInputBuffer;
  d->src.skip_input_data = JPEG_SkipInputData;
  d->src.resync_to_restart = jpeg_resync_to_restart;
  d->src.term_source = JPEG_TermSource;
  return d;
}

void JPEG_DeleteDecoder(JPEGDecoder* d) {
  if (d->created) jpeg_destroy_decompress(&d->cinfo);
  MemFree(d->scanline);
  MemFree(d->pixels);
  MemFree(d);
}

// Creates the decompressor and reads the header. Call only inside an armed setjmp.
bool JPEG_ReadHeader(JPEGDecoder* d) {
  jpeg_create_decompress(&d->cinfo);
  d->created = true;
  d->cinfo.src = &d->src;
  for (;;) {
    int rc = jpeg_read_header(&d->cinfo, FALSE);
    if (rc == JPEG_HEADER_OK) return true;
    if (rc != JPEG_HEADER_TABLES_ONLY || d->reachedEnd) return false;
  }
}

void JPEG_ConvertRow(const uint8_t* in, uint8_t* out, int width, int components) {
  for (int x = 0; x < width; ++x, out += 4) {
    switch (components) {
      case 1:
        out[0] = out[1] = out[2] = in[x];
        out[3] = 255;
        break;
      case 3:
        std::memcpy(out, in + size_t(x) * 3, 3);
        out[3] = 255;
        break;
      case 4: std::memcpy(out, in + size_t(x) * 4, 4); break;
      default: break;
    }
  }
}

bool JPEG_Decode(JPEGDecoder* d) {
  if (!JPEG_ReadHeader(d)) return false;
  jpeg_calc_output_dimensions(&d->cinfo);
  const size_t bytes = ImageDecode_ByteSize(d->cinfo.output_width, d->cinfo.output_height);
  if (bytes == 0) return false;
  jpeg_start_decompress(&d->cinfo);
  const int w = int(d->cinfo.output_width);
  const int components = d->cinfo.output_components;
  d->scanline = static_cast<uint8_t*>(KF_ALLOC(size_t(w) * size_t(components)));
  d->pixels = static_cast<uint8_t*>(KF_ALLOC(bytes));
  if (!d->scanline || !d->pixels) return false;
  while (d->cinfo.output_scanline < d->cinfo.output_height) {
    const JDIMENSION y = d->cinfo.output_scanline;
    JSAMPROW row = d->scanline;
    if (jpeg_read_scanlines(&d->cinfo, &row, 1) != 1) return false;
    JPEG_ConvertRow(d->scanline, d->pixels + size_t(y) * size_t(w) * 4, w, components);
  }
  jpeg_finish_decompress(&d->cinfo);
  return true;
}

void* JPEG_DecodeJob(const void* blob, size_t length, bool, int* width, int* height) {
  return ReadJPEG(blob, length, width, height);
}

}  // namespace

void* ReadJPEG(const void* blob, size_t length, int* width, int* height) {
  if (!blob || length == 0) return nullptr;
  JPEGDecoder* d = JPEG_NewDecoder(blob, length);
  if (!d) return nullptr;
  if (setjmp(d->err.jump)) {
    char message[sizeof d->err.message];
    std::memcpy(message, d->err.message, sizeof message);
    JPEG_DeleteDecoder(d);
    ImageDecode_ReportError(message);
    return nullptr;
  }
  if (!JPEG_Decode(d)) {
    JPEG_DeleteDecoder(d);
    return nullptr;
  }
  *width = int(d->cinfo.output_width);
  *height = int(d->cinfo.output_height);
  void* pixels = d->pixels;
  d->pixels = nullptr;
  JPEG_DeleteDecoder(d);
  return pixels;
}

bool JPEG_GetSize(const void* blob, size_t length, int* width, int* height) {
  if (!blob || length == 0) return false;
  JPEGDecoder* d = JPEG_NewDecoder(blob, length);
  if (!d) return false;
  if (setjmp(d->err.jump)) {
    char message[sizeof d->err.message];
    std::memcpy(message, d->err.message, sizeof message);
    JPEG_DeleteDecoder(d);
    ImageDecode_ReportError(message);
    return false;
  }
  bool ok = JPEG_ReadHeader(d);
  if (ok) {
    jpeg_calc_output_dimensions(&d->cinfo);
    *width = int(d->cinfo.output_width);
    *height = int(d->cinfo.output_height);
  }
  JPEG_DeleteDecoder(d);
  return ok;
}

bool JPEG_DecodeMemoryAsync(const void* blob, size_t length, ImageDecodedCallback callback,
                            int64_t userData, int64_t token, bool scale) {
  return ImageDecode_SubmitJob(JPEG_DecodeJob, blob, length, callback, userData, token, scale);
}
