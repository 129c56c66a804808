/*
 * Exercises the WebSocket client over real loopback sockets against three kinds of peer: the
 * program's own zqServer, a listener that the test plays by hand, and python scripts run as child
 * processes. The helpers place sockets in g_SocketTable, and Pump then drives server and client in
 * turn on this one thread until a recorded event or console line shows the outcome. Connect mode,
 * time-out and extra CA file are process-wide settings, so the fixture sets them before and after
 * a test. In the flood test the clock is replaced too, and has to be put back before the test can
 * return.
 */
#include "network/WebSocketClient.h"

#include "network/Connect.h"
#include "network/NetworkTestSupport.h"
#include "network/Packets.h"
#include "network/Server.h"
#include "network/SocketTable.h"
#include "network/WebSocket.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace WebSocketClient_test {
namespace {

using network_test::ConsoleCapture;
using network_test::Event;
using network_test::EventRecorder;
using network_test::FreePort;
using network_test::Events;
using network_test::LocalPort;
using network_test::PumpUntil;

// Servers here are opened on port 0, so the kernel picks the number. This reads it back from the
// bound handle and stores it in m_port, where the tests look when they build a URL; call it after
// Init.
int BoundPort(zqServer* server) {
  const int port = LocalPort(server->m_socket->m_handle);
  server->m_socket->m_port = port;
  return port;
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a child started next reads the whole text.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The Debian python3 with the websockets module: a peer that shares no code with ours.
std::string FindPython() {
  // The absolute path is tried before the name on PATH, since another python3 found first on PATH
  // may lack the module.
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    // The shell exits with 0 only if the import succeeds, so a python without the module is passed
    // over just like a missing one.
    const std::string probe = std::string(candidate) + " -c 'import websockets' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return candidate;
  }
  return "";
}

// A child process whose standard output the test reads line by line, with time-outs.
class Child {
 public:
  // Starts args[0], looked up on PATH, with its standard output on a pipe. The list must not be
  // empty, and one Child serves one process, since a second call would overwrite the pid and the
  // pipe.
  bool Start(const std::vector<std::string>& args) {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the new program. The copy that adddup2 makes as
    // descriptor 1 does not carry the flag, so standard output is the one end the child keeps.
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    // posix_spawnp wants char pointers that are not const. They point into args, which outlives
    // the call, and the list has to end in a null pointer.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int r = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this write end left open, the pipe would never report its end after the child is gone.
    close(out[1]);
    m_out = out[0];
    // Drain reads until nothing is left; on a blocking pipe that last read would stall the whole
    // test loop.
    fcntl(m_out, F_SETFL, O_NONBLOCK);
    return r == 0;
  }
  // A child that is still running is ended and reaped, so no test leaves a process or a zombie
  // behind. The wait has no time-out and relies on SIGTERM ending the child.
  ~Child() {
    if (m_pid > 0 && !m_exited) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
  }
  // Reads what the child wrote so far; true when it has exited.
  bool Drain() {
    // The loop stops at -1 when the pipe is empty for now and at 0 when it has ended; either way
    // the text so far stays in m_text.
    char buffer[4096];
    ssize_t n;
    while ((n = read(m_out, buffer, sizeof buffer)) > 0) m_text.append(buffer, static_cast<size_t>(n));
    if (!m_exited) {
      int status = 0;
      // WNOHANG gives 0 while the child runs. Once it gives the pid, the child is reaped, and
      // m_exited prevents a second wait on a number the system may hand out again.
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_exited = true;
        m_status = status;
      }
    }
    return m_exited;
  }
  // Ends the child with no chance to say goodbye, so its peer sees a connection that just breaks.
  // It waits for the exit and sets m_exited, which keeps the destructor from signalling the old
  // pid.
  void Kill() {
    if (m_pid <= 0 || m_exited) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &m_status, 0);
    m_exited = true;
  }
  const std::string& Text() const { return m_text; }
  int Fd() const { return m_out; }
  // True only for a normal exit with code 0: a python exception gives another code, and death by a
  // signal fails WIFEXITED. Before Drain or Kill has reaped the child it is false.
  bool ExitedCleanly() const { return m_exited && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0; }

 private:
  // Stays -1 until Start. Both kill calls sit behind a check for a positive pid, because kill with
  // -1 would signal every process it is allowed to reach.
  pid_t m_pid = -1;
  int m_out = -1;
  bool m_exited = false;
  int m_status = 0;
  std::string m_text;
};

// Echoes each message with its type, except for three command words sent as text; binary data
// arrives as bytes and never equals them. A list is sent as one message in several frames, and
// "pong-ok" follows only if the pong came within 5 seconds. The server binds port 0 and prints the
// number for WaitForPort. It uses TLS when given a certificate and a key, and ends by itself after
// 60 seconds.
const char kPythonServer[] = R"(
import asyncio, http, ssl, sys, websockets

