// A bounded soak on loopback: one process serves a handshaking stream server, a WebSocket
// server and a reliable datagram socket; a second process runs 200 well-behaved clients and
// 200 hostile ones against them. Every well-behaved client must get back every packet it sent,
// in order, and the serving process must stay within its memory bound. KF_SOAK_SECONDS sets the
// length of the run (10 by default; 60 for the long soak).
#include "network/NetworkServices.h"
#include "network/NetworkTestSupport.h"
#include "network/Packets.h"
#include "network/ReliableUdp.h"
#include "network/Server.h"
#include "network/Socket.h"
#include "network/SocketTable.h"
#include "network/WebSocket.h"
#include "runtime/containers/Hash.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace Soak_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGood = 200;
// The hostile clients, 200 in all.
enum Kind { kWell, kSilent, kSlowLoris, kFlood, kOversized, kMalformed, kGarbage, kForgedAcks };
struct Share {
  Kind kind;
  int count;
};
constexpr Share kHostile[] = {{kSilent, 40}, {kSlowLoris, 40}, {kFlood, 20}, {kOversized, 40},
                              {kMalformed, 20}, {kGarbage, 20}, {kForgedAcks, 20}};
// What the serving process may hold at its peak (resident): 512 MiB, and under the address
// sanitizer as much again for its quarantine (256 MiB by default) and its shadow and redzones.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakMemoryLimitMiB = 1024;
#else
constexpr long kPeakMemoryLimitMiB = 512;
#endif

int SoakSeconds() {
  const char* s = std::getenv("KF_SOAK_SECONDS");
  const int n = s ? std::atoi(s) : 0;
  return n > 0 ? n : 10;
}

std::string U32(uint32_t v) {
  std::string out(4, '\0');
  for (int b = 0; b < 4; ++b) out[size_t(b)] = static_cast<char>(v >> (8 * b));
  return out;
}
std::string HandshakeReply() {
  return U32(kHandshakeReplyWord1) + U32(kHandshakeReplyWord2) + U32(kHandshakeReplySize) + U32(0);
}
const std::string kUpgrade =
    "GET / HTTP/1.1\r\nHost: soak\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// ---------------------------------------------------------------- the clients' process

struct Client {
  Kind kind = kWell;
  int index = 0;
  int fd = -1;
  bool connected = false, greeted = false, answered = false, closed = false;
  std::string in, out;  // bytes read and not yet used; bytes waiting to go
  int sent = 0, echoed = 0, misordered = 0;
  Clock::time_point next, opened;
  size_t dribbled = 0;
};

// A well-behaved client that hears no greeting this long connects again: with the listen backlog
// full, the kernel can complete a connection on the client's side that the server never sees.
constexpr auto kGreetingPatience = std::chrono::seconds(4);


int ConnectTo(int port, int type) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

void Flush(Client& c) {
  while (!c.out.empty()) {
    const ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN) c.closed = true;
      return;
    }
    c.out.erase(0, size_t(n));
  }
}

// The well-behaved client's packets: its index and a running number.
std::string Message(int index, int seq) { return "client " + std::to_string(index) + " packet " + std::to_string(seq); }

// Takes the echoed packets out of what a well-behaved client read.
void TakeEchoes(Client& c) {
  while (c.in.size() >= 12) {
    const uint32_t size = Packet_ReadU32(reinterpret_cast<const uint8_t*>(c.in.data()) + 8);
    if (c.in.size() < 12 + size_t(size)) return;
    if (c.in.substr(12, size) != Message(c.index, c.echoed)) ++c.misordered;
    ++c.echoed;
    c.in.erase(0, 12 + size_t(size));
  }
}

