// One frame recorded through the device and drawn again with plain OpenGL. Sections, in order:
//   the recording                   the recorded operations, textures, programs and layouts of a frame
//   the recording device            the device that records a frame as it forwards it
//   the recorder                    installing, arming, the frame's pixels
//   the replay                      the state kept between draws, draw plans, the replay's parts
//   programs, textures and targets  shaders, textures as recorded, framebuffers, vertex arrays
//   planning and preparing
//   submitting                      output state, samplers, uniforms, the frame's operations, probes
//   release and the public calls
#include "bench/support/FrameReplay.h"

#include <EGL/egl.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "graphics/GraphicsDeviceForwarding.h"
#include "graphics/display/Display.h"
#include "graphics/gl/BuiltinShaders.h"
#include "graphics/gl/GLCodes.h"
#include "graphics/gl/GLFunctions.h"
#include "graphics/gl/GLShader.h"
#include "graphics/gl/GLTexture.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/texture/GpuTexture.h"

// ---------------------------------------------------------------- the recording

namespace {

// The value doubles as the index into kOpKindNames, so a new kind goes in at the same position in
// both. Adding one also means a list for it in FrameRecording and a case in Submit, plus one in
// PlanDraws if it alters state that draws rely on.
enum class OpKind : uint8_t { kTargets, kViewport, kClear, kQuad, kDraw, kBindTexture, kBindBuffer, kUploadBuffer,
                              kUploadTexture };
// Indexed by int(kind): a quad has value 3 and reads "quad". SubmitTimingEachCall puts these names
// into the cost of each operation.
const char* const kOpKindNames[] = {"targets", "viewport",    "clear",         "quad",         "draw",
                                    "texture", "bind buffer", "upload buffer", "upload texture"};

// One step of the frame. `index` points into the list that belongs to `kind`, so {kDraw, 5} means
// draws[5] and {kBindTexture, 5} means textureBinds[5]. The separate lists hold the details, and
// the row of Ops alone keeps the order between different kinds.
struct Op {
  OpKind kind;
  uint32_t index;
};

// Texture ids index FrameRecording::textures; -1 is none. All colour ids -1 and no depth
// buffer binds the back buffer, as on the device.
struct TargetsOp {
  // Four texture ids, one per colour attachment. A texture's id is at least 1, since entry 0 is
  // the back buffer and goes in before any texture; the back buffer is therefore bound through the
  // case where nothing is set, not through id 0.
  int colour[4];
  int depth;
};

// `flags` holds the device's own clear flags. PlanDraws turns them into a GL mask once it knows
// whether the target bound at that moment has a depth buffer.
struct ClearOp {
  unsigned flags;
  // These stand for the null pointers a caller may pass: without a colour `rgba` stays zero and
  // Submit leaves the GL clear colour as it is, and without an area the clear covers the whole
  // target.
  bool hasColour, hasArea;
  float rgba[4];
  float depth;
  int stencil;
  GpuRect area;
};

// Vertices and matrix are copied by value, since the pointers belong to the caller and may be gone
// once the call returns. The quad's index also fixes where its vertices lie in the replay's
// buffer: quad 3 starts at vertex 12.
struct QuadOp {
  GpuQuadVertex vertices[4];
  int texture;
  float wvp[16];
};

// `program` indexes the recording's programs (-1: the built-in pair `shader`); `staticBuffer`
// its static buffers (-1: the vertices are at `vertexOffset` in the blob).
struct DrawOp {
  // `first` matters for static buffers only. A draw from the blob records 0 here, and PlanDraws
  // works out its start when it packs the vertices into a stream.
  int topology, layout, stride, count, first;
  int shader, program, staticBuffer, state;
  size_t vertexOffset;
};

// Serves texture stages and constant buffer slots alike. `target` is an index into the recording's
// textures or buffers, never a device handle, and -1 unbinds.
struct BindOp {
  int slot, target;
};

// Bytes at `offset` in the blob for a constant buffer (`target`) or a level of a texture.
struct UploadOp {
  // Constant buffer uploads leave level, format and rect at zero and always start at the buffer's
  // first byte. For textures `format` describes the pixels handed over, which may differ from the
  // texture's own format.
  int target, level, format;
  GpuRect rect;
  size_t offset, bytes;
};

// The defaults describe the back buffer's record too: RGBA8 with one level. `depth` says that the
// target owns a depth buffer, even when its contents could not be copied and `depthStencil` is
// empty.
struct RecTexture {
  int width = 0, height = 0, format = kGpuFormatRGBA8, levels = 1;
  bool depth = false;
  // Each level's texels as the frame first touched it (empty when they could not be read).
  std::vector<std::vector<uint8_t>> data;
  // The depth and stencil buffer as the frame first touched it, packed 24 + 8 bits, bottom row
  // first (empty without one): a target the frame does not clear tests against earlier frames.
  std::vector<uint32_t> depthStencil;
};

// A user program's description, kept from its creation.
struct ProgramSource {
  // The strings are owned here because a GpuProgramDesc holds bare pointers that need not outlive
  // the creating call. The `name` pointers inside inputs, blocks and samplers still point at the
  // caller's text until Desc() replaces them, so read names from the string vectors.
  std::string vertex, fragment;
  std::vector<std::string> inputNames, blockNames, samplerNames;
  std::vector<GpuProgramInput> inputs;
  std::vector<GpuProgramBinding> blocks, samplers;

  // A null source or name becomes an empty string, so Desc() can hand out a valid pointer for each
  // one.
  explicit ProgramSource(const GpuProgramDesc& d)
      : vertex(d.vertexSource ? d.vertexSource : ""), fragment(d.fragmentSource ? d.fragmentSource : "") {
    for (int i = 0; i < d.inputCount; ++i) {
      inputNames.emplace_back(d.inputs[i].name ? d.inputs[i].name : "");
      inputs.push_back(d.inputs[i]);
    }
    for (int i = 0; i < d.blockCount; ++i) {
      blockNames.emplace_back(d.blocks[i].name ? d.blocks[i].name : "");
      blocks.push_back(d.blocks[i]);
    }
    for (int i = 0; i < d.samplerCount; ++i) {
      samplerNames.emplace_back(d.samplers[i].name ? d.samplers[i].name : "");
      samplers.push_back(d.samplers[i]);
    }
  }
  // The description again, its names pointing into this record.
  GpuProgramDesc Desc() {
    // The pointers are set anew on each call because copying a ProgramSource gives its strings new
    // addresses. The description is good only while this record lives unchanged. As this writes to
    // the record, callers holding a const recording make a copy first and call Desc() on that.
    for (size_t i = 0; i < inputs.size(); ++i) inputs[i].name = inputNames[i].c_str();
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i].name = blockNames[i].c_str();
    for (size_t i = 0; i < samplers.size(); ++i) samplers[i].name = samplerNames[i].c_str();
    return {vertex.c_str(),   fragment.c_str(),      inputs.data(),   int(inputs.size()),
            blocks.data(),    int(blocks.size()),    samplers.data(), int(samplers.size())};
  }
};

struct Layout {
  std::vector<GpuVertexElement> elements;
  // Compares the elements byte by byte and in order. A count of zero returns before memcmp, so `e`
  // may be null then. Two layouts that list the same elements in another order count as different,
  // which costs an extra vertex array but changes no picture.
  bool Same(const GpuVertexElement* e, int n) const {
    return size_t(n) == elements.size() && (n == 0 || std::memcmp(e, elements.data(), sizeof(*e) * size_t(n)) == 0);
  }
};

// Arm() moves to kAwaitStart when no drawing call has come since the last Present, else to
// kAwaitEnd, which the next Present turns into kAwaitStart. The first call through Touch() then
// starts kRecording, and the Present after it ends in kDone. So a recording holds one whole frame
// and not the tail of one.
enum class Phase { kIdle, kAwaitEnd, kAwaitStart, kRecording, kDone };

}  // namespace

// Written by the RecordingDevice through a reference, read by the FrameRecorder that owns it and
// copied by each FrameReplay. `ops` gives the order; the other lists are reached through indices,
// so the copy needs no pointers put right.
struct FrameRecording {
  Phase phase = Phase::kIdle;
  bool betweenFrames = true;  // no drawing call since the last Present

  std::vector<Op> ops;
  std::vector<TargetsOp> targets;
  std::vector<GpuRect> viewports;
  std::vector<ClearOp> clears;
  std::vector<QuadOp> quads;
  std::vector<DrawOp> draws;
  std::vector<BindOp> textureBinds, bufferBinds;
  std::vector<UploadOp> bufferUploads, textureUploads;
  // The bytes of streamed vertices and of uploads, one after another. Operations keep offsets into
  // it and not pointers, since the storage moves whenever it grows.
  std::vector<uint8_t> blob;
  std::vector<RecTexture> textures;  // 0 is the back buffer
  std::vector<ProgramSource> programs;
  std::vector<std::vector<uint8_t>> staticBuffers;
  // One size in bytes per recorded constant buffer. The contents arrive as upload operations, the
  // first of them with what the buffer held before the frame.
  std::vector<int> bufferSizes;
  std::vector<Layout> layouts;
  // Neighbouring draws whose states carry the same serial share one entry, so the list is usually
  // shorter than `draws`.
  std::vector<GpuDrawState> states;
  // The frame as the device showed it, one RGBA8 pixel per word. It is empty when reading it back
  // failed.
  std::vector<uint32_t> picture;
  int width = 0, height = 0;
  // `unknown` counts what could not be recorded fully: draws whose vertex buffer or program was
  // not seen being created, and textures that gave a GL error while being copied. A replay can
  // match the frame only as far as this stays at zero.
  size_t drawCount = 0, vertexCount = 0, unknown = 0;
  bool texelsDropped = false;  // DropTexels: no replay can be prepared from it

  // Assigns into the same object instead of replacing it, because the device holds a reference to
  // it. The phase and the frame position belong to the recorder's progress and not to a frame's
  // content, so they survive.
  void Reset() {
    FrameRecording fresh;
    fresh.phase = phase;
    fresh.betweenFrames = betweenFrames;
    *this = std::move(fresh);
  }
  // Call this after pushing the details, with the index of the entry just added.
  void Add(OpKind kind, size_t index) { ops.push_back({kind, uint32_t(index)}); }
  // Appends a copy and returns where it starts: with 100 bytes held, keeping 48 returns 100 and
  // leaves 148. With zero bytes nothing is read, so `data` may be null then.
  size_t Keep(const void* data, size_t bytes) {
    const size_t at = blob.size();
    blob.resize(at + bytes);
    if (bytes) std::memcpy(blob.data() + at, data, bytes);
    return at;
  }
};

namespace {

// The device's codes and formats, read as the device reads them.
using gl_codes::BlendFactor;
using gl_codes::CompareToGL;
using gl_codes::CompressedToGL;
using gl_codes::FormatInfo;
using gl_codes::FormatToGL;
using gl_codes::StencilOpToGL;
using gl_codes::TopologyToGL;
using gl_codes::kQuadFragmentSource;
using gl_codes::kQuadVertexSource;

// The size of one level with its rows packed tightly. The first factor is widened before the
// multiplication, so a large level does not overflow an int. Compressed formats are counted by
// their own rule, since their blocks cover several pixels.
size_t LevelBytes(int format, int w, int h) {
  if (GpuFormat_IsCompressed(format)) return size_t(GpuFormat_CompressedBytes(format, w, h));
  return size_t(w) * size_t(h) * size_t(GpuFormat_BytesPerPixel(format));
}

void* Lookup(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

// The entry points beyond the device's that reading textures and keeping state need.
struct ExtraGL {
  // These read textures and indexed bindings back from GL. The recorder needs them for copying
  // texels and the replay for saving constant buffer slots, so both load their own set.
  PFNGLGETTEXIMAGEPROC glGetTexImage = nullptr;
  PFNGLGETCOMPRESSEDTEXIMAGEPROC glGetCompressedTexImage = nullptr;
  PFNGLGETINTEGERI_VPROC glGetIntegeri_v = nullptr;
  // All three are needed: one missing entry point makes the whole set count as unavailable. The
  // recorder then goes on without texels, while Prepare gives up.
  bool Load() {
    glGetTexImage = reinterpret_cast<PFNGLGETTEXIMAGEPROC>(Lookup("glGetTexImage"));
    glGetCompressedTexImage = reinterpret_cast<PFNGLGETCOMPRESSEDTEXIMAGEPROC>(Lookup("glGetCompressedTexImage"));
    glGetIntegeri_v = reinterpret_cast<PFNGLGETINTEGERI_VPROC>(Lookup("glGetIntegeri_v"));
    return glGetTexImage && glGetCompressedTexImage && glGetIntegeri_v;
  }
};

// Set by the first Install() and never cleared. The device wrapper is a lambda without captures,
// so this global is its only way to the recording.
FrameRecorder* g_recorder = nullptr;

}  // namespace

// ---------------------------------------------------------------- the recording device

// Passes every call on; keeps what a frame may need from before it (program sources, constant
// buffer contents, static vertex buffers, bound targets, stages and program) and, while a frame
// is recorded, the frame's calls.
class RecordingDevice final : public ForwardingGraphicsDevice {
 public:
  // `rec` must outlive the device, since the device keeps a reference to it. The check of the
  // device kind comes first so that GL functions are not looked up for a null device. When glOk_
  // ends up false, frames are still recorded, but their textures carry no texels.
  RecordingDevice(IGraphicsDevice* inner, FrameRecording& rec) : ForwardingGraphicsDevice(inner), rec_(rec) {
    glOk_ = inner->Kind() != GpuDeviceKind::kNull && gl_.Load(Lookup, nullptr) && extra_.Load();
  }

