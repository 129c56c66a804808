// The OpenGL device's textures and render targets: the back buffer, the targets set with their
// viewport and scissor, the cell atlas and the framebuffers.
//
// Sections, in order:
//   textures                            the back buffer, texture creation, release, uploads and reads
//   depth and multisampling             depth storage, depth clears kept back, multisampled images
//   framebuffers                        targets bound, attachments, reads, the blit to the window
//   cells of the cell atlas             small targets drawn into one target, the cell atlas
#include "graphics/gl/GLTargets.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "graphics/GraphicsLog.h"
#include "graphics/gl/GLCodes.h"
#include "graphics/gl/GLDevice.h"

namespace {

using gl_codes::CompressedToGL;
using gl_codes::FormatInfo;
using gl_codes::FormatToGL;

// Levels made one call each (compressed formats, drivers without texture storage): their count.
int MakeLevels(GLFunctions& gl, bool compressed, int format, const FormatInfo& f, int width, int height,
               int mipLevels) {
  // An 8 x 2 texture asked for 10 levels gets 8 x 2, 4 x 1, 2 x 1 and 1 x 1, so 4 is returned.
  // Callers must go by this count and not by the one they asked for.
  int w = width, h = height, levels = 0;
  for (; levels < mipLevels; ++levels) {
    if (compressed) {
      // The compressed call is given zeroed blocks to read, sized by the format's own rule,
      // because the size passed to GL has to match the level's dimensions exactly.
      const std::vector<uint8_t> blank(static_cast<size_t>(GpuFormat_CompressedBytes(format, w, h)), 0);
      gl.glCompressedTexImage2D(GL_TEXTURE_2D, levels, CompressedToGL(format), w, h, 0,
                                static_cast<GLsizei>(blank.size()), blank.data());
    } else {
      gl.glTexImage2D(GL_TEXTURE_2D, levels, f.internal, w, h, 0, f.format, f.type, nullptr);
    }
    // The 1 x 1 level ends the chain. The break skips the loop's own increment, so the level just
    // made is counted here.
    if (w == 1 && h == 1) {
      ++levels;
      break;
    }
    // Each side halves rounding down and stays at 1 once there, which is GL's rule for mip sizes;
    // any other size would leave the chain incomplete.
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return levels;
}

// The bound texture's own sampling, which samplers replace at draws: its level range (without
// it a single-level texture would be incomplete and sample black), nearest, clamped.
void SetOwnParameters(GLFunctions& gl, int levels) {
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
  // A mipmap filter is chosen only where there is more than one level to pick from.
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

// Makes the three shared framebuffers: targetFbo_ for combinations of targets, readFbo_ for the
// reading side of copies and resolveFbo_ for the drawing side. The back buffer's, the cell atlas's
// and each texture's own are made when first needed.
void GLTargets::Create() {
  gl_.glGenFramebuffers(1, &targetFbo_);
  gl_.glGenFramebuffers(1, &readFbo_);
  gl_.glGenFramebuffers(1, &resolveFbo_);
}

// Frees the shared framebuffers and the cell atlas. A texture's own images and framebuffers go in
// Release instead.
void GLTargets::Destroy() {
  GLuint fbos[] = {targetFbo_, readFbo_, resolveFbo_, backBufferFbo_, cellAtlasFbo_[0], cellAtlasFbo_[1]};
  if (cellAtlasTexture_) gl_.glDeleteTextures(1, &cellAtlasTexture_);
  if (cellAtlasDepth_) gl_.glDeleteRenderbuffers(1, &cellAtlasDepth_);
  for (GLuint f : fbos)
    if (f) gl_.glDeleteFramebuffers(1, &f);
}

// ---------------------------------------------------------------- textures

bool GLTargets::ResizeBackBuffer(int width, int height) {
  // Create refuses sizes below 1, so a window of no size still gets a back buffer of one pixel.
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (backBuffer_ && backBuffer_->width == width && backBuffer_->height == height) return true;
  // The replacement is made before the old one is released, so a failed Create leaves the old back
  // buffer in use. Whether the framebuffer is complete is learnt only after the exchange.
  GLTexture* fresh = Create(width, height, kGpuFormatRGBA8, kGpuTextureRenderTarget | kGpuTextureDepthBuffer, 1);
  if (!fresh) return false;
  FreeCell(fresh);  // drawn through a framebuffer of its own
  // Create may have put the depth storage off, and a renderbuffer without storage would make the
  // framebuffer below incomplete.
  StoreDepth(fresh);
  if (backBuffer_) Release(backBuffer_);
  backBuffer_ = fresh;
  if (backBufferFbo_ == 0) gl_.glGenFramebuffers(1, &backBufferFbo_);
  gl_.glBindFramebuffer(GL_FRAMEBUFFER, backBufferFbo_);
  gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fresh->texture, 0);
  gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, fresh->depthStencil);
  // Other methods return to drawFbo_ after binding something else, so it has to follow this direct
  // bind until BindCurrent chooses again.
  drawFbo_ = backBufferFbo_;
  const GLenum status = gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) Graphics_ReportDeviceError("OpenGL: back buffer incomplete (0x%x)", status);
  BindCurrent();
  errors_.Check("ResizeBackBuffer", __FILE__, __LINE__);
  return status == GL_FRAMEBUFFER_COMPLETE;
}

