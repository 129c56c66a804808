// The per-frame poll of the socket table and the networking events: what the sockets raise
// becomes a map (keys in their fixed order) queued for the asynchronous pass. "SocketMutex"
// is always taken before "DsMutex", never the other way round; the map is queued after
// "DsMutex" is released, since the queue's own lock is taken before "DsMutex" by the pass.
#include <algorithm>
#include <cstring>

#include "library/AsyncRequests.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/ds/DS_Registry.h"
#include "library/extension/RunnerInterface.h"
#include "network/NetworkServices.h"
#include "network/Packets.h"
#include "network/ReliableUdp.h"
#include "network/Server.h"
#include "network/Socket.h"
#include "network/SocketTable.h"
#include "network/scripting/NetworkBuiltins.h"
#include "script/ScriptCall.h"

namespace {

// The address text and port field of a slot's socket (on a server slot: of its listening
// socket); empty and 0 for an index that names neither.
void SlotAddress(int32_t id, const char** ip, int32_t* port) {
  *ip = "";
  *port = 0;
  const zqSocket* s = SocketTable_SocketOrListener(SocketTable_Slot(id));
  if (!s) return;
  *ip = s->m_address;
  *port = s->m_port;
}

// Makes the map from the pairs, in their order, and queues it (with the buffer, when given).
void PostEvent(const NetworkEventPairs& e, int32_t buffer) {
  int32_t map = -1;
  {
    DsMutexScope ds;
    map = AsyncMap_CreateFromPairs(e.count, e.pairs);
  }
  if (buffer >= 0)
    Async_PostMapBufferEvent(map, buffer, kNetworkingEventSubtype);
  else
    Async_PostMapEvent(map, kNetworkingEventSubtype);
}

void OnData(int socketId, const uint8_t* bytes, int size, int messageType) {
  SocketMutexLock lock;
  const int32_t buffer = Buffer_Create(std::max(size, 0), eBuffer_Fixed, 1);
  if (buffer < 0) return;
  if (IBuffer* b = Buffer_Get(buffer)) {
    const int32_t used = std::min(std::max(size, 0), b->m_size);
    if (used > 0) std::memcpy(b->Data(), bytes, static_cast<size_t>(used));
    b->m_usedSize = used;
  }
  const char* ip = nullptr;
  int32_t port = 0;
  SlotAddress(socketId, &ip, &port);
  PostEvent(NetworkEvent_DataPairs(socketId, buffer, size, ip, port, messageType), buffer);
}

void OnConnection(int serverId, int socketId, int port, int otherPort, const char* ip, bool connected) {
  PostEvent(NetworkEvent_ConnectionPairs(serverId, socketId, port, otherPort, ip, connected), -1);
}

void OnConnectResult(int socketId, bool succeeded) {
  SocketMutexLock lock;
  const char* ip = nullptr;
  int32_t port = 0;
  SlotAddress(socketId, &ip, &port);
  PostEvent(NetworkEvent_ConnectResultPairs(socketId, succeeded, ip, port), -1);
}

void SyncGroups(zqSocket* s, bool changed) {
  if (changed && s && s->m_multicast) s->SyncMulticastGroups(Network_GetInterfaceSet());
}

bool ReceivesItself(const SocketTableEntry& e) {
  const zqSocket* s = e.socket;
  return s && !s->m_receive.empty() && !e.clientOfServer && !s->m_connectPending && !s->m_webSocketConnectPending &&
         !s->m_handshakeInProgress;
}

}  // namespace

NetworkEventPairs NetworkEvent_DataPairs(int32_t socketId, int32_t buffer, int32_t size, const char* ip,
                                         int32_t port, int32_t messageType) {
  NetworkEventPairs e{{{"type", kNetworkEventData, nullptr},
                       {"id", double(socketId), nullptr},
                       {"buffer", double(buffer), nullptr},
                       {"size", double(size), nullptr},
                       {"ip", 0, ip ? ip : ""},
                       {"port", double(port), nullptr},
                       {"message_type", double(messageType), nullptr}},
                      7};
  if (messageType < 0) e.count = 6;
  return e;
}

NetworkEventPairs NetworkEvent_ConnectionPairs(int32_t serverId, int32_t socketId, int32_t port, int32_t otherPort,
                                               const char* ip, bool connected) {
  return {{{"type", double(connected ? kNetworkEventConnect : kNetworkEventDisconnect), nullptr},
           {"id", double(serverId), nullptr},
           {"socket", double(socketId), nullptr},
           {"port", double(port), nullptr},
           {"other_port", double(otherPort), nullptr},
           {"ip", 0, ip ? ip : ""}},
          6};
}

NetworkEventPairs NetworkEvent_ConnectResultPairs(int32_t socketId, bool succeeded, const char* ip, int32_t port) {
  return {{{"type", kNetworkEventConnectResult, nullptr},
           {"socket", double(socketId), nullptr},
           {"id", double(socketId), nullptr},
           {"succeeded", succeeded ? 1.0 : 0.0, nullptr},
           {"ip", 0, ip ? ip : ""},
           {"port", double(port), nullptr}},
          6};
}

void Network_InstallScriptHooks() {
  static const NetworkEventSink sink = [] {
    NetworkEventSink s;
    s.data = OnData;
    s.connection = OnConnection;
    s.connectResult = OnConnectResult;
    return s;
  }();
  Network_SetEventSink(&sink);
  NetworkConsole_SetSink([](const char* text) { DebugConsolePrintf("%s", text); });
}

void ProcessNetworking() {
  const bool changed = Network_RefreshInterfaces();
  SocketMutexLock lock;
  const NetworkPollScope poll;
  for (int i = 0; i < kSocketTableSize; ++i) {
    SocketTableEntry& e = g_SocketTable[i];
    if (!e.inUse) continue;
    if (zqSocket* s = e.socket) {
      SyncGroups(s, changed);
      s->FlushSends();  // what a slow peer could not take yet
      s->UpdateConnection();
    }
    // The connect step may have freed the slot.
    if (!e.inUse) continue;
    if (zqServer* server = e.server) {
      SyncGroups(server->m_socket, changed);
      server->Process();
      continue;
    }
    if (!ReceivesItself(e)) continue;
    zqSocket* s = e.socket;
    if (SocketType_IsStream(s->m_type))
      ReceiveStream(s, nullptr);
    else if (SocketType_IsDatagram(s->m_type))
      ReceiveUDP(s);
  }
  Rely_ProcessTimers();
}
