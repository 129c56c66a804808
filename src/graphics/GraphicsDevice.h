#pragma once
// The device the graphics layer draws through: stands in for the Direct3D 11 device, its
// context and the swap chain. Direct3D's conventions hold on every device: pixel (0, 0)
// is the top-left, read-back gives the top row first, depth runs 0 to 1 and clockwise
// triangles face the viewer. `gl/` is the OpenGL device, `null/` one that draws nothing.
#include <cstdint>

struct HostWindow;
struct Matrix;

// A device-side image: colour storage, and a depth-stencil buffer when asked for.
struct GpuTexture;

// Texture formats by surface format code (6 RGBA8, 9 R16F, 10 R32F, 11 RGBA4, 12 R8,
// 13 RG8, 14 RGBA16F, 15 RGBA32F).
enum GpuFormat : int {
  kGpuFormatRGBA8 = 6,
  kGpuFormatR16F = 9,
  kGpuFormatR32F = 10,
  kGpuFormatRGBA4 = 11,
  kGpuFormatR8 = 12,
  kGpuFormatRG8 = 13,
  kGpuFormatRGBA16F = 14,
  kGpuFormatRGBA32F = 15,
};
bool GpuFormat_IsKnown(int format);
// Block-compressed formats 1-2 (BC1), 3-4 (BC2) and 5 (BC3): plain textures only, never
// targets. Uploads are the blocks, one byte per pixel as counted (BC1 uses the first half).
bool GpuFormat_IsCompressed(int format);
// Bytes of a w x h level of a compressed format.
int GpuFormat_CompressedBytes(int format, int width, int height);
// Bytes per pixel of a known format's uploads (4 for RGBA8 and R32F, 2 for R16F, RGBA4 and
// RG8, 1 for R8, 8 for RGBA16F, 16 for RGBA32F).
int GpuFormat_BytesPerPixel(int format);

enum GpuTextureFlags : unsigned {
  kGpuTextureRenderTarget = 2u,
  kGpuTextureDepthBuffer = 4u,
};

enum GpuClearFlags : unsigned {
  kGpuClearColour = 1u,
  kGpuClearDepth = 2u,
  kGpuClearStencil = 4u,
};

struct GpuRect {
  int x, y, width, height;
};

// One vertex of the device's own quads (clears and blits): position, texture coordinates
// and a colour word (red in the low byte).
struct GpuQuadVertex {
  float x, y, z;
  float u, v;
  uint32_t colour;
};

// One element of a vertex layout: element type (1-4 floats, 5 colour bytes, 6 unsigned
// bytes), usage code (1 position, 2 colour, 3 normal, 4 texture coordinate, ...), the index
// among elements of the same usage, and the byte offset in the vertex.
struct GpuVertexElement {
  uint8_t type;
  uint8_t usage;
  uint8_t semanticIndex;
  uint8_t reserved;
  uint32_t offset;
};

// The built-in shader pairs that stand in for the fixed-function pipeline.
enum GpuBuiltinShader : int {
  kGpuShaderColour = 0,    // position, colour
  kGpuShaderTextured = 1,  // position, colour, texture coordinates
  kGpuShaderUnlit3D = 2,   // position, normal, colour, texture coordinates
  kGpuShaderLit3D = 3,     // the same with the light sum
  kGpuShaderCount = 4,
};

struct GpuLight {
  float posdir[3];
  float range;
  float colour[4];
};

// Sampling of one stage: filters 0 point, 1 linear (mip filter 2 anisotropic); address 0
// wrap, else clamp; level range and bias; anisotropy 1-16.
struct GpuSamplerState {
  int magFilter, minFilter, mipFilter;
  int addressU, addressV;
  float minLod, maxLod, mipBias;
  int maxAniso;
};

