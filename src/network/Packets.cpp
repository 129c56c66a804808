/*
 * Turns received bytes into packets and hands them to a server or to the event hook, and builds
 * the headered packets that go out. ReceiveStream and ReceiveUDP read a socket and pass the bytes
 * to UnpackKFS, which joins them with the socket's partial store, cuts off one packet per call and
 * keeps an unfinished rest for later. WebSocket data goes through its own frame parsing or client
 * first. Limits per receive and per poll bound the work for a busy peer. The client side of the
 * engine handshake is a step machine that is called again until it succeeds or fails.
 */
#include "network/Packets.h"

#include "network/NetworkServices.h"
#include "network/ReliableUdp.h"
#include "network/Server.h"
#include "network/Socket.h"
#include "network/SocketTable.h"
#include "network/WebSocket.h"
#include "network/WebSocketClient.h"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int g_pollStreamPackets = 0;  // handed on since the poll began
int g_pollDepth = 0;          // scopes open

// Empties the store and reports the failure, but does not close the socket; that is left to the
// callers that get kUnpackBroken.
KFSUnpack OverBudget(zqSocket* s, size_t size) {
  NetworkConsole_Print(
      "Socket(%d): %zu bytes of an incomplete packet would pass the %zu-byte budget of all connections' stores; "
      "closing the connection\n",
      s->m_id, size, NetworkStore_Budget());
  s->m_partialLength = 0;
  return kUnpackBroken;
}

// Moves the working bytes to the front of the partial-packet store for the next read.
KFSUnpack SavePartial(zqSocket* s, const uint8_t* from, const uint8_t* to) {
  const size_t count = static_cast<size_t>(to - from);
  const uint8_t* store = s->m_partial.data();
  // After a join, the working bytes lie in the store itself. Source and target may then overlap,
  // which memmove allows, and the store must not grow here because that could move the bytes that
  // from points to.
  if (!s->m_partial.empty() && from >= store && from <= store + s->m_partial.size()) {
    std::memmove(s->m_partial.data(), from, count);  // already inside the store
  } else {
    // Grow comes before the copy: it makes the room and charges it to the budget shared by all
    // connections, and a refusal breaks this connection.
    if (!s->m_partialCharge.Grow(s->m_partial, count)) return OverBudget(s, count);
    if (count) std::memcpy(s->m_partial.data(), from, count);
  }
  s->m_partialLength = static_cast<int32_t>(count);
  return kUnpackNone;
}

KFSUnpack Broken(zqSocket* s, const char* what, uint32_t value) {
  NetworkConsole_Print("Socket(%d): %s %d is out of range; closing the connection\n", s->m_id, what,
                       static_cast<int32_t>(value));
  s->m_partialLength = 0;
  return kUnpackBroken;
}

// The packet is all working bytes.
KFSUnpack TakeAll(const uint8_t* w, const uint8_t* we, const uint8_t** start, const uint8_t** end,
                  const uint8_t** packet, int* size) {
  *packet = w;
  *size = static_cast<int>(we - w);
  *start = *end = we;
  return kUnpackPacket;
}

// Consumes length bytes but hands out body, which may be a part of them. For a 5-byte payload with
// a 12-byte header, length is 17 and body starts at w + 12. The packet is not copied: it points
// into the receive buffer or the store, so it has to be used before either is written again.
KFSUnpack TakeFront(const uint8_t* w, const uint8_t* we, int64_t length, const uint8_t* body, int bodySize,
                    const uint8_t** start, const uint8_t** end, const uint8_t** packet, int* size) {
  *packet = body;
  *size = bodySize;
  *start = w + length;
  *end = we;
  return kUnpackPacket;
}

// Clears *alive when the server reports that the client is gone; s must not be touched after that.
// Without a server the packet becomes a data event and *alive keeps its value.
void Deliver(zqSocket* s, zqServer* server, const uint8_t* packet, int size, int messageType, bool* alive) {
  if (server) {
    *alive = server->HandlePacket(s, packet, size, messageType);
  } else {
    s->PostData(size, packet, messageType);
  }
}

