#pragma once
// The scripts' face of networking: the network built-ins over the socket table, the
// per-frame poll, and the networking events it raises (Other event 68, its map in
// `async_load`, delivered by the asynchronous pass).
#include <cstdint>

#include "library/AsyncRequests.h"

// Clears the socket table, routes the socket layer's console lines and events here and
// registers the network built-ins in their fixed order.
void InitNetworkFunctions();
// Installs the event and console hooks alone (tests that drive sockets without the table's
// registration).
void Network_InstallScriptHooks();

// Once per frame, right after Begin Step: drives every socket and server of the table.
void ProcessNetworking();

// The UDP send of network_send_udp (with header) and network_send_udp_raw: the bytes sent,
// or a negative result. `size` as the script gave it: refused unless it fits the buffer.
double Network_SendUDP(int32_t socket, const char* host, int32_t port, int32_t buffer, double size,
                       bool withHeader);

// The Other-event subtype of the networking events.
constexpr int32_t kNetworkingEventSubtype = 68;

// The "type" of a networking event's map.
enum : int32_t {
  kNetworkEventConnect = 1,
  kNetworkEventDisconnect = 2,
  kNetworkEventData = 3,
  kNetworkEventConnectResult = 4,
};

// The keys of an event's map with their values, in the order they are added (texts point
// at the caller's).
struct NetworkEventPairs {
  AsyncMapPair pairs[7];
  int count;
};
// "message_type" only for a WebSocket message (messageType 0 or more).
NetworkEventPairs NetworkEvent_DataPairs(int32_t socketId, int32_t buffer, int32_t size, const char* ip,
                                         int32_t port, int32_t messageType);
NetworkEventPairs NetworkEvent_ConnectionPairs(int32_t serverId, int32_t socketId, int32_t port, int32_t otherPort,
                                               const char* ip, bool connected);
NetworkEventPairs NetworkEvent_ConnectResultPairs(int32_t socketId, bool succeeded, const char* ip, int32_t port);
