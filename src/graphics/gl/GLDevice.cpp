// The OpenGL device: OpenGL 3.3 core (plus clip control) in an SDL window, or over EGL
// with no window system when there is no window. Everything is drawn into off-screen
// targets kept in Direct3D's row order (glClipControl upper-left, zero-to-one); only the
// copy to the window flips.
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
//   what GL holds                       where a draw lands, what a clear or draw need not send
//   setting GL's state                  the scissor test, viewport and scissor moved to a cell, uniforms
//   building programs, start and end    the built-in programs, tear-down
//   framebuffers                        targets bound, attachments, multisampled resolves
//   cells of the cell atlas             small targets drawn into one target, the cell atlas
//   the window                          whole-screen copies, reads, the blit to the window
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
#include "graphics/gl/GLVertexRing.h"
#include "graphics/gl/GLVertexIndexing.h"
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
    if (const ProgramNote* note = shader >= 0 ? UserProgramNote() : nullptr) program = note->label;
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
    if (driver_.version < 33) return false;
    shaders_.LinkCelled(driver_.cells);
    gl_.glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    gl_.glFrontFace(GL_CW);
    gl_.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    targets_.Create();
    names_.TopUp();
    if (!BuildProgram()) return false;
    ring_.Create();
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
    for (GLTexture*& s : stages_)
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
    mask = ClearNeeded(mask, rgba, depth, stencil, area);
    if (mask == 0) return;
    GLTexture* const d = targets_.DepthTarget();
    // Any depth clear but a whole one needs the depth kept back first.
    if (area && (mask & GL_DEPTH_BUFFER_BIT)) targets_.CatchUpDepth(d);
    const bool keepBack = KeepsDepthClearBack(mask, area);
    // A whole stencil clear of a depth buffer not stored yet is made when it is stored.
    const bool stencilBack = !area && (mask & GL_STENCIL_BUFFER_BIT) && d && !d->depthStored;
    const GLbitfield later = (keepBack ? GL_DEPTH_BUFFER_BIT : 0u) | (stencilBack ? GL_STENCIL_BUFFER_BIT : 0u);
    const GLbitfield sent = mask & ~later;
    if (sent == 0) {
      NoteClear(mask, rgba, depth, stencil, area);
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
    const GLTexture* held = area || !(mask & GL_COLOR_BUFFER_BIT) ? nullptr : HoldsColourOutsideContent(rgba);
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
    NoteClear(mask, rgba, depth, stencil, area);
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
      NoteDrawn(nullptr, 1, nullptr, {});
      errors_.Note("DrawQuad", __FILE__, __LINE__);
      return;
    }
    for (int cap : {kCapBlend, kCapDepth, kCapCull, kCapStencil}) SetCap(cap, false);
    glState_.SetColourMask(15u);
    glState_.BindSampler(0, 0);
    glState_.SetPolygonMode(GL_FILL);
    glState_.UseProgram(program_);
    gl_.glUniformMatrix4fv(uMatrix_, 1, GL_FALSE, wvp.m);
    gl_.glUniform1i(uTextured_, texture ? 1 : 0);
    targets_.Resolve(texture);
    // Stage 0 is the active one between calls.
    gl_.glBindTexture(GL_TEXTURE_2D, texture ? texture->texture : 0);
    gl_.glBindVertexArray(vao_);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl_.glBufferData(GL_ARRAY_BUFFER, sizeof(GpuQuadVertex) * 4, vertices, GL_DYNAMIC_DRAW);
    targets_.Apply();
    gl_.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    NoteDrawn(nullptr, 1, nullptr, {});
    gl_.glBindTexture(GL_TEXTURE_2D, glState_.BoundTexture(0));
    gl_.glBindVertexArray(0);
    // The next draw sets its own output state again (only what differs from this one's).
    glState_.ForgetOutputState();
    errors_.Note("DrawQuad", __FILE__, __LINE__);
  }

  bool DrawVertices(int topology, int vertexKind, const GpuVertexElement* elements, int elementCount, int stride,
                    const void* vertices, int count, GpuBuiltinShader shader, const GpuDrawState& state) override {
    if (count < 1 || stride < 1 || !vertices || shader < 0 || shader >= kGpuShaderCount) return false;
    Program* prog = nullptr;
    const GLuint programId = DrawProgram(shader, state, &prog);
    if (!programId) return false;
    // Before the vertex array is chosen: a larger ring makes them all again.
    if (ring_.NeedsLarger(GLsizeiptr(count) * stride)) {
      ring_.Grow(GLsizeiptr(count) * stride);
      for (VertexArray& va : vertexArrays_) gl_.glDeleteVertexArrays(1, &va.id);
      vertexArrays_.clear();
      lastVertexArray_ = 0;
    }
    const GLInputLayout& layout = shaders_.Layout(userProgram_);
    const VertexArray* va = FindVertexArray(vertexKind, stride, layout);
    if (!va) va = BuildVertexArray(vertexKind, elements, elementCount, stride, layout);
    if (!va || !(va->hasPosition || !prog)) return false;
    const Placed placed = Place(topology, elements, elementCount, stride, vertices, count, shader, state);
    const bool scissored = ScissorToContent(placed, state);
    if (scissored && scissors_.empty()) return true;  // nothing it can change
    const CallTimer timer(*this, "draw", shader, count);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(count) * stride;
    const GLsizeiptr offset = ring_.Write(vertices, bytes, stride);
    UseProgram(programId, prog, state);
    gl_.glBindVertexArray(va->id);
    LeaveCellForProgram();
    targets_.UsingDepth(state.depthEnable || state.stencilEnable);
    targets_.Apply();
    PrepareStages(prog != nullptr);
    const bool depthSet = DepthTestBehind(state, placed, scissored);
    const bool blendSet = BlendOffWhenOpaque(state);
    if (scissored) {
      // Once in each of the scissors, which never overlap.
      SetCap(kCapScissor, true);
      for (const GpuRect& r : scissors_) {
        targets_.SetScissorBox(r);
        gl_.glDrawArrays(TopologyToGL(topology), static_cast<GLint>(offset / stride), count);
      }
      SetCap(kCapScissor, false);
      targets_.SetScissorBox(targets_.Viewport());
    } else {
      gl_.glDrawArrays(TopologyToGL(topology), static_cast<GLint>(offset / stride), count);
    }
    gl_.glBindVertexArray(0);
    ring_.Used(offset, bytes);
    if (depthSet || blendSet) glState_.ForgetOutputState();  // the next draw sets its own depth test and blending again
    if (scissored) NoteDrawn(scissors_.data(), int(scissors_.size()), &state, placed);
    else NoteDrawn(placed.screen.width >= 0 ? &placed.screen : nullptr, 1, &state, placed);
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
    Program* prog = nullptr;
    const GLuint programId = DrawProgram(shader, state, &prog);
    if (!programId) return false;
    const GLInputLayout& layout = shaders_.Layout(userProgram_);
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
    const bool blendSet = BlendOffWhenOpaque(state);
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
    NoteDrawn(nullptr, 1, &state, {});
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
      if (programNotes_.size() <= size_t(handle)) programNotes_.resize(size_t(handle) + 1);
      const std::string vs = desc.vertexSource ? desc.vertexSource : "", fs = desc.fragmentSource ? desc.fragmentSource : "";
      programNotes_[size_t(handle)] = {PlacingHash(vs), Shader_VertexStagePlacesAsGiven(vs.c_str()),
                                       fs.find("discard") != std::string::npos || fs.find("gl_FragDepth") != std::string::npos,
                                       ProgramLabel(fs), fs.find("gl_FragCoord") != std::string::npos,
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
    if (program == userProgram_) userProgram_ = 0;
    const GLuint inUse = glState_.Program();
    if (shaders_.Name(program) == inUse || (inUse && shaders_.CelledName(program) == inUse)) {
      gl_.glUseProgram(0);
      glState_.ForgetProgram();
    }
    shaders_.Release(program);
  }
  void SetUserProgram(int program) override {
    userProgram_ = program;
    output_ = GpuProgramOutput{};
  }
  void SetUserProgramOutput(const GpuProgramOutput& output) override {
    output_ = output;
    if (output_.reachStage >= 8 || !(output_.du >= 0) || !(output_.dv >= 0)) output_.reachStage = -1;
  }
  int CreateConstantBuffer(int bytes) override { return shaders_.CreateBuffer(bytes); }
  void ReleaseConstantBuffer(int buffer) override { shaders_.ReleaseBuffer(buffer); }
  void UploadConstantBuffer(int buffer, const void* data, int bytes) override { shaders_.Upload(buffer, data, bytes); }
  void BindConstantBuffer(int slot, int buffer) override { shaders_.Bind(slot, buffer); }

  void BindTexture(int stage, GpuTexture* gpu) override {
    GLTexture* texture = GL_Own(gpu);
    if (stage < 0 || stage >= 8) return;
    // Which image it samples (its own texture or its cell) is settled at each draw.
    stages_[stage] = texture;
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
    if (builtin)
      for (const Program& p : programs_[kGpuShaderColour])
        if (p.id && p.id == glState_.Program()) return;
    const GLuint celled = builtin ? 0 : shaders_.CelledName(userProgram_);
    const bool samples = celled != 0;
    bool inCells = false;
    float cells[24][4];
    for (int i = 0; i < 8; ++i) {
      static const float kOwn[3][4] = {{-1e30f, -1e30f, 1e30f, 1e30f}, {0, 0, 1, 1}, {0, 0, 0, 0}};
      std::memcpy(cells[3 * i], kOwn, sizeof kOwn);
      GLTexture* t = stages_[i];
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
    const GLint location = shaders_.CellsLocation(userProgram_);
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

  void PrepareForScene() override { warmAsked_ = true; }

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
      const bool warming = warmAsked_ || warming_.id;
      if (driver_.driverThread && ++presentsUnchecked_ < kPresentsPerCheck && !warming) return true;
      presentsUnchecked_ = 0;
    }
    CheckErrors("Present", __FILE__, __LINE__);
    // Released after the check, its fence with it, where the queue is drained.
    staging_.ReleaseIfIdle();
    names_.TopUp();  // the check has waited for the queue: new names cost nothing now
    WarmStep();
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
    const bool lost = simulatedLoss_ || (ask && gl_.glGetGraphicsResetStatus &&
                                         gl_.glGetGraphicsResetStatus() != GL_NO_ERROR);
    simulatedLoss_ = false;
    if (lost) targets_.ForgetContents();
    return lost;
  }

  void Finish() override { gl_.glFinish(); }


  void CheckErrors(const char* call, const char* file, int line) override { errors_.Check(call, file, line); }

  bool UsesDriverThread() const { return driver_.driverThread; }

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

  struct Program {
    GLuint id = 0;
    uint64_t serial = ~0ull;
    bool failed = false;
    GLint world = -1, worldView = -1, wvp = -1, fogStart = -1, rcpFogRange = -1;
    GLint lightingEnable = -1, ambient = -1, dirPosRange = -1, dirColour = -1, pointPosRange = -1,
          pointColour = -1;
    GLint psFogColour = -1, alphaRef = -1;
  };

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
    va.hasPosition = SetupAttributes(ring_.Stream(), elements, count, stride, layout);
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
  GLuint DrawProgram(GpuBuiltinShader shader, const GpuDrawState& state, Program** prog) {
    const int variant = (state.fogEnable ? kVariantFog : 0) | (state.alphaTestEnable ? kVariantAlphaTest : 0);
    Program& p = programs_[shader][variant];
    const GLuint user = shaders_.Name(userProgram_);
    if (user) return user;
    if (!p.id && !p.failed) BuildBuiltinProgram(shader, variant);
    *prog = &p;
    return p.id;
  }

  void UseProgram(GLuint programId, Program* prog, const GpuDrawState& state) {
    glState_.ApplyOutputState(state);
    glState_.UseProgram(programId);
    if (prog && prog->serial != state.serial) UploadUniforms(*prog, state);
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

  // ---------------------------------------------------------------- what GL holds

  // Where a draw's vertices land, as far as the built-in pairs and programs that place as
  // given put them (width -1: not known), and what follows from it.
  struct Placed {
    GpuRect screen = {0, 0, -1, -1};
    uint64_t flatKey = 0;  // the one depth it writes, keyed by how it is computed (0: not one)
    float flatZ = 0;
    bool coversTarget = false;  // two triangles over the whole target
    bool uvInside = false;      // every texture coordinate in the unit square
    // Texture coordinates u = ua * x + ub and v = va * y + vb on the screen (ua or va 0: not so).
    double ua = 0, ub = 0, va = 0, vb = 0;
  };
  static constexpr int kPlacedMost = 4096;

  static GpuRect Whole(const GLTexture* t) { return {0, 0, t->width, t->height}; }

  Placed Place(int topology, const GpuVertexElement* elements, int elementCount, int stride, const void* vertices,
               int count, GpuBuiltinShader shader, const GpuDrawState& state) const {
    Placed out;
    GLTexture* targets[4];
    int n = 0;
    targets_.Written(targets, &n);
    const float* m = state.worldViewProjection;
    const bool affine = m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1;
    bool flat = affine && m[2] == 0 && m[6] == 0;
    bool wanted = output_.reachStage >= 0 || output_.noAlpha;
    for (int i = 0; i < n; ++i) wanted = wanted || targets[i]->contentKnown;
    const GLTexture* depth = targets_.DepthTarget();
    wanted = wanted || (flat && depth && depth->depthKnown && state.depthEnable && state.depthWrite);
    wanted = wanted || (flat && depth && depth->depthBehind && state.depthEnable);
    const ProgramNote* note = UserProgramNote();
    if (!wanted || count > kPlacedMost || (userProgram_ && (!note || !note->placesAsGiven)) || targets_.Viewport().width < 1 ||
        targets_.Viewport().height < 1)
      return out;
    const GpuVertexElement *position = nullptr, *uv = nullptr;
    for (int i = 0; i < elementCount; ++i) {
      const GpuVertexElement& e = elements[i];
      if (e.usage == 1 && e.semanticIndex == 0 && (e.type == 2 || e.type == 3) && !position) position = &e;
      if (e.usage == 4 && e.semanticIndex == 0 && e.type == 2 && !uv) uv = &e;
    }
    if (!position || int(position->offset) + 4 * position->type > stride) return out;
    if (uv && int(uv->offset) + 8 > stride) uv = nullptr;
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    uint32_t zBits = 0;
    std::vector<double>& sx = placedScratch_;
    sx.assign(size_t(count) * 4, 0.0);
    for (int i = 0; i < count; ++i) {
      float p[3] = {0, 0, 0}, t[2] = {0, 0};
      std::memcpy(p, bytes + size_t(i) * size_t(stride) + position->offset, size_t(position->type) * 4);
      if (uv) std::memcpy(t, bytes + size_t(i) * size_t(stride) + uv->offset, sizeof t);
      double clip[4];
      for (int j = 0; j < 4; ++j) clip[j] = double(p[0]) * m[j] + double(p[1]) * m[4 + j] + double(p[2]) * m[8 + j] + m[12 + j];
      if (!(clip[3] > 1e-6) || !std::isfinite(clip[0]) || !std::isfinite(clip[1])) return out;
      const double x = targets_.Viewport().x + (clip[0] / clip[3] + 1) * 0.5 * targets_.Viewport().width;
      const double y = targets_.Viewport().y + (1 - clip[1] / clip[3]) * 0.5 * targets_.Viewport().height;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      uint32_t bits;
      std::memcpy(&bits, &p[2], sizeof bits);
      if (i == 0) zBits = bits;
      flat = flat && bits == zBits;
      sx[size_t(i) * 4] = x, sx[size_t(i) * 4 + 1] = y, sx[size_t(i) * 4 + 2] = t[0], sx[size_t(i) * 4 + 3] = t[1];
    }
    const GpuRect reach = {int(std::floor(std::max(x0, -1e6))) - 2, int(std::floor(std::max(y0, -1e6))) - 2,
                           int(std::ceil(std::min(x1, 1e6) - std::max(x0, -1e6))) + 5,
                           int(std::ceil(std::min(y1, 1e6) - std::max(y0, -1e6))) + 5};
    out.screen = GLContent_Intersect(reach, targets_.Viewport());
    if (flat) {
      float z;
      std::memcpy(&z, &zBits, sizeof z);
      out.flatZ = z * m[10] + m[14];
      const uint64_t base = note ? note->vertexHash : 0x100u + unsigned(shader);
      uint64_t key = Shader_Hash(kShaderHashStart, &base, sizeof base);
      key = Shader_Hash(Shader_Hash(Shader_Hash(key, &zBits, 4), &m[10], 4), &m[14], 4);
      if (out.flatZ >= 0 && out.flatZ <= 1) out.flatKey = key | 1u;
    }
    if (!affine) return out;
    // Two triangles over the corners of a rectangle, split along one diagonal.
    const bool list = topology == kGpuTriangleList && count == 6, strip = topology == kGpuTriangleStrip && count == 4;
    if (list || strip) {
      int corner[6];
      bool corners = true;
      for (int i = 0; i < count && corners; ++i) {
        const double x = sx[size_t(i) * 4], y = sx[size_t(i) * 4 + 1];
        corners = (x == x0 || x == x1) && (y == y0 || y == y1);
        corner[i] = (x == x1 ? 1 : 0) + (y == y1 ? 2 : 0);
      }
      const auto missing = [&](const int* c) {
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) return -1;
        return 6 - c[0] - c[1] - c[2];
      };
      int a = -1, b = -1;
      if (corners && list) a = missing(corner), b = missing(corner + 3);
      if (corners && strip) a = corner[0], b = corner[3];
      const bool split = a >= 0 && b >= 0 && (a ^ b) == 3 && (!strip || missing(corner) >= 0);
      // The depth buffer's every pixel: the colour targets of its size (pixels beyond a smaller
      // one's are never drawn).
      const GLTexture* whole = depth;
      for (int i = 0; i < n && whole; ++i)
        if (targets[i]->width != whole->width || targets[i]->height != whole->height) whole = nullptr;
      out.coversTarget = split && whole && targets_.Viewport().x == 0 && targets_.Viewport().y == 0 && targets_.Viewport().width == whole->width &&
                         targets_.Viewport().height == whole->height && x0 <= 0 && y0 <= 0 && x1 >= whole->width &&
                         y1 >= whole->height;
    }
    if (!uv) return out;
    out.uvInside = true;
    for (size_t i = 0; i < size_t(count) && out.uvInside; ++i)
      out.uvInside = sx[i * 4 + 2] >= 0 && sx[i * 4 + 2] <= 1 && sx[i * 4 + 3] >= 0 && sx[i * 4 + 3] <= 1;
    // Texture coordinates that follow the screen axis by axis, fitted through the extremes.
    const auto fit = [&](int axis, double* slope, double* at) {
      size_t lo = 0, hi = 0;
      for (size_t i = 0; i < size_t(count); ++i) {
        if (sx[i * 4 + axis] < sx[lo * 4 + axis]) lo = i;
        if (sx[i * 4 + axis] > sx[hi * 4 + axis]) hi = i;
      }
      const double span = sx[hi * 4 + axis] - sx[lo * 4 + axis];
      if (!(span > 0.5)) return;
      const double k = (sx[hi * 4 + axis + 2] - sx[lo * 4 + axis + 2]) / span, c = sx[lo * 4 + axis + 2] - k * sx[lo * 4 + axis];
      for (size_t i = 0; i < size_t(count); ++i)
        if (!(std::fabs(sx[i * 4 + axis + 2] - (k * sx[i * 4 + axis] + c)) <= 1e-5)) return;
      if (k != 0 && std::isfinite(k) && std::isfinite(c)) *slope = k, *at = c;
    };
    fit(0, &out.ua, &out.ub);
    fit(1, &out.va, &out.vb);
    return out;
  }

  // Whether a fragment of zero colour (`alphaOnly`: of zero alpha) leaves the target as it was.
  bool BlendsNothing(const Placed& placed, const GpuDrawState& state, bool alphaOnly) const {
    const auto keeps = [](int factor) { return factor == 2 || factor == 4 || factor == 6; };
    const bool source = !alphaOnly || state.srcBlend == 1 || state.srcBlend == 5 || state.srcBlend == 11;
    if (!state.blendEnable || !source || !keeps(state.destBlend) || (alphaOnly && state.destBlend == 4) ||
        !keeps(state.destBlendAlpha) || state.stencilEnable)
      return false;
    if (!state.depthEnable || !state.depthWrite) return true;
    const GLTexture* d = targets_.DepthTarget();
    return !d || (d->depthKnown && placed.flatKey && placed.flatKey == d->depthKey);
  }

  // The scissors (`scissors_`, none: nothing to draw) a draw of a user program of known output
  // needs: fragments outside them can only sample zero texels of a texture whose contents are
  // known, or have no alpha, and blend nothing onto what is there (nor write other depth).
  bool ScissorToContent(const Placed& placed, const GpuDrawState& state) {
    scissors_.clear();
    if (!g_switches.scissoringToContent || !userProgram_) return false;
    if (output_.noAlpha && placed.uvInside && BlendsNothing(placed, state, true)) return true;
    const int stage = output_.reachStage;
    if (stage < 0 || placed.ua == 0 || placed.va == 0) return false;
    const GLTexture* t = stages_[stage];
    GLTexture* targets[4];
    int n = 0;
    targets_.Written(targets, &n);
    const float* k = t ? t->contentColour : nullptr;
    if (!t || !t->contentKnown || k[0] != 0 || k[1] != 0 || k[2] != 0 || k[3] != 0 || t->levels != 1 || t->samples ||
        n != 1 || targets[0] == t || targets_.DepthOwner() == t || !BlendsNothing(placed, state, false))
      return false;
    const GpuSamplerState& sampler = state.samplers[stage];
    if (sampler.mipFilter == 2) return false;
    // Texel k is sampled only from coordinates within a texel of it, and wraps round the edge.
    const auto span = [](int from, int size, int texels, float reach, bool wraps, double slope, double at, int lo,
                         int length, int* outFrom, int* outSize) {
      if (wraps && (from <= 1 || from + size >= texels - 1)) {
        *outFrom = lo, *outSize = length;
        return;
      }
      const double u0 = (from - 1.0) / texels - reach, u1 = (from + size + 1.0) / texels + reach;
      double s0 = (u0 - at) / slope, s1 = (u1 - at) / slope;
      if (s0 > s1) std::swap(s0, s1);
      s0 = std::max(std::floor(s0) - 2, double(lo));
      s1 = std::min(std::ceil(s1) + 2, double(lo + length));
      *outFrom = int(s0);
      *outSize = std::max(0, int(s1) - int(s0));
    };
    for (int i = 0; i < t->contentRects; ++i) {
      const GpuRect& c = t->content[i];
      GpuRect r;
      span(c.x, c.width, t->width, output_.du, sampler.addressU == 0, placed.ua, placed.ub, targets_.Viewport().x,
           targets_.Viewport().width, &r.x, &r.width);
      span(c.y, c.height, t->height, output_.dv, sampler.addressV == 0, placed.va, placed.vb, targets_.Viewport().y,
           targets_.Viewport().height, &r.y, &r.height);
      r = GLContent_Intersect(r, targets_.Viewport());
      if (GLContent_Area(r) > 0) scissors_.push_back(r);
    }
    // Overlapping scissors become one, so that no pixel is drawn twice.
    for (size_t i = 0; i < scissors_.size();) {
      size_t j = i + 1;
      while (j < scissors_.size() && GLContent_Area(GLContent_Intersect(scissors_[i], scissors_[j])) == 0) ++j;
      if (j < scissors_.size()) {
        scissors_[i] = GLContent_Union(scissors_[i], scissors_[j]);
        scissors_.erase(scissors_.begin() + std::ptrdiff_t(j));
        i = 0;
      } else {
        ++i;
      }
    }
    // The whole view: drawn as it comes.
    return !(scissors_.size() == 1 && GLStateCache::SameRect(scissors_[0], targets_.Viewport()));
  }

  // What a vertex stage's depth is computed by: the one plain placing statement when it is the
  // stage's (so that programs differing only in their uniforms agree), else the whole text.
  static uint64_t PlacingHash(const std::string& vs) {
    std::string code;
    for (char c : vs)
      if (!std::isspace(static_cast<unsigned char>(c))) code += c;
    static const std::string kPlain = "gl_Position=kf_Matrices[4]*vec4(in_Position,1.0);";
    const size_t at = code.find(kPlain);
    const bool plain = Shader_VertexStagePlacesAsGiven(vs.c_str()) && at != std::string::npos &&
                       code.find("gl_Position", at + 1) == std::string::npos;
    return plain ? Shader_Hash(kShaderHashStart, kPlain.data(), kPlain.size())
                 : Shader_Hash(kShaderHashStart, vs.data(), vs.size());
  }

  static uint64_t ClearKey(float depth) {
    return Shader_Hash(Shader_Hash(kShaderHashStart, "clear", 5), &depth, sizeof depth) | 1u;
  }

  // What a whole clear need not send: colour, depth and stencil the target already holds
  // everywhere.
  GLbitfield ClearNeeded(GLbitfield mask, const float rgba[4], float depth, int stencil, const GpuRect* area) const {
    GLTexture* targets[4];
    int n = 0;
    targets_.Written(targets, &n);
    GLTexture* d = targets_.DepthTarget();
    if (!g_switches.scissoringToContent || area) return mask;
    bool colourHeld = rgba != nullptr;
    for (int i = 0; i < n; ++i)
      colourHeld = colourHeld && targets[i]->contentKnown && targets[i]->contentRects == 0 &&
                   std::memcmp(rgba, targets[i]->contentColour, sizeof targets[i]->contentColour) == 0;
    if (colourHeld) mask &= ~GLbitfield(GL_COLOR_BUFFER_BIT);
    if (d && d->depthKnown && d->depthKey == ClearKey(depth)) mask &= ~GLbitfield(GL_DEPTH_BUFFER_BIT);
    if (d && d->stencilKnown && d->stencilValue == stencil) mask &= ~GLbitfield(GL_STENCIL_BUFFER_BIT);
    return mask;
  }

  // Whether a clear's depth can be kept back: a whole clear of a depth buffer of its own (not a
  // cell's, not multisampled) is written only when a draw or read needs it, so that a target
  // whose depth nothing tests (or whose test is known to pass) never spends a pass on it.
  bool KeepsDepthClearBack(GLbitfield mask, const GpuRect* area) const {
    const GLTexture* d = targets_.DepthTarget();
    return g_switches.scissoringToContent && !area && (mask & GL_DEPTH_BUFFER_BIT) && d && d->cell < 0 && !d->msDepthStencil;
  }


  // Before a draw with a depth buffer kept back: a flat draw whose test passes at every
  // fragment reads no depth. Drawn without the test when it writes none; with the test always
  // passing when it writes the whole buffer, unscissored (the same depths, and the clear kept
  // back is then never needed). Any other draw gets the clear first. True when GL's depth test
  // was changed.
  bool DepthTestBehind(const GpuDrawState& state, const Placed& placed, bool scissored) {
    GLTexture* d = targets_.DepthTarget();
    if (!state.depthEnable || !d || !d->depthBehind) return false;
    if (PassesEverywhere(placed, state, d)) {
      if (!state.depthWrite) {
        SetCap(kCapDepth, false);
        return true;
      }
      if (placed.coversTarget && !scissored && EveryFragment(state)) {
        d->depthBehind = false;
        glState_.SetDepthFunc(GL_ALWAYS);
        return true;
      }
    }
    targets_.CatchUpDepth(d);
    return false;
  }

  // A draw whose program writes alpha 1, blended so that the source weighs 1 and the
  // destination 0, into 8-bit targets: the source exactly, so drawn without blending and the
  // rasteriser reads no destination. True when GL's blending was changed.
  bool BlendOffWhenOpaque(const GpuDrawState& state) {
    const ProgramNote* note = UserProgramNote();
    if (!g_switches.opaqueUnblended || !state.blendEnable || !note || !note->opaque) return false;
    const auto one = [](int code, bool alpha) {
      const GLenum f = BlendFactor(code, alpha);
      return f == GL_ONE || f == GL_SRC_ALPHA;
    };
    const auto zero = [](int code, bool alpha) {
      const GLenum f = BlendFactor(code, alpha);
      return f == GL_ZERO || f == GL_ONE_MINUS_SRC_ALPHA;
    };
    if (!one(state.srcBlend, false) || !zero(state.destBlend, false) || !one(state.srcBlendAlpha, true) ||
        !zero(state.destBlendAlpha, true))
      return false;
    GLTexture* targets[4];
    int n = 0;
    targets_.Written(targets, &n);
    for (int i = 0; i < n; ++i)
      if (targets[i]->format != kGpuFormatRGBA8) return false;
    SetCap(kCapBlend, false);
    return true;
  }

  // Whether a draw's fragments all reach the depth test: no discard, alpha test, stencil,
  // culling or lines.
  bool EveryFragment(const GpuDrawState& state) const {
    const ProgramNote* note = UserProgramNote();
    // The alpha test is the built-in pairs' own; a user program discards only where its text does.
    return (userProgram_ ? note && !note->mayDiscard : !state.alphaTestEnable) && !state.stencilEnable &&
           state.cullMode != 1 && state.cullMode != 2 && state.fillMode != 1 && state.fillMode != 2;
  }

  // Whether a flat draw's depth test passes on a depth buffer holding one known value.
  static bool PassesEverywhere(const Placed& placed, const GpuDrawState& state, const GLTexture* d) {
    if (!placed.flatKey || !d->depthKnown) return false;
    const float z = placed.flatZ, v = d->depthValue;
    const int f = state.depthFunc;
    return f == 8 || ((f == 2 || f == 4) && z < v - 1e-5f) || ((f == 5 || f == 7) && z > v + 1e-5f);
  }

  // The one colour target bound when it holds `rgba` everywhere outside its few rectangles of
  // content, and these cover less than most of it; else null.
  const GLTexture* HoldsColourOutsideContent(const float rgba[4]) const {
    GLTexture* targets[4];
    int n = 0;
    targets_.Written(targets, &n);
    if (!g_switches.scissoringToContent || !rgba || n != 1) return nullptr;
    const GLTexture* t = targets[0];
    if (!t->contentKnown || t->contentRects == 0 || t->msColour ||
        std::memcmp(rgba, t->contentColour, sizeof t->contentColour) != 0)
      return nullptr;
    int64_t covered = 0;
    for (int i = 0; i < t->contentRects; ++i) covered += GLContent_Area(t->content[i]);
    return covered * 4 < GLContent_Area(Whole(t)) * 3 ? t : nullptr;
  }

  void NoteClear(GLbitfield mask, const float rgba[4], float depth, int stencil, const GpuRect* area) {
    GLTexture* targets[4];
    int n = 0;
    targets_.Written(targets, &n);
    for (int i = 0; i < n && (mask & GL_COLOR_BUFFER_BIT); ++i) {
      GLTexture* t = targets[i];
      const GpuRect inside = area ? GLContent_Intersect(*area, Whole(t)) : Whole(t);
      if (GLStateCache::SameRect(inside, Whole(t))) {
        t->contentKnown = rgba != nullptr;
        if (rgba) std::memcpy(t->contentColour, rgba, sizeof t->contentColour);
        t->contentRects = 0;
      } else if (!rgba || std::memcmp(rgba, t->contentColour, sizeof t->contentColour) != 0) {
        GLContent_Add(t, inside);
      }
    }
    GLTexture* d = targets_.DepthTarget();
    const bool whole = d && (!area || GLStateCache::SameRect(GLContent_Intersect(*area, Whole(d)), Whole(d)));
    if (d && (mask & GL_STENCIL_BUFFER_BIT)) {
      d->stencilKnown = whole || (d->stencilKnown && d->stencilValue == stencil);
      d->stencilValue = stencil;
    }
    if (!d || !(mask & GL_DEPTH_BUFFER_BIT)) return;
    const uint64_t key = ClearKey(depth);
    if (whole) {
      d->depthKnown = true;
      d->depthKey = key;
      d->depthValue = depth;
    } else {
      d->depthKnown = d->depthKnown && d->depthKey == key;
    }
  }

  // After a draw: what its colour reached (`count` rectangles of `bounds`, the whole target when
  // null) and its depth.
  void NoteDrawn(const GpuRect* bounds, int count, const GpuDrawState* state, const Placed& placed) {
    GLTexture* targets[4];
    int n = 0;
    targets_.Written(targets, &n);
    for (int i = 0; i < n && (!state || (state->colourWriteMask & 15u)); ++i)
      for (int b = 0; b < (bounds ? count : 1) && targets[i]->contentKnown; ++b)
        GLContent_Add(targets[i], bounds ? GLContent_Intersect(bounds[b], Whole(targets[i])) : Whole(targets[i]));
    GLTexture* d = targets_.DepthTarget();
    if (d && state && state->stencilEnable) d->stencilKnown = false;
    if (!state || !state->depthEnable || !state->depthWrite || !d || !d->depthKnown) return;
    if (placed.flatKey && placed.flatKey == d->depthKey) return;  // it writes the depth there
    if (placed.coversTarget && EveryFragment(*state) && PassesEverywhere(placed, *state, d)) {
      d->depthKey = placed.flatKey;
      d->depthValue = placed.flatZ;
    } else {
      d->depthKnown = false;
    }
  }

  // ---------------------------------------------------------------- setting GL's state

  // The scissor test goes with the target's scissor box (the targets'); every other cap as asked.
  void SetCap(int cap, bool on) {
    if (cap == kCapScissor) return targets_.SetScissorTest(on);
    glState_.SetCap(cap, on);
  }

  void UploadUniforms(Program& p, const GpuDrawState& s) {
    p.serial = s.serial;
    gl_.glUniformMatrix4fv(p.wvp, 1, GL_FALSE, s.worldViewProjection);
    if (p.world >= 0) gl_.glUniformMatrix4fv(p.world, 1, GL_FALSE, s.world);
    gl_.glUniformMatrix4fv(p.worldView, 1, GL_FALSE, s.worldView);
    gl_.glUniform1f(p.fogStart, s.fogStart);
    gl_.glUniform1f(p.rcpFogRange, s.rcpFogRange);
    gl_.glUniform3fv(p.psFogColour, 1, s.fogColour);
    gl_.glUniform1f(p.alphaRef, s.alphaRef);
    if (p.lightingEnable < 0) return;
    float dirPos[32], dirCol[32], pointPos[32], pointCol[32];
    for (int i = 0; i < 8; ++i) {
      std::memcpy(dirPos + i * 4, s.dirLights[i].posdir, sizeof(float) * 3);
      dirPos[i * 4 + 3] = s.dirLights[i].range;
      std::memcpy(dirCol + i * 4, s.dirLights[i].colour, sizeof(float) * 4);
      std::memcpy(pointPos + i * 4, s.pointLights[i].posdir, sizeof(float) * 3);
      pointPos[i * 4 + 3] = s.pointLights[i].range;
      std::memcpy(pointCol + i * 4, s.pointLights[i].colour, sizeof(float) * 4);
    }
    gl_.glUniform1i(p.lightingEnable, s.lightingEnable ? 1 : 0);
    gl_.glUniform4fv(p.ambient, 1, s.ambient);
    gl_.glUniform4fv(p.dirPosRange, 8, dirPos);
    gl_.glUniform4fv(p.dirColour, 8, dirCol);
    gl_.glUniform4fv(p.pointPosRange, 8, pointPos);
    gl_.glUniform4fv(p.pointColour, 8, pointCol);
  }

  // ---------------------------------------------------------------- building programs, start and end

  // A built-in pair's variant whose compile and link are queued but whose results are not asked
  // for yet: with the driver's GL thread, asking waits for all the work queued before.
  struct QueuedProgram {
    int shader = -1, variant = 0;
    GLuint vs = 0, fs = 0, id = 0;
  };

  QueuedProgram QueueBuiltinProgram(int shader, int variant) {
    QueuedProgram q;
    q.shader = shader;
    q.variant = variant;
    // The names first: each waits for the queue, which holds no compile of this pair yet.
    q.vs = gl_.glCreateShader(GL_VERTEX_SHADER);
    q.fs = gl_.glCreateShader(GL_FRAGMENT_SHADER);
    q.id = gl_.glCreateProgram();
    char defines[64];
    std::snprintf(defines, sizeof(defines), "#define KF_FOG %d\n#define KF_ALPHA_TEST %d\n",
                  (variant & kVariantFog) ? 1 : 0, (variant & kVariantAlphaTest) ? 1 : 0);
    const BuiltinShaderSource src = BuiltinShaders_Get(shader);
    for (const auto& [name, body] : {std::pair{q.vs, src.vertex}, std::pair{q.fs, src.fragment}}) {
      const std::string source = std::string("#version 330 core\n") + defines + body;
      const char* text = source.c_str();
      gl_.glShaderSource(name, 1, &text, nullptr);
      gl_.glCompileShader(name);
      gl_.glAttachShader(q.id, name);
    }
    gl_.glLinkProgram(q.id);
    return q;
  }

  bool ShaderCompiled(GLuint s) {
    GLint ok = 0;
    gl_.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return true;
    char log[512] = {};
    gl_.glGetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
    Graphics_ReportDeviceError("OpenGL: device shader failed to compile: %s", log);
    return false;
  }

  // The queued pair's results: its locations, or a failure reported once, the pair then unusable.
  void FinishBuiltinProgram(const QueuedProgram& q) {
    Program& p = programs_[q.shader][q.variant];
    const bool vsOk = ShaderCompiled(q.vs), fsOk = ShaderCompiled(q.fs);
    gl_.glDeleteShader(q.vs);
    gl_.glDeleteShader(q.fs);
    GLint ok = 0;
    if (vsOk && fsOk) gl_.glGetProgramiv(q.id, GL_LINK_STATUS, &ok);
    if (!ok) {
      if (vsOk && fsOk)
        Graphics_ReportDeviceError("OpenGL: built-in program %d (variant %d) failed to link", q.shader, q.variant);
      gl_.glDeleteProgram(q.id);
      p.failed = true;
      return;
    }
    const GLuint id = q.id;
    p.id = id;
    auto at = [&](const char* name) { return gl_.glGetUniformLocation(id, name); };
    p.world = at("uWorld");
    p.worldView = at("uWorldView");
    p.wvp = at("uWorldViewProjection");
    p.fogStart = at("uFogStart");
    p.rcpFogRange = at("uRcpFogRange");
    p.lightingEnable = at("uLightingEnable");
    p.ambient = at("uAmbient");
    p.dirPosRange = at("uDirPosRange");
    p.dirColour = at("uDirColour");
    p.pointPosRange = at("uPointPosRange");
    p.pointColour = at("uPointColour");
    p.psFogColour = at("uFogColour");
    p.alphaRef = at("uAlphaRef");
    gl_.glUseProgram(id);
    gl_.glUniform1i(at("uTexture"), 0);
    gl_.glUseProgram(glState_.Program());
  }

  // Built on first use unless warmed ahead.
  void BuildBuiltinProgram(int shader, int variant) {
    if (warming_.id && warming_.shader == shader && warming_.variant == variant) {
      const QueuedProgram q = warming_;
      warming_ = {};
      return FinishBuiltinProgram(q);
    }
    FinishBuiltinProgram(QueueBuiltinProgram(shader, variant));
  }

  // One step of the warming at a present whose check has waited for the queue: the pair queued
  // at the last such present is finished (its compile ran on the driver's thread beside the
  // frame's code), and the next one not built yet is queued.
  void WarmStep() {
    if (warmAsked_) staging_.Make();
    if (warming_.id) {
      const QueuedProgram q = warming_;
      warming_ = {};
      FinishBuiltinProgram(q);
    }
    if (!warmAsked_) return;
    for (int shader = 0; shader < kGpuShaderCount; ++shader)
      for (int variant = 0; variant < kVariantCount; ++variant) {
        const Program& p = programs_[shader][variant];
        if (p.id || p.failed) continue;
        warming_ = QueueBuiltinProgram(shader, variant);
        return;
      }
    warmAsked_ = false;
  }

  void Destroy() {
    if (!context_) return;
    targets_.ReleaseAll();
    names_.DeleteAll();
    shaders_.ReleaseAll();
    staging_.Release();
    if (warming_.id) {
      gl_.glDeleteShader(warming_.vs);
      gl_.glDeleteShader(warming_.fs);
      gl_.glDeleteProgram(warming_.id);
      warming_ = {};
    }
    for (auto& variants : programs_)
      for (Program& p : variants)
        if (p.id) gl_.glDeleteProgram(p.id);
    for (VertexArray& va : vertexArrays_) gl_.glDeleteVertexArrays(1, &va.id);
    vertexArrays_.clear();
    for (size_t i = 0; i < staticBuffers_.size(); ++i) ReleaseVertexBuffer(static_cast<int>(i) + 1);
    staticBuffers_.clear();
    ring_.Destroy();
    glState_.DeleteSamplers();
    if (program_) gl_.glDeleteProgram(program_);
    if (vbo_) gl_.glDeleteBuffers(1, &vbo_);
    if (vao_) gl_.glDeleteVertexArrays(1, &vao_);
    targets_.Destroy();
    delete context_;
    context_ = nullptr;
  }


  GLuint CompileShader(GLenum type, const char* source) {
    GLuint s = gl_.glCreateShader(type);
    gl_.glShaderSource(s, 1, &source, nullptr);
    gl_.glCompileShader(s);
    if (ShaderCompiled(s)) return s;
    gl_.glDeleteShader(s);
    return 0;
  }

  bool BuildProgram() {
    const GLuint vs = CompileShader(GL_VERTEX_SHADER, gl_codes::kQuadVertexSource);
    const GLuint fs = CompileShader(GL_FRAGMENT_SHADER, gl_codes::kQuadFragmentSource);
    if (!vs || !fs) {
      if (vs) gl_.glDeleteShader(vs);
      if (fs) gl_.glDeleteShader(fs);
      return false;
    }
    program_ = gl_.glCreateProgram();
    gl_.glAttachShader(program_, vs);
    gl_.glAttachShader(program_, fs);
    gl_.glLinkProgram(program_);
    gl_.glDeleteShader(vs);
    gl_.glDeleteShader(fs);
    GLint ok = 0;
    gl_.glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
      Graphics_ReportDeviceError("OpenGL: device program failed to link");
      return false;
    }
    uMatrix_ = gl_.glGetUniformLocation(program_, "uWorldViewProjection");
    uTextured_ = gl_.glGetUniformLocation(program_, "uTextured");
    const GLint sampler = gl_.glGetUniformLocation(program_, "uTexture");
    gl_.glUseProgram(program_);
    gl_.glUniform1i(sampler, 0);
    gl_.glUseProgram(0);
    return true;
  }

  // A program that reads the fragment's position draws into the target's own texture, which
  // the target keeps from then on.
  void LeaveCellForProgram() {
    if (targets_.CellTarget() && userProgram_ > 0 && size_t(userProgram_) < programNotes_.size() &&
        programNotes_[size_t(userProgram_)].readsFragCoord)
      targets_.LeaveCell();
  }

  // ---------------------------------------------------------------- the window

  // Whether the quad lays a texture of the back buffer's size and format over the whole back
  // buffer texel for texel, white and unflipped: with blending off and nearest sampling (the
  // quad's texture keeps its own nearest filters) each pixel centre reads its own texel whole,
  // so the quad draws what a copy of the texels leaves.
  void BlitToWindow() {
    int dw = 0, dh = 0;
    context_->DrawableSize(&dw, &dh);
    targets_.BlitToWindow(dw, dh);
  }

  bool CopiesToBackBuffer(const GpuQuadVertex v[4], const GLTexture* t, const Matrix& wvp) const {
    if (!g_switches.copyingWholeQuads || !t || !targets_.BackBuffer() || !targets_.UsingBackBuffer() || t == targets_.BackBuffer() ||
        t->format != targets_.BackBuffer()->format || t->width != targets_.BackBuffer()->width || t->height != targets_.BackBuffer()->height ||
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

  // Programs: the built-in ones by shader and variant, the user programs and what is known of them.
  Program programs_[kGpuShaderCount][kVariantCount];
  GLuint program_ = 0;                 // the quad program (DrawQuad's)
  GLint uMatrix_ = -1, uTextured_ = -1;  // its uniforms
  bool warmAsked_ = false;  // PrepareForScene: the pairs not built yet are built ahead, one a present
  QueuedProgram warming_;   // the built-in program being built ahead, linked at the next present
  GLShaderPrograms shaders_{gl_};  // user programs, their celled programs and constant buffers
  int userProgram_ = 0;            // the user program drawing now; 0 for a built-in
  GpuProgramOutput output_;        // what the user program is known to output
  struct ProgramNote {
    uint64_t vertexHash = 0;
    bool placesAsGiven = false, mayDiscard = true;
    std::string label;
    bool readsFragCoord = false;  // sees where a cell lies: draws into the target's own texture
    bool opaque = false;          // alpha 1 wherever it writes (Shader_FragmentStageWritesOpaque)
  };
  std::vector<ProgramNote> programNotes_;  // by user program: what its sources say
  // What is known of the user program drawing now; null for none or one not noted.
  const ProgramNote* UserProgramNote() const {
    return userProgram_ > 0 && size_t(userProgram_) < programNotes_.size() ? &programNotes_[size_t(userProgram_)]
                                                                            : nullptr;
  }
  std::vector<std::pair<GLuint, std::array<float, 96>>> cellsSent_;  // kf_Cells as each program holds it
  mutable std::vector<double> placedScratch_;  // storage for where a draw's vertices land

  GLTexture* stages_[8] = {};  // the texture bound to each stage

  // What GL holds, so that a call that changes nothing is not sent.
  GLStateCache glState_{gl_, driver_};

  // Uploads staged through a buffer mapped for good (with the driver's thread), the error
  // checks, names made ahead, and the textures and targets.
  GLStagedUploads staging_{gl_, driver_};
  GLErrors errors_{gl_, driver_, staging_};
  GLNames names_{gl_};
  GLTargets targets_{gl_, driver_, glState_, names_, staging_, errors_};

  // Vertices: the quad's buffer, the stream, the ring and static buffers.
  GLuint vao_ = 0, vbo_ = 0;  // the quad's vertex array and buffer
  GLVertexRing ring_{gl_, driver_};  // the stream draws of client vertices go through
  std::vector<VertexArray> vertexArrays_;  // vertex arrays by layout and buffer
  size_t lastVertexArray_ = 0;             // the one found last, looked at first
  std::vector<StaticBuffer> staticBuffers_;
  std::vector<GpuRect> scissors_;  // ScissorToContent's
  std::vector<GLint> runFirsts_;   // DrawVertexBufferRuns' runs, kept for their storage
  std::vector<GLsizei> runCounts_;
  std::vector<const void*> runOffsets_;

  // Presents and loss.
  static constexpr int kPresentsPerCheck = 60;
  int presentsUnchecked_ = kPresentsPerCheck - 1;  // the first present checks
  bool resetCheckDue_ = false;   // the next present asks whether the device was lost
  int interval_ = -1;            // the swap interval set; -1 none yet
  int64_t lastSwap_ = 0;         // when the last present swapped (its pacing)
  bool simulatedLoss_ = false;   // GLDevice_SimulateLoss's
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

GLDevice* TryDevice(GLContext* context, GpuDeviceKind kind) {
  GLDevice* device = new (std::nothrow) GLDevice(kind);
  if (!device) {
    delete context;
    return nullptr;
  }
  GLDevice::g_lookupContext = context;
  const bool ok = device->Init(context);
  GLDevice::g_lookupContext = nullptr;
  if (!ok) {
    delete device;  // owns the context from Init on
    return nullptr;
  }
  return device;
}

}  // namespace

IGraphicsDevice* GLDevice_Create(HostWindow* window) {
  g_driverThreadAsked = ChooseDriverThread();
  GLDevice* device = nullptr;
  // An accelerated context first, then a software one.
  for (int attempt = 0; attempt < 2 && !device; ++attempt) {
    const bool hardware = attempt == 0;
    if (window) {
      GLContext* context = GLContext_OpenWindow(static_cast<SDL_Window*>(HostWindow_GetNative(window)), hardware);
      if (context) device = TryDevice(context, GpuDeviceKind::kOpenGLWindow);
    } else {
      GLContext* context = GLContext_OpenHeadless(hardware);
      if (context) device = TryDevice(context, GpuDeviceKind::kOpenGLHeadless);
    }
  }
  if (!device) {
    Graphics_Log("OpenGL: no device could be created\n");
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
