// The OpenGL device: OpenGL 3.3 core (plus clip control) in an SDL window, or over EGL
// with no window system when there is no window. Everything is drawn into off-screen
// targets kept in Direct3D's row order (glClipControl upper-left, zero-to-one); only the
// copy to the window flips. The device owns the context, the draws' vertex arrays and static
// buffers, the texture stages and presents; it coordinates the owners beside it: what GL holds
// (GLStateCache), the textures and targets (GLTargets), what they hold (GLKnownContent), the
// built-in and user programs (GLBuiltinPrograms, GLShaderPrograms), the vertex stream
// (GLVertexStream), staged uploads, error checks and names made ahead.
//
// Sections, in order:
//   switches and call timing            the device's switches, the driver thread asked for, call costs
//   the device                          GLDevice: start-up and the timing of calls
//   back buffer and textures            the back buffer, texture creation, release and uploads
//   targets, viewport and clears
//   drawing                             quads, static vertex buffers, vertex runs
//   programs and texture stages         user programs, stage bindings before a draw
//   reading and writing texels          read-back, formats, multisampling, depth and stencil
//   presenting, loss and errors
//   test hooks
//   vertex arrays and a draw's program
//   setting GL's state                  the scissor test with the target's box, every other cap
//   tear-down
//   the window                          the blit to the window, whole-screen copies
//   the device's state
//   creation and the module's calls     the driver thread, GLDevice_Create, switches and test hooks
#include "graphics/gl/GLDevice.h"

#include "graphics/GraphicsDevice.h"
#include "graphics/GraphicsDeviceForwarding.h"
#include "graphics/gl/GLTexture.h"
#include "graphics/GraphicsLog.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/shader/Shader.h"
#include "graphics/gl/BuiltinShaders.h"
#include "graphics/gl/GLBuiltinPrograms.h"
#include "graphics/gl/GLCodes.h"
#include "graphics/gl/GLContent.h"
#include "graphics/gl/GLContext.h"
#include "graphics/gl/GLDriver.h"
#include "graphics/gl/GLErrors.h"
#include "graphics/gl/GLFunctions.h"
#include "graphics/gl/GLNames.h"
#include "graphics/gl/GLShader.h"
#include "graphics/gl/GLStagedUploads.h"
#include "graphics/gl/GLStateCache.h"
#include "graphics/gl/GLTargets.h"
#include "graphics/gl/GLVertexIndexing.h"
#include "graphics/gl/GLVertexStream.h"
#include "os/HostWindow.h"
#include "os/Timing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using gl_codes::BlendFactor;
using gl_codes::CompressedToGL;
using gl_codes::FormatInfo;
using gl_codes::FormatToGL;
using gl_codes::TopologyToGL;

// ---------------------------------------------------------------- switches and call timing

GLDeviceSwitches g_switches;
bool g_driverThreadAsked = false;  // what the last ChooseDriverThread asked Mesa for
// The timed calls by program, kind and target size.
std::map<std::tuple<std::string, std::string, int, int>, GLDeviceCallCost> g_callCosts;

// A program's name in the timing: the first comment line of its fragment stage.
std::string ProgramLabel(const std::string& fs) {
  for (size_t at = 0; at < fs.size();) {
    size_t end = fs.find('\n', at);
    if (end == std::string::npos) end = fs.size();
    size_t from = fs.find_first_not_of(" \t", at);
    if (from < end && fs.compare(from, 2, "//") == 0) {
      from = fs.find_first_not_of(" \t/", from);
      return from < end ? fs.substr(from, std::min<size_t>(end - from, 56)) : std::string("program");
    }
    at = end + 1;
  }
  return "program";
}

// ---------------------------------------------------------------- the device

class GLDevice final : public IGraphicsDevice {
 public:
  explicit GLDevice(GpuDeviceKind kind) : kind_(kind) {}
  ~GLDevice() override { Destroy(); }

  // One call timed, the GPU finished before and after it, when the device times each call.
  class CallTimer {
   public:
    CallTimer(GLDevice& d, const char* kind, int shader, int vertices)
        : d_(g_switches.timingEachCall ? &d : nullptr), kind_(kind), shader_(shader), vertices_(vertices) {
      if (!d_) return;
      d_->gl_.glFinish();
      from_ = std::chrono::steady_clock::now();
    }
    ~CallTimer() {
      if (!d_) return;
      d_->gl_.glFinish();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from_).count();
      d_->NoteCallCost(kind_, shader_, vertices_, ms);
    }
    CallTimer(const CallTimer&) = delete;
    CallTimer& operator=(const CallTimer&) = delete;
    void SetKind(const char* kind) { kind_ = kind; }

