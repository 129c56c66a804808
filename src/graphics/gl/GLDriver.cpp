// What the driver under an OpenGL device can do, read once when the device's context is made.
#include "graphics/gl/GLDriver.h"

#include <cstring>

namespace {

bool NamesSoftware(const char* renderer) {
  static const char* const kNames[] = {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"};
  for (const char* n : kNames)
    if (std::strstr(renderer, n)) return true;
  return false;
}

unsigned TargetSampleCounts(GLFunctions& gl) {
  GLint colourMax = 0, depthMax = 0;
  gl.glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, 1, &colourMax);
  gl.glGetInternalformativ(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GL_SAMPLES, 1, &depthMax);
  unsigned mask = 0;
  for (int count : {2, 4, 8, 16})
    if (count <= colourMax && count <= depthMax) mask |= static_cast<unsigned>(count);
  return mask;
}

}  // namespace

GLDriver GLDriver_Read(GLFunctions& gl, bool threadAsked, bool cellsWanted) {
  GLDriver d;
  if (const char* renderer = reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER))) d.renderer = renderer;
  d.software = NamesSoftware(d.renderer.c_str());
  const char* version = reinterpret_cast<const char*>(gl.glGetString(GL_VERSION));
  d.driverThread = threadAsked && version && std::strstr(version, "Mesa");
  GLint major = 0, minor = 0;
  gl.glGetIntegerv(GL_MAJOR_VERSION, &major);
  gl.glGetIntegerv(GL_MINOR_VERSION, &minor);
  d.version = major * 10 + minor;
  d.textureStorage = gl.glTexStorage2D && d.version >= 42;
  d.persistentMaps = gl.glBufferStorage && gl.glMapBufferRange;
  d.fences = gl.glFenceSync && gl.glClientWaitSync && gl.glDeleteSync;
  GLint maxSize = 2048;
  gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  d.maxTextureSize = maxSize;
  d.multisampleMask = TargetSampleCounts(gl);
  GLint extensions = 0;
  gl.glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
  for (GLint i = 0; i < extensions; ++i) {
    const char* e = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (!e) continue;
    if (!std::strcmp(e, "GL_EXT_texture_filter_anisotropic") || !std::strcmp(e, "GL_ARB_texture_filter_anisotropic"))
      gl.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &d.maxAniso);
    if (!std::strcmp(e, "GL_ARB_texture_storage")) d.textureStorage = gl.glTexStorage2D.fn != nullptr;
  }
  d.cells = d.software && cellsWanted;
  d.vertexRing = d.driverThread && d.software && d.persistentMaps && d.fences;
  d.stagedUploads = d.driverThread && d.persistentMaps && d.fences;
  return d;
}
