#pragma once
// Included by tests that draw through OpenGL: Mesa's software drivers stay mapped to the end
// of the process, so that the leak check can name what they keep (and pass over it).
#include <dlfcn.h>

#include <initializer_list>

namespace kftest {
inline const bool g_mesaDriversPinned = [] {
  for (const char* name : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
    dlopen(name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  return true;
}();
}  // namespace kftest
