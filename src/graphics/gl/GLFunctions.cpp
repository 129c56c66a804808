// The OpenGL entry points the device uses, loaded through the context's own lookup.
#include "graphics/gl/GLFunctions.h"

// Looks up each entry point by its own name. The first null among the required ones is named in
// `missing` and makes the result false, yet loading goes on; a null optional one leaves the result
// alone.
bool GLFunctions::Load(Lookup lookup, const char** missing) {
  bool ok = true;
#define KF_GL_LOAD(type, name)                                   \
  name.fn = reinterpret_cast<type>(lookup(#name));               \
  if (!name.fn && ok) {                                        \
    ok = false;                                                  \
    if (missing) *missing = #name;                               \
  }
  KF_GL_FUNCTIONS(KF_GL_LOAD)
#undef KF_GL_LOAD
#define KF_GL_LOAD_OPTIONAL(type, name) name.fn = reinterpret_cast<type>(lookup(#name));
  KF_GL_OPTIONAL_FUNCTIONS(KF_GL_LOAD_OPTIONAL)
#undef KF_GL_LOAD_OPTIONAL
  return ok;
}
