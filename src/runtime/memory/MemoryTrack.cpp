/*
 * Buffers text events stamped with current memory usage while a switch is on, until a caller
 * drains them.
 */
#include "runtime/memory/MemoryTrack.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "runtime/memory/MemoryManager.h"

namespace {

std::atomic<bool> g_memoryTrackOn{false};
std::mutex g_memoryTrackLock;
std::vector<MemoryTrackEvent> g_memoryTrackEvents;

}  // namespace

void MemoryTrack_SetEnabled(bool on) { g_memoryTrackOn.store(on, std::memory_order_release); }

bool MemoryTrack_IsEnabled() { return g_memoryTrackOn.load(std::memory_order_acquire); }

void MemoryTrack_WriteEvent(const char* text) {
  if (!text || !MemoryTrack_IsEnabled()) return;
  // Usage is sampled before locking, so concurrent events may be stored out of sampling order.
  MemoryTrackEvent e{text, MemoryManager_GetUsage().used};
  std::lock_guard<std::mutex> hold(g_memoryTrackLock);
  g_memoryTrackEvents.push_back(std::move(e));
}

std::vector<MemoryTrackEvent> MemoryTrack_TakeEvents() {
  std::lock_guard<std::mutex> hold(g_memoryTrackLock);
  // Swapping in an empty vector hands each event out once.
  return std::exchange(g_memoryTrackEvents, {});
}
