/*
 * Drives a listening server and its clients over real loopback sockets, and checks the events,
 * console lines and socket-table slots that result. Nothing runs in the background except in the
 * last test: a test calls Process or a client's own step in a loop until a condition holds, so
 * both ends of a connection take turns on one thread. The fixture puts the server in a table slot,
 * and the slot number is the id that events carry. The socket table, clock, connect time-out and
 * store budget are shared by the whole process, so whatever a test changes must be put back before
 * the next one.
 */
#include "network/Server.h"

#include "network/NetworkTestSupport.h"
#include "network/Packets.h"
#include "network/SocketTable.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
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

// Built with an explicit length because the greeting ends in a zero byte, which a construction
// from a plain C string would drop. The peers below read it back as 18 bytes.
const std::string kGreeting(kHandshakeGreeting, kHandshakeGreetingSize);

// Builds a handshake message: three 32-bit words at offsets 0, 4 and 8, then zeros up to the size.
// The size must be at least 12, or the third write would run past the string.
std::string Words(uint32_t a, uint32_t b, uint32_t c, size_t size) {
  std::string out(size, '\0');
  Packet_WriteU32(reinterpret_cast<uint8_t*>(out.data()), a);
  Packet_WriteU32(reinterpret_cast<uint8_t*>(out.data()) + 4, b);
  Packet_WriteU32(reinterpret_cast<uint8_t*>(out.data()) + 8, c);
  return out;
}
// The third word of each message is its own length. The reply is 16 bytes, so its last four stay
// zero; the answer is 12 bytes, just the three words.
const std::string kReply = Words(kHandshakeReplyWord1, kHandshakeReplyWord2, 16, 16);
const std::string kAnswer = Words(kHandshakeAnswerWord1, kHandshakeAnswerWord2, 12, 12);

class ServerTest : public ::testing::Test {
 protected:
  // Starts from an empty table, so that slots left by an earlier test can't be mistaken for this
  // test's clients.
  void SetUp() override { FreeAllSockets(); }
  // Sockets go first, then the time-out and clock that some tests replace are put back. A leftover
  // fake clock would stand still and keep time-outs in later tests from passing.
  void TearDown() override {
    FreeAllSockets();
    g_network_connect_timeout = 50000;
    Network_SetClock(nullptr);
  }

  // A server in a table slot, as the built-ins make it.
  zqServer* MakeServer(int32_t type, int maxClients, bool raw, int port = 0) {
    // The table entry holds the server from here on, so tests don't delete it: FreeSocket or
    // FreeAllSockets does. After that the returned pointer is dead.
    const int slot = AllocSocketSlot();
    auto* server = new zqServer(raw);
    g_SocketTable[slot].server = server;
    // A port of our choosing, not 0: the connect events carry the port the server was given.
    EXPECT_EQ(server->Init(type, port ? port : FreePort(), maxClients), 0);
    // The id equals the slot, which is why tests can pass m_id to FreeSocket and compare it with
    // the id of connect events.
    server->SetId(slot);
    return server;
  }

  // Steps the server until the condition holds and fails the test if it doesn't in time. The
  // listening handle is read once, before the loop starts, so the server must have been set up
  // successfully.
  void Pump(zqServer* server, const std::function<bool()>& done) {
    EXPECT_TRUE(PumpUntil([&] { server->Process(); }, done, {server->m_socket->m_handle}));
  }

  // A client that connected and finished the handshake with the server.
  void Handshake(zqServer* server, zqSocket* client) {
    // The handshake must be armed by hand: without m_handshakeWanted, ProcessKFSHandshake reports
    // 2 at once and nothing is exchanged.
    client->AllocReceiveBuffer(65536);
    ASSERT_EQ(client->Connect("localhost", server->m_socket->m_port), 0);
    client->m_handshakeWanted = true;
    client->m_handshakeStep = 0;
    int r = 1;
    // Server and client must alternate within one loop. The client waits for the greeting and
    // later the answer, the server for the reply, so stepping one side alone would stall. The
    // client's step gives 1 while under way, 2 when complete and 0 on failure, so the loop ends on
    // either outcome.
    PumpUntil(
        [&] {
          server->Process();
          r = ProcessKFSHandshake(client);
        },
        [&] { return r != 1; }, {client->m_handle});
    ASSERT_EQ(r, 2);
    Pump(server, [&] { return events.Count(Event::kConnect) > 0; });
  }

