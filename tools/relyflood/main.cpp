// relyflood: a reliable-UDP socket on loopback, polled as the game polls it (one receive and the
// timers sixty times a second), under a flood of datagrams with forged source addresses, beside
// a newcomer that starts part way into the flood and two genuine peers (one we send to, one that
// only sends to us). It prints what each of them saw and how many replies went out in the
// busiest second. Forging source addresses takes a raw socket: run it as root.
//
//   relyflood --rate 6000 --senders 4096 [--seconds 25] [--newcomer-at 10] [--copies 1]
//   relyflood --rate 3000 --senders 0     (0: every forged datagram from an address never used)
//   relyflood --rate 6000 --copies 2      (each forged datagram twice, back to back; the rate
//                                          counts every copy)
//
// Everything it sends goes to 127.0.0.0/8 and it stops by itself.
#include "network/NetworkServices.h"
#include "network/NetworkTestSupport.h"
#include "network/Packets.h"
#include "network/ReliableUdp.h"
#include "network/Socket.h"
#include "network/SocketTable.h"
#include "runtime/containers/Hash.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string RelyDatagram(uint8_t type, uint32_t id, const std::string& body) {
  std::string d(12, '\0');
  d[4] = static_cast<char>(type);
  Packet_WriteU32(reinterpret_cast<uint8_t*>(d.data()) + 8, id);
  d += body;
  Packet_WriteU32(reinterpret_cast<uint8_t*>(d.data()), Hash_Crc32(d.data() + 4, d.size() - 4));
  return d;
}

std::vector<uint32_t> AckedIds(const std::string& d) {
  std::vector<uint32_t> ids;
  for (size_t at = 12; at + 4 <= d.size(); at += 4) ids.push_back(Packet_ReadU32(reinterpret_cast<const uint8_t*>(d.data()) + at));
  return ids;
}

// Forged sender i: an address of its own in 127.0.0.0/8.
uint32_t ForgedAddress(int i) {
  return (127u << 24) | (static_cast<uint32_t>(1 + i / 62500) << 16) | (static_cast<uint32_t>(i / 250 % 250) << 8) |
         static_cast<uint32_t>(1 + i % 250);
}

int UdpSocket(uint32_t address, int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::perror("bind");
    std::exit(2);
  }
  const int room = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  return fd;
}
int PortOf(int fd) {
  sockaddr_storage a{};
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(a).sin6_port)
                                 : ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port);
}
void SendTo(int fd, int port, const std::string& d) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}
bool Receive(int fd, std::string* out) {
  char bytes[65536];
  const ssize_t r = recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
  if (r < 0) return false;
  out->assign(bytes, static_cast<size_t>(r));
  return true;
}

// A peer that sends reliable packets to the socket, resending each every three seconds until it
// is acknowledged, and acknowledges what it is sent.
struct Peer {
  int fd = -1;
  uint32_t nextId = 1;
  uint32_t nextAckId = 0x40000000u;  // apart from the packets' ids
  std::map<uint32_t, std::pair<double, std::string>> unacked;  // id: last send (seconds), body
  std::set<uint32_t> received;          // payload numbers of packets sent to it
  int duplicates = 0;
  int sent = 0;

  void Send(int to, uint32_t id, const std::string& body, double now) {
    SendTo(fd, to, RelyDatagram(kRelyReliable, id, body));
    unacked[id] = {now, body};
    ++sent;
  }
  void Resend(int to, double now) {
    for (auto& [id, last] : unacked) {
      if (now - last.first <= 3.0) continue;
      SendTo(fd, to, RelyDatagram(kRelyReliable, id, last.second));
      last.first = now;
    }
  }
  // Takes acknowledgements; answers each packet sent to it with an acknowledgement of its own.
  void Read(int to) {
    std::string d;
    while (Receive(fd, &d)) {
      if (d.size() < 12) continue;
      const uint32_t id = Packet_ReadU32(reinterpret_cast<const uint8_t*>(d.data()) + 8);
      if (d[4] == kRelyAck) {
        for (uint32_t acked : AckedIds(d)) unacked.erase(acked);
      } else if (d[4] == kRelyReliable) {
        if (!received.insert(static_cast<uint32_t>(std::atoi(d.c_str() + 12 + 5))).second) ++duplicates;
      }
      uint8_t ids[4];
      Packet_WriteU32(ids, id);
      SendTo(fd, to, RelyDatagram(kRelyAck, nextAckId++, std::string(reinterpret_cast<char*>(ids), 4)));
    }
  }
};

struct Delivered {
  int forged = 0;
  int newcomer = 0;
  double newcomerAt = -1;
  std::map<int, int> stranger;  // payload number: deliveries
};
Delivered g_delivered;
Clock::time_point g_start;

