/*
 * Keeps what the game asks of its window (size, position, border, full screen, cursor, caption)
 * and turns it into a real window and swap chain. The setters record the request in g and in the
 * shared block, and changes that need a new swap chain set the reset countdown; Display_Reset then
 * runs Display_ApplyMode, which settles everything in one go. Window_InitDisplayModes fills the
 * state at start-up, and EnsureStarted does so from the swap chain where that did not happen. With
 * no window, the recorded sizes and positions are themselves the answers.
 */
#include "graphics/display/DisplayModes.h"

#include "graphics/Graphics.h"
#include "graphics/GraphicsLog.h"
#include "graphics/display/Display.h"
#include "graphics/surface/RenderTarget.h"
#include "os/HostWindow.h"
#include "runtime/memory/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxMonitors = 16;

// A width of -1 means "none" for the pending and the return size. Only the width is tested, so
// width and height must be set and cleared together.
struct ModeState {
  int style = kWindowStyleBordered;
  int borderStyle = kWindowStyleBordered;  // the windowed style (bordered or borderless)
  int windowedWidth = 0, windowedHeight = 0;
  // The size asked for but not yet in the swap chain. Display_ApplyMode takes it up and clears it,
  // except while full screen simply goes on: then it waits for the way out.
  int pendingWidth = -1, pendingHeight = -1;
  // The swap chain's size when full screen was asked for, to go back to on leaving.
  int returnWidth = -1, returnHeight = -1;
  // Tells the next Display_ApplyMode to leave the window where it is instead of centring it; good
  // for that one run.
  bool keepPosition = false;
  int x = 0, y = 0;  // the client area's position while there is no window
  std::string caption;
  uint32_t colour = 0xFF000000u;
  int cursor = 0;
  int cursorSlot = 0;
  bool cursorAllowed = true;
  bool mouseLocked = false;
};

SharedRunnerBlock g_block = {};
ModeState g;
WindowInputHooks g_input;

// The window the display presents into (null headless).
HostWindow* Win() { return Display_GetWindow(); }

// The countdown becomes 10 unless a reset is due next frame or one further off is waiting.
void StartCountdown() {
  // So 0 or 4 becomes 10, while 1 and 25 stay as they are.
  const int c = Display_GetResetCountdown();
  if (c != 1 && c < 10) Display_SetResetCountdown(10);
}

bool FullscreenWanted() { return g_block.fullscreenWanted != 0; }

// A display started without the mode start-up takes its sizes from the swap chain.
void EnsureStarted() {
  // Window_InitDisplayModes never stores a width below 1, so 0 can only mean that it has not run.
  if (g.windowedWidth > 0) return;
  g.windowedWidth = g_block.clientWidth = std::max(Display_GetSwapChainWidth(), 1);
  g.windowedHeight = g_block.clientHeight = std::max(Display_GetSwapChainHeight(), 1);
  g_block.fullscreenWanted = Display_GetFullscreenWanted();
  g_block.fullscreenActive = Display_GetFullscreenActive();
  g_block.windowActive = 1;
}

// Asks the window if there is one and the shared block otherwise. False leaves the caller without
// a size, which the getters report as 0.
bool ClientSize(int* w, int* h) {
  if (Win()) {
    if (HostWindow_GetClientSize(Win(), w, h)) return true;
    Graphics_Log("GetClientRect failed (%d)\n", 0);
    return false;
  }
  *w = g_block.clientWidth;
  *h = g_block.clientHeight;
  return true;
}

// Several codes can share a slot: -13 to -18 all give 11. A code without a slot, such as -20 or
// any positive one, gives -1, and ApplyCursor then leaves the cursor alone.
int CursorSlot(int code) {
  switch (code) {
    case 0: case -2: return 0;
    case -1: case -5: return 1;
    case -3: return 2;
    case -4: return 3;
    case -6: return 4;
    case -7: return 5;
    case -8: return 6;
    case -9: return 7;
    case -10: return 8;
    case -11: return 9;
    case -12: case -21: return 10;
    case -19: return 12;
    case -22: return 14;
    default: return code <= -13 && code >= -18 ? 11 : -1;
  }
}