// What the built-in shaders and the output merger read for one draw. `serial` changes
// whenever anything else in it does, so the device uploads only when it moves.
struct GpuDrawState {
  uint64_t serial;
  float world[16];
  float worldView[16];
  float worldViewProjection[16];
  bool blendEnable;
  int srcBlend, destBlend, srcBlendAlpha, destBlendAlpha;  // runner blend factor codes
  unsigned colourWriteMask;                                // bits 0-3: red, green, blue, alpha
  bool alphaTestEnable;
  float alphaRef;  // 0..1
  bool fogEnable;
  float fogColour[3];
  float fogStart, rcpFogRange;
  bool lightingEnable;
  float ambient[4];
  GpuLight dirLights[8];
  GpuLight pointLights[8];
  // Depth, stencil and rasteriser; comparison and stencil-operation codes as the runner's
  // render states hold them (comparison 1 never ... 8 always; operation 1 keep, 2 zero,
  // 3 replace, 4 increment saturated, 5 decrement saturated, 6 invert, 7 increment, 8 decrement).
  bool depthEnable, depthWrite;
  int depthFunc;
  bool stencilEnable;
  int stencilFail, stencilDepthFail, stencilPass, stencilFunc, stencilRef;
  unsigned stencilReadMask, stencilWriteMask;
  int fillMode;  // 1 and 2 wireframe, else solid
  int cullMode;  // 1 culls clockwise triangles, 2 counter-clockwise, else none
  GpuSamplerState samplers[8];
};

// Primitive topologies by the batch's codes; others draw as points.
enum GpuTopology : int {
  kGpuPointList = 1,
  kGpuLineList = 2,
  kGpuLineStrip = 3,
  kGpuTriangleList = 4,
  kGpuTriangleStrip = 5,
};

// A user shader program from GLSL 330 sources: each input bound to the location the built-in
// programs use for its usage and index, uniform blocks to binding points, samplers to units.
struct GpuProgramInput {
  const char* name;
  uint8_t usage, semanticIndex;
};
struct GpuProgramBinding {
  const char* name;
  int slot;
};
struct GpuProgramDesc {
  const char* vertexSource;
  const char* fragmentSource;
  const GpuProgramInput* inputs;
  int inputCount;
  const GpuProgramBinding* blocks;
  int blockCount;
  const GpuProgramBinding* samplers;
  int samplerCount;
};

// What a user program's fragment stage outputs, as far as known: zero wherever the texture of
// `reachStage` (-1: not known) is zero within `du` across and `dv` down (texture coordinates) of
// the texture coordinate it is handed; an alpha of zero (`noAlpha`) wherever that coordinate
// lies in the unit square.
struct GpuProgramOutput {
  int reachStage = -1;
  float du = 0, dv = 0;
  bool noAlpha = false;
};

enum class GpuDeviceKind { kNull, kOpenGLWindow, kOpenGLHeadless };

class IGraphicsDevice {
 public:
  virtual ~IGraphicsDevice() = default;

  virtual GpuDeviceKind Kind() const = 0;
  // The renderer string, and whether it names a software rasteriser.
  virtual const char* RendererName() const = 0;
  virtual bool IsSoftware() const = 0;
  // Largest texture side the device takes.
  virtual int MaxTextureSize() const = 0;
  // Bits 2, 4, 8 and 16 for the sample counts that both RGBA8 colour and 24/8
  // depth-stencil render targets support.
  virtual unsigned MultisampleMask() const = 0;

  // The swap chain stand-in: an off-screen back buffer (colour plus depth-stencil) that
  // presentation copies to the window, created or resized to this size.
  virtual bool ResizeBackBuffer(int width, int height) = 0;
  virtual int BackBufferWidth() const = 0;
  virtual int BackBufferHeight() const = 0;

