#pragma once
// Test support shared by the network tests (and the flood tool): console and event capture,
// plain peers on loopback, and bounded waits that poll instead of sleeping.
#include "network/NetworkServices.h"
#include "network/Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace network_test {

inline std::mutex& ConsoleMutex() {
  static std::mutex m;
  return m;
}
inline std::string& ConsoleText() {
  static std::string text;
  return text;
}

// Collects the console lines while alive.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    Clear();
    NetworkConsole_SetSink([](const char* text) {
      std::lock_guard<std::mutex> lock(ConsoleMutex());
      ConsoleText() += text;
    });
  }
  ~ConsoleCapture() { NetworkConsole_SetSink(nullptr); }
  std::string Text() const {
    std::lock_guard<std::mutex> lock(ConsoleMutex());
    return ConsoleText();
  }
  bool Has(const std::string& part) const { return Text().find(part) != std::string::npos; }
  void Clear() {
    std::lock_guard<std::mutex> lock(ConsoleMutex());
    ConsoleText().clear();
  }
};

struct Event {
  enum Kind { kData, kConnect, kDisconnect, kConnectResult } kind;
  int id = -1;
  int socket = -1;
  int port = 0;
  int otherPort = 0;
  std::string ip;
  std::string bytes;
  int messageType = -1;
  bool succeeded = false;
};

inline std::vector<Event>& Events() {
  static std::vector<Event> events;
  return events;
}

// Records the networking events while alive.
class EventRecorder {
 public:
  EventRecorder() {
    Events().clear();
    NetworkEventSink sink;
    sink.data = [](int id, const uint8_t* bytes, int size, int messageType) {
      Event e{Event::kData};
      e.id = id;
      e.bytes.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
      e.messageType = messageType;
      Events().push_back(e);
    };
    sink.connection = [](int server, int socket, int port, int otherPort, const char* ip, bool connected) {
      Event e{connected ? Event::kConnect : Event::kDisconnect};
      e.id = server;
      e.socket = socket;
      e.port = port;
      e.otherPort = otherPort;
      e.ip = ip;
      Events().push_back(e);
    };
    sink.connectResult = [](int socket, bool succeeded) {
      Event e{Event::kConnectResult};
      e.socket = socket;
      e.succeeded = succeeded;
      Events().push_back(e);
    };
    Network_SetEventSink(&sink);
  }
  ~EventRecorder() { Network_SetEventSink(nullptr); }
  const std::vector<Event>& All() const { return Events(); }
  int Count(Event::Kind kind) const {
    int n = 0;
    for (const Event& e : Events()) n += e.kind == kind;
    return n;
  }
};

// Runs `step` until `done` holds or `ms` have passed, waiting on `fds` between steps.
inline bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done,
                      const std::vector<int>& fds, int ms = 2000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    step();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::vector<pollfd> p;
    for (int fd : fds) p.push_back(pollfd{fd, POLLIN, 0});
    poll(p.data(), p.size(), 5);
  }
}

inline int LocalPort(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in&>(ss).sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6&>(ss).sin6_port);
}

// A TCP port that was free a moment ago: nothing listens there (unless something takes it).
inline int FreePort() {
  const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  const int port = LocalPort(fd);
  close(fd);
  return port;
}

