// What the driver under an OpenGL device can do, read once when the device's context is made.
#include "graphics/gl/GLDriver.h"

#include <cstring>

namespace {

// Builds the driver record in one pass: the version sets the abilities first, the extension list
// can only add to them, and a null entry point takes them away again. The combined switches and
// the sample mask come last, from the settled values. The refusal text and the sample query work
// from that record, and the query already runs while the record is being filled.
bool NamesSoftware(const char* renderer) {
  static const char* const kNames[] = {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"};
  for (const char* n : kNames)
    if (std::strstr(renderer, n)) return true;
  return false;
}

// The counts are powers of two, so each serves as its own bit: with colour up to 8 and depth up to
// 4, the mask is 2 | 4 = 6.
unsigned TargetSampleCounts(GLFunctions& gl, const GLDriver& d) {
  const int colourMax = GLDriver_MaxSamples(gl, d, GL_RGBA8), depthMax = GLDriver_MaxSamples(gl, d, GL_DEPTH24_STENCIL8);
  unsigned mask = 0;
  for (int count : {2, 4, 8, 16})
    if (count <= colourMax && count <= depthMax) mask |= static_cast<unsigned>(count);
  return mask;
}

}  // namespace

GLDriver GLDriver_Read(GLFunctions& gl, bool threadAsked, bool cellsWanted) {
  GLDriver d;
  // A null string leaves the name "unknown", which matches no software renderer.
  if (const char* renderer = reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER))) d.renderer = renderer;
  d.software = NamesSoftware(d.renderer.c_str());
  const char* version = reinterpret_cast<const char*>(gl.glGetString(GL_VERSION));
  d.driverThread = threadAsked && version && std::strstr(version, "Mesa");
  GLint major = 0, minor = 0;
  gl.glGetIntegerv(GL_MAJOR_VERSION, &major);
  gl.glGetIntegerv(GL_MINOR_VERSION, &minor);
  d.version = major * 10 + minor;
  d.formatQuery = d.textureStorage = d.version >= 42;
  d.persistentMaps = d.version >= 44;
  d.clipControl = d.resetQuery = d.version >= 45;
  bool aniso = d.version >= 46;
  GLint extensions = 0;
  gl.glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
  // The pointers lead into the record itself, so a match turns an ability on and an absent name
  // leaves the version's answer standing.
  const struct {
    const char* name;
    bool* has;
  } kOffered[] = {
      {"GL_ARB_clip_control", &d.clipControl},
      {"GL_ARB_internalformat_query", &d.formatQuery},
      {"GL_ARB_texture_storage", &d.textureStorage},
      {"GL_ARB_buffer_storage", &d.persistentMaps},
      {"GL_KHR_robustness", &d.resetQuery},
      {"GL_EXT_texture_compression_s3tc", &d.s3tc},
      {"GL_EXT_texture_filter_anisotropic", &aniso},
      {"GL_ARB_texture_filter_anisotropic", &aniso},
  };
  for (GLint i = 0; i < extensions; ++i) {
    const char* e = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (!e) continue;
    for (const auto& o : kOffered)
      if (!std::strcmp(e, o.name)) *o.has = true;
  }
  // A null address does prove an entry point missing: what the list offers but the lookup
  // cannot give is not called.
  d.clipControl = d.clipControl && gl.glClipControl;
  d.formatQuery = d.formatQuery && gl.glGetInternalformativ;
  d.textureStorage = d.textureStorage && gl.glTexStorage2D;
  d.persistentMaps = d.persistentMaps && gl.glBufferStorage;
  d.resetQuery = d.resetQuery && gl.glGetGraphicsResetStatus;
  // Asked only when offered, as GL rejects the name otherwise; maxAniso then stays 0.
  if (aniso) gl.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &d.maxAniso);
  GLint maxSize = 2048;
  gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  d.maxTextureSize = maxSize;
  gl.glGetIntegerv(GL_MAX_SAMPLES, &d.maxSamples);
  // Needs formatQuery and maxSamples settled above, since GLDriver_MaxSamples chooses between
  // them.
  d.multisampleMask = TargetSampleCounts(gl, d);
  d.cells = d.software && cellsWanted;
  d.vertexRing = d.driverThread && d.software && d.persistentMaps;
  d.stagedUploads = d.driverThread && d.persistentMaps;
  return d;
}

std::string GLDriver_Refusal(const GLDriver& d) {
  const std::string has = std::to_string(d.version / 10) + "." + std::to_string(d.version % 10);
  // Version 32 is refused as "3.2"; a version GL did not give reads "0.0" and is refused too.
  if (d.version < 33) return "OpenGL: OpenGL 3.3 core is needed; this driver has " + has;
  // Everything is drawn in Direct3D's row order and depth range: without it each picture is upside down.
  if (!d.clipControl) return "OpenGL: clip control is needed (OpenGL 4.5 or GL_ARB_clip_control); this driver has " + has;
  return {};
}

int GLDriver_MaxSamples(GLFunctions& gl, const GLDriver& d, GLenum internal) {
  if (!d.formatQuery) return d.maxSamples;
  GLint most = 0;
  // GL lists the counts in descending order, so room for one value gets the largest; `most` stays
  // 0 if nothing is written.
  gl.glGetInternalformativ(GL_RENDERBUFFER, internal, GL_SAMPLES, 1, &most);
  return most;
}
