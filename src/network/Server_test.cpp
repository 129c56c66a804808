#include "network/Server.h"

#include "network/NetworkTestUtil.h"
#include "network/Packets.h"
#include "network/SocketTable.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace Server_test {
namespace {

using network_test::ConnectPeer;
using network_test::FreePort;
using network_test::ConsoleCapture;
using network_test::Event;
using network_test::EventRecorder;
using network_test::Headered;
using network_test::LocalPort;
using network_test::PumpUntil;
using network_test::ReadPeer;
using network_test::SendPeer;

const std::string kGreeting(kHandshakeGreeting, kHandshakeGreetingSize);

std::string Words(uint32_t a, uint32_t b, uint32_t c, size_t size) {
  std::string out(size, '\0');
  Packet_WriteU32(reinterpret_cast<uint8_t*>(out.data()), a);
  Packet_WriteU32(reinterpret_cast<uint8_t*>(out.data()) + 4, b);
  Packet_WriteU32(reinterpret_cast<uint8_t*>(out.data()) + 8, c);
  return out;
}
const std::string kReply = Words(kHandshakeReplyWord1, kHandshakeReplyWord2, 16, 16);
const std::string kAnswer = Words(kHandshakeAnswerWord1, kHandshakeAnswerWord2, 12, 12);

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override { FreeAllSockets(); }
  void TearDown() override {
    FreeAllSockets();
    g_network_connect_timeout = 50000;
    Network_SetClock(nullptr);
  }

  // A server in a table slot, as the built-ins make it.
  zqServer* MakeServer(int32_t type, int maxClients, bool raw, int port = 0) {
    const int slot = AllocSocketSlot();
    auto* server = new zqServer(raw);
    g_SocketTable[slot].server = server;
    // A port of our choosing, not 0: the connect events carry the port the server was given.
    EXPECT_EQ(server->Init(type, port ? port : FreePort(), maxClients), 0);
    server->SetId(slot);
    return server;
  }

  void Pump(zqServer* server, const std::function<bool()>& done) {
    EXPECT_TRUE(PumpUntil([&] { server->Process(); }, done, {server->m_socket->m_handle}));
  }

  // A client that connected and finished the handshake with the server.
  void Handshake(zqServer* server, zqSocket* client) {
    client->AllocReceiveBuffer(65536);
    ASSERT_EQ(client->Connect("localhost", server->m_socket->m_port), 0);
    client->m_handshakeWanted = true;
    client->m_handshakeStep = 0;
    int r = 1;
    PumpUntil(
        [&] {
          server->Process();
          r = ProcessKFSHandshake(client);
        },
        [&] { return r != 1; }, {client->m_handle});
    ASSERT_EQ(r, 2);
    Pump(server, [&] { return events.Count(Event::kConnect) > 0; });
  }

  static int ClientSlot(const zqServer* server) {
    for (int i = 0; i < kSocketTableSize; ++i) {
      if (g_SocketTable[i].clientOfServer && g_SocketTable[i].socket->m_server == server) return i;
    }
    return -1;
  }

  EventRecorder events;
  ConsoleCapture console;
};

}  // namespace