void ApplyCursor() {
  // A locked mouse overrides the chosen cursor with the slot of code -1. g.cursor is not touched,
  // so unlocking finds the game's choice again.
  const int slot = g.mouseLocked ? 1 : CursorSlot(g.cursor);
  if (slot < 0 || !g.cursorAllowed) return;
  g.cursorSlot = slot;
  HostWindow_SetCursor(Win(), slot);
}

// The field must be one of the block's four limits, since the host is handed all four together
// from there.
void SetLimit(int32_t* field, int value) {
  *field = value;
  HostWindow_SetSizeLimits(Win(), g_block.minWidth, g_block.minHeight, g_block.maxWidth, g_block.maxHeight);
}

// The client area centred on the monitor, for a window of that client size.
void CentreWindow(int width, int height) {
  if (!Win()) return;
  int top = 0, left = 0, bottom = 0, right = 0, mw = 0, mh = 0;
  HostWindow_GetBorders(Win(), &top, &left, &bottom, &right);
  Display_GetMonitorSize(&mw, &mh);
  HostWindow_SetSize(Win(), width, height);
  // The whole frame is centred, but the host positions the client area, so the left and top
  // borders are added back. A 640 x 480 client on a 1920 x 1080 monitor with borders of 8, and 30
  // at the top, lands at (1920 - 656) / 2 + 8 = 640 and (1080 - 518) / 2 + 30 = 311.
  HostWindow_SetPosition(Win(), (mw - (width + left + right)) / 2 + left, (mh - (height + top + bottom)) / 2 + top);
}

// The length two intervals share, 0 if they merely touch: 0..10 and 4..20 share 6.
double Overlap(double a0, double a1, double b0, double b1) { return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)); }
// The empty space between two intervals, 0 if they meet or overlap: 0..10 and 14..20 lie 4 apart.
double Gap(double a0, double a1, double b0, double b1) { return std::max({0.0, b0 - a1, a0 - b1}); }

}  // namespace

// The reference stays good for the whole run, as start-up and reset assign over the same block.
SharedRunnerBlock& Window_GetSharedBlock() { return g_block; }

// Run it after Display_Init, whose full-screen state and monitor size it reads. The window
// argument is not used; the window comes from the display.
void Window_InitDisplayModes(HostWindow*, int width, int height, bool borderless, bool fullscreen) {
  g = ModeState{};
  g.borderStyle = borderless ? kWindowStyleBorderless : kWindowStyleBordered;
  g.style = fullscreen ? kWindowStyleFullscreen : g.borderStyle;
  // Stored before full screen replaces width and height with the monitor's, so the windowed size
  // survives to be returned to.
  g.windowedWidth = std::max(width, 1);
  g.windowedHeight = std::max(height, 1);
  g_block = SharedRunnerBlock{};
  g_block.fullscreenWanted = fullscreen;
  g_block.fullscreenActive = Display_GetFullscreenActive();
  if (fullscreen) Display_GetMonitorSize(&width, &height);
  g_block.clientWidth = std::max(width, 1);
  g_block.clientHeight = std::max(height, 1);
  g_block.windowActive = 1;
}

int Window_GetClientWidth() {
  int w = 0, h = 0;
  return ClientSize(&w, &h) ? w : 0;
}
int Window_GetClientHeight() {
  int w = 0, h = 0;
  return ClientSize(&w, &h) ? h : 0;
}
int Window_GetX() {
  int x = g.x, y = g.y;
  if (Win()) HostWindow_GetPosition(Win(), &x, &y);
  return x;
}
int Window_GetY() {
  int x = g.x, y = g.y;
  if (Win()) HostWindow_GetPosition(Win(), &x, &y);
  return y;
}
bool Window_GetFullscreen() { return FullscreenWanted(); }
// Reads the style in force, so it is false in full screen even if the window will have a border
// again afterwards.
bool Window_GetShowBorder() { return g.style == kWindowStyleBordered; }
const char* Window_GetCaption() { return g.caption.c_str(); }
// Drops the alpha that Window_SetColour forces to opaque.
uint32_t Window_GetColour() { return g.colour & 0xFFFFFFu; }
int Window_GetCursor() { return g.cursor; }
int Window_GetCursorSlot() { return g.cursorSlot; }

