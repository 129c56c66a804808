// libFuzzer target: the reliable-datagram reader with several senders, packets pending for
// them and the timers between datagrams. Input: datagrams of (sender byte, flags byte, length
// byte, bytes); flag 1 makes the CRC right, flag 2 runs the timers a second and a half later.
// Build with clang (the fuzz preset).
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "network/NetworkServices.h"
#include "network/ReliableUdp.h"
#include "network/Socket.h"
#include "network/SocketTable.h"
#include "runtime/containers/Hash.h"
#include "testing/FuzzSeeds.h"

namespace {

void Quiet(const char*) {}

int64_t g_now = 1000000000;
int64_t Clock() { return g_now; }

constexpr int kSenders = 4;
const char* const kAddresses[kSenders] = {"127.0.0.1", "127.0.0.2", "::1", "127.0.0.1"};
constexpr int kFirstPort = 40001;

int MakeSocket() {
  const int slot = AllocSocketSlot();
  auto* s = new zqSocket(eSocketType_udp);
  s->m_id = slot;
  s->AllocReceiveBuffer(65536);
  if (s->CreateSocket() != 0) std::abort();
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  if (s->Bind(&any, sizeof any) != 0) std::abort();
  s->m_reliableUDP = true;
  g_SocketTable[slot].socket = s;
  return slot;
}

std::string Datagram(uint8_t type, uint32_t id, const std::string& body) {
  return fuzzseed::U32(0) + std::string(1, char(type)) + std::string(3, '\0') + fuzzseed::U32(id) + body;
}
std::string Entry(uint8_t sender, uint8_t flags, const std::string& datagram) {
  return std::string(1, char(sender)) + char(flags) + char(datagram.size()) + datagram;
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  // The pending packets of each input have ids 1 to 4, one for each sender.
  const std::string ack12 = Datagram(kRelyAck, 7, fuzzseed::U32(1) + fuzzseed::U32(2));
  return {
      Entry(0, 1, Datagram(kRelyReliable, 5, "hello")) + Entry(0, 1, Datagram(kRelyReliable, 5, "hello")) +
          Entry(1, 3, Datagram(kRelyReliable, 6, "there")),
      Entry(0, 1, ack12) + Entry(1, 1, Datagram(kRelyAck, 8, fuzzseed::U32(2))) + Entry(2, 3, Datagram(kRelyPlain, 0, "p")),
      Entry(3, 0, Datagram(kRelyReliable, 9, "bad crc")) + Entry(2, 1, std::string(5, '\x01')),
      Entry(1, 1, Datagram(kRelyAck, 10, std::string(255 - 12, '\x02'))),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NetworkConsole_SetSink(Quiet);
  Network_SetClock(Clock);
  static const int slot = MakeSocket();
  Rely_Reset();
  for (int k = 0; k < kSenders; ++k)
    RelySendPacket(slot, kAddresses[k], kFirstPort + k, "pending", 7);
  fuzzseed::Reader in(data, size);
  while (in.Left() > 0) {
    const int sender = in.Byte() % kSenders;
    const uint8_t flags = in.Byte();
    std::string d = in.Take(in.Byte());
    if ((flags & 1) && d.size() >= 4) d.replace(0, 4, fuzzseed::U32(Hash_Crc32(d.data() + 4, d.size() - 4)));
    int payload = -1;
    if (RelyUnpack(slot, reinterpret_cast<const uint8_t*>(d.data()), static_cast<int>(d.size()), kAddresses[sender],
                   kFirstPort + sender, &payload) &&
        (payload < 0 || payload > static_cast<int>(d.size())))
      std::abort();
    if (flags & 2) {
      g_now += 1500000;
      Rely_ProcessTimers();
    }
    if (Rely_PeerCount() > kRelyPeerLimit) std::abort();
  }
  return 0;
}