TEST_F(ServerTest, AClientConnectsAfterTheHandshakeAndPacketsFlowBothWays) {
  zqServer* server = MakeServer(eSocketType_tcp, 4, false);
  zqSocket client(eSocketType_tcp);
  client.m_id = 900;
  ASSERT_NO_FATAL_FAILURE(Handshake(server, &client));
  const int slot = ClientSlot(server);
  ASSERT_GE(slot, 0);
  ASSERT_EQ(events.All().size(), 1u);
  const Event& connect = events.All()[0];
  EXPECT_EQ(connect.kind, Event::kConnect);
  EXPECT_EQ(connect.id, server->m_id);
  EXPECT_EQ(connect.socket, slot);
  EXPECT_EQ(connect.port, server->m_socket->m_port);  // the server's port
  EXPECT_EQ(connect.otherPort, LocalPort(client.m_handle));  // the client's own
  EXPECT_EQ(connect.ip, "127.0.0.1");
  EXPECT_TRUE(console.Has("Client(" + std::to_string(slot) + ") Connected: 127.0.0.1\n"));

  // Two packets in one write, then one split over two writes.
  const std::string two = Headered("one") + Headered("two");
  ASSERT_EQ(client.Write(two.data(), static_cast<int>(two.size())), static_cast<int>(two.size()));
  Pump(server, [&] { return events.Count(Event::kData) == 2; });
  const std::string split = Headered("split packet");
  client.Write(split.data(), 7);
  for (int i = 0; i < 3; ++i) server->Process();
  EXPECT_EQ(events.Count(Event::kData), 2);
  client.Write(split.data() + 7, static_cast<int>(split.size()) - 7);
  Pump(server, [&] { return events.Count(Event::kData) == 3; });
  ASSERT_EQ(events.All().size(), 4u);
  EXPECT_EQ(events.All()[1].bytes, "one");
  EXPECT_EQ(events.All()[2].bytes, "two");
  EXPECT_EQ(events.All()[3].bytes, "split packet");
  EXPECT_EQ(events.All()[3].id, slot);
  EXPECT_EQ(events.All()[3].messageType, -1);

  // And back to the client.
  EXPECT_EQ(SendPacketWithHeader(g_SocketTable[slot].socket, "pong", 4), 16);
  EXPECT_TRUE(PumpUntil([&] { ReceiveStream(&client, nullptr); }, [&] { return events.Count(Event::kData) == 4; },
                        {client.m_handle}));
  EXPECT_EQ(events.All().back().bytes, "pong");
  EXPECT_EQ(events.All().back().id, 900);
}