   private:
    GLDevice* d_;
    const char* kind_;
    int shader_, vertices_;
    std::chrono::steady_clock::time_point from_;
  };

  void NoteCallCost(const char* kind, int shader, int vertices, double ms) {
    std::string program = shader < 0 ? std::string("-") : "built-in " + std::to_string(shader);
    if (const GLProgramNote* note = shader >= 0 ? drawing_.Note() : nullptr) program = note->label;
    GLTexture* targets[4];
    int n = 0;
    targets_.Written(targets, &n);
    const int w = n ? targets[0]->width : 0, h = n ? targets[0]->height : 0;
    GLDeviceCallCost& c = g_callCosts[{program, kind, w, h}];
    c.program = program;
    c.kind = kind;
    c.targetWidth = w;
    c.targetHeight = h;
    ++c.calls;
    c.vertices += vertices;
    c.ms += ms;
  }

  bool Init(GLContext* context) {
    context_ = context;
    const char* missing = nullptr;
    if (!gl_.Load([](const char* name) { return g_lookupContext->Lookup(name); }, &missing)) {
      Graphics_Log("OpenGL: entry point %s is missing\n", missing ? missing : "?");
      return false;
    }
    driver_ = GLDriver_Read(gl_, g_driverThreadAsked, g_switches.cellsForSmallTargets);
    refusal_ = GLDriver_Refusal(driver_);
    if (!refusal_.empty()) return false;
    shaders_.LinkCelled(driver_.cells);
    gl_.glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    gl_.glFrontFace(GL_CW);
    gl_.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    targets_.Create();
    names_.TopUp();
    if (!builtins_.BuildQuad()) return false;
    stream_.Create();
    gl_.glGenVertexArrays(1, &vao_);
    gl_.glGenBuffers(1, &vbo_);
    gl_.glBindVertexArray(vao_);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl_.glBufferData(GL_ARRAY_BUFFER, sizeof(GpuQuadVertex) * 4, nullptr, GL_DYNAMIC_DRAW);
    gl_.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GpuQuadVertex), nullptr);
    gl_.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(GpuQuadVertex),
                              reinterpret_cast<void*>(offsetof(GpuQuadVertex, u)));
    gl_.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GpuQuadVertex),
                              reinterpret_cast<void*>(offsetof(GpuQuadVertex, colour)));
    for (GLuint i = 0; i < 3; ++i) gl_.glEnableVertexAttribArray(i);
    gl_.glBindVertexArray(0);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, 0);
    glState_.MakeSamplers();
    // Drain whatever start-up left behind so that later reports name their own calls.
    while (gl_.glGetError() != GL_NO_ERROR) {
    }
    return true;
  }

  GpuDeviceKind Kind() const override { return kind_; }
  const char* RendererName() const override { return driver_.renderer.c_str(); }
  bool IsSoftware() const override { return driver_.software; }
  int MaxTextureSize() const override { return driver_.maxTextureSize; }
  unsigned MultisampleMask() const override { return driver_.multisampleMask; }

  // ---------------------------------------------------------------- back buffer and textures

  bool ResizeBackBuffer(int width, int height) override { return targets_.ResizeBackBuffer(width, height); }
  int BackBufferWidth() const override { return targets_.BackBuffer() ? targets_.BackBuffer()->width : 0; }
  int BackBufferHeight() const override { return targets_.BackBuffer() ? targets_.BackBuffer()->height : 0; }
  GLTexture* CreateTexture(int width, int height, int format, unsigned flags, int mipLevels) override {
    return targets_.Create(width, height, format, flags, mipLevels);
  }
  void ReleaseTexture(GpuTexture* gpu) override {
    GLTexture* t = GL_Own(gpu);
    if (!t) return;
    for (GLTexture*& s : drawing_.stages)
      if (s == t) s = nullptr;
    targets_.Release(t);
  }
  bool UploadPixels(GpuTexture* gpu, int x, int y, int width, int height, const void* rgba) override {
    return targets_.UploadPixels(GL_Own(gpu), x, y, width, height, rgba);
  }
  bool UploadLevel(GpuTexture* gpu, int level, int x, int y, int width, int height, const void* pixels) override {
    return targets_.UploadLevel(GL_Own(gpu), level, x, y, width, height, pixels);
  }
  int TextureWidth(const GpuTexture* t) const override { return t ? t->width : 0; }
  int TextureHeight(const GpuTexture* t) const override { return t ? t->height : 0; }
  bool TextureHasDepth(const GpuTexture* t) const override { return t && GL_Own(t)->depthStencil != 0; }

  // ---------------------------------------------------------------- targets, viewport and clears

  void SetRenderTargets(GpuTexture* const colour[4], GpuTexture* depth) override { targets_.SetTargets(colour, depth); }
  void SetViewport(const GpuRect& r) override { targets_.SetViewport(r); }

  void Clear(unsigned flags, const float rgba[4], float depth, int stencil, const GpuRect* area) override {
    GLbitfield mask = 0;
    if (flags & kGpuClearColour) mask |= GL_COLOR_BUFFER_BIT;
    if (targets_.BoundHasDepth()) {
      if (flags & kGpuClearDepth) mask |= GL_DEPTH_BUFFER_BIT;
      if (flags & kGpuClearStencil) mask |= GL_STENCIL_BUFFER_BIT;
    }
    mask = content_.ClearNeeded(mask, rgba, depth, stencil, area);
    if (mask == 0) return;
    GLTexture* const d = targets_.DepthTarget();
    // Any depth clear but a whole one needs the depth kept back first.
    if (area && (mask & GL_DEPTH_BUFFER_BIT)) targets_.CatchUpDepth(d);
    const bool keepBack = content_.KeepsDepthClearBack(mask, area);
    // A whole stencil clear of a depth buffer not stored yet is made when it is stored.
    const bool stencilBack = !area && (mask & GL_STENCIL_BUFFER_BIT) && d && !d->depthStored;
    const GLbitfield later = (keepBack ? GL_DEPTH_BUFFER_BIT : 0u) | (stencilBack ? GL_STENCIL_BUFFER_BIT : 0u);
    const GLbitfield sent = mask & ~later;
    if (sent == 0) {
      content_.NoteClear(mask, rgba, depth, stencil, area);
      if (keepBack) d->depthBehind = true;
      if (stencilBack) d->stencilBehind = true;
      return;
    }
    static const char* const kClearKinds[] = {"clear",   "clear c",  "clear d",  "clear cd",
                                              "clear s", "clear cs", "clear ds", "clear cds"};
    const int which = (sent & GL_COLOR_BUFFER_BIT ? 1 : 0) | (sent & GL_DEPTH_BUFFER_BIT ? 2 : 0) |
                      (sent & GL_STENCIL_BUFFER_BIT ? 4 : 0);
    const CallTimer timer(*this, kClearKinds[which], -1, 0);
    // Direct3D clears ignore the write masks and the scissor; open them for the clear. The
    // next draw sets its own masks again.
    glState_.SetColourMask(15u);
    glState_.SetDepthMask(true);
    glState_.SetStencilMask(0xFFu);
    const GpuRect box = targets_.Scissor();
    SetCap(kCapScissor, area != nullptr);
    if (area) targets_.SetScissorBox(*area);
    if (rgba) glState_.SetClearColour(rgba);
    if (sent & GL_DEPTH_BUFFER_BIT) glState_.SetClearDepth(depth);
    targets_.UsingDepth(sent & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
    if (sent & GL_STENCIL_BUFFER_BIT) glState_.SetClearStencil(stencil);
    targets_.Apply();
    const GLTexture* held = area || !(mask & GL_COLOR_BUFFER_BIT) ? nullptr : content_.HoldsColourOutsideContent(rgba);
    if (held) {
      // The colour only where the target holds anything: it holds the clear's colour elsewhere.
      if (sent & ~GLbitfield(GL_COLOR_BUFFER_BIT)) gl_.glClear(sent & ~GLbitfield(GL_COLOR_BUFFER_BIT));
      SetCap(kCapScissor, true);
      for (int i = 0; i < held->contentRects; ++i) {
        targets_.SetScissorBox(held->content[i]);
        gl_.glClear(GL_COLOR_BUFFER_BIT);
      }
    } else {
      gl_.glClear(sent);
    }
    content_.NoteClear(mask, rgba, depth, stencil, area);
    if (d && (mask & GL_DEPTH_BUFFER_BIT)) d->depthBehind = keepBack;
    if (stencilBack) d->stencilBehind = true;
    SetCap(kCapScissor, false);
    if (box.width >= 0) targets_.SetScissorBox(box);
    glState_.ForgetOutputState();
    errors_.Note("Clear", __FILE__, __LINE__);
  }

  // ---------------------------------------------------------------- drawing

  void DrawQuad(const GpuQuadVertex vertices[4], GpuTexture* gpu, const Matrix& wvp) override {
    GLTexture* texture = GL_Own(gpu);
    CallTimer timer(*this, "quad", -1, 4);
    if (CopiesToBackBuffer(vertices, texture, wvp)) {
      timer.SetKind("copy");
      // The texels copied instead: no pass over every pixel, the same bytes.
      targets_.Apply();
      targets_.BindRead(texture, GL_COLOR_ATTACHMENT0);
      SetCap(kCapScissor, false);
      gl_.glBlitFramebuffer(0, 0, texture->width, texture->height, 0, 0, texture->width, texture->height,
                            GL_COLOR_BUFFER_BIT, GL_NEAREST);
      gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, targets_.DrawFramebuffer());
      content_.NoteDrawn(nullptr, 1, nullptr, {});
      errors_.Note("DrawQuad", __FILE__, __LINE__);
      return;
    }
    for (int cap : {kCapBlend, kCapDepth, kCapCull, kCapStencil}) SetCap(cap, false);
    glState_.SetColourMask(15u);
    glState_.BindSampler(0, 0);
    glState_.SetPolygonMode(GL_FILL);
    glState_.UseProgram(builtins_.Quad());
    gl_.glUniformMatrix4fv(builtins_.QuadMatrix(), 1, GL_FALSE, wvp.m);
    gl_.glUniform1i(builtins_.QuadTextured(), texture ? 1 : 0);
    targets_.Resolve(texture);
    // Stage 0 is the active one between calls.
    gl_.glBindTexture(GL_TEXTURE_2D, texture ? texture->texture : 0);
    gl_.glBindVertexArray(vao_);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl_.glBufferData(GL_ARRAY_BUFFER, sizeof(GpuQuadVertex) * 4, vertices, GL_DYNAMIC_DRAW);
    targets_.Apply();
    gl_.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    content_.NoteDrawn(nullptr, 1, nullptr, {});
    gl_.glBindTexture(GL_TEXTURE_2D, glState_.BoundTexture(0));
    gl_.glBindVertexArray(0);
    // The next draw sets its own output state again (only what differs from this one's).
    glState_.ForgetOutputState();
    errors_.Note("DrawQuad", __FILE__, __LINE__);
  }

  bool DrawVertices(int topology, int vertexKind, const GpuVertexElement* elements, int elementCount, int stride,
                    const void* vertices, int count, GpuBuiltinShader shader, const GpuDrawState& state) override {
    if (count < 1 || stride < 1 || !vertices || shader < 0 || shader >= kGpuShaderCount) return false;
    GLBuiltinProgram* prog = nullptr;
    const GLuint programId = DrawProgram(shader, state, &prog);
    if (!programId) return false;
    // Before the vertex array is chosen: a larger ring is a new buffer, for new vertex arrays.
    if (stream_.NeedsLarger(GLsizeiptr(count) * stride)) {
      stream_.Grow(GLsizeiptr(count) * stride);
      for (VertexArray& va : vertexArrays_) gl_.glDeleteVertexArrays(1, &va.id);
      vertexArrays_.clear();
      lastVertexArray_ = 0;
    }
    const GLInputLayout& layout = shaders_.Layout(drawing_.user);
    const VertexArray* va = FindVertexArray(vertexKind, stride, layout);
    if (!va) va = BuildVertexArray(vertexKind, elements, elementCount, stride, layout);
    if (!va || !(va->hasPosition || !prog)) return false;
    const GLPlaced placed = content_.Place(topology, elements, elementCount, stride, vertices, count, shader, state);
    const bool scissored = content_.ScissorToContent(placed, state);
    if (scissored && content_.Scissors().empty()) return true;  // nothing it can change
    const CallTimer timer(*this, "draw", shader, count);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(count) * stride;
    const GLsizeiptr offset = stream_.Write(vertices, bytes, stride);
    UseProgram(programId, prog, state);
    gl_.glBindVertexArray(va->id);
    LeaveCellForProgram();
    targets_.UsingDepth(state.depthEnable || state.stencilEnable);
    targets_.Apply();
    PrepareStages(prog != nullptr);
    const bool depthSet = content_.DepthTestBehind(state, placed, scissored);
    const bool blendSet = content_.BlendOffWhenOpaque(state);
    if (scissored) {
      // Once in each of the scissors, which never overlap.
      SetCap(kCapScissor, true);
      for (const GpuRect& r : content_.Scissors()) {
        targets_.SetScissorBox(r);
        gl_.glDrawArrays(TopologyToGL(topology), static_cast<GLint>(offset / stride), count);
      }
      SetCap(kCapScissor, false);
      targets_.SetScissorBox(targets_.Viewport());
    } else {
      gl_.glDrawArrays(TopologyToGL(topology), static_cast<GLint>(offset / stride), count);
    }
    gl_.glBindVertexArray(0);
    if (depthSet || blendSet) glState_.ForgetOutputState();  // the next draw sets its own depth test and blending again
    if (scissored) content_.NoteDrawn(content_.Scissors().data(), int(content_.Scissors().size()), &state, placed);
    else content_.NoteDrawn(placed.screen.width >= 0 ? &placed.screen : nullptr, 1, &state, placed);
    errors_.Note("DrawVertices", __FILE__, __LINE__);
    return true;
  }

  int CreateVertexBuffer(const void* data, int bytes, int stride) override {
    if (bytes < 0 || (bytes > 0 && !data)) return 0;
    StaticBuffer b = {};
    gl_.glGenBuffers(1, &b.buffer);
    if (!b.buffer) return 0;
    IndexedRecords records;
    const bool indexed = g_switches.indexingRepeatedVertices && stride > 0 &&
                         IndexRepeatedRecords(static_cast<const uint8_t*>(data), bytes / stride, stride, &records);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
    if (indexed) {
      gl_.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(records.records.size()), records.records.data(),
                       GL_STATIC_DRAW);
      // Uploaded through the array target: binding the element target would change the bound
      // vertex array's.
      gl_.glGenBuffers(1, &b.indices);
      b.indexSize = records.distinct <= 65536 ? 2 : 4;
      b.indexType = b.indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
      b.recordStride = stride;
      gl_.glBindBuffer(GL_ARRAY_BUFFER, b.indices);
      if (b.indexSize == 2) {
        const std::vector<uint16_t> narrow(records.indices.begin(), records.indices.end());
        gl_.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(narrow.size() * 2), narrow.data(), GL_STATIC_DRAW);
      } else {
        gl_.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(records.indices.size() * 4), records.indices.data(),
                         GL_STATIC_DRAW);
      }
    } else {
      gl_.glBufferData(GL_ARRAY_BUFFER, std::max(bytes, 1), bytes > 0 ? data : nullptr, GL_STATIC_DRAW);
    }
    gl_.glBindBuffer(GL_ARRAY_BUFFER, 0);
    b.bytes = bytes;
    CheckErrors("CreateVertexBuffer", __FILE__, __LINE__);
    for (size_t i = 0; i < staticBuffers_.size(); ++i)
      if (!staticBuffers_[i].buffer) {
        staticBuffers_[i] = b;
        return static_cast<int>(i) + 1;
      }
    staticBuffers_.push_back(b);
    return static_cast<int>(staticBuffers_.size());
  }

  void ReleaseVertexBuffer(int handle) override {
    StaticBuffer* b = FindStatic(handle);
    if (!b) return;
    if (b->vao) gl_.glDeleteVertexArrays(1, &b->vao);
    gl_.glDeleteBuffers(1, &b->buffer);
    if (b->indices) gl_.glDeleteBuffers(1, &b->indices);
    *b = StaticBuffer{};
  }

  bool DrawVertexBuffer(int handle, int topology, int vertexKind, const GpuVertexElement* elements, int elementCount,
                        int stride, int first, int count, GpuBuiltinShader shader,
                        const GpuDrawState& state) override {
    return DrawVertexBufferRuns(handle, topology, vertexKind, elements, elementCount, stride, &first, &count, 1, shader,
                                state);
  }

  // One glMultiDrawArrays for the runs (glDrawArrays for one); of an indexed buffer, whose k-th
  // index stands for the k-th vertex of the list, the same ranges of its indices.
  bool DrawVertexBufferRuns(int handle, int topology, int vertexKind, const GpuVertexElement* elements,
                            int elementCount, int stride, const int* firsts, const int* counts, int runs,
                            GpuBuiltinShader shader, const GpuDrawState& state) override {
    StaticBuffer* b = FindStatic(handle);
    if (!b || runs < 1 || stride < 1 || shader < 0 || shader >= kGpuShaderCount) return false;
    if (b->indices && stride != b->recordStride) return false;  // its records are of that size only
    // Never read past the buffer's end, whatever the caller counts.
    runFirsts_.clear();
    runCounts_.clear();
    for (int i = 0; i < runs; ++i) {
      const int64_t available = b->bytes / stride - firsts[i];
      if (counts[i] < 1 || firsts[i] < 0 || available < 1) continue;
      runFirsts_.push_back(firsts[i]);
      runCounts_.push_back(static_cast<GLsizei>(std::min<int64_t>(counts[i], available)));
    }
    if (runFirsts_.empty()) return false;
    GLBuiltinProgram* prog = nullptr;
    const GLuint programId = DrawProgram(shader, state, &prog);
    if (!programId) return false;
    const GLInputLayout& layout = shaders_.Layout(drawing_.user);
    if (!b->vao || b->vaoKind != vertexKind || b->vaoStride != stride || b->vaoLayout != layout) {
      if (b->vao) gl_.glDeleteVertexArrays(1, &b->vao);
      b->vao = names_.Take(kVertexArrayNames);
      gl_.glBindVertexArray(b->vao);
      b->hasPosition = SetupAttributes(b->buffer, elements, elementCount, stride, layout);
      if (b->indices) gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b->indices);
      gl_.glBindVertexArray(0);
      b->vaoKind = vertexKind;
      b->vaoStride = stride;
      b->vaoLayout = layout;
    }
    if (!b->hasPosition && prog) return false;
    int vertices = 0;
    for (GLsizei c : runCounts_) vertices += c;
    const CallTimer timer(*this, "buffer", shader, vertices);
    UseProgram(programId, prog, state);
    gl_.glBindVertexArray(b->vao);
    LeaveCellForProgram();
    targets_.UsingDepth(state.depthEnable || state.stencilEnable);
    targets_.Apply();
    PrepareStages(prog != nullptr);
    if (state.depthEnable) targets_.CatchUpDepth(targets_.DepthTarget());
    const bool blendSet = content_.BlendOffWhenOpaque(state);
    if (b->indices) {
      runOffsets_.clear();
      for (GLint first : runFirsts_)
        runOffsets_.push_back(reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * b->indexSize));
      if (runFirsts_.size() == 1)
        gl_.glDrawElements(TopologyToGL(topology), runCounts_[0], b->indexType, runOffsets_[0]);
      else
        gl_.glMultiDrawElements(TopologyToGL(topology), runCounts_.data(), b->indexType, runOffsets_.data(),
                                static_cast<GLsizei>(runOffsets_.size()));
    } else if (runFirsts_.size() == 1) {
      gl_.glDrawArrays(TopologyToGL(topology), runFirsts_[0], runCounts_[0]);
    } else {
      gl_.glMultiDrawArrays(TopologyToGL(topology), runFirsts_.data(), runCounts_.data(),
                            static_cast<GLsizei>(runFirsts_.size()));
    }
    gl_.glBindVertexArray(0);
    if (blendSet) glState_.ForgetOutputState();
    content_.NoteDrawn(nullptr, 1, &state, {});
    errors_.Note("DrawVertexBuffer", __FILE__, __LINE__);
    return true;
  }

  void ForgetVertexKind(int vertexKind) override {
    for (StaticBuffer& b : staticBuffers_)
      if (b.vao && b.vaoKind == vertexKind) {
        gl_.glDeleteVertexArrays(1, &b.vao);
        b.vao = 0;
      }
    // Every program layout and stride of the kind has its own array.
    for (size_t i = vertexArrays_.size(); i-- > 0;)
      if (vertexArrays_[i].kind == vertexKind) {
        gl_.glDeleteVertexArrays(1, &vertexArrays_[i].id);
        vertexArrays_[i] = std::move(vertexArrays_.back());
        vertexArrays_.pop_back();
      }
    lastVertexArray_ = 0;
  }

  // ---------------------------------------------------------------- programs and texture stages

  int CreateProgram(const GpuProgramDesc& desc, char* log, int logSize) override {
    const int handle = shaders_.Create(desc, log, logSize);
    if (handle > 0) {
      if (drawing_.notes.size() <= size_t(handle)) drawing_.notes.resize(size_t(handle) + 1);
      const std::string vs = desc.vertexSource ? desc.vertexSource : "", fs = desc.fragmentSource ? desc.fragmentSource : "";
      drawing_.notes[size_t(handle)] = {GLContent_PlacingHash(vs), Shader_VertexStagePlacesAsGiven(vs.c_str()),
                                       GLContent_MayDiscard(fs), ProgramLabel(fs), GLContent_ReadsFragCoord(fs),
                                       Shader_FragmentStageWritesOpaque(fs.c_str())};
    }
    CheckErrors("CreateProgram", __FILE__, __LINE__);
    return handle;
  }
  void ReleaseProgram(int program) override {
    for (size_t i = 0; i < cellsSent_.size(); ++i)
      if (cellsSent_[i].first == shaders_.CelledName(program)) {
        cellsSent_[i] = cellsSent_.back();
        cellsSent_.pop_back();
        break;
      }
    if (program == drawing_.user) drawing_.user = 0;
    const GLuint inUse = glState_.Program();
    if (shaders_.Name(program) == inUse || (inUse && shaders_.CelledName(program) == inUse)) {
      gl_.glUseProgram(0);
      glState_.ForgetProgram();
    }
    shaders_.Release(program);
  }
  void SetUserProgram(int program) override {
    drawing_.user = program;
    drawing_.output = GpuProgramOutput{};
  }
  void SetUserProgramOutput(const GpuProgramOutput& output) override {
    drawing_.output = output;
    if (drawing_.output.reachStage >= 8 || !(drawing_.output.du >= 0) || !(drawing_.output.dv >= 0)) drawing_.output.reachStage = -1;
  }
  int CreateConstantBuffer(int bytes) override { return shaders_.CreateBuffer(bytes); }
  void ReleaseConstantBuffer(int buffer) override { shaders_.ReleaseBuffer(buffer); }
  void UploadConstantBuffer(int buffer, const void* data, int bytes) override { shaders_.Upload(buffer, data, bytes); }
  void BindConstantBuffer(int slot, int buffer) override { shaders_.Bind(slot, buffer); }

  void BindTexture(int stage, GpuTexture* gpu) override {
    GLTexture* texture = GL_Own(gpu);
    if (stage < 0 || stage >= 8) return;
    // Which image it samples (its own texture or its cell) is settled at each draw.
    drawing_.stages[stage] = texture;
    glState_.BindStageName(stage, texture ? texture->texture : 0);
  }

  // Before a draw: each stage's texture, sampled in its cell of the cell atlas when its cell
  // holds the newer pixels, the program samples through the cells, the cell atlas is not
  // what is drawn into, and the sampling is one the cell gives alike: clamped, or repeated
  // with nearest texels, without anisotropy. Else from its own texture, its cell's pixels
  // copied there first.
  void PrepareStages(bool builtin) {
    // The untextured built-in samples nothing; the others and a user program without a celled program
    // sample own textures.
    if (builtin && builtins_.Untextured(glState_.Program())) return;
    const GLuint celled = builtin ? 0 : shaders_.CelledName(drawing_.user);
    const bool samples = celled != 0;
    bool inCells = false;
    float cells[24][4];
    for (int i = 0; i < 8; ++i) {
      static const float kOwn[3][4] = {{-1e30f, -1e30f, 1e30f, 1e30f}, {0, 0, 1, 1}, {0, 0, 0, 0}};
      std::memcpy(cells[3 * i], kOwn, sizeof kOwn);
      GLTexture* t = drawing_.stages[i];
      if (!t || t->cell < 0 || !t->cellAhead) {
        glState_.BindStageName(i, t ? t->texture : 0);
        continue;
      }
      const GpuSamplerState& sampler = glState_.Sampler(i);
      const bool nearest = sampler.magFilter != 1 && sampler.minFilter != 1 && sampler.mipFilter != 2;
      const bool repeats = sampler.addressU == 0 || sampler.addressV == 0;
      if (samples && !targets_.CellTarget() && glState_.SamplerKnown(i) && (sampler.mipFilter != 2 || sampler.maxAniso <= 1) &&
          (nearest || !repeats)) {
        const float side = float(GLTargets::kCellsAcross * GLTargets::kCellSide), w = float(t->width), h = float(t->height);
        // The texel centres at the edges: no coordinate reaches past them into a neighbour.
        const float clampTo[4] = {0.5f / w, 0.5f / h, 1.0f - 0.5f / w, 1.0f - 0.5f / h};
        const float place[4] = {float(GLTargets::CellX(t->cell)) / side, float(GLTargets::CellY(t->cell)) / side, w / side, h / side};
        const float wrap[4] = {sampler.addressU == 0 ? 1.0f : 0.0f, sampler.addressV == 0 ? 1.0f : 0.0f, 0, 0};
        std::memcpy(cells[3 * i], clampTo, sizeof clampTo);
        std::memcpy(cells[3 * i + 1], place, sizeof place);
        std::memcpy(cells[3 * i + 2], wrap, sizeof wrap);
        glState_.BindStageName(i, targets_.CellAtlasTexture());
        inCells = true;
      } else {
        targets_.Resolve(t);
        glState_.BindStageName(i, t->texture);
      }
    }
    if (!inCells) return;
    glState_.UseProgram(celled);
    const GLint location = shaders_.CellsLocation(drawing_.user);
    if (location < 0) return;
    float* sent = nullptr;
    for (auto& entry : cellsSent_)
      if (entry.first == celled) sent = entry.second.data();
    if (!sent) {
      cellsSent_.push_back({celled, {}});
      sent = cellsSent_.back().second.data();
      sent[0] = NAN;
    }
    if (std::memcmp(sent, cells, sizeof cells) == 0) return;
    std::memcpy(sent, cells, sizeof cells);
    gl_.glUniform4fv(location, 24, &cells[0][0]);
  }

  // ---------------------------------------------------------------- reading and writing texels

  bool ReadPixels(GpuTexture* gpu, int x, int y, int width, int height, void* out) override {
    return targets_.ReadPixels(GL_Own(gpu), x, y, width, height, out);
  }
  bool ReadTexels(GpuTexture* gpu, int format, int x, int y, int width, int height, void* out) override {
    return targets_.ReadTexels(GL_Own(gpu), format, x, y, width, height, out);
  }
  bool WriteTexels(GpuTexture* gpu, int format, int x, int y, int width, int height, const void* in) override {
    return targets_.WriteTexels(GL_Own(gpu), format, x, y, width, height, in);
  }

  void SetScissor(const GpuRect& r) override { targets_.SetScissorBox(r); }

  // Every known format is sampled, rendered to and blended by a 3.3 core context, except
  // the packed 4-bit one, which core profiles need not render to.
  bool SupportsRenderFormat(int format) const override {
    return GpuFormat_IsKnown(format) && format != kGpuFormatRGBA4;
  }

  bool MakeMultisampled(GpuTexture* gpu, int samples) override {
    GLTexture* t = GL_Own(gpu);
    if (!t || !(t->flags & kGpuTextureRenderTarget) || t->msColour || samples < 2 ||
        !SupportsRenderFormat(t->format))
      return false;
    return targets_.MakeMultisampled(t, samples);
  }

  void PrepareForScene() override { builtins_.AskWarming(); }

  void SettleTexture(GpuTexture* gpu) override { targets_.Settle(GL_Own(gpu)); }

  bool ReadDepth(GpuTexture* gpu, int x, int y, float* out) override {
    GLTexture* t = GL_Own(gpu);
    uint32_t v = 0;
    if (!targets_.ReadDepthStencil(t, x, y, &v)) return false;
    *out = static_cast<float>(v >> 8) / 16777215.0f;
    return true;
  }
  bool ReadStencil(GpuTexture* gpu, int x, int y, uint8_t* out) override {
    GLTexture* t = GL_Own(gpu);
    uint32_t v = 0;
    if (!targets_.ReadDepthStencil(t, x, y, &v)) return false;
    *out = static_cast<uint8_t>(v & 0xFF);
    return true;
  }

  // ---------------------------------------------------------------- presenting, loss and errors

  bool Present(int interval) override {
    if (!targets_.BackBuffer()) return false;
    staging_.NotePresent();
    if (kind_ == GpuDeviceKind::kOpenGLWindow) {
      if (interval != interval_) {
        context_->SetInterval(interval);
        interval_ = interval;
      }
      BlitToWindow();
      context_->Swap();
      lastSwap_ = Timing_GetTime();
    } else {
      gl_.glFlush();
      // Headless nothing shows the frame: asking for errors (or a reset) would wait for the
      // driver's thread to draw all of it before the next frame's game code may start, so
      // with that thread the present asks once a second of frames, or at each while the device's
      // programs are warmed (each a present), the queue emptied to finish one and queue the next.
      const bool warming = builtins_.Warming();
      if (driver_.driverThread && ++presentsUnchecked_ < kPresentsPerCheck && !warming) return true;
      presentsUnchecked_ = 0;
    }
    CheckErrors("Present", __FILE__, __LINE__);
    // Released after the check, its fence with it, where the queue is drained.
    staging_.ReleaseIfIdle();
    names_.TopUp();  // the check has waited for the queue: new names cost nothing now
    if (builtins_.WarmingAsked()) staging_.Make();
    builtins_.WarmStep();
    resetCheckDue_ = true;
    return true;
  }

  bool HasOutput() const override { return kind_ == GpuDeviceKind::kOpenGLWindow; }

  bool WaitForVBlank(float refreshHz) override {
    if (!HasOutput()) return false;
    // No vertical-blank signal reaches us: wait for the next blank of a clock in step with
    // the last swap, which is where the swap with interval 1 leaves us.
    const double period = refreshHz > 1.0f ? 1000000.0 / refreshHz : 1000000.0 / 60.0;
    const int64_t now = Timing_GetTime();
    const int64_t base = lastSwap_ > 0 ? lastSwap_ : now;
    const double blanks = std::ceil(static_cast<double>(now - base) / period);
    const int64_t next = base + static_cast<int64_t>((blanks < 1.0 ? 1.0 : blanks) * period);
    Timing_Wait(next - now, false);
    return true;
  }

  bool CheckLost() override {
    // Asked when the present checked its errors (the driver's thread drawn up to here anyway).
    const bool ask = resetCheckDue_ || !driver_.driverThread || kind_ == GpuDeviceKind::kOpenGLWindow;
    resetCheckDue_ = false;
    const bool lost = simulatedLoss_ || (ask && driver_.resetQuery && gl_.glGetGraphicsResetStatus() != GL_NO_ERROR);
    simulatedLoss_ = false;
    if (lost) targets_.ForgetContents();
    return lost;
  }

  void Finish() override { gl_.glFinish(); }

  void CheckErrors(const char* call, const char* file, int line) override { errors_.Check(call, file, line); }

  bool UsesDriverThread() const { return driver_.driverThread; }
  // What the driver lacks that the device cannot start without; empty when Init got past it.
  const std::string& Refusal() const { return refusal_; }

  // ---------------------------------------------------------------- test hooks

  void SimulateLoss() { simulatedLoss_ = true; }
  GLDeviceImageBytes ImageBytes() const { return targets_.ImageBytes(); }
  GLFunctions& Functions() { return gl_; }
  bool ReadWindow(int x, int y, int width, int height, void* out) {
    if (kind_ != GpuDeviceKind::kOpenGLWindow || !out) return false;
    int dw = 0, dh = 0;
    context_->DrawableSize(&dw, &dh);
    if (x < 0 || y < 0 || width < 1 || height < 1 || x + width > dw || y + height > dh) return false;
    BlitToWindow();
    gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl_.glReadBuffer(GL_BACK);
    // The window's rows run bottom-up: read them one by one into top-first order.
    uint8_t* dst = static_cast<uint8_t*>(out);
    for (int row = 0; row < height; ++row)
      gl_.glReadPixels(x, dh - 1 - (y + row), width, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                       dst + static_cast<size_t>(row) * width * 4);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, targets_.DrawFramebuffer());
    CheckErrors("ReadWindow", __FILE__, __LINE__);
    return true;
  }

  static GLContext* g_lookupContext;

 private:

  // ---------------------------------------------------------------- vertex arrays and a draw's program

  // A vertex array serves one vertex kind and stride read through one program layout (empty
  // for the built-in pairs and every program that needs only the fixed locations).
  struct VertexArray {
    int kind;
    int stride;
    GLInputLayout layout;
    GLuint id;
    bool hasPosition;
  };

  const VertexArray* FindVertexArray(int kind, int stride, const GLInputLayout& layout) {
    const auto serves = [&](const VertexArray& va) {
      return va.kind == kind && va.stride == stride && va.layout == layout;
    };
    if (lastVertexArray_ < vertexArrays_.size() && serves(vertexArrays_[lastVertexArray_]))
      return &vertexArrays_[lastVertexArray_];
    for (size_t i = 0; i < vertexArrays_.size(); ++i)
      if (serves(vertexArrays_[i])) {
        lastVertexArray_ = i;
        return &vertexArrays_[i];
      }
    return nullptr;
  }

  const VertexArray* BuildVertexArray(int kind, const GpuVertexElement* elements, int count, int stride,
                                      const GLInputLayout& layout) {
    VertexArray va = {kind, stride, layout, 0, false};
    va.id = names_.Take(kVertexArrayNames);
    gl_.glBindVertexArray(va.id);
    va.hasPosition = SetupAttributes(stream_.Buffer(), elements, count, stride, layout);
    gl_.glBindVertexArray(0);
    vertexArrays_.push_back(std::move(va));
    lastVertexArray_ = vertexArrays_.size() - 1;
    errors_.Note("BuildVertexArray", __FILE__, __LINE__);
    return &vertexArrays_.back();
  }

  // One element at a location of the bound vertex array; false when it cannot be read there.
  bool FeedAttribute(const GpuVertexElement& e, int location, int stride) {
    const unsigned size = e.type >= 1 && e.type <= 4 ? 4u * e.type : 4u;
    // An element that does not fit in the vertex would read past the stream's end.
    if (e.offset + size > static_cast<unsigned>(stride)) return false;
    const void* at = reinterpret_cast<const void*>(static_cast<uintptr_t>(e.offset));
    const GLuint loc = static_cast<GLuint>(location);
    switch (e.type) {
      case 1: case 2: case 3: case 4:
        gl_.glVertexAttribPointer(loc, e.type, GL_FLOAT, GL_FALSE, stride, at);
        break;
      case 5: gl_.glVertexAttribPointer(loc, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at); break;
      case 6: gl_.glVertexAttribPointer(loc, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, at); break;
      default: return false;
    }
    gl_.glEnableVertexAttribArray(loc);
    return true;
  }

  // The attributes of a layout over `buffer` into the bound vertex array: first the program's
  // own locations, each from the first element of its usage and index, then the fixed ones
  // the program leaves free; whether a position sits at its fixed location.
  bool SetupAttributes(GLuint buffer, const GpuVertexElement* elements, int count, int stride,
                       const GLInputLayout& layout) {
    gl_.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    bool used[kAttribCount] = {};
    for (const GLInputLocation& in : layout) {
      used[in.location] = true;  // never another element's, even when the format lacks this one
      for (int i = 0; i < count; ++i)
        if (elements[i].usage == in.usage && elements[i].semanticIndex == in.semanticIndex) {
          FeedAttribute(elements[i], in.location, stride);
          break;
        }
    }
    bool hasPosition = false;
    for (int i = 0; i < count; ++i) {
      const GpuVertexElement& e = elements[i];
      const int location = BuiltinAttribute_For(e.usage, e.semanticIndex);
      if (location < 0 || used[location] || !FeedAttribute(e, location, stride)) continue;
      used[location] = true;
      if (location == static_cast<int>(kAttribPosition)) hasPosition = true;
    }
    return hasPosition;
  }

  // The program a draw uses: the user program when one is set (`prog` stays null), else the
  // built-in pair's variant for the state (`prog`); 0 when none can draw. Only the built-in
  // pairs need a position; a user program takes whatever inputs it declares.
  GLuint DrawProgram(GpuBuiltinShader shader, const GpuDrawState& state, GLBuiltinProgram** prog) {
    const GLuint user = shaders_.Name(drawing_.user);
    if (user) return user;
    GLBuiltinProgram& p = builtins_.For(shader, state);
    *prog = &p;
    return p.id;
  }

  // A program that reads the fragment's position draws into the target's own texture, which
  // the target keeps from then on.
  void LeaveCellForProgram() {
    if (targets_.CellTarget() && drawing_.user > 0 && size_t(drawing_.user) < drawing_.notes.size() &&
        drawing_.notes[size_t(drawing_.user)].readsFragCoord)
      targets_.LeaveCell();
  }

  void UseProgram(GLuint programId, GLBuiltinProgram* prog, const GpuDrawState& state) {
    glState_.ApplyOutputState(state);
    glState_.UseProgram(programId);
    if (prog && prog->serial != state.serial) builtins_.UploadUniforms(*prog, state);
  }

  struct StaticBuffer {
    GLuint buffer;  // the records, each distinct one once when indexed
    GLuint indices;  // 0: drawn as the records lie
    GLenum indexType;
    int indexSize;
    int recordStride;  // an indexed buffer's record size
    GLuint vao;
    int vaoKind;
    int vaoStride;
    GLInputLayout vaoLayout;
    int bytes;
    bool hasPosition;
  };

  StaticBuffer* FindStatic(int handle) {
    if (handle < 1 || static_cast<size_t>(handle) > staticBuffers_.size()) return nullptr;
    StaticBuffer* b = &staticBuffers_[static_cast<size_t>(handle) - 1];
    return b->buffer ? b : nullptr;
  }

  // ---------------------------------------------------------------- setting GL's state

  // The scissor test goes with the target's scissor box (the targets'); every other cap as asked.
  void SetCap(int cap, bool on) {
    if (cap == kCapScissor) return targets_.SetScissorTest(on);
    glState_.SetCap(cap, on);
  }

  // ---------------------------------------------------------------- tear-down

  void Destroy() {
    if (!context_) return;
    targets_.ReleaseAll();
    names_.DeleteAll();
    shaders_.ReleaseAll();
    staging_.Release();
    builtins_.Destroy();
    for (VertexArray& va : vertexArrays_) gl_.glDeleteVertexArrays(1, &va.id);
    vertexArrays_.clear();
    for (size_t i = 0; i < staticBuffers_.size(); ++i) ReleaseVertexBuffer(static_cast<int>(i) + 1);
    staticBuffers_.clear();
    stream_.Destroy();
    glState_.DeleteSamplers();
    if (vbo_) gl_.glDeleteBuffers(1, &vbo_);
    if (vao_) gl_.glDeleteVertexArrays(1, &vao_);
    targets_.Destroy();
    delete context_;
    context_ = nullptr;
  }

  // ---------------------------------------------------------------- the window

  // The back buffer to the window, at the window's drawable size.
  void BlitToWindow() {
    int dw = 0, dh = 0;
    context_->DrawableSize(&dw, &dh);
    targets_.BlitToWindow(dw, dh);
  }

  // Whether the quad lays a texture of the back buffer's size and format over the whole back
  // buffer texel for texel, white and unflipped: with blending off and nearest sampling (the
  // quad's texture keeps its own nearest filters) each pixel centre reads its own texel whole,
  // so the quad draws what a copy of the texels leaves.
  bool CopiesToBackBuffer(const GpuQuadVertex v[4], const GLTexture* t, const Matrix& wvp) const {
    const GLTexture* back = targets_.BackBuffer();
    if (!g_switches.copyingWholeQuads || !t || !back || !targets_.UsingBackBuffer() || t == back ||
        t->format != back->format || t->width != back->width || t->height != back->height ||
        !GLStateCache::SameRect(targets_.Viewport(), {0, 0, t->width, t->height}))
      return false;
    float corner[4][2];
    for (int i = 0; i < 4; ++i) {
      // Row vectors: the position times the matrix, as the quad's vertex stage does.
      const float p[4] = {v[i].x, v[i].y, v[i].z, 1.0f};
      float c[4];
      for (int j = 0; j < 4; ++j)
        c[j] = p[0] * wvp.m[j] + p[1] * wvp.m[4 + j] + p[2] * wvp.m[8 + j] + p[3] * wvp.m[12 + j];
      const bool onCorner = (c[0] == -1.0f || c[0] == 1.0f) && (c[1] == -1.0f || c[1] == 1.0f);
      // Upper-left clip origin and depth from zero to one (glClipControl at start-up).
      if (v[i].colour != 0xFFFFFFFFu || c[3] != 1.0f || !onCorner || !(c[2] >= 0.0f && c[2] <= 1.0f) ||
          v[i].u != (c[0] + 1.0f) * 0.5f || v[i].v != (1.0f - c[1]) * 0.5f)
        return false;
      corner[i][0] = c[0];
      corner[i][1] = c[1];
    }
    // A strip whose first and last corners face each other across the square covers it whole.
    auto opposite = [&](int a, int b) { return corner[a][0] == -corner[b][0] && corner[a][1] == -corner[b][1]; };
    return opposite(0, 3) && opposite(1, 2) && !opposite(0, 1) && !opposite(1, 3);
  }

  // ---------------------------------------------------------------- the device's state

  // The context and what it offers.
  GpuDeviceKind kind_;              // headless or in a window
  GLContext* context_ = nullptr;    // owned from Init on
  GLFunctions gl_;                  // the entry points, loaded through the context
  GLDriver driver_;                 // what the driver can do, read when the context was made

  // What GL holds, so that a call that changes nothing is not sent.
  GLStateCache glState_{gl_, driver_};

  // Programs: the built-in ones by shader and variant, the user programs and what is known of them.
  GLBuiltinPrograms builtins_{gl_, glState_};  // the quad program and the built-in pairs
  GLShaderPrograms shaders_{gl_};  // user programs, their celled programs and constant buffers
  GLDrawingProgram drawing_;       // the program drawing now, what is known of each, the stages' textures
  std::vector<std::pair<GLuint, std::array<float, 96>>> cellsSent_;  // kf_Cells as each program holds it

  // Uploads staged through a buffer mapped for good (with the driver's thread), the error
  // checks, names made ahead, the textures and targets, and what they hold.
  GLStagedUploads staging_{gl_, driver_};  // settled at each check, made when a scene is warmed for
  GLErrors errors_{gl_, driver_, staging_};  // GL's errors reported and the draw-time sites noted
  GLNames names_{gl_};                       // names made a batch at a time
  GLTargets targets_{gl_, driver_, glState_, names_, staging_, errors_};  // textures, targets, cell atlas
  GLKnownContent content_{glState_, targets_, drawing_};  // what the targets hold

  // Vertices: the quad's buffer, the stream and static buffers.
  GLuint vao_ = 0, vbo_ = 0;  // the quad's vertex array and buffer
  GLVertexStream stream_{gl_, driver_};  // the stream draws of client vertices go through
  std::vector<VertexArray> vertexArrays_;  // vertex arrays by layout and buffer
  size_t lastVertexArray_ = 0;             // the one found last, looked at first
  std::vector<StaticBuffer> staticBuffers_;  // static vertex buffers by handle - 1
  std::vector<GLint> runFirsts_;   // DrawVertexBufferRuns' runs, kept for their storage
  std::vector<GLsizei> runCounts_;           // beside runFirsts_
  std::vector<const void*> runOffsets_;      // an indexed buffer's runs, where their indices start

  // Presents and loss.
  static constexpr int kPresentsPerCheck = 60;
  int presentsUnchecked_ = kPresentsPerCheck - 1;  // the first present checks
  bool resetCheckDue_ = false;   // the next present asks whether the device was lost
  int interval_ = -1;            // the swap interval set; -1 none yet
  int64_t lastSwap_ = 0;         // when the last present swapped (its pacing)
  bool simulatedLoss_ = false;   // GLDevice_SimulateLoss's
  std::string refusal_;          // GLDriver_Refusal's line for this driver
};

