#include "network/Server.h"

#include "network/NetworkServices.h"
#include "network/Packets.h"
#include "network/SocketTable.h"
#include "network/WebSocket.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

bool ServerClientTable::Add(zqSocket* socket) {
  for (zqSocket*& entry : sockets) {
    if (entry) continue;
    entry = socket;
    if (std::find(set.begin(), set.end(), socket->m_handle) == set.end() && set.size() < kCapacity) {
      set.push_back(socket->m_handle);
    }
    return true;
  }
  return false;
}

bool ServerClientTable::Remove(zqSocket* socket) {
  for (zqSocket*& entry : sockets) {
    if (entry != socket) continue;
    entry = nullptr;
    const auto it = std::find(set.begin(), set.end(), socket->m_handle);
    if (it != set.end()) set.erase(it);
    return true;
  }
  return false;
}

zqServer::zqServer(bool raw) : m_receive(65536), m_raw(raw) {
  if (!g_network_started) Network_Start();
}

zqServer::~zqServer() { delete m_socket; }

int zqServer::Init(int32_t type, int port, int maxClients) {
  m_maxClients = maxClients;
  m_type = type;
  // A secure server would need a certificate of its own, which nothing gives it; its clients
  // would speak plain frames under a wss type.
  if (type < 0 || type == eSocketType_bluetooth || type >= eSocketType_wss) return -1;
  delete m_socket;
  m_socket = nullptr;
  auto* s = new zqSocket(type);
  s->CreateSocket();
  if (s->m_handle == kInvalidSocket) {
    NetworkConsole_Print("Error: Can't open main server socket\n");
    delete s;
    return -1;
  }
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  any.sin6_port = htons(static_cast<uint16_t>(port));
  any.sin6_addr = in6addr_any;
  int r = s->Bind(&any, sizeof any);
  if (r != 0) {
    NetworkConsole_Print("cannot bind port ");
    delete s;
    return r;
  }
  if (SocketType_IsStream(type) && (r = s->Listen(5)) != 0) {
    NetworkConsole_Print("cannot listen on selected port");
    delete s;
    return r;
  }
  m_socket = s;
  s->m_port = port;
  m_clients = ServerClientTable{};
  m_clients.Add(s);
  return 0;
}

void zqServer::SetId(int id) {
  m_id = id;
  if (m_socket) m_socket->m_id = id;
}

void zqServer::Process() {
  if (!m_socket) return;
  SocketMutexLock lock;
  const NetworkPollScope poll;
  if (SocketType_IsStream(m_type)) {
    ProcessStream();
  } else {
    ProcessDatagrams();
  }
}

void zqServer::SweepClients() {
  const int64_t now = Network_Now();
  for (zqSocket* client : m_clients.sockets) {
    if (!client || client == m_socket) continue;
    client->FlushSends();
    if (client->m_dropWanted) {
      DropClient(client, true);
    } else if ((client->m_state == kClientAwaitingReply || client->m_state == kClientAwaitingUpgrade) &&
               (now - client->m_acceptTime) / 1000 > g_network_connect_timeout) {
      // A peer that connects and says nothing may not hold a slot for ever.
      NetworkConsole_Print("Socket(%d): Client did not finish connecting within %d ms; closing the connection\n",
                           client->m_id, g_network_connect_timeout);
      DropClient(client, false);
    }
  }
}