// Returns null when the size, the format, the driver or memory rules the texture out, and no GL
// object has been made by then. A compressed format asked for as a render target does not count as
// compressed here and must pass GpuFormat_IsKnown.
GLTexture* GLTargets::Create(int width, int height, int format, unsigned flags, int mipLevels) {
  const bool compressed = GpuFormat_IsCompressed(format) && !(flags & kGpuTextureRenderTarget);
  if (width < 1 || height < 1 || width > driver_.maxTextureSize || height > driver_.maxTextureSize ||
      (!GpuFormat_IsKnown(format) && !compressed))
    return nullptr;
  if (compressed && !driver_.s3tc) {
    // The missing extension is logged at the first refusal; later ones return null quietly.
    if (!compressedRefusalSaid_)
      Graphics_Log("OpenGL: compressed textures need GL_EXT_texture_compression_s3tc, which this driver lacks\n");
    compressedRefusalSaid_ = true;
    return nullptr;
  }
  if (mipLevels < 1) mipLevels = 1;
  // Running out of memory gives null, like the other refusals, and no exception.
  GLTexture* t = new (std::nothrow) GLTexture;
  if (!t) return nullptr;
  t->width = width;
  t->height = height;
  t->format = format;
  t->flags = flags;
  const FormatInfo f = FormatToGL(format);
  gl_.glActiveTexture(GL_TEXTURE0);
  t->texture = names_.Take(kTextureNames);
  gl_.glBindTexture(GL_TEXTURE_2D, t->texture);
  int w = width, h = height, levels = 0;
  // Storage of all levels in one call where the driver offers it: with the driver's GL thread
  // glTexImage2D waits for all queued work (it might read client memory), this call queues.
  if (driver_.textureStorage && !compressed) {
    // The count starts at 1 for the base level and stops at 1 x 1, because glTexStorage2D rejects
    // more levels than the size allows. For 16 x 4 the limit is 5: 16 x 4, 8 x 2, 4 x 1, 2 x 1, 1
    // x 1.
    for (levels = 1; levels < mipLevels && (w > 1 || h > 1); ++levels) {
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
    // Storage made this way has a fixed size and format for the texture's life; a new size needs a
    // new texture.
    gl_.glTexStorage2D(GL_TEXTURE_2D, levels, f.internal, width, height);
  } else {
    levels = MakeLevels(gl_, compressed, format, f, width, height, mipLevels);
  }
  // This may be fewer than requested. UploadLevel checks its level against it and ImageBytes sums
  // over it.
  t->levels = levels;
  SetOwnParameters(gl_, levels);
  // The binds above went past the state cache. Stage 0 gets back the texture the cache has on
  // record, or a later BindStageName of that texture would find nothing to change and leave the
  // wrong one bound.
  gl_.glBindTexture(GL_TEXTURE_2D, glState_.BoundTexture(0));
  // Only the name is taken here; its storage comes from StoreDepth, now or at first use.
  if (flags & kGpuTextureDepthBuffer) t->depthStencil = names_.Take(kRenderbufferNames);
  // Cells suit only what the atlas can hold and CopyCell can move: RGBA8, a single level and no
  // side longer than a cell. When every cell is taken the target simply draws into its own
  // texture.
  if (driver_.cells && GLDevice_Switches().cellsForSmallTargets && (flags & kGpuTextureRenderTarget) &&
      format == kGpuFormatRGBA8 && levels == 1 && width <= kCellSide && height <= kCellSide)
    TakeCell(t);
  // A cell's depth is copied with its colour; other targets store theirs when first used.
  if (t->cell >= 0 || !GLDevice_Switches().depthOnFirstUse) StoreDepth(t);
  textures_.push_back(t);
  // The driver's thread starts on a large storage now, beside the game's code, rather than
  // when the next call that waits hands the queue to this thread.
  if (driver_.driverThread && driver_.textureStorage && int64_t(width) * height >= kFlushedStorageTexels) gl_.glFlush();
  // Checked at the next upload, read or present: asking now would wait for the queued work.
  errors_.Note("CreateTexture", __FILE__, __LINE__);
  return t;
}

// Drops each reference to t before deleting its GL objects and t itself, so t must not be null or
// used afterwards. Pixels still in its cell are not copied back, since the texture they belong to
// is going.
void GLTargets::Release(GLTexture* t) {
  for (size_t i = 0; i < textures_.size(); ++i)
    if (textures_[i] == t) {
      // The last entry fills the gap, so the list keeps no order.
      textures_[i] = textures_.back();
      textures_.pop_back();
      break;
    }
  bool rebind = false;
  for (GLTexture*& c : colour_)
    if (c == t) c = nullptr, rebind = true;
  if (depthOwner_ == t) depthOwner_ = nullptr, rebind = true;
  // GL unbinds a deleted texture from its stages and may hand the same name out again. A record
  // left in the cache would then make BindStageName skip binding the new texture.
  glState_.ForgetTexture(t->texture);
  if (backBuffer_ == t) backBuffer_ = nullptr;
  if (cellTarget_ == t) cellTarget_ = nullptr, rebind = true;
  FreeCell(t);
  ForgetFramebuffers(t);
  gl_.glDeleteTextures(1, &t->texture);
  // Names that were never made are 0 and are passed over.
  for (GLuint rb : {t->depthStencil, t->msColour, t->msDepthStencil})
    if (rb) gl_.glDeleteRenderbuffers(1, &rb);
  delete t;
  // Rebinding waits until t is gone from the target slots, so the framebuffer is chosen from the
  // targets that remain.
  if (rebind) BindCurrent();
}

// Takes RGBA8 textures and level 0 only, with four bytes a pixel in rows without gaps. Returns
// false, with nothing changed, for a null argument, another format or a rectangle that is empty or
// reaches outside.
bool GLTargets::UploadPixels(GLTexture* t, int x, int y, int width, int height, const void* rgba) {
  if (!t || !rgba || t->format != kGpuFormatRGBA8 || !Inside(t, x, y, width, height)) return false;
  gl_.glActiveTexture(GL_TEXTURE0);
  // This must come before the pixels are written. If the cell still held newer pixels, copying
  // them back later would overwrite the upload.
  WritingTexture(t);
  gl_.glBindTexture(GL_TEXTURE_2D, t->texture);
  const bool staged =
      staging_.Upload(0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba, size_t(width) * size_t(height) * 4);
  // The staging path may decline, and the pixels then go straight from the caller's memory.
  if (!staged) gl_.glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  GLContent_Add(t, {x, y, width, height});
  gl_.glBindTexture(GL_TEXTURE_2D, glState_.BoundTexture(0));
  // A staged upload only leaves a note, since asking GL for errors waits for queued work; the
  // direct path asks at once.
  if (staged) errors_.Note("UploadPixels", __FILE__, __LINE__);
  else errors_.Check("UploadPixels", __FILE__, __LINE__);
  return true;
}

bool GLTargets::UploadLevel(GLTexture* t, int level, int x, int y, int width, int height, const void* pixels) {
  if (!t || !pixels || level < 0 || level >= t->levels) return false;
  // The level's size, never below 1. A 100 x 30 texture has 12 x 3 at level 3 and 3 x 1 at level
  // 5, where 30 >> 5 alone would give 0.
  const int lw = std::max(1, t->width >> level), lh = std::max(1, t->height >> level);
  if (x < 0 || y < 0 || width < 1 || height < 1 || x + width > lw || y + height > lh) return false;
  const FormatInfo f = FormatToGL(t->format);
  gl_.glActiveTexture(GL_TEXTURE0);
  WritingTexture(t);
  gl_.glBindTexture(GL_TEXTURE_2D, t->texture);
  const bool compressed = GpuFormat_IsCompressed(t->format);
  // Compressed data always goes directly; the byte count given to staging is per pixel, which does
  // not fit block formats.
  const bool staged = !compressed && staging_.Upload(level, x, y, width, height, f.format, f.type, pixels,
                                                     size_t(width) * size_t(height) * size_t(GpuFormat_BytesPerPixel(t->format)));
  if (compressed)
    gl_.glCompressedTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, CompressedToGL(t->format),
                                  GpuFormat_CompressedBytes(t->format, width, height), pixels);
  else if (!staged)
    gl_.glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, f.format, f.type, pixels);
  // The content record takes rectangles of level 0 only, so a write to another level gives up what
  // was known.
  if (level == 0) GLContent_Add(t, {x, y, width, height});
  else t->contentKnown = false;
  gl_.glBindTexture(GL_TEXTURE_2D, glState_.BoundTexture(0));
  if (staged) errors_.Note("UploadLevel", __FILE__, __LINE__);
  else errors_.Check("UploadLevel", __FILE__, __LINE__);
  return true;
}

