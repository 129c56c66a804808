/*
 * Tests the URL parser, the frame writer and reader, and the server's side of the upgrade. The
 * first group calls the functions directly; the rest connect plain sockets to a zqServer and pump
 * it on the same thread until an event, a console line or the client count shows the result.
 * Frames are built and read back by helpers written here, so a mistake in the program's own
 * framing is not mirrored by the test. Most server tests begin with Upgrade, which leaves the
 * peer's stream just behind the answer's head.
 */
#include "network/WebSocket.h"

#include "network/NetworkTestSupport.h"
#include "network/Packets.h"
#include "network/Server.h"
#include "network/SocketTable.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

namespace WebSocket_test {
namespace {

using network_test::ConnectPeer;
using network_test::ConsoleCapture;
using network_test::Event;
using network_test::EventRecorder;
using network_test::PumpUntil;
using network_test::ReadPeer;
using network_test::SendPeer;

// A frame as a peer writes it; a client masks with a fixed key.
std::string Frame(int firstByte, const std::string& payload, bool mask = true) {
  // Chooses the length form by size: 5 bytes give one length byte, 300 gives 126 followed by 0x01
  // 0x2C, and 65536 gives 127 followed by eight bytes, highest first. The first byte is taken as
  // it is, so tests can also build frames that break the rules.
  std::string out;
  const uint64_t n = payload.size();
  const char maskBit = mask ? static_cast<char>(0x80) : 0;
  out += static_cast<char>(firstByte);
  if (n <= 125) {
    out += static_cast<char>(maskBit | static_cast<char>(n));
  } else if (n < 65536) {
    out += static_cast<char>(maskBit | 126);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n);
  } else {
    out += static_cast<char>(maskBit | 127);
    for (int i = 0; i < 8; ++i) out += static_cast<char>(n >> (56 - 8 * i));
  }
  const char key[4] = {0x12, 0x34, 0x56, 0x78};
  if (mask) out.append(key, 4);
  // Byte i is combined with key byte i modulo 4, so applying the same key again restores the
  // payload.
  for (size_t i = 0; i < n; ++i) out += mask ? static_cast<char>(payload[i] ^ key[i & 3]) : payload[i];
  return out;
}

// Reads one unmasked frame from a blocking peer: {first byte, payload}.
std::pair<int, std::string> ReadFrame(int fd) {
  // Blocks until the bytes are there, so the server must have sent its frame before this is
  // called: nothing pumps it meanwhile. If the stream ends early, the first byte is reported as
  // -1, which no real frame has.
  const std::string head = ReadPeer(fd, 2);
  if (head.size() < 2) return {-1, ""};
  uint64_t n = static_cast<uint8_t>(head[1]) & 0x7F;
  EXPECT_EQ(static_cast<uint8_t>(head[1]) & 0x80, 0) << "a server never masks";
  if (n == 126 || n == 127) {
    const std::string more = ReadPeer(fd, n == 126 ? 2 : 8);
    n = 0;
    // Builds the length from its highest byte down: 0x01 0x2C gives 1 × 256 + 44 = 300.
    for (char c : more) n = n << 8 | static_cast<uint8_t>(c);
  }
  return {static_cast<uint8_t>(head[0]), ReadPeer(fd, static_cast<size_t>(n))};
}

// The example key of RFC 6455, whose answer is printed there, so the accept value can be checked
// against a known result.
const char kSampleKey[] = "dGhlIHNhbXBsZSBub25jZQ==";

// Every header passed in brings its own line end; the one added here makes the blank line that
// finishes the request.
std::string Request(const std::string& headers) { return "GET /chat HTTP/1.1\r\nHost: server.example.com\r\n" + headers + "\r\n"; }
// Connection holds a list, as browsers send it, so the server has to find Upgrade among several
// tokens.
const std::string kBrowserRequest = Request(
    "Upgrade: websocket\r\nConnection: keep-alive, Upgrade\r\nSec-WebSocket-Key: " + std::string(kSampleKey) +
    "\r\nSec-WebSocket-Version: 13\r\n");

// Keeps the peers' descriptors, so a test that stops at a failed ASSERT still gets them closed.
class WebSocketServerTest : public ::testing::Test {
 protected:
  void SetUp() override { FreeAllSockets(); }
  void TearDown() override {
    for (int fd : peers) close(fd);
    FreeAllSockets();
  }

