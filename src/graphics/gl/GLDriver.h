#pragma once
// What the driver under an OpenGL device can do, read once when the device's context is made:
// each feature that depends on the driver reads this record instead of asking GL, the
// renderer's name or the switches again. Each ability beyond OpenGL 3.3 core is taken from the
// version or the extension list, never from an entry point's address: EGL and GLX hand out an
// address for any name, offered or not.
#include <string>

#include "graphics/gl/GLFunctions.h"

struct GLDriver {
  std::string renderer = "unknown";  // GL_RENDERER, for the log
  int version = 0;                   // GL's version, major * 10 + minor
  bool software = false;             // a software rasteriser (llvmpipe, softpipe, swrast, SWR)
  bool driverThread = false;         // Mesa runs the GL calls on a thread of its own (asked for)
  bool clipControl = false;          // glClipControl (GL 4.5 or GL_ARB_clip_control): needed to start
  bool formatQuery = false;          // glGetInternalformativ (GL 4.2 or GL_ARB_internalformat_query)
  bool textureStorage = false;       // glTexStorage2D (GL 4.2 or GL_ARB_texture_storage)
  bool persistentMaps = false;       // glBufferStorage's buffers mapped for good (GL 4.4 or GL_ARB_buffer_storage)
  bool resetQuery = false;           // glGetGraphicsResetStatus (GL 4.5 or GL_KHR_robustness)
  bool s3tc = false;                 // the S3TC compressed formats (GL_EXT_texture_compression_s3tc)
  float maxAniso = 0.0f;             // the largest anisotropy; 0 without it (GL 4.6 or the extension)
  int maxTextureSize = 2048;
  int maxSamples = 0;            // GL_MAX_SAMPLES: any colour or depth format's limit without the query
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
// Why the device cannot start on this driver, as one line ("OpenGL: clip control is needed
// (OpenGL 4.5 or GL_ARB_clip_control); this driver has 3.3"); empty when it can.
std::string GLDriver_Refusal(const GLDriver& d);
// The most samples a renderbuffer of the format takes: the driver's answer where it can be
// asked, else GL_MAX_SAMPLES, which bounds every format but the integer ones.
int GLDriver_MaxSamples(GLFunctions& gl, const GLDriver& d, GLenum internal);
