/*
 * Feeds hand-made bytes to UnpackKFS and compares the packets it cuts, the broken flag and the
 * console text with what is expected. Unpack plays the part of a receive path: each string is one
 * read, and the loop asks for packets until none is left. Bytes of an unfinished packet stay in
 * the zqSocket between reads, so chunks of one stream must go to the same socket in order, while
 * the table-driven cases each take a new socket. The last test covers Network_HexDump instead.
 */
#include "network/Packets.h"

#include "network/NetworkTestSupport.h"
#include "network/Server.h"
#include "network/Socket.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace Packets_test {
namespace {

using network_test::ConsoleCapture;
using network_test::Headered;

// Feeds each chunk as one read and collects the packets, as the receive paths do.
struct Cut {
  std::vector<std::string> packets;
  // Packets cut before the break stay in the list, so a test can check both.
  bool broken = false;
};

// May be called again on the same socket, which then carries on from whatever its store and state
// hold.
Cut Unpack(zqSocket* s, const std::vector<std::string>& chunks) {
  Cut cut;
  for (const std::string& chunk : chunks) {
    const auto* start = reinterpret_cast<const uint8_t*>(chunk.data());
    const uint8_t* end = start + chunk.size();
    const uint8_t* packet = nullptr;
    int size = 0;
    for (;;) {
      const KFSUnpack r = UnpackKFS(s, &start, &end, &packet, &size);
      if (r == kUnpackBroken) cut.broken = true;
      if (r != kUnpackPacket) break;
      // Copied at once, since the pointer may lead into the socket's partial-packet store, which a
      // later call may change.
      cut.packets.emplace_back(reinterpret_cast<const char*>(packet), static_cast<size_t>(size));
      if (SocketType_IsDatagram(s->m_type)) break;  // one datagram, one packet
    }
    // A broken stream has to close, so later chunks are not offered to it.
    if (cut.broken) break;
  }
  return cut;
}

// The third word counts the whole packet, header included, unlike the payload size in a
// PacketHeader. The string is never shorter than 12 bytes, so the three words fit even when total
// is 0.
std::string DebuggerPacket(uint32_t total) {
  std::string p(total < 12 ? 12 : total, 'd');
  const uint32_t words[3] = {kDebuggerPacketTag, kDebuggerPacketHeaderSize, total};
  for (int w = 0; w < 3; ++w) {
    for (int b = 0; b < 4; ++b) p[static_cast<size_t>(w * 4 + b)] = static_cast<char>(words[w] >> (8 * b));
  }
  return p;
}

}  // namespace

TEST(Packets, StreamBytesCutIntoPacketsAsTheyArrive) {
  const std::string two = Headered("first") + Headered("second!");
  const std::string whole = Headered("split across reads");
  struct Case {
    const char* name;
    // The cuts fall around the 12-byte header: substr(0, 17) of the 30-byte packet holds the
    // header and 5 payload bytes, and substr(0, 20) of the pair holds the 17-byte first packet and
    // 3 bytes of the second header.
    std::vector<std::string> chunks;
    std::vector<std::string> packets;
  } cases[] = {
      {"two in one read", {two}, {"first", "second!"}},
      {"split in the payload", {whole.substr(0, 17), whole.substr(17)}, {"split across reads"}},
      {"split in the header", {whole.substr(0, 5), whole.substr(5, 4), whole.substr(9)}, {"split across reads"}},
      {"header alone, payload later", {whole.substr(0, 12), "", whole.substr(12)}, {"split across reads"}},
      {"empty payload", {Headered("")}, {""}},
      {"one and a half, then the rest", {two.substr(0, 20), two.substr(20)}, {"first", "second!"}},
      {"a byte at a time", {}, {"first", "second!"}},
      {"debugger packets pass whole", {DebuggerPacket(48)}, {DebuggerPacket(48)}},
  };
  // Index 6 is the "a byte at a time" row, so a case inserted above it must move this index too.
  for (char c : two) cases[6].chunks.emplace_back(1, c);
  for (const Case& c : cases) {
    zqSocket s(eSocketType_tcp);
    const Cut cut = Unpack(&s, c.chunks);
    EXPECT_FALSE(cut.broken) << c.name;
    EXPECT_EQ(cut.packets, c.packets) << c.name;
    // Once the last packet is complete, nothing may linger to be taken for the start of the next
    // one.
    EXPECT_EQ(s.m_partialLength, 0) << c.name;
  }
}

TEST(Packets, PlainTextOnAPacketStreamIsDiscardedWithTheWarning) {
  ConsoleCapture console;
  zqSocket s(eSocketType_tcp);
  s.m_id = 7;
  const Cut cut = Unpack(&s, {"GET / HTTP/1.1\r\n\r\n"});
  EXPECT_TRUE(cut.packets.empty());
  EXPECT_FALSE(cut.broken);
  EXPECT_EQ(console.Text(),
            "WARNING: Discarding malformed data on socket 7 - are you mixing raw/non-raw network APIs?\n");
  // The next read starts afresh.
  EXPECT_EQ(Unpack(&s, {Headered("ok")}).packets, std::vector<std::string>{"ok"});
}

