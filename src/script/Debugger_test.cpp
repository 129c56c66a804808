#include "script/Debugger.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <cstring>
#include <string>
#include <vector>

#include "network/DebugServer.h"
#include "script/Console.h"
#include "script/DebugWire.h"
#include "script/DebuggerInternal.h"
#include "script/VMInternal.h"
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
  // Without accept the server is left to take the connection at its next poll.
  bool Connect(uint16_t port, bool accept = true) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // small requests go out at once
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return false;
    if (!accept) return true;
    for (int i = 0; i < 200 && !Debug_IsConnected(); ++i) {
      Debug_Tick();
      usleep(1000);
    }
    return Debug_IsConnected();
  }
  void Send(const std::vector<uint8_t>& bytes) { ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size())); }
  // Ticks the debugger until a whole reply has arrived; empty when none came.
  std::vector<uint8_t> Reply(bool tick = true) {
    std::vector<uint8_t> got;
    for (int i = 0; i < 500; ++i) {
      if (tick) Debug_Tick();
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
  // One set (action 1) or clear (0) request, handled before this returns.
  void SendBreakpoint(const uint8_t* address, uint32_t action, const std::vector<uint8_t>& condition = {}) {
    Request set(9);
    set.w.U32(1);
    set.w.U64(reinterpret_cast<uintptr_t>(address));
    set.w.U32(action);
    set.w.U32(static_cast<uint32_t>(condition.size()));
    set.w.Raw(condition.data(), condition.size());
    m_client.Send(set.Bytes());
    EXPECT_TRUE(m_client.Silent());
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
    SendBreakpoint(add, 0);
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
  SendBreakpoint(at, 1);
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

// A fake of the library's tables: list 0 of 120 reals, grids 1 (20 x 20) and 2 (21 x 20),
// map 3 whose iteration ends after one entry, buffer 4 of 2500 bytes.
std::vector<double> g_list;
bool FakeDsSize(int32_t kind, int32_t index, int32_t* size, int32_t* width, int32_t* height) {
  if (kind == 0 && index == 0) *size = static_cast<int32_t>(g_list.size());
  else if (kind == 5 && (index == 1 || index == 2)) *width = index == 1 ? 20 : 21, *height = 20;
  else if (kind == 1 && index == 3) *size = 2;
  else return false;
  return true;
}
bool FakeDsRead(int32_t kind, int32_t, int32_t i, int32_t row, RValue* key, RValue* value, double*) {
  if (kind == 1) {
    if (i > 0) return false;
    RValue_SetString(key, "k");
  }
  RValue_SetReal(value, kind == 5 ? i * 100 + row : kind == 0 ? g_list[static_cast<size_t>(i)] : 1);
  return true;
}

TEST_F(DebuggerTest, DataStructurePagesFollowThePagingRules) {
  g_list.clear();
  for (int i = 0; i < 120; ++i) g_list.push_back(i);
  DebuggerHost host = Debug_Host();
  host.dsSize = FakeDsSize;
  host.dsRead = FakeDsRead;
  host.dsWrite = [](int32_t kind, int32_t, int32_t i, int32_t, const RValue* v) {
    if (kind != 0 || i >= static_cast<int32_t>(g_list.size())) return false;
    g_list[static_cast<size_t>(i)] = v->m_real;
    return true;
  };
  Debug_SetHost(host);
  struct Case {
    uint32_t kind, index;
    int32_t start;
    std::vector<uint32_t> head;  // total, n (lists) or width, height, columns (grids)
    uint32_t values;
  } cases[] = {
      {0, 0, -1, {120, 0}, 0},   {0, 0, 0, {120, 50}, 50},  {0, 0, 50, {120, 50}, 50},
      {0, 0, 100, {120, 20}, 20}, {5, 1, -1, {20, 20, 20}, 400}, {5, 2, -1, {21, 20, 0}, 0},
      {5, 1, 3, {20, 20, 1}, 20}, {0, 9, 0, {0xFFFFFFFFu}, 0}, {1, 3, -1, {2, 2}, 1},  // the map's second entry is missing
  };
  for (const Case& c : cases) {
    Request read(13);
    read.w.U32(1);
    read.w.U32(c.kind);
    read.w.U32(c.index);
    read.w.S32(c.start);
    const std::vector<uint8_t> reply = Ask(read);
    DebugReader r(reply.data() + 12, reply.size() - 12);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), c.kind);
    EXPECT_EQ(r.U32(), c.index);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(c.start < 0 ? 0 : c.start));
    for (uint32_t h : c.head) EXPECT_EQ(r.U32(), h) << c.kind << "/" << c.index << " from " << c.start;
    std::vector<double> values;
    while (r.Remaining() >= 12) {
      const uint32_t kind = r.U32();
      if ((kind & kKindMask) == VALUE_STRING) r.String();
      else values.push_back(r.F64());
    }
    EXPECT_EQ(values.size(), c.values) << c.kind << "/" << c.index << " from " << c.start;
    if (c.kind == 0 && !values.empty()) {
      EXPECT_EQ(values.front(), c.start);
    }
    if (c.kind == 5 && c.start == 3) {
      EXPECT_EQ(values.back(), 319);
    }
  }
  // Setting an element: a real into the list, and a position outside it.
  for (uint32_t position : {5u, 500u}) {
    Request set(17);
    for (uint32_t word : {0u, 0u, position, 0u, 0u}) set.w.U32(word);
    set.w.F64(42);
    const std::vector<uint8_t> reply = Ask(set);
    EXPECT_EQ(Word(reply, 12), position == 5 ? 1u : 0u);
  }
  EXPECT_EQ(g_list[5], 42);
}