TEST_F(ServerTest, AHostileHeaderClosesOnlyThatConnection) {
  zqServer* server = MakeServer(eSocketType_tcp, 4, false);
  zqSocket good(eSocketType_tcp);
  zqSocket bad(eSocketType_tcp);
  ASSERT_NO_FATAL_FAILURE(Handshake(server, &good));
  const int goodSlot = ClientSlot(server);
  ASSERT_NO_FATAL_FAILURE(Handshake(server, &bad));
  int badSlot = -1;
  for (const Event& e : events.All()) badSlot = e.kind == Event::kConnect && e.socket != goodSlot ? e.socket : badSlot;
  ASSERT_GE(badSlot, 0);
  const std::string hostile = Headered("", 0xFFFFFFFFu);
  bad.Write(hostile.data(), static_cast<int>(hostile.size()));
  Pump(server, [&] { return events.Count(Event::kDisconnect) == 1; });
  EXPECT_TRUE(console.Has("Socket(" + std::to_string(badSlot) + "): Packet size -1 is out of range; closing the connection\n"));
  EXPECT_FALSE(g_SocketTable[badSlot].inUse);
  EXPECT_EQ(server->m_clientCount, 1);
  // The peer sees the connection end; the other client goes on.
  char byte;
  EXPECT_TRUE(PumpUntil([] {}, [&] { return recv(bad.m_handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0; },
                        {bad.m_handle}));
  const std::string packet = Headered("still here");
  good.Write(packet.data(), static_cast<int>(packet.size()));
  Pump(server, [&] { return events.Count(Event::kData) == 1; });
  EXPECT_EQ(events.All().back().id, goodSlot);

  // A client socket that is sent a hostile header closes its own connection the same way.
  const std::string huge = Headered("", static_cast<uint32_t>(kPacketMaxSize) + 1);
  g_SocketTable[goodSlot].socket->Write(huge.data(), static_cast<int>(huge.size()));
  good.m_id = 40;
  bool received = true;
  EXPECT_TRUE(PumpUntil([&] { received = ReceiveStream(&good, nullptr); }, [&] { return !received && good.m_handle < 0; },
                        {good.m_handle}));
  EXPECT_TRUE(console.Has("Socket(40): Packet size 67108865 is out of range; closing the connection\n"));
  Pump(server, [&] { return events.Count(Event::kDisconnect) == 2; });
}

TEST_F(ServerTest, AFullServerRefusesWithTheFarewellAndKeepsItsClient) {
  zqServer* server = MakeServer(eSocketType_tcp, 1, false);
  const int port = server->m_socket->m_port;
  const int first = ConnectPeer("127.0.0.1", port);
  Pump(server, [&] { return server->m_clientCount == 1; });
  EXPECT_EQ(ReadPeer(first, 18), kGreeting);
  const int second = ConnectPeer("::1", port);
  Pump(server, [&] { return console.Has("Client Refused: ::1\n"); });
  EXPECT_EQ(ReadPeer(second, 64), "KF:BYE");  // then the end of the stream
  EXPECT_EQ(server->m_clientCount, 1);

  // The first never replied: its going raises no disconnect event, and frees its slot.
  const int firstSlot = ClientSlot(server);
  close(first);
  Pump(server, [&] { return server->m_clientCount == 0; });
  EXPECT_TRUE(console.Has("Client(" + std::to_string(firstSlot) + ") Disconnected: 127.0.0.1\n"));
  EXPECT_FALSE(g_SocketTable[firstSlot].inUse);
  EXPECT_EQ(events.All().size(), 0u);
  const int third = ConnectPeer("127.0.0.1", port);
  Pump(server, [&] { return server->m_clientCount == 1; });
  EXPECT_EQ(ReadPeer(third, 18), kGreeting);
  close(second);
  close(third);
}

TEST_F(ServerTest, AWrongReplyFailsTheLoginWithoutEvents) {
  zqServer* server = MakeServer(eSocketType_tcp, 4, false);
  const int peer = ConnectPeer("127.0.0.1", server->m_socket->m_port);
  Pump(server, [&] { return server->m_clientCount == 1; });
  const int slot = ClientSlot(server);
  EXPECT_EQ(ReadPeer(peer, 18), kGreeting);
  std::string reply = kReply;
  reply[5] ^= 1;
  // In two pieces: the reply is joined before it is judged.
  SendPeer(peer, reply.substr(0, 10));
  for (int i = 0; i < 3; ++i) server->Process();
  EXPECT_FALSE(console.Has("login failed"));
  SendPeer(peer, reply.substr(10));
  Pump(server, [&] { return console.Has("ERROR: login failed\n"); });
  EXPECT_EQ(server->m_clientCount, 0);
  EXPECT_FALSE(g_SocketTable[slot].inUse);
  EXPECT_EQ(ReadPeer(peer, 64), "");
  EXPECT_EQ(events.All().size(), 0u);
  close(peer);
}

TEST_F(ServerTest, ARawServerConnectsAtOnceAndPassesBytesAsTheyCome) {
  zqServer* server = MakeServer(eSocketType_tcp, 4, true);
  const int peer = ConnectPeer("::1", server->m_socket->m_port);
  Pump(server, [&] { return events.Count(Event::kConnect) == 1; });
  EXPECT_EQ(events.All()[0].ip, "::1");
  EXPECT_EQ(events.All()[0].otherPort, LocalPort(peer));
  SendPeer(peer, "no header at all");
  Pump(server, [&] { return events.Count(Event::kData) == 1; });
  EXPECT_EQ(events.All()[1].bytes, "no header at all");
  close(peer);
  Pump(server, [&] { return events.Count(Event::kDisconnect) == 1; });
  EXPECT_EQ(events.All()[2].socket, events.All()[0].socket);
  EXPECT_EQ(events.All()[2].port, server->m_socket->m_port);
}

TEST_F(ServerTest, ADatagramServerDeliversEachDatagramWithItsOwnId) {
  zqServer* server = MakeServer(eSocketType_udp, 1, false);
  zqSocket sender(eSocketType_udp);
  ASSERT_EQ(sender.CreateSocket(), 0);
  const int port = server->m_socket->m_port;
  sender.SendUDP("127.0.0.1", port, "with header", 11, true);
  sender.SendUDP("127.0.0.1", port, "plain", 5, false);
  Pump(server, [&] { return events.Count(Event::kData) == 2; });
  ASSERT_EQ(events.All().size(), 2u);
  EXPECT_EQ(events.All()[0].bytes, "with header");
  EXPECT_EQ(events.All()[1].bytes, "plain");
  EXPECT_EQ(events.All()[0].id, server->m_id);
  EXPECT_EQ(std::string(server->m_socket->m_address), "127.0.0.1");
  EXPECT_EQ(server->m_socket->m_otherPort, LocalPort(sender.m_handle));
}

TEST_F(ServerTest, SetUpFailuresLeaveNothingListening) {
  zqServer* first = MakeServer(eSocketType_tcp, 1, false);
  zqServer second(false);
  console.Clear();
  EXPECT_NE(second.Init(eSocketType_tcp, first->m_socket->m_port, 1), 0);
  EXPECT_TRUE(console.Has("Can't bind port even with SO_REUSEADDR\ncannot bind port ")) << console.Text();
  EXPECT_EQ(second.m_socket, nullptr);
  for (int32_t type : {2, 3, 7, 8, -1}) EXPECT_LT(second.Init(type, 0, 1), 0) << type;
  second.Process();  // nothing to poll
}

TEST_F(ServerTest, DescriptorsAbove1024Work) {
  std::vector<int> filler;
  const int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  while (filler.size() < 1100) filler.push_back(fcntl(devnull, F_DUPFD_CLOEXEC, 0));
  zqServer* server = MakeServer(eSocketType_tcp, 4, false);
  EXPECT_GE(server->m_socket->m_handle, 1024);
  zqSocket client(eSocketType_tcp);
  ASSERT_NO_FATAL_FAILURE(Handshake(server, &client));
  EXPECT_GE(client.m_handle, 1024);
  const std::string packet = Headered("high");
  client.Write(packet.data(), static_cast<int>(packet.size()));
  Pump(server, [&] { return events.Count(Event::kData) == 1; });
  for (int fd : filler) close(fd);
  close(devnull);
}

TEST_F(ServerTest, FreeingAServerFreesItsClientsSlots) {
  zqServer* server = MakeServer(eSocketType_tcp, 4, true);
  const int serverSlot = server->m_id;
  std::vector<int> peers;
  for (int i = 0; i < 3; ++i) peers.push_back(ConnectPeer("127.0.0.1", server->m_socket->m_port));
  Pump(server, [&] { return server->m_clientCount == 3; });
  FreeSocket(serverSlot);
  for (const SocketTableEntry& e : g_SocketTable) EXPECT_FALSE(e.inUse);
  FreeSocket(2000);
  EXPECT_TRUE(console.Has("FreeSocket: Specified socket 2000 invalid\n"));
  for (int fd : peers) close(fd);
  for (int i = 0; i < kSocketTableSize; ++i) EXPECT_EQ(AllocSocketSlot(), i);
  EXPECT_EQ(AllocSocketSlot(), -1);
  FreeSocket(17);
  EXPECT_EQ(AllocSocketSlot(), 17);
}

TEST_F(ServerTest, TheClientHandshakeChecksEveryByteAndStep) {
  struct Case {
    const char* name;
    std::string fromServer;
    int result;
    const char* line;
  } cases[] = {
      {"good", kGreeting + kAnswer, 2, "Socket(6): Handshake completed.\n"},
      {"changed greeting byte", std::string(kGreeting).replace(3, 1, "v") + kAnswer, 0,
       "Socket(6): Handshake step 1 failed (format mismatch).\n"},
      {"greeting without its zero", kGreeting.substr(0, 17) + "!" + kAnswer, 0,
       "Socket(6): Handshake step 1 failed (format mismatch).\n"},
      {"wrong answer", kGreeting + Words(1, 2, 12, 12), 0,
       "ProcessKFSHandshakeData2 failed SIG1 1 SIG2 2 Size 12\nSocket(6): Handshake step 2 failed (format mismatch).\n"},
  };
  for (const Case& c : cases) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    zqSocket client(pair[0], eSocketType_tcp, false);
    client.m_id = 6;
    client.m_handshakeWanted = true;
    SendPeer(pair[1], c.fromServer);
    console.Clear();
    int r = 1;
    for (int i = 0; i < 5 && r == 1; ++i) r = ProcessKFSHandshake(&client);
    EXPECT_EQ(r, c.result) << c.name;
    EXPECT_TRUE(console.Has(c.line)) << c.name << ": " << console.Text();
    if (c.result == 2) {
      EXPECT_EQ(ReadPeer(pair[1], 16), kReply);
    }
    close(pair[1]);
  }
}

