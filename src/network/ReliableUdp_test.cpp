#include "network/ReliableUdp.h"

#include "network/NetworkTestSupport.h"
#include "network/Packets.h"
#include "network/SocketTable.h"
#include "runtime/containers/Hash.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ReliableUdp_test {
namespace {

using network_test::ConsoleCapture;
using network_test::Event;
using network_test::EventRecorder;
using network_test::LocalPort;
using network_test::ReplyCatcher;
using network_test::UdpPeer;

std::atomic<int64_t> g_now{0};
int64_t FixedClock() { return g_now.load(); }

std::string U32(uint32_t v) {
  std::string out(4, '\0');
  for (int b = 0; b < 4; ++b) out[static_cast<size_t>(b)] = static_cast<char>(v >> (8 * b));
  return out;
}
uint32_t ReadU32(const std::string& s, size_t at) {
  return Packet_ReadU32(reinterpret_cast<const uint8_t*>(s.data()) + at);
}

// The first word becomes the CRC of the rest.
std::string WithCrc(std::string d) {
  const std::string crc = U32(Hash_Crc32(d.data() + 4, d.size() - 4));
  d.replace(0, 4, crc);
  return d;
}
std::string Datagram(uint8_t type, uint32_t id, const std::string& body) {
  return WithCrc(U32(0) + std::string(1, static_cast<char>(type)) + std::string(3, '\0') + U32(id) + body);
}
std::string PlainDatagram(const std::string& body) { return WithCrc(U32(0) + std::string(4, '\0') + body); }
std::string Ids(const std::vector<uint32_t>& ids) {
  std::string out;
  for (uint32_t id : ids) out += U32(id);
  return out;
}
std::vector<uint32_t> AckIds(const std::string& d) {
  std::vector<uint32_t> ids;
  for (size_t at = 12; at + 4 <= d.size(); at += 4) ids.push_back(ReadU32(d, at));
  return ids;
}
int Type(const std::string& d) { return d.size() > 4 ? static_cast<uint8_t>(d[4]) : -1; }

class ReliableUdp : public ::testing::Test {
 protected:
  void SetUp() override {
    Rely_Reset();
    g_now = 1000000000;
    Network_SetClock(FixedClock);
  }
  void TearDown() override {
    for (int slot : slots_) FreeSocket(slot);
    Rely_Reset();
    Network_SetClock(nullptr);
  }

  // A UDP socket of the table on a free port, as network_create_socket makes it.
  int Socket(bool reliable) {
    const int slot = AllocSocketSlot();
    EXPECT_GE(slot, 0);
    auto* s = new zqSocket(eSocketType_udp);
    s->m_id = slot;
    s->AllocReceiveBuffer(65536);
    EXPECT_EQ(s->CreateSocket(), 0);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    EXPECT_EQ(s->Bind(&any, sizeof any), 0);
    s->m_reliableUDP = reliable;
    g_SocketTable[slot].socket = s;
    slots_.push_back(slot);
    return slot;
  }
  static zqSocket* Sock(int slot) { return g_SocketTable[slot].socket; }
  static int PortOf(int slot) { return LocalPort(Sock(slot)->m_handle); }
  static void ReceiveOnce(const std::vector<int>& slots) {
    SocketMutexLock lock;
    for (int slot : slots) ReceiveUDP(Sock(slot));
  }
  // Reads what reaches these sockets until they stay quiet.
  static void Receive(const std::vector<int>& slots) {
    std::vector<int> fds;
    for (int slot : slots) fds.push_back(Sock(slot)->m_handle);
    network_test::Settle([&] { ReceiveOnce(slots); }, fds);
  }
  static void Send(int slot, int port, const std::string& bytes, int expected) {
    EXPECT_EQ(RelySendPacket(slot, "127.0.0.1", port, bytes.data(), static_cast<int>(bytes.size())), expected);
  }
  static void TimersAfter(int64_t us) {
    g_now += us;
    Rely_ProcessTimers();
  }
  static std::string Peer(const UdpPeer& peer) { return "127.0.0.1:" + std::to_string(peer.port); }

  std::vector<int> slots_;
};

TEST_F(ReliableUdp, EachSendIsOneDatagramWithItsCrcAndTheNextProcessWideId) {
  ASSERT_EQ(Hash_Crc32("123456789", 9), 0x340BC6D9u);  // the catalogued JAMCRC check value
  UdpPeer peer;
  const int a = Socket(true);
  const int b = Socket(true);
  Send(a, peer.port, "hello", 17);
  Send(b, peer.port, "", 12);
  Send(a, peer.port, "again", 17);
  int from = 0;
  std::optional<std::string> d = peer.Receive(1000, &from);
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, Datagram(kRelyReliable, 1, "hello"));
  EXPECT_EQ(from, PortOf(a));
  EXPECT_EQ(peer.Receive(), Datagram(kRelyReliable, 2, ""));
  EXPECT_EQ(peer.Receive(), Datagram(kRelyReliable, 3, "again"));

  // A slot with no socket sends nothing; a size that cannot be sent is refused.
  EXPECT_EQ(RelySendPacket(1000, "127.0.0.1", peer.port, "x", 1), -1);
  EXPECT_EQ(RelySendPacket(a, "127.0.0.1", peer.port, "x", -1), -1);
  EXPECT_EQ(RelySendPacket(a, "no-such-host.invalid", peer.port, "x", 1), -1);
  EXPECT_FALSE(peer.Receive(30));

  Rely_Reset();
  Send(a, peer.port, "x", 13);
  EXPECT_EQ(peer.Receive(), Datagram(kRelyReliable, 1, "x"));
  // The counter wraps past 0.
  Rely_Reset(0xFFFFFFFFu);
  Send(a, peer.port, "y", 13);
  Send(a, peer.port, "z", 13);
  EXPECT_EQ(peer.Receive(), Datagram(kRelyReliable, 0xFFFFFFFFu, "y"));
  EXPECT_EQ(peer.Receive(), Datagram(kRelyReliable, 1, "z"));
}