  // Finds the lowest slot held by a client of this server, or -1 if there is none. With several
  // clients it can't tell them apart, so tests with two take the other slot from the connect
  // events.
  static int ClientSlot(const zqServer* server) {
    for (int i = 0; i < kSocketTableSize; ++i) {
      if (g_SocketTable[i].clientOfServer && g_SocketTable[i].socket->m_server == server) return i;
    }
    return -1;
  }

  // As fixture members these outlive TearDown, so events and console lines raised while it frees
  // the sockets still have somewhere to go.
  EventRecorder events;
  ConsoleCapture console;
};

}  // namespace

TEST_F(ServerTest, AClientConnectsAfterTheHandshakeAndPacketsFlowBothWays) {
  zqServer* server = MakeServer(eSocketType_tcp, 4, false);
  zqSocket client(eSocketType_tcp);
  // The test's own client is not in the socket table, so it gets an id that can be told from a
  // slot number when its data event is checked at the end.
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
  // Seven bytes are less than the 12-byte header, so the cut falls inside the header and the
  // server can't even know the packet's size yet. The three steps that follow give it the chance
  // to deliver something too early.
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
  // The client end has no server to step it, so the test calls ReceiveStream itself. The header is
  // stripped on this side too: 16 bytes were sent and 4 are delivered.
  EXPECT_TRUE(PumpUntil([&] { ReceiveStream(&client, nullptr); }, [&] { return events.Count(Event::kData) == 4; },
                        {client.m_handle}));
  EXPECT_EQ(events.All().back().bytes, "pong");
  EXPECT_EQ(events.All().back().id, 900);
}

