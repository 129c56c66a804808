/*
 * Draws a frame by nesting passes: DrawRoom sets up the target, DrawViews picks viewport and
 * scale, DrawPass wraps the layers in Draw Begin and Draw End, and Room_DrawLayers hands layer
 * elements to a drawer by type. Game events run in the middle of this and may throw, so the
 * drawing instance, the current event, the GUI flag and layer effects are restored by scope
 * objects. The visible rectangle is kept in a global for code called from those events.
 */
#include "runner/RoomDraw.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "drawing/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "graphics/Graphics.h"
#include "graphics/Primitives2D.h"
#include "graphics/Surface.h"
#include "graphics/TextureTable.h"
#include "graphics/VertexBatch.h"
#include "graphics/ViewMapping.h"
#include "input/OSServices.h"
#include "layers/LayerBuiltins.h"
#include "layers/LayerEffects.h"
#include "layers/Layers.h"
#include "layers/Particles.h"
#include "layers/TileDraw.h"
#include "runner/CInstance.h"
#include "runner/CObjectClass.h"
#include "runner/EventDispatch.h"
#include "runner/RoomLists.h"
#include "runner/SequenceDraw.h"
#include "script/RuntimeError.h"

namespace {

// Subtypes of EVENT_DRAW, used both to ask an object for its Draw event and to perform the
// room-wide ones.
enum : int32_t {
  kDrawNormal = 0,
  kDrawGui = 64,
  kDrawBegin = 72,
  kDrawEnd = 73,
  kDrawGuiBegin = 74,
  kDrawGuiEnd = 75,
  kDrawPre = 76,
  kDrawPost = 77,
};

// The rectangle of the latest Room_DrawLayers call: it changes from view to view and keeps its
// last value after the frame.
VisibleRect g_visible{0, 0, 0, 0};

// Clears the drawing instance even when the Draw event throws.
struct DrawingInstanceScope {
  explicit DrawingInstanceScope(CInstance* i) { Draw_SetDrawingInstance(i); }
  ~DrawingInstanceScope() { Draw_SetDrawingInstance(nullptr); }
  DrawingInstanceScope(const DrawingInstanceScope&) = delete;
  DrawingInstanceScope& operator=(const DrawingInstanceScope&) = delete;
};

// Marks the GUI events as running and clears the mark even when one of them throws.
struct GuiEventsScope {
  GuiEventsScope() { GUI_SetDrawingEvents(true); }
  ~GuiEventsScope() { GUI_SetDrawingEvents(false); }
  GuiEventsScope(const GuiEventsScope&) = delete;
  GuiEventsScope& operator=(const GuiEventsScope&) = delete;
};

// Deactivated instances are not tested here; DrawInstanceElement handles them first, because they
// end the walk instead of being skipped.
bool Drawable(const CInstance* i) {
  if (i->m_instFlags & kInstDeadMask) return false;
  constexpr uint32_t kSequenceDrawn = kInstInSequence | kInstDrawnBySequence;
  // Both bits must be set: an instance that is in a sequence but not drawn by it is still drawn
  // with its layer.
  if ((i->m_instFlags & kSequenceDrawn) == kSequenceDrawn) return false;
  return (i->m_instFlags & kInstVisible) != 0;
}

// Returns false when the walk of this layer must stop (a deactivated instance: the rest are too).
bool DrawInstanceElement(const LayerInstanceElement* e) {
  CInstance* i = e->m_pInstance;
  if (!i) return true;
  if (i->m_instFlags & kInstDeactivated) return false;
  if (!Drawable(i)) return true;
  // A Draw event replaces the default drawing, so the sprite below is drawn just for objects
  // without one. The event runs even if the instance has no sprite.
  if (i->m_pObject && i->m_pObject->HasEvent(EVENT_DRAW, kDrawNormal)) {
    DrawingInstanceScope scope(i);
    Event_Perform(i, i, EVENT_DRAW, kDrawNormal);
    return true;
  }
  CSprite* sprite = Sprite_Get(i->m_spriteIndex);
  if (!sprite) return true;
  const SpriteInstanceDraw d{i->m_x,          i->m_y,         i->m_imageXscale, i->m_imageYscale, i->m_imageAngle,
                             i->m_imageBlend, i->m_imageAlpha, i->m_imageIndex};
  if (i->m_instFlags & kInstPlainTransform)
    sprite->DrawInstanceSimple(d);
  else
    sprite->DrawInstance(d);
  return true;
}

void DrawSpriteElement(const CLayer* layer, const LayerSpriteElement* e) {
  if (CSprite* sprite = Sprite_Get(e->m_sprite))
    sprite->Draw(e->m_imageIndex, e->m_x + layer->m_x, e->m_y + layer->m_y, e->m_xscale, e->m_yscale, e->m_angle,
                 e->m_blend, e->m_alpha);
}

void DrawBackgroundElement(const VisibleRect& r, const CLayer* layer, const LayerBackgroundElement* e) {
  const LayerBackgroundData* b = e->m_pBackground;
  if (!b || !b->visible) return;
  CSprite* sprite = Sprite_Get(b->sprite);
  if (!sprite) return;
  float xs = b->xscale, ys = b->yscale;
  const CRoomInstanceLists* room = Room_Current();
  // Stretching replaces the element's own scale: a 640 wide room and a 320 wide sprite give xs =
  // 2. The size tests keep an empty sprite from dividing by zero.
  if (b->stretch && room && sprite->m_width > 0 && sprite->m_height > 0) {
    xs = float(room->m_width) / float(sprite->m_width);
    ys = float(room->m_height) / float(sprite->m_height);
  }
  // The origin is zeroed so that the tiling starts from the sprite's top left corner at the
  // layer's offset. It is put back below because the sprite belongs to the shared table and others
  // draw with it.
  const int32_t ox = sprite->m_xOrigin, oy = sprite->m_yOrigin;
  sprite->m_xOrigin = sprite->m_yOrigin = 0;
  sprite->DrawTiled(int32_t(std::trunc(b->imageIndex)), layer->m_x, layer->m_y, xs, ys, b->htiled, b->vtiled,
                    r.left, r.top, r.right - r.left, r.bottom - r.top, b->blend, b->alpha);
  sprite->m_xOrigin = ox;
  sprite->m_yOrigin = oy;
}

// Drawn when its sprite exists and it overlaps the visible rectangle at the layer's offset.
void DrawTileElement(const VisibleRect& r, const CLayer* layer, const LayerTileElement* t) {
  if (!t->m_visible) return;
  CSprite* sprite = Sprite_Get(t->m_sprite);
  if (!sprite) return;
  const float x = t->m_x + layer->m_x, y = t->m_y + layer->m_y;
  // A negative scale puts x2 left of x: x = 100, width 16 and scale -2 give x2 = 68. The test
  // below therefore takes min and max of the two; a tile that just touches the rectangle's edge
  // still counts as overlapping.
  const float x2 = x + float(t->m_width) * t->m_xscale, y2 = y + float(t->m_height) * t->m_yscale;
  if (r.right < std::min(x, x2) || r.bottom < std::min(y, y2) || std::max(x, x2) < r.left ||
      std::max(y, y2) < r.top)
    return;
  sprite->DrawPart(0, float(t->m_left), float(t->m_top), float(t->m_width), float(t->m_height), x, y, t->m_xscale,
                   t->m_yscale, t->m_blend, t->m_alpha);
}

void DrawTilemapElement(const VisibleRect& r, const CLayer* layer, const LayerTilemapElement* e) {
  const TileClip clip{r.left, r.top, r.right, r.bottom};
  Layer_DrawTilemap(*e, e->m_x + layer->m_x, e->m_y + layer->m_y, Draw_GetDepth(), &clip);
}

// A layer's effect hooks run as part of the Draw event, whatever event is current.
void LayerEffectHook(CLayer* layer, void (*hook)(CLayer*)) {
  if (RValue_GetKind(&layer->m_effect) != VALUE_OBJECT) return;
  // The initialisers save the current event as scope is created, so it must stand before the
  // assignments below. The destructor puts the event back even when the hook throws.
  struct EventScope {
    int32_t type = g_CurrentEventType, subtype = g_CurrentEventSubtype;
    ~EventScope() {
      g_CurrentEventType = type;
      g_CurrentEventSubtype = subtype;
    }
  } scope;
  g_CurrentEventType = EVENT_DRAW;
  g_CurrentEventSubtype = kDrawNormal;
  hook(layer);
}

// Takes a layer's filter off the stacks when its drawing is left by an exception.
struct LayerEffectScope {
  CLayer* layer;
  int exceptions = std::uncaught_exceptions();
  ~LayerEffectScope() {
    if (std::uncaught_exceptions() > exceptions) LayerEffects_Abandon(layer);
  }
};

// Draw events other than Draw itself, for every instance that has them.
void PerformDrawEvent(int32_t subtype) { Event_PerformAll(EVENT_DRAW, subtype); }

// Runs once per visible view, so with two visible views the Draw Begin, Draw and Draw End events
// happen twice in a frame.
void DrawPass(const VisibleRect& rect) {
  PerformDrawEvent(kDrawBegin);
  Room_DrawLayers(rect);
  PerformDrawEvent(kDrawEnd);
}

// Each visible view into its port, scaled to the target by the ports' bounds; the whole room
// once when views are off.
void DrawViews(const CRoomInstanceLists& room) {
  int tw = 0, th = 0;
  Graphics_GetRenderSize(&tw, &th);
  if (!room.m_viewsEnabled) {
    Room_SetCurrentView(0);
    Graphics_SetViewport(0, 0, tw, th);
    Graphics_SetViewArea(0, 0, float(room.m_width), float(room.m_height), 0);
    DrawPass({0, 0, float(room.m_width), float(room.m_height)});
    return;
  }
  // Start values no port should reach. With no visible view, right stays below left, both scales
  // fall back to 1 and the second loop draws nothing.
  float left = 999999, top = 999999, right = -999999, bottom = -999999;
  for (int v = 0; v < 8; ++v) {
    // Done for hidden views too, so a view that was switched off does not keep its old mapping.
    View_ClearWindowMapping(v);
    const CRoomViewState& view = room.m_views[v];
    if (!view.visible) continue;
    View_SetWindowMapping(v, float(view.portX), float(view.portY), float(view.portWidth), float(view.portHeight),
                          view.x, view.y, view.width, view.height, view.angle, view.surface, view.camera);
    left = std::min(left, float(view.portX));
    top = std::min(top, float(view.portY));
    right = std::max(right, float(view.portX + view.portWidth));
    bottom = std::max(bottom, float(view.portY + view.portHeight));
  }
  // Needs the bounds of all visible ports, hence two loops. Two 320 wide ports at x = 0 and 320 on
  // a 1280 wide target give sx = 1280 / 640 = 2, and the second port lands at x = 640.
  const float sx = right > left ? float(tw) / (right - left) : 1, sy = bottom > top ? float(th) / (bottom - top) : 1;
  Graphics_SetPortScale(sx, sy);
  for (int v = 0; v < 8; ++v) {
    // Read again for each view: events run in an earlier view can still move or hide a later one,
    // while the scale stays as computed above.
    const CRoomViewState& view = room.m_views[v];
    if (!view.visible) continue;
    Room_SetCurrentView(v);
    Graphics_SetViewport(int(float(view.portX) * sx), int(float(view.portY) * sy), int(float(view.portWidth) * sx),
                         int(float(view.portHeight) * sy));
    Graphics_SetViewArea(view.x, view.y, view.width, view.height, view.angle);
    DrawPass({view.x, view.y, view.x + view.width, view.y + view.height});
  }
  Room_SetCurrentView(0);
}

}  // namespace

