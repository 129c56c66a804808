// GL names made a batch at a time, taken one by one.
#include "graphics/gl/GLNames.h"

// Kinds are tested in turn and the last branch takes whatever is left, so a kind added to the enum
// would get renderbuffer names until it has a branch here and in DeleteAll.
void GLNames::Gen(int kind, GLsizei n, GLuint* out) {
  if (kind == kTextureNames) gl_.glGenTextures(n, out);
  else if (kind == kVertexArrayNames) gl_.glGenVertexArrays(n, out);
  else if (kind == kFramebufferNames) gl_.glGenFramebuffers(n, out);
  else gl_.glGenRenderbuffers(n, out);
}

void GLNames::TopUp() {
  for (int kind = 0; kind < kNameKinds; ++kind) {
    std::vector<GLuint>& pool = pools_[kind];
    // Half a batch is enough to wait for the next call: 32 names left are skipped, 31 grow to 95.
    if (pool.size() >= kBatch / 2) continue;
    const size_t had = pool.size();
    pool.resize(had + kBatch);
    // The untaken names stay in front and the new ones are written after them; data() is read
    // after the resize, which may move the storage.
    Gen(kind, static_cast<GLsizei>(kBatch), pool.data() + had);
  }
}

void GLNames::DeleteAll() {
  for (int kind = 0; kind < kNameKinds; ++kind) {
    std::vector<GLuint>& pool = pools_[kind];
    const GLsizei n = static_cast<GLsizei>(pool.size());
    if (n == 0) continue;
    if (kind == kTextureNames) gl_.glDeleteTextures(n, pool.data());
    else if (kind == kVertexArrayNames) gl_.glDeleteVertexArrays(n, pool.data());
    else if (kind == kFramebufferNames) gl_.glDeleteFramebuffers(n, pool.data());
    else gl_.glDeleteRenderbuffers(n, pool.data());
    pool.clear();
  }
}
