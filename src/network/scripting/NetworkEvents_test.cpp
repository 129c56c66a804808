// The per-frame poll and the networking events: real sockets on loopback, the maps read as
// the asynchronous pass hands them to the Networking event.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "network/NetworkTestSupport.h"
#include "network/ReliableUdp.h"
#include "network/Server.h"
#include "network/Socket.h"
#include "network/scripting/NetScriptTestSupport.h"

namespace NetworkEvents_test {

using namespace netscript_test;
using Entries = std::vector<std::pair<std::string, std::string>>;

using NetworkEvents = NetScriptFixture;

// The buffer is exactly as long as the text, so tests can pass the text's length as the send size.
// The bytes are copied straight into its storage. The caller frees the returned index with
// Buffer_Free.
int32_t BufferWith(const std::string& bytes) {
  const int32_t b = Buffer_Create(static_cast<int32_t>(bytes.size()), eBuffer_Fixed, 1);
  std::memcpy(Buffer_Get(b)->Data(), bytes.data(), bytes.size());
  return b;
}

// Tests ask for port 0 and let the system choose, so the real port has to be read back from the
// handle. A slot without a socket of its own is taken as a server, whose listening socket is used.
// The slot must be in use, since neither pointer is checked beyond that choice.
int PortOf(int slot) {
  const SocketTableEntry& e = g_SocketTable[slot];
  const zqSocket* s = e.socket ? e.socket : e.server->m_socket;
  return network_test::LocalPort(s->m_handle);
}

// Polls and delivers until `count` events have arrived (bounded).
std::vector<Delivered> PollFor(size_t count) {
  std::vector<Delivered> all;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // The result can be longer than `count`, because everything delivered in one pass is kept, and
  // shorter once three seconds are up. Callers therefore assert the size before indexing.
  while (all.size() < count && std::chrono::steady_clock::now() < deadline) {
    ProcessNetworking();
    for (Delivered& d : DeliverEvents()) all.push_back(std::move(d));
    if (all.size() < count) usleep(2000);
  }
  return all;
}

// The cast drops the fraction, so 7.0 becomes "7" where std::to_string on the double would give
// "7.000000".
std::string Str(double d) { return std::to_string(static_cast<long long>(d)); }

// Only the first `count` pairs are filled in for a given event, so the walk stops there rather
// than at the end of the array.
std::vector<std::string> Keys(const NetworkEventPairs& e) {
  std::vector<std::string> keys;
  for (int i = 0; i < e.count; ++i) keys.push_back(e.pairs[i].key);
  return keys;
}

TEST(NetworkEventMaps, KeysAreAddedInTheirFixedOrder) {
  using K = std::vector<std::string>;
  // The connection builder's last argument selects type 1 (true) or 2 (false) with the same keys.
  // For data, a last argument of -1 leaves out "message_type", while 2 appends it as a seventh
  // key. A connect result puts "socket" before "id", the reverse of a connection event.
  const struct {
    NetworkEventPairs pairs;
    K keys;
    double type;
  } cases[] = {
      {NetworkEvent_ConnectionPairs(3, 7, 6510, 40000, "127.0.0.1", true),
       K{"type", "id", "socket", "port", "other_port", "ip"}, 1},
      {NetworkEvent_ConnectionPairs(3, 7, 6510, 40000, "127.0.0.1", false),
       K{"type", "id", "socket", "port", "other_port", "ip"}, 2},
      {NetworkEvent_DataPairs(7, 12, 5, "::1", 6510, -1), K{"type", "id", "buffer", "size", "ip", "port"}, 3},
      {NetworkEvent_DataPairs(7, 12, 5, "::1", 6510, 2),
       K{"type", "id", "buffer", "size", "ip", "port", "message_type"}, 3},
      {NetworkEvent_ConnectResultPairs(7, true, "127.0.0.1", 6510), K{"type", "socket", "id", "succeeded", "ip", "port"},
       4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Keys(c.pairs), c.keys) << c.type;
    EXPECT_EQ(c.pairs.pairs[0].real, c.type);
    // Text is set for "ip" alone; for the other keys a null text marks the pair as a number.
    for (int i = 0; i < c.pairs.count; ++i)
      EXPECT_EQ(c.pairs.pairs[i].text != nullptr, std::string(c.pairs.pairs[i].key) == "ip") << c.pairs.pairs[i].key;
  }
  // Index 3 is "succeeded" in a connect result, so a failed connect must carry 0 there. Index 6 in
  // the next check is the optional "message_type".
  const NetworkEventPairs result = NetworkEvent_ConnectResultPairs(7, false, "", 0);
  EXPECT_EQ(result.pairs[3].real, 0);
  EXPECT_EQ(NetworkEvent_DataPairs(7, 12, 5, "::1", 6510, 1).pairs[6].real, 1);
}

TEST_F(NetworkEvents, DatagramsFromTwoSendersGiveTwoDataEventsWithTheirSenders) {
  const double receiver = CallReal("network_create_socket_ext", {N(1), N(0)});
  const double a = CallReal("network_create_socket_ext", {N(1), N(0)});
  const double c = CallReal("network_create_socket", {N(1)});
  ASSERT_GE(receiver, 0);
  const int port = PortOf(static_cast<int>(receiver));
  const int32_t hello = BufferWith("hello");
  const int32_t raw = BufferWith("raw!");
  // The return value counts the header as well: 12 bytes plus the 5 of "hello" make 17. The raw
  // send below adds none and returns 4.
  EXPECT_EQ(CallReal("network_send_udp", {N(a), S("127.0.0.1"), N(port), N(hello), N(5)}), 17);
  // The first datagram is collected before the second is sent, which ties each event to its sender
  // without relying on arrival order.
  const std::vector<Delivered> first = PollFor(1);
  EXPECT_EQ(CallReal("network_send_udp_raw", {N(c), S("127.0.0.1"), N(port), N(raw), N(4)}), 4);
  const std::vector<Delivered> second = PollFor(1);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  // The senders' ports are read after both sends, when each socket is sure to have a local port.
  const int senders[] = {PortOf(static_cast<int>(a)), PortOf(static_cast<int>(c))};
  const std::string bytes[] = {"hello", "raw!"};
  const Delivered* events[] = {&first[0], &second[0]};
  for (int i = 0; i < 2; ++i) {
    const Delivered& d = *events[i];
    // The buffer index cannot be predicted, so it is taken from the event itself. The size is that
    // of the payload: 5 for "hello" although 17 bytes were sent.
    const Entries expected = {{"type", "3"},
                              {"id", Str(receiver)},
                              {"buffer", d.Text("buffer")},
                              {"size", Str(static_cast<double>(bytes[i].size()))},
                              {"ip", "127.0.0.1"},
                              {"port", Str(senders[i])}};
    EXPECT_EQ(d.walk, ReferenceWalk(expected)) << i;
    EXPECT_EQ(d.bytes, bytes[i]);
    EXPECT_FALSE(d.Has("message_type"));
  }
  // Each event had its own buffer, freed once delivered.
  EXPECT_NE(first[0].Number("buffer"), -999);
  // A freed index looks up as null, which shows that a script has to read the data during the
  // event.
  EXPECT_EQ(Buffer_Get(static_cast<int32_t>(first[0].Number("buffer"))), nullptr);
  // A socket that is not valid sends nothing; a missing buffer neither.
  EXPECT_EQ(CallReal("network_send_udp", {N(600), S("127.0.0.1"), N(port), N(hello), N(5)}), -1);
  // An offset of 500 gives an index well past the buffers made here.
  EXPECT_EQ(CallReal("network_send_udp", {N(a), S("127.0.0.1"), N(port), N(hello + 500), N(5)}), -1);
  Buffer_Free(hello);
  Buffer_Free(raw);
}

TEST_F(NetworkEvents, AReliableSocketSendsThePayloadOnceAndTheScriptHearsItsOwnByteCount) {
  const double receiver = CallReal("network_create_socket_ext", {N(1), N(0)});
  const double sender = CallReal("network_create_socket", {N(1)});
  ASSERT_GE(receiver, 0);
  ASSERT_GE(sender, 0);
  // Both ends are configured before the first send. The same five bytes on an unconfigured socket
  // return 17, as the test above shows, so the 5 expected below depends on this setting.
  CallReal("network_set_config", {N(2), N(receiver)});
  CallReal("network_set_config", {N(2), N(sender)});
  const int port = PortOf(static_cast<int>(receiver));
  const int32_t hello = BufferWith("hello");
  // Twelve bytes of reliable header go out with the five, and only the five are reported.
  EXPECT_EQ(CallReal("network_send_udp", {N(sender), S("127.0.0.1"), N(port), N(hello), N(5)}), 5);
  const std::vector<Delivered> got = PollFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, "hello");
  EXPECT_EQ(got[0].Number("id"), receiver);
  Buffer_Free(hello);
}

