#pragma once
// The OpenGL entry points the device uses, loaded through the context's own lookup so that no GL
// library is linked: those of 3.3 core, which loading needs, and those of later versions or of
// extensions, which the driver record (GLDriver) says whether to use.
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdint>

#define KF_GL_FUNCTIONS(X)                                                   \
  X(PFNGLGETSTRINGPROC, glGetString)                                         \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                     \
  X(PFNGLGETBOOLEANVPROC, glGetBooleanv)                                     \
  X(PFNGLGETERRORPROC, glGetError)                                           \
  X(PFNGLISENABLEDPROC, glIsEnabled)                                         \
  X(PFNGLENABLEPROC, glEnable)                                               \
  X(PFNGLDISABLEPROC, glDisable)                                             \
  X(PFNGLVIEWPORTPROC, glViewport)                                           \
  X(PFNGLSCISSORPROC, glScissor)                                             \
  X(PFNGLCLEARCOLORPROC, glClearColor)                                       \
  X(PFNGLCLEARDEPTHPROC, glClearDepth)                                       \
  X(PFNGLCLEARSTENCILPROC, glClearStencil)                                   \
  X(PFNGLCLEARPROC, glClear)                                                 \
  X(PFNGLCOLORMASKPROC, glColorMask)                                         \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                                         \
  X(PFNGLSTENCILMASKPROC, glStencilMask)                                     \
  X(PFNGLFRONTFACEPROC, glFrontFace)                                         \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                     \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                                     \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                               \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                                     \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                 \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                       \
  X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                 \
  X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D)                   \
  X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, glCompressedTexSubImage2D)             \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                 \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                             \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                       \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                             \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                   \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)             \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)               \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                           \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                     \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                           \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                     \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample) \
  X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                                     \
  X(PFNGLREADBUFFERPROC, glReadBuffer)                                       \
  X(PFNGLREADPIXELSPROC, glReadPixels)                                       \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                             \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                   \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                   \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                                 \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                     \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                           \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                   \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                 \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                   \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                       \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                     \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                   \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                         \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                 \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                       \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                       \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                           \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                         \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                         \
  X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                       \
  X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                       \
  X(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange)                               \
  X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer)                                     \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                 \
  X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                         \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                             \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                       \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                             \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                       \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                 \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                       \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                       \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                     \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)             \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                       \
  X(PFNGLMULTIDRAWARRAYSPROC, glMultiDrawArrays)                             \
  X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                   \
  X(PFNGLMULTIDRAWELEMENTSPROC, glMultiDrawElements)                         \
  X(PFNGLFINISHPROC, glFinish)                                               \
  X(PFNGLFLUSHPROC, glFlush)                                                 \
  X(PFNGLGETSTRINGIPROC, glGetStringi)                                       \
  X(PFNGLGETFLOATVPROC, glGetFloatv)                                         \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                         \
  X(PFNGLSTENCILFUNCPROC, glStencilFunc)                                     \
  X(PFNGLSTENCILOPPROC, glStencilOp)                                         \
  X(PFNGLCULLFACEPROC, glCullFace)                                           \
  X(PFNGLPOLYGONMODEPROC, glPolygonMode)                                     \
  X(PFNGLGENSAMPLERSPROC, glGenSamplers)                                     \
  X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                               \
  X(PFNGLBINDSAMPLERPROC, glBindSampler)                                     \
  X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                         \
  X(PFNGLSAMPLERPARAMETERFPROC, glSamplerParameterf)                         \
  X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex)                   \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding)                     \
  X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                               \
  X(PFNGLFENCESYNCPROC, glFenceSync)                                         \
  X(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync)                               \
  X(PFNGLDELETESYNCPROC, glDeleteSync)

// Entry points beyond 3.3 core: looked up, and called only where the driver record says the
// driver offers them (an address alone proves nothing), so loading never fails for one.
#define KF_GL_OPTIONAL_FUNCTIONS(X)                                          \
  X(PFNGLCLIPCONTROLPROC, glClipControl)                                     \
  X(PFNGLGETINTERNALFORMATIVPROC, glGetInternalformativ)                     \
  X(PFNGLGETGRAPHICSRESETSTATUSPROC, glGetGraphicsResetStatus)               \
  X(PFNGLTEXSTORAGE2DPROC, glTexStorage2D)                                   \
  X(PFNGLBUFFERSTORAGEPROC, glBufferStorage)

// Calls made through any GLFunctions, by entry point: what drawing costs in device calls. Read
// as differences over the frames counted (main thread only, as the device is).
enum GLEntry : int {
#define KF_GL_INDEX(type, name) kGLEntry_##name,
  KF_GL_FUNCTIONS(KF_GL_INDEX) KF_GL_OPTIONAL_FUNCTIONS(KF_GL_INDEX)
#undef KF_GL_INDEX
  kGLEntryCount
};
inline uint64_t g_glCalls[kGLEntryCount] = {};
inline const char* const kGLEntryNames[kGLEntryCount] = {
#define KF_GL_NAME(type, name) #name,
    KF_GL_FUNCTIONS(KF_GL_NAME) KF_GL_OPTIONAL_FUNCTIONS(KF_GL_NAME)
#undef KF_GL_NAME
};

// One entry point: called as the function it holds, each call counted.
template <int Index, typename Pointer>
struct GLCountedEntry;
template <int Index, typename R, typename... A>
struct GLCountedEntry<Index, R(APIENTRY*)(A...)> {
  R(APIENTRY* fn)(A...) = nullptr;
  R operator()(A... args) const {
    ++g_glCalls[Index];
    return fn(args...);
  }
  explicit operator bool() const { return fn != nullptr; }
};

struct GLFunctions {
#define KF_GL_MEMBER(type, name) GLCountedEntry<kGLEntry_##name, type> name;
  KF_GL_FUNCTIONS(KF_GL_MEMBER)
  KF_GL_OPTIONAL_FUNCTIONS(KF_GL_MEMBER)
#undef KF_GL_MEMBER

  using Lookup = void* (*)(const char* name);
  // Fills every entry; false (naming the first missing one in `missing`) when a required
  // entry point is absent.
  bool Load(Lookup lookup, const char** missing);
};

// GL calls made so far, all entry points.
inline uint64_t GLCalls_Total() {
  uint64_t n = 0;
  for (uint64_t c : g_glCalls) n += c;
  return n;
}

// Writes `bytes` into the bound buffer at `offset` in pieces small enough that a driver running
// GL on a thread of its own copies each into its queue instead of waiting for all queued work
// (Mesa's limit for one queued command is 8 KiB, the command's header included). Its queue
// holds a few batches of about that size, and a piece of half of it leaves the rest of its
// batch unused: pieces near the limit let twice the vertices wait in the queue before the
// game's thread waits for the driver's.
constexpr GLsizeiptr kGLQueuedPieceBytes = 8192 - 64;
inline void GL_BufferSubDataInPieces(const GLFunctions& gl, GLenum target, GLintptr offset, GLsizeiptr bytes,
                                     const void* data) {
  for (GLsizeiptr done = 0; done < bytes; done += kGLQueuedPieceBytes)
    gl.glBufferSubData(target, offset + done, std::min(kGLQueuedPieceBytes, bytes - done),
                       static_cast<const char*>(data) + done);
}