// Null reads the back buffer. GL converts the pixels to RGBA bytes whatever the texture's format,
// so out needs width * height * 4 bytes.
bool GLTargets::ReadPixels(GLTexture* t, int x, int y, int width, int height, void* out) {
  GLTexture* src = t ? t : backBuffer_;
  if (!src || !out || !Inside(src, x, y, width, height)) return false;
  Read(src, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
  errors_.Check("ReadPixels", __FILE__, __LINE__);
  return true;
}

// Unlike ReadPixels this converts nothing: the caller names the format, and a mismatch returns
// false before out is touched.
bool GLTargets::ReadTexels(GLTexture* t, int format, int x, int y, int width, int height, void* out) {
  GLTexture* src = t ? t : backBuffer_;
  if (!src || src->format != format || !out || !Inside(src, x, y, width, height)) return false;
  const FormatInfo f = FormatToGL(format);
  Read(src, x, y, width, height, f.format, f.type, out);
  errors_.Check("ReadTexels", __FILE__, __LINE__);
  return true;
}

// True for a rectangle of at least one pixel that lies wholly within level 0. In a texture 64
// wide, x = 60 with width 4 just fits and width 5 does not.
bool GLTargets::Inside(const GLTexture* t, int x, int y, int width, int height) {
  return x >= 0 && y >= 0 && width >= 1 && height >= 1 && x + width <= t->width && y + height <= t->height;
}

void GLTargets::Read(GLTexture* src, int x, int y, int width, int height, GLenum format, GLenum type, void* out) {
  BindRead(src, GL_COLOR_ATTACHMENT0);
  // Rows are stored top row first, so the read needs no flip.
  gl_.glReadPixels(x, y, width, height, format, type, out);
  // Only the read binding was moved, so only that one goes back to the framebuffer being drawn
  // into.
  gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFbo_);
}

