#pragma once
// Surfaces: off-screen render targets that scripts create, draw into and draw with by id,
// and the render-target stack behind surface_set_target / surface_reset_target (each push
// saves the viewport, the view and the current targets; each pop restores them). The
// application surface is one of them. Main thread only.
#include <cstdint>

struct DeviceTexture;
struct Matrix;
class TBitmap;

struct SurfaceRecord {
  int32_t id;
  int32_t texture;  // index in the surface texture provider; -1 while it has none
  int32_t width;
  int32_t height;
};

constexpr int32_t kNoApplicationSurface = static_cast<int32_t>(0xFEEEDEADu);
constexpr int kSurfaceStackCapacity = 32;
constexpr int kSurfaceStackDepth = 17;

const char* Surface_FormatName(int format);
bool Surface_FormatIsValid(int format);

// Table and queries.
int32_t Surface_Create(int width, int height, int32_t id, int format);
SurfaceRecord* Surface_Find(int32_t id);
bool Surface_Exists(int32_t id);
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetTexture(int32_t id);
int Surface_GetFormat(int32_t id);
DeviceTexture* Surface_GetDeviceTexture(int32_t id);
void Surface_Free(int32_t id, bool force);
SurfaceRecord* Surface_FreeTexture(int32_t id);
void Surface_FreeAllTextures();
bool Surface_Resize(int32_t id, int width, int height);
bool Surface_IsTarget(int32_t id);
int32_t Surface_GetTarget();
int32_t Surface_GetTargetExt(int slot);
void Surface_StackForgetCamera(int32_t cameraId);
int Surface_StackCount();
// Shut-down: forgets the pushed targets without restoring views, and empties the device's
// target stack, so every surface texture can be freed.
void Surface_DropTargetStack();
int Surface_Count();
// Room drawing names the application surface; an existing record gives its size.
void Surface_SetApplicationSurface(int32_t id);
int32_t Surface_GetApplicationSurface();
void Surface_GetApplicationSurfaceSize(int* width, int* height);
// The next-id counter (tests and game restart).
void Surface_ResetIds();

// Drawing: an id without a record draws nothing, except Surface_DrawPart which reports it.
void Surface_Draw(int32_t id, float x, float y);
void Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     float alpha);
void Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
// Tiles the surface over the area (x, y)-(x + width, y + height) from the grid through (x, y)
// in steps of xscale and yscale times its size.
void Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, float left, float top, float width,
                       float height, uint32_t colour, float alpha);
// Corner colours top-left, top-right, bottom-right, bottom-left.
void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha);
bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, uint32_t colour, float alpha);

// A new 32-bit bitmap of the rectangle (outside the surface zero), or null.
TBitmap* GR_Surface_Screenshot_Part(int32_t id, int x, int y, int width, int height);

bool Surface_PushTarget(int slot, int32_t id);
bool Surface_PopTarget();

// Where surfaces get their textures. Until the texture table provides blank render
// targets, surfaces keep device textures in a table of their own.
struct SurfaceTextureProvider {
  int (*createBlank)(int width, int height, int format) = nullptr;  // index, -1 on failure
  void (*free)(int index) = nullptr;
  DeviceTexture* (*device)(int index) = nullptr;
};
void Surface_SetTextureProvider(const SurfaceTextureProvider& provider);  // empty: the own table

// What the stack needs of room drawing and cameras; every entry may stay null (no camera
// mode, no room drawing).
struct SurfaceViewHooks {
  bool (*cameraMode)() = nullptr;
  // The active camera's view (x, y, w, h, angle) and matrices; -1 without one.
  int32_t (*activeCamera)(float view[5], Matrix* viewMatrix, Matrix* projection) = nullptr;
  bool (*cameraExists)(int32_t id) = nullptr;
  void (*applyCamera)(int32_t id) = nullptr;      // make it active and apply it
  int32_t (*currentViewCamera)() = nullptr;       // camera of the view being drawn, -1
  void (*restoreView)(const float view[5]) = nullptr;   // the saved view, then the active camera
  void (*setSurfaceView)(const float view[5]) = nullptr;  // default camera over the surface
  uint8_t (*getCulling)() = nullptr;
  void (*setCulling)(uint8_t culling) = nullptr;
  bool (*drawingAppSurface)() = nullptr;
  void (*restoreAppSurfaceView)() = nullptr;
};
void Surface_SetViewHooks(const SurfaceViewHooks& hooks);
// Sets the graphics hook that frees every surface on reset, loss and shut-down.
void Surface_InstallHooks();