void zqServer::ProcessStream() {
  SocketMutexLock lock;
  SweepClients();
  // A snapshot of the table: clients that come or go during the walk are not confused
  // with the ones poll reported.
  struct Ready {
    int entry;
    zqSocket* socket;
  };
  std::vector<pollfd> fds;
  std::vector<Ready> ready;
  for (int i = 0; i < ServerClientTable::kCapacity; ++i) {
    zqSocket* s = m_clients.sockets[i];
    if (!s || s->m_handle == kInvalidSocket) continue;
    fds.push_back(pollfd{s->m_handle, POLLIN, 0});
    ready.push_back(Ready{i, s});
  }
  const int r = poll(fds.data(), fds.size(), 0);
  if (r < 0) {
    ReportWSAError();
    return;
  }
  // A poll's share of packets may run out part way: each poll starts one client further on,
  // so that the same clients do not always wait.
  const size_t first = fds.empty() ? 0 : m_walkStart++ % fds.size();
  // A client accepted during the walk may take the entry, the memory and the handle of one
  // that gave it its slot: what poll said of that one is not about it.
  const zqSocket* accepted = nullptr;
  for (size_t n = 0; n < fds.size(); ++n) {
    const size_t k = (first + n) % fds.size();
    zqSocket* s = ready[k].socket;
    if (m_clients.sockets[ready[k].entry] != s || s == accepted) continue;  // dropped or new during this walk
    if (!(fds[k].revents & (POLLIN | POLLERR | POLLHUP)) && !s->m_backlog) continue;
    // A client that does not take what we send it is not read until it does: its packets wait
    // in its connection, instead of its answers piling up here at the cost of every poll.
    if (s != m_socket && s->QueuedSendBytes() > kSendQueueShare) continue;
    if (s == m_socket) {
      accepted = AcceptClient();
    } else if (!ReceiveStream(s, this)) {
      DropClient(s, true);
    }
  }
}

zqSocket* zqServer::UpgradingToGiveWay() {
  // Per address: how many are still upgrading, and the one among them accepted first.
  struct Holder {
    const char* address;
    int count;
    zqSocket* oldest;
  };
  std::vector<Holder> holders;
  for (zqSocket* c : m_clients.sockets) {
    if (!c || c == m_socket || c->m_state != kClientAwaitingUpgrade) continue;
    auto h = std::find_if(holders.begin(), holders.end(),
                          [&](const Holder& x) { return std::strcmp(x.address, c->m_address) == 0; });
    if (h == holders.end()) {
      holders.push_back(Holder{c->m_address, 1, c});
    } else {
      ++h->count;
      if (c->m_acceptTime < h->oldest->m_acceptTime) h->oldest = c;
    }
  }
  const Holder* most = nullptr;
  for (const Holder& h : holders) {
    if (!most || h.count > most->count || (h.count == most->count && h.oldest->m_acceptTime < most->oldest->m_acceptTime))
      most = &h;
  }
  return most ? most->oldest : nullptr;
}

zqSocket* zqServer::AcceptClient() {
  const int handle = m_socket->Accept();
  if (handle == kInvalidSocket) return nullptr;
  auto* client = new zqSocket(handle, m_type, true);
  client->m_server = this;
  client->m_raw = m_raw;
  client->m_acceptTime = Network_Now();
  // A full WebSocket server is not held by connections that never finish their upgrade: one of
  // them gives its slot to the newcomer, from the address holding the most, so that a peer that
  // opens many cannot take a slot from a client of another address.
  zqSocket* givesWay = m_clientCount >= m_maxClients && m_type == eSocketType_ws ? UpgradingToGiveWay() : nullptr;
  if (givesWay) {
    NetworkConsole_Print("Socket(%d): Server full; closing a client that has not finished its upgrade for a newcomer\n",
                         givesWay->m_id);
    DropClient(givesWay, false);
  }
  if (m_clientCount >= m_maxClients) {
    Refuse(client);
    return nullptr;
  }
  const int index = AllocSocketSlot();
  if (index < 0) {
    Refuse(client);
    return nullptr;
  }
  g_SocketTable[index].socket = client;
  g_SocketTable[index].clientOfServer = true;
  ++m_clientCount;
  m_clients.Add(client);
  client->m_id = index;
  client->ReadPeerAddress();
  NetworkConsole_Print("Client(%d) Connected: %s\n", index, client->m_address);
  client->m_port = m_socket->m_port;
  if (m_type == eSocketType_ws) {
    client->m_state = kClientAwaitingUpgrade;  // the upgrade request comes first
    return client;
  }
  if (!m_raw) {
    client->m_state = kClientAwaitingReply;
    if (client->Write(kHandshakeGreeting, kHandshakeGreetingSize) < kHandshakeGreetingSize) {
      NetworkConsole_Print("send error");
      DropClient(client, false);
      return nullptr;
    }
    return client;
  }
  client->m_state = kClientConnected;
  Network_PostConnectionEvent(m_id, index, client->m_port, client->m_otherPort, client->m_address, true);
  return client;
}