  GpuTexture* CreateTexture(int width, int height, int format, unsigned flags, int mipLevels) override {
    Touch();
    return inner_->CreateTexture(width, height, format, flags, mipLevels);
  }
  void ReleaseTexture(GpuTexture* texture) override {
    // The pointer is forgotten in each place that holds it, because a texture created later may
    // get the same address and would be taken for this one, old id included. The record in
    // rec_.textures stays: operations already recorded still refer to it.
    Touch();
    for (GpuTexture*& c : colour_)
      if (c == texture) c = nullptr;
    if (depth_ == texture) depth_ = nullptr;
    for (GpuTexture*& s : stages_)
      if (s == texture) s = nullptr;
    ids_.erase(texture);
    inner_->ReleaseTexture(texture);
  }
  bool UploadPixels(GpuTexture* t, int x, int y, int width, int height, const void* rgba) override {
    return Upload(t, 0, kGpuFormatRGBA8, x, y, width, height, rgba,
                  [&] { return inner_->UploadPixels(t, x, y, width, height, rgba); });
  }
  bool UploadLevel(GpuTexture* t, int level, int x, int y, int width, int height, const void* pixels) override {
    // A null texture is passed on like any other. Its id is then -1, so Upload() records nothing
    // for it, and the format given here does not matter.
    return Upload(t, level, t ? t->format : 0, x, y, width, height, pixels,
                  [&] { return inner_->UploadLevel(t, level, x, y, width, height, pixels); });
  }
  bool WriteTexels(GpuTexture* t, int format, int x, int y, int width, int height, const void* in) override {
    return Upload(t, 0, format, x, y, width, height, in,
                  [&] { return inner_->WriteTexels(t, format, x, y, width, height, in); });
  }

  void SetRenderTargets(GpuTexture* const colour[4], GpuTexture* depthOwner) override {
    Touch();
    // A null array means no colour targets at all. The targets are kept outside a recording as
    // well, because a frame may draw into what was bound before it began and AddTargets() needs to
    // know that.
    for (int i = 0; i < 4; ++i) colour_[i] = colour ? colour[i] : nullptr;
    depth_ = depthOwner;
    // Recorded before the call is passed on: the first mention of a texture copies its texels, and
    // that must happen while they are still as the frame found them.
    if (Recording()) AddTargets();
    inner_->SetRenderTargets(colour, depthOwner);
  }
  void SetViewport(const GpuRect& rect) override {
    Touch();
    viewport_ = rect;
    if (Recording()) AddViewport();
    inner_->SetViewport(rect);
  }
  void SetScissor(const GpuRect& rect) override {
    Touch();
    inner_->SetScissor(rect);
  }
  void Clear(unsigned flags, const float rgba[4], float depth, int stencil, const GpuRect* area) override {
    Touch();
    if (Recording()) {
      // Both optional arguments are turned into a flag and a copy. The area is a zero rectangle
      // when absent, and `hasArea` keeps it from being read as a clear of nothing.
      ClearOp c = {flags, rgba != nullptr, area != nullptr, {}, depth, stencil, area ? *area : GpuRect{}};
      if (rgba) std::memcpy(c.rgba, rgba, sizeof(c.rgba));
      rec_.clears.push_back(c);
      rec_.Add(OpKind::kClear, rec_.clears.size() - 1);
    }
    inner_->Clear(flags, rgba, depth, stencil, area);
  }
  void DrawQuad(const GpuQuadVertex vertices[4], GpuTexture* texture, const Matrix& wvp) override {
    Touch();
    if (Recording()) {
      QuadOp q = {};
      std::memcpy(q.vertices, vertices, sizeof(q.vertices));
      // The texture gets its id, and on first use its copied texels, before the quad is drawn by
      // the inner device.
      q.texture = TextureId(texture);
      std::memcpy(q.wvp, wvp.m, sizeof(q.wvp));
      rec_.quads.push_back(q);
      rec_.Add(OpKind::kQuad, rec_.quads.size() - 1);
      ++rec_.drawCount;
      rec_.vertexCount += 4;
    }
    inner_->DrawQuad(vertices, texture, wvp);
  }
  bool DrawVertices(int topology, int vertexKind, const GpuVertexElement* elements, int elementCount, int stride,
                    const void* vertices, int count, GpuBuiltinShader shader, const GpuDrawState& state) override {
    Touch();
    // Forwarded first, so that a draw the device turned down leaves no operation behind. Touch()
    // has already started an armed recording by then, so the first draw of a frame is not lost.
    const bool drawn =
        inner_->DrawVertices(topology, vertexKind, elements, elementCount, stride, vertices, count, shader, state);
    if (drawn && Recording()) {
      // The vertices belong to the caller and may be overwritten after the call, so the whole run
      // of count * stride bytes is copied into the blob.
      const size_t offset = rec_.Keep(vertices, size_t(count) * size_t(stride));
      AddDraw(topology, elements, elementCount, stride, count, 0, shader, state, -1, offset);
    }
    return drawn;
  }
  bool DrawVertexBuffer(int buffer, int topology, int vertexKind, const GpuVertexElement* elements, int elementCount,
                        int stride, int first, int count, GpuBuiltinShader shader,
                        const GpuDrawState& state) override {
    Touch();
    const bool drawn = inner_->DrawVertexBuffer(buffer, topology, vertexKind, elements, elementCount, stride, first,
                                                count, shader, state);
    if (drawn && Recording()) {
      // A buffer that was not seen being created has no bytes to replay, so its draw is counted
      // and skipped. For a known one the count is cut at the end: 4800 bytes at stride 48 are 100
      // vertices, so a draw of 20 from vertex 90 is recorded with 10.
      const auto known = statics_.find(buffer);
      if (known == statics_.end()) {
        ++rec_.unknown;
      } else {
        // As the device does: never past the buffer's end.
        count = int(std::min<int64_t>(count, int64_t(known->second.size()) / stride - first));
        AddDraw(topology, elements, elementCount, stride, count, first, shader, state, StaticId(buffer), 0);
      }
    }
    return drawn;
  }
  // Recorded, each run is a draw of its own, as the device's default draws them.
  bool DrawVertexBufferRuns(int buffer, int topology, int vertexKind, const GpuVertexElement* elements,
                            int elementCount, int stride, const int* firsts, const int* counts, int runs,
                            GpuBuiltinShader shader, const GpuDrawState& state) override {
    Touch();
    // The base class splits the runs into calls of DrawVertexBuffer, which land in the override
    // above and are recorded one by one. Handing the runs straight to the inner device would draw
    // them but record nothing.
    if (Recording())
      return IGraphicsDevice::DrawVertexBufferRuns(buffer, topology, vertexKind, elements, elementCount, stride,
                                                   firsts, counts, runs, shader, state);
    return inner_->DrawVertexBufferRuns(buffer, topology, vertexKind, elements, elementCount, stride, firsts, counts,
                                        runs, shader, state);
  }
  void BindTexture(int stage, GpuTexture* texture) override {
    Touch();
    // Eight stages are tracked here and replayed by Submit. A stage outside that range goes to the
    // device without being recorded.
    if (stage >= 0 && stage < 8) {
      stages_[stage] = texture;
      if (Recording()) AddTextureBind(stage);
    }
    inner_->BindTexture(stage, texture);
  }

  int CreateProgram(const GpuProgramDesc& desc, char* log, int logSize) override {
    Touch();
    const int handle = inner_->CreateProgram(desc, log, logSize);
    // The source is kept now because a program handle gives no text back later. A handle may come
    // round again after a release, hence the overwrite; operator[] would not do, as ProgramSource
    // has no default constructor.
    if (handle > 0) programs_.insert_or_assign(handle, ProgramSource(desc));
    return handle;
  }
  void ReleaseProgram(int program) override {
    Touch();
    // Both entries go, so that a new program under the same handle gets its own source and its own
    // id. The copy in rec_.programs stays for the draws that used it.
    programs_.erase(program);
    programIds_.erase(program);
    if (program == userProgram_) userProgram_ = 0;
    inner_->ReleaseProgram(program);
  }
  void SetUserProgram(int program) override {
    Touch();
    // No operation of its own: AddDraw() stores the program with each draw, so only the program
    // current at a draw matters.
    userProgram_ = program;
    inner_->SetUserProgram(program);
  }
  int CreateConstantBuffer(int bytes) override {
    Touch();
    const int handle = inner_->CreateConstantBuffer(bytes);
    // A copy of the buffer's contents on this side, zero until the first upload. It supplies what
    // the buffer held when a frame first uses it.
    if (handle > 0) buffers_.insert_or_assign(handle, std::vector<uint8_t>(size_t(bytes), 0));
    return handle;
  }
  void ReleaseConstantBuffer(int buffer) override {
    Touch();
    buffers_.erase(buffer);
    bufferIds_.erase(buffer);
    inner_->ReleaseConstantBuffer(buffer);
  }
  void UploadConstantBuffer(int buffer, const void* data, int bytes) override {
    Touch();
    if (Recording()) BufferId(buffer);  // its contents before the upload, if new to the frame
    const auto b = buffers_.find(buffer);
    if (b != buffers_.end() && data && bytes > 0) {
      // An upload longer than the buffer is cut to its size, and a shorter one changes the front
      // only: 64 bytes into a buffer of 256 leave the other 192 as they were, here and in the
      // replay.
      const size_t n = std::min(size_t(bytes), b->second.size());
      std::memcpy(b->second.data(), data, n);
      if (Recording()) AddBufferUpload(buffer, n);
    }
    inner_->UploadConstantBuffer(buffer, data, bytes);
  }
  void BindConstantBuffer(int slot, int buffer) override {
    Touch();
    if (slot >= 0) {
      // The table grows to the highest slot seen, with 0 for slots that have nothing bound.
      // Binding slot 3 first makes it four entries long.
      if (size_t(slot) >= slots_.size()) slots_.resize(size_t(slot) + 1, 0);
      slots_[size_t(slot)] = buffer;
      if (Recording()) AddBufferBind(slot);
    }
    inner_->BindConstantBuffer(slot, buffer);
  }
  int CreateVertexBuffer(const void* data, int bytes, int stride) override {
    Touch();
    const int handle = inner_->CreateVertexBuffer(data, bytes, stride);
    if (handle > 0) {
      const auto* p = static_cast<const uint8_t*>(data);
      // The whole contents are copied at creation, the one moment they pass through here. Each
      // draw from this buffer is later replayed from the copy, or counted as unknown without it.
      statics_.insert_or_assign(handle, std::vector<uint8_t>(p, p + std::max(bytes, 0)));
    }
    return handle;
  }
  void ReleaseVertexBuffer(int buffer) override {
    Touch();
    statics_.erase(buffer);
    staticIds_.erase(buffer);
    inner_->ReleaseVertexBuffer(buffer);
  }
  bool ResizeBackBuffer(int width, int height) override {
    Touch();
    return inner_->ResizeBackBuffer(width, height);
  }

  bool Present(int interval) override {
    // No Touch() here, unlike the other overrides: it would start an armed recording at the very
    // end of a frame. The pixels are read before the inner Present, since the back buffer's
    // contents are not dependable after a swap. A failed read empties the picture but still
    // completes the recording.
    if (rec_.phase == Phase::kRecording) {
      rec_.width = inner_->BackBufferWidth();
      rec_.height = inner_->BackBufferHeight();
      rec_.picture.assign(size_t(rec_.width) * size_t(rec_.height), 0);
      if (!inner_->ReadPixels(nullptr, 0, 0, rec_.width, rec_.height, rec_.picture.data())) rec_.picture.clear();
      rec_.phase = Phase::kDone;
    } else if (rec_.phase == Phase::kAwaitEnd) {
      rec_.phase = Phase::kAwaitStart;
    }
    rec_.betweenFrames = true;
    return inner_->Present(interval);
  }