TEST_F(NetworkEvents, AServerAndAClientRaiseTheFourKindsInTheirKeyOrder) {
  const double server = CallReal("network_create_server", {N(0), N(0), N(4)});
  ASSERT_GE(server, 0);
  const int serverPort = PortOf(static_cast<int>(server));
  const double client = CallReal("network_create_socket", {N(0)});
  // The asynchronous form returns the client's own socket id; the outcome comes later as a type 4
  // event.
  EXPECT_EQ(CallReal("network_connect_async", {N(client), S("127.0.0.1"), N(serverPort)}), client);
  EXPECT_FALSE(g_network_async_connect);  // restored after the call

  std::vector<Delivered> opened = PollFor(2);
  ASSERT_EQ(opened.size(), 2u);
  // The server's connect and the client's result may arrive in either order. The swap puts type 1
  // first, and it has to come before the references below are bound.
  if (opened[0].Number("type") == 4) std::swap(opened[0], opened[1]);
  const Delivered& connect = opened[0];
  const Delivered& result = opened[1];
  // In a connect event "id" is the server and "socket" the new slot for the accepted connection.
  // The slot is checked for a negative value before it is used as an index.
  const int accepted = static_cast<int>(connect.Number("socket"));
  ASSERT_GE(accepted, 0);
  ASSERT_TRUE(g_SocketTable[accepted].clientOfServer);
  const zqSocket* acceptedSocket = g_SocketTable[accepted].socket;
  EXPECT_EQ(connect.walk, ReferenceWalk({{"type", "1"},
                                         {"id", Str(server)},
                                         {"socket", Str(accepted)},
                                         {"port", Str(acceptedSocket->m_port)},
                                         {"other_port", Str(acceptedSocket->m_otherPort)},
                                         {"ip", "127.0.0.1"}}));
  const zqSocket* clientSocket = g_SocketTable[static_cast<int>(client)].socket;
  EXPECT_EQ(result.walk, ReferenceWalk({{"type", "4"},
                                        {"socket", Str(client)},
                                        {"id", Str(client)},
                                        {"succeeded", "1"},
                                        {"ip", clientSocket->m_address},
                                        {"port", Str(clientSocket->m_port)}}));

  const int32_t ping = BufferWith("ping");
  const int32_t pong = BufferWith("pong!");
  // Packets carry the same 12 bytes of header: 4 + 12 = 16 here, and 5 + 12 = 17 for the reply.
  EXPECT_EQ(CallReal("network_send_packet", {N(client), N(ping), N(4)}), 16);
  std::vector<Delivered> atServer = PollFor(1);
  ASSERT_EQ(atServer.size(), 1u);
  EXPECT_EQ(atServer[0].bytes, "ping");
  // Data that reaches the server is reported under the accepted slot, not under the server's id,
  // so a script can tell its clients apart.
  EXPECT_EQ(atServer[0].walk, ReferenceWalk({{"type", "3"},
                                             {"id", Str(accepted)},
                                             {"buffer", atServer[0].Text("buffer")},
                                             {"size", "4"},
                                             {"ip", "127.0.0.1"},
                                             {"port", Str(acceptedSocket->m_port)}}));
  EXPECT_EQ(CallReal("network_send_packet", {N(accepted), N(pong), N(5)}), 17);
  std::vector<Delivered> atClient = PollFor(1);
  ASSERT_EQ(atClient.size(), 1u);
  EXPECT_EQ(atClient[0].bytes, "pong!");
  EXPECT_EQ(atClient[0].Number("id"), client);

  // Only the client's end is destroyed here. The server's side learns of it in a later poll, which
  // raises the type 2 event.
  Call("network_destroy", {N(client)});
  std::vector<Delivered> closed = PollFor(1);
  ASSERT_EQ(closed.size(), 1u);
  // The ports are copied from the event, because the accepted socket may no longer be read once
  // its slot is released. This leaves the key order, the ids and the address to be checked.
  EXPECT_EQ(closed[0].walk, ReferenceWalk({{"type", "2"},
                                           {"id", Str(server)},
                                           {"socket", Str(accepted)},
                                           {"port", closed[0].Text("port")},
                                           {"other_port", closed[0].Text("other_port")},
                                           {"ip", "127.0.0.1"}}));
  EXPECT_FALSE(g_SocketTable[accepted].inUse);
  Buffer_Free(ping);
  Buffer_Free(pong);
}