// The mouse getters answer 0 as long as no hook is installed.
int Window_GetMouseX() {
  int x = 0, y = 0;
  if (g_input.mouseWindow) g_input.mouseWindow(0, &x, &y);
  return x;
}
int Window_GetMouseY() {
  int x = 0, y = 0;
  if (g_input.mouseWindow) g_input.mouseWindow(0, &x, &y);
  return y;
}
int Window_GetMouseDeltaX() {
  int dx = 0, dy = 0;
  if (g_input.mouseDelta) g_input.mouseDelta(&dx, &dy);
  return dx;
}
int Window_GetMouseDeltaY() {
  int dx = 0, dy = 0;
  if (g_input.mouseDelta) g_input.mouseDelta(&dx, &dy);
  return dy;
}
bool Window_GetMouseLocked() { return g.mouseLocked; }

void Window_SetMousePosition(int x, int y) {
  // An inactive window must not pull the pointer away from whatever the player is using.
  if (Win() && g_block.windowActive) HostWindow_WarpMouse(Win(), x, y);
}

void Window_SetMouseLocked(bool on) {
  // Repeating the present state stops here, so a game that sets the lock every step does not start
  // the settling over and over.
  if (on == g.mouseLocked) return;
  if (g_input.setMouseSettle) g_input.setMouseSettle(10);
  g.mouseLocked = on;
  ApplyCursor();
}

void Window_SetCursor(int code) {
  g.cursor = code;
  ApplyCursor();
}

// Changes nothing on screen by itself; the flag is looked at the next time a cursor is applied.
void Window_SetCursorAllowed(bool allowed) { g.cursorAllowed = allowed; }

void Window_SetCaption(const char* text) {
  g.caption = text ? text : "";
  HostWindow_SetCaption(Win(), g.caption.c_str());
}

void Window_SetColour(uint32_t colour) { g.colour = colour | 0xFF000000u; }

void Window_SetMinWidth(int value) { SetLimit(&g_block.minWidth, value); }
void Window_SetMaxWidth(int value) { SetLimit(&g_block.maxWidth, value); }
void Window_SetMinHeight(int value) { SetLimit(&g_block.minHeight, value); }
void Window_SetMaxHeight(int value) { SetLimit(&g_block.maxHeight, value); }

// Ignored in full screen. Without a window the position is merely remembered for Window_GetX and
// Window_GetY.
void Window_SetPosition(int x, int y) {
  if (FullscreenWanted()) return;
  if (!Win()) {
    g.x = x;
    g.y = y;
    return;
  }
  // The host places the client area itself; its frame goes around it.
  HostWindow_SetPosition(Win(), x, y);
}

// The window takes the new size at once, while the swap chain follows when the mode is applied.
// Sizes of 0 or less are ignored.
void Window_SetSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  EnsureStarted();
  // Recorded before the checks below: a size set during full screen is then waiting for the way
  // out, and asking for the present size replaces an older request.
  g.pendingWidth = width;
  g.pendingHeight = height;
  int cw = 0, ch = 0;
  if (ClientSize(&cw, &ch) && cw == width && ch == height) return;
  if (FullscreenWanted()) return;
  StartCountdown();
  g.keepPosition = true;
  Display_ApplyPendingWindowSize();
}

void Window_SetRectangle(int x, int y, int width, int height) {
  Window_SetPosition(x, y);
  Window_SetSize(width, height);
  // Set here as well because Window_SetSize can return before it does so, and a position given by
  // the game must not be lost to centring.
  g.keepPosition = true;
}

void Window_SetShowBorder(bool on) {
  const int wanted = on ? kWindowStyleBordered : kWindowStyleBorderless;
  // Remembered even in full screen, where the visible style stays; Display_ApplyMode restores this
  // one on leaving.
  g.borderStyle = wanted;
  if (wanted == g.style) return;
  if (FullscreenWanted()) return;
  g.style = wanted;
  StartCountdown();
  HostWindow_SetBordered(Win(), on);
}

