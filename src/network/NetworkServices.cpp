/*
 * Holds the hooks and settings through which the socket layer reaches the console, the event
 * receiver and the clock. Posted events and printed text go straight to the installed hook on the
 * calling thread; nothing is queued. The console sink and the clock are atomic pointers, while the
 * event hooks are one plain struct.
 */
#include "network/NetworkServices.h"

#include "os/Timing.h"
#include "runtime/values/TextFormat.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

int32_t g_network_connect_timeout = 50000;
bool g_network_async_connect = false;
bool g_network_debug = false;

namespace {
std::atomic<NetworkConsoleSink> g_networkConsoleSink{nullptr};
NetworkEventSink g_networkEvents;
std::atomic<NetworkClock> g_networkClock{nullptr};
}  // namespace

void NetworkConsole_Print(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = Text_VFormat(fmt, args);
  va_end(args);
  // Loaded once, so the null test and the call see the same pointer even if another thread changes
  // the sink in between.
  if (NetworkConsoleSink sink = g_networkConsoleSink.load(std::memory_order_acquire)) {
    sink(text.c_str());
    return;
  }
  std::fputs(text.c_str(), stdout);
}

void NetworkConsole_SetSink(NetworkConsoleSink sink) { g_networkConsoleSink.store(sink, std::memory_order_release); }

// Replaces all three hooks together without a lock, so it must not overlap a post from another
// thread.
void Network_SetEventSink(const NetworkEventSink* sink) { g_networkEvents = sink ? *sink : NetworkEventSink{}; }

void Network_PostDataEvent(int socketId, const uint8_t* bytes, int size, int messageType) {
  if (g_networkEvents.data) g_networkEvents.data(socketId, bytes, size, messageType);
}

void Network_PostConnectionEvent(int serverId, int socketId, int port, int otherPort, const char* ip,
                                 bool connected) {
  if (g_networkEvents.connection) g_networkEvents.connection(serverId, socketId, port, otherPort, ip, connected);
}

void Network_PostConnectResultEvent(int socketId, bool succeeded) {
  if (g_networkEvents.connectResult) g_networkEvents.connectResult(socketId, succeeded);
}

void Network_SetClock(NetworkClock clock) { g_networkClock.store(clock, std::memory_order_release); }

int64_t Network_Now() {
  const NetworkClock clock = g_networkClock.load(std::memory_order_acquire);
  return clock ? clock() : Timing_GetTime();
}
