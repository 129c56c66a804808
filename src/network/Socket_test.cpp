#include "network/Socket.h"

#include "network/NetworkTestSupport.h"
#include "network/Packets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace Socket_test {
namespace {

using network_test::ConsoleCapture;
using network_test::EventRecorder;
using network_test::LocalPort;
using network_test::UdpPeer;

// A plain listener on the loopback address of the family; its backlog as given.
int Listener(int family, int backlog) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage ss{};
  socklen_t len;
  if (family == AF_INET6) {
    auto& a = reinterpret_cast<sockaddr_in6&>(ss);
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    len = sizeof a;
  } else {
    auto& a = reinterpret_cast<sockaddr_in&>(ss);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof a;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sets the connect time-out for one test.
class ConnectTimeout {
 public:
  explicit ConnectTimeout(int ms) : m_saved(g_network_connect_timeout) { g_network_connect_timeout = ms; }
  ~ConnectTimeout() { g_network_connect_timeout = m_saved; }

 private:
  int m_saved;
};

std::string Text(const sockaddr_in6& a) {
  char text[64];
  EXPECT_TRUE(Network_AddressToText(&a, text, sizeof text));
  return text;
}

}  // namespace

TEST(SocketResolve, NamesAndAddressesGiveTheirTexts) {
  sockaddr_in6 a{};
  ASSERT_TRUE(Network_ResolveAddress("localhost", &a));
  char mapped[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, &a.sin6_addr, mapped, sizeof mapped);
  EXPECT_STREQ(mapped, "::ffff:127.0.0.1");  // the dual-stack socket reaches IPv4 this way
  EXPECT_EQ(Text(a), "127.0.0.1");

  char text[64];
  ASSERT_TRUE(Network_ResolveToText("localhost", text, sizeof text));
  EXPECT_STREQ(text, "127.0.0.1");
  ASSERT_TRUE(Network_ResolveToText("::1", text, sizeof text));
  EXPECT_STREQ(text, "::1");
  EXPECT_FALSE(Network_ResolveToText("no-such-host.invalid", text, sizeof text));
  EXPECT_NE(Network_LastError(), 0);

  sockaddr_in6 local{};
  local.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "fe80::1:2", &local.sin6_addr);
  local.sin6_scope_id = 3;
  EXPECT_EQ(Text(local), "fe80::1:2%3");
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_addr.s_addr = htonl(0x0A000102);
  EXPECT_TRUE(Network_AddressToText(&v4, text, sizeof text));
  EXPECT_STREQ(text, "10.0.1.2");
  sockaddr_storage other{};
  other.ss_family = AF_UNIX;
  EXPECT_FALSE(Network_AddressToText(&other, text, sizeof text));
  EXPECT_STREQ(text, "");
}

