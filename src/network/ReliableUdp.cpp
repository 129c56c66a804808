#include "network/ReliableUdp.h"

#include "network/NetworkServices.h"
#include "network/Packets.h"
#include "network/Socket.h"
#include "network/SocketTable.h"
#include "runtime/Hash.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace {

// Peers stand in the order they were last heard from (the longest silent first) and are
// found by their key; pending packets stand in the order of their last send and are found by
// their peer's key and id. A list keeps references stable across the sends that hold them.
using RelyPeerList = std::list<RelyPeer>;
RelyPeerList g_relyPeers;
std::unordered_map<std::string, RelyPeerList::iterator> g_relyPeerIndex;
RelyPendingList g_relyPending;
std::unordered_map<std::string, RelyPendingList::iterator> g_relyPendingIndex;
uint32_t g_relyNextId = 1;
uint64_t g_relyWorkSteps = 0;

// Ids are process-wide. Id 0 is skipped when the counter wraps: peers whose rings are not
// yet full would take it for one of their empty entries and drop it as a duplicate.
uint32_t RelyNextId() {
  const uint32_t id = g_relyNextId++;
  if (g_relyNextId == 0) g_relyNextId = 1;
  return id;
}

std::string RelyPeerKey(int socketId, const char* address, int port) {
  return std::string(address) + '\n' + std::to_string(port) + '\n' + std::to_string(socketId);
}
std::string RelyPendingKey(const std::string& peerKey, uint32_t id) { return peerKey + '\n' + std::to_string(id); }

// The peer goes with every packet pending for it.
void RelyDropPeer(RelyPeerList::iterator peer) {
  for (const uint32_t id : std::vector<uint32_t>(peer->pending.begin(), peer->pending.end())) {
    const auto it = g_relyPendingIndex.find(RelyPendingKey(peer->key, id));
    if (it != g_relyPendingIndex.end()) RelyRemovePending(it->second);
  }
  ++g_relyWorkSteps;
  g_relyPeerIndex.erase(peer->key);
  g_relyPeers.erase(peer);
}

RelyPeer* RelyFindPeer(const std::string& key) {
  ++g_relyWorkSteps;
  const auto it = g_relyPeerIndex.find(key);
  return it == g_relyPeerIndex.end() ? nullptr : &*it->second;
}

bool RelyEstablished(const RelyPeer& peer, int64_t now) {
  return peer.sentTo || !peer.pending.empty() || now - peer.lastHeard <= kRelyEstablishedMicros;
}

// Room for one more peer in a full table: the longest silent peer that is not established,
// looked for among the first few in silence order (the cost stays flat under a flood). False
// when there is none.
bool RelyMakeRoom(int64_t now) {
  auto it = g_relyPeers.begin();
  for (int i = 0; i < kRelyEvictScan && it != g_relyPeers.end(); ++i, ++it) {
    ++g_relyWorkSteps;
    // The list is in silence order: from a peer heard lately on, every one was heard later.
    if (now - it->lastHeard <= kRelyEstablishedMicros) return false;
    if (!RelyEstablished(*it, now)) {
      RelyDropPeer(it);
      return true;
    }
  }
  return false;
}

// The peer of that key, made when there is none. `heard`: it has just spoken, so it moves to
// the back of the silence order. A full table makes room only by a peer that is not
// established; else a sender (`ours` false) is refused with null, while a peer we send to is
// recorded beyond the limit (our own sends are not a stranger's to multiply).
RelyPeer* RelyTouchPeer(int socketId, const char* address, int port, bool heard, bool ours, bool* made) {
  const std::string key = RelyPeerKey(socketId, address, port);
  ++g_relyWorkSteps;
  const auto found = g_relyPeerIndex.find(key);
  const int64_t now = Network_Now();
  *made = found == g_relyPeerIndex.end();
  if (!*made) {
    RelyPeerList::iterator it = found->second;
    if (heard) {
      it->lastHeard = now;
      g_relyPeers.splice(g_relyPeers.end(), g_relyPeers, it);
    }
    return &*it;
  }
  if (g_relyPeers.size() >= kRelyPeerLimit && !RelyMakeRoom(now) && !ours) return nullptr;
  RelyPeer& peer = g_relyPeers.emplace_back();
  peer.key = key;
  peer.address = address;
  peer.port = port;
  peer.socketId = socketId;
  peer.lastAckTime = now;
  peer.lastHeard = now;
  g_relyPeerIndex.emplace(key, std::prev(g_relyPeers.end()));
  return &peer;
}

