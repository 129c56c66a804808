/*
 * Runs a non-blocking TCP listener that holds one debugger connection and turns its byte stream
 * into whole packets. The owner calls Listen once and then Poll repeatedly; Poll accepts, reads
 * into the framer and hands finished packets to the callbacks. Send writes on the same connection
 * and may close it, as may a callback, so the loops test m_client again after such calls.
 * CloseConnection just marks the loss, and Poll raises the disconnected event.
 */
#include "network/DebugServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

uint32_t ReadU32(const uint8_t* p) {
  // Little-endian: the bytes DE C0 11 BE give 0xBE11C0DE. The last byte is cast first because
  // shifting it as an int could reach the sign bit.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void Log(const DebugServer::Events& events, const char* text) {
  if (events.log) events.log(events.user, text);
}

}  // namespace

void DebugPacketFramer::Feed(const uint8_t* bytes, size_t count) {
  m_pending.insert(m_pending.end(), bytes, bytes + count);
}

// Takes at most one packet per call, so callers repeat until kNeedMore or kDropped. With 24 bytes
// pending and a size word of 20, the packet gets 20 bytes and 4 stay for the next call; with 18
// pending nothing is removed.
DebugPacketFramer::Result DebugPacketFramer::Next(std::vector<uint8_t>* packet, const char** reason) {
  const size_t have = m_pending.size();
  // Each word is judged as soon as it is there, so garbage never waits for more bytes.
  if (have >= 4 && ReadU32(m_pending.data()) != kDebugPacketMagic) {
    *reason = "wrong magic";
  } else if (have >= 8 && ReadU32(m_pending.data() + 4) != kDebugPacketConstant) {
    *reason = "not a debugger packet";
  } else if (have >= 12 && ReadU32(m_pending.data() + 8) < kDebugPacketHeaderSize) {
    *reason = "size smaller than the header";
  } else if (have >= 12 && ReadU32(m_pending.data() + 8) > kDebugPacketMaxSize) {
    *reason = "size beyond the limit";
  } else {
    if (have < 12) return kNeedMore;
    const uint32_t size = ReadU32(m_pending.data() + 8);
    if (have < size) return kNeedMore;
    packet->assign(m_pending.begin(), m_pending.begin() + size);
    m_pending.erase(m_pending.begin(), m_pending.begin() + size);
    return kPacket;
  }
  // The stream has lost its framing: nothing after this point can be trusted.
  m_pending.clear();
  return kDropped;
}

DebugServer::~DebugServer() { Shutdown(); }

// Starts from a full Shutdown, so listening again also drops a current debugger, without a
// disconnected event. An empty or null address means loopback.
bool DebugServer::Listen(const char* address, uint16_t port) {
  Shutdown();
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (inet_pton(AF_INET, address && *address ? address : "127.0.0.1", &sa.sin_addr) != 1) return false;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return false;
  }
  // With port 0 the system picks the port, so the number is read back from the socket for Port().
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  m_port = ntohs(sa.sin_port);
  // Poll accepts in a loop until accept4 fails, so a blocking listener would hang it once no
  // client is waiting.
  SetNonBlocking(fd);
  m_listen = fd;
  return true;
}

void DebugServer::CloseConnection() {
  if (m_client >= 0) {
    close(m_client);
    m_client = -1;
    m_lostConnection = true;
  }
  // Half a packet from the old connection must not be joined to the first bytes of the next one.
  m_framer.Clear();
}

void DebugServer::Shutdown() {
  if (m_client >= 0) close(m_client);
  m_client = -1;
  if (m_listen >= 0) close(m_listen);
  m_listen = -1;
  m_port = 0;
  // Unlike CloseConnection, this clears the mark, so a deliberate shutdown raises no disconnected
  // event.
  m_lostConnection = false;
  m_framer.Clear();
}

void DebugServer::Poll(const Events& events) {
  if (m_listen < 0) return;
  for (;;) {
    const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) break;
    if (m_client >= 0) {
      // One debugger at a time.
      Log(events, "DebugServer: refused a second debugger connection\n");
      close(fd);
      continue;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_client = fd;
    m_lostConnection = false;
    m_framer.Clear();
    if (events.connected) events.connected(events.user);
  }
  uint8_t chunk[4096];
  while (m_client >= 0) {
    const ssize_t n = recv(m_client, chunk, sizeof chunk, 0);
    if (n > 0) {
      m_framer.Feed(chunk, static_cast<size_t>(n));
      std::vector<uint8_t> packet;
      const char* reason = "";
      for (;;) {
        const DebugPacketFramer::Result r = m_framer.Next(&packet, &reason);
        if (r == DebugPacketFramer::kNeedMore) break;
        if (r == DebugPacketFramer::kDropped) {
          char line[128];
          std::snprintf(line, sizeof line, "DebugServer: dropped a bad packet (%s)\n", reason);
          Log(events, line);
          // The framer is already empty, but the connection stays open and the next bytes received
          // are judged as a fresh packet start.
          break;
        }
        if (events.packet) events.packet(events.user, packet.data(), static_cast<uint32_t>(packet.size()));
        // The packet callback may have closed the connection, for instance through a failed Send;
        // the outer loop then ends too.
        if (m_client < 0) break;
      }
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0 && errno == EINTR) continue;
    CloseConnection();  // orderly close or a hard error
  }
  if (m_lostConnection) {
    // Cleared before the callback, so that a Poll made from inside it does not report the same
    // loss twice.
    m_lostConnection = false;
    if (events.disconnected) events.disconnected(events.user);
  }
}

// The socket is non-blocking, so a full send buffer is waited out with poll, up to 5 seconds at a
// time. That limit starts anew after progress, so a slow but reading debugger can hold the caller
// longer.
bool DebugServer::Send(const uint8_t* bytes, size_t count) {
  size_t sent = 0;
  while (m_client >= 0 && sent < count) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // could end the process.
    const ssize_t n = send(m_client, bytes + sent, count - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A debugger that stops reading for this long is treated as gone.
      pollfd p{m_client, POLLOUT, 0};
      if (poll(&p, 1, 5000) > 0) continue;
    }
    CloseConnection();
    return false;
  }
  return m_client >= 0;
}