  virtual GpuTexture* CreateTexture(int width, int height, int format, unsigned flags, int mipLevels) = 0;
  virtual void ReleaseTexture(GpuTexture* texture) = 0;
  // Writes RGBA8 pixels (top row first, no padding) into a rectangle of an RGBA8 texture.
  virtual bool UploadPixels(GpuTexture* texture, int x, int y, int width, int height, const void* rgba) = 0;
  // Writes pixels in the texture's own format (rows packed, top row first) into a rectangle
  // of one mip level. False for a level the texture lacks or a rectangle outside it.
  virtual bool UploadLevel(GpuTexture* texture, int level, int x, int y, int width, int height,
                           const void* pixels) = 0;
  virtual int TextureWidth(const GpuTexture* texture) const = 0;
  virtual int TextureHeight(const GpuTexture* texture) const = 0;
  virtual bool TextureHasDepth(const GpuTexture* texture) const = 0;

  // Binds up to four colour targets and the depth-stencil of `depthOwner` (when it has
  // one). All null binds the back buffer with its own depth-stencil.
  virtual void SetRenderTargets(GpuTexture* const colour[4], GpuTexture* depthOwner) = 0;
  // The viewport and scissor rectangle, in pixels from the target's top-left.
  virtual void SetViewport(const GpuRect& rect) = 0;
  // Clears the bound targets inside `area` (the whole target when null), whatever the
  // write masks and scissor are; they are left as they were.
  virtual void Clear(unsigned flags, const float rgba[4], float depth, int stencil, const GpuRect* area) = 0;
  // Draws a triangle strip of four vertices with the device's own program: textured
  // (`texture` not null) or flat, blending, depth and culling off; state is left as it was.
  virtual void DrawQuad(const GpuQuadVertex vertices[4], GpuTexture* texture, const Matrix& worldViewProjection) = 0;
  // Streams `count` vertices of `stride` bytes into the device's vertex stream and draws
  // them with a built-in shader pair. `vertexKind` names the layout (a built-in size or a
  // format id); its input state is built from `elements` the first time the kind is seen
  // and cached. False (nothing drawn) when the layout gives the shader no position.
  virtual bool DrawVertices(int topology, int vertexKind, const GpuVertexElement* elements, int elementCount,
                            int stride, const void* vertices, int count, GpuBuiltinShader shader,
                            const GpuDrawState& state) = 0;
  // Drops the cached input state of a vertex kind (a deleted format).
  virtual void ForgetVertexKind(int vertexKind) = 0;
  // Binds a texture for sampling on a stage 0..7 (null unbinds).
  virtual void BindTexture(int stage, GpuTexture* texture) = 0;

  // User programs: a handle above 0, or -1 when the vertex stage does not compile and -2 when
  // the fragment stage does not or the two do not link, with the compiler's message in `log`.
  virtual int CreateProgram(const GpuProgramDesc& desc, char* log, int logSize) = 0;
  virtual void ReleaseProgram(int program) = 0;
  // The program that DrawVertices uses instead of the built-in pairs; 0 goes back to them.
  virtual void SetUserProgram(int program) = 0;
  // Constant buffers for uniform blocks: a handle above 0, or 0 when none can be made.
  virtual int CreateConstantBuffer(int bytes) = 0;
  virtual void ReleaseConstantBuffer(int buffer) = 0;
  virtual void UploadConstantBuffer(int buffer, const void* data, int bytes) = 0;
  virtual void BindConstantBuffer(int slot, int buffer) = 0;

  // Reads RGBA8 pixels of a rectangle of `texture` (the back buffer when null), top row
  // first. False when the rectangle leaves the image or the device has no pixels.
  virtual bool ReadPixels(GpuTexture* texture, int x, int y, int width, int height, void* out) = 0;
  virtual bool ReadDepth(GpuTexture* texture, int x, int y, float* out) = 0;
  virtual bool ReadStencil(GpuTexture* texture, int x, int y, uint8_t* out) = 0;

