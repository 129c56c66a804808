#include "network/ReliableUdp.h"

#include "network/NetworkServices.h"
#include "network/Packets.h"
#include "network/Socket.h"
#include "network/SocketTable.h"
#include "runtime/containers/Hash.h"

#include <climits>
#include <functional>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace {

// Strangers and established peers each stand in the order they were last heard from (the
// longest silent first) and are found by their key; pending packets stand in the order of their
// last send and are found by their peer's key and id. Lists keep references stable across the
// sends that hold them, and a peer moves between the two without its iterator changing.
using RelyPeerList = std::list<RelyPeer>;
RelyPeerList g_relyStrangers;
RelyPeerList g_relyEstablished;
std::unordered_map<std::string, RelyPeerList::iterator> g_relyPeerIndex;
RelyPendingList g_relyPending;
std::unordered_map<std::string, RelyPendingList::iterator> g_relyPendingIndex;
uint32_t g_relyNextId = 1;
uint64_t g_relyWorkSteps = 0;
// Strangers owing an acknowledgement, and when the last replies to strangers went out (the
// oldest at g_relyReplyNext): one more may go once the oldest is a second old.
int g_relyOwed = 0;
constexpr int64_t kRelyNever = INT64_MIN;
std::array<int64_t, kRelyStrangerRepliesPerSecond> g_relyReplyTimes = [] {
  std::array<int64_t, kRelyStrangerRepliesPerSecond> times{};
  times.fill(kRelyNever);
  return times;
}();
int g_relyReplyNext = 0;
uint64_t g_relyStrangerReplies = 0;
// Fingerprints of strangers' datagrams dropped for want of a batch, in sets of a few ways;
// made at the first such drop.
struct RelyRefused {
  uint64_t fingerprint = 0;  // 0: empty
  int64_t at = 0;  // its last drop
};
std::vector<RelyRefused> g_relyRefused;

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

RelyPeerList& RelyListOf(const RelyPeer& peer) { return peer.established ? g_relyEstablished : g_relyStrangers; }
size_t RelyPeersHeld() { return g_relyStrangers.size() + g_relyEstablished.size(); }

std::vector<uint8_t> RelyMakeDatagram(uint8_t type, uint32_t id, const void* body, size_t size);

bool RelyReplyRoom(int64_t now) {
  const int64_t oldest = g_relyReplyTimes[g_relyReplyNext];
  return oldest == kRelyNever || now - oldest > 1000000;
}

void RelyUpdateOwed(RelyPeer& peer) {
  const bool owed = !peer.established && peer.unacked > 0;
  if (owed != peer.owed) g_relyOwed += owed ? 1 : -1;
  peer.owed = owed;
}

uint64_t RelyFingerprint(const std::string& peerKey, uint32_t id) {
  const uint64_t h = (std::hash<std::string>{}(peerKey) ^ id) * 0x9E3779B97F4A7C15ULL;
  return (h ^ (h >> 29)) | 1;
}
RelyRefused* RelyRefusedSet(uint64_t fingerprint) {
  if (g_relyRefused.empty()) g_relyRefused.resize(kRelyRefusedSets * kRelyRefusedWays);
  return &g_relyRefused[(fingerprint >> 7) % kRelyRefusedSets * kRelyRefusedWays];
}
RelyRefused* RelyFindRefused(uint64_t fingerprint, int64_t now) {
  if (g_relyRefused.empty()) return nullptr;
  RelyRefused* set = RelyRefusedSet(fingerprint);
  for (size_t w = 0; w < kRelyRefusedWays; ++w) {
    if (set[w].fingerprint == fingerprint && now >= set[w].at && now - set[w].at <= kRelyRefusedMemoryMicros)
      return &set[w];
  }
  return nullptr;
}
// Taking the place of the set's oldest.
void RelyRememberRefused(uint64_t fingerprint, int64_t now) {
  RelyRefused* entry = RelyFindRefused(fingerprint, now);
  if (!entry) {
    RelyRefused* set = RelyRefusedSet(fingerprint);
    entry = set;
    for (size_t w = 1; w < kRelyRefusedWays && entry->fingerprint != 0; ++w) {
      if (set[w].fingerprint == 0 || set[w].at < entry->at) entry = &set[w];
    }
  }
  entry->fingerprint = fingerprint;
  entry->at = now;
}