// Every packet of one WebSocket message; false when the receiver no longer exists.
bool DeliverMessage(zqSocket* s, zqServer* server, const uint8_t* message, size_t length, bool text, bool* broken) {
  const uint8_t* start = message;
  const uint8_t* end = message + length;
  const uint8_t* packet = nullptr;
  int size = 0;
  for (;;) {
    // A message may hold several packets, so it is unpacked until nothing complete remains. An
    // unfinished end is kept in the partial store and joined with the next message.
    const KFSUnpack r = UnpackKFS(s, &start, &end, &packet, &size);
    if (r == kUnpackNone) return true;
    if (r == kUnpackBroken) {
      *broken = true;
      // True because the receiver still exists; the caller learns from *broken that it has to end
      // the client.
      return true;
    }
    ++g_pollStreamPackets;
    bool alive = true;
    Deliver(s, server, packet, size, text ? 2 : 1, &alive);
    if (!alive) return false;
  }
}

bool ReceiveWebSocketClient(zqSocket* s, zqServer* server) {
  WebSocketClient* client = s->m_webSocketClient;
  const uint8_t* data = nullptr;
  size_t length = 0;
  bool text = false;
  if (!client || !client->Receive(&data, &length, &text)) return false;
  // A flooding server costs each frame a bounded share; the rest waits for the next poll.
  const int64_t began = Network_Now();
  int handed = 0;
  do {
    const uint8_t* start = data;
    const uint8_t* end = data + length;
    const uint8_t* packet = nullptr;
    int size = 0;
    if (UnpackKFS(s, &start, &end, &packet, &size) != kUnpackPacket) {
      NetworkConsole_Print("Got a WebSocket message, but UnpackKFS() didn't like it, dropping!\n");
      // In a do-while this jumps to the condition, so a dropped message still counts toward the
      // limit and the next one is fetched.
      continue;
    }
    bool alive = true;
    Deliver(s, server, packet, size, text ? 2 : 1, &alive);
    // The receiver is gone, so the loop condition, which would use client again, must not run.
    if (!alive) return true;
  } while (++handed < kWebSocketMessagesPerPoll && Network_Now() - began < kWebSocketPollMicros &&
           client->Receive(&data, &length, &text));
  return true;
}

enum class Upgrade { kWaiting, kDone, kGone };

// A client still sending its upgrade request: the request gathers in the partial store until
// its blank line (the bytes after it are frames already, left at *start) or its limit.
Upgrade GatherUpgradeRequest(zqSocket* s, zqServer* server, uint8_t** start, uint8_t* end) {
  const size_t old = static_cast<size_t>(s->m_partialLength);
  // The store holds less than the limit whenever this runs, since a request that reaches it
  // without a blank line is refused below. The subtraction therefore cannot wrap.
  const size_t add = std::min(static_cast<size_t>(end - *start), kUpgradeRequestLimit - old);
  if (!s->m_partialCharge.Grow(s->m_partial, old + add)) {
    OverBudget(s, old + add);
    server->FailUpgrade(s, "its request would pass the budget of all connections' stores");
    return Upgrade::kGone;
  }
  std::memcpy(s->m_partial.data() + old, *start, add);
  const size_t have = old + add;
  s->m_partialLength = static_cast<int32_t>(have);
  static const char kBlankLine[] = "\r\n\r\n";
  // Backs up three bytes, because the blank line may be split between reads. With 100 bytes stored
  // that end in the first three of its four characters, the search starts at 97 and finds it once
  // the last one arrives.
  const uint8_t* from = s->m_partial.data() + (old > 3 ? old - 3 : 0);
  const uint8_t* stop = s->m_partial.data() + have;
  const uint8_t* blank = std::search(from, stop, kBlankLine, kBlankLine + 4);
  // Input that does not begin with GET is not waited for: everything gathered goes to
  // UpgradeWebSocket at once, which decides on it.
  const bool notHttp = have >= 3 && std::memcmp(s->m_partial.data(), "GET", 3) != 0;
  if (blank == stop && !notHttp) {
    if (have < kUpgradeRequestLimit) return Upgrade::kWaiting;
    server->FailUpgrade(s, "the request passed 16384 bytes without its end");
    return Upgrade::kGone;
  }
  // The length counts from the start of the store, so the bytes of earlier reads are taken off
  // before *start moves. With 100 stored, 60 new and the request ending at 140, *start advances by
  // 40 and the last 20 bytes are parsed as frames.
  const size_t length = blank == stop ? have : static_cast<size_t>(blank + 4 - s->m_partial.data());
  *start += length - old;
  s->m_partialLength = 0;  // the request is answered from the store, which is free again after
  return server->UpgradeWebSocket(s, s->m_partial.data(), static_cast<int>(length)) ? Upgrade::kDone : Upgrade::kGone;
}

