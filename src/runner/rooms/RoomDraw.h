#pragma once
// One frame of the current room: Pre-Draw, the room into the application surface layer by
// layer, Post-Draw, the surface into the window, then the GUI events. Main thread only.
#include <cstdint>

#include "graphics/matrix/Matrix.h"

class CInstance;
struct CLayer;
struct RValue;

struct VisibleRect {
  float left, top, right, bottom;
};

// Draws every visible layer of the current room, highest depth first.
void Room_DrawLayers(const VisibleRect& rect);
// One instance as its layer draws it: its Draw event (as the instance being drawn), else its
// sprite. The caller decides whether it is drawn at all.
void Room_DrawInstance(CInstance* i);
// The whole frame; a render target left on the stack after Post-Draw is a runtime error and
// the frame ends there (no application surface, no GUI).
void DrawRoom();
// At room start and after a game load: the application surface sized to the room's visible
// view ports (the room's size without views), at most the display's size.
void Room_ApplyWindowSize();
const VisibleRect& Room_VisibleRect();
// Runs a layer's begin or end script (an index, -1 or undefined for none, or a method) with the
// current event naming the layer; indices run on the layer-script instance, methods on the
// camera manager's script instance.
void Layer_RunScript(CLayer* layer, const RValue& script, int32_t type, int32_t subtype);
// layer_script_begin and layer_script_end make the layer-script instance when they set a script.
void Layer_MakeScriptInstance();
// Game end: the layer-script instance is left to the collector.
void Layer_DropScriptInstance();
// True while the three GUI events run (a script's last surface pop restores the GUI view).
bool Room_InGui();

// The GUI layer's view matrix (scale, then the offset, at z 16000), its inverse for window
// positions, and the GUI rectangle in view.
struct GuiMatrices {
  Matrix view, inverse;
  float xScale, yScale, xOffset, yOffset;
  VisibleRect rect;
};
GuiMatrices GUI_BuildMatrices();
// The GUI events' viewport, projection and view again (the surface stack's last pop).
void Graphics_RestoreGUIMatrices();
// display_set_gui_size and display_set_gui_maximise while the GUI events run.
void GUI_ApplySize();
// The surface stretched into (x, y, w, h), letterboxed to its aspect when asked; reset states
// draws it opaque, without culling, depth, fog, lighting, stencil or a shader.
void DrawApplicationSurface(int32_t surface, float x, float y, float w, float h, bool keepAspect, bool resetStates);
