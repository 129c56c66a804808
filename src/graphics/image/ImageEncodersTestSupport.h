#pragma once
// Small encoders that make test images with the same libraries the decoders use, plus a
// qoif encoder of our own. Test support only.
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct PNGTestImage {
  int width = 0;
  int height = 0;
  int colourType = 0;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlaced = false;
  Bytes rows;              // packed rows exactly as the PNG stores them
  Bytes palette;           // RGB triples
  Bytes paletteAlpha;      // tRNS of a palette image
  int keyGrey = -1;        // tRNS of a grey image
  int keyR = -1, keyG = -1, keyB = -1;  // tRNS of an RGB image
};
Bytes EncodePNG(const PNGTestImage& image);

// components 1 (grey) or 3 (RGB); samples row by row.
Bytes EncodeJPEG(int width, int height, int components, const Bytes& samples, int quality);

struct GIFTestImage {
  int screenWidth = 0, screenHeight = 0;
  int left = 0, top = 0, width = 0, height = 0;
  Bytes globalPalette;  // RGB triples (power-of-two count), empty for none
  Bytes localPalette;   // RGB triples, empty for none
  Bytes indices;        // width x height
  bool withControlBlock = false;
  int transparentIndex = -1;  // written into the control block; -1 sets no flag
};
Bytes EncodeGIF(const GIFTestImage& image);

// qoif from RGBA pixels, by the op table; qoz2 packs that with bzip2.
Bytes EncodeQOIF(int width, int height, const Bytes& rgba);
Bytes EncodeQOZ2(int width, int height, const Bytes& rgba);
Bytes MakeRawBlob(int width, int height, uint32_t format, const Bytes& pixels);