// The frames a server's WebSocket client sent; a close or a hostile frame ends the client.
bool ReceiveWebSocketFrames(zqSocket* s, zqServer* server, int got) {
  uint8_t* start = s->m_receive.data();
  uint8_t* end = start + got;
  if (s->m_server && s->m_state == kClientAwaitingUpgrade) {
    // Waiting: every byte is in the store. Gone: the client was refused and freed.
    if (GatherUpgradeRequest(s, s->m_server, &start, end) != Upgrade::kDone) return true;
  }
  for (;;) {
    const uint8_t* message = nullptr;
    size_t length = 0;
    bool text = false;
    const WebSocketParse r = ParseWebSocketFrames(s, &start, &end, &message, &length, &text);
    if (r == WebSocketParse::kNone) return true;
    if (r != WebSocketParse::kMessage) return false;
    bool broken = false;
    // The client no longer exists, so this returns without touching s; true keeps it from being
    // reported as a connection to end.
    if (!DeliverMessage(s, server, message, length, text, &broken)) return true;
    if (broken) return false;
  }
}

// A handshake step whose bytes have not all come yet: 0 (failed) once it has waited longer
// than the connect timeout, else 1 (still in progress).
int HandshakeWaits(const zqSocket* s, int step) {
  // The clock is in microseconds and the limit in milliseconds, rounded down. With the default of
  // 50000, a wait of 50,000,999 microseconds still goes on and 50,001,000 fails.
  if ((Network_Now() - s->m_handshakeStepStart) / 1000 <= g_network_connect_timeout) return 1;
  NetworkConsole_Print("Socket(%d): Handshake step %d timed out (start=%lld, now=%lld).\n", s->m_id, step,
                       static_cast<long long>(s->m_handshakeStepStart), static_cast<long long>(Network_Now()));
  return 0;
}

}  // namespace

// Yields at most one packet and moves *start past it, so stream callers repeat with the same
// pointers until kUnpackNone. After a join those pointers refer to the store and no longer to the
// caller's buffer, and m_partialLength is 0 until a rest is saved again.
KFSUnpack UnpackKFS(zqSocket* s, const uint8_t** start, const uint8_t** end, const uint8_t** packet, int* size) {
  const uint8_t* w = *start;
  const uint8_t* we = *end;
  if (s->m_partialLength > 0) {
    const size_t add = static_cast<size_t>(we - w);
    const size_t joined = static_cast<size_t>(s->m_partialLength) + add;
    if (!s->m_partialCharge.Grow(s->m_partial, joined)) return OverBudget(s, joined);
    if (add) std::memcpy(s->m_partial.data() + s->m_partialLength, w, add);
    w = s->m_partial.data();
    we = w + joined;
    s->m_partialLength = 0;
  }
  const int64_t have = we - w;
  const bool datagram = SocketType_IsDatagram(s->m_type);
  // A server's client that still owes its handshake reply is held to exactly that many bytes,
  // before the raw and header rules apply. Whatever follows the reply stays for the next call.
  if (s->m_server && s->m_state == kClientAwaitingReply) {
    if (have < kHandshakeReplySize) return SavePartial(s, w, we);
    return TakeFront(w, we, kHandshakeReplySize, w, kHandshakeReplySize, start, end, packet, size);
  }
  // Raw streams have no packet borders, so whatever has arrived is one packet.
  if ((SocketType_IsStream(s->m_type) && s->m_raw) || (s->m_server && s->m_state == kClientAwaitingUpgrade)) {
    if (have == 0) return kUnpackNone;
    return TakeAll(w, we, start, end, packet, size);
  }
  // With 20 bytes and a payload size of 5, the packet is the 5 bytes after the header, *start
  // moves by 17, and the next call finds 3 bytes, too few for a header, and saves them.
  if (have >= 12) {
    const uint32_t tag = Packet_ReadU32(w);
    const uint32_t headerSize = Packet_ReadU32(w + 4);
    const uint32_t word = Packet_ReadU32(w + 8);
    if (tag == kPacketTag && headerSize == 12) {
      // Read as signed, a size word of 0x80000000 or more turns negative and is refused with the
      // oversized ones.
      const int32_t payload = static_cast<int32_t>(word);
      if (payload < 0 || payload > kPacketMaxSize) {
        // A stream cannot find the next packet after a bad size, so it is broken. A datagram has
        // its own borders and falls through to be handed on whole, header included.
        if (!datagram) return Broken(s, "Packet size", word);
      } else if (have >= 12 + static_cast<int64_t>(payload)) {
        return TakeFront(w, we, 12 + payload, w + 12, payload, start, end, packet, size);
      }
    } else if (tag == kDebuggerPacketTag && headerSize == kDebuggerPacketHeaderSize) {
      if (word < kDebuggerPacketHeaderSize || word > static_cast<uint32_t>(kPacketMaxSize)) {
        if (!datagram) return Broken(s, "Debugger packet size", word);
      } else if (have >= static_cast<int64_t>(word)) {
        // Here the size word counts the header too, and the header is kept in the packet, unlike
        // the 12-byte one above.
        return TakeFront(w, we, word, w, static_cast<int>(word), start, end, packet, size);
      }
    } else if (!datagram) {
      NetworkConsole_Print(
          "WARNING: Discarding malformed data on socket %d - are you mixing raw/non-raw network APIs?\n", s->m_id);
      // The bytes are dropped rather than saved, but the connection stays open.
      return kUnpackNone;
    }
  }
  // A datagram is not kept for joining with a later one: without a complete headered packet in it,
  // all its bytes are the packet.
  if (datagram) {
    if (have == 0) return kUnpackNone;
    return TakeAll(w, we, start, end, packet, size);
  }
  return SavePartial(s, w, we);
}

