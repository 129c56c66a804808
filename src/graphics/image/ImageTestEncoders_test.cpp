/*
 * Builds PNG, JPEG, GIF, qoif, bzip2-packed qoif and raw images in memory, each returned as one
 * Bytes. The PNG and GIF paths give their library a callback that appends to the output vector,
 * JPEG copies out a buffer that libjpeg allocated, and the rest write bytes directly behind a
 * little-endian header. A bad result from the checked libpng, giflib or bzip2 calls becomes a
 * std::runtime_error. Callers must pass pixel data that matches the stated width and height, since
 * row positions are computed rather than searched for.
 */
#include "graphics/image/ImageEncodersTestSupport.h"

#include <bzlib.h>
#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace {

void PNGWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Nothing is buffered, but a null flush callback would make libpng use its stdio flush on the
// Bytes pointer.
void PNGFlush(png_structp) {}

// Runs the libpng calls that may long-jump; no C++ object lives across the jump.
bool PNGEncodeInto(const PNGTestImage& im, Bytes* out, png_structp png, png_infop info,
                   png_bytep* rowPtrs) {
  // An error in any libpng call below comes back here with a nonzero value. Returning false lets
  // EncodePNG destroy both structs before it throws.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, PNGWrite, PNGFlush);
  png_set_IHDR(png, info, png_uint_32(im.width), png_uint_32(im.height), im.bitDepth,
               im.colourType, im.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  // The bound drops an incomplete last triple: 7 bytes give 2 colours.
  for (size_t i = 0; i + 2 < im.palette.size(); i += 3) {
    pal.push_back(png_color{im.palette[i], im.palette[i + 1], im.palette[i + 2]});
  }
  if (!pal.empty()) png_set_PLTE(png, info, pal.data(), int(pal.size()));
  png_color_16 key{};
  // At most one form of tRNS is set, palette alpha first. keyR alone selects the RGB form, so keyG
  // and keyB must be set along with it.
  if (!im.paletteAlpha.empty()) {
    png_set_tRNS(png, info, im.paletteAlpha.data(), int(im.paletteAlpha.size()), nullptr);
  } else if (im.keyGrey >= 0) {
    key.gray = png_uint_16(im.keyGrey);
    png_set_tRNS(png, info, nullptr, 0, &key);
  } else if (im.keyR >= 0) {
    key.red = png_uint_16(im.keyR);
    key.green = png_uint_16(im.keyG);
    key.blue = png_uint_16(im.keyB);
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  // Writes the header, palette and transparency chunks, so all of them must be set before this
  // call.
  png_write_info(png, info);
  // Takes whole rows even for Adam7; libpng picks out the pixels of each pass itself.
  png_write_image(png, rowPtrs);
  png_write_end(png, nullptr);
  return true;
}

void GIFCheck(int rc) {
  if (rc != GIF_OK) throw std::runtime_error("giflib write failed");
}

// giflib takes a count other than n as a failed write.
int GIFWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

ColorMapObject* GIFMap(const Bytes& rgb) {
  if (rgb.empty()) return nullptr;
  int n = int(rgb.size() / 3);
  ColorMapObject* map = GifMakeMapObject(n, nullptr);
  for (int i = 0; i < n; ++i) {
    map->Colors[i] = GifColorType{rgb[size_t(i) * 3], rgb[size_t(i) * 3 + 1],
                                  rgb[size_t(i) * 3 + 2]};
  }
  return map;
}

// Keeps the state a reader would rebuild: the previous pixel and a 64-slot table of earlier ones.
// Since cur starts as opaque black, an image that begins with that colour begins with a run.
struct QOIFEncoder {
  Bytes out;
  uint8_t table[64][4] = {};
  uint8_t cur[4] = {0, 0, 0, 255};
  size_t run = 0;

  // Runs of 1 to 32 take one byte, 33 to 8224 take two with a 13-bit length, and longer ones are
  // split. A run of 40 gives 60 07; 8225 gives 7F FF, then 40.
  void FlushRun() {
    while (run > 0) {
      if (run <= 32) {
        out.push_back(uint8_t(0x40 | (run - 1)));
        run = 0;
      } else {
        size_t n = run > 8224 ? 8224 : run;
        size_t v = n - 33;
        out.push_back(uint8_t(0x60 | (v >> 8)));
        out.push_back(uint8_t(v & 0xFF));
        run -= n;
      }
    }
  }
  static bool Fits(int v, int bits) { return v >= -(1 << (bits - 1)) && v < (1 << (bits - 1)); }
  // The difference wraps modulo 256, so going from 255 to 0 counts as +1 and can still use a short
  // op.
  static int Diff(uint8_t a, uint8_t b) { return int8_t(uint8_t(a - b)); }

  void Add(const uint8_t* p) {
    if (std::memcmp(p, cur, 4) == 0) {
      ++run;
      return;
    }
    // Pending repeats refer to the old cur, so they must be written before this pixel's op.
    FlushRun();
    const unsigned h = unsigned(p[0] ^ p[1] ^ p[2] ^ p[3]) & 63;
    // The index op reads any table slot; find one holding this pixel.
    for (unsigned i = 0; i < 64; ++i) {
      if (std::memcmp(table[i], p, 4) == 0) {
        out.push_back(uint8_t(i));
        std::memcpy(cur, p, 4);
        return;
      }
    }
    const int dr = Diff(p[0], cur[0]), dg = Diff(p[1], cur[1]), db = Diff(p[2], cur[2]),
              da = Diff(p[3], cur[3]);
    // The ops are tried from shortest to longest. Two bits hold -2 to 1: differences of -1, 0, 1
    // give B1.
    if (da == 0 && Fits(dr, 2) && Fits(dg, 2) && Fits(db, 2)) {
      out.push_back(uint8_t(0x80 | (dr & 3) << 4 | (dg & 3) << 2 | (db & 3)));
    } else if (da == 0 && Fits(dr, 5) && Fits(dg, 4) && Fits(db, 4)) {
      out.push_back(uint8_t(0xC0 | (dr & 31)));
      out.push_back(uint8_t((dg & 15) << 4 | (db & 15)));
    } else if (Fits(dr, 5) && Fits(dg, 5) && Fits(db, 5) && Fits(da, 5)) {
      // Four 5-bit differences make 20 bits; the top four share the op byte, and two more bytes
      // hold the rest.
      unsigned bits = unsigned(dr & 31) << 15 | unsigned(dg & 31) << 10 |
                      unsigned(db & 31) << 5 | unsigned(da & 31);
      out.push_back(uint8_t(0xE0 | bits >> 16));
      out.push_back(uint8_t(bits >> 8));
      out.push_back(uint8_t(bits));
    } else {
      // Changed channels are stored whole, flagged 8, 4, 2, 1 for p[0] to p[3]. If only the last
      // goes from 255 to 128, the output is F1 80.
      uint8_t op = 0xF0;
      Bytes extra;
      for (int c = 0; c < 4; ++c) {
        if (p[c] != cur[c]) {
          op = uint8_t(op | (8 >> c));
          extra.push_back(p[c]);
        }
      }
      out.push_back(op);
      out.insert(out.end(), extra.begin(), extra.end());
    }
    std::memcpy(cur, p, 4);
    // Only pixels written as a difference or as whole channels enter the table; runs and index
    // hits leave it unchanged.
    std::memcpy(table[h], p, 4);
  }
};

void PutU16(Bytes& b, size_t at, unsigned v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

Bytes EncodePNG(const PNGTestImage& im) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The stride comes from the data, so rows of any bit depth work, but height must not be zero and
  // all rows must be equally long.
  const size_t rowBytes = im.rows.size() / size_t(im.height);
  std::vector<png_bytep> rowPtrs;
  for (int y = 0; y < im.height; ++y) {
    rowPtrs.push_back(const_cast<png_bytep>(im.rows.data()) + size_t(y) * rowBytes);
  }
  Bytes out;
  bool ok = PNGEncodeInto(im, &out, png, info, rowPtrs.data());
  png_destroy_write_struct(&png, &info);
  if (!ok) throw std::runtime_error("libpng write failed");
  return out;
}

Bytes EncodeJPEG(int width, int height, int components, const Bytes& samples, int quality) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space and also reset the quality, so this call belongs between
  // those two settings.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data()) +
                   size_t(c.next_scanline) * size_t(width) * size_t(components);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // mem and size are final only after jpeg_finish_compress. The buffer is malloc memory owned by
  // the caller, hence the copy and the free.
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

Bytes EncodeGIF(const GIFTestImage& im) {
  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, GIFWrite, &err);
  if (!gif) throw std::runtime_error("EGifOpen failed");
  // The version goes out with the screen descriptor, so it must be chosen first; control blocks
  // need GIF89a.
  EGifSetGifVersion(gif, im.withControlBlock);
  ColorMapObject* global = GIFMap(im.globalPalette);
  ColorMapObject* local = GIFMap(im.localPalette);
  int depth = global ? global->BitsPerPixel : 8;
  GIFCheck(EGifPutScreenDesc(gif, im.screenWidth, im.screenHeight, depth, 0, global));
  if (im.withControlBlock) {
    // Flags, a two-byte delay of zero, then the index: transparentIndex 3 gives 1, 0, 0, 3.
    GifByteType gcb[4] = {GifByteType(im.transparentIndex >= 0 ? 1 : 0), 0, 0,
                          GifByteType(im.transparentIndex >= 0 ? im.transparentIndex : 0)};
    GIFCheck(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gcb));
  }
  GIFCheck(EGifPutImageDesc(gif, im.left, im.top, im.width, im.height, false, local));
  for (int y = 0; y < im.height; ++y) {
    GIFCheck(EGifPutLine(gif, const_cast<GifPixelType*>(im.indices.data()) +
                                  size_t(y) * size_t(im.width),
                         im.width));
  }
  EGifCloseFile(gif, &err);
  // giflib made its own copies of both maps, so these stay ours to free; null is accepted.
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  return out;
}

