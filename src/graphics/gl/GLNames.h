#pragma once
// GL names made a batch at a time: with the driver's GL thread each glGen* call waits for all
// the work queued so far (a level's first frame waited for its shader compiles at each new
// texture, target and vertex buffer), so calls take names made where nothing was queued.
// Private to the device's files.
#include <cstddef>
#include <vector>

#include "graphics/gl/GLFunctions.h"

enum GLNameKind { kTextureNames, kVertexArrayNames, kFramebufferNames, kRenderbufferNames, kNameKinds };

class GLNames {
 public:
  explicit GLNames(GLFunctions& gl) : gl_(gl) {}
  GLNames(const GLNames&) = delete;
  GLNames& operator=(const GLNames&) = delete;

  GLuint Take(int kind) {
    std::vector<GLuint>& pool = pools_[kind];
    if (pool.empty()) {
      pool.resize(kBatch);
      Gen(kind, static_cast<GLsizei>(kBatch), pool.data());
    }
    const GLuint name = pool.back();
    pool.pop_back();
    return name;
  }
  // Where the queue has just been waited for: new names cost nothing then.
  void TopUp();
  // The names not taken go (device shut-down).
  void DeleteAll();

 private:
  static constexpr size_t kBatch = 64;

  void Gen(int kind, GLsizei n, GLuint* out);

  GLFunctions& gl_;                     // the device's entry points
  std::vector<GLuint> pools_[kNameKinds];  // names made ahead, by kind
};
