#include "network/ReliableUdp.h"

#include "network/NetworkServices.h"
#include "network/Packets.h"
#include "network/Socket.h"
#include "network/SocketTable.h"
#include "runtime/Hash.h"

#include <climits>
#include <cstring>
#include <deque>
#include <utility>

namespace {

// Deque: peers are only ever appended, and RelySendAcks holds a reference across sends.
std::deque<RelyPeer> g_relyPeers;
RelyPendingList g_relyPending;
uint32_t g_relyNextId = 1;

// Ids are process-wide. Id 0 is skipped when the counter wraps: peers whose rings are not
// yet full would take it for one of their empty entries and drop it as a duplicate.
uint32_t RelyNextId() {
  const uint32_t id = g_relyNextId++;
  if (g_relyNextId == 0) g_relyNextId = 1;
  return id;
}

std::vector<uint8_t> RelyMakeDatagram(uint8_t type, uint32_t id, const void* body, size_t size) {
  std::vector<uint8_t> d(kRelyHeaderSize + size, 0);
  d[4] = type;
  Packet_WriteU32(d.data() + 8, id);
  if (size) std::memcpy(d.data() + kRelyHeaderSize, body, size);
  Packet_WriteU32(d.data(), Hash_Crc32(d.data() + 4, d.size() - 4));
  return d;
}

RelyPeer* RelyFindPeer(int socketId, const char* address, int port) {
  for (RelyPeer& p : g_relyPeers) {
    if (p.port == port && p.socketId == socketId && p.address == address) return &p;
  }
  return nullptr;
}

bool RelyHolds(const RelyPeer& peer, uint32_t id) {
  for (int i = 0; i < peer.ringFilled; ++i) {
    if (peer.ring[i] == id) return true;
  }
  return false;
}

bool RelyTooShort(const char* address, int port, int length) {
  NetworkConsole_Print("RELY: packet from %s:%d is too short (%d bytes), discarding!\n", address, port, length);
  return false;
}

// The acknowledgement lists these ids: each removes the oldest pending packet that has it.
void RelyAcknowledge(const uint8_t* ids, int count) {
  for (int i = 0; i < count; ++i) {
    const uint32_t id = Packet_ReadU32(ids + 4 * i);
    for (auto it = g_relyPending.begin(); it != g_relyPending.end(); ++it) {
      if (it->id != id) continue;
      RelyRemovePending(it);
      break;
    }
  }
}

void RelyFlushAcks() {
  const int64_t now = Network_Now();
  for (RelyPeer& peer : g_relyPeers) {
    const float elapsed = static_cast<float>(now - peer.lastAckTime) / 1e6f;
    if (elapsed > kRelyAckIntervalSeconds) RelySendAcks(peer);
  }
}

void RelyResend() {
  const int64_t now = Network_Now();
  auto it = g_relyPending.begin();
  // A packet resent here goes to the back with the send time `now`, so it is not due again
  // when the pass reaches it.
  while (it != g_relyPending.end() && static_cast<double>(now - it->lastSend) / 1e6 > kRelyResendIntervalSeconds) {
    const auto next = std::next(it);
    const int r = RelySendRaw(it->socketId, it->address.c_str(), it->port, it->datagram.data(),
                              static_cast<int>(it->datagram.size()));
    if (r >= 0) {
      it->lastSend = now;
      g_relyPending.splice(g_relyPending.end(), g_relyPending, it);
    } else {
      RelyRemovePending(it);  // given up
    }
    it = next;
  }
}

}  // namespace

int RelySendPacket(int socketId, const char* host, int port, const void* data, int size) {
  if (size < 0 || size > INT_MAX - kRelyHeaderSize || (size > 0 && !data)) return -1;
  SocketMutexLock lock;
  const uint32_t id = RelyNextId();
  std::vector<uint8_t> datagram = RelyMakeDatagram(kRelyReliable, id, data, static_cast<size_t>(size));
  const int r = RelySendRaw(socketId, host, port, datagram.data(), static_cast<int>(datagram.size()));
  RelyAddPending(socketId, host, port, std::move(datagram), id);
  return r;
}

