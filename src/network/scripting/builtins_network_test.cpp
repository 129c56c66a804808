// The network built-ins over the socket table: slots, checks and their texts, options.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "network/NetworkServices.h"
#include "network/NetworkTestSupport.h"
#include "network/Server.h"
#include "network/Socket.h"
#include "network/scripting/NetScriptTestSupport.h"

namespace builtins_network_test {

using namespace netscript_test;
using network_test::ConsoleCapture;

using NetworkBuiltins = NetScriptFixture;

// Each create must return the loop index, which proves that slots are handed out from 0 upwards
// without gaps until the table is full.
TEST_F(NetworkBuiltins, TheTableHoldsOneThousandAndTwentyFourSlotsAndReusesTheLowestFree) {
  for (int i = 0; i < kSocketTableSize; ++i) ASSERT_EQ(CallReal("network_create_socket", {N(0)}), i);
  EXPECT_TRUE(TakeErrors().empty());
  EXPECT_EQ(CallReal("network_create_socket", {N(0)}), -1);
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Cannot allocate any more sockets"});
  // Servers draw from the same table as sockets. The two messages differ in one word, so each
  // comparison also shows which creator reported.
  EXPECT_EQ(CallReal("network_create_server", {N(0), N(0), N(4)}), -1);
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Cannot allocate anymore sockets"});

  // The higher slot is freed first. Getting 5 and then 700 back shows that the lowest free index
  // wins, not the one freed last or first.
  Call("network_destroy", {N(700)});
  Call("network_destroy", {N(5)});
  EXPECT_EQ(CallReal("network_create_socket", {N(1)}), 5);
  EXPECT_EQ(CallReal("network_create_socket", {N(0)}), 700);
  EXPECT_EQ(CallReal("network_create_socket", {N(0)}), -1);
  EXPECT_EQ(TakeErrors().size(), 1u);
  // The datagram socket has its system socket at once, the stream socket not before it connects.
  EXPECT_NE(g_SocketTable[5].socket->m_handle, kInvalidSocket);
  EXPECT_EQ(g_SocketTable[700].socket->m_handle, kInvalidSocket);
  EXPECT_EQ(g_SocketTable[5].socket->m_id, 5);
}

// Runs each case through both server built-ins, because they share their checks and should differ
// only in the server's raw flag.
TEST_F(NetworkBuiltins, ServerCreationChecksItsArgumentsInOrder) {
  struct Case {
    double type, maxClients;
    const char* error;  // null: created
  };
  // The pair {2, 0} is wrong twice, in type and in count, and expects the count message, which
  // pins the order of the checks. 1013 and 1014 sit on either side of the upper limit, as 1 and 0
  // do for the lower.
  const Case cases[] = {
      {0, 1014, "Maximum number of clients for server must be less than 1014 on this platform"},
      {0, 0, "Maximum number of clients for server cannot be less than 1"},
      {2, 0, "Maximum number of clients for server cannot be less than 1"},
      {2, 4, "Error: Bluetooth not yet implemented"},
      {7, 4, "Error: WSS not yet implemented"},
      {0, 1, nullptr},
      {0, 1013, nullptr},
      {1, 8, nullptr},
  };
  for (const Case& c : cases) {
    for (const char* name : {"network_create_server", "network_create_server_raw"}) {
      // Port 0 lets the system pick a free port, so the servers do not depend on a fixed port
      // being unused.
      const double id = CallReal(name, {N(c.type), N(0), N(c.maxClients)});
      const std::vector<std::string> errors = TakeErrors();
      if (c.error) {
        EXPECT_EQ(id, -1) << name << " " << c.maxClients;
        EXPECT_EQ(errors, std::vector<std::string>{c.error}) << name;
      } else {
        ASSERT_GE(id, 0) << name << " " << c.maxClients;
        EXPECT_TRUE(errors.empty()) << name;
        const SocketTableEntry& e = g_SocketTable[static_cast<int>(id)];
        ASSERT_NE(e.server, nullptr);
        EXPECT_EQ(e.server->m_id, id);
        EXPECT_EQ(e.server->m_raw, std::string(name) == "network_create_server_raw");
        // Each created server is destroyed again, so the last check of the test can expect slot 0:
        // a slot leaked by a refused or destroyed server would push that index up.
        Call("network_destroy", {N(id)});
      }
    }
  }
  // A failed creation leaves no slot behind.
  EXPECT_EQ(CallReal("network_create_socket", {N(0)}), 0);
}

TEST_F(NetworkBuiltins, SetConfigOptions) {
  const int socket = static_cast<int>(CallReal("network_create_socket", {N(1)}));
  const int server = static_cast<int>(CallReal("network_create_server", {N(1), N(0), N(4)}));
  ASSERT_GE(server, 0);
  // 8 and -1 lie just outside the valid range of 0 to 7. The calls pass no second argument, so the
  // option must be refused before anything else is read.
  for (double unknown : {9.0, -1.0, 8.0}) {
    EXPECT_EQ(CallReal("network_set_config", {N(unknown)}), -1) << unknown;
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"network_set_config : unknown parameter"}) << unknown;
  }
  EXPECT_EQ(CallReal("network_set_config", {N(2), N(socket)}), 0);
  EXPECT_TRUE(g_SocketTable[socket].socket->m_reliableUDP);
  EXPECT_EQ(CallReal("network_set_config", {N(3), N(socket)}), 0);
  EXPECT_FALSE(g_SocketTable[socket].socket->m_reliableUDP);

  struct Refusal {
    double option;
    const char* error;
  };
  // The refused options still return 0, and only the error text tells the script. This differs
  // from an unknown option, which returns -1.
  for (const Refusal& r : {Refusal{2, "unable to enable reliable UDP on a server it must be a socket"},
                           Refusal{3, "unable to disable reliable UDP on a server it must be a socket"},
                           Refusal{5, "unable to set WS Protocol on a server it must be a socket"}}) {
    EXPECT_EQ(CallReal("network_set_config", {N(r.option), N(server), S("chat")}), 0);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{r.error});
  }
  // The refusal of option 2 must come before any write, so the server's listening socket is looked
  // at directly.
  EXPECT_FALSE(g_SocketTable[server].server->m_socket->m_reliableUDP);

  EXPECT_EQ(CallReal("network_set_config", {N(5), N(socket), S("chat")}), 0);
  EXPECT_EQ(g_SocketTable[socket].socket->m_subProtocol, "chat");
  EXPECT_EQ(CallReal("network_set_config", {N(0), N(1234)}), 0);
  EXPECT_EQ(g_network_connect_timeout, 1234);
  // The timeout is a global that outlives this test, so 1234 must not be left in it. The async
  // flag is switched off again below for the same reason.
  CallReal("network_set_config", {N(0), N(50000)});
  EXPECT_EQ(CallReal("network_set_config", {N(1), N(1)}), 0);
  EXPECT_TRUE(g_network_async_connect);
  CallReal("network_set_config", {N(1), N(0)});
  // Unlike options 2, 3 and 5, multicast is allowed on a server and lands on its listening socket.
  EXPECT_EQ(CallReal("network_set_config", {N(6), N(server)}), 0);
  EXPECT_TRUE(g_SocketTable[server].server->m_socket->m_multicast);
  EXPECT_EQ(CallReal("network_set_config", {N(7), N(server)}), 0);
  EXPECT_FALSE(g_SocketTable[server].server->m_socket->m_multicast);
  // Options on an index that names nothing do nothing.
  EXPECT_EQ(CallReal("network_set_config", {N(2), N(900)}), 0);
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(NetworkBuiltins, ArgumentChecksAndTheirTexts) {
  ConsoleCapture console;
  // 2000 is beyond the table's 1024 slots. The complaint goes to the console and not to the
  // runtime errors, so the list checked further down starts empty.
  Call("network_destroy", {N(2000)});
  EXPECT_EQ(console.Text(), "FreeSocket: Specified socket 2000 invalid\n");
  // Two arguments where three are needed: the count is checked before the index, so this yields a
  // single message although slot 0 is empty too.
  EXPECT_EQ(CallReal("network_connect", {N(0), S("127.0.0.1")}), 0);
  EXPECT_EQ(CallReal("network_connect", {N(-1), S("127.0.0.1"), N(1)}), 0);
  EXPECT_EQ(CallReal("network_connect_async", {N(-1), S("127.0.0.1"), N(1)}), -1);
  EXPECT_EQ(CallReal("network_connect_raw", {N(-1), S("127.0.0.1"), N(1)}), -1);
  // One message per call, in call order. The plain connect keeps its preset 0 for these errors,
  // while the async and raw ones return -1.
  EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"Illegal argument count", "Illegal socket index",
                                                   "Illegal socket index", "Illegal socket index"}));
  // A slot that holds no socket is no connection.
  EXPECT_EQ(CallReal("network_connect", {N(40), S("127.0.0.1"), N(1)}), -1);
  // No socket exists in slot 0 at this point, yet the buffer is what gets reported, so the buffer
  // check comes first.
  EXPECT_EQ(CallReal("network_send_broadcast", {N(0), N(1), N(777), N(1)}), -1);
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Illegal Buffer ID"});
  EXPECT_EQ(Call("network_resolve", {S("localhost")}).text, "127.0.0.1");
  // The .invalid top-level domain is reserved and does not resolve, so the failure does not depend
  // on the network the test runs in.
  EXPECT_EQ(Call("network_resolve", {S("no.such.host.invalid")}).text, "");
}

