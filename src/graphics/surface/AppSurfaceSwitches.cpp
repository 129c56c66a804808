/*
 * Keeps the application surface's switches and its two sizes in file-level state that the
 * accessors share and the reset puts back to the defaults.
 */
#include "graphics/display/ViewMapping.h"

namespace {
bool g_enabled = true;
bool g_autoDraw = true;
int g_requested[2] = {0, 0};
int g_remembered[2] = {0, 0};
}  // namespace

void Graphics_SetAppSurfaceEnabled(bool on) {
  // Captured just while the switch is still on: request 640 x 480, turn it off, and 640 x 480
  // stays remembered whatever is requested before it comes on again.
  if (g_enabled) {
    g_remembered[0] = g_requested[0];
    g_remembered[1] = g_requested[1];
  }
  g_enabled = on;
}
bool Graphics_GetAppSurfaceEnabled() { return g_enabled; }
void Graphics_SetAppSurfaceAutoDraw(bool on) { g_autoDraw = on; }
bool Graphics_GetAppSurfaceAutoDraw() { return g_autoDraw; }
void Graphics_SetAppSurfaceRequestedSize(int width, int height) {
  g_requested[0] = width;
  g_requested[1] = height;
}
void Graphics_GetAppSurfaceRequestedSize(int* width, int* height) {
  *width = g_requested[0];
  *height = g_requested[1];
}
void Graphics_GetAppSurfaceRememberedSize(int* width, int* height) {
  *width = g_remembered[0];
  *height = g_remembered[1];
}
void Graphics_ResetAppSurfaceSwitches() {
  g_enabled = g_autoDraw = true;
  g_requested[0] = g_requested[1] = g_remembered[0] = g_remembered[1] = 0;
}
