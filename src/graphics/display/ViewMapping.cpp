/*
 * Converts points between window pixels and room coordinates, through the view a point falls in
 * or, when no view is eligible, by scaling the whole room to the window. Slots filled by
 * View_SetWindowMapping pair a port on the application surface with a view of the room. A window
 * point first loses the letterbox offset and the scale, then goes from port to view, either by
 * proportion and rotation or through a camera's inverse matrix. The mouse queries feed the hook's
 * position into the same path. The slots, scale, in-use flag and hooks are file-wide state, so
 * conversions reflect what was last recorded.
 */
#include "graphics/display/ViewMapping.h"

#include "graphics/display/Display.h"
#include "graphics/display/DisplayModes.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/surface/Surface.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

ViewMapping g_slots[kViewMappingSlots];
int g_count = 0;
bool g_appInUse = true;
float g_sx = 1.0f, g_sy = 1.0f;
ViewMappingHooks g_hooks;

bool CameraMode() { return g_hooks.cameraMode && g_hooks.cameraMode(); }

double Nearest(double v) { return std::nearbyint(v); }  // halves to even

// The window point in application-surface pixels. A degenerate size maps 1:1 instead of
// dividing by zero.
void WindowToApp(double wx, double wy, double* ax, double* ay) {
  int xoff = 0, yoff = 0, aw = 1, ah = 1;
  Graphics_GetAppSurfaceOffsets(&xoff, &yoff);
  Surface_GetApplicationSurfaceSize(&aw, &ah);
  const double wb = Display_GetTargetWidth() - 2.0 * xoff, hb = Display_GetTargetHeight() - 2.0 * yoff;
  const double sx = g_sx != 0.0f ? g_sx : 1.0, sy = g_sy != 0.0f ? g_sy : 1.0;
  *ax = (wx - xoff) * (wb > 0 ? aw / wb : 1.0) / sx;
  *ay = (wy - yoff) * (hb > 0 ? ah / hb : 1.0) / sy;
}

const ViewMapping* Usable(int slot) {
  if (slot < 0 || slot >= kViewMappingSlots || !g_slots[slot].active) return nullptr;
  return &g_slots[slot];
}

// Eligible room views (visible, drawing to no surface of their own) with an active slot.
int EligibleViews(const MappingRoom& room, bool eligible[8]) {
  // The result tells "no view to try" apart from "tried and missed": -2 means no eligible view and
  // untouched outputs, which Window_ToRoomPosition needs to choose its whole-room fallback.
  int n = 0;
  for (int i = 0; i < 8; ++i) {
    eligible[i] = room.viewVisible[i] && room.viewSurface[i] == -1 && g_slots[i].active;
    n += eligible[i];
  }
  return n;
}

// The view search: from the highest eligible slot down, the first whose view (or port in
// camera mode) holds the point. -1 with the conversion of the last slot tried.
int Search(const MappingRoom& room, double wx, double wy, double* rx, double* ry) {
  bool eligible[8];
  if (EligibleViews(room, eligible) == 0) return -2;
  double ax = 0, ay = 0;
  WindowToApp(wx, wy, &ax, &ay);
  for (int i = 7; i >= 0; --i) {
    if (!eligible[i]) continue;
    View_WindowToRoom(i, wx, wy, rx, ry);
    const ViewMapping& m = g_slots[i];
    // Left and top edges count as inside, right and bottom do not, so adjoining views never both
    // claim a border point. Camera mode tests the port, as viewX and its companions need not
    // describe what the camera shows.
    const bool hit = CameraMode()
                         ? ax >= m.portX && ax < m.portX + m.portWidth && ay >= m.portY && ay < m.portY + m.portHeight
                         : *rx >= m.viewX && *rx < m.viewX + m.viewWidth && *ry >= m.viewY &&
                               *ry < m.viewY + m.viewHeight;
    if (hit) return i;
  }
  return -1;
}

bool CurrentRoom(MappingRoom* room) { return g_hooks.room && g_hooks.room(room); }

void MouseWindow(int device, int* x, int* y) {
  *x = *y = 0;
  if (g_hooks.mouseWindow) g_hooks.mouseWindow(device, x, y);
}

}  // namespace

void Window_InitViewMappings() {
  // The port scale and the hooks keep their values; only the slots, their count and the in-use
  // flag start afresh.
  g_appInUse = true;
  for (ViewMapping& m : g_slots) m = ViewMapping{};
  g_count = 0;
}