// Packets that arrive together beyond one step's share wait in order for the next steps, though
// nothing more arrives; a poll over several clients hands on its share in all.
TEST_F(ServerTest, EachStepHandsOnItsShareOfPacketsAndTheRestFollowInOrder) {
  zqServer* server = MakeServer(eSocketType_tcp, 40, false);
  constexpr int kClients = 40;
  // Three full shares and five packets more, so no client can be emptied in fewer than four steps,
  // and the last one is a partial share.
  constexpr int kEach = 3 * kStreamPacketsPerReceive + 5;
  std::vector<std::unique_ptr<zqSocket>> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.push_back(std::make_unique<zqSocket>(eSocketType_tcp));
    ASSERT_NO_FATAL_FAILURE(Handshake(server, clients.back().get()));
  }
  const int connects = static_cast<int>(events.All().size());
  // Every client's packets in one write each, before any step reads them.
  for (int c = 0; c < kClients; ++c) {
    std::string bytes;
    for (int i = 0; i < kEach; ++i) bytes += Headered(std::to_string(c) + ":" + std::to_string(i));
    // Written without stepping the server, so the packets pile up. Once they have been read, no
    // new arrival on the socket would prompt the server to hand on the rest.
    ASSERT_EQ(clients[size_t(c)]->Write(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
  }
  Pump(server, [&] { return events.Count(Event::kData) > 0; });
  std::vector<int> perPoll;
  // The bound of 50 polls turns packets that are stuck into a failed count below instead of an
  // endless loop.
  for (int step = 0; step < 50 && events.Count(Event::kData) < kClients * kEach; ++step) {
    Network_PollServers();
    perPoll.push_back(NetworkPoll_StreamPackets());
  }
  ASSERT_EQ(events.Count(Event::kData), kClients * kEach);
  // Equality checks two things: no poll measured here went over the shared limit, and at least one
  // reached it, so the limit was really in play.
  EXPECT_EQ(*std::max_element(perPoll.begin(), perPoll.end()), kStreamPacketsPerPoll);
  std::map<int, int> next;  // each client's next packet
  for (size_t e = size_t(connects); e < events.All().size(); ++e) {
    const std::string& bytes = events.All()[e].bytes;
    const int c = std::stoi(bytes.substr(0, bytes.find(':')));
    // Payloads read "client:index", such as "7:0" then "7:1". Clients may interleave freely, but
    // each one's index must rise by exactly one, so a lost, doubled or swapped packet shows up
    // here.
    EXPECT_EQ(bytes, std::to_string(c) + ":" + std::to_string(next[c]++));
  }
  for (int c = 0; c < kClients; ++c) EXPECT_EQ(next[c], kEach);
}

TEST_F(ServerTest, AHostileHeaderClosesOnlyThatConnection) {
  zqServer* server = MakeServer(eSocketType_tcp, 4, false);
  zqSocket good(eSocketType_tcp);
  zqSocket bad(eSocketType_tcp);
  ASSERT_NO_FATAL_FAILURE(Handshake(server, &good));
  const int goodSlot = ClientSlot(server);
  ASSERT_NO_FATAL_FAILURE(Handshake(server, &bad));
  int badSlot = -1;
  // Takes the slot from the connect event that isn't the good client's, since ClientSlot would
  // return whichever of the two is lower.
  for (const Event& e : events.All()) badSlot = e.kind == Event::kConnect && e.socket != goodSlot ? e.socket : badSlot;
  ASSERT_GE(badSlot, 0);
  // The size field is read as a signed number, so 0xFFFFFFFF becomes -1, as the console line below
  // shows. It must be rejected before it is used as a length.
  const std::string hostile = Headered("", 0xFFFFFFFFu);
  bad.Write(hostile.data(), static_cast<int>(hostile.size()));
  Pump(server, [&] { return events.Count(Event::kDisconnect) == 1; });
  EXPECT_TRUE(console.Has("Socket(" + std::to_string(badSlot) + "): Packet size -1 is out of range; closing the connection\n"));
  EXPECT_FALSE(g_SocketTable[badSlot].inUse);
  EXPECT_EQ(server->m_clientCount, 1);
  // The peer sees the connection end; the other client goes on.
  char byte;
  // A result of 0 from recv means the peer closed the stream; while nothing has come yet, the
  // non-blocking call gives -1 and the loop goes on.
  EXPECT_TRUE(PumpUntil([] {}, [&] { return recv(bad.m_handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0; },
                        {bad.m_handle}));
  const std::string packet = Headered("still here");
  good.Write(packet.data(), static_cast<int>(packet.size()));
  Pump(server, [&] { return events.Count(Event::kData) == 1; });
  EXPECT_EQ(events.All().back().id, goodSlot);

  // A client socket that is sent a hostile header closes its own connection the same way.
  const std::string huge = Headered("", static_cast<uint32_t>(kPacketMaxSize) + 1);
  // One byte over the largest allowed packet: 67108864 + 1 = 67108865. Only the header is sent, so
  // the refusal must come from the announced size and not from received data.
  g_SocketTable[goodSlot].socket->Write(huge.data(), static_cast<int>(huge.size()));
  good.m_id = 40;
  bool received = true;
  EXPECT_TRUE(PumpUntil([&] { received = ReceiveStream(&good, nullptr); }, [&] { return !received && good.m_handle < 0; },
                        {good.m_handle}));
  EXPECT_TRUE(console.Has("Socket(40): Packet size 67108865 is out of range; closing the connection\n"));
  // The good client closed its own end, so the server now sees that connection end too and raises
  // the second disconnect.
  Pump(server, [&] { return events.Count(Event::kDisconnect) == 2; });
}

TEST_F(ServerTest, AFullServerRefusesWithTheFarewellAndKeepsItsClient) {
  zqServer* server = MakeServer(eSocketType_tcp, 1, false);
  const int port = server->m_socket->m_port;
  const int first = ConnectPeer("127.0.0.1", port);
  // A client counts towards the maximum as soon as it is accepted, before its handshake is done;
  // that is what makes the server full for the next one.
  Pump(server, [&] { return server->m_clientCount == 1; });
  EXPECT_EQ(ReadPeer(first, 18), kGreeting);
  const int second = ConnectPeer("::1", port);
  Pump(server, [&] { return console.Has("Client Refused: ::1\n"); });
  // Asks for 64 bytes but must get just these six: a refused client sees no greeting, and the
  // connection ends right after the farewell.
  EXPECT_EQ(ReadPeer(second, 64), "KF:BYE");  // then the end of the stream
  EXPECT_EQ(server->m_clientCount, 1);

  // The first never replied: its going raises no disconnect event, and frees its slot.
  const int firstSlot = ClientSlot(server);
  close(first);
  Pump(server, [&] { return server->m_clientCount == 0; });
  EXPECT_TRUE(console.Has("Client(" + std::to_string(firstSlot) + ") Disconnected: 127.0.0.1\n"));
  EXPECT_FALSE(g_SocketTable[firstSlot].inUse);
  // Not even a connect event: that one is raised after a good reply, and a disconnect event is
  // raised for clients that had one.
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
  // The slot is noted while the client exists, as it can't be looked up once the login has failed.
  const int slot = ClientSlot(server);
  EXPECT_EQ(ReadPeer(peer, 18), kGreeting);
  std::string reply = kReply;
  // Flips one bit in the second word, so the first four bytes are still right and a check of the
  // first word alone would let the reply through.
  reply[5] ^= 1;
  // In two pieces: the reply is joined before it is judged.
  SendPeer(peer, reply.substr(0, 10));
  for (int i = 0; i < 3; ++i) server->Process();
  EXPECT_FALSE(console.Has("login failed"));
  SendPeer(peer, reply.substr(10));
  Pump(server, [&] { return console.Has("ERROR: login failed\n"); });
  EXPECT_EQ(server->m_clientCount, 0);
  EXPECT_FALSE(g_SocketTable[slot].inUse);
  // The stream ends with no bytes: the 12-byte answer is not sent after a bad reply.
  EXPECT_EQ(ReadPeer(peer, 64), "");
  EXPECT_EQ(events.All().size(), 0u);
  close(peer);
}

TEST_F(ServerTest, ARawServerConnectsAtOnceAndPassesBytesAsTheyCome) {
  zqServer* server = MakeServer(eSocketType_tcp, 4, true);
  const int peer = ConnectPeer("::1", server->m_socket->m_port);
  // The peer has sent nothing at this point. A raw server raises the connect event on accepting,
  // with no greeting or reply.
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
  // One datagram carries a packet header and one does not. Both must arrive as the bare payload,
  // one event per datagram.
  sender.SendUDP("127.0.0.1", port, "with header", 11, true);
  sender.SendUDP("127.0.0.1", port, "plain", 5, false);
  Pump(server, [&] { return events.Count(Event::kData) == 2; });
  ASSERT_EQ(events.All().size(), 2u);
  EXPECT_EQ(events.All()[0].bytes, "with header");
  EXPECT_EQ(events.All()[1].bytes, "plain");
  EXPECT_EQ(events.All()[0].id, server->m_id);
  // A datagram server has one socket for all senders, so its address and other port describe the
  // sender of the datagram read last.
  EXPECT_EQ(std::string(server->m_socket->m_address), "127.0.0.1");
  EXPECT_EQ(server->m_socket->m_otherPort, LocalPort(sender.m_handle));
}

TEST_F(ServerTest, SetUpFailuresLeaveNothingListening) {
  zqServer* first = MakeServer(eSocketType_tcp, 1, false);
  zqServer second(false);
  console.Clear();
  // The first server still listens on this port, so binding must fail. The second server lives on
  // the stack without a table slot, and its destructor must cope with having no socket.
  EXPECT_NE(second.Init(eSocketType_tcp, first->m_socket->m_port, 1), 0);
  EXPECT_TRUE(console.Has("Can't bind port even with SO_REUSEADDR\ncannot bind port ")) << console.Text();
  EXPECT_EQ(second.m_socket, nullptr);
  for (int32_t type : {2, 3, 7, 8, -1}) EXPECT_LT(second.Init(type, 0, 1), 0) << type;
  second.Process();  // nothing to poll
}

TEST_F(ServerTest, DescriptorsAbove1024Work) {
  std::vector<int> filler;
  // Each duplicate takes the lowest free descriptor, so 1100 of them use up every number below
  // 1024 and the sockets made next land above it. On Linux a select() set holds only descriptors
  // below 1024, so code built on it would fail here. The process's descriptor limit must allow for
  // this many.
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
  // Freeing the server's one slot must also free the three clients' slots, or they would stay
  // taken with no server behind them.
  FreeSocket(serverSlot);
  for (const SocketTableEntry& e : g_SocketTable) EXPECT_FALSE(e.inUse);
  FreeSocket(2000);
  EXPECT_TRUE(console.Has("FreeSocket: Specified socket 2000 invalid\n"));
  for (int fd : peers) close(fd);
  // With the table empty, slots are handed out from 0 upwards without gaps, and -1 marks a full
  // table. Freeing 17 then makes it the one free slot, so it comes back next.
  for (int i = 0; i < kSocketTableSize; ++i) EXPECT_EQ(AllocSocketSlot(), i);
  EXPECT_EQ(AllocSocketSlot(), -1);
  FreeSocket(17);
  EXPECT_EQ(AllocSocketSlot(), 17);
}

// Tests the client's half alone. A socket pair stands in for the connection and everything the
// server would say is written beforehand, so greeting and answer arrive together: reading the
// first must not lose bytes of the second.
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
    // The handshake advances over several calls, so it is repeated while it reports 1. Five calls
    // are the limit, so a stuck handshake fails on its result instead of hanging.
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
  // Static so that the clock's lambda can read it without a capture. It counts microseconds, while
  // the time-out is in milliseconds.
  static int64_t now = 0;
  Network_SetClock([] { return now; });
  g_network_connect_timeout = 100;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  zqSocket client(pair[0], eSocketType_tcp, false);
  client.m_id = 2;
  client.m_handshakeWanted = true;
  now = 5000;
  // The first call records the start time, 5000, from which the time-out is measured.
  EXPECT_EQ(ProcessKFSHandshake(&client), 1);
  EXPECT_TRUE(console.Has("Starting KFS handshake for socket(2) at t=5000\n"));
  // Elapsed time is cut to whole milliseconds and must exceed the time-out. 100999 microseconds
  // count as 100 ms, which is not over 100; 101000 count as 101 ms and fail the step.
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
  // A socket that wants no handshake is reported as done, with a console line, although it isn't
  // even connected.
  EXPECT_EQ(ProcessKFSHandshake(&unwanted), 2);
  EXPECT_TRUE(console.Has("ProcessKFSHandshake shouldn't happen 3\n"));
}

TEST_F(ServerTest, RandomBytesFromPeersNeverBreakTheServer) {
  zqServer* server = MakeServer(eSocketType_tcp, 8, false);
  // The fixed seed gives the same bytes on every run, so a failing round can be repeated.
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
    // Waits for the client to be gone before the next round, whose first wait expects a count of
    // exactly one.
    Pump(server, [&] { return server->m_clientCount == 0; });
  }
  int used = 0;
  for (const SocketTableEntry& e : g_SocketTable) used += e.inUse;
  EXPECT_EQ(used, 1);  // only the server: every client went with its connection
}

