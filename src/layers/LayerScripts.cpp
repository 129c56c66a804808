// A layer's begin and end scripts and its collector handle.
#include "animation/Camera.h"
#include "layers/Layers.h"
#include "runtime/memory/GCOwnerStack.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/objects/ZQObject.h"

// Lets the collector see the values a layer holds, as a layer is no collected object itself. While
// it is a root, marking it marks the layer's two scripts and its effect.
class Layer_GCProxy : public ZQObjectBase {
 public:
  explicit Layer_GCProxy(CLayer* layer) : ZQObjectBase(0, VALUE_UNSET), m_pLayer(layer) {
    m_kind = OBJECT_KIND_CONTAINER;
    RegisterWithCollector();
  }
  // The collector may free it first (process end): the layer must forget it.
  ~Layer_GCProxy() override {
    if (m_pLayer) m_pLayer->m_pProxy = nullptr;
  }
  Layer_GCProxy(const Layer_GCProxy&) = delete;
  Layer_GCProxy& operator=(const Layer_GCProxy&) = delete;

  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override {
    // A false result from the base ends the visit here, so the layer's values are not marked again
    // through this object.
    if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
    if (m_pLayer) {
      RValue_MarkForGC(&m_pLayer->m_beginScript, this);
      RValue_MarkForGC(&m_pLayer->m_endScript, this);
      RValue_MarkForGC(&m_pLayer->m_effect, this);
    }
    return true;
  }

  CLayer* m_pLayer;
};

Layer_GCProxy* Layer_MakeProxy(CLayer* layer) {
  if (!layer) return nullptr;
  // Calling again returns the existing handle, so a layer is registered as a root once.
  if (!layer->m_pProxy) {
    layer->m_pProxy = new Layer_GCProxy(layer);
    GC_AddRoot(layer->m_pProxy);
  }
  return layer->m_pProxy;
}

void Layer_DropProxy(CLayer* layer) {
  if (!layer || !layer->m_pProxy) return;
  // The back pointer is cut first because the handle outlives this call until the collector frees
  // it. Its destructor would otherwise write into a layer record that may be in use again.
  layer->m_pProxy->m_pLayer = nullptr;
  GC_RemoveRoot(layer->m_pProxy);
  layer->m_pProxy = nullptr;
}

ZQObjectBase* Layer_ProxyObject(const CLayer* layer) { return layer ? layer->m_pProxy : nullptr; }

namespace {

bool IsMethod(const RValue* v) {
  return RValue_GetKind(v) == VALUE_OBJECT && v->m_pObj && v->m_pObj->m_kind == OBJECT_KIND_SCRIPTREF;
}

void SetScript(CLayer* layer, RValue* slot, const RValue* value, const char* name) {
  // A refused value leaves the slot as it was.
  if (!value || !CheckScriptReferenceArg(value, name)) return;
  // Made before the owner scope reads it. A script index needs no handle, and the scope then gets
  // whatever the layer already has, possibly null.
  if (IsMethod(value)) Layer_MakeProxy(layer);
  GCOwnerScope owner(layer->m_pProxy);
  RValue_Assign(slot, value);
}

bool HasScript(const RValue* v) {
  switch (RValue_GetKind(v)) {
    case VALUE_OBJECT: return IsMethod(v);
    case VALUE_REAL:
    case VALUE_BOOL: return v->m_real > -1;  // the index's whole part: -0.5 is script 0
    case VALUE_INT32: return v->m_i32 >= 0;
    case VALUE_INT64: return v->m_i64 >= 0;
    // The low 32 bits are read as a signed number, so 0xFFFFFFFF is -1 and means no script.
    case VALUE_REF: return static_cast<int32_t>(v->m_i64 & 0xFFFFFFFF) >= 0;
    default: return false;
  }
}

}  // namespace

void CLayer::SetBeginScript(const RValue* value) { SetScript(this, &m_beginScript, value, "layer_script_begin"); }
void CLayer::SetEndScript(const RValue* value) { SetScript(this, &m_endScript, value, "layer_script_end"); }
bool CLayer::HasBeginScript() const { return HasScript(&m_beginScript); }
bool CLayer::HasEndScript() const { return HasScript(&m_endScript); }
