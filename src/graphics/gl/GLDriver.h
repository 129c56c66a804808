#pragma once
// What the driver under an OpenGL device can do, read once when the device's context is made:
// each feature that depends on the driver reads this record instead of asking GL, the
// renderer's name or the switches again.
#include <string>

#include "graphics/gl/GLFunctions.h"

struct GLDriver {
  std::string renderer = "unknown";  // GL_RENDERER, for the log
  int version = 0;                   // GL's version, major * 10 + minor
  bool software = false;             // a software rasteriser (llvmpipe, softpipe, swrast, SWR)
  bool driverThread = false;         // Mesa runs the GL calls on a thread of its own (asked for)
  bool textureStorage = false;       // glTexStorage2D (GL 4.2 or GL_ARB_texture_storage)
  bool persistentMaps = false;       // glBufferStorage and glMapBufferRange: buffers mapped for good
  bool fences = false;               // glFenceSync, glClientWaitSync and glDeleteSync
  float maxAniso = 0.0f;             // the largest anisotropy; 0 without the extension
  int maxTextureSize = 2048;
  unsigned multisampleMask = 0;  // the sample counts (2, 4, 8, 16) colour and depth both take
  // Small render targets draw into cells of the cell atlas, and user programs get a celled
  // program beside their own: on a software rasteriser, cells switched on when the device was made.
  bool cells = false;
  // Vertices stream through a ring mapped for good, its segments reused behind fences: with that
  // thread on a software rasteriser, where the vertices through the thread's queue waited for it.
  bool vertexRing = false;
  // Uploads from the game's memory go through a staging buffer mapped for good, so that they
  // queue instead of waiting for the driver's thread to drain: with that thread.
  bool stagedUploads = false;
};

// The record of the current context. `threadAsked`: the device asked Mesa for its thread;
// `cellsWanted`: the switch for cells as the device is made.
GLDriver GLDriver_Read(GLFunctions& gl, bool threadAsked, bool cellsWanted);