// A plain listener on 127.0.0.1 and the peer it accepted from a client socket of ours.
struct ClientAndPeer {
  zqSocket socket{eSocketType_tcp};
  int peer = -1;
  int listener = -1;
  // The connection is made on one thread: the kernel completes it from the listen backlog, so
  // Connect can finish before accept is called. Checks here use EXPECT, since GoogleTest's ASSERT
  // macros can't be used in a constructor.
  ClientAndPeer() {
    listener = socket_fd();
    socket.m_id = 70;
    socket.m_raw = true;
    socket.AllocReceiveBuffer(4096);
    EXPECT_EQ(socket.Connect("127.0.0.1", LocalPort(listener)), 0);
    peer = accept(listener, nullptr, nullptr);
  }
  ~ClientAndPeer() {
    close(peer);
    close(listener);
  }
  static int socket_fd() {
    // The leading :: is needed because the member named socket hides the system call. The
    // address's port stays zero, so the kernel picks a free one, which LocalPort reads back.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    return fd;
  }
};

TEST_F(ServerTest, APeerReadingOneKilobyteAFrameGetsEveryPacketWholeAndInOrder) {
  constexpr int kPackets = 1000;
  constexpr int kSize = 10 * 1024;
  for (const bool serverSide : {false, true}) {
    SCOPED_TRACE(serverSide ? "a server's client sends" : "a client socket sends");
    ClientAndPeer client;
    zqServer* server = nullptr;
    zqSocket* sender = &client.socket;
    int peer = client.peer;
    if (serverSide) {
      server = MakeServer(eSocketType_tcp, 4, true);
      peer = ConnectPeer("127.0.0.1", server->m_socket->m_port);
      Pump(server, [&] { return server->m_clientCount == 1; });
      sender = g_SocketTable[ClientSlot(server)].socket;
    }
    ASSERT_GE(peer, 0);
    size_t mostQueued = 0;
    for (int i = 0; i < kPackets; ++i) {
      std::string payload(kSize, static_cast<char>('a' + i % 26));
      // The packet's index overwrites the first bytes of a payload filled with one letter, so a
      // swapped packet shows in the index and a cut or shifted one in the last byte.
      std::memcpy(payload.data(), &i, sizeof i);
      // The full 10252 bytes are reported as sent even when part of them only waits in the queue.
      // All packets together come to about 10 MB, well below the 32 MB at which a queue closes its
      // connection.
      ASSERT_EQ(SendPacketWithHeader(sender, payload.data(), kSize), kSize + 12) << i;
      mostQueued = std::max(mostQueued, sender->QueuedSendBytes());
    }
    EXPECT_GT(mostQueued, 0u);  // the peer could not take it all at once: the queue held the rest
    const size_t total = static_cast<size_t>(kPackets) * (kSize + 12);
    std::string got;
    // Reads at most 1024 bytes a round, so the 10252000 bytes need over ten thousand rounds. The
    // waiting bytes move only when the sender is stepped: a server's client through Process, a
    // lone client through FlushSends.
    for (int frame = 0; frame < 100000 && got.size() < total; ++frame) {
      if (server) {
        server->Process();
      } else {
        sender->FlushSends();
      }
      pollfd p{peer, POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) continue;
      char chunk[1024];
      const ssize_t r = recv(peer, chunk, sizeof chunk, MSG_DONTWAIT);
      if (r > 0) got.append(chunk, static_cast<size_t>(r));
    }
    ASSERT_EQ(got.size(), total);
    for (int i = 0; i < kPackets; ++i) {
      const size_t at = static_cast<size_t>(i) * (kSize + 12);
      ASSERT_EQ(got.substr(at, 12), Headered("", kSize)) << i;
      int index = -1;
      std::memcpy(&index, got.data() + at + 12, sizeof index);
      ASSERT_EQ(index, i);
      ASSERT_EQ(got[at + 12 + kSize - 1], static_cast<char>('a' + i % 26)) << i;
    }
    EXPECT_EQ(sender->QueuedSendBytes(), 0u);
    if (serverSide) close(peer);
    // Frees the server and with it the sender, which is not used after this point. The lone client
    // and its peer are closed by their own destructor.
    FreeAllSockets();
  }
}