void Window_SetFullscreen(bool on) {
  EnsureStarted();
  if (on == FullscreenWanted()) return;
  // Refused at once where it cannot be granted: the refusal would land with the mode ten frames
  // later, and until then window_get_fullscreen answered a full screen the window never took
  // (which the game stored as the player's setting).
  if (on && Win() && !HostWindow_CanBeFullscreen(Win())) {
    Graphics_Log("Full screen refused: the windowing system cannot grant it\n");
    return;
  }
  // Has to be read now: once the mode is applied, the swap chain has the monitor's size.
  if (on) {
    g.returnWidth = Display_GetSwapChainWidth();
    g.returnHeight = Display_GetSwapChainHeight();
  }
  g_block.fullscreenWanted = on;
  // Set outright, unlike StartCountdown, so a reset that was already close is put off to 10 as
  // well.
  Display_SetResetCountdown(10);
  g.keepPosition = true;
}

// Same sums as CentreWindow, but for the size the window already has and within Display_GetWidth
// by Display_GetHeight. Does nothing in full screen.
void Window_Center() {
  if (FullscreenWanted()) return;
  if (!Win()) {
    // No frame around a client area that only has a size.
    int cw = 0, ch = 0;
    ClientSize(&cw, &ch);
    g.x = (Display_GetWidth() - cw) / 2;
    g.y = (Display_GetHeight() - ch) / 2;
    return;
  }
  int top = 0, left = 0, bottom = 0, right = 0, cw = 0, ch = 0;
  HostWindow_GetBorders(Win(), &top, &left, &bottom, &right);
  if (!HostWindow_GetClientSize(Win(), &cw, &ch)) return;
  const int ww = cw + left + right, wh = ch + top + bottom;
  HostWindow_SetPosition(Win(), (Display_GetWidth() - ww) / 2 + left, (Display_GetHeight() - wh) / 2 + top);
}

// Returns one block of eight doubles per monitor, for at most 16 monitors, and its count. The
// first four are the visible part of the rectangle, written only if it overlaps that monitor; the
// last four are the monitor itself, both as left, top, right, bottom. The caller frees the block
// with MemFree. If the memory cannot be had, the count is 0 and *out stays null.
int Window_GetVisibleRects(double left, double top, double right, double bottom, double** out) {
  *out = nullptr;
  HostRect monitors[kMaxMonitors];
  int n = Host_GetDisplayRects(monitors, kMaxMonitors);
  if (n <= 0) {
    // No video layer: the one display is as large as what we show.
    monitors[0] = {0, 0, Display_GetWidth(), Display_GetHeight()};
    n = 1;
  }
  auto* d = static_cast<double*>(MemAlloc(sizeof(double) * 8 * static_cast<size_t>(n), __FILE__, __LINE__, true));
  if (!d) return 0;
  for (int i = 0; i < n; ++i) {
    const double ml = monitors[i].x, mt = monitors[i].y;
    const double mr = ml + monitors[i].width, mb = mt + monitors[i].height;
    double* m = d + 8 * i;
    m[4] = ml, m[5] = mt, m[6] = mr, m[7] = mb;
    if (right > ml && left < mr && bottom > mt && top < mb) {
      m[0] = std::max(left, ml), m[1] = std::max(top, mt), m[2] = std::min(right, mr), m[3] = std::min(bottom, mb);
    }
  }
  *out = d;
  return n;
}