void Step(Client& c, Clock::time_point now, bool sending) {
  if (c.closed) return;
  if (c.kind != kSilent && c.kind != kFlood) {
    char buf[65536];
    for (;;) {
      const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) {
        c.in.append(buf, size_t(n));
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)) c.closed = true;
      break;
    }
  }
  if (c.kind == kMalformed) {
    // An upgrade, then a frame a client may not send (unmasked) with a length past every limit.
    if (!c.greeted) {
      c.out = kUpgrade + std::string("\x82\x7f\x7f\xff\xff\xff\xff\xff\xff\xff", 10);
      c.greeted = true;
    }
    Flush(c);
    return;
  }
  if (!c.greeted) {
    if (c.kind == kFlood && c.in.size() < size_t(kHandshakeGreetingSize)) {
      char buf[64];
      const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) c.in.append(buf, size_t(n));
    }
    if (c.kind == kSilent || c.in.size() < size_t(kHandshakeGreetingSize)) return;
    c.in.erase(0, size_t(kHandshakeGreetingSize));
    c.greeted = true;
    if (c.kind != kSlowLoris) c.out += HandshakeReply();
  }
  if (c.kind == kSlowLoris) {
    // One byte of the reply every half second: never done within the connect time-out.
    if (now >= c.next && c.dribbled < HandshakeReply().size()) {
      c.out += HandshakeReply()[c.dribbled++];
      c.next = now + std::chrono::milliseconds(500);
    }
    Flush(c);
    return;
  }
  if (c.kind == kWell && !c.answered) {
    if (c.in.size() < size_t(kHandshakeAnswerSize)) {
      Flush(c);
      return;
    }
    c.in.erase(0, size_t(kHandshakeAnswerSize));
    c.answered = true;
  }
  switch (c.kind) {
    case kWell:
      // One answered late, on a loaded machine, still sends once after the others stopped.
      if ((sending || c.sent == 0) && now >= c.next) {
        c.out += network_test::Headered(Message(c.index, c.sent++));
        c.next = now + std::chrono::milliseconds(50);
      }
      TakeEchoes(c);
      break;
    case kFlood:
      // Packets as fast as the connection takes them, never reading the echoes.
      if (c.out.size() < 65536) c.out += network_test::Headered(std::string(4000, 'f'));
      break;
    case kOversized:
      if (!c.answered) {
        c.out += U32(kPacketTag) + U32(12) + U32(0x7FFFFFFFu) + std::string(64, 'o');
        c.answered = true;
      }
      break;
    case kGarbage:
      if (now >= c.next) {
        c.out += "this is not a packet header at all";
        c.next = now + std::chrono::milliseconds(100);
      }
      break;
    default:
      break;
  }
  Flush(c);
}

// Forged acknowledgements and reliable packets from many ports at once, each datagram whole and
// with a right CRC.
void Forge(int fd, int udpPort, uint32_t* counter) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(udpPort));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  for (int k = 0; k < 2; ++k) {
    const uint32_t n = (*counter)++;
    std::string d = U32(0) + std::string(1, char(n % 3 == 0 ? kRelyReliable : kRelyAck)) + std::string(3, '\0') +
                    U32(n * 2654435761u);
    for (int id = 0; id < 16; ++id) d += U32(n * 40503u + uint32_t(id));
    d.replace(0, 4, U32(Hash_Crc32(d.data() + 4, d.size() - 4)));
    sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
}

// Runs every client; the exit code is the number of well-behaved clients that missed a packet
// (at most 100), and the counts go to standard output.
int RunClients(int tcpPort, int wsPort, int udpPort, int seconds) {
  std::vector<Client> clients;
  for (int i = 0; i < kGood; ++i) clients.push_back(Client{kWell, i});
  for (const Share& s : kHostile)
    for (int i = 0; i < s.count; ++i) clients.push_back(Client{s.kind, int(clients.size())});
  const Clock::time_point start = Clock::now();
  const Clock::time_point stopSending = start + std::chrono::seconds(seconds);
  const Clock::time_point hardEnd = stopSending + std::chrono::seconds(20);
  size_t opened = 0;
  uint32_t forged = 0;
  int reconnected = 0;
  for (;;) {
    const Clock::time_point now = Clock::now();
    // The server takes one connection a poll behind a backlog of 5: two new ones a round.
    for (int k = 0; k < 2 && opened < clients.size(); ++k, ++opened) {
      Client& c = clients[opened];
      c.fd = c.kind == kForgedAcks  ? socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)
             : c.kind == kMalformed ? ConnectTo(wsPort, SOCK_STREAM)
                                    : ConnectTo(tcpPort, SOCK_STREAM);
      c.next = c.opened = now;
    }
    for (Client& c : clients)
      if (c.kind == kWell && c.fd >= 0 && !c.greeted && !c.closed && now - c.opened > kGreetingPatience) {
        close(c.fd);
        c.fd = ConnectTo(tcpPort, SOCK_STREAM);
        c.in.clear();
        c.next = c.opened = now;
        ++reconnected;
      }
    const bool sending = now < stopSending;
    bool allEchoed = true;
    for (Client& c : clients) {
      if (c.fd < 0) continue;
      if (c.kind == kForgedAcks) {
        if (sending) Forge(c.fd, udpPort, &forged);
        continue;
      }
      Step(c, now, sending);
      if (c.kind == kWell && (c.echoed < c.sent || c.sent == 0 || c.closed)) allEchoed = allEchoed && c.closed;
    }
    if (!sending && (allEchoed || now >= hardEnd)) break;
    std::vector<pollfd> fds;
    for (const Client& c : clients)
      if (c.fd >= 0 && !c.closed && c.kind != kForgedAcks) fds.push_back(pollfd{c.fd, POLLIN, 0});
    poll(fds.data(), fds.size(), 10);
  }
  int missed = 0, sent = 0, closedHostile = 0, misordered = 0, greeted = 0, answered = 0, closedWell = 0;
  for (Client& c : clients) {
    if (c.kind == kWell) {
      greeted += c.greeted;
      answered += c.answered;
      closedWell += c.closed;
      sent += c.sent;
      misordered += c.misordered;
      if (c.closed || c.echoed != c.sent || c.misordered || c.sent == 0) ++missed;
    } else if (c.closed) {
      ++closedHostile;
    }
    if (c.fd >= 0) close(c.fd);
  }
  std::printf("soak clients: %d well-behaved sent %d packets, %d missed one, %d out of order; %d hostile, %d of "
              "them closed by the server; %u forged datagrams; %d connected again\n",
              kGood, sent, missed, misordered, int(clients.size()) - kGood, closedHostile, forged, reconnected);
  if (missed)
    std::printf("soak clients: of the well-behaved, %d were greeted, %d answered, %d closed\n", greeted, answered,
                closedWell);
  std::fflush(stdout);
  return std::min(missed, 100);
}

