/*
 * Turns assembler text into runnable code and gives the outcome back as a short string, so that a
 * test can check kind and value with one comparison. Run assembles a text, wraps the bytes in a
 * code object and executes it; LoadScripts replaces the script table first when that code is to
 * call scripts by index. The fixture owns the byte buffers, because the code objects hold bare
 * pointers into them. Text with names in braces has to pass through With before it is assembled.
 */
#pragma once
// Test support for the byte-code machine: programs from assembler text, byte-code scripts,
// and results as short texts. Test code only.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datafile/Assembler.h"
#include "runtime/values/RValue.h"
#include "script/Code.h"
#include "script/DebugInfo.h"
#include "script/SideFileTestSupport.h"
#include "script/CompiledCode.h"
#include "script/LanguageRuntime.h"
#include "script/RuntimeError.h"
#include "script/ScriptException.h"
#include "script/VM.h"
#include "testing/ScriptTestSupport.h"

inline std::vector<uint8_t> AssembleOrFail(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string error;
  // EXPECT only marks the test as failed, so the caller still gets whatever bytes are there and
  // goes on. ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(DataFile::Assemble(text, &bytes, &error)) << error;
  return bytes;
}

// "<kind>:<value>" of a value.
inline std::string DescribeValue(const RValue* v) {
  char text[64];
  switch (RValue_GetKind(v)) {
    // The kind is part of the text, so a real 3 gives "real:3" and an int32 3 gives "int32:3"; a
    // test notices when only the kind changes.
    case VALUE_REAL: std::snprintf(text, sizeof text, "real:%.15g", v->m_real); return text;
    case VALUE_BOOL: std::snprintf(text, sizeof text, "bool:%g", v->m_real); return text;
    case VALUE_INT32: std::snprintf(text, sizeof text, "int32:%d", v->m_i32); return text;
    case VALUE_INT64: std::snprintf(text, sizeof text, "int64:%lld", static_cast<long long>(v->m_i64)); return text;
    case VALUE_STRING: return std::string("string:") + (v->m_pString ? v->m_pString->Text() : "");
    case VALUE_UNDEFINED: return "undefined";
    default: std::snprintf(text, sizeof text, "kind:%u", RValue_GetKind(v)); return text;
  }
}

class VMFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_harness = std::make_unique<CScriptHarness>();
    RegisterLanguageFunctions();
    m_harness->Prepare();
    VM_Init();
    Error_SetGameLoaded(true);
  }
  void TearDown() override {
    m_codes.clear();
    Error_SetGameLoaded(false);
    Exception_Reset();
    Breakpoint_ClearAll();
    VM_SetDebugHooks(VMDebugHooks{});
    m_harness.reset();
    // Cleared after the harness is gone, since the loaded code table was given pointers into these
    // buffers.
    m_scriptBytes.clear();
    DebugInfo_Free();
  }

  // Byte-code scripts: script i is code index i, named as given.
  void LoadScripts(const std::vector<std::pair<std::string, std::string>>& scripts) {
    m_scriptBytes.clear();
    m_scriptNames.clear();
    for (const auto& s : scripts) {
      m_scriptBytes.push_back(AssembleOrFail(s.second));
      m_scriptNames.push_back(s.first);
    }
    // Pointers are taken only now that both vectors are complete: growth could move the strings
    // and leave c_str() dangling.
    std::vector<CodeLoadEntry> code;
    std::vector<ScriptLoadEntry> entries;
    for (size_t i = 0; i < scripts.size(); ++i) {
      code.push_back({m_scriptNames[i].c_str(), m_scriptBytes[i].data(), static_cast<uint32_t>(m_scriptBytes[i].size())});
      entries.push_back({m_scriptNames[i].c_str(), static_cast<int32_t>(i), false});
    }
    Script_Free();
    // A failed ASSERT leaves LoadScripts only; the test body that called it carries on.
    ASSERT_TRUE(Code_LoadTable(code.data(), static_cast<int32_t>(code.size())));
    ASSERT_TRUE(Script_Load(entries.data(), static_cast<int32_t>(entries.size())));
    for (size_t i = 0; i < scripts.size(); ++i) ASSERT_TRUE(Script_GetByIndex(static_cast<int32_t>(i))->Prepare());
  }

  // A code object over bytes that stay alive for the test.
  CCode* MakeCode(const std::string& text, const char* name = "test_code") {
    m_codeBytes.push_back(std::make_unique<std::vector<uint8_t>>(AssembleOrFail(text)));
    auto code = std::make_unique<CCode>(999999);
    code->m_pByteCode = m_codeBytes.back()->data();
    code->m_byteCodeLength = static_cast<uint32_t>(m_codeBytes.back()->size());
    code->m_name = name;
    m_codes.push_back(std::move(code));
    // The fixture keeps ownership; the pointer is good until TearDown empties m_codes.
    return m_codes.back().get();
  }

  // Runs the text as a code object: the result as text, or "fatal: <message>".
  std::string Run(const std::string& text, ZQObjectBase* self = nullptr, int argc = 0, RValue* argv = nullptr) {
    return RunCode(MakeCode(text), self, argc, argv);
  }
  std::string RunCode(CCode* code, ZQObjectBase* self = nullptr, int argc = 0, RValue* argv = nullptr) {
    // Without a self the global object takes its place, and the same instance serves as self and
    // other.
    CInstance* s = Script_AsInstance(self ? self : m_harness->Global());
    RValueHolder result;
    try {
      ExecuteCode(code, s, s, result.Get(), nullptr, argc, argv);
    } catch (const ZQKFLException& e) {
      return std::string("fatal: ") + e.MemberText("message");
    }
    return DescribeValue(result.Get());
  }

  // The text with "{name}" replaced by the built-in index of name.
  static std::string With(std::string text, const std::vector<std::string>& builtins) {
    for (const std::string& name : builtins) {
      const std::string key = "{" + name + "}";
      const std::string index = std::to_string(Function_FindBuiltin(name.c_str()));
      // Each pass searches from the start and ends when the key is gone. The inserted number holds
      // no brace, so it cannot form the key again.
      for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), index);
    }
    return text;
  }

  std::unique_ptr<CScriptHarness> m_harness;
  std::vector<std::unique_ptr<CCode>> m_codes;
  // Emptied only with the fixture itself; by then TearDown has destroyed the code objects that
  // point here.
  std::vector<std::unique_ptr<std::vector<uint8_t>>> m_codeBytes;
  std::vector<std::vector<uint8_t>> m_scriptBytes;
  std::vector<std::string> m_scriptNames;
};
