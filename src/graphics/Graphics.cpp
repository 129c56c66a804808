/*
 * Brings the display up and down, brackets the frames and keeps the 2D view's state in file-level
 * variables. Setting a view area updates the bounds, builds both matrices and raises the
 * view-changed flag; in the other direction, an area can be worked out from given matrices.
 * Batched drawing is flushed before the viewport moves, so that it lands under the viewport it was
 * queued for. Several modules are reached through Graphics_Hooks(), where a hook may be unset and
 * is tested before its call.
 */
#include "graphics/Graphics.h"

#include "graphics/GraphicsHooks.h"
#include "graphics/display/Display.h"
#include "graphics/display/DisplayModes.h"
#include "graphics/display/ViewMapping.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/state/RenderState.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/texture/DeviceTexture.h"
#include "script/Profiler.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr double kPi = 3.14159265358979323846;

int g_targetWidth = 0, g_targetHeight = 0;
int g_renderWidth = 0, g_renderHeight = 0;
int g_viewport[4] = {0, 0, 0, 0};
ViewArea g_viewArea = {0, 0, 0, 0, 0};
ViewBounds g_viewBounds = {0, 0, 0, 0};
FrustumPlane g_frustum[6] = {};
bool g_frustumValid = false;
// -1 means none, so index 0 counts as a real texture.
int g_whiteTexture = -1;
int64_t g_presentTime = 0;

// The profiler's stage sections of the two frame brackets.
constexpr uint32_t kProfileStartFrame = 25, kProfileEndFrame = 26;
// Remembers whether it pushed, so the pop still matches if the profiler is switched on or off
// inside the section. A copy would pop twice, hence no copying.
class ProfiledSection {
 public:
  explicit ProfiledSection(uint32_t id) : active_(Profiler_IsActive()) {
    if (active_) Profiler::Push(kProfileStage, id);
  }
  ~ProfiledSection() {
    if (active_) Profiler::Pop();
  }
  ProfiledSection(const ProfiledSection&) = delete;
  ProfiledSection& operator=(const ProfiledSection&) = delete;

 private:
  bool active_;
};

void FlushBatch() {
  if (auto flush = Graphics_Hooks().flushBatch) flush();
}

// A target side of 0 or less sets no limit: 1920 x 1080 against a target of 1280 x 0 becomes 1280
// x 1080.
void ClampToTarget(int* w, int* h) {
  if (g_targetWidth > 0) *w = std::min(*w, g_targetWidth);
  if (g_targetHeight > 0) *h = std::min(*h, g_targetHeight);
}

void RecordViewport(int x, int y, int w, int h) {
  g_viewport[0] = x, g_viewport[1] = y, g_viewport[2] = w, g_viewport[3] = h;
  GR_D3D_SetViewport(x, y, w, h);
}
}  // namespace

// A target size that is already set wins over the arguments. The steps after Display_Init run even
// when it fails, and its result is handed back at the end. The render size keeps the clamped
// request, while the viewport and view area take the swap chain's size.
bool Graphics_Init(HostWindow* window, int width, int height, uint32_t flags) {
  if (g_targetWidth <= 0 || g_targetHeight <= 0) Graphics_SetTargetClientSize(width, height);
  ClampToTarget(&width, &height);
  g_renderWidth = width;
  g_renderHeight = height;
  const bool result = Display_Init(window, width, height, flags);
  Matrix identity;
  Matrix_Identity(&identity);
  Graphics_SetMatrix(kMatrixWorld, identity);
  if (auto clear = Graphics_Hooks().clearTextureTable) clear();
  RenderStates().SetDefaults();
  Graphics_ResetRenderStates();
  Graphics_Clear(0, 1.0f, 7);
  if (Display_GetDevice()) {
    FlushBatch();
    RecordViewport(0, 0, Display_GetSwapChainWidth(), Display_GetSwapChainHeight());
  }
  Graphics_SetViewArea(0, 0, static_cast<float>(Display_GetSwapChainWidth()),
                       static_cast<float>(Display_GetSwapChainHeight()), 0);
  if (auto overlay = Graphics_Hooks().overlayInit) overlay();
  if (g_whiteTexture < 0)
    if (auto add = Graphics_Hooks().addWhiteTexture) g_whiteTexture = add();
  return result;
}

