/*
 * Classifies numeric texture format codes and gives their storage sizes.
 */
#include "graphics/GraphicsDevice.h"

bool GpuFormat_IsKnown(int format) { return format == 6 || (format >= 9 && format <= 15); }

int GpuFormat_BytesPerPixel(int format) {
  switch (format) {
    case 6: case 10: return 4;
    case 9: case 11: case 13: return 2;
    case 14: return 8;
    case 15: return 16;
    default: return 1;
  }
}

bool GpuFormat_IsCompressed(int format) { return format >= 1 && format <= 5; }

// Partial blocks count as whole 4 x 4 ones: 5 x 5 in format 1 takes 4 blocks, 32 bytes.
int GpuFormat_CompressedBytes(int format, int width, int height) {
  const int blocks = ((width + 3) / 4) * ((height + 3) / 4);
  return blocks * (format <= 2 ? 8 : 16);
}
