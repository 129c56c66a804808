#include "script/Debugger.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "network/DebugServer.h"
#include "script/DebugWire.h"
#include "script/VMTestSupport.h"

namespace {

// Builds request packets.
struct Request {
  explicit Request(uint32_t command) {
    w.U32(kDebugPacketMagic);
    w.U32(kDebugPacketConstant);
    w.U32(0);
    w.U32(command);
  }
  std::vector<uint8_t> Bytes() {
    w.Patch(8, static_cast<uint32_t>(w.Size()));
    return std::vector<uint8_t>(w.Data(), w.Data() + w.Size());
  }
  DebugWriter w;
};

// An expression blob over assembled code: no variables, functions or strings.
std::vector<uint8_t> Blob(const std::vector<uint8_t>& code) {
  DebugWriter w;
  w.String("expr");
  w.U32(static_cast<uint32_t>(code.size()));
  w.Raw(code.data(), code.size());
  w.U32(0);
  w.U32(0);
  w.U32(0);
  w.U32(0);
  return std::vector<uint8_t>(w.Data(), w.Data() + w.Size());
}

// The debugger program's end of the connection.
class TestClient {
 public:
  ~TestClient() {
    if (m_fd >= 0) close(m_fd);
  }
  bool Connect(uint16_t port) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // small requests go out at once
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return false;
    for (int i = 0; i < 200 && !Debug_IsConnected(); ++i) {
      Debug_Tick();
      usleep(1000);
    }
    return Debug_IsConnected();
  }
  void Send(const std::vector<uint8_t>& bytes) { ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size())); }
  // Ticks the debugger until a whole reply has arrived; empty when none came.
  std::vector<uint8_t> Reply() {
    std::vector<uint8_t> got;
    for (int i = 0; i < 500; ++i) {
      Debug_Tick();
      pollfd p{m_fd, POLLIN, 0};
      while (poll(&p, 1, 0) > 0) {
        uint8_t chunk[4096];
        const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        got.insert(got.end(), chunk, chunk + n);
      }
      if (got.size() >= 8) {
        uint32_t length;
        std::memcpy(&length, got.data() + 4, 4);
        if (got.size() >= length) return got;
      }
      usleep(1000);
    }
    return {};
  }
  // Nothing arrives within a few ticks.
  bool Silent() {
    pollfd p{m_fd, POLLIN, 0};
    for (int i = 0; i < 5; ++i) {
      Debug_Tick();
      if (poll(&p, 1, 2) != 0) return false;
    }
    return true;
  }
  void Close() {
    close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd = -1;
};

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}

int g_pauseLoopTurns = 0;

class DebuggerTest : public VMFixture {
 protected:
  void SetUp() override {
    VMFixture::SetUp();
    DebuggerHost host;
    host.pickInstance = [] {
      ++g_pauseLoopTurns;
      return 0;
    };
    Debug_SetHost(host);
    g_pauseLoopTurns = 0;
    ASSERT_TRUE(Debug_CreateServer("127.0.0.1", 0, false, false));
    ASSERT_TRUE(m_client.Connect(Debug_ServerPort()));
  }
  void TearDown() override {
    Debug_DestroyServer();
    Debug_SetHost(DebuggerHost{});
    Debug_SetSideFile(nullptr, 0);
    VMFixture::TearDown();
  }
  std::vector<uint8_t> Ask(Request& r) {
    m_client.Send(r.Bytes());
    return m_client.Reply();
  }
  TestClient m_client;
};

TEST(DebugPacketFramerTest, DeliversExactPacketsAndDropsBrokenStreams) {
  Request a(3), b(4);
  b.w.U32(7);
  std::vector<uint8_t> stream = a.Bytes();
  const std::vector<uint8_t> second = b.Bytes();
  stream.insert(stream.end(), second.begin(), second.end());
  DebugPacketFramer f;
  std::vector<uint8_t> packet;
  const char* reason = "";
  // Byte by byte: nothing before a packet is whole, then exactly its bytes.
  std::vector<size_t> sizes;
  for (uint8_t byte : stream) {
    f.Feed(&byte, 1);
    while (f.Next(&packet, &reason) == DebugPacketFramer::kPacket) sizes.push_back(packet.size());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{16, 20}));
  EXPECT_EQ(f.Pending(), 0u);

  struct Case {
    uint32_t magic, constant, size;
  } cases[] = {{0xDEADBEEF, 44, 16}, {kDebugPacketMagic, 45, 16}, {kDebugPacketMagic, 44, 8},
               {kDebugPacketMagic, 44, kDebugPacketMaxSize + 1}};
  for (const Case& c : cases) {
    DebugWriter w;
    w.U32(c.magic);
    w.U32(c.constant);
    w.U32(c.size);
    w.U32(1);
    f.Feed(w.Data(), w.Size());
    EXPECT_EQ(f.Next(&packet, &reason), DebugPacketFramer::kDropped) << c.magic << " " << c.size;
    EXPECT_EQ(f.Pending(), 0u);
  }
}