void RelyExpireSilentPeers() {
  const int64_t now = Network_Now();
  while (!g_relyPeers.empty() && now - g_relyPeers.front().lastHeard > kRelyPeerSilenceMicros) {
    RelyDropPeer(g_relyPeers.begin());
  }
}

std::vector<uint8_t> RelyMakeDatagram(uint8_t type, uint32_t id, const void* body, size_t size) {
  std::vector<uint8_t> d(kRelyHeaderSize + size, 0);
  d[4] = type;
  Packet_WriteU32(d.data() + 8, id);
  if (size) std::memcpy(d.data() + kRelyHeaderSize, body, size);
  Packet_WriteU32(d.data(), Hash_Crc32(d.data() + 4, d.size() - 4));
  return d;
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

// The acknowledgement lists these ids: each removes the packet of that id pending for the
// peer that sent it, and no other peer's (a forged sender cancels nothing of theirs).
void RelyAcknowledge(const std::string& peerKey, const uint8_t* ids, int count) {
  for (int i = 0; i < count; ++i) {
    ++g_relyWorkSteps;
    const auto it = g_relyPendingIndex.find(RelyPendingKey(peerKey, Packet_ReadU32(ids + 4 * i)));
    if (it != g_relyPendingIndex.end()) RelyRemovePending(it->second);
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
  if (!host) return -1;
  const uint32_t id = RelyNextId();
  std::vector<uint8_t> datagram = RelyMakeDatagram(kRelyReliable, id, data, static_cast<size_t>(size));
  const int r = RelySendRaw(socketId, host, port, datagram.data(), static_cast<int>(datagram.size()));
  // Kept under the address the acknowledgement will come from, whatever name was given.
  char address[64];
  if (!Network_ResolveToText(host, address, sizeof address)) std::snprintf(address, sizeof address, "%s", host);
  RelyAddPending(socketId, address, port, std::move(datagram), id);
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
        RelyAcknowledge(RelyPeerKey(socketId, address, port), d + kRelyHeaderSize,
                        std::min(length / 4 - 3, kRelyAckMaxIds));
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
  bool made = false;
  RelyPeer* peer = RelyTouchPeer(socketId, address, port, true, false, &made);
  // No room among established peers: dropped unrecorded and unacknowledged, so its sender
  // sends it again later and it is delivered once.
  if (!peer) return false;
  if (!made && RelyHolds(*peer, id)) {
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
  if (!address) address = "";
  bool made = false;
  RelyPeer& peer = *RelyTouchPeer(socketId, address, port, false, true, &made);
  if (datagram.size() > 4 && datagram[4] == kRelyReliable) peer.sentTo = true;
  const std::string key = RelyPendingKey(peer.key, id);
  // Only a wrapped counter can meet an id still pending; the older packet gives way.
  if (const auto old = g_relyPendingIndex.find(key); old != g_relyPendingIndex.end()) RelyRemovePending(old->second);
  RelyPendingPacket& p = g_relyPending.emplace_back();
  p.peerKey = peer.key;
  p.id = id;
  p.datagram = std::move(datagram);
  p.address = address;
  p.port = port;
  p.socketId = socketId;
  p.lastSend = Network_Now();
  g_relyPendingIndex.emplace(key, std::prev(g_relyPending.end()));
  peer.pending.insert(id);
}

void RelyRemovePending(RelyPendingList::iterator packet) {
  SocketMutexLock lock;
  ++g_relyWorkSteps;
  if (RelyPeer* peer = RelyFindPeer(packet->peerKey)) peer->pending.erase(packet->id);
  g_relyPendingIndex.erase(RelyPendingKey(packet->peerKey, packet->id));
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
  RelyExpireSilentPeers();
  RelyFlushAcks();
  RelyResend();
}

void Rely_Reset(uint32_t nextId) {
  SocketMutexLock lock;
  g_relyPeers.clear();
  g_relyPeerIndex.clear();
  g_relyPending.clear();
  g_relyPendingIndex.clear();
  g_relyWorkSteps = 0;
  g_relyNextId = nextId ? nextId : 1;
}

size_t Rely_PeerCount() {
  SocketMutexLock lock;
  return g_relyPeers.size();
}

size_t Rely_PendingCount() {
  SocketMutexLock lock;
  return g_relyPending.size();
}

uint64_t Rely_WorkSteps() {
  SocketMutexLock lock;
  return g_relyWorkSteps;
}