void Graphics_Shutdown() {
  if (g_whiteTexture >= 0)
    if (auto freeTexture = Graphics_Hooks().freeTexture) freeTexture(g_whiteTexture);
  // Lets the next Graphics_Init add the texture again.
  g_whiteTexture = -1;
  if (auto surfaces = Graphics_Hooks().freeAllSurfaces) surfaces();
  if (auto buffers = Graphics_Hooks().freeAllVertexBuffers) buffers();
  Display_Shutdown();
  Window_ResetDisplayModes();
  // The next game in this process starts from the defaults, not from this game's choices.
  Graphics_ResetAppSurfaceSwitches();
  // With no target left, the next Graphics_Init takes its own size as the limit.
  g_targetWidth = g_targetHeight = 0;
}

// Surfaces are freed before the display is reset, so their contents do not survive this call.
bool Graphics_ResetDisplay() {
  if (auto surfaces = Graphics_Hooks().freeAllSurfaces) surfaces();
  Display_Reset();
  Graphics_Clear(0, 1.0f, 7);
  // The states a game set (depth test, culling, filters) outlive the reset: a camera-mode
  // game only has them sent again; an older game gets the drawing defaults back.
  if (auto cameraMode = Graphics_Hooks().cameraMode; cameraMode && cameraMode())
    RenderStates().ResetFrame();
  else
    Graphics_ResetRenderStates();
  return true;
}

void Graphics_ResetRenderStates() {
  if (!Display_GetDevice()) return;
  if (auto reset = Graphics_Hooks().resetRenderStates) reset();
  RenderStateManager& m = RenderStates();
  if (m.GetRenderState(kRsBlendEnable) != 1) m.SetRenderState(kRsBlendEnable, 1);
  Texture_SetStage(0, nullptr);
  Graphics_SetInterpolation(Display_GetInterpolation());
  FlushBatch();
  m.ResetFrame();
}

bool Start_Frame() {
  if (!Display_GetDevice()) return false;
  ProfiledSection section(kProfileStartFrame);
  Display_BeginFrame();
  return true;
}

// Without a device this returns early and the last present time stays as it was. The beforePresent
// hook runs even for a frame that is not shown.
bool End_Frame(bool present) {
  if (!Display_GetDevice()) return false;
  ProfiledSection section(kProfileEndFrame);
  Display_EndFrame();
  if (auto hook = Graphics_Hooks().beforePresent) hook();
  if (present) {
    // The pacing's clock: the wait taken off is on it.
    const int64_t start = Display_Now();
    Display_Present();
    // A present of 16000 microseconds with 12000 of them spent waiting is recorded as 4000.
    g_presentTime = Display_Now() - start - Display_GetWaitTime();
  } else {
    // A frame that is not shown still waits, so the loop keeps its pace.
    Display_WaitForFrame();
    g_presentTime = 0;
  }
  return true;
}

int64_t Graphics_GetPresentTime() { return g_presentTime; }

void Graphics_SetTargetClientSize(int width, int height) {
  g_targetWidth = width;
  g_targetHeight = height;
}