bool ReceiveStream(zqSocket* s, zqServer* server) {
  const bool webSocket = s->m_type == eSocketType_ws || s->m_type == eSocketType_wss;
  if (webSocket && !s->m_server) return ReceiveWebSocketClient(s, server);
  SocketMutexLock lock;  // the poll's count is shared
  const NetworkPollScope poll;
  // Unread bytes stay in the system's socket buffer, which in TCP slows the sender down once it is
  // full.
  if (g_pollStreamPackets >= kStreamPacketsPerPoll) return true;  // the connection keeps the rest
  int got = 0;
  if (!s->m_backlog) {
    int available = s->BytesAvailable();
    if (available <= 0 || s->m_receive.empty()) return false;
    // What a read takes and is not handed on waits in the store, moved up at every poll: a
    // flooding peer's bytes stay in its connection instead.
    available = std::min(available, kStreamBytesPerReceive);
    while (available > 0) {
      if (static_cast<int>(s->m_receive.size()) - got < available) {
        s->m_receive.resize(static_cast<size_t>(got) + static_cast<size_t>(available) + 16384);
      }
      const int r = s->Read(s->m_receive.data() + got, available, 0);
      if (r <= 0) break;
      got += r;
      // A short read means the connection is drained for now, so asking again would gain nothing.
      if (r < available) break;
      available = std::min(s->BytesAvailable(), kStreamBytesPerReceive - got);
    }
    if (got == 0) return false;
    if (webSocket) return ReceiveWebSocketFrames(s, server, got);
  }
  // With a backlog, the working bytes are the store's alone: the connection is read once they
  // are handed on.
  s->m_backlog = false;
  const uint8_t* start = s->m_receive.data();
  const uint8_t* end = start + got;
  const uint8_t* packet = nullptr;
  int size = 0;
  for (int handed = 0;; ++handed) {
    // The first pass goes straight to UnpackKFS, as a spent poll budget has already returned
    // above. Bytes left in the store by an earlier receive are thus joined before SavePartial
    // could overwrite them.
    if ((handed == kStreamPacketsPerReceive || g_pollStreamPackets >= kStreamPacketsPerPoll) && start != end) {
      if (SavePartial(s, start, end) == kUnpackBroken) {
        s->Close();
        return false;
      }
      // Complete packets may be waiting in the store, so the next call must unpack them even if
      // the socket has nothing new to read.
      s->m_backlog = true;
      return true;
    }
    const KFSUnpack r = UnpackKFS(s, &start, &end, &packet, &size);
    if (r == kUnpackNone) return true;
    if (r == kUnpackBroken) {
      s->Close();
      return false;
    }
    ++g_pollStreamPackets;
    bool alive = true;
    Deliver(s, server, packet, size, -1, &alive);
    if (!alive) return true;  // the server dropped this client: nothing of it is left to read
  }
}

NetworkPollScope::NetworkPollScope() {
  // Scopes nest: the outermost one starts the count at zero, and the scope inside ReceiveStream
  // then adds to it. Called outside any scope, ReceiveStream gets a budget of its own.
  if (g_pollDepth++ == 0) g_pollStreamPackets = 0;
}
NetworkPollScope::~NetworkPollScope() { --g_pollDepth; }
int NetworkPoll_StreamPackets() { return g_pollStreamPackets; }

