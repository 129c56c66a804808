/*
 * Formats a failed physics condition as one line of runtime error text; the installed flag holds
 * back the callback but not a direct report.
 */
#include "physics/PhysicsAssert.h"

#include <cstdio>

#include "script/RuntimeError.h"

namespace {

bool g_assertHookInstalled = false;
char g_assertContext[1024] = "";

}  // namespace

void Physics_InitAssertHandler() {
  g_assertContext[0] = '\0';
  g_assertHookInstalled = true;
}

// A null expression prints as empty text, and a failed conversion reports an empty line.
void Physics_ReportAssert(const wchar_t* expression) {
  char text[1024];
  // A longer text is cut at the buffer's end.
  if (std::snprintf(text, sizeof text, "%ls %s", expression ? expression : L"", g_assertContext) < 0) text[0] = '\0';
  ReportRuntimeErrorText(text);
}

void Physics_AssertCallback(bool condition, const wchar_t* expression) {
  if (!condition && g_assertHookInstalled) Physics_ReportAssert(expression);
}