  // The default of 8 slots leaves room for every test but the one about a full server, which
  // passes its own number.
  zqServer* MakeServer(bool raw, int maxClients = 8) {
    const int slot = AllocSocketSlot();
    auto* server = new zqServer(raw);
    g_SocketTable[slot].server = server;
    EXPECT_EQ(server->Init(eSocketType_ws, 0, maxClients), 0);
    // Port 0 binds any free port: read it back so peers can reach it.
    sockaddr_in6 a{};
    socklen_t len = sizeof a;
    getsockname(server->m_socket->m_handle, reinterpret_cast<sockaddr*>(&a), &len);
    // The port comes back in network byte order.
    server->m_socket->m_port = ntohs(a.sin6_port);
    server->SetId(slot);
    return server;
  }

  // A time-out is recorded as a failure but does not stop the test, so the checks after it still
  // run.
  void Pump(zqServer* server, const std::function<bool()>& done) {
    EXPECT_TRUE(PumpUntil([&] { server->Process(); }, done, {server->m_socket->m_handle}));
  }

  // A peer that sent `request` and read the server's answer head.
  int Upgrade(zqServer* server, const std::string& request, std::string* answer = nullptr) {
    // Returns the descriptor whether the upgrade went through or was refused. The peers list owns
    // it, so callers must not close it.
    const int fd = ConnectPeer("127.0.0.1", server->m_socket->m_port);
    peers.push_back(fd);
    // "At least one", because a test may upgrade a second peer while the first is still connected.
    Pump(server, [&] { return server->m_clientCount >= 1; });
    SendPeer(fd, request);
    std::string head;
    Pump(server, [&] {
      char c;
      while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, MSG_DONTWAIT) == 1) head += c;
      // A refused client gets no answer, so the console line ends the wait instead. A line left
      // over from an earlier refusal would end it too soon, which is why callers in a loop clear
      // the console first.
      return head.find("\r\n\r\n") != std::string::npos || console.Has("WS handshake failed");
    });
    if (answer) *answer = head;
    return fd;
  }

  EventRecorder events;
  ConsoleCapture console;
  std::vector<int> peers;
};

}  // namespace

// secureByDefault matters only without a scheme: "example.com/p" becomes port 443 with it,
// "example.com" port 80 without. The invalid rows include an upper-case scheme, a missing host, an
// empty port, the first number past 65535 and one too long for an int.
TEST(WebSocketURLParse, TheTableOfUrls) {
  struct Case {
    const char* url;
    bool secureByDefault;
    bool valid;
    int secure;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"ws://example.com", false, true, 0, "example.com", 80, "/"},
      {"wss://example.com", false, true, 1, "example.com", 443, "/"},
      {"ws://example.com:9000", false, true, 0, "example.com", 9000, "/"},
      {"ws://h:1/a/b?x=1&y=2", false, true, 0, "h", 1, "/a/b?x=1&y=2"},
      {"example.com/p", true, true, 1, "example.com", 443, "/p"},
      {"example.com", false, true, 0, "example.com", 80, "/"},
      {"ws://h:65535", false, true, 0, "h", 65535, "/"},
      {"http://example.com", false, false, 0, "", 0, ""},
      {"WS://example.com", false, false, 0, "", 0, ""},
      {"ws://", false, false, 0, "", 0, ""},
      {"://host", false, false, 0, "", 0, ""},
      {"ws://:80", false, false, 0, "", 0, ""},
      {"ws://h:", false, false, 0, "", 0, ""},
      {"ws://h:65536", false, false, 0, "", 0, ""},
      {"ws://h:99999999999999999999", false, false, 0, "", 0, ""},
      {"ws://h:80x", false, false, 0, "", 0, ""},
  };
  for (const Case& c : cases) {
    WebSocketURL url;
    std::string error;
    EXPECT_EQ(ParseWebSocketURL(c.url, c.secureByDefault, &url, &error), c.valid) << c.url;
    if (!c.valid) {
      EXPECT_EQ(error, std::string("Invalid WebSocket URL '") + c.url + "'");
      // After a failure the test expects nothing of the output fields.
      continue;
    }
    EXPECT_EQ(url.secure, c.secure) << c.url;
    EXPECT_EQ(url.host, c.host) << c.url;
    EXPECT_EQ(url.port, c.port) << c.url;
    EXPECT_EQ(url.path, c.path) << c.url;
  }
}