 private:
  bool Recording() const { return rec_.phase == Phase::kRecording; }

  // Every call that draws or changes what is drawn: the armed recording starts with the first
  // after a Present.
  void Touch() {
    // Runs first in each override that calls it, so the starting state below is taken before the
    // call changes anything. Outside kAwaitStart it does no more than note that a frame is under
    // way.
    rec_.betweenFrames = false;
    if (rec_.phase != Phase::kAwaitStart) return;
    rec_.Reset();
    rec_.phase = Phase::kRecording;
    // The maps hold indices into the recording that was just reset. An entry left in them would
    // send an operation of the new frame to the wrong texture, program or buffer.
    ids_.clear();
    programIds_.clear();
    bufferIds_.clear();
    staticIds_.clear();
    // The back buffer must be the first texture pushed: the replay takes entry 0 for its own back
    // buffer and reads the final picture from it. If its pixels cannot be read, the record stays
    // without texels and the replay starts from a texture with unset contents.
    RecTexture back;
    back.width = inner_->BackBufferWidth();
    back.height = inner_->BackBufferHeight();
    back.depth = true;
    back.data.emplace_back(LevelBytes(kGpuFormatRGBA8, back.width, back.height));
    if (!inner_->ReadPixels(nullptr, 0, 0, back.width, back.height, back.data[0].data())) back.data.clear();
    rec_.textures.push_back(std::move(back));
    // What the frame starts with.
    AddTargets();
    // A frame may rely on state set long before it without a call of its own to show for it.
    // Recording that state as ordinary operations lets the replay start without a special case.
    AddViewport();
    // All eight stages are written, empty ones too, so that the replay unbinds whatever the device
    // left there. Constant buffer slots are written only when something is bound.
    for (int i = 0; i < 8; ++i) AddTextureBind(i);
    for (size_t s = 0; s < slots_.size(); ++s)
      if (slots_[s]) AddBufferBind(int(s));
  }

  // Shared by the three kinds of upload. `forward` makes the actual device call and runs exactly
  // once, between the copy of the old texels and the recording of the new ones. An upload the
  // device refuses is not recorded; the texture may still have gained a record, which does no
  // harm.
  template <class F>
  bool Upload(GpuTexture* t, int level, int format, int x, int y, int w, int h, const void* data, F forward) {
    Touch();
    // The texels before the upload, if the frame has not touched the texture yet.
    const int id = Recording() ? TextureId(t) : -1;
    const bool done = forward();
    if (done && id >= 0) {
      // The format passed in describes the caller's pixels, so it also decides how many bytes are
      // read from `data`.
      const size_t offset = rec_.Keep(data, LevelBytes(format, w, h));
      rec_.textureUploads.push_back({id, level, format, {x, y, w, h}, offset, LevelBytes(format, w, h)});
      rec_.Add(OpKind::kUploadTexture, rec_.textureUploads.size() - 1);
    }
    return done;
  }

  void AddTargets() {
    // Asking for an id copies the texels of a texture the frame has not touched yet, so targets
    // that are never cleared still start out with their earlier content.
    TargetsOp t = {{TextureId(colour_[0]), TextureId(colour_[1]), TextureId(colour_[2]), TextureId(colour_[3])},
                   TextureId(depth_)};
    rec_.targets.push_back(t);
    rec_.Add(OpKind::kTargets, rec_.targets.size() - 1);
  }
  void AddViewport() {
    rec_.viewports.push_back(viewport_);
    rec_.Add(OpKind::kViewport, rec_.viewports.size() - 1);
  }
  void AddTextureBind(int stage) {
    rec_.textureBinds.push_back({stage, TextureId(stages_[stage])});
    rec_.Add(OpKind::kBindTexture, rec_.textureBinds.size() - 1);
  }
  void AddBufferBind(int slot) {
    // BufferId() may add an upload of the buffer's earlier contents. Since it runs before the bind
    // is added, that upload comes first in the operations and the slot never shows an unfilled
    // buffer.
    rec_.bufferBinds.push_back({slot, BufferId(slots_[size_t(slot)])});
    rec_.Add(OpKind::kBindBuffer, rec_.bufferBinds.size() - 1);
  }
  void AddBufferUpload(int buffer, size_t bytes) {
    const int id = BufferId(buffer);
    if (id < 0) return;
    // Taken from the copy on this side, which the caller has just updated, so these are the new
    // bytes. BufferId() above finds the buffer already known, because UploadConstantBuffer asked
    // for it before changing the copy.
    const size_t offset = rec_.Keep(buffers_[buffer].data(), bytes);
    rec_.bufferUploads.push_back({id, 0, 0, {}, offset, bytes});
    rec_.Add(OpKind::kUploadBuffer, rec_.bufferUploads.size() - 1);
  }

  void AddDraw(int topology, const GpuVertexElement* elements, int elementCount, int stride, int count, int first,
               GpuBuiltinShader shader, const GpuDrawState& state, int staticBuffer, size_t offset) {
    // A user program takes precedence over the built-in pair named by `shader`. When its source is
    // not known the draw is counted and dropped, since replaying it with the built-in pair would
    // draw something else.
    int program = -1;
    if (userProgram_ > 0) {
      program = ProgramId(userProgram_);
      if (program < 0) {
        ++rec_.unknown;
        return;
      }
    }
    DrawOp d = {topology, LayoutId(elements, elementCount), stride, count, first, int(shader), program,
                staticBuffer, StateId(state), offset};
    rec_.draws.push_back(d);
    rec_.Add(OpKind::kDraw, rec_.draws.size() - 1);
    ++rec_.drawCount;
    rec_.vertexCount += size_t(count);
  }

  int LayoutId(const GpuVertexElement* elements, int count) {
    // Searched from the newest entry, so a run of draws with the layout added last finds it at the
    // first try. Sharing ids matters later: the replay makes a vertex array for each combination
    // of buffer, layout, stride and program.
    for (size_t i = rec_.layouts.size(); i-- > 0;)
      if (rec_.layouts[i].Same(elements, count)) return int(i);
    rec_.layouts.push_back({std::vector<GpuVertexElement>(elements, elements + count)});
    return int(rec_.layouts.size()) - 1;
  }
  int StateId(const GpuDrawState& s) {
    // Only the last entry is compared, and by serial alone, which avoids comparing whole states.
    // Serials 7, 7, 8, 7 give the indices 0, 0, 1, 2: the returning state is stored twice, and
    // planning still sees what really changed, as it compares serials or contents and not indices.
    if (!rec_.states.empty() && rec_.states.back().serial == s.serial) return int(rec_.states.size()) - 1;
    rec_.states.push_back(s);
    return int(rec_.states.size()) - 1;
  }
  int ProgramId(int handle) {
    // The source is copied into the recording at the program's first draw, so releasing the
    // program later in the frame takes nothing away from the replay. -1 tells AddDraw() that the
    // program is not known.
    if (const auto at = programIds_.find(handle); at != programIds_.end()) return at->second;
    const auto source = programs_.find(handle);
    if (source == programs_.end()) return -1;
    rec_.programs.push_back(source->second);
    return programIds_[handle] = int(rec_.programs.size()) - 1;
  }
  // Call this only for a handle found in statics_, as DrawVertexBuffer does; the lookup by
  // operator[] would otherwise create an empty buffer.
  int StaticId(int handle) {
    if (const auto at = staticIds_.find(handle); at != staticIds_.end()) return at->second;
    rec_.staticBuffers.push_back(statics_[handle]);
    return staticIds_[handle] = int(rec_.staticBuffers.size()) - 1;
  }
  // A constant buffer the frame uses starts with the contents it had before the frame.
  int BufferId(int handle) {
    // Gives -1 for no buffer and for one not seen being created. The first use of a known buffer
    // adds its size and an upload of its present contents, so the order of calls matters: ask for
    // the id before changing the copy.
    if (handle <= 0) return -1;
    if (const auto at = bufferIds_.find(handle); at != bufferIds_.end()) return at->second;
    const auto b = buffers_.find(handle);
    if (b == buffers_.end()) return -1;
    rec_.bufferSizes.push_back(int(b->second.size()));
    const int id = bufferIds_[handle] = int(rec_.bufferSizes.size()) - 1;
    const size_t offset = rec_.Keep(b->second.data(), b->second.size());
    rec_.bufferUploads.push_back({id, 0, 0, {}, offset, b->second.size()});
    rec_.Add(OpKind::kUploadBuffer, rec_.bufferUploads.size() - 1);
    return id;
  }

  // A texture the frame touches, its texels copied the first time.
  int TextureId(GpuTexture* t) {
    if (!t) return -1;
    if (const auto at = ids_.find(t); at != ids_.end()) return at->second;
    RecTexture r;
    r.width = t->width;
    r.height = t->height;
    r.format = t->format;
    r.levels = t->levels;
    // The texels are read below from the GL object itself, past the device, so SettleTexture comes
    // before Copy(). Without working GL functions the record keeps size, format and depth flag,
    // and the replay allocates the texture without contents.
    r.depth = inner_->TextureHasDepth(t);
    inner_->SettleTexture(t);
    if (glOk_) Copy(*GL_Own(t), r);
    rec_.textures.push_back(std::move(r));
    // The id is kept for the rest of the frame, so the texels are copied once. What happens to the
    // texture after that is reproduced by the recorded draws, clears and uploads and not by a
    // second copy.
    return ids_[t] = int(rec_.textures.size()) - 1;
  }

  void Copy(const GLTexture& t, RecTexture& r) {
    // This goes around the device, so the active unit and the texture bound to unit 0 are noted
    // and put back. The device would otherwise go on drawing with a binding it does not know
    // about.
    GLint active = 0, bound = 0;
    gl_.glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    gl_.glActiveTexture(GL_TEXTURE0);
    gl_.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    gl_.glBindTexture(GL_TEXTURE_2D, t.texture);
    const bool compressed = GpuFormat_IsCompressed(t.format);
    const FormatInfo f = FormatToGL(t.format);
    for (int level = 0; level < t.levels; ++level) {
      // Each level halves both sides and stops at 1: a 64x32 texture has level 5 at 2x1 and level
      // 6 at 1x1. Without the lower limit the short side would reach 0 and the level would get no
      // storage to read into.
      const int w = std::max(1, t.width >> level), h = std::max(1, t.height >> level);
      std::vector<uint8_t>& texels = r.data.emplace_back(LevelBytes(t.format, w, h));
      if (compressed) extra_.glGetCompressedTexImage(GL_TEXTURE_2D, level, texels.data());
      else extra_.glGetTexImage(GL_TEXTURE_2D, level, f.format, f.type, texels.data());
    }
    gl_.glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    gl_.glActiveTexture(GLenum(active));
    // A depth buffer the device has not stored yet holds what a fresh one holds (and the whole
    // stencil clear it keeps for then), which the replay's fresh renderbuffer gets.
    if (t.depthStored) CopyDepthStencil(t, r);
    else if (t.depthStencil && t.stencilBehind)
      r.depthStencil.assign(size_t(t.width) * size_t(t.height), uint32_t(t.stencilValue & 0xFF));
    // GL can hold several error flags, so the loop takes them all. One error is enough to drop
    // everything copied: a texture that is partly right would make the replay differ in ways that
    // are hard to trace, while an empty one is counted in `unknown`.
    bool failed = false;
    while (gl_.glGetError() != GL_NO_ERROR) failed = true;
    if (failed) {
      r.data.clear();
      r.depthStencil.clear();
      ++rec_.unknown;
    }
  }

  // A renderbuffer cannot be read directly, so it is attached to a temporary framebuffer and read
  // from there. Only the read binding changes, and it is put back, so the draw target of the
  // device stays as it was.
  void CopyDepthStencil(const GLTexture& t, RecTexture& r) {
    GLint read = 0;
    gl_.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    GLuint fbo = 0;
    gl_.glGenFramebuffers(1, &fbo);
    gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    gl_.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depthStencil);
    // One word per pixel with the depth in the upper 24 bits and the stencil in the lowest 8: a
    // word of 0xFFFFFF05 is the farthest depth with stencil 5. RestoreDepthStencil() uploads the
    // words in the same packing.
    r.depthStencil.assign(size_t(t.width) * size_t(t.height), 0);
    gl_.glReadPixels(0, 0, t.width, t.height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, r.depthStencil.data());
    gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    gl_.glDeleteFramebuffers(1, &fbo);
  }

