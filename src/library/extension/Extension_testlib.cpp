// A native extension library for the tests: plain C functions of every argument shape the
// external calls support, a function with the built-in signature, and the initialisation
// export that keeps the runner's service table. Built as a shared object, never linked in.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "library/extension/RunnerInterface.h"

namespace {
ZQRunnerInterface g_runner;
bool g_haveRunner = false;
int g_initCalls = 0, g_finalCalls = 0, g_startCalls = 0;
char g_text[256];
}  // namespace

// Called by the runner with its service table; entries are copied, the table is not kept.
void ZQExtensionInitialise(const ZQRunnerInterface* table, size_t size) {
  if (size == sizeof g_runner) {
    g_runner = *table;
    g_haveRunner = true;
  }
}

extern "C" {

double tl_add(double a, double b) { return a + b; }
double tl_zero() { return 42; }
double tl_len(const char* s) { return s ? double(std::strlen(s)) : -1; }
// Mixed positions: number, text, number, text.
double tl_mixed(double a, const char* b, double c, const char* d) {
  return a * 1000 + (b ? double(std::strlen(b)) : -1) * 100 + c * 10 + (d ? double(std::strlen(d)) : -1);
}
const char* tl_join(const char* a, double n, const char* b) {
  std::snprintf(g_text, sizeof g_text, "%s%g%s", a ? a : "(null)", n, b ? b : "(null)");
  return g_text;
}
const char* tl_null_text() { return nullptr; }
double tl_sum16(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
                double a9, double a10, double a11, double a12, double a13, double a14, double a15) {
  return a0 + a1 * 2 + a2 * 3 + a3 * 4 + a4 * 5 + a5 * 6 + a6 * 7 + a7 * 8 + a8 * 9 + a9 * 10 + a10 * 11 +
         a11 * 12 + a12 * 13 + a13 * 14 + a14 * 15 + a15 * 16;
}
double tl_sum5(double a, double b, double c, double d, double e) { return a + b * 10 + c * 100 + d * 1000 + e * 10000; }

double tl_init() {
  if (g_haveRunner) g_runner.ReleaseConsoleOutput("test extension init %d\n", g_initCalls + 1);
  return ++g_initCalls;
}
double tl_final() {
  if (g_haveRunner) g_runner.DebugConsoleOutput("test extension final %d\n", g_finalCalls + 1);
  return ++g_finalCalls;
}
double tl_counts() { return g_initCalls * 100 + g_finalCalls; }
double tl_start() { return ++g_startCalls; }
// The pre-graphics entry: one text argument.
void PreGraphicsInitialisation(const char* argument) {
  std::snprintf(g_text, sizeof g_text, "pre:%s", argument ? argument : "(null)");
  std::fprintf(stderr, "test extension %s\n", g_text);
}
const char* tl_last_text() { return g_text; }

double tl_has_runner() { return g_haveRunner ? 1 : 0; }

// Writes `value` into every byte of buffer `index` from a thread of its own, through the
// service table (which waits for "g_pBufferMutex"); returns the copy's result.
double tl_fill_buffer_threaded(double index, double value) {
  if (!g_haveRunner) return -100;
  int32_t result = -200;
  std::thread worker([&] {
    uint8_t bytes[8];
    std::memset(bytes, int(value), sizeof bytes);
    result = g_runner.BufferSetContent(int32_t(index), 0, bytes, sizeof bytes, false, false);
  });
  worker.join();
  return result;
}
// The used bytes of a buffer, summed, read through the service table.
double tl_buffer_sum(double index) {
  void* block = nullptr;
  int32_t size = 0;
  if (!g_runner.BufferGetContent(int32_t(index), &block, &size)) return -1;
  double sum = 0;
  for (int32_t i = 0; i < size; ++i) sum += static_cast<uint8_t*>(block)[i];
  if (block) g_runner.Free(block);
  return sum;
}
double tl_option(const char* extension, const char* option) { return g_runner.OptionReal(extension, option); }

}  // extern "C"

// The built-in signature: receives the script values.
void tl_builtin(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += g_runner.ArgReal(args, i);
  g_runner.FreeValue(&result);
  g_runner.SetString(&result, argc > 0 && sum > 0 ? "positive" : "none");
}