TEST_F(ServerTest, AQueueOverItsLimitClosesTheConnection) {
  const std::string chunk(1 << 20, 'q');
  // Writes 1 MB at a time until a write is refused. At least 32 MB must have been accepted before
  // that, and the refusal must empty the queue. The socket is read after the failed write, so
  // Write may close the connection but must not free the object.
  auto fill = [&](zqSocket* s) {
    int r = 0;
    int sends = 0;
    while (sends < 200 && (r = s->Write(chunk.data(), static_cast<int>(chunk.size()))) > 0) ++sends;
    EXPECT_EQ(r, -1);
    EXPECT_GE(static_cast<size_t>(sends) * chunk.size(), kSendQueueLimit);
    EXPECT_TRUE(console.Has("bytes would wait to be sent, over the 33554432-byte limit; closing the connection\n"))
        << console.Text();
    EXPECT_EQ(s->QueuedSendBytes(), 0u);
  };
  {
    ClientAndPeer client;  // its peer reads nothing
    fill(&client.socket);
    EXPECT_EQ(client.socket.m_handle, kInvalidSocket);
  }
  console.Clear();
  zqServer* server = MakeServer(eSocketType_tcp, 4, true);
  const int peer = ConnectPeer("127.0.0.1", server->m_socket->m_port);
  Pump(server, [&] { return server->m_clientCount == 1; });
  const int slot = ClientSlot(server);
  fill(g_SocketTable[slot].socket);
  // For a server's client the failed write leaves the slot in place; the next Process drops the
  // client, raises the disconnect event and frees the slot.
  Pump(server, [&] { return events.Count(Event::kDisconnect) == 1; });
  EXPECT_FALSE(g_SocketTable[slot].inUse);
  EXPECT_EQ(server->m_clientCount, 0);
  close(peer);
}