const VisibleRect& Room_VisibleRect() { return g_visible; }

// Walks the layer list from its last entry to its first, so layers nearer the front of the list
// are painted over the others.
void Room_DrawLayers(const VisibleRect& rect) {
  CRoomInstanceLists* room = Room_Current();
  if (!room) return;
  g_visible = rect;
  CLayerRoom* layers = room->Layers();
  for (CLayer* layer = layers->m_pLast; layer; layer = layer->m_pPrev) {
    if (!layer->m_visible) continue;
    LayerEffectHook(layer, LayerEffects_Begin);
    // Created after the begin hook has returned and alive through the end hook, so an exception
    // from an element or from the end hook takes the effect off.
    const LayerEffectScope unwind{layer};
    for (LayerElement* e = layer->m_pFirstElement; e; e = e->m_pNext) {
      // A break inside the switch would leave the switch alone; this flag carries the request to
      // stop out to the element loop.
      bool go = true;
      switch (e->m_type) {
        case kLayerElementInstance: go = DrawInstanceElement(static_cast<LayerInstanceElement*>(e)); break;
        case kLayerElementSprite: DrawSpriteElement(layer, static_cast<LayerSpriteElement*>(e)); break;
        case kLayerElementBackground:
          DrawBackgroundElement(rect, layer, static_cast<LayerBackgroundElement*>(e));
          break;
        case kLayerElementTile: DrawTileElement(rect, layer, static_cast<LayerTileElement*>(e)); break;
        case kLayerElementTilemap:
          DrawTilemapElement(rect, layer, static_cast<LayerTilemapElement*>(e));
          break;
        case kLayerElementParticleSystem:
          ParticleSystem_DrawElement(static_cast<LayerParticleSystemElement*>(e));
          break;
        case kLayerElementSequence: SequenceDraw_DrawElement(layer, static_cast<LayerSequenceElement*>(e)); break;
        default: break;
      }
      if (!go) break;
    }
    // Also reached when the walk stopped early, so that begin and end stay paired.
    LayerEffectHook(layer, LayerEffects_End);
  }
  // Submits what is still batched while this view's viewport and target are in place.
  VertexBuilder_Flush();
}