// ---------------------------------------------------------------- the serving process

zqServer* MakeServer(int32_t type) {
  const int slot = AllocSocketSlot();
  auto* server = new zqServer(false);
  g_SocketTable[slot].server = server;
  EXPECT_EQ(server->Init(type, 0, 1000), 0);
  sockaddr_in6 a{};
  socklen_t len = sizeof a;
  getsockname(server->m_socket->m_handle, reinterpret_cast<sockaddr*>(&a), &len);
  server->m_socket->m_port = ntohs(a.sin6_port);
  server->SetId(slot);
  return server;
}

int MakeReliableSocket() {
  const int slot = AllocSocketSlot();
  auto* s = new zqSocket(eSocketType_udp);
  s->m_id = slot;
  s->AllocReceiveBuffer(65536);
  EXPECT_EQ(s->CreateSocket(), 0);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  EXPECT_EQ(s->Bind(&any, sizeof any), 0);
  s->m_reliableUDP = true;
  g_SocketTable[slot].socket = s;
  return slot;
}

int Port(int fd) {
  sockaddr_in6 a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin6_port);
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

long PeakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
  return -1;
}

struct Counts {
  long packets = 0, connects = 0, disconnects = 0;
  int accepted = 0;  // stream connections taken off a listening socket (kept or refused)
  int answeredForgers = 0;
};
Counts g_counts;

// The console's lines counted, not shown: each accepted connection says "Client(n) Connected"
// or "Client Refused".
void Quiet(const char* line) {
  if ((std::strncmp(line, "Client(", 7) == 0 && std::strstr(line, ") Connected: ")) ||
      std::strncmp(line, "Client Refused: ", 16) == 0)
    ++g_counts.accepted;
}

}  // namespace
}  // namespace Soak_test