// The counterpart of ReadTexels: it writes level 0 in the texture's own format, directly and
// without staging.
bool GLTargets::WriteTexels(GLTexture* t, int format, int x, int y, int width, int height, const void* in) {
  if (!t || t->format != format || !in || !Inside(t, x, y, width, height)) return false;
  const FormatInfo f = FormatToGL(format);
  GLint previous = 0;
  gl_.glActiveTexture(GL_TEXTURE0);
  // The query answers for the active texture unit, so unit 0 has to be selected first.
  gl_.glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  WritingTexture(t);
  gl_.glBindTexture(GL_TEXTURE_2D, t->texture);
  gl_.glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, f.format, f.type, in);
  GLContent_Add(t, {x, y, width, height});
  gl_.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  errors_.Check("WriteTexels", __FILE__, __LINE__);
  return true;
}

// Reads one pixel as a packed word, depth in the upper 24 bits and stencil in the lower 8: depth
// 1.0 with stencil 5 reads as 0xFFFFFF05. Returns false if the target has no depth buffer or the
// point lies outside.
bool GLTargets::ReadDepthStencil(GLTexture* t, int x, int y, uint32_t* out) {
  GLTexture* src = t ? t : backBuffer_;
  if (!src || !src->depthStencil || x < 0 || y < 0 || x >= src->width || y >= src->height) return false;
  // The storage may not exist yet and a depth clear may still be held back as a value. Storage
  // comes first, because the clear needs something to write to.
  StoreDepth(src);
  CatchUpDepth(src);
  BindRead(src, GL_DEPTH_STENCIL_ATTACHMENT);
  gl_.glReadPixels(x, y, 1, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, out);
  gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFbo_);
  // The read buffer belongs to the framebuffer object, and BindRead left the back buffer's at
  // GL_NONE. readFbo_ needs no such step, as each use sets it again.
  if (src == backBuffer_) gl_.glReadBuffer(GL_COLOR_ATTACHMENT0);
  errors_.Check("ReadDepthStencil", __FILE__, __LINE__);
  return true;
}

// Brings the texture's own image up to date. A target not being drawn through its cell at present
// keeps the cell; the one that is gives it up.
void GLTargets::Settle(GLTexture* t) {
  if (!t) return;
  Resolve(t);
  if (t->cell < 0 || t != cellTarget_) return;
  // Still drawn into: from here on into its own texture, which holds everything now.
  cellTarget_ = nullptr;
  FreeCell(t);
  // The atlas framebuffer is still bound, so the targets must be bound anew before the next draw.
  targetsPending_ = true;
}

