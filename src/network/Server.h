#pragma once
// The scripts' listening servers. A stream server accepts up to its maximum of clients,
// gives each a slot of the socket table, greets non-raw clients with the handshake and
// turns what they send into packets; a datagram server reads datagrams on its one socket.
#include "network/Socket.h"

#include <cstdint>
#include <vector>

// The listening socket and every client; handles stand in `set` without gaps, in the order
// they were added, and each client sits in the first empty pointer entry.
struct ServerClientTable {
  static constexpr int kCapacity = 1024;
  std::vector<int> set;
  zqSocket* sockets[kCapacity] = {};

  bool Add(zqSocket* socket);
  bool Remove(zqSocket* socket);
};

class zqServer {
 public:
  explicit zqServer(bool raw);
  ~zqServer();
  zqServer(const zqServer&) = delete;
  zqServer& operator=(const zqServer&) = delete;

  // 0, or the failing result after its console line (nothing is left listening).
  int Init(int32_t type, int port, int maxClients);
  void SetId(int id);
  void Process();
  // One packet from a client; false when the client was dropped (it no longer exists).
  bool HandlePacket(zqSocket* client, const uint8_t* packet, int size, int messageType);
  bool RemoveClient(zqSocket* client);
  // Answers a WebSocket client's HTTP upgrade request; false when the request was refused
  // and the client freed.
  bool UpgradeWebSocket(zqSocket* client, const uint8_t* request, int size);
  // Refuses the upgrade with its console line and frees the client; always false.
  bool FailUpgrade(zqSocket* client, const char* reason);

  zqSocket* m_socket = nullptr;  // listening socket, owned
  ServerClientTable m_clients;
  std::vector<uint8_t> m_receive;
  int32_t m_replyBufferSize = 131072;
  int32_t m_id = -1;
  bool m_raw = false;
  int32_t m_type = 0;
  int32_t m_maxClients = 0;
  int32_t m_clientCount = 0;
  size_t m_walkStart = 0;  // where the next poll's walk over the clients begins

 private:
  void ProcessStream();
  void ProcessDatagrams();
  // The client accepted, or null.
  zqSocket* AcceptClient();
  // A client still in its WebSocket upgrade that is to give its slot to a newcomer, or null.
  zqSocket* UpgradingToGiveWay();
  void DropClient(zqSocket* client, bool raiseEvent);
  // Sends what waits; drops the clients whose connection must end or that have not finished
  // connecting within the connect timeout.
  void SweepClients();
  void Refuse(zqSocket* client);
};