bool RelyUnpack(int socketId, const uint8_t* d, int length, const char* address, int port, int* payloadStart) {
  SocketMutexLock lock;
  if (!address) address = "";
  if (!d || length < kRelyPlainHeaderSize) return RelyTooShort(address, port, length);
  if (Hash_Crc32(d + 4, static_cast<size_t>(length - 4)) != Packet_ReadU32(d)) {
    NetworkConsole_Print("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
    return false;
  }
  switch (d[4]) {
    case kRelyPlain:
      *payloadStart = kRelyPlainHeaderSize;
      return true;
    case kRelyReliable:
      if (length < kRelyHeaderSize) return RelyTooShort(address, port, length);
      if (!RelyCheckDuplicate(socketId, address, port, Packet_ReadU32(d + 8))) return false;
      *payloadStart = kRelyHeaderSize;
      return true;
    case kRelyAck:
      if (length < kRelyHeaderSize) return RelyTooShort(address, port, length);
      if (RelyCheckDuplicate(socketId, address, port, Packet_ReadU32(d + 8))) {
        RelyAcknowledge(d + kRelyHeaderSize, length / 4 - 3);
      }
      return false;  // an acknowledgement carries no payload
    default:
      NetworkConsole_Print("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
      return false;
  }
}

bool RelyCheckDuplicate(int socketId, const char* address, int port, uint32_t id) {
  SocketMutexLock lock;
  if (!address) address = "";
  RelyPeer* peer = RelyFindPeer(socketId, address, port);
  if (!peer) {
    peer = &g_relyPeers.emplace_back();
    peer->address = address;
    peer->port = port;
    peer->socketId = socketId;
    peer->lastAckTime = Network_Now();
  } else if (RelyHolds(*peer, id)) {
    NetworkConsole_Print("Already received packet %d from %s:%d\n", static_cast<int>(id), address, port);
    return false;
  }
  peer->ring[peer->ringWrite] = id;
  peer->ringWrite = static_cast<uint8_t>((peer->ringWrite + 1) % kRelyRingSize);
  if (peer->ringFilled < kRelyRingSize) ++peer->ringFilled;
  if (++peer->unacked == kRelyRingSize) RelySendAcks(*peer);
  return true;
}

void RelySendAcks(RelyPeer& peer) {
  SocketMutexLock lock;
  if (peer.unacked == 0) return;
  // From the oldest unacknowledged id on, wrapping at the end of the ring: arrival order.
  std::vector<uint8_t> ids(4 * static_cast<size_t>(peer.unacked));
  for (int i = 0; i < peer.unacked; ++i) {
    Packet_WriteU32(ids.data() + 4 * i, peer.ring[(peer.ringStart + i) % kRelyRingSize]);
  }
  const uint32_t id = RelyNextId();
  std::vector<uint8_t> datagram = RelyMakeDatagram(kRelyAck, id, ids.data(), ids.size());
  RelySendRaw(peer.socketId, peer.address.c_str(), peer.port, datagram.data(), static_cast<int>(datagram.size()));
  RelyAddPending(peer.socketId, peer.address.c_str(), peer.port, std::move(datagram), id);
  peer.ringStart = peer.ringWrite;
  peer.unacked = 0;
  peer.lastAckTime = Network_Now();
}

void RelyAddPending(int socketId, const char* address, int port, std::vector<uint8_t> datagram, uint32_t id) {
  SocketMutexLock lock;
  RelyPendingPacket& p = g_relyPending.emplace_back();
  p.id = id;
  p.datagram = std::move(datagram);
  p.address = address ? address : "";
  p.port = port;
  p.socketId = socketId;
  p.lastSend = Network_Now();
}

void RelyRemovePending(RelyPendingList::iterator packet) {
  SocketMutexLock lock;
  g_relyPending.erase(packet);
}

int RelySendRaw(int socketId, const char* host, int port, const void* bytes, int size) {
  SocketMutexLock lock;
  zqSocket* socket = SocketTable_SocketOrListener(SocketTable_Slot(socketId));
  if (!socket || !host) return -1;
  return socket->SendUDP(host, port, bytes, size, false);
}

void Rely_ProcessTimers() {
  SocketMutexLock lock;
  RelyFlushAcks();
  RelyResend();
}

void Rely_Reset(uint32_t nextId) {
  SocketMutexLock lock;
  g_relyPeers.clear();
  g_relyPending.clear();
  g_relyNextId = nextId ? nextId : 1;
}
