/*
 * Keeps call results and struct arguments in one deque, which the teardown destroys before the
 * string arena and the collector shut down. Script errors are captured from SetUp until that
 * point, so a test can read what a built-in raised.
 */
#pragma once
// Built-in tests over the engine on the manual device: calls by name, struct arguments, and
// the cleanup of what the calls made.
#include <deque>
#include <initializer_list>
#include <utility>
#include <vector>

#include "audio/AudioEngineTestSupport.h"
#include "runtime/BuiltinName.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/StringArena.h"
#include "runtime/values/ValueTestSupport.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "script/VariableNames.h"

class AudioBuiltinFixture : public AudioEngineFixture {
 protected:
  void SetUp() override {
    AudioEngineFixture::SetUp();
    RuntimeError_SetSink(valuetest::CaptureError);
  }
  // Held values go first, while the engine, the arena and the collector that may back them still
  // run. The captured texts are released last.
  void TearDown() override {
    for (RValue& v : m_held) RValue_Destroy(&v);
    m_held.clear();
    RuntimeError_SetSink(nullptr);
    AudioEngineFixture::TearDown();
    AfterEngineStops();
    StringArena_Shutdown();
    GC_Shutdown();
    valuetest::ReleaseTexts();
  }
  // Between the engine's shut-down and the collector's.
  virtual void AfterEngineStops() {}

  // An unknown name fails the test without ending it, and the caller gets an undefined value.
  const RValue& Call(const char* name, std::vector<RValue> args) {
    const int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    RValue& result = m_held.emplace_back();
    RValue_SetUndefined(&result);
    if (index < 0) return result;
    const char* previous = ArgGet_SetCurrentName(name);
    Function_Entry(index)->function(result, nullptr, nullptr, int(args.size()), args.data());
    ArgGet_SetCurrentName(previous);
    return result;
  }
  RValue Struct(std::initializer_list<std::pair<const char*, RValue>> members) {
    RValue& s = m_held.emplace_back();
    RValue_SetUndefined(&s);
    ZQObjectBase* o = RValue_CreateStruct(&s);
    for (const auto& [key, value] : members) RValue_Assign(o->GetOrCreateSlotRef(Code_Variable_FindAlloc(key)), &value);
    return s;
  }
  const std::vector<std::string>& Errors() const { return valuetest::Errors(); }

  // A deque, because adding at its end leaves references to earlier elements valid: a result from
  // one Call can still be read after the next.
  std::deque<RValue> m_held;
};
