#include "script/RuntimeError.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string g_seen;
void Capture(const char* text) { g_seen = text; }
}  // namespace

TEST(RuntimeError, FormatsIntoTheSinkAndConsoleWhenNone) {
  RuntimeError_SetSink(Capture);
  ReportRuntimeError("value %d of %s", 42, "x");
  EXPECT_EQ(g_seen, "value 42 of x");
  const std::string longText(5000, 'a');
  ReportRuntimeError("%s!", longText.c_str());
  EXPECT_EQ(g_seen, longText + "!");
  RuntimeError_SetSink(nullptr);

  testing::internal::CaptureStderr();
  ReportRuntimeError("plain %s", "text");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR!!! :: plain text\n");
}
