// What the graphics layer reads of the runner: the current room's size and views for the
// window-to-room mapping.
#include "graphics/ViewMapping.h"
#include "runner/RoomLists.h"
#include "runner/Runner.h"

void Runner_LinkGraphics() {
  ViewMappingHooks hooks;
  hooks.room = [](MappingRoom* out) {
    const CRoomInstanceLists* room = Room_Current();
    if (!room) return false;
    out->width = room->m_width;
    out->height = room->m_height;
    for (int i = 0; i < 8; ++i) {
      out->viewVisible[i] = room->m_viewsEnabled && room->m_views[i].visible;
      out->viewSurface[i] = -1;  // views draw to the application surface
    }
    return true;
  };
  View_SetMappingHooks(hooks);
}