TEST_F(DebuggerTest, BufferPagesAndTheStatusLog) {
  DebuggerHost host = Debug_Host();
  host.bufferInfo = [](int32_t index, uint32_t* size, uint32_t* type, uint32_t* alignment, uint32_t* position) {
    if (index != 4) return false;
    *size = 2500, *type = 1, *alignment = 1, *position = 7;
    return true;
  };
  host.bufferCopy = [](int32_t, uint32_t offset, uint32_t count, uint8_t* out) {
    for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(offset + i);
    return true;
  };
  Debug_SetHost(host);
  Request read(16);
  read.w.S32(2);
  read.w.S32(4);
  read.w.U32(5);
  read.w.S32(8);
  read.w.U32(0);
  std::vector<uint8_t> reply = Ask(read);
  DebugReader r(reply.data() + 12, reply.size() - 12);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 4u);
  for (uint32_t expected : {2500u, 1u, 1u, 7u, 2048u, 452u}) EXPECT_EQ(r.U32(), expected);
  const uint8_t* bytes = r.Bytes(452);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[0], static_cast<uint8_t>(2048));
  EXPECT_EQ(r.U32(), 8u);
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
  EXPECT_EQ(r.Remaining(), 0u);

  // The log travels with the status once, then it is empty; messages likewise.
  Debug_AppendLog("line one\n");
  Debug_QueueMessage(2, "Room switch from %s to %s", "a", "b");
  for (const char* expected : {"line one\n", ""}) {
    Request status(1);
    status.w.U32(9);
    status.w.S32(0);
    reply = Ask(status);
    DebugReader s(reply.data() + 12, reply.size() - 12);
    s.U32();
    s.U32();
    for (uint32_t n = s.U32(); n > 0; --n) s.U32();  // frame-rate samples
    s.S32();
    s.U32();
    s.U64();
    const bool first = *expected != 0;
    ASSERT_EQ(s.Bytes(2)[0], first ? 1 : 0);
    if (first) {
      EXPECT_EQ(s.Bytes(2)[0], 2);
      EXPECT_EQ(s.String(), "Room switch from a to b");
    }
    EXPECT_EQ(s.String(), expected);
    EXPECT_FALSE(s.Failed());
  }
}

// Each pause records where the program stopped, then takes the next planned action.
struct Stop {
  const uint8_t* bytes;
  int32_t position;
};
std::vector<Stop> g_stops;
std::vector<int32_t> g_plan;  // a step mode, or -1 to resume

