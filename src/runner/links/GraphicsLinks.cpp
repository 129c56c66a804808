// What the graphics layer reads of the runner: the current room's size and views for the
// window-to-room mapping; and what it reads of the input layer. Surfaces and shaders take
// their textures from the texture table; the input events test instances precisely.
#include "graphics/display/DisplayModes.h"
#include "graphics/display/ViewMapping.h"
#include "graphics/shader/Shader.h"
#include "graphics/surface/Surface.h"
#include "graphics/texture/TextureTable.h"
#include "input/IO.h"
#include "runner/Runner.h"
#include "runner/instances/CInstance.h"
#include "runner/loop/InputStages.h"
#include "runner/rooms/RoomLists.h"

namespace {
bool Input_MouseWindow(int device, int* x, int* y) {
  if (device < 0 || device >= kIOMouseDevices) return false;
  *x = IO_State().deviceX[device];
  *y = IO_State().deviceY[device];
  return true;
}

// A texture value names a live table entry or page entry; -1 is no texture.
bool LookupTexture(int64_t value, DeviceTexture** out) {
  *out = nullptr;
  if (value == -1) return true;
  const int index = Texture_HandleToIndex(value, nullptr);
  const TextureEntry* entry = index >= 0 ? Texture_Get(index, false, false, false, true) : nullptr;
  if (!entry) return false;
  *out = entry->texture;  // a page not yet resident draws its placeholder
  return true;
}
}  // namespace

void Runner_LinkGraphics() {
  ViewMappingHooks hooks;
  hooks.room = [](MappingRoom* out) {
    const CRoomInstanceLists* room = Room_Current();
    if (!room) return false;
    out->width = room->m_width;
    out->height = room->m_height;
    for (int i = 0; i < 8; ++i) {
      out->viewVisible[i] = room->m_viewsEnabled && room->m_views[i].visible;
      out->viewSurface[i] = room->m_views[i].surface;
    }
    return true;
  };
  hooks.mouseWindow = Input_MouseWindow;
  Runner_LinkCameras(&hooks);
  View_SetMappingHooks(hooks);
  WindowInputHooks input;
  input.mouseWindow = Input_MouseWindow;
  input.mouseDelta = [](int* dx, int* dy) {
    *dx = IO_GetMouseDeltaX();
    *dy = IO_GetMouseDeltaY();
  };
  // Called as the lock is about to change: the input layer's lock follows.
  input.setMouseSettle = [](int frames) {
    IO_SetMouseLock(!Window_GetMouseLocked());
    IO_State().mouseLockSkipFrames = frames;
  };
  Window_SetInputHooks(input);

  SurfaceTextureProvider textures;
  textures.createBlank = [](int width, int height, int format) {
    return Texture_CreateBlank(width, height, true, 0, format);
  };
  textures.free = Texture_Free;
  textures.device = Texture_GetDeviceTexture;
  Surface_SetTextureProvider(textures);
  Shader_SetTextureLookup(LookupTexture);
  InputStages_SetPointTest(
      [](CInstance* instance, float x, float y, bool precise) { return instance->CollidePoint(x, y, precise); });
}