  // Copies the back buffer to the window (flipped for the window's bottom-up rows) and
  // shows it with the sync interval 0 or 1. Headless: nothing to show.
  virtual bool Present(int interval) = 0;
  // Whether a window output exists to wait for vertical blanks on.
  virtual bool HasOutput() const = 0;
  // Waits for the output's next vertical blank; false when there is no output.
  virtual bool WaitForVBlank(float refreshHz) = 0;
  // True once after the device was lost (context reset or a simulated loss).
  virtual bool CheckLost() = 0;
  // Waits for all submitted work.
  virtual void Finish() = 0;
  // Reports pending device errors of the call just made; one console line each.
  virtual void CheckErrors(const char* call, const char* file, int line) = 0;

  // Texels of any format, packed at the format's bytes per pixel, top row first; the
  // rectangle must lie inside the texture. By default only RGBA8 textures.
  virtual bool ReadTexels(GpuTexture* texture, int format, int x, int y, int width, int height, void* out) {
    return format == kGpuFormatRGBA8 && ReadPixels(texture, x, y, width, height, out);
  }
  virtual bool WriteTexels(GpuTexture* texture, int format, int x, int y, int width, int height, const void* in) {
    return format == kGpuFormatRGBA8 && UploadPixels(texture, x, y, width, height, in);
  }
  // Static vertex buffers (frozen user vertex buffers): a handle above 0 holding a copy of
  // `bytes` bytes of vertex records `stride` bytes long, or 0 when none can be made. Drawing
  // takes `count` vertices from `first` with a built-in pair as DrawVertices does, at that
  // stride. By default a device has none.
  virtual int CreateVertexBuffer(const void*, int, int) { return 0; }
  virtual void ReleaseVertexBuffer(int) {}
  virtual bool DrawVertexBuffer(int, int, int, const GpuVertexElement*, int, int, int, int, GpuBuiltinShader,
                                const GpuDrawState&) {
    return false;
  }
  // `runs` runs of a static buffer (`firsts[i]`, `counts[i]` vertices) drawn in order with the
  // same state, as DrawVertexBuffer draws one: by default one call of it a run.
  virtual bool DrawVertexBufferRuns(int buffer, int topology, int vertexKind, const GpuVertexElement* elements,
                                    int elementCount, int stride, const int* firsts, const int* counts, int runs,
                                    GpuBuiltinShader shader, const GpuDrawState& state) {
    bool drawn = false;
    for (int i = 0; i < runs; ++i)
      drawn = DrawVertexBuffer(buffer, topology, vertexKind, elements, elementCount, stride, firsts[i], counts[i],
                               shader, state) ||
              drawn;
    return drawn;
  }
  // After SetUserProgram (which forgets it): what the program is known to output, so that the
  // device may leave out fragments that can only blend nothing onto what is there.
  virtual void SetUserProgramOutput(const GpuProgramOutput&) {}
  // Only the scissor rectangle; SetViewport sets it too.
  virtual void SetScissor(const GpuRect&) {}
  // Whether textures of the format can be sampled, rendered to and blended.
  virtual bool SupportsRenderFormat(int format) const { return GpuFormat_IsKnown(format); }
  // Gives a render target multisampled storage of `samples` samples (its depth buffer too):
  // drawing goes there, and the texture receives the resolved image before it is sampled or
  // read back. False (the target stays single-sampled) when the format has no such count.
  virtual bool MakeMultisampled(GpuTexture*, int) { return false; }
  // Makes the texture's own GL image (and depth buffer) hold what was last drawn into it, where
  // drawing went elsewhere (multisampled storage, a cell of the cell atlas): for readers of
  // the GL objects beside the device.
  virtual void SettleTexture(GpuTexture*) {}
  // A scene is about to start: the device builds its own programs not built yet, over the next
  // presents, and readies what lets the scene's uploads be queued, so that its first frame
  // does neither.
  virtual void PrepareForScene() {}
};

// Makes a device: with a window, OpenGL in that window; without, OpenGL over EGL with no
// window system (never X11). Prints which renderer it uses. Null on failure.
IGraphicsDevice* GLDevice_Create(HostWindow* window);
IGraphicsDevice* NullDevice_Create();
