// The OpenGL device's built-in programs: the quad program and the built-in pairs, built on
// first use or warmed ahead, and the uniforms a draw state gives them.
#include "graphics/gl/GLBuiltinPrograms.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "graphics/GraphicsLog.h"
#include "graphics/gl/BuiltinShaders.h"
#include "graphics/gl/GLCodes.h"

bool GLBuiltinPrograms::BuildQuad() {
  const GLuint vs = CompileShader(GL_VERTEX_SHADER, gl_codes::kQuadVertexSource);
  const GLuint fs = CompileShader(GL_FRAGMENT_SHADER, gl_codes::kQuadFragmentSource);
  // Both shaders are compiled before either is checked, so errors in both are reported in one run.
  // Whichever did compile is deleted here.
  if (!vs || !fs) {
    if (vs) gl_.glDeleteShader(vs);
    if (fs) gl_.glDeleteShader(fs);
    return false;
  }
  quad_ = gl_.glCreateProgram();
  gl_.glAttachShader(quad_, vs);
  gl_.glAttachShader(quad_, fs);
  gl_.glLinkProgram(quad_);
  // Deleting an attached shader only marks it; GL frees it when the program goes, so no shader
  // names need to be kept.
  gl_.glDeleteShader(vs);
  gl_.glDeleteShader(fs);
  GLint ok = 0;
  gl_.glGetProgramiv(quad_, GL_LINK_STATUS, &ok);
  if (!ok) {
    Graphics_ReportDeviceError("OpenGL: device program failed to link");
    return false;
  }
  quadMatrix_ = gl_.glGetUniformLocation(quad_, "uWorldViewProjection");
  quadTextured_ = gl_.glGetUniformLocation(quad_, "uTextured");
  const GLint sampler = gl_.glGetUniformLocation(quad_, "uTexture");
  // A uniform is set on the program in use, so the program is bound just for this. The sampler's
  // unit stays with the program, and later draws need not set it again.
  gl_.glUseProgram(quad_);
  gl_.glUniform1i(sampler, 0);
  gl_.glUseProgram(0);
  return true;
}

// Compiles and waits for the result at once, which suits start-up. The built-in pairs go through
// Queue and Finish instead, to put that wait off. Returns 0 on failure, with the shader already
// deleted.
GLuint GLBuiltinPrograms::CompileShader(GLenum type, const char* source) {
  GLuint s = gl_.glCreateShader(type);
  gl_.glShaderSource(s, 1, &source, nullptr);
  gl_.glCompileShader(s);
  if (ShaderCompiled(s)) return s;
  gl_.glDeleteShader(s);
  return 0;
}

// Asking for the status makes the driver complete the compile, so call this only when a wait is
// acceptable. On failure it reports the log, cut to fit the buffer, and leaves the shader for the
// caller to delete.
bool GLBuiltinPrograms::ShaderCompiled(GLuint s) {
  GLint ok = 0;
  gl_.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok) return true;
  char log[512] = {};
  gl_.glGetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
  Graphics_ReportDeviceError("OpenGL: device shader failed to compile: %s", log);
  return false;
}

// Asks for no status, so compile errors stay unseen until Finish. The caller must hand the result
// to Finish once, or keep it in warming_ where Destroy finds it, since nothing else holds these
// names. The shader index must be in the enum: the null sources of any other cannot be appended to
// a string.
GLBuiltinPrograms::QueuedProgram GLBuiltinPrograms::Queue(int shader, int variant) {
  QueuedProgram q;
  q.shader = shader;
  q.variant = variant;
  // The names first: each waits for the queue, which holds no compile of this pair yet.
  q.vs = gl_.glCreateShader(GL_VERTEX_SHADER);
  q.fs = gl_.glCreateShader(GL_FRAGMENT_SHADER);
  q.id = gl_.glCreateProgram();
  char defines[64];
  // Variant 2, for example, gives KF_FOG 0 and KF_ALPHA_TEST 1. The two lines take 41 characters,
  // which fits the buffer.
  std::snprintf(defines, sizeof(defines), "#define KF_FOG %d\n#define KF_ALPHA_TEST %d\n",
                (variant & kVariantFog) ? 1 : 0, (variant & kVariantAlphaTest) ? 1 : 0);
  const BuiltinShaderSource src = BuiltinShaders_Get(shader);
  for (const auto& [name, body] : {std::pair{q.vs, src.vertex}, std::pair{q.fs, src.fragment}}) {
    // GLSL wants #version ahead of everything else, and the defines must precede the #if lines
    // that test them. GL copies the text in glShaderSource, so the string may die at the end of
    // each pass.
    const std::string source = std::string("#version 330 core\n") + defines + body;
    const char* text = source.c_str();
    gl_.glShaderSource(name, 1, &text, nullptr);
    gl_.glCompileShader(name);
    gl_.glAttachShader(q.id, name);
  }
  gl_.glLinkProgram(q.id);
  return q;
}