int ReceiveUDP(zqSocket* s) {
  int received = 0;
  for (; received < kDatagramsPerReceive; ++received) {
    const int waiting = s->BytesAvailable();
    if (static_cast<size_t>(waiting) > s->m_receive.size()) s->m_receive.resize(static_cast<size_t>(waiting));
    if (s->m_receive.empty()) return received;
    const char* address = nullptr;
    int port = 0;
    const int r = s->ReceiveFrom(s->m_receive.data(), static_cast<int>(s->m_receive.size()), MSG_DONTWAIT, &address,
                                 &port);
    if (r <= 0) return received;
    // The sender is stored before the packet is posted, so the socket's address and port belong to
    // the datagram being handled.
    std::snprintf(s->m_address, sizeof s->m_address, "%s", address ? address : "");
    s->m_port = port;
    const uint8_t* start = s->m_receive.data();
    const uint8_t* end = start + r;
    if (s->m_reliableUDP) {
      int payload = 0;
      // On success payload is the offset of the user's bytes behind the reliable header. On false
      // there is nothing to deliver, but the datagram still counts toward the limit.
      if (!RelyUnpack(s->m_id, start, r, s->m_address, s->m_port, &payload)) continue;
      start += payload;
      if (start == end) {  // an empty reliable payload is still one message
        // UnpackKFS answers kUnpackNone for zero bytes, so this message is posted directly.
        s->PostData(0, start, -1);
        continue;
      }
    }
    const uint8_t* packet = nullptr;
    int size = 0;
    if (UnpackKFS(s, &start, &end, &packet, &size) == kUnpackPacket) s->PostData(size, packet, -1);
  }
  return received;
}

void zqSocket::PostData(int size, const uint8_t* packet, int messageType) {
  if (g_network_debug) {
    NetworkConsole_Print("RCV : ");
    Network_HexDump(packet, size);
  }
  Network_PostDataEvent(m_id, packet, size, messageType);
}

// Header and payload are joined in m_send, which grows but does not shrink, and go out in one
// Write. The result is Write's, which is given the header too: 5 bytes of data are a write of 17.
int SendPacketWithHeader(zqSocket* s, const void* data, int size) {
  if (size < 0) return -1;
  if (g_network_debug) {
    NetworkConsole_Print("WRI : ");
    Network_HexDump(static_cast<const uint8_t*>(data), size);
  }
  const size_t total = 12 + static_cast<size_t>(size);
  if (s->m_send.size() < total) s->m_send.resize(total);
  Packet_WriteU32(s->m_send.data(), kPacketTag);
  Packet_WriteU32(s->m_send.data() + 4, 12);
  Packet_WriteU32(s->m_send.data() + 8, static_cast<uint32_t>(size));
  // Skipped for an empty packet, whose data pointer may be null.
  if (size) std::memcpy(s->m_send.data() + 12, data, static_cast<size_t>(size));
  return s->Write(s->m_send.data(), static_cast<int>(total));
}

int zqSocket::SendUDP(const char* host, int port, const void* data, int size, bool withHeader) {
  if (size < 0) return -1;
  const int header = withHeader ? 12 : 0;
  const size_t total = static_cast<size_t>(header) + static_cast<size_t>(size);
  if (m_send.size() < total) m_send.resize(total);
  if (withHeader) {
    Packet_WriteU32(m_send.data(), kPacketTag);
    Packet_WriteU32(m_send.data() + 4, 12);
    Packet_WriteU32(m_send.data() + 8, static_cast<uint32_t>(size));
  }
  if (size) std::memcpy(m_send.data() + header, data, static_cast<size_t>(size));
  const int r = SendTo(host, port, m_send.data(), static_cast<int>(total));
  // Success reports the full datagram size, header included, whatever count SendTo gave.
  return r < 0 ? r : static_cast<int>(total);
}

// Returns 2 when the buffer is filled, 1 when the bytes are not there yet and 0 on failure. A
// stream is not read until all n bytes are available, so a wait consumes nothing and bytes beyond
// n stay for normal receiving. A WebSocket message must have exactly n bytes; any other length
// fails.
int zqSocket::ReadExact(void* buffer, int n) {
  if (m_type == eSocketType_ws || m_type == eSocketType_wss) {
    const uint8_t* data = nullptr;
    size_t length = 0;
    bool text = false;
    if (!m_webSocketClient || !m_webSocketClient->Receive(&data, &length, &text)) return 1;
    if (length != static_cast<size_t>(n)) return 0;
    std::memcpy(buffer, data, length);
    return 2;
  }
  if (BytesAvailable() < n) return 1;
  return Read(buffer, n, 0) == n ? 2 : 0;
}