TEST_F(ServerTest, AHandshakeStepTimesOutOnlyPastTheTimeOutInWholeMilliseconds) {
  static int64_t now = 0;
  Network_SetClock([] { return now; });
  g_network_connect_timeout = 100;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  zqSocket client(pair[0], eSocketType_tcp, false);
  client.m_id = 2;
  client.m_handshakeWanted = true;
  now = 5000;
  EXPECT_EQ(ProcessKFSHandshake(&client), 1);
  EXPECT_TRUE(console.Has("Starting KFS handshake for socket(2) at t=5000\n"));
  for (const int64_t t : {5000 + 100000, 5000 + 100999}) {
    now = t;
    EXPECT_EQ(ProcessKFSHandshake(&client), 1) << t;
  }
  now = 5000 + 101000;
  EXPECT_EQ(ProcessKFSHandshake(&client), 0);
  EXPECT_TRUE(console.Has("Socket(2): Handshake step 1 timed out (start=5000, now=106000).\n"));
  close(pair[1]);

  zqSocket unwanted(eSocketType_tcp);
  unwanted.m_id = 3;
  EXPECT_EQ(ProcessKFSHandshake(&unwanted), 2);
  EXPECT_TRUE(console.Has("ProcessKFSHandshake shouldn't happen 3\n"));
}