// A plain blocking TCP peer connected to host:port (127.0.0.1 or ::1); -1 on failure.
inline int ConnectPeer(const char* host, int port) {
  sockaddr_storage ss{};
  socklen_t len;
  if (std::string(host).find(':') != std::string::npos) {
    auto& a = reinterpret_cast<sockaddr_in6&>(ss);
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET6, host, &a.sin6_addr);
    len = sizeof a;
  } else {
    auto& a = reinterpret_cast<sockaddr_in&>(ss);
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host, &a.sin_addr);
    len = sizeof a;
  }
  const int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (connect(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads exactly n bytes from a blocking peer (its receive time-out bounds the wait).
inline std::string ReadPeer(int fd, size_t n) {
  std::string out;
  char buf[4096];
  while (out.size() < n) {
    const ssize_t r = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
    if (r <= 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  return out;
}

inline bool SendPeer(int fd, const std::string& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// A headered packet as the wire carries it.
inline std::string Headered(const std::string& payload, uint32_t size, uint32_t tag = 0xDEADC0DEu) {
  std::string out(12, '\0');
  const uint32_t words[3] = {tag, 12, size};
  for (int w = 0; w < 3; ++w) {
    for (int b = 0; b < 4; ++b) out[static_cast<size_t>(w * 4 + b)] = static_cast<char>(words[w] >> (8 * b));
  }
  return out + payload;
}
inline std::string Headered(const std::string& payload) {
  return Headered(payload, static_cast<uint32_t>(payload.size()));
}

// Runs `step` until none of `fds` has anything to read for 20 ms (at most `rounds` times).
inline void Settle(const std::function<void()>& step, const std::vector<int>& fds, int rounds = 1000) {
  for (int i = 0; i < rounds; ++i) {
    step();
    std::vector<pollfd> p;
    for (int fd : fds) p.push_back(pollfd{fd, POLLIN, 0});
    if (poll(p.data(), p.size(), 20) <= 0) return;
  }
}

// A plain datagram peer on 127.0.0.1.
class UdpPeer {
 public:
  // Bound to `address` (any of 127.0.0.0/8) and `at` (0: a free port).
  explicit UdpPeer(const char* address = "127.0.0.1", int at = 0) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    a.sin_port = htons(static_cast<uint16_t>(at));
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    port = LocalPort(fd);
  }
  ~UdpPeer() { close(fd); }
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;

  bool Send(int toPort, const std::string& bytes) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(toPort));
    return sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
           static_cast<ssize_t>(bytes.size());
  }
  // The next datagram that arrives within `ms`, with its sender's port.
  std::optional<std::string> Receive(int ms = 1000, int* fromPort = nullptr) const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return std::nullopt;
    std::string out(65536, '\0');
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t r = recvfrom(fd, out.data(), out.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
    if (r < 0) return std::nullopt;
    out.resize(static_cast<size_t>(r));
    if (fromPort) *fromPort = ntohs(from.sin_port);
    return out;
  }

  int fd = -1;
  int port = 0;
};

// One socket on a port of every address of the machine: it catches what is sent to any address
// of 127.0.0.0/8 at that port, and tells the address each datagram was sent to and when it
// crossed (the kernel's time, nanoseconds).
class ReplyCatcher {
 public:
  ReplyCatcher() : peer_("0.0.0.0") {
    const int on = 1;
    const int room = 4 << 20;
    setsockopt(peer_.fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    setsockopt(peer_.fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    setsockopt(peer_.fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    port = peer_.port;
  }
  // Takes everything that has arrived into `to` and `times`; returns how many. With `from` set,
  // only what that port sent counts: the port is the machine's, and another process's datagram
  // may reach it.
  int Drain() {
    int n = 0;
    for (;; ++n) {
      char bytes[2048];
      char control[256];
      iovec io{bytes, sizeof bytes};
      sockaddr_storage source{};
      msghdr m{};
      m.msg_name = &source;
      m.msg_namelen = sizeof source;
      m.msg_iov = &io;
      m.msg_iovlen = 1;
      m.msg_control = control;
      m.msg_controllen = sizeof control;
      if (recvmsg(peer_.fd, &m, MSG_DONTWAIT) < 0) return n;
      if (from != 0 && SourcePort(source) != from) {
        --n;
        continue;
      }
      for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
          in_pktinfo info{};
          std::memcpy(&info, CMSG_DATA(c), sizeof info);
          ++to[ntohl(info.ipi_addr.s_addr)];
        } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS) {
          timespec ts{};
          std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
          times.push_back(static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec);
        }
      }
    }
  }
  // The most datagrams that crossed within any one second.
  size_t MostInASecond() {
    std::sort(times.begin(), times.end());
    size_t most = 0;
    for (size_t k = 0, from = 0; k < times.size(); ++k) {
      while (times[from] <= times[k] - 1000000000) ++from;
      most = std::max(most, k - from + 1);
    }
    return most;
  }

  int port = 0;
  int from = 0;  // the one port whose datagrams count (0: any)
  std::map<uint32_t, int> to;  // by the address sent to, host order
  std::vector<int64_t> times;

 private:
  static int SourcePort(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return 0;
  }
  UdpPeer peer_;
};

}  // namespace network_test
