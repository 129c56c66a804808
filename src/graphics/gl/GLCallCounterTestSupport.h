#pragma once
// Counts the GL calls the device sent between two points of a test, by entry point.
#include "graphics/gl/GLFunctions.h"

#include <cstring>
#include <initializer_list>
#include <string>

// GL calls since the last snapshot ("name count; " by entry point), of the entry points that
// set state, of the ones named, or all of them; the snapshot moves on.
struct GLCallCounter {
  uint64_t last[kGLEntryCount] = {};
  GLCallCounter() { std::memcpy(last, g_glCalls, sizeof last); }
  std::string Since(bool stateOnly) {
    if (!stateOnly) return Of({});
    return Of({"glEnable", "glDisable", "glBlendFuncSeparate", "glColorMask", "glDepthMask", "glDepthFunc",
               "glStencilFunc", "glStencilOp", "glStencilMask", "glPolygonMode", "glCullFace", "glSamplerParameteri",
               "glSamplerParameterf", "glBindSampler", "glUseProgram", "glBindFramebuffer", "glFramebufferTexture2D",
               "glFramebufferRenderbuffer", "glDrawBuffers", "glBindTexture", "glActiveTexture", "glViewport",
               "glScissor"});
  }
  // An empty list names every entry point.
  std::string Of(std::initializer_list<const char*> names) {
    std::string text;
    for (int i = 0; i < kGLEntryCount; ++i) {
      bool named = names.size() == 0;
      for (const char* name : names) named = named || std::strcmp(name, kGLEntryNames[i]) == 0;
      if (g_glCalls[i] != last[i] && named)
        text += std::string(kGLEntryNames[i]) + " " + std::to_string(g_glCalls[i] - last[i]) + "; ";
    }
    std::memcpy(last, g_glCalls, sizeof last);
    return text;
  }
};
