#pragma once
// Graphics start-up and shut-down, the frame brackets, and the 2D view: render size,
// viewport, view area with its matrices, view bounds and frustum. Main thread only.
#include <cstdint>

struct HostWindow;
struct Matrix;

// `window` may be null (headless). Returns the display start-up's result.
bool Graphics_Init(HostWindow* window, int width, int height, uint32_t flags);
void Graphics_Shutdown();
bool Graphics_ResetDisplay();
void Graphics_ResetRenderStates();

// False without a device.
bool Start_Frame();
bool End_Frame(bool present);
// Microseconds the last End_Frame spent presenting, without the vertical-blank wait.
int64_t Graphics_GetPresentTime();

// The render size is clamped to the target client size (the window's, set at start-up).
void Graphics_SetTargetClientSize(int width, int height);
void Graphics_SetRenderSize(int width, int height);
void Graphics_GetRenderSize(int* width, int* height);
void Graphics_SetViewport(int x, int y, int width, int height);
void Graphics_GetViewport(int* x, int* y, int* width, int* height);
// The view-changed flag: raised by whatever moves a view or its port; read and lowered by its
// reader.
void Graphics_FlagViewChanged();
bool Graphics_ViewChangedFlag();
void Graphics_ClearViewChanged();

struct ViewArea {
  float x, y, width, height, angle;
};
struct ViewBounds {
  float left, top, right, bottom;
};
void Graphics_SetViewArea(float x, float y, float width, float height, float angle);
ViewArea Graphics_GetViewArea();
void Graphics_UpdateViewBounds(float x, float y, float width, float height, float angle);
ViewBounds Graphics_GetViewBounds();
// Derives the view area from matrices; the inverses are computed when not given.
void Graphics_UpdateViewExtents(const Matrix& view, const Matrix& projection, const Matrix* inverseView,
                                const Matrix* inverseViewProjection);

struct FrustumPlane {
  float a, b, c, d;
};
// The six planes (left, right, top, bottom, near, far), recomputed when invalid.
const FrustumPlane* Graphics_GetViewFrustum();
void Graphics_InvalidateFrustum();
