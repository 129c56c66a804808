#include "runner/rooms/RoomDraw.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <iterator>

#include "animation/Camera.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "graphics/display/Display.h"
#include "graphics/display/DisplayModes.h"
#include "graphics/Graphics.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/state/RenderState.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/shader/Shader.h"
#include "graphics/surface/Surface.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/VertexBatch.h"
#include "graphics/display/ViewMapping.h"
#include "input/IO.h"
#include "input/OSServices.h"
#include "input/VirtualKeys.h"
#include "layers/LayerBuiltins.h"
#include "layers/LayerEffects.h"
#include "layers/Layers.h"
#include "layers/Particles.h"
#include "layers/TileDraw.h"
#include "runner/builtins/BuiltinVariables.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/events/EventDispatch.h"
#include "runner/loop/GameStep.h"
#include "runner/rooms/RoomLists.h"
#include "runner/loop/StageProfile.h"
#include "runner/sequence/SequenceDraw.h"
#include "runtime/values/ValueGet.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/objects/ScriptObject.h"
#include "script/Code.h"
#include "script/RuntimeError.h"

namespace {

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

VisibleRect g_visible{0, 0, 0, 0};

// Clears the drawing instance even when the Draw event throws.
struct DrawingInstanceScope {
  explicit DrawingInstanceScope(CInstance* i) { Draw_SetDrawingInstance(i); }
  ~DrawingInstanceScope() { Draw_SetDrawingInstance(nullptr); }
  DrawingInstanceScope(const DrawingInstanceScope&) = delete;
  DrawingInstanceScope& operator=(const DrawingInstanceScope&) = delete;
};

bool g_inGui = false;

struct GuiEventsScope {
  GuiEventsScope() {
    GUI_SetDrawingEvents(true);
    g_inGui = true;
  }
  ~GuiEventsScope() {
    GUI_SetDrawingEvents(false);
    g_inGui = false;
  }
  GuiEventsScope(const GuiEventsScope&) = delete;
  GuiEventsScope& operator=(const GuiEventsScope&) = delete;
};

bool Drawable(const CInstance* i) {
  if (i->m_instFlags & kInstDeadMask) return false;
  constexpr uint32_t kSequenceDrawn = kInstSequenceControlled | kInstDrawnBySequence;  // its sequence draws it
  if ((i->m_instFlags & kSequenceDrawn) == kSequenceDrawn) return false;
  return (i->m_instFlags & kInstVisible) != 0;
}

// Returns false when the walk of this layer must stop (a deactivated instance: the rest are too).
bool DrawInstanceElement(const LayerInstanceElement* e) {
  CInstance* i = e->m_pInstance;
  if (!i) return true;
  if (i->m_instFlags & kInstDeactivated) return false;
  if (Drawable(i)) Room_DrawInstance(i);
  return true;
}

void DrawSpriteElement(const CLayer* layer, const LayerSpriteElement* e) {
  if (CSprite* sprite = Sprite_Get(e->m_sprite))
    sprite->Draw(e->m_imageIndex, e->m_x + layer->m_x, e->m_y + layer->m_y, e->m_xscale, e->m_yscale, e->m_angle,
                 e->m_blend, e->m_alpha);
}

void DrawBackgroundElement(const VisibleRect& r, const CLayer* layer, const LayerBackgroundElement* e) {
  const CRoomInstanceLists* room = Room_Current();
  const int32_t roomSize[2] = {room ? room->m_width : 0, room ? room->m_height : 0};
  Layer_DrawBackground({r.left, r.top, r.right, r.bottom}, *layer, *e, room ? roomSize : nullptr);
}

// Drawn when its sprite exists and it overlaps the visible rectangle at the layer's offset.
void DrawTileElement(const VisibleRect& r, const CLayer* layer, const LayerTileElement* t) {
  if (!t->m_visible) return;
  CSprite* sprite = Sprite_Get(t->m_sprite);
  if (!sprite) return;
  const float x = t->m_x + layer->m_x, y = t->m_y + layer->m_y;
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

void LayerEffectHook(CLayer* layer, void (*hook)(CLayer*), int32_t type = EVENT_DRAW, int32_t subtype = kDrawNormal) {
  if (RValue_GetKind(&layer->m_effect) != VALUE_OBJECT) return;
  CEventScope scope(layer->m_id, type, subtype);
  hook(layer);
}

// The instance layer scripts given by index run on: no object, in no room.
constexpr int kLayerScriptScratchRoot = 0;
CInstance* g_layerScriptInstance = nullptr;

CInstance* LayerScriptInstance() {
  if (!g_layerScriptInstance) {
    g_layerScriptInstance = new CInstance(0, 0, 0, Object_InternalIndex(), false);
    GC_SetScratchRoot(kLayerScriptScratchRoot, g_layerScriptInstance);
  }
  return g_layerScriptInstance;
}

// As shader_set and shader_reset.
void SetLayerShader(const CLayer* layer) {
  if (layer->m_shader != -1) Direct_shader_set(layer->m_shader);
}

void ResetLayerShader(const CLayer* layer) {
  if (layer->m_shader != -1) Direct_shader_reset();
}

void SetLayerDrawDepth(const CLayer* layer) {
  Draw_SetDepth(Layer_IsDrawDepthForced() ? Layer_ForcedDrawDepth() : float(layer->m_depth));
}

// Takes a layer's filter off the stacks when its drawing is left by an exception.
struct LayerEffectUnwind {
  CLayer* layer;
  int exceptions = std::uncaught_exceptions();
  ~LayerEffectUnwind() {
    if (std::uncaught_exceptions() > exceptions) LayerEffects_Abandon(layer);
  }
};

// A layer's effect, shader and begin script before what it draws; the reverse after.
void BeginLayer(CLayer* layer, int32_t type, int32_t subtype) {
  LayerEffectHook(layer, LayerEffects_Begin, type, subtype);
  SetLayerShader(layer);
  Layer_RunScript(layer, layer->m_beginScript, type, subtype);
}

void EndLayer(CLayer* layer, int32_t type, int32_t subtype) {
  Layer_RunScript(layer, layer->m_endScript, type, subtype);
  ResetLayerShader(layer);
  LayerEffectHook(layer, LayerEffects_End, type, subtype);
}

bool HasHandler(const CInstance* i, int32_t type, int32_t subtype) {
  return i->m_pObject && i->m_pObject->HasEvent(type, subtype);
}

bool Eligible(const CInstance* i) { return (i->m_instFlags & (kInstDeadMask | kInstDeactivated)) == 0; }

// One draw event other than Draw over the layers: the layers' scripts, shaders and effects
// around their instances' handlers. `beforeFirst` runs once, before the first handler.
void DrawEventPass(int32_t type, int32_t subtype, const std::function<void()>& beforeFirst) {
  CRoomInstanceLists* room = Room_Current();
  if (!room) return;
  bool first = true;
  auto perform = [&](CInstance* i) {
    if (first && beforeFirst) beforeFirst();
    first = false;
    Event_Perform(i, i, type, subtype);
  };
  if (!g_layerScriptInstance) {
    // One instance with the handler: only its own layer is bracketed.
    int32_t count = 0;
    const int32_t* objects = ObjectLists_Get(type, subtype, &count);
    if (!objects || count == 0) return;
    CInstance* only = nullptr;
    bool general = false, found = false;
    for (int32_t k = 0; k < count && !general; ++k) {
      CObjectClass* o = Object_Find(objects[k]);
      if (!o || !o->m_instances.First()) continue;
      CInstance* i = o->m_instances.First()->element;
      if (!i || (i->m_instFlags & kInstDeadMask)) continue;
      if (found || o->m_instances.Count() > 1) general = true;
      found = true;
      only = i;
    }
    if (!found) return;
    if (!general) {
      CLayer* layer = LayerManager_GetLayer(room->Layers(), only->m_layer);
      if (!layer || !layer->m_visible) return;
      const LayerEffectUnwind unwind{layer};
      BeginLayer(layer, type, subtype);
      if (Eligible(only) && (only->m_instFlags & kInstVisible) && HasHandler(only, type, subtype)) {
        SetLayerDrawDepth(layer);
        perform(only);
      }
      EndLayer(layer, type, subtype);
      return;
    }
  }
  for (CLayer* layer = room->Layers()->m_pLast; layer; layer = layer->m_pPrev) {
    if (!layer->m_visible) continue;
    const LayerEffectUnwind unwind{layer};
    BeginLayer(layer, type, subtype);
    SetLayerDrawDepth(layer);
    for (LayerElement* e = layer->m_pFirstElement; e && e->m_type == kLayerElementInstance;) {
      LayerElement* next = e->m_pNext;
      CInstance* i = static_cast<LayerInstanceElement*>(e)->m_pInstance;
      if (i) {
        if (i->m_instFlags & kInstDeactivated) break;
        if (Eligible(i) && (i->m_instFlags & kInstVisible) && HasHandler(i, type, subtype)) perform(i);
      }
      e = next;
    }
    EndLayer(layer, type, subtype);
  }
}

void PerformDrawEvent(int32_t subtype) { DrawEventPass(EVENT_DRAW, subtype, nullptr); }

void WindowSize(int* w, int* h) {
  *w = Display_GetSwapChainWidth();
  *h = Display_GetSwapChainHeight();
  if (*w <= 0 || *h <= 0) Graphics_GetRenderSize(w, h);
}

void DrawPass(const CRoomInstanceLists& room, const VisibleRect& rect) {
  const ProfilerStageScope section(kProfileDrawTheRoom);
  g_visible = rect;
  if (room.m_showColour || room.m_clearDisplay)
    Graphics_Clear(0xFF000000u | room.m_colour, 1.0f, (room.m_showColour ? 1 : 0) | 2 | 4);
  // What a pass creates or destroys takes effect before the next pass (and the next view).
  PerformDrawEvent(kDrawBegin);
  UpdateActiveLists();
  Room_DrawLayers(rect);
  UpdateActiveLists();
  PerformDrawEvent(kDrawEnd);
  UpdateActiveLists();
}

// The current view's camera: made active, its begin script run and applied.
CCamera* BeginViewCamera(int32_t id) {
  CCameraManager& m = Camera_Manager();
  CCamera* c = m.SetActiveCamera(id);
  if (!c) return nullptr;
  c->RunBeginScript();
  c->ApplyToRenderer();
  return c;
}

void EndViewCamera(int32_t id) {
  CCameraManager& m = Camera_Manager();
  if (CCamera* c = m.SetActiveCamera(id)) c->RunEndScript();
  m.SetActiveCamera(-1);
}

// Rectangle of a view as the camera sees it (or the view's own rectangle in the old format).
VisibleRect ViewRect(const CRoomViewState& view) {
  if (Camera_ViewsUseCameras()) {
    const ViewArea a = Graphics_GetViewArea();
    return {a.x, a.y, a.x + a.width, a.y + a.height};
  }
  return {view.x, view.y, view.x + view.width, view.y + view.height};
}

// Following before drawing, then the window mappings and the ports' scale to the target.
void UpdateViews(CRoomInstanceLists& room, int tw, int th, float* sx, float* sy) {
  *sx = *sy = 1;
  if (!room.m_viewsEnabled) {
    for (int v = 0; v < 8; ++v) View_ClearWindowMapping(v);
    return;
  }
  for (int v = 0; v < 8; ++v) {
    CRoomViewState& view = room.m_views[v];
    if (!view.visible) continue;
    if (Camera_ViewsUseCameras()) {
      Room_SetCurrentView(v);
      if (CCamera* c = Camera_Manager().GetCamera(view.camera)) c->Update();
      Room_SetCurrentView(0);
      continue;
    }
    float ix = 0, iy = 0;
    if (view.follow < 0 || !Camera_TargetPosition(view.follow, &ix, &iy)) continue;
    float x = View_FollowAxis(view.x, view.width, float(view.borderX), std::floor(ix));
    float y = View_FollowAxis(view.y, view.height, float(view.borderY), std::floor(iy));
    x = std::max(0.0f, x);
    y = std::max(0.0f, y);
    if (x + view.width > float(room.m_width)) x = float(room.m_width) - view.width;
    if (y + view.height > float(room.m_height)) y = float(room.m_height) - view.height;
    view.x = View_LimitSpeed(view.x, x, float(view.speedX));
    view.y = View_LimitSpeed(view.y, y, float(view.speedY));
  }
  float left = 999999, top = 999999, right = -999999, bottom = -999999;
  for (int v = 0; v < 8; ++v) {
    View_ClearWindowMapping(v);
    CRoomViewState& view = room.m_views[v];
    if (!view.visible) continue;
    if (const CCamera* c = Camera_Manager().GetCamera(view.camera); c && Camera_ViewsUseCameras()) {
      view.x = c->GetViewX(), view.y = c->GetViewY(), view.width = c->GetViewWidth();
      view.height = c->GetViewHeight(), view.angle = c->GetViewAngle();
    }
    View_SetWindowMapping(v, float(view.portX), float(view.portY), float(view.portWidth), float(view.portHeight),
                          view.x, view.y, view.width, view.height, view.angle, view.surface, view.camera);
    left = std::min(left, float(view.portX));
    top = std::min(top, float(view.portY));
    right = std::max(right, float(view.portX + view.portWidth));
    bottom = std::max(bottom, float(view.portY + view.portHeight));
  }
  *sx = right > left ? float(tw) / (right - left) : 1;
  *sy = bottom > top ? float(th) / (bottom - top) : 1;
}

// Each visible view into its port (or its own surface), scaled to the target by the ports'
// bounds; the whole room once when views are off. The port scale used is left in *sx, *sy.
void DrawViews(CRoomInstanceLists& room, float* portSx, float* portSy) {
  int tw = 0, th = 0;
  Graphics_GetRenderSize(&tw, &th);
  if (const int32_t app = Surface_GetApplicationSurface(); Surface_IsTarget(app))
    tw = Surface_GetWidth(app), th = Surface_GetHeight(app);
  float& sx = *portSx;
  float& sy = *portSy;
  UpdateViews(room, tw, th, &sx, &sy);
  const bool cameras = Camera_ViewsUseCameras();
  if (!room.m_viewsEnabled) {
    sx = sy = 1;
    Room_SetCurrentView(0);
    VertexBuilder_Flush();
    Graphics_SetViewport(0, 0, tw, th);
    if (cameras) {
      Camera_ApplyDefaultForRect(0, 0, float(room.m_width), float(room.m_height), 0);
      if (CCamera* c = Camera_Manager().GetActiveCamera()) {
        c->RunBeginScript();
        c->ApplyToRenderer();
      }
    } else {
      Graphics_SetViewArea(0, 0, float(room.m_width), float(room.m_height), 0);
    }
    const ViewArea a = Graphics_GetViewArea();
    DrawPass(room, cameras ? VisibleRect{a.x, a.y, a.x + a.width, a.y + a.height}
                           : VisibleRect{0, 0, float(room.m_width), float(room.m_height)});
    if (cameras) {
      Camera_GetDefault()->RunEndScript();
      Camera_Manager().SetActiveCamera(-1);
    }
    return;
  }
  if (room.m_clearBeforeViews) Draw_Clear(Window_GetColour());
  Graphics_SetPortScale(sx, sy);
  for (int v = 0; v < 8; ++v) {
    const CRoomViewState& view = room.m_views[v];
    if (!view.visible) continue;
    Room_SetCurrentView(v);
    bool onSurface = false;
    if (view.surface != -1 && Surface_Exists(view.surface)) {
      VertexBuilder_Flush();
      if (cameras) Camera_Manager().SetActiveCamera(view.camera);
      onSurface = Surface_PushTarget(0, view.surface);
    }
    if (onSurface)
      Graphics_SetViewport(0, 0, Surface_GetWidth(view.surface), Surface_GetHeight(view.surface));
    else
      Graphics_SetViewport(int(float(view.portX) * sx), int(float(view.portY) * sy), int(float(view.portWidth) * sx),
                           int(float(view.portHeight) * sy));
    if (cameras)
      BeginViewCamera(view.camera);
    else
      Graphics_SetViewArea(view.x, view.y, view.width, view.height, view.angle);
    DrawPass(room, ViewRect(view));
    if (cameras) EndViewCamera(view.camera);
    if (onSurface) Surface_PopTarget();
    Graphics_SetPortScale(sx, sy);
  }
  VertexBuilder_Flush();
  Room_SetCurrentView(0);
}

// Creates, resizes or frees the application surface as the switches say, at the frame start.
bool g_appEnabledLastFrame = true;
void ApplicationSurfaceUpkeep() {
  int ww = 0, wh = 0;
  WindowSize(&ww, &wh);
  int32_t app = Surface_GetApplicationSurface();
  const bool enabled = Graphics_GetAppSurfaceEnabled();
  if (enabled) {
    int w = 0, h = 0;
    if (!g_appEnabledLastFrame) {
      Graphics_GetAppSurfaceRememberedSize(&w, &h);
      if (w > 0 && h > 0) Graphics_SetAppSurfaceRequestedSize(w, h);
    }
    Graphics_GetAppSurfaceRequestedSize(&w, &h);
    if (w <= 0 || h <= 0) {
      w = ww, h = wh;
      Graphics_SetAppSurfaceRequestedSize(w, h);
    }
    if (w > 0 && h > 0) {
      if (app == kNoApplicationSurface || !Surface_Exists(app)) {
        app = Surface_Create(w, h, -1, 6);
        Surface_SetApplicationSurface(app);
      } else if (Surface_GetWidth(app) != w || Surface_GetHeight(app) != h) {
        Surface_Resize(app, w, h);
        Surface_SetApplicationSurface(app);
      }
    }
  } else {
    Graphics_SetAppSurfaceRequestedSize(ww, wh);
    if (app != kNoApplicationSurface && Surface_Exists(app)) Surface_Free(app, true);
    Surface_SetApplicationSurface(kNoApplicationSurface);
  }
  g_appEnabledLastFrame = enabled;
}

// The cursor sprite at the mouse in the window, never skipped as outside the view.
void DrawCursor(int ww, int wh) {
  CSprite* sprite = Sprite_Get(Game_Globals().cursorSprite);
  if (!sprite) return;
  Matrix view;
  Matrix_Identity(&view);
  view.m[12] = -float(ww) / 2, view.m[13] = -float(wh) / 2, view.m[14] = 16000;
  Graphics_SetMatrix(kMatrixView, view);
  struct NoCulling {
    bool was = Sprite_GetCulling();
    NoCulling() { Sprite_SetCulling(false); }
    ~NoCulling() { Sprite_SetCulling(was); }
    NoCulling(const NoCulling&) = delete;
    NoCulling& operator=(const NoCulling&) = delete;
  } noCulling;
  sprite->Draw(0, float(IO_State().deviceX[0]), float(IO_State().deviceY[0]), 1, 1, 0, 0xFFFFFF, 1);
  VertexBuilder_Flush();
}

void SetGuiView() {
  int ww = 0, wh = 0;
  WindowSize(&ww, &wh);
  GuiMatrices g = GUI_BuildMatrices();
  Graphics_SetViewport(0, 0, ww, wh);
  Matrix projection;
  Matrix_BuildOrtho(&projection, float(ww), -float(wh), 1, 32000);
  Graphics_SetViewProjection(g.view, projection);
  GUI_SetWindowToGuiMatrix(g.inverse.m);
  g_visible = g.rect;
}

}  // namespace

const VisibleRect& Room_VisibleRect() { return g_visible; }
bool Room_InGui() { return g_inGui; }

void Layer_RunScript(CLayer* layer, const RValue& script, int32_t type, int32_t subtype) {
  const uint32_t kind = RValue_GetKind(&script);
  if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) return;
  CEventScope scope(layer->m_id, type, subtype);
  RValueHolder result;
  if (kind == VALUE_OBJECT) {
    CCameraManager& cameras = Camera_Manager();
    if (!cameras.ScriptObject()) cameras.CreateScriptInstance();
    CallFunctionValueOnSelf(cameras.ScriptObject(), result.Get(), &script, 0, nullptr);
    return;
  }
  const int32_t index = ValueGetInt32(&script);
  if (index == -1) return;
  CInstance* i = LayerScriptInstance();
  struct OnLayer {
    CInstance* i;
    OnLayer(CInstance* instance, int32_t layer) : i(instance) {
      i->m_instFlags |= kInstLayerManaged;
      i->m_layer = layer;
    }
    ~OnLayer() {
      i->m_instFlags &= ~kInstLayerManaged;
      i->m_layer = -1;
    }
  } onLayer(i, layer->m_id);
  Script_Perform(index, i, i, 0, result.Get(), nullptr);
}