// Adds up image sizes from the recorded dimensions without asking GL, so padding and other costs
// of the driver are not in it.
GLDeviceImageBytes GLTargets::ImageBytes() const {
  GLDeviceImageBytes b;
  for (const GLTexture* t : textures_) {
    long long bytes = 0;
    // Sums every level: a 4 x 4 RGBA8 texture with 3 levels counts 64 + 16 + 4 = 84 bytes.
    for (int l = 0, w = t->width, h = t->height; l < t->levels; ++l, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
      bytes += GpuFormat_IsCompressed(t->format) ? GpuFormat_CompressedBytes(t->format, w, h)
                                                 : (long long)w * h * GpuFormat_BytesPerPixel(t->format);
    const long long pixels = (long long)t->width * t->height;
    if (t->flags & kGpuTextureRenderTarget)
      ++b.targets, b.targetBytes += bytes;
    else
      ++b.textures, b.textureBytes += bytes;
    b.largestTexture = std::max(b.largestTexture, bytes);
    // Depth put off until first use counts nothing until its storage exists; after that it is 4
    // bytes a pixel, 24 bits of depth and 8 of stencil.
    if (t->depthStored) b.depthBytes += pixels * 4;
    // Each sample is a full pixel: 100 x 100 RGBA8 with 4 samples adds 160000 bytes to the plain
    // texture's 40000.
    if (t->msColour) b.multisampledBytes += pixels * t->samples * GpuFormat_BytesPerPixel(t->format);
    if (t->msDepthStencil) b.multisampledBytes += pixels * t->samples * 4;
  }
  const long long side = kCellsAcross * kCellSide;
  if (cellAtlasTexture_) b.cellAtlasBytes = side * side * 8;  // colour, depth and stencil
  return b;
}

// Before the texture itself is written: it takes its cell's pixels, and the cell then lags.
void GLTargets::WritingTexture(GLTexture* t) {
  if (t->cell < 0) return;
  Resolve(t);
  // Copying a cell that is still the current target leaves cellAhead set, so it is cleared here by
  // hand. Otherwise the old cell could later be copied over the new pixels.
  t->cellAhead = false;
  t->cellStale = true;
  // Bound, the cell takes the texture's pixels before the next draw.
  if (t == cellTarget_) targetsPending_ = true;
}

// ---------------------------------------------------------------- depth and multisampling

void GLTargets::StoreDepthNow(GLTexture* t) {
  // Gives the depth buffer its storage and then makes the stencil clear recorded while there was
  // none. A depth clear held back is left to CatchUpDepthNow.
  t->depthStored = true;
  gl_.glBindRenderbuffer(GL_RENDERBUFFER, t->depthStencil);
  gl_.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, t->width, t->height);
  gl_.glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (t == depthOwner_) targetsPending_ = true;
  if (!t->stencilBehind) return;
  // The whole stencil clear made before, through a framebuffer of the depth buffer alone.
  t->stencilBehind = false;
  // glClear obeys the scissor test and the stencil mask, so both are opened first. The scissor
  // setting is put back below, while the mask is left to the next draw.
  const bool scissor = scissorOn_;
  SetScissorTest(false);
  glState_.SetStencilMask(0xFFu);
  glState_.SetClearStencil(t->stencilValue);
  // resolveFbo_ is free to use here because each user detaches its images afterwards, so no colour
  // image is attached.
  gl_.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
  gl_.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->depthStencil);
  gl_.glClear(GL_STENCIL_BUFFER_BIT);
  gl_.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  gl_.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
  SetScissorTest(scissor);
  glState_.ForgetOutputState();  // the next draw sets its own stencil mask again
}

// Makes the depth clear that was kept as depthValue. If d is not the bound depth target it is
// bound alone for the clear, and the earlier targets are set again at the end.
void GLTargets::CatchUpDepthNow(GLTexture* d) {
  d->depthBehind = false;
  // SetTargets overwrites colour_ and depthOwner_, so both are copied while they still name the
  // caller's targets.
  GpuTexture* colour[4];
  std::copy(std::begin(colour_), std::end(colour_), colour);
  GLTexture* const owner = depthOwner_;
  const bool bound = d == DepthTarget();
  if (!bound) {
    GpuTexture* const none[4] = {};
    SetTargets(none, d);
  }
  UsingDepth(true);
  // glClear acts on whatever framebuffer is bound, so the binding must have taken effect by now.
  Apply();
  const GLint mask = glState_.DepthMask();
  const bool scissor = scissorOn_;
  // With the depth mask off or the scissor test on, the clear would miss some or all of the
  // pixels.
  glState_.SetDepthMask(true);
  SetScissorTest(false);
  glState_.SetClearDepth(d->depthValue);
  gl_.glClear(GL_DEPTH_BUFFER_BIT);
  // A mask of -1 means none had been sent, so there is no earlier setting to return to.
  if (mask >= 0) glState_.SetDepthMask(mask != 0);
  SetScissorTest(scissor);
  if (!bound) SetTargets(colour, owner);
}

// Returns false and leaves t as it was if the driver cannot give that many samples for colour and,
// where there is one, for depth. Both are checked because a framebuffer's attachments must agree
// in sample count.
bool GLTargets::MakeMultisampled(GLTexture* t, int samples) {
  const GLenum internal = static_cast<GLenum>(FormatToGL(t->format).internal);
  if (GLDriver_MaxSamples(gl_, driver_, internal) < samples ||
      (t->depthStencil && GLDriver_MaxSamples(gl_, driver_, GL_DEPTH24_STENCIL8) < samples))
    return false;
  // Multisampled images of its own instead of its cell.
  StoreDepth(t);
  CatchUpDepth(t);
  // The cell's pixels have to reach the texture before FreeCell, which discards the cell without
  // copying.
  Resolve(t);
  FreeCell(t);
  if (cellTarget_ == t) cellTarget_ = nullptr, targetsPending_ = true;
  const auto storage = [&](GLuint* rb, GLenum format) {
    gl_.glGenRenderbuffers(1, rb);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, *rb);
    gl_.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, t->width, t->height);
  };
  storage(&t->msColour, internal);
  if (t->depthStencil) storage(&t->msDepthStencil, GL_DEPTH24_STENCIL8);
  gl_.glBindRenderbuffer(GL_RENDERBUFFER, 0);
  // Its framebuffers drew into the single-sampled images.
  ForgetFramebuffers(t);
  t->samples = samples;
  // The new multisampled images start with undefined contents, so nothing recorded about the old
  // ones holds for them.
  t->contentKnown = t->depthKnown = t->stencilKnown = false;
  errors_.Check("MakeMultisampled", __FILE__, __LINE__);
  return true;
}