  FrameRecording& rec_;
  GLFunctions gl_;
  ExtraGL extra_;
  bool glOk_ = false;
  // The bound targets, stages, viewport, program and slots are followed at all times, not just
  // while recording, because Touch() writes them out as the state a frame starts with.
  GpuTexture* colour_[4] = {};
  GpuTexture* depth_ = nullptr;
  GpuTexture* stages_[8] = {};
  GpuRect viewport_ = {0, 0, 0, 0};
  int userProgram_ = 0;
  // Indexed by slot, holding device handles; 0 means nothing is bound.
  std::vector<int> slots_;
  std::unordered_map<int, ProgramSource> programs_;
  // The current bytes of each live constant buffer and static vertex buffer, by device handle.
  std::unordered_map<int, std::vector<uint8_t>> buffers_, statics_;
  // From device texture to index in the recording. This map and the three below it are valid for
  // one recording, and Touch() empties them when the next begins.
  std::unordered_map<GpuTexture*, int> ids_;
  std::unordered_map<int, int> programIds_, bufferIds_, staticIds_;
};

// The recording sits on the heap so that its address stays fixed; the RecordingDevice keeps a
// reference to it. For that reason recording_ is made once here and only its contents are
// replaced.
FrameRecorder::FrameRecorder() : recording_(std::make_unique<FrameRecording>()) {}

// ---------------------------------------------------------------- the recorder

FrameRecorder& FrameRecorder::Install() {
  // Lives until the program ends, as the device refers to its recording. Later calls return the
  // same recorder and install nothing twice.
  static FrameRecorder recorder;
  if (!g_recorder) {
    // Set before the wrapper is handed over, since the wrapper reads it as soon as a device is
    // made.
    g_recorder = &recorder;
    if (Display_GetDevice())
      std::fprintf(stderr, "FrameRecorder: installed after the display's device was made, which stays unwatched: "
                           "install it before the game starts\n");
    Display_SetDeviceWrapper(
        [](IGraphicsDevice* device) -> IGraphicsDevice* { return new RecordingDevice(device, *g_recorder->recording_); });
  }
  return recorder;
}

// The earlier recording stays in place until the next frame's first call resets it, but Done()
// turns false at once, and with it the counts and FramePixels() stop answering.
void FrameRecorder::Arm() {
  recording_->phase = recording_->betweenFrames ? Phase::kAwaitStart : Phase::kAwaitEnd;
}
void FrameRecorder::DropTexels() {
  // Swapping with an empty vector gives the memory back, which clear() would not. The counts, the
  // operations and the picture stay, so the recorder still reports on the frame. The flag set
  // after the loop makes Prepare refuse, as a replay from here would start with textures without
  // contents.
  for (RecTexture& r : recording_->textures) {
    std::vector<std::vector<uint8_t>>().swap(r.data);
    std::vector<uint32_t>().swap(r.depthStencil);
  }
  recording_->texelsDropped = true;
}
bool FrameRecorder::Done() const { return recording_->phase == Phase::kDone; }
// This and the counters below report 0 until a recording is finished, so a caller does not pick up
// the numbers of a frame still being recorded.
size_t FrameRecorder::DrawCount() const { return Done() ? recording_->drawCount : 0; }
size_t FrameRecorder::VertexCount() const { return Done() ? recording_->vertexCount : 0; }
size_t FrameRecorder::ProgramCount() const { return Done() ? recording_->programs.size() : 0; }
size_t FrameRecorder::TextureCount() const { return Done() ? recording_->textures.size() : 0; }
size_t FrameRecorder::UnknownCount() const { return Done() ? recording_->unknown : 0; }
// On false the three outputs are left untouched: the frame is not finished, or its pixels could
// not be read at Present.
bool FrameRecorder::FramePixels(std::vector<uint32_t>& out, int& w, int& h) const {
  if (!Done() || recording_->picture.empty()) return false;
  out = recording_->picture;
  w = recording_->width;
  h = recording_->height;
  return true;
}

// The largest difference in one channel of one pixel, from 0 to 255; 0xFF102030 against 0xFF132030
// gives 3. Pictures of different size give 256, which no real difference reaches, so a check
// against a limit fails for them too. Two empty pictures count as equal.
int FrameReplay_MaxDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return 256;
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int c = 0; c < 32; c += 8) most = std::max(most, std::abs(int((a[i] >> c) & 0xFF) - int((b[i] >> c) & 0xFF)));
  return most;
}

// ---------------------------------------------------------------- the replay

namespace {

// Compares exactly the fields that ApplyOutput() sets. A field added there has to be added here as
// well, or a draw that changes only that field would keep the setting of the draw before it.
// Matrices, fog and lights are left out, as they travel as uniforms.
bool SameOutput(const GpuDrawState& a, const GpuDrawState& b) {
  const auto key = [](const GpuDrawState& s) {
    return std::tie(s.blendEnable, s.srcBlend, s.destBlend, s.srcBlendAlpha, s.destBlendAlpha, s.colourWriteMask,
                    s.depthEnable, s.depthWrite, s.depthFunc, s.stencilEnable, s.stencilFail, s.stencilDepthFail,
                    s.stencilPass, s.stencilFunc, s.stencilRef, s.stencilReadMask, s.stencilWriteMask, s.fillMode,
                    s.cullMode);
  };
  return key(a) == key(b);
}

// The GL state the device keeps between its calls: read before the replay, put back after it.
struct KeptState {
  // The fields have no values until Save() has run, so Restore() must follow a Save() on the same
  // object. Prepare and Submit each wrap their GL work in such a pair, and the device then finds
  // the state it believes is set.
  GLint program, drawFbo, readFbo, vao, arrayBuffer, uniformBuffer, renderbuffer, active;
  // `blend` holds source and destination for colour, then the same for alpha. `stencil` holds
  // function, reference, read mask, the three operations in the order glStencilOp takes them, and
  // the write mask.
  GLint viewport[4], scissor[4], blend[4], depthFunc, stencil[7], polygon[2], cullMode;
  GLboolean scissorOn, blendOn, depthOn, stencilOn, cullOn, colourMask[4], depthMask;
  GLint textures[8], samplers[8];
  std::vector<GLint> slots;

  void Save(GLFunctions& gl, const ExtraGL& extra, int slotCount) {
    const std::pair<GLenum, GLint*> ints[] = {
        {GL_CURRENT_PROGRAM, &program},      {GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo},
        {GL_READ_FRAMEBUFFER_BINDING, &readFbo}, {GL_VERTEX_ARRAY_BINDING, &vao},
        {GL_ARRAY_BUFFER_BINDING, &arrayBuffer}, {GL_UNIFORM_BUFFER_BINDING, &uniformBuffer},
        {GL_RENDERBUFFER_BINDING, &renderbuffer}, {GL_ACTIVE_TEXTURE, &active},
        {GL_VIEWPORT, viewport},             {GL_SCISSOR_BOX, scissor},
        {GL_BLEND_SRC_RGB, &blend[0]},       {GL_BLEND_DST_RGB, &blend[1]},
        {GL_BLEND_SRC_ALPHA, &blend[2]},     {GL_BLEND_DST_ALPHA, &blend[3]},
        {GL_DEPTH_FUNC, &depthFunc},         {GL_STENCIL_FUNC, &stencil[0]},
        {GL_STENCIL_REF, &stencil[1]},       {GL_STENCIL_VALUE_MASK, &stencil[2]},
        {GL_STENCIL_FAIL, &stencil[3]},      {GL_STENCIL_PASS_DEPTH_FAIL, &stencil[4]},
        {GL_STENCIL_PASS_DEPTH_PASS, &stencil[5]}, {GL_STENCIL_WRITEMASK, &stencil[6]},
        {GL_POLYGON_MODE, polygon},          {GL_CULL_FACE_MODE, &cullMode}};
    // GL may write one or two values for the polygon mode, hence the array and the preset second
    // entry. Restore() applies the first to both faces.
    polygon[1] = 0;
    for (const auto& [name, at] : ints) gl.glGetIntegerv(name, at);
    scissorOn = gl.glIsEnabled(GL_SCISSOR_TEST);
    blendOn = gl.glIsEnabled(GL_BLEND);
    depthOn = gl.glIsEnabled(GL_DEPTH_TEST);
    stencilOn = gl.glIsEnabled(GL_STENCIL_TEST);
    cullOn = gl.glIsEnabled(GL_CULL_FACE);
    gl.glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    gl.glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    // Texture and sampler bindings are read through the active unit, so the loop steps through the
    // units and the active one is put back after it. Saving therefore leaves the GL state as it
    // was.
    for (int i = 0; i < 8; ++i) {
      gl.glActiveTexture(GL_TEXTURE0 + GLenum(i));
      gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[i]);
      gl.glGetIntegerv(GL_SAMPLER_BINDING, &samplers[i]);
    }
    gl.glActiveTexture(GLenum(active));
    slots.assign(size_t(slotCount), 0);
    for (int i = 0; i < slotCount; ++i) extra.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, GLuint(i), &slots[size_t(i)]);
  }

  void Restore(GLFunctions& gl) const {
    gl.glUseProgram(GLuint(program));
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo));
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo));
    gl.glBindVertexArray(GLuint(vao));
    gl.glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
    // glBindBufferBase also changes the general uniform buffer binding, so that one is put back
    // after the loop and not before it.
    for (size_t i = 0; i < slots.size(); ++i) gl.glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(i), GLuint(slots[i]));
    gl.glBindBuffer(GL_UNIFORM_BUFFER, GLuint(uniformBuffer));
    gl.glBindRenderbuffer(GL_RENDERBUFFER, GLuint(renderbuffer));
    for (int i = 0; i < 8; ++i) {
      gl.glActiveTexture(GL_TEXTURE0 + GLenum(i));
      gl.glBindTexture(GL_TEXTURE_2D, GLuint(textures[i]));
      gl.glBindSampler(GLuint(i), GLuint(samplers[i]));
    }
    gl.glActiveTexture(GLenum(active));
    gl.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    gl.glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    const std::pair<GLenum, GLboolean> caps[] = {
        {GL_SCISSOR_TEST, scissorOn}, {GL_BLEND, blendOn}, {GL_DEPTH_TEST, depthOn},
        {GL_STENCIL_TEST, stencilOn}, {GL_CULL_FACE, cullOn}};
    for (const auto& [cap, on] : caps) on ? gl.glEnable(cap) : gl.glDisable(cap);
    gl.glBlendFuncSeparate(GLenum(blend[0]), GLenum(blend[1]), GLenum(blend[2]), GLenum(blend[3]));
    gl.glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    gl.glDepthMask(depthMask);
    gl.glDepthFunc(GLenum(depthFunc));
    gl.glStencilFunc(GLenum(stencil[0]), stencil[1], GLuint(stencil[2]));
    gl.glStencilOp(GLenum(stencil[3]), GLenum(stencil[4]), GLenum(stencil[5]));
    gl.glStencilMask(GLuint(stencil[6]));
    gl.glPolygonMode(GL_FRONT_AND_BACK, GLenum(polygon[0]));
    gl.glCullFace(GLenum(cullMode));
  }
};

struct BuiltinProgram {
  // 0 means not built yet. A uniform the linker removed stays at -1, and GL ignores values set at
  // location -1, so most uploads need no test.
  GLuint id = 0;
  GLint world = -1, worldView = -1, wvp = -1, fogStart = -1, rcpFogRange = -1, lighting = -1, ambient = -1,
        dirPos = -1, dirColour = -1, pointPos = -1, pointColour = -1, fogColour = -1, alphaRef = -1;
};

// Everything about a draw that can be worked out ahead, so that Submit() compares no states and
// looks nothing up. `state` points into the replay's own const recording, which does not move
// while the plans are in use.
struct DrawPlan {
  GLuint program;
  const BuiltinProgram* builtin;  // null for a user program
  GLuint vao;
  GLenum mode;
  GLint first;
  GLsizei count;
  const GpuDrawState* state;
  // `output` says whether blending, depth, stencil and the like differ from what is set when the
  // draw comes up; `uniforms` says whether the built-in program still holds the values of another
  // state. Both are worked out for the recorded order, so no operation may be skipped or moved
  // without its state changes.
  bool output, uniforms;
  // Bit i stands for stage i: 0x09 means that stages 0 and 3 get new settings.
  uint8_t samplers;  // stages whose sampling changes
};

// A built-in program's key is shader * kVariantCount + variant. The same key indexes the built
// programs and the last uploads, and it makes up the front part of the streams.
constexpr int kBuiltinKeys = int(kGpuShaderCount) * int(kVariantCount);

}  // namespace