void zqServer::DropClient(zqSocket* client, bool raiseEvent) {
  NetworkConsole_Print("Client(%d) Disconnected: %s\n", client->m_id, client->m_address);
  const int32_t state = client->m_state;
  const int32_t port = client->m_port;
  const int32_t otherPort = client->m_otherPort;
  char address[sizeof client->m_address];
  std::memcpy(address, client->m_address, sizeof address);
  --m_clientCount;
  m_clients.Remove(client);
  client->Close();
  client->m_state = kClientClosed;
  const int index = FreeSocket(client);
  if (index < 0) delete client;  // in no slot: nobody else owns it
  if (raiseEvent && state > kClientAwaitingReply) Network_PostConnectionEvent(m_id, index, port, otherPort, address, false);
}

void zqServer::Refuse(zqSocket* client) {
  client->ReadPeerAddress();
  NetworkConsole_Print("Client Refused: %s\n", client->m_address);
  const int length = static_cast<int>(sizeof kFarewell) - 1;
  if (client->Write(kFarewell, length) < length) NetworkConsole_Print("send error");
  client->Close();
  delete client;
}

void zqServer::ProcessDatagrams() {
  pollfd p{m_socket->m_handle, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  zqSocket* s = m_socket;
  for (;;) {
    const int waiting = s->BytesAvailable();
    if (static_cast<size_t>(waiting) > m_receive.size()) m_receive.resize(static_cast<size_t>(waiting));
    const char* address = nullptr;
    int port = 0;
    const int r = s->ReceiveFrom(m_receive.data(), static_cast<int>(m_receive.size()), MSG_DONTWAIT, &address, &port);
    if (r <= 0) return;
    std::snprintf(s->m_address, sizeof s->m_address, "%s", address ? address : "");
    s->m_port = port;
    s->m_otherPort = port;
    HandlePacket(s, m_receive.data(), r, -1);
  }
}

bool zqServer::HandlePacket(zqSocket* client, const uint8_t* packet, int size, int messageType) {
  const bool datagram = SocketType_IsDatagram(client->m_type);
  if (!datagram && client->m_state == kClientAwaitingUpgrade) return UpgradeWebSocket(client, packet, size);
  if (!datagram && client->m_state == kClientAwaitingReply) {
    if (size == kHandshakeReplySize && Packet_ReadU32(packet) == kHandshakeReplyWord1 &&
        Packet_ReadU32(packet + 4) == kHandshakeReplyWord2 && Packet_ReadU32(packet + 8) == kHandshakeReplySize) {
      uint8_t answer[kHandshakeAnswerSize];
      Packet_WriteU32(answer, kHandshakeAnswerWord1);
      Packet_WriteU32(answer + 4, kHandshakeAnswerWord2);
      Packet_WriteU32(answer + 8, kHandshakeAnswerSize);
      if (client->m_type == eSocketType_ws) {
        SendWebSocketPacket(client, answer, kHandshakeAnswerSize, false, false);
      } else {
        client->Write(answer, kHandshakeAnswerSize);
      }
      Network_PostConnectionEvent(m_id, client->m_id, client->m_port, client->m_otherPort, client->m_address, true);
      client->m_state = kClientConnected;
      return true;
    }
    NetworkConsole_Print("ERROR: login failed\n");
    RemoveClient(client);
    if (FreeSocket(client) < 0) delete client;
    return false;
  }
  if (!datagram && client->m_state != kClientConnected) return true;
  if (datagram && size > 11 && Packet_ReadU32(packet) == kPacketTag && Packet_ReadU32(packet + 4) == 12) {
    const int32_t payload = static_cast<int32_t>(Packet_ReadU32(packet + 8));
    if (payload >= 0 && payload <= size - 12) {
      packet += 12;
      size = payload;
    }
  }
  client->PostData(size, packet, messageType);
  return true;
}

bool zqServer::RemoveClient(zqSocket* client) {
  if (!m_clients.Remove(client)) return false;
  --m_clientCount;
  return true;
}
