#pragma once
// Shared by the layer tests: a collector with a root object, shut down again at the end.
#include "runtime/memory/GarbageCollector.h"
#include "runtime/objects/ZQObject.h"

namespace layertest {

struct Collector {
  Collector() {
    GC_Init();
    GC_SetThreadedFreeing(false);
    GC_SetNewObjectGeneration(4);
    GC_InitRoots(ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false));
    GC_SetNewObjectGeneration(0);
  }
  ~Collector() {
    GC_Shutdown();
    GC_SetThreadedFreeing(true);
  }
};

}  // namespace layertest