TEST(WebSocketFrameWrite, LengthFormsAndTheCapacityAsk) {
  // Sizes on both sides of each change of length form, and the empty payload.
  for (size_t n : {size_t{0}, size_t{125}, size_t{126}, size_t{65535}, size_t{65536}}) {
    const std::string payload(n, 'q');
    // One byte is too small even for an empty frame, so the first call must fail and leave the
    // needed size in `capacity`. The caller then makes room and calls again.
    size_t capacity = 1;
    std::vector<uint8_t> buffer(1);
    EXPECT_FALSE(WriteWebSocketFrame(buffer.data(), &capacity, payload.data(), n, true));
    // 126 bytes need a head of 4, so the capacity asked for is 130; 65536 bytes need 10, which
    // makes 65546.
    const size_t head = n <= 125 ? 2 : (n < 65536 ? 4 : 10);
    ASSERT_EQ(capacity, head + n);
    buffer.resize(capacity);
    // Even sizes are written as text and odd ones as binary, so both first bytes appear.
    ASSERT_TRUE(WriteWebSocketFrame(buffer.data(), &capacity, payload.data(), n, n % 2 == 0));
    EXPECT_EQ(buffer[0], n % 2 == 0 ? 0x81 : 0x82);
    EXPECT_EQ(buffer[1] & 0x80, 0);  // never masked
    EXPECT_EQ(std::string(buffer.begin() + static_cast<long>(head), buffer.end()), payload);
    // The helper above builds the same frame on its own, which checks the length bytes as well.
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), Frame(n % 2 == 0 ? 0x81 : 0x82, payload, false));
  }
}

TEST(WebSocketAccept, TheSampleKeyGivesTheSampleAnswer) {
  EXPECT_EQ(WebSocket_AcceptValue(kSampleKey), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

// Random bytes and random cuts of valid frames: the parser reports, never reads outside
// its bytes, and keeps its stores within the limit.
TEST(WebSocketFrameParse, RandomBytesNeverCrash) {
  // Collects the lines the reader prints for broken frames, which would otherwise flood the test
  // output.
  ConsoleCapture console;
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 rng(98);
  for (int round = 0; round < 3000; ++round) {
    WebSocketFrameState state;
    // Even rounds read as a server, which needs masked frames, and odd rounds as a client.
    const bool masked = round % 2 == 0;
    std::string stream;
    const int frames = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < frames; ++f) {
      // About a third of the pieces are plain noise of up to 39 bytes. The others are frames with
      // any of the 16 opcodes, and about one in four of them has the wrong masking for its
      // direction.
      if (rng() % 3 == 0) {
        const size_t n = rng() % 40;
        for (size_t i = 0; i < n; ++i) stream += static_cast<char>(rng());
      } else {
        const int op = static_cast<int>(rng() % 16);
        stream += Frame((rng() % 2 ? 0x80 : 0) | op, std::string(rng() % 300, 'z'), rng() % 4 != 0 ? masked : !masked);
      }
    }
    size_t at = 0;
    while (at < stream.size()) {
      const size_t cut = std::min(stream.size() - at, static_cast<size_t>(1 + rng() % 64));
      // Each cut gets a vector of its own, so a memory checker can notice a read past its end,
      // which would go unseen inside the long stream.
      std::vector<uint8_t> chunk(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + cut));
      at += cut;
      uint8_t* start = chunk.data();
      uint8_t* end = start + chunk.size();
      WebSocketParse r;
      do {
        const uint8_t* message = nullptr;
        size_t length = 0;
        bool text = false;
        // One chunk may finish several messages, so the call repeats until it reports something
        // else. The callback for control frames checks that a length never comes without data.
        r = WebSocket_NextMessage(state, 1, masked, &start, &end, &message, &length, &text,
                                  [](int, const uint8_t* data, size_t n) { EXPECT_TRUE(n == 0 || data); });
        if (r == WebSocketParse::kMessage) {
          ASSERT_LE(length, kWebSocketMaxMessage);
        }
      } while (r == WebSocketParse::kMessage);
      // kNone means that the reader wants more bytes. Any other result here ends the connection,
      // and the rest of the stream is dropped.
      if (r != WebSocketParse::kNone) break;
    }
  }
}

