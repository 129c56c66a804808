#include <gtest/gtest.h>

#include "layers/LayerTestSupport.h"
#include "layers/Layers.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/objects/ZQObject.h"

namespace {

using layertest::Collector;

// Whether the collector's table still holds the object, which was at `index`: a collection may
// compact the table (live objects move down into the entries freed below them; objects other
// tests left in it may be those), and the object is never read, as it may be freed.
bool Alive(ZQObjectBase* o, int index) {
  for (int i = 0; i <= index; ++i)
    if (GC_ObjectTable_Get(i) == o) return true;
  return false;
}

}  // namespace

TEST(LayerScripts, AMethodScriptLivesAsLongAsItsLayer) {
  Collector gc;
  CLayerRoom room;
  CLayer* l = LayerManager_AddLayer(&room, 0, "L");
  RValue index;
  RValue_SetReal(&index, 3);
  l->SetBeginScript(&index);
  EXPECT_TRUE(l->HasBeginScript());
  EXPECT_EQ(l->m_pProxy, nullptr) << "a script index needs no handle";
  EXPECT_FALSE(l->HasEndScript()) << "-1 is none";

  auto* method = new CScriptRef();
  const int slot = method->m_tableIndex;
  RValue v;
  v.m_pObj = method;
  v.m_flags = 0;
  v.m_kind = VALUE_OBJECT;
  l->SetEndScript(&v);
  ASSERT_NE(l->m_pProxy, nullptr);
  EXPECT_TRUE(l->HasEndScript());
  GC_CollectAll();
  EXPECT_TRUE(Alive(method, slot));
  LayerManager_DestroyLayer(&room, l->m_id);
  GC_CollectAll();
  GC_CollectAll();
  EXPECT_FALSE(Alive(method, slot)) << "the layer went, and its handle with it";
}

// A script index counts by its whole part: -0.5 is script 0, -1 and below are none.
TEST(LayerScripts, AFractionalIndexCountsByItsWholePart) {
  CLayerRoom room;
  CLayer* l = LayerManager_AddLayer(&room, 0, "L");
  const struct {
    double index;
    bool has;
  } cases[] = {{-0.5, true}, {0, true}, {2.5, true}, {-1, false}, {-1.5, false}};
  for (const auto& c : cases) {
    RValue index;
    RValue_SetReal(&index, c.index);
    l->SetBeginScript(&index);
    EXPECT_EQ(l->HasBeginScript(), c.has) << c.index;
  }
  LayerManager_DestroyLayer(&room, l->m_id);
}