// Sends the peer's acknowledgement, kept pending when `keep`; to a stranger only while the
// strangers' second has a reply left. False when it could not go.
bool RelyAck(RelyPeer& peer, bool stranger, bool keep) {
  if (peer.unacked == 0) return true;
  const int64_t now = Network_Now();
  if (stranger && !RelyReplyRoom(now)) return false;
  // From the oldest unacknowledged id on, wrapping at the end of the ring: arrival order.
  std::vector<uint8_t> ids(4 * static_cast<size_t>(peer.unacked));
  for (int i = 0; i < peer.unacked; ++i) {
    Packet_WriteU32(ids.data() + 4 * i, peer.ring[(peer.ringStart + i) % kRelyRingSize]);
  }
  const uint32_t id = RelyNextId();
  std::vector<uint8_t> datagram = RelyMakeDatagram(kRelyAck, id, ids.data(), ids.size());
  RelySendRaw(peer.socketId, peer.address.c_str(), peer.port, datagram.data(), static_cast<int>(datagram.size()));
  if (stranger) {
    // Its time once it is on the wire, as the next is checked before it goes: sends a second
    // apart by this clock are a second apart on the wire, however long a send takes.
    g_relyReplyTimes[g_relyReplyNext] = Network_Now();
    g_relyReplyNext = (g_relyReplyNext + 1) % kRelyStrangerRepliesPerSecond;
    ++g_relyStrangerReplies;
  }
  if (keep) RelyAddPending(peer.socketId, peer.address.c_str(), peer.port, std::move(datagram), id);
  peer.ringStart = peer.ringWrite;
  peer.unacked = 0;
  peer.lastAckTime = now;
  RelyUpdateOwed(peer);
  return true;
}

// The peer goes with every packet pending for it, once the ids it is owed are acknowledged:
// it is not to send any of them again to a table that has forgotten them. A stranger whose
// acknowledgement must wait for the strangers' second stays (false).
bool RelyDropPeer(RelyPeerList::iterator peer) {
  RelyPeerList& list = RelyListOf(*peer);
  // The last acknowledgement is not kept pending.
  if (!RelyAck(*peer, !peer->established, false)) return false;
  for (const uint32_t id : std::vector<uint32_t>(peer->pending.begin(), peer->pending.end())) {
    const auto it = g_relyPendingIndex.find(RelyPendingKey(peer->key, id));
    if (it != g_relyPendingIndex.end()) RelyRemovePending(it->second);
  }
  ++g_relyWorkSteps;
  g_relyPeerIndex.erase(peer->key);
  list.erase(peer);
  return true;
}

// The least recently heard stranger that owes nothing (those that owe are few and heard
// lately), or the end.
RelyPeerList::iterator RelySettledStranger() {
  auto it = g_relyStrangers.begin();
  while (it != g_relyStrangers.end() && it->owed) {
    ++g_relyWorkSteps;
    ++it;
  }
  return it;
}

RelyPeer* RelyFindPeer(const std::string& key) {
  ++g_relyWorkSteps;
  const auto it = g_relyPeerIndex.find(key);
  return it == g_relyPeerIndex.end() ? nullptr : &*it->second;
}

// A new peer's record at the back of its list; a full table gives up its least recently heard
// stranger that owes nothing first. Null when there is none, unless the peer is one we send to
// (`ours`): our own sends are not a stranger's to multiply.
RelyPeer* RelyMakePeer(const std::string& key, int socketId, const char* address, int port, bool ours,
                       int64_t now) {
  if (RelyPeersHeld() >= kRelyPeerLimit) {
    if (const auto settled = RelySettledStranger(); settled != g_relyStrangers.end()) {
      RelyDropPeer(settled);
    } else if (!ours) {
      return nullptr;
    }
  }
  RelyPeerList& list = ours ? g_relyEstablished : g_relyStrangers;
  RelyPeer& peer = list.emplace_back();
  peer.key = key;
  peer.address = address;
  peer.port = port;
  peer.socketId = socketId;
  peer.established = ours;
  peer.lastAckTime = now;
  peer.lastHeard = now;
  g_relyPeerIndex.emplace(key, std::prev(list.end()));
  return &peer;
}

