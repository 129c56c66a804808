// libFuzzer target: the engine's packet cutter over reads split anywhere, in every kind of
// socket and every state of a server's client. Input: one byte choosing the socket, then
// reads of (length byte, bytes). Build with clang (the fuzz preset).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "network/NetworkServices.h"
#include "network/Packets.h"
#include "network/Server.h"
#include "network/Socket.h"
#include "testing/FuzzSeeds.h"

namespace {

void Quiet(const char*) {}

struct Kind {
  int32_t type;
  bool raw, onServer;
  int32_t state;
};
const Kind kKinds[] = {
    {eSocketType_tcp, false, false, kClientConnected},   // a client socket of a script
    {eSocketType_tcp, true, false, kClientConnected},    // raw
    {eSocketType_udp, false, false, kClientConnected},   // datagrams
    {eSocketType_tcp, false, true, kClientAwaitingReply},
    {eSocketType_ws, false, true, kClientAwaitingUpgrade},
    {eSocketType_tcp, false, true, kClientConnected},
};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

std::string Packet(const std::string& payload) {
  return fuzzseed::U32(kPacketTag) + fuzzseed::U32(12) + fuzzseed::U32(uint32_t(payload.size())) + payload;
}
}  // namespace

std::vector<std::string> FuzzSeeds() {
  const std::string two = Packet("hello") + Packet("");
  const std::string debugger = fuzzseed::U32(kDebuggerPacketTag) + fuzzseed::U32(kDebuggerPacketHeaderSize) +
                               fuzzseed::U32(48) + std::string(36, 'd');
  const std::string reply = fuzzseed::U32(kHandshakeReplyWord1) + fuzzseed::U32(kHandshakeReplyWord2) +
                            fuzzseed::U32(0) + fuzzseed::U32(0);
  std::vector<std::string> seeds;
  for (uint8_t k = 0; k < kKindCount; ++k) {
    seeds.push_back(fuzzseed::Pieces(k, two, 7));
    seeds.push_back(fuzzseed::Pieces(k, debugger + Packet(std::string(300, 'x')), 100));
  }
  seeds.push_back(fuzzseed::Pieces(3, reply + Packet("after"), 5));
  seeds.push_back(fuzzseed::Pieces(4, "GET / HTTP/1.1\r\n\r\n", 4));
  const std::string huge = fuzzseed::U32(kPacketTag) + fuzzseed::U32(12) + fuzzseed::U32(0x7FFFFFFF);
  seeds.push_back(fuzzseed::Pieces(0, huge, 12));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NetworkConsole_SetSink(Quiet);
  static zqServer* server = new zqServer(false);
  fuzzseed::Reader in(data, size);
  const Kind& kind = kKinds[in.Byte() % kKindCount];
  zqSocket socket(kind.type);
  socket.m_raw = kind.raw;
  socket.m_server = kind.onServer ? server : nullptr;
  socket.m_state = kind.state;
  while (in.Left() > 0) {
    std::string read = in.Take(in.Byte());
    const auto* start = reinterpret_cast<const uint8_t*>(read.data());
    const uint8_t* end = start + read.size();
    for (;;) {
      const uint8_t* packet = nullptr;
      int length = -1;
      const KFSUnpack r = UnpackKFS(&socket, &start, &end, &packet, &length);
      if (r == kUnpackBroken) return 0;  // the connection closes here
      if (r != kUnpackPacket) break;
      if (length < 0 || length > kPacketMaxSize || (length > 0 && !packet)) std::abort();
      volatile uint8_t touch = 0;
      for (int k = 0; k < length; ++k) touch = touch + packet[k];  // every byte handed out is readable
      if (SocketType_IsDatagram(kind.type)) break;
    }
  }
  return 0;
}