struct FrameReplay::Impl {
  explicit Impl(const FrameRecording& r) : rec(r) {}
  ~Impl() { Release(); }

  const FrameRecording rec;  // a copy: the recorder may record again
  GLFunctions gl;
  ExtraGL extra;
  std::unique_ptr<GLShaderPrograms> shaders;  // user programs and constant buffers
  bool ready = false;
  int slotCount = 0;
  float maxAniso = 0.0f;
  // Indexed by recorded texture id. An entry of `depths` is 0 for a texture without a depth
  // buffer, which TargetFbo() tests for.
  std::vector<GLuint> textures, depths;  // beside the recorded textures
  std::vector<int> programs, buffers;    // handles in `shaders`
  BuiltinProgram builtins[kBuiltinKeys];
  GLuint quadProgram = 0, quadVao = 0, quadBuffer = 0;
  GLint quadMatrix = -1, quadTextured = -1;
  std::vector<GpuQuadVertex> quadVertices;
  // One stream of vertices per program: the built-in variants, then the user programs.
  struct Stream {
    // The buffer's name is made while planning so that vertex arrays can refer to it. Its storage
    // is filled from `data` on each Submit().
    GLuint buffer = 0;
    std::vector<uint8_t> data;
  };
  std::vector<Stream> streams;
  std::vector<GLuint> statics;
  struct Vao {
    GLuint source;
    int layout, stride, program;
    GLuint id;
  };
  std::vector<Vao> vaos;
  GLuint backFbo = 0;
  std::vector<std::pair<std::vector<int>, GLuint>> fbos;  // by colour and depth ids
  std::vector<GLuint> targetFbos;                          // beside the recorded targets
  std::vector<GLbitfield> clearMasks;                      // beside the recorded clears
  std::vector<DrawPlan> plans;                             // beside the recorded draws
  GLuint samplers[8] = {};
  // Counts GL errors over the replay's whole life, as neither Prepare nor Submit sets it back. A
  // caller that wants the errors of one submission compares before and after.
  size_t errors = 0;
  int smallSide = 0;                       // targets this small on both sides are left out
  int probeFrom = 0;                       // draws of this many vertices and more are probed
  FrameReplayProbe probe = FrameReplayProbe::kScissored;
  std::vector<int> flatPrograms;           // beside the recorded programs, made when first probed
  int boundLevels[8] = {};                 // the levels of the texture bound to each stage
  std::vector<FrameReplayOpCost>* costs = nullptr;  // each op finished and timed when set

  // Counts the pending errors and leaves the queue empty, so they are not taken for errors of
  // whoever calls GL next.
  void Drain() {
    while (gl.glGetError() != GL_NO_ERROR) ++errors;
  }

  bool Prepare();
  void Submit();
  void Release();

  GLuint Compile(GLenum type, const std::string& source);
  GLuint Link(GLuint vs, GLuint fs);
  const BuiltinProgram* Builtin(int shader, int variant);
  void MakeTexture(size_t i);
  void RestoreDepthStencil(const RecTexture& r, GLuint renderbuffer);
  GLuint TargetFbo(const TargetsOp& t, bool* hasDepth, bool* complete);
  GLuint VertexArray(GLuint source, int layout, int stride, int program);
  void Feed(const GpuVertexElement& e, GLuint location, int stride);
  void ApplyOutput(const GpuDrawState& s);
  void ApplySampler(int stage, const GpuSamplerState& s);
  void UploadUniforms(const BuiltinProgram& p, const GpuDrawState& s);
  // The back buffer has id -1 here and is never small. With a limit of 256 a 256x256 target is
  // left out, while one of 512x128 stays, since both sides have to be within it.
  bool Small(int texture) const {
    return texture >= 0 && rec.textures[size_t(texture)].width <= smallSide &&
           rec.textures[size_t(texture)].height <= smallSide;
  }
  bool PlanDraws();
  // Before (`on`) and after a probed draw: its probe's change made and undone.
  void Probe(const DrawOp& d, bool on);
};

// ---------------------------------------------------------------- programs, textures and targets

GLuint FrameReplay::Impl::Compile(GLenum type, const std::string& source) {
  // Returns 0 when the source does not compile, and Link() takes that as a value, so the two can
  // be nested without a check in between.
  const GLuint s = gl.glCreateShader(type);
  const char* text = source.c_str();
  gl.glShaderSource(s, 1, &text, nullptr);
  gl.glCompileShader(s);
  GLint ok = 0;
  gl.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    gl.glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint FrameReplay::Impl::Link(GLuint vs, GLuint fs) {
  // Link() owns both shaders in every case. If only one compiled, it is deleted here, so the
  // nested calls leave nothing behind.
  if (!vs || !fs) {
    if (vs) gl.glDeleteShader(vs);
    if (fs) gl.glDeleteShader(fs);
    return 0;
  }
  GLuint id = gl.glCreateProgram();
  gl.glAttachShader(id, vs);
  gl.glAttachShader(id, fs);
  gl.glLinkProgram(id);
  // The shaders are still attached, so GL keeps them as long as the program needs them and frees
  // them along with it.
  gl.glDeleteShader(vs);
  gl.glDeleteShader(fs);
  GLint ok = 0;
  gl.glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (!ok) {
    gl.glDeleteProgram(id);
    id = 0;
  }
  return id;
}

// A built-in pair's variant from the same sources the device builds it from.
const BuiltinProgram* FrameReplay::Impl::Builtin(int shader, int variant) {
  // Built at first use and kept under its key. A null result means that the pair has no source or
  // did not build, which ends the planning and makes Prepare fail.
  BuiltinProgram& p = builtins[shader * kVariantCount + variant];
  if (p.id) return &p;
  const BuiltinShaderSource src = BuiltinShaders_Get(shader);
  if (!src.vertex) return nullptr;
  // GLSL wants #version ahead of everything else, so this head is put in front of the source text,
  // and the switches for fog and alpha test follow it. Each combination becomes a program of its
  // own.
  const std::string head = std::string("#version 330 core\n#define KF_FOG ") + ((variant & kVariantFog) ? "1" : "0") +
                           "\n#define KF_ALPHA_TEST " + ((variant & kVariantAlphaTest) ? "1" : "0") + "\n";
  p.id = Link(Compile(GL_VERTEX_SHADER, head + src.vertex), Compile(GL_FRAGMENT_SHADER, head + src.fragment));
  if (!p.id) return nullptr;
  const std::pair<GLint*, const char*> names[] = {
      {&p.world, "uWorld"},         {&p.worldView, "uWorldView"},       {&p.wvp, "uWorldViewProjection"},
      {&p.fogStart, "uFogStart"},   {&p.rcpFogRange, "uRcpFogRange"},   {&p.lighting, "uLightingEnable"},
      {&p.ambient, "uAmbient"},     {&p.dirPos, "uDirPosRange"},        {&p.dirColour, "uDirColour"},
      {&p.pointPos, "uPointPosRange"}, {&p.pointColour, "uPointColour"}, {&p.fogColour, "uFogColour"},
      {&p.alphaRef, "uAlphaRef"}};
  for (const auto& [at, name] : names) *at = gl.glGetUniformLocation(p.id, name);
  gl.glUseProgram(p.id);
  // Sampler uniforms belong to the program, so setting unit 0 once is enough for all later draws.
  // The program has to be current for it; Prepare puts the device's program back at the end.
  gl.glUniform1i(gl.glGetUniformLocation(p.id, "uTexture"), 0);
  return &p;
}

// A copy of a recorded texture with the device's sampling defaults, and its depth buffer.
void FrameReplay::Impl::MakeTexture(size_t i) {
  const RecTexture& r = rec.textures[i];
  const bool compressed = GpuFormat_IsCompressed(r.format);
  const FormatInfo f = FormatToGL(r.format);
  gl.glGenTextures(1, &textures[i]);
  gl.glBindTexture(GL_TEXTURE_2D, textures[i]);
  for (int level = 0; level < r.levels; ++level) {
    const int w = std::max(1, r.width >> level), h = std::max(1, r.height >> level);
    // A level without recorded texels gives null. glTexImage2D then allocates the level with unset
    // contents; the compressed call gets a zero-filled block of the right size instead, allocated
    // only in that case.
    const void* texels = size_t(level) < r.data.size() ? r.data[size_t(level)].data() : nullptr;
    if (compressed) {
      const std::vector<uint8_t> blank(texels ? 0 : LevelBytes(r.format, w, h), 0);
      gl.glCompressedTexImage2D(GL_TEXTURE_2D, level, CompressedToGL(r.format), w, h, 0,
                                GLsizei(LevelBytes(r.format, w, h)), texels ? texels : blank.data());
    } else {
      gl.glTexImage2D(GL_TEXTURE_2D, level, f.internal, w, h, 0, f.format, f.type, texels);
    }
  }
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // Limits the texture to the levels it really has. Samplers always use filters with mip levels,
  // and without this limit a texture with one level would be incomplete and could not be sampled.
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, r.levels - 1);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, r.levels > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (r.depth) {
    gl.glGenRenderbuffers(1, &depths[i]);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, depths[i]);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, r.width, r.height);
    // Without recorded values the renderbuffer stays as freshly allocated.
    if (!r.depthStencil.empty()) RestoreDepthStencil(r, depths[i]);
  }
}

// The depth and stencil a target held when the frame first touched it, into its renderbuffer:
// through a depth texture, since a renderbuffer takes no texels, and a blit.
void FrameReplay::Impl::RestoreDepthStencil(const RecTexture& r, GLuint renderbuffer) {
  // The function is called from the middle of MakeTexture, so it puts the framebuffer and texture
  // bindings back itself and does not leave that to Prepare.
  GLint read = 0, draw = 0, bound = 0;
  gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  GLuint texture = 0, fbos[2] = {};
  gl.glGenTextures(1, &texture);
  gl.glBindTexture(GL_TEXTURE_2D, texture);
  // The internal format equals that of the renderbuffer, because GL copies depth and stencil
  // between framebuffers only when both sides have the same format. Such a blit also has to use
  // GL_NEAREST.
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, r.width, r.height, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                  r.depthStencil.data());
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.glGenFramebuffers(2, fbos);
  // The temporary texture is the source in fbos[0], the target's renderbuffer the destination in
  // fbos[1]. Deleting both framebuffers afterwards does not touch the renderbuffer, which now
  // holds the values.
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbos[0]);
  gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbos[1]);
  gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
  gl.glBlitFramebuffer(0, 0, r.width, r.height, 0, 0, r.width, r.height, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                       GL_NEAREST);
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
  gl.glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  gl.glDeleteFramebuffers(2, fbos);
  gl.glDeleteTextures(1, &texture);
}

// One framebuffer per set of targets the frame binds; the back buffer's when nothing is.
GLuint FrameReplay::Impl::TargetFbo(const TargetsOp& t, bool* hasDepth, bool* complete) {
  const bool anyColour = t.colour[0] >= 0 || t.colour[1] >= 0 || t.colour[2] >= 0 || t.colour[3] >= 0;
  // A depth owner without a depth buffer counts as no depth at all. With no colour either, the set
  // then falls back to the back buffer.
  const bool depth = t.depth >= 0 && depths[size_t(t.depth)] != 0;
  *complete = true;
  if (!anyColour && !depth) {
    *hasDepth = true;
    return backFbo;
  }
  *hasDepth = depth;
  // The key uses -1 for a missing depth buffer, so sets that differ only in an owner without one
  // share a framebuffer. `complete` stays true for a framebuffer found again: an incomplete one
  // has already ended the planning.
  const std::vector<int> key = {t.colour[0], t.colour[1], t.colour[2], t.colour[3], depth ? t.depth : -1};
  for (const auto& [k, fbo] : fbos)
    if (k == key) return fbo;
  GLuint fbo = 0;
  gl.glGenFramebuffers(1, &fbo);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  GLenum buffers[4];
  for (int i = 0; i < 4; ++i) {
    const GLenum attachment = GL_COLOR_ATTACHMENT0 + GLenum(i);
    const int c = t.colour[i];
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, c >= 0 ? textures[size_t(c)] : 0, 0);
    // Empty attachments are switched off as draw buffers while the others keep their position, so
    // a shader's output 2 still goes to target 2 when target 1 is missing.
    buffers[i] = c >= 0 ? attachment : GL_NONE;
  }
  gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                               depth ? depths[size_t(t.depth)] : 0);
  gl.glDrawBuffers(4, buffers);
  *complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  fbos.emplace_back(key, fbo);
  return fbo;
}