TEST_F(WebSocketServerTest, TheBrowserRequestIsAnsweredWithTheSampleAccept) {
  zqServer* server = MakeServer(true);
  std::string answer;
  Upgrade(server, kBrowserRequest, &answer);
  EXPECT_EQ(answer,
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
  Pump(server, [&] { return events.Count(Event::kConnect) == 1; });  // raw: connected at once
  EXPECT_TRUE(console.Has("WebSocket handshake completed, switching to WS protocol.\n"));
  // Names and tokens in any case, as HTTP has them.
  std::string lower;
  // The first client stays connected, so this also shows that a second upgrade works beside it.
  // Host and version are left out, and the server answers all the same.
  Upgrade(server,
          "GET / HTTP/1.1\r\nupgrade: WebSocket\r\nconnection: upgrade\r\nsec-websocket-key: " + std::string(kSampleKey) +
              "\r\n\r\n",
          &lower);
  EXPECT_NE(lower.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos) << lower;
  Pump(server, [&] { return events.Count(Event::kConnect) == 2; });
}

// Each request lacks one thing the upgrade needs or has a wrong value for it, and the printed
// reason must name exactly that.
TEST_F(WebSocketServerTest, RefusedRequestsEndTheClientWithTheirReason) {
  struct Case {
    std::string request;
    const char* reason;
  } cases[] = {
      {"Upgrade: websocket\r\nConnection: Upgrade\r\n", "'Sec-WebSocket-Key' was not sent"},
      {"Upgrade: websocket\r\nSec-WebSocket-Key: k\r\n", "'Connection' was not sent"},
      {"Connection: Upgrade\r\nSec-WebSocket-Key: k\r\n", "'Upgrade' was not sent"},
      {"Upgrade: h2c\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n", "'Upgrade' is not 'websocket'"},
      {"Upgrade: websocket\r\nConnection: close\r\nSec-WebSocket-Key: k\r\n", "'Connection' does not contain 'Upgrade'"},
  };
  zqServer* server = MakeServer(true);
  for (const Case& c : cases) {
    // Upgrade waits for a failure line, so the one from the previous case has to go first.
    console.Clear();
    const int fd = Upgrade(server, Request(c.request));
    EXPECT_TRUE(console.Has(std::string("): WS handshake failed (") + c.reason + ").\n")) << console.Text();
    EXPECT_EQ(ReadPeer(fd, 1), "");  // closed without an answer
    EXPECT_EQ(server->m_clientCount, 0);
  }
  console.Clear();
  // The dump prints readable characters as they are and others as two hex digits, so the byte 1
  // appears as 01.
  Upgrade(server, "POST\x01");
  EXPECT_TRUE(console.Has("WS handshake failed (first packet isn't a HTTP request).\nRequest data: P O S T 01\n"))
      << console.Text();
  EXPECT_EQ(events.All().size(), 0u);  // no event for a client that never connected
}

TEST_F(WebSocketServerTest, TheRequestMayComeInPiecesAndFramesRightBehindItAreRead) {
  zqServer* server = MakeServer(true);
  const int fd = ConnectPeer("127.0.0.1", server->m_socket->m_port);
  peers.push_back(fd);
  Pump(server, [&] { return server->m_clientCount == 1; });
  // Cut inside "GET", inside a header and inside the blank line; the last piece carries a frame.
  const std::vector<size_t> cuts = {2, 40, kBrowserRequest.size() - 1};
  size_t at = 0;
  for (const size_t cut : cuts) {
    SendPeer(fd, kBrowserRequest.substr(at, cut - at));
    at = cut;
    // Gives the server several passes over the part sent so far, so that an upgrade made too early
    // would show.
    network_test::Settle([&] { server->Process(); }, {server->m_socket->m_handle}, 5);
    EXPECT_FALSE(console.Has("switching to WS")) << cut;
  }
  // The last newline and a whole frame go out in one write. The server has to finish the upgrade
  // and then treat the remaining bytes as frames.
  SendPeer(fd, kBrowserRequest.substr(at) + Frame(0x82, "right behind"));
  Pump(server, [&] { return events.Count(Event::kData) == 1; });
  EXPECT_TRUE(console.Has("switching to WS protocol.\n"));
  EXPECT_EQ(events.All().back().bytes, "right behind");
  std::string head;
  char c;
  while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) head += c;
  EXPECT_EQ(head.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u) << head;
}