TEST_F(ReliableUdp, EachReceivedDatagramIsDeliveredOrDroppedWithItsLine) {
  EventRecorder events;
  ConsoleCapture console;
  UdpPeer peer;
  const int a = Socket(true);
  const std::string from = Peer(peer);
  std::string changed = Datagram(kRelyReliable, 8, "abc");
  changed.back() ^= 1;
  const std::string shortReliable = WithCrc(Datagram(kRelyReliable, 9, "").substr(0, 11));
  const std::string shortAck = WithCrc(U32(0) + std::string(1, '\2') + std::string(3, '\0'));
  const std::string crcLine = "RELY: crc on incoming packet from " + from + " does not match, discarding!\n";
  const std::string typeLine = "RELY: malformed packet from " + from + " (unknown type).  discarding!\n";
  auto tooShort = [&](int n) {
    return "RELY: packet from " + from + " is too short (" + std::to_string(n) + " bytes), discarding!\n";
  };
  struct Case {
    const char* name;
    std::string datagram;
    std::vector<std::string> delivered;
    std::string console;
  };
  const Case cases[] = {
      {"reliable", Datagram(kRelyReliable, 5, "abc"), {"abc"}, ""},
      {"reliable, empty", Datagram(kRelyReliable, 6, ""), {""}, ""},
      {"reliable, holding an engine packet", Datagram(kRelyReliable, 7, network_test::Headered("in")), {"in"}, ""},
      {"plain", PlainDatagram("xyz"), {"xyz"}, ""},
      {"plain, empty", PlainDatagram(""), {""}, ""},
      {"an engine packet without the reliable header", network_test::Headered("hello"), {}, crcLine},
      {"a byte changed after the CRC", changed, {}, crcLine},
      {"3 bytes", "abc", {}, tooShort(3)},
      {"7 bytes with a matching CRC", WithCrc(std::string(7, '\0')), {}, tooShort(7)},
      {"a reliable header of 11 bytes", shortReliable, {}, tooShort(11)},
      {"an acknowledgement of 8 bytes", shortAck, {}, tooShort(8)},
      {"an unknown type", Datagram(3, 10, "zz"), {}, typeLine},
      {"an acknowledgement listing nothing", Datagram(kRelyAck, 11, ""), {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    network_test::Events().clear();
    console.Clear();
    ASSERT_TRUE(peer.Send(PortOf(a), c.datagram));
    Receive({a});
    std::vector<std::string> got;
    for (const Event& e : events.All()) {
      EXPECT_EQ(e.id, a);
      got.push_back(e.bytes);
    }
    EXPECT_EQ(got, c.delivered);
    EXPECT_EQ(console.Text(), c.console);
  }
  EXPECT_EQ(std::string(Sock(a)->m_address), "127.0.0.1");
  EXPECT_EQ(Sock(a)->m_port, peer.port);
}

TEST_F(ReliableUdp, AnIdIsDeliveredOncePerPeerAndReceivingSocket) {
  EventRecorder events;
  ConsoleCapture console;
  UdpPeer first;
  UdpPeer second;
  const int a = Socket(true);
  const int b = Socket(true);
  struct Case {
    const char* name;
    const UdpPeer& peer;
    int to;
    std::string datagram;
    bool delivered;
  };
  const Case cases[] = {
      {"first copy", first, a, Datagram(kRelyReliable, 7, "one"), true},
      {"second copy", first, a, Datagram(kRelyReliable, 7, "one"), false},
      {"the same id from another peer", second, a, Datagram(kRelyReliable, 7, "two"), true},
      {"the same id to another socket", first, b, Datagram(kRelyReliable, 7, "three"), true},
      {"an acknowledgement shares the ids", first, a, Datagram(kRelyAck, 7, ""), false},
      {"id 0 on a ring not yet full", first, a, Datagram(kRelyReliable, 0, "zero"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    network_test::Events().clear();
    console.Clear();
    ASSERT_TRUE(c.peer.Send(PortOf(c.to), c.datagram));
    Receive({c.to});
    EXPECT_EQ(events.Count(Event::kData), c.delivered ? 1 : 0);
    EXPECT_EQ(console.Text(), c.delivered ? "" : "Already received packet 7 from " + Peer(c.peer) + "\n");
  }
}

TEST_F(ReliableUdp, ANonReliableSocketReceivesTheDatagramWithItsHeader) {
  EventRecorder events;
  const int a = Socket(true);
  const int b = Socket(false);
  Send(a, PortOf(b), "raw?", 16);
  Receive({b});
  ASSERT_EQ(events.All().size(), 1u);
  EXPECT_EQ(events.All()[0].bytes, Datagram(kRelyReliable, 1, "raw?"));
}

TEST_F(ReliableUdp, AcknowledgementsGoOutAfterOneSecondAndAreReliableToAPeerWeSendTo) {
  UdpPeer peer;
  const int a = Socket(true);
  Send(a, peer.port, "hello", 17);  // the peer is established
  EXPECT_EQ(peer.Receive(), Datagram(kRelyReliable, 1, "hello"));
  ASSERT_TRUE(peer.Send(PortOf(a), Datagram(kRelyAck, 10, Ids({1}))));
  for (uint32_t id : {11u, 12u, 13u}) ASSERT_TRUE(peer.Send(PortOf(a), Datagram(kRelyReliable, id, "m")));
  Receive({a});
  TimersAfter(1000000);  // exactly one second: not yet
  EXPECT_FALSE(peer.Receive(30));
  TimersAfter(1);
  const std::string ack = Datagram(kRelyAck, 2, Ids({10, 11, 12, 13}));
  EXPECT_EQ(peer.Receive(), ack);

  TimersAfter(3000000);  // exactly three seconds since it went out
  EXPECT_FALSE(peer.Receive(30));
  TimersAfter(1);
  EXPECT_EQ(peer.Receive(), ack);  // resent, the same bytes

  // The peer acknowledges it with a packet of its own, which is acknowledged in turn.
  ASSERT_TRUE(peer.Send(PortOf(a), Datagram(kRelyAck, 900, Ids({2}))));
  Receive({a});
  TimersAfter(0);
  EXPECT_EQ(peer.Receive(), Datagram(kRelyAck, 3, Ids({900})));
  TimersAfter(3000001);
  EXPECT_EQ(peer.Receive(), Datagram(kRelyAck, 3, Ids({900})));  // only the unacknowledged one
  EXPECT_FALSE(peer.Receive(30));
}

// A sender we never sent to may be a forged address: each of its datagrams draws one
// acknowledgement at most, which is never resent.
TEST_F(ReliableUdp, AStrangerIsAcknowledgedOnceAndNeverAgain) {
  ConsoleCapture console;
  UdpPeer stranger;
  const int a = Socket(true);
  for (uint32_t id : {11u, 12u, 13u}) ASSERT_TRUE(stranger.Send(PortOf(a), Datagram(kRelyReliable, id, "m")));
  Receive({a});
  TimersAfter(1000001);
  EXPECT_EQ(stranger.Receive(), Datagram(kRelyAck, 1, Ids({11, 12, 13})));
  EXPECT_EQ(Rely_PendingCount(), 0u);
  // Its resend after a lost acknowledgement is not delivered again, but acknowledged again once.
  ASSERT_TRUE(stranger.Send(PortOf(a), Datagram(kRelyReliable, 12, "m")));
  Receive({a});
  EXPECT_TRUE(console.Has("Already received packet 12 from 127.0.0.1:" + std::to_string(stranger.port)));
  TimersAfter(1000001);
  EXPECT_EQ(stranger.Receive(), Datagram(kRelyAck, 2, Ids({12})));
  // Its acknowledgement of ours is acknowledged once in turn.
  ASSERT_TRUE(stranger.Send(PortOf(a), Datagram(kRelyAck, 700, Ids({2}))));
  Receive({a});
  TimersAfter(1000001);
  EXPECT_EQ(stranger.Receive(), Datagram(kRelyAck, 3, Ids({700})));
  for (int second = 0; second < 40; ++second) TimersAfter(1000001);
  EXPECT_FALSE(stranger.Receive(30));
  EXPECT_EQ(Rely_PendingCount(), 0u);
}

TEST_F(ReliableUdp, PacketsAreResentEveryThreeSecondsInTheOrderOfTheirLastSend) {
  UdpPeer peer;
  const int a = Socket(true);
  Send(a, peer.port, "first", 17);
  const std::string first = Datagram(kRelyReliable, 1, "first");
  EXPECT_EQ(peer.Receive(), first);
  g_now += 1000000;
  Send(a, peer.port, "second", 18);
  const std::string second = Datagram(kRelyReliable, 2, "second");
  EXPECT_EQ(peer.Receive(), second);

  TimersAfter(2000000);  // the first is exactly three seconds old
  EXPECT_FALSE(peer.Receive(30));
  TimersAfter(1);
  EXPECT_EQ(peer.Receive(), first);
  EXPECT_FALSE(peer.Receive(30));
  TimersAfter(1000000);
  EXPECT_EQ(peer.Receive(), second);
  EXPECT_FALSE(peer.Receive(30));
  // Both due in one pass: each goes once, oldest send first.
  TimersAfter(10000000);
  EXPECT_EQ(peer.Receive(), first);
  EXPECT_EQ(peer.Receive(), second);
  EXPECT_FALSE(peer.Receive(30));
}

// A pass of the timers sends its share; what is left stays due and goes first in the next.
TEST_F(ReliableUdp, EachPassOfTheTimersSendsItsShareAndLeavesTheRestInOrder) {
  UdpPeer peer;
  const int a = Socket(true);
  constexpr int kPackets = 2 * kRelyTimerSendsPerPass + 88;
  for (int i = 0; i < kPackets; ++i) {
    Send(a, peer.port, "p", 13);
    ASSERT_TRUE(peer.Receive());
  }
  g_now += 3000001;
  std::vector<int> passes;
  std::vector<uint32_t> resent;
  for (int pass = 0; pass < 4; ++pass) {
    passes.push_back(Rely_ProcessTimers());
    while (std::optional<std::string> d = peer.Receive(0)) resent.push_back(ReadU32(*d, 8));
  }
  EXPECT_EQ(passes, (std::vector<int>{kRelyTimerSendsPerPass, kRelyTimerSendsPerPass, 88, 0}));
  ASSERT_EQ(resent.size(), size_t(kPackets));
  for (int i = 0; i < kPackets; ++i) EXPECT_EQ(resent[size_t(i)], uint32_t(i + 1));
}

TEST_F(ReliableUdp, AnAcknowledgementOfNoPendingIdRemovesNothingAndIsAcknowledged) {
  UdpPeer peer;
  const int a = Socket(true);
  Send(a, peer.port, "data", 16);
  const std::string data = Datagram(kRelyReliable, 1, "data");
  EXPECT_EQ(peer.Receive(), data);
  ASSERT_TRUE(peer.Send(PortOf(a), Datagram(kRelyAck, 50, Ids({77}))));
  Receive({a});
  TimersAfter(3000001);  // the acknowledgements go before the resends
  EXPECT_EQ(peer.Receive(), Datagram(kRelyAck, 2, Ids({50})));
  EXPECT_EQ(peer.Receive(), data);

  ASSERT_TRUE(peer.Send(PortOf(a), Datagram(kRelyAck, 51, Ids({1, 2}))));
  Receive({a});
  TimersAfter(3000001);
  EXPECT_EQ(peer.Receive(), Datagram(kRelyAck, 3, Ids({51})));
  EXPECT_FALSE(peer.Receive(30));
}

TEST_F(ReliableUdp, TheAcknowledgementGoesOutAtOnceWhenTheRingFills) {
  UdpPeer peer;
  const int a = Socket(true);
  // Ten first, so that the ring's oldest unacknowledged entry is not at its start.
  std::vector<uint32_t> early;
  for (uint32_t id = 100; id < 110; ++id) {
    early.push_back(id);
    ASSERT_TRUE(peer.Send(PortOf(a), Datagram(kRelyReliable, id, "e")));
  }
  Receive({a});
  TimersAfter(1000001);
  EXPECT_EQ(peer.Receive(), Datagram(kRelyAck, 1, Ids(early)));

  std::vector<uint32_t> ids;
  for (uint32_t id = 1000; id < 1000 + kRelyRingSize; ++id) ids.push_back(id);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
  for (size_t i = 0; i + 1 < ids.size(); ++i) {
    ASSERT_TRUE(peer.Send(PortOf(a), Datagram(kRelyReliable, ids[i], "r")));
    if (i % 50 == 49) Receive({a});  // stay inside the socket's receive queue
  }
  Receive({a});
  EXPECT_FALSE(peer.Receive(30));
  ASSERT_TRUE(peer.Send(PortOf(a), Datagram(kRelyReliable, ids.back(), "r")));
  Receive({a});  // no timers: the 255th id sends it
  const std::optional<std::string> ack = peer.Receive();
  ASSERT_TRUE(ack);
  EXPECT_EQ(*ack, Datagram(kRelyAck, 2, Ids(ids)));
  EXPECT_EQ(AckIds(*ack), ids);
}

TEST_F(ReliableUdp, AResendThatFailsGivesThePacketUp) {
  UdpPeer peer;
  const int a = Socket(true);
  Send(a, peer.port, "lost", 16);
  EXPECT_TRUE(peer.Receive());
  FreeSocket(a);
  slots_.clear();
  TimersAfter(3000001);  // the slot has no socket: the packet is dropped
  EXPECT_EQ(Socket(true), a);
  TimersAfter(3000001);
  EXPECT_FALSE(peer.Receive(30));
}

TEST_F(ReliableUdp, AnAcknowledgementCancelsOnlyWhatIsPendingForItsSender) {
  UdpPeer peer;
  const int a = Socket(true);
  const int b = Socket(true);
  Send(a, peer.port, "keep", 16);
  const std::string keep = Datagram(kRelyReliable, 1, "keep");
  EXPECT_EQ(peer.Receive(), keep);
  // Each forged acknowledgement lists id 1; none may cancel it.
  UdpPeer otherAddress("127.0.0.9", peer.port);
  UdpPeer otherPort;
  struct Case {
    const char* name;
    const UdpPeer& from;
    int to;
  };
  const Case forged[] = {
      {"from 127.0.0.9 at the peer's port", otherAddress, a},
      {"from the peer's address at another port", otherPort, a},
      {"from the peer, to another socket", peer, b},
  };
  uint32_t ackId = 500;
  for (const Case& c : forged) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.from.Send(PortOf(c.to), Datagram(kRelyAck, ackId++, Ids({1}))));
    Receive({c.to});
    TimersAfter(3000001);
    std::optional<std::string> d;
    while ((d = peer.Receive(100)) && Type(*d) == kRelyAck) {
    }
    EXPECT_EQ(d, keep);  // still pending: resent
  }
  ASSERT_TRUE(peer.Send(PortOf(a), Datagram(kRelyAck, ackId, Ids({1}))));
  Receive({a});
  TimersAfter(3000001);
  for (std::optional<std::string> d; (d = peer.Receive(30));) EXPECT_NE(*d, keep);
}

TEST_F(ReliableUdp, AnAcknowledgementReadsTheIdsItHoldsAndAtMostARing) {
  UdpPeer peer;
  const int a = Socket(true);
  constexpr uint32_t kSent = 300;
  for (uint32_t i = 1; i <= kSent; ++i) {
    Send(a, peer.port, "p", 13);
    if (i % 50 == 0) {
      while (peer.Receive(0)) {
      }
    }
  }
  ASSERT_EQ(Rely_PendingCount(), kSent);
  std::vector<uint32_t> all;
  for (uint32_t id = 1; id <= kSent; ++id) all.push_back(id);
  struct Case {
    const char* name;
    std::string datagram;
    size_t pendingAfter;  // the acknowledgement's own id is not ours: nothing is added
  };
  const Case cases[] = {
      // Two ids and three stray bytes: the stray bytes are no id.
      {"two ids and a part of a third", WithCrc(Datagram(kRelyAck, 900, Ids({1, 2})) + std::string(3, '\3')), kSent - 2},
      {"three hundred ids", Datagram(kRelyAck, 901, Ids(all)), kSent - kRelyAckMaxIds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(peer.Send(PortOf(a), c.datagram));
    Receive({a});
    EXPECT_EQ(Rely_PendingCount(), c.pendingAfter);
  }
}

TEST_F(ReliableUdp, APeerSilentForThirtySecondsLeavesWithItsPendingPackets) {
  UdpPeer talker;
  UdpPeer silent;
  const int a = Socket(true);
  ASSERT_TRUE(silent.Send(PortOf(a), Datagram(kRelyReliable, 40, "once")));
  Send(a, talker.port, "to the talker", 25);
  Send(a, silent.port, "to the silent one", 29);
  Receive({a});
  ASSERT_EQ(Rely_PeerCount(), 2u);
  int resendsToSilent = 0;
  // Forty seconds: the talker acknowledges and speaks every second, the other stays quiet.
  uint32_t talkerId = 1000;
  for (int second = 0; second < 40; ++second) {
    ASSERT_TRUE(talker.Send(PortOf(a), Datagram(kRelyReliable, talkerId++, "hi")));
    Receive({a});
    TimersAfter(1000001);
    while (std::optional<std::string> d = silent.Receive(0)) ++resendsToSilent;
    while (std::optional<std::string> d = talker.Receive(0)) {
      if (Type(*d) != kRelyAck && Type(*d) != kRelyReliable) continue;
      const uint32_t id = ReadU32(*d, 8);
      talker.Send(PortOf(a), Datagram(kRelyAck, talkerId++, Ids({id})));
    }
    Receive({a});
  }
  // The silent peer got its acknowledgement and the packet, resent every three seconds, for
  // thirty seconds; then it left the table with both.
  EXPECT_GE(resendsToSilent, 2 * 9);
  EXPECT_LE(resendsToSilent, 2 * 11);
  EXPECT_EQ(Rely_PeerCount(), 1u);
  const int before = resendsToSilent;
  TimersAfter(10000000);
  while (silent.Receive(30)) ++resendsToSilent;
  EXPECT_EQ(resendsToSilent, before);
  // The talker's packets were all acknowledged; what is pending is the latest exchange only.
  EXPECT_LE(Rely_PendingCount(), 4u);
}

// Spoofed sender i: another address of 127.0.0.0/8 at another port; nothing listens there.
std::string SpoofedAddress(int i) {
  return "127." + std::to_string(1 + i / 60000) + "." + std::to_string(i / 250 % 240) + "." + std::to_string(1 + i % 250);
}
int SpoofedPort(int i) { return 20000 + i % 30000; }

bool Unpack(int slot, const std::string& address, int port, const std::string& d) {
  int payload = 0;
  return RelyUnpack(slot, reinterpret_cast<const uint8_t*>(d.data()), static_cast<int>(d.size()), address.c_str(),
                    port, &payload);
}

TEST_F(ReliableUdp, ForgedSendersLeaveThePeerTableAtItsBoundAtAFlatCost) {
  ConsoleCapture console;  // quiet
  const int a = Socket(true);
  constexpr int kSenders = 20000;
  constexpr int kBatch = 1000;
  std::vector<uint64_t> steps;
  uint64_t mark = Rely_WorkSteps();
  for (int i = 0; i < kSenders; ++i) {
    // 400 a second, within the strangers' allowance: once the table is full, each newcomer
    // takes the place of the least recently heard.
    EXPECT_TRUE(Unpack(a, SpoofedAddress(i), SpoofedPort(i), Datagram(kRelyReliable, static_cast<uint32_t>(i + 1), "spoof")));
    ASSERT_LE(Rely_PeerCount(), kRelyPeerLimit);
    if (i % 100 == 99) TimersAfter(250000);  // acknowledgements fall due as they would
    if (i % kBatch == kBatch - 1) {
      steps.push_back(Rely_WorkSteps() - mark);
      mark = Rely_WorkSteps();
    }
  }
  EXPECT_EQ(Rely_PeerCount(), kRelyPeerLimit);
  EXPECT_EQ(Rely_PendingCount(), 0u);
  // The oldest have left, the newest stay.
  EXPECT_TRUE(Unpack(a, SpoofedAddress(0), SpoofedPort(0), Datagram(kRelyReliable, 1, "spoof")));
  EXPECT_FALSE(Unpack(a, SpoofedAddress(kSenders - 1), SpoofedPort(kSenders - 1),
                      Datagram(kRelyReliable, kSenders, "spoof")));
  // Once the table is full, each batch costs what the first such batch cost.
  const size_t full = kRelyPeerLimit / kBatch + 1;
  ASSERT_GT(steps.size(), full + 1);
  const auto [low, high] = std::minmax_element(steps.begin() + full, steps.end());
  EXPECT_LE(*high, *low + *low / 4) << *low << " to " << *high;
  // What a forged datagram from a new sender costs, once the table is full: one look-up of its
  // key, which misses, and one record dropped, the least recently heard stranger's. That one owes
  // nothing (a batch owed is answered within two seconds, and those heard in the last two seconds,
  // 800 here, stand at the back of 4,096), so no record is stepped over and its drop sends nothing;
  // and it has no packet pending (an acknowledgement to a stranger is never kept), so the drop
  // removes nothing more. Its acknowledgement at the next flush walks the list and looks nothing
  // up. Two steps a datagram, whatever came before.
  EXPECT_LE(*high, static_cast<uint64_t>(kBatch) * 2);
}

// With the table kept full by spoofed senders, each heard again every 25 s (164 datagrams a
// second), a newcomer resending every three seconds is delivered within ten.
TEST_F(ReliableUdp, ANewcomerFindsAPlaceInATableKeptFullBySpoofedSenders) {
  ConsoleCapture console;  // quiet
  UdpPeer newcomer;
  const int a = Socket(true);
  int sent = 0;
  auto spoof = [&] {
    const int i = sent % static_cast<int>(kRelyPeerLimit);
    Unpack(a, SpoofedAddress(i), SpoofedPort(i), Datagram(kRelyReliable, static_cast<uint32_t>(++sent), "spoof"));
  };
  // Filled at 400 a second.
  while (sent < static_cast<int>(kRelyPeerLimit)) {
    for (int k = 0; k < 40; ++k) spoof();
    TimersAfter(100000);
  }
  ASSERT_EQ(Rely_PeerCount(), kRelyPeerLimit);
  // From here on 164 a second, in steps of 100 ms; the newcomer starts at once.
  constexpr int64_t kStep = 100000;
  int64_t elapsed = 0;
  int delivered = 0;
  int64_t deliveredAfter = -1;
  bool acknowledged = false;
  for (int step = 0; step < 300; ++step, elapsed += kStep) {
    while (sent - static_cast<int>(kRelyPeerLimit) < (elapsed + kStep) * 164 / 1000000) spoof();
    if (!acknowledged && elapsed % 3000000 == 0) {
      EXPECT_EQ(Rely_PeerCount(), kRelyPeerLimit);
      if (Unpack(a, "127.0.0.1", newcomer.port, Datagram(kRelyReliable, 1, "hello")) && ++delivered == 1)
        deliveredAfter = elapsed;
    }
    TimersAfter(kStep);
    while (std::optional<std::string> d = newcomer.Receive(0)) {
      acknowledged = acknowledged || (Type(*d) == kRelyAck && AckIds(*d) == std::vector<uint32_t>{1});
    }
  }
  EXPECT_EQ(delivered, 1);
  EXPECT_GE(deliveredAfter, 0);
  EXPECT_LE(deliveredAfter, 10000000);
  EXPECT_TRUE(acknowledged);
}

// Spoofed datagrams, each from a sender that never speaks again or only repeats itself: one
// reply at most for each, however long the timers run.
TEST_F(ReliableUdp, AThousandSpoofedDatagramsDrawAThousandRepliesAtMost) {
  ConsoleCapture console;  // quiet
  const int a = Socket(true);
  // 400 senders send a reliable packet and the same again five seconds later; 200 send an
  // acknowledgement of ids of ours that were never pending.
  std::vector<std::unique_ptr<UdpPeer>> senders;
  for (int i = 0; i < 600; ++i) senders.push_back(std::make_unique<UdpPeer>());
  int in = 0;
  for (int i = 0; i < 600; ++i) {
    const uint8_t type = i < 400 ? kRelyReliable : kRelyAck;
    Unpack(a, "127.0.0.1", senders[size_t(i)]->port, Datagram(type, 5000 + uint32_t(i), Ids({1, 2, 3})));
    ++in;
    if (i % 100 == 99) TimersAfter(100000);
  }
  TimersAfter(5000000);
  for (int i = 0; i < 400; ++i) {
    Unpack(a, "127.0.0.1", senders[size_t(i)]->port, Datagram(kRelyReliable, 5000 + uint32_t(i), Ids({1, 2, 3})));
    ++in;
  }
  ASSERT_EQ(in, 1000);
  int replies = 0;
  for (int second = 0; second < 60; ++second) {
    TimersAfter(1000001);
    for (const auto& sender : senders) {
      while (sender->Receive(0)) ++replies;
    }
  }
  EXPECT_GT(replies, 0);
  EXPECT_LE(replies, 1000);
  EXPECT_EQ(Rely_PendingCount(), 0u);
}

// Forged sender i: an address of its own in 127.0.0.0/8, all at one port, where one socket bound
// to every address catches what is sent to any of them.
std::string ForgedAddress(int i) {
  return "127." + std::to_string(1 + i / 62500) + "." + std::to_string(i / 250 % 250) + "." + std::to_string(1 + i % 250);
}

// A flood of forged senders far above the strangers' replies: 4,096 senders over and over, or
// every datagram from an address never seen before; each forged datagram once, or twice (the rate
// counts both) back to back or half a second apart, which is no resend. A newcomer starting ten
// seconds in, resending every three seconds until it is acknowledged, is delivered once within
// ten seconds; no second carries more than the strangers' replies, counted as they reach the
// wire; no forged address gets more replies than it sent datagrams.
TEST_F(ReliableUdp, ANewcomerIsServedWithinTenSecondsOfAFloodAboveTheRepliesOfASecond) {
  ConsoleCapture console;  // quiet
  struct Case {
    int senders;  // 0: every address new
    int perSecond;
    int copies;     // of each forged datagram
    int64_t apart;  // between one copy and the next (0: back to back)
  };
  for (const Case c : {Case{4096, 3000, 1, 0}, Case{4096, 6000, 1, 0}, Case{0, 3000, 1, 0}, Case{0, 6000, 1, 0},
                       Case{4096, 3000, 2, 0}, Case{0, 3000, 2, 0}, Case{4096, 3000, 2, 500000},
                       Case{0, 3000, 2, 500000}}) {
    SCOPED_TRACE(std::to_string(c.senders) + " senders at " + std::to_string(c.perSecond) + "/s, " +
                 std::to_string(c.copies) + " copies " + std::to_string(c.apart) + " us apart");
    Rely_Reset();
    ReplyCatcher catcher;
    UdpPeer newcomer;
    const int a = Socket(true);
    sockaddr_in6 bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(getsockname(Sock(a)->m_handle, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    catcher.from = ntohs(bound.sin6_port);
    std::map<uint32_t, int> sent;
    // The replies that crossed loopback in each pass, by the test's clock (the kernel's runs
    // many times faster here).
    std::vector<std::pair<int64_t, int>> replies;
    constexpr int64_t kPass = 16667;
    int datagrams = 0;
    std::deque<std::pair<int64_t, int>> later;  // copies still to go: when, of which datagram
    // Made once, its id and CRC rewritten for each datagram: a string a datagram would raise the
    // process's peak by a few hundred MiB under the address sanitizer.
    std::string forgedBytes = Datagram(kRelyReliable, 0, "forged");
    auto forge = [&](int n) {
      const int i = c.senders ? n % c.senders : n;
      const std::string address = ForgedAddress(i);
      ++sent[ntohl(inet_addr(address.c_str()))];
      forgedBytes.replace(8, 4, U32(c.senders ? 1 + static_cast<uint32_t>(n / c.senders) : 1));
      forgedBytes = WithCrc(std::move(forgedBytes));
      Unpack(a, address, catcher.port, forgedBytes);
    };
    int delivered = 0;
    int64_t firstSend = -1;
    int64_t lastSend = 0;
    int64_t deliveredAt = -1;
    bool acknowledged = false;
    for (int64_t t = 0; t < 25000000; t += kPass) {
      for (; !later.empty() && later.front().first < t + kPass; later.pop_front()) forge(later.front().second);
      for (; datagrams * c.copies < (t + kPass) * c.perSecond / 1000000; ++datagrams) {
        forge(datagrams);
        for (int copy = 1; copy < c.copies; ++copy) {
          if (c.apart == 0) {
            forge(datagrams);
          } else {
            later.emplace_back(t + copy * c.apart, datagrams);
          }
        }
      }
      if (t >= 10000000 && !acknowledged && (firstSend < 0 || g_now - lastSend > 3000000)) {
        if (firstSend < 0) firstSend = g_now;
        lastSend = g_now;
        if (Unpack(a, "127.0.0.1", newcomer.port, Datagram(kRelyReliable, 1, "hello")) && ++delivered == 1)
          deliveredAt = g_now;
      }
      replies.emplace_back(g_now, catcher.Drain());
      TimersAfter(kPass);
      replies.emplace_back(g_now, catcher.Drain());
      while (std::optional<std::string> d = newcomer.Receive(0)) {
        acknowledged = acknowledged || (Type(*d) == kRelyAck && AckIds(*d) == std::vector<uint32_t>{1});
      }
    }
    EXPECT_GE(datagrams * c.copies, 25 * c.perSecond);
    EXPECT_EQ(delivered, 1);
    EXPECT_GE(deliveredAt, firstSend);
    EXPECT_LE(deliveredAt - firstSend, 10000000);
    EXPECT_TRUE(acknowledged);
    size_t from = 0;
    int inWindow = 0;
    int most = 0;
    for (size_t k = 0; k < replies.size(); ++k) {
      inWindow += replies[k].second;
      while (replies[from].first <= replies[k].first - 1000000) inWindow -= replies[from++].second;
      most = std::max(most, inWindow);
    }
    EXPECT_LE(most, kRelyStrangerRepliesPerSecond);
    EXPECT_GT(most, kRelyStrangerRepliesPerSecond / 2);  // the flood was answered, as far as it may be
    int overAnswered = 0;
    for (const auto& [address, count] : catcher.to) overAnswered += count > sent[address];
    EXPECT_EQ(overAnswered, 0);
    EXPECT_LE(Rely_PeerCount(), kRelyPeerLimit);
    for (int slot : slots_) FreeSocket(slot);
    slots_.clear();
  }
}

// Two genuine peers against floods of spoofed senders: one we send a packet to, one that only
// sends to us, each resending what is not acknowledged every three seconds. Neither loses a
// packet nor has one delivered twice, and the table stays at its bound.
TEST_F(ReliableUdp, FloodsOfSpoofedSendersNeverCostAGenuinePeerItsData) {
  ConsoleCapture console;  // quiet
  for (const int flood : {4096, 100000}) {
    SCOPED_TRACE(flood);
    Rely_Reset();
    UdpPeer sentTo;
    UdpPeer sender;
    const int a = Socket(true);
    Send(a, sentTo.port, "pending", 19);
    const std::optional<std::string> first = sentTo.Receive();
    ASSERT_TRUE(first);
    // Each genuine peer: the ids it has sent and not seen acknowledged, with their last send.
    struct Genuine {
      const UdpPeer& peer;
      uint32_t start;
      uint32_t next;
      std::map<uint32_t, int64_t> unacknowledged;
      std::map<uint32_t, int> delivered;
    };
    Genuine genuine[2] = {{sentTo, 100, 100, {}, {}}, {sender, 1, 1, {}, {}}};
    bool firstAcknowledged = false;
    int resentFirst = 0;
    // Four seconds of genuine traffic before, then the flood at 5,000 a second, then quiet.
    constexpr int64_t kStep = 10000;
    const int floodSteps = std::max(1, flood / 50);
    int spoofed = 0;
    for (int step = 0; step < 400 + floodSteps + 4000; ++step) {
      const int64_t now = g_now;
      if (step >= 400) {
        for (int k = 0; k < 50 && spoofed < flood; ++k, ++spoofed)
          Unpack(a, SpoofedAddress(spoofed), SpoofedPort(spoofed),
                 Datagram(kRelyReliable, static_cast<uint32_t>(spoofed + 1), "spoof"));
      }
      ASSERT_LE(Rely_PeerCount(), kRelyPeerLimit);
      for (Genuine& g : genuine) {
        if (step % 10 == 0 && g.next < 400) g.unacknowledged[g.next++] = INT64_MIN;
        for (auto& [id, last] : g.unacknowledged) {
          if (last != INT64_MIN && now - last <= 3000000) continue;
          last = now;
          if (Unpack(a, "127.0.0.1", g.peer.port, Datagram(kRelyReliable, id, "genuine"))) ++g.delivered[id];
        }
        while (std::optional<std::string> d = g.peer.Receive(0)) {
          if (Type(*d) == kRelyAck) {
            for (uint32_t id : AckIds(*d)) g.unacknowledged.erase(id);
          } else if (*d == *first) {
            ++resentFirst;
            // Acknowledged once the flood is over.
            if (spoofed == flood && !firstAcknowledged) {
              Unpack(a, "127.0.0.1", sentTo.port, Datagram(kRelyAck, 99, Ids({1})));
              firstAcknowledged = true;
            }
          }
        }
      }
      TimersAfter(kStep);
    }
    EXPECT_EQ(spoofed, flood);
    for (const Genuine& g : genuine) {
      EXPECT_TRUE(g.unacknowledged.empty());
      EXPECT_EQ(g.delivered.size(), size_t(g.next - g.start));
      for (const auto& [id, count] : g.delivered) EXPECT_EQ(count, 1) << id;
    }
    EXPECT_GE(resentFirst, 1);
    EXPECT_TRUE(firstAcknowledged);
    for (int slot : slots_) FreeSocket(slot);
    slots_.clear();
  }
}

// Forwards datagrams between two ports of 127.0.0.1, losing, doubling and holding back some
// of them by a seeded pattern while `lossy` is set.
class Relay {
 public:
  Relay(int portA, int portB, uint32_t seed) : a_(portA), b_(portB), random_(seed) { port = peer_.port; }
  int fd() const { return peer_.fd; }

  void Pump() {
    int from = 0;
    while (std::optional<std::string> d = peer_.Receive(0, &from)) {
      passed.push_back(*d);
      Forward(from == a_ ? b_ : a_, *d);
    }
    Release();
  }

  int port = 0;
  bool lossy = true;
  int dropped = 0;
  int doubled = 0;
  int reordered = 0;
  std::vector<std::string> passed;

 private:
  void Forward(int to, const std::string& d) {
    const uint32_t roll = lossy ? random_() % 100 : 100;
    if (roll < 20) {
      ++dropped;
      return;
    }
    if (roll < 35) {
      ++doubled;
      peer_.Send(to, d);
    } else if (roll < 50 && !held_) {
      ++reordered;
      held_.emplace(to, d);  // goes out after the next one
      return;
    }
    peer_.Send(to, d);
    Release();
  }
  void Release() {
    if (held_) peer_.Send(held_->first, held_->second);
    held_.reset();
  }

  UdpPeer peer_;
  int a_;
  int b_;
  std::mt19937 random_;
  std::optional<std::pair<int, std::string>> held_;
};

TEST_F(ReliableUdp, EveryMessageArrivesOnceThroughALossyRelay) {
  EventRecorder events;
  ConsoleCapture console;
  const int a = Socket(true);
  const int b = Socket(true);
  Relay relay(PortOf(a), PortOf(b), 20261217);
  std::map<std::pair<int, std::string>, int> expected;
  for (int i = 0; i < 30; ++i) {
    const std::string m = "a to b " + std::to_string(i);
    Send(a, relay.port, m, static_cast<int>(m.size()) + 12);
    expected[{b, m}] = 1;
    if (i % 3) continue;
    const std::string r = "b to a " + std::to_string(i);
    Send(b, relay.port, r, static_cast<int>(r.size()) + 12);
    expected[{a, r}] = 1;
  }
  auto delivered = [&] {
    std::map<std::pair<int, std::string>, int> got;
    for (const Event& e : events.All()) ++got[{e.id, e.bytes}];
    return got;
  };
  auto settle = [&] {
    network_test::Settle(
        [&] {
          relay.Pump();
          ReceiveOnce({a, b});
        },
        {relay.fd(), Sock(a)->m_handle, Sock(b)->m_handle});
  };
  settle();
  for (int round = 0; round < 60 && delivered().size() < expected.size(); ++round) {
    TimersAfter(1100000);
    settle();
  }
  EXPECT_EQ(delivered(), expected);
  EXPECT_GT(relay.dropped, 0);
  EXPECT_GT(relay.doubled, 0);
  EXPECT_GT(relay.reordered, 0);
  EXPECT_TRUE(console.Has("Already received packet ")) << console.Text();

  // Once nothing is lost any more, every message is acknowledged within two resend intervals
  // and only acknowledgements keep passing.
  relay.lossy = false;
  for (int round = 0; round < 7; ++round) {
    TimersAfter(1100000);
    settle();
  }
  const size_t mark = relay.passed.size();
  for (int round = 0; round < 4; ++round) {
    TimersAfter(1100000);
    settle();
  }
  int reliable = 0;
  int acks = 0;
  for (size_t i = mark; i < relay.passed.size(); ++i) {
    reliable += Type(relay.passed[i]) == kRelyReliable;
    acks += Type(relay.passed[i]) == kRelyAck;
  }
  EXPECT_EQ(reliable, 0);
  EXPECT_GT(acks, 0);
  EXPECT_EQ(delivered(), expected);
}

class ReliableUdpThreaded : public ReliableUdp {};

TEST_F(ReliableUdpThreaded, SendsFromAnotherThreadMeetThePollUnderTheLock) {
  EventRecorder events;
  ConsoleCapture console;
  const int a = Socket(true);
  const int b = Socket(true);
  const int port = PortOf(b);
  constexpr int kMessages = 100;
  std::thread sender([&] {
    for (int i = 0; i < kMessages; ++i) {
      const std::string m = std::to_string(i);
      RelySendPacket(a, "127.0.0.1", port, m.data(), static_cast<int>(m.size()));
    }
  });
  auto distinct = [&] {
    std::map<std::string, int> got;
    for (const Event& e : events.All()) ++got[e.bytes];
    return got;
  };
  network_test::PumpUntil(
      [&] {
        ReceiveOnce({a, b});
        TimersAfter(400000);
      },
      [&] { return static_cast<int>(distinct().size()) == kMessages; }, {Sock(a)->m_handle, Sock(b)->m_handle},
      10000);
  sender.join();
  const std::map<std::string, int> got = distinct();
  EXPECT_EQ(static_cast<int>(got.size()), kMessages);
  for (const auto& [bytes, count] : got) EXPECT_EQ(count, 1) << bytes;
}

}  // namespace
}  // namespace ReliableUdp_test