void FrameReplay::Impl::Feed(const GpuVertexElement& e, GLuint location, int stride) {
  // With a buffer bound, GL takes this pointer as a byte offset into it. The call ties the
  // attribute to whatever GL_ARRAY_BUFFER is bound, so VertexArray() binds the source first.
  const void* at = reinterpret_cast<const void*>(uintptr_t(e.offset));
  // Types 1 to 4 are that many floats. The rest are four bytes: type 5 is scaled, so 255 arrives
  // as 1.0, and type 6 is not, so 255 arrives as 255.0.
  if (e.type >= 1 && e.type <= 4) gl.glVertexAttribPointer(location, e.type, GL_FLOAT, GL_FALSE, stride, at);
  else gl.glVertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, e.type == 5 ? GL_TRUE : GL_FALSE, stride, at);
  gl.glEnableVertexAttribArray(location);
}

// The layout's elements at the program's locations, read as the device reads them: the
// program's own locations first, then the fixed ones it leaves free.
GLuint FrameReplay::Impl::VertexArray(GLuint source, int layout, int stride, int program) {
  // Found again by all four values, since the same buffer may be read with different layouts and
  // each program may want its inputs at other locations. `program` is the index in the recording,
  // -1 for the built-in pairs.
  for (const Vao& v : vaos)
    if (v.source == source && v.layout == layout && v.stride == stride && v.program == program) return v.id;
  Vao v = {source, layout, stride, program, 0};
  gl.glGenVertexArrays(1, &v.id);
  gl.glBindVertexArray(v.id);
  gl.glBindBuffer(GL_ARRAY_BUFFER, source);
  const std::vector<GpuVertexElement>& elements = rec.layouts[size_t(layout)].elements;
  // Accepts only known types whose bytes end within the stride: three floats at offset 12 need 24
  // bytes, so they fit a stride of 24 and are left out at 20. An element that does not fit is not
  // fed, and the shader reads GL's constant value there.
  const auto fits = [&](const GpuVertexElement& e) {
    const unsigned size = e.type >= 1 && e.type <= 4 ? 4u * e.type : 4u;
    return e.type >= 1 && e.type <= 6 && e.offset + size <= unsigned(stride);
  };
  bool used[kAttribCount] = {};
  if (program >= 0)
    for (const GLInputLocation& in : shaders->Layout(programs[size_t(program)])) {
      // Taken even when no element matches, so the second pass cannot put an unrelated element at
      // a location the program has given a meaning. The first element with the right usage and
      // index decides, whether it fits or not.
      used[in.location] = true;
      for (const GpuVertexElement& e : elements)
        if (e.usage == in.usage && e.semanticIndex == in.semanticIndex) {
          if (fits(e)) Feed(e, in.location, stride);
          break;
        }
    }
  for (const GpuVertexElement& e : elements) {
    // A negative location means that this usage has no fixed place. When two elements lead to the
    // same one, the first keeps it.
    const int location = BuiltinAttribute_For(e.usage, e.semanticIndex);
    if (location < 0 || used[location] || !fits(e)) continue;
    used[location] = true;
    Feed(e, GLuint(location), stride);
  }
  vaos.push_back(v);
  return v.id;
}

// ---------------------------------------------------------------- planning and preparing

// Each draw's program, vertices and the state it changes, from the frame's start in order.
bool FrameReplay::Impl::PlanDraws() {
  // Sized once before the loop, so the references to streams taken below stay valid. Built-in keys
  // come first, and recorded program p has the stream kBuiltinKeys + p.
  streams.assign(kBuiltinKeys + rec.programs.size(), {});
  statics.assign(rec.staticBuffers.size(), 0);
  for (size_t i = 0; i < statics.size(); ++i) {
    gl.glGenBuffers(1, &statics[i]);
    gl.glBindBuffer(GL_ARRAY_BUFFER, statics[i]);
    const std::vector<uint8_t>& bytes = rec.staticBuffers[i];
    // An empty buffer still gets one byte of storage and no data, so that its vertex arrays refer
    // to a buffer that exists.
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(std::max<size_t>(bytes.size(), 1)), bytes.empty() ? nullptr : bytes.data(),
                    GL_STATIC_DRAW);
  }
  for (Stream& s : streams) gl.glGenBuffers(1, &s.buffer);
  // These follow what Submit() will have set at the same point of the frame, as indices into
  // rec.states. -1 means not known and makes the next draw set it. An operation that changes such
  // state in Submit() needs its reset here, as the clear and the quad have.
  int lastOutput = -1, lastSampler[8], lastUpload[kBuiltinKeys];
  std::fill(std::begin(lastSampler), std::end(lastSampler), -1);
  std::fill(std::begin(lastUpload), std::end(lastUpload), -1);
  bool hasDepth = true;
  plans.clear();
  clearMasks.clear();
  targetFbos.clear();
  for (const Op& op : rec.ops) {
    if (op.kind == OpKind::kTargets) {
      bool complete = true;
      // One entry per targets operation, in order; Submit() walks through them with a counter of
      // its own. hasDepth carries on to the clears that follow until the targets change.
      targetFbos.push_back(TargetFbo(rec.targets[op.index], &hasDepth, &complete));
      if (!complete) return false;
    } else if (op.kind == OpKind::kClear) {
      const ClearOp& c = rec.clears[op.index];
      GLbitfield mask = (c.flags & kGpuClearColour) ? GL_COLOR_BUFFER_BIT : 0;
      // Depth and stencil are cleared only where the bound target has them. The mask may end up 0,
      // and Submit() then skips the clear.
      if (hasDepth && (c.flags & kGpuClearDepth)) mask |= GL_DEPTH_BUFFER_BIT;
      if (hasDepth && (c.flags & kGpuClearStencil)) mask |= GL_STENCIL_BUFFER_BIT;
      clearMasks.push_back(mask);
      lastOutput = -1;  // the clear opens the write masks
    } else if (op.kind == OpKind::kQuad) {
      lastOutput = -1;  // the quad turns blending, depth, culling and sampler 0 off
      lastSampler[0] = -1;
    } else if (op.kind == OpKind::kDraw) {
      const DrawOp& d = rec.draws[op.index];
      const GpuDrawState& s = rec.states[size_t(d.state)];
      DrawPlan p = {};
      // No copy is made: rec is const and lives as long as the plans.
      p.state = &s;
      p.mode = TopologyToGL(d.topology);
      p.count = d.count;
      int key;
      if (d.program >= 0) {
        // A user program gets its values from the constant buffers, which are replayed as
        // operations, so `uniforms` stays false for it.
        key = kBuiltinKeys + d.program;
        p.program = shaders->Name(programs[size_t(d.program)]);
      } else {
        const int variant = (s.fogEnable ? kVariantFog : 0) | (s.alphaTestEnable ? kVariantAlphaTest : 0);
        key = d.shader * kVariantCount + variant;
        p.builtin = Builtin(d.shader, variant);
        if (!p.builtin) return false;
        p.program = p.builtin->id;
        // GL keeps uniforms per program, so the last upload is remembered per key. If programs A,
        // B and A again draw with serials 5, 6 and 5, the third draw needs no upload, although B
        // ran in between.
        p.uniforms = lastUpload[key] < 0 || rec.states[size_t(lastUpload[key])].serial != s.serial;
        lastUpload[key] = d.state;
      }
      GLuint source;
      if (d.staticBuffer >= 0) {
        source = statics[size_t(d.staticBuffer)];
        p.first = d.first;
      } else {
        // Whole vertices from the stream's start, so the draw starts at offset / stride.
        Stream& stream = streams[size_t(key)];
        // Rounds the start up to a whole number of strides, because glDrawArrays counts from the
        // buffer's beginning in vertices. With 100 bytes used and a stride of 24 the draw starts
        // at byte 120, so `first` is 5. The gap is filled with zeros and never drawn.
        const size_t at = (stream.data.size() + size_t(d.stride) - 1) / size_t(d.stride) * size_t(d.stride);
        stream.data.resize(at);
        stream.data.insert(stream.data.end(), rec.blob.begin() + std::ptrdiff_t(d.vertexOffset),
                           rec.blob.begin() + std::ptrdiff_t(d.vertexOffset + size_t(d.count) * size_t(d.stride)));
        source = stream.buffer;
        p.first = GLint(at / size_t(d.stride));
      }
      // The vertex array stores only the buffer's name, so it can be made now although the stream
      // is still growing and is uploaded later.
      p.vao = VertexArray(source, d.layout, d.stride, d.program);
      p.output = lastOutput < 0 || !SameOutput(rec.states[size_t(lastOutput)], s);
      if (p.output) lastOutput = d.state;
      // Each stage is compared with the settings last applied to that same stage, which may come
      // from an earlier draw than the previous one.
      for (int i = 0; i < 8; ++i)
        if (lastSampler[i] < 0 ||
            std::memcmp(&rec.states[size_t(lastSampler[i])].samplers[i], &s.samplers[i], sizeof(GpuSamplerState))) {
          p.samplers |= uint8_t(1u << i);
          lastSampler[i] = d.state;
        }
      plans.push_back(p);
    }
  }
  return true;
}

bool FrameReplay::Impl::Prepare() {
  // Makes it possible to prepare again: everything from an earlier run is freed before anything
  // new is made.
  Release();
  if (rec.phase != Phase::kDone || rec.textures.empty() || rec.texelsDropped) return false;
  if (!gl.Load(Lookup, nullptr) || !extra.Load()) return false;
  // The number of constant buffer slots the frame touches. KeptState saves and restores just
  // these, so it must be known before the first Save(), here and in Submit().
  for (const BindOp& b : rec.bufferBinds) slotCount = std::max(slotCount, b.slot + 1);
  KeptState kept;
  kept.Save(gl, extra, slotCount);
  // Texture creation and the later steps bind on the active unit, which the device may have left
  // anywhere.
  gl.glActiveTexture(GL_TEXTURE0);
  shaders = std::make_unique<GLShaderPrograms>(gl);
  textures.assign(rec.textures.size(), 0);
  depths.assign(rec.textures.size(), 0);
  for (size_t i = 0; i < rec.textures.size(); ++i) MakeTexture(i);
  gl.glGenFramebuffers(1, &backFbo);
  // The replay draws into a framebuffer built from texture 0 and its depth buffer, so the window's
  // own back buffer is left alone and the result can be read back by ReadPixels.
  gl.glBindFramebuffer(GL_FRAMEBUFFER, backFbo);
  gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
  gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depths[0]);
  bool ok = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  for (const ProgramSource& source : rec.programs) {
    // Desc() writes the names' addresses into the record, which the const recording does not
    // allow, so a copy provides the text for this one call.
    ProgramSource copy = source;
    char log[512];
    // The handle is stored even when creation failed, since draws find their program by position.
    // The failure ends Prepare through `ok`.
    programs.push_back(shaders->Create(copy.Desc(), log, sizeof(log)));
    if (programs.back() <= 0) ok = false;
  }
  for (int bytes : rec.bufferSizes) buffers.push_back(shaders->CreateBuffer(bytes));
  gl.glGenSamplers(8, samplers);
  // The largest anisotropy, where the driver has any (an error otherwise, taken off here).
  Drain();
  const size_t before = errors;
  // Where the driver does not know this value the error is taken off and the limit becomes 0,
  // which makes ApplySampler() leave anisotropy alone.
  gl.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &maxAniso);
  while (gl.glGetError() != GL_NO_ERROR) maxAniso = 0.0f;
  errors = before;
  if (!rec.quads.empty()) {
    quadProgram = Link(Compile(GL_VERTEX_SHADER, kQuadVertexSource), Compile(GL_FRAGMENT_SHADER, kQuadFragmentSource));
    if (!quadProgram) ok = false;
    quadMatrix = gl.glGetUniformLocation(quadProgram, "uWorldViewProjection");
    quadTextured = gl.glGetUniformLocation(quadProgram, "uTextured");
    gl.glUseProgram(quadProgram);
    gl.glUniform1i(gl.glGetUniformLocation(quadProgram, "uTexture"), 0);
    // Kept in the order of rec.quads, so that Submit() can draw quad i from vertex 4 * i. The
    // vertices are uploaded again on each Submit(), like the streams.
    for (const QuadOp& q : rec.quads) quadVertices.insert(quadVertices.end(), q.vertices, q.vertices + 4);
    gl.glGenVertexArrays(1, &quadVao);
    gl.glGenBuffers(1, &quadBuffer);
    gl.glBindVertexArray(quadVao);
    gl.glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    const GLsizei stride = sizeof(GpuQuadVertex);
    // Attribute 0 is three floats at the start of the vertex, 1 the two floats from `u` on, and 2
    // the four colour bytes scaled to 0..1. The locations have to agree with the quad's vertex
    // shader.
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GpuQuadVertex, u)));
    gl.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                             reinterpret_cast<void*>(offsetof(GpuQuadVertex, colour)));
    for (GLuint a = 0; a < 3; ++a) gl.glEnableVertexAttribArray(a);
  }
  // Last, because planning looks up the textures, depth buffers and program handles made above. It
  // is skipped after a failure, when some of them are missing.
  if (ok) ok = PlanDraws();
  kept.Restore(gl);
  Drain();
  ready = ok && errors == before;
  return ok;
}