// Blits the multisampled colour, and depth and stencil where present, into the texture's own
// single-sampled images, and leaves the draw framebuffer bound for both drawing and reading.
void GLTargets::ResolveSamples(GLTexture* t) {
  // The scissor test is on only inside a clear or a cell, and the blit is neither.
  gl_.glDisable(GL_SCISSOR_TEST);
  gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
  gl_.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  gl_.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t->msColour);
  gl_.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->msDepthStencil);
  gl_.glReadBuffer(GL_COLOR_ATTACHMENT0);
  gl_.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
  gl_.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
  gl_.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                t->msDepthStencil ? t->depthStencil : 0);
  // Depth and stencil can only be blitted with GL_NEAREST, and a multisampled source needs equal
  // rectangles on both sides, which is why the whole image is copied at its own size.
  const GLbitfield mask = GL_COLOR_BUFFER_BIT | (t->msDepthStencil ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0);
  gl_.glBlitFramebuffer(0, 0, t->width, t->height, 0, 0, t->width, t->height, mask, GL_NEAREST);
  // A deleted image stays alive while an unbound framebuffer still holds it, so the shared
  // framebuffers give theirs up after each use.
  gl_.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  gl_.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  gl_.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
  gl_.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  gl_.glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
  glState_.RestoreScissorTest();
  // A target still bound can be drawn into again without another SetTargets, so it goes straight
  // back to being unresolved.
  t->unresolved = false;
  for (const GLTexture* c : colour_)
    if (c == t) t->unresolved = true;
  if (depthOwner_ == t && t->msDepthStencil) t->unresolved = true;
  errors_.Note("Resolve", __FILE__, __LINE__);
}

// ---------------------------------------------------------------- framebuffers

void GLTargets::SetTargets(GpuTexture* const colour[4], GpuTexture* depthGpu) {
  // Records the new targets and rebinds only if one of the five differs. A null colour array means
  // no colour targets.
  GLTexture* const depthOwner = GL_Own(depthGpu);
  bool same = depthOwner == depthOwner_;
  for (int i = 0; i < 4; ++i) {
    GLTexture* c = colour ? GL_Own(colour[i]) : nullptr;
    same = same && c == colour_[i];
    colour_[i] = c;
  }
  // What is bound now may be drawn into: its multisampled image is ahead of its texture.
  for (GLTexture* c : colour_)
    if (c && c->msColour) c->unresolved = true;
  if (depthOwner && depthOwner->msDepthStencil) depthOwner->unresolved = true;
  depthOwner_ = depthOwner;
  if (same) return;
  BindCurrent();
  errors_.Note("SetRenderTargets", __FILE__, __LINE__);
}