TEST_F(DebuggerTest, StatusPauseResumeAndUnknownCommands) {
  Request status(1);
  status.w.U32(0x1234);
  status.w.S32(0);
  std::vector<uint8_t> reply = Ask(status);
  ASSERT_GE(reply.size(), 24u);
  EXPECT_EQ(Word(reply, 0), kDebugPacketMagic);
  EXPECT_EQ(Word(reply, 4), reply.size());
  EXPECT_EQ(Word(reply, 8), 1u);
  EXPECT_EQ(Word(reply, 12), 0u);  // not paused
  EXPECT_EQ(Word(reply, 16), 0x1234u);

  Request pause(3);
  m_client.Send(pause.Bytes());
  EXPECT_TRUE(m_client.Silent());
  EXPECT_TRUE(Debug_IsPaused());
  // Unknown commands and command 5 answer nothing and leave the connection usable.
  Request five(5), big(99);
  m_client.Send(five.Bytes());
  m_client.Send(big.Bytes());
  EXPECT_TRUE(m_client.Silent());
  Request resume(4);
  m_client.Send(resume.Bytes());
  EXPECT_TRUE(m_client.Silent());
  EXPECT_FALSE(Debug_IsPaused());

  Request picked(15);
  reply = Ask(picked);
  ASSERT_EQ(reply.size(), 16u);
  EXPECT_EQ(Word(reply, 12), 0xFFFFFFFFu);
}

TEST_F(DebuggerTest, DebugSymbolsAreSentWholeWithoutACommandWord) {
  Request symbols(21);
  std::vector<uint8_t> reply = Ask(symbols);
  ASSERT_EQ(reply.size(), 12u);
  EXPECT_EQ(Word(reply, 4), 12u);
  EXPECT_EQ(Word(reply, 8), 0u);
  const uint8_t side[] = {'F', 'O', 'R', 'M', 1, 2, 3};
  Debug_SetSideFile(side, sizeof side);
  reply = Ask(symbols);
  ASSERT_EQ(reply.size(), 8 + sizeof side);
  EXPECT_EQ(std::memcmp(reply.data() + 8, side, sizeof side), 0);
}