// ---------------------------------------------------------------- submitting

void FrameReplay::Impl::ApplyOutput(const GpuDrawState& s) {
  // Sets every field that SameOutput() compares, without checking what is set already; the plan's
  // `output` flag decides whether it is called at all.
  s.blendEnable ? gl.glEnable(GL_BLEND) : gl.glDisable(GL_BLEND);
  gl.glBlendFuncSeparate(BlendFactor(s.srcBlend, false), BlendFactor(s.destBlend, false), BlendFactor(s.srcBlendAlpha, true),
                         BlendFactor(s.destBlendAlpha, true));
  // Bits 1, 2, 4 and 8 are red, green, blue and alpha: a mask of 7 writes the colour and leaves
  // alpha alone.
  gl.glColorMask((s.colourWriteMask & 1) != 0, (s.colourWriteMask & 2) != 0, (s.colourWriteMask & 4) != 0,
                 (s.colourWriteMask & 8) != 0);
  s.depthEnable ? gl.glEnable(GL_DEPTH_TEST) : gl.glDisable(GL_DEPTH_TEST);
  gl.glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
  gl.glDepthFunc(CompareToGL(s.depthFunc));
  s.stencilEnable ? gl.glEnable(GL_STENCIL_TEST) : gl.glDisable(GL_STENCIL_TEST);
  // Masks are cut to the 8 bits the stencil buffer has.
  gl.glStencilFunc(CompareToGL(s.stencilFunc), s.stencilRef, s.stencilReadMask & 0xFFu);
  gl.glStencilOp(StencilOpToGL(s.stencilFail), StencilOpToGL(s.stencilDepthFail), StencilOpToGL(s.stencilPass));
  gl.glStencilMask(s.stencilWriteMask & 0xFFu);
  gl.glPolygonMode(GL_FRONT_AND_BACK, s.fillMode == 1 || s.fillMode == 2 ? GL_LINE : GL_FILL);
  // Front faces are clockwise on this context, so mode 1 culls the front ones.
  if (s.cullMode == 1 || s.cullMode == 2) {
    gl.glEnable(GL_CULL_FACE);
    gl.glCullFace(s.cullMode == 1 ? GL_FRONT : GL_BACK);
  } else {
    gl.glDisable(GL_CULL_FACE);
  }
}

void FrameReplay::Impl::ApplySampler(int stage, const GpuSamplerState& s) {
  const GLuint id = samplers[stage];
  // Mip filter 2 asks for anisotropic sampling, which replaces the minifying and magnifying
  // filters with linear ones further down.
  const bool aniso = s.mipFilter == 2;
  GLenum minFilter = s.minFilter == 1 ? (s.mipFilter == 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                      : (s.mipFilter == 1 ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  GLenum magFilter = s.magFilter == 1 ? GL_LINEAR : GL_NEAREST;
  if (aniso) minFilter = GL_LINEAR_MIPMAP_LINEAR, magFilter = GL_LINEAR;
  gl.glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
  gl.glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, GLint(magFilter));
  // Zero repeats, and every other value clamps to the edge.
  gl.glSamplerParameteri(id, GL_TEXTURE_WRAP_S, s.addressU ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  gl.glSamplerParameteri(id, GL_TEXTURE_WRAP_T, s.addressV ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  gl.glSamplerParameterf(id, GL_TEXTURE_MIN_LOD, s.minLod);
  gl.glSamplerParameterf(id, GL_TEXTURE_MAX_LOD, s.maxLod);
  gl.glSamplerParameterf(id, GL_TEXTURE_LOD_BIAS, s.mipBias);
  // A limit of 0 means that the driver has no anisotropy. Otherwise the value is held between 1
  // and the limit: 16 becomes 8 on a driver that allows 8, and 0 becomes 1. Filters other than the
  // anisotropic one set it back to 1, as the sampler object is reused.
  if (maxAniso > 0.0f)
    gl.glSamplerParameterf(id, GL_TEXTURE_MAX_ANISOTROPY, aniso ? std::clamp(float(s.maxAniso), 1.0f, maxAniso) : 1.0f);
  // Bound each time, because a quad takes the sampler off stage 0. Each stage has one sampler
  // object that is changed in place.
  gl.glBindSampler(GLuint(stage), id);
}

void FrameReplay::Impl::UploadUniforms(const BuiltinProgram& p, const GpuDrawState& s) {
  // glUniform calls go to the program in use, so Submit() selects the draw's program before
  // calling this.
  gl.glUniformMatrix4fv(p.wvp, 1, GL_FALSE, s.worldViewProjection);
  gl.glUniformMatrix4fv(p.world, 1, GL_FALSE, s.world);
  gl.glUniformMatrix4fv(p.worldView, 1, GL_FALSE, s.worldView);
  gl.glUniform1f(p.fogStart, s.fogStart);
  gl.glUniform1f(p.rcpFogRange, s.rcpFogRange);
  gl.glUniform3fv(p.fogColour, 1, s.fogColour);
  gl.glUniform1f(p.alphaRef, s.alphaRef);
  // A program without the lighting switch has no use for the lights, so packing them is skipped.
  if (p.lighting < 0) return;
  float dirPos[32], dirColour[32], pointPos[32], pointColour[32];
  for (int i = 0; i < 8; ++i) {
    // Eight lights of each kind are packed as groups of four floats: three for position or
    // direction, the fourth for the range. Light 2 fills entries 8 to 10, and its range is at 11.
    std::memcpy(dirPos + i * 4, s.dirLights[i].posdir, sizeof(float) * 3);
    dirPos[i * 4 + 3] = s.dirLights[i].range;
    std::memcpy(dirColour + i * 4, s.dirLights[i].colour, sizeof(float) * 4);
    std::memcpy(pointPos + i * 4, s.pointLights[i].posdir, sizeof(float) * 3);
    pointPos[i * 4 + 3] = s.pointLights[i].range;
    std::memcpy(pointColour + i * 4, s.pointLights[i].colour, sizeof(float) * 4);
  }
  gl.glUniform1i(p.lighting, s.lightingEnable ? 1 : 0);
  gl.glUniform4fv(p.ambient, 1, s.ambient);
  gl.glUniform4fv(p.dirPos, 8, dirPos);
  gl.glUniform4fv(p.dirColour, 8, dirColour);
  gl.glUniform4fv(p.pointPos, 8, pointPos);
  gl.glUniform4fv(p.pointColour, 8, pointColour);
}

void FrameReplay::Impl::Submit() {
  // Without a successful Prepare there is nothing to draw with, and the call does nothing, not
  // even clearing a list of costs.
  if (!ready) return;
  KeptState kept;
  kept.Save(gl, extra, slotCount);
  // Every stream is handed to GL again on each submission, in one upload per program and not one
  // per draw. Empty streams belong to programs that draw from static buffers only, or not at all.
  for (const Stream& s : streams)
    if (!s.data.empty()) {
      gl.glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
      gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.data.size()), s.data.data(), GL_STREAM_DRAW);
    }
  if (!quadVertices.empty()) {
    gl.glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quadVertices.size() * sizeof(GpuQuadVertex)), quadVertices.data(),
                    GL_STREAM_DRAW);
  }
  // Between operations unit 0 is active and the scissor test is off. Each case below relies on
  // this and puts it back when it needs something else.
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glDisable(GL_SCISSOR_TEST);
  // No real program has this start value, so the first draw always selects its own. `stage0` is
  // the texture the frame has on unit 0, which quads and texture uploads disturb and then bind
  // again.
  GLuint program = ~0u, stage0 = 0;
  std::fill(std::begin(boundLevels), std::end(boundLevels), 0);
  // These step through targetFbos, clearMasks and plans, which hold one entry per operation of
  // their kind. They advance for operations left out as well, or all later ones would use the
  // wrong entry.
  size_t targets = 0, clears = 0, draws = 0;
  int target = -1;  // the recorded colour texture drawn into
  bool leftOut = false;
  if (costs) {
    costs->clear();
    // Waits for the uploads above and any earlier work, so that their time is not charged to the
    // first operation.
    gl.glFinish();
  }
  auto from = std::chrono::steady_clock::now();
  for (const Op& op : rec.ops) {
    if (op.kind == OpKind::kTargets) {
      // Set ahead of the switch, so the targets operation itself already counts towards the target
      // it binds. Only the first colour target decides whether the following calls are left out.
      target = rec.targets[op.index].colour[0];
      leftOut = Small(target);
    }
    // A call left out still makes its state changes: the later calls were planned after them.
    switch (op.kind) {
      case OpKind::kTargets:
        // While calls are left out the previous framebuffer stays bound, which is harmless because
        // no clear, draw or quad reaches GL until a target that counts is bound.
        if (!leftOut) gl.glBindFramebuffer(GL_FRAMEBUFFER, targetFbos[targets]);
        ++targets;
        break;
      case OpKind::kViewport: {
        const GpuRect& r = rec.viewports[op.index];
        gl.glViewport(r.x, r.y, r.width, r.height);
        break;
      }
      case OpKind::kClear: {
        const ClearOp& c = rec.clears[op.index];
        // The counter moves on before the test, since a clear with an empty mask has an entry too.
        const GLbitfield mask = clearMasks[clears++];
        if (!mask) break;
        // Clears ignore the write masks and the scissor, as on the device.
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The masks stay open after the clear. PlanDraws() accounts for that by making the next
        // draw set its whole output state.
        gl.glDepthMask(GL_TRUE);
        gl.glStencilMask(0xFF);
        if (c.hasArea) {
          gl.glEnable(GL_SCISSOR_TEST);
          gl.glScissor(c.area.x, c.area.y, c.area.width, c.area.height);
        }
        if (c.hasColour) gl.glClearColor(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
        gl.glClearDepth(c.depth);
        gl.glClearStencil(c.stencil);
        if (!leftOut) gl.glClear(mask);
        if (c.hasArea) gl.glDisable(GL_SCISSOR_TEST);
        break;
      }
      case OpKind::kQuad: {
        const QuadOp& q = rec.quads[op.index];
        // With the depth and stencil tests off GL writes neither buffer, so their masks need no
        // change here. The next draw sets its output state and the sampler of stage 0 again, as
        // planned.
        for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_STENCIL_TEST}) gl.glDisable(cap);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        gl.glBindSampler(0, 0);
        // Noting the program here makes the next draw select its own again.
        gl.glUseProgram(program = quadProgram);
        gl.glUniformMatrix4fv(quadMatrix, 1, GL_FALSE, q.wvp);
        gl.glUniform1i(quadTextured, q.texture >= 0 ? 1 : 0);
        gl.glBindTexture(GL_TEXTURE_2D, q.texture >= 0 ? textures[size_t(q.texture)] : 0);
        gl.glBindVertexArray(quadVao);
        if (!leftOut) gl.glDrawArrays(GL_TRIANGLE_STRIP, GLint(op.index * 4), 4);
        // The quad's texture went to unit 0, so the one the frame has bound there comes back for
        // the draws that follow.
        gl.glBindTexture(GL_TEXTURE_2D, stage0);
        break;
      }
      case OpKind::kDraw: {
        const DrawPlan& p = plans[draws++];
        if (p.output) ApplyOutput(*p.state);
        for (int i = 0; i < 8; ++i)
          if (p.samplers & (1u << i)) ApplySampler(i, p.state->samplers[i]);
        // Selected before the uniforms, which go to the program in use, and skipped when the
        // program is already current.
        if (p.program != program) gl.glUseProgram(program = p.program);
        if (p.uniforms) UploadUniforms(*p.builtin, *p.state);
        gl.glBindVertexArray(p.vao);
        const DrawOp& d = rec.draws[op.index];
        // A threshold of 0 switches probing off. The probe's change is made just before the draw
        // and undone right after it, so the plans of later draws still hold.
        const bool probed = probeFrom > 0 && p.count >= probeFrom && !leftOut;
        if (probed) Probe(d, true);
        if (!leftOut) gl.glDrawArrays(p.mode, p.first, p.count);
        if (probed) Probe(d, false);
        break;
      }
      case OpKind::kBindTexture: {
        const BindOp& b = rec.textureBinds[op.index];
        const GLuint name = b.target >= 0 ? textures[size_t(b.target)] : 0;
        // Remembered for the probe that changes the filters of textures with a single level.
        if (b.slot < 8) boundLevels[b.slot] = b.target >= 0 ? rec.textures[size_t(b.target)].levels : 0;
        if (b.slot == 0) {
          stage0 = name;
          gl.glBindTexture(GL_TEXTURE_2D, name);
        } else {
          gl.glActiveTexture(GL_TEXTURE0 + GLenum(b.slot));
          gl.glBindTexture(GL_TEXTURE_2D, name);
          gl.glActiveTexture(GL_TEXTURE0);
        }
        break;
      }
      case OpKind::kBindBuffer: {
        const BindOp& b = rec.bufferBinds[op.index];
        shaders->Bind(b.slot, b.target >= 0 ? buffers[size_t(b.target)] : 0);
        break;
      }
      case OpKind::kUploadBuffer: {
        const UploadOp& u = rec.bufferUploads[op.index];
        // Runs at its place in the order, so that draws before and after an upload in one frame
        // see different contents, as they did when recorded.
        shaders->Upload(buffers[size_t(u.target)], rec.blob.data() + u.offset, int(u.bytes));
        break;
      }
      case OpKind::kUploadTexture: {
        const UploadOp& u = rec.textureUploads[op.index];
        // The texture's own format decides between the two calls, while the recorded format
        // describes the pixels, as an upload may bring RGBA8 into a texture of another format.
        const int format = rec.textures[size_t(u.target)].format;
        const void* texels = rec.blob.data() + u.offset;
        gl.glBindTexture(GL_TEXTURE_2D, textures[size_t(u.target)]);
        if (GpuFormat_IsCompressed(format)) {
          gl.glCompressedTexSubImage2D(GL_TEXTURE_2D, u.level, u.rect.x, u.rect.y, u.rect.width, u.rect.height,
                                       CompressedToGL(format), GLsizei(u.bytes), texels);
        } else {
          const FormatInfo f = FormatToGL(u.format);
          gl.glTexSubImage2D(GL_TEXTURE_2D, u.level, u.rect.x, u.rect.y, u.rect.width, u.rect.height, f.format,
                             f.type, texels);
        }
        gl.glBindTexture(GL_TEXTURE_2D, stage0);
        break;
      }
    }
    if (costs) {
      // GL only queues work, so the clock is read after everything has finished. The wait is part
      // of each figure, and the parts can add up to more than the frame takes when submitted in
      // one go.
      gl.glFinish();
      const auto now = std::chrono::steady_clock::now();
      FrameReplayOpCost c;
      // The position in the recorded operations, which is also what DrawDescription() takes.
      c.op = size_t(&op - rec.ops.data());
      c.kind = kOpKindNames[int(op.kind)];
      c.target = target;
      if (target >= 0) {
        c.width = rec.textures[size_t(target)].width;
        c.height = rec.textures[size_t(target)].height;
      }
      if (op.kind == OpKind::kDraw) {
        c.vertices = rec.draws[op.index].count;
        c.program = rec.draws[op.index].program;
      }
      if (op.kind == OpKind::kQuad) c.vertices = 4;
      c.ms = std::chrono::duration<double, std::milli>(now - from).count();
      costs->push_back(c);
      // The next operation is timed from here, so the little work of storing this cost falls into
      // the next figure.
      from = now;
    }
  }
  kept.Restore(gl);
  Drain();
}

