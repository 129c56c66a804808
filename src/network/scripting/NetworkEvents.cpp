// The per-frame poll of the socket table and the networking events: what the sockets raise
// becomes a map (keys in their fixed order) queued for the asynchronous pass. "SocketMutex"
// is always taken before "DsMutex", never the other way round; the map is queued after
// "DsMutex" is released, since the queue's own lock is taken before "DsMutex" by the pass.
#include <algorithm>
#include <cstring>

#include "library/AsyncRequests.h"
#include "library/BufferTable.h"
#include "library/CDS_Map.h"
#include "library/DS_Registry.h"
#include "library/IBuffer.h"
#include "library/RunnerInterface.h"
#include "network/NetworkServices.h"
#include "network/Packets.h"
#include "network/Server.h"
#include "network/Socket.h"
#include "network/SocketTable.h"
#include "network/scripting/NetworkBuiltins.h"
#include "script/ScriptCall.h"

namespace {

enum : int32_t {
  kEventConnect = 1,
  kEventDisconnect = 2,
  kEventData = 3,
  kEventConnectResult = 4,
};

// The address text and port field of a slot's socket (on a server slot: of its listening
// socket); empty and 0 for an index that names neither.
void SlotAddress(int32_t id, const char** ip, int32_t* port) {
  *ip = "";
  *port = 0;
  if (id < 0 || id >= kSocketTableSize || !g_SocketTable[id].inUse) return;
  const SocketTableEntry& e = g_SocketTable[id];
  const zqSocket* s = e.socket ? e.socket : (e.server ? e.server->m_socket : nullptr);
  if (!s) return;
  *ip = s->m_address;
  *port = s->m_port;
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
  int32_t map = -1;
  {
    DsMutexScope ds;
    map = DsMap_CreateFromPairs(0);
    DsMap_AddRealByIndex(map, "type", kEventData);
    DsMap_AddRealByIndex(map, "id", socketId);
    DsMap_AddRealByIndex(map, "buffer", buffer);
    DsMap_AddRealByIndex(map, "size", size);
    DsMap_AddStringByIndex(map, "ip", ip);
    DsMap_AddRealByIndex(map, "port", port);
    if (messageType >= 0) DsMap_AddRealByIndex(map, "message_type", messageType);
  }
  Async_PostMapBufferEvent(map, buffer, kNetworkingEventSubtype);
}

void OnConnection(int serverId, int socketId, int port, int otherPort, const char* ip, bool connected) {
  int32_t map = -1;
  {
    DsMutexScope ds;
    map = DsMap_CreateFromPairs(0);
    DsMap_AddRealByIndex(map, "type", connected ? kEventConnect : kEventDisconnect);
    DsMap_AddRealByIndex(map, "id", serverId);
    DsMap_AddRealByIndex(map, "socket", socketId);
    DsMap_AddRealByIndex(map, "port", port);
    DsMap_AddRealByIndex(map, "other_port", otherPort);
    DsMap_AddStringByIndex(map, "ip", ip ? ip : "");
  }
  Async_PostMapEvent(map, kNetworkingEventSubtype);
}

void OnConnectResult(int socketId, bool succeeded) {
  SocketMutexLock lock;
  const char* ip = nullptr;
  int32_t port = 0;
  SlotAddress(socketId, &ip, &port);
  int32_t map = -1;
  {
    DsMutexScope ds;
    map = DsMap_CreateFromPairs(0);
    DsMap_AddRealByIndex(map, "type", kEventConnectResult);
    DsMap_AddRealByIndex(map, "socket", socketId);
    DsMap_AddRealByIndex(map, "id", socketId);
    DsMap_AddRealByIndex(map, "succeeded", succeeded ? 1 : 0);
    DsMap_AddStringByIndex(map, "ip", ip);
    DsMap_AddRealByIndex(map, "port", port);
  }
  Async_PostMapEvent(map, kNetworkingEventSubtype);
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
  for (int i = 0; i < kSocketTableSize; ++i) {
    SocketTableEntry& e = g_SocketTable[i];
    if (!e.inUse) continue;
    if (zqSocket* s = e.socket) {
      SyncGroups(s, changed);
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
  // Reliable UDP: the acknowledgements that are due are flushed, then the due packets resent.
}