GLContext* GLDevice::g_lookupContext = nullptr;

// ---------------------------------------------------------------- creation and the module's calls

// Whether Mesa is asked to run GL calls on a thread of its own (its mesa_glthread option, read
// when a display is opened): the software rasteriser draws each scene it flushes before the
// flushing call returns (about half of a night's frame), and with the calls on that thread
// those waits overlap the game's own work instead of stopping it. Asked for unless the
// environment says otherwise or the rasteriser is told to draw on the calling thread
// (LP_NUM_THREADS=0, as the TSan tree does: no driver thread it cannot see).
bool ChooseDriverThread() {
  static bool ours = false;  // whether mesa_glthread is the value set here
  const char* lp = std::getenv("LP_NUM_THREADS");
  const bool byDefault = !(lp && std::strcmp(lp, "0") == 0);
  const char* set = std::getenv("mesa_glthread");
  if (set && !ours && g_switches.driverThread < 0) return std::strcmp(set, "true") == 0;
  const bool on = g_switches.driverThread >= 0 ? g_switches.driverThread == 1 : byDefault;
  // Mesa names on stderr each option the environment sets unless told to be silent, which a
  // release driver's other messages already are when MESA_DEBUG is unset.
  // Written only when it changes: setenv is not safe beside another thread's getenv, so the
  // runner sets both before its threads start (GLDevice_PrepareEnvironment).
  if (!std::getenv("MESA_DEBUG")) ::setenv("MESA_DEBUG", "silent", 0);
  const char* want = on ? "true" : "false";
  if (!set || std::strcmp(set, want) != 0) ::setenv("mesa_glthread", want, 1);
  ours = true;
  return on;
}