TEST_F(NetworkEvents, DestroyingAServerFreesItsClientsSlots) {
  const double server = CallReal("network_create_server_raw", {N(0), N(0), N(4)});
  const int port = PortOf(static_cast<int>(server));
  // The peer is a plain socket outside the table. A raw server has no handshake, so the accept
  // alone raises the connect event although the peer sends nothing.
  const int peer = network_test::ConnectPeer("127.0.0.1", port);
  ASSERT_GE(peer, 0);
  const std::vector<Delivered> opened = PollFor(1);
  ASSERT_EQ(opened.size(), 1u);
  const int accepted = static_cast<int>(opened[0].Number("socket"));
  ASSERT_TRUE(g_SocketTable[accepted].inUse);
  Call("network_destroy", {N(server)});
  EXPECT_FALSE(g_SocketTable[accepted].inUse);
  EXPECT_FALSE(g_SocketTable[static_cast<int>(server)].inUse);
  // A new socket takes the lowest free slot. With the server in 0 and its client in 1, both freed,
  // the answer is 0; had either stayed taken, the minimum could not be relied on.
  EXPECT_EQ(CallReal("network_create_socket", {N(0)}), std::min(server, static_cast<double>(accepted)));
  // The table does not own this descriptor, so the test closes it.
  close(peer);
}

