// GIF through giflib: the first image, placed on the logical screen.
#include <gif_lib.h>

#include <cstring>

#include "graphics/image/ImageDecode.h"
#include "graphics/image/ImageDecodeInternal.h"
#include "runtime/memory/MemoryManager.h"

namespace {

// Decodes the first frame of an in-memory GIF into a block of 4-byte RGBA pixels the size of the
// logical screen. A small reader on the caller's stack tracks the unread part of the blob, and
// giflib pulls bytes from it through a callback while the handle is open. The size query stops
// after the open step, which already parses the screen size; a full decode goes on to slurp the
// stream and map palette indices to colours.
struct GIFMemoryReader {
  const uint8_t* end;
  const uint8_t* cursor;
};

// All or nothing: giflib takes a count other than the requested one as a failed read, so a short
// blob gives 0 and leaves the cursor where it was.
int GIF_ReadFromBlob(GifFileType* gif, GifByteType* out, int count) {
  auto* r = static_cast<GIFMemoryReader*>(gif->UserData);
  if (count < 0 || count > r->end - r->cursor) return 0;
  std::memcpy(out, r->cursor, size_t(count));
  r->cursor += count;
  return count;
}

// giflib keeps the reader pointer in UserData, so the reader must outlive the handle.
GifFileType* GIF_Open(const void* blob, size_t length, GIFMemoryReader* reader) {
  if (!blob || length == 0) return nullptr;
  reader->cursor = static_cast<const uint8_t*>(blob);
  reader->end = reader->cursor + length;
  int err = 0;
  return DGifOpen(reader, GIF_ReadFromBlob, &err);
}

void GIF_Close(GifFileType* gif) {
  int err = 0;
  DGifCloseFile(gif, &err);
}

int GIF_TransparentIndex(const SavedImage& image) {
  // -1 matches no palette index, so without a flagged control block every drawn pixel is opaque.
  // With several flagged blocks the last one wins.
  int index = -1;
  for (int i = 0; i < image.ExtensionBlockCount; ++i) {
    const ExtensionBlock& e = image.ExtensionBlocks[i];
    if (e.Function == GRAPHICS_EXT_FUNC_CODE && e.ByteCount == 4 && (e.Bytes[0] & 1)) {
      index = e.Bytes[3];
    }
  }
  return index;
}

// Transparent pixels take the mean colour of their opaque 3x3 neighbours; alpha stays 0.
void GIF_Bleed(uint8_t* px, int w, int h) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = px + (size_t(y) * size_t(w) + size_t(x)) * 4;
      if (p[3] != 0) continue;
      unsigned r = 0, g = 0, b = 0, n = 0;
      for (int ny = y - 1; ny <= y + 1; ++ny) {
        if (ny < 0 || ny >= h) continue;
        for (int nx = x - 1; nx <= x + 1; ++nx) {
          if (nx < 0 || nx >= w) continue;
          const uint8_t* q = px + (size_t(ny) * size_t(w) + size_t(nx)) * 4;
          // Skipping alpha 0 also skips holes already filled in this pass, so the result does not
          // depend on scan order. Two opaque neighbours with red 255 and 0 give 127.
          if (q[3] == 0) continue;
          r += q[0];
          g += q[1];
          b += q[2];
          ++n;
        }
      }
      if (n) {
        p[0] = uint8_t(r / n);
        p[1] = uint8_t(g / n);
        p[2] = uint8_t(b / n);
      }
    }
  }
}

// The unnamed flag is the scale request, which has no effect here; jobs always bleed.
void* GIF_DecodeJob(const void* blob, size_t length, bool, int* width, int* height) {
  return ReadGIF(blob, length, width, height, true);
}

}  // namespace

void* ReadGIF(const void* blob, size_t length, int* width, int* height, bool bleed) {
  GIFMemoryReader reader;
  GifFileType* gif = GIF_Open(blob, length, &reader);
  if (!gif) return nullptr;
  if (DGifSlurp(gif) != GIF_OK) {
    GIF_Close(gif);
    ImageDecode_Console("ReadGIF :: a GIF error occured\n");
    return nullptr;
  }
  const int w = gif->SWidth, h = gif->SHeight;
  size_t bytes = ImageDecode_ByteSize(w, h);
  auto* px = bytes ? static_cast<uint8_t*>(KF_ALLOC(bytes)) : nullptr;
  if (!px) {
    GIF_Close(gif);
    return nullptr;
  }
  if (gif->ImageCount > 0) {
    const SavedImage& image = gif->SavedImages[0];
    // A frame's own colour map takes precedence over the screen's.
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap
                                                          : gif->SColorMap;
    const int transparent = GIF_TransparentIndex(image);
    const GifImageDesc& d = image.ImageDesc;
    if (map && map->Colors && image.RasterBits && d.Width > 0 && d.Height > 0) {
      // Only the part of the frame that lies on the screen, only indices in the map.
      for (int y = 0; y < d.Height; ++y) {
        const int sy = d.Top + y;
        if (sy < 0 || sy >= h) continue;
        const GifByteType* src = image.RasterBits + size_t(y) * size_t(d.Width);
        for (int x = 0; x < d.Width; ++x) {
          // A frame at Left 1, Top 1 on a 9-pixel-wide screen puts its first pixel at (1 * 9 + 1)
          // * 4 = byte 40.
          const int sx = d.Left + x;
          if (sx < 0 || sx >= w) continue;
          const int index = src[x];
          if (index >= map->ColorCount) continue;
          uint8_t* p = px + (size_t(sy) * size_t(w) + size_t(sx)) * 4;
          p[0] = map->Colors[index].Red;
          p[1] = map->Colors[index].Green;
          p[2] = map->Colors[index].Blue;
          p[3] = index == transparent ? 0 : 255;
        }
      }
      if (bleed) GIF_Bleed(px, w, h);
    }
  }
  // Closing frees the saved frame and the colour maps, so it must follow the last use of image and
  // map.
  GIF_Close(gif);
  *width = w;
  *height = h;
  return px;
}

bool GIF_GetSize(const void* blob, size_t length, int* width, int* height) {
  GIFMemoryReader reader;
  GifFileType* gif = GIF_Open(blob, length, &reader);
  if (!gif) return false;
  *width = gif->SWidth;
  *height = gif->SHeight;
  GIF_Close(gif);
  return true;
}

bool GIF_DecodeMemoryAsync(const void* blob, size_t length, ImageDecodedCallback callback,
                           int64_t userData, int64_t token, bool scale) {
  return ImageDecode_SubmitJob(GIF_DecodeJob, blob, length, callback, userData, token, scale);
}
