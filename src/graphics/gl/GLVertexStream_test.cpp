// The vertex stream's ring over a real headless context, its fence calls recorded on their way
// to GL: a range of the ring is written again only once a fence made after the draw that last
// read it has been seen signalled (or GL finished), and a fence that never signals ends in a
// finish, not a hang.
#include "graphics/gl/GLVertexStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "graphics/gl/GLContext.h"

namespace {

// What reached GL, in order; a write stands for the draw queued right after it.
struct Event {
  enum Kind { kWrite, kFence, kSignalled, kFinish } kind;
  GLuint buffer = 0;
  GLsizeiptr from = 0, to = 0;
  GLsync sync = nullptr;
};
std::vector<Event> g_events;
GLFunctions g_real;
GLenum g_waitAnswer = 0;  // what every wait answers; 0: GL's own answer

GLsync APIENTRY RecordFence(GLenum condition, GLbitfield flags) {
  const GLsync sync = g_real.glFenceSync.fn(condition, flags);
  g_events.push_back({Event::kFence, 0, 0, 0, sync});
  return sync;
}
GLenum APIENTRY RecordWait(GLsync sync, GLbitfield flags, GLuint64 timeout) {
  const GLenum answer = g_waitAnswer ? g_waitAnswer : g_real.glClientWaitSync.fn(sync, flags, timeout);
  if (answer == GL_ALREADY_SIGNALED || answer == GL_CONDITION_SATISFIED)
    g_events.push_back({Event::kSignalled, 0, 0, 0, sync});
  return answer;
}
void APIENTRY RecordFinish() {
  g_real.glFinish.fn();
  g_events.push_back({Event::kFinish});
}

GLContext* g_context = nullptr;

// The first place after write `j` where its range is free again: a fence made after it seen
// signalled (a fence's handle names the last one made with it), or a finish; -1 if none is
// before `before`.
int FreedAt(size_t j, size_t before) {
  for (size_t k = j + 1; k < before; ++k) {
    const Event& e = g_events[k];
    if (e.kind == Event::kFinish) return int(k);
    if (e.kind != Event::kSignalled) continue;
    for (size_t f = k; f-- > 0;) {
      if (g_events[f].kind != Event::kFence || g_events[f].sync != e.sync) continue;
      if (f > j) return int(k);
      break;
    }
  }
  return -1;
}

class VertexRing : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.reset(GLContext_OpenHeadless(false));
    ASSERT_NE(context_, nullptr) << "no headless context";
    g_context = context_.get();
    const char* missing = nullptr;
    ASSERT_TRUE(g_real.Load([](const char* name) { return g_context->Lookup(name); }, &missing)) << missing;
    ASSERT_TRUE(GLDriver_Read(g_real, false, false).persistentMaps) << "the driver maps no buffer for good";
    gl_ = g_real;
    gl_.glFenceSync.fn = RecordFence;
    gl_.glClientWaitSync.fn = RecordWait;
    gl_.glFinish.fn = RecordFinish;
    driver_.vertexRing = driver_.driverThread = true;
    g_events.clear();
    g_waitAnswer = 0;
  }
  void TearDown() override {
    g_waitAnswer = 0;
    g_context = nullptr;
  }

  // Writes draws of these sizes, as the device does, and checks every range written again.
  void Stream(const std::vector<GLsizeiptr>& sizes, int stride) {
    GLVertexStream stream(gl_, driver_);
    stream.Create();
    std::vector<uint8_t> vertices(size_t(*std::max_element(sizes.begin(), sizes.end())), 0x5A);
    for (GLsizeiptr bytes : sizes) {
      if (stream.NeedsLarger(bytes)) stream.Grow(bytes);
      const GLsizeiptr at = stream.Write(vertices.data(), bytes, stride);
      EXPECT_EQ(at % stride, 0);
      g_events.push_back({Event::kWrite, stream.Buffer(), at, at + bytes});
    }
    stream.Destroy();
    for (size_t i = 0; i < g_events.size(); ++i) {
      const Event& w = g_events[i];
      if (w.kind != Event::kWrite) continue;
      for (size_t j = 0; j < i; ++j) {
        const Event& before = g_events[j];
        if (before.kind != Event::kWrite || before.buffer != w.buffer || before.to <= w.from || w.to <= before.from)
          continue;
        ++rewritten_;
        ASSERT_GE(FreedAt(j, i), 0) << "the range " << w.from << "-" << w.to << " of draw " << i
                                    << " was written again before draw " << j << " that read it was fenced and seen done";
      }
    }
  }
  int Count(Event::Kind kind) const {
    int n = 0;
    for (const Event& e : g_events) n += e.kind == kind;
    return n;
  }

  std::unique_ptr<GLContext> context_;
  GLFunctions gl_;
  GLDriver driver_;
  int rewritten_ = 0;
};

TEST_F(VertexRing, ARangeIsWrittenAgainOnlyAfterAFenceMadeAfterItsLastDrawHasSignalled) {
  struct Case {
    const char* name;
    std::vector<GLsizeiptr> sizes;
    int stride;
  };
  const GLsizeiptr kMiB = GLsizeiptr(1) << 20;
  std::vector<GLsizeiptr> grown = {kMiB, kMiB, 9 * kMiB, kMiB, 9 * kMiB, 9 * kMiB, 9 * kMiB, kMiB};
  grown.insert(grown.end(), 12, 9 * kMiB);
  const std::vector<Case> cases = {
      {"small draws, many rounds", std::vector<GLsizeiptr>(3000, 40000), 16},
      {"draws across segments", std::vector<GLsizeiptr>(200, 3 * kMiB + 12345), 20},
      {"odd strides, mixed sizes", {7, kMiB, 999999, 12, 4 * kMiB - 36, 5, 2 * kMiB, 3 * kMiB, 1, 4 * kMiB - 36,
                                    3 * kMiB, 3 * kMiB, 3 * kMiB, 3 * kMiB, 3 * kMiB, 3 * kMiB, 3 * kMiB},
       36},
      {"a draw larger than a quarter grows the ring", grown, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_events.clear();
    rewritten_ = 0;
    ASSERT_NO_FATAL_FAILURE(Stream(c.sizes, c.stride));
    EXPECT_GT(rewritten_, 0) << "the ring was never written round";
    // One fence at each change of segment (of 2 MiB at least), not one a draw.
    GLsizeiptr bytes = 0;
    for (GLsizeiptr b : c.sizes) bytes += b;
    EXPECT_LE(Count(Event::kFence), std::min(int(c.sizes.size()), int(bytes / (2 * kMiB)) + 2));
    EXPECT_EQ(Count(Event::kFinish), 0);
  }
}

TEST_F(VertexRing, AFenceThatNeverSignalsEndsInAFinishInsteadOfAWait) {
  g_waitAnswer = GL_TIMEOUT_EXPIRED;
  ASSERT_NO_FATAL_FAILURE(Stream(std::vector<GLsizeiptr>(400, 1 << 20), 16));
  EXPECT_GT(rewritten_, 0);
  EXPECT_GT(Count(Event::kFinish), 0);
  EXPECT_EQ(Count(Event::kSignalled), 0);
}

}  // namespace