async def handler(ws, path):
    async for msg in ws:
        if msg == "fragments":
            await ws.send(["one-", "two-", "three"])
        elif msg == "ping-me":
            waiter = await ws.ping(b"are you there")
            await asyncio.wait_for(waiter, 5)
            await ws.send("pong-ok")
        elif msg == "close-me":
            await ws.close(1000)
            print("close answered", ws.close_rcvd is not None and ws.close_rcvd.code, flush=True)
            return
        else:
            await ws.send(msg)

async def process_request(path, headers):
    if path == "/missing":
        return http.HTTPStatus.NOT_FOUND, [("Content-Type", "text/plain")], b"No such place\nTry /echo\n"
    return None

async def main():
    context = None
    if len(sys.argv) > 2:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
    async with websockets.serve(handler, "127.0.0.1", 0, ssl=context, process_request=process_request,
                                max_size=None) as server:
        print("port", server.sockets[0].getsockname()[1], flush=True)
        await asyncio.sleep(60)

asyncio.run(main())
)";

// The sizes sit on the edges of the frame length forms: 125 is the last that fits the short form,
// 126 the first with a 16-bit length, 65536 the first with a 64-bit length.
// APythonClientAtOurServer compares the printed lines exactly, so change the two together.
const char kPythonClient[] = R"(
import asyncio, sys, websockets

async def main():
    async with websockets.connect(sys.argv[1], max_size=None, close_timeout=5) as ws:
        for n in (125, 126, 65536):
            await ws.send("x" * n)
            echo = await asyncio.wait_for(ws.recv(), 5)
            print("echo", n, len(echo), echo == "x" * n, flush=True)
        await ws.send(b"\x00\x01binary")
        echo = await asyncio.wait_for(ws.recv(), 5)
        print("binary", echo == b"\x00\x01binary", flush=True)
        await ws.send(["alpha-", "beta-", "gamma"])
        print("fragments", await asyncio.wait_for(ws.recv(), 5), flush=True)
        waiter = await ws.ping(b"hello")
        await asyncio.wait_for(waiter, 5)
        print("pong", flush=True)
        await ws.close(1000)
        print("close answered", ws.close_rcvd is not None and ws.close_rcvd.code, flush=True)

asyncio.run(main())
)";

// Gives each test an empty socket table, a recorder for the events and a capture of the console.
// Server and client share one thread, so a test has to pump for either side to move.
class WebSocketClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeAllSockets();
    // Blocking connects are the starting point; a test that wants to drive the connect itself sets
    // this to true before ConnectWrap.
    g_network_async_connect = false;
    g_network_connect_timeout = 5000;
  }
  void TearDown() override {
    FreeAllSockets();
    g_network_async_connect = false;
    g_network_connect_timeout = 50000;
    // The wss test names its own certificate authority here, and the setting outlives that test
    // unless it is replaced.
    WebSocketClient_SetExtraCAFile("");
  }

  // Opens a server for up to 8 clients and leaves it in the table, where Network_PollServers can
  // serve it. BoundPort comes after Init, because there is no bound handle to ask before.
  zqServer* MakeServer(int32_t type, bool raw) {
    const int slot = AllocSocketSlot();
    auto* server = new zqServer(raw);
    g_SocketTable[slot].server = server;
    EXPECT_EQ(server->Init(type, 0, 8), 0);
    BoundPort(server);
    server->SetId(slot);
    return server;
  }

  // The client socket in a slot of the table, as the built-ins make it.
  zqSocket* MakeClient(int32_t type, bool raw) {
    const int slot = AllocSocketSlot();
    auto* s = new zqSocket(type);
    // The id has to equal the slot: console lines name the socket by it, and DataOf picks a
    // socket's events by it.
    s->m_id = slot;
    s->m_raw = raw;
    s->AllocReceiveBuffer(65536);
    g_SocketTable[slot].socket = s;
    return s;
  }

  // Polls servers, the client's connect and its reads until `done`.
  bool Pump(zqSocket* client, const std::function<bool()>& done, int ms = 5000) {
    // Runs everything on the calling thread: first the servers, then one step of the client, until
    // `done` holds or the time is up. The result is false on a time-out, so callers wrap it in
    // ASSERT_TRUE.
    return PumpUntil(
        [&] {
          Network_PollServers();
          // While any of these flags is set, the connection is not ready for data and
          // UpdateConnection moves it on. Only afterwards does ReceiveStream read messages.
          if (client->m_connectPending || client->m_webSocketConnectPending || client->m_handshakeInProgress) {
            client->UpdateConnection();
          } else {
            ReceiveStream(client, nullptr);
          }
        },
        done, {}, ms);
  }

  std::vector<std::string> DataOf(int socket) const {
    std::vector<std::string> out;
    // A data event names the receiving socket in `id`, while the tests take a newly connected one
    // from `socket`. Both directions land in the same list, so filtering by id separates what the
    // server got from what the client got, in order of arrival.
    for (const Event& e : events.All()) {
      if (e.kind == Event::kData && e.id == socket) out.push_back(e.bytes);
    }
    return out;
  }

  EventRecorder events;
  ConsoleCapture console;
};