void RelyExpireSilentPeers() {
  const int64_t now = Network_Now();
  for (RelyPeerList* list : {&g_relyStrangers, &g_relyEstablished}) {
    while (!list->empty() && now - list->front().lastHeard > kRelyPeerSilenceMicros) {
      if (!RelyDropPeer(list->begin())) break;  // again at a later pass
    }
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

// Each sends at most *allowance datagrams and takes what it sent off it.
void RelyFlushAcks(int* allowance) {
  const int64_t now = Network_Now();
  for (RelyPeerList* list : {&g_relyEstablished, &g_relyStrangers}) {
    for (RelyPeer& peer : *list) {
      if (*allowance <= 0) return;
      const float elapsed = static_cast<float>(now - peer.lastAckTime) / 1e6f;
      if (elapsed > kRelyAckIntervalSeconds && peer.unacked > 0) {
        if (!RelyAck(peer, !peer.established, peer.established)) break;  // the strangers' second is spent
        --*allowance;
      }
    }
  }
}

void RelyResend(int* allowance) {
  const int64_t now = Network_Now();
  auto it = g_relyPending.begin();
  // A packet resent here goes to the back with the send time `now`, so it is not due again
  // when the pass reaches it.
  while (*allowance > 0 && it != g_relyPending.end() &&
         static_cast<double>(now - it->lastSend) / 1e6 > kRelyResendIntervalSeconds) {
    const auto next = std::next(it);
    const int r = RelySendRaw(it->socketId, it->address.c_str(), it->port, it->datagram.data(),
                              static_cast<int>(it->datagram.size()));
    --*allowance;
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
  const std::string key = RelyPeerKey(socketId, address, port);
  const int64_t now = Network_Now();
  RelyPeer* peer = RelyFindPeer(key);
  const bool duplicate = peer && RelyHolds(*peer, id);
  if (duplicate) NetworkConsole_Print("Already received packet %d from %s:%d\n", static_cast<int>(id), address, port);
  // Our acknowledgement to an established peer is pending and resent: its duplicate is only dropped.
  if (duplicate && peer->established) return false;
  // A stranger's datagram that opens a batch of acknowledgements needs a batch of the strangers'
  // and a place in the table: without either it is dropped unrecorded, and its sender sends it
  // again later, to be delivered once. A stranger whose full ring waits for its acknowledgement
  // records nothing more until it goes.
  const bool stranger = !peer || !peer->established;
  if (stranger && (!peer || peer->unacked == 0)) {
    const bool settledStrangers = g_relyStrangers.size() > static_cast<size_t>(g_relyOwed);
    if (!peer && RelyPeersHeld() >= kRelyPeerLimit && !settledStrangers) return false;
    const uint64_t fingerprint = RelyFingerprint(key, id);
    RelyRefused* refused = RelyFindRefused(fingerprint, now);
    const bool resent = refused && now - refused->at >= kRelyResendSoonestMicros;
    if (g_relyOwed >= kRelyStrangerBatchesOwed - (resent ? 0 : kRelyResentReserve)) {
      RelyRememberRefused(fingerprint, now);
      return false;
    }
    if (refused) refused->fingerprint = 0;
  } else if (stranger && peer->unacked >= kRelyRingSize) {
    return false;
  }
  if (peer) {
    peer->lastHeard = now;
    RelyPeerList& list = RelyListOf(*peer);
    list.splice(list.end(), list, g_relyPeerIndex.find(key)->second);
  } else {
    peer = RelyMakePeer(key, socketId, address, port, false, now);
  }
  // A stranger's duplicate is acknowledged again: the acknowledgement it missed is not resent.
  peer->ring[peer->ringWrite] = id;
  peer->ringWrite = static_cast<uint8_t>((peer->ringWrite + 1) % kRelyRingSize);
  if (peer->ringFilled < kRelyRingSize) ++peer->ringFilled;
  ++peer->unacked;
  RelyUpdateOwed(*peer);
  if (peer->unacked == kRelyRingSize) RelySendAcks(*peer);
  return !duplicate;
}

void RelySendAcks(RelyPeer& peer) {
  SocketMutexLock lock;
  // Sent once to a stranger: kept pending, it would be answered ten times over and make its
  // sender look established.
  RelyAck(peer, !peer.established, peer.established);
}

void RelyAddPending(int socketId, const char* address, int port, std::vector<uint8_t> datagram, uint32_t id) {
  SocketMutexLock lock;
  if (!address) address = "";
  const std::string peerKey = RelyPeerKey(socketId, address, port);
  const int64_t now = Network_Now();
  RelyPeer* found = RelyFindPeer(peerKey);
  RelyPeer& peer = found ? *found : *RelyMakePeer(peerKey, socketId, address, port, true, now);
  if (!peer.established && datagram.size() > 4 && datagram[4] == kRelyReliable) {
    // Spoken to by us: it is given the silence allowed a peer from now on.
    g_relyEstablished.splice(g_relyEstablished.end(), g_relyStrangers, g_relyPeerIndex.find(peerKey)->second);
    peer.established = true;
    peer.lastHeard = now;
    RelyUpdateOwed(peer);
  }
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
  p.lastSend = now;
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

int Rely_ProcessTimers() {
  SocketMutexLock lock;
  RelyExpireSilentPeers();
  int allowance = kRelyTimerSendsPerPass;
  RelyFlushAcks(&allowance);
  RelyResend(&allowance);
  return kRelyTimerSendsPerPass - allowance;
}

void Rely_Reset(uint32_t nextId) {
  SocketMutexLock lock;
  g_relyStrangers.clear();
  g_relyEstablished.clear();
  g_relyPeerIndex.clear();
  g_relyOwed = 0;
  g_relyReplyTimes.fill(kRelyNever);
  g_relyReplyNext = 0;
  g_relyStrangerReplies = 0;
  g_relyRefused.clear();
  g_relyPending.clear();
  g_relyPendingIndex.clear();
  g_relyWorkSteps = 0;
  g_relyNextId = nextId ? nextId : 1;
}

size_t Rely_PeerCount() {
  SocketMutexLock lock;
  return RelyPeersHeld();
}

size_t Rely_PendingCount() {
  SocketMutexLock lock;
  return g_relyPending.size();
}

uint64_t Rely_WorkSteps() {
  SocketMutexLock lock;
  return g_relyWorkSteps;
}

uint64_t Rely_StrangerReplies() {
  SocketMutexLock lock;
  return g_relyStrangerReplies;
}
