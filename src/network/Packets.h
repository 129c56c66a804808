#pragma once
// The engine's packets: a 12-byte header in front of every payload on non-raw sockets, the
// cutting of received bytes into packets, the receive paths that hand packets to scripts,
// and the handshake that opens a non-raw stream.
#include <cstdint>

class zqSocket;
class zqServer;

struct PacketHeader {
  uint32_t tag;         // kPacketTag
  uint32_t headerSize;  // 12
  uint32_t size;        // payload bytes, read as a signed count
};
static_assert(sizeof(PacketHeader) == 12, "the header is 12 bytes on the wire");

constexpr uint32_t kPacketTag = 0xDEADC0DEu;
constexpr uint32_t kDebuggerPacketTag = 0xBE11C0DEu;
constexpr uint32_t kDebuggerPacketHeaderSize = 44;
// A peer may not announce more than this in one packet; a larger header closes the stream
// instead of growing the partial-packet store without end.
constexpr int32_t kPacketMaxSize = 64 << 20;

constexpr char kHandshakeGreeting[18] = "KF:Vorlin-Connect";  // sent with its zero byte
constexpr int kHandshakeGreetingSize = 18;
constexpr int kHandshakeReplySize = 16;
constexpr int kHandshakeAnswerSize = 12;
constexpr uint32_t kHandshakeReplyWord1 = 0x4B46434Cu;
constexpr uint32_t kHandshakeReplyWord2 = 0x00020017u;
constexpr uint32_t kHandshakeAnswerWord1 = 0x4B465356u;
constexpr uint32_t kHandshakeAnswerWord2 = 0x00020017u;
constexpr char kFarewell[] = "KF:BYE";  // sent without its zero byte

// What UnpackKFS found.
enum KFSUnpack : int {
  kUnpackNone = 0,     // nothing more (incomplete bytes are kept for the next read)
  kUnpackPacket = 1,   // *packet and *size hold the next packet
  kUnpackBroken = -1,  // a stream header that cannot be honoured: the connection must close
};

// Takes the next packet out of the bytes from *start to *end. The pointers it leaves may
// point into the socket's partial-packet store.
KFSUnpack UnpackKFS(zqSocket* socket, const uint8_t** start, const uint8_t** end, const uint8_t** packet,
                    int* size);
// Reads a stream socket; false when nothing could be read or the stream broke.
bool ReceiveStream(zqSocket* socket, zqServer* server);
// Reads the waiting datagrams of a datagram socket, at most this many a call: a sender that
// floods the socket as fast as it is read would otherwise keep the call from returning, and
// every other socket would starve. The rest waits for the next call. Returns how many it read.
constexpr int kDatagramsPerReceive = 128;
int ReceiveUDP(zqSocket* socket);
// The stream packets one poll hands on: at most kStreamPacketsPerReceive of one socket at a
// time and kStreamPacketsPerPoll in all, so that a client flooding small packets costs each
// frame a bounded share. The rest waits, in order, in the socket's store for the next poll
// (a socket whose poll's share is spent reads nothing more from its connection).
constexpr int kStreamPacketsPerReceive = 16;
constexpr int kStreamPacketsPerPoll = 512;
constexpr int kStreamBytesPerReceive = 256 << 10;  // read from one connection at a time
// One poll, for as long as the outermost scope lives: the count starts afresh with it. A read
// or a server's step outside any scope is a poll of its own.
class NetworkPollScope {
 public:
  NetworkPollScope();
  ~NetworkPollScope();
  NetworkPollScope(const NetworkPollScope&) = delete;
  NetworkPollScope& operator=(const NetworkPollScope&) = delete;
};
// The stream packets handed on in the current poll (or the last one).
int NetworkPoll_StreamPackets();
int SendPacketWithHeader(zqSocket* socket, const void* data, int size);
// Client side of the handshake: 0 failed, 1 in progress, 2 completed.
int ProcessKFSHandshake(zqSocket* socket);
void Network_HexDump(const uint8_t* data, int size);

// Little-endian words of the wire formats.
inline uint32_t Packet_ReadU32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void Packet_WriteU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
