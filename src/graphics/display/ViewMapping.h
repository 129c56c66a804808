#pragma once
// Window-to-room mapping: room drawing records where each drawn view's port and view lie
// (32 slots, 0-7 used, one per room view); positions in window pixels convert through them,
// with the letterboxing of the application surface inside the window. Main thread only.
#include <cstdint>

struct Matrix;

constexpr int kViewMappingSlots = 32;

struct ViewMapping {
  bool active;
  float viewX, viewY, viewWidth, viewHeight;
  float portX, portY, portWidth, portHeight;
  float angle;  // degrees
  int32_t extra;
  int32_t camera;
};

void Window_InitViewMappings();
void View_SetWindowMapping(int slot, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int32_t extra,
                           int32_t camera);
void View_ClearWindowMapping(int slot);
const ViewMapping* View_GetWindowMapping(int slot);
int View_GetWindowMappingCount();

// Room drawing's per-frame facts: the application surface is drawn into the window, and
// the scale between it and the view ports (1 when they match).
void Graphics_SetAppSurfaceInUse(bool inUse);
bool Graphics_GetAppSurfaceInUse();
void Graphics_SetPortScale(float sx, float sy);

// The application-surface switches scripts set: the room is drawn into the surface
// (enabled), the runner draws the surface to the window after Post-Draw (auto draw), and the
// size the surface had when it was switched off, which comes back with it.
void Graphics_SetAppSurfaceEnabled(bool on);
bool Graphics_GetAppSurfaceEnabled();
void Graphics_SetAppSurfaceAutoDraw(bool on);
bool Graphics_GetAppSurfaceAutoDraw();
void Graphics_SetAppSurfaceRequestedSize(int width, int height);
void Graphics_GetAppSurfaceRequestedSize(int* width, int* height);
void Graphics_GetAppSurfaceRememberedSize(int* width, int* height);
// The switches and sizes as a game starts with them; a game's end leaves them so.
void Graphics_ResetAppSurfaceSwitches();

struct AppSurfaceRect {
  int left, top, right, bottom;
};
AppSurfaceRect Graphics_GetAppSurfaceDrawRect();
// The letterbox offsets of the application surface inside the swap chain.
void Graphics_GetAppSurfaceOffsets(int* xoff, int* yoff);

// Outputs are left untouched for a slot that cannot convert.
void View_WindowToRoom(int slot, double wx, double wy, double* rx, double* ry);
void View_RoomToWindow(int slot, double rx, double ry, double* wx, double* wy);
void Window_ToRoomPosition(double wx, double wy, double* rx, double* ry);
int View_FindAtWindowPoint(double wx, double wy);
double Mouse_GetRoomX(int device);
double Mouse_GetRoomY(int device);
// Device 0 through one view; a view with no active slot gives the window position.
double View_GetWindowMouseX(int view);
double View_GetWindowMouseY(int view);

// What the mapping reads of the runner, cameras and input; each entry may stay null (no
// room, no camera mode, the mouse at 0, 0).
struct MappingRoom {
  int width, height;
  bool viewVisible[8];
  int32_t viewSurface[8];
};
struct ViewMappingHooks {
  bool (*room)(MappingRoom* out) = nullptr;  // false without a current room
  bool (*cameraMode)() = nullptr;
  // The camera's view x projection, or its inverse, rebuilt when out of date; false when
  // no camera has the id.
  bool (*cameraMatrix)(int32_t camera, bool inverse, Matrix* out) = nullptr;
  bool (*mouseWindow)(int device, int* x, int* y) = nullptr;
};
void View_SetMappingHooks(const ViewMappingHooks& hooks);