TEST_F(ServerTest, RandomBytesFromPeersNeverBreakTheServer) {
  zqServer* server = MakeServer(eSocketType_tcp, 8, false);
  std::mt19937 random(23);
  for (int round = 0; round < 12; ++round) {
    const int peer = ConnectPeer("127.0.0.1", server->m_socket->m_port);
    Pump(server, [&] { return server->m_clientCount == 1; });
    // Sometimes a good reply first, so that the packet reader sees the noise too.
    std::string bytes = round % 2 ? kReply : std::string();
    for (int i = static_cast<int>(random() % 200); i > 0; --i) bytes += static_cast<char>(random());
    if (round % 3 == 0) bytes += Headered("after the noise");
    SendPeer(peer, bytes);
    close(peer);
    Pump(server, [&] { return server->m_clientCount == 0; });
  }
  int used = 0;
  for (const SocketTableEntry& e : g_SocketTable) used += e.inUse;
  EXPECT_EQ(used, 1);  // only the server: every client went with its connection
}

class ServerThreaded : public ServerTest {};

TEST_F(ServerThreaded, AClientHandshakesWhileAnotherThreadPollsTheServer) {
  zqServer* server = MakeServer(eSocketType_tcp, 4, false);
  std::atomic<bool> stop{false};
  std::thread poller([&] {
    while (!stop.load()) {
      Network_PollServers();
      pollfd p{server->m_socket->m_handle, POLLIN, 0};
      poll(&p, 1, 2);
    }
  });
  zqSocket client(eSocketType_tcp);
  client.AllocReceiveBuffer(4096);
  int r = -1;
  {
    SocketMutexLock lock;
    r = client.Connect("127.0.0.1", server->m_socket->m_port);
  }
  ASSERT_EQ(r, 0);
  client.m_handshakeWanted = true;
  r = 1;
  PumpUntil(
      [&] {
        SocketMutexLock lock;
        r = ProcessKFSHandshake(&client);
      },
      [&] { return r != 1; }, {client.m_handle});
  EXPECT_EQ(r, 2);
  const std::string packet = Headered("threaded");
  {
    SocketMutexLock lock;
    client.Write(packet.data(), static_cast<int>(packet.size()));
  }
  bool got = false;
  PumpUntil([] {}, [&] {
    SocketMutexLock lock;
    got = events.Count(Event::kData) == 1;
    return got;
  }, {});
  stop.store(true);
  poller.join();
  EXPECT_TRUE(got);
}

}  // namespace Server_test