TEST_F(ServerTest, SlowPeersTogetherHoldNoMoreThanTheTotalLimitWhileAPeerThatKeepsUpSendsOn) {
  const size_t before = Socket_QueuedSendBytesTotal();
  const std::string chunk(1 << 20, 'q');
  {
    // Held by pointer because the destructor closes raw descriptors, and a copy would close them a
    // second time.
    std::vector<std::unique_ptr<ClientAndPeer>> slow;  // their peers read nothing
    for (int i = 0; i < 8; ++i) slow.push_back(std::make_unique<ClientAndPeer>());
    ClientAndPeer keepsUp;
    size_t most = 0;
    int refused = -1;
    // Writes go round evenly, so the total is met first: eight queues reach 128 MB at about 16 MB
    // each, half of the 32 MB a single connection may hold.
    for (int round = 0; round < 40 && refused < 0; ++round) {
      for (int i = 0; i < 8 && refused < 0; ++i) {
        if (slow[size_t(i)]->socket.Write(chunk.data(), static_cast<int>(chunk.size())) < 0) refused = i;
        most = std::max(most, Socket_QueuedSendBytesTotal() - before);
      }
    }
    ASSERT_GE(refused, 0) << "eight slow peers never met the limit for all";
    EXPECT_LE(most, kSendQueueTotalLimit);
    EXPECT_TRUE(console.Has(" for all connections, over the 134217728-byte limit; closing the connection\n")) << console.Text();
    EXPECT_EQ(slow[size_t(refused)]->socket.m_handle, kInvalidSocket);
    EXPECT_EQ(slow[size_t(refused)]->socket.QueuedSendBytes(), 0u);
    // Under its share, a connection sends on while the others hold the rest.
    for (int i = 0; i < 16; ++i) {
      ASSERT_EQ(keepsUp.socket.Write(chunk.data(), 4096), 4096) << i;
      char drained[4096];
      ASSERT_EQ(recv(keepsUp.peer, drained, sizeof drained, MSG_WAITALL), 4096);
    }
    // Over 96 MB still waits, which shows that refusing one connection did not empty the others
    // and that the small writes above really took place under pressure.
    EXPECT_GT(Socket_QueuedSendBytesTotal() - before, kSendQueueTotalLimit - 32 * chunk.size());
  }
  // Closed sockets take their waiting bytes out of the total.
  EXPECT_EQ(Socket_QueuedSendBytesTotal(), before);
}