// The queued pair's results: its locations, or a failure reported once, the pair then unusable.
void GLBuiltinPrograms::Finish(const QueuedProgram& q) {
  // Until this point the pair's entry has neither an id nor the failed mark, even while its
  // compile is queued. That is why Build looks at warming_ first.
  GLBuiltinProgram& p = programs_[q.shader][q.variant];
  // Both are asked before either result is used, so a pair with two broken shaders reports both
  // logs.
  const bool vsOk = ShaderCompiled(q.vs), fsOk = ShaderCompiled(q.fs);
  gl_.glDeleteShader(q.vs);
  gl_.glDeleteShader(q.fs);
  GLint ok = 0;
  // The link status is asked only if both shaders compiled. Otherwise ok stays 0 and the link
  // message is left out, as the compile error has been reported.
  if (vsOk && fsOk) gl_.glGetProgramiv(q.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    if (vsOk && fsOk)
      Graphics_ReportDeviceError("OpenGL: built-in program %d (variant %d) failed to link", q.shader, q.variant);
    gl_.glDeleteProgram(q.id);
    // Stops For and WarmStep from building the pair again at each draw or present.
    p.failed = true;
    return;
  }
  const GLuint id = q.id;
  p.id = id;
  // A uniform that the linked program does not use gets -1, which the glUniform calls ignore.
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
  // Puts back the program the state cache believes is in use. A pair can be built in the middle of
  // drawing, and the cache would otherwise be out of step with GL.
  gl_.glUseProgram(glState_.Program());
}

// Built on first use unless warmed ahead.
void GLBuiltinPrograms::Build(int shader, int variant) {
  // A draw may need the very pair being warmed. Taking over the queued work avoids compiling it
  // twice, and clearing warming_ keeps WarmStep and Destroy from handling the same names again.
  if (warming_.id && warming_.shader == shader && warming_.variant == variant) {
    const QueuedProgram q = warming_;
    warming_ = {};
    return Finish(q);
  }
  Finish(Queue(shader, variant));
}

// One step of the warming at a present whose check has waited for the queue: the pair queued
// at the last such present is finished (its compile ran on the driver's thread beside the
// frame's code), and the next one not built yet is queued.
void GLBuiltinPrograms::WarmStep() {
  if (warming_.id) {
    const QueuedProgram q = warming_;
    warming_ = {};
    Finish(q);
  }
  if (!warmAsked_) return;
  // The search starts from the first pair each time, so pairs that draws have built meanwhile are
  // skipped. If no draw builds any, three missing pairs take four steps: the first only queues,
  // the next two finish one and queue another, and the fourth finishes the last and clears
  // warmAsked_.
  for (int shader = 0; shader < kGpuShaderCount; ++shader)
    for (int variant = 0; variant < kVariantCount; ++variant) {
      const GLBuiltinProgram& p = programs_[shader][variant];
      if (p.id || p.failed) continue;
      warming_ = Queue(shader, variant);
      return;
    }
  warmAsked_ = false;
}

// The program of `p` must be in use already, as the glUniform calls act on the current one and
// nothing here binds it. The serial records which draw state the uniforms now hold.
void GLBuiltinPrograms::UploadUniforms(GLBuiltinProgram& p, const GpuDrawState& s) {
  p.serial = s.serial;
  // GL reads the array column by column, so the runner's rows become columns and a translation in
  // elements 12 to 14 lands in the last column, where the shader's `M * v` needs it. Passing
  // GL_TRUE would undo this.
  gl_.glUniformMatrix4fv(p.wvp, 1, GL_FALSE, s.worldViewProjection);
  if (p.world >= 0) gl_.glUniformMatrix4fv(p.world, 1, GL_FALSE, s.world);
  gl_.glUniformMatrix4fv(p.worldView, 1, GL_FALSE, s.worldView);
  gl_.glUniform1f(p.fogStart, s.fogStart);
  gl_.glUniform1f(p.rcpFogRange, s.rcpFogRange);
  gl_.glUniform3fv(p.psFogColour, 1, s.fogColour);
  gl_.glUniform1f(p.alphaRef, s.alphaRef);
  // Only the lit vertex shader has this uniform; the other pairs skip packing the lights.
  if (p.lightingEnable < 0) return;
  // Eight lights of four floats each, with the range in the fourth: light 2 has its posdir in
  // elements 8 to 10 and its range in 11. The layout must match the vec4 arrays in kLit3DVS.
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

void GLBuiltinPrograms::Destroy() {
  // A pair still queued is not in programs_ yet, so the loop below would miss it. Its shaders go
  // too, since Finish has not deleted them.
  if (warming_.id) {
    gl_.glDeleteShader(warming_.vs);
    gl_.glDeleteShader(warming_.fs);
    gl_.glDeleteProgram(warming_.id);
    warming_ = {};
  }
  for (auto& variants : programs_)
    for (GLBuiltinProgram& p : variants)
      if (p.id) gl_.glDeleteProgram(p.id);
  if (quad_) gl_.glDeleteProgram(quad_);
}
