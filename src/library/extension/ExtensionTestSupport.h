#pragma once
// Tests of external calls and extension packages: the test library built beside the tests,
// the built-ins registered once, and the console lines captured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/extension/Extension.h"
#include "library/extension/ExternalCall.h"
#include "script/Console.h"

namespace exttest {

inline const char* TestLibrary() { return KF_EXTENSION_TESTLIB; }

inline std::vector<std::string>& ConsoleLines() {
  static std::vector<std::string> lines;
  return lines;
}

class ExtensionTest : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    static const bool registered = [] {
      Builtins_Register_External();
      Builtins_Register_Extensions();
      return true;
    }();
    (void)registered;
    ConsoleLines().clear();
    Console_SetLogHook([](const char* text) { ConsoleLines().emplace_back(text); });
  }
  void TearDown() override {
    Console_SetLogHook(nullptr);
    DLL_SetCallsDisabled(false);
    Extension_Free();
    DLL_FreeAll();
    BuiltinTest::TearDown();
  }
  // The first console line that contains `part`, or "".
  static std::string LineWith(const std::string& part) {
    for (const std::string& l : ConsoleLines())
      if (l.find(part) != std::string::npos) return l;
    return "";
  }
  // external_define(file, name, 0, result type, n, types...).
  double Define(const std::string& file, const char* name, int resultType, std::vector<int> types) {
    std::vector<RValue> a{valuetest::Text(file.c_str()), valuetest::Text(name), valuetest::Real(0),
                          valuetest::Real(resultType), valuetest::Real(double(types.size()))};
    for (int t : types) a.push_back(valuetest::Real(t));
    const RValue& r = CallV("external_define", a);
    return r.m_real;
  }
};

}  // namespace exttest