TEST_F(NetworkBuiltins, SendRawOptionsAreCheckedAndTheBytesStillGo) {
  // A plain system socket plays the remote side, so the test sees the bytes as they leave, without
  // the library's own receive path in between.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  const int port = network_test::LocalPort(listener);
  const double s = CallReal("network_create_socket", {N(0)});
  // The kernel completes the connection from the listen backlog, so a blocking connect can return
  // before accept is called, all on one thread.
  ASSERT_EQ(CallReal("network_connect_raw", {N(s), S("127.0.0.1"), N(port)}), 0);
  const int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  // With a receive timeout of two seconds, a send that does not arrive fails the test instead of
  // hanging it.
  timeval tv{2, 0};
  setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

  const int32_t buffer = Buffer_Create(8, eBuffer_Fixed, 1);
  std::memcpy(Buffer_Get(buffer)->Data(), "abcdefgh", 8);
  struct Case {
    double options;
    std::vector<std::string> errors;
  };
  // Option 3 expects two messages, the combined use and then the binary one; the text flag gets
  // none of its own. Option 4 sets neither known bit, so it brings only the parameter message.
  const Case cases[] = {
      {0, {}},
      {3,
       {"network_send_raw() - Invalid combined use of network_send_binary and network_send_text",
        "network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket"}},
      {4, {"network_send_raw() - Invalid 'options' parameter"}},
      {1, {"network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket"}},
      {2, {"network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallReal("network_send_raw", {N(s), N(buffer), N(3), N(c.options)}), 3) << c.options;
    EXPECT_EQ(TakeErrors(), c.errors) << c.options;
    // Reading exactly the three bytes of this case keeps the stream empty for the next one, so an
    // extra or missing byte shows up in the case that caused it.
    EXPECT_EQ(network_test::ReadPeer(peer, 3), "abc") << c.options;
  }
  {
    ConsoleCapture console;
    // 14 is the 12-byte header plus the 2 payload bytes. The socket was connected raw, so the call
    // warns but sends all the same.
    EXPECT_EQ(CallReal("network_send_packet", {N(s), N(buffer), N(2)}), 14);
    EXPECT_TRUE(console.Has("WARNING: network_send_packet() called on RAW socket"));
  }
  const std::string packet = network_test::ReadPeer(peer, 14);
  EXPECT_EQ(packet.substr(12), "ab");
  // No buffer has this index. The call fails before any bytes reach the socket.
  EXPECT_EQ(CallReal("network_send_packet", {N(s), N(buffer + 1000), N(2)}), -1);
  Buffer_Free(buffer);
  close(peer);
  close(listener);
}

TEST_F(NetworkBuiltins, ASendSizeOutsideTheBufferSendsNothing) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  const double tcp = CallReal("network_create_socket", {N(0)});
  ASSERT_EQ(CallReal("network_connect_raw", {N(tcp), S("127.0.0.1"), N(network_test::LocalPort(listener))}), 0);
  const int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  network_test::UdpPeer udpPeer;
  const double udp = CallReal("network_create_socket", {N(1)});
  Call("network_set_config", {N(2), N(udp)});  // reliable: its sends go through the reliable layer
  // One UDP socket has the reliable option and one does not, so both branches of Network_SendUDP
  // meet the bad sizes.
  const double plainUdp = CallReal("network_create_socket", {N(1)});

  const int32_t buffer = Buffer_Create(8, eBuffer_Fixed, 1);
  std::memcpy(Buffer_Get(buffer)->Data(), "abcdefgh", 8);
  const std::string where = " is outside buffer " + std::to_string(buffer) + " of 8 bytes; nothing was sent\n";
  struct Case {
    const char* name;
    std::vector<RValue> args;  // the size last but for the broadcast, whose buffer comes last
    double size;
  };
  // Sizes beyond 32 bits are refused as the numbers they are: none wraps round to a size that fits.
  for (const double size : {-1.0, 9.0, -2147483648.0, 4294967304.0, -4294967288.0, 4294967295.0, 1e300,
                            std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    // Cut to 32 bits, 4294967304 and -4294967288 would both become 8, which fits the buffer. They
    // pass as refusals only if the size is judged before it is converted.
    const Case cases[] = {
        {"network_send_raw", {N(tcp), N(buffer), N(size)}, size},
        {"network_send_packet", {N(tcp), N(buffer), N(size)}, size},
        {"network_send_udp", {N(udp), S("127.0.0.1"), N(udpPeer.port), N(buffer), N(size)}, size},
        {"network_send_udp", {N(plainUdp), S("127.0.0.1"), N(udpPeer.port), N(buffer), N(size)}, size},
        {"network_send_udp_raw", {N(plainUdp), S("127.0.0.1"), N(udpPeer.port), N(buffer), N(size)}, size},
        {"network_send_broadcast", {N(plainUdp), N(udpPeer.port), N(buffer), N(size)}, size},
    };
    for (const Case& c : cases) {
      char shown[64];
      // The same format as the console line in SendBuffer, so infinity and NaN are spelled alike
      // on both sides of the comparison.
      std::snprintf(shown, sizeof shown, "%.17g", c.size);
      SCOPED_TRACE(std::string(c.name) + " of " + shown);
      ConsoleCapture console;
      EXPECT_EQ(CallReal(c.name, c.args), -1);
      // A refused size is a console line and a result of -1, not a runtime error that would stop
      // the script.
      EXPECT_TRUE(TakeErrors().empty());
      EXPECT_TRUE(console.Has(std::string(c.name) + "(): size " + shown + where)) << console.Text();
    }
  }
  ProcessNetworking();  // nothing queued goes out on the poll either
  pollfd p[2] = {{peer, POLLIN, 0}, {udpPeer.fd, POLLIN, 0}};
  // Zero from poll means that neither the TCP nor the UDP peer had anything to read within 50
  // milliseconds.
  EXPECT_EQ(poll(p, 2, 50), 0);
  // The whole buffer is a size that goes.
  EXPECT_EQ(CallReal("network_send_raw", {N(tcp), N(buffer), N(8)}), 8);
  // Besides proving that a size equal to the buffer is allowed, this would show stray bytes from
  // the refused sends, since they would come first in the stream.
  EXPECT_EQ(network_test::ReadPeer(peer, 8), "abcdefgh");
  Buffer_Free(buffer);
  close(peer);
  close(listener);
}

}  // namespace builtins_network_test