TEST_F(DebuggerTest, StepOverSkipsTheCalleeAndStepIntoAndOutFollowTheCalls) {
  LoadScripts({{"callee", "push.d 1\n conv.d.v\n popz.v\n push.d 7\n conv.d.v\n ret.v\n"},
               {"caller", "call.i 100000 0\n popz.v\n push.d 2\n conv.d.v\n ret.v\n"}});
  // Steps go by source lines: the callee's line 2 starts at offset 20, the caller's at 8.
  const std::vector<uint8_t> side =
      MakeSideFile({{"x = 1\nreturn 7\n", {{0, 0}, {20, 6}}}, {"callee()\nreturn 2\n", {{0, 0}, {8, 9}}}});
  DebugInfo_Load(side.data(), side.size());
  CCode* caller = Script_GetByIndex(1)->GetCode();
  const uint8_t* callerBytes = caller->m_pByteCode;
  const uint8_t* calleeBytes = Script_GetByIndex(0)->GetCode()->m_pByteCode;
  DebuggerHost host = Debug_Host();
  host.pumpMessages = [] {
    const VMExec* at = debugger::S().stopped;
    g_stops.push_back({at ? at->bytes : nullptr, at ? at->current : -1});
    const int32_t action = g_plan.empty() ? -1 : g_plan.front();
    if (!g_plan.empty()) g_plan.erase(g_plan.begin());
    if (action < 0) {
      Debug_SetPaused(false);
    } else {
      Request step(6);
      step.w.S32(action);
      const std::vector<uint8_t> packet = step.Bytes();
      ProcessDebugPacket(packet.data(), static_cast<uint32_t>(packet.size()));
    }
  };
  Debug_SetHost(host);
  struct Case {
    const uint8_t* breakAt;
    int32_t mode;
    Stop expected;  // where the step stopped
  } cases[] = {
      {callerBytes, 1, {callerBytes, 8}},   // over: the caller's next instruction
      {callerBytes, 0, {calleeBytes, 0}},   // into: the callee's first
      {calleeBytes, 2, {callerBytes, 8}},   // out: back in the caller
      {calleeBytes, 1, {calleeBytes, 20}},  // over: the rest of line 1 runs on
  };
  for (const Case& c : cases) {
    Debug_ClearBreakpoints();
    SendBreakpoint(c.breakAt, 1);
    g_stops.clear();
    g_plan = {c.mode, -1};
    EXPECT_EQ(RunCode(caller), "real:2");
    ASSERT_EQ(g_stops.size(), 2u) << c.mode;
    EXPECT_EQ(g_stops[0].bytes, c.breakAt);
    EXPECT_EQ(g_stops[1].bytes, c.expected.bytes) << c.mode;
    EXPECT_EQ(g_stops[1].position, c.expected.position) << c.mode;
  }
}

TEST_F(DebuggerTest, TheGameDescriptionNamesEveryCodeScriptAndFunction) {
  LoadScripts({{"scr_one", "push.d 1\n conv.d.v\n ret.v\n"}});
  Request describe(2);
  const std::vector<uint8_t> reply = Ask(describe);
  ASSERT_GE(reply.size(), 12u);
  EXPECT_EQ(Word(reply, 8), 2u);
  DebugReader r(reply.data() + 12, reply.size() - 12);
  EXPECT_EQ(r.U32(), 0x5645525Fu);  // VER_
  EXPECT_EQ(r.U32(), 17u);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 0x434F4445u);  // CODE
  bool sawScriptCode = false;
  for (uint32_t n = r.U32(); n > 0 && !r.Failed(); --n) {
    r.U32();
    sawScriptCode |= r.String() == "scr_one";
  }
  EXPECT_TRUE(sawScriptCode);
  EXPECT_EQ(r.U32(), 0x4F424A5Fu);  // OBJ_
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 0x53435254u);  // SCRT
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 0u);  // code index
  const uint64_t address = reinterpret_cast<uintptr_t>(Script_GetByIndex(0)->GetCode()->m_pByteCode);
  EXPECT_EQ(r.U64(), address);
  EXPECT_EQ(r.U64(), address);
  EXPECT_EQ(r.String(), "scr_one");
  EXPECT_EQ(r.U32(), 0x46554E43u);  // FUNC
  const uint32_t builtins = r.U32();
  EXPECT_EQ(builtins, static_cast<uint32_t>(Function_Count()));
  for (uint32_t i = 0; i < builtins; ++i) r.String();
  for (int32_t n = r.S32(); n > 0 && !r.Failed(); --n) {
    EXPECT_GE(r.S32(), 100000);
    r.String();
  }
  EXPECT_EQ(r.U32(), 0x43434F44u);  // CCOD
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 0x544D4C4Eu);  // TMLN
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_FALSE(r.Failed());
  EXPECT_EQ(r.Remaining(), 0u);
}

int g_waitTurns = 0;