// A python peer started with a script; fails the test clearly when python or its module is missing.
#define START_PYTHON(child, script, extra)                                                              \
  const std::string python = FindPython();                                                            \
  ASSERT_FALSE(python.empty()) << "python3 with the websockets module is needed: scripts/setup-deps " \
                                  "installs python3-websockets";                                      \
  const kftest::TempFolder dir("kf_ws_test");                                                         \
  WriteFile(dir.Path() + "/peer.py", script);                                                         \
  std::vector<std::string> args = {python, dir.Path() + "/peer.py"};                                  \
  args.insert(args.end(), (extra).begin(), (extra).end());                                           \
  ASSERT_TRUE(child.Start(args))

// A plain listener on 127.0.0.1 that plays the server by hand.
struct PlainServer {
  // Binds port 0 on loopback and reads the number back. The listener does not block, so
  // ReadRequest can try to accept on every pass. Once listen has run, the kernel completes
  // connections by itself, even when nobody accepts them.
  PlainServer() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 4);
    port = LocalPort(listener);
  }
  ~PlainServer() {
    if (peer >= 0) close(peer);
    close(listener);
  }
  // Accepts the client and reads its request head while `step` drives the client.
  bool ReadRequest(const std::function<void()>& step) {
    // Alternates between a step of the client and a look at the peer's side, since one thread
    // plays both. It ends at the blank line that closes an HTTP head, or fails after 5000 ms.
    return PumpUntil(
        [&] {
          step();
          // A failed accept leaves -1, so it is tried again on the next pass until the client has
          // arrived.
          if (peer < 0) peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
          char buffer[4096];
          // The accepted socket itself blocks, hence MSG_DONTWAIT: waiting here would stop the
          // client from sending the rest.
          const ssize_t n = peer >= 0 ? recv(peer, buffer, sizeof buffer, MSG_DONTWAIT) : 0;
          if (n > 0) request.append(buffer, static_cast<size_t>(n));
        },
        [&] { return request.find("\r\n\r\n") != std::string::npos; }, {listener}, 5000);
  }
  std::string Key() const {
    // The name with its colon and blank is 19 characters long, so the value starts at `at` + 19
    // and runs up to the next line end.
    const size_t at = request.find("Sec-WebSocket-Key: ");
    return at == std::string::npos ? "" : request.substr(at + 19, request.find("\r\n", at) - at - 19);
  }
  int listener = -1;
  // Set by ReadRequest; tests write their hand-made answers to it, and the destructor closes it.
  int peer = -1;
  int port = 0;
  std::string request;
};

// The port line of a python server.
int WaitForPort(Child& child) {
  // Waiting for the newline makes sure that the number is complete, as the pipe may deliver a line
  // in parts.
  PumpUntil([&] { child.Drain(); }, [&] { return child.Text().find('\n') != std::string::npos; }, {child.Fd()}, 10000);
  const size_t at = child.Text().find("port ");
  // "port " is 5 characters long and atoi stops at the newline, so "port 40123" gives 40123.
  // Without such a line the result is 0, which the caller rejects.
  return at == std::string::npos ? 0 : std::atoi(child.Text().c_str() + at + 5);
}

}  // namespace

// Covers a blocking connect with the handshake, then packets in both directions. Nothing in the
// test pumps the server during ConnectWrap, so the call can only succeed if the server is served
// while it waits.
TEST_F(WebSocketClientTest, OurClientAndServerConnectWithTheHandshakeAndExchangePackets) {
  zqServer* server = MakeServer(eSocketType_ws, false);
  zqSocket* client = MakeClient(eSocketType_ws, false);
  const std::string url = "ws://127.0.0.1:" + std::to_string(server->m_socket->m_port) + "/game";
  ASSERT_EQ(ConnectWrap(client, url.c_str(), 0, true), 0) << console.Text();
  EXPECT_TRUE(console.Has("Socket(" + std::to_string(client->m_id) + "): Synchronous connection completed\n"));
  ASSERT_TRUE(Pump(client, [&] { return events.Count(Event::kConnect) == 1; }));
  EXPECT_EQ(events.Count(Event::kConnectResult), 0);  // a blocking connect raises no event
  // The first event is the server's connect, and its socket is the slot of the server's side of
  // the connection. Sending from that slot later reaches the client.
  const int slot = events.All()[0].socket;

  // The fourth argument puts a header in front of the payload and the last one asks for a text
  // message. Neither the returned count nor the received bytes include the header.
  EXPECT_EQ(SendWebSocketPacket(client, "to server", 9, true, false), 9);
  EXPECT_EQ(SendWebSocketPacket(client, "as text", 7, true, true), 7);
  ASSERT_TRUE(Pump(client, [&] { return DataOf(slot).size() == 2; }));
  EXPECT_EQ(DataOf(slot), (std::vector<std::string>{"to server", "as text"}));
  // Message type 2 marks text and 1 marks binary.
  EXPECT_EQ(events.All().back().messageType, 2);
  // With its header this message is larger than the 65536 bytes MakeClient asked for as receive
  // buffer, and it needs the 64-bit length form.
  const std::string big(65536, 'b');
  EXPECT_EQ(SendWebSocketPacket(g_SocketTable[slot].socket, big.data(), 65536, true, false), 65536);
  ASSERT_TRUE(Pump(client, [&] { return DataOf(client->m_id).size() == 1; }));
  EXPECT_EQ(DataOf(client->m_id)[0], big);
  EXPECT_EQ(events.All().back().messageType, 1);
}

