#pragma once
// The one presence of a data structure in the collector: a root while attached, it marks
// what its structure holds.
#include "library/ds/DS_Registry.h"
#include "runtime/objects/ZQObject.h"

class DS_GCProxy : public ZQObjectBase {
 public:
  DS_GCProxy(DsKind kind, void* structure);
  ~DS_GCProxy() override;
  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;

  int32_t m_dsKind;
  void* m_pStructure;
};
