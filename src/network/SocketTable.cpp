/*
 * Keeps a fixed table in which scripts' socket indexes map to a plain socket or a server.
 * AllocSocketSlot claims an entry, the caller fills it in, and the free functions end in FreeSlot,
 * which deletes what the entry holds. The table is shared under one mutex; the two lookups below
 * take no lock, so their callers must hold it while using the result.
 */
#include "network/SocketTable.h"

#include "network/NetworkServices.h"
#include "network/Packets.h"
#include "network/Server.h"
#include "network/Socket.h"
#include "os/Mutex.h"


SocketTableEntry g_SocketTable[kSocketTableSize];
bool g_network_started = false;

SocketTableEntry* SocketTable_Slot(int index) {
  if (index < 0 || index >= kSocketTableSize || !g_SocketTable[index].inUse) return nullptr;
  return &g_SocketTable[index];
}

zqSocket* SocketTable_SocketOrListener(const SocketTableEntry* e) {
  if (!e) return nullptr;
  if (e->socket) return e->socket;
  return e->server ? e->server->m_socket : nullptr;
}

namespace {

// Created at the first lock; the static's initializer runs once even when threads race to it.
Mutex* SocketMutex() {
  static Mutex* mutex = [] {
    Mutex* m = nullptr;
    Mutex_Create(&m, "SocketMutex");
    return m;
  }();
  return mutex;
}

// Needs the mutex held. A server takes its clients with it: their entries are freed too, so
// several indexes can become free in one call.
void FreeSlot(int index) {
  SocketTableEntry& e = g_SocketTable[index];
  if (!e.inUse) return;
  e.inUse = false;
  e.clientOfServer = false;
  if (zqServer* server = e.server) {
    for (SocketTableEntry& other : g_SocketTable) {
      // RemoveClient comes last because it changes the server's list, and its result tells whether
      // this client was that server's.
      if (!other.clientOfServer || !other.socket || !server->RemoveClient(other.socket)) continue;
      other.clientOfServer = false;
      delete other.socket;
      other.socket = nullptr;
      other.inUse = false;
    }
    delete server;
  }
  if (zqSocket* socket = e.socket) {
    for (SocketTableEntry& other : g_SocketTable) {
      // Servers must forget the socket before it is deleted, or their next Process could reach
      // freed memory.
      if (other.inUse && other.server) other.server->RemoveClient(socket);
    }
    socket->Close();
    socket->m_state = kClientClosed;
    delete socket;
  }
  e.socket = nullptr;
  e.server = nullptr;
}

}  // namespace

void SocketMutex_Lock() { Mutex_Lock(SocketMutex()); }
void SocketMutex_Unlock() { Mutex_Unlock(SocketMutex()); }

void Network_Start() {
  SocketMutexLock lock;
  if (g_network_started) return;
  InitWinsock();
  g_network_started = true;
}

int AllocSocketSlot() {
  SocketMutexLock lock;
  for (int i = 0; i < kSocketTableSize; ++i) {
    SocketTableEntry& e = g_SocketTable[i];
    if (e.inUse) continue;
    // Resets what the last user left; the lowest free index is reused first.
    e = SocketTableEntry{};
    e.inUse = true;
    return i;
  }
  return -1;
}

void FreeSocket(int index) {
  if (index < 0 || index >= kSocketTableSize) {
    NetworkConsole_Print("FreeSocket: Specified socket %d invalid\n", index);
    return;
  }
  SocketMutexLock lock;
  FreeSlot(index);
}

// Returns the freed index, or -1 when no entry holds the socket; a server's listener is not
// matched.
int FreeSocket(zqSocket* socket) {
  SocketMutexLock lock;
  for (int i = 0; i < kSocketTableSize; ++i) {
    if (g_SocketTable[i].inUse && g_SocketTable[i].socket == socket) {
      FreeSlot(i);
      return i;
    }
  }
  return -1;
}

void FreeAllSockets() {
  for (int i = 0; i < kSocketTableSize; ++i) {
    SocketMutexLock lock;
    FreeSlot(i);
  }
}

void Network_PollServers() {
  SocketMutexLock lock;
  const NetworkPollScope poll;
  for (SocketTableEntry& e : g_SocketTable) {
    if (e.inUse && e.server) e.server->Process();
  }
}