TEST_F(ServerTest, OneBudgetBoundsEveryClientsIncompletePackets) {
  const size_t usedBefore = NetworkStore_Used();
  // The budget is set relative to what is already in use, which leaves exactly 64 KB for the two
  // clients' incomplete packets.
  NetworkStore_SetBudget(usedBefore + 64 * 1024);
  zqServer* server = MakeServer(eSocketType_tcp, 4, false);
  zqSocket first(eSocketType_tcp);
  zqSocket second(eSocketType_tcp);
  ASSERT_NO_FATAL_FAILURE(Handshake(server, &first));
  const int firstSlot = ClientSlot(server);
  ASSERT_NO_FATAL_FAILURE(Handshake(server, &second));
  int secondSlot = -1;
  for (const Event& e : events.All()) secondSlot = e.kind == Event::kConnect ? e.socket : secondSlot;
  ASSERT_NE(secondSlot, firstSlot);
  const std::string big(60 * 1024, 'b');
  const std::string packet = Headered(big);
  // The first client's packet is half there: its store holds 30 KB of the budget.
  first.Write(packet.data(), 30 * 1024);
  Pump(server, [&] { return NetworkStore_Used() >= usedBefore + 30 * 1024; });
  // The second one's would take 40 KB more: it is the one dropped.
  second.Write(packet.data(), 40 * 1024);
  // 30 KB held plus 40 KB wanted is 70 KB, over the 64 KB left. The client whose bytes would pass
  // the budget pays for it, not the one that already holds its share.
  Pump(server, [&] { return events.Count(Event::kDisconnect) == 1; });
  EXPECT_TRUE(console.Has("Socket(" + std::to_string(secondSlot) + "): "));
  EXPECT_TRUE(console.Has(" bytes of an incomplete packet would pass the " + std::to_string(usedBefore + 65536) +
                          "-byte budget of all connections' stores; closing the connection\n"))
      << console.Text();
  EXPECT_EQ(events.All().back().socket, secondSlot);
  EXPECT_TRUE(g_SocketTable[firstSlot].inUse);
  // The first one's packet completes.
  first.Write(packet.data() + 30 * 1024, static_cast<int>(packet.size()) - 30 * 1024);
  // The whole packet is 60 KB and 12 bytes, which fits in the 64 KB now that the second client's
  // store is gone.
  Pump(server, [&] { return events.Count(Event::kData) == 1; });
  EXPECT_EQ(events.All().back().bytes, big);
  FreeAllSockets();  // the clients' stores go back to the budget
  EXPECT_EQ(NetworkStore_Used(), usedBefore);
  // TearDown does not restore the budget, so the test does it itself.
  NetworkStore_SetBudget(kNetworkStoreBudgetDefault);
}