// Without waiting, raw or with the handshake (which the poll then drives over messages).
TEST_F(WebSocketClientTest, AnAsyncConnectRaisesOneSuccess) {
  for (const bool raw : {true, false}) {
    SCOPED_TRACE(raw ? "raw" : "handshake");
    // Both rounds run inside one test, so sockets, events and console text of the raw round must
    // go before the counts of the second round mean anything.
    FreeAllSockets();
    Events().clear();
    console.Clear();
    zqServer* server = MakeServer(eSocketType_ws, raw);
    zqSocket* client = MakeClient(eSocketType_ws, raw);
    g_network_async_connect = true;
    // A bare host name is accepted with the port as an argument; the socket's type makes it a ws
    // connection.
    ASSERT_EQ(ConnectWrap(client, "localhost", server->m_socket->m_port, !raw), 0);
    EXPECT_TRUE(console.Has("ConnectWrap with g_network_async_connect setting handshake state to " +
                            std::string(raw ? "0 " : "1 ") + std::to_string(client->m_id) + "\n"));
    ASSERT_TRUE(Pump(client, [&] { return events.Count(Event::kConnectResult) == 1 && events.Count(Event::kConnect) == 1; }))
        << console.Text();
    EXPECT_EQ(SendWebSocketPacket(client, "sent", 4, !raw, true), 4);
    ASSERT_TRUE(Pump(client, [&] { return events.Count(Event::kData) == 1; }));
    EXPECT_EQ(events.All().back().bytes, "sent");
    for (int i = 0; i < 5; ++i) Pump(client, [] { return true; });
    EXPECT_EQ(events.Count(Event::kConnectResult), 1);
    // The client's result and the server's connect may come in either order, so the result is
    // looked up by its kind and not by its position.
    for (const Event& e : events.All()) {
      if (e.kind == Event::kConnectResult) {
        EXPECT_TRUE(e.succeeded);
      }
    }
  }
}

// An asynchronous connect reports failure as an event and not through its return value:
// ConnectWrap gives 0 although nobody listens on the port. Plain TCP and WebSocket must behave
// alike here.
TEST_F(WebSocketClientTest, AnAsyncConnectToAClosedPortRaisesOneFailure) {
  for (int32_t type : {eSocketType_tcp, eSocketType_ws}) {
    FreeAllSockets();
    Events().clear();
    zqSocket* client = MakeClient(type, true);
    g_network_async_connect = true;
    const int port = FreePort();
    ASSERT_EQ(ConnectWrap(client, "127.0.0.1", port, false), 0) << type;
    ASSERT_TRUE(Pump(client, [&] { return events.Count(Event::kConnectResult) == 1; })) << type;
    // UpdateConnection is called directly, although Pump would no longer do so once the flags are
    // clear. A failure that left its state behind would raise a second event here.
    for (int i = 0; i < 5; ++i) {
      Network_PollServers();
      client->UpdateConnection();
    }
    ASSERT_EQ(events.All().size(), 1u) << type;
    EXPECT_FALSE(events.All()[0].succeeded);
    EXPECT_EQ(events.All()[0].socket, client->m_id);
    // After a failed connect nothing may stay attached to the socket, neither the WebSocket client
    // nor the handle.
    EXPECT_EQ(client->m_webSocketClient, nullptr);
    EXPECT_EQ(client->m_handle, kInvalidSocket);
  }
}