// A stream connected to 127.0.0.1:port from `source`, another address of 127.0.0.0/8.
int ConnectFrom(const std::string& source, int port) {
  // Binding with port 0 fixes the source address and leaves the source port to the system. The
  // same structure is then refilled with the destination.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &a.sin_addr);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return fd;
}

// The server has ended the stream (its end, or a reset).
bool Ended(int fd) {
  // With nothing to read, the stream counts as open. Otherwise one byte is taken: 0 means an
  // orderly end, -1 a reset. If data was waiting, that byte is lost, so ask this before the peer
  // has an answer to read.
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  char c;
  return recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search goes on one character after each find, so matches that overlap are counted too.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Sixteen connections that never finish their upgrade, from one address or from four, no longer
// hold a full server: each newcomer takes the slot of one of them, the longest waiting of the
// address holding the most, and never that of a client of another address, whose upgrade then
// goes through.
TEST_F(WebSocketServerTest, ConnectionsStuckInTheirUpgradeGiveTheirSlotsToNewcomers) {
  // With one address the oldest connection has to go each time. With four, the address holding the
  // most changes after every eviction, yet the order comes out the same.
  for (const int addresses : {1, 4}) {
    SCOPED_TRACE(std::to_string(addresses) + " addresses");
    console.Clear();
    zqServer* server = MakeServer(true, 16);
    const int port = server->m_socket->m_port;
    auto source = [&](int i) { return "127.0.0." + std::to_string(2 + i % addresses); };
    std::vector<int> slow;
    auto connectSlow = [&] {
      const int fd = ConnectFrom(source(static_cast<int>(slow.size())), port);
      peers.push_back(fd);
      slow.push_back(fd);
      SendPeer(fd, "GET / HTTP/1.1\r\n");  // and no more
    };
    for (int i = 0; i < 16; ++i) {
      connectSlow();
      // Waiting after each connect fixes the order of arrival, so slow[0] has waited longest.
      Pump(server, [&] { return server->m_clientCount == i + 1; });
    }
    network_test::Settle([&] { server->Process(); }, {server->m_socket->m_handle}, 5);
    const std::string full = "Server full; closing a client that has not finished its upgrade for a newcomer\n";
    const int newcomer = ConnectFrom("127.0.0.1", port);
    peers.push_back(newcomer);
    Pump(server, [&] { return Occurrences(console.Text(), full) == 1; });
    // More stuck connections come while the newcomer has not spoken yet.
    for (int i = 0; i < 8; ++i) {
      connectSlow();
      // One line came from the newcomer and i + 1 from this loop, which makes i + 2.
      Pump(server, [&] { return Occurrences(console.Text(), full) == static_cast<size_t>(i + 2); });
    }
    EXPECT_EQ(server->m_clientCount, 16);
    EXPECT_FALSE(console.Has("Client Refused"));
    network_test::Settle([&] { server->Process(); }, {server->m_socket->m_handle}, 5);
    for (size_t i = 0; i < slow.size(); ++i) EXPECT_EQ(Ended(slow[i]), i < 9) << i;
    EXPECT_FALSE(Ended(newcomer));
    // The newcomer was quiet through eight further arrivals and must still be able to finish its
    // upgrade.
    SendPeer(newcomer, kBrowserRequest);
    std::string head;
    Pump(server, [&] {
      char c;
      while (head.find("\r\n\r\n") == std::string::npos && recv(newcomer, &c, 1, MSG_DONTWAIT) == 1) head += c;
      return head.find("\r\n\r\n") != std::string::npos;
    });
    EXPECT_EQ(head.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u) << head;
    // The next round opens its own server, so this one has to leave the table first.
    FreeAllSockets();
  }
}

TEST_F(WebSocketServerTest, RequestsPastTheirLimitsAreRefusedAndShownInPart) {
  // Valid headers with no blank line behind them, repeated until the text is longer than the
  // limit.
  std::string endless = "GET / HTTP/1.1\r\n";
  while (endless.size() <= kUpgradeRequestLimit) endless += "X-Pad: " + std::string(100, 'p') + "\r\n";
  const std::string notHttp = "POST " + std::string(1000, 'z');
  std::string shown = "Request data:";
  // Every shown byte has a blank before it. The expected line ends right after kUpgradeDumpLimit
  // of them, so a longer dump would fail the test.
  for (int i = 0; i < kUpgradeDumpLimit; ++i) shown += std::string(" ") + notHttp[static_cast<size_t>(i)];
  struct Case {
    const char* name;
    std::string bytes;
    std::string line;
  };
  const Case cases[] = {
      {"no blank line within 16384 bytes", endless,
       "WS handshake failed (the request passed 16384 bytes without its end).\n"},
      {"not a request, 1005 bytes", notHttp, "(first packet isn't a HTTP request).\n" + shown + "\n"},
  };
  zqServer* server = MakeServer(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.Clear();
    const int fd = ConnectPeer("127.0.0.1", server->m_socket->m_port);
    peers.push_back(fd);
    // The count must reach 1 first; otherwise the wait for 0 below would be met before the client
    // was even accepted.
    Pump(server, [&] { return server->m_clientCount == 1; });
    SendPeer(fd, c.bytes);
    Pump(server, [&] { return server->m_clientCount == 0; });
    EXPECT_TRUE(console.Has(c.line)) << console.Text();
    EXPECT_EQ(ReadPeer(fd, 1), "");
  }
  EXPECT_EQ(events.All().size(), 0u);
}

TEST_F(WebSocketServerTest, AnIncompleteFramePastTheBudgetClosesThatConnection) {
  const size_t usedBefore = NetworkStore_Used();
  // The budget is shared by all connections, so it is set relative to what is already in use: 64
  // KiB more than that.
  NetworkStore_SetBudget(usedBefore + 64 * 1024);
  zqServer* server = MakeServer(true);
  const int fd = Upgrade(server, kBrowserRequest);
  Pump(server, [&] { return events.Count(Event::kConnect) == 1; });
  const std::string frame = Frame(0x82, std::string(100 * 1024, 'f'));
  // 71680 of the 102400 payload bytes and more, header included, are announced but only this part
  // is sent. The frame stays incomplete, and the part itself is already over the 65536 bytes left.
  SendPeer(fd, frame.substr(0, 70 * 1024));
  Pump(server, [&] { return events.Count(Event::kDisconnect) == 1; });
  EXPECT_TRUE(console.Has(" bytes of an incomplete WebSocket frame or message would pass the " +
                          std::to_string(usedBefore + 65536) + "-byte budget of all connections' stores; closing the "
                          "connection\n"))
      << console.Text();
  // Closing the connection must give back everything it had stored.
  EXPECT_EQ(NetworkStore_Used(), usedBefore);
  NetworkStore_SetBudget(kNetworkStoreBudgetDefault);
}

TEST_F(WebSocketServerTest, MaskedFramesFragmentsPingAndCloseAtARawServer) {
  zqServer* server = MakeServer(true);
  const int fd = Upgrade(server, kBrowserRequest);
  Pump(server, [&] { return events.Count(Event::kConnect) == 1; });
  const int slot = events.All()[0].socket;
  // The three length forms, the last cut between two writes.
  for (size_t n : {size_t{125}, size_t{126}, size_t{65536}}) {
    // The fill letter depends on the size (v, w and q here), so bytes left over from the previous
    // message would show up.
    const std::string frame = Frame(0x81, std::string(n, static_cast<char>('a' + n % 26)));
    SendPeer(fd, frame.substr(0, frame.size() / 2));
    // Lets the server meet the first half alone, so it has to store an unfinished frame.
    for (int i = 0; i < 3; ++i) server->Process();
    SendPeer(fd, frame.substr(frame.size() / 2));
    const int before = events.Count(Event::kData);
    Pump(server, [&] { return events.Count(Event::kData) == before + 1; });
    EXPECT_EQ(events.All().back().bytes, std::string(n, static_cast<char>('a' + n % 26)));
    EXPECT_EQ(events.All().back().messageType, 2);
  }
  // A text message in three frames, then a ping with a binary frame right behind it.
  SendPeer(fd, Frame(0x01, "one ") + Frame(0x00, "two ") + Frame(0x80, "three"));
  // Three single messages came before, so the fourth data event is the joined one. Its type comes
  // from the first fragment, as continuation frames carry opcode 0.
  Pump(server, [&] { return events.Count(Event::kData) == 4; });
  EXPECT_EQ(events.All().back().bytes, "one two three");
  EXPECT_EQ(events.All().back().messageType, 2);
  SendPeer(fd, Frame(0x89, "ping data") + Frame(0x82, std::string("\0bin", 4)));
  Pump(server, [&] { return events.Count(Event::kData) == 5; });
  EXPECT_EQ(events.All().back().bytes, std::string("\0bin", 4));
  EXPECT_EQ(events.All().back().messageType, 1);
  // 0x8A is a final pong, and it must repeat the ping's bytes. The ping itself raises no data
  // event: the count grew by one for the binary frame alone.
  EXPECT_EQ(ReadFrame(fd), std::make_pair(0x8A, std::string("ping data")));
  // The server's own message, then the close, answered with the same status.
  EXPECT_EQ(SendWebSocketPacket(g_SocketTable[slot].socket, "hello", 5, true, true), 5);
  const auto message = ReadFrame(fd);
  EXPECT_EQ(message.first, 0x81);
  // The send was asked to add a header, which takes 12 bytes in front of the payload; a foreign
  // peer sees it as part of the message.
  EXPECT_EQ(message.second.substr(12), "hello");
  // The literal is split because b and e are hex digits: written together, they would be taken
  // into the \xe8 escape.
  SendPeer(fd, Frame(0x88, "\x03\xe8" "bye"));
  Pump(server, [&] { return events.Count(Event::kDisconnect) == 1; });
  EXPECT_TRUE(console.Has("Socket(" + std::to_string(slot) + "): Connection closed, error code 1000.\n"));
  // The answer repeats the two status bytes, 0x03E8 = 1000, and leaves out the reason text.
  EXPECT_EQ(ReadFrame(fd), std::make_pair(0x88, std::string("\x03\xe8")));
}

TEST_F(WebSocketServerTest, HostileFramesCloseThatConnectionWithALine) {
  // The first two cases are headers alone: the announced length, one byte over 64 MiB or the
  // largest 64-bit value, must be refused before any payload arrives. The length of 14 in the
  // third line counts the whole frame: 2 bytes of head, 4 of key and 8 of payload.
  struct Case {
    std::string bytes;
    const char* line;
  } cases[] = {
      {std::string("\x82\xff\x00\x00\x00\x00\x04\x00\x00\x01", 10), "WebSocket frame of 67108865 bytes is over the limit"},
      {std::string("\x82\xff\xff\xff\xff\xff\xff\xff\xff\xff", 10), "WebSocket frame of 18446744073709551615 bytes"},
      {Frame(0x83, "reserved"), "Unknown WebSocket opcode 3 (header is 0x83, length is 14)"},
      {Frame(0x81, "bare", false), "Unmasked WebSocket frame from a client; closing the connection"},
  };
  zqServer* server = MakeServer(true);
  int disconnects = 0;
  for (const Case& c : cases) {
    console.Clear();
    const int fd = Upgrade(server, kBrowserRequest);
    // Waits for the upgrade on the server's side, so that the bytes sent next are read as frames.
    Pump(server, [&] { return server->m_clientCount == 1 && console.Has("switching to WS"); });
    SendPeer(fd, c.bytes);
    // The events are not cleared between cases, so each one must add exactly one disconnect to the
    // count.
    Pump(server, [&] { return events.Count(Event::kDisconnect) == disconnects + 1; });
    ++disconnects;
    EXPECT_TRUE(console.Has(c.line)) << console.Text();
    EXPECT_EQ(ReadPeer(fd, 1), "");
  }
  EXPECT_EQ(events.Count(Event::kData), 0);
}

}  // namespace WebSocket_test
