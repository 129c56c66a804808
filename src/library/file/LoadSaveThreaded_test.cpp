/*
 * Checks that an asynchronous bundle read ends in one callback, with the bytes for a readable file
 * and with null data for a refused name. The callback fills a Result and raises its counter last;
 * the test thread polls that counter before it looks at the other fields.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "library/file/FileTestSupport.h"
#include "library/file/LoadSave.h"
#include "runtime/JobManager.h"
#include "runtime/memory/MemoryManager.h"

namespace loadsavethreaded_test {
namespace {

struct Result {
  std::atomic<int> done{0};
  std::string text;
  int32_t size = -1;
};

void OnRead(uint8_t* data, int32_t size, void* value) {
  Result* r = static_cast<Result*>(value);
  r->text = data ? std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)) : "<none>";
  r->size = size;
  if (data) MemFree(data);
  // Release order publishes text and size to the thread that sees the new count through an acquire
  // load.
  r->done.fetch_add(1, std::memory_order_release);
}

TEST(LoadSaveThreaded, AsyncReadsCallBackOnAWorker) {
  filetest::GameFolders f;
  filetest::GameFolders::Write(f.game + "/page.bin", "pagebytes");
  SavePrePend_Init();  // caches filled on the main thread before any worker runs
  JobManager jobs;
  jobs.Init(2);
  jobs.StartThreads();
  JobManager* previous = g_pJobManager;
  g_pJobManager = &jobs;
  Result found, missing;
  EXPECT_FALSE(LoadSave_ReadFileAsync(nullptr, OnRead, &found));
  EXPECT_FALSE(LoadSave_ReadFileAsync("page.bin", nullptr, &found));
  ASSERT_TRUE(LoadSave_ReadFileAsync("page.bin", OnRead, &found));
  ASSERT_TRUE(LoadSave_ReadFileAsync("../nowhere.bin", OnRead, &missing));
  // Waits at most 1000 times 5 ms, so a lost callback fails the checks below instead of hanging
  // the run.
  for (int i = 0; i < 1000 && (found.done.load(std::memory_order_acquire) == 0 ||
                               missing.done.load(std::memory_order_acquire) == 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  jobs.StopThreads();
  g_pJobManager = previous;
  ASSERT_EQ(found.done.load(), 1);
  EXPECT_EQ(found.text, "pagebytes");
  EXPECT_EQ(found.size, 9);
  ASSERT_EQ(missing.done.load(), 1);
  EXPECT_EQ(missing.text, "<none>");
}

}  // namespace
}  // namespace loadsavethreaded_test