// Covers the errors ConnectWrap reports at once and how type, URL and port argument combine into
// m_webSocketURL.
TEST_F(WebSocketClientTest, ConnectFailuresAndUrlRules) {
  zqSocket* client = MakeClient(eSocketType_ws, true);
  EXPECT_EQ(ConnectWrap(client, "http://example.com", 0, false), -1);
  EXPECT_TRUE(console.Has("Unable to parse WebSocket URL 'http://example.com'\n"));
  // A blocking connect to a closed port fails at once with no client left.
  EXPECT_EQ(ConnectWrap(client, "ws://127.0.0.1", FreePort(), false), -1);
  EXPECT_TRUE(console.Has("WebSocket connection failed\n"));
  EXPECT_EQ(client->m_webSocketClient, nullptr);

  // wss upgrades a ws URL: port 80 becomes 443, a port argument wins.
  zqSocket* secure = MakeClient(eSocketType_wss, true);
  // With an asynchronous connect the call returns 0 once the attempt has begun. The URL fields can
  // then be checked without any server on port 443.
  g_network_async_connect = true;
  ASSERT_EQ(ConnectWrap(secure, "ws://127.0.0.1", 0, false), 0);
  EXPECT_TRUE(console.Has("Socket type is eSocketType_wss, but URL (ws://127.0.0.1) is insecure - upgrading to wss://\n"));
  EXPECT_EQ(secure->m_webSocketURL.secure, 1);
  EXPECT_EQ(secure->m_webSocketURL.port, 443);
  // The same socket connects again while its earlier attempt may still be pending, and the new URL
  // has to replace the old one.
  ASSERT_EQ(ConnectWrap(secure, "ws://127.0.0.1", 9000, false), 0);
  EXPECT_EQ(secure->m_webSocketURL.port, 9000);
  ASSERT_EQ(ConnectWrap(secure, "127.0.0.1/x", 0, false), 0);  // no scheme: secure by type
  EXPECT_EQ(secure->m_webSocketURL.secure, 1);
  EXPECT_EQ(secure->m_webSocketURL.path, "/x");
}

// The raw server takes the TCP connection but sends no handshake, so the client waits for its
// first step in vain. The short time-out bounds the blocking call, and the handle must be gone
// afterwards.
TEST_F(WebSocketClientTest, ABlockingHandshakeWithARawTcpServerTimesOutAtStepOne) {
  zqServer* server = MakeServer(eSocketType_tcp, true);
  zqSocket* client = MakeClient(eSocketType_tcp, false);
  g_network_connect_timeout = 200;
  EXPECT_EQ(ConnectWrap(client, "127.0.0.1", server->m_socket->m_port, true), -1);
  EXPECT_TRUE(console.Has("): Handshake step 1 timed out (start=")) << console.Text();
  EXPECT_EQ(client->m_handle, kInvalidSocket);
}