// Picks the monitor that shows the largest area of the rectangle, the first one on a tie. If none
// shows any of it, the answer is -1, or the nearest monitor if allowOutside is set. It reads just
// the monitor half of each entry from Window_GetVisibleRects.
int Window_FindBestMonitor(double x, double y, double w, double h, const double* monitors, int count,
                           bool allowOutside) {
  int best = -1;
  double bestArea = 0;
  for (int i = 0; i < count; ++i) {
    const double* m = monitors + 8 * i;
    const double area = Overlap(x, x + w, m[4], m[6]) * Overlap(y, y + h, m[5], m[7]);
    if (area > bestArea) best = i, bestArea = area;
  }
  if (best >= 0 || !allowOutside) return best;
  double bestDistance = 0;
  for (int i = 0; i < count; ++i) {
    const double* m = monitors + 8 * i;
    // A window from x = 2000 beside a monitor ending at 1920, on the same rows, is hypot(80, 0) =
    // 80 away.
    const double d = std::hypot(Gap(x, x + w, m[4], m[6]), Gap(y, y + h, m[5], m[7]));
    if (best < 0 || d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

// Brings back a window that no monitor shows at all; one that is even partly visible is left in
// place.
void Window_KeepOnScreen() {
  if (!Win()) return;
  int x = 0, y = 0;
  HostWindow_GetPosition(Win(), &x, &y);
  const int w = g_block.clientWidth, h = g_block.clientHeight;
  double* monitors = nullptr;
  const int n = Window_GetVisibleRects(x, y, x + w, y + h, &monitors);
  if (Window_FindBestMonitor(x, y, w, h, monitors, n, false) < 0) {
    const int i = Window_FindBestMonitor(x, y, w, h, monitors, n, true);
    if (i >= 0) {
      const double* m = monitors + 8 * i;
      // Moves by the least that brings the window fully in on this axis. With a monitor of 0..1920
      // and a width of 640, x = -700 becomes 0 and x = 2000 becomes 1920 - 640 = 1280.
      if (x + w <= m[4]) x = static_cast<int>(m[4]);
      else if (x >= m[6]) x = static_cast<int>(m[6]) - w;
      if (y + h <= m[5]) y = static_cast<int>(m[5]);
      else if (y >= m[7]) y = static_cast<int>(m[7]) - h;
      Window_SetPosition(x, y);
      Window_SetSize(w, h);
      g.keepPosition = true;
    }
  }
  MemFree(monitors);
}

// Back to the state before start-up, so EnsureStarted fills the sizes in again when next called.
// The input hooks stay installed.
void Window_ResetDisplayModes() {
  g = ModeState{};
  g_block = SharedRunnerBlock{};
}

int Window_GetWindowedWidth() { return g.windowedWidth; }
int Window_GetWindowedHeight() { return g.windowedHeight; }

// Records a size for the next Display_ApplyMode without touching the window or the countdown. If
// either side is 0 or less, the request is withdrawn.
void Display_SetPendingWindowSize(int width, int height) {
  const bool none = width <= 0 || height <= 0;
  g.pendingWidth = none ? -1 : width;
  g.pendingHeight = none ? -1 : height;
}

// True even if full screen was refused on the way; Window_GetFullscreen tells the outcome.
bool Display_Reset() {
  Display_ApplyMode();
  return true;
}

void Display_ApplyPendingWindowSize() {
  // Also stops if full screen is still active though no longer wanted, as the window has not left
  // it yet. The pending size is not used up here: Display_ApplyMode still needs it for the swap
  // chain.
  if (FullscreenWanted() || g_block.fullscreenActive || g.pendingWidth < 0) return;
  HostWindow_SetSize(Win(), g.pendingWidth, g.pendingHeight);
  Graphics_SetRenderSize(g.pendingWidth, g.pendingHeight);
}

// Works out the target size, then the style and client size, then makes the swap chain, then
// places the window, and last brings back buffer and render sizes into line. Later steps read what
// earlier ones stored, so the order has to hold.
void Display_ApplyMode() {
  EnsureStarted();
  Display_ClearSleepFallback();
  const bool wanted = FullscreenWanted();
  bool leaving;
  if (wanted || g.returnWidth < 0) {
    // With full screen wanted, this means that it is already on, which makes the mode one that
    // stays as it is.
    leaving = g_block.fullscreenActive != 0;
  } else {
    // A size asked for during full screen wins over the old one. Otherwise a game that went from
    // 640 x 480 to full screen gets 640 x 480 back as its pending size.
    if (g.pendingWidth < 0) g.pendingWidth = g.returnWidth, g.pendingHeight = g.returnHeight;
    g.returnWidth = g.returnHeight = -1;
    leaving = true;
  }
  const bool staying = wanted && leaving;
  int swapW = Display_GetSwapChainWidth(), swapH = Display_GetSwapChainHeight();
  const bool pending = g.pendingWidth >= 0 && !staying;
  const int targetW = pending ? g.pendingWidth : swapW, targetH = pending ? g.pendingHeight : swapH;
  // A reset that changes no size must not make the window jump to the centre.
  if ((targetW == swapW && targetH == swapH) || staying) g.keepPosition = true;
  if (!wanted) {
    if (leaving) {
      g.style = g.borderStyle;
      HostWindow_SetBordered(Win(), g.style == kWindowStyleBordered);
    }
    Display_SetFullscreenWanted(false);
    if (!pending && (g_block.clientWidth != g.windowedWidth || g_block.clientHeight != g.windowedHeight)) {
      g_block.clientWidth = g.windowedWidth;
      g_block.clientHeight = g.windowedHeight;
    }
  } else if (!staying) {
    Display_SetFullscreenWanted(true);
    g.style = kWindowStyleFullscreen;
    int mw = 0, mh = 0;
    Display_GetMonitorSize(&mw, &mh);
    swapW = std::max(mw, 1), swapH = std::max(mh, 1);
    g_block.clientWidth = swapW, g_block.clientHeight = swapH;
  }
  if (!wanted && pending) swapW = g.pendingWidth, swapH = g.pendingHeight;
  if (wanted) {
    // Kept as the windowed size, which a refusal below falls back to.
    if (pending) g.windowedWidth = g.pendingWidth, g.windowedHeight = g.pendingHeight;
    if (!g.keepPosition) {
      Graphics_Log("Resizing fullscreen window...\n");
      CentreWindow(swapW, swapH);
    }
    Display_CreateSwapChain(Win(), swapW, swapH, Display_GetFlags());
    // Asked only with a window: without one, Display_CreateSwapChain leaves the full-screen state
    // as it was.
    if (Win() && !Display_GetFullscreenActive()) {
      // Not granted: the window stays as it was, and full screen is no longer wanted, so that
      // window_get_fullscreen and the sizes answer what the player sees.
      Display_SetFullscreenWanted(false);
      g_block.fullscreenWanted = 0;
      g.style = g.borderStyle;
      // Dropped, or the next run would take the leftover size for a full screen being left.
      g.returnWidth = g.returnHeight = -1;
      g_block.clientWidth = g.windowedWidth;
      g_block.clientHeight = g.windowedHeight;
      // The wish was withdrawn above because this second call reads it to decide on the window's
      // state.
      Display_CreateSwapChain(Win(), g.windowedWidth, g.windowedHeight, Display_GetFlags());
      HostWindow_SetSize(Win(), g.windowedWidth, g.windowedHeight);
    }
  } else {
    if (g.pendingWidth >= 0) g.windowedWidth = g.pendingWidth, g.windowedHeight = g.pendingHeight;
    if (g_block.clientWidth != g.windowedWidth || g_block.clientHeight != g.windowedHeight) {
      g_block.clientWidth = g.windowedWidth;
      g_block.clientHeight = g.windowedHeight;
      swapW = g_block.clientWidth, swapH = g_block.clientHeight;
    }
    Display_CreateSwapChain(Win(), swapW, swapH, Display_GetFlags());
    if (g.keepPosition) {
      HostWindow_SetSize(Win(), g_block.clientWidth, g_block.clientHeight);
    } else {
      Graphics_Log("Resizing window...\n");
      CentreWindow(swapW, swapH);
    }
    // Comes after the placing, since it starts from the window's actual position.
    Window_KeepOnScreen();
  }
  // Taken from the display and not from the wish, so the block tells what was really granted.
  g_block.fullscreenActive = Display_GetFullscreenActive();
  g.keepPosition = false;
  BackBuffer_Recreate();
  Graphics_SetTargetClientSize(g_block.clientWidth, g_block.clientHeight);
  Graphics_SetRenderSize(Display_GetSwapChainWidth(), Display_GetSwapChainHeight());
  Graphics_Clear(0, 1.0f, 7);
  // Last, because Window_KeepOnScreen can record a pending size again through Window_SetSize.
  if (!staying) g.pendingWidth = g.pendingHeight = -1;
}

int Display_GetTargetWidth() { return g_block.clientWidth > 0 ? g_block.clientWidth : Display_GetSwapChainWidth(); }
int Display_GetTargetHeight() {
  return g_block.clientHeight > 0 ? g_block.clientHeight : Display_GetSwapChainHeight();
}

// Copies the hooks; members left empty are skipped where they would be called.
void Window_SetInputHooks(const WindowInputHooks& hooks) { g_input = hooks; }
