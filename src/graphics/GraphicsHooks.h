#pragma once
// Services of other graphics parts and of the runner that the device, start-up and frame
// code call at fixed points (device creation and loss, frame brackets). Each part sets its
// entries when it starts; an unset entry is skipped.
#include <cstdint>

struct GraphicsHooks {
  void (*flushBatch)() = nullptr;            // submit the pending vertex batch
  void (*endFrameStats)() = nullptr;         // close the batch's per-frame statistics
  void (*createDeviceObjects)() = nullptr;   // batch buffers, shader objects
  void (*releaseDeviceObjects)() = nullptr;  // batch buffers, shader objects, state objects
  void (*releaseTextureTable)() = nullptr;   // the texture table's device textures
  void (*clearTextureTable)() = nullptr;     // empty the texture table
  void (*freeAllSurfaces)() = nullptr;
  void (*freeAllVertexBuffers)() = nullptr;
  void (*resetRenderStates)() = nullptr;     // device-side state objects back to their defaults
  bool (*cameraMode)() = nullptr;            // views go through cameras (newer game data)
  void (*markStatesDirty)() = nullptr;       // every device state object rebuilt before the next draw
  void (*overlayInit)() = nullptr;
  void (*overlayBeginFrame)() = nullptr;
  void (*overlayEndFrame)() = nullptr;
  int (*addWhiteTexture)() = nullptr;        // texture-table entry of a 1x1 white pixel; -1 on failure
  void (*freeTexture)(int index) = nullptr;
  int64_t (*releaseQueuedObjects)(int64_t budgetMicros) = nullptr;  // returns the time left
  bool (*roomSize)(int* width, int* height) = nullptr;              // false without a room
  void (*beforePresent)() = nullptr;  // the finished frame in the back buffer, before it is shown
};

GraphicsHooks& Graphics_Hooks();