void Graphics_SetRenderSize(int width, int height) {
  ClampToTarget(&width, &height);
  // Compared after clamping, so repeating an oversized request changes nothing, and a viewport or
  // view area set in the meantime is kept.
  if (width == g_renderWidth && height == g_renderHeight) return;
  g_renderWidth = width;
  g_renderHeight = height;
  if (Display_GetDevice()) {
    FlushBatch();
    RecordViewport(0, 0, width, height);
  }
  Graphics_SetViewArea(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
}

void Graphics_GetRenderSize(int* width, int* height) {
  if (width) *width = g_renderWidth;
  if (height) *height = g_renderHeight;
}

namespace {
uint8_t g_viewChanged = 0;
}  // namespace
void Graphics_FlagViewChanged() { g_viewChanged = 1; }
bool Graphics_ViewChangedFlag() { return g_viewChanged != 0; }
void Graphics_ClearViewChanged() { g_viewChanged = 0; }

// Without a device nothing is recorded either, and Graphics_GetViewport keeps giving the previous
// rectangle.
void Graphics_SetViewport(int x, int y, int width, int height) {
  if (!Display_GetDevice()) return;
  FlushBatch();
  RecordViewport(x, y, width, height);
}

void Graphics_GetViewport(int* x, int* y, int* width, int* height) {
  if (x) *x = g_viewport[0];
  if (y) *y = g_viewport[1];
  if (width) *width = g_viewport[2];
  if (height) *height = g_viewport[3];
}

void Graphics_SetViewArea(float x, float y, float w, float h, float angle) {
  g_viewArea = {x, y, w, h, angle};
  Graphics_UpdateViewBounds(x, y, w, h, angle);
  // The angle is in degrees and turns the up vector: 0 gives (0, 1) and 90 gives (-1, 0).
  const float a = -angle * kDegToRad;
  // The eye sits over the centre of the area; with the projection's range of 1 to 32000, depths
  // from -15999 to 16000 are in view.
  const Vec3 eye = {x + w / 2, y + h / 2, -16000.0f};
  const Vec3 target = {x + w / 2, y + h / 2, 0.0f};
  const Vec3 up = {std::sin(a), std::cos(a), 0.0f};
  Matrix view, projection;
  Matrix_BuildLookAt(&view, eye, target, up);
  // y grows downwards on screen.
  Matrix_BuildOrtho(&projection, w, -h, 1.0f, 32000.0f);
  Graphics_SetViewProjection(view, projection);
  Graphics_FlagViewChanged();
}

ViewArea Graphics_GetViewArea() { return g_viewArea; }

void Graphics_UpdateViewBounds(float x, float y, float w, float h, float angle) {
  // An unturned view is widened by just under a pixel on each side.
  if (std::fabs(angle) < 0.001f) {
    g_viewBounds = {x - 0.999f, y - 0.999f, x + w + 0.999f, y + h + 0.999f};
    return;
  }
  const float r = angle * kDegToRad;
  const float s = std::fabs(std::sin(r)), c = std::fabs(std::cos(r));
  // Size of the upright box around the turned rectangle, kept on the same centre: 100 x 50 at 90
  // degrees gives W 50 and H 100, so the bounds run from x + 25 to x + 75 and from y - 25 to y +
  // 75.
  const float W = c * w + s * h, H = s * w + c * h;
  g_viewBounds = {x + (w - W) / 2, y + (h - H) / 2, x + (w + W) / 2, y + (h + H) / 2};
}

ViewBounds Graphics_GetViewBounds() { return g_viewBounds; }

// Changes only the stored area and bounds; the matrices in use and the view-changed flag are left
// alone.
void Graphics_UpdateViewExtents(const Matrix& view, const Matrix& projection, const Matrix* inverseView,
                                const Matrix* inverseViewProjection) {
  // A nonzero m[11] makes w depend on depth, as in a perspective projection, which no single flat
  // rectangle describes. The whole room stands in, or 1 x 1 when its size is not available.
  if (projection.m[11] != 0.0f) {
    int w = 1, h = 1;
    if (auto room = Graphics_Hooks().roomSize)
      if (!room(&w, &h)) w = h = 1;
    g_viewArea = {0, 0, static_cast<float>(w), static_cast<float>(h), 0};
    Graphics_UpdateViewBounds(0, 0, static_cast<float>(w), static_cast<float>(h), 0);
    return;
  }
  Matrix invView = inverseView ? *inverseView : view;
  if (!inverseView) Matrix_Invert(&invView);
  Matrix invViewProj;
  if (inverseViewProjection) {
    invViewProj = *inverseViewProjection;
  } else {
    Matrix_Multiply(&invViewProj, view, projection);
    Matrix_Invert(&invViewProj);
  }
  // The midpoints of the four clip-space edges, taken back to the world; opposite pairs lie one
  // view width and one view height apart, whatever the rotation.
  const Vec3 p0 = Matrix_TransformPoint(invViewProj, {-1, 0, 0});
  const Vec3 p1 = Matrix_TransformPoint(invViewProj, {1, 0, 0});
  const Vec3 p2 = Matrix_TransformPoint(invViewProj, {0, -1, 0});
  const Vec3 p3 = Matrix_TransformPoint(invViewProj, {0, 1, 0});
  const float width = std::hypot(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
  const float height = std::hypot(p3.x - p2.x, p3.y - p2.y, p3.z - p2.z);
  // The translation of the inverse view is the camera's position, used as the centre of the area.
  const float camX = invView.m[12], camY = invView.m[13];
  float dx = p3.x - p2.x, dy = p3.y - p2.y;
  const float len = std::hypot(dx, dy);
  if (len > 0.0f) dx /= len, dy /= len;
  // The clamp keeps rounding from pushing acos out of its domain, which would give NaN. As acos
  // covers only 0 to 180 degrees, the sign of dx picks the half: (-1, 0) gives 90, turned into
  // 270.
  double angle = std::acos(std::clamp(static_cast<double>(dy), -1.0, 1.0));
  if (dx < 0.0f) angle = 2.0 * kPi - angle;
  const float degrees = static_cast<float>(angle * 360.0 / (2.0 * kPi));
  g_viewArea = {camX - width / 2, camY - height / 2, width, height, degrees};
  Graphics_UpdateViewBounds(g_viewArea.x, g_viewArea.y, width, height, degrees);
}

// The pointer leads to shared storage that the next rebuild overwrites.
const FrustumPlane* Graphics_GetViewFrustum() {
  if (!g_frustumValid) {
    const Matrix& m = Graphics_GetViewProjection();
    // Points are row vectors, so each column yields one clip coordinate. The left plane is x + w
    // >= 0, hence column 3 plus column 0; near is column 2 alone because depth starts at 0, not
    // -w. A point is inside where a*x + b*y + c*z + d is not negative.
    auto col = [&](int j) { return FrustumPlane{m.m[0 + j], m.m[4 + j], m.m[8 + j], m.m[12 + j]}; };
    auto add = [](FrustumPlane a, FrustumPlane b) { return FrustumPlane{a.a + b.a, a.b + b.b, a.c + b.c, a.d + b.d}; };
    auto sub = [](FrustumPlane a, FrustumPlane b) { return FrustumPlane{a.a - b.a, a.b - b.b, a.c - b.c, a.d - b.d}; };
    const FrustumPlane c0 = col(0), c1 = col(1), c2 = col(2), c3 = col(3);
    g_frustum[0] = add(c3, c0);
    g_frustum[1] = sub(c3, c0);
    g_frustum[2] = sub(c3, c1);
    g_frustum[3] = add(c3, c1);
    g_frustum[4] = c2;
    g_frustum[5] = sub(c3, c2);
    for (FrustumPlane& p : g_frustum) {
      // Unit normals turn that sum into a world distance; a plane without a normal is left
      // unscaled to avoid dividing by zero.
      const float len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
      if (len > 0.0f) p = {p.a / len, p.b / len, p.c / len, p.d / len};
    }
    g_frustumValid = true;
  }
  return g_frustum;
}

// Has to follow a change of the view-projection, since the cached planes do not notice one
// themselves.
void Graphics_InvalidateFrustum() { g_frustumValid = false; }
