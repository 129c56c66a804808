#pragma once
// The table through which scripts reach sockets and servers by index, and "SocketMutex",
// the re-entrant lock of everything networked. "DsMutex" may be taken while holding it,
// never the other way round.
#include <cstdint>

class zqSocket;
class zqServer;

struct SocketTableEntry {
  bool inUse = false;
  bool clientOfServer = false;  // a server's accepted client: the server reads it
  zqSocket* socket = nullptr;   // owned
  zqServer* server = nullptr;   // owned
};

constexpr int kSocketTableSize = 1024;
extern SocketTableEntry g_SocketTable[kSocketTableSize];

void SocketMutex_Lock();
void SocketMutex_Unlock();
class SocketMutexLock {
 public:
  SocketMutexLock() { SocketMutex_Lock(); }
  ~SocketMutexLock() { SocketMutex_Unlock(); }
  SocketMutexLock(const SocketMutexLock&) = delete;
  SocketMutexLock& operator=(const SocketMutexLock&) = delete;
};

// Set once the layer has been started (InitWinsock).
extern bool g_network_started;
void Network_Start();

// The slot of a valid index (0 to 1023, in use), else null.
SocketTableEntry* SocketTable_Slot(int index);
// The slot's socket, or on a server slot the server's listening socket; null for none (or
// no slot).
zqSocket* SocketTable_SocketOrListener(const SocketTableEntry* e);

// The first free slot, marked in use and emptied; -1 when every slot is taken.
int AllocSocketSlot();
// Frees a slot: a server's clients go with it; a socket leaves every server first.
void FreeSocket(int index);
// Frees the slot that holds this socket and returns its index; -1 when none does.
int FreeSocket(zqSocket* socket);
void FreeAllSockets();
// One poll of every server, so that a connect that waits can reach a server of this process.
void Network_PollServers();
