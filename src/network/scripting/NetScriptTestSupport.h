#pragma once
// Test support of the network built-ins: calls by name, captured runtime errors, and the
// networking events as the asynchronous pass delivers them, each map read in the order a
// script's ds_map walk sees it.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "library/AsyncRequests.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "network/ReliableUdp.h"
#include "network/SocketTable.h"
#include "network/scripting/NetworkBuiltins.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/values/ValueTestSupport.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace netscript_test {

inline RValue N(double d) { return valuetest::Real(d); }
inline RValue S(const char* text) { return valuetest::Text(text); }

// The built-in's result: a real, or a text for a string.
struct Result {
  double real = 0;
  std::string text;
};
inline Result Call(const char* name, std::vector<RValue> args) {
  TRoutine fn = nullptr;
  const char* found = nullptr;
  int32_t count = 0;
  Function_GetInfo(Function_FindBuiltin(name), &found, &fn, &count);
  EXPECT_NE(fn, nullptr) << name;
  RValue r;
  RValue_SetUndefined(&r);
  const char* previous = ArgGet_SetCurrentName(name);
  if (fn) fn(r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  ArgGet_SetCurrentName(previous);
  Result out;
  if (RValue_GetKind(&r) == VALUE_STRING && r.m_pString && r.m_pString->m_text) out.text = r.m_pString->m_text;
  else if (RValue_GetKind(&r) == VALUE_REAL) out.real = r.m_real;
  RValue_Destroy(&r);
  for (RValue& a : args) RValue_Destroy(&a);
  return out;
}
inline double CallReal(const char* name, std::vector<RValue> args) { return Call(name, std::move(args)).real; }

inline std::vector<std::string>& Errors() {
  static std::vector<std::string> errors;
  return errors;
}
inline std::mutex& ErrorsMutex() {
  static std::mutex m;
  return m;
}
inline void CaptureError(const char* text) {
  std::lock_guard<std::mutex> lock(ErrorsMutex());
  Errors().push_back(text);
}
inline std::vector<std::string> TakeErrors() {
  std::lock_guard<std::mutex> lock(ErrorsMutex());
  return std::move(Errors());
}

// A map's entries as "key=value" texts, in the order of the map's own walk.
inline std::vector<std::string> MapWalk(int32_t index) {
  std::vector<std::string> out;
  DsMutexScope ds;
  const CDS_Map* map = DsMap_Get(index);
  if (!map) return out;
  for (HashNode* n = map->FirstNode(); n; n = map->NextNode(n)) {
    const auto* e = static_cast<const DsMapEntry*>(n->m_pData);
    std::string item = e->m_key.m_pString ? e->m_key.m_pString->m_text : "?";
    item += '=';
    if (RValue_GetKind(&e->m_value) == VALUE_STRING)
      item += e->m_value.m_pString ? e->m_value.m_pString->m_text : "";
    else
      item += std::to_string(static_cast<long long>(e->m_value.m_real));
    out.push_back(item);
  }
  return out;
}

// The walk of a map made with these "key=value" entries added in this order (values that
// read as whole numbers are added as reals, the rest as texts).
inline std::vector<std::string> ReferenceWalk(const std::vector<std::pair<std::string, std::string>>& entries) {
  int32_t map = -1;
  {
    DsMutexScope ds;
    map = DsMap_CreateFromPairs(0);
    for (const auto& [key, value] : entries) {
      const bool number = !value.empty() && value.find_first_not_of("-0123456789") == std::string::npos;
      if (number)
        DsMap_AddRealByIndex(map, key.c_str(), std::stod(value));
      else
        DsMap_Get(map)->AddString(key.c_str(), 0, value.c_str());
    }
  }
  std::vector<std::string> walk = MapWalk(map);
  DsMap_Destroy(map);
  return walk;
}

// One delivered networking event: its map's walk and, for data, the buffer's bytes.
struct Delivered {
  std::vector<std::string> walk;
  std::string bytes;
  double Number(const std::string& key) const {
    for (const std::string& item : walk)
      if (item.compare(0, key.size() + 1, key + "=") == 0) return std::stod(item.substr(key.size() + 1));
    return -999;
  }
  std::string Text(const std::string& key) const {
    for (const std::string& item : walk)
      if (item.compare(0, key.size() + 1, key + "=") == 0) return item.substr(key.size() + 1);
    return "<none>";
  }
  bool Has(const std::string& key) const { return Text(key) != "<none>"; }
};
inline std::vector<Delivered>& DeliveredEvents() {
  static std::vector<Delivered> events;
  return events;
}
inline void RecordNetworkingEvent(int32_t subtype) {
  if (subtype != kNetworkingEventSubtype) return;
  Delivered d;
  d.walk = MapWalk(Async_GetLoadMap());
  const double buffer = d.Number("buffer");
  if (buffer >= 0)
    if (IBuffer* b = Buffer_Get(static_cast<int32_t>(buffer)))
      d.bytes.assign(reinterpret_cast<const char*>(b->Data()), static_cast<size_t>(b->m_usedSize));
  DeliveredEvents().push_back(d);
}
// Runs the asynchronous pass and hands back what it delivered.
inline std::vector<Delivered> DeliverEvents() {
  DeliveredEvents().clear();
  ProcessHttpEvents();
  return std::move(DeliveredEvents());
}

// Registers the built-ins when they are missing, captures errors, records the networking events, and frees
// every slot around each test.
class NetScriptFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A whole game run in the same process frees the function table when it ends.
    BufferTable_Init();
    if (Function_FindBuiltin("network_create_socket") < 0) InitNetworkFunctions();
    Network_InstallScriptHooks();
    FreeAllSockets();
    TakeErrors();
    RuntimeError_SetSink(CaptureError);
    Async_SetEventFire(RecordNetworkingEvent);
  }
  void TearDown() override {
    FreeAllSockets();
    Rely_Reset();  // pending resends would otherwise reach the next test's sockets
    DeliverEvents();
    Async_SetEventFire(nullptr);
    RuntimeError_SetSink(nullptr);
  }
};

}  // namespace netscript_test