TEST(NetworkSoak, HostileClientsLeaveEveryWellBehavedClientAllItsPackets) {
  using namespace Soak_test;
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 1100 && files.rlim_max >= 1100) {
    files.rlim_cur = 1100;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  FreeAllSockets();
  Rely_Reset();
  NetworkConsole_SetSink(Quiet);
  const int32_t timeout = g_network_connect_timeout;
  g_network_connect_timeout = 2000;  // the slow clients are dropped within the run
  NetworkEventSink sink;
  // The server answers every packet with the same bytes: the well-behaved clients count them.
  sink.data = [](int id, const uint8_t* bytes, int size, int) {
    ++g_counts.packets;
    if (id < 0 || id >= kSocketTableSize || !g_SocketTable[size_t(id)].socket) return;
    zqSocket* s = g_SocketTable[size_t(id)].socket;
    if (s->m_reliableUDP) {
      // The first forged reliable datagrams get a reliable packet back, which the forgers never
      // acknowledge: the timers have resends to pace.
      if (g_counts.answeredForgers < 2000) {
        ++g_counts.answeredForgers;
        RelySendPacket(id, s->m_address, s->m_port, bytes, size);
      }
      return;
    }
    if (g_SocketTable[size_t(id)].clientOfServer) SendPacketWithHeader(s, bytes, size);
  };
  sink.connection = [](int, int, int, int, const char*, bool connected) {
    ++(connected ? g_counts.connects : g_counts.disconnects);
  };
  Network_SetEventSink(&sink);
  zqServer* tcp = MakeServer(eSocketType_tcp);
  zqServer* ws = MakeServer(eSocketType_ws);
  const int udp = MakeReliableSocket();
  const int seconds = SoakSeconds();
  const int ports[3] = {tcp->m_socket->m_port, ws->m_socket->m_port, Port(g_SocketTable[size_t(udp)].socket->m_handle)};
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The second process: nothing of the serving side is used here.
    for (int fd = 3; fd < 4096; ++fd)
      if (fd != STDOUT_FILENO && fd != STDERR_FILENO) close(fd);
    _exit(RunClients(ports[0], ports[1], ports[2], seconds));
  }
  int status = 0;
  double longestPollMs = 0;
  double longestPollCpuMs = 0;  // of it, the serving thread's own work (on one core, the clients' turns are not)
  long polls = 0;
  int mostDatagrams = 0;  // in one poll: the rest wait for the next
  int mostAccepted = 0;   // stream connections in one poll: one a listening server
  long mostPackets = 0;   // packets delivered in one poll
  int mostStreamPackets = 0;  // of them, stream packets
  int mostTimerSends = 0;     // acknowledgements and resends in one poll
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    const Clock::time_point began = Clock::now();
    const double cpuBegan = ThreadCpuMs();
    const int accepted = g_counts.accepted;
    const long packets = g_counts.packets;
    Network_PollServers();
    mostStreamPackets = std::max(mostStreamPackets, NetworkPoll_StreamPackets());
    mostAccepted = std::max(mostAccepted, g_counts.accepted - accepted);
    {
      SocketMutexLock lock;
      mostDatagrams = std::max(mostDatagrams, ReceiveUDP(g_SocketTable[size_t(udp)].socket));
    }
    mostTimerSends = std::max(mostTimerSends, Rely_ProcessTimers());
    mostPackets = std::max(mostPackets, g_counts.packets - packets);
    longestPollMs = std::max(longestPollMs, std::chrono::duration<double, std::milli>(Clock::now() - began).count());
    longestPollCpuMs = std::max(longestPollCpuMs, ThreadCpuMs() - cpuBegan);
    ++polls;
    std::vector<pollfd> fds{{tcp->m_socket->m_handle, POLLIN, 0}, {ws->m_socket->m_handle, POLLIN, 0}};
    poll(fds.data(), fds.size(), 2);
  }
  const long peak = PeakResidentMiB();
  std::printf("soak server: %d s, %ld polls, the longest %.1f ms (%.1f ms of its own work); %ld packets echoed, %ld connects, %ld "
              "disconnects; %zu reliable peers kept, %llu reliable-datagram work steps, at most %d datagrams a poll; "
              "%d stream connections taken, at most %d a poll; at most %ld packets a poll (%d stream packets); at most %d "
              "acknowledgements and resends a poll; peak resident %ld MiB\n",
              seconds, polls, longestPollMs, longestPollCpuMs, g_counts.packets, g_counts.connects, g_counts.disconnects,
              Rely_PeerCount(), static_cast<unsigned long long>(Rely_WorkSteps()), mostDatagrams, g_counts.accepted,
              mostAccepted, mostPackets, mostStreamPackets, mostTimerSends, peak);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "well-behaved clients that missed a packet";
  EXPECT_LE(Rely_PeerCount(), kRelyPeerLimit);
  EXPECT_LE(mostDatagrams, kDatagramsPerReceive);
  EXPECT_LE(mostStreamPackets, kStreamPacketsPerPoll);
  EXPECT_GT(mostTimerSends, 0);
  EXPECT_LE(mostTimerSends, kRelyTimerSendsPerPass);
  // Each listening server takes one connection a poll; every well-behaved client was taken.
  EXPECT_GE(g_counts.accepted, kGood);
  EXPECT_LE(mostAccepted, 2);
  EXPECT_LT(peak, kPeakMemoryLimitMiB);
  Network_SetEventSink(nullptr);
  NetworkConsole_SetSink(nullptr);
  g_network_connect_timeout = timeout;
  FreeAllSockets();
  Rely_Reset();
}