void Layer_MakeScriptInstance() { LayerScriptInstance(); }

void Layer_DropScriptInstance() {
  if (!g_layerScriptInstance) return;
  g_layerScriptInstance->Unlink();
  GC_SetScratchRoot(kLayerScriptScratchRoot, nullptr);
  g_layerScriptInstance = nullptr;
}

void Room_DrawInstance(CInstance* i) {
  if (i->m_pObject && i->m_pObject->HasEvent(EVENT_DRAW, kDrawNormal)) {
    DrawingInstanceScope scope(i);
    Event_Perform(i, i, EVENT_DRAW, kDrawNormal);
    return;
  }
  CSprite* sprite = Sprite_Get(i->m_spriteIndex);
  if (!sprite) return;
  const SpriteInstanceDraw d{i->m_x,          i->m_y,         i->m_imageXscale, i->m_imageYscale, i->m_imageAngle,
                             i->m_imageBlend, i->m_imageAlpha, i->m_imageIndex};
  if (i->m_instFlags & kInstPlainTransform)
    sprite->DrawInstanceSimple(d);
  else
    sprite->DrawInstance(d);
}

void Room_DrawLayers(const VisibleRect& rect) {
  CRoomInstanceLists* room = Room_Current();
  if (!room) return;
  g_visible = rect;
  CLayerRoom* layers = room->Layers();
  for (CLayer* layer = layers->m_pLast; layer; layer = layer->m_pPrev) {
    if (!layer->m_visible) continue;
    SetLayerDrawDepth(layer);
    const LayerEffectUnwind unwind{layer};
    BeginLayer(layer, EVENT_DRAW, kDrawNormal);
    for (LayerElement* e = layer->m_pFirstElement; e; e = e->m_pNext) {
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
    EndLayer(layer, EVENT_DRAW, kDrawNormal);
  }
  VertexBuilder_Flush();
}

GuiMatrices GUI_BuildMatrices() {
  int ww = 0, wh = 0;
  WindowSize(&ww, &wh);
  const GUISettings& gui = GUI_Settings();
  int gw = gui.width, gh = gui.height;
  const int32_t app = Surface_GetApplicationSurface();
  if (gw < 0 || gh < 0) {
    const bool hasApp = app != kNoApplicationSurface && Surface_Exists(app);
    if (gw < 0) gw = hasApp ? Surface_GetWidth(app) : ww;
    if (gh < 0) gh = hasApp ? Surface_GetHeight(app) : wh;
  }
  GuiMatrices g{};
  if (gui.maximise) {
    g.xScale = gui.xScale, g.yScale = gui.yScale;
    g.xOffset = (gui.xOffset == kGuiNoOffset ? 0 : gui.xOffset) - std::floor(float(ww) * 0.5f);
    g.yOffset = (gui.yOffset == kGuiNoOffset ? 0 : gui.yOffset) - std::floor(float(wh) * 0.5f);
  } else {
    const AppSurfaceRect r = Graphics_GetAppSurfaceDrawRect();
    g.xScale = gw > 0 ? float(r.right - r.left) / float(gw) : 1;
    g.yScale = gh > 0 ? float(r.bottom - r.top) / float(gh) : 1;
    g.xOffset = -float(r.right - r.left) * 0.5f;
    g.yOffset = -float(r.bottom - r.top) * 0.5f;
  }
  if (g.xScale == 0) g.xScale = 1;
  if (g.yScale == 0) g.yScale = 1;
  Matrix_Identity(&g.view);
  g.view.m[0] = g.xScale, g.view.m[5] = g.yScale;
  g.view.m[12] = g.xOffset, g.view.m[13] = g.yOffset, g.view.m[14] = 16000;
  Matrix_Identity(&g.inverse);
  g.inverse.m[0] = 1 / g.xScale, g.inverse.m[5] = 1 / g.yScale;
  g.inverse.m[12] = -(float(ww) * 0.5f + g.xOffset) / g.xScale;
  g.inverse.m[13] = -(float(wh) * 0.5f + g.yOffset) / g.yScale;
  g.inverse.m[14] = -1;
  g.rect = {float(int(std::floor((-float(ww) * 0.5f - g.xOffset) / g.xScale))),
            float(int(std::floor((-float(wh) * 0.5f - g.yOffset) / g.yScale))),
            float(int(std::ceil((float(ww) * 0.5f - g.xOffset) / g.xScale))),
            float(int(std::ceil((float(wh) * 0.5f - g.yOffset) / g.yScale)))};
  return g;
}

void Graphics_RestoreGUIMatrices() { SetGuiView(); }

void GUI_ApplySize() {
  const GuiMatrices g = GUI_BuildMatrices();
  Graphics_SetMatrix(kMatrixView, g.view);
  GUI_SetWindowToGuiMatrix(g.inverse.m);
  g_visible = g.rect;
}

void DrawApplicationSurface(int32_t surface, float x, float y, float w, float h, bool keepAspect, bool resetStates) {
  VertexBuilder_Flush();
  if (!Surface_GetDeviceTexture(surface)) return;
  const float sw = float(Surface_GetWidth(surface)), sh = float(Surface_GetHeight(surface));
  Shader* shader = Shader_GetCurrent();
  // The blit's own states hold for the blit alone: the game's come back for the GUI and the
  // next frame, or everything after the first frame draws unblended.
  constexpr int kBlitStates[] = {kRsCullMode, kRsZTestEnable, kRsLighting,     kRsFogEnable,
                                 kRsBlendEnable, kRsAlphaTestEnable, kRsStencilEnable};
  uint32_t saved[std::size(kBlitStates)] = {};
  if (resetStates) {
    RenderStateManager& rs = RenderStates();
    for (size_t i = 0; i < std::size(kBlitStates); ++i) {
      saved[i] = rs.GetRenderState(kBlitStates[i]);
      rs.SetRenderState(kBlitStates[i], 0);
    }
    Shader_SetPending(nullptr);
  }
  float ox = 0, oy = 0, right = w, bottom = h;
  if (keepAspect && sw > 0 && sh > 0) {
    const float a = sw / sh, hh = w / a;
    if (h > hh) {
      const float dh = sh / sw * w;
      oy = (h - dh) * 0.5f;
      bottom = oy + dh;
    } else if (h < hh) {
      const float dw = a * h;
      ox = (w - dw) * 0.5f;
      right = ox + dw;
    }
  }
  Surface_DrawStretched(surface, x + ox, y + oy, right - ox, bottom - oy, 0xFFFFFF, 1);
  VertexBuilder_Flush();
  if (resetStates) {
    RenderStateManager& rs = RenderStates();
    for (size_t i = 0; i < std::size(kBlitStates); ++i) rs.SetRenderState(kBlitStates[i], saved[i]);
    rs.ResetFrame();
    Shader_SetPending(shader);
  }
}

void Room_ApplyWindowSize() {
  const CRoomInstanceLists* room = Room_Current();
  if (!room) return;
  int w = room->m_width, h = room->m_height;
  if (room->m_viewsEnabled) {
    w = h = 8;
    for (const CRoomViewState& v : room->m_views) {
      if (!v.visible) continue;
      w = std::max(w, v.portX + v.portWidth);
      h = std::max(h, v.portY + v.portHeight);
    }
  }
  if (Display_GetWidth() > 0) w = std::min(w, Display_GetWidth());
  if (Display_GetHeight() > 0) h = std::min(h, Display_GetHeight());
  int cw = 0, ch = 0;
  Surface_GetApplicationSurfaceSize(&cw, &ch);
  if (w == cw && h == ch) return;
  // The game size: what the application surface is made (or resized) at by the next frame.
  Graphics_SetAppSurfaceRequestedSize(w, h);
  if (Display_GetDevice()) {
    Graphics_SetViewport(0, 0, w, h);
    Graphics_SetViewArea(0, 0, float(w), float(h), 0);
  }
}

void DrawRoom() {
  CRoomInstanceLists* room = Room_Current();
  if (!room) return;
  const ProfilerStageScope section(kProfileDrawRoom);
  static const bool guiUpdater = [] {
    GUI_SetTransformUpdater(GUI_ApplySize);
    return true;
  }();
  (void)guiUpdater;
  ApplicationSurfaceUpkeep();
  int ww = 0, wh = 0;
  WindowSize(&ww, &wh);
  Graphics_SetViewport(0, 0, ww, wh);
  if (Camera_ViewsUseCameras())
    Camera_ApplyDefaultForRect(0, 0, float(ww), float(wh), 0);
  else
    Graphics_SetViewArea(0, 0, float(ww), float(wh), 0);
  Graphics_SetPortScale(1, 1);
  g_visible = {0, 0, float(ww), float(wh)};
  const int32_t app = Surface_GetApplicationSurface();
  const bool appSurface = app != kNoApplicationSurface && Surface_Exists(app) && Graphics_GetAppSurfaceEnabled();
  // Into the window straight away without the application surface, else once it is drawn.
  // The window is cleared just before the first Pre-Draw handler, else before or after the views.
  bool cleared = false;
  std::function<void()> clear;
  if (room->m_clearDisplay)
    clear = [&cleared] {
      Draw_Clear(Window_GetColour());
      cleared = true;
    };
  DrawEventPass(EVENT_DRAW, kDrawPre, clear);
  const bool clearAfterViews = room->m_clearDisplay && !cleared && appSurface;
  if (room->m_clearDisplay && !cleared && !appSurface) Draw_Clear(Window_GetColour());

  const bool pushed = appSurface && Surface_PushTarget(0, app);

  float portSx = 1, portSy = 1;
  DrawViews(*room, &portSx, &portSy);

  if (pushed) Surface_PopTarget();
  Graphics_SetViewport(0, 0, ww, wh);
  Graphics_SetViewArea(0, 0, float(ww), float(wh), 0);
  Graphics_SetPortScale(1, 1);
  if (clearAfterViews) Draw_Clear(Window_GetColour());
  g_visible = {0, 0, float(ww), float(wh)};
  PerformDrawEvent(kDrawPost);
  UpdateActiveLists();
  if (Surface_StackCount() > 0) {
    ReportRuntimeError("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    return;
  }
  Graphics_SetPortScale(portSx, portSy);
  if (Camera_ViewsUseCameras()) Draw_SetDepth(0);
  Graphics_SetAppSurfaceInUse(appSurface);
  if (appSurface && Graphics_GetAppSurfaceAutoDraw())
    DrawApplicationSurface(app, 0, 0, float(ww), float(wh), Display_GetKeepAspect(), true);
  {
    GuiEventsScope gui;
    SetGuiView();
    for (int32_t subtype : {kDrawGuiBegin, kDrawGui, kDrawGuiEnd}) {
      PerformDrawEvent(subtype);
      UpdateActiveLists();
    }
  }
  DrawCursor(ww, wh);
  Room_SetCurrentView(0);
}
