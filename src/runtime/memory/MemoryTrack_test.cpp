#include "runtime/memory/MemoryTrack.h"

#include <gtest/gtest.h>

namespace memorytrack_test {
namespace {

TEST(MemoryTrack, RecordsEventsOnlyWhileTrackingIsOn) {
  MemoryTrack_TakeEvents();
  MemoryTrack_WriteEvent("before");
  EXPECT_TRUE(MemoryTrack_TakeEvents().empty());

  MemoryTrack_SetEnabled(true);
  MemoryTrack_WriteEvent("first");
  MemoryTrack_WriteEvent(nullptr);
  MemoryTrack_WriteEvent("second");
  MemoryTrack_SetEnabled(false);
  MemoryTrack_WriteEvent("after");

  const std::vector<MemoryTrackEvent> events = MemoryTrack_TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].text, "first");
  EXPECT_EQ(events[1].text, "second");
  EXPECT_TRUE(MemoryTrack_TakeEvents().empty());
}

}  // namespace
}  // namespace memorytrack_test