// Returns 0 on failure, 1 while in progress and 2 when finished, and advances at most one step per
// call. The steps run 0, 1, 3: start the clock, check the greeting and reply, then check the
// answer. The messages call the last one step 2.
int ProcessKFSHandshake(zqSocket* s) {
  s->FlushSends();  // a blocking connect polls no socket but this one
  switch (s->m_handshakeStep) {
    case 0:
      s->m_handshakeStepStart = Network_Now();
      if (!s->m_handshakeWanted) {
        NetworkConsole_Print("ProcessKFSHandshake shouldn't happen %d\n", s->m_id);
        return 2;
      }
      NetworkConsole_Print("Starting KFS handshake for socket(%d) at t=%lld\n", s->m_id,
                           static_cast<long long>(s->m_handshakeStepStart));
      s->m_handshakeStep = 1;
      return 1;
    case 1: {
      uint8_t greeting[kHandshakeGreetingSize];
      const int r = s->ReadExact(greeting, kHandshakeGreetingSize);
      if (r == 1) return HandshakeWaits(s, 1);
      if (r == 0 || std::memcmp(greeting, kHandshakeGreeting, kHandshakeGreetingSize) != 0) {
        NetworkConsole_Print("Socket(%d): Handshake step 1 failed (format mismatch).\n", s->m_id);
        return 0;
      }
      uint8_t reply[kHandshakeReplySize] = {};
      Packet_WriteU32(reply, kHandshakeReplyWord1);
      Packet_WriteU32(reply + 4, kHandshakeReplyWord2);
      Packet_WriteU32(reply + 8, kHandshakeReplySize);
      if (s->m_type == eSocketType_ws || s->m_type == eSocketType_wss) {
        SendWebSocketPacket(s, reply, kHandshakeReplySize, false, false);
      } else {
        s->Write(reply, kHandshakeReplySize);
      }
      NetworkConsole_Print("Socket(%d): Handshake step 1 completed.\n", s->m_id);
      // The clock restarts, so waiting for the answer gets the full timeout however long the
      // greeting took.
      s->m_handshakeStepStart = Network_Now();
      s->m_handshakeStep = 3;
      return 1;
    }
    case 3: {
      uint8_t answer[kHandshakeAnswerSize];
      const int r = s->ReadExact(answer, kHandshakeAnswerSize);
      if (r == 1) return HandshakeWaits(s, 2);
      if (r == 2) {
        const uint32_t w1 = Packet_ReadU32(answer);
        const uint32_t w2 = Packet_ReadU32(answer + 4);
        const uint32_t w3 = Packet_ReadU32(answer + 8);
        if (w1 == kHandshakeAnswerWord1 && w2 == kHandshakeAnswerWord2 && w3 == kHandshakeAnswerSize) {
          NetworkConsole_Print("ProcessKFSHandshakeData2 returning true %d\n", s->m_id);
          NetworkConsole_Print("Socket(%d): Handshake completed.\n", s->m_id);
          return 2;
        }
        NetworkConsole_Print("ProcessKFSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", static_cast<int>(w1),
                             static_cast<int>(w2), static_cast<int>(w3));
      }
      NetworkConsole_Print("Socket(%d): Handshake step 2 failed (format mismatch).\n", s->m_id);
      return 0;
    }
    default:
      return 1;
  }
}

// Prints one line per 16 bytes: offset, hex values, then the characters. For 20 bytes the lines
// start at 00000000 and 00000010, the second with 4 values. A size of 0 prints nothing.
void Network_HexDump(const uint8_t* data, int size) {
  for (int offset = 0; offset < size; offset += 16) {
    const int run = std::min(16, size - offset);
    char part[16];
    std::string line;
    std::snprintf(part, sizeof part, "%08x", offset);
    line += part;
    line += " :: ";
    for (int i = 0; i < run; ++i) {
      std::snprintf(part, sizeof part, " %02x", data[offset + i]);
      line += part;
    }
    line += '\t';
    for (int i = 0; i < run; ++i) {
      // Kept unsigned because isalnum is undefined for negative values other than EOF, which bytes
      // from 0x80 up could become as plain char.
      const unsigned char c = data[offset + i];
      line += ' ';
      line += std::isalnum(c) ? static_cast<char>(c) : '.';
    }
    line += '\n';
    NetworkConsole_Print("%s", line.c_str());
  }
}