// Sending to a destination again asks the system nothing: numeric addresses are read as they
// are, a name's answer (or its failure) is kept.
TEST(SocketResolve, ADestinationIsResolvedOnceNotAtEachSend) {
  sockaddr_in6 a{};
  ASSERT_TRUE(Network_ResolveAddress("127.0.0.1", &a));  // whatever is read once per process
  const uint64_t before = Network_ResolverQueries();
  struct Case {
    const char* host;
    bool found;
    const char* text;
  };
  const Case cases[] = {
      {"127.0.0.1", true, "127.0.0.1"}, {"localhost", true, "127.0.0.1"}, {"127.45.6.7", true, "127.45.6.7"},
      {"::1", true, "::1"},             {"::ffff:127.8.9.10", true, "127.8.9.10"},
  };
  for (int round = 0; round < 100; ++round) {
    for (const Case& c : cases) {
      sockaddr_in6 r{};
      ASSERT_EQ(Network_ResolveAddress(c.host, &r), c.found) << c.host;
      EXPECT_EQ(Text(r), c.text) << c.host;
      EXPECT_EQ(Network_LastError(), 0);
    }
  }
  EXPECT_EQ(Network_ResolverQueries(), before);
  // A name asks once, and so does one that does not resolve (its error stays the last error).
  for (int round = 0; round < 100; ++round) {
    sockaddr_in6 r{};
    ASSERT_TRUE(Network_ResolveAddress("LOCALHOST", &r));
    EXPECT_EQ(Text(r), "127.0.0.1");
    EXPECT_FALSE(Network_ResolveAddress("no-such-host.invalid", &r));
    EXPECT_NE(Network_LastError(), 0);
  }
  EXPECT_LE(Network_ResolverQueries(), before + 2);
  // A thousand datagrams, each to an address not sent to before, ask nothing either.
  UdpPeer receiver("0.0.0.0");
  const int room = 4 << 20;
  setsockopt(receiver.fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  zqSocket s(eSocketType_udp);
  ASSERT_EQ(s.CreateSocket(), 0);
  const uint64_t sending = Network_ResolverQueries();
  for (int i = 0; i < 1000; ++i) {
    const std::string host = "127.9." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
    ASSERT_EQ(s.SendUDP(host.c_str(), receiver.port, "x", 1, false), 1);
  }
  EXPECT_EQ(Network_ResolverQueries(), sending);
  int arrived = 0;
  while (receiver.Receive(arrived < 1000 ? 1000 : 0)) ++arrived;
  EXPECT_EQ(arrived, 1000);
}

TEST(SocketCreate, OnlyTcpAndUdpGetAHandle) {
  ConsoleCapture console;
  for (int32_t type : {3, 4, 5, 2, 99}) {
    zqSocket s(type);
    EXPECT_EQ(s.CreateSocket(), -1) << type;
    EXPECT_EQ(s.m_handle, kInvalidSocket) << type;
  }
  EXPECT_EQ(console.Text(), "");
  for (int32_t type : {0, 1, 6}) {
    zqSocket s(type);
    EXPECT_EQ(s.CreateSocket(), 0) << type;
    EXPECT_NE(s.m_handle, kInvalidSocket) << type;
  }
}

TEST(SocketConnect, ReachesIpv4AndIpv6ListenersAndShowsTheAddress) {
  for (int family : {AF_INET, AF_INET6}) {
    const int listener = Listener(family, 4);
    ASSERT_GE(listener, 0);
    const int port = LocalPort(listener);
    zqSocket s(eSocketType_tcp);
    ASSERT_EQ(s.Connect(family == AF_INET ? "localhost" : "::1", port), 0);
    EXPECT_NE(s.m_handle, kInvalidSocket);
    EXPECT_EQ(s.m_port, port);
    EXPECT_EQ(std::string(s.m_address),
              (family == AF_INET ? "[::ffff:127.0.0.1]:" : "[::1]:") + std::to_string(port));
    close(listener);
  }
}

TEST(SocketConnect, FailuresPrintTheirLineAndLeaveNoHandle) {
  ConsoleCapture console;
  ConnectTimeout timeout(200);
  // Nothing listens: refused.
  const int closedPort = [] {
    const int fd = Listener(AF_INET, 1);
    const int port = LocalPort(fd);
    close(fd);
    return port;
  }();
  zqSocket refused(eSocketType_tcp);
  refused.m_id = 4;
  EXPECT_EQ(refused.Connect("127.0.0.1", closedPort), -1);
  EXPECT_EQ(refused.m_handle, kInvalidSocket);
  EXPECT_TRUE(console.Has("Socket(4): Connection to 127.0.0.1 failed (" + std::to_string(ECONNREFUSED) + ")\n"))
      << console.Text();

  // A listener that never accepts, its backlog full: the connect waits out the time-out.
  const int full = Listener(AF_INET, 0);
  const int port = LocalPort(full);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(fd);
  }
  console.Clear();
  zqSocket waiting(eSocketType_tcp);
  waiting.m_id = 5;
  EXPECT_EQ(waiting.Connect("localhost", port), -1);
  EXPECT_EQ(waiting.m_handle, kInvalidSocket);
  EXPECT_EQ(console.Text(), "Socket(5): Connection to localhost failed (timeout)\n");
  EXPECT_EQ(Network_LastError(), -1);
  for (int fd : fillers) close(fd);
  close(full);

  console.Clear();
  zqSocket unknown(eSocketType_tcp);
  EXPECT_EQ(unknown.Connect("no-such-host.invalid", 80), -1);
  EXPECT_EQ(unknown.m_handle, kInvalidSocket);
}

TEST(SocketConnect, WithoutWaitingTheConnectIsLeftToThePoll) {
  const int listener = Listener(AF_INET, 4);
  const bool saved = g_network_async_connect;
  g_network_async_connect = true;
  zqSocket s(eSocketType_tcp);
  EXPECT_EQ(s.Connect("127.0.0.1", LocalPort(listener)), 0);
  g_network_async_connect = saved;
  EXPECT_TRUE(s.m_connectPending);
  int r = 0;
  for (int i = 0; i < 200 && r == 0; ++i) {
    pollfd p{s.m_handle, POLLOUT, 0};
    poll(&p, 1, 10);
    r = s.PollConnect();
  }
  EXPECT_EQ(r, 1);
  close(listener);
}

