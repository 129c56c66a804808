#pragma once
// Reliable datagrams for the UDP sockets that ask for them. Every datagram such a socket
// sends carries a CRC and an id and is kept until the receiver acknowledges the id; it is
// resent every three seconds until then. Every datagram it receives is checked and
// de-duplicated before the packet layer sees it. Acknowledgements are batched per peer,
// go out once a second (at once when a peer's ring of ids fills) and, to the peers we send
// to, are reliable packets themselves. Nothing here has a thread: everything runs under "SocketMutex", which each
// entry point takes (it is re-entrant, so callers that hold it already may call in).
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_set>
#include <vector>

// The first 12 bytes of every reliable datagram, little-endian on the wire:
//   0  u32  CRC-32/JAMCRC of every byte from offset 4 to the end of the datagram
//   4  u8   type (below)
//   5  3    zero
//   8  u32  packet id (types 1 and 2)
// A plain datagram's payload starts at 8, a reliable one's at 12; an acknowledgement lists
// the ids it acknowledges from 12 on, one u32 each.
constexpr int kRelyHeaderSize = 12;
constexpr int kRelyPlainHeaderSize = 8;
enum : uint8_t {
  kRelyPlain = 0,     // accepted, never sent
  kRelyReliable = 1,
  kRelyAck = 2,
};
constexpr int kRelyRingSize = 255;
constexpr float kRelyAckIntervalSeconds = 1.0f;  // compared in single precision
constexpr double kRelyResendIntervalSeconds = 3.0;
// A forged sender costs one peer record at most: the table keeps this many, and a peer silent
// this long leaves with every packet pending for it, so that nothing is resent to it for ever.
// A peer is established once we have sent it a reliable packet of our own. To a peer that is
// not, an acknowledgement goes once and is never kept pending or resent: without a handshake,
// a stranger's address may be forged, and we must not answer it more than it spoke to us. A
// newcomer finding the table full takes the place of the least recently heard stranger that
// owes nothing: one still owed an acknowledgement stays until it is sent, so that it sends none
// of its ids again to a table that has forgotten them.
constexpr size_t kRelyPeerLimit = 4096;
constexpr int64_t kRelyPeerSilenceMicros = 30 * 1000000LL;
// Strangers get one acknowledgement at most for each datagram of theirs, and all of them
// together at most this many in any second, counted as they go out. A stranger's datagram that
// opens a batch of acknowledgements while this many batches are owed already is dropped
// unrecorded (its sender sends it again), so that what is delivered is what can be answered:
// two seconds of replies, so that a batch waits two at most and is answered before its sender's
// resend, and batches open as fast as the replies go.
constexpr int kRelyStrangerRepliesPerSecond = 512;
constexpr int kRelyStrangerBatchesOwed = 2 * kRelyStrangerRepliesPerSecond;
// Of those batches, these are kept for datagrams dropped so before and now sent again: a flood
// of fresh forged datagrams takes the rest, but a genuine sender resends, and is served then.
constexpr int kRelyResentReserve = 64;
// A dropped datagram heard again sooner than this after its drop is a copy of the same send, not
// its resend (which comes three seconds later): it counts as fresh and pushes its drop's time on,
// so that a flood sending each datagram twice in a row takes nothing of the reserve.
constexpr int64_t kRelyResendSoonestMicros = 1000000LL;
// Datagrams dropped so are remembered, a few seconds' worth of a flood, to know them again.
constexpr size_t kRelyRefusedSets = 8192;
constexpr size_t kRelyRefusedWays = 8;
constexpr int64_t kRelyRefusedMemoryMicros = 10 * 1000000LL;
// What one pass of the timers may send, acknowledgements and resends together: the rest stays
// due, in order, for the next pass.
constexpr int kRelyTimerSendsPerPass = 256;
// An acknowledgement never lists more ids than a ring holds.
constexpr int kRelyAckMaxIds = kRelyRingSize;

// One per (address text, port, socket) that reliable or acknowledgement packets came from or
// that reliable packets went to.
struct RelyPeer {
  std::string key;  // address, port and socket in one text: the tables' key
  std::string address;
  int32_t port = 0;
  int32_t socketId = -1;
  uint32_t ring[kRelyRingSize] = {};  // the last ids received
  uint8_t ringStart = 0;              // oldest id not yet acknowledged
  uint8_t ringWrite = 0;              // where the next id goes
  uint16_t ringFilled = 0;            // entries written so far (up to the ring size)
  uint16_t unacked = 0;               // ids stored since the last acknowledgement packet
  int64_t lastAckTime = 0;            // microseconds of Network_Now
  int64_t lastHeard = 0;              // its last reliable or acknowledgement packet (or creation)
  bool established = false;           // a reliable packet of ours went to it
  bool owed = false;                  // a stranger with ids not yet acknowledged
  std::unordered_set<uint32_t> pending;  // ids of the packets pending for it
};

// One per packet sent and not yet acknowledged. The whole datagram (header included) is
// kept so that a resend puts the same bytes on the wire.
struct RelyPendingPacket {
  std::string peerKey;
  uint32_t id = 0;
  std::vector<uint8_t> datagram;
  std::string address;
  int32_t port = 0;
  int32_t socketId = -1;
  int64_t lastSend = 0;
};
// Oldest send first.
using RelyPendingList = std::list<RelyPendingPacket>;

// Sends `size` bytes of `data` to host:port as one reliable packet through the socket of
// slot `socketId` and keeps it pending whatever the send's outcome. Returns what the plain
// send returned: the datagram's byte count, header included, or its negative result
// (-1 for a size that cannot be sent at all, which is not kept).
int RelySendPacket(int socketId, const char* host, int port, const void* data, int size);

// Checks one received datagram of a reliable socket. True: its payload runs from
// *payloadStart to the end of the datagram. False: the datagram is dropped (it was broken,
// a duplicate or an acknowledgement); a console line says why where there is one to say.
bool RelyUnpack(int socketId, const uint8_t* datagram, int length, const char* address, int port,
                int* payloadStart);

// Records `id` as received from that peer; false, with its console line, when it already was.
bool RelyCheckDuplicate(int socketId, const char* address, int port, uint32_t id);
// Sends one acknowledgement packet listing the peer's ids not yet acknowledged, if any.
void RelySendAcks(RelyPeer& peer);
void RelyAddPending(int socketId, const char* address, int port, std::vector<uint8_t> datagram, uint32_t id);
void RelyRemovePending(RelyPendingList::iterator packet);
// One plain datagram through the slot's socket (a server slot: its listening socket):
// what zqSocket::SendUDP returns without the engine header, -1 when there is no socket.
int RelySendRaw(int socketId, const char* host, int port, const void* bytes, int size);

// The acknowledgements that are due, then the resends that are due (end of the poll), at most
// kRelyTimerSendsPerPass datagrams in all; returns how many went out.
int Rely_ProcessTimers();
// What the tables hold, and the records looked up or dropped so far: a forged sender must
// cost the same however many came before it.
size_t Rely_PeerCount();
size_t Rely_PendingCount();
uint64_t Rely_WorkSteps();
// Acknowledgements sent to strangers so far.
uint64_t Rely_StrangerReplies();
// Forgets every peer and pending packet; the next id is `nextId` (1 outside tests; an id
// of 0 is never made).
void Rely_Reset(uint32_t nextId = 1);
