// libFuzzer target: a WebSocket server reading a client's HTTP upgrade request in pieces, and
// the frames behind it, over a real loopback connection per input. Input: one byte (the low bit
// makes the server raw), then pieces of (length byte, bytes), each sent and read on its own.
// Build with clang (the fuzz preset).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "network/NetworkServices.h"
#include "network/Server.h"
#include "network/Socket.h"
#include "network/SocketTable.h"
#include "testing/FuzzSeeds.h"

namespace {

void Quiet(const char*) {}

zqServer* MakeServer(bool raw) {
  const int slot = AllocSocketSlot();
  auto* server = new zqServer(raw);
  g_SocketTable[slot].server = server;
  if (server->Init(eSocketType_ws, 0, 4) != 0) std::abort();
  sockaddr_in6 a{};
  socklen_t len = sizeof a;
  getsockname(server->m_socket->m_handle, reinterpret_cast<sockaddr*>(&a), &len);
  server->m_socket->m_port = ntohs(a.sin6_port);
  server->SetId(slot);
  return server;
}

// Whether a connect that libFuzzer's timer signal interrupted went on to succeed: the
// connection is still being made and completes in the background.
bool Connected(int fd) {
  pollfd p{fd, POLLOUT, 0};
  int error = 0;
  socklen_t len = sizeof error;
  return poll(&p, 1, 5000) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
}

// The client closes first, so each connection leaves its local port in TIME_WAIT for a minute:
// one source address runs out of ephemeral ports after about 28,000 inputs. Each connection
// comes from the next of 253 loopback addresses, its port chosen at connect time.
int Connect(int port) {
  static uint32_t next = 0;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + next++ % 253);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  if (fd < 0 || setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
    std::abort();
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && !(errno == EINTR && Connected(fd))) std::abort();
  return fd;
}

// Polls the server until `done` holds, waiting briefly between polls; bounded.
template <typename Done>
void Pump(zqServer* server, Done done) {
  for (int round = 0; round < 200 && !done(); ++round) {
    server->Process();
    pollfd p{server->m_socket->m_handle, POLLIN, 0};
    if (!done()) poll(&p, 1, 1);
  }
}

const std::string kRequest =
    "GET /chat HTTP/1.1\r\nHost: server.example.com\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

}  // namespace

std::vector<std::string> FuzzSeeds() {
  // A masked binary frame "hi" right behind the request.
  const std::string frame = std::string("\x82\x82\x01\x02\x03\x04", 6) + char('h' ^ 1) + char('i' ^ 2);
  return {fuzzseed::Pieces(0, kRequest, 255), fuzzseed::Pieces(1, kRequest + frame, 7),
          fuzzseed::Pieces(0, kRequest.substr(0, 60), 3), fuzzseed::Pieces(1, "POST / HTTP/1.1\r\n\r\n", 4),
          fuzzseed::Pieces(0, "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: close\r\n\r\n", 20)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NetworkConsole_SetSink(Quiet);
  static zqServer* servers[2] = {MakeServer(false), MakeServer(true)};
  fuzzseed::Reader in(data, size);
  zqServer* server = servers[in.Byte() & 1];
  const int fd = Connect(server->m_socket->m_port);
  Pump(server, [&] { return server->m_clientCount == 1; });
  while (in.Left() > 0 && server->m_clientCount == 1) {
    const std::string piece = in.Take(in.Byte());
    if (!piece.empty() && send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
    server->Process();
  }
  close(fd);
  Pump(server, [&] { return server->m_clientCount == 0; });
  if (server->m_clientCount != 0) std::abort();  // a closed peer must leave
  return 0;
}