TEST_F(DebuggerTest, GarbageIsDroppedAndTheNextPacketStillWorks) {
  // A truncated body: a batch that promises three sub-commands but holds none.
  Request batch(19);
  batch.w.S32(3);
  std::vector<uint8_t> reply = Ask(batch);
  ASSERT_EQ(reply.size(), 16u);
  EXPECT_EQ(Word(reply, 12), 0u);
  // Wrong magic: thrown away, the stream starts again with the next packet.
  m_client.Send({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  EXPECT_TRUE(m_client.Silent());
  Request picked(15);
  EXPECT_EQ(Ask(picked).size(), 16u);
}

TEST_F(DebuggerTest, BreakpointsStopOnlyWhereTheConditionHolds) {
  VM_SetDataMajorVersion(2);
  CCode* code = MakeCode("push.d 4\n conv.d.v\n push.d 5\n conv.d.v\n add.v.v\n ret.v\n");
  auto* add = const_cast<uint8_t*>(code->m_pByteCode) + 28;
  const uint32_t original = Word(std::vector<uint8_t>(add, add + 4), 0);
  struct Case {
    const char* condition;  // null: none
    bool stops;
  } cases[] = {{nullptr, true},
               {"push.d 0.5\n conv.d.v\n ret.v\n", false},
               {"push.d 0.51\n conv.d.v\n ret.v\n", true},
               {"pushi 1\n pushi 0\n div.i.i\n conv.i.v\n ret.v\n", true}};
  for (const Case& c : cases) {
    std::vector<uint8_t> blob = c.condition ? Blob(AssembleOrFail(c.condition)) : std::vector<uint8_t>{};
    Request set(9);
    set.w.U32(2);
    set.w.U64(reinterpret_cast<uintptr_t>(add));
    set.w.U32(1);
    set.w.U32(static_cast<uint32_t>(blob.size()));
    set.w.Raw(blob.data(), blob.size());
    set.w.U64(reinterpret_cast<uintptr_t>(add) + 2);  // not an instruction word: skipped
    set.w.U32(1);
    set.w.U32(0);
    m_client.Send(set.Bytes());
    EXPECT_TRUE(m_client.Silent());
    EXPECT_EQ(add[3], 0xFF);
    // The resume waits in the socket: a stop answers it from the pause loop.
    Request resume(4);
    m_client.Send(resume.Bytes());
    g_pauseLoopTurns = 0;
    EXPECT_EQ(RunCode(code), "real:9");
    EXPECT_EQ(g_pauseLoopTurns > 0, c.stops) << (c.condition ? c.condition : "plain");
    EXPECT_FALSE(Debug_IsPaused());
    m_client.Silent();  // an unused resume
    Request clear(9);
    clear.w.U32(1);
    clear.w.U64(reinterpret_cast<uintptr_t>(add));
    clear.w.U32(0);
    clear.w.U32(0);
    m_client.Send(clear.Bytes());
    EXPECT_TRUE(m_client.Silent());
    EXPECT_EQ(Word(std::vector<uint8_t>(add, add + 4), 0), original);
  }
  EXPECT_TRUE(Debug_BreakpointsReceived());
}

TEST_F(DebuggerTest, TheFirstConditionOfAnAddressStaysAndTheTableHoldsAtMost255) {
  VM_SetDataMajorVersion(2);
  std::string text;
  for (int i = 0; i < 300; ++i) text += "push.d 1\n conv.d.v\n popz.v\n";
  text += "push.d 1\n conv.d.v\n ret.v\n";
  CCode* code = MakeCode(text);
  auto* bytes = const_cast<uint8_t*>(code->m_pByteCode);
  const std::vector<uint8_t> never = Blob(AssembleOrFail("push.d 0\n conv.d.v\n ret.v\n"));
  Request set(9);
  set.w.U32(257);
  for (int i = 0; i < 257; ++i) {
    // Every popz (at 16 + 20 i); the first one twice, the second time without condition.
    set.w.U64(reinterpret_cast<uintptr_t>(bytes + 16 + 20 * (i == 256 ? 0 : i)));
    set.w.U32(1);
    set.w.U32(static_cast<uint32_t>(never.size()));
    set.w.Raw(never.data(), never.size());
  }
  m_client.Send(set.Bytes());
  EXPECT_TRUE(m_client.Silent());
  EXPECT_EQ(bytes[16 + 20 * 254 + 3], 0xFF);
  EXPECT_NE(bytes[16 + 20 * 255 + 3], 0xFF);  // the 256th is dropped
  // Conditions never hold, including the first address's: the run does not stop.
  EXPECT_EQ(RunCode(code), "real:1");
  EXPECT_EQ(g_pauseLoopTurns, 0);
}

TEST_F(DebuggerTest, RestartSuspendsBreakpointsUntilTheRoomChanges) {
  CCode* code = MakeCode("push.d 4\n conv.d.v\n ret.v\n");
  auto* at = const_cast<uint8_t*>(code->m_pByteCode) + 12;
  Request set(9);
  set.w.U32(1);
  set.w.U64(reinterpret_cast<uintptr_t>(at));
  set.w.U32(1);
  set.w.U32(0);
  m_client.Send(set.Bytes());
  Request restart(14);
  m_client.Send(restart.Bytes());
  EXPECT_TRUE(m_client.Silent());
  EXPECT_NE(at[3], 0xFF);
  EXPECT_EQ(RunCode(code), "real:4");
  EXPECT_EQ(g_pauseLoopTurns, 0);
  Debug_ArmAfterRoomChange();
  EXPECT_EQ(at[3], 0xFF);
}

TEST_F(DebuggerTest, ExpressionsEvaluateOrSayTheyCannot) {
  const std::vector<uint8_t> good = Blob(AssembleOrFail("push.d 3\n conv.d.v\n push.d 4\n conv.d.v\n add.v.v\n ret.v\n"));
  const std::vector<uint8_t> bad = Blob(AssembleOrFail("pushi 1\n pushi 0\n div.i.i\n conv.i.v\n ret.v\n"));
  Request eval(10);
  eval.w.U32(2);
  eval.w.U32(7);
  eval.w.Raw(good.data(), good.size());
  eval.w.U32(8);
  eval.w.Raw(bad.data(), bad.size());
  const std::vector<uint8_t> reply = Ask(eval);
  DebugReader r(reply.data() + 12, reply.size() - 12);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 7u);
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(r.F64(), 7.0);
  EXPECT_EQ(r.U32(), 8u);
  EXPECT_EQ(r.U32() & kKindMask, static_cast<uint32_t>(VALUE_STRING));
  EXPECT_EQ(r.String(), "Unable to evaluate");
  EXPECT_FALSE(r.Failed());
}

TEST_F(DebuggerTest, QuitShutsTheServerDownOnceTheDebuggerIsGone) {
  Request quit(20);
  m_client.Send(quit.Bytes());
  EXPECT_TRUE(m_client.Silent());
  EXPECT_TRUE(Debug_HasServer());  // still connected
  m_client.Close();
  for (int i = 0; i < 200 && Debug_HasServer(); ++i) {
    Debug_Tick();
    usleep(1000);
  }
  EXPECT_FALSE(Debug_HasServer());
  EXPECT_FALSE(Debug_IsConnected());
}

}  // namespace
