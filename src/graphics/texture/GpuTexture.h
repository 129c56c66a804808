#pragma once
// The device-side image record every device shares; a device keeps what it alone needs in a
// record of its own that extends this one (the OpenGL device's: gl/GLTexture.h).
#include "graphics/GraphicsDevice.h"

struct GpuTexture {
  // The device's name for the image: GL's texture name on the OpenGL device (benchmarks that
  // draw through GL themselves bind it), 0 on the null device.
  unsigned texture = 0;
  int width = 0;
  int height = 0;
  int format = kGpuFormatRGBA8;
  int levels = 1;  // mip levels allocated
  unsigned flags = 0;
};