TEST_F(ServerTest, AClientThatDoesNotFinishConnectingInTimeIsDroppedWithoutAnEvent) {
  static int64_t now = 0;
  // Set on each run, as a static keeps its value when the test is repeated in one process. The
  // clock then stands still unless moved, so real waiting can't use up the time-out.
  now = 1000000;
  Network_SetClock([] { return now; });
  g_network_connect_timeout = 200;
  struct Case {
    const char* name;
    int32_t type;
    bool raw;
    std::string sent;  // before it falls silent
    bool dropped;
  };
  const Case cases[] = {
      {"a client that never answers the greeting", eSocketType_tcp, false, "", true},
      {"a client that sends half its reply", eSocketType_tcp, false, kReply.substr(0, 9), true},
      {"a WebSocket client that sends half its request", eSocketType_ws, true, "GET / HTTP/1.1\r\nHost: x\r\n", true},
      {"a raw client, connected at once", eSocketType_tcp, true, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.Clear();
    // All cases share one fixture, so the events and console lines of the case before must go, or
    // the checks for their absence would see them.
    network_test::Events().clear();
    zqServer* server = MakeServer(c.type, 4, c.raw);
    const int peer = ConnectPeer("127.0.0.1", server->m_socket->m_port);
    Pump(server, [&] { return server->m_clientCount == 1; });
    const int slot = ClientSlot(server);
    if (!c.sent.empty()) SendPeer(peer, c.sent);
    // Lets the server read what was sent before the clock moves, so that the partial reply or
    // request is already in when time runs out.
    network_test::Settle([&] { server->Process(); }, {server->m_socket->m_handle});
    // 200999 microseconds are 200 whole milliseconds, not over the limit of 200. One more makes
    // 201 and the client is dropped. The clock runs on from case to case, as each wait is measured
    // from its own connection.
    now += 200999;  // not yet: the whole milliseconds have not passed the time-out
    server->Process();
    EXPECT_EQ(server->m_clientCount, 1);
    now += 1;
    server->Process();
    EXPECT_EQ(server->m_clientCount, c.dropped ? 0 : 1);
    EXPECT_EQ(g_SocketTable[slot].inUse, !c.dropped);
    EXPECT_EQ(console.Has("Socket(" + std::to_string(slot) +
                          "): Client did not finish connecting within 200 ms; closing the connection\n"),
              c.dropped);
    EXPECT_EQ(events.Count(Event::kDisconnect), 0);
    close(peer);
    FreeAllSockets();
  }
}

// Adds nothing to the fixture; it gives the threaded test a suite name of its own, by which a test
// filter can select it.
class ServerThreaded : public ServerTest {};

TEST_F(ServerThreaded, AClientHandshakesWhileAnotherThreadPollsTheServer) {
  zqServer* server = MakeServer(eSocketType_tcp, 4, false);
  std::atomic<bool> stop{false};
  // The poll watches the listening socket alone, so a new connection wakes the thread at once,
  // while bytes from an accepted client are picked up after at most 2 ms.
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
    // The lock is taken for one step at a time and released in between. Holding it through the
    // whole handshake would keep other users of the lock from getting their turn.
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
  // The step is empty because the other thread does the server's work. The event list is filled
  // from that thread, so it is read under the lock.
  PumpUntil([] {}, [&] {
    SocketMutexLock lock;
    got = events.Count(Event::kData) == 1;
    return got;
  }, {});
  // The thread uses the server, so it must be stopped and joined before TearDown frees the
  // sockets.
  stop.store(true);
  poller.join();
  EXPECT_TRUE(got);
}

}  // namespace Server_test