void OnData(int, const uint8_t* bytes, int size, int) {
  const std::string d(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  if (d == "newcomer") {
    if (g_delivered.newcomer++ == 0) g_delivered.newcomerAt = SecondsSince(g_start);
  } else if (d.rfind("from ", 0) == 0) {
    ++g_delivered.stranger[std::atoi(d.c_str() + 5)];
  } else {
    ++g_delivered.forged;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int rate = 3000;
  int senders = 4096;
  double seconds = 25;
  double newcomerAt = 10;
  int copies = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--rate") rate = std::atoi(argv[i + 1]);
    else if (a == "--senders") senders = std::atoi(argv[i + 1]);
    else if (a == "--seconds") seconds = std::atof(argv[i + 1]);
    else if (a == "--newcomer-at") newcomerAt = std::atof(argv[i + 1]);
    else if (a == "--copies") copies = std::atoi(argv[i + 1]);
    else {
      std::fprintf(stderr, "relyflood: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (rate <= 0 || senders < 0 || senders > 1000000 || seconds <= newcomerAt || copies < 1 || copies > 100) {
    std::fprintf(stderr,
                 "relyflood: --rate above 0, --senders 0 to 1000000, --seconds past --newcomer-at, --copies 1 to 100\n");
    return 2;
  }
  const int raw = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
  if (raw < 0) {
    std::perror("relyflood: a raw socket (run as root)");
    return 2;
  }
  NetworkConsole_SetSink([](const char*) {});
  InitWinsock();
  NetworkEventSink sink;
  sink.data = OnData;
  Network_SetEventSink(&sink);

  // The socket under test, as network_create_socket makes it, with reliable UDP on.
  const int slot = AllocSocketSlot();
  auto* server = new zqSocket(eSocketType_udp);
  server->m_id = slot;
  server->m_raw = true;
  server->AllocReceiveBuffer(65536);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  if (server->CreateSocket() != 0 || server->Bind(&any, sizeof any) != 0) return 2;
  server->m_reliableUDP = true;
  g_SocketTable[slot].socket = server;
  const int port = PortOf(server->m_handle);

  // Every forged sender's port, where what is sent to any of them is caught.
  network_test::ReplyCatcher catcher;
  const int forgedPort = catcher.port;
  Peer newcomer;
  newcomer.fd = UdpSocket(INADDR_LOOPBACK, 0);
  Peer sentTo;  // we send to it
  sentTo.fd = UdpSocket(INADDR_LOOPBACK, 0);
  Peer stranger;  // only sends to us
  stranger.fd = UdpSocket(INADDR_LOOPBACK, 0);

  std::atomic<bool> flooding{true};
  std::atomic<long> forgedSent{0};
  std::vector<int> sentBy(static_cast<size_t>(senders ? senders : 1), 0);
  g_start = Clock::now();
  std::thread flood([&] {
    std::vector<uint32_t> nextId(sentBy.size(), 1);
    long n = 0;
    while (flooding.load()) {
      const double t = SecondsSince(g_start);
      if (t >= seconds) break;
      // n counts datagrams; each is sent `copies` times at once.
      for (; n * copies < static_cast<long>(t * rate); ++n) {
        const int i = senders ? static_cast<int>(n % senders) : static_cast<int>(n);
        const std::string body = RelyDatagram(kRelyReliable, senders ? nextId[static_cast<size_t>(i)]++ : 1, "forged");
        char packet[128] = {};
        auto* ip = reinterpret_cast<iphdr*>(packet);
        auto* udp = reinterpret_cast<udphdr*>(packet + sizeof(iphdr));
        const size_t total = sizeof(iphdr) + sizeof(udphdr) + body.size();
        ip->version = 4;
        ip->ihl = 5;
        ip->ttl = 64;
        ip->protocol = IPPROTO_UDP;
        ip->tot_len = htons(static_cast<uint16_t>(total));
        ip->saddr = htonl(ForgedAddress(i));
        ip->daddr = htonl(INADDR_LOOPBACK);
        udp->source = htons(static_cast<uint16_t>(forgedPort));
        udp->dest = htons(static_cast<uint16_t>(port));
        udp->len = htons(static_cast<uint16_t>(sizeof(udphdr) + body.size()));
        std::memcpy(packet + sizeof(iphdr) + sizeof(udphdr), body.data(), body.size());
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int copy = 0; copy < copies; ++copy) {
          if (sendto(raw, packet, total, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == static_cast<ssize_t>(total)) {
            if (senders) ++sentBy[static_cast<size_t>(i)];
            ++forgedSent;
          }
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });

  long datagramsRead = 0;
  double longestPoll = 0;
  double newcomerFirst = -1;
  double newcomerAcked = -1;
  uint32_t nextOurs = 1;
  const double end = seconds + 8;
  for (long frame = 0;; ++frame) {
    const double now = SecondsSince(g_start);
    if (now >= end) break;
    const auto pollStart = Clock::now();
    datagramsRead += ReceiveUDP(server);
    Rely_ProcessTimers();
    longestPoll = std::max(longestPoll, SecondsSince(pollStart));
    catcher.Drain();
    // The genuine peers: one packet each every 100 ms until a second before the end of the
    // flood, the newcomer from its start until it is acknowledged.
    if (frame % 6 == 0 && now < seconds - 1) {
      const std::string ours = "ours " + std::to_string(nextOurs++);
      RelySendPacket(slot, "127.0.0.1", PortOf(sentTo.fd), ours.data(), static_cast<int>(ours.size()));
      stranger.Send(port, stranger.nextId, "from " + std::to_string(stranger.nextId), now);
      ++stranger.nextId;
    }
    stranger.Resend(port, now);
    stranger.Read(port);
    sentTo.Read(port);
    if (now >= newcomerAt && newcomerAcked < 0) {
      if (newcomerFirst < 0) {
        newcomerFirst = now;
        newcomer.Send(port, 1, "newcomer", now);
      }
      newcomer.Resend(port, now);
      std::string d;
      while (Receive(newcomer.fd, &d)) {
        const std::vector<uint32_t> ids = AckedIds(d);
        if (d.size() > 4 && d[4] == kRelyAck && std::find(ids.begin(), ids.end(), 1u) != ids.end()) newcomerAcked = now;
      }
    }
    std::this_thread::sleep_until(g_start + std::chrono::microseconds(static_cast<long>((frame + 1) * 1e6 / 60)));
  }
  flooding = false;
  flood.join();

  const size_t most = catcher.MostInASecond();
  int overAnswered = 0;
  int mostToOne = 0;
  for (const auto& [address, count] : catcher.to) {
    mostToOne = std::max(mostToOne, count);
    const uint32_t low = address - (127u << 24);
    const int i = static_cast<int>((low >> 16) - 1) * 62500 + static_cast<int>((low >> 8) & 0xFF) * 250 + static_cast<int>(low & 0xFF) - 1;
    const int sentThere = senders ? (i >= 0 && i < senders ? sentBy[static_cast<size_t>(i)] : 0) : copies;
    overAnswered += count > sentThere;
  }
  int strangerTwice = 0;
  for (const auto& [id, count] : g_delivered.stranger) strangerTwice += count > 1;
  std::printf("senders %s at %d/s (%d copies of each) for %.0f s: forged sent %ld, datagrams read %ld, longest poll "
              "%.1f ms\n",
              senders ? std::to_string(senders).c_str() : "all new", rate, copies, seconds, forgedSent.load(),
              datagramsRead, longestPoll * 1000);
  std::printf("replies to strangers %llu (to forged addresses %zu), most to forged addresses in any second %zu, most "
              "to one address %d, addresses answered more than they sent %d\n",
              static_cast<unsigned long long>(Rely_StrangerReplies()), catcher.times.size(), most, mostToOne, overAnswered);
  std::printf("newcomer: first send %.2f s, delivered %d time(s), %.2f s after its first send, acknowledged %.2f s after\n",
              newcomerFirst, g_delivered.newcomer, g_delivered.newcomerAt - newcomerFirst,
              newcomerAcked < 0 ? -1.0 : newcomerAcked - newcomerFirst);
  std::printf("peer we send to: %u sent, %zu received, %d duplicates; peer sending to us: %u sent, %zu delivered, %d "
              "twice, %zu unacknowledged\n",
              nextOurs - 1, sentTo.received.size(), sentTo.duplicates, stranger.nextId - 1, g_delivered.stranger.size(),
              strangerTwice, stranger.unacked.size());
  std::printf("forged delivered %d, resolver queries %llu\n", g_delivered.forged,
              static_cast<unsigned long long>(Network_ResolverQueries()));
  const bool ok = g_delivered.newcomer == 1 && g_delivered.newcomerAt - newcomerFirst <= 10 && most <= 512 &&
                  overAnswered == 0 && sentTo.received.size() == nextOurs - 1 && sentTo.duplicates == 0 &&
                  g_delivered.stranger.size() == stranger.nextId - 1 && strangerTwice == 0 && stranger.unacked.empty();
  std::printf("%s\n", ok ? "held" : "FAILED");
  close(raw);
  return ok ? 0 : 1;
}