TEST_F(DebuggerTest, AWaitingGameRunsOnOnceTheBreakpointsArrive) {
  Debug_DestroyServer();
  DebuggerHost host = Debug_Host();
  host.gameEnding = [] { return ++g_waitTurns > 2000; };  // bounds the wait if it never ends
  Debug_SetHost(host);
  g_waitTurns = 0;
  ASSERT_TRUE(Debug_CreateServer("127.0.0.1", 0, true, false));
  TestClient client;
  ASSERT_TRUE(client.Connect(Debug_ServerPort(), false));
  Request none(9);
  none.w.U32(0);
  client.Send(none.Bytes());
  Debug_WaitForDebugger();
  EXPECT_LT(g_waitTurns, 2000);
  EXPECT_FALSE(Debug_WaitingForDebugger());
  EXPECT_TRUE(Debug_BreakpointsReceived());
}

TEST_F(DebuggerTest, OnlyLiveObjectsAreFollowedByHandle) {
  ZQObjectBase* object = ZQObjectBase_Alloc(0, VALUE_UNDEFINED, OBJECT_KIND_PLAIN, false);
  object->AddReal("hp", 5, kRVEnumerable | kRVWritable);
  Request read(8);
  read.w.U32(2);
  read.w.U64(reinterpret_cast<uintptr_t>(object));
  read.w.U64(reinterpret_cast<uintptr_t>(object) + 8);  // not an object: never read
  const std::vector<uint8_t> reply = Ask(read);
  DebugReader r(reply.data() + 12, reply.size() - 12);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U64(), reinterpret_cast<uintptr_t>(object));
  ASSERT_EQ(r.U32(), 1u);
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.String(), "hp");
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(r.F64(), 5.0);
  EXPECT_EQ(r.U64(), reinterpret_cast<uintptr_t>(object) + 8);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST_F(DebuggerTest, TheDialogThreadAnswersWhileTheMainThreadIsBlocked) {
  Debug_StartThread();
  Request picked(15);
  m_client.Send(picked.Bytes());
  const std::vector<uint8_t> reply = m_client.Reply(false);  // no tick from this thread
  Debug_StopThread();
  ASSERT_EQ(reply.size(), 16u);
  EXPECT_EQ(Word(reply, 8), 15u);
}

// The name of every thread of this process.
std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

class DebuggerThreadedTest : public DebuggerTest {};

TEST_F(DebuggerThreadedTest, TheDialogThreadIsNamedAndStopsOnRequest) {
  Debug_StartThread();
  std::vector<std::string> names = ThreadNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "Debugger Thread"), names.end());
  Request picked(15);
  m_client.Send(picked.Bytes());
  EXPECT_EQ(m_client.Reply(false).size(), 16u);
  Debug_StopThread();
  names = ThreadNames();
  EXPECT_EQ(std::find(names.begin(), names.end(), "Debugger Thread"), names.end());
}

std::vector<std::string> g_lines;

TEST(DebuggerPingTest, AnnouncesTheGameUntilADebuggerConnects) {
  const int listener = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  socklen_t length = sizeof sa;
  getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &length);
  const uint16_t port = ntohs(sa.sin_port);
  ASSERT_TRUE(Debug_CreateServer("127.0.0.1", 0, false, false));
  EXPECT_FALSE(Debug_StartPing("localhost", port));  // names are not looked up
  ASSERT_TRUE(Debug_StartPing("127.0.0.1", port));
  g_lines.clear();
  Console_SetLogHook([](const char* text) { g_lines.emplace_back(text); });
  Debug_Tick();
  Debug_Tick();  // within half a second: no second ping
  char datagram[16] = {};
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  EXPECT_EQ(recv(listener, datagram, sizeof datagram, 0), 8);
  EXPECT_EQ(std::string(datagram), "KFS:Ping");
  const std::string ping = "PingIP 127.0.0.1 Port:" + std::to_string(port) + "\n";
  EXPECT_EQ(std::count(g_lines.begin(), g_lines.end(), ping), 1);
  EXPECT_EQ(std::count(g_lines.begin(), g_lines.end(), std::string("---sent= 8\n")), 1);
  // A debugger connecting ends the ping.
  TestClient client;
  ASSERT_TRUE(client.Connect(Debug_ServerPort()));
  Console_SetLogHook(nullptr);
  const auto destroyed = std::find_if(g_lines.begin(), g_lines.end(),
                                      [](const std::string& l) { return l.rfind("DebuggerDestroyIPSocket ", 0) == 0; });
  ASSERT_NE(destroyed, g_lines.end());
  EXPECT_EQ(*(destroyed + 1), "Debugger connected\n");
  Debug_DestroyServer();
  close(listener);
}

}  // namespace
