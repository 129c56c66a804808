/*
 * Runtime errors and script errors land in one list and console lines in another, both emptied
 * before each test so that a test sees just the messages it caused. SetUp starts the collector
 * before anything is allocated, then installs the capturing sinks. TearDown runs the other way
 * round and ends with the string records.
 */
#pragma once
// Shared set-up of the data-structure tests: a collector world, captured errors and
// console lines, and every structure destroyed after each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/ds/DS_Registry.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RefString.h"
#include "runtime/RuntimeHooks.h"
#include "runtime/values/ValueTestSupport.h"
#include "runtime/objects/ZQObject.h"
#include "script/RuntimeError.h"

namespace dstest {

using namespace valuetest;

inline std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
inline void CaptureLine(const char* text) { Lines().emplace_back(text); }
inline void CaptureRuntimeError(const char* text) { Errors().emplace_back(text); }

class DsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GC_Init();
    // Generation 4 covers the global object alone; objects a test creates afterwards get
    // generation 0.
    GC_SetNewObjectGeneration(4);
    m_global = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    GC_InitRoots(m_global);
    GC_SetNewObjectGeneration(0);
    GC_SetThreadedFreeing(false);
    Errors().clear();
    Lines().clear();
    Runtime_SetErrorReporter(CaptureRuntimeError);
    RuntimeError_SetSink(CaptureRuntimeError);
    DsConsole_SetSink(CaptureLine);
    Ds_SetPrecision(1e-08);
    DsChecksOn = 1;
  }
  void TearDown() override {
    // Structures go first, while the collector and the sinks are still in place.
    DsAll_Destroy();
    DsConsole_SetSink(nullptr);
    RuntimeError_SetSink(nullptr);
    Runtime_SetErrorReporter(nullptr);
    GC_Shutdown();
    GC_SetThreadedFreeing(true);
    ReleaseTexts();
  }
  static const std::vector<std::string>& ErrorsSeen() { return Errors(); }
  static const std::vector<std::string>& ConsoleLines() { return Lines(); }

  ZQObjectBase* m_global = nullptr;
};

inline std::string TextOf(const RValue* v) {
  // The kind is masked before the comparison, so extra bits in m_kind don't hide a string.
  return v && (v->m_kind & kKindMask) == VALUE_STRING && v->m_pString ? v->m_pString->Text() : std::string("<not text>");
}
// The kind is not checked, so the result means something just for values that hold a real.
inline double RealOf(const RValue* v) { return v ? v->m_real : -999.0; }

// A value that owns a fresh string record (released with the test's texts).
inline RValue Str(const char* text) { return Text(text); }

}  // namespace dstest