void DrawRoom() {
  CRoomInstanceLists* room = Room_Current();
  if (!room) return;
  // DrawViews left last frame's scale behind; Pre-Draw must not see it.
  Graphics_SetPortScale(1, 1);
  PerformDrawEvent(kDrawPre);

  const int32_t app = Surface_GetApplicationSurface();
  const bool appSurface = app != kNoApplicationSurface && Surface_Exists(app) && Graphics_GetAppSurfaceEnabled();
  // Remembers whether the push succeeded, so that the pop below matches it exactly.
  const bool pushed = appSurface && Surface_PushTarget(0, app);

  DrawViews(*room);

  if (pushed) Surface_PopTarget();
  PerformDrawEvent(kDrawPost);
  // This function's own target is already popped, so whatever remains was pushed elsewhere and not
  // taken off.
  if (Surface_StackCount() > 0) {
    ReportRuntimeError("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    return;
  }
  Graphics_SetAppSurfaceInUse(appSurface);
  if (appSurface && Graphics_GetAppSurfaceAutoDraw()) {
    const AppSurfaceRect r = Graphics_GetAppSurfaceDrawRect();
    Surface_DrawStretched(app, float(r.left), float(r.top), float(r.right - r.left), float(r.bottom - r.top),
                          0xFFFFFF, 1);
    // Puts the surface on the target before the GUI events draw over it.
    VertexBuilder_Flush();
  }
  GuiEventsScope gui;
  PerformDrawEvent(kDrawGuiBegin);
  PerformDrawEvent(kDrawGui);
  PerformDrawEvent(kDrawGuiEnd);
}