// A device on the context, or null; a driver the device cannot start on leaves its line in
// `refusal` unless an earlier one did.
GLDevice* TryDevice(GLContext* context, GpuDeviceKind kind, std::string* refusal) {
  GLDevice* device = new (std::nothrow) GLDevice(kind);
  if (!device) {
    delete context;
    return nullptr;
  }
  GLDevice::g_lookupContext = context;
  const bool ok = device->Init(context);
  GLDevice::g_lookupContext = nullptr;
  if (!ok) {
    if (refusal->empty()) *refusal = device->Refusal();
    delete device;  // owns the context from Init on
    return nullptr;
  }
  return device;
}

}  // namespace

IGraphicsDevice* GLDevice_Create(HostWindow* window) {
  g_driverThreadAsked = ChooseDriverThread();
  GLDevice* device = nullptr;
  std::string refusal;
  // An accelerated context first, then a software one.
  for (int attempt = 0; attempt < 2 && !device; ++attempt) {
    const bool hardware = attempt == 0;
    if (window) {
      GLContext* context = GLContext_OpenWindow(static_cast<SDL_Window*>(HostWindow_GetNative(window)), hardware);
      if (context) device = TryDevice(context, GpuDeviceKind::kOpenGLWindow, &refusal);
    } else {
      GLContext* context = GLContext_OpenHeadless(hardware);
      if (context) device = TryDevice(context, GpuDeviceKind::kOpenGLHeadless, &refusal);
    }
  }
  if (!device) {
    // What the driver lacks when one was found, the first driver's when both were.
    Graphics_Log("%s\n", refusal.empty() ? "OpenGL: no device could be created" : refusal.c_str());
    return nullptr;
  }
  Graphics_Log("OpenGL: Using %s device (%s)\n", device->IsSoftware() ? "software" : "hardware",
               device->RendererName());
  return device;
}

