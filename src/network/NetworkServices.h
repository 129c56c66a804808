#pragma once
// What the socket layer needs of the rest of the runner, reached through hooks because this
// module sits below the script and library modules: the debug console, the networking
// events (the networking stage turns them into buffers and maps), the clock, and the
// network settings that the configuration built-ins change.
#include <cstdint>

// Console lines ("Socket(%d): ..."). Standard output until the runner installs a sink.
void NetworkConsole_Print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
using NetworkConsoleSink = void (*)(const char* text);
void NetworkConsole_SetSink(NetworkConsoleSink sink);  // null: standard output

// The networking events. messageType is -1 for packets that are not WebSocket messages
// (1 binary, 2 text otherwise). Every hook may be null: the event is then dropped.
struct NetworkEventSink {
  // One received packet of socket `socketId`; the bytes are valid only during the call.
  void (*data)(int socketId, const uint8_t* bytes, int size, int messageType) = nullptr;
  // A client of server `serverId` connected (true) or went away (false).
  void (*connection)(int serverId, int socketId, int port, int otherPort, const char* ip, bool connected) = nullptr;
  // A connect that did not wait finished.
  void (*connectResult)(int socketId, bool succeeded) = nullptr;
};
void Network_SetEventSink(const NetworkEventSink* sink);  // copied; null clears
void Network_PostDataEvent(int socketId, const uint8_t* bytes, int size, int messageType);
void Network_PostConnectionEvent(int serverId, int socketId, int port, int otherPort, const char* ip,
                                 bool connected);
void Network_PostConnectResultEvent(int socketId, bool succeeded);

// Microseconds; Timing_GetTime unless a test sets its own clock (null restores it).
using NetworkClock = int64_t (*)();
void Network_SetClock(NetworkClock clock);
int64_t Network_Now();

// Settings of the whole layer, guarded by "SocketMutex".
extern int32_t g_network_connect_timeout;  // ms: a connect that waits, each handshake step
extern bool g_network_async_connect;       // connects start and the poll finishes them
extern bool g_network_debug;               // "-networkdebug": dump every packet