TEST_F(NetworkEvents, APendingConnectIsPolledForItsConnectOnly) {
  // A listener that never accepts still completes the TCP connect; until the poll sees it,
  // the socket reads nothing.
  const double server = CallReal("network_create_server_raw", {N(0), N(0), N(4)});
  const int port = PortOf(static_cast<int>(server));
  const double client = CallReal("network_create_socket", {N(0)});
  ASSERT_EQ(CallReal("network_connect_raw_async", {N(client), S("127.0.0.1"), N(port)}), client);
  zqSocket* s = g_SocketTable[static_cast<int>(client)].socket;
  // This is checked before the first poll, since it is the poll that clears the flag, even when
  // loopback has already completed the connect.
  EXPECT_TRUE(s->m_connectPending);
  const std::vector<Delivered> events = PollFor(2);
  ASSERT_EQ(events.size(), 2u);
  int results = 0;
  // The two events are the server's connect and the client's result, in no fixed order. Each adds
  // 1 only if it is a successful result, so a sum of 1 rules out both a failure and a second
  // report.
  for (const Delivered& d : events) results += d.Number("type") == 4 && d.Number("succeeded") == 1;
  EXPECT_EQ(results, 1);
  EXPECT_FALSE(s->m_connectPending);
}

TEST_F(NetworkEvents, ABlockingConnectReachesAServerOfTheSameProcess) {
  // The connect waits for the handshake and polls the table's servers meanwhile.
  const double server = CallReal("network_create_server", {N(0), N(0), N(4)});
  const double client = CallReal("network_create_socket", {N(0)});
  // Unlike the asynchronous form, the blocking one returns 0 for success instead of the socket id.
  // The one event that follows is the server's connect.
  EXPECT_EQ(CallReal("network_connect", {N(client), S("127.0.0.1"), N(PortOf(static_cast<int>(server)))}), 0);
  const std::vector<Delivered> events = PollFor(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Number("type"), 1);
  EXPECT_EQ(events[0].Number("id"), server);
  EXPECT_FALSE(g_SocketTable[static_cast<int>(client)].socket->m_raw);
}

TEST_F(NetworkEvents, AClientThatDropsBeforeItsHandshakeReplyRaisesNothing) {
  const double server = CallReal("network_create_server", {N(0), N(0), N(4)});
  const int peer = network_test::ConnectPeer("127.0.0.1", PortOf(static_cast<int>(server)));
  ASSERT_GE(peer, 0);
  // The accept takes a slot and sends the greeting; the peer never replies.
  int taken = -1;
  // No event announces the new slot, so the table is searched for one that belongs to a server's
  // client. The loop allows about 0.4 seconds, 200 rounds of 2 ms. Nothing is delivered meanwhile,
  // so any event raised would still be waiting for the last check.
  for (int i = 0; i < 200 && taken < 0; ++i) {
    ProcessNetworking();
    for (int slot = 0; slot < kSocketTableSize; ++slot)
      if (g_SocketTable[slot].inUse && g_SocketTable[slot].clientOfServer) taken = slot;
    usleep(2000);
  }
  ASSERT_GE(taken, 0);
  close(peer);
  // The poll has to notice the closed connection by itself and release the slot, within the same
  // limit.
  for (int i = 0; i < 200 && g_SocketTable[taken].inUse; ++i) {
    ProcessNetworking();
    usleep(2000);
  }
  EXPECT_FALSE(g_SocketTable[taken].inUse);
  // Neither a connect nor a disconnect may have been queued: a script that never heard of the
  // client must not hear that it left.
  EXPECT_TRUE(DeliverEvents().empty());
}

}  // namespace NetworkEvents_test
