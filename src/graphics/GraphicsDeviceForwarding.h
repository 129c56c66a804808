#pragma once
// A device that passes every call on to the device it wraps (and owns): the base of wrappers
// that watch the calls going to a device, installed with Display_SetDeviceWrapper. A wrapper
// overrides what it watches and calls the base.
#include "graphics/GraphicsDevice.h"

class ForwardingGraphicsDevice : public IGraphicsDevice {
 public:
  explicit ForwardingGraphicsDevice(IGraphicsDevice* inner) : inner_(inner) {}
  ~ForwardingGraphicsDevice() override { delete inner_; }
  ForwardingGraphicsDevice(const ForwardingGraphicsDevice&) = delete;
  ForwardingGraphicsDevice& operator=(const ForwardingGraphicsDevice&) = delete;

  IGraphicsDevice* Inner() const { return inner_; }

  GpuDeviceKind Kind() const override { return inner_->Kind(); }
  const char* RendererName() const override { return inner_->RendererName(); }
  bool IsSoftware() const override { return inner_->IsSoftware(); }
  int MaxTextureSize() const override { return inner_->MaxTextureSize(); }
  unsigned MultisampleMask() const override { return inner_->MultisampleMask(); }
  bool ResizeBackBuffer(int width, int height) override { return inner_->ResizeBackBuffer(width, height); }
  int BackBufferWidth() const override { return inner_->BackBufferWidth(); }
  int BackBufferHeight() const override { return inner_->BackBufferHeight(); }
  GpuTexture* CreateTexture(int width, int height, int format, unsigned flags, int mipLevels) override {
    return inner_->CreateTexture(width, height, format, flags, mipLevels);
  }
  void ReleaseTexture(GpuTexture* texture) override { inner_->ReleaseTexture(texture); }
  bool UploadPixels(GpuTexture* texture, int x, int y, int width, int height, const void* rgba) override {
    return inner_->UploadPixels(texture, x, y, width, height, rgba);
  }
  bool UploadLevel(GpuTexture* texture, int level, int x, int y, int width, int height,
                   const void* pixels) override {
    return inner_->UploadLevel(texture, level, x, y, width, height, pixels);
  }
  int TextureWidth(const GpuTexture* texture) const override { return inner_->TextureWidth(texture); }
  int TextureHeight(const GpuTexture* texture) const override { return inner_->TextureHeight(texture); }
  bool TextureHasDepth(const GpuTexture* texture) const override { return inner_->TextureHasDepth(texture); }
  void SetRenderTargets(GpuTexture* const colour[4], GpuTexture* depthOwner) override {
    inner_->SetRenderTargets(colour, depthOwner);
  }
  void SetViewport(const GpuRect& rect) override { inner_->SetViewport(rect); }
  void Clear(unsigned flags, const float rgba[4], float depth, int stencil, const GpuRect* area) override {
    inner_->Clear(flags, rgba, depth, stencil, area);
  }
  void DrawQuad(const GpuQuadVertex vertices[4], GpuTexture* texture, const Matrix& worldViewProjection) override {
    inner_->DrawQuad(vertices, texture, worldViewProjection);
  }
  bool DrawVertices(int topology, int vertexKind, const GpuVertexElement* elements, int elementCount, int stride,
                    const void* vertices, int count, GpuBuiltinShader shader, const GpuDrawState& state) override {
    return inner_->DrawVertices(topology, vertexKind, elements, elementCount, stride, vertices, count, shader, state);
  }
  void ForgetVertexKind(int vertexKind) override { inner_->ForgetVertexKind(vertexKind); }
  void BindTexture(int stage, GpuTexture* texture) override { inner_->BindTexture(stage, texture); }
  int CreateProgram(const GpuProgramDesc& desc, char* log, int logSize) override {
    return inner_->CreateProgram(desc, log, logSize);
  }
  void ReleaseProgram(int program) override { inner_->ReleaseProgram(program); }
  void SetUserProgram(int program) override { inner_->SetUserProgram(program); }
  int CreateConstantBuffer(int bytes) override { return inner_->CreateConstantBuffer(bytes); }
  void ReleaseConstantBuffer(int buffer) override { inner_->ReleaseConstantBuffer(buffer); }
  void UploadConstantBuffer(int buffer, const void* data, int bytes) override {
    inner_->UploadConstantBuffer(buffer, data, bytes);
  }
  void BindConstantBuffer(int slot, int buffer) override { inner_->BindConstantBuffer(slot, buffer); }
  bool ReadPixels(GpuTexture* texture, int x, int y, int width, int height, void* out) override {
    return inner_->ReadPixels(texture, x, y, width, height, out);
  }
  bool ReadDepth(GpuTexture* texture, int x, int y, float* out) override { return inner_->ReadDepth(texture, x, y, out); }
  bool ReadStencil(GpuTexture* texture, int x, int y, uint8_t* out) override {
    return inner_->ReadStencil(texture, x, y, out);
  }
  bool Present(int interval) override { return inner_->Present(interval); }
  bool HasOutput() const override { return inner_->HasOutput(); }
  bool WaitForVBlank(float refreshHz) override { return inner_->WaitForVBlank(refreshHz); }
  bool CheckLost() override { return inner_->CheckLost(); }
  void Finish() override { inner_->Finish(); }
  void CheckErrors(const char* call, const char* file, int line) override { inner_->CheckErrors(call, file, line); }
  bool ReadTexels(GpuTexture* texture, int format, int x, int y, int width, int height, void* out) override {
    return inner_->ReadTexels(texture, format, x, y, width, height, out);
  }
  bool WriteTexels(GpuTexture* texture, int format, int x, int y, int width, int height, const void* in) override {
    return inner_->WriteTexels(texture, format, x, y, width, height, in);
  }
  int CreateVertexBuffer(const void* data, int bytes, int stride) override {
    return inner_->CreateVertexBuffer(data, bytes, stride);
  }
  void ReleaseVertexBuffer(int buffer) override { inner_->ReleaseVertexBuffer(buffer); }
  bool DrawVertexBuffer(int buffer, int topology, int vertexKind, const GpuVertexElement* elements, int elementCount,
                        int stride, int first, int count, GpuBuiltinShader shader,
                        const GpuDrawState& state) override {
    return inner_->DrawVertexBuffer(buffer, topology, vertexKind, elements, elementCount, stride, first, count,
                                    shader, state);
  }
  bool DrawVertexBufferRuns(int buffer, int topology, int vertexKind, const GpuVertexElement* elements,
                            int elementCount, int stride, const int* firsts, const int* counts, int runs,
                            GpuBuiltinShader shader, const GpuDrawState& state) override {
    return inner_->DrawVertexBufferRuns(buffer, topology, vertexKind, elements, elementCount, stride, firsts, counts,
                                        runs, shader, state);
  }
  void SetUserProgramOutput(const GpuProgramOutput& output) override { inner_->SetUserProgramOutput(output); }
  void SetScissor(const GpuRect& rect) override { inner_->SetScissor(rect); }
  bool SupportsRenderFormat(int format) const override { return inner_->SupportsRenderFormat(format); }
  bool MakeMultisampled(GpuTexture* texture, int samples) override { return inner_->MakeMultisampled(texture, samples); }
  void SettleTexture(GpuTexture* texture) override { inner_->SettleTexture(texture); }
  void PrepareForScene() override { inner_->PrepareForScene(); }

 protected:
  IGraphicsDevice* inner_;
};