TEST(SocketWrite, AResetPeerGivesAnErrorNotTheEndOfTheProcess) {
  const int listener = Listener(AF_INET6, 4);
  zqSocket s(eSocketType_tcp);
  ASSERT_EQ(s.Connect("::1", LocalPort(listener)), 0);
  const int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  linger l{1, 0};
  setsockopt(peer, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(peer);  // resets the connection
  int last = 0;
  for (int i = 0; i < 50 && last >= 0; ++i) {
    pollfd p{s.m_handle, POLLIN, 0};
    poll(&p, 1, 10);
    last = s.Write("data", 4);
  }
  EXPECT_LT(last, 0);
  close(listener);
}

TEST(SocketBind, APortInUseIsRetriedWithReuseAndReported) {
  ConsoleCapture console;
  zqSocket first(eSocketType_udp);
  ASSERT_EQ(first.CreateSocket(), 0);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  any.sin6_addr = in6addr_any;
  ASSERT_EQ(first.Bind(&any, sizeof any), 0);
  any.sin6_port = htons(static_cast<uint16_t>(LocalPort(first.m_handle)));
  zqSocket second(eSocketType_udp);
  ASSERT_EQ(second.CreateSocket(), 0);
  EXPECT_NE(second.Bind(&any, sizeof any), 0);
  const std::string code = [] {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%8x", EADDRINUSE);
    return std::string(hex);
  }();
  EXPECT_EQ(console.Text(), "Error (" + code + "): Can't bind port\nSetting SO_REUSEADDR and retrying...Error (" + code +
                                "): Can't bind port even with SO_REUSEADDR\n");
}

TEST(SocketBind, AStreamPortLeftInTimeWaitIsBoundAgainAtOnce) {
  // The side that closes first keeps the port in TIME_WAIT.
  zqSocket server(eSocketType_tcp);
  ASSERT_EQ(server.CreateSocket(), 0);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  ASSERT_EQ(server.Bind(&any, sizeof any), 0);
  ASSERT_EQ(server.Listen(1), 0);
  const int port = LocalPort(server.m_handle);
  const int peer = network_test::ConnectPeer("127.0.0.1", port);
  int accepted = -1;
  network_test::PumpUntil([&] { accepted = server.Accept(); }, [&] { return accepted >= 0; }, {server.m_handle});
  ASSERT_GE(accepted, 0);
  close(accepted);
  EXPECT_EQ(network_test::ReadPeer(peer, 1), "");
  close(peer);
  server.Close();

  ConsoleCapture console;
  zqSocket again(eSocketType_tcp);
  ASSERT_EQ(again.CreateSocket(), 0);
  any.sin6_port = htons(static_cast<uint16_t>(port));
  EXPECT_EQ(again.Bind(&any, sizeof any), 0);
  EXPECT_EQ(again.Listen(5), 0);
  EXPECT_EQ(console.Text(), "");
}

TEST(SocketBind, ALiveListenersPortStaysItsOwn) {
  zqSocket first(eSocketType_tcp);
  ASSERT_EQ(first.CreateSocket(), 0);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  ASSERT_EQ(first.Bind(&any, sizeof any), 0);
  ASSERT_EQ(first.Listen(5), 0);
  any.sin6_port = htons(static_cast<uint16_t>(LocalPort(first.m_handle)));
  ConsoleCapture console;
  zqSocket second(eSocketType_tcp);
  ASSERT_EQ(second.CreateSocket(), 0);
  EXPECT_NE(second.Bind(&any, sizeof any), 0);
  EXPECT_TRUE(console.Has("Can't bind port even with SO_REUSEADDR\n")) << console.Text();
}

TEST(SocketDatagram, SendsReachTheReceiverWithTheSendersAddress) {
  EventRecorder events;
  zqSocket receiver(eSocketType_udp);
  receiver.m_id = 12;
  receiver.AllocReceiveBuffer(65536);
  ASSERT_EQ(receiver.CreateSocket(), 0);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  ASSERT_EQ(receiver.Bind(&any, sizeof any), 0);
  const int port = LocalPort(receiver.m_handle);
  zqSocket sender(eSocketType_udp);
  ASSERT_EQ(sender.CreateSocket(), 0);
  EXPECT_EQ(sender.SendUDP("127.0.0.1", port, "headered", 8, true), 20);
  EXPECT_EQ(sender.SendUDP("::1", port, "raw", 3, false), 3);
  EXPECT_EQ(sender.SendUDP("no-such-host.invalid", port, "x", 1, false), -1);
  network_test::PumpUntil([&] { ReceiveUDP(&receiver); }, [&] { return events.All().size() >= 2; },
                          {receiver.m_handle});
  ASSERT_EQ(events.All().size(), 2u);
  EXPECT_EQ(events.All()[0].bytes, "headered");
  EXPECT_EQ(events.All()[1].bytes, "raw");
  EXPECT_EQ(events.All()[0].id, 12);
  EXPECT_EQ(std::string(receiver.m_address), "::1");  // the last sender
  EXPECT_EQ(receiver.m_port, LocalPort(sender.m_handle));
}

// A flood is read a bounded batch a call, so the other sockets get their turn; nothing waiting
// is lost, the rest comes with the next call.
TEST(SocketDatagram, OneReceiveReadsABoundedBatchAndTheNextTheRest) {
  EventRecorder events;
  zqSocket receiver(eSocketType_udp);
  receiver.AllocReceiveBuffer(65536);
  ASSERT_EQ(receiver.CreateSocket(), 0);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  ASSERT_EQ(receiver.Bind(&any, sizeof any), 0);
  const int port = LocalPort(receiver.m_handle);
  zqSocket sender(eSocketType_udp);
  ASSERT_EQ(sender.CreateSocket(), 0);
  const int sent = kDatagramsPerReceive + 5;
  for (int i = 0; i < sent; ++i) ASSERT_EQ(sender.SendUDP("127.0.0.1", port, "x", 1, false), 1);
  network_test::PumpUntil([] {}, [&] { return receiver.BytesAvailable() > 0; }, {receiver.m_handle});
  ReceiveUDP(&receiver);
  EXPECT_EQ(events.All().size(), size_t(kDatagramsPerReceive));
  network_test::PumpUntil([&] { ReceiveUDP(&receiver); }, [&] { return events.All().size() >= size_t(sent); },
                          {receiver.m_handle});
  EXPECT_EQ(events.All().size(), size_t(sent));
}

TEST(SocketDatagram, TheFirstBroadcastMakesTheBroadcastHandleAndLaterOnesReuseIt) {
  ConsoleCapture console;  // the sandbox may have no broadcast route: only the handle is checked
  zqSocket s(eSocketType_udp);
  ASSERT_EQ(s.CreateSocket(), 0);
  EXPECT_EQ(s.m_broadcastHandle, kInvalidSocket);
  s.SendBroadcast(9, "b", 1);
  const int handle = s.m_broadcastHandle;
  EXPECT_NE(handle, kInvalidSocket);
  s.SendBroadcast(9, "b", 1);
  EXPECT_EQ(s.m_broadcastHandle, handle);
  EXPECT_FALSE(console.Has("FF02::1"));  // multicast off: no IPv6 sends
}

TEST(SocketInterfaces, TheSetIsRebuiltOnlyAfterANoticeAndGroupsFollowIt) {
  Network_OnInterfaceChange();
  EXPECT_TRUE(Network_RefreshInterfaces());
  for (const uint32_t index : Network_GetInterfaceSet()) EXPECT_GT(index, 0u);  // link-local interfaces only

  ConsoleCapture console;
  zqSocket s(eSocketType_udp);
  s.m_id = 8;
  ASSERT_EQ(s.CreateSocket(), 0);
  s.SyncMulticastGroups({999999});  // no such interface
  EXPECT_EQ(console.Text(), "[Socket 8] Failed to join multicast group FF02::1%999999 (error code " +
                                std::to_string(ENODEV) + ")\n");
  EXPECT_TRUE(s.m_joinedInterfaces.empty());
  s.m_joinedInterfaces.insert(999998);  // as if joined once: leaving forgets it either way
  s.SyncMulticastGroups({});
  EXPECT_TRUE(s.m_joinedInterfaces.empty());
  EXPECT_TRUE(console.Has("[Socket 8] Failed to leave multicast group FF02::1%999998"));
}

TEST(SocketErrors, KnownCodesPrintTheirLineAndOthersNothing) {
  ConsoleCapture console;
  errno = ECONNREFUSED;
  ReportWSAError();
  errno = EMFILE;
  ReportWSAError();
  errno = ENOSPC;
  ReportWSAError();
  EXPECT_EQ(console.Text(),
            "Error (WSAECONNREFUSED): Connection refused.\nError (WSAEMFILE): too many open files\n");
}

}  // namespace Socket_test
