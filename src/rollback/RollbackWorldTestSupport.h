#pragma once
// Test world of the rollback module: the objects test world with two object classes, one
// script for method values, the `method` built-in, and helpers that write values into bytes
// and read bytes back.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "animation/AnimCurve.h"
#include "library/buffer/IBuffer.h"
#include "library/LibraryBuiltins.h"
#include "rollback/RollbackDeserializer.h"
#include "rollback/RollbackSerializer.h"
#include "library/values/MethodValues.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "runtime/values/ValueTestSupport.h"
#include "runtime/objects/ZQObject.h"
#include "script/ScriptCall.h"

namespace rollbacktest {

inline RValue* ScriptNothing(CInstance*, CInstance*, RValue* r, int, RValue**) { return r; }

using Bytes = std::vector<uint8_t>;

// "01 02 ff" for comparisons that show where bytes differ.
inline std::string Hex(const Bytes& b) {
  std::string s;
  char part[4];
  for (uint8_t c : b) {
    std::snprintf(part, sizeof part, "%02x ", c);
    s += part;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

// A buffer over a copy of some bytes, as a loaded state would be.
class ReadBuffer {
 public:
  explicit ReadBuffer(const Bytes& bytes) : m_bytes(bytes.empty() ? Bytes(1) : bytes) {
    m_buffer = new Buffer_Standard(m_bytes.data(), static_cast<int32_t>(bytes.size()), eBuffer_Fixed, 1, false);
  }
  ~ReadBuffer() { delete m_buffer; }
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;
  IBuffer* operator->() { return m_buffer; }
  IBuffer* Get() { return m_buffer; }

 private:
  Bytes m_bytes;
  IBuffer* m_buffer;
};

class World : public objtest::World {
 public:
  // Objects 0 "obj_a" (plain) and 1 "obj_b" (solid, visible, depth 7); script "scr_nothing".
  World() {
    Harness().AddScript("scr_nothing", ScriptNothing);
    EXPECT_TRUE(Prepare());
    Builtins_Register_Types();
    Object(0, "obj_a");
    ObjectRecord& b = Object(1, "obj_b");
    b.solid = true;
    b.visible = true;
    b.depth = 7;
    Load();
  }
  ~World() {
    for (RValue& v : m_held) RValue_Destroy(&v);
    AnimCurveTable_FreeAll();
    valuetest::ReleaseTexts();
  }

  // A value kept until the world ends.
  RValue& Hold() {
    m_held.emplace_back();
    RValue_SetUndefined(&m_held.back());
    return m_held.back();
  }
  ZQObjectBase* Struct() {
    RValue& v = Hold();
    return RValue_CreateStruct(&v);
  }
  RefArray* Array(std::initializer_list<double> reals) {
    RValue& v = Hold();
    RefArray* a = RefArray_Create();
    v.m_pArray = a;
    v.m_kind = VALUE_ARRAY;
    for (double d : reals) {
      RValue e;
      RValue_SetReal(&e, d);
      valuetest::ArrayPush(a, e);
    }
    return a;
  }
  static void Set(ZQObjectBase* o, const char* name, const RValue& v) { o->AddValue(name, &v, 0); }
  static RValue* Get(ZQObjectBase* o, const char* name) { return o->FindSlotByName(name); }

  static Bytes Write(const RValue& v, const std::vector<CInstance*>& saved = {}, CInstance* root = nullptr) {
    Buffer_Standard buffer(0, eBuffer_Grow, 1);
    RollbackSerializer writer(saved);
    EXPECT_TRUE(writer.WriteValue(&buffer, root, &v));
    return Bytes(buffer.Data(), buffer.Data() + buffer.m_position);
  }
  // Reads one value into a held value (left as it was when the read is refused).
  bool Read(const Bytes& bytes, RValue** out, const std::vector<int32_t>& ids = {}) {
    ReadBuffer buffer(bytes);
    RollbackDeserializer reader(ids);
    RValue& v = Hold();
    *out = &v;
    return reader.ReadValue(buffer.Get(), nullptr, nullptr, &v);
  }
  RValue* RoundTrip(const RValue& v) {
    RValue* out = nullptr;
    EXPECT_TRUE(Read(Write(v), &out));
    return out;
  }
  const std::vector<std::string>& Errors() { return Harness().Errors(); }

 private:
  std::deque<RValue> m_held;
};

}  // namespace rollbacktest