void View_SetWindowMapping(int slot, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int32_t extra,
                           int32_t camera) {
  if (slot < 0 || slot >= kViewMappingSlots) return;
  // Counts a slot only when it turns active, so recording the same slot again each frame leaves
  // the count right.
  if (!g_slots[slot].active) ++g_count;
  // The struct stores the view before the port, the reverse of the parameter order; a mix-up would
  // compile silently because all eight are floats.
  g_slots[slot] = {true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, extra, camera};
}

void View_ClearWindowMapping(int slot) {
  if (slot < 0 || slot >= kViewMappingSlots) return;
  if (g_slots[slot].active) --g_count;
  // Only the flag falls; the old rectangle stays readable through View_GetWindowMapping, so
  // callers of that must check active.
  g_slots[slot].active = false;
}

const ViewMapping* View_GetWindowMapping(int slot) {
  return slot >= 0 && slot < kViewMappingSlots ? &g_slots[slot] : nullptr;
}
int View_GetWindowMappingCount() { return g_count; }

void Graphics_SetAppSurfaceInUse(bool inUse) { g_appInUse = inUse; }
bool Graphics_GetAppSurfaceInUse() { return g_appInUse; }
void Graphics_SetPortScale(float sx, float sy) {
  g_sx = sx;
  g_sy = sy;
}

void Graphics_GetAppSurfaceOffsets(int* xoff, int* yoff) {
  *xoff = *yoff = 0;
  int aw = 0, ah = 0;
  Surface_GetApplicationSurfaceSize(&aw, &ah);
  const double W = Display_GetSwapChainWidth(), H = Display_GetSwapChainHeight();
  if (!(Display_GetKeepAspect() && g_appInUse) || aw <= 0 || ah <= 0 || W <= 0 || H <= 0) return;
  // A window taller than the surface's shape gets bars above and below, otherwise left and right.
  // A 1000x2000 window with a 1000x1000 surface gives yoff = (2000 - 1000) / 2 = 500.
  if (H > W / (static_cast<double>(aw) / ah)) *yoff = static_cast<int>((H - static_cast<double>(ah) / aw * W) / 2);
  else *xoff = static_cast<int>((W - static_cast<double>(aw) / ah * H) / 2);
}

AppSurfaceRect Graphics_GetAppSurfaceDrawRect() {
  const int W = Display_GetSwapChainWidth(), H = Display_GetSwapChainHeight();
  int aw = 0, ah = 0;
  Surface_GetApplicationSurfaceSize(&aw, &ah);
  if (!(Display_GetKeepAspect() && g_appInUse) || aw <= 0 || ah <= 0 || W <= 0 || H <= 0) return {0, 0, W, H};
  if (H > W / (static_cast<double>(aw) / ah)) {
    const int h = static_cast<int>(static_cast<double>(ah) / aw * W);
    const int top = (H - h) / 2;
    // Right and bottom are edges, not sizes, hence the offset added to the extent.
    return {0, top, W, h + top};
  }
  const int w = static_cast<int>(static_cast<double>(aw) / ah * H);
  const int left = (W - w) / 2;
  return {left, 0, w + left, H};
}

void View_WindowToRoom(int slot, double wx, double wy, double* rx, double* ry) {
  const ViewMapping* m = Usable(slot);
  if (!m || m->portWidth == 0.0f || m->portHeight == 0.0f) return;
  double ax = 0, ay = 0;
  WindowToApp(wx, wy, &ax, &ay);
  // Both terms lose their fraction before the subtraction, so the port position is a whole number
  // of pixels.
  const double px = std::trunc(ax) - std::trunc(m->portX), py = std::trunc(ay) - std::trunc(m->portY);
  *rx = px;
  *ry = py;
  if (CameraMode()) {
    Matrix inv;
    // The port position written above stays as the answer when the camera has no matrix.
    if (!g_hooks.cameraMatrix || !g_hooks.cameraMatrix(m->camera, true, &inv)) return;
    // Maps the port to -1..1 on both axes: 50 pixels into a 200 wide port gives nx = -0.5.
    const double nx = px / m->portWidth * 2 - 1, ny = py / m->portHeight * 2 - 1;
    const float* M = inv.m;
    *rx = std::trunc(M[4] * ny + M[0] * nx + M[12] + 0.5);
    *ry = std::trunc(M[5] * ny + M[1] * nx + M[13] + 0.5);
    return;
  }
  const double vw = m->viewWidth, vh = m->viewHeight, pw = m->portWidth, ph = m->portHeight;
  if (std::fabs(m->angle) < 0.0001f) {
    *rx = Nearest(m->viewX + px * vw / pw);
    *ry = Nearest(m->viewY + py * vh / ph);
    return;
  }
  const double t = -m->angle * kPi / 180.0;
  // F and G are the point's offset from the view's centre, already in room units, so the turn
  // happens around that centre. For a 100x100 view at 90 degrees, port corner (0, 0) gives F = G =
  // -50 and lands on room (100, 0).
  const double F = px * vw / pw - vw / 2, G = py * vh / ph - vh / 2;
  *rx = Nearest(std::cos(t) * F + m->viewX + vw / 2 + std::sin(t) * G);
  *ry = Nearest(m->viewY + vh / 2 - std::sin(t) * F + std::cos(t) * G);
}

