#pragma once
// One frame of the current room: Pre-Draw, the room into the application surface layer by
// layer, Post-Draw, the surface into the window, then the GUI events. Main thread only.

struct VisibleRect {
  float left, top, right, bottom;
};

// Draws every visible layer of the current room, highest depth first.
void Room_DrawLayers(const VisibleRect& rect);
// The whole frame; a render target left on the stack after Post-Draw is a runtime error and
// the frame ends there (no application surface, no GUI).
void DrawRoom();
const VisibleRect& Room_VisibleRect();