// Picks the framebuffer for the recorded targets: the atlas's for a lone target with a cell, the
// target's own for another lone target, the back buffer's, or the shared targetFbo_ for the rest.
// Viewport and scissor follow, as they depend on that choice.
void GLTargets::BindPending() {
  targetsPending_ = false;
  GLuint fbo = backBufferFbo_;
  // A target is alone if only slot 0 is filled and the depth is its own or absent. Two colour
  // targets, or one with another texture's depth buffer, do not qualify.
  GLTexture* alone = colour_[0] && !colour_[1] && !colour_[2] && !colour_[3] &&
                             (!depthOwner_ || depthOwner_ == colour_[0] || !DepthOf(depthOwner_))
                         ? colour_[0]
                         : nullptr;
  GLTexture* inCell = alone && alone->cell >= 0 ? alone : nullptr;
  // Targets drawn into directly get their cell's pixels first; the cell is then behind.
  GLTexture* bound[5] = {colour_[0], colour_[1], colour_[2], colour_[3], depthOwner_};
  for (GLTexture* c : bound)
    if (c && c->cell >= 0 && c != inCell) {
      // Cleared before Resolve, so that CopyCell sees the cell is no longer drawn into and marks
      // it as not ahead.
      if (c == cellTarget_) cellTarget_ = nullptr;
      Resolve(c);
      c->cellStale = true;
    }
  // A cell that was the target until now is not copied back here; its cellAhead mark stays until
  // the texture's pixels are wanted.
  cellTarget_ = nullptr;
  originX_ = originY_ = 0;
  if (inCell) {
    const bool depth = DepthOf(depthOwner_) != 0;
    if (inCell->cellStale) CopyCell(inCell, false);
    fbo = CellAtlasFramebuffer(depth);
    cellTarget_ = inCell;
    // Marked ahead on binding, since the draws that follow do not report back.
    inCell->cellAhead = true;
    // The viewport and scissor issued below are moved by this origin, so it must be set before
    // them.
    originX_ = CellX(inCell->cell);
    originY_ = CellY(inCell->cell);
  } else if (alone) {
    // One texture (with its own depth buffer or none): a framebuffer of its own, attached
    // once, so that switching between surfaces re-attaches nothing.
    const bool depth = DepthOf(depthOwner_) != 0;
    // Two framebuffers a texture, index 0 without depth and 1 with it. Their attachments are made
    // once, so ForgetFramebuffers has to be called when the images behind them change.
    GLuint& own = alone->fbo[depth ? 1 : 0];
    if (own) {
      fbo = own;
    } else {
      own = names_.Take(kFramebufferNames);
      fbo = own;
      BindDrawFramebuffer(fbo);
      Attach(GL_COLOR_ATTACHMENT0, alone);
      gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, DepthOf(depthOwner_));
    }
  } else if (!UsingBackBuffer()) {
    fbo = targetFbo_;
  }
  BindDrawFramebuffer(fbo);
  IssueViewport();
  IssueScissor();
  // The other framebuffers keep their attachments; targetFbo_ is shared between combinations and
  // is filled afresh each time.
  if (fbo != targetFbo_) return;
  GLenum buffers[4];
  for (int i = 0; i < 4; ++i) {
    const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
    Attach(attachment, colour_[i]);
    // Slots keep their numbers: with only targets 0 and 2 set, the list is attachment 0, none,
    // attachment 2, none, and shader output 2 still reaches target 2.
    buffers[i] = colour_[i] ? attachment : GL_NONE;
  }
  gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, DepthOf(depthOwner_));
  gl_.glDrawBuffers(4, buffers);
}

// The bound framebuffer's colour attachment: the multisampled image when there is one.
void GLTargets::Attach(GLenum attachment, const GLTexture* c) {
  if (c && c->msColour) {
    gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, c->msColour);
  } else {
    // A null c ends with texture 0 attached, which empties the slot of whatever an earlier
    // combination left there.
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
    gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, c ? c->texture : 0, 0);
  }
}

// Deletes the texture's own framebuffers so that BindPending builds them again from its current
// images.
void GLTargets::ForgetFramebuffers(GLTexture* t) {
  for (unsigned& f : t->fbo) {
    if (!f) continue;
    // Deleting the bound framebuffer leaves the window's bound.
    if (f == drawFbo_) drawFbo_ = 0, targetsPending_ = true;
    gl_.glDeleteFramebuffers(1, &f);
    f = 0;
  }
}

// Binds src for reading after bringing its texture up to date. The caller must set the read
// binding back.
void GLTargets::BindRead(GLTexture* src, GLenum attachment) {
  Resolve(src);
  if (src == backBuffer_) {
    gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, backBufferFbo_);
  } else {
    gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    // The attachment not being read is emptied, since readFbo_ may still hold another texture's
    // image of a different size.
    if (attachment == GL_COLOR_ATTACHMENT0) {
      gl_.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, src->texture, 0);
      gl_.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    } else {
      gl_.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
      gl_.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                    src->depthStencil);
    }
  }
  // A depth read has no colour image, and a read buffer naming an empty attachment can make the
  // framebuffer incomplete.
  gl_.glReadBuffer(attachment == GL_COLOR_ATTACHMENT0 ? GL_COLOR_ATTACHMENT0 : GL_NONE);
}

// Copies the back buffer to the window, scaled to dw x dh; an empty window is skipped. With both
// heights at 600, row 0 of the back buffer lands on window row 599, the top one.
void GLTargets::BlitToWindow(int dw, int dh) {
  if (dw < 1 || dh < 1) return;
  SetScissorTest(false);
  gl_.glDisable(GL_SCISSOR_TEST);
  glState_.SetColourMask(15u);
  // The colour mask was changed outside any draw state, so the next draw must send its own even if
  // its serial is unchanged.
  glState_.ForgetOutputState();
  gl_.glBindFramebuffer(GL_READ_FRAMEBUFFER, backBufferFbo_);
  gl_.glReadBuffer(GL_COLOR_ATTACHMENT0);
  gl_.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  const int w = backBuffer_->width, h = backBuffer_->height;
  // At equal sizes each texel maps to one pixel and is copied exactly; only scaling needs
  // filtering.
  const GLenum filter = (w == dw && h == dh) ? GL_NEAREST : GL_LINEAR;
  // The only flip: our rows run top-first, the window's bottom-up.
  gl_.glBlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT, filter);
  gl_.glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
  glState_.RestoreScissorTest();
}

// ---------------------------------------------------------------- cells of the cell atlas