void FrameReplay::Impl::Probe(const DrawOp& d, bool on) {
  switch (probe) {
    case FrameReplayProbe::kScissored:
      if (on) {
        // With a single pixel left to write, the draw keeps its vertex work and loses nearly all
        // of its fragment work. The difference in time to a normal run shows which of the two
        // weighs more.
        gl.glEnable(GL_SCISSOR_TEST);
        gl.glScissor(0, 0, 1, 1);
      } else {
        gl.glDisable(GL_SCISSOR_TEST);
      }
      break;
    case FrameReplayProbe::kFlatFragments: {
      // Built-in programs have no recorded source to change, so their draws run as they are.
      if (d.program < 0) break;
      flatPrograms.resize(rec.programs.size(), 0);
      int& flat = flatPrograms[size_t(d.program)];
      // Made at the first probed draw of each program, in the middle of a submission, so the first
      // run with this probe also pays for compiling. Run it once before timing.
      if (!flat) {
        ProgramSource copy = rec.programs[size_t(d.program)];
        // Only the fragment shader is replaced, with one that writes a constant colour. The vertex
        // shader and the inputs stay the same, so the planned vertex arrays are still used.
        copy.fragment = "#version 330 core\nout vec4 out_Colour;\nvoid main() { out_Colour = vec4(0.5); }\n";
        char log[512];
        flat = shaders->Create(copy.Desc(), log, sizeof(log));
      }
      // After the draw the planned program is selected again, which keeps the current program in
      // step with what Submit() has noted.
      if (flat > 0) gl.glUseProgram(on ? shaders->Name(flat) : shaders->Name(programs[size_t(d.program)]));
      break;
    }
    case FrameReplayProbe::kSingleLevelFilters: {
      const GpuSamplerState* state = rec.states[size_t(d.state)].samplers;
      for (int i = 0; i < 8; ++i) {
        // Concerns stages whose texture has a single level and whose sampling is not anisotropic.
        // For these the filters between mip levels are swapped for plain ones, to see what
        // choosing a level costs.
        if (boundLevels[i] != 1 || state[i].mipFilter == 2) continue;
        if (!on) {
          // Sets the whole sampler again from the draw's state, which the plans of later draws
          // assume to be in effect.
          ApplySampler(i, state[i]);
          continue;
        }
        gl.glSamplerParameteri(samplers[i], GL_TEXTURE_MIN_FILTER, state[i].minFilter == 1 ? GL_LINEAR : GL_NEAREST);
      }
      break;
    }
  }
}

// ---------------------------------------------------------------- release and the public calls

void FrameReplay::Impl::Release() {
  // The functions have not been loaded, so Prepare never got far enough to make a GL object. This
  // matters for a replay that is destroyed without being prepared. Otherwise the context has to be
  // current, as for Prepare.
  if (!gl.glDeleteTextures) return;
  for (size_t i = 0; i < textures.size(); ++i) {
    if (textures[i]) gl.glDeleteTextures(1, &textures[i]);
    // Both lists are filled to the same length by Prepare, so one index serves both.
    if (depths[i]) gl.glDeleteRenderbuffers(1, &depths[i]);
  }
  textures.clear();
  depths.clear();
  // These handles belong to `shaders`, which releases them with the recorded programs just below.
  flatPrograms.clear();
  if (shaders) shaders->ReleaseAll();
  shaders.reset();
  programs.clear();
  buffers.clear();
  for (BuiltinProgram& p : builtins) {
    if (p.id) gl.glDeleteProgram(p.id);
    p = BuiltinProgram{};
  }
  if (quadProgram) gl.glDeleteProgram(quadProgram);
  if (quadVao) gl.glDeleteVertexArrays(1, &quadVao);
  if (quadBuffer) gl.glDeleteBuffers(1, &quadBuffer);
  quadProgram = quadVao = quadBuffer = 0;
  quadVertices.clear();
  for (Stream& s : streams)
    if (s.buffer) gl.glDeleteBuffers(1, &s.buffer);
  streams.clear();
  for (GLuint b : statics)
    if (b) gl.glDeleteBuffers(1, &b);
  statics.clear();
  for (const Vao& v : vaos) gl.glDeleteVertexArrays(1, &v.id);
  vaos.clear();
  for (const auto& f : fbos) gl.glDeleteFramebuffers(1, &f.second);
  fbos.clear();
  if (backFbo) gl.glDeleteFramebuffers(1, &backFbo);
  backFbo = 0;
  // The eight are made in one call, so the first tells whether they exist.
  if (samplers[0]) gl.glDeleteSamplers(8, samplers);
  std::fill(std::begin(samplers), std::end(samplers), 0u);
  plans.clear();
  ready = false;
}

// Copies the recording as it stands, so record the frame to its end first: from an unfinished one
// Prepare returns false. The recorder may then be armed again without affecting this replay.
FrameReplay::FrameReplay(const FrameRecorder& recorder) : impl_(std::make_unique<Impl>(recorder.Recording())) {}
FrameReplay::~FrameReplay() = default;
bool FrameReplay::Prepare() { return impl_->Prepare(); }
void FrameReplay::Submit() { impl_->Submit(); }
// Takes effect at the next Submit() without preparing again, since the plans cover every draw. 0
// leaves nothing out.
void FrameReplay::LeaveOutTargetsUpTo(int side) { impl_->smallSide = side; }

std::string FrameReplay::DrawDescription(size_t at) const {
  const FrameRecording& rec = impl_->rec;
  // Anything but the index of a draw gives an empty text, so a caller can pass each operation of a
  // cost list without sorting them first.
  if (at >= rec.ops.size() || rec.ops[at].kind != OpKind::kDraw) return {};
  int bound[8] = {-1, -1, -1, -1, -1, -1, -1, -1}, target = -1, depth = -1;
  // Goes through the operations before the draw to find what is bound at that point. As the
  // recording begins with the targets and all eight stages, state from before the frame is covered
  // too.
  for (size_t i = 0; i < at; ++i) {
    const Op& op = rec.ops[i];
    if (op.kind == OpKind::kTargets) {
      target = rec.targets[op.index].colour[0];
      depth = rec.targets[op.index].depth;
    } else if (op.kind == OpKind::kBindTexture && rec.textureBinds[op.index].slot < 8) {
      bound[rec.textureBinds[op.index].slot] = rec.textureBinds[op.index].target;
    }
  }
  const GpuDrawState& s = rec.states[size_t(rec.draws[rec.ops[at].index].state)];
  std::string text;
  char part[200];
  auto texture = [&](int t) {
    if (t < 0) return std::string("none");
    const RecTexture& r = rec.textures[size_t(t)];
    char d[80];
    // Text longer than the buffer is cut off by snprintf and not written past its end.
    std::snprintf(d, sizeof d, "%d (%dx%d, %d levels, format %d%s)", t, r.width, r.height, r.levels, r.format,
                  r.depth ? ", depth" : "");
    return std::string(d);
  };
  std::snprintf(part, sizeof part, "into %s, depth %s; blend %d (%d %d), depth test %d write %d func %d, cull %d\n",
                texture(target).c_str(), texture(depth).c_str(), s.blendEnable, s.srcBlend, s.destBlend, s.depthEnable,
                s.depthWrite, s.depthFunc, s.cullMode);
  text += part;
  for (int i = 0; i < 8; ++i) {
    if (bound[i] < 0) continue;
    const GpuSamplerState& m = s.samplers[i];
    std::snprintf(part, sizeof part, "      stage %d: %s; filters mag %d min %d mip %d, address %d %d, lod %g..%g bias %g, aniso %d\n",
                  i, texture(bound[i]).c_str(), m.magFilter, m.minFilter, m.mipFilter, m.addressU, m.addressV, m.minLod,
                  m.maxLod, m.mipBias, m.maxAniso);
    text += part;
  }
  return text;
}

// Applies to each following Submit() until changed: draws with at least this many vertices are
// probed, and 0 turns it off.
void FrameReplay::ProbeDrawsFrom(int vertices, FrameReplayProbe how) {
  impl_->probeFrom = vertices;
  impl_->probe = how;
}

void FrameReplay::SubmitTimingEachCall(std::vector<FrameReplayOpCost>& costs) {
  // Set for this one call only, so that later submissions run without waiting after each
  // operation. `costs` is emptied and filled by Submit(), one entry per operation; with a replay
  // that is not ready it stays as it was.
  impl_->costs = &costs;
  impl_->Submit();
  impl_->costs = nullptr;
}

// Reads the replay's own back buffer, bottom row first, so it is meant to follow a Submit(). The
// packing is that of FramePixels(), which lets FrameReplay_MaxDifference() compare the two.
bool FrameReplay::ReadPixels(std::vector<uint32_t>& out, int& w, int& h) {
  Impl& m = *impl_;
  if (!m.ready) return false;
  w = m.rec.textures[0].width;
  h = m.rec.textures[0].height;
  out.assign(size_t(w) * size_t(h), 0);
  GLint read = 0;
  m.gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  m.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m.backFbo);
  // The read buffer is part of the framebuffer object bound just above, so this changes nothing
  // for the device's own.
  m.gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
  m.gl.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  m.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
  m.Drain();
  return true;
}

size_t FrameReplay::ErrorCount() const { return impl_->errors; }
