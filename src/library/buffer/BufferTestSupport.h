#pragma once
// Test support of the buffer tests: calling built-ins by name, captured messages, a save
// area and bundle in a temporary folder, and a stand-in for the event maps.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "library/AsyncRequests.h"
#include "runtime/values/RValue.h"

namespace buffertest {

struct Args {
  std::vector<RValue> v;
  Args() = default;
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;
  ~Args();
  Args& N(double d);
  Args& S(const char* s);
  Args& Value(const RValue& r);  // a plain copy
};

// Owns the result of a call.
struct Result {
  RValue r;
  Result() { RValue_SetUndefined(&r); }
  ~Result() { RValue_Destroy(&r); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  double Real() const;
  std::string Str() const;
  uint32_t Kind() const { return RValue_GetKind(&r); }
};

void Call(const char* name, Args& args, Result* out);
double CallReal(const char* name, Args& args);
double CallReal(const char* name, Args&& args);

// Built-ins registered once; runtime errors and console lines captured while alive;
// files go under a fresh temporary folder.
class BufferFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string SavePath(const std::string& rel) const { return (m_root / "save" / rel).string(); }
  std::string BundlePath(const std::string& rel) const { return (m_root / "bundle" / rel).string(); }
  void WriteFile(const std::string& fullPath, const std::string& bytes) const;
  std::string ReadFile(const std::string& fullPath) const;
  std::vector<std::string> TakeErrors();
  std::vector<std::string> TakeConsole();

  std::filesystem::path m_root;
};

// Event maps held here, with the events the pass fired.
struct FiredEvent {
  int32_t subtype;
  int32_t map;
  std::vector<std::pair<std::string, double>> pairs;
};
void EventMaps_Install();
void EventMaps_Uninstall();
int32_t EventMaps_Live();
std::vector<FiredEvent> EventMaps_TakeFired();
int32_t EventMaps_Make(std::vector<std::pair<std::string, double>> pairs);

}  // namespace buffertest