// Small targets on a software rasteriser: each is drawn into a cell of one target, the cell
// atlas, so that the rasteriser takes them as one scene spread over its threads instead of one
// tiny scene each. Cells are its 64 x 64 tiles.

void GLTargets::TakeCell(GLTexture* t) {
  // Takes the lowest free bit: with cells 0, 1 and 3 in use, t gets cell 2. If none is free, t is
  // left unchanged. A new cell starts stale, so the texture's pixels are copied in before the
  // first draw.
  for (int i = 0; i < kCellsAcross * kCellsAcross; ++i)
    if (!(cellsUsed_ & (uint64_t{1} << i))) {
      cellsUsed_ |= uint64_t{1} << i;
      t->cell = i;
      t->cellStale = true;
      t->cellAhead = false;
      return;
    }
}

// Gives the cell back without copying, so a caller that needs its pixels must Resolve first.
// Clearing cellTarget_ is also the caller's part.
void GLTargets::FreeCell(GLTexture* t) {
  if (t->cell < 0) return;
  cellsUsed_ &= ~(uint64_t{1} << t->cell);
  t->cell = -1;
  t->cellAhead = t->cellStale = false;
}

// Moves the current cell target to its own texture, with everything drawn so far, and has the
// targets bound again before the next draw.
void GLTargets::LeaveCell() {
  GLTexture* t = cellTarget_;
  if (!t) return;
  Resolve(t);
  cellTarget_ = nullptr;
  FreeCell(t);
  targetsPending_ = true;
}

GLuint GLTargets::CellAtlasFramebuffer(bool depth) {
  // The atlas is built at first use, so no memory goes to it if no cell is ever drawn into.
  if (!cellAtlasTexture_) {
    const int side = kCellsAcross * kCellSide;
    GLint previous = 0;
    gl_.glActiveTexture(GL_TEXTURE0);
    gl_.glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    gl_.glGenTextures(1, &cellAtlasTexture_);
    gl_.glBindTexture(GL_TEXTURE_2D, cellAtlasTexture_);
    gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl_.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    gl_.glGenRenderbuffers(1, &cellAtlasDepth_);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, cellAtlasDepth_);
    gl_.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, side, side);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl_.glGenFramebuffers(2, cellAtlasFbo_);
    // Index 0 has colour alone and index 1 adds depth. Without a depth attachment GL's depth and
    // stencil tests have no effect, just as for a target with no depth buffer.
    for (int i = 0; i < 2; ++i) {
      gl_.glBindFramebuffer(GL_FRAMEBUFFER, cellAtlasFbo_[i]);
      gl_.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, cellAtlasTexture_, 0);
      gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                    i ? cellAtlasDepth_ : 0);
    }
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
    errors_.Note("CellAtlasFramebuffer", __FILE__, __LINE__);
  }
  return cellAtlasFbo_[depth ? 1 : 0];
}

// Copies between the target's cell and its own texture (and depth buffer), either way.
void GLTargets::CopyCell(GLTexture* t, bool toTexture) {
  StoreDepth(t);
  gl_.glDisable(GL_SCISSOR_TEST);
  const GLenum cellSide = toTexture ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER;
  const GLenum ownSide = toTexture ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER;
  // The atlas may be built inside this call, which rebinds drawFbo_ for both sides, so it has to
  // run before the other side is bound.
  gl_.glBindFramebuffer(cellSide, CellAtlasFramebuffer(true));
  const GLuint own = toTexture ? resolveFbo_ : readFbo_;
  gl_.glBindFramebuffer(ownSide, own);
  gl_.glFramebufferTexture2D(ownSide, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
  gl_.glFramebufferRenderbuffer(ownSide, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->depthStencil);
  // Needed each time, because BindRead may have left readFbo_ reading from GL_NONE.
  gl_.glReadBuffer(GL_COLOR_ATTACHMENT0);
  const GLbitfield mask = GL_COLOR_BUFFER_BIT | (t->depthStencil ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0);
  // Only the target's own size is copied, not the whole cell: a 20 x 10 target whose cell starts
  // at 128, 64 covers 128 to 148 across and 64 to 74 down.
  const int cx = CellX(t->cell), cy = CellY(t->cell), w = t->width, h = t->height;
  if (toTexture) gl_.glBlitFramebuffer(cx, cy, cx + w, cy + h, 0, 0, w, h, mask, GL_NEAREST);
  else gl_.glBlitFramebuffer(0, 0, w, h, cx, cy, cx + w, cy + h, mask, GL_NEAREST);
  gl_.glFramebufferTexture2D(ownSide, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  gl_.glFramebufferRenderbuffer(ownSide, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  gl_.glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
  glState_.RestoreScissorTest();
  // After copying out, a cell still being drawn into counts as ahead again, since more draws may
  // follow.
  if (toTexture) t->cellAhead = t == cellTarget_;
  else t->cellStale = false;
  errors_.Note("CopyCell", __FILE__, __LINE__);
}