void View_RoomToWindow(int slot, double rx, double ry, double* wx, double* wy) {
  *wx = Nearest(rx);
  *wy = Nearest(ry);
  const ViewMapping* m = Usable(slot);
  if (!m || m->viewWidth == 0.0f || m->viewHeight == 0.0f) return;
  if (CameraMode()) {
    Matrix vp;
    if (!g_hooks.cameraMatrix || !g_hooks.cameraMatrix(m->camera, false, &vp)) return;
    const float* V = vp.m;
    const double w = V[3] * rx + V[7] * ry + V[15];
    // The homogeneous divide has no result at w = 0.
    if (w == 0.0) return;
    *wx = std::trunc(((V[0] * rx + V[4] * ry + V[12]) / w * 0.5 + 0.5) * m->portWidth + m->portX);
    *wy = std::trunc(((V[1] * rx + V[5] * ry + V[13]) / w * 0.5 + 0.5) * m->portHeight + m->portY);
    return;
  }
  const double pw = m->portWidth, ph = m->portHeight;
  const double f = (rx - m->viewX) * pw / m->viewWidth, g = (ry - m->viewY) * ph / m->viewHeight;
  if (std::fabs(m->angle) < 0.01f) {
    *wx = Nearest(m->portX + f);
    *wy = Nearest(m->portY + g);
    return;
  }
  // The opposite sign of the angle in View_WindowToRoom, which makes this turn undo that one.
  const double a = m->angle * kPi / 180.0, d = f - pw / 2, u = g - ph / 2;
  *wx = Nearest(std::cos(a) * d + pw / 2 + m->portX + std::sin(a) * u);
  *wy = Nearest(ph / 2 + m->portY - std::sin(a) * d + std::cos(a) * u);
}

void Window_ToRoomPosition(double wx, double wy, double* rx, double* ry) {
  MappingRoom room{};
  const bool hasRoom = CurrentRoom(&room);
  // A point outside the eligible views still returns here, with the conversion of the lowest
  // eligible view; only -2 goes on to the whole-room scaling.
  if (hasRoom && Search(room, wx, wy, rx, ry) != -2) return;
  int xoff = 0, yoff = 0;
  Graphics_GetAppSurfaceOffsets(&xoff, &yoff);
  const double wb = Display_GetTargetWidth() - 2.0 * xoff, hb = Display_GetTargetHeight() - 2.0 * yoff;
  const double sx = hasRoom && wb > 0 ? room.width / wb : 1.0, sy = hasRoom && hb > 0 ? room.height / hb : 1.0;
  *rx = std::trunc((wx - xoff) * sx);
  *ry = std::trunc((wy - yoff) * sy);
}

int View_FindAtWindowPoint(double wx, double wy) {
  MappingRoom room{};
  if (!CurrentRoom(&room)) return -1;
  double rx = 0, ry = 0;
  const int slot = Search(room, wx, wy, &rx, &ry);
  return slot >= 0 ? slot : -1;
}

namespace {
double MouseRoom(int device, bool y) {
  // Devices outside 0 to 9 read as 0 without asking the hook.
  if (device < 0 || device > 9) return 0;
  int mx = 0, my = 0;
  MouseWindow(device, &mx, &my);
  MappingRoom room{};
  if (!CurrentRoom(&room)) return y ? my : mx;
  double rx = 0, ry = 0;
  Window_ToRoomPosition(mx, my, &rx, &ry);
  return y ? ry : rx;
}

double ViewMouse(int view, bool y) {
  int mx = 0, my = 0;
  MouseWindow(0, &mx, &my);
  // Preloaded with the window position because View_WindowToRoom leaves its outputs alone for a
  // slot that cannot convert.
  double rx = mx, ry = my;
  View_WindowToRoom(view, mx, my, &rx, &ry);
  return y ? ry : rx;
}
}  // namespace

double Mouse_GetRoomX(int device) { return MouseRoom(device, false); }
double Mouse_GetRoomY(int device) { return MouseRoom(device, true); }
double View_GetWindowMouseX(int view) { return ViewMouse(view, false); }
double View_GetWindowMouseY(int view) { return ViewMouse(view, true); }

void View_SetMappingHooks(const ViewMappingHooks& hooks) { g_hooks = hooks; }