GLDeviceSwitches& GLDevice_Switches() { return g_switches; }
void GLDevice_PrepareEnvironment() { ChooseDriverThread(); }

bool GLDevice_UsesDriverThread(IGraphicsDevice* device) {
  return device && device->Kind() != GpuDeviceKind::kNull && static_cast<GLDevice*>(device)->UsesDriverThread();
}

std::vector<GLDeviceCallCost> GLDevice_TakeCallCosts() {
  std::vector<GLDeviceCallCost> out;
  for (auto& [key, c] : g_callCosts) out.push_back(std::move(c));
  g_callCosts.clear();
  std::sort(out.begin(), out.end(), [](const GLDeviceCallCost& a, const GLDeviceCallCost& b) { return a.ms > b.ms; });
  return out;
}

void GLDevice_SimulateLoss(IGraphicsDevice* device) {
  if (device && device->Kind() != GpuDeviceKind::kNull) static_cast<GLDevice*>(device)->SimulateLoss();
}

bool GLDevice_ReadWindow(IGraphicsDevice* device, int x, int y, int width, int height, void* out) {
  if (!device || device->Kind() != GpuDeviceKind::kOpenGLWindow) return false;
  return static_cast<GLDevice*>(device)->ReadWindow(x, y, width, height, out);
}

GLDeviceImageBytes GLDevice_ImageBytes(IGraphicsDevice* device) {
  // A watching wrapper (a benchmark's recorder) holds the device itself.
  while (auto* wrapper = dynamic_cast<ForwardingGraphicsDevice*>(device)) device = wrapper->Inner();
  if (!device || device->Kind() == GpuDeviceKind::kNull) return {};
  return static_cast<GLDevice*>(device)->ImageBytes();
}

void GLDevice_ProvokeError(IGraphicsDevice* device) {
  if (!device || device->Kind() == GpuDeviceKind::kNull) return;
  auto* gl = static_cast<GLDevice*>(device);
  gl->Functions().glBindTexture(0x1234, 0);  // not a texture target: GL_INVALID_ENUM
}