Bytes EncodeQOIF(int width, int height, const Bytes& rgba) {
  QOIFEncoder e;
  e.out.assign(12, 0);
  // Stored low byte first, so the output begins 66 69 6F 71.
  PutU32(e.out, 0, 0x716F6966);
  PutU16(e.out, 4, unsigned(width));
  PutU16(e.out, 6, unsigned(height));
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) e.Add(&rgba[i]);
  e.FlushRun();
  return e.out;
}

Bytes EncodeQOZ2(int width, int height, const Bytes& rgba) {
  Bytes inner = EncodeQOIF(width, height, rgba);
  // Holds the room available on entry and the packed length on return, which is why out is trimmed
  // afterwards.
  unsigned int packedSize = unsigned(inner.size() * 2 + 600);
  Bytes out(12 + packedSize);
  if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data() + 12), &packedSize,
                               reinterpret_cast<char*>(inner.data()), unsigned(inner.size()), 9,
                               0, 0) != BZ_OK) {
    throw std::runtime_error("bzip2 compress failed");
  }
  out.resize(12 + packedSize);
  PutU32(out, 0, 0x716F7A32);
  PutU16(out, 4, unsigned(width));
  PutU16(out, 6, unsigned(height));
  PutU32(out, 8, uint32_t(inner.size()));
  return out;
}

Bytes MakeRawBlob(int width, int height, uint32_t format, const Bytes& pixels) {
  Bytes out(16 + pixels.size());
  PutU32(out, 0, 0x20574152);
  PutU32(out, 4, uint32_t(width));
  PutU32(out, 8, uint32_t(height));
  PutU32(out, 12, format);
  if (!pixels.empty()) std::memcpy(out.data() + 16, pixels.data(), pixels.size());
  return out;
}