// Sizes are read as signed, so 0xFFFFFFFE is -2. The limit is 64 << 20 = 67108864, and one more is
// refused. A debugger packet of 20 bytes cannot hold its own 44-byte header.
TEST(Packets, HostileStreamHeadersBreakTheStreamWithALine) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* line;
  } cases[] = {
      {"negative size", Headered("xx", 0xFFFFFFFEu), "Socket(3): Packet size -2 is out of range; closing the connection\n"},
      {"oversized", Headered("", static_cast<uint32_t>(kPacketMaxSize) + 1),
       "Socket(3): Packet size 67108865 is out of range; closing the connection\n"},
      {"largest count", Headered("", 0x7FFFFFFFu),
       "Socket(3): Packet size 2147483647 is out of range; closing the connection\n"},
      {"debugger packet smaller than its header", DebuggerPacket(20),
       "Socket(3): Debugger packet size 20 is out of range; closing the connection\n"},
  };
  for (const Case& c : cases) {
    ConsoleCapture console;
    zqSocket s(eSocketType_tcp);
    s.m_id = 3;
    // A good packet in front is still delivered.
    const Cut cut = Unpack(&s, {Headered("before") + c.bytes});
    EXPECT_TRUE(cut.broken) << c.name;
    EXPECT_EQ(cut.packets, std::vector<std::string>{"before"}) << c.name;
    EXPECT_EQ(console.Text(), c.line) << c.name;
    EXPECT_EQ(s.m_partialLength, 0) << c.name;
  }
}

// A datagram has no later read to complete it, so a header that does not fit is treated as data:
// Headered("ab", 10) announces 10 bytes but carries 2, and all 14 bytes come out, header included.
TEST(Packets, DatagramsAreDeliveredWholeUnlessTheyHoldAHeaderedPacket) {
  struct Case {
    const char* name;
    std::string datagram;
    std::string packet;
  } cases[] = {
      {"headered", Headered("payload"), "payload"},
      {"no header", "just bytes", "just bytes"},
      {"short", "abc", "abc"},
      {"header announcing more than is there", Headered("ab", 10), Headered("ab", 10)},
      {"negative size", Headered("ab", 0xFFFFFFFFu), Headered("ab", 0xFFFFFFFFu)},
  };
  for (const Case& c : cases) {
    zqSocket s(eSocketType_udp);
    const Cut cut = Unpack(&s, {c.datagram});
    EXPECT_EQ(cut.packets, std::vector<std::string>{c.packet}) << c.name;
    EXPECT_EQ(s.m_partialLength, 0) << c.name;
  }
}

TEST(Packets, RawStreamsAndTheHandshakeReplyAreCutByTheirOwnRules) {
  zqSocket raw(eSocketType_tcp);
  raw.m_raw = true;
  EXPECT_EQ(Unpack(&raw, {"any", " bytes"}).packets, (std::vector<std::string>{"any", " bytes"}));

  // A server's client awaiting its reply: 16 bytes, even when they come in two pieces.
  zqServer server(false);
  zqSocket client(eSocketType_tcp);
  client.m_server = &server;
  client.m_state = kClientAwaitingReply;
  const std::string reply(16, 'r');
  // The first 9 bytes are held until 7 more make 16; "tail" must not be joined to the reply or
  // come out as a packet.
  EXPECT_EQ(Unpack(&client, {reply.substr(0, 9), reply.substr(9) + "tail"}).packets, std::vector<std::string>{reply});
}

TEST(Packets, RandomStreamsNeverBreakTheReader) {
  // The fixed seed gives the same number sequence on every run.
  std::mt19937 random(97);
  const int32_t types[] = {eSocketType_tcp, eSocketType_udp, eSocketType_tcp};
  ConsoleCapture console;  // the warnings are expected; keep them off the output
  for (int round = 0; round < 400; ++round) {
    zqSocket s(types[round % 3]);
    s.m_raw = round % 7 == 0;
    std::vector<std::string> chunks;
    for (int c = 0; c < 8; ++c) {
      std::string chunk;
      const int pieces = static_cast<int>(random() % 4);
      for (int p = 0; p < pieces; ++p) {
        // Mostly believable headers with random sizes, mixed with noise.
        switch (random() % 4) {
          case 0: chunk += Headered(std::string(random() % 40, 'p')); break;
          case 1: chunk += Headered(std::string(random() % 8, 'q'), static_cast<uint32_t>(random())); break;
          case 2: chunk += DebuggerPacket(static_cast<uint32_t>(random() % 100)); break;
          default:
            for (int b = static_cast<int>(random() % 30); b > 0; --b) chunk += static_cast<char>(random());
        }
      }
      // The cut is below the chunk's length, so the first part may be empty but the second is not.
      // The test for an empty chunk avoids a remainder by zero.
      const size_t cut = chunk.empty() ? 0 : random() % chunk.size();
      chunks.push_back(chunk.substr(0, cut));
      chunks.push_back(chunk.substr(cut));
    }
    const Cut result = Unpack(&s, chunks);
    // A piece is at most 99 bytes, so 8 chunks of up to 3 pieces feed at most 2376 bytes. A packet
    // or store above 4096 would mean an announced size was believed without the bytes to back it.
    for (const std::string& p : result.packets) EXPECT_LE(p.size(), 4096u);
    EXPECT_LE(s.m_partialLength, 4096);
  }
}

TEST(Packets, HexDumpPrintsRunsOfSixteen) {
  ConsoleCapture console;
  // 18 bytes make one full row and a row of two at offset 0x10. The escape ends before z, which is
  // no hex digit, and the unprintable 0x01 shows as a dot.
  const std::string bytes = "ABCDEFGHIJKLMNOP\x01z";
  Network_HexDump(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  EXPECT_EQ(console.Text(),
            "00000000 ::  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50\t A B C D E F G H I J K L M N O P\n"
            "00000010 ::  01 7a\t . z\n");
}

}  // namespace Packets_test