TEST_F(WebSocketClientTest, TheUpgradeRequestAndWhatTheClientChecksOfTheAnswer) {
  // The connect must not block: ReadRequest has to switch between the client and the hand-played
  // server.
  g_network_async_connect = true;
  for (const bool goodAccept : {false, true}) {
    SCOPED_TRACE(goodAccept ? "good accept" : "wrong accept");
    Events().clear();
    console.Clear();
    PlainServer plain;
    zqSocket* client = MakeClient(eSocketType_ws, true);
    // Setting a subprotocol in one round only lets the two checks below show both cases: the
    // header names "chat", or it is left out completely.
    if (!goodAccept) client->m_subProtocol = "chat";
    const std::string url = "ws://127.0.0.1:" + std::to_string(plain.port) + "/play?room=2";
    ASSERT_EQ(ConnectWrap(client, url.c_str(), 0, false), 0);
    ASSERT_TRUE(plain.ReadRequest([&] { client->UpdateConnection(); }));
    // rfind with position 0 tests for a prefix, so the request line and the Host header, port
    // included, must come first.
    EXPECT_EQ(plain.request.rfind("GET /play?room=2 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(plain.port) + "\r\n", 0), 0u)
        << plain.request;
    for (const char* line : {"\r\nUpgrade: websocket\r\n", "\r\nConnection: Upgrade\r\n", "\r\nSec-WebSocket-Version: 13\r\n"}) {
      EXPECT_NE(plain.request.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(plain.request.find("Sec-WebSocket-Protocol: chat\r\n") != std::string::npos, !goodAccept);
    EXPECT_EQ(plain.request.find("Sec-WebSocket-Protocol") != std::string::npos, !goodAccept);
    // The key stands for 16 random bytes, and base64 turns 16 bytes into 24 characters.
    EXPECT_EQ(plain.Key().size(), 24u);
    if (!goodAccept) {
      // This answer is correct except for the accept value, so the refusal can only come from the
      // client comparing it with its own key.
      network_test::SendPeer(plain.peer, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                         "Sec-WebSocket-Accept: d3Jvbmc=\r\n\r\n");
      ASSERT_TRUE(Pump(client, [&] { return events.Count(Event::kConnectResult) == 1; }));
      EXPECT_FALSE(events.All()[0].succeeded);
      EXPECT_TRUE(console.Has("WebSocket upgrade failed")) << console.Text();
      continue;
    }
    // Header names in any case; a frame right behind the answer; then a masked frame, which
    // a server must never send.
    const std::string early = std::string("\x81\x05", 2) + "early";
    network_test::SendPeer(plain.peer, "HTTP/1.1 101 Switching Protocols\r\nupgrade: websocket\r\nconnection: upgrade\r\n"
                                       "sec-websocket-accept: " + WebSocket_AcceptValue(plain.Key()) + "\r\n\r\n" + early);
    ASSERT_TRUE(Pump(client, [&] { return events.Count(Event::kData) == 1; }));
    EXPECT_TRUE(events.All()[0].succeeded);
    EXPECT_EQ(events.All()[1].bytes, "early");
    // The frame is well formed: mask bit, length 1, a four-byte key and one byte of payload. Only
    // the mask is a reason to refuse it.
    network_test::SendPeer(plain.peer, std::string("\x81\x81\x01\x02\x03\x04\x60", 7));
    ASSERT_TRUE(Pump(client, [&] { return client->m_webSocketClient->IsClosed(); }));
    EXPECT_TRUE(console.Has("Socket(" + std::to_string(client->m_id) +
                            "): Masked WebSocket frame from the server; closing the connection\n"));
    EXPECT_EQ(network_test::ReadPeer(plain.peer, 1), "");  // our end is closed
  }
}

// Three limits are tested at once: messages per poll, time per poll and bytes held. The flood of
// pings matters because each one asks for a pong, and with a server that reads nothing those pongs
// pile up in the client.
TEST_F(WebSocketClientTest, AFloodingServerThatReadsNothingCostsEachPollABoundedShare) {
  g_network_async_connect = true;
  PlainServer plain;
  zqSocket* client = MakeClient(eSocketType_ws, true);
  ASSERT_EQ(ConnectWrap(client, ("ws://127.0.0.1:" + std::to_string(plain.port)).c_str(), 0, false), 0);
  ASSERT_TRUE(plain.ReadRequest([&] { client->UpdateConnection(); }));
  network_test::SendPeer(plain.peer, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                     "Sec-WebSocket-Accept: " + WebSocket_AcceptValue(plain.Key()) + "\r\n\r\n");
  ASSERT_TRUE(Pump(client, [&] { return events.Count(Event::kConnectResult) == 1; }));
  ASSERT_TRUE(events.All()[0].succeeded);
  fcntl(plain.peer, F_SETFL, O_NONBLOCK);
  // One small message behind every fifty pings; the server never reads our pongs.
  std::string chunk;
  for (int i = 0; i < 20; ++i) {
    // 125 bytes is the most a control frame may carry. One round adds 50 × 127 + 6 = 6356 bytes,
    // so the whole chunk is 127120 bytes long.
    for (int p = 0; p < 50; ++p) chunk += std::string("\x89\x7d", 2) + std::string(125, 'p');
    chunk += std::string("\x82\x04", 2) + "data";
  }
  std::string pending;
  // Static, so the clock function below can use it without a capture.
  static int64_t stepped = 0;
  size_t mostHeld = 0;
  int mostHanded = 0;
  int mostHandedStepped = 0;
  int polls = 0;
  for (; polls < 20000 && !client->m_webSocketClient->IsClosed(); ++polls) {
    while (pending.size() < (1u << 20)) pending += chunk;
    // A send may take just part of the data. The rest stays at the front of `pending`, which keeps
    // the frames intact, and MSG_NOSIGNAL turns a closed connection into an error instead of a
    // signal.
    const ssize_t sent = send(plain.peer, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) pending.erase(0, static_cast<size_t>(sent));
    // After a while the clock moves a millisecond each time it is read: the time cap applies.
    if (polls == 40) {
      // The replaced clock starts from the present time, so it does not jump back for the
      // connection that is already open.
      stepped = Network_Now();
      Network_SetClock([] { return stepped += 1000; });
    }
    const int before = events.Count(Event::kData);
    ReceiveStream(client, nullptr);
    const int handed = events.Count(Event::kData) - before;
    // The first 40 polls run on the real clock and show the message limit; later ones go to the
    // second tally and show the time limit.
    int& most = polls < 40 ? mostHanded : mostHandedStepped;
    most = std::max(most, handed);
    if (client->m_webSocketClient->IsClosed()) break;
    mostHeld = std::max(mostHeld, client->m_webSocketClient->HeldBytes());
  }
  // The clock is global and an ASSERT below may return early, so it is put back before the first
  // check.
  Network_SetClock(nullptr);
  EXPECT_EQ(mostHanded, kWebSocketMessagesPerPoll);
  // Every read of the clock costs 1000 microseconds, so a poll can hand over at most
  // kWebSocketPollMicros / 1000 messages. At least one must still get through, or a slow machine
  // would make no progress.
  EXPECT_GE(mostHandedStepped, 1) << polls << " polls";
  EXPECT_LE(mostHandedStepped, static_cast<int>(kWebSocketPollMicros / 1000));
  // The bound adds the limit of the send queue, the limit of received bytes and 2 MiB for what is
  // in hand during a read.
  EXPECT_LE(mostHeld, kSendQueueLimit + kWebSocketQueuedBytes + (size_t{2} << 20));
  // The pongs it could not deliver passed the queue's limit: the connection ended with a line.
  EXPECT_TRUE(client->m_webSocketClient->IsClosed()) << polls << " polls";
  const std::string text = console.Text();
  const size_t line = text.find(" bytes would wait to be sent, over the 33554432-byte limit; closing the connection\n");
  ASSERT_NE(line, std::string::npos) << text;
  // The line must begin with this socket's name. If it is the very first line, rfind gives npos,
  // and npos + 1 wraps to 0, which is where the prefix then starts.
  EXPECT_EQ(text.rfind("Socket(" + std::to_string(client->m_id) + "): ", line), text.rfind('\n', line) + 1) << text;
}

TEST_F(WebSocketClientTest, AnUnansweredUpgradeTimesOutWithOneFailure) {
  PlainServer plain;  // the connection is made, but nobody answers
  zqSocket* client = MakeClient(eSocketType_ws, true);
  g_network_async_connect = true;
  // Far below the 5000 ms that Pump waits, so the client's own time-out is what ends the loop.
  g_network_connect_timeout = 100;
  ASSERT_EQ(ConnectWrap(client, ("ws://localhost:" + std::to_string(plain.port)).c_str(), 0, false), 0);
  ASSERT_TRUE(Pump(client, [&] { return events.Count(Event::kConnectResult) == 1; }));
  EXPECT_FALSE(events.All()[0].succeeded);
  EXPECT_TRUE(console.Has("Socket(" + std::to_string(client->m_id) + "): WebSocket connection timed out (start="));
  EXPECT_EQ(client->m_webSocketClient, nullptr);
  // Updating a socket that has already failed must not report the failure again.
  for (int i = 0; i < 3; ++i) client->UpdateConnection();
  EXPECT_EQ(events.Count(Event::kConnectResult), 1);
}

// Checks the server's framing against a foreign client. The server does not echo by itself; the
// loop below answers every data event.
TEST_F(WebSocketClientTest, APythonClientAtOurServer) {
  zqServer* server = MakeServer(eSocketType_ws, true);
  Child child;
  const std::vector<std::string> url = {"ws://127.0.0.1:" + std::to_string(server->m_socket->m_port) + "/"};
  START_PYTHON(child, kPythonClient, url);
  // Index of the first event not yet looked at, so each message is sent back once, however often
  // the loop runs.
  size_t echoed = 0;
  const bool exited = PumpUntil(
      [&] {
        server->Process();
        // Our server sends every message back with its type.
        for (; echoed < events.All().size(); ++echoed) {
          // A copy, so it stays valid if the list grows while the reply is being sent.
          const Event e = events.All()[echoed];
          if (e.kind != Event::kData) continue;
          // The event's id is the server's side of that client, so the reply goes back where the
          // message came from. Text must return as text, because the script compares a str with a
          // str and bytes with bytes.
          SendWebSocketPacket(g_SocketTable[e.id].socket, e.bytes.data(), static_cast<int>(e.bytes.size()), false,
                              e.messageType == 2);
        }
        child.Drain();
      },
      [&] { return child.Drain(); }, {server->m_socket->m_handle, child.Fd()}, 20000);
  ASSERT_TRUE(exited) << child.Text();
  EXPECT_TRUE(child.ExitedCleanly()) << child.Text();
  EXPECT_EQ(child.Text(),
            "echo 125 125 True\necho 126 126 True\necho 65536 65536 True\nbinary True\n"
            "fragments alpha-beta-gamma\npong\nclose answered 1000\n");
  // The child may exit before the server has noticed the close, so the server is served further
  // until the event comes.
  EXPECT_TRUE(PumpUntil([&] { server->Process(); }, [&] { return events.Count(Event::kDisconnect) == 1; },
                        {server->m_socket->m_handle}));
  EXPECT_TRUE(console.Has("Connection closed, error code 1000.\n"));
}

// Our client at a python server, over ws and over wss with a certificate authority made here.
TEST_F(WebSocketClientTest, OurClientAtAPythonServer) {
  // Lives outside the loop, so the keys made once are still there in the wss round.
  const kftest::TempFolder tlsDir("kf_ws_test");
  const std::string& tls = tlsDir.Path();
  // Makes an authority, then a server key and a certificate for the name localhost signed by that
  // authority. The steps are joined with &&, so a failure in any of them gives the non-zero result
  // checked below.
  const std::string openssl =
      "cd " + tls +
      " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem"
      " -days 2 -subj '/CN=Test CA' -addext basicConstraints=critical,CA:TRUE"
      " -addext keyUsage=critical,keyCertSign >/dev/null 2>&1"
      " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr"
      " -subj '/CN=localhost' >/dev/null 2>&1"
      " && printf 'subjectAltName=DNS:localhost\\nbasicConstraints=CA:FALSE\\n' > ext.cnf"
      " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
      " -extfile ext.cnf >/dev/null 2>&1";
  ASSERT_EQ(std::system(openssl.c_str()), 0) << "the openssl command makes the test certificates";
  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "wss" : "ws");
    FreeAllSockets();
    Events().clear();
    console.Clear();
    Child child;
    // Two extra arguments bring sys.argv to three entries and switch the script to TLS. The empty
    // list of the ws round leaves one.
    const std::vector<std::string> certificate =
        secure ? std::vector<std::string>{tls + "/server.pem", tls + "/server.key"} : std::vector<std::string>{};
    START_PYTHON(child, kPythonServer, certificate);
    const int port = WaitForPort(child);
    ASSERT_GT(port, 0) << child.Text();
    const std::string base = std::string(secure ? "wss" : "ws") + "://localhost:" + std::to_string(port);
    const int32_t type = secure ? eSocketType_wss : eSocketType_ws;
    if (secure) {
      // Signed by an authority the system does not know: refused.
      WebSocketClient_SetExtraCAFile("");
      zqSocket* untrusted = MakeClient(type, true);
      EXPECT_EQ(ConnectWrap(untrusted, (base + "/echo").c_str(), 0, false), -1);
      EXPECT_TRUE(console.Has("Secure connection to localhost failed (")) << console.Text();
      // From here on the test's authority is accepted, so the remaining wss connects of this round
      // can succeed.
      WebSocketClient_SetExtraCAFile(tls + "/ca.pem");
    }
    // A refused upgrade prints its code and its body.
    zqSocket* refused = MakeClient(type, true);
    EXPECT_EQ(ConnectWrap(refused, (base + "/missing").c_str(), 0, false), -1);
    const std::string id = "Socket(" + std::to_string(refused->m_id) + "): ";
    // The body is printed line by line, each with the socket's name in front.
    EXPECT_TRUE(console.Has(id + "Bad HTTP response code from server (404)\n" + id + "No such place\n" + id +
                            "Try /echo\n"))
        << console.Text();

    zqSocket* client = MakeClient(type, true);
    ASSERT_EQ(ConnectWrap(client, (base + "/echo").c_str(), 0, false), 0) << console.Text();
    EXPECT_TRUE(console.Has("Socket(" + std::to_string(client->m_id) + "): WebSocket connection established\n"));
    std::vector<std::string> sent;
    for (size_t n : {size_t{125}, size_t{126}, size_t{65536}}) sent.push_back(std::string(n, 'w'));
    // No header is added here: the foreign server echoes whatever it gets, and the comparison
    // below expects the plain payload.
    for (const std::string& m : sent) EXPECT_EQ(SendWebSocketPacket(client, m.data(), static_cast<int>(m.size()), false, false), static_cast<int>(m.size()));
    ASSERT_TRUE(Pump(client, [&] { return DataOf(client->m_id).size() == 3; }));
    EXPECT_EQ(DataOf(client->m_id), sent);
    EXPECT_EQ(events.All().back().messageType, 1);  // binary comes back binary
    // Sent as text, because the script compares its command words with str; as binary they would
    // just be echoed.
    for (const char* ask : {"fragments", "ping-me"}) SendWebSocketPacket(client, ask, static_cast<int>(strlen(ask)), false, true);
    ASSERT_TRUE(Pump(client, [&] { return DataOf(client->m_id).size() == 5; }));
    EXPECT_EQ(DataOf(client->m_id)[3], "one-two-three");
    EXPECT_EQ(DataOf(client->m_id)[4], "pong-ok");  // the server's ping was answered
    EXPECT_EQ(events.All().back().messageType, 2);
    SendWebSocketPacket(client, "close-me", 8, false, true);
    // The script prints its line only after ws.close returns, so the client must keep reading to
    // see the close and answer it.
    ASSERT_TRUE(PumpUntil([&] { ReceiveStream(client, nullptr); child.Drain(); },
                          [&] {
                            // Both the words and the newline after them are awaited, or the status
                            // could be cut off when it is checked.
                            const size_t at = child.Text().find("close answered");
                            return at != std::string::npos && child.Text().find('\n', at) != std::string::npos;
                          }, {child.Fd()}, 10000))
        << console.Text() << child.Text();
    EXPECT_TRUE(child.Text().find("close answered 1000\n") != std::string::npos) << child.Text();
    EXPECT_TRUE(client->m_webSocketClient->IsClosed());
    EXPECT_TRUE(console.Has("Socket(" + std::to_string(client->m_id) + ") - Lost connection to localhost\n"));
    console.Clear();
    EXPECT_EQ(SendWebSocketPacket(client, "late", 4, false, true), -1);
    EXPECT_TRUE(console.Has("Attempted to send packet on closed WebSocket\n"));

    // A server that vanishes: sends fail with a line, and never end this process.
    zqSocket* orphan = MakeClient(type, true);
    ASSERT_EQ(ConnectWrap(orphan, (base + "/echo").c_str(), 0, false), 0) << console.Text();
    // SIGKILL leaves no time for a close frame.
    child.Kill();
    int result = 0;
    // The first sends may still succeed, since the system accepts bytes before it learns that the
    // peer is gone. Sending is therefore repeated until it fails.
    ASSERT_TRUE(PumpUntil([&] { result = SendWebSocketPacket(orphan, "anyone?", 7, false, true); },
                          [&] { return result < 0; }, {}, 5000));
    EXPECT_TRUE(orphan->m_webSocketClient->IsClosed());
  }
}

}  // namespace WebSocketClient_test
